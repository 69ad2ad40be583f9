// JsonArchive and UBJsonArchive: an attribute list as one JSON or UBJSON object — nested lists as objects,
// queues as arrays and, with option 4, other objects as objects that name their class in "__typeid".
#pragma once

#include "foundation/storage/archive/Archive.h"
#include "platform/text/Json.h"

#include <cstdint>

namespace tz {

class MemoryStream;
class Variant;

/** Attribute names are written and read as UTF-8. Reading recreates typed objects only with option 4, and
    only through createObject, so the class filter applies and unknown classes leave an empty object
    reference behind. */
class JsonArchive : public Archive {
public:
    static constexpr const char* kMimeType = "application/json";
    /** The most objects and arrays open at once in a document, the top-level object included: a save
        fails before it opens a deeper one, and a load stops at one. So the deepest tree that saves, and
        loads back, has kMaxDepth - 1 lists nested below the top-level list (a queue is a level too). */
    static constexpr std::int32_t kMaxDepth = JsonParseLimits::kMaxDepth;

    using Archive::Archive;

    std::int32_t getFormat() const override { return kJson; }
    bool isUntyped() const override { return !hasOption(kOption4); }
    /** Writes attributes as the top-level object; the name is not used. */
    bool saveObject(const char* name, Attributes& attributes) override;
    /** Reads one document into attributes (the name is not used). With option 4 typed objects are made
        again, also after a failed parse; what was read before a failure stays in the list. The document
        is the whole rest of the stream: bytes after it fail the load. */
    bool loadObject(const char* name, Attributes& attributes) override;

    /** A new writer on the stream, count 1, released by the caller. JSON: option 2 escapes every character
        outside ASCII. */
    virtual IJsonWriter* createWriter();
    /** Writes list as an object under key (the key is not used at the top level and in arrays). */
    bool writeAttributes(IJsonWriter& writer, const char* key, const Attributes& list);

    /** A new memory stream (the caller owns its reference) holding attributes as JSON written with option
        2, positioned at its start. A failed save leaves what was written. */
    static MemoryStream* saveToMemoryStream(Attributes& attributes);
    /** Rewinds stream and reads it as JSON without options. */
    static bool loadFromStream(Attributes& attributes, IStream& stream);

protected:
    virtual tresult parse(IJsonHandler& handler, JsonParseError& error);
    virtual const char* getFormatName() const { return "JSON"; }

private:
    /** level: the containers open once this list is, the top-level object being level 1. */
    bool writeList(IJsonWriter& writer, const char* key, const Attributes& list, std::int32_t level);
    /** level: the containers open around the value. */
    bool writeValue(IJsonWriter& writer, const char* key, const Variant& value, std::int32_t level);
};

class UBJsonArchive : public JsonArchive {
public:
    static constexpr const char* kMimeType = "application/ubjson";

    using JsonArchive::JsonArchive;

    std::int32_t getFormat() const override { return kUBJson; }
    /** UBJSON: option 16 writes doubles that a 32-bit float holds exactly as 32-bit floats. */
    IJsonWriter* createWriter() override;

protected:
    tresult parse(IJsonHandler& handler, JsonParseError& error) override;
    const char* getFormatName() const override { return "UBJSON"; }
};

} // namespace tz
