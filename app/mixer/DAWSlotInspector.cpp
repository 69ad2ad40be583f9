/*
 * Holds a borrowed pointer to one device slot and a macro flag, and signals when either changes.
 * Views read the state back as properties or through the child name "focusSlot". Both setters drop
 * a call that changes nothing, so repeated calls raise no signal.
 */
#include "app/mixer/DAWSlotInspector.h"

#include "app/mixer/DAWDeviceSlot.h"
#include "platform/system/threads/MainThread.h"

#include <cstring>

namespace tz {

DEFINE_CLASS(DAWSlotInspector, Component, "DAWSlotInspector");

DAWSlotInspector::DAWSlotInspector(const String& name) : Component(name) {}

// The shown slot is one of the source's tree, which may go first: the copy shows none.
DAWSlotInspector::DAWSlotInspector(const DAWSlotInspector& other)
    : Component(other), macroControls(other.macroControls) {}

DAWSlotInspector::~DAWSlotInspector() = default;

Object* DAWSlotInspector::clone() const { return new DAWSlotInspector(*this); }

void DAWSlotInspector::inspect(DAWDeviceSlot* newSlot) {
    TZ_ASSERT_MAIN_THREAD();
    // Null is compared like a slot, so clearing an empty inspector ends here without a signal.
    if (newSlot == slot) return;
    slot = newSlot;
    // Several changes within one pass reach the views as one update.
    signalPropertyChanged("focusSlot", kDeferSignal);
}

void DAWSlotInspector::clear() { inspect(nullptr); }

void DAWSlotInspector::setMacroControls(bool state) {
    if (state == macroControls) return;
    macroControls = state;
    signalPropertyChanged("isMacroControls");
}

IObjectNode* DAWSlotInspector::findChildNode(const String& name) const {
    // Answered before the base is asked: with no slot shown the result is null, not a child the
    // base might find.
    if (name.equals(String("focusSlot"))) return slot;
    return Component::findChildNode(name);
}

bool DAWSlotInspector::getProperty(Variant& value, const char* name) const {
    if (name && std::strcmp(name, "hasSlot") == 0) {
        value = Variant(slot ? 1 : 0);
        return true;
    }
    if (name && std::strcmp(name, "isMacroControls") == 0) {
        value = Variant(macroControls ? 1 : 0);
        return true;
    }
    return Component::getProperty(value, name);
}

} // namespace tz
