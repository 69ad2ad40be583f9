// Dialogs and the file selector drawn as modal layers of their window: the dialog builder's view under a
// title with "OK" and "Cancel", and the folder selector's layer listing files; what the user did answers,
// scripts answer first and every run is recorded.
#include "framework/controls/stock/DialogLayer.h"

#include "framework/application/drawing/VisualStyle.h"
#include "framework/controls/stock/FolderSelector.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/graphics/GraphicsHelper.h"
#include "platform/gui/services/Dialogs.h"
#include "platform/gui/services/HeadlessUI.h"
#include "platform/gui/services/Services.h"
#include "platform/gui/services/testing/ServiceTesting.h"
#include "platform/gui/views/Events.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/PopupLayer.h"
#include "platform/gui/views/View.h"
#include "platform/gui/views/testing/EventBuilders.h"
#include "platform/gui/views/testing/GUITestFixture.h"
#include "platform/gui/views/testing/RecordingViewController.h"
#include "platform/system/core/testing/TemporaryFolder.h"
#include "platform/system/threads/SignalHandler.h"
#include "platform/text/TextEncoding.h"
#include "platform/text/TextString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tz {
namespace {

// The window made in SetUp and the coordinate helpers inLayer and selectorPoint share this size;
// the helpers rely on the layers being centred in it.
constexpr std::int32_t kDialogWindowWidth = 500;
constexpr std::int32_t kDialogWindowHeight = 400;

// Gives each test a window, a 200 x 100 content view with a recorder on it, and a dialog builder.
// Input is queued first with tap or key, and the modal run started afterwards consumes it.
class DialogLayerTest : public test::GUITest {
protected:
    void SetUp() override {
        GUITest::SetUp();
        ZorvResetServices();
        installDialogLayers();
        window = makeWindow(Rect(0, 0, kDialogWindowWidth, kDialogWindowHeight));
        windowId = idOf(window.get());
        // The size matters: inLayer and layerSize compute the layer from the same 200 x 100, and
        // the tests check that the view comes back with it.
        content = makeView(kUserControlViewClass, Rect(0, 0, 200, 100));
        recorder = makeRef<test::RecordingViewController>("content", log);
        // Hover entries would make the log depend on where the pointer passes; the tests look only
        // for presses or for an empty log.
        recorder->logHover = false;
        recorder->attachTo(content.get());
        // The inner adoptRef keeps the created object alive until queryInterface has returned its
        // own reference, which the outer adoptRef takes over.
        builder = adoptRef(tz::queryInterface<IDialogBuilder>(adoptRef(ZorvCreateDialogBuilder()).get()));
    }
    // The builder and the views are released before the dialog layers are uninstalled and the
    // services reset, so nothing of the test still holds them when the base fixture shuts down.
    void TearDown() override {
        builder = nullptr;
        content = nullptr;
        window = nullptr;
        uninstallDialogLayers();
        ZorvResetServices();
        GUITest::TearDown();
    }

    /** Window coordinates of a point of the dialog layer (centred in the window) around content of
        200 x 100. */
    static Point inLayer(Point at) {
        // Half of the free space lies on each side: a layer 220 wide would start at x = (500 -
        // 220) / 2 = 140, and a point at 10 inside it would be at 150 in the window.
        const Rect size = DialogLayer::sizeFor(Rect(0, 0, 200, 100));
        return Point((kDialogWindowWidth - size.width()) / 2 + at.x,
                     (kDialogWindowHeight - size.height()) / 2 + at.y);
    }
    // Takes a rectangle in layer coordinates, as the DialogLayer rectangle functions give them,
    // and returns its centre in window coordinates, ready for tap.
    static Point centreOf(const Rect& r) {
        return inLayer(Point((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    }
    static Rect layerSize() { return DialogLayer::sizeFor(Rect(0, 0, 200, 100)); }

    // Only queues the press and release. Nothing reacts until a modal run or gui.runPass() reads
    // the queue, so taps are made before the call that should see them.
    void tap(Point at) {
        backend->inject(test::pressAt(windowId, at));
        backend->inject(test::releaseAt(windowId, at));
    }
    void key(std::int32_t code) { backend->inject(test::keyInput(windowId, KeyEvent::kDown, code)); }

    // Blocks until the dialog is answered. With an empty queue it does not hang but returns
    // kDialogCancel, as the "nothing queued" case shows.
    std::int32_t run(std::int32_t options = 0) {
        ObjectRef<IString> title = adoptRef(ZorvCreateStringFromCString(kEncodingUTF8, "Track Settings", -1));
        return builder->runDialog(content.get(), title.get(), options);
    }

    ObjectRef<IView> window;
    WindowId windowId = 0;
    ObjectRef<IView> content;
    test::Log log;
    ObjectRef<test::RecordingViewController> recorder;
    ObjectRef<IDialogBuilder> builder;
};

// One input and the answer it must give. The reply is checked twice, as the result of the run and
// as the reply in the headless record.
struct DialogInputCase {
    const char* what;
    enum Kind { kOkay, kCancel, kCloseBox, kReturn, kEscape, kNothing, kContentThenOkay } kind;
    std::int32_t options;
    std::int32_t reply;
};

// The close box row without the option taps the same corner and expects the same reply as an empty
// queue. The last row taps twice: the press on the content must not end the dialog, so the OK
// after it still decides.
const DialogInputCase kDialogInputs[] = {
    {"ok", DialogInputCase::kOkay, 0, kDialogOkay},
    {"cancel", DialogInputCase::kCancel, 0, kDialogCancel},
    {"close box", DialogInputCase::kCloseBox, IDialogBuilder::kCloseButton, kDialogCancel},
    {"close box corner without the option", DialogInputCase::kCloseBox, 0, kDialogCancel},
    {"return", DialogInputCase::kReturn, 0, kDialogOkay},
    {"escape", DialogInputCase::kEscape, 0, kDialogCancel},
    {"nothing queued", DialogInputCase::kNothing, 0, kDialogCancel},
    {"a press on the content then ok", DialogInputCase::kContentThenOkay, 0, kDialogOkay},
};

class DialogInputTest : public DialogLayerTest, public ::testing::WithParamInterface<DialogInputCase> {};

// Queues the input of the case, runs the dialog over it, then checks the answer, that no popup is
// left, that the content is detached and unresized, and that the run was recorded as unscripted.
TEST_P(DialogInputTest, WhatTheUserDidAnswersAndTheViewComesBack) {
    const DialogInputCase& c = GetParam();
    switch (c.kind) {
    case DialogInputCase::kOkay:
        tap(centreOf(DialogLayer::okayButtonRect(layerSize())));
        break;
    case DialogInputCase::kCancel:
        tap(centreOf(DialogLayer::cancelButtonRect(layerSize())));
        break;
    case DialogInputCase::kCloseBox:
        tap(centreOf(DialogLayer::closeBoxRect(layerSize())));
        break;
    case DialogInputCase::kReturn:
        key(kKeyReturn);
        break;
    case DialogInputCase::kEscape:
        key(kKeyEscape);
        break;
    case DialogInputCase::kNothing:
        break;
    case DialogInputCase::kContentThenOkay:
        // The content lies under the title, so adding kTitleHeight to 50 puts the tap about
        // halfway down the view's 100 points.
        tap(inLayer(Point(50, DialogLayer::kTitleHeight + 50)));
        tap(centreOf(DialogLayer::okayButtonRect(layerSize())));
        break;
    }
    EXPECT_EQ(run(c.options), c.reply);
    EXPECT_EQ(ZorvCountPopups(window.get()), 0);
    EXPECT_EQ(content->getParent(), nullptr) << "the view leaves the layer";
    EXPECT_EQ(content->getSize(), Rect(0, 0, 200, 100)) << "with the size it came with";
    // This entry is what the recorder logs for a press on the content. It is compared in both
    // directions: it must be there when the content was tapped, and must be missing when only a
    // button, the close box or a key was used.
    const bool pressedContent = std::find(log.begin(), log.end(), "content:2/0") != log.end();
    EXPECT_EQ(pressedContent, c.kind == DialogInputCase::kContentThenOkay)
        << "presses on the content reach it";
    const ShownUI* shown = ZorvGetHeadlessUI().lastShown("dialog");
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->text, "Track Settings");
    EXPECT_EQ(shown->reply, c.reply);
    EXPECT_FALSE(shown->scripted);
}

INSTANTIATE_TEST_SUITE_P(Inputs, DialogInputTest, ::testing::ValuesIn(kDialogInputs), test::CaseName());

// The script's text "Track" is only part of the title "Track Settings" and still matches. No input
// is queued, so an unscripted run would give kDialogCancel; getting kDialogOkay shows that the
// script answered.
TEST_F(DialogLayerTest, AScriptAnswersBeforeTheDialogShows) {
    ZorvGetHeadlessUI().addReply({"dialog", "Track", -1, kDialogOkay, ""});
    EXPECT_EQ(run(), kDialogOkay);
    EXPECT_TRUE(ZorvGetHeadlessUI().lastShown("dialog")->scripted);
    EXPECT_TRUE(log.empty()) << "the view was never shown";
}

// A content view that already has a parent is not taken from it: the run cancels and the view
// stays where it was. It is then removed from the window, so that in the second call the missing
// window is the only obstacle, and that gives kDialogFailed rather than kDialogCancel.
TEST_F(DialogLayerTest, AViewShownElsewhereOrNoWindowCancelsWithoutAMove) {
    window->addChild(content.get());
    EXPECT_EQ(run(), kDialogCancel);
    EXPECT_EQ(content->getParent(), window.get());
    window->removeChild(content.get());
    EXPECT_EQ(runDialogLayer(nullptr, *content, "x", 0), kDialogFailed);
}

// ---- modeless dialogs -------------------------------------------------------------------------------------

/** The headless back end under another name, so the services take it for a window back end. */
class WindowLikeBackend : public HeadlessBackend {
public:
    const char* getName() const override { return "window-test"; }
};

// One asynchronous run: the back end and options decide whether a layer shows, kind is what then
// happens to it, and reply is the result handed to the completion handler.
struct ModelessCase {
    const char* what;
    bool windowBackend;
    std::int32_t options;
    enum Kind { kOkay, kCancel, kCloseBox, kWindowGone, kNothing } kind;
    bool shown;         // whether the dialog shows as a layer
    std::int32_t reply; // the operation's result
};

// The headless row has the same options as the rows that show a layer, so the back end alone makes
// the difference there; the blocking row keeps the window back end and changes only the options.
const ModelessCase kModelessCases[] = {
    {"ok", true, 66, ModelessCase::kOkay, true, kDialogOkay},
    {"cancel", true, 66, ModelessCase::kCancel, true, kDialogCancel},
    {"close box", true, 66, ModelessCase::kCloseBox, true, kDialogCancel},
    {"window closed under it", true, 66, ModelessCase::kWindowGone, true, kDialogCancel},
    // Without the not-blocking option, or headless, nothing shows and the run answers at the next turn.
    {"blocking option", true, IDialogBuilder::kCloseButton, ModelessCase::kNothing, false, kDialogCancel},
    {"headless", false, 66, ModelessCase::kNothing, false, kDialogCancel},
};

class ModelessDialogTest : public DialogLayerTest, public ::testing::WithParamInterface<ModelessCase> {
protected:
    // The back end has to be replaced before the base SetUp runs, because that is where the window
    // is created.
    void SetUp() override {
        if (GetParam().windowBackend) backend = std::make_shared<WindowLikeBackend>();
        DialogLayerTest::SetUp();
    }
};

// Nothing here blocks: the test turns the loop by hand, once to bring the dialog up and once more
// after the input to close it and deliver the result.
TEST_P(ModelessDialogTest, AModelessDialogStaysUpUntilItClosesWithoutANestedRun) {
    const ModelessCase& c = GetParam();
    ObjectRef<IString> title = adoptRef(ZorvCreateStringFromCString(kEncodingUTF8, "About", -1));
    ObjectRef<IAsyncOperation> operation =
        adoptRef(builder->runDialogAsync(content.get(), title.get(), c.options));
    ASSERT_TRUE(operation);
    auto completions = makeRef<test::CompletionLog>();
    operation->setCompletionHandler(completions.get());
    // Where no layer shows, the completion may already arrive in this first turn; that is why the
    // log is checked for being empty only when c.shown is true.
    ZorvGetSignalHandler().pump();
    gui.runPass();
    EXPECT_EQ(ZorvCountPopups(window.get()), c.shown ? 1 : 0);
    if (c.shown) {
        EXPECT_TRUE(completions->calls.empty()) << "still up";
        // The content sits directly in the popup, which is the window's only one.
        EXPECT_EQ(content->getParent(), ZorvGetPopup(window.get(), 0));
    }
    switch (c.kind) {
    case ModelessCase::kOkay:
        tap(centreOf(DialogLayer::okayButtonRect(layerSize())));
        break;
    case ModelessCase::kCancel:
        tap(centreOf(DialogLayer::cancelButtonRect(layerSize())));
        break;
    case ModelessCase::kCloseBox:
        tap(centreOf(DialogLayer::closeBoxRect(layerSize())));
        break;
    case ModelessCase::kWindowGone:
        // No button is pressed in this case; closing the window has to end the operation by
        // itself, with kDialogCancel, and give the content back.
        gui.closeWindow(window.get());
        break;
    case ModelessCase::kNothing:
        break;
    }
    // The pass comes first because it reads the queued taps and closes the layer; the pump after
    // it lets the completion through to the handler.
    gui.runPass();
    ZorvGetSignalHandler().pump();
    // Comparing the whole list also catches a second completion, not just a wrong reply.
    EXPECT_EQ(completions->calls,
              (std::vector<test::CompletionLog::Call>{{IAsyncOperation::kCompleted, c.reply}}));
    EXPECT_EQ(content->getParent(), nullptr);
    EXPECT_EQ(content->getSize(), Rect(0, 0, 200, 100));
}

INSTANTIATE_TEST_SUITE_P(Runs, ModelessDialogTest, ::testing::ValuesIn(kModelessCases), test::CaseName());

// ---- the file selector ------------------------------------------------------------------------------------

/** Window coordinates of the centre of a rectangle of the folder selector's layer, centred in the window. */
Point selectorPoint(const Rect& r) {
    const Point origin((kDialogWindowWidth - FolderSelectorLayer::kWidth) / 2,
                       (kDialogWindowHeight - FolderSelectorLayer::kHeight) / 2);
    return Point(origin.x + (r.left + r.right) / 2, origin.y + (r.top + r.bottom) / 2);
}

// One run of the file selector. An empty chosen stands for a run that must return false and leave
// no paths.
struct FileInputCase {
    const char* what;
    std::int32_t mode;
    // Rectangles in layer coordinates. Rows are counted in the folder shown at that moment: in the
    // subfolder case the first tap on row 0 enters "sub", the second marks "c.song", which is row
    // 0 there, and the choose button then opens it.
    std::vector<Rect> taps; // parts of the layer tapped, in order
    std::string chosen;     // below the test folder; empty: nothing chosen
};

// The folder holds "a.song", "b.txt" and "sub/c.song"; the types offered are songs. Rows: "sub", then
// "a.song".
const FileInputCase kFileInputs[] = {
    {"a press marks a file and opens nothing", IFileSelector::kOpen, {FolderSelectorLayer::rowRect(1)}, ""},
    {"open the marked file",
     IFileSelector::kOpen,
     {FolderSelectorLayer::rowRect(1), FolderSelectorLayer::chooseButtonRect()},
     "/a.song"},
    {"a second press opens it",
     IFileSelector::kOpen,
     {FolderSelectorLayer::rowRect(1), FolderSelectorLayer::rowRect(1)},
     "/a.song"},
    {"open a file in a subfolder",
     IFileSelector::kOpen,
     {FolderSelectorLayer::rowRect(0), FolderSelectorLayer::rowRect(0),
      FolderSelectorLayer::chooseButtonRect()},
     "/sub/c.song"},
    {"open without a file chooses nothing",
     IFileSelector::kOpen,
     {FolderSelectorLayer::chooseButtonRect()},
     ""},
    {"cancel", IFileSelector::kOpen, {FolderSelectorLayer::cancelButtonRect()}, ""},
    {"save in the folder shown",
     IFileSelector::kSave,
     {FolderSelectorLayer::chooseButtonRect()},
     "/new.song"},
    {"save in a subfolder",
     IFileSelector::kSave,
     {FolderSelectorLayer::rowRect(0), FolderSelectorLayer::chooseButtonRect()},
     "/sub/new.song"},
    {"save cancelled", IFileSelector::kSave, {FolderSelectorLayer::cancelButtonRect()}, ""},
};

class FileSelectorInputTest : public DialogLayerTest, public ::testing::WithParamInterface<FileInputCase> {
protected:
    // If the temporary folder could not be made, the assertion leaves SetUp and googletest skips
    // the test body, so no tap is tried on a missing folder.
    void SetUp() override {
        DialogLayerTest::SetUp();
        ASSERT_TRUE(folder.isValid());
        folder.write("a.song", "x");
        folder.write("b.txt", "x");
        folder.write("sub/c.song", "x");
    }
    test::TemporaryFolder folder;
};

// Sets up a selector on the test folder, queues the taps of the case and runs it, then compares
// the result, the path and the headless record with what the case expects.
TEST_P(FileSelectorInputTest, TheFileChosenInTheLayerIsTheAnswer) {
    const FileInputCase& c = GetParam();
    void* out = nullptr;
    ObjectRef<IUnknown> made = adoptRef(ZorvCreateFileSelector());
    ASSERT_EQ(made->queryInterface(IFileSelector::iid, &out), kResultOk);
    // queryInterface has added a reference for the caller, so it is adopted; made keeps its own.
    ObjectRef<IFileSelector> selector = adoptRef(static_cast<IFileSelector*>(out));
    // The type does two jobs: it hides "b.txt", which makes "a.song" row 1, and it gives the
    // proposed name its ending, so "new" is saved as "new.song".
    selector->addFileType("Songs", "song");
    selector->setFolder(folder.path.c_str());
    ObjectRef<IString> name = adoptRef(ZorvCreateStringFromCString(kEncodingUTF8, "new", -1));
    // The name is set for open runs too, where it must not count: choosing with no file marked
    // still gives no path.
    selector->setFileName(name.get());
    for (const Rect& part : c.taps)
        tap(selectorPoint(part));
    EXPECT_EQ(selector->run(c.mode), !c.chosen.empty());
    if (!c.chosen.empty()) {
        ASSERT_EQ(selector->countPaths(), 1);
        EXPECT_EQ(std::string(selector->getPath(0)), folder.path + c.chosen);
    } else {
        EXPECT_EQ(selector->countPaths(), 0);
    }
    EXPECT_EQ(ZorvCountPopups(window.get()), 0);
    const ShownUI* shown = ZorvGetHeadlessUI().lastShown("fileSelector");
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->number, c.mode);
    EXPECT_FALSE(shown->scripted);
}

INSTANTIATE_TEST_SUITE_P(Inputs, FileSelectorInputTest, ::testing::ValuesIn(kFileInputs), test::CaseName());

// Works on the layer directly, without showing it, and changes its purpose to see which entries
// each one lists.
TEST_F(DialogLayerTest, TheFileLayerListsFoldersThenTheFilesOfTheTypesOffered) {
    test::TemporaryFolder folder;
    ASSERT_TRUE(folder.isValid());
    // Written out of order on purpose of the checks below, which expect sorted names;
    // ".hidden.song" has an offered ending and still must not be listed.
    for (const char* file : {"b.song", "a.song", "c.txt", ".hidden.song", "noextension"})
        folder.write(file, "x");
    folder.makeFolder("sub");
    // The layer belongs to its view, so made and the reference taken from it are valid only as
    // long as view is held.
    auto* made = new FolderSelectorLayer("", folder.path);
    ObjectRef<IView> view = adoptRef(made->getView());
    ASSERT_TRUE(view);
    FolderSelectorLayer& layer = *made;
    layer.setPurpose(FolderSelectorLayer::kOpenFile, {"song"});
    EXPECT_EQ(layer.getEntries(), (std::vector<std::string>{"sub"}));
    EXPECT_EQ(layer.getFiles(), (std::vector<std::string>{"a.song", "b.song"}));
    // An empty list of types means no filter: "c.txt" and "noextension" appear as well, while the
    // hidden file stays out.
    layer.setPurpose(FolderSelectorLayer::kOpenFile, {});
    EXPECT_EQ(layer.getFiles(), (std::vector<std::string>{"a.song", "b.song", "c.txt", "noextension"}));
    layer.setPurpose(FolderSelectorLayer::kChooseFolder);
    EXPECT_TRUE(layer.getFiles().empty());
    // A proposed name with a separator is no name: saving then chooses nothing.
    layer.setPurpose(FolderSelectorLayer::kSaveFile, {}, "../escape");
    // Closing with kChosen stands in for a press on the choose button, so the refusal of the name
    // is seen without any input.
    layer.close(FolderSelectorLayer::kChosen);
    EXPECT_EQ(layer.getChosenPath(), "");
}

// A folder too long for its room shows its end, after "…": where the user is, not where the path began.
TEST_F(DialogLayerTest, TheFileLayerShortensALongFolderAtItsStart) {
    test::TemporaryFolder folder;
    ASSERT_TRUE(folder.isValid());
    const std::string deep = "/User Presets/Color Palettes/Autumn and Winter/Evening";
    // makeFolder takes a path below the test folder, so the leading slash is dropped; deep keeps
    // it for joining to folder.path.
    folder.makeFolder(deep.substr(1));
    auto* made = new FolderSelectorLayer("Load Preset", folder.path + deep);
    ObjectRef<IView> view = adoptRef(made->getView());
    ASSERT_TRUE(view);
    view->setSize(FolderSelectorLayer::kFullSize, 0); // as the layer shows
    ASSERT_EQ(made->getFolder(), folder.path + deep);
    const std::string shown = made->folderText();
    // Has to stop the test on failure: with a shorter text the subtraction in the substr call
    // below would wrap around, and substr would throw.
    ASSERT_GT(shown.size(), std::string("/Evening").size());
    // Searching backwards from position 0 can match only at the start, so this tests that the text
    // begins with the ellipsis.
    EXPECT_EQ(shown.rfind("\u2026", 0), 0u) << shown;
    EXPECT_EQ(shown.substr(shown.size() - std::string("/Evening").size()), "/Evening") << shown;
    const Rect up = FolderSelectorLayer::upButtonRect();
    // The room ends at the up button, less two margins; the text is measured in the default
    // style's font because the layer was given no style here.
    EXPECT_LE(ZorvGetGraphicsHelper().getTextWidth(shown, VisualStyle::getTextFont(nullptr)),
              static_cast<float>(up.left - 2 * FolderSelectorLayer::kMargin));
}

} // namespace
} // namespace tz
