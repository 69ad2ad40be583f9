// The application object: identity and About texts, licence notices, the theme's place, the start-up order,
// the luminance modes, the tutorial once, dismissing it, the start page brought forward, and the shut-down.
#include "app/shell/app/CorvaneApp.h"
#include "app/shell/app/DemoOpener.h"
#include "app/shell/app/MainModule.h"
#include "app/shell/demo/DAWDemoComponent.h"
#include "app/shell/hostlist/DAWNetworkManager.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/collections/ObjectArray.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/storage/files/File.h"
#include "foundation/storage/settings/XmlSettings.h"
#include "framework/application/app/testing/ApplicationTesting.h"
#include "framework/application/components/RootComponent.h"
#include "framework/application/options/UserOption.h"
#include "framework/application/parameters/ColorParam.h"
#include "framework/application/parameters/IParamFaces.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/controls/colorpicker/ColorPicker.h"
#include "framework/controls/stock/StockControls.h"
#include "library/browser/core/BrowserModels.h"
#include "library/presets/browser/PresetBrowser.h"
#include "library/presets/collections/testing/PresetTestObjects.h"
#include "library/presets/component/PresetComponent.h"
#include "library/presets/index/PresetQueries.h"
#include "library/presets/manager/PresetManager.h"
#include "library/presets/model/Preset.h"
#include "library/presets/model/PresetPackageHandler.h"
#include "library/presets/registry/PresetFileRegistry.h"
#include "library/presets/registry/PresetSystem.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/commands/CommandTable.h"
#include "platform/gui/commands/ScreenshotMode.h"
#include "platform/gui/commands/WindowManager.h"
#include "platform/gui/commands/testing/CommandTesting.h"
#include "platform/gui/services/HeadlessUI.h"
#include "platform/gui/themes/ThemeManager.h"
#include "platform/gui/views/ArgumentHandOver.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/GUILibrary.h"
#include "platform/gui/views/NativeView.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/View.h"
#include "platform/gui/views/testing/EventBuilders.h"
#include "platform/gui/views/testing/UserBackend.h"
#include "platform/system/ServiceManager.h"
#include "platform/system/SystemLibrary.h"
#include "platform/system/core/DebugOutput.h"
#include "platform/system/core/SystemTicks.h"
#include "platform/system/core/testing/DebugCapture.h"
#include "platform/system/core/testing/TemporaryFolder.h"
#include "platform/system/files/FileTypes.h"
#include "platform/system/locale/LocaleManager.h"
#include "platform/system/packages/SystemFolders.h"
#include "platform/trunnel/NetworkManager.h"
#include "zadavu/network/ServerDescription.h"
#include "zadavu/server/ServerRootComponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tz {
namespace {

/** A demo host stand-in that records its life. */
class RecordedHost final : public ServerRootComponent {
public:
    // The log is borrowed, not copied. TestApp passes its own log, so the host's entries fall
    // between the application's step names in one vector, and their order can be compared as a
    // whole.
    explicit RecordedHost(std::vector<std::string>& log) : log(log) {}
    tresult initialize(IUnknown*) override {
        log.push_back("demo:initialize");
        return kResultOk;
    }
    tresult terminate() override {
        log.push_back("demo:terminate");
        return kResultOk;
    }

private:
    std::vector<std::string>& log;
};

/** A service that records its start and stop. */
class RecordedService final : public IService {
public:
    // The service keeps a reference to the log and is itself registered by address, so a test has
    // to unregister it before the service and its log leave scope.
    explicit RecordedService(std::vector<std::string>& log) : log(log) {}
    const char* getServiceName() const override { return "recorded"; }
    bool startService() override {
        log.push_back("services:start");
        return true;
    }
    void stopService() override { log.push_back("services:stop"); }

private:
    std::vector<std::string>& log;
};

/** The process's network manager, with the configure calls written to a log. */
class RecordingNetwork final : public INetworkManager {
public:
    // The wrapper changes nothing in the traffic: each call goes on to the process's manager with
    // the same arguments and hands back its result. Of all the calls, configure alone leaves a log
    // entry.
    explicit RecordingNetwork(std::vector<std::string>& log) : log(log) {}

    void configure(std::int32_t a, std::int32_t b, std::int32_t c) override {
        // The entry is written before the call is passed on, so it stands ahead of whatever the
        // real configure might cause. The arguments 0, 0 and 2 give the text "configure(0, 0, 2)",
        // which the start-up test compares literally.
        log.push_back("configure(" + std::to_string(a) + ", " + std::to_string(b) + ", " + std::to_string(c) +
                      ")");
        real.configure(a, b, c);
    }
    std::int32_t handlePacket(const TrunnelContext* context, const void* packet) override {
        return real.handlePacket(context, packet);
    }
    std::int32_t start(std::int32_t mode) override { return real.start(mode); }
    void stop() override { real.stop(); }
    void setLocalName(const char* name) override { real.setLocalName(name); }
    void setDiscoveryMode(std::int32_t mode) override { real.setDiscoveryMode(mode); }
    void addListener(ITrunnelDiscoveryListener* listener) override { real.addListener(listener); }
    void removeListener(ITrunnelDiscoveryListener* listener) override { real.removeListener(listener); }
    std::int32_t startServer(std::int32_t* serverId, ITrunnelPacketHandler* handler,
                             const TrunnelServiceRecord* record, std::int32_t a, std::int32_t b) override {
        return real.startServer(serverId, handler, record, a, b);
    }
    void stopServer(ITrunnelPacketHandler* handler) override { real.stopServer(handler); }
    std::int32_t addPacketHandler(std::int32_t* endpointId, ITrunnelPacketHandler* handler) override {
        return real.addPacketHandler(endpointId, handler);
    }
    void removePacketHandler(ITrunnelPacketHandler* handler) override { real.removePacketHandler(handler); }
    std::int32_t send(const void* packet, std::int32_t flag) override { return real.send(packet, flag); }
    void setSubscription(std::int32_t endpointId, std::int32_t serverId, std::int32_t flags, bool active,
                         bool wasActive) override {
        real.setSubscription(endpointId, serverId, flags, active, wasActive);
    }
    void idle() override { real.idle(); }
    std::int32_t getServerInfo(TrunnelServerInfo* info, std::int32_t serverId) override {
        return real.getServerInfo(info, serverId);
    }
    void rescan(std::int32_t mode) override { real.rescan(mode); }
    void setErrorHandler(ITrunnelErrorHandler* handler) override { real.setErrorHandler(handler); }
    void removeErrorHandler(ITrunnelErrorHandler* handler) override { real.removeErrorHandler(handler); }
    void simulateErrors() override { real.simulateErrors(); }
    std::int32_t queryClient(std::int32_t clientId) override { return real.queryClient(clientId); }

private:
    std::vector<std::string>& log;
    // Bound once, when the wrapper is constructed together with its TestApp. The pointer is
    // dereferenced at once, so the process's manager has to exist by then.
    INetworkManager& real = *UCGetNetworkManager();
};

// The real application with three points replaced: the step notice, the demo host and the network
// manager. Everything else in start-up and shut-down is CorvaneApp's own code. Because the members
// are destroyed before the base part, the demo host must have been terminated by shutdown while
// log still exists.
class TestApp final : public CorvaneApp {
public:
    std::vector<std::string> log;
    /** Told each start-up step as it begins, when set. */
    std::function<void(const std::string&)> atStep;
    /** The demo host the program itself makes, past this stand-in's. */
    ObjectRef<ServerRootComponent> programDemoHost() { return CorvaneApp::createDemoHost(); }

protected:
    // The step is logged first and the callback runs second, so the callback sees the program as
    // it stands before the step's work. The preset library test uses that to count the index just
    // ahead of "windows".
    void onStartupStep(const char* step) override {
        log.emplace_back(step);
        if (atStep) atStep(step);
    }
    ObjectRef<ServerRootComponent> createDemoHost() override { return makeRef<RecordedHost>(log); }
    // Gives out the address of a member, so the pointer is good as long as the application is. The
    // getter is const while callers need a manager they can change, which is why the member is
    // mutable.
    INetworkManager* getNetworkManager() const override { return &network; }

private:
    mutable RecordingNetwork network{log};
};

// The result of getAttribute is not looked at, so a missing key cannot be told apart from a stored
// value here. A test that depends on the difference has to look at the section itself.
std::int64_t readInteger(const Attributes& section, const char* key) {
    Variant value;
    section.getAttribute(value, key);
    return value.asInt();
}

// Common ground for the tests that need an application object. The settings, theme manager, GUI
// signals and preset index belong to the process, so they are put back around each case. Otherwise
// a case's result would depend on which ones ran before it.
class CorvaneAppTest : public test::ApplicationTest {
protected:
    void SetUp() override {
        test::ApplicationTest::SetUp();
        // The start-up test compares the complete list of GUI signals, so a signal left by an
        // earlier case would make it fail.
        ZorvResetThemeManager();
        ZorvClearGUISignals();
        // The user settings are process-wide and their file's place is fixed on first use: each case
        // starts as a first run, whatever an earlier case kept in memory or wrote to the file.
        XmlSettings& settings = XmlSettings::instance();
        std::string file;
        // If the URL has no file path, the deletion is skipped. A file that does not exist is no
        // error for std::filesystem::remove, so the first case passes here as well.
        if (toFilePath(settings.getFileUrl(), file)) std::filesystem::remove(file);
        // Just these two sections are emptied. Without it the mark stored by the "Seen" tutorial
        // case would keep the tutorial closed in later ones, and a stored mode would replace the
        // expected Dark. A case that writes to another section has to clean up after itself.
        for (const char* section : {CorvaneApp::kLuminanceSection, CorvaneApp::kTutorialSection})
            settings.getAttributes(String(section)).removeAll();
        // The preset manager lives as long as the test program: the index an earlier case's start attached
        // goes, as with a new process.
        if (PresetManager* presetManager = presetManagerObject()) presetManager->setIndexStore(nullptr);
    }
    // A failed ASSERT returns from a case before its own shutdown call, so discovery may still be
    // running here. It is stopped before the base class takes its part down. The pointer is null
    // when no manager was made.
    void TearDown() override {
        if (DAWNetworkManager* hosts = DAWNetworkManager::peekInstance()) hosts->stopDiscovery();
        test::ApplicationTest::TearDown();
        ZorvResetThemeManager();
        ZorvClearGUISignals();
    }

    // Makes the application without starting it; a case calls prepareStartup and then startup when
    // it needs more. The fixture owns the object, and the returned reference is good until the
    // application is destroyed or replaced.
    TestApp& make() {
        auto* made = new TestApp;
        // adoptRef takes over the reference that new came with instead of adding one, so the
        // fixture's pointer is the owner.
        application = adoptRef<Application>(made);
        return *made;
    }

    // A missing parameter gives -1, which lies outside the normalized range 0 to 1. A comparison
    // with an expected value then fails with a message instead of crashing on a null pointer.
    static float normalized(IParameter* parameter) { return parameter ? parameter->getNormalized() : -1.0f; }
    static bool atDefault(IParameter* parameter) {
        return parameter && parameter->getValue().equals(parameter->getDefault());
    }
};

TEST_F(CorvaneAppTest, IdentityAndAboutTexts) {
    test::ScopedApplicationName restore("Before");
    // Neither prepareStartup nor startup is called in this case: the identity, the system's texts
    // and the About parameters have to be in place once the object is constructed.
    TestApp& app = make();
    RootComponent& root = RootComponent::instance();
    EXPECT_STREQ(root.getApplicationId().str(), "corvane");
    EXPECT_EQ(root.getTitle(), String("Tessaro Zadavu"));
    EXPECT_EQ(root.getCompanyName(), String("Quorin"));
    EXPECT_STREQ(root.getPackageId().str(), "com.quorin.corvane");
    EXPECT_EQ(root.getVersionText(), String("2.0.0.110083"));
    EXPECT_EQ(ZorvGetApplicationCompany(), "Quorin") << "the system service gets the company";
    EXPECT_EQ(ZorvGetCreatorText(), "Tessaro Zadavu") << "and the title";

#if defined(__aarch64__)
    const char* platform = "Linux Arm64";
#else
    const char* platform = "Linux x64";
#endif
    // The date has the form of the __DATE__ macro, which pads a day of one digit with a space,
    // hence the two spaces before the 6. Passing it in keeps the expected text independent of the
    // day of the build.
    EXPECT_EQ(CorvaneApp::makeNameAndVersion("Jan  6 2026"),
              std::string("Tessaro Zadavu 2.0.0.110083 ") + platform + " (Built on Jan  6 2026)");
    String text;
    ASSERT_TRUE(app.findParameter("appNameAndVersion"));
    app.findParameter("appNameAndVersion")->getString(text);
    // Both sides use the date the program was built with, so the comparison holds for any build.
    EXPECT_EQ(text.toUTF8(), CorvaneApp::makeNameAndVersion());
    EXPECT_EQ(text.toUTF8().find("Win"), std::string::npos) << "never another platform";
    ASSERT_TRUE(app.findParameter("appAdditionalVersion"));
    IParameter* license = app.findParameter("licenseText");
    ASSERT_TRUE(license);
    EXPECT_TRUE(license->hasFlag(IParameter::kReadOnly));
}

TEST(CorvaneAppLicense, NoticesAreJoinedInNameOrder) {
    test::TemporaryFolder folder;
    // A missing folder gives an empty text and no error, so the caller needs no check of its own.
    EXPECT_EQ(CorvaneApp::readLicenseTexts(folder.path), "") << "no license folder";
    // Written as b before a, so the expected order has to come from sorting the names and not from
    // the order of creation.
    folder.write("license/b-3rd-party.txt", "B notice");
    folder.write("license/a-3rd.txt", "A notice");
    // An empty notice adds neither text nor separator. If it were joined like the others, the
    // result would end in a stray blank line after "B notice".
    folder.write("license/c-3rd.txt", "");
    folder.write("license/readme.txt", "not a notice");
    folder.write("license/3rd.md", "not text");
    // Makes a folder whose name fits the pattern of a notice. It has to be passed over by its
    // kind, since the name alone would let it in.
    folder.write("license/d-3rd.txt/inner.txt", "a folder is no notice");
    EXPECT_EQ(CorvaneApp::readLicenseTexts(folder.path), "A notice\n\nB notice");
#ifdef TZ_LICENSE_DIR
    // readLicenseTexts looks for "license" below the folder it is given, so the parent is passed.
    // TZ_LICENSE_DIR has to come without a trailing slash: parent_path of "x/license/" is
    // "x/license", not "x".
    const std::string shipped =
        CorvaneApp::readLicenseTexts(std::filesystem::path(TZ_LICENSE_DIR).parent_path());
    EXPECT_NE(shipped.find("asio"), std::string::npos) << "the notices the program ships";
#endif
}

TEST(CorvaneAppTheme, AThemeBesideTheExecutableWinsOverTheCompiledIn) {
    test::TemporaryFolder folder;
    // No program file is ever created at this path. The choice is made from the path and from what
    // lies beside it.
    const std::string program = folder.at("bin/zadavu");
    struct Case {
        const char* what;
        const char* make; // "folder", "file" or ""
        std::string expected;
    };
    const Case cases[] = {
        {"nothing beside it", "", "resource:///themes/default"},
        {"a theme file", "file", folder.at("bin/zadavu.zorvtheme")},
        {"a theme folder", "folder", folder.at("bin/zadavu.zorvtheme")},
    };
    for (const Case& c : cases) {
        // Each case starts with an empty bin folder. The file and the folder share one name, so
        // the file of the second case has to go before the third can make its folder.
        std::filesystem::remove_all(folder.at("bin"));
        std::filesystem::create_directories(folder.at("bin"));
        if (std::string(c.make) == "file") folder.write("bin/zadavu.zorvtheme", "<Theme/>");
        if (std::string(c.make) == "folder") folder.write("bin/zadavu.zorvtheme/theme.xml", "<Theme/>");
        EXPECT_EQ(CorvaneApp::chooseThemeLocation(program, "zorvtheme"), c.expected) << c.what;
    }
    // Relies on the loop's last case, whose theme folder is still there. "zadavu.bin" loses its
    // extension and gains the theme's, which gives "zadavu.zorvtheme"; appending would look for
    // "zadavu.bin.zorvtheme" and fall back to the resource.
    EXPECT_EQ(CorvaneApp::chooseThemeLocation(folder.at("bin/zadavu.bin"), "zorvtheme"),
              folder.at("bin/zadavu.zorvtheme"))
        << "the extension of the program is replaced";
    // Without a program path there is no place to look beside, so the compiled-in theme is chosen.
    EXPECT_EQ(CorvaneApp::chooseThemeLocation("", "zorvtheme"), "resource:///themes/default");
}

TEST_F(CorvaneAppTest, StartUpRunsItsStepsInOrderAndShutDownInReverse) {
    std::vector<std::string> serviceLog;
    RecordedService service(serviceLog);
    // Registered before start-up, so that the "services" step finds it and its start can be seen
    // in serviceLog.
    ZorvGetServiceManager().registerService(&service);
    TestApp& app = make();
    app.prepareStartup();
    ASSERT_TRUE(app.startup()) << "the compiled-in theme \"default\" loads";
    // Three sources write to this log. The plain names are steps, the configure entry comes from
    // the network wrapper within the "network" step, and "demo:initialize" comes from the host
    // within "demoHost". A step that is moved, doubled or dropped therefore shows up in this one
    // comparison.
    EXPECT_EQ(app.log, (std::vector<std::string>{"application", "theme", "network", "configure(0, 0, 2)",
                                                 "hostList", "demoHost", "demo:initialize", "hostColors",
                                                 "colorScheme", "luminanceOption", "luminanceMode",
                                                 "languages", "windows", "plugIns", "services"}))
        << "the network library is configured once, with 0, 0 and 2";
    EXPECT_EQ(serviceLog, std::vector<std::string>{"services:start"});
    // The list keeps every signal since SetUp cleared it. Start-up accounts for the first triple,
    // and the same check after shut-down expects one more, beginning with 0.
    EXPECT_EQ(ZorvGetGUISignals(), (std::vector<std::array<std::int32_t, 3>>{{1, 0, 0}}));
    ITheme* theme = ZorvGetThemeManager().getCurrentTheme();
    ASSERT_TRUE(theme);
    EXPECT_TRUE(theme->hasForm("Tutorial"));
    EXPECT_TRUE(theme->hasForm("AboutApplication"));
    for (const char* window : {CorvaneApp::kTutorialWindow, CorvaneApp::kStartPageWindow})
        EXPECT_TRUE(ZorvGetWindowManager().isRegistered(window)) << window;
    for (std::int32_t tag : {CorvaneApp::kHostLuminanceTag, CorvaneApp::kHostSaturationTag,
                             CorvaneApp::kHostHueTag, CorvaneApp::kLuminanceOptionTag})
        EXPECT_TRUE(app.findParameterByTag(tag)) << tag;
    EXPECT_TRUE(app.getDemoHost());

    // Cleared so that the next comparison holds shut-down's entries alone.
    app.log.clear();
    EXPECT_TRUE(app.shutdown());
    // Shut-down announces no steps of its own; what remains is the host being terminated, exactly
    // once. The application then lets go of it, as the next check shows.
    EXPECT_EQ(app.log, std::vector<std::string>{"demo:terminate"});
    EXPECT_FALSE(app.getDemoHost());
    EXPECT_EQ(serviceLog, (std::vector<std::string>{"services:start", "services:stop"}));
    EXPECT_EQ(ZorvGetGUISignals(), (std::vector<std::array<std::int32_t, 3>>{{1, 0, 0}, {0, 0, 0}}));
    // The service is a local object, so the manager must forget it before the test returns.
    ZorvGetServiceManager().unregisterService(&service);
}

TEST_F(CorvaneAppTest, TheProgramsDemoHostBuildsItsTreeOnlyForASubscriber) {
    const ObjectRef<ServerRootComponent> host = make().programDemoHost();
    auto* demo = host ? unknown_cast<DAWDemoComponent>(host->asUnknown()) : nullptr;
    ASSERT_TRUE(demo);
    EXPECT_TRUE(demo->isBuildDeferred());
    EXPECT_EQ(demo->countChildren(), 0) << "a start page without the demo holds no demo tree";
}

TEST_F(CorvaneAppTest, ChoosingAnInstalledLanguageOffersARestart) {
    test::TemporaryFolder deployment;
    // The pack has to be on disk, and the locale manager reset, before the application starts:
    // start-up's "languages" step works from what is found then.
    deployment.write("languages/de.languagepack/language.xml",
                     "<LanguagePack language=\"de\" title=\"Deutsch\"/>");
    ASSERT_TRUE(ZorvSetSystemFolder(kSystemFolderDeployment, deployment.path.c_str()));
    ZorvResetLocaleManager();
    ZorvGetHeadlessUI().reset();
    // Answers are queued ahead, because nobody is there to give one when the question comes up
    // inside the test.
    ZorvGetHeadlessUI().addReply({"question", "", -1, 1, ""}); // "No"
    TestApp& app = make();
    app.prepareStartup();
    ASSERT_TRUE(app.startup());
    IParameter* language = nullptr;
    UserOptionList& options = Application::getUserOptionList().getMainList();
    // The option list is the process's: the page this start-up made is the last one.
    for (std::int32_t i = 0; i < options.countOptions(); ++i)
        if (UserOption* option = options.getOption(i))
            if (IParameter* found = option->getParams().findParameter("language")) language = found;
    ASSERT_TRUE(language) << "the language page is among the options";
    // The entry is chosen by its index: 1 is the German pack. The second argument makes the
    // parameter report the change, as a choice made in the options would.
    language->setValue(Variant(1), true); // the user chooses "Deutsch"
    pump();
    std::vector<std::string> questions;
    for (const ShownUI& shown : ZorvGetHeadlessUI().getShown()) {
        // Checked for everything shown, so an information box beside the question, or in place of
        // it, fails the case.
        EXPECT_NE(shown.what, "information") << shown.text;
        if (shown.what == "question") questions.push_back(shown.text);
    }
    ASSERT_EQ(questions.size(), 1u)
        << "the new language takes effect at the next start, which the application "
           "offers";
    EXPECT_EQ(questions[0], "Language will be changed next time you start Tessaro Zadavu.\n\n"
                            "Do you want to restart Tessaro Zadavu now?");
    EXPECT_FALSE(RootComponent::instance().isRestartRequested()) << "the user said no";
    app.shutdown();
    // Taken back while the temporary folder still exists. The locale manager is reset after that,
    // so that later cases do not meet the German pack.
    ZorvSetSystemFolder(kSystemFolderDeployment, nullptr);
    ZorvResetLocaleManager();
    ZorvGetHeadlessUI().reset();
}

TEST_F(CorvaneAppTest, KeysNoViewTakesReachTheCommandTableWhileItRuns) {
    ICommandTable& table = ZorvGetCommandTable();
    table.reset();
    std::vector<std::string> log;
    test::RecordingCommandHandler handler("app", log, {"Transport"});
    KeyEvent space;
    space.keyCode = kKeyCharacter;
    space.character = U' ';
    // The hook can be read only by replacing it, so it is swapped for null and put straight back.
    // With no hook installed the answer is false. Each call with a hook really routes the key, and
    // so may add to the log.
    const auto routed = [&space] {
        const UnhandledKeyHook hook = ZorvSetUnhandledKeyHook(nullptr);
        ZorvSetUnhandledKeyHook(hook);
        return hook && hook(space);
    };

    TestApp& app = make();
    app.prepareStartup(); // loads the program's key scheme, which replaces earlier assignments
    ASSERT_TRUE(table.registerCommand(test::commandOf("Transport", "Start")));
    ASSERT_TRUE(table.assignKey("Transport", "Start", KeyStroke::make(kKeyCharacter, U' ', 0)));
    ASSERT_TRUE(table.addHandler(&handler));
    // Start-up installs the key hook. The command, its key and its handler are already in the
    // table, so the first press can be answered.
    ASSERT_TRUE(app.startup());
    EXPECT_TRUE(routed()) << "the key bound to a command reaches the command table";
    EXPECT_EQ(log, std::vector<std::string>{"app:Transport/Start"});
    ASSERT_TRUE(app.shutdown());
    EXPECT_FALSE(routed()) << "no key routing after shut-down";
    // Still the single entry from before shut-down: the second press was not only refused, it also
    // ran nothing.
    EXPECT_EQ(log.size(), 1u);
    // The handler and its log are local, so the table, which lives on, has to let go of the
    // handler here.
    table.removeHandler(&handler);
    table.reset();
}

TEST_F(CorvaneAppTest, CtrlQQuitsTheProgram) {
    ICommandTable& table = ZorvGetCommandTable();
    // Assignments left by an earlier case would spoil the exact comparison of Quit's keys below,
    // which allows one key and no more.
    table.reset();
    KeyEvent ctrlQ;
    ctrlQ.keyCode = kKeyCharacter;
    ctrlQ.character = U'q';
    ctrlQ.keys = kCommandKey;

    TestApp& app = make();
    app.prepareStartup();
    ASSERT_TRUE(app.startup());
    EXPECT_EQ(table.getKeys("File", "Quit"), std::vector<KeyStroke>{KeyStroke::fromEvent(ctrlQ)});
    const UnhandledKeyHook hook = ZorvSetUnhandledKeyHook(nullptr);
    ZorvSetUnhandledKeyHook(hook);
    ASSERT_TRUE(hook);
    // The key is sent through the hook and not through the table, so this covers the whole way
    // from an unhandled key to the quit request. No run loop is active; the request shows as the
    // GUI's quitting state.
    EXPECT_TRUE(hook(ctrlQ));
    EXPECT_TRUE(ZorvGetGUI().isQuitting(0));
    app.shutdown();
    table.reset();
}

TEST_F(CorvaneAppTest, TheCommandsOfTheClassesWithCommandTablesAreDeclaredAtStartUp) {
    TestApp& app = make();
    app.prepareStartup();
    ASSERT_TRUE(app.startup());
    const ICommandTable& table = ZorvGetCommandTable();
    const std::pair<const char*, const char*> declared[] = {{"Channel", "Previous"},
                                                            {"Channel", "Next"},
                                                            {"Navigation", "Back"},
                                                            {"Presets", "Re-Index Presets"},
                                                            {"Presets", "Reset Blocklist"},
                                                            {"Presets", "Remove Plug-In Settings"},
                                                            {"Presets", "Update Plug-In List"}};
    for (const auto& [category, name] : declared)
        EXPECT_TRUE(table.findCommand(category, name)) << category << "/" << name;
    // The counterpart of the loop above: without it, declaring each row of the command tables
    // regardless of its purpose would pass.
    EXPECT_FALSE(table.findCommand("CommandBar", "Reset")) << "an editor-only row is not declared";
    app.shutdown();
}

TEST_F(CorvaneAppTest, TheFrameworksClassesAndImageTypesAreKnownOnceStarted) {
    TestApp& app = make();
    app.prepareStartup();
    ASSERT_TRUE(app.startup());
    for (const char* name : {"DragHandler",
                             "NullDragHandler",
                             "DragHandlerVariant",
                             "ColorPaletteFile",
                             "CustomColorPresets",
                             "ColorPicker",
                             "PathList",
                             "PathSelector",
                             "PathSelectorWithHistory",
                             "PathListComponent",
                             "SortFolderList",
                             "ContentLocationOption",
                             "AutoSaveOption",
                             "UserInterfaceOption",
                             "DpiAwarenessOption",
                             "GraphicsEngineOption",
                             "Preset",
                             "PresetFile",
                             "MemoryPreset",
                             "PresetCategory",
                             "PresetDescriptor"})
        EXPECT_TRUE(ClassList::instance().findByName(name)) << name;
    EXPECT_NE(presetFileRegistryInstance().getDefaultHandler(), nullptr) << "preset files have their handler";
    for (const char* mimeType :
         {"image/png", "image/jpeg", "image/webp", "image/svg+xml", "application/x.zorv-iconset"}) {
        // A new, zeroed record for each type, so that a lookup cannot lean on what the one before
        // it filled in.
        FileTypeRecord type{};
        EXPECT_TRUE(ZorvGetFileTypeRegistry().getFileTypeByMimeType(mimeType, type)) << mimeType;
    }
    app.shutdown();
}

/** The preset root of the test: a temporary folder, the handler's own root again at the end. */
class TemporaryPresetRoot {
public:
    // The handler's root is copied in the initializer list, before the body replaces it. The order
    // matters, as the destructor can give back only what was read first. A test makes this object
    // ahead of its application, so that start-up already sees the temporary root.
    TemporaryPresetRoot() : before(sharedPresetHandler().getPresetRootFolder()) {
        Url root;
        root.fromPosixPath(folder.path.c_str(), IUrl::kFolder);
        sharedPresetHandler().setPresetRootFolder(root);
    }
    // Runs before the members are destroyed, so the handler has left the temporary folder by the
    // time that folder is removed.
    ~TemporaryPresetRoot() { sharedPresetHandler().setPresetRootFolder(before); }
    // A copy would put the old root back when it is destroyed, while the first object is still in
    // use.
    TemporaryPresetRoot(const TemporaryPresetRoot&) = delete;
    TemporaryPresetRoot& operator=(const TemporaryPresetRoot&) = delete;

    test::TemporaryFolder folder;

private:
    Url before;
};

/** The preset component of a colour picker's "..." control. */
PresetComponent* presetsOf(ColorPicker& picker) {
    // Null when the picker has no preset component or one of another class, so callers assert on
    // the result. The pointer belongs to the picker and must not be used after it.
    return unknown_cast<PresetComponent>(
        picker.getPresetComponent() ? picker.getPresetComponent()->asUnknown() : nullptr);
}

/** The titles the browser of a picker's preset component lists, at once rather than by the worker. */
std::vector<std::string> listedByTheBrowserOf(PresetComponent& component) {
    (void)component.getObject("PresetBrowser", IUnknown::iid);
    // The browser is read only after getObject has asked for it by name. The result of that
    // request is not needed, just the browser it leaves behind in the component.
    auto* browser = dynamic_cast<PresetBrowser*>(component.getPresetBrowser());
    // Failures come back as a bracketed text in place of the titles, so the comparison in the test
    // prints which stage was not reached.
    if (!browser || !browser->getTreeRoot() || browser->getTreeRoot()->getChildren().count() != 1)
        return {"(no browser of one list)"};
    auto* list = dynamic_cast<PresetBrowserRootNode*>(
        static_cast<BrowserNode*>(browser->getTreeRoot()->getChildren().at(0)));
    if (!list) return {"(no list)"};
    // Set before the refresh. Otherwise the query would go to the worker, and the nodes collected
    // right afterwards could lack its results.
    list->getQuery().synchronous = true;
    browser->refreshNode(list, true);
    ObjectArray shown;
    browser->getNodeTree().collectShownNodes(shown, *list, kSubAll);
    std::vector<std::string> titles;
    for (Object* item : shown.getItems())
        titles.push_back(static_cast<BrowserNode*>(item)->getTitle().toUTF8());
    return titles;
}

/** How many presets the manager's index holds (none without an index). */
std::size_t countIndexed() {
    PresetManager* manager = presetManagerObject();
    PresetDescriptorStore* store = manager ? manager->getIndexStore() : nullptr;
    // The null class means no filter, so presets of every kind are counted. That lets a count of 1
    // prove that the synth sounds stayed out of the index.
    return store ? queryClass(*store, nullptr).size() : 0;
}

// The colour picker's palettes, as the lyrics options show them: one stored after start-up is listed by the
// browser of its "..." control.
TEST_F(CorvaneAppTest, APaletteStoredThroughAPickerIsListedByItsBrowser) {
    TemporaryPresetRoot presets;
    TestApp& app = make();
    app.prepareStartup();
    ASSERT_TRUE(app.startup());
    {
        auto color = makeRef<ColorParam>(MutableCString("color"));
        auto picker = makeRef<ColorPicker>();
        picker->setColorParam(color.get(), true);
        PresetComponent* component = presetsOf(*picker);
        ASSERT_TRUE(component);
        // The name is set before storing, since it becomes the title the browser lists. The
        // temporary root begins empty, so exactly one title is expected.
        component->setPresetName(String("Autumn"));
        ASSERT_TRUE(component->storeCurrentPreset(PresetComponent::kStoreNew, ""));
        EXPECT_EQ(listedByTheBrowserOf(*component), std::vector<std::string>{"Autumn"});
    }
    app.shutdown();
}

// However large the preset library, the first window waits for no scan of it: nothing is indexed before
// it. A listing has its own kind indexed when it asks: the picker's browser lists a palette kept on disk,
// and the library's presets stay out of the index.
TEST_F(CorvaneAppTest, TheFirstWindowWaitsForNoScanOfThePresetLibrary) {
    TemporaryPresetRoot presets;
    // Thirty sounds and one palette, 31 presets on disk in all. The expected counts are 0 before
    // the first window and 1 after the listing, so indexing even a single sound would show.
    constexpr std::size_t kLibrary = 30;
    auto synth = makeRef<Attributes>();
    Attributes::setString(*synth, MetaInfo::kClassCategory, String("Synth"));
    for (std::size_t number = 0; number < kLibrary; number++) {
        const std::string path =
            presets.folder.at("(Unknown Vendor)/Synth/Sound " + std::to_string(number) + ".preset");
        // The parent folder is made first, as the path names a vendor and a category folder that
        // do not exist in a new temporary root.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        Url location;
        location.fromPosixPath(path.c_str(), IUrl::kFile);
        ObjectRef<IPreset> preset = sharedPresetHandler().createPreset(location, synth.get());
        auto data = makeRef<test::TextData>(std::string("data"));
        ASSERT_TRUE(preset && preset->store(data->asUnknown())) << path;
    }
    // The JSON holds no name, so the title "Autumn" expected below has to come from the file's
    // name.
    presets.folder.write("User Presets/Color Palettes/Autumn.colorpalette", R"({"colors":[]})");
    TestApp& app = make();
    // Empty until the "windows" step runs. The check compares with an optional holding 0, so a
    // start-up that never reached the step fails and does not pass as zero.
    std::optional<std::size_t> atFirstWindow;
    // The callback holds references to this test's locals, so the application must not run its
    // start-up again once the test has returned.
    app.atStep = [&](const std::string& step) {
        if (step == "windows") atFirstWindow = countIndexed();
    };
    app.prepareStartup();
    ASSERT_TRUE(app.startup());
    EXPECT_EQ(atFirstWindow, std::optional<std::size_t>(0)) << "presets indexed before the first window";
    {
        auto color = makeRef<ColorParam>(MutableCString("color"));
        auto picker = makeRef<ColorPicker>();
        picker->setColorParam(color.get(), true);
        PresetComponent* component = presetsOf(*picker);
        ASSERT_TRUE(component);
        EXPECT_EQ(listedByTheBrowserOf(*component), std::vector<std::string>{"Autumn"});
        // The listing added its own kind to the index: one palette of the 31 files.
        EXPECT_EQ(countIndexed(), 1u) << "the palettes alone";
    }
    app.shutdown();
}

TEST_F(CorvaneAppTest, TheHostListDiscoversWhileTheApplicationRuns) {
    TestApp& app = make();
    app.prepareStartup();
    ASSERT_TRUE(app.startup());
    DAWNetworkManager* hosts = DAWNetworkManager::peekInstance();
    ASSERT_NE(hosts, nullptr);
    EXPECT_TRUE(hosts->isStarted());
    ASSERT_TRUE(app.shutdown());
    EXPECT_FALSE(hosts->isStarted()) << "shut-down stops discovery";
}

TEST_F(CorvaneAppTest, AThemeThatDoesNotLoadEndsStartUpWithTheAlert) {
    // A theme file beside the test program that is no theme.
    const std::string beside = ZorvGetExecutablePath() + ".zorvtheme";
    {
        test::TemporaryFolder unused;
        // The stream is a temporary, closed at the end of this statement, so the whole text is on
        // disk before start-up reads it.
        std::ofstream(beside) << "<NotATheme/>";
    }
    TestApp& app = make();
    app.prepareStartup();
    DebugCapture capture;
    const bool started = app.startup();
    // Removed before the first check: a case that ended early would leave the file behind, and
    // every later start of this test program would fail on it.
    std::filesystem::remove(beside);
    EXPECT_FALSE(started);
    EXPECT_EQ(app.log, (std::vector<std::string>{"application", "theme"})) << "nothing after the theme";
    const ShownUI* alert = ZorvGetHeadlessUI().lastShown("alert");
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text, "Failed to load application theme!");
    EXPECT_EQ(alert->number, 2);
    // The demo host is made in a step after the theme, so a failed start leaves none to terminate.
    EXPECT_FALSE(app.getDemoHost());
}

// One row of the luminance table. A negative luminance asks for the parameter's default, which
// works as a marker because normalized values run from 0 to 1.
struct LuminanceCase {
    const char* what;
    std::int32_t mode;
    bool hostTargets;   // the aliases follow a host's parameters
    float luminance;    // expected normalized luminance; < 0: the default
    bool colorsDefault; // saturation and hue at their defaults (else the host's)
};

class LuminanceModes : public CorvaneAppTest, public ::testing::WithParamInterface<LuminanceCase> {};

TEST_P(LuminanceModes, SetTheColours) {
    const LuminanceCase& c = GetParam();
    TestApp& app = make();
    app.prepareStartup();
    ASSERT_TRUE(app.startup());
    // The host's colour parameters, as a host panel's "options" would hold them.
    ParamContainer host;
    IParameter* hostLuminance = host.addFloat(0, 1, "hostLuminance", 2);
    IParameter* hostSaturation = host.addFloat(0, 1, "hostSaturation", 3);
    IParameter* hostHue = host.addFloat(0, 1, "hostHue", 4);
    // The three values differ from one another and from the starting values set below, so a colour
    // taken from the wrong parameter is noticed.
    hostLuminance->setNormalized(0.6f, false);
    hostSaturation->setNormalized(0.7f, false);
    hostHue->setNormalized(0.8f, false);
    if (c.hostTargets) {
        // Attaching the aliases by hand takes the place of a connected host. The host's parameters
        // belong to the local container, so the aliases hold on to objects that end with this
        // test.
        app.getHostLuminanceAlias()->setOriginal(hostLuminance);
        app.getHostSaturationAlias()->setOriginal(hostSaturation);
        app.getHostHueAlias()->setOriginal(hostHue);
    }
    // Something else first, so that a mode that changes nothing shows.
    app.getLuminanceParam()->setNormalized(0.5f, true);
    app.getSaturationParam()->setNormalized(0.1f, true);
    IParameter* option = app.findParameterByTag(CorvaneApp::kLuminanceOptionTag);
    ASSERT_TRUE(option);
    // Set without reporting the change, so that applyLuminance on the next line is what the case
    // measures. The test of the stored mode takes the other way and lets the parameter report it.
    option->setValue(Variant(std::int64_t(c.mode)), false);
    app.applyLuminance();
    // With a host attached, DAW sync takes over 0.6, 0.7 and 0.8. Dark gives 0.25 with default
    // colours whether a host is attached or not, so a host's values must not leak into the fixed
    // modes.
    if (c.luminance >= 0) {
        EXPECT_NEAR(normalized(app.getLuminanceParam()), c.luminance, 1e-4) << c.what;
    } else {
        EXPECT_TRUE(atDefault(app.getLuminanceParam())) << c.what;
    }
    if (c.colorsDefault) {
        EXPECT_TRUE(atDefault(app.getSaturationParam())) << c.what;
        EXPECT_TRUE(atDefault(app.getHueParam())) << c.what;
    } else {
        EXPECT_NEAR(normalized(app.getSaturationParam()), 0.7f, 1e-4) << c.what;
        EXPECT_NEAR(normalized(app.getHueParam()), 0.8f, 1e-4) << c.what;
    }
    if (c.hostTargets) {
        // Detached before host leaves scope, since its parameters go with it while the application
        // lives on until the fixture's end.
        app.getHostLuminanceAlias()->setOriginal(nullptr);
        app.getHostSaturationAlias()->setOriginal(nullptr);
        app.getHostHueAlias()->setOriginal(nullptr);
    }
    app.shutdown();
}

INSTANTIATE_TEST_SUITE_P(
    CorvaneApp, LuminanceModes,
    ::testing::Values(LuminanceCase{"dark", CorvaneApp::kDark, false, 0.25f, true},
                      LuminanceCase{"dark with a host", CorvaneApp::kDark, true, 0.25f, true},
                      LuminanceCase{"light", CorvaneApp::kLight, false, 1.0f, true},
                      LuminanceCase{"DAW sync without a host", CorvaneApp::kDAWSync, false, -1, true},
                      LuminanceCase{"DAW sync with a host", CorvaneApp::kDAWSync, true, 0.6f, false}),
    test::CaseName());

TEST_F(CorvaneAppTest, AHostWithoutItsPanelLendsNoColours) {
    TestApp& app = make();
    app.prepareStartup();
    ASSERT_TRUE(app.startup());
    ParamContainer stale;
    IParameter* before = stale.addFloat(0, 1, "before", 2);
    app.getHostLuminanceAlias()->setOriginal(before);
    struct Case {
        const char* what;
        const char* name;
        const char* version;
        bool item;
    };
    const Case cases[] = {{"no item", "", "", false},
                          {"a level 4 host without a panel", "Tessaro", "8.0.0.0", true},
                          {"a level 0 host", "Calvanto", "2.0", true}};
    for (const Case& c : cases) {
        // Attached again for every case, because the case before has just cleared it. Without
        // this, the later cases would find no original and pass whatever notify did.
        app.getHostLuminanceAlias()->setOriginal(before);
        auto description = makeRef<ServerDescription>();
        description->setName(String(c.name));
        description->setVersion(String(c.version));
        auto item = makeRef<DAWNetworkItem>(description.get());
        Variant argument;
        // Left empty in the first case, which is how the message says that no item is active.
        // Otherwise the item travels as its IScriptable interface, so the cast has to name that
        // one.
        if (c.item) argument.setObject(static_cast<IScriptable*>(item.get()));
        auto message = makeRef<Message>(MutableCString(DAWNetworkManager::kActiveItemChanged), argument);
        // The message goes straight to the application with no sender, so the outcome rests on its
        // name and its argument.
        app.notify(nullptr, *message);
        EXPECT_FALSE(app.getHostLuminanceAlias()->hasOriginal()) << c.what;
        EXPECT_FALSE(app.getHostSaturationAlias()->hasOriginal()) << c.what;
        EXPECT_FALSE(app.getHostHueAlias()->hasOriginal()) << c.what;
    }
    app.shutdown();
}

TEST_F(CorvaneAppTest, TheChosenModeIsKeptAndABadStoredOneChangesNothingWrong) {
    TestApp& app = make();
    app.prepareStartup();
    ASSERT_TRUE(app.startup());
    IParameter* option = app.findParameterByTag(CorvaneApp::kLuminanceOptionTag);
    ASSERT_TRUE(option);
    EXPECT_STREQ(option->getName().str(), "luminanceOption");
    const char* const entries[] = {"Dark", "Light", "DAW Sync"};
    // Ties the order of the entries to the stored numbers 0, 1 and 2. Since the setting keeps the
    // number, reordering the entries would change what an already saved choice means.
    for (std::int64_t mode = 0; mode < 3; ++mode) {
        String text;
        option->toString(text, Variant(mode));
        EXPECT_EQ(text.toUTF8(), entries[mode]) << mode;
    }
    EXPECT_EQ(option->getValue().asInt(), CorvaneApp::kDark) << "absent means Dark";
    EXPECT_NEAR(normalized(app.getLuminanceParam()), 0.25f, 1e-4);
    // Reports the change this time, so both the written setting and the new luminance below must
    // follow from the option alone, without a call to applyLuminance.
    option->setValue(Variant(std::int64_t(CorvaneApp::kLight)), true);
    Attributes& section = XmlSettings::instance().getAttributes(String(CorvaneApp::kLuminanceSection));
    EXPECT_EQ(readInteger(section, CorvaneApp::kLuminanceKey), CorvaneApp::kLight);
    EXPECT_NEAR(normalized(app.getLuminanceParam()), 1.0f, 1e-4);
    app.shutdown();

    // 7 lies outside the entries 0 to 2. It is written after shut-down, so the first application
    // no longer gets the chance to store its own value over it.
    section.setAttribute(CorvaneApp::kLuminanceKey, Variant(std::int64_t(7)));
    // The old application has to go before the root is reset and the second one is made; make on
    // its own would construct the new one while the old still lives. The settings stay, which is
    // what makes this a second start for the same user.
    destroyApplication();
    test::resetRoot();
    TestApp& again = make();
    again.prepareStartup();
    ASSERT_TRUE(again.startup()) << "a stored mode out of range starts all the same";
    const std::int64_t mode = again.findParameterByTag(CorvaneApp::kLuminanceOptionTag)->getValue().asInt();
    // Only the range is checked, not which entry takes the place of a bad number.
    EXPECT_GE(mode, 0);
    EXPECT_LE(mode, 2) << "the option holds one of its entries";
    again.shutdown();
}

// Shown where no one sees it (a run without windows), the tutorial is still to be shown on the user's screen.
class Tutorial : public CorvaneAppTest, public ::testing::WithParamInterface<bool> {};

TEST_P(Tutorial, ShowsOnceToAUserAndADismissClosesIt) {
    const bool seen = GetParam();
    // Installed before the application is made, so the whole run counts as one a user can see. The
    // other run keeps the headless backend.
    if (seen) ZorvGetGUI().setBackend(std::make_shared<test::UserBackend>());
    TestApp& app = make();
    app.prepareStartup();
    ASSERT_TRUE(app.startup());
    IWindowManager& windows = ZorvGetWindowManager();
    EXPECT_FALSE(app.handleDismiss(true)) << "nothing to dismiss";
    app.onUserInterfaceReady();
    EXPECT_TRUE(windows.isWindowOpen(CorvaneApp::kStartPageWindow)) << "the program's window from the start";
    EXPECT_TRUE(windows.isWindowOpen(CorvaneApp::kTutorialWindow));
    Attributes& section = XmlSettings::instance().getAttributes(String(CorvaneApp::kTutorialSection));
    // The mark is stored only when someone could see the tutorial. That decides the second
    // onUserInterfaceReady below: with 1 stored the tutorial stays closed, with 0 it opens again.
    EXPECT_EQ(readInteger(section, CorvaneApp::kTutorialKey), seen ? 1 : 0);
    // The argument true asks whether there is something to dismiss; false, two lines on, does it.
    // Both answer true while the tutorial is open.
    EXPECT_TRUE(app.handleDismiss(true));
    EXPECT_TRUE(windows.isWindowOpen(CorvaneApp::kTutorialWindow)) << "a check only closes nothing";
    EXPECT_TRUE(app.handleDismiss(false));
    EXPECT_FALSE(windows.isWindowOpen(CorvaneApp::kTutorialWindow));
    app.onUserInterfaceReady();
    EXPECT_EQ(windows.isWindowOpen(CorvaneApp::kTutorialWindow), !seen) << "shown once per user";
    EXPECT_TRUE(windows.isWindowOpen(CorvaneApp::kStartPageWindow));
    app.shutdown();
}

INSTANTIATE_TEST_SUITE_P(Runs, Tutorial, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
    return std::string(info.param ? "Seen" : "WithoutWindows");
});

/** The view named name in the tree below root, or null. */
IView* findNamedView(IView* root, const char* name) {
    if (!root) return nullptr;
    Variant value;
    if (root->getProperty(value, kViewName) && value.isString() && value.asString().toUTF8() == name)
        return root;
    for (std::int32_t i = 0; i < root->countChildren(); ++i)
        if (IView* found = findNamedView(root->getChild(i), name)) return found;
    return nullptr;
}

// A first start on a touch screen without a window manager: the tutorial closes from a control of its
// own, and from Escape and Return, as its only way on to the program.
TEST_F(CorvaneAppTest, TheTutorialClosesFromItsButtonAndFromEscapeAndReturn) {
    TestApp& app = make();
    app.prepareStartup();
    ASSERT_TRUE(app.startup());
    IWindowManager& windows = ZorvGetWindowManager();
    // Input can be injected only through the headless backend, so the case ends here if another
    // one is installed.
    auto* backend = dynamic_cast<HeadlessBackend*>(&ZorvGetGUI().getBackend());
    ASSERT_TRUE(backend);
    registerStockControls(); // the program's module registers them as it loads
    struct Unregister {
        // A destructor does this so that the controls are also unregistered when an ASSERT leaves
        // the test early.
        ~Unregister() { unregisterStockControls(); }
    } unregister;
    Attributes& section = XmlSettings::instance().getAttributes(String(CorvaneApp::kTutorialSection));
    for (const std::int32_t key : {kKeyEscape, kKeyReturn, kKeyNone}) {
        SCOPED_TRACE(key);
        // Puts the tutorial back to "not yet shown" for every round, so the three ways to close it
        // are tested independently of each other.
        section.setAttribute(CorvaneApp::kTutorialKey, Variant(std::int64_t(0)));
        app.onUserInterfaceReady();
        // Fetched again in each round: the window of the round before was closed, and its view and
        // id are of no use any more.
        IView* tutorial = windows.getWindowView(CorvaneApp::kTutorialWindow);
        ASSERT_TRUE(tutorial);
        const WindowId id = NativeView::from(tutorial)->windowState()->id;
        // kKeyNone is no key press here; it marks the round that uses the button.
        if (key != kKeyNone) {
            backend->inject(test::keyInput(id, KeyEvent::kDown, key));
            backend->inject(test::keyInput(id, KeyEvent::kUp, key));
        } else {
            IView* button = findNamedView(tutorial, "close");
            ASSERT_TRUE(button) << "its own control";
            // The point (5, 5) lies in the button's own coordinates, while injected pointer events
            // count from the window's corner, so it is converted first.
            const Point at = button->viewToWindow(Point(5, 5));
            backend->inject(test::pressAt(id, at));
            backend->inject(test::releaseAt(id, at));
        }
        for (int pass = 0; pass < 4; ++pass)
            ZorvGetGUI().runPass();
        EXPECT_FALSE(windows.isWindowOpen(CorvaneApp::kTutorialWindow));
        EXPECT_TRUE(windows.isWindowOpen(CorvaneApp::kStartPageWindow));
    }
    app.shutdown();
}

TEST_F(CorvaneAppTest, OnAFirstStartTheDemoHostOpensOnceTheTutorialIsClosed) {
    TestApp& app = make();
    app.prepareStartup();
    ASSERT_TRUE(app.startup());
    app.onUserInterfaceReady();
    IWindowManager& windows = ZorvGetWindowManager();
    ASSERT_TRUE(windows.isWindowShown(CorvaneApp::kTutorialWindow));
    std::int64_t now = 1000;
    // The test moves the clock itself, so no real time has to pass. The source refers to the local
    // now and must be taken out again before the test ends.
    ZorvSetTickSource([&now] { return now; });
    bool listed = false; // the demo host's service in the host list
    bool shown = false;  // its window
    std::int32_t opens = 0;
    // The first callback stands for opening the host. It fails while the service is not listed and
    // counts only the calls that succeed, so opens tells how many windows would have opened. The
    // second says whether the window is up.
    DemoOpener opener([&] { return listed && ++opens > 0; }, [&] { return shown; });
    // Taken before start, as the GUI may have idle tasks of its own. The later checks compare with
    // this count: one more while the opener waits, the same again once it has finished.
    const std::int32_t tasks = ZorvGetGUI().countIdleTasks();
    opener.start();
    listed = true;
    // Three times the opener's patience passes while the tutorial is open. If that time counted,
    // the opener would have given up by the check after the tutorial closes.
    now += 3 * DemoOpener::kPatience; // the user reads the tutorial
    opener.onIdle();
    EXPECT_EQ(opens, 0) << "no host window over the tutorial";
    EXPECT_GT(opener.getNextDue(), now) << "it looks again later, not at every pass";
    EXPECT_EQ(ZorvCountScreenshotHolds(), 0) << "pictures show the tutorial, which waits for its user";

    EXPECT_TRUE(app.handleDismiss(false));
    listed = false;
    // One tick after the tutorial closed and with the service gone from the list, the opener must
    // still be waiting: its patience starts to run now.
    now += 1;
    opener.onIdle();
    EXPECT_EQ(ZorvGetGUI().countIdleTasks(), tasks + 1)
        << "the time the tutorial was read is no lost patience";
    EXPECT_EQ(ZorvCountScreenshotHolds(), 1) << "pictures wait for the host window";
    listed = true;
    opener.onIdle();
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(ZorvGetGUI().countIdleTasks(), tasks + 1) << "until the host window shows";
    shown = true;
    // The window is up, so the opener ends its task and releases its hold on the pictures without
    // asking for a second opening.
    opener.onIdle();
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(ZorvGetGUI().countIdleTasks(), tasks) << "done once its window shows";
    EXPECT_EQ(ZorvCountScreenshotHolds(), 0);
    // Removes the lambda that refers to now, before shut-down and before now leaves scope.
    ZorvSetTickSource({});
    app.shutdown();
}

// Without a window manager the host window can hide the start page wholly, and a closed page has no window
// to find it by: the host window's "Start Page" button and a later start of the program bring it forward,
// opened again once its user closed it (or another program destroyed it: the GUI closes it the same way).
TEST_F(CorvaneAppTest, TheStartPageComesForwardFromTheHostWindowAndFromALaterStart) {
    TestApp& app = make();
    app.prepareStartup();
    ASSERT_TRUE(app.startup());
    registerStockControls(); // the program's module registers them as it loads
    struct Unregister {
        ~Unregister() { unregisterStockControls(); }
    } unregister;
    // Marks the tutorial as already seen, so the start page opens by itself and nothing lies over
    // it.
    XmlSettings::instance()
        .getAttributes(String(CorvaneApp::kTutorialSection))
        .setAttribute(CorvaneApp::kTutorialKey, Variant(std::int64_t(1)));
    app.onUserInterfaceReady();
    IWindowManager& windows = ZorvGetWindowManager();
    auto* backend = dynamic_cast<HeadlessBackend*>(&ZorvGetGUI().getBackend());
    ASSERT_TRUE(backend);
    // Gives 0 when the page has no view or is not shown, which the checks use as "no window". It
    // looks the page up on each call, because a page opened again need not keep its earlier id.
    const auto startPage = [&]() -> WindowId {
        IView* page = windows.getWindowView(CorvaneApp::kStartPageWindow);
        return page && windows.isWindowShown(CorvaneApp::kStartPageWindow)
                   ? NativeView::from(page)->windowState()->id
                   : 0;
    };
    ASSERT_NE(startPage(), 0);
    const auto settle = [] {
        for (int pass = 0; pass < 4; ++pass)
            ZorvGetGUI().runPass();
    };

    // The host window's form, made after the page and so over it.
    const ObjectRef<ITheme> theme =
        adoptRef(tz::queryInterface<ITheme>(RootComponent::instance().getTheme()));
    ASSERT_TRUE(theme);
    ObjectRef<IView> form = adoptRef(theme->createView("DAWClient/DAWClient", nullptr));
    ASSERT_TRUE(form);
    ObjectRef<IView> hostWindow = adoptRef(ZorvGetGUI().createWindow(Rect::fromSize(0, 0, 1024, 600), 1));
    ASSERT_TRUE(hostWindow && hostWindow->addChild(form.get()));
    // A host client shows nothing in these while no show performance nor host dialog is up; here, without
    // one, they are empty stand-ins.
    for (const char* layer : {"PerformanceLayer", "DialogLayer"})
        if (IView* view = findNamedView(form.get(), layer)) view->setVisible(false);
    IView* button = findNamedView(form.get(), "/DAWNetworkManager/showStartPage");
    ASSERT_TRUE(button) << "the host window's way back to its hosts";
    const auto pressButton = [&] {
        const WindowId id = NativeView::from(hostWindow.get())->windowState()->id;
        const Point at = button->viewToWindow(Point(5, 5));
        backend->inject(test::pressAt(id, at));
        backend->inject(test::releaseAt(id, at));
        settle();
    };
    // Sends the event a backend reports when a window was closed from outside, rather than calling
    // the window manager. The ASSERT at its end leaves only this lambda; the test itself goes on.
    const auto closeByItsUser = [&] {
        BackendEvent closed;
        closed.kind = BackendEvent::kWindowClosed;
        closed.window = startPage();
        backend->inject(closed);
        settle();
        ASSERT_EQ(startPage(), 0);
    };

    // The page is still open at this first press, so this covers bringing it forward. The second
    // press, after it was closed, covers opening it again.
    pressButton();
    EXPECT_NE(startPage(), 0);
    EXPECT_EQ(backend->getRaisedWindow(), startPage()) << "in front of the host window";

    closeByItsUser();
    pressButton();
    EXPECT_NE(startPage(), 0) << "opened again";
    EXPECT_EQ(backend->getRaisedWindow(), startPage());

    closeByItsUser();
    // Plays a second start of the program that hands its arguments to this one. They hold just the
    // program's path and no document, and even so the page has to come back.
    EXPECT_EQ(getDefaultEntryServices().receiveArguments({"/usr/bin/zadavu"}), kHandOverTaken);
    settle();
    EXPECT_NE(startPage(), 0) << "a later start opens it again";
    EXPECT_EQ(backend->getRaisedWindow(), startPage());
    // The test made this window itself, so it closes it before the application shuts down.
    ZorvGetGUI().closeWindow(hostWindow);
    app.shutdown();
}

TEST_F(CorvaneAppTest, AFileArgumentOpensNothing) {
    TestApp& app = make();
    test::TemporaryFolder folder;
    folder.write("song.file", "data");
    const std::string file = folder.at("song.file");
    // Starts after the file is written, so the one warning expected below has to come from
    // processCommandLine.
    DebugCapture capture;
    const char* arguments[] = {"zadavu", file.c_str()};
    // Called on an application that was not started. The first argument is the program's name, as
    // in main, so the count of 2 leaves one document to check.
    app.processCommandLine(arguments, 2);
    EXPECT_EQ(capture.warnings().size(), 1u) << capture.output();
}

} // namespace
} // namespace tz
