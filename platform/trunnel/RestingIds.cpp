#include "platform/trunnel/RestingIds.h"

#include <algorithm>
#include <bit>

namespace tz::trunnel {

void RestingIds::release(std::span<const std::int32_t> ids, std::int64_t now) {
    if (ids.empty()) return;
    // A clock set back (a test's fake clock) starts a generation of its own too.
    if (resting.empty() || now < resting.back().began || now - resting.back().began >= kGenerationMs)
        resting.push_back({now, {}});
    Bitmap& bits = resting.back().ids;
    for (const std::int32_t id : ids) {
        if (id <= 0) continue;
        Block& block = bits[id / kBlockIds];
        const std::int32_t at = id % kBlockIds;
        block[static_cast<std::size_t>(at / 64)] |= std::uint64_t{1} << (at % 64);
    }
}

void RestingIds::mature(std::int64_t now) {
    // Every id of a generation was released before its end, so all have rested once the quarantine has
    // passed since then.
    while (!resting.empty() && now >= resting.front().began &&
           now - resting.front().began >= kGenerationMs + quarantineMs) {
        for (const auto& [index, bits] : resting.front().ids) {
            Block& block = ready[index];
            for (std::size_t word = 0; word < block.size(); ++word)
                block[word] |= bits[word];
        }
        resting.pop_front();
        // A drained queue gives its blocks back.
        if (resting.empty()) std::deque<Generation>().swap(resting);
    }
}

std::int32_t RestingIds::take(std::int64_t now) {
    mature(now);
    while (!ready.empty()) {
        const auto lowest = ready.begin();
        Block& block = lowest->second;
        const auto word =
            std::find_if(block.begin(), block.end(), [](std::uint64_t bits) { return bits != 0; });
        if (word == block.end()) {
            ready.erase(lowest);
            continue;
        }
        const int bit = std::countr_zero(*word);
        *word &= *word - 1;
        const auto id =
            static_cast<std::int32_t>(lowest->first * kBlockIds + (word - block.begin()) * 64 + bit);
        if (std::all_of(block.begin(), block.end(), [](std::uint64_t bits) { return bits == 0; }))
            ready.erase(lowest);
        return id;
    }
    return 0;
}

std::size_t RestingIds::blocks() const {
    std::size_t count = ready.size();
    for (const Generation& generation : resting)
        count += generation.ids.size();
    return count;
}

void RestingIds::clear() {
    resting.clear();
    ready.clear();
}

} // namespace tz::trunnel
