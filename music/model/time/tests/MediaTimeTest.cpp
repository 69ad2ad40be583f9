/*
 * Checks media time values, the context that converts them, and the context's text, document and
 * exchange forms, using GoogleTest. The tests build a context, or a second one on the same data,
 * change its rates, maps or offsets directly through getData(), and compare what conversion,
 * lookup, formatting, parsing, loading or importing gives. Expected numbers lean on a fresh
 * context: 44100 samples per second, 25 frames per second, 4/4 and a tempo of 0.5, which is
 * seconds per quarter. Outputs are often preset to odd values, so that a call that must leave them
 * alone can be told from one that writes. The displayed-offset switches sit in the process-wide
 * Registry, so the tests that turn them on turn them off again.
 */
#include "music/model/time/MediaTimeContext.h"

#include "foundation/objects/attributes/AttributeQueue.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/storage/settings/Configuration.h"
#include "music/model/maps/tests/MapsTesting.h"
#include "music/model/time/testing/ContextTesting.h"
#include "platform/base/testing/TestNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace tz {
namespace {

// Fed in as a value, tempo, rate or numerator. NaN compares false with everything, itself
// included, so expectations look at what became of it and do not compare with it.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Each call gives a context with data of its own. To put a second context on the same data, tests
// pass &first->getData() to makeRef<MediaTimeContext> instead.
ObjectRef<MediaTimeContext> newContext() { return makeRef<MediaTimeContext>(); }

using test::setSignatures;
using test::setTempi;

// --- Values -------------------------------------------------------------------------------------------

TEST(MediaTimeTest, WithoutContextOtherFormatsReadZeroAndEqualFormatsCompareDirectly) {
    // Both times lack a context, so there is no sample rate or tempo to convert with. Equal
    // formats still work, because they need no conversion.
    const MediaTime seconds(nullptr, kMediaTimeSeconds, 5);
    const MediaTime samples(nullptr, kMediaTimeSamples, 3);
    EXPECT_EQ(seconds.getValueAs(kMediaTimeSeconds), 5);
    EXPECT_EQ(seconds.getValueAs(kMediaTimeSamples), 0);
    EXPECT_TRUE(seconds.greaterOrEqual(samples)); // 5 >= 0
    // Equal formats compare their raw values, here 2 >= 3. Had both been converted first they
    // would have read 0, and 0 >= 0 would wrongly be true.
    EXPECT_FALSE(MediaTime(nullptr, kMediaTimeSamples, 2).greaterOrEqual(samples));
    MediaTime added = seconds;
    added.add({kMediaTimeSeconds, 1});
    EXPECT_EQ(added.getValue(), 6);
    // The sum is formed in the delta's format. Without a context neither the way to musical nor
    // the way back can be computed, so the result is 0 and the 6 held before is lost.
    added.add({kMediaTimeMusical, 1});
    EXPECT_EQ(added.getValue(), 0);
}

// The two comparisons must each be computed on their own. If greaterOrEqual were written as the
// negation of lessThan, it would return true as soon as either side is NaN.
TEST(MediaTimeTest, NaNMakesBothComparisonsFalse) {
    const MediaTime a(nullptr, kMediaTimeSeconds, kNaN);
    const MediaTime b(nullptr, kMediaTimeSeconds, 1);
    EXPECT_FALSE(a.lessThan(b));
    EXPECT_FALSE(a.greaterOrEqual(b));
    EXPECT_FALSE(b.lessThan(a));
    EXPECT_FALSE(b.greaterOrEqual(a));
}

// When the inner block ends, the time holds the last reference to the context. An assignment that
// let go of the old context before taking the new one would destroy it here.
TEST(MediaTimeTest, SelfAssignmentKeepsTheContextAlive) {
    MediaTime time;
    {
        auto context = newContext();
        time = MediaTime(context.get(), kMediaTimeSeconds, 1);
    }
    // The detour through a reference keeps compilers from warning about a plain self-assignment.
    const MediaTime& same = time;
    time = same;
    // One second reads as 44100 samples only while the context is still there to supply the rate.
    // Without a context this would read 0.
    EXPECT_EQ(time.getValueAs(kMediaTimeSamples), 44100);
}

// The context passes from made to constructed to kept, and its other owners are gone after the
// block. If a move dropped the context along the way, the final conversion would give 0.
TEST(MediaTimeTest, AMovedTimeTakesItsContextAlong) {
    MediaTime kept;
    {
        auto context = newContext();
        MediaTime made(context.get(), kMediaTimeSeconds, 1);
        MediaTime constructed(std::move(made));
        kept = std::move(constructed);
        MediaTime& same = kept;
        // A move onto itself must not empty the value. An assignment that clears its source after
        // taking from it would lose the context here.
        kept = std::move(same);
    }
    EXPECT_EQ(kept.getValueAs(kMediaTimeSamples), 44100);
}

// One second is 2 quarters, plus 1 gives 3, and 3 quarters are 1.5 s. The time keeps its own
// format, although the addition ran in the delta's.
TEST(MediaTimeTest, AddWorksInTheDeltasFormat) {
    auto context = newContext(); // 120 bpm: a quarter is 0.5 s
    MediaTime time(context.get(), kMediaTimeSeconds, 1);
    time.add({kMediaTimeMusical, 1});
    EXPECT_DOUBLE_EQ(time.getValue(), 1.5);
    EXPECT_EQ(time.getFormat(), kMediaTimeSeconds);
}

// One row for the static conversion between two times. The formats are plain integers, so a row
// can name any pair of them.
struct ConvertFromCase {
    const char* what;
    // False gives the source a null context, so that just a conversion between equal formats can
    // yield its value.
    bool sourceContext;
    std::int32_t sourceFormat;
    double sourceValue;
    std::int32_t targetFormat;
    double expected;
};

class ConvertFromTest : public testing::TestWithParam<ConvertFromCase> {};

// The two contexts disagree on the sample rate, so the result shows which one did the work. 44100
// samples are 1 s at the source's 44100, but would be 44.1 s at the target's 1000.
TEST_P(ConvertFromTest, Value) {
    const auto& c = GetParam();
    auto context = newContext();
    auto targetContext = newContext();
    targetContext->getData().sampleRate = 1000; // never used
    const MediaTime source(c.sourceContext ? context.get() : nullptr, c.sourceFormat, c.sourceValue);
    // Starts at 99, so that an expected 0 proves a write and not a value left over.
    MediaTime target(targetContext.get(), c.targetFormat, 99);
    MediaTime::convertFrom(target, source);
    EXPECT_DOUBLE_EQ(target.getValue(), c.expected);
}

// With the source's tempo of 0.5 s per quarter, 2 s become 4 quarters. The first row uses frames
// without a context, which can work just because the format stays the same.
INSTANTIATE_TEST_SUITE_P(Rows, ConvertFromTest,
                         testing::Values(ConvertFromCase{"equal formats copy without a context", false,
                                                         kMediaTimeFrames, 7, kMediaTimeFrames, 7},
                                         ConvertFromCase{"seconds to musical through the sources context",
                                                         true, kMediaTimeSeconds, 2, kMediaTimeMusical, 4},
                                         ConvertFromCase{"samples through the sources rate", true,
                                                         kMediaTimeSamples, 44100, kMediaTimeSeconds, 1},
                                         ConvertFromCase{"other formats without a context give 0", false,
                                                         kMediaTimeSeconds, 2, kMediaTimeMusical, 0}),
                         test::CaseName());

// The start belongs to the range and the end does not, so ranges that meet share no time.
TEST(MediaTimeRangeTest, HalfOpen) {
    auto context = newContext();
    const MediaTimeRange range(MediaTime(context.get(), kMediaTimeSeconds, 1),
                               MediaTime(context.get(), kMediaTimeSeconds, 2));
    EXPECT_TRUE(range.contains(MediaTime(context.get(), kMediaTimeSeconds, 1)));
    EXPECT_FALSE(range.contains(MediaTime(context.get(), kMediaTimeSeconds, 2)));
    // The tested time may have another format than the range's ends: 44100 * 1.5 samples are 1.5
    // s, between 1 and 2.
    EXPECT_TRUE(range.contains(MediaTime(context.get(), kMediaTimeSamples, 44100 * 1.5)));
    // With the start at 2 and the end at 1 no time can satisfy both bounds, so a reversed range
    // contains nothing, not even 1.5, which lies between them.
    const MediaTimeRange reversed(range.end, range.start);
    EXPECT_FALSE(reversed.contains(MediaTime(context.get(), kMediaTimeSeconds, 1.5)));
}

// --- Context ------------------------------------------------------------------------------------------

struct ConvertCase {
    const char* what;
    // Written to the context's data before converting, as it decides the frame rate. The rows
    // without frames carry 1, the value a fresh context has.
    std::int32_t frameType;
    std::int32_t from;
    std::int32_t to;
    double value;
    double expected;
};

class ConvertTest : public testing::TestWithParam<ConvertCase> {};

// A fresh context for each row keeps one row's frame type from reaching the next.
TEST_P(ConvertTest, Value) {
    const auto& c = GetParam();
    auto context = newContext();
    context->getData().frameType = c.frameType;
    EXPECT_DOUBLE_EQ(context->convert(c.from, c.to, c.value), c.expected);
}

// Frame types 14 and -1 fall back to 25 frames per second. For type 4, 1001 s must give exactly
// 30000 frames; a rounded rate of 29.97 would give 29999.97. Equal formats return the value even
// when the format is unknown, while an unknown source format gives 0. Musical time goes through
// seconds: 2 quarters are 1 s, hence 44100 samples.
INSTANTIATE_TEST_SUITE_P(
    Rows, ConvertTest,
    testing::Values(
        ConvertCase{"samples to seconds", 1, kMediaTimeSamples, kMediaTimeSeconds, 44100, 1},
        ConvertCase{"frames to seconds at 25", 1, kMediaTimeFrames, kMediaTimeSeconds, 25, 1},
        ConvertCase{"seconds to samples", 1, kMediaTimeSeconds, kMediaTimeSamples, 1, 44100},
        ConvertCase{"type 6 is 75 fps", 6, kMediaTimeSeconds, kMediaTimeFrames, 1, 75},
        ConvertCase{"type 14 is 25 fps", 14, kMediaTimeSeconds, kMediaTimeFrames, 1, 25},
        ConvertCase{"type minus 1 is 25 fps", -1, kMediaTimeSeconds, kMediaTimeFrames, 2, 50},
        ConvertCase{"type 4 is exactly 30000 over 1001", 4, kMediaTimeSeconds, kMediaTimeFrames, 1001, 30000},
        ConvertCase{"unknown format gives 0", 1, 7, kMediaTimeSeconds, 5, 0},
        ConvertCase{"equal formats unchanged", 1, 9, 9, 5, 5},
        ConvertCase{"musical pivots through seconds", 1, kMediaTimeMusical, kMediaTimeSamples, 2, 44100}),
    test::CaseName());

// Covers constant and ramped tempo segments, both ways of conversion, and positions before and
// after the segments.
TEST(MediaTimeContextTest, TempoKinds) {
    auto context = newContext();
    // Each row gives the start in quarters, the tempo at the start, the tempo at the end, and the
    // kind. Kind 1 is a ramp: from quarter 4 to 8 the tempo moves evenly from 0.5 to 1.0 s per
    // quarter, which is 0.125 per quarter.
    setTempi(*context, {{0, 0.5, 0.5, 0}, {4, 0.5, 1.0, 1}, {8, 0.25, 0.25, 0}});
    // Before the first segment its tempo is extended backwards, so one quarter before 0 lies at
    // -0.5 s.
    EXPECT_DOUBLE_EQ(context->ppqToSeconds(-1), -0.5);
    EXPECT_DOUBLE_EQ(context->ppqToSeconds(2), 1.0);
    // The first four quarters take 4 * 0.5 = 2 s. On the ramp the tempo goes from 0.5 to 0.75 over
    // the next two quarters, on average 0.625, which adds 1.25 s and gives 3.25 s.
    EXPECT_DOUBLE_EQ(context->ppqToSeconds(6), 2 + 0.5 * 2 * (0.125 * 2 + 1.0)); // the ramp's integral
    EXPECT_DOUBLE_EQ(context->getTempo(6), 0.75);
    EXPECT_DOUBLE_EQ(context->getTempo(-3), 0.5);
    EXPECT_DOUBLE_EQ(context->getTempo(9), 0.25);
    // Going back from seconds inside a ramp means inverting a quadratic, so this compares within a
    // tolerance and not for equality.
    EXPECT_NEAR(context->secondsToPpq(context->ppqToSeconds(6.5)), 6.5, 1e-9);
    // Preset to 9, so that the two refused calls can be seen to leave it alone. Three segments
    // make 0 to 2 the valid indexes; 3 and -1 lie just outside.
    TempoSegmentInfo info{9, 9, 9, false};
    EXPECT_EQ(context->getTempoSegment(info, 3), IMediaTimeContext::kOutOfRange);
    EXPECT_EQ(context->getTempoSegment(info, -1), IMediaTimeContext::kOutOfRange);
    EXPECT_EQ(info.tempo, 9); // untouched
    ASSERT_EQ(context->getTempoSegment(info, 2), kResultOk);
    EXPECT_EQ(info.start, 8);
    EXPECT_FALSE(info.first);
}

// A zone is found by its start: the last one starting at or before the time wins, and a negative
// time gets the first zone.
TEST(MediaTimeContextTest, ZonesFromTheLastTheFirstForNegativeTimes) {
    auto context = newContext();
    TimeZoneMap& zones = *context->getData().timeZoneMap;
    ASSERT_TRUE(zones.addZone(0, 1000, String("A")));
    ASSERT_TRUE(zones.addZone(360000, 361000, String("B")));
    TimeZoneRecord zone;
    // Zone A was added to end at 1000, yet it still answers for 359999.9. The end does not take
    // part in the lookup; just the start of the next zone does.
    ASSERT_EQ(context->getTimeZoneAt(zone, 359999.9), kResultOk);
    EXPECT_EQ(zone.start, 0);
    ASSERT_EQ(context->getTimeZoneAt(zone, 360000), kResultOk);
    EXPECT_EQ(zone.name.toUTF8(), "B");
    // The limit is not the end of 361000 that was passed in. It is 720000, the next multiple of
    // 360000, which is 100 hours in seconds.
    EXPECT_EQ(zone.limit, 720000);
    ASSERT_EQ(context->getTimeZoneAt(zone, -5), kResultOk);
    EXPECT_EQ(zone.name.toUTF8(), "A");
    // The offset counts in the first zone, where 10 s lies. At 360010 s, in the second zone, it
    // reads 0.
    context->getData().timeOffset = 3;
    EXPECT_EQ(context->getTimeOffsetAt(MediaTime(context.get(), kMediaTimeSeconds, 10)), 3);
    EXPECT_EQ(context->getTimeOffsetAt(MediaTime(context.get(), kMediaTimeSeconds, 360010)), 0);

    // Here the first zone starts at 10, so 5 s is neither negative nor inside a zone and gives
    // kNoEntry. The preset start of 77 shows that a failed lookup leaves the record as it was.
    auto late = newContext();
    ASSERT_TRUE(late->getData().timeZoneMap->addZone(10, 20, String("C")));
    zone.start = 77;
    EXPECT_EQ(late->getTimeZoneAt(zone, 5), IMediaTimeContext::kNoEntry);
    EXPECT_EQ(zone.start, 77);
}

// Builds a chord whose root and bass are the given number, so a lookup can be recognised by its
// root alone. Roots count in fifths from C: 1 is G, 2 is D and -1 is F.
ChordData chordAt(std::int32_t root) {
    ChordData chord;
    chord.type = 0;
    chord.root = chord.bass = root;
    chord.intervals[0] = 1;
    return chord;
}

TEST(MediaTimeContextTest, ChordAtAPositionStopsAtTheFirstLaterStart) {
    auto context = newContext();
    // The root of 9 is a marker. A lookup in an empty track must report kNoEntry and not touch the
    // chord.
    ChordData chord = chordAt(9);
    EXPECT_EQ(context->getChordAt(chord, 0), IMediaTimeContext::kNoEntry);
    EXPECT_EQ(chord.root, 9);
    ChordTrack& track = context->getData().chordTrack;
    EXPECT_EQ(track.displayMode, 1);
    EXPECT_EQ(track.nameFormat, 1);
    // Added out of order; kept by start. 4..8 ends where 8..10 starts; 10..12 is followed by a gap.
    ASSERT_TRUE(track.addEntry({8, 10, chordAt(2)}));
    // Starts before the entry already held, and ends exactly where that one begins. Touching
    // entries are accepted and need not arrive in order.
    ASSERT_TRUE(track.addEntry({4, 8, chordAt(1)}));
    ASSERT_TRUE(track.addEntry({10, 12, chordAt(3)}));
    ASSERT_TRUE(track.addEntry({14, 16, chordAt(4)}));
    const struct {
        double at;
        tresult result;
        // A root of -1 is the marker written before each lookup, so it means the chord was not
        // changed.
        std::int32_t root;
    } cases[] = {{3.9, IMediaTimeContext::kNoEntry, -1},
                 {4, kResultOk, 1},
                 {8, kResultOk, 2},
                 {9.5, kResultOk, 2},
                 {12, IMediaTimeContext::kNoEntry, -1},
                 {13, IMediaTimeContext::kNoEntry, -1},
                 {15, kResultOk, 4},
                 {16, IMediaTimeContext::kNoEntry, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        // Reset for each row; otherwise a chord found by the row before could pass for a result of
        // this one.
        chord = chordAt(-1);
        EXPECT_EQ(context->getChordAt(chord, c.at), c.result);
        EXPECT_EQ(chord.root, c.root);
    }

    // The iterator keeps the list it walks, in start order.
    ObjectRef<IChordIterator> chords = context->createChordIterator();
    // Swaps in an empty list after the iterator was made. The iterator still delivers the four old
    // entries, so it must hold its own reference to the list it was created on.
    context->getData().chordTrack.list = makeRef<ChordEntryList>();
    std::vector<double> starts;
    for (ChordTrackEntry entry; chords->next(entry);)
        starts.push_back(entry.start);
    EXPECT_EQ(starts, (std::vector<double>{4, 8, 10, 14}));
    ChordTrackEntry entry;
    // An iterator over the new, empty list ends at its first call.
    EXPECT_FALSE(context->createChordIterator()->next(entry));
}

// A fresh key map already has one segment with root 0, so the segment added here becomes index 1.
TEST(MediaTimeContextTest, KeysFromTheMapAndByIndex) {
    auto context = newContext();
    KeySignatureMap& keys = *context->getData().keySignatureMap;
    KeySignatureSegment second;
    second.start = 8;
    second.key.root = 2;
    ASSERT_TRUE(keys.addSegment(second));
    // The root is set to 7 first, so that reading back 0 proves the default key was written.
    KeySignatureData key;
    key.root = 7;
    EXPECT_EQ(context->getKeySignatureAt(key, 0), kResultOk);
    EXPECT_EQ(key.root, 0);
    EXPECT_EQ(context->getKeySignatureAt(key, 9), kResultOk);
    EXPECT_EQ(key.root, 2);
    double start = -1;
    EXPECT_EQ(context->getKeySignatureByIndex(key, start, 1), kResultOk);
    EXPECT_EQ(start, 8);
    // Covers an index below zero, one equal to the count of 2, and one far beyond. Each is refused
    // with the start left at -1.
    for (const std::int32_t index : {-1, 2, 1000}) {
        start = -1;
        EXPECT_EQ(context->getKeySignatureByIndex(key, start, index), IMediaTimeContext::kOutOfRange);
        EXPECT_EQ(start, -1);
    }
    EXPECT_FALSE(context->createActionExecuter());
}

// Runs spellChordInKey on chords given in fifths from C, with a transposition in semitones. Two
// positions 12 apart sound the same, such as F sharp at 6 and G flat at -6; the key decides which
// of them is written.
TEST(MediaTimeContextTest, SpellingATransposedChordInTheKey) {
    // Indexed by semitones above the key's root, not above C; a nonzero byte marks a tone of the
    // scale. That is why the same table serves C, F and D major, with keyRoot giving the root.
    const std::uint8_t major[12] = {0xFF, 0, 0xFF, 0, 0xFF, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF};
    const std::uint8_t dorian[12] = {0xFF, 0, 0xFF, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0xFF, 0};
    const struct {
        const char* what;
        std::int32_t keyRoot;
        // Null leaves the key of the fresh context in place, which the rows name "no key".
        // Otherwise it points to twelve entries.
        const std::uint8_t* flags;
        std::int32_t transposition;
        std::int32_t root;
        std::int32_t bass;
        std::int32_t spelledRoot;
        std::int32_t spelledBass;
        tresult result;
    } cases[] = {
        {"no key: F sharp stays", 0, nullptr, 0, 6, 6, 6, 6, kResultOk},
        {"no key: G flat reads F sharp", 0, nullptr, 0, -6, -6, 6, 6, kResultOk},
        {"no key: E sharp reads F", 0, nullptr, 0, 11, 11, -1, -1, kResultOk},
        {"C major up a tone: C to D", 0, major, 2, 0, 0, 2, 2, kResultOk},
        {"C major down a semitone: C to C flat in C flat major", 0, major, -1, 0, 0, -7, -7, kResultOk},
        {"C major down three: C to A, the bass C no tone of A", 0, major, -3, 0, -3, 3, 0,
         IMediaTimeContext::kNotInKey},
        {"F major: A sharp reads B flat", -1, major, 0, 10, 10, -2, -2, kResultOk},
        {"D major: G flat reads F sharp", 2, major, 0, -6, -6, 6, 6, kResultOk},
        {"D dorian: E flat (as D sharp) is no tone of it", 2, dorian, 0, 0, -3, 0, 9,
         IMediaTimeContext::kNotInKey},
        {"D dorian: B natural reads B", 2, dorian, 0, 5, 5, 5, 5, kResultOk},
        {"hostile positions folded and held first", 0, nullptr, 0, 1000, -1000, 4, -4, kResultOk},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto context = newContext();
        if (c.flags) {
            // Edits the first segment in place. It covers position 0, where the chord is spelled
            // below.
            KeySignatureData& key = context->getData().keySignatureMap->getSegmentList()->segments[0].key;
            key.root = c.keyRoot;
            std::copy(c.flags, c.flags + 12, key.intervals);
        }
        context->setTransposition(c.transposition);
        ChordData chord = chordAt(c.root);
        chord.bass = c.bass;
        // An odd value that must survive: spelling changes the root and the bass, and leaves the
        // type and this interval alone.
        chord.intervals[4] = 3;
        const tresult result = context->spellChordInKey(chord, 0);
        EXPECT_EQ(chord.root, c.spelledRoot);
        EXPECT_EQ(chord.bass, c.spelledBass);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(chord.type, 0);
        EXPECT_EQ(chord.intervals[4], 3);
    }
}

/** Records the signals a context hears. */
class SignalLog : public Object {
public:
    // Kept to compare identities and not dereferenced. Each signal adds one sender here and one
    // name below, so both lists stay in step.
    std::vector<ISubject*> senders;
    std::vector<std::string> names;
    void notify(ISubject* subject, IMessage& message) override {
        senders.push_back(subject);
        names.emplace_back(message.getID().str());
    }
};

// Signals go by shared data, not by the context that sends them. Two contexts use the same data
// and a clone has its own, and one log observes all three, so the senders show who was reached.
TEST(MediaTimeContextTest, ASignalReachesEveryContextOfTheDataOnceAndNoClone) {
    auto first = newContext();
    auto second = makeRef<MediaTimeContext>(&first->getData());
    // adoptRef takes over the reference that clone() returns, so the copy is released when this
    // goes out of scope.
    ObjectRef<MediaTimeContext> copy = adoptRef(static_cast<MediaTimeContext*>(first->clone()));
    auto log = makeRef<SignalLog>();
    first->addObserver(log.get());
    second->addObserver(log.get());
    copy->addObserver(log.get());
    Variant unused;
    // The smallest message that works here: it carries an id and no arguments.
    struct Changed : public Implements<RefCounted, IMessage> {
        MutableCString id{"changed"};
        const MutableCString& getID() const override { return id; }
        std::int32_t getArgCount() const override { return 0; }
        const Variant& getArg(std::int32_t) const override { return Variant::empty(); }
    };
    auto message = makeRef<Changed>();
    second->signal(*message);
    // Two signals and not three, as the clone is on other data. They come in the order the
    // contexts were made, with first ahead, although second was the one asked to signal.
    ASSERT_EQ(log->senders.size(), 2u);
    EXPECT_EQ(log->senders[0], static_cast<ISubject*>(first.get()));
    EXPECT_EQ(log->senders[1], static_cast<ISubject*>(second.get()));
    // The log is taken off each context again before the test's objects are released.
    first->removeObserver(log.get());
    second->removeObserver(log.get());
    copy->removeObserver(log.get());
}

// A chord setting belongs to the data, so changing it on one context is signalled by each context
// on that data. The third context has data of its own and stays silent.
TEST(MediaTimeContextTest, ChordSettingsSignalEveryContextOfTheDataEvenUnchanged) {
    auto first = newContext();
    auto second = makeRef<MediaTimeContext>(&first->getData());
    auto other = newContext();
    auto log = makeRef<SignalLog>();
    for (MediaTimeContext* context : {first.get(), second.get(), other.get()})
        context->addObserver(log.get());
    // Sets the value already there and still expects two signals, one for each of the two
    // contexts. A shortcut that returns early on equal values would break this.
    first->setChordDisplayMode(1); // the value it has
    EXPECT_EQ(log->names, (std::vector<std::string>{"ChordDisplayChanged", "ChordDisplayChanged"}));
    second->setChordNameFormat(4);
    // Two signals from the first setter and two from this one. The value set through second is
    // also read through first, while the separate context keeps its default of 1.
    EXPECT_EQ(log->senders.size(), 4u);
    EXPECT_EQ(first->getChordNameFormat(), 4);
    EXPECT_EQ(other->getChordNameFormat(), 1);
    for (MediaTimeContext* context : {first.get(), second.get(), other.get()})
        context->removeObserver(log.get());
}

// A clone copies settings and maps into data of its own. The second half checks that contexts
// sharing data can go in either order.
TEST(MediaTimeContextTest, CloneHasItsOwnDataAndDestructionInEitherOrder) {
    auto first = newContext();
    first->setTransposition(3);
    first->setChordDisplayMode(2);
    ObjectRef<MediaTimeContext> copy = adoptRef(static_cast<MediaTimeContext*>(first->clone()));
    EXPECT_NE(&copy->getData(), &first->getData());
    EXPECT_NE(copy->getData().tempoMap.get(), first->getData().tempoMap.get());
    EXPECT_EQ(copy->getTransposition(), 3);
    EXPECT_EQ(copy->getChordDisplayMode(), 2);
    // Adds a chord so that the next clone has something to copy. The new clone must hold one entry
    // in a different list object, since sharing the list would let edits in one show in the other.
    ASSERT_TRUE(first->getData().chordTrack.addEntry({0, 4, ChordData{}}));
    ObjectRef<MediaTimeContext> second = adoptRef(static_cast<MediaTimeContext*>(first->clone()));
    EXPECT_NE(second->getData().chordTrack.list.get(), first->getData().chordTrack.list.get());
    EXPECT_EQ(second->getData().chordTrack.list->entries.getCount(), 1);
    // The clone is the one context listed in its data. If it were entered twice, or the source's
    // list had been copied along, signals would reach the wrong contexts.
    EXPECT_EQ(copy->getData().contexts.size(), 1u);

    for (const bool firstGoesFirst : {true, false}) {
        auto a = newContext();
        auto b = makeRef<MediaTimeContext>(&a->getData());
        // Holds the data itself, so that its list can still be read whichever context is released.
        ObjectRef<MediaTimeContextData> data(&a->getData());
        if (firstGoesFirst)
            a.reset();
        else
            b.reset();
        ASSERT_EQ(data->contexts.size(), 1u);
        // A context takes itself out of the list when it is destroyed, and the one left is the
        // survivor. A stale pointer here would be used by the next signal.
        EXPECT_EQ(data->contexts[0], firstGoesFirst ? b.get() : a.get());
    }
}

// --- Musical arithmetic -------------------------------------------------------------------------------

struct MusicalCase {
    const char* what;
    double numerator;
    double denominator;
    double position;
    // Bar, beat, sixteenth and tick. As a position the first three count from 1 and the tick from
    // 0.
    MusicalTimeFields fields;
    double composed; ///< what the fields compose back to
};

class MusicalPositionTest : public testing::TestWithParam<MusicalCase> {};

// Splits a position into fields, then composes the row's expected fields back to a position. The
// second half uses the expected fields and not the split ones, so an error in one direction does
// not carry into the other.
TEST_P(MusicalPositionTest, SplitAndCompose) {
    const auto& c = GetParam();
    auto context = newContext();
    setSignatures(*context, {{0, c.numerator, c.denominator}});
    MusicalTimeFields fields{0, 0, 0, 0};
    ASSERT_EQ(context->splitMusicalPosition(fields, MediaTime(context.get(), kMediaTimeMusical, c.position)),
              kResultOk);
    EXPECT_EQ(fields, c.fields);
    MediaTime composed(context.get(), kMediaTimeMusical, 0);
    context->composeMusicalPosition(composed, c.fields);
    EXPECT_NEAR(composed.getValue(), c.composed, 1e-12);
}

// A sixteenth is 0.25 quarters and a tick is a hundredth of it, 0.0025. 0.2499 is 99.96 ticks; it
// stays at 99, which composes to 0.2475, as 100 would belong to the next sixteenth. In 6/8 a bar
// has 3 quarters and a beat 0.5, so 3.75 is bar 2, beat 2, sixteenth 2. One quarter before the
// start is beat 4 of bar 0.
INSTANTIATE_TEST_SUITE_P(Rows, MusicalPositionTest,
                         testing::Values(MusicalCase{"start", 4, 4, 0, {1, 1, 1, 0}, 0},
                                         MusicalCase{"bar two", 4, 4, 4, {2, 1, 1, 0}, 4},
                                         MusicalCase{"a sixteenth", 4, 4, 0.25, {1, 1, 2, 0}, 0.25},
                                         MusicalCase{"a tick", 4, 4, 0.0025, {1, 1, 1, 1}, 0.0025},
                                         MusicalCase{
                                             "ticks capped at 99", 4, 4, 0.2499, {1, 1, 1, 99}, 0.2475},
                                         MusicalCase{"six eight", 6, 8, 3.75, {2, 2, 2, 0}, 3.75},
                                         MusicalCase{"before the first segment", 4, 4, -1, {0, 4, 1, 0}, -1}),
                         test::CaseName());

// Converting a double that does not fit an integer is undefined in C++, and at 400 ticks per
// quarter the largest values here exceed the range of double itself. The calls must still succeed
// and give a tick from 0 to 99; the other fields are not checked.
TEST(MusicalArithmeticTest, PositionsAndLengthsTooFarForTheirTicksGiveDefinedFields) {
    auto context = newContext();
    for (const double far : {1.5e298, -1.5e298, 1e308, std::numeric_limits<double>::max()}) {
        SCOPED_TRACE(far);
        const MediaTime time(context.get(), kMediaTimeMusical, far);
        MusicalTimeFields fields;
        ASSERT_EQ(context->splitMusicalPosition(fields, time), kResultOk);
        EXPECT_GE(fields.tick, 0);
        EXPECT_LE(fields.tick, 99);
        ASSERT_EQ(context->splitMusicalLength(fields, time, MediaTime(context.get(), kMediaTimeMusical, 0)),
                  kResultOk);
        EXPECT_GE(fields.tick, 0);
        EXPECT_LE(fields.tick, 99);
    }
}

// Covers fields that run past their bar, lengths, bar starts and the split of seconds, in 4/4
// throughout.
TEST(MusicalArithmeticTest, BeatsRunOnLengthsAndBarStarts) {
    auto context = newContext();
    MediaTime t(context.get(), kMediaTimeMusical, 0);
    // Beat 5 does not exist in a 4/4 bar. It runs on into the next one, giving quarter 4, the
    // start of bar 2.
    context->composeMusicalPosition(t, {1, 5, 1, 0});
    EXPECT_EQ(t.getValue(), 4.0);
    MusicalTimeFields length;
    // The second time is the position at which the length is measured. Lengths count from 0, not
    // from 1, and carry the sign on the bar here: -5 quarters are one bar back, and one beat.
    context->splitMusicalLength(length, MediaTime(context.get(), kMediaTimeMusical, -5),
                                MediaTime(context.get(), kMediaTimeMusical, 0));
    EXPECT_EQ(length, (MusicalTimeFields{-1, 1, 0, 0}));
    // One of each unit: 4 for the bar, 1 for the beat, 0.25 for the sixteenth and 0.0025 for the
    // tick, together 5.2525.
    context->composeMusicalLength(t, MediaTime(context.get(), kMediaTimeMusical, 0), {1, 1, 1, 1});
    EXPECT_DOUBLE_EQ(t.getValue(), 5.2525);
    EXPECT_EQ(context->getBarStart(5.5), 4.0);
    // Rounds down towards earlier bars, not towards zero: -1 lies in the bar from -4 to 0.
    EXPECT_EQ(context->getBarStart(-1), -4.0);
    EXPECT_TRUE(std::isfinite(context->getBarStart(-1e300)));
    SecondsFields seconds;
    // The fields hold the size of the time without its sign. 3723 s are 1 hour, 2 minutes and 3
    // seconds, and 0.4567 s rounds to 457 milliseconds.
    context->splitSeconds(seconds, MediaTime(context.get(), kMediaTimeSeconds, -3723.4567));
    EXPECT_EQ(seconds, (SecondsFields{1, 2, 3, 457}));
}

class RecordingNumbering : public Implements<RefCounted, IBarNumberingDelegate> {
public:
    // Added to the bar in each mapBar call, to make the delegate's part in a result visible.
    std::int32_t shift = 0;
    std::vector<std::int32_t> bars;
    double adjustParsedPosition(std::int32_t, double ppq) override { return ppq; }
    // Works through its reference parameters: it notes the bar it was given before changing it,
    // and clears the marks.
    void mapBar(std::int32_t& bar, std::int32_t& marks, double) override {
        bars.push_back(bar);
        bar += shift;
        marks = 0;
    }
};

// Follows the bar offset from the stored value through zones and signature kinds to a numbering
// delegate, each step building on the state left by the one before.
TEST(MusicalArithmeticTest, BarOffsetWithZonesKindThreeAndADelegate) {
    auto context = newContext();
    context->getData().barOffset = 5;
    EXPECT_EQ(context->getBarOffset(1), 0); // no zone: the stored offset is not used
    ASSERT_TRUE(context->getData().timeZoneMap->addZone(0, 1000, String("A")));
    EXPECT_EQ(context->getBarOffset(3), 5);
    setSignatures(*context, {{0, 4, 4}, {8, 4, 4, TimeSignatureSegment::kFirstAtEqual}});
    EXPECT_EQ(context->getBarOffset(1), 5);
    // With the kFirstAtEqual segment in the map, the offset at 4 comes out one below the stored 5,
    // while the offset at 1 is still the stored one.
    EXPECT_EQ(context->getBarOffset(4), 4);
    auto numbering = makeRef<RecordingNumbering>();
    numbering->shift = 2;
    context->setBarNumberingDelegate(numbering.get());
    // The delegate works on top of the stored offset: 5 plus its shift of 2.
    EXPECT_EQ(context->getBarOffset(1), 7);
    EXPECT_FALSE(numbering->bars.empty());
}

// --- Time text ----------------------------------------------------------------------------------------

struct TextCase {
    const char* what;
    std::int32_t format;
    std::int32_t frameType;
    // Mode 0 writes the full, padded text, mode 1 drops the padding of the leading hour or bar,
    // and mode 2 leaves out parts that say nothing.
    std::int32_t mode;
    double value;
    const char* text;
};

class FormatTimeTest : public testing::TestWithParam<TextCase> {};

// Two zones are set up, so that times past 360000 s are shown relative to the second zone: 360005
// s reads as 5 s.
TEST_P(FormatTimeTest, Text) {
    const auto& c = GetParam();
    auto context = newContext();
    context->getData().frameType = c.frameType;
    ASSERT_TRUE(context->getData().timeZoneMap->addZone(0, 1000, String("A")));
    ASSERT_TRUE(context->getData().timeZoneMap->addZone(360000, 361000, String("B")));
    // Not empty at first, because some rows expect an empty text. Those calls still succeed and
    // must replace what was there.
    String text("old");
    ASSERT_EQ(context->formatTime(text, MediaTime(context.get(), c.format, c.value), c.mode, true),
              kResultOk);
    EXPECT_EQ(text.toUTF8(), c.text);
}

// Samples are padded to ten digits in modes 0 and 1 and rounded, 1.5 to 2. At 25 frames per
// second, 137 frames are 5 s and 12 frames. Type 5 skips two labels at the minute, so frame 1800
// is written 00:01:00;02. Type 4 counts 30 frames to a second of text without skipping. The short
// musical text stops after the last part that differs from its start value: 0 is just bar 1.
INSTANTIATE_TEST_SUITE_P(
    Rows, FormatTimeTest,
    testing::Values(TextCase{"seconds mode 0", kMediaTimeSeconds, 1, 0, 3723.5, "01:02:03.500"},
                    TextCase{"seconds mode 1", kMediaTimeSeconds, 1, 1, 3723.5, "1:02:03.500"},
                    TextCase{"seconds mode 2", kMediaTimeSeconds, 1, 2, 3723.5, "1:02:03.5"},
                    TextCase{"half a second short", kMediaTimeSeconds, 1, 2, 0.5, "0.5"},
                    TextCase{"quarter second short", kMediaTimeSeconds, 1, 2, 0.25, "0.25"},
                    TextCase{"milliseconds short", kMediaTimeSeconds, 1, 2, 12.125, "12.125"},
                    TextCase{"zero short is empty", kMediaTimeSeconds, 1, 2, 0, ""},
                    TextCase{"negative half short", kMediaTimeSeconds, 1, 2, -0.5, "-.5"},
                    TextCase{"negative five", kMediaTimeSeconds, 1, 0, -5, "-00:00:05.000"},
                    TextCase{"second zone", kMediaTimeSeconds, 1, 0, 360005, "00:00:05.000"},
                    TextCase{"samples", kMediaTimeSamples, 1, 0, 44100, "0000044100"},
                    TextCase{"samples short", kMediaTimeSamples, 1, 2, 44100, "44100"},
                    TextCase{"samples rounded", kMediaTimeSamples, 1, 1, 1.5, "0000000002"},
                    TextCase{"musical mode 0", kMediaTimeMusical, 1, 0, 0, "0001.01.01.00"},
                    TextCase{"musical mode 1", kMediaTimeMusical, 1, 1, 0, "1.01.01.00"},
                    TextCase{"musical short bar", kMediaTimeMusical, 1, 2, 0, "1"},
                    TextCase{"musical short sixteenth", kMediaTimeMusical, 1, 2, 0.25, "1.1.2"},
                    TextCase{"musical short tick", kMediaTimeMusical, 1, 2, 1.0025, "1.2.1.01"},
                    TextCase{"frames drop", kMediaTimeFrames, 5, 0, 1800, "00:01:00;02"},
                    TextCase{"frames short", kMediaTimeFrames, 1, 2, 137, "05:12"},
                    TextCase{"frames type 4", kMediaTimeFrames, 4, 0, 30, "00:00:01:00"},
                    TextCase{"frames negative", kMediaTimeFrames, 1, 0, -25, "-00:00:01:00"},
                    TextCase{"unknown format", 9, 1, 0, 5, ""}),
    test::CaseName());

struct ParseCase {
    const char* what;
    std::int32_t format;
    std::int32_t frameType;
    const char* text;
    // kResultOk, or 1 for a text that cannot be read.
    tresult result;
    double value; ///< after the read (the value before it is 42)
};

class ParseTimeTest : public testing::TestWithParam<ParseCase> {};

// Parses with the offsets included, so a read value is the text less its offset. After a failure
// the time must still hold the 42 it started with.
TEST_P(ParseTimeTest, Value) {
    const auto& c = GetParam();
    auto context = newContext();
    context->getData().frameType = c.frameType;
    ASSERT_TRUE(context->getData().timeZoneMap->addZone(0, 1000, String("A")));
    // Taken off seconds, so each seconds row that succeeds ends 1 s below its text.
    context->getData().timeOffset = 1;
    // Given in seconds although it applies to frames: 2 s are 50 frames at 25 per second, and 2 *
    // 30000 / 1001 frames at type 5. Samples and musical time are read without either offset.
    context->getData().frameOffset = 2;
    MediaTime time(context.get(), c.format, 42);
    EXPECT_EQ(context->parseTime(time, String(c.text), true), c.result);
    EXPECT_DOUBLE_EQ(time.getValue(), c.value);
}

// "123" reads two digits as hours: 12 * 3600 - 1 is 43199. "00:00:01:05" is 25 + 5 = 30 frames,
// less 50. The sign covers the whole text and the offset is taken off afterwards, so
// "-1:00:00.000" gives -3600 - 1. A fraction counts by its digits: ".5" is half a second and ".25"
// a quarter. "nan" and exponents are refused, although a general number parser may take them.
INSTANTIATE_TEST_SUITE_P(
    Rows, ParseTimeTest,
    testing::Values(ParseCase{"seconds full", kMediaTimeSeconds, 1, "1:02:03.500", kResultOk, 3723.5 - 1},
                    ParseCase{"negative hour", kMediaTimeSeconds, 1, "-1:00:00.000", kResultOk, -3601},
                    ParseCase{"negative below an hour", kMediaTimeSeconds, 1, "-00:00:05.000", kResultOk, -6},
                    ParseCase{"a fraction of a second", kMediaTimeSeconds, 1, "1:02:03.5", kResultOk, 3722.5},
                    ParseCase{"two fraction digits", kMediaTimeSeconds, 1, "0:00:00.25", kResultOk, -0.75},
                    ParseCase{"hours read two digits", kMediaTimeSeconds, 1, "123", kResultOk, 43199},
                    ParseCase{"empty fails", kMediaTimeSeconds, 1, "", 1, 42},
                    ParseCase{"nan fails", kMediaTimeSeconds, 1, "nan", 1, 42},
                    ParseCase{"an exponent fails", kMediaTimeSamples, 1, "1e999", 1, 42},
                    ParseCase{"non ascii fails", kMediaTimeSeconds, 1, "\xC3\xA9", 1, 42},
                    ParseCase{"overlong fails", kMediaTimeSeconds, 1,
                              "1111111111111111111111111111111111111111111111111111111111111111111", 1, 42},
                    ParseCase{"samples", kMediaTimeSamples, 1, "0000044100", kResultOk, 44100},
                    ParseCase{"musical bar two", kMediaTimeMusical, 1, "2.1", kResultOk, 4},
                    ParseCase{"musical text fails", kMediaTimeMusical, 1, ".", 1, 42},
                    ParseCase{"frames", kMediaTimeFrames, 1, "00:00:01:05", kResultOk, 30 - 50},
                    ParseCase{"frames negative", kMediaTimeFrames, 1, "-00:00:01:00", kResultOk, -25 - 50},
                    ParseCase{"frames failed read keeps the value", kMediaTimeFrames, 1, ":", 1, 42},
                    ParseCase{"drop frame", kMediaTimeFrames, 5, "00:01:00;02", kResultOk,
                              1800 - 2 * 30000.0 / 1001},
                    ParseCase{"unknown format fails", 9, 1, "1", 1, 42}),
    test::CaseName());

// Formats without the offset and parses the text back. The values need at most three decimals, so
// milliseconds lose nothing and the result can be compared closely.
TEST(TimeTextTest, RoundTripsOfNegativeAndShortTimes) {
    auto context = newContext();
    for (const double seconds : {-5.0, -3723.5, 0.5, 3723.25, 12.125}) {
        for (const std::int32_t mode : {0, 1, 2}) {
            const std::string text =
                context->formatText(MediaTime(context.get(), kMediaTimeSeconds, seconds), mode, false);
            // A short text such as "12.125" would have its 12 taken for hours. The skip comes
            // after formatText, so the short form is still produced for these times.
            if (mode == 2 && std::fabs(seconds) < 60) continue; // short seconds read as hours
            MediaTime back(context.get(), kMediaTimeSeconds, 0);
            ASSERT_EQ(context->parseText(back, text, false), kResultOk) << text;
            EXPECT_DOUBLE_EQ(back.getValue(), seconds) << text;
        }
    }
}

// A display switch alone is not enough: the context must hold an offset, and the format must be
// one that can show it.
TEST(TimeTextTest, OffsetShownOnlyWhenSwitchedOn) {
    auto context = newContext();
    context->getData().timeOffset = 2;
    EXPECT_FALSE(context->isTimeOffsetDisplayed(kMediaTimeSeconds));
    Registry::instance().setValue("Media.TimeOffsetDisplayed", "Seconds", Variant(1));
    Registry::instance().setValue("Media.TimeOffsetDisplayed", "Samples", Variant(1));
    EXPECT_TRUE(context->isTimeOffsetDisplayed(kMediaTimeSeconds));
    // Samples stay without an offset even with their switch on.
    EXPECT_FALSE(context->isTimeOffsetDisplayed(kMediaTimeSamples));
    context->getData().timeOffset = 0;
    // With an offset of 0 the switch has no effect, so zero in the short mode is again an empty
    // text.
    EXPECT_EQ(context->formatText(MediaTime(context.get(), kMediaTimeSeconds, 0), 2, true), "");
    // The Registry outlives this test, so the switches go back to 0 for the tests that follow. The
    // checks above are EXPECTs, which do not end the test on failure, so this is reached either
    // way.
    Registry::instance().setValue("Media.TimeOffsetDisplayed", "Seconds", Variant(0));
    Registry::instance().setValue("Media.TimeOffsetDisplayed", "Samples", Variant(0));
}

// Wrapping takes off multiples of 360000 s, which is 100 hours, and leaves shorter times alone.
TEST(TimeZoneWrapTest, WrapAndZoneStartBar) {
    auto context = newContext();
    MediaTime late(context.get(), kMediaTimeSeconds, 360005);
    wrapMediaTime(late);
    EXPECT_EQ(late.getValue(), 5);
    MediaTime early(context.get(), kMediaTimeSeconds, 359999.5);
    wrapMediaTime(early);
    EXPECT_EQ(early.getValue(), 359999.5);
    // The limit is in seconds whatever the format: 400000 s of samples become 40000 s of samples,
    // and the format stays.
    MediaTime samples(context.get(), kMediaTimeSamples, 400000.0 * 44100);
    wrapMediaTime(samples);
    EXPECT_DOUBLE_EQ(samples.getValue(), 40000.0 * 44100);
    // The context has no zone yet, so the bar is 1.
    EXPECT_EQ(getZoneStartBar(late), 1);
    ASSERT_TRUE(context->getData().timeZoneMap->addZone(8, 100, String("A")));
    // Zone A starts at 8 s, or 16 quarters at 120 bpm. That is four full bars of 4/4, so the zone
    // starts at bar 5.
    EXPECT_EQ(getZoneStartBar(MediaTime(context.get(), kMediaTimeSeconds, 50)), 5); // 8 s is 16 quarters
}

// --- Documents and exchange ---------------------------------------------------------------------------

struct RateCase {
    const char* what;
    // The attributes written before loading. A test row lists just those it is about and leaves
    // the others unset.
    std::vector<std::pair<const char*, Variant>> attributes;
    double sampleRate;
    double nominal;
    std::int32_t frameType;
    double frameOffset;
    double timeOffset;
};

class RateAttributesTest : public testing::TestWithParam<RateCase> {};

// Loads a bare attribute list, as a saved document would supply it, and compares the rates and
// offsets taken from it. Unusable values do not make load fail.
TEST_P(RateAttributesTest, Load) {
    const auto& c = GetParam();
    auto list = makeRef<Attributes>();
    for (const auto& [name, value] : c.attributes)
        list->setAttribute(name, value);
    auto context = newContext();
    ASSERT_TRUE(context->load(Storage(*list)));
    const auto& d = context->getData();
    EXPECT_EQ(d.sampleRate, c.sampleRate);
    EXPECT_EQ(d.nominalSampleRate, c.nominal);
    EXPECT_EQ(d.frameType, c.frameType);
    EXPECT_EQ(d.frameOffset, c.frameOffset);
    EXPECT_EQ(d.timeOffset, c.timeOffset);
}

// An unset frame type loads as 0, not as the 1 of a fresh context, and 14 and -1 also become 0. A
// timeOffset on its own goes to frameOffset, as in older documents; with frameOffset present each
// keeps its own value. Rates of 0, NaN or text fall back to 44100, so "48000" as text does not
// count. Without a nominal rate the sample rate is used for both.
INSTANTIATE_TEST_SUITE_P(
    Rows, RateAttributesTest,
    testing::Values(RateCase{"old single offset", {{"timeOffset", Variant(2.5)}}, 44100, 44100, 0, 2.5, 0},
                    RateCase{"both offsets",
                             {{"timeOffset", Variant(2.5)}, {"frameOffset", Variant(1.0)}},
                             44100,
                             44100,
                             0,
                             1,
                             2.5},
                    RateCase{"frame type 14", {{"frameType", Variant(14)}}, 44100, 44100, 0, 0, 0},
                    RateCase{"frame type minus 1", {{"frameType", Variant(-1)}}, 44100, 44100, 0, 0, 0},
                    RateCase{"frame type truncated", {{"frameType", Variant(5.9)}}, 44100, 44100, 5, 0, 0},
                    RateCase{"rate 0", {{"sampleRate", Variant(0)}}, 44100, 44100, 0, 0, 0},
                    RateCase{"rate NaN", {{"sampleRate", Variant(kNaN)}}, 44100, 44100, 0, 0, 0},
                    RateCase{"rate text", {{"sampleRate", Variant("48000")}}, 44100, 44100, 0, 0, 0},
                    RateCase{"nominal missing", {{"sampleRate", Variant(48000)}}, 48000, 48000, 0, 0, 0},
                    RateCase{"nominal kept",
                             {{"sampleRate", Variant(48000)}, {"nominalSampleRate", Variant(44100.0)}},
                             48000,
                             44100,
                             0,
                             0,
                             0},
                    RateCase{"infinite offset missing",
                             {{"frameOffset", Variant(std::numeric_limits<double>::infinity())}},
                             44100,
                             44100,
                             0,
                             0,
                             0}),
    test::CaseName());

// Saving must write the stored offset and not the one getBarOffset works out, and loading must
// check the class of each map before taking it.
TEST(TimeContextDocumentTest, SaveKeepsTheStoredBarOffsetAndWrongMapClassesAreIgnored) {
    auto context = newContext();
    context->getData().barOffset = 3; // no zone at 0: getBarOffset(0) would give 0
    auto list = makeRef<Attributes>();
    ASSERT_TRUE(context->save(Storage(*list)));
    EXPECT_EQ(Attributes::getNumberAsInt64(*list, "barOffset"), 3);
    // The nominal rate equals the sample rate here and is then left out; loading fills it in from
    // the sample rate.
    EXPECT_FALSE(list->contains("nominalSampleRate"));
    TempoMap* tempo = context->getData().tempoMap.get();
    auto other = newContext();
    Variant wrong;
    // Puts a time zone map under the tempo map's name. Loading still succeeds and reads the other
    // attributes.
    wrong.setObjectShared(other->getData().timeZoneMap.get());
    list->setAttribute("tempoMap", wrong);
    ASSERT_TRUE(other->load(Storage(*list)));
    EXPECT_EQ(other->getData().barOffset, 3);
    EXPECT_NE(other->getData().tempoMap.get(), tempo); // the wrong class left its own map
    // A map of the right class is taken as the same object and not copied. After such a load both
    // contexts work on one signature map.
    EXPECT_EQ(other->getData().timeSignatureMap.get(), context->getData().timeSignatureMap.get());
}

// Makes one exchange entry from name and value pairs. Giving a name twice would set it twice.
ObjectRef<Attributes> entry(std::vector<std::pair<const char*, Variant>> values) {
    auto e = makeRef<Attributes>();
    for (const auto& [name, value] : values)
        e->setAttribute(name, value);
    return e;
}

// Stores the entries under the given name in the form the import reads: a queue whose values are
// attribute sets. The local references end here; the queue and the sets live on through the values
// that share them.
void queueEntries(Attributes& list, const char* name, const std::vector<ObjectRef<Attributes>>& entries,
                  bool badEntryAfter = false) {
    auto queue = makeRef<AttributeQueue>();
    for (const auto& e : entries) {
        Variant v;
        v.setObjectShared(e.get());
        queue->addValue(v);
    }
    // A plain number after the sets, where an attribute set is expected.
    if (badEntryAfter) queue->addValue(Variant(5));
    Variant value;
    value.setObjectShared(queue.get());
    list.setAttribute(name, value);
}

// Unusable entries are passed over one at a time and the import still succeeds. Of the sets given,
// what remains is a tempo at 0 and one at 8.
TEST(TimeContextExchangeTest, ImportSkipsHostileTempi) {
    auto context = newContext();
    auto list = makeRef<Attributes>();
    queueEntries(*list, "tempoMap",
                 {entry({{"ppq", Variant(0)}, {"tempo", Variant(0.4)}}),
                  entry({{"ppq", Variant(4)}, {"tempo", Variant(-1)}}),
                  entry({{"ppq", Variant(6)}, {"tempo", Variant(kNaN)}}),
                  entry({{"ppq", Variant(2)}, {"tempo", Variant(1e-300)}}),
                  entry({{"ppq", Variant(3)}, {"tempo", Variant(0.0059)}}), // past 10,000 beats per minute
                  entry({{"ppq", Variant(5)}, {"tempo", Variant(61)}}),     // below 1 beat per minute
                  entry({{"ppq", Variant(7)}, {"tempo", Variant(1e300)}}),
                  entry({{"ppq", Variant(-2)}, {"tempo", Variant(0.3)}}),
                  entry({{"ppq", Variant("text")}, {"tempo", Variant(0.3)}}),
                  entry({{"ppq", Variant(8)}, {"tempo", Variant(0.6)}})},
                 true);
    EXPECT_EQ(context->importTimeContext(list.get()), kResultOk);
    const auto& tempi = context->getData().tempoMap->getSegments();
    ASSERT_EQ(tempi.getCount(), 2);
    // The entry with a text position counts as position 0 and comes later than the 0.4 first given
    // there, so it replaces it with 0.3. The entry at -2 adds no segment.
    EXPECT_EQ(tempi[0].startTempo, 0.3); // a text position reads 0
    EXPECT_EQ(tempi[1].start, 8);
    EXPECT_EQ(tempi[1].startTempo, 0.6);
    // A null list is refused with a result code.
    EXPECT_EQ(context->importTimeContext(nullptr), IMediaTimeContext::kOutOfRange);
}

struct SignatureImportCase {
    const char* what;
    double numerator;
    double denominator;
    TimeSignature expected;
};

class SignatureImportTest : public testing::TestWithParam<SignatureImportCase> {};

// Imports one signature at position 0 and reads it back from there.
TEST_P(SignatureImportTest, AtZero) {
    const auto& c = GetParam();
    auto context = newContext();
    auto list = makeRef<Attributes>();
    queueEntries(
        *list, "timeSignatureMap",
        {entry({{"ppq", Variant(0)}, {"num", Variant(c.numerator)}, {"denom", Variant(c.denominator)}})});
    ASSERT_EQ(context->importTimeContext(list.get()), kResultOk);
    TimeSignature signature;
    context->getTimeSignature(signature, 0);
    EXPECT_EQ(signature.numerator, c.expected.numerator);
    EXPECT_EQ(signature.denominator, c.expected.denominator);
    MusicalTimeFields fields;
    // Splits a position as well, since a numerator or denominator of 0 that got through would
    // break the division into bars.
    context->splitMusicalPosition(fields, MediaTime(context.get(), kMediaTimeMusical, 5));
    EXPECT_GE(fields.bar, 1);
}

// Fractions are cut off, so 3.9 over 4.2 is 3/4. A denominator of 480 is still taken, while 481,
// 0, a numerator of 10000 and NaN are refused. The map then keeps the 4/4 it starts with.
INSTANTIATE_TEST_SUITE_P(Rows, SignatureImportTest,
                         testing::Values(SignatureImportCase{"six eight", 6, 8, {6, 8, 0, 0}},
                                         SignatureImportCase{"truncated", 3.9, 4.2, {3, 4, 0, 0}},
                                         SignatureImportCase{"denominator 0", 3, 0, {4, 4, 0, 0}},
                                         SignatureImportCase{"denominator 481", 3, 481, {4, 4, 0, 0}},
                                         SignatureImportCase{"denominator 480", 3, 480, {3, 480, 0, 0}},
                                         SignatureImportCase{"numerator 10000", 10000, 4, {4, 4, 0, 0}},
                                         SignatureImportCase{"numerator NaN", kNaN, 4, {4, 4, 0, 0}}),
                         test::CaseName());

// First checks that importing an empty list gives a usable map: one segment at 0.5 s per quarter.
// Then exports from inside the second of two zones.
TEST(TimeContextExchangeTest, EmptyImportLeaves120BpmAndExportIsRelativeToTheZone) {
    auto context = newContext();
    auto empty = makeRef<Attributes>();
    ASSERT_EQ(context->importTimeContext(empty.get()), kResultOk);
    ASSERT_EQ(context->getData().tempoMap->getSegments().getCount(), 1);
    EXPECT_EQ(context->getData().tempoMap->getSegments()[0].startTempo, 0.5);

    ASSERT_TRUE(context->getData().timeZoneMap->addZone(0, 100, String("A")));
    ASSERT_TRUE(context->getData().timeZoneMap->addZone(360000, 360100, String("B")));
    // The second zone starts at 360000 s, which is quarter 720000 at 0.5 s each. The last two
    // segments lie in it, the first one before it.
    setSignatures(*context, {{0, 4, 4}, {720000, 3, 4}, {720006, 6, 8}});
    auto out = makeRef<Attributes>();
    const MediaTime inSecond(context.get(), kMediaTimeSeconds, 360010);
    ASSERT_EQ(context->exportTimeContext(out.get(), &inSecond), kResultOk);
    Variant value;
    ASSERT_TRUE(out->getAttribute(value, "timeSignatureMap"));
    auto* queue = unknown_cast<AttributeQueue>(value.asObject());
    ASSERT_TRUE(queue);
    // Just the two segments of the zone are written.
    ASSERT_EQ(queue->count(), 2);
    // Unpacks the second entry layer by layer: the queue holds an Attribute, and its value is the
    // attribute set. Each cast is checked before the next step uses its pointer.
    auto* box = unknown_cast<Attribute>(queue->at(1)->asUnknown());
    ASSERT_TRUE(box);
    auto* second = unknown_cast<Attributes>(box->getValue().asObject());
    ASSERT_TRUE(second);
    double ppq = -1;
    Attributes::getDoubleValue(*second, ppq, "ppq");
    // Positions are written relative to the zone's start: 720006 - 720000.
    EXPECT_EQ(ppq, 6);
}

// --- More of the context ------------------------------------------------------------------------------

/** Answers every tempo question with fixed values and counts the calls. */
class RecordingTimeDelegate : public Implements<RefCounted, IMediaTimeDelegate> {
public:
    // Holds the names in call order, so a test can check both which questions came and how often.
    std::vector<std::string> calls;
    double secondsToPpq(double seconds) override {
        calls.push_back("secondsToPpq");
        // Ten quarters per second, where the fresh tempo map has two. An answer from the map could
        // not be mistaken for this one.
        return seconds * 10;
    }
    double ppqToSeconds(double ppq) override {
        calls.push_back("ppqToSeconds");
        return ppq / 10;
    }
    double getTempo(double) override {
        calls.push_back("getTempo");
        return 0.125;
    }
    tresult getTempoSegment(TempoSegmentInfo& segment, std::int32_t index) override {
        calls.push_back("getTempoSegment");
        // Behaves like a map with a single segment, so index 1 is refused.
        if (index != 0) return IMediaTimeContext::kOutOfRange;
        segment = {0.125, 0, 0, true};
        return kResultOk;
    }
};

// Once a time delegate is set, tempo questions go to it. The expected values cannot come from the
// map, and the call list shows that each question was passed on once.
TEST(MediaTimeContextTest, ATimeDelegateAnswersInPlaceOfTheTempoMap) {
    auto context = newContext();
    auto delegate = makeRef<RecordingTimeDelegate>();
    context->setTimeDelegate(delegate.get());
    EXPECT_EQ(context->getTimeDelegate(), delegate.get());
    EXPECT_EQ(context->convert(kMediaTimeSeconds, kMediaTimeMusical, 2), 20);
    // Goes through seconds: the delegate turns 10 quarters into 1 s, and the context's own rate
    // makes that 44100 samples. This accounts for the single ppqToSeconds call.
    EXPECT_EQ(context->convert(kMediaTimeMusical, kMediaTimeSamples, 10), 44100);
    EXPECT_EQ(context->getTempo(3), 0.125);
    TempoSegmentInfo info;
    EXPECT_EQ(context->getTempoSegment(info, 0), kResultOk);
    EXPECT_EQ(context->getTempoSegment(info, 1), IMediaTimeContext::kOutOfRange);
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"secondsToPpq", "ppqToSeconds", "getTempo",
                                                         "getTempoSegment", "getTempoSegment"}));
    // A clone shares the delegate.
    ObjectRef<MediaTimeContext> copy = adoptRef(static_cast<MediaTimeContext*>(context->clone()));
    EXPECT_EQ(copy->getTimeDelegate(), delegate.get());
}

// The segment of 6/8 from 8 to 14 is two bars of 3 quarters, and the 3/4 after it is anchored, the
// kind given to the first segment of a zone.
TEST(MediaTimeContextTest, SignatureLookupsAndChanges) {
    auto context = newContext();
    setSignatures(*context, {{0, 4, 4}, {8, 6, 8}, {14, 3, 4, TimeSignatureSegment::kAnchored}});
    TimeSignature signature;
    double start = -1;
    EXPECT_EQ(context->getTimeSignatureByIndex(signature, start, 3), IMediaTimeContext::kOutOfRange);
    EXPECT_EQ(start, -1);
    ASSERT_EQ(context->getTimeSignatureByIndex(signature, start, 1), kResultOk);
    EXPECT_EQ(start, 8);
    EXPECT_EQ(signature.numerator, 6);
    // Position 1 lies in the first segment of the map, which follows no other signature. Position
    // 9 lies in an ordinary segment after it and counts as a change.
    EXPECT_FALSE(context->isTimeSignatureChange(1));
    EXPECT_TRUE(context->isTimeSignatureChange(9));
    EXPECT_FALSE(context->isTimeSignatureChange(15)); // a zone's first segment
}

// Properties are read by name into a Variant. The tempo map comes out as the live object of the
// data and not as a copy.
TEST(MediaTimeContextTest, ScriptSurface) {
    auto context = newContext();
    Variant value;
    ASSERT_TRUE(context->getProperty(value, "sampleRate"));
    EXPECT_EQ(value.asDouble(), 44100);
    ASSERT_TRUE(context->getProperty(value, "tempoMap"));
    EXPECT_EQ(unknown_cast<TempoMap>(value.asObject()), context->getData().tempoMap.get());
    // A name that is not offered as a property returns false, even though the data has such a
    // field.
    EXPECT_FALSE(context->getProperty(value, "frameType"));
}

// --- More text ----------------------------------------------------------------------------------------

struct SeparatorCase {
    const char* what;
    std::int32_t frameType;
    const char* text;
};

class FrameSeparatorTest : public testing::TestWithParam<SeparatorCase> {};

TEST_P(FrameSeparatorTest, ModeZero) {
    const auto& c = GetParam();
    auto context = newContext();
    context->getData().frameType = c.frameType;
    // 1 h, 2 min and 3 s at the type's rate, plus four and a half frames; the text drops the half.
    // For type 3 this is 111694 whole frames at 30 per second. Two labels are skipped in each
    // minute but every tenth, 2 * (62 - 6) = 112 by then, so the label is 111806, or 3726 s and 26
    // frames: 01:02:06;26.
    const double frames = (3600 + 2 * 60 + 3) * MediaFrameType::rateOf(c.frameType) + 4.5;
    EXPECT_EQ(context->formatText(MediaTime(context.get(), kMediaTimeFrames, frames), 0, false), c.text);
}

// Types 10 and 12 write the drop-frame separator but count frames like the non-drop types.
INSTANTIATE_TEST_SUITE_P(Rows, FrameSeparatorTest,
                         testing::Values(SeparatorCase{"type 2", 2, "01:02:03:04"},
                                         SeparatorCase{"type 3 drops", 3, "01:02:06;26"},
                                         SeparatorCase{"type 10", 10, "01:01:59;21"},
                                         SeparatorCase{"type 12", 12, "01:02:03;04"},
                                         SeparatorCase{"type 13", 13, "01:02:03:04"}),
                         test::CaseName());

class MarkingNumbering : public Implements<RefCounted, IBarNumberingDelegate> {
public:
    // Moves each parsed position by one quarter, so its effect can be seen in the result.
    double adjustParsedPosition(std::int32_t, double ppq) override { return ppq + 1; }
    // Leaves the bar as it is and asks for two marks, which the text shows as two asterisks.
    void mapBar(std::int32_t&, std::int32_t& marks, double) override { marks = 2; }
};

// The delegate takes part in both directions: marks when writing, an adjusted position when
// reading.
TEST(TimeTextTest, BarNumberingMarksAndParsedPositions) {
    auto context = newContext();
    auto numbering = makeRef<MarkingNumbering>();
    context->setBarNumberingDelegate(numbering.get());
    EXPECT_EQ(context->formatText(MediaTime(context.get(), kMediaTimeMusical, 4), 2, false), "2**");
    MediaTime time(context.get(), kMediaTimeMusical, 0);
    ASSERT_EQ(context->parseText(time, "2", false), kResultOk);
    // "2" means bar 2, which starts at quarter 4, and the delegate adds 1.
    EXPECT_EQ(time.getValue(), 5);
}

// In the short mode zero is normally an empty text. With an offset that is set and switched on, a
// "0" is written instead, although this call does not ask for the offset to be added.
TEST(TimeTextTest, ShortZeroShowsAZeroWhenTheOffsetIsDisplayed) {
    auto context = newContext();
    context->getData().timeOffset = 2;
    Registry::instance().setValue("Media.TimeOffsetDisplayed", "Seconds", Variant(1));
    EXPECT_EQ(context->formatText(MediaTime(context.get(), kMediaTimeSeconds, 0), 2, false), "0");
    // Restores the process-wide switch, and the next check uses it to show that the empty text
    // returns.
    Registry::instance().setValue("Media.TimeOffsetDisplayed", "Seconds", Variant(0));
    EXPECT_EQ(context->formatText(MediaTime(context.get(), kMediaTimeSeconds, 0), 2, false), "");
}

// Quarter 4 starts bar 2, and the offset of 10 makes it 12 in the text. Parsing takes the 10 off
// again, so "12.1" leads back to quarter 4. Without the zone the stored offset would not count.
TEST(TimeTextTest, MusicalTextCarriesTheBarOffset) {
    auto context = newContext();
    ASSERT_TRUE(context->getData().timeZoneMap->addZone(0, 1000, String("A")));
    context->getData().barOffset = 10;
    EXPECT_EQ(context->formatText(MediaTime(context.get(), kMediaTimeMusical, 4), 0, false), "0012.01.01.00");
    MediaTime time(context.get(), kMediaTimeMusical, 0);
    ASSERT_EQ(context->parseText(time, "12.1", false), kResultOk);
    EXPECT_EQ(time.getValue(), 4);
}

// --- More documents and exchange ----------------------------------------------------------------------

TEST(TimeContextDocumentTest, LoadFixesSegmentKindsAgainstZonesAndCutsPastTheLastZone) {
    auto source = newContext();
    // The kinds are deliberately at odds with the zones added below: 8 is anchored but starts no
    // zone, and 20 is ordinary though zone B starts there.
    setSignatures(*source, {{0, 4, 4}, {8, 4, 4, TimeSignatureSegment::kAnchored}, {20, 3, 4}, {400, 6, 8}});
    auto zones = makeRef<TimeZoneMap>();
    ASSERT_TRUE(zones->addZone(0, 100, String("A")));
    ASSERT_TRUE(zones->addZone(10, 100, String("B"))); // 10 s is quarter 20 at 120 bpm
    auto list = makeRef<Attributes>();
    ASSERT_TRUE(source->save(Storage(*list)));
    Variant value;
    value.setObjectShared(zones.get());
    // Replaces the saved zone map, so the list now pairs the source's signatures with other zones.
    // Loading has to reconcile the two.
    list->setAttribute("timeZoneMap", value);
    auto context = newContext();
    ASSERT_TRUE(context->load(Storage(*list)));
    const auto& segments = context->getData().timeSignatureMap->getSegments();
    ASSERT_EQ(segments.getCount(), 3); // 400 quarters is 200 s, past the last zone's 100
    EXPECT_EQ(segments[1].type, TimeSignatureSegment::kOrdinary);
    EXPECT_EQ(segments[2].type, TimeSignatureSegment::kAnchored);
}

// The entry at 8 arrives after the one at 16 and falls inside the 4/4 segment before it. The later
// segment is kept by its bar number and not by its position.
TEST(TimeContextExchangeTest, ASignatureChangeMidSegmentKeepsTheBarsAfterIt) {
    auto context = newContext();
    auto list = makeRef<Attributes>();
    queueEntries(*list, "timeSignatureMap",
                 {entry({{"ppq", Variant(0)}, {"num", Variant(4)}, {"denom", Variant(4)}}),
                  entry({{"ppq", Variant(16)}, {"num", Variant(6)}, {"denom", Variant(8)}}),
                  entry({{"ppq", Variant(8)}, {"num", Variant(3)}, {"denom", Variant(4)}})});
    ASSERT_EQ(context->importTimeContext(list.get()), kResultOk);
    const auto& segments = context->getData().timeSignatureMap->getSegments();
    ASSERT_EQ(segments.getCount(), 3);
    EXPECT_EQ(segments[1].start, 8);
    EXPECT_EQ(segments[1].signature.numerator, 3);
    EXPECT_EQ(segments[2].start, 14); // two bars of 3/4 where there were two of 4/4
    // Bars count from 0 in the segments: two bars of 4/4 up to 8, two of 3/4 up to 14, so this one
    // still starts at bar 4, as it did at quarter 16.
    EXPECT_EQ(segments[2].startBar, 4);
}

// The host sends its whole map again on every change: each import replaces the map, whatever the map held.
TEST(TimeContextExchangeTest, ImportingTheSameMessageAgainGivesTheSameMap) {
    struct Case {
        const char* what;
        std::vector<ObjectRef<Attributes>> entries;
        std::int32_t segments; // after one import
    };
    // Changes at quarters 1, 6, 11 and so on, with 3/4, 4/4 and 5/4 in turn. None starts at 0, so
    // the default 4/4 stays in front and 200 entries make 201 segments.
    std::vector<ObjectRef<Attributes>> offBar;
    for (std::int32_t i = 0; i < 200; ++i)
        offBar.push_back(
            entry({{"ppq", Variant(i * 5 + 1)}, {"num", Variant(3 + i % 3)}, {"denom", Variant(4)}}));
    const std::vector<Case> cases = {
        {"two bar-aligned changes",
         {entry({{"ppq", Variant(0)}, {"num", Variant(3)}, {"denom", Variant(4)}}),
          entry({{"ppq", Variant(4)}, {"num", Variant(4)}, {"denom", Variant(4)}})},
         2},
        {"200 changes off the bar lines", offBar, 201},
        {"a change inside a segment",
         {entry({{"ppq", Variant(16)}, {"num", Variant(6)}, {"denom", Variant(8)}}),
          entry({{"ppq", Variant(8)}, {"num", Variant(3)}, {"denom", Variant(4)}})},
         3},
    };
    // Returns nothing because an ASSERT needs a void function. A failed ASSERT leaves just this
    // lambda, which is enough to keep the loop from indexing past the shorter list.
    const auto sameSegments = [](const TimeSignatureSegmentList& got, const TimeSignatureSegmentList& want) {
        ASSERT_EQ(got.getCount(), want.getCount());
        for (std::int32_t i = 0; i < got.getCount(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(got[i].start, want[i].start);
            EXPECT_EQ(got[i].end, want[i].end);
            EXPECT_EQ(got[i].startBar, want[i].startBar);
            EXPECT_EQ(got[i].endBar, want[i].endBar);
            EXPECT_EQ(got[i].signature, want[i].signature);
            EXPECT_EQ(got[i].type, want[i].type);
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto list = makeRef<Attributes>();
        queueEntries(*list, "timeSignatureMap", c.entries);
        // The result of a single import into a fresh context is what the repeated ones are
        // measured against.
        auto once = newContext();
        ASSERT_EQ(once->importTimeContext(list.get()), kResultOk);
        ASSERT_EQ(once->getData().timeSignatureMap->getSegments().getCount(), c.segments);
        // A context that held another map before.
        auto again = newContext();
        // Starts from an unrelated map. If anything of it survived the first import, the
        // comparison would fail at once.
        setSignatures(*again, {{0, 7, 8}, {2, 5, 4}, {30, 2, 2}});
        // Repeated twelve times, so that a map that grows or shifts a little with each import is
        // caught.
        for (std::int32_t import = 1; import <= 12; ++import) {
            SCOPED_TRACE(import);
            ASSERT_EQ(again->importTimeContext(list.get()), kResultOk);
            sameSegments(again->getData().timeSignatureMap->getSegments(),
                         once->getData().timeSignatureMap->getSegments());
        }
    }
}

// A null time exports without choosing a zone, so positions are not limited to one.
TEST(TimeContextExchangeTest, ExportWithoutAZoneWritesEverySegmentAndTheRates) {
    auto context = newContext();
    // Differs from the sample rate of 44100, so it has to travel as a value of its own.
    context->getData().nominalSampleRate = 48000;
    auto out = makeRef<Attributes>();
    ASSERT_EQ(context->exportTimeContext(out.get(), nullptr), kResultOk);
    double nominal = 0;
    EXPECT_TRUE(Attributes::getDoubleValue(*out, nominal, "nominalSampleRate"));
    EXPECT_EQ(nominal, 48000);
    auto back = newContext();
    ASSERT_EQ(back->importTimeContext(out.get()), kResultOk);
    EXPECT_EQ(back->getNominalSampleRate(), 48000);
    EXPECT_EQ(back->getData().tempoMap->getSegments().getCount(), 1);
    EXPECT_EQ(context->exportTimeContext(nullptr, nullptr), IMediaTimeContext::kOutOfRange);
}

// Writes a context with changed values to XML and loads it into a fresh one. The values differ
// from the defaults, so a lost attribute shows.
TEST(TimeContextDocumentTest, XmlRoundTripKeepsRatesOffsetsAndMaps) {
    auto context = newContext();
    auto& d = context->getData();
    d.sampleRate = 48000;
    d.nominalSampleRate = 44100;
    d.frameType = 5;
    d.frameOffset = 3600;
    d.timeOffset = 1.5;
    d.barOffset = 4; // no zone at 0: saving getBarOffset(0) would have written 0
    setSignatures(*context, {{0, 4, 4}, {8, 6, 8}});
    setTempi(*context, {{0, 0.5, 0.5, 0}, {4, 0.5, 0.75, 1}});
    const std::string xml = test::xmlOf(*context);
    auto back = newContext();
    ASSERT_TRUE(test::loadXml(*back, xml)) << xml;
    const auto& b = back->getData();
    EXPECT_EQ(b.sampleRate, 48000);
    EXPECT_EQ(b.nominalSampleRate, 44100);
    EXPECT_EQ(b.frameType, 5);
    EXPECT_EQ(b.frameOffset, 3600);
    EXPECT_EQ(b.timeOffset, 1.5);
    EXPECT_EQ(b.barOffset, 4);
    ASSERT_EQ(b.timeSignatureMap->getSegments().getCount(), 2);
    EXPECT_EQ(b.timeSignatureMap->getSegments()[1].signature.denominator, 8);
    // Compares behaviour rather than fields: position 6 lies in the ramp from quarter 4, so its
    // start, both tempi and its kind all have to survive.
    EXPECT_DOUBLE_EQ(back->ppqToSeconds(6), context->ppqToSeconds(6));
    EXPECT_EQ(test::xmlOf(*back), xml); // and again: nothing moves
}

// The map itself accepts a numerator of 10000 when the test sets it; the limit applies on loading.
// The segment at 8 is dropped and the 4/4 at 0 stays.
TEST(TimeContextDocumentTest, StoredNumeratorsAbove9999AreDropped) {
    auto source = newContext();
    setSignatures(*source, {{0, 4, 4}, {8, 10000, 4}});
    auto back = newContext();
    ASSERT_TRUE(test::loadXml(*back, test::xmlOf(*source)));
    ASSERT_EQ(back->getData().timeSignatureMap->getSegments().getCount(), 1);
    EXPECT_EQ(back->getData().timeSignatureMap->getSegments()[0].signature.numerator, 4);
}

// Methods are called by a message carrying the name and one argument, and the answer is put in a
// Variant. At 0.5 s per quarter, 3 quarters are 1.5 s.
TEST(MediaTimeContextTest, ScriptMethods) {
    auto context = newContext();
    Variant result;
    Message seconds(MutableCString("ppqToSeconds"), Variant(3));
    ASSERT_TRUE(context->invokeMethod(result, seconds));
    EXPECT_EQ(result.asDouble(), 1.5);
    Message barStart(MutableCString("getBarStart"), Variant(5.5));
    ASSERT_TRUE(context->invokeMethod(result, barStart));
    EXPECT_EQ(result.asDouble(), 4);
    Message text(MutableCString("secondsToPpq"), Variant("2"));
    ASSERT_TRUE(context->invokeMethod(result, text));
    EXPECT_EQ(result.asDouble(), 0); // not a number counts as 0
    // An unknown name returns false, which tells it apart from a call that answered 0.
    Message other(MutableCString("getTimeSignatures"), Variant(0));
    EXPECT_FALSE(context->invokeMethod(result, other));
}

TEST(MediaTimeContextTest, MadeByClassNameAndAnsweringItsFace) {
    // Has to come first, since the class is looked up by its name below.
    registerMediaTimeClasses();
    ObjectRef<Object> made = adoptRef(ClassList::instance().createObject("MediaTimeContext"));
    ASSERT_TRUE(made);
    ObjectRef<IMediaTimeContext> face;
    void* out = nullptr;
    ASSERT_EQ(made->queryInterface(IMediaTimeContext::iid, &out), kResultOk);
    // queryInterface hands out a counted reference. adopt takes it over without adding another,
    // which would keep the object alive for good.
    face.adopt(static_cast<IMediaTimeContext*>(out));
    EXPECT_EQ(face->getSampleRate(), 44100);
    EXPECT_EQ(face->getFrameType(), 1);
    EXPECT_EQ(face->getFrameRate(), 25);
    // Scripts find the methods invokeMethod answers in the class record.
    std::vector<std::string> methods;
    // The table ends at an entry with a null name, and the table itself may be null.
    for (const MethodDefinition* m = made->getTypeInfo().getMethods(); m && m->name; ++m)
        methods.push_back(std::string(m->name) + "(" + m->arguments + ") " + m->result);
    EXPECT_EQ(methods, (std::vector<std::string>{"secondsToPpq(seconds) float", "ppqToSeconds(ppq) float",
                                                 "getBarStart(ppq) float",
                                                 "getTimeSignature(ppq) BoxedTimeSignature"}));
}

// An entry with bad values is passed over, but an entry that is not an attribute set ends the
// reading. The usable tempo after it is not applied, and the one before it stays.
TEST(TimeContextExchangeTest, AnEntryThatIsNoAttributeSetEndsTheList) {
    auto context = newContext();
    auto list = makeRef<Attributes>();
    auto queue = makeRef<AttributeQueue>();
    // The empty reference in the middle stands for the odd entry; the loop below turns it into the
    // plain number 5.
    for (const auto& e : {entry({{"ppq", Variant(0)}, {"tempo", Variant(0.4)}}), ObjectRef<Attributes>(),
                          entry({{"ppq", Variant(8)}, {"tempo", Variant(0.6)}})}) {
        Variant v;
        if (e)
            v.setObjectShared(e.get());
        else
            v = Variant(5);
        queue->addValue(v);
    }
    Variant value;
    value.setObjectShared(queue.get());
    list->setAttribute("tempoMap", value);
    ASSERT_TRUE(context->getData().timeZoneMap->addZone(0, 10, String("kept")));
    ASSERT_EQ(context->importTimeContext(list.get()), kResultOk);
    ASSERT_EQ(context->getData().tempoMap->getSegments().getCount(), 1);
    EXPECT_EQ(context->getData().tempoMap->getSegments()[0].startTempo, 0.4);
    EXPECT_EQ(context->getData().timeZoneMap->countZones(), 1); // zones are not part of the exchange
}

// Sends one entry more than the limit in both lists. Exactly the limit is applied and the import
// still succeeds.
TEST(TimeContextExchangeTest, AtMostTenThousandEntriesAreApplied) {
    auto context = newContext();
    auto list = makeRef<Attributes>();
    std::vector<ObjectRef<Attributes>> entries;
    // Runs up to and including the limit, which makes the one extra entry. The tempo alternates
    // between 0.5 and 0.6, so neighbours differ.
    for (std::int32_t i = 0; i <= MediaTimeContext::kMaxExchangeEntries; ++i)
        entries.push_back(entry({{"ppq", Variant(i)}, {"tempo", Variant(0.5 + (i % 2) * 0.1)}}));
    queueEntries(*list, "tempoMap", entries);
    std::vector<ObjectRef<Attributes>> signatures;
    // Twelve quarters are four bars of 3/4 or three of 4/4, so each change falls on a bar line and
    // keeps its position.
    for (std::int32_t i = 0; i <= MediaTimeContext::kMaxExchangeEntries; ++i)
        signatures.push_back(
            entry({{"ppq", Variant(i * 12)}, {"num", Variant(3 + i % 2)}, {"denom", Variant(4)}}));
    queueEntries(*list, "timeSignatureMap", signatures);
    ASSERT_EQ(context->importTimeContext(list.get()), kResultOk);
    EXPECT_EQ(context->getData().tempoMap->getSegments().getCount(), MediaTimeContext::kMaxExchangeEntries);
    EXPECT_EQ(context->getData().timeSignatureMap->getSegments().getCount(),
              MediaTimeContext::kMaxExchangeEntries);
}

// Entries may come in any order, and of two at the same position the later one wins.
TEST(TimeContextExchangeTest, TempoEntriesOutOfOrderAndRepeated) {
    auto context = newContext();
    auto list = makeRef<Attributes>();
    queueEntries(*list, "tempoMap",
                 {entry({{"ppq", Variant(8)}, {"tempo", Variant(0.6)}}),
                  entry({{"ppq", Variant(4)}, {"tempo", Variant(0.7)}}),
                  entry({{"ppq", Variant(4.0)}, {"tempo", Variant(0.8)}})});
    ASSERT_EQ(context->importTimeContext(list.get()), kResultOk);
    const auto& tempi = context->getData().tempoMap->getSegments();
    ASSERT_EQ(tempi.getCount(), 3);
    // No entry was given for position 0, so the default tempo stays in front of the imported ones.
    EXPECT_EQ(tempi[0].startTempo, 0.5);
    EXPECT_EQ(tempi[1].startTempo, 0.8);
    EXPECT_EQ(tempi[2].start, 8);
    // Four quarters at 0.5, four at 0.8 and one at 0.6 make 5.8 s. The tempo of 0.7 that was
    // replaced plays no part.
    EXPECT_DOUBLE_EQ(context->ppqToSeconds(9), 4 * 0.5 + 4 * 0.8 + 0.6);
}

// Importing entries that are already in order must give the same segments and bar counts as
// setting them on a map directly. The change at 7 is deliberately off the bar lines.
TEST(TimeContextExchangeTest, OrderedSignaturesCountBarsAsTheMapDoes) {
    auto context = newContext();
    auto list = makeRef<Attributes>();
    queueEntries(*list, "timeSignatureMap",
                 {entry({{"ppq", Variant(0)}, {"num", Variant(3)}, {"denom", Variant(4)}}),
                  entry({{"ppq", Variant(7)}, {"num", Variant(4)}, {"denom", Variant(4)}}),
                  entry({{"ppq", Variant(20)}, {"num", Variant(6)}, {"denom", Variant(8)}})});
    ASSERT_EQ(context->importTimeContext(list.get()), kResultOk);
    auto expected = newContext();
    setSignatures(*expected, {{0, 3, 4}, {7, 4, 4}, {20, 6, 8}});
    const auto& got = context->getData().timeSignatureMap->getSegments();
    const auto& want = expected->getData().timeSignatureMap->getSegments();
    ASSERT_EQ(got.getCount(), want.getCount());
    for (std::int32_t i = 0; i < got.getCount(); ++i) {
        EXPECT_EQ(got[i].start, want[i].start) << i;
        EXPECT_EQ(got[i].end, want[i].end) << i;
        EXPECT_EQ(got[i].startBar, want[i].startBar) << i;
        EXPECT_EQ(got[i].endBar, want[i].endBar) << i;
        EXPECT_EQ(got[i].signature, want[i].signature) << i;
    }
    // With bars of 3 quarters, 7 lies inside the bar from 6 to 9, so the change moves back to 6.
    EXPECT_EQ(got[1].start, 6); // onto the last whole bar of 3/4
}

} // namespace
} // namespace tz
