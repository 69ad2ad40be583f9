/*
 * Prints a parameter's float value as text, reads it back, and finds the formatter for a name or
 * description. The built-in formats assemble their text in a Scratch on the stack, and copyOut
 * then cuts it to the caller's buffer. Scanning goes through scanInteger or scanDecimal, which
 * delimit the number themselves and convert it with std::from_chars, so the C locale plays no
 * part. CompositeFormat lays end texts over a base format and leaves other values to it.
 * ParamFormatRegistry tries registered names, then remembered composites, then builds a new
 * composite, all under one lock.
 */
#include "foundation/storage/values/ParameterFormat.h"

#include "foundation/storage/values/ValueRegistries.h"
#include "platform/base/ThreadAnnotations.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace tz {
namespace {

constexpr std::size_t kScratchSize = 128;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Casting a float outside the target's range is undefined, so the limits are tested first.
// INT32_MAX has no exact float, hence the upper test against 2^31 with >=; -2^31 is exact and
// still fits, hence the plain < below.
std::int32_t truncateInt(float x) {
    if (std::isnan(x)) return 0;
    if (x >= 2147483648.0f) return INT32_MAX;
    if (x < -2147483648.0f) return INT32_MIN;
    return static_cast<std::int32_t>(x);
}

/** A small text builder over a fixed buffer that never overflows. */
class Scratch {
public:
    Scratch& append(const char* text) {
        // Stops one short of the buffer's size so the terminator below has a place; the rest of a
        // longer text is dropped. A null text appends nothing.
        while (text && *text && used < kScratchSize - 1)
            buffer[used++] = *text++;
        buffer[used] = 0;
        return *this;
    }
    Scratch& appendInt(std::int64_t value, std::int32_t minDigits = 1) {
        char digits[32];
        const bool negative = value < 0;
        // Work on the magnitude as unsigned, so the smallest value has one too.
        std::uint64_t magnitude =
            negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
        const auto result = std::to_chars(digits, digits + sizeof(digits), magnitude);
        *result.ptr = 0;
        if (negative) append("-");
        // Zeros go in after the sign and before the digits: -3 with minDigits 2 has one digit, so
        // it becomes "-", "0", "3".
        for (auto n = result.ptr - digits; n < minDigits; ++n)
            append("0");
        return append(digits);
    }
    // std::to_chars keeps "." as the decimal point whatever the C locale says.
    Scratch& appendFixed(double value, std::int32_t decimals) {
        // Fixed notation of the largest double needs 309 digits before the point, plus sign, point
        // and decimals. append then cuts the result to what the scratch buffer can still take.
        char digits[400];
        const auto result =
            std::to_chars(digits, digits + sizeof(digits) - 1, value, std::chars_format::fixed, decimals);
        if (result.ec != std::errc()) return append("0");
        *result.ptr = 0;
        return append(digits);
    }
    const char* str() const { return buffer; }

private:
    char buffer[kScratchSize] = {};
    std::size_t used = 0;
};

/** Reads a 64-bit decimal integer after optional white space; what follows is ignored. */
bool scanInteger(const char* text, std::int64_t& out) {
    if (!text) return false;
    while (isSpace(*text))
        ++text;
    const char* start = text;
    // std::from_chars accepts a leading minus but no plus, so start moves past "+" and stays on
    // "-". The digit test that follows refuses a second sign, as in "+-5".
    if (*text == '+')
        start = ++text;
    else if (*text == '-')
        ++text;
    if (!isDigit(*text)) return false;
    const char* end = text;
    while (isDigit(*end))
        ++end;
    std::int64_t value = 0;
    const auto result = std::from_chars(start, end, value);
    // A run of digits too long for 64 bits fails here, and out keeps its earlier value.
    if (result.ec != std::errc()) return false;
    out = value;
    return true;
}

/** Reads a decimal number after optional white space (up to 127 characters of the text, "," counting as
    "."); what follows is ignored. Infinity, not-a-number, hexadecimal and values beyond a float fail. */
bool scanDecimal(const char* text, float& out) {
    if (!text) return false;
    char copy[kScratchSize];
    std::size_t length = 0;
    // Works on a copy because "," must become "." for std::from_chars and the caller's text must
    // stay as it is. Each comma is changed, so "1,234.5" becomes "1.234.5" and reads as 1.234.
    while (text[length] && length < kScratchSize - 1) {
        copy[length] = text[length] == ',' ? '.' : text[length];
        ++length;
    }
    copy[length] = 0;

    const char* c = copy;
    while (isSpace(*c))
        ++c;
    const char* start = c;
    if (*c == '+')
        start = ++c;
    else if (*c == '-')
        ++c;
    const char* mantissa = c;
    while (isDigit(*c))
        ++c;
    bool digits = c != mantissa;
    if (*c == '.') {
        const char* fraction = ++c;
        while (isDigit(*c))
            ++c;
        digits = digits || c != fraction;
    }
    // At least one digit is needed on either side of the point: "5." and ".5" pass, "." alone does
    // not.
    if (!digits) return false;
    // The exponent counts only when a digit follows it. Otherwise c stays before the "e", so "2em"
    // reads as 2 with "em" left over as ignored text.
    if (*c == 'e' || *c == 'E') {
        const char* exponent = c + 1;
        if (*exponent == '+' || *exponent == '-') ++exponent;
        if (isDigit(*exponent)) {
            c = exponent;
            while (isDigit(*c))
                ++c;
        }
    }
    float value = 0;
    const auto result = std::from_chars(start, c, value, std::chars_format::general);
    if (result.ec != std::errc() || result.ptr != c) return false;
    out = value;
    return true;
}

bool scanIntegerValue(FormatRequest& request) {
    std::int64_t value = 0;
    if (!scanInteger(request.text, value)) return false;
    // A float holds integers exactly only up to 2^24, so larger ones may be rounded: 16777217
    // becomes 16777216. When the scan fails, the request's value is left unchanged.
    request.value = static_cast<float>(value);
    return true;
}

// target must have room for kMaxText + 1 bytes. A null text gives an empty string.
void cutCopy(char* target, const char* text) {
    std::size_t n = text ? std::strlen(text) : 0;
    if (n > CompositeFormat::kMaxText) n = CompositeFormat::kMaxText;
    if (n) std::memcpy(target, text, n);
    target[n] = 0;
}

} // namespace

std::int32_t nearestInt(float x) {
    // The half is added in the direction of the sign, so truncation rounds both ways alike: 2.5
    // becomes 3.0 and gives 3, -2.5 becomes -3.0 and gives -3.
    const float sign = x > 0 ? 1.0f : (x < 0 ? -1.0f : 0.0f);
    const float shifted = x + 0.5f * sign;
    return truncateInt(shifted);
}

bool parseFloat(float& value, const char* text) {
    // scanDecimal writes its result only on success, so the zero set above is what a failed read
    // leaves behind.
    value = 0;
    return scanDecimal(text, value);
}

// ---- CStringFormatter --------------------------------------------------------------------------------

bool CStringFormatter::print(FormatRequest&) const { return false; }
bool CStringFormatter::scan(FormatRequest&) const { return false; }

bool CStringFormatter::copyOut(FormatRequest& request, const char* text) {
    // Also turns away a scanning request, whose size is -1. A size of 1 passes and yields just the
    // terminator.
    if (!request.text || request.size < 1) return false;
    std::size_t n = text ? std::strlen(text) : 0;
    if (n > static_cast<std::size_t>(request.size - 1)) n = static_cast<std::size_t>(request.size - 1);
    if (n) std::memcpy(request.text, text, n);
    request.text[n] = 0;
    return true;
}

// ---- the built-in formats ----------------------------------------------------------------------------

bool IntFormat::print(FormatRequest& request) const {
    Scratch text;
    text.appendInt(truncateInt(request.value));
    if (unit) text.append(" ").append(unit);
    return copyOut(request, text.str());
}

bool IntFormat::scan(FormatRequest& request) const { return scanIntegerValue(request); }

bool FloatFormat::print(FormatRequest& request) const {
    Scratch text;
    text.appendFixed(request.value, 2);
    if (unit) text.append(" ").append(unit);
    return copyOut(request, text.str());
}

bool FloatFormat::scan(FormatRequest& request) const {
    float value = 0;
    const bool ok = scanDecimal(request.text, value);
    // Stored even after a failure, when it is still 0; the other scans here return early and keep
    // the old value.
    request.value = value;
    return ok;
}

bool PercentFormat::print(FormatRequest& request) const {
    // Rounding to thousandths comes before the decimals are applied: 0.1234 becomes 123.4, then
    // 123, then 12.3, which prints as "12 %", "12.3 %" or "12.30 %". The extra places of
    // "percent.2" therefore show no finer step than a tenth.
    const float thousandths = request.value * 1000.0f;
    Scratch text;
    text.appendFixed(nearestInt(thousandths) * 0.1, decimals).append(" %");
    return copyOut(request, text.str());
}

bool PercentFormat::scan(FormatRequest& request) const {
    float value = 0;
    if (!scanDecimal(request.text, value)) return false;
    // The number is in percent and the value normalized: "50 %" reads as 50 and stores 0.5.
    request.value = static_cast<float>(value * 0.01);
    return true;
}

bool PercentRangeFormat::print(FormatRequest& request) const {
    Scratch text;
    // The value already counts in percent, so it is not multiplied by 100 as in PercentFormat.
    text.appendInt(nearestInt(request.value)).append("%");
    return copyOut(request, text.str());
}

bool PercentRangeFormat::scan(FormatRequest& request) const { return scanIntegerValue(request); }

bool LeadingZeroFormat::print(FormatRequest& request) const {
    // The sign goes first, then at least two digits: -3 is "-03".
    Scratch text;
    text.appendInt(nearestInt(request.value), 2);
    return copyOut(request, text.str());
}

bool LeadingZeroFormat::scan(FormatRequest& request) const { return scanIntegerValue(request); }

// ---- CompositeFormat ---------------------------------------------------------------------------------

CompositeFormat::CompositeFormat(const char* description, const CStringFormatter& base, const char* lowText,
                                 const char* highText)
    : CStringFormatter(nameText), description(description ? description : ""), base(base) {
    // The base class received the address of nameText before it was filled and keeps only that
    // pointer. This works because the array lives in the same object and formatters cannot be
    // copied.
    cutCopy(nameText, description);
    cutCopy(this->lowText, lowText);
    cutCopy(this->highText, highText);
}

bool CompositeFormat::print(FormatRequest& request) const {
    if (request.range) {
        // The margin of 0.01 is in the parameter's own units, not a share of its range. For
        // "percent/off/~" over 0 to 1, 0.005 prints "off", while 1 finds an empty high text and
        // falls through to the base's "100 %". If the two margins overlap, the low text wins.
        if (lowText[0] && request.value <= request.range[0] + 0.01f) return copyOut(request, lowText);
        if (highText[0] && request.value >= request.range[1] - 0.01f) return copyOut(request, highText);
    }
    return base.print(request);
}

// ---- ParamFormatRegistry -----------------------------------------------------------------------------

ParamFormatRegistry& ParamFormatRegistry::instance() {
    // processWide is set inside the one-time initialisation, before a caller can get the
    // reference, so findFormat may read it without the lock. Registries constructed directly leave
    // it false and skip the start-up check.
    static ParamFormatRegistry& registry = []() -> ParamFormatRegistry& {
        static ParamFormatRegistry made;
        made.processWide = true;
        return made;
    }();
    return registry;
}

ParamFormatRegistry::ParamFormatRegistry() {
    // The built-in formats are function-local statics shared by all registries, since entries hold
    // only plain pointers to the format and its name.
    static const IntFormat intFormat("int");
    static const FloatFormat floatFormat("float");
    static const PercentFormat percent("percent", 0);
    static const PercentFormat percent1("percent.1", 1);
    static const PercentFormat percent2("percent.2", 2);
    static const PercentRangeFormat percentRange("percentrange");
    static const LeadingZeroFormat leadingZero("leadingzero");
    for (const CStringFormatter* format : std::initializer_list<const CStringFormatter*>{
             &intFormat, &floatFormat, &percent, &percent1, &percent2, &percentRange, &leadingZero})
        formats.push_back({format->getName(), format});
}

ParamFormatRegistry::~ParamFormatRegistry() = default;

void ParamFormatRegistry::add(const CStringFormatter& format) {
    MutexLock guard(lock);
    // A name already present is not replaced: lookups stop at the first match, so the earlier
    // entry keeps winning.
    formats.push_back({format.getName(), &format});
}

std::int32_t ParamFormatRegistry::countFormats() const {
    MutexLock guard(lock);
    return static_cast<std::int32_t>(formats.size() + composites.size());
}

const char* ParamFormatRegistry::getName(std::int32_t index) const {
    MutexLock guard(lock);
    if (index < 0) return nullptr;
    const auto at = static_cast<std::size_t>(index);
    if (at < formats.size()) return formats[at].key;
    // Composite indexes continue after the registered formats: with just the seven built-ins,
    // index 7 is the first composite. Adding a format or forgetting a composite shifts them, and a
    // composite's returned text lives only as long as that composite.
    if (at - formats.size() < composites.size())
        return composites[at - formats.size()].format->getDescription().c_str();
    return nullptr;
}

std::shared_ptr<const CStringFormatter> ParamFormatRegistry::findFormat(const char* text) {
    if (processWide) checkValueRegistriesStarted("ParamFormatRegistry");
    MutexLock guard(lock);
    return findLocked(text ? text : "");
}

// The temporary owner ends with this statement, so for a composite it is the registry's own
// reference that keeps the pointer valid.
const CStringFormatter* ParamFormatRegistry::getFormat(const char* text) { return findFormat(text).get(); }

const CStringFormatter* ParamFormatRegistry::findRegisteredLocked(const std::string& text) const {
    // A format with a null name is stored under an empty key; this test keeps empty text, or a
    // description starting with "/", from matching it.
    if (text.empty()) return nullptr;
    for (const Entry& entry : formats)
        if (text == entry.key) return entry.format;
    return nullptr;
}

std::shared_ptr<const CStringFormatter> ParamFormatRegistry::findLocked(const std::string& text) {
    // A registered format is held by its registration: the pointer goes out without an owner.
    if (const CStringFormatter* registered = findRegisteredLocked(text))
        return std::shared_ptr<const CStringFormatter>(std::shared_ptr<void>(), registered);

    // Composites are found by their whole description: their names may be cut, and a cut name must
    // neither hide a longer description nor stand for a different one.
    for (Composite& composite : composites)
        if (composite.format->getDescription() == text) {
            // useCount acts as a clock: each use takes a new, higher number, so the smallest
            // lastUse marks the composite unused for longest.
            composite.lastUse = ++useCount;
            return composite.format;
        }

    const std::size_t slash = text.find('/');
    if (slash == std::string::npos) return nullptr;
    // Only registered names can be a base, so composites never nest. The composite keeps a
    // reference to the base, which must therefore outlive it.
    const CStringFormatter* base = findRegisteredLocked(text.substr(0, slash));
    if (!base) return nullptr;

    std::string pieces[2];
    std::int32_t count = 0;
    std::size_t position = slash + 1;
    while (count < 2 && position < text.size()) {
        std::size_t next = text.find('/', position);
        if (next == std::string::npos) next = text.size();
        // Skipped empty pieces do not take a slot: "percent//max" makes "max" the low text, while
        // "percent/~/max" leaves the low text empty and makes "max" the high one.
        if (next > position) {
            std::string piece = text.substr(position, next - position);
            pieces[count++] = piece == "~" ? std::string() : piece;
        }
        position = next + 1;
    }

    // Reached only once the base is known, so a description that cannot be built pushes nothing
    // out. Making room before the push keeps the list within kMaxComposites.
    if (composites.size() >= kMaxComposites) {
        // The least recently used goes; its holders keep it alive.
        const auto oldest =
            std::min_element(composites.begin(), composites.end(),
                             [](const Composite& a, const Composite& b) { return a.lastUse < b.lastUse; });
        composites.erase(oldest);
    }
    auto composite =
        std::make_shared<const CompositeFormat>(text.c_str(), *base, pieces[0].c_str(), pieces[1].c_str());
    composites.push_back({composite, ++useCount});
    return composite;
}

} // namespace tz
