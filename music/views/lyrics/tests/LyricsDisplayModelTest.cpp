/*
 * Checks how the lyrics model turns the syllable events of a host's regions into one plain text, a
 * display text and a list of items, and what it then answers from them. A ModelFixture fills a
 * region, gives the model a transport time, and the test reads the model back through lookups,
 * windows, colour runs or the messages it sends. Tests that add regions or take them away
 * afterwards call invalidateText before reading, so that the text is made again from the host.
 */
#include "music/views/lyrics/LyricsDisplayModel.h"

#include "foundation/objects/core/String.h"
#include "foundation/objects/messages/Message.h"
#include "music/views/lyrics/LyricsDisplaySetup.h"
#include "music/views/lyrics/testing/LyricsFixtureHost.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tz {
namespace {

using test::LyricsFixtureHost;

// The two break flags act in front of the syllable that carries them, while kContinues acts behind
// it: "two" with kNewLine after "one" gives "one\ntwo", but "Hel" needs kContinues for "lo" to
// join it.
constexpr std::uint32_t kNewLine = LyricsEvent::kNewLine;
constexpr std::uint32_t kNewParagraph = LyricsEvent::kNewParagraph;
constexpr std::uint32_t kContinues = LyricsEvent::kWordContinues;

// One event to put into a region. The time counts in seconds from the region's start;
// ModelFixture's region starts at 0, so there it is also the time on the host.
struct Syllable {
    double at;
    const char* text;
    std::uint32_t flags = 0;
    std::int32_t melisma = 0;
};

/** A host with one region [0, 100) s of the given syllables and a model over it that has taken the time
    0, so its display range is the whole zone. */
struct ModelFixture {
    explicit ModelFixture(const std::vector<Syllable>& syllables) {
        LyricsEventList& list = host->addRegion(0, 100);
        for (const Syllable& s : syllables)
            LyricsFixtureHost::syllable(list, s.at, s.text, s.flags, s.melisma);
        model->setTransportTime(host->seconds(0));
    }
    // Members are built in the order declared, and the model is built from *host and *setup, so
    // both must stay above it.
    ObjectRef<LyricsFixtureHost> host = makeRef<LyricsFixtureHost>();
    ObjectRef<LyricsDisplaySetup> setup = makeRef<LyricsDisplaySetup>();
    ObjectRef<LyricsDisplayModelBase> model = makeRef<LyricsDisplayModelBase>(*host, *setup);

    // Positions count characters of the plain text, neither bytes nor display characters: after
    // "la" with two melisma marks "di" is at 3, as in "la di", not at 5 as in "la__ di". The test
    // below calls it once getText has made the text.
    std::vector<std::int32_t> positions() const {
        std::vector<std::int32_t> out;
        for (const auto& item : model->getItems())
            out.push_back(item.textPosition);
        return out;
    }
};

std::string utf8(const String& text) { return text.toUTF8(); }

// The expected texts are UTF-8, while the positions hold one character index for each item kept,
// so an event left out of the text has no entry.
struct TextCase {
    const char* label;
    std::vector<Syllable> syllables;
    std::string plain;
    std::string display;
    std::vector<std::int32_t> positions;
};

// Separators and breaks belong to no item: "one" behind a leading paragraph starts at 2, and a
// U+200B moves the next syllable on by one, which gives 0, 2, 4. The region's end is exclusive, so
// an event at 100 is dropped.
TEST(LyricsDisplayModel, JoinsSyllablesIntoOneText) {
    const TextCase cases[] = {
        {"a word going on is joined", {{0, "Hel", kContinues}, {1, "lo"}}, "Hello", "Hel-lo", {0, 3}},
        {"words get a space", {{0, "one"}, {1, "two"}}, "one two", "one two", {0, 4}},
        {"a line break replaces the space",
         {{0, "one"}, {1, "two", kNewLine}},
         "one\ntwo",
         "one\ntwo",
         {0, 4}},
        {"a paragraph is two breaks",
         {{0, "one"}, {1, "two", kNewParagraph}},
         "one\n\ntwo",
         "one\n\ntwo",
         {0, 5}},
        {"breaks of the first syllable stay at the start",
         {{0, "one", kNewParagraph}},
         "\n\none",
         "\n\none",
         {2}},
        {"melisma marks only in the display text", {{0, "la", 0, 2}, {1, "di"}}, "la di", "la__ di", {0, 3}},
        {"syllables of scripts without spaces take U+200B",
         {{0, "\xE6\x84\x9B"}, {1, "\xE3\x81\x97"}, {2, "you"}},
         "\xE6\x84\x9B\xE2\x80\x8B\xE3\x81\x97 you",
         "\xE6\x84\x9B\xE2\x80\x8B\xE3\x81\x97 you",
         {0, 2, 4}},
        {"Thai beside Latin takes a space",
         {{0, "\xE0\xB8\x81"}, {1, "a"}},
         "\xE0\xB8\x81 a",
         "\xE0\xB8\x81 a",
         {0, 2}},
        {"an empty first syllable takes no separator", {{0, ""}, {1, "x"}}, "x", "x", {0, 0}},
        {"events outside the region are left out",
         {{-1, "before"}, {0, "in"}, {100, "after"}},
         "in",
         "in",
         {0}},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.label);
        ModelFixture fixture(c.syllables);
        EXPECT_EQ(utf8(fixture.model->getText()), c.plain);
        EXPECT_EQ(utf8(fixture.model->getDisplayText()), c.display);
        EXPECT_EQ(fixture.positions(), c.positions);
    }
}

// The later region is added first, so list order alone would give "late early". The fixture's own
// region holds no syllables and adds nothing.
TEST(LyricsDisplayModel, RegionsInStartOrderWhateverTheirListOrder) {
    ModelFixture fixture({});
    auto& late = fixture.host->addRegion(50, 60);
    auto& early = fixture.host->addRegion(10, 20);
    LyricsFixtureHost::syllable(late, 0, "late");
    LyricsFixtureHost::syllable(early, 0, "early");
    fixture.model->invalidateText();
    EXPECT_EQ(utf8(fixture.model->getText()), "early late");
    // An item's time is the region's start plus the syllable's own: 50 + 0 for "late".
    EXPECT_DOUBLE_EQ(fixture.model->getItemTime(fixture.model->getItems()[1]).getValue(), 50);
}

// Start and count are measured in the plain text "abc defgh", and the hyphen comes on top of the
// count. The window 3+4 covers the space and "def", whose end is reached, so a hyphen follows: "
// def-". A count of -1 runs to the end, and a start past the end gives an empty text.
TEST(LyricsDisplayModel, WindowsCutInsideSyllables) {
    ModelFixture fixture({{0, "abc"}, {1, "def", kContinues}, {2, "gh"}});
    ASSERT_EQ(utf8(fixture.model->getText()), "abc defgh");
    const struct {
        std::int32_t start;
        std::int32_t count;
        const char* display;
    } cases[] = {
        {3, 4, " def-"}, {0, 2, "ab"}, {5, -1, "ef-gh"}, {1, 1, "b"}, {0, -1, "abc def-gh"}, {20, 3, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + "+" + std::to_string(c.count));
        String out;
        fixture.model->getDisplayTextRange(out, c.start, c.count);
        EXPECT_EQ(utf8(out), c.display);
    }
}

// An item also answers for the position just past its end, and a break goes to the syllable behind
// it: 3 is still "one", 4 is "two". The melisma counts in the length, so "la" at 9 reaches 9 + 2 +
// 2 = 13, beyond the 11 characters of the text.
TEST(LyricsDisplayModel, ItemAtTextPosition) {
    ModelFixture fixture({{1, "one"}, {2, "two", kNewParagraph}, {3, "la", 0, 2}});
    ASSERT_EQ(utf8(fixture.model->getText()), "one\n\ntwo la");
    const struct {
        std::int32_t position;
        int item; // -1: none
    } cases[] = {
        {0, 0}, {3, 0}, {4, 1}, {5, 1}, {8, 1}, {9, 2}, {13, 2}, {14, -1}, {-5, -1}, {1000, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        const auto* item = fixture.model->itemAtTextPosition(c.position);
        if (c.item < 0) {
            EXPECT_EQ(item, nullptr);
        } else {
            // Compares addresses: the lookup must point into the model's own list, not at a copy.
            EXPECT_EQ(item, &fixture.model->getItems()[static_cast<std::size_t>(c.item)]);
        }
    }
    fixture.host->withRegions = false;
    fixture.model->invalidateText();
    fixture.model->ensureText();
    EXPECT_EQ(fixture.model->itemAtTextPosition(0), nullptr);
}

// Three calls give two messages, because setting an equal range again is silent.
TEST(LyricsDisplayModel, FirstCurrentRangeChangesTheTextThenOnlyTheLayout) {
    ModelFixture fixture({{1, "one"}, {2, "two"}});
    test::MessageLog views;
    fixture.model->addObserver(&views);
    fixture.model->setCurrentRange(MediaTimeRange(fixture.host->seconds(1), fixture.host->seconds(2)));
    fixture.model->setCurrentRange(MediaTimeRange(fixture.host->seconds(1), fixture.host->seconds(2)));
    fixture.model->setCurrentRange(MediaTimeRange(fixture.host->seconds(2), fixture.host->seconds(3)));
    EXPECT_EQ(views.received, (std::vector<std::string>{"changed", "requestLayoutUpdate"}));
    EXPECT_TRUE(fixture.model->isTextDirty());
    fixture.model->ensureText();
    EXPECT_TRUE(fixture.model->isTextBuilt());
    // The log is declared after the fixture and destroyed before it, so the model must let go of
    // it first.
    fixture.model->removeObserver(&views);
}

// The range takes its start and leaves out its end, so with 2 to 3 "b" is current and "c" is
// future. Both borders allow for a tiny rounding error in the times. Neighbours of the same colour
// still get a run each, hence four colours in each case.
TEST(LyricsDisplayModel, ColourRunsAtTheBordersOfTheCurrentRange) {
    constexpr std::uint32_t past = 0xFF000001, current = 0xFF000002, future = 0xFF000003;
    ModelFixture fixture({{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}});
    const struct {
        const char* label;
        double start;
        double end;
        std::vector<std::uint32_t> colors;
    } cases[] = {
        {"one current syllable", 2, 3, {past, current, future, future}},
        {"a start less than 1e-9 after a syllable still takes it",
         2 + 0.5e-9,
         3,
         {past, current, future, future}},
        {"an end less than 1e-9 after a syllable leaves it future",
         1,
         2 + 0.5e-9,
         {current, future, future, future}},
        {"a start 1e-8 after a syllable leaves it past", 2 + 1e-8, 3, {past, past, future, future}},
        {"every item after a future one is future", 0, 0.5, {future, future, future, future}},
    };
    // One model serves all cases and the range also moves backwards, so the runs must depend on
    // the latest range alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fixture.model->setCurrentRange(
            MediaTimeRange(fixture.host->seconds(c.start), fixture.host->seconds(c.end)));
        std::vector<std::uint32_t> colors;
        for (const auto& run : fixture.model->getColorRuns(past, current, future))
            colors.push_back(run.color);
        EXPECT_EQ(colors, c.colors);
    }
}

TEST(LyricsDisplayModel, MelismaSpanStopsAtTheNextSyllable) {
    // "la" held over two more notes: its item is 4 long, but "di" starts 3 characters after it.
    ModelFixture fixture({{1, "la", 0, 2}, {2, "di", 0, 3}});
    ASSERT_EQ(utf8(fixture.model->getText()), "la di");
    // The range ends at 2, where "di" starts, so only the first run is current.
    fixture.model->setCurrentRange(MediaTimeRange(fixture.host->seconds(1), fixture.host->seconds(2)));
    const auto runs = fixture.model->getColorRuns(1, 2, 3);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].start, 0);
    EXPECT_EQ(runs[0].end, 3);
    EXPECT_TRUE(runs[0].current);
    EXPECT_EQ(runs[1].start, 3);
    EXPECT_EQ(runs[1].end, 5); // the text's end, not 3 + 5
    EXPECT_FALSE(runs[1].current);
    // Lookups keep the item's full length: the first match wins.
    EXPECT_EQ(fixture.model->itemAtTextPosition(3), &fixture.model->getItems()[0]);
}

// The loop from 2 to 4 excludes its end, so "d" at 4 is dimmed along with "a". Their alpha falls
// from 255 to 89, while "b" and "c" keep theirs whether current or future.
TEST(LyricsDisplayModel, LoopDimsWhatLiesOutsideIt) {
    ModelFixture fixture({{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}});
    fixture.host->loopActive = true;
    fixture.host->loopStart = fixture.host->seconds(2);
    fixture.host->loopEnd = fixture.host->seconds(4);
    fixture.model->setCurrentRange(MediaTimeRange(fixture.host->seconds(2), fixture.host->seconds(3)));
    std::vector<std::uint32_t> alphas;
    for (const auto& run : fixture.model->getColorRuns(0xFF000001, 0xFF000002, 0xFF000003))
        alphas.push_back(run.color >> 24);
    EXPECT_EQ(alphas, (std::vector<std::uint32_t>{89, 255, 255, 89}));
}

TEST(LyricsDisplayModel, NothingWithoutRegions) {
    ModelFixture fixture({{1, "a"}});
    // The region with "a" stays in the host's list; only getLyricRegions now answers null.
    fixture.host->withRegions = false;
    fixture.model->invalidateText();
    EXPECT_TRUE(fixture.model->getText().isEmpty());
    EXPECT_TRUE(fixture.model->getColorRuns(1, 2, 3).empty());
}

// Twelve items must sit in a capacity that divides by five; plain doubling from one would give 16
// and fail. The exact capacity is left open.
TEST(LyricsDisplayModel, ItemsGrowByHalfInStepsOfFive) {
    ModelFixture fixture({});
    LyricsEventList& list = fixture.host->addRegion(0, 100);
    for (int i = 0; i < 12; ++i)
        LyricsFixtureHost::syllable(list, i, "x");
    fixture.model->invalidateText();
    fixture.model->ensureText();
    EXPECT_EQ(fixture.model->getItems().size(), 12u);
    EXPECT_EQ(fixture.model->getItems().capacity() % 5, 0u);
}

} // namespace
} // namespace tz
