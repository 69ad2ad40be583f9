// TimePacket: the 88-byte time record ('TC') that carries transport positions both ways — its reader, its
// writer and the display text of one of its values.
#pragma once

#include "app/show/TimeEntry.h"
#include "platform/base/Result.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tz {

/** One time value: format (0 seconds, 1 samples, 2 musical, 3 frames), sign (+1 or -1), and either four
    16-bit fields (hours, minutes, seconds, milliseconds; bar, beat, sixteenth, tick; hours, minutes,
    seconds, frames) or a 64-bit sample count. */
struct TimeFieldValue {
    static constexpr std::size_t kSize = 16;
    std::uint8_t format = 0;
    std::int8_t sign = 1;
    std::array<std::uint16_t, 4> fields{};
    std::int64_t samples = 0;
};

/** The two-character code as a little-endian number ('TC' is 0x5443), subkinds likewise. */
struct TimePacket {
    static constexpr std::int32_t kSize = 88;
    static constexpr std::int32_t kCode = 0x00005443;
    static constexpr std::int32_t kMaxValues = 4;
    /** Subkinds besides 0 (a position). */
    static constexpr std::uint32_t kScrubBegin = fourCC("FCBe");
    static constexpr std::uint32_t kScrubUpdate = fourCC("FCUp");
    static constexpr std::uint32_t kScrubEnd = fourCC("FCEn");
    static constexpr std::uint32_t kLoopStart = fourCC("LpSt");
    static constexpr std::uint32_t kLoopEnd = fourCC("LpEn");

    std::int32_t id1 = 0;
    std::int32_t id2 = 0;
    std::uint32_t subkind = 0;
    /** How many values are used; read as at most kMaxValues. */
    std::uint8_t count = 0;
    std::array<TimeFieldValue, kMaxValues> values{};

    /** False (out unchanged) when fewer than 88 bytes are given or the size word is not 88. The count
        is clamped to 4; every 64 bits of a sample count are read. */
    static bool read(const void* data, std::size_t length, TimePacket& out);
    /** The 88 bytes (code, size, ids, subkind, count, values; unused bytes zero). */
    std::vector<std::uint8_t> write() const;

    /** Display text of the value at index (whatever the count): the format's fields up to maxFields,
        zero-filled to their widths, with their separators, "-" in front for a negative sign; empty for an
        unknown format or an index out of range. */
    std::string formatField(std::int32_t index, std::int32_t maxFields) const;
};

} // namespace tz
