/*
 * Prepares an input channel of the host's hardware mixer for showing its ZadavuFX slots, and
 * passes a form's wish to drop the slot focus on to the client's mixer. In initialize the
 * "remotefx" folder gets its slot form and is published under its name, so that views can find it.
 * The click class adds nothing but its own class name and clone.
 */
#include "app/mixer/DAWHardwareChannel.h"

#include "app/mixer/DAWChannel.h"
#include "app/mixer/DAWDeviceFolder.h"
#include "app/mixer/DAWMixer.h"

namespace tz {

DEFINE_CLASS(DAWHardwareChannel, ZadavuComponent, "DAWHardwareChannel");
DEFINE_CLASS(DAWChannelClick, ZadavuComponent, "DAWChannelClick");

DAWHardwareChannel::DAWHardwareChannel(const String& name) : ZadavuComponent(name) {}

DAWHardwareChannel::DAWHardwareChannel(const DAWHardwareChannel& other) : ZadavuComponent(other) {}

DAWHardwareChannel::~DAWHardwareChannel() = default;

Object* DAWHardwareChannel::clone() const { return new DAWHardwareChannel(*this); }

DAWDeviceFolder* DAWHardwareChannel::getZadavuFXFolder() const {
    return DAWDeviceFolder::castFrom(ZadavuComponent::findChildNode(String("remotefx")));
}

tresult DAWHardwareChannel::initialize(IUnknown* context) {
    if (DAWDeviceFolder* folder = getZadavuFXFolder()) {
        // Set before the folder is published, because DAWDeviceFolder::makeView draws each slot
        // from this form. Without the folder both steps are skipped and the channel still
        // initializes.
        folder->setSlotForm(kSlotForm);
        addObject("remotefx", folder->asUnknown());
    }
    return ZadavuComponent::initialize(context);
}

bool DAWHardwareChannel::invokeMethod(Variant& returnValue, IMessage& message) {
    if (message.getID() == "defocusSlot") {
        // The slot lies in the focused mixer channel, not in this hardware channel. Without a
        // mixer or a focus channel nothing happens, yet the method still answers true.
        if (DAWMixer* mixer = findMixer(this))
            if (DAWChannel* channel = mixer->getFocusChannel()) channel->defocusSlot();
        returnValue = Variant(true);
        return true;
    }
    return ZadavuComponent::invokeMethod(returnValue, message);
}

DAWHardwareChannel* DAWHardwareChannel::castFrom(IUnknown* object) {
    return unknown_cast<DAWHardwareChannel>(object);
}

Object* DAWChannelClick::clone() const { return new DAWChannelClick(*this); }

} // namespace tz
