/*
 * Connects a native view to an edit model and the current tool: pointer, touch, focus and tooltip
 * events go to the tool or the model, and scripts reach the same operations by method name. The
 * view joins its editor either in the constructor or when the native view is attached, and leaves
 * it on removal or destruction; the joined flag lets both be called more than once. Two state
 * flags steer pointer handling: kPointerInside tells whether the tool should follow the pointer,
 * and kHandlerActive holds enter, move and leave events back from the tool while it is set.
 */
#include "library/editing/view/EditView.h"

#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/messages/NamedSubject.h"
#include "foundation/storage/settings/Configuration.h"
#include "framework/application/gui/GuiServices.h"
#include "framework/application/parameters/ListParam.h"
#include "framework/controls/core/BoxedGeometry.h"
#include "framework/controls/core/PopupSelector.h"
#include "library/editing/model/EditModel.h"
#include "library/editing/model/ScriptValues.h"
#include "library/editing/tools/ToolBar.h"
#include "library/editing/tools/ToolPalette.h"
#include "library/editing/view/EditHandler.h"
#include "library/editing/view/EditorComponent.h"
#include "platform/gui/services/Help.h"
#include "platform/gui/views/DragDrop.h"
#include "platform/gui/views/Events.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/ScrollIntoView.h"
#include "platform/gui/views/ThemeCursors.h"
#include "platform/gui/views/View.h"
#include "platform/system/plugins/PlugInManager.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

namespace tz {

namespace {

// Points and rectangles are Boxed::Point and Boxed::Rect objects, mouse events Boxed::MouseEvent objects.
const MethodDefinition kEditViewMethods[] = {
    {"findItem", "point: object", "object"},
    {"findItemPart", "item: object, point: object", "object"},
    {"findItemDeep", "point: object", "object"},
    {"isSameItem", "item1: object, item2: object", "bool"},
    {"getItemType", "item: object", "string"},
    {"getEditArea", "point: object", "string"},
    {"getSelectionSize", nullptr, "object"},
    {"setFocusItem", "item: object", "bool"},
    {"setAnchorItem", "item: object", nullptr},
    {"select", "item: object", "bool"},
    {"unselect", "item: object", "bool"},
    {"canSelect", "item: object", "bool"},
    {"dragSelection", "event: object", "bool"},
    {"drawSelection", "event: object, hook: object = null, title: string = null", "object"},
    {"dragEraser", "event: object", "object"},
    {"deleteSelected", nullptr, "bool"},
    {"deleteItem", "item: object", "bool"},
    {"editItem", "item: object", "bool"},
    {"createEditHandler", "item: object, event: object", "object"},
    {"getItemSize", "item: object", "object"},
    {"detectDrag", "event: object", "bool"},
    {"detectDoubleClick", "event: object", "bool"},
    {"takeFocus", nullptr, "bool"},
    {"createSelectFunctions", "executer: object", "object"},
    {"showSelection", "state: bool = true, redraw: bool = false", nullptr},
    {"setCursor", "name: string", nullptr},
    {"moveCrossCursor", "point: object", nullptr},
    {nullptr, nullptr, nullptr},
};

} // namespace

DEFINE_CLASS(EditView, UserControl, "EditView");
// The names in the table are the ones invokeMethod compares against, so a new script method needs
// a row there and a branch in one of the functions that invokeMethod calls. The row of nulls ends
// the table.
CLASS_INITIALIZER(EditView) =
    ClassDescription::Initializer(EditView::typeInfo).methods(kEditViewMethods).registerClass();

namespace {

// The value is a function-local static, so it is built on first use and does not depend on the
// order in which static objects of different source files are initialised.
ConfigurationValue& crossCursorEnabled() {
    static ConfigurationValue value("Editing", "crossCursorEnabled", 1);
    return value;
}

} // namespace

// Holds a reference to the editor for the life of the view. With a native view, joining waits for
// onAttached; without one it happens here, because that callback would not come.
EditView::EditView(EditorComponent* editor, const Rect& size) : UserControl(size), editor(retainRef(editor)) {
    if (IView* native = getView())
        native->setProperty(kViewTooltips, Variant(std::int32_t(1)));
    else
        joinEditor(); // no native view will ever be attached
}

EditView::~EditView() {
    // The message goes out first, while the editor, the tool and the extensions are still in place
    // for whoever receives it.
    if (hasSignalsKept()) signal(*makeRef<Message>(MessageID::kDestroyed));
    leaveEditor();
    // Covers a cross hair that onRemoved has not already dropped.
    if (crossHair) crossHair->detach();
    tooltipHolder = nullptr; // hides the edit tooltip
}

// Null exactly when the view has no editor. A non-null model therefore also proves that the editor
// can be used, which buildContextMenu relies on.
EditModel* EditView::getEditModel() const { return editor ? &editor->getEditModel() : nullptr; }

// The flag is set before the editor is called, so a nested call during registration returns at
// once. The editor knows the view before any extension is attached to it.
void EditView::joinEditor() {
    if (joined || !editor) return;
    joined = true;
    editor->addEditView(this);
    EditModel& model = editor->getEditModel();
    ListIterator walker(model.getExtensions());
    // An extension is kept only if its attachView accepts this view; the others stay in the
    // model's list but not in the view's.
    while (auto* extension = static_cast<EditModelExtension*>(walker.next()))
        if (extension->attachView(*this)) viewExtensions.add(extension);
}

// The editor needs no null test here, because joined becomes true only when there is an editor.
// Clearing the flag first makes a nested or second call do nothing.
void EditView::leaveEditor() {
    if (!joined) return;
    joined = false;
    viewExtensions.removeAll();
    editor->removeEditView(this);
}

// The editor records this view before activeEditViewChanged runs, so that call already finds the
// new active view.
void EditView::activate() {
    if (!editor || !activatesEditor()) return;
    editor->setActiveView(this);
    editor->activeEditViewChanged();
}

void EditView::addExtension(EditModelExtension* extension) {
    if (extension) viewExtensions.add(extension);
}

ITheme* EditView::getToolTheme() const { return View::getTheme(getView()); }

// ---- operations -----------------------------------------------------------------------------------------

void EditView::makeItemVisible(Object* item, bool redraw) {
    EditModel* model = getEditModel();
    Rect size;
    // The test fills in the rectangle used for scrolling. An item for which the model gives no
    // size in this view leaves the scroll position alone.
    if (model && item && model->getItemSize(size, *this, item)) ZorvScrollIntoView(getView(), size, redraw);
}

void EditView::moveCrossCursor(Point where) {
    if (crossHair) crossHair->setPosition(where);
}

ObjectRef<CrossHairCursor> EditView::createCrossCursor() { return makeRef<CrossHairCursor>(getView()); }

// False means no usable rectangle: there is no model, or the model reports no selection size.
// Callers must test the result before using the size.
bool EditView::getSelectionSize(Rect& size) {
    EditModel* model = getEditModel();
    return model && model->getSelectionSize(size, *this);
}

void EditView::getItemType(String& type, Object* item) {
    if (EditModel* model = getEditModel()) model->getItemType(type, item);
}

// Brings the cross hair in line with the option. Both branches test whether a cross hair exists,
// so applying the same value twice changes nothing.
void EditView::applyCrossCursorOption(bool enabled) {
    IView* native = getView();
    if (enabled && !crossHair) {
        crossHair = createCrossCursor();
        // If the option is applied while the pointer is already inside, the cross hair can show at
        // once instead of waiting for the next mouse event. It is attached here only when the
        // native view has a window.
        crossHair->setVisible(hasState(kPointerInside) && tool && tool->wantsCrossCursor());
        if (native && native->getWindow()) crossHair->attach();
    } else if (!enabled && crossHair) {
        if (native && native->getWindow()) crossHair->detach();
        crossHair = nullptr;
    }
}

// A tool without a cursor leaves the current cursor as it is.
void EditView::showToolCursor() {
    if (tool && tool->getCursor()) ZorvShowThemeCursor(getToolTheme(), tool->getCursor()->getName());
}

// Makes an event for moments when the GUI sent none, such as a change of tool. The pointer
// position is on the screen and must be converted to view coordinates; without a native view a
// default point is used.
MouseEvent EditView::pointerEvent(std::int32_t type, std::uint32_t keys) const {
    IView* native = getView();
    return MouseEvent::make(type, native ? native->screenToView(ZorvGetGUI().getPointerPosition()) : Point(),
                            keys);
}

void EditView::updateHelp(const MouseEvent& event) {
    IHelpManager& help = ZorvGetHelpManager();
    if (!help.isHelpMode()) return;
    // On leave the tool is not asked, so the information stays null. showInformation is called all
    // the same, which tells the help manager that the view has nothing for this position.
    ObjectRef<IUnknown> found =
        tool && event.type != MouseEvent::kLeave ? tool->findHelp(*this, event) : nullptr;
    ObjectRef<IHelpInformation> information =
        found ? adoptRef(tz::queryInterface<IHelpInformation>(found.get())) : nullptr;
    help.showInformation(information.get());
}

// Wraps the exchange in a leave and an enter event, so the old tool sees the pointer go and the
// new one sees it arrive without the mouse having moved.
void EditView::setTool(EditTool* newTool) {
    // Must be read before the leave event, because onMouseLeave clears kPointerInside. Reading the
    // flag afterwards would skip the enter event for the new tool.
    const bool inside = hasState(kPointerInside);
    if (inside) {
        MouseEvent leave = pointerEvent(MouseEvent::kLeave);
        onMouseLeave(leave);
    }
    // A tool whose active mode has a handler is replaced by that handler, so the stored tool can
    // differ from the one passed in. Only one level is followed: the handler's own mode is not
    // looked at.
    if (newTool && newTool->getActiveMode() && newTool->getActiveMode()->getHandler())
        newTool = newTool->getActiveMode()->getHandler();
    // Setting the tool that is already stored skips the detaching call, but the attaching call
    // below still runs again.
    if (newTool != tool.get() && tool) tool->onAttached(*this, false);
    tool = retainRef(newTool);
    if (tool) tool->onAttached(*this, true);
    if (inside) {
        MouseEvent enter = pointerEvent(MouseEvent::kEnter);
        onMouseEnter(enter);
    }
}

// ---- selection viewer -----------------------------------------------------------------------------------

void EditView::invalidateSelection(bool redraw) {
    IView* native = getView();
    Rect size;
    if (!native || !getSelectionSize(size)) return;
    if (redraw)
        native->redraw(size);
    else
        native->invalidate(size);
}

void EditView::showSelection(bool redraw) {
    // The area is refreshed in any case; the rest only concerns the tool. While a handler is
    // active the tool gets no made-up move, as with real ones.
    invalidateSelection(redraw);
    // The tool may show something else over a changed selection: it sees the pointer where it is.
    if (!getView() || !tool || !hasState(kPointerInside) || hasState(kHandlerActive)) return;
    // The current key state goes into the event, so a tool that reacts to modifier keys behaves as
    // it would for a real move.
    MouseEvent move = pointerEvent(MouseEvent::kMove, ZorvGetGUI().getBackend().getKeyState());
    tool->onMouseMove(*this, move);
    showToolCursor();
}
// The flag is ignored: hiding only invalidates the area, even when the caller asked for a redraw.
void EditView::hideSelection(bool) { invalidateSelection(false); }
void EditView::makeSelectionVisible(bool) {
    Rect size;
    if (getSelectionSize(size)) ZorvScrollIntoView(getView(), size, false);
}

void EditView::notify(ISubject* subject, IMessage& message) {
    // The message ends here even when its argument is missing or is not an object; the base class
    // does not see it.
    if (std::strcmp(message.getID().str(), "makeItemVisible") == 0) {
        if (Object* item =
                message.getArgCount() > 0 ? Object::castFrom(message.getArg(0).asUnknown()) : nullptr)
            makeItemVisible(item, true);
        return;
    }
    UserControl::notify(subject, message);
}

// ---- handlers and tooltip -------------------------------------------------------------------------------

ObjectRef<Object> EditView::newStandardHandler(StandardEditHandler kind, const MouseEvent&) {
    // Every kind other than drawSelection gets the eraser handler, so a further kind needs its own
    // test before the last line.
    if (kind == StandardEditHandler::drawSelection) return makeRef<DrawSelectionHandler>(this);
    return makeRef<DragEraserHandler>(this);
}

// Calls the tool directly, since onMouseMove would return early while kHandlerActive is set. The
// flag is cleared only after the tool has caught up with the last pointer position and its cursor
// is shown.
void EditView::restoreToolAfterHandler(const MouseEvent& last) {
    if (tool) {
        tool->onMouseMove(*this, last);
        showToolCursor();
    }
    setHandlerActive(false);
}

// The holder is made on first use and then kept, while the tooltip inside it is created by show
// and given up by hide.
void EditView::showEditTooltip(const String& text) {
    if (!tooltipHolder) tooltipHolder = makeRef<EditTooltipHolder>(getView());
    tooltipHolder->show(text);
}

void EditView::hideEditTooltip() {
    if (!tooltipHolder) tooltipHolder = makeRef<EditTooltipHolder>(getView());
    tooltipHolder->hide();
}

// ---- edit tooltip holder --------------------------------------------------------------------------------

namespace {
constexpr const char* kControlsChannel = "GUI.Controls";
}

// Besides hiding the tooltip, this takes the holder off the channel, so no message can reach it
// after its destruction.
EditTooltipHolder::~EditTooltipHolder() { hide(); }

// Creates the tooltip only when none is held, that is on the first call and again after each hide.
// Further calls just change the text of the tooltip already showing.
void EditTooltipHolder::show(const String& text) {
    if (!tooltip) {
        void* out = nullptr;
        if (ZorvGetPlugInManager().createInstance(kTooltipClass2, ITooltip::iid, &out) != kResultOk || !out)
            return;
        auto made = adoptRef(static_cast<ITooltip*>(out));
        if (!made->isAvailable()) return; // dropped: nothing is shown until the next attempt
        made->construct(view, nullptr);
        // Stored only after construct, so a non-null member always means a constructed tooltip.
        // The observer is added in the same branch, which gives one registration per tooltip
        // however often show is called.
        tooltip = made;
        addNamedObserver(kControlsChannel, static_cast<IObserver*>(this));
    }
    tooltip->setText(MutableCString(text, kEncodingUTF8).str());
    tooltip->show();
}

void EditTooltipHolder::hide() {
    // The reference is moved out of the member before the tooltip is hidden, so a HideTooltip
    // message arriving during that call finds nothing left to hide.
    if (ObjectRef<ITooltip> shown = std::move(tooltip)) shown->hide();
    removeNamedObserver(kControlsChannel, static_cast<IObserver*>(this));
}

void EditTooltipHolder::notify(ISubject*, IMessage& message) {
    if (std::strcmp(message.getID().str(), "HideTooltip") == 0) hide();
}

// ---- view callbacks -------------------------------------------------------------------------------------

namespace {
// Shared by all views. While it is null, the script method createSelectFunctions returns no
// object.
EditView::SelectFunctionsFactory selectFunctionsFactory = nullptr;
} // namespace

void EditView::setSelectFunctionsFactory(SelectFunctionsFactory factory) { selectFunctionsFactory = factory; }

IUnknown* EditView::getControllerObject() { return editor ? editor->asUnknown() : nullptr; }

// Gives the caller a handler it owns, and null only when there is no tool. A press the tool has no
// use for still gets a NullEditHandler.
IMouseHandler* EditView::createMouseHandler(const MouseEvent& event) {
    if (!tool) return nullptr;
    // These two references keep the native view and the tool alive through the calls below, which
    // may close the view or choose another tool.
    ObjectRef<IView> keep(getView());
    ObjectRef<EditTool> used(tool);
    // The tool is moved to the press position first, so it decides about the handler from where
    // the pointer is now and not from the last move it saw.
    used->onMouseMove(*this, event);
    showToolCursor();
    if (ObjectRef<IMouseHandler> handler = used->createEditHandler(*this, event)) return handler.detach();
    // The attempt to create a handler may have changed what lies under the pointer, so the tool
    // and cursor are brought up to date once more.
    used->onMouseMove(*this, event);
    showToolCursor();
    return static_cast<IMouseHandler*>(new NullEditHandler(this));
}

ITouchHandler* EditView::createTouchHandler(const TouchEvent& event) {
    // The member keeps its own reference, separate from the one returned, because onGesture needs
    // the handler after the touch has ended. It lasts until the next touch or until the view is
    // removed; without a tool it becomes null.
    touchHandler = tool ? tool->createTouchHandler(*this, event) : nullptr;
    return ObjectRef<ITouchHandler>(touchHandler).detach();
}

bool EditView::onGesture(GestureEvent& event) {
    // A tap arrives after its touch ended: the handler of that sequence still decides.
    ObjectRef<ITouchHandler> handler = touchHandler;
    // The local reference keeps the handler alive should the gesture itself lead to a new
    // touchHandler. A handler with the gesture interface has the final word, even if it answers
    // false; otherwise the base class decides.
    if (auto gestures = adoptRef(handler ? tz::queryInterface<IToolGestureHandler>(handler.get()) : nullptr))
        return gestures->handleGesture(event);
    return UserControl::onGesture(event);
}

ObjectRef<IDragHandler> EditView::createDragHandler(const DragEvent& event) {
    EditModel* model = getEditModel();
    return model ? model->createDragHandler(*this, event) : nullptr;
}

// The view joins first, so the editor already knows it when it is made active.
void EditView::onAttached(IUnknown*) {
    joinEditor();
    if (editor && activatesEditor()) {
        setTool(editor->getToolCollection().getActiveTool());
        // The first view attached to an editor becomes the active one. Later views leave it alone
        // unless they carry kActivateAlways.
        if (hasState(kActivateAlways) || !editor->getActiveEditView()) activate();
        EditorRegistry& registry = EditorRegistry::instance();
        if (!registry.getActiveEditor()) registry.setActiveEditor(editor.get());
    }
    // Comes after setTool, because a new cross hair asks the current tool whether it should be
    // visible.
    if (hasState(kWantsCrossHair)) applyCrossCursorOption(crossCursorEnabled().getBool());
}

void EditView::onRemoved(IUnknown*) {
    touchHandler = nullptr;
    if (hasState(kWantsCrossHair) && crossHair) applyCrossCursorOption(false);
    // The tool is told directly and not through onMouseLeave, so it hears of the removal even
    // while kHandlerActive is set. The position is a placeholder.
    if (tool && hasState(kPointerInside)) {
        MouseEvent leave = MouseEvent::make(MouseEvent::kLeave, Point(), 0);
        tool->onMouseLeave(*this, leave);
    }
    hideEditTooltip();
    // Left until last, so the steps above still run while the view is registered with its editor.
    leaveEditor();
}

// Chooses the item the menu is for, adjusts the selection to it and returns where the menu should
// open. The target may be null, and the menu is still filled then.
Point EditView::buildContextMenu(IContextMenu& menu, Point where, bool fromKeyboard) {
    EditModel* model = getEditModel();
    if (!model) return where;
    Selection& selection = model->getSelection();
    ObjectRef<Object> target;
    Point position = where;
    if (fromKeyboard) {
        target = retainRef(selection.getFirstItem());
        Rect size;
        // Opens near the item's left edge at half its height. With left 100, top 40, width 50 and
        // height 20 the point is (102, 50); with left -30 the x value is held at 0. If the item
        // has no size, the given position stays.
        if (target && model->getItemSize(size, *this, target.get()))
            position =
                Point(std::max(0, size.left + std::min(size.width() / 2, 2)), size.top + size.height() / 2);
    } else if (ObjectRef<Object> item = model->findItem(*this, where)) {
        target = item;
        // An item that is already selected keeps the whole selection, so the menu applies to all
        // of it. Any other item replaces the selection.
        if (!selection.isSelected(item.get())) {
            // Hiding must come before unselectAll: the area to refresh is worked out from the
            // selected items and could not be found afterwards.
            selection.hide(false);
            selection.unselectAll();
            if (selection.canSelectType(item->getTypeInfo()) && model->canSelect(item.get()))
                model->select(item.get());
            // An item that refused to be selected is not offered as the menu's target, though it
            // still receives the focus below.
            if (!selection.isSelected(item.get())) target = nullptr;
            selection.show(true);
        }
        model->setFocusItem(item.get(), this);
    }
    editor->appendContextMenu(menu, target.get());
    return position;
}

bool EditView::onFocus(GUIEvent& event) {
    if (!joined || !editor) return true;
    const bool gained = event.type == FocusEvent::kGained;
    // Only a real change of the flag refreshes the selection; a repeated event of the same kind
    // does not.
    if (gained != hasState(kFocused)) {
        setState(kFocused, gained);
        invalidateSelection(false);
    }
    if (!gained) return true;
    // An active view in the same window keeps its role. If A is active and B gets the focus, A
    // stays active when both share a window; if A is in another window, B takes over.
    EditView* chosen = this;
    if (EditView* active = editor->getActiveEditView(); active && active != this) {
        IView* here = getView() ? getView()->getWindow() : nullptr;
        IView* there = active->getView() ? active->getView()->getWindow() : nullptr;
        if (here && here == there) chosen = active;
    }
    if (chosen->activatesEditor()) chosen->activate();
    EditorRegistry::instance().setActiveEditor(editor.get());
    return true;
}

// Losing activation changes nothing: the editor stays the active one until another takes its
// place.
void EditView::onActivate(bool active) {
    if (!active || !editor || !activatesEditor()) return;
    activate();
    EditorRegistry::instance().setActiveEditor(editor.get());
}

void EditView::onSize(const ViewEvent& event) {
    // The base class handles the new size before the cross hair is updated.
    UserControl::onSize(event);
    if (crossHair) crossHair->update();
}

// The middle button is tested in the key bits and always ends here, even when no palette can be
// opened. Other presses go on to the view.
bool EditView::onMouseDown(MouseEvent& event) {
    if ((event.keys & kMiddleButton) != 0) {
        openToolPalette(event);
        return true;
    }
    return forwardToView(event);
}

void EditView::openToolPalette(const MouseEvent& event) {
    auto* bar = editor ? dynamic_cast<ToolBar*>(editor->getToolCollection().getToolBar()) : nullptr;
    if (!bar) return;
    ObjectRef<IPopupSelector> selector = adoptRef(createPopupSelector());
    if (!selector) return;
    selector->setTheme(bar->getTheme());
    ObjectRef<ToolPalette> palette = ToolPalette::fromToolBar(*bar);
    auto choice = makeRef<PaletteParam>(MutableCString("palette"), palette.get());
    // Entries are added in palette order, so a position in the selector equals an index in the
    // palette.
    for (std::int32_t index = 0; index < palette->countEntries(); ++index) {
        Variant entry;
        entry.setObject(palette->entryAt(index));
        choice->addValue(entry.share(), -1);
    }
    // The current tool is set before the bar is connected, so opening the palette does not count
    // as a choice.
    choice->setValue(Variant(palette->indexOfCurrent()), false);
    choice->connect(bar, ToolBar::kPaletteTag);
    // At the pointer, 16 pixels up and left; no size limits (the placement's sentinels).
    PopupPlacement placement;
    placement.view = getView();
    placement.rect = Rect::fromSize(event.position.x - 16, event.position.y - 16, 0, 0);
    // A negative choice means that nothing was picked; the bar then hears nothing and the tool
    // stays.
    if (selector->showContent(choice->asUnknown(), "", placement) && selector->getChoice() >= 0)
        choice->setValue(Variant(selector->getChoice()), true);
    // The link to the bar is cut on every path that reaches this point, before the parameter goes
    // out of scope.
    choice->connect(nullptr, 0);
}

bool EditView::onMouseEnter(MouseEvent& event) {
    if (!tool) return false;
    if (hasState(kHandlerActive)) return true;
    // Set before the tool is called, so a selection change made by the tool during this call
    // already finds the pointer inside. Without a tool the flag is never set here.
    setState(kPointerInside, true);
    ObjectRef<EditTool> used(tool);
    used->onMouseEnter(*this, event);
    showToolCursor();
    if (crossHair) {
        crossHair->setVisible(used->wantsCrossCursor());
        moveCrossCursor(event.position);
    }
    updateHelp(event);
    return true;
}

bool EditView::onMouseMove(MouseEvent& event) {
    if (!tool) return false;
    if (hasState(kHandlerActive)) return true;
    // The hot path takes no reference: a tool is replaced only by setTool, which its own move never calls.
    tool->onMouseMove(*this, event);
    showToolCursor();
    // The tool is asked on each move, because its answer may depend on what it has just seen under
    // the pointer.
    if (crossHair) {
        moveCrossCursor(event.position);
        crossHair->setVisible(tool->wantsCrossCursor());
    }
    updateHelp(event);
    return true;
}

// Unlike enter and move, this also works without a tool, since the flag and the cross hair must be
// reset even if the tool has gone. While a handler is active, the flag stays set.
bool EditView::onMouseLeave(MouseEvent& event) {
    if (hasState(kHandlerActive)) return true;
    if (tool) tool->onMouseLeave(*this, event);
    setState(kPointerInside, false);
    if (crossHair) crossHair->setVisible(false);
    updateHelp(event);
    return true;
}

bool EditView::onTooltip(GUIEvent& event) {
    if (event.type != TooltipEvent::kShow && event.type != TooltipEvent::kUpdate) return false;
    auto& tip = static_cast<TooltipEvent&>(event);
    // The tool's text wins; the model is asked for the deepest item under the pointer only when
    // the tool has none.
    String text = tool ? tool->getTooltip() : String();
    if (text.isEmpty())
        if (EditModel* model = getEditModel())
            if (ObjectRef<Object> item = model->findItemDeep(*this, tip.position))
                model->getItemTooltip(text, *this, item.get());
    // Without a tooltip object the event only asks whether there would be a text to show.
    if (!tip.tooltip) return !text.isEmpty();
    if (text.isEmpty()) {
        tip.tooltip->hide();
        return false;
    }
    const MutableCString utf8(text, kEncodingUTF8);
    // An update with the same text leaves the tooltip untouched, so moving over one item does not
    // make it appear anew each time.
    if (std::strcmp(utf8.str(), tip.tooltip->getText()) != 0) {
        tip.tooltip->setText(utf8.str());
        tip.tooltip->refresh();
        tip.tooltip->show();
    }
    return true;
}

namespace {

// A missing argument and one of another type both give null, so callers need a single test.
Object* objectArg(IMessage& message, std::int32_t index) {
    return index < message.getArgCount() ? Object::castFrom(message.getArg(index).asUnknown()) : nullptr;
}

Boxed::Point* pointArg(IMessage& message, std::int32_t index) {
    return index < message.getArgCount() ? Boxed::Point::cast(message.getArg(index).asUnknown()) : nullptr;
}

Boxed::MouseEvent* mouseArg(IMessage& message, std::int32_t index) {
    return unknown_cast<Boxed::MouseEvent>(index < message.getArgCount() ? message.getArg(index).asUnknown()
                                                                         : nullptr);
}

// A null object leaves the variant as it was. Otherwise detach passes the reference on to the
// variant, with no extra count left behind.
void returnObject(Variant& value, ObjectRef<Object> object) {
    if (object) value.adoptObject(static_cast<IScriptable*>(object.detach()));
}

void returnRect(Variant& value, const Rect& rect) { returnObject(value, makeRef<Boxed::Rect>(rect)); }

/** Where items are and what they are, as the model answers for this view. */
bool answerItemQuestion(EditView& view, std::string_view name, Variant& result, IMessage& message) {
    // Here and in the next functions, true means that the name was recognised, not that there is
    // an answer. With unusable arguments the result stays untouched, yet no later function sees
    // the call.
    EditModel* model = view.getEditModel();
    if (name == "findItem" || name == "findItemDeep") {
        if (Boxed::Point* point = pointArg(message, 0); point && model)
            returnObject(result, name == "findItem" ? model->findItem(view, point->getValue())
                                                    : model->findItemDeep(view, point->getValue()));
        return true;
    }
    if (name == "findItemPart") {
        Object* item = objectArg(message, 0);
        if (Boxed::Point* point = pointArg(message, 1); point && item && model)
            returnObject(result, model->findItemPart(view, item, point->getValue()));
        return true;
    }
    if (name == "getEditArea") {
        if (Boxed::Point* point = pointArg(message, 0); point && model) {
            String area;
            model->getEditArea(area, view, point->getValue());
            result.setString(area);
            result.share();
        }
        return true;
    }
    if (name == "isSameItem") {
        Object* first = objectArg(message, 0);
        Object* second = objectArg(message, 1);
        // Items are compared by equals and not by address, so two objects standing for the same
        // item can match. A missing item gives false, and no model is needed.
        result.setBool(first && second && first->equals(*second));
        return true;
    }
    if (name == "getSelectionSize") {
        Rect size;
        // The outcome is not tested: scripts get a rectangle object even when nothing is selected.
        view.getSelectionSize(size);
        returnRect(result, size);
        return true;
    }
    Object* item = objectArg(message, 0);
    if (name == "getItemType") {
        if (item && model) {
            String type;
            view.getItemType(type, item);
            result.setString(type);
            result.share();
        }
        return true;
    }
    if (name == "getItemSize") {
        if (item && model) {
            Rect size;
            model->getItemSize(size, view, item);
            returnRect(result, size);
        }
        return true;
    }
    return false;
}

/** What the selection holds and shows; a method of one item does nothing without the item or the model. */
bool changeSelection(EditView& view, std::string_view name, Variant& result, IMessage& message) {
    EditModel* model = view.getEditModel();
    if (name == "deleteSelected") {
        if (model) result.setBool(model->deleteSelected());
        return true;
    }
    if (name == "showSelection") {
        if (!model) return true;
        // Missing arguments take the defaults given in the method table: showSelection() calls
        // show(false), and showSelection(false, true) calls hide(true).
        const bool state = message.getArgCount() > 0 ? scriptFlag(message.getArg(0)) : true;
        const bool redraw = message.getArgCount() > 1 && scriptFlag(message.getArg(1));
        if (state)
            model->getSelection().show(redraw);
        else
            model->getSelection().hide(redraw);
        return true;
    }
    // The item is null whenever the model is, so the item tests below also protect the calls on
    // the model.
    Object* item = model ? objectArg(message, 0) : nullptr;
    if (name == "setFocusItem") {
        if (item) result.setBool(model->setFocusItem(item, &view));
        return true;
    }
    if (name == "setAnchorItem") {
        if (item) model->setAnchorItem(item, view);
        return true;
    }
    // Lists the changes that need nothing but the item. Those that also take the view have another
    // signature and are handled separately.
    static constexpr std::pair<std::string_view, bool (EditModel::*)(Object*)> kItemChanges[] = {
        {"select", &EditModel::select},
        {"unselect", &EditModel::unselect},
        {"canSelect", &EditModel::canSelect},
        {"deleteItem", &EditModel::deleteItem},
    };
    for (const auto& [changeName, change] : kItemChanges)
        if (name == changeName) {
            if (item) result.setBool((model->*change)(item));
            return true;
        }
    if (name == "editItem") {
        if (item) result.setBool(model->editItem(item, view));
        return true;
    }
    return false;
}

/** The handler drawing a selection rectangle; a second argument that hooks edit handlers hooks it. */
ObjectRef<Object> drawSelection(EditView& view, EditModel& model, const MouseEvent& mouse,
                                IMessage& message) {
    const String title = message.getArgCount() > 2 ? scriptText(message.getArg(2)) : String();
    ObjectRef<Object> handler = model.drawSelection(view, mouse, title);
    IUnknown* second = message.getArgCount() > 1 ? message.getArg(1).asUnknown() : nullptr;
    // The hook is set only if the model returned an EditHandler and the argument offers the hook
    // interface; otherwise the handler is returned as it is.
    if (auto* edit = unknown_cast<EditHandler>(handler ? handler->asUnknown() : nullptr); edit && second)
        if (ObjectRef<IEditHandlerHook> hook = adoptRef(tz::queryInterface<IEditHandlerHook>(second)))
            edit->setHook(hook.get());
    return handler;
}

/** What a press of the pointer becomes: a handler that follows it, or the answer to a gesture question. */
bool followPointer(EditView& view, std::string_view name, Variant& result, IMessage& message) {
    EditModel* model = view.getEditModel();
    if (name == "createEditHandler") {
        // The item may be null and is passed on as such, so a script can ask for a handler where
        // there is no item. Only the event and the model are required.
        Object* object = objectArg(message, 0);
        if (Boxed::MouseEvent* mouse = mouseArg(message, 1); mouse && model)
            returnObject(result, model->createEditHandler(object, view, mouse->getEvent()));
        return true;
    }
    Boxed::MouseEvent* boxed = mouseArg(message, 0);
    if (name == "detectDoubleClick") {
        // The GUI counts the clicks of a press: the second press of a double click carries 2 or more.
        if (boxed)
            result.setBool(boxed->getEvent().type == MouseEvent::kDown && boxed->getEvent().clickCount >= 2);
        return true;
    }
    if (name == "detectDrag") {
        if (boxed) result.setBool(view.getView() && ZorvDetectDrag(view.getView(), boxed->getEvent()));
        return true;
    }
    // Foreign names are turned away before the arguments are tested; in the other order, a call
    // meant for serveView would be claimed here whenever it had no event.
    if (name != "dragSelection" && name != "drawSelection" && name != "dragEraser") return false;
    if (!boxed || !model) return true;
    const MouseEvent& mouse = boxed->getEvent();
    if (name == "dragSelection")
        result.setBool(model->dragSelection(view, mouse));
    else
        returnObject(result, name == "drawSelection" ? drawSelection(view, *model, mouse, message)
                                                     : model->dragEraser(view, mouse));
    return true;
}

/** The view's own services: focus, cursors and the select functions of its editor. */
bool serveView(EditView& view, std::string_view name, Variant& result, IMessage& message) {
    if (name == "takeFocus") {
        // False without a native view, since there is nothing that could take the focus.
        result.setBool(view.getView() && ZorvSetFocusView(view.getView()));
        return true;
    }
    if (name == "moveCrossCursor") {
        if (Boxed::Point* point = pointArg(message, 0)) view.moveCrossCursor(point->getValue());
        return true;
    }
    if (name == "setCursor") {
        if (message.getArgCount() > 0 && message.getArg(0).isString())
            ZorvShowThemeCursor(view.getToolTheme(), MutableCString(scriptText(message.getArg(0))).str());
        return true;
    }
    if (name == "createSelectFunctions") {
        IScriptable* executer = message.getArgCount() > 0 ? message.getArg(0).asObject() : nullptr;
        // Needs the executer, an editor and a registered factory; if one of them is missing, the
        // script gets no object.
        if (executer && view.getEditor() && selectFunctionsFactory)
            if (ObjectRef<Object> made = selectFunctionsFactory(*view.getEditor(), executer))
                result.adoptObject(made.detach());
        return true;
    }
    return false;
}

} // namespace

bool EditView::invokeMethod(Variant& returnValue, IMessage& message) {
    const std::string_view name = message.getID().str();
    // The first function that recognises the name ends the chain. No name is handled by two of
    // them, so their order does not affect the result; the base class gets what is left.
    return answerItemQuestion(*this, name, returnValue, message) ||
           changeSelection(*this, name, returnValue, message) ||
           followPointer(*this, name, returnValue, message) || serveView(*this, name, returnValue, message) ||
           UserControl::invokeMethod(returnValue, message);
}

bool EditView::getProperty(Variant& value, const char* name) const {
    if (name && std::strcmp(name, "selection") == 0) {
        // Without a model the property still counts as known, but the value is left as it was.
        if (EditModel* model = getEditModel()) value.setObject(&model->getSelection());
        return true;
    }
    if (name && std::strcmp(name, "model") == 0) {
        if (EditModel* model = getEditModel()) value.setObject(model);
        return true;
    }
    // Claimed without setting a value, so the base class is not asked for this name.
    if (name && std::strcmp(name, "environment") == 0) return true;
    return UserControl::getProperty(value, name);
}

} // namespace tz
