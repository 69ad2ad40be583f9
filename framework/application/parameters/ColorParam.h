// ColorParam: a 32-bit colour word with an optional palette to step through, written as "#RRGGBB".
#pragma once

#include "framework/application/parameters/IParamFaces.h"
#include "framework/application/parameters/Parameter.h"
#include "platform/base/ObjectRef.h"

#include <cstdint>

namespace tz {

class ColorParam : public Implements<Parameter, IColorParameter, IPaletteHolder> {
    DECLARE_CLASS(ColorParam, Parameter)
public:
    static constexpr UID kClassID{0x8167AE15, 0x0651, 0x489A, 0x89, 0x84, 0xCB, 0x24, 0x2A, 0x1E, 0xA9, 0x8D};
    /** Opaque black. */
    static constexpr std::uint32_t kInitialColor = 0xFF000000u;
    /** The longest colour text read or written. */
    static constexpr std::int32_t kMaxTextLength = 255;

    explicit ColorParam(const MutableCString& name = MutableCString());
    /** Its own colour equal to other's; shares and observes the same palette. */
    ColorParam(const ColorParam& other);
    ColorParam& operator=(const ColorParam&) = delete;
    /** Stops observing the palette, then releases it. */
    ~ColorParam() override;

    Object* clone() const override;
    /** A palette that changes announces "rangeChanged" when the parameter has kRangeSignal. */
    void notify(ISubject* subject, IMessage& message) override;
    /** "palette": the palette as an object; then the parameter's. */
    bool getProperty(Variant& value, const char* name) const override;
    /** "palette": an object answering the palette face, or null; then the parameter's. */
    bool setProperty(const char* name, const Variant& value) override;
    using Object::toString;

    // IParameter
    std::int32_t getType() const override { return kColorType; }
    /** The colour word read as a signed number. */
    Variant getValue() const override;
    /** The number's low 32 bits become the colour (setColor); kSignalAlways is not read. */
    void setValue(const Variant& value, bool update) override;
    /** The number's low 32 bits, read as a signed number. */
    Variant boundValue(const Variant& value) const override;
    /** With a palette that answers the colour-palette face. */
    bool canIncrement() const override;
    /** The palette's next (previous) colour after the current one, with update. */
    void increment() override;
    void decrement() override;
    /** The low 24 bits times 2^-24: the top byte does not count. */
    float normalize(const Variant& value) const override;
    /** trunc(x * 0xFFFFFF) in the low 24 bits; the top byte is 0. */
    Variant denormalize(float value) const override;
    /** The colour of value as "#RRGGBB" ("#RRGGBBAA" unless opaque). */
    void toString(String& out, const Variant& value) const override;
    /** A colour text as the graphics helper reads it; anything else changes nothing. */
    void fromString(const String& text, bool update) override;

    // IColorParameter
    void getColor(std::uint32_t& out) const override { out = color; }
    /** Nothing when it is the stored colour; else stores, announces and, with update, performUpdate. */
    void setColor(std::uint32_t newColor, bool update) override;

    // IPaletteHolder
    IPalette* getPalette() const override { return palette.get(); }
    /** Observes the new palette instead of the old one; "rangeChanged" with kRangeSignal. */
    void setPalette(IPalette* palette) override;

private:
    void observePalette(bool on);
    void step(bool forward);

    ObjectRef<IPalette> palette;
    std::uint32_t color = kInitialColor;
};

} // namespace tz
