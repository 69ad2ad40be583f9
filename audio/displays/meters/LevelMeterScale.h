// LevelMeterScale: the dB scale beside a level meter display, the marks of the model's meter curve rendered
// once into an image at the window's pixel density and shared between equal scales through the scale cache.
#pragma once

#include "audio/displays/meters/MeterDisplayModel.h"
#include "framework/application/gui/UserControl.h"
#include "framework/application/parameters/IScaleTicks.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/graphics/GraphicsObjects.h"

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
    void render();

    IImage* getImage() const { return image.get(); }
    const std::string& getCacheKey() const { return cacheKey; }
    bool isVertical() const { return vertical; }
    bool isListening() const { return listening; }

private:
    IVisualStyle* visualStyle() const;
    Rect bounds() const;

    ObjectRef<MeterDisplayModel> model;
    ObjectRef<IImage> image;
    ObjectRef<IScaleTicks> ticks;
    ObjectRef<IVisualStyle> fallbackStyle;
    float contentScale = 1.0f;
    std::string cacheKey;
    bool vertical = false;
    bool listening = false;
};

} // namespace tz
