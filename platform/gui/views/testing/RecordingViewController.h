// Test doubles around the views: a controller that records what the GUI calls and behaves like the
// framework's drawn controls by default, recording mouse and touch handlers, and named messages.
#pragma once

#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/Subject.h"
#include "platform/base/testing/NamedMessage.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/views/Events.h"
#include "platform/gui/views/View.h"
#include "platform/gui/views/ViewController.h"
#include "platform/system/threads/SignalHandler.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tz::test {

using Log = std::vector<std::string>;

inline const std::string& nameOf(const IMessage& message) {
    return static_cast<const NamedMessage&>(message).name;
}

/** Installs a factory of NamedMessages while it lives, then puts back the one before (the program's,
    which later tests of the same program make their messages with). */
class MessageFactoryScope {
public:
    MessageFactoryScope()
        : previous(ZorvSetMessageFactory([](const char* id) -> IMessage* { return new NamedMessage(id); })) {}
    ~MessageFactoryScope() { ZorvSetMessageFactory(std::move(previous)); }
    MessageFactoryScope(const MessageFactoryScope&) = delete;
    MessageFactoryScope& operator=(const MessageFactoryScope&) = delete;

private:
    std::function<IMessage*(const char* id)> previous;
};

/** Writes "name:message" for every notification; runs an optional reaction. */
class MessageRecorder : public Counted<IObserver> {
public:
    MessageRecorder(std::string name, Log& log) : name(std::move(name)), log(log) {}
    ~MessageRecorder() override { ZorvGetSignalHandler().cancelObserver(this); }

    void notify(ISubject*, IMessage& message) override {
        log.push_back(name + ":" + nameOf(message));
        if (reaction) reaction(nameOf(message));
    }

    std::function<void(const std::string&)> reaction;

private:
    const std::string name;
    Log& log;
};

/** The view's subject face (views are subjects), held. */
inline ObjectRef<ISubject> subjectOf(IView* view) { return adoptRef(tz::queryInterface<ISubject>(view)); }

inline std::string describe(const MouseEvent& event) {
    return std::to_string(event.position.x) + "," + std::to_string(event.position.y);
}

/** Records begin, track (with move flags), trackKeys and end; track answers what keepTracking says. */
class RecordingMouseHandler : public Counted<IMouseHandler> {
public:
    RecordingMouseHandler(std::string name, Log& log, std::uint32_t flags = 0)
        : name(std::move(name)), flags(flags), log(log) {}

    std::uint32_t getFlags() const override { return flags; }
    void begin(const MouseEvent& event) override { log.push_back(name + ".begin " + describe(event)); }
    bool track(const MouseEvent& event, std::int32_t moveFlags) override {
        log.push_back(name + ".track " + describe(event) + " flags " + std::to_string(moveFlags));
        return keepTracking;
    }
    bool trackKeys(const MouseEvent& event) override {
        log.push_back(name + ".trackKeys " + std::to_string(event.keys));
        return false;
    }
    void end(const MouseEvent& event, bool canceled) override {
        log.push_back(name + (canceled ? ".cancel " : ".end ") + describe(event));
    }
    void destroy() override {}
    void onBegin() override {}
    bool onMove(std::int32_t) override { return true; }
    void onEnd(bool) override {}
    bool onKeys() override { return false; }

    std::int32_t count() const { return referenceCount(); }

    bool keepTracking = true;

private:
    const std::string name;
    const std::uint32_t flags;
    Log& log;
};

/** Records the touch calls with the touch's position. */
class RecordingTouchHandler : public Counted<ITouchHandler> {
public:
    RecordingTouchHandler(std::string name, Log& log) : name(std::move(name)), log(log) {}

    void begin(const TouchEvent& event) override { log.push_back(name + ".begin " + where(event)); }
    bool handleTouch(const TouchEvent& event) override {
        log.push_back(name + ".touch " + std::to_string(event.type) + " " + where(event));
        return true;
    }
    void end(bool canceled) override { log.push_back(name + (canceled ? ".cancel" : ".end")); }

    std::int32_t count() const { return referenceCount(); }

private:
    static std::string where(const TouchEvent& event) {
        const TouchInfo* touch = event.touches ? event.touches->find(event.touchId) : nullptr;
        return touch ? std::to_string(touch->windowPosition.x) + "," + std::to_string(touch->windowPosition.y)
                     : "?";
    }

    const std::string name;
    Log& log;
};

/** A controller that logs "name:class/type" for every event reaching its dispatcher and otherwise keeps
    the defaults of the framework's drawn controls: presses, wheels, gestures, draw and size events go on
    to the view's default handler; moves and leaves answer true; the view events answer true except type
    1. Tests change its answers with `answer`, give it a fill colour, and hand out mouse and touch
    handlers. */
class RecordingViewController : public Counted<IViewController> {
public:
    RecordingViewController(std::string name, Log& log) : name(std::move(name)), log(log) {}

    /** The view the default handling goes to (not retained: the view keeps this controller). */
    IView* view = nullptr;
    /** Decides an event's answer before the defaults; nullopt keeps the default. */
    std::function<std::optional<bool>(GUIEvent&)> answer;
    /** Painted over the update area when drawn (nothing when transparent), or over paintArea when that is
        not empty (to show that drawing is clipped to the view). */
    Color fill = kColorTransparent;
    Rect paintArea;
    /** Handed out (retained) by createMouseHandler / createTouchHandler when set. */
    ObjectRef<IMouseHandler> mouseHandler;
    ObjectRef<ITouchHandler> touchHandler;
    /** Whether the log gets moves, enters and leaves (hover traffic). */
    bool logHover = true;
    /** The update areas of the draw events, in the view's coordinates. */
    std::vector<Rect> drawn;

    std::int32_t count() const { return referenceCount(); }

    /** Makes view's controller this (the view retains it) and remembers the view. */
    void attachTo(IView* target) {
        view = target;
        ObjectRef<IViewControllerHost> host = adoptRef(tz::queryInterface<IViewControllerHost>(target));
        if (host) host->setController(this);
    }

    bool handleEvent(GUIEvent& event) override {
        const bool hoverTraffic = event.eventClass == kMouseEvent && event.type >= MouseEvent::kEnter;
        if (logHover || !hoverTraffic)
            log.push_back(name + ":" + std::to_string(event.eventClass) + "/" + std::to_string(event.type));
        if (answer)
            if (std::optional<bool> decided = answer(event)) return *decided;
        switch (event.eventClass) {
        case kMouseEvent:
            if (event.type == MouseEvent::kDown) return forward(event);
            return event.type == MouseEvent::kMove || event.type == MouseEvent::kLeave;
        case kWheelEvent:
        case kGestureEvent:
            return forward(event);
        case kFocusEvent:
            return true;
        case kDragEvent:
            return event.type == DragEvent::kOver || event.type == DragEvent::kLeave;
        case kViewEvent:
            if (event.type == ViewEvent::kDraw) draw(static_cast<ViewEvent&>(event));
            if (event.type == ViewEvent::kSized) forward(event);
            return event.type != ViewEvent::kUpdate;
        case kWindowEvent:
        case kColorSchemeEvent:
            return true;
        default:
            return false;
        }
    }

    IMouseHandler* createMouseHandler(const MouseEvent& event) override {
        log.push_back(name + ".createMouseHandler " + describe(event));
        if (mouseHandler) mouseHandler->retain();
        return mouseHandler.get();
    }
    ITouchHandler* createTouchHandler(const TouchEvent&) override {
        log.push_back(name + ".createTouchHandler");
        if (touchHandler) touchHandler->retain();
        return touchHandler.get();
    }
    IUnknown* getControllerObject() override { return nullptr; }
    IUnknown* getControllerObserver() override { return nullptr; }
    IUnknown* getAttachedController() override { return nullptr; }
    void destroy() override {}
    void onViewUpdate(const ViewEvent&) override {}
    void onAttached(IUnknown*) override {}
    void onRemoved(IUnknown*) override {}
    void onActivate(bool) override {}
    void onSize(const ViewEvent&) override {}
    void onRefresh(const ViewEvent&) override {}
    void onDisplayChanged(const ViewEvent&) override {}
    void onStyleChanged(const ViewEvent&) override {}
    void onWindowEvent(const GUIEvent&) override {}
    void onColorSchemeChanged(const ColorSchemeEvent&) override {}
    void draw(const ViewEvent& event) override {
        drawn.push_back(event.rect);
        if (fill.alpha != 0 && event.port)
            event.port->fillRect(RectF(paintArea.isEmpty() ? event.rect : paintArea), Brush(fill));
    }
    bool onMouseDown(MouseEvent& event) override { return forward(event); }
    bool onMouseUp(MouseEvent&) override { return false; }
    bool onMouseEnter(MouseEvent&) override { return false; }
    bool onMouseMove(MouseEvent&) override { return true; }
    bool onMouseLeave(MouseEvent&) override { return true; }
    bool onMouseWheel(WheelEvent& event) override { return forward(event); }
    bool onTooltip(GUIEvent&) override { return false; }
    bool onContextMenu(GUIEvent&) override { return false; }
    bool onGesture(GestureEvent& event) override { return forward(event); }
    bool onFocus(GUIEvent&) override { return true; }
    bool onKeyDown(KeyEvent&) override { return false; }
    bool onKeyUp(KeyEvent&) override { return false; }
    bool onDragEnter(DragEvent&) override { return false; }
    bool onDragOver(DragEvent&) override { return true; }
    bool onDragLeave(DragEvent&) override { return true; }
    bool onDrop(DragEvent&) override { return false; }

private:
    bool forward(GUIEvent& event) { return view && view->handleDefault(event); }

    const std::string name;
    Log& log;
};

} // namespace tz::test
