// SpatialObjectPanDisplay: the room of an object panner as a square, with the object's handle (and, for a
// two-channel input, the handles of its left and right channel) that the user drags; the top view with the
// listener's head and floor plate, the view from behind for the height, and the small top view of a strip.
#pragma once

#include "audio/displays/panners/ParamDisplay.h"
#include "audio/displays/panners/SpatialObjectPanner.h"
#include "audio/displays/panners/SurroundDisplayBase.h"
#include "framework/application/gui/UserControl.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/graphics/Font.h"
#include "platform/gui/graphics/GraphicsTypes.h"

#include <cstdint>
#include <vector>

namespace tz {

class IGraphicsPort;
class IImage;
class IVisualStyle;

class SpatialObjectPanDisplay : public ParamDisplay {
    DECLARE_CLASS(SpatialObjectPanDisplay, ParamDisplay)
public:
    class DragHandler;

    /** The panner is retained for the display's lifetime. */
    SpatialObjectPanDisplay(const Rect& size, ISpatialObjectPanner* panner, std::uint32_t style,
                            std::uint32_t customStyle);
    ~SpatialObjectPanDisplay() override;

    /** The keys every view reads, each defaulting to the current value. */
    virtual void readStyle();
    /** The grid. */
    virtual void drawBackground(IGraphicsPort& port);
    /** The handles of this view, front to back; false when it shows none. */
    virtual bool getHandles(std::vector<std::int32_t>& handles);

    // UserControl
    void onAttached(IUnknown* object) override;
    void onRemoved(IUnknown* object) override;
    void onSize(const ViewEvent& event) override;
    void onDisplayChanged(const ViewEvent& event) override;
    void onStyleChanged(const ViewEvent& event) override;
    void draw(const ViewEvent& event) override;
    bool onMouseDown(MouseEvent& event) override;
    bool onMouseMove(MouseEvent& event) override;
    bool onMouseLeave(MouseEvent& event) override;
    IMouseHandler* createMouseHandler(const MouseEvent& event) override;
    // Object
    void notify(ISubject* subject, IMessage& message) override;

    // Geometry
    /** The square's side for positions: max(w, h) − 2·margin − 1. */
    std::int32_t positionSide() const;
    /** The pixel of a unit position. */
    Point unitToPixel(float u, float v) const;
    /** The unit position of a pixel, clamped to 0..1; false when the square has no room. */
    bool pixelToUnit(Point pixel, float& u, float& v) const;
    /** The first handle whose box holds the point, or kNoHandle. */
    std::int32_t hitTest(Point point);

    ISpatialObjectPanner* getPanner() const { return panner.get(); }
    const PanHandleStyle& getHandleStyle() const { return handleStyle; }
    std::int32_t getHoverHandle() const { return hoverHandle; }
    std::int32_t getMargin() const { return margin; }
    float getHandleRadius() const { return handleRadius; }
    bool isDrawingGrid() const { return drawGrid; }
    bool isUsingPannerColor() const { return usePannerColor; }
    float getChannelOpacity() const { return channelOpacity; }
    Color getGridColor() const { return gridColor; }
    Color getGridColorPrimary() const { return gridColorPrimary; }
    Color getGridColorSecondary() const { return gridColorSecondary; }
    Color getHandleColor() const { return handleColor; }
    Color getHandleColorChannel() const { return handleColorChannel; }
    Color getHandleColorMouseover() const { return handleColorMouseover; }
    /** Redraws the whole control (for the drag handler). */
    void redraw() { invalidateAll(); }

protected:
    /** The style of the view, or an empty one (every key at its default). */
    IVisualStyle& style() const;
    /** The grid lines (base drawBackground). */
    void drawGridLines(IGraphicsPort& port);
    /** max(w, h) of the control. */
    std::int32_t longerSide() const;

    ObjectRef<ISpatialObjectPanner> panner;
    PanHandleStyle handleStyle;
    std::int32_t hoverHandle = ISpatialObjectPanner::kNoHandle;
    std::int32_t margin = 10;
    IImage* gridImage = nullptr; // style images are borrowed
    bool drawGrid = true;
    bool usePannerColor = false;
    float channelOpacity = 0.6f;
    float handleRadius = 10.0f;
    Color gridColor = kColorBlack;
    Color gridColorPrimary = kColorBlack;
    Color gridColorSecondary = kColorBlack;
    ObjectRef<IUnknown> haloGradient;
    Color handleColor = kColorBlack;
    Color handleColorMouseover = kColorBlack;
    Color handleColorChannel = kColorBlack;
    Font textFont;

private:
    void takeContentScale(float scale);
    ObjectRef<IVisualStyle> fallbackStyle;
};

/** The room from above: diagonals, a floor plate that shrinks as the object rises, the listener's head. */
class SpatialObjectPanDisplayXY : public SpatialObjectPanDisplay {
    DECLARE_CLASS(SpatialObjectPanDisplayXY, SpatialObjectPanDisplay)
public:
    SpatialObjectPanDisplayXY(const Rect& size, ISpatialObjectPanner* panner, std::uint32_t style,
                              std::uint32_t customStyle);

    void readStyle() override;
    void drawBackground(IGraphicsPort& port) override;
    /** {object} for one channel, {object, L, R} for two, none otherwise. */
    bool getHandles(std::vector<std::int32_t>& handles) override;

    Color getBottomPlateColor() const { return bottomPlateColor; }

private:
    IImage* headTop = nullptr;
    IImage* headTopNoShoulders = nullptr;
    Color bottomPlateColor = kColorBlack;
};

/** The room from behind: the object's height over the listener's head. */
class SpatialObjectPanDisplayXZ : public SpatialObjectPanDisplay {
    DECLARE_CLASS(SpatialObjectPanDisplayXZ, SpatialObjectPanDisplay)
public:
    SpatialObjectPanDisplayXZ(const Rect& size, ISpatialObjectPanner* panner, std::uint32_t style,
                              std::uint32_t customStyle);

    void readStyle() override;
    void drawBackground(IGraphicsPort& port) override;
    bool getHandles(std::vector<std::int32_t>& handles) override;

    std::int32_t getHeadBackSize() const { return headBackSize; }
    std::int32_t getHeadBackOffset() const { return headBackOffset; }

private:
    IImage* headBack = nullptr;
    std::int32_t headBackSize = 40;
    std::int32_t headBackOffset = 10;
};

/** The small top view of a channel strip: the object alone. */
class SpatialObjectPanDisplayXYMicro : public SpatialObjectPanDisplay {
    DECLARE_CLASS(SpatialObjectPanDisplayXYMicro, SpatialObjectPanDisplay)
public:
    SpatialObjectPanDisplayXYMicro(const Rect& size, ISpatialObjectPanner* panner, std::uint32_t style,
                                   std::uint32_t customStyle);

    bool getHandles(std::vector<std::int32_t>& handles) override;
};

/** Drags one handle: jumping to the press or moving relatively, a twentieth of the way with Shift. */
class SpatialObjectPanDisplay::DragHandler : public UserControl::MouseHandler {
public:
    DragHandler(SpatialObjectPanDisplay* display, std::int32_t handle, bool jump);
    void onBegin() override;
    bool onMove(std::int32_t moveFlags) override;
    bool onKeys() override;
    void onEnd(bool canceled) override;

    std::int32_t getHandle() const { return handle; }
    bool isLive() const { return live; }
    bool isFineMode() const { return fineMode; }

private:
    SpatialObjectPanDisplay* display() const;
    /** The handle's pixel centre and the pointer become the anchors; fine follows Shift. */
    void reanchor();
    /** Moves the handle to a pixel; true when the panner took it. */
    bool moveTo(Point pixel);

    ObjectRef<ISpatialObjectPanner> panner; // kept so that the edit gesture ends even when the display goes
    std::int32_t handle;
    bool jump;
    bool live = false;
    bool fineMode = false;
    Point anchorCentre;
    Point anchorMouse;
};

} // namespace tz
