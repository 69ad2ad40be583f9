// Application: the one application object of the process — identity, settings, string table, the
// application-level commands (quit, about, help, options, keyboard shortcuts, website, settings folder),
// quit and restart, the menu bar and the command line. The program's application class derives from it.
#pragma once

#include "foundation/objects/core/ApplicationHooks.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/String.h"
#include "framework/application/components/Component.h"
#include "platform/base/Async.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/commands/IApplication.h"
#include "platform/gui/commands/Menu.h"

#include <cstdint>
#include <memory>

namespace tz {

class ApplicationSpecifics;
class Attributes;
class DebugMenuComponent;
class IUserOption;
class IUserOptionList;
class Url;
class UserOptionManager;

class Application : public Implements<Component, IApplication, IMenuExtension> {
    DECLARE_CLASS(Application, Component)
public:
    /** The signal channel and its messages. */
    static constexpr const char* kChannelName = "Zorv.Application";
    static constexpr const char* kRequestRestart = "RequestRestart";
    static constexpr const char* kRequestQuit = "RequestQuit";
    /** The translation scope of the texts of the application. */
    static constexpr const char* kTranslationScope = "Application";
    /** Resources read from the program's module. */
    static constexpr const char* kCommandsResource = "resource:///commands.xml";
    static constexpr const char* kPlugInFilterResource = "resource:///zorvplugins.xml";
    static constexpr const char* kMenuBarResource = "resource:///menubar.xml";
    static constexpr const char* kApplicationMenuResource = "resource:///appmenu.xml";
    /** The section of the user settings that keeps the window states. */
    static constexpr const char* kWindowStatesSection = "Application.WindowStates";

    /** The identity goes into the root component; the application becomes the current one and a child of
        the root. */
    Application(const char* identifier, const String& company, const String& title, const char* packageId,
                const String& version);
    /** The factory's form: empty identity texts. */
    Application();
    /** The component part, the single-instance flag and the website; the same specifics and debug menu. */
    Application(const Application& other);
    Application& operator=(const Application&) = delete;
    ~Application() override;

    Object* clone() const override;

    /** The current application, or null before construction and after destruction. */
    static Application* getCurrent();

    // ---- operations, in order ------------------------------------------------------------------------
    /** Names and restores the user settings, restores the window states, loads the string table and the
        command file. */
    virtual void prepareStartup();
    /** Loads the application string table once, which translates the application's texts. All that a
        start handing its arguments to a running instance prepares: it reads and writes no settings. */
    void loadStringTable();
    /** Welcome to the logger, declared commands to the command table; plug-in folders are never loaded.
        True. */
    virtual bool startup();
    virtual void onUserInterfaceReady() {}
    virtual void onAboutToQuit() {}
    /** Flushes the user settings (when this application prepared them and their file was not left
        unread) and the clipboard; a save that fails is told in an alert. True. */
    virtual bool shutdown();
    virtual void showAbout();
    virtual void onRequestRestart(IMessage& message);
    virtual void onRequestQuit(IMessage& message);
    virtual bool onQuit(const CommandRequest& command);
    virtual bool onAbout(const CommandRequest& command);
    virtual bool onOptions(const CommandRequest& command);
    virtual bool onEditKeyboardShortcuts(const CommandRequest& command);
    virtual bool onOpenSettingsFolder(const CommandRequest& command);
    virtual bool onShowKeyboardShortcuts(const CommandRequest& command);
    virtual bool onWebsite(const CommandRequest& command);
    virtual bool onHelp(const CommandRequest& command);
    virtual bool onNavigateBack(const CommandRequest& command);
    /** "APPNAME", "APPCOMPANY", "APPVERSION", "COPYYEAR", "ZorvNAME", "ZorvAUTHOR"; empty ones unset. */
    virtual void collectVariables(Attributes& variables) const;

    // ---- IComponentLifecycle ---------------------------------------------------------------------------
    /** startup first; when it fails 1 and the children stay uninitialized. */
    tresult initialize(IUnknown* context) override;
    /** The children (reverse order), then shutdown: 0 when it succeeded, else 1. */
    tresult terminate() override;

    // ---- ICommandReceiver ------------------------------------------------------------------------------
    bool checkCommandCategory(const CommandRequest& command) override;
    bool interpretCommand(const CommandRequest& command) override;

    // ---- IApplication ----------------------------------------------------------------------------------
    const char* getApplicationID() const override;
    std::string getApplicationTitle() const override;
    const char* getApplicationPackageID() const override;
    ITheme* getApplicationTheme() const override;
    IMenuBar* createMenuBar() override;
    /** Opens the second argument only when it names an existing local file (a path or a "file" URL) of a
        type the program registered; anything else is refused with a warning. */
    void processCommandLine(const char* const* arguments, std::int32_t count) override;
    /** What processCommandLine did with a command line. */
    enum CommandLineResult : std::int32_t { kNothingToOpen, kDocumentOpened, kDocumentRefused };
    /** processCommandLine, answering what it did. */
    CommandLineResult handleCommandLine(const char* const* arguments, std::int32_t count);
    /** The command line a later start of the program handed over to this running one: handleCommandLine,
        and an application may also bring its window forward, which a user who starts it again looks for. */
    virtual CommandLineResult handleLaterStart(const char* const* arguments, std::int32_t count);
    bool openFile(const char* url) override;
    bool queryDismiss() override { return false; }
    bool requestQuit() override;
    bool isQuitRequested() const override;

    // ---- IMenuExtension --------------------------------------------------------------------------------
    /** Only "applicationMenu": extended from "appmenu.xml". */
    tresult extendMenu(IMenu* menu, const char* name) override;

    // ---- Object ----------------------------------------------------------------------------------------
    /** "uiInitialized" (then a settings file set aside or left unread is told) and "extendMenu". */
    void notify(ISubject* subject, IMessage& message) override;
    /** "Configuration": the configuration registry; else Component's. */
    bool getProperty(Variant& value, const char* name) const override;
    /** "UserOption." + a page name: that option page; else Component's child. Path lookups ask this per
        segment, so paths from the root reach option pages too. */
    IObjectNode* findChildNode(const String& name) const override;

    // ---- helpers ---------------------------------------------------------------------------------------
    /** The checked open: an existing local file of a registered type goes to the document handler. */
    bool openDocument(const Url& location);
    /** Whether location names an existing local file of a type the program registered (not one of the
        predefined kinds). */
    static bool isOpenableDocument(const Url& location);

    /** The title, or the name when the title is empty. */
    String getDisplayTitle() const;
    bool isSingleInstance() const { return singleInstance; }
    void setSingleInstance(bool state) { singleInstance = state; }
    const String& getWebsite() const { return website; }
    void setWebsite(const String& address) { website = address; }
    ApplicationSpecifics* getSpecifics() const { return specifics.get(); }
    DebugMenuComponent* getDebugMenu() const { return debugMenu.get(); }
    bool isAboutShowing() const { return aboutShowing; }

    /** Translated texts for the program entry and the subclass's start-up, "$APPNAME" replaced. */
    static String getAlreadyRunningText();
    static String getThemeFailedText();
    static String getScanningPlugInsText();
    static String getScanningLanguagesText();

    /** The application string table (no new reference), or null before prepareStartup loaded it. */
    IUnknown* getStringTable() const;

    /** The process-wide option manager (made on first use). */
    static UserOptionManager& getUserOptionList();

private:
    class ArgumentHooks;
    class StringTableTranslator;
    class WindowStateKeeper;

    bool singleInstance = true;
    String website;
    ObjectRef<ApplicationSpecifics> specifics;
    ObjectRef<DebugMenuComponent> debugMenu;
    ObjectRef<WindowStateKeeper> windowStates;
    std::unique_ptr<ArgumentHooks> argumentHooks;
    std::unique_ptr<StringTableTranslator> stringTable;
    ObjectRef<IAsyncOperation> restartOperation; // the restart question while it is asked
    ObjectRef<IAsyncOperation> aboutOperation;   // the About dialog while it shows
    bool aboutShowing = false;
    bool settingsPrepared = false;

    void construct(const char* identifier, const String& company, const String& title, const char* packageId,
                   const String& version);
    void connectSignals();
    void restartNow();
    /** Tells the user in an alert when the settings this application prepared were set aside, or their
        file could not be opened. */
    void reportSettingsRead();
};

/** The current application's title ("$APPNAME"), or empty. */
String getApplicationTitle();

} // namespace tz
