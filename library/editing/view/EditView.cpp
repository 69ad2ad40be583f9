#include "library/editing/view/EditView.h"

#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Variant.h"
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
#include "platform/gui/views/DragDrop.h"
#include "platform/gui/views/Events.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/ScrollIntoView.h"
#include "platform/gui/views/ThemeCursors.h"
#include "platform/gui/views/View.h"
#include "platform/system/plugins/PlugInManager.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tz {

DEFINE_CLASS(EditView, UserControl, "EditView");

namespace {

ConfigurationValue& crossCursorEnabled() {
    static ConfigurationValue value("Editing", "crossCursorEnabled", 1);
    return value;
}

} // namespace

EditView::EditView(EditorComponent* editor, const Rect& size) : UserControl(size), editor(retainRef(editor)) {
    if (IView* native = getView())
        native->setProperty(kViewTooltips, Variant(std::int32_t(1)));
    else
        joinEditor(); // no native view will ever be attached
}

EditView::~EditView() {
    leaveEditor();
    if (crossHair) crossHair->detach();
    tooltipHolder = nullptr; // hides the edit tooltip
}

EditModel* EditView::getEditModel() const { return editor ? &editor->getEditModel() : nullptr; }

void EditView::joinEditor() {
    if (joined || !editor) return;
    joined = true;
    editor->addEditView(this);
    EditModel& model = editor->getEditModel();
    ListIterator walker(model.getExtensions());
    while (auto* extension = static_cast<EditModelExtension*>(walker.next()))
        if (extension->attachView(*this)) viewExtensions.add(extension);
}

void EditView::leaveEditor() {
    if (!joined) return;
    joined = false;
    viewExtensions.removeAll();
    editor->removeEditView(this);
}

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
    if (model && item && model->getItemSize(size, *this, item)) ZorvScrollIntoView(getView(), size, redraw);
}

void EditView::moveCrossCursor(Point where) {
    if (crossHair) crossHair->setPosition(where);
}

ObjectRef<CrossHairCursor> EditView::createCrossCursor() { return makeRef<CrossHairCursor>(getView()); }

bool EditView::getSelectionSize(Rect& size) {
    EditModel* model = getEditModel();
    return model && model->getSelectionSize(size, *this);
}

void EditView::getItemType(String& type, Object* item) {
    if (EditModel* model = getEditModel()) model->getItemType(type, item);
}

void EditView::applyCrossCursorOption(bool enabled) {
    IView* native = getView();
    if (enabled && !crossHair) {
        crossHair = createCrossCursor();
        crossHair->setVisible(hasState(kPointerInside) && tool && tool->wantsCrossCursor());
        if (native && native->getWindow()) crossHair->attach();
    } else if (!enabled && crossHair) {
        if (native && native->getWindow()) crossHair->detach();
        crossHair = nullptr;
    }
}

void EditView::showToolCursor() {
    if (tool && tool->getCursor()) ZorvShowThemeCursor(getToolTheme(), tool->getCursor()->getName());
}

void EditView::setTool(EditTool* newTool) {
    const bool inside = hasState(kPointerInside);
    if (inside) {
        MouseEvent leave = MouseEvent::make(MouseEvent::kLeave, Point(), 0);
        onMouseLeave(leave);
    }
    if (newTool && newTool->getActiveMode() && newTool->getActiveMode()->getHandler())
        newTool = newTool->getActiveMode()->getHandler();
    if (newTool != tool.get() && tool) tool->onAttached(*this, false);
    tool = retainRef(newTool);
    if (tool) tool->onAttached(*this, true);
    if (inside) {
        MouseEvent enter = MouseEvent::make(MouseEvent::kEnter, Point(), 0);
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
    invalidateSelection(redraw);
    // The tool may show something else over a changed selection: it sees the pointer where it is.
    IView* native = getView();
    if (!native || !tool || !hasState(kPointerInside) || hasState(kHandlerActive)) return;
    MouseEvent move =
        MouseEvent::make(MouseEvent::kMove, native->screenToView(ZorvGetGUI().getPointerPosition()), 0);
    tool->onMouseMove(*this, move);
    showToolCursor();
}
void EditView::hideSelection(bool) { invalidateSelection(false); }
void EditView::makeSelectionVisible(bool) {
    Rect size;
    if (getSelectionSize(size)) ZorvScrollIntoView(getView(), size, false);
}

void EditView::notify(ISubject* subject, IMessage& message) {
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
    if (kind == StandardEditHandler::drawSelection) return makeRef<DrawSelectionHandler>(this);
    return makeRef<DragEraserHandler>(this);
}

void EditView::restoreToolAfterHandler(const MouseEvent& last) {
    if (tool) {
        tool->onMouseMove(*this, last);
        showToolCursor();
    }
    setHandlerActive(false);
}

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

EditTooltipHolder::~EditTooltipHolder() { hide(); }

void EditTooltipHolder::show(const String& text) {
    if (!tooltip) {
        void* out = nullptr;
        if (ZorvGetPlugInManager().createInstance(kTooltipClass2, ITooltip::iid, &out) != kResultOk || !out)
            return;
        auto made = adoptRef(static_cast<ITooltip*>(out));
        if (!made->isAvailable()) return; // dropped: nothing is shown until the next attempt
        made->construct(view, nullptr);
        tooltip = made;
        addNamedObserver(kControlsChannel, static_cast<IObserver*>(this));
    }
    tooltip->setText(MutableCString(text, kEncodingUTF8).str());
    tooltip->show();
}

void EditTooltipHolder::hide() {
    if (ObjectRef<ITooltip> shown = std::move(tooltip)) shown->hide();
    removeNamedObserver(kControlsChannel, static_cast<IObserver*>(this));
}

void EditTooltipHolder::notify(ISubject*, IMessage& message) {
    if (std::strcmp(message.getID().str(), "HideTooltip") == 0) hide();
}

// ---- view callbacks -------------------------------------------------------------------------------------

namespace {
EditView::SelectFunctionsFactory selectFunctionsFactory = nullptr;
} // namespace

void EditView::setSelectFunctionsFactory(SelectFunctionsFactory factory) { selectFunctionsFactory = factory; }

IUnknown* EditView::getControllerObject() { return editor ? editor->asUnknown() : nullptr; }

IMouseHandler* EditView::createMouseHandler(const MouseEvent& event) {
    if (!tool) return nullptr;
    ObjectRef<IView> keep(getView());
    ObjectRef<EditTool> used(tool);
    used->onMouseMove(*this, event);
    showToolCursor();
    if (ObjectRef<IMouseHandler> handler = used->createEditHandler(*this, event)) return handler.detach();
    used->onMouseMove(*this, event);
    showToolCursor();
    return static_cast<IMouseHandler*>(new NullEditHandler(this));
}

ITouchHandler* EditView::createTouchHandler(const TouchEvent& event) {
    touchHandler = tool ? tool->createTouchHandler(*this, event) : nullptr;
    return ObjectRef<ITouchHandler>(touchHandler).detach();
}

bool EditView::onGesture(GestureEvent& event) {
    // A tap arrives after its touch ended: the handler of that sequence still decides.
    ObjectRef<ITouchHandler> handler = touchHandler;
    if (auto gestures = adoptRef(handler ? tz::queryInterface<IToolGestureHandler>(handler.get()) : nullptr))
        return gestures->handleGesture(event);
    return UserControl::onGesture(event);
}

void EditView::onAttached(IUnknown*) {
    joinEditor();
    if (editor && activatesEditor()) {
        setTool(editor->getToolCollection().getActiveTool());
        if (hasState(kActivateAlways) || !editor->getActiveEditView()) activate();
        EditorRegistry& registry = EditorRegistry::instance();
        if (!registry.getActiveEditor()) registry.setActiveEditor(editor.get());
    }
    if (hasState(kWantsCrossHair)) applyCrossCursorOption(crossCursorEnabled().getBool());
}

void EditView::onRemoved(IUnknown*) {
    touchHandler = nullptr;
    if (hasState(kWantsCrossHair) && crossHair) applyCrossCursorOption(false);
    if (tool && hasState(kPointerInside)) {
        MouseEvent leave = MouseEvent::make(MouseEvent::kLeave, Point(), 0);
        tool->onMouseLeave(*this, leave);
    }
    hideEditTooltip();
    leaveEditor();
}

Point EditView::buildContextMenu(IContextMenu& menu, Point where, bool fromKeyboard) {
    EditModel* model = getEditModel();
    if (!model) return where;
    Selection& selection = model->getSelection();
    ObjectRef<Object> target;
    Point position = where;
    if (fromKeyboard) {
        target = retainRef(selection.getFirstItem());
        Rect size;
        if (target && model->getItemSize(size, *this, target.get()))
            position =
                Point(std::max(0, size.left + std::min(size.width() / 2, 2)), size.top + size.height() / 2);
    } else if (ObjectRef<Object> item = model->findItem(*this, where)) {
        target = item;
        if (!selection.isSelected(item.get())) {
            selection.hide(false);
            selection.unselectAll();
            if (selection.canSelectType(item->getTypeInfo()) && model->canSelect(item.get()))
                model->select(item.get());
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
    if (gained != hasState(kFocused)) {
        setState(kFocused, gained);
        invalidateSelection(false);
    }
    if (!gained) return true;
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

void EditView::onActivate(bool active) {
    if (!active || !editor || !activatesEditor()) return;
    activate();
    EditorRegistry::instance().setActiveEditor(editor.get());
}

void EditView::onSize(const ViewEvent& event) {
    UserControl::onSize(event);
    if (crossHair) crossHair->update();
}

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
    auto choice = makeRef<ListParam>(MutableCString("palette"));
    for (std::int32_t index = 0; index < palette->countEntries(); ++index) {
        Variant entry;
        entry.setObject(palette->entryAt(index));
        choice->addValue(entry.share(), -1);
    }
    choice->setValue(Variant(palette->indexOfCurrent()), false);
    choice->connect(bar, ToolBar::kPaletteTag);
    // At the pointer, 16 pixels up and left; no size limits (the placement's sentinels).
    PopupPlacement placement;
    placement.view = getView();
    placement.rect = Rect::fromSize(event.position.x - 16, event.position.y - 16, 0, 0);
    if (selector->showContent(choice->asUnknown(), "", placement) && selector->getChoice() >= 0)
        choice->setValue(Variant(selector->getChoice()), true);
    choice->connect(nullptr, 0);
}

bool EditView::onMouseEnter(MouseEvent& event) {
    if (!tool) return false;
    if (hasState(kHandlerActive)) return true;
    setState(kPointerInside, true);
    ObjectRef<EditTool> used(tool);
    used->onMouseEnter(*this, event);
    showToolCursor();
    if (crossHair) {
        crossHair->setVisible(used->wantsCrossCursor());
        moveCrossCursor(event.position);
    }
    return true;
}

bool EditView::onMouseMove(MouseEvent& event) {
    if (!tool) return false;
    if (hasState(kHandlerActive)) return true;
    // The hot path takes no reference: a tool is replaced only by setTool, which its own move never calls.
    tool->onMouseMove(*this, event);
    showToolCursor();
    if (crossHair) {
        moveCrossCursor(event.position);
        crossHair->setVisible(tool->wantsCrossCursor());
    }
    return true;
}

bool EditView::onMouseLeave(MouseEvent& event) {
    if (hasState(kHandlerActive)) return true;
    if (tool) tool->onMouseLeave(*this, event);
    setState(kPointerInside, false);
    if (crossHair) crossHair->setVisible(false);
    return true;
}

bool EditView::onTooltip(GUIEvent& event) {
    if (event.type != TooltipEvent::kShow && event.type != TooltipEvent::kUpdate) return false;
    auto& tip = static_cast<TooltipEvent&>(event);
    String text = tool ? tool->getTooltip() : String();
    if (text.isEmpty())
        if (EditModel* model = getEditModel())
            if (ObjectRef<Object> item = model->findItemDeep(*this, tip.position))
                model->getItemTooltip(text, *this, item.get());
    if (!tip.tooltip) return !text.isEmpty();
    if (text.isEmpty()) {
        tip.tooltip->hide();
        return false;
    }
    const MutableCString utf8(text, kEncodingUTF8);
    if (std::strcmp(utf8.str(), tip.tooltip->getText()) != 0) {
        tip.tooltip->setText(utf8.str());
        tip.tooltip->refresh();
        tip.tooltip->show();
    }
    return true;
}

namespace {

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

void returnObject(Variant& value, ObjectRef<Object> object) {
    if (object) value.adoptObject(static_cast<IScriptable*>(object.detach()));
}

void returnRect(Variant& value, const Rect& rect) { returnObject(value, makeRef<Boxed::Rect>(rect)); }

} // namespace

bool EditView::invokeMethod(Variant& returnValue, IMessage& message) {
    const char* name = message.getID().str();
    const auto is = [name](const char* method) { return std::strcmp(name, method) == 0; };
    EditModel* model = getEditModel();
    if (is("findItem") || is("findItemDeep") || is("getEditArea")) {
        if (Boxed::Point* point = pointArg(message, 0); point && model) {
            if (is("getEditArea")) {
                String area;
                model->getEditArea(area, *this, point->getValue());
                returnValue.setString(area);
                returnValue.share();
            } else
                returnObject(returnValue, is("findItem") ? model->findItem(*this, point->getValue())
                                                         : model->findItemDeep(*this, point->getValue()));
        }
        return true;
    }
    if (is("findItemPart")) {
        Object* item = objectArg(message, 0);
        if (Boxed::Point* point = pointArg(message, 1); point && item && model)
            returnObject(returnValue, model->findItemPart(*this, item, point->getValue()));
        return true;
    }
    if (is("isSameItem")) {
        Object* first = objectArg(message, 0);
        Object* second = objectArg(message, 1);
        returnValue.setBool(first && second && first->equals(*second));
        return true;
    }
    if (is("getItemType")) {
        if (Object* item = objectArg(message, 0); item && model) {
            String type;
            getItemType(type, item);
            returnValue.setString(type);
            returnValue.share();
        }
        return true;
    }
    if (is("getSelectionSize")) {
        Rect size;
        getSelectionSize(size);
        returnRect(returnValue, size);
        return true;
    }
    if (is("getItemSize")) {
        if (Object* item = objectArg(message, 0); item && model) {
            Rect size;
            model->getItemSize(size, *this, item);
            returnRect(returnValue, size);
        }
        return true;
    }
    if (is("setFocusItem") || is("setAnchorItem") || is("select") || is("unselect") || is("canSelect") ||
        is("deleteItem") || is("editItem")) {
        Object* item = objectArg(message, 0);
        if (!item || !model) return true;
        if (is("setFocusItem")) returnValue.setBool(model->setFocusItem(item, this));
        if (is("setAnchorItem")) model->setAnchorItem(item, *this);
        if (is("select")) returnValue.setBool(model->select(item));
        if (is("unselect")) returnValue.setBool(model->unselect(item));
        if (is("canSelect")) returnValue.setBool(model->canSelect(item));
        if (is("deleteItem")) returnValue.setBool(model->deleteItem(item));
        if (is("editItem")) returnValue.setBool(model->editItem(item, *this));
        return true;
    }
    if (is("deleteSelected")) {
        if (model) returnValue.setBool(model->deleteSelected());
        return true;
    }
    if (is("dragSelection") || is("drawSelection") || is("dragEraser")) {
        Boxed::MouseEvent* mouse = mouseArg(message, 0);
        if (!mouse || !model) return true;
        if (is("dragSelection")) returnValue.setBool(model->dragSelection(*this, mouse->getEvent()));
        if (is("drawSelection")) {
            const String title = message.getArgCount() > 2 ? scriptText(message.getArg(2)) : String();
            ObjectRef<Object> handler = model->drawSelection(*this, mouse->getEvent(), title);
            IUnknown* second = message.getArgCount() > 1 ? message.getArg(1).asUnknown() : nullptr;
            if (auto* edit = unknown_cast<EditHandler>(handler ? handler->asUnknown() : nullptr);
                edit && second)
                if (ObjectRef<IEditHandlerHook> hook = adoptRef(tz::queryInterface<IEditHandlerHook>(second)))
                    edit->setHook(hook.get());
            returnObject(returnValue, handler);
        }
        if (is("dragEraser")) returnObject(returnValue, model->dragEraser(*this, mouse->getEvent()));
        return true;
    }
    if (is("createEditHandler")) {
        Object* object = objectArg(message, 0);
        if (Boxed::MouseEvent* mouse = mouseArg(message, 1); mouse && model)
            returnObject(returnValue, model->createEditHandler(object, *this, mouse->getEvent()));
        return true;
    }
    if (is("showSelection")) {
        if (model) {
            const bool state = message.getArgCount() > 0 ? scriptFlag(message.getArg(0)) : true;
            const bool redraw = message.getArgCount() > 1 && scriptFlag(message.getArg(1));
            if (state)
                model->getSelection().show(redraw);
            else
                model->getSelection().hide(redraw);
        }
        return true;
    }
    if (is("moveCrossCursor")) {
        if (Boxed::Point* point = pointArg(message, 0)) moveCrossCursor(point->getValue());
        return true;
    }
    if (is("setCursor")) {
        if (message.getArgCount() > 0 && message.getArg(0).isString())
            ZorvShowThemeCursor(getToolTheme(), MutableCString(scriptText(message.getArg(0))).str());
        return true;
    }
    if (is("detectDoubleClick")) {
        // The GUI counts the clicks of a press: the second press of a double click carries 2 or more.
        if (Boxed::MouseEvent* mouse = mouseArg(message, 0))
            returnValue.setBool(mouse->getEvent().type == MouseEvent::kDown && mouse->getEvent().detail >= 2);
        return true;
    }
    if (is("takeFocus")) {
        returnValue.setBool(getView() && ZorvSetFocusView(getView()));
        return true;
    }
    if (is("detectDrag")) {
        if (Boxed::MouseEvent* mouse = mouseArg(message, 0))
            returnValue.setBool(getView() && ZorvDetectDrag(getView(), mouse->getEvent()));
        return true;
    }
    if (is("createSelectFunctions")) {
        IScriptable* executer = message.getArgCount() > 0 ? message.getArg(0).asObject() : nullptr;
        if (executer && editor && selectFunctionsFactory)
            if (ObjectRef<Object> made = selectFunctionsFactory(*editor, executer))
                returnValue.adoptObject(made.detach());
        return true;
    }
    return UserControl::invokeMethod(returnValue, message);
}

bool EditView::getProperty(Variant& value, const char* name) const {
    if (name && std::strcmp(name, "selection") == 0) {
        if (EditModel* model = getEditModel()) value.setObject(&model->getSelection());
        return true;
    }
    if (name && std::strcmp(name, "model") == 0) {
        if (EditModel* model = getEditModel()) value.setObject(model);
        return true;
    }
    if (name && std::strcmp(name, "environment") == 0) return true;
    return UserControl::getProperty(value, name);
}

} // namespace tz
