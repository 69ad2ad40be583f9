// CommandComponent: the command bar of the host client — the bar's model with its three documents (the
// user's file, the settings folder's and the built-in default) merged by revision and saved safely, the
// pages that show its groups, the host's command list, edit mode, scaling to the layout, and the sending
// of pressed buttons and command parameters to the host as "InvokeCommand".
#pragma once

#include "foundation/objects/messages/NamedSubject.h"
#include "framework/application/components/Component.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>
#include <string>

namespace tz {

class CommandBarItem;
class CommandBarModel;
class CommandBarSelector;
class HostCommandList;
class IAttributes;
class IMenu;
class PagesComponent;
struct CommandDescription;

/** Made by the host client only (no factory), named "commands". Main thread only. */
class CommandComponent : public Component {
    DECLARE_CLASS(CommandComponent, Component)
public:
    class Handler;

    static constexpr std::int32_t kEditModeTag = 100;
    /** The user's bar, in the content folder ('Cont'): the only file ever written. */
    static constexpr const char* kUserFileName = "commands.xml";
    /** The optional bar of the application's settings folder ('Apps'). */
    static constexpr const char* kSettingsFileName = "commandbar.xml";
    static constexpr const char* kDefaultResource = "resource:///commandbar.xml";
    static constexpr const char* kSettingsSection = "CommandComponent";
    static constexpr const char* kScaleYKey = "scaleY";
    static constexpr const char* kLayoutHelperView = "LayoutHelper";
    static constexpr const char* kBarViewName = "commandBar";
    static constexpr std::int32_t kRescaleDelay = 50;
    static constexpr const char* kAcceptedChildClasses = "CommandBar.Group,CommandBar.CustomItem";

    CommandComponent();
    CommandComponent(const CommandComponent&) = delete;
    CommandComponent& operator=(const CommandComponent&) = delete;
    /** Stops observing the model, leaves the command table, unlinks the layout view. */
    ~CommandComponent() override;

    /** Start-up call: declares the table's rows that have a name and are not editor-only ("Navigation"/
        "Back") to the list of statically declared commands; once. */
    static void declareCommands();

    // IComponentLifecycle
    /** Reads the scale, loads and merges the documents, builds the pages, listens for auto-saves, then
        initializes the children. */
    tresult initialize(IUnknown* context) override;
    /** Stops listening, drops its posted messages, saves, then terminates the children. */
    tresult terminate() override;

    // ICommandReceiver
    /** "CommandBar" and "Navigation"; other categories while it has children. */
    bool checkCommandCategory(const CommandRequest& command) override;
    /** The static table first; what no row takes goes to the children. */
    bool interpretCommand(const CommandRequest& command) override;

    /** "editMode" only. */
    bool paramChanged(IParameter* parameter) override;
    /** "LayoutHelper", and "Pages/<view>" made by the pages child (its "ScrollContainer"), so the forms
        of the page need this component as their only controller. */
    IView* makeView(const char* name, const Variant& data, const Rect& bounds) override;
    /** "CommandBarViewScaleY", "refusesCommands" (1 on the built-in demo's panel); else Component's. */
    bool getProperty(Variant& value, const char* name) const override;
    /** "changed" of the model, its own posted "restoreScrollPos" and "rescale", and "AutoSaveSettings". */
    void notify(ISubject* subject, IMessage& message) override;

    // ---- commands ----

    /** The press of a button or command parameter: "InvokeCommand" to the host. Check-only requests answer
        true. In edit mode with a host list, a press whose invoker is no parameter opens the selector for
        a bar item and sends nothing (true). Without a client root above, or when nothing could be sent,
        false: another handler may take it. */
    bool sendInvokeCommand(const CommandRequest& command);
    /** The command table's filter: "Transport", "Devices", "Show" and "Arranger" only; "Toggle Section
        Playback Mode…" goes with the argument "Temporary" 1. False for other categories. */
    bool filterTableCommand(const CommandRequest& command);

    /** "CommandBar"/"addItem:<id>", "addGroup:<id>" (a new button or page before that placeholder) and
        "deleteItem:<id>"; other "add…" names are taken and do nothing; other names are declined. */
    bool editCommand(const CommandRequest& command);
    /** "CommandBar"/"Reset": asks, and on a yes loads the built-in bar (the user's file changes only at the
        next save). Always taken. */
    bool resetCommand(const CommandRequest& command) TZ_REQUIRES(theMainThread);
    /** Removes an item; a page only after the user confirmed. */
    void deleteItem(CommandBarItem* item);
    /** The bar view's context menu on item: "Delete" on a button, Delete Page "Title" on a page and on its
        "+"; nothing on others. Answers kNotImplemented in any case, so the view asks its other
        contributors too. */
    tresult extendItemMenu(IMenu* menu, CommandBarItem* item);

    /** The host's "AdviseCommands": a new command list, and titles the user never changed follow it. */
    void adoptHostCommands(const IAttributes& message);
    /** Whether the host is the built-in demo, which runs no commands and whose panel refuses edit mode:
        its "Edit" is disabled once the layout view is made. */
    bool refusesCommands() const TZ_REQUIRES(theMainThread);
    /** "editMode" on and the layout view present. */
    bool isEditMode() const TZ_REQUIRES(theMainThread);
    /** Normalizes item's custom-title flag (when given) and rebuilds the page titles. */
    void updatePages(CommandBarItem* item) TZ_REQUIRES(theMainThread);

    // ---- documents ----

    /** Loads the user's file into the model. A file that exists but does not load is set aside as
        "commands.xml.bad" (numbered when taken) with a warning, so the next save cannot overwrite it.
        False when there is no file or it did not load. */
    bool loadUserCommandBar() TZ_REQUIRES(theMainThread);
    /** Merges the document at location (a path or "resource:///…") by revision; false when nothing
        changed. */
    bool mergeFrom(const std::string& location);
    /** Writes the user's file safely (placeholders out, button flags normalized, revisions kept, then
        placeholders back); false when it could not be written (the old file stays). */
    bool saveCommandBar();
    /** Adds the editor's missing placeholders, keeping revisions. */
    void addPlaceholders() TZ_REQUIRES(theMainThread);
    /** Sets or clears bit 0 of "flags" from the host's title (buttons) or category title (groups). */
    void normalizeCustomTitle(CommandBarItem* item) TZ_REQUIRES(theMainThread);
    /** The host's display title of a category; the name when the host has none. */
    String categoryTitle(const String& name) const TZ_REQUIRES(theMainThread);
    /** The host command of a button, or null. */
    const CommandDescription* lookupCommand(CommandBarItem* item) const TZ_REQUIRES(theMainThread);

    /** The folder path with exactly one "/" before the name. */
    static std::string appendFileName(const std::string& folder, const char* name);
    /** The user's file: "commands.xml" in the content folder; empty when the folder is unknown. */
    static std::string getUserFilePath();
    static std::string getSettingsFilePath();

    // ---- scale ----

    float getScaleY() const TZ_REQUIRES(theMainThread) { return scaleY; }
    /** The scale for a layout view h pixels high: max((h − 47) / 4, 87) × 0.009009009. */
    static float scaleForHeight(std::int32_t height);
    /** Reads "CommandComponent"/"scaleY" from the user settings (1.0 when missing or not finite). */
    void readScaleY() TZ_REQUIRES(theMainThread);
    /** The posted rescale: from the placed layout view; posts itself again while it is not placed. */
    void rescale() TZ_REQUIRES(theMainThread);

    /** Gives the bar view below layout ("commandBar") the model, the command handler, the edit mode and
        the scale; a layout view calls it when it is placed, with what the form put inside it by then. */
    void connectBarView(IView* layout);

    CommandBarModel* getModel() const { return model.get(); }
    HostCommandList* getHostCommands() const TZ_REQUIRES(theMainThread) { return hostCommands.get(); }
    PagesComponent* getPages() const { return pages; }
    CommandBarSelector* getSelector() const { return selector; }
    ICommandHandler* getCommandHandler() const;
    IView* getLayoutView() const TZ_REQUIRES(theMainThread);

private:
    friend class Handler;

    ObjectRef<CommandBarModel> model;
    ObjectRef<HostCommandList> hostCommands TZ_GUARDED_BY(theMainThread);
    PagesComponent* pages = nullptr; // a child
    ObserverLink layoutLink TZ_GUARDED_BY(theMainThread);
    float scaleY TZ_GUARDED_BY(theMainThread) = 1.0f;
    ObjectRef<Handler> commandHandler;
    ObjectRef<Handler> tableHandler;
    CommandBarSelector* selector = nullptr; // a child
    NamedSubscription autoSave TZ_GUARDED_BY(theMainThread);
    bool initialized TZ_GUARDED_BY(theMainThread) = false;
    /** Set while the component itself rewrites the model (documents, placeholders, host titles): its own
        steps are no user edits, so they neither flag custom titles nor rebuild the pages one by one. */
    std::int32_t rewriting TZ_GUARDED_BY(theMainThread) = 0;

    void restoreScrollPos(std::int32_t page, std::int32_t position) TZ_REQUIRES(theMainThread);
    bool leaveEditMode(const CommandRequest& command) TZ_REQUIRES(theMainThread);
    bool isRefusedPanel() const TZ_REQUIRES(theMainThread);
    ObjectRef<CommandBarModel> createModel() const;
    ObjectRef<HostCommandList> createHostCommands() const;
};

} // namespace tz
