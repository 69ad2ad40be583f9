#include "music/model/events/Envelope.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/storage/settings/Configuration.h"
#include "music/model/events/MusicEvents.h"
#include "music/model/events/tests/EventsTesting.h"
#include "music/model/maps/SongMaps.h"
#include "music/model/maps/TimeZoneMap.h"
#include "music/model/time/MediaTimeContext.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/testing/TestNames.h"
#include "platform/system/core/testing/DebugCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tz {
namespace {

double valueOfBpm(double bpm) { return (bpm - 10) / 390; }

std::vector<std::pair<double, double>> segmentsOf(const TempoMap& map) {
    std::vector<std::pair<double, double>> segments;
    for (const TempoSegment& s : map.getSegments())
        segments.emplace_back(s.start, s.startTempo);
    return segments;
}

// ---- points ----------------------------------------------------------------------------------------------

TEST(EnvelopeTest, PointsKeepTheirValueInTenThousandthsAndInRecords) {
    struct VerticalCase {
        double value;
        std::int32_t vertical;
    };
    for (const VerticalCase& c :
         {VerticalCase{0.12345, 1235}, VerticalCase{-0.00005, -1}, VerticalCase{0.5, 5000},
          VerticalCase{NAN, 0}, VerticalCase{1e300, 2147483647}}) {
        EnvelopePoint point(0, c.value);
        EXPECT_EQ(point.getVertical(), c.vertical) << c.value;
    }
    EnvelopePoint set;
    set.setVertical(5000);
    EXPECT_EQ(set.getValue(), 0.5);

    EnvelopeRamp ramp;
    ramp.setValue(0.2);
    ramp.setLength(4);
    ramp.setEndValue(0.8);
    EXPECT_EQ(ramp.getKind(), eventKindTag("ERmp"));
    alignas(8) std::byte buffer[48] = {};
    auto* record = reinterpret_cast<EventDataRecord*>(buffer);
    record->size = 32;
    ASSERT_TRUE(ramp.getData(record, sizeof buffer));
    EXPECT_EQ(getField<double>(buffer, 24), 0.2);
    EXPECT_EQ(getField<double>(buffer, 32), 0.0) << "length needs a record of 48";
    record->size = 48;
    ASSERT_TRUE(ramp.getData(record, sizeof buffer));
    EXPECT_EQ(getField<double>(buffer, 32), 4.0);
    EXPECT_EQ(getField<double>(buffer, 40), 0.8);

    Attributes saved;
    ASSERT_TRUE(ramp.save(Storage(saved)));
    EnvelopeRamp loaded;
    ASSERT_TRUE(loaded.load(Storage(saved)));
    EXPECT_EQ(loaded.getValue(), 0.2);
    EXPECT_EQ(loaded.getLength(), 4);
    EXPECT_EQ(loaded.getEndValue(), 0.8);
    EXPECT_EQ(loaded.getEndTime(), 4);
}

TEST(EnvelopeTest, UntypedEntriesWithABendMakeBendPointsAndSettingsAreWrittenOnlyWhenSet) {
    Envelope plain;
    plain.addPoint(0, 0.5);
    Attributes saved;
    ASSERT_TRUE(plain.save(Storage(saved)));
    EXPECT_FALSE(saved.contains("stepcount"));
    EXPECT_FALSE(saved.contains("bipolar"));
    EXPECT_FALSE(saved.contains("autoreset"));

    Envelope loaded;
    ASSERT_TRUE(test::loadFromJson(
        loaded,
        R"({"stepcount": 4, "bipolar": 1, "events": [{"start": 1, "value": 0.5, "bend": 0.3, "curveType": 2},
             {"start": 2, "value": "x"}]})",
        false));
    ASSERT_EQ(loaded.count(), 2);
    ASSERT_TRUE(loaded.getFirst()->canCast(EnvelopeBendPoint::typeInfo));
    const auto* bend = static_cast<EnvelopeBendPoint*>(loaded.getFirst());
    EXPECT_EQ(bend->getCurveType(), 2);
    EXPECT_EQ(bend->getBend(), 0.3);
    EXPECT_FALSE(loaded.getLast()->canCast(EnvelopeBendPoint::typeInfo));
    EXPECT_EQ(static_cast<EnvelopePoint*>(loaded.getLast())->getValue(), 0);
    EXPECT_EQ(loaded.getStepCount(), 4);
    EXPECT_EQ(loaded.getEnvelopeFlags(), Envelope::kBipolar);

    const std::string text = test::saveAsJson(loaded, false);
    Envelope again;
    ASSERT_TRUE(test::loadFromJson(again, text, false)) << text;
    EXPECT_EQ(test::saveAsJson(again, false), text);
}

// ---- shapes ----------------------------------------------------------------------------------------------

struct ShapeCase {
    const char* what;
    std::int32_t curveType;
    double bend;
    double at0, atQuarter, atHalf, atThreeQuarters, at1;
};

class EnvelopeShapeTest : public testing::TestWithParam<ShapeCase> {};

TEST_P(EnvelopeShapeTest, ShapeRunsFromItsStartToItsEnd) {
    const ShapeCase& c = GetParam();
    const double expected[] = {c.at0, c.atQuarter, c.atHalf, c.atThreeQuarters, c.at1};
    const double xs[] = {0, 0.25, 0.5, 0.75, 1};
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(EnvelopeBendPoint::shape(c.curveType, c.bend, xs[i]), expected[i], 1e-9) << xs[i];
}

const double kLog = 0.65 * std::log(1 + 0.25 * (std::exp(1 / 0.65) - 1));
const double kExp = (std::exp(0.5) - 1) / (std::exp(2.0) - 1);

INSTANTIATE_TEST_SUITE_P(
    Cases, EnvelopeShapeTest,
    testing::Values(
        ShapeCase{"linear", 0, 5, 0, 0.25, 0.5, 0.75, 1},
        ShapeCase{"logarithmic", 1, 1, 0, kLog, 0.65 * std::log(1 + 0.5 * (std::exp(1 / 0.65) - 1)),
                  0.65 * std::log(1 + 0.75 * (std::exp(1 / 0.65) - 1)), 1},
        ShapeCase{"logarithmic past its range is linear", 1, -1.0 / 12, 0, 0.25, 0.5, 0.75, 1},
        ShapeCase{"logarithmic with a tiny k stays finite", 1, -0.08, 0,
                  1 + (0.6 * -0.08 + 0.05) * std::log(0.25), 1 + (0.6 * -0.08 + 0.05) * std::log(0.5),
                  1 + (0.6 * -0.08 + 0.05) * std::log(0.75), 1},
        ShapeCase{"exponential", 2, 2, 0, kExp, (std::exp(1.0) - 1) / (std::exp(2.0) - 1),
                  (std::exp(1.5) - 1) / (std::exp(2.0) - 1), 1},
        ShapeCase{"exponential with bend 0 is flat", 2, 0, 0, 0, 0, 0, 0},
        ShapeCase{"exponential with a huge bend", 2, 1000, 0, 0, 0, 0, 1},
        ShapeCase{"cubic", 3, 0.5, 0, 0.5 * 0.015625 + 0.125, 0.5 * 0.125 + 0.25, 0.5 * 0.421875 + 0.375, 1},
        ShapeCase{"symmetric with bend 0 jumps at the middle", 4, 0, 0, 0, 0, 1, 1},
        ShapeCase{"unknown type is linear", 9, 1, 0, 0.25, 0.5, 0.75, 1}),
    test::CaseName());

// ---- tempo maps ------------------------------------------------------------------------------------------

TEST(TempoEnvelopeTest, ANewEnvelopeBuildsTheDefaultSegment) {
    TempoEnvelope envelope;
    ASSERT_EQ(envelope.count(), 1);
    EXPECT_EQ(static_cast<EnvelopePoint*>(envelope.getFirst())->getValue(), 0.28205128205128205);
    TempoMap map;
    envelope.buildTempoMap(map, static_cast<IMediaTimeContext*>(nullptr));
    ASSERT_EQ(map.getSegments().getCount(), 1);
    EXPECT_EQ(map.getSegments()[0].start, 0);
    EXPECT_NEAR(map.getSegments()[0].startTempo, 0.5, 1e-12);

    struct TempoCase {
        double value, bpm;
    };
    for (const TempoCase& c : {TempoCase{1.0, 400}, TempoCase{-1, 10}, TempoCase{2, 400}, TempoCase{NAN, 10},
                               TempoCase{0.5, 205}}) {
        EXPECT_EQ(TempoEnvelope::beatsPerMinute(c.value), c.bpm);
        EXPECT_EQ(TempoEnvelope::secondsPerQuarter(c.value), 60 / c.bpm);
    }
}

TEST(TempoEnvelopeTest, EqualValuesLeaveOneSegment) {
    TempoEnvelope envelope;
    envelope.removeAll();
    envelope.addPoint(0, valueOfBpm(90));
    envelope.addPoint(8, valueOfBpm(90));
    TempoMap map;
    envelope.buildTempoMap(map, static_cast<IMediaTimeContext*>(nullptr));
    ASSERT_EQ(map.getSegments().getCount(), 1);
    EXPECT_NEAR(map.getSegments()[0].startTempo, 60.0 / 90, 1e-12);
}

TEST(TempoEnvelopeTest, ALinearRampBecomesTwentyFourQuantisedSteps) {
    TempoEnvelope envelope;
    envelope.removeAll();
    envelope.addPoint(0, valueOfBpm(60));
    envelope.addPoint(8, valueOfBpm(120));
    TempoMap map;
    envelope.buildTempoMap(map, static_cast<IMediaTimeContext*>(nullptr));
    const auto segments = segmentsOf(map);
    ASSERT_EQ(segments.size(), 24u);
    EXPECT_EQ(segments[0].first, 0);
    EXPECT_NEAR(segments[0].second, 1.0, 1e-12);
    EXPECT_NEAR(segments[1].first, 0.125, 1e-12);
    EXPECT_NEAR(60 / segments[1].second, 61.86, 1e-9);
    EXPECT_NEAR(segments[22].first, 7.657, 5e-4);
    EXPECT_NEAR(60 / segments[22].second, 119.22, 1e-9);
    EXPECT_EQ(segments[23].first, 8);
    EXPECT_NEAR(segments[23].second, 0.5, 1e-12);
    for (std::size_t i = 1; i < 23; ++i) {
        const double bpm = 60 / segments[i].second;
        EXPECT_NEAR(bpm / 0.06, std::round(bpm / 0.06), 1e-6) << i;
        EXPECT_GT(segments[i].first, segments[i - 1].first);
        EXPECT_GT(bpm, 60 / segments[i - 1].second);
    }
    // The steps lie about a quarter of a second apart.
    EXPECT_NEAR(map.quartersToSeconds(segments[2].first) - map.quartersToSeconds(segments[1].first), 0.25,
                0.01);
}

TEST(TempoEnvelopeTest, BendPointsShapeTheRamp) {
    struct BendCase {
        std::int32_t curveType;
        double switchesNear; // where the tempo leaves the first one (quarters); past 8 when it never does
    };
    // Exponential with bend 0 holds the first tempo until the next point; the symmetric one jumps once at
    // the middle. Quantised steps may differ from the point's tempo in the last bit, so tempos compare near.
    for (const BendCase& c : {BendCase{2, 8}, BendCase{4, 4}}) {
        TempoEnvelope envelope;
        envelope.removeAll();
        auto* bend = new EnvelopeBendPoint;
        bend->setValue(valueOfBpm(60));
        bend->setCurveType(c.curveType);
        envelope.addEvent(bend);
        envelope.addPoint(8, valueOfBpm(120));
        TempoMap map;
        envelope.buildTempoMap(map, static_cast<IMediaTimeContext*>(nullptr));
        const auto segments = segmentsOf(map);
        ASSERT_GE(segments.size(), 2u);
        EXPECT_NEAR(segments.back().second, 0.5, 1e-12);
        EXPECT_NEAR(map.tempoAt(8), 0.5, 1e-12);
        for (const auto& [start, tempo] : segments) {
            if (start >= 8) break;
            const bool early = start < c.switchesNear - 0.2;
            const bool late = start > c.switchesNear + 0.2;
            if (early) {
                EXPECT_NEAR(tempo, 1.0, 1e-12) << c.curveType << " at " << start;
            }
            if (late) {
                EXPECT_NEAR(tempo, 0.5, 1e-12) << c.curveType << " at " << start;
            }
        }
    }
}

// A shape outside 0..1 can ask for tempos of 0 or less: the walk would step backwards without end, and a
// segment of no tempo would break every conversion. The ramp ends where that happens.
TEST(TempoEnvelopeTest, ShapesThatLeaveTheRangeEndTheirRamp) {
    struct WildCase {
        std::int32_t curveType;
        double bend;
    };
    for (const WildCase& c : {WildCase{3, 5}, WildCase{3, -40}, WildCase{1, 1e-300}, WildCase{2, 1e6}}) {
        TempoEnvelope envelope;
        envelope.removeAll();
        auto* bend = new EnvelopeBendPoint;
        bend->setValue(valueOfBpm(60));
        bend->setCurveType(c.curveType);
        bend->setBend(c.bend);
        envelope.addEvent(bend);
        envelope.addPoint(8, valueOfBpm(120));
        TempoMap map;
        envelope.buildTempoMap(map, static_cast<IMediaTimeContext*>(nullptr));
        for (const TempoSegment& s : map.getSegments())
            EXPECT_TRUE(s.startTempo > 0 && std::isfinite(s.startTempo)) << c.curveType << " " << c.bend;
        EXPECT_NEAR(map.tempoAt(8), 0.5, 1e-12);
    }
}

TEST(TempoEnvelopeTest, DistantPointsStopAtTheSegmentCap) {
    DebugCapture capture;
    TempoEnvelope envelope;
    envelope.removeAll();
    envelope.addPoint(0, 1.0);
    envelope.addPoint(1e6, 0.9);
    TempoMap map;
    envelope.buildTempoMap(map, static_cast<IMediaTimeContext*>(nullptr));
    EXPECT_LE(map.getSegments().getCount(), TempoEnvelope::kMaxSegments + 1);
    EXPECT_GT(map.getSegments().getCount(), 1000);
    EXPECT_FALSE(capture.warnings().empty());
    for (const TempoSegment& s : map.getSegments())
        ASSERT_TRUE(s.startTempo > 0 && std::isfinite(s.startTempo));
}

TEST(TempoEnvelopeTest, TransactionsAreRelayedAndOtherNotesIgnored) {
    ObjectRef<TempoEnvelope> envelope = makeRef<TempoEnvelope>();
    test::MessageLog log;
    envelope->addObserver(&log);
    Message done("TransactionDone"), other("changed");
    envelope->notify(nullptr, done);
    envelope->notify(nullptr, other);
    EXPECT_EQ(log.ids, (std::vector<std::string>{"TransactionDone"}));
    envelope->removeObserver(&log);
}

class TempoMapWithEnvelopeTest : public testing::Test {
protected:
    void SetUp() override {
        registerSongMapClasses();
        registerMusicEventClasses();
        Registry::instance().setValue("Media.Tempo", "envelopeEnabled", Variant(1));
    }
    void TearDown() override { Registry::instance().setValue("Media.Tempo", "envelopeEnabled", Variant(0)); }
};

TEST_F(TempoMapWithEnvelopeTest, MapsMadeWithTheSwitchOnFollowTheirEnvelope) {
    ASSERT_TRUE(TempoMap::isEnvelopeEnabled());
    TempoMap map;
    auto* envelope = unknown_cast<TempoEnvelope>(map.getEnvelope());
    ASSERT_NE(envelope, nullptr);
    EXPECT_EQ(map.getSegments().getCount(), 1);
    envelope->addPoint(4, valueOfBpm(60));
    envelope->buildTempoMap(map, static_cast<IMediaTimeContext*>(nullptr));
    ASSERT_GT(map.getSegments().getCount(), 2); // a ramp from 120 down to 60
    EXPECT_EQ(map.getSegments().last().start, 4);
    EXPECT_NEAR(map.getSegments().last().startTempo, 1.0, 1e-12);

    // The map stores the envelope and reads it back.
    const std::string text = test::saveAsJson(map, true);
    TempoMap loaded;
    ASSERT_TRUE(test::loadFromJson(loaded, text, true)) << text;
    ASSERT_NE(unknown_cast<TempoEnvelope>(loaded.getEnvelope()), nullptr);
    EXPECT_EQ(unknown_cast<TempoEnvelope>(loaded.getEnvelope())->count(), 2);
}

TEST_F(TempoMapWithEnvelopeTest, AContextLoadAlignsThePointsWithItsZonesAndRebuildsTheMap) {
    ObjectRef<TempoMap> tempo = makeRef<TempoMap>();
    auto* envelope = unknown_cast<TempoEnvelope>(tempo->getEnvelope());
    ASSERT_NE(envelope, nullptr);
    envelope->removeAll();
    envelope->addPoint(0, valueOfBpm(120));
    envelope->addPoint(700, valueOfBpm(90));  // between the zones: goes
    envelope->addPoint(2500, valueOfBpm(60)); // past the second zone's content: its value starts that zone
    ObjectRef<TimeZoneMap> zones = makeRef<TimeZoneMap>();
    ASSERT_TRUE(zones->addZone(0, 100, String("A")));
    ASSERT_TRUE(zones->addZone(200, 300, String("B")));
    Attributes document;
    setObjectAttribute(document, "tempoMap", tempo.get(), IAttributes::kShare);
    setObjectAttribute(document, "timeZoneMap", zones.get(), IAttributes::kShare);

    ObjectRef<MediaTimeContext> context = makeRef<MediaTimeContext>();
    ASSERT_TRUE(context->load(Storage(document)));
    std::vector<std::pair<double, bool>> points;
    for (TimeEvent* e = envelope->getFirst(); e; e = e->getNextEvent())
        points.emplace_back(e->getStart(), e->isFlagSet(EnvelopePoint::kZoneStart));
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0], (std::pair<double, bool>{0, false}));
    EXPECT_NEAR(points[1].first, 200 / 0.15, 1e-9);
    EXPECT_TRUE(points[1].second);
    EXPECT_EQ(static_cast<EnvelopePoint*>(envelope->getLast())->getValue(), valueOfBpm(60));

    // The map follows the points: 120 at the start, 60 from the second zone on.
    EXPECT_NEAR(tempo->tempoAt(0), 0.5, 1e-9);
    EXPECT_NEAR(tempo->tempoAt(1400), 1.0, 1e-9);
}

} // namespace
} // namespace tz
