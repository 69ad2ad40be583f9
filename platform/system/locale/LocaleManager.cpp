/*
 * Keeps the current language, the installed language packs and the chosen pack, and formats and
 * parses dates, times, durations and sizes in a fixed form. A choice of language is stored under
 * the mutex first, then written to the preference file and passed to the change hook with no lock
 * held. A preference file can name a pack that is not installed yet, and its location then waits
 * until that pack is added. String tables come from the chosen pack, or without one from the
 * module's folder, and an empty table stands in when none can be read.
 */
#include "platform/system/locale/LocaleManager.h"

#include "platform/base/ObjectRef.h"
#include "platform/base/ThreadAnnotations.h"
#include "platform/system/core/DebugOutput.h"
#include "platform/system/files/FileSystem.h"
#include "platform/system/packages/Package.h"
#include "platform/text/Conditions.h"
#include "platform/text/TextEncoding.h"
#include "platform/text/TextString.h"
#include "platform/text/Utf.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tz {
namespace {

// Times 1000 this is 1e15, which fits a 64-bit integer and which a double still holds exactly, so
// the conversion to milliseconds in formatDuration cannot overflow.
constexpr double kMaxDurationSeconds = 1e12;

// Replaces what out held; a null out is ignored. The text is appended as ASCII, so callers may
// pass only ASCII, as the digits, units and month names here are.
void replaceText(IString* out, const std::string& text) {
    if (!out) return;
    out->truncate(0);
    out->appendCString(kEncodingASCII, text.c_str(), static_cast<std::int32_t>(text.size()));
}

// NaN and the infinities become 0, because converting them to an integer later would be undefined.
double finiteOrZero(double value) { return std::isfinite(value) ? value : 0.0; }

// std::to_chars never looks at the C locale, unlike printf's "%f".
std::string fixed(double value, int decimals) {
    // The largest double has 309 digits before the point, so the buffer has room for it with the
    // single decimal that sizeText asks for.
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc()) return "0";
    return std::string(buffer, result.ptr);
}

std::string integer(std::int64_t value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return std::string(buffer, result.ptr);
}

// Pads 5 to "05" and leaves longer numbers alone.
std::string twoDigits(std::int64_t value) {
    std::string text = integer(value);
    return text.size() < 2 ? "0" + text : text;
}

// Formats the magnitude and puts the sign in front, so the unit is chosen alike for negative
// values. 1536 bytes give "1.5 KB" with base 1024, and 1500 give "1.5 kB" with SI units.
std::string sizeText(std::int32_t flags, double bytes, const char* suffix) {
    const double value = finiteOrZero(bytes);
    const bool negative = value < 0;
    const double magnitude = std::fabs(value);
    const bool si = (flags & ILocaleFormatter::kSIUnits) != 0;
    const double base = si ? 1000.0 : 1024.0;
    std::string text = negative ? "-" : "";
    if (magnitude < base) {
        // Rounds to the nearest whole byte, and the singular follows the rounded count: 0.7
        // becomes "1 Byte", 0 stays "0 Bytes".
        const auto count = static_cast<std::int64_t>(magnitude + 0.5);
        text += integer(count);
        text += count == 1 ? " Byte" : " Bytes";
    } else {
        static const char* const binaryUnits[] = {" KB", " MB", " GB"};
        static const char* const siUnits[] = {" kB", " MB", " GB"};
        int unit = 0;
        double scaled = magnitude / base;
        // 5242880 bytes start as 5120 KB and one more division gives "5.0 MB". The loop stops at
        // the last unit, so larger sizes stay in GB with more digits, and unit never leaves the
        // arrays.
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
bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Has no data members, so the manager can hand out one shared instance by reference without a
// lock.
class LocaleFormatter final : public ILocaleFormatter {
public:
    void formatDate(IString* out, std::int32_t year, std::int32_t month, std::int32_t day,
                    bool longForm) const override {
        static const char* const months[] = {"January",   "February", "March",    "April",
                                             "May",       "June",     "July",     "August",
                                             "September", "October",  "November", "December"};
        char buffer[64];
        // The range check keeps months[month - 1] inside the array. A month outside 1 to 12 falls
        // back to the numeric form even when the long one was asked for.
        if (longForm && month >= 1 && month <= 12)
            std::snprintf(buffer, sizeof(buffer), "%s %d, %d", months[month - 1], day, year);
        else
            std::snprintf(buffer, sizeof(buffer), "%04d-%02d-%02d", year, month, day);
        replaceText(out, buffer);
    }

    // Prints the fields as given, without range checks: 9, 5, 7 and 42 milliseconds give
    // "09:05:07.042".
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
        // Rounding happens once, before the split into fields, so a carry reaches minutes and
        // hours. 3725.5 seconds become 3725500 and print as "1:02:05.500"; without milliseconds
        // they round to 3726 seconds and print as "1:02:06".
        const std::int64_t total = withMilliseconds ? static_cast<std::int64_t>(magnitude * 1000.0 + 0.5)
                                                    : static_cast<std::int64_t>(magnitude + 0.5) * 1000;
        const std::int64_t hours = total / 3600000;
        const std::int64_t minutes = total / 60000 % 60;
        const std::int64_t secs = total / 1000 % 60;
        // A small negative value that rounds to zero gets no minus sign.
        std::string text = negative && total != 0 ? "-" : "";
        if (hours > 0) {
            text += integer(hours) + ":" + twoDigits(minutes);
        } else {
            text += integer(minutes);
        }
        text += ":" + twoDigits(secs);
        if (withMilliseconds) {
            std::string ms = integer(total % 1000);
            // total % 1000 has one to three digits, so the number of zeros cannot go below 0. 7
            // becomes ".007".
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

    // Reads one to three fields separated by colons, with an optional sign and surrounding white
    // space. The output is assigned only on success, so after a failure seconds keeps its old
    // value.
    tresult parseDuration(double& seconds, const IString* text, std::int32_t maxFields,
                          std::int32_t flags) const override {
        // A field limit outside 1 to 3 is taken as 3, the size of the fields array.
        if (maxFields < 1 || maxFields > 3) maxFields = 3;
        const char16_t* c = text ? text->getCharacters() : u"";
        const char16_t* end = c + (text ? text->length() : 0);
        while (c < end && isSpace(*c))
            ++c;
        while (end > c && isSpace(end[-1]))
            --end;

        bool negative = false;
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
                // A fraction needs at least one digit and must end the text, so only the last
                // field can have one: "1.5:30" is refused.
                if (c == fractionStart || c != end) return kResultFailed;
            }
            double field = 0;
            const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), field);
            if (parsed.ec != std::errc()) return kResultFailed;
            fields[count++] = field;
            if (c == end) break;
            // Comparing count with maxFields before going on refuses a further field and also
            // keeps fields[count++] inside the array. A colon at the end passes here, but the next
            // round finds no digits and fails.
            if (*c != u':' || count == maxFields) return kResultFailed;
            ++c;
        }
        // Starts at 1 because the first field may be 60 or more: "90" and "90:00" are accepted,
        // "1:75" is not.
        for (std::int32_t i = 1; i < count; ++i)
            if (fields[i] >= 60) return kResultFailed;

        double total = 0;
        // Each step moves the sum up by a factor of 60. "1:02:05.5" goes 1, 62, 3725.5.
        for (std::int32_t i = 0; i < count; ++i)
            total = total * 60 + fields[i];
        seconds = negative ? -total : total;
        return kResultOk;
    }
};

// Names of the common languages, each in its own language.
struct LanguageName {
    const char* code;
    const char* title;
};
constexpr LanguageName kLanguageNames[] = {
    {"ar", "\u0627\u0644\u0639\u0631\u0628\u064A\u0629"},
    {"cs", "\u010Ce\u0161tina"},
    {"da", "Dansk"},
    {"de", "Deutsch"},
    {"el", "\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC"},
    {"en", "English"},
    {"es", "Espa\u00F1ol"},
    {"fi", "Suomi"},
    {"fr", "Fran\u00E7ais"},
    {"he", "\u05E2\u05D1\u05E8\u05D9\u05EA"},
    {"hu", "Magyar"},
    {"it", "Italiano"},
    {"ja", "\u65E5\u672C\u8A9E"},
    {"ko", "\uD55C\uAD6D\uC5B4"},
    {"nb", "Norsk bokm\u00E5l"},
    {"nl", "Nederlands"},
    {"pl", "Polski"},
    {"pt", "Portugu\u00EAs"},
    {"ru", "\u0420\u0443\u0441\u0441\u043A\u0438\u0439"},
    {"sv", "Svenska"},
    {"tr", "T\u00FCrk\u00E7e"},
    {"uk", "\u0423\u043A\u0440\u0430\u0457\u043D\u0441\u044C\u043A\u0430"},
    {"zh", "\u4E2D\u6587"},
};

// Matches the whole code only, so "pt-BR" finds nothing here; getLanguageEntry retries with the
// part before the dash.
const char* builtInTitle(std::string_view code) {
    for (const LanguageName& name : kLanguageNames)
        if (code == name.code) return name.title;
    return nullptr;
}

void warnLocale(const std::string& text) { ZorvDebugPrintCString((text + "\n").c_str()); }

// Identifiers name files: no "/", no leading "." (so no ".."), short.
bool isIdentifier(const char* identifier) {
    if (!identifier || !*identifier || identifier[0] == '.') return false;
    const std::size_t length = std::strlen(identifier);
    if (length > 64) return false;
    for (std::size_t i = 0; i < length; ++i) {
        const char c = identifier[i];
        // One byte outside this list refuses the whole identifier, which includes the bytes of
        // non-ASCII characters. "main-menu.v2" passes, "a/b" does not.
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                             c == '.' || c == '-' || c == '_';
        if (!allowed) return false;
    }
    return true;
}

constexpr std::int64_t kMaxPreferenceBytes = 4096;

// Fails on a missing file, a read error or more than kMaxPreferenceBytes, and content may then
// hold a part of the file. An empty file succeeds with empty content.
bool readSmallFile(const std::string& path, std::string& content) {
    auto stream = adoptRef(ZorvGetFileSystem().openStream(path.c_str(), IFileSystem::kModeRead));
    if (!stream) return false;
    content.clear();
    char buffer[1024];
    for (;;) {
        const std::int32_t read = stream->read(buffer, static_cast<std::int32_t>(sizeof(buffer)));
        if (read < 0) return false;
        if (read == 0) return true;
        content.append(buffer, static_cast<std::size_t>(read));
        if (static_cast<std::int64_t>(content.size()) > kMaxPreferenceBytes) return false;
    }
}

Mutex hookLock;
// The hook has a lock of its own, apart from the manager's mutex, and the two are not held
// together here.
std::function<void(const char*, ILanguagePack*)>& changeHook() TZ_REQUIRES(hookLock) {
    static std::function<void(const char*, ILanguagePack*)> hook;
    return hook;
}

// The mutex guards the packs, the chosen pack and the preference data, while the current language
// is an atomic pointer that is read without it. Methods that hand out a pack retain it, so the
// caller owns that reference.
class LocaleManager final : public ILocaleManager {
public:
    const char* getLanguage() const override { return current.load(); }
    const ILocaleFormatter& getFormatter() const override { return formatter; }

    tresult setLanguage(const char* code) override {
        if (!code || !ZorvIsLanguageCode(code)) return kResultFailed;
        // Choosing a bare code passes no pack, which drops the chosen pack and a pack still being
        // waited for.
        choose(code, nullptr);
        return kResultOk;
    }

    ILanguagePack* getLanguagePack() const override {
        MutexLock lock(mutex);
        // Retained while the lock is held, so another thread cannot release the last reference
        // between reading the pointer and handing it out.
        if (pack) pack->retain();
        return pack.get();
    }

    tresult setLanguagePack(ILanguagePack* newPack) override {
        if (!newPack || !newPack->getLanguage() || !ZorvIsLanguageCode(newPack->getLanguage()))
            return kResultFailed;
        choose(newPack->getLanguage(), newPack);
        return kResultOk;
    }

    // Looks in the built-in names first, then among the installed packs, then for the bare
    // language. A pack's title therefore counts only for codes the table lacks, and entry is left
    // untouched when the answer is false.
    bool getLanguageEntry(const char* code, LanguageEntry& entry) const override {
        if (!code || !*code) return false;
        const std::string_view wanted(code);
        const char* title = builtInTitle(wanted);
        if (!title) {
            MutexLock lock(mutex);
            for (const auto& installed : packs)
                if (wanted == installed->getLanguage()) {
                    entry.code = code;
                    entry.title = installed->getTitle();
                    return true;
                }
        }
        // "pt-BR" without a pack of its own is named as its language.
        if (!title) title = builtInTitle(wanted.substr(0, wanted.find('-')));
        if (!title) return false;
        entry.code = code;
        entry.title = title;
        return true;
    }

    std::int32_t countLanguagePacks() const override {
        MutexLock lock(mutex);
        return static_cast<std::int32_t>(packs.size());
    }

    ILanguagePack* getLanguagePackAt(std::int32_t index) const override {
        MutexLock lock(mutex);
        if (index < 0 || static_cast<std::size_t>(index) >= packs.size()) return nullptr;
        ILanguagePack* found = packs[static_cast<std::size_t>(index)].get();
        found->retain();
        return found;
    }

    tresult addLanguagePack(const char* path) override {
        if (!path || !*path) return kResultFailed;
        {
            MutexLock lock(mutex);
            for (const auto& installed : packs)
                if (std::strcmp(installed->getLocation(), path) == 0) return kResultOk;
            if (packs.size() >= static_cast<std::size_t>(kMaxLanguagePacks)) {
                warnLocale("Too many language packs; left out: " + textcodec::toValidUtf8(path));
                return kResultFailed;
            }
        }
        // The package is opened and parsed without the mutex, so that slow file access does not
        // block other threads.
        auto opened = adoptRef(ZorvOpenLanguagePack(path));
        if (!opened) return kResultFailed;
        MutexLock lock(mutex);
        for (const auto& installed : packs)
            if (std::strcmp(installed->getLocation(), path) == 0) return kResultOk;
        // Completes what setPreferenceFile left open: the pack named there has now arrived, so it
        // becomes the chosen one and its language the current one. The change hook is not called
        // on this path. A choice made meanwhile has cleared pendingPack and so wins.
        if (!pack && !pendingPack.empty() && pendingPack == opened->getLocation()) {
            pack = opened;
            pendingPack.clear();
            current.store(intern(opened->getLanguage()));
        }
        // This comes last because the move empties opened, which the block above still needs.
        packs.push_back(std::move(opened));
        return kResultOk;
    }

    std::int32_t scanLanguagePacks(const char* folder) override {
        if (!folder || !*folder) return 0;
        auto iterator = adoptRef(ZorvGetFileSystem().newIterator(folder, IFileSystem::kIterateAll));
        if (!iterator) return 0;
        std::int32_t added = 0;
        FileInfo entry;
        while (iterator->next(entry)) {
            const std::string_view name = entry.name;
            // The size test keeps the substr below from starting before the name's beginning, and
            // also skips an entry named just ".languagepack".
            if (name.size() <= kLanguagePackExtension.size() ||
                name.substr(name.size() - kLanguagePackExtension.size()) != kLanguagePackExtension)
                continue;
            const std::int32_t before = countLanguagePacks();
            // The mutex is not held here, since addLanguagePack and countLanguagePacks take it
            // themselves.
            if (addLanguagePack(entry.path.c_str()) == kResultOk && countLanguagePacks() > before) ++added;
            if (countLanguagePacks() >= kMaxLanguagePacks) break;
        }
        return added;
    }

    // Answers a usable table in every case: when the identifier is refused, no document is found
    // or it cannot be read, the caller gets a table without entries, whose translate still
    // substitutes the variables. Only a refused identifier or a damaged document is warned about;
    // a missing one is silent.
    IStringTable* loadStrings(const char* module, const char* identifier,
                              const StringVariables& variables) override {
        const std::string code = getLanguage();
        if (!isIdentifier(identifier)) {
            warnLocale("String table identifier refused");
            return ZorvCreateEmptyStringTable(code.c_str(), variables);
        }
        ObjectRef<ILanguagePack> chosen;
        {
            MutexLock lock(mutex);
            // The copy holds its own reference, so the pack stays alive while its files are read
            // after the lock is released.
            chosen = pack;
        }
        const std::string item = std::string(identifier) + ".xml";
        ObjectRef<IPackage> package;
        ObjectRef<IStream> stream;
        std::string where;
        if (chosen) {
            where = chosen->getLocation();
            package = adoptRef(ZorvOpenPackage(chosen->getLocation()));
            if (package) {
                package->setItemSizeLimit(kMaxStringTableBytes);
                stream = adoptRef(package->openItem(("strings/" + item).c_str(), IFileSystem::kModeRead));
            }
        } else {
            // Without a pack the path is built from the module's folder. Module "/app", language
            // "de" and identifier "main" give "/app/strings/de/main.xml"; a null or empty module
            // uses the resource location.
            std::string folder = module && *module ? module : "resource:///";
            if (folder.back() != '/') folder += '/';
            where = folder + "strings/" + code + "/" + item;
            stream = adoptRef(ZorvGetFileSystem().openStream(where.c_str(), IFileSystem::kModeRead));
        }
        if (!stream) return ZorvCreateEmptyStringTable(code.c_str(), variables);
        IStringTable* table = ZorvReadStringTable(stream.get(), code.c_str(), variables);
        if (table) return table;
        warnLocale("String table is damaged: " + textcodec::toValidUtf8(where));
        return ZorvCreateEmptyStringTable(code.c_str(), variables);
    }

    // Remembers where later choices are saved, then applies the choice stored there. The path is
    // kept even when the file cannot be read, so the next choice can still create it. Neither the
    // file is rewritten nor the hook called here.
    void setPreferenceFile(const char* path) override {
        std::string file = path ? path : "";
        {
            MutexLock lock(mutex);
            preferenceFile = file;
        }
        std::string content;
        if (file.empty() || !readSmallFile(file, content)) return;
        std::string code;
        std::string packLocation;
        std::size_t start = 0;
        // Splits at line feeds and drops a carriage return before them. The last line needs no
        // line end: end is then the content's size and start moves past it. If a key is repeated,
        // its last line counts.
        while (start < content.size()) {
            std::size_t end = content.find('\n', start);
            if (end == std::string::npos) end = content.size();
            std::string_view line(content.data() + start, end - start);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            if (line.starts_with("language=")) code = line.substr(9);
            if (line.starts_with("pack=")) packLocation = line.substr(5);
            start = end + 1;
        }
        // A missing language line leaves code empty and ends here too, with the current language
        // and pack unchanged.
        if (!ZorvIsLanguageCode(code)) {
            warnLocale("Language preference is damaged: " + textcodec::toValidUtf8(file));
            return;
        }
        MutexLock lock(mutex);
        pack = nullptr;
        pendingPack.clear();
        for (const auto& installed : packs)
            if (!packLocation.empty() && packLocation == installed->getLocation()) pack = installed;
        // The named pack is not installed yet, so its location waits for addLanguagePack and the
        // stored code is used until then. An installed pack's own language takes precedence over
        // the stored code.
        if (!pack) pendingPack = packLocation;
        current.store(intern(pack ? pack->getLanguage() : code.c_str()));
    }

    // Leaves the interned codes in place, because pointers that getLanguage handed out earlier
    // still refer to them.
    void reset() {
        MutexLock lock(mutex);
        pack = nullptr;
        packs.clear();
        pendingPack.clear();
        preferenceFile.clear();
        current.store(intern("en"));
    }

private:
    // Codes stay in the set for the life of the process, so getLanguage's answer never dangles.
    const char* intern(const char* code) TZ_REQUIRES(mutex) { return interned.insert(code).first->c_str(); }

    // The common path of setLanguage and setLanguagePack, which have checked the code before.
    // State is changed under the mutex and everything needed later is copied out. The file is
    // saved and the hook called after the unlock, so a hook may call back into the manager.
    void choose(const char* code, ILanguagePack* newPack) {
        std::string file;
        std::string packLocation;
        const char* stored = nullptr;
        ObjectRef<ILanguagePack> kept;
        {
            MutexLock lock(mutex);
            pack.assign(newPack);
            // Holds a reference for the hook call below, since another thread may replace the
            // chosen pack once the lock is released.
            kept = pack;
            pendingPack.clear();
            stored = intern(code);
            current.store(stored);
            file = preferenceFile;
            if (newPack && newPack->getLocation()) packLocation = newPack->getLocation();
        }
        if (!file.empty()) {
            // A location with a line end could not be read back as one line: the pack is then not kept.
            if (packLocation.find_first_of("\r\n") != std::string::npos) packLocation.clear();
            const std::string content = "language=" + std::string(stored) + "\npack=" + packLocation + "\n";
            // A short write answers false and counts as a failed save. That only produces a
            // warning: the new language stays in force and the hook still runs.
            const bool saved = ZorvSaveFileSafely(file.c_str(), [&content](IStream& stream) {
                return stream.write(content.data(), static_cast<std::int32_t>(content.size())) ==
                       static_cast<std::int32_t>(content.size());
            });
            if (!saved) warnLocale("Language preference cannot be saved: " + textcodec::toValidUtf8(file));
        }
        std::function<void(const char*, ILanguagePack*)> hook;
        {
            MutexLock lock(hookLock);
            hook = changeHook();
        }
        if (hook) hook(stored, kept.get());
    }

    LocaleFormatter formatter;
    mutable Mutex mutex;
    std::set<std::string, std::less<>> interned TZ_GUARDED_BY(mutex){"en"};
    // Must be declared after interned, because members are initialised in declaration order and
    // this one points at the "en" stored there.
    std::atomic<const char*> current{interned.begin()->c_str()};
    ObjectRef<ILanguagePack> pack TZ_GUARDED_BY(mutex);
    std::vector<ObjectRef<ILanguagePack>> packs TZ_GUARDED_BY(mutex);
    std::string pendingPack TZ_GUARDED_BY(mutex);
    std::string preferenceFile TZ_GUARDED_BY(mutex);
};

// Built on the first call, which C++ makes happen once even when threads race for it.
LocaleManager& manager() {
    static LocaleManager instance;
    return instance;
}

} // namespace

ILocaleManager& ZorvGetLocaleManager() { return manager(); }

// An empty function removes the hook. choose calls a copy it took under this lock, so a call
// already under way may still run the old hook after this returns.
void ZorvSetLanguageChangeHook(std::function<void(const char* code, ILanguagePack* pack)> hook) {
    MutexLock lock(hookLock);
    changeHook() = std::move(hook);
}

void ZorvResetLocaleManager() {
    manager().reset();
    ZorvSetLanguageChangeHook(nullptr);
}

namespace {
// Conditional instructions of documents ("language") ask the locale manager for the current language.
std::string currentLanguage() {
    const char* code = ZorvGetLocaleManager().getLanguage();
    return code ? code : "";
}
// The comma expression exists to run the registration during static initialisation. It passes only
// the function's address; the manager itself is not built until something asks for it.
[[maybe_unused]] const bool languageSourceInstalled = (Conditions::setLanguageSource(&currentLanguage), true);
} // namespace

} // namespace tz
