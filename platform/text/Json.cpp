#include "platform/text/Json.h"

#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/text/TextEncoding.h"
#include "platform/text/TextString.h"
#include "platform/text/Utf.h"

#include <nlohmann/json.hpp>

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

/** Buffering, the container stack and the call-order rules both writers share. */
class WriterBase : public Counted<IJsonWriter> {
public:
    explicit WriterBase(IStream& stream, std::int32_t options) : options(options), stream(stream) {
        out.reserve(kFlushSize + 256);
    }
    ~WriterBase() override { flushBuffer(); }

    bool beginObject(const char* key) override {
        if (!enterContainer(key)) return false;
        openContainer(true);
        return push(true);
    }
    bool endObject(const char*) override { return leave(true); }
    bool beginArray(const char* key) override {
        if (!enterContainer(key)) return false;
        openContainer(false);
        return push(false);
    }
    bool endArray(const char*) override { return leave(false); }
    bool writeValue(const char* key, const VariantData& value) override {
        if (!enter(key)) return false;
        if (!writeScalar(value)) return fail();
        if (stack.empty()) rootDone = true;
        return maybeFlush();
    }
    bool flush() override {
        flushBuffer();
        return !failed;
    }

protected:
    static constexpr std::size_t kFlushSize = 64 * 1024;

    std::string out;
    const std::int32_t options;

    /** Writes a member key (object context only; the key is known valid UTF-8). */
    virtual void writeKey(const char* key, std::size_t length) = 0;
    /** Writes the separator before an element that is not the first of its container. */
    virtual void writeSeparator() = 0;
    virtual void openContainer(bool object) = 0;
    virtual void closeContainer(bool object) = 0;
    virtual bool writeScalar(const VariantData& value) = 0;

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
        if (top & kHasItems) writeSeparator();
        top |= kHasItems;
        if (top & kObject) {
            const char* name = key ? key : "";
            const std::size_t length = std::strlen(name);
            if (!textcodec::isValidUtf8({name, length})) return fail();
            writeKey(name, length);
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
        closeContainer(object);
        if (stack.empty()) rootDone = true;
        return maybeFlush();
    }
    void flushBuffer() {
        if (out.empty() || failed) {
            out.clear();
            return;
        }
        const auto size = static_cast<std::int32_t>(out.size());
        if (stream.write(out.data(), size) != size) failed = true;
        out.clear();
    }
};

class JsonWriter final : public WriterBase {
public:
    using WriterBase::WriterBase;

private:
    bool asciiOnly() const { return (options & kAsciiOnly) != 0; }

    void writeKey(const char* key, std::size_t length) override {
        quoteUtf8(key, length);
        out += ':';
    }
    void writeSeparator() override { out += ','; }
    void openContainer(bool object) override { out += object ? '{' : '['; }
    void closeContainer(bool object) override { out += object ? '}' : ']'; }

    bool writeScalar(const VariantData& value) override {
        switch (value.kind()) {
        case VariantData::kInt: {
            char digits[24];
            const auto result = std::to_chars(digits, digits + sizeof digits, value.intValue);
            out.append(digits, result.ptr);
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
            out += "null";
            return true;
        }
    }

    void writeDouble(double value) {
        if (!std::isfinite(value)) {
            out += "null"; // JSON has no NaN or infinity
            return;
        }
        char digits[32];
        const auto result = std::to_chars(digits, digits + sizeof digits, value);
        const std::size_t start = out.size();
        out.append(digits, result.ptr);
        // A double that prints like an integer keeps a fraction, so that it reads back as a double.
        if (out.find_first_of(".eE", start) == std::string::npos) out += ".0";
    }

    void escape(char32_t cp) {
        static const char hex[] = "0123456789abcdef";
        switch (cp) {
        case '"':
            out += "\\\"";
            return;
        case '\\':
            out += "\\\\";
            return;
        case '\b':
            out += "\\b";
            return;
        case '\f':
            out += "\\f";
            return;
        case '\n':
            out += "\\n";
            return;
        case '\r':
            out += "\\r";
            return;
        case '\t':
            out += "\\t";
            return;
        default:
            break;
        }
        if (cp >= 0x20 && cp < 0x80) {
            out += static_cast<char>(cp);
            return;
        }
        if (cp >= 0x80 && !asciiOnly()) {
            textcodec::appendUtf8(out, cp);
            return;
        }
        auto unit = [this](char32_t u) {
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += hex[(u >> shift) & 0xF];
        };
        if (cp >= 0x10000) {
            unit(0xD800 + ((cp - 0x10000) >> 10));
            unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            unit(cp);
        }
    }

    static bool plain(char32_t c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; }

    void quoteUtf8(const char* text, std::size_t size) {
        const std::string_view bytes(text, size);
        out += '"';
        for (std::size_t i = 0; i < size;) {
            std::size_t run = i;
            while (run < size && plain(static_cast<unsigned char>(bytes[run])))
                ++run;
            out.append(text + i, run - i);
            i = run;
            if (i < size) escape(textcodec::nextUtf8(bytes, i)); // validated before
        }
        out += '"';
    }

    bool quoteUtf16(const char16_t* text, std::size_t size) {
        out += '"';
        for (std::size_t i = 0; i < size;) {
            std::size_t run = i;
            while (run < size && plain(text[run]))
                ++run;
            // The plain run in one piece: one resize instead of a growth check per character.
            const std::size_t at = out.size();
            out.resize(at + (run - i));
            for (char* to = out.data() + at; i < run; ++i)
                *to++ = static_cast<char>(text[i]);
            if (i == size) break;
            const char32_t cp = textcodec::nextUtf16({text, size}, i);
            if (cp == textcodec::kInvalidCodePoint) return false;
            escape(cp);
            if (out.size() >= kFlushSize && !maybeFlush()) return false;
        }
        out += '"';
        return true;
    }
};

class UBJsonWriter final : public WriterBase {
public:
    using WriterBase::WriterBase;

private:
    void writeKey(const char* key, std::size_t length) override {
        writeInteger(static_cast<std::int64_t>(length));
        out.append(key, length);
    }
    void writeSeparator() override {}
    void openContainer(bool object) override { out += object ? '{' : '['; }
    void closeContainer(bool object) override { out += object ? '}' : ']'; }

    bool writeScalar(const VariantData& value) override {
        switch (value.kind()) {
        case VariantData::kInt:
            writeInteger(value.intValue);
            return true;
        case VariantData::kFloat:
            writeDouble(value.floatValue);
            return true;
        case VariantData::kString:
            if (!value.string) return writeString(u"", 0);
            return writeString(value.string->getCharacters(),
                               static_cast<std::size_t>(value.string->length()));
        default:
            out += 'Z';
            return true;
        }
    }

    template <class T>
    void bigEndian(T value) {
        for (int shift = (sizeof(T) - 1) * 8; shift >= 0; shift -= 8)
            out += static_cast<char>((value >> shift) & 0xFF);
    }

    /** The narrowest marker that holds the value. */
    void writeInteger(std::int64_t value) {
        if (value >= -128 && value <= 127) {
            out += 'i';
            out += static_cast<char>(static_cast<std::int8_t>(value));
        } else if (value >= 0 && value <= 255) {
            out += 'U';
            out += static_cast<char>(static_cast<std::uint8_t>(value));
        } else if (value >= -32768 && value <= 32767) {
            out += 'I';
            bigEndian(static_cast<std::uint16_t>(value));
        } else if (value >= std::numeric_limits<std::int32_t>::min() &&
                   value <= std::numeric_limits<std::int32_t>::max()) {
            out += 'l';
            bigEndian(static_cast<std::uint32_t>(value));
        } else {
            out += 'L';
            bigEndian(static_cast<std::uint64_t>(value));
        }
    }

    void writeDouble(double value) {
        if ((options & kCompactFloats) != 0) {
            const auto narrow = static_cast<float>(value);
            if (static_cast<double>(narrow) == value) {
                std::uint32_t bits;
                std::memcpy(&bits, &narrow, sizeof bits);
                out += 'd';
                bigEndian(bits);
                return;
            }
        }
        std::uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        out += 'D';
        bigEndian(bits);
    }

    bool writeString(const char16_t* text, std::size_t size) {
        const std::u16string_view units(text, size);
        std::size_t length = 0;
        if (!textcodec::utf8Length(units, length)) return false;
        out += 'S';
        writeInteger(static_cast<std::int64_t>(length));
        textcodec::encodeUtf8(units, out); // valid: utf8Length answered
        return true;
    }
};

// ---- parsing -------------------------------------------------------------------------------------------

/** Reads the stream in blocks and counts the bytes taken. */
class StreamReader {
public:
    explicit StreamReader(IStream& stream) : stream(stream) {}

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
        ObjectRef<IString> object;
        object.adopt(ZorvCreateString());
        if (!text.empty() &&
            !object->appendCString(kEncodingUTF8, text.data(), static_cast<std::int32_t>(text.size())))
            return stop("string is not valid UTF-8");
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
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& exception) {
        if (message.empty()) message = exception.what();
        return false;
    }

    const std::string& getMessage() const { return message; }

private:
    IJsonHandler& handler;
    const StreamReader& reader;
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

tresult parse(IStream& stream, IJsonHandler& handler, JsonParseError* error,
              nlohmann::json::input_format_t format) {
    StreamReader reader(stream);
    EventAdapter adapter(handler, reader);
    bool parsed = false;
    std::string failure;
    try {
        parsed = nlohmann::json::sax_parse(StreamIterator(reader), StreamIterator(), &adapter, format, true);
    } catch (const std::exception& exception) { // memory exhaustion and the like
        failure = exception.what();
    }
    if (parsed) return kResultOk;
    if (error) {
        error->position = reader.consumed();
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
