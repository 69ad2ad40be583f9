// JsonArchive and UBJsonArchive: an attribute list as one JSON or UBJSON object — nested lists as objects,
// queues as arrays and, with kTypedObjects, other objects as objects that name their class in "__typeid".
#pragma once

#include "foundation/storage/archive/Archive.h"
#include "platform/text/Json.h"

#include <cstdint>
#include <string>

namespace tz {

class MemoryStream;
class Variant;

/** Attribute names are written and read as UTF-8. Reading recreates typed objects only with kTypedObjects,
   and only through createObject, so the class filter applies and unknown classes leave an empty object
    reference behind. */
class JsonArchive : public Archive {
public:
    // Option bits (the archive's flags), for JSON and UBJSON alike unless said otherwise.
    /** JSON: every character outside ASCII is written escaped (the writer's kAsciiOnly). */
    static constexpr std::uint32_t kEscapeNonAscii = 2;
    /** Nested objects other than lists are written with their class in "__typeid" and made again from it
        when read. */
    static constexpr std::uint32_t kTypedObjects = 4;
    /** Reading keeps a key that occurs twice in one object twice (appended) instead of replacing it. */
    static constexpr std::uint32_t kKeepRepeatedKeys = 8;

    static constexpr const char* kMimeType = "application/json";
    /** The most objects and arrays open at once in a document, the top-level object included: a save
        fails before it opens a deeper one, and a load stops at one. So the deepest tree that saves, and
        loads back, has kMaxDepth - 1 lists nested below the top-level list (a queue is a level too). */
    static constexpr std::int32_t kMaxDepth = JsonParseLimits::kMaxDepth;

    /** Bounds for reading a document that comes from outside. A load that would pass one stops there and
        fails, with the reason in getLoadError(). */
    struct ReadLimits {
        /** The most objects, arrays and values the document may hold, the top-level object included;
            0 sets no bound. */
        std::int64_t maxElements = 0;
        /** The document must be one object: a top-level array fails the load. */
        bool objectOnly = false;
        /** A failed load is not written to the debug output: the caller reports it, once. */
        bool quiet = false;
    };

    using Archive::Archive;

    void setReadLimits(const ReadLimits& limits) { readLimits = limits; }
    const ReadLimits& getReadLimits() const { return readLimits; }
    /** Why the last load failed; empty after a load that succeeded. */
    const std::string& getLoadError() const { return loadError; }

    std::int32_t getFormat() const override { return kJson; }
    bool isUntyped() const override { return !hasOption(kTypedObjects); }
    /** Writes attributes as the top-level object; the name is not used. Encodes straight into the stream,
        without a writer of createWriter: the same bytes, and the same failures. A memory stream is written
        in place and doubles as it grows. */
    [[nodiscard]] bool saveObject(const char* name, Attributes& attributes) override;
    /** Reads one document into attributes (the name is not used). With kTypedObjects typed objects are made
        again, also after a failed parse; what was read before a failure stays in the list. The document
        is the whole rest of the stream: bytes after it fail the load. */
    [[nodiscard]] bool loadObject(const char* name, Attributes& attributes) override;

    /** A new writer on the stream, count 1, released by the caller. JSON: kEscapeNonAscii escapes every
       character outside ASCII. */
    [[nodiscard]] virtual IJsonWriter* createWriter();
    /** Writes list as an object under key (the key is not used at the top level and in arrays). */
    [[nodiscard]] bool writeAttributes(IJsonWriter& writer, const char* key, const Attributes& list);

    /** A new memory stream (the caller owns its reference) holding attributes as JSON written with
        kEscapeNonAscii, positioned at its start. A failed save leaves what was written. */
    [[nodiscard]] static MemoryStream* saveToMemoryStream(Attributes& attributes);
    /** Rewinds stream and reads it as JSON without options. */
    [[nodiscard]] static bool loadFromStream(Attributes& attributes, IStream& stream);

protected:
    virtual tresult parse(IJsonHandler& handler, JsonParseError& error);
    virtual const char* getFormatName() const { return "JSON"; }

    /** The walk (defined and used in JsonArchive.cpp), for a writer of createWriter or an output that
        encodes by itself. key null: the list is the top-level value or an array item, which have no key.
        level: the containers open once this list is, the top-level object being level 1. */
    template <class Output>
    bool writeList(Output& out, const char* key, const Attributes& list, std::int32_t level);
    /** level: the containers open around the value. */
    template <class Output>
    bool writeValue(Output& out, const char* key, const Variant& value, std::int32_t level);

private:
    ReadLimits readLimits;
    std::string loadError;
};

class UBJsonArchive : public JsonArchive {
public:
    /** Option bit: doubles that a 32-bit float holds exactly are written as 32-bit floats (the writer's
        kCompactFloats). */
    static constexpr std::uint32_t kCompactFloats = 16;

    static constexpr const char* kMimeType = "application/ubjson";

    using JsonArchive::JsonArchive;

    std::int32_t getFormat() const override { return kUBJson; }
    /** UBJSON: kCompactFloats writes doubles that a 32-bit float holds exactly as 32-bit floats. */
    [[nodiscard]] IJsonWriter* createWriter() override;
    /** Encodes straight into the stream, without a writer of createWriter: the same bytes, and the same
        failures. */
    [[nodiscard]] bool saveObject(const char* name, Attributes& attributes) override;

protected:
    tresult parse(IJsonHandler& handler, JsonParseError& error) override;
    const char* getFormatName() const override { return "UBJSON"; }
};

} // namespace tz
