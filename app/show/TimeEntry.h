// TimeEntry: one entry of the host song's timed lists (markers, sections, chords, lyrics, set list); the
// growable TimeEntryList; and EventDataBlock, the one reader and writer of the host's event-data blocks.
#pragma once

#include "platform/base/Result.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tz {

namespace TimeListKind {
inline constexpr std::uint32_t kMarkers = fourCC("Mark");
inline constexpr std::uint32_t kArrangerSections = fourCC("Arng");
inline constexpr std::uint32_t kChords = fourCC("Chrd");
inline constexpr std::uint32_t kLyrics = fourCC("Lyrc");
inline constexpr std::uint32_t kSetList = fourCC("SetL");
inline constexpr std::uint32_t kSections = fourCC("Sect");
/** Marker entries that mark the song's start and end. */
inline constexpr std::uint32_t kSongStart = fourCC("MSta");
inline constexpr std::uint32_t kSongEnd = fourCC("MEnd");
} // namespace TimeListKind

/** Plain record, copied by value; the fields of an event-data entry in their order. */
struct TimeEntry {
    static constexpr std::size_t kNameSize = 64;
    /** Lyrics: bits 0-2 syllable flags, bit 3 the syllable goes on in the next entry. */
    static constexpr std::uint32_t kContinues = 1u << 3;

    std::uint32_t kind = 0;
    std::uint32_t flags = 0;
    std::uint32_t color = 0;
    double start = 0;
    double end = 0;
    /** UTF-8, zero-terminated (at most 63 bytes of text). */
    char name[kNameSize] = {};

    std::string_view getName() const;
    /** Cut to 63 bytes at a character boundary. */
    void setName(std::string_view text);
    /** Bits 20-23: the playback mode of a set-list item or section. */
    std::int32_t playbackMode() const { return static_cast<std::int32_t>((flags >> 20) & 0xF); }
    /** Bits 24-31 as a signed number: the repeat count of a section. */
    std::int32_t repeatCount() const { return static_cast<std::int8_t>(flags >> 24); }
};

/** A growable array of entries with the list's kind (0 until the list was first replaced). Capacity grows as
    the framework's vector does: to the larger of count + 1 and capacity × 1.5, rounded up to the growth
    delta. */
class TimeEntryList {
public:
    static constexpr std::int32_t kGrowthDelta = 5;
    /** A list never holds more; further entries are dropped. */
    static constexpr std::int32_t kMaxEntries = 100000;

    std::uint32_t kind = 0;

    std::int32_t count() const { return static_cast<std::int32_t>(entries.size()); }
    std::int32_t capacity() const { return reserved; }
    bool isEmpty() const { return entries.empty(); }
    const TimeEntry& at(std::int32_t index) const { return entries[static_cast<std::size_t>(index)]; }
    const std::vector<TimeEntry>& all() const { return entries; }

    /** Appends, growing when full; false (entry dropped) at kMaxEntries. */
    bool add(const TimeEntry& entry);
    /** A new zeroed entry at the end (growing as add does), or null at kMaxEntries. */
    TimeEntry* emplace() {
        if (entries.size() < static_cast<std::size_t>(reserved)) return &entries.emplace_back();
        return emplaceGrowing();
    }
    /** Empties and reserves exactly capacity (bounded by kMaxEntries). */
    void resetWithCapacity(std::int32_t capacity);
    /** Takes other's kind, capacity and entries. */
    void replaceWith(const TimeEntryList& other);
    void clear();

private:
    std::vector<TimeEntry> entries;
    std::int32_t reserved = 0;

    TimeEntry* emplaceGrowing();
};

/** The event-data block of a 'BO' packet: byte-order word 1 (16 bits), the list kind and a second unused code
    as characters in reading order, a 32-bit entry count, then the entries (kind as characters; flags, colour,
    start and end little-endian; the name up to and including its zero byte, at most 64 bytes). */
struct EventDataBlock {
    enum class Result {
        ok,
        /** The byte-order word is not 1: the block is not ours to read. */
        wrongByteOrder,
        /** An entry's kind or name cannot be read, or a name has no zero within 64 bytes. */
        malformed,
    };
    /** The least bytes an entry takes (kind, flags, colour, two times, a lone zero). */
    static constexpr std::size_t kMinEntrySize = 29;
    /** Times are held to a week either way, in seconds: far past any song, near enough that every view
        and conversion of a time stays in range. A time that is not a number reads as 0. */
    static constexpr double kFarthestTime = 7 * 24 * 3600.0;

    /** Decodes into out (replaced: kind, capacity and entries); out is untouched unless the answer is ok.
        A field other than an entry's kind or name that cannot be read stays 0. The reserved capacity is the
        count bounded by what the bytes can hold; names that are not UTF-8 have the bad bytes replaced. More
        than TimeEntryList::kMaxEntries entries are checked but not kept. */
    static Result read(const void* data, std::size_t length, TimeEntryList& out);
    /** The block for entries of kind listKind. */
    static std::vector<std::uint8_t> write(std::uint32_t listKind, const std::vector<TimeEntry>& entries);
};

/** The 'BO' record that carries a block: 40 bytes, the block's address at 16 and length at 24, the subkind
    at 32 ('EvDL' replace, 'EvD+' append). */
struct EventListRecord {
    static constexpr std::int32_t kSize = 40;
    static constexpr std::uint32_t kReplace = fourCC("EvDL");
    static constexpr std::uint32_t kAppend = fourCC("EvD+");

    std::uint32_t subkind = 0;
    const void* body = nullptr;
    std::uint32_t bodyLength = 0;

    /** False when the record is shorter than 40 bytes or its size word is not 40, or a body of some length
        has no address. */
    static bool read(const void* packet, std::size_t length, EventListRecord& out);
    /** The 40 bytes with code 'BO' (ids 0; the sender fills them). */
    std::vector<std::uint8_t> write() const;
};

} // namespace tz
