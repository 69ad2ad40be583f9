// ScrollBar: a scroll parameter (IScrollParameter) as a track with a thumb as long as the visible part;
// vertical unless style bit 8 lays it horizontally.
#pragma once

#include "framework/controls/stock/StockControl.h"
#include "platform/system/threads/MainThread.h"

namespace tz {

/** A drag on the thumb moves the value with it; a press beside the thumb pages towards the press, in one
    edit. A parameter that cannot scroll (its page is the whole) is drawn without a thumb and takes no
    edit. */
class ScrollBar : public StockControl {
    DECLARE_CLASS(ScrollBar, StockControl)
public:
    static constexpr UID kClassID{0xB0B40F5D, 0xE24B, 0x415D, 0x81, 0x7D, 0x82, 0xBD, 0x85, 0x78, 0xFD, 0xDB};
    static constexpr const char* kFormClass = "ScrollBar";
    /** The shortest thumb, in points. */
    static constexpr double kMinThumb = 12;

    using StockControl::StockControl;

    bool accepts(IParameter& parameter) const override;
    /** The page as a fraction of the whole, held to 0..1 (1 when it cannot scroll). */
    double getPageSize() const TZ_REQUIRES(theMainThread);
    /** The thumb's start and end along the track, in points. */
    void getThumb(double& start, double& end) const TZ_REQUIRES(theMainThread);
    /** Along-track coordinate of a point. */
    double along(const Point& where) const;
    /** The change of position a move of that many points along the track makes. */
    double travel(double points) const TZ_REQUIRES(theMainThread);
    /** One page of the scrolled content (the length that shows) towards the point, in one edit. */
    void pageTowards(double at) TZ_REQUIRES(theMainThread);

protected:
    UserControl::MouseHandler* makeHandler(bool touch) override TZ_REQUIRES(theMainThread);
    void drawControl(IGraphicsPort& port, const Rect& bounds) override TZ_REQUIRES(theMainThread);

private:
    double length() const;
};

} // namespace tz
