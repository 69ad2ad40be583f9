// GUITooltips: the tooltip of the view under the pointer — shown once the pointer rests, updated as it
// moves over a shown one, hidden by a press or a key until the pointer leaves the view. Main thread only.
#pragma once

#include "platform/base/ObjectRef.h"
#include "platform/gui/graphics/GraphicsTypes.h"
#include "platform/gui/views/NativeView.h"
#include "platform/gui/views/Tooltip.h"

#include <cstdint>

namespace tz {

class GUIWindows;

class GUITooltips {
public:
    static constexpr std::int64_t kNoTooltipDue = INT64_MAX;

    explicit GUITooltips(const GUIWindows& windows) : windows(windows) {}

    /** The pointer moved to at (window coordinates) over target (or over no view). */
    void move(NativeView* target, Point at);
    /** Hides a shown tooltip (its view gets kHide); suppress keeps it hidden while the pointer stays. */
    void away(bool suppress);
    /** Shows the tooltip when the pointer rested long enough by now. */
    void poll(std::int64_t now);
    /** When poll shows a tooltip (system ticks); kNoTooltipDue for never. */
    std::int64_t due() const { return tip.due; }
    /** The view leaves its window: a tooltip of its tree goes. */
    void viewDetached(NativeView* view);
    /** Hides the tooltip and lets it go. */
    void reset();

private:
    bool send(std::int32_t type);

    struct TooltipHover {
        ObjectRef<NativeView> view; // the view under the pointer whose tooltip switch is on
        Point at;                   // window coordinates
        std::int64_t due = kNoTooltipDue;
        bool suppressed = false; // hidden by a press or key: not again until the pointer leaves the view
        ObjectRef<ITooltip> tooltip;
    };

    const GUIWindows& windows;
    TooltipHover tip;
};

} // namespace tz
