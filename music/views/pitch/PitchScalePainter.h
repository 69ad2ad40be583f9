// PitchScalePainter: draws the keys of a PitchScale and answers which pitch lies under a point and where a
// key lies — KeyboardScalePainter as a piano keyboard (or one full row per pitch), DrumScalePainter as plain
// rows.
#pragma once

#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Object.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/graphics/Font.h"
#include "platform/gui/graphics/GraphicsTypes.h"
#include "platform/system/threads/MainThread.h"

#include <array>
#include <cstdint>

namespace tz {

class IGraphicsPort;
class IImage;
class IVisualStyle;
class PitchScale;
class String;

/** The style shared by both painters and their common steps. Main thread only. */
class PitchScalePainter : public Object {
    DECLARE_CLASS(PitchScalePainter, Object)
public:
    /** Key state codes: the kind in the high nibble, the interaction in the low one. */
    enum Kind : std::uint8_t { kWhiteKind = 1, kBlackKind = 2, kRootKind = 3, kScaleKind = 4 };
    enum Interaction : std::uint8_t { kNormal = 1, kHovered = 2, kPressed = 3, kSelected = 4 };
    /** One rectangle per visible row, indexed by row: made once per draw or hit test. */
    using KeyRects = std::array<Rect, 128>;

    PitchScalePainter();
    /** Copies every style value; shares the font and the images. */
    PitchScalePainter(const PitchScalePainter& other);
    PitchScalePainter& operator=(const PitchScalePainter&) = delete;

    virtual void loadStyle(const IVisualStyle& style) TZ_REQUIRES(theMainThread);
    /** The pitch under the point, -1 for none (also for a point outside the view). */
    virtual std::int32_t findPitch(const PitchScale& scale, const Rect& view, Point point) const
        TZ_REQUIRES(theMainThread) = 0;
    virtual void drawScale(const PitchScale& scale, const Rect& view, IGraphicsPort& graphics,
                           const Rect& update) const TZ_REQUIRES(theMainThread) = 0;
    virtual Rect getKeyRect(std::int32_t pitch, const PitchScale& scale, const Rect& view) const
        TZ_REQUIRES(theMainThread) = 0;
    virtual std::uint8_t getKeyState(const PitchScale& scale, std::int32_t pitch) const
        TZ_REQUIRES(theMainThread);

    /** The colour of a state code; other interactions count as normal, other kinds as white. */
    Color getStateColor(std::uint8_t code) const TZ_REQUIRES(theMainThread);
    static bool isBlackKey(std::int32_t pitch);
    static std::uint8_t interactionOf(std::uint8_t code) { return code & 0x0F; }
    /** The image frame of an interaction: "normal", "mouseover", "pressed", "selected". */
    static const char* frameName(std::uint8_t code);
    /** The rectangles of all visible rows; answers their number. */
    std::int32_t makeKeyRects(const PitchScale& scale, const Rect& view, KeyRects& rects) const
        TZ_REQUIRES(theMainThread);

    Color backColor TZ_GUARDED_BY(theMainThread){0, 0, 0};
    Color whiteKey TZ_GUARDED_BY(theMainThread){255, 255, 255};
    Color blackKey TZ_GUARDED_BY(theMainThread){0x48, 0x48, 0x48};
    Color rootKey TZ_GUARDED_BY(theMainThread){0x73, 0x73, 0x73};
    Color scaleKey TZ_GUARDED_BY(theMainThread){0x4B, 0x4B, 0x4B};
    Color border TZ_GUARDED_BY(theMainThread){0x18, 0x18, 0x18};
    Color hilite TZ_GUARDED_BY(theMainThread){0xBF, 0xBF, 0xBF};
    Color hiliteBlackKey TZ_GUARDED_BY(theMainThread){0x68, 0x68, 0x68};
    Color hiliteRootKey TZ_GUARDED_BY(theMainThread){0x5E, 0x5E, 0x5E};
    Color hiliteScaleKey TZ_GUARDED_BY(theMainThread){0x34, 0x34, 0x34};
    Color select TZ_GUARDED_BY(theMainThread){0xAF, 0xAF, 0xAF};
    Color selectBlackKey TZ_GUARDED_BY(theMainThread){0x58, 0x58, 0x58};
    Color selectRootKey TZ_GUARDED_BY(theMainThread){0x48, 0x81, 0xB5};
    Color selectScaleKey TZ_GUARDED_BY(theMainThread){0x28, 0x5B, 0x8F};
    Color pressed TZ_GUARDED_BY(theMainThread){0x7F, 0x7F, 0x7F};
    Color pressedBlackKey TZ_GUARDED_BY(theMainThread){0x50, 0x50, 0x50};
    Color pressedRootKey TZ_GUARDED_BY(theMainThread){0x48, 0x81, 0xB5};
    Color pressedScaleKey TZ_GUARDED_BY(theMainThread){0x28, 0x5B, 0x8F};
    Color scaleMark TZ_GUARDED_BY(theMainThread){0, 0, 0};
    Color keySwitch TZ_GUARDED_BY(theMainThread){0xCE, 0x49, 0x5D};
    Color assigned TZ_GUARDED_BY(theMainThread){0x00, 0xFF, 0x00};
    Color textColor TZ_GUARDED_BY(theMainThread){0, 0, 0};
    Font textFont TZ_GUARDED_BY(theMainThread);
    ObjectRef<IImage> whiteKeyImage TZ_GUARDED_BY(theMainThread);
    ObjectRef<IImage> blackKeyImage TZ_GUARDED_BY(theMainThread);
    ObjectRef<IImage> rootKeyImage TZ_GUARDED_BY(theMainThread);
    ObjectRef<IImage> scaleKeyImage TZ_GUARDED_BY(theMainThread);
    float minFontSize TZ_GUARDED_BY(theMainThread) = 8;
    bool pitchInfoMarkers TZ_GUARDED_BY(theMainThread) = true;
    bool allWhiteKeyNames TZ_GUARDED_BY(theMainThread) = false;
    bool keySwitchColors TZ_GUARDED_BY(theMainThread) = false;
    std::int32_t textOffset TZ_GUARDED_BY(theMainThread) = 1;

protected:
    /** The label font: "textfont", made smaller when the rows are smaller than it. */
    Font labelFont(const PitchScale& scale) const TZ_REQUIRES(theMainThread);
    /** The pitch-info marker of a key; answers whether the pitch is a key switch. */
    bool drawPitchInfoMarker(const PitchScale& scale, std::int32_t pitch, const Rect& key,
                             IGraphicsPort& graphics) const TZ_REQUIRES(theMainThread);
    void drawScaleMark(const PitchScale& scale, std::int32_t pitch, const Rect& key,
                       IGraphicsPort& graphics) const TZ_REQUIRES(theMainThread);
    void drawRootMark(const PitchScale& scale, std::int32_t pitch, const Rect& key,
                      IGraphicsPort& graphics) const TZ_REQUIRES(theMainThread);
    /** A key's label: at the far or near end of a vertical key, reading upwards in a horizontal one. */
    void drawKeyText(const PitchScale& scale, std::int32_t pitch, const Rect& key, const String& text,
                     const Font& font, bool invert, bool farEnd, IGraphicsPort& graphics) const
        TZ_REQUIRES(theMainThread);
    /** The row size max(1, round(1 / zoom)). */
    static std::int32_t rowSize(const PitchScale& scale);
};

/** A piano keyboard: white keys reaching under the black ones, black keys 65 % long; in row mode one full
    row per pitch. */
class KeyboardScalePainter : public PitchScalePainter {
    DECLARE_CLASS(KeyboardScalePainter, PitchScalePainter)
public:
    KeyboardScalePainter() = default;
    KeyboardScalePainter(const KeyboardScalePainter& other);

    Object* clone() const override;
    void loadStyle(const IVisualStyle& style) override TZ_REQUIRES(theMainThread);
    std::int32_t findPitch(const PitchScale& scale, const Rect& view, Point point) const override
        TZ_REQUIRES(theMainThread);
    void drawScale(const PitchScale& scale, const Rect& view, IGraphicsPort& graphics,
                   const Rect& update) const override TZ_REQUIRES(theMainThread);
    Rect getKeyRect(std::int32_t pitch, const PitchScale& scale, const Rect& view) const override
        TZ_REQUIRES(theMainThread);
    std::uint8_t getKeyState(const PitchScale& scale, std::int32_t pitch) const override
        TZ_REQUIRES(theMainThread);

    /** The part of the black row below white key c that belongs to c, for a row of w pixels. */
    static std::int32_t lowerShare(std::int32_t pitch, std::int32_t w);
    /** The part of the black row above white key c that belongs to c. */
    static std::int32_t upperShare(std::int32_t pitch, std::int32_t w);

    std::int32_t rowMode TZ_GUARDED_BY(theMainThread) = 0;
    bool showText TZ_GUARDED_BY(theMainThread) = true;
    bool showMarkers TZ_GUARDED_BY(theMainThread) = true;
    bool alwaysScaleMarks TZ_GUARDED_BY(theMainThread) = false;
    bool showRootMarks TZ_GUARDED_BY(theMainThread) = false;
    bool forcePressedColor TZ_GUARDED_BY(theMainThread) = false;
    bool forceSelectedColor TZ_GUARDED_BY(theMainThread) = false;
    Color unassignedOverlayColor TZ_GUARDED_BY(theMainThread){0, 0, 0, 0};
    ObjectRef<IImage> shadow TZ_GUARDED_BY(theMainThread);

private:
    void drawKeyImage(const PitchScale& scale, std::int32_t pitch, const Rect& key, const Rect& area,
                      IImage* image, IGraphicsPort& graphics) const TZ_REQUIRES(theMainThread);
    void drawLabels(const PitchScale& scale, const KeyRects& rects, std::int32_t count, const Rect& area,
                    IGraphicsPort& graphics) const TZ_REQUIRES(theMainThread);
};

/** Plain rows, one per pitch, as drum lists show them. */
class DrumScalePainter : public PitchScalePainter {
    DECLARE_CLASS(DrumScalePainter, PitchScalePainter)
public:
    DrumScalePainter() = default;
    DrumScalePainter(const DrumScalePainter& other) = default;

    Object* clone() const override;
    void loadStyle(const IVisualStyle& style) override TZ_REQUIRES(theMainThread);
    std::int32_t findPitch(const PitchScale& scale, const Rect& view, Point point) const override
        TZ_REQUIRES(theMainThread);
    void drawScale(const PitchScale& scale, const Rect& view, IGraphicsPort& graphics,
                   const Rect& update) const override TZ_REQUIRES(theMainThread);
    Rect getKeyRect(std::int32_t pitch, const PitchScale& scale, const Rect& view) const override
        TZ_REQUIRES(theMainThread);
};

} // namespace tz
