/*
 * Keeps a user's command bar: it loads and merges the bar's documents, lets the user edit it,
 * sends the commands of its buttons to the host and saves it. On initialize() the user's file is
 * loaded first, then newer pages from the settings file and the built-in resource are merged in,
 * and "+" placeholders are added for editing. Button presses and parameter commands go through one
 * handler to sendInvokeCommand(); in edit mode a press opens the selector instead. Changes of the
 * model come back through notify(), which refreshes the page list unless a Rewrite scope marks
 * them as the component's own. Saving takes the placeholders out, writes the file and puts them
 * back.
 */
#include "app/shell/commandbar/CommandComponent.h"

#include "app/shell/commandbar/CommandBarEditors.h"
#include "foundation/objects/async/AsyncOperation.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Debug.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/core/WeakRef.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/text/TranslatedString.h"
#include "foundation/storage/files/File.h"
#include "foundation/storage/settings/Settings.h"
#include "foundation/storage/settings/XmlSettings.h"
#include "foundation/storage/url/Url.h"
#include "framework/application/app/CommandDefinitions.h"
#include "framework/application/gui/GuiServices.h"
#include "framework/application/gui/UserControl.h"
#include "framework/application/parameters/IListParameter.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/controls/commandbar/CommandBarModel.h"
#include "framework/controls/commandbar/CommandBarView.h"
#include "framework/controls/commandbar/HostCommandList.h"
#include "platform/base/Counted.h"
#include "platform/gui/commands/CommandTable.h"
#include "platform/gui/services/Alerts.h"
#include "platform/gui/services/Desktop.h"
#include "platform/gui/views/View.h"
#include "platform/system/files/FileSystem.h"
#include "platform/system/packages/SystemFolders.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/system/threads/MainThread.h"
#include "platform/system/threads/SignalHandler.h"
#include "platform/uibase/Menus.h"
#include "zadavu/client/ClientRootComponent.h"
#include "zadavu/client/ControlPanel.h"
#include "zadavu/network/ServerDescription.h"
#include "zadavu/protocol/MessageAttributes.h"
#include "zadavu/protocol/PacketHeader.h"
#include "zadavu/views/PagesComponent.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

namespace tz {

DEFINE_CLASS_ABSTRACT(CommandComponent, Component, "CommandComponent");

namespace {

// These two are ids of messages the component posts to itself; notify() handles them, so the work
// runs after the current call has returned.
constexpr const char* kRestoreScrollPos = "restoreScrollPos";
constexpr const char* kRescale = "rescale";
// Compared as a prefix in filterTableCommand(), so names that continue after this text match as
// well.
constexpr const char* kTogglePlaybackMode = "Toggle Section Playback Mode";

/** The command parameters, in order of creation. */
struct CommandParamRow {
    // The parameter's own name; the two fields below are the command it sends. Note that
    // addCommand() takes them in the order category, command, name.
    const char* name;
    const char* category;
    const char* command;
};
constexpr CommandParamRow kCommandParams[] = {
    {"nextMarker", "Marker", "Goto Next Marker"},
    {"prevMarker", "Marker", "Goto Previous Marker"},
    {"prevChannel", "Console", "Previous Channel"},
    {"nextChannel", "Console", "Next Channel"},
    {"insertMarker", "Marker", "Insert"},
    {"undo", "Edit", "Undo"},
    {"redo", "Edit", "Redo"},
    {"showFxEditor", "Console", "Show Channel Editor"},
    {"showInstrumentEditor", "Console", "Show Instrument Editor"},
    {"editParam", "Automation", "Show Current Parameter"},
    {"addInsert", "Console", "Add Insert"},
    {"addPostInsert", "Console", "Add Post Fader Insert"},
    {"addSend", "Console", "Add Send"},
    {"addMixFX", "Console", "Select Mix FX"},
};

/** The static command table: a row without a name takes every name of its category; flag 4 marks rows
    of the editor, which are not declared. */
enum : std::int32_t { kEditorOnly = 4 };
enum class RowHandler { kReset, kEdit, kBack };
struct TableRow {
    const char* category;
    const char* name;
    RowHandler handler;
    std::int32_t flags;
};
// The order matters: the first matching row decides, and a row that declines ends the lookup.
// "Reset" must stand before the nameless row, or editCommand() would get it and decline it.
constexpr TableRow kTable[] = {
    {"CommandBar", "Reset", RowHandler::kReset, kEditorOnly},
    {"CommandBar", nullptr, RowHandler::kEdit, kEditorOnly},
    {"Navigation", "Back", RowHandler::kBack, 0},
};

/** Marks the model's changes as the component's own while it lives. */
class Rewrite {
public:
    // A depth instead of a flag, because scopes nest: saveCommandBar() calls addPlaceholders()
    // inside its own scope, so the depth goes 0, 1, 2, 1, 0. A flag would be cleared by the inner
    // scope while the outer one still runs.
    explicit Rewrite(std::int32_t& depth) : depth(depth) { ++depth; }
    ~Rewrite() { --depth; }
    Rewrite(const Rewrite&) = delete;
    Rewrite& operator=(const Rewrite&) = delete;

private:
    std::int32_t& depth;
};

bool isPlaceholder(const CommandBarItem* item, const char* type) {
    return item && item->getKind() == CommandBarItem::kCustom && item->getType() == type;
}

/** Revisions compare as numbers (integers and floating point by value), texts by text order; a missing
    value counts as 0. */
Variant revisionOf(const CommandBarItem& item) {
    Variant value;
    // With 0 for a missing revision, a bar without one is older than a document with a positive
    // revision, so mergeFrom() accepts that document.
    if (!item.getProperty(value, "revision") || value.isEmpty()) return Variant(0);
    return value;
}

/** The merge key of a group: its "name", or its "title" when the name is empty or no text. */
String keyOf(const CommandBarItem& group) {
    Variant name;
    // The name outlives a change of the title: a group named "Marker" and titled "Markers" is
    // still matched as "Marker".
    if (group.getProperty(name, "name") && name.isString() && !name.asString().isEmpty())
        return name.asString();
    return group.getText("title");
}

/** Opens a path or "resource:///" location for reading (null when it cannot be opened). */
ObjectRef<IStream> openForReading(const std::string& location) {
    ObjectRef<IStream> stream;
    if (!location.empty())
        stream.adopt(ZorvGetFileSystem().openStream(location.c_str(), IFileSystem::kModeRead));
    return stream;
}

/** The first view of that name below view, depth first. */
IView* findNamedView(IView* view, const char* name) {
    // The view passed in is not compared itself, and a null view gives null. A child is tested
    // before its own children.
    for (std::int32_t n = 0; view && n < view->countChildren(); ++n) {
        IView* child = view->getChild(n);
        if (View::getName(child) == name) return child;
        if (IView* found = findNamedView(child, name)) return found;
    }
    return nullptr;
}

/** The layout view's control: asks for a rescale after every vertical size change. */
class LayoutHelper : public UserControl {
public:
    // Held weakly, since the view tree may keep this control longer than the component lives.
    explicit LayoutHelper(CommandComponent& owner) : owner(&owner) {}

    void onSize(const ViewEvent& event) override {
        const std::int32_t height = event.rect.height();
        // A change of width alone asks for nothing, as the scale depends on the height only. The
        // rescale is posted with a delay and reads the view's size when it runs.
        if (height != lastHeight) {
            lastHeight = height;
            if (CommandComponent* component = owner.get())
                makeRef<Message>(kRescale).detach()->post(component, CommandComponent::kRescaleDelay);
        }
        UserControl::onSize(event);
    }
    /** Placed: the form has put the bar view inside by now. */
    void onAttached(IUnknown* parent) override {
        if (CommandComponent* component = owner.get()) component->connectBarView(getView());
        UserControl::onAttached(parent);
    }

private:
    WeakRef<CommandComponent> owner;
    std::int32_t lastHeight = 0;
};

} // namespace

/** The two handler objects: a command handler that takes every category, the controller of the command
    parameters and the source of the bar view's item menus. The component detaches them before it goes. */
class CommandComponent::Handler
    : public Implements<Object, ICommandHandler, IParamListener, ICommandBarMenuSource> {
public:
    // kSend passes a command straight to sendInvokeCommand(); kTable is registered in the global
    // command table and lets filterTableCommand() pick the categories first.
    enum Mode { kSend, kTable };
    Handler(CommandComponent* owner, Mode mode) : owner(owner), mode(mode) {}

    // Others may still hold a handler after the component is gone. Without an owner it accepts no
    // category, interprets nothing and adds nothing to menus.
    void detach() { owner = nullptr; }

    bool checkCommandCategory(const CommandRequest&) override { return owner != nullptr; }
    bool interpretCommand(const CommandRequest& command) override {
        if (!owner) return false;
        return mode == kSend ? owner->sendInvokeCommand(command) : owner->filterTableCommand(command);
    }
    bool paramChanged(IParameter*) override { return true; }
    void paramEditing(IParameter*, bool) override {}
    tresult extendItemMenu(IMenu* menu, CommandBarItem* item) override {
        return owner ? owner->extendItemMenu(menu, item) : kNotImplemented;
    }

private:
    // A plain pointer, valid because the component's destructor calls detach().
    CommandComponent* owner;
    const Mode mode;
};

// ---- construction ---------------------------------------------------------------------------------------

CommandComponent::CommandComponent() : Component(String("commands")), autoSave(Settings::kChannelName, this) {
    TZ_ASSERT_MAIN_THREAD();
    // Comes first because createModel() asks the plug-in manager for the model's class by its id.
    registerCommandBarClasses();
    // The model is null when its class cannot be created; the component then lives on without a
    // bar, and its methods test for that.
    model = createModel();
    if (model) {
        model->addObserver(this);
        addObject("commandBar", model->asUnknown());
        model->getRoot()->setProperty("acceptedChildClasses", Variant(kAcceptedChildClasses));
    }
    // Made before the parameters below, which are connected to it.
    commandHandler = makeRef<Handler>(this, Handler::kSend);
    addObject("commandHandler", static_cast<ICommandHandler*>(commandHandler.get()));

    addChild(new CommandBarInspector(model.get()));
    selector = new CommandBarSelector(model.get());
    addChild(selector);
    pages = new PagesComponent(String("Pages"), false, false);
    addChild(pages);

    getParams().addParam("editMode", kEditModeTag);
    // Each parameter gets the sending handler, so using it reaches sendInvokeCommand() with the
    // row's category and command.
    for (const CommandParamRow& row : kCommandParams)
        if (IParameter* parameter = getParams().addCommand(row.category, row.command, row.name, 0))
            parameter->connect(commandHandler.get(), 0);

    tableHandler = makeRef<Handler>(this, Handler::kTable);
    // The table is global, so the destructor has to remove this handler again.
    ZorvGetCommandTable().addHandler(tableHandler.get());

    hostCommands = createHostCommands();
    if (hostCommands) hostCommands->initialize();
    selector->setHostCommands(hostCommands.get());
}

// Cuts the ways by which something could still call in: the model's subscription, the global
// command table, both handlers' owner pointers, the link to the layout view and signals still
// under way.
CommandComponent::~CommandComponent() {
    if (model) model->removeObserver(this);
    ZorvGetCommandTable().removeHandler(tableHandler.get());
    tableHandler->detach();
    commandHandler->detach();
    layoutLink.setSubject(static_cast<IUnknown*>(nullptr));
    cancelSignals();
}

ObjectRef<CommandBarModel> CommandComponent::createModel() const {
    void* made = nullptr;
    if (ZorvGetPlugInManager().createInstance(CommandBarModel::kClassID, IStorable::iid, &made) != kResultOk)
        return nullptr;
    // createInstance() returns a reference of its own. assign() takes a second one for the result,
    // and release() gives back the first, so the caller ends up with exactly one. If the cast
    // fails, release() drops the unusable object and the result is null.
    auto* storable = static_cast<IStorable*>(made);
    ObjectRef<CommandBarModel> result;
    result.assign(CommandBarModel::castFrom(storable));
    storable->release();
    return result;
}

ObjectRef<HostCommandList> CommandComponent::createHostCommands() const {
    void* made = nullptr;
    if (ZorvGetPlugInManager().createInstance(HostCommandList::kClassID, ISubject::iid, &made) != kResultOk)
        return nullptr;
    // The same exchange of references as in createModel(), here by way of ISubject.
    auto* subject = static_cast<ISubject*>(made);
    ObjectRef<HostCommandList> result;
    result.assign(HostCommandList::castFrom(subject));
    subject->release();
    return result;
}

void CommandComponent::declareCommands() {
    // The initialiser of a function's static variable runs once per process, so repeated calls do
    // not add the commands again. Of the table's rows only "Navigation"/"Back" qualifies: the
    // other two are marked as the editor's.
    static const bool declared = [] {
        for (const TableRow& row : kTable)
            if (row.name && !(row.flags & kEditorOnly))
                CommandDefinitionList::instance().add({row.category, row.name, "", 0});
        return true;
    }();
    (void)declared;
}

ICommandHandler* CommandComponent::getCommandHandler() const { return commandHandler.get(); }

IView* CommandComponent::getLayoutView() const {
    // The link answers null once its view is gone. The pointer returned carries no reference, so
    // callers use it at once and do not keep it.
    IUnknown* linked = layoutLink.getLinkedObject();
    if (!linked) return nullptr;
    IView* view = tz::queryInterface<IView>(linked);
    if (view) view->release(); // the view tree keeps it
    return view;
}

// ---- lifecycle ------------------------------------------------------------------------------------------

tresult CommandComponent::initialize(IUnknown* context) {
    TZ_ASSERT_MAIN_THREAD();
    readScaleY();
    if (model) {
        model->addObserver(this); // again after a terminate, which dropped every subscription of this object
        // The order decides which document wins, since a merge is accepted only from a document
        // newer than the bar so far. With a user bar at revision 3, a settings file at 5 and a
        // resource at 4, the settings file is merged and raises the bar to 5, and the resource is
        // then skipped.
        loadUserCommandBar();
        mergeFrom(getSettingsFilePath());
        mergeFrom(kDefaultResource);
        // Placeholders come after the merges, because merged pages are appended and would
        // otherwise land behind the "+" that has to be last.
        addPlaceholders();
        updatePages(nullptr);
    }
    autoSave.subscribe();
    // Set after loading: notify() and terminate() save only when this is set, so a bar that was
    // not loaded yet cannot overwrite the user's file.
    initialized = true;
    return Component::initialize(context);
}

tresult CommandComponent::terminate() {
    TZ_ASSERT_MAIN_THREAD();
    autoSave.unsubscribe();
    // Drops messages still queued for this object, such as a delayed rescale, before it goes out
    // of use.
    ZorvGetSignalHandler().cancelObserver(this);
    if (initialized) saveCommandBar();
    initialized = false;
    return Component::terminate();
}

// ---- commands -------------------------------------------------------------------------------------------

bool CommandComponent::checkCommandCategory(const CommandRequest& command) {
    const std::string_view category = command.getCategory();
    if (category == "CommandBar" || category == "Navigation") return true;
    return Component::checkCommandCategory(command);
}

bool CommandComponent::interpretCommand(const CommandRequest& command) {
    TZ_ASSERT_MAIN_THREAD();
    // For "CommandBar"/"addItem:7" the "Reset" row fails on the name and the nameless row takes
    // it. A command that no row handles goes on to the base class.
    for (const TableRow& row : kTable) {
        if (std::strcmp(row.category, command.getCategory()) != 0) continue;
        if (row.name && std::strcmp(row.name, command.getName()) != 0) continue;
        bool handled = false;
        switch (row.handler) {
        case RowHandler::kBack:
            handled = leaveEditMode(command);
            break;
        case RowHandler::kReset:
            handled = resetCommand(command);
            break;
        case RowHandler::kEdit:
            handled = editCommand(command);
            break;
        }
        if (handled) return true;
        break; // a row that declines ends the lookup
    }
    return Component::interpretCommand(command);
}

bool CommandComponent::leaveEditMode(const CommandRequest& command) {
    // Outside edit mode "Back" is declined, which leaves the command to others.
    if (!isEditMode()) return false;
    // A check asks only whether the command would be handled and must change nothing. Otherwise
    // clearing the parameter leads to paramChanged(), which switches the bar view back and saves.
    if (!command.checkOnly)
        if (IParameter* editMode = findParameterByTag(kEditModeTag)) editMode->setValue(Variant(0), true);
    return true;
}

bool CommandComponent::sendInvokeCommand(const CommandRequest& command) {
    TZ_ASSERT_MAIN_THREAD();
    if (command.checkOnly) return true;
    // Only the presence of the interface matters; the reference is released at once.
    const bool fromParameter = command.invoker && adoptRef(tz::queryInterface<IParameter>(command.invoker));
    // In edit mode a command that does not come from a parameter is consumed here: a bar item
    // opens the selector, another invoker does nothing. Commands from parameters, such as "undo",
    // still go to the host.
    if (isEditMode() && hostCommands && !fromParameter) {
        // a press on a bar item being edited: choose its command instead of sending it
        if (CommandBarItem* item = CommandBarItem::castFrom(command.invoker))
            if (selector) selector->beginSelect(item);
        return true;
    }
    // Looked up at each send, as the component may sit under no client root; the command is then
    // reported as not handled.
    auto* root = unknown_cast<ClientRootComponent>(getRoot());
    if (!root) {
        debugPrintCString("Command %s/%s not sent: the command bar is under no client root\n",
                          command.getCategory(), command.getName());
        return false;
    }
    MessageAttributes message("InvokeCommand");
    Attributes::setStringValue(message, "commandCategory", command.getCategory(), kEncodingASCII);
    Attributes::setStringValue(message, "commandName", command.getName(), kEncodingASCII);
    if (command.invoker)
        if (auto arguments = adoptRef(tz::queryInterface<IAttributes>(command.invoker))) {
            // The message carries a copy of the invoker's attributes, not the invoker itself, so
            // it does not depend on the bar item afterwards. An invoker without attributes sends
            // no "commandArgs".
            auto copy = makeRef<Attributes>();
            copy->copyFrom(*arguments);
            Variant value;
            value.setObjectShared(copy.get());
            message.setAttribute("commandArgs", value);
        }
    return root->sendMessage(message, PacketCode::kJsonMessage);
}

bool CommandComponent::filterTableCommand(const CommandRequest& command) {
    TZ_ASSERT_MAIN_THREAD();
    const std::string_view category = command.getCategory();
    // Commands of other categories are declined, so the command table can offer them elsewhere.
    if (category != "Transport" && category != "Devices" && category != "Show" && category != "Arranger")
        return false;
    if (std::string_view(command.getName()).starts_with(kTogglePlaybackMode)) {
        // The invoker is replaced by a small attribute set, which sendInvokeCommand() turns into
        // the message's "commandArgs". The request holds a plain pointer, so arguments has to live
        // until that call returns.
        auto arguments = makeRef<Attributes>();
        Attributes::setInt64Value(*arguments, "Temporary", 1);
        // The request is received as const and belongs to the caller; the changed invoker goes
        // into a copy.
        CommandRequest copy = command;
        copy.invoker = static_cast<IAttributes*>(arguments.get());
        return sendInvokeCommand(copy);
    }
    return sendInvokeCommand(command);
}

// ---- editing --------------------------------------------------------------------------------------------

namespace {

BEGIN_TRANSLATIONS("CommandBar");
TranslatedString pageText("Page");
TranslatedString deleteText("Delete");
TranslatedString deletePageText("Delete Page");
TranslatedString deletePageQuestion("Do you want to delete this page?");
TranslatedString resetQuestion("Are you sure you want to revert all changes?");
END_TRANSLATIONS;

/** The text after the first ":" of a command name; empty when there is none. */
String referenceOf(const char* name) {
    // "addItem:12" gives "12", and "a:b:c" gives "b:c", as the search stops at the first colon. A
    // null name gives an empty text.
    const char* colon = name ? std::strchr(name, ':') : nullptr;
    return colon ? String::fromUTF8(colon + 1) : String();
}

/** Asks question without blocking; then runs confirmed when the answer is 0. Nothing when no alert can be
    shown. */
void askThen(const String& question, std::function<void()> confirmed) {
    ObjectRef<IAlertBox> box = AlertBox::create();
    // When the question cannot be asked, confirmed does not run: no destructive step happens
    // without an answer.
    if (!box) return;
    box->initializeQuestion(question.getText(), IAlertBox::kYesNo);
    ObjectRef<IAsyncOperation> operation = adoptRef(box->runAsync());
    if (!operation) return;
    // The handler keeps its own copy of confirmed, since this function returns before the user
    // answers.
    auto handler = adoptRef(AsyncCompletionHandler::make([confirmed](IAsyncOperation* done) {
        VariantData answer;
        done->getResult(answer);
        // A cancelled or failed operation, or an answer that is no integer, counts as a refusal.
        if (done->getState() == IAsyncOperation::kCompleted && answer.type == VariantData::kInt &&
            answer.intValue == 0)
            confirmed();
    }));
    operation->setCompletionHandler(handler.get());
}

/** A menu entry's handler: deletes its item. */
class DeleteEntry : public Implements<Object, ICommandHandler> {
public:
    // The component is held weakly, because a menu may outlast it; the item is held firmly, so it
    // stays a valid object even if it leaves the bar while the menu is open.
    DeleteEntry(CommandComponent& owner, CommandBarItem& item) : owner(&owner), item(&item) {}
    bool checkCommandCategory(const CommandRequest&) override { return true; }
    bool interpretCommand(const CommandRequest& command) override {
        CommandComponent* component = owner.get();
        if (!component) return false;
        if (!command.checkOnly) component->deleteItem(item.get());
        return true;
    }

private:
    WeakRef<CommandComponent> owner;
    ObjectRef<CommandBarItem> item;
};

} // namespace

bool CommandComponent::editCommand(const CommandRequest& command) {
    TZ_ASSERT_MAIN_THREAD();
    const std::string_view name = command.getName();
    if (name.starts_with("add")) {
        if (command.checkOnly) return true;
        // Other names that start with "add" count as handled but change nothing.
        const bool button = name.starts_with("addItem:");
        if (!button && !name.starts_with("addGroup:")) return true;
        if (!model) return true;
        // The text after the colon is the id of the "+" that was pressed. The new item is created
        // at the placeholder's index: with three buttons and the "+" at index 3, the button
        // becomes number 3 and the "+" moves to 4.
        CommandBarItem* placeholder = model->findItem(referenceOf(command.getName()));
        CommandBarItem* parent = placeholder ? placeholder->getParentItem() : nullptr;
        if (placeholder && parent) {
            String title;
            if (!button) {
                title = pageText.get();
                title.append(" ");
                // The root's count includes its "+" placeholder, which makes up for the page not
                // yet added: two pages and the placeholder give "Page 3".
                title.appendIntValue(model->getRoot()->countChildren());
            }
            const std::int32_t index = parent->indexOf(placeholder);
            CommandBarItem* added = model->createItem(button ? "Button" : "Group", title, parent, index);
            if (added) {
                CommandBarItem* before = index > 0 ? parent->getChild(index - 1) : nullptr;
                // A button takes its page's colour, else that of its left neighbour. A page takes
                // the palette colour after its left neighbour's. Where this gives 0, the palette's
                // first colour is used, so in a palette A, B, C a page after one coloured C starts
                // again with A.
                std::uint32_t color = 0;
                if (button) {
                    color = static_cast<std::uint32_t>(parent->getInteger("color"));
                    if (color == 0 && before) color = static_cast<std::uint32_t>(before->getInteger("color"));
                } else if (before) {
                    color =
                        CommandPalette::nextColor(static_cast<std::uint32_t>(before->getInteger("color")));
                }
                if (color == 0) color = CommandPalette::firstColor();
                model->setItemProperty(added, "color", Variant(static_cast<std::int64_t>(color)));
                // A new button has no command yet, so the selector opens for it at once.
                if (button && selector) selector->beginSelect(added);
            }
        }
        // A new page has no "+" of its own yet; this adds it.
        addPlaceholders();
        updatePages(nullptr);
        return true;
    }
    if (name.starts_with("delete")) {
        if (command.checkOnly) return true;
        // The desktop is offered the command first; the item is deleted here only when it
        // declines.
        if (ZorvGetDesktop().offerCommand(command.getCategory(), command.getName(),
                                          static_cast<ICommandHandler*>(commandHandler.get())))
            return true;
        if (model)
            if (CommandBarItem* item = model->findItem(referenceOf(command.getName()))) deleteItem(item);
        return true;
    }
    return false;
}

bool CommandComponent::resetCommand(const CommandRequest& command) {
    if (command.checkOnly) return true;
    // The strong reference keeps the component alive until the question is answered, though it may
    // have been terminated by then.
    ObjectRef<CommandComponent> self(this);
    askThen(resetQuestion.get(), [self] {
        TZ_ASSERT_MAIN_THREAD();
        // An answer after the host went away changes nothing.
        if (!self->initialized || !self->model) return;
        ObjectRef<IStream> stream = openForReading(kDefaultResource);
        bool loaded = false;
        {
            // The scope covers the load alone: changes signalled in the middle of it do not
            // rebuild the page list from a partly loaded bar. The list is rebuilt once, after the
            // placeholders are back.
            Rewrite rewrite(self->rewriting);
            loaded = stream && self->model->loadFromStream(*stream);
        }
        if (!loaded) return;
        self->addPlaceholders();
        self->updatePages(nullptr);
    });
    return true;
}

void CommandComponent::deleteItem(CommandBarItem* item) {
    TZ_ASSERT_MAIN_THREAD();
    // The root is no deletable item; it stays for the life of the model.
    if (!model || !item || item == model->getRoot()) return;
    // Buttons and other single items go without a question; a page takes its buttons with it, so
    // the user is asked first.
    if (item->getKind() != CommandBarItem::kGroup) {
        model->removeItem(item);
        return;
    }
    String question = deletePageQuestion.get();
    question.append("\n");
    question.append(item->getText("title"));
    // Component, model and page are held until the answer, because the bar may change in the
    // meantime.
    ObjectRef<CommandComponent> self(this);
    ObjectRef<CommandBarModel> heldModel = model;
    ObjectRef<CommandBarItem> group(item);
    askThen(question, [self, heldModel, group] {
        TZ_ASSERT_MAIN_THREAD();
        if (!self->initialized) return;
        heldModel->removeItem(group.get()); // refused for an item no longer in the tree
    });
}

tresult CommandComponent::extendItemMenu(IMenu* menu, CommandBarItem* item) {
    TZ_ASSERT_MAIN_THREAD();
    if (!menu || !item) return kNotImplemented;
    CommandBarItem* target = item;
    // The menu of a page's "+" offers to delete the page itself. The "+" at the end of the bar is
    // neither button nor page and gets no entry.
    if (isPlaceholder(item, "AddItem")) target = item->getParentItem();
    if (!target) return kNotImplemented;
    String title;
    if (target->getKind() == CommandBarItem::kButton) {
        title = deleteText.get();
    } else if (target->getKind() == CommandBarItem::kGroup) {
        // For a page titled "Mix" the untranslated entry reads: Delete Page "Mix".
        title = deletePageText.get();
        title.append(" \"");
        title.append(target->getText("title"));
        title.append("\"");
    } else {
        return kNotImplemented;
    }
    auto entry = makeRef<DeleteEntry>(*this, *target);
    // The entry carries its own handler, so choosing it deletes this target and does not depend on
    // a current selection.
    menu->addCommandItem(title.toUTF8().c_str(), "Edit", "Delete", entry.get());
    // The entry is added, yet the answer stays "not implemented": the other contributors are still asked.
    return kNotImplemented;
}

bool CommandComponent::isEditMode() const {
    const IParameter* editMode = findParameterByTag(kEditModeTag);
    // The parameter alone is not enough: without a layout view nothing is being edited, and
    // presses are sent to the host as usual.
    return editMode && editMode->getValue().asInt() != 0 && layoutLink.hasSubject();
}

bool CommandComponent::refusesCommands() const { return isRefusedPanel(); }

bool CommandComponent::isRefusedPanel() const {
    // Without a panel as parent, or while the panel has no device, nothing is refused; that is why
    // makeView() asks again when the page is made.
    auto* panel = unknown_cast<ControlPanel>(getParent());
    if (!panel || !panel->getDevice()) return false;
    auto description = adoptRef(tz::queryInterface<IServerDescription>(panel->getDevice()));
    return description && description->getServerContext() == 2;
}

bool CommandComponent::paramChanged(IParameter* parameter) {
    TZ_ASSERT_MAIN_THREAD();
    if (!parameter || parameter->getTag() != kEditModeTag) return true;
    if (isRefusedPanel()) {
        // The parameter is put back to 0, so the switch does not stay on where edit mode is
        // refused.
        parameter->setValue(Variant(0), false);
        return true;
    }
    // Switching the mode can move the pages. The page at the left and its position are taken
    // before the switch, and the message restores them after this call has returned.
    std::int32_t page = -1, left = 0;
    if (pages && pages->getLeftPage(page, left))
        makeRef<Message>(kRestoreScrollPos, Variant(page), Variant(left)).detach()->post(this, 0);
    if (IView* barView = findNamedView(getLayoutView(), kBarViewName))
        if (CommandBarView* bar = CommandBarView::fromView(barView)) bar->setEditMode(isEditMode());
    // Leaving edit mode saves at once rather than waiting for the next auto-save.
    if (!isEditMode()) saveCommandBar();
    return true;
}

void CommandComponent::restoreScrollPos(std::int32_t page, std::int32_t position) {
    if (!pages) return;
    std::int32_t left = 0;
    if (!pages->getPageLeft(page, left)) left = 0;
    // Shifts the scroll position by as much as the page has moved. With the scroll at 300 and a
    // page that stood at 20 and now stands at 50, the new value is 300 + 50 - 20 = 330. A page
    // that reports no position counts as standing at 0.
    if (IParameter* scroll = pages->getScrollParam())
        scroll->setValue(Variant(scroll->getValue().asInt() + left - position), false);
}

// ---- pages and host commands ------------------------------------------------------------------------------

void CommandComponent::updatePages(CommandBarItem* item) {
    // item is the one item that changed; null stands for a change of the bar as a whole, with no
    // single title to check.
    if (item) normalizeCustomTitle(item);
    if (!pages) return;
    if (auto list = adoptRef(tz::queryInterface<IListParameter>(pages->getPagesParam()))) {
        // The list is built anew from the model. The bar's own "+" is left out, and as it stands
        // last, list entries and pages keep the same index.
        list->removeAll();
        if (model)
            for (std::int32_t n = 0; n < model->getRoot()->countChildren(); ++n) {
                CommandBarItem* child = model->getRoot()->getChild(n);
                if (!isPlaceholder(child, "AddGroup")) list->addString(child->getText("title"), -1);
            }
    }
    // Tells the observers of the pages component that its list has changed, before its views are
    // updated.
    auto changed = makeRef<Message>(MessageID::kPropertyChanged);
    pages->signal(*changed);
    pages->updatePageViews();
}

void CommandComponent::adoptHostCommands(const IAttributes& message) {
    TZ_ASSERT_MAIN_THREAD();
    // The new list is filled before it replaces the old one, so the selector is not given a
    // half-filled list. If none can be created, the old one stays in use.
    ObjectRef<HostCommandList> list = createHostCommands();
    if (!list) return;
    list->fillFrom(message);
    hostCommands = list;
    if (selector) selector->setHostCommands(hostCommands.get());
    if (!model) return;
    {
        // Keeps the title changes below from being taken for the user's; the pages are updated
        // once after the scope ends.
        Rewrite rewrite(rewriting);
        CommandBarItem* root = model->getRoot();
        for (std::int32_t n = 0; n < root->countChildren(); ++n) {
            CommandBarItem* group = root->getChild(n);
            if (group->getKind() != CommandBarItem::kGroup) continue;
            // A page the user has renamed is passed over together with its buttons.
            if (group->getInteger("flags") & CommandBarModel::kCustomTitleFlag) continue;
            const String key = keyOf(*group);
            // Taken before the edits and put back after them, so that refreshed titles do not
            // change how mergeFrom() judges the page's age. A page without a revision ends up with
            // 0.
            const Variant revision = revisionOf(*group);
            const String title = categoryTitle(key);
            // The key is kept as the name when the title changes: a page without a name, titled
            // "Marker", may become "Markers" with the name "Marker". The next host list then finds
            // the same category again.
            if (title != group->getText("title")) {
                model->setItemProperty(group, "title", Variant(title));
                model->setItemProperty(group, "name", Variant(key));
            }
            for (std::int32_t b = 0; b < group->countChildren(); ++b) {
                CommandBarItem* button = group->getChild(b);
                if (button->getKind() != CommandBarItem::kButton) continue;
                if (button->getInteger("flags") & CommandBarModel::kCustomTitleFlag) continue;
                // A button whose command the host does not list keeps its title.
                if (const CommandDescription* command = lookupCommand(button))
                    model->setItemProperty(button, "title",
                                           Variant(String::fromUTF8(command->getDisplayName())));
            }
            group->setProperty("revision", revision);
        }
    }
    updatePages(nullptr);
}

const CommandDescription* CommandComponent::lookupCommand(CommandBarItem* item) const {
    if (!hostCommands || !item) return nullptr;
    // Both texts are reduced to ASCII first, the form in which the command list compares them.
    return hostCommands->findCommand(commandAscii(item->getText("commandCategory")).c_str(),
                                     commandAscii(item->getText("commandName")).c_str());
}

String CommandComponent::categoryTitle(const String& name) const {
    if (hostCommands) {
        const std::string wanted = commandAscii(name);
        for (std::int32_t n = 0; n < hostCommands->countCategories(); ++n) {
            const HostCommandList::Category& category = hostCommands->getCategory(n);
            // A category is recognised by its first command, so one without commands cannot match.
            // Without a match the name itself serves as the title.
            if (!category.commands.empty() && category.commands.front().category == wanted)
                return String::fromUTF8(category.title);
        }
    }
    return name;
}

void CommandComponent::normalizeCustomTitle(CommandBarItem* item) {
    if (!item) return;
    const std::int64_t flags = item->getInteger("flags");
    if (const CommandDescription* command = lookupCommand(item)) {
        // The flag follows the comparison in both directions: a title other than the command's
        // display name sets it, and going back to that name clears it. It is written only when it
        // has to change, so a second call with the same title does nothing.
        const bool differs = item->getText("title") != String::fromUTF8(command->getDisplayName());
        if (differs != ((flags & CommandBarModel::kCustomTitleFlag) != 0))
            item->setProperty("flags", Variant(differs ? flags | CommandBarModel::kCustomTitleFlag
                                                       : flags & ~CommandBarModel::kCustomTitleFlag));
        return;
    }
    if (item->getKind() == CommandBarItem::kGroup &&
        item->getText("title") != categoryTitle(item->getText("name"))) {
        item->setProperty("flags", Variant(flags | CommandBarModel::kCustomTitleFlag));
        // The old name no longer describes a renamed page. With it empty, keyOf() falls back to
        // the title the user gave.
        item->setProperty("name", Variant());
    }
}

// ---- documents ------------------------------------------------------------------------------------------

std::string CommandComponent::appendFileName(const std::string& folder, const char* name) {
    std::string path = folder;
    const std::string file = name ? name : "";
    // Leaves exactly one slash at the joint: "/a/" with "/b", "/a" with "b" and "/a/" with "b" all
    // give "/a/b". An empty folder with "b" gives "/b".
    const bool folderSlash = !path.empty() && path.back() == '/';
    const bool nameSlash = !file.empty() && file.front() == '/';
    if (folderSlash && nameSlash)
        path.pop_back();
    else if (!folderSlash && !nameSlash)
        path.push_back('/');
    return path + file;
}

std::string CommandComponent::getUserFilePath() {
    std::string folder;
    // An empty result means there is no such location; loading, merging and saving then skip the
    // file.
    if (!ZorvGetSystemFolder(fourCC("Cont"), folder) || folder.empty()) return std::string();
    return appendFileName(folder, kUserFileName);
}

std::string CommandComponent::getSettingsFilePath() {
    std::string folder;
    if (!ZorvGetSystemFolder(fourCC("Apps"), folder) || folder.empty()) return std::string();
    return appendFileName(folder, kSettingsFileName);
}

bool CommandComponent::loadUserCommandBar() {
    const std::string path = getUserFilePath();
    if (!model || path.empty() || !ZorvGetFileSystem().fileExists(path.c_str())) return false;
    Rewrite rewrite(rewriting);
    bool loaded = false;
    // The stream lives only within this statement, so it is released before the file may be set
    // aside below.
    if (ObjectRef<IStream> stream = openForReading(path)) loaded = model->loadFromStream(*stream);
    if (loaded) return true;
    // Never let the next save overwrite a bar the user may still want.
    std::string aside;
    if (setFileAside(path, aside))
        debugWarning("Command bar \"%s\" does not load; kept as \"%s\", the default bar is used\n",
                     path.c_str(), aside.c_str());
    else
        debugWarning("Command bar \"%s\" does not load and cannot be set aside\n", path.c_str());
    return false;
}

bool CommandComponent::mergeFrom(const std::string& location) {
    TZ_ASSERT_MAIN_THREAD();
    if (!model) return false;
    ObjectRef<IStream> stream = openForReading(location);
    if (!stream) return false;
    // The document is read into a model of its own, so one that fails to load leaves the current
    // bar untouched.
    ObjectRef<CommandBarModel> loaded = createModel();
    if (!loaded || !loaded->loadFromStream(*stream) || !loaded->getRoot()) return false;
    CommandBarItem* root = model->getRoot();
    const Variant loadedRevision = revisionOf(*loaded->getRoot());
    // An equal revision is refused as well, so a document merged once is not merged again as long
    // as the bar keeps the revision it took over.
    if (!loadedRevision.isGreater(revisionOf(*root))) return false;
    Rewrite rewrite(rewriting);

    CommandBarItem* source = loaded->getRoot();
    for (std::int32_t n = 0; n < source->countChildren(); ++n) {
        CommandBarItem* group = source->getChild(n);
        if (group->getKind() != CommandBarItem::kGroup) continue;
        const String key = keyOf(*group);
        CommandBarItem* current = nullptr;
        for (std::int32_t c = 0; c < root->countChildren() && !current; ++c) {
            CommandBarItem* candidate = root->getChild(c);
            if (candidate->getKind() == CommandBarItem::kGroup && keyOf(*candidate) == key)
                current = candidate;
        }
        if (current) {
            // A page without a revision is kept as it is. Otherwise the newer one wins: 3 is
            // replaced by 5, while 5 stays against 5.
            const std::int64_t currentRevision = current->getInteger("revision");
            if (currentRevision == 0 || currentRevision >= group->getInteger("revision")) continue;
            // The replacement is appended, so a renewed page moves to the end of the bar.
            model->removeItem(current);
        }
        CommandBarItem* added = model->createItem("Group", String(), nullptr, -1);
        if (!added) break;
        model->setItemProperty(added, "title", Variant(group->getText("title")));
        for (std::int32_t b = 0; b < group->countChildren(); ++b) {
            CommandBarItem* button = group->getChild(b);
            // Placeholders in the document are not copied; addPlaceholders() makes them afresh.
            if (button->getKind() != CommandBarItem::kButton) continue;
            CommandBarItem* copy = model->createItem("Button", String(), added, -1);
            if (!copy) break;
            // A property the source lacks stays unset in the copy. Nothing else is carried over,
            // the id included.
            for (const char* property : {"title", "color", "commandCategory", "commandName"}) {
                Variant value;
                if (button->getProperty(value, property)) model->setItemProperty(copy, property, value);
            }
        }
        // The revision is set after the page's content, so writing the content cannot alter it.
        Variant revision;
        group->getProperty(revision, "revision");
        added->setProperty("revision", revision);
    }
    Variant revision;
    loaded->getRoot()->getProperty(revision, "revision");
    // Raises the bar to the document's revision, against which the next merge is measured.
    root->setProperty("revision", revision);
    return true;
}

void CommandComponent::addPlaceholders() {
    if (!model) return;
    Rewrite rewrite(rewriting);
    CommandBarItem* root = model->getRoot();
    const Variant rootRevision = revisionOf(*root);
    // Revisions are read first and written back afterwards, here and for each page, so adding a
    // "+" does not count as an edit. Where there was none, an empty value is written.
    Variant kept;
    const bool rootHad = root->getProperty(kept, "revision");
    for (std::int32_t n = 0; n < root->countChildren(); ++n) {
        CommandBarItem* group = root->getChild(n);
        if (isPlaceholder(group, "AddGroup") || group->getKind() != CommandBarItem::kGroup) continue;
        Variant revision;
        const bool had = group->getProperty(revision, "revision");
        const std::int32_t count = group->countChildren();
        // Only the last child is looked at, so calling this again adds nothing while the "+" is in
        // its place.
        if (count == 0 || !isPlaceholder(group->getChild(count - 1), "AddItem"))
            if (CommandBarItem* item = model->createItem("CustomItem", String(), group, -1))
                model->setItemProperty(item, "type", Variant("AddItem"));
        group->setProperty("revision", had ? revision : Variant());
    }
    // Counted after the pages are done; the bar's own "+" has to follow the last page.
    const std::int32_t count = root->countChildren();
    if (count == 0 || !isPlaceholder(root->getChild(count - 1), "AddGroup"))
        if (CommandBarItem* item = model->createItem("CustomItem", String(), nullptr, -1))
            model->setItemProperty(item, "type", Variant("AddGroup"));
    root->setProperty("revision", rootHad ? kept : Variant());
    (void)rootRevision;
}

bool CommandComponent::saveCommandBar() {
    TZ_ASSERT_MAIN_THREAD();
    if (!model) return false;
    // Covers the whole method, so removing and restoring the placeholders does not rebuild the
    // page list twice for each save.
    Rewrite rewrite(rewriting);
    CommandBarItem* root = model->getRoot();
    Variant rootRevision;
    const bool rootHad = root->getProperty(rootRevision, "revision");
    bool removed = false;
    // Runs backwards because removing a child shifts those after it: the "+" at index 3 goes
    // first, and the pages 0 to 2 keep their indices.
    for (std::int32_t n = root->countChildren() - 1; n >= 0; --n) {
        CommandBarItem* child = root->getChild(n);
        if (isPlaceholder(child, "AddGroup")) {
            removed = model->removeItem(child) || removed;
            continue;
        }
        Variant revision;
        const bool had = child->getProperty(revision, "revision");
        // Brings the custom-title flags up to date before they are written, so a later host list
        // knows which titles it may replace.
        for (std::int32_t b = 0; b < child->countChildren(); ++b)
            normalizeCustomTitle(child->getChild(b));
        const std::int32_t count = child->countChildren();
        if (count > 0 && isPlaceholder(child->getChild(count - 1), "AddItem"))
            removed = model->removeItem(child->getChild(count - 1)) || removed;
        // Removing the "+" is no edit of the user's, so the page keeps the revision it had, or
        // none.
        child->setProperty("revision", had ? revision : Variant());
    }
    root->setProperty("revision", rootHad ? rootRevision : Variant());

    bool saved = false;
    const std::string path = getUserFilePath();
    if (!path.empty()) {
        // The path has at least one slash, because appendFileName() puts one between folder and
        // name.
        std::string folder = path.substr(0, path.rfind('/'));
        (void)ZorvGetFileSystem().createFolder(folder.c_str()); // a failure shows in the save
        Url location;
        location.fromPosixPath(path.c_str(), IUrl::kFile);
        saved = saveFileSafely(location, [this](IStream& stream) { return model->saveToStream(stream); });
        if (!saved)
            debugWarning("Command bar not saved to \"%s\"; the file there stays as it was\n", path.c_str());
    }
    // The placeholders come back whether or not the file was written, since the bar may still be
    // on screen.
    if (removed) addPlaceholders();
    return saved;
}

// ---- views and scale ------------------------------------------------------------------------------------

IView* CommandComponent::makeView(const char* name, const Variant& data, const Rect& bounds) {
    TZ_ASSERT_MAIN_THREAD();
    constexpr std::string_view kPagesPrefix = "Pages/";
    if (name && pages && std::string_view(name).starts_with(kPagesPrefix))
        return pages->makeView(name + kPagesPrefix.size(), data, bounds);
    if (!name || std::strcmp(name, kLayoutHelperView) != 0) return nullptr;
    ObjectRef<IView> view = UserControl::make<LayoutHelper>(*this);
    if (!view) return nullptr;
    // getLayoutView() and isEditMode() depend on this link; edit mode cannot take effect before it
    // is set.
    layoutLink.setSubject(view.get());
    // The page is shown once the panel knows its host: a host that refuses edit mode shows "Edit" off.
    if (IParameter* editMode = findParameterByTag(kEditModeTag)) editMode->setEnabled(!refusesCommands());
    // The reference passes to the caller; the component keeps just the link.
    return view.detach();
}

void CommandComponent::connectBarView(IView* layout) {
    TZ_ASSERT_MAIN_THREAD();
    CommandBarView* bar = CommandBarView::fromView(findNamedView(layout, kBarViewName));
    if (!bar) return;
    // A bar view that already shows this model is not given it again. Handler, edit mode and scale
    // are set in either case, so a newly made view takes over the present state.
    if (bar->getModel() != model.get()) bar->setModel(model.get());
    bar->setCommandHandler(commandHandler.get());
    bar->setEditMode(isEditMode());
    bar->setScaleY(scaleY);
}

bool CommandComponent::getProperty(Variant& value, const char* name) const {
    TZ_ASSERT_MAIN_THREAD();
    // The two names here are computed from the component's state; other names go to the base
    // class.
    if (name && std::strcmp(name, "CommandBarViewScaleY") == 0) {
        value = Variant(static_cast<double>(scaleY));
        return true;
    }
    if (name && std::strcmp(name, "refusesCommands") == 0) {
        value = Variant(refusesCommands() ? 1 : 0);
        return true;
    }
    return Component::getProperty(value, name);
}

float CommandComponent::scaleForHeight(std::int32_t height) {
    // Integer division, with 87 as the smallest step: a height of 491 gives 444 / 4 = 111 and a
    // scale of about 1.0, while 300 gives 63, which is raised to 87 and a scale of about 0.784.
    const std::int32_t s = (height - 47) / 4;
    return static_cast<float>(std::max(s, 87) * 0.009009009);
}

void CommandComponent::readScaleY() {
    // Set first, so each early return below leaves a usable scale. A missing value is normal and
    // gives no warning.
    scaleY = 1.0f;
    Attributes& section = XmlSettings::instance().getAttributes(String(kSettingsSection));
    Variant value;
    if (!section.getAttribute(value, kScaleYKey)) return;
    // A value that is no number becomes NAN, so one test rejects text, infinities, zero and
    // negative numbers alike.
    const double number = value.isNumeric() ? value.asDouble() : NAN;
    if (!std::isfinite(number) || number <= 0) {
        debugWarning("Settings: %s/%s is no usable scale; 1.0 is used\n", kSettingsSection, kScaleYKey);
        return;
    }
    scaleY = static_cast<float>(number);
}

void CommandComponent::rescale() {
    IView* view = getLayoutView();
    if (!view) return;
    // The size means nothing before the view is placed, so the request is posted again. The
    // repetition ends when the view is attached or gone.
    if (!view->isAttached()) {
        makeRef<Message>(kRescale).detach()->post(this, kRescaleDelay);
        return;
    }
    const Rect size = view->getSize();
    const float value = scaleForHeight(size.height());
    IView* barView = findNamedView(view, kBarViewName);
    // Without a bar view neither the kept scale nor the setting changes.
    if (!barView) return;
    if (CommandBarView* bar = CommandBarView::fromView(barView)) bar->setScaleY(value);
    // Kept for the next bar view that connectBarView() sets up, and in the settings for
    // readScaleY().
    scaleY = value;
    Attributes& section = XmlSettings::instance().getAttributes(String(kSettingsSection));
    Attributes::setFloatValue(section, kScaleYKey, static_cast<double>(value));
}

// ---- notifications ----------------------------------------------------------------------------------------

void CommandComponent::notify(ISubject* subject, IMessage& message) {
    TZ_ASSERT_MAIN_THREAD();
    const MutableCString& id = message.getID();
    if (model && isSameObject(subject, model->asUnknown()) && id == MessageID::kChanged) {
        // The component's own changes are skipped here; where such a change affects the page list,
        // the method that made it calls updatePages() itself.
        if (rewriting > 0) return;
        // The message may name the item that changed. Without one, the page list is rebuilt but no
        // title is checked.
        CommandBarItem* item =
            message.getArgCount() > 0 ? CommandBarItem::castFrom(message.getArg(0).asUnknown()) : nullptr;
        updatePages(item);
        return;
    }
    // The two arguments are the page and its earlier position, as posted by paramChanged().
    if (id == kRestoreScrollPos && message.getArgCount() >= 2) {
        restoreScrollPos(message.getArg(0).asInt(), message.getArg(1).asInt());
        return;
    }
    if (id == kRescale) {
        rescale();
        return;
    }
    if (id == Settings::kAutoSaveSettings) {
        // An auto-save that comes before initialize() or after terminate() is ignored, so it
        // cannot write a bar that is not in use.
        if (initialized) saveCommandBar();
        return;
    }
    Component::notify(subject, message);
}

} // namespace tz
