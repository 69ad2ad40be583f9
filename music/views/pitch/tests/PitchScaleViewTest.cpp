/*
 * These tests drive a piano-key control through fake views, a fake clock and hand-made mouse
 * events, and check what it plays, scrolls, redraws and reports. In the fixture, show() builds a
 * scale, a style and a control, press() yields the mouse handler that move() and release() then
 * drive, and the notes land in a log that take() empties. Tests needing a delay advance the clock
 * themselves, and those with a posted release call pump() to deliver it. The last tests put note
 * label strips over the same scale, one of them comparing rendered pixels.
 */
#include "music/views/pitch/PitchScaleView.h"
#include "foundation/objects/attributes/Boxed.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/gui/testing/FakeNativeView.h"
#include "framework/application/parameters/Parameter.h"
#include "music/model/maps/MusicalScale.h"
#include "music/views/pitch/NoteInput.h"
#include "music/views/pitch/PitchScale.h"
#include "music/views/pitch/PitchScalePainter.h"
#include "platform/gui/graphics/testing/BitmapTesting.h"
#include "platform/gui/graphics/testing/RecordingPort.h"
#include "platform/gui/services/Help.h"
#include "platform/gui/services/testing/ServiceTesting.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/Tooltip.h"
#include "platform/system/core/testing/FakeClock.h"
#include "platform/system/threads/SignalHandler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tz {
namespace {

using test::FakeNativeView;

// Takes the place of the instrument: each note becomes a short line such as "on 60", so a test can
// compare order and pitch in one go. The velocity passed in is dropped. The default velocity of
// 0.8 reappears as the last value of a picked pitch.
class NoteLog : public Implements<Object, INoteInput> {
public:
    void noteOn(std::int32_t pitch, std::int32_t, float) override {
        log.push_back("on " + std::to_string(pitch));
    }
    void noteOff(std::int32_t pitch, std::int32_t) override { log.push_back("off " + std::to_string(pitch)); }
    const std::uint8_t* getKeyStates() const override { return nullptr; }
    float getDefaultVelocity() const override { return 0.8f; }
    // Hands over the lines so far and leaves the log empty, so each check sees just what happened
    // since the previous one.
    std::vector<std::string> take() { return std::exchange(log, {}); }
    std::vector<std::string> log;
};

/** A key strip of 1280 × 150 over a horizontal scale of 30 pixels per key, with style values given. */
class PitchScaleViewTest : public test::ServicesTest {
protected:
    // The services fixture's change message has no identifier; the views read it.
    void SetUp() override {
        // The base goes first, since it brings the message that the next line replaces.
        test::ServicesTest::SetUp();
        ZorvSetChangedMessage(makeRef<Message>(MutableCString("changed")).get());
    }
    void TearDown() override {
        // The view goes while the services are still up, because releasing it can run control code
        // that uses them.
        view = nullptr;
        test::ServicesTest::TearDown();
    }

    // Can be called again within one test, as the looped tests do: scale, style and view are
    // replaced, while the note log and the clock carry on. A metric has to be in the list given
    // here if the control is to find it while it is being made.
    PitchScaleView& show(const std::vector<std::pair<const char*, float>>& metrics = {},
                         std::uint32_t options = 0) {
        scale = makeRef<PitchScale>(1, notes.get());
        // The zoom counts keys per pixel, so 1/30 gives 30 pixels to a key and pitch p starts at
        // offset + 30 * p.
        scale->setZoom(1.0 / 30.0);
        style = adoptRef(ZorvCreateVisualStyle("Keyboard"));
        for (const auto& [key, value] : metrics)
            style->setMetric(key, value);
        // Installed before the view is made, so that the style can be there when the control looks
        // for it. The lambda reads the member when it runs and so hands over the style of the
        // latest show().
        views.prepare = [this](FakeNativeView& fakeView) {
            VariantData value;
            value.type = VariantData::kObject;
            value.object = reinterpret_cast<IScriptable*>(style.get());
            fakeView.setProperty(kViewVisualStyle, value);
        };
        view = UserControl::make<PitchScaleView>(scale.get(), Rect(0, 0, 1280, 150), options, String());
        EXPECT_NE(view, nullptr);
        return control();
    }
    // Valid only after show() has made a view. The casts are unchecked, and the reference dies
    // with that view.
    PitchScaleView& control() { return *static_cast<PitchScaleView*>(fake().getController()); }
    FakeNativeView& fake() { return *static_cast<FakeNativeView*>(view.get()); }
    /** A point on the lower part of the pitch's key (a black key's only part when black). */
    Point on(std::int32_t pitch) const {
        // With 30 pixels per key, 12 pixels in lies well inside the key. A height of 130 is below
        // the black keys, which end at 97, while 50 is on them.
        return Point(scale->pitchToPixel(pitch) + 12, PitchScalePainter::isBlackKey(pitch) ? 50 : 130);
    }
    // Creates the handler and begins it by hand, as no mouse loop runs here. The caller's
    // reference keeps the gesture alive, and adoptRef takes over the one that createMouseHandler
    // returns.
    ObjectRef<IMouseHandler> press(Point at, std::uint32_t keys = kLeftButton) {
        const MouseEvent event = MouseEvent::make(MouseEvent::kDown, at, keys);
        ObjectRef<IMouseHandler> handler = adoptRef(control().createMouseHandler(event));
        EXPECT_NE(handler, nullptr);
        if (handler) handler->begin(event);
        return handler;
    }
    // Passing kMovePeriodic as flags stands for a timer call, by which a handler notices elapsed
    // time without any movement.
    static void move(IMouseHandler& handler, Point at, std::int32_t flags = kMoveMoved) {
        handler.track(MouseEvent::make(MouseEvent::kMove, at, kLeftButton), flags);
    }
    // Ends the gesture normally, with no button held. The false means it was not cancelled; a test
    // of cancelling calls end itself.
    static void release(IMouseHandler& handler, Point at) {
        handler.end(MouseEvent::make(MouseEvent::kUp, at, 0), false);
    }
    // Delivers posted messages, among them the release that a short tap leaves for the next pass.
    static void pump() { ZorvGetSignalHandler().pump(); }

    test::FakeViewScope views;
    FakeClock clock;
    ObjectRef<NoteLog> notes = makeRef<NoteLog>();
    ObjectRef<PitchScale> scale;
    ObjectRef<IVisualStyle> style;
    ObjectRef<IView> view;
};

TEST_F(PitchScaleViewTest, ConstructionSizesTheScaleAroundMiddleC) {
    show();
    EXPECT_EQ(scale->getViewSize(), 1280);
    // The middle of 1280 pixels is 640. C 3, pitch 60, starts at 639, so the offset chosen by the
    // control is 639 - 1800 = -1161.
    EXPECT_EQ(scale->pixelToPitch(640), 60);
    VariantData tooltips;
    ASSERT_TRUE(fake().getProperty(tooltips, kViewTooltipSwitch));
    EXPECT_EQ(tooltips.intValue, 1);
}

TEST_F(PitchScaleViewTest, TapsPlayAtOnceOrAfterTheDelay) {
    struct Case {
        float delay;
        std::vector<std::string> atPress;
        std::vector<std::string> atRelease;
        std::vector<std::string> nextPass;
    };
    const Case cases[] = {
        {0, {"on 60"}, {"off 60"}, {}},
        // A tap shorter than the delay plays at release and ends on the next pass, drawn pressed between.
        {200, {}, {"on 60"}, {"off 60"}},
    };
    // The clock stands still throughout, so with a delay of 200 the release comes after 0 ms and
    // counts as a short tap.
    for (const Case& c : cases) {
        show({{"embedded.scroll.delay", c.delay}});
        auto handler = press(on(60));
        EXPECT_EQ(notes->take(), c.atPress) << c.delay;
        release(*handler, on(60));
        EXPECT_EQ(notes->take(), c.atRelease) << c.delay;
        // The key reads as down after the release exactly when its note off is still to come in
        // the next pass.
        EXPECT_EQ(scale->getKeyState(60), !c.nextPass.empty());
        pump();
        EXPECT_EQ(notes->take(), c.nextPass) << c.delay;
        EXPECT_FALSE(scale->getKeyState(60));
    }
}

TEST_F(PitchScaleViewTest, HeldTouchPlaysWhenTheDelayRunsOut) {
    show({{"embedded.scroll.delay", 200}});
    auto handler = press(on(60));
    EXPECT_EQ(handler->getFlags() & PitchScaleView::kHandlerPeriodic, PitchScaleView::kHandlerPeriodic);
    // One short of the 200 delay: the periodic call must not play yet. One more step reaches it
    // exactly, which shows that the limit itself counts as run out.
    clock.advance(199);
    move(*handler, on(60), PitchScaleView::kMovePeriodic);
    EXPECT_TRUE(notes->take().empty());
    clock.advance(1);
    move(*handler, on(60), PitchScaleView::kMovePeriodic);
    EXPECT_EQ(notes->take(), std::vector<std::string>{"on 60"});
    // Once the note has sounded the handler has nothing left to wait for, so it stops asking for
    // periodic calls.
    EXPECT_EQ(handler->getFlags() & PitchScaleView::kHandlerPeriodic, 0u);
    release(*handler, on(60));
    EXPECT_EQ(notes->take(), std::vector<std::string>{"off 60"});
}

TEST_F(PitchScaleViewTest, MovingBeyondNinePixelsScrollsInsteadOfPlaying) {
    // Either side of the limit. For 9 the move is 6 across and 3 up, which still counts as a
    // press; for 10 it is 7 across and 3 up, which scrolls by the 7 horizontal pixels.
    for (const std::int32_t distance : {9, 10}) {
        show({{"embedded.scroll.delay", 200}});
        const std::int32_t offset = scale->getOffset();
        const Point start = on(60);
        auto handler = press(start);
        // Split across both axes: |dx| + |dy| is what counts.
        move(*handler, Point(start.x + distance - 3, start.y - 3));
        EXPECT_EQ(scale->getOffset(), distance > 9 ? offset + distance - 3 : offset) << distance;
        // Well past the delay of 200, so the touch that did not scroll plays now. The one that
        // scrolled must stay silent however long it is held.
        clock.advance(500);
        move(*handler, Point(start.x + distance - 3, start.y - 3), PitchScaleView::kMovePeriodic);
        release(*handler, Point(start.x + distance - 3, start.y - 3));
        pump();
        const std::vector<std::string> played =
            distance > 9 ? std::vector<std::string>{} : std::vector<std::string>{"on 60", "off 60"};
        EXPECT_EQ(notes->take(), played) << distance;
    }
}

TEST_F(PitchScaleViewTest, GlissandoPlaysTheKeysCrossedInOrder) {
    for (const float glissando : {1.0f, 0.0f}) {
        show({{"glissando", glissando}});
        auto handler = press(on(60));
        // Each step enters the next key, so a glissando lets go of the old pitch before it plays
        // the new one. Black keys such as 61 are hit at their own height by on().
        for (std::int32_t pitch = 61; pitch <= 64; ++pitch)
            move(*handler, on(pitch));
        move(*handler, Point(on(64).x, 5000)); // off the keys: ignored
        release(*handler, on(64));
        if (glissando != 0)
            EXPECT_EQ(notes->take(),
                      (std::vector<std::string>{"on 60", "off 60", "on 61", "off 61", "on 62", "off 62",
                                                "on 63", "off 63", "on 64", "off 64"}));
        else
            EXPECT_EQ(notes->take(), (std::vector<std::string>{"on 60", "off 60"}));
    }
}

TEST_F(PitchScaleViewTest, ScrollStripAtTheTopDragsTheKeys) {
    struct Case {
        std::int32_t y;
        bool scrolls;
    };
    // A section of 0.2 of the 150 pixel height is 30 rows, 0 to 29. So 29 is the last row that
    // scrolls and 30 the first that plays.
    for (const Case c : {Case{29, true}, Case{30, false}}) {
        show({{"scroll.section", 0.2f}});
        const std::int32_t offset = scale->getOffset();
        const Point start(scale->pitchToPixel(60) + 5, c.y);
        auto handler = press(start);
        // Read while the button is still down, since the property describes a scroll drag in
        // progress.
        VariantData pressedState;
        const bool pressedDuring =
            fake().getProperty(pressedState, PitchScaleView::kPressedProperty) && pressedState.intValue == 1;
        move(*handler, Point(start.x + 40, c.y));
        release(*handler, Point(start.x + 40, c.y));
        EXPECT_EQ(pressedDuring, c.scrolls) << c.y;
        EXPECT_EQ(scale->getOffset(), c.scrolls ? offset + 40 : offset) << c.y;
        EXPECT_EQ(notes->take().empty(), c.scrolls) << c.y;
    }
}

TEST_F(PitchScaleViewTest, OnlyTheChangedKeyIsInvalidated) {
    show();
    auto port = makeRef<test::RecordingPort>();
    ViewEvent drawing;
    drawing.port = port.get();
    drawing.rect = Rect(0, 0, 1280, 150);
    control().draw(drawing);
    // Drops whatever building and the first drawing recorded, so the list holds only the effect of
    // the next change.
    fake().invalidated.clear();
    scale->setHilitePitch(61);
    const std::int32_t left = scale->pitchToPixel(61);
    // A black key fills its own 30 pixel slot and is 97 high, so for pitch 61 the area runs from
    // 669 to 699.
    EXPECT_EQ(fake().invalidated, std::vector<Rect>{Rect(left, 0, left + 30, 97)});
    fake().invalidated.clear();
    scale->setKeyState(62, true);
    const std::int32_t d = scale->pitchToPixel(62);
    // A white key is wider than its slot, reaching under its black neighbours: D starts at 699,
    // and its area runs from 690 to 739 over the full height.
    EXPECT_EQ(fake().invalidated, std::vector<Rect>{Rect(d - 9, 0, d + 40, 150)});
    // Moving the keys redraws everything.
    fake().invalidated.clear();
    scale->setOffset(scale->getOffset() - 30);
    EXPECT_EQ(fake().invalidated, std::vector<Rect>{Rect(0, 0, 1280, 150)});
}

TEST_F(PitchScaleViewTest, ResizingKeepsTheMiddlePitchWhenAsked) {
    for (const float centre : {1.0f, 0.0f}) {
        show({{"centeronsize", centre}});
        auto port = makeRef<test::RecordingPort>();
        ViewEvent drawing;
        drawing.port = port.get();
        drawing.rect = Rect(0, 0, 1280, 150);
        control().draw(drawing);
        const std::int32_t offset = scale->getOffset();
        fake().frame = Rect(0, 0, 640, 150);
        ViewEvent sized(ViewEvent::kSized);
        sized.rect = fake().frame;
        control().onSize(sized);
        EXPECT_EQ(scale->getViewSize(), 640);
        // At the old offset of -1161, pixel 320 would be pitch 49, so finding 60 there proves that
        // the scale moved with the new width. Without the metric the offset must not change at
        // all.
        if (centre != 0)
            EXPECT_EQ(scale->pixelToPitch(320), 60);
        else
            EXPECT_EQ(scale->getOffset(), offset);
    }
}

TEST_F(PitchScaleViewTest, KeysOwedAreReleasedWhenTheGestureOrTheViewGoes) {
    // A gesture cancelled by pointer loss ends without a release event.
    show();
    auto handler = press(on(60));
    // The true marks the gesture as cancelled. The note already sounding still has to be ended, or
    // it would hang.
    handler->end(MouseEvent::make(MouseEvent::kUp, on(60), 0), true);
    EXPECT_EQ(notes->take(), (std::vector<std::string>{"on 60", "off 60"}));

    // A short tap's release is posted to the view; the view goes before it arrives.
    show({{"embedded.scroll.delay", 200}});
    handler = press(on(62));
    release(*handler, on(62));
    EXPECT_EQ(notes->take(), std::vector<std::string>{"on 62"});
    // Control, view and handler all go before the pump, so nothing of the gesture is left to
    // receive the posted message. The note off must come regardless, and the scale, which the
    // fixture still holds, must show the key up.
    control().destroy();
    view = nullptr;
    handler = nullptr;
    pump();
    EXPECT_EQ(notes->take(), std::vector<std::string>{"off 62"});
    EXPECT_FALSE(scale->getKeyState(62));
}

TEST_F(PitchScaleViewTest, PendingReleaseOfAnotherPitchIsIgnored) {
    show();
    // Neither message may produce a note off: 200 lies far above the keys used here, and 60 is an
    // ordinary key that was never pressed.
    Message stray{MutableCString("pendingKeyRelease"), Variant(200)};
    control().notify(nullptr, stray);
    Message notOwed{MutableCString("pendingKeyRelease"), Variant(60)};
    control().notify(nullptr, notOwed);
    EXPECT_TRUE(notes->take().empty());
}

/** A tooltip that records what the view does with it. */
class RecordingTooltip : public Counted<ITooltip> {
public:
    bool isAvailable() const override { return true; }
    void construct(IView*, IUnknown*) override {}
    void setText(const char* next) override {
        text = next;
        calls.push_back("text " + text);
    }
    const char* getText() const override { return text.c_str(); }
    void setPosition(const Point&) override {}
    void show() override { calls.push_back("show"); }
    void hide() override {}
    bool isShown() const override { return false; }
    void refresh() override { calls.push_back("refresh"); }
    std::string text;
    std::vector<std::string> calls;
};

TEST_F(PitchScaleViewTest, TooltipNamesTheKeyUnderThePointer) {
    show();
    auto tooltip = makeRef<RecordingTooltip>();
    struct Step {
        std::int32_t type;
        Point at;
        std::vector<std::string> calls;
    };
    // The steps share one tooltip, so each depends on the text the one before it left. Points are
    // worked out here, after show(), because on() needs the scale.
    const Step steps[] = {
        {TooltipEvent::kShow, on(61), {"text C# 3", "refresh", "show"}},
        {TooltipEvent::kUpdate, on(61), {}}, // the same text: left alone
        {TooltipEvent::kUpdate, on(62), {"text D 3", "refresh"}},
    };
    for (const Step& step : steps) {
        TooltipEvent event(step.type);
        event.position = step.at;
        event.tooltip = tooltip.get();
        EXPECT_TRUE(control().onTooltip(event));
        EXPECT_EQ(std::exchange(tooltip->calls, {}), step.calls) << step.type;
    }
}

TEST_F(PitchScaleViewTest, DrumModeAndAShownScaleChooseThePainter) {
    show();
    ASSERT_NE(unknown_cast<KeyboardScalePainter>(control().getPainter()->asUnknown()), nullptr);
    auto drums = makeRef<Parameter>(MutableCString("drums"));
    control().setDrumMode(drums.get());
    drums->setValue(Variant(1), true);
    // The painter is fetched anew after each switch, since the control swaps the object itself and
    // an older pointer may no longer be the one in use.
    EXPECT_NE(unknown_cast<DrumScalePainter>(control().getPainter()->asUnknown()), nullptr);
    drums->setValue(Variant(0), true);
    auto* keyboard = unknown_cast<KeyboardScalePainter>(control().getPainter()->asUnknown());
    ASSERT_NE(keyboard, nullptr);
    EXPECT_EQ(keyboard->rowMode, 0);
    auto shown = makeRef<MusicalScale>();
    shown->setShowScale(true);
    scale->setMusicalScale(shown.get());
    // The same painter object is read again: showing a scale changes its row mode without
    // replacing it.
    EXPECT_EQ(keyboard->rowMode, 1);
    scale->setMusicalScale(nullptr);
    // With the musical scale gone, one hidden key alone is enough to keep the row mode at 1.
    scale->setKeyHidden(3, true);
    EXPECT_EQ(keyboard->rowMode, 1);
    // The local parameter reference ends before TearDown drops the view, so the control is told to
    // let go of it first.
    control().setDrumMode(nullptr);
}

/** A view around the keys that takes the pitches picked on them, as a list of notes by pitch would. */
class PitchPicker : public UserControl {
public:
    explicit PitchPicker(const Rect& size) : UserControl(size) {}
    void notify(ISubject* subject, IMessage& message) override {
        const MutableCString& id = message.getID();
        if (id == "SelectPitch") {
            std::string line = std::to_string(message.getArg(0).asInt64()) + " " +
                               std::to_string(message.getArg(1).asInt64());
            // The velocity is optional. It is cut to three characters, so 0.800000 becomes "0.8"
            // and float rounding does not reach the comparison.
            if (message.getArgCount() > 2)
                line += " " + std::to_string(message.getArg(2).asDouble()).substr(0, 3);
            selected.push_back(line);
        } else if (id == "CanSelectPitch") {
            auto* answer = unknown_cast<Boxed::Variant>(message.getArg(0).asUnknown());
            // The answer travels back inside the boxed argument. When picking is not allowed the
            // box is left as it came, which the control takes as a no.
            if (answer && allow) answer->setVariant(Variant(1));
        } else {
            UserControl::notify(subject, message);
        }
    }
    std::vector<std::string> selected;
    bool allow = true;
};

TEST_F(PitchScaleViewTest, PressesWithTheSelectKeyPickThePitchAbove) {
    show();
    std::vector<std::pair<std::int32_t, std::string>> entries;
    const auto help = [&] {
        auto information = make<IHelpInformation>(kHelpInformationClass);
        EXPECT_TRUE(control().getHelp(*information, false));
        entries.clear();
        for (std::int32_t i = 0; i < information->countEntries(); ++i)
            entries.emplace_back(information->getCode(i), information->getText(i));
    };
    // Nobody above the keys: nothing to pick, no help line for it.
    help();
    EXPECT_EQ(entries.size(), 2u);
    // The temporary handler reference lives to the end of the full expression, so release() still
    // has a handler to end.
    release(*press(on(60), kLeftButton | 16), on(60));

    ObjectRef<IView> above = UserControl::make<PitchPicker>(Rect(0, 0, 1280, 300));
    ASSERT_NE(above, nullptr);
    auto* picker = static_cast<PitchPicker*>(static_cast<FakeNativeView*>(above.get())->getController());
    fake().parent = above.get();
    help();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[2], std::make_pair(0x10, std::string("Select notes of this Pitch")));
    picker->allow = false;
    help();
    EXPECT_EQ(entries.size(), 2u);

    // Bit 4 picks, bit 5 travels along; the note input's velocity comes last. A plain press picks nothing.
    release(*press(on(60)), on(60));
    const std::uint32_t picking = kLeftButton | 16 | 32;
    auto handler = press(on(62), picking);
    // The select bit is missing from this move, so pitch 63 is not picked although the gesture
    // began with it. The next move has it again and picks 64, and the release adds nothing.
    handler->track(MouseEvent::make(MouseEvent::kMove, on(63), kLeftButton), kMoveMoved);
    handler->track(MouseEvent::make(MouseEvent::kMove, on(64), picking), kMoveMoved);
    release(*handler, on(64));
    EXPECT_EQ(picker->selected, (std::vector<std::string>{"62 1 0.8", "64 1 0.8"}));
    // The parent is a local that goes before the fixture's view, so the link is cut while both
    // still exist.
    fake().parent = nullptr;
}

TEST_F(PitchScaleViewTest, NoteLabelsBoxEveryC) {
    show();
    ObjectRef<IView> labels = UserControl::make<NoteLabelView>(scale.get(), Rect(0, 0, 1280, 30));
    ASSERT_NE(labels, nullptr);
    auto* strip = static_cast<NoteLabelView*>(static_cast<FakeNativeView*>(labels.get())->getController());
    auto port = makeRef<test::RecordingPort>();
    ViewEvent drawing;
    drawing.port = port.get();
    drawing.rect = Rect(0, 0, 1280, 30);
    strip->draw(drawing);
    std::vector<std::string> texts;
    for (const auto& call : port->callsOf({"drawText"})) {
        texts.push_back(call.text);
        EXPECT_EQ(call.code, kAlignCenter) << "centred under the key";
    }
    // The Cs within the strip's 1280 pixels: C 2 at 279, C 3 at 639, C 4 at 999.
    EXPECT_EQ(texts, (std::vector<std::string>{"C 2", "C 3", "C 4"}));
    const std::int32_t c3 = scale->pitchToPixel(60);
    ASSERT_EQ(port->callsOf({"drawText"}).size(), 3u);
    // The box is the key's 30 pixels widened by 18 on each side, so C 3 at 639 gets 621 to 687.
    // Its bottom is 27 in a strip 30 high.
    EXPECT_EQ(port->callsOf({"drawText"})[1].rect, RectF(c3 - 18, 0, c3 + 30 + 18, 27));

    auto* fakeLabels = static_cast<FakeNativeView*>(labels.get());
    fakeLabels->invalidated.clear();
    scale->setOffset(scale->getOffset() - 30);
    EXPECT_EQ(fakeLabels->invalidated, std::vector<Rect>{Rect(0, 0, 1280, 30)});
}

TEST_F(PitchScaleViewTest, NoteLabelsShowWholeAtTheStripsEnds) {
    show();
    // Keys of 10 pixels under labels wider than that, in a strip that shows one C at a time.
    scale->setZoom(1.0 / 10.0);
    scale->setViewSize(100);
    style->setFont("textfont", Font("DejaVu Sans", 12));
    ObjectRef<IView> labels = UserControl::make<NoteLabelView>(scale.get(), Rect(0, 0, 100, 30));
    ASSERT_NE(labels, nullptr);
    auto* strip = static_cast<NoteLabelView*>(static_cast<FakeNativeView*>(labels.get())->getController());
    struct Case {
        const char* name;
        std::int32_t pitch;   // the one C in view
        const char* text;     // its label
        std::int32_t keyLeft; // where its key starts in the strip
    };
    // Each offset leaves a single C in the 100 pixels. For the right end it is 90 - 600 = -510,
    // which shows pitches 51 to 60, with the last key ending exactly at the edge.
    const Case cases[] = {
        {"scrolled fully left", 0, "C -2", 0},
        {"a C at the right end", 60, "C 3", 90},
        {"a C in the middle", 60, "C 3", 45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scale->setOffset(c.keyLeft - 10 * c.pitch);
        ASSERT_EQ(scale->pitchToPixel(c.pitch), c.keyLeft);
        // Draws the label on a canvas with room to spare, to learn how wide its ink is when
        // nothing cuts it.
        test::Canvas alone(200, 30, 1.0f, kColorWhite);
        alone.port->drawText(c.text, Rect(0, 0, 200, 27), Font("DejaVu Sans", 12), Brush(kColorBlack),
                             kAlignCenter);
        const Rect whole = test::inkBounds(alone.bitmap, kColorWhite);
        ASSERT_FALSE(whole.isEmpty());

        test::Canvas canvas(100, 30, 1.0f, kColorWhite);
        ViewEvent drawing;
        drawing.port = canvas.port.get();
        drawing.rect = Rect(0, 0, 100, 30);
        strip->draw(drawing);
        const Rect ink = test::inkBounds(canvas.bitmap, kColorWhite);
        EXPECT_NEAR(ink.width(), whole.width(), 1) << "the label is not cut";
        // Where it fits, it stays centred under its key.
        const double middle = c.keyLeft + 5.0;
        // For the key at 45 the middle is 50, so a label up to 100 wide is checked. At the ends
        // the middles are 5 and 95, and a label wider than 10 must shift to stay whole, so
        // centring is not expected.
        if (middle - whole.width() / 2.0 >= 0 && middle + whole.width() / 2.0 <= 100)
            EXPECT_NEAR((ink.left + ink.right) / 2.0, middle, 1.0);
    }
}

} // namespace
} // namespace tz
