// SurroundDisplayBase: the plane, the axis maps, the style, the geometry between panner values and pixels
// and the snapping onto speakers shared by the surround displays; PanHandleStyle and the round handle
// painter shared with the spatial displays; the drawing routines of the family.
#pragma once

#include "audio/displays/panners/ParamDisplay.h"
#include "audio/displays/panners/SurroundPanner.h"
#include "foundation/objects/core/WeakRef.h"
#include "foundation/storage/values/ValueCurve.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/graphics/GraphicsObjects.h"
#include "platform/gui/graphics/GraphicsTypes.h"
#include "platform/gui/graphics/ImageModifier.h"

#include <cstdint>

namespace tz {

class IGraphicsPort;
class IImage;
class IVisualStyle;

/** What the round handle painter reads. The maps are the display's own. */
struct PanHandleStyle {
    Rect bounds;
    Color fillColor{134, 134, 134, 255};
    Color backColor{134, 134, 134, 255};
    Color hiliteColor = kColorBlack;
    float opacity = 1.0f;
    float penWidth = 1.0f;
    const LinearInterpolator* yNormMap = nullptr;
    const LinearInterpolator* yPixelMap = nullptr;
    const LinearInterpolator* xNormMap = nullptr;
    const LinearInterpolator* xPixelMap = nullptr;
    float handleRadius = 3.0f;
    float haloRadius = 3.0f;
    Rect handleRect{0, 0, 6, 6};
    Rect haloRect{0, 0, 6, 6};

    /** Both rectangles at twice their radius (rounded), keeping their left and top. */
    void setRadii(float handle, float halo);
};

/** Modes of drawPanHandle. */
enum PanHandleMode : std::int32_t {
    kHandleFill = 0x1, // filled with the pen colour
    kHandleHalo = 0x2, // halo ring in hiliteColor
    kHandleBack = 0x4, // filled with backColor first
};

/** The grey the surround displays' colours default to. */
inline constexpr Color kSurroundGrey{134, 134, 134, 255};
/** The pointer's share of a fine (Shift) drag. */
inline constexpr float kFineDragFactor = 0.05f;

/** Rounds half away from zero into the int32 range; a non-finite value reads 0. */
std::int32_t roundPixel(double value);

/** The round handle at centre: handle and halo rectangles placed by their radii, colours scaled by the
    opacity (not the halo's), strokes of penWidth. */
void drawPanHandle(const PanHandleStyle& style, Point centre, IGraphicsPort& port, std::int32_t mode);

class SurroundDisplayBase : public ParamDisplay {
    DECLARE_CLASS(SurroundDisplayBase, ParamDisplay)
public:
    /** Flags of drawChannelHandle. */
    enum ChannelHandleFlags : std::int32_t {
        kChannelDragged = 0x1,
        kChannelDimmed = 0x2,
        kChannelInactive = 0x4,
        kChannelFilled = 0x8,
    };

    /** model may be null (a display made by name). It is held weakly: the host may rebuild the panner
        while its display is open, and the display then behaves as one without a model. */
    SurroundDisplayBase(const Rect& size, ISurroundPanner* model, std::uint32_t style,
                        std::uint32_t customStyle);
    /** A copy without native view (the clone of each display class): every field, the axis maps by value
        (the handle style reads the copy's own), the borrowed style images as they are; the gradient, the
        cached bitmaps and the tint are shared, retained. */
    SurroundDisplayBase(const SurroundDisplayBase& other);
    ~SurroundDisplayBase() override;

    /** Maps and bounds from the control's size. */
    virtual void updateLayout();
    /** Reads the style keys with their defaults. */
    virtual void readStyle();
    /** Every enabled speaker through drawSpeaker, each in a frame turned to its azimuth (none when small). */
    virtual void drawSpeakers(IGraphicsPort& port);
    /** One speaker centred at the origin; nothing here. */
    virtual void drawSpeaker(IGraphicsPort& port, std::int32_t speaker);
    /** The mask over everything outside the circle. */
    virtual void drawMask(IGraphicsPort& port);

    // UserControl
    void onAttached(IUnknown* object) override;
    void onRemoved(IUnknown* object) override;
    void onSize(const ViewEvent& event) override;
    void onDisplayChanged(const ViewEvent& event) override;
    void onStyleChanged(const ViewEvent& event) override;
    bool onMouseUp(MouseEvent& event) override;
    bool onMouseLeave(MouseEvent& event) override;
    // Object
    void notify(ISubject* subject, IMessage& message) override;

    // Geometry
    /** The plane radius: half the width less the radius margins, at least 1. */
    float planeRadius() const;
    float pointToAzimuth(float x, float y) const;
    float pointToElevation(float x, float y) const;
    bool channelToPoint(std::int32_t channel, Point& point) const;
    bool speakerToPoint(std::int32_t speaker, Point& point, float& azimuth) const;
    /** A normalized plane point (x right, y up, −1..1) through the axis maps, rounded. */
    Point axisPoint(float x, float y) const;
    /** The snapping rule: true when the values changed or the handle went to the centre. */
    bool snapToSpeakers(float& azimuth, float& elevation, float& size, std::int32_t& speaker) const;

    // Drawing shared by the family
    void drawChannelHandle(IGraphicsPort& port, std::int32_t channel, std::int32_t x, std::int32_t y,
                           std::int32_t flags);
    void drawChannelSizeHalo(IGraphicsPort& port, const RectF& plane, float azimuth, float elevation,
                             float size);
    void drawSnapMarker(IGraphicsPort& port, float azimuth, float elevation);
    /** The line grid (six diameters, outer circle, one ring) as a new bitmap, or null for an empty one. */
    ObjectRef<IBitmap> buildGridBitmap(std::int32_t insetX, std::int32_t insetY) const;
    void drawStyleImage(IGraphicsPort& port, IImage* image, Point offset) const;

    /** The model, or null (none given, or gone). */
    ISurroundPanner* getModel() const { return model.get(); }
    const PanHandleStyle& getHandleStyle() const { return handleStyle; }
    PanHandleStyle& getHandleStyle() { return handleStyle; }
    std::int32_t getHGridMargin() const { return hGridMargin; }
    std::int32_t getVGridMargin() const { return vGridMargin; }
    std::int32_t getRadiusMargin() const { return radiusMargin; }
    std::int32_t getSpeakerMargin() const { return speakerMargin; }
    std::int32_t getCeilingSpeakerMargin() const { return ceilingSpeakerMargin; }
    float getChannelHandleRadius() const { return channelHandleRadius; }
    float getChannelHandleSelectRadius() const { return channelHandleSelectRadius; }
    float getSelectedRadius() const { return selectedRadius; }
    float getContentScale() const { return contentScale; }
    std::int32_t getSnapSpeaker() const { return snapSpeaker; }
    std::int32_t getHighlightedChannel() const { return highlightedChannel; }
    std::int32_t getHoveredSpeaker() const { return hoveredSpeaker; }
    std::int32_t getEditedChannel() const { return editedChannel; }
    bool isChannelDragging() const { return channelDragging; }
    void setHighlightedChannel(std::int32_t channel) { highlightedChannel = channel; }
    void setEditedChannel(std::int32_t channel) { editedChannel = channel; }
    void setChannelDragging(bool state) { channelDragging = state; }
    /** Redraws the whole control (for the mouse handlers). */
    void redraw() { invalidateAll(); }

protected:
    /** The style of the view, or an empty one (every key at its default). */
    IVisualStyle& style() const;
    /** The snapping rule on a channel's azimuth (size 0, or 1 when snapCenterSizeDistance is negative);
        the speaker found becomes snapSpeaker. */
    float snapChannelAzimuth(float azimuth, float elevation);

    std::int32_t snapSpeaker = -1;
    std::int32_t editedChannel = -1;
    bool channelDragging = false;
    WeakRef<ISurroundPanner> model;
    PanHandleStyle handleStyle;
    LinearInterpolator xNorm, xPixel, yNorm, yPixel;
    Color maskColor = kColorBlack;
    Color gridColor{134, 134, 134, 63};
    Color outlineColor{134, 134, 134, 63};
    Color speakerColor = kColorBlack;
    Color textChannelColor = kColorBlack;
    Color centerLineColor = kColorBlack;
    Color centerLineMOColor = kColorBlack;
    Color snapHighlightColor = kColorBlack;
    std::int32_t hGridMargin = 64;
    std::int32_t vGridMargin = 64;
    std::int32_t radiusMargin = 1;
    std::int32_t speakerSize = 16;
    std::int32_t ceilingSpeakerMargin = 20;
    std::int32_t speakerMargin = 10;
    IImage* speakerImage = nullptr; // style images are borrowed
    IImage* ceilingSpeakerImage = nullptr;
    IImage* sizeHandleImage = nullptr;
    IImage* sizeHandleImageMouseover = nullptr;
    IImage* sizeHandleShadowImage = nullptr;
    ObjectRef<IUnknown> channelSizeGradient;
    IImage* gridImage = nullptr;
    IImage* maskImage = nullptr;
    ObjectRef<IBitmap> gridBitmap;
    ObjectRef<IBitmap> maskBitmap;
    ObjectRef<IImageModifier> imageTint;
    float contentScale = 1.0f;
    float handleRadius = 3.0f;
    float centerGradientRadius = 0.0f;
    float channelHandleRadius = 3.0f;
    float channelHandleSelectRadius = 3.0f;
    float selectedRadius = 3.0f;
    float snapVicinityInRadians = 1.0f;
    float snapSpeakerSizeDistance = 0.25f;
    float snapCenterSizeDistance = 0.9f;
    std::int32_t highlightedChannel = -1;
    std::int32_t hoveredSpeaker = -1;
    bool tiny = false;
    bool scaleImages = false;

private:
    void takeContentScale(float scale);
    std::int32_t unsquaredHGridMargin = 64;
    std::int32_t unsquaredVGridMargin = 64;
    ObjectRef<IVisualStyle> fallbackStyle;
};

/** A radial gradient brush at centre with radius, its stops from a style's gradient (radial or linear);
    an empty brush when there is none or the radius is not above 0. */
Brush radialBrush(IUnknown* styleGradient, PointF centre, float radius);

} // namespace tz
