#include "framework/controls/core/PopupSelector.h"

#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/kernel/ComponentSupport.h"
#include "framework/application/drawing/VisualStyle.h"
#include "framework/application/parameters/IParamFaces.h"
#include "framework/controls/core/PopupClientBase.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/PopupLayer.h"
#include "platform/gui/views/View.h"
#include "platform/gui/views/ViewController.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/system/threads/MainThread.h"

#include <algorithm>
#include <cstring>

namespace tz {

DEFINE_CLASS(PopupSelector, Object, "PopupSelector");

namespace {

RectF toRectF(const Rect& rect) {
    return RectF(static_cast<float>(rect.left), static_cast<float>(rect.top), static_cast<float>(rect.right),
                 static_cast<float>(rect.bottom));
}

/** The palette of icons that content offers, itself or as a palette parameter's palette; null for any
    other content. */
ObjectRef<IPalette> iconPaletteOf(IUnknown* content) {
    ObjectRef<IPalette> found = adoptRef(tz::queryInterface<IPalette>(content));
    if (!found)
        if (auto holder = adoptRef(tz::queryInterface<IPaletteHolder>(content)))
            found = retainRef(holder->getPalette());
    std::int32_t columns = 0, width = 0, height = 0;
    return found && found->getCellSize(columns, width, height) ? found : nullptr;
}

/** The popup's own view: draws a palette grid (of colours or of icons) or a menu itself, or holds the
    client's view under a glass that asks the client about every press and release before the view gets
    it. */
class PopupFrame : public UserControl {
public:
    PopupFrame(IPopupSelectorClient* client, IColorPalette* palette, IPalette* icons, IItemModel* menu)
        : client(client), palette(palette), icons(icons), menu(menu) {
        if (!icons) return;
        // Icon cells fit the largest icon, with the colour cells' margin around it.
        std::int32_t width = PopupSelector::kCellSide - 2 * kCellMargin;
        std::int32_t height = width;
        icons->getCellSize(columns, width, height);
        columns = std::max(1, columns);
        cellWidth = width + 2 * kCellMargin;
        cellHeight = height + 2 * kCellMargin;
    }

    bool isGrid() const { return palette || icons; }
    std::int32_t countCells() const {
        if (palette) return std::clamp(palette->countColors(), 0, IColorPalette::kMaxColors);
        if (icons) return std::clamp(icons->countEntries(), 0, IColorPalette::kMaxColors);
        if (menu) return std::clamp(menu->getItemCount(), 0, PopupSelector::kMaxMenuRows);
        return 0;
    }
    Point contentSize() const {
        const std::int32_t count = countCells();
        if (isGrid()) {
            const std::int32_t rows = std::max(1, (count + columns - 1) / columns);
            return Point(columns * cellWidth, rows * cellHeight);
        }
        return Point(PopupSelector::kMenuWidth, std::max(1, count) * PopupSelector::kMenuRowHeight);
    }
    /** The cell or row under a point, or -1. */
    std::int32_t cellAt(const Point& at) const {
        if (at.x < 0 || at.y < 0) return -1;
        std::int32_t index = -1;
        if (isGrid()) {
            const std::int32_t column = at.x / cellWidth;
            if (column >= columns) return -1;
            index = (at.y / cellHeight) * columns + column;
        } else if (menu) {
            if (at.x >= PopupSelector::kMenuWidth) return -1;
            index = at.y / PopupSelector::kMenuRowHeight;
        }
        return index < countCells() ? index : -1;
    }

    std::int32_t getChoice() const TZ_REQUIRES(theMainThread) { return chosen; }
    bool wasOpened() const TZ_REQUIRES(theMainThread) { return opened; }

    /** The client's view, held in the frame: the popup takes the size the view changes to. */
    void hold(IView* content) TZ_REQUIRES(theMainThread) {
        held.assign(content);
        tz::addObserver(content, this);
    }
    void notify(ISubject* subject, IMessage& message) override {
        TZ_ASSERT_MAIN_THREAD();
        if (held && isSameObject(subject, held.get()) && message.getID() == MutableCString("sizeChanged")) {
            fitContent();
            return;
        }
        UserControl::notify(subject, message);
    }
    void onRemoved(IUnknown* object) override {
        TZ_ASSERT_MAIN_THREAD();
        UserControl::onRemoved(object);
        if (held) tz::removeObserver(held.get(), this);
        held = nullptr;
    }

    /** The layer shows the frame: the client hears that its popup is open. */
    void onAttached(IUnknown* object) override {
        TZ_ASSERT_MAIN_THREAD();
        UserControl::onAttached(object);
        if (opened || !getView() || !getView()->isAttached()) return;
        opened = true;
        if (client) client->popupOpened();
    }

    void close(std::int32_t code) TZ_REQUIRES(theMainThread) {
        if (closing || !getView()) return;
        closing = true;
        ZorvClosePopup(getView(), code);
    }

    /** A client's answer: pass, taken, or close with it. */
    bool apply(std::int32_t answer) TZ_REQUIRES(theMainThread) {
        if (answer == IPopupSelectorClient::kPass) return false;
        if (answer == IPopupSelectorClient::kHandled) return true;
        close(answer == IPopupSelectorClient::kAccept ? 1 : 0);
        return true;
    }

    /** A wheel over the popup, in the frame's coordinates: true when the client took it. */
    bool wheeled(const WheelEvent& event) TZ_REQUIRES(theMainThread) {
        if (closing || !client) return false;
        return apply(client->onOtherEvent(event));
    }

    void pressed(const MouseEvent& event, IUnknown* target) TZ_REQUIRES(theMainThread) {
        if (closing) return;
        const std::int32_t cell = cellAt(event.position);
        if (cell >= 0) focus(cell);
        if (!client) return;
        if (apply(client->onPress(event))) return;
        apply(client->onGesture(event, getView(), target));
    }

    void released(const MouseEvent& event, IUnknown* target) TZ_REQUIRES(theMainThread) {
        if (closing) return;
        if (!client) {
            // Without a client a release over a cell chooses it.
            const std::int32_t cell = cellAt(event.position);
            if (cell >= 0) {
                focus(cell);
                choose();
            }
            return;
        }
        apply(client->onRelease(event, target));
    }

    void focus(std::int32_t cell) TZ_REQUIRES(theMainThread) {
        if (cell == chosen) return;
        chosen = cell;
        if (IView* view = getView())
            view->invalidate(Rect(0, 0, view->getSize().width(), view->getSize().height()));
    }

    void choose() TZ_REQUIRES(theMainThread) {
        if (chosen < 0) return;
        if (menu) menu->openItem(ItemIndex::row(chosen), 0);
        close(1);
    }

    bool onKeyDown(KeyEvent& event) override {
        TZ_ASSERT_MAIN_THREAD();
        if (client) {
            if (apply(client->onKey(event))) return true;
        } else if (event.keyCode == kKeyReturn || event.keyCode == kKeyEnter) {
            choose();
            return true;
        }
        const std::int32_t count = countCells();
        if (count == 0) return false;
        const std::int32_t step = isGrid() ? columns : 1;
        switch (event.keyCode) {
        case kKeyDown:
            focus(std::clamp(chosen < 0 ? 0 : chosen + step, 0, count - 1));
            return true;
        case kKeyUp:
            focus(std::clamp(chosen < 0 ? 0 : chosen - step, 0, count - 1));
            return true;
        case kKeyRight:
            if (!isGrid()) return false;
            focus(std::clamp(chosen + 1, 0, count - 1));
            return true;
        case kKeyLeft:
            if (!isGrid()) return false;
            focus(std::clamp(chosen - 1, 0, count - 1));
            return true;
        default:
            return false;
        }
    }

    bool onGesture(GestureEvent& event) override {
        TZ_ASSERT_MAIN_THREAD();
        if (client) apply(client->onGesture(event, getView(), getView()));
        return true;
    }

    bool onMouseWheel(WheelEvent& event) override {
        TZ_ASSERT_MAIN_THREAD();
        return wheeled(event) || UserControl::onMouseWheel(event);
    }

    IMouseHandler* createMouseHandler(const MouseEvent&) override;

    void draw(const ViewEvent& event) override {
        TZ_ASSERT_MAIN_THREAD();
        IView* view = getView();
        if (!event.port || !view) return;
        IGraphicsPort& port = *event.port;
        const Rect bounds(0, 0, view->getSize().width(), view->getSize().height());
        port.fillRect(toRectF(bounds), Brush(Color(36, 36, 40)));
        const std::int32_t count = countCells();
        for (std::int32_t i = 0; i < count; ++i) {
            Rect cell;
            if (isGrid()) {
                cell = Rect::fromSize((i % columns) * cellWidth, (i / columns) * cellHeight, cellWidth,
                                      cellHeight);
                if (!cell.intersects(event.rect)) continue;
                const Rect inner(cell.left + kCellMargin, cell.top + kCellMargin, cell.right - kCellMargin,
                                 cell.bottom - kCellMargin);
                if (palette)
                    port.fillRect(toRectF(inner), Brush(Color::fromWord(palette->getColor(i))));
                else if (IImage* icon = icons->getIcon(i))
                    port.drawImage(icon,
                                   PointF(static_cast<float>(inner.left), static_cast<float>(inner.top)));
                if (i == chosen)
                    port.drawRect(toRectF(Rect(cell.left, cell.top, cell.right - 1, cell.bottom - 1)),
                                  Pen(kColorWhite));
            } else if (menu) {
                cell = Rect::fromSize(0, i * PopupSelector::kMenuRowHeight, bounds.width(),
                                      PopupSelector::kMenuRowHeight);
                if (!cell.intersects(event.rect)) continue;
                if (i == chosen) port.fillRect(toRectF(cell), Brush(Color(86, 140, 220)));
                String title;
                if (menu->getItemTitle(title, ItemIndex::row(i)))
                    port.drawText(title.toUTF8(),
                                  toRectF(Rect(cell.left + 6, cell.top, cell.right, cell.bottom)),
                                  VisualStyle::getTextFont(nullptr), Brush(Color(236, 236, 240)),
                                  kAlignLeft | kAlignVCenter);
            }
        }
    }

private:
    static constexpr std::int32_t kCellMargin = 2;

    /** The frame, and the glass over the view, as large as the view; kept in the window, a popup grown
        past its bottom moves up. */
    void fitContent() TZ_REQUIRES(theMainThread) {
        IView* view = getView();
        if (!view || !held) return;
        const Rect own = held->getSize();
        const Rect now = view->getSize();
        Rect place = Rect::fromSize(now.left, now.top, std::max(1, own.width()), std::max(1, own.height()));
        if (IView* window = view->getWindow(); window && window != view) {
            const Rect bounds = window->getSize();
            place = ZorvClampPopupRect(place, bounds.width(), bounds.height());
            window->invalidate(Rect(std::min(now.left, place.left), std::min(now.top, place.top),
                                    std::max(now.right, place.right), std::max(now.bottom, place.bottom)));
        }
        view->setSize(place, 0);
        for (std::int32_t index = 0; index < view->countChildren(); ++index)
            if (IView* child = view->getChild(index); child != held.get())
                child->setSize(Rect(0, 0, place.width(), place.height()), 0);
    }

    IPopupSelectorClient* client; // not retained: the selector holds it while the popup runs
    ObjectRef<IColorPalette> palette;
    ObjectRef<IPalette> icons;
    ObjectRef<IItemModel> menu;
    std::int32_t columns = PopupSelector::kGridColumns;
    std::int32_t cellWidth = PopupSelector::kCellSide;
    std::int32_t cellHeight = PopupSelector::kCellSide;
    std::int32_t chosen TZ_GUARDED_BY(theMainThread) = -1;
    bool closing TZ_GUARDED_BY(theMainThread) = false;
    bool opened TZ_GUARDED_BY(theMainThread) = false;
    ObjectRef<IView> held TZ_GUARDED_BY(theMainThread); // the client's view while the frame shows it
};

/** Follows a press on the frame (or its glass) for the client. */
class FrameHandler : public UserControl::MouseHandler {
public:
    FrameHandler(PopupFrame* frame, UserControl* owner) : MouseHandler(owner), frame(frame) {}
    void onBegin() override {
        TZ_ASSERT_MAIN_THREAD();
        if (PopupFrame* target = frame.get())
            target->pressed(toFrame(first), getControl() ? getControl()->asUnknown() : nullptr);
    }
    void onEnd(bool canceled) override {
        TZ_ASSERT_MAIN_THREAD();
        if (PopupFrame* target = frame.get(); target && !canceled)
            target->released(toFrame(current), getControl() ? getControl()->getView() : nullptr);
    }

private:
    MouseEvent toFrame(const MouseEvent& event) const {
        MouseEvent moved = event;
        UserControl* owner = getControl();
        PopupFrame* target = frame.get();
        if (owner && target && owner != target && owner->getView() && target->getView())
            moved.position = target->getView()->windowToView(owner->getView()->viewToWindow(event.position));
        return moved;
    }
    WeakRef<PopupFrame> frame;
};

IMouseHandler* PopupFrame::createMouseHandler(const MouseEvent&) { return new FrameHandler(this, this); }

/** The glass's handler: the client hears of the press as on the frame, and the handler of the control below
    (when it made one) follows the same press in its own view's coordinates. */
class GlassHandler : public FrameHandler {
public:
    GlassHandler(PopupFrame* frame, UserControl* glass, IView* below, IMouseHandler* inner)
        : FrameHandler(frame, glass), below(below), inner(inner) {}

    void begin(const MouseEvent& event) override {
        TZ_ASSERT_MAIN_THREAD();
        FrameHandler::begin(event);
        if (inner) inner->begin(toBelow(event));
    }
    bool track(const MouseEvent& event, std::int32_t moveFlags) override {
        TZ_ASSERT_MAIN_THREAD();
        const bool going = FrameHandler::track(event, moveFlags);
        if (inner && !innerEnded && !inner->track(toBelow(event), moveFlags)) {
            innerEnded = true;
            inner->end(toBelow(event), false);
        }
        return going;
    }
    /** The control ends first: what its release changes (a picker unfolded by its toggle) is what the
        client decides the release on. */
    void end(const MouseEvent& event, bool canceled) override {
        TZ_ASSERT_MAIN_THREAD();
        if (inner && !innerEnded) {
            innerEnded = true;
            inner->end(toBelow(event), canceled);
        }
        FrameHandler::end(event, canceled);
    }

private:
    MouseEvent toBelow(const MouseEvent& event) const {
        MouseEvent moved = event;
        UserControl* glass = getControl();
        IView* glassView = glass ? glass->getView() : nullptr;
        if (glassView && below) moved.position = below->windowToView(glassView->viewToWindow(event.position));
        return moved;
    }

    ObjectRef<IView> below; // held while the press lasts
    ObjectRef<IMouseHandler> inner;
    bool innerEnded TZ_GUARDED_BY(theMainThread) = false;
};

/** Lies over a client's view: presses and releases go to the client first; those that pass reach the
    view below (its controller), in its coordinates. */
class Glass : public UserControl {
public:
    Glass(PopupFrame* frame, IView* content) : frame(frame), content(content) {}

    IMouseHandler* createMouseHandler(const MouseEvent& event) override {
        // The control below follows the press to its end too: a button, toggle or slider in the popup acts
        // on its release or drag, which the glass's own handler alone would keep from it.
        IView* below = viewBelow(event.position);
        auto host = below ? adoptRef(tz::queryInterface<IViewControllerHost>(below)) : nullptr;
        IViewController* controller = host ? host->getController() : nullptr;
        ObjectRef<IMouseHandler> inner;
        if (controller) {
            MouseEvent moved = event;
            moved.position = below->windowToView(getView()->viewToWindow(event.position));
            inner = adoptRef(controller->createMouseHandler(moved));
        }
        // A control without a handler of its own hears the press itself. One with a handler does not:
        // handed the press too, it would start a second press of its own (a button adding twice).
        if (!inner) forward(event);
        return new GlassHandler(frame.get(), this, inner ? below : nullptr, inner.get());
    }

    /** The client first; a wheel it passes goes to the view below. Either way the wheel stays in the
        popup (the frame behind would ask the client again). */
    bool onMouseWheel(WheelEvent& event) override {
        TZ_ASSERT_MAIN_THREAD();
        PopupFrame* target = frame.get();
        if (target && target->getView() && getView()) {
            WheelEvent moved = event;
            moved.position = target->getView()->windowToView(getView()->viewToWindow(event.position));
            if (target->wheeled(moved)) return true;
        }
        (void)forward(event);
        return true;
    }

private:
    /** The content's view under a point of the glass, or null. */
    IView* viewBelow(const Point& at) const {
        return content && getView()
                   ? content->findViewAt(content->windowToView(getView()->viewToWindow(at)), true)
                   : nullptr;
    }

    /** Hands event (a press or a wheel) to the controller of the content's view under it. */
    template <class Event>
    bool forward(const Event& event) {
        IView* below = viewBelow(event.position);
        if (!below) return false;
        auto host = adoptRef(tz::queryInterface<IViewControllerHost>(below));
        IViewController* controller = host ? host->getController() : nullptr;
        if (!controller) return false;
        Event moved = event;
        moved.position = below->windowToView(getView()->viewToWindow(event.position));
        return controller->handleEvent(moved);
    }

    WeakRef<PopupFrame> frame;
    IView* content; // not retained: the frame's child
};

/** The popup layer of window that view lies in, or null. */
IView* popupLayerOf(IView* window, IView* view) {
    while (view && view->getParent() && view->getParent() != window)
        view = view->getParent();
    for (std::int32_t index = 0; view && index < ZorvCountPopups(window); ++index)
        if (ZorvGetPopup(window, index) == view) return view;
    return nullptr;
}

} // namespace

// ---- PopupSelector ---------------------------------------------------------------------------------------

PopupSelector::PopupSelector() = default;
PopupSelector::~PopupSelector() = default;

Rect PopupSelector::placeFor(const PopupPlacement& placement, Point size, std::int32_t code,
                             Point pointerInWindow) {
    // Limits at or beyond the no-limit value, or upside down, limit nothing.
    const auto limit = [](std::int32_t value, std::int32_t low, std::int32_t high) {
        if (low > -kPopupNoLimit && low > 0) value = std::max(value, std::min(low, kPopupNoLimit));
        if (high < kPopupNoLimit && high >= 0) value = std::min(value, high);
        return std::clamp(value, 0, kPopupNoLimit);
    };
    size.x = limit(size.x, placement.minSize.x, placement.maxSize.x);
    size.y = limit(size.y, placement.minSize.y, placement.maxSize.y);
    Point at;
    if (code == kPlaceAtPointer)
        at = pointerInWindow;
    else if (placement.view)
        at = placement.view->viewToWindow(Point(placement.rect.left, placement.rect.bottom));
    return Rect::fromSize(at.x, at.y, size.x, size.y);
}

std::int32_t PopupSelector::show(IPopupSelectorClient* client, IUnknown* content,
                                 const PopupPlacement& placement, std::int32_t code) {
    IView* window = placement.view ? placement.view->getWindow() : nullptr;
    if (!window || !content || running) return -1;
    ObjectRef<IView> contentView = adoptRef(tz::queryInterface<IView>(content));
    ObjectRef<IColorPalette> palette =
        contentView ? nullptr : adoptRef(tz::queryInterface<IColorPalette>(content));
    ObjectRef<IItemModel> menu =
        contentView || palette ? nullptr : adoptRef(tz::queryInterface<IItemModel>(content));
    ObjectRef<IPalette> icons = contentView || palette || menu ? nullptr : iconPaletteOf(content);
    if (!contentView && !palette && !menu && !icons) return -1;

    auto* frame = new PopupFrame(client, palette.get(), icons.get(), menu.get());
    ObjectRef<IView> frameView = adoptRef(frame->getView());
    if (!frameView) {
        ObjectRef<PopupFrame> dropped = adoptRef(frame);
        return -1;
    }
    Point size = frame->contentSize();
    if (contentView) {
        if (contentView->getParent()) return -1; // a view shown elsewhere is not moved
        const Rect own = contentView->getSize();
        size = Point(std::max(1, own.width()), std::max(1, own.height()));
        contentView->setSize(Rect(0, 0, size.x, size.y), 0);
        frameView->addChild(contentView.get());
        frame->hold(contentView.get());
        ObjectRef<IView> glass = UserControl::make<Glass>(frame, contentView.get());
        if (glass) {
            glass->setSize(Rect(0, 0, size.x, size.y), 0);
            frameView->addChild(glass.get());
        }
    }
    if (theme) {
        VariantData value;
        value.type = VariantData::kObject; // the view keeps its own reference
        value.object = reinterpret_cast<IScriptable*>(theme.get());
        frameView->setProperty(kViewTheme, value);
    }
    // At the pointer where it asked, in the anchor's window.
    const Point pointer = placement.view->viewToWindow(placement.rect.topLeft());
    Rect place = placeFor(placement, size, code, pointer);
    if (placement.overOwnPopup && code != kPlaceAtPointer) {
        const Rect bounds = window->getSize();
        if (place.right > bounds.width() || place.bottom > bounds.height())
            if (IView* own = popupLayerOf(window, placement.view))
                place =
                    Rect::fromSize(own->getSize().left, own->getSize().top, place.width(), place.height());
    }
    frameView->setSize(Rect(0, 0, place.width(), place.height()), 0);

    running = true;
    const std::int32_t closed = ZorvRunPopup(window, frameView.get(), place, kPopupCloseOutside);
    running = false;
    choice = frame->getChoice();
    result = closed;
    // A popup the layer refused never opened, and so does not close either.
    if (client && frame->wasOpened()) client->popupClosed(closed);
    return closed;
}

bool PopupSelector::run(IUnknown* clientObject, const PopupPlacement& placement, std::int32_t code) {
    TZ_ASSERT_MAIN_THREAD();
    ObjectRef<IPopupSelectorClient> client = adoptRef(tz::queryInterface<IPopupSelectorClient>(clientObject));
    if (!client) return false;
    ObjectRef<IUnknown> content = adoptRef(client->getPopupObject());
    if (!content) return false;
    return show(client.get(), content.get(), placement, code) == 1;
}

bool PopupSelector::showContent(IUnknown* content, const char* mode, const PopupPlacement& placement) {
    TZ_ASSERT_MAIN_THREAD();
    // A menu of rows is shown only as the tree menu; a view or a palette shows in any mode.
    ObjectRef<IItemModel> menu = adoptRef(tz::queryInterface<IItemModel>(content));
    ObjectRef<IView> view = adoptRef(tz::queryInterface<IView>(content));
    if (menu && !view && (!mode || std::strcmp(mode, "TreeMenu") != 0)) return false;
    return show(nullptr, content, placement, kPlaceBelow) == 1;
}

// ---- creation --------------------------------------------------------------------------------------------

PopupPlacement placementAtPointer() {
    IGUI& gui = ZorvGetGUI();
    PopupPlacement placement;
    // Over the control that asked: the press that asked for the popup is the window's own record, which
    // neither the pointer's place on the screen (a touch may not move it) nor the windows' order can
    // mistake for another window's.
    Point pressed;
    if (IView* window = gui.getPressWindow(pressed)) {
        placement.view = window;
        placement.rect = Rect(pressed.x, pressed.y, pressed.x, pressed.y);
        return placement;
    }
    const Point pointer = gui.getPointerPosition();
    for (std::int32_t i = gui.countWindows() - 1; i >= 0 && !placement.view; i--) {
        IView* window = gui.getWindow(i);
        if (!window) continue;
        const Point local = window->screenToView(pointer);
        const Rect size = window->getSize();
        if (local.x >= 0 && local.y >= 0 && local.x < size.width() && local.y < size.height()) {
            placement.view = window;
            placement.rect = Rect(local.x, local.y, local.x, local.y);
        }
    }
    if (!placement.view && gui.countWindows() > 0) placement.view = gui.getWindow(gui.countWindows() - 1);
    return placement;
}

IPopupSelector* createPopupSelector() {
    void* out = nullptr;
    if (ZorvGetPlugInManager().createInstance(kPopupSelectorClass, IPopupSelector::iid, &out) != kResultOk)
        return nullptr;
    return static_cast<IPopupSelector*>(out);
}

void registerPopupSelector() {
    TZ_ASSERT_MAIN_THREAD();
    ZorvGetPlugInManager().registerFactory(kPopupSelectorClass, [] {
        return static_cast<IUnknown*>(static_cast<IPopupSelector*>(new PopupSelector));
    });
}

void unregisterPopupSelector() {
    TZ_ASSERT_MAIN_THREAD();
    ZorvGetPlugInManager().unregisterFactory(kPopupSelectorClass);
}

} // namespace tz
