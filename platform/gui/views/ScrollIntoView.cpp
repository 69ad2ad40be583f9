#include "platform/gui/views/ScrollIntoView.h"

#include "platform/base/ObjectRef.h"
#include "platform/gui/views/View.h"
#include "platform/system/threads/MainThread.h"

#include <algorithm>

namespace tz {

namespace {

/** How far to move the content so that low .. high lies in from .. to (the start wins when it cannot). */
std::int32_t shiftInto(std::int32_t low, std::int32_t high, std::int32_t from, std::int32_t to) {
    if (low < from || high - low > to - from) return from - low;
    if (high > to) return to - high;
    return 0;
}

/** The content's position kept where the content still covers the visible area. */
std::int32_t clampPosition(std::int32_t position, std::int32_t visible, std::int32_t content) {
    return std::clamp(position, std::min(0, visible - content), 0);
}

} // namespace

bool ZorvScrollIntoView(IView* view, const Rect& rect, bool redraw) {
    TZ_ASSERT_MAIN_THREAD();
    if (!view) return false;
    bool scrolled = false;
    for (IView *child = view, *parent = view->getParent(); parent;
         child = parent, parent = parent->getParent()) {
        ObjectRef<IScrollView> scroll = adoptRef(tz::queryInterface<IScrollView>(parent));
        if (!scroll || parent->getChild(0) != child) continue; // only the first child is the content
        const Point at = parent->windowToView(view->viewToWindow(rect.topLeft()));
        const Rect visible = scroll->getVisibleArea();
        const Rect content = child->getSize();
        const Point position = scroll->getScrollPosition();
        const Point target(
            clampPosition(position.x + shiftInto(at.x, at.x + rect.width(), visible.left, visible.right),
                          visible.width(), content.width()),
            clampPosition(position.y + shiftInto(at.y, at.y + rect.height(), visible.top, visible.bottom),
                          visible.height(), content.height()));
        if (target == position) continue;
        scroll->moveTo(target);
        scrolled = true;
    }
    if (redraw) view->redraw(rect);
    return scrolled;
}

} // namespace tz
