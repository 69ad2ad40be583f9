// Tooltips over the views: a delay while the pointer rests, shown by the view's controller or as its text.
#include "platform/gui/views/GUITooltips.h"

#include "platform/gui/views/GUIWindows.h"
#include "platform/system/core/SystemTicks.h"

namespace tz {
namespace {

/** The view whose tooltip the pointer over target asks for: target or the nearest parent with the
    switch (property 13) on. */
NativeView* tooltipViewFor(NativeView* target) TZ_REQUIRES(theMainThread) {
    for (NativeView* view = target; view; view = view->parentView())
        if (view->numberProperty(kViewTooltipSwitch) != 0) return view;
    return nullptr;
}

} // namespace

bool GUITooltips::send(std::int32_t type) {
    ObjectRef<NativeView> view = tip.view;
    TooltipEvent event(type);
    event.position = view->windowToView(tip.at);
    event.tooltip = tip.tooltip.get();
    return view->dispatch(event);
}

void GUITooltips::move(NativeView* target, Point at) {
    NativeView* view = tooltipViewFor(target);
    if (view != tip.view.get()) {
        away(false);
        tip.view.assign(view);
        tip.suppressed = false;
    }
    tip.at = at;
    if (!tip.view) return;
    if (tip.tooltip && tip.tooltip->isShown()) {
        send(TooltipEvent::kUpdate);
        return;
    }
    // The pointer has to rest: every move starts the delay again.
    if (!tip.suppressed) tip.due = ZorvGetSystemTicks() + TooltipTiming::kHoverDelay;
}

void GUITooltips::away(bool suppress) {
    tip.due = kNoTooltipDue;
    if (suppress) tip.suppressed = true;
    if (tip.view && tip.tooltip && tip.tooltip->isShown()) {
        send(TooltipEvent::kHide);
        if (tip.tooltip) tip.tooltip->hide();
    }
    if (!suppress) tip.view.reset();
}

void GUITooltips::poll(std::int64_t now) {
    if (tip.due == kNoTooltipDue || now < tip.due) return;
    tip.due = kNoTooltipDue;
    if (!tip.view || !windows.isOpen(tip.view->rootView())) return;
    if (!tip.tooltip) tip.tooltip = adoptRef(ZorvCreateTooltip());
    ObjectRef<ITooltip> tooltip = tip.tooltip;
    tooltip->hide();
    tooltip->construct(static_cast<IView*>(tip.view.get()), nullptr);
    tooltip->setText(tip.view->textUtf8(kViewText).c_str());
    tooltip->setPosition(tip.view->windowToView(tip.at));
    // A controller that takes the event shows (or not) what it wants; otherwise the view's text shows.
    if (!send(TooltipEvent::kShow)) tooltip->show();
}

void GUITooltips::viewDetached(NativeView* view) {
    if (!tip.view || !view->contains(tip.view)) return;
    away(false);
    if (tip.tooltip) tip.tooltip->construct(nullptr, nullptr); // lets the view go
}

void GUITooltips::reset() {
    away(false);
    tip.tooltip.reset();
}

} // namespace tz
