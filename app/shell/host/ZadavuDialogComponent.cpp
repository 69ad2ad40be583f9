/*
 * Keeps the host's dialog as ten tagged parameters and turns what the user does with it into
 * messages to the host. Values arrive through setValue and setText and are stored without an
 * update. Answers leave by two paths, a push parameter through paramChanged and a command through
 * interpretCommand, and both end in send. isDialogShown decides whether commands are taken here or
 * left to Component.
 */
#include "app/shell/host/ZadavuDialogComponent.h"

#include "foundation/objects/core/Variant.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/base/Commands.h"
#include "platform/system/threads/MainThread.h"
#include "zadavu/client/ClientRootComponent.h"
#include "zadavu/protocol/MessageAttributes.h"
#include "zadavu/protocol/PacketHeader.h"

#include <cstring>

namespace tz {

DEFINE_CLASS(ZadavuDialogComponent, Component, "ZadavuDialogComponent");

ZadavuDialogComponent::ZadavuDialogComponent() : Component(String("dialog")) {
    TZ_ASSERT_MAIN_THREAD();
    ParamContainer& params = getParams();
    params.addParam("progressActive", kProgressActiveTag);
    params.addParam("dialogActive", kDialogActiveTag);
    params.addString("dialogTitle", kDialogTitleTag);
    params.addString("dialogText", kDialogTextTag);
    params.addString("firstButtonTitle", kFirstButtonTitleTag);
    params.addString("secondButtonTitle", kSecondButtonTitleTag);
    params.addString("thirdButtonTitle", kThirdButtonTitleTag);
    params.addParam("firstButtonPush", kFirstButtonPushTag);
    params.addParam("secondButtonPush", kSecondButtonPushTag);
    params.addParam("thirdButtonPush", kThirdButtonPushTag);
}

ZadavuDialogComponent::~ZadavuDialogComponent() = default;

bool ZadavuDialogComponent::getProperty(Variant& value, const char* name) const {
    // A null name skips both comparisons, since strcmp needs a real string, and goes on to
    // Component.
    if (name && std::strcmp(name, "hasSecondButton") == 0) {
        value = Variant(secondButton);
        return true;
    }
    if (name && std::strcmp(name, "hasThirdButton") == 0) {
        value = Variant(thirdButton);
        return true;
    }
    return Component::getProperty(value, name);
}

bool ZadavuDialogComponent::paramChanged(IParameter* parameter) {
    if (!parameter) return true;
    const std::int32_t tag = parameter->getTag();
    // One range test serves all three buttons because their tags are consecutive; the third gives
    // 109 - 107 = 2. Renumbering the tags changes the answers the host gets.
    if (tag >= kFirstButtonPushTag && tag <= kThirdButtonPushTag)
        send(kDialogResult, Variant(tag - kFirstButtonPushTag));
    return true;
}

bool ZadavuDialogComponent::isDialogShown() const {
    if (viewDialogOpen) return true;
    IParameter* active = findParameterByTag(kDialogActiveTag);
    // A missing parameter counts as no dialog.
    return active && active->getValue().asInt() != 0;
}

bool ZadavuDialogComponent::checkCommandCategory(const CommandRequest& command) {
    if (isDialogShown()) return true;
    return Component::checkCommandCategory(command);
}

bool ZadavuDialogComponent::interpretCommand(const CommandRequest& command) {
    if (!isDialogShown()) return Component::interpretCommand(command);
    // A check gets the same answer as an execution but sends nothing, so asking whether a command
    // is available does not reach the host.
    if (!command.checkOnly) {
        // A variant lends its text: the strings live until the message is sent.
        const String category(command.getCategory());
        const String name(command.getName());
        const Variant nameValue(name);
        send(kCommandCategory, Variant(category), kCommandName, &nameValue);
    }
    return true;
}

void ZadavuDialogComponent::setValue(std::int32_t tag, const Variant& value) {
    // A tag without a parameter is ignored silently.
    if (IParameter* p = findParameterByTag(tag)) p->setValue(value, false);
}

void ZadavuDialogComponent::setText(std::int32_t tag, const String& text) {
    if (IParameter* p = findParameterByTag(tag)) p->fromString(text, false);
}

bool ZadavuDialogComponent::send(const char* key, const Variant& value, const char* secondKey,
                                 const Variant* secondValue) {
    // The root is looked up for each message, so the component may exist outside a client tree;
    // send then returns false and nothing goes out.
    ClientRootComponent* root = unknown_cast<ClientRootComponent>(getRoot());
    if (!root) return false;
    MessageAttributes message(kConfirmDialog);
    message.setAttribute(key, value);
    // The second pair is added only when both its key and its value are given.
    if (secondKey && secondValue) message.setAttribute(secondKey, *secondValue);
    return root->sendMessage(message, PacketCode::kJsonMessage);
}

} // namespace tz
