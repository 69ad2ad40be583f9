// LevelMeterDisplay: the drawn control that shows the meters of one MeterDisplayModel from two prepared
// images (background and strips), shared between displays of the same look through the display cache.
#pragma once

#include "audio/displays/meters/MeterDisplayModel.h"
#include "audio/displays/meters/MeterLayout.h"
#include "framework/application/gui/UserControl.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/graphics/GraphicsObjects.h"
#include "platform/gui/views/Tooltip.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>

namespace tz {

class IGraphicsPort;
class IVisualStyle;

/** Registers with its model while attached and, should it be destroyed attached, in its destructor it
    leaves the model too. Main thread only. */
class LevelMeterDisplay : public UserControl, public IMeterListener {
    DECLARE_CLASS(LevelMeterDisplay, UserControl)
public:
    LevelMeterDisplay(const Rect& size, MeterDisplayModel* model);
    ~LevelMeterDisplay() override;

    // UserControl
    /** The model's controller (null without one): what a press asks to reset the levels. */
    IUnknown* getControllerObject() override;
    void onAttached(IUnknown* object) override;
    void onRemoved(IUnknown* object) override;
    void onSize(const ViewEvent& event) override;
    void onRefresh(const ViewEvent& event) override;
    void onDisplayChanged(const ViewEvent& event) override;
    void onStyleChanged(const ViewEvent& event) override;
    void draw(const ViewEvent& event) override;
    /** A left press that the view's own handling does not take asks the model's controller to reset the
        levels ("resetLevels"); one it takes (a mouse handler begins) asks nothing. */
    bool onMouseDown(MouseEvent& event) override;
    /** Show and update requests get the readout of the pointer's position; hover follows whether it lies
        along the strips. While the readout is open a value change refreshes it (with peak holds shown).
        Answers true. */
    bool onTooltip(GUIEvent& event) override;

    // IMeterListener
    void meterModelChanged(std::int32_t kind) override;

    /** Reads the layout and builds (or takes from the cache) the two images. */
    void prepare() TZ_REQUIRES(theMainThread);
    /** Resizes the view to the automatic size when that differs from its size; true when it did. */
    bool fitSize() TZ_REQUIRES(theMainThread);
    /** The view's content scale changed (the headless back end sends no such event). */
    void setContentScale(float scale) TZ_REQUIRES(theMainThread);

    const MeterLayout& getLayout() const TZ_REQUIRES(theMainThread) { return layout; }
    IImage* getStripImage() const TZ_REQUIRES(theMainThread) { return stripImage.get(); }
    IImage* getBackgroundImage() const TZ_REQUIRES(theMainThread) { return backgroundImage.get(); }
    IImage* getRangeOverlay() const TZ_REQUIRES(theMainThread) { return rangeOverlay.get(); }
    bool isListening() const TZ_REQUIRES(theMainThread) { return listening; }
    bool isHovering() const TZ_REQUIRES(theMainThread) { return hover; }

private:
    IVisualStyle* visualStyle() const;
    Rect bounds() const;
    /** The scale's marks and labels printed into the background. */
    void printScale(IGraphicsPort& port, const IVisualStyle& style, std::int32_t width, std::int32_t height,
                    std::int32_t n) const TZ_REQUIRES(theMainThread);
    void invalidateAll();
    /** Builds the readout at mousePosition (setting hover) and hands it to the tooltip when there is one. */
    void showReadout(ITooltip* tooltip, bool show) TZ_REQUIRES(theMainThread);

    ObjectRef<MeterDisplayModel> model;
    ObjectRef<IImage> stripImage TZ_GUARDED_BY(theMainThread);
    ObjectRef<IImage> backgroundImage TZ_GUARDED_BY(theMainThread);
    ObjectRef<IImage> rangeOverlay TZ_GUARDED_BY(theMainThread);
    ObjectRef<ITooltip> openTooltip
        TZ_GUARDED_BY(theMainThread);      // while hover: the tooltip of the last show or update request
    ObjectRef<IVisualStyle> fallbackStyle; // when the view has none: every key at its default
    bool hover TZ_GUARDED_BY(theMainThread) = false;
    bool listening TZ_GUARDED_BY(theMainThread) = false;
    Point mousePosition TZ_GUARDED_BY(theMainThread);
    float contentScale TZ_GUARDED_BY(theMainThread) = 1.0f;
    std::int32_t initialSize = 0;
    MeterLayout layout TZ_GUARDED_BY(theMainThread);
};

} // namespace tz
