// The locale manager: the user's language, language packs, string tables and the display texts of dates,
// times, durations, byte sizes and transfer rates. The texts of values are English whatever the language
// and the process's C locale; numbers always use "." as the decimal point.
#pragma once

#include "platform/base/Result.h"
#include "platform/system/locale/LanguagePack.h"

#include <cstdint>
#include <functional>
#include <string>

namespace tz {

class IString;

/** The texts of values shown to the user. Every format operation replaces the whole text of out (null:
    nothing happens). Numbers that are not finite count as 0. */
class ILocaleFormatter {
public:
    /** Short form "2024-03-05"; long form "March 5, 2024" (a month outside 1 to 12 falls back to the
        short form). */
    virtual void formatDate(IString* out, std::int32_t year, std::int32_t month, std::int32_t day,
                            bool longForm) const = 0;
    /** 24-hour clock "07:08:09"; flags bit kTimeWithMilliseconds adds ".010". */
    virtual void formatTime(IString* out, std::int32_t hour, std::int32_t minute, std::int32_t second,
                            std::int32_t millisecond, std::int32_t flags) const = 0;
    /** seconds as "m:ss" below an hour and "h:mm:ss" from an hour on, rounded to whole seconds (halves away
        from zero); withMilliseconds rounds to milliseconds and adds ".mmm". A negative duration starts with
        "-". Magnitudes are limited to 10^12 seconds. */
    virtual void formatDuration(IString* out, bool withMilliseconds, double seconds) const = 0;
    /** Below one kilobyte "1 Byte" or "N Bytes" (rounded, halves away from zero); from one kilobyte on,
        one decimal and the largest unit not above the size, at most gigabytes: "1.5 KB". flags 0: units
        of 1024 ("KB", "MB", "GB"); kSIUnits: units of 1000 ("kB", "MB", "GB"). The unit is chosen by the
        magnitude; a negative size keeps its "-". */
    virtual void formatByteSize(IString* out, std::int32_t flags, double bytes) const = 0;
    /** As formatByteSize followed by "/s": "512 Bytes/s", "1.5 KB/s". */
    virtual void formatBytesPerSecond(IString* out, std::int32_t flags, double bytesPerSecond) const = 0;
    /** Reads a duration such as formatDuration writes: an optional sign, then 1 to maxFields fields of
        decimal digits joined by ":" (seconds; minutes:seconds; hours:minutes:seconds), white space around
        the whole allowed. Every field after the first must be below 60. With flags bit kAllowFraction the
        last field may have a fraction (".25"). Answers kResultOk and the seconds, or kResultFailed with
        seconds unchanged. maxFields outside 1 to 3 counts as 3. */
    virtual tresult parseDuration(double& seconds, const IString* text, std::int32_t maxFields,
                                  std::int32_t flags) const = 0;

    enum TimeFlags : std::int32_t { kTimeWithMilliseconds = 1 };
    enum SizeFlags : std::int32_t { kSIUnits = 1 };
    enum DurationFlags : std::int32_t { kAllowFraction = 1 };

protected:
    ~ILocaleFormatter() = default;
};

/** One language the user can choose: its code and its name in that language ("de", "Deutsch"). */
struct LanguageEntry {
    std::string code;
    std::string title; // UTF-8
};

/** The user's language and the installed language packs. The chosen language takes effect where string
    tables are loaded, which the program does once as it starts; a choice is remembered in the preference
    file (setPreferenceFile), so it applies at the next start. Any thread may ask; changes belong to the
    main thread. */
class ILocaleManager {
public:
    /** The chosen language as a code: "en" until another is chosen. The text stays valid for the life of
        the process. */
    virtual const char* getLanguage() const = 0;
    virtual const ILocaleFormatter& getFormatter() const = 0;

    /** Chooses a language by code, without a pack: two or three lower-case ASCII letters, optionally
        followed by "-" and two to eight ASCII letters or digits ("pt-BR"). Anything else is refused
        (kResultFailed) and changes nothing. The change hook runs and the preference file is
        rewritten, also when the language stays the same. */
    virtual tresult setLanguage(const char* code) = 0;
    /** The chosen pack with a reference for the caller, or null when the language has none. */
    virtual ILanguagePack* getLanguagePack() const = 0;
    /** Chooses a pack and its language; null is refused (choose a plain language with setLanguage). The
        pack need not be installed. The change hook runs and the preference file is rewritten. */
    virtual tresult setLanguagePack(ILanguagePack* pack) = 0;

    /** The entry of a language: a built-in name for the common codes ("en" "English", "de" "Deutsch", ...),
        else the title of the first installed pack of that code, else (for a code with a region, "pt-BR")
        the name of its language; false for an unknown code. */
    virtual bool getLanguageEntry(const char* code, LanguageEntry& entry) const = 0;

    /** The installed packs in the order they were added. getLanguagePackAt answers with a reference for
        the caller, or null outside. */
    virtual std::int32_t countLanguagePacks() const = 0;
    virtual ILanguagePack* getLanguagePackAt(std::int32_t index) const = 0;
    /** Installs the pack at path: it must open as a package and hold a valid "language.xml". A pack of a
        location already installed is kept once (kResultOk). kResultFailed, with a warning on the debug
        output, for a damaged or missing pack. */
    virtual tresult addLanguagePack(const char* path) = 0;
    /** Installs the packs ("*.languagepack", files or folders) directly in folder, in byte order of their
        names, at most kMaxLanguagePacks in all; damaged ones are left out with a warning. Answers how many
        were added. */
    virtual std::int32_t scanLanguagePacks(const char* folder) = 0;

    /** Loads the string table of module for identifier (the program's short name, ASCII letters, digits,
        ".", "-" and "_") in the chosen language, with the variables. With a chosen pack the table is the
        pack's item "strings/<identifier>.xml"; otherwise the file "strings/<code>/<identifier>.xml" below
        module, a folder location (null or "": "resource:///", the program's compiled-in files). A table
        that is missing gives an empty table (texts stay as they are, variables substituted); a damaged one
        gives an empty table and a warning. Never null; the caller owns the reference. */
    virtual IStringTable* loadStrings(const char* module, const char* identifier,
                                      const StringVariables& variables) = 0;

    /** Remembers the choice in the file at path (null or "": nowhere) and takes the choice it holds:
        its language, and its pack when that pack is installed now or is added later. A missing or damaged
        file leaves the choice as it is. */
    virtual void setPreferenceFile(const char* path) = 0;

    static constexpr std::int32_t kMaxLanguagePacks = 256;

protected:
    ~ILocaleManager() = default;
};

/** The process-wide locale manager. */
ILocaleManager& ZorvGetLocaleManager();

/** Called on the main thread after every choice of a language (code) or a pack (pack, else null), outside
    the manager's lock; the application framework passes it on as its "ApplicationLanguageChanged"
    message. An empty function removes it. */
void ZorvSetLanguageChangeHook(std::function<void(const char* code, ILanguagePack* pack)> hook);

/** Back to "en" without a pack, no packs installed, no preference file and no change hook (tests). */
void ZorvResetLocaleManager();

} // namespace tz
