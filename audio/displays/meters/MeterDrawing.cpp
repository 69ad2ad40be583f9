// Meter drawing: rectangles copied from the strip image's bands at the offset shared with the images.
#include "audio/displays/meters/MeterDrawing.h"

#include "audio/displays/meters/MeterDisplayModel.h"
#include "audio/displays/meters/MeterImages.h"
#include "audio/displays/meters/MeterReadout.h"
#include "audio/displays/speakers/SpeakerLayouts.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/application/parameters/ParamCurve.h"
#include "platform/gui/graphics/Font.h"
#include "platform/gui/graphics/GraphicsHelper.h"
#include "platform/gui/graphics/GraphicsObjects.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/views/Theme.h"

#include <algorithm>
#include <bit>

namespace tz {
namespace {

// Holds one meter strip during a redraw. The two bands alternate from strip to strip for the lit
// part; the marks don't use this field but pass band 2 to copyBand directly.
struct Strip {
    Rect area;         // in the control
    std::int32_t band; // 0 or 1
};

// A negative channel stands for a strip with nothing to show. It yields -1, which the callers' ">
// 0" tests treat like a position of 0: no bar and no mark.
double valueOf(const MeterDisplayModel& model, std::int32_t row, std::int32_t channel) {
    if (channel < 0) return -1.0;
    return model.getPosition(row, channel);
}

/** Copies the part of the control's rectangle rect from the band of the strip image. */
void copyBand(IGraphicsPort& port, IImage& image, const MeterLayout& layout, Rect rect, std::int32_t band,
              const Strip& strip) {
    // Clipping comes before the source is worked out, so source and destination keep the same size
    // and the copy is never stretched. A mark that sticks out past the end of its strip is cut off
    // there.
    rect.left = std::max(rect.left, strip.area.left);
    rect.right = std::min(rect.right, strip.area.right);
    rect.top = std::max(rect.top, strip.area.top);
    rect.bottom = std::min(rect.bottom, strip.area.bottom);
    if (rect.isEmpty()) return;
    // The bands lie side by side across the strip's direction, each stripSize wide: with stripSize
    // 6, band 2 starts at 12. Along the strip the source is the control's own coordinate plus the
    // offset, so each pixel keeps its colour however long the bar is. Across it the copy starts at
    // the band's edge, so rect has to start at the strip's own edge.
    const auto s = static_cast<float>(layout.stripSize);
    const auto offset = static_cast<float>(layout.imageOffset());
    RectF source;
    if (layout.vertical)
        source = RectF(band * s, static_cast<float>(rect.top) + offset,
                       band * s + static_cast<float>(rect.width()), static_cast<float>(rect.bottom) + offset);
    else
        source = RectF(static_cast<float>(rect.left) + offset, band * s,
                       static_cast<float>(rect.right) + offset, band * s + static_cast<float>(rect.height()));
    port.drawImage(&image, source, RectF(rect), 0);
}

/** A mark of thickness across the strip at a position, reaching back from it (horizontal) or down from it
    (vertical). */
Rect markAt(const MeterLayout& layout, const Strip& strip, double position, std::int32_t before,
            std::int32_t thickness, std::int32_t width, std::int32_t height) {
    // A positive before shifts the mark towards louder values, up or to the right. With the pixel
    // at 100 and thickness 2, a horizontal mark covers 98 to 100 for before 0 and 99 to 101 for
    // before 1; a vertical one covers 100 to 102 for before 0.
    const std::int32_t at = layout.positionToPixel(position, width, height);
    if (layout.vertical) return Rect(strip.area.left, at - before, strip.area.right, at - before + thickness);
    return Rect(at - thickness + before, strip.area.top, at + before, strip.area.bottom);
}

// About half transparent, so what lies beneath the dark edges still shows through.
constexpr Color kDarkShade(33, 33, 33, 127);

// Gives -1 when the model has no such loudness value. If both ends of the range are missing, they
// land on the same pixel and the range comes out empty.
double loudnessPosition(const MeterDisplayModel& model, std::int32_t which) {
    const IParameter* value = model.getLoudness(which);
    return value ? getControlPosition(value) : -1.0;
}

// Intersects with the control's bounds. The result can be inverted when nothing is left, which is
// why the extents taken from it are held at 0 or more.
Rect limited(Rect r, std::int32_t width, std::int32_t height) {
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, width);
    r.bottom = std::min(r.bottom, height);
    return r;
}

// Runs after the strips so that the range and the line lie over them. The caller has already
// checked model and layout; len is the strips' length when vertical, hlen when horizontal.
void drawLoudness(IGraphicsPort& port, const MeterDrawing& d, std::int32_t len, std::int32_t hlen) {
    const MeterDisplayModel& model = *d.model;
    const MeterLayout& layout = *d.layout;
    const Point o = layout.origin();
    // The loudness range between its low and high positions.
    if (d.rangeOverlay || layout.lraColor.alpha != 0) {
        // The area reaches 2 pixels past the strips on both sides across their direction, leaves
        // out the scale's space and is then cut to the control.
        const Rect area =
            limited(layout.vertical ? Rect(o.x - 2, o.y, o.x + hlen - layout.scaleSize + 2, o.y + len)
                                    : Rect(o.x, o.y - 2, o.x + hlen, o.y + len - layout.scaleSize + 2),
                    d.width, d.height);
        const double low = loudnessPosition(model, MeterDisplayModel::kRangeLow);
        const double high = loudnessPosition(model, MeterDisplayModel::kRangeHigh);
        Rect range = area;
        // Position 1 is at the top, so vertical positions are turned round and high gives the
        // upper edge. With an extent of 200, low 0.25 and high 0.75, the range runs from 50 to 150
        // below the area's top.
        if (layout.vertical) {
            const std::int32_t extent = std::max(0, area.height());
            range.top = area.top + meterNearest((1 - high) * extent);
            range.bottom = area.top + meterNearest((1 - low) * extent);
        } else {
            const std::int32_t extent = std::max(0, area.width());
            range.left = area.left + meterNearest(low * extent);
            range.right = area.left + meterNearest(high * extent);
        }
        // An overlay image takes precedence over the coloured frame and is stretched whole over
        // the range.
        if (d.rangeOverlay) {
            if (!range.isEmpty())
                port.drawImage(d.rangeOverlay,
                               RectF(0, 0, static_cast<float>(d.rangeOverlay->getWidth()),
                                     static_cast<float>(d.rangeOverlay->getHeight())),
                               RectF(range), 0);
        } else if (!range.isEmpty()) {
            // Shrinks the range equally on its four sides. The coloured frame is drawn first at 1
            // pixel in, then thin dark frames at 0 and 2 pixels, which edge it outside and inside.
            const auto inset = [](Rect r, std::int32_t by) {
                return RectF(static_cast<float>(r.left + by), static_cast<float>(r.top + by),
                             static_cast<float>(r.right - by), static_cast<float>(r.bottom - by));
            };
            port.drawRect(inset(range, 1), Pen(layout.lraColor, 2.0f));
            port.drawRect(inset(range, 0), Pen(kDarkShade, 1.0f));
            port.drawRect(inset(range, 2), Pen(kDarkShade, 1.0f));
        }
    }
    // The integrated loudness as a line across the strips, when there is a value.
    if (!model.getLoudness(MeterDisplayModel::kIntegrated)) return;
    const double integrated = loudnessPosition(model, MeterDisplayModel::kIntegrated);
    if (layout.vertical) {
        // With padTop 4, len 200 and position 0.75 the centre is 4 + 50 - 1 = 53. Position 1 would
        // give 3, and the clamp brings it back to padTop.
        const std::int32_t c = std::clamp(layout.padTop + meterNearest((1 - integrated) * len) - 1,
                                          layout.padTop, layout.padTop + len);
        // The line stops where the scale's space begins. The dark bar is 4 pixels thick and goes
        // first; the coloured one covers its middle 2, leaving a dark pixel on each side.
        const auto right = static_cast<float>(d.width - layout.scaleSize);
        port.fillRect(
            RectF(static_cast<float>(o.x), static_cast<float>(c - 2), right, static_cast<float>(c + 2)),
            Brush(kDarkShade));
        port.fillRect(
            RectF(static_cast<float>(o.x), static_cast<float>(c - 1), right, static_cast<float>(c + 1)),
            Brush(layout.lufsColor));
    } else {
        // Mirrors the vertical case, but positions grow to the right: with padLeft 4, hlen 200 and
        // position 0.75 the centre is 4 + 150 + 1 = 155.
        const std::int32_t c = std::clamp(layout.padLeft + meterNearest(integrated * hlen) + 1,
                                          layout.padLeft, layout.padLeft + hlen);
        const auto bottom = static_cast<float>(d.height - layout.scaleSize - o.y);
        port.fillRect(RectF(static_cast<float>(c - 2), 0, static_cast<float>(c + 2), bottom),
                      Brush(kDarkShade));
        port.fillRect(RectF(static_cast<float>(c - 1), 0, static_cast<float>(c + 1), bottom),
                      Brush(layout.lufsColor));
    }
}

// Gives a vertical pixel only: level position 1 is at padTop, 0 at padTop + len. With padTop 4 and
// len 200, position 0.6 gives 204 - 120 = 84.
std::int32_t decibelsToPixel(const MeterDisplayModel& model, const MeterLayout& layout, std::int32_t len,
                             float decibels) {
    return layout.padTop + len - meterNearest(len * static_cast<double>(meterLevelPosition(model, decibels)));
}

// The bar hangs from the pixel of 0 dB down to that of the reduction, so it lines up with the
// level scale. If 0 dB sits at pixel 24 and the reduction at 84, it fills 24 to 84. Without a
// source the reduction is 0, both pixels agree and nothing is drawn.
void drawReduction(IGraphicsPort& port, const MeterDrawing& d, std::int32_t len, std::int32_t hlen) {
    const MeterDisplayModel& model = *d.model;
    const MeterLayout& layout = *d.layout;
    const Point o = layout.origin();
    const IParameter* source = model.getReductionSource();
    const auto reduction = static_cast<float>(source ? source->getValue().asDouble() : 0.0);
    const std::int32_t r0 = decibelsToPixel(model, layout, len, 0.0f);
    const std::int32_t r1 = decibelsToPixel(model, layout, len, reduction);
    // By default the bar is 2 pixels wide beside the scale's space: padLeft 4, scaleSize 20 and
    // hlen 100 put it at 84 to 86. A positive reductionWidth replaces this with a column flush
    // with the control's right edge.
    std::int32_t left = layout.padLeft - layout.scaleSize + hlen;
    std::int32_t right = left + 2;
    if (layout.reductionWidth > 0) {
        left = d.width - layout.reductionWidth;
        right = d.width;
    }
    // The offset moves the bar, whichever way it was placed, only when no space is set aside for a
    // scale.
    if (layout.scaleSize == 0 && layout.reductionOffset != 0) {
        left += layout.reductionOffset;
        right += layout.reductionOffset;
    }
    left = std::max(left, o.x);
    right = std::min(right, o.x + d.width);
    const Rect bar(left, std::max(r0, o.y), right, std::min(r1, o.y + d.height));
    if (bar.isEmpty()) return;
    port.fillRect(RectF(bar), Brush(layout.reductionColor));
    // The frame is a single line down the bar's left edge; reductionFrame only switches it on and
    // doesn't set its thickness.
    if (layout.reductionFrame != 0)
        port.drawLine(PointF(static_cast<float>(bar.left), static_cast<float>(bar.top)),
                      PointF(static_cast<float>(bar.left), static_cast<float>(bar.bottom)),
                      Pen(layout.reductionFrameColor, 1.0f));
}

} // namespace

// Paints from back to front, so the order of the steps decides what covers what: background, then
// strip by strip the bar, marks and name, then loudness, reduction and the mouse line. The
// background needs neither model nor layout and is drawn even when the rest is skipped.
void drawMeters(IGraphicsPort& port, const MeterDrawing& d) {
    if (d.backgroundImage) port.drawImage(d.backgroundImage, PointF(0, 0));
    if (!d.model || !d.layout) return;
    const MeterDisplayModel& model = *d.model;
    const MeterLayout& layout = *d.layout;
    const std::int32_t len = layout.stripLength(d.height);
    const std::int32_t hlen = layout.horizontalLength(d.width);
    // Both lengths must be nonzero whichever way the meter runs. Leaving here also skips the names
    // and the mouse line.
    if (model.hasFlag(MeterDisplayModel::kHidden) || len == 0 || hlen == 0 || !d.stripImage) return;

    const bool loudness = model.hasFlag(MeterDisplayModel::kLoudness);
    const bool showLevel = model.hasFlag(MeterDisplayModel::kShowLevel);
    const bool showRms = model.hasFlag(MeterDisplayModel::kShowRms);
    const std::int32_t n = model.getStripCount();
    for (std::int32_t i = 0; i < n; ++i) {
        const std::int32_t c = meterModelChannel(model, i);
        const Strip strip{layout.stripRect(i, d.width, d.height), i % 2};
        if (strip.area.isEmpty()) continue;

        // -1 means there is nothing to draw; it stays for a row that is switched off or a value
        // that is missing.
        double level = -1.0, rms = -1.0;
        // In loudness mode the strips don't stand for channels: the first shows short-term
        // loudness, later ones momentary. rms keeps its -1, so no RMS mark appears.
        if (loudness) {
            const IParameter* value =
                model.getLoudness(i == 0 ? MeterDisplayModel::kShortTerm : MeterDisplayModel::kMomentary);
            level = value ? getControlPosition(value) : -1.0;
        } else {
            if (showLevel) level = valueOf(model, MeterDisplayModel::kLevelRow, c);
            if (showRms) rms = valueOf(model, MeterDisplayModel::kRmsRow, c);
        }
        // RMS fills the bar only when the level is off. With both on, the level is the bar and RMS
        // becomes a thin mark over it further down.
        const double bar = showRms && !showLevel ? rms : level;
        if (bar > 0) {
            const std::int32_t at = layout.positionToPixel(bar, d.width, d.height);
            // The lit part grows up from the bottom or right from the left edge; the unlit rest is
            // left as the background.
            const Rect lit = layout.vertical ? Rect(strip.area.left, at, strip.area.right, strip.area.bottom)
                                             : Rect(strip.area.left, strip.area.top, at, strip.area.bottom);
            copyBand(port, *d.stripImage, layout, lit, strip.band, strip);
        }
        const std::int32_t holdWidth = layout.peakHoldWidth;
        if (model.hasFlag(MeterDisplayModel::kShowPeakHold) && !loudness) {
            const double hold = valueOf(model, MeterDisplayModel::kPeakHoldRow, c);
            if (hold > 0)
                copyBand(port, *d.stripImage, layout,
                         markAt(layout, strip, hold, 0, holdWidth, d.width, d.height), 2, strip);
        }
        // The horizontal mark is moved 1 pixel on, so its 2 pixels straddle the position; the
        // vertical one starts at the position and goes down.
        if (showRms && showLevel && rms > 0)
            copyBand(port, *d.stripImage, layout,
                     markAt(layout, strip, rms, layout.vertical ? 0 : 1, 2, d.width, d.height), 2, strip);
        if (showRms && model.hasFlag(MeterDisplayModel::kShowRmsHold) && !loudness) {
            const double hold = valueOf(model, MeterDisplayModel::kRmsHoldRow, c);
            if (hold > 0)
                copyBand(port, *d.stripImage, layout,
                         markAt(layout, strip, hold, 0, holdWidth, d.width, d.height), 2, strip);
        }
        if (layout.namesShown) {
            const SpeakerMask mask = model.getChannelMask();
            const SpeakerInfo* speaker = findSpeaker(mask, speakerAtIndex(mask, i));
            Font font = ZorvGetGraphicsHelper().getDefaultFont();
            if (d.style) d.style->getFont("textfont", font);
            const char* label = speaker ? speaker->label : "";
            // Names take the bottom 14 pixels under vertical strips, or the first namesSpace
            // pixels left of horizontal ones. Both boxes are 2 pixels larger than the strip on
            // each side to give the text room.
            if (layout.vertical)
                port.drawText(label,
                              RectF(static_cast<float>(strip.area.left - 2),
                                    static_cast<float>(d.height - 14),
                                    static_cast<float>(strip.area.right + 2), static_cast<float>(d.height)),
                              font, Brush(layout.textColor), 0);
            else
                port.drawText(label,
                              RectF(0, static_cast<float>(strip.area.top - 2),
                                    static_cast<float>(layout.namesSpace),
                                    static_cast<float>(strip.area.bottom + 2)),
                              font, Brush(layout.textColor), 1);
        }
    }

    if (loudness) drawLoudness(port, d, len, hlen);
    // Restricted to vertical meters because decibelsToPixel works out vertical pixels only.
    if (layout.vertical && model.hasFlag(MeterDisplayModel::kShowReduction))
        drawReduction(port, d, len, hlen);

    if (d.hover) {
        Color color = d.style ? d.style->getColor("mouseposcolor", Color(255, 255, 255, 255))
                              : Color(255, 255, 255, 255);
        float opacity = d.style ? d.style->getMetric("mouseposopacity", 0.75f) : 0.75f;
        // Written as "not greater than 0" so that a NaN from the style also becomes 0; converting
        // it to an integer below would be undefined. The opacity then replaces the colour's own
        // alpha: 0.75 gives 191.
        opacity = !(opacity > 0.0f) ? 0.0f : opacity > 1.0f ? 1.0f : opacity;
        color.alpha = static_cast<std::uint8_t>(opacity * 255.0f);
        const Pen pen(color, 1.0f);
        if (layout.vertical)
            port.drawLine(PointF(static_cast<float>(layout.padLeft), static_cast<float>(d.mouse.y)),
                          PointF(static_cast<float>(hlen), static_cast<float>(d.mouse.y)), pen);
        else
            port.drawLine(PointF(static_cast<float>(d.mouse.x), static_cast<float>(layout.padTop)),
                          PointF(static_cast<float>(d.mouse.x), static_cast<float>(len)), pen);
    }
}

} // namespace tz
