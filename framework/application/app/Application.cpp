/*
 * Ties a program together: its identity, theme, texts, settings, commands, menus, documents and
 * its way to quit or restart. Construction makes the object the current application, writes the
 * identity into the root component, joins that root as a child and installs process-wide hooks,
 * which the destructor takes back. prepareStartup reads the settings and loads the string table
 * and belongs before initialize, which registers the commands with names translated through that
 * table. Commands reach their handlers through one table of rows, while quit and restart requests
 * also come in as messages; they meet in requestQuit, which asks the components before anything
 * ends. terminate stops the thread pools, then the components, and saves the settings last.
 */
#include "framework/application/app/Application.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/attributes/Boxed.h"
#include "foundation/objects/core/Debug.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/messages/NamedSubject.h"
#include "foundation/objects/text/TranslatedString.h"
#include "foundation/storage/files/File.h"
#include "foundation/storage/files/FileFilter.h"
#include "foundation/storage/settings/Configuration.h"
#include "foundation/storage/settings/XmlSettings.h"
#include "foundation/storage/url/ObjectTable.h"
#include "foundation/storage/url/Url.h"
#include "framework/application/app/ApplicationSpecifics.h"
#include "framework/application/app/CommandDefinitions.h"
#include "framework/application/app/DebugMenu.h"
#include "framework/application/app/FrameworkServices.h"
#include "framework/application/components/RootComponent.h"
#include "framework/application/gui/GuiServices.h"
#include "framework/application/options/CommandOption.h"
#include "framework/application/options/UserOption.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/application/parameters/IconMenuParam.h"
#include "platform/base/Counted.h"
#include "platform/gui/commands/CommandEditor.h"
#include "platform/gui/commands/CommandTable.h"
#include "platform/gui/commands/WindowManager.h"
#include "platform/gui/services/Alerts.h"
#include "platform/gui/services/Clipboard.h"
#include "platform/gui/services/Desktop.h"
#include "platform/gui/services/Help.h"
#include "platform/gui/themes/ThemeManager.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/system/SystemLibrary.h"
#include "platform/system/files/FileSystem.h"
#include "platform/system/files/FileTypes.h"
#include "platform/system/locale/LanguagePack.h"
#include "platform/system/locale/LocaleManager.h"
#include "platform/system/packages/SystemFolders.h"
#include "platform/system/threads/MainThread.h"
#include "platform/system/threads/ThreadPool.h"
#include "platform/text/Dictionaries.h"

#include <charconv>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

namespace tz {

namespace {

BEGIN_TRANSLATIONS("Application");
TranslatedString welcomeText("Welcome to %(1)!");
// appendFormat fills only the numbered places such as %(1). The program's name is filled in by the
// string table or, for a text without translation, by expandVariables, so texts with $APPNAME go
// through the latter before they are shown.
TranslatedString restartQuestion("Do you want to restart $APPNAME now?");
TranslatedString alreadyRunningText("An instance of $APPNAME is already running.");
TranslatedString themeFailedText("Failed to load application theme!");
TranslatedString scanningPlugInsText("Scanning Plug-Ins...");
TranslatedString scanningLanguagesText("Scanning Languages...");
TranslatedString settingsSetAsideText(
    "Your settings could not be read. The file was kept as \"%(1)\", and $APPNAME starts with its default "
    "settings.");
TranslatedString settingsUnreadText("Your settings file \"%(1)\" cannot be opened. $APPNAME starts with its "
                                    "default settings and leaves the file as it is: changes made now are not "
                                    "saved.");
TranslatedString settingsNotSavedText(
    "Your settings could not be saved to \"%(1)\". The file keeps the settings saved before.");
END_TRANSLATIONS;

constexpr const char* kCommandScope = "Command";
constexpr const char* kFrameworkName = "Zorv";
constexpr const char* kFrameworkAuthor = "Zorv Developers";
constexpr const char* kCopyrightYear = "2026";
/** What initialize answers when the start-up fails. */
constexpr tresult kStartupFailed = 1;

// Not an owning pointer. construct sets it, so the application constructed last is the current
// one; the destructor clears it only if it still points to the object going away, and a clone
// never sets it.
Application* currentApplication = nullptr;

struct ApplicationCommandRow {
    const char* category;
    const char* name;
    // Answers whether the command was handled; false passes it on to the base class. It is also
    // called with checkOnly set, when a handler must answer without acting.
    bool (Application::*handler)(const CommandRequest&);
    std::int32_t flags;
    const char* arguments;
};

// A row both declares a command and routes it, so a new command needs its handler here and nothing
// else, provided its category is known to checkCommandCategory. The row with the null category
// ends every loop over the table.
const ApplicationCommandRow applicationCommands[] = {
    {"File", "Quit", &Application::onQuit, 0, ""},
    {"Help", "About", &Application::onAbout, 0, ""},
    {"Help", "Contents", &Application::onHelp, 1, ""},
    {"Help", "Context Help", &Application::onHelp, 1, ""},
    {"Help", "Keyboard Shortcuts", &Application::onShowKeyboardShortcuts, 0, ""},
    {"Help", "Website", &Application::onWebsite, 0, ""},
    {"Help", "Open Settings Folder", &Application::onOpenSettingsFolder, 0, ""},
    {"Application", "Options", &Application::onOptions, 0, ""},
    {"Navigation", "Back", &Application::onNavigateBack, 0, ""},
    {"Application", "Keyboard Shortcuts", &Application::onEditKeyboardShortcuts, 0,
     "InitialCategory,InitialCommand"},
    {nullptr, nullptr, nullptr, 0, nullptr},
};

// Runs while the program's static objects are set up, so the definitions are in the list before
// startup goes through it. Only the side effect matters; the value is never read.
[[maybe_unused]] const bool applicationCommandsDeclared = [] {
    for (const ApplicationCommandRow* row = applicationCommands; row->category; row++)
        CommandDefinitionList::instance().add({row->category, row->name, row->arguments, row->flags});
    return true;
}();

/** The text of a translated string in a scope through the process-wide translator; the text itself when
    nothing translates it. */
String translate(const char* scope, const char* text) {
    String out;
    // Works without a translator too, as before loadStringTable has run: the source text is then
    // the answer, and a null text gives an empty string.
    if (ITranslator* translator = getTranslator())
        if (translator->translate(out, scope, text) == ITranslator::kTranslated) return out;
    return String::fromUTF8(text ? text : "");
}

/** "$APPNAME" replaced by the application's title (string tables replace it already; a text that no table
    translated still has it). */
String expandVariables(const String& text) {
    String out(text);
    // Uses the free function, which can be called when there is no current application; the
    // variable is then replaced by nothing.
    out.replace(String("$APPNAME"), getApplicationTitle());
    return out;
}

/** "%d.%d" of the first two numbers of a version text ("2.0.0.110083" gives "2.0"); empty when the text
    does not start with a number. */
std::string majorMinor(const std::string& version) {
    // The second number stays 0 when it is missing or cannot be read: "3" gives "3.0" and "2.x"
    // gives "2.0".
    int numbers[2] = {0, 0};
    const char* p = version.data();
    const char* end = p + version.size();
    for (int i = 0; i < 2 && p < end; i++) {
        const auto [next, error] = std::from_chars(p, end, numbers[i]);
        // from_chars leaves the number untouched on an error, also when the digits do not fit an
        // int. That spoils the whole text for the first number, while the second just keeps its 0.
        if (error != std::errc()) {
            if (i == 0) return std::string();
            break;
        }
        p = next;
        if (p < end && *p == '.') p++;
    }
    return std::to_string(numbers[0]) + "." + std::to_string(numbers[1]);
}

// Compares extensions instead of type numbers: a type found through a path counts as predefined
// when it shares its extension with one of the four. A number the registry does not know is passed
// over.
bool isPredefinedType(const FileTypeRecord& type) {
    static const std::int32_t predefined[] = {IFileTypeRegistry::kPlainText, IFileTypeRegistry::kStoredObject,
                                              IFileTypeRegistry::kHtmlDocument,
                                              IFileTypeRegistry::kJsonStoredObject};
    for (std::int32_t number : predefined) {
        FileTypeRecord record{};
        if (ZorvGetFileTypeRegistry().getFileTypeByNumber(number, record) &&
            std::strcmp(record.extension, type.extension) == 0)
            return true;
    }
    return false;
}

/** Calls a function when an operation finishes. */
class CompletionFunction : public Counted<IAsyncCompletionHandler> {
public:
    explicit CompletionFunction(std::function<void(IAsyncOperation*)> function)
        : function(std::move(function)) {}
    void onCompletion(IAsyncOperation* operation) override {
        if (function) function(operation);
    }

private:
    std::function<void(IAsyncOperation*)> function;
};

/** Calls function when operation finishes (at once when it has); nothing without an operation. */
void whenFinished(IAsyncOperation* operation, std::function<void(IAsyncOperation*)> function) {
    // The function is then never called, so a caller whose state depends on the answer has to deal
    // with a missing operation itself, as showAbout does.
    if (!operation) return;
    ObjectRef<IAsyncCompletionHandler> handler = makeRef<CompletionFunction>(std::move(function));
    operation->setCompletionHandler(handler.get());
}

} // namespace

// ---- helpers kept by the application --------------------------------------------------------------------

/** Lets translated texts ask the application's string table. */
class Application::StringTableTranslator : public ITranslator {
public:
    explicit StringTableTranslator(IStringTable* table) : table(table) {}
    virtual ~StringTableTranslator() = default;
    std::int32_t translate(String& out, const char* scope, const char* text) override {
        std::string translated;
        // The output text is left untouched without a translation, so a caller must look at the
        // result before using it. The table may be null: loading can have found none.
        if (!table || !text || !table->translate(scope, text, translated)) return kNoTranslation;
        out = String::fromUTF8(translated);
        return kTranslated;
    }
    IStringTable* getTable() const { return table.get(); }

private:
    ObjectRef<IStringTable> table;
};

/** Hands the kernel's argument list to processCommandLine. */
class Application::ArgumentHooks : public IApplicationHooks {
public:
    explicit ArgumentHooks(Application& owner) : owner(owner) {}
    virtual ~ArgumentHooks() = default;
    void handleArguments(const ArgumentList& arguments) override {
        std::vector<std::string> texts;
        // The pointers are collected only after every text is in place, because a vector that
        // grows moves its strings and would leave earlier pointers dangling. They are valid just
        // for the call below, so processCommandLine must not keep them.
        texts.reserve(arguments.size());
        for (const String& argument : arguments)
            texts.push_back(argument.toUTF8());
        std::vector<const char*> pointers;
        for (const std::string& text : texts)
            pointers.push_back(text.c_str());
        owner.processCommandLine(pointers.data(), static_cast<std::int32_t>(pointers.size()));
    }

private:
    Application& owner;
};

/** Moves the window states between the window manager and the user settings. */
class Application::WindowStateKeeper : public Counted<ISettingsObserver> {
public:
    void restoreSettings(Settings& settings) override {
        const Settings::Section* section = settings.findSection(String(kWindowStatesSection));
        const Attributes* list = section ? section->getAttributes() : nullptr;
        // Without a stored section the window manager is not touched, and windows open where their
        // defaults put them.
        if (!list) return;
        ObjectRef<ICStringDictionary> states = adoptRef(ZorvCreateCStringDictionary());
        if (!states) return;
        for (std::int32_t i = 0; i < list->countAttributes(); i++) {
            String text; // written by us as texts only, which the settings file may read back as numbers
            if (getStoredText(list->valueAt(i), text))
                states->setEntry(list->nameAt(i), text.toUTF8().c_str());
        }
        ZorvGetWindowManager().restoreWindowStates(*states);
    }
    void storeSettings(Settings& settings) override {
        // Places no one saw, made for a screen a run without windows imagines, would move the windows of
        // the next run on the user's own screen: the stored ones stay as they were read.
        if (!ZorvGetGUI().getBackend().hasUser()) return;
        ObjectRef<ICStringDictionary> states = adoptRef(ZorvCreateCStringDictionary());
        if (!states) return;
        ZorvGetWindowManager().storeWindowStates(*states);
        Attributes& list = settings.getAttributes(String(kWindowStatesSection));
        // Clears the section first, so that a window the manager no longer reports does not keep
        // its old entry in the file.
        list.removeAll();
        for (std::int32_t i = 0; i < states->countEntries(); i++)
            list.setAttribute(states->getKeyAt(i), Variant(String::fromUTF8(states->getValueAt(i))));
    }
};

// ---- construction ---------------------------------------------------------------------------------------

DEFINE_CLASS(Application, Component, "Application");
// Not in the class list: a second application made by name would take over the identity, the command
// routing and the current application.

Application::Application(const char* identifier, const String& company, const String& title,
                         const char* packageId, const String& version)
    : Implements(String("Application"), title) {
    construct(identifier, company, title, packageId, version);
}

Application::Application() : Implements(String("Application")) {
    // Runs the full set-up as well, so an object made this way also becomes the current
    // application and overwrites the root's identity.
    construct("", String(), String(), "", String());
}

// Does not run construct: the copy leaves the hooks, the root and the current application alone.
// Its argumentHooks stay null, by which the destructor recognises a clone. The helpers are shared
// with the original, not copied.
Application::Application(const Application& other)
    : Implements(other), singleInstance(other.singleInstance), website(other.website),
      specifics(other.specifics), debugMenu(other.debugMenu) {}

void Application::construct(const char* identifier, const String& company, const String& title,
                            const char* packageId, const String& version) {
    // Comes first because the sources installed below find the application through this pointer.
    currentApplication = this;
    argumentHooks = std::make_unique<ArgumentHooks>(*this);
    setApplicationHooks(argumentHooks.get());
    // Dialogs and controls made below the application find its theme and texts through these.
    setApplicationThemeSource([]() -> ITheme* {
        // Asks for the current application on each call instead of capturing this object, so the
        // answer turns null once the application is gone and no dead pointer is left in the
        // lambda.
        const Application* current = Application::getCurrent();
        return current ? current->getApplicationTheme() : nullptr;
    });
    setApplicationStringTableSource([]() -> IUnknown* {
        const Application* current = Application::getCurrent();
        return current ? current->getStringTable() : nullptr;
    });
    // Icon menus show the images of the application's theme.
    IconMenuParam::setIconLookup([](const char* name) -> ObjectRef<IImage> {
        const Application* current = Application::getCurrent();
        ITheme* theme = current ? current->getApplicationTheme() : nullptr;
        return ObjectRef<IImage>(theme && name ? theme->getImage(name) : nullptr);
    });

    // The root holds the identity; the getters further down read it from there. It has to be
    // filled in before the display title is asked for below.
    RootComponent& root = RootComponent::instance();
    root.setApplicationId(identifier);
    root.setPackageId(packageId);
    root.setTitle(title);
    root.setCompanyName(company);
    root.setVersionText(version);

    retain(); // the root's reference
    // An accepted child is held by the reference taken above; a refused one would never be
    // released by the root, so it is given back here.
    if (!root.addChild(this)) release();

    // getDisplayTitle looks at the root's title first, which is why this stands after the identity
    // was set.
    ZorvGetAlertService().setTitle(getDisplayTitle().getText());
    ZorvGetCommandTable().setRootHandler(static_cast<ICommandHandler*>(&root));
    // The destructor builds the same address from the root's application id to take the entry out
    // again, so the id must not change during the application's life. A null identifier is
    // registered as plain "://".
    getObjectTable().registerObject(Url(String("://").append(String::fromUTF8(identifier ? identifier : ""))),
                                    static_cast<IScriptable*>(&root));
    // Remote clients introduce themselves with the application's information, found under this name.
    getObjectTable().registerObject(Url(String(RootComponent::kHostAppLocation)),
                                    static_cast<IScriptable*>(&root));
    // The settings folder stays $XDG_CONFIG_HOME/<title>; an empty title leaves the folder name alone.
    ZorvSetApplicationIdentity(company.toUTF8().c_str(), title.toUTF8().c_str(), 0);
    FileFilter::getVariables().set(String(FileFilter::kApplicationIdentity),
                                   String::fromUTF8(identifier ? identifier : ""));

    specifics = makeRef<LinuxApplicationSpecifics>();
    // Two holders need two references: the member, which makeRef served, and the child list, for
    // which this one is taken.
    specifics->retain();
    if (!addChild(specifics.get())) specifics->release(); // the child list refused the reference taken for it
    debugMenu = makeRef<DebugMenuComponent>();
    debugMenu->retain();
    if (!addChild(debugMenu.get())) debugMenu->release(); // as above
    connectSignals();
}

// Quit and restart can be asked for by sending a message on the named channel, so a sender needs
// no pointer to the application. The destructor clears these connections before anything else.
void Application::connectSignals() {
    ObjectRef<ISubject> channel = adoptRef(lookupNamedSubject(kChannelName, true));
    getSignalSinks().add(channel.get(), kRequestRestart, this, &Application::onRequestRestart);
    getSignalSinks().add(channel.get(), kRequestQuit, this, &Application::onRequestQuit);
}

Application::~Application() {
    // First of all, so that no request can arrive at an object that is already half taken down.
    getSignalSinks().clear();
    if (currentApplication == this) {
        currentApplication = nullptr;
        // Each hook is process-wide. It is removed only if it is still this object's own, since
        // somebody else may have replaced it meanwhile.
        if (getApplicationHooks() == argumentHooks.get()) setApplicationHooks(nullptr);
        setApplicationThemeSource({});
        setApplicationStringTableSource({});
        IconMenuParam::setIconLookup({});
    }
    if (!argumentHooks) return; // a clone: the identity and the services belong to the original

    RootComponent& root = RootComponent::instance();
    ZorvGetCommandTable().removeRootHandler(static_cast<ICommandHandler*>(&root));
    if (ObjectRef<ITheme> theme = adoptRef(tz::queryInterface<ITheme>(root.getTheme()))) {
        // The root lets go of the theme before it is unloaded, so it cannot hand out a theme that
        // is gone. The local reference keeps the object alive between the two calls.
        root.setTheme(nullptr);
        ZorvGetThemeManager().unloadTheme(theme.get());
    }
    if (stringTable) {
        // The translator is registered by plain pointer, so it has to be withdrawn before the
        // object behind it is deleted in the next line.
        if (getTranslator() == stringTable.get()) setTranslator(nullptr);
        stringTable.reset();
    }
    if (windowStates) XmlSettings::instance().removeObserver(windowStates.get());
    // Registering null under the address removes the entry made in construct; otherwise the table
    // would go on naming this program's root.
    getObjectTable().registerObject(
        Url(String("://").append(String::fromUTF8(root.getApplicationId().str()))), nullptr);
    getObjectTable().registerObject(Url(String(RootComponent::kHostAppLocation)), nullptr);
    restartOperation.reset();
    aboutOperation.reset();
    website.clear();
}

Object* Application::clone() const { return new Application(*this); }

Application* Application::getCurrent() { return currentApplication; }

String getApplicationTitle() {
    if (Application* application = Application::getCurrent()) return application->getDisplayTitle();
    return String();
}

String Application::getDisplayTitle() const {
    // The root's title comes first, then the application's own, and the component name is the last
    // resort, so that window titles and messages have something to show.
    const String& title = RootComponent::instance().getTitle();
    if (!title.isEmpty()) return title;
    return getTitle().isEmpty() ? getName() : getTitle();
}

String Application::getAlreadyRunningText() { return expandVariables(alreadyRunningText.get()); }
String Application::getThemeFailedText() { return expandVariables(themeFailedText.get()); }
String Application::getScanningPlugInsText() { return expandVariables(scanningPlugInsText.get()); }
String Application::getScanningLanguagesText() { return expandVariables(scanningLanguagesText.get()); }

UserOptionManager& Application::getUserOptionList() { return UserOptionManager::instance(); }

// ---- start-up and shut-down -----------------------------------------------------------------------------

void Application::prepareStartup() {
    XmlSettings& settings = XmlSettings::instance();
    // Folder, name, version and flags are set before restore, so that reading already works with
    // them.
    settings.setSubFolders(String(), String());
    settings.setName(getDisplayTitle());
    settings.setVersion(1);
    settings.setFlags(settings.getFlags() | Settings::kBackup);
    if (!settings.restore()) debugWarning("The user settings could not be read; defaults are used\n");
    // Set even when reading failed, so that settings changed in this run can be saved. A file that
    // could not be opened is kept from being overwritten by a separate check in shutdown.
    settingsPrepared = true;

    // Makes a second call harmless: the observer is added once, and the window places are not
    // restored again over what the user has moved since.
    if (!windowStates) {
        windowStates = makeRef<WindowStateKeeper>();
        settings.addObserver(windowStates.get()); // restores at once
    }

    loadStringTable();
    ZorvGetCommandTable().loadCommands(kCommandsResource, ICommandTable::kReplaceAssignments);
}

void Application::loadStringTable() {
    if (!stringTable) {
        ObjectRef<Attributes> variables = makeRef<Attributes>();
        // The variables go into the loader, so the loaded texts already contain the program's name
        // and version. As the table is loaded only once, a title changed later does not reach
        // them.
        collectVariables(*variables);
        StringVariables texts;
        for (std::int32_t i = 0; i < variables->countAttributes(); i++)
            texts.push_back({variables->nameAt(i), variables->valueAt(i).asString().toUTF8()});
        ObjectRef<IStringTable> table =
            adoptRef(ZorvGetLocaleManager().loadStrings(nullptr, getApplicationID(), texts));
        // Made even if no table was found. It then answers that there is no translation, and the
        // texts appear as written in the source.
        stringTable = std::make_unique<StringTableTranslator>(table.get());
        setTranslator(stringTable.get());
    }
}

// Tells the user about one of two outcomes: the file was unreadable and was put aside under
// another name, or it could not be opened and stays where it is. It is called from notify when the
// user interface is up, not from prepareStartup, where no window could show the warning. Without a
// preceding prepareStartup it says nothing.
void Application::reportSettingsRead() {
    if (!settingsPrepared) return;
    XmlSettings& settings = XmlSettings::instance();
    std::string path;
    if (!settings.getSetAsidePath().empty()) {
        AlertBox::showWarning(expandVariables(String().appendFormat(
            settingsSetAsideText.get(), Variant(String::fromUTF8(settings.getSetAsidePath())))));
    } else if (settings.isFileLeftUnread() && toFilePath(settings.getFileUrl(), path)) {
        AlertBox::showWarning(expandVariables(
            String().appendFormat(settingsUnreadText.get(), Variant(String::fromUTF8(path)))));
    }
}

// The caller gets no reference of its own, and null until loadStringTable has run.
IUnknown* Application::getStringTable() const { return stringTable ? stringTable->getTable() : nullptr; }

bool Application::startup() {
    AlertEvent welcome(String().appendFormat(welcomeText.get(), Variant(getDisplayTitle())),
                       AlertEvent::kInformation);
    getFrameworkServices().logger(welcome);

    TranslatedString::setCurrentTableID(kCommandScope);
    // The source names are registered next to the translated ones. Category and name serve as
    // keys, which interpretCommand compares with its table, while displayCategory and displayName
    // are only shown. A translation can therefore never break the routing of a command.
    for (const CommandDefinition& definition : CommandDefinitionList::instance().getDefinitions()) {
        CommandDescription description;
        description.category = definition.category;
        description.name = definition.name;
        description.arguments = definition.arguments ? definition.arguments : "";
        description.displayCategory = translate(kCommandScope, definition.category).toUTF8();
        description.displayName = translate(kCommandScope, definition.name).toUTF8();
        description.secondName = definition.name;
        description.flags = definition.flags;
        ZorvGetCommandTable().registerCommand(description);
    }
    TranslatedString::setCurrentTableID(nullptr);

    // Native code is never loaded from a folder, whatever a filter lets through: the filter is still read,
    // so that a shipped one is noticed.
    if (ObjectRef<IStream> stream =
            adoptRef(ZorvGetFileSystem().openStream(kPlugInFilterResource, IFileSystem::kModeRead))) {
        ObjectRef<FileFilter> filter = makeRef<FileFilter>();
        if (filter->loadFromStream(*stream))
            debugWarning("Plug-in folders are not scanned: no code is loaded from \"%s\"\n",
                         kPlugInFilterResource);
    }
    return true;
}

bool Application::shutdown() {
    // Settings that were never restored here would overwrite the user's file with nothing; a file that
    // could not be read stays as it is (the user heard so at the start).
    if (settingsPrepared && !XmlSettings::instance().isFileLeftUnread() && !XmlSettings::instance().flush()) {
        // A failed save warns the user but does not change the answer: shutdown still returns true
        // and the program ends normally.
        debugWarning("The user settings could not be saved\n");
        std::string path;
        if (toFilePath(XmlSettings::instance().getFileUrl(), path))
            AlertBox::showWarning(expandVariables(
                String().appendFormat(settingsNotSavedText.get(), Variant(String::fromUTF8(path)))));
    }
    ZorvGetClipboard().flush();
    return true;
}

tresult Application::initialize(IUnknown* context) {
    // The commands are registered before the components below are initialized, so a component can
    // count on finding them.
    if (!startup()) return kStartupFailed;
    return Component::initialize(context);
}

tresult Application::terminate() {
    // Work items use the components: the pools' threads end before any component goes.
    ZorvTerminateThreadPools();
    // The settings are saved only after this, so values that components store while they end still
    // reach the file. The result of terminate depends on shutdown alone.
    Component::terminate();
    return shutdown() ? kResultOk : kStartupFailed;
}

// ---- commands -------------------------------------------------------------------------------------------

bool Application::checkCommandCategory(const CommandRequest& command) {
    // Has to cover every category used in applicationCommands; commands of a category missing here
    // would depend on the base class to be let through.
    static const char* const categories[] = {"File", "Help", "Application", "Navigation"};
    for (const char* category : categories)
        if (std::strcmp(command.getCategory(), category) == 0) return true;
    return Component::checkCommandCategory(command);
}

// Only the first matching row is tried. When its handler answers false, as onNavigateBack always
// does, the command goes on to the base class instead of to later rows.
bool Application::interpretCommand(const CommandRequest& command) {
    for (const ApplicationCommandRow* row = applicationCommands; row->category; row++) {
        if (std::strcmp(row->category, command.getCategory()) != 0) continue;
        // A row with an empty name would stand for all commands of its category.
        if (row->name[0] && std::strcmp(row->name, command.getName()) != 0) continue;
        if ((this->*row->handler)(command)) return true;
        break;
    }
    return Component::interpretCommand(command);
}

// The command counts as handled even when the user or a component refuses to quit, so it does not
// travel on to another handler.
bool Application::onQuit(const CommandRequest& command) {
    if (command.checkOnly) return true;
    requestQuit();
    return true;
}

bool Application::onAbout(const CommandRequest& command) {
    if (command.checkOnly) return true;
    showAbout();
    return true;
}

bool Application::onOptions(const CommandRequest& command) {
    if (command.checkOnly) return true;
    getUserOptionList().runDialog(nullptr, nullptr);
    return true;
}

bool Application::onHelp(const CommandRequest& command) {
    if (command.checkOnly) return true;
    // Two table rows share this handler, and the name tells them apart; any name other than
    // "Context Help" opens the contents.
    if (std::strcmp(command.getName(), "Context Help") == 0)
        ZorvGetHelpManager().showContextHelp();
    else
        ZorvGetHelpManager().showTopic("Contents");
    return true;
}

bool Application::onWebsite(const CommandRequest& command) {
    if (command.checkOnly) return true;
    // The command stays available without a website and then does nothing.
    if (!website.isEmpty()) ZorvGetSystemShell().openUrl(website.toUTF8().c_str(), 0);
    return true;
}

bool Application::onOpenSettingsFolder(const CommandRequest& command) {
    if (command.checkOnly) return true;
    std::string folder;
    if (ZorvGetSystemFolder(kSystemFolderApplication, folder))
        ZorvGetSystemShell().openUrl(folder.c_str(), 0);
    return true;
}

// With a scheme page among the options the help topic explains the shortcuts. Without one the
// current list is written to an HTML file and that file is opened. Each early return answers true,
// as the command belongs here even if no file can be written.
bool Application::onShowKeyboardShortcuts(const CommandRequest& command) {
    if (command.checkOnly) return true;
    if (getUserOptionList().findOption(String("CommandSchemeOption"))) {
        ZorvGetHelpManager().showTopic("Keyboard Shortcuts");
        return true;
    }
    // The list is written into the content folder; this platform keeps it with the application's files.
    std::string folder;
    if (!ZorvGetSystemFolder(fourCC("Cont"), folder) &&
        !ZorvGetSystemFolder(kSystemFolderApplication, folder))
        return true;
    FileTypeRecord html{};
    ZorvGetFileTypeRegistry().getFileTypeByNumber(IFileTypeRegistry::kHtmlDocument, html);
    // The title is meant for display and may be translated, so it can hold characters that a file
    // name must not; if nothing usable remains, no file is written.
    const std::string name = ZorvMakeLegalFileName(CommandOption::getShortcutListTitle().toUTF8().c_str());
    if (name.empty()) return true;
    const std::string path = folder + "/" + name + "." + html.extension;
    ObjectRef<ICommandEditor> editor = createGuiObject<ICommandEditor>(kCommandEditorClass);
    if (!editor) return true;
    // A failed createFolder is no reason to stop if the folder is there already, hence the second
    // question. The file is opened only after it was written successfully.
    if (ZorvGetFileSystem().createFolder(folder.c_str()) || ZorvGetFileSystem().fileExists(folder.c_str()))
        if (CommandOption::exportShortcutList(path, &editor->getCommandData()))
            ZorvGetSystemShell().openUrl(path.c_str(), 0);
    return true;
}

bool Application::onEditKeyboardShortcuts(const CommandRequest& command) {
    UserOptionManager& manager = getUserOptionList();
    if (manager.findOption(String("CommandSchemeOption"))) return false; // the scheme page handles it
    // Stands after the scheme check, so that checking and running the command give the same answer
    // when the scheme page is there.
    if (command.checkOnly) return true;

    String category;
    String name;
    const IAttributes* arguments = getCommandArguments(command);
    getStringArgument(arguments, "InitialCategory", category);
    getStringArgument(arguments, "InitialCommand", name);
    // A preselection needs both parts; a category or a name alone is ignored.
    const bool initial = !category.isEmpty() && !name.isEmpty();

    IUserOptionList* list = nullptr;
    // If the options contain an editor page, the options dialog opens at that page; only otherwise
    // does the editor run by itself further down.
    if (IUserOption* option = manager.findOption(String("CommandEditorOption"), &list)) {
        UserOption* page = UserOption::fromFace(option);
        // Not every option found under this name has to be a CommandEditorOption. If it is another
        // kind, the dialog still opens, just without a preselected command.
        auto* editorPage = page && page->canCast(CommandEditorOption::typeInfo)
                               ? static_cast<CommandEditorOption*>(page)
                               : nullptr;
        if (editorPage && initial)
            editorPage->setInitialCommand(category.toUTF8().c_str(), name.toUTF8().c_str());
        manager.runDialog(list, option);
        // The page outlives the dialog, so the preselection is taken back and does not show up the
        // next time the options are opened.
        if (editorPage) editorPage->setInitialCommand("", "");
        return true;
    }
    ObjectRef<ICommandEditor> editor = createGuiObject<ICommandEditor>(kCommandEditorClass);
    if (!editor) return true;
    if (initial) editor->selectCommand(category.toUTF8().c_str(), name.toUTF8().c_str());
    if (editor->run() == ICommandEditor::kOkay) {
        // The edits go into effect first and are saved afterwards. Closing the editor any other
        // way skips both steps.
        editor->commit();
        if (!CommandOption::saveUserCommands())
            debugWarning("The user's keyboard shortcuts could not be saved\n");
    }
    return true;
}

bool Application::onNavigateBack(const CommandRequest&) { return false; }

// ---- quit and restart -----------------------------------------------------------------------------------

bool Application::requestQuit() {
    TZ_ASSERT_MAIN_THREAD();
    IGUI& gui = ZorvGetGUI();
    if (gui.isQuitting(0)) return true;
    RootComponent& root = RootComponent::instance();
    if (ZorvGetDesktop().offerCommand("File", "Quit", static_cast<ICommandHandler*>(this))) return true;
    // Set before the components are asked, so that they can see a quit is going on while they
    // decide.
    root.setQuitRequested(true);
    if (!root.canTerminate()) {
        root.setQuitRequested(false);
        // The restart wish has to go too. If it stayed after a refused restart, the next ordinary
        // quit would start the program again.
        root.setRestartRequested(false);
        return false;
    }
    onAboutToQuit();
    getFrameworkServices().collectGarbage(1);
    gui.quit(0);
    return true;
}

bool Application::isQuitRequested() const { return RootComponent::instance().isQuitRequested(); }

void Application::restartNow() {
    if (!ZorvGetDesktop().askPermission(IDesktop::kQuitOrRestart)) return;
    // Recorded before requestQuit, which leads out of the program when it succeeds and clears the
    // mark when a component refuses.
    RootComponent::instance().setRestartRequested(true);
    requestQuit();
}

// The message may carry a reason and, after it, a number. A number other than 0 restarts without
// the question. With only a reason, say "Language changed", the user is asked with that text, a
// blank line and the standard question below it.
void Application::onRequestRestart(IMessage& message) {
    const std::int32_t count = message.getArgCount();
    if (count > 1) {
        const Variant& now = message.getArg(1);
        if (now.isNumeric() && now.asInt64() != 0) {
            restartNow();
            return;
        }
    }

    String question;
    if (count >= 1) {
        question = message.getArg(0).asString();
        question.append(String("\n\n"));
    }
    question.append(restartQuestion.get());
    // The reason comes from the asking page's own table, which may have left the program's name open.
    question = expandVariables(question);

    // Without an operation the question counts as answered without consent.
    ObjectRef<IAsyncOperation> operation;
    if (ObjectRef<IAlertBox> alert = AlertBox::create()) {
        alert->initializeQuestion(question.getText(), IAlertBox::kYesNo);
        operation = adoptRef(alert->runAsync());
    }
    // Keeps the operation alive after this function has returned and while the question is still
    // open. A newer question takes the place of the older one.
    restartOperation = operation;
    Application* self = this;
    whenFinished(operation.get(), [self](IAsyncOperation* done) {
        // The answer can come after the application is gone, so the captured pointer is first only
        // compared, not used. An operation that ended in any state other than completed counts as
        // no consent.
        if (Application::getCurrent() != self || done->getState() != IAsyncOperation::kCompleted) return;
        VariantData result;
        done->getResult(result);
        const Variant answer(Variant::borrowing(result));
        if (answer.isNumeric() && answer.asInt64() == 0) self->restartNow(); // "Yes"
    });
}

void Application::onRequestQuit(IMessage& message) {
    ObjectRef<IVariantValue> holder;
    if (message.getArgCount() > 0)
        holder = adoptRef(tz::queryInterface<IVariantValue>(message.getArg(0).asUnknown()));
    // Stores "no" before the permission is asked, so a sender that reads the answer finds 0 even
    // if the function returns early. The final value is 1 when requestQuit agrees. A sender
    // without a holder simply gets no answer.
    if (holder) holder->setVariant(Variant(std::int32_t(0)));
    if (!ZorvGetDesktop().askPermission(IDesktop::kQuitOrRestart)) return;
    const bool quitting = requestQuit();
    if (holder) holder->setVariant(Variant(std::int32_t(quitting ? 1 : 0)));
}

// ---- About, menus and documents -------------------------------------------------------------------------

void Application::showAbout() {
    // Only one About dialog at a time. The dialog does not block, so the command can be chosen
    // again while it is open.
    if (aboutShowing) return;
    ITheme* theme = getApplicationTheme();
    if (!theme) return;
    ObjectRef<IView> view = adoptRef(theme->createView("AboutApplication", static_cast<IScriptable*>(this)));
    if (!view) return;
    // Set before the dialog starts, since the completion function may run at once and has to find
    // the mark in order to clear it.
    aboutShowing = true;
    ObjectRef<IAsyncOperation> operation;
    if (ObjectRef<IDialogBuilder> builder = createDialogBuilder())
        operation =
            adoptRef(builder->runDialogAsync(view.get(), getDisplayTitle().getText(),
                                             IDialogBuilder::kCloseButton | IDialogBuilder::kNotBlocking));
    // Without an operation no completion will ever come, so the mark is taken back here; otherwise
    // About could not be opened again.
    if (!operation) {
        aboutShowing = false;
        return;
    }
    aboutOperation = operation;
    Application* self = this;
    whenFinished(operation.get(), [self](IAsyncOperation*) {
        if (Application::getCurrent() == self) self->aboutShowing = false;
    });
}

ITheme* Application::getApplicationTheme() const {
    IUnknown* theme = getTheme();
    if (!theme) return nullptr;
    ObjectRef<ITheme> face = adoptRef(tz::queryInterface<ITheme>(theme));
    return face.get(); // the root keeps it alive
}

const char* Application::getApplicationID() const {
    return RootComponent::instance().getApplicationId().str();
}

std::string Application::getApplicationTitle() const { return getDisplayTitle().toUTF8(); }

const char* Application::getApplicationPackageID() const {
    return RootComponent::instance().getPackageId().str();
}

IMenuBar* Application::createMenuBar() {
    TZ_ASSERT_MAIN_THREAD();
    IWindowManager& windows = ZorvGetWindowManager();
    // The variable is set before the menus are loaded, so that their texts can contain the
    // program's name.
    windows.setTextVariable("APPNAME", getDisplayTitle().toUTF8().c_str());
    ObjectRef<IMenuBar> bar = adoptRef(windows.createMenuBar());
    if (!bar) return nullptr;
    windows.loadMenuBar(bar.get(), kMenuBarResource, static_cast<IMenuExtension*>(this), getStringTable());
    // A bar without menus is treated like a failed load, and the local reference releases it. A
    // usable bar is detached, which leaves the caller responsible for its reference.
    if (bar->countMenus() < 1) return nullptr;
    return bar.detach();
}

tresult Application::extendMenu(IMenu* menu, const char* name) {
    // Other menus are left as they are, and that is no error. The call comes from the menu loader
    // as well as from notify, so this name check is the only filter.
    if (!menu || !name || std::strcmp(name, "applicationMenu") != 0) return kResultOk;
    ZorvGetWindowManager().extendMenu(menu, kApplicationMenuResource, static_cast<IMenuExtension*>(this),
                                      getStringTable());
    return kResultOk;
}

void Application::processCommandLine(const char* const* arguments, std::int32_t count) {
    TZ_ASSERT_MAIN_THREAD();
    handleCommandLine(arguments, count);
}

Application::CommandLineResult Application::handleCommandLine(const char* const* arguments,
                                                              std::int32_t count) {
    // The first entry is the program itself, so a single argument means a plain start. Only the
    // one after it is looked at; further arguments are ignored.
    if (!arguments || count < 2 || !arguments[1]) return kNothingToOpen;
    const String text = String::fromUTF8(arguments[1]);
    Url location;
    if (text.contains(String("://")))
        location.setUrl(text);
    else
        location.fromDisplayString(text, IUrl::kFile);
    // The caller can tell a refused document from a start without one, and can react to the two
    // differently.
    if (openDocument(location)) return kDocumentOpened;
    debugWarning("Command line refused: \"%s\" is no document of this program\n", arguments[1]);
    return kDocumentRefused;
}

Application::CommandLineResult Application::handleLaterStart(const char* const* arguments,
                                                             std::int32_t count) {
    return handleCommandLine(arguments, count);
}

bool Application::openFile(const char* url) {
    TZ_ASSERT_MAIN_THREAD();
    if (!url) return false;
    Url location;
    // Expects an address here. Unlike the command line, a bare path is not turned into one first.
    location.setUrl(String::fromUTF8(url));
    return openDocument(location);
}

// Lets through only what could be a document of this program: an absolute local path, an existing
// file that is no folder, and a registered type. The predefined types are refused at the end, so a
// plain text or HTML file does not open although its type is known.
bool Application::isOpenableDocument(const Url& location) {
    std::string path;
    if (!toFilePath(location, path) || path.empty() || path[0] != '/') return false;
    FileInfo info;
    if (!ZorvGetFileSystem().getFileInfo(path.c_str(), info) || info.isFolder) return false;
    FileTypeRecord type{};
    if (!ZorvGetFileTypeRegistry().getFileTypeOfPath(path.c_str(), type)) return false;
    return !isPredefinedType(type);
}

bool Application::openDocument(const Url& location) {
    if (!isOpenableDocument(location)) return false;
    // Works on a copy because applyType changes the address, and the caller's is constant.
    Url file(location);
    file.applyType(IUrl::kFile);
    return getFrameworkServices().openDocument(file);
}

// Name, company and version are left out when they are unknown, instead of being set to empty
// texts. The version is cut to two numbers: "2.0.0.110083" becomes "2.0".
void Application::collectVariables(Attributes& variables) const {
    RootComponent& root = RootComponent::instance();
    const String title = root.getTitle().isEmpty() ? root.getName() : root.getTitle();
    if (!title.isEmpty()) variables.setAttribute("APPNAME", Variant(title));
    if (!root.getCompanyName().isEmpty())
        variables.setAttribute("APPCOMPANY", Variant(root.getCompanyName()));
    if (!root.getVersionText().isEmpty()) {
        const std::string version = majorMinor(root.getVersionText().toUTF8());
        if (!version.empty()) variables.setAttribute("APPVERSION", Variant(String::fromUTF8(version)));
    }
    variables.setAttribute("COPYYEAR", Variant(String(kCopyrightYear)));
    variables.setAttribute("ZorvNAME", Variant(String(kFrameworkName)));
    variables.setAttribute("ZorvAUTHOR", Variant(String(kFrameworkAuthor)));
}

// ---- Object ---------------------------------------------------------------------------------------------

void Application::notify(ISubject* subject, IMessage& message) {
    const MutableCString& id = message.getID();
    if (id == "uiInitialized") {
        // The message can still come in while the program is on its way out. Then no windows are
        // prepared and no warning is shown.
        if (!ZorvGetGUI().isQuitting(0) && !RootComponent::instance().isRestartRequested()) {
            onUserInterfaceReady();
            // Once the program's windows are there.
            reportSettingsRead();
        }
        return;
    }
    if (id == "extendMenu") {
        // The sender has to be a parameter: its name decides which menu is meant, while the menu
        // itself is the first argument. A message that lacks either is dropped and does not go on
        // to the base class.
        ObjectRef<IParameter> parameter = adoptRef(tz::queryInterface<IParameter>(subject));
        if (!parameter || message.getArgCount() < 1) return;
        ObjectRef<IMenu> menu = adoptRef(tz::queryInterface<IMenu>(message.getArg(0).asUnknown()));
        if (menu) extendMenu(menu.get(), parameter->getName().str());
        return;
    }
    Component::notify(subject, message);
}

// A null name and every other name are left to the base class.
bool Application::getProperty(Variant& value, const char* name) const {
    if (name && std::strcmp(name, "Configuration") == 0) {
        value.setObject(static_cast<IScriptable*>(&Registry::instance()));
        return true;
    }
    return Component::getProperty(value, name);
}

IObjectNode* Application::findChildNode(const String& name) const {
    static const String prefix("UserOption.");
    if (name.startsWith(prefix)) {
        // What follows the prefix is the option's name: "UserOption.CommandEditorOption" looks for
        // "CommandEditorOption". If there is none, or it is not built on UserOption, the search
        // goes on among the child components under the full name.
        if (IUserOption* option = getUserOptionList().findOption(name.subString(prefix.length())))
            if (UserOption* page = UserOption::fromFace(option)) return page;
    }
    return Component::findChildNode(name);
}

} // namespace tz
