/*
 * Runs one editor's side of editing: commands enter at interpretCommand, are matched in a static
 * table, and the handler works on the edit model and its selection, with extensions and the base
 * component as fallbacks. The model is made lazily and tells the views about selection changes
 * through the nested viewer, while a change in the tool collection arrives in notify and goes out
 * to the views that activate the editor. Editors enter the process-wide registry when constructed
 * and leave it when destroyed. The registry holds plain pointers, so that pairing must be kept.
 */
#include "library/editing/view/EditorComponent.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/attributes/Boxed.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/kernel/Kernel.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/messages/NamedSubject.h"
#include "foundation/objects/text/TranslatedString.h"
#include "foundation/storage/settings/Configuration.h"
#include "framework/application/app/CommandDefinitions.h"
#include "library/editing/model/EditExtension.h"
#include "library/editing/view/EditView.h"
#include "platform/gui/services/Clipboard.h"
#include "platform/system/threads/MainThread.h"
#include "platform/uibase/Menus.h"

#include <cstring>

namespace tz {

DEFINE_CLASS(EditorComponent, Component, "EditorComponent");

namespace {

using Handler = bool (EditorComponent::*)(const CommandRequest&);

// One command and the member that handles it. interpretCommand stops at the first row that
// matches, so a row with a null name has to come after the named rows of its category.
struct CommandRow {
    const char* category;
    const char* name; // null: any name
    Handler handler;
};

// Serves twice: its named rows are declared to the command list at start-up, and interpretCommand
// dispatches through it. A command added here therefore needs no second registration.
const CommandRow commandTable[] = {
    {"Edit", "Cut", &EditorComponent::onCut},
    {"Edit", "Copy", &EditorComponent::onCopy},
    {"Edit", "Paste", &EditorComponent::onPaste},
    {"Edit", "Delete", &EditorComponent::onDelete},
    {"Edit", "Select All", &EditorComponent::onSelectAll},
    {"Edit", "Deselect All", &EditorComponent::onDeselectAll},
    {"Edit", "Invert Selection", &EditorComponent::onInvertSelection},
    {"Navigation", nullptr, &EditorComponent::onNavigate},
};

// The named rows are the program's statically declared commands.
[[maybe_unused]] const bool commandsDeclared = [] {
    // The "Navigation" row has no name to declare and is skipped; its names are resolved in
    // navigateByName.
    for (const CommandRow& row : commandTable)
        if (row.name) CommandDefinitionList::instance().add({row.category, row.name, "", 0});
    // The value carries no information. The lambda returns something so that initialising the
    // constant runs the loop.
    return true;
}();

// A base command name and the direction it stands for; the mode comes from the suffix after the
// name.
struct NavigationRow {
    const char* name;
    std::int32_t direction;
};

// Start and End come before Page Up and Page Down.
const NavigationRow navigationRows[] = {
    {"Left", Navigation::kLeft},      {"Right", Navigation::kRight},        {"Up", Navigation::kUp},
    {"Down", Navigation::kDown},      {"Start", Navigation::kStart},        {"End", Navigation::kEnd},
    {"Page Up", Navigation::kPageUp}, {"Page Down", Navigation::kPageDown},
};
// The index is the mode passed to navigate: 0 for the bare name, 1 for " Extend", 2 for " Extend
// Add", 3 for " Skip". Reordering the entries changes what the commands do.
const char* const navigationSuffixes[] = {"", " Extend", " Extend Add", " Skip"};

// Finds the title whose getText() equals the command name and returns what get() gives for it. A
// name used in appendContextMenu but not listed here yields an empty title.
const String& menuTitle(const char* key) {
    static TranslatedString cut("Edit", "Cut"), copy("Edit", "Copy"), paste("Edit", "Paste"),
        remove("Edit", "Delete"), selectAll("Edit", "Select All"), deselectAll("Edit", "Deselect All"),
        undo("Edit", "Undo"), redo("Edit", "Redo");
    for (TranslatedString* title : {&cut, &copy, &paste, &remove, &selectAll, &deselectAll, &undo, &redo})
        if (std::strcmp(title->getText(), key) == 0) return title->get();
    // Static because the function returns a reference, which must stay valid after the call.
    static const String none;
    return none;
}

ConfigurationValue& selectAllInMenu() {
    static ConfigurationValue value("Editing", "contextMenu.selectAll", 1);
    return value;
}

ConfigurationValue& undoInMenu() {
    static ConfigurationValue value("Editing", "contextMenu.undo", 1);
    return value;
}

// Does not own the registry. EditorRegistry::instance sets it and the registry's destructor clears
// it, so peekInstance answers null before the first use and after shut-down.
EditorRegistry* currentRegistry = nullptr;

} // namespace

// ---- EditorComponent ------------------------------------------------------------------------------------

EditorComponent::EditorComponent(const String& name, const String& title)
    : Implements(name, title), toolCollection(makeRef<ToolCollection>()) {
    // The array releases its entries itself, which is why addNavigationEntry detaches the
    // reference it hands over.
    navigationEntries.setOwnsItems(true);
    observeTools();
    EditorRegistry::instance().addEditor(this);
}

EditorComponent::EditorComponent(const EditorComponent& other)
    : Implements(other),
      toolCollection(adoptRef(static_cast<ToolCollection*>(other.toolCollection->clone()))) {
    // Views, the active view and the model belong to the source: a copy starts without them.
    navigationEntries.setOwnsItems(true);
    // Both arrays own their entries, so the copy needs clones; sharing the pointers would release
    // each entry twice.
    for (std::int32_t index = 0; index < other.navigationEntries.count(); ++index)
        navigationEntries.add(other.navigationEntries.at(index)->clone());
    observeTools();
    EditorRegistry::instance().addEditor(this);
}

EditorComponent::~EditorComponent() {
    // Peeks instead of calling instance(), which would make a new registry if the kernel has
    // already released the old one.
    if (EditorRegistry* registry = EditorRegistry::peekInstance()) {
        // Must come before removeEditor, which clears the active editor without a message. Here a
        // successor is chosen and announced while this editor is still listed; setActiveEditor
        // skips the current one, so it cannot choose this editor again.
        if (registry->getActiveEditor() == this) registry->setActiveEditor(nullptr);
        registry->removeEditor(this);
    }
    // The standard model was given the address of the viewer member, so it is let go while the
    // viewer still exists.
    model = nullptr;
    // Other holders may keep the collection alive longer than this editor, so the observer and the
    // tool bar link are undone explicitly before the reference is dropped.
    toolCollection->removeObserver(this);
    if (IToolChooser* bar = toolCollection->getToolBar()) bar->detachCollection(*toolCollection);
    toolCollection->setToolBar(nullptr);
    toolCollection = nullptr;
}

void EditorComponent::observeTools() { toolCollection->addObserver(this); }

void EditorComponent::addEditView(EditView* view) {
    if (view) views.add(view);
}

void EditorComponent::removeEditView(EditView* view) {
    if (!view || !views.remove(view)) return;
    // The second case covers a view that was active only by fallback: no view was set, and this
    // one could have been the answer of getActiveEditView.
    if (activeView == view || (!activeView && view->activatesEditor())) {
        activeView = nullptr;
        EditorRegistry* registry = EditorRegistry::peekInstance();
        // The editor gives up being active only when no fallback view remains. With two views that
        // activate the editor, removing one leaves the other as the active view and the registry
        // untouched.
        if (!getActiveEditView() && registry && registry->getActiveEditor() == this)
            registry->setActiveEditor(nullptr);
    }
}

EditView* EditorComponent::getActiveEditView() const {
    if (activeView) return activeView;
    for (const ObjectList::Node* node = views.getHead(); node; node = node->next) {
        auto* view = static_cast<EditView*>(node->element);
        if (view->activatesEditor()) return view;
    }
    return nullptr;
}

ObjectRef<EditModel> EditorComponent::createEditModel() { return makeRef<EditModel>(&viewer); }

void EditorComponent::activeEditViewChanged() {}

EditModel& EditorComponent::getEditModel() {
    if (!model) {
        // Stored before the extensions run, so an extension that asks this editor for its model
        // gets this one instead of starting another.
        model = createEditModel();
        // An override of createEditModel may answer null; the plain model takes its place because
        // the method returns a reference.
        if (!model) model = makeRef<EditModel>(&viewer);
        EditExtensionRegistry::instance().extendModel(*model, this);
    }
    return *model;
}

void EditorComponent::addNavigationEntry(ObjectRef<NavigationEntry> entry) {
    if (entry) navigationEntries.add(entry.detach());
}

// ---- commands -------------------------------------------------------------------------------------------

void EditorComponent::putOnClipboard(Object* data) {
    if (data) ZorvGetClipboard().setContent(data->asUnknown());
}

// Shows the convention of the edit handlers: false without an active view, the enabled state for a
// check, and true for an execution, even when there was nothing to do. That true stops
// interpretCommand from offering the command to the extensions.
bool EditorComponent::onCut(const CommandRequest& command) {
    if (!getActiveEditView()) return false;
    EditModel& m = getEditModel();
    const bool enabled = m.hasSelection();
    if (command.checkOnly || !enabled) return command.checkOnly ? enabled : true;
    // The copy has to be taken before deleteSelected removes what it is made from.
    putOnClipboard(m.copySelection(0).get());
    Selection& selection = m.getSelection();
    // The selection stays hidden while its items are deleted and its list is emptied, and is shown
    // once both are finished.
    selection.hide(false);
    m.deleteSelected();
    selection.unselectAll();
    selection.show(true);
    return true;
}

bool EditorComponent::onCopy(const CommandRequest& command) {
    if (!getActiveEditView()) return false;
    EditModel& m = getEditModel();
    const bool enabled = !m.getSelection().isEmpty();
    if (command.checkOnly) return enabled;
    if (enabled) putOnClipboard(m.copySelection(0).get());
    return true;
}

bool EditorComponent::onPaste(const CommandRequest& command) {
    if (!getActiveEditView()) return false;
    EditModel& m = getEditModel();
    IClipboard& clipboard = ZorvGetClipboard();
    ObjectRef<Object> data;
    // A content object wins over text; the text is read only when the clipboard has no such
    // object.
    if (Object* object = Object::castFrom(clipboard.getContent())) {
        data = retainRef(object);
    } else if (IString* text = clipboard.getText()) {
        // Text has no content object: what another program copied, or another object's text form.
        const String clipped(text, true);
        // Boxing lets text pass through the same canPaste and paste calls as an object. Empty text
        // leaves data null, which disables the command.
        if (!clipped.isEmpty()) data = makeRef<Boxed::String>(clipped);
    }
    const bool enabled = data && m.canPaste(data.get());
    if (command.checkOnly) return enabled;
    // The model receives a clone, so the clipboard's object stays as it was and can be pasted
    // again.
    if (enabled)
        if (ObjectRef<Object> copy = adoptRef(data->clone())) m.paste(copy.get());
    return true;
}

bool EditorComponent::onDelete(const CommandRequest& command) {
    EditView* view = getActiveEditView();
    if (!view) return false;
    EditModel& m = getEditModel();
    const bool enabled = m.hasSelection();
    if (command.checkOnly) return enabled;
    if (!enabled) return true;
    Selection& selection = m.getSelection();
    // Lasts until the method returns, so deleting, unselecting and selecting the focus item again
    // fall into one suspension.
    Selection::SuspendScope scope(selection);
    // Read before the deletion and held by a reference, so the pointer is still valid when the
    // item is selected afterwards.
    ObjectRef<Object> focus = m.getFocusItem();
    const bool deleted = m.deleteSelected();
    selection.unselectAll();
    // If nothing was deleted, the selection is left empty and the focus item is not selected.
    if (focus && deleted) {
        m.select(focus.get());
        m.setFocusItem(focus.get(), view);
    }
    return true;
}

bool EditorComponent::onSelectAll(const CommandRequest& command) {
    if (!getActiveEditView()) return false;
    EditModel& m = getEditModel();
    const bool enabled = m.canSelectAll();
    if (command.checkOnly) return enabled;
    if (enabled) {
        Selection& selection = m.getSelection();
        selection.hide(false);
        // Empties the selection first, so selectAll does not build on what was selected before.
        selection.unselectAll();
        m.selectAll();
        selection.show(true);
    }
    return true;
}

bool EditorComponent::onDeselectAll(const CommandRequest& command) {
    if (!getActiveEditView()) return false;
    Selection& selection = getEditModel().getSelection();
    const bool enabled = !selection.isEmpty();
    if (command.checkOnly) return enabled;
    if (enabled) {
        selection.hide(false);
        selection.unselectAll();
        selection.show(true);
    }
    return true;
}

bool EditorComponent::onInvertSelection(const CommandRequest& command) {
    if (!getActiveEditView()) return false;
    EditModel& m = getEditModel();
    // Asks canSelectAll instead of looking for a selection, because inverting an empty one is
    // meaningful too.
    const bool enabled = m.canSelectAll();
    if (command.checkOnly) return enabled;
    if (enabled) {
        Selection& selection = m.getSelection();
        selection.hide(false);
        // No unselectAll before this, unlike in onSelectAll: the inversion needs the present
        // selection.
        m.invertSelection();
        selection.show(true);
    }
    return true;
}

bool EditorComponent::onNavigate(const CommandRequest& command) {
    if (!getActiveEditView()) return false;
    // A check answers true for whatever name is given. An unknown name shows only on execution,
    // when navigateByName returns false and the command moves on to the extensions.
    if (command.checkOnly) return true;
    return navigateByName(command.getName());
}

// Splits a name into base and suffix. "Page Up Extend" matches the row "Page Up" with 7
// characters, the rest " Extend" is suffix 1, and the model gets navigate(kPageUp, 1).
bool EditorComponent::navigateByName(const char* name) {
    for (const NavigationRow& row : navigationRows)
        for (std::int32_t mode = 0; mode < 4; ++mode) {
            const std::size_t length = std::strlen(row.name);
            // The rest must equal the suffix in full, so "Left Extend Add" fails for mode 1 and
            // matches for mode 2.
            if (std::strncmp(name, row.name, length) == 0 &&
                std::strcmp(name + length, navigationSuffixes[mode]) == 0)
                return getEditModel().navigate(row.direction, mode);
        }
    // Added entries are tried after the built-in names, so an entry called "Left" would not be
    // reached.
    for (std::int32_t index = 0; index < navigationEntries.count(); ++index) {
        auto* entry = static_cast<NavigationEntry*>(navigationEntries.at(index));
        if (std::strcmp(entry->getName(), name) == 0)
            return getEditModel().navigate(entry->getDirection(), entry->getMode());
    }
    return false;
}

bool EditorComponent::checkCommandCategory(const CommandRequest& command) {
    const char* category = command.getCategory();
    if (std::strcmp(category, "Edit") == 0 || std::strcmp(category, "Navigation") == 0) return true;
    // Uses the member instead of getEditModel, so that asking about a category does not create a
    // model. Extensions that are not command handlers are passed over.
    if (model) {
        ListIterator walker(model->getExtensions());
        while (Object* extension = walker.next())
            if (ObjectRef<ICommandHandler> handler =
                    adoptRef(tz::queryInterface<ICommandHandler>(extension->asUnknown())))
                if (handler->checkCommandCategory(command)) return true;
    }
    return Component::checkCommandCategory(command);
}

bool EditorComponent::interpretCommand(const CommandRequest& command) {
    for (const CommandRow& row : commandTable) {
        if (std::strcmp(row.category, command.getCategory()) != 0) continue;
        if (row.name && std::strcmp(row.name, command.getName()) != 0) continue;
        // The handlers are virtual, so the call through the member pointer reaches a subclass's
        // override.
        if ((this->*row.handler)(command)) return true;
        // One matching row is enough. A handler that declined leaves the command to the extensions
        // and then to the base class.
        break;
    }
    if (model) {
        ListIterator walker(model->getExtensions());
        while (Object* extension = walker.next())
            if (ObjectRef<ICommandHandler> handler =
                    adoptRef(tz::queryInterface<ICommandHandler>(extension->asUnknown())))
                if (handler->interpretCommand(command)) return true;
    }
    return Component::interpretCommand(command);
}

// ---- context menu, properties, storage ------------------------------------------------------------------

void EditorComponent::appendContextMenu(IContextMenu& menu, Object* target) {
    // Passed with the items this editor handles itself, so they come back to it and not to
    // whichever editor is active.
    ICommandHandler* self = this;
    if (target) {
        // An item the selection cannot hold adds nothing to the menu, not even a disabled entry.
        if (!getEditModel().getSelection().canSelectType(target->getTypeInfo())) return;
        for (const char* name : {"Cut", "Copy", "Delete"})
            menu.addCommandItem(MutableCString(menuTitle(name)).str(), "Edit", name, self);
        return;
    }
    // The cast gives null when there is no tool bar or it is not a component, and the menu then
    // starts with the edit commands.
    if (auto* bar = dynamic_cast<Component*>(toolCollection->getToolBar())) bar->extendContextMenu(&menu);
    for (const char* name : {"Cut", "Copy", "Paste", "Delete"})
        menu.addCommandItem(MutableCString(menuTitle(name)).str(), "Edit", name, self);
    if (selectAllInMenu().getBool()) {
        menu.addSeparator();
        for (const char* name : {"Select All", "Deselect All"})
            menu.addCommandItem(MutableCString(menuTitle(name)).str(), "Edit", name, self);
    }
    if (undoInMenu().getBool()) {
        menu.addSeparator();
        // These go in without a handler, since commandTable has no row for Undo or Redo.
        for (const char* name : {"Undo", "Redo"})
            menu.addCommandItem(MutableCString(menuTitle(name)).str(), "Edit", name, nullptr);
    }
}

tresult EditorComponent::extendContextMenu(IContextMenu* menu) {
    if (menu) appendContextMenu(*menu, nullptr);
    return kResultOk;
}

bool EditorComponent::getProperty(Variant& value, const char* name) const {
    if (name && std::strcmp(name, "isActiveEditor") == 0) {
        EditorRegistry* registry = EditorRegistry::peekInstance();
        value.setInt(registry && registry->getActiveEditor() == this ? 1 : 0);
        return true;
    }
    if (name && std::strcmp(name, "activeEditView") == 0) {
        // Without an active view the value is left untouched, yet the property still counts as
        // known.
        if (EditView* view = getActiveEditView()) value.setObject(view);
        return true;
    }
    return Component::getProperty(value, name);
}

bool EditorComponent::load(const Storage& storage) {
    auto* bar = dynamic_cast<Component*>(toolCollection->getToolBar());
    // Only a tool bar that is a child of this editor has its state kept here; otherwise there is
    // nothing to read, which is no failure.
    if (!bar || bar->getParentNode() != this) return true;
    // The key is the bar's name, as in save, so renaming the bar makes state stored earlier
    // unreachable.
    const MutableCString key(bar->getName(), kEncodingASCII);
    Variant value;
    if (storage.getAttributes().getAttribute(value, key.str()))
        if (Attributes* state = Attributes::cast(value.asUnknown())) {
            ObjectRef<Attributes> held(state);
            Storage barStorage(*state, storage.getArchive());
            bar->load(barStorage);
        }
    return true;
}

bool EditorComponent::save(const Storage& storage) const {
    auto* bar = dynamic_cast<Component*>(toolCollection->getToolBar());
    if (!bar || bar->getParentNode() != this) return true;
    auto state = makeRef<Attributes>();
    Storage barStorage(*state, storage.getArchive());
    // An empty state is not written; load then finds no attribute and leaves the bar as it is.
    if (bar->save(barStorage) && !state->isEmpty()) {
        const MutableCString key(bar->getName(), kEncodingASCII);
        Attributes::setObjectValue(storage.getAttributes(), key.str(), state->asUnknown(),
                                   IAttributes::kShare);
    }
    return true;
}

void EditorComponent::notify(ISubject* subject, IMessage& message) {
    // Compares object identity after the cast, because the subject arrives as an interface
    // pointer. Other messages go on to the base class.
    if (subject && Object::castFrom(subject) == toolCollection.get() &&
        message.getID() == MutableCString(MessageID::kChanged)) {
        EditTool* tool = toolCollection->getActiveTool();
        // Views that do not activate the editor keep the tool they have.
        ListIterator walker(views);
        while (auto* view = static_cast<EditView*>(walker.next()))
            if (view->activatesEditor()) view->setTool(tool);
        return;
    }
    Component::notify(subject, message);
}

// Selection changes reach the editor's views whether or not they activate it, unlike tool changes.
void EditorComponent::Viewer::showSelection(bool redraw) {
    ListIterator walker(editor.views);
    while (auto* view = static_cast<EditView*>(walker.next()))
        view->showSelection(redraw);
}

void EditorComponent::Viewer::hideSelection(bool redraw) {
    ListIterator walker(editor.views);
    while (auto* view = static_cast<EditView*>(walker.next()))
        view->hideSelection(redraw);
}

void EditorComponent::Viewer::makeSelectionVisible(bool redraw) {
    ListIterator walker(editor.views);
    while (auto* view = static_cast<EditView*>(walker.next()))
        view->makeSelectionVisible(redraw);
}

// ---- EditorRegistry -------------------------------------------------------------------------------------

EditorRegistry& EditorRegistry::instance() {
    // The pointer is tested and set without a lock, so creation is confined to the main thread.
    TZ_ASSERT_MAIN_THREAD();
    if (!currentRegistry) {
        auto made = makeRef<EditorRegistry>();
        currentRegistry = made.get();
        // The cleanup list takes over the only reference; currentRegistry stays a plain pointer.
        Kernel::instance().addToCleanupList(made.detach());
    }
    return *currentRegistry;
}

EditorRegistry* EditorRegistry::peekInstance() { return currentRegistry; }

EditorRegistry::~EditorRegistry() {
    if (currentRegistry == this) currentRegistry = nullptr;
}

void EditorRegistry::addEditor(EditorComponent* editor) {
    if (editor) editors.add(editor);
}

void EditorRegistry::removeEditor(EditorComponent* editor) {
    editors.remove(editor);
    // Clears the pointer so it does not dangle, but sends no message and chooses no successor.
    if (activeEditor == editor) activeEditor = nullptr;
}

void EditorRegistry::setActiveEditor(EditorComponent* editor) {
    // Setting the same editor again, or null when none is active, sends no second announcement.
    if (editor == activeEditor) return;
    if (!editor) {
        // Null asks for a successor in list order. With A, B and C listed and B active, A is taken
        // if it has an active view, otherwise C under the same condition, otherwise none.
        for (const ObjectList::Node* node = editors.getHead(); node && !editor; node = node->next) {
            auto* candidate = static_cast<EditorComponent*>(node->element);
            if (candidate != activeEditor && candidate->getActiveEditView()) editor = candidate;
        }
    }
    // Set before the signal, so a listener that calls getActiveEditor already gets the new one.
    activeEditor = editor;
    static NamedSubject channel("Zorv.EditorRegistry");
    Variant argument;
    // The argument stays empty when no editor is active, which listeners have to expect.
    if (editor) argument.setObject(editor);
    auto message = makeRef<Message>(MutableCString("EditorActivated"), argument);
    channel.signal(*message);
}

EditorComponent* EditorRegistry::findEditor(const ClassDescription& editorClass) const {
    for (const ObjectList::Node* node = editors.getHead(); node; node = node->next) {
        auto* editor = static_cast<EditorComponent*>(node->element);
        // Descriptions are compared by address, so an editor of a derived class is passed over.
        if (&editor->getTypeInfo() == &editorClass && !editor->getEditViews().isEmpty()) return editor;
    }
    return nullptr;
}

} // namespace tz
