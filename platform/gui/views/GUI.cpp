// The GUI object: the run loop (input, signals, idle tasks, drawing), input dispatch to the views with
// gesture and touch tracking, the draw pass, and the windows.
#include "platform/gui/views/GUI.h"

#include "platform/base/ObjectRef.h"
#include "platform/base/Subject.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/views/ArgumentHandOver.h"
#include "platform/gui/views/DragSession.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/GestureRecognizer.h"
#include "platform/gui/views/NativeView.h"
#include "platform/gui/views/PopupLayer.h"
#include "platform/gui/views/Tooltip.h"
#include "platform/gui/views/ViewDrawing.h"
#include "platform/system/IPCSemaphore.h"
#include "platform/system/core/DebugOutput.h"
#include "platform/system/core/SystemTicks.h"
#include "platform/system/threads/SignalHandler.h"
#include "platform/text/Utf.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <utility>
#include <vector>

namespace tz {
namespace {

class GUIObject final : public IGUI {
public:
    static constexpr std::int32_t kHandOverTimeout = 5000; // ms for the running instance to answer

    // The back end is made when first needed: a test's setBackend never follows the start of a window
    // system.
    GUIObject() = default;

    bool startup(IUnknown* app) override {
        TZ_ASSERT_MAIN_THREAD();
        ZorvRegisterViewClasses();
        if (backend) installWakeHook();
        application.assign(app);
        return true;
    }

    void terminate() override {
        TZ_ASSERT_MAIN_THREAD();
        cancelGestures(nullptr);
        tooltipAway(false);
        tip.tooltip.reset();
        hover.reset();
        focus.reset();
        focusTaken = false;
        closeAllWindows();
        application.reset();
        ZorvGetIdleTasks().clear();
    }

    std::int32_t run() override {
        TZ_ASSERT_MAIN_THREAD();
        quitting = false;
        announceReady();
        for (;;) {
            runPass();
            if (quitting) break;
            be().waitForEvents(getWaitTime());
        }
        return exitCode;
    }

    bool runPass() override {
        TZ_ASSERT_MAIN_THREAD();
        // Input queued now, not what arrives while it is handled: a flood cannot hold the pass.
        // Input held back by a drag detection comes first: it is older than what the back end has.
        for (int i = 0; i < kMaxEventsPerPass; ++i) {
            BackendEvent event;
            if (!held.empty()) {
                event = std::move(held.front());
                held.pop_front();
            } else if (!be().nextEvent(event)) {
                break;
            }
            handle(event);
        }
        gestures.poll(ZorvGetSystemTicks());
        pollTracking();
        pollTooltip(ZorvGetSystemTicks());
        ZorvGetSignalHandler().pump();
        if (!ZorvGetIdleTasks().isEmpty()) {
            const std::int64_t now = ZorvGetSystemTicks();
            // A pass with no task due calls none, but keeps the passes' rhythm as if it had.
            if (now >= nextIdle) {
                nextIdle = now + kIdleInterval;
                if (ZorvGetIdleTasks().earliestDue() <= now) ZorvGetIdleTasks().runPass();
            }
        }
        drawWindows();
        // Text input (and the input method's window) only while an editor holds the focus.
        const bool wantText = focus && focusTaken;
        if (be().isTextInputOn() != wantText) be().setTextInput(wantText);
        return !quitting;
    }

    void quit(std::int32_t code) override {
        TZ_ASSERT_MAIN_THREAD();
        quitting = true;
        exitCode = code;
    }

    bool isQuitting(std::int32_t) const override { return quitting; }

    std::int64_t getWaitTime() const override {
        if (!held.empty()) return 0;
        std::int64_t wait = ZorvGetSignalHandler().nextDueIn();
        const auto consider = [&wait](std::int64_t until) {
            until = std::max<std::int64_t>(until, 0);
            wait = wait < 0 ? until : std::min(wait, until);
        };
        // No wake for the passes before the earliest task is due: the first pass on the rhythm at or after
        // it.
        if (const std::int64_t due = ZorvGetIdleTasks().earliestDue(); due != IIdleTask::kNeverDue) {
            std::int64_t pass = nextIdle;
            if (due > pass) pass += (due - pass + kIdleInterval - 1) / kIdleInterval * kIdleInterval;
            consider(pass - ZorvGetSystemTicks());
        }
        if (const std::int64_t due = gestures.nextDue(); due != GestureRecognizer::kNeverDue)
            consider(due - ZorvGetSystemTicks());
        if (tip.due != kNoTooltipDue) consider(tip.due - ZorvGetSystemTicks());
        if (tracking.handler && (tracking.handler->getFlags() & kHandlerPeriodic)) consider(kFrameInterval);
        // Invalid areas wait for the next frame: a display's next refresh, else (areas invalidated while
        // drawing) the next frame interval, not at once: no spinning.
        const std::int64_t refresh = be().getFrameInterval();
        for (const auto& window : windows)
            if (!window->windowState()->invalid.empty())
                consider(refresh > 0 ? nextFrame - ZorvGetSystemTicks() : kFrameInterval);
        return wait;
    }

    std::int32_t forwardArguments(std::int32_t count, const char* const* arguments,
                                  std::int32_t mode) override {
        // Mode 1: to the instance that holds the lock this process found held.
        const std::string name = ZorvGetInstanceName();
        if (mode != 1 || name.empty()) return kHandOverNotTaken;
        return ZorvHandArgumentsOver(name.c_str(), count, arguments, kHandOverTimeout);
    }

    bool addIdleTask(IIdleTask* task) override { return ZorvGetIdleTasks().add(task); }
    bool removeIdleTask(IIdleTask* task) override { return ZorvGetIdleTasks().remove(task); }
    std::int32_t countIdleTasks() const override { return ZorvGetIdleTasks().count(); }

    bool getUpdateFlag() const override { return updateFlag; }
    bool setUpdateFlag(bool flag) override { return std::exchange(updateFlag, flag); }

    IView* createWindow(const Rect& screenRect, float scale) override {
        TZ_ASSERT_MAIN_THREAD();
        const WindowId id = be().createWindow(screenRect, scale);
        if (id == 0) return nullptr;
        auto view = makeRef<NativeView>();
        view->makeWindow(id, scale);
        view->setSize(screenRect, 0);
        view->windowState()->normal = screenRect;
        windows.push_back(view);
        return static_cast<IView*>(view.detach());
    }

    void closeWindow(IView* window) override {
        TZ_ASSERT_MAIN_THREAD();
        NativeView* view = NativeView::from(window);
        auto found = std::find_if(windows.begin(), windows.end(),
                                  [view](const ObjectRef<NativeView>& w) { return w.get() == view; });
        if (!view || found == windows.end()) return;
        ObjectRef<NativeView> keep = *found;
        windows.erase(found);
        // While its layers still show: the view under the pointer hears it leave, and the view of a shown
        // tooltip the hide, so that what a control keeps for them (its own tooltip, the GUI's) goes now.
        if (hover && view->contains(hover)) {
            const ObjectRef<NativeView> left = std::move(hover);
            const Rect frame = view->getSize();
            const Point pointer = be().getPointerPosition();
            MouseEvent leave = MouseEvent::make(
                MouseEvent::kLeave, left->windowToView(Point(pointer.x - frame.left, pointer.y - frame.top)),
                be().getKeyState());
            left->dispatch(leave);
        }
        viewDetached(view);
        closeLayers(*view);
        if (touchDown.root.get() == view) touchDown = TouchDown{};
        if (lastPress.root.get() == view) lastPress = PressPlace{};
        // Kept, so that the window opens again as the user left it.
        view->windowState()->maximized = be().isWindowMaximized(view->windowState()->id);
        be().destroyWindow(view->windowState()->id);
        view->windowState()->invalid.clear();
    }

    std::int32_t countWindows() const override { return static_cast<std::int32_t>(windows.size()); }
    IView* getWindow(std::int32_t index) const override {
        if (index < 0 || index >= countWindows()) return nullptr;
        return static_cast<IView*>(windows[static_cast<std::size_t>(index)].get());
    }

    Point getPointerPosition() const override { return be().getPointerPosition(); }

    void raiseWindow(IView* window) override {
        TZ_ASSERT_MAIN_THREAD();
        if (NativeView* view = NativeView::from(window); view && isOpenWindow(view))
            be().raiseWindow(view->windowState()->id);
    }

    bool isWindowMaximized(IView* window) const override {
        const NativeView* view = NativeView::from(window);
        if (!view || !view->windowState()) return false;
        return isOpenWindow(view) ? be().isWindowMaximized(view->windowState()->id)
                                  : view->windowState()->maximized;
    }

    Rect getWindowNormalRect(IView* window) const override {
        const NativeView* view = NativeView::from(window);
        return view && view->windowState() ? view->windowState()->normal : Rect();
    }

    void setWindowMaximized(IView* window, bool maximized) override {
        TZ_ASSERT_MAIN_THREAD();
        if (NativeView* view = NativeView::from(window); view && isOpenWindow(view))
            be().setWindowMaximized(view->windowState()->id, maximized);
    }

    IView* getPressWindow(Point& position) const override {
        if (!lastPress.root || !isOpenWindow(lastPress.root.get())) return nullptr;
        position = lastPress.at;
        return static_cast<IView*>(lastPress.root.get());
    }

    GUIBackend& getBackend() override { return be(); }

    void setBackend(std::shared_ptr<GUIBackend> next) override {
        TZ_ASSERT_MAIN_THREAD();
        closeAllWindows();
        backend = std::move(next);
        if (backend) installWakeHook();
    }

    void reset() {
        terminate();
        quitting = false;
        exitCode = 0;
        updateFlag = false;
        keyHook = nullptr;
        held.clear();
        announced = false;
        nextIdle = 0;
        nextFrame = 0;
        setBackend(nullptr);
    }

    // Reached by the views.

    bool beginPress(NativeView* view, const MouseEvent& event) {
        if (press.view == view) press.tried = true;
        IViewController* controller = view->getController();
        if (!controller) return false;
        ObjectRef<IMouseHandler> handler = adoptRef(controller->createMouseHandler(event));
        if (!handler) return false;
        cancelTracking();
        tracking.view.assign(view);
        tracking.handler = handler;
        tracking.last = event;
        handler->begin(event);
        return true;
    }

    void viewDetached(NativeView* view) {
        cancelGestures(view);
        if (tip.view && view->contains(tip.view)) {
            tooltipAway(false);
            if (tip.tooltip) tip.tooltip->construct(nullptr, nullptr); // lets the view go
        }
        if (hover && view->contains(hover)) hover.reset();
        if (focus && view->contains(focus)) {
            focus.reset();
            focusTaken = false;
        }
    }

    /** Makes the areas (points) of a window's surface transparent before they are drawn again, so that
        what no view paints any more goes and translucent paint does not pile up on its last frame. */
    static void clearAreas(IBitmap& surface, const std::vector<Rect>& areas) {
        BitmapPixels pixels;
        if (!ZorvGetBitmapPixels(&surface, pixels)) return;
        const float scale = surface.getScale();
        for (const Rect& area : areas) {
            const auto edge = [scale](std::int32_t point, std::int32_t limit, bool up) {
                const float at = static_cast<float>(point) * scale;
                const auto pixel = static_cast<std::int32_t>(up ? std::ceil(at) : std::floor(at));
                return std::clamp(pixel, 0, limit);
            };
            const std::int32_t left = edge(area.left, pixels.width, false);
            const std::int32_t right = edge(area.right, pixels.width, true);
            const std::int32_t top = edge(area.top, pixels.height, false);
            const std::int32_t bottom = edge(area.bottom, pixels.height, true);
            if (left >= right) continue;
            for (std::int32_t y = top; y < bottom; ++y)
                std::memset(pixels.data + static_cast<std::ptrdiff_t>(y) * pixels.stride + 4 * left, 0,
                            static_cast<std::size_t>(4 * (right - left)));
        }
        ZorvBitmapPixelsChanged(&surface);
    }

    static void drawViewTree(NativeView& view, const Rect& area, IGraphicsPort& port) {
        drawTree(view, area, port);
    }

    /** Whether a frame may be shown at now: always without a refresh rate, else once a refresh is over. */
    bool frameDue(std::int64_t now) const { return be().getFrameInterval() <= 0 || now >= nextFrame; }

    /** Draws and presents the window's invalid areas; false when it had none to draw. */
    bool drawWindow(NativeView* root) {
        WindowState* state = root->windowState();
        if (!state || state->invalid.empty() || drawing) return false; // drawn by the pass under way
        if (std::find_if(windows.begin(), windows.end(), [root](const auto& w) { return w.get() == root; }) ==
            windows.end())
            return false; // closed
        std::vector<Rect> areas = std::move(state->invalid);
        state->invalid.clear();
        const Rect size = root->getSize();
        if (!state->surface) {
            state->surface =
                adoptRef(ZorvCreateBitmap(size.width(), size.height(), kBitmapARGB32, state->scale));
            if (!state->surface) return false;
            areas.assign(1, Rect(0, 0, size.width(), size.height()));
        }
        clearAreas(*state->surface, areas);
        ObjectRef<IGraphicsPort> port = adoptRef(state->surface->createPort());
        if (!port) return false;
        ObjectRef<NativeView> keep(root);
        drawing = true;
        for (const Rect& area : areas) {
            port->saveState();
            port->clipRect(RectF(area));
            drawTree(*root, area, *port);
            port->restoreState();
        }
        drawing = false;
        for (const Rect& area : areas)
            be().present(state->id, *state->surface, area);
        be().presentDone(state->id);
        return true;
    }

    /** A view's redraw: at once when a frame may be shown now, else with the next frame. */
    void redrawWindow(NativeView* root) {
        const std::int64_t now = ZorvGetSystemTicks();
        if (frameDue(now) && drawWindow(root)) nextFrame = now + be().getFrameInterval();
    }

private:
    static constexpr int kMaxEventsPerPass = 256;
    // A mouse handler's flag bit 1 asks for periodic move calls, which carry move flag bit 2.
    static constexpr std::uint32_t kHandlerPeriodic = 2;
    static constexpr std::int32_t kMovePeriodic = 4;
    static constexpr std::int64_t kFrameInterval = 16;
    // A press becomes a drag once the pointer is further than this from it on either axis (points).
    static constexpr std::int32_t kDragDistance = 4;
    static constexpr std::uint32_t kPressButtons = kLeftButton | kMiddleButton | kRightButton;

    struct Tracking {
        ObjectRef<NativeView> view;
        ObjectRef<IMouseHandler> handler;
        MouseEvent last;
    };
    struct TouchTracking {
        ObjectRef<NativeView> view;
        ObjectRef<ITouchHandler> handler;
    };
    struct Press {
        NativeView* view = nullptr;
        bool tried = false;
    };
    struct ModalRun {
        NativeView* popup = nullptr;
        bool closed = false;
        std::int32_t code = 0;
    };

    GUIBackend& be() const {
        if (!backend) {
            backend = ZorvCreateGUIBackend();
            installWakeHook();
        }
        return *backend;
    }

    void installWakeHook() const {
        std::weak_ptr<GUIBackend> weak = backend;
        ZorvSetSignalWakeHook([weak] {
            if (auto held = weak.lock()) held->wake();
        });
    }

    void announceReady() {
        if (announced || !application) return;
        announced = true;
        ObjectRef<IObserver> observer = adoptRef(queryInterface<IObserver>(application.get()));
        IMessage* message = observer ? ZorvCreateMessage("uiInitialized") : nullptr;
        if (message) ZorvGetSignalHandler().postMessage(observer, message, 0);
    }

    /** Draws what became invalid, at most once per refresh of the display: changes that come within one
        refresh (meters of many strips, each on its own packet) are drawn together at its end. */
    void drawWindows() {
        const std::int64_t now = ZorvGetSystemTicks();
        if (!frameDue(now)) return;
        bool drew = false;
        const auto list = windows;
        for (const auto& window : list)
            drew = drawWindow(window.get()) || drew;
        if (drew) nextFrame = now + be().getFrameInterval();
    }

    /** Draws a visible child or layer where it meets area (its parent's coordinates). */
    static void drawInside(NativeView& view, const Rect& area, IGraphicsPort& port) {
        if (!view.isVisible()) return;
        const Rect frame = view.getSize();
        Rect part = area;
        if (!part.intersect(frame)) return;
        port.saveState();
        port.clipRect(RectF(part));
        port.addTransform(
            Transform::translation(static_cast<float>(frame.left), static_cast<float>(frame.top)));
        drawTree(view, part.offsetBy(-frame.left, -frame.top), port);
        port.restoreState();
    }

    static void drawTree(NativeView& view, const Rect& area, IGraphicsPort& port) {
        ViewEvent event(ViewEvent::kDraw);
        event.port = &port;
        event.rect = area;
        view.dispatch(event);
        const auto children = view.childViews(); // drawing may change the tree
        for (const auto& child : children)
            drawInside(*child, area, port);
        view.drawOverChildren(port);
        if (const WindowState* state = view.windowState()) {
            std::vector<ObjectRef<NativeView>> layers;
            for (const PopupLayer& layer : state->layers)
                layers.push_back(layer.view);
            for (const auto& layer : layers)
                drawInside(*layer, area, port);
        }
    }

    NativeView* windowOf(WindowId id) const {
        for (const auto& window : windows)
            if (window->windowState()->id == id) return window.get();
        return nullptr;
    }

    void closeAllWindows() {
        while (!windows.empty())
            closeWindow(windows.back().get());
    }

    // Input

    void handle(BackendEvent& event) {
        if (event.kind == BackendEvent::kQuit) {
            quit(0);
            return;
        }
        ObjectRef<NativeView> root(windowOf(event.window));
        if (!root) return;
        switch (event.kind) {
        case BackendEvent::kMouse:
            handleMouse(*root, event.mouse);
            break;
        case BackendEvent::kWheel:
            bubble(*root, event.wheel.position, event.wheel);
            break;
        case BackendEvent::kGesture:
            bubble(*root, event.gesture.position, event.gesture);
            break;
        case BackendEvent::kKey:
            handleKey(*root, event.key);
            break;
        case BackendEvent::kTouch:
            handleTouch(*root, event);
            break;
        case BackendEvent::kWindowResized:
            root->setSize(event.rect, kSizeAnnounce);
            if (!be().isWindowMaximized(event.window)) root->windowState()->normal = event.rect;
            break;
        case BackendEvent::kWindowClosed:
            closeWindow(root.get());
            break;
        case BackendEvent::kPointerLost:
            cancelGestures(root.get());
            break;
        case BackendEvent::kTextInput:
            handleTextInput(*root, event);
            break;
        case BackendEvent::kDrop:
            handleDrop(*root, event);
            break;
        case BackendEvent::kDisplayChanged:
            displayChanged(*root, ZorvSnapContentScale(event.scale));
            break;
        default:
            break;
        }
    }

    /** The window's pixels per point changed: every view of it (layers too) hears the new scale, the
        window a size event, and all of it is drawn again at the new scale. */
    void displayChanged(NativeView& root, float scale) {
        WindowState* state = root.windowState();
        if (!state || state->scale == scale) return;
        state->scale = scale;
        state->surface.reset();
        ViewEvent changed(ViewEvent::kDisplayChanged);
        changed.value = std::lround(static_cast<double>(scale) * 1000.0);
        std::vector<ObjectRef<NativeView>> views{ObjectRef<NativeView>(&root)};
        for (std::size_t i = 0; i < views.size(); ++i) {
            for (const auto& child : views[i]->childViews())
                views.push_back(child);
            if (const WindowState* window = views[i]->windowState())
                for (const PopupLayer& layer : window->layers)
                    views.push_back(layer.view);
        }
        for (const auto& view : views)
            view->dispatch(changed);
        ViewEvent sized(ViewEvent::kSized);
        sized.rect = root.getSize();
        root.dispatch(sized);
        root.invalidate(Rect(0, 0, sized.rect.width(), sized.rect.height()));
    }

    /** Offers a positional event to the view under the point, then to its parents until one takes it. */
    template <class Event>
    void bubble(NativeView& root, Point at, Event event) {
        ObjectRef<NativeView> view(hitTest(root, at));
        while (view) {
            event.position = view->windowToView(at);
            if (view->dispatch(event)) return;
            view.assign(view->parentView());
        }
    }

    void handleMouse(NativeView& root, const MouseEvent& input) {
        const Point at = input.position;
        if (drag && drag->root.get() == &root) {
            if (input.type == MouseEvent::kMove) dragMove(at, input.keys);
            if (input.type == MouseEvent::kUp) dragDrop(at, input.keys);
            return;
        }
        switch (input.type) {
        case MouseEvent::kDown: {
            cancelTracking();
            tooltipAway(true);
            if (closeOutside(root, at)) break; // the press closed a popup and goes no further
            hoverMove(root, at, input, false);
            lastPress = PressPlace{ObjectRef<NativeView>(&root), at};
            ObjectRef<NativeView> view(hitTest(root, at));
            pressFocus(view.get());
            while (view && !tracking.handler) {
                MouseEvent event = input;
                event.position = view->windowToView(at);
                press = Press{view.get(), false};
                bool taken = view->dispatch(event);
                // A press the controller leaves goes to the view's standard handling, unless it ran.
                if (!taken && !press.tried && !tracking.handler) taken = view->handleDefault(event);
                press = Press();
                if (taken) break;
                view.assign(view->parentView());
            }
            break;
        }
        case MouseEvent::kMove:
            if (tracking.handler)
                trackMove(at, input);
            else
                hoverMove(root, at, input, true);
            break;
        case MouseEvent::kUp:
            if (tracking.handler) {
                MouseEvent event = input;
                event.position = tracking.view->windowToView(at);
                finishTracking(event, false);
            } else if (ObjectRef<NativeView> view{hitTest(root, at)}) {
                MouseEvent event = input;
                event.position = view->windowToView(at);
                view->dispatch(event);
            }
            break;
        default:
            break;
        }
    }

    void hoverMove(NativeView& root, Point at, const MouseEvent& input, bool move) {
        ObjectRef<NativeView> target(hitTest(root, at));
        const auto send = [&](NativeView* view, std::int32_t type) {
            MouseEvent event = input;
            event.type = type;
            event.position = view->windowToView(at);
            view->dispatch(event);
        };
        if (target.get() != hover.get()) {
            ObjectRef<NativeView> left = std::move(hover);
            hover = target;
            if (left) send(left, MouseEvent::kLeave);
            if (target) send(target, MouseEvent::kEnter);
        }
        if (move && target) send(target, MouseEvent::kMove);
        if (move) tooltipMove(target.get(), at);
    }

    void trackMove(Point at, const MouseEvent& input) {
        MouseEvent event = input;
        event.position = tracking.view->windowToView(at);
        const std::int32_t flags = (event.position != tracking.last.position ? kMoveMoved : 0) |
                                   (event.keys != tracking.last.keys ? kMoveKeys : 0);
        if (flags == 0) return;
        tracking.last = event;
        ObjectRef<IMouseHandler> handler = tracking.handler;
        if (!handler->track(event, flags) && tracking.handler == handler) finishTracking(event, false);
    }

    void finishTracking(MouseEvent event, bool canceled) { // a copy: it may be the ended gesture's own
        Tracking ended = std::move(tracking);              // the handler may start another gesture from end
        tracking = Tracking();
        if (ended.handler) ended.handler->end(event, canceled);
    }

    void cancelTracking() {
        if (tracking.handler) finishTracking(tracking.last, true);
    }

    /** A handler whose flags ask for it gets a move call on every pass (move flag kMovePeriodic), so that
        it can act on time alone, such as a touch delay running out without a move. */
    void pollTracking() {
        if (!tracking.handler || !(tracking.handler->getFlags() & kHandlerPeriodic)) return;
        ObjectRef<IMouseHandler> handler = tracking.handler;
        if (!handler->track(tracking.last, kMovePeriodic) && tracking.handler == handler)
            finishTracking(tracking.last, false);
    }

    /** Cancels the gesture and the touches in within's tree (all of them for null). */
    void cancelGestures(NativeView* within) {
        gestures.cancel(within);
        if (tracking.handler && (!within || within->contains(tracking.view))) cancelTracking();
        for (auto it = touches.begin(); it != touches.end();) {
            if (within && !within->contains(it->second.view)) {
                ++it;
                continue;
            }
            TouchTracking ended = std::move(it->second);
            it = touches.erase(it);
            ended.handler->end(true);
        }
    }

    void handleKey(NativeView& root, const KeyEvent& input) {
        if (input.type == KeyEvent::kDown) tooltipAway(true);
        if (tracking.handler && input.keys != tracking.last.keys) {
            tracking.last.keys = input.keys;
            MouseEvent event = tracking.last;
            ObjectRef<IMouseHandler> handler = tracking.handler;
            handler->trackKeys(event);
        }
        KeyEvent event = input;
        const bool escape = event.type == KeyEvent::kDown && event.keyCode == kKeyEscape;
        // A menu has the keys first, over the window or a modal popup (its arrows and Return are its own),
        // and Escape closes the innermost layer: a menu over a modal popup goes, the popup stays.
        if (NativeView* menu = topTransient(root)) {
            ObjectRef<NativeView> layer(menu);
            if (offerToFocus(*layer, event)) return;
            if (escape) {
                closePopup(layer.get(), kPopupClosedByGUI);
                return;
            }
        }
        if (NativeView* modal = topModal(root)) {
            ObjectRef<NativeView> layer(modal);
            if (offerToFocus(*layer, event)) return;
            if (escape) {
                closePopup(layer.get(), kPopupClosedByGUI);
                return;
            }
        } else if (offerToFocus(root, event)) {
            return;
        }
        // What no view takes is the program's command keys, with a popup open too (Ctrl+Q quits).
        if (keyHook) keyHook(event);
    }

    void handleTextInput(NativeView& root, const BackendEvent& input) {
        // Text from the window system is outside input: valid UTF-8, no NUL, bounded.
        std::string text = textcodec::toValidUtf8(input.text);
        text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
        if (text.size() > static_cast<std::size_t>(TextInputEvent::kMaxLength)) {
            std::size_t cut = TextInputEvent::kMaxLength;
            while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
                --cut;
            text.resize(cut);
        }
        TextInputEvent event(input.textInput.type);
        if (!isKnownEvent(event)) return;
        NativeView* modal = topModal(root);
        const auto length = static_cast<std::int32_t>(text.size());
        event.time = input.textInput.time;
        event.text = text.c_str();
        event.length = length;
        event.caret = std::clamp(input.textInput.caret, 0, length);
        event.selectionLength = std::clamp(input.textInput.selectionLength, 0, length - event.caret);
        offerToFocus(modal ? *modal : root, event);
    }

    /** Offers a key or text event to the focused view in root's tree (root itself without one), then to
        its parents until one takes it. */
    template <class Event>
    bool offerToFocus(NativeView& root, Event& event) {
        ObjectRef<NativeView> view(focus && root.contains(focus) ? focus.get() : &root);
        while (view) {
            if (view->dispatch(event)) return true;
            view.assign(view->parentView());
        }
        return false;
    }

public:
    // Popup layers

    bool showPopup(NativeView* root, NativeView* popup, const Rect& place, std::uint32_t flags) {
        if (!root || !isOpenWindow(root) || !popup) return false;
        const Rect size = root->getSize();
        const Rect placed =
            (flags & kPopupUnclamped) ? place : ZorvClampPopupRect(place, size.width(), size.height());
        if (popup->parentView() || popup->windowState()) return false;
        popup->setSize(placed, 0);
        if (flags & kPopupModal) {
            // What went on below the modal layer ends: it gets no more input.
            if (tracking.handler && !popup->contains(tracking.view)) cancelTracking();
            for (auto it = touches.begin(); it != touches.end();) {
                if (popup->contains(it->second.view)) {
                    ++it;
                    continue;
                }
                TouchTracking ended = std::move(it->second);
                it = touches.erase(it);
                ended.handler->end(true);
            }
        }
        return root->addLayer(popup, flags);
    }

    bool closePopup(NativeView* popup, std::int32_t code) {
        if (!popup || !popup->isLayer()) return false;
        ObjectRef<NativeView> keep(popup);
        for (ModalRun* run : modalRuns)
            if (run->popup == popup && !run->closed) {
                run->closed = true;
                run->code = code;
            }
        return popup->parentView()->removeLayer(popup);
    }

    std::int32_t runPopup(NativeView* root, NativeView* popup, const Rect& place, std::uint32_t flags) {
        if (static_cast<std::int32_t>(modalRuns.size()) >= kMaxModalDepth) {
            ZorvDebugPrintCString("GUI: too many modal runs at once; the popup is refused\n");
            return kPopupClosedByGUI;
        }
        if (!showPopup(root, popup, place, flags | kPopupModal)) return kPopupClosedByGUI;
        ObjectRef<NativeView> keepRoot(root);
        ObjectRef<NativeView> keep(popup);
        ModalRun run;
        run.popup = popup;
        modalRuns.push_back(&run);
        const bool quitBefore = quitting;
        while (!run.closed) {
            runPass();
            if (run.closed) break;
            if (quitting != quitBefore || !isOpenWindow(root) || !popup->isLayer()) break;
            if (!be().hasUser()) {
                if (!be().hasQueuedInput() && held.empty()) break;
                continue;
            }
            be().waitForEvents(getWaitTime());
        }
        modalRuns.erase(std::find(modalRuns.begin(), modalRuns.end(), &run));
        if (!run.closed) closePopup(popup, kPopupClosedByGUI);
        return run.closed ? run.code : kPopupClosedByGUI;
    }

    bool isOpenWindow(const NativeView* root) const {
        return std::any_of(windows.begin(), windows.end(), [root](const auto& w) { return w.get() == root; });
    }

    // Drags

    std::int32_t runDrag(DragSession& session) {
        if (drag || static_cast<std::int32_t>(modalRuns.size()) >= kMaxModalDepth)
            return IDragSession::kDropNone;
        // A touch drag runs in the window of the touch that is down, from where it is; a mouse drag (or a
        // touch drag with no touch down) in the window under the pointer, the topmost first.
        NativeView* root = nullptr;
        Point start;
        if (session.getDeviceKind() == IDragSession::kTouchDevice && touchDown.root &&
            isOpenWindow(touchDown.root.get())) {
            root = touchDown.root.get();
            start = touchDown.at;
        } else {
            const Point pointer = be().getPointerPosition();
            for (auto it = windows.rbegin(); it != windows.rend() && !root; ++it)
                if ((*it)->getSize().contains(pointer)) root = it->get();
            if (!root) return IDragSession::kDropNone;
            const Rect frame = root->getSize();
            start = Point(pointer.x - frame.left, pointer.y - frame.top);
        }
        DragRun run;
        run.root.assign(root);
        run.session.assign(&session);
        drag = &run;
        dragMove(start, be().getKeyState());
        while (!run.ended) {
            runPass();
            if (run.ended) break;
            if (quitting || !isOpenWindow(root)) break;
            if (!be().hasUser()) {
                if (!be().hasQueuedInput()) break;
                continue;
            }
            be().waitForEvents(getWaitTime());
        }
        if (!run.ended) dragEnd(false);
        drag = nullptr;
        cancelTracking(); // the press that began the drag ended in it
        // So did the touches of its window: the drag took their events, and the recognition and touch
        // handlers still waiting for their ends would hold every later touch there.
        cancelGestures(run.root.get());
        return run.dropped;
    }

    /** Follows the pointer after a press until it leaves the press's square of kDragDistance points
        (true) or the press ends (false). What it reads stays queued for the run loop, in order. */
    bool detectDrag(NativeView* view, const MouseEvent& press) {
        if (!view || !isInOpenWindow(view) || drag || detecting || !(press.keys & kPressButtons))
            return false;
        ObjectRef<NativeView> root(view->rootView());
        const Point start = view->viewToWindow(press.position);
        detecting = true;
        bool dragged = false;
        bool ended = false;
        // Input held already is older than the back end's: it is looked at first.
        for (std::size_t next = 0; !ended;) {
            if (next == held.size()) {
                BackendEvent event;
                if (!be().nextEvent(event)) {
                    if (!be().hasUser()) break; // the headless back end has nothing more to give
                    be().waitForEvents(-1);
                    continue;
                }
                held.push_back(std::move(event));
            }
            const BackendEvent& got = held[next++];
            const bool ours = windowOf(got.window) == root.get();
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

    NativeView* focusView() const { return focus.get(); }

    bool setFocus(NativeView* view) {
        if (view && !isInOpenWindow(view)) return false;
        moveFocus(view);
        focusTaken = view != nullptr;
        return true;
    }

    UnhandledKeyHook setKeyHook(UnhandledKeyHook hook) { return std::exchange(keyHook, hook); }

private:
    bool isInOpenWindow(NativeView* view) const {
        NativeView* root = view->rootView();
        return std::any_of(windows.begin(), windows.end(), [root](const auto& w) { return w.get() == root; });
    }

    /** The view that takes pointer input at a window point: the deepest view of the topmost layer that
        is not passive and contains the point, else of the tree; null below a modal layer. */
    NativeView* hitTest(NativeView& root, Point at) const {
        if (const WindowState* state = root.windowState()) {
            for (auto it = state->layers.rbegin(); it != state->layers.rend(); ++it) {
                if (it->flags & kPopupPassive) continue;
                NativeView* layer = it->view.get();
                const Rect frame = layer->getSize();
                if (layer->isVisible() && frame.contains(at))
                    return NativeView::from(
                        layer->findViewAt(Point(at.x - frame.left, at.y - frame.top), true));
                if (it->flags & kPopupModal) return nullptr;
            }
        }
        return NativeView::from(root.findViewAt(at, true));
    }

    /** Closes the topmost layers that close on a press outside them, down to the first the point is
        in or that is modal; answers whether one closed. */
    bool closeOutside(NativeView& root, Point at) {
        bool closed = false;
        for (;;) {
            const WindowState* state = root.windowState();
            if (!state) return closed;
            const PopupLayer* top = nullptr;
            for (auto it = state->layers.rbegin(); it != state->layers.rend() && !top; ++it)
                if (!(it->flags & kPopupPassive)) top = &*it;
            if (!top || !(top->flags & kPopupCloseOutside) || top->view->getSize().contains(at))
                return closed;
            const bool modal = top->flags & kPopupModal;
            closePopup(top->view.get(), kPopupClosedByGUI);
            closed = true;
            if (modal) return closed;
        }
    }

    /** The topmost layer that takes input, when it closes on a press outside and is not modal (a menu). */
    static NativeView* topTransient(NativeView& root) {
        const WindowState* state = root.windowState();
        if (!state) return nullptr;
        for (auto it = state->layers.rbegin(); it != state->layers.rend(); ++it) {
            if (it->flags & kPopupPassive) continue;
            return (it->flags & kPopupCloseOutside) && !(it->flags & kPopupModal) ? it->view.get() : nullptr;
        }
        return nullptr;
    }

    static NativeView* topModal(NativeView& root) {
        const WindowState* state = root.windowState();
        if (!state) return nullptr;
        for (auto it = state->layers.rbegin(); it != state->layers.rend(); ++it)
            if (it->flags & kPopupModal) return it->view.get();
        return nullptr;
    }

    void closeLayers(NativeView& root) {
        while (WindowState* state = root.windowState()) {
            if (state->layers.empty()) return;
            closePopup(state->layers.back().view.get(), kPopupClosedByGUI);
        }
    }

    struct DragRun {
        ObjectRef<NativeView> root;
        ObjectRef<DragSession> session;
        ObjectRef<NativeView> over; // the view that took the drag's enter, or null
        bool ended = false;
        std::int32_t dropped = IDragSession::kDropNone;
    };

    /** The data target a view's controller stands for, or null. */
    static ObjectRef<IDataTarget> dataTargetOf(NativeView* view) {
        IViewController* controller = view ? view->getController() : nullptr;
        IUnknown* object = controller ? controller->getControllerObject() : nullptr;
        return adoptRef(object ? queryInterface<IDataTarget>(object) : nullptr);
    }

    /** Sends a drag event of type to view at a window point; a view that leaves an enter, over or drop
        answers through its controller's data target, when it has one. */
    static bool sendDrag(NativeView* view, DragSession& session, std::int32_t type, Point at,
                         std::uint32_t keys) {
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

    /** Lets the handler a target installed go, ending it. */
    static void endTargetHandler(DragSession& session) {
        ObjectRef<IDragHandler> handler = retainRef(session.getTargetHandler());
        if (!handler) return;
        session.setTargetHandler(nullptr);
        handler->dragEnd();
    }

    /** The pointer of the drag moved to a window point: leave and enter as the view under it changes, then
        over; the source's handler moves its sprite. */
    void dragMove(Point at, std::uint32_t keys) {
        DragRun& run = *drag;
        ObjectRef<DragSession> session = run.session;
        ObjectRef<NativeView> under(hitTest(*run.root, at));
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

    void dragDrop(Point at, std::uint32_t keys) {
        DragRun& run = *drag;
        dragMove(at, keys);
        if (run.ended) return;
        ObjectRef<NativeView> target = run.over;
        std::int32_t result = IDragSession::kDropNone;
        if (target && run.session->getResult() != IDragSession::kDropNone &&
            sendDrag(target, *run.session, DragEvent::kDrop, at, keys))
            result = run.session->getResult();
        run.over.reset();
        dragEnd(true);
        run.dropped = result;
    }

    /** The drag ends: a view still under it gets its leave (unless it was dropped on) and the source's
        handler its end. */
    void dragEnd(bool dropped) {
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
    void handleDrop(NativeView& root, const BackendEvent& input) {
        const std::vector<std::string> paths = ZorvCheckDroppedPaths(input.texts);
        if (paths.empty()) return;
        auto session = makeRef<DragSession>();
        for (const std::string& path : paths)
            session->addItem(ObjectRef<IDroppedPath>(adoptRef(ZorvCreateDroppedPath(path.c_str()))).get());
        const Point at = input.position;
        const std::uint32_t keys = be().getKeyState();
        for (ObjectRef<NativeView> view(hitTest(root, at)); view; view.assign(view->parentView())) {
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

    // Tooltips

    static constexpr std::int64_t kNoTooltipDue = INT64_MAX;

    struct TooltipHover {
        ObjectRef<NativeView> view; // the view under the pointer whose tooltip switch is on
        Point at;                   // window coordinates
        std::int64_t due = kNoTooltipDue;
        bool suppressed = false; // hidden by a press or key: not again until the pointer leaves the view
        ObjectRef<ITooltip> tooltip;
    };

    /** The view whose tooltip the pointer over target asks for: target or the nearest parent with the
        switch (property 13) on. */
    static NativeView* tooltipViewFor(NativeView* target) {
        for (NativeView* view = target; view; view = view->parentView())
            if (view->numberProperty(kViewTooltipSwitch) != 0) return view;
        return nullptr;
    }

    bool sendTooltip(std::int32_t type) {
        ObjectRef<NativeView> view = tip.view;
        TooltipEvent event(type);
        event.position = view->windowToView(tip.at);
        event.tooltip = tip.tooltip.get();
        return view->dispatch(event);
    }

    void tooltipMove(NativeView* target, Point at) {
        NativeView* view = tooltipViewFor(target);
        if (view != tip.view.get()) {
            tooltipAway(false);
            tip.view.assign(view);
            tip.suppressed = false;
        }
        tip.at = at;
        if (!tip.view) return;
        if (tip.tooltip && tip.tooltip->isShown()) {
            sendTooltip(TooltipEvent::kUpdate);
            return;
        }
        // The pointer has to rest: every move starts the delay again.
        if (!tip.suppressed) tip.due = ZorvGetSystemTicks() + TooltipTiming::kHoverDelay;
    }

    /** Hides a shown tooltip (its view gets kHide); suppress keeps it hidden while the pointer stays. */
    void tooltipAway(bool suppress) {
        tip.due = kNoTooltipDue;
        if (suppress) tip.suppressed = true;
        if (tip.view && tip.tooltip && tip.tooltip->isShown()) {
            sendTooltip(TooltipEvent::kHide);
            if (tip.tooltip) tip.tooltip->hide();
        }
        if (!suppress) tip.view.reset();
    }

    void pollTooltip(std::int64_t now) {
        if (tip.due == kNoTooltipDue || now < tip.due) return;
        tip.due = kNoTooltipDue;
        if (!tip.view || !isOpenWindow(tip.view->rootView())) return;
        if (!tip.tooltip) tip.tooltip = adoptRef(ZorvCreateTooltip());
        ObjectRef<ITooltip> tooltip = tip.tooltip;
        tooltip->hide();
        tooltip->construct(static_cast<IView*>(tip.view.get()), nullptr);
        tooltip->setText(tip.view->textUtf8(kViewText).c_str());
        tooltip->setPosition(tip.view->windowToView(tip.at));
        // A controller that takes the event shows (or not) what it wants; otherwise the view's text shows.
        if (!sendTooltip(TooltipEvent::kShow)) tooltip->show();
    }

    /** A press moves the focus quietly; only a view that took the focus (setFocus) hears that it lost
        it. A view that wants focus events takes the focus as it is pressed. */
    void pressFocus(NativeView* view) {
        if (focus.get() == view) return;
        if (focusTaken) {
            focusTaken = false;
            ObjectRef<NativeView> lost = std::move(focus);
            focus.assign(view);
            FocusEvent event(FocusEvent::kLost);
            lost->dispatch(event);
            return;
        }
        focus.assign(view);
    }

    /** The focus goes to view; the view losing it and the one gaining it are told. */
    void moveFocus(NativeView* view) {
        if (focus.get() == view) return;
        ObjectRef<NativeView> lost = std::move(focus);
        focus.assign(view);
        if (lost) {
            FocusEvent event(FocusEvent::kLost);
            lost->dispatch(event);
        }
        if (focus && focus.get() == view) {
            FocusEvent event(FocusEvent::kGained);
            focus->dispatch(event);
        }
    }

    void handleTouch(NativeView& root, const BackendEvent& input) {
        noteTouchDown(root, input);
        if (drag && drag->root.get() == &root) {
            const TouchInfo* touch = nullptr;
            for (const TouchInfo& info : input.touches)
                if (info.id == input.touch.touchId) touch = &info;
            if (!touch) return;
            if (input.touch.type == TouchEvent::kMove) dragMove(touch->windowPosition, 0);
            if (input.touch.type == TouchEvent::kEnd) dragDrop(touch->windowPosition, 0);
            if (input.touch.type == TouchEvent::kCancel) dragEnd(false);
            return;
        }
        trackTouch(root, input);
        const TouchCollection collection{input.touches.data(),
                                         static_cast<std::int32_t>(input.touches.size())};
        TouchEvent event = input.touch;
        event.touches = &collection;
        NativeView* target = nullptr;
        if (event.type == TouchEvent::kBegin)
            if (const TouchInfo* touch = collection.find(event.touchId))
                target = hitTest(root, touch->windowPosition);
        gestures.touch(root, target, event);
    }

    /** Keeps the window and place of the latest touch while it is down. */
    void noteTouchDown(NativeView& root, const BackendEvent& input) {
        const std::int32_t id = input.touch.touchId;
        if (input.touch.type == TouchEvent::kEnd || input.touch.type == TouchEvent::kCancel) {
            if (touchDown.root.get() == &root && touchDown.id == id) touchDown = TouchDown{};
            return;
        }
        for (const TouchInfo& info : input.touches)
            if (info.id == id) {
                touchDown = TouchDown{ObjectRef<NativeView>(&root), id, info.windowPosition};
                if (input.touch.type == TouchEvent::kBegin)
                    lastPress = PressPlace{touchDown.root, touchDown.at};
            }
    }

    /** A gesture took the touches: their handlers end unless they belong to the winning view. */
    void releaseTouches(NativeView* winner, const std::vector<std::int32_t>& ids) {
        for (std::int32_t id : ids) {
            auto found = touches.find(id);
            if (found == touches.end() || found->second.view.get() == winner) continue;
            TouchTracking ended = std::move(found->second);
            touches.erase(found);
            ended.handler->end(true);
        }
    }

    void trackTouch(NativeView& root, const BackendEvent& input) {
        const TouchCollection collection{input.touches.data(),
                                         static_cast<std::int32_t>(input.touches.size())};
        TouchEvent event = input.touch;
        event.touches = &collection;
        const std::int32_t id = event.touchId;
        if (event.type == TouchEvent::kBegin) {
            const TouchInfo* touch = collection.find(id);
            if (!touch || touches.count(id)) return;
            ObjectRef<NativeView> target(hitTest(root, touch->windowPosition));
            for (ObjectRef<NativeView> view = target; view; view.assign(view->parentView())) {
                IViewController* controller = view->getController();
                if (!controller) continue;
                ObjectRef<ITouchHandler> handler = adoptRef(controller->createTouchHandler(event));
                if (!handler) continue;
                touches[id] = TouchTracking{view, handler};
                handler->begin(event);
                return;
            }
            if (target) target->dispatch(event);
            return;
        }
        auto found = touches.find(id);
        if (found == touches.end()) return;
        ObjectRef<ITouchHandler> handler = found->second.handler;
        if (event.type == TouchEvent::kCancel) {
            touches.erase(found);
            handler->end(true);
            return;
        }
        handler->handleTouch(event);
        if (event.type == TouchEvent::kEnd) {
            found = touches.find(id);
            if (found != touches.end() && found->second.handler == handler) touches.erase(found);
        }
    }

    mutable std::shared_ptr<GUIBackend> backend; // made by be() when first needed
    ObjectRef<IUnknown> application;
    std::vector<ObjectRef<NativeView>> windows;
    std::int64_t nextIdle = 0;
    bool quitting = false;
    std::int32_t exitCode = 0;
    bool updateFlag = false;
    bool announced = false;
    bool drawing = false;
    std::int64_t nextFrame = 0; // the tick from which the next frame may be drawn

    Tracking tracking;
    Press press;
    std::map<std::int32_t, TouchTracking> touches;
    struct TouchDown {
        ObjectRef<NativeView> root; // the window the touch is down in, or null
        std::int32_t id = 0;
        Point at; // window coordinates
    };
    TouchDown touchDown; // the latest touch, while it is down: where a touch drag starts
    struct PressPlace {
        ObjectRef<NativeView> root;
        Point at; // window coordinates
    };
    PressPlace lastPress; // the window and place of the last press or touch: where a popup asked by it opens
    ObjectRef<NativeView> hover;
    ObjectRef<NativeView> focus;
    std::vector<ModalRun*> modalRuns; // innermost last
    DragRun* drag = nullptr;          // the drag under way
    bool detecting = false;           // a drag detection follows the pointer
    std::deque<BackendEvent> held;    // input a drag detection read, for the run loop
    TooltipHover tip;
    GestureRecognizer gestures{
        [this](NativeView* winner, const std::vector<std::int32_t>& ids) { releaseTouches(winner, ids); }};
    bool focusTaken = false; // the focus was given by setFocus, not by a press
    UnhandledKeyHook keyHook = nullptr;
};

GUIObject& theGUI() {
    // Never destroyed: views and tasks may still reach it while other statics go at exit.
    static GUIObject* gui = new GUIObject;
    return *gui;
}

} // namespace

IGUI& ZorvGetGUI() { return theGUI(); }

void ZorvResetGUI() {
    TZ_ASSERT_MAIN_THREAD();
    theGUI().reset();
}

UnhandledKeyHook ZorvSetUnhandledKeyHook(UnhandledKeyHook hook) {
    TZ_ASSERT_MAIN_THREAD();
    return theGUI().setKeyHook(hook);
}

IView* ZorvGetFocusView() { return static_cast<IView*>(theGUI().focusView()); }

bool ZorvSetFocusView(IView* view) {
    TZ_ASSERT_MAIN_THREAD();
    NativeView* native = NativeView::from(view);
    if (view && !native) return false;
    return theGUI().setFocus(native);
}

Rect ZorvClampPopupRect(const Rect& place, std::int32_t windowWidth, std::int32_t windowHeight) {
    const std::int32_t width = std::clamp(place.width(), 0, std::max(0, windowWidth));
    const std::int32_t height = std::clamp(place.height(), 0, std::max(0, windowHeight));
    const std::int32_t left = std::clamp(place.left, 0, std::max(0, windowWidth) - width);
    const std::int32_t top = std::clamp(place.top, 0, std::max(0, windowHeight) - height);
    return Rect::fromSize(left, top, width, height);
}

bool ZorvShowPopup(IView* window, IView* popup, const Rect& place, std::uint32_t flags) {
    TZ_ASSERT_MAIN_THREAD();
    return theGUI().showPopup(NativeView::from(window), NativeView::from(popup), place, flags);
}

bool ZorvClosePopup(IView* popup, std::int32_t code) {
    TZ_ASSERT_MAIN_THREAD();
    return theGUI().closePopup(NativeView::from(popup), code);
}

std::int32_t ZorvRunPopup(IView* window, IView* popup, const Rect& place, std::uint32_t flags) {
    TZ_ASSERT_MAIN_THREAD();
    return theGUI().runPopup(NativeView::from(window), NativeView::from(popup), place, flags);
}

std::int32_t ZorvCountPopups(IView* window) {
    NativeView* root = NativeView::from(window);
    const WindowState* state = root ? root->windowState() : nullptr;
    return state ? static_cast<std::int32_t>(state->layers.size()) : 0;
}

IView* ZorvGetPopup(IView* window, std::int32_t index) {
    NativeView* root = NativeView::from(window);
    const WindowState* state = root ? root->windowState() : nullptr;
    if (!state || index < 0 || index >= static_cast<std::int32_t>(state->layers.size())) return nullptr;
    return static_cast<IView*>(state->layers[static_cast<std::size_t>(index)].view.get());
}

bool ZorvDetectDrag(IView* view, const MouseEvent& press) {
    TZ_ASSERT_MAIN_THREAD();
    return theGUI().detectDrag(NativeView::from(view), press);
}

void ZorvDrawViewTree(NativeView& view, const Rect& area, IGraphicsPort& port) {
    TZ_ASSERT_MAIN_THREAD();
    GUIObject::drawViewTree(view, area, port);
}

namespace gui_internal {
std::int32_t runDrag(DragSession& session) {
    TZ_ASSERT_MAIN_THREAD();
    return theGUI().runDrag(session);
}
void viewDetached(NativeView* view) { theGUI().viewDetached(view); }
bool beginPress(NativeView* view, const MouseEvent& event) { return theGUI().beginPress(view, event); }
void drawWindow(NativeView* window) { theGUI().redrawWindow(window); }
} // namespace gui_internal

} // namespace tz
