/*
 * Checks the standard option pages: content folder, auto save, slider mode, display scaling and
 * hardware acceleration. The pages read their state from global services, so a test first arranges
 * these, with fake plug-in factories, framework configuration values or temporary system folders,
 * and then creates the page. It next sets a parameter or sends a message and looks at what came
 * out: the parameter's value, the stored setting, or the restart texts that an observer on
 * "Zorv.Application" collects once the signal handler is pumped. The fixtures put the global state
 * back afterwards.
 */
#include "framework/application/options/StandardOptions.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/messages/NamedSubject.h"
#include "foundation/storage/settings/XmlSettings.h"
#include "foundation/storage/url/Url.h"
#include "framework/application/parameters/IListParameter.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/application/parameters/testing/ParamTesting.h"
#include "framework/application/paths/PathSelector.h"
#include "platform/base/Counted.h"
#include "platform/gui/services/FrameworkConfiguration.h"
#include "platform/gui/services/Services.h"
#include "platform/gui/views/testing/GUITestFixture.h"
#include "platform/system/files/FileSystem.h"
#include "platform/system/packages/SystemFolders.h"
#include "platform/system/packages/testing/Environment.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/system/threads/SignalHandler.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace tz {
namespace {

/** Service stand-ins with the states a test gives. */
struct ServiceState {
    // The mode in force, as opposed to dpiChosen, which is what has been chosen. The page compares
    // a new choice with the mode in force to decide on a restart request.
    bool dpiAware = false;
    bool dpiChosen = false;
    bool accelerationSupported = true;
    bool accelerationEnabled = true;
    // The fakes' setters append here and leave the flags above alone, so the state in force stays
    // the same during a test, as it would until a restart.
    std::vector<bool> dpiSet;
    std::vector<bool> accelerationSet;
};

// Answers from the fixture's ServiceState by reference. However many instances the factory makes,
// they share one state, and a test can change the answers after registering the factory.
class FakeDpi : public Counted<IDpiAwareness> {
public:
    explicit FakeDpi(ServiceState& state) : state(state) {}
    bool isDpiAware() const override { return state.dpiAware; }
    void setDpiAwarenessEnabled(bool enabled) override { state.dpiSet.push_back(enabled); }
    bool isDpiAwarenessEnabled() const override { return state.dpiChosen; }
    ServiceState& state;
};

// Works like FakeDpi on the same shared state. It reports one flag both as enabled and as chosen,
// so with this fake the two cannot differ.
class FakeGraphics : public Counted<IGraphicsEngine> {
public:
    explicit FakeGraphics(ServiceState& state) : state(state) {}
    bool isHardwareAccelerationSupported() const override { return state.accelerationSupported; }
    bool isHardwareAccelerationEnabled() const override { return state.accelerationEnabled; }
    void setHardwareAccelerationEnabled(bool enabled) override { state.accelerationSet.push_back(enabled); }
    bool isHardwareAccelerationChosen() const override { return state.accelerationEnabled; }
    ServiceState& state;
};

// The texts are compared with $APPNAME still in place. A request consists of this sentence,
// followed where needed by a blank line and one of the longer notes below.
const char kDpiText[] = "High DPI Mode will be changed next time you start $APPNAME.";
const char kDpiOn[] =
    "Please note that third-party plug-ins will appear smaller if they do not support scaling.";
const char kDpiOff[] =
    "Please note that the user interface of $APPNAME will appear blurry on high resolution "
    "screens. Use this option only for downwards compatibility with older third-party plug-ins.";
const char kGraphicsText[] = "Graphics settings will be applied next time you start $APPNAME.";
const char kGraphicsOff[] =
    "Turning off hardware acceleration will slow down the user interface of $APPNAME and is "
    "not recommended for regular use. Use this option only for downwards compatibility with "
    "older third-party plug-ins.";

class StandardOptionsTest : public ::testing::Test {
protected:
    // The option classes are registered here so that pages can be created by class name. The
    // observer comes last, after the signal handler has been reset.
    void SetUp() override {
        ZorvResetSignalHandler();
        ZorvResetFrameworkConfiguration();
        registerStandardOptionClasses();
        addNamedObserver("Zorv.Application", restarts.get());
    }
    // The real services must come back before the fixture goes away, because the fake factories
    // hold a pointer to it.
    void TearDown() override {
        removeNamedObserver("Zorv.Application", restarts.get());
        useRealServices();
        ZorvResetFrameworkConfiguration();
        ZorvResetSignalHandler();
    }

    /** Services answered by the fakes (or missing). */
    void useFakeServices(bool present) {
        // Existing factories are removed first, so the fakes replace the real services. With
        // present false nothing is registered afterwards, and a page finds neither service.
        IPlugInManager& manager = ZorvGetPlugInManager();
        manager.unregisterFactory(kDpiAwarenessClass);
        manager.unregisterFactory(kGraphicsEngineClass);
        if (!present) return;
        // The factory captures the fixture, so it may be called only while the fixture exists;
        // useRealServices removes it in TearDown.
        manager.registerFactory(kDpiAwarenessClass, [this]() -> IUnknown* {
            return static_cast<IDpiAwareness*>(new FakeDpi(state));
        });
        manager.registerFactory(kGraphicsEngineClass, [this]() -> IUnknown* {
            return static_cast<IGraphicsEngine*>(new FakeGraphics(state));
        });
    }
    // Also correct for tests that did not install fakes: both factories are taken out first,
    // whichever they are, and then registered anew.
    static void useRealServices() {
        IPlugInManager& manager = ZorvGetPlugInManager();
        manager.unregisterFactory(kDpiAwarenessClass);
        manager.unregisterFactory(kGraphicsEngineClass);
        ZorvRegisterServiceClasses();
    }
    /** The restart texts posted so far (after a pump). */
    std::vector<std::string> postedRestarts() {
        ZorvGetSignalHandler().pump();
        // Copied before the record is cleared, so a loop that calls this once per case sees just
        // the texts of that case.
        std::vector<std::string> texts = restarts->arguments;
        restarts->messages.clear();
        restarts->arguments.clear();
        return texts;
    }
    static void set(UserOption& page, std::int32_t tag, std::int32_t value) {
        page.getParams().findParameterByTag(tag)->setValue(Variant(value), true);
    }
    static std::int32_t valueOf(UserOption& page, std::int32_t tag) {
        return page.getParams().findParameterByTag(tag)->getValue().asInt();
    }

    ServiceState state;
    ObjectRef<test::RecordingObserver> restarts = makeRef<test::RecordingObserver>();
};

// The first three pages carry their class name as their name, while the scaling and graphics pages
// have an empty one; their form names still tell them apart. Two pages share the title
// "Locations\nUser Data".
TEST_F(StandardOptionsTest, PagesAreMadeByNameWithTheirNamesTitlesAndForms) {
    struct Case {
        const char* className;
        const char* name;
        const char* title;
        const char* form;
    };
    const std::vector<Case> cases = {
        {"ContentLocationOption", "ContentLocationOption", "Locations\nUser Data",
         "Zorv/ContentLocationOption"},
        {"AutoSaveOption", "AutoSaveOption", "Locations\nUser Data", "Zorv/AutoSaveOption"},
        {"UserInterfaceOption", "UserInterfaceOption", "General", "Zorv/UserInterfaceOption"},
        {"DpiAwarenessOption", "", "General", "Zorv/DpiAwarenessOption"},
        {"GraphicsEngineOption", "", "General", "Zorv/GraphicsEngineOption"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        ObjectRef<Object> made = adoptRef(ClassList::instance().createObject(c.className));
        // An unknown class name gives a null object, which is passed on as a null page so that the
        // assertion reports it instead of a crash.
        auto* page = made ? unknown_cast<UserOption>(made->asUnknown()) : nullptr;
        ASSERT_TRUE(page);
        EXPECT_EQ(page->getName().toUTF8(), c.name);
        EXPECT_EQ(page->getTitle().toUTF8(), c.title);
        EXPECT_STREQ(page->getFormName().str(), c.form);
    }
}

TEST_F(StandardOptionsTest, ScalingIsShownAsARoundedPercentage) {
    struct Case {
        float factor;
        const char* text;
    };
    // The two values near 1 pin the rounding: 0.994 is 99.4 percent and becomes 99%, while 0.995
    // is 99.5 percent and becomes 100%.
    for (const Case& c : {Case{1.0f, "100%"}, Case{1.25f, "125%"}, Case{1.5f, "150%"}, Case{0.994f, "99%"},
                          Case{0.995f, "100%"}, Case{2.0f, "200%"}}) {
        EXPECT_EQ(DpiAwarenessOption::scalingText(c.factor).toUTF8(), c.text) << c.factor;
    }
    auto page = makeRef<DpiAwarenessOption>();
    EXPECT_EQ(page->getParams().findParameter("scaling")->getValue().asString().toUTF8(), "100%");
    Variant result;
    // The argument is a number where a view is expected. The call still succeeds and the text
    // falls back to that of factor 1.0.
    Message changed(MutableCString("dpiChanged"), Variant(std::int32_t{0}));
    EXPECT_TRUE(page->invokeMethod(result, changed));
    EXPECT_EQ(page->getParams().findParameter("scaling")->getValue().asString().toUTF8(), "100%")
        << "no view: the factor 1.0";
}

// In the first case the mode in force is off. Choosing 1 differs from it and posts the text with
// the "on" note; choosing 0 matches it again and posts nothing. So two choices give one text. The
// second case mirrors this with the "off" note.
TEST_F(StandardOptionsTest, TheDpiPageAsksForARestartOnlyForAChangeFromTheStateInForce) {
    struct Case {
        const char* what;
        bool aware;
        std::vector<std::int32_t> choices;
        std::vector<std::string> texts;
    };
    const std::vector<Case> cases = {
        {"on, then back off", false, {1, 0}, {std::string(kDpiText) + "\n\n" + kDpiOn}},
        {"off, then back on", true, {0, 1}, {std::string(kDpiText) + "\n\n" + kDpiOff}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        useFakeServices(true);
        // Must come before the page is made, which takes its starting value from the state. It
        // also empties the recorded calls, so the count below starts at 0.
        state = ServiceState();
        state.dpiAware = c.aware;
        state.dpiChosen = c.aware;
        auto page = makeRef<DpiAwarenessOption>();
        EXPECT_EQ(valueOf(*page, DpiAwarenessOption::kEnabledTag), c.aware ? 1 : 0);
        Variant aware;
        EXPECT_TRUE(page->getProperty(aware, "isDpiAware"));
        EXPECT_EQ(aware.asInt(), c.aware ? 1 : 0);
        for (const std::int32_t choice : c.choices)
            set(*page, DpiAwarenessOption::kEnabledTag, choice);
        EXPECT_EQ(postedRestarts(), c.texts);
        // Both choices reach the service, including the one that returns to the state in force and
        // needs no restart.
        EXPECT_EQ(state.dpiSet.size(), c.choices.size());
    }
}

TEST_F(StandardOptionsTest, TheGraphicsPageAsksForARestartWithTheLongerTextWhenTurnedOff) {
    struct Case {
        const char* what;
        bool present;
        bool supported;
        bool enabled;
        std::int32_t startValue;
        bool editable;
        std::int32_t choice;
        std::vector<std::string> texts;
    };
    // Without support the page starts at 0 and is locked, even though the engine reports
    // acceleration as enabled, and setting 1 posts nothing. Without a service it starts at 1 and
    // is locked too, but setting 0 still posts the longer text. In that last case no fake exists,
    // so its supported and enabled flags are not read.
    const std::vector<Case> cases = {
        {"switched on", true, true, false, 0, true, 1, {kGraphicsText}},
        {"switched off", true, true, true, 1, true, 0, {std::string(kGraphicsText) + "\n\n" + kGraphicsOff}},
        {"unsupported", true, false, true, 0, false, 1, {}},
        {"no service, switched off",
         false,
         false,
         false,
         1,
         false,
         0,
         {std::string(kGraphicsText) + "\n\n" + kGraphicsOff}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        useFakeServices(c.present);
        state = ServiceState();
        state.accelerationSupported = c.supported;
        state.accelerationEnabled = c.enabled;
        auto page = makeRef<GraphicsEngineOption>();
        IParameter* enabled = page->getParams().findParameterByTag(GraphicsEngineOption::kEnabledTag);
        EXPECT_EQ(enabled->getValue().asInt(), c.startValue);
        // The parameter's isEnabled tells whether the control can be edited; whether acceleration
        // is on is the parameter's value, checked above.
        EXPECT_EQ(enabled->isEnabled(), c.editable);
        set(*page, GraphicsEngineOption::kEnabledTag, c.choice);
        EXPECT_EQ(postedRestarts(), c.texts);
    }
}

// Differs from the graphics page, which still posts a text when its service is missing: here
// switching on leaves no trace, and the property answers 0 rather than failing.
TEST_F(StandardOptionsTest, WithoutTheDpiServiceThePageIsOffAndIgnoresChanges) {
    useFakeServices(false);
    auto page = makeRef<DpiAwarenessOption>();
    EXPECT_EQ(valueOf(*page, DpiAwarenessOption::kEnabledTag), 0);
    Variant aware;
    EXPECT_TRUE(page->getProperty(aware, "isDpiAware"));
    EXPECT_EQ(aware.asInt(), 0);
    set(*page, DpiAwarenessOption::kEnabledTag, 1);
    EXPECT_TRUE(postedRestarts().empty());
}

TEST_F(StandardOptionsTest, AutoSaveStartsOffWithThirtySecondsAndNothingToApply) {
    auto page = makeRef<AutoSaveOption>();
    // The page is opened before its elements are read, as it would be for a user. Opening must not
    // count as a change, which the last check confirms.
    page->opened();
    ASSERT_EQ(page->countElements(), 2);
    IParameter* enabled = page->getElement(0)->getParameter();
    IParameter* period = page->getElement(1)->getParameter();
    EXPECT_STREQ(enabled->getName().str(), "Application.AutoSaver.enabled");
    EXPECT_STREQ(period->getName().str(), "Application.AutoSaver.period");
    EXPECT_EQ(enabled->getValue().asInt(), 0);
    EXPECT_EQ(period->getValue().asInt(), 30);
    // The default of 30 is also the lower limit, so the period can be raised, up to 3600, but not
    // lowered from its starting value.
    EXPECT_EQ(period->getMin().asInt(), 30);
    EXPECT_EQ(period->getMax().asInt(), 3600);
    EXPECT_FALSE(page->needsApply());
}

// The list has two entries, 0 for Touch and 1 for Jump, but the configuration may hold 2, which is
// shown as Jump. Applying the page without a real choice must not turn that 2 into a 1.
TEST_F(StandardOptionsTest, TheSliderModeTheListCannotShowIsKeptUntilTheUserPicksOne) {
    struct Case {
        const char* what;
        std::int32_t stored; // -1: nothing stored
        std::int32_t picked; // -1: nothing picked
        bool needsApply;
        std::int32_t storedAfter;
    };
    // With 2 stored, picking 1 is picking the entry already shown, so nothing needs applying and 2
    // stays. Picking 0 is a change, and apply then writes 0.
    const std::vector<Case> cases = {
        {"the shell's mode 2, confirmed", 2, -1, false, 2},
        {"the shell's mode 2, then Touch", 2, 0, true, 0},
        {"the shell's mode 2, the entry shown (Jump) picked again", 2, 1, false, 2},
        {"Jump stored, Touch picked", 1, 0, true, 0},
        {"Touch stored, confirmed", 0, -1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the mode stored by the previous case before the next one is set. This has to
        // happen before the page is made and opened.
        ZorvResetFrameworkConfiguration();
        if (c.stored >= 0)
            ZorvGetFrameworkConfiguration().setValue("GUI.Controls.Slider", "mode", Variant(c.stored));
        auto page = makeRef<UserInterfaceOption>();
        page->opened();
        IParameter* mode = page->getElement(0)->getParameter();
        EXPECT_STREQ(mode->getName().str(), "GUI.Controls.Slider.mode");
        if (c.picked >= 0) mode->setValue(Variant(c.picked), true);
        EXPECT_EQ(page->needsApply(), c.needsApply);
        // Apply reports success even when there is nothing to write; the stored value below shows
        // whether it was touched.
        EXPECT_TRUE(page->apply());
        Variant stored;
        ASSERT_TRUE(ZorvGetFrameworkConfiguration().getValue(stored, "GUI.Controls.Slider", "mode"));
        EXPECT_EQ(stored.asInt(), c.storedAfter);
    }
    auto page = makeRef<UserInterfaceOption>();
    ObjectRef<IListParameter> list =
        adoptRef(tz::queryInterface<IListParameter>(page->getElement(0)->getParameter()));
    ASSERT_TRUE(list);
    String title;
    // Passing a value to toString yields the title of that entry without selecting it.
    page->getElement(0)->getParameter()->toString(title, Variant(0));
    EXPECT_EQ(title.toUTF8(), "Touch");
    page->getElement(0)->getParameter()->toString(title, Variant(1));
    EXPECT_EQ(title.toUTF8(), "Jump");
}

class DpiPageInAWindow : public test::GUITest {};

TEST_F(DpiPageInAWindow, TheScalingFollowsTheWindowOfTheViewGiven) {
    // This fixture derives from the GUI one, not from StandardOptionsTest, so the option classes
    // have to be registered here.
    registerStandardOptionClasses();
    struct Case {
        float scale;
        const char* text;
    };
    for (const Case& c : {Case{1.5f, "150%"}, Case{2.0f, "200%"}, Case{1.0f, "100%"}}) {
        ObjectRef<IView> window = makeWindow(Rect(0, 0, 100, 80), c.scale);
        // The message carries this child, not the window, so the page has to get from the view to
        // the scale of the window around it. A scale of 1.5 must read "150%".
        ObjectRef<IView> child = makeView(Rect(10, 10, 50, 40));
        ASSERT_TRUE(window->addChild(child.get()));
        auto page = makeRef<DpiAwarenessOption>();
        Variant view;
        view.setObject(reinterpret_cast<IScriptable*>(static_cast<IUnknown*>(child.get())));
        Message changed(MutableCString("dpiChanged"), view);
        Variant result;
        EXPECT_TRUE(page->invokeMethod(result, changed));
        EXPECT_EQ(page->getParams().findParameter("scaling")->getValue().asString().toUTF8(), c.text)
            << c.scale;
    }
}

// Adds a private set of folders to the standard fixture: the current content folder, one to choose
// and one without write permission. The content folder and the page's settings are pointed there,
// so the tests leave the user's own untouched.
class ContentPage : public StandardOptionsTest {
protected:
    void SetUp() override {
        StandardOptionsTest::SetUp();
        ASSERT_TRUE(home.home.isValid());
        for (const char* folder : {"/content", "/chosen", "/locked"})
            ASSERT_TRUE(ZorvGetFileSystem().createFolder((home.home.path + folder).c_str()));
        // Mode 0555 leaves the folder readable but takes away write permission, so it exists and
        // yet must be refused.
        ASSERT_EQ(::chmod((home.home.path + "/locked").c_str(), 0555), 0);
        ZorvSetSystemFolder(fourCC("Cont"), (home.home.path + "/content").c_str());
        settings = makeRef<XmlSettings>(String("ContentTest"));
        // Set on the class rather than on a page, so it outlasts any single page and has to be
        // taken back in TearDown.
        ContentLocationOption::setSettings(settings.get());
    }
    void TearDown() override {
        // Undoes SetUp in reverse order, with the base fixture last. Passing null for the system
        // folder drops the path set for the test.
        ContentLocationOption::setSettings(nullptr);
        ZorvSetSystemFolder(fourCC("Cont"), nullptr);
        ::chmod((home.home.path + "/locked").c_str(), 0755);
        StandardOptionsTest::TearDown();
    }
    // Names start with a slash because they are appended directly to the home path, as in
    // "/chosen". The result is marked as a folder, not a file.
    Url folder(const char* name) const {
        Url url;
        url.fromPosixPath((home.home.path + name).c_str(), Url::kFolder);
        return url;
    }
    // Asks the system folder service rather than the page, so the tests see what the rest of the
    // program would get.
    static std::string content() {
        std::string folder;
        ZorvGetSystemFolder(fourCC("Cont"), folder);
        return folder;
    }

    test::ConfigurationHome home{"ContentPageTest"};
    ObjectRef<XmlSettings> settings;
};

/** The dragged items of a drop: one location. */
class OneItem : public Counted<IDragItems> {
public:
    explicit OneItem(IUnknown* item) : item(item) {}
    std::int32_t countItems() const override { return 1; }
    // The index can be ignored since there is just one item.
    IUnknown* getItem(std::int32_t) const override { return item.get(); }
    ObjectRef<IUnknown> item;
};

/** Writes down the folders the system information channel tells of as the new content folder. */
class ContentFollower : public Counted<IObserver> {
public:
    void notify(ISubject*, IMessage& message) override {
        // Other messages may arrive on the same channel and must not be counted as folder changes.
        if (message.getID() != MutableCString(ContentLocationOption::kContentLocationChanged)) return;
        const Url* url =
            message.getArgCount() > 0 ? unknown_cast<Url>(message.getArg(0).asUnknown()) : nullptr;
        char path[1024];
        // A missing argument, one that is not a Url, or a path that cannot be converted is
        // recorded as "?", so a malformed message fails the comparison instead of going unnoticed.
        folders.push_back(url && url->toPosixPath(path, sizeof path) ? std::string(path) : std::string("?"));
    }
    std::vector<std::string> folders;
};

// A drop takes effect without apply: the system folder changes, the channel is told once, and the
// settings file is written. Hence needsApply is false afterwards.
TEST_F(ContentPage, ADroppedFolderBecomesTheContentFolderAndIsWrittenAtOnce) {
    auto follower = makeRef<ContentFollower>();
    addNamedObserver(ContentLocationOption::kSystemInformationChannel, follower.get());
    auto page = makeRef<ContentLocationOption>();
    PathSelector* selector = page->getSelector();
    ASSERT_TRUE(selector);
    EXPECT_EQ(selector->getName().toUTF8(), "ContentPath");
    EXPECT_TRUE(selector->getPath().equals(folder("/content")));

    // The Url made here is a temporary that ends with the statement; the reference held by the
    // OneItem keeps it alive for the drop.
    auto chosen = makeRef<OneItem>(makeRef<Url>(folder("/chosen"))->asUnknown());
    EXPECT_TRUE(selector->insertData(static_cast<IDragItems*>(chosen.get())));
    EXPECT_EQ(content(), home.home.path + "/chosen");
    removeNamedObserver(ContentLocationOption::kSystemInformationChannel, follower.get());
    EXPECT_EQ(follower->folders, std::vector<std::string>{home.home.path + "/chosen"})
        << "told once, of the folder";
    EXPECT_FALSE(page->needsApply());
    std::string file;
    // The settings file lies in the "Apps" system folder and is named after the XmlSettings
    // object, ContentTest.
    ASSERT_TRUE(ZorvGetSystemFolder(fourCC("Apps"), file));
    file += "/ContentTest.settings";
    EXPECT_TRUE(ZorvGetFileSystem().fileExists(file.c_str())) << "written without pressing apply";

    // Kept for the next start.
    ZorvSetSystemFolder(fourCC("Cont"), nullptr);
    // The path set by the drop was cleared just before, so "/chosen" can come back only from the
    // saved settings.
    ContentLocationOption::restoreContentLocation();
    EXPECT_EQ(content(), home.home.path + "/chosen");
}

TEST_F(ContentPage, OnlyAnExistingWritableLocalFolderIsTaken) {
    struct Case {
        const char* what;
        const char* name;
    };
    // One folder exists but cannot be written, the other does not exist at all; both have to be
    // turned down.
    for (const Case& c : {Case{"write-protected", "/locked"}, Case{"missing", "/missing"}}) {
        SCOPED_TRACE(c.what);
        auto page = makeRef<ContentLocationOption>();
        auto dropped = makeRef<OneItem>(makeRef<Url>(folder(c.name))->asUnknown());
        EXPECT_FALSE(page->getSelector()->canInsertData(static_cast<IDragItems*>(dropped.get())));
        // Dropping must refuse on its own as well, since a caller may not have asked canInsertData
        // first. The content folder then stays as SetUp left it.
        EXPECT_FALSE(page->getSelector()->insertData(static_cast<IDragItems*>(dropped.get())));
        EXPECT_EQ(content(), home.home.path + "/content");
    }
}

} // namespace
} // namespace tz
