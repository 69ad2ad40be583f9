// Slider: the stock fader, a track with a bar filled up to the parameter's control position (from the
// centre for a bipolar parameter or with style bit 0x40), vertical unless style bit 8 lays it horizontally.
#pragma once

#include "framework/controls/stock/StockControl.h"

#include <cstdint>

namespace tz {

/** Drags follow the framework configuration's "GUI.Controls.Slider" / "mode": 1 jumps to the press,
    anything else (0, the program's 2, also when nothing is stored) drags relative to the value for the
    mouse and for touch, so a press alone never changes a tempo or a level. A double click or tap sets the
    default. */
class Slider : public StockControl {
    DECLARE_CLASS(Slider, StockControl)
public:
    static constexpr UID kClassID{0x33625008, 0x7DBD, 0x41D6, 0xB9, 0xAC, 0xBF, 0x00, 0x41, 0x0B, 0xB6, 0xE2};
    static constexpr const char* kFormClass = "Slider";

    static constexpr const char* kModeSection = "GUI.Controls.Slider";
    static constexpr const char* kModeKey = "mode";
    enum Mode : std::int32_t { kRelative = 0, kJump = 1, kProgram = 2 };

    /** Style bit 0x40: the bar fills from the centre, as for a bipolar parameter (a pan whose host does
        not mark it bipolar). */
    static constexpr std::uint32_t kFromCentre = 0x40;

    using StockControl::StockControl;

    /** Whether a press jumps to its position (else the drag moves relative to the value). */
    static bool jumpsOnPress();

    /** The control position under a point of the view (held to 0..1). */
    double positionAt(const Point& where) const;
    /** The change of position a move from one point to another makes. */
    double travel(const Point& from, const Point& to) const;

protected:
    UserControl::MouseHandler* makeHandler(bool touch) override TZ_REQUIRES(theMainThread);
    void drawControl(IGraphicsPort& port, const Rect& bounds) override TZ_REQUIRES(theMainThread);

private:
    double trackLength() const;
};

} // namespace tz
