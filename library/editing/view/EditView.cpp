#include "library/editing/view/EditView.h"

#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/settings/Configuration.h"
#include "framework/application/gui/GuiServices.h"
#include "library/editing/model/EditModel.h"
#include "library/editing/view/EditHandler.h"
#include "library/editing/view/EditorComponent.h"
#include "platform/gui/views/ThemeCursors.h"
#include "platform/gui/views/View.h"
#include "platform/system/PlugInManager.h"

#include <cstring>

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

EditView::EditView(const EditView& other) : EditView(other.editor.get()) {
    state = other.state & (kActivatesEditor | kWantsCrossHair | kActivateAlways);
    tool = other.tool;
}

EditView::~EditView() {
    leaveEditor();
    if (crossHair) crossHair->detach();
    if (tooltip) tooltip->hide();
}

EditModel* EditView::getEditModel() const { return editor ? &editor->getEditModel() : nullptr; }

void EditView::joinEditor() {
    if (joined || !editor) return;
    joined = true;
    editor->addEditView(this);
    EditModel& model = editor->getEditModel();
    ListIterator walker(model.getExtensions());
    while (auto* extension = static_cast<EditModelExtension*>(walker.next()))
        if (extension->attachView(*this)) extensions.add(extension);
}

void EditView::leaveEditor() {
    if (!joined) return;
    joined = false;
    extensions.removeAll();
    editor->removeEditView(this);
}

void EditView::activate() {
    if (!editor || !activatesEditor()) return;
    editor->setActiveView(this);
    editor->activeEditViewChanged();
}

void EditView::addExtension(EditModelExtension* extension) {
    if (extension) extensions.add(extension);
}

ITheme* EditView::getToolTheme() const { return View::getTheme(getView()); }

// ---- operations -----------------------------------------------------------------------------------------

void EditView::makeItemVisible(Object* item, bool redraw) {
    EditModel* model = getEditModel();
    Rect size;
    if (model && model->getItemSize(size, *this, item)) invalidateSelection(redraw);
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

void EditView::showSelection(bool redraw) { invalidateSelection(redraw); }
void EditView::hideSelection(bool) { invalidateSelection(false); }
void EditView::makeSelectionVisible(bool) {}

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
    if (!tooltip) {
        void* out = nullptr;
        if (ZorvGetPlugInManager().createInstance(kTooltipClass2, ITooltip::iid, &out) != kResultOk || !out)
            return;
        auto made = adoptRef(static_cast<ITooltip*>(out));
        if (!made->isAvailable()) return; // dropped: nothing is shown until the next attempt
        made->construct(getView(), nullptr);
        tooltip = made;
    }
    tooltip->setText(MutableCString(text, kEncodingUTF8).str());
    tooltip->show();
}

void EditView::hideEditTooltip() {
    if (!tooltip) return;
    tooltip->hide();
    tooltip = nullptr;
}

// ---- view callbacks -------------------------------------------------------------------------------------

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
    return tool ? tool->createTouchHandler(*this, event).detach() : nullptr;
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
    if (hasState(kWantsCrossHair) && crossHair) applyCrossCursorOption(false);
    if (tool && hasState(kPointerInside)) {
        MouseEvent leave = MouseEvent::make(MouseEvent::kLeave, Point(), 0);
        tool->onMouseLeave(*this, leave);
    }
    hideEditTooltip();
    leaveEditor();
}

bool EditView::onMouseDown(MouseEvent& event) {
    // The palette button; the palette itself comes with the tool palette.
    if ((event.keys & kMiddleButton) != 0) return true;
    return forwardToView(event);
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
