/*
 * Shows the model's tree as a row of pages, each a grid of buttons, and turns presses, drags and
 * keys into commands or model changes. rebuild() throws all item views away and makes them anew
 * whenever the model, the edit mode or the vertical scale changes, so no view outlives such a
 * change in the bar. Outside edit mode a PressHandler either scrolls the pages or presses a
 * button. In edit mode the item views handle the mouse themselves; drops and finished titles go to
 * the model, whose "changed" message comes back through notify() and rebuilds the bar.
 */
#include "framework/controls/commandbar/CommandBarView.h"

#include "foundation/objects/messages/Message.h"
#include "framework/application/drawing/VisualStyle.h"
#include "framework/application/gui/GuiServices.h"
#include "framework/application/gui/MouseTracker.h"
#include "framework/controls/commandbar/CommandBarModel.h"
#include "platform/base/Commands.h"
#include "platform/gui/commands/Menu.h"
#include "platform/gui/graphics/ColorContrast.h"
#include "platform/gui/graphics/GraphicsHelper.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/services/PopupMenus.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/View.h"
#include "platform/gui/views/ViewController.h"
#include "platform/system/threads/MainThread.h"
#include "platform/uibase/Menus.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace tz {

DEFINE_CLASS(CommandBarView, UserControl, "CommandBarView");

namespace {

// Zero stands for "no colour", because getInteger() also answers 0 for an absent property or one
// that is not a number. A stored colour of 0x00000000 therefore takes the fallback too.
Color colorOf(std::int64_t argb, Color fallback) {
    return argb == 0 ? fallback : Color::fromArgb(static_cast<std::uint32_t>(argb));
}

/** A press outside edit mode: moved further than kSlop it drags the pages along, else it is a press of
    its button when released. */
class PressHandler : public UserControl::MouseHandler {
public:
    // Measured on each axis by itself and inclusive: a move of 8 is still a press, a move of 9
    // begins a drag.
    static constexpr std::int32_t kSlop = 8;

    // A null item is allowed and means a press beside the items: it can drag the pages but presses
    // nothing. The bar is held weakly because it may go away during the press, so every use has to
    // check it; the item is kept alive until the handler goes.
    PressHandler(UserControl& control, CommandBarView& bar, CommandBarItem* item)
        : MouseHandler(&control), bar(&bar), item(item) {}

    void onBegin() override {
        TZ_ASSERT_MAIN_THREAD();
        if (CommandBarView* barView = bar.get(); barView && barView->getView())
            startLeft = barView->getView()->getSize().left;
        // Taken in the coordinates of the bar's parent, not of the pressed view. The views move
        // along with the scrolling, so a local position would change under a pointer that stands
        // still.
        start = pointer(first);
    }
    bool onMove(std::int32_t moveFlags) override {
        TZ_ASSERT_MAIN_THREAD();
        CommandBarView* barView = bar.get();
        if (!barView || (moveFlags & kMoveMoved) == 0) return true;
        const Point at = pointer(current);
        // The slop counts only until the first real move. Once dragging is set it stays set, so a
        // pointer brought back to its start scrolls the pages back but does not become a press
        // again.
        if (!dragging && std::abs(at.x - start.x) <= kSlop && std::abs(at.y - start.y) <= kSlop) return true;
        dragging = true;
        // Computed from the position at the start, not from the last move, so clamped or skipped
        // moves add up no error. With startLeft -100 and a pointer gone from 300 to 250, the bar
        // is asked for -150.
        barView->scrollPagesTo(startLeft + at.x - start.x);
        return true;
    }
    void onEnd(bool canceled) override {
        TZ_ASSERT_MAIN_THREAD();
        CommandBarView* barView = bar.get();
        // A drag or a cancelled press ends without a command. An item that is not a button needs
        // no check here, as pressItem() refuses it.
        if (canceled || dragging || !barView || !item || !getControl()) return;
        barView->pressItem(item.get());
    }

private:
    WeakRef<CommandBarView> bar;
    ObjectRef<CommandBarItem> item;
    Point start TZ_GUARDED_BY(theMainThread);
    std::int32_t startLeft TZ_GUARDED_BY(theMainThread) = 0;
    bool dragging TZ_GUARDED_BY(theMainThread) = false;

    // Without the bar or a view to start from there is nothing to convert by, and the event's own
    // position is used as it is.
    Point pointer(const MouseEvent& event) const {
        CommandBarView* barView = bar.get();
        UserControl* control = getControl();
        if (!barView || !control || !control->getView()) return event.position;
        return barView->toScroller(control->getView(), event.position);
    }
};

/** One page or item: draws it and passes presses of buttons to the bar. */
class ItemView : public UserControl {
public:
    ItemView(CommandBarView& bar, CommandBarItem& item) : bar(&bar), item(&item) {}

    // Pages, placeholders and buttons share this class and are told apart here by kind and type.
    // The text under edit is read from the bar at each draw, which is why the bar only has to
    // invalidate its views after a key.
    void draw(const ViewEvent& event) override {
        TZ_ASSERT_MAIN_THREAD();
        if (!event.port || !getView()) return;
        IGraphicsPort& port = *event.port;
        const Rect size = getView()->getSize();
        const RectF box(0, 0, static_cast<float>(size.width()), static_cast<float>(size.height()));
        const Font font = VisualStyle::getTextFont(nullptr);
        const String type = item->getType();
        const bool editing = bar->getTitleEditItem() == item.get();
        if (item->getKind() == CommandBarItem::kGroup) {
            port.fillRect(box, Brush(Color(34, 34, 38)));
            // A page shows its title only while it is being edited, in a strip 20 units high at
            // its top.
            if (editing)
                port.drawText(bar->getTitleEditText() + "|", RectF(box.left, box.top, box.right, 20), font,
                              Brush(Color(245, 245, 245)), kAlignCenter);
            return;
        }
        // Only these two placeholder types have their own look; one of another type runs on and is
        // drawn like a button.
        if (type == "AddItem" || type == "AddGroup") {
            port.drawRoundRect(box, 6, 6, Pen(Color(150, 150, 160)));
            port.drawText(type == "AddItem" ? "+" : "Add Page", box, font, Brush(Color(200, 200, 210)),
                          kAlignCenter);
            return;
        }
        // The colour is the user's or the host's: the title takes a colour that reads on it.
        const Color back = colorOf(item->getInteger("color"), Color(80, 80, 88));
        port.fillRoundRect(box, 6, 6, Brush(back));
        const RectF inside(box.left + 4, box.top + 4, box.right - 4, box.bottom - 4);
        // The "|" stands for the caret and is never part of the stored title. It is added before
        // shortening, so it counts towards the width.
        const std::string title = editing ? bar->getTitleEditText() + "|" : item->getText("title").toUTF8();
        port.drawText(bar->shortenTitle(title, font, inside.width()), inside, font,
                      Brush(readableTextColor(Color(245, 245, 245), back)), kAlignCenter);
    }
    bool onMouseDown(MouseEvent& event) override {
        TZ_ASSERT_MAIN_THREAD();
        if (!bar || !item) return false;
        if (bar->isEditMode()) {
            // In edit mode a press starts a drag (or, pressed twice, the title's editing); the release
            // decides between a press and a drop.
            if (event.clickCount >= 2) return bar->beginTitleEdit(item.get());
            // Set only by a single press. A double press returns above, so its second release
            // finds pressed false and neither presses nor drops the item.
            pressed = true;
            return true;
        }
        return forwardToView(event); // the press handler
    }
    IMouseHandler* createMouseHandler(const MouseEvent& event) override {
        TZ_ASSERT_MAIN_THREAD();
        // The keys are masked down to the mouse buttons other than the left: with any of them held
        // no drag or press begins. Edit mode gets no handler because onMouseDown() and onMouseUp()
        // do the work there.
        if (!bar || bar->isEditMode() || (event.keys & kButtonMask & ~kLeftButton) != 0) return nullptr;
        return bar->makePressHandler(*this, item.get());
    }
    ITouchHandler* createTouchHandler(const TouchEvent&) override {
        TZ_ASSERT_MAIN_THREAD();
        if (!bar || bar->isEditMode()) return nullptr;
        // The tracker lets the mouse handler serve touches too, so a finger drags and presses by
        // the same rules. Our own reference is given back when handler leaves the scope.
        auto handler = adoptRef(bar->makePressHandler(*this, item.get()));
        return new MouseTracker(handler.get(), this);
    }
    bool onMouseUp(MouseEvent& event) override {
        TZ_ASSERT_MAIN_THREAD();
        if (!bar || !item || !pressed) return false;
        pressed = false;
        // The event's position is relative to this view even when the pointer has left it, so it
        // is converted to the bar's coordinates before looking for the target.
        CommandBarItem* target = bar->itemAt(toBar(event.position));
        if (!target || target == item.get()) {
            if (item->getKind() == CommandBarItem::kButton) return bar->pressItem(item.get());
            return true;
        }
        return bar->dropItem(item.get(), target);
    }
    bool onContextMenu(GUIEvent&) override {
        TZ_ASSERT_MAIN_THREAD();
        return bar && item && bar->isEditMode() && bar->showItemMenu(item.get(), Point());
    }
    bool onKeyDown(KeyEvent& event) override {
        TZ_ASSERT_MAIN_THREAD();
        // The edited text belongs to the bar, so keys are passed on whichever item view receives
        // them.
        return bar && bar->editKey(event);
    }

private:
    CommandBarView* bar; // the bar owns the views that own this control
    ObjectRef<CommandBarItem> item;
    bool pressed TZ_GUARDED_BY(theMainThread) = false;

    /** A point of this view in the bar's coordinates (the views below the bar are pages and buttons). */
    Point toBar(Point where) const {
        // Adds the offsets of the views below the bar but not the bar's own, so the result does
        // not depend on the scrolling. Point (5, 5) in a button at (40, 60) on a page at (300, 0)
        // becomes (345, 65).
        for (const IView* view = getView(); view && view != bar->getView(); view = view->getParent()) {
            const Rect size = view->getSize();
            where.x += size.left;
            where.y += size.top;
        }
        return where;
    }
};

} // namespace

// Null when the view has no controller host or its controller is of another class.
CommandBarView* CommandBarView::fromView(IView* view) {
    auto host = adoptRef(tz::queryInterface<IViewControllerHost>(view));
    if (!host) return nullptr;
    return unknown_cast<CommandBarView>(host->getController());
}

CommandBarView::CommandBarView() {
    if (IView* view = getView()) {
        view->setProperty(kViewName, Variant(String("commandBar")));
        // At least as large as its pages, and as the area it lies in: no bare strip below or beside it.
        view->setProperty(kViewSizing, Variant(kAttachAll));
    }
}

void CommandBarView::onAttached(IUnknown* object) {
    // A rebuild before this moment may have found no parent and used the minimum size alone; now
    // the parent's area can be filled.
    fillParent();
    UserControl::onAttached(object);
}

void CommandBarView::fillParent() {
    IView* view = getView();
    if (!view) return;
    Point minimum;
    Point maximum;
    view->getSizeLimits(minimum, maximum);
    const Rect size = view->getSize();
    // Starts from the minimum that rebuild() set and grows to the parent's right and bottom edges.
    // A scrolled bar has a negative left: with a parent 800 wide, left -200 and minimum 500, the
    // width becomes 1000, which ends exactly at 800.
    Point fill = minimum;
    if (const IView* parent = view->getParent()) {
        fill.x = std::max(fill.x, parent->getSize().width() - size.left);
        fill.y = std::max(fill.y, parent->getSize().height() - size.top);
    }
    view->setSize(Rect(size.left, size.top, size.left + fill.x, size.top + fill.y), 0);
}

CommandBarView::~CommandBarView() {
    // The model is shared and may live longer than the bar, so the bar must leave its list of
    // observers.
    if (model) model->removeObserver(this);
}

void CommandBarView::setModel(CommandBarModel* newModel) {
    TZ_ASSERT_MAIN_THREAD();
    // Done before the assignment, while the old model is still at hand; otherwise its changes
    // would go on reaching this bar. A null model is allowed and leaves the bar without pages.
    if (model) model->removeObserver(this);
    model.assign(newModel);
    if (model) model->addObserver(this);
    rebuild();
}

void CommandBarView::setEditMode(bool state) {
    TZ_ASSERT_MAIN_THREAD();
    if (editMode == state) return;
    editMode = state;
    // Placeholders have views only in edit mode, so switching it changes which views exist and not
    // just how they look. Leaving the mode also drops an unfinished title.
    rebuild();
}

void CommandBarView::setScaleY(float value) {
    TZ_ASSERT_MAIN_THREAD();
    // Written as a negated comparison so that NaN is refused along with zero and negative values.
    if (!(value > 0) || value == scaleY) return;
    scaleY = value;
    rebuild();
}

std::int32_t CommandBarView::getShortenMode() const {
    // The theme says where a title too long for its button loses its characters.
    constexpr std::int32_t kDefault = IGraphicsHelper::kShortenEnd;
    const ITheme* theme = getView() ? View::getTheme(getView()) : nullptr;
    const IVisualStyle* style = theme ? theme->getStyle(kItemStyle) : nullptr;
    const float mode = style ? style->getMetric(kShortenModeKey, static_cast<float>(kDefault))
                             : static_cast<float>(kDefault);
    constexpr std::int32_t kFirst = IGraphicsHelper::kShortenClip;
    // The range is checked while the value is still a float, so a number from the theme that fits
    // no integer is never converted. NaN fails both comparisons and gives the default; a fraction
    // inside the range is cut off.
    return mode >= static_cast<float>(kFirst) && mode <= static_cast<float>(kDefault)
               ? static_cast<std::int32_t>(mode)
               : kDefault;
}

std::string CommandBarView::shortenTitle(const std::string& title, const Font& font, float width) const {
    std::string shortened;
    // When the helper fails the full title is used rather than an empty one.
    if (!ZorvGetGraphicsHelper().shortenText(shortened, title, font, width, getShortenMode())) return title;
    return shortened;
}

// One gap before the first column and one after each: n columns have n + 1 gaps.
std::int32_t CommandBarView::pageWidth() { return kColumns * (kButtonWidth + kGap) + kGap; }

std::int32_t CommandBarView::pageHeight(std::int32_t rows, float scale) {
    // Only the button's height is scaled, not the gaps. It is cut to a whole number before it is
    // multiplied by the rows, as rebuild() does when it places them: a height of 31 at scale 1.5
    // would count as 46 in each row.
    const auto buttonHeight = static_cast<std::int32_t>(static_cast<float>(kButtonHeight) * scale);
    return rows * (buttonHeight + kGap) + kGap;
}

void CommandBarView::removePages() {
    IView* view = getView();
    while (view && view->countChildren() > 0) {
        IView* page = view->getChild(view->countChildren() - 1);
        view->removeChild(page);
    }
}

void CommandBarView::rebuild() {
    TZ_ASSERT_MAIN_THREAD();
    IView* view = getView();
    if (!view) return;
    removePages();
    // Must go together with the pages, or itemAt() would go on answering with views that are no
    // longer in the bar.
    itemViews.clear();
    // A title under edit survives a rebuild caused by some other change. It is dropped when the
    // model or edit mode is gone, or when its item has no parent any more.
    if (titleItem && (!model || !editMode || !titleItem->getParentItem())) {
        titleItem.reset();
        titleText.clear();
    }
    if (!model) return;
    const auto buttonHeight = static_cast<std::int32_t>(static_cast<float>(kButtonHeight) * scaleY);
    CommandBarItem* root = model->getRoot();
    std::int32_t left = 0;
    std::int32_t height = pageHeight(kRows);
    for (std::int32_t n = 0; n < root->countChildren(); ++n) {
        CommandBarItem* group = root->getChild(n);
        const bool placeholder = group->getKind() == CommandBarItem::kCustom;
        if (placeholder && !editMode) continue;
        std::vector<CommandBarItem*> items;
        if (placeholder) {
            // A placeholder beside the groups gets a page of its own and is also that page's only
            // button, so it has two views.
            items.push_back(group);
        } else {
            for (std::int32_t b = 0; b < group->countChildren(); ++b) {
                CommandBarItem* item = group->getChild(b);
                if (item->getKind() == CommandBarItem::kCustom && !editMode) continue;
                items.push_back(item);
            }
        }
        // The division rounds up: one item more than full rows starts another row. Pages with few
        // items still get kRows rows.
        const std::int32_t rows =
            std::max(kRows, static_cast<std::int32_t>((items.size() + kColumns - 1) / kColumns));
        height = std::max(height, pageHeight(rows));
        ObjectRef<IView> page = UserControl::make<ItemView>(*this, *group);
        if (!page) continue;
        page->setSize(Rect(left, 0, left + pageWidth(), pageHeight(rows)), 0);
        page->setProperty(kViewSizing, Variant(kAttachTop | kAttachBottom));
        page->setProperty(kViewTitle, Variant(placeholder ? String("Add Page") : group->getText("title")));
        for (std::size_t i = 0; i < items.size(); ++i) {
            ObjectRef<IView> button = UserControl::make<ItemView>(*this, *items[i]);
            if (!button) continue;
            // Items run left to right, then down: with n columns, item n is the first of the
            // second row.
            const auto column = static_cast<std::int32_t>(i) % kColumns;
            const auto row = static_cast<std::int32_t>(i) / kColumns;
            const std::int32_t x = kGap + column * (kButtonWidth + kGap);
            const std::int32_t y = kGap + row * (buttonHeight + kGap);
            button->setSize(Rect(x, y, x + kButtonWidth, y + buttonHeight), 0);
            itemViews.emplace_back(button.get(), items[i]);
            page->addChild(button);
        }
        itemViews.emplace_back(page.get(), group);
        view->addChild(page);
        left += pageWidth();
    }
    // Has to come before fillParent(), which reads this minimum back. A bar without pages keeps a
    // width of 1. The open maximum lets the bar grow past its pages.
    view->setSizeLimits(Point(std::max(left, 1), height), Point(kNoSizeLimit, kNoSizeLimit));
    fillParent();
    // Every page as high as the bar, and so as it grows or shrinks.
    for (std::int32_t n = 0; n < view->countChildren(); ++n) {
        // The common height is known only after fillParent(), so the heights given to the pages
        // above are replaced in this second pass.
        IView* page = view->getChild(n);
        const Rect size = page->getSize();
        page->setSize(Rect(size.left, 0, size.right, view->getSize().height()), 0);
    }
    View::invalidateAll(view);
}

bool CommandBarView::scrollPagesTo(std::int32_t left) {
    IView* view = getView();
    IView* parent = view ? view->getParent() : nullptr;
    auto scroll = adoptRef(parent ? tz::queryInterface<IScrollView>(parent) : nullptr);
    if (!scroll) return false;
    const Rect size = view->getSize();
    // Left is 0 at the first page and negative further on. With a parent 800 wide and a bar 1200
    // wide the range is -400 to 0, so -450 becomes -400. The inner min keeps the lower bound from
    // rising above 0 when the bar is the narrower one, which std::clamp does not allow.
    left = std::clamp(left, std::min(0, parent->getSize().width() - size.width()), 0);
    if (left == size.left) return false;
    scroll->moveTo(Point(left, size.top));
    return true;
}

Point CommandBarView::toScroller(const IView* from, Point where) const {
    // Stops at the bar's parent, so unlike toBar() in the item views this adds the bar's own
    // offset as well. That offset makes up for the scrolling and keeps a resting pointer at the
    // same point.
    const IView* end = getView() ? getView()->getParent() : nullptr;
    for (const IView* view = from; view && view != end; view = view->getParent()) {
        const Rect size = view->getSize();
        where.x += size.left;
        where.y += size.top;
    }
    return where;
}

UserControl::MouseHandler* CommandBarView::makePressHandler(UserControl& control, CommandBarItem* item) {
    return new PressHandler(control, *this, item);
}

IMouseHandler* CommandBarView::createMouseHandler(const MouseEvent& event) {
    TZ_ASSERT_MAIN_THREAD();
    if (editMode || (event.keys & kButtonMask & ~kLeftButton) != 0) return nullptr;
    // A press on the bar itself has no item: it can only drag the pages.
    return makePressHandler(*this, nullptr);
}

ITouchHandler* CommandBarView::createTouchHandler(const TouchEvent&) {
    TZ_ASSERT_MAIN_THREAD();
    if (editMode) return nullptr;
    auto handler = adoptRef(makePressHandler(*this, nullptr));
    return new MouseTracker(handler.get(), this);
}

bool CommandBarView::onMouseWheel(WheelEvent& event) {
    // The direction is read from event.direction, so only the size of the delta is used. A delta
    // that is not continuous counts 40 units per step: 1.5 gives 60.
    const float travel = (event.flags & WheelEvent::kContinuous) ? std::fabs(event.continuousDelta)
                                                                 : 40.0f * std::fabs(event.delta);
    // NaN and infinity are refused and the rest capped before rounding, so the integer conversion
    // and the addition below stay within range.
    if (!std::isfinite(travel)) return false;
    const auto step = static_cast<std::int32_t>(std::lround(std::min(travel, 100000.0f)));
    const bool back = event.direction == WheelEvent::kUp || event.direction == WheelEvent::kLeft;
    const IView* view = getView();
    // Going back raises left towards 0: from -100 a step of 60 leads to -40. scrollPagesTo()
    // clamps the result and answers false at either end.
    return view && scrollPagesTo(view->getSize().left + (back ? step : -step));
}

bool CommandBarView::pressItem(CommandBarItem* item) {
    if (!commandHandler || !item || item->getKind() != CommandBarItem::kButton) return false;
    // The request holds only pointers to these characters, so both strings must live until
    // interpretCommand() has returned.
    const std::string category = item->getText("commandCategory").toUTF8();
    const std::string name = item->getText("commandName").toUTF8();
    CommandRequest request;
    request.category = category.c_str();
    request.name = name.c_str();
    request.invoker = static_cast<IScriptable*>(item);
    const ObjectRef<ICommandHandler> handler = commandHandler; // the command may replace it
    return handler->interpretCommand(request);
}

CommandBarItem* CommandBarView::itemAt(const Point& where) const {
    // Buttons come after their page in the list: the last view holding the point is the innermost.
    CommandBarItem* found = nullptr;
    for (const auto& [itemView, item] : itemViews) {
        Rect box = itemView->getSize();
        // A button's box is relative to its page and is moved into the bar's coordinates; a page's
        // box is in them already. The right and bottom edges are excluded, so boxes that touch
        // never both hold a point.
        if (const IView* parent = itemView->getParent(); parent && parent != getView()) {
            const Rect outer = parent->getSize();
            box = Rect(box.left + outer.left, box.top + outer.top, box.right + outer.left,
                       box.bottom + outer.top);
        }
        if (where.x >= box.left && where.x < box.right && where.y >= box.top && where.y < box.bottom)
            found = item;
    }
    return found;
}

// Works out the new parent and index from the kinds of the two items. Combinations without a
// meaning, such as a dragged placeholder or a button dropped on "AddGroup", leave parent null and
// change nothing.
bool CommandBarView::dropItem(CommandBarItem* dragged, CommandBarItem* target) {
    TZ_ASSERT_MAIN_THREAD();
    if (!editMode || !model || !dragged || !target || dragged == target) return false;
    CommandBarItem* parent = nullptr;
    std::int32_t index = -1;
    if (dragged->getKind() == CommandBarItem::kButton) {
        if (target->getKind() == CommandBarItem::kButton || target->getType() == "AddItem") {
            parent = target->getParentItem();
            // The button goes before its target. The index is counted before the move, as
            // moveItem() expects: in A, B, C, dropping A on C passes 2 and gives B, A, C.
            index = parent ? parent->indexOf(target) : -1;
        } else if (target->getKind() == CommandBarItem::kGroup) {
            parent = target;
            // An empty page gives 0. With five children of which the last is the placeholder, the
            // 5 becomes 4.
            index = parent->countChildren();
            // Before the page's "+", which stays last.
            if (index > 0 && parent->getChild(index - 1)->getKind() == CommandBarItem::kCustom) --index;
        }
    } else if (dragged->getKind() == CommandBarItem::kGroup) {
        CommandBarItem* page = target;
        // A drop on a page's button means the page.
        if (page->getKind() != CommandBarItem::kGroup && page->getType() != "AddGroup")
            page = page->getParentItem();
        // Checked again because the parent of the target may be the root or null. A page dropped
        // on "AddGroup" lands just before it, as the last page.
        if (page && (page->getKind() == CommandBarItem::kGroup || page->getType() == "AddGroup")) {
            parent = page->getParentItem();
            index = parent ? parent->indexOf(page) : -1;
        }
    }
    if (!parent || index < 0) return false;
    return model->moveItem(dragged, parent, index);
}

bool CommandBarView::beginTitleEdit(CommandBarItem* item) {
    if (!editMode || !item ||
        (item->getKind() != CommandBarItem::kButton && item->getKind() != CommandBarItem::kGroup))
        return false;
    // Starting on another item discards the text typed so far for the previous one. The model
    // keeps its old title until Return.
    titleItem.assign(item);
    titleText = item->getText("title").toUTF8();
    if (getView()) View::invalidateAll(getView());
    return true;
}

bool CommandBarView::editKey(const KeyEvent& key) {
    if (!titleItem) return false;
    if (key.keyCode == kKeyReturn || key.keyCode == kKeyEscape) {
        // Copied and cleared before the model is written: the write publishes "changed", and the
        // rebuild that follows must not find an edit still open. Escape takes the same path
        // without the write.
        const ObjectRef<CommandBarItem> item = titleItem;
        const std::string text = titleText;
        titleItem.reset();
        titleText.clear();
        if (key.keyCode == kKeyReturn && model)
            model->setItemProperty(item.get(), "title", Variant(String::fromUTF8(text)));
        if (getView()) View::invalidateAll(getView());
        return true;
    }
    if (key.keyCode == kKeyBackspace) {
        // One character, not one byte, goes.
        while (!titleText.empty() && (static_cast<unsigned char>(titleText.back()) & 0xC0) == 0x80)
            titleText.pop_back();
        // The loop above has removed the continuation bytes, and this takes the lead byte. For
        // "é", stored as C3 A9, the loop removes A9 and this line C3.
        if (!titleText.empty()) titleText.pop_back();
    } else if (key.character >= 0x20 && key.character != 0x7F) {
        String character;
        const char16_t units[2] = {static_cast<char16_t>(key.character), 0};
        // A single UTF-16 unit holds only characters below 0x10000. A larger one leaves the text
        // as it is, but the key still counts as handled.
        if (key.character < 0x10000) {
            character.appendCharacters(units, 1);
            titleText += character.toUTF8();
        }
    } else {
        return false;
    }
    if (getView()) View::invalidateAll(getView());
    return true;
}

bool CommandBarView::showItemMenu(CommandBarItem* item, const Point& where) {
    // The entries come from the command handler, if it offers this second interface; without one
    // there is no menu.
    auto source =
        adoptRef(commandHandler ? tz::queryInterface<ICommandBarMenuSource>(commandHandler.get()) : nullptr);
    if (!source || !item || !getView()) return false;
    ObjectRef<IMenu> menu = adoptRef(ZorvCreateMenu());
    if (!menu) return false;
    // Entries count, whatever the source answers: it answers "not implemented" to let others add theirs.
    (void)source->extendItemMenu(menu.get(), item);
    if (menu->countItems() == 0) return false;
    return ZorvRunPopupMenu(menu.get(), getView(), where, "");
}

void CommandBarView::notify(ISubject* subject, IMessage& message) {
    TZ_ASSERT_MAIN_THREAD();
    // Compared by object identity, since two interface pointers to one object may differ in
    // address. The changed item is not looked at: any change rebuilds the whole bar.
    if (model && isSameObject(subject, model->asUnknown()) && message.getID() == MessageID::kChanged) {
        rebuild();
        return;
    }
    UserControl::notify(subject, message);
}

void CommandBarView::draw(const ViewEvent& event) {
    if (!event.port || !getView()) return;
    const Rect size = getView()->getSize();
    // Fills the whole bar, so the area that no page covers has a background too.
    event.port->fillRect(RectF(0, 0, static_cast<float>(size.width()), static_cast<float>(size.height())),
                         Brush(Color(24, 24, 28)));
}

} // namespace tz
