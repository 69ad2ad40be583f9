// The show's global macro controls: DAWGlobalMacroControls "show/macrocontrols" counts its controls for the
// views; DAWMacroControl shows the host's "text" as the value text of its "pilot" and offers itself as a
// drop target.
#pragma once

#include "zadavu/core/ZadavuComponent.h"

#include <cstdint>

namespace tz {

class DAWGlobalMacroControls : public ZadavuComponent {
    DECLARE_CLASS(DAWGlobalMacroControls, ZadavuComponent)
public:
    DAWGlobalMacroControls();
    DAWGlobalMacroControls(const DAWGlobalMacroControls& other) = default;
    DAWGlobalMacroControls& operator=(const DAWGlobalMacroControls&) = delete;
    ~DAWGlobalMacroControls() override;

    Object* clone() const override;

    /** The children that are DAWMacroControls with a name beginning with prefix. */
    std::int32_t countControls(const char* prefix) const;
    /** "floatCount", "boolCount", "maxCount" (the larger); else UniversalComponent's. */
    bool getProperty(Variant& value, const char* name) const override;
};

class DAWMacroControl : public ZadavuComponent {
    DECLARE_CLASS(DAWMacroControl, ZadavuComponent)
public:
    enum Tag : std::int32_t { kPilotTag = 0, kTextTag = 1, kTitleTag = 2, kColorTag = 3 };
    static constexpr const char* kDropTarget = "dropTarget";

    DAWMacroControl();
    DAWMacroControl(const DAWMacroControl& other) = default;
    DAWMacroControl& operator=(const DAWMacroControl&) = delete;
    ~DAWMacroControl() override;

    Object* clone() const override;

    /** With "pilot" and "text": the pilot's value text becomes the current "text", whose changes are
        reported at once. */
    tresult initialize(IUnknown* context) override;
    /** "changed" of "text": the pilot announces a change (its value and the host untouched). */
    void notify(ISubject* subject, IMessage& message) override;
    /** "dropTarget": this control; other names as for any component. */
    IUnknown* getObject(const char* name, const UID& iid) override;
    using Component::getObject;
};

} // namespace tz
