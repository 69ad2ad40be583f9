// The GUI object: a facade over its parts — the run loop, the windows, the draw pass, the mouse, the
// keyboard focus, the touches, the popup layers, drag and drop, and tooltips.
#include "platform/gui/views/GUI.h"

#include "platform/gui/views/ArgumentHandOver.h"
#include "platform/gui/views/DragSession.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/GUIDrags.h"
#include "platform/gui/views/GUIDrawing.h"
#include "platform/gui/views/GUIFocus.h"
#include "platform/gui/views/GUIPointer.h"
#include "platform/gui/views/GUIPopups.h"
#include "platform/gui/views/GUIRunLoop.h"
#include "platform/gui/views/GUITooltips.h"
#include "platform/gui/views/GUITouches.h"
#include "platform/gui/views/GUIWindows.h"
#include "platform/gui/views/NativeView.h"
#include "platform/gui/views/PopupLayer.h"
#include "platform/gui/views/ViewDrawing.h"
#include "platform/system/IPCSemaphore.h"
#include "platform/system/threads/MainThread.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

namespace tz {
namespace {

// Joins the GUI's parts into one object and routes two kinds of callers to them: users of the IGUI
// interface, and free functions that need a part the interface does not show, such as the focus or
// the popups. Both reach the same instance through theGUI(), and nearly all state lives in the
// parts, so a call here mostly turns an IView into a NativeView, checks the thread and forwards.
// The idle list and the hand-over of arguments are exceptions, served by process-wide functions
// instead of a part.
constexpr std::int32_t kHandOverTimeout = 5000; // ms for the running instance to answer

std::int32_t handArgumentsOver(std::int32_t count, const char* const* arguments, std::int32_t mode) {
    // Mode 1: to the instance that holds the lock this process found held.
    const std::string name = ZorvGetInstanceName();
    // Another mode, or a process with no instance name to look for, ends here at once, so only a
    // real attempt can take up the timeout.
    if (mode != 1 || name.empty()) return kHandOverNotTaken;
    return ZorvHandArgumentsOver(name.c_str(), count, arguments, kHandOverTimeout);
}

class GUIObject final : public IGUI {
public:
    // The back end is made when first needed: a test's setBackend never follows the start of a window
    // system.
    bool startup(IUnknown* app) override { return loop.startup(app); }
    void terminate() override { loop.terminate(); }
    std::int32_t run() override { return loop.run(); }
    bool runPass() override { return loop.runPass(); }
    void quit(std::int32_t code) override { loop.quit(code); }
    // The mode is left unnamed because it has no influence: whatever is passed, the answer is the
    // loop's quit state.
    bool isQuitting(std::int32_t) const override {
        TZ_ASSERT_MAIN_THREAD();
        return loop.isQuitting();
    }
    std::int64_t getWaitTime() const override {
        TZ_ASSERT_MAIN_THREAD();
        return loop.getWaitTime();
    }
    std::int32_t forwardArguments(std::int32_t count, const char* const* arguments,
                                  std::int32_t mode) override {
        return handArgumentsOver(count, arguments, mode);
    }
    // The list belongs to the process, so the count also covers tasks added through
    // ZorvGetIdleTasks() directly, without this object.
    bool addIdleTask(IIdleTask* task) override { return ZorvGetIdleTasks().add(task); }
    bool removeIdleTask(IIdleTask* task) override { return ZorvGetIdleTasks().remove(task); }
    std::int32_t countIdleTasks() const override { return ZorvGetIdleTasks().count(); }
    bool getUpdateFlag() const override {
        TZ_ASSERT_MAIN_THREAD();
        return loop.getUpdateFlag();
    }
    bool setUpdateFlag(bool flag) override {
        TZ_ASSERT_MAIN_THREAD();
        return loop.setUpdateFlag(flag);
    }
    IView* createWindow(const Rect& screenRect, float scale) override {
        return windows.create(screenRect, scale);
    }
    // Closing goes through the loop, which was given every other part, while creating a window
    // involves the windows part alone.
    void closeWindow(IView* window) override { loop.closeWindow(NativeView::from(window)); }
    std::int32_t countWindows() const override {
        TZ_ASSERT_MAIN_THREAD();
        return windows.count();
    }
    IView* getWindow(std::int32_t index) const override {
        TZ_ASSERT_MAIN_THREAD();
        return windows.get(index);
    }
    Point getPointerPosition() const override {
        TZ_ASSERT_MAIN_THREAD();
        return windows.backend().getPointerPosition();
    }
    void raiseWindow(IView* window) override { windows.raise(window); }
    bool isWindowMaximized(IView* window) const override {
        TZ_ASSERT_MAIN_THREAD();
        return windows.isMaximized(window);
    }
    Rect getWindowNormalRect(IView* window) const override {
        TZ_ASSERT_MAIN_THREAD();
        return windows.normalRect(window);
    }
    void setWindowMaximized(IView* window, bool maximized) override {
        windows.setMaximized(window, maximized);
    }
    IView* getPressWindow(Point& position) const override {
        TZ_ASSERT_MAIN_THREAD();
        return pointer.pressWindow(position);
    }
    GUIBackend& getBackend() override {
        TZ_ASSERT_MAIN_THREAD();
        return windows.backend();
    }
    void setBackend(std::shared_ptr<GUIBackend> next) override { loop.setBackend(std::move(next)); }
    // Not part of IGUI, so it can be reached only through the concrete type that theGUI() returns.
    // The annotation leaves the main thread check to the caller, which ZorvResetGUI makes before
    // calling.
    void reset() TZ_REQUIRES(theMainThread) { loop.reset(); }

    // The parts, each with its own state; a part reaches another only through its narrow face.
    GUIWindows windows;
    GUIDrawing drawing{windows};
    GUITooltips tooltips{windows};
    // Members are built in the order they are declared, so pointer, focus, touches, drags and
    // popups do not exist yet when the loop receives them. Its constructor may keep references to
    // them but must not call into them. The same holds for the pointer, which gets focus and drags
    // early, and for touches, which gets drags early. Check this when reordering the members or
    // adding a part.
    GUIRunLoop loop{{windows, drawing, pointer, focus, touches, tooltips, drags, popups}};
    GUIPopups popups{loop, windows};
    GUIPointer pointer{windows, popups, tooltips, focus, drags};
    GUIFocus focus{windows, pointer, popups, tooltips};
    GUITouches touches{pointer, drags};
    GUIDrags drags{loop, windows, popups, touches, pointer};
};

// Makes the object on the first call; the language guarantees that a local static is initialized
// once, even if two threads arrive together.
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
    return theGUI().focus.setKeyHook(hook);
}

IView* ZorvGetFocusView() {
    TZ_ASSERT_MAIN_THREAD();
    return static_cast<IView*>(theGUI().focus.view());
}

bool ZorvSetFocusView(IView* view) {
    TZ_ASSERT_MAIN_THREAD();
    NativeView* native = NativeView::from(view);
    // A view that is not a NativeView must be refused here: passed on, its null would look like
    // the request to clear the focus.
    if (view && !native) return false;
    return theGUI().focus.set(native);
}

// Shrinks the size to the window first, then moves the position so that the whole rectangle fits.
// In an 800 by 600 window, a place at left 700, top -20, 200 wide and 900 high becomes left 600,
// top 0, 200 wide and 600 high. A negative window size counts as 0 and gives an empty rectangle at
// the origin.
Rect ZorvClampPopupRect(const Rect& place, std::int32_t windowWidth, std::int32_t windowHeight) {
    const std::int32_t width = std::clamp(place.width(), 0, std::max(0, windowWidth));
    const std::int32_t height = std::clamp(place.height(), 0, std::max(0, windowHeight));
    // The upper limit uses the width already clamped, so it cannot fall below 0; std::clamp
    // requires its bounds in order.
    const std::int32_t left = std::clamp(place.left, 0, std::max(0, windowWidth) - width);
    const std::int32_t top = std::clamp(place.top, 0, std::max(0, windowHeight) - height);
    return Rect::fromSize(left, top, width, height);
}

bool ZorvShowPopup(IView* window, IView* popup, const Rect& place, std::uint32_t flags) {
    TZ_ASSERT_MAIN_THREAD();
    return theGUI().popups.show(NativeView::from(window), NativeView::from(popup), place, flags);
}

bool ZorvClosePopup(IView* popup, std::int32_t code) {
    TZ_ASSERT_MAIN_THREAD();
    return theGUI().popups.close(NativeView::from(popup), code);
}

std::int32_t ZorvRunPopup(IView* window, IView* popup, const Rect& place, std::uint32_t flags) {
    TZ_ASSERT_MAIN_THREAD();
    return theGUI().popups.run(NativeView::from(window), NativeView::from(popup), place, flags);
}

std::int32_t ZorvCountPopups(IView* window) {
    NativeView* root = NativeView::from(window);
    // Layers are kept in the state of the window's root view, so a view without such a state
    // counts as having no popups.
    const WindowState* state = root ? root->windowState() : nullptr;
    return state ? static_cast<std::int32_t>(state->layers.size()) : 0;
}

IView* ZorvGetPopup(IView* window, std::int32_t index) {
    NativeView* root = NativeView::from(window);
    const WindowState* state = root ? root->windowState() : nullptr;
    // The index is checked while still signed; converted first, -1 would turn into a huge
    // position.
    if (!state || index < 0 || index >= static_cast<std::int32_t>(state->layers.size())) return nullptr;
    // The layer keeps its hold on the view, and the caller gets a plain pointer without a
    // reference of its own.
    return static_cast<IView*>(state->layers[static_cast<std::size_t>(index)].view.get());
}

bool ZorvDetectDrag(IView* view, const MouseEvent& press) {
    TZ_ASSERT_MAIN_THREAD();
    return theGUI().drags.detect(NativeView::from(view), press);
}

void ZorvDrawViewTree(NativeView& view, const Rect& area, IGraphicsPort& port) {
    TZ_ASSERT_MAIN_THREAD();
    // Drawing a tree is a static function that works from its arguments, so this call does not
    // create the GUI object.
    GUIDrawing::drawTree(view, area, port);
}

namespace gui_internal {
// The functions in this namespace give other source files a way to the parts, since GUIObject
// itself is visible only inside the unnamed namespace above.
std::int32_t runDrag(DragSession& session) {
    TZ_ASSERT_MAIN_THREAD();
    return theGUI().drags.run(session);
}
void viewDetached(NativeView* view) { theGUI().loop.viewDetached(view); }
bool beginPress(NativeView* view, const MouseEvent& event) {
    return theGUI().pointer.beginPress(view, event);
}
void drawWindow(NativeView* window) { theGUI().drawing.redrawWindow(window); }
} // namespace gui_internal

} // namespace tz
