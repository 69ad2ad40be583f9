/*
 * Paints the keys of a pitch scale as a piano keyboard, as plain rows or as drum rows, and finds
 * the pitch under a point. A style is loaded into colours, images and metrics first; drawing and
 * hit testing then build one rectangle per shown row through makeKeyRects, which asks the concrete
 * painter for its geometry, so that what is drawn and what is hit agree. Each key's state is
 * packed into one byte, kind in the high four bits and interaction in the low four, and that byte
 * picks both the fill colour and the image frame. The painters keep no state about the scale:
 * pressed, hovered, selected and hidden keys are read from it on every call.
 */
#include "music/views/pitch/PitchScalePainter.h"

#include "foundation/objects/core/String.h"
#include "music/model/maps/MusicalScale.h"
#include "music/model/pitch/PitchInfoList.h"
#include "music/views/pitch/PitchScale.h"
#include "platform/gui/graphics/GraphicsHelper.h"
#include "platform/gui/graphics/GraphicsObjects.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/views/Theme.h"
#include "platform/system/threads/MainThread.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace tz {

DEFINE_CLASS_ABSTRACT(PitchScalePainter, Object, "PitchScalePainter");
DEFINE_CLASS(KeyboardScalePainter, PitchScalePainter, "KeyboardScalePainter");
DEFINE_CLASS(DrumScalePainter, PitchScalePainter, "DrumScalePainter");

CLASS_INITIALIZER(PitchScalePainter) =
    ClassDescription::Initializer(PitchScalePainter::typeInfo).classNamespace("Music").registerClass();
CLASS_INITIALIZER(KeyboardScalePainter) =
    ClassDescription::Initializer(KeyboardScalePainter::typeInfo).classNamespace("Music").registerClass();
CLASS_INITIALIZER(DrumScalePainter) =
    ClassDescription::Initializer(DrumScalePainter::typeInfo).classNamespace("Music").registerClass();

namespace {

bool horizontalAxis(const PitchScale& scale) { return scale.getOrientation() == 1; }

std::int32_t pitchClass(std::int32_t pitch) { return PitchScale::pitchClass(pitch); }

// Converts towards zero. The clamp comes before the cast because casting a double outside the
// int32 range is undefined, and NaN would pass through the clamp unchanged, so it is answered
// first with 0.
std::int32_t truncated(double x) {
    if (std::isnan(x)) return 0;
    return static_cast<std::int32_t>(std::clamp(x, -2147483648.0, 2147483647.0));
}

/** The far edge of a pitch's row: the near edge of the next shown row, upwards (step 1, a horizontal axis)
    or downwards (step -1, a vertical one); the pitch's own edge plus a row when no shown row follows. A
    hidden neighbour has no row of its own and maps onto this one, so it cannot give the edge. */
std::int32_t farEdge(const PitchScale& scale, std::int32_t pitch, std::int32_t step, std::int32_t rowSize)
    TZ_REQUIRES(theMainThread) {
    // Walks over hidden neighbours until a shown one is found. With pitch 61 hidden, the far edge
    // of 60 on a horizontal axis is the left edge of 62. On a vertical axis the step is -1, since
    // the top edge of the next lower pitch is the bottom edge of this one.
    for (std::int32_t next = pitch + step; next >= 0 && next < PitchScale::kKeyCount; next += step)
        if (!scale.isKeyHidden(next)) return scale.pitchToPixel(next);
    // Reached at the last shown row in the direction of the step, where no neighbour can supply an
    // edge.
    return scale.pitchToPixel(pitch) + rowSize;
}

// pitchToPixel gives the marker value with either sign for a pitch without a row, so both must be
// tested before the number is used as a coordinate.
bool isFarOutside(std::int32_t pixel) {
    return pixel == PitchScale::kFarOutside || pixel == -PitchScale::kFarOutside;
}

// Empty rectangles are dropped here, so callers can compute strips and insets without checking
// first that the key has room for them.
void fill(IGraphicsPort& graphics, const Rect& rect, Color color) {
    if (!rect.isEmpty()) graphics.fillRect(RectF(rect), Brush(color));
}

void line(IGraphicsPort& graphics, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
          Color color) {
    graphics.drawLine(PointF(static_cast<float>(x1), static_cast<float>(y1)),
                      PointF(static_cast<float>(x2), static_cast<float>(y2)), Pen(color, 1.0f));
}

/** Whether a line's box comes within 1 pixel of the area. */
bool nearArea(const Rect& area, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
    // The box is widened because a straight line has no extent of its own in one direction: a
    // vertical line at x = 10 gives a box from 9 to 12, which can intersect an area where a box of
    // zero width could not.
    const Rect box(std::min(x1, x2) - 1, std::min(y1, y2) - 1, std::max(x1, x2) + 2, std::max(y1, y2) + 2);
    return box.intersects(area);
}

Rect inset(const Rect& r, std::int32_t by) {
    return Rect(r.left + by, r.top + by, r.right - by, r.bottom - by);
}

/** A colour word from the style: the colour under the key, else the default. */
Color readColor(const IVisualStyle& style, const char* key, Color fallback) {
    return style.getColor(key, fallback);
}

/** Red, green and blue times factor, truncated and held to 255; alpha kept. */
Color scaled(Color c, double factor) {
    // Clamped before the cast, which drops the fraction: 200 times 0.75000006 gives 150, and 255
    // gives 191.
    const auto channel = [factor](std::uint8_t v) {
        return static_cast<std::uint8_t>(std::clamp(static_cast<double>(v) * factor, 0.0, 255.0));
    };
    return Color(channel(c.red), channel(c.green), channel(c.blue), c.alpha);
}

// The share of a black row taken by the white key above it, by pitch class (D, E, G, A, B).
double lowerFactor(std::int32_t pitch) {
    // C and F fall under the default because the key below each of them is white, so there is no
    // black row to share. Black keys also give 0.
    switch (pitchClass(pitch)) {
    case 2:
        return 0.31;
    case 4:
        return 0.68;
    case 7:
        return 0.28;
    case 9:
        return 0.5;
    case 11:
        return 0.73;
    default:
        return 0;
    }
}

/** The next white key's pitch class after a white key (C to D, ... A to B); -1 after E and B. */
std::int32_t nextWhiteClass(std::int32_t pitch) {
    // The answer is a pitch class and not a pitch, which is enough for lowerShare, as that looks
    // at the class alone. E and B have no black key above them, so nothing is shared there.
    switch (pitchClass(pitch)) {
    case 0:
        return 2;
    case 2:
        return 4;
    case 5:
        return 7;
    case 7:
        return 9;
    case 9:
        return 11;
    default:
        return -1;
    }
}

} // namespace

// ---- PitchScalePainter -----------------------------------------------------------------------------------

PitchScalePainter::PitchScalePainter() : textFont(ZorvGetGraphicsHelper().getDefaultFont()) {
    TZ_ASSERT_MAIN_THREAD();
}

PitchScalePainter::PitchScalePainter(const PitchScalePainter& other) = default;

// One bit per pitch class, set for 1, 3, 6, 8 and 10. Pitch 61 has class 1 and tests bit 1, so it
// is black; pitch 64 has class 4 and is white. The class is 0..11 for any pitch, so the shift
// stays in range for negative pitches too.
bool PitchScalePainter::isBlackKey(std::int32_t pitch) {
    constexpr std::uint16_t kBlack = (1 << 1) | (1 << 3) | (1 << 6) | (1 << 8) | (1 << 10);
    return (kBlack >> pitchClass(pitch) & 1) != 0;
}

// Names the image frame for a state code. Only the interaction bits count, as the kind of key is
// already expressed by which image is drawn; anything unknown gets the normal frame.
const char* PitchScalePainter::frameName(std::uint8_t code) {
    switch (interactionOf(code)) {
    case kHovered:
        return "mouseover";
    case kPressed:
        return "pressed";
    case kSelected:
        return "selected";
    default:
        return "normal";
    }
}

// Most entries use the field's present value as their default, so a key missing from the style
// leaves the colour or metric as it was. The background, root and scale colours are the exception:
// they are worked out afresh on every load.
void PitchScalePainter::loadStyle(const IVisualStyle& style) {
    struct ColorKey {
        const char* key;
        Color PitchScalePainter::*field;
    };
    // backcolor first: rootkey and scalekey default to it.
    backColor = readColor(style, "backcolor", kColorBlack);
    whiteKey = readColor(style, "whitekey", whiteKey);
    blackKey = readColor(style, "blackkey", blackKey);
    rootKey = readColor(style, "rootkey", backColor);
    // Without an entry of its own the scale key is the background at three quarters of its
    // brightness, which keeps it apart from the root key, whose default is the plain background.
    scaleKey = readColor(style, "scalekey", scaled(backColor, 0.75000006));
    static constexpr ColorKey kColors[] = {
        {"border", &PitchScalePainter::border},
        {"hilite", &PitchScalePainter::hilite},
        {"hiliteblackkey", &PitchScalePainter::hiliteBlackKey},
        {"hiliterootkey", &PitchScalePainter::hiliteRootKey},
        {"hilitescalekey", &PitchScalePainter::hiliteScaleKey},
        {"select", &PitchScalePainter::select},
        {"selectblackkey", &PitchScalePainter::selectBlackKey},
        {"selectrootkey", &PitchScalePainter::selectRootKey},
        {"selectscalekey", &PitchScalePainter::selectScaleKey},
        {"pressed", &PitchScalePainter::pressed},
        {"pressedblackkey", &PitchScalePainter::pressedBlackKey},
        {"pressedrootkey", &PitchScalePainter::pressedRootKey},
        {"pressedscalekey", &PitchScalePainter::pressedScaleKey},
        {"scalemark", &PitchScalePainter::scaleMark},
        {"keyswitch", &PitchScalePainter::keySwitch},
        {"assigned", &PitchScalePainter::assigned},
        {"textcolor", &PitchScalePainter::textColor},
    };
    // Goes through pointers to members, so a further colour needs only a line in the table as long
    // as its default is the field's own value.
    for (const ColorKey& entry : kColors)
        this->*entry.field = readColor(style, entry.key, this->*entry.field);
    // Without a font of its own the style gets the default font at its size: an empty font has size 0,
    // which no row size would bring down to the label size.
    Font font;
    textFont = style.getFont("textfont", font) ? font : ZorvGetGraphicsHelper().getDefaultFont();
    // The image keys may share their names with colour keys. KeyboardScalePainter draws with
    // images only when both the white and the black one are there, and otherwise falls back to the
    // colours read above.
    whiteKeyImage.assign(style.getImage("whitekey"));
    blackKeyImage.assign(style.getImage("blackkey"));
    rootKeyImage.assign(style.getImage("rootkey"));
    scaleKeyImage.assign(style.getImage("scalekey"));
    minFontSize = style.getMetric("minfontsize", minFontSize);
    // Switches are stored as metrics: the present value is passed as 1 or 0 for the default, and
    // anything other than 0 turns the switch on.
    pitchInfoMarkers = style.getMetric("pitchinfomarkers", pitchInfoMarkers ? 1.0f : 0.0f) != 0;
    allWhiteKeyNames = style.getMetric("allwhitekeynames", allWhiteKeyNames ? 1.0f : 0.0f) != 0;
    keySwitchColors = style.getMetric("keyswitchcolors", keySwitchColors ? 1.0f : 0.0f) != 0;
    textOffset = truncated(style.getMetric("textoffset", static_cast<float>(textOffset)));
    // The older names of the black-key colours win when a style still has them.
    hiliteBlackKey = readColor(style, "hiliteblack", hiliteBlackKey);
    selectBlackKey = readColor(style, "selectblack", selectBlackKey);
    pressedBlackKey = readColor(style, "pressedblack", pressedBlackKey);
}

// Packs kind and interaction into one byte. The tests run in order of precedence: a pressed key
// shows as pressed even when it is selected or hovered, and selected wins over hovered. With
// selection mode 0 the selected key is ignored, so it can still show as hovered.
std::uint8_t PitchScalePainter::getKeyState(const PitchScale& scale, std::int32_t pitch) const {
    std::uint8_t interaction = kNormal;
    if (scale.getKeyState(pitch))
        interaction = kPressed;
    else if (scale.getSelectionMode() != 0 && pitch == scale.getSelectedKey())
        interaction = kSelected;
    else if (pitch == scale.getHilitePitch())
        interaction = kHovered;
    const std::uint8_t kind = isBlackKey(pitch) ? kBlackKind : kWhiteKind;
    return static_cast<std::uint8_t>(kind << 4 | interaction);
}

// Unpacks the byte made by getKeyState and looks up the colour for it.
Color PitchScalePainter::getStateColor(std::uint8_t code) const {
    using Field = Color PitchScalePainter::*;
    // Rows are interactions and columns are kinds, both counted from 1 in the byte: code 0x23 is
    // kind 2 with interaction 3 and gives pressedBlackKey. The enum values must keep this order,
    // or keys take each other's colours.
    static constexpr Field kTable[4][4] = {
        {&PitchScalePainter::whiteKey, &PitchScalePainter::blackKey, &PitchScalePainter::rootKey,
         &PitchScalePainter::scaleKey},
        {&PitchScalePainter::hilite, &PitchScalePainter::hiliteBlackKey, &PitchScalePainter::hiliteRootKey,
         &PitchScalePainter::hiliteScaleKey},
        {&PitchScalePainter::pressed, &PitchScalePainter::pressedBlackKey, &PitchScalePainter::pressedRootKey,
         &PitchScalePainter::pressedScaleKey},
        {&PitchScalePainter::select, &PitchScalePainter::selectBlackKey, &PitchScalePainter::selectRootKey,
         &PitchScalePainter::selectScaleKey},
    };
    std::int32_t interaction = code & 0x0F;
    std::int32_t kind = code >> 4;
    // Nibbles outside 1..4 are replaced by normal and white, so the table is never read out of
    // bounds, not even for a code of 0.
    if (interaction < 1 || interaction > 4) interaction = kNormal;
    if (kind < 1 || kind > 4) kind = kWhiteKind;
    return this->*kTable[interaction - 1][kind - 1];
}

std::int32_t PitchScalePainter::rowSize(const PitchScale& scale) { return scale.getRowSize(); }

// Fills one rectangle per shown row, with index and row number the same, and returns how many are
// valid; entries from that count on are not written and must not be read. The clamp keeps the
// count within the fixed array. getKeyRect is the concrete painter's, so overlapping keyboard keys
// and plain drum rows both come through here.
std::int32_t PitchScalePainter::makeKeyRects(const PitchScale& scale, const Rect& view,
                                             KeyRects& rects) const {
    const std::int32_t count =
        std::clamp(scale.countVisibleKeys(), 0, static_cast<std::int32_t>(rects.size()));
    for (std::int32_t row = 0; row < count; ++row)
        rects[static_cast<std::size_t>(row)] = getKeyRect(scale.rowToPitch(row), scale, view);
    return count;
}

Font PitchScalePainter::labelFont(const PitchScale& scale) const {
    Font font = textFont;
    const std::int32_t s = rowSize(scale);
    // The font shrinks only when a row is smaller than it. With rows of 8 pixels and a minimum of
    // 6, a font of 12 becomes 8; with rows of 4 it stops at 6. A font of 40 on rows of 35 goes to
    // 30, while on rows of 50 it stays at 40.
    if (s < truncated(font.size)) font.size = s > 30 ? 30.0f : std::max(static_cast<float>(s), minFontSize);
    return font;
}

// Paints what the pitch info says about a key. The result is true only for a key switch, which
// callers take as the sign to leave out the scale mark; an assigned or active key is painted here
// but still answers false.
bool PitchScalePainter::drawPitchInfoMarker(const PitchScale& scale, std::int32_t pitch, const Rect& key,
                                            IGraphicsPort& graphics) const {
    IPitchInfoList* list = scale.getPitchInfo();
    const PitchInfo* info = list ? list->getPitchInfo(pitch) : nullptr;
    if (!info) return false;
    const bool isKeySwitch = (info->flags & PitchInfo::kKeySwitch) != 0;
    const bool horizontal = horizontalAxis(scale);
    if (info->flags & (PitchInfo::kKeySwitch | PitchInfo::kAssigned)) {
        const Rect strip = horizontal ? Rect(key.left, key.top, key.right, key.top + 4)
                                      : Rect(key.left, key.top, key.left + 4, key.bottom);
        // The tint covers the whole key and is laid down before the strip, so the strip keeps its
        // full colour. A colour word of 0 stands for no tint.
        if (keySwitchColors && isKeySwitch && info->color != 0)
            fill(graphics, key, Color::fromWord(info->color).withAlpha(0x4C));
        // A key that is both a key switch and assigned gets the key-switch colour.
        if (pitchInfoMarkers) fill(graphics, strip, isKeySwitch ? keySwitch : assigned);
    }
    // The active strip lies at the opposite end from the first one, so the two can show together,
    // and it does not depend on the pitchInfoMarkers setting.
    if (info->flags & PitchInfo::kActive) {
        const Rect strip = horizontal ? Rect(key.left, key.bottom - 6, key.right, key.bottom)
                                      : Rect(key.right - 6, key.top, key.right, key.bottom);
        fill(graphics, strip, keySwitch);
    }
    return isKeySwitch;
}

// Marks a pitch that belongs to the musical scale. Whether marks are wanted at all is for the
// caller to decide; only membership is tested here.
void PitchScalePainter::drawScaleMark(const PitchScale& scale, std::int32_t pitch, const Rect& key,
                                      IGraphicsPort& graphics) const {
    const MusicalScale* musical = scale.getMusicalScale();
    if (!musical || !musical->contains(pitch)) return;
    // Three pixels thick and one pixel clear of the key's edges: for a horizontal key from 100 to
    // 120 with its bottom at 60, the strip covers 101 to 119 and 56 to 59.
    const Rect strip = horizontalAxis(scale)
                           ? Rect(key.left + 1, key.bottom - 4, key.right - 1, key.bottom - 1)
                           : Rect(key.right - 4, key.top + 1, key.right - 1, key.bottom - 1);
    fill(graphics, strip, scaleMark);
}

// Compares pitch classes, so the root is marked in every octave. The strip has the same place as
// the key-switch and assigned strip of drawPitchInfoMarker, so whichever is painted later is the
// one seen.
void PitchScalePainter::drawRootMark(const PitchScale& scale, std::int32_t pitch, const Rect& key,
                                     IGraphicsPort& graphics) const {
    const MusicalScale* musical = scale.getMusicalScale();
    if (!musical || pitchClass(musical->getRootNote()) != pitchClass(pitch)) return;
    const Rect strip = horizontalAxis(scale) ? Rect(key.left, key.top, key.right, key.top + 4)
                                             : Rect(key.left, key.top, key.left + 4, key.bottom);
    fill(graphics, strip, scaleMark);
}

// Draws one label, upright on a vertical axis and rotated on a horizontal one. farEnd chooses the
// right or left end of the key on a vertical axis and has no effect on a horizontal one.
void PitchScalePainter::drawKeyText(const PitchScale& scale, std::int32_t pitch, const Rect& key,
                                    const String& text, const Font& font, bool invert, bool farEnd,
                                    IGraphicsPort& graphics) const {
    const std::string utf8 = text.toUTF8();
    const RectF size = graphics.measureText(utf8, font);
    const float tw = size.width();
    const float th = size.height();
    Color color = textColor;
    if (invert) color = Color(255 - color.red, 255 - color.green, 255 - color.blue, color.alpha);
    // A half-transparent copy of the key's own colour, laid under text that does not fit so that
    // it stays readable over lines and neighbouring keys.
    const Color behind = getStateColor(getKeyState(scale, pitch)).withAlpha(0x7F);
    if (!horizontalAxis(scale)) {
        const float x = farEnd ? static_cast<float>(key.right - textOffset) - tw
                               : static_cast<float>(key.left + textOffset);
        // Centres the text in the row: for a key from 100 to 120 and text 12 high, y is 120 - (20
        // + 12) / 2 = 104, leaving 4 pixels above and below.
        const auto y = static_cast<float>(truncated(key.bottom - (key.height() + th) / 2));
        if (th > static_cast<float>(key.height() - 2))
            graphics.fillRect(RectF(x + 2, y + 2, x + tw - 2, y + th - 2), Brush(behind));
        graphics.drawText(utf8, RectF(x, y, x + tw, y + th), font, Brush(color), kAlignRight);
        return;
    }
    // Reading upwards: the rotated x axis points up from the key's bottom, the y axis to the right.
    const auto w = static_cast<float>(key.width());
    // Text that fits the key's width uses a box as wide as the key. Taller text is shifted back to
    // overhang both sides: with a width of 10 and a height of 15, c is -2 and the box runs from -2
    // to 13.
    const float c = th <= w ? 0.0f : static_cast<float>(truncated((w - th + 1) / 2));
    const RectF box(0, c, tw, c + std::max(w, th));
    // The rotation must be undone before the next key is drawn, as all other drawing uses
    // unrotated coordinates.
    graphics.saveState();
    graphics.addTransform(
        Transform(0, -1, 1, 0, static_cast<float>(key.left), static_cast<float>(key.bottom - textOffset)));
    if (tw > w - 2)
        graphics.fillRect(RectF(box.left + 2, box.top + 2, box.right - 2, box.bottom - 2), Brush(behind));
    graphics.drawText(utf8, box, font, Brush(color), kAlignHCenter);
    graphics.restoreState();
}

// ---- KeyboardScalePainter --------------------------------------------------------------------------------

KeyboardScalePainter::KeyboardScalePainter(const KeyboardScalePainter& other) = default;

Object* KeyboardScalePainter::clone() const { return new KeyboardScalePainter(*this); }

// The base loads first, then the settings that only the keyboard has are read on top.
void KeyboardScalePainter::loadStyle(const IVisualStyle& style) {
    PitchScalePainter::loadStyle(style);
    showText = style.getMetric("notext", 0) != 1;
    // Only ever switches the marks off: a style without this metric leaves both flags as they are,
    // and nothing in this method turns them on again.
    if (style.getMetric("nomarker", 0) == 1) {
        showMarkers = false;
        alwaysScaleMarks = false;
    }
    forcePressedColor = style.getMetric("forcepressedcolor", forcePressedColor ? 1.0f : 0.0f) != 0;
    forceSelectedColor = style.getMetric("forceselectedcolor", forceSelectedColor ? 1.0f : 0.0f) != 0;
    // Without an entry the overlay is transparent, which drawKeyImage recognises by alpha 0 and
    // skips.
    unassignedOverlayColor = style.getColor("unassignedoverlaycolor", kColorTransparent);
    shadow.assign(style.getImage("shadow"));
}

// In row mode with a musical scale the white or black kind is replaced by root or scale, keeping
// the interaction bits. Every pitch other than a root gets the scale kind, whether or not the
// scale contains it. Without a musical scale the rows keep their white and black colours.
std::uint8_t KeyboardScalePainter::getKeyState(const PitchScale& scale, std::int32_t pitch) const {
    std::uint8_t code = PitchScalePainter::getKeyState(scale, pitch);
    if (rowMode == 1 && scale.getMusicalScale()) {
        const std::uint8_t kind = scale.isRootKey(pitch) ? kRootKind : kScaleKind;
        code = static_cast<std::uint8_t>(kind << 4 | (code & 0x0F));
    }
    return code;
}

// How many pixels of the black row below a white key belong to that white key: for D and a row of
// 20 it is 0.31 * 20 = 6.2, rounded to 6.
std::int32_t KeyboardScalePainter::lowerShare(std::int32_t pitch, std::int32_t w) {
    // w is a row size, never negative: lround rounds half away from zero.
    return static_cast<std::int32_t>(std::lround(lowerFactor(pitch) * w));
}

// The rest of the black row above a white key, after the next white key has taken its lowerShare.
// For C and a row of 20, D takes 6 and C gets 14. Subtracting instead of rounding a second factor
// makes the two shares add up to the row exactly, so neighbouring white keys meet without a gap or
// an overlap.
std::int32_t KeyboardScalePainter::upperShare(std::int32_t pitch, std::int32_t w) {
    const std::int32_t next = nextWhiteClass(pitch);
    return next < 0 ? 0 : w - lowerShare(next, w);
}

// Starts from the pitch's own row and, in keyboard mode, shortens black keys and widens white ones
// into the black rows beside them. White rectangles therefore reach under the black keys, and
// painting and hit testing both have to put black keys first.
Rect KeyboardScalePainter::getKeyRect(std::int32_t pitch, const PitchScale& scale, const Rect& view) const {
    const std::int32_t s = rowSize(scale);
    const auto P = [&scale](std::int32_t p) {
        TZ_ASSERT_MAIN_THREAD();
        return scale.pitchToPixel(p);
    };
    // The size of the row between two pitch edges. Where a hidden pitch shares a row with its
    // neighbour the distance is 0, and the normal row size stands in. The subtraction is done in
    // 64 bits so that edges far apart cannot overflow.
    const auto D = [&](std::int32_t a, std::int32_t b) {
        const std::int64_t d = std::llabs(std::int64_t{P(b)} - P(a));
        return d == 0 ? s : static_cast<std::int32_t>(std::min<std::int64_t>(d, INT32_MAX));
    };
    Rect key;
    if (horizontalAxis(scale)) {
        key.left = P(pitch);
        key.right = farEdge(scale, pitch, 1, s);
        key.top = view.top;
        key.bottom = view.bottom;
        if (rowMode == 1) return key;
        if (isBlackKey(pitch)) {
            // A black key covers 65 percent of the length, cut to whole pixels: 32 of 50.
            key.bottom = key.top + truncated(0.65 * key.height());
        } else {
            // With rows of 20 pixels and D's row at 40 to 60, the left edge moves by 6 to 34 and
            // the right edge by 20 - 14 = 6 to 66. C's key ends at 34 and E's begins at 66.
            key.left -= lowerShare(pitch, D(pitch, pitch - 1));
            key.right += upperShare(pitch, D(pitch + 1, pitch + 2));
        }
        return key;
    }
    key.top = P(pitch);
    const std::int32_t below = P(pitch - 1);
    // The row beneath begins where this one ends. Pitch 0, or a pitch with no shown pitch below
    // it, has no such row and uses the row size instead.
    key.bottom = pitch == 0 || isFarOutside(below) ? P(pitch) + s : below;
    key.left = view.left;
    key.right = view.right;
    if (rowMode == 1) return key;
    if (isBlackKey(pitch)) {
        key.right = key.left + truncated(0.65 * key.width());
    } else {
        // Higher pitches lie further up here, so the share of the black row below extends the
        // bottom edge and the share of the one above lifts the top edge.
        key.bottom += lowerShare(pitch, D(pitch - 1, pitch - 2));
        key.top -= upperShare(pitch, D(pitch, pitch + 1));
    }
    return key;
}

// Finds the key at a point, -1 outside the view. It tests the same rectangles that drawScale
// paints.
std::int32_t KeyboardScalePainter::findPitch(const PitchScale& scale, const Rect& view, Point point) const {
    if (!view.contains(point)) return -1;
    KeyRects rects;
    const std::int32_t count = makeKeyRects(scale, view, rects);
    // Black keys are tried before any white one, because the white rectangles run on beneath them
    // and would otherwise claim the point.
    if (rowMode == 0)
        for (std::int32_t row = count - 1; row >= 0; --row) {
            const std::int32_t pitch = scale.rowToPitch(row);
            if (isBlackKey(pitch) && rects[static_cast<std::size_t>(row)].contains(point)) return pitch;
        }
    // In keyboard mode this pass tests the white keys alone; in row mode, where no rectangles
    // overlap, it is the only pass and tests every row.
    for (std::int32_t row = count - 1; row >= 0; --row) {
        const std::int32_t pitch = scale.rowToPitch(row);
        if ((rowMode != 0 || !isBlackKey(pitch)) && rects[static_cast<std::size_t>(row)].contains(point))
            return pitch;
    }
    // Covers a point in the view that no rectangle holds; the answer can still be -1 when the
    // pixel lies outside the rows.
    return scale.pixelToPitch(horizontalAxis(scale) ? point.x : point.y);
}

// Draws one key from its image and then layers the forced colour, the overlay and the marks on
// top, in that order, so marks stay visible over any tint.
void KeyboardScalePainter::drawKeyImage(const PitchScale& scale, std::int32_t pitch, const Rect& key,
                                        const Rect& area, IImage* image, IGraphicsPort& graphics) const {
    if (!key.intersects(area)) return;
    const bool horizontal = horizontalAxis(scale);
    const std::uint8_t code = getKeyState(scale, pitch);
    const Rect target = horizontal ? Rect(key.left, key.top + 1, key.right, key.bottom - 1)
                                   : Rect(key.left + 1, key.top, key.right - 1, key.bottom);
    graphics.drawImageFrame(image, frameName(code), RectF(target));
    const std::uint8_t interaction = interactionOf(code);
    // For images whose pressed or selected frames do not show enough: the state colour is filled
    // over the image, leaving a rim of one pixel.
    if ((forcePressedColor && interaction == kPressed) || (forceSelectedColor && interaction == kSelected))
        fill(graphics, inset(key, 1), getStateColor(code));
    // A pitch without any info counts as unassigned, but a scale without a pitch-info list gets no
    // overlay at all.
    if (unassignedOverlayColor.alpha != 0)
        if (IPitchInfoList* list = scale.getPitchInfo()) {
            const PitchInfo* info = list->getPitchInfo(pitch);
            if (!info || !(info->flags & PitchInfo::kAssigned))
                fill(graphics, inset(key, 1), unassignedOverlayColor);
        }
    if (!showMarkers && !alwaysScaleMarks) return;
    // A key switch plays no note of the scale, so it gets neither a scale mark nor a root mark.
    if (drawPitchInfoMarker(scale, pitch, key, graphics)) return;
    const MusicalScale* musical = scale.getMusicalScale();
    if (alwaysScaleMarks || (musical && musical->isSnapToScale())) {
        Rect trimmed = key;
        if (rowMode == 0 && isBlackKey(pitch)) {
            (horizontal ? trimmed.bottom : trimmed.right) -= 1;
        } else {
            if (horizontal) {
                trimmed.left += 1;
                // A border colour word of 0 means no border is drawn; otherwise a pixel is given
                // up so that the mark keeps clear of it.
                if (border.toWord() != 0) trimmed.bottom -= 1;
            } else {
                trimmed.bottom -= 1;
                if (border.toWord() != 0) trimmed.right -= 1;
            }
        }
        drawScaleMark(scale, pitch, trimmed, graphics);
    }
    if (showRootMarks) drawRootMark(scale, pitch, key, graphics);
}

// Draws the whole scale clipped to the update area, in layers: keys, marks and lines first, then
// labels, border and shadow. It has one path for images and one for flat colours.
void KeyboardScalePainter::drawScale(const PitchScale& scale, const Rect& view, IGraphicsPort& graphics,
                                     const Rect& update) const {
    const bool horizontal = horizontalAxis(scale);
    const bool keyboard = rowMode == 0;
    // A thin update area across the keys is widened so that separator lines and marks at its edge redraw.
    Rect area = update;
    const std::int32_t across = horizontal ? area.height() : area.width();
    if (across < 15) {
        // An area 10 pixels across grows by 3 on each side to 16. All four sides grow, and the
        // clip and every intersection test below use the enlarged area.
        const std::int32_t grow = (16 - across) / 2;
        area = Rect(area.left - grow, area.top - grow, area.right + grow, area.bottom + grow);
    }
    graphics.saveState();
    graphics.clipRect(RectF(area));

    KeyRects rects;
    const std::int32_t count = makeKeyRects(scale, view, rects);
    const auto rectOf = [&rects](std::int32_t row) -> const Rect& {
        return rects[static_cast<std::size_t>(row)];
    };
    const MusicalScale* musical = scale.getMusicalScale();
    const bool scaleMarks = alwaysScaleMarks || (musical && musical->isSnapToScale());

    if (whiteKeyImage && blackKeyImage) {
        fill(graphics, area, backColor);
        for (std::int32_t row = count - 1; row >= 0; --row) {
            const std::int32_t pitch = scale.rowToPitch(row);
            if (keyboard && isBlackKey(pitch)) continue;
            IImage* image = whiteKeyImage.get();
            // In row mode a root uses its own image, other rows the scale image. Each falls back
            // when its image is absent, a root to the scale image and then to the white one.
            if (!keyboard) {
                if (scale.isRootKey(pitch) && rootKeyImage)
                    image = rootKeyImage.get();
                else if (scaleKeyImage)
                    image = scaleKeyImage.get();
            }
            drawKeyImage(scale, pitch, rectOf(row), area, image, graphics);
        }
        // Black keys need a second pass after all white ones, or the white keys, which reach under
        // them, would paint over them.
        if (keyboard)
            for (std::int32_t row = count - 1; row >= 0; --row) {
                const std::int32_t pitch = scale.rowToPitch(row);
                if (isBlackKey(pitch))
                    drawKeyImage(scale, pitch, rectOf(row), area, blackKeyImage.get(), graphics);
            }
    } else {
        fill(graphics, area, keyboard ? whiteKey : backColor);
        // The first pass fills the white keys, or every row in row mode. Black keys wait for the
        // second pass so that no later white fill covers them.
        for (std::int32_t row = 0; row < count; ++row) {
            const std::int32_t pitch = scale.rowToPitch(row);
            const Rect& key = rectOf(row);
            if ((keyboard && isBlackKey(pitch)) || !key.intersects(area)) continue;
            fill(graphics, key, getStateColor(getKeyState(scale, pitch)));
            drawPitchInfoMarker(scale, pitch, key, graphics);
            if (showRootMarks) drawRootMark(scale, pitch, key, graphics);
        }
        for (std::int32_t row = count - 1; row >= 0; --row) {
            const std::int32_t pitch = scale.rowToPitch(row);
            // The next shown pitch upwards, -1 at the last row. The lines below belong between
            // this key and that one.
            const std::int32_t next = row + 1 < count ? scale.rowToPitch(row + 1) : -1;
            const Rect& key = rectOf(row);
            const bool black = keyboard && isBlackKey(pitch);
            if (black && key.intersects(area)) {
                const std::uint8_t code = getKeyState(scale, pitch);
                fill(graphics, key, getStateColor(code));
                // A raised black key shows a 4-pixel strip in the border colour near its inner
                // end; leaving it out makes the key look pushed down.
                if (interactionOf(code) != kPressed)
                    fill(graphics,
                         horizontal ? Rect(key.left + 1, key.bottom - 5, key.right - 1, key.bottom - 1)
                                    : Rect(key.right - 5, key.top + 1, key.right - 1, key.bottom - 1),
                         border);
                // Begins one pixel before the key's outer end, so that side of the outline falls
                // outside the view and only the other three show.
                const Rect outline = horizontal ? Rect(key.left, key.top - 1, key.right, key.bottom)
                                                : Rect(key.left - 1, key.top, key.right, key.bottom);
                graphics.drawRect(RectF(outline), Pen(backColor, 1.0f));
                drawPitchInfoMarker(scale, pitch, key, graphics);
                if (showRootMarks) drawRootMark(scale, pitch, key, graphics);
            }
            // Below a black key the two white keys beside it meet inside its row. The line uses
            // the same share as getKeyRect: for C sharp at 20 to 40 with D next, it stands at 40 -
            // 6 = 34, D's left edge.
            if (black && next >= 0) {
                if (horizontal) {
                    const std::int32_t x = key.right - lowerShare(next, key.width());
                    if (nearArea(area, x, key.bottom, x, view.bottom))
                        line(graphics, x, key.bottom, x, view.bottom, backColor);
                } else {
                    const std::int32_t y = key.top + lowerShare(next, key.height());
                    if (nearArea(area, key.right, y, view.right, y))
                        line(graphics, key.right, y, view.right, y, backColor);
                }
            }
            // Lines that run the full length of the keys: between white keys with no black one
            // between them, such as E and F, and at every row in row mode, including the last.
            if (!keyboard || (!black && next >= 0 && !isBlackKey(next))) {
                if (horizontal) {
                    if (nearArea(area, key.right, key.top, key.right, key.bottom))
                        line(graphics, key.right, key.top, key.right, key.bottom, backColor);
                } else if (nearArea(area, area.left, key.top, area.right, key.top)) {
                    line(graphics, area.left, key.top, area.right, key.top, backColor);
                }
            }
            // Markers come after the separator lines so that the lines do not cut through them.
            if ((showMarkers || alwaysScaleMarks) && key.intersects(area)) {
                if (drawPitchInfoMarker(scale, pitch, key, graphics) || !scaleMarks) continue;
                Rect trimmed = key;
                // Black keys are trimmed on both long sides and at the inner end, inside their
                // outline.
                if (black) {
                    if (horizontal)
                        trimmed = Rect(key.left + 1, key.top, key.right - 1, key.bottom - 1);
                    else
                        trimmed = Rect(key.left, key.top + 1, key.right - 1, key.bottom - 1);
                } else if (horizontal) {
                    trimmed.left += 1;
                    if (border.toWord() != 0) trimmed.bottom -= 1;
                } else {
                    trimmed.bottom -= 1;
                    if (border.toWord() != 0) trimmed.right -= 1;
                }
                drawScaleMark(scale, pitch, trimmed, graphics);
            }
        }
    }

    // Labels follow all keys, since a long name may run over its neighbours; the border and the
    // shadow then go over everything.
    if (showText) drawLabels(scale, rects, count, area, graphics);
    if (border.toWord() != 0) graphics.drawRect(RectF(view), Pen(border, 1.0f));
    if (shadow) graphics.drawImageFrame(shadow.get(), 0, RectF(view));
    graphics.restoreState();
}

// Chooses for each visible key which name sources apply and draws the label. In keyboard mode only
// white keys are named, and just the Cs unless allWhiteKeyNames is set.
void KeyboardScalePainter::drawLabels(const PitchScale& scale, const KeyRects& rects, std::int32_t count,
                                      const Rect& area, IGraphicsPort& graphics) const {
    const bool keyboard = rowMode == 0;
    const MusicalScale* musical = scale.getMusicalScale();
    const bool shownScale = musical && musical->isShowScale();
    const Font font = labelFont(scale);
    std::int32_t minLength = INT32_MAX;
    for (std::int32_t row = 0; row < count; ++row)
        minLength = std::min(minLength, rects[static_cast<std::size_t>(row)].height());
    // Perceived brightness of the background from 0 to 1. Row mode inverts the text colour at 0.55
    // or less, so a mid grey of 128, about 0.5, counts as dark. Keyboard labels lie on white keys
    // and keep their colour.
    const double luminance = (0.3 * backColor.red + 0.59 * backColor.green + 0.11 * backColor.blue) / 255.0;
    const bool invert = !keyboard && luminance <= 0.55;
    for (std::int32_t row = 0; row < count; ++row) {
        const Rect& key = rects[static_cast<std::size_t>(row)];
        if (!key.intersects(area)) continue;
        const std::int32_t pitch = scale.rowToPitch(row);
        std::int32_t sources = 0;
        if (keyboard) {
            const bool labelled = allWhiteKeyNames || pitchClass(pitch) == 0;
            // The numbers are sums of PitchScale's NameSources: 7 tries pitch info, degree and
            // note name in that order, 4 only the note name.
            if (!isBlackKey(pitch) && labelled) sources = shownScale ? 7 : 4;
        } else {
            // Without a shown scale the degree is left out, giving 1 + 4: the pitch-info name,
            // else the note name.
            sources = shownScale ? 7 : 5;
            // Rows too small for every name keep those of the roots and of the hovered key.
            if (minLength < 11 && sources == 7 && !scale.isRootKey(pitch) && pitch != scale.getHilitePitch())
                sources = 0;
        }
        if (sources == 0) continue;
        const String name = scale.getPitchName(pitch, sources);
        if (!name.isEmpty()) drawKeyText(scale, pitch, key, name, font, invert, true, graphics);
        // A root row may already carry a degree or a pitch-info name, so its note name is added as
        // a second label at the near end.
        if (!keyboard && scale.isRootKey(pitch))
            drawKeyText(scale, pitch, key, scale.getPitchName(pitch, PitchScale::kNoteName), font, invert,
                        false, graphics);
    }
}

// ---- DrumScalePainter ------------------------------------------------------------------------------------

Object* DrumScalePainter::clone() const { return new DrumScalePainter(*this); }

// The base runs first because its results are the defaults here: a style with only the general
// keys colours drums like a keyboard, and each "drums." entry replaces one of them.
void DrumScalePainter::loadStyle(const IVisualStyle& style) {
    PitchScalePainter::loadStyle(style);
    whiteKey = style.getColor("drums.whitekey", whiteKey);
    blackKey = style.getColor("drums.blackkey", blackKey);
    border = style.getColor("drums.border", border);
    hilite = style.getColor("drums.hilite", hilite);
    pressed = style.getColor("drums.pressed", pressed);
    textColor = style.getColor("drums.textcolor", textColor);
}

// A plain row across the full view. Nothing overlaps here, unlike the keyboard's keys; farEdge
// closes the distance over hidden pitches in the direction the axis runs.
Rect DrumScalePainter::getKeyRect(std::int32_t pitch, const PitchScale& scale, const Rect& view) const {
    const std::int32_t s = rowSize(scale);
    const std::int32_t start = scale.pitchToPixel(pitch);
    if (horizontalAxis(scale)) return Rect(start, view.top, farEdge(scale, pitch, 1, s), view.bottom);
    return Rect(view.left, start, view.right, farEdge(scale, pitch, -1, s));
}

// Rows do not overlap, so the position along the axis is enough and no rectangles need to be
// built.
std::int32_t DrumScalePainter::findPitch(const PitchScale& scale, const Rect& view, Point point) const {
    if (!view.contains(point)) return -1;
    return scale.pixelToPitch(horizontalAxis(scale) ? point.x : point.y);
}

// Paints in two passes, first fills and markers, then labels, so that a name running past its row
// is not covered by the next row's fill.
void DrumScalePainter::drawScale(const PitchScale& scale, const Rect& view, IGraphicsPort& graphics,
                                 const Rect& update) const {
    const Font font = labelFont(scale);
    graphics.saveState();
    graphics.clipRect(RectF(update));
    fill(graphics, update, whiteKey);
    KeyRects rects;
    const std::int32_t count = makeKeyRects(scale, view, rects);
    const bool horizontal = horizontalAxis(scale);
    for (std::int32_t row = 0; row < count; ++row) {
        const Rect& key = rects[static_cast<std::size_t>(row)];
        if (!key.intersects(update)) continue;
        const std::int32_t pitch = scale.rowToPitch(row);
        const std::uint8_t code = getKeyState(scale, pitch);
        // The whole update area has just been filled with the white-key colour, so a white key in
        // its normal state needs no fill of its own.
        if (code != (kWhiteKind << 4 | kNormal)) fill(graphics, key, getStateColor(code));
        drawPitchInfoMarker(scale, pitch, key, graphics);
    }
    for (std::int32_t row = 0; row < count; ++row) {
        const Rect& key = rects[static_cast<std::size_t>(row)];
        const std::int32_t pitch = scale.rowToPitch(row);
        if (!key.intersects(update) || pitchClass(pitch) != 0) continue;
        // Only the pitch-info name is asked for, with no fallback to a note name, so a C without
        // one stays unlabelled.
        const String name = scale.getPitchName(pitch, PitchScale::kPitchInfoName);
        if (name.isEmpty()) continue;
        // Pulled in by 2 pixels at both ends to keep the text off the border.
        const Rect label = horizontal ? Rect(key.left, key.top + 2, key.right, key.bottom - 2)
                                      : Rect(key.left + 2, key.top, key.right - 2, key.bottom);
        drawKeyText(scale, pitch, label, name, font, false, true, graphics);
    }
    graphics.drawRect(RectF(view), Pen(border, 1.0f));
    graphics.restoreState();
}

} // namespace tz
