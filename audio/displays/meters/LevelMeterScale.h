// LevelMeterScale: the dB scale beside a level meter display, the marks of the model's meter curve rendered
// once into an image at the window's pixel density and shared between equal scales through the scale cache.
#pragma once

#include "audio/displays/meters/MeterDisplayModel.h"
#include "framework/application/gui/UserControl.h"
#include "framework/application/parameters/IScaleTicks.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/graphics/GraphicsObjects.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>
#include <string>

namespace tz {

class IVisualStyle;

/** Registers with its model while attached; leaves it on removal and, should it go attached, in its
    destructor. Main thread only. */
class LevelMeterScale : public UserControl, public IMeterListener {
    DECLARE_CLASS(LevelMeterScale, UserControl)
public:
    LevelMeterScale(const Rect& size, MeterDisplayModel* model);
    ~LevelMeterScale() override;

    // UserControl
    void onAttached(IUnknown* object) override;
    void onRemoved(IUnknown* object) override;
    void onSize(const ViewEvent& event) override;
    void onDisplayChanged(const ViewEvent& event) override;
    void onStyleChanged(const ViewEvent& event) override;
    void draw(const ViewEvent& event) override;

    // IMeterListener: only layout and configuration changes render again.
    void meterModelChanged(std::int32_t kind) override;

    /** Renders the scale, or takes an equal one from the cache. */
    void render() TZ_REQUIRES(theMainThread);

    IImage* getImage() const TZ_REQUIRES(theMainThread) { return image.get(); }
    const std::string& getCacheKey() const TZ_REQUIRES(theMainThread) { return cacheKey; }
    bool isVertical() const TZ_REQUIRES(theMainThread) { return vertical; }
    bool isListening() const TZ_REQUIRES(theMainThread) { return listening; }

private:
    IVisualStyle* visualStyle() const;
    Rect bounds() const;

    ObjectRef<MeterDisplayModel> model;
    ObjectRef<IImage> image TZ_GUARDED_BY(theMainThread);
    ObjectRef<IScaleTicks> ticks;
    ObjectRef<IVisualStyle> fallbackStyle;
    float contentScale TZ_GUARDED_BY(theMainThread) = 1.0f;
    std::string cacheKey TZ_GUARDED_BY(theMainThread);
    bool vertical TZ_GUARDED_BY(theMainThread) = false;
    bool listening TZ_GUARDED_BY(theMainThread) = false;
};

} // namespace tz
