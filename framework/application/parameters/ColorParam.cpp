// ColorParam: colour arithmetic, colour text, palette stepping and the palette it observes.
#include "framework/application/parameters/ColorParam.h"

#include "foundation/objects/core/String.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/parameters/ParamScriptArguments.h"
#include "framework/application/parameters/ParamValues.h"
#include "platform/uibase/ColorText.h"

#include <cmath>
#include <cstring>

namespace tz {

namespace {

// Keeps one 32-bit colour and converts it to and from signed numbers, positions, text and palette
// entries. setValue, fromString and step all end in setColor, which stores, announces and, on
// request, updates. The palette is shared with other holders and observed: replacing it takes
// observePalette(false) on the old one before observePalette(true) on the new, and its change
// messages return through notify as range changes.
const PropertyDefinition colorProperties[] = {
    {"palette", kTypeObject, nullptr, nullptr},
    {nullptr, 0, nullptr, nullptr},
};

using paramscript::named;

/** A number's low 32 bits; values that are no number count as 0. */
std::uint32_t colorWordOf(const Variant& value) {
    return value.isNumeric() ? static_cast<std::uint32_t>(value.asInt64()) : 0u;
}

// The bits stay and only the reading changes: 0xFF000000 becomes -16777216, and colorWordOf turns
// that back into 0xFF000000.
Variant signedWord(std::uint32_t word) { return Variant(static_cast<std::int32_t>(word)); }

} // namespace

DEFINE_CLASS(ColorParam, Parameter, "ColorParam");
CLASS_INITIALIZER(ColorParam) = ClassDescription::Initializer(ColorParam::typeInfo)
                                    .classNamespace("Zorv")
                                    .classID(ColorParam::kClassID)
                                    .properties(colorProperties)
                                    .registerClass();

ColorParam::ColorParam(const MutableCString& name) : Implements(name) {}

// Copying the reference does not register the copy as an observer, so it registers itself; its
// destructor removes exactly that registration.
ColorParam::ColorParam(const ColorParam& other)
    : Implements(other), palette(other.palette), color(other.color) {
    observePalette(true);
}

ColorParam::~ColorParam() { observePalette(false); }

Object* ColorParam::clone() const { return new ColorParam(*this); }

// Acts on the palette held at the moment of the call. A palette without a subject face is kept but
// not observed.
void ColorParam::observePalette(bool on) {
    auto subject = adoptRef(tz::queryInterface<ISubject>(palette.get()));
    if (!subject) return;
    if (on)
        subject->addObserver(this);
    else
        subject->removeObserver(this);
}

// The old palette must be left before assign, because observePalette can only reach the current
// one. There is no test for equality: setting the same palette again still announces with
// kRangeSignal.
void ColorParam::setPalette(IPalette* newPalette) {
    observePalette(false);
    palette.assign(newPalette);
    if (hasFlag(kRangeSignal)) signalRangeChanged();
    observePalette(true);
}

// Senders are compared by their subject face, since one object's palette and subject pointers may
// differ. Messages from other senders or with other IDs end here.
void ColorParam::notify(ISubject* subject, IMessage& message) {
    auto paletteSubject = adoptRef(tz::queryInterface<ISubject>(palette.get()));
    if (subject && subject == paletteSubject.get() && message.getID() == MessageID::kChanged &&
        hasFlag(kRangeSignal))
        signalRangeChanged();
}

Variant ColorParam::getValue() const { return signedWord(color); }

void ColorParam::setValue(const Variant& value, bool update) {
    // Cleared before the comparison in setColor, so it happens even when the colour stays the
    // same.
    clearZadavuState();
    setColor(colorWordOf(value), update);
}

Variant ColorParam::boundValue(const Variant& value) const { return signedWord(colorWordOf(value)); }

// The colour is stored before signalChanged, so observers that read it back get the new one. An
// equal colour returns early and skips performUpdate even when update is true.
void ColorParam::setColor(std::uint32_t newColor, bool update) {
    if (newColor == color) return;
    color = newColor;
    signalChanged();
    if (update) performUpdate();
}

bool ColorParam::canIncrement() const {
    auto colors = adoptRef(tz::queryInterface<IColorPalette>(palette.get()));
    return colors != nullptr;
}

void ColorParam::step(bool forward) {
    auto colors = adoptRef(tz::queryInterface<IColorPalette>(palette.get()));
    if (!colors) return;
    // The palette holds colour words, the parameter ARGB.
    const ColorWord current = colorWordFromArgb(color);
    ColorWord next = current;
    if (forward ? colors->getNextColor(next, current) : colors->getPreviousColor(next, current))
        setColor(argbFromColorWord(next), true);
}

void ColorParam::increment() { step(true); }
void ColorParam::decrement() { step(false); }

// The 24 bits fit a float exactly, and the result stays below 1: 0x800000 gives 0.5, 0xFFFFFF
// about 0.99999994.
float ColorParam::normalize(const Variant& value) const {
    return static_cast<float>(colorWordOf(value) & 0xFFFFFFu) * 0x1p-24f;
}

Variant ColorParam::denormalize(float value) const {
    const double scaled = std::trunc(static_cast<double>(value) * 16777215.0);
    // Positions outside 0..1 (or no number) still give a colour word: held to 32 bits, then masked.
    const double held =
        std::isfinite(scaled) ? std::fmax(std::fmin(scaled, 4294967295.0), -4294967296.0) : 0.0;
    // Goes through a signed 64-bit number because converting a negative double straight to
    // unsigned is undefined. For -1.0 the held value is -16777215, whose low 24 bits are 0x000001.
    const auto word = static_cast<std::uint32_t>(static_cast<std::int64_t>(held));
    return Variant(static_cast<std::int32_t>(word & 0xFFFFFFu));
}

void ColorParam::toString(String& out, const Variant& value) const {
    char text[kMaxTextLength + 1] = {};
    colorWordToText(colorWordFromArgb(colorWordOf(value)), true, text, sizeof(text));
    out = String(text);
}

void ColorParam::fromString(const String& text, bool update) {
    char ascii[kMaxTextLength + 1] = {};
    // Text that is too long or not plain ASCII is dropped before parsing; the buffer has room for
    // the longest text and its terminator.
    if (text.length() > kMaxTextLength || !text.toCString(kEncodingASCII, ascii, sizeof(ascii))) return;
    ColorWord parsed = 0;
    if (colorWordFromText(parsed, ascii)) setColor(argbFromColorWord(parsed), update);
}

bool ColorParam::getProperty(Variant& value, const char* name) const {
    if (named(name, "palette")) {
        value = objectValue(palette.get());
        return true;
    }
    return Parameter::getProperty(value, name);
}

bool ColorParam::setProperty(const char* name, const Variant& value) {
    if (named(name, "palette")) {
        auto newPalette = objectFace<IPalette>(value);
        setPalette(newPalette.get());
        return true;
    }
    return Parameter::setProperty(name, value);
}

} // namespace tz
