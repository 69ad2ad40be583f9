#include "library/editing/view/EditView.h"

#include "foundation/objects/core/ClassDescription.h"
#include "framework/application/gui/GuiServices.h"
#include "library/editing/view/EditorComponent.h"
#include "platform/gui/views/View.h"

namespace tz {

DEFINE_CLASS(EditView, UserControl, "EditView");

EditView::EditView(EditorComponent* editor, const Rect& size, std::uint32_t style)
    : UserControl(size, style), editor(retainRef(editor)) {
    extensions.setOwnsItems(true);
    if (editor) editor->addEditView(this);
}

EditView::EditView(const EditView& other) : EditView(other.editor.get()) { activates = other.activates; }

EditView::~EditView() {
    if (editor) editor->removeEditView(this);
    if (tool) tool->onAttached(*this, false);
}

EditModel* EditView::getEditModel() const { return editor ? &editor->getEditModel() : nullptr; }

void EditView::setTool(EditTool* newTool) {
    if (newTool == tool.get()) return;
    if (tool) tool->onAttached(*this, false);
    tool = retainRef(newTool);
    if (tool) tool->onAttached(*this, true);
}

void EditView::addExtension(ObjectRef<EditModelExtension> extension) {
    if (extension) extensions.add(extension.detach());
}

ITheme* EditView::getToolTheme() const { return View::getTheme(getView()); }

ObjectRef<Object> EditView::newStandardHandler(StandardEditHandler, const MouseEvent&) { return nullptr; }

void EditView::showSelection(bool redraw) {
    if (IView* native = getView()) {
        const Rect size = native->getSize();
        const Rect all(0, 0, size.width(), size.height());
        if (redraw)
            native->redraw(all);
        else
            native->invalidate(all);
    }
}

void EditView::hideSelection(bool redraw) { showSelection(redraw); }

void EditView::makeSelectionVisible(bool) {}

} // namespace tz
