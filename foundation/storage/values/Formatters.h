// The named value formatters: the small reference-counted IFormatter objects behind the "System." names,
// the adapter that shows a parameter value format as an IFormatter, the bipolar formatter, and the
// date-time and version-number text operations.
#pragma once

#include "foundation/objects/core/Formatter.h"
#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/SimpleInterfaceObject.h"
#include "platform/base/DateTime.h"

#include <cstdint>
#include <memory>

namespace tz {

class CStringFormatter;
class String;
class Variant;

/** Base of the formatter objects: a count starting at 1, the IFormatter face and the registry name. */
class FormatterBase : public SimpleInterfaceObject<IFormatter> {
public:
    bool isNormalized() const override { return false; }
    const char* getName() const override { return name; }
    /** The registry entry's name (not copied); formatters made directly have none. */
    void setName(const char* name) { this->name = name; }

    /** A double as it is, an integer converted, anything else 0. */
    static double toNumber(const Variant& value);
    /** An integer as it is, a double truncated toward zero, anything else 0; false for a double that is
        not a number or does not fit 64 bits. */
    static bool toInteger(const Variant& value, std::int64_t& out);
    /** Halves away from zero, limited to 64 bits; not a number gives 0. */
    static std::int64_t rounded(double value);

protected:
    const char* name = nullptr;
};

/** The locale's duration text of a number of seconds; scans "h:mm:ss", "m:ss" or seconds, each with an
    optional fraction. */
class DurationFormatter : public FormatterBase {
public:
    bool print(String& out, const Variant& value) const override;
    bool scan(Variant& out, const String& text) const override;

private:
    std::int32_t scanSetting = 3; // fields the text may have
    bool printSetting = false;    // with milliseconds
};

/** The locale's byte-size text; scans the number at the start of the text and multiplies it by 1024,
    1024² or 1024³ when the text contains "KB", else "MB", else "GB" (refused when that exceeds a double). */
class ByteSizeFormatter : public FormatterBase {
public:
    bool print(String& out, const Variant& value) const override;
    bool scan(Variant& out, const String& text) const override;
};

/** The locale's transfer-rate text (units of 1024, or of 1000 with si); cannot scan. */
class BytesPerSecondFormatter : public FormatterBase {
public:
    explicit BytesPerSecondFormatter(bool si = false) : si(si) {}
    bool print(String& out, const Variant& value) const override;
    bool scan(Variant&, const String&) const override { return false; }

private:
    bool si;
};

/** A value times 100, rounded, and "%": 0.125 is "13%". Scans a number (a "%" after it allowed) times
    0.01. Normalized unless made otherwise. */
class PercentFormatter : public FormatterBase {
public:
    explicit PercentFormatter(bool normalized = true) : normalized(normalized) {}
    bool isNormalized() const override { return normalized; }
    bool print(String& out, const Variant& value) const override;
    bool scan(Variant& out, const String& text) const override;

private:
    bool normalized;
};

/** The rounded value and "%": 49.5 is "50%". Scans an integer (a "%" after it allowed). */
class PercentIntFormatter : public FormatterBase {
public:
    bool print(String& out, const Variant& value) const override;
    bool scan(Variant& out, const String& text) const override;
};

/** The rounded value in decimal; scans an integer. */
class IntFormatter : public FormatterBase {
public:
    bool print(String& out, const Variant& value) const override;
    bool scan(Variant& out, const String& text) const override;
};

/** Prints the DateTime of a value that holds an object with the IDateTimeValue face (an empty text for
    any other value). The portable and ISO styles scan their own form back into such an object: only a
    text that matches the whole form is taken; otherwise scan answers false and the object keeps its
    time. */
class DateTimeValueFormatter : public FormatterBase {
public:
    enum Style : std::int32_t { kLocalized, kPortable, kISO };

    explicit DateTimeValueFormatter(Style style) : style(style) {}
    bool print(String& out, const Variant& value) const override;
    bool scan(Variant& out, const String& text) const override;

private:
    Style style;
};

/** Relative times ("2 hours ago") are not supported: print and scan answer false and touch nothing. */
class RelativeTimeFormatter : public FormatterBase {
public:
    bool print(String&, const Variant&) const override { return false; }
    bool scan(Variant&, const String&) const override { return false; }
};

/** Shows a zero-based integer counted from one: prints value + offset, scans text - offset. The text must
    read as a number. Values whose result does not fit 64 bits are refused (false, out unchanged). */
class PlusOneFormatter : public FormatterBase {
public:
    bool print(String& out, const Variant& value) const override;
    bool scan(Variant& out, const String& text) const override;

private:
    std::int32_t offset = 1;
};

/** The range face of CStringFormatAdapter. */
class IFormatRange : public IUnknown {
public:
    static constexpr UID iid{0xB273E100, 0xD284, 0x4E07, 0x8D, 0xC7, 0x57, 0x47, 0xBD, 0x46, 0x4D, 0x1A};
    /** Each read as a number and kept as a 32-bit float. */
    virtual void setRange(const Variant& minimum, const Variant& maximum) = 0;

protected:
    ~IFormatRange() = default;
};

/** A parameter value format as an IFormatter, with the parameter's range (0 to 1 at first) handed to the
    format. */
class CStringFormatAdapter : public Implements<FormatterBase, IFormatRange> {
public:
    /** format must outlive the adapter (a registered format lives as long as its registration). */
    explicit CStringFormatAdapter(const CStringFormatter& format);
    /** Holds format (a composite the registry may forget meanwhile); format must not be null. */
    explicit CStringFormatAdapter(std::shared_ptr<const CStringFormatter> format);

    /** Replaces out only when the format printed, and answers what the format answered. */
    bool print(String& out, const Variant& value) const override;
    /** Stores the scanned value as a double. */
    bool scan(Variant& out, const String& text) const override;
    void setRange(const Variant& minimum, const Variant& maximum) override;

    const CStringFormatter& getFormat() const { return format; }

private:
    std::shared_ptr<const CStringFormatter> holder; // empty for a format that is not held
    const CStringFormatter& format;
    float range[2] = {0, 1};
};

/** Shows a normalized value 0 to 1 as -1 to +1 through another formatter; scanned values are limited to
    0 to 1. */
class BipolarFormatter : public FormatterBase {
public:
    /** Retains inner (null: a formatter that neither prints nor scans). */
    explicit BipolarFormatter(IFormatter* inner);
    ~BipolarFormatter() override;

    bool isNormalized() const override { return true; }
    bool print(String& out, const Variant& value) const override;
    bool scan(Variant& out, const String& text) const override;

private:
    IFormatter* inner;
};

class DateTimeFormatter {
public:
    enum Flags : std::int32_t { kDate = 1, kTime = 2, kLongDate = 4 };

    /** The locale's date text (kDate; kLongDate for its long form), then one space if there is text so far,
        then the locale's time text (kTime). out is replaced. */
    static void printLocalized(String& out, const DateTime& dateTime, std::int32_t flags);
    /** "2024/03/05 07:08:09.010". */
    static void printPortable(String& out, const DateTime& dateTime);
    /** "2024-03-05T07:08:09". */
    static void printISO(String& out, const DateTime& dateTime);
    /** Reads the whole text (white space around it allowed) in the portable or ISO form (the ISO form sets
        the milliseconds to 0); false and dateTime unchanged when it does not match. */
    static bool scanPortable(DateTime& dateTime, const String& text);
    static bool scanISO(DateTime& dateTime, const String& text);
};

struct VersionNumber {
    std::int32_t major = 0;
    std::int32_t minor = 0;
    std::int32_t revision = 0;
    std::int32_t build = 0;

    /** Reads "major.minor.revision.build" from the front of text; the parts the text does not give keep
        the values target had. Answers target. */
    static VersionNumber& fromString(VersionNumber& target, const String& text);
};

} // namespace tz
