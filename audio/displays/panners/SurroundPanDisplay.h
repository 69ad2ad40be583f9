// SurroundPanDisplay: the top view of a surround panner (grid, speakers, the direction or balance handle,
// the channel handles and their size halos) with its hover, click, wheel and tooltip behaviour and its
// three drag gestures; SurroundPanDisplayBase, the part it shares with the elevation view.
#pragma once

#include "audio/displays/panners/SurroundDisplayBase.h"
#include "framework/application/gui/UserControl.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/UID.h"

#include <cstdint>

namespace tz {

class SurroundPanDisplayBase : public SurroundDisplayBase {
    DECLARE_CLASS(SurroundPanDisplayBase, SurroundDisplayBase)
public:
    /** Retains the panner: the pan views keep theirs for their lifetime. */
    SurroundPanDisplayBase(const Rect& size, ISurroundPanner* model, std::uint32_t style,
                           std::uint32_t customStyle);

    /** The base layout, then the cached bitmaps are dropped unless both grid images are set. */
    void updateLayout() override;
    /** The base keys, then the grid images, handle and speaker colours and the centre overlay. */
    void readStyle() override;

    /** The grid of Pan mode (panMode) or of Balance mode, from the style images or the cached bitmaps. */
    void drawGrid(IGraphicsPort& port, bool panMode);

    ISurroundPanner* getPanner() const { return panner.get(); }

protected:
    void dropCachedBitmaps();

    ObjectRef<ISurroundPanner> panner;
    Color speakerMutedColor = kColorBlack;
    Color speakerMouseoverColor = kColorBlack;
    Color speakerDimmedColor = kColorBlack;
    Color centerHandleColor = kColorBlack;
    Color balanceHandleColor = kColorBlack;
    IImage* gridBalanceImage = nullptr;
    IImage* gridBackImage = nullptr;
    ObjectRef<IBitmap> balanceGridBitmap;
    IImage* balanceMaskImage = nullptr;
    ObjectRef<IUnknown> centerOverlayGradient;
};

class SurroundPanDisplay : public SurroundPanDisplayBase {
    DECLARE_CLASS(SurroundPanDisplay, SurroundPanDisplayBase)
public:
    static constexpr UID kClassID{0x6B1F4D2E, 0x3C85, 0x4A70, 0x9E, 0x21, 0x5D, 0x8A, 0x47, 0xC3, 0x10, 0xB9};
    static constexpr const char* kFormClass = "SurroundPanDisplay";

    /** What hitTest found. */
    enum HitKind : std::int32_t { kHitNothing = -1, kHitChannel = 0, kHitHandle = 1, kHitSpeaker = 2 };
    struct Hit {
        std::int32_t kind = kHitNothing;
        std::int32_t index = -1;
    };

    class ChannelSpreadHandler;
    class ChannelAltitudeHandler;
    class HandleDragHandler;

    /** Made by name: no panner. */
    SurroundPanDisplay(const Rect& size = Rect(), ISurroundPanner* model = nullptr, std::uint32_t style = 0,
                       std::uint32_t customStyle = 0);
    /** A copy without native view; see SurroundDisplayBase. */
    SurroundPanDisplay(const SurroundPanDisplay& other) = default;

    /** A SurroundPanDisplay copy. */
    Object* clone() const override;

    void drawSpeaker(IGraphicsPort& port, std::int32_t speaker) override;
    /** The Pan or the Balance mask image when both are set, else the base mask. */
    void drawMask(IGraphicsPort& port) override;

    // UserControl
    IMouseHandler* createMouseHandler(const MouseEvent& event) override;
    void draw(const ViewEvent& event) override;
    bool onMouseDown(MouseEvent& event) override;
    bool onMouseMove(MouseEvent& event) override;
    bool onMouseLeave(MouseEvent& event) override;
    bool onMouseWheel(WheelEvent& event) override;
    bool onTooltip(GUIEvent& event) override;

    void drawChannels(IGraphicsPort& port, bool dimmed);
    void drawBalanceHandle(IGraphicsPort& port, bool dimmed);
    void drawDirectionHandle(IGraphicsPort& port);
    Hit hitTest(Point point, bool preferChannels) const;

    bool isHandleActive() const { return handleActive; }
    bool isSnappingAllowed() const { return snappingAllowed; }
    Point getHandlePosition() const { return Point(handleX, handleY); }
    void setHandleActive(bool state) { handleActive = state; }
    void setSnappingAllowed(bool state) { snappingAllowed = state; }

private:
    bool handleActive = false;
    bool snappingAllowed = false;
    std::int32_t handleX = 0;
    std::int32_t handleY = 0;
};

/** Drags a channel handle: the spread changes so that the channel follows the pointer's angle. */
class SurroundPanDisplay::ChannelSpreadHandler : public UserControl::MouseHandler {
public:
    ChannelSpreadHandler(SurroundPanDisplay* display, std::int32_t channel);
    void onBegin() override;
    bool onMove(std::int32_t moveFlags) override;
    void onEnd(bool canceled) override;

private:
    SurroundPanDisplay* display() const;
    ObjectRef<ISurroundPanner> panner; // kept so that the edit gesture ends even when the display goes
    std::int32_t channel;
    float offset = 0;
    float startSpread = 0;
    float startAzimuth = 0;
};

/** Drags a channel handle with Option: the panner's altitude follows the channel's screen elevation. */
class SurroundPanDisplay::ChannelAltitudeHandler : public UserControl::MouseHandler {
public:
    ChannelAltitudeHandler(SurroundPanDisplay* display, std::int32_t channel);
    void onBegin() override;
    bool onMove(std::int32_t moveFlags) override;
    void onEnd(bool canceled) override;

private:
    SurroundPanDisplay* display() const;
    ObjectRef<ISurroundPanner> panner;
    std::int32_t channel;
    float startElevation = 0;
    float startAltitude = 0;
};

/** Drags the direction handle (Pan mode) or the balance handle (Balance mode). */
class SurroundPanDisplay::HandleDragHandler : public UserControl::MouseHandler {
public:
    HandleDragHandler(SurroundPanDisplay* display, std::int32_t mode, bool jump, bool sizeLocked);
    void onBegin() override;
    bool onMove(std::int32_t moveFlags) override;
    bool onKeys() override;
    void onEnd(bool canceled) override;

    bool isFineMode() const { return fineMode; }

private:
    SurroundPanDisplay* display() const;
    void reanchor();
    void moveTo();
    void keyStateChanged(std::uint32_t keys);

    ObjectRef<ISurroundPanner> panner;
    std::int32_t mode;
    bool jump;
    bool sizeLocked;
    bool fineMode = false;
    float startAngle = 0;
    float startSize = 0;
    float heldSize = 0;
    float startX = 0;
    float startY = 0;
    std::int32_t anchorX = 0;
    std::int32_t anchorY = 0;
};

} // namespace tz
