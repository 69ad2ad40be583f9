// Test helpers that give a context's maps the segments a test needs.
#pragma once

#include "music/model/maps/TempoMap.h"
#include "music/model/maps/TimeSignatureMap.h"
#include "music/model/time/MediaTimeContext.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace tz::test {

/** Replaces the signature map's segments with (start, numerator, denominator[, type]) rows. */
inline void setSignatures(MediaTimeContext& context, const std::vector<std::vector<double>>& segments) {
    TimeSignatureMap& map = *context.getData().timeSignatureMap;
    ASSERT_TRUE(map.beginEdit());
    TimeSignatureSegmentList& list = map.getSpareList();
    list.clear();
    for (const auto& s : segments) {
        TimeSignatureSegment segment;
        segment.start = s[0];
        segment.signature = {static_cast<std::int32_t>(s[1]), static_cast<std::int32_t>(s[2]), 0, 0};
        segment.type = s.size() > 3 ? static_cast<std::int32_t>(s[3]) : 0;
        ASSERT_TRUE(TimeSignatureMap::insertSorted(list, segment));
    }
    TimeSignatureMap::updateBars(list);
    ASSERT_TRUE(map.swapLists());
}

/** Replaces the tempo map's segments with (start, startTempo, endTempo, curve) rows. */
inline void setTempi(MediaTimeContext& context, const std::vector<std::vector<double>>& segments) {
    TempoMap& map = *context.getData().tempoMap;
    map.beginEdit();
    TempoSegmentList& list = map.getEditList();
    list.clear();
    for (const auto& s : segments) {
        TempoSegment segment;
        segment.start = s[0];
        segment.startTempo = s[1];
        segment.endTempo = s[2];
        segment.curveType = static_cast<std::int32_t>(s[3]);
        segment.id = map.takeNextId();
        ASSERT_TRUE(TempoMap::insertSorted(list, segment));
    }
    TempoMap::updateSeconds(list);
    map.endEdit();
}

} // namespace tz::test
