#include "platform/text/Json.h"

#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/text/TextEncoding.h"
#include "platform/text/TextString.h"
#include "platform/text/Utf.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <exception>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tz {

char* json::putEscapedUtf8(char* to, const char* bytes, std::size_t length, bool asciiOnly) {
    const std::string_view text(bytes, length);
    for (std::size_t i = 0; i < length;) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte < 0x80 && kPlain[byte]) {
            *to++ = static_cast<char>(byte);
            ++i;
        } else {
            to = escape(to, textcodec::nextUtf8(text, i), asciiOnly); // valid, as the caller checked
        }
    }
    return to;
}

namespace {

// ---- writers -------------------------------------------------------------------------------------------

/** The bytes waiting for the stream. A writer asks for room for the most a piece can take, writes through
    the pointer and commits where it ended: one capacity check per piece instead of one per byte. */
class OutputBuffer {
public:
    explicit OutputBuffer(std::size_t capacity)
        : bytes(std::make_unique_for_overwrite<char[]>(capacity)), capacity(capacity) {}

    /** Room for count more bytes, valid until the next call. */
    char* room(std::size_t count) {
        if (count > capacity - used) grow(count);
        return bytes.get() + used;
    }
    /** Takes the bytes up to end (a pointer into the last room) as written. */
    void commit(const char* end) { used = static_cast<std::size_t>(end - bytes.get()); }
    void put(char byte) {
        *room(1) = byte;
        ++used;
    }
    void append(const char* data, std::size_t count) {
        std::memcpy(room(count), data, count);
        used += count;
    }

    const char* data() const { return bytes.get(); }
    std::size_t size() const { return used; }
    bool empty() const { return used == 0; }
    void clear() { used = 0; }

private:
    std::unique_ptr<char[]> bytes;
    std::size_t capacity;
    std::size_t used = 0;

    void grow(std::size_t count) {
        const std::size_t wanted = std::max(capacity * 2, used + count);
        auto larger = std::make_unique_for_overwrite<char[]>(wanted);
        std::memcpy(larger.get(), bytes.get(), used);
        bytes = std::move(larger);
        capacity = wanted;
    }
};

/** Buffering, the container stack and the call-order rules both writers share; Format (the writer itself)
    supplies writeKey, writeSeparator and writeScalar, called directly rather than through a table. */
template <class Format>
class WriterBase : public Counted<IJsonWriter> {
public:
    explicit WriterBase(IStream& stream, std::int32_t options)
        : out(kFlushSize + 1024), options(options), stream(stream) {}
    ~WriterBase() override { flushBuffer(); }

    bool beginObject(const char* key) override {
        if (!enterContainer(key)) return false;
        out.put('{');
        return push(true);
    }
    bool endObject(const char*) override { return leave(true); }
    bool beginArray(const char* key) override {
        if (!enterContainer(key)) return false;
        out.put('[');
        return push(false);
    }
    bool endArray(const char*) override { return leave(false); }
    bool writeValue(const char* key, const VariantData& value) override {
        if (!enter(key)) return false;
        if (!format().writeScalar(value)) return fail();
        if (stack.empty()) rootDone = true;
        return maybeFlush();
    }
    bool flush() override {
        flushBuffer();
        return !failed;
    }

protected:
    // Small enough that the buffer stays in the processor's cache between filling and handing it on.
    static constexpr std::size_t kFlushSize = 16 * 1024;

    OutputBuffer out;
    const std::int32_t options;

    // Format's part: writeKey(key, length) writes a member key (object context only), false when the key
    // is no valid UTF-8; writeSeparator() what goes before an element that is not the first of its container,
    // writeScalar(value) a value that is no container.
    Format& format() { return static_cast<Format&>(*this); }

    bool maybeFlush() {
        if (out.size() >= kFlushSize) flushBuffer();
        return !failed;
    }
    bool fail() {
        failed = true;
        return false;
    }

private:
    enum : std::uint8_t { kObject = 1, kHasItems = 2 };

    IStream& stream;
    std::vector<std::uint8_t> stack;
    bool rootDone = false;
    bool failed = false;

    /** Checks the call's place, then writes what precedes a new element: separator and key. */
    bool enter(const char* key) {
        if (failed) return false;
        if (stack.empty()) return rootDone ? fail() : true; // one document holds one top-level value
        std::uint8_t& top = stack.back();
        if (top & kHasItems) format().writeSeparator();
        top |= kHasItems;
        if (top & kObject) {
            const char* name = key ? key : "";
            if (!format().writeKey(name, std::strlen(name))) return fail();
        }
        return true;
    }
    /** enter, for a container: the parsers read no deeper than JsonParseLimits::kMaxDepth. */
    bool enterContainer(const char* key) {
        if (stack.size() >= static_cast<std::size_t>(JsonParseLimits::kMaxDepth)) return fail();
        return enter(key);
    }
    bool push(bool object) {
        stack.push_back(object ? kObject : 0);
        return maybeFlush();
    }
    bool leave(bool object) {
        if (failed) return false;
        if (stack.empty() || ((stack.back() & kObject) != 0) != object) return fail();
        stack.pop_back();
        out.put(object ? '}' : ']');
        if (stack.empty()) rootDone = true;
        return maybeFlush();
    }
    void flushBuffer() {
        if (out.empty() || failed) {
            out.clear();
            return;
        }
        // In pieces a 32-bit count holds: one long text can fill the buffer past that.
        constexpr std::size_t kMostPerWrite = std::size_t{1} << 30;
        for (std::size_t done = 0; done < out.size() && !failed;) {
            const auto size = static_cast<std::int32_t>(std::min(kMostPerWrite, out.size() - done));
            if (stream.write(out.data() + done, size) != size) failed = true;
            done += static_cast<std::size_t>(size);
        }
        out.clear();
    }
};

class JsonWriter final : public WriterBase<JsonWriter> {
public:
    using WriterBase::WriterBase;

private:
    friend class WriterBase<JsonWriter>;

    bool asciiOnly() const { return (options & kAsciiOnly) != 0; }

    bool writeKey(const char* key, std::size_t length) {
        char* end =
            json::putKey([this](std::size_t count) { return out.room(count); }, key, length, asciiOnly());
        if (!end) return false;
        out.commit(end);
        return true;
    }
    void writeSeparator() { out.put(','); }

    bool writeScalar(const VariantData& value) {
        switch (value.kind()) {
        case VariantData::kInt:
            out.commit(json::putInteger(out.room(json::kMostForInteger), value.intValue));
            return true;
        case VariantData::kFloat:
            out.commit(json::putDouble(out.room(json::kMostForDouble), value.floatValue));
            return true;
        case VariantData::kString:
            if (!value.string) return quote(u"", 0);
            return quote(value.string->getCharacters(), static_cast<std::size_t>(value.string->length()));
        default:
            out.append("null", 4);
            return true;
        }
    }

    bool quote(const char16_t* text, std::size_t size) {
        // A text of one slice with nothing to escape (most are) is copied as it is.
        const bool oneSlice = size > 0 && size <= json::kSlice;
        char* to = out.room(oneSlice ? 1 + size : 1);
        *to = '"';
        if (oneSlice && json::copyWhenAllStand<true>(to + 1, text, size)) {
            out.commit(to + 1 + size);
            if (!maybeFlush()) return false; // where a slice is handed on
        } else {
            out.commit(to + 1);
            const auto room = [this](std::size_t count) { return out.room(count); };
            const auto handOn = [this](char* end) {
                out.commit(end);
                return maybeFlush();
            };
            if (!json::putEscapedText(room, handOn, text, size, asciiOnly())) return false;
        }
        out.put('"');
        return true;
    }
};

class UBJsonWriter final : public WriterBase<UBJsonWriter> {
public:
    using WriterBase::WriterBase;

private:
    friend class WriterBase<UBJsonWriter>;

    bool writeKey(const char* key, std::size_t length) {
        if (!ubjson::isAscii(key, length) && !textcodec::isValidUtf8({key, length})) return false;
        out.commit(ubjson::putKey(out.room(ubjson::kMostForNumber + length), key, length));
        return true;
    }
    void writeSeparator() {}

    bool writeScalar(const VariantData& value) {
        switch (value.kind()) {
        case VariantData::kInt:
            out.commit(ubjson::putNarrowest(out.room(ubjson::kMostForNumber), value.intValue));
            return true;
        case VariantData::kFloat:
            out.commit(ubjson::putDouble(out.room(ubjson::kMostForNumber), value.floatValue,
                                         (options & kCompactFloats) != 0));
            return true;
        case VariantData::kString: {
            const auto room = [this](std::size_t count) { return out.room(count); };
            char* end = value.string ? ubjson::putText(room, value.string->getCharacters(),
                                                       static_cast<std::size_t>(value.string->length()))
                                     : ubjson::putText(room, u"", 0);
            if (!end) return false;
            out.commit(end);
            return true;
        }
        default:
            out.put('Z');
            return true;
        }
    }
};

// ---- parsing -------------------------------------------------------------------------------------------

/** Reads the stream in blocks and counts the bytes taken. */
class StreamReader {
public:
    explicit StreamReader(IStream& stream) : stream(stream) {}

    /** For a document read straight from memory: its bytes count as taken from the start. */
    void takeWhole(std::int64_t size) {
        before = size;
        ended = true;
    }

    /** True when no byte is left; fetches the next block first when the current one is used up. */
    bool atEnd() { return position >= filled && !fill(); }
    char current() const { return buffer[position]; }
    void advance() { ++position; }
    std::int64_t consumed() const { return before + position; }

private:
    static constexpr std::int32_t kBlockSize = 16 * 1024; // lives on the stack of the parse

    IStream& stream;
    char buffer[kBlockSize];
    std::int32_t position = 0;
    std::int32_t filled = 0;
    std::int64_t before = 0;
    bool ended = false;

    bool fill() {
        if (ended) return false;
        before += filled;
        position = 0;
        filled = stream.read(buffer, kBlockSize);
        if (filled <= 0) {
            filled = 0;
            ended = true;
            return false;
        }
        return true;
    }
};

/** An input iterator over a StreamReader; the default one is the end. */
class StreamIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = char;

    StreamIterator() = default;
    explicit StreamIterator(StreamReader& reader) : reader(&reader) {}

    char operator*() const { return reader->current(); }
    StreamIterator& operator++() {
        reader->advance();
        return *this;
    }
    StreamIterator operator++(int) {
        StreamIterator before = *this;
        reader->advance();
        return before;
    }
    bool operator==(const StreamIterator& other) const { return done() == other.done(); }

private:
    StreamReader* reader = nullptr;
    bool done() const { return !reader || reader->atEnd(); }
};

/** The event receiver nlohmann's parsers call; it checks the limits and turns tokens into handler calls. */
class EventAdapter {
public:
    using number_integer_t = nlohmann::json::number_integer_t;
    using number_unsigned_t = nlohmann::json::number_unsigned_t;
    using number_float_t = nlohmann::json::number_float_t;
    using string_t = nlohmann::json::string_t;
    using binary_t = nlohmann::json::binary_t;

    EventAdapter(IJsonHandler& handler, const StreamReader& reader) : handler(handler), reader(reader) {}

    bool null() { return value(VariantData()); }
    bool boolean(bool flag) { return integer(flag ? 1 : 0); }
    bool number_integer(number_integer_t number) { return integer(number); }
    bool number_unsigned(number_unsigned_t number) {
        if (number <= static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max()))
            return integer(static_cast<std::int64_t>(number));
        VariantData data; // beyond 64-bit signed: kept as the nearest double
        data.type = VariantData::kFloat;
        data.floatValue = static_cast<double>(number);
        return value(data);
    }
    bool number_float(number_float_t number, const string_t&) {
        VariantData data;
        data.type = VariantData::kFloat;
        data.floatValue = number;
        return value(data);
    }
    bool string(string_t& text) {
        if (!handler.wantsText(pendingKey.c_str())) {
            // Checked all the same: whether a document parses does not depend on who reads it.
            if (!textcodec::isValidUtf8(text)) return stop("string is not valid UTF-8");
            return value(VariantData());
        }
        if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
            return stop("string too long");
        ObjectRef<IString> object; // made in one go, straight from the parser's bytes
        object.adopt(
            ZorvCreateStringFromCString(kEncodingUTF8, text.data(), static_cast<std::int32_t>(text.size())));
        if (!object) return stop("string is not valid UTF-8");
        VariantData data;
        data.type = VariantData::kString;
        data.string = object.get();
        return value(data);
    }
    bool binary(binary_t&) { return stop("binary values are not supported"); }

    bool start_object(std::size_t) {
        if (!enter()) return false;
        return handler.beginObject(takeKey().c_str()) || refused();
    }
    bool end_object() {
        --depth;
        return handler.endObject() || refused();
    }
    bool start_array(std::size_t) {
        if (!enter()) return false;
        return handler.beginArray(takeKey().c_str()) || refused();
    }
    bool end_array() {
        --depth;
        return handler.endArray() || refused();
    }
    bool key(string_t& name) {
        if (name.find('\0') != string_t::npos) return stop("key holds a zero byte");
        if (!textcodec::isValidUtf8(name)) return stop("key is not valid UTF-8");
        pendingKey.assign(name);
        return true;
    }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& exception) {
        if (message.empty()) {
            message = exception.what();
            errorPosition = static_cast<std::int64_t>(position);
        }
        return false;
    }

    const std::string& getMessage() const { return message; }
    /** The parser's byte position of its error; -1 when it reported none. */
    std::int64_t getErrorPosition() const { return errorPosition; }

private:
    IJsonHandler& handler;
    const StreamReader& reader;
    std::int64_t errorPosition = -1;
    std::string pendingKey;
    std::string scratchKey;
    std::string message;
    std::int32_t depth = 0;
    std::int64_t events = 0;

    bool stop(const char* reason) {
        if (message.empty()) message = reason;
        return false;
    }
    bool refused() { return stop("the receiver refused the document"); }

    /** Each event must be paid for with input (see JsonParseLimits). */
    bool count() {
        ++events;
        if (events > JsonParseLimits::kEventsPerByte * reader.consumed() + JsonParseLimits::kEventAllowance)
            return stop("document declares more values than it holds");
        return true;
    }
    bool enter() {
        if (!count()) return false;
        if (depth >= JsonParseLimits::kMaxDepth) return stop("document nested too deeply");
        ++depth;
        return true;
    }
    /** The key of the value now reported ("" in arrays), which is used up by it. */
    const std::string& takeKey() {
        scratchKey.swap(pendingKey);
        pendingKey.clear();
        return scratchKey;
    }
    bool integer(std::int64_t number) {
        VariantData data;
        data.type = VariantData::kInt;
        data.intValue = number;
        return value(data);
    }
    bool value(const VariantData& data) {
        if (!count()) return false;
        return handler.setValue(takeKey().c_str(), data) || refused();
    }
};

/** The parser's messages quote the bytes it read; they are shown as \xNN unless printable ASCII. */
std::string printable(const std::string& text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            out += c;
        } else {
            out += "\\x";
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        }
    }
    return out;
}

/** The unread bytes of a stream that holds its document in memory; empty for any other stream. */
std::string_view unreadMemory(IStream& stream) {
    const ObjectRef<IMemoryStream> memory = adoptRef(queryInterface<IMemoryStream>(&stream));
    if (!memory) return {};
    const auto* bytes = static_cast<const char*>(memory->getBuffer());
    const std::int64_t size = memory->getSize();
    const std::int64_t position = stream.tell();
    if (!bytes || position < 0 || position > size) return {};
    return {bytes + position, static_cast<std::size_t>(size - position)};
}

tresult parse(IStream& stream, IJsonHandler& handler, JsonParseError* error,
              nlohmann::json::input_format_t format) {
    StreamReader reader(stream);
    EventAdapter adapter(handler, reader);
    // A document in memory is parsed in place: the parser reads contiguous bytes far faster than through an
    // iterator, and nothing is copied.
    const std::string_view memory = unreadMemory(stream);
    const std::int64_t start = memory.empty() ? 0 : stream.tell();
    bool parsed = false;
    std::string failure;
    try {
        if (!memory.empty()) {
            reader.takeWhole(static_cast<std::int64_t>(memory.size()));
            parsed = nlohmann::json::sax_parse(memory.data(), memory.data() + memory.size(), &adapter, format,
                                               true);
            stream.seek(0, IStream::kSeekEnd);
        } else {
            parsed =
                nlohmann::json::sax_parse(StreamIterator(reader), StreamIterator(), &adapter, format, true);
        }
    } catch (const std::exception& exception) { // memory exhaustion and the like
        failure = exception.what();
    }
    if (parsed) return kResultOk;
    if (error) {
        error->position = !memory.empty() && adapter.getErrorPosition() >= 0
                              ? start + adapter.getErrorPosition()
                              : reader.consumed();
        error->message = printable(!adapter.getMessage().empty() ? adapter.getMessage()
                                   : !failure.empty()            ? failure
                                                                 : "malformed document");
    }
    return kResultFailed;
}

} // namespace

IJsonWriter* ZorvJsonStringify(IStream& stream, std::int32_t options) {
    return new JsonWriter(stream, options);
}

IJsonWriter* ZorvUBJsonWrite(IStream& stream, std::int32_t options) {
    return new UBJsonWriter(stream, options);
}

tresult ZorvJsonParse(IStream& stream, IJsonHandler& handler, JsonParseError* error) {
    return parse(stream, handler, error, nlohmann::json::input_format_t::json);
}

tresult ZorvUBJsonParse(IStream& stream, IJsonHandler& handler, JsonParseError* error) {
    return parse(stream, handler, error, nlohmann::json::input_format_t::ubjson);
}

} // namespace tz
