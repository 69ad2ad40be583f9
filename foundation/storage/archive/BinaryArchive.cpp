#include "foundation/storage/archive/BinaryArchive.h"

#include "foundation/objects/attributes/AttributeQueue.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Debug.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/archive/BinaryStream.h"
#include "foundation/storage/archive/StreamOutput.h"
#include "platform/text/Json.h"
#include "platform/text/TextString.h"
#include "platform/text/Utf.h"

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace tz {
namespace {

/** Reads in blocks, so that the many few-byte fields of a record do not each come from the stream. A load
    must leave the stream right after its record, but the record carries no length of its own: a seekable
    stream is read in whole blocks and given back what the record did not use (returnUnread); any other
    stream is never asked for more than the record is known to still hold (see expect), which takes more,
    smaller reads. (Writing goes through a StreamOutput.) */
class BufferedBinaryStream final : public BinaryStream {
public:
    explicit BufferedBinaryStream(IStream& stream) : BinaryStream(stream), canGiveBack(stream.isSeekable()) {}

    /** The record holds at least count bytes more than the parts announced so far: a block read may take
        them ahead. A well-formed record never announces more than it holds. */
    void expect(std::int64_t count) {
        if (count > 0) owed = std::min(owed + count, kOwedLimit);
    }

    std::int32_t readBytes(void* destination, std::int32_t count) override {
        if (count <= 0) return 0;
        auto* out = static_cast<char*>(destination);
        if (filled - position >= count) { // the usual case: a few bytes the buffer holds
            std::memcpy(out, buffer + position, static_cast<std::size_t>(count));
            position += count;
            taken(count);
            return count;
        }
        std::int32_t done = 0;
        while (done < count) {
            if (position == filled) {
                const std::int32_t needed = count - done;
                if (needed >= kBlockSize) { // large reads skip the buffer
                    const std::int32_t n = getStream().read(out + done, needed);
                    if (n <= 0) break;
                    taken(n);
                    done += n;
                    continue;
                }
                // What this read needs, or more: a block when it can be given back, else what the record
                // is known to hold.
                const auto ahead = canGiveBack
                                       ? kBlockSize
                                       : static_cast<std::int32_t>(std::min<std::int64_t>(owed, kBlockSize));
                position = 0;
                filled = std::max(getStream().read(buffer, std::max(needed, ahead)), 0);
                if (filled == 0) break;
            }
            const std::int32_t n = std::min(count - done, filled - position);
            std::memcpy(out + done, buffer + position, static_cast<std::size_t>(n));
            position += n;
            taken(n);
            done += n;
        }
        return done;
    }

    /** BinaryStream's length prefix, a one-byte one (the usual case) taken from the buffer in place. */
    bool readLength(std::int32_t& length) {
        if (position < filled && (static_cast<std::uint8_t>(buffer[position]) & 0x80) == 0) {
            length = static_cast<std::uint8_t>(buffer[position]);
            position++;
            taken(1);
            return true;
        }
        return BinaryStream::readLength(length);
    }

    /** Appends count bytes to out; false when the stream ends first. */
    bool appendBytes(std::string& out, std::int32_t count) {
        if (filled - position >= count) {
            out.append(buffer + position, static_cast<std::size_t>(count));
            position += count;
            taken(count);
            return true;
        }
        const std::size_t used = out.size();
        out.resize(used + static_cast<std::size_t>(count));
        return readBytes(out.data() + used, count) == count;
    }

    /** The bytes read ahead and not handed out yet: valid until the next read. */
    std::string_view buffered() const {
        return std::string_view(buffer + position, static_cast<std::size_t>(filled - position));
    }
    /** Hands out count of the buffered bytes without copying them. */
    void skip(std::int32_t count) {
        position += count;
        taken(count);
    }

    /** Gives the bytes read ahead back to a seekable stream, so that it stands right after the record. */
    void returnUnread() {
        if (filled > position && canGiveBack) getStream().seek(position - filled, IStream::kSeekCurrent);
        position = filled = 0;
    }

private:
    // On the stack with the archive call: a heap block of this size per load costs more than the reading.
    static constexpr std::int32_t kBlockSize = 16 * 1024;
    static constexpr std::int64_t kOwedLimit = std::int64_t{1} << 60;
    char buffer[kBlockSize];
    std::int32_t position = 0; // next byte to hand out
    std::int32_t filled = 0;   // bytes in the buffer
    std::int64_t owed = 0;     // bytes the record still holds for certain after those handed out
    const bool canGiveBack;    // whole blocks may be read ahead

    void taken(std::int32_t count) { owed = std::max<std::int64_t>(owed - count, 0); }
};

/** The first failure, for the warning that ends a failed save or load. */
class Failure {
public:
    bool set(const char* format, ...) {
        if (!message.empty()) return false;
        char text[512];
        std::va_list args;
        va_start(args, format);
        formatCStringIntoV(text, sizeof text, format, args);
        va_end(args);
        message = text;
        return false;
    }
    const char* text() const { return message.empty() ? "stream error" : message.c_str(); }

private:
    std::string message;
};

// ---- writing ---------------------------------------------------------------------------------------------

/** Writes records straight into the output's bytes: one room request per entry part instead of a call per
    field. A failure stops the walk; what was written before it still goes to the stream. */
class RecordWriter {
public:
    RecordWriter(BinaryArchive& archive, StreamOutput& out) : archive(archive), out(out) {}

    bool writeHeader(const char* name) {
        auto* to = bytesAt(out.room(8));
        std::memcpy(to, BinaryArchive::kMagic, 4);
        out.commit(charsAt(putLittleEndian(to + 4, static_cast<std::uint32_t>(BinaryArchive::kVersion))));
        return writeString(name ? name : "");
    }

    bool writeRecord(const Attributes& list, std::int32_t depth) {
        const std::int32_t n = list.countAttributes();
        auto* to = bytesAt(out.room(8));
        std::memcpy(to, BinaryArchive::kRecordTag, 4);
        out.commit(charsAt(putLittleEndian(to + 4, static_cast<std::uint32_t>(n))));
        for (std::int32_t i = 0; i < n; ++i) {
            const char* name = list.nameAt(i);
            const Variant& value = list.valueAt(i);
            const std::size_t length = std::strlen(name);
            if (length > static_cast<std::size_t>(BinaryStream::kMaxStringLength))
                return failure.set("name too long");
            // The name, the type code and a number together; texts and objects follow on their own.
            to = bytesAt(out.room(BinaryStream::kMaxPrefixBytes + length + 2 + 8));
            to = BinaryStream::putLength(to, static_cast<std::int32_t>(length));
            std::memcpy(to, name, length);
            to += length;
            switch (value.kind()) {
            case Variant::kInt:
                to = putLittleEndian(to, static_cast<std::uint16_t>(BinaryArchive::kTypeInt));
                out.commit(charsAt(putLittleEndian(to, static_cast<std::uint64_t>(value.intValue))));
                break;
            case Variant::kFloat: {
                std::uint64_t bits;
                std::memcpy(&bits, &value.floatValue, sizeof bits);
                to = putLittleEndian(to, static_cast<std::uint16_t>(BinaryArchive::kTypeFloat));
                out.commit(charsAt(putLittleEndian(to, bits)));
                break;
            }
            case Variant::kString:
                out.commit(charsAt(to));
                if (!writeText(name, value.string)) return false;
                break;
            case Variant::kObject:
                out.commit(charsAt(to));
                if (!writeObjectValue(name, value, depth)) return false;
                break;
            default:
                out.commit(
                    charsAt(putLittleEndian(to, static_cast<std::uint16_t>(BinaryArchive::kTypeEmpty))));
                return failure.set("empty value under \"%s\"", name);
            }
            if (!out.flushIfFull()) return false;
        }
        return true;
    }

    /** Whether writeAttributeList writes list as writeRecord writes what PersistentAttributes::save
        makes of it: every name ASCII, every value a number or a text. */
    static bool isPlainList(const Attributes& list) {
        for (std::int32_t i = 0, n = list.countAttributes(); i < n; ++i) {
            const std::string_view name(list.nameAt(i));
            if (!std::all_of(name.begin(), name.end(),
                             [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
                return false;
            const std::int32_t kind = list.valueAt(i).kind();
            if (kind != Variant::kInt && kind != Variant::kFloat && kind != Variant::kString) return false;
        }
        return true;
    }

    /** The record of a plain list (isPlainList) saved as persistent attributes: one queue under "" of
        "Attribute" objects with "id" and "value", written with no object made per entry. */
    bool writeAttributeList(const Attributes& list) {
        const std::int32_t n = list.countAttributes();
        auto* to = bytesAt(out.room(8 + BinaryStream::kMaxPrefixBytes + 2 + 4));
        std::memcpy(to, BinaryArchive::kRecordTag, 4);
        to = putLittleEndian(to + 4, static_cast<std::uint32_t>(n > 0 ? 1 : 0));
        if (n == 0) {
            out.commit(charsAt(to));
            return true;
        }
        to = BinaryStream::putLength(to, 0);
        to = putLittleEndian(to, static_cast<std::uint16_t>(BinaryArchive::kTypeQueue));
        out.commit(charsAt(putLittleEndian(to, static_cast<std::uint32_t>(n))));
        for (std::int32_t i = 0; i < n; ++i) {
            const char* name = list.nameAt(i);
            const Variant& value = list.valueAt(i);
            // What writeRecord writes of the entry's object: its class, then the record of "id" and "value".
            if (!code(BinaryArchive::kTypeObject) || !writeString(Attribute::typeInfo.getClassName()))
                return false;
            to = bytesAt(out.room(8));
            std::memcpy(to, BinaryArchive::kRecordTag, 4);
            out.commit(charsAt(putLittleEndian(to + 4, std::uint32_t{2})));
            if (!writeString("id") || !code(BinaryArchive::kTypeUTF8) || !writeString(name))
                return failure.set("name too long");
            if (!writeString("value")) return false;
            switch (value.kind()) {
            case Variant::kInt:
                to = putLittleEndian(bytesAt(out.room(2 + 8)),
                                     static_cast<std::uint16_t>(BinaryArchive::kTypeInt));
                out.commit(charsAt(putLittleEndian(to, static_cast<std::uint64_t>(value.intValue))));
                break;
            case Variant::kFloat: {
                std::uint64_t bits;
                std::memcpy(&bits, &value.floatValue, sizeof bits);
                to = putLittleEndian(bytesAt(out.room(2 + 8)),
                                     static_cast<std::uint16_t>(BinaryArchive::kTypeFloat));
                out.commit(charsAt(putLittleEndian(to, bits)));
                break;
            }
            default:
                if (!writeText("value", value.string)) return false;
            }
            if (!out.flushIfFull()) return false;
        }
        return true;
    }

    Failure failure;

private:
    BinaryArchive& archive;
    StreamOutput& out;

    static std::uint8_t* bytesAt(char* at) { return reinterpret_cast<std::uint8_t*>(at); }
    static char* charsAt(std::uint8_t* at) { return reinterpret_cast<char*>(at); }

    template <class T>
    static std::uint8_t* putLittleEndian(std::uint8_t* to, T value) {
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(to, &value, sizeof(T));
        } else {
            for (std::size_t i = 0; i < sizeof(T); ++i)
                to[i] = static_cast<std::uint8_t>(value >> (8 * i));
        }
        return to + sizeof(T);
    }

    /** text (length bytes) with its length prefix; false for a length beyond kMaxStringLength. */
    bool writeString(const char* text, std::size_t length) {
        if (length > static_cast<std::size_t>(BinaryStream::kMaxStringLength)) return false;
        auto* to = bytesAt(out.room(BinaryStream::kMaxPrefixBytes + length));
        to = BinaryStream::putLength(to, static_cast<std::int32_t>(length));
        std::memcpy(to, text, length);
        out.commit(charsAt(to + length));
        return true;
    }
    bool writeString(const char* text) { return writeString(text, std::strlen(text)); }
    bool code(std::uint16_t type) {
        out.commit(charsAt(putLittleEndian(bytesAt(out.room(2)), type)));
        return true;
    }

    /** A text value: its type code, then UTF-8 with its length prefix; null is the empty text. Nothing is
        written for a text that cannot be. */
    bool writeText(const char* name, const IString* text) {
        const char16_t* units = text ? text->getCharacters() : u"";
        const auto size = text ? static_cast<std::size_t>(text->length()) : 0;
        // Most texts are ASCII: then the UTF-8 length is the length, and one pass copies and checks them.
        if (size <= static_cast<std::size_t>(BinaryStream::kMaxStringLength)) {
            auto* to = bytesAt(out.room(2 + BinaryStream::kMaxPrefixBytes + size));
            to = putLittleEndian(to, static_cast<std::uint16_t>(BinaryArchive::kTypeUTF8));
            to = BinaryStream::putLength(to, static_cast<std::int32_t>(size));
            if (ubjson::copyAscii(charsAt(to), units, size) == size) {
                out.commit(charsAt(to + size));
                return true;
            }
        }
        const std::u16string_view view(units, size);
        std::size_t length = 0;
        if (!textcodec::utf8Length(view, length))
            return failure.set("text under \"%s\" is not valid UTF-16", name);
        if (length > static_cast<std::size_t>(BinaryStream::kMaxStringLength))
            return failure.set("text under \"%s\" is too long", name);
        // + 1: encodeUtf8 terminates
        auto* to = bytesAt(out.room(2 + BinaryStream::kMaxPrefixBytes + length + 1));
        to = putLittleEndian(to, static_cast<std::uint16_t>(BinaryArchive::kTypeUTF8));
        to = BinaryStream::putLength(to, static_cast<std::int32_t>(length));
        textcodec::encodeUtf8(view, charsAt(to), length + 1); // valid: utf8Length answered
        out.commit(charsAt(to + length));
        return true;
    }

    bool writeObjectValue(const char* name, const Variant& value, std::int32_t depth) {
        // Nested lists, the common case, are told by their exact class with one call.
        IScriptable* scriptable = value.asObject();
        if (scriptable && &scriptable->getTypeInfo() == &Attributes::typeInfo)
            return code(BinaryArchive::kTypeObject) &&
                   writeObject(*static_cast<const Attributes*>(scriptable), depth + 1);
        Object* object = Object::castFrom(value.asUnknown());
        if (!object) return failure.set("no object under \"%s\"", name);
        if (!object->canCast(AttributeQueue::typeInfo))
            return code(BinaryArchive::kTypeObject) && writeObject(*object, depth + 1);
        const auto& queue = *static_cast<const AttributeQueue*>(object);
        auto* to = bytesAt(out.room(2 + 4));
        to = putLittleEndian(to, static_cast<std::uint16_t>(BinaryArchive::kTypeQueue));
        out.commit(charsAt(putLittleEndian(to, static_cast<std::uint32_t>(queue.count()))));
        for (std::int32_t i = 0, n = queue.count(); i < n; ++i) {
            const Object* item = queue.at(i);
            Object* itemObject =
                item && item->canCast(Attribute::typeInfo)
                    ? Object::castFrom(static_cast<const Attribute*>(item)->getValue().asUnknown())
                    : nullptr;
            if (!itemObject) return failure.set("queue \"%s\" holds a value that is not an object", name);
            if (!code(BinaryArchive::kTypeObject) || !writeObject(*itemObject, depth + 1)) return false;
        }
        return true;
    }

    bool writeObject(const Object& object, std::int32_t depth) {
        if (depth > BinaryArchive::kMaxDepth) return failure.set("objects nested too deeply");
        const char* className = Archive::getClassName(object);
        if (!writeString(className)) return false;
        if (object.isClass(Attributes::typeInfo)) // exactly a list: its own entries
            return writeRecord(static_cast<const Attributes&>(object), depth);
        Attributes state;
        if (!object.save(Storage(state, &archive)))
            return failure.set("an object of class \"%s\" could not be saved", className);
        return writeRecord(state, depth);
    }
};

// ---- reading ---------------------------------------------------------------------------------------------

class RecordReader {
public:
    RecordReader(BinaryArchive& archive, BufferedBinaryStream& in) : archive(archive), in(in) {}

    bool readHeader() {
        in.expect(kHeaderSize + kRecordHeadSize);
        char magic[4];
        if (!raw(magic, 4) || std::memcmp(magic, BinaryArchive::kMagic, 4) != 0)
            return failure.set("not a binary archive");
        std::int32_t version = 0;
        if (!int32(version)) return false;
        if (version != BinaryArchive::kVersion) return failure.set("version %d is not supported", version);
        std::string name; // the stored name is not compared
        return text(name);
    }

    bool readRecord(Attributes& list, std::int32_t depth) {
        std::int32_t count = 0;
        if (!recordHead(count)) return false;
        for (std::int32_t i = 0; i < count; ++i)
            if (!readEntry(list, depth)) return false;
        return true;
    }

    /** The record of a PersistentAttributes in its usual form, one nameless queue of "Attribute" records
        each holding "id" (ASCII text) and "value" (a number or a text), set into list as the entries'
        load would: each id to its value, a later one replacing an earlier. False, with list holding part
        of the entries, for any other form and when the stream fails. */
    bool readAttributeRecords(Attributes& list) {
        std::int32_t count = 0;
        std::string entryName;
        std::uint16_t type = 0;
        if (!recordHead(count) || count != 1 || !entryHead(entryName, type) || !entryName.empty() ||
            type != BinaryArchive::kTypeQueue)
            return false;
        std::int32_t items = 0;
        if (!int32(items)) return false;
        in.expect(std::int64_t{items} * (2 + kObjectSize));
        // Room for the usual few entries at once rather than grown step by step; a count beyond that is
        // trusted only as far as entries arrive.
        (void)list.reserve(list.countAttributes() + std::clamp(items, 0, kEntriesReserved));
        std::string id;
        for (std::int32_t i = 0; i < items; ++i) {
            if (!attributeHead() || !text(id) || !isAsciiName(id) || !fixedEntryHead("value", type))
                return false;
            Variant value;
            if (!plainValue(type, value, id)) return false;
            list.setAttribute(id.c_str(), value, IAttributes::kShare);
        }
        return true;
    }

    Failure failure;

private:
    // The fewest bytes the parts of a record take, announced to the stream as soon as they are known to
    // follow: magic, version and name prefix; tag and count; an entry's name prefix and type code; an
    // object's class name prefix and record head.
    static constexpr std::int64_t kHeaderSize = 4 + 4 + 1;
    static constexpr std::int64_t kRecordHeadSize = 4 + 4;
    static constexpr std::int64_t kEntryHeadSize = 1 + 2;
    static constexpr std::int64_t kObjectSize = 1 + kRecordHeadSize;
    static constexpr std::int32_t kEntriesReserved = 32;
    static constexpr std::int32_t kTextChunk = 64 * 1024; // a long text grows by this much at most per read

    BinaryArchive& archive;
    BufferedBinaryStream& in;
    std::string scratch; // the bytes of the text value being read

    bool raw(void* bytes, std::int32_t count) {
        return in.readBytes(bytes, count) == count || failure.set("stream ends inside the record");
    }
    template <class T>
    bool littleEndian(T& value) {
        std::uint8_t bytes[sizeof(T)];
        if (!raw(bytes, sizeof(T))) return false;
        std::uint64_t bits = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i)
            bits |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
        value = static_cast<T>(bits);
        return true;
    }
    bool int32(std::int32_t& value) {
        std::uint32_t bits = 0;
        if (!littleEndian(bits)) return false;
        value = static_cast<std::int32_t>(bits);
        return true;
    }

    /** A length-prefixed byte text; memory grows only with the bytes that arrive. */
    bool text(std::string& out) {
        std::int32_t remaining = 0;
        if (!in.readLength(remaining)) return failure.set("stream ends inside a length");
        return textBytes(remaining, out);
    }
    /** The bytes of a text of that length after its prefix. */
    bool textBytes(std::int32_t remaining, std::string& out) {
        in.expect(remaining);
        out.clear();
        while (remaining > 0) {
            const std::int32_t n = std::min(remaining, kTextChunk);
            if (!in.appendBytes(out, n)) return failure.set("stream ends inside the record");
            remaining -= n;
        }
        return true;
    }
    /** A length-prefixed byte text, seen in the buffer when it holds it all, else read into scratch; the
        view is valid until the next read. */
    bool bufferedText(std::string_view& out) {
        std::int32_t length = 0;
        if (!in.readLength(length)) return failure.set("stream ends inside a length");
        if (const std::string_view ahead = in.buffered();
            length >= 0 && ahead.size() >= static_cast<std::size_t>(length)) {
            out = ahead.substr(0, static_cast<std::size_t>(length));
            in.skip(length);
            return true;
        }
        if (!textBytes(length, scratch)) return false;
        out = scratch;
        return true;
    }
    /** A record's tag and entry count. */
    bool recordHead(std::int32_t& count) {
        char tag[4];
        if (!raw(tag, 4)) return false;
        if (std::memcmp(tag, BinaryArchive::kRecordTag, 4) != 0) return failure.set("record tag missing");
        if (!int32(count)) return false;
        // The count is only trusted as far as entries actually arrive: nothing is reserved for it, and a
        // read ahead for it takes one block at most.
        in.expect(std::int64_t{count} * kEntryHeadSize);
        return true;
    }
    /** An entry's name and type code. */
    bool entryHead(std::string& entryName, std::uint16_t& type) {
        if (!name(entryName, "an entry name") || !littleEndian(type)) return false;
        in.expect(valueSize(type));
        return true;
    }
    /** A name that must be wanted (a few bytes); false for any other. */
    bool fixedName(std::string_view wanted) {
        char bytes[16];
        std::int32_t length = 0;
        return in.readLength(length) && static_cast<std::size_t>(length) == wanted.size() &&
               wanted.size() <= sizeof bytes && raw(bytes, length) &&
               std::memcmp(bytes, wanted.data(), wanted.size()) == 0;
    }
    bool fixedEntryHead(std::string_view wanted, std::uint16_t& type) {
        if (!fixedName(wanted) || !littleEndian(type)) return false;
        in.expect(valueSize(type));
        return true;
    }
    /** The part of an "Attribute" record that is the same in every one: its type code, class name, tag,
        entry count 2 and the head of its "id" entry, a UTF-8 text. False for any other. */
    bool attributeHead() {
        static const std::string same = [] {
            std::string bytes;
            const auto code = [&](std::uint16_t type) {
                bytes += static_cast<char>(type & 0xFF);
                bytes += static_cast<char>(type >> 8);
            };
            code(BinaryArchive::kTypeObject);
            bytes += '\x09';
            bytes += "Attribute";
            bytes.append(BinaryArchive::kRecordTag, 4);
            bytes.append("\x02\0\0\0", 4);
            bytes += "\x02id";
            code(BinaryArchive::kTypeUTF8);
            return bytes;
        }();
        // Compared at once when the buffer holds it (the usual case), else part by part as it arrives.
        if (const std::string_view ahead = in.buffered(); ahead.size() >= same.size()) {
            if (ahead.substr(0, same.size()) != same) return false;
            in.skip(static_cast<std::int32_t>(same.size()));
            in.expect(1 + kEntryHeadSize); // the id's length prefix and the "value" entry's head
            return true;
        }
        std::uint16_t type = 0;
        std::int32_t count = 0;
        return littleEndian(type) && type == BinaryArchive::kTypeObject && fixedName("Attribute") &&
               recordHead(count) && count == 2 && fixedEntryHead("id", type) &&
               type == BinaryArchive::kTypeUTF8;
    }

    /** Whether text reads the same as a name of ASCII characters, none of them zero. */
    static bool isAsciiName(const std::string& text) {
        return std::all_of(text.begin(), text.end(), [](char c) { return c > 0; });
    }

    /** A name: a text without zero bytes. */
    bool name(std::string& out, const char* what) {
        if (!text(out)) return false;
        if (out.find('\0') != std::string::npos) return failure.set("%s holds a zero byte", what);
        return true;
    }

    bool readEntry(Attributes& list, std::int32_t depth) {
        std::string entryName;
        std::uint16_t type = 0;
        if (!entryHead(entryName, type)) return false;
        Variant value;
        switch (type) {
        case BinaryArchive::kTypeObject: {
            Object* object = readObject(depth + 1);
            if (!object) return false;
            value.setObject(object);
            return list.setAttribute(entryName.c_str(), value, IAttributes::kAdopt);
        }
        case BinaryArchive::kTypeQueue:
            return readQueue(list, entryName, depth);
        default:
            if (!plainValue(type, value, entryName)) return false;
        }
        return list.setAttribute(entryName.c_str(), value);
    }

    /** A number or a text after its type code; false (the failure set) for any other type. */
    bool plainValue(std::uint16_t type, Variant& value, const std::string& entryName) {
        switch (type) {
        case BinaryArchive::kTypeInt: {
            std::uint64_t bits = 0;
            if (!littleEndian(bits)) return false;
            value.setInt64(static_cast<std::int64_t>(bits));
            return true;
        }
        case BinaryArchive::kTypeFloat: {
            std::uint64_t bits = 0;
            if (!littleEndian(bits)) return false;
            double number;
            std::memcpy(&number, &bits, sizeof number);
            value.setDouble(number);
            return true;
        }
        case BinaryArchive::kTypeUTF8: {
            std::string_view bytes;
            if (!bufferedText(bytes)) return false;
            IString* string = ZorvCreateStringFromCString(kEncodingUTF8, bytes.data(),
                                                          static_cast<std::int32_t>(bytes.size()));
            if (!string) return failure.set("text under \"%s\" is not valid UTF-8", entryName.c_str());
            value.adoptString(string);
            return true;
        }
        case BinaryArchive::kTypeUTF16:
            return utf16Text(value, entryName);
        default:
            return failure.set("unknown type code 0x%04X under \"%s\"", type, entryName.c_str());
        }
    }

    /** The fewest bytes a value of the type takes; 0 for an unknown type. */
    static std::int64_t valueSize(std::uint16_t type) {
        switch (type) {
        case BinaryArchive::kTypeInt:
        case BinaryArchive::kTypeFloat:
            return 8;
        case BinaryArchive::kTypeUTF8:
        case BinaryArchive::kTypeUTF16:
            return 1;
        case BinaryArchive::kTypeObject:
            return kObjectSize;
        case BinaryArchive::kTypeQueue:
            return 4;
        default:
            return 0;
        }
    }

    bool utf16Text(Variant& value, const std::string& entryName) {
        std::int32_t remaining = 0;
        if (!in.readLength(remaining)) return failure.set("stream ends inside a length");
        in.expect(std::int64_t{remaining} * 2);
        std::u16string characters;
        while (remaining > 0) { // in pieces of at most 512 characters
            std::uint8_t bytes[1024];
            const std::int32_t n = std::min(remaining, 512);
            if (!raw(bytes, n * 2)) return false;
            for (std::int32_t i = 0; i < n; ++i)
                characters += static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
            remaining -= n;
        }
        if (!textcodec::isValidUtf16(characters))
            return failure.set("text under \"%s\" is not valid UTF-16", entryName.c_str());
        value.adoptString(
            ZorvCreateStringFromCharacters(characters.data(), static_cast<std::int32_t>(characters.size())));
        return true;
    }

    bool readQueue(Attributes& list, const std::string& entryName, std::int32_t depth) {
        std::int32_t count = 0;
        if (!int32(count)) return false;
        in.expect(std::int64_t{count} * (2 + kObjectSize));
        auto* queue = new AttributeQueue;
        Variant holder;
        holder.setObject(queue);
        list.setAttribute(entryName.c_str(), holder, IAttributes::kAdopt);
        for (std::int32_t i = 0; i < count; ++i) {
            std::uint16_t type = 0;
            if (!littleEndian(type)) return false;
            if (type != BinaryArchive::kTypeObject)
                return failure.set("queue \"%s\" holds a value that is not an object", entryName.c_str());
            Object* object = readObject(depth + 1);
            if (!object) return false;
            Variant item;
            item.setObject(object);
            queue->addValue(item, IAttributes::kAdopt);
        }
        return true;
    }

    /** The object of a class name and a record, or null. */
    Object* readObject(std::int32_t depth) {
        if (depth > BinaryArchive::kMaxDepth) return failure.set("objects nested too deeply"), nullptr;
        std::string className;
        if (!name(className, "a class name")) return nullptr;
        if (className.empty()) return failure.set("object without class name"), nullptr;
        if (className == "Attributes") {
            auto* list = new Attributes;
            if (readRecord(*list, depth)) return list;
            list->release(); // the unread list
            return nullptr;
        }
        Object* object = archive.createObject(className.c_str()); // applies the class filter; warns
        if (!object) return failure.set("class \"%s\" cannot be made here", className.c_str()), nullptr;
        Attributes state;
        if (!readRecord(state, depth)) {
            object->release(); // the object that was not read
            return nullptr;
        }
        if (!object->load(Storage(state, &archive))) {
            object->release(); // the object that refused its state
            return failure.set("an object of class \"%s\" refused its stored state", className.c_str()),
                   nullptr;
        }
        return object;
    }
};

} // namespace

bool BinaryArchive::loadAttributeList(const char* recordName, PersistentAttributes& list) {
    list.removeAll();
    // The usual form costs no object per entry; any other is read again the general way from the start.
    if (stream.isSeekable() && canCreate("Attribute")) {
        const std::int64_t start = stream.tell();
        {
            BufferedBinaryStream in(stream);
            RecordReader reader(*this, in);
            if (reader.readHeader() && reader.readAttributeRecords(list)) {
                in.returnUnread();
                return true;
            }
        }
        list.removeAll();
        if (stream.seek(start, IStream::kSeekSet) != start) {
            debugWarning("Binary archive not loaded: the stream cannot be read again\n");
            return false;
        }
    }
    return loadInstance(recordName, list);
}

bool BinaryArchive::saveObject(const char* recordName, Attributes& attributes) {
    StreamOutput out(stream);
    RecordWriter writer(*this, out);
    const bool written = writer.writeHeader(recordName) && writer.writeRecord(attributes, 0);
    const bool flushed = out.flush();
    if (written && flushed) return true;
    debugWarning("Binary archive not saved: %s\n", written ? "stream error" : writer.failure.text());
    return false;
}

bool BinaryArchive::saveAttributeList(const char* recordName, const PersistentAttributes& list) {
    if (!RecordWriter::isPlainList(list)) return saveInstance(recordName, list);
    StreamOutput out(stream);
    RecordWriter writer(*this, out);
    const bool written = writer.writeHeader(recordName) && writer.writeAttributeList(list);
    const bool flushed = out.flush();
    if (written && flushed) return true;
    debugWarning("Binary archive not saved: %s\n", written ? "stream error" : writer.failure.text());
    return false;
}

bool BinaryArchive::loadObject(const char*, Attributes& attributes) {
    BufferedBinaryStream in(stream);
    RecordReader reader(*this, in);
    const bool loaded = reader.readHeader() && reader.readRecord(attributes, 0);
    in.returnUnread();
    if (!loaded) debugWarning("Binary archive not loaded: %s\n", reader.failure.text());
    return loaded;
}

} // namespace tz
