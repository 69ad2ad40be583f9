// Parameter packets: fixed-layout packets that carry one parameter's value, text, colour, list or range,
// the begin and end of an edit, and the keep-alive; builders that fill every byte and checked readers.
#pragma once

#include "zadavu/protocol/PacketHeader.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tz {

class MutableCString;

/** Byte offsets and sizes of the parameter packets (offsets from the start of the packet). All numbers
    are little-endian. */
namespace ParamPacketLayout {
inline constexpr std::size_t kPathOffset = 16;
/** The path field, its terminating zero included: a path keeps at most 127 bytes. */
inline constexpr std::size_t kPathSize = 128;
inline constexpr std::size_t kFlagsOffset = 144;
inline constexpr std::size_t kValueOffset = 148;

inline constexpr std::size_t kValuePacketSize = 152;  // "PV": float at 148
inline constexpr std::size_t kColorPacketSize = 152;  // "PC": four colour bytes at 148
inline constexpr std::size_t kStringPacketSize = 404; // "PS": text field at 148
inline constexpr std::size_t kStringSize = 256;       // its terminating zero included
inline constexpr std::size_t kEditPacketSize = 148;   // "PE": no value
inline constexpr std::size_t kListPacketSize = 2200;  // "PL": float at 148, texts at 152
inline constexpr std::size_t kListTextOffset = 152;
inline constexpr std::size_t kListTextSize = 2048;       // the joined texts keep at most 2047 bytes
inline constexpr std::size_t kRangePacketSize = 232;     // "PR": range record at 148
inline constexpr std::size_t kIncrementPacketSize = 152; // "PI": int16 at 148, two zero bytes
inline constexpr std::size_t kMenuPacketSize = 404;      // "PM": text field at 148, as "PS"
inline constexpr std::size_t kMenuTextSize = 256;
inline constexpr std::size_t kKeepAliveSize = 16; // "KA": the header only

// Range record of "PR".
inline constexpr std::size_t kRangeValueOffset = 148;
inline constexpr std::size_t kRangeMinOffset = 152;
inline constexpr std::size_t kRangeMaxOffset = 156;
inline constexpr std::size_t kRangeMidOffset = 160;
inline constexpr std::size_t kRangeDefaultOffset = 164;
inline constexpr std::size_t kRangeCurveOffset = 168;
inline constexpr std::size_t kRangeUnitsOffset = 200;
/** The curve and units fields, terminating zero included: a name keeps at most 31 bytes. */
inline constexpr std::size_t kRangeNameSize = 32;

/** The largest packet of the family ("PL"). */
inline constexpr std::size_t kMaxPacketSize = kListPacketSize;
} // namespace ParamPacketLayout

/** Bits of a parameter packet's flags word. */
namespace ParamPacketFlags {
/** The parameter is not enabled (set by servers). */
inline constexpr std::uint16_t kDisabled = 1;
/** "PE" only: an edit begins (clear: it ends). */
inline constexpr std::uint16_t kEditBegins = 2;
/** Apply the value even during the receiver's hold-off after a local edit (set by servers). */
inline constexpr std::uint16_t kApplyDuringHoldOff = 4;
} // namespace ParamPacketFlags

/** The full size a packet of this code has, or 0 when code is no parameter packet nor "KA". */
std::size_t paramPacketSize(std::int32_t code);

/** Whether code is one of the parameter packets read by readParamPacket ("PV", "PC", "PS", "PE", "PL",
    "PR", "PI", "PM"; not "KA"). */
bool isParamPacketCode(std::int32_t code);

/** One built packet: its bytes (8-byte aligned, every byte not named by the layout zero) and its size. Hand
    data() and size() to the transport's send call; the ids of the header are the caller's to set. */
class ParamPacketBuffer {
public:
    ParamPacketBuffer() = default;
    /** An empty buffer whose bytes are all 0 as a constant: for one kept in static or thread storage
        (constinit, so reaching it needs no check of its making). */
    struct Zeroed {};
    constexpr explicit ParamPacketBuffer(Zeroed) : bytes{} {}
    // The packet's bytes alone are copied: the room after them is never read. A packet is sent for each
    // change, and the room is as large as the largest packet.
    ParamPacketBuffer(const ParamPacketBuffer& other) : length(other.length) {
        std::memcpy(bytes.data(), other.bytes.data(), length);
    }
    ParamPacketBuffer& operator=(const ParamPacketBuffer& other) {
        length = other.length;
        if (this != &other) std::memmove(bytes.data(), other.bytes.data(), length);
        return *this;
    }

    const void* data() const { return bytes.data(); }
    void* data() { return bytes.data(); }
    /** The packet's size (its size word); 0 for a buffer nothing was built in. */
    std::size_t size() const { return length; }
    /** The bytes of the packet, size() of them. */
    std::span<const std::uint8_t> view() const { return {bytes.data(), length}; }
    /** The header as written in the bytes. */
    PacketHeader getHeader() const;
    /** Writes senderId and targetId into the header (inline: set for every target of every change). */
    void setEndpoints(std::int32_t senderId, std::int32_t targetId) {
        if (length < ParamPacketLayout::kKeepAliveSize) return;
        // The header's third and fourth words; its code and size stay as written.
        writeWord(8, static_cast<std::uint32_t>(senderId));
        writeWord(12, static_cast<std::uint32_t>(targetId));
    }
    /** Writes the flags word and the linear value of a "PV" built in the buffer (a packet kept to be sent
        again with a new value); nothing for a buffer shorter than a "PV". */
    void setValueFields(std::uint16_t flags, float linearValue) {
        if (length < ParamPacketLayout::kValuePacketSize) return;
        writePacketHalf(bytes.data() + ParamPacketLayout::kFlagsOffset, flags);
        std::uint32_t word;
        std::memcpy(&word, &linearValue, sizeof word);
        writeWord(ParamPacketLayout::kValueOffset, word);
    }
    /** Writes path into the path field in place of the one it held (the bytes before its first 0), cut
        as the builders cut; nothing for a buffer no parameter packet was built in. */
    void setPath(std::string_view path);
    /** setPath of first followed by second, for pieces of plain ASCII (no byte 0 or above 0x7F), which
        are written as they are, without being joined or looked through. */
    void setPlainPath(std::string_view first, std::string_view second);

private:
    friend class ParamPacketWriter;
    /** A little-endian word at offset. */
    void writeWord(std::size_t offset, std::uint32_t value) { writePacketWord(bytes.data() + offset, value); }
    // Only the first length bytes are set (by the writer, which zeroes them first). The length first: a
    // packet kept to be sent again reads it with the header's line, not one of its own past the room.
    std::size_t length = 0;
    alignas(8) std::array<std::uint8_t, ParamPacketLayout::kMaxPacketSize> bytes;
};

/** The range record of a "PR" packet, as built or as sent. Names longer than 31 bytes are cut on a UTF-8
    boundary when written. */
struct ParamRangeRecord {
    float value = 0.f; // linear value, as in "PV"
    float min = 0.f;
    float max = 0.f;
    float mid = 0.f;   // centre of the curve's range part; 0 without one
    float def = 0.f;   // the default as the server reports it
    std::string curve; // curve name, empty for none
    std::string units; // formatter name, empty for none
};

// Builders. Paths (ASCII in this system) are cut to 127 bytes, texts to their field less one byte; a cut
// never splits a UTF-8 sequence, and a text ends at its first zero byte. senderId and targetId are 0.

/** "PV": the linear value (value − min) / (max − min) of the parameter. */
ParamPacketBuffer makeValuePacket(std::string_view path, std::uint16_t flags, float linearValue);
/** makeValuePacket for the path first followed by second, pieces of plain ASCII (no byte 0 or above 0x7F)
    written as they are, cut as setPlainPath cuts: the path is written once, without being joined. */
ParamPacketBuffer makeValuePacket(std::string_view first, std::string_view second, std::uint16_t flags,
                                  float linearValue);
/** "PC": the colour word, its four bytes in memory order (little-endian ARGB: B, G, R, A). */
ParamPacketBuffer makeColorPacket(std::string_view path, std::uint16_t flags, std::uint32_t color);
/** "PS": the text in UTF-8, cut to 255 bytes. */
ParamPacketBuffer makeStringPacket(std::string_view path, std::uint16_t flags, std::string_view utf8Text);
/** "PE": flags is kEditBegins when begins, else 0. */
ParamPacketBuffer makeEditPacket(std::string_view path, bool begins);
/** "PL": the linear value and the item texts (UTF-8) joined as joinListTexts joins them. */
ParamPacketBuffer makeListPacket(std::string_view path, std::uint16_t flags, float linearValue,
                                 std::span<const std::string> itemTexts);
/** "PR": the range record. */
ParamPacketBuffer makeRangePacket(std::string_view path, std::uint16_t flags, const ParamRangeRecord& range);
/** "PI": a step count, positive to increment, negative to decrement (no part of the program sends it). */
ParamPacketBuffer makeIncrementPacket(std::string_view path, std::uint16_t flags, std::int16_t steps);
/** "PM": a menu entry's text in UTF-8, cut to 255 bytes (no part of the program sends it). */
ParamPacketBuffer makeMenuPacket(std::string_view path, std::uint16_t flags, std::string_view utf8Text);
/** "KA": the 16-byte header with size 16. */
ParamPacketBuffer makeKeepAlive();

/** The longest prefix of text, at most maxBytes long, that ends on a UTF-8 sequence boundary and before
    the first zero byte. */
std::string_view cutUtf8(std::string_view text, std::size_t maxBytes);

/** The item texts of "PL" joined by line feeds, cut to 2047 bytes on a UTF-8 boundary (and at a first
    zero byte, as every text). A receiver reads the items back with a CStringTokenizer at line feeds in its
    kSkipEmpty mode (so "a\n\nb" gives "a" and "b", "" gives none). */
MutableCString joinListTexts(std::span<const std::string> itemTexts);

/** A read parameter packet. Views point into the bytes given to readParamPacket and live as long as they
    do; each text and name is followed there by its zero, so its data() is a C string. Only the fields of
    the packet's code are set; the others keep their zero values. */
struct ParamPacketView {
    PacketHeader header;
    /** The parameter's path, up to its zero; may be empty (peer lookups refuse an empty path). */
    std::string_view path;
    std::uint16_t flags = 0;
    /** "PV", "PL", "PR": the linear value. */
    float value = 0.f;
    /** "PC": the colour word. */
    std::uint32_t color = 0;
    /** "PS", "PM": the text; "PL": the joined item texts (see joinListTexts). */
    std::string_view text;
    /** "PI": the step count. */
    std::int16_t steps = 0;
    /** "PR": min, max, mid, def (value is in value above). */
    float min = 0.f;
    float max = 0.f;
    float mid = 0.f;
    float def = 0.f;
    /** "PR": curve and formatter names, empty for none. */
    std::string_view curve;
    std::string_view units;

    std::int32_t code() const { return header.code; }
    bool isDisabled() const { return (flags & ParamPacketFlags::kDisabled) != 0; }
    bool editBegins() const { return (flags & ParamPacketFlags::kEditBegins) != 0; }
    bool appliesDuringHoldOff() const { return (flags & ParamPacketFlags::kApplyDuringHoldOff) != 0; }
};

/** Reads a parameter packet ("PV", "PC", "PS", "PE", "PL", "PR", "PI", "PM"), checked: false (with a
    warning; out reset) for null data, fewer than 16 bytes, a code of no parameter packet, a size word other
    than the code's size, fewer bytes than the size word, or a path, text or name without its zero inside
    its field. Reads only the size word's bytes; needs no alignment. */
bool readParamPacket(const void* data, std::size_t length, ParamPacketView& out);
/** readParamPacket into a view as made (every field zero), as a reader that makes one for each packet
    has it: the same checks, warnings and result, without resetting the view first (a refusal still leaves
    it all zero). */
bool readParamPacketInto(const void* data, std::size_t length, ParamPacketView& fresh);

/** The words of a "PV" that a receiver of many reads, its path field as it stands: the caller matches the
    field against a path it knows, its 0 included, where readParamPacket would look for the 0 first. */
struct ValuePacketWords {
    PacketHeader header;
    const char* pathField = nullptr; // ParamPacketLayout::kPathSize bytes
    std::uint16_t flags = 0;
    float value = 0.f;
};
/** readValuePacketWords for a packet whose header was read whole (PacketHeader::read) and whose bytes
    reach its size word: the header's words not read again. */
inline bool valuePacketWordsAfter(const void* data, const PacketHeader& header, ValuePacketWords& out) {
    if (header.code != PacketCode::kParamValue ||
        header.size != static_cast<std::int32_t>(ParamPacketLayout::kValuePacketSize))
        return false;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out.header = header;
    out.pathField = reinterpret_cast<const char*>(bytes + ParamPacketLayout::kPathOffset);
    out.flags = readPacketHalf(bytes + ParamPacketLayout::kFlagsOffset);
    const std::uint32_t value = readPacketWord(bytes + ParamPacketLayout::kValueOffset);
    std::memcpy(&out.value, &value, sizeof value);
    return true;
}

/** Reads a "PV" whose header readParamPacket accepts (code "PV", size word 152, at least 152 bytes), all
    but the end of its path; false, without a warning, for any other packet (readParamPacket reads it). */
inline bool readValuePacketWords(const void* data, std::size_t length, ValuePacketWords& out) {
    PacketHeader header;
    return length >= ParamPacketLayout::kValuePacketSize && PacketHeader::read(data, length, header) &&
           valuePacketWordsAfter(data, header, out);
}

/** Checks a keep-alive: true when data holds at least 16 bytes, the code is "KA" and the size word is 16;
    header receives the header then. False with a warning otherwise. */
bool readKeepAlive(const void* data, std::size_t length, PacketHeader& header);

} // namespace tz
