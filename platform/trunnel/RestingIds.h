// Endpoint ids of departed peers, resting before another peer gets them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <span>

namespace tz::trunnel {

/** Ids let go of, each resting at least quarantineMs (system ticks) before take hands it out again, lowest
    first. Ids released within one generation (kGenerationMs) rest together, as bits in blocks of
    kBlockIds: memory follows the blocks of the id space the ids fall in, not how releases interleave, so
    every id comes back whatever the order in which links that took ids by turns let go of them. Not
    thread-safe: its owner guards it. */
class RestingIds {
public:
    static constexpr std::int64_t kGenerationMs = 1000;
    static constexpr std::int32_t kBlockIds = 512;

    explicit RestingIds(std::int64_t quarantineMs) : quarantineMs(quarantineMs) {}

    /** Lets ids (positive, none resting or ready already) rest from now on. */
    void release(std::span<const std::int32_t> ids, std::int64_t now);
    /** The lowest id that has rested its time, no longer resting; 0 when none has. */
    std::int32_t take(std::int64_t now);
    /** Blocks of bits held, resting and ready (tests: the memory it takes). */
    std::size_t blocks() const;
    void clear();

private:
    using Block = std::array<std::uint64_t, kBlockIds / 64>;
    using Bitmap = std::map<std::int32_t, Block>; // block index -> its ids' bits
    struct Generation {
        std::int64_t began = 0;
        Bitmap ids;
    };

    /** Generations whose last id has rested its time join the ready ids. */
    void mature(std::int64_t now);

    std::int64_t quarantineMs;
    std::deque<Generation> resting; // oldest first
    Bitmap ready;
};

} // namespace tz::trunnel
