/*
 * Shows a menu as a column of rows in a popup layer and answers with the item picked. Drawing, hit
 * testing and key focus all index one flat row list, which is rebuilt whenever a sub-menu is
 * opened, left, folded or unfolded. Mouse, touch and keys lead to one activation step, which
 * either changes the rows and resizes the layer, or records a command item and closes the popup
 * with 1. The modal runner reads that item once the popup has ended, and the installed presenter
 * passes it on to the platform.
 */
#include "framework/controls/stock/MenuLayer.h"

#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "framework/application/drawing/VisualStyle.h"
#include "framework/application/gui/MouseTracker.h"
#include "platform/gui/commands/Menu.h"
#include "platform/gui/graphics/GraphicsHelper.h"
#include "platform/gui/graphics/GraphicsObjects.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/services/PopupMenus.h"
#include "platform/gui/views/PopupLayer.h"
#include "platform/gui/views/View.h"
#include "platform/system/threads/MainThread.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tz {
namespace {

/** The item's icon as an image (not retained: the item keeps it), or null. */
IImage* iconOf(IMenuItem& item) {
    VariantData value;
    if (!item.getItemProperty(value, IMenuItem::kItemIcon) || value.kind() != VariantData::kObject)
        return nullptr;
    auto* object = reinterpret_cast<IUnknown*>(value.object);
    // The query adds a reference that image gives back on return, so the caller gets a borrowed
    // pointer that must not outlive the item's hold on its icon.
    ObjectRef<IImage> image = adoptRef(object ? tz::queryInterface<IImage>(object) : nullptr);
    if (value.isOwned() && object) object->release(); // the property's reference
    return image.get();                               // the item still holds the object
}

/** A small filled triangle in box, pointing right, down or left. */
void drawMark(IGraphicsPort& port, const RectF& box, char direction, const Brush& brush) {
    const float x = box.left + box.width() / 2 - 3, y = box.top + box.height() / 2 - 3;
    // Four bars, 7, 5, 3 and 1 long and one point apart, make the triangle: for 'd' the first
    // spans x to x + 7, the last x + 3 to x + 4.
    for (int i = 0; i < 4; ++i) {
        const auto f = static_cast<float>(i);
        if (direction == 'd')
            port.fillRect(RectF(x + f, y + 1 + f, x + 7 - f, y + 2 + f), brush);
        else if (direction == 'r')
            port.fillRect(RectF(x + 1 + f, y + f, x + 2 + f, y + 7 - f), brush);
        else
            port.fillRect(RectF(x + 5 - f, y + f, x + 6 - f, y + 7 - f), brush);
    }
}

/** The row height of a menu by its style: "large" menus show their icons large. */
std::int32_t rowHeightOf(const IMenu* menu) {
    VariantData value;
    if (!menu || !menu->getMenuProperty(value, IMenu::kMenuStyleProperty)) return MenuLayer::kRowHeight;
    const bool large =
        value.kind() == VariantData::kString && Variant::borrowing(value).asString() == String("large");
    if (value.isOwned() && value.string) value.string->release();
    return large ? MenuLayer::kLargeRowHeight : MenuLayer::kRowHeight;
}

// Decides which rows react to a press and stop the arrow keys. A sub-menu item counts even when
// disabled; a command has to be enabled.
bool isChoosable(IMenuItem& item) {
    return item.getKind() == IMenuItem::kSubMenuItem ||
           (item.getKind() == IMenuItem::kCommandItem && item.isEnabled());
}

// Activates a row if press and release both fall on it. The test for row >= 0 matters: two points
// outside the rows both give -1 and would compare equal.
class RowHandler : public UserControl::MouseHandler {
public:
    using MouseHandler::MouseHandler;

    void onEnd(bool canceled) override {
        auto* layer = static_cast<MenuLayer*>(getControl());
        if (!layer || canceled) return;
        const std::int32_t row = layer->rowAt(current.position);
        if (row >= 0 && row == layer->rowAt(first.position)) layer->activate(row);
    }
};

} // namespace

// The row height comes from the root menu once, so sub-menus opened in its place keep it whatever
// their own style.
MenuLayer::MenuLayer(IMenu* shown, Style style) : menu(shown), style(style), rowHeight(rowHeightOf(shown)) {
    rebuild();
    // The arrow keys start from the checked entry (a select box's selected one).
    const auto checked = std::find_if(rows.begin(), rows.end(), [](const Row& row) {
        return row.item && row.item->isChecked() && isChoosable(*row.item);
    });
    if (checked != rows.end()) focused = static_cast<std::int32_t>(checked - rows.begin());
}

MenuLayer::~MenuLayer() = default;

MenuLayer::Style MenuLayer::styleOf(const char* type) {
    return type && std::strcmp(type, kTreeMenu) == 0 ? kTree : kPlain;
}

IMenu* MenuLayer::getShownMenu() const { return opened.empty() ? menu.get() : opened.back().get(); }

// Adds items in reading order, an unfolded sub-menu's directly beneath its row: A, B, C with X
// under B gives A, B, X, C at depths 0, 0, 1, 0. The depth limit ends the recursion if a menu
// contains itself; the row limit tests the shared list and so covers all levels together.
void MenuLayer::addRows(IMenu& shown, std::int32_t depth) {
    const std::int32_t count = std::min(shown.countItems(), IMenu::kMaxItems);
    for (std::int32_t index = 0; index < count && static_cast<std::int32_t>(rows.size()) < kMaxRows;
         ++index) {
        IMenuItem* item = shown.getItem(index);
        if (!item) continue;
        rows.push_back(Row{item, depth, false});
        IMenu* sub = item->getSubMenu();
        if (style == kTree && sub && depth < IMenu::kMaxDepth && isUnfolded(sub)) addRows(*sub, depth + 1);
    }
}

// Has to run after each change to opened or unfolded, since rows are a snapshot of them. Focus is
// an index, not an item, and is dropped here only when it lies past the new end; activate resets
// it when another menu takes the place.
void MenuLayer::rebuild() {
    rows.clear();
    IMenu* shown = getShownMenu();
    if (!shown) return;
    if (style == kPlain && !opened.empty()) rows.push_back(Row{nullptr, 0, true});
    addRows(*shown, 0);
    if (focused >= static_cast<std::int32_t>(rows.size())) focused = -1;
}

std::int32_t MenuLayer::contentHeight() const {
    if (rows.empty()) return rowHeight;
    return rowRect(static_cast<std::int32_t>(rows.size()) - 1).bottom;
}

std::int32_t MenuLayer::heightOf(const Row& row) const {
    return row.item && row.item->getKind() == IMenuItem::kSeparator ? kSeparatorHeight : rowHeight;
}

// Heights differ, so the top is summed from the rows above: with rows of 18, 8 and 18, row 2 lies
// from 26 to 44.
Rect MenuLayer::rowRect(std::int32_t row) const {
    if (row < 0 || row >= static_cast<std::int32_t>(rows.size())) return Rect();
    std::int32_t top = 0;
    for (std::int32_t index = 0; index < row; ++index)
        top += heightOf(rows[static_cast<std::size_t>(index)]);
    const IView* view = getView();
    const std::int32_t width = view ? view->getSize().width() : kWidth;
    return Rect(0, top, width, top + heightOf(rows[static_cast<std::size_t>(row)]));
}

std::int32_t MenuLayer::contentWidth() const {
    const Font font = VisualStyle::getTextFont(nullptr);
    IGraphicsHelper& helper = ZorvGetGraphicsHelper();
    float widest = 0;
    for (const Row& row : rows) {
        if (!row.item || row.item->getKind() == IMenuItem::kSeparator) continue;
        // As drawn: indent, the tree mark, the icon, 6 before the title and 14 for the sub-menu mark.
        float width = static_cast<float>(row.depth * kIndent) + 6 + 14 + 4;
        if (style == kTree && row.item->getSubMenu()) width += 14;
        if (IImage* icon = iconOf(*row.item); icon && icon->getWidth() > 0) width += kRowHeight + 2;
        if (const char* title = row.item->getTitle()) width += helper.getTextWidth(title, font);
        widest = std::max(widest, width);
    }
    return static_cast<std::int32_t>(std::ceil(widest));
}

// Walks down until the running bottom passes where.y. With rows of 18, 8 and 18, a y of 18 already
// belongs to row 1, and 44 is past the end and gives -1.
std::int32_t MenuLayer::rowAt(const Point& where) const {
    IView* view = getView();
    if (!view || where.x < 0 || where.y < 0 || where.x >= view->getSize().width()) return -1;
    std::int32_t bottom = 0;
    for (std::size_t row = 0; row < rows.size(); ++row) {
        bottom += heightOf(rows[row]);
        if (where.y < bottom) return static_cast<std::int32_t>(row);
    }
    return -1;
}

void MenuLayer::relayout() {
    IView* view = getView();
    if (!view) return;
    const Rect size = view->getSize();
    Rect place(size.left, size.top, size.right, size.top + contentHeight());
    if (IView* window = view->getWindow(); window && window != view) {
        const Rect bounds = window->getSize();
        place = ZorvClampPopupRect(place, bounds.width(), bounds.height());
        // The window repaints the union of the old and new places, because a layer that shrinks
        // from 180 to 54 points uncovers 126 points of what lies behind it.
        window->invalidate(Rect(std::min(size.left, place.left), std::min(size.top, place.top),
                                std::max(size.right, place.right), std::max(size.bottom, place.bottom)));
    }
    view->setSize(place, 0);
    view->invalidate(Rect(0, 0, place.width(), place.height()));
}

bool MenuLayer::activate(std::int32_t index) {
    // Once an item is chosen every further activation is refused, so the choice cannot change or
    // be reported twice while the popup is closing.
    if (index < 0 || index >= static_cast<std::int32_t>(rows.size()) || chosen) return false;
    const Row row = rows[static_cast<std::size_t>(index)];
    if (row.back) {
        opened.pop_back();
        focused = -1;
        rebuild();
        relayout();
        return true;
    }
    if (!row.item || !isChoosable(*row.item)) return false;
    if (IMenu* sub = row.item->getSubMenu()) {
        if (style == kTree) {
            // erase answers 0 for a folded sub-menu, and only then is it inserted, which makes a
            // toggle. Sub-menus further down keep their own entries and reappear as they were.
            if (!unfolded.erase(sub)) unfolded.insert(sub);
        } else {
            opened.emplace_back(sub);
            focused = -1;
        }
        rebuild();
        relayout();
        return true;
    }
    // Catches a sub-menu item that has no sub-menu: it passes isChoosable but has nothing to open.
    if (row.item->getKind() != IMenuItem::kCommandItem) return false;
    chosen.assign(row.item);
    // The handler or the close may drop the last other references to the layer and its view.
    const ObjectRef<MenuLayer> self(this);
    const ObjectRef<IView> shown(getView());
    // The handler is moved out of the member before it runs, so it is heard once and may set
    // another without destroying itself during the call.
    if (auto handler = std::exchange(chosenHandler, nullptr)) handler(chosen.get());
    if (shown) ZorvClosePopup(shown.get(), 1);
    return true;
}

IMouseHandler* MenuLayer::createMouseHandler(const MouseEvent&) { return new RowHandler(this); }

ITouchHandler* MenuLayer::createTouchHandler(const TouchEvent&) {
    ObjectRef<UserControl::MouseHandler> handler = makeRef<RowHandler>(this);
    return new MouseTracker(handler.get(), this);
}

void MenuLayer::onRemoved(IUnknown* object) {
    UserControl::onRemoved(object);
    if (auto handler = std::exchange(closedHandler, nullptr)) handler();
}

bool MenuLayer::onKeyDown(KeyEvent& event) {
    const auto count = static_cast<std::int32_t>(rows.size());
    // Without rows the key goes unhandled; moveFocus would otherwise clamp to an upper bound of -1
    // and index an empty list.
    if (count == 0) return false;
    const auto moveFocus = [&](std::int32_t step) {
        // Separators and disabled items are passed over.
        std::int32_t next = focused;
        for (std::int32_t tries = 0; tries < count; ++tries) {
            // With no focus, Down starts at the first row and Up at the last. Later steps stop at
            // the ends and do not wrap: in 5 rows, Down from 4 stays at 4.
            next = next < 0 ? (step > 0 ? 0 : count - 1) : std::clamp(next + step, 0, count - 1);
            const Row& row = rows[static_cast<std::size_t>(next)];
            if (row.back || (row.item && isChoosable(*row.item))) break;
        }
        focused = next;
        if (IView* view = getView()) view->invalidate(Rect(0, 0, view->getSize().width(), contentHeight()));
    };
    switch (event.keyCode) {
    case kKeyDown:
        moveFocus(1);
        return true;
    case kKeyUp:
        moveFocus(-1);
        return true;
    case kKeyReturn:
    case kKeyEnter:
    case kKeySpace:
        activate(focused);
        return true;
    default:
        return UserControl::onKeyDown(event);
    }
}

void MenuLayer::draw(const ViewEvent& event) {
    IView* view = getView();
    if (!event.port || !view) return;
    IGraphicsPort& port = *event.port;
    const Rect size = view->getSize();
    const auto width = static_cast<float>(size.width());
    const RectF all(0, 0, width, static_cast<float>(size.height()));
    port.fillRect(all, Brush(Color(36, 36, 40)));
    const Font font = VisualStyle::getTextFont(nullptr);
    const Brush text(Color(236, 236, 240)), dimmed(Color(120, 120, 128));
    // The running top of the rows. It moves on before the test against event.rect, so a row that
    // is not painted still pushes down those after it.
    std::int32_t next = 0;
    for (std::size_t index = 0; index < rows.size(); ++index) {
        const Row& row = rows[index];
        const std::int32_t height = heightOf(row);
        const float top = static_cast<float>(next);
        next += height;
        const RectF line(0, top, width, top + static_cast<float>(height));
        if (!Rect(0, next - height, size.width(), next).intersects(event.rect)) continue;
        if (row.back) {
            drawMark(port, RectF(2, top, 16, top + rowHeight), 'l', text);
            const IMenu* shown = getShownMenu();
            port.drawText(shown ? shown->getMenuTitle() : "", RectF(20, top, width, top + rowHeight), font,
                          text, kAlignLeft | kAlignVCenter);
            port.drawLine(PointF(0, top + rowHeight - 0.5f), PointF(width, top + rowHeight - 0.5f),
                          Pen(Color(90, 90, 100)));
            continue;
        }
        IMenuItem& item = *row.item;
        const float indent = static_cast<float>(row.depth * kIndent);
        if (item.getKind() == IMenuItem::kSeparator) {
            port.drawLine(PointF(indent + 4, top + kSeparatorHeight / 2.0f),
                          PointF(width - 4, top + kSeparatorHeight / 2.0f), Pen(Color(90, 90, 100)));
            continue;
        }
        if (item.isChecked()) port.fillRect(line, Brush(Color(86, 140, 220)));
        if (static_cast<std::int32_t>(index) == focused)
            port.drawRect(RectF(line.left, line.top, line.right - 1, line.bottom - 1),
                          Pen(Color(200, 200, 210)));
        float left = line.left + indent;
        IMenu* sub = item.getSubMenu();
        if (style == kTree && sub) {
            drawMark(port, RectF(left + 2, top, left + 14, top + rowHeight), isUnfolded(sub) ? 'd' : 'r',
                     text);
            left += 14;
        }
        if (IImage* icon = iconOf(item); icon && icon->getWidth() > 0 && icon->getHeight() > 0) {
            const float side = rowHeight - 2;
            port.drawImage(
                icon,
                RectF(0, 0, static_cast<float>(icon->getWidth()), static_cast<float>(icon->getHeight())),
                RectF(left + 2, top + 1, left + 2 + side, top + 1 + side), 0);
            left += side + 4;
        }
        // Agrees with isChoosable: a sub-menu item is not dimmed when disabled, since it still
        // opens.
        const bool enabled = item.getKind() == IMenuItem::kSubMenuItem || item.isEnabled();
        port.drawText(item.getTitle(), RectF(left + 6, top, line.right - 14, line.bottom), font,
                      enabled ? text : dimmed, kAlignLeft | kAlignVCenter);
        if (style == kPlain && sub)
            drawMark(port, RectF(width - 14, top, width - 2, top + rowHeight), 'r', text);
    }
    port.drawRect(RectF(0, 0, width - 1, static_cast<float>(size.height()) - 1), Pen(Color(110, 110, 118)));
}

// ---- the presenter ---------------------------------------------------------------------------------------

bool runMenuLayer(IMenu& menu, IView& view, const Point& where, const char* type, ObjectRef<IMenuItem>& out) {
    TZ_ASSERT_MAIN_THREAD();
    out = nullptr;
    IView* window = view.getWindow();
    if (!window) return false;
    auto* control = new MenuLayer(&menu, MenuLayer::styleOf(type));
    ObjectRef<IView> layer = adoptRef(control->getView());
    if (!layer) {
        ObjectRef<MenuLayer> dropped = adoptRef(control);
        return false;
    }
    // Keeps the control, and with it the chosen item, alive after the popup has let go of the
    // layer; getChosen is read only then.
    const ObjectRef<MenuLayer> held(control);
    const Point at = view.viewToWindow(where);
    const Rect place = Rect::fromSize(at.x, at.y, MenuLayer::kWidth, control->contentHeight());
    // activate closes the popup with 1 after recording the item, so another result or a missing
    // item counts as no choice.
    if (ZorvRunPopup(window, layer.get(), place, kPopupCloseOutside) != 1 || !control->getChosen())
        return false;
    out.assign(control->getChosen());
    return true;
}

void installMenuLayers() {
    ZorvSetMenuPresenter([](IMenu& menu, IView& view, const Point& where, const char* type) -> IMenuItem* {
        ObjectRef<IMenuItem> chosen;
        if (!runMenuLayer(menu, view, where, type, chosen)) return nullptr;
        // detach gives up the local reference without releasing it, so the item reaches the
        // presenter's caller still retained.
        return chosen.detach();
    });
}

void uninstallMenuLayers() { ZorvSetMenuPresenter({}); }

} // namespace tz
