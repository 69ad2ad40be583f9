// DAWSlotInspector: the local child "SlotInspector" of a channel strip that shows one device slot of the
// channel, or the channel's macro controls, to the strip's detail view.
#pragma once

#include "framework/application/components/Component.h"

namespace tz {

class DAWDeviceSlot;

class DAWSlotInspector : public Component {
    DECLARE_CLASS(DAWSlotInspector, Component)
public:
    explicit DAWSlotInspector(const String& name = String("SlotInspector"));
    DAWSlotInspector(const DAWSlotInspector& other);
    DAWSlotInspector& operator=(const DAWSlotInspector&) = delete;
    ~DAWSlotInspector() override;

    Object* clone() const override;

    /** Shows slot (null: none); a change posts "propertyChanged" (deferred). */
    void inspect(DAWDeviceSlot* slot);
    /** Drops the shown slot; posts "propertyChanged" (deferred) when there was one. */
    void clear();
    /** A change signals "propertyChanged" at once. */
    void setMacroControls(bool state);

    DAWDeviceSlot* getSlot() const { return slot; }
    bool isMacroControls() const { return macroControls; }

    /** "focusSlot": the shown slot; other names as by Component. */
    IObjectNode* findChildNode(const String& name) const override;
    /** "hasSlot", "isMacroControls"; else Component's. */
    bool getProperty(Variant& value, const char* name) const override;

private:
    DAWDeviceSlot* slot = nullptr; // not owned: a slot of the same tree
    bool macroControls = false;
};

} // namespace tz
