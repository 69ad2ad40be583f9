#include "app/shell/app/CorvaneApp.h"

#include "app/mixer/DAWMixer.h"
#include "app/shell/demo/DAWDemoComponent.h"
#include "app/shell/host/HostClasses.h"
#include "app/shell/hostlist/DAWNetworkManager.h"
#include "app/shell/hostlist/HostProtocol.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/storage/files/FileFilter.h"
#include "foundation/storage/settings/XmlSettings.h"
#include "framework/application/app/FrameworkServices.h"
#include "framework/application/components/ComponentInterfaces.h"
#include "framework/application/components/RootComponent.h"
#include "framework/application/gui/GuiServices.h"
#include "framework/application/options/ColorSchemeOption.h"
#include "framework/application/options/LocaleOption.h"
#include "framework/application/options/StandardOptions.h"
#include "framework/application/options/UserOption.h"
#include "framework/application/parameters/IListParameter.h"
#include "framework/application/parameters/IParamFaces.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/application/paths/PathList.h"
#include "framework/controls/colorpicker/ColorPaletteFile.h"
#include "framework/controls/colorpicker/ColorPicker.h"
#include "framework/controls/drag/DragHandler.h"
#include "framework/controls/imagefiles/ImageFile.h"
#include "framework/controls/pathlist/PathListComponent.h"
#include "framework/controls/sortfolders/SortFolderList.h"
#include "library/presets/browser/PresetBrowser.h"
#include "library/presets/component/PresetComponent.h"
#include "library/presets/manager/PresetManager.h"
#include "library/presets/manager/PresetServices.h"
#include "platform/gui/commands/CommandTable.h"
#include "platform/gui/commands/WindowManager.h"
#include "platform/gui/services/Alerts.h"
#include "platform/gui/themes/ThemeManager.h"
#include "platform/gui/views/Events.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/GUILibrary.h"
#include "platform/gui/views/Theme.h"
#include "platform/system/ServiceManager.h"
#include "platform/system/core/DebugOutput.h"
#include "platform/system/files/FileSystem.h"
#include "platform/system/locale/LocaleManager.h"
#include "platform/system/packages/SystemFolders.h"
#include "platform/trunnel/NetworkManager.h"
#include "zadavu/client/ControlPanel.h"
#include "zadavu/discovery/ControlPanelManager.h"
#include "zadavu/network/ServerDescription.h"
#include "zadavu/server/ServerRootComponent.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace tz {
namespace {

/** The largest licence file read: notices are a few kilobytes; anything beyond is no notice. */
constexpr std::uintmax_t kMaxLicenseBytes = 1 << 20;

const char* const kLuminanceEntries[] = {"Dark", "Light", "DAW Sync"};

#if defined(__aarch64__)
constexpr const char* kArchitecture = "Arm64";
#else
constexpr const char* kArchitecture = "x64";
#endif

/** The tutorial's controller: its "close" button, released after a press, closes it once the press is
    over (not inside the button's own handling). */
class TutorialCloser final : public Component {
public:
    static constexpr const char* kClose = "close";
    static constexpr const char* kOnClose = "onClose";

    TutorialCloser() : Component(String("Tutorial")) { getParams().addParam(kClose, 1); }
    ~TutorialCloser() override { cancelSignals(); }

    bool paramChanged(IParameter* parameter) override {
        if (!parameter || parameter->getTag() != 1) return true;
        const bool pressed = !parameter->getValue().equals(parameter->getMin());
        if (std::exchange(wasPressed, pressed) && !pressed)
            makeRef<Message>(MutableCString(kOnClose)).detach()->post(this, 0);
        return true;
    }

    void notify(ISubject* subject, IMessage& message) override {
        if (!subject && message.getID() == kOnClose) {
            ZorvGetWindowManager().closeWindow(CorvaneApp::kTutorialWindow);
            return;
        }
        Component::notify(subject, message);
    }

private:
    bool wasPressed = false;
};

UnhandledKeyHook keysBelowTutorial = nullptr;

/** While the tutorial shows, Escape and Return close it (a first start on a screen with no window manager
    has no other way); other keys go on as before. */
bool tutorialKeys(const KeyEvent& event) {
    IWindowManager& windows = ZorvGetWindowManager();
    if (event.type == KeyEvent::kDown &&
        (event.keyCode == kKeyEscape || event.keyCode == kKeyReturn || event.keyCode == kKeyEnter) &&
        windows.isWindowShown(CorvaneApp::kTutorialWindow)) {
        windows.closeWindow(CorvaneApp::kTutorialWindow);
        return true;
    }
    return keysBelowTutorial && keysBelowTutorial(event);
}

bool matchesLicenseName(const std::string& name) {
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0 &&
           name.find("3rd") != std::string::npos;
}

/** Whether the object's class, or one it derives from, has that name (the class lives in a library the
    application does not link). */
bool isOfClassNamed(IUnknown* unknown, const char* className) {
    const Object* object = Object::castFrom(unknown);
    if (!object) return false;
    for (const ITypeInfo* type = &object->getTypeInfo(); type; type = type->getParentType())
        if (std::string_view(type->getClassName()) == className) return true;
    return false;
}

Settings& userSettings() { return XmlSettings::instance(); }

/** An integer setting: a floating value truncated, anything else (or nothing) 0. */
std::int64_t readInteger(const Attributes& section, const char* key) {
    Variant value;
    section.getAttribute(value, key);
    return value.asInt();
}

/** A text of a translation table through the process-wide translator; the text itself when none has it. */
String translate(const char* table, const char* text) {
    String out;
    if (ITranslator* translator = getTranslator())
        if (translator->translate(out, table, text) == ITranslator::kTranslated) return out;
    return String::fromUTF8(text);
}

/** The parameter face of an alias (no count kept: the parameter list holds it). */
IParameter* parameterOf(IAliasParameter* alias) {
    if (!alias) return nullptr;
    ObjectRef<IParameter> parameter = adoptRef(tz::queryInterface<IParameter>(alias));
    return parameter.get();
}

} // namespace

DEFINE_CLASS(CorvaneApp, Application, "CorvaneApp");
// Not in the class list: the one application is made by the program entry, never by name.

CorvaneApp::CorvaneApp()
    : Application(kIdentifier, String(kCompany), String(kTitle), kPackageId, String(kVersion)) {
    ParamContainer& params = getParams();
    if (IParameter* nameAndVersion = params.addString("appNameAndVersion", 0))
        nameAndVersion->fromString(String::fromUTF8(makeNameAndVersion().c_str()), false);
    params.addString("appAdditionalVersion", 0);
    if (IParameter* license = params.addString("licenseText", 0)) {
        license->setFlag(IParameter::kReadOnly, true);
        std::string deployment;
        if (ZorvGetSystemFolder(kSystemFolderDeployment, deployment))
            license->fromString(String::fromUTF8(readLicenseTexts(deployment).c_str()), false);
    }
}

CorvaneApp::CorvaneApp(const CorvaneApp& other)
    : Application(other), demoHost(other.demoHost), hostLuminanceAlias(other.hostLuminanceAlias),
      hostSaturationAlias(other.hostSaturationAlias), hostHueAlias(other.hostHueAlias),
      luminanceParam(other.luminanceParam), saturationParam(other.saturationParam), hueParam(other.hueParam) {
}

CorvaneApp::~CorvaneApp() { stopObserving(); }

Object* CorvaneApp::clone() const { return new CorvaneApp(*this); }

std::string CorvaneApp::makeNameAndVersion(const char* date) {
    return std::string(kTitle) + " " + kVersion + " Linux " + kArchitecture + " (Built on " +
           (date ? date : "") + ")";
}

std::string CorvaneApp::readLicenseTexts(const std::string& deploymentFolder) {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::path(deploymentFolder) / "license";
    std::vector<std::filesystem::path> files;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (it->is_regular_file(error) && matchesLicenseName(it->path().filename().string()))
            files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    std::string joined;
    for (const auto& file : files) {
        if (std::filesystem::file_size(file, error) > kMaxLicenseBytes || error) continue;
        std::ifstream stream(file, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
        if (text.empty()) continue;
        if (!joined.empty()) joined += "\n\n";
        joined += text;
    }
    return joined;
}

std::string CorvaneApp::chooseThemeLocation(const std::string& executablePath, const char* extension) {
    const std::string ext = extension ? extension : "";
    const std::size_t slash = executablePath.rfind('/');
    if (!executablePath.empty() && slash != std::string::npos) {
        const std::string folder = executablePath.substr(0, slash);
        std::string stem = executablePath.substr(slash + 1);
        const std::size_t dot = stem.rfind('.');
        if (dot != std::string::npos && dot > 0) stem.resize(dot);
        std::error_code error;
        const std::string beside = folder + "/" + stem + "." + ext;
        if (std::filesystem::is_directory(beside, error)) return beside;
        if (std::filesystem::is_regular_file(beside, error)) return beside;
    }
    return std::string("resource:///themes/") + kDefaultThemeName;
}

// ---- start-up ---------------------------------------------------------------------------------------------

bool CorvaneApp::startup() {
    onStartupStep("application");
    // The classes with command tables list their commands before the base start-up declares the list to
    // the command table; each lists once per process.
    declareHostCommands();
    PresetManager::declareCommands();
    // The framework's classes and file types that forms, options and scripts name.
    registerDragHandlerClasses();
    registerColorPaletteClasses();
    registerColorPickerClasses();
    registerPathClasses();
    registerPathListClasses();
    registerSortFolderClasses();
    registerImageFileTypes();
    registerStandardOptionClasses();
    // The preset system: its classes, manager, registry, handlers and the colour picker's services.
    startPresetSystem();
    startPresetComponents();
    startPresetBrowser();
    // The index is what lists the presets of a kind, the colour picker's palettes among them.
    startPresetIndex();
    if (!Application::startup()) return false;
    onStartupStep("theme");
    if (!loadTheme()) return false;

    onStartupStep("network");
    if (INetworkManager* network = getNetworkManager()) network->configure(0, 0, 2);

    onStartupStep("hostList");
    if (DAWNetworkManager* hosts = getDAWNetworkManager()) {
        hosts->setPanelClassId(DAWNetworkManager::kHostPanelClassId);
        hosts->startDiscovery();
        tz::addObserver(hosts->asUnknown(), static_cast<IObserver*>(this));
        observingHostList = true;
    }

    onStartupStep("demoHost");
    demoHost = createDemoHost();
    if (demoHost) demoHost->initialize(nullptr);

    onStartupStep("hostColors");
    makeHostAliases();
    onStartupStep("colorScheme");
    makeColorSchemeOption();
    onStartupStep("luminanceOption");
    makeLuminanceOption();
    onStartupStep("luminanceMode");
    if (IParameter* option = findParameterByTag(kLuminanceOptionTag)) {
        const std::int64_t stored =
            readInteger(userSettings().getAttributes(String(kLuminanceSection)), kLuminanceKey);
        option->setValue(Variant(stored), false);
    }
    applyLuminance();

    onStartupStep("languages");
    scanLanguages();
    onStartupStep("windows");
    ZorvGetWindowManager().startup(1);
    registerWindows();
    // Keys that no view takes go to the command table (the GUI leaves that to the application).
    ZorvInstallCommandKeyHook();
    onStartupStep("plugIns");
    scanPlugIns();
    onStartupStep("services");
    ZorvGetServiceManager().startServices();
    ZorvSignalGUI(1, 0, 0);
    return true;
}

ObjectRef<ServerRootComponent> CorvaneApp::createDemoHost() {
    return makeRef<DAWDemoComponent>(DAWDemoComponent::kBuildOnFirstSubscription);
}

INetworkManager* CorvaneApp::getNetworkManager() const { return UCGetNetworkManager(); }

bool CorvaneApp::loadTheme() {
    IThemeManager& themes = ZorvGetThemeManager();
    const std::string location = chooseThemeLocation(ZorvGetExecutablePath(), themes.getThemeExtension());
    ITheme* theme = nullptr;
    const std::int32_t code =
        themes.loadApplicationTheme(theme, location.c_str(), getApplicationID(), getStringTable(), nullptr);
    if (code != IThemeManager::kLoadOk || !theme) {
        if (ObjectRef<IAlertBox> box = AlertBox::create()) {
            box->initialize(getThemeFailedText().getText(), 2);
            box->runModal();
        } else {
            ZorvDebugPrintCString((getThemeFailedText().toUTF8() + "\n").c_str());
        }
        return false;
    }
    ObjectRef<ITheme> loaded = adoptRef(theme);
    RootComponent::instance().setTheme(loaded.get());
    // A form's "UserControl" is the view its controller makes under that name (the editor window's
    // "Editor" is the host panel's own page).
    installControllerUserControls();
    return true;
}

void CorvaneApp::makeHostAliases() {
    struct Alias {
        const char* name;
        std::int32_t tag;
        IAliasParameter** field;
    };
    const Alias aliases[] = {{"hostLuminanceAlias", kHostLuminanceTag, &hostLuminanceAlias},
                             {"hostSaturationAlias", kHostSaturationTag, &hostSaturationAlias},
                             {"hostHueAlias", kHostHueTag, &hostHueAlias}};
    for (const Alias& alias : aliases) {
        // The parameter list holds it: the field keeps no count of its own.
        IAliasParameter* face = getParams().addAlias(alias.name, alias.tag);
        if (!face) continue;
        *alias.field = face;
        tz::addObserver(parameterOf(face), static_cast<IObserver*>(this));
    }
}

void CorvaneApp::makeColorSchemeOption() {
    auto option = makeRef<MainColorSchemeOption>();
    luminanceParam = option->findParameterByTag(ColorSchemeOption::kCombinedLuminanceTag);
    saturationParam = option->findParameter(ColorSchemeOption::kSaturationLevel);
    hueParam = option->findParameter(ColorSchemeOption::kHueLevel);
    option->retain(); // the list takes this count over
    if (!getUserOptionList().getMainList().addOption(option.get())) option->release();
}

void CorvaneApp::makeLuminanceOption() {
    IParameter* option = getParams().addList("luminanceOption", kLuminanceOptionTag);
    ObjectRef<IListParameter> list = option ? adoptRef(tz::queryInterface<IListParameter>(option)) : nullptr;
    if (!list) return;
    for (const char* entry : kLuminanceEntries)
        list->addString(translate("ColorScheme", entry), -1);
}

void CorvaneApp::scanLanguages() {
    std::string deployment;
    if (ZorvGetSystemFolder(kSystemFolderDeployment, deployment)) {
        const std::string folder = deployment + "/languages";
        std::error_code error;
        if (std::filesystem::is_directory(folder, error)) {
            getFrameworkServices().logger(AlertEvent(getScanningLanguagesText(), AlertEvent::kInformation));
            ZorvGetLocaleManager().scanLanguagePacks(folder.c_str());
        }
    }
    auto page = makeRef<LocaleOption>();
    page->addInstalledLanguagePacks();
    // Another language takes effect at the next start: the page asks the application to offer a restart.
    page->requestRestart = true;
    page->retain(); // the list takes this count over
    if (!getUserOptionList().getMainList().addOption(page.get())) page->release();
}

void CorvaneApp::registerWindows() {
    IWindowManager& windows = ZorvGetWindowManager();
    // Windows whose form names no title of its own show the program's.
    windows.setTextVariable("APPNAME", kTitle);
    WindowDescription startPage;
    startPage.name = kStartPageWindow;
    startPage.form = kStartPageWindow;
    startPage.style = "Main";
    startPage.size = Rect(0, 0, 800, 600);
    if (DAWNetworkManager* hosts = DAWNetworkManager::peekInstance())
        windows.registerWindow(startPage, hosts->asUnknown());
    WindowDescription tutorial;
    tutorial.name = kTutorialWindow;
    tutorial.form = kTutorialWindow;
    tutorial.style = "Popup";
    tutorial.size = Rect(0, 0, 520, 300);
    // A controller of its own for its button: the window manager holds no count of the application.
    windows.registerWindow(tutorial, makeRef<TutorialCloser>()->asUnknown());
}

void CorvaneApp::scanPlugIns() {
    getFrameworkServices().logger(AlertEvent(getScanningPlugInsText(), AlertEvent::kInformation));
    std::string folder;
    std::error_code error;
    if (!ZorvGetSystemFolder(kSystemFolderPlugIns, folder) || !std::filesystem::is_directory(folder, error))
        return;
    // No code is loaded from a folder, whatever the filter lets through: the filter is read so that a
    // shipped one is noticed, and the folder is named in the debug output.
    if (ObjectRef<IStream> stream =
            adoptRef(ZorvGetFileSystem().openStream(kPlugInFilter, IFileSystem::kModeRead))) {
        auto filter = makeRef<FileFilter>();
        (void)filter->loadFromStream(*stream);
    }
    ZorvDebugPrintCString(
        ("Plug-in folder not loaded (no code is loaded from a folder): " + folder + "\n").c_str());
}

// ---- after start-up, dismiss, shut-down
// ---------------------------------------------------------------------

void CorvaneApp::onUserInterfaceReady() {
    Application::onUserInterfaceReady();
    // The start page is the program's window from the start: without it the program showed no window but
    // the tutorial, and closing that ended the program.
    IWindowManager& windows = ZorvGetWindowManager();
    if (windows.isRegistered(kStartPageWindow) && !windows.isWindowOpen(kStartPageWindow))
        windows.openWindow(kStartPageWindow);
    Attributes& section = userSettings().getAttributes(String(kTutorialSection));
    if (readInteger(section, kTutorialKey) != 0) return;
    if (windows.openWindow(kTutorialWindow)) {
        UnhandledKeyHook previous = ZorvSetUnhandledKeyHook(&tutorialKeys);
        if (previous != &tutorialKeys) keysBelowTutorial = previous;
    }
    // Shown where no one sees it (a run without windows), it is still to be shown on the user's screen.
    if (ZorvGetGUI().getBackend().hasUser()) section.setAttribute(kTutorialKey, Variant(std::int64_t(1)));
}

bool CorvaneApp::handleDismiss(bool checkOnly) {
    IWindowManager& windows = ZorvGetWindowManager();
    if (!windows.isWindowOpen(kTutorialWindow)) return false;
    if (!checkOnly) windows.closeWindow(kTutorialWindow);
    return true;
}

Application::CommandLineResult CorvaneApp::handleLaterStart(const char* const* arguments,
                                                            std::int32_t count) {
    const CommandLineResult result = Application::handleLaterStart(arguments, count);
    // Whoever starts the program again looks for it: its window may lie under others, or be closed.
    if (result != kDocumentOpened) DAWNetworkManager::showStartPage();
    return result;
}

bool CorvaneApp::onNavigateBack(const CommandRequest& command) {
    return handleDismiss(command.checkOnly) || Application::onNavigateBack(command);
}

bool CorvaneApp::shutdown() {
    DAWNetworkManager* hosts = DAWNetworkManager::peekInstance();
    stopObserving();
    // The host panels unsubscribe while their hosts still serve: a demo host that went first left its
    // panel subscribing again to a server that was gone.
    if (hosts) hosts->stopDiscovery();
    if (demoHost) {
        demoHost->terminate();
        demoHost.reset();
    }
    ZorvGetServiceManager().stopServices();
    ZorvSignalGUI(0, 0, 0);
    for (const char* window : {kTutorialWindow, kStartPageWindow})
        ZorvGetWindowManager().unregisterWindow(window);
    ZorvGetThemeManager().setUserControlFactory({});
    ZorvSetUnhandledKeyHook(nullptr);
    Application::shutdown();
    return true;
}

void CorvaneApp::stopObserving() {
    for (IAliasParameter* alias : {hostLuminanceAlias, hostSaturationAlias, hostHueAlias})
        if (IParameter* parameter = parameterOf(alias))
            tz::removeObserver(parameter, static_cast<IObserver*>(this));
    if (observingHostList) {
        if (DAWNetworkManager* hosts = DAWNetworkManager::peekInstance())
            tz::removeObserver(hosts->asUnknown(), static_cast<IObserver*>(this));
        observingHostList = false;
    }
}

// ---- colours ----------------------------------------------------------------------------------------------

void CorvaneApp::applyLuminance() {
    const IParameter* option = findParameterByTag(kLuminanceOptionTag);
    if (!option) return;
    const auto toDefault = [](IParameter* parameter) {
        if (parameter) parameter->setValue(parameter->getDefault(), true);
    };
    switch (option->getValue().asInt()) {
    case kDark:
    case kLight:
        if (luminanceParam)
            luminanceParam->setNormalized(
                option->getValue().asInt() == kDark ? kDarkLuminance : kLightLuminance, true);
        toDefault(saturationParam);
        toDefault(hueParam);
        break;
    case kDAWSync: {
        const std::pair<IAliasParameter*, IParameter*> pairs[] = {{hostLuminanceAlias, luminanceParam},
                                                                  {hostSaturationAlias, saturationParam},
                                                                  {hostHueAlias, hueParam}};
        for (const auto& [alias, own] : pairs) {
            if (!own) continue;
            IParameter* aliasParam = parameterOf(alias);
            if (aliasParam && alias->hasOriginal())
                own->setNormalized(aliasParam->getNormalized(), true);
            else
                toDefault(own);
        }
        break;
    }
    default:
        break; // a mode this version does not know changes nothing
    }
}

bool CorvaneApp::paramChanged(IParameter* parameter) {
    if (parameter && parameter->getTag() == kLuminanceOptionTag) {
        userSettings()
            .getAttributes(String(kLuminanceSection))
            .setAttribute(kLuminanceKey, Variant(std::int64_t(parameter->getValue().asInt())));
        applyLuminance();
        return true;
    }
    return Application::paramChanged(parameter);
}

void CorvaneApp::notify(ISubject* subject, IMessage& message) {
    const MutableCString& id = message.getID();
    if (id == DAWNetworkManager::kActiveItemChanged) {
        activeItemChanged(message.getArgCount() > 0 ? message.getArg(0).asUnknown() : nullptr);
        return;
    }
    if (id == "changed") {
        for (IAliasParameter* alias : {hostLuminanceAlias, hostSaturationAlias, hostHueAlias}) {
            IParameter* aliasParam = parameterOf(alias);
            if (!aliasParam || !subject) continue;
            ObjectRef<ISubject> aliasSubject = adoptRef(tz::queryInterface<ISubject>(aliasParam));
            if (aliasSubject.get() != subject) continue;
            if (message.getArgCount() > 0 && message.getArg(0).asInt() == kOriginalChanged) return;
            applyLuminance();
            return;
        }
    }
    Application::notify(subject, message);
}

void CorvaneApp::activeItemChanged(IUnknown* itemObject) {
    Component* panel = nullptr;
    std::int32_t level = 0;
    if (DAWNetworkItem* item = DAWNetworkItem::castFrom(itemObject)) {
        IControlPanel* controlPanel = item->getPanel();
        if (controlPanel && isOfClassNamed(controlPanel, "DAWClientComponent"))
            panel = Component::cast(controlPanel);
        if (const ServerDescription* description = item->getDescription())
            level = getHostProtocolLevel(description->getName().toUTF8().c_str(),
                                         description->getVersion().toUTF8().c_str());
    }
    setAliasTargets(panel && level >= kColorLevel ? panel->findChildComponent(String(kHostOptions))
                                                  : nullptr);
    if (panel && (level == 3 || level == 4)) {
        Component* mixerComponent = panel->findChildComponent(String(kHostMixer));
        if (DAWMixer* mixer = mixerComponent ? DAWMixer::castFrom(mixerComponent->asUnknown()) : nullptr)
            mixer->setMacroEditTag(kHostMacroEditTag);
    }
}

void CorvaneApp::setAliasTargets(Component* options) {
    const std::pair<IAliasParameter*, std::int32_t> targets[] = {
        {hostLuminanceAlias, 2}, {hostSaturationAlias, 3}, {hostHueAlias, 4}};
    for (const auto& [alias, tag] : targets)
        if (alias) alias->setOriginal(options ? options->findParameterByTag(tag) : nullptr);
}

} // namespace tz
