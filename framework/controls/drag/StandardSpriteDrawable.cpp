/*
 * Keeps the rows of a drag sprite sorted by order, measures each one as it arrives, places them
 * and paints them over the styled background. A new row's rect holds only its size until layout
 * gives it a position, so layout has to run after the last addItem and before the size is read or
 * the rows are drawn. setItemText repeats measuring and layout for one row and then adjusts what
 * shows the drawable, a sprite or its view. The rects leave out the margin: layout adds it to the
 * total size and draw shifts the rows by it.
 */
#include "framework/controls/drag/StandardSpriteDrawable.h"

#include "foundation/objects/core/Variant.h"
#include "platform/gui/graphics/GraphicsHelper.h"
#include "platform/gui/graphics/GraphicsObjects.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/graphics/ImageModifier.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/View.h"
#include "platform/system/threads/MainThread.h"

#include <algorithm>
#include <cmath>

namespace tz {

DEFINE_CLASS(StandardSpriteDrawable, Object, "StandardSpriteDrawable");

StandardSpriteDrawable::StandardSpriteDrawable(IIconPainter* painter) : iconPainter(painter) {}

void StandardSpriteDrawable::applyStyle(const IVisualStyle* style) {
    if (!style) return;
    // An object under "backcolor" wins over a plain colour, which is read only when there is no
    // object and falls back to black.
    if (IUnknown* object = style->getObject("backcolor"))
        fillBrush = Brush::withObject(object);
    else
        fillBrush = Brush(style->getColor("backcolor", kColorBlack));
    backgroundImage.assign(style->getImage("background"));
    margin = static_cast<std::int32_t>(style->getMetric("margin", 3));
    spacing = static_cast<std::int32_t>(style->getMetric("spacing", 2));
    radius = static_cast<std::int32_t>(style->getMetric("radius", 0));
    minWidth = static_cast<std::int32_t>(style->getMetric("minwidth", 0));
    borderPen = Pen(style->getColor("bordercolor", kColorBlack), style->getMetric("border", 0));
}

// Changes the size and keeps the corner. A text 20 wide and 12 high with a small icon gives 20 +
// 16 + 2 = 38 by 16; fractions are rounded up so that the text is not cut.
void StandardSpriteDrawable::measure(Row& row) {
    const RectF box = ZorvGetGraphicsHelper().measureText(row.text.toUTF8(), row.font);
    std::int32_t width = static_cast<std::int32_t>(std::ceil(box.right - box.left));
    std::int32_t height = static_cast<std::int32_t>(std::ceil(box.bottom - box.top));
    if (row.icon) {
        width += row.iconSize() + kIconGap;
        height = std::max(height, row.iconSize());
    }
    row.rect = Rect::fromSize(row.rect.left, row.rect.top, width, height);
}

StandardSpriteDrawable::Row& StandardSpriteDrawable::addItem(IImage* icon, const String& text,
                                                             std::int32_t order, const Font& font,
                                                             const Brush& brush, std::uint32_t flags) {
    TZ_ASSERT_MAIN_THREAD();
    Row row;
    row.text = text;
    row.font = font;
    row.brush = brush;
    row.icon.assign(icon);
    row.flags = flags;
    // measure reads the text, font, icon and flags, so all four are set before it.
    measure(row);
    row.order = order;
    // The usual case of rising orders appends without a search. The reference answered here or
    // below holds only until rows changes again, since the vector may move its elements.
    if (order >= maxOrder) {
        maxOrder = order;
        rows.push_back(std::move(row));
        return rows.back();
    }
    // Equal orders keep their arrival: the new row goes before the first row of a higher order.
    auto place = std::find_if(rows.begin(), rows.end(), [order](const Row& r) { return r.order > order; });
    return *rows.insert(place, std::move(row));
}

// Rows 40 by 12 and 30 by 12 with spacing 2 land at y 0 and 14, so the content is 40 by 26, and a
// margin of 3 makes the size 46 by 32.
void StandardSpriteDrawable::layout() {
    size = Point();
    std::int32_t x = 0;
    std::int32_t y = 0;
    for (Row& row : rows) {
        row.rect = Rect::fromSize(x, y, row.rect.width(), row.rect.height());
        size.x = std::max(size.x, row.rect.right);
        size.y = std::max(size.y, row.rect.bottom);
        // x is not set back after a continued row: the rows that follow stay in the column to its
        // right, which puts all text beside a leading large icon.
        if (row.flags & kContinueRight)
            x = row.rect.right + spacing;
        else
            y = row.rect.bottom + spacing;
    }
    // Without rows the size stays zero, whatever the margin and minWidth say. minWidth is compared
    // with the width that already includes both margins.
    if (size.x != 0 || size.y != 0) {
        size.x += 2 * margin;
        size.y += 2 * margin;
        size.x = std::max(size.x, minWidth);
    }
}

bool StandardSpriteDrawable::setItemText(std::int32_t index, const String& text, ISprite* sprite) {
    TZ_ASSERT_MAIN_THREAD();
    // Rows are sorted by order, so the leading ones stand at the front. With one leading icon row,
    // index 1 means rows[2].
    std::size_t first = 0;
    while (first < rows.size() && rows[first].order <= kLeadingOrder)
        ++first;
    if (index < 0 || first + static_cast<std::size_t>(index) >= rows.size()) return false;
    Row& row = rows[first + static_cast<std::size_t>(index)];
    if (row.text == text) return false;
    row.text = text;
    measure(row);
    const Point before = size;
    layout();
    if (sprite) {
        const Rect place = sprite->getRect();
        if (before.x != size.x || before.y != size.y)
            sprite->setRect(Rect::fromSize(place.left, place.top, size.x, size.y));
        else
            sprite->setRect(place); // same place: drawn again
    }
    return true;
}

bool StandardSpriteDrawable::setItemText(IView* spriteView, std::int32_t index, const String& text) {
    TZ_ASSERT_MAIN_THREAD();
    Variant value;
    if (!spriteView || !spriteView->getProperty(value, kViewDrawable)) return false;
    ObjectRef<StandardSpriteDrawable> drawable(unknown_cast<StandardSpriteDrawable>(value.asUnknown()));
    if (!drawable) return false;
    // The call below gets no sprite and so resizes nothing on screen; the two sizes tell whether
    // the view must follow.
    const Point before = drawable->getSize();
    if (!drawable->setItemText(index, text)) return false;
    const Point after = drawable->getSize();
    const Rect place = spriteView->getSize();
    if (before != after)
        spriteView->setSize(Rect::fromSize(place.left, place.top, after.x, after.y), 0);
    else
        spriteView->invalidate(Rect(0, 0, place.width(), place.height()));
    return true;
}

void StandardSpriteDrawable::dropIcons() {
    for (Row& row : rows)
        row.icon = nullptr;
}

void StandardSpriteDrawable::draw(IGraphicsPort& port, const Rect& rect) {
    TZ_ASSERT_MAIN_THREAD();
    if (backgroundImage) {
        const RectF source(0, 0, static_cast<float>(backgroundImage->getWidth()),
                           static_cast<float>(backgroundImage->getHeight()));
        port.drawImage(backgroundImage.get(), source,
                       RectF(0, 0, static_cast<float>(size.x), static_cast<float>(size.y)), 0);
    } else if (radius == 0) {
        port.fillRect(rect, fillBrush);
        if (borderPen.width > 0) port.drawRect(rect, borderPen);
    } else {
        const auto r = static_cast<float>(radius);
        port.fillRoundRect(rect, r, r, fillBrush);
        if (borderPen.width > 0) port.drawRoundRect(rect, r, r, borderPen);
    }
    const Point origin(rect.left + margin, rect.top + margin);
    for (const Row& row : rows) {
        Rect place = row.rect.offsetBy(origin.x, origin.y);
        if (row.icon) {
            const std::int32_t iconSize = row.iconSize();
            // Without a painter the icon is left out, but its space is still skipped because
            // measure counted it in the row's width.
            if (iconPainter)
                iconPainter->drawIcon(port, row.icon.get(),
                                      Rect::fromSize(place.left, place.top, iconSize, iconSize), kColorBlack,
                                      0);
            place.left += iconSize + kIconGap;
        }
        port.drawText(row.text.toUTF8(), place, row.font, row.brush, 1);
    }
}

} // namespace tz
