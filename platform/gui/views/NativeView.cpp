// The GUI's in-memory views: properties, size, the tree, coordinates, invalidation and default handling;
// the scroll view.
#include "platform/gui/views/NativeView.h"

#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/WindowFlag.h"
#include "platform/system/core/SystemTicks.h"
#include "platform/system/threads/MainThread.h"
#include "platform/system/threads/SignalHandler.h"
#include "platform/text/TextString.h"
#include "platform/text/Utf.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tz {
namespace {

// A value's object payload is the object's scripting face, whose first base is IUnknown: the pointer is
// the object's IUnknown as well, so the view can hold and hand back exactly what it was given.
IUnknown* unknownOf(const VariantData& value) { return reinterpret_cast<IUnknown*>(value.object); }

// Asks for the interface and drops the reference at once. A null object counts as no, and so does
// success with a null pointer.
bool answers(IUnknown* object, const UID& iid) {
    if (!object) return false;
    void* face = nullptr;
    if (object->queryInterface(iid, &face) != kResultOk || !face) return false;
    static_cast<IUnknown*>(face)->release(); // only the answer is wanted
    return true;
}

// The interface a value must answer before setProperty() stores it. That method dereferences the
// result, so every property in its object case needs an entry here.
const UID* objectInterface(std::int32_t property) {
    switch (property) {
    case kViewTheme:
        return &ITheme::iid;
    case kViewVisualStyle:
        return &IVisualStyle::iid;
    case kViewObject15:
        return &kViewObject15Interface;
    default:
        return nullptr;
    }
}

// Index into objects. It is meant for the three object properties only, as any other number would
// land on the last slot.
std::int32_t objectSlot(std::int32_t property) {
    return property == kViewTheme ? 0 : property == kViewVisualStyle ? 1 : 2;
}

bool isNumberProperty(std::int32_t property) {
    return property == kViewSizing || property == kViewValue || property == kViewTooltips ||
           property == kViewHover;
}

// The low limit is applied last and wins if the two conflict: a side of 50 with low 10 and high 8
// gives 10.
std::int32_t clampSide(std::int32_t side, std::int32_t low, std::int32_t high) {
    return std::max(low, std::min(side, high));
}

} // namespace

NativeView* NativeView::from(IUnknown* object) {
    if (!object) return nullptr;
    void* self = nullptr;
    // kSelfIID yields the object's own address, which makes the cast below valid. An object that
    // does not know this id is foreign and gives null.
    if (object->queryInterface(kSelfIID, &self) != kResultOk) return nullptr;
    return static_cast<NativeView*>(self);
}

NativeView::NativeView() = default;

NativeView::~NativeView() {
    // Children and popups may live on through other references, and their parent pointers are
    // plain ones, so they must not go on pointing here.
    for (auto& child : children)
        child->parent = nullptr;
    if (window)
        for (auto& layer : window->layers)
            layer.view->parent = nullptr;
    // Sent before the subject is cancelled, while the observers are still registered.
    signalNamed("destroyed");
    ZorvGetSignalHandler().cancelSubject(this);
}

tresult NativeView::queryInterface(const UID& iid, void** out) {
    // Adds no reference, unlike an ordinary query, so from() has nothing to release.
    if (out && iid == kSelfIID) {
        *out = this;
        return kResultOk;
    }
    return Counted::queryInterface(iid, out);
}

// Properties

bool NativeView::getProperty(VariantData& out, std::int32_t property) const {
    TZ_ASSERT_MAIN_THREAD();
    switch (property) {
    case kViewName:
    case kViewTitle:
    case kViewText: {
        IString* text = texts[property].get();
        // A text that was never set reads as an empty string, so the caller gets a string object
        // and not null.
        if (!text) text = ZorvGetEmptyString();
        // The reference goes with kOwned in the type: whoever receives the value has to release
        // it.
        text->retain();
        out.type = VariantData::kString | VariantData::kOwned;
        out.string = text;
        return true;
    }
    case kViewStyle:
        out.type = VariantData::kInt;
        out.intValue = style;
        return true;
    case kViewTheme:
    case kViewVisualStyle:
    case kViewObject15: {
        IUnknown* object = objects[objectSlot(property)].get();
        // Success all the same, with out left as the caller passed it.
        if (!object) return true; // empty
        object->retain();
        out.type = VariantData::kObject | VariantData::kOwned;
        out.object = reinterpret_cast<IScriptable*>(object);
        return true;
    }
    default:
        if (!isNumberProperty(property)) return false;
        // A number that was never set reads as 0.
        auto found = numbers.find(property);
        out.type = VariantData::kInt;
        out.intValue = found == numbers.end() ? 0 : found->second;
        return true;
    }
}

bool NativeView::setProperty(std::int32_t property, const VariantData& value) {
    TZ_ASSERT_MAIN_THREAD();
    switch (property) {
    case kViewName:
    case kViewTitle:
    case kViewText: {
        if (value.kind() != VariantData::kString) return false;
        // A private copy: the caller's text may change after the call.
        texts[property] = adoptRef(value.string ? value.string->clone() : ZorvCreateString());
        if (property != kViewName) invalidate(Rect(0, 0, frame.width(), frame.height()));
        // Only a view that is a window passes its title on to the back end.
        if (property == kViewTitle && window)
            ZorvGetGUI().getBackend().setWindowTitle(window->id, textUtf8(property));
        return true;
    }
    case kViewStyle: {
        if (value.kind() != VariantData::kInt) return false;
        // Setting the same style again sends no event and repaints nothing.
        if (value.intValue == style) return true;
        // Stored before the event, so a handler that reads the style sees the new one.
        style = value.intValue;
        ViewEvent changed(ViewEvent::kStyleChanged);
        changed.value = style;
        dispatch(changed);
        invalidate(Rect(0, 0, frame.width(), frame.height()));
        return true;
    }
    case kViewTheme:
    case kViewVisualStyle:
    case kViewObject15: {
        // An empty value takes the object out again.
        if (value.kind() == VariantData::kEmpty) {
            objects[objectSlot(property)].reset();
            return true;
        }
        if (value.kind() != VariantData::kObject) return false;
        IUnknown* object = unknownOf(value);
        // Refused before anything is stored, so the slot keeps its old object when the new one
        // lacks the interface.
        if (!object || !answers(object, *objectInterface(property))) return false;
        objects[objectSlot(property)].assign(object);
        invalidate(Rect(0, 0, frame.width(), frame.height()));
        return true;
    }
    default:
        if (!isNumberProperty(property)) return false;
        if (value.kind() == VariantData::kInt) {
            numbers[property] = value.intValue;
        } else if (value.kind() == VariantData::kFloat && std::isfinite(value.floatValue) &&
                   std::fabs(value.floatValue) < 9.2e18) {
            // Drops the fraction, so 2.9 becomes 2. The bound above stays just inside the 64-bit
            // range, beyond which the conversion would be undefined; infinities and values that
            // are not numbers are refused as well.
            numbers[property] = static_cast<std::int64_t>(value.floatValue);
        } else {
            return false;
        }
        return true;
    }
}

std::int64_t NativeView::numberProperty(std::int32_t property) const {
    auto found = numbers.find(property);
    return found == numbers.end() ? 0 : found->second;
}

std::string NativeView::textUtf8(std::int32_t property) const {
    // The range check guards the array, which is indexed by the property number itself.
    if (property < kViewName || property > kViewText || !texts[property]) return {};
    const IString* text = texts[property].get();
    return textcodec::toValidUtf8(
        std::u16string_view(text->getCharacters(), static_cast<std::size_t>(std::max(0, text->length()))));
}

// Size

void NativeView::setSize(const Rect& size, std::int32_t flags) {
    TZ_ASSERT_MAIN_THREAD();
    // The rectangle as asked for and the parent's size at this moment are the base that
    // followParent() works from. Limits are applied only in resize(), so this base may be larger
    // or smaller than the frame.
    laidOut = size;
    laidOutIn = parent ? Point(parent->frame.width(), parent->frame.height()) : Point();
    resize(size, flags);
}

// Needs a parent. resize() calls it for each child that has an attachment, after the parent's own
// frame has changed.
void NativeView::followParent(std::int32_t flags) {
    const std::int64_t sizing = numberProperty(kViewSizing);
    // From where the view was put and the parent's size then, so that sizes come back exactly.
    const auto follow = [sizing](std::int32_t& low, std::int32_t& high, std::int32_t grown,
                                 std::int32_t lowEdge, std::int32_t highEdge, std::int32_t centre) {
        // A side from 10 to 110 in a parent that grew from 200 to 260 moves to 40 to 140 when
        // centred. Attached at both edges it stretches to 10 to 170, at the high edge alone it
        // shifts to 70 to 170, and otherwise it stays.
        if (sizing & centre) {
            low += grown / 2;
            high += grown / 2;
        } else if (sizing & highEdge) {
            if ((sizing & lowEdge) == 0) low += grown;
            high += grown;
        }
    };
    if (sizing & kAttachGrow) {
        const auto ratio = [](std::int32_t now, std::int32_t then) {
            // A parent that had no extent gives no ratio, so the view keeps its size on that axis.
            return then > 0 ? double(now) / double(then) : 1.0;
        };
        const double sx = ratio(parent->frame.width(), laidOutIn.x);
        const double sy = ratio(parent->frame.height(), laidOutIn.y);
        const auto scaled = [](std::int32_t at, double by) {
            return static_cast<std::int32_t>(std::lround(at * by));
        };
        // Every edge is scaled, position included: 10 to 110 at a ratio of 1.3 becomes 13 to 143.
        resize(Rect(scaled(laidOut.left, sx), scaled(laidOut.top, sy), scaled(laidOut.right, sx),
                    scaled(laidOut.bottom, sy)),
               flags);
        return;
    }
    Rect next = laidOut;
    follow(next.left, next.right, parent->frame.width() - laidOutIn.x, kAttachLeft, kAttachRight,
           kAttachHCentre);
    follow(next.top, next.bottom, parent->frame.height() - laidOutIn.y, kAttachTop, kAttachBottom,
           kAttachVCentre);
    // resize() and not setSize(), which would replace the base with the followed rectangle and let
    // rounding add up from one size to the next.
    resize(next, flags);
}

void NativeView::resize(const Rect& size, std::int32_t flags) {
    Rect next = size;
    // The limits move the right and bottom edges; the top left corner stays where it was asked
    // for.
    next.right = next.left + clampSide(size.width(), minimum.x, maximum.x);
    next.bottom = next.top + clampSide(size.height(), minimum.y, maximum.y);
    // Nothing changed, so there is no repaint, no event and no call to the back end.
    if (next == frame) return;
    invalidate(Rect(0, 0, frame.width(), frame.height())); // where it was
    const bool resized = next.width() != frame.width() || next.height() != frame.height();
    frame = next;
    if (resized) {
        const std::vector<ObjectRef<NativeView>> following = children; // a child's handler may change them
        // A handler of an earlier child may have removed this one, so its parent is checked again.
        // Children without an attachment keep their frame.
        for (const ObjectRef<NativeView>& child : following)
            if (child->parent == this && (child->numberProperty(kViewSizing) & kAttachAny) != 0)
                child->followParent(flags);
        // Runs once the children have their new places, which lets the scroll view correct its
        // position against the final sizes.
        sizeFollowed();
    }
    if (window) {
        ZorvGetGUI().getBackend().setWindowRect(window->id, frame);
        if (resized) {
            // The old surface has the wrong size, and the areas noted so far refer to it, so both
            // go and the whole window is noted for painting.
            window->surface.reset();
            window->invalid.clear();
            addInvalid(Rect(0, 0, frame.width(), frame.height()));
        }
    }
    invalidate(Rect(0, 0, frame.width(), frame.height()));
    // The children have followed and the frame is final by now, so a handler of the event sees the
    // finished layout.
    if ((flags & kSizeAnnounce) == 0) return;
    ViewEvent sized(ViewEvent::kSized);
    sized.rect = frame;
    dispatch(sized);
    signalNamed("sizeChanged");
}

void NativeView::shiftTo(const Point& topLeft) {
    TZ_ASSERT_MAIN_THREAD();
    const std::int32_t dx = topLeft.x - frame.left;
    const std::int32_t dy = topLeft.y - frame.top;
    if (dx == 0 && dy == 0) return;
    // The base moves along with the frame, otherwise the next change of the parent's size would
    // put the view back where it was before the shift.
    laidOut.offset(dx, dy);
    // No flags, so a shift such as scrolling sends no size event.
    resize(frame.offsetBy(dx, dy), 0);
}

void NativeView::getSizeLimits(Point& min, Point& max) const {
    TZ_ASSERT_MAIN_THREAD();
    min = minimum;
    max = maximum;
}

void NativeView::setSizeLimits(const Point& min, const Point& max) {
    TZ_ASSERT_MAIN_THREAD();
    // Negative minimums become 0, and a maximum below the minimum is raised to it.
    minimum = Point(std::max(0, min.x), std::max(0, min.y));
    maximum = Point(std::max(minimum.x, max.x), std::max(minimum.y, max.y));
    // Sets the present frame again, which brings it within the new limits at once.
    setSize(frame, kSizeAnnounce);
}

void NativeView::setVisible(bool show) {
    TZ_ASSERT_MAIN_THREAD();
    if (show == visible) return;
    // invalidate() ignores hidden views, so a view being hidden has to mark its area before the
    // flag changes, and one being shown after it.
    if (!show) invalidate(Rect(0, 0, frame.width(), frame.height()));
    visible = show;
    if (show) invalidate(Rect(0, 0, frame.width(), frame.height()));
}

// Invalidation

void NativeView::addInvalid(Rect rect) {
    if (!window || rect.isEmpty()) return;
    auto& areas = window->invalid;
    // Join every area the new one touches, until none does; many small areas become their bounds.
    for (bool joined = true; joined;) {
        joined = false;
        for (auto it = areas.begin(); it != areas.end(); ++it) {
            // Grown by one on each side so that areas that only share an edge join as well, such
            // as 0 to 10 and 10 to 20.
            const Rect grown(it->left - 1, it->top - 1, it->right + 1, it->bottom + 1);
            if (grown.intersects(rect)) {
                rect.join(*it);
                areas.erase(it);
                joined = true;
                // The erase invalidated the iterator, and the larger area may now touch some that
                // were already passed, so the search starts again.
                break;
            }
        }
    }
    areas.push_back(rect);
    if (areas.size() > 16) {
        Rect all;
        for (const Rect& area : areas)
            all.join(area);
        areas.assign(1, all);
    }
}

void NativeView::invalidate(const Rect& rect) {
    TZ_ASSERT_MAIN_THREAD();
    Rect area = rect;
    // Clipped to the view itself first. Anything wholly outside has no effect.
    if (!area.intersect(Rect(0, 0, frame.width(), frame.height()))) return;
    // Up to the window, clipped by every view on the way.
    const NativeView* view = this;
    while (view->parent) {
        if (!view->visible) return;
        // Into the parent's coordinates: 0 to 10 in a view whose left edge is at 20 becomes 20 to
        // 30.
        area.offset(view->frame.left, view->frame.top);
        view = view->parent;
        if (!area.intersect(Rect(0, 0, view->frame.width(), view->frame.height()))) return;
    }
    // Without a window at the top there is no list to note the area in, so a detached tree drops
    // it.
    if (view->window && view->visible) const_cast<NativeView*>(view)->addInvalid(area);
}

void NativeView::redraw(const Rect& rect) {
    TZ_ASSERT_MAIN_THREAD();
    invalidate(rect);
    NativeView* root = rootView();
    // Draws now instead of leaving it to a later pass. A tree without a window is not drawn.
    if (root->window) gui_internal::drawWindow(root);
}

// Tree

IView* NativeView::getChild(std::int32_t index) const {
    TZ_ASSERT_MAIN_THREAD();
    // The pointer returned below carries no reference of its own.
    if (index < 0 || index >= countChildren()) return nullptr;
    return children[static_cast<std::size_t>(index)].get();
}

bool NativeView::addChild(IView* child) { return adopt(countChildren(), child); }

bool NativeView::insertChild(std::int32_t index, IView* child) {
    // An index outside the list is brought to its nearest end and not refused.
    return adopt(std::clamp(index, 0, countChildren()), child);
}

bool NativeView::adopt(std::int32_t index, IView* child) {
    TZ_ASSERT_MAIN_THREAD();
    NativeView* view = from(child);
    // Refuses foreign views, views that already have a parent, windows, and this view itself or
    // one of its ancestors, which would close the tree into a ring.
    if (!view || view->parent || view->window || view->contains(this)) return false;
    children.insert(children.begin() + index, ObjectRef<NativeView>(view));
    view->parent = this;
    // The parent's size on joining is the base from which the view follows later changes.
    view->laidOutIn = Point(frame.width(), frame.height());
    // After the links are set, so handlers of the event find the view already in the tree.
    view->sendTree(ViewEvent::kAttached);
    view->invalidate(Rect(0, 0, view->frame.width(), view->frame.height()));
    return true;
}

bool NativeView::removeChild(IView* child) {
    TZ_ASSERT_MAIN_THREAD();
    NativeView* view = from(child);
    auto found = std::find_if(children.begin(), children.end(),
                              [view](const ObjectRef<NativeView>& c) { return c.get() == view; });
    // A null or foreign child gives a null view and ends here.
    if (!view || found == children.end()) return false;
    ObjectRef<NativeView> keep = *found; // alive until the events are out
    // While the parent is still set, since the area reaches the window only through it.
    view->invalidate(Rect(0, 0, view->frame.width(), view->frame.height()));
    view->sendTree(ViewEvent::kRemoved);
    gui_internal::viewDetached(view);
    // The list may have changed during the events.
    found = std::find_if(children.begin(), children.end(),
                         [view](const ObjectRef<NativeView>& c) { return c.get() == view; });
    if (found != children.end()) children.erase(found);
    // Last of all, so that handlers of the removal event can still reach the parent and the
    // window.
    view->parent = nullptr;
    return true;
}

void NativeView::sendTree(std::int32_t type) {
    ObjectRef<NativeView> keep(this);
    ViewEvent event(type);
    // Each view gets its own direct parent, not the one at which the tree was joined or taken
    // apart.
    event.object = static_cast<IView*>(parent);
    dispatch(event);
    // A view hears of the change before its children do.
    const auto list = children; // the events may change the children
    for (const auto& child : list)
        child->sendTree(type);
}

bool NativeView::addLayer(NativeView* popup, std::uint32_t flags) {
    TZ_ASSERT_MAIN_THREAD();
    // Only a window takes popups, and only views that are not in a tree and are not windows
    // themselves.
    if (!window || !popup || popup->parent || popup->window || popup == this) return false;
    window->layers.push_back(PopupLayer{ObjectRef<NativeView>(popup), flags});
    // The popup gets a parent but no place among the children. Its coordinates and repaints go
    // through the window, while findViewAt(), which walks the children, does not find it.
    popup->parent = this;
    popup->sendTree(ViewEvent::kAttached);
    popup->invalidate(Rect(0, 0, popup->frame.width(), popup->frame.height()));
    return true;
}

bool NativeView::removeLayer(NativeView* popup) {
    TZ_ASSERT_MAIN_THREAD();
    if (!window || !popup) return false;
    const auto find = [this, popup]() TZ_REQUIRES(theMainThread) {
        return std::find_if(window->layers.begin(), window->layers.end(),
                            [popup](const PopupLayer& layer) { return layer.view.get() == popup; });
    };
    auto found = find();
    if (found == window->layers.end()) return false;
    // The list may hold the last reference, and the popup is still used after it is erased.
    ObjectRef<NativeView> keep(popup);
    popup->invalidate(Rect(0, 0, popup->frame.width(), popup->frame.height()));
    popup->sendTree(ViewEvent::kRemoved);
    gui_internal::viewDetached(popup);
    found = find(); // the events may have changed the layers
    if (found != window->layers.end()) window->layers.erase(found);
    popup->parent = nullptr;
    return true;
}

bool NativeView::isLayer() const {
    // A popup and a child both have a parent, so only the parent's list of layers tells them
    // apart.
    if (!parent || !parent->window) return false;
    const auto& layers = parent->window->layers;
    return std::any_of(layers.begin(), layers.end(),
                       [this](const PopupLayer& layer) { return layer.view.get() == this; });
}

bool NativeView::contains(const NativeView* view) const {
    // Walks up from the given view, so a view contains itself, a window contains its popups, and
    // null is contained in nothing.
    for (; view; view = view->parent)
        if (view == this) return true;
    return false;
}

IView* NativeView::findViewAt(const Point& where, bool deep) const {
    TZ_ASSERT_MAIN_THREAD();
    if (!visible || !Rect(0, 0, frame.width(), frame.height()).contains(where)) return nullptr;
    // From the last child to the first, so that of two overlapping children the later one is
    // found.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        const NativeView* child = it->get();
        if (!child->visible || !child->frame.contains(where)) continue;
        // Without deep the search stops at the direct child.
        if (!deep) return const_cast<NativeView*>(child);
        return child->findViewAt(Point(where.x - child->frame.left, where.y - child->frame.top), true);
    }
    // No child lies under the point, so the view itself is the answer.
    return const_cast<NativeView*>(this);
}

NativeView* NativeView::rootView() {
    NativeView* view = this;
    while (view->parent)
        view = view->parent;
    return view;
}

const NativeView* NativeView::rootView() const {
    const NativeView* view = this;
    while (view->parent)
        view = view->parent;
    return view;
}

// Coordinates

Point NativeView::offsetInWindow() const {
    Point offset;
    // The root's own position is left out, as it is the window's place on the screen. A view at
    // (5, 5) in a panel at (20, 30) gives (25, 35), whatever the window's position.
    for (const NativeView* view = this; view->parent; view = view->parent)
        offset.offset(view->frame.topLeft());
    return offset;
}

Point NativeView::windowToView(const Point& where) const {
    TZ_ASSERT_MAIN_THREAD();
    const Point offset = offsetInWindow();
    return Point(where.x - offset.x, where.y - offset.y);
}

Point NativeView::viewToWindow(const Point& where) const {
    TZ_ASSERT_MAIN_THREAD();
    return Point(where).offset(offsetInWindow());
}

Point NativeView::viewToScreen(const Point& where) const {
    TZ_ASSERT_MAIN_THREAD();
    Point screen = viewToWindow(where);
    const NativeView* root = rootView();
    // With the window at (100, 100), an offset of (25, 35) becomes (125, 135) on the screen. A
    // root that is no window has no place there, so nothing is added.
    if (root->window) screen.offset(root->frame.topLeft());
    return screen;
}

Point NativeView::screenToView(const Point& where) const {
    TZ_ASSERT_MAIN_THREAD();
    Point local = where;
    const NativeView* root = rootView();
    // Undoes viewToScreen(): first the window's position, then the offsets of the views in
    // between.
    if (root->window) local.offset(-root->frame.left, -root->frame.top);
    return windowToView(local);
}

float NativeView::getContentScale() const {
    TZ_ASSERT_MAIN_THREAD();
    const NativeView* root = rootView();
    return root->window ? root->window->scale : 1.0f;
}

IView* NativeView::getWindow() const {
    TZ_ASSERT_MAIN_THREAD();
    const NativeView* root = rootView();
    return root->window ? const_cast<NativeView*>(root) : nullptr;
}

std::int32_t ZorvGetWindowFlag(const IView* window) {
    TZ_ASSERT_MAIN_THREAD();
    const NativeView* view = NativeView::from(const_cast<IView*>(window));
    // A view that is not a window reads as 0, the same as a window whose flag is 0.
    return view && view->windowState() ? view->windowState()->flag : 0;
}

std::int32_t ZorvSetWindowFlag(IView* window, std::int32_t flag) {
    TZ_ASSERT_MAIN_THREAD();
    NativeView* view = NativeView::from(window);
    if (!view || !view->windowState()) return 0;
    // Returns the flag that was set before.
    return std::exchange(view->windowState()->flag, flag);
}

void NativeView::makeWindow(WindowId id, float scale) {
    // With this state the view counts as a window: invalidate() begins to note areas and
    // addLayer() accepts popups.
    window = std::make_unique<WindowState>();
    window->id = id;
    window->scale = scale;
}

// Events

bool NativeView::handleDefault(GUIEvent& event) {
    TZ_ASSERT_MAIN_THREAD();
    // Tested before the casts below, which take the event's class at its word.
    if (!isKnownEvent(event)) return false;
    switch (event.eventClass) {
    case kMouseEvent:
        if (event.type == MouseEvent::kDown)
            return gui_internal::beginPress(this, static_cast<MouseEvent&>(event));
        return false;
    case kWheelEvent:
        return handleWheel(static_cast<WheelEvent&>(event));
    case kViewEvent:
        if (event.type == ViewEvent::kDraw) drawContent(static_cast<ViewEvent&>(event));
        // View events count as handled even when there was nothing to do for them.
        return true;
    case kColorSchemeEvent:
        return true;
    default:
        return false;
    }
}

void NativeView::drawContent(const ViewEvent& event) {
    if (!event.port) return;
    Color back; // transparent: nothing of its own
    // Without a style object, or with one that names no such colour, the background stays
    // transparent.
    if (IUnknown* object = objects[objectSlot(kViewVisualStyle)].get())
        if (const ObjectRef<IVisualStyle> style = adoptRef(tz::queryInterface<IVisualStyle>(object)))
            back = style->getColor("backcolor", back);
    const RectF box(0, 0, static_cast<float>(frame.width()), static_cast<float>(frame.height()));
    // A window shows black where nothing is painted.
    if (window && back.alpha < 255) event.port->fillRect(box, Brush(kColorBlack));
    if (back.alpha > 0) event.port->fillRect(box, Brush(back));
}

bool NativeView::isPressInsideContent(const MouseEvent& event) const {
    TZ_ASSERT_MAIN_THREAD();
    return event.eventClass == kMouseEvent && event.type == MouseEvent::kDown &&
           Rect(0, 0, frame.width(), frame.height()).contains(event.position);
}

bool NativeView::dispatch(GUIEvent& event) {
    // Both references last until the call returns. With a controller set, handleDefault() is not
    // called from here, so the default handling happens only if the controller asks for it.
    ObjectRef<IViewController> held = controller; // the handler may replace the controller
    ObjectRef<NativeView> keep(this);
    return held ? held->handleEvent(event) : handleDefault(event);
}

void NativeView::setController(IViewController* next) {
    TZ_ASSERT_MAIN_THREAD();
    controller.assign(next);
}

// Subject

void NativeView::addObserver(IObserver* observer) { ZorvGetSignalHandler().addObserver(this, observer); }
void NativeView::removeObserver(IObserver* observer) {
    ZorvGetSignalHandler().removeObserver(this, observer);
}
void NativeView::signal(IMessage& message) { ZorvGetSignalHandler().signal(this, message); }
void NativeView::deferSignal(IMessage* message) { ZorvGetSignalHandler().deferSignal(this, message); }

void NativeView::signalNamed(const char* id) {
    ObjectRef<IMessage> message = adoptRef(ZorvCreateMessage(id));
    if (message) ZorvGetSignalHandler().signal(this, *message);
}

// Scroll view

ScrollView::ScrollView() = default;

ScrollView::~ScrollView() {
    // The GUI was given the address of a member, so the task has to be withdrawn before the member
    // goes away.
    if (animation.running) ZorvGetGUI().removeIdleTask(&animation);
}

tresult ScrollView::queryInterface(const UID& iid, void** out) {
    // The interfaces are separate bases with addresses of their own, hence the casts. Unlike
    // kSelfIID in the base class, these answers add a reference that the caller releases.
    if (out && iid == IScrollView::iid) {
        *out = static_cast<IScrollView*>(this);
        retain();
        return kResultOk;
    }
    if (out && iid == IScrollPositionSource::iid) {
        *out = static_cast<IScrollPositionSource*>(this);
        retain();
        return kResultOk;
    }
    return NativeView::queryInterface(iid, out);
}

void ScrollView::setSize(const Rect& size, std::int32_t flags) {
    const Rect before = getSize();
    NativeView::setSize(size, flags);
    const Rect after = getSize();
    if (after.width() != before.width() || after.height() != before.height()) signalNamed("sizeChanged");
}

void ScrollView::addPositionListener(IScrollPositionListener* listener) {
    TZ_ASSERT_MAIN_THREAD();
    // The list holds plain pointers without references, so a listener has to remove itself before
    // it is destroyed. Null and repeated listeners are ignored.
    if (listener && std::find(listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back(listener);
}

void ScrollView::removePositionListener(IScrollPositionListener* listener) {
    TZ_ASSERT_MAIN_THREAD();
    listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
}

Rect ScrollView::getVisibleArea() const {
    const Rect size = getSize();
    return Rect(0, 0, size.width(), size.height());
}

Point ScrollView::getScrollPosition() const {
    TZ_ASSERT_MAIN_THREAD();
    const auto& list = childViews();
    // The first child is the content and its top left corner is the position, so scrolling down by
    // 100 reads as y = -100.
    return list.empty() ? Point() : list.front()->getSize().topLeft();
}

void ScrollView::place(const Point& position, bool byProgram) {
    const auto& list = childViews();
    if (list.empty()) return;
    ObjectRef<NativeView> content(list.front().get());
    // No change means no listener call and no signal.
    if (content->getSize().topLeft() == position) return;
    content->shiftTo(position);
    // Listeners first, so that an observer of the update knows who moved. A copy: a listener may remove
    // itself while it is told.
    const std::vector<IScrollPositionListener*> told = listeners;
    // An earlier listener may have removed this one and it may be gone by now, so the live list is
    // asked before each call.
    for (IScrollPositionListener* listener : told)
        if (std::find(listeners.begin(), listeners.end(), listener) != listeners.end())
            listener->scrollPositionChanged(content.get(), byProgram);
    signalNamed("onScrollUpdate");
}

void ScrollView::moveTo(const Point& position) {
    TZ_ASSERT_MAIN_THREAD();
    // A direct move takes over from a running animation, whose next step would otherwise pull the
    // content away again.
    if (animation.running) {
        animation.running = false;
        ZorvGetGUI().removeIdleTask(&animation);
    }
    // The position is used as given; callers that need it kept inside the content pass it through
    // within() first.
    place(position, true);
}

void ScrollView::scrollTo(const Point& position, double duration, double speed) {
    TZ_ASSERT_MAIN_THREAD();
    const Point from = getScrollPosition();
    const double distance = std::hypot(double(position.x - from.x), double(position.y - from.y));
    double seconds = std::isfinite(duration) ? std::max(0.0, duration) : 0.0;
    // The longer time wins: a distance of 300 at a speed of 1000 needs 0.3 s, so a duration of 0.2
    // becomes 0.3. The line below caps the result at 10 s.
    if (std::isfinite(speed) && speed > 0) seconds = std::max(seconds, distance / speed);
    seconds = std::min(seconds, 10.0);
    if (distance == 0 || seconds <= 0) {
        moveTo(position);
        return;
    }
    // A new target while an animation runs starts from where the content is now, and sends no
    // second begin signal.
    animation.from = from;
    animation.to = position;
    animation.start = ZorvGetSystemTicks();
    // At least 1 ms, because step() divides by the length.
    animation.length = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::lround(seconds * 1000)));
    if (!animation.running) {
        animation.running = true;
        ZorvGetGUI().addIdleTask(&animation);
        signalNamed("onScrollBegin");
    }
}

void ScrollView::step() {
    if (!animation.running) return;
    // Listeners and observers told from place() may drop the last other reference to this view.
    ObjectRef<NativeView> keep(this);
    const double t =
        std::clamp(double(ZorvGetSystemTicks() - animation.start) / double(animation.length), 0.0, 1.0);
    // Fast at first, then slowing down: halfway through the time it is 1 - 0.125 = 0.875, so a
    // scroll from 0 to -400 is already at -350.
    const double eased = 1 - (1 - t) * (1 - t) * (1 - t); // ease out
    const auto along = [eased](std::int32_t a, std::int32_t b) {
        return static_cast<std::int32_t>(std::lround(a + (b - a) * eased));
    };
    place(Point(along(animation.from.x, animation.to.x), along(animation.from.y, animation.to.y)), true);
    // running is looked at again because a listener may have called moveTo() during place(), which
    // has already ended the animation.
    if (t >= 1 && animation.running) {
        animation.running = false;
        ZorvGetGUI().removeIdleTask(&animation);
        signalNamed("onScrollEnd");
    }
}

ScrollView::Bars ScrollView::bars() const {
    Bars shown;
    const auto& list = childViews();
    // Bars need both a content view and the style bit that asks for them.
    if (list.empty() || (firstStyleWord(styleWords()) & kScrollViewShowsBars) == 0) return shown;
    const Rect content = list.front()->getSize();
    const Rect size = getSize();
    // Measured against the full size, as the bars lie over the content and take no room from it.
    const bool across = content.width() > size.width();
    const bool down = content.height() > size.height();
    if (across)
        shown.across = Rect(0, size.height() - kBarSize, size.width() - (down ? kBarSize : 0), size.height());
    if (down)
        shown.down = Rect(size.width() - kBarSize, 0, size.width(), size.height() - (across ? kBarSize : 0));
    return shown;
}

Rect ScrollView::thumb(const Rect& track, bool horizontal, std::int32_t position, std::int32_t content,
                       std::int32_t visible) {
    const std::int32_t length = horizontal ? track.width() : track.height();
    // At least 1, since it is a divisor below.
    const std::int32_t hidden = std::max(1, content - visible);
    // The thumb is to its track as the visible part is to the content: a track of 200 with 200 of
    // 800 visible gives 50, unless the minimum of two bar widths is larger. That minimum is itself
    // held to the track's length, so the clamp's limits stay in order.
    const std::int32_t size =
        std::clamp(static_cast<std::int32_t>(std::lround(double(length) * visible / std::max(1, content))),
                   std::min(length, 2 * kBarSize), length);
    // Positions are zero or negative, hence the sign. With a thumb of 50 and 600 hidden, a
    // position of -300 puts it at 150 * 300 / 600 = 75.
    const auto at = static_cast<std::int32_t>(std::lround(double(length - size) * -position / hidden));
    return horizontal ? Rect(track.left + at, track.top, track.left + at + size, track.bottom)
                      : Rect(track.left, track.top + at, track.right, track.top + at + size);
}

IView* ScrollView::findViewAt(const Point& where, bool deep) const {
    TZ_ASSERT_MAIN_THREAD();
    const Bars shown = bars();
    // The bars lie above the content, so a point on them belongs to the scroll view even where a
    // child is underneath.
    if (isVisible() && (shown.across.contains(where) || shown.down.contains(where)))
        return const_cast<ScrollView*>(this);
    return NativeView::findViewAt(where, deep);
}

bool ScrollView::handleDefault(GUIEvent& event) {
    TZ_ASSERT_MAIN_THREAD();
    if (event.eventClass == kMouseEvent && event.type == MouseEvent::kDown) {
        const Bars shown = bars();
        const Point at = static_cast<MouseEvent&>(event).position;
        const bool across = shown.across.contains(at);
        if (across || shown.down.contains(at)) {
            // The thumb's middle comes to the press.
            const Rect content = childViews().front()->getSize();
            const Rect visible = getVisibleArea();
            const Rect track = across ? shown.across : shown.down;
            const Rect now = thumb(track, across, across ? content.left : content.top,
                                   across ? content.width() : content.height(),
                                   across ? visible.width() : visible.height());
            const std::int32_t length = across ? track.width() : track.height();
            const std::int32_t size = across ? now.width() : now.height();
            const std::int32_t hidden =
                across ? content.width() - visible.width() : content.height() - visible.height();
            // The inverse of thumb(): a press at 100 on a track of 200 with a thumb of 50 gives
            // (100 - 25) / 150 = 0.5, and with 600 hidden the content goes to -300. A thumb as
            // long as its track leaves no way to travel and gives 0.
            const double share =
                length > size
                    ? std::clamp(double((across ? at.x - track.left : at.y - track.top) - size / 2) /
                                     (length - size),
                                 0.0, 1.0)
                    : 0.0;
            const auto to = static_cast<std::int32_t>(-std::lround(share * hidden));
            // Only the pressed bar's axis changes; the other keeps the content's present position.
            moveTo(within(across ? Point(to, content.top) : Point(content.left, to)));
            invalidate(getVisibleArea());
            return true;
        }
    }
    return NativeView::handleDefault(event);
}

// Takes its rectangles from the same bars() and thumb() as handleDefault(), so the bars are drawn
// where a press finds them.
void ScrollView::drawOverChildren(IGraphicsPort& port) {
    const Bars shown = bars();
    const auto& list = childViews();
    if (list.empty()) return;
    const Rect content = list.front()->getSize();
    const Rect visible = getVisibleArea();
    const auto draw = [&](const Rect& track, bool horizontal) {
        if (track.isEmpty()) return;
        port.fillRect(RectF(track), Brush(Color(0, 0, 0, 150)));
        const Rect place = thumb(track, horizontal, horizontal ? content.left : content.top,
                                 horizontal ? content.width() : content.height(),
                                 horizontal ? visible.width() : visible.height());
        const RectF inset(static_cast<float>(place.left) + 2, static_cast<float>(place.top) + 2,
                          static_cast<float>(place.right) - 2, static_cast<float>(place.bottom) - 2);
        port.fillRoundRect(inset, 4, 4, Brush(Color(0xD0, 0xD0, 0xD8, 220)));
    };
    draw(shown.across, true);
    draw(shown.down, false);
}

Point ScrollView::within(Point position) const {
    const auto& list = childViews();
    if (list.empty()) return position;
    const Rect content = list.front()->getSize();
    const Rect visible = getVisibleArea();
    // With 200 visible of 800 the range is -600 to 0. Content smaller than the view makes the
    // lower bound 0 too, which pins it to the top left.
    position.x = std::clamp(position.x, std::min(0, visible.width() - content.width()), 0);
    position.y = std::clamp(position.y, std::min(0, visible.height() - content.height()), 0);
    return position;
}

void ScrollView::sizeFollowed() {
    const auto& list = childViews();
    if (list.empty()) return;
    const Point position = list.front()->getSize().topLeft();
    // A view grown from 200 to 300 over content of 800 allows only -500, so content at -600 moves
    // back by 100 and no empty strip shows at its end.
    const Point inside = within(position);
    if (inside == position) return;
    // The view is scrolled no further than its content reaches; a scroll under way goes on from there.
    place(inside, true);
}

bool ScrollView::handleWheel(WheelEvent& event) {
    const auto& list = childViews();
    if (list.empty()) return false;
    const Rect content = list.front()->getSize();
    // Only the size of the movement is used, as the direction comes from the event. One wheel step
    // is 40 points, so a delta of 1.5 gives 60.
    const float travel = (event.flags & WheelEvent::kContinuous) ? std::fabs(event.continuousDelta)
                                                                 : 40.0f * std::fabs(event.delta);
    const auto step = static_cast<std::int32_t>(std::lround(travel));
    Point position = content.topLeft();
    switch (event.direction) {
    case WheelEvent::kUp:
        // Wheel up moves the content down, towards position 0.
        position.y += step;
        break;
    case WheelEvent::kDown:
        position.y -= step;
        break;
    case WheelEvent::kLeft:
        position.x += step;
        break;
    default:
        position.x -= step;
        break;
    }
    position = within(position);
    // At the end of the content the event is reported as not handled, and a running animation is
    // left alone.
    if (position == content.topLeft()) return false;
    if (animation.running) {
        animation.running = false;
        ZorvGetGUI().removeIdleTask(&animation);
    }
    // False marks this as a move by the user, while moveTo(), step() and sizeFollowed() report
    // theirs as made by the program.
    place(position, false);
    return true;
}

} // namespace tz
