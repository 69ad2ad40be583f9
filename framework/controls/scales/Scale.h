// Scale: maps a run of whole values onto pixels along one axis, with zoom and scroll kept in step with
// its "scaleZoom" and "scaleScroll" parameters, and its stored zoom and scroll position.
#pragma once

#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Object.h"
#include "framework/application/parameters/IParamListener.h"
#include "framework/application/parameters/ParamAttachment.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/Result.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>

namespace tz {

class FloatParam;
class IAttributes;
class IFormatter;
class IParameter;
class ScrollParam;
class Scale;

/** The mapping face of a scale. */
class IScale : public IUnknown {
public:
    static constexpr UID iid{0x601FB0C8, 0xA5E1, 0x490E, 0xA8, 0xF8, 0x57, 0x30, 0x09, 0x17, 0xBB, 0x1F};

    virtual std::int32_t valueToPixel(std::int32_t value) const = 0;
    virtual std::int32_t pixelToValue(std::int32_t pixel) const = 0;
    /** The pixel span of the values from .. to, both included. */
    virtual void getPixelRange(std::int32_t from, std::int32_t to, std::int32_t& start,
                               std::int32_t& end) const = 0;
    virtual std::int32_t countValues() const = 0;
    virtual bool isReversed() const = 0;
    /** A formatter for the values (a new reference), or null. */
    virtual IFormatter* createFormatter() const = 0;

protected:
    ~IScale() = default;
};

/** What a zoom drag or a zoom wheel step starts from: the pixel under the pointer along the axis, the scale
    (not retained: the view holds it), and its offset and zoom at the start. */
struct ScaleZoomGesture {
    std::int32_t anchor = 0;
    Scale* scale = nullptr;
    std::int32_t startOffset = 0;
    double startZoom = 1.0;
};

/** Values 0 .. count-1 along one axis. A reversed scale keeps its offset in [0, maxScroll], a normal one
    in [-maxScroll, 0]; either way the visible window starts |offset| pixels into the content. Main thread
    only. */
class Scale : public Implements<Object, IScale, IParamListener> {
    DECLARE_CLASS(Scale, Object)
public:
    static constexpr std::uint32_t kZoomTag = fourCC("Zoom");
    static constexpr std::uint32_t kScrollTag = fourCC("Scrl");
    static constexpr double kDefaultZoomLow = 0.01;

    explicit Scale(std::int32_t count = 100);
    /** Copies every field; the copy makes parameters of its own when asked. */
    Scale(const Scale& other);
    Scale& operator=(const Scale&) = delete;
    /** Lets its parameters go (they no longer report to it). */
    ~Scale() override;

    Object* clone() const override;

    // IScale
    std::int32_t valueToPixel(std::int32_t value) const override;
    std::int32_t pixelToValue(std::int32_t pixel) const override;
    void getPixelRange(std::int32_t from, std::int32_t to, std::int32_t& start,
                       std::int32_t& end) const override;
    std::int32_t countValues() const override { return count; }
    bool isReversed() const override {
        TZ_ASSERT_MAIN_THREAD();
        return reversed;
    }
    IFormatter* createFormatter() const override { return nullptr; }

    // IParamListener: the scale hears its own two parameters; the answer is always true.
    bool paramChanged(IParameter* parameter) override;
    void paramEditing(IParameter*, bool) override {}

    /** Writes "zoomFactor" and "normalizedOffset" (floats; the offset keeps its sign). */
    virtual void storeState(IAttributes& attributes) const;
    /** Reads them back; values that are not finite are ignored, the zoom factor is held to 0..1 and the
        offset fraction to -1..1 (setOffset then keeps it on the scale's side). */
    virtual void restoreState(const IAttributes& attributes);

    void setOffset(std::int32_t requested);
    void setViewSize(std::int32_t size);
    /** Takes the zoom as given; a zoom that is not a positive finite number is ignored. */
    void setZoom(double zoom) TZ_REQUIRES(theMainThread);
    /** Puts the value in the middle of the view. */
    void centerOn(std::int32_t value);
    /** One zoom step of a drag or the wheel: 10 % of the start zoom per step, held to zoomLow .. zoomHigh,
        keeping the value under the anchor under it. */
    void zoomAround(const ScaleZoomGesture& gesture, double steps) TZ_REQUIRES(theMainThread);

    /** The zoom parameter ("scaleZoom", 0..1), made on first call; the scale keeps it. */
    IParameter* getZoomParam() TZ_REQUIRES(theMainThread);
    /** The scroll parameter ("scaleScroll"), made on first call; the scale keeps it. */
    IParameter* getScrollParam() TZ_REQUIRES(theMainThread);

    std::int32_t getOrientation() const {
        TZ_ASSERT_MAIN_THREAD();
        return orientation;
    }
    void setOrientation(std::int32_t value) TZ_REQUIRES(theMainThread) { orientation = value; }
    void setReversed(bool state) TZ_REQUIRES(theMainThread) { reversed = state; }
    void setZoomRange(double minimum, double maximum, bool use) TZ_REQUIRES(theMainThread) {
        minZoom = static_cast<float>(minimum);
        maxZoom = static_cast<float>(maximum);
        useZoomRange = use;
    }
    double getZoom() const {
        TZ_ASSERT_MAIN_THREAD();
        return zoom;
    }
    std::int32_t getOffset() const {
        TZ_ASSERT_MAIN_THREAD();
        return offset;
    }
    std::int32_t getViewSize() const {
        TZ_ASSERT_MAIN_THREAD();
        return viewSize;
    }

    double getZoomLow() const TZ_REQUIRES(theMainThread);
    double getZoomHigh() const TZ_REQUIRES(theMainThread);
    /** round(count / zoom). */
    std::int32_t getTotalPixels() const TZ_REQUIRES(theMainThread) { return totalPixelsAt(zoom); }
    std::int32_t getMaxScroll() const TZ_REQUIRES(theMainThread);
    float getNormalizedZoom() const TZ_REQUIRES(theMainThread);

private:
    std::int32_t totalPixelsAt(double zoomValue) const TZ_REQUIRES(theMainThread);
    /** The non-negative scroll amount the scroll parameter holds. */
    std::int32_t scrollAmount() const TZ_REQUIRES(theMainThread) { return reversed ? offset : -offset; }
    void updateScrollParam(std::int32_t totalPixels) TZ_REQUIRES(theMainThread);

    std::int32_t orientation TZ_GUARDED_BY(theMainThread) = 0;
    bool useZoomRange TZ_GUARDED_BY(theMainThread) = false;
    float minZoom TZ_GUARDED_BY(theMainThread) = -1.0f;
    float maxZoom TZ_GUARDED_BY(theMainThread) = -1.0f;
    std::int32_t count = 100;
    double zoom TZ_GUARDED_BY(theMainThread) = 1.0;
    std::int32_t viewSize TZ_GUARDED_BY(theMainThread) = 1;
    std::int32_t offset TZ_GUARDED_BY(theMainThread) = 0;
    // Made on first request and connected to the scale; their attachments disconnect them when it goes.
    ParamAttachment scrollParam TZ_GUARDED_BY(theMainThread); // a ScrollParam
    ParamAttachment zoomParam TZ_GUARDED_BY(theMainThread);   // a FloatParam
    bool reversed TZ_GUARDED_BY(theMainThread) = false;
};

} // namespace tz
