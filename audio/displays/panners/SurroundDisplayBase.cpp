// SurroundDisplayBase: plane geometry, snapping, style and lifecycle, and the drawing the displays share.
#include "audio/displays/panners/SurroundDisplayBase.h"

#include "foundation/objects/messages/Message.h"
#include "platform/gui/graphics/GraphicsHelper.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/View.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace tz {

// Turns the angles that the panner model holds for channels and speakers into pixels on a round
// plane and back, snaps dragged angles to speakers and paints the shared parts. readStyle takes
// colours, radii, images and margins from the visual style, and updateLayout builds the pixel maps
// from those margins and the control's size, which is why attaching reads the style before it lays
// out. planeRadius is the common scale of the point and angle conversions, while axisPoint goes
// through the pixel maps instead. The display observes the model from onAttached until onRemoved
// or destruction, and repaints when the model reports changed parameters. handleStyle is scratch
// state shared by the handle drawing and is refilled for each channel.
DEFINE_CLASS_ABSTRACT(SurroundDisplayBase, ParamDisplay, "SurroundDisplayBase");

namespace {

// Measured in plane radii, not pixels: at a radius of 100 a point counts as the centre when both
// offsets are at most a tenth of a pixel.
constexpr float kDeadZone = 0.001f;

/** The handle painter's left edge: one pixel right of the rounded value for positions right of −0.5. */
std::int32_t handleEdge(float v) {
    // A non-finite value has no integer to be cast to, so it becomes 0; the clamp below keeps
    // large values inside the range of the cast.
    if (!std::isfinite(v)) return 0;
    const double clamped = std::clamp<double>(v, -1e9, 1e9);
    // Truncation drops the fraction towards zero: 4.3 becomes trunc(5.3) = 5, −0.3 becomes
    // trunc(0.7) = 0, and −2.7 takes the other branch and becomes −2.
    return static_cast<std::int32_t>(clamped < -0.5 ? std::trunc(clamped) : std::trunc(clamped + 1));
}

std::uint8_t scaledAlpha(std::uint8_t alpha, float factor) {
    const float scaled = static_cast<float>(alpha) * factor;
    // Written as a negated test so that a NaN factor ends up here too, together with zero and
    // negative products.
    if (!(scaled > 0)) return 0;
    // The cap keeps a factor above 1 from wrapping the byte. The cast drops the fraction, so 255
    // at a factor of 0.5 gives 127.
    return static_cast<std::uint8_t>(std::min(255.0f, scaled));
}

Rect moveTo(const Rect& rect, std::int32_t left, std::int32_t top) {
    return Rect(left, top, left + rect.width(), top + rect.height());
}

/** Gradient stops of a style gradient; count 0 when it has none. */
std::int32_t stopsOf(IUnknown* gradient, GradientStop* stops) {
    // The caller's array must have room for IGradient::kMaxStops entries; the count is capped to
    // that below, so a longer style gradient loses its last stops.
    if (!gradient) return 0;
    std::int32_t count = 0;
    // The radial interface is asked for first and the general one only when that fails. Each
    // queried reference is adopted, so it is released when its branch ends.
    if (auto radial = adoptRef(tz::queryInterface<IRadialGradient>(gradient))) {
        count = std::min(radial->getStopCount(), IGradient::kMaxStops);
        for (std::int32_t i = 0; i < count; ++i)
            stops[i] = radial->getStop(i);
    } else if (auto linear = adoptRef(tz::queryInterface<IGradient>(gradient))) {
        count = std::min(linear->getStopCount(), IGradient::kMaxStops);
        for (std::int32_t i = 0; i < count; ++i)
            stops[i] = linear->getStop(i);
    }
    return count;
}

} // namespace

std::int32_t roundPixel(double value) {
    if (!std::isfinite(value)) return 0;
    // Halves round away from zero: 2.5 gives 3 and −2.5 gives −3. The clamp comes first because
    // casting a value outside the 32-bit range is undefined.
    return static_cast<std::int32_t>(std::round(std::clamp(value, -1e9, 1e9)));
}

float wrapAngle(float radians) {
    if (!std::isfinite(radians)) return 0.0f;
    // Whole turns at a time; a value many turns away is reduced first, so that the loop stays short.
    if (std::fabs(radians) > 64 * kTwoPi) radians = std::fmod(radians, kTwoPi);
    // Results lie between −π and π, and a value exactly at either end stays as it is. For example
    // 3.5 is above π and becomes 3.5 − 6.283 = −2.783.
    while (radians > kPi)
        radians -= kTwoPi;
    while (radians < -kPi)
        radians += kTwoPi;
    return radians;
}

// Only the right and bottom edges change, so the rectangles keep their corner and take the rounded
// diameter as their size: a radius of 1.5 gives 3 pixels. drawPanHandle relies on these sizes, so
// radii should be changed here and not by writing the two fields alone.
void PanHandleStyle::setRadii(float handle, float halo) {
    handleRadius = handle;
    haloRadius = halo;
    handleRect.right = handleRect.left + roundPixel(2.0 * handle);
    handleRect.bottom = handleRect.top + roundPixel(2.0 * handle);
    haloRect.right = haloRect.left + roundPixel(2.0 * halo);
    haloRect.bottom = haloRect.top + roundPixel(2.0 * halo);
}

void drawPanHandle(const PanHandleStyle& style, Point centre, IGraphicsPort& port, std::int32_t mode) {
    const float r1 = style.handleRadius, r2 = style.haloRadius;
    const float x = static_cast<float>(centre.x), y = static_cast<float>(centre.y);
    // The size comes from the stored rectangle and only the corner is worked out from the centre
    // and radius.
    const Rect handle = moveTo(style.handleRect, handleEdge(x - r1), roundPixel(y - r1));
    const Rect halo = moveTo(style.haloRect, handleEdge(x - r2), roundPixel(y - r2));
    const Color fill = style.fillColor.withAlpha(scaledAlpha(style.fillColor.alpha, style.opacity));
    const Color back = style.backColor.withAlpha(scaledAlpha(style.backColor.alpha, style.opacity));
    Pen pen(fill, style.penWidth);
    if (mode & kHandleBack) port.fillEllipse(RectF(handle), Brush(back));
    // Painting runs from back to front: background disc, halo ring, outline, fill. The halo step
    // also recolours the pen for what follows, so with kHandleHalo set the outline and the fill
    // use hiliteColor instead of fillColor. The opacity is not applied to hiliteColor.
    if (mode & kHandleHalo) {
        pen.color = style.hiliteColor;
        port.drawEllipse(RectF(halo), pen);
    }
    port.drawEllipse(RectF(handle), pen);
    if (mode & kHandleFill) port.fillEllipse(RectF(handle), Brush(pen.color));
}

// Takes only the stops from the style's gradient and builds a new radial one around the given
// centre, since the style cannot know where a halo will be drawn. Each failure yields a
// transparent brush, so callers can fill with the result without testing it.
Brush radialBrush(IUnknown* styleGradient, PointF centre, float radius) {
    GradientStop stops[IGradient::kMaxStops];
    const std::int32_t count = stopsOf(styleGradient, stops);
    if (count == 0 || !(radius > 0) || !std::isfinite(radius)) return Brush(kColorTransparent);
    auto made = adoptRef(ZorvGetGraphicsHelper().createGradient(IGraphicsHelper::kRadialGradient));
    auto gradient = made ? adoptRef(tz::queryInterface<IRadialGradient>(made.get())) : nullptr;
    if (!gradient || !gradient->setup(centre, radius, stops, count, 0)) return Brush(kColorTransparent);
    return Brush::withObject(gradient.get());
}

// ---- construction and lifecycle -----------------------------------------------------------------------

SurroundDisplayBase::SurroundDisplayBase(const Rect& size, ISurroundPanner* shown, std::uint32_t style,
                                         std::uint32_t customStyle)
    : ParamDisplay(size, shown, style, customStyle), model(shown),
      fallbackStyle(adoptRef(ZorvCreateVisualStyle(""))) {
    // The handle style points at this object's own maps, so the pointers have to be set again
    // whenever the style is copied from another display.
    handleStyle.xNormMap = &xNorm;
    handleStyle.yNormMap = &yNorm;
    handleStyle.xPixelMap = &xPixel;
    handleStyle.yPixelMap = &yPixel;
    xNorm.init(-1, 1, 1);
    yNorm.init(-1, 1, 1);
    // These overrides must come before the unsquared margins are saved below, because readStyle
    // starts from the saved values and would otherwise bring back the larger margins.
    if (small) {
        channelHandleRadius = 1;
        channelHandleSelectRadius = 1;
        selectedRadius = 1.5f;
        speakerMargin = 0;
        ceilingSpeakerMargin = 0;
        hGridMargin = 3;
        vGridMargin = 3;
    }
    unsquaredHGridMargin = hGridMargin;
    unsquaredVGridMargin = vGridMargin;
    updateLayout();
}

SurroundDisplayBase::SurroundDisplayBase(const SurroundDisplayBase& other)
    : ParamDisplay(other), snapSpeaker(other.snapSpeaker), editedChannel(other.editedChannel),
      channelDragging(other.channelDragging), model(other.model), handleStyle(other.handleStyle),
      xNorm(other.xNorm), xPixel(other.xPixel), yNorm(other.yNorm), yPixel(other.yPixel),
      maskColor(other.maskColor), gridColor(other.gridColor), outlineColor(other.outlineColor),
      speakerColor(other.speakerColor), textChannelColor(other.textChannelColor),
      centerLineColor(other.centerLineColor), centerLineMOColor(other.centerLineMOColor),
      snapHighlightColor(other.snapHighlightColor), hGridMargin(other.hGridMargin),
      vGridMargin(other.vGridMargin), radiusMargin(other.radiusMargin), speakerSize(other.speakerSize),
      ceilingSpeakerMargin(other.ceilingSpeakerMargin), speakerMargin(other.speakerMargin),
      speakerImage(other.speakerImage), ceilingSpeakerImage(other.ceilingSpeakerImage),
      sizeHandleImage(other.sizeHandleImage), sizeHandleImageMouseover(other.sizeHandleImageMouseover),
      sizeHandleShadowImage(other.sizeHandleShadowImage), channelSizeGradient(other.channelSizeGradient),
      gridImage(other.gridImage), maskImage(other.maskImage), gridBitmap(other.gridBitmap),
      maskBitmap(other.maskBitmap), imageTint(other.imageTint), contentScale(other.contentScale),
      handleRadius(other.handleRadius), centerGradientRadius(other.centerGradientRadius),
      channelHandleRadius(other.channelHandleRadius),
      channelHandleSelectRadius(other.channelHandleSelectRadius), selectedRadius(other.selectedRadius),
      snapVicinityInRadians(other.snapVicinityInRadians),
      snapSpeakerSizeDistance(other.snapSpeakerSizeDistance),
      snapCenterSizeDistance(other.snapCenterSizeDistance), highlightedChannel(other.highlightedChannel),
      hoveredSpeaker(other.hoveredSpeaker), tiny(other.tiny), scaleImages(other.scaleImages),
      unsquaredHGridMargin(other.unsquaredHGridMargin), unsquaredVGridMargin(other.unsquaredVGridMargin),
      fallbackStyle(other.fallbackStyle) {
    // The member-wise copy of handleStyle still points at the maps of the other display. Without
    // these lines the copy would follow that display's layout and keep dangling pointers once it
    // is destroyed.
    handleStyle.xNormMap = &xNorm;
    handleStyle.yNormMap = &yNorm;
    handleStyle.xPixelMap = &xPixel;
    handleStyle.yPixelMap = &yPixel;
}

SurroundDisplayBase::~SurroundDisplayBase() {
    // A display destroyed while attached must not stay in its model's observer list.
    if (attached)
        if (ISurroundPanner* panner = model.get())
            if (auto subject = adoptRef(tz::queryInterface<ISubject>(panner))) subject->removeObserver(this);
}

// Gives callers a style they can use without a null test: the control's own one if it has any,
// else the fallback that lives as long as the display.
IVisualStyle& SurroundDisplayBase::style() const {
    IVisualStyle* own = getVisualStyle();
    return own ? *own : *fallbackStyle;
}

void SurroundDisplayBase::takeContentScale(float scale) {
    // A zero, negative or non-finite scale is ignored and the last good one stays.
    if (scale > 0 && std::isfinite(scale)) contentScale = scale;
    // The pen width is in units that the scale enlarges, so a thinner line is enough on dense
    // screens: a scale of 1.25 gives 1.5, a scale of 2 gives 1.
    handleStyle.penWidth = contentScale < 2 ? 1.5f : 1.0f;
}

void SurroundDisplayBase::onAttached(IUnknown* object) {
    // The flag is tested ahead of the base call, so it still tells the state before this attach
    // and a repeated attach does not add a second observer.
    if (!attached)
        if (ISurroundPanner* panner = model.get())
            if (auto subject = adoptRef(tz::queryInterface<ISubject>(panner))) subject->addObserver(this);
    ParamDisplay::onAttached(object);
    // The style comes first because updateLayout reads the margins that readStyle sets.
    readStyle();
    updateLayout();
    IView* view = getView();
    // Without a window the current scale is handed back, which leaves it unchanged and only
    // refreshes the pen width.
    takeContentScale(view && view->getWindow() ? view->getContentScale() : contentScale);
}

void SurroundDisplayBase::onRemoved(IUnknown* object) {
    // Mirrors onAttached: the observer is taken off while the flag still says attached, before the
    // base class handles the removal.
    if (attached)
        if (ISurroundPanner* panner = model.get())
            if (auto subject = adoptRef(tz::queryInterface<ISubject>(panner))) subject->removeObserver(this);
    ParamDisplay::onRemoved(object);
}

void SurroundDisplayBase::onSize(const ViewEvent& event) {
    ParamDisplay::onSize(event);
    updateLayout();
    invalidateAll();
}

void SurroundDisplayBase::onStyleChanged(const ViewEvent&) {
    readStyle();
    invalidateAll();
}

void SurroundDisplayBase::onDisplayChanged(const ViewEvent& event) {
    // The value is the scale in thousandths, so 1500 means 1.5. Zero and negative values are
    // dropped without a repaint.
    if (event.value <= 0) return;
    takeContentScale(static_cast<float>(event.value) / 1000.0f);
    invalidateAll();
}

void SurroundDisplayBase::notify(ISubject*, IMessage& message) {
    if (message.getID() == "displayParamsChanged") invalidateAll();
}

bool SurroundDisplayBase::onMouseUp(MouseEvent&) {
    editedChannel = -1;
    invalidateAll();
    return false;
}

bool SurroundDisplayBase::onMouseLeave(MouseEvent&) {
    if (passive) return false;
    // The local highlight and the model's selection are cleared together, with −1 standing for no
    // channel, so that the two do not disagree once the pointer is gone.
    if (ISurroundPanner* panner = model.get()) {
        highlightedChannel = -1;
        panner->selectChannel(-1);
    }
    hoveredSpeaker = -1;
    return true;
}

// Has to run again whenever the size or the margins change, since the maps hold plain numbers.
// With a width of 200 and a margin of 10 the horizontal map runs from 10 to 189 with its middle at
// round(99.5) = 100.
void SurroundDisplayBase::updateLayout() {
    const Rect size = bounds();
    const std::int32_t w = size.width(), h = size.height();
    xPixel.init(static_cast<float>(hGridMargin), static_cast<float>(w - hGridMargin - 1),
                static_cast<float>(roundPixel((w - 1) * 0.5)));
    yPixel.init(static_cast<float>(vGridMargin), static_cast<float>(h - vGridMargin - 1),
                static_cast<float>(roundPixel((h - 1) * 0.5)));
    handleStyle.bounds = size;
    tiny = h < 20;
}

void SurroundDisplayBase::readStyle() {
    const IVisualStyle& s = style();
    // The current value is the default, so a missing key leaves it alone; a non-finite entry is
    // treated the same way.
    const auto metric = [&](const char* key, float current) {
        const float value = s.getMetric(key, current);
        return std::isfinite(value) ? value : current;
    };
    const auto whole = [&](const char* key, std::int32_t current) {
        const float value = metric(key, static_cast<float>(current));
        // The fraction is dropped, not rounded, and the clamp bounds the value so that the cast
        // stays defined.
        return static_cast<std::int32_t>(std::clamp(value, -1e6f, 1e6f));
    };
    maskColor = s.getColor("maskColor", kColorTransparent);
    speakerImage = s.getImage("speakerImage");
    // The image's width serves as the default for the speakerSize key read further down, so an
    // explicit key still wins.
    if (speakerImage) speakerSize = speakerImage->getWidth();
    ceilingSpeakerImage = s.getImage("ceilingSpeakerImage");
    sizeHandleImage = s.getImage("sizeHandleImage");
    sizeHandleImageMouseover = s.getImage("sizeHandleImageMouseover");
    if (!sizeHandleImageMouseover) sizeHandleImageMouseover = sizeHandleImage;
    sizeHandleShadowImage = s.getImage("sizeHandleShadowImage");
    handleRadius = metric("handleRadius", handleRadius);
    channelHandleRadius = metric("channelHandleRadius", channelHandleRadius);
    // The default is the channel radius read one line earlier, not the former selection radius, so
    // a style that sets only channelHandleRadius changes both. The two lines must keep their
    // order.
    channelHandleSelectRadius = metric("channelHandleSelectRadius", channelHandleRadius);
    selectedRadius = metric("selectedRadius", selectedRadius);
    snapVicinityInRadians = metric("snapVicinityInRadians", snapVicinityInRadians);
    snapSpeakerSizeDistance = metric("snapSpeakerSizeDistance", snapSpeakerSizeDistance);
    snapCenterSizeDistance = metric("snapCenterSizeDistance", snapCenterSizeDistance);
    handleStyle.setRadii(handleRadius, selectedRadius);
    ceilingSpeakerMargin = whole("ceilingSpeakerMargin", ceilingSpeakerMargin);
    speakerMargin = whole("speakerMargin", speakerMargin);
    gridColor = s.getColor("gridColor", gridColor);
    outlineColor = s.getColor("outlineColor", outlineColor);
    // Unlike gridColor and outlineColor, this falls back to a fixed colour, so a style without the
    // key resets it instead of keeping what the last style set.
    speakerColor = s.getColor("speakerColor", kSurroundGrey);
    textChannelColor = s.getColor("textChannelColor", kColorWhite);
    snapHighlightColor = s.getColor("snapHighlightColor", kSurroundGrey);
    speakerSize = whole("speakerSize", speakerSize);
    channelSizeGradient.assign(s.getObject("channelSizeGradient"));
    // The margins as the style or the display set them, before squaring: squaring the squared margins
    // again would widen them on every read.
    hGridMargin = unsquaredHGridMargin = whole("gridMargin", unsquaredHGridMargin);
    vGridMargin = unsquaredVGridMargin = whole("gridMargin", unsquaredVGridMargin);
    // The plane is a centred square: the longer side takes the difference into its margin.
    const Rect size = bounds();
    // At 300 by 200 with a margin of 10, d is 100 and the horizontal margin grows to 60, which
    // leaves 180 pixels in both directions.
    const std::int32_t d = size.width() - size.height();
    if (d < 0)
        vGridMargin += roundPixel(-d * 0.5);
    else
        hGridMargin += roundPixel(d * 0.5);
    // Explicit keys for one axis override the squared margin. They have to be read after the
    // squaring, which would otherwise widen them as well.
    hGridMargin = whole("hGridMargin", hGridMargin);
    vGridMargin = whole("vGridMargin", vGridMargin);
    // Defaults to the final horizontal margin, so it must follow the line that settles it;
    // planeRadius depends on this value.
    radiusMargin = whole("radiusMargin", hGridMargin);
    maskImage = s.getImage("maskImage");
    gridImage = s.getImage("gridImage");
    scaleImages = metric("scaleImages", 0) != 0;
    imageTint = adoptRef(ZorvCreateImageModifier());
}

// ---- geometry ------------------------------------------------------------------------------------------

float SurroundDisplayBase::planeRadius() const {
    // Uses the width alone, as the margin already carries the squaring: a width of 300 with a
    // margin of 60 gives 90. The lower limit of 1 keeps the divisions by the radius defined when
    // the control is smaller than its margins.
    return std::max((static_cast<float>(bounds().width()) - 2.0f * static_cast<float>(radiusMargin)) * 0.5f,
                    1.0f);
}

// Zero points up and angles grow clockwise, hence atan2 with x first and the vertical axis
// flipped. In a 200 pixel square with a radius of 80, the point (180, 100) gives x = 1, y = 0 and
// an azimuth of π/2.
float SurroundDisplayBase::pointToAzimuth(float px, float py) const {
    const Rect size = bounds();
    const float r = planeRadius();
    const float x = (px - static_cast<float>(roundPixel(size.width() * 0.5))) / r;
    const float y = (static_cast<float>(roundPixel(size.height() * 0.5)) - py) / r;
    if (!std::isfinite(x) || !std::isfinite(y)) return 0.0f;
    // So close to the centre a direction is meaningless and would jump with the smallest movement,
    // so the front is returned.
    if (std::fabs(x) <= kDeadZone && std::fabs(y) <= kDeadZone) return 0.0f;
    return std::atan2(x, y);
}

// Reads the distance from the centre as the cosine of the elevation: the centre is π/2, half the
// radius is acos(0.5) = π/3 and the rim is 0. It undoes the cos(e) factor of channelToPoint.
float SurroundDisplayBase::pointToElevation(float px, float py) const {
    const Rect size = bounds();
    const float r = planeRadius();
    const float x = (px - static_cast<float>(roundPixel(size.width() * 0.5))) / r;
    const float y = (static_cast<float>(roundPixel(size.height() * 0.5)) - py) / r;
    if (!std::isfinite(x) || !std::isfinite(y)) return 0.0f;
    if (std::fabs(x) <= kDeadZone && std::fabs(y) <= kDeadZone) return kHalfPi;
    // Points outside the circle are held at distance 1 and get elevation 0; without the limit acos
    // would return NaN.
    return std::acos(std::min(std::sqrt(x * x + y * y), 1.0f));
}

bool SurroundDisplayBase::channelToPoint(std::int32_t channel, Point& point) const {
    ISurroundPanner* panner = model.get();
    if (!panner) return false;
    const float a = panner->getChannelAzimuth(channel), e = panner->getChannelElevation(channel);
    const Rect size = bounds();
    const float r = planeRadius();
    // The cosine of the elevation pulls raised channels inwards. With a 200 pixel square, a radius
    // of 80, azimuth 90° and elevation 60°, x is 100 + 0.5 · 80 = 140 and y stays 100.
    point.x = roundPixel(size.width() * 0.5f + std::cos(e) * std::sin(a) * r);
    point.y = roundPixel(size.height() * 0.5f - std::cos(e) * std::cos(a) * r);
    return true;
}

bool SurroundDisplayBase::speakerToPoint(std::int32_t speaker, Point& point, float& azimuth) const {
    ISurroundPanner* panner = model.get();
    if (!panner) return false;
    const float a = panner->getSpeakerAzimuth(speaker), e = panner->getSpeakerElevation(speaker);
    // Elevation only chooses the margin here; unlike a channel, a raised speaker is not drawn
    // nearer the centre by its angle.
    const float m = static_cast<float>(e > 0 ? ceilingSpeakerMargin : speakerMargin);
    // The ring is widened by m on each side: the span grows by twice m and the start moves back by
    // m below. A radius of 90 and m = 6 give a span of 192.
    const float span = 2.0f * (planeRadius() + m);
    point.x = hGridMargin + roundPixel(xNorm.normalize(std::sin(a)) * span) - static_cast<std::int32_t>(m);
    point.y =
        vGridMargin + roundPixel((1.0f - yNorm.normalize(std::cos(a))) * span) - static_cast<std::int32_t>(m);
    azimuth = a;
    return true;
}

Point SurroundDisplayBase::axisPoint(float x, float y) const {
    // Takes plane coordinates from −1 to 1. The vertical one is inverted after normalizing because
    // pixels grow downwards while the front lies at the top.
    return Point(roundPixel(xPixel.denormalize(xNorm.normalize(x))),
                 roundPixel(yPixel.denormalize(1.0f - yNorm.normalize(y))));
}

// Azimuth, elevation, size and speaker are both input and output. True means that at least one of
// the first three was snapped; speaker may be written even when the angles stay, so callers should
// use it only on true.
bool SurroundDisplayBase::snapToSpeakers(float& azimuth, float& elevation, float& size,
                                         std::int32_t& speaker) const {
    ISurroundPanner* panner = model.get();
    float vicinity = snapVicinityInRadians;
    bool result = false;
    // A large size snaps to the full 1 and doubles the catch range for the direction. This already
    // counts as a result, even if no speaker is near.
    if (size > snapCenterSizeDistance) {
        size = 1;
        result = true;
        vicinity = 2 * snapVicinityInRadians;
    }
    bool found = false;
    float candidateAzimuth = 0, candidateElevation = elevation;
    const std::int32_t count = panner ? panner->countSpeakers() : 0;
    for (std::int32_t i = 0; i < count; ++i) {
        if (!panner->isSpeakerEnabled(i)) continue;
        const float speakerAzimuth = panner->getSpeakerAzimuth(i);
        const float speakerElevation = panner->getSpeakerElevation(i);
        // Measured the short way round: −179° lies two degrees from a speaker at 180°.
        const float da = wrapAngle(azimuth - speakerAzimuth);
        const float de = elevation - speakerElevation;
        const float d = std::sqrt(de * de + da * da);
        // The limit shrinks to each hit, so the nearest speaker wins and the first one wins a tie.
        // Starting from 0.2, distances of 0.15 and 0.1 are both accepted in turn and the second is
        // kept.
        if (d < vicinity) {
            vicinity = d;
            speaker = i;
            candidateAzimuth = speakerAzimuth;
            candidateElevation = speakerElevation;
            found = true;
        }
    }
    if (!found) {
        // With no speaker in range the straight front acts as one more target, reported as speaker
        // −1 and without touching the elevation.
        if (!(std::fabs(azimuth) < vicinity)) return result;
        candidateAzimuth = 0;
        candidateElevation = elevation;
        speaker = -1;
    }
    // A small size collapses to a point, which sits exactly on the target, so both angles are
    // taken over.
    if (size < snapSpeakerSizeDistance) {
        size = 0;
        azimuth = candidateAzimuth;
        elevation = candidateElevation;
        return true;
    }
    // At full size only the direction snaps and the elevation stays as dragged. Sizes between the
    // two limits fall through and keep their angles.
    if (size == 1) {
        azimuth = candidateAzimuth;
        return true;
    }
    return result;
}

float SurroundDisplayBase::snapChannelAzimuth(float azimuth, float elevation) {
    // A channel handle has no size of its own, so one is made up to choose the branch in
    // snapToSpeakers: 0 for snapping as a point, or 1 when a negative snapCenterSizeDistance makes
    // every size count as large.
    float size = snapCenterSizeDistance < 0 ? 1.0f : 0.0f;
    std::int32_t speaker = -1;
    float snappedAzimuth = azimuth, snappedElevation = elevation;
    // Without a snap snapSpeaker keeps its former value. The snapped elevation is dropped and only
    // the azimuth goes back to the caller.
    if (snapToSpeakers(snappedAzimuth, snappedElevation, size, speaker)) snapSpeaker = speaker;
    return snappedAzimuth;
}

// ---- drawing -------------------------------------------------------------------------------------------

void SurroundDisplayBase::drawSpeakers(IGraphicsPort& port) {
    ISurroundPanner* panner = model.get();
    if (small || !panner) return;
    const std::int32_t count = panner->countSpeakers();
    for (std::int32_t i = 0; i < count; ++i) {
        if (!panner->isSpeakerEnabled(i)) continue;
        Point at;
        float a = 0;
        if (!speakerToPoint(i, at, a)) continue;
        // Saving and restoring around each speaker keeps the transforms from adding up. The skips
        // above come before the save, so the two calls stay paired.
        port.saveState();
        // Moves the origin to the speaker and turns the axes by its azimuth, so drawSpeaker can
        // paint one upright shape around (0, 0).
        port.addTransform(Transform(std::cos(a), std::sin(a), -std::sin(a), std::cos(a),
                                    static_cast<float>(at.x), static_cast<float>(at.y)));
        drawSpeaker(port, i);
        port.restoreState();
    }
}

// Paints nothing by default; derived displays override it and draw in the speaker's own
// coordinates.
void SurroundDisplayBase::drawSpeaker(IGraphicsPort&, std::int32_t) {}

void SurroundDisplayBase::drawMask(IGraphicsPort& port) {
    // A mask image from the style takes precedence, stretched to the control or at its own size,
    // and then no bitmap is built.
    if (maskImage) {
        if (scaleImages)
            drawStyleImage(port, maskImage, Point());
        else
            port.drawImage(maskImage, PointF(0, 0));
        return;
    }
    const Rect size = bounds();
    // Built on first use and kept for later draws; an empty control has nothing to build.
    if (!maskBitmap && !size.isEmpty()) {
        IGraphicsHelper& helper = ZorvGetGraphicsHelper();
        maskBitmap = adoptRef(helper.createBitmap(size.width(), size.height(), kBitmapARGB32, contentScale));
        auto bitmapPort = maskBitmap ? adoptRef(maskBitmap->createPort()) : nullptr;
        auto path = adoptRef(helper.createPath());
        if (bitmapPort && path) {
            path->addRect(RectF(size));
            // The circle lies one pixel outside the grid margins: a width of 200 with a margin of
            // 10 gives 9 to 191.
            const RectF circle(static_cast<float>(hGridMargin - 1), static_cast<float>(vGridMargin - 1),
                               static_cast<float>(size.width() - hGridMargin + 1),
                               static_cast<float>(size.height() - vGridMargin + 1));
            path->addArc(circle, 0, 360);
            bitmapPort->fillPath(path.get(), Brush(maskColor));
        }
    }
    if (maskBitmap) port.drawImage(maskBitmap.get(), PointF(0, 0));
}

void SurroundDisplayBase::drawChannelHandle(IGraphicsPort& port, std::int32_t channel, std::int32_t x,
                                            std::int32_t y, std::int32_t flags) {
    ISurroundPanner* panner = model.get();
    if (!panner) return;
    const IVisualStyle& s = style();
    const String label = panner->getChannelLabel(channel);
    // Each channel's colour has its own style key made from its label, so the label "L" reads
    // "speakerL"; without such a key the channel is white.
    const std::string key = "speaker" + label.toUTF8();
    Color c = s.getColor(key.c_str(), kColorWhite);
    // Dimming wins when both flags are set. It scales the colour to 35 percent, so 200 becomes 70,
    // and keeps the alpha, while an inactive channel keeps its colour at a fifth of full alpha.
    if (flags & kChannelDimmed) {
        const auto dim = [](std::uint8_t v) {
            return static_cast<std::uint8_t>(std::min(255.0f, v * 0.35f));
        };
        c = Color(dim(c.red), dim(c.green), dim(c.blue), c.alpha);
    } else if (flags & kChannelInactive) {
        c.alpha = 51;
    }
    const bool dragged = (flags & kChannelDragged) != 0;
    std::int32_t mode;
    // A highlighted channel is filled like a flagged one. Dragging adds the halo in both cases,
    // and drawPanHandle then paints with the highlight colour.
    if ((flags & kChannelFilled) || channel == highlightedChannel)
        mode = dragged ? kHandleFill | kHandleHalo : kHandleFill;
    else
        mode = dragged ? kHandleHalo | kHandleBack : kHandleBack;
    handleStyle.fillColor = c;
    handleStyle.backColor = (flags & kChannelInactive) ? kColorTransparent : displayBack;
    handleStyle.hiliteColor = s.getColor("handleHiLite", c);
    handleStyle.setRadii(channelHandleRadius, channelHandleSelectRadius);
    drawPanHandle(handleStyle, Point(x, y), port, mode);

    Color text = textChannelColor;
    if (flags & (kChannelDimmed | kChannelInactive)) {
        text.alpha = 127;
    } else if (channel == highlightedChannel) {
        // The weights already include the division by 255, so the result runs from 0 to 1. Yellow
        // (255, 255, 0) gives 0.89 and gets black text, pure blue gives 0.11 and keeps the text
        // colour.
        const float luminance = c.red * 0.0011764707f + c.green * 0.0023137254f + c.blue * 0.00043137255f;
        if (luminance > 0.5f) text = kColorBlack;
    }
    Font font = ZorvGetGraphicsHelper().getDefaultFont();
    s.getFont("textfont", font);
    // A single input channel is shown as "M" whatever its label; the colour key above still uses
    // the label.
    const std::string shown = panner->countInputChannels() == 1 ? std::string("M") : label.toUTF8();
    const RectF square(static_cast<float>(roundPixel(x - channelHandleRadius)),
                       static_cast<float>(roundPixel(y - channelHandleRadius)),
                       static_cast<float>(roundPixel(x + channelHandleRadius)),
                       static_cast<float>(roundPixel(y + channelHandleRadius)));
    port.drawText(shown, square, font, Brush(text), kAlignCenter);
}

void SurroundDisplayBase::drawChannelSizeHalo(IGraphicsPort& port, const RectF& plane, float azimuth,
                                              float elevation, float size) {
    const Point centre =
        axisPoint(std::sin(azimuth) * std::cos(elevation), std::cos(azimuth) * std::cos(elevation));
    // The size is a share of the plane: on a plane 180 pixels wide a size of 0.5 gives a halo 90
    // wide and a gradient radius of 45. Without a style gradient the brush is transparent and
    // nothing shows.
    const float w = plane.width() * size, h = plane.height() * size;
    if (!std::isfinite(w) || !std::isfinite(h)) return;
    const RectF ellipse(centre.x - w / 2, centre.y - h / 2, centre.x + w / 2, centre.y + h / 2);
    port.fillEllipse(ellipse, radialBrush(channelSizeGradient.get(), PointF(centre), w / 2));
}

void SurroundDisplayBase::drawSnapMarker(IGraphicsPort& port, float azimuth, float elevation) {
    const Point p =
        axisPoint(std::sin(azimuth) * std::cos(elevation), std::cos(azimuth) * std::cos(elevation));
    const float d = small ? 1.0f : 2.0f;
    port.fillEllipse(RectF(p.x - d, p.y - d, p.x + d, p.y + d), Brush(snapHighlightColor));
}

ObjectRef<IBitmap> SurroundDisplayBase::buildGridBitmap(std::int32_t insetX, std::int32_t insetY) const {
    const Rect size = bounds();
    const std::int32_t bw = size.width() - 2 * insetX, bh = size.height() - 2 * insetY;
    // Null tells the caller that the insets leave no room. If only the port cannot be made, the
    // bitmap comes back with nothing drawn on it.
    if (bw <= 0 || bh <= 0) return nullptr;
    IGraphicsHelper& helper = ZorvGetGraphicsHelper();
    auto bitmap = adoptRef(helper.createBitmap(bw, bh, kBitmapARGB32, contentScale));
    auto bitmapPort = bitmap ? adoptRef(bitmap->createPort()) : nullptr;
    if (!bitmapPort) return bitmap;
    const float u = std::trunc(planeRadius());
    const Pen grid(gridColor, 1);
    // Six diameters 30° apart make twelve spokes. With u = 90 the first runs from (91, 1) to (91,
    // 181); the added 1 matches the outer ellipse, which starts at 1.
    for (std::int32_t i = 0; i < 6; ++i) {
        const float alpha = static_cast<float>(i) * kPi / 6;
        const auto end = [u](float angle) {
            return PointF(static_cast<float>(roundPixel(u - std::sin(angle) * u) + 1),
                          static_cast<float>(roundPixel(u - std::cos(angle) * u) + 1));
        };
        bitmapPort->drawLine(end(alpha), end(alpha + kPi), grid);
    }
    const RectF outer(1, 1, static_cast<float>(bw - 1), static_cast<float>(bh - 1));
    bitmapPort->drawEllipse(outer, Pen(outlineColor, 1));
    // The inner ring is inset by a sixth of the width on each side, leaving two thirds of the
    // diameter, or by a quarter on small displays, leaving half: 180 gives 120 or 90.
    const float inset = outer.width() / (small ? 4.0f : 6.0f);
    bitmapPort->drawEllipse(
        RectF(outer.left + inset, outer.top + inset, outer.right - inset, outer.bottom - inset), grid);
    return bitmap;
}

void SurroundDisplayBase::drawStyleImage(IGraphicsPort& port, IImage* image, Point offset) const {
    if (!image) return;
    const Rect size = bounds();
    RectF target(size);
    // The offset acts as an inset on both sides: 10 on a width of 200 gives a target from 10 to
    // 190. The whole image is scaled into the target in either case.
    if (offset.x != 0 || offset.y != 0)
        target =
            RectF(static_cast<float>(offset.x), static_cast<float>(offset.y),
                  static_cast<float>(size.width() - offset.x), static_cast<float>(size.height() - offset.y));
    port.drawImage(image,
                   RectF(0, 0, static_cast<float>(image->getWidth()), static_cast<float>(image->getHeight())),
                   target, 0);
}

} // namespace tz
