// XmlArchive: attribute lists, with everything nested in them, as XML documents; MemoryStreamObject:
// a memory stream that an attribute list can hold, such as the character data of an element ("CDATA").
#pragma once

#include "foundation/storage/archive/Archive.h"
#include "foundation/storage/archive/MemoryStream.h"

#include <cstdint>

namespace tz {

class PersistentAttributes;

/** Plain values become XML attributes of their list's element; nested objects become child elements
    named by their class, with the key in "x:id"; queues become "List" elements (plain items as "Data"
    with "value"); a stream under "CDATA" becomes the element's character data. A string that would read
    back as a number of another text form ("007") is written with U+FFF9 in front.

    Names are UTF-8 bytes, kept as they are both ways. A name that cannot stand as it is gets the one
    escape of this format: "x:_" followed by the name's bytes, ASCII letters, digits, "-" and "." as
    they are and every other byte as "_" with two upper-case hex digits ("my key" is "x:_my_20key", the
    empty name "x:_", "a:b" "x:_a_3Ab"). An entry name is escaped when it is not valid UTF-8, not an XML
    name, or holds a ":" (the prefixes belong to the archive's own "x:id" and "xmlns:x"); a key in
    "x:id" when it is not valid UTF-8, holds a character XML cannot carry, or begins with "x:_". Reading
    undoes exactly what this writes; any other name is taken as it stands.

    Reading creates nested objects through Archive::createObject, so the class filter applies; elements
    of unknown or refused classes are skipped. A document that is malformed, too deep or too large fails
    to load, with a warning, unless kKeepPartial keeps what was read.

    Saving keeps to what reading takes: no element is nested deeper than kMaxDepth (the root counts, and
    so do "List" and "Data" elements), a list or object that holds itself is refused, and with a class
    filter set only objects that reading would make again (listed, creatable and allowed) are written.
    Anything else fails the save, or with setSkipUnwritable is left out with a warning. */
class XmlArchive : public Archive {
public:
    // Option bits (the archive's flags).
    /** "CDATA" streams hold UTF-8, both ways; without it, 16-bit little-endian characters. */
    static constexpr std::uint32_t kCDataUtf8 = 1;
    /** The root element declares the namespace of "x:" (kNamespaceURI). */
    static constexpr std::uint32_t kDeclareNamespace = 2;
    /** A document that the parser rejects part way still loads, with what was read before. */
    static constexpr std::uint32_t kKeepPartial = 4;
    /** Text that holds only white space reaches the reader too (the parser's kKeepWhitespace). */
    static constexpr std::uint32_t kKeepWhitespace = 8;

    /** The value of "xmlns:x" (kDeclareNamespace); readers do not check it. */
    static constexpr const char* kNamespaceURI = "urn:zadavu:archive:attributes";
    /** The prefix of an escaped name. */
    static constexpr const char* kEscapePrefix = "x:_";
    /** Element nesting, the same limit for writing and reading. */
    static constexpr std::int32_t kMaxDepth = 256;
    /** Each element read becomes objects many times its size, so their number is bounded too. */
    static constexpr std::int32_t kMaxElements = 1000000;

    explicit XmlArchive(IStream& stream, std::uint32_t flags = 0, const char* name = nullptr)
        : Archive(stream, flags, name) {}

    std::int32_t getFormat() const override { return kXml; }
    [[nodiscard]] bool saveObject(const char* name, Attributes& attributes) override;
    [[nodiscard]] bool loadObject(const char* name, Attributes& attributes) override;
    /** loadInstance(name, list), quicker for the form a PersistentAttributes saves alone: a root of only
        "Attribute" elements, each with an "id" and a "value", read with no object per element. Any
        other document is read again from the start through loadInstance. */
    [[nodiscard]] bool loadAttributeList(const char* name, PersistentAttributes& list);

    /** Reading limits: element nesting, document size and number of elements (values below 1 keep the
        defaults: 256 levels, the parser's size limit, a million elements). */
    void setReadLimits(std::int32_t maxDepth, std::int64_t maxBytes, std::int32_t maxElements = 0) {
        readMaxDepth = maxDepth > 0 ? maxDepth : kMaxDepth;
        readMaxBytes = maxBytes;
        readMaxElements = maxElements > 0 ? maxElements : kMaxElements;
    }

    /** Entries that cannot be written (see above) are left out with a warning and the rest is saved,
        instead of failing the whole save. Only a failing stream then fails it. */
    void setSkipUnwritable(bool skip) { skipUnwritable = skip; }
    bool skipsUnwritable() const { return skipUnwritable; }

private:
    bool skipUnwritable = false;
    std::int32_t readMaxDepth = kMaxDepth;
    std::int64_t readMaxBytes = 0;
    std::int32_t readMaxElements = kMaxElements;
};

/** A counted memory stream that is also an Object, so a Variant (and so an attribute list) can hold it.
    queryInterface answers IStream and IMemoryStream with the stream face. Not creatable by name. */
class MemoryStreamObject : public MemoryStreamFaces<Implements<Object, IMemoryStream, IStream>> {
    DECLARE_CLASS(MemoryStreamObject, Object)
public:
    MemoryStreamObject() = default;
    /** A copy of other's bytes, positioned at the start. */
    MemoryStreamObject(const MemoryStreamObject& other);
    MemoryStreamObject& operator=(const MemoryStreamObject&) = delete;

    Object* clone() const override { return new MemoryStreamObject(*this); }
};

} // namespace tz
