// ColorPicker::RGBSlider: one of the picker's red, green and blue sliders, a rounded bar whose gradient shows
// the colour for every value of its channel, under a slider control bound to that channel.
#pragma once

#include "framework/application/gui/UserControl.h"
#include "framework/application/parameters/ParamAttachment.h"
#include "framework/controls/colorpicker/ColorPicker.h"
#include "platform/base/ObjectRef.h"

#include <cstdint>

namespace tz {

class IBitmap;

/** Main thread only. */
class ColorPicker::RGBSlider : public UserControl {
    DECLARE_CLASS(RGBSlider, UserControl)
public:
    /** The slider control's style flags and its view property 7. */
    static constexpr std::uint32_t kSliderStyle = 8;
    static constexpr std::int32_t kSliderSizing = 15;

    /** No channel (the class factory's): its bar is opaque black from end to end. */
    RGBSlider();
    explicit RGBSlider(const Rect& size);
    RGBSlider& operator=(const RGBSlider&) = delete;
    ~RGBSlider() override;
    /** A copy of every field on the same channel (the other two followed) and image, without a view and
        so without the hosted slider. */
    Object* clone() const override;

    /** The channel (the picker's tag 6 red, 7 green, 8 blue), its parameter and the other two in the order
        red, green, blue; the other two are followed. */
    void setChannel(std::int32_t tag, IParameter* channel, IParameter* other1, IParameter* other2);

    std::int32_t getChannelTag() const { return channelTag; }
    std::int32_t getMargin() const { return margin; }
    std::int32_t getBackRadius() const { return backRadius; }
    bool isReady() const { return ready; }
    /** The hosted slider control's view, or null before it is made. */
    IView* getSliderView() const { return sliderView; }
    /** How often the bar's gradient was painted. */
    std::int32_t getBarPaints() const { return barPaints; }
    /** The colours at the two ends of the bar. */
    Color getStartColor() const;
    Color getEndColor() const;

    void onAttached(IUnknown* object) override;
    void draw(const ViewEvent& event) override;

protected:
    RGBSlider(const RGBSlider& other);

private:
    void followOthers();
    void paintBar();
    std::uint8_t channelByte(const ParamAttachment& param) const;

    ParamAttachment channelParam;
    ParamAttachment otherParam1;
    ParamAttachment otherParam2;
    ObjectRef<IBitmap> backImage;
    std::int32_t backRadius = 0;
    std::int32_t margin = 0;
    bool backDirty = false;
    bool ready = false;
    std::int32_t channelTag = 0;
    IView* sliderView = nullptr; // a child of the view, which keeps it
    std::int32_t barPaints = 0;
};

} // namespace tz
