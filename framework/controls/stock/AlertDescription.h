// The alert description: what an alert or a host's dialog shows (kind, title, text, up to three button
// titles, a view of its own), read from an attribute list in the one form documented below.
#pragma once

#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/String.h"
#include "platform/base/ObjectRef.h"

#include <array>
#include <cstdint>
#include <string>

namespace tz {

class IAttributes;

/** The alert description's face. Attribute form (all keys optional; a missing key reads as empty or 0):
    "type" an integer 0 (information), 1 (question) or 2 (dialog); "title" and "text" texts; "button0",
    "button1" and "button2" the button titles in order; "view" an object, the view a dialog shows. */
class IAlertDescription : public IUnknown {
public:
    static constexpr UID iid{0x5C0E2A61, 0x8F3B, 0x4D1E, 0x9A, 0x47, 0x2B, 0x6D, 0x11, 0xC8, 0x03, 0x5E};

    static constexpr std::int32_t kButtons = 3;
    static constexpr std::int32_t kMaxType = 2;
    /** Longest title, text or button title taken, in characters. */
    static constexpr std::int32_t kMaxTextLength = 64 * 1024;

    /** Replaces the description with what attributes hold. A list that breaks the form (a type that is no
        integer or out of range, a text that is no text or too long, a view that is no object) is refused
        whole with a warning and leaves the description as it was. */
    virtual bool loadFromAttributes(const IAttributes& attributes) = 0;
    virtual std::int32_t getType() const = 0;
    virtual const String& getTitle() const = 0;
    virtual const String& getText() const = 0;
    /** Empty past the third button. */
    virtual const String& getButtonTitle(std::int32_t index) const = 0;
    /** The dialog's own view, not retained, or null. */
    virtual IUnknown* getView() const = 0;

protected:
    ~IAlertDescription() = default;
};

/** The alert description class {7D2B332A-…}. */
class AlertDescription : public Implements<Object, IAlertDescription> {
    DECLARE_CLASS(AlertDescription, Object)
public:
    static constexpr UID kClassID{0x7D2B332A, 0x107C, 0x4BB9, 0x88, 0x23, 0xCB, 0x5F, 0x31, 0x9C, 0xBF, 0x06};

    bool loadFromAttributes(const IAttributes& attributes) override;
    /** loadFromAttributes without the warning: a refused list says why instead, for a caller that tells
        refusals its own way. */
    bool readAttributes(const IAttributes& attributes, std::string& why);
    std::int32_t getType() const override { return type; }
    const String& getTitle() const override { return title; }
    const String& getText() const override { return text; }
    const String& getButtonTitle(std::int32_t index) const override;
    IUnknown* getView() const override { return view.get(); }

private:
    std::int32_t type = 0;
    String title;
    String text;
    std::array<String, kButtons> buttons;
    ObjectRef<IUnknown> view;
};

} // namespace tz
