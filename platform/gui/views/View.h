// IView: the native view of the GUI (properties, size, children, invalidation, coordinates, default event
// handling); views are also subjects ("sizeChanged", "destroyed").
#pragma once

#include "platform/base/Unknown.h"
#include "platform/base/VariantData.h"
#include "platform/gui/graphics/GraphicsTypes.h"
#include "platform/gui/views/Events.h"

#include <climits>
#include <cstdint>

namespace tz {

/** Numbered properties of a native view. Texts are string values; the style a 64-bit integer; the
    object properties hold an object value answering the named interface (an empty value clears them);
    the number properties take integers or doubles (truncated) and read as integers. */
enum ViewProperty : std::int32_t {
    kViewName = 0,        // text
    kViewTitle = 1,       // text
    kViewText = 2,        // text
    kViewStyle = 3,       // integer: first style word in the low 32 bits, second in the high 32 bits
    kViewTheme = 4,       // object answering ITheme
    kViewVisualStyle = 5, // object answering IVisualStyle
    kViewSizing = 7,      // number: how the view follows its parent's size (ViewSizing)
    kViewValue = 10,      // number
    kViewTooltips = 12,   // number (stored only)
    kViewHover = 13,      // number: the tooltip switch (non-zero: the view gets tooltip events)
    kViewTooltipSwitch = 13,
    kViewObject15 = 15, // object answering kViewObject15Interface
    kViewDrawable = 16, // object answering IDrawable (Sprite.h): what a sprite's view draws; other views
                        // have no such property
};

inline constexpr UID kViewObject15Interface{0x297AC812, 0x2B1B, 0x4C61, 0xBE, 0xBC, 0x03,
                                            0x07,       0x4A,   0xD0,   0x4B, 0xFA};

/** Bits of the first style word the views themselves read. */
enum ViewStyle : std::uint32_t {
    /** Callers that update the view redraw it at once instead of invalidating it. */
    kViewStyleDirectUpdate = 0x10,
};

/** The style property's value from the two style words, both taken as unsigned: a first word with its top
    bit set does not spill into the second. */
constexpr std::int64_t packViewStyle(std::uint32_t first, std::uint32_t second) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(second) << 32) | first);
}
constexpr std::uint32_t firstStyleWord(std::int64_t style) { return static_cast<std::uint32_t>(style); }
constexpr std::uint32_t secondStyleWord(std::int64_t style) {
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(style) >> 32);
}

/** Bits of the sizing property: the parent's edges a view keeps its distance to while the parent changes
    size. Left and right: its width follows; right alone: it moves with the right edge; neither: it stays
    where it is; centre: it keeps its place to the parent's middle. Top and bottom likewise. 0x40 and 0x80
    belong to the views themselves (a meter's automatic size). */
enum ViewSizing : std::int32_t {
    kAttachLeft = 1,
    kAttachTop = 2,
    kAttachRight = 4,
    kAttachBottom = 8,
    kAttachAll = kAttachLeft | kAttachTop | kAttachRight | kAttachBottom,
    kAttachHCentre = 0x10,
    kAttachVCentre = 0x20,
    /** Place and size follow the parent's size in proportion, along each side: the controls of a page
        made for one size fill a larger screen and keep to a smaller one. */
    kAttachGrow = 0x100,
    kAttachAny = kAttachAll | kAttachHCentre | kAttachVCentre | kAttachGrow,
};

/** First style word of a scroll view: it shows bars where its content reaches past it, and a press on a
    bar scrolls the content to that place (a window that scrolls its form below the form's minimum). */
constexpr std::uint32_t kScrollViewShowsBars = 0x1;

/** Flags of IView::setSize. */
enum SizeFlags : std::int32_t {
    /** Announce the change: the controller gets the size event and observers "sizeChanged". Without it
        the size changes quietly (layout in progress). Either way the old and new areas are redrawn. */
    kSizeAnnounce = 1,
};

inline constexpr std::int32_t kNoSizeLimit = INT32_MAX;

/** A native view. All coordinates are points: a view's own coordinates start at its top-left corner; its
    size rectangle lies in its parent's coordinates (left and top are its offset there); window
    coordinates are those of the top view of the tree; screen coordinates add the window's place. The
    content scale maps points to pixels only when drawing. Views handed out (parent, children, view at a
    point, window) carry no reference for the caller: the tree keeps them alive. Main thread only. */
class IView : public IUnknown {
public:
    static constexpr UID iid{0xF5B09F71, 0x6F3F, 0x4F03, 0xA5, 0x4A, 0xB2, 0x49, 0xB8, 0x29, 0x62, 0xD6};

    /** Fills out (which must be empty) with the property as an owned value; false, out left empty, for a
        number the view does not have. An unset text reads as the empty text, an unset object as empty. */
    virtual bool getProperty(VariantData& out, std::int32_t property) const = 0;
    /** False, nothing changed, for a number the view does not have or a value of the wrong kind (or an
        object without the property's interface). The view retains what it keeps. */
    virtual bool setProperty(std::int32_t property, const VariantData& value) = 0;

    /** The size rectangle (in the parent's coordinates). */
    virtual Rect getSize() const = 0;
    /** Sets the size rectangle, kept within the limits; flags are SizeFlags. Children with sizing bits
        follow a change of width or height with the same flags. */
    virtual void setSize(const Rect& size, std::int32_t flags) = 0;
    virtual void getSizeLimits(Point& minimum, Point& maximum) const = 0;
    /** The width and height stay within minimum and maximum (kNoSizeLimit: none); applied at once. */
    virtual void setSizeLimits(const Point& minimum, const Point& maximum) = 0;
    virtual bool isVisible() const = 0;
    /** A hidden view and its children neither draw nor take input. */
    virtual void setVisible(bool visible) = 0;

    /** Marks the part of rect inside the view for the next drawing pass. */
    virtual void invalidate(const Rect& rect) = 0;
    /** Draws the part of rect inside the view now (with whatever else the window had invalid). */
    virtual void redraw(const Rect& rect) = 0;

    virtual IView* getParent() const = 0;
    virtual std::int32_t countChildren() const = 0;
    /** The child at index in drawing order (later ones lie over earlier ones), or null. */
    virtual IView* getChild(std::int32_t index) const = 0;
    /** Appends a child made by the GUI that has no parent; the view keeps its own reference. False for
        anything else (null, a parent already, this view or one of its parents, a foreign object). */
    virtual bool addChild(IView* child) = 0;
    /** As addChild, at index (clamped to 0 .. count). */
    virtual bool insertChild(std::int32_t index, IView* child) = 0;
    /** Takes a direct child out and drops the view's reference to it; false when it is not one. */
    virtual bool removeChild(IView* child) = 0;
    /** The topmost visible child containing the point (this view's coordinates); with deep, the deepest
        view below it; this view when no child does and the point lies inside; null outside. */
    virtual IView* findViewAt(const Point& where, bool deep) const = 0;

    virtual Point windowToView(const Point& where) const = 0;
    virtual Point viewToWindow(const Point& where) const = 0;
    virtual Point viewToScreen(const Point& where) const = 0;
    virtual Point screenToView(const Point& where) const = 0;
    /** Pixels per point of the window the view is in (1 outside a window). */
    virtual float getContentScale() const = 0;
    /** The top view of the tree when it is a window, else null. */
    virtual IView* getWindow() const = 0;

    /** The view's own handling of an event (what a controller falls back to); answers whether it took
        the event. Unknown classes and types answer false. */
    virtual bool handleDefault(GUIEvent& event) = 0;
    /** Whether the view is in a window. */
    virtual bool isAttached() const = 0;
    /** Whether a press (a mouse event of type 0) lies inside the view's content. */
    virtual bool isPressInsideContent(const MouseEvent& event) const = 0;

protected:
    ~IView() = default;
};

/** The scrolling face of the scroll view: its first child is the content, moved under the view. */
class IScrollView : public IUnknown {
public:
    static constexpr UID iid{0xB1641082, 0x7C04, 0x41F2, 0x8D, 0x20, 0x5D, 0xB8, 0x81, 0x7D, 0xF7, 0x37};

    /** The visible part of the scroll view (its own coordinates: 0, 0, width, height). */
    virtual Rect getVisibleArea() const = 0;
    /** Where the content's top-left corner lies (0 or less when scrolled). */
    virtual Point getScrollPosition() const = 0;
    /** Moves the content to position over at least `duration` seconds and at most `speed` points per
        second, on the run loop's clock; observers get "onScrollBegin", "onScrollUpdate" at each step and
        "onScrollEnd". A new scroll replaces one under way. */
    virtual void scrollTo(const Point& position, double duration, double speed) = 0;
    /** Moves the content at once, ending a scroll under way; observers get "onScrollUpdate". */
    virtual void moveTo(const Point& position) = 0;
    virtual bool isScrolling() const = 0;

protected:
    ~IScrollView() = default;
};

/** Feedback shown under a finger while a touch gesture runs (made by class identifier). */
class ITouchFeedback : public IUnknown {
public:
    static constexpr UID iid{0x2A38F2E9, 0x2AD2, 0x4C3F, 0x9C, 0x46, 0xA6, 0xDD, 0xE5, 0xBF, 0x5A, 0xE6};

    /** The view the feedback belongs to (not retained; null detaches). */
    virtual void attach(IView* view) = 0;
    /** The touch at a screen position, with the handler's flags. */
    virtual void show(const Point& screenPosition, std::uint32_t flags) = 0;
    virtual void hide() = 0;

protected:
    ~ITouchFeedback() = default;
};

} // namespace tz
