/*
 * Draws and drives the views that arrange others: a header over a column list, a row container, a
 * draggable divider, and two views that fit their children to themselves. The header keeps no
 * widths or sort state; its mouse handler and clickColumn write to the column list, and a
 * notification from that list repaints it. Containers place their children from onSize, after the
 * base class has handled the event. The children get rectangles in the container's own
 * coordinates, whereas a divider rewrites its own and its neighbours' rectangles in their common
 * parent.
 */
#include "framework/controls/itemviews/LayoutViews.h"

#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/drawing/VisualStyle.h"
#include "framework/application/gui/MouseTracker.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/views/ColumnList.h"
#include "platform/gui/views/View.h"

#include <algorithm>
#include <string>

namespace tz {

DEFINE_CLASS_ABSTRACT(ColumnHeader, UserControl, "ColumnHeader");
DEFINE_CLASS_ABSTRACT(LayoutContainer, UserControl, "LayoutContainer");
DEFINE_CLASS_ABSTRACT(Divider, UserControl, "Divider");
DEFINE_CLASS_ABSTRACT(Holder, UserControl, "Holder");
DEFINE_CLASS_ABSTRACT(Frame, UserControl, "Frame");

namespace {

RectF layoutRectF(const Rect& rect) {
    return RectF(static_cast<float>(rect.left), static_cast<float>(rect.top), static_cast<float>(rect.right),
                 static_cast<float>(rect.bottom));
}

// The view's area in its own coordinates, so the origin is zero wherever the parent has placed it.
// A control without a view gives an empty rectangle.
Rect boundsOf(const UserControl& control) {
    IView* view = control.getView();
    if (!view) return {};
    const Rect size = view->getSize();
    return Rect(0, 0, size.width(), size.height());
}

/** Resizes a column from a press near its right edge, or sorts by the header pressed and released. */
class HeaderHandler : public UserControl::MouseHandler {
public:
    using MouseHandler::MouseHandler;

    void onBegin() override {
        auto* header = static_cast<ColumnHeader*>(getControl());
        if (!header || !header->getColumns()) return;
        // The press decides what the whole gesture does: a column index here makes it a resize,
        // and -1 leaves it a possible click, settled in onEnd.
        resizing = header->findGrip(first.position.x);
        if (resizing >= 0) startWidth = header->getColumns()->getWidth(resizing);
    }
    bool onMove(std::int32_t) override {
        auto* header = static_cast<ColumnHeader*>(getControl());
        if (!header || !header->getColumns() || resizing < 0) return true;
        // The width is counted from the press, not from the previous move, so a drag past zero
        // recovers when the pointer returns. With a start width of 80 and a press at 200, x = 100
        // gives -20, held at 0, and x = 150 then gives 30. The sum is made in 64 bits so that it
        // cannot overflow before the clamp.
        const std::int64_t width =
            static_cast<std::int64_t>(startWidth) + current.position.x - first.position.x;
        header->getColumns()->setWidth(
            resizing, static_cast<std::int32_t>(std::clamp<std::int64_t>(width, 0, INT32_MAX)));
        return true;
    }
    void onEnd(bool canceled) override {
        auto* header = static_cast<ColumnHeader*>(getControl());
        // A gesture that began on a grip never sorts, even when the pointer did not move.
        if (!header || canceled || resizing >= 0) return;
        const std::int32_t column = header->findColumn(first.position.x);
        // Press and release must fall on the same header. The check for a negative column comes
        // first, because two misses would also compare equal.
        if (column >= 0 && column == header->findColumn(current.position.x)) header->clickColumn(column);
    }

private:
    std::int32_t resizing = -1;
    std::int32_t startWidth = 0;
};

class DividerHandler : public UserControl::MouseHandler {
public:
    using MouseHandler::MouseHandler;
    bool onMove(std::int32_t) override {
        auto* divider = static_cast<Divider*>(getControl());
        if (!divider) return false;
        const std::int32_t wanted = current.position.x - first.position.x - moved;
        moved += divider->moveBy(wanted);
        return true;
    }

private:
    std::int32_t moved = 0; // the divider's own coordinates move with it
};

/** Every child of the view sized to inside (the view's own coordinates). */
void fillChildren(IView* view, const Rect& inside) {
    if (!view) return;
    for (std::int32_t i = 0, n = view->countChildren(); i < n; ++i)
        if (IView* child = view->getChild(i)) child->setSize(inside, kSizeAnnounce);
}

} // namespace

// ---- ColumnHeader ----------------------------------------------------------------------------------------

ColumnHeader::ColumnHeader() {
    if (IView* view = getView()) view->setSize(Rect(0, 0, 200, 20), 0);
}

// Detaches through setColumns, so the list does not go on notifying a destroyed header.
ColumnHeader::~ColumnHeader() { setColumns(nullptr); }

void ColumnHeader::setColumns(IColumnList* list) {
    // Setting the same list again changes nothing, which also keeps the header from being added as
    // its observer twice.
    if (list == columns.get()) return;
    // The old list is left while the reference to it is still held; after assign it could no
    // longer be reached from here. A list that offers no ISubject is still shown, but its changes
    // do not repaint the header.
    if (columns)
        if (auto subject = adoptRef(tz::queryInterface<ISubject>(columns.get())))
            subject->removeObserver(this);
    columns.assign(list);
    if (columns)
        if (auto subject = adoptRef(tz::queryInterface<ISubject>(columns.get()))) subject->addObserver(this);
    if (IView* view = getView()) view->invalidate(boundsOf(*this));
}

std::int32_t ColumnHeader::findGrip(std::int32_t x) const {
    if (!columns) return -1;
    // Searches from the last column back, so that of two edges at the same place the later column
    // wins. With widths 50 and 0 both edges lie at 50, and a press from 46 to 54 finds the second
    // column, which lets a column dragged down to nothing be pulled open again.
    for (std::int32_t c = columns->countColumns() - 1; c >= 0; --c) {
        const std::int32_t edge = columns->getLeft(c) + columns->getWidth(c);
        if (x >= edge - kGrip && x <= edge + kGrip) return c;
    }
    return -1;
}

std::int32_t ColumnHeader::findColumn(std::int32_t x) const {
    if (!columns) return -1;
    for (std::int32_t c = 0, n = columns->countColumns(); c < n; ++c) {
        const std::int32_t left = columns->getLeft(c);
        // The right edge belongs to the next column, so touching columns never both match, and a
        // column of zero width is not found at all.
        if (x >= left && x < left + columns->getWidth(c)) return c;
    }
    return -1;
}

void ColumnHeader::clickColumn(std::int32_t column) {
    if (!columns || column < 0 || column >= columns->countColumns()) return;
    // Read before setSortColumn changes it. A newly chosen column starts ascending; the column
    // that sorts already has its direction reversed.
    const bool turn = columns->getSortColumn() == column;
    columns->setSortColumn(column, turn ? !columns->isSortDescending() : false);
}

void ColumnHeader::notify(ISubject* subject, IMessage& message) {
    // Compares object identity, since the subject and the column list are different interfaces and
    // their pointers may differ for one object. A message from the list ends here; others go to
    // the base class.
    if (columns && subject && isSameObject(subject, columns.get())) {
        if (IView* view = getView()) view->invalidate(boundsOf(*this));
        return;
    }
    UserControl::notify(subject, message);
}

void ColumnHeader::draw(const ViewEvent& event) {
    if (!event.port) return;
    IGraphicsPort& port = *event.port;
    const Rect bounds = boundsOf(*this);
    port.fillRect(layoutRectF(bounds), Brush(Color(228, 228, 232)));
    if (!columns) return;
    const Font font = VisualStyle::getTextFont(nullptr);
    for (std::int32_t c = 0, n = columns->countColumns(); c < n; ++c) {
        const std::int32_t left = columns->getLeft(c);
        const Rect cell(left, 0, left + columns->getWidth(c), bounds.height());
        // Stops at the first column beyond the header's right edge, which relies on the columns'
        // left edges rising with their index.
        if (cell.left >= bounds.right) break;
        if (!cell.intersects(event.rect)) continue;
        port.saveState();
        port.clipRect(layoutRectF(cell));
        const char* title = columns->getTitle(c);
        // A null title becomes an empty string, as a std::string must not be built from a null
        // pointer. The sort mark is appended to the text and so is clipped with it in a narrow
        // column.
        std::string text = title && *title ? title : "";
        if (columns->getSortColumn() == c)
            text += columns->isSortDescending() ? " \xE2\x96\xBC" : " \xE2\x96\xB2";
        port.drawText(text, layoutRectF(Rect(cell.left + 4, cell.top, cell.right - 4, cell.bottom)), font,
                      Brush(kColorBlack), kAlignLeft | kAlignVCenter);
        // Ends the clip to this cell before the separator is drawn over the cell's last point, and
        // keeps it from narrowing the next cell.
        port.restoreState();
        port.fillRect(RectF(static_cast<float>(cell.right - 1), 0, static_cast<float>(cell.right),
                            static_cast<float>(cell.bottom)),
                      Brush(Color(160, 160, 168)));
    }
}

IMouseHandler* ColumnHeader::createMouseHandler(const MouseEvent&) { return new HeaderHandler(this); }

ITouchHandler* ColumnHeader::createTouchHandler(const TouchEvent&) {
    // Touch runs the same HeaderHandler behind a MouseTracker, so resizing and sorting follow one
    // set of rules for both kinds of input.
    ObjectRef<UserControl::MouseHandler> handler = makeRef<HeaderHandler>(this);
    return new MouseTracker(handler.get(), this);
}

// ---- LayoutContainer -------------------------------------------------------------------------------------

bool LayoutContainer::getProperty(Variant& value, const char* name) const {
    if (name && std::string(name) == "spacing") {
        value = Variant(spacing);
        return true;
    }
    return UserControl::getProperty(value, name);
}

bool LayoutContainer::setProperty(const char* name, const Variant& value) {
    if (name && std::string(name) == "spacing") {
        if (!value.isNumeric()) return false;
        const std::int64_t number = value.asInt64();
        // The range is tested on the 64-bit value, before the narrowing cast could turn a huge
        // number into one that looks valid. A refused value leaves the spacing and the children as
        // they were.
        if (number < 0 || number > 1000) return false;
        spacing = static_cast<std::int32_t>(number);
        layout();
        return true;
    }
    return UserControl::setProperty(name, value);
}

void LayoutContainer::layout() {
    IView* view = getView();
    if (!view) return;
    const Rect bounds = boundsOf(*this);
    std::int32_t x = 0;
    for (std::int32_t i = 0, n = view->countChildren(); i < n; ++i) {
        IView* child = view->getChild(i);
        if (!child) continue;
        const bool last = i == n - 1;
        // In a container 300 wide with spacing 4, children 100 and 50 wide take 0 to 100 and 104
        // to 154, and the last takes 158 to 300, whatever its own width. When the others already
        // fill the container, the last gets width 0 rather than a negative one.
        const std::int32_t width = last ? std::max(0, bounds.width() - x) : child->getSize().width();
        child->setSize(Rect(x, 0, x + width, bounds.height()), 0);
        x += width + spacing;
    }
}

void LayoutContainer::onSize(const ViewEvent& event) {
    UserControl::onSize(event);
    layout();
}

// ---- Divider ---------------------------------------------------------------------------------------------

std::int32_t Divider::moveBy(std::int32_t dx) {
    IView* view = getView();
    IView* parent = view ? view->getParent() : nullptr;
    if (!parent || dx == 0) return 0;
    std::int32_t index = -1;
    // The divider finds its neighbours by child order, not by position, so the views it separates
    // must stand directly before and after it in the parent. Without both it stays put and answers
    // 0.
    for (std::int32_t i = 0, n = parent->countChildren(); i < n; ++i)
        if (parent->getChild(i) == view) index = i;
    IView* before = index > 0 ? parent->getChild(index - 1) : nullptr;
    IView* after = index >= 0 ? parent->getChild(index + 1) : nullptr;
    if (!before || !after) return 0;
    Rect left = before->getSize();
    Rect right = after->getSize();
    Rect self = view->getSize();
    // Each neighbour keeps kMinSide points.
    dx = std::clamp(dx, kMinSide - left.width(), right.width() - kMinSide);
    if (dx == 0) return 0;
    // One distance moves the left view's right edge, the divider and the right view's left edge,
    // so the outer edges and the gaps stay as they were. With neighbours 100 and 50 wide the
    // limits are -84 and 34, so a request for 60 moves 34 and leaves them 134 and 16 wide.
    left.right += dx;
    self.offset(dx, 0);
    right.left += dx;
    before->setSize(left, kSizeAnnounce);
    view->setSize(self, kSizeAnnounce);
    after->setSize(right, kSizeAnnounce);
    return dx;
}

void Divider::draw(const ViewEvent& event) {
    if (event.port) event.port->fillRect(layoutRectF(boundsOf(*this)), Brush(Color(180, 180, 186)));
}

IMouseHandler* Divider::createMouseHandler(const MouseEvent&) { return new DividerHandler(this); }

// ---- Holder and Frame
// --------------------------------------------------------------------------------------

void Holder::onSize(const ViewEvent& event) {
    UserControl::onSize(event);
    fillChildren(getView(), boundsOf(*this));
}

void Frame::onSize(const ViewEvent& event) {
    UserControl::onSize(event);
    Rect inside = boundsOf(*this);
    // Leaves one point on each side for the border: 100 by 40 gives 1, 1 to 99, 39. The lower
    // limit of 1 keeps the rectangle from turning inside out when the frame is smaller than its
    // border.
    inside = Rect(1, 1, std::max(1, inside.right - 1), std::max(1, inside.bottom - 1));
    fillChildren(getView(), inside);
}

void Frame::draw(const ViewEvent& event) {
    if (!event.port) return;
    const Rect bounds = boundsOf(*this);
    // The half-point inset centres a line one point wide on the outermost row of points, so the
    // border lies inside the view and clear of the area onSize gives the children.
    event.port->drawRect(RectF(0.5f, 0.5f, static_cast<float>(bounds.width()) - 0.5f,
                               static_cast<float>(bounds.height()) - 0.5f),
                         Pen(Color(140, 140, 148)));
}

} // namespace tz
