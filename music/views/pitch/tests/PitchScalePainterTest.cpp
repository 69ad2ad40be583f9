/*
 * Checks where the keyboard and drum painters place the keys of a PitchScale, which pitch they
 * find under a point, and how they draw states, labels and markers. Nearly all cases use 30 pixels
 * per key, so expected rectangles follow from the pitch: across, the row of pitch p starts at 30p;
 * upwards, at 30(127 - p). Drawing goes to a recording port, whose calls are compared by
 * rectangle, colour and order, and in some tests to a canvas whose pixels are read back. Each test
 * builds its own scale and painter, so no state passes between tests.
 */
#include "music/views/pitch/PitchScalePainter.h"
#include "foundation/objects/core/ClassDescription.h"
#include "music/model/maps/MusicalScale.h"
#include "music/model/pitch/PitchInfoList.h"
#include "music/views/pitch/PitchScale.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/graphics/GraphicsHelper.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/graphics/testing/BitmapTesting.h"
#include "platform/gui/graphics/testing/RecordingPort.h"
#include "platform/gui/views/Theme.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tz {
namespace {

// The default fill of a pressed white key. A pressed black key is a different grey, 0x50, so the
// two must not be swapped in expectations.
constexpr Color kPressed{0x7F, 0x7F, 0x7F};
constexpr Color kBlack{0x48, 0x48, 0x48};

/** 30 pixels per key, offset 0; horizontal keyboards are 150 pixels high, vertical ones 150 wide. */
ObjectRef<PitchScale> keyboardScale(std::int32_t orientation) {
    // All 128 keys take 3840 pixels at this zoom, so a view size of 4000 holds the whole range.
    // Zoom is keys per pixel, the reciprocal of the row size.
    auto scale = makeRef<PitchScale>(orientation);
    scale->setViewSize(4000);
    scale->setZoom(1.0 / 30.0);
    return scale;
}

// The long side is 128 keys of 30 pixels. The short side of 150 gives the black keys their length:
// 65 % is 97.5, cut to 97.
const Rect kHorizontalView(0, 0, 3840, 150);
const Rect kVerticalView(0, 0, 150, 3840);

TEST(KeyboardScalePainter, KeyRectanglesOfAnOctaveOnBothAxes) {
    KeyboardScalePainter painter;
    auto horizontal = keyboardScale(1);
    // White keys 51, 49, 50, 52, 53, 53, 52 pixels; black keys keep the top 65 %.
    const std::vector<std::pair<std::int32_t, Rect>> across = {
        {60, Rect(1800, 0, 1851, 150)}, {61, Rect(1830, 0, 1860, 97)},  {62, Rect(1851, 0, 1900, 150)},
        {63, Rect(1890, 0, 1920, 97)},  {64, Rect(1900, 0, 1950, 150)}, {65, Rect(1950, 0, 2002, 150)},
        {66, Rect(1980, 0, 2010, 97)},  {67, Rect(2002, 0, 2055, 150)}, {69, Rect(2055, 0, 2108, 150)},
        {71, Rect(2108, 0, 2160, 150)}, {0, Rect(0, 0, 51, 150)},       {127, Rect(3802, 0, 3855, 150)},
    };
    // White keys are wider than their 30 pixel rows and share the octave's 360 pixels without
    // gaps, while black keys keep their exact row and overlap them. The rectangles are not clipped
    // to the view: pitch 127 ends at 3855 although the view ends at 3840.
    for (const auto& [pitch, rect] : across)
        EXPECT_EQ(painter.getKeyRect(pitch, *horizontal, kHorizontalView), rect) << "pitch " << pitch;

    // Upwards, low pitches lie at the bottom, so a white key grows towards smaller coordinates.
    // Pitch 60 is 51 pixels high as it is 51 wide across: 2040 - 51 = 1989, which is also where
    // pitch 62 ends.
    auto vertical = keyboardScale(0);
    // Pitch 60's row is 2010..2040; the C reaches 21 pixels up under C♯.
    const std::vector<std::pair<std::int32_t, Rect>> upwards = {
        {60, Rect(0, 1989, 150, 2040)},
        {61, Rect(0, 1980, 97, 2010)},
        {62, Rect(0, 1940, 150, 1989)},
        {0, Rect(0, 3789, 150, 3840)},
    };
    for (const auto& [pitch, rect] : upwards)
        EXPECT_EQ(painter.getKeyRect(pitch, *vertical, kVerticalView), rect) << "pitch " << pitch;

    // In row mode the black and white shapes disappear: each key is its own 30 pixel row over the
    // full short side, so pitch 61 is 150 high instead of 97 and pitch 60 loses its reach under
    // its neighbour.
    painter.rowMode = 1;
    EXPECT_EQ(painter.getKeyRect(61, *horizontal, kHorizontalView), Rect(1830, 0, 1860, 150));
    EXPECT_EQ(painter.getKeyRect(60, *vertical, kVerticalView), Rect(0, 2010, 150, 2040));
}

/** A key below a hidden one keeps its whole row: the hidden pitch maps onto that row and gives no edge. */
TEST(PitchScalePainter, AHiddenKeyLeavesTheRowBelowItWhole) {
    struct Case {
        const char* name;
        bool drums;
        std::int32_t orientation;
        std::vector<std::int32_t> hidden;
        std::int32_t pitch;
    };
    // The hidden key is the one whose pixel would normally close the tested row: the next higher
    // pitch across, the next lower one upwards. Hiding 127 or 0 covers the ends, where no further
    // key is left to supply that edge, and hiding 61 and 62 together covers a run.
    const Case cases[] = {
        {"keyboard rows, 61 hidden", false, 1, {61}, 60},
        {"keyboard rows, 61 and 62 hidden", false, 1, {61, 62}, 60},
        {"keyboard rows, the top hidden", false, 1, {127}, 126},
        {"keyboard rows upwards, 59 hidden", false, 0, {59}, 60},
        {"drums, 61 hidden", true, 1, {61}, 60},
        {"drums, the top hidden", true, 1, {127}, 126},
        {"drums upwards, 59 hidden", true, 0, {59}, 60},
        {"drums upwards, the bottom hidden", true, 0, {0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto scale = keyboardScale(c.orientation);
        for (const std::int32_t pitch : c.hidden)
            scale->setKeyHidden(pitch, true);
        KeyboardScalePainter keyboard;
        // Without row mode a white key would be wider than its row and the expected 30 pixels
        // would not hold. The drum painter draws rows without this setting.
        keyboard.rowMode = 1;
        DrumScalePainter drums;
        // The cast gives the conditional a common type. Both branches then name the existing
        // painter through its base, so no copy is made and the virtual calls still reach the
        // derived class.
        const PitchScalePainter& painter = c.drums ? static_cast<const PitchScalePainter&>(drums) : keyboard;
        // The start is read from the scale after hiding, because hidden keys may shift the rows.
        // What the case really tests is the far edge, which must lie exactly 30 pixels on.
        const std::int32_t edge = scale->pitchToPixel(c.pitch);
        const Rect expected =
            c.orientation == 1 ? Rect(edge, 0, edge + 30, 150) : Rect(0, edge, 150, edge + 30);
        EXPECT_EQ(painter.getKeyRect(c.pitch, *scale, c.orientation == 1 ? kHorizontalView : kVerticalView),
                  expected);
    }
}

TEST(KeyboardScalePainter, HitTestsFindBlackKeysFirst) {
    struct Case {
        std::int32_t orientation;
        std::int32_t rowMode;
        Point point;
        std::int32_t pitch;
    };
    // The points sit on the boundaries. Left edges belong to the key and bottom edges do not: x
    // 1829 is still pitch 60 and 1830 is 61, while at y 97, just below the black key, the same x
    // is 60 again. Upwards, y 1995 is in the row of 61, but at x 120 it is past the black key's 97
    // pixels and hits the C that reaches under it. Points outside the view on either axis give -1.
    const Case cases[] = {
        {1, 0, Point(1835, 50), 61},  {1, 0, Point(1835, 120), 60},  {1, 0, Point(1855, 120), 62},
        {1, 0, Point(1829, 96), 60},  {1, 0, Point(1830, 96), 61},   {1, 0, Point(1830, 97), 60},
        {1, 1, Point(1835, 120), 61}, {1, 0, Point(1835, 5000), -1}, {1, 0, Point(-40, 10), -1},
        {1, 0, Point(1835, -1), -1},  {0, 0, Point(50, 1995), 61},   {0, 0, Point(120, 1995), 60},
        {0, 0, Point(120, 1985), 62}, {0, 1, Point(120, 1995), 61},  {0, 0, Point(200, 1995), -1},
    };
    for (const Case& c : cases) {
        KeyboardScalePainter painter;
        painter.rowMode = c.rowMode;
        auto scale = keyboardScale(c.orientation);
        const Rect& view = c.orientation == 1 ? kHorizontalView : kVerticalView;
        EXPECT_EQ(painter.findPitch(*scale, view, c.point), c.pitch)
            << "orientation " << c.orientation << " row mode " << c.rowMode << " at " << c.point.x << ","
            << c.point.y;
    }
    // Drum rows have no short keys, so the point that finds the C below C♯ on a keyboard finds 61
    // here.
    auto scale = keyboardScale(1);
    DrumScalePainter drums;
    EXPECT_EQ(drums.findPitch(*scale, kHorizontalView, Point(1835, 120)), 61);
    EXPECT_EQ(drums.findPitch(*scale, kHorizontalView, Point(1835, 151)), -1);
}

TEST(KeyboardScalePainter, StateCodesAndTheirColours) {
    auto scale = keyboardScale(1);
    scale->setSelectionMode(1);
    scale->setKeyState(60, true);
    scale->setSelectedKey(62, false);
    scale->setHilitePitch(61);
    KeyboardScalePainter painter;
    struct Case {
        std::int32_t rowMode;
        bool withScale;
        std::int32_t pitch;
        std::uint8_t code;
        Color color;
    };
    // The high digit of a code is the kind of key and the low digit its state: 1 normal, 2
    // highlighted, 3 pressed, 4 selected. Kinds 1 and 2 are white and black. In row mode with a
    // shown scale they give way to 3 for the root, at 60 and again an octave up at 72, and 4 for
    // other keys. Pitch 61, for example, goes from 0x22 to 0x42 and keeps its highlight.
    const Case cases[] = {
        {0, false, 60, 0x13, kPressed},
        {0, false, 61, 0x22, Color(0x68, 0x68, 0x68)},
        {0, false, 62, 0x14, Color(0xAF, 0xAF, 0xAF)},
        {0, false, 63, 0x21, kBlack},
        {0, true, 60, 0x13, kPressed}, // kinds change only in row mode
        {1, false, 60, 0x13, kPressed},
        {1, true, 60, 0x33, Color(0x48, 0x81, 0xB5)},
        {1, true, 62, 0x44, Color(0x28, 0x5B, 0x8F)},
        {1, true, 61, 0x42, Color(0x34, 0x34, 0x34)},
        {1, true, 72, 0x31, Color(0x73, 0x73, 0x73)},
    };
    auto musical = makeRef<MusicalScale>();
    musical->setShowScale(true);
    for (const Case& c : cases) {
        painter.rowMode = c.rowMode;
        // One scale serves all the cases, so a case without a musical scale has to clear the one
        // set by an earlier case.
        scale->setMusicalScale(c.withScale ? musical.get() : nullptr);
        const std::uint8_t code = painter.getKeyState(*scale, c.pitch);
        EXPECT_EQ(code, c.code) << "pitch " << c.pitch << " row mode " << c.rowMode;
        EXPECT_EQ(painter.getStateColor(code), c.color) << "pitch " << c.pitch;
    }
    // Codes outside the table read as normal white keys.
    EXPECT_EQ(painter.getStateColor(0x00), painter.whiteKey);
    EXPECT_EQ(painter.getStateColor(0x97), painter.whiteKey);
}

TEST(PitchScalePainter, StyleValuesAndTheirDefaults) {
    ObjectRef<IVisualStyle> style = adoptRef(ZorvCreateVisualStyle("Keyboard"));
    // This one colour also sets a second: with no scale key colour in the style, the painter takes
    // three quarters of each channel, so 100, 40, 8 becomes 75, 30, 6.
    style->setColor("backcolor", Color(100, 40, 8));
    style->setColor("hiliteblackkey", Color(1, 2, 3));
    style->setColor("hiliteblack", Color(4, 5, 6)); // the older name is read last
    style->setMetric("notext", 1);
    // Metrics are floats but the offset is a whole number, and the fraction is cut off rather than
    // rounded: 3.9 gives 3.
    style->setMetric("textoffset", 3.9f);
    style->setMetric("forcepressedcolor", 1);
    KeyboardScalePainter painter;
    painter.loadStyle(*style);
    EXPECT_EQ(painter.rootKey, Color(100, 40, 8));
    EXPECT_EQ(painter.scaleKey, Color(75, 30, 6));
    EXPECT_EQ(painter.hiliteBlackKey, Color(4, 5, 6));
    EXPECT_EQ(painter.whiteKey, kColorWhite);
    EXPECT_FALSE(painter.showText);
    EXPECT_TRUE(painter.showMarkers);
    EXPECT_EQ(painter.textOffset, 3);
    EXPECT_TRUE(painter.forcePressedColor);

    style->setMetric("nomarker", 1);
    style->setColor("drums.pressed", Color(9, 9, 9));
    // Loading a style overwrites fields set by hand: this flag falls back to false because the
    // style does not name it. Set such fields after loadStyle.
    painter.alwaysScaleMarks = true;
    painter.loadStyle(*style);
    EXPECT_FALSE(painter.showMarkers);
    EXPECT_FALSE(painter.alwaysScaleMarks);
    // The drum painter reads names with the "drums." prefix, so one style can carry separate
    // colours for both painters.
    DrumScalePainter drums;
    drums.loadStyle(*style);
    EXPECT_EQ(drums.pressed, Color(9, 9, 9));

    for (const char* name : {"KeyboardScalePainter", "DrumScalePainter"}) {
        ObjectRef<Object> made = adoptRef(ClassList::instance().createObject(name));
        EXPECT_NE(unknown_cast<PitchScalePainter>(made->asUnknown()), nullptr) << name;
    }
    // Only the two concrete painters can be made by name; asking for their base gives null.
    EXPECT_EQ(ClassList::instance().createObject("PitchScalePainter"), nullptr);
}

TEST(KeyboardScalePainter, LabelsWithoutAFontOfTheStyleTakeTheDefaultFont) {
    const Font standard = ZorvGetGraphicsHelper().getDefaultFont();
    // The cases below need a default font larger than 9, otherwise a row of 9 pixels would not
    // shrink it and both sizes would look alike.
    ASSERT_GT(standard.size, 9.0f);
    ObjectRef<IVisualStyle> style = adoptRef(ZorvCreateVisualStyle("Keyboard")); // no "textfont"
    const struct {
        const char* label;
        bool styled;
        // Pixels per key. The label's font size is limited by it: 30 leaves the default size
        // unchanged, 9 reduces it to 9.
        std::int32_t row;
        float size;
    } cases[] = {
        {"a new painter, rows higher than the font", false, 30, standard.size},
        {"a new painter, rows lower than the font", false, 9, 9},
        {"a style without a font, rows higher than the font", true, 30, standard.size},
        {"a style without a font, rows lower than the font", true, 9, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        KeyboardScalePainter painter;
        if (c.styled) painter.loadStyle(*style);
        auto scale = keyboardScale(1);
        scale->setZoom(1.0 / c.row);
        auto port = makeRef<test::RecordingPort>();
        painter.drawScale(*scale, kHorizontalView, *port, kHorizontalView);
        const auto texts = port->callsOf({"drawText"});
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts[0].font.face, standard.face);
        EXPECT_FLOAT_EQ(texts[0].font.size, c.size);
    }
}

/** The fills of a recording whose device rectangle is exactly r. */
std::vector<Color> fillsAt(const test::RecordingPort& port, const RectF& r) {
    // The colours keep the order of the calls, so the last entry is the one left on top. Comparing
    // with a list of one colour also proves that the rectangle was filled exactly once.
    std::vector<Color> found;
    for (const auto& call : port.callsOf({"fillRect"}))
        if (call.rect == r) found.push_back(call.color);
    return found;
}

TEST(KeyboardScalePainter, ColourModeDrawsStatesTipsSeparatorsAndLabels) {
    auto scale = keyboardScale(1);
    scale->setKeyState(60, true);
    scale->setKeyState(61, true);
    scale->setHilitePitch(63);
    KeyboardScalePainter painter;
    auto port = makeRef<test::RecordingPort>();
    // The update area is exactly the octave from 60 to 71, which limits how many labels and lines
    // are recorded.
    painter.drawScale(*scale, kHorizontalView, *port, Rect(1800, 0, 2160, 150));

    EXPECT_EQ(fillsAt(*port, RectF(1800, 0, 1851, 150)), std::vector<Color>{kPressed});
    EXPECT_EQ(fillsAt(*port, RectF(1830, 0, 1860, 97)), std::vector<Color>{Color(0x50, 0x50, 0x50)});
    // The pressed black key has no tip strip; the hovered one has.
    EXPECT_TRUE(fillsAt(*port, RectF(1831, 92, 1859, 96)).empty());
    // The tip is the key's rectangle of 1890 to 1920 by 97, drawn in by a pixel at the sides and
    // bottom and 4 pixels high.
    EXPECT_EQ(fillsAt(*port, RectF(1891, 92, 1919, 96)), std::vector<Color>{painter.border});
    EXPECT_EQ(fillsAt(*port, RectF(1890, 0, 1920, 97)), std::vector<Color>{Color(0x68, 0x68, 0x68)});

    std::vector<RectF> lines;
    for (const auto& call : port->callsOf({"drawLine"}))
        lines.push_back(call.rect);
    // Below C♯ between C and D, and between E and F.
    EXPECT_NE(std::find(lines.begin(), lines.end(), RectF(1851, 97, 1851, 150)), lines.end());
    // No black key lies between E and F, so this line runs the full height, while the one at 1851
    // starts at 97 because C♯ covers the part above.
    EXPECT_NE(std::find(lines.begin(), lines.end(), RectF(1950, 0, 1950, 150)), lines.end());

    // Only the C is labelled, reading upwards from 1 pixel above the key's bottom.
    const auto texts = port->callsOf({"drawText"});
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "C 3");
    // A quarter turn: the text runs up the key from y 149, one pixel above its bottom at 150, and
    // starts at the key's left edge, 1800.
    EXPECT_EQ(texts[0].transform, Transform(0, -1, 1, 0, 1800, 149));
    EXPECT_EQ(texts[0].code, kAlignHCenter);

    painter.allWhiteKeyNames = true;
    // A fresh recording keeps the single label of the first pass out of the count. The seven
    // expected are the white keys of the octave.
    port = makeRef<test::RecordingPort>();
    painter.drawScale(*scale, kHorizontalView, *port, Rect(1800, 0, 2160, 150));
    EXPECT_EQ(port->callsOf({"drawText"}).size(), 7u);
}

TEST(KeyboardScalePainter, ThinUpdateAreasAreWidened) {
    auto scale = keyboardScale(1);
    KeyboardScalePainter painter;
    struct Case {
        Rect update;
        Rect clip;
    };
    // The area grows on all four sides by (16 - height) / 2 in whole pixels: height 4 gives 6, 13
    // and 14 both give 1, and 0 gives 8. At 15 the result is 0 and the area stays as it is. The
    // width is extended too, though it is already large.
    const Case cases[] = {
        {Rect(0, 70, 3840, 74), Rect(-6, 64, 3846, 80)}, {Rect(0, 70, 3840, 85), Rect(0, 70, 3840, 85)},
        {Rect(0, 70, 3840, 84), Rect(-1, 69, 3841, 85)}, {Rect(0, 70, 3840, 83), Rect(-1, 69, 3841, 84)},
        {Rect(0, 70, 3840, 70), Rect(-8, 62, 3848, 78)},
    };
    for (const Case& c : cases) {
        auto port = makeRef<test::RecordingPort>();
        painter.drawScale(*scale, kHorizontalView, *port, c.update);
        const auto clips = port->callsOf({"clipRect"});
        ASSERT_FALSE(clips.empty());
        EXPECT_EQ(clips[0].rect, RectF(c.clip)) << c.update.top << ".." << c.update.bottom;
    }
}

/** Four frames stacked, each a solid colour: normal, mouseover, pressed, selected. */
ObjectRef<IImage> framedImage(Color normal, Color hover, Color down, Color selected) {
    ObjectRef<IBitmap> strip = adoptRef(ZorvCreateBitmap(4, 16, kBitmapARGB32, 1.0f));
    ObjectRef<IGraphicsPort> port = adoptRef(strip->createPort());
    const Color colors[] = {normal, hover, down, selected};
    for (std::int32_t i = 0; i < 4; ++i)
        port->fillRect(RectF(0, 4.0f * i, 4, 4.0f * i + 4), Brush(colors[i]));
    port.reset();
    // The names are matched to the frames from top to bottom, so their order must follow the
    // colours above. Frame numbers in recorded calls count the same way: 0 normal, 1 mouseover, 2
    // pressed, 3 selected.
    const char* names[] = {"normal", "mouseover", "pressed", "selected"};
    return adoptRef(ZorvCreateFramedImage(strip.get(), 4, names, true));
}

TEST(KeyboardScalePainter, ImageModeDrawsFramesByInteraction) {
    auto scale = keyboardScale(1);
    scale->setHilitePitch(62);
    scale->setKeyState(64, true);
    ObjectRef<IVisualStyle> style = adoptRef(ZorvCreateVisualStyle("Keyboard"));
    auto white =
        framedImage(Color(250, 250, 250), Color(200, 220, 250), Color(150, 150, 150), Color(90, 90, 200));
    auto black = framedImage(Color(20, 20, 20), Color(60, 60, 90), Color(80, 80, 80), Color(20, 20, 120));
    style->setObject("whitekey", white.get());
    style->setObject("blackkey", black.get());
    // With this set, the pressed key is also filled with the pressed colour over its image, which
    // the checks of E below rely on.
    style->setMetric("forcepressedcolor", 1);
    KeyboardScalePainter painter;
    painter.loadStyle(*style);

    auto port = makeRef<test::RecordingPort>();
    painter.drawScale(*scale, kHorizontalView, *port, Rect(1800, 0, 2160, 150));
    std::string frames;
    for (const auto& call : port->callsOf({"drawImageFrame"}))
        if (call.rect.left >= 1840 && call.rect.left < 1920)
            frames +=
                std::to_string(static_cast<int>(call.rect.left)) + ":" + std::to_string(call.code) + " ";
    // White keys first from the highest (D hovered: frame 1), then the black keys; shortened by a pixel.
    EXPECT_EQ(frames, "1900:2 1851:1 1890:0 ");
    EXPECT_EQ(port->callsOf({"drawImageFrame"})[0].rect.top, 1);
    // The tint covers the E, 1900 to 1950, less one pixel on each side, so the edge of the image
    // stays visible.
    EXPECT_EQ(fillsAt(*port, RectF(1901, 1, 1949, 149)), std::vector<Color>{kPressed});

    // The same in pixels.
    test::Canvas canvas(400, 150, 1.0f, kColorBlack);
    ASSERT_TRUE(canvas);
    // Moves pitch 60 to the left edge of the canvas; hence the samples below subtract 1800 from
    // scale coordinates.
    canvas.port->addTransform(Transform::translation(-1800, 0));
    painter.drawScale(*scale, kHorizontalView, *canvas.port, Rect(1800, 0, 2200, 150));
    EXPECT_EQ(canvas.at(1870 - 1800, 120), Color(200, 220, 250)); // the hovered D
    // The pressed frame itself is a grey of 150. Reading 0x7F here shows that the tint was laid
    // over the frame and not under it.
    EXPECT_EQ(canvas.at(1920 - 1800, 120), kPressed);             // the pressed E, tinted
    EXPECT_EQ(canvas.at(1845 - 1800, 50), Color(20, 20, 20));     // C♯
}

TEST(KeyboardScalePainter, RowModeDrawsFullRowsOnTheBackColour) {
    auto scale = keyboardScale(1);
    auto musical = makeRef<MusicalScale>();
    // Each bit is a semitone above the root. 0xAB5 has bits 0, 2, 4, 5, 7, 9 and 11 set: the major
    // scale.
    musical->setSemitones(0xAB5);
    musical->setShowScale(true);
    scale->setMusicalScale(musical.get());
    KeyboardScalePainter painter;
    painter.rowMode = 1;
    test::Canvas canvas(360, 150, 1.0f, kColorWhite);
    ASSERT_TRUE(canvas);
    canvas.port->addTransform(Transform::translation(-1800, 0));
    painter.drawScale(*scale, kHorizontalView, *canvas.port, Rect(1800, 0, 2160, 150));
    // C is a root row, C♯ a scale row over the full height: no black key lies over a white one.
    EXPECT_EQ(canvas.at(1810 - 1800, 5), Color(0x73, 0x73, 0x73));
    EXPECT_EQ(canvas.at(1845 - 1800, 140), Color(0x4B, 0x4B, 0x4B));
    // The same colour near the top and the bottom proves the full row: on keyboard shapes the
    // point at y 140 would lie on the C.
    EXPECT_EQ(canvas.at(1845 - 1800, 10), Color(0x4B, 0x4B, 0x4B));
    // Separator lines in the back colour at each row's right edge.
    EXPECT_EQ(canvas.at(1830 - 1800, 60), kColorBlack);

    // Dark rows: labels inverted; degree names at the far end, note names at the near end of the roots.
    auto port = makeRef<test::RecordingPort>();
    painter.drawScale(*scale, kHorizontalView, *port, Rect(1800, 0, 2160, 150));
    std::vector<std::string> texts;
    for (const auto& call : port->callsOf({"drawText"})) {
        texts.push_back(call.text);
        EXPECT_EQ(call.color, kColorWhite) << call.text;
    }
    // Scale notes show their degree and the other five their note name. The root shows both, which
    // makes 13 labels for 12 keys, in rising pitch.
    EXPECT_EQ(texts, (std::vector<std::string>{"I", "C 3", "C# 3", "II", "D# 3", "III", "IV", "F# 3", "V",
                                               "G# 3", "VI", "A# 3", "VII"}));
}

TEST(KeyboardScalePainter, PitchInfoMarkersAndScaleMarks) {
    auto scale = keyboardScale(1);
    auto list = makeRef<PitchInfoList>();
    PitchInfo keySwitch;
    keySwitch.pitch = 60;
    keySwitch.flags = PitchInfo::kKeySwitch | PitchInfo::kActive;
    list->addPitchInfo(keySwitch);
    PitchInfo assigned;
    assigned.pitch = 62;
    assigned.flags = PitchInfo::kAssigned;
    list->addPitchInfo(assigned);
    scale->setPitchInfo(list->asUnknown());
    auto musical = makeRef<MusicalScale>();
    musical->setSemitones(0xAB5);
    // Snapping is enough to bring up the scale marks; showing the scale is not switched on here.
    musical->setSnapToScale(true);
    scale->setMusicalScale(musical.get());
    KeyboardScalePainter painter;
    auto port = makeRef<test::RecordingPort>();
    painter.drawScale(*scale, kHorizontalView, *port, Rect(1800, 0, 2160, 150));
    EXPECT_FALSE(fillsAt(*port, RectF(1800, 0, 1851, 4)).empty());     // key-switch strip
    EXPECT_FALSE(fillsAt(*port, RectF(1800, 144, 1851, 150)).empty()); // active strip
    // The last fill is compared because it is the one that stays visible if the strip is painted
    // more than once.
    EXPECT_EQ(fillsAt(*port, RectF(1851, 0, 1900, 4)).back(), painter.assigned);
    // E is in the scale and no key switch: its scale mark, trimmed on the left and bottom.
    EXPECT_EQ(fillsAt(*port, RectF(1902, 145, 1949, 148)), std::vector<Color>{painter.scaleMark});
    // The key switch gets no scale mark.
    EXPECT_TRUE(fillsAt(*port, RectF(1802, 145, 1850, 148)).empty());
}

TEST(KeyboardScalePainter, BadStyleValuesDrawWithinTheView) {
    auto scale = makeRef<PitchScale>(1);
    scale->setViewSize(300);
    // About ten pitches share each pixel, so most rows round to no width at all, and neither
    // drawing nor the search may depend on a row having one.
    scale->setZoom(10.0); // rows of a tenth of a pixel
    ObjectRef<IVisualStyle> style = adoptRef(ZorvCreateVisualStyle("Keyboard"));
    style->setMetric("minfontsize", -5);
    style->setMetric("textoffset", -1000);
    style->setFont("textfont", Font("", 400));
    KeyboardScalePainter painter;
    painter.loadStyle(*style);
    test::Canvas canvas(300, 40);
    ASSERT_TRUE(canvas);
    painter.drawScale(*scale, Rect(0, 0, 300, 40), *canvas.port, Rect(0, 0, 300, 40));
    DrumScalePainter drums;
    drums.loadStyle(*style);
    drums.drawScale(*scale, Rect(0, 0, 300, 40), *canvas.port, Rect(0, 0, 300, 40));
    // With several pitches on one pixel the exact answer is left open; the result only has to be a
    // valid pitch.
    const std::int32_t found = painter.findPitch(*scale, Rect(0, 0, 300, 40), Point(5, 5));
    EXPECT_GE(found, 0);
    EXPECT_LE(found, 127);
}

TEST(DrumScalePainter, DrawsPlainRowsWithTheirNames) {
    auto scale = keyboardScale(1);
    scale->setKeyState(61, true);
    auto list = makeRef<PitchInfoList>();
    PitchInfo kick;
    kick.pitch = 60;
    kick.name = String("Kick");
    list->addPitchInfo(kick);
    scale->setPitchInfo(list->asUnknown());
    ObjectRef<IVisualStyle> style = adoptRef(ZorvCreateVisualStyle("Keyboard"));
    style->setColor("drums.whitekey", Color(230, 230, 230));
    DrumScalePainter drums;
    drums.loadStyle(*style);
    EXPECT_EQ(drums.getKeyRect(61, *scale, kHorizontalView), Rect(1830, 0, 1860, 150));
    auto port = makeRef<test::RecordingPort>();
    drums.drawScale(*scale, kHorizontalView, *port, Rect(1800, 0, 1920, 150));
    // The whole update area gets one fill in the normal key colour, and only rows in another
    // state, such as the pressed 61, are painted over it.
    EXPECT_EQ(fillsAt(*port, RectF(1800, 0, 1920, 150)), std::vector<Color>{Color(230, 230, 230)});
    EXPECT_EQ(fillsAt(*port, RectF(1830, 0, 1860, 150)), std::vector<Color>{Color(0x50, 0x50, 0x50)});
    const auto texts = port->callsOf({"drawText"});
    // Four rows are drawn but only pitch 60 has a name in the list; rows without one stay
    // unlabelled.
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "Kick");
    // The closing outline follows the view and not the update area, so a partial redraw does not
    // leave a frame around the part it repaints.
    EXPECT_EQ(port->callsOf({"drawRect"}).back().rect, RectF(kHorizontalView));
}

} // namespace
} // namespace tz
