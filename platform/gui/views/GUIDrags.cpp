// Drag and drop: the drag's run of passes, the views under it, their data targets, desktop drops.
#include "platform/gui/views/GUIDrags.h"

#include "platform/gui/views/GUIPointer.h"
#include "platform/gui/views/GUIPopups.h"
#include "platform/gui/views/GUIRunLoop.h"
#include "platform/gui/views/GUITouches.h"
#include "platform/gui/views/GUIWindows.h"
#include "platform/gui/views/PopupLayer.h"

#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

namespace tz {
namespace {

/** The data target a view's controller stands for, or null. */
ObjectRef<IDataTarget> dataTargetOf(NativeView* view) {
    IViewController* controller = view ? view->getController() : nullptr;
    IUnknown* object = controller ? controller->getControllerObject() : nullptr;
    return adoptRef(object ? queryInterface<IDataTarget>(object) : nullptr);
}

/** Lets the handler a target installed go, ending it. */
void endTargetHandler(DragSession& session) {
    ObjectRef<IDragHandler> handler = retainRef(session.getTargetHandler());
    if (!handler) return;
    session.setTargetHandler(nullptr);
    handler->dragEnd();
}

/** Sends a drag event of type to view at a window point; a view that leaves an enter, over or drop
    answers through its controller's data target, when it has one. */
bool sendDrag(NativeView* view, DragSession& session, std::int32_t type, Point at, std::uint32_t keys)
    TZ_REQUIRES(theMainThread) {
    DragEvent event;
    event.type = type;
    event.session = &session;
    event.keys = keys;
    event.position = view->windowToView(at);
    // The handler this view's target installed takes the drag over the view.
    if (ObjectRef<IDragHandler> handler = retainRef(session.getTargetHandler());
        handler && session.getTargetView() == view) {
        switch (type) {
        case DragEvent::kOver:
            return handler->dragOver(event);
        case DragEvent::kDrop:
            return handler->drop(event);
        case DragEvent::kLeave:
            handler->dragLeave(event);
            endTargetHandler(session);
            return true;
        default:
            return handler->dragEnter(event);
        }
    }
    if (view->dispatch(event)) return true;
    ObjectRef<IDataTarget> target = dataTargetOf(view);
    if (!target) return false;
    if (type == DragEvent::kDrop) return target->insertData(session.getItems());
    if (type == DragEvent::kLeave) return true;
    if (type == DragEvent::kEnter) {
        // The enter of the next view comes before the leave of the last: a handler still held for the
        // last view leaves now.
        if (ObjectRef<IDragHandler> former = retainRef(session.getTargetHandler())) {
            DragEvent leave = event;
            leave.type = DragEvent::kLeave;
            former->dragLeave(leave);
            endTargetHandler(session);
        }
        if (!target->canInsertDrag(session.getItems(), &session, view)) {
            endTargetHandler(session);
            return false;
        }
        if (ObjectRef<IDragHandler> installed = retainRef(session.getTargetHandler())) {
            session.setTargetView(view);
            installed->dragEnter(event);
        }
    } else if (!target->canInsertData(session.getItems())) {
        return false;
    }
    if (session.getResult() == IDragSession::kDropNone) session.setResult(IDragSession::kDropCopy);
    return true;
}

} // namespace

std::int32_t GUIDrags::run(DragSession& session) {
    if (drag || popups.depth() >= kMaxModalDepth) return IDragSession::kDropNone;
    Point start;
    NativeView* root = startOf(session, start);
    if (!root) return IDragSession::kDropNone;
    DragRun run;
    run.root.assign(root);
    run.session.assign(&session);
    drag = &run;
    move(start, windows.backend().getKeyState());
    loop.runNested([&run] { return run.ended; },
                   [&]() TZ_REQUIRES(theMainThread) { return !loop.isQuitting() && windows.isOpen(root); },
                   false);
    if (!run.ended) end(false);
    drag = nullptr;
    pointer.cancelTracking(); // the press that began the drag ended in it
    // So did the touches of its window: the drag took their events, and the recognition and touch
    // handlers still waiting for their ends would hold every later touch there.
    loop.cancelInput(run.root.get());
    return run.dropped;
}

NativeView* GUIDrags::startOf(DragSession& session, Point& start) const {
    // A touch drag runs in the window of the touch that is down, from where it is; a mouse drag (or a
    // touch drag with no touch down) in the window under the pointer, the topmost first.
    Point down;
    NativeView* touched = touches.touchDown(down);
    if (session.getDeviceKind() == IDragSession::kTouchDevice && touched && windows.isOpen(touched)) {
        start = down;
        return touched;
    }
    const Point pointer = windows.backend().getPointerPosition();
    NativeView* root = nullptr;
    for (auto it = windows.list().rbegin(); it != windows.list().rend() && !root; ++it)
        if ((*it)->getSize().contains(pointer)) root = it->get();
    if (!root) return nullptr;
    const Rect frame = root->getSize();
    start = Point(pointer.x - frame.left, pointer.y - frame.top);
    return root;
}

bool GUIDrags::detect(NativeView* view, const MouseEvent& press) {
    if (!view || !windows.isInOpen(view) || drag || detecting || !(press.keys & kPressButtons)) return false;
    ObjectRef<NativeView> root(view->rootView());
    const Point start = view->viewToWindow(press.position);
    std::deque<BackendEvent>& held = loop.heldInput();
    detecting = true;
    bool dragged = false;
    bool ended = false;
    // Input held already is older than the back end's: it is looked at first.
    for (std::size_t next = 0; !ended;) {
        if (next == held.size()) {
            BackendEvent event;
            if (!windows.backend().nextEvent(event)) {
                if (!windows.backend().hasUser()) break; // the headless back end has nothing more to give
                windows.backend().waitForEvents(-1);
                continue;
            }
            held.push_back(std::move(event));
        }
        const BackendEvent& got = held[next++];
        const bool ours = windows.windowOf(got.window) == root.get();
        switch (got.kind) {
        case BackendEvent::kMouse:
            if (!ours) break;
            if (got.mouse.type == MouseEvent::kMove) {
                dragged = std::abs(got.mouse.position.x - start.x) > kDragDistance ||
                          std::abs(got.mouse.position.y - start.y) > kDragDistance;
                ended = dragged;
            } else {
                ended = true; // released, or another press
            }
            break;
        case BackendEvent::kKey:
            ended = got.key.type == KeyEvent::kDown && got.key.keyCode == kKeyEscape;
            break;
        case BackendEvent::kPointerLost:
        case BackendEvent::kWindowClosed:
            ended = ours;
            break;
        case BackendEvent::kQuit:
            ended = true;
            break;
        default:
            break;
        }
    }
    detecting = false;
    return dragged;
}

void GUIDrags::touch(const BackendEvent& input) {
    const TouchInfo* touch = nullptr;
    for (const TouchInfo& info : input.touches)
        if (info.id == input.touch.touchId) touch = &info;
    if (!touch) return;
    if (input.touch.type == TouchEvent::kMove) move(touch->windowPosition, 0);
    if (input.touch.type == TouchEvent::kEnd) drop(touch->windowPosition, 0);
    if (input.touch.type == TouchEvent::kCancel) end(false);
}

/** The pointer of the drag moved to a window point: leave and enter as the view under it changes, then
    over; the source's handler moves its sprite. */
void GUIDrags::move(Point at, std::uint32_t keys) {
    DragRun& run = *drag;
    ObjectRef<DragSession> session = run.session;
    ObjectRef<NativeView> under(GUIPopups::hitTest(*run.root, at));
    if (!run.over || !under || !run.over->contains(under)) {
        // A new view (or none) under the pointer: the enter goes up from it until one takes it.
        ObjectRef<NativeView> taker;
        for (ObjectRef<NativeView> view = under; view && !taker; view.assign(view->parentView())) {
            if (run.over && view == run.over) {
                taker = view; // still over the view that took it
                break;
            }
            session->setResult(IDragSession::kDropNone);
            if (sendDrag(view, *session, DragEvent::kEnter, at, keys)) taker = view;
        }
        if (taker != run.over) {
            if (run.over) sendDrag(run.over, *session, DragEvent::kLeave, at, keys);
            run.over = taker;
        }
    }
    if (run.over) sendDrag(run.over, *session, DragEvent::kOver, at, keys);
    if (IDragHandler* handler = session->getDragHandler()) {
        DragEvent event;
        event.type = DragEvent::kOver;
        event.session = session.get();
        event.keys = keys;
        event.position = at; // window coordinates
        handler->moveSprite(event);
    }
}

void GUIDrags::drop(Point at, std::uint32_t keys) {
    DragRun& run = *drag;
    move(at, keys);
    if (run.ended) return;
    ObjectRef<NativeView> target = run.over;
    std::int32_t result = IDragSession::kDropNone;
    if (target && run.session->getResult() != IDragSession::kDropNone &&
        sendDrag(target, *run.session, DragEvent::kDrop, at, keys))
        result = run.session->getResult();
    run.over.reset();
    end(true);
    run.dropped = result;
}

/** The drag ends: a view still under it gets its leave (unless it was dropped on) and the source's
    handler its end. */
void GUIDrags::end(bool dropped) {
    DragRun& run = *drag;
    if (run.ended) return;
    run.ended = true;
    if (!dropped && run.over) sendDrag(run.over, *run.session, DragEvent::kLeave, Point(), 0);
    run.over.reset();
    endTargetHandler(*run.session);
    if (IDragHandler* handler = run.session->getDragHandler()) handler->dragEnd();
}

/** Texts dropped from another program: only existing local paths become a session, which the view
    under the point gets as enter, over and drop. */
void GUIDrags::handleDrop(NativeView& root, const BackendEvent& input) {
    const std::vector<std::string> paths = ZorvCheckDroppedPaths(input.texts);
    if (paths.empty()) return;
    auto session = makeRef<DragSession>();
    for (const std::string& path : paths)
        session->addItem(ObjectRef<IDroppedPath>(adoptRef(ZorvCreateDroppedPath(path.c_str()))).get());
    const Point at = input.position;
    const std::uint32_t keys = windows.backend().getKeyState();
    for (ObjectRef<NativeView> view(GUIPopups::hitTest(root, at)); view; view.assign(view->parentView())) {
        session->setResult(IDragSession::kDropNone);
        if (!sendDrag(view, *session, DragEvent::kEnter, at, keys)) continue;
        sendDrag(view, *session, DragEvent::kOver, at, keys);
        if (session->getResult() == IDragSession::kDropNone ||
            !sendDrag(view, *session, DragEvent::kDrop, at, keys))
            sendDrag(view, *session, DragEvent::kLeave, at, keys);
        endTargetHandler(*session);
        return;
    }
}
} // namespace tz
