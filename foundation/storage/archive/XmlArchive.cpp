#include "foundation/storage/archive/XmlArchive.h"

#include "foundation/objects/attributes/AttributeQueue.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Debug.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/String.h"
#include "foundation/storage/archive/XmlContentHandler.h"
#include "platform/base/ObjectRef.h"
#include "platform/text/TextEncoding.h"
#include "platform/text/Utf.h"
#include "platform/text/ValueParsing.h"
#include "platform/text/Xml.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tz {

namespace {

constexpr char16_t kNumberMarker = 0xFFF9;
constexpr const char* kIdAttribute = "x:id";
// What saves must load: the writer's limit is the one every parser of these documents is given.
static_assert(XmlArchive::kMaxDepth == IXmlParser::kDefaultMaxDepth);

// ---- names -------------------------------------------------------------------------------------------

/** Whether bytes are UTF-8 whose every character passes test (the first character: firstTest). */
bool allCharacters(std::string_view bytes, bool (*firstTest)(char32_t), bool (*test)(char32_t)) {
    for (std::size_t i = 0; i < bytes.size();) {
        const bool first = i == 0;
        const auto byte = static_cast<unsigned char>(bytes[i]);
        const char32_t c = byte < 0x80 ? bytes[i++] & 0x7F : textcodec::nextUtf8(bytes, i);
        if (c == textcodec::kInvalidCodePoint || !(first ? firstTest(c) : test(c))) return false;
    }
    return true;
}

bool isXmlName(std::string_view name) {
    return !name.empty() && allCharacters(name, isXmlNameStart, isXmlNameChar);
}

/** A name that can stand as it is: an XML name without a namespace prefix. */
bool isPlainName(std::string_view name) {
    return name.find(':') == std::string_view::npos && isXmlName(name);
}

/** A text that an attribute value carries unchanged. */
bool isPlainText(std::string_view bytes) { return allCharacters(bytes, isXmlCharacter, isXmlCharacter); }

bool isLiteralInEscape(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

std::string escapeName(std::string_view name) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string escaped = XmlArchive::kEscapePrefix;
    for (const char byte : name) {
        const auto c = static_cast<unsigned char>(byte);
        if (isLiteralInEscape(c)) {
            escaped += byte;
        } else {
            escaped += '_';
            escaped += kHex[c >> 4];
            escaped += kHex[c & 0x0F];
        }
    }
    return escaped;
}

/** Undoes escapeName; any text that escapeName cannot have made stays as it is. */
std::string unescapeName(std::string name) {
    const std::string_view prefix = XmlArchive::kEscapePrefix;
    if (!name.starts_with(prefix)) return name;
    const auto hexValue = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string plain;
    for (std::size_t i = prefix.size(); i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (isLiteralInEscape(c)) {
            plain += name[i];
            continue;
        }
        if (c != '_' || i + 2 >= name.size()) return name;
        const int high = hexValue(name[i + 1]);
        const int low = hexValue(name[i + 2]);
        const int byte = high < 0 || low < 0 ? -1 : high * 16 + low;
        // A zero byte ends a C string; a literal byte is never escaped.
        if (byte <= 0 || isLiteralInEscape(static_cast<unsigned char>(byte))) return name;
        plain += static_cast<char>(byte);
        i += 2;
    }
    return plain;
}

/** Whether a text could read back as a number: only digits, signs, points and exponents. */
template <class View>
bool mayBeNumber(View text) {
    if (text.empty()) return false;
    for (const char16_t c : text)
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-'))
            return false;
    return true;
}

// ---- saving ------------------------------------------------------------------------------------------

/** What became of one element or entry: written; refused before anything of it was written, so that it
    can be left out; or the writer failed, which ends the document. */
enum class Outcome { kWritten, kRefused, kBroken };

class DocumentWriter {
public:
    DocumentWriter(XmlArchive& archive, IXmlWriter& writer)
        : archive(archive), writer(writer),
          cdataEncoding(archive.hasOption(XmlArchive::kCDataUtf8) ? kEncodingUTF8 : 0) {}

    bool writeRoot(const char* name, const Attributes& list) {
        return writeElement(name, "", list, list) == Outcome::kWritten;
    }

private:
    XmlArchive& archive;
    IXmlWriter& writer;
    const TextEncoding cdataEncoding;
    std::int32_t depth = 0;          // elements open
    std::vector<const Object*> open; // the lists and objects being written, outermost first
    std::string reason;              // why the last refusal happened

    /** One element at the next level; owner is the object it stands for. */
    Outcome writeElement(const char* name, const char* key, const Attributes& list, const Object& owner);
    Outcome writeEntry(const char* name, Object& object);
    Outcome writeObjectElement(const char* key, Object& object);
    Outcome writeQueue(const char* name, const AttributeQueue& queue);
    Outcome writeCData(Object& object);

    // Texts of the start tag being built, lent to the writer; a deque keeps them in place as it grows.
    std::vector<XmlAttribute> attributes;
    std::deque<std::string> names;
    std::deque<std::u16string> values;
    std::size_t namesUsed = 0;
    std::size_t valuesUsed = 0;

    void clearAttributes() {
        attributes.clear();
        namesUsed = valuesUsed = 0;
    }
    std::string& nextName() {
        if (namesUsed == names.size()) names.emplace_back();
        std::string& name = names[namesUsed++];
        name.clear();
        return name;
    }
    std::u16string& nextValue() {
        if (valuesUsed == values.size()) values.emplace_back();
        std::u16string& value = values[valuesUsed++];
        value.clear();
        return value;
    }
    /** An entry name as the attribute name that stands for it. */
    std::string_view attributeNameOf(const char* name) {
        const std::string_view bytes(name ? name : "");
        if (isPlainName(bytes)) return bytes;
        return nextName() = escapeName(bytes);
    }
    /** A key as the text of "x:id". */
    std::u16string_view idTextOf(const char* key);
    std::u16string_view decoded(std::string_view utf8) {
        std::u16string& text = nextValue();
        textcodec::decodeUtf8(utf8, text);
        return text;
    }
    /** A plain value as text; marked puts the marker in front of a string that would read back as
        another number. */
    XmlAttribute valueOf(const Variant& value, bool marked);
    /** A name given twice keeps its first place and takes the last value, as in a dictionary. */
    void addAttribute(std::string_view name, XmlAttribute value) {
        value.name = name;
        for (XmlAttribute& attribute : attributes)
            if (attribute.name == name) {
                attribute = value;
                return;
            }
        attributes.push_back(value);
    }
    void addAttribute(std::string_view name, std::u16string_view text) { addAttribute(name, {{}, text}); }

    Outcome refuse(std::string why) {
        reason = std::move(why);
        return Outcome::kRefused;
    }
    static Outcome done(tresult result) { return result == kResultOk ? Outcome::kWritten : Outcome::kBroken; }
    static std::string tooDeep() {
        return "it is nested deeper than " + std::to_string(XmlArchive::kMaxDepth) + " levels";
    }
    /** Leaves out a refused entry with a warning when the archive skips what it cannot write. */
    bool leftOut(Outcome outcome, const char* entryName) const;
    bool isOpen(const Object& object) const {
        return std::find(open.begin(), open.end(), &object) != open.end();
    }
};

/** Keeps an element, or the object it stands for, open for the length of a scope. */
class OpenGuard {
public:
    OpenGuard(std::int32_t& depth, std::vector<const Object*>& open, const Object& object, bool element)
        : depth(depth), open(open), element(element) {
        depth += element ? 1 : 0;
        open.push_back(&object);
    }
    ~OpenGuard() {
        depth -= element ? 1 : 0;
        open.pop_back();
    }
    OpenGuard(const OpenGuard&) = delete;
    OpenGuard& operator=(const OpenGuard&) = delete;

private:
    std::int32_t& depth;
    std::vector<const Object*>& open;
    bool element;
};

std::u16string_view DocumentWriter::idTextOf(const char* key) {
    const std::string_view bytes(key ? key : "");
    const bool plain = isPlainText(bytes) && !bytes.starts_with(XmlArchive::kEscapePrefix);
    return plain ? decoded(bytes) : decoded(escapeName(bytes));
}

XmlAttribute DocumentWriter::valueOf(const Variant& value, bool marked) {
    XmlAttribute attribute;
    switch (value.kind()) {
    case VariantData::kInt:
        attribute.kind = XmlAttribute::kInteger;
        attribute.integer = value.intValue;
        return attribute;
    case VariantData::kFloat:
        attribute.kind = XmlAttribute::kReal;
        attribute.real = value.floatValue;
        return attribute;
    case VariantData::kString:
        break;
    default:
        return attribute;
    }
    const std::u16string_view text =
        value.string ? std::u16string_view(value.string->getCharacters(),
                                           static_cast<std::size_t>(value.string->length()))
                     : std::u16string_view();
    attribute.value = text;
    if (!marked || !mayBeNumber(text)) return attribute;
    Variant parsed;
    ZorvParseVariantString(parsed, text.data(), static_cast<std::int32_t>(text.size()));
    if (parsed.isString()) return attribute;
    String readBack;
    parsed.toString(readBack);
    if (std::u16string_view(readBack.getCharacters(), static_cast<std::size_t>(readBack.length())) == text)
        return attribute;
    std::u16string& withMarker = nextValue();
    withMarker += kNumberMarker;
    withMarker += text;
    attribute.value = withMarker;
    return attribute;
}

bool DocumentWriter::leftOut(Outcome outcome, const char* entryName) const {
    if (outcome != Outcome::kRefused || !archive.skipsUnwritable()) return false;
    debugWarning("Entry \"%s\" is left out of the XML document: %s\n", entryName, reason.c_str());
    return true;
}

Outcome DocumentWriter::writeElement(const char* name, const char* key, const Attributes& list,
                                     const Object& owner) {
    if (depth >= XmlArchive::kMaxDepth) return refuse(tooDeep());
    if (isOpen(owner)) return refuse("it holds itself");
    if (!isXmlName(name)) return refuse("\"" + std::string(name) + "\" is not an XML name");
    OpenGuard guard(depth, open, owner, true);

    clearAttributes();
    if (archive.hasOption(XmlArchive::kDeclareNamespace) && !writer.isElementOpen())
        addAttribute("xmlns:x", decoded(XmlArchive::kNamespaceURI));
    if (key && *key) addAttribute(kIdAttribute, idTextOf(key));

    const std::int32_t count = list.countAttributes();
    bool hasObjects = false;
    for (std::int32_t i = 0; i < count; ++i) {
        const Variant& value = list.valueAt(i);
        if (value.isObject()) {
            hasObjects = true;
            continue;
        }
        addAttribute(attributeNameOf(list.nameAt(i)), valueOf(value, true));
    }

    // The element's own name: the buffers above are reused by the elements inside.
    const std::string elementName(name);
    const auto attributeCount = static_cast<std::int32_t>(attributes.size());
    if (!hasObjects)
        return done(writer.writeEmptyElementUtf8(elementName, attributes.data(), attributeCount));
    if (writer.startElementUtf8(elementName, attributes.data(), attributeCount) != kResultOk)
        return Outcome::kBroken;

    for (std::int32_t i = 0; i < count; ++i) {
        const Variant& value = list.valueAt(i);
        if (!value.isObject() || !value.asObject()) continue; // a null object writes nothing
        const char* entryName = list.nameAt(i);
        Object* object = Object::castFrom(value.asUnknown());
        const Outcome outcome =
            object ? writeEntry(entryName, *object) : refuse("it is not a framework object");
        if (outcome != Outcome::kWritten && !leftOut(outcome, entryName)) return outcome;
    }
    return done(writer.endElementUtf8(elementName));
}

Outcome DocumentWriter::writeEntry(const char* name, Object& object) {
    if (object.canCast(AttributeQueue::typeInfo))
        return writeQueue(name, static_cast<AttributeQueue&>(object));
    if (std::strcmp(name, "CDATA") == 0) return writeCData(object);
    return writeObjectElement(name, object);
}

Outcome DocumentWriter::writeObjectElement(const char* key, Object& object) {
    if (object.isClass(Attributes::typeInfo))
        return writeElement("Attributes", key, static_cast<Attributes&>(object), object);
    const char* className = Archive::getClassName(object);
    if (archive.getClassFilter() && !archive.canCreate(className))
        return refuse("class \"" + std::string(className) + "\" is not read back from this document");
    // Refused before the object is asked for its state.
    if (depth >= XmlArchive::kMaxDepth) return refuse(tooDeep());
    if (isOpen(object)) return refuse("it holds itself");
    Attributes state;
    if (!object.save(Storage(state, &archive)))
        return refuse("class \"" + std::string(className) + "\" refuses to save");
    return writeElement(className, key, state, object);
}

Outcome DocumentWriter::writeQueue(const char* name, const AttributeQueue& queue) {
    if (queue.isEmpty()) return Outcome::kWritten;
    const bool named = name && *name;
    // The items are elements too, below the "List" element when there is one.
    if (depth + (named ? 2 : 1) > XmlArchive::kMaxDepth) return refuse(tooDeep());
    if (isOpen(queue)) return refuse("it holds itself");

    if (named) {
        clearAttributes();
        addAttribute(kIdAttribute, idTextOf(name));
        if (writer.startElementUtf8("List", attributes.data(), 1) != kResultOk) return Outcome::kBroken;
    }
    {
        OpenGuard guard(depth, open, queue, named);
        for (std::int32_t i = 0, n = queue.count(); i < n; ++i) {
            Object* item = queue.at(i);
            Outcome outcome = Outcome::kWritten;
            if (!item || !item->canCast(Attribute::typeInfo)) {
                outcome = refuse("a queue item is not an attribute");
            } else if (const Variant& value = static_cast<Attribute*>(item)->getValue(); value.isObject()) {
                if (!value.asObject()) continue;
                Object* object = Object::castFrom(value.asUnknown());
                outcome = object ? writeObjectElement("", *object) : refuse("it is not a framework object");
            } else {
                clearAttributes();
                addAttribute("value", valueOf(value, false)); // queue items get no marker
                outcome = done(writer.writeEmptyElementUtf8("Data", attributes.data(), 1));
            }
            if (outcome != Outcome::kWritten && !leftOut(outcome, name)) return outcome;
        }
    }
    return named ? done(writer.endElementUtf8("List")) : Outcome::kWritten;
}

Outcome DocumentWriter::writeCData(Object& object) {
    ObjectRef<IStream> stream;
    stream.adopt(tz::queryInterface<IStream>(object.asUnknown()));
    if (!stream) return refuse("\"CDATA\" holds no stream");
    return writer.writeCData(stream, cdataEncoding) == kResultOk ? Outcome::kWritten : Outcome::kBroken;
}

// ---- loading -----------------------------------------------------------------------------------------

/** UTF-16 to UTF-8, lone surrogates kept as they are. */
void appendUtf8(std::string& out, const char16_t* characters, std::int32_t length) {
    if (length <= 0) return;
    const std::u16string_view text(characters, static_cast<std::size_t>(length));
    for (std::size_t i = 0; i < text.size();)
        textcodec::appendUtf8(out, textcodec::nextCodePoint(text, i));
}

class DocumentReader final : public Implements<ConditionalContentHandler, IXmlUtf8ContentHandler> {
public:
    DocumentReader(XmlArchive& archive, const char* recordName, Attributes& list, std::int32_t maxElements)
        : archive(archive), recordName(recordName), elementsLeft(maxElements) {
        frames.push_back({kOutside, &list, false, std::string(), std::string()});
    }

    bool rootRejected = false;
    bool rootSeen = false;
    bool tooManyElements = false;

    // The parser's UTF-8 goes straight into names and values; switched-off content is skipped as in
    // the text-object path.
    tresult startElementUtf8(const char* name, const char* const* attributes) override {
        return conditions.isExcluded() ? kResultOk : startElement(name, attributes);
    }
    tresult endElementUtf8(const char*) override {
        return conditions.isExcluded() ? kResultOk : onEndElement(nullptr);
    }

protected:
    ~DocumentReader() override {
        for (Frame& frame : frames)
            if (frame.owned) frame.list->release(); // a list the reader made
    }

    tresult onStartElement(const IString* name, const IStringDictionary* attributes) override;
    tresult onEndElement(const IString* name) override;
    tresult onCharacterData(const char16_t* characters, std::int32_t length, bool isCData) override;

private:
    enum Kind { kOutside, kRoot, kObject, kList };
    struct Frame {
        Kind kind;
        Attributes* list;
        bool owned;       // an object element's new list, released unless it is handed on
        std::string name; // short names and ids stay in the frame, no allocation
        std::string id;
    };

    XmlArchive& archive;
    const char* recordName;
    std::int32_t elementsLeft;
    std::vector<Frame> frames;

    static std::string utf8Of(const IString* text) {
        return text ? String(const_cast<IString*>(text), false).toUTF8() : std::string();
    }
    tresult startElement(const char* name, const char* const* attributes);
    void apply(const char* const* attributes, Attributes& list);
    static std::string idOf(const char* const* attributes) {
        for (const char* const* a = attributes; a[0] && a[1]; a += 2)
            if (std::strcmp(a[0], kIdAttribute) == 0) return unescapeName(a[1]);
        return std::string();
    }
    std::u16string units; // an attribute value being read
    void place(const Frame& child, Object* object);
};

constexpr std::string_view kMarkerUtf8 = "\xEF\xBF\xB9"; // kNumberMarker
static_assert(kNumberMarker == 0xFFF9);

/** An attribute value from the parser's UTF-8 straight into value: one text object, numbers read in
    place. False for bytes that are not UTF-8. */
bool valueFromUtf8(std::string_view bytes, Variant& value) {
    if (bytes.starts_with(kMarkerUtf8)) {
        const std::string_view rest = bytes.substr(kMarkerUtf8.size());
        IString* text =
            ZorvCreateStringFromCString(kEncodingUTF8, rest.data(), static_cast<std::int32_t>(rest.size()));
        if (text) value.adoptString(text);
        return text != nullptr;
    }
    if (!mayBeNumber(bytes)) {
        IString* text =
            ZorvCreateStringFromCString(kEncodingUTF8, bytes.data(), static_cast<std::int32_t>(bytes.size()));
        if (text) value.adoptString(text);
        return text != nullptr;
    }
    return ZorvParseVariantUtf8(value, bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

void DocumentReader::apply(const char* const* attributes, Attributes& list) {
    for (const char* const* a = attributes; a[0] && a[1]; a += 2) {
        if (std::strcmp(a[0], kIdAttribute) == 0) continue;
        Variant value;
        const bool made = valueFromUtf8(a[1], value);
        if (!made) { // not UTF-8 (only from a parser without the UTF-8 face): read as the decoder reads it
            units.clear();
            textcodec::decodeUtf8(a[1], units);
            const auto length = static_cast<std::int32_t>(units.size());
            if (length > 0 && units[0] == kNumberMarker)
                value.adoptString(ZorvCreateStringFromCharacters(units.data() + 1, length - 1));
            else
                ZorvParseVariantString(value, units.data(), length);
        }
        const char* key = a[0];
        if (std::string_view(key).starts_with(XmlArchive::kEscapePrefix)) {
            list.setAttribute(unescapeName(key).c_str(), value);
        } else {
            list.setAttribute(key, value);
        }
    }
}

tresult DocumentReader::startElement(const char* name, const char* const* attributes) {
    if (--elementsLeft < 0) {
        tooManyElements = true;
        return kResultFailed;
    }
    Frame& top = frames.back();
    std::string elementName(name);
    if (top.kind == kOutside) {
        if (elementName != recordName) {
            rootRejected = true;
            return kResultFailed;
        }
        rootSeen = true;
        frames.push_back({kRoot, top.list, false, std::move(elementName), std::string()});
        apply(attributes, *frames.back().list);
    } else if (elementName == "List") {
        frames.push_back({kList, top.list, false, std::move(elementName), idOf(attributes)});
    } else {
        auto* list = new Attributes;
        frames.push_back({kObject, list, true, std::move(elementName), idOf(attributes)});
        apply(attributes, *list);
    }
    return kResultOk;
}

tresult DocumentReader::onStartElement(const IString* name, const IStringDictionary* attributes) {
    // Text objects come only from a parser that does not offer the UTF-8 face: as UTF-8 they take the
    // same path.
    const std::int32_t count = attributes ? attributes->countEntries() : 0;
    std::vector<std::string> texts;
    texts.reserve(static_cast<std::size_t>(count) * 2);
    for (std::int32_t i = 0; i < count; ++i) {
        texts.push_back(utf8Of(attributes->getKeyAt(i)));
        texts.push_back(utf8Of(attributes->getValueAt(i)));
    }
    std::vector<const char*> pointers;
    for (const std::string& text : texts)
        pointers.push_back(text.c_str());
    pointers.push_back(nullptr);
    return startElement(utf8Of(name).c_str(), pointers.data());
}

void DocumentReader::place(const Frame& child, Object* object) {
    const Frame& parent = frames.back();
    Variant holder;
    holder.setObject(object);
    if (parent.kind == kList)
        parent.list->queueAttribute(parent.id.c_str(), holder, IAttributes::kAdopt);
    else if (!child.id.empty())
        parent.list->setAttribute(child.id.c_str(), holder, IAttributes::kAdopt);
    else
        parent.list->queueAttribute("", holder, IAttributes::kAdopt);
}

tresult DocumentReader::onEndElement(const IString*) {
    if (frames.size() <= 1) return kResultOk; // an end tag whose start was switched off
    Frame child = std::move(frames.back());
    frames.pop_back();
    if (child.kind != kObject) return kResultOk;

    const Frame& parent = frames.back();
    if (child.name == "Data") {
        Variant value;
        child.list->getAttribute(value, "value");
        parent.list->queueAttribute(parent.kind == kList ? parent.id.c_str() : "", value,
                                    IAttributes::kShare);
        child.list->release(); // the frame's list, read
        return kResultOk;
    }
    if (child.name == "Attributes") {
        place(child, child.list); // the list is the object: its reference passes on
        return kResultOk;
    }
    Object* object = archive.createObject(child.name.c_str());
    if (object && !object->load(Storage(*child.list, &archive))) {
        object->release(); // the object that refused its state
        object = nullptr;
    }
    child.list->release(); // the frame's list, read
    if (object) place(child, object);
    return kResultOk;
}

tresult DocumentReader::onCharacterData(const char16_t* characters, std::int32_t length, bool isCData) {
    const Frame& top = frames.back();
    if (!isCData || top.kind == kOutside) return kResultOk;

    ObjectRef<IStream> stream;
    Variant current;
    if (top.list->getAttribute(current, "CDATA") && current.isObject())
        stream.adopt(tz::queryInterface<IStream>(current.asUnknown()));
    if (!stream) {
        auto* created = new MemoryStreamObject;
        stream.assign(static_cast<IStream*>(created));
        Variant holder;
        holder.setObject(created);
        top.list->setAttribute("CDATA", holder, IAttributes::kAdopt);
    }
    stream->seek(0, IStream::kSeekEnd);
    std::int32_t written;
    if (archive.hasOption(XmlArchive::kCDataUtf8)) {
        std::string bytes;
        appendUtf8(bytes, characters, length);
        written = stream->write(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    } else {
        std::string bytes;
        bytes.reserve(static_cast<std::size_t>(length) * 2);
        for (std::int32_t i = 0; i < length; ++i) {
            bytes.push_back(static_cast<char>(characters[i] & 0xFF));
            bytes.push_back(static_cast<char>(characters[i] >> 8));
        }
        written = stream->write(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    }
    return written < 0 ? kResultFailed : kResultOk;
}

/** Reads an attribute list saved alone (a root holding only "Attribute" elements with an "id" and a
    "value") into entries, with no object per element. Stops the parse at anything else, which leaves the
    document to DocumentReader. */
class PlainListReader final : public Implements<XmlContentHandler, IXmlUtf8ContentHandler> {
public:
    PlainListReader(const char* recordName, std::int32_t maxElements)
        : recordName(recordName), elementsLeft(maxElements) {
        entries.reserve(16); // a meta information's handful, without growing the list step by step
    }

    std::vector<std::pair<std::string, Variant>> entries;

    tresult startElementUtf8(const char* name, const char* const* attributes) override {
        if (--elementsLeft < 0) return kResultFailed;
        if (depth == 0) {
            if (std::strcmp(name, recordName) != 0 || attributes[0]) return kResultFailed;
        } else if (depth > 1 || std::strcmp(name, "Attribute") != 0 || !addEntry(attributes)) {
            return kResultFailed;
        }
        depth++;
        return kResultOk;
    }
    tresult endElementUtf8(const char*) override {
        depth--;
        return kResultOk;
    }
    // Text, instructions (which may switch content off) and tags in text objects are left to
    // DocumentReader.
    tresult startElement(const IString*, const IStringDictionary*) override { return kResultFailed; }
    tresult endElement(const IString*) override { return kResultFailed; }
    tresult characterData(const char16_t*, std::int32_t, bool) override { return kResultFailed; }
    tresult processingInstruction(const IString*, const IString*) override { return kResultFailed; }

private:
    const char* recordName;
    std::int32_t elementsLeft;
    std::int32_t depth = 0;

    /** An "id" that Attribute::load keeps as it stands (ASCII text that reads as no number) and a value. */
    bool addEntry(const char* const* attributes) {
        const char* id = nullptr;
        const char* value = nullptr;
        for (const char* const* a = attributes; a[0] && a[1]; a += 2) {
            const char** slot = std::strcmp(a[0], "id") == 0      ? &id
                                : std::strcmp(a[0], "value") == 0 ? &value
                                                                  : nullptr;
            if (!slot || *slot) return false; // another attribute, or one twice
            *slot = a[1];
        }
        if (!id || !value) return false;
        const std::string_view name(id);
        if (mayBeNumber(name) || !std::all_of(name.begin(), name.end(),
                                              [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
            return false;
        Variant parsed;
        if (!valueFromUtf8(value, parsed)) return false;
        entries.emplace_back(std::string(name), std::move(parsed));
        return true;
    }
};

} // namespace

// ---- XmlArchive --------------------------------------------------------------------------------------

bool XmlArchive::saveObject(const char* recordName, Attributes& attributes) {
    if (!recordName || !*recordName) return false;
    ObjectRef<IXmlWriter> writer;
    writer.adopt(ZorvCreateXmlWriter());
    if (!writer || writer->beginDocument(&stream, kEncodingUTF8) != kResultOk) return false;
    DocumentWriter document(*this, *writer);
    if (!document.writeRoot(recordName, attributes)) return false;
    return writer->endDocument() == kResultOk;
}

bool XmlArchive::loadObject(const char* recordName, Attributes& attributes) {
    if (!recordName || !*recordName) return false;
    ObjectRef<IXmlParser> parser;
    parser.adopt(ZorvCreateXmlParser());
    if (!parser) return false;
    ObjectRef<DocumentReader> reader;
    reader = makeRef<DocumentReader>(*this, recordName, attributes, readMaxElements);
    reader->setParser(parser);
    parser->setOption(hasOption(kKeepWhitespace) ? IXmlParser::kKeepWhitespace : 0);
    parser->setLimits(readMaxDepth, readMaxBytes);

    const tresult result = parser->parse(&stream);
    reader->setParser(nullptr);
    if (result == kResultOk) return true;
    if (!reader->rootRejected && reader->rootSeen && hasOption(kKeepPartial)) return true;
    const std::string message = String(const_cast<IString*>(parser->getErrorMessage()), false).toUTF8();
    if (reader->rootRejected)
        debugWarning("XML document is not a \"%s\" record\n", recordName);
    else if (reader->tooManyElements)
        debugWarning("XML document \"%s\" has more than %d elements\n", recordName, readMaxElements);
    else
        debugWarning("XML document \"%s\" could not be read: %s\n", recordName, message.c_str());
    return false;
}

bool XmlArchive::loadAttributeList(const char* recordName, PersistentAttributes& list) {
    // A stream that cannot go back to the start gets one reading only: the general one.
    const std::int64_t start = stream.isSeekable() && !hasOption(kKeepWhitespace) ? stream.tell() : -1;
    if (start >= 0 && recordName && *recordName && canCreate("Attribute")) {
        ObjectRef<IXmlParser> parser;
        parser.adopt(ZorvCreateXmlParser());
        if (!parser) return false;
        auto reader = makeRef<PlainListReader>(recordName, readMaxElements);
        reader->setParser(parser);
        parser->setLimits(readMaxDepth, readMaxBytes);
        const tresult result = parser->parse(&stream);
        reader->setParser(nullptr);
        if (result == kResultOk) {
            // As PersistentAttributes::load: the entries in document order, a later one of a name
            // replacing an earlier.
            list.removeAll();
            (void)list.reserve(static_cast<std::int32_t>(reader->entries.size())); // only a saving
            for (const auto& [name, value] : reader->entries)
                list.setAttribute(name.c_str(), value, IAttributes::kShare);
            return true;
        }
        if (stream.seek(start, IStream::kSeekSet) != start) return false;
    }
    return loadInstance(recordName, list);
}

// ---- MemoryStreamObject ------------------------------------------------------------------------------

DEFINE_CLASS(MemoryStreamObject, Object, "MemoryStreamObject");
CLASS_INITIALIZER(MemoryStreamObject) = ClassDescription::Initializer(MemoryStreamObject::typeInfo).done();

MemoryStreamObject::MemoryStreamObject(const MemoryStreamObject& other) : MemoryStreamFaces(other) {
    const std::int32_t size = other.buffer.getSize();
    if (size > 0) buffer.write(other.buffer.getBuffer(), size);
    buffer.seek(0, IStream::kSeekSet);
}

} // namespace tz
