/*
 * Keeps track of a component's current preset and carries out the commands that store, rename,
 * delete, restore and mark it. The management base class holds the name parameter, the modified
 * flag, the location, the menu and the command routing, while the derived class does the work
 * through a mediator, the preset manager and the file registry. A restore and a store both end by
 * replacing the location, the meta information and the name, and later commands act on these. The
 * modified flag has to be settled before a name is set, because the name gets its trailing star
 * from it. Stateful calls belong on the main thread.
 */
#include "library/presets/component/PresetComponent.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/messages/NamedSubject.h"
#include "foundation/objects/text/TranslatedString.h"
#include "foundation/storage/files/PackageInfo.h"
#include "foundation/storage/url/FileType.h"
#include "foundation/storage/url/FileTypeFilter.h"
#include "framework/application/app/CommandDefinitions.h"
#include "framework/application/gui/GuiServices.h"
#include "framework/application/gui/MenuCommands.h"
#include "framework/application/parameters/CommandParam.h"
#include "framework/application/parameters/FloatParam.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/application/parameters/ListParam.h"
#include "framework/application/parameters/ParamValues.h"
#include "framework/application/parameters/Parameter.h"
#include "framework/application/parameters/StringParam.h"
#include "library/presets/component/PresetBrowserControl.h"
#include "library/presets/component/PresetDragDrop.h"
#include "library/presets/component/PresetStoreDialogs.h"
#include "library/presets/manager/PresetManager.h"
#include "library/presets/manager/PresetMediator.h"
#include "library/presets/manager/PresetNaming.h"
#include "library/presets/manager/PresetServices.h"
#include "library/presets/model/MemoryPreset.h"
#include "library/presets/model/Preset.h"
#include "library/presets/model/PresetPackageHandler.h"
#include "library/presets/registry/PresetFileRegistry.h"
#include "library/presets/registry/PresetSystem.h"
#include "platform/gui/services/Desktop.h"
#include "platform/gui/themes/ThemeManager.h"
#include "platform/system/core/SystemTicks.h"
#include "platform/system/files/FileSystem.h"
#include "platform/system/packages/SystemFolders.h"
#include "platform/system/threads/MainThread.h"
#include "platform/uibase/Menus.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace tz {

// Abstract, but made by name it is a plain Component.
constinit ClassDescription PresetManagementComponent::typeInfo(&Component::typeInfo,
                                                               &newInstanceOf<Component>,
                                                               "PresetManagementComponent");
DEFINE_CLASS(PresetComponent, PresetManagementComponent, "PresetComponent");

namespace {

TranslatedString defaultName("Presets", "default");
TranslatedString storePresetTitle("Presets", "Store Preset");
TranslatedString updatePresetTitle("Presets", "Update Preset");
TranslatedString storeDefaultTitle("Presets", "Store as Default Preset");
TranslatedString renamePresetTitle("Presets", "Rename Preset");
TranslatedString deletePresetTitle("Presets", "Delete Preset");
// The placeholder takes the description of a file type when extendPresetMenu builds one item per
// type.
TranslatedString storeTypeTitle("Presets", "Store %(1)");
TranslatedString favoriteTitle("Presets", "Favorite");
TranslatedString deleteOne("Presets", "Do you want to delete this preset?");
TranslatedString deleteMany("Presets", "Do you want to delete these presets?");
TranslatedString storeDefaultQuestion("Presets",
                                      "Do you want to store the current settings as default preset?");
TranslatedString storeFailed("Presets", "The preset could not be stored.");

// While this is set, restorePreset does not ask the browser to reveal the restored preset.
bool restoringFromBrowser TZ_GUARDED_BY(theMainThread) = false;
// Not owned. The constructor of PresetComponent reads it for the trader, so hooks set later add
// none to existing components, whereas the browser hook is looked up when the browser is asked
// for.
IPresetComponentHooks* theHooks TZ_GUARDED_BY(theMainThread) = nullptr;

bool isID(IMessage& message, const char* id) { return std::strcmp(message.getID().str(), id) == 0; }

/** Asks a yes/no question; true on yes (0). */
bool askYes(const String& question) {
    // Without an alert box the answer is no, so nothing is deleted or overwritten unasked.
    ObjectRef<IAlertBox> alert = AlertBox::create();
    if (!alert) return false;
    alert->initializeQuestion(question.getText(), IAlertBox::kYesNo);
    return alert->runModal() == 0;
}

// The query hands over a reference of its own, which is adopted here. The result is empty without
// a mediator, without a target, or when the target does not take notifications, so callers test
// it.
ObjectRef<IPresetNotification> notificationOf(IPresetMediator* mediator) {
    IUnknown* target = mediator ? mediator->getPresetTarget() : nullptr;
    return adoptRef(target ? tz::queryInterface<IPresetNotification>(target) : nullptr);
}

// Opens the preset at the location anew on each call. An empty location gives an empty reference
// without asking the manager, which is how callers learn that there is no current preset.
ObjectRef<IPreset> openCurrent(const Url& url) {
    if (url.isEmpty()) return {};
    return presetManagerInstance()->openPreset(url);
}

/** The meta information a mediator fills (an empty list without one). */
ObjectRef<PackageInfo> metaInfoOf(IPresetMediator* mediator) {
    auto meta = makeRef<PackageInfo>();
    if (mediator) (void)mediator->getPresetMetaInfo(*meta);
    return meta;
}

String stringAttribute(const IAttributes& list, const char* name) {
    String text;
    Attributes::readString(list, text, name);
    return text;
}

// ---- the command table -----------------------------------------------------------------------------------

struct CommandRow {
    const char* name; // null ends the table
    bool (*handler)(PresetManagementComponent& component, const CommandRequest& command);
    // Only rows with true go to the command definition list; the others are still carried out by
    // interpretCommand.
    bool declared;
};

/** Reaches the protected handlers: a member pointer named through this class may point at them, and is
    called on the component itself (it is no Handlers; a cast to one would be undefined). */
struct Handlers : PresetManagementComponent {
    static bool store(PresetManagementComponent& c, const CommandRequest& r) {
        return (c.*&Handlers::storeCommand)(r);
    }
    static bool storeDefault(PresetManagementComponent& c, const CommandRequest& r) {
        return (c.*&Handlers::storeDefaultCommand)(r);
    }
    static bool rename(PresetManagementComponent& c, const CommandRequest& r) {
        return (c.*&Handlers::renameCommand)(r);
    }
    static bool remove(PresetManagementComponent& c, const CommandRequest& r) {
        return c.deleteCurrentPreset(r.checkOnly);
    }
    static bool favorite(PresetManagementComponent& c, const CommandRequest& r) {
        return c.toggleFavorite(r);
    }
};

// Store, update and replace share one handler, because storeCommand tells them apart by the
// command's name. The search takes the first row whose whole name matches and stops at the null
// name, so that row has to stay last.
const CommandRow commandTable[] = {
    {PresetManagementComponent::kStoreCommand, Handlers::store, true},
    {PresetManagementComponent::kUpdateCommand, Handlers::store, true},
    {PresetManagementComponent::kReplaceCommand, Handlers::store, false},
    {PresetManagementComponent::kStoreDefaultCommand, Handlers::storeDefault, true},
    {PresetManagementComponent::kRenameCommand, Handlers::rename, false},
    {PresetManagementComponent::kDeleteCommand, Handlers::remove, false},
    {PresetManagementComponent::kFavoriteCommand, Handlers::favorite, false},
    {nullptr, nullptr, false},
};

/** The handler of one "Store <type>..." item: stores as a new preset in its MIME type. */
class StoreAsHandler : public Implements<Object, ICommandHandler> {
public:
    StoreAsHandler(PresetComponent& component, const String& mimeType)
        : component(&component), mimeType(mimeType) {}
    // The handler is given to a single menu item, so it takes whatever category the item carries.
    bool checkCommandCategory(const CommandRequest&) override { return true; }
    bool interpretCommand(const CommandRequest& command) override {
        // A check only reports the item as available; the store, with its dialogs, happens on the
        // real run.
        if (!command.checkOnly) {
            const std::string type = mimeType.toUTF8();
            (void)component->storeCurrentPreset(PresetComponent::kStoreNew, type.c_str());
        }
        return true;
    }

private:
    // A strong reference, so the component lives at least as long as the handler.
    ObjectRef<PresetComponent> component;
    String mimeType;
};

} // namespace

bool isRestoringFromBrowser() {
    TZ_ASSERT_MAIN_THREAD();
    return restoringFromBrowser;
}
// A plain switch, not a counter: clearing it inside a nested restore clears it for the outer one
// too.
void setRestoringFromBrowser(bool state) {
    TZ_ASSERT_MAIN_THREAD();
    restoringFromBrowser = state;
}

// The pointer is kept without a reference, so the hooks have to stay alive until another pointer
// or null is set here.
void setPresetComponentHooks(IPresetComponentHooks* hooks) {
    TZ_ASSERT_MAIN_THREAD();
    theHooks = hooks;
}
IPresetComponentHooks* getPresetComponentHooks() {
    TZ_ASSERT_MAIN_THREAD();
    return theHooks;
}

// The text, if there is one, follows the question after a blank line. The singular or plural
// wording depends on the caller's flag alone, not on the text.
bool confirmPresetDeletion(bool single, const String& text) {
    String question(single ? deleteOne.get() : deleteMany.get());
    if (!text.isEmpty()) question.append(String("\n\n")).append(text);
    return askYes(question);
}

// ---- PresetManagementComponent ---------------------------------------------------------------------------

PresetManagementComponent::PresetManagementComponent(const String& name, const String& title)
    : Component(name, title) {
    ParamContainer& params = getParams();
    auto* presetName = new StringParam(MutableCString("presetName"));
    presetName->setValue(Variant(defaultName.get()), false);
    params.add(presetName, kPresetName);
    auto* menu = new MenuParam(MutableCString("presetMenu"));
    menu->setFlag(IParameter::kDisplayHint, true);
    params.add(menu, kPresetMenu);
    params.addCommand(kCategory, kStoreCommand, MutableCString("storePreset"), kStorePreset);
    params.addCommand(kCategory, kUpdateCommand, MutableCString("updatePreset"), kUpdatePreset);
    params.add(new Parameter(MutableCString("transferring")), kTransferring);
    IParameter* progress = params.addFloat(0.0, 1.0, MutableCString("transferProgress"), kTransferProgress);
    if (progress) {
        progress->setEnabled(false); // only while a transfer runs
        // Its switch to disabled reaches notify at once.
        progress->setFlag(IParameter::kNotifyController, true);
    }
}

// The copy takes over the location, the options, the modified flag and the span in which
// modifications are ignored, so it stands for the same preset in the same state.
PresetManagementComponent::PresetManagementComponent(const PresetManagementComponent& other)
    : Component(other), options(other.options), presetUrl(other.presetUrl),
      ignoreModificationsUntil(other.ignoreModificationsUntil), modified(other.modified),
      enabled(other.enabled) {}

// By now the derived part is already destroyed, so an observer of this signal can use the object
// for its identity but no longer as a PresetComponent.
PresetManagementComponent::~PresetManagementComponent() {
    Message message{MutableCString(kDestroyed)};
    signal(message);
}

// The name is saved without its star and the modified flag apart from it: a modified "Brass*"
// becomes "pname" Brass and "dirty" 1. A preset without a location writes no "url" entry, which
// load takes as an empty one.
bool PresetManagementComponent::save(const Storage& storage) const {
    TZ_ASSERT_MAIN_THREAD();
    Attributes& list = storage.getAttributes();
    if (!presetUrl.isEmpty()) {
        auto location = makeRef<Url>(presetUrl);
        Attributes::setObjectValue(list, "url", location->asUnknown(), IAttributes::kShare);
    }
    Attributes::setString(list, "pname", getPresetName());
    list.setAttribute("dirty", Variant(std::int32_t(modified ? 1 : 0)));
    return true;
}

bool PresetManagementComponent::load(const Storage& storage) {
    TZ_ASSERT_MAIN_THREAD();
    Attributes& list = storage.getAttributes();
    Variant value;
    // Emptied first, so that a saved state without a usable "url" does not leave the previous
    // location in place.
    presetUrl = Url();
    if (list.getAttribute(value, "url"))
        if (auto* location = unknown_cast<Url>(value.asUnknown())) presetUrl = *location;
    Variant dirty;
    // A missing or non-numeric entry counts as not modified.
    const bool flag = list.getAttribute(dirty, "dirty") && dirty.isNumeric() && dirty.asDouble() != 0;
    // The flag goes before the name, since setPresetName adds the star from it: with "dirty" 1 and
    // "pname" Brass the field ends up as "Brass*".
    setModified(flag);
    String name;
    getStringAttribute(list, name, "pname");
    setPresetName(name);
    return true;
}

// Handles two messages itself and passes the rest to the base class. A change of the progress
// parameter ends the transfer display once that parameter is disabled. A request to extend the
// preset menu collects the items in order: the component's own, those of its children, the
// favorite item, and last those of listeners on the manager's channel.
void PresetManagementComponent::notify(ISubject* subject, IMessage& message) {
    TZ_ASSERT_MAIN_THREAD();
    IParameter* progress = param(kTransferProgress);
    if (progress && isSameObject(subject, progress) && isID(message, "changed")) {
        if (!progress->isEnabled())
            if (IParameter* transferring = param(kTransferring)) transferring->setValue(Variant(0), false);
        return;
    }
    if (!isID(message, MenuParam::kExtendMenu)) {
        Component::notify(subject, message);
        return;
    }
    IParameter* menuParam = param(kPresetMenu);
    // The menu comes as the first argument. A request from another parameter, or one without
    // arguments, is dropped here and does not reach the base class.
    if (!menuParam || !isSameObject(subject, menuParam) || message.getArgCount() < 1) return;
    ObjectRef<IMenu> menu = adoptRef(tz::queryInterface<IMenu>(message.getArg(0).asUnknown()));
    if (!menu) return;
    extendPresetMenu(*menu);
    // Children get the same message with the same subject, so they can add items to this menu too.
    for (std::int32_t index = 0; index < countChildren(); index++)
        if (auto* child = Component::cast(getChild(index))) child->notify(subject, message);
    if (options & kFavorites) {
        menu->addSeparator();
        menu->addCommandItem(favoriteTitle.get().toUTF8().c_str(), kCategory, kFavoriteCommand,
                             static_cast<ICommandHandler*>(this));
    }
    NamedSubject channel(PresetManager::kChannel);
    // Listeners get the menu and this component, so one listener can serve several components and
    // tell them apart.
    Message extend(MutableCString(kExtendPresetMenu), objectValue(menu.get()), objectValue(asUnknown()));
    channel.signal(extend);
}

bool PresetManagementComponent::checkCommandCategory(const CommandRequest& command) {
    if (std::strcmp(command.getCategory(), kCategory) == 0) return true;
    return Component::checkCommandCategory(command);
}

// Looks the command up in the table and runs its handler, for checks as well as for real runs. A
// handler that returns false has not taken the command, which then goes on to the base class like
// an unknown one; the break saves searching the remaining rows.
bool PresetManagementComponent::interpretCommand(const CommandRequest& command) {
    TZ_ASSERT_MAIN_THREAD();
    if (std::strcmp(command.getCategory(), kCategory) == 0)
        for (const CommandRow* row = commandTable; row->name; row++) {
            if (std::strcmp(row->name, command.getName()) != 0) continue;
            if (row->handler(*this, command)) return true;
            break;
        }
    return Component::interpretCommand(command);
}

void PresetManagementComponent::declareCommands() {
    // The initializer of a local static runs once, so repeated calls do not add the definitions
    // twice.
    static const bool declared = [] {
        for (const CommandRow* row = commandTable; row->name; row++)
            if (row->declared) CommandDefinitionList::instance().add({kCategory, row->name, "", 0});
        return true;
    }();
    (void)declared;
}

// The same end of a transfer as in notify, for a change that arrives by this route: a disabled
// progress parameter sets the transferring parameter back to 0.
bool PresetManagementComponent::paramChanged(IParameter* parameter) {
    if (parameter && parameter->getTag() == kTransferProgress && !parameter->isEnabled()) {
        if (IParameter* transferring = param(kTransferring)) transferring->setValue(Variant(0), false);
        return true;
    }
    return Component::paramChanged(parameter);
}

// Writes the text as given, star included; callers settle the star beforehand.
void PresetManagementComponent::setNameText(const String& text) {
    if (IParameter* name = param(kPresetName)) name->setValue(Variant(text), false);
}

// Marks the preset as modified or not and locks the name field while it is modified, since an edit
// of that field means a rename. A disabled component cannot become modified, but it can still be
// cleared. Setting the value it already has does nothing.
void PresetManagementComponent::setModified(bool flag) {
    TZ_ASSERT_MAIN_THREAD();
    if ((!enabled && flag) || flag == modified) return;
    if (IParameter* name = param(kPresetName)) name->setEnabled(!flag);
    // Until the end of the span the flag keeps its value, so changes that follow a restore do not
    // mark the preset. With the end at tick 1500, a change at 1500 is ignored and one at 1501
    // counts.
    if (ZorvGetSystemTicks() <= ignoreModificationsUntil) return;
    modified = flag;
    // Clearing leaves the star in the text. Callers such as load and restorePreset set the name
    // right afterwards, which replaces the whole text.
    if (!flag) return;
    String text;
    if (IParameter* name = param(kPresetName)) name->getString(text);
    if (!text.endsWith(String("*"))) setNameText(text.append(String("*")));
}

// Unlike setModified(false), this unlocks the name field even when the flag is already clear. It
// too leaves the flag alone within the ignore span, and it does not touch the text.
void PresetManagementComponent::clearModified() {
    if (IParameter* name = param(kPresetName)) name->setEnabled(true);
    if (ZorvGetSystemTicks() > ignoreModificationsUntil) modified = false;
}

void PresetManagementComponent::getPresetName(String& name) const {
    TZ_ASSERT_MAIN_THREAD();
    name = String();
    if (IParameter* parameter = param(kPresetName)) parameter->getString(name);
    // The star is only a mark while the preset is modified: then "Brass*" is returned as "Brass".
    // On an unmodified preset a star at the end belongs to the name and stays.
    if (modified && name.endsWith(String("*"))) name.truncate(name.length() - 1);
}

// Takes the name without its mark and adds the star itself if the preset is modified, so the flag
// has to be right before this call. A text that already ends with a star gets no second one.
void PresetManagementComponent::setPresetName(const String& name) {
    TZ_ASSERT_MAIN_THREAD();
    String text(name);
    if (modified && !text.endsWith(String("*"))) text.append(String("*"));
    setNameText(text);
}

void PresetManagementComponent::resetPreset(const String& name) {
    TZ_ASSERT_MAIN_THREAD();
    // Cleared before the name is set; otherwise an empty name on a modified preset would show as
    // "*".
    if (modified) clearModified();
    setPresetName(name);
    presetUrl = Url();
}

void PresetManagementComponent::extendPresetMenu(IMenu& menu) {
    TZ_ASSERT_MAIN_THREAD();
    auto* self = static_cast<ICommandHandler*>(this);
    addMenuCommandItem(menu, kCategory, kStoreCommand, storePresetTitle.get(), self);
    // The count right after the store item, kept so that this position can be marked once the
    // optional items have been added below it.
    const std::int32_t noted = menu.countItems();
    if (options & kUpdateItem)
        menu.addCommandItem(updatePresetTitle.get().toUTF8().c_str(), kCategory, kUpdateCommand, self);
    if (options & kStoreDefaultItem)
        menu.addCommandItem(storeDefaultTitle.get().toUTF8().c_str(), kCategory, kStoreDefaultCommand, self);
    // The separator is added only when a rename or delete item follows, so it never ends this
    // group on its own.
    if (options & (kRenameItem | kDeleteItem)) {
        menu.addSeparator();
        if (options & kRenameItem)
            addMenuCommandItem(menu, kCategory, kRenameCommand, renamePresetTitle.get(), self);
        if (options & kDeleteItem)
            menu.addCommandItem(deletePresetTitle.get().toUTF8().c_str(), kCategory, kDeleteCommand, self);
    }
    menu.markPosition(noted);
}

// Serves three commands and takes a name containing "Update" or "Replace" as an update of the
// current preset; anything else stores a new one. A check turns an update down for a factory
// preset, while storing a new preset is available for any current one.
bool PresetManagementComponent::storeCommand(const CommandRequest& command) {
    TZ_ASSERT_MAIN_THREAD();
    const String name(command.getName());
    const bool update = name.contains(String("Update")) || name.contains(String("Replace"));
    if (command.checkOnly) return !update || !isFactoryPreset(presetUrl);
    (void)storeCurrentPreset(update ? PresetComponent::kStoreUpdate : PresetComponent::kStoreNew, "");
    return true; // routing: the command was taken, whatever the store did
}

// The question comes only on a real run. Answering no still counts as having taken the command, so
// it does not travel on to another handler.
bool PresetManagementComponent::storeDefaultCommand(const CommandRequest& command) {
    if (!command.checkOnly && askYes(storeDefaultQuestion.get()))
        (void)storeCurrentPreset(PresetComponent::kStoreDefault, "");
    return true;
}

// On a real run the desktop is offered the command first, and whoever takes it does the renaming.
// Only if nobody does, the component moves the focus to its own name field. A check skips the
// offer, as nothing may happen during one.
bool PresetManagementComponent::renameCommand(const CommandRequest& command) {
    if (!command.checkOnly &&
        ZorvGetDesktop().offerCommand(command.getCategory(), command.getName(), asUnknown()))
        return true;
    return renameCurrentPreset(command.checkOnly);
}

// ---- PresetComponent -------------------------------------------------------------------------------------

PresetComponent::PresetComponent(IPresetMediator* mediator)
    : Implements(String("Presets"), String()), mediator(mediator) {
    // The default set of options; makePresetComponent replaces it with none right after
    // construction.
    options = kDefaultOptions;
    if (theHooks)
        if (Component* trader = theHooks->createPresetTrader(*this))
            if (!addChild(trader)) trader->release();
}

// The meta information is shared with the original, not copied. That works because the list is
// filled only right after it is made and later replaced as a whole, so neither component changes
// the other's.
PresetComponent::PresetComponent(const PresetComponent& other)
    : Implements(other), mediator(other.mediator), presetMimeType(other.presetMimeType),
      presetMetaInfo(other.presetMetaInfo) {
    // The copied tree holds a copy of the browser: the clone makes its own when asked.
    if (other.presetBrowser)
        if (ObjectNode* copy = findChild(String("PresetBrowser")))
            if (removeChild(copy)) copy->release();
}

PresetComponent::~PresetComponent() { presetMetaInfo = nullptr; }

Object* PresetComponent::clone() const { return new PresetComponent(*this); }

// Takes the mediator from a script value. A value that is no mediator clears the current one and
// still returns true; from then on storing and restoring return false.
bool PresetComponent::setProperty(const char* name, const Variant& value) {
    TZ_ASSERT_MAIN_THREAD();
    if (!name || std::strcmp(name, "mediator") != 0) return false;
    ObjectRef<IPresetMediator> face = adoptRef(tz::queryInterface<IPresetMediator>(value.asUnknown()));
    mediator = face.get(); // weak: the script's value may go before the component
    return true;
}

// Gives out the component as data target, or its browser. The browser is made on the first request
// and kept as a child, so the pointer carries no reference for the caller. Without hooks, or if
// the browser is refused as a child, the result is null and the next request tries again. The
// interface ID is not looked at.
IUnknown* PresetComponent::getObject(const char* name, const UID&) {
    TZ_ASSERT_MAIN_THREAD();
    if (!name) return nullptr;
    if (std::strcmp(name, "dataTarget") == 0) return asUnknown();
    if (std::strcmp(name, "PresetBrowser") != 0) return nullptr;
    if (!presetBrowser && theHooks)
        if (Component* browser = theHooks->createPresetBrowser(*this)) {
            if (addChild(browser))
                presetBrowser = browser;
            else
                browser->release();
        }
    return presetBrowser ? presetBrowser->asUnknown() : nullptr;
}

// Here "PresetBrowser" names the button that opens the browser, while the same name in getObject
// gives the browser itself. Any other name gives null.
IView* PresetComponent::makeView(const char* name, const Variant&, const Rect& bounds) {
    if (!name) return nullptr;
    if (std::strcmp(name, "DragControl") == 0) return createPresetDragControl(*this, bounds);
    if (std::strcmp(name, "PresetBrowser") == 0) return createPresetBrowserControl(*this, bounds);
    return nullptr;
}

// An edit of the name field renames the current preset if it can be opened. Without one, the typed
// name becomes the name of a new preset. Other parameters go to the base class.
bool PresetComponent::paramChanged(IParameter* parameter) {
    TZ_ASSERT_MAIN_THREAD();
    if (!parameter || parameter->getTag() != kPresetName)
        return PresetManagementComponent::paramChanged(parameter);
    String typed;
    parameter->getString(typed);
    if (modified && typed.endsWith(String("*"))) typed.truncate(typed.length() - 1);
    if (ObjectRef<IPreset> preset = openCurrent(presetUrl)) {
        Url renamed;
        if (presetManagerInstance()->renamePreset(*preset, typed, &renamed)) {
            // The manager may report a new location for the renamed preset. It has to replace the
            // old one, or later commands would look in the wrong place; an empty one means keeping
            // the present location.
            if (!renamed.isEmpty()) presetUrl = renamed;
        } else {
            // Refused: the field shows the preset that is still the current one.
            PresetManagementComponent::setPresetName(preset->getPresetName());
        }
        return true;
    }
    // The typed text is already in the name parameter, where storeCurrentPreset reads it, so it is
    // not passed on. An emptied field stores nothing.
    if (!getPresetName().isEmpty()) (void)storeCurrentPreset(kStoreNew, "");
    return true;
}

void PresetComponent::resetPreset(const String& name) {
    TZ_ASSERT_MAIN_THREAD();
    PresetManagementComponent::resetPreset(name);
    // Dropped with the preset, since prepareMetaInfo would otherwise carry the old description and
    // sub folder into the next store.
    presetMetaInfo = nullptr;
}

// Adds one "Store" item below the base class's items for each further file type the mediator's
// target can be stored in.
void PresetComponent::extendPresetMenu(IMenu& menu) {
    TZ_ASSERT_MAIN_THREAD();
    PresetManagementComponent::extendPresetMenu(menu);
    auto types = makeRef<FileTypeFilter>();
    presetFileRegistryInstance().collectFileTypes(*types, mediator ? mediator->getPresetTarget() : nullptr,
                                                  kStoreTypeFlag);
    if (types->count() == 0) return;
    const std::string own = handlerForMimeType(presetMimeType.str()).getFileType().getExtension().toUTF8();
    PresetFileRegistry& registry = presetFileRegistryInstance();
    IPresetHandler* fallback = registry.getDefaultHandler();
    for (std::int32_t index = 0; index < types->count(); index++) {
        const FileType& type = types->at(index);
        // The component's own type is left out, because the plain store item already writes it.
        // Case is ignored, so "abc" and "ABC" count as the same type.
        if (type.getExtension().compare(String(own.c_str()), IString::kIgnoreCase) == 0) continue;
        // The default handler stores anything: its plain preset file is no type of the target's own.
        if (fallback && registry.getHandlerForFileType(type) == fallback) continue;
        String title;
        title.appendFormat(storeTypeTitle.get(), Variant(type.getDescription()));
        auto handler = makeRef<StoreAsHandler>(*this, type.getMimeType());
        addMenuCommandItem(menu, kCategory, kStoreAsCommand, title, handler.get());
    }
}

// Finds the handler for a MIME type and always returns one: an empty or unknown type falls back to
// the shared preset handler. Callers can therefore use the result without a test, but cannot tell
// from it that the type was unknown.
IPresetHandler& PresetComponent::handlerForMimeType(const char* mimeType) {
    if (!mimeType || !*mimeType) return sharedPresetHandler();
    // The memory presets keep no files, so their handler is in no registry.
    if (std::strcmp(mimeType, MemoryPreset::kMimeType) == 0)
        if (MemoryPresetHandler* memory = findMemoryPresetHandler()) return *memory;
    if (IPresetHandler* handler = presetFileRegistryInstance().getHandlerForMimeType(mimeType))
        return *handler;
    return sharedPresetHandler();
}

// A factory preset is one inside the "Presets" folder of the deployment folder: with /opt/app as
// that folder, a preset in /opt/app/Presets is one and a preset in a user's home folder is not. If
// the deployment folder cannot be found, no preset counts as one. Renaming, deleting and the
// update check rely on this answer.
bool PresetComponent::isFactoryPreset(const Url& url) {
    (void)sharedPresetHandler();
    if (url.isEmpty()) return false;
    std::string folder;
    if (!ZorvGetSystemFolder(kSystemFolderDeployment, folder) || folder.empty()) return false;
    Url factory;
    factory.fromPosixPath(folder.c_str(), IUrl::kFolder);
    factory.descend(String("Presets"), IUrl::kFolder);
    return factory.contains(url);
}

void PresetComponent::setPresetName(const String& name) {
    TZ_ASSERT_MAIN_THREAD();
    PresetManagementComponent::setPresetName(name);
    // The mediator's target hears of each name set here. It gets the name read back through
    // getPresetName, so without the star of a modified preset.
    if (ObjectRef<IPresetNotification> notify = notificationOf(mediator.get()))
        notify->presetNameChanged(getPresetName());
}

bool PresetComponent::isPendingTransfer(const Url&) { return false; }

// Applies the given preset, or the default one for null, through the mediator and makes it the
// current preset. False can mean a failure, a missing mediator or preset, or a restore put off
// until its transfer is done. The preset is held in a reference throughout, as the calls in
// between may drop others.
bool PresetComponent::restorePreset(IPreset* given) {
    TZ_ASSERT_MAIN_THREAD();
    // Clears what an earlier transfer may have left on display before this restore begins.
    if (IParameter* transferring = param(kTransferring)) transferring->setValue(Variant(0), false);
    if (IParameter* progress = param(kTransferProgress)) progress->setValue(Variant(0.0), false);
    ObjectRef<IPreset> preset(given);
    if (!preset) {
        // The mediator's meta information tells the manager for what the default preset is wanted.
        ObjectRef<PackageInfo> meta = metaInfoOf(mediator.get());
        preset = presetManagerInstance()->getDefaultPreset(handlerForMimeType(presetMimeType.str()), *meta);
        if (!preset) return false;
    }
    // Only a location on a file system that fetches it first is restored later, through the preset's own
    // transfer; a preset without location, and a memory preset, go to the mediator at once.
    Url location;
    if (preset->getUrl(location) && !(location.getProtocol() == "preset") && isPendingTransfer(location)) {
        if (IParameter* transferring = param(kTransferring)) transferring->setValue(Variant(1), false);
        // Enabled for as long as the transfer runs; when the parameter is disabled again, notify
        // or paramChanged sets the transferring parameter back to 0.
        if (IParameter* progress = param(kTransferProgress)) progress->setEnabled(true);
        (void)preset->restore(asUnknown());
        return false;
    }
    if (!mediator) return false;
    // Held across the restore, so the closing call below reaches the same object as this opening
    // one. The two form a pair and run whether or not the mediator succeeds.
    ObjectRef<IPresetNotification> notify = notificationOf(mediator.get());
    if (notify) notify->presetRestoring(*preset, true);
    const bool result = mediator->restorePreset(*preset);
    // With kKeepCurrentOnRestore the preset's settings are applied, but the location, name and
    // modified flag stay those of the previous preset.
    if (result && !(options & kKeepCurrentOnRestore)) {
        Url url;
        (void)preset->getUrl(url);
        presetUrl = url;
        presetMetaInfo = makeRef<Attributes>();
        if (IAttributes* meta = preset->getMetaInfo()) {
            presetMetaInfo->copyFrom(*meta);
            // The stored sub folder is blanked, so that prepareMetaInfo works it out from the
            // preset's actual location instead.
            Attributes::setString(*presetMetaInfo, MetaInfo::kSubFolder, String());
        }
        String name(preset->getPresetName());
        if (name.isEmpty()) name = defaultName.get();
        // The preset's own flag decides whether it starts out as modified, and it goes before the
        // name, which takes its star from it.
        setModified(preset->isFlag1Set());
        setPresetName(name);
        // A factory preset cannot be renamed, so its name field is locked.
        if (IParameter* field = param(kPresetName)) field->setEnabled(!isFactoryPreset(presetUrl));
        // The span starts only after setModified above, which would otherwise ignore the preset's
        // flag.
        if (options & kIgnoreAfterRestore) ignoreModificationsUntil = ZorvGetSystemTicks() + kIgnoreSpan;
        // Asked for again instead of using the earlier reference, as the mediator may have another
        // target after the restore.
        if (ObjectRef<IPresetNotification> restored = notificationOf(mediator.get()))
            restored->presetRestored(*preset);
    }
    if (notify) notify->presetRestoring(*preset, false);
    if (!restoringFromBrowser) revealInBrowser();
    return result;
}

// Does nothing until a browser has been made, so restoring or storing never creates one.
void PresetComponent::revealInBrowser() {
    if (presetBrowser && theHooks) theHooks->revealCurrentPreset(*presetBrowser);
}

// Does not rename by itself: it asks for the focus on the name field, and the user's edit then
// reaches paramChanged, which does the renaming. A factory preset is refused for checks and real
// runs alike.
bool PresetComponent::renameCurrentPreset(bool checkOnly) {
    TZ_ASSERT_MAIN_THREAD();
    if (isFactoryPreset(presetUrl)) return false;
    if (checkOnly) return true;
    if (auto name = adoptRef(tz::queryInterface<ISubject>(param(kPresetName)))) {
        Message focus{MutableCString("requestFocus")};
        name->signal(focus);
    }
    return true;
}

bool PresetComponent::deleteCurrentPreset(bool checkOnly) {
    TZ_ASSERT_MAIN_THREAD();
    char path[4096] = {};
    // Only a preset with a file on disk can be deleted this way; an empty location, or one without
    // a file path, makes the command unavailable. The tests come before the check-only return, so
    // a check sees the same conditions.
    const bool exists = !presetUrl.isEmpty() && presetUrl.toPosixPath(path, sizeof path) &&
                        ZorvGetFileSystem().fileExists(path);
    if (!exists || isFactoryPreset(presetUrl)) return false;
    if (checkOnly) return true;
    if ((options & kConfirmDelete) && !confirmPresetDeletion(true, String())) return false;
    ObjectRef<IPreset> preset = openCurrent(presetUrl);
    if (!preset) return false;
    // A refused removal leaves the preset, and so the current one.
    if (presetManagerInstance()->removePreset(*preset)) resetPreset(String());
    return true;
}

// A check puts the tick on the menu item that asks, and a real run flips the state: a favorite
// preset is set to false, another one to true. Without the option or a preset that can be opened,
// the command is not taken.
bool PresetComponent::toggleFavorite(const CommandRequest& command) {
    TZ_ASSERT_MAIN_THREAD();
    if (!(options & kFavorites)) return false;
    ObjectRef<IPreset> preset = openCurrent(presetUrl);
    if (!preset) return false;
    IPresetManager& manager = *presetManagerInstance();
    const bool favorite = manager.isFavorite(*preset);
    if (command.checkOnly) {
        // The invoker need not be a menu item; then there is simply no tick to set.
        if (auto item = adoptRef(tz::queryInterface<IMenuItem>(command.invoker))) item->setChecked(favorite);
    } else {
        manager.setFavorite(*preset, !favorite, String());
    }
    return true;
}

// ---- storing ---------------------------------------------------------------------------------------------

void PresetComponent::prepareMetaInfo(IAttributes& meta) {
    TZ_ASSERT_MAIN_THREAD();
    // The meta information kept from the last restore or store comes first; only without it is the
    // current preset opened to read its own. If neither exists, the given list stays as the
    // mediator filled it.
    ObjectRef<IAttributes> previous(static_cast<IAttributes*>(presetMetaInfo.get()));
    ObjectRef<IPreset> current;
    if (!previous) {
        current = openCurrent(presetUrl);
        if (current) previous.assign(current->getMetaInfo());
    }
    if (!previous) return;
    // A description from the mediator wins over the previous one, which only fills a gap.
    if (stringAttribute(meta, "Document:Description").isEmpty())
        Attributes::setString(meta, "Document:Description",
                              stringAttribute(*previous, "Document:Description"));
    // Unlike the description, the sub folder overwrites what the mediator gave, so a new preset
    // lands beside the current one. If none was noted, it is worked out from the location.
    String sub = stringAttribute(*previous, MetaInfo::kSubFolder);
    if (sub.isEmpty())
        sub = getPresetSubFolderOf(handlerForMimeType(presetMimeType.str()), *previous, presetUrl);
    Attributes::setString(meta, MetaInfo::kSubFolder, sub);
}

// Settles the title and sub folder for the chosen mode, with a dialog where one is needed, and
// leaves the writing to writeCurrentPreset. A false result covers wrong arguments, a cancelled
// dialog and a failed write, but only the failed write shows a message.
bool PresetComponent::storeCurrentPreset(std::int32_t mode, const char* mimeType) {
    TZ_ASSERT_MAIN_THREAD();
    const bool typed = mimeType && *mimeType;
    // An update stays with the type of the current file, so it cannot be combined with a type of
    // its own.
    if ((mode == kStoreUpdate && typed) || !mediator) return false;
    if (mode != kStoreNew && mode != kStoreDefault && mode != kStoreUpdate) return false;
    ObjectRef<PackageInfo> meta = metaInfoOf(mediator.get());
    prepareMetaInfo(*meta);
    String name = getPresetName();
    // An update without a name has nothing to write under and goes on to the dialogs below, like a
    // new preset.
    if (mode == kStoreUpdate && !name.isEmpty()) {
        MetaInfo::setTitle(*meta, name);
    } else if (mode == kStoreDefault) {
        MetaInfo::setTitle(*meta, String(PresetFiles::kDefaultPresetName)); // never translated
        // The default preset belongs at the top of its folder, whatever sub folder prepareMetaInfo
        // carried over.
        Attributes::setString(*meta, MetaInfo::kSubFolder, String());
    } else if (options & kFullStoreDialog) {
        if (!runStoreDialog(*meta)) return false;
    } else {
        IPresetHandler& handler = handlerForMimeType(presetMimeType.str());
        ObjectRef<PackageInfo> known = metaInfoOf(mediator.get());
        prepareMetaInfo(*known);
        // With no name in the field, the mediator proposes a title as the starting point.
        if (name.isEmpty()) mediator->getPresetTitle(name, IPresetMediator::kTitleForNewPreset);
        const FileType type = handler.getFileType();
        String candidate = makeUniquePresetName(name, *known, &type);
        // The dialog is skipped if the preset is unmodified and its name is still free: "Brass" is
        // then stored as it is. If "Brass" is taken, the candidate comes back different and the
        // user is asked. This lets a name typed into the field be stored without a second
        // question.
        if (modified || !(candidate == getPresetName())) {
            if (!runNameDialog(candidate)) return false;
        }
        MetaInfo::setTitle(*meta, candidate);
    }
    // A disabled component ends here, ahead of the write, so the failure message does not appear
    // for it.
    if (!enabled) return false;
    const std::string type = typed ? std::string(mimeType) : std::string(presetMimeType.str());
    if (writeCurrentPreset(*meta, mode, type.c_str())) return true;
    // The user chose to store: say that it did not happen.
    AlertBox::showErrorReport(storeFailed.get());
    return false;
}

// Builds the target location from the handler's folder, the sub folder and the title, writes
// through the mediator and then makes the new file current. Any failure before that leaves the
// location, name and modified flag as they were.
bool PresetComponent::writeCurrentPreset(IAttributes& meta, std::int32_t mode, const char* mimeType) {
    TZ_ASSERT_MAIN_THREAD();
    if (!enabled || !mediator) return false;
    const String title = MetaInfo::getTitle(meta);
    if (title.isEmpty()) return false;
    IPresetHandler* handler = nullptr;
    if (mode == kStoreUpdate) {
        // An update keeps the format of the existing file, provided its handler can store.
        // Otherwise, and for the other modes, the MIME type decides.
        const FileType& type = presetUrl.getFileType();
        if (!type.getExtension().isEmpty() || !type.getMimeType().isEmpty())
            if (IPresetHandler* byType = presetFileRegistryInstance().getHandlerForFileType(type))
                if (byType->getFlags() & kStoreTypeFlag) handler = byType;
    }
    if (!handler) handler = &handlerForMimeType(mimeType);
    Url url;
    if (!handler->getWriteLocation(url, &meta)) return false;
    // A sub folder that would leave the kind's folder is dropped: the preset goes to the top.
    if (!appendPresetSubFolder(url, &meta)) Attributes::setString(meta, MetaInfo::kSubFolder, String());
    // Comes after the sub folder, since each step extends the location: folder /p, sub folder Bass
    // and title Deep lead to Deep in /p/Bass.
    if (!appendPresetFileName(url, title, *handler)) return false;
    // The kind's folder, or its sub folder, may not be there yet.
    Url folder(url);
    char path[4096] = {};
    // Folders are made only for plain file locations. The result is not looked at, because a
    // folder that is still missing shows up as a failed store.
    if (folder.ascend() && folder.toPosixPath(path, sizeof path) && url.getProtocol() == Url::kFileProtocol)
        (void)ZorvGetFileSystem().createFolder(path);
    // The preset an update replaces leaves the lists only once its successor is written: a failed write
    // leaves it listed, as it still is on disk.
    const ObjectRef<IPreset> replaced = mode == kStoreUpdate ? openCurrent(presetUrl) : nullptr;
    // A copy, so that the old location handed over stays the same should presetUrl change during
    // the store.
    const Url replacedUrl(presetUrl);
    // An update is announced as a new store too; only the default preset has a kind of its own.
    const std::int32_t kind =
        mode == kStoreDefault ? IPresetNotification::kStoreDefault : IPresetNotification::kStoreNew;
    if (!storePresetWithMediator(url, &meta, *handler, *mediator.get(), kind, &replacedUrl, replaced.get()))
        return false;
    presetUrl = url;
    presetMetaInfo = makeRef<Attributes>();
    // Here the sub folder is kept, unlike after a restore, so the next store offers the same one.
    presetMetaInfo->copyFrom(meta);
    // Cleared before the name is set, so that storing "Brass*" leaves "Brass" in the field.
    if (modified) clearModified();
    setPresetName(title);
    revealInBrowser();
    return true;
}

// Runs the form with the controller's parameters as its fields. The application's theme is used if
// it has the form, otherwise the default theme if that one has it. If neither does, the
// application's theme stays set and the outcome is left to the builder. A missing builder gives
// kDialogFailed, which callers treat like a cancel.
std::int32_t PresetComponent::runDialog(const char* form, Component& controller, const String& title) {
    ObjectRef<IDialogBuilder> builder = createDialogBuilder();
    if (!builder) return kDialogFailed;
    ITheme* theme = getApplicationTheme();
    if (!theme || !theme->hasForm(form)) {
        ITheme* builtIn = ZorvGetThemeManager().getDefaultTheme();
        if (builtIn && builtIn->hasForm(form)) theme = builtIn;
    }
    if (theme) builder->setTheme(theme);
    return builder->runForm(form, controller.asUnknown(), title.getText(), kStoreDialogOptions);
}

// The name goes in as the proposal and comes back as typed. It is left unchanged unless the dialog
// is closed with okay.
bool PresetComponent::runNameDialog(String& name) {
    auto dialog = makeRef<Component>(String("StorePreset"));
    IParameter* field = dialog->getParams().add(new StringParam(MutableCString("Name")), 0);
    if (!field) return false;
    field->setValue(Variant(name), false);
    if (runDialog(kSimpleStoreForm, *dialog, storePresetTitle.get()) != kDialogOkay) return false;
    field->getString(name);
    return true;
}

// Offers name, description and sub folder for editing, on a temporary component whose parameters
// are the fields. The meta information is written only after okay, so a cancelled dialog leaves it
// as it was.
bool PresetComponent::runStoreDialog(IAttributes& meta) {
    auto dialog = makeRef<Component>(String("StorePreset"));
    ParamContainer& params = dialog->getParams();
    IParameter* name = params.add(new StringParam(MutableCString("Name")), 0);
    IParameter* description = params.add(new StringParam(MutableCString("Description")), 1);
    IParameter* subfolder = params.add(new StringParam(MutableCString("Subfolder")), 2);
    auto* list = new ListParam(MutableCString("subfolderList"));
    if (!params.add(list, 3) || !name || !description || !subfolder) return false;
    name->setValue(Variant(MetaInfo::getTitle(meta)), false);
    description->setValue(Variant(stringAttribute(meta, "Document:Description")), false);
    const String currentSub = stringAttribute(meta, MetaInfo::kSubFolder);
    subfolder->setValue(Variant(currentSub), false);
    auto known = makeRef<VariantList>();
    collectKnownSubFolders(*known, mediator.get());
    for (std::int32_t index = 0; index < known->count(); index++) {
        Variant value;
        known->get(index, value);
        // Empty entries are left out, so the list holds named sub folders only.
        if (value.isString() && !value.asString().isEmpty()) list->addString(value.asString(), -1);
    }
    if (list->indexOfValue(Variant(currentSub)) < 0) list->setFlag(IParameter::kDisplayHint, true);
    list->setFlag(IParameter::kSignalAlways, true);
    ITheme* theme = getApplicationTheme();
    // Looks in the same two themes as runDialog. Without the full form the simple one is run, and
    // fields that a form does not show keep the values set above and are written back unchanged.
    const bool themed = (theme && theme->hasForm(kFullStoreForm)) ||
                        (ZorvGetThemeManager().getDefaultTheme() &&
                         ZorvGetThemeManager().getDefaultTheme()->hasForm(kFullStoreForm));
    if (runDialog(themed ? kFullStoreForm : kSimpleStoreForm, *dialog, storePresetTitle.get()) != kDialogOkay)
        return false;
    String text;
    name->getString(text);
    MetaInfo::setTitle(meta, text);
    description->getString(text);
    Attributes::setString(meta, "Document:Description", text);
    subfolder->getString(text);
    Attributes::setString(meta, MetaInfo::kSubFolder, text);
    return true;
}

// ---- drag and drop ---------------------------------------------------------------------------------------

bool PresetComponent::canInsertData(IUnknown* data) {
    // Builds a complete drop handler only to see whether the data is accepted, then lets it go, so
    // the check follows the same rules as a real drag.
    return createDropHandler(data, nullptr, nullptr) != nullptr;
}

bool PresetComponent::insertData(IUnknown* data) { return insertData(data, nullptr); }

bool PresetComponent::canInsertDrag(IUnknown* data, IDragSession* session, IView* view) {
    if (!session || !view) return canInsertData(data);
    ObjectRef<PresetDragHandler> handler = createDropHandler(data, session, view);
    if (!handler) return false;
    // The first handler stays for the whole drag; later calls for the same session still test the
    // data but do not replace it.
    if (!session->getTargetHandler()) session->setTargetHandler(static_cast<IDragHandler*>(handler.get()));
    return true;
}

// Makes the handler for data over this component, or returns an empty reference if the component
// is disabled or the data holds nothing the filter accepts. Session and view may be null for a
// plain check.
ObjectRef<PresetDragHandler> PresetComponent::createDropHandler(IUnknown* data, IDragSession* session,
                                                                IView* view) {
    TZ_ASSERT_MAIN_THREAD();
    if (!enabled) return {};
    String heading(loadPresetHeading());
    std::int32_t effect = IDragSession::kDropCopy;
    // A drag that started at this component gets its own heading and no drop effect, since
    // dropping a preset on its source would change nothing.
    if (session && isSameObject(session->getSource(), asUnknown())) {
        heading = ownDragHeading();
        effect = IDragSession::kDropNone;
    }
    auto filter = makeRef<PresetClassFilter>(mediator.get());
    auto handler = makeRef<PresetDragHandler>(view, *this);
    if (!handler->prepare(data, filter.get(), heading)) return {};
    // Set only once the data has been accepted, so refused data leaves the session's result
    // untouched.
    if (session) session->setResult(effect);
    return handler;
}

// Restores the first item if it is a preset; further items are ignored. Once a preset is found the
// data counts as taken whatever the restore returns, as a restore that is put off returns false
// too.
bool PresetComponent::insertData(IUnknown* data, IDragSession*) {
    TZ_ASSERT_MAIN_THREAD();
    if (!enabled) return false;
    ObjectRef<IDragItems> items = adoptRef(data ? tz::queryInterface<IDragItems>(data) : nullptr);
    IUnknown* first = items && items->countItems() > 0 ? items->getItem(0) : nullptr;
    ObjectRef<IPreset> preset = adoptRef(first ? tz::queryInterface<IPreset>(first) : nullptr);
    if (!preset) return false;
    (void)restorePreset(preset.get());
    return true;
}

// ---- start-up --------------------------------------------------------------------------------------------

namespace {

// Options 0 remove the defaults set by the constructor, so the menu gets the plain store item and
// the items for further types, but no update, rename, delete or favorite item. The caller receives
// the new object's reference.
Component* makePresetComponent(IPresetMediator& mediator, const String& mimeType) {
    auto* component = new PresetComponent(&mediator);
    component->setOptions(0);
    component->setPresetMimeType(mimeType.toUTF8().c_str());
    return component;
}

// Returns false and leaves the location untouched if the component is no PresetComponent or has no
// current location.
bool currentPresetOf(Component& component, Url& location) {
    auto* preset = unknown_cast<PresetComponent>(component.asUnknown());
    if (!preset || preset->getPresetUrl().isEmpty()) return false;
    location = preset->getPresetUrl();
    return true;
}

} // namespace

// Registers the classes, declares the commands and installs the functions through which others
// make preset components. It can be called again: the classes and commands are guarded against a
// second registration, and the factory is merely set once more.
void startPresetComponents() {
    TZ_ASSERT_MAIN_THREAD();
    static std::once_flag once;
    std::call_once(once, [] {
        ClassDescription::Initializer(PresetManagementComponent::typeInfo).registerClass();
        ClassDescription::Initializer(PresetComponent::typeInfo)
            .classNamespace("Host")
            .classID(PresetComponent::kClassID)
            .registerClass();
        registerPresetDragClasses();
    });
    PresetManagementComponent::declareCommands();
    setPresetComponentFactory({makePresetComponent, currentPresetOf});
}

} // namespace tz
