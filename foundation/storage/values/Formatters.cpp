#include "foundation/storage/values/Formatters.h"

#include "foundation/objects/core/DateTimeValue.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/values/ParameterFormat.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/locale/LocaleManager.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

namespace tz {
namespace {

const ILocaleFormatter& locale() { return ZorvGetLocaleManager().getFormatter(); }

/** The text a locale operation writes into a fresh text object. */
template <class Format>
String localeText(Format format) {
    IString* text = ZorvCreateString();
    format(text);
    return String(text, true);
}

String percentText(std::int64_t value) {
    String text;
    text.appendIntValue(value);
    text.append(String("%"));
    return text;
}

/** The text without white space around it and, when allowed, without one "%" at its end. */
String numberPart(const String& text, bool allowPercent) {
    String part(text);
    part.trimWhitespace();
    // The second trim removes the space before the sign: " 50 % " becomes "50 %", then "50 ", then
    // "50". Only one sign goes, so "50%%" leaves "50%".
    if (allowPercent && part.endsWith(String("%"))) {
        part.truncate(part.length() - 1);
        part.trimWhitespace();
    }
    return part;
}

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

/** The number at the start of text (after white space), as the text library reads it. */
bool leadingNumber(const String& text, double& out) {
    // Measures the number first and passes on only that slice, so that a unit after it cannot
    // disturb the conversion: "12.5 KB" hands over "12.5".
    const char16_t* c = text.getCharacters();
    const std::int32_t length = text.length();
    std::int32_t start = 0;
    while (start < length && (c[start] == u' ' || c[start] == u'\t'))
        ++start;
    std::int32_t i = start;
    if (i < length && (c[i] == u'+' || c[i] == u'-')) ++i;
    const std::int32_t mantissa = i;
    while (i < length && isDigit(c[i]))
        ++i;
    // Digits on one side of the point are enough: "5." and ".5" pass, while "." and "+" are
    // refused.
    bool digits = i > mantissa;
    if (i < length && c[i] == u'.') {
        const std::int32_t fraction = ++i;
        while (i < length && isDigit(c[i]))
            ++i;
        digits = digits || i > fraction;
    }
    if (!digits) return false;
    if (i < length && (c[i] == u'e' || c[i] == u'E')) {
        std::int32_t exponent = i + 1;
        if (exponent < length && (c[exponent] == u'+' || c[exponent] == u'-')) ++exponent;
        // The exponent counts only when a digit follows. "3e2" is 300, but "3EB" is read as 3 with
        // the rest left over.
        if (exponent < length && isDigit(c[exponent])) {
            i = exponent;
            while (i < length && isDigit(c[i]))
                ++i;
        }
    }
    return text.subString(start, i - start).getFloatValue(out);
}

/** The object behind value with the date-time face (retained), or null. */
IDateTimeValue* dateTimeObject(const Variant& value) {
    return queryInterface<IDateTimeValue>(value.asUnknown());
}

/** Reads fields of at most widths[i] digits joined by separators[i]; the whole text must match. */
bool scanFields(const char* text, const std::int32_t* widths, const char* separators, std::int32_t count,
                std::int32_t* fields) {
    for (std::int32_t i = 0; i < count; ++i) {
        // Field i follows separator i - 1, so count fields need count - 1 separators. A text that
        // ends early fails here, since its closing zero matches no separator, and nothing beyond
        // it is read.
        if (i > 0 && *text++ != separators[i - 1]) return false;
        std::int32_t value = 0;
        std::int32_t digits = 0;
        // The widths are upper limits: with a width of 2, "3" and "03" both give 3, while a third
        // digit stays behind and fails as a separator or as left-over text.
        while (digits < widths[i] && *text >= '0' && *text <= '9') {
            value = value * 10 + (*text++ - '0');
            ++digits;
        }
        if (digits == 0) return false;
        fields[i] = value;
    }
    return *text == 0;
}

/** The text without white space around it, in ASCII; false when it is longer than any date form. */
bool asciiText(const String& text, char (&buffer)[256]) {
    String trimmed(text);
    trimmed.trimWhitespace();
    return trimmed.toCString(kEncodingASCII, buffer, sizeof(buffer));
}

/** sscanf's "%d": white space, an optional sign, digits; false on anything else or overflow. */
bool readInt(const char*& text, std::int32_t& out) {
    // Works on a copy of the pointer, so text and out change only on success.
    const char* c = text;
    while (*c == ' ' || *c == '\t' || *c == '\n' || *c == '\r' || *c == '\v' || *c == '\f')
        ++c;
    const bool negative = *c == '-';
    if (*c == '-' || *c == '+') ++c;
    if (*c < '0' || *c > '9') return false;
    std::int64_t value = 0;
    while (*c >= '0' && *c <= '9') {
        value = value * 10 + (*c++ - '0');
        // Checking after each digit keeps the next multiplication well inside 64 bits. 2147483648
        // itself may pass, because with a minus sign it is the smallest 32-bit value; without one
        // the test below refuses it.
        if (value > 2147483648LL) return false;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) return false;
    out = static_cast<std::int32_t>(value);
    text = c;
    return true;
}

/** value + amount, when the sum fits 64 bits; otherwise false and value unchanged. */
bool addWithin64Bits(std::int64_t& value, std::int64_t amount) {
    // Tests before adding, because signed overflow is undefined. With value INT64_MAX and amount 1
    // the limit is INT64_MAX - 1, so the sum is refused.
    if (amount > 0 ? value > INT64_MAX - amount : value < INT64_MIN - amount) return false;
    value += amount;
    return true;
}

/** A double as a float; magnitudes beyond the float range become infinite, as the conversion would make
    them if it were defined for them. */
float narrowToFloat(double value) {
    // Not a number fails both comparisons and stays not a number in the conversion.
    if (value > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
    if (value < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

} // namespace

// ---- FormatterBase -----------------------------------------------------------------------------------

double FormatterBase::toNumber(const Variant& value) {
    // A value that is neither float nor integer counts as 0, so the formatters that use this print
    // it as a zero rather than fail.
    if (value.isFloat()) return value.asDouble();
    if (value.isInt()) return static_cast<double>(value.asInt64());
    return 0;
}

// Keeps an integer exact, where toNumber would lose low digits beyond 2^53. A float is cut toward
// zero, 2.9 to 2 and -2.9 to -2; a value of another type gives 0 and still answers true.
bool FormatterBase::toInteger(const Variant& value, std::int64_t& out) {
    out = 0;
    if (value.isInt()) {
        out = value.asInt64();
    } else if (value.isFloat()) {
        // -2^63 itself fits; 2^63 does not. Not a number fails both tests.
        const double number = value.asDouble();
        if (!(number >= -9.2233720368547758e18 && number < 9.2233720368547758e18)) return false;
        out = static_cast<std::int64_t>(number);
    }
    return true;
}

std::int64_t FormatterBase::rounded(double value) {
    if (std::isnan(value)) return 0;
    // Halves go away from zero, since the cast below cuts the fraction: 2.5 becomes 3.0 and gives
    // 3, -2.5 becomes -3.0 and gives -3.
    const double shifted = value >= 0 ? value + 0.5 : value - 0.5;
    // Values outside the 64-bit range are clamped before the cast, which would be undefined for
    // them. The bound is 2^63, one more than INT64_MAX, hence the test for equality as well.
    if (shifted >= 9.2233720368547758e18) return INT64_MAX;
    if (shifted <= -9.2233720368547758e18) return INT64_MIN;
    return static_cast<std::int64_t>(shifted);
}

// ---- the "System." kinds -----------------------------------------------------------------------------

bool DurationFormatter::print(String& out, const Variant& value) const {
    const double seconds = toNumber(value);
    out = localeText([&](IString* text) { locale().formatDuration(text, printSetting, seconds); });
    return true;
}

bool DurationFormatter::scan(Variant& out, const String& text) const {
    double seconds = 0;
    if (locale().parseDuration(seconds, text.getText(), scanSetting, ILocaleFormatter::kAllowFraction) !=
        kResultOk)
        return false;
    out = Variant(seconds);
    return true;
}

bool ByteSizeFormatter::print(String& out, const Variant& value) const {
    const double bytes = toNumber(value);
    out = localeText([&](IString* text) { locale().formatByteSize(text, 0, bytes); });
    return true;
}

bool ByteSizeFormatter::scan(Variant& out, const String& text) const {
    double number = 0;
    // Without one of the units below the number is taken as bytes. "1.5 MB" gives 1.5 * 1048576 =
    // 1572864.
    if (!leadingNumber(text, number)) return false;
    // In this order: a text with "KB" is never taken as megabytes.
    if (text.contains(String("KB")))
        number *= 1024.0;
    else if (text.contains(String("MB")))
        number *= 1048576.0;
    else if (text.contains(String("GB")))
        number *= 1073741824.0;
    // The multiplication can leave the range of a double, as 1e308 with "KB" does; such a text is
    // refused.
    if (!std::isfinite(number)) return false;
    out = Variant(number);
    return true;
}

bool BytesPerSecondFormatter::print(String& out, const Variant& value) const {
    const double rate = toNumber(value);
    const std::int32_t flags = si ? ILocaleFormatter::kSIUnits : 0;
    out = localeText([&](IString* text) { locale().formatBytesPerSecond(text, flags, rate); });
    return true;
}

bool PercentFormatter::print(String& out, const Variant& value) const {
    // The value is a fraction of one: 0.125 becomes 12.5 and prints as "13%".
    out = percentText(rounded(toNumber(value) * 100.0));
    return true;
}

bool PercentFormatter::scan(Variant& out, const String& text) const {
    double number = 0;
    if (!numberPart(text, true).getFloatValue(number)) return false;
    // The sign is optional, so "50%" and "50" both give 0.5.
    out = Variant(number * 0.01);
    return true;
}

bool PercentIntFormatter::print(String& out, const Variant& value) const {
    // Here the value already counts in percent: 50 prints as "50%", without the scaling of
    // PercentFormatter.
    out = percentText(rounded(toNumber(value)));
    return true;
}

bool PercentIntFormatter::scan(Variant& out, const String& text) const {
    std::int64_t number = 0;
    if (!numberPart(text, true).getIntValue(number)) return false;
    out = Variant(number);
    return true;
}

bool IntFormatter::print(String& out, const Variant& value) const {
    String text;
    text.appendIntValue(rounded(toNumber(value)));
    out = text;
    return true;
}

bool IntFormatter::scan(Variant& out, const String& text) const {
    std::int64_t number = 0;
    if (!numberPart(text, false).getIntValue(number)) return false;
    out = Variant(number);
    return true;
}

bool DateTimeValueFormatter::print(String& out, const Variant& value) const {
    ObjectRef<IDateTimeValue> object;
    object.adopt(dateTimeObject(value));
    // A value without a date-time object prints as empty text and counts as success.
    if (!object) {
        out = String();
        return true;
    }
    DateTime dateTime;
    object->getDateTime(dateTime);
    switch (style) {
    case kLocalized:
        DateTimeFormatter::printLocalized(out, dateTime, DateTimeFormatter::kDate | DateTimeFormatter::kTime);
        break;
    case kPortable:
        DateTimeFormatter::printPortable(out, dateTime);
        break;
    case kISO:
        DateTimeFormatter::printISO(out, dateTime);
        break;
    }
    return true;
}

bool DateTimeValueFormatter::scan(Variant& out, const String& text) const {
    // The localized form can only be printed; there is no parser for it here.
    if (style == kLocalized) return false;
    ObjectRef<IDateTimeValue> object;
    // out is an input too: it must already hold a date-time object. The scanned date is set in
    // that object and out itself is not replaced, so other holders of the object see the new date.
    object.adopt(dateTimeObject(out));
    if (!object) return false;
    DateTime dateTime;
    const bool matched = style == kPortable ? DateTimeFormatter::scanPortable(dateTime, text)
                                            : DateTimeFormatter::scanISO(dateTime, text);
    if (!matched) return false;
    object->setDateTime(dateTime);
    return true;
}

bool PlusOneFormatter::print(String& out, const Variant& value) const {
    std::int64_t number = 0;
    // Adds in integers, so large values stay exact. A sum beyond 64 bits makes the print fail and
    // leaves out untouched.
    if (!toInteger(value, number) || !addWithin64Bits(number, offset)) return false;
    String text;
    text.appendIntValue(number);
    out = text;
    return true;
}

bool PlusOneFormatter::scan(Variant& out, const String& text) const {
    Variant value;
    // The reverse of print: with an offset of 1, the text "5" gives 4.
    value.fromString(text);
    std::int64_t number = 0;
    // A text that is no number is refused, not read as 0: that would store -1 as if it had been typed.
    if (!value.isNumeric() || !toInteger(value, number) || !addWithin64Bits(number, -std::int64_t{offset}))
        return false;
    out = Variant(number);
    return true;
}

// ---- CStringFormatAdapter ----------------------------------------------------------------------------

CStringFormatAdapter::CStringFormatAdapter(const CStringFormatter& format) : format(format) {
    setName(format.getName());
}

// format is bound through holder because held is empty after the move. Members are initialised in
// order of declaration, so holder has to stay declared before format.
CStringFormatAdapter::CStringFormatAdapter(std::shared_ptr<const CStringFormatter> held)
    : holder(std::move(held)), format(*holder) {
    setName(format.getName());
}

bool CStringFormatAdapter::print(String& out, const Variant& value) const {
    char buffer[4096] = {};
    FormatRequest request;
    request.text = buffer;
    request.size = sizeof(buffer);
    // The request carries a float, so the value is narrowed first; out is assigned only after both
    // the format and the text conversion have succeeded.
    request.value = narrowToFloat(toNumber(value));
    request.range = range;
    if (!format.print(request)) return false;
    // Unit texts may carry characters beyond ASCII; UTF-8 reads plain ASCII unchanged.
    String text;
    if (!text.appendCString(kEncodingUTF8, buffer)) return false;
    out = text;
    return true;
}

bool CStringFormatAdapter::scan(Variant& out, const String& text) const {
    // The request needs a writable pointer, so the text goes into a local string that lives until
    // the scan is done.
    std::string characters = text.toUTF8();
    FormatRequest request;
    request.text = characters.data();
    request.size = -1;
    request.value = 0;
    request.range = range;
    if (!format.scan(request)) return false;
    out = Variant(static_cast<double>(request.value));
    return true;
}

void CStringFormatAdapter::setRange(const Variant& minimum, const Variant& maximum) {
    // print and scan both put this range into their request, so a text is read back on the scale
    // it was printed with. A bound that is not numeric becomes 0.
    range[0] = narrowToFloat(toNumber(minimum));
    range[1] = narrowToFloat(toNumber(maximum));
}

// ---- BipolarFormatter --------------------------------------------------------------------------------

BipolarFormatter::BipolarFormatter(IFormatter* inner) : inner(inner) {
    // Balanced by the release in the destructor. A null inner is allowed; print and scan then
    // answer false.
    if (inner) inner->retain();
}

BipolarFormatter::~BipolarFormatter() {
    if (inner) inner->release(); // retained in the constructor
}

bool BipolarFormatter::print(String& out, const Variant& value) const {
    if (!inner) return false;
    // Maps 0 to 1 onto -1 to 1 before the inner formatter sees the value: 0.75 becomes 0.5, and
    // 0.5 becomes 0.
    return inner->print(out, Variant(2.0 * toNumber(value) - 1.0));
}

bool BipolarFormatter::scan(Variant& out, const String& text) const {
    if (!inner) return false;
    Variant scanned;
    if (!inner->scan(scanned, text)) return false;
    // The inverse of the mapping in print: a scanned 0.5 gives 0.75. Results outside 0 to 1 are
    // clamped, so a scanned 3 gives 2 and then 1.
    double value = (toNumber(scanned) + 1.0) * 0.5;
    // Written as a negation so that not a number also ends up as 0.
    if (!(value > 0)) value = 0;
    if (value > 1) value = 1;
    out = Variant(value);
    return true;
}

// ---- DateTimeFormatter -------------------------------------------------------------------------------

void DateTimeFormatter::printLocalized(String& out, const DateTime& dateTime, std::int32_t flags) {
    String result;
    if (flags & kDate) {
        result = localeText([&](IString* text) {
            locale().formatDate(text, dateTime.year, dateTime.month, dateTime.day, (flags & kLongDate) != 0);
        });
    }
    if (flags & kTime) {
        // The space separates date and time, so it is left out when no date text was produced.
        if (!result.isEmpty()) result.append(String(" "));
        result.append(localeText([&](IString* text) {
            locale().formatTime(text, dateTime.hour, dateTime.minute, dateTime.second, dateTime.millisecond,
                                0);
        }));
    }
    out = result;
}

void DateTimeFormatter::printPortable(String& out, const DateTime& d) {
    // Large enough for any field values: seven 32-bit numbers of at most 11 characters and six
    // separators make 83, plus the closing zero.
    char buffer[128];
    formatCStringInto(buffer, sizeof(buffer), "%04d/%02d/%02d %02d:%02d:%02d.%03d", d.year, d.month, d.day,
                      d.hour, d.minute, d.second, d.millisecond);
    out = String(buffer);
}

void DateTimeFormatter::printISO(String& out, const DateTime& d) {
    char buffer[128];
    // Milliseconds are not written, which is why scanISO sets them to 0.
    formatCStringInto(buffer, sizeof(buffer), "%04d-%02d-%02dT%02d:%02d:%02d", d.year, d.month, d.day, d.hour,
                      d.minute, d.second);
    out = String(buffer);
}

bool DateTimeFormatter::scanPortable(DateTime& dateTime, const String& text) {
    static const std::int32_t widths[] = {4, 2, 2, 2, 2, 2, 3};
    char buffer[256];
    std::int32_t f[7];
    // The six separators stand between the seven fields in the order of printPortable, as in
    // "2024/03/05 09:07:02.045". dateTime is assigned only after the whole text has matched.
    if (!asciiText(text, buffer) || !scanFields(buffer, widths, "// ::.", 7, f)) return false;
    dateTime = DateTime(f[0], f[1], f[2], f[3], f[4], f[5], f[6]);
    return true;
}

bool DateTimeFormatter::scanISO(DateTime& dateTime, const String& text) {
    static const std::int32_t widths[] = {4, 2, 2, 2, 2, 2};
    char buffer[256];
    std::int32_t f[6];
    // The whole text has to match, so a fraction of a second or a zone suffix such as "Z" makes
    // the scan fail.
    if (!asciiText(text, buffer) || !scanFields(buffer, widths, "--T::", 6, f)) return false;
    dateTime = DateTime(f[0], f[1], f[2], f[3], f[4], f[5], 0);
    return true;
}

// ---- VersionNumber -----------------------------------------------------------------------------------

VersionNumber& VersionNumber::fromString(VersionNumber& target, const String& text) {
    // c points into this object, so it has to live until the loop ends.
    const MutableCString ascii(text, kEncodingASCII);
    const char* c = ascii.str();
    std::int32_t* parts[] = {&target.major, &target.minor, &target.revision, &target.build};
    for (std::int32_t i = 0; i < 4; ++i) {
        if (i > 0 && *c++ != '.') break;
        if (!readInt(c, *parts[i])) break;
    }
    return target;
}

} // namespace tz
