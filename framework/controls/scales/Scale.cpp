/*
 * Maps whole values to pixels and back, with zoom as the number of values per pixel and offset as
 * the shift of the content under the view. setViewSize, setZoom and setOffset hold these settings
 * to each other, store them, signal the change and then update the parameters. A parameter moved
 * from outside comes in through paramChanged, which turns it into the same calls; quiet updates
 * and equality tests stop the loop. The view size has to be in place before restoreState, whose
 * fractions are taken against it.
 */
#include "framework/controls/scales/Scale.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Variant.h"
#include "framework/application/parameters/FloatParam.h"
#include "framework/application/parameters/ParamCurve.h"
#include "framework/application/parameters/ScrollParam.h"
#include "platform/system/threads/MainThread.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tz {

DEFINE_CLASS(Scale, Object, "Scale");

namespace {

/** x held to the 32-bit range (NaN reads 0), then truncated. */
std::int32_t truncate(double x) {
    if (std::isnan(x)) return 0;
    constexpr double low = std::numeric_limits<std::int32_t>::min();
    constexpr double high = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::clamp(x, low, high));
}

/** Half away from zero. */
std::int32_t roundHalfAway(double x) { return truncate(x < 0 ? x - 0.5 : x + 0.5); }

std::int32_t clampInt(std::int64_t value, std::int64_t low, std::int64_t high) {
    // std::clamp is undefined when high lies below low, so an empty range gives low.
    return static_cast<std::int32_t>(std::clamp(value, low, std::max(low, high)));
}

} // namespace

Scale::Scale(std::int32_t valueCount) : count(std::max<std::int32_t>(0, valueCount)) {}

Scale::Scale(const Scale& other)
    : Implements(other), orientation(other.orientation), useZoomRange(other.useZoomRange),
      minZoom(other.minZoom), maxZoom(other.maxZoom), count(other.count), zoom(other.zoom),
      viewSize(other.viewSize), offset(other.offset), reversed(other.reversed) {}

// The parameters may outlive the scale in other hands: their attachments disconnect them from it.
Scale::~Scale() = default;

Object* Scale::clone() const { return new Scale(*this); }

double Scale::getZoomLow() const {
    // A valid range sets the low end whether or not useZoomRange is on; that flag counts for the
    // high end. The initial -1 and -1 fail the test and give kDefaultZoomLow.
    if (0 <= minZoom && minZoom < maxZoom) return minZoom;
    return kDefaultZoomLow;
}

double Scale::getZoomHigh() const {
    if (0 <= minZoom && minZoom < maxZoom && useZoomRange) return maxZoom;
    // At this zoom the whole content just fills the view: 100 values in 50 pixels give 2 values
    // per pixel. viewSize is at least 1, so the division holds.
    return static_cast<double>(count) / viewSize;
}

std::int32_t Scale::totalPixelsAt(double zoomValue) const {
    if (!(zoomValue > 0)) return 0;
    return roundHalfAway(count / zoomValue);
}

std::int32_t Scale::getMaxScroll() const {
    return std::max<std::int32_t>(0,
                                  clampInt(std::int64_t{getTotalPixels()} - viewSize, INT32_MIN, INT32_MAX));
}

float Scale::getNormalizedZoom() const {
    const double low = getZoomLow();
    const double range = getZoomHigh() - low;
    // A scale of no values (or a view as large as the lowest zoom) has no zoom range to speak of.
    if (range == 0) return 0.0f;
    // With 100 values, a view of 50 and the default low end, zoom 1.005 gives 0.995 / 1.99 = 0.5.
    // The result is not held to 0..1.
    return static_cast<float>((zoom - low) / range);
}

std::int32_t Scale::valueToPixel(std::int32_t value) const {
    TZ_ASSERT_MAIN_THREAD();
    const bool r = reversed;
    // A normal scale admits the value count, one past the last, so the far edge has a pixel: with
    // 100 values at zoom 0.5 and offset 0 it is 200. A reversed scale mirrors first, value 10
    // becoming 89, and admits -1.
    const std::int64_t hi = r ? std::int64_t{count} - 1 : count;
    const std::int64_t lo = r ? -1 : 0;
    const std::int64_t v = std::clamp(r ? hi - value : std::int64_t{value}, lo, std::max(lo, hi));
    const std::int64_t pixel =
        std::int64_t{roundHalfAway(static_cast<double>(v) / zoom)} + (r ? -offset : offset);
    return clampInt(pixel, INT32_MIN, INT32_MAX);
}

std::int32_t Scale::pixelToValue(std::int32_t pixel) const {
    TZ_ASSERT_MAIN_THREAD();
    if (count <= 0) return 0;
    const std::int64_t o = reversed ? -std::int64_t{offset} : offset;
    // Truncation picks the value whose span holds the pixel: on a normal scale, pixel 1 at offset
    // -20 and zoom 0.5 gives 10.5, so value 10.
    std::int64_t v = truncate(static_cast<double>(pixel - o) * zoom);
    if (reversed) v = std::int64_t{count} - 1 - v;
    return clampInt(v, 0, std::int64_t{count} - 1);
}

void Scale::getPixelRange(std::int32_t from, std::int32_t to, std::int32_t& start, std::int32_t& end) const {
    TZ_ASSERT_MAIN_THREAD();
    if (reversed) {
        start = valueToPixel(from == INT32_MIN ? from : from - 1);
        end = valueToPixel(to);
    } else {
        start = valueToPixel(from);
        // The span ends where the next value begins: at zoom 0.5 and offset 0, values 10 to 10
        // cover pixels 20 to 22. INT32_MAX is left as it is, since adding 1 would overflow.
        end = valueToPixel(to == INT32_MAX ? to : to + 1);
    }
}

void Scale::setOffset(std::int32_t requested) {
    TZ_ASSERT_MAIN_THREAD();
    const std::int32_t maxScroll = getMaxScroll();
    const std::int32_t clamped =
        reversed ? std::clamp(requested, 0, maxScroll) : std::clamp(requested, -maxScroll, 0);
    if (clamped == offset) return;
    // Stored before the parameter is told: when that report comes back to paramChanged, the offset
    // already matches and nothing further happens.
    offset = clamped;
    signalChanged();
    if (scrollParam) scrollParam->setValue(Variant(scrollAmount()), true);
}

void Scale::updateScrollParam(std::int32_t totalPixels) {
    if (!scrollParam) return;
    const float page =
        totalPixels > 0 ? static_cast<float>(viewSize) / static_cast<float>(totalPixels) : 1.0f;
    // Made by getScrollParam, so a ScrollParam.
    static_cast<ScrollParam*>(scrollParam.get())
        ->setRange(clampInt(std::int64_t{totalPixels} - viewSize, INT32_MIN, INT32_MAX), page);
    scrollParam->setValue(Variant(scrollAmount()), true);
}

void Scale::setViewSize(std::int32_t size) {
    TZ_ASSERT_MAIN_THREAD();
    if (size == viewSize) return;
    const std::int32_t s = std::max<std::int32_t>(size, 1);
    const std::int64_t t = getTotalPixels();
    // The test works on the scroll amount, so a scrolled normal scale (negative offset) is held too.
    std::int64_t amount = scrollAmount();
    double z = zoom;
    // True when the content would end before the view does. The scale first scrolls back, then, if
    // still too short and useZoomRange is off, zooms in to fit. 100 values at zoom 1 and amount 70
    // go to amount 50 for a view of 50, and to amount 0 and zoom 0.5 for a view of 200.
    if (t - amount < s) {
        amount = std::max<std::int64_t>(0, t - s);
        if (t - amount < s && !useZoomRange && count > 0) z = static_cast<double>(count) / s;
    }
    const std::int32_t o = static_cast<std::int32_t>(reversed ? amount : -amount);
    if (s == viewSize && o == offset && z == zoom) return;
    viewSize = s;
    offset = o;
    zoom = z;
    signalChanged();
    // The normalized zoom can shift at an unchanged zoom, because the high end may be count /
    // viewSize. It is set quietly, as paramChanged would take it for a request and recentre the
    // view.
    if (zoomParam) zoomParam->setValue(Variant(static_cast<double>(getNormalizedZoom())), false);
    updateScrollParam(getTotalPixels());
}

void Scale::setZoom(double z) {
    if (!std::isfinite(z) || z <= 0) return;
    const std::int32_t t = totalPixelsAt(z);
    std::int64_t amount = scrollAmount();
    if (t < viewSize + amount) amount = std::max<std::int64_t>(0, std::int64_t{t} - viewSize);
    const std::int32_t o = static_cast<std::int32_t>(reversed ? amount : -amount);
    if (z == zoom && o == offset) return;
    zoom = z;
    const std::int32_t maxScroll =
        std::max<std::int32_t>(0, clampInt(std::int64_t{t} - viewSize, INT32_MIN, INT32_MAX));
    // setReversed leaves the offset alone, so when the zoom changes the offset can still have the
    // sign of the other direction; this brings it to 0.
    offset = reversed ? std::clamp(o, 0, maxScroll) : std::clamp(o, -maxScroll, 0);
    signalChanged();
    if (zoomParam) zoomParam->setValue(Variant(static_cast<double>(getNormalizedZoom())), false);
    updateScrollParam(t);
}

void Scale::centerOn(std::int32_t value) {
    TZ_ASSERT_MAIN_THREAD();
    const double half = viewSize * zoom * 0.5;
    double d = 0;
    std::int32_t k = 0;
    if (reversed) {
        d = ((static_cast<double>(count) - 1 - value) - half) / zoom;
        k = 1;
    } else {
        d = (half - value) / zoom;
        k = -1;
    }
    // The extra pixel makes up for truncation in pixelToValue. On a normal scale with a view of
    // 50, zoom 0.3 and value 61, rounding gives -178, where pixel 25 reads 60.9, so 60; at -179 it
    // reads 61.2, so 61.
    setOffset(clampInt(std::int64_t{roundHalfAway(d)} + k, INT32_MIN, INT32_MAX));
}

void Scale::zoomAround(const ScaleZoomGesture& gesture, double steps) {
    double z = (1 - steps * 0.1) * gesture.startZoom;
    const double high = getZoomHigh();
    // High is tested first and wins over low. A scale of no values without a zoom range has high
    // 0, which setZoom ignores and the next test turns away before the division.
    z = z > high ? high : std::max(getZoomLow(), z);
    setZoom(z);
    if (!(z > 0)) return;
    const double o = reversed ? gesture.startOffset : -static_cast<double>(gesture.startOffset);
    // Scales the content position under the anchor, then takes the anchor off again: offset -100,
    // anchor 20 and zoom 1 to 0.5 give 120 * 2 - 20 = 220, so offset -220, and value 120 stays
    // put. Working from the gesture's start keeps rounding from adding up over a drag.
    const std::int32_t n = truncate((o + gesture.anchor) * (gesture.startZoom / z) - gesture.anchor);
    setOffset(reversed ? n : (n == INT32_MIN ? INT32_MAX : -n));
}

IParameter* Scale::getZoomParam() {
    if (!zoomParam) {
        auto made = makeRef<FloatParam>();
        made->setMin(Variant(0.0));
        made->setMax(Variant(1.0));
        made->setDefault(Variant(0.0));
        made->setValue(Variant(0.0), false);
        (void)made->setPrecision(100);
        made->setName(MutableCString("scaleZoom"));
        zoomParam = ParamAttachment(made->asParameter());
        zoomParam.connect(this, static_cast<std::int32_t>(kZoomTag));
        made->setValue(Variant(static_cast<double>(getNormalizedZoom())), false);
        ObjectRef<ConcaveCurve> curve = makeRef<ConcaveCurve>();
        made->setCurve(curve.get());
    }
    return zoomParam.get();
}

IParameter* Scale::getScrollParam() {
    if (!scrollParam) {
        auto made = makeRef<ScrollParam>();
        made->setName(MutableCString("scaleScroll"));
        scrollParam = ParamAttachment(made->asParameter());
        scrollParam.connect(this, static_cast<std::int32_t>(kScrollTag));
        const std::int32_t t = getTotalPixels();
        const float page = t > 0 ? static_cast<float>(viewSize) / static_cast<float>(t) : 1.0f;
        made->setRange(clampInt(std::int64_t{t} - viewSize, INT32_MIN, INT32_MAX), page);
        made->setValue(Variant(scrollAmount()), false);
    }
    return scrollParam.get();
}

bool Scale::paramChanged(IParameter* parameter) {
    TZ_ASSERT_MAIN_THREAD();
    if (!parameter) return true;
    if (scrollParam && isSameObject(parameter, scrollParam.get())) {
        const Variant value = parameter->getValue();
        const std::int32_t v = value.isInt()     ? value.asInt()
                               : value.isFloat() ? truncate(value.asDouble())
                                                 : 0;
        const std::int32_t w = reversed ? v : (v == INT32_MIN ? INT32_MAX : -v);
        if (w != offset) setOffset(w);
    } else if (zoomParam && isSameObject(parameter, zoomParam.get())) {
        // Read before setZoom, since pixelToValue depends on the zoom and offset about to change.
        const std::int32_t center = pixelToValue(viewSize / 2);
        const float v = static_cast<float>(parameter->getValue().asDouble());
        const double low = getZoomLow();
        setZoom(low + v * (getZoomHigh() - low));
        centerOn(center);
    }
    return true;
}

void Scale::storeState(IAttributes& attributes) const {
    TZ_ASSERT_MAIN_THREAD();
    const std::int32_t maxScroll = getMaxScroll();
    // An offset of -50 against a maximum scroll of 200 is stored as -0.25; content that fits the
    // view has nothing to scroll and stores 0.
    const float normalizedOffset =
        maxScroll == 0 ? 0.0f : static_cast<float>(offset) / static_cast<float>(maxScroll);
    Attributes::setFloatValue(attributes, "zoomFactor", static_cast<double>(getNormalizedZoom()));
    Attributes::setFloatValue(attributes, "normalizedOffset", static_cast<double>(normalizedOffset));
}

namespace {

/** A stored number: integers and floats as they are, anything else 0; false when absent or not finite. */
bool readStoredNumber(const IAttributes& attributes, const char* name, double& number) {
    Variant value;
    if (!attributes.getAttribute(value, name)) return false;
    number = value.isInt() ? static_cast<double>(value.asInt()) : value.isFloat() ? value.asDouble() : 0.0;
    return std::isfinite(number);
}

} // namespace

void Scale::restoreState(const IAttributes& attributes) {
    TZ_ASSERT_MAIN_THREAD();
    double stored = 0;
    // The zoom goes first because the maximum scroll used below follows from it: -0.25 gives -50
    // again only once the maximum is back at 200.
    if (readStoredNumber(attributes, "zoomFactor", stored)) {
        const float v = static_cast<float>(std::clamp(stored, 0.0, 1.0));
        const double low = getZoomLow();
        setZoom(low + v * (getZoomHigh() - low));
    }
    if (readStoredNumber(attributes, "normalizedOffset", stored)) {
        // A normal scale stores its offset negative: rounding by magnitude brings both sides back alike,
        // and setOffset keeps the result on the scale's own side.
        const double n = std::clamp(stored, -1.0, 1.0);
        setOffset(roundHalfAway(n * getMaxScroll()));
    }
}

} // namespace tz
