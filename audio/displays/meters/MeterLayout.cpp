// MeterLayout: style reading, strip fitting and automatic size, all in whole pixels.
#include "audio/displays/meters/MeterLayout.h"

#include "platform/gui/graphics/Font.h"
#include "platform/gui/graphics/GraphicsHelper.h"
#include "platform/gui/views/Theme.h"

#include <algorithm>
#include <cmath>

namespace tz {
namespace {

// Turns a style's metrics, flags and colours into whole-pixel geometry for a row of meter strips,
// and tells where each strip and level lies. readMeterLayout comes first: it fills the record that
// stripRect, positionToPixel and fitMeterSize then read. Its steps build on one another, from
// orientation through scale room and strip size to the final padding. Fitting the strips and
// making room for names both change the padding, so the record can differ from the style.
constexpr float kMetricLimit = 1e6f;

/** A metric truncated to an integer within ±1e6 (not a number reads as the default). */
std::int32_t metric(const IVisualStyle& style, const char* key, std::int32_t defaultValue) {
    const float value = style.getMetric(key, static_cast<float>(defaultValue));
    // Not a number has to be caught before the clamp, which would pass it on to the cast.
    if (!(value == value)) return defaultValue;
    // Clamped while still a float, because casting a value beyond the integer range is undefined.
    return static_cast<std::int32_t>(std::clamp(value, -kMetricLimit, kMetricLimit));
}

/** A size: negative values read 0. */
std::int32_t size(const IVisualStyle& style, const char* key, std::int32_t defaultValue) {
    return std::max(0, metric(style, key, defaultValue));
}

// Any number other than 0 counts as set, negative ones too; not a number counts as not set,
// whatever the default.
bool flag(const IVisualStyle& style, const char* key, bool defaultValue) {
    const float value = style.getMetric(key, defaultValue ? 1.0f : 0.0f);
    return value != 0.0f && value == value;
}

float measureWithHelper(std::string_view text, const Font& font) {
    return ZorvGetGraphicsHelper().getTextWidth(text, font);
}

} // namespace

std::int32_t meterNearest(double value) {
    if (!(value == value)) return 0;
    const double r = std::round(value);
    // Both limits are tested as doubles before the cast, which could not hold larger values.
    // Halves go outward: 2.5 gives 3 and -2.5 gives -3.
    if (r >= 2147483647.0) return 2147483647;
    if (r <= -2147483648.0) return -2147483647 - 1;
    return static_cast<std::int32_t>(r);
}

std::int32_t MeterLayout::stripLength(std::int32_t height) const {
    return std::max(0, height - padTop - padBottom);
}

std::int32_t MeterLayout::horizontalLength(std::int32_t width) const {
    return std::max(0, width - padLeft - padRight);
}

Point MeterLayout::origin() const {
    // With the scale on the left and no text offset, the strips start right after the scale, and
    // neither padLeft nor padTop is added.
    if (textLeft && scaleSize > 0 && textOffset == 0) return Point(scaleSize, 0);
    return Point(padLeft, padTop);
}

Rect MeterLayout::stripRect(std::int32_t index, std::int32_t width, std::int32_t height) const {
    const Point o = origin();
    const std::int32_t step = stripSize + gap;
    if (vertical) {
        // With strips of 10, a gap of 2 and an origin at 4, strip 2 covers 28 to 38.
        const std::int32_t left = o.x + index * step;
        const std::int32_t len = stripLength(height);
        return Rect(left, padTop, left + std::max(0, stripSize), padTop + len);
    }
    const std::int32_t top = o.y + index * step;
    // Horizontal strips must end above the scale and the bottom padding. With height 60, padTop 2,
    // padBottom 3 and a scale of 15, the cut is 2 - 15 + 55 = 42. A strip that starts below the
    // cut is made empty by the check after it.
    const std::int32_t cut = padTop - scaleSize + stripLength(height);
    Rect r(padLeft, top, padLeft + horizontalLength(width), std::min(top + std::max(0, stripSize), cut));
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

std::int32_t MeterLayout::positionToPixel(double position, std::int32_t width, std::int32_t height) const {
    if (vertical) {
        const std::int32_t len = stripLength(height);
        // Position 1 is the top row and 0 the strip's bottom edge. With padTop 5 and a length of
        // 100, 0.75 lands on row 30.
        return padTop + meterNearest((1.0 - position) * len);
    }
    return padLeft + meterNearest(position * horizontalLength(width));
}

void readMeterLayout(MeterLayout& layout, const IVisualStyle& style, std::int32_t width, std::int32_t height,
                     std::int32_t n, bool modelOrder, MeterTextMeasure measure) {
    width = std::max(0, width);
    height = std::max(0, height);
    // 1. orientation
    layout.vertical = height > width ? true : flag(style, "verticalfixed", false);

    // 2. the scale's default room
    Font font = ZorvGetGraphicsHelper().getDefaultFont();
    style.getFont("textfont", font);
    std::int32_t defaultScale = 0;
    std::int32_t extent = 0;
    if (layout.vertical) {
        // Beside vertical strips the scale needs the width of its text, for which "-00" stands;
        // horizontal strips need its height, taken from the font size.
        const float textWidth = (measure ? measure : &measureWithHelper)("-00", font);
        defaultScale =
            textWidth == textWidth ? static_cast<std::int32_t>(std::clamp(textWidth, 0.0f, kMetricLimit)) : 0;
        extent = width;
    } else {
        const float points = font.size > 0 ? font.size : ZorvGetGraphicsHelper().getDefaultFont().size;
        defaultScale = static_cast<std::int32_t>(std::clamp(points, 0.0f, kMetricLimit));
        extent = height;
    }

    // 3. the values, in order
    layout.gap = size(style, "ticksize", 0);
    layout.textLeft = flag(style, "scale.textleft", false);
    // The present value is the default, so this setting carries over from the record passed in
    // when the style has no such key.
    layout.backgroundScale = flag(style, "backgroundscale", layout.backgroundScale);
    layout.textOffset = metric(style, "scale.textvoffset", 0);
    layout.scaleSize = size(style, "scalesize", defaultScale);
    layout.peakHoldWidth = size(style, "peakhold.strokewidth", 1);
    layout.padLeft = size(style, "scalepadding.left", 0);
    layout.padTop = size(style, "scalepadding.top", 0);
    layout.padRight = size(style, "scalepadding.right", 0);
    layout.padBottom = size(style, "scalepadding.bottom", 0);
    layout.reductionOffset = metric(style, "reductionOffset", 0);
    layout.reductionFrame = metric(style, "reductionFrame", 0);
    layout.reductionWidth = size(style, "reductionWidth", 0);
    layout.namesShown = false;
    layout.namesSpace = size(style, "horizontalNamesSpace", 20);
    layout.namesBesideOnly = flag(style, "horizontalNamesOnly", false);
    layout.fitChannelCount = metric(style, "channelCountFitSize", 0);

    // 4. the strip size before division
    if (layout.textOffset == 0) extent -= layout.scaleSize;
    std::int32_t a = size(style, "stripsize", std::max(0, extent));
    a -= layout.vertical ? layout.padLeft + layout.padRight : layout.padTop + layout.padBottom;
    layout.stripSize = a;

    // 5. divided between the strips
    if (n > 1) {
        // One gap is taken off whatever n is; step 6 deals with the others. With a = 100, a gap of
        // 2 and n = 5, 98 / 5 rounds to 20. A gap as large as the whole room is dropped.
        if (layout.gap < a)
            a -= layout.gap;
        else
            layout.gap = 0;
        layout.stripSize =
            std::max(1, static_cast<std::int32_t>(static_cast<float>(a) / static_cast<float>(n) + 0.5f));
    }

    // 6. fitted across the control
    if (n > 2) {
        // References, so the loop below changes the layout's own padding.
        std::int32_t& nearPad = layout.vertical ? layout.padLeft : layout.padTop;
        std::int32_t& farPad = layout.vertical ? layout.padRight : layout.padBottom;
        const std::int32_t space = (layout.vertical ? width : height) - layout.scaleSize - nearPad - farPad;
        auto total = [&] { return n * layout.stripSize + (n - 1) * layout.gap; };
        // Space is taken at its first value: giving up padding is what makes the strips fit in the end.
        std::int32_t room = space;
        // Strips shrink first, down to 1 pixel, then padding goes in pairs, then the gap. Five
        // strips of 20 with gaps of 2 need 108; in a room of 100 they shrink to 18 and need 98.
        // Each turn takes a pixel from something or leaves the loop, so it ends even when the
        // strips cannot fit.
        while (total() > room) {
            if (layout.stripSize >= 2) {
                --layout.stripSize;
            } else if (nearPad >= 1 && farPad >= 1) {
                --nearPad;
                --farPad;
                room += 2;
            } else if (layout.gap >= 1) {
                --layout.gap;
            } else {
                break;
            }
        }
        // Half of what is left over moves the strips towards the middle; in the example above that
        // is 1 pixel.
        if (total() < room) nearPad += (room - total()) / 2;
    }

    // 7. speaker names
    if (n > 2 && !modelOrder) {
        // Names take room along the strips, at the bottom or on the left, so the fit across the
        // control from step 6 still holds. Strips too narrow for a name get none.
        const std::int32_t across = layout.gap + layout.stripSize;
        if (layout.vertical && across > 17) {
            layout.namesShown = !layout.namesBesideOnly;
            if (layout.namesShown) layout.padBottom += 14;
        } else if (!layout.vertical && across > 11) {
            layout.namesShown = true;
            layout.padLeft += layout.namesSpace;
        }
    }

    // 8. colours
    layout.reductionColor = style.getColor("scale.reductioncolor", Color(255, 0, 0, 255));
    layout.reductionFrameColor = style.getColor("scale.reductionframecolor", Color(0, 0, 0, 255));
    // Falls back on the general "textcolor", then on black.
    layout.textColor = style.getColor("scale.textcolor", style.getColor("textcolor", Color(0, 0, 0, 255)));
    layout.lufsColor = style.getColor("ebu.LUFScolor", Color(255, 255, 255, 255));
    layout.lraColor = style.getColor("ebu.LRAcolor", Color(0, 0, 0, 0));
}

bool fitMeterSize(const MeterLayout& layout, const IVisualStyle& style, std::int32_t n,
                  std::int32_t initialSize, std::int32_t sizeMode, const Rect& current, const Point& minimum,
                  const Point& maximum, Rect& out) {
    // Set first, so that out holds the current rectangle on an early return.
    out = current;
    if ((sizeMode & 0xFF) < 64 || layout.fitChannelCount == 0) return false;
    std::int32_t narrow = layout.vertical ? current.width() : current.height();
    // Up to the fitted count the control goes back to its initial size. A negative count sends
    // every n above it to the other branch, where 1 is used as the divisor.
    if (n <= layout.fitChannelCount) {
        narrow = initialSize;
    } else {
        // Read from the style again, since readMeterLayout may have changed the padding in the
        // layout while fitting.
        const std::int32_t nearPad =
            size(style, layout.vertical ? "scalepadding.left" : "scalepadding.top", 0);
        const std::int32_t farPad =
            size(style, layout.vertical ? "scalepadding.right" : "scalepadding.bottom", 0);
        const std::int32_t m = initialSize - layout.scaleSize - farPad;
        const std::int32_t fit = layout.fitChannelCount > 0 ? layout.fitChannelCount : 1;
        // The default is the strip size at which the fitted count fills the initial size. With
        // size 100, scale 20, paddings of 5 and a count of 4, it is 70 / 4 = 17; six strips then
        // want 20 + 102 + 10 = 132.
        const std::int32_t perStrip = size(style, "stripsize", (m - nearPad) / fit);
        // Summed in 64 bits, as many strips of up to 1e6 pixels could overflow 32, and capped
        // before it is narrowed.
        const std::int64_t wanted = static_cast<std::int64_t>(layout.scaleSize) +
                                    static_cast<std::int64_t>(n) * perStrip + farPad + nearPad;
        narrow = static_cast<std::int32_t>(std::min<std::int64_t>(wanted, 1000000));
    }
    std::int32_t w = layout.vertical ? narrow : current.width();
    std::int32_t h = layout.vertical ? current.height() : narrow;
    // std::clamp needs its lower limit not above the upper one, so a minimum larger than the
    // maximum gives way to it.
    w = std::clamp(w, std::min(minimum.x, maximum.x), maximum.x);
    h = std::clamp(h, std::min(minimum.y, maximum.y), maximum.y);
    w = std::max(0, w);
    h = std::max(0, h);
    out = Rect::fromSize(current.left, current.top, w, h);
    // Both sides were clamped, so a change in either one counts, even if the size across the
    // strips stayed the same.
    return out != current;
}

} // namespace tz
