// Touches: a handler per touch from the views' controllers, gestures recognised over them.
#include "platform/gui/views/GUITouches.h"

#include "platform/gui/views/GUIDrags.h"
#include "platform/gui/views/GUIPointer.h"
#include "platform/gui/views/GUIPopups.h"

#include <utility>

namespace tz {

// A running drag in root takes the event alone. Otherwise the touch's handler goes first and the
// gestures second, so a gesture that begins here can still end, through releaseTouches, a handler
// that track has just stored.
void GUITouches::handle(NativeView& root, const BackendEvent& input) {
    noteTouchDown(root, input);
    if (drags.isDragIn(root)) {
        drags.touch(input);
        return;
    }
    track(root, input);
    const TouchCollection collection{input.touches.data(), static_cast<std::int32_t>(input.touches.size())};
    TouchEvent event = input.touch;
    event.touches = &collection;
    // Stays null for anything but a begin. The hit test runs after track, so it sees the view tree
    // as the handlers left it.
    NativeView* target = nullptr;
    if (event.type == TouchEvent::kBegin)
        if (const TouchInfo* touch = collection.find(event.touchId))
            target = GUIPopups::hitTest(root, touch->windowPosition);
    gestures.touch(root, target, event);
}

void GUITouches::endTouches(const std::function<bool(NativeView* view)>& ends) {
    for (auto it = touches.begin(); it != touches.end();) {
        if (!ends(it->second.view.get())) {
            ++it;
            continue;
        }
        // Out of the map before end runs: the handler is no longer tracked while it is called, and
        // the moved-out references keep it and its view alive until then.
        TouchTracking ended = std::move(it->second);
        it = touches.erase(it);
        ended.handler->end(true);
    }
}

NativeView* GUITouches::touchDown(Point& at) const {
    at = down.at;
    return down.root.get();
}

void GUITouches::windowClosed(NativeView* root) {
    if (down.root.get() == root) down = TouchDown{};
}

/** Keeps the window and place of the latest touch while it is down. */
void GUITouches::noteTouchDown(NativeView& root, const BackendEvent& input) {
    const std::int32_t id = input.touch.touchId;
    if (input.touch.type == TouchEvent::kEnd || input.touch.type == TouchEvent::kCancel) {
        // Only the noted touch clears the note. With touch 1 down and touch 2 begun after it, the
        // end of 1 changes nothing; the end of 2 empties it, and the next move of 1 fills it
        // again.
        if (down.root.get() == &root && down.id == id) down = TouchDown{};
        return;
    }
    for (const TouchInfo& info : input.touches)
        if (info.id == id) {
            down = TouchDown{ObjectRef<NativeView>(&root), id, info.windowPosition};
            if (input.touch.type == TouchEvent::kBegin) pointer.notePress(root, down.at);
        }
}

/** A gesture took the touches: their handlers end unless they belong to the winning view. */
void GUITouches::releaseTouches(NativeView* winner, const std::vector<std::int32_t>& ids) {
    for (std::int32_t id : ids) {
        auto found = touches.find(id);
        // Touches that never got a handler, or whose handler has already ended, have no entry
        // here.
        if (found == touches.end() || found->second.view.get() == winner) continue;
        TouchTracking ended = std::move(found->second);
        touches.erase(found);
        ended.handler->end(true);
    }
}

// A begin climbs from the view hit to its parents until a controller gives a handler; that handler
// then gets the touch's later events, wherever the touch moves. When none does, the view hit gets
// the begin itself.
void GUITouches::track(NativeView& root, const BackendEvent& input) {
    const TouchCollection collection{input.touches.data(), static_cast<std::int32_t>(input.touches.size())};
    TouchEvent event = input.touch;
    event.touches = &collection;
    const std::int32_t id = event.touchId;
    if (event.type == TouchEvent::kBegin) {
        const TouchInfo* touch = collection.find(id);
        if (!touch || touches.count(id)) return;
        ObjectRef<NativeView> target(GUIPopups::hitTest(root, touch->windowPosition));
        for (ObjectRef<NativeView> view = target; view; view.assign(view->parentView())) {
            IViewController* controller = view->getController();
            if (!controller) continue;
            ObjectRef<ITouchHandler> handler = adoptRef(controller->createTouchHandler(event));
            if (!handler) continue;
            // Stored before begin is called, so that anything begin sets off already finds the
            // touch tracked.
            touches[id] = TouchTracking{view, handler};
            handler->begin(event);
            return;
        }
        if (target) target->dispatch(event);
        return;
    }
    auto found = touches.find(id);
    // The touch found no handler when it began, or lost it since, for example to a gesture.
    if (found == touches.end()) return;
    ObjectRef<ITouchHandler> handler = found->second.handler;
    if (event.type == TouchEvent::kCancel) {
        touches.erase(found);
        handler->end(true);
        return;
    }
    handler->handleTouch(event);
    if (event.type == TouchEvent::kEnd) {
        // Looked up again, since handleTouch may have changed the map; an entry that now holds
        // another handler stays.
        found = touches.find(id);
        if (found != touches.end() && found->second.handler == handler) touches.erase(found);
    }
}

} // namespace tz
