#include "zadavu/protocol/ParameterPackets.h"

#include "foundation/objects/core/MutableCString.h"
#include "platform/text/Utf.h"
#include "zadavu/protocol/PacketDrops.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tz {

namespace L = ParamPacketLayout;

namespace {

// Little-endian words: one store on a little-endian machine (the compiler builds byte stores into a word
// one shift at a time).
void writeU16(std::uint8_t* at, std::uint16_t value) { writePacketHalf(at, value); }

void writeU32(std::uint8_t* at, std::uint32_t value) { writePacketWord(at, value); }

void writeFloat(std::uint8_t* at, float value) { writeU32(at, std::bit_cast<std::uint32_t>(value)); }

std::uint16_t readU16(const std::uint8_t* at) { return readPacketHalf(at); }

std::uint32_t readU32(const std::uint8_t* at) { return readPacketWord(at); }

float readFloat(const std::uint8_t* at) { return std::bit_cast<float>(readU32(at)); }

/** The text of a zero-terminated field, or false when the field holds no zero. */
bool readField(const std::uint8_t* field, std::size_t size, std::string_view& out) {
    const void* zero = std::memchr(field, 0, size);
    if (!zero) return false;
    out = std::string_view(reinterpret_cast<const char*>(field),
                           static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - field));
    return true;
}

/** Writes first and then second at the start of a path field; their size. Plain ASCII may be cut after any
    byte; the field keeps room for its 0. */
std::size_t writePlainPieces(std::uint8_t* field, std::string_view first, std::string_view second) {
    constexpr std::size_t room = L::kPathSize - 1;
    const std::size_t firstSize = std::min(first.size(), room);
    if (firstSize > 0) std::memcpy(field, first.data(), firstSize);
    const std::size_t secondSize = std::min(second.size(), room - firstSize);
    if (secondSize > 0) std::memcpy(field + firstSize, second.data(), secondSize);
    return firstSize + secondSize;
}

/** memset to 0, in 16-byte stores where the machine has them: the string instruction a compiler picks for
    a packet's size starts slowly (a client's every change builds a value packet). */
[[gnu::always_inline]] inline void zeroBytes(std::uint8_t* at, std::size_t size) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    std::size_t done = 0;
#pragma GCC unroll 16
    for (; done + 16 <= size; done += 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at + done), zero);
        // Kept as stores: without this the compiler makes them one memset again.
        __asm__("" : : : "memory");
    }
    if (done < size) std::memset(at + done, 0, size - done);
#else
    std::memset(at, 0, size);
#endif
}

/** The lowest byte of word that is 0 flagged by its high bit (a borrow only marks bytes above one, so
    the lowest flag is a 0); none: 0. */
constexpr std::uint64_t zeroBytesOf(std::uint64_t word) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHighs = 0x8080808080808080u;
    return (word - kOnes) & ~word & kHighs;
}

/** Where the first 0 of a field is, for a field that holds one within its first size + 1 bytes and whose
    size is a multiple of eight: read a word at a time on a little-endian machine. */
std::size_t firstZeroOf(const std::uint8_t* field, std::size_t size) {
    if constexpr (std::endian::native == std::endian::little) {
        for (std::size_t at = 0;; at += sizeof(std::uint64_t)) {
            std::uint64_t word;
            std::memcpy(&word, field + at, sizeof word);
            if (const std::uint64_t zeros = zeroBytesOf(word))
                return at + static_cast<std::size_t>(std::countr_zero(zeros)) / 8;
        }
    } else {
        return static_cast<std::size_t>(static_cast<const std::uint8_t*>(std::memchr(field, 0, size + 1)) -
                                        field);
    }
}

/** Copies a text into a field that holds a 0 after it (a writer's, all 0) and answers how many of its bytes
    come before its first 0. The short paths most are take no call: two words that may overlap, read only
    within the text, and looked through as read. */
[[gnu::always_inline]] inline std::size_t copyText(std::uint8_t* field, std::string_view text) {
    const std::size_t size = text.size();
    const char* from = text.data();
    if (size >= 8 && size <= 16 && std::endian::native == std::endian::little) {
        std::uint64_t head, tail;
        std::memcpy(&head, from, sizeof head);
        std::memcpy(&tail, from + size - sizeof tail, sizeof tail);
        std::memcpy(field, &head, sizeof head);
        std::memcpy(field + size - sizeof tail, &tail, sizeof tail);
        // A 0 the words share is found in the first.
        if (const std::uint64_t zeros = zeroBytesOf(head))
            return static_cast<std::size_t>(std::countr_zero(zeros)) / 8;
        if (const std::uint64_t zeros = zeroBytesOf(tail))
            return size - sizeof tail + static_cast<std::size_t>(std::countr_zero(zeros)) / 8;
        return size;
    }
    if (size > 16)
        std::memcpy(field, from, size);
    else if (size >= 4) {
        std::uint32_t head, tail;
        std::memcpy(&head, from, sizeof head);
        std::memcpy(&tail, from + size - sizeof tail, sizeof tail);
        std::memcpy(field, &head, sizeof head);
        std::memcpy(field + size - sizeof tail, &tail, sizeof tail);
    } else
        for (std::size_t i = 0; i < size; ++i)
            field[i] = static_cast<std::uint8_t>(from[i]);
    return firstZeroOf(field, size);
}

const char* codeText(std::int32_t code, char (&buffer)[3]) {
    const auto first = static_cast<unsigned char>(code >> 8);
    const auto second = static_cast<unsigned char>(code);
    buffer[0] = first >= 0x20 && first < 0x7F ? static_cast<char>(first) : '?';
    buffer[1] = second >= 0x20 && second < 0x7F ? static_cast<char>(second) : '?';
    buffer[2] = 0;
    return buffer;
}

} // namespace

/** Fills a ParamPacketBuffer in place (the callers return it by name, so it is never copied); the packet's
    bytes start all zero, so only named fields are written. */
class ParamPacketWriter {
public:
    ParamPacketWriter(ParamPacketBuffer& out, std::int32_t code, std::size_t size) : buffer(out) {
        buffer.length = std::min(size, buffer.bytes.size());
        zeroBytes(buffer.bytes.data(), buffer.length);
        PacketHeader header;
        header.code = code;
        header.size = static_cast<std::int32_t>(size);
        header.write(buffer.bytes.data());
    }

    [[gnu::always_inline]] ParamPacketWriter& path(std::string_view text, std::uint16_t flags) {
        writeText(L::kPathOffset, L::kPathSize, text);
        writeU16(at(L::kFlagsOffset), flags);
        return *this;
    }
    /** The path field is still all zero: the pieces need no end written. */
    ParamPacketWriter& plainPath(std::string_view first, std::string_view second, std::uint16_t flags) {
        writePlainPieces(at(L::kPathOffset), first, second);
        writeU16(at(L::kFlagsOffset), flags);
        return *this;
    }
    [[gnu::always_inline]] void writeText(std::size_t offset, std::size_t fieldSize, std::string_view text) {
        // A text that fits needs no cut on a UTF-8 boundary, only its end at a first 0: copied, then looked
        // through in the field (every client's change writes its path here).
        if (text.size() < fieldSize && fieldSize % sizeof(std::uint64_t) == 0) {
            std::uint8_t* field = at(offset);
            // The writer's bytes start at 0: the text is followed by one, and only what followed an
            // embedded 0 is cleared.
            const std::size_t kept = copyText(field, text);
            if (kept < text.size()) std::memset(field + kept, 0, text.size() - kept);
            return;
        }
        const std::string_view cut = cutUtf8(text, fieldSize - 1);
        if (!cut.empty()) std::memcpy(at(offset), cut.data(), cut.size());
    }
    std::uint8_t* at(std::size_t offset) { return buffer.bytes.data() + offset; }

private:
    ParamPacketBuffer& buffer;
};

PacketHeader ParamPacketBuffer::getHeader() const {
    PacketHeader header;
    if (length >= L::kKeepAliveSize) PacketHeader::read(bytes.data(), length, header);
    return header;
}

namespace {

/** The length of the text a field holds: the bytes before its first 0, or the whole field without one. */
std::size_t heldLength(const std::uint8_t* field, std::size_t size) {
    if (field[0] == 0) return 0; // a builder's empty path
    const void* zero = std::memchr(field, 0, size);
    return zero ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - field) : size;
}

/** Ends the size bytes of a path written at the start of a field that held a text of held bytes: the rest
    of the old text zeroed, and the 0 after the new one. */
void endPath(std::uint8_t* field, std::size_t held, std::size_t size) {
    if (held > size) std::memset(field + size, 0, held - size);
    field[size] = 0;
}

} // namespace

void ParamPacketBuffer::setPath(std::string_view path) {
    if (length < L::kPathOffset + L::kPathSize) return;
    std::uint8_t* field = bytes.data() + L::kPathOffset;
    const std::size_t held = heldLength(field, L::kPathSize);
    const std::string_view cut = cutUtf8(path, L::kPathSize - 1);
    if (!cut.empty()) std::memcpy(field, cut.data(), cut.size());
    endPath(field, held, cut.size());
}

void ParamPacketBuffer::setPlainPath(std::string_view first, std::string_view second) {
    if (length < L::kPathOffset + L::kPathSize) return;
    std::uint8_t* field = bytes.data() + L::kPathOffset;
    const std::size_t held = heldLength(field, L::kPathSize);
    endPath(field, held, writePlainPieces(field, first, second));
}

namespace {

/** paramPacketSize, inline in the reader. */
[[gnu::always_inline]] inline std::size_t packetSizeOf(std::int32_t code) {
    switch (code) {
    case PacketCode::kParamValue:
        return L::kValuePacketSize;
    case PacketCode::kParamColor:
        return L::kColorPacketSize;
    case PacketCode::kParamString:
        return L::kStringPacketSize;
    case PacketCode::kParamEdit:
        return L::kEditPacketSize;
    case PacketCode::kParamList:
        return L::kListPacketSize;
    case PacketCode::kParamRange:
        return L::kRangePacketSize;
    case PacketCode::kParamIncrement:
        return L::kIncrementPacketSize;
    case PacketCode::kParamMenu:
        return L::kMenuPacketSize;
    case PacketCode::kKeepAlive:
        return L::kKeepAliveSize;
    default:
        return 0;
    }
}

} // namespace

std::size_t paramPacketSize(std::int32_t code) { return packetSizeOf(code); }

bool isParamPacketCode(std::int32_t code) {
    return code != PacketCode::kKeepAlive && paramPacketSize(code) != 0;
}

std::string_view cutUtf8(std::string_view text, std::size_t maxBytes) {
    if (const auto zero = text.find('\0'); zero != std::string_view::npos) text = text.substr(0, zero);
    return text.substr(0, textcodec::utf8CutLength(text, maxBytes));
}

MutableCString joinListTexts(std::span<const std::string> itemTexts) {
    constexpr std::size_t limit = L::kListTextSize - 1;
    // Whether a character reaches over the cut shows within three bytes past it: no more is joined. On the
    // stack, so the text is made once, of its size (a list goes out at every change of it).
    constexpr std::size_t room = limit + 3;
    char text[room];
    std::size_t size = 0;
    for (std::size_t i = 0; i < itemTexts.size() && size < room; ++i) {
        if (i > 0) text[size++] = '\n';
        const std::size_t n = std::min(itemTexts[i].size(), room - size);
        std::memcpy(text + size, itemTexts[i].data(), n);
        size += n;
    }
    // The text ends at its first zero, and never inside a character: the host would get a broken one.
    MutableCString joined;
    joined.append(text, static_cast<std::int32_t>(cutUtf8(std::string_view(text, size), limit).size()));
    return joined;
}

ParamPacketBuffer makeValuePacket(std::string_view path, std::uint16_t flags, float linearValue) {
    ParamPacketBuffer packet;
    ParamPacketWriter writer(packet, PacketCode::kParamValue, L::kValuePacketSize);
    writer.path(path, flags);
    writeFloat(writer.at(L::kValueOffset), linearValue);
    return packet;
}

ParamPacketBuffer makeValuePacket(std::string_view first, std::string_view second, std::uint16_t flags,
                                  float linearValue) {
    ParamPacketBuffer packet;
    ParamPacketWriter writer(packet, PacketCode::kParamValue, L::kValuePacketSize);
    writer.plainPath(first, second, flags);
    writeFloat(writer.at(L::kValueOffset), linearValue);
    return packet;
}

ParamPacketBuffer makeColorPacket(std::string_view path, std::uint16_t flags, std::uint32_t color) {
    ParamPacketBuffer packet;
    ParamPacketWriter writer(packet, PacketCode::kParamColor, L::kColorPacketSize);
    writer.path(path, flags);
    std::memcpy(writer.at(L::kValueOffset), &color, sizeof color);
    return packet;
}

ParamPacketBuffer makeStringPacket(std::string_view path, std::uint16_t flags, std::string_view utf8Text) {
    ParamPacketBuffer packet;
    ParamPacketWriter writer(packet, PacketCode::kParamString, L::kStringPacketSize);
    writer.path(path, flags);
    writer.writeText(L::kValueOffset, L::kStringSize, utf8Text);
    return packet;
}

ParamPacketBuffer makeEditPacket(std::string_view path, bool begins) {
    ParamPacketBuffer packet;
    ParamPacketWriter writer(packet, PacketCode::kParamEdit, L::kEditPacketSize);
    writer.path(path, begins ? ParamPacketFlags::kEditBegins : std::uint16_t{0});
    return packet;
}

ParamPacketBuffer makeListPacket(std::string_view path, std::uint16_t flags, float linearValue,
                                 std::span<const std::string> itemTexts) {
    ParamPacketBuffer packet;
    ParamPacketWriter writer(packet, PacketCode::kParamList, L::kListPacketSize);
    writer.path(path, flags);
    writeFloat(writer.at(L::kValueOffset), linearValue);
    // Cut on a character boundary already; the copy ends it with its zero.
    joinListTexts(itemTexts).copyTo(reinterpret_cast<char*>(writer.at(L::kListTextOffset)), L::kListTextSize);
    return packet;
}

ParamPacketBuffer makeRangePacket(std::string_view path, std::uint16_t flags, const ParamRangeRecord& range) {
    ParamPacketBuffer packet;
    ParamPacketWriter writer(packet, PacketCode::kParamRange, L::kRangePacketSize);
    writer.path(path, flags);
    writeFloat(writer.at(L::kRangeValueOffset), range.value);
    writeFloat(writer.at(L::kRangeMinOffset), range.min);
    writeFloat(writer.at(L::kRangeMaxOffset), range.max);
    writeFloat(writer.at(L::kRangeMidOffset), range.mid);
    writeFloat(writer.at(L::kRangeDefaultOffset), range.def);
    writer.writeText(L::kRangeCurveOffset, L::kRangeNameSize, range.curve);
    writer.writeText(L::kRangeUnitsOffset, L::kRangeNameSize, range.units);
    return packet;
}

ParamPacketBuffer makeIncrementPacket(std::string_view path, std::uint16_t flags, std::int16_t steps) {
    ParamPacketBuffer packet;
    ParamPacketWriter writer(packet, PacketCode::kParamIncrement, L::kIncrementPacketSize);
    writer.path(path, flags);
    writeU16(writer.at(L::kValueOffset), static_cast<std::uint16_t>(steps));
    return packet;
}

ParamPacketBuffer makeMenuPacket(std::string_view path, std::uint16_t flags, std::string_view utf8Text) {
    ParamPacketBuffer packet;
    ParamPacketWriter writer(packet, PacketCode::kParamMenu, L::kMenuPacketSize);
    writer.path(path, flags);
    writer.writeText(L::kValueOffset, L::kMenuTextSize, utf8Text);
    return packet;
}

ParamPacketBuffer makeKeepAlive() {
    ParamPacketBuffer packet;
    ParamPacketWriter(packet, PacketCode::kKeepAlive, L::kKeepAliveSize);
    return packet;
}

namespace {

// The reader's refusals, out of its way: a packet a client sends comes through the reader each time.

[[gnu::cold, gnu::noinline]] bool refuseShort() {
    PacketDrops::report("Parameter packet dropped: fewer than %d bytes\n", PacketHeader::kSize);
    return false;
}

[[gnu::cold, gnu::noinline]] bool refuseCode(std::int32_t code) {
    PacketDrops::report("Parameter packet dropped: code 0x%04X is no parameter packet\n",
                        static_cast<unsigned>(code));
    return false;
}

[[gnu::cold, gnu::noinline]] bool refuseSize(std::int32_t code, std::int32_t size, std::size_t expected) {
    char name[3];
    PacketDrops::report("Parameter packet \"%s\" dropped: size word %d, expected %d\n", codeText(code, name),
                        size, static_cast<int>(expected));
    return false;
}

[[gnu::cold, gnu::noinline]] bool refuseLength(std::int32_t code, std::size_t length, std::size_t expected) {
    char name[3];
    PacketDrops::report("Parameter packet \"%s\" dropped: %d bytes of %d\n", codeText(code, name),
                        static_cast<int>(length), static_cast<int>(expected));
    return false;
}

[[gnu::cold, gnu::noinline]] bool refuseField(ParamPacketView& out, const char* field) {
    char name[3];
    const std::int32_t code = out.header.code;
    out = ParamPacketView{};
    PacketDrops::report("Parameter packet \"%s\" dropped: its %s has no end inside its field\n",
                        codeText(code, name), field);
    return false;
}

} // namespace

bool readParamPacket(const void* data, std::size_t length, ParamPacketView& out) {
    out = ParamPacketView{};
    return readParamPacketInto(data, length, out);
}

bool readParamPacketInto(const void* data, std::size_t length, ParamPacketView& out) {
    if (!data || length < static_cast<std::size_t>(PacketHeader::kSize)) return refuseShort();
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // PacketHeader::read's words, read here: every packet a client sends comes this way.
    PacketHeader header;
    header.code = static_cast<std::int32_t>(readU32(bytes));
    header.size = static_cast<std::int32_t>(readU32(bytes + 4));
    header.senderId = static_cast<std::int32_t>(readU32(bytes + 8));
    header.targetId = static_cast<std::int32_t>(readU32(bytes + 12));
    // isParamPacketCode, with the size looked up once.
    const std::size_t expected = header.code == PacketCode::kKeepAlive ? 0 : packetSizeOf(header.code);
    if (expected == 0) return refuseCode(header.code);
    if (header.size < 0 || static_cast<std::size_t>(header.size) != expected)
        return refuseSize(header.code, header.size, expected);
    if (length < expected) return refuseLength(header.code, length, expected);

    // Read straight into out (all zero so far); a refusal resets it.
    ParamPacketView& view = out;
    view.header = header;
    if (!readField(bytes + L::kPathOffset, L::kPathSize, view.path)) return refuseField(out, "path");
    view.flags = readU16(bytes + L::kFlagsOffset);

    switch (header.code) {
    case PacketCode::kParamValue:
        view.value = readFloat(bytes + L::kValueOffset);
        break;
    case PacketCode::kParamColor:
        std::memcpy(&view.color, bytes + L::kValueOffset, sizeof view.color);
        break;
    case PacketCode::kParamString:
        if (!readField(bytes + L::kValueOffset, L::kStringSize, view.text)) return refuseField(out, "text");
        break;
    case PacketCode::kParamMenu:
        if (!readField(bytes + L::kValueOffset, L::kMenuTextSize, view.text)) return refuseField(out, "text");
        break;
    case PacketCode::kParamList:
        view.value = readFloat(bytes + L::kValueOffset);
        if (!readField(bytes + L::kListTextOffset, L::kListTextSize, view.text))
            return refuseField(out, "item text");
        break;
    case PacketCode::kParamRange:
        view.value = readFloat(bytes + L::kRangeValueOffset);
        view.min = readFloat(bytes + L::kRangeMinOffset);
        view.max = readFloat(bytes + L::kRangeMaxOffset);
        view.mid = readFloat(bytes + L::kRangeMidOffset);
        view.def = readFloat(bytes + L::kRangeDefaultOffset);
        if (!readField(bytes + L::kRangeCurveOffset, L::kRangeNameSize, view.curve))
            return refuseField(out, "curve name");
        if (!readField(bytes + L::kRangeUnitsOffset, L::kRangeNameSize, view.units))
            return refuseField(out, "units name");
        break;
    case PacketCode::kParamIncrement:
        view.steps = static_cast<std::int16_t>(readU16(bytes + L::kValueOffset));
        break;
    default:
        break; // "PE": path and flags only
    }
    return true;
}

bool readKeepAlive(const void* data, std::size_t length, PacketHeader& header) {
    PacketHeader read;
    if (!PacketHeader::read(data, length, read)) {
        PacketDrops::report("Keep-alive dropped: fewer than %d bytes\n", PacketHeader::kSize);
        return false;
    }
    if (read.code != PacketCode::kKeepAlive || read.size != static_cast<std::int32_t>(L::kKeepAliveSize)) {
        PacketDrops::report("Keep-alive dropped: code 0x%04X, size word %d\n",
                            static_cast<unsigned>(read.code), read.size);
        return false;
    }
    header = read;
    return true;
}

} // namespace tz
