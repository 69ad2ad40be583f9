// EditorComponent: the controller of one editor (its edit model, tool collection and edit views, the
// "Edit" and "Navigation" commands, the context menu of its views); EditorRegistry knows the active
// editor and announces every change of it.
#pragma once

#include "foundation/objects/collections/ObjectArray.h"
#include "foundation/objects/collections/ObjectList.h"
#include "foundation/objects/core/MutableCString.h"
#include "framework/application/components/Component.h"
#include "library/editing/model/EditModel.h"
#include "library/editing/model/Selection.h"
#include "library/editing/tools/EditTool.h"
#include "platform/base/Commands.h"
#include "platform/base/ObjectRef.h"

#include <cstdint>

namespace tz {

class EditView;
class IContextMenu;

/** An extra navigation command: a name and the direction and mode it navigates with. */
class NavigationEntry : public Object {
public:
    NavigationEntry(const char* name, std::int32_t direction, std::int32_t mode)
        : direction(direction), mode(mode) {
        this->name.assign(name);
    }
    NavigationEntry(const NavigationEntry& other)
        : Object(other), direction(other.direction), mode(other.mode) {
        name.assign(other.getName());
    }
    Object* clone() const override { return new NavigationEntry(*this); }

    const char* getName() const { return name.str(); }
    std::int32_t getDirection() const { return direction; }
    std::int32_t getMode() const { return mode; }

private:
    MutableCString name;
    std::int32_t direction;
    std::int32_t mode;
};

class EditorComponent : public Implements<Component, IToolCollectionOwner> {
    DECLARE_CLASS(EditorComponent, Component)
public:
    explicit EditorComponent(const String& name = String(), const String& title = String());
    /** A copy has a clone of the tool collection of its own, and no model, views or active view. */
    EditorComponent(const EditorComponent& other);
    EditorComponent& operator=(const EditorComponent&) = delete;
    ~EditorComponent() override;

    Object* clone() const override { return new EditorComponent(*this); }

    // The editor's operations, in this order.
    virtual void addEditView(EditView* view);
    virtual void removeEditView(EditView* view);
    virtual bool onCut(const CommandRequest& command);
    virtual bool onCopy(const CommandRequest& command);
    virtual bool onPaste(const CommandRequest& command);
    virtual bool onDelete(const CommandRequest& command);
    virtual bool onSelectAll(const CommandRequest& command);
    virtual bool onDeselectAll(const CommandRequest& command);
    virtual bool onInvertSelection(const CommandRequest& command);
    virtual bool onNavigate(const CommandRequest& command);
    virtual ObjectRef<EditModel> createEditModel();
    virtual void activeEditViewChanged();

    /** The active view, else the first view that activates the editor, else null. */
    EditView* getActiveEditView() const;
    /** Set by the view that takes the focus. */
    void setActiveView(EditView* view) { activeView = view; }
    /** The model, made on first request and offered to the edit extensions. */
    EditModel& getEditModel();
    /** The model when it has been made, else null. */
    EditModel* peekEditModel() const { return model.get(); }
    ToolCollection& getToolCollection() const { return *toolCollection; }
    // IToolCollectionOwner
    ToolCollection& getOwnedToolCollection() override { return *toolCollection; }
    const ObjectList& getEditViews() const { return views; }

    /** Appends a navigation command, taking it over. */
    void addNavigationEntry(ObjectRef<NavigationEntry> entry);

    /** The menu of a view: with a target item only Cut, Copy and Delete, when the selection can hold the
        item's class; without one the tool bar's entries, then the edit commands. */
    void appendContextMenu(IContextMenu& menu, Object* target);

    bool checkCommandCategory(const CommandRequest& command) override;
    bool interpretCommand(const CommandRequest& command) override;
    /** The menu without a target item. */
    tresult extendContextMenu(IContextMenu* menu) override;
    /** "isActiveEditor" and "activeEditView". */
    bool getProperty(Variant& value, const char* name) const override;
    /** The tool bar's state under its name, when this editor is the tool bar's parent; true. */
    bool load(const Storage& storage) override;
    bool save(const Storage& storage) const override;
    /** "changed" from the tool collection hands its active tool to the views that activate the editor. */
    void notify(ISubject* subject, IMessage& message) override;

private:
    /** Tells the views about changes of the selection. */
    class Viewer final : public SelectionViewer {
    public:
        explicit Viewer(EditorComponent& editor) : editor(editor) {}
        void showSelection(bool redraw) override;
        void hideSelection(bool redraw) override;
        void makeSelectionVisible(bool redraw) override;

    private:
        EditorComponent& editor;
    };

    Viewer viewer{*this};
    ObjectList views;
    ObjectArray navigationEntries;
    EditView* activeView = nullptr;
    ObjectRef<EditModel> model;
    ObjectRef<ToolCollection> toolCollection;

    void observeTools();
    bool navigateByName(const char* name);
    void putOnClipboard(Object* data);
};

/** The editors of the process and the active one among them. Main thread. */
class EditorRegistry : public Object {
public:
    /** The registry, made on first use and released by the kernel at shut-down. */
    static EditorRegistry& instance();
    static EditorRegistry* peekInstance();
    ~EditorRegistry() override;

    void addEditor(EditorComponent* editor);
    void removeEditor(EditorComponent* editor);
    /** Null chooses the first other editor that has an active view, or none; then "EditorActivated" goes
        to "Zorv.EditorRegistry" with the new active editor. */
    void setActiveEditor(EditorComponent* editor);
    EditorComponent* getActiveEditor() const { return activeEditor; }
    /** The first editor of exactly that class that has a view, or null. */
    EditorComponent* findEditor(const ClassDescription& editorClass) const;

private:
    ObjectList editors; // not owning: each editor leaves at its destruction
    EditorComponent* activeEditor = nullptr;
};

} // namespace tz
