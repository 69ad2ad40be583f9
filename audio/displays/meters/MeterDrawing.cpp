// Meter drawing: rectangles copied from the strip image's bands at the offset shared with the images.
#include "audio/displays/meters/MeterDrawing.h"

#include "audio/displays/meters/MeterDisplayModel.h"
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

struct Strip {
    Rect area;         // in the control
    std::int32_t band; // 0 or 1
};

double valueOf(const MeterDisplayModel& model, std::int32_t row, std::int32_t channel) {
    if (channel < 0) return -1.0;
    return model.getPosition(row, channel);
}

/** Copies the part of the control's rectangle rect from the band of the strip image. */
void copyBand(IGraphicsPort& port, IImage& image, const MeterLayout& layout, Rect rect, std::int32_t band,
              const Strip& strip) {
    rect.left = std::max(rect.left, strip.area.left);
    rect.right = std::min(rect.right, strip.area.right);
    rect.top = std::max(rect.top, strip.area.top);
    rect.bottom = std::min(rect.bottom, strip.area.bottom);
    if (rect.isEmpty()) return;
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
    const std::int32_t at = layout.positionToPixel(position, width, height);
    if (layout.vertical) return Rect(strip.area.left, at - before, strip.area.right, at - before + thickness);
    return Rect(at - thickness + before, strip.area.top, at + before, strip.area.bottom);
}

} // namespace

void drawMeters(IGraphicsPort& port, const MeterDrawing& d) {
    if (d.backgroundImage) port.drawImage(d.backgroundImage, PointF(0, 0));
    if (!d.model || !d.layout) return;
    const MeterDisplayModel& model = *d.model;
    const MeterLayout& layout = *d.layout;
    const std::int32_t len = layout.stripLength(d.height);
    const std::int32_t hlen = layout.horizontalLength(d.width);
    if (model.hasFlag(MeterDisplayModel::kHidden) || len == 0 || hlen == 0 || !d.stripImage) return;

    const bool loudness = model.hasFlag(MeterDisplayModel::kLoudness);
    const bool showLevel = model.hasFlag(MeterDisplayModel::kShowLevel);
    const bool showRms = model.hasFlag(MeterDisplayModel::kShowRms);
    const std::int32_t n = model.getStripCount();
    for (std::int32_t i = 0; i < n; ++i) {
        const std::int32_t c = meterModelChannel(model, i);
        const Strip strip{layout.stripRect(i, d.width, d.height), i % 2};
        if (strip.area.isEmpty()) continue;

        double level = -1.0, rms = -1.0;
        if (loudness) {
            const IParameter* value =
                model.getLoudness(i == 0 ? MeterDisplayModel::kShortTerm : MeterDisplayModel::kMomentary);
            level = value ? getControlPosition(value) : -1.0;
        } else {
            if (showLevel) level = valueOf(model, MeterDisplayModel::kLevelRow, c);
            if (showRms) rms = valueOf(model, MeterDisplayModel::kRmsRow, c);
        }
        const double bar = showRms && !showLevel ? rms : level;
        if (bar > 0) {
            const std::int32_t at = layout.positionToPixel(bar, d.width, d.height);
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

    if (d.hover) {
        Color color = d.style ? d.style->getColor("mouseposcolor", Color(255, 255, 255, 255))
                              : Color(255, 255, 255, 255);
        float opacity = d.style ? d.style->getMetric("mouseposopacity", 0.75f) : 0.75f;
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
