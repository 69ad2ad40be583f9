// NativeView: the GUI's in-memory view (plain views, user-control views, windows) and the scroll view;
// the parts of them the run loop's dispatch and drawing reach.
#pragma once

#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/Subject.h"
#include "platform/base/ThreadAnnotations.h"
#include "platform/gui/graphics/GraphicsObjects.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/ScrollPosition.h"
#include "platform/gui/views/View.h"
#include "platform/gui/views/ViewController.h"
#include "platform/system/threads/MainThread.h"

#include <cassert>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tz {

class IGraphicsPort;
class IString;

class NativeView;

/** A view shown above a window's tree (PopupLayer.h). */
struct PopupLayer {
    ObjectRef<NativeView> view;
    std::uint32_t flags = 0; // PopupFlags
};

/** A gesture kind a view takes, with its priority (Gestures.h). */
struct GestureRequest {
    std::uint32_t kind = 0; // GestureEvent kind with GestureFlags
    std::int32_t priority = 0;
};

/** What a window's top view holds besides a view's state. */
struct WindowState {
    WindowId id = 0;
    float scale = 1;
    std::vector<Rect> invalid; // window coordinates, merged as they come
    ObjectRef<IBitmap> surface;
    std::vector<PopupLayer> layers; // bottom first
    std::int32_t flag = 0;          // WindowFlag.h
    bool maximized = false;         // as the window closed
    Rect normal;                    // the window's place while it was last not maximized
};

class NativeView : public Counted<IView, IViewControllerHost, ISubject> {
public:
    /** The face that answers the object itself, not retained: how the GUI knows its own views. */
    static constexpr UID kSelfIID{0x8B3F5E61, 0x2C7A, 0x4D19, 0x8E, 0x44, 0x70, 0x1B, 0xC9, 0x5D, 0x23, 0xA6};
    /** The view behind an interface, when the GUI made it; null for anything else. */
    static NativeView* from(IUnknown* object);

    NativeView();

    tresult queryInterface(const UID& iid, void** out) override;

    // IView
    bool getProperty(VariantData& out, std::int32_t property) const override;
    bool setProperty(std::int32_t property, const VariantData& value) override;
    Rect getSize() const override {
        TZ_ASSERT_MAIN_THREAD();
        return frame;
    }
    void setSize(const Rect& size, std::int32_t flags) override;
    void getSizeLimits(Point& minimum, Point& maximum) const override;
    void setSizeLimits(const Point& minimum, const Point& maximum) override;
    bool isVisible() const override {
        TZ_ASSERT_MAIN_THREAD();
        return visible;
    }
    void setVisible(bool visible) override;
    void invalidate(const Rect& rect) override;
    void redraw(const Rect& rect) override;
    IView* getParent() const override {
        TZ_ASSERT_MAIN_THREAD();
        return parent;
    }
    std::int32_t countChildren() const override {
        TZ_ASSERT_MAIN_THREAD();
        return static_cast<std::int32_t>(children.size());
    }
    IView* getChild(std::int32_t index) const override;
    bool addChild(IView* child) override;
    bool insertChild(std::int32_t index, IView* child) override;
    bool removeChild(IView* child) override;
    IView* findViewAt(const Point& where, bool deep) const override;
    Point windowToView(const Point& where) const override;
    Point viewToWindow(const Point& where) const override;
    Point viewToScreen(const Point& where) const override;
    Point screenToView(const Point& where) const override;
    float getContentScale() const override;
    IView* getWindow() const override;
    bool handleDefault(GUIEvent& event) override;
    bool isAttached() const override { return getWindow() != nullptr; }
    bool isPressInsideContent(const MouseEvent& event) const override;

    // IViewControllerHost
    void setController(IViewController* controller) override;
    IViewController* getController() const override {
        TZ_ASSERT_MAIN_THREAD();
        return controller.get();
    }

    // ISubject
    void addObserver(IObserver* observer) override;
    void removeObserver(IObserver* observer) override;
    void signal(IMessage& message) override;
    void deferSignal(IMessage* message) override;

    /** Hands the event to the controller's dispatcher, or to handleDefault when there is no controller. */
    bool dispatch(GUIEvent& event) TZ_REQUIRES(theMainThread);
    /** Sends a message without arguments to the observers at once (nothing without a message factory). */
    void signalNamed(const char* id);

    NativeView* parentView() const TZ_REQUIRES(theMainThread) { return parent; }
    const std::vector<ObjectRef<NativeView>>& childViews() const TZ_REQUIRES(theMainThread) {
        return children;
    }
    NativeView* rootView() TZ_REQUIRES(theMainThread);
    const NativeView* rootView() const TZ_REQUIRES(theMainThread);
    /** Where the view's (0, 0) lies in window coordinates. */
    Point offsetInWindow() const TZ_REQUIRES(theMainThread);
    /** Set only on a window's top view. */
    WindowState* windowState() const {
        TZ_ASSERT_MAIN_THREAD();
        return window.get();
    }
    void makeWindow(WindowId id, float scale) TZ_REQUIRES(theMainThread);
    /** Whether this view is view or one of its parents. */
    bool contains(const NativeView* view) const TZ_REQUIRES(theMainThread);

    /** On a window's top view: shows popup (no parent, not a window) as the top layer; its parent becomes
        this view although it is none of the children. False for a view that cannot be a layer. */
    bool addLayer(NativeView* popup, std::uint32_t flags);
    /** Takes a layer out (removed events, gestures in it cancelled); false when it is not one. */
    bool removeLayer(NativeView* popup);
    /** Whether the view is a layer of its window (not one of the views inside a layer). */
    bool isLayer() const TZ_REQUIRES(theMainThread);

    /** Moves the view to topLeft at its size; where its sizing bits lay it out from moves alike, so that
        a scroll that moved it survives the parent's later changes of size. */
    void shiftTo(const Point& topLeft);

    /** The style words (property 3) as stored. */
    std::int64_t styleWords() const TZ_REQUIRES(theMainThread) { return style; }
    /** A number property as stored (0 when unset or not a number property). */
    std::int64_t numberProperty(std::int32_t property) const TZ_REQUIRES(theMainThread);
    /** A text property (name, title, text) in UTF-8. */
    std::string textUtf8(std::int32_t property) const TZ_REQUIRES(theMainThread);

    /** Drawn over the children, in the view's coordinates (nothing for a plain view). */
    virtual void drawOverChildren(IGraphicsPort&) TZ_REQUIRES(theMainThread) {}

    /** The gesture kinds the view registered (Gestures.h). */
    std::vector<GestureRequest>& gestureRequests() TZ_REQUIRES(theMainThread) { return gestures; }
    const std::vector<GestureRequest>& gestureRequests() const TZ_REQUIRES(theMainThread) { return gestures; }

protected:
    ~NativeView() override;

    /** What the view draws of its own: a plain view its visual style's "backcolor" (none without one); a
        window that back over black, so that its pictures are opaque, as the screen shows them. */
    virtual void drawContent(const ViewEvent& event) TZ_REQUIRES(theMainThread);
    /** The view's own wheel handling (nothing for a plain view). */
    virtual bool handleWheel(WheelEvent&) TZ_REQUIRES(theMainThread) { return false; }
    /** The view's size changed and its children followed. */
    virtual void sizeFollowed() TZ_REQUIRES(theMainThread) {}

private:
    /** setSize without taking size as the rectangle the sizing bits start from. */
    void resize(const Rect& size, std::int32_t flags) TZ_REQUIRES(theMainThread);
    /** The parent changed its size: the view follows it by its sizing bits. */
    void followParent(std::int32_t flags) TZ_REQUIRES(theMainThread);
    bool adopt(std::int32_t index, IView* child);
    void sendTree(std::int32_t type) TZ_REQUIRES(theMainThread);
    void addInvalid(Rect windowRect) TZ_REQUIRES(theMainThread);

    ObjectRef<IViewController> controller TZ_GUARDED_BY(theMainThread);
    NativeView* parent TZ_GUARDED_BY(theMainThread) = nullptr;
    std::vector<ObjectRef<NativeView>> children TZ_GUARDED_BY(theMainThread);
    Rect frame TZ_GUARDED_BY(theMainThread);
    /** Where the view was last put and its parent's size then (width, height): the sizing bits move the
        view from there, so a parent that shrinks below the view's minimum and grows back leaves it where
        it began. */
    Rect laidOut TZ_GUARDED_BY(theMainThread);
    Point laidOutIn TZ_GUARDED_BY(theMainThread);
    Point minimum TZ_GUARDED_BY(theMainThread){0, 0};
    Point maximum TZ_GUARDED_BY(theMainThread){kNoSizeLimit, kNoSizeLimit};
    bool visible TZ_GUARDED_BY(theMainThread) = true;
    std::unique_ptr<WindowState> window TZ_GUARDED_BY(theMainThread);

    ObjectRef<IString> texts[3] TZ_GUARDED_BY(theMainThread); // name, title, text
    std::int64_t style TZ_GUARDED_BY(theMainThread) = 0;
    // theme, visual style, property 15: as the value carried them
    ObjectRef<IUnknown> objects[3] TZ_GUARDED_BY(theMainThread);
    std::map<std::int32_t, std::int64_t> numbers TZ_GUARDED_BY(theMainThread);
    std::vector<GestureRequest> gestures TZ_GUARDED_BY(theMainThread);
};

/** The scroll view: its first child is the content, whose offset is the scroll position. Its observers get
    "sizeChanged" when its size changes; its position listeners every move of the content. */
class ScrollView final : public NativeView, public IScrollView, public IScrollPositionSource {
public:
    ScrollView();

    tresult queryInterface(const UID& iid, void** out) override;
    std::int32_t retain() override { return NativeView::retain(); }
    std::int32_t release() override { return NativeView::release(); }

    Rect getVisibleArea() const override;
    Point getScrollPosition() const override;
    void scrollTo(const Point& position, double duration, double speed) override;
    void moveTo(const Point& position) override;
    bool isScrolling() const override {
        TZ_ASSERT_MAIN_THREAD();
        return animation.running;
    }
    void setSize(const Rect& size, std::int32_t flags) override;
    void addPositionListener(IScrollPositionListener* listener) override;
    void removePositionListener(IScrollPositionListener* listener) override;
    /** With kScrollViewShowsBars: a point on a bar is the scroll view's, not its content's. */
    IView* findViewAt(const Point& where, bool deep) const override;
    /** With kScrollViewShowsBars: a press on a bar scrolls there. */
    bool handleDefault(GUIEvent& event) override;
    void drawOverChildren(IGraphicsPort& port) override TZ_REQUIRES(theMainThread);

    /** How thick the bars are. */
    static constexpr std::int32_t kBarSize = 12;

private:
    /** The bars shown now (empty rectangles for none), in the view's coordinates. */
    struct Bars {
        Rect across; // along the bottom edge: the horizontal position
        Rect down;   // along the right edge: the vertical position
    };
    Bars bars() const TZ_REQUIRES(theMainThread);
    /** The thumb of a bar: where on its track the visible part of the content lies. */
    static Rect thumb(const Rect& track, bool horizontal, std::int32_t position, std::int32_t content,
                      std::int32_t visible);
    ~ScrollView() override;
    bool handleWheel(WheelEvent& event) override TZ_REQUIRES(theMainThread);
    /** A grown scroll view leaves no gap after its content: the content moves back. */
    void sizeFollowed() override TZ_REQUIRES(theMainThread);
    /** position with the content kept from leaving a gap at the start or the end. */
    Point within(Point position) const TZ_REQUIRES(theMainThread);
    void step() TZ_REQUIRES(theMainThread);
    /** byProgram: the program moved it (moveTo, scrollTo), not the user. */
    void place(const Point& position, bool byProgram) TZ_REQUIRES(theMainThread);

    std::vector<IScrollPositionListener*> listeners TZ_GUARDED_BY(theMainThread);

    /** The run loop's idle pass drives the animation; the view removes it before it goes. */
    class Animation final : public Uncounted<IIdleTask> {
    public:
        explicit Animation(ScrollView& owner) : owner(owner) {}
        void onIdle() override {
            TZ_ASSERT_MAIN_THREAD();
            owner.step();
        }

        ScrollView& owner;
        bool running TZ_GUARDED_BY(theMainThread) = false;
        Point from TZ_GUARDED_BY(theMainThread);
        Point to TZ_GUARDED_BY(theMainThread);
        std::int64_t start TZ_GUARDED_BY(theMainThread) = 0;
        std::int64_t length TZ_GUARDED_BY(theMainThread) = 0; // ms
    };
    Animation animation{*this};
};

namespace gui_internal {
/** The view leaves its window's tree (or goes): gestures and touches under way in it are cancelled. */
void viewDetached(NativeView* view) TZ_REQUIRES(theMainThread);
/** The standard handling of a press: asks the controller for a mouse handler and begins the gesture. */
bool beginPress(NativeView* view, const MouseEvent& event) TZ_REQUIRES(theMainThread);
/** Draws the window's invalid areas now and presents them; on a display whose refresh is not over yet, with
    its next frame. */
void drawWindow(NativeView* window) TZ_REQUIRES(theMainThread);
} // namespace gui_internal

} // namespace tz
