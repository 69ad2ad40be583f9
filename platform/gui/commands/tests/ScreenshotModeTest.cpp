// The screenshot mode: which arguments turn it on, and the pictures it writes of a running program's
// windows (names, scales, pages) before it asks the run loop to quit.
#include "platform/gui/commands/ScreenshotMode.h"
#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/commands/WindowManager.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/graphics/testing/BitmapTesting.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/testing/GUITestFixture.h"
#include "platform/system/core/SystemTicks.h"
#include "platform/system/core/testing/DebugCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace tz {
namespace {

struct FolderCase {
    const char* what;
    std::vector<std::string> arguments;
    // Null stands for a variable that is not set. The cases expect an empty text to behave the
    // same way and leave the mode off.
    const char* environment;
    std::string folder;
    // The arguments left over once the option, and the folder if it stood apart, have been taken
    // out. The program goes on with these, so their order must hold.
    std::vector<std::string> kept;
};

std::ostream& operator<<(std::ostream& out, const FolderCase& c) { return out << c.what; }

class ScreenshotFolder : public testing::TestWithParam<FolderCase> {};

TEST_P(ScreenshotFolder, TakenFromTheArgumentsElseTheEnvironment) {
    const FolderCase& c = GetParam();
    // The call edits the list it is given, so it works on a copy and the case itself stays
    // constant.
    std::vector<std::string> arguments = c.arguments;
    EXPECT_EQ(ZorvTakeScreenshotFolder(arguments, c.environment), c.folder);
    EXPECT_EQ(arguments, c.kept);
}

// The folder may follow "=" or be the next argument, but a next argument that begins like an
// option is left in place: "--screenshots --demo" gives the default folder and keeps "--demo". The
// first argument is skipped, being the program path, and an argument wins over the environment.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenshotFolder,
    testing::Values(
        FolderCase{"equals form",
                   {"zadavu", "--screenshots=/tmp/shots", "song.x"},
                   nullptr,
                   "/tmp/shots",
                   {"zadavu", "song.x"}},
        FolderCase{"folder as next argument",
                   {"zadavu", "--screenshots", "out", "song.x"},
                   nullptr,
                   "out",
                   {"zadavu", "song.x"}},
        FolderCase{
            "no folder means the default", {"zadavu", "--screenshots"}, nullptr, "screenshots", {"zadavu"}},
        FolderCase{"an option after it is no folder",
                   {"zadavu", "--screenshots", "--demo"},
                   nullptr,
                   "screenshots",
                   {"zadavu", "--demo"}},
        FolderCase{"empty equals form means the default",
                   {"zadavu", "--screenshots="},
                   nullptr,
                   "screenshots",
                   {"zadavu"}},
        FolderCase{"environment", {"zadavu", "song.x"}, "from-env", "from-env", {"zadavu", "song.x"}},
        FolderCase{
            "argument before environment", {"zadavu", "--screenshots=arg"}, "from-env", "arg", {"zadavu"}},
        FolderCase{"empty environment is off", {"zadavu"}, "", "", {"zadavu"}},
        FolderCase{"nothing is off", {"zadavu", "song.x"}, nullptr, "", {"zadavu", "song.x"}},
        FolderCase{
            "the program path is never the option", {"--screenshots=x"}, nullptr, "", {"--screenshots=x"}}),
    test::CaseName{});

struct FileNameCase {
    const char* what;
    std::string window;
    std::string page;
    int scale;
    std::string file;
};

std::ostream& operator<<(std::ostream& out, const FileNameCase& c) { return out << c.what; }

class ScreenshotFileName : public testing::TestWithParam<FileNameCase> {};

// Window and page names become part of a path, so a slash or a leading dot in them must not lead
// into another folder or make a hidden file.
TEST_P(ScreenshotFileName, StaysInsideTheFolder) {
    const FileNameCase& c = GetParam();
    EXPECT_EQ(ScreenshotMode::fileName(c.window, c.page, c.scale), c.file);
}

// Slashes turn into "-", and a name that begins with a dot gets "_" in front: "../.." becomes
// "..-.." and then "_..-..". An empty window name becomes "_", so a file name does not begin at
// the "@".
INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenshotFileName,
    testing::Values(FileNameCase{"window only", "StartPage", "", 1, "StartPage@1x.png"},
                    FileNameCase{"window and page", "Host", "Mixer", 2, "Host-Mixer@2x.png"},
                    FileNameCase{"slashes", "UC/Editor", "a/b", 1, "UC-Editor-a-b@1x.png"},
                    FileNameCase{"climbing", "../..", "", 1, "_..-..@1x.png"},
                    FileNameCase{"hidden", ".hidden", "", 2, "_.hidden@2x.png"},
                    FileNameCase{"empty window", "", "", 1, "_@1x.png"}),
    test::CaseName{});

/** A controller that draws the colour of the page it shows. */
class PagedController final : public test::RecordingViewController, public IWindowPages {
public:
    // Needs at least one page, because the first one's colour is the fill until another page is
    // shown.
    PagedController(test::Log& log, std::vector<std::pair<std::string, Color>> pages)
        : RecordingViewController("paged", log), pages(std::move(pages)) {
        // Reads the member, not the parameter of the same name, which has already been moved from
        // at this point.
        fill = this->pages[0].second;
    }

    // The base class knows nothing of the pages interface, so it is answered here, with a
    // reference counted for the caller. Other identifiers go on to the base.
    tresult queryInterface(const UID& iid, void** out) override {
        if (out && iid == IWindowPages::iid) {
            *out = static_cast<IWindowPages*>(this);
            retain();
            return kResultOk;
        }
        return RecordingViewController::queryInterface(iid, out);
    }
    // Both bases declare the counting methods. Sending them to the view controller gives the
    // object one count, whichever interface it is held through.
    std::int32_t retain() override { return RecordingViewController::retain(); }
    std::int32_t release() override { return RecordingViewController::release(); }

    std::int32_t countPages() const override { return static_cast<std::int32_t>(pages.size()); }
    const char* getPageName(std::int32_t index) const override {
        return pages[static_cast<std::size_t>(index)].first.c_str();
    }
    // A change of colour alone would not reach the screen: the whole view is invalidated so that a
    // later pass draws the new page. Before the controller is attached there is no view, and only
    // the colour changes.
    void showPage(std::int32_t index) override {
        fill = pages[static_cast<std::size_t>(index)].second;
        if (view) view->invalidate(Rect(0, 0, view->getSize().width(), view->getSize().height()));
    }

    std::vector<std::pair<std::string, Color>> pages;
};

// A theme whose one form is a plain view.
class PlainFormTheme final : public Counted<ITheme> {
public:
    IVisualStyle* getStyle(const char*) const override { return nullptr; }
    IImage* getImage(const char*) const override { return nullptr; }
    // The requested name is ignored, and each call makes a new view whose reference passes to the
    // caller. A failed creation leaves the pointer null.
    IView* createView(const char*, IUnknown*) override {
        void* out = nullptr;
        ZorvGetPlugInManager().createInstance(kPlainViewClass, IView::iid, &out);
        return static_cast<IView*>(out);
    }
};

// Drives the mode by hand: the clock is a member that the test moves on, and each pass of the GUI
// is a call. No real waiting takes place, so the number of passes decides when windows have
// settled.
class ScreenshotModeTest : public test::GUITest {
protected:
    void SetUp() override {
        test::GUITest::SetUp();
        // The source captures the fixture, so it must be taken back in TearDown before the fixture
        // is destroyed.
        ZorvSetTickSource([this] { return now; });
        ZorvGetWindowManager().reset();
        ZorvGetWindowManager().setTheme(theme);
        // The test's own name is part of the folder, which keeps the tests of this fixture out of
        // each other's pictures. Clearing it first removes what an interrupted run may have left
        // there.
        folder =
            std::filesystem::path(testing::TempDir()) /
            ("screenshots-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(folder);
    }
    void TearDown() override {
        // Windows are closed while the test clock and the GUI still exist. The folder goes last,
        // when nothing writes to it any more.
        ZorvGetWindowManager().reset();
        ZorvSetTickSource({});
        test::GUITest::TearDown();
        std::filesystem::remove_all(folder);
    }

    /** Runs passes on the test's clock until the mode is done; false when it never is. */
    bool runUntilDone(ScreenshotMode& mode) {
        // The limit turns a mode that does not finish into a failed assertion instead of a hanging
        // test.
        for (int pass = 0; pass < 2000 && !mode.isDone(); ++pass) {
            // The clock moves before the pass, so work that waits for the idle interval is due
            // when the pass looks at the time.
            now += IGUI::kIdleInterval;
            gui.runPass();
        }
        return mode.isDone();
    }

    ObjectRef<IBitmap> readPicture(const std::string& file) const {
        std::ifstream in(folder / file, std::ios::binary);
        // The extra parentheses around the first iterator keep the line from being read as the
        // declaration of a function. A file that cannot be opened simply gives no bytes, so
        // callers check the picture before using it.
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ObjectRef<test::ByteStream> stream = makeRef<test::ByteStream>(std::move(bytes));
        return adoptRef(ZorvDecodePng(stream.get()));
    }

    std::int64_t now = 1'000'000;
    ObjectRef<PlainFormTheme> theme = makeRef<PlainFormTheme>();
    std::filesystem::path folder;
    DebugCapture capture;
};

TEST_F(ScreenshotModeTest, EveryShownWindowIsPicturedAtScalesOneAndTwoThenTheLoopQuits) {
    IWindowManager& windows = ZorvGetWindowManager();
    // The identifier contains a slash on purpose: the expected file is "Start-Page", so names from
    // the window manager pass through the same cleaning as in the file name cases.
    ASSERT_TRUE(
        windows.registerWindow({"Start/Page", "Start", "Main", "", Rect::fromSize(0, 0, 40, 30)}, nullptr));
    ASSERT_TRUE(
        windows.registerWindow({"Hidden", "Hidden", "Popup", "", Rect::fromSize(0, 0, 20, 20)}, nullptr));
    ASSERT_TRUE(windows.openWindow("Start/Page"));
    ASSERT_TRUE(windows.openWindow("Hidden"));
    // Opened first and then hidden, so the window exists but is not shown. No file for it may
    // appear in the written list.
    ASSERT_TRUE(windows.hideWindow("Hidden"));
    IView* managed = windows.getWindowView("Start/Page");
    ASSERT_NE(managed, nullptr);
    control(managed, "managed")->fill = Color(0x20, 0x60, 0xA0);
    // A window the window manager does not know is named by its place among the GUI's windows.
    ObjectRef<IView> plain = makeWindow(Rect::fromSize(50, 0, 25, 15));
    control(plain, "plain")->fill = Color(0xC0, 0x30, 0x10);

    ScreenshotMode mode(folder.string());
    ASSERT_TRUE(mode.start());
    // Standard output is captured around the run alone, because the mode prints the folder there.
    // The capture is ended before the first assertion, so a failure cannot leave it switched on.
    testing::internal::CaptureStdout();
    const bool done = runUntilDone(mode);
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(done);
    EXPECT_TRUE(gui.isQuitting(0));
    EXPECT_EQ(mode.getExitCode(), 0);
    // The plain window was made last, so its place among the GUI's windows equals their number.
    const std::string plainName = "window" + std::to_string(gui.countWindows());
    // The order is part of the check: windows follow one another, and each is written at scale 1
    // and then at scale 2 before the next one.
    EXPECT_EQ(mode.getWritten(), (std::vector<std::string>{"Start-Page@1x.png", "Start-Page@2x.png",
                                                           plainName + "@1x.png", plainName + "@2x.png"}));

    struct Expected {
        std::string file;
        std::int32_t width;
        std::int32_t height;
        Color color;
    };
    // Sizes grow with the scale: 40 by 30 becomes 80 by 60, and 25 by 15 becomes 50 by 30.
    for (const Expected& e : {Expected{"Start-Page@1x.png", 40, 30, Color(0x20, 0x60, 0xA0)},
                              Expected{"Start-Page@2x.png", 80, 60, Color(0x20, 0x60, 0xA0)},
                              Expected{plainName + "@1x.png", 25, 15, Color(0xC0, 0x30, 0x10)},
                              Expected{plainName + "@2x.png", 50, 30, Color(0xC0, 0x30, 0x10)}}) {
        SCOPED_TRACE(e.file);
        ObjectRef<IBitmap> picture = readPicture(e.file);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->getPixelWidth(), e.width);
        EXPECT_EQ(picture->getPixelHeight(), e.height);
        // The count must equal the full area, for example 80 * 60 = 4800, so a border, an undrawn
        // strip or a blended pixel at scale 2 would fail.
        EXPECT_EQ(test::countPixels(picture.get(), Rect(0, 0, e.width, e.height), e.color),
                  e.width * e.height);
    }
    EXPECT_NE(printed.find(std::filesystem::absolute(folder).string()), std::string::npos) << printed;
}

TEST_F(ScreenshotModeTest, AWindowThatOpensWhileAHoldLastsIsPictured) {
    IWindowManager& windows = ZorvGetWindowManager();
    ASSERT_TRUE(
        windows.registerWindow({"Start", "Start", "Main", "", Rect::fromSize(0, 0, 40, 30)}, nullptr));
    ASSERT_TRUE(windows.registerWindow({"Host", "Host", "Main", "", Rect::fromSize(0, 0, 40, 30)}, nullptr));
    ASSERT_TRUE(windows.openWindow("Start"));
    ScreenshotMode mode(folder.string());
    ASSERT_TRUE(mode.start());
    // A host window that opens once its host answers, long after start-up settled.
    ZorvHoldScreenshots();
    // Ten times the passes that settling takes, so without the hold the pictures would have been
    // due long before the loop ends.
    for (int pass = 0; pass < 10 * ScreenshotMode::kSettlePasses; ++pass) {
        now += IGUI::kIdleInterval;
        gui.runPass();
    }
    EXPECT_TRUE(mode.getWritten().empty()) << "no picture while the hold lasts";
    // The second window opens before the hold is released. The other way round, the mode might
    // settle on the first window and quit without this one.
    ASSERT_TRUE(windows.openWindow("Host"));
    ZorvReleaseScreenshots();
    // Holds are counted, so each hold needs its release. A leftover one would keep the run below
    // from finishing.
    EXPECT_EQ(ZorvCountScreenshotHolds(), 0);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(runUntilDone(mode));
    // The text is dropped; the capture just keeps the mode's message out of the test output.
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(mode.getWritten(),
              (std::vector<std::string>{"Start@1x.png", "Start@2x.png", "Host@1x.png", "Host@2x.png"}));
}

TEST_F(ScreenshotModeTest, AWindowThatShowsPagesIsPicturedOnEachPage) {
    ObjectRef<IView> window = makeWindow(Rect::fromSize(0, 0, 30, 20));
    ObjectRef<IView> content = makeView(Rect(0, 0, 30, 20));
    window->addChild(content);
    auto paged = makeRef<PagedController>(
        log, std::vector<std::pair<std::string, Color>>{{"Mixer", Color(0x10, 0x90, 0x10)},
                                                        {"Show", Color(0x90, 0x10, 0x90)}});
    // The controller sits on a child view and not on the window itself, so its pages are found
    // only by looking through the window's views.
    paged->attachTo(content);

    ScreenshotMode mode(folder.string());
    ASSERT_TRUE(mode.start());
    ASSERT_TRUE(runUntilDone(mode));
    EXPECT_EQ(mode.getExitCode(), 0);
    // Each page is pictured at both scales before the next page is shown. The window is unknown to
    // the window manager, hence "window1".
    EXPECT_EQ(mode.getWritten(), (std::vector<std::string>{"window1-Mixer@1x.png", "window1-Mixer@2x.png",
                                                           "window1-Show@1x.png", "window1-Show@2x.png"}));
    // The last value is the scale. It stretches both sides, so a full picture has 600 * 1 * 1 =
    // 600 pixels at scale 1 and 600 * 2 * 2 = 2400 at scale 2.
    for (const auto& [file, color, side] : {std::tuple{"window1-Mixer@1x.png", Color(0x10, 0x90, 0x10), 1},
                                            std::tuple{"window1-Mixer@2x.png", Color(0x10, 0x90, 0x10), 2},
                                            std::tuple{"window1-Show@1x.png", Color(0x90, 0x10, 0x90), 1},
                                            std::tuple{"window1-Show@2x.png", Color(0x90, 0x10, 0x90), 2}}) {
        SCOPED_TRACE(file);
        ObjectRef<IBitmap> picture = readPicture(file);
        ASSERT_TRUE(picture);
        // The colour tells the pages apart. A picture taken before the new page was drawn would
        // carry the right name but the colour of the page before it.
        EXPECT_EQ(test::countPixels(picture.get(), Rect(0, 0, 30 * side, 20 * side), color),
                  600 * side * side);
    }
}

/** Pages known through the controller a window was registered with, which is no controller of its views. */
class RegisteredPages final : public Counted<IWindowPages> {
public:
    std::int32_t countPages() const override { return 2; }
    const char* getPageName(std::int32_t index) const override { return index == 0 ? "Mixer" : "Show"; }
    // Draws nothing and just notes the request, so a test can tell that a page was really asked
    // for.
    void showPage(std::int32_t index) override { shown.push_back(index); }
    std::vector<std::int32_t> shown;
};

TEST_F(ScreenshotModeTest, AManagedWindowsOwnControllerGivesItsPages) {
    IWindowManager& windows = ZorvGetWindowManager();
    auto pages = makeRef<RegisteredPages>();
    ASSERT_TRUE(windows.registerWindow({"Host", "Host", "Main", "", Rect::fromSize(0, 0, 30, 20)},
                                       static_cast<IUnknown*>(pages.get())));
    ASSERT_TRUE(windows.openWindow("Host"));
    // The window manager gives back the same pointer that was registered, and null for a name it
    // does not know. The mode needs this way to the pages, as no view of the window has them.
    EXPECT_EQ(windows.getWindowController("Host"), static_cast<IUnknown*>(pages.get()));
    EXPECT_EQ(windows.getWindowController("Nowhere"), nullptr);

    ScreenshotMode mode(folder.string());
    ASSERT_TRUE(mode.start());
    ASSERT_TRUE(runUntilDone(mode));
    EXPECT_EQ(mode.getExitCode(), 0);
    EXPECT_EQ(mode.getWritten(), (std::vector<std::string>{"Host-Mixer@1x.png", "Host-Mixer@2x.png",
                                                           "Host-Show@1x.png", "Host-Show@2x.png"}));
    // The file names come from the page names alone and would be right even if no page were
    // switched. This shows that the second page was in fact requested.
    EXPECT_NE(std::find(pages->shown.begin(), pages->shown.end(), 1), pages->shown.end());
}

TEST_F(ScreenshotModeTest, AFolderThatCannotBeMadeEndsTheRunWithOne) {
    std::filesystem::create_directories(folder);
    // The temporary stream closes at the end of the statement, so an ordinary file is in place. A
    // folder below a file cannot be created, whatever rights the test runs with.
    std::ofstream(folder / "file") << "not a folder";
    ObjectRef<IView> window = makeWindow(Rect::fromSize(0, 0, 30, 20));

    ScreenshotMode mode((folder / "file" / "below").string());
    // A failed start still has to end the program: the passes that follow reach the done state,
    // the GUI is asked to quit, and the exit code of 1 reports the failure to whoever started the
    // run.
    EXPECT_FALSE(mode.start());
    ASSERT_TRUE(runUntilDone(mode));
    EXPECT_TRUE(gui.isQuitting(0));
    EXPECT_EQ(mode.getExitCode(), 1);
    EXPECT_TRUE(mode.getWritten().empty());
}

TEST_F(ScreenshotModeTest, AWindowClosedBeforeItsTurnIsLeftOut) {
    ObjectRef<IView> first = makeWindow(Rect::fromSize(0, 0, 30, 20));
    ObjectRef<IView> second = makeWindow(Rect::fromSize(0, 0, 30, 20));
    control(first, "first")->fill = Color(0x10, 0x10, 0x80);
    control(second, "second")->fill = Color(0x80, 0x10, 0x10);

    ScreenshotMode mode(folder.string());
    ASSERT_TRUE(mode.start());
    // Stops at the first written picture. At that point the mode is at work on the first window
    // and the second is still waiting, which is the moment the test needs.
    for (int pass = 0; pass < 2000 && mode.getWritten().empty(); ++pass) {
        now += IGUI::kIdleInterval;
        gui.runPass();
    }
    gui.closeWindow(second.get());
    // The window is closed in the GUI and the test's own reference is dropped as well, so the mode
    // cannot count on the test to keep the view alive.
    second.reset();
    ASSERT_TRUE(runUntilDone(mode));
    // A window that went away in the meantime is no error: the run ends with 0, and both pictures
    // of the first window are there.
    EXPECT_EQ(mode.getExitCode(), 0);
    EXPECT_EQ(mode.getWritten(), (std::vector<std::string>{"window1@1x.png", "window1@2x.png"}));
}

} // namespace
} // namespace tz
