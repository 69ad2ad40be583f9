// Shared by the chord tests: chords from semitone:degree lists, printing of names and degree maps.
#pragma once

#include "music/model/chords/Chord.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

namespace tz::test {

using Tones = std::initializer_list<std::pair<std::int32_t, std::int32_t>>;

/** Without a bass, the bass is the root. */
inline ChordData chordOf(std::int32_t type, Tones tones, std::int32_t root = 0,
                         std::optional<std::int32_t> bass = std::nullopt) {
    ChordData data;
    data.type = type;
    data.root = root;
    data.bass = bass.value_or(root);
    for (const auto& [semitone, degree] : tones)
        data.intervals[semitone] = static_cast<std::uint8_t>(degree);
    return data;
}

/** The set entries as "0:1 4:3 7:5". */
inline std::string tonesOf(const ChordData& data) {
    std::string text;
    for (std::int32_t i = 0; i < 12; ++i) {
        if (data.intervals[i] == 0) continue;
        if (!text.empty()) text += ' ';
        text += std::to_string(i) + ":" + std::to_string(data.intervals[i]);
    }
    return text;
}

} // namespace tz::test
