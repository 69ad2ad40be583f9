// StandardSpriteDrawable: the picture of a drag sprite, rows of icon and text laid out top to bottom (or
// side by side), on a filled, framed or image background styled by "Standard.Sprite".
#pragma once

#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/String.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/graphics/Font.h"
#include "platform/gui/graphics/GraphicsObjects.h"
#include "platform/gui/graphics/GraphicsTypes.h"
#include "platform/gui/views/Sprite.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>
#include <vector>

namespace tz {

class IIconPainter;
class IView;
class IVisualStyle;

/** Main thread only. */
class StandardSpriteDrawable : public Implements<Object, IDrawable> {
    DECLARE_CLASS(StandardSpriteDrawable, Object)
public:
    static constexpr float kOpacity = 0.8f;
    static constexpr std::int32_t kSmallIcon = 16;
    static constexpr std::int32_t kLargeIcon = 32;
    static constexpr std::int32_t kIconGap = 2;
    /** Rows of this order or below lead the sprite (the promoted icon) and are not counted by setItemText. */
    static constexpr std::int32_t kLeadingOrder = -100;

    enum RowFlags : std::uint32_t {
        /** The next row continues on the same line, to the right. */
        kContinueRight = 1,
        /** The icon is drawn 32 pixels wide instead of 16. */
        kLargeIconRow = 2,
    };

    struct Row {
        Rect rect;
        std::int32_t order = 0;
        String text;
        Font font;
        Brush brush;
        ObjectRef<IImage> icon;
        std::uint32_t flags = 0;

        std::int32_t iconSize() const { return (flags & kLargeIconRow) ? kLargeIcon : kSmallIcon; }
    };

    /** iconPainter: the theme's (not retained: the GUI keeps it until exit); null draws no icons. */
    explicit StandardSpriteDrawable(IIconPainter* iconPainter = nullptr);

    /** Reads "backcolor", "bordercolor", "border", "background", "margin", "spacing", "radius" and
        "minwidth"; metrics are truncated to whole pixels, the border width stays fractional. A null style
        keeps the defaults. */
    void applyStyle(const IVisualStyle* style) TZ_REQUIRES(theMainThread);

    /** Adds a row, measured, in order: after every row of its order or lower. Returns its row. */
    Row& addItem(IImage* icon, const String& text, std::int32_t order, const Font& font, const Brush& brush,
                 std::uint32_t flags = 0);
    /** Places the rows and computes the size. */
    void layout() TZ_REQUIRES(theMainThread);
    /** Gives the row at index (leading rows not counted) a new text, measured and laid out again; the
        sprite, when given, takes the new size keeping its top-left corner. False when nothing changed. */
    bool setItemText(std::int32_t index, const String& text, ISprite* sprite = nullptr);
    /** The same through a sprite's view (ISprite::getView): the drawable is the view's kViewDrawable,
        which must be a StandardSpriteDrawable, and the view takes the new size keeping its top-left
        corner, or is drawn again when the size stays. False when the view draws no such drawable or
        nothing changed. */
    static bool setItemText(IView* spriteView, std::int32_t index, const String& text);
    /** Drops every row's icon (the large-icon promotion). */
    void dropIcons() TZ_REQUIRES(theMainThread);

    // IDrawable
    void draw(IGraphicsPort& port, const Rect& rect) override;
    float getOpacity() const override { return kOpacity; }
    void update() override {}

    const std::vector<Row>& getRows() const TZ_REQUIRES(theMainThread) { return rows; }
    std::vector<Row>& getRows() TZ_REQUIRES(theMainThread) { return rows; }
    Point getSize() const TZ_REQUIRES(theMainThread) { return size; }

    Brush fillBrush TZ_GUARDED_BY(theMainThread);
    Pen borderPen TZ_GUARDED_BY(theMainThread){kColorBlack, 0.0f};
    ObjectRef<IImage> backgroundImage TZ_GUARDED_BY(theMainThread);
    std::int32_t margin TZ_GUARDED_BY(theMainThread) = 3;
    std::int32_t spacing TZ_GUARDED_BY(theMainThread) = 2;
    std::int32_t radius TZ_GUARDED_BY(theMainThread) = 0;
    std::int32_t minWidth TZ_GUARDED_BY(theMainThread) = 0;

private:
    static void measure(Row& row);

    Point size TZ_GUARDED_BY(theMainThread);
    std::int32_t maxOrder TZ_GUARDED_BY(theMainThread) = -1;
    std::vector<Row> rows TZ_GUARDED_BY(theMainThread);
    IIconPainter* iconPainter;
};

} // namespace tz
