// XmlArchive: attribute lists, with everything nested in them, as XML documents; MemoryStreamObject:
// a memory stream that an attribute list can hold, such as the character data of an element ("CDATA").
#pragma once

#include "foundation/storage/Archive.h"
#include "foundation/storage/MemoryStream.h"

#include <cstdint>

namespace tz {

/** Plain values become XML attributes of their list's element; nested objects become child elements
    named by their class, with the key in "x:id"; queues become "List" elements (plain items as "Data"
    with "value"); a stream under "CDATA" becomes the element's character data. A string that would read
    back as a number of another text form ("007") is written with U+FFF9 in front.
    Reading creates nested objects through Archive::createObject, so the class filter applies; elements
    of unknown or refused classes are skipped. A document that is malformed, too deep or too large fails
    to load, with a warning, unless option 4 keeps what was read. */
class XmlArchive : public Archive {
public:
    /** The value of "xmlns:x" (option 2); readers do not check it. */
    static constexpr const char* kNamespaceURI = "urn:zadavu:archive:attributes";
    static constexpr std::int32_t kMaxDepth = 256;
    /** Each element read becomes objects many times its size, so their number is bounded too. */
    static constexpr std::int32_t kMaxElements = 1000000;

    explicit XmlArchive(IStream& stream, std::uint32_t flags = 0, const char* name = nullptr)
        : Archive(stream, flags, name) {}

    std::int32_t getFormat() const override { return kXml; }
    bool saveObject(const char* name, Attributes& attributes) override;
    bool loadObject(const char* name, Attributes& attributes) override;

    /** Reading limits: element nesting, document size and number of elements (values below 1 keep the
        defaults: 256 levels, the parser's size limit, a million elements). */
    void setReadLimits(std::int32_t maxDepth, std::int64_t maxBytes, std::int32_t maxElements = 0) {
        readMaxDepth = maxDepth > 0 ? maxDepth : kMaxDepth;
        readMaxBytes = maxBytes;
        readMaxElements = maxElements > 0 ? maxElements : kMaxElements;
    }

private:
    std::int32_t readMaxDepth = kMaxDepth;
    std::int64_t readMaxBytes = 0;
    std::int32_t readMaxElements = kMaxElements;
};

/** A counted memory stream that is also an Object, so a Variant (and so an attribute list) can hold it.
    queryInterface answers IStream and IMemoryStream with the stream face. Not creatable by name. */
class MemoryStreamObject : public Object, public IMemoryStream {
    DECLARE_CLASS(MemoryStreamObject, Object)
public:
    MemoryStreamObject() = default;
    /** A copy of other's bytes, positioned at the start. */
    MemoryStreamObject(const MemoryStreamObject& other);
    MemoryStreamObject& operator=(const MemoryStreamObject&) = delete;

    tresult queryInterface(const UID& iid, void** out) override;
    std::int32_t retain() override { return Object::retain(); }
    std::int32_t release() override { return Object::release(); }
    Object* clone() const override { return new MemoryStreamObject(*this); }

    std::int32_t read(void* destination, std::int32_t count) override {
        return buffer.read(destination, count);
    }
    std::int32_t write(const void* source, std::int32_t count) override {
        return buffer.write(source, count);
    }
    std::int64_t tell() override { return buffer.tell(); }
    bool isSeekable() const override { return true; }
    std::int64_t seek(std::int64_t offset, std::int32_t mode) override { return buffer.seek(offset, mode); }
    void* getBuffer() override { return buffer.getBuffer(); }
    std::int32_t getSize() const override { return buffer.getSize(); }
    bool setSize(std::int32_t size) override { return buffer.setSize(size); }
    bool allocate(std::int32_t capacity) override { return buffer.allocate(capacity); }

private:
    MemoryStreamBuffer buffer;
};

} // namespace tz
