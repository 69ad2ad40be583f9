// Parameter value formats: light formatters that print a parameter's 32-bit float value into a C text
// buffer and read it back, and the process-wide registry that finds them by unit name ("percent",
// "gain.db") and builds composite formats from descriptions such as "percent/off/~".
#pragma once

#include "platform/base/ThreadAnnotations.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tz {

/** What a format prints or scans. */
struct FormatRequest {
    std::int64_t reserved = 0;
    /** The output buffer when printing, the input C text when scanning. */
    char* text = nullptr;
    /** The buffer's size in bytes when printing; -1 when scanning. */
    std::int32_t size = 0;
    /** The value to print, or the value scanned. */
    float value = 0;
    /** Minimum and maximum of the parameter, or null. */
    const float* range = nullptr;
};

/** The integer nearest to x, halves away from zero: x + 0.5 * sign(x) truncated, in 32-bit float
    arithmetic (so 0.49999997 gives 1). Not a number gives 0; values beyond 32 bits are limited. */
std::int32_t nearestInt(float x);

/** Reads the decimal number at the start of text (up to 127 characters, "," counting as ".", white space
    before it skipped, anything after it ignored) into value, which is 0 when the text holds no number.
    Infinity, not-a-number, hexadecimal and values beyond a float are no numbers. */
bool parseFloat(float& value, const char* text);

/** Base of the parameter value formats. Output always ends with a zero byte and is cut to size - 1
    characters; numbers use "." as the decimal point whatever the process's locale. */
class CStringFormatter {
public:
    explicit CStringFormatter(const char* name) : name(name) {}
    virtual ~CStringFormatter() = default;
    CStringFormatter(const CStringFormatter&) = delete;
    CStringFormatter& operator=(const CStringFormatter&) = delete;

    /** Writes the value's text into the request buffer; false when nothing was written (no buffer, a size
        below 1, or a format that does not print). The base prints nothing. */
    virtual bool print(FormatRequest& request) const;
    /** Reads the request's C text into its value; false when the text holds no number. The base reads
        nothing. */
    virtual bool scan(FormatRequest& request) const;

    /** The unit name the format is found under; never null. */
    const char* getName() const { return name ? name : ""; }

protected:
    /** Copies text into the request buffer, cut to size - 1; false without a buffer. */
    static bool copyOut(FormatRequest& request, const char* text);

private:
    const char* name;
};

/** "%d" of the value truncated toward zero, then " " and the unit when one is set; scans a 64-bit
    integer (white space before it allowed, anything after it ignored). */
class IntFormat : public CStringFormatter {
public:
    explicit IntFormat(const char* name, const char* unit = nullptr) : CStringFormatter(name), unit(unit) {}
    bool print(FormatRequest& request) const override;
    bool scan(FormatRequest& request) const override;

private:
    const char* unit;
};

/** Two decimals, then " " and the unit when one is set; scans a decimal number in which "," counts as
    the decimal point. A failed scan leaves 0 in the value. */
class FloatFormat : public CStringFormatter {
public:
    explicit FloatFormat(const char* name, const char* unit = nullptr) : CStringFormatter(name), unit(unit) {}
    bool print(FormatRequest& request) const override;
    bool scan(FormatRequest& request) const override;

private:
    const char* unit;
};

/** A normalized value as a percentage with decimals places, cut to tenths of a percent first (halves away
    from zero), then " %": 0.5 gives "50 %", "50.0 %" or "50.00 %". Scans a number as FloatFormat and
    multiplies it by 0.01. */
class PercentFormat : public CStringFormatter {
public:
    PercentFormat(const char* name, std::int32_t decimals) : CStringFormatter(name), decimals(decimals) {}
    bool print(FormatRequest& request) const override;
    bool scan(FormatRequest& request) const override;

private:
    std::int32_t decimals;
};

/** The nearest integer and "%" ("50%"); scans as IntFormat. */
class PercentRangeFormat : public CStringFormatter {
public:
    using CStringFormatter::CStringFormatter;
    bool print(FormatRequest& request) const override;
    bool scan(FormatRequest& request) const override;
};

/** The nearest integer with at least two digits after the sign ("07", "12", "-03"); scans as IntFormat. */
class LeadingZeroFormat : public CStringFormatter {
public:
    using CStringFormatter::CStringFormatter;
    bool print(FormatRequest& request) const override;
    bool scan(FormatRequest& request) const override;
};

/** A base format with a text for the bottom and one for the top of the parameter's range, made from a
    description "base/low/high". */
class CompositeFormat : public CStringFormatter {
public:
    static constexpr std::size_t kMaxText = 31;

    /** Texts longer than kMaxText are cut; the name is the description cut likewise. */
    CompositeFormat(const char* description, const CStringFormatter& base, const char* lowText,
                    const char* highText);

    /** With a range: the low text at or below minimum + 0.01, else the high text at or above
        maximum - 0.01 (each when not empty); otherwise the base prints. */
    bool print(FormatRequest& request) const override;
    bool scan(FormatRequest& request) const override { return base.scan(request); }

    /** The whole description the format was made from (its name may be cut). */
    const std::string& getDescription() const { return description; }
    const CStringFormatter& getBase() const { return base; }
    const char* getLowText() const { return lowText; }
    const char* getHighText() const { return highText; }

private:
    std::string description;
    char nameText[kMaxText + 1];
    const CStringFormatter& base;
    char lowText[kMaxText + 1];
    char highText[kMaxText + 1];
};

/** The formats by unit name, in registration order. It starts with "int", "float", "percent",
    "percent.1", "percent.2", "percentrange" and "leadingzero"; other units add theirs with add() in their
    start-up calls. Every operation takes the registry's lock, so lookups may come from any thread.

    Composites are made from descriptions that peers send (a range's units), so the registry keeps only
    the kMaxComposites most recently used; an older one is forgotten, and lives on only as long as a holder
    of findFormat keeps it. */
class ParamFormatRegistry {
public:
    /** The most composites remembered at once; the host model uses none, a few servers a handful. */
    static constexpr std::size_t kMaxComposites = 256;

    /** The process-wide registry, made on first use; the libraries' start-up calls add their formats
        (ValueRegistries.h). Its lookups check that start-up ran. */
    static ParamFormatRegistry& instance();

    /** A registry holding the built-in formats. */
    ParamFormatRegistry();
    ~ParamFormatRegistry();
    ParamFormatRegistry(const ParamFormatRegistry&) = delete;
    ParamFormatRegistry& operator=(const ParamFormatRegistry&) = delete;

    /** Appends a format that outlives the registry (not owned). */
    void add(const CStringFormatter& format);

    /** The first format registered under text; otherwise, for a description "base/low/high", the
        composite made for that whole description, made on its first request and remembered while it is
        among the kMaxComposites most recently used. Pieces of the description after the first "/" are
        split at "/" with empty pieces skipped; "~" stands for no text. Null (and nothing made) when the
        text is neither a name nor a description with a known base. The holder keeps a composite alive;
        a registered format lives as long as its registration. */
    std::shared_ptr<const CStringFormatter> findFormat(const char* text);
    /** findFormat without a holder, for a format used at once: a composite stays valid while it is
        remembered (a later request for other composites may make it forgotten). */
    const CStringFormatter* getFormat(const char* text);

    /** The registered formats and the composites remembered. */
    std::int32_t countFormats() const;
    /** The name (a composite's whole description) at index in lookup order: registered formats, then the
        composites remembered in the order they were made; null outside. */
    const char* getName(std::int32_t index) const;

    /** Registers a static format during static initialisation: for test programs only; the libraries
        register theirs in their start-up calls (ValueRegistries.h). */
    class Registration {
    public:
        explicit Registration(const CStringFormatter& format) { instance().add(format); }
    };

private:
    struct Entry {
        const char* key; // the name
        const CStringFormatter* format;
    };
    struct Composite {
        std::shared_ptr<const CompositeFormat> format;
        std::uint64_t lastUse;
    };

    std::shared_ptr<const CStringFormatter> findLocked(const std::string& text) TZ_REQUIRES(lock);
    const CStringFormatter* findRegisteredLocked(const std::string& text) const TZ_REQUIRES(lock);

    mutable Mutex lock;
    std::vector<Entry> formats TZ_GUARDED_BY(lock);
    std::vector<Composite> composites TZ_GUARDED_BY(lock); // in the order they were made
    std::uint64_t useCount TZ_GUARDED_BY(lock) = 0;
    bool processWide = false; // instance(): lookups check the start-up
};

} // namespace tz
