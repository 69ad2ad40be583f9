/*
 * Keeps a rack of slots in step with the number the host reports as in use. The child list is
 * bound to that count in initialize; from then on each change of it arrives in notify, which
 * copies the number into the read-only "numDevices" parameter. A list view asks getSubItems for
 * the counted slots and makeView for the picture of each one, drawn by the theme from the slot
 * form set earlier by the owner.
 */
#include "app/mixer/DAWDeviceFolder.h"

#include "app/mixer/DAWChannel.h"
#include "app/mixer/DAWDeviceSlot.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/gui/views/Theme.h"

#include <cstring>

namespace tz {

DEFINE_CLASS(DAWDeviceFolder, ZadavuComponent, "DAWDeviceFolder");

DAWDeviceFolder::DAWDeviceFolder(const String& name) : Implements(name) {
    numDevices = getParams().addInteger(0, 8, "numDevices", kNumDevicesTag);
    if (numDevices) numDevices->setFlag(IParameter::kReadOnly, true);
}

DAWDeviceFolder::DAWDeviceFolder(const DAWDeviceFolder& other)
    : Implements(other), slotForm(other.slotForm.str()), numDevices(findParameterByTag(kNumDevicesTag)) {}

DAWDeviceFolder::~DAWDeviceFolder() = default;

Object* DAWDeviceFolder::clone() const { return new DAWDeviceFolder(*this); }

tresult DAWDeviceFolder::initialize(IUnknown* context) {
    children.bind(this);
    return ZadavuComponent::initialize(context);
}

void DAWDeviceFolder::notify(ISubject* subject, IMessage& message) {
    if (!children.notify(subject, message)) return;
    const std::int32_t count = children.visibleCount();
    // Read before the parameter is overwritten, since the shrink test below needs both numbers: 3
    // sends becoming 2 defocuses the channel's slot, 2 becoming 3 leaves it alone.
    const std::int32_t old = numDevices ? numDevices->getValue().asInt() : 0;
    if (numDevices) {
        numDevices->setValue(Variant(count), false);
        paramChanged(numDevices);
    }
    // A send that went away cannot stay selected.
    DAWDeviceSlot* first = DAWDeviceSlot::castFrom(getChild(0));
    if (first && first->isSendSlot() && count < old)
        if (DAWChannel* channel = DAWChannel::castFrom(getParent())) channel->defocusSlot();
}

IView* DAWDeviceFolder::makeView(const char* name, const Variant& data, const Rect&) {
    // The name need only contain "Item"; for other names the answer is null and the base class is
    // not asked.
    if (!name || !std::strstr(name, "Item")) return nullptr;
    auto theme = adoptRef(tz::queryInterface<ITheme>(getTheme()));
    if (!theme) return nullptr;
    return theme->createView(slotForm.str(), data.isObject() ? data.asUnknown() : nullptr);
}

bool DAWDeviceFolder::getSubItems(IUnknown* receiver, const ItemIndex&) {
    children.collect(receiver);
    return true;
}

DAWDeviceFolder* DAWDeviceFolder::castFrom(IUnknown* object) { return unknown_cast<DAWDeviceFolder>(object); }

} // namespace tz
