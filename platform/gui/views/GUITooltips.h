// GUITooltips: the tooltip of the view under the pointer — shown once the pointer rests, updated as it
// moves over a shown one, hidden by a press or a key until the pointer leaves the view. Main thread only.
#pragma once

#include "platform/base/ObjectRef.h"
#include "platform/base/ThreadAnnotations.h"
#include "platform/gui/graphics/GraphicsTypes.h"
#include "platform/gui/views/NativeView.h"
#include "platform/gui/views/Tooltip.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>

namespace tz {

class GUIWindows;

class GUITooltips {
public:
    static constexpr std::int64_t kNoTooltipDue = INT64_MAX;

    explicit GUITooltips(const GUIWindows& windows) : windows(windows) {}

    /** The pointer moved to at (window coordinates) over target (or over no view). */
    void move(NativeView* target, Point at) TZ_REQUIRES(theMainThread);
    /** Hides a shown tooltip (its view gets kHide); suppress keeps it hidden while the pointer stays. */
    void away(bool suppress) TZ_REQUIRES(theMainThread);
    /** Shows the tooltip when the pointer rested long enough by now. */
    void poll(std::int64_t now) TZ_REQUIRES(theMainThread);
    /** When poll shows a tooltip (system ticks); kNoTooltipDue for never. */
    std::int64_t due() const TZ_REQUIRES(theMainThread) { return tip.due; }
    /** The view leaves its window: a tooltip of its tree goes. */
    void viewDetached(NativeView* view) TZ_REQUIRES(theMainThread);
    /** Hides the tooltip and lets it go. */
    void reset() TZ_REQUIRES(theMainThread);

private:
    bool send(std::int32_t type) TZ_REQUIRES(theMainThread);

    struct TooltipHover {
        ObjectRef<NativeView> view; // the view under the pointer whose tooltip switch is on
        Point at;                   // window coordinates
        std::int64_t due = kNoTooltipDue;
        bool suppressed = false; // hidden by a press or key: not again until the pointer leaves the view
        ObjectRef<ITooltip> tooltip;
    };

    const GUIWindows& windows;
    TooltipHover tip TZ_GUARDED_BY(theMainThread);
};

} // namespace tz
