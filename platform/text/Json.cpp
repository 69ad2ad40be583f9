#include "platform/text/Json.h"

#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/text/TextEncoding.h"
#include "platform/text/TextString.h"
#include "platform/text/Utf.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tz {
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

/** Keys are short and mostly plain: checked a word at a time, the last word overlapping the one before. */
template <class Test>
bool everyWord(const char* bytes, std::size_t length, std::uint64_t padding, Test test) {
    std::uint64_t word = padding;
    if (length < 8) {
        std::memcpy(&word, bytes, length);
        return test(word);
    }
    std::uint64_t all = 0;
    for (std::size_t i = 0; i + 8 <= length; i += 8) {
        std::memcpy(&word, bytes + i, 8);
        all |= test(word) ? 0 : 1;
    }
    std::memcpy(&word, bytes + length - 8, 8);
    return all == 0 && test(word);
}

constexpr std::uint64_t kEachByte = 0x0101010101010101u;
constexpr std::uint64_t kHighBits = 0x8080808080808080u;

/** Whether bytes are all ASCII. */
bool isAsciiText(const char* bytes, std::size_t length) {
    return everyWord(bytes, length, 0, [](std::uint64_t word) { return (word & kHighBits) == 0; });
}

/** Whether bytes are all printable ASCII but the quote and the backslash: a JSON string holds them as
    they are. */
bool isPlainJsonText(const char* bytes, std::size_t length) {
    const auto hasZero = [](std::uint64_t v) { return ((v - kEachByte) & ~v & kHighBits) != 0; };
    return everyWord(bytes, length, kEachByte * 'a', [&hasZero](std::uint64_t word) {
        const bool below = ((word - kEachByte * 0x20) & ~word & kHighBits) != 0; // a control character
        return (word & kHighBits) == 0 && !below && !hasZero(word ^ (kEachByte * '"')) &&
               !hasZero(word ^ (kEachByte * '\\'));
    });
}

/** Characters a JSON string holds as they are: printable ASCII but the quote and the backslash. */
constexpr std::array<bool, 128> kPlainJson = [] {
    std::array<bool, 128> plain{};
    for (std::size_t c = 0x20; c < 0x80; ++c)
        plain[c] = c != '"' && c != '\\';
    return plain;
}();

class JsonWriter final : public WriterBase<JsonWriter> {
public:
    using WriterBase::WriterBase;

private:
    friend class WriterBase<JsonWriter>;

    // The most bytes one input unit (a UTF-8 byte or a UTF-16 unit) can take written: "\u0001" for a
    // control character, half of two escapes for a surrogate pair.
    static constexpr std::size_t kMostPerUnit = 6;
    // Long texts are written in slices, so that the room asked for stays small.
    static constexpr std::size_t kSlice = 4096;

    bool asciiOnly() const { return (options & kAsciiOnly) != 0; }

    bool writeKey(const char* key, std::size_t length) {
        if (isPlainJsonText(key, length)) { // most keys: copied as they are
            char* to = out.room(length + 3);
            *to++ = '"';
            ubjson::copyBytes(to, key, length);
            to += length;
            *to++ = '"';
            *to++ = ':';
            out.commit(to);
            return true;
        }
        if (!textcodec::isValidUtf8({key, length})) return false;
        char* to = out.room(length * kMostPerUnit + 3);
        *to++ = '"';
        const std::string_view bytes(key, length);
        for (std::size_t i = 0; i < length;) {
            const auto byte = static_cast<unsigned char>(key[i]);
            if (byte < 0x80 && kPlainJson[byte]) {
                *to++ = static_cast<char>(byte);
                ++i;
            } else {
                to = escape(to, textcodec::nextUtf8(bytes, i)); // validated above
            }
        }
        *to++ = '"';
        *to++ = ':';
        out.commit(to);
        return true;
    }
    void writeSeparator() { out.put(','); }

    bool writeScalar(const VariantData& value) {
        switch (value.kind()) {
        case VariantData::kInt: {
            char* to = out.room(24);
            out.commit(std::to_chars(to, to + 24, value.intValue).ptr);
            return true;
        }
        case VariantData::kFloat:
            writeDouble(value.floatValue);
            return true;
        case VariantData::kString:
            if (!value.string) return quoteUtf16(u"", 0);
            return quoteUtf16(value.string->getCharacters(),
                              static_cast<std::size_t>(value.string->length()));
        default:
            out.append("null", 4);
            return true;
        }
    }

    void writeDouble(double value) {
        if (!std::isfinite(value)) {
            out.append("null", 4); // JSON has no NaN or infinity
            return;
        }
        char* const start = out.room(34);
        char* end = std::to_chars(start, start + 32, value).ptr;
        // A double that prints like an integer keeps a fraction, so that it reads back as a double.
        if (std::find_if(start, end, [](char c) { return c == '.' || c == 'e' || c == 'E'; }) == end) {
            *end++ = '.';
            *end++ = '0';
        }
        out.commit(end);
    }

    /** Writes cp escaped (or as UTF-8 where it may stand as it is); answers the end. */
    char* escape(char* to, char32_t cp) const {
        static const char hex[] = "0123456789abcdef";
        const auto pair = [&to](char c) {
            to[0] = '\\';
            to[1] = c;
            return to + 2;
        };
        switch (cp) {
        case '"':
            return pair('"');
        case '\\':
            return pair('\\');
        case '\b':
            return pair('b');
        case '\f':
            return pair('f');
        case '\n':
            return pair('n');
        case '\r':
            return pair('r');
        case '\t':
            return pair('t');
        default:
            break;
        }
        if (cp >= 0x20 && cp < 0x80) {
            *to++ = static_cast<char>(cp);
            return to;
        }
        if (cp >= 0x80 && !asciiOnly()) return to + textcodec::writeUtf8(cp, to);
        const auto unit = [&to](char32_t u) {
            *to++ = '\\';
            *to++ = 'u';
            for (int shift = 12; shift >= 0; shift -= 4)
                *to++ = hex[(u >> shift) & 0xF];
        };
        if (cp >= 0x10000) {
            unit(0xD800 + ((cp - 0x10000) >> 10));
            unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            unit(cp);
        }
        return to;
    }

    bool quoteUtf16(const char16_t* text, std::size_t size) {
        out.put('"');
        const std::u16string_view units(text, size);
        for (std::size_t i = 0; i < size;) {
            const std::size_t end = std::min(size, i + kSlice);
            char* to = out.room((end - i + 1) * kMostPerUnit); // + 1: a pair may end past the slice
            while (i < end) {
#if defined(__SSE2__)
                // Eight units at a time while they are plain: most texts are.
                for (; i + 8 <= end; i += 8, to += 8) {
                    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
                    const __m128i printable = _mm_and_si128(_mm_cmpgt_epi16(units, _mm_set1_epi16(0x1f)),
                                                            _mm_cmplt_epi16(units, _mm_set1_epi16(0x80)));
                    const __m128i escaped = _mm_or_si128(_mm_cmpeq_epi16(units, _mm_set1_epi16('"')),
                                                         _mm_cmpeq_epi16(units, _mm_set1_epi16('\\')));
                    if (_mm_movemask_epi8(_mm_andnot_si128(escaped, printable)) != 0xFFFF) break;
                    _mm_storel_epi64(reinterpret_cast<__m128i*>(to), _mm_packus_epi16(units, units));
                }
                if (i == end) break;
#endif
                const char16_t unit = text[i];
                if (unit < 0x80 && kPlainJson[unit]) {
                    *to++ = static_cast<char>(unit);
                    ++i;
                    continue;
                }
                const char32_t cp = textcodec::nextUtf16(units, i);
                if (cp == textcodec::kInvalidCodePoint) return false;
                to = escape(to, cp);
            }
            out.commit(to);
            if (!maybeFlush()) return false;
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
        if (!isAsciiText(key, length) && !textcodec::isValidUtf8({key, length})) return false;
        out.commit(ubjson::putKey(out.room(ubjson::kMostForNumber + length), key, length));
        return true;
    }
    void writeSeparator() {}

    bool writeScalar(const VariantData& value) {
        switch (value.kind()) {
        case VariantData::kInt:
            out.commit(ubjson::putInteger(out.room(ubjson::kMostForNumber), value.intValue));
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
