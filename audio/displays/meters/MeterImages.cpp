// Meter images: colours by key with their defaults and variants, threshold stops, and band gradients
// rendered once into a bitmap; drawing later only copies from it.
#include "audio/displays/meters/MeterImages.h"

#include "audio/displays/meters/MeterControl.h"
#include "audio/displays/meters/MeterCurve.h"
#include "audio/displays/meters/MeterDisplayModel.h"
#include "framework/controls/scales/ScalePainter.h"
#include "platform/gui/graphics/GraphicsHelper.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/views/Theme.h"

#include <algorithm>

namespace tz {
namespace {

// Turns a style's colours and a model's warn and clip levels into one small image, three strips
// across. buildMeterStripImage drives the rest: it reads the colours, maps both thresholds to
// positions 0..1 and turns these into gradient stops. It paints the marks, then the lit bands,
// then a grid or an overlay. Strips copied from a back image must be in the bitmap before the
// bands, which are blended over them. The layout must already hold a strip size above 0, or no
// image is made.
constexpr Color kRed(255, 0, 0, 255);
constexpr Color kGreen(0, 255, 0, 255);
constexpr Color kYellow(255, 255, 0, 255);
constexpr Color kBlack(0, 0, 0, 255);
constexpr Color kImageLightGrey(211, 211, 211, 255);

// The test reads "not greater than 0" so that not a number gives 0 as well; a plain x < 0 would
// let it through to the gradient stops.
float clampUnit(float x) { return !(x > 0.0f) ? 0.0f : x > 1.0f ? 1.0f : x; }

/** An opacity 0..1 as an alpha 0..255; not a number is transparent. */
std::uint8_t opacityAlpha(float opacity) {
    // Fractions are cut off: 0.5 becomes 127 and 0.15 becomes 38. Both ends are settled first, so
    // the cast only sees values from 0 to 255.
    return static_cast<std::uint8_t>(!(opacity > 0.0f) ? 0.0f : opacity >= 1.0f ? 255.0f : opacity * 255.0f);
}

/** Keeps the stops in order and within 0..1, as a gradient needs them. */
MeterStops ordered(MeterStops stops) {
    float previous = 0.0f;
    for (GradientStop& stop : stops) {
        // A stop that would fall behind the one before it is lifted to that one's position. With
        // warn 0.8 above clip 0.6 on a vertical strip, the positions 0, 0.4, 0.2, 1 become 0, 0.4,
        // 0.4, 1.
        stop.position = std::max(previous, clampUnit(stop.position));
        previous = stop.position;
    }
    return stops;
}

// start and end are port coordinates and need not be corners of rect: both calls pass the whole
// image length, so a stop means the same level in the marks and in the bands. Paints nothing and
// returns false when there is no gradient or its setup fails.
bool fillGradient(IGraphicsPort& port, const RectF& rect, PointF start, PointF end, const MeterStops& stops) {
    auto made = adoptRef(ZorvGetGraphicsHelper().createGradient(0));
    ObjectRef<IGradient> gradient = adoptRef(queryInterface<IGradient>(made.get()));
    if (!gradient || !gradient->setup(start, end, stops.data(), static_cast<std::int32_t>(stops.size()), 0))
        return false;
    // The brush is built from the bare pointer, so gradient has to outlive this call.
    port.fillRect(rect, Brush::withObject(gradient.get()));
    return true;
}

} // namespace

// The colours are read in layers: general keys, then K-system keys, then loudness keys. Later
// blocks overwrite earlier ones, so their order decides which key wins.
MeterColors readMeterColors(const IVisualStyle& style, std::int32_t modelFlags) {
    const bool useFore = meterStyleFlag(style, "useforecolor");
    const Color fore = style.getColor("forecolor", kBlack);
    MeterColors c;
    c.maxBand = style.getColor("maxband", kRed);
    c.clipBand = style.getColor("threshclipband", kRed);
    // useforecolor changes only the defaults of the warn and min colours; those of the max and
    // clip colours stay red.
    c.warnBand = style.getColor("threshwarnband", useFore ? fore : kYellow);
    c.minBand = style.getColor("minband", useFore ? fore : kGreen);
    c.maxDot = style.getColor("maxdot", kRed);
    c.clipDot = style.getColor("threshclipdot", kRed);
    c.warnDot = style.getColor("threshwarndot", useFore ? fore : kYellow);
    c.minDot = style.getColor("mindot", useFore ? fore : kGreen);
    const bool kSystem = (modelFlags & MeterDisplayModel::kKSystem) != 0;
    if (kSystem) {
        // These replace what the general keys gave, and their defaults ignore useforecolor. The
        // max band and the four dots keep their general colours.
        c.clipBand = style.getColor("ksysthreshclipband", kRed);
        c.warnBand = style.getColor("ksysthreshwarnband", kYellow);
        c.minBand = style.getColor("ksysminband", kGreen);
    }
    if (modelFlags & MeterDisplayModel::kLoudness) {
        // With both flags set the K-system clip band stays, while its warn and min bands serve as
        // defaults for the loudness keys.
        if (!kSystem) c.clipBand = style.getColor("ebu.threshclipband", kYellow);
        c.warnBand = style.getColor("ebu.threshwarnband", c.warnBand);
        c.minBand = style.getColor("ebu.minband", c.minBand);
        // Dots fall back on bands here, so the bands must be settled first. Without "ebu.mindot"
        // the min dot takes the min band's colour, whatever "mindot" gave. The clip dot differs:
        // it falls back on yellow.
        c.maxDot = style.getColor("ebu.maxdot", c.maxBand);
        c.clipDot = style.getColor("ebu.threshclipdot", kYellow);
        c.warnDot = style.getColor("ebu.threshwarndot", c.warnBand);
        c.minDot = style.getColor("ebu.mindot", c.minBand);
    }
    return c;
}

float meterLevelPosition(const MeterDisplayModel& model, float decibels) {
    // The table takes decibels directly, so the model's minimum and range play no part.
    if (model.hasFlag(MeterDisplayModel::kExtendedScale)) return MeterCurve::tablePosition(decibels);
    // With a minimum of -60 and an inverse range of 1/60, -15 dB gives 0.75, which the curve then
    // maps. Levels outside the range are held to its ends before they reach the curve.
    const float linear = clampUnit((decibels - model.getMinimum()) * model.getInverseRange());
    return clampUnit(static_cast<float>(model.getCurve().toPosition(linear)));
}

MeterStops meterBandStops(const MeterColors& colors, float warnPos, float clipPos, bool vertical,
                          bool hardEdges, std::int32_t length) {
    if (!hardEdges) {
        // A vertical gradient runs from the top down, where levels are highest, so position p
        // becomes 1 - p and the colours come in reverse. Warn 0.7 and clip 0.9 give stops at 0,
        // 0.1, 0.3 and 1.
        if (vertical)
            return ordered({{{0.0f, colors.maxBand},
                             {1.0f - clipPos, colors.clipBand},
                             {1.0f - warnPos, colors.warnBand},
                             {1.0f, colors.minBand}}});
        return ordered({{{0.0f, colors.minBand},
                         {warnPos, colors.warnBand},
                         {clipPos, colors.clipBand},
                         {1.0f, colors.maxBand}}});
    }
    // At least 1, since the stops below are divided by it.
    const float l = static_cast<float>(std::max(1, length));
    if (vertical) {
        // Adding 0.5 before the cut rounds each edge to a whole pixel. For 200 pixels, warn 0.7
        // and clip 0.9, c is 20 and w is 60, which gives stops at 0.095, 0.105, 0.29 and 0.31.
        const auto c = static_cast<float>(static_cast<std::int32_t>(l * (1.0f - clipPos) + 0.5f));
        const auto w = static_cast<float>(static_cast<std::int32_t>(l * (1.0f - warnPos) + 0.5f));
        // The two middle stops share the warn colour, which keeps that band flat between the
        // steps; maxBand is not used. When the thresholds nearly meet and w - 2 falls below c + 1,
        // ordered lifts the later stop.
        return ordered({{{(c - 1) / l, colors.clipBand},
                         {(c + 1) / l, colors.warnBand},
                         {(w - 2) / l, colors.warnBand},
                         {(w + 2) / l, colors.minBand}}});
    }
    // From the left, the same 200 pixels give c 180 and w 140. A clip position of 1 would put the
    // last stop at 201/200, which ordered holds to 1.
    const auto c = static_cast<float>(static_cast<std::int32_t>(l * clipPos + 0.5f));
    const auto w = static_cast<float>(static_cast<std::int32_t>(l * warnPos + 0.5f));
    return ordered({{{(w - 2) / l, colors.minBand},
                     {(w + 2) / l, colors.warnBand},
                     {(c - 1) / l, colors.warnBand},
                     {(c + 1) / l, colors.clipBand}}});
}

// Takes no hardEdges: the marks blend smoothly even where the lit bands are stepped.
MeterStops meterMarkStops(const MeterColors& colors, float warnPos, float clipPos, bool vertical) {
    if (vertical)
        return ordered({{{0.0f, colors.maxDot},
                         {1.0f - clipPos, colors.clipDot},
                         {1.0f - warnPos, colors.warnDot},
                         {1.0f, colors.minDot}}});
    return ordered({{{0.0f, colors.minDot},
                     {warnPos, colors.warnDot},
                     {clipPos, colors.clipDot},
                     {1.0f, colors.maxDot}}});
}

ObjectRef<IImage> buildMeterStripImage(const IVisualStyle& style, const MeterDisplayModel& model,
                                       const MeterLayout& layout, std::int32_t width, std::int32_t height,
                                       std::int32_t stripCount, float contentScale, IImage* background) {
    const std::int32_t s = layout.stripSize;
    if (s <= 0 || width <= 0 || height <= 0) return nullptr;
    const bool vertical = layout.vertical;
    // Across the image, bands 0 and 1 fill 0 to 2s and the marks 2s to 3s; strips of 10 pixels
    // make a vertical image 30 wide.
    const std::int32_t imageWidth = vertical ? 3 * s : width;
    const std::int32_t imageHeight = vertical ? height : 3 * s;
    // The style's image is handed out as it is, so no colour, grid or overlay below applies to it.
    // If either side differs by even a pixel, the strips are drawn instead.
    if (IImage* fixed = style.getImage("fixedmeterstripes"))
        if (fixed->getWidth() == imageWidth && fixed->getHeight() == imageHeight)
            return ObjectRef<IImage>(fixed);

    ObjectRef<IBitmap> bitmap =
        adoptRef(ZorvGetGraphicsHelper().createBitmap(imageWidth, imageHeight, kBitmapRGB24, contentScale));
    if (!bitmap) return nullptr;
    ObjectRef<IGraphicsPort> port = adoptRef(bitmap->createPort());
    if (!port) return nullptr;

    MeterColors colors = readMeterColors(style, model.getFlags());
    const float warnPos = meterLevelPosition(model, model.getWarnLevel());
    const float clipPos = meterLevelPosition(model, model.getClipLevel());
    // K-system meters are stepped whatever the style says; "nogradient" gives other meters the
    // same edges.
    const bool hardEdges = model.hasFlag(MeterDisplayModel::kKSystem) || meterStyleFlag(style, "nogradient");
    const std::int32_t length = vertical ? imageHeight : imageWidth;
    const PointF start(0, 0);
    const PointF end =
        vertical ? PointF(0, static_cast<float>(imageHeight)) : PointF(static_cast<float>(imageWidth), 0);
    const auto fs = static_cast<float>(s);
    const RectF marks = vertical ? RectF(2 * fs, 0, 3 * fs, static_cast<float>(imageHeight))
                                 : RectF(0, 2 * fs, static_cast<float>(imageWidth), 3 * fs);
    const RectF bands = vertical ? RectF(0, 0, 2 * fs, static_cast<float>(imageHeight))
                                 : RectF(0, 0, static_cast<float>(imageWidth), 2 * fs);
    fillGradient(*port, marks, start, end, meterMarkStops(colors, warnPos, clipPos, vertical));
    if (background) {
        // The unlit strips of the back image shine through the lit bands.
        const std::int32_t lit = stripCount >= 2 ? 2 : 1;
        // The back image has gaps between its strips and this image has none, so source and target
        // advance by different steps. With strips of 10 and a gap of 2, the second strip is taken
        // from 12..22 and put at 10..20.
        const auto across = static_cast<float>(std::max(0, layout.gap)) + fs;
        for (std::int32_t band = 0; band < lit; ++band) {
            const auto from = static_cast<float>(band) * across, to = static_cast<float>(band) * fs;
            port->drawImage(background,
                            vertical ? RectF(from, 0, from + fs, static_cast<float>(imageHeight))
                                     : RectF(0, from, static_cast<float>(imageWidth), from + fs),
                            vertical ? RectF(to, 0, to + fs, static_cast<float>(imageHeight))
                                     : RectF(0, to, static_cast<float>(imageWidth), to + fs),
                            0);
        }
        // Only the band colours are thinned, as the marks use the dot colours. This has to precede
        // the fill below, or opaque bands would hide the strips just copied.
        const std::uint8_t alpha = opacityAlpha(style.getMetric("gradientopacity", 0.5f));
        for (Color* c : {&colors.maxBand, &colors.clipBand, &colors.warnBand, &colors.minBand})
            c->alpha = alpha;
    }
    fillGradient(*port, bands, start, end,
                 meterBandStops(colors, warnPos, clipPos, vertical, hardEdges, length));

    // A grid of the scale's marks over the lit bands, faint; a back image brings its own.
    if (!background) {
        ScalePainter painter;
        painter.tickColor = painter.textColor = painter.hiliteTickColor = painter.hiliteTextColor =
            kImageLightGrey;
        // The model's curve supplies the ticks. Without the extended scale it is also the curve
        // that places the warn and clip levels.
        painter.tickProvider = ObjectRef<IScaleTicks>(static_cast<IScaleTicks*>(&model.getCurve()));
        painter.loadStyle(&style);
        // Set after loadStyle, so this opacity replaces whatever alpha the four colours had by
        // then.
        const std::uint8_t alpha = opacityAlpha(style.getMetric("bandgridopacity", 0.15f));
        for (Color* c :
             {&painter.tickColor, &painter.textColor, &painter.hiliteTickColor, &painter.hiliteTextColor})
            c->alpha = alpha;
        if (alpha > 0)
            painter.drawTicks(*port,
                              vertical ? Rect(0, 0, 2 * s, imageHeight) : Rect(0, 0, imageWidth, 2 * s),
                              vertical ? ScalePainter::kVertical : ScalePainter::kHorizontal);
    }

    // The whole overlay is stretched over each lit band in turn, on top of the grid; the mark band
    // is left alone.
    if (IImage* overlay = style.getImage(vertical ? "overlay.vertical" : "overlay.horizontal")) {
        const RectF source(0, 0, static_cast<float>(overlay->getWidth()),
                           static_cast<float>(overlay->getHeight()));
        const std::int32_t lit = stripCount >= 2 ? 2 : 1;
        for (std::int32_t band = 0; band < lit; ++band) {
            const auto at = static_cast<float>(band) * fs;
            port->drawImage(overlay, source,
                            vertical ? RectF(at, 0, at + fs, static_cast<float>(imageHeight))
                                     : RectF(0, at, static_cast<float>(imageWidth), at + fs),
                            0);
        }
    }
    port = nullptr; // finish drawing before the image is used
    return bitmap;
}

} // namespace tz
