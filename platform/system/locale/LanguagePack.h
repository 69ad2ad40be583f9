// Language packs and string tables: the translations of a program module, read from our XML format
// (docs/language-pack-format.md) with limits, and the "$NAME" variables of their texts.
#pragma once

#include "platform/base/Stream.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tz {

/** A variable of a string table: "$NAME" in a text is replaced by value (both UTF-8). */
struct StringVariable {
    std::string name;
    std::string value;
};
using StringVariables = std::vector<StringVariable>;

/** The translations of one program module for one language, with the variables they were loaded with.
    Texts are looked up by scope ("Application", "Command", ...): an entry of the scope first, then an
    entry outside every scope. Immutable once loaded, so any thread may ask it. */
class IStringTable : public IUnknown {
public:
    static constexpr UID iid{0x0A2950A1, 0x370C, 0x4076, 0x89, 0xED, 0xBC, 0x7B, 0x52, 0xE2, 0xDB, 0xE3};

    /** The language the table holds ("en" when it came from no file). */
    virtual const char* getLanguage() const = 0;
    virtual std::int32_t countEntries() const = 0;
    /** Writes the translation of text (UTF-8) in scope (null or "": outside every scope) into out, with
        the variables substituted, and answers true; when the table has none, out is text with the
        variables substituted and the answer is false.

        Substitution: "$" followed by a name of ASCII letters, digits and "_" (the longest such run) is
        replaced by the variable's value; an unknown name stays as written, and so does a "$" without a
        name. Values are not substituted again. A result is cut at kMaxTextBytes. */
    virtual bool translate(const char* scope, std::string_view text, std::string& out) const = 0;

    static constexpr std::size_t kMaxTextBytes = 1024 * 1024;

protected:
    ~IStringTable() = default;
};

/** An installed language pack: a package (a zip archive, or a folder) whose name ends in
    ".languagepack", holding "language.xml", string tables and "language.png" (docs/language-pack-format.md).
    Packs are outside content: they are read with the package limits and the limits of that document. */
class ILanguagePack : public IUnknown {
public:
    static constexpr UID iid{0x24C19347, 0x71B7, 0x4EBE, 0x82, 0x72, 0xEF, 0x67, 0xA1, 0xF6, 0x98, 0x0B};

    /** The pack's language code ("de"). */
    virtual const char* getLanguage() const = 0;
    /** The language's name as the pack gives it (UTF-8; the code when it gives none). */
    virtual const char* getTitle() const = 0;
    /** The pack's POSIX path, as the package handler opens it. */
    virtual const char* getLocation() const = 0;
    /** The bytes of the pack's "language.png", at most kMaxIconBytes; false (bytes emptied) when the pack
        cannot be opened, has no such item, or it is larger. The bytes are not decoded here. */
    virtual bool readIcon(std::vector<unsigned char>& bytes) const = 0;

    static constexpr std::int64_t kMaxIconBytes = 1024 * 1024;

protected:
    ~ILanguagePack() = default;
};

/** Opens the pack at path (a zip archive or a folder) and reads its "language.xml"; null, with a warning on
    the debug output, when it does not open as a package or that item is missing, larger than
    kMaxPackHeaderBytes, malformed or names no valid language code. The caller owns the reference. */
ILanguagePack* ZorvOpenLanguagePack(const char* path);

/** Reads a string table document ("Strings", see the format) from the stream: null when it is malformed,
    larger than kMaxStringTableBytes, deeper than its format or holds more than kMaxStringTableEntries
    entries. language names the table. The caller owns the reference. */
IStringTable* ZorvReadStringTable(IStream* stream, const char* language, const StringVariables& variables);

/** A table without entries: translate substitutes the variables in the text itself. */
IStringTable* ZorvCreateEmptyStringTable(const char* language, const StringVariables& variables);

/** Whether code is a language code the locale manager takes: two or three lower-case ASCII letters,
    optionally "-" and two to eight ASCII letters or digits ("pt-BR"). */
bool ZorvIsLanguageCode(std::string_view code);

inline constexpr std::int64_t kMaxPackHeaderBytes = 64 * 1024;
inline constexpr std::int64_t kMaxStringTableBytes = 4 * 1024 * 1024;
inline constexpr std::int32_t kMaxStringTableEntries = 100000;
inline constexpr std::string_view kLanguagePackExtension = ".languagepack";

} // namespace tz
