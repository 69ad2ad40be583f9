// EditView: the user control that shows an editor's document and routes pointer input to the current
// edit tool; it reaches the model through its editor component, which lists it.
#pragma once

#include "foundation/objects/collections/ObjectList.h"
#include "framework/application/gui/UserControl.h"
#include "library/editing/model/Selection.h"
#include "library/editing/tools/EditTool.h"
#include "platform/base/ObjectRef.h"

#include <cstdint>

namespace tz {

class EditorComponent;
class EditModel;

class EditView : public UserControl, public EditToolView, public SelectionViewer {
    DECLARE_CLASS(EditView, UserControl)
public:
    /** Retains the editor and joins its views. */
    explicit EditView(EditorComponent* editor = nullptr, const Rect& size = Rect(), std::uint32_t style = 0);
    /** A copy takes its own reference to the editor and joins it; no tool, no extensions. */
    EditView(const EditView& other);
    EditView& operator=(const EditView&) = delete;
    /** Leaves the editor's views, then drops the reference to it. */
    ~EditView() override;

    Object* clone() const override { return new EditView(*this); }

    EditorComponent* getEditor() const { return editor.get(); }
    /** The editor's model, or null without an editor. */
    EditModel* getEditModel() const;

    /** Whether taking the focus makes this view the editor's active one (and the editor the active
        editor). */
    bool activatesEditor() const { return activates; }
    void setActivatesEditor(bool state) { activates = state; }

    /** The tool that pointer input goes to: the previous one is told it leaves, the new one that it is
        attached. */
    virtual void setTool(EditTool* tool);
    EditTool* getTool() const { return tool.get(); }

    /** Appends a view extension, taking it over. */
    void addExtension(ObjectRef<EditModelExtension> extension);

    // EditToolView
    ITheme* getToolTheme() const override;
    const ObjectList& getViewExtensions() const override { return extensions; }
    IUnknown* getViewObject() override { return asUnknown(); }
    ObjectRef<Object> newStandardHandler(StandardEditHandler kind, const MouseEvent& event) override;

    // SelectionViewer: the highlighting is part of the view's drawing.
    void showSelection(bool redraw) override;
    void hideSelection(bool redraw) override;
    void makeSelectionVisible(bool redraw) override;

private:
    ObjectRef<EditorComponent> editor;
    ObjectRef<EditTool> tool;
    ObjectList extensions;
    bool activates = true;
};

} // namespace tz
