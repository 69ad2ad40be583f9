/*
 * Gives one device, send or cue-mix slot its focus, selection and host commands. The kind of a
 * slot is not stored but read from the parameters it has. Focusing, whether by the "focus"
 * parameter or by the method of that name, ends in focus(), which works through the mixer so that
 * the slot selected before is released first. Remove, show and the "Device" commands are only sent
 * to the host; nothing is changed here until the host answers.
 */
#include "app/mixer/DAWDeviceSlot.h"

#include "app/mixer/DAWChannel.h"
#include "app/mixer/DAWMixer.h"
#include "app/mixer/DAWSlotInspector.h"
#include "app/mixer/DAWSurfaceFocusComponent.h"
#include "foundation/objects/text/TranslatedString.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/base/Commands.h"
#include "platform/gui/commands/Menu.h"
#include "platform/system/threads/MainThread.h"

#include <cstring>

namespace tz {

DEFINE_CLASS(DAWDeviceSlot, ZadavuComponent, "DAWDeviceSlot");

DAWDeviceSlot::DAWDeviceSlot(const String& name) : ZadavuComponent(name) {
    ParamContainer& params = getParams();
    params.addParam("focus", kFocusTag);
    params.addParam("remove", kRemoveTag);
    params.addParam("show", kShowTag);
    selectedParam = params.addParam("selected", kSelectedTag);
}

// The pointer is looked up again by tag, so that the copy refers to its own "selected" and not to
// the source's.
DAWDeviceSlot::DAWDeviceSlot(const DAWDeviceSlot& other)
    : ZadavuComponent(other), selectedParam(findParameterByTag(kSelectedTag)) {}

DAWDeviceSlot::~DAWDeviceSlot() = default;

Object* DAWDeviceSlot::clone() const { return new DAWDeviceSlot(*this); }

bool DAWDeviceSlot::isDeviceSlot() const { return findParameter("deviceName") != nullptr; }

bool DAWDeviceSlot::isZadavuFX() const { return isDeviceSlot() && !findParameter("bypass"); }

bool DAWDeviceSlot::isSendSlot() const { return findParameter("port") != nullptr; }

// The order of the tests decides: "deviceName" is asked before "port". A slot with "deviceName"
// and "bypass" is an insert, one with "deviceName" alone a ZadavuFX, one with only "port" a send.
// Cue-mix is what remains when neither is there, so a slot whose parameters have not been added
// yet is also reported as cue-mix.
DAWDeviceSlot::Kind DAWDeviceSlot::getKind() const {
    if (isDeviceSlot()) return isZadavuFX() ? kZadavuFX : kInsert;
    return isSendSlot() ? kSend : kCueMix;
}

bool DAWDeviceSlot::isSelected() const {
    return selectedParam && selectedParam->getValue().asDouble() != 0.0;
}

// Has two outcomes for a device slot: if the host focuses something else, it only asks for the
// editor and returns with the selection unchanged; if the host already focuses this slot, it goes
// on to select it. Sends and cue-mix slots are selected at once. A slot that is already selected
// does nothing, so repeated calls send nothing to the host.
void DAWDeviceSlot::focus() {
    TZ_ASSERT_MAIN_THREAD();
    if (isSelected()) return;
    DAWMixer* mixer = findMixer(this);
    DAWChannel* channel = nullptr;
    // The nearest channel above the slot wins; a slot that lies under no channel, such as one in a
    // hardware channel's folder, uses the mixer's focus channel instead.
    for (IObjectNode* node = getParent(); node && !channel; node = node->getParent())
        channel = DAWChannel::castFrom(node);
    if (!channel && mixer) channel = mixer->getFocusChannel();
    if (mixer) {
        sendHostCommand(this, kSelectClientCategory, kSelectClientName);
        if (isDeviceSlot()) {
            IObjectNode* root = getRoot();
            auto* surface =
                DAWSurfaceFocusComponent::castFrom(root ? root->findChildNode(String("surface")) : nullptr);
            IObjectNode* hostFocus = surface ? surface->getFocusComponent() : nullptr;
            if (!isSameObject(hostFocus, asUnknown())) {
                // The host opens the device's editor; its focus report selects the slot later.
                if (IParameter* edit = findParameterByTag(kEditTag)) edit->setValue(Variant(1), true);
                mixer->setEditorRequested(true);
                return;
            }
        }
        mixer->setEditorRequested(false);
        // Must come before inspect: for a send or cue-mix slot it clears the slot inspector of the
        // old slot's channel, which may be the very inspector that is about to show this slot. It
        // also sets the mixer's selected slot to null, so setSelectedSlot has to follow it.
        mixer->deselectSlot();
        if (channel)
            if (DAWSlotInspector* inspector = channel->getSlotInspector()) inspector->inspect(this);
        mixer->setSelectedSlot(this);
    }
    // Outside the mixer block, so a slot in a tree without a mixer is still marked as selected.
    if (selectedParam) selectedParam->setValue(Variant(1), true);
}

bool DAWDeviceSlot::paramChanged(IParameter* parameter) {
    // A null parameter counts as tag 0, which matches none of the cases and goes to the base
    // class.
    switch (parameter ? parameter->getTag() : 0) {
    case kFocusTag:
        focus();
        return true;
    case kRemoveTag:
        sendHostCommand(this, kDeviceCategory, "Remove");
        return true;
    case kShowTag:
        sendHostCommand(this, kDeviceCategory, "Show");
        return true;
    default:
        break;
    }
    return ZadavuComponent::paramChanged(parameter);
}

bool DAWDeviceSlot::checkCommandCategory(const CommandRequest& command) {
    return std::strcmp(command.getCategory(), kDeviceCategory) == 0;
}

bool DAWDeviceSlot::interpretCommand(const CommandRequest& command) {
    if (std::strcmp(command.getCategory(), kDeviceCategory) != 0)
        return ZadavuComponent::interpretCommand(command);
    // Every "Device" command goes to the host by name: the host decides what it does.
    if (!command.checkOnly) sendHostCommand(this, command.getCategory(), command.getName());
    // Also for a check-only request: the command is reported as handled without being sent. The
    // result of sending is not passed on.
    return true;
}

tresult DAWDeviceSlot::extendContextMenu(IContextMenu* menu) {
    auto* face = reinterpret_cast<IUnknown*>(menu);
    if (auto items = adoptRef(tz::queryInterface<IMenu>(face))) addMenuItems(*items);
    // The item is added, yet the answer stays "not implemented": the other contributors are still asked.
    return kNotImplemented;
}

const String& DAWDeviceSlot::getRemoveTitle() {
    // Made at the first call and kept, so the returned reference stays valid for the callers.
    static TranslatedString title("Corvane", "Remove");
    return title.get();
}

void DAWDeviceSlot::addMenuItems(IMenu& menu) {
    if (isZadavuFX()) return;
    menu.addCommandItem(getRemoveTitle().toUTF8().c_str(), kDeviceCategory, "Remove",
                        static_cast<ICommandHandler*>(this));
}

bool DAWDeviceSlot::getProperty(Variant& value, const char* name) const {
    if (name && std::strcmp(name, "isZadavuFX") == 0) {
        value = Variant(isZadavuFX() ? 1 : 0);
        return true;
    }
    return ZadavuComponent::getProperty(value, name);
}

bool DAWDeviceSlot::invokeMethod(Variant& returnValue, IMessage& message) {
    if (message.getID() == "focus") {
        focus();
        returnValue = Variant(true);
        return true;
    }
    return ZadavuComponent::invokeMethod(returnValue, message);
}

DAWDeviceSlot* DAWDeviceSlot::castFrom(IUnknown* object) { return unknown_cast<DAWDeviceSlot>(object); }

} // namespace tz
