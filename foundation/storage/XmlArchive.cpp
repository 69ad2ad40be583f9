/*
 * Turns attribute lists into XML and back. Saving is recursive: DocumentWriter puts plain values
 * into the start tag, then goes through the list again for nested objects, which save their state
 * into a temporary list that is written the same way. Loading follows parser callbacks:
 * DocumentReader keeps a stack of frames, one per open element, and builds an object at its end
 * tag, when its children are already in its list. Both sides share the number marker, the id
 * attribute and the use of option 1, so a change to one needs its counterpart in the other.
 */
#include "foundation/storage/XmlArchive.h"

#include "foundation/objects/AttributeQueue.h"
#include "foundation/objects/Attributes.h"
#include "foundation/objects/Debug.h"
#include "foundation/objects/ObjectRef.h"
#include "foundation/objects/Storage.h"
#include "foundation/objects/String.h"
#include "foundation/storage/XmlContentHandler.h"
#include "platform/text/TextEncoding.h"
#include "platform/text/Xml.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace tz {

namespace {

constexpr char16_t kNumberMarker = 0xFFF9;
// Holds the key of a nested object or queue in its parent. The reader matches this literal text,
// prefix included.
constexpr const char* kIdAttribute = "x:id";

/** A text object lent to the writer or dictionary. */
IString* textOf(const String& text) { return text.getText(); }

// ---- saving ------------------------------------------------------------------------------------------

class DocumentWriter {
public:
    DocumentWriter(XmlArchive& archive, IXmlWriter& writer)
        : archive(archive), writer(writer),
          cdataEncoding(archive.hasOption(Archive::kOption1) ? kEncodingUTF8 : 0) {}

    bool writeElement(const char* name, const char* key, const Attributes& list);

private:
    XmlArchive& archive;
    IXmlWriter& writer;
    // Loading consults the same option to choose between UTF-8 bytes and two bytes per UTF-16
    // unit, so a stream keeps its bytes only if both sides use the same setting.
    const TextEncoding cdataEncoding;
    std::int32_t depth = 0;

    bool writeObjectElement(const char* key, Object& object);
    bool writeQueue(const char* name, const AttributeQueue& queue);
    bool writeCData(Object& object);
    /** The value's text, with the marker in front of a string that would read back as another number. */
    static String textForAttribute(const Variant& value);
};

/** Keeps the nesting depth of a write for the length of a scope. */
struct DepthGuard {
    std::int32_t& depth;
    explicit DepthGuard(std::int32_t& depth) : depth(depth) { ++depth; }
    ~DepthGuard() { --depth; }
};

// Runs the text through the same parser that loading uses and compares the result. "12" parses to
// a number that prints as "12" again, so it stays unmarked and loads as a number with the same
// text. "007" would parse to 7 and print as "7", so it gets the marker.
String DocumentWriter::textForAttribute(const Variant& value) {
    String text;
    value.toString(text);
    if (!value.isString()) return text;
    Variant parsed;
    ZorvParseVariantString(parsed, text.getCharacters(), text.length());
    if (parsed.isString()) return text;
    String readBack;
    parsed.toString(readBack);
    if (readBack == text) return text;
    String marked;
    marked.appendCharacters(&kNumberMarker, 1);
    return marked.append(text);
}

// Writes one list as an element, in two passes, because a start tag needs its attributes complete
// before any child can follow. Returns false at the first failure, which ends the whole save.
bool DocumentWriter::writeElement(const char* name, const char* key, const Attributes& list) {
    DepthGuard guard(depth);
    // The root has depth 1, so 256 nested calls pass and the next is refused. "List" and "Data"
    // elements do not count, as they are written without coming through here.
    if (depth > XmlArchive::kMaxDepth) return false; // a list that holds itself, or close to it

    ObjectRef<IStringDictionary> attributes;
    attributes.adopt(ZorvCreateStringDictionary());
    // No element is open only at the root, so the namespace is declared once per document.
    if (archive.hasOption(Archive::kOption2) && !writer.isElementOpen())
        attributes->setEntry(textOf(String("xmlns:x")), textOf(String(XmlArchive::kNamespaceURI)));
    // The root and queue items pass an empty key and get no id.
    if (key && *key) attributes->setEntry(textOf(String(kIdAttribute)), textOf(String(key)));

    const std::int32_t count = list.countAttributes();
    bool hasObjects = false;
    for (std::int32_t i = 0; i < count; ++i) {
        const Attribute* entry = list.entryAt(i);
        if (entry->getValue().isObject()) {
            hasObjects = true;
            continue;
        }
        attributes->setEntry(textOf(String(entry->getName().str())),
                             textOf(textForAttribute(entry->getValue())));
    }

    const String elementName(name);
    if (!hasObjects) return writer.writeElement(textOf(elementName), attributes, nullptr) == kResultOk;
    if (writer.startElement(textOf(elementName), attributes) != kResultOk) return false;

    for (std::int32_t i = 0; i < count; ++i) {
        const Attribute* entry = list.entryAt(i);
        const Variant& value = entry->getValue();
        if (!value.isObject() || !value.asObject()) continue; // a null object writes nothing
        Object* object = Object::castFrom(value.asUnknown());
        // An object that is not a foundation Object cannot be saved and fails the document rather
        // than being dropped silently.
        if (!object) return false;
        const char* entryName = entry->getName().str();
        bool written;
        // Tested before the "CDATA" name, so a queue stored under that key still becomes a "List".
        if (object->canCast(AttributeQueue::typeInfo))
            written = writeQueue(entryName, *static_cast<AttributeQueue*>(object));
        else if (std::strcmp(entryName, "CDATA") == 0)
            written = writeCData(*object);
        else
            written = writeObjectElement(entryName, *object);
        if (!written) return false;
    }
    return writer.endElement(textOf(elementName)) == kResultOk;
}

// An attribute list is written as it stands; another object first saves itself into a temporary
// list, which then becomes an element named by its class. The call back into writeElement is what
// counts the nesting depth.
bool DocumentWriter::writeObjectElement(const char* key, Object& object) {
    if (object.isClass(Attributes::typeInfo))
        return writeElement("Attributes", key, static_cast<Attributes&>(object));
    Attributes state;
    if (!object.save(Storage(state, &archive))) return false;
    return writeElement(Archive::getClassName(object), key, state);
}

bool DocumentWriter::writeQueue(const char* name, const AttributeQueue& queue) {
    // An empty queue leaves no trace, so after loading its key is absent.
    if (queue.isEmpty()) return true;
    // Items of a nameless queue go straight into the parent element without a "List". The reader
    // puts children without an id into the queue under the empty key, which restores them.
    const bool named = name && *name;
    const String listName("List");
    if (named) {
        ObjectRef<IStringDictionary> attributes;
        attributes.adopt(ZorvCreateStringDictionary());
        attributes->setEntry(textOf(String(kIdAttribute)), textOf(String(name)));
        if (writer.startElement(textOf(listName), attributes) != kResultOk) return false;
    }
    const String dataName("Data");
    const String valueName("value");
    for (std::int32_t i = 0, n = queue.count(); i < n; ++i) {
        Object* item = queue.at(i);
        if (!item || !item->canCast(Attribute::typeInfo)) return false;
        const Variant& value = static_cast<Attribute*>(item)->getValue();
        if (value.isObject()) {
            // Null objects are left out, so the items behind them move up one place on loading.
            if (!value.asObject()) continue;
            Object* object = Object::castFrom(value.asUnknown());
            if (!object || !writeObjectElement("", *object)) return false;
            continue;
        }
        String text;
        value.toString(text); // queue items get no marker
        ObjectRef<IStringDictionary> attributes;
        attributes.adopt(ZorvCreateStringDictionary());
        attributes->setEntry(textOf(valueName), textOf(text));
        if (writer.writeElement(textOf(dataName), attributes, nullptr) != kResultOk) return false;
    }
    return !named || writer.endElement(textOf(listName)) == kResultOk;
}

// Fails the save if the object under "CDATA" offers no stream interface.
bool DocumentWriter::writeCData(Object& object) {
    ObjectRef<IStream> stream;
    stream.adopt(tz::queryInterface<IStream>(object.asUnknown()));
    return stream && writer.writeCData(stream, cdataEncoding) == kResultOk;
}

// ---- loading -----------------------------------------------------------------------------------------

/** UTF-16 to UTF-8, lone surrogates kept as they are. */
void appendUtf8(std::string& out, const char16_t* characters, std::int32_t length) {
    if (length <= 0) return;
    const std::u16string_view text(characters, static_cast<std::size_t>(length));
    // The loop has no step of its own: nextCodePoint moves i past the units it has read.
    for (std::size_t i = 0; i < text.size();)
        textcodec::appendUtf8(out, textcodec::nextCodePoint(text, i));
}

class DocumentReader final : public ConditionalContentHandler {
public:
    DocumentReader(XmlArchive& archive, const char* recordName, Attributes& list, std::int32_t maxElements)
        : archive(archive), recordName(recordName), elementsLeft(maxElements) {
        // The bottom frame stands for the space around the root and borrows the caller's list.
        // onEndElement does not pop it, so frames.back() is valid in each callback.
        frames.push_back({kOutside, &list, false, MutableCString(), MutableCString()});
    }

    // These flags tell loadObject why parsing stopped, since a callback can only return a plain
    // failure to the parser.
    bool rootRejected = false;
    bool rootSeen = false;
    bool tooManyElements = false;

protected:
    ~DocumentReader() override {
        // After an aborted parse, elements without an end tag are still on the stack, and their
        // new lists have no other owner.
        for (Frame& frame : frames)
            if (frame.owned) frame.list->release();
    }

    tresult onStartElement(const IString* name, const IStringDictionary* attributes) override;
    tresult onEndElement(const IString* name) override;
    tresult onCharacterData(const char16_t* characters, std::int32_t length, bool isCData) override;

private:
    enum Kind { kOutside, kRoot, kObject, kList };
    struct Frame {
        Kind kind;
        // The list that the element's content goes into. Root and "List" frames borrow the list of
        // the frame below; an object frame has its own.
        Attributes* list;
        bool owned; // an object element's new list, released unless it is handed on
        MutableCString name;
        MutableCString id;
    };

    XmlArchive& archive;
    const char* recordName;
    std::int32_t elementsLeft;
    std::vector<Frame> frames;

    static MutableCString asciiOf(const IString* text) {
        return MutableCString(String(const_cast<IString*>(text), false), kEncodingASCII);
    }
    static MutableCString idOf(const IStringDictionary* attributes) {
        const String key(kIdAttribute);
        return asciiOf(attributes ? attributes->lookupValue(key.getText()) : nullptr);
    }
    static void apply(const IStringDictionary* attributes, Attributes& list);
    void place(const Frame& child, Object* object);
};

void DocumentReader::apply(const IStringDictionary* attributes, Attributes& list) {
    const std::int32_t count = attributes ? attributes->countEntries() : 0;
    for (std::int32_t i = 0; i < count; ++i) {
        const MutableCString key = asciiOf(attributes->getKeyAt(i));
        // The id belongs to the parent, which uses it as the key in place; it is not a value of
        // this list.
        if (key == kIdAttribute) continue;
        const IString* text = attributes->getValueAt(i);
        const char16_t* characters = text->getCharacters();
        const std::int32_t length = text->length();
        Variant value;
        // The marker is dropped and the rest is kept as a string without parsing: U+FFF9 followed
        // by "007" has length 4 and gives the 3 characters "007".
        if (length > 0 && characters[0] == kNumberMarker) {
            IString* rest = ZorvCreateString();
            rest->appendCharacters(characters + 1, length - 1);
            value.adoptString(rest);
        } else {
            ZorvParseVariantString(value, characters, length);
        }
        list.setAttribute(key.str(), value);
    }
}

tresult DocumentReader::onStartElement(const IString* name, const IStringDictionary* attributes) {
    // With a limit of 3 the counter goes 2, 1, 0, and the fourth element takes it to -1 and stops
    // the parse.
    if (--elementsLeft < 0) {
        tooManyElements = true;
        return kResultFailed;
    }
    // This reference must not be used after a push_back, which may move the frames; the code below
    // therefore goes through frames.back() or the new list.
    Frame& top = frames.back();
    MutableCString elementName = asciiOf(name);
    if (top.kind == kOutside) {
        if (!(elementName == recordName)) {
            rootRejected = true;
            return kResultFailed;
        }
        rootSeen = true;
        // The root shares the caller's list, so values arrive there while parsing is still under
        // way.
        frames.push_back({kRoot, top.list, false, std::move(elementName), MutableCString()});
        apply(attributes, *frames.back().list);
    } else if (elementName == "List") {
        // A "List" has no list of its own: its items are queued in the parent's list under the id
        // kept here.
        frames.push_back({kList, top.list, false, std::move(elementName), idOf(attributes)});
    } else {
        // "Data" elements come this way too; their list lives only until the end tag reads "value"
        // from it.
        auto* list = new Attributes;
        frames.push_back({kObject, list, true, std::move(elementName), idOf(attributes)});
        apply(attributes, *list);
    }
    return kResultOk;
}

// Must run after the child's frame is popped, as it takes the top frame for the parent. The
// caller's reference to object passes to the parent's list. Inside a "List" the list's id is the
// key and the child's own id is ignored.
void DocumentReader::place(const Frame& child, Object* object) {
    const Frame& parent = frames.back();
    Variant holder;
    holder.setObject(object);
    if (parent.kind == kList)
        parent.list->queueAttribute(parent.id.str(), holder, IAttributes::kAdopt);
    else if (!child.id.isEmpty())
        parent.list->setAttribute(child.id.str(), holder, IAttributes::kAdopt);
    else
        parent.list->queueAttribute("", holder, IAttributes::kAdopt);
}

tresult DocumentReader::onEndElement(const IString*) {
    if (frames.size() <= 1) return kResultOk; // an end tag whose start was switched off
    // Once popped, the list is out of the destructor's reach, so each path below has to release it
    // or hand it on.
    Frame child = std::move(frames.back());
    frames.pop_back();
    // Root and "List" frames own nothing, and their content was stored as it arrived.
    if (child.kind != kObject) return kResultOk;

    const Frame& parent = frames.back();
    if (child.name == "Data") {
        Variant value;
        child.list->getAttribute(value, "value");
        parent.list->queueAttribute(parent.kind == kList ? parent.id.str() : "", value, IAttributes::kShare);
        // Released only after queueing, because value was read from this list.
        child.list->release();
        return kResultOk;
    }
    if (child.name == "Attributes") {
        place(child, child.list); // the list is the object: its reference passes on
        return kResultOk;
    }
    Object* object = archive.createObject(child.name.str());
    // The list is complete here, since nested elements end before their parent. A class that
    // cannot be created, or an object that fails to load, drops only this element and parsing goes
    // on.
    if (object && !object->load(Storage(*child.list, &archive))) {
        object->release();
        object = nullptr;
    }
    child.list->release();
    if (object) place(child, object);
    return kResultOk;
}

tresult DocumentReader::onCharacterData(const char16_t* characters, std::int32_t length, bool isCData) {
    const Frame& top = frames.back();
    // Ordinary text, such as the line breaks between elements, is ignored.
    if (!isCData || top.kind == kOutside) return kResultOk;

    ObjectRef<IStream> stream;
    Variant current;
    // A second CDATA section in the same element finds the stream of the first and is appended to
    // it. A plain value under that key is replaced by a stream.
    if (top.list->getAttribute(current, "CDATA") && current.isObject())
        stream.adopt(tz::queryInterface<IStream>(current.asUnknown()));
    if (!stream) {
        auto* created = new MemoryStreamObject;
        // Assigned rather than adopted, because the new object's first reference goes to the list
        // through kAdopt below.
        stream = static_cast<IStream*>(created);
        Variant holder;
        holder.setObject(created);
        top.list->setAttribute("CDATA", holder, IAttributes::kAdopt);
    }
    stream->seek(0, IStream::kSeekEnd);
    std::int32_t written;
    if (archive.hasOption(Archive::kOption1)) {
        std::string bytes;
        appendUtf8(bytes, characters, length);
        written = stream->write(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    } else {
        std::string bytes;
        bytes.reserve(static_cast<std::size_t>(length) * 2);
        for (std::int32_t i = 0; i < length; ++i) {
            // Low byte first, whatever the machine's byte order: U+20AC is stored as AC 20.
            bytes.push_back(static_cast<char>(characters[i] & 0xFF));
            bytes.push_back(static_cast<char>(characters[i] >> 8));
        }
        written = stream->write(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    }
    return written < 0 ? kResultFailed : kResultOk;
}

} // namespace

// ---- XmlArchive --------------------------------------------------------------------------------------

bool XmlArchive::saveObject(const char* recordName, Attributes& attributes) {
    // The record name becomes the root element's name, which loadObject later compares, so it
    // cannot be empty.
    if (!recordName || !*recordName) return false;
    ObjectRef<IXmlWriter> writer;
    writer.adopt(ZorvCreateXmlWriter());
    if (!writer || writer->beginDocument(&stream, kEncodingUTF8) != kResultOk) return false;
    DocumentWriter document(*this, *writer);
    if (!document.writeElement(recordName, "", attributes)) return false;
    return writer->endDocument() == kResultOk;
}

// On failure the caller's list may already hold values, because the root element fills it
// directly.
bool XmlArchive::loadObject(const char* recordName, Attributes& attributes) {
    if (!recordName || !*recordName) return false;
    ObjectRef<IXmlParser> parser;
    parser.adopt(ZorvCreateXmlParser());
    if (!parser) return false;
    ObjectRef<DocumentReader> reader;
    reader.adopt(new DocumentReader(*this, recordName, attributes, readMaxElements));
    // parse receives no handler, so the reader has to be connected before it runs.
    reader->setParser(parser);
    parser->setOption(hasOption(kOption8) ? 1 : 0);
    parser->setLimits(readMaxDepth, readMaxBytes);

    const tresult result = parser->parse(&stream);
    reader->setParser(nullptr);
    if (result == kResultOk) return true;
    // Keeps a partial result only if the right root was found. Elements still open at the failure
    // are lost, as their objects are built at the end tag.
    if (!reader->rootRejected && reader->rootSeen && hasOption(kOption4)) return true;
    const std::string message = String(const_cast<IString*>(parser->getErrorMessage()), false).toUTF8();
    // The reader's own reasons come first, since the parser knows only that a callback failed.
    if (reader->rootRejected)
        debugWarning("XML document is not a \"%s\" record\n", recordName);
    else if (reader->tooManyElements)
        debugWarning("XML document \"%s\" has more than %d elements\n", recordName, readMaxElements);
    else
        debugWarning("XML document \"%s\" could not be read: %s\n", recordName, message.c_str());
    return false;
}

// ---- MemoryStreamObject ------------------------------------------------------------------------------

DEFINE_CLASS(MemoryStreamObject, Object, "MemoryStreamObject");
CLASS_INITIALIZER(MemoryStreamObject) = ClassDescription::Initializer(MemoryStreamObject::typeInfo).done();

MemoryStreamObject::MemoryStreamObject(const MemoryStreamObject& other) : Object(other), IMemoryStream() {
    const std::int32_t size = other.buffer.getSize();
    if (size > 0) buffer.write(other.buffer.getBuffer(), size);
    // Writing left the position at the end; without this a clone would have nothing to read.
    buffer.seek(0, IStream::kSeekSet);
}

tresult MemoryStreamObject::queryInterface(const UID& iid, void** out) {
    if (iid == IStream::iid || iid == IMemoryStream::iid) {
        // The caller receives a counted reference, which writeCData and onCharacterData take over
        // with adopt.
        retain();
        *out = static_cast<IMemoryStream*>(this);
        return kResultOk;
    }
    return Object::queryInterface(iid, out);
}

} // namespace tz
