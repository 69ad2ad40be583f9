// ColorPicker::RGBSlider: one of the picker's red, green and blue sliders, a rounded bar whose gradient shows
// the colour for every value of its channel, under a slider control bound to that channel.
#pragma once

#include "framework/application/gui/UserControl.h"
#include "framework/application/parameters/ParamAttachment.h"
#include "framework/controls/colorpicker/ColorPicker.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/threads/MainThread.h"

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

    std::int32_t getChannelTag() const TZ_REQUIRES(theMainThread) { return channelTag; }
    std::int32_t getMargin() const TZ_REQUIRES(theMainThread) { return margin; }
    std::int32_t getBackRadius() const TZ_REQUIRES(theMainThread) { return backRadius; }
    bool isReady() const TZ_REQUIRES(theMainThread) { return ready; }
    /** The hosted slider control's view, or null before it is made. */
    IView* getSliderView() const TZ_REQUIRES(theMainThread) { return sliderView; }
    /** How often the bar's gradient was painted. */
    std::int32_t getBarPaints() const TZ_REQUIRES(theMainThread) { return barPaints; }
    /** The colours at the two ends of the bar. */
    Color getStartColor() const TZ_REQUIRES(theMainThread);
    Color getEndColor() const TZ_REQUIRES(theMainThread);

    void onAttached(IUnknown* object) override;
    void draw(const ViewEvent& event) override;

protected:
    RGBSlider(const RGBSlider& other);

private:
    void followOthers() TZ_REQUIRES(theMainThread);
    void paintBar() TZ_REQUIRES(theMainThread);
    std::uint8_t channelByte(const ParamAttachment& param) const;

    ParamAttachment channelParam TZ_GUARDED_BY(theMainThread);
    ParamAttachment otherParam1 TZ_GUARDED_BY(theMainThread);
    ParamAttachment otherParam2 TZ_GUARDED_BY(theMainThread);
    ObjectRef<IBitmap> backImage TZ_GUARDED_BY(theMainThread);
    std::int32_t backRadius TZ_GUARDED_BY(theMainThread) = 0;
    std::int32_t margin TZ_GUARDED_BY(theMainThread) = 0;
    bool backDirty TZ_GUARDED_BY(theMainThread) = false;
    bool ready TZ_GUARDED_BY(theMainThread) = false;
    std::int32_t channelTag TZ_GUARDED_BY(theMainThread) = 0;
    IView* sliderView TZ_GUARDED_BY(theMainThread) = nullptr; // a child of the view, which keeps it
    std::int32_t barPaints TZ_GUARDED_BY(theMainThread) = 0;
};

} // namespace tz
