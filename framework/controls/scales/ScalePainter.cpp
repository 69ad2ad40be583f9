/*
 * Draws the tick marks and labels of a scale, with the look taken from a visual style. The tick
 * provider offers ticks at numbered levels, finest first; a drawing pass looks for the first level
 * whose ticks are far enough apart and walks it from the last index down. position turns a tick's
 * value into a fraction of the length, which runs left to right or, on a vertical scale, bottom to
 * top. Without a tick provider nothing is drawn.
 */
#include "framework/controls/scales/ScalePainter.h"

#include "foundation/objects/core/String.h"
#include "framework/application/drawing/VisualStyle.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace tz {

namespace {

/** x held to the 32-bit range (NaN reads 0), then truncated. */
std::int32_t truncateToInt(double x) {
    if (std::isnan(x)) return 0;
    constexpr double low = std::numeric_limits<std::int32_t>::min();
    constexpr double high = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::clamp(x, low, high));
}

std::int32_t roundHalfAwayToInt(double x) { return truncateToInt(x < 0 ? x - 0.5 : x + 0.5); }

std::int32_t readMetric(const IVisualStyle& style, const char* key, std::int32_t current) {
    return truncateToInt(style.getMetric(key, static_cast<float>(current)));
}

/** Boxes that share some area (touching edges do not). */
bool overlaps(const Rect& a, const Rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

Rect moved(const Rect& box, std::int32_t dx, std::int32_t dy) {
    return Rect(box.left + dx, box.top + dy, box.right + dx, box.bottom + dy);
}

} // namespace

void ScalePainter::loadStyle(const IVisualStyle* style) {
    font = VisualStyle::getTextFont(style);
    if (!style) {
        // Without a style the highlights fall back to the plain colours and the paddings to 0; the
        // plain colours, the offsets and reducedText keep what they had.
        hiliteTickImage = nullptr;
        hiliteTickColor = tickColor;
        hiliteTextColor = textColor;
        paddingLeft = paddingTop = paddingRight = paddingBottom = 0;
        return;
    }
    // Read before the highlight colours, which take these two as their fallback.
    tickColor = style->getColor("scale.tickcolor", tickColor);
    textColor = style->getColor("scale.textcolor", textColor);
    hiliteTickImage.assign(style->getImage("scale.hilitetick"));
    hiliteTickColor = style->getColor("scale.hilitetick", tickColor);
    hiliteExpand = readMetric(*style, "scale.hiliteexpand", hiliteExpand);
    hiliteTextColor = style->getColor("scale.hilitetext", textColor);
    textVOffset = readMetric(*style, "scale.textvoffset", textVOffset);
    textHOffset = readMetric(*style, "scale.texthoffset", textHOffset);
    // Unlike the offsets above, the paddings fall back to 0, so those of an earlier style do not
    // carry over.
    paddingLeft = readMetric(*style, "scalepadding.left", 0);
    paddingTop = readMetric(*style, "scalepadding.top", 0);
    paddingRight = readMetric(*style, "scalepadding.right", 0);
    paddingBottom = readMetric(*style, "scalepadding.bottom", 0);
    reducedText = readMetric(*style, "scale.reducedtext", reducedText ? 1 : 0) != 0;
}

void ScalePainter::drawTicks(IGraphicsPort& port, const Rect& rect, std::uint32_t options) const {
    if (!tickProvider) return;
    const bool vertical = (options & kVertical) != 0;
    const std::int64_t length = vertical ? std::int64_t{rect.height()} - 1 : std::int64_t{rect.width()} - 1;
    // n > 0 guards the division. This tests the average spacing; drawLevel checks the real
    // distances, as ticks need not be evenly spread.
    const auto roomFor = [&](std::int32_t n) { return n > 0 && length / n >= kMinTickSpacing; };
    // Goes from fine to coarse and stops at the first level with room; if none has it, no ticks
    // are drawn.
    for (std::int32_t level = 1; level <= 3; ++level) {
        const std::int32_t n = tickProvider->countTicks(level);
        if (!roomFor(n)) continue;
        drawLevel(port, rect, vertical, level, n);
        // The finest level gets the coarser one drawn over it.
        if (level == 1) {
            const std::int32_t coarse = tickProvider->countTicks(2);
            if (roomFor(coarse)) drawLevel(port, rect, vertical, 2, coarse);
        }
        return;
    }
}

void ScalePainter::drawLevel(IGraphicsPort& port, const Rect& rect, bool vertical, std::int32_t level,
                             std::int32_t count) const {
    bool drawnBefore = false;
    std::int64_t last = 0;
    // From the last index down, so of two ticks that lie too close the one with the higher index
    // stays. A skipped tick leaves last as it was.
    for (std::int32_t i = count - 1; i >= 0; --i) {
        double v = 0;
        String text;
        if (!tickProvider->getTick(v, &text, level, i)) continue;
        const bool hilite = tickProvider->isUnityTick(level, i);
        const Pen pen(hilite ? hiliteTickColor : tickColor, 1.0f);
        const double p = position(v);
        if (!vertical) {
            // Fraction 0 falls on the left pixel and 1 on the last one inside: left 10 and width
            // 101 put 0.5 at 60.
            const std::int64_t x = roundHalfAwayToInt(rect.left + p * (rect.width() - 1));
            if (x < rect.left || x > rect.right) continue;
            if (drawnBefore && std::llabs(x - last) < kMinTickSpacing) continue;
            const auto fx = static_cast<float>(x);
            port.drawLine(PointF(fx, static_cast<float>(rect.top)),
                          PointF(fx, static_cast<float>(rect.bottom)), pen);
            last = x;
        } else {
            // Turned over, because y grows downwards: with top 0 and height 101, fraction 0.25
            // lands on 75 and fraction 1 on the top.
            const std::int64_t y = roundHalfAwayToInt(rect.top + (rect.height() - 1) * (1 - p));
            if (y < rect.top || y > rect.bottom) continue;
            if (drawnBefore && std::llabs(y - last) < kMinTickSpacing) continue;
            const auto fy = static_cast<float>(y);
            // The highlight image and the widened line belong to vertical scales; a horizontal one
            // shows a highlight by its colour alone.
            if (!hilite) {
                port.drawLine(PointF(static_cast<float>(rect.left), fy),
                              PointF(static_cast<float>(rect.right), fy), pen);
            } else if (hiliteTickImage) {
                // Centres the image on the tick: a height of 7 puts its top 3 pixels above y.
                const std::int64_t top = y - hiliteTickImage->getHeight() / 2;
                port.drawImage(hiliteTickImage.get(),
                               PointF(static_cast<float>(std::int64_t{rect.left} - hiliteExpand),
                                      static_cast<float>(top)));
            } else {
                port.drawLine(PointF(static_cast<float>(std::int64_t{rect.left} - hiliteExpand), fy),
                              PointF(static_cast<float>(std::int64_t{rect.right} + hiliteExpand), fy), pen);
            }
            last = y;
        }
        drawnBefore = true;
    }
}

void ScalePainter::drawLabels(IGraphicsPort& port, const Rect& rect, std::uint32_t options) const {
    if (!tickProvider) return;
    const bool vertical = (options & kVertical) != 0;
    const std::int64_t extent = vertical ? rect.height() : rect.width();

    std::int32_t level = 0;
    std::int32_t n = 0;
    for (std::int32_t candidate = 2; candidate <= 3; ++candidate) {
        n = tickProvider->countTicks(candidate);
        // A level without ticks ends the whole pass, even if the next one has some.
        if (n < 1) return;
        if (extent / n >= kMinLabelSpacing) {
            level = candidate;
            break;
        }
    }
    // Both too dense: the pass asks for a fourth level, counted as level 3. Providers check every index
    // against their own count for the level asked, so one without such a level draws nothing.
    if (level == 0) level = 4;

    const std::int32_t innerLeft = rect.left + paddingLeft;
    const std::int32_t innerTop = rect.top + paddingTop;
    const std::int32_t innerRight = rect.right - paddingRight;
    const std::int32_t innerBottom = rect.bottom - paddingBottom;
    const Rect inner(innerLeft, innerTop, innerRight, innerBottom);
    const std::int64_t lengthH = std::int64_t{innerRight} - innerLeft - 1;
    const std::int64_t lengthV = std::int64_t{innerBottom} - innerTop - 1;
    const std::int32_t textHeight = roundHalfAwayToInt(font.size);
    const std::int32_t alignment = vertical && (options & kVerticalLabelsCentered) == 0 ? 2 : 1;

    bool drawnBefore = false;
    Rect last;
    for (std::int32_t i = n - 1; i >= 0; --i) {
        // Keeps the even indices, so index 0 stays: five ticks leave 4, 2 and 0.
        if (reducedText && (i & 1) != 0) continue;
        double v = 0;
        String text;
        if (!tickProvider->getTick(v, &text, level, i)) continue;
        const Color color = tickProvider->isUnityTick(level, i) ? hiliteTextColor : textColor;
        const double p = position(v);
        const std::string utf8 = text.toUTF8();

        Rect box;
        if (!vertical) {
            const double width = port.measureText(utf8, font).width();
            const std::int32_t w = truncateToInt(std::ceil(width));
            // Centred on the tick: from left 0 over a length of 200, fraction 0.5 and width 31
            // give 84.5, so the box runs from 85 to 116.
            const std::int32_t x = roundHalfAwayToInt(innerLeft + p * lengthH - w * 0.5);
            box = Rect(x, innerTop, x + w, innerBottom);
        } else {
            const std::int32_t y = roundHalfAwayToInt(innerTop + lengthV * (1 - p) - textHeight * 0.5);
            box = Rect(innerLeft, y, innerRight, y + textHeight);
        }
        if (textHOffset != 0 || textVOffset != 0) box = moved(box, textHOffset, textVOffset);

        // A label wholly outside is dropped; one that sticks out in part is moved back by the
        // steps below, which keeps the labels at the ends.
        if (!overlaps(box, inner)) continue;
        if (box.left < innerLeft)
            box = moved(box, innerLeft - box.left, 0);
        else if (box.right > innerRight)
            box = moved(box, innerRight - box.right, 0);
        if (box.top < innerTop) {
            box = moved(box, 0, innerTop - box.top);
        } else if (box.bottom > innerBottom) {
            // With a downward offset a label past the bottom is dropped, since pushing it up would
            // undo the shift.
            if (textVOffset > 0) continue;
            box = moved(box, 0, innerBottom - box.bottom);
        }
        // Tested after the moves above, which can push an end label onto its neighbour. The higher
        // index has been drawn already and wins; boxes that just touch are both drawn.
        if (drawnBefore && overlaps(box, last)) continue;

        port.drawText(utf8, RectF(box), font, Brush(color), alignment);
        last = box;
        drawnBefore = true;
    }
}

} // namespace tz
