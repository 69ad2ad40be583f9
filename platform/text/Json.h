// JSON and UBJSON for the attribute archives: streaming writers onto a byte stream and event parsers that
// hand a document's structure to a handler as they read it.
#pragma once

#include "platform/base/Stream.h"
#include "platform/base/Unknown.h"
#include "platform/base/VariantData.h"

#include <cstdint>
#include <string>

namespace tz {

/** Receives the structure of a document while it is parsed. Keys are UTF-8, terminated and free of zero
    bytes; the key is "" at the top level and for array elements. Returning false stops the parse. */
class IJsonHandler {
public:
    virtual bool beginObject(const char* key) = 0;
    virtual bool endObject() = 0;
    virtual bool beginArray(const char* key) = 0;
    virtual bool endArray() = 0;
    /** value is empty (null), an integer (true and false arrive as 1 and 0), a double, or a string that is
        only borrowed for the call: a handler that keeps it retains it. */
    virtual bool setValue(const char* key, const VariantData& value) = 0;

protected:
    ~IJsonHandler() = default;
};

/** Writes one document as a sequence of calls. Keys are UTF-8 C strings (null counts as ""); they are
    written for members of objects and ignored at the top level and inside arrays. Every operation answers
    false once the writer has failed (misplaced call, nesting deeper than JsonParseLimits::kMaxDepth, text
    that cannot be encoded, a short write); the
    writer then writes nothing more. Output is buffered: flush hands it to the stream. */
class IJsonWriter : public IUnknown {
public:
    static constexpr UID iid{0x1D0C8E52, 0x7A3B, 0x4F0E, 0x9B, 0x61, 0x2C, 0x44, 0x8E, 0x13, 0x5F, 0xA7};

    /** JSON writer option: every character outside ASCII is escaped (\uXXXX), so the text is plain ASCII. */
    static constexpr std::int32_t kAsciiOnly = 1;
    /** UBJSON writer option: a double that a 32-bit float holds exactly is written as one (marker 'd'). */
    static constexpr std::int32_t kCompactFloats = 2;

    virtual bool beginObject(const char* key) = 0;
    /** Closes the innermost container, which must be an object; the key is not used. */
    virtual bool endObject(const char* key) = 0;
    virtual bool beginArray(const char* key) = 0;
    virtual bool endArray(const char* key) = 0;
    /** An empty value (and an object value) is written as null, integers as integers, doubles as floating
        point numbers (JSON: NaN and infinities as null), strings as UTF-8. A text with an unpaired
        surrogate cannot be written. */
    virtual bool writeValue(const char* key, const VariantData& value) = 0;
    /** Writes out what is buffered; false when the writer has failed at any point. */
    virtual bool flush() = 0;

protected:
    ~IJsonWriter() = default;
};

/** A new JSON writer on stream (count 1); options 0 or kAsciiOnly. The stream must outlive the writer. */
IJsonWriter* ZorvJsonStringify(IStream& stream, std::int32_t options);
/** A new UBJSON writer on stream (count 1); options 0 or kCompactFloats. */
IJsonWriter* ZorvUBJsonWrite(IStream& stream, std::int32_t options);

/** Why a parse stopped. */
struct JsonParseError {
    /** Bytes read from the stream when the parse stopped. */
    std::int64_t position = 0;
    std::string message;
};

/** Limits every parse keeps, so that hostile documents end with an error instead of exhausting the
    stack, the memory or the processor. */
struct JsonParseLimits {
    /** The most objects and arrays open at once, the top-level one included: a deeper one stops the
        parse, and the writers refuse to open it, so that whatever they write reads back. */
    static constexpr std::int32_t kMaxDepth = 256;
    /** UBJSON can declare long runs of values that take no bytes at all (typed arrays of nulls or
        booleans); a document may deliver at most this many events per byte read, plus kEventAllowance. */
    static constexpr std::int64_t kEventsPerByte = 64;
    static constexpr std::int64_t kEventAllowance = 4096;
};

/** Parses the whole rest of the stream as one JSON document (UTF-8, no comments, nothing but white space
    after it) and reports it to handler; kResultOk, or kResultFailed with error filled in when the text is
    malformed, a limit is passed, a string is not valid UTF-8, a key holds a zero byte, or the handler
    refused an event. The stream is read in blocks, never as a whole. */
tresult ZorvJsonParse(IStream& stream, IJsonHandler& handler, JsonParseError* error = nullptr);
/** The same for one UBJSON document. */
tresult ZorvUBJsonParse(IStream& stream, IJsonHandler& handler, JsonParseError* error = nullptr);

} // namespace tz
