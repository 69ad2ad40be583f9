#include "platform/gui/services/Dialogs.h"

#include "platform/base/testing/TestNames.h"
#include "platform/gui/services/testing/ServiceTesting.h"
#include "platform/gui/themes/ThemeManager.h"
#include "platform/gui/views/Theme.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tz {
namespace {

using test::CompletionLog;
using test::ServicesTest;

/** A theme that makes a plain view for the form "About" only. */
class FormTheme : public Counted<ITheme> {
public:
    IVisualStyle* getStyle(const char*) const override { return nullptr; }
    IImage* getImage(const char*) const override { return nullptr; }
    // Logs the form and the controller before deciding, so forms it refuses are logged too. The
    // view made for "About" goes to the caller with the reference createInstance gave.
    IView* createView(const char* form, IUnknown* controller) override {
        forms.push_back(form ? form : "");
        lastController = controller;
        // The null check is repeated because making a std::string from a null pointer is
        // undefined.
        if (std::string(form ? form : "") != "About") return nullptr;
        void* out = nullptr;
        ZorvGetPlugInManager().createInstance(kPlainViewClass, IView::iid, &out);
        return static_cast<IView*>(out);
    }
    std::vector<std::string> forms;
    // Not retained: good for comparing addresses while the test itself holds the controller.
    IUnknown* lastController = nullptr;
};

class DialogTest : public ServicesTest {
protected:
    ObjectRef<IDialogBuilder> builder = make<IDialogBuilder>(kDialogBuilderClass);
};

TEST_F(DialogTest, ModalDialogAnswersScriptOrCancel) {
    ObjectRef<IView> view = makeView(Rect(0, 0, 100, 50));
    headless.addReply({"dialog", "Settings", -1, kDialogOkay, ""});
    EXPECT_EQ(builder->runDialog(view.get(), text("Settings").get(), 0), kDialogOkay);
    // The same call as before, but the reply has been used up, so the dialog cancels.
    EXPECT_EQ(builder->runDialog(view.get(), text("Settings").get(), 0), kDialogCancel) << "unscripted";
    EXPECT_EQ(builder->runDialog(nullptr, text("Settings").get(), 0), kDialogFailed);
    // Three runs but two records: the run without a view fails before anything counts as shown.
    ASSERT_EQ(headless.getShown().size(), 2u);
    EXPECT_TRUE(headless.getShown()[0].scripted);
    EXPECT_FALSE(headless.getShown()[1].scripted);
}

TEST_F(DialogTest, NotBlockingDialogIsDoneOnlyAfterAPump) {
    ObjectRef<IView> view = makeView(Rect(0, 0, 100, 50));
    ObjectRef<IAsyncOperation> operation = adoptRef(builder->runDialogAsync(
        view.get(), text("About").get(), IDialogBuilder::kNotBlocking | IDialogBuilder::kCloseButton));
    ASSERT_TRUE(operation);
    auto log = makeRef<CompletionLog>();
    operation->setCompletionHandler(log.get());
    EXPECT_TRUE(log->calls.empty());
    // The options word is recorded as the number; the two flags together make 66.
    EXPECT_EQ(headless.lastShown("dialog")->number, 66);
    ZorvGetSignalHandler().pump();
    // Nothing was scripted, so the operation completes with cancel as its result.
    EXPECT_EQ(log->calls, (std::vector<CompletionLog::Call>{{IAsyncOperation::kCompleted, kDialogCancel}}));
}

TEST_F(DialogTest, FormsComeFromTheBuildersTheme) {
    auto theme = makeRef<FormTheme>();
    builder->setTheme(theme.get());
    auto controller = makeRef<test::MessageRecorder>("controller", log);
    // The run below passes no title and the plain view has none to offer, so the reply is matched
    // against the form's own name.
    headless.addReply({"dialog", "About", -1, kDialogOkay, ""});
    EXPECT_EQ(builder->runForm("About", controller.get(), nullptr, 0), kDialogOkay);
    EXPECT_EQ(theme->lastController, controller.get());
    EXPECT_EQ(builder->runForm("Missing", controller.get(), nullptr, 0), kDialogFailed);
    EXPECT_EQ(theme->forms, (std::vector<std::string>{"About", "Missing"}));
    // Only "About" was recorded. "Missing" reached the theme, as the list of forms shows, but got
    // no view.
    EXPECT_EQ(headless.getShown().size(), 1u) << "a form the theme cannot make shows nothing";

    // The parameter dialog is the form over the parameter list. Its style goes on with the options, as a
    // form run takes both in one word; here as an edit task asks for its dialog.
    auto parameters = makeRef<test::MessageRecorder>("parameters", log);
    constexpr std::int32_t kStyled = IDialogBuilder::kModelessDialog | IDialogBuilder::kFormStyle;
    // The number must match as well here, so this reply is only taken if the dialog's options and
    // its style have been joined into one word.
    headless.addReply({"dialog", "About", kStyled, kDialogOkay, ""});
    EXPECT_EQ(builder->runParamDialog("About", parameters.get(), nullptr, IDialogBuilder::kModelessDialog,
                                      IDialogBuilder::kFormStyle),
              kDialogOkay);
    EXPECT_EQ(headless.lastShown("dialog")->number, kStyled);
    EXPECT_EQ(theme->lastController, parameters.get());
    EXPECT_EQ(builder->runParamDialog("Missing", parameters.get(), nullptr, 0x42, 0xc0000), kDialogFailed);
}

TEST_F(DialogTest, WithoutAThemeFormsComeFromTheCurrentTheme) {
    // A build without a built-in theme has no form to make, so the test is skipped and does not
    // fail.
    if (!ZorvGetThemeManager().getCurrentTheme()) GTEST_SKIP() << "no built-in theme in this build";
    auto controller = makeRef<test::MessageRecorder>("controller", log);
    // runForm answers directly even with the flag for not blocking set; with no script the answer
    // is cancel.
    EXPECT_EQ(builder->runForm("AboutApplication", controller.get(), nullptr,
                               IDialogBuilder::kNotBlocking | IDialogBuilder::kCloseButton),
              kDialogCancel);
    EXPECT_NE(headless.lastShown("dialog")->text.find("About"), std::string::npos) << "the form's title";
    EXPECT_EQ(builder->runForm("NoSuchForm", controller.get(), nullptr, 0), kDialogFailed);
}

// ---- The options dialog ---------------------------------------------------------------------------------

/** A page that logs what the dialog calls. */
class LoggingPage : public Counted<IUserOption> {
public:
    // In the initialisers the name outside the brackets is the member and the one inside is the
    // parameter. The page keeps a reference to the log, so the vector must outlive the page.
    LoggingPage(const char* pageName, std::vector<std::string>& log, bool changed)
        : name(adoptRef(ZorvCreateStringFromCString(kEncodingUTF8, pageName, -1))), log(log),
          changed(changed) {}
    const IString* getName() const override { return name.get(); }
    const IString* getTitle() const override { return name.get(); }
    IImage* getIcon() override { return nullptr; }
    bool needsApply() override { return changed; }
    bool apply() override {
        log.push_back(ZorvUtf8Of(name.get()) + ".apply");
        // Clears the flag, so the page no longer asks to be applied and a second apply would show
        // up as an extra log entry.
        changed = false;
        return true;
    }
    void opened() override { log.push_back(ZorvUtf8Of(name.get()) + ".opened"); }
    void closed() override { log.push_back(ZorvUtf8Of(name.get()) + ".closed"); }

private:
    ObjectRef<IString> name;
    std::vector<std::string>& log;
    bool changed;
};

class PageList : public Counted<IUserOptionList> {
public:
    const IString* getName() const override { return nullptr; }
    const IString* getTitle() const override { return nullptr; }
    std::int32_t countOptions() const override { return static_cast<std::int32_t>(pages.size()); }
    // An index below 0 or past the end answers null. The page is not retained for the caller; the
    // list keeps it alive.
    IUserOption* getOption(std::int32_t index) const override {
        return index >= 0 && index < countOptions() ? pages[static_cast<std::size_t>(index)].get() : nullptr;
    }
    const IString* getLastSelected() const override { return lastSelected.get(); }
    // Keeps a clone, so the caller may pass a temporary text as the test below does; adopt takes
    // over the clone's reference without adding one. Null clears the selection.
    void setLastSelected(const IString* name) override { lastSelected.adopt(name ? name->clone() : nullptr); }

    std::vector<ObjectRef<IUserOption>> pages;
    ObjectRef<IString> lastSelected;
};

struct OptionsCase {
    const char* what;
    bool scripted;
    std::int32_t reply;
    bool changed;
    // The page calls expected, in order, over the whole run.
    std::vector<std::string> calls;
};

class OptionsDialogTest : public ServicesTest, public ::testing::WithParamInterface<OptionsCase> {};

TEST_P(OptionsDialogTest, PagesAreOpenedAppliedAndClosed) {
    const OptionsCase& c = GetParam();
    std::vector<std::string> calls;
    auto list = makeRef<PageList>();
    // General is never expected in the calls: the dialog opens the page selected last, and that is
    // Appearance.
    list->pages.push_back(makeRef<LoggingPage>("General", calls, false));
    list->pages.push_back(makeRef<LoggingPage>("Appearance", calls, c.changed));
    list->setLastSelected(text("Appearance").get());
    // The reply is matched by the name of the open page, which is also the text recorded for the
    // dialog.
    if (c.scripted) headless.addReply({"options", "Appearance", -1, c.reply, ""});

    ObjectRef<IUserOptionDialog> dialog = make<IUserOptionDialog>(kUserOptionDialogClass);
    IUserOptionList* lists[] = {list.get()};
    // The arguments are the lists, how many there are, and the index of the one to show.
    dialog->run(lists, 1, 0);
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(ZorvUtf8Of(list->getLastSelected()), "Appearance");
    EXPECT_EQ(headless.lastShown("options")->text, "Appearance");
}

// A page is applied only if the reply asks for it and the page reports a change, and it is closed
// in every case. The unscripted case has a reply of 0 that is not used, because no reply is added
// for it.
INSTANTIATE_TEST_SUITE_P(
    Replies, OptionsDialogTest,
    ::testing::Values(OptionsCase{"okay applies a changed page",
                                  true,
                                  IUserOptionDialog::kOkay,
                                  true,
                                  {"Appearance.opened", "Appearance.apply", "Appearance.closed"}},
                      OptionsCase{"okay leaves an unchanged page",
                                  true,
                                  IUserOptionDialog::kOkay,
                                  false,
                                  {"Appearance.opened", "Appearance.closed"}},
                      OptionsCase{"apply then cancel",
                                  true,
                                  IUserOptionDialog::kApplyThenCancel,
                                  true,
                                  {"Appearance.opened", "Appearance.apply", "Appearance.closed"}},
                      OptionsCase{"cancel applies nothing",
                                  true,
                                  IUserOptionDialog::kCancel,
                                  true,
                                  {"Appearance.opened", "Appearance.closed"}},
                      OptionsCase{
                          "unscripted cancels", false, 0, true, {"Appearance.opened", "Appearance.closed"}}),
    test::CaseName());

TEST_F(DialogTest, OptionsDialogRefusesBadArguments) {
    ObjectRef<IUserOptionDialog> dialog = make<IUserOptionDialog>(kUserOptionDialogClass);
    auto empty = makeRef<PageList>();
    // Two entries, so that the indices 0, 1 and 2 reach an empty list, a null list and a place
    // outside the array in turn.
    IUserOptionList* lists[] = {empty.get(), nullptr};
    dialog->run(lists, 2, 0); // no pages
    dialog->run(lists, 2, 1); // a null list
    dialog->run(lists, 2, 2); // outside
    dialog->run(nullptr, 0, 0);
    // A refused run must leave no record, not even one of a cancelled dialog.
    EXPECT_EQ(headless.getShown().size(), 0u);
}

// ---- The file selector
// --------------------------------------------------------------------------------------

struct SelectorCase {
    const char* what;
    std::int32_t mode;
    bool scripted;
    const char* answer;
    // What run is expected to answer; paths below holds what can be read from the selector
    // afterwards.
    bool chosen;
    std::vector<std::string> paths;
};

class FileSelectorTest : public ServicesTest, public ::testing::WithParamInterface<SelectorCase> {};

TEST_P(FileSelectorTest, RunAnswersTheScriptedPaths) {
    const SelectorCase& c = GetParam();
    ObjectRef<IFileSelector> selector = make<IFileSelector>(kFileSelectorClass);
    selector->addFileType("Keyboard scheme", "keys");
    selector->setFileName(text("Corvane").get());
    // The answer text carries the paths, one to a line.
    if (c.scripted) headless.addReply({"fileSelector", "", -1, kDialogOkay, c.answer});
    EXPECT_EQ(selector->run(c.mode), c.chosen);
    std::vector<std::string> paths;
    for (std::int32_t index = 0; index < selector->countPaths(); ++index)
        paths.push_back(selector->getPath(index));
    EXPECT_EQ(paths, c.paths);
    // The index equal to the count is the first one outside, and must answer null.
    EXPECT_EQ(selector->getPath(selector->countPaths()), nullptr);
}

// Mode 0 keeps only the first line of the answer and mode 1 keeps them all. Mode 2 adds the
// extension of the file type if it is absent: /tmp/Corvane becomes /tmp/Corvane.keys, while
// /tmp/x.keys stays as it is. Mode 5 is refused although a reply is waiting.
INSTANTIATE_TEST_SUITE_P(
    Modes, FileSelectorTest,
    ::testing::Values(SelectorCase{"unscripted open cancels", 0, false, "", false, {}},
                      SelectorCase{"open", 0, true, "/tmp/a.keys", true, {"/tmp/a.keys"}},
                      SelectorCase{"open takes one path", 0, true, "/tmp/a\n/tmp/b", true, {"/tmp/a"}},
                      SelectorCase{"open several", 1, true, "/tmp/a\n/tmp/b", true, {"/tmp/a", "/tmp/b"}},
                      SelectorCase{
                          "save adds the extension", 2, true, "/tmp/Corvane", true, {"/tmp/Corvane.keys"}},
                      SelectorCase{"save keeps the extension", 2, true, "/tmp/x.keys", true, {"/tmp/x.keys"}},
                      SelectorCase{"unknown mode", 5, true, "/tmp/x", false, {}}),
    test::CaseName());

// ---- Presenters: what shows dialogs and file selectors inside a window when no script answers ------------

class DialogPresenterTest : public ServicesTest {
protected:
    // The presenters are global and capture local variables of the test body by reference. Those
    // are gone once the body ends, so the presenters must be removed before any later dialog could
    // call them.
    void TearDown() override {
        ZorvSetDialogPresenter({});
        ZorvSetFileSelectorPresenter({});
        ServicesTest::TearDown();
    }
    std::vector<std::string> presented;
};

TEST_F(DialogPresenterTest, AModalDialogNoScriptAnswersIsShownByThePresenter) {
    auto builder = make<IDialogBuilder>(kDialogBuilderClass);
    auto theme = makeRef<FormTheme>();
    builder->setTheme(theme.get());
    // Captured by reference, so changing it later changes what the installed presenter answers.
    std::int32_t answer = kDialogOkay;
    ZorvSetDialogPresenter([&](IView&, const std::string& title, std::int32_t options) {
        presented.push_back(title + "/" + std::to_string(options));
        return answer;
    });
    ObjectRef<IView> view = makeView(Rect(0, 0, 100, 50));
    EXPECT_EQ(builder->runDialog(view.get(), text("Settings").get(), 2), kDialogOkay);
    // Without a title the form's name is used, which is why the presenter logs "About/0".
    EXPECT_EQ(builder->runForm("About", nullptr, nullptr, 0), kDialogOkay);
    // A failure of the presenter does not reach the caller as kDialogFailed; the run ends as
    // cancelled.
    answer = kDialogFailed; // showed nothing: the harmless answer
    EXPECT_EQ(builder->runDialog(view.get(), text("Settings").get(), 0), kDialogCancel);
    headless.addReply({"dialog", "Settings", -1, kDialogOkay, ""});
    EXPECT_EQ(builder->runDialog(view.get(), text("Settings").get(), 0), kDialogOkay);
    // 66 is the word for not blocking with a close button. The operation is held so that it lives
    // until the pump at the end.
    ObjectRef<IAsyncOperation> operation =
        adoptRef(builder->runDialogAsync(view.get(), text("Later").get(), 66));
    EXPECT_EQ(presented, (std::vector<std::string>{"Settings/2", "About/0", "Settings/0"}))
        << "a script answers first; a run without blocking is not shown";
    // All five runs are recorded, but only three went to the presenter: one was answered by the
    // script and one did not block.
    ASSERT_EQ(headless.getShown().size(), 5u);
    EXPECT_EQ(headless.getShown()[0].reply, kDialogOkay);
    EXPECT_FALSE(headless.getShown()[0].scripted);
    // Lets the run that does not block finish before the test ends.
    ZorvGetSignalHandler().pump();
}

struct PresentedSelectorCase {
    const char* what;
    std::int32_t mode;
    bool chosen;
    std::vector<std::string> given; // what the presenter answers
    // What is left of the given paths once the selector has applied the rules of the mode.
    std::vector<std::string> paths;
};

class PresentedFileSelectorTest : public DialogPresenterTest,
                                  public ::testing::WithParamInterface<PresentedSelectorCase> {};

TEST_P(PresentedFileSelectorTest, ThePresenterChoosesWhenNoScriptAnswers) {
    const PresentedSelectorCase& c = GetParam();
    FileSelectorRequest asked;
    // The request is copied into asked because the checks read it after the run is over.
    ZorvSetFileSelectorPresenter([&](const FileSelectorRequest& request, std::vector<std::string>& paths) {
        asked = request;
        paths = c.given;
        return c.chosen;
    });
    ObjectRef<IFileSelector> selector = make<IFileSelector>(kFileSelectorClass);
    selector->addFileType("Keyboard scheme", "keys");
    selector->addFileType("Any", "");
    selector->setFileName(text("Corvane").get());
    selector->setFolder("/tmp");
    // The presenter's own answer is not enough: the run succeeds only if at least one usable path
    // is left.
    EXPECT_EQ(selector->run(c.mode), !c.paths.empty());
    EXPECT_EQ(asked.mode, c.mode);
    EXPECT_EQ(asked.folder, "/tmp");
    EXPECT_EQ(asked.fileName, "Corvane");
    // The extensions arrive in the order they were added, and the empty one is passed on as well.
    // Saving uses the first, "keys".
    EXPECT_EQ(asked.extensions, (std::vector<std::string>{"keys", ""}));
    std::vector<std::string> paths;
    for (std::int32_t index = 0; index < selector->countPaths(); ++index)
        paths.push_back(selector->getPath(index));
    EXPECT_EQ(paths, c.paths);
    // The recorded reply follows the final paths too, so a choice without a path is recorded as
    // cancelled.
    EXPECT_EQ(headless.lastShown("fileSelector")->reply, c.paths.empty() ? kDialogCancel : kDialogOkay);
}

// Line breaks separate paths in an answer, so the single given path "/tmp/a\n/etc/passwd" would
// read as two; it is dropped and only /tmp/b remains. In the cancelled case the presenter fills in
// a path but answers false, and the path is ignored.
INSTANTIATE_TEST_SUITE_P(
    Modes, PresentedFileSelectorTest,
    ::testing::Values(
        PresentedSelectorCase{"open", IFileSelector::kOpen, true, {"/tmp/a.keys"}, {"/tmp/a.keys"}},
        PresentedSelectorCase{
            "open takes one path", IFileSelector::kOpen, true, {"/tmp/a", "/tmp/b"}, {"/tmp/a"}},
        PresentedSelectorCase{
            "open several", IFileSelector::kOpenMultiple, true, {"/tmp/a", "/tmp/b"}, {"/tmp/a", "/tmp/b"}},
        PresentedSelectorCase{"a path with a line break is left out",
                              IFileSelector::kOpenMultiple,
                              true,
                              {"/tmp/a\n/etc/passwd", "/tmp/b"},
                              {"/tmp/b"}},
        PresentedSelectorCase{
            "save adds the extension", IFileSelector::kSave, true, {"/tmp/Corvane"}, {"/tmp/Corvane.keys"}},
        PresentedSelectorCase{"cancelled", IFileSelector::kOpen, false, {"/tmp/a"}, {}},
        PresentedSelectorCase{"chosen without a path", IFileSelector::kOpen, true, {}, {}}),
    test::CaseName());

} // namespace
} // namespace tz
