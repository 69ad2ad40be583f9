/*
 * Reads the host's focus path and editor parameters and brings the focus channel's slot inspector
 * into line with them. A change of either arrives in notify(), which calls syncFocus(); that
 * resolves the path to a node, works out the channel it belongs to, then clears, switches or
 * leaves the inspector. The preset and device buttons take a separate route: paramChanged() looks
 * the tag up in a table and sends the matching host command.
 */
#include "app/mixer/DAWSurfaceFocusComponent.h"

#include "app/mixer/DAWChannel.h"
#include "app/mixer/DAWDeviceSlot.h"
#include "app/mixer/DAWMixer.h"
#include "app/mixer/DAWSlotInspector.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/gui/commands/WindowManager.h"
#include "platform/system/threads/MainThread.h"

namespace tz {

namespace {

struct SurfaceCommand {
    std::int32_t tag;
    const char* name;
    const char* category;
    const char* command;
};

// The constructor creates a parameter for each row and paramChanged() searches the same rows by
// tag, so a new row is enough to add a button.
const SurfaceCommand kSurfaceCommands[] = {
    {DAWSurfaceFocusComponent::kNextPresetTag, "nextPreset", "Presets", "Next"},
    {DAWSurfaceFocusComponent::kPrevPresetTag, "prevPreset", "Presets", "Previous"},
    {DAWSurfaceFocusComponent::kNextDeviceTag, "nextDevice", "Devices", "Next Device in Rack"},
    {DAWSurfaceFocusComponent::kPrevDeviceTag, "prevDevice", "Devices", "Previous Device in Rack"},
};

String focusParamText(const IParameter* parameter) {
    String text;
    if (parameter) parameter->getString(text);
    return text;
}

/** Whether path names base or lies below it, matched by whole segments: "a/in1" holds "a/in1/x", not
    "a/in10/x". An empty base holds nothing. */
bool isAtOrBelow(const String& path, const String& base) {
    if (base.isEmpty() || !path.startsWith(base)) return false;
    // Equal lengths are answered first, so at() is reached only when path is longer than base.
    return path.length() == base.length() || base.endsWith(String("/")) || path.at(base.length()) == u'/';
}

} // namespace

DEFINE_CLASS(DAWSurfaceFocusComponent, ZadavuComponent, "DAWSurfaceFocusComponent");

DAWSurfaceFocusComponent::DAWSurfaceFocusComponent(const String& name) : ZadavuComponent(name) {
    for (const SurfaceCommand& entry : kSurfaceCommands)
        getParams().addParam(entry.name, entry.tag);
}

// The pointer is looked up again here; copying it would leave it on the source's parameter.
DAWSurfaceFocusComponent::DAWSurfaceFocusComponent(const DAWSurfaceFocusComponent& other)
    : ZadavuComponent(other), focusPathParam(findParameterByTag(kComponentPathTag)) {}

DAWSurfaceFocusComponent::~DAWSurfaceFocusComponent() = default;

Object* DAWSurfaceFocusComponent::clone() const { return new DAWSurfaceFocusComponent(*this); }

tresult DAWSurfaceFocusComponent::initialize(IUnknown* context) {
    // Can still be null when there is no such parameter: notify() then skips the identity test and
    // the focus text reads empty.
    focusPathParam = findParameterByTag(kComponentPathTag);
    for (std::int32_t tag : {kComponentPathTag, kComponentEditorTag, kAutomationModeTag})
        if (IParameter* parameter = findParameterByTag(tag))
            parameter->setFlag(IParameter::kNotifyController, true);
    return ZadavuComponent::initialize(context);
}

bool DAWSurfaceFocusComponent::paramChanged(IParameter* parameter) {
    const std::int32_t tag = parameter ? parameter->getTag() : 0;
    for (const SurfaceCommand& entry : kSurfaceCommands) {
        if (entry.tag != tag) continue;
        sendHostCommand(this, entry.category, entry.command);
        return true;
    }
    return ZadavuComponent::paramChanged(parameter);
}

void DAWSurfaceFocusComponent::notify(ISubject* subject, IMessage& message) {
    if (message.getID() != MessageID::kChanged) return;
    if (focusPathParam && isSameObject(subject, focusPathParam)) {
        syncFocus();
        return;
    }
    auto parameter = adoptRef(tz::queryInterface<IParameter>(subject));
    if (!parameter) return;
    if (parameter->getTag() == kAutomationModeTag)
        parameter->setUserValue(parameter->getValue().asInt());
    else if (parameter->getTag() == kComponentEditorTag)
        syncFocus();
}

IObjectNode* DAWSurfaceFocusComponent::getFocusComponent(String* path) const {
    const String text = focusParamText(focusPathParam);
    if (path) *path = text;
    // The path text is handed out even when the lookup finds nothing, which lets syncFocus() match
    // it against the hardware path.
    return lookupHostPath(const_cast<DAWSurfaceFocusComponent*>(this), text);
}

void DAWSurfaceFocusComponent::syncFocus() {
    TZ_ASSERT_MAIN_THREAD();
    DAWMixer* mixer = findMixer(this);
    if (!mixer) return;
    DAWChannel* focused = mixer->getFocusChannel();
    String path;
    IObjectNode* target = getFocusComponent(&path);
    DAWDeviceSlot* focusSlot = DAWDeviceSlot::castFrom(target);
    DAWChannel* targetChannel = nullptr;
    // A slot's channel is two levels up: slot, folder, channel.
    if (focusSlot) {
        IObjectNode* folder = focusSlot->getParent();
        targetChannel = DAWChannel::castFrom(folder ? folder->getParent() : nullptr);
        // A ZadavuFX slot of the focus channel's hardware channel counts as the focus channel's.
        if (!targetChannel && focused) {
            const String hardwarePath = focused->getHardwarePath();
            if (isAtOrBelow(path, hardwarePath)) targetChannel = focused;
        }
    } else {
        targetChannel = DAWChannel::castFrom(target);
    }
    // Done before the focus channel is checked, so the mixer's inspectors are cleared even when no
    // channel has the focus.
    if (!focusSlot && !targetChannel) mixer->clearDeviceInspectors();
    if (!focused) return;
    DAWSlotInspector* inspector = focused->getSlotInspector();
    if (!inspector) return;
    DAWDeviceSlot* shown = inspector->getSlot();
    // An inspected send or cue-mix slot stays when the host's device focus moves.
    if (shown && !shown->isDeviceSlot() && !mixer->isEditorRequested()) return;
    // Also taken when the path led to no channel at all, since targetChannel is then null.
    if (targetChannel != focused) {
        inspector->clear();
        inspector->setMacroControls(false);
        mixer->deselectSlot();
        return;
    }
    // The path names the focus channel itself. Editor text "Overview" turns the macro controls
    // off; other text, including an empty one, turns them on.
    if (!focusSlot) {
        const String editor = focusParamText(findParameterByTag(kComponentEditorTag));
        mixer->deselectSlot();
        inspector->inspect(nullptr);
        inspector->setMacroControls(!editor.equals(String("Overview")));
        return;
    }
    if (focusSlot == shown) return;
    // With the window closed, the shown slot and the macro flag stay as they are.
    if (ZorvGetWindowManager().isWindowOpen(kChannelEditorWindow)) {
        focusSlot->focus();
        inspector->setMacroControls(false);
    }
}

DAWSurfaceFocusComponent* DAWSurfaceFocusComponent::castFrom(IUnknown* object) {
    return unknown_cast<DAWSurfaceFocusComponent>(object);
}

} // namespace tz
