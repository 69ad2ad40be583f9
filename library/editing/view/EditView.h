// EditView: the user control in which the user edits: it routes pointer input to the current edit tool
// and to the edit handlers tools make, draws the selection highlighting through its native view, and
// reaches the model through its editor component, which lists it.
#pragma once

#include "foundation/objects/collections/ObjectList.h"
#include "framework/application/gui/UserControl.h"
#include "library/editing/model/Selection.h"
#include "library/editing/tools/EditCursor.h"
#include "library/editing/tools/EditTool.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/views/Tooltip.h"

#include <cstdint>

namespace tz {

class EditorComponent;
class IContextMenu;
class EditModel;

/** Holds an edit view's edit tooltip: the platform tooltip, made when a text is first shown. While one is
    shown the holder listens on "GUI.Controls", whose "HideTooltip" takes it down. */
class EditTooltipHolder : public Object {
public:
    /** The view is not retained: the holder belongs to the view's control. */
    explicit EditTooltipHolder(IView* view) : view(view) {}
    /** Hides first. */
    ~EditTooltipHolder() override;
    EditTooltipHolder(const EditTooltipHolder&) = delete;
    EditTooltipHolder& operator=(const EditTooltipHolder&) = delete;

    /** A platform tooltip that is not available is dropped and nothing is shown. */
    void show(const String& text);
    /** The tooltip made invisible and let go; the holder stops listening. */
    void hide();
    ITooltip* getTooltip() const { return tooltip.get(); }

    void notify(ISubject* subject, IMessage& message) override;

private:
    IView* view;
    ObjectRef<ITooltip> tooltip;
};

class EditView : public UserControl, public EditToolView, public SelectionViewer {
    DECLARE_CLASS(EditView, UserControl)
public:
    enum State : std::uint32_t {
        kPointerInside = 0x01,
        kFocused = 0x04,
        kActivatesEditor = 0x08,
        kHandlerActive = 0x10,
        kWantsCrossHair = 0x20,
        kActivateAlways = 0x40,
    };

    /** Retains the editor; the view joins the editor's views when it is attached (or at once when it has
        no native view to attach). */
    explicit EditView(EditorComponent* editor = nullptr, const Rect& size = Rect());
    /** No copies: a control belongs to its native view. clone is UserControl's, a control without a view
        that holds none of this view's editor, tool, cross-hair cursor or tooltip. */
    EditView(const EditView&) = delete;
    EditView& operator=(const EditView&) = delete;
    ~EditView() override;

    EditorComponent* getEditor() const { return editor.get(); }
    /** What "createSelectFunctions" makes: select functions for the editor executing through the
        executer (an action context or an ActionExecuter). Set by the library that has them. */
    using SelectFunctionsFactory = ObjectRef<Object> (*)(EditorComponent& editor, IUnknown* executer);
    static void setSelectFunctionsFactory(SelectFunctionsFactory factory);
    /** The editor's model, or null without an editor. */
    EditModel* getEditModel() const;

    std::uint32_t getState() const { return state; }
    bool hasState(std::uint32_t bits) const { return (state & bits) != 0; }
    void setState(std::uint32_t bits, bool on) { state = on ? (state | bits) : (state & ~bits); }
    bool activatesEditor() const { return hasState(kActivatesEditor); }
    void setActivatesEditor(bool on) { setState(kActivatesEditor, on); }
    void setHandlerActive(bool on) { setState(kHandlerActive, on); }

    // The view's operations, in this order.
    virtual void makeItemVisible(Object* item, bool redraw);
    virtual void moveCrossCursor(Point where);
    virtual ObjectRef<CrossHairCursor> createCrossCursor();
    virtual bool getSelectionSize(Rect& size);
    virtual void getItemType(String& type, Object* item);

    /** Leave to the old tool and enter to the new one while the pointer is inside; a mode's own tool is
        taken instead of the tool. */
    void setTool(EditTool* tool);
    EditTool* getTool() const { return tool.get(); }
    CrossHairCursor* getCrossCursor() const { return crossHair.get(); }
    /** Applies the cross-cursor option: makes or drops the cross-hair cursor. */
    void applyCrossCursorOption(bool enabled);

    /** Appends a view extension (the model owns it). */
    void addExtension(EditModelExtension* extension);

    /** Builds the context menu of the view: from the keyboard, the first selected item is the target and the
        menu goes near its top left; from the pointer, the item there is the target, selected alone when it
       was not selected. Then the editor adds its commands for the target. Answers the menu's position. */
    Point buildContextMenu(IContextMenu& menu, Point where, bool fromKeyboard);

    /** The edit tooltip; a platform tooltip that is not available is dropped. */
    void showEditTooltip(const String& text);
    void hideEditTooltip();
    ITooltip* getEditTooltip() const { return tooltipHolder ? tooltipHolder->getTooltip() : nullptr; }
    /** After a handler: the tool follows the last event, the view shows its cursor, handlerActive ends. */
    void restoreToolAfterHandler(const MouseEvent& last);

    // EditToolView
    ITheme* getToolTheme() const override;
    IUnknown* getViewObject() override { return asUnknown(); }
    ObjectRef<Object> newStandardHandler(StandardEditHandler kind, const MouseEvent& event) override;

    // SelectionViewer
    void showSelection(bool redraw) override;
    void hideSelection(bool redraw) override;
    void makeSelectionVisible(bool redraw) override;

    /** "makeItemVisible" (item) scrolls the item into view and draws it. */
    void notify(ISubject* subject, IMessage& message) override;

    // View callbacks
    IMouseHandler* createMouseHandler(const MouseEvent& event) override;
    /** The tool's touch handler, kept for the gestures of the touch sequence. */
    ITouchHandler* createTouchHandler(const TouchEvent& event) override;
    /** To the kept touch handler when it takes gestures (IToolGestureHandler), else the control's. */
    bool onGesture(GestureEvent& event) override;
    /** The model's handler for a drag over this view, or null. */
    ObjectRef<IDragHandler> createDragHandler(const DragEvent& event) override;
    /** The editor component (not retained), or null. */
    IUnknown* getControllerObject() override;
    void onAttached(IUnknown* object) override;
    void onRemoved(IUnknown* object) override;
    /** Focus gained or lost: the highlighting redraws; gaining it activates the view (or the editor's
        active view in the same window) and makes the editor the active editor. */
    bool onFocus(GUIEvent& event) override;
    /** Activation makes this view the editor's active one and the editor the active editor. */
    void onActivate(bool active) override;
    /** The view's own handling, then the cross-hair cursor follows the new size. */
    void onSize(const ViewEvent& event) override;
    bool onMouseDown(MouseEvent& event) override;
    bool onMouseEnter(MouseEvent& event) override;
    bool onMouseMove(MouseEvent& event) override;
    bool onMouseLeave(MouseEvent& event) override;
    /** Kinds 0 and 2: the tool's tooltip, else the item's under the pointer; none hides it. */
    bool onTooltip(GUIEvent& event) override;

    /** "selection", "model", "environment". */
    bool getProperty(Variant& value, const char* name) const override;
    /** The methods of the class record; an argument of the wrong class returns nothing. */
    bool invokeMethod(Variant& returnValue, IMessage& message) override;

private:
    ObjectRef<EditorComponent> editor;
    ObjectRef<EditTool> tool;
    ObjectRef<ITouchHandler> touchHandler; // the last touch sequence's
    ObjectRef<CrossHairCursor> crossHair;
    ObjectRef<EditTooltipHolder> tooltipHolder;
    std::uint32_t state = kActivateAlways;
    bool joined = false;

    void openToolPalette(const MouseEvent& event);
    void joinEditor();
    void leaveEditor();
    void activate();
    void showToolCursor();
    void invalidateSelection(bool redraw);
    /** An event of that type where the pointer is now, in view coordinates, with those key flags. */
    MouseEvent pointerEvent(std::int32_t type, std::uint32_t keys = 0) const;
    /** While help is shown: the tool's help for the event, none when the pointer leaves. */
    void updateHelp(const MouseEvent& event);
};

} // namespace tz
