/*
 * Reads language packs and string tables from XML and answers translations with their variables
 * filled in. Opening a pack reads only its header document, and the resulting object keeps the
 * path, code and title, so the icon is fetched by opening the package again. Both document kinds
 * run through one parse helper, which feeds a reader object that collects values while tracking
 * the element depth. A string table takes over the entries its reader collected and does not
 * change afterwards.
 */
#include "platform/system/locale/LanguagePack.h"

#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/core/DebugOutput.h"
#include "platform/system/packages/Package.h"
#include "platform/text/TextEncoding.h"
#include "platform/text/Utf.h"
#include "platform/text/Xml.h"

#include <cstring>
#include <map>
#include <utility>

namespace tz {
namespace {

void warnPack(const std::string& text) { ZorvDebugPrintCString((text + "\n").c_str()); }

bool isLower(char c) { return c >= 'a' && c <= 'z'; }
bool isLetterOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
bool isNameCharacter(char c) { return isLetterOrDigit(c) || c == '_'; }

// Works in one pass from left to right, copying the text before each "$" and then the value or the
// name as written. With NAME set to "Pad", "Open $NAME!" gives "Open ", then "Pad", then "!".
// Because index moves past the name in the source text, inserted values are not scanned for
// further variables.
std::string substitute(std::string_view text, const StringVariables& variables) {
    std::string out;
    out.reserve(text.size());
    std::size_t index = 0;
    while (index < text.size()) {
        const std::size_t dollar = text.find('$', index);
        out.append(
            text.substr(index, dollar == std::string_view::npos ? std::string_view::npos : dollar - index));
        // Stopping as soon as the limit is passed keeps a text that repeats a long variable from
        // growing far beyond it before the final cut.
        if (dollar == std::string_view::npos || out.size() > IStringTable::kMaxTextBytes) break;
        std::size_t end = dollar + 1;
        while (end < text.size() && isNameCharacter(text[end]))
            ++end;
        const std::string_view name = text.substr(dollar + 1, end - dollar - 1);
        const StringVariable* found = nullptr;
        if (!name.empty())
            for (const StringVariable& variable : variables)
                if (variable.name == name) {
                    found = &variable;
                    break;
                }
        // For a "$" without a name, end is dollar + 1, so the fallback copies just the "$" itself.
        out.append(found ? std::string_view(found->value) : text.substr(dollar, end - dollar));
        index = end;
        if (out.size() > IStringTable::kMaxTextBytes) break;
    }
    // The plain limit could fall inside a multi-byte UTF-8 character, so the length to keep is
    // asked from utf8CutLength.
    if (out.size() > IStringTable::kMaxTextBytes)
        out.resize(textcodec::utf8CutLength(out, IStringTable::kMaxTextBytes));
    return out;
}

using Entries = std::map<std::pair<std::string, std::string>, std::string, std::less<>>;

class StringTable final : public Counted<IStringTable> {
public:
    // A null or empty language becomes "en".
    StringTable(const char* language, Entries entries, StringVariables variables)
        : language(language && *language ? language : "en"), entries(std::move(entries)),
          variables(std::move(variables)) {}

    const char* getLanguage() const override { return language.c_str(); }
    std::int32_t countEntries() const override { return static_cast<std::int32_t>(entries.size()); }

    // For scope "Command" and text "Open" the key ("Command", "Open") is tried first, then ("",
    // "Open"). The result is built completely before out is assigned, so text may be a view of
    // out's own characters.
    bool translate(const char* scope, std::string_view text, std::string& out) const override {
        const std::string key(text);
        const std::string scopeName = scope ? scope : "";
        auto found = entries.find(std::make_pair(scopeName, key));
        if (found == entries.end() && !scopeName.empty())
            found = entries.find(std::make_pair(std::string(), key));
        if (found == entries.end()) {
            out = substitute(text, variables);
            return false;
        }
        out = substitute(found->second, variables);
        return true;
    }

private:
    const std::string language;
    const Entries entries;
    const StringVariables variables;
};

// The array alternates names and values and ends with a null name, hence the step of two. A null
// array counts as one without attributes.
const char* attribute(const char* const* attributes, const char* name) {
    for (std::size_t i = 0; attributes && attributes[i]; i += 2)
        if (std::strcmp(attributes[i], name) == 0) return attributes[i + 1];
    return nullptr;
}

/** Reads documents through the UTF-8 face only; the text-object events are accepted and ignored. */
class XmlReader : public Counted<IXmlContentHandler, IXmlUtf8ContentHandler> {
public:
    tresult startElement(const IString*, const IStringDictionary*) override { return kResultOk; }
    tresult endElement(const IString*) override { return kResultOk; }
    tresult characterData(const char16_t*, std::int32_t, bool) override { return kResultOk; }
    tresult processingInstruction(const IString*, const IString*) override { return kResultOk; }
    tresult startDocument() override { return kResultOk; }
    tresult endDocument() override { return kResultOk; }
    tresult endElementUtf8(const char*) override {
        // The derived readers raise depth at the start of startElementUtf8, before they can
        // return, and this is the matching decrease. An override of this method has to call it or
        // the levels drift apart.
        --depth;
        return kResultOk;
    }

protected:
    std::int32_t depth = 0;
};

class StringsReader final : public XmlReader {
public:
    tresult startElementUtf8(const char* name, const char* const* attributes) override {
        ++depth;
        // The root must be "Strings". The result is also kept in rootSeen, which
        // ZorvReadStringTable checks after parsing.
        if (depth == 1) {
            rootSeen = std::strcmp(name, "Strings") == 0;
            return rootSeen ? kResultOk : kResultFailed;
        }
        if (depth == 2 && std::strcmp(name, "Scope") == 0) {
            const char* scopeName = attribute(attributes, "name");
            // A Scope without a name files its entries under the empty scope, the same as entries
            // outside every scope.
            scope = scopeName ? scopeName : "";
            inScope = true;
            return kResultOk;
        }
        // Entries count directly below the root (depth 2) or directly inside a Scope (depth 3). A
        // Text inside some other element is passed over.
        const bool entryLevel = depth == 2 || (depth == 3 && inScope);
        if (entryLevel && std::strcmp(name, "Text") == 0) {
            const char* key = attribute(attributes, "key");
            const char* value = attribute(attributes, "value");
            if (!key || !value) return kResultOk;
            // This counts the entries read, including duplicates that the map then drops, so
            // repeating one key does not get round the limit.
            if (++count > kMaxStringTableEntries) return kResultFailed;
            // The first entry of a scope and key wins.
            entries.emplace(std::make_pair(depth == 3 ? scope : std::string(), std::string(key)), value);
        }
        return kResultOk;
    }
    tresult endElementUtf8(const char* name) override {
        // depth still includes the element being closed here, so a Scope is at 2. The test has to
        // come before the base call lowers it.
        if (depth == 2 && std::strcmp(name, "Scope") == 0) {
            inScope = false;
            scope.clear();
        }
        return XmlReader::endElementUtf8(name);
    }

    bool rootSeen = false;
    Entries entries;

private:
    std::string scope;
    bool inScope = false;
    std::int32_t count = 0;
};

// Takes the code and title from the root element's attributes and accepts deeper elements without
// reading them. A missing attribute leaves an empty string, which ZorvOpenLanguagePack then
// judges: no code refuses the pack, no title falls back to the code.
class PackHeaderReader final : public XmlReader {
public:
    tresult startElementUtf8(const char* name, const char* const* attributes) override {
        ++depth;
        if (depth != 1) return kResultOk;
        if (std::strcmp(name, "LanguagePack") != 0) return kResultFailed;
        const char* languageCode = attribute(attributes, "language");
        const char* languageTitle = attribute(attributes, "title");
        code = languageCode ? languageCode : "";
        title = languageTitle ? languageTitle : "";
        return kResultOk;
    }

    std::string code;
    std::string title;
};

// Depth and size limits of our two documents: nothing of them nests deeper than this.
constexpr std::int32_t kMaxDocumentDepth = 8;

bool parse(IStream* stream, XmlReader& reader, std::int64_t maxBytes) {
    auto parser = adoptRef(ZorvCreateXmlParser());
    if (!parser || !stream) return false;
    parser->setHandler(&reader);
    parser->setLimits(kMaxDocumentDepth, maxBytes);
    const tresult parsed = parser->parse(stream);
    // The parser was given the reader by address only, so it is detached before the caller's
    // reader can go away.
    parser->setHandler(nullptr);
    return parsed == kResultOk;
}

class LanguagePack final : public Counted<ILanguagePack> {
public:
    LanguagePack(std::string location, std::string code, std::string title)
        : location(std::move(location)), code(std::move(code)), title(std::move(title)) {}

    const char* getLanguage() const override { return code.c_str(); }
    const char* getTitle() const override { return title.c_str(); }
    const char* getLocation() const override { return location.c_str(); }

    // Opens the package anew on each call, since the object keeps only its path. Every false
    // return leaves bytes empty, and an icon of zero bytes also answers false.
    bool readIcon(std::vector<unsigned char>& bytes) const override {
        bytes.clear();
        auto package = adoptRef(ZorvOpenPackage(location.c_str()));
        if (!package) return false;
        package->setItemSizeLimit(kMaxIconBytes);
        auto stream = adoptRef(package->openItem("language.png", 6));
        if (!stream) return false;
        unsigned char buffer[16384];
        for (;;) {
            const std::int32_t read = stream->read(buffer, static_cast<std::int32_t>(sizeof(buffer)));
            if (read < 0) {
                bytes.clear();
                return false;
            }
            if (read == 0) break;
            bytes.insert(bytes.end(), buffer, buffer + read);
            // The total is checked after each block, so at most one buffer beyond the limit is
            // ever collected. An icon of exactly kMaxIconBytes passes.
            if (static_cast<std::int64_t>(bytes.size()) > kMaxIconBytes) {
                bytes.clear();
                return false;
            }
        }
        return !bytes.empty();
    }

private:
    const std::string location;
    const std::string code;
    const std::string title;
};

} // namespace

bool ZorvIsLanguageCode(std::string_view code) {
    const std::size_t dash = code.find('-');
    // Without a dash, find gives npos and substr takes the whole code. "pt-BR" splits into "pt"
    // and "BR".
    const std::string_view language = code.substr(0, dash);
    if (language.size() < 2 || language.size() > 3) return false;
    for (const char c : language)
        if (!isLower(c)) return false;
    if (dash == std::string_view::npos) return true;
    // Only the first dash splits the code, so "zh-Hans-CN" leaves "Hans-CN", whose second dash is
    // refused below. "en-" leaves an empty region and fails the length check.
    const std::string_view region = code.substr(dash + 1);
    if (region.size() < 2 || region.size() > 8) return false;
    for (const char c : region)
        if (!isLetterOrDigit(c)) return false;
    return true;
}

IStringTable* ZorvCreateEmptyStringTable(const char* language, const StringVariables& variables) {
    return new StringTable(language, Entries(), variables);
}

IStringTable* ZorvReadStringTable(IStream* stream, const char* language, const StringVariables& variables) {
    auto reader = makeRef<StringsReader>();
    if (!parse(stream, *reader, kMaxStringTableBytes) || !reader->rootSeen) return nullptr;
    // The entries are moved out of the reader, which is dropped on return, so a large table is not
    // copied.
    return new StringTable(language, std::move(reader->entries), variables);
}

ILanguagePack* ZorvOpenLanguagePack(const char* path) {
    const std::string location = path ? path : "";
    auto package = adoptRef(location.empty() ? nullptr : ZorvOpenPackage(location.c_str()));
    if (!package) {
        warnPack("Language pack cannot be opened: " + textcodec::toValidUtf8(location));
        return nullptr;
    }
    package->setItemSizeLimit(kMaxPackHeaderBytes);
    auto stream = adoptRef(package->openItem("language.xml", 6));
    auto reader = makeRef<PackHeaderReader>();
    // The order matters: the stream is checked before it is used, and the code is looked at only
    // after a complete parse.
    if (!stream || !parse(stream.get(), *reader, kMaxPackHeaderBytes) || !ZorvIsLanguageCode(reader->code)) {
        warnPack("Language pack is damaged: " + textcodec::toValidUtf8(location));
        return nullptr;
    }
    std::string title = reader->title.empty() ? reader->code : reader->title;
    return new LanguagePack(location, reader->code, std::move(title));
}

} // namespace tz
