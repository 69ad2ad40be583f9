/*
 * Decodes a binary block of timed, named entries into a TimeEntryList, encodes such blocks, and
 * reads and writes the fixed-size record that carries a body and its length. EventDataBlock::read
 * takes numbers and names through BlockReader, which stops at the end of the data, collects the
 * entries in a local list and hands them over only when the whole block was read. Numbers travel
 * lowest byte first, four-byte codes highest byte first, names as text closed by a zero. The list
 * grows in steps up to kMaxEntries and refuses entries beyond.
 */
#include "app/show/TimeEntry.h"

#include "zadavu/protocol/PacketDrops.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace tz {

namespace {

/** Length of the valid UTF-8 sequence at text[at], or 0 when the bytes there are no character. */
std::size_t utf8SequenceAt(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    std::uint32_t lowest = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        lowest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        lowest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        lowest = 0x10000;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    // Keeps the payload bits of the lead byte: the mask is 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes.
    // E2 86 92 starts with 2, becomes 0x86 and ends as 0x2192.
    std::uint32_t code = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    // Rejects overlong forms such as C0 80, whose code 0 is below 0x80, as well as surrogates and
    // codes past the Unicode range.
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

template <class T>
T byteSwapped(T value) {
    T swapped = 0;
    // The lowest byte is taken first and pushed upward by the later ones: 0x1234 becomes 0x3412.
    for (std::size_t i = 0; i < sizeof(T); ++i)
        swapped = static_cast<T>((swapped << 8) | ((value >> (8 * i)) & 0xFF));
    return swapped;
}

/** Reads little-endian numbers from a byte range; a read past the end answers false and reads 0. */
class BlockReader {
public:
    BlockReader(const void* data, std::size_t length)
        : bytes(static_cast<const std::uint8_t*>(data)), length(data ? length : 0) {}

    std::size_t remaining() const { return length - position; }

    template <class T>
    bool readLE(T& out) {
        out = 0;
        if (remaining() < sizeof(T)) {
            // Jumping to the end makes the following reads fail too, so a caller may ignore the
            // result of single fields and notice the cut at the next code or name.
            position = length;
            return false;
        }
        std::memcpy(&out, bytes + position, sizeof(T));
        if constexpr (std::endian::native == std::endian::big) out = byteSwapped(out);
        position += sizeof(T);
        return true;
    }
    bool readDouble(double& out) {
        std::uint64_t bits = 0;
        const bool read = readLE(bits);
        std::memcpy(&out, &bits, sizeof out);
        return read;
    }
    /** Characters in reading order: the first in the top byte. */
    bool readCode(std::uint32_t& out) {
        out = 0;
        if (remaining() < 4) {
            position = length;
            return false;
        }
        for (std::size_t i = 0; i < 4; ++i)
            out = (out << 8) | bytes[position + i];
        position += 4;
        return true;
    }
    /** The bytes up to and including a zero within limit bytes; false when there is none. */
    bool readName(std::string_view& out, std::size_t limit) {
        // The limit counts the zero, so the text has at most limit - 1 bytes. Without a zero the
        // position stays where it was.
        const std::size_t span = std::min(limit, remaining());
        const void* zero = std::memchr(bytes + position, 0, span);
        if (!zero) return false;
        const std::size_t textLength =
            static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - (bytes + position));
        out = std::string_view(reinterpret_cast<const char*>(bytes + position), textLength);
        position += textLength + 1;
        return true;
    }

private:
    const std::uint8_t* bytes;
    std::size_t length;
    std::size_t position = 0;
};

/** Whether every byte is below 0x80, eight at a time. */
bool isAscii(std::string_view text) {
    std::size_t at = 0;
    std::uint64_t high = 0;
    for (; at + 8 <= text.size(); at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + at, 8);
        high |= word;
    }
    for (; at < text.size(); ++at)
        high |= static_cast<unsigned char>(text[at]);
    // The bytes were joined by OR, so one set top bit anywhere survives to this test, whatever the
    // byte order of the words.
    return (high & 0x8080808080808080ull) == 0;
}

void putLE(std::vector<std::uint8_t>& out, std::uint64_t value, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void putCode(std::vector<std::uint8_t>& out, std::uint32_t code) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(code >> shift));
}

void putDouble(std::vector<std::uint8_t>& out, double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    putLE(out, bits, 8);
}

// Put together byte by byte, so neither the address's alignment nor the machine's byte order
// matters.
std::uint32_t readU32(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8) |
           (static_cast<std::uint32_t>(at[2]) << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}

void writeU32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

} // namespace

// ---- TimeEntry -------------------------------------------------------------------------------------------

std::string_view TimeEntry::getName() const { return std::string_view(name, strnlen(name, kNameSize - 1)); }

void TimeEntry::setName(std::string_view text) {
    const std::size_t zero = text.find('\0');
    if (zero != std::string_view::npos) text = text.substr(0, zero);
    if (text.size() < kNameSize) {
        if (isAscii(text)) {
            std::memcpy(name, text.data(), text.size());
            // The rest of the field is zeroed so that no bytes of a longer former name remain.
            std::memset(name + text.size(), 0, kNameSize - text.size());
            return;
        }
    }
    std::size_t out = 0;
    // Valid characters are copied whole, ASCII runs at once; a byte that starts none becomes '?', so the
    // length never grows.
    for (std::size_t at = 0; at < text.size() && out < kNameSize - 1;) {
        std::size_t run = at;
        while (run < text.size() && static_cast<unsigned char>(text[run]) < 0x80)
            ++run;
        const std::size_t ascii = std::min(run - at, kNameSize - 1 - out);
        std::memcpy(name + out, text.data() + at, ascii);
        out += ascii;
        at += ascii;
        if (at < run || at >= text.size()) break;
        const std::size_t sequence = utf8SequenceAt(text, at);
        const std::size_t take = sequence ? sequence : 1;
        // A character that does not fit whole ends the name: with one byte left, a two-byte "é" is
        // left out and nothing after it is tried.
        if (out + take > kNameSize - 1) break;
        if (sequence)
            std::memcpy(name + out, text.data() + at, sequence);
        else
            name[out] = '?';
        out += take;
        at += take;
    }
    std::memset(name + out, 0, kNameSize - out);
}

// ---- TimeEntryList ---------------------------------------------------------------------------------------

bool TimeEntryList::add(const TimeEntry& entry) {
    if (entries.size() < static_cast<std::size_t>(reserved)) {
        entries.push_back(entry);
        return true;
    }
    TimeEntry* slot = emplaceGrowing();
    if (slot) *slot = entry;
    return slot != nullptr;
}

TimeEntry* TimeEntryList::emplaceGrowing() {
    if (count() >= kMaxEntries) return nullptr;
    if (count() >= reserved) {
        // Grows by half, at least by one, then rounds up to a multiple of kGrowthDelta: 100 asks
        // for 150 before rounding. The cap comes last, as rounding could pass kMaxEntries.
        std::int32_t grown = std::max(count() + 1, reserved + reserved / 2);
        grown = (grown + kGrowthDelta - 1) / kGrowthDelta * kGrowthDelta;
        reserved = std::min(grown, kMaxEntries);
        entries.reserve(static_cast<std::size_t>(reserved));
    }
    return &entries.emplace_back();
}

void TimeEntryList::resetWithCapacity(std::int32_t wanted) {
    entries.clear();
    // clear alone keeps the old storage, and reserve does not make it smaller.
    entries.shrink_to_fit();
    reserved = std::clamp(wanted, 0, kMaxEntries);
    entries.reserve(static_cast<std::size_t>(reserved));
}

void TimeEntryList::replaceWith(const TimeEntryList& other) {
    // Resetting this list would empty the source of the copy.
    if (&other == this) return;
    kind = other.kind;
    resetWithCapacity(std::max(other.reserved, other.count()));
    entries.assign(other.entries.begin(), other.entries.end());
}

void TimeEntryList::clear() { resetWithCapacity(0); }

// ---- EventDataBlock --------------------------------------------------------------------------------------

EventDataBlock::Result EventDataBlock::read(const void* data, std::size_t length, TimeEntryList& out) {
    BlockReader reader(data, length);
    std::uint16_t byteOrder = 0;
    reader.readLE(byteOrder);
    // The block starts with the number 1; written in the other byte order it reads as 256. Missing
    // data reads as 0 and is refused here too.
    if (byteOrder != 1) return Result::wrongByteOrder;
    std::uint32_t listKind = 0;
    std::uint32_t unused = 0;
    std::int32_t count = 0;
    reader.readCode(listKind);
    reader.readCode(unused);
    reader.readLE(count);
    if (count < 0) count = 0;
    // The host's count is not trusted for the reservation: an entry takes at least kMinEntrySize bytes.
    const std::size_t fits = reader.remaining() / kMinEntrySize;
    // Limits only the reservation. The loop below still runs to count, so a count larger than the
    // data ends in malformed instead of a shortened list.
    const std::int32_t bounded = static_cast<std::int32_t>(
        std::min<std::size_t>({static_cast<std::size_t>(count), fits, TimeEntryList::kMaxEntries}));

    TimeEntryList decoded;
    decoded.kind = listKind;
    decoded.resetWithCapacity(bounded);
    bool warned = false;
    for (std::int32_t index = 0; index < count; ++index) {
        TimeEntry entry;
        if (!reader.readCode(entry.kind)) return Result::malformed;
        reader.readLE(entry.flags);
        reader.readLE(entry.color);
        reader.readDouble(entry.start);
        reader.readDouble(entry.end);
        // NaN has to be caught first, since std::clamp would let it through; infinities end at the
        // limits.
        for (double* time : {&entry.start, &entry.end})
            *time = std::isnan(*time) ? 0 : std::clamp(*time, -kFarthestTime, kFarthestTime);
        std::string_view name;
        if (!reader.readName(name, TimeEntry::kNameSize)) return Result::malformed;
        // The entry is zeroed: an ASCII name is copied as it is, anything else is checked.
        if (isAscii(name))
            std::memcpy(entry.name, name.data(), name.size());
        else
            entry.setName(name);
        // Entries past the maximum are still decoded, so that a broken one is noticed, but are
        // dropped with one report for the block.
        if (!decoded.add(entry) && !warned) {
            warned = true;
            PacketDrops::report("Event data: entries beyond %d dropped\n", TimeEntryList::kMaxEntries);
        }
    }
    // Reached only when the whole block was read; the failing paths above leave out as it was.
    out = std::move(decoded);
    return Result::ok;
}

std::vector<std::uint8_t> EventDataBlock::write(std::uint32_t listKind,
                                                const std::vector<TimeEntry>& entries) {
    std::vector<std::uint8_t> out;
    // 14 bytes of head, then for each entry 28 fixed bytes and an estimated 12 for the name and
    // its zero.
    out.reserve(14 + entries.size() * 40);
    putLE(out, 1, 2);
    putCode(out, listKind);
    putCode(out, 0);
    putLE(out, static_cast<std::uint32_t>(entries.size()), 4);
    for (const TimeEntry& entry : entries) {
        putCode(out, entry.kind);
        putLE(out, entry.flags, 4);
        putLE(out, entry.color, 4);
        putDouble(out, entry.start);
        putDouble(out, entry.end);
        // getName stops at a zero or before the field's last byte, so the name with its zero stays
        // within the length that read accepts.
        const std::string_view name = entry.getName();
        out.insert(out.end(), name.begin(), name.end());
        out.push_back(0);
    }
    return out;
}

// ---- EventListRecord -------------------------------------------------------------------------------------

bool EventListRecord::read(const void* packet, std::size_t length, EventListRecord& out) {
    if (!packet || length < static_cast<std::size_t>(kSize)) return false;
    const auto* bytes = static_cast<const std::uint8_t*>(packet);
    // The record states its own size at offset 4; another size is refused even when enough bytes
    // came.
    if (readU32(bytes + 4) != static_cast<std::uint32_t>(kSize)) return false;
    EventListRecord record;
    std::memcpy(&record.body, bytes + 16, sizeof record.body);
    record.bodyLength = readU32(bytes + 24);
    record.subkind = readU32(bytes + 32);
    // Length 0 is accepted with or without a body, a greater length only with one.
    if (record.bodyLength > 0 && !record.body) return false;
    out = record;
    return true;
}

std::vector<std::uint8_t> EventListRecord::write() const {
    std::vector<std::uint8_t> out(kSize, 0);
    // Written lowest byte first, this puts 'O' and then 'B' at the start of the record, followed
    // by two zeros.
    writeU32(out.data(), (static_cast<std::uint32_t>('B') << 8) | 'O');
    writeU32(out.data() + 4, kSize);
    std::memcpy(out.data() + 16, &body, sizeof body);
    writeU32(out.data() + 24, bodyLength);
    writeU32(out.data() + 32, subkind);
    return out;
}

} // namespace tz
