/*
 * Follows an application from construction through start-up and shutdown to destruction, and
 * checks what each stage puts in place or takes back. Construction sets the identity,
 * prepareStartup loads the settings and the string table, startup declares the commands, shutdown
 * writes window states and settings, and destruction removes the registrations. Several tests play
 * two runs of a program in one process, so they reset or reread shared state between them to make
 * sure a value really came through the settings file. Others damage or lock that file and check
 * the alerts told to the user. Small application subclasses record which of their overrides were
 * called.
 */
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Debug.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/storage/files/File.h"
#include "foundation/storage/files/FileFilter.h"
#include "foundation/storage/settings/XmlSettings.h"
#include "foundation/storage/url/ObjectTable.h"
#include "foundation/storage/url/Url.h"
#include "foundation/testing/ObjectTesting.h"
#include "framework/application/app/ApplicationSpecifics.h"
#include "framework/application/app/CommandDefinitions.h"
#include "framework/application/app/DebugMenu.h"
#include "framework/application/app/testing/ApplicationTesting.h"
#include "framework/application/components/testing/ComponentTesting.h"
#include "framework/application/options/UserOption.h"
#include "framework/application/parameters/Parameter.h"
#include "platform/gui/commands/Menu.h"
#include "platform/gui/commands/WindowManager.h"
#include "platform/gui/services/Alerts.h"
#include "platform/gui/services/Clipboard.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/testing/NamedImageTheme.h"
#include "platform/gui/views/testing/UserBackend.h"
#include "platform/system/core/Logger.h"
#include "platform/system/core/Resources.h"
#include "platform/system/core/testing/DebugCapture.h"
#include "platform/system/core/testing/PermissionBits.h"
#include "platform/system/locale/LanguagePack.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/text/Dictionaries.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace tz {
namespace {

using LifecycleTest = test::ApplicationTest;

// Looks the identifier up as the host part of an address without a scheme, for example
// "://corvane". The reference gained is given up on return, so the result serves for comparing
// addresses and should not be used as an object.
IUnknown* lookupIdentifier(const char* identifier) {
    ObjectRef<IUnknown> found =
        adoptRef(getObjectTable().lookupObject(Url(String("://").append(String(identifier)))));
    return found.get();
}

TEST_F(LifecycleTest, ConstructionPutsTheIdentityInPlace) {
    Application& app = makeApplication();
    RootComponent& root = RootComponent::instance();
    EXPECT_EQ(Application::getCurrent(), &app);
    EXPECT_STREQ(root.getApplicationId().str(), "corvane");
    EXPECT_STREQ(root.getPackageId().str(), "com.example.zadavu");
    EXPECT_EQ(root.getTitle().toUTF8(), "Zadavu Test");
    EXPECT_EQ(root.getCompanyName().toUTF8(), "Test Company");
    EXPECT_EQ(root.getVersionText().toUTF8(), "2.0.0.110083");
    EXPECT_EQ(root.findChild(String("Application")), &app);
    EXPECT_EQ(app.getName().toUTF8(), "Application");
    EXPECT_STREQ(ZorvGetAlertService().getTitle(), "Zadavu Test");
    EXPECT_EQ(ZorvGetCommandTable().getRootHandler(), static_cast<ICommandHandler*>(&root));
    // The cast goes through IScriptable because the root can be seen as IUnknown along more than
    // one base, and the addresses could differ; this is the one the object table hands out.
    EXPECT_EQ(lookupIdentifier("corvane"), static_cast<IUnknown*>(static_cast<IScriptable*>(&root)));
    EXPECT_EQ(lookupIdentifier("hostapp"), static_cast<IUnknown*>(static_cast<IScriptable*>(&root)));
    const String identity = FileFilter::getVariables().get(String(FileFilter::kApplicationIdentity));
    EXPECT_EQ(identity.toUTF8(), "corvane");
    EXPECT_TRUE(app.isSingleInstance());

    // The same identity is read once more through the platform's interface, which the rest of the
    // GUI uses.
    IApplication* face = &app;
    EXPECT_STREQ(face->getApplicationID(), "corvane");
    EXPECT_STREQ(face->getApplicationPackageID(), "com.example.zadavu");
    EXPECT_EQ(face->getApplicationTitle(), "Zadavu Test");
    EXPECT_FALSE(face->isQuitRequested());
}

TEST_F(LifecycleTest, SpecificsAndTheDebugMenuAreChildren) {
    Application& app = makeApplication();
    ObjectNode* specifics = app.findChild(String("ApplicationSpecifics"));
    ASSERT_NE(specifics, nullptr);
    // The child found by its general name must be the Linux class, and the very object that
    // getSpecifics returns.
    EXPECT_TRUE(specifics->canCast(LinuxApplicationSpecifics::typeInfo));
    EXPECT_EQ(specifics, app.getSpecifics());
    // The "Debug" commands are there in every build.
    ObjectNode* debugMenu = app.findChild(String("DebugMenu"));
    ASSERT_NE(debugMenu, nullptr);
    EXPECT_EQ(debugMenu, app.getDebugMenu());
    // The fixture's send needs the category to be accepted as well as the command interpreted, so
    // a true answer covers both.
    EXPECT_TRUE(send("Debug", "Crash"));
}

// Creating the class by its name must give null while an application exists, and must leave the
// root's identity as it was.
TEST_F(LifecycleTest, NoSecondApplicationByName) {
    makeApplication();
    EXPECT_EQ(ClassList::instance().createObject("Application"), nullptr);
    EXPECT_STREQ(RootComponent::instance().getApplicationId().str(), "corvane");
}

// Checks that nothing still points to the application once it is gone: the current application,
// the command table's root handler, both identifiers in the object table and the application
// hooks.
TEST_F(LifecycleTest, DestructionTakesTheIdentityBack) {
    makeApplication();
    destroyApplication();
    EXPECT_EQ(Application::getCurrent(), nullptr);
    EXPECT_EQ(ZorvGetCommandTable().getRootHandler(), nullptr);
    EXPECT_EQ(lookupIdentifier("corvane"), nullptr);
    EXPECT_EQ(lookupIdentifier("hostapp"), nullptr);
    EXPECT_EQ(getApplicationHooks(), nullptr);
}

TEST_F(LifecycleTest, StartupWelcomesAndDeclaresTheCommands) {
    std::vector<std::string> logged;
    // Replaced before start-up, so that the welcome goes to the list instead of the system's
    // logger. Comparing the whole list also shows that nothing else was logged.
    getFrameworkServices().logger = [&](const AlertEvent& event) {
        logged.push_back(event.message.toUTF8());
    };
    Application& app = makeApplication();
    EXPECT_TRUE(app.startup());
    EXPECT_EQ(logged, std::vector<std::string>{"Welcome to Zadavu Test!"});

    struct Case {
        const char* category;
        const char* name;
        std::int32_t flags;
        const char* arguments;
    };
    const Case cases[] = {
        {"File", "Quit", 0, ""},
        {"Help", "About", 0, ""},
        {"Help", "Contents", 1, ""},
        {"Help", "Context Help", 1, ""},
        {"Help", "Keyboard Shortcuts", 0, ""},
        {"Help", "Website", 0, ""},
        {"Help", "Open Settings Folder", 0, ""},
        {"Application", "Options", 0, ""},
        {"Navigation", "Back", 0, ""},
        {"Application", "Keyboard Shortcuts", 0, "InitialCategory,InitialCommand"},
    };
    // Each command must carry the declared flags and argument names, the latter joined by a comma
    // without a space, and a class identifier that was left at its default.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.category) + "/" + c.name);
        const CommandDescription* command = ZorvGetCommandTable().findCommand(c.category, c.name);
        ASSERT_NE(command, nullptr);
        EXPECT_EQ(command->flags, c.flags);
        EXPECT_EQ(command->arguments, c.arguments);
        EXPECT_EQ(command->getDisplayName(), c.name);
        EXPECT_EQ(command->secondName, c.name);
        EXPECT_EQ(command->classID, UID());
    }
    EXPECT_EQ(ZorvGetCommandTable().findCommand("Debug", "Crash"), nullptr); // never declared
}

TEST(CommandDefinitionList, SkipsUnnamedAndUnregisteredRows) {
    CommandDefinitionList& list = CommandDefinitionList::instance();
    // The list is shared by the process and already holds other rows, so its size is compared with
    // the size before rather than with a fixed number.
    const std::size_t before = list.getDefinitions().size();
    EXPECT_FALSE(list.add({"Test", "", "", 0}));
    EXPECT_FALSE(list.add({"Test", "Hidden", "", CommandDefinition::kNotRegistered}));
    EXPECT_EQ(list.getDefinitions().size(), before);
}

// Starts the same application twice, without and then with a plug-in filter among the resources.
// The first start must be silent and the second must give exactly one warning, so the warning is
// due to the filter alone.
TEST_F(LifecycleTest, APlugInFilterLoadsNothing) {
    // A shipped filter would have let native code from a folder run: it is read, and only noticed.
    static const char document[] = "<?xml version=\"1.0\"?>\n<FileFilter/>\n";
    static const ResourceEntry entry{"zorvplugins.xml", reinterpret_cast<const unsigned char*>(document),
                                     sizeof document - 1};
    Application& app = makeApplication();
    {
        DebugCapture capture;
        EXPECT_TRUE(app.startup());
        EXPECT_TRUE(capture.warnings().empty());
    }
    ASSERT_EQ(ZorvRegisterResources(&entry, 1), 1u);
    DebugCapture capture;
    EXPECT_TRUE(app.startup());
    // Taken out before the checks, because a failing ASSERT would leave the test with the resource
    // still registered.
    ZorvUnregisterResource("zorvplugins.xml");
    const std::vector<std::string> warnings = capture.warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("not scanned"), std::string::npos);
}

/** An application whose start-up fails, logging its calls. */
class FailingApplication : public Application {
public:
    using Application::Application;
    // Logs the call and answers with succeed, so a test can switch between failure and success on
    // the same object.
    bool startup() override {
        log += "startup;";
        return succeed;
    }
    bool shutdown() override {
        log += "shutdown;";
        return succeed;
    }
    std::string log;
    bool succeed = false;
};

// Shows the order around the children: startup runs before they are initialized, and shutdown
// after they are terminated. If startup fails, initialize returns 1 and the children are not
// touched.
TEST_F(LifecycleTest, InitializeRunsStartupFirstAndTerminateShutdownLast) {
    FailingApplication& app = makeApplication<FailingApplication>();
    std::string childLog;
    auto* child = new test::LoggingComponent("child", childLog);
    ASSERT_TRUE(app.addChild(child));

    EXPECT_EQ(app.initialize(nullptr), 1);
    EXPECT_EQ(app.log, "startup;");
    EXPECT_EQ(childLog, ""); // children stay uninitialized

    app.succeed = true;
    // Clears the entry of the failed attempt, so the later comparison shows one startup and one
    // shutdown.
    app.log.clear();
    EXPECT_EQ(app.initialize(nullptr), kResultOk);
    EXPECT_EQ(childLog, "child.initialize;");
    EXPECT_EQ(app.terminate(), kResultOk);
    EXPECT_EQ(childLog, "child.initialize;child.terminate;");
    EXPECT_EQ(app.log, "startup;shutdown;");
    // A shutdown that fails is passed on as the result 1 of terminate.
    app.succeed = false;
    EXPECT_EQ(app.terminate(), 1);
}

/** The user settings file's content. */
std::string settingsFileText() {
    // An address without a file path and a file that cannot be opened both give an empty text, so
    // a search in it simply finds nothing.
    std::string path;
    if (!toFilePath(XmlSettings::instance().getFileUrl(), path)) return {};
    std::ifstream file(path);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

TEST_F(LifecycleTest, PrepareStartupNamesTheSettingsAndShutdownKeepsTheWindowStates) {
    // With this backend set, shutdown stores the window states. The next test leaves it out, and
    // there the stored states stay untouched.
    ZorvGetGUI().setBackend(std::make_shared<test::UserBackend>());
    Application& app = makeApplication();
    XmlSettings& settings = XmlSettings::instance();
    app.prepareStartup();
    EXPECT_EQ(settings.getName().toUTF8(), "Zadavu Test");
    EXPECT_EQ(settings.getVersion(), 1);
    EXPECT_TRUE(settings.hasFlag(Settings::kBackup));
    EXPECT_TRUE(settings.getFirstSubFolder().isEmpty());
    EXPECT_TRUE(settings.getSecondSubFolder().isEmpty());

    ASSERT_TRUE(ZorvGetWindowManager().registerWindow(
        {"MainWindow", "Main", "Main", "", Rect{10, 20, 410, 320}}, nullptr));
    // Compared with the count before, since the clipboard may have been flushed earlier in the
    // process.
    const std::int32_t flushesBefore = ZorvGetClipboard().countFlushes();
    EXPECT_TRUE(app.shutdown());
    EXPECT_EQ(ZorvGetClipboard().countFlushes(), flushesBefore + 1);

    const std::string written = settingsFileText();
    EXPECT_NE(written.find("Application.WindowStates"), std::string::npos);
    // The window's rectangle is written as its four numbers in the order given above: left, top,
    // right, bottom.
    EXPECT_NE(written.find("10,20,410,320"), std::string::npos);
}

// No one saw the windows of a run without them: the places stored by the user's last run with windows stay,
// rather than those made for the screen this run imagines.
TEST_F(LifecycleTest, ARunWithoutWindowsLeavesTheStoredWindowStatesAsTheyWere) {
    Application& app = makeApplication();
    app.prepareStartup();
    // The user settings are process-wide: as read from a file that holds only this place.
    Attributes& stored = XmlSettings::instance().getAttributes(String(Application::kWindowStatesSection));
    // Other tests of this program may have left window states in the shared settings; without this
    // the search for "MainWindow" could find theirs.
    stored.removeAll();
    stored.setAttribute("Host.size", Variant(String("1600,700,2400,1300")));
    ASSERT_TRUE(ZorvGetWindowManager().registerWindow(
        {"MainWindow", "Main", "Main", "", Rect{10, 20, 410, 320}}, nullptr));
    EXPECT_TRUE(app.shutdown());

    const std::string written = settingsFileText();
    EXPECT_NE(written.find("Host.size=\"1600,700,2400,1300\""), std::string::npos) << written;
    EXPECT_EQ(written.find("MainWindow"), std::string::npos) << written;
}

// The file's reader types a text of digits as a number: "1" (visible, maximized) comes back all the same.
TEST_F(LifecycleTest, WindowStatesOfDigitsComeBackFromTheSettingsFile) {
    ZorvGetGUI().setBackend(std::make_shared<test::UserBackend>());
    Application& app = makeApplication();
    app.prepareStartup();
    IWindowManager& windows = ZorvGetWindowManager();
    // Puts the states into the window manager as texts, without opening a window, so that shutdown
    // has something to write.
    const ObjectRef<ICStringDictionary> states = adoptRef(ZorvCreateCStringDictionary());
    states->setEntry("Host.size", "10,20,410,320");
    states->setEntry("Host.maximized", "1");
    windows.restoreWindowStates(*states);
    EXPECT_TRUE(app.shutdown());

    // Empties the window manager, so the value found below can have come from the file alone.
    // Restoring the settings must hand the states back to it without a further call.
    windows.reset();
    ASSERT_TRUE(XmlSettings::instance().restore());
    const ObjectRef<ICStringDictionary> restored = adoptRef(ZorvCreateCStringDictionary());
    windows.storeWindowStates(*restored);
    EXPECT_STREQ(restored->lookupValue("Host.maximized"), "1");
}

/** A theme that makes a plain view of every form. */
class PlainFormTheme final : public test::NamedImageTheme {
public:
    // Answers any form name with a plain view, so a window can be opened whatever form it is
    // registered with.
    IView* createView(const char*, IUnknown*) override {
        void* out = nullptr;
        ZorvGetPlugInManager().createInstance(kPlainViewClass, IView::iid, &out);
        return static_cast<IView*>(out);
    }
};

TEST_F(LifecycleTest, AWindowLeftOpenOpensAgainAtTheNextStart) {
    // The settings file keeps the state as the text "1", which its reader types as a number.
    ZorvGetGUI().setBackend(std::make_shared<test::UserBackend>());
    ZorvRegisterViewClasses();
    const auto theme = makeRef<PlainFormTheme>();
    IWindowManager& windows = ZorvGetWindowManager();
    // Registered unchanged in both runs, because the stored state has to find the window again by
    // its name.
    const WindowDescription probe{"Probe", "Probe", "Main", "", Rect{10, 20, 410, 320}};
    makeApplication().prepareStartup();
    windows.setTheme(theme.get());
    ASSERT_TRUE(windows.registerWindow(probe, nullptr));
    ASSERT_TRUE(windows.openWindow("Probe"));
    // Shutdown comes while the window is still open, and that is the state it writes. The
    // application is then destroyed to end the first run.
    ASSERT_TRUE(application->shutdown());
    destroyApplication();

    // Forgets the windows of the first run, as a new process would, and the theme has to be set
    // again afterwards.
    windows.reset();
    windows.setTheme(theme.get());
    makeApplication().prepareStartup();
    ASSERT_TRUE(windows.registerWindow(probe, nullptr));
    // Nothing opens the window by hand in this second run: start-up must do it from the stored
    // state, and it needs the window registered first.
    windows.startup(1);
    EXPECT_TRUE(windows.isWindowShown("Probe"));
    // Lets go of the window and its view while the local theme still exists.
    windows.reset();
}

TEST_F(LifecycleTest, ShutdownWithoutPreparedSettingsWritesNoSettingsFile) {
    // Settings never read here would replace the user's file with nothing.
    Application& app = makeApplication();
    XmlSettings& settings = XmlSettings::instance();
    std::string path;
    ASSERT_TRUE(toFilePath(settings.getFileUrl(), path));
    // Removed first, so that a file found after shutdown would have to be one that this shutdown
    // wrote.
    std::remove(path.c_str());
    EXPECT_TRUE(app.shutdown());
    EXPECT_FALSE(std::ifstream(path).good());
}

/** The user settings file's path, its inode and content (a save replaces the file), and the user settings
    read anew from a clean slate at the end. */
class SettingsFileTest : public test::ApplicationTest {
protected:
    // The settings file's place is the same for the whole program and not inside the home of the
    // single test, so its folder is created if needed and emptied before each test.
    void SetUp() override {
        test::ApplicationTest::SetUp();
        ASSERT_TRUE(toFilePath(XmlSettings::instance().getFileUrl(), path));
        folder = std::filesystem::path(path).parent_path().string();
        std::filesystem::create_directories(folder);
        clear();
    }
    // The order matters: the folder gets its write permission back first, because a test may have
    // taken it away and nothing could then be removed from it. The settings are reread once the
    // folder is empty, which clears what the test left in memory.
    void TearDown() override {
        ::chmod(folder.c_str(), 0755);
        clear();
        (void)XmlSettings::instance().restore(); // no file: nothing read, nothing left unread
        test::ApplicationTest::TearDown();
    }
    void clear() const {
        // With an error code the iterator does not throw on a missing folder but starts at its
        // end, so the loop does nothing.
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error))
            std::filesystem::remove(entry.path(), error);
    }
    void write(const std::string& content, mode_t mode) const {
        // The stream is a temporary that closes at the end of this statement, so the content is on
        // disk before the mode is changed, even to one that forbids opening.
        std::ofstream(path) << content;
        ::chmod(path.c_str(), mode);
    }
    // The inode tells a file left alone from one replaced by the same content, which the text by
    // itself could not. For a file that may not be opened the text is empty and the inode alone is
    // compared.
    std::string describe() const {
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) return "no file";
        std::ifstream file(path);
        std::stringstream content;
        content << file.rdbuf();
        return "inode " + std::to_string(info.st_ino) + ": " + content.str();
    }
    /** The texts of the alerts shown so far. */
    static std::vector<std::string> alerts() {
        // Puts the alert's number before its text, as in "1 Your settings could not be saved", so
        // one comparison covers both.
        std::vector<std::string> texts;
        for (const ShownUI& shown : ZorvGetHeadlessUI().getShown())
            if (shown.what == "alert") texts.push_back(std::to_string(shown.number) + " " + shown.text);
        return texts;
    }

    std::string path;
    std::string folder;
};

// Holds the font size 44, while the tests set 12 before the quit; the number found in the file
// then tells whether it was saved over.
constexpr const char* kStoredSettings =
    "<Settings name=\"Zadavu Test\" version=\"1\"><Section path=\"lyrics\">"
    "<Attributes fontSize=\"44\"/></Section></Settings>\n";

// A file the program could not take in is told in its window once it is up, besides the error output; one
// it could not even open stays as it is through the quit.
TEST_F(SettingsFileTest, ASettingsFileNotTakenInIsToldAtTheStartAndOneNotOpenedIsLeftAsItIs) {
    struct Case {
        const char* what;
        const char* content; // null: no file
        mode_t mode;
        std::string alert; // "%s": the file's path, "%b": where it was set aside
        bool leftAsItIs;
    };
    const Case cases[] = {
        {"no file", nullptr, 0, "", false},
        {"a readable file", kStoredSettings, 0644, "", false},
        {"a damaged file", "<Settings name=", 0644,
         "1 Your settings could not be read. The file was kept as \"%b\", and Zadavu Test starts with its "
         "default settings.",
         false},
        {"a file that cannot be opened", kStoredSettings, 0,
         "1 Your settings file \"%s\" cannot be opened. Zadavu Test starts with its default settings and "
         "leaves the file as it is: changes made now are not saved.",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row starts from an empty folder, so neither the file of the row before nor one set
        // aside as ".bad" is left.
        clear();
        ZorvGetHeadlessUI().reset();
        if (c.content) write(c.content, c.mode);
        // Taken after the mode is set and before the program touches the file.
        const std::string before = describe();
        Application& app = makeApplication();
        {
            test::PermissionBitsApply bits;
            app.prepareStartup();
        }
        // Loading happens in prepareStartup, but the alert is expected after this message, which
        // tells the application that its user interface is up.
        Message ready(MutableCString("uiInitialized"));
        app.notify(nullptr, ready);
        // Fills the marks in with this run's path. For the damaged file, "%b" becomes the path
        // followed by ".bad"; a text without a mark stays as it is, and an empty one means that no
        // alert is expected.
        std::string expected = c.alert;
        for (const auto& [mark, text] : {std::pair<std::string, std::string>{"%s", path},
                                         std::pair<std::string, std::string>{"%b", path + ".bad"}})
            if (const std::size_t at = expected.find(mark); at != std::string::npos)
                expected.replace(at, mark.size(), text);
        EXPECT_EQ(alerts(),
                  expected.empty() ? std::vector<std::string>{} : std::vector<std::string>{expected});

        // A value the user set meanwhile.
        XmlSettings::instance()
            .getAttributes(String("lyrics"))
            .setAttribute("fontSize", Variant(std::int32_t(12)));
        // Shutdown answers true in every row, also where it may not write the file.
        EXPECT_TRUE(app.shutdown());
        if (c.leftAsItIs) {
            // Same inode and same content: the value 12 set above must not have reached the file.
            EXPECT_EQ(describe(), before);
        } else {
            EXPECT_NE(describe().find("fontSize=\"12\""), std::string::npos) << describe();
        }
        EXPECT_EQ(alerts().size(), expected.empty() ? 0u : 1u) << "nothing more at the quit";
        // Ends this row's application, since the next row makes its own.
        destroyApplication();
    }
}

// A save that fails at the quit is told in the program's window, besides the error output.
TEST_F(SettingsFileTest, ASaveThatFailsAtTheQuitIsTold) {
    write(kStoredSettings, 0644);
    Application& app = makeApplication();
    app.prepareStartup();
    // The later comparison with this text shows that a failed save leaves the old file whole,
    // still with the font size 44.
    const std::string before = describe();
    XmlSettings::instance()
        .getAttributes(String("lyrics"))
        .setAttribute("fontSize", Variant(std::int32_t(12)));
    // Catches the error output from here on, because the failure must be told there as well as in
    // an alert.
    DebugCapture output;
    ::chmod(folder.c_str(), 0555); // a folder that takes no new file
    {
        test::PermissionBitsApply bits;
        // The file itself may be written, but a save puts a new file in its place, and the folder
        // takes none. Shutdown still answers true, so the alert is how the user learns of it.
        EXPECT_TRUE(app.shutdown());
    }
    EXPECT_EQ(describe(), before);
    EXPECT_EQ(alerts(), std::vector<std::string>{"1 Your settings could not be saved to \"" + path +
                                                 "\". The file keeps the settings saved before."});
    EXPECT_NE(output.output().find("The user settings could not be saved"), std::string::npos)
        << output.output();
}

TEST_F(LifecycleTest, PrepareStartupLoadsTheStringTableTheDestructorDrops) {
    Application& app = makeApplication();
    EXPECT_EQ(app.getStringTable(), nullptr);
    app.prepareStartup();
    ASSERT_NE(app.getStringTable(), nullptr);
    // Asks the table for its translating interface; the reference gained belongs to this test, so
    // it is adopted.
    ObjectRef<IStringTable> table = adoptRef(tz::queryInterface<IStringTable>(app.getStringTable()));
    ASSERT_TRUE(table);
    std::string text;
    table->translate("Application", "Quit $APPNAME", text); // the variables of collectVariables
    EXPECT_EQ(text, "Quit Zadavu Test");
    EXPECT_NE(getTranslator(), nullptr);
    // The translator is process-wide, so the destructor has to withdraw it together with the
    // table.
    destroyApplication();
    EXPECT_EQ(getTranslator(), nullptr);
}

TEST_F(LifecycleTest, WelcomeAndScriptLinesReachTheSystemLoggerAndConsole) {
    // Starts from an empty logger and console and, at the end, leaves them empty for later tests.
    ZorvResetLoggerAndConsole();
    Application& app = makeApplication();
    EXPECT_TRUE(app.startup());
    ObjectRef<ScriptErrorReporter> reporter = test::make(new ScriptErrorReporter);
    getFrameworkServices().isMainThread = [] { return false; }; // the console only
    AlertEvent error(String("x"), AlertEvent::kWarning);
    error.file = String("a.js");
    error.line = 3;
    reporter->reportError(error);
    AlertRecord record;
    // Start-up may have written to the console too, so the reporter's line is read as the last
    // record. Its message is put together from the kind, file, line and text of the event.
    ASSERT_TRUE(ZorvGetConsole().getRecord(ZorvGetConsole().countRecords() - 1, record));
    EXPECT_EQ(record.message, "Scripting Warning: File: a.js Line: 3: x");
    EXPECT_EQ(record.type, AlertRecord::kWarning);
    ZorvResetLoggerAndConsole();
}

/** Counts the user-interface call and records the menus it is asked to extend. */
class ObservingApplication : public Application {
public:
    using Application::Application;
    // Counts the call and does not pass it on to the base class.
    void onUserInterfaceReady() override { readyCalls++; }
    tresult extendMenu(IMenu* menu, const char* name) override {
        // A null name is noted as an empty text, since a string may not be made from a null
        // pointer. The call then goes on to the base class, so its real work is still checked.
        extended.push_back(name ? name : "");
        return Application::extendMenu(menu, name);
    }
    int readyCalls = 0;
    std::vector<std::string> extended;
};

TEST_F(LifecycleTest, UserInterfaceReadyUnlessQuittingOrRestarting) {
    struct Case {
        const char* what;
        bool quitting;
        bool restarting;
        int calls;
    };
    const Case cases[] = {
        {"ready", false, false, 1},
        {"quitting", true, false, 0},
        {"restarting", false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Undoes the quit of the row before, which would otherwise hold back the call in the
        // "restarting" row for the wrong reason.
        ZorvResetGUI();
        destroyApplication();
        ObservingApplication& app = makeApplication<ObservingApplication>();
        if (c.quitting) ZorvGetGUI().quit(0);
        // Written in each row, also as false, so no row takes the flag over from another.
        RootComponent::instance().setRestartRequested(c.restarting);
        Message message(MutableCString("uiInitialized"));
        app.notify(nullptr, message);
        EXPECT_EQ(app.readyCalls, c.calls);
    }
}

TEST_F(LifecycleTest, MenusOfParametersAreExtendedByName) {
    ObservingApplication& app = makeApplication<ObservingApplication>();
    // The parameter's name is what the application passes on as the name of the menu to extend.
    ObjectRef<Parameter> parameter = test::make(new Parameter(MutableCString("applicationMenu")));
    ObjectRef<IMenu> menu = adoptRef(ZorvCreateMenu());
    Variant argument;
    argument.setObject(static_cast<IScriptable*>(parameter.get())); // not a menu: ignored
    Message notMenu(MutableCString("extendMenu"), argument);
    app.notify(static_cast<ISubject*>(parameter.get()), notMenu);
    EXPECT_TRUE(app.extended.empty());

    // A menu travels as its IUnknown.
    VariantData data;
    data.type = VariantData::kObject;
    // The menu is no IScriptable, so its address is put into the object field unchanged. A
    // receiver must ask it for its real interface before using it.
    data.object = reinterpret_cast<IScriptable*>(menu.get());
    Message withMenu(MutableCString("extendMenu"), Variant::borrowing(data));
    app.notify(static_cast<ISubject*>(parameter.get()), withMenu);
    app.notify(nullptr, withMenu); // no parameter sends it: ignored
    // Two messages carried the menu, but the one without a sending parameter must not count, so
    // there is one entry.
    EXPECT_EQ(app.extended, std::vector<std::string>{"applicationMenu"});
    EXPECT_EQ(menu->countItems(), 0); // no "appmenu.xml" is shipped
}

TEST_F(LifecycleTest, ConfigurationPropertyAndOptionPagesByName) {
    Application& app = makeApplication();
    Variant configuration;
    EXPECT_TRUE(app.getProperty(configuration, "Configuration"));
    EXPECT_NE(configuration.asObject(), nullptr);

    auto* page = new UserOption(String("TestPage"));
    ASSERT_TRUE(Application::getUserOptionList().getMainList().addOption(page));
    // A page is not added to the application itself; the prefix "UserOption." sends the lookup to
    // the option list, and an unknown page name gives null.
    EXPECT_EQ(app.lookupChild(String("UserOption.TestPage")), static_cast<IObjectNode*>(page));
    EXPECT_EQ(app.lookupChild(String("UserOption.Missing")), nullptr);
    EXPECT_NE(app.lookupChild(String("ApplicationSpecifics")), nullptr);
    // The list is static and this fixture does not empty it, so the test removes its own page.
    Application::getUserOptionList().getMainList().removeAll();
}

TEST_F(LifecycleTest, OptionPagesAreChildrenForEveryLookup) {
    Application& app = makeApplication();
    auto* page = new UserOption(String("AuditPage"));
    ASSERT_TRUE(Application::getUserOptionList().getMainList().addOption(page));
    // Gives the page a child, so that a path can be followed through the page and not just to it.
    ASSERT_TRUE(page->addChild(new Component(String("detail"))));
    IObjectNode* detail = page->findChild(String("detail"));
    RootComponent& root = RootComponent::instance();
    struct Case {
        const char* what;
        const IObjectNode* from;
        const char* path;
        const IObjectNode* expected;
    };
    const Case cases[] = {
        {"a child name", &app, "UserOption.AuditPage", page},
        {"a path from the root", &root, "Application/UserOption.AuditPage", page},
        {"below the page", &root, "Application/UserOption.AuditPage/detail", detail},
        {"a missing page", &root, "Application/UserOption.Missing", nullptr},
        {"no page name", &app, "UserOption.", nullptr},
        {"an ordinary child", &root, "Application/ApplicationSpecifics", app.getSpecifics()},
    };
    // The same page must be found from the application by name and from the root by path. The bare
    // prefix "UserOption." names no page and gives null, and children that are not pages are still
    // found in the ordinary way.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.from->lookupChild(String(c.path)), c.expected);
    }
    // These two calls are further ways to the same objects and must agree with lookupChild.
    EXPECT_EQ(app.findChildNode(String("UserOption.AuditPage")), static_cast<IObjectNode*>(page));
    EXPECT_EQ(app.lookupComponent(String("UserOption.AuditPage/detail")), detail);
    Application::getUserOptionList().getMainList().removeAll();
}

} // namespace
} // namespace tz
