// Reading and writing command files.
#include "platform/gui/commands/CommandFile.h"

#include "platform/base/ObjectRef.h"
#include "platform/gui/commands/CommandsInternal.h"
#include "platform/gui/commands/GUIHelper.h"
#include "platform/text/Utf.h"
#include "platform/text/Xml.h"

#include <cstring>

namespace tz {

namespace {

// Turns command files into lists of commands with their keys, and such lists back into XML.
// Reading is event driven: readCommandFile runs the parser over the bytes, and FileReader follows
// the nesting depth to tell the root, its commands and their keys apart, gathering them in its
// content. Only when the whole document has been accepted is that content moved to the caller.
// Writing goes the other way in one pass, with each writer call made only if the ones before it
// succeeded. The GUI helper converts key texts in both directions.
constexpr const char* kRootElement = "Commands";
constexpr const char* kCommandElement = "Command";
constexpr const char* kKeyElement = "Key";
constexpr const char* kFormatVersion = "1";

// Walks a flat list of name and value pairs ended by null. In category, Edit, name, Copy, null a
// search for name steps from index 0 to index 2 and returns Copy. A null list gives null, the same
// as a missing attribute.
const char* findAttribute(const char* const* attributes, const char* name) {
    for (const char* const* a = attributes; a && a[0]; a += 2)
        if (std::strcmp(a[0], name) == 0) return a[1];
    return nullptr;
}

// Collects the document's commands; everything it does not know it steps over.
class FileReader final : public Uncounted<IXmlContentHandler, IXmlUtf8ContentHandler> {
public:
    CommandFileContent content;
    bool rootSeen = false;
    bool badRoot = false;

    tresult startElementUtf8(const char* name, const char* const* attributes) override {
        // Counted even inside skipped content, so that endElementUtf8 can tell which end tag
        // closes the skipped element.
        ++depth;
        if (skipping) return kResultOk;
        if (depth == 1) {
            rootSeen = true;
            if (std::strcmp(name, kRootElement) != 0) {
                badRoot = true;
                return kResultFailed;
            }
            if (const char* scheme = findAttribute(attributes, "name")) content.schemeName = scheme;
            return kResultOk;
        }
        if (depth == 2 && std::strcmp(name, kCommandElement) == 0) {
            const char* category = findAttribute(attributes, "category");
            const char* command = findAttribute(attributes, "name");
            if (!category || !*category || !command || !*command) {
                commands::warn("command file: a command without category or name is skipped");
                return skipFrom();
            }
            if (content.entries.size() >= kMaxCommandFileEntries) {
                // Warns only for the first command past the limit, so a huge file does not repeat
                // the message for each one.
                if (!tooMany)
                    commands::warn("command file: commands past %zu are skipped", kMaxCommandFileEntries);
                tooMany = true;
                return skipFrom();
            }
            content.entries.push_back({category, command, {}});
            inCommand = true;
            return kResultOk;
        }
        // inCommand is true only between an accepted command's start and its end, so readKey can
        // rely on entries.back() being the command the key belongs to.
        if (depth == 3 && inCommand && std::strcmp(name, kKeyElement) == 0) {
            readKey(findAttribute(attributes, "text"));
            return skipFrom(); // nothing inside a key
        }
        commands::warn("command file: unknown element \"%s\" is skipped", name);
        return skipFrom();
    }

    tresult endElementUtf8(const char*) override {
        // Compared before depth goes down. An unknown element at depth 2 sets skipDepth to 2; its
        // child ends at depth 3 and changes nothing, and its own end at depth 2 stops the
        // skipping, so the next command is read again.
        if (skipping && depth == skipDepth) skipping = false;
        if (depth == 2) inCommand = false;
        --depth;
        return kResultOk;
    }

    // Tags come through the UTF-8 face; the rest of the document carries nothing for us.
    tresult startElement(const IString*, const IStringDictionary*) override { return kResultOk; }
    tresult endElement(const IString*) override { return kResultOk; }
    tresult characterData(const char16_t*, std::int32_t, bool) override { return kResultOk; }
    tresult processingInstruction(const IString*, const IString*) override { return kResultOk; }
    tresult startDocument() override { return kResultOk; }
    tresult endDocument() override { return kResultOk; }

private:
    tresult skipFrom() {
        skipping = true;
        skipDepth = depth;
        return kResultOk;
    }

    void readKey(const char* text) {
        CommandFileEntry& entry = content.entries.back();
        KeyStroke key;
        if (!text || !ZorvGetGUIHelper().textToKey(key, text)) {
            commands::warn("command file: unknown key \"%s\" of %s/%s is skipped", text ? text : "",
                           entry.category.c_str(), entry.name.c_str());
            return;
        }
        // A repeated key is dropped without a warning and before the limit is checked, so it does
        // not count as one too many.
        for (const KeyStroke& known : entry.keys)
            if (known == key) return;
        if (entry.keys.size() >= static_cast<std::size_t>(ICommandTable::kMaxKeysPerCommand)) {
            commands::warn("command file: keys past %d of %s/%s are skipped",
                           ICommandTable::kMaxKeysPerCommand, entry.category.c_str(), entry.name.c_str());
            return;
        }
        entry.keys.push_back(key);
    }

    std::int32_t depth = 0;
    std::int32_t skipDepth = 0;
    bool skipping = false;
    bool inCommand = false;
    bool tooMany = false;
};

std::u16string utf16(const std::string& text) {
    std::u16string out;
    textcodec::decodeUtf8(textcodec::toValidUtf8(std::string_view(text)), out);
    return out;
}

} // namespace

bool readCommandFile(const std::string& bytes, CommandFileContent& out) {
    if (static_cast<std::int64_t>(bytes.size()) > ICommandTable::kMaxFileBytes) {
        commands::warn("command file refused: larger than %lld bytes",
                       static_cast<long long>(ICommandTable::kMaxFileBytes));
        return false;
    }
    try {
        FileReader reader;
        const ObjectRef<IXmlParser> parser = adoptRef(ZorvCreateXmlParser());
        if (!parser) return false;
        parser->setHandler(&reader);
        parser->setLimits(ICommandTable::kMaxFileDepth, ICommandTable::kMaxFileBytes);
        const ObjectRef<IStream> stream = makeRef<commands::ByteStream>(bytes);
        const tresult result = parser->parse(stream);
        // The reader is a local object, so the parser is made to let go of it before it goes out
        // of scope.
        parser->setHandler(nullptr);
        // The parse result alone is not enough: the root must also have been seen and have the
        // right name. The parser's own message, when there is one, replaces the general reason.
        if (result != kResultOk || !reader.rootSeen || reader.badRoot) {
            std::string why = "not a command file";
            if (const IString* message = parser->getErrorMessage(); message && !message->isEmpty())
                why = textcodec::toValidUtf8(std::u16string_view(
                    message->getCharacters(), static_cast<std::size_t>(message->length())));
            commands::warn("command file refused: %s", why.c_str());
            return false;
        }
        out = std::move(reader.content);
        return true;
    } catch (...) {
        commands::warn("command file refused: out of memory");
        return false;
    }
}

bool writeCommandFile(const CommandFileContent& content, std::string& out) {
    try {
        const ObjectRef<IXmlWriter> writer = adoptRef(ZorvCreateXmlWriter());
        if (!writer) return false;
        const ObjectRef<commands::ByteStream> stream = makeRef<commands::ByteStream>();
        // ok turns false at the first failure and stays so; the loops below still run but make no
        // more writer calls.
        bool ok = writer->beginDocument(stream, kEncodingUTF8) == kResultOk;
        const std::u16string version = utf16(kFormatVersion);
        const std::u16string scheme = utf16(content.schemeName);
        // The name comes second so that passing a count of 1 leaves it out when the scheme has no
        // name.
        XmlAttribute rootAttributes[2] = {{"version", version}, {"name", scheme}};
        ok = ok && writer->startElementUtf8(kRootElement, rootAttributes,
                                            content.schemeName.empty() ? 1 : 2) == kResultOk;
        for (const CommandFileEntry& entry : content.entries) {
            const std::u16string category = utf16(entry.category);
            const std::u16string name = utf16(entry.name);
            XmlAttribute commandAttributes[2] = {{"category", category}, {"name", name}};
            ok = ok && writer->startElementUtf8(kCommandElement, commandAttributes, 2) == kResultOk;
            for (const KeyStroke& key : entry.keys) {
                const std::u16string text = utf16(ZorvGetGUIHelper().keyToText(key));
                // A key that has no text form is left out; the command's other keys are still
                // written.
                if (text.empty()) continue;
                XmlAttribute keyAttribute[1] = {{"text", text}};
                ok = ok && writer->writeEmptyElementUtf8(kKeyElement, keyAttribute, 1) == kResultOk;
            }
            ok = ok && writer->endElementUtf8(kCommandElement) == kResultOk;
        }
        ok = ok && writer->endElementUtf8(kRootElement) == kResultOk;
        ok = ok && writer->endDocument() == kResultOk;
        if (!ok) return false;
        // Set only after the document is complete, so a failed write leaves the caller's text as
        // it was.
        out = stream->content();
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace tz
