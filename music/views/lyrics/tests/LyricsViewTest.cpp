/*
 * Drives a lyrics view through transport positions, setup changes, scrolling, mouse input and
 * drawing, and checks what it shows and reports. A fixture host supplies regions and syllables,
 * the display model turns them into text and a layout, and the view follows positions given in
 * seconds to followTransport. The setup holds the display parameters, which reach the view by
 * signal when it is attached to a window; otherwise a test calls the view itself. Scrolling is
 * posted, so its effect can be read once the signal handler has been pumped.
 */
#include "music/views/lyrics/LyricsView.h"

#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/parameters/IParameter.h"
#include "music/views/lyrics/LyricsDisplayModel.h"
#include "music/views/lyrics/LyricsDisplaySetup.h"
#include "music/views/lyrics/testing/LyricsFixtureHost.h"
#include "platform/gui/graphics/testing/RecordingPort.h"
#include "platform/gui/views/testing/GUITestFixture.h"
#include "platform/system/threads/SignalHandler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace tz {
namespace {

using test::LyricsFixtureHost;
using test::setParameter;

// The cast is checked first, so a null event or one of another type gives an empty string. The
// tables below use that to mean that no syllable is current.
std::string textOf(const TimeEvent* event) {
    const auto* syllable =
        event && event->canCast(LyricsEvent::typeInfo) ? static_cast<const LyricsEvent*>(event) : nullptr;
    return syllable ? syllable->getRawText().toUTF8() : std::string();
}

/** A view of 300 × 100 over a host at 120 quarters a minute: region [0, 10) with "a" at 1, "b" and "c"
    at 2, "d" at 4; region [12, 30) with "x" at 13 on a note to 16.5; region [100, 200) with 40 lines of
    "y" from 101 s. */
class LyricsViewTest : public test::GUITest {
protected:
    void SetUp() override {
        GUITest::SetUp();
        LyricsEventList& first = host->addRegion(0, 10);
        LyricsFixtureHost::syllable(first, 1, "a");
        LyricsFixtureHost::syllable(first, 2, "b");
        LyricsFixtureHost::syllable(first, 2, "c");
        LyricsFixtureHost::syllable(first, 4, "d");
        // Note and syllable times count from the region's start: the note begins at 12 + 1 = 13
        // and lasts 3.5 seconds, to 16.5.
        LyricsEventList& second = host->addNotedRegion(12, 30, {{1, 3.5}});
        LyricsFixtureHost::syllable(second, 1, "x");
        LyricsEventList& third = host->addRegion(100, 200);
        // Line i starts at 101 + i seconds. The pointers are kept so that a test can ask for one
        // line, such as lines[30] at 131.
        for (int i = 0; i < 40; ++i)
            lines.push_back(LyricsFixtureHost::syllable(third, 1 + i, "y", LyricsEvent::kNewLine));
        control = new LyricsView(Rect(0, 0, 300, 100), *model);
        // The view reference is what the fixture holds on to; control is a plain pointer and keeps
        // nothing alive.
        view = adoptRef(control->getView());
        ASSERT_TRUE(view);
    }
    void TearDown() override {
        // The view is released before the pump, and the pump runs before the base class tears
        // down, so messages still queued by this test are not left for the next one.
        view = nullptr;
        ZorvGetSignalHandler().pump();
        GUITest::TearDown();
    }

    // The order of these members matters: the model is built from the host and the setup, so both
    // must be declared before it. Destruction runs the other way, which lets the view and the
    // model go while the host still exists.
    ObjectRef<LyricsFixtureHost> host = makeRef<LyricsFixtureHost>();
    ObjectRef<LyricsDisplaySetup> setup = makeRef<LyricsDisplaySetup>();
    ObjectRef<LyricsDisplayModelBase> model = makeRef<LyricsDisplayModelBase>(*host, *setup);
    std::vector<LyricsEvent*> lines;
    LyricsView* control = nullptr;
    ObjectRef<IView> view;
};

// With no look-ahead the position itself picks the syllable. At 120 quarters a minute one quarter
// is half a second, so 1.5 looks at 2 and finds "b". A syllable without a note ends at the next
// later start, which is why "b" runs to 4 although "c" also begins at 2.
TEST_F(LyricsViewTest, CurrentSyllableFollowsTheTransport) {
    const struct {
        const char* label;
        double quartersAhead;
        double at;
        const char* text; // "" for none
        double start;
        double end;
    } cases[] = {
        {"on a syllable", 0, 1.5, "a", 1, 2},
        {"one quarter ahead is half a second", 1, 1.5, "b", 2, 4},
        {"equal starts: the first in the list", 0, 3, "b", 2, 4},
        {"the last syllable of a region: five seconds", 0, 8.5, "d", 4, 9},
        {"past those five seconds", 0, 9.5, "", 9.5, 9.5},
        {"between regions", 0, 11, "", 11, 11},
        {"a syllable sung on a note: until the note ends", 0, 16, "x", 13, 16.5},
        {"after the note", 0, 17, "", 17, 17},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        setParameter(*setup, "quartersAhead", Variant(c.quartersAhead));
        control->followTransport(c.at);
        EXPECT_EQ(textOf(control->getCurrentEvent()), c.text);
        // When no syllable is current, start and end both equal the position, so the range is
        // empty but still tells where the transport is.
        EXPECT_DOUBLE_EQ(control->getCurrentStart().getValueAs(kMediaTimeSeconds), c.start);
        EXPECT_DOUBLE_EQ(control->getCurrentEnd().getValueAs(kMediaTimeSeconds), c.end);
        EXPECT_DOUBLE_EQ(model->getCurrentRange().start.getValueAs(kMediaTimeSeconds), c.start);
    }
}

TEST_F(LyricsViewTest, ChangedLookAheadAndEditModeAreSeenAtTheNextPosition) {
    // The view keeps both settings between positions: each change reaches it, attached or not, made with
    // an update or without one (as a restored setting is).
    const struct {
        const char* label;
        const char* name;
        Variant value;
        bool update;
        const char* text; // current at 1.5 s
    } steps[] = {
        {"no look-ahead", "quartersAhead", Variant(0.0), true, "a"},
        {"one quarter, without update", "quartersAhead", Variant(1.0), false, "b"},
        {"edit mode looks at the position itself", "editMode", Variant(1), true, "a"},
        {"out of edit mode, without update", "editMode", Variant(0), false, "b"},
        {"no look-ahead again", "quartersAhead", Variant(0.0), true, "a"},
    };
    // The steps build on each other and their order matters. The look-ahead of one quarter stays
    // set while edit mode hides it, which is why "b" comes back as soon as edit mode ends.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.label);
        IParameter* parameter = setup->findParameter(step.name);
        ASSERT_NE(parameter, nullptr);
        parameter->setValue(step.value, step.update);
        control->followTransport(1.5);
        EXPECT_EQ(textOf(control->getCurrentEvent()), step.text);
    }
}

// The positions advance by 0.1 seconds, or 0.2 quarters, up to 3.8 quarters. A step of one quarter
// is thus crossed at 0, 1, 2 and 3, and a step of two at 0 and 2.
TEST_F(LyricsViewTest, RedrawsOnlyWhenThePositionCrossesAGridStep) {
    const struct {
        std::int32_t grid;
        std::vector<double> taken; // the grid times taken, quarters
    } cases[] = {
        {3, {0, 1, 2, 3}}, // "1/4": every half second
        {2, {0, 2}},       // "1/2": the first position is taken too
        {1, {0, 1, 2, 3}}, // "Bars" steps by a quarter as well
    };
    ObjectRef<IView> window = makeWindow(Rect(0, 0, 400, 200));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.grid);
        // Each case gets a new model and view, because the last grid time of an earlier case would
        // hide the first crossing.
        auto fresh = makeRef<LyricsDisplayModelBase>(*host, *setup);
        auto* other = new LyricsView(Rect(0, 0, 300, 100), *fresh);
        ObjectRef<IView> held = adoptRef(other->getView());
        // Attached, the view learns the new grid from the setup's signal.
        ASSERT_TRUE(window->addChild(held.get()));
        setParameter(*setup, "gridlist", Variant(c.grid));
        std::vector<double> taken;
        for (int i = 0; i < 20; ++i) {
            const double before = other->getLastGridTime();
            other->followTransport(i * 0.1);
            // Time 0 can be recorded here because a new view's last grid time differs from 0 until
            // its first position.
            if (other->getLastGridTime() != before) taken.push_back(other->getLastGridTime());
        }
        EXPECT_EQ(taken, c.taken);
        // The view leaves the window before its reference goes out of scope, so the next case
        // starts with an empty window.
        window->removeChild(held.get());
    }
}

TEST_F(LyricsViewTest, ScrollingWaitsForTheLayoutAndIsPosted) {
    // In edit mode the transport does not scroll: only the request made here does.
    setParameter(*setup, "editMode", Variant(1));
    LyricsEvent* target = lines[30];
    // Index 2 is the third region the fixture added, the one that holds the 40 lines.
    auto* region = static_cast<EventRegion*>(host->regions->getRegions().at(2));
    EXPECT_TRUE(control->isLayoutPending());
    control->makeEventVisible(region, target, false);
    EXPECT_TRUE(control->hasPendingItem()); // held while the layout is pending
    EXPECT_EQ(control->getScrollOffset(), 0);

    control->followTransport(1.5); // a current syllable: the text is built and laid out
    EXPECT_FALSE(control->isLayoutPending());
    EXPECT_FALSE(control->hasPendingItem());
    EXPECT_EQ(control->getScrollOffset(), 0); // posted, not yet run
    // Runs the posted scroll; until then the offset is still 0.
    ZorvGetSignalHandler().pump();
    const std::int32_t scrolled = control->getScrollOffset();
    EXPECT_GT(scrolled, 0);
    // The syllable's line lies a third of the free space from the top.
    ITextLayout* layout = model->getTextLayout();
    ASSERT_NE(layout, nullptr);
    const auto& items = model->getItems();
    std::int32_t position = -1;
    // Items record positions in the model's text, which the layout does not use directly. That is
    // why toLayoutOffset converts the value below, while the cursor is compared with it unchanged.
    for (const auto& item : items)
        if (item.event == target) position = item.textPosition;
    ASSERT_GE(position, 0);
    const RectF bounds = layout->getCharacterBounds(model->toLayoutOffset(position));
    const float free = 100 - (bounds.bottom - bounds.top);
    EXPECT_NEAR(bounds.top - static_cast<float>(scrolled), free * 0.33333334f, 1.0f);
    EXPECT_EQ(control->getTextControl()->cursor, position);

    // Anything but an event item is not taken as the place to scroll to.
    Message stray(MutableCString("makeEventVisible"), Variant(42));
    control->notify(nullptr, stray);
    Message none(MutableCString("makeEventVisible"));
    control->notify(nullptr, none);
    EXPECT_EQ(control->getScrollOffset(), scrolled);
}

// The display shows lines whole: scrolled to any syllable, no line is cut at the top edge, and the drawing
// is clipped to the lines that fit, so none shows cut at the bottom either.
TEST_F(LyricsViewTest, ShownLinesAreWholeAtEveryScroll) {
    // The first and last lines test the two ends of the scroll range, where a line cannot be
    // placed a third of the way down.
    for (const std::size_t line :
         {std::size_t(0), std::size_t(3), std::size_t(12), std::size_t(27), std::size_t(39)}) {
        SCOPED_TRACE(line);
        // Half a second into the line, so that its syllable is the current one.
        control->followTransport(101.5 + static_cast<double>(line));
        ZorvGetSignalHandler().pump();
        auto port = adoptRef(new test::RecordingPort);
        ViewEvent draw;
        draw.port = port.get();
        draw.rect = Rect(0, 0, 300, 100);
        control->draw(draw);
        EXPECT_EQ(textOf(control->getCurrentEvent()), "y");
        ITextLayout* layout = model->getTextLayout();
        ASSERT_NE(layout, nullptr);
        const std::vector<test::RecordedCall> clips = port->callsOf({"clipRect"});
        ASSERT_EQ(clips.size(), 1u) << "the drawing is clipped to the whole lines";
        const RectF band = clips[0].rect;
        EXPECT_GE(band.top, 0.0f);
        EXPECT_LE(band.bottom, 100.0f);
        // Turns layout coordinates into view coordinates: down by the top padding, up by the
        // scroll offset.
        const float origin = static_cast<float>(model->getStyle().paddingTop - control->getScrollOffset());
        std::int32_t start = 0, length = 0, shown = 0;
        RectF box;
        // getLine returns false past the last line, which ends the loop.
        for (std::int32_t i = 0; layout->getLine(i, start, length, box); ++i) {
            const float top = origin + box.top, bottom = origin + box.bottom;
            // Lines wholly above or below the view cannot be cut by its edges.
            if (bottom <= 0 || top >= 100) continue;
            EXPECT_GE(top, 0.0f) << "line " << i << " is cut at the top edge";
            const bool inside = top >= band.top - 0.5f && bottom <= band.bottom + 0.5f;
            // A line in view must lie entirely within the clip band or entirely beyond it. Half a
            // pixel is allowed on either side for rounding.
            const bool outside = bottom <= band.top + 0.5f || top >= band.bottom - 0.5f;
            EXPECT_TRUE(inside || outside) << "line " << i << " is cut by the band";
            shown += inside ? 1 : 0;
        }
        EXPECT_GE(shown, 1);
    }
}

TEST_F(LyricsViewTest, ANewLayoutTakesTheRangeTheHostGivesNow) {
    control->followTransport(1.5);
    ASSERT_EQ(textOf(control->getCurrentEvent()), "a");
    // Proves that the second region was in the text before the range shrinks, so its absence
    // afterwards means something.
    ASSERT_NE(model->getText().toUTF8().find('x'), std::string::npos);
    // Around the same position the host now shows only the first three seconds; the view is laid out
    // again (as when its size changes) without the current syllable changing.
    host->displayStart = 0;
    host->displayEnd = 3;
    control->updateLayout();
    EXPECT_DOUBLE_EQ(model->getDisplayRange().end.getValueAs(kMediaTimeSeconds), 3);
    // "d" starts at 4 and "x" at 13, both past the new end of 3.
    EXPECT_EQ(model->getText().toUTF8(), "a b c");
}

TEST_F(LyricsViewTest, ATapOnASyllableLocatesTheHost) {
    // Both alignments are tried because centring shifts the text sideways, and the hit test has to
    // take the same shift into account as the drawing.
    for (const bool centred : {false, true}) {
        SCOPED_TRACE(centred ? "centred" : "left");
        setParameter(*setup, "displayCentered", Variant(centred ? 1 : 0));
        // Cleared so that the comparison at the end sees the one tap of this round.
        host->located.clear();
        control->updateLayout();
        control->followTransport(1.5);
        auto port = adoptRef(new test::RecordingPort);
        ViewEvent draw;
        draw.port = port.get();
        draw.rect = Rect(0, 0, 300, 100);
        control->draw(draw); // lays the text out
        ITextLayout* layout = model->getTextLayout();
        ASSERT_NE(layout, nullptr);
        // "d", the fourth syllable, where the view draws it.
        const std::int32_t at = model->toLayoutOffset(model->getItems()[3].textPosition);
        const RectF bounds = layout->getCharacterBounds(at);
        const PointF origin = port->callsOf({"drawTextLayout"}).at(0).rect.left == 0
                                  ? PointF(0, port->callsOf({"drawTextLayout"}).at(0).rect.top)
                                  : PointF(port->callsOf({"drawTextLayout"}).at(0).rect.left,
                                           port->callsOf({"drawTextLayout"}).at(0).rect.top);
        // The press goes to the middle of the character's box, moved from layout to view
        // coordinates by the drawn origin and the scroll offset.
        MouseEvent press =
            MouseEvent::make(MouseEvent::kDown,
                             Point(static_cast<std::int32_t>(origin.x + (bounds.left + bounds.right) / 2),
                                   static_cast<std::int32_t>(origin.y + (bounds.top + bounds.bottom) / 2 -
                                                             control->getScrollOffset())),
                             kLeftButton);
        EXPECT_TRUE(control->onMouseDown(press));
        // Exactly one call, with the start of "d" in seconds.
        EXPECT_EQ(host->located, std::vector<double>{4});
    }
}

// A notch changes the size by a quarter: 15 × 1.25 = 18.75 and 15 × 0.75 = 11.25. The second case
// has a delta of 3, which shows that the amount does not count for notches. A continuous delta
// does count, at half a percent a unit: 10 turns 20 into 21.
TEST_F(LyricsViewTest, WheelZoomsTheFontWithTheZoomKey) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* label;
        double size;
        bool edit;
        std::uint32_t keys;
        std::uint32_t flags;
        std::int32_t direction;
        float delta;
        double expected;
    } cases[] = {
        {"at 60 it stays", 60, false, kZoomKey, 0, WheelEvent::kUp, 1, 60},
        {"one notch up from 15", 15, false, kZoomKey, 0, WheelEvent::kUp, 1, 18.75},
        {"one notch down from 15", 15, false, kZoomKey, 0, WheelEvent::kDown, 3, 11.25},
        {"a precise delta of 10", 20, false, kZoomKey, WheelEvent::kContinuous, WheelEvent::kUp, 10, 21},
        {"without the zoom key", 20, false, 0, 0, WheelEvent::kUp, 1, 20},
        {"in edit mode", 20, true, kZoomKey, 0, WheelEvent::kUp, 1, 20},
        {"a delta that is no number", 20, false, kZoomKey, WheelEvent::kContinuous, WheelEvent::kUp, nan, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        setParameter(*setup, "editMode", Variant(c.edit ? 1 : 0));
        // All cases share one setup, so each sets its own size first; otherwise it would start
        // from the previous result.
        setup->setDisplayFontSize(static_cast<float>(c.size));
        WheelEvent wheel;
        wheel.keys = c.keys;
        wheel.flags = c.flags;
        wheel.direction = c.direction;
        wheel.delta = c.delta;
        control->onMouseWheel(wheel);
        EXPECT_NEAR(setup->getDisplayFontSize(), c.expected, 1e-4);
    }
}

TEST_F(LyricsViewTest, DisplayKindsSwitchTheTextControl) {
    const struct {
        bool edit;
        bool ruler;
        bool centered;
        const char* style;
        bool editor;
        // True where the step crosses between display and editor. Changes to ruler or centring
        // within one kind keep the control and give it another style name at most.
        bool replaced;
    } steps[] = {
        {false, false, true, "LyricsDisplayCenter", false, false},
        {false, true, false, "LyricsDisplayLeft", false, false},
        {true, false, false, "LyricsEditor", true, true},
        {true, true, false, "LyricsEditorWithRuler", true, false},
        {false, false, false, "LyricsDisplayLeft", false, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.style);
        // Holding a reference keeps the old control alive, so a new one cannot be given the same
        // address and pass for it in the comparison.
        const ObjectRef<LyricsTextControl> before = retainRef(control->getTextControl());
        setParameter(*setup, "editMode", Variant(step.edit ? 1 : 0));
        setParameter(*setup, "showRuler", Variant(step.ruler ? 1 : 0));
        setParameter(*setup, "displayCentered", Variant(step.centered ? 1 : 0));
        // The view is not attached yet and hears no signals, so the setup is applied by hand.
        control->applyDisplaySetup();
        LyricsTextControl* now = control->getTextControl();
        ASSERT_NE(now, nullptr);
        EXPECT_EQ(now->styleName, step.style);
        EXPECT_EQ(now->isEditor(), step.editor);
        EXPECT_EQ(now != before.get(), step.replaced);
        EXPECT_EQ(now->options, LyricsView::kTextOptions);
        EXPECT_EQ(now->property7, 15);
    }
    // Attached, the view follows the setup's signals.
    ObjectRef<IView> window = makeWindow(Rect(0, 0, 400, 200));
    ASSERT_TRUE(window->addChild(view.get()));
    // From here on applyDisplaySetup is not called: the parameter's signal alone has to change the
    // control.
    setParameter(*setup, "showInputField", Variant(1));
    EXPECT_EQ(control->getTextControl()->options, LyricsView::kTextOptions | LyricsView::kInputFieldOption);
    setParameter(*setup, "editMode", Variant(1));
    EXPECT_TRUE(control->getTextControl()->isEditor());
    window->removeChild(view.get());
}

} // namespace
} // namespace tz
