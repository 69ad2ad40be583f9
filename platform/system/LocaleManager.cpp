/*
 * Turns numbers into display text and reads typed durations back, in fixed English formats. The
 * formatter's methods build a complete string first, through the small helpers at the top, and
 * then hand it to replaceText, which swaps it into the caller's IString. Parsing goes the other
 * way: it trims, splits at colons, checks the fields and stores a result only once everything has
 * passed. The formatter has no fields and lives inside a single manager created on first use.
 * During static initialisation the file also registers a function that gives Conditions the
 * manager's language.
 */
#include "platform/system/LocaleManager.h"

#include "platform/text/Conditions.h"
#include "platform/text/TextEncoding.h"
#include "platform/text/TextString.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace tz {
namespace {

// As milliseconds this is 10^15, well within std::int64_t, so formatDuration's casts stay defined
// however large the input is.
constexpr double kMaxDurationSeconds = 1e12;

void replaceText(IString* out, const std::string& text) {
    if (!out) return;
    out->truncate(0);
    out->appendCString(kEncodingASCII, text.c_str(), static_cast<std::int32_t>(text.size()));
}

// NaN and the infinities must go before any cast to an integer, which would be undefined for them.
double finiteOrZero(double value) { return std::isfinite(value) ? value : 0.0; }

// std::to_chars never looks at the C locale, unlike printf's "%f".
std::string fixed(double value, int decimals) {
    // The largest double has 309 digits before the point, so there is ample room for the sign and
    // the single decimal sizeText asks for.
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc()) return "0";
    return std::string(buffer, result.ptr);
}

std::string integer(std::int64_t value) {
    // A 64-bit value needs at most 20 characters with its sign, so the conversion cannot run out
    // of room and its error code goes unchecked.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return std::string(buffer, result.ptr);
}

std::string twoDigits(std::int64_t value) {
    std::string text = integer(value);
    return text.size() < 2 ? "0" + text : text;
}

std::string sizeText(std::int32_t flags, double bytes, const char* suffix) {
    const double value = finiteOrZero(bytes);
    const bool negative = value < 0;
    const double magnitude = std::fabs(value);
    const bool si = (flags & ILocaleFormatter::kSIUnits) != 0;
    const double base = si ? 1000.0 : 1024.0;
    std::string text = negative ? "-" : "";
    if (magnitude < base) {
        const auto count = static_cast<std::int64_t>(magnitude + 0.5);
        text += integer(count);
        text += count == 1 ? " Byte" : " Bytes";
    } else {
        static const char* const binaryUnits[] = {" KB", " MB", " GB"};
        static const char* const siUnits[] = {" kB", " MB", " GB"};
        int unit = 0;
        double scaled = magnitude / base;
        // Stops at the last unit, so larger sizes just grow in number: 1572864 bytes give 1536,
        // then 1.5 and " MB", while 5e12 bytes in SI units end as "5000.0 GB".
        while (unit < 2 && scaled >= base) {
            scaled /= base;
            ++unit;
        }
        text += fixed(scaled, 1);
        text += si ? siUnits[unit] : binaryUnits[unit];
    }
    return text + suffix;
}

bool isSpace(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f';
}
// ASCII digits only, which lets parseDuration narrow each one to char without loss.
bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

class LocaleFormatter final : public ILocaleFormatter {
public:
    void formatDate(IString* out, std::int32_t year, std::int32_t month, std::int32_t day,
                    bool longForm) const override {
        static const char* const months[] = {"January",   "February", "March",    "April",
                                             "May",       "June",     "July",     "August",
                                             "September", "October",  "November", "December"};
        char buffer[64];
        // The range check also guards the index into months.
        if (longForm && month >= 1 && month <= 12)
            std::snprintf(buffer, sizeof(buffer), "%s %d, %d", months[month - 1], day, year);
        else
            std::snprintf(buffer, sizeof(buffer), "%04d-%02d-%02d", year, month, day);
        replaceText(out, buffer);
    }

    void formatTime(IString* out, std::int32_t hour, std::int32_t minute, std::int32_t second,
                    std::int32_t millisecond, std::int32_t flags) const override {
        char buffer[64];
        if (flags & kTimeWithMilliseconds)
            std::snprintf(buffer, sizeof(buffer), "%02d:%02d:%02d.%03d", hour, minute, second, millisecond);
        else
            std::snprintf(buffer, sizeof(buffer), "%02d:%02d:%02d", hour, minute, second);
        replaceText(out, buffer);
    }

    void formatDuration(IString* out, bool withMilliseconds, double seconds) const override {
        double value = finiteOrZero(seconds);
        const bool negative = value < 0;
        const double magnitude = std::fmin(std::fabs(value), kMaxDurationSeconds);
        // Rounding comes before the split into fields, so a carry reaches the minutes: 59.6
        // becomes 60000 ms and prints "1:00", or 59600 ms and "0:59.600" with milliseconds.
        const std::int64_t total = withMilliseconds ? static_cast<std::int64_t>(magnitude * 1000.0 + 0.5)
                                                    : static_cast<std::int64_t>(magnitude + 0.5) * 1000;
        const std::int64_t hours = total / 3600000;
        const std::int64_t minutes = total / 60000 % 60;
        const std::int64_t secs = total / 1000 % 60;
        // Tests the rounded total, so -0.4 in whole seconds prints "0:00" without a sign.
        std::string text = negative && total != 0 ? "-" : "";
        // Minutes are padded only behind an hour: 3725 seconds print "1:02:05", 65 print "1:05".
        if (hours > 0) {
            text += integer(hours) + ":" + twoDigits(minutes);
        } else {
            text += integer(minutes);
        }
        text += ":" + twoDigits(secs);
        if (withMilliseconds) {
            std::string ms = integer(total % 1000);
            // The remainder has one to three digits, so the padding count is never negative; 7
            // becomes "007".
            text += "." + std::string(3 - ms.size(), '0') + ms;
        }
        replaceText(out, text);
    }

    void formatByteSize(IString* out, std::int32_t flags, double bytes) const override {
        replaceText(out, sizeText(flags, bytes, ""));
    }

    void formatBytesPerSecond(IString* out, std::int32_t flags, double bytesPerSecond) const override {
        replaceText(out, sizeText(flags, bytesPerSecond, "/s"));
    }

    tresult parseDuration(double& seconds, const IString* text, std::int32_t maxFields,
                          std::int32_t flags) const override {
        if (maxFields < 1 || maxFields > 3) maxFields = 3;
        // Null text is treated as empty, which then fails for want of a digit.
        const char16_t* c = text ? text->getCharacters() : u"";
        const char16_t* end = c + (text ? text->length() : 0);
        while (c < end && isSpace(*c))
            ++c;
        while (end > c && isSpace(end[-1]))
            --end;

        bool negative = false;
        // Either sign is consumed, but only "-" sets the flag.
        if (c < end && (*c == u'-' || *c == u'+')) negative = *c++ == u'-';

        double fields[3] = {};
        std::int32_t count = 0;
        for (;;) {
            // A field: 1 to 15 digits, so the sum stays exact.
            std::string digits;
            while (c < end && isDigit(*c))
                digits += static_cast<char>(*c++);
            if (digits.empty() || digits.size() > 15) return kResultFailed;
            if (c < end && *c == u'.' && (flags & kAllowFraction)) {
                digits += '.';
                const char16_t* fractionStart = ++c;
                while (c < end && isDigit(*c))
                    digits += static_cast<char>(*c++);
                // A fraction needs a digit and must end the text, so "1.5:30" fails.
                if (c == fractionStart || c != end) return kResultFailed;
            }
            double field = 0;
            const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), field);
            if (parsed.ec != std::errc()) return kResultFailed;
            fields[count++] = field;
            if (c == end) break;
            // Checking count before the next round keeps fields[count++] inside the array. A
            // trailing ":" passes here and fails above as an empty field.
            if (*c != u':' || count == maxFields) return kResultFailed;
            ++c;
        }
        // The first field is exempt, so "90" and "90:00" are accepted.
        for (std::int32_t i = 1; i < count; ++i)
            if (fields[i] >= 60) return kResultFailed;

        double total = 0;
        // Each step moves the earlier fields up one unit: "1:02:05" goes 1, 62, 3725.
        for (std::int32_t i = 0; i < count; ++i)
            total = total * 60 + fields[i];
        seconds = negative ? -total : total;
        return kResultOk;
    }
};

class LocaleManager final : public ILocaleManager {
public:
    const char* getLanguage() const override { return "en"; }
    const ILocaleFormatter& getFormatter() const override { return formatter; }

private:
    LocaleFormatter formatter;
};

} // namespace

ILocaleManager& ZorvGetLocaleManager() {
    // Built on the first call, so it is ready even for callers running during static
    // initialisation.
    static LocaleManager manager;
    return manager;
}

namespace {
// Conditional instructions of documents ("language") ask the locale manager for the current language.
std::string currentLanguage() {
    const char* code = ZorvGetLocaleManager().getLanguage();
    // Constructing a std::string from a null pointer is undefined, hence the fallback.
    return code ? code : "";
}
// The comma expression exists to run the call as an initialiser; the constant itself is not read.
[[maybe_unused]] const bool languageSourceInstalled = (Conditions::setLanguageSource(&currentLanguage), true);
} // namespace

} // namespace tz
