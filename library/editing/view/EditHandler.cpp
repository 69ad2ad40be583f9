#include "library/editing/view/EditHandler.h"

#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Variant.h"
#include "framework/application/gui/GuiServices.h"
#include "library/editing/model/EditModel.h"
#include "library/editing/model/ScriptValues.h"
#include "library/editing/model/Selection.h"
#include "library/editing/view/EditView.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/ThemeCursors.h"
#include "platform/system/PlugInManager.h"

#include <algorithm>
#include <cstring>

namespace tz {

DEFINE_CLASS_ABSTRACT(EditHandler, UserControl::MouseHandler, "EditHandler");
DEFINE_CLASS_ABSTRACT(NullEditHandler, EditHandler, "NullEditHandler");

EditHandler::EditHandler(EditView* view, std::uint32_t extraFlags)
    : MouseHandler(view, kBaseFlags | extraFlags) {
    if (view) view->setHandlerActive(true);
}

EditHandler::EditHandler(const EditHandler& other)
    : MouseHandler(other), wantsCrossCursor(other.wantsCrossCursor), ignoreModifier(other.ignoreModifier),
      hook(other.hook), tooltipShown(other.tooltipShown) {}

EditView* EditHandler::getView() const { return static_cast<EditView*>(getControl()); }

void EditHandler::onEnd(bool canceled) {
    EditView* view = getView();
    if (!view) return;
    if (hook) hook->onRelease(*view, canceled);
    view->restoreToolAfterHandler(current);
    if (tooltipShown) {
        view->hideEditTooltip();
        tooltipShown = false;
    }
}

bool EditHandler::getHelpInfo(IHelpInformation& help) { return hook && hook->getHelp(help); }

void EditHandler::updateCursor() {
    EditView* view = getView();
    if (!view) return;
    if (hook) {
        const String name = hook->getCursor(*view, current);
        if (!name.isEmpty()) ZorvShowThemeCursor(view->getToolTheme(), MutableCString(name).str());
    }
    if (CrossHairCursor* cross = view->getCrossCursor()) {
        bool show = wantsCrossCursor;
        if (hook) hook->getCrossCursor(show);
        cross->setVisible(show);
    }
}

bool EditHandler::setProperty(const char* name, const Variant& value) {
    if (name && std::strcmp(name, "ignoreModifier") == 0) ignoreModifier = scriptInt(value);
    if (name && std::strcmp(name, "wantsCrossCursor") == 0) wantsCrossCursor = scriptFlag(value);
    if (name && std::strcmp(name, "hook") == 0) {
        IUnknown* object = value.isObject() ? value.asUnknown() : nullptr;
        hook = object ? adoptRef(tz::queryInterface<IEditHandlerHook>(object)) : nullptr;
    }
    return true;
}

bool EditHandler::invokeMethod(Variant& returnValue, IMessage& message) {
    if (std::strcmp(message.getID().str(), "setEditTooltip") != 0) return false;
    const String text = message.getArgCount() > 0 ? scriptText(message.getArg(0)) : String();
    if (EditView* view = getView()) {
        if (!text.isEmpty())
            view->showEditTooltip(text);
        else
            view->hideEditTooltip();
    }
    tooltipShown = !text.isEmpty();
    returnValue.setBool(true);
    return true;
}

// ---- NullEditHandler ------------------------------------------------------------------------------------

NullEditHandler::NullEditHandler(EditView* view) : EditHandler(view, kNullFlag) {
    if (view) nativeView = retainRef(view->getView());
}

NullEditHandler::~NullEditHandler() {
    if (EditView* view = getView()) view->setHandlerActive(false);
}

// ---- DrawSelectionHandler -------------------------------------------------------------------------------

void DrawSelectionHandler::onBegin() {
    EditView* view = getView();
    if (!view) return;
    if (!rubberBand) {
        const ITheme* theme = View::getTheme(view->getView());
        auto drawable = makeRef<SolidDrawable>(theme ? theme->getColorByNumber(2, kColorBlack) : kColorBlack);
        void* out = nullptr;
        if (ZorvGetPlugInManager().createInstance(kSpriteClass, ISprite::iid, &out) == kResultOk && out) {
            auto sprite = adoptRef(static_cast<ISprite*>(out));
            if (sprite->construct(view->getView(), Rect(), drawable.get(), 0)) {
                sprite->setDrawable(drawable.get());
                sprite->show();
                rubberBand = sprite;
            }
        }
    }
    EditModel* model = view->getEditModel();
    if (!model || (first.keys & kShiftKey) != 0) return;
    Selection::SuspendScope clearing(model->getSelection());
    model->getSelection().unselectAll();
}

bool DrawSelectionHandler::onMove(std::int32_t) {
    if (rubberBand)
        rubberBand->setRect(Rect(
            std::min(first.position.x, current.position.x), std::min(first.position.y, current.position.y),
            std::max(first.position.x, current.position.x), std::max(first.position.y, current.position.y)));
    return true;
}

void DrawSelectionHandler::onEnd(bool canceled) {
    if (rubberBand) {
        const Rect band = rubberBand->getRect();
        rubberBand->hide();
        rubberBand = nullptr;
        EditView* view = getView();
        EditModel* model = view ? view->getEditModel() : nullptr;
        if (model && !canceled && band.left < band.right && band.top < band.bottom)
            if (model->selectItemsInRect(*view, band)) model->getSelection().show(true);
    }
    EditHandler::onEnd(canceled);
}

// ---- DragEraserHandler ----------------------------------------------------------------------------------

bool DragEraserHandler::onMove(std::int32_t) {
    EditView* view = getView();
    EditModel* model = view ? view->getEditModel() : nullptr;
    if (!model) return true;
    // The item is held while the model is asked: deleting may release the model's own reference.
    ObjectRef<Object> item = model->findItem(*view, current.position);
    if (!item) return true;
    Selection& selection = model->getSelection();
    if (selection.isSelected(item.get())) {
        // Deleted items must leave the selection, which holds them without a reference.
        Selection::SuspendScope deleting(selection);
        if (model->deleteSelected()) selection.unselectAll();
    } else
        model->deleteItem(item.get());
    return true;
}

} // namespace tz
