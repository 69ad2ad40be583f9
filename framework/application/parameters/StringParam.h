// StringParam: a parameter whose value is a text (names, descriptions, search fields).
#pragma once

#include "foundation/objects/core/String.h"
#include "framework/application/parameters/Parameter.h"

namespace tz {

class StringParam : public Parameter {
    DECLARE_CLASS(StringParam, Parameter)
public:
    static constexpr UID kClassID{0xAF7656DC, 0xDD3E, 0x47B7, 0xA7, 0x63, 0x74, 0x6E, 0x1B, 0xC2, 0xC7, 0xB3};

    explicit StringParam(const MutableCString& name = MutableCString());
    /** The parameter part only: value and default start empty again. */
    StringParam(const StringParam& other);
    StringParam& operator=(const StringParam&) = delete;
    ~StringParam() override;

    Object* clone() const override;

    std::int32_t getType() const override { return kStringType; }
    Variant getValue() const override;
    /** Only texts are taken (through fromString); any other kind of value is ignored. */
    void setValue(const Variant& value, bool update) override;
    /** Minimum and maximum are both the integer 0: the range is empty and the normalized value 0. */
    Variant getMin() const override { return Variant(std::int32_t{0}); }
    Variant getMax() const override { return Variant(std::int32_t{0}); }
    Variant getDefault() const override;
    /** Stores the value's text form. Few string parameters have a default, so the texts that are not
        empty are kept beside the parameters rather than in each (a host tree has tens of thousands). */
    void setDefault(const Variant& value) override;
    /** The value's text. */
    Variant boundValue(const Variant& value) const override;
    /** Texts are not stepped. */
    void increment() override {}
    void decrement() override {}
    /** out becomes the stored text; the value argument is not used. */
    void toString(String& out, const Variant& value) const override;
    /** Stores the text: announced when it differs (or with kSignalAlways), with the update frame. */
    void fromString(const String& text, bool update) override;
    using Object::toString;

    String getText() const { return String(text, false); }

private:
    // The text object alone, one reference held (never null): half a String's room, and every string
    // parameter of a host tree pays it.
    IString* text;
};

} // namespace tz
