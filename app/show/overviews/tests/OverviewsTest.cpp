// The overview strips drawn into a recording port and into pixels: the layout of the arranger band, the
// section names and their colours, loop, markers, the set list's playback-mode icons and repeat counts,
// chords, and the zoom gestures.
#include "app/show/ArrangementComponent.h"
#include "app/show/DAWDataModel.h"
#include "app/show/TimeEntry.h"
#include "app/show/TransportTimeState.h"
#include "app/show/overviews/DAWShowTimeLineOverview.h"
#include "app/show/overviews/DAWTimeLineOverview.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/settings/Settings.h"
#include "music/views/timeline/TimeLine.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/graphics/GraphicsHelper.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/graphics/testing/RecordingPort.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/View.h"
#include "platform/gui/views/testing/GUITestFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#ifndef TZ_SCREENSHOT_DIR
// Used when the build names no directory; the path is relative, so the pictures then land below
// the directory the tests run in.
#define TZ_SCREENSHOT_DIR "screenshots"
#endif

namespace tz {
namespace {

/** An entry colour word (RGBA from the low byte up). */
constexpr std::uint32_t rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    // Red sits in the lowest byte, so the word reads backwards in hex: rgba(0, 0, 139) gives
    // 0xFF8B0000. The alpha byte is set to full.
    return r | (g << 8) | (b << 16) | 0xFF000000u;
}

// The flags go in as given. For set-list sections the callers put the playback mode at bit 20 and
// the repeat count in the top byte, from bit 24.
TimeEntry entry(std::uint32_t kind, double start, double end, const char* name, std::uint32_t color = 0,
                std::uint32_t flags = 0) {
    TimeEntry e;
    e.kind = kind;
    e.start = start;
    e.end = end;
    e.color = color;
    e.flags = flags;
    e.setName(name);
    return e;
}

// The entries are gathered in a separate list, which is handed over in one replaceWith. The list
// has a kind of its own besides that of its entries, so both have to be given.
// KeptIconsFollowTintAndStyle calls this again and again on one list and counts on the former
// entry being gone.
void setList(TimeEntryList& list, std::uint32_t kind, std::initializer_list<TimeEntry> entries) {
    TimeEntryList made;
    made.kind = kind;
    for (const TimeEntry& e : entries)
        made.add(e);
    list.replaceWith(made);
}

/** An arrangement at 1 second per pixel and a strip of it, with a style of its own. */
class Overviews : public test::GUITest {
protected:
    // With a zoom of 1 second per pixel and strips that start at 0, an entry's times can be read
    // directly as x coordinates in the expectations below.
    void SetUp() override {
        GUITest::SetUp();
        arrangement = makeRef<ArrangementComponent>(nullptr, &settings);
        arrangement->getTimeLine().setZoom(1.0);
        style = adoptRef(ZorvCreateVisualStyle("Overview"));
    }
    // The views go first because their controls were built on the bare arrangement pointer; the
    // arrangement goes before the base fixture takes down what lies under both.
    void TearDown() override {
        views.clear();
        arrangement = nullptr;
        GUITest::TearDown();
    }
    template <class T>
    T* make(const Rect& size) {
        // The caller gets a bare pointer. What the fixture holds is the reference to the control's
        // view in `views`, so the result must not be used after TearDown.
        auto* control = new T(arrangement.get(), size);
        views.push_back(adoptRef(control->getView()));
        style->retain(); // the value's reference
        Variant value;
        value.adoptObject(reinterpret_cast<IScriptable*>(static_cast<IUnknown*>(style.get())));
        EXPECT_TRUE(views.back()->setProperty(kViewVisualStyle, value));
        return control;
    }
    DAWDataModel& model() { return arrangement->getDataModel(); }

    // Declared before the arrangement, which is given its address: members are destroyed in
    // reverse order, so the settings outlive it.
    Settings settings{String("test")};
    ObjectRef<ArrangementComponent> arrangement;
    ObjectRef<IVisualStyle> style;
    std::vector<ObjectRef<IView>> views;
};

// Input and expected rectangles for one strip layout. The Rect values are left, top, right,
// bottom, so Rect(0, 16, 200, 70) starts at y 16 and is 54 high. `separateFont` tells which of the
// two arranger fonts the section name must use.
struct LayoutCase {
    const char* what;
    bool sections;
    float splitHeight;
    std::int32_t height;
    Rect arranger;
    Rect content;
    bool separateFont;
};

class OverviewLayout : public Overviews, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(OverviewLayout, BandAboveOrOverTheContent) {
    const LayoutCase& c = GetParam();
    // Without this entry the section list stays empty, and that alone makes the strip give up its
    // band and leave the whole height to the content.
    if (c.sections)
        setList(model().arrangerSections, TimeListKind::kArrangerSections,
                {entry(TimeListKind::kArrangerSections, 0, 100, "Verse", rgba(0, 0, 0))});
    style->setMetric("splitHeight", c.splitHeight);
    // The two fonts differ only in size, so the size found in the recorded text call shows which
    // of them the strip picked.
    style->setFont("arranger", Font("", 7));
    style->setFont("arranger.separate", Font("", 13));
    auto* overview = make<DAWTimeLineOverview>(Rect(0, 0, 200, c.height));
    Rect arranger, content;
    overview->getDrawRects(arranger, content);
    EXPECT_EQ(arranger, c.arranger);
    EXPECT_EQ(content, c.content);
    // Without sections there is no name to draw, so only the rectangles are compared.
    if (!c.sections) return;
    test::RecordingPort port;
    overview->drawLoop(port, arranger, Rect(0, 0, 200, c.height));
    const auto texts = port.callsOf({"drawText"});
    ASSERT_EQ(texts.size(), c.height > 0 ? 1u : 0u) << "a view of height 0 draws nothing";
    if (c.height > 0) {
        EXPECT_EQ(texts[0].font.size, c.separateFont ? 13 : 7);
    }
}

// A height of 40 lies under the split of 70, so an 8 pixel band covers content that keeps the full
// height. A height of exactly 70 already separates them: the band takes 16 and the content starts
// at 16. The empty view keeps its 16 pixel band as well, so its content ends at 0, above its own
// top.
INSTANTIATE_TEST_SUITE_P(
    Cases, OverviewLayout,
    ::testing::Values(
        LayoutCase{"no sections", false, 70, 40, Rect(), Rect(0, 0, 200, 40), false},
        LayoutCase{"thin band overlays", true, 70, 40, Rect(0, 0, 200, 8), Rect(0, 0, 200, 40), false},
        LayoutCase{"separate band", true, 70, 70, Rect(0, 0, 200, 16), Rect(0, 16, 200, 70), true},
        LayoutCase{"split 0 is always separate", true, 0, 20, Rect(0, 0, 200, 16), Rect(0, 16, 200, 20),
                   true},
        LayoutCase{"empty view", true, 0, 0, Rect(0, 0, 200, 16), Rect(0, 16, 200, 0), true}),
    test::CaseName());

// One section of a given width and colour, and whether its name is drawn and in which text colour.
// `textColor` counts only when `named` is set.
struct SectionCase {
    const char* what;
    double width; // seconds = pixels
    std::uint32_t color;
    bool named;
    std::uint32_t textColor; // 0xRRGGBB
};

class SectionText : public Overviews, public ::testing::WithParamInterface<SectionCase> {};

TEST_P(SectionText, NameNeedsRoomAndContrasts) {
    const SectionCase& c = GetParam();
    setList(model().arrangerSections, TimeListKind::kArrangerSections,
            {entry(TimeListKind::kArrangerSections, 10, 10 + c.width, "Chorus", c.color)});
    // The two text colours are near white and near black but neither is pure, so a match proves
    // the colour came from the style and not from a built-in default.
    style->setColor("arranger.textcolor", Color(250, 250, 250));
    style->setColor("arranger.textcolor.dark", Color(5, 5, 5));
    auto* overview = make<DAWTimeLineOverview>(Rect(0, 0, 200, 40));
    test::RecordingPort port;
    overview->drawLoop(port, Rect(0, 0, 200, 8), Rect(0, 0, 200, 40));
    const auto fills = port.callsOf({"fillRect"});
    ASSERT_EQ(fills.size(), 1u);
    // The section is filled over the full band height even when it is too narrow for a name.
    EXPECT_EQ(fills[0].rect, RectF(10, 0, static_cast<float>(10 + c.width), 8));
    const auto texts = port.callsOf({"drawText"});
    ASSERT_EQ(texts.size(), c.named ? 1u : 0u);
    if (!c.named) return;
    // The name starts 2 pixels right of the section's left edge at 10.
    EXPECT_EQ(texts[0].rect.left, 12);
    // The mask leaves out the alpha byte. The expected colours are greys with three equal bytes,
    // so the byte order of the word makes no difference.
    EXPECT_EQ(texts[0].color.toWord() & 0xFFFFFF, c.textColor & 0xFFFFFF);
}

// The widths 21 and 22 pin the exact limit for a name. For the brown, the usual contrast formula
// gives about 4.1:1 with the dark text and about 4.8:1 with the light one, so only the light text
// reaches 4.5:1.
INSTANTIATE_TEST_SUITE_P(
    Cases, SectionText,
    ::testing::Values(SectionCase{"21 wide has no name", 21, rgba(0, 0, 0), false, 0},
                      SectionCase{"22 wide is named", 22, rgba(0, 0, 0), true, 0xFAFAFA},
                      SectionCase{"white gets dark text", 60, rgba(255, 255, 255), true, 0x050505},
                      SectionCase{"dark blue gets light text", 60, rgba(0, 0, 139), true, 0xFAFAFA},
                      // Light by luminance, but the dark text falls short of 4.5:1 there.
                      SectionCase{"a middle brown gets the light text that reads", 60, rgba(0x8A, 0x6B, 0x32),
                                  true, 0xFAFAFA}),
    test::CaseName());

TEST_F(Overviews, ContentLoopAndMarkers) {
    // Markers are points, so start and end are equal. Against the first update, 0 to 100, they lie
    // inside, exactly on the right edge, and outside.
    setList(model().markers, TimeListKind::kMarkers,
            {entry(TimeListKind::kMarkers, 50, 50, "Bridge"), entry(TimeListKind::kMarkers, 100, 100, "Edge"),
             entry(TimeListKind::kMarkers, 150, 150, "Outside")});
    style->setColor("loopActive", Color(0, 0, 200));
    style->setColor("loopOff", Color(200, 200, 200));
    style->setColor("marker", Color(0, 255, 0));
    style->setMetric("marker.text", 1);
    auto* overview = make<DAWTimeLineOverview>(Rect(0, 0, 200, 40));
    overview->readStyle();
    TransportTimeState& state = arrangement->getTimeState();
    // The state hands out its loop ends as const references. Writing through them places the loop
    // at 120 to 180 and leaves its on/off state alone, which the second drawing needs to find the
    // "loopOff" colour.
    const_cast<MediaTime&>(state.getLoopStart()).setValue(120);
    const_cast<MediaTime&>(state.getLoopEnd()).setValue(180);

    test::RecordingPort port;
    // The content is the whole strip but the update covers only its left half, so this drawing
    // shows what gets skipped outside the update.
    overview->drawContent(port, Rect(0, 0, 200, 40), Rect(0, 0, 100, 40));
    std::vector<std::string> drawn; // the ruler's labels left out
    for (const auto& call : port.callsOf({"fillRect", "drawText"}))
        if (call.operation == "fillRect" || call.code == 17)
            drawn.push_back(call.operation + " " + std::to_string(static_cast<int>(call.rect.left)) + " " +
                            call.text);
    // Each string is operation, left edge and text, so the order of the calls is checked too. A
    // marker at 50 has its line from 49 and its name from 52; a fill carries no text, hence the
    // trailing space.
    EXPECT_EQ(drawn, (std::vector<std::string>{"fillRect 49 ", "drawText 52 Bridge", "fillRect 99 ",
                                               "drawText 102 Edge"}))
        << "the loop lies right of the update: nothing; the marker on the right edge is drawn";
    const auto texts = port.callsOf({"drawText"});
    // Looked up by its text, since the recorded calls also hold the ruler's labels.
    const auto marker =
        std::find_if(texts.begin(), texts.end(), [](const auto& call) { return call.text == "Bridge"; });
    ASSERT_NE(marker, texts.end());
    // The recording port's text is 6 pixels a letter here: "Bridge" takes 36, plus 5 makes 41, so
    // the rectangle runs from 52 to 93.
    EXPECT_EQ(marker->rect, RectF(52, 0, 52 + 6 * 6.0f + 5, 20)) << "text width plus 5, half the height";

    // The loop inside the update, the transport's loop off.
    port.clear();
    overview->drawContent(port, Rect(0, 0, 200, 40), Rect(100, 0, 200, 40));
    const auto fills = port.callsOf({"fillRect"});
    ASSERT_FALSE(fills.empty());
    // The loop must be the first fill, so that the markers drawn after it stay visible on top. It
    // takes the full height of the strip.
    EXPECT_EQ(fills[0].rect, RectF(120, 0, 180, 40));
    EXPECT_EQ(fills[0].color.toWord() & 0xFFFFFF, Color(200, 200, 200).toWord() & 0xFFFFFF);

    // A view of width 0 draws nothing.
    auto* empty = make<DAWTimeLineOverview>(Rect(0, 0, 0, 40));
    port.clear();
    // The update is still 200 wide, so it is the empty width of the view that stops the drawing.
    empty->drawContent(port, Rect(0, 0, 0, 40), Rect(0, 0, 200, 40));
    EXPECT_TRUE(port.callsOf({"fillRect", "drawText"}).empty());
}

/** "playbackModeIcon": five 12 × 12 frames of a white square. */
ObjectRef<IImage> modeIcon(bool withLoopContinue) {
    // The strip is 5 frames of 12 pixels, 60 in all. Opaque white lets a tint come out as its own
    // colour, which the pixel test of the kept icons reads back.
    ObjectRef<IBitmap> strip = adoptRef(ZorvCreateBitmap(60, 12, kBitmapARGB32, 1));
    for (std::int32_t y = 0; y < 12; ++y)
        for (std::int32_t x = 0; x < 60; ++x)
            strip->setPixel(x, y, Color(255, 255, 255, 255));
    // The place of a name in this array is also the mode number that uses it, 0 to 4. Renaming the
    // fourth frame to "other" keeps five frames but takes "loop+continue" away, which forces the
    // strip to fall back to "loop".
    const char* names[] = {"continue", "stop", "loop", withLoopContinue ? "loop+continue" : "other", "skip"};
    return adoptRef(ZorvGetGraphicsHelper().createFramedImage(strip.get(), 5, names, false));
}

// One section with a playback mode and repeat count, and what must be drawn for it. `repeat` is
// packed into a single byte, so it has to lie between -128 and 127.
struct ModeCase {
    const char* what;
    std::int32_t mode;
    double width;
    std::int32_t height;
    bool withLoopContinue;
    std::int32_t repeat;
    bool icon;
    const char* count; // null: none
};

class PlaybackModes : public Overviews, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(PlaybackModes, IconAndRepeatCount) {
    const ModeCase& c = GetParam();
    // Mode 3 with count 2 packs to 0x02300000. A count of -128 becomes the byte 0x80 and so
    // 0x80000000; the case that expects the text "-128" shows that the strip reads the byte back
    // as signed.
    const std::uint32_t flags = (static_cast<std::uint32_t>(c.mode) << 20) |
                                (static_cast<std::uint32_t>(static_cast<std::uint8_t>(c.repeat)) << 24);
    setList(model().sections, TimeListKind::kSections,
            {entry(TimeListKind::kSections, 0, c.width, "Intro", rgba(20, 20, 20), flags)});
    style->setObject("playbackModeIcon", modeIcon(c.withLoopContinue).get());
    auto* overview = make<DAWShowTimeLineOverview>(Rect(0, 0, 200, c.height));
    Rect arranger, content;
    overview->getDrawRects(arranger, content);
    // The set-list strip has no content area of its own: the band is the whole view, whatever its
    // height.
    EXPECT_EQ(arranger, Rect(0, 0, 200, c.height));
    EXPECT_TRUE(content.isEmpty());
    test::RecordingPort port;
    overview->drawLoop(port, arranger, arranger);
    const auto images = port.callsOf({"drawImage"});
    EXPECT_EQ(images.size(), c.icon ? 1u : 0u);
    std::vector<std::string> texts;
    for (const auto& call : port.callsOf({"drawText"}))
        texts.push_back(call.text);
    std::vector<std::string> expected;
    // The name follows the same limit as the icon: both are there at 40 pixels and both are gone
    // at 39.
    if (c.width > 39) expected.push_back("Intro");
    if (c.count) expected.push_back(c.count);
    EXPECT_EQ(texts, expected);
    if (c.icon) {
        // Sections take the upper half less one pixel. For a height of 40 that is 20 - 1 = 19 with
        // the middle at 9, so a 12 pixel icon spans y 3 to 15, and x 88 to 100 at the right end of
        // a section 100 wide.
        const std::int32_t h = c.height / 2 - 1, middle = h / 2;
        EXPECT_EQ(images[0].rect, RectF(static_cast<float>(c.width - 12), static_cast<float>(middle - 6),
                                        static_cast<float>(c.width), static_cast<float>(middle + 6)));
    }
}

// The count shows only for mode 3 and only in the tall strip: the same count of 2 is left out at a
// height of 40 and drawn at 80. Modes 5 and 7 still fit the flag bits but have no frame, so the
// section keeps its name and gets no icon.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlaybackModes,
    ::testing::Values(ModeCase{"continue", 0, 100, 40, true, 0, true, nullptr},
                      ModeCase{"stop", 1, 100, 40, true, 0, true, nullptr},
                      ModeCase{"loop", 2, 100, 40, true, 0, true, nullptr},
                      ModeCase{"loop and continue, short", 3, 100, 40, true, 2, true, nullptr},
                      ModeCase{"loop and continue, tall", 3, 100, 80, true, 2, true, "2"},
                      ModeCase{"falls back to loop", 3, 100, 80, false, -128, true, "-128"},
                      ModeCase{"largest count", 3, 100, 80, true, 127, true, "127"},
                      ModeCase{"skip", 4, 100, 40, true, 0, true, nullptr},
                      ModeCase{"mode 5 no icon", 5, 100, 40, true, 0, false, nullptr},
                      ModeCase{"mode 7 no icon", 7, 100, 40, true, 0, false, nullptr},
                      ModeCase{"40 wide", 0, 40, 40, true, 0, true, nullptr},
                      ModeCase{"39 wide nothing", 0, 39, 40, true, 0, false, nullptr}),
    test::CaseName());

TEST_F(Overviews, ChordsUseTheLowerHalfWithoutSections) {
    setList(model().chords, TimeListKind::kChords,
            {entry(TimeListKind::kChords, 0, 60, "Am7", rgba(40, 40, 90))});
    auto* overview = make<DAWShowTimeLineOverview>(Rect(0, 0, 200, 41));
    test::RecordingPort port;
    overview->drawLoop(port, Rect(0, 0, 200, 41), Rect(0, 0, 200, 41));
    const auto fills = port.callsOf({"fillRect"});
    ASSERT_EQ(fills.size(), 1u);
    // With a height of 41 the half is 20 by integer division. The chords start there and are 20 -
    // 1 = 19 high, ending at 39. The upper half stays free although the list of sections is empty.
    EXPECT_EQ(fills[0].rect, RectF(0, 20, 60, 39));
    ASSERT_EQ(port.callsOf({"drawText"}).size(), 1u);
}

// A sequence of gesture events and the zoom that must result. `handled` is the answer expected
// from each event of the sequence, and `expected` is the time per pixel after the last one.
struct ZoomCase {
    const char* what;
    bool handled;
    std::uint32_t kind;
    std::vector<std::pair<std::uint32_t, float>> phases; // phase, amount
    double expected;
};

class ZoomGestures : public Overviews, public ::testing::WithParamInterface<ZoomCase> {};

TEST_P(ZoomGestures, FollowThePinch) {
    const ZoomCase& c = GetParam();
    auto* overview = make<DAWTimeLineOverview>(Rect(0, 0, 200, 40));
    // Replaces the fixture's zoom of 1.0 so that a case that must change nothing, expected at 0.5,
    // differs from the default of 0.02 that a double tap sets.
    arrangement->getTimeLine().setZoom(0.5);
    for (const auto& [phase, amount] : c.phases) {
        GestureEvent event;
        // Kind and phase share one code word, so the strip has to separate them again.
        event.code = c.kind | phase;
        event.amount = amount;
        EXPECT_EQ(overview->onGesture(event), c.handled);
    }
    EXPECT_DOUBLE_EQ(arrangement->getTimeLine().getTimePerPixel(), c.expected);
}

// Amounts that no comparison with zero would sort out reliably: a NaN compares false with
// everything, and infinity is positive.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Amounts are scales measured from the start of the gesture, not from the event before: after 2
// gives 0.5 / 2 = 0.25, the final 4 gives 0.5 / 4 = 0.125 and not 0.25 / 4. Unusable scales leave
// the zoom at 0.5 but are still reported as handled; only the foreign kind is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZoomGestures,
    ::testing::Values(ZoomCase{"double tap default", true, GestureEvent::kDoubleTap, {{0, 0}}, 0.02},
                      ZoomCase{"pinch out",
                               true,
                               GestureEvent::kZoom,
                               {{GestureEvent::kBegin, 1}, {GestureEvent::kChange, 2}},
                               0.25},
                      ZoomCase{
                          "pinch from the start",
                          true,
                          GestureEvent::kZoom,
                          {{GestureEvent::kBegin, 1}, {GestureEvent::kChange, 2}, {GestureEvent::kEnd, 4}},
                          0.125},
                      ZoomCase{"scale 0 changes nothing",
                               true,
                               GestureEvent::kZoom,
                               {{GestureEvent::kBegin, 1}, {GestureEvent::kChange, 0}},
                               0.5},
                      ZoomCase{"negative changes nothing",
                               true,
                               GestureEvent::kZoom,
                               {{GestureEvent::kBegin, 1}, {GestureEvent::kChange, -2}},
                               0.5},
                      ZoomCase{"not finite changes nothing",
                               true,
                               GestureEvent::kZoom,
                               {{GestureEvent::kBegin, kNaN}, {GestureEvent::kChange, kInf}},
                               0.5},
                      ZoomCase{"other kinds are not the strips",
                               false,
                               GestureEvent::kRotate,
                               {{GestureEvent::kBegin, 2}},
                               0.5}),
    test::CaseName());

/** The strip keeps its tinted icons between drawings: a new entry colour (another tint) and another icon in
    the style must still show at once. */
TEST_F(Overviews, KeptIconsFollowTintAndStyle) {
    // One strip serves all the drawings below. A new one for each would start without kept icons
    // and prove nothing.
    auto* overview = make<DAWShowTimeLineOverview>(Rect(0, 0, 200, 40));
    const auto iconPixel = [&](std::uint32_t color) {
        setList(model().sections, TimeListKind::kSections,
                {entry(TimeListKind::kSections, 0, 120, "Intro", color, 0)});
        ObjectRef<IBitmap> bitmap = adoptRef(ZorvCreateBitmap(200, 40, kBitmapARGB32, 1));
        // The port lives only inside this statement, so it is released before the pixel is read.
        if (ObjectRef<IGraphicsPort> port = adoptRef(bitmap->createPort()))
            overview->drawLoop(*port, Rect(0, 0, 200, 40), Rect(0, 0, 200, 40));
        return bitmap->getPixel(114, 9).toWord() & 0xFFFFFF; // the icon's middle: (108, 3, 120, 15)
    };
    style->setColor("arranger.textcolor", Color(250, 250, 250));
    style->setColor("arranger.textcolor.dark", Color(5, 5, 5));
    style->setObject("playbackModeIcon", modeIcon(true).get());
    // White, dark blue and white again: the third drawing returns to a tint used before, which
    // catches an icon kept from the drawing in between.
    EXPECT_EQ(iconPixel(rgba(255, 255, 255)), 0x050505u) << "dark on white";
    EXPECT_EQ(iconPixel(rgba(0, 0, 139)), 0xFAFAFAu) << "light on dark blue";
    EXPECT_EQ(iconPixel(rgba(255, 255, 255)), 0x050505u) << "dark again";

    // Nothing is painted into this bitmap, so its frames are transparent. Size, frame count and
    // names match the first icon, so only the image itself tells the strip that something changed.
    ObjectRef<IBitmap> clear = adoptRef(ZorvCreateBitmap(60, 12, kBitmapARGB32, 1));
    const char* names[] = {"continue", "stop", "loop", "loop+continue", "skip"};
    style->setObject(
        "playbackModeIcon",
        ObjectRef<IImage>(adoptRef(ZorvGetGraphicsHelper().createFramedImage(clear.get(), 5, names, false)))
            .get());
    EXPECT_EQ(iconPixel(rgba(255, 255, 255)), 0xFFFFFFu) << "a transparent icon leaves the entry's colour";
}

/** The set-list strip in pixels: sections with their icons over chords. */
TEST_F(Overviews, SetListStripPicture) {
    // The flags give the sections modes 0, 2, 3 and 1 in turn, and "Chorus" a repeat count of 2,
    // so four different icons and one count appear in the picture.
    setList(model().sections, TimeListKind::kSections,
            {entry(TimeListKind::kSections, 0, 120, "Intro", rgba(40, 90, 160), 0),
             entry(TimeListKind::kSections, 120, 300, "Verse", rgba(230, 200, 60), 2u << 20),
             entry(TimeListKind::kSections, 300, 480, "Chorus", rgba(180, 50, 60), (3u << 20) | (2u << 24)),
             entry(TimeListKind::kSections, 480, 600, "Outro", rgba(60, 140, 80), 1u << 20)});
    setList(model().chords, TimeListKind::kChords,
            {entry(TimeListKind::kChords, 0, 150, "C", rgba(50, 50, 60)),
             entry(TimeListKind::kChords, 150, 300, "Am", rgba(70, 70, 80)),
             entry(TimeListKind::kChords, 300, 450, "F", rgba(50, 50, 60)),
             entry(TimeListKind::kChords, 450, 600, "G", rgba(70, 70, 80))});
    style->setObject("playbackModeIcon", modeIcon(true).get());
    style->setFont("arranger.separate", Font("", 14));
    // At a height of 80 the sections fill y 0 to 39 and the chords start at 40, which is why the
    // pixels below are taken at y 10 and 19 for sections and at 60 for a chord.
    auto* overview = make<DAWShowTimeLineOverview>(Rect(0, 0, 600, 80));
    ObjectRef<IBitmap> bitmap = adoptRef(ZorvCreateBitmap(600, 80, kBitmapARGB32, 1));
    ObjectRef<IGraphicsPort> port = adoptRef(bitmap->createPort());
    // The strip paints only its entries, so the gaps between them would stay unpainted without
    // this background.
    port->fillRect(RectF(0, 0, 600, 80), Brush(Color(28, 30, 36)));
    overview->drawLoop(*port, Rect(0, 0, 600, 80), Rect(0, 0, 600, 80));
    // Releases the port before the pixels are read and the file is written.
    port = nullptr;
    EXPECT_EQ(bitmap->getPixel(60, 10).toWord() & 0xFFFFFF, Color(40, 90, 160).toWord() & 0xFFFFFF);
    // x 400 falls into the chord "F", which runs from 300 to 450.
    EXPECT_EQ(bitmap->getPixel(400, 60).toWord() & 0xFFFFFF, Color(50, 50, 60).toWord() & 0xFFFFFF);
    // The loop icon of "Verse" drawn dark on its light colour, at the right end.
    EXPECT_EQ(bitmap->getPixel(294, 19).toWord() & 0xFFFFFF, 0u);
    // The error code keeps a failure from throwing. It is not looked at, because a directory that
    // cannot be made shows up when the picture is written.
    std::error_code error;
    std::filesystem::create_directories(TZ_SCREENSHOT_DIR, error);
    const std::string path = std::string(TZ_SCREENSHOT_DIR) + "/setlist-overview@1x.png";
    EXPECT_TRUE(ZorvWritePngFile(bitmap.get(), path.c_str())) << path;
}

// Peers find it by this identifier.
TEST(DesignIdentifiers, IChordPainterIsTheAgreedOne) {
    // The identifier is compared as text, braces included, so a change to a single digit of it
    // fails here.
    String text;
    IChordPainter::iid.toString(text);
    EXPECT_EQ(text.toUTF8(), "{9DE6FF33-AB31-47B1-8793-4BA0403225F8}");
}

} // namespace
} // namespace tz
