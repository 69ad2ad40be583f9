// ColorPicker::HSLColorWheel: the picker's HSL editor, a hue ring around a triangle (pure hue, white and
// black corners) that turns with the hue; dragging on the ring sets the hue, in the triangle saturation and
// lightness.
#pragma once

#include "framework/application/gui/UserControl.h"
#include "framework/application/parameters/ParamAttachment.h"
#include "framework/controls/colorpicker/ColorPicker.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/graphics/GraphicsTypes.h"
#include "platform/system/threads/MainThread.h"

#include <array>
#include <cstdint>

namespace tz {

class IBitmap;
class IGraphicsPath;
class IGraphicsPort;

/** Main thread only. */
class ColorPicker::HSLColorWheel : public UserControl {
    DECLARE_CLASS(HSLColorWheel, UserControl)
public:
    /** Degrees to radians, as the wheel turns its corners and markers. */
    static constexpr float kDegreeToRadian = 0.017453294f;
    /** The ring's thickness is kept within 0 .. kMaxRatio of its diameter. */
    static constexpr float kMaxRatio = 0.9f;
    enum ImageKind : std::int32_t { kRingImage = 0, kInnerImage = 1 };

    /** No parameters (the class factory's). */
    HSLColorWheel();
    /** Follows the three parameters (each may be null) and reads their values. */
    HSLColorWheel(IParameter* hue, IParameter* saturation, IParameter* luminance, const Rect& size);
    HSLColorWheel& operator=(const HSLColorWheel&) = delete;
    ~HSLColorWheel() override;
    /** A copy of every field on the same parameters (followed) and images, without a view. */
    Object* clone() const override;

    float getHue() const TZ_REQUIRES(theMainThread) { return hue; }
    float getSaturation() const TZ_REQUIRES(theMainThread) { return saturation; }
    float getLightness() const TZ_REQUIRES(theMainThread) { return lightness; }
    float getRatio() const TZ_REQUIRES(theMainThread) { return ratio; }
    std::int32_t getOffset() const TZ_REQUIRES(theMainThread) { return offset; }
    bool isReady() const TZ_REQUIRES(theMainThread) { return ready; }
    /** How often the ring and the triangle were rendered (the ring once per attach, the triangle once per
        hue change). */
    std::int32_t getRingRenders() const TZ_REQUIRES(theMainThread) { return ringRenders; }
    std::int32_t getTriangleRenders() const TZ_REQUIRES(theMainThread) { return triangleRenders; }

    /** The ring's diameter D and the inner image's size, each at least 1. */
    std::int32_t getRingDiameter() const TZ_REQUIRES(theMainThread);
    Point getInnerSize() const TZ_REQUIRES(theMainThread);
    /** (0, 0, width, height) of the ring (kRingImage) or the inner image (kInnerImage); any other kind an
        empty rectangle. getImageRectInView centres it in the view. */
    Rect getImageRect(std::int32_t which) const TZ_REQUIRES(theMainThread);
    Rect getImageRectInView(std::int32_t which) const TZ_REQUIRES(theMainThread);
    /** The triangle's white, black and hue corners in the inner image, turned by hue degrees. */
    std::array<PointF, 3> getCorners(float hueDegrees) const TZ_REQUIRES(theMainThread);
    /** Where the saturation and lightness marker is, in view coordinates. */
    Point getHandlePosition() const TZ_REQUIRES(theMainThread);
    /** The one way the handlers change the colour: a negative saturation or lightness keeps it; a grey,
        black or white colour given a hue becomes that hue's full colour. Sets the three parameters with
        update. */
    void setColorHSL(Point handle, float newHue, float newSaturation, float newLightness);
    /** The hue of a point about the ring's centre, in degrees 0 .. 360, clockwise from the right. */
    float angleOf(Point where) const TZ_REQUIRES(theMainThread);

    // UserControl
    /** A ring handler strictly inside the visible ring, a triangle handler strictly inside the triangle,
        else none. */
    IMouseHandler* createMouseHandler(const MouseEvent& event) override;
    void onAttached(IUnknown* object) override;
    void draw(const ViewEvent& event) override;

protected:
    HSLColorWheel(const HSLColorWheel& other);

private:
    class RingHandler;
    class TriangleHandler;

    Point viewSize() const;
    void follow();
    void readStyle() TZ_REQUIRES(theMainThread);
    void renderRing() TZ_REQUIRES(theMainThread);
    void renderTriangle() TZ_REQUIRES(theMainThread);
    void drawMarker(IGraphicsPort& port, Point centre, Color fill) const TZ_REQUIRES(theMainThread);
    void beginEdits();
    void endEdits();

    Color backColor TZ_GUARDED_BY(theMainThread) = kColorBlack;
    Color borderColor TZ_GUARDED_BY(theMainThread){134, 134, 134, 255};
    ParamAttachment hueParam;
    ParamAttachment saturationParam;
    ParamAttachment luminanceParam;
    ObjectRef<IBitmap> ringImage TZ_GUARDED_BY(theMainThread);
    ObjectRef<IBitmap> triangleImage TZ_GUARDED_BY(theMainThread);
    ObjectRef<IBitmap> triangleBitmap TZ_GUARDED_BY(theMainThread);
    std::int32_t offset TZ_GUARDED_BY(theMainThread) = 0;
    float ratio TZ_GUARDED_BY(theMainThread) = 0;
    float borderPenWidth TZ_GUARDED_BY(theMainThread) = 1.0f;
    float bezierRadius TZ_GUARDED_BY(theMainThread) = 10.0f;
    std::int32_t handleSize TZ_GUARDED_BY(theMainThread) = 10;
    float fullColorLightness TZ_GUARDED_BY(theMainThread) = 0.5f;
    bool triangleDirty TZ_GUARDED_BY(theMainThread) = true;
    std::array<PointF, 3> trianglePoints TZ_GUARDED_BY(theMainThread){};
    float hue TZ_GUARDED_BY(theMainThread) = 0;
    float saturation TZ_GUARDED_BY(theMainThread) = 0;
    float lightness TZ_GUARDED_BY(theMainThread) = 0;
    float alpha = 1.0f;
    Point handlePoint TZ_GUARDED_BY(theMainThread);
    bool ready TZ_GUARDED_BY(theMainThread) = false;
    std::int32_t ringRenders TZ_GUARDED_BY(theMainThread) = 0;
    std::int32_t triangleRenders TZ_GUARDED_BY(theMainThread) = 0;
};

} // namespace tz
