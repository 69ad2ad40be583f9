// The folder selector made by class: its drawn layer answers presses and keys, scripts answer headless runs
// first, and the path components that ask for one get it.
#include "framework/controls/stock/FolderSelector.h"

#include "foundation/objects/core/String.h"
#include "foundation/storage/url/Url.h"
#include "framework/application/paths/PathSelector.h"
#include "framework/controls/stock/StockControls.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/services/Dialogs.h"
#include "platform/gui/services/HeadlessUI.h"
#include "platform/gui/services/Services.h"
#include "platform/gui/services/testing/ServiceTesting.h"
#include "platform/gui/views/Events.h"
#include "platform/gui/views/PopupLayer.h"
#include "platform/gui/views/View.h"
#include "platform/gui/views/testing/EventBuilders.h"
#include "platform/gui/views/testing/GUITestFixture.h"
#include "platform/system/core/testing/TemporaryFolder.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/system/threads/SignalHandler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tz {
namespace {

// Runs the folder selector against a temporary folder tree, mostly by queueing clicks and keys on
// a headless backend before the selector's run reads them. The fixture registers the selector
// class, builds the tree and turns rectangles of the layer into window coordinates. Some tests
// build a layer directly to check its listing, its scrolling and its drawn pixels, others answer
// the run with scripted replies, and one goes through a path selector, whose result arrives only
// when the signal handler is pumped. Input has to be queued before the run starts, since a run
// that finds none left ends as cancelled.
constexpr std::int32_t kSelectorWindowWidth = 600;
constexpr std::int32_t kSelectorWindowHeight = 400;

class FolderSelectorTest : public test::GUITest {
protected:
    // The tree gives a listing of two entries, alpha and beta, with inner below beta for moves up
    // and down. The hidden folder and the plain file are there to be left out of that listing.
    void SetUp() override {
        GUITest::SetUp();
        ZorvResetServices();
        registerFolderSelector();
        ASSERT_TRUE(folders.isValid());
        folders.makeFolder("alpha");
        folders.makeFolder("beta/inner");
        folders.makeFolder(".hidden");
        folders.write("file.txt", "text");
    }
    // The window goes first, while the class and the services are still in place.
    void TearDown() override {
        window = nullptr;
        unregisterFolderSelector();
        ZorvResetServices();
        GUITest::TearDown();
    }

    void openWindow() {
        window = makeWindow(Rect(0, 0, kSelectorWindowWidth, kSelectorWindowHeight));
        windowId = idOf(window.get());
    }
    /** Window coordinates of the centre of a rectangle of the layer, which is centred in the window. */
    static Point centreOf(const Rect& r) {
        // Half of the space left over on each axis is the layer's top left corner in the window.
        // This holds only for the window made by openWindow, whose size the two constants give.
        const Point origin((kSelectorWindowWidth - FolderSelectorLayer::kWidth) / 2,
                           (kSelectorWindowHeight - FolderSelectorLayer::kHeight) / 2);
        return Point(origin.x + (r.left + r.right) / 2, origin.y + (r.top + r.bottom) / 2);
    }
    // Only queues the press and release, without a gui pass. They wait in the backend until a
    // selector's run, or a later pass, takes them.
    void click(const Rect& r) {
        backend->inject(test::pressAt(windowId, centreOf(r)));
        backend->inject(test::releaseAt(windowId, centreOf(r)));
    }
    void key(std::int32_t code) { backend->inject(test::keyInput(windowId, KeyEvent::kDown, code)); }

    // The created object arrives with a reference of its own, which adoptRef takes over without
    // adding another. A failed creation is reported but does not end the test, because gtest's
    // ASSERT macros cannot be used in a function that returns a value; callers that go on to use
    // the result should check it.
    ObjectRef<IFolderSelector> make() {
        void* out = nullptr;
        EXPECT_EQ(ZorvGetPlugInManager().createInstance(kFolderSelectorClass, IFolderSelector::iid, &out),
                  kResultOk);
        return adoptRef(static_cast<IFolderSelector*>(out));
    }

    test::TemporaryFolder folders;
    ObjectRef<IView> window;
    WindowId windowId = 0;
};

struct FolderInputCase {
    const char* what;
    const char* start; // below the test's folder
    enum Step { kChoose, kCancel, kUp, kRow, kReturn, kEscape, kBackspace, kDragOffRow } steps[3];
    // The number of steps in use. Steps left out of an initializer become zero, which is kChoose,
    // so without this count a one-step case would go on to press the choose button.
    std::int32_t count;
    bool chosen;
    const char* folder; // below the test's folder, when chosen
};

// Rows list the visible subfolders in name order: alpha, beta.
const FolderInputCase kFolderInputs[] = {
    {"choose the start", "", {FolderInputCase::kChoose}, 1, true, ""},
    {"return chooses the folder shown", "beta", {FolderInputCase::kReturn}, 1, true, "beta"},
    {"open the second row and choose",
     "",
     {FolderInputCase::kRow, FolderInputCase::kChoose},
     2,
     true,
     "beta"},
    {"up and choose", "beta/inner", {FolderInputCase::kUp, FolderInputCase::kChoose}, 2, true, "beta"},
    {"backspace goes up",
     "beta/inner",
     {FolderInputCase::kBackspace, FolderInputCase::kBackspace, FolderInputCase::kReturn},
     3,
     true,
     ""},
    {"a press that leaves its row opens nothing",
     "",
     {FolderInputCase::kDragOffRow, FolderInputCase::kReturn},
     2,
     true,
     ""},
    {"cancel", "", {FolderInputCase::kRow, FolderInputCase::kCancel}, 2, false, nullptr},
    {"escape", "", {FolderInputCase::kEscape}, 1, false, nullptr},
    {"nothing queued", "", {}, 0, false, nullptr},
};

class FolderSelectorInputTest : public FolderSelectorTest,
                                public ::testing::WithParamInterface<FolderInputCase> {};

// All input is queued first and run then works through it until a choice or a cancel ends it. With
// nothing queued it returns false, as the last row of the table expects.
TEST_P(FolderSelectorInputTest, TheLayerAnswersWhatTheUserDid) {
    const FolderInputCase& c = GetParam();
    openWindow();
    for (std::int32_t i = 0; i < c.count; ++i) {
        switch (c.steps[i]) {
        case FolderInputCase::kChoose:
            click(FolderSelectorLayer::chooseButtonRect());
            break;
        case FolderInputCase::kCancel:
            click(FolderSelectorLayer::cancelButtonRect());
            break;
        case FolderInputCase::kUp:
            click(FolderSelectorLayer::upButtonRect());
            break;
        case FolderInputCase::kRow:
            // Rows count from 0, so this is the second row, beta, when the test's folder is shown.
            // In the cancel case beta is opened first, and the result must still be empty.
            click(FolderSelectorLayer::rowRect(1));
            break;
        case FolderInputCase::kReturn:
            key(kKeyReturn);
            break;
        case FolderInputCase::kEscape:
            key(kKeyEscape);
            break;
        case FolderInputCase::kBackspace:
            key(kKeyBackspace);
            break;
        case FolderInputCase::kDragOffRow:
            // Pressed on beta but released two rows lower, where the list of two has no entry. The
            // return key that follows must choose the starting folder and not beta.
            backend->inject(test::pressAt(windowId, centreOf(FolderSelectorLayer::rowRect(1))));
            backend->inject(test::moveTo(windowId, centreOf(FolderSelectorLayer::rowRect(3))));
            backend->inject(test::releaseAt(windowId, centreOf(FolderSelectorLayer::rowRect(3))));
            break;
        }
    }
    ObjectRef<IFolderSelector> selector = make();
    ASSERT_TRUE(selector);
    selector->setFolder(folders.at(c.start).c_str());
    const String title("Content location");
    const bool chosen = selector->run(title.getText());
    EXPECT_EQ(chosen, c.chosen);
    // The layer must be off the window by the time run returns, however it ended.
    EXPECT_EQ(ZorvCountPopups(window.get()), 0);
    if (c.folder) {
        std::string expected = folders.at(c.folder);
        // The selector reports folders without a trailing slash, so one left by joining an empty
        // name is dropped before the comparison.
        if (expected.back() == '/') expected.pop_back();
        EXPECT_EQ(std::string(selector->getFolder()), expected);
    } else {
        EXPECT_STREQ(selector->getFolder(), "");
    }
    const ShownUI* shown = ZorvGetHeadlessUI().lastShown(FolderSelector::kHeadlessName);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->text, "Content location");
    EXPECT_EQ(shown->reply, c.chosen ? kDialogOkay : kDialogCancel);
    // The recorded answer is the folder handed to the caller, so it is empty after a cancel.
    EXPECT_EQ(shown->answer, std::string(selector->getFolder()));
    // No reply was scripted, so the result has to come from the layer's own input.
    EXPECT_FALSE(shown->scripted);
}

INSTANTIATE_TEST_SUITE_P(Inputs, FolderSelectorInputTest, ::testing::ValuesIn(kFolderInputs),
                         test::CaseName());

TEST_F(FolderSelectorTest, TheLayerListsOnlyVisibleSubfoldersAndStartsAtTheNearestExistingFolder) {
    struct Case {
        std::string start;
        std::string shown;
    };
    // An empty shown means that the selector may pick the folder, and only that it picked one is
    // checked. For a missing path the nearest existing parent counts: beta/missing/deeper falls
    // back to beta.
    const Case cases[] = {
        {folders.at(""), folders.path},
        {folders.path + "//", folders.path},
        {folders.at("beta/missing/deeper"), folders.at("beta")},
        {folders.at("file.txt"), folders.path}, // a file is no folder to start at
        {"relative/path", ""},                  // not absolute: the selector's own choice
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        auto* layer = new FolderSelectorLayer("t", c.start);
        // Adopting the view takes over the new layer's first reference. The raw layer pointer is
        // valid only as long as this reference lives.
        ObjectRef<IView> view = adoptRef(layer->getView());
        if (c.shown.empty()) {
            EXPECT_FALSE(layer->getFolder().empty());
            continue;
        }
        EXPECT_EQ(layer->getFolder(), c.shown);
        if (c.shown == folders.path) {
            // Checks order and filtering at once: .hidden and file.txt lie in the same folder and
            // must not be listed.
            EXPECT_EQ(layer->getEntries(), (std::vector<std::string>{"alpha", "beta"}));
        }
    }
    auto* layer = new FolderSelectorLayer("t", folders.path);
    ObjectRef<IView> view = adoptRef(layer->getView());
    // With two entries the valid indexes are 0 and 1, so 2 is the first one past the end.
    EXPECT_FALSE(layer->openEntry(2));
    EXPECT_FALSE(layer->openEntry(-1));
    EXPECT_FALSE(layer->openFolder(folders.at("file.txt")));
    // One byte over the limit. A row of slashes still names the root folder on POSIX systems, so
    // the length is the only reason to refuse it.
    EXPECT_FALSE(layer->openFolder(std::string(FolderSelectorLayer::kMaxPathBytes + 1, '/')));
    EXPECT_EQ(layer->getFolder(), folders.path) << "a refused folder changes nothing";
    // Entry 1 is beta, whose only subfolder is inner. The list must be read anew for the folder
    // just opened.
    EXPECT_TRUE(layer->openEntry(1));
    EXPECT_EQ(layer->getEntries(), std::vector<std::string>{"inner"});
    layer->scrollBy(5);
    EXPECT_EQ(layer->getFirstRow(), 0) << "a short list does not scroll";
}

// A row's name sits inside its row, below the list's frame: the first row's tops were cut by the frame.
TEST_F(FolderSelectorTest, TheFirstRowsNameIsDrawnWholeBelowTheListsFrame) {
    openWindow();
    auto* layer = new FolderSelectorLayer("t", folders.path);
    ObjectRef<IView> view = adoptRef(layer->getView());
    // The popup is shown directly here, without a selector's run, so that the layer stays up while
    // the window is rendered.
    ASSERT_TRUE(ZorvShowPopup(window.get(), view.get(), FolderSelectorLayer::kFullSize, 0));
    gui.runPass();
    ObjectRef<IBitmap> shown = adoptRef(backend->renderWindow(windowId));
    ASSERT_TRUE(shown);
    // Used as window pixels as it stands, without the centring offset that centreOf adds.
    const Rect row = FolderSelectorLayer::rowRect(0);
    // Starts as an empty range, with the top below the bottom. For a row from 40 to 60 that is 60
    // and 39, so if no pixel counts as ink the ASSERT_LE below fails instead of the limits being
    // checked against nothing.
    std::int32_t inkTop = row.bottom, inkBottom = row.top - 1;
    for (std::int32_t y = row.top; y < row.bottom; ++y)
        for (std::int32_t x = row.left + 2; x < row.right - 2; ++x)
            if (shown->getPixel(x, y).red > 160) {
                inkTop = std::min(inkTop, y);
                inkBottom = std::max(inkBottom, y);
            }
    ASSERT_LE(inkTop, inkBottom) << "the row shows \"alpha\"";
    // For a row from 40 to 60 the ink has to lie within 43 to 57. That leaves rows 40 to 42 clear
    // above it, and 58 and 59 below, as bottom itself is outside the row.
    EXPECT_GE(inkTop, row.top + 3) << "clear of the frame";
    EXPECT_LE(inkBottom, row.bottom - 3);
}

TEST_F(FolderSelectorTest, ScriptedRepliesAnswerBeforeAnythingIsShown) {
    struct Case {
        const char* what;
        std::int32_t reply;
        std::string answer;
        bool chosen;
        std::string folder;
    };
    // An okay reply counts as a choice only with an absolute path, and the trailing slash is
    // dropped from the result. In the other rows run returns false and the folder stays empty,
    // although a starting folder was set.
    const Case cases[] = {
        {"chosen", kDialogOkay, "/music/songs/", true, "/music/songs"},
        {"cancelled", kDialogCancel, "/music", false, ""},
        {"chosen without a path", kDialogOkay, "", false, ""},
        {"a relative path is no choice", kDialogOkay, "songs", false, ""},
    };
    openWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row starts afresh, so the reply count and the last shown entry checked below belong
        // to this row.
        ZorvGetHeadlessUI().reset();
        ZorvGetHeadlessUI().addReply(ScriptedReply{FolderSelector::kHeadlessName, "", -1, c.reply, c.answer});
        click(FolderSelectorLayer::chooseButtonRect()); // left queued: no layer takes it
        ObjectRef<IFolderSelector> selector = make();
        selector->setFolder(folders.path.c_str());
        EXPECT_EQ(selector->run(nullptr), c.chosen);
        EXPECT_EQ(std::string(selector->getFolder()), c.folder);
        // The one reply added above must have been used up by the run.
        EXPECT_EQ(ZorvGetHeadlessUI().countReplies(), 0);
        const ShownUI* shown = ZorvGetHeadlessUI().lastShown(FolderSelector::kHeadlessName);
        ASSERT_TRUE(shown);
        EXPECT_TRUE(shown->scripted);
        // The record holds the cleaned folder, not the scripted text: "/music/songs" for
        // "/music/songs/", and nothing for "songs".
        EXPECT_EQ(shown->answer, c.folder);
        // Taking the click here also keeps it from reaching the next row's run.
        gui.runPass(); // the click goes to the window below, which ignores it
    }
}

TEST_F(FolderSelectorTest, AWindowTooSmallShrinksTheLayerAndKeepsItsButtonsWithin) {
    struct Case {
        const char* what;
        bool choose; // else cancel
    };
    const Case cases[] = {{"choose", true}, {"cancel", false}};
    // The only window in this test, as openWindow is not called, so the selector's run has to show
    // its layer here.
    ObjectRef<IView> small = makeWindow(Rect(0, 0, 300, 180));
    const WindowId smallId = idOf(small.get());
    const Rect size(0, 0, 300, 180); // the layer shrunk to the window, at its top left
    ASSERT_GE(FolderSelectorLayer::visibleRows(size), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Rect button = c.choose ? FolderSelectorLayer::chooseButtonRect(size)
                                     : FolderSelectorLayer::cancelButtonRect(size);
        // Right and bottom lie just outside a rectangle, so the last pixel that must fit is at
        // right - 1, bottom - 1.
        ASSERT_TRUE(size.contains(Point(button.left, button.top)) &&
                    size.contains(Point(button.right - 1, button.bottom - 1)));
        // No centring offset is needed, because the layer fills the window from its top left
        // corner.
        const Point at((button.left + button.right) / 2, (button.top + button.bottom) / 2);
        backend->inject(test::pressAt(smallId, at));
        backend->inject(test::releaseAt(smallId, at));
        ObjectRef<IFolderSelector> selector = make();
        selector->setFolder(folders.path.c_str());
        EXPECT_EQ(selector->run(nullptr), c.choose);
        EXPECT_EQ(std::string(selector->getFolder()), c.choose ? folders.path : std::string());
    }
}

// There is nowhere to show the layer, so run returns false at once instead of waiting. The attempt
// is still recorded as cancelled, which lets a headless caller see that a folder was asked for.
TEST_F(FolderSelectorTest, WithoutAWindowTheRunIsCancelled) {
    ObjectRef<IFolderSelector> selector = make();
    selector->setFolder(folders.path.c_str());
    EXPECT_FALSE(selector->run(nullptr));
    const ShownUI* shown = ZorvGetHeadlessUI().lastShown(FolderSelector::kHeadlessName);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->reply, kDialogCancel);
}

TEST_F(FolderSelectorTest, APathSelectorGetsTheFolderChosenInTheLayer) {
    struct Case {
        const char* what;
        bool clickRow;
        bool choose;
        const char* folder; // the selector's path afterwards, below the test's folder; null: unchanged
    };
    // The last row opens beta and then runs out of input, which ends the run as a cancel. The path
    // must then still be the starting one, not the folder last shown.
    const Case cases[] = {
        {"chosen as shown", false, true, ""},
        {"a row opened, then chosen", true, true, "beta"},
        {"cancelled", true, false, nullptr},
    };
    openWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto selector = makeRef<PathSelector>();
        Url start;
        ASSERT_TRUE(start.fromPosixPath(folders.path.c_str(), Url::kFolder));
        selector->setPath(start);
        if (c.clickRow) click(FolderSelectorLayer::rowRect(1));
        if (c.choose) click(FolderSelectorLayer::chooseButtonRect());
        selector->runSelector();
        EXPECT_TRUE(selector->getPath().equals(start)) << "the result arrives at the next turn";
        // Delivers the pending result. Before this call even a chosen folder has not reached the
        // path selector.
        ZorvGetSignalHandler().pump();
        Url expected = start;
        if (c.folder) {
            ASSERT_TRUE(expected.fromPosixPath(folders.at(c.folder).c_str(), Url::kFolder));
        }
        EXPECT_TRUE(selector->getPath().equals(expected));
    }
}

TEST_F(FolderSelectorTest, TheStockControlsStartUpRegistersTheClass) {
    // The fixture has already registered the class, so it is removed first. Otherwise make would
    // succeed without the stock controls doing anything.
    unregisterFolderSelector();
    registerStockControls();
    EXPECT_TRUE(make());
    unregisterStockControls();
    void* out = nullptr;
    EXPECT_NE(ZorvGetPlugInManager().createInstance(kFolderSelectorClass, IFolderSelector::iid, &out),
              kResultOk);
    // Puts back the state that TearDown expects, as it unregisters the class once more.
    registerFolderSelector();
}

} // namespace
} // namespace tz
