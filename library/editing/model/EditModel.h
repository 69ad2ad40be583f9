// EditModel: the document side of editing for one editor component, answered by its model extensions
// (EditModelExtension) and by the extensions of the edit view asking; EditModelView is what it needs of
// an edit view.
#pragma once

#include "foundation/objects/collections/ObjectList.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/String.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/graphics/GraphicsTypes.h"
#include "platform/gui/views/DragDrop.h"

#include <cstdint>

namespace tz {

class Selection;
class SelectionViewer;
struct DragEvent;
struct MouseEvent;

/** The handlers the model makes for a view, which the view's library knows. */
enum class StandardEditHandler { drawSelection, dragEraser };

/** What the edit model needs of an edit view. */
class EditModelView {
public:
    /** The view's own model extensions, asked in order before (or instead of) the model's. A plain list
        rather than a virtual call: the model reads it for every item it sizes. */
    const ObjectList& getViewExtensions() const { return viewExtensions; }
    /** The view as the source of a drag and as the object scripts see. */
    virtual IUnknown* getViewObject() = 0;
    /** A new handler of that kind for this view, with the view's handlerActive set. */
    virtual ObjectRef<Object> newStandardHandler(StandardEditHandler kind, const MouseEvent& event) = 0;

    /** The EditModelView behind a script argument, or null. */
    static EditModelView* cast(IUnknown* object);

protected:
    EditModelView() = default;
    EditModelView(const EditModelView&) = delete;
    EditModelView& operator=(const EditModelView&) = delete;
    ~EditModelView() = default;

    ObjectList viewExtensions;
};

/** The operations an extension answers for a model or a view; every default has nothing to say. Items and
    objects answered pass a reference to the caller. */
class EditModelExtension : public Object {
    DECLARE_CLASS(EditModelExtension, Object)
public:
    explicit EditModelExtension(const char* name = nullptr);
    EditModelExtension(const EditModelExtension& other);
    EditModelExtension& operator=(const EditModelExtension&) = delete;

    Object* clone() const override { return new EditModelExtension(*this); }

    const char* getName() const { return name.str(); }

    /** Whether to join this view's extension list. */
    virtual bool attachView(EditModelView& view);
    virtual void attachSelection(Selection& selection);
    virtual bool canSelectAll();
    virtual ObjectRef<Object> findItem(EditModelView& view, Point where);
    virtual void reserved5();
    virtual ObjectRef<Object> findItemDeep(EditModelView& view, Point where);
    virtual ObjectRef<Object> getFocusItem();
    /** Leaves type empty when it has nothing to say. */
    virtual void getItemType(String& type, Object* item);
    virtual bool getItemSize(Rect& size, EditModelView& view, Object* item);
    virtual bool getItemTooltip(String& text, EditModelView& view, Object* item);
    virtual void getEditArea(String& area, EditModelView& view, Point where);
    virtual bool canSelect(Object* item);
    virtual bool selectItemsInRect(EditModelView& view, const Rect& rect);
    virtual bool selectAll();
    virtual bool setFocusItem(Object* item, EditModelView* view);
    virtual bool editItem(Object* item, EditModelView& view);
    virtual bool navigate(std::int32_t direction, std::int32_t mode);
    virtual bool deleteSelected();
    virtual bool deleteItem(Object* item);
    virtual ObjectRef<Object> copySelection(std::int32_t mode);
    virtual bool canPaste(Object* data);
    virtual bool paste(Object* data);
    virtual ObjectRef<IDragHandler> createDragHandler(EditModelView& view, const DragEvent& event);
    virtual void updateHighlightItem(EditModelView& view, Point where);
    virtual void hideHighlight();

protected:
    MutableCString name;
};

/** Navigation directions and modes given to navigate. */
namespace Navigation {
enum Direction : std::int32_t { kLeft = 1, kRight, kUp, kDown, kPageUp, kPageDown, kStart, kEnd };
enum Mode : std::int32_t { kMove = 0, kExtend, kExtendAdd, kSkip };
} // namespace Navigation

class EditModel : public Object {
    DECLARE_CLASS(EditModel, Object)
public:
    /** The left and top of a bounding rectangle no item has contributed to (right and bottom: negated). */
    static constexpr std::int32_t kNoSize = 16773120;

    /** owner: the editor component's viewer, added to the selection when it is made; not retained. */
    explicit EditModel(SelectionViewer* owner = nullptr);
    /** A copy holds its own references to the same extensions, no owner, and makes a selection of its own. */
    EditModel(const EditModel& other);
    EditModel& operator=(const EditModel&) = delete;
    /** Signals "destroyed", takes its owner's viewer off the selection, releases selection and
        extensions. */
    ~EditModel() override;

    Object* clone() const override { return new EditModel(*this); }

    // 1-44, in this order.
    virtual bool canSelectAll();
    virtual ObjectRef<Object> findItem(EditModelView& view, Point where);
    virtual ObjectRef<Object> findItemPart(EditModelView& view, Object* item, Point where);
    virtual ObjectRef<Object> findItemDeep(EditModelView& view, Point where);
    virtual ObjectRef<Object> getFocusItem();
    virtual void getItemType(String& type, Object* item);
    /** Clears size when nobody answers. */
    virtual bool getItemSize(Rect& size, EditModelView& view, Object* item);
    virtual bool getItemTooltip(String& text, EditModelView& view, Object* item);
    virtual void getEditArea(String& area, EditModelView& view, Point where);
    virtual bool canSelect(Object* item);
    /** Bracketed: hide without redraw, select, show with redraw. */
    virtual bool select(Object* item);
    virtual bool unselect(Object* item);
    virtual bool selectItemsInRect(EditModelView& view, const Rect& rect);
    virtual bool selectAll();
    virtual bool invertSelection();
    virtual bool editItem(Object* item, EditModelView& view);
    virtual ObjectRef<Object> createEditHandler(Object* object, EditModelView& view, const MouseEvent& event);
    virtual bool reserved18();
    virtual bool setFocusItem(Object* item, EditModelView* view);
    virtual void setAnchorItem(Object* item, EditModelView& view);
    virtual ObjectRef<Object> reserved21();
    /** The bounding rectangle of the selected items; true when it is not empty. */
    virtual bool getSelectionSize(Rect& size, EditModelView& view);
    virtual bool dragSelection(EditModelView& view, Point where, bool touch);
    virtual bool dragSelection(EditModelView& view, const MouseEvent& event);
    virtual ObjectRef<IDragHandler> createDragHandler(EditModelView& view, const DragEvent& event);
    /** What createDragHandler asks first: a handler for a dragged edit task the model accepts, or null.
        Set by the library that runs edit tasks. */
    using EditTaskDragFactory = ObjectRef<IDragHandler> (*)(EditModel& model, EditModelView& view,
                                                            const DragEvent& event);
    static void setEditTaskDragFactory(EditTaskDragFactory factory);
    virtual ObjectRef<Object> drawSelection(EditModelView& view, const MouseEvent& event, const String& name);
    virtual ObjectRef<Object> dragEraser(EditModelView& view, const MouseEvent& event);
    virtual bool navigate(std::int32_t direction, std::int32_t mode);
    virtual bool deleteSelected();
    virtual bool hasSelection();
    virtual bool deleteItem(Object* item);
    virtual ObjectRef<Object> copySelection(std::int32_t mode);
    virtual bool canPaste(Object* data);
    virtual bool paste(Object* data);
    virtual void reserved35();
    virtual bool canAcceptEditTask(EditModelView& view, Object* description);
    virtual bool collectEditTaskTargets(ObjectList& targets, EditModelView& view, Object* description);
    virtual void reserved38();
    virtual void reserved39();
    /** "DocumentDirty" to the observers of "Zorv.DocumentManager". */
    virtual void setDocumentDirty();
    virtual void updateHighlightItem(EditModelView& view, Point where);
    virtual void hideHighlight();
    virtual ObjectRef<Selection> createSelection();
    /** A drag operation carrying the selection, or null when none can be made. */
    virtual ObjectRef<IDragOperation> createDragOperation(EditModelView& view, Point where);

    /** The selection, made on first request (no new reference). */
    Selection& getSelection();

    /** Appends a model extension, taking it over; false for null. */
    bool addExtension(ObjectRef<EditModelExtension> extension);
    const ObjectList& getExtensions() const { return extensions; }
    /** The first model extension of exactly that name, or null. */
    EditModelExtension* findExtension(const char* name) const;

    /** What createDragOperation gives as the dragged image's size and the pointer's offset in it. */
    struct DragImage {
        Rect size;
        Point offset;
    };
    DragImage getDragImage(EditModelView& view, Point where);

    /** "extensions": the edit extension registry; any other name: the model extension of that name. */
    bool getProperty(Variant& value, const char* name) const override;
    /** "updateHighlightItem" (view, point), "hideHighlight", "setDocumentDirty". */
    bool invokeMethod(Variant& returnValue, IMessage& message) override;

private:
    SelectionViewer* owner;
    ObjectRef<Selection> selection;
    ObjectList extensions;
};

/** Lists the model, extension and selection classes in the class list; once, main thread. The kernel's init
    hook "EditModel" (priority 100) runs it at start-up; answers true. */
bool registerEditModelClasses();

} // namespace tz
