// The model's work on a laid-out text: colours and sizes, the press that locates, the editor's ruler.
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "music/views/lyrics/LyricsDisplayModel.h"
#include "music/views/lyrics/LyricsDisplaySetup.h"
#include "music/views/lyrics/testing/LyricsFixtureHost.h"
#include "platform/base/Counted.h"
#include "platform/gui/graphics/TextLayout.h"
#include "platform/gui/graphics/testing/RecordingPort.h"
#include "platform/gui/views/Events.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace tz {
namespace {

using test::LyricsFixtureHost;
using test::MessageLog;
using test::setParameter;

/** A real layout that records the ranges it is given. */
class RecordingLayout final : public Counted<ITextLayout> {
public:
    // One recorded call. Only the value belonging to its kind is filled and the others stay zero,
    // so the defaulted comparison can match whole ranges against a table that leaves the unused
    // values out.
    struct Range {
        std::string kind;
        std::int32_t start;
        std::int32_t length;
        std::uint32_t color = 0;
        float size = 0;
        std::int32_t style = 0;
        bool operator==(const Range&) const = default;
    };
    // Grows in the order of the calls and is never cleared by the layout itself, so a test empties
    // it before the formatting it wants to look at.
    std::vector<Range> ranges;
    // Copies the ranges of one kind and keeps their order, so the first and last elements are the
    // first and last calls of that kind.
    std::vector<Range> of(const std::string& kind) const {
        std::vector<Range> out;
        for (const Range& range : ranges)
            if (range.kind == kind) out.push_back(range);
        return out;
    }

    bool setText(std::string_view utf8) override { return real->setText(utf8); }
    std::string_view getText() const override { return real->getText(); }
    void setFont(const Font& font) override { real->setFont(font); }
    void setWidth(float width) override { real->setWidth(width); }
    void setAlignment(std::int32_t alignment) override { real->setAlignment(alignment); }
    // The range is noted before it is passed on, so the record shows what the model asked for even
    // if the real layout refuses it.
    bool setFontSize(std::int32_t start, std::int32_t length, float size) override {
        ranges.push_back({"size", start, length, 0, size});
        return real->setFontSize(start, length, size);
    }
    bool setColor(std::int32_t start, std::int32_t length, Color color) override {
        ranges.push_back({"color", start, length, color.toArgb()});
        return real->setColor(start, length, color);
    }
    bool setFontStyle(std::int32_t start, std::int32_t length, std::int32_t style) override {
        ranges.push_back({"style", start, length, 0, 0, style});
        return real->setFontStyle(start, length, style);
    }
    // Spacing is passed on without a record, so the tests that look at the ranges do not see it.
    bool setSpacing(std::int32_t start, std::int32_t length, float spacing) override {
        return real->setSpacing(start, length, spacing);
    }
    std::int32_t countLines() override { return real->countLines(); }
    bool getLine(std::int32_t index, std::int32_t& start, std::int32_t& length, RectF& bounds) override {
        return real->getLine(index, start, length, bounds);
    }
    RectF getCharacterBounds(std::int32_t position) override { return real->getCharacterBounds(position); }
    std::int32_t hitTest(PointF point, bool* inside) override { return real->hitTest(point, inside); }
    float getBottom() override { return real->getBottom(); }
    float getWidth() override { return real->getWidth(); }

private:
    // Measures and breaks the lines for real, so positions and line starts in the tests come from
    // an actual layout and not from made-up numbers.
    ObjectRef<ITextLayout> real = adoptRef(ZorvCreateTextLayout());
};

// Opaque ARGB values that differ from each other, so a range shows by its colour which state it
// was given, and a dimmed one by an alpha other than FF.
constexpr std::uint32_t kPast = 0xFF010101, kCurrent = 0xFF020202, kFuture = 0xFF030303, kEdit = 0xFF040404;

/** "ä b" on one line, "c d" on the next, at 1, 2, 3 and 4 s, with its layout at font size 20. */
struct LayoutFixture {
    // The region starts at 0, so a syllable's time in the list is also its time in the song. The
    // first syllable takes two bytes in UTF-8, which makes byte offsets differ from character
    // counts: "b" is the third character but lies at byte 3, not 2.
    LayoutFixture() {
        LyricsEventList& list = host->addRegion(0, 100);
        LyricsFixtureHost::syllable(list, 1, "\xC3\xA4");
        LyricsFixtureHost::syllable(list, 2, "b");
        LyricsFixtureHost::syllable(list, 3, "c", LyricsEvent::kNewLine);
        LyricsFixtureHost::syllable(list, 4, "d");
        model->setTransportTime(host->seconds(0));
        LyricsDisplayStyle& style = model->getStyle();
        style.past = kPast;
        style.current = kCurrent;
        style.future = kFuture;
        style.edit = kEdit;
        style.textFont.size = 20;
        style.editFont.size = 12;
        style.currentFontScale = 1.5f;
        style.currentFontStyle = Font::kBold;
    }
    // Gives the layout the model's own text first, because the ranges are offsets into that text.
    // The record is emptied before the update, so afterwards it holds the calls of this one
    // formatting.
    void format() {
        layout->setText(model->getText().toUTF8());
        layout->ranges.clear();
        model->updateTextLayout(*layout);
    }
    // The host and the setup have to be declared before the model: members are initialised in the
    // order of declaration, and the model is built from references to both.
    ObjectRef<LyricsFixtureHost> host = makeRef<LyricsFixtureHost>();
    ObjectRef<LyricsDisplaySetup> setup = makeRef<LyricsDisplaySetup>();
    ObjectRef<LyricsDisplayModelBase> model = makeRef<LyricsDisplayModelBase>(*host, *setup);
    ObjectRef<RecordingLayout> layout = adoptRef(new RecordingLayout);
};

// Each case formats the same text with "b" current and compares the recorded calls exactly, their
// order and number included. Separators between differently coloured syllables get no colour: byte
// 2 lies between the past and the current range, byte 4 between the current and the future one.
TEST(LyricsLayout, ColoursSizesAndStylesOfTheLaidOutText) {
    using Range = RecordingLayout::Range;
    // Bytes: ä 0-1, ' ' 2, b 3, '\n' 4, c 5, ' ' 6, d 7.
    const struct {
        const char* label;
        bool edit;
        bool enlarge;
        bool loop;
        // In the loop case "ä" at 1 s lies before the loop and "d" at 4 s on its end, which no
        // longer belongs to it. Both keep their red, green and blue while alpha falls from FF to
        // 59, from 255 to 89 or about 35 percent. The future run 5-7 then splits into "c" and "d",
        // and the space between them stays uncoloured.
        std::vector<Range> colors;
        // The whole text gets its base size first, and the current line is then set over it: 20
        // times the scale of 1.5 gives 30 for bytes 0 to 3, without the line break at byte 4.
        std::vector<Range> sizes;
        // The plain style over the whole text comes first, so that the bold of the current
        // syllable, set after it, is not wiped out.
        std::vector<Range> styles;
    } cases[] = {
        {"current b: past before it, the future ones as one run",
         false,
         false,
         false,
         {{"color", 0, 2, kPast}, {"color", 3, 1, kCurrent}, {"color", 5, 3, kFuture}},
         {{"size", 0, 8, 0, 20}},
         {{"style", 0, 8}}},
        {"enlarged: the current line grows and the syllable takes the emphasis",
         false,
         true,
         false,
         {{"color", 0, 2, kPast}, {"color", 3, 1, kCurrent}, {"color", 5, 3, kFuture}},
         {{"size", 0, 8, 0, 20}, {"size", 0, 4, 0, 30}},
         {{"style", 0, 8}, {"style", 3, 1, 0, 0, Font::kBold}}},
        {"loop from 2 s to 4 s dims ä and d",
         false,
         false,
         true,
         {{"color", 0, 2, 0x59010101},
          {"color", 3, 1, kCurrent},
          {"color", 5, 1, kFuture},
          {"color", 7, 1, 0x59030303}},
         {{"size", 0, 8, 0, 20}},
         {{"style", 0, 8}}},
        {"edit mode: all of it in the edit colour at the edit font's size",
         true,
         true,
         true,
         {{"color", 0, 8, kEdit}},
         {{"size", 0, 8, 0, 12}},
         {{"style", 0, 8}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A new fixture for each case, so no parameter, loop or record carries over from the one
        // before.
        LayoutFixture fixture;
        setParameter(*fixture.setup, "editMode", Variant(c.edit ? 1 : 0));
        setParameter(*fixture.setup, "enlargeCurrentText", Variant(c.enlarge ? 1 : 0));
        fixture.host->loopActive = c.loop;
        fixture.host->loopStart = fixture.host->seconds(2);
        fixture.host->loopEnd = fixture.host->seconds(4);
        // From 2 s to 3 s: "b" is current, "ä" is past, "c" and "d" are still to come.
        fixture.model->setCurrentRange(MediaTimeRange(fixture.host->seconds(2), fixture.host->seconds(3)));
        MessageLog log;
        // The log listens only while the text is formatted, so messages caused by the setup above
        // stay out of it. It has to be removed again because it is destroyed before the model.
        fixture.model->addObserver(&log);
        fixture.format();
        fixture.model->removeObserver(&log);
        EXPECT_EQ(fixture.layout->of("color"), c.colors);
        EXPECT_EQ(fixture.layout->of("size"), c.sizes);
        EXPECT_EQ(fixture.layout->of("style"), c.styles);
        EXPECT_EQ(log.received, std::vector<std::string>{"LayoutUpdated"});
        EXPECT_EQ(fixture.model->getTextLayout(), fixture.layout.get());
    }
}

// A song plays on one layout, formatted again at every syllable: the enlarged line keeps its words, no
// line wraps anew, and the syllable sung before loses its emphasis.
TEST(LyricsLayout, TheCurrentLineGrowsWholeAndNoLineMovesWhileTheSongPlays) {
    auto host = makeRef<LyricsFixtureHost>();
    LyricsEventList& list = host->addRegion(0, 100);
    const char* const words[] = {"when", "the", "night", "has", "come", "and", "the", "land", "is", "dark"};
    // Word k is sung at k + 1 seconds. The last one starts a new line by its flag, so the text has
    // a forced break besides those that come from the width.
    for (int k = 0; k < 10; ++k)
        LyricsFixtureHost::syllable(list, k + 1, words[k], k == 9 ? LyricsEvent::kNewLine : 0u);
    auto setup = makeRef<LyricsDisplaySetup>();
    auto model = makeRef<LyricsDisplayModelBase>(*host, *setup);
    model->setTransportTime(host->seconds(0));
    model->getStyle().textFont.size = 28;
    model->getStyle().currentFontScale = 1.3f;
    model->getStyle().currentFontStyle = Font::kBold;
    setParameter(*setup, "enlargeCurrentText", Variant(1));
    auto layout = adoptRef(new RecordingLayout);
    // Ends before the first word at 1 s, so the formatting that gives the reference has no word
    // being sung.
    model->setCurrentRange(MediaTimeRange(host->seconds(0), host->seconds(0.5)));
    layout->setText(model->getText().toUTF8());
    // As the view does: lines break for the enlarged size, about three words at the text size.
    model->breakLines(*layout, 300);
    model->updateTextLayout(*layout);
    // Collects the byte offset at which each line starts; equal lists mean that no word has moved
    // to another line.
    const auto lines = [&] {
        std::vector<std::int32_t> starts;
        for (std::int32_t k = 0; k < layout->countLines(); ++k) {
            std::int32_t start = 0, length = 0;
            RectF bounds;
            layout->getLine(k, start, length, bounds);
            starts.push_back(start);
        }
        return starts;
    };
    // The line starts every later formatting is compared with. With a single line the comparison
    // would prove little, hence the check for at least two.
    const std::vector<std::int32_t> plain = lines();
    ASSERT_GE(plain.size(), 2u);
    for (int k = 0; k < 10; ++k) {
        SCOPED_TRACE(words[k]);
        model->setCurrentRange(MediaTimeRange(host->seconds(k + 1), host->seconds(k + 2)));
        // Only the record is emptied. The layout itself keeps its sizes and styles from the word
        // before, so anything the model fails to reset would still be there.
        layout->ranges.clear();
        model->updateTextLayout(*layout);
        EXPECT_EQ(lines(), plain);
        // Every character of the current line is drawn at one size, larger than the text's.
        const auto sizes = layout->of("size");
        ASSERT_GE(sizes.size(), 2u);
        // The base size is recorded first and the enlarged line after it, so the last size call is
        // the one for the current line: 28 times 1.3, or 36.4.
        const auto& enlarged = sizes.back();
        EXPECT_FLOAT_EQ(enlarged.size, 28.0f * 1.3f);
        // The search finds the first line starting after the enlarged range, and one step back is
        // the line the range lies in. With starts 0, 14 and 30, a range at 14 finds 30 and steps
        // back to 14.
        const auto line = std::upper_bound(plain.begin(), plain.end(), enlarged.start) - 1;
        EXPECT_EQ(enlarged.start, *line);
        const std::int32_t end =
            line + 1 == plain.end() ? static_cast<std::int32_t>(layout->getText().size()) : *(line + 1);
        // One byte is allowed for the space or line break that ends the line, which may stay at
        // the old size because nothing of it is seen.
        EXPECT_GE(enlarged.start + enlarged.length + 1, end);
        // Only the current syllable is bold.
        const auto styles = layout->of("style");
        ASSERT_GE(styles.size(), 2u);
        EXPECT_EQ(styles[0].start, 0);
        // The first style call starts at 0 without bold and so clears the word sung before; the
        // last one covers just the bytes of the current word, 4 for "when" and 3 for "the".
        EXPECT_EQ(styles[0].style & Font::kBold, 0);
        EXPECT_EQ(styles.back().length, static_cast<std::int32_t>(std::string(words[k]).size()));
    }
}

TEST(LyricsLayout, ALayoutOfAnotherTextGetsNoColoursOfOurs) {
    LayoutFixture fixture;
    fixture.model->setCurrentRange(MediaTimeRange(fixture.host->seconds(2), fixture.host->seconds(3)));
    // This text is longer than the model's eight bytes, so the model's ranges would fit into it
    // and land on the wrong letters. Only the colours are checked here.
    fixture.layout->setText("a much longer text than the syllables");
    fixture.model->updateTextLayout(*fixture.layout);
    EXPECT_TRUE(fixture.layout->of("color").empty());
    // An empty text is stricter than a foreign one: no size or style may be set either.
    fixture.layout->setText("");
    fixture.layout->ranges.clear();
    fixture.model->updateTextLayout(*fixture.layout);
    EXPECT_TRUE(fixture.layout->ranges.empty());
}

// Lyrics as a host may send them: regions overlapping and out of order, empty syllables, huge melisma
// counts, syllables past their region's end, scripts without spaces. Every range stays inside the text.
TEST(LyricsLayout, HostileLyricsStayInsideTheText) {
    auto host = makeRef<LyricsFixtureHost>();
    // Added first although it starts later, so the regions are not in order of time. Its syllable
    // at 1 lies at 21 s, and the one at 30 lies at 50 s, ten seconds after the region's end at 40.
    LyricsEventList& late = host->addRegion(20, 40);
    LyricsFixtureHost::syllable(late, 1, "\xE5\xA4\x9C", 0, 1000000);
    LyricsFixtureHost::syllable(late, 1, "");
    LyricsFixtureHost::syllable(late, 2, "\xE7\xA9\xBA", LyricsEvent::kNewParagraph, 3);
    LyricsFixtureHost::syllable(late, 30, "past its end");
    LyricsEventList& early = host->addRegion(0, 25);                 // overlaps the later one
    LyricsFixtureHost::syllable(early, 1, "\xF0\x9F\x8E\xB5", 0, 7); // outside the BMP
    LyricsFixtureHost::syllable(early, 21, "", LyricsEvent::kNewLine, 2);
    LyricsFixtureHost::syllable(early, 24, "z", LyricsEvent::kWordContinues, -5);
    auto setup = makeRef<LyricsDisplaySetup>();
    auto model = makeRef<LyricsDisplayModelBase>(*host, *setup);
    model->setTransportTime(host->seconds(0));
    setParameter(*setup, "enlargeCurrentText", Variant(1));
    model->getStyle().currentFontScale = 2;
    auto layout = adoptRef(new RecordingLayout);
    // Times before the first syllable, on it, on and just after the start of the overlapping
    // syllables, on the last one of the early region, and near the end of the late region.
    for (const double at : {0.0, 1.0, 21.0, 22.0, 24.0, 39.0}) {
        SCOPED_TRACE(at);
        model->setCurrentRange(MediaTimeRange(host->seconds(at), host->seconds(at + 1)));
        ASSERT_TRUE(layout->setText(model->getText().toUTF8()));
        layout->ranges.clear();
        model->updateTextLayout(*layout);
        // Ranges count UTF-8 bytes, so their limit is the byte size of the layout's text and not
        // its number of characters.
        const auto size = static_cast<std::int32_t>(layout->getText().size());
        for (const auto& range : layout->ranges) {
            EXPECT_GE(range.start, 0);
            EXPECT_LE(range.start + range.length, size) << range.kind;
        }
        // Goes two positions beyond both ends of the text on purpose. Finding no item is allowed
        // anywhere, but an item that is found must have its event.
        for (std::int32_t p = -2; p <= model->getText().length() + 2; ++p)
            if (const auto* item = model->itemAtTextPosition(p)) {
                EXPECT_NE(item->event, nullptr);
            }
    }
    auto port = adoptRef(new test::RecordingPort);
    setParameter(*setup, "editMode", Variant(1));
    setParameter(*setup, "showRuler", Variant(1));
    // Formatted again after the switch to edit mode, so that the ruler is drawn over a layout in
    // the editor's format.
    model->updateTextLayout(*layout);
    EXPECT_TRUE(model->drawRulers(*layout, *port, Rect(0, 0, 400, 400)));
}

// Presses are aimed at a character's measured bounds, so the cases do not depend on the font's
// widths. The left padding is 40, and a case that adds 40 to x presses on the character as a left
// display shows it.
TEST(LyricsLayout, PressLocatesTheSyllableUnderThePointer) {
    // Bytes: ä 0-1, ' ' 2, b 3, '\n' 4, c 5, ' ' 6, d 7.
    const struct {
        const char* label;
        bool edit;
        bool centered;
        bool locateOnClick;
        std::int32_t character; // the byte offset of the character pressed at
        // In the last case 400 less the padding of 40 still leaves 360 to the right of "b", far
        // beyond its line, and the press locates 2 s, the start of "b".
        float extraX;           // added to its x
        float y;                // 0: the middle of its line
        std::vector<double> located;
    } cases[] = {
        {"left display: the padding is taken off", false, false, true, 5, 40, 0, {3}},
        {"centred display: the position is taken as it is", false, true, true, 5, 0, 0, {3}},
        {"edit mode never locates", true, false, true, 5, 40, 0, {}},
        {"locating switched off", false, false, false, 5, 40, 0, {}},
        {"below the text: the nearest syllable", false, false, true, 5, 40, 500, {3}},
        {"right of a line: its last syllable", false, false, true, 3, 400, 0, {2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        LayoutFixture fixture;
        fixture.model->getStyle().paddingLeft = 40;
        fixture.model->setCentered(c.centered);
        fixture.model->locateOnClick = c.locateOnClick;
        setParameter(*fixture.setup, "editMode", Variant(c.edit ? 1 : 0));
        fixture.model->setCurrentRange(MediaTimeRange(fixture.host->seconds(2), fixture.host->seconds(3)));
        fixture.format();
        const RectF bounds = fixture.layout->getCharacterBounds(c.character);
        const float y = c.y > 0 ? c.y : (bounds.top + bounds.bottom) / 2;
        // One unit inside the left edge, so that cutting the coordinates to whole numbers does not
        // move the press onto the character before.
        const MouseEvent press = MouseEvent::make(
            MouseEvent::kDown,
            Point(static_cast<std::int32_t>(bounds.left + 1 + c.extraX), static_cast<std::int32_t>(y)),
            kLeftButton);
        // The press counts as handled exactly when it locates, and the host has to be asked just
        // once, with the syllable's start in seconds.
        EXPECT_EQ(fixture.model->onMouseDown(*fixture.layout, press), !c.located.empty());
        EXPECT_EQ(fixture.host->located, c.located);
        // The mark for locating must be gone once the press has returned.
        EXPECT_FALSE(fixture.model->isLocating());
    }
}

// Both parameters are needed. Without either of them the call returns false and must leave the
// port untouched, not just draw less.
TEST(LyricsLayout, RulerOnlyInTheEditorWithRuler) {
    const struct {
        bool edit;
        bool ruler;
        bool drawn;
    } cases[] = {{false, false, false}, {false, true, false}, {true, false, false}, {true, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.edit) + " " + std::to_string(c.ruler));
        LayoutFixture fixture;
        setParameter(*fixture.setup, "editMode", Variant(c.edit ? 1 : 0));
        setParameter(*fixture.setup, "showRuler", Variant(c.ruler ? 1 : 0));
        fixture.format();
        auto port = adoptRef(new test::RecordingPort);
        EXPECT_EQ(fixture.model->drawRulers(*fixture.layout, *port, Rect(0, 0, 400, 400)), c.drawn);
        EXPECT_EQ(port->calls().empty(), !c.drawn);
    }
}

TEST(LyricsLayout, RulerStripsTicksAndBarNumbers) {
    // 120 quarters a minute: the syllables at 1, 2, 3 and 4 s lie on quarters 2, 4, 6 and 8.
    LayoutFixture fixture;
    fixture.model->getStyle().paddingTop = 20;
    fixture.model->getStyle().paddingLeft = 5;
    // A quarter lasts half a second at this tempo, so 1 s is quarter 2 and 4 s is quarter 8.
    setParameter(*fixture.setup, "editMode", Variant(1));
    setParameter(*fixture.setup, "showRuler", Variant(1));
    setParameter(*fixture.setup, "gridlist", Variant(3)); // "1/4"
    fixture.format();
    auto port = adoptRef(new test::RecordingPort);
    ASSERT_TRUE(fixture.model->drawRulers(*fixture.layout, *port, Rect(0, 0, 400, 400)));
    const auto strips = port->callsOf({"fillRect"});
    ASSERT_EQ(strips.size(), 2u); // one per line
    // The strip of the second line is as high as the top padding set above.
    EXPECT_FLOAT_EQ(strips[1].rect.bottom - strips[1].rect.top, 20);
    std::vector<std::string> numbers;
    for (const auto& call : port->callsOf({"drawText"}))
        numbers.push_back(call.text);
    // Bars 2 and 3 start on quarters 4 and 8: under "b" and "d".
    EXPECT_EQ(numbers, (std::vector<std::string>{"2", "3"}));
    // Ticks: every quarter from 2 to 8 (the closing quarter after "d"), plus the strips' four borders.
    const auto lines = port->callsOf({"drawLine"});
    // Two strips with two borders each make 4 lines, and the quarters 2, 3, 4, 5, 6, 7 and 8 make
    // 7 ticks, 11 in all.
    EXPECT_EQ(lines.size(), 4u + 7u);
    for (const auto& line : lines)
        EXPECT_TRUE(std::isfinite(line.rect.left) && std::isfinite(line.rect.top));
}

TEST(LyricsLayout, RulerWithoutSyllablesDrawsOnlyTheStrips) {
    LayoutFixture fixture;
    // The fixture was built with regions, so after the host stops giving them the model is told to
    // drop its text before the layout is formatted.
    fixture.host->withRegions = false;
    fixture.model->invalidateText();
    setParameter(*fixture.setup, "editMode", Variant(1));
    setParameter(*fixture.setup, "showRuler", Variant(1));
    fixture.format();
    auto port = adoptRef(new test::RecordingPort);
    // Being without syllables is not a failure: the ruler still counts as drawn, only without any
    // bar number.
    EXPECT_TRUE(fixture.model->drawRulers(*fixture.layout, *port, Rect(0, 0, 400, 400)));
    EXPECT_TRUE(port->callsOf({"drawText"}).empty());
}

} // namespace
} // namespace tz
