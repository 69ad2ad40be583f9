// ValueBox: the parameter's value as text in a box; a vertical drag changes it, a double click or tap sets
// the default.
#pragma once

#include "framework/controls/stock/StockControl.h"

namespace tz {

class ValueBox : public StockControl {
    DECLARE_CLASS(ValueBox, StockControl)
public:
    static constexpr UID kClassID{0x04BB36B8, 0x0265, 0x4488, 0x81, 0x65, 0x86, 0xA2, 0xCA, 0xD7, 0x23, 0x30};
    static constexpr const char* kFormClass = "ValueBox";
    /** Points of vertical travel for the whole range. */
    static constexpr double kDragPoints = 200;

    using StockControl::StockControl;

    bool accepts(IParameter& parameter) const override;

protected:
    UserControl::MouseHandler* makeHandler(bool touch) override TZ_REQUIRES(theMainThread);
    void drawControl(IGraphicsPort& port, const Rect& bounds) override TZ_REQUIRES(theMainThread);
};

} // namespace tz
