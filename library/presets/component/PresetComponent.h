// The preset component: what a view that owns some object (the target) places in its component tree to
// store and restore the target's presets through its mediator. PresetManagementComponent holds the name,
// the modified state, the parameters, the command table, the menu hook and persistence; PresetComponent
// adds the mediator, the file type, restoring, renaming, deleting, favourites, storing, the menu's
// per-type items, drag and drop and the browser made through the creation hook.
#pragma once

#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/WeakRef.h"
#include "foundation/storage/files/IPreset.h"
#include "foundation/storage/files/IPresetMediator.h"
#include "foundation/storage/url/Url.h"
#include "framework/application/components/Component.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/views/DragDrop.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>

namespace tz {

class Attributes;
class IAttributes;
class IDragSession;
class IMenu;
class IParameter;
class IPresetHandler;
class IView;
class PresetComponent;
class PresetDragHandler;

/** The base: abstract, its record carries Component's factory (made by name it is a plain Component).
    Main thread only. */
class PresetManagementComponent : public Component {
    DECLARE_CLASS(PresetManagementComponent, Component)
public:
    /** The option bits (PresetComponent's options). */
    enum Options : std::uint32_t {
        kStoreDefaultItem = 0x2,
        kUpdateItem = 0x4,
        kRenameItem = 0x8,
        kDeleteItem = 0x10,
        kFavorites = 0x20,
        kFullStoreDialog = 0x40,
        kKeepCurrentOnRestore = 0x80,
        kSingleClickBrowser = 0x100,
        kNoBrowserNavigation = 0x200,
        kIgnoreAfterRestore = 0x400,
        kAddBrowserViewStyle = 0x800,   // the browser's views get PresetBrowser::kAddedViewStyle
        kDropBrowserViewStyle = 0x1000, // ...and lose PresetBrowser::kDroppedViewStyle (after the add)
        kClassSearch = 0x2000,
        kConfirmDelete = 0x4000,
        kPresetFilter = 0x8000,
    };
    /** The parameters, in the order they are made. */
    enum Tags : std::int32_t {
        kPresetName = 100,
        kPresetMenu = 101,
        kStorePreset = 102,
        kUpdatePreset = 103,
        kTransferring = 104,
        kTransferProgress = 105,
    };
    /** The options of a new component: the menu offers "Store as Default Preset" and "Update Preset". */
    static constexpr std::uint32_t kBaseOptions = kStoreDefaultItem | kUpdateItem;
    /** How long reports of modification are ignored after a restore with kIgnoreAfterRestore (ms). */
    static constexpr std::int64_t kIgnoreSpan = 1000;

    /** The command category, the commands in table order, and the texts' table. */
    static constexpr const char* kCategory = "Presets";
    static constexpr const char* kStoreCommand = "Store Preset";
    static constexpr const char* kUpdateCommand = "Update Preset";
    static constexpr const char* kReplaceCommand = "Replace Preset";
    static constexpr const char* kStoreDefaultCommand = "Store as Default Preset";
    static constexpr const char* kRenameCommand = "Rename";
    static constexpr const char* kDeleteCommand = "Delete";
    static constexpr const char* kFavoriteCommand = "Set Favorite";
    static constexpr const char* kStoreAsCommand = "Store Preset As";
    /** The message the component's observers hear when it goes. */
    static constexpr const char* kDestroyed = "destroyed";
    /** The message and channel through which others add to the preset menu. */
    static constexpr const char* kExtendPresetMenu = "ExtendPresetMenu";

    explicit PresetManagementComponent(const String& name = String(), const String& title = String());
    PresetManagementComponent(const PresetManagementComponent& other);
    PresetManagementComponent& operator=(const PresetManagementComponent&) = delete;
    /** Signals kDestroyed to the observers. */
    ~PresetManagementComponent() override;

    // Object
    /** "url" (only when there is a current location), "pname" (without "*"), "dirty" (1 or 0). */
    bool save(const Storage& storage) const override;
    /** "url" (a Url, else empty), "dirty" (a number; non-zero counts) through setModified, then "pname"
        (a text or a number's text, else empty) through setPresetName. */
    bool load(const Storage& storage) override;
    /** "extendMenu" from "presetMenu": the component's items, the children's, "Favorite", then
        "ExtendPresetMenu" on "Zorv.PresetManager". */
    void notify(ISubject* subject, IMessage& message) override;

    // Component
    /** True for "Presets", and whenever there are children. */
    bool checkCommandCategory(const CommandRequest& command) override;
    /** The command table's first matching row; a row answering false, and a command no row takes, go to
        the children. */
    bool interpretCommand(const CommandRequest& command) override;
    /** "transferProgress" disabled sets "transferring" to 0. */
    bool paramChanged(IParameter* parameter) override;

    // The operations subclasses override, in this order.
    /** No current preset: the name, an empty location. */
    virtual void resetPreset(const String& name);
    /** The component's own items of the preset menu. */
    virtual void extendPresetMenu(IMenu& menu);
    /** Stores the target (mode: StoreMode) in a MIME type (empty: the component's). */
    virtual bool storeCurrentPreset(std::int32_t mode, const char* mimeType) = 0;
    virtual bool renameCurrentPreset(bool checkOnly) = 0;
    virtual bool deleteCurrentPreset(bool checkOnly) = 0;
    virtual bool isFactoryPreset(const Url& url) = 0;
    /** The name without the "*" a modified preset shows. */
    virtual void getPresetName(String& name) const;
    /** Shows name, with "*" appended while modified. */
    virtual void setPresetName(const String& name);
    virtual bool toggleFavorite(const CommandRequest& command) = 0;

    /** Marks the target as modified or not; ignored while disabled (marking) and inside the ignore window
        (the name field's state still follows). */
    void setModified(bool flag);
    bool isModified() const {
        TZ_ASSERT_MAIN_THREAD();
        return modified;
    }
    std::uint32_t getOptions() const {
        TZ_ASSERT_MAIN_THREAD();
        return options;
    }
    void setOptions(std::uint32_t value) {
        TZ_ASSERT_MAIN_THREAD();
        options = value;
    }
    bool isEnabled() const {
        TZ_ASSERT_MAIN_THREAD();
        return enabled;
    }
    void setEnabled(bool state) {
        TZ_ASSERT_MAIN_THREAD();
        enabled = state;
    }
    const Url& getPresetUrl() const {
        TZ_ASSERT_MAIN_THREAD();
        return presetUrl;
    }
    String getPresetName() const {
        String name;
        getPresetName(name);
        return name;
    }
    IParameter* param(std::int32_t tag) const { return findParameterByTag(tag); }

    /** Declares "Store Preset", "Update Preset" and "Store as Default Preset" once. */
    static void declareCommands();

protected:
    /** The store, update and replace commands; true unless an update is checked on a factory preset. */
    bool storeCommand(const CommandRequest& command);
    bool storeDefaultCommand(const CommandRequest& command);
    bool renameCommand(const CommandRequest& command);
    /** Clears modified (the name field enabled) unless inside the ignore window. */
    void clearModified() TZ_REQUIRES(theMainThread);

    std::uint32_t options TZ_GUARDED_BY(theMainThread) = kBaseOptions;
    Url presetUrl TZ_GUARDED_BY(theMainThread);
    std::int64_t ignoreModificationsUntil TZ_GUARDED_BY(theMainThread) = 0;
    bool modified TZ_GUARDED_BY(theMainThread) = false;
    bool enabled TZ_GUARDED_BY(theMainThread) = true;

private:
    void setNameText(const String& text);
};

/** The process-wide flag the browser and the drop set while they restore, so that the browser does not
    reveal what it restored itself. */
bool isRestoringFromBrowser();
void setRestoringFromBrowser(bool state);

/** The parts a higher library makes for the component (the preset browser and its trader): filled at
    start-up by the browser's library; until then the component has neither. Main thread only. */
class IPresetComponentHooks {
public:
    /** A new browser component (the caller's reference) for component, or null. */
    virtual Component* createPresetBrowser(PresetComponent& component) = 0;
    /** A new trader component (the caller's reference) for component, or null. */
    virtual Component* createPresetTrader(PresetComponent& component) = 0;
    /** Shows the current preset in browser when its view is open. */
    virtual void revealCurrentPreset(Component& browser) = 0;

protected:
    ~IPresetComponentHooks() = default;
};
/** Installs the hooks (not owned; null removes them). */
void setPresetComponentHooks(IPresetComponentHooks* hooks);
IPresetComponentHooks* getPresetComponentHooks();

/** "Presets", namespace "Host", creatable by name (the owner sets the script property "mediator").
    Main thread only. */
class PresetComponent : public Implements<PresetManagementComponent, IDataTarget> {
    DECLARE_CLASS(PresetComponent, PresetManagementComponent)
public:
    static constexpr UID kClassID{0x54467FA5, 0xA98D, 0x4EDD, 0x9D, 0xE0, 0xC6, 0x35, 0x75, 0xD2, 0x8A, 0x7A};
    /** A new PresetComponent's options: the base ones, the full store dialog and a confirmed delete. */
    static constexpr std::uint32_t kDefaultOptions = kBaseOptions | kFullStoreDialog | kConfirmDelete;
    static constexpr const char* kDefaultMimeType = "application/x.zorv-preset";
    /** The store modes. */
    enum StoreMode : std::int32_t { kStoreNew = 0, kStoreDefault = 1, kStoreUpdate = 2 };
    /** The handler flag that lets a type be chosen for storing: the menu's per-type items (the handlers
        besides the default one that can save the target) and an update in the current preset's type. */
    static constexpr std::int32_t kStoreTypeFlag = IPresetHandler::kCanSave;

    /** mediator is not retained; once it goes the component has none. */
    explicit PresetComponent(IPresetMediator* mediator = nullptr);
    /** No browser until one is asked for; the meta information is shared. */
    PresetComponent(const PresetComponent& other);
    PresetComponent& operator=(const PresetComponent&) = delete;
    ~PresetComponent() override;

    Object* clone() const override;
    /** "mediator": an object offering IPresetMediator, else none; always handled. */
    bool setProperty(const char* name, const Variant& value) override;
    /** "dataTarget" (the component) and "PresetBrowser" (made once through the hooks). */
    IUnknown* getObject(const char* name, const UID& iid) override;
    using Component::getObject;
    /** "DragControl": a preset drag control; "PresetBrowser": the control that opens the browser popup. */
    IView* makeView(const char* name, const Variant& data, const Rect& bounds) override;
    /** "presetName": renames the current preset in place, or stores a new one under the name. */
    bool paramChanged(IParameter* parameter) override;

    void resetPreset(const String& name) override;
    /** The base items, then one "Store <type>..." per type of another handler than the default one that
        can save the target, except the component's own type. */
    void extendPresetMenu(IMenu& menu) override;
    bool storeCurrentPreset(std::int32_t mode, const char* mimeType) override;
    bool renameCurrentPreset(bool checkOnly) override;
    bool deleteCurrentPreset(bool checkOnly) override;
    /** Whether url lies in the installed "Presets" folder. */
    bool isFactoryPreset(const Url& url) override;
    /** Tells the target the new name. */
    void setPresetName(const String& name) override;
    bool toggleFavorite(const CommandRequest& command) override;
    using PresetManagementComponent::getPresetName;

    /** Restores preset (null: the default preset of the target's kind) through the mediator; see the
        notes in the source. */
    bool restorePreset(IPreset* preset);
    /** The handler that stores presets of mimeType: the memory presets' once it exists, else the registry's
        for the type, else the package handler. */
    static IPresetHandler& handlerForMimeType(const char* mimeType);
    /** Fills meta with what the current preset knew: its description and sub folder. */
    void prepareMetaInfo(IAttributes& meta);
    /** Writes the target as a preset described by meta; see the notes in the source. */
    bool writeCurrentPreset(IAttributes& meta, std::int32_t mode, const char* mimeType);

    IPresetMediator* getMediator() const {
        TZ_ASSERT_MAIN_THREAD();
        return mediator.get();
    }
    void setMediator(IPresetMediator* value) {
        TZ_ASSERT_MAIN_THREAD();
        mediator = value;
    }
    const MutableCString& getPresetMimeType() const {
        TZ_ASSERT_MAIN_THREAD();
        return presetMimeType;
    }
    void setPresetMimeType(const char* type) {
        TZ_ASSERT_MAIN_THREAD();
        presetMimeType.assign(type ? type : "");
    }
    /** The meta information of the preset last restored or stored (no new reference), or null. */
    Attributes* getPresetMetaInfo() const {
        TZ_ASSERT_MAIN_THREAD();
        return presetMetaInfo.get();
    }
    /** The browser once made (no new reference), or null. */
    Component* getPresetBrowser() const {
        TZ_ASSERT_MAIN_THREAD();
        return presetBrowser;
    }

    // IDataTarget: without a drag session or view.
    bool canInsertData(IUnknown* data) override;
    bool insertData(IUnknown* data) override;
    /** As a drag enters view: the drop handler (createDropHandler) becomes the session's target handler,
        which then shows the sprite over view and restores on the drop. False when it makes none. */
    bool canInsertDrag(IUnknown* data, IDragSession* session, IView* view) override;
    /** The drop handler for data dragged over view in session (may be null): heading "Load Preset" and
        copy, or "Preset:" and no effect for the component's own drag; the session's result becomes the
        effect. Null when the component is disabled or nothing dragged fits the target's kind. */
    ObjectRef<PresetDragHandler> createDropHandler(IUnknown* data, IDragSession* session, IView* view);
    /** Restores the first dragged object that is a preset; true when there was one. */
    bool insertData(IUnknown* data, IDragSession* session);

protected:
    /** Runs a store dialog: the form (from the application theme, else the built-in one) with the
        controller, titled; the dialog builder's answer (kDialogOkay confirms). Tests answer it. */
    virtual std::int32_t runDialog(const char* form, Component& controller, const String& title);
    /** Whether location is known to the file system but not yet available (fetched first); none is on
        this platform. */
    virtual bool isPendingTransfer(const Url& location);

private:
    /** Weak: a mediator set from a script value may go first; without it nothing is stored or restored. */
    WeakRef<IPresetMediator> mediator TZ_GUARDED_BY(theMainThread);
    MutableCString presetMimeType TZ_GUARDED_BY(theMainThread){kDefaultMimeType};
    Component* presetBrowser TZ_GUARDED_BY(theMainThread) = nullptr; // a child
    ObjectRef<Attributes> presetMetaInfo TZ_GUARDED_BY(theMainThread);

    /** The simple dialog: name in and out; false when cancelled. */
    bool runNameDialog(String& name);
    /** The full dialog over meta; false when cancelled. */
    bool runStoreDialog(IAttributes& meta) TZ_REQUIRES(theMainThread);
    void revealInBrowser() TZ_REQUIRES(theMainThread);
};

/** Asks "Do you want to delete this preset?" (single) or "... these presets?", followed by "\n\n" and text
    when it is not empty; true on yes. Main thread. */
bool confirmPresetDeletion(bool single, const String& text);

/** Start-up of the preset component: the class records, the declared commands, and the component factory
    the preset services answer through. Main thread. */
void startPresetComponents();

} // namespace tz
