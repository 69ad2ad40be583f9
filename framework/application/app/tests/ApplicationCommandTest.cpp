/*
 * Drives the application's commands and its quit and restart messages against a headless GUI, and
 * judges them by what was shown and by the quit and restart flags. Commands go in through the
 * fixture's send, which asks for the category first, while messages go through the application's
 * named channel. Shown items are recorded by kind, such as "question" or "shell", and shownOf
 * filters them. Answers and dialogs that finish later need pump before their outcome is checked.
 * The root component, the GUI and the option list are shared by the whole process, so tests that
 * run several cases reset them between the rows.
 */
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/attributes/Boxed.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/messages/NamedSubject.h"
#include "foundation/testing/ObjectTesting.h"
#include "framework/application/app/testing/ApplicationTesting.h"
#include "framework/application/components/testing/ComponentTesting.h"
#include "framework/application/gui/testing/RecordingDialogBuilder.h"
#include "framework/application/options/CommandOption.h"
#include "framework/application/options/UserOption.h"
#include "platform/base/Counted.h"
#include "platform/gui/commands/CommandEditor.h"
#include "platform/gui/services/Desktop.h"
#include "platform/gui/services/Help.h"
#include "platform/gui/views/NativeView.h"
#include "platform/gui/views/Theme.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/text/Conditions.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tz {
namespace {

// Starts each test with an application already made. A test that wants another identity has to
// call destroyApplication before it makes its own.
class ApplicationCommandTest : public test::ApplicationTest {
protected:
    void SetUp() override {
        ApplicationTest::SetUp();
        makeApplication();
    }
    void TearDown() override {
        // The option list is static and outlives the application, so a page left here would change
        // what "Options" and "Keyboard Shortcuts" do in the next test.
        Application::getUserOptionList().getMainList().removeAll();
        ApplicationTest::TearDown();
    }

    // Gives the texts of one kind in the order they were shown; a kind that never appeared gives
    // an empty list, so size and content can be checked in one comparison.
    std::vector<std::string> shownOf(const char* what) const {
        std::vector<std::string> texts;
        for (const ShownUI& shown : ZorvGetHeadlessUI().getShown())
            if (shown.what == what) texts.push_back(shown.text);
        return texts;
    }
    // Reaches the application by its channel name alone, as a sender without a pointer to it
    // would.
    static void signalApplication(Message& message) {
        NamedSubject(Application::kChannelName).signal(message);
    }
    static void addOptionPage(const char* name) {
        EXPECT_TRUE(Application::getUserOptionList().getMainList().addOption(new UserOption(String(name))));
    }

    RootComponent& root = RootComponent::instance();
};

// Asks for each command with checkOnly set. The answer has to tell whether the command would be
// handled, while the checks after the loop prove that no window was shown and no quit was begun,
// although "Quit" and "About" are among the rows.
TEST_F(ApplicationCommandTest, CheckOnlyAnswersTrueWithoutActing) {
    struct Case {
        const char* category;
        const char* name;
        bool handled;
    };
    const Case cases[] = {
        {"File", "Quit", true},
        {"Help", "About", true},
        {"Help", "Contents", true},
        {"Help", "Context Help", true},
        {"Help", "Keyboard Shortcuts", true},
        {"Help", "Website", true},
        {"Help", "Open Settings Folder", true},
        {"Application", "Options", true},
        {"Application", "Keyboard Shortcuts", true},
        {"Navigation", "Back", false}, // left to the children, who have no "Back"
        {"Help", "Index", false},      // no row: the children, who refuse
        {"Tools", "Anything", false},
    };
    // Set before the loop, so that the "Website" row is asked with an address in place.
    application->setWebsite(String("https://example.com"));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.category) + "/" + c.name);
        EXPECT_EQ(send(c.category, c.name, true), c.handled);
    }
    EXPECT_TRUE(ZorvGetHeadlessUI().getShown().empty());
    EXPECT_FALSE(root.isQuitRequested());
    EXPECT_FALSE(ZorvGetGUI().isQuitting(0));
}

TEST_F(ApplicationCommandTest, CategoriesOfTheApplication) {
    for (const char* category : {"File", "Help", "Application", "Navigation"}) {
        CommandRequest command;
        command.category = category;
        EXPECT_TRUE(application->checkCommandCategory(command)) << category;
    }
}

TEST_F(ApplicationCommandTest, KeyboardShortcutsAreLeftToTheSchemePage) {
    // The page's name is what counts here: with a page called "CommandSchemeOption" in the main
    // list, the application refuses its own "Keyboard Shortcuts", both when asked and when told to
    // act. The command of the same name under "Help" is still handled, but opens the help topic
    // instead of writing a list.
    addOptionPage("CommandSchemeOption");
    EXPECT_FALSE(send("Application", "Keyboard Shortcuts", true));
    EXPECT_FALSE(send("Application", "Keyboard Shortcuts", false));
    EXPECT_TRUE(send("Help", "Keyboard Shortcuts", false));
    EXPECT_STREQ(ZorvGetHelpManager().getLastTopic(), "Keyboard Shortcuts");
}

TEST_F(ApplicationCommandTest, HelpWebsiteAndSettingsFolder) {
    EXPECT_TRUE(send("Help", "Contents"));
    EXPECT_STREQ(ZorvGetHelpManager().getLastTopic(), "Contents");
    application->setWebsite(String("https://example.com/zadavu"));
    EXPECT_TRUE(send("Help", "Website"));
    // Addresses handed to the system are recorded under "shell". The pointer is null when there
    // was none, hence the ASSERT before it is followed.
    const ShownUI* shell = ZorvGetHeadlessUI().lastShown("shell");
    ASSERT_NE(shell, nullptr);
    EXPECT_NE(shell->text.find("https://example.com/zadavu"), std::string::npos);
}

TEST_F(ApplicationCommandTest, OptionsDialogShowsTheMainList) {
    // True means that the command was handled, not that a dialog came up: with an empty list it is
    // still true and nothing is shown.
    EXPECT_TRUE(send("Application", "Options")); // no pages: no dialog
    EXPECT_TRUE(shownOf("options").empty());
    addOptionPage("General");
    EXPECT_TRUE(send("Application", "Options"));
    EXPECT_EQ(shownOf("options").size(), 1u);
}

// Follows a quit that nothing opposes. Both the root's flag and the GUI's own state must be set,
// and a second request must answer true without offering "File/Quit" to the desktop again, so the
// count stays at 1.
TEST_F(ApplicationCommandTest, QuitGoesAheadUnlessTheTreeRefuses) {
    EXPECT_TRUE(send("File", "Quit"));
    EXPECT_TRUE(root.isQuitRequested());
    EXPECT_TRUE(ZorvGetGUI().isQuitting(0));
    EXPECT_EQ(shownOf("desktop"), std::vector<std::string>{"File/Quit"}); // offered to the desktop first
    EXPECT_TRUE(application->requestQuit());                              // already quitting: nothing more
    EXPECT_EQ(shownOf("desktop").size(), 1u);
}

TEST_F(ApplicationCommandTest, RefusingTreeClearsBothFlags) {
    std::string log;
    auto* stubborn = new test::LoggingComponent("stubborn", log);
    // This child refuses to terminate, which makes the whole request fail.
    stubborn->allowTerminate = false;
    ASSERT_TRUE(root.addChild(stubborn));
    // Set by hand beforehand, so that the check below can show the refusal clearing a pending
    // restart as well as the quit.
    root.setRestartRequested(true);
    EXPECT_FALSE(application->requestQuit());
    EXPECT_FALSE(root.isQuitRequested());
    EXPECT_FALSE(root.isRestartRequested());
    EXPECT_FALSE(ZorvGetGUI().isQuitting(0));
}

// Sends restart requests with no, one or two arguments. A second argument that is non-zero as a
// whole number restarts without asking: 1 does, and 1.7 counts as 1. With 0 or no second argument
// the user is asked, and the first argument, if there is one, stands above the question with an
// empty line between.
TEST_F(ApplicationCommandTest, RestartRequests) {
    struct Case {
        const char* what;
        std::vector<Variant> arguments;
        const char* question; // null: none asked
        std::int32_t reply;   // the user's button: 0 yes, 1 no
        bool restarts;
    };
    const Case cases[] = {
        {"restart now", {Variant("text"), Variant(std::int32_t(1))}, nullptr, 0, true},
        {"restart now, a truncated number", {Variant("text"), Variant(1.7)}, nullptr, 0, true},
        {"zero asks",
         {Variant("text"), Variant(std::int32_t(0))},
         "text\n\nDo you want to restart Zadavu Test now?",
         0,
         true},
        {"a text asks", {Variant("text")}, "text\n\nDo you want to restart Zadavu Test now?", 0, true},
        {"no argument asks only", {}, "Do you want to restart Zadavu Test now?", 0, true},
        {"no is respected", {Variant("text")}, "text\n\nDo you want to restart Zadavu Test now?", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A row that restarts leaves the GUI quitting and both root flags set, which would decide
        // the next row before its message was sent.
        ZorvGetHeadlessUI().reset();
        ZorvResetGUI();
        root.setRestartRequested(false);
        root.setQuitRequested(false);
        // The reply has to be queued before the message goes out, since the headless GUI answers
        // the question from it. Rows that expect no question queue none.
        if (c.question) ZorvGetHeadlessUI().addReply({"question", "", -1, c.reply, ""});
        const MutableCString id(Application::kRequestRestart);
        Message message = c.arguments.empty()       ? Message(id)
                          : c.arguments.size() == 1 ? Message(id, c.arguments[0])
                                                    : Message(id, c.arguments[0], c.arguments[1]);
        signalApplication(message);
        // Serves the signal queue, so that an answered question has taken effect before the flags
        // are read.
        pump();
        EXPECT_EQ(shownOf("question"),
                  c.question ? std::vector<std::string>{c.question} : std::vector<std::string>{});
        EXPECT_EQ(root.isRestartRequested(), c.restarts);
        EXPECT_EQ(ZorvGetGUI().isQuitting(0), c.restarts);
    }
}

TEST_F(ApplicationCommandTest, RestartNeedsTheDesktopsPermission) {
    // The message carries a second argument of 1, which would otherwise restart without a
    // question, so the denied permission is the one thing that can stop it.
    ZorvGetDesktop().setPermission(IDesktop::kQuitOrRestart, false);
    Message message(MutableCString(Application::kRequestRestart), Variant("text"), Variant(std::int32_t(1)));
    signalApplication(message);
    EXPECT_FALSE(root.isRestartRequested());
    EXPECT_FALSE(ZorvGetGUI().isQuitting(0));
}

TEST_F(ApplicationCommandTest, QuitRequestsFillTheirHolder) {
    struct Case {
        const char* what;
        bool allowed;
        std::int64_t holderValue;
    };
    const Case cases[] = {{"allowed", true, 1}, {"denied by the desktop", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZorvResetGUI();
        root.setQuitRequested(false);
        ZorvGetDesktop().setPermission(IDesktop::kQuitOrRestart, c.allowed);
        // Starts at 42, a value that neither outcome gives, so both the 1 for an allowed quit and
        // the 0 for a denied one are seen to have been written by the application.
        ObjectRef<Boxed::Variant> holder = test::make(new Boxed::Variant(Variant(std::int32_t(42))));
        Variant argument;
        argument.setObject(static_cast<IScriptable*>(holder.get()));
        Message message(MutableCString(Application::kRequestQuit), argument);
        signalApplication(message);
        Variant value;
        holder->getVariant(value);
        EXPECT_EQ(value.asInt64(), c.holderValue);
        EXPECT_EQ(ZorvGetGUI().isQuitting(0), c.allowed);
    }
    // The last row denied the permission. It is granted again to show that a request without a
    // holder also quits.
    ZorvGetDesktop().setPermission(IDesktop::kQuitOrRestart, true);
    ZorvResetGUI();
    Message plain{MutableCString(Application::kRequestQuit)};
    signalApplication(plain);
    EXPECT_TRUE(ZorvGetGUI().isQuitting(0));
}

// Checks the variables offered to translated texts. The version is cut to major and minor:
// "2.0.0.110083" gives "2.0", and "7" is filled up to "7.0". An empty company, an empty version or
// a text such as "beta" leaves its variable unset rather than empty.
TEST_F(ApplicationCommandTest, TranslationVariables) {
    struct Case {
        const char* what;
        const char* company;
        const char* version;
        const char* expectedCompany; // null: unset
        const char* expectedVersion; // null: unset
    };
    const Case cases[] = {
        {"full identity", "Test Company", "2.0.0.110083", "Test Company", "2.0"},
        {"no company", "", "2.0.0.110083", nullptr, "2.0"},
        {"no version", "Test Company", "", "Test Company", nullptr},
        {"major only", "Test Company", "7", "Test Company", "7.0"},
        {"not a version", "Test Company", "beta", "Test Company", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp or the row before has left an application in place, and its identity is fixed by
        // its constructor, so each row needs a new one.
        destroyApplication();
        makeApplication(c.company, c.version);
        ObjectRef<Attributes> variables = test::make(new Attributes);
        application->collectVariables(*variables);
        String text;
        EXPECT_TRUE(variables->getString("APPNAME", text));
        EXPECT_EQ(text.toUTF8(), "Zadavu Test");
        EXPECT_EQ(variables->getString("APPCOMPANY", text), c.expectedCompany != nullptr);
        // The same text object serves every lookup, so it is compared just where the lookup is
        // expected to succeed.
        if (c.expectedCompany) {
            EXPECT_EQ(text.toUTF8(), c.expectedCompany);
        }
        EXPECT_EQ(variables->getString("APPVERSION", text), c.expectedVersion != nullptr);
        if (c.expectedVersion) {
            EXPECT_EQ(text.toUTF8(), c.expectedVersion);
        }
        EXPECT_TRUE(variables->getString("COPYYEAR", text));
        EXPECT_EQ(text.toUTF8(), "2026");
        EXPECT_TRUE(variables->getString("ZorvNAME", text));
        EXPECT_TRUE(variables->getString("ZorvAUTHOR", text));
    }
}

/** A theme with only the About form: plain views. */
class AboutTheme : public Counted<ITheme> {
public:
    IVisualStyle* getStyle(const char*) const override { return nullptr; }
    IImage* getImage(const char*) const override { return nullptr; }
    IView* createView(const char* form, IUnknown*) override {
        if (std::string(form) != "AboutApplication") return nullptr;
        // The instance is asked for by IView's own identifier, so the untyped pointer may be cast
        // straight back to IView. It starts as null, which is what the caller gets if no view is
        // made.
        void* out = nullptr;
        ZorvGetPlugInManager().createInstance(kPlainViewClass, IView::iid, &out);
        return static_cast<IView*>(out);
    }
};

TEST_F(ApplicationCommandTest, AboutIsShownOnceAtATime) {
    EXPECT_TRUE(send("Help", "About")); // no theme: nothing
    EXPECT_FALSE(application->isAboutShowing());

    // The theme creates its view through the plug-in manager by class, so the view classes have to
    // be registered before "About" is sent.
    ZorvRegisterViewClasses();
    ObjectRef<AboutTheme> theme = test::make(new AboutTheme);
    root.setTheme(static_cast<ITheme*>(theme.get()));
    EXPECT_TRUE(send("Help", "About"));
    EXPECT_TRUE(application->isAboutShowing());
    // The second command is handled but opens nothing while the first dialog is up, so the count
    // stays at 1. Once pump has let that dialog end, the next command opens another and the count
    // becomes 2.
    EXPECT_TRUE(send("Help", "About"));
    EXPECT_EQ(shownOf("dialog").size(), 1u);
    pump();
    EXPECT_FALSE(application->isAboutShowing());
    EXPECT_TRUE(send("Help", "About"));
    pump();
    EXPECT_EQ(shownOf("dialog").size(), 2u);
    root.setTheme(nullptr);
}

TEST_F(ApplicationCommandTest, TheAboutDialogIsBuiltWithTheApplicationThemeAndStringTable) {
    // The string table is null until this call, and the comparison with the builder's table below
    // would then prove nothing.
    application->prepareStartup();
    ASSERT_NE(application->getStringTable(), nullptr);
    ZorvRegisterViewClasses();
    ObjectRef<AboutTheme> theme = test::make(new AboutTheme);
    root.setTheme(static_cast<ITheme*>(theme.get()));
    test::RecordingDialogBuilderScope builders;
    EXPECT_TRUE(send("Help", "About"));
    ASSERT_TRUE(builders.last);
    // The order matters: the builder must have its theme and string table before it runs the
    // dialog.
    EXPECT_EQ(builders.last->calls, (std::vector<std::string>{"theme", "stringTable", "run"}));
    EXPECT_EQ(builders.last->theme, static_cast<ITheme*>(theme.get()));
    EXPECT_EQ(builders.last->stringTable, application->getStringTable());
    root.setTheme(nullptr);
}

TEST_F(ApplicationCommandTest, MenuBarFromTheResource) {
    // The shipped document is empty on Windows, the platform the documents were written for.
    IApplication* face = application.get();
    EXPECT_EQ(face->createMenuBar(), nullptr);

    // Copies the current answers and changes the platform alone, so other conditions in the
    // document are decided as before.
    ConditionAnswers answers = Conditions::getAnswers();
    answers.platform = "linux";
    Conditions::setAnswers(answers);
    ObjectRef<IMenuBar> bar = adoptRef(face->createMenuBar());
    // Put back before the first ASSERT, which leaves the test at once when it fails and would
    // otherwise leave the changed platform to later tests.
    Conditions::resetAnswers();
    ASSERT_TRUE(bar);
    ASSERT_EQ(bar->countMenus(), 1);
    IMenu* menu = bar->getMenu(0);
    EXPECT_STREQ(menu->getMenuName(), "Application");
    EXPECT_STREQ(menu->getMenuTitle(), "Zadavu Test");
    ASSERT_EQ(menu->countItems(), 1);
    EXPECT_STREQ(menu->getItem(0)->getCategory(), "File");
    EXPECT_STREQ(menu->getItem(0)->getName(), "Quit");
    EXPECT_STREQ(menu->getItem(0)->getTitle(), "Quit Zadavu Test");
}

TEST_F(ApplicationCommandTest, ShortcutListIsWrittenAndOpenedWithoutASchemePage) {
    // Start-up declares the commands in the command table; the list is expected to contain them,
    // "Context Help" for one.
    EXPECT_TRUE(application->startup());
    EXPECT_TRUE(send("Help", "Keyboard Shortcuts"));
    const ShownUI* shell = ZorvGetHeadlessUI().lastShown("shell");
    ASSERT_NE(shell, nullptr);
    const std::string suffix = "Zadavu Test Keyboard Shortcuts.html";
    // Makes sure the subtraction in the next check cannot wrap below zero when the path is shorter
    // than the suffix.
    ASSERT_GE(shell->text.size(), suffix.size());
    EXPECT_EQ(shell->text.substr(shell->text.size() - suffix.size()), suffix);
    std::ifstream file(shell->text);
    ASSERT_TRUE(file.good());
    std::stringstream content;
    content << file.rdbuf();
    EXPECT_NE(content.str().find("Context Help"), std::string::npos);
    file.close();
    std::remove(shell->text.c_str());
}

TEST_F(ApplicationCommandTest, EditorRunsWithTheInitialCommandAndSavesTheUsersFile) {
    EXPECT_TRUE(application->startup());
    std::string selected;
    // Stands in for the user: it notes which command the editor opened with and closes it with
    // kOkay. It captures a local by reference, so it is taken out again before the test ends.
    ZorvSetCommandEditorRunHook([&](ICommandEditor& editor) {
        CommandDescription command;
        if (editor.getSelectedCommand(command)) selected = command.category + "/" + command.name;
        return std::int32_t(ICommandEditor::kOkay);
    });
    const std::string userFile = CommandOption::getUserCommandsPath();
    // Removed first, so that finding the file afterwards proves that this run saved it.
    std::remove(userFile.c_str());
    ObjectRef<Attributes> arguments = test::make(new Attributes);
    arguments->setAttribute("InitialCategory", Variant("Help"));
    arguments->setAttribute("InitialCommand", Variant("About"));
    // The initial category and command travel as the command's invoker. The cast picks one base of
    // Attributes, which is then passed on as IUnknown.
    EXPECT_TRUE(send("Application", "Keyboard Shortcuts", false, static_cast<IScriptable*>(arguments.get())));
    ZorvSetCommandEditorRunHook(nullptr);
    EXPECT_EQ(selected, "Help/About");
    EXPECT_TRUE(std::ifstream(userFile).good());
    std::remove(userFile.c_str());
}

TEST_F(ApplicationCommandTest, EditorPageRunsInTheOptionsDialog) {
    addOptionPage("Other");
    // With a CommandEditorOption in the main list, the command shows the options dialog instead of
    // running the editor by itself as in the test above. No run hook is set here.
    auto* page = new CommandEditorOption;
    ASSERT_TRUE(Application::getUserOptionList().getMainList().addOption(page));
    EXPECT_TRUE(send("Application", "Keyboard Shortcuts"));
    EXPECT_EQ(shownOf("options").size(), 1u);
}

} // namespace
} // namespace tz
