// The command table: routing, keys, command files (round trip and hostile ones).
#include "platform/base/ObjectRef.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/commands/CommandEditor.h"
#include "platform/gui/commands/CommandFile.h"
#include "platform/gui/commands/CommandsInternal.h"
#include "platform/gui/commands/GUIHelper.h"
#include "platform/gui/commands/Menu.h"
#include "platform/gui/commands/ParameterMenu.h"
#include "platform/gui/commands/ScreenshotMode.h"
#include "platform/gui/commands/WindowManager.h"
#include "platform/gui/commands/WorkspaceManager.h"
#include "platform/gui/commands/testing/CommandTesting.h"
#include "platform/gui/views/testing/EventBuilders.h"
#include "platform/gui/views/testing/GUITestFixture.h"
#include "platform/system/core/testing/DebugCapture.h"
#include "platform/system/core/testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

#include <string>
#include <thread>
#include <vector>

namespace tz {
namespace {

using test::commandOf;
using test::RecordingCommandHandler;

// Uses EXPECT and not ASSERT because a fatal assertion cannot stand in a function that returns a
// value. A key text the parser refuses therefore fails the test with the text in the message, and
// the test runs on with a stroke that names no intended key.
KeyStroke key(const char* text) {
    KeyStroke stroke;
    EXPECT_TRUE(ZorvGetGUIHelper().textToKey(stroke, text)) << text;
    return stroke;
}

// ---- routing ------------------------------------------------------------------------------------------

class CommandRouting : public test::CommandTableTest {
protected:
    // One log shared by the handlers of a test, so the order of its entries is the order in which
    // the table asked them. An entry reads "name:category/command", with " check" after it when
    // the table only asks whether the command could run.
    std::vector<std::string> log;
};

// The handlers differ only in their categories and in the answer given as the last argument. The
// root and the first decline, the second takes the command, and the third would take it too but is
// never reached, which shows that the walk stops at the first true.
TEST_F(CommandRouting, TheRootGoesFirstThenFurtherHandlersInOrderUntilOneTakesIt) {
    RecordingCommandHandler root("root", log, {"File"}, false);
    RecordingCommandHandler first("first", log, {"File", "Edit"}, false);
    RecordingCommandHandler second("second", log, {"File"}, true);
    RecordingCommandHandler third("third", log, {"File"}, true);
    table.setRootHandler(&root);
    ASSERT_TRUE(table.addHandler(&first));
    ASSERT_TRUE(table.addHandler(&second));
    ASSERT_TRUE(table.addHandler(&third));
    // A handler already in the list is refused, so adding it twice cannot make it answer twice for
    // one command.
    EXPECT_FALSE(table.addHandler(&second));

    EXPECT_TRUE(table.interpretCommand("File", "Save", nullptr, ICommandTable::kExecute));
    EXPECT_EQ(log, (std::vector<std::string>{"root:File/Save", "first:File/Save", "second:File/Save"}));

    log.clear();
    // Only the first handler lists "Edit". The others are passed over on their category alone and
    // leave no log entry. The result is false because the first handler declines, not because
    // nobody was asked.
    EXPECT_FALSE(table.interpretCommand("Edit", "Copy", nullptr, ICommandTable::kCheck));
    EXPECT_EQ(log, (std::vector<std::string>{"first:Edit/Copy check"})) << "categories are checked first";

    log.clear();
    // No handler lists "View", so the command ends without a single handler being asked to
    // interpret it.
    EXPECT_FALSE(table.interpretCommand("View", "Zoom", nullptr, ICommandTable::kExecute));
    EXPECT_TRUE(log.empty());
}

TEST_F(CommandRouting, RemovedHandlersAreNotAskedAgainEvenWhenRemovedDuringTheWalk) {
    RecordingCommandHandler root("root", log, {"File"}, false);
    RecordingCommandHandler later("later", log, {"File"}, true);
    // This runs inside the root's own turn, while the table is still walking its handlers. The
    // root then declines, so the walk goes on to where the removed handler stood. That handler
    // would have answered true, so a false result and a log with the root alone prove that it was
    // left out.
    root.onCommand = [&](const CommandRequest&) { table.removeHandler(&later); };
    table.setRootHandler(&root);
    table.addHandler(&later);
    EXPECT_FALSE(table.interpretCommand("File", "Quit", nullptr, ICommandTable::kExecute));
    EXPECT_EQ(log, (std::vector<std::string>{"root:File/Quit"}));

    log.clear();
    // Never registered with the table. It shows that removing the root needs the very handler that
    // is set, so an object on its way out cannot unseat another one's root.
    RecordingCommandHandler other("other", log, {"File"}, true);
    table.removeRootHandler(&other); // not the root: nothing happens
    EXPECT_EQ(table.getRootHandler(), &root);
    table.removeRootHandler(&root);
    EXPECT_EQ(table.getRootHandler(), nullptr);
    EXPECT_FALSE(table.interpretCommand("File", "Quit", nullptr, ICommandTable::kExecute));
    EXPECT_TRUE(log.empty());
}

TEST_F(CommandRouting, AKeyDownRunsItsCommandAndOtherKeysAndKeyUpsDoNothing) {
    RecordingCommandHandler root("root", log, {"File"}, true);
    table.setRootHandler(&root);
    table.registerCommand(commandOf("File", "Save"));
    ASSERT_TRUE(table.assignKey("File", "Save", key("Ctrl+S")));

    KeyEvent event;
    event.keyCode = kKeyCharacter;
    // The lower-case letter matches the key assigned as "Ctrl+S" because a stroke made from an
    // event turns letters into upper case. kCommandKey is the modifier that the key texts write as
    // Ctrl.
    event.character = U's';
    event.keys = kCommandKey;
    EXPECT_TRUE(table.handleKey(event));
    // The same key going up must not run the command a second time. The log at the end holds one
    // entry for the three events.
    event.type = KeyEvent::kUp;
    EXPECT_FALSE(table.handleKey(event));
    event.type = KeyEvent::kDown;
    // Modifiers have to match exactly: with Shift added this is Ctrl+Shift+S, a different stroke
    // that no command holds.
    event.keys = kCommandKey | kShiftKey;
    EXPECT_FALSE(table.handleKey(event));
    EXPECT_EQ(log, (std::vector<std::string>{"root:File/Save"}));
}

// Keys that no view takes reach the command table once its hook is installed; a key a view takes does
// not.
class CommandKeyHook : public test::GUITest {
protected:
    // The fixture only refers to the table and does not own it. Its commands, keys and handlers
    // have to be cleared here, or they would still be there for the next test that asks for the
    // same table.
    void TearDown() override {
        table.reset();
        test::GUITest::TearDown();
    }
    ICommandTable& table = ZorvGetCommandTable();
    std::vector<std::string> calls;
};

TEST_F(CommandKeyHook, KeysNoViewTakesRunTheirCommand) {
    RecordingCommandHandler root("root", calls, {"File"}, true);
    table.setRootHandler(&root);
    table.registerCommand(commandOf("File", "Save"));
    table.registerCommand(commandOf("File", "Open"));
    ASSERT_TRUE(table.assignKey("File", "Save", key("Ctrl+S")));
    ASSERT_TRUE(table.assignKey("File", "Open", key("Ctrl+O")));
    ObjectRef<IView> window = makeWindow(Rect(0, 0, 100, 100));
    ObjectRef<IView> view = makeView(kUserControlViewClass, Rect(0, 0, 50, 50));
    window->addChild(view);
    auto controller = control(view, "v");
    // Takes the letter o and gives no answer of its own for anything else. The event class is
    // tested first because the cast to KeyEvent is valid only for key events; the && keeps the
    // cast from being reached otherwise.
    controller->answer = [](GUIEvent& event) -> std::optional<bool> {
        if (event.eventClass == kKeyEvent && static_cast<KeyEvent&>(event).character == U'o') return true;
        return std::nullopt;
    };
    ZorvSetFocusView(view);
    // Sends a key down with kCommandKey held, so U's' arrives as Ctrl+S and U'o' as Ctrl+O. The
    // pass has to run before the lambda returns, so that the effect of one key is complete before
    // the next statement changes the set-up.
    const auto press = [&](char32_t character) {
        BackendEvent input = test::keyInput(idOf(window), KeyEvent::kDown, kKeyCharacter, kCommandKey);
        input.key.character = character;
        backend->inject(input);
        gui.runPass();
    };

    press(U's'); // before the start-up call nothing reaches the table
    // Ctrl+S is pressed once before and once after this call, yet the log ends with a single
    // entry. The key is already assigned and the root already set by then, so the hook alone makes
    // the difference.
    ZorvInstallCommandKeyHook();
    press(U's');
    // Ctrl+O is bound to File/Open and the root accepts the whole File category, so a second entry
    // would appear if this key got past the focused view.
    press(U'o'); // the view takes it
    // The root is a local object, while the table lives on after this function. It has to leave
    // the table before it is destroyed.
    table.removeRootHandler(&root);
    EXPECT_EQ(calls, (std::vector<std::string>{"root:File/Save"}));
}

// ---- declarations and keys ----------------------------------------------------------------------------

using CommandKeys = test::CommandTableTest;

TEST_F(CommandKeys, DeclaringAgainUpdatesTheTextsAndKeepsTheKeys) {
    ASSERT_TRUE(table.registerCommand(commandOf("File", "Save")));
    ASSERT_TRUE(table.assignKey("File", "Save", key("Ctrl+S")));
    // Category and name identify a command. This second description has the same pair and another
    // display text, so it updates the existing entry: the count stays 1 and Ctrl+S stays assigned.
    CommandDescription again = commandOf("File", "Save");
    again.displayName = "Sichern";
    ASSERT_TRUE(table.registerCommand(again));
    EXPECT_EQ(table.countCommands(), 1);
    EXPECT_EQ(table.findCommand("File", "Save")->getDisplayName(), "Sichern");
    EXPECT_EQ(table.getKeys("File", "Save"), std::vector<KeyStroke>{key("Ctrl+S")});
    // Both parts of the identity are required; a declaration with either one empty is refused.
    EXPECT_FALSE(table.registerCommand(commandOf("", "Save")));
    EXPECT_FALSE(table.registerCommand(commandOf("File", "")));
}

TEST_F(CommandKeys, AKeyBelongsToOneCommand) {
    table.registerCommand(commandOf("File", "Save"));
    table.registerCommand(commandOf("File", "Save As"));
    ASSERT_TRUE(table.assignKey("File", "Save", key("Ctrl+S")));
    // Assigning a key that another command holds succeeds and moves it. Afterwards File/Save has
    // no key left and the lookup by key finds Save As, so a stroke never leads to two commands.
    ASSERT_TRUE(table.assignKey("File", "Save As", key("Ctrl+S")));
    EXPECT_TRUE(table.getKeys("File", "Save").empty());
    EXPECT_EQ(table.findCommandForKey(key("Ctrl+S"))->name, "Save As");
    // Neither an undeclared command nor a default-constructed stroke, which is not a valid key,
    // can be used in an assignment.
    EXPECT_FALSE(table.assignKey("File", "Unknown", key("Ctrl+U")));
    EXPECT_FALSE(table.assignKey("File", "Save", KeyStroke{}));
    EXPECT_TRUE(table.removeKey("File", "Save As", key("Ctrl+S")));
    EXPECT_EQ(table.findCommandForKey(key("Ctrl+S")), nullptr);
}

TEST_F(CommandKeys, ACommandTakesAtMostTheKeyLimit) {
    table.registerCommand(commandOf("Edit", "Many"));
    // Consecutive codes from kKeyF1 give a different stroke on each pass, so no assignment takes a
    // key away from an earlier one. With a limit of 16 the loop runs from F1 to F16.
    for (std::int32_t i = 0; i < ICommandTable::kMaxKeysPerCommand; ++i)
        ASSERT_TRUE(table.assignKey("Edit", "Many", KeyStroke::make(kKeyF1 + i, 0, 0)));
    // Ctrl+M is a valid stroke that is still free, so only the number of keys already held can be
    // the reason for the refusal.
    EXPECT_FALSE(table.assignKey("Edit", "Many", KeyStroke::make(kKeyCharacter, U'M', kCommandKey)));
}

TEST_F(CommandKeys, CommandDataListsCategoriesInDeclarationOrder) {
    CommandDescription save = commandOf("File", "Save");
    // Set on the first command of the category only. The category still shows this text after
    // File/Open has been declared into it.
    save.displayCategory = "Datei";
    table.registerCommand(save);
    table.registerCommand(commandOf("Edit", "Copy"));
    // File comes back after Edit was declared. It joins the existing File category as its second
    // command and does not open a third category at the end.
    table.registerCommand(commandOf("File", "Open"));
    table.assignKey("Edit", "Copy", key("Ctrl+C"));
    const std::vector<CommandCategory> data = table.getCommandData();
    ASSERT_EQ(data.size(), 2u);
    EXPECT_EQ(data[0].name, "File");
    EXPECT_EQ(data[0].displayName, "Datei");
    ASSERT_EQ(data[0].commands.size(), 2u);
    EXPECT_EQ(data[0].commands[1].description.name, "Open");
    EXPECT_EQ(data[1].commands[0].keys, std::vector<KeyStroke>{key("Ctrl+C")});
}

// ---- command files ------------------------------------------------------------------------------------

class CommandFiles : public test::CommandTableTest {
protected:
    // The commands have to exist before a document is loaded, because loaded keys are assigned at
    // once only for declared commands; the others wait for their declaration.
    void SetUp() override {
        test::CommandTableTest::SetUp();
        for (const char* name : {"Save", "Open", "Quit"})
            table.registerCommand(commandOf("File", name));
        table.registerCommand(commandOf("Edit", "Copy"));
    }

    // Hands the text to the table as a stream. "Loaded" is the scheme name for documents whose
    // root element names none; a name in the document wins over it. By default a load replaces the
    // current assignments, and flags of 0 make it add to them.
    bool loadText(const std::string& document, std::int32_t flags = ICommandTable::kReplaceAssignments) {
        const ObjectRef<IStream> stream = makeRef<commands::ByteStream>(document);
        return table.loadCommands(stream, flags, "Loaded");
    }
    std::string saved() {
        // Held by its concrete type, since the written text is read back through content() after
        // the table has filled the stream.
        const ObjectRef<commands::ByteStream> stream = makeRef<commands::ByteStream>();
        EXPECT_TRUE(table.saveCommands(stream));
        return stream->content();
    }

    // Collects the warnings given while a test runs, so that tests can tell a quiet load from one
    // that skipped or refused something.
    DebugCapture capture;
};

TEST_F(CommandFiles, SavedAssignmentsLoadBackTheSame) {
    table.assignKey("File", "Save", key("Ctrl+S"));
    table.assignKey("File", "Save", key("Ctrl+Shift+S"));
    table.assignKey("Edit", "Copy", key("Ctrl+C"));
    table.assignKey("File", "Quit", key("Alt+F4"));
    const std::string document = saved();
    const std::vector<CommandCategory> before = table.getCommandData();

    // Takes the keys off two commands so that the document has to bring them back. Without this
    // step the comparison below would pass even if the load did nothing.
    for (const char* name : {"Save", "Quit"})
        for (const KeyStroke& k : table.getKeys("File", name))
            table.removeKey("File", name, k);
    ASSERT_TRUE(loadText(document));
    const std::vector<CommandCategory> after = table.getCommandData();
    // Fatal on purpose: the loops below use the positions of one list to index the other. The keys
    // are compared as whole vectors, so the order of the two keys of File/Save has to survive as
    // well.
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t c = 0; c < after.size(); ++c)
        for (std::size_t i = 0; i < after[c].commands.size(); ++i)
            EXPECT_EQ(after[c].commands[i].keys, before[c].commands[i].keys)
                << after[c].commands[i].description.name;
    EXPECT_STREQ(table.getCurrentSchemeName(), "Loaded");
    EXPECT_TRUE(capture.warnings().empty());
}

TEST_F(CommandFiles, TextsThatNeedEscapingSurviveTheRoundTrip) {
    // Ampersand, quotes and angle brackets appear in the category, the name and the key text, all
    // of which are written as XML attributes. Left as they are they would break the document, and
    // the load would then be refused.
    table.registerCommand(commandOf("Edit & \"Tools\"", "<Find>"));
    table.assignKey("Edit & \"Tools\"", "<Find>", key("Ctrl+<"));
    const std::string document = saved();
    table.removeKey("Edit & \"Tools\"", "<Find>", key("Ctrl+<"));
    ASSERT_TRUE(loadText(document));
    EXPECT_EQ(table.getKeys("Edit & \"Tools\"", "<Find>"), std::vector<KeyStroke>{key("Ctrl+<")});
}

TEST_F(CommandFiles, LoadingWithoutReplacingAddsToTheCurrentKeys) {
    table.assignKey("File", "Open", key("Ctrl+O"));
    // The document does not mention File/Open. With flags of 0 its Ctrl+O stays, where a replacing
    // load would start from no assignments.
    ASSERT_TRUE(loadText(
        R"(<Commands><Command category="File" name="Save"><Key text="Ctrl+S"/></Command></Commands>)", 0));
    EXPECT_EQ(table.getKeys("File", "Open"), std::vector<KeyStroke>{key("Ctrl+O")});
    EXPECT_EQ(table.getKeys("File", "Save"), std::vector<KeyStroke>{key("Ctrl+S")});
    EXPECT_STREQ(table.getCurrentSchemeName(), "") << "only a replacing load names the scheme";
}

TEST_F(CommandFiles, TheRootNameNamesTheScheme) {
    ASSERT_TRUE(loadText(R"(<Commands version="1" name="Studio"/>)"));
    EXPECT_STREQ(table.getCurrentSchemeName(), "Studio");
}

TEST_F(CommandFiles, KeysOfCommandsDeclaredLaterWaitForTheirDeclarationAndAreSavedMeanwhile) {
    // Neither View command is declared yet, but the load succeeds and the table holds on to their
    // keys.
    ASSERT_TRUE(
        loadText(R"(<Commands><Command category="View" name="Zoom"><Key text="Ctrl+Z"/></Command>)"
                 R"(<Command category="View" name="Taken"><Key text="Ctrl+S"/></Command></Commands>)"));
    // Saving at this point must write the waiting keys too, or a command whose declaration comes
    // late would lose its keys with the next save.
    EXPECT_NE(saved().find("Zoom"), std::string::npos);
    // Binds Ctrl+S between the load and the declaration of View/Taken, whose waiting key is the
    // same. Unlike a direct call of assignKey, a waiting key does not move a stroke away from the
    // command that holds it.
    table.assignKey("File", "Save", key("Ctrl+S"));
    table.registerCommand(commandOf("View", "Zoom"));
    table.registerCommand(commandOf("View", "Taken"));
    EXPECT_EQ(table.getKeys("View", "Zoom"), std::vector<KeyStroke>{key("Ctrl+Z")});
    EXPECT_TRUE(table.getKeys("View", "Taken").empty()) << "a key already bound keeps its command";
}

TEST_F(CommandFiles, LocationsAreReadAndWrittenAndNameTheSchemeByFileName) {
    test::TemporaryFolder folder;
    ASSERT_TRUE(folder.isValid());
    table.assignKey("File", "Quit", key("Ctrl+Q"));
    const std::string path = folder.at("Laptop.zcommands");
    ASSERT_TRUE(table.saveCommands(path.c_str()));
    // Removed so that the key can only come back from the file.
    table.removeKey("File", "Quit", key("Ctrl+Q"));
    ASSERT_TRUE(table.loadCommands(path.c_str(), ICommandTable::kReplaceAssignments));
    EXPECT_EQ(table.getKeys("File", "Quit"), std::vector<KeyStroke>{key("Ctrl+Q")});
    // The document was saved with no scheme name set, so the name is taken from the file:
    // "Laptop.zcommands" gives "Laptop", without the extension.
    EXPECT_STREQ(table.getCurrentSchemeName(), "Laptop");
    EXPECT_FALSE(
        table.loadCommands(folder.at("missing.zcommands").c_str(), ICommandTable::kReplaceAssignments));
    EXPECT_EQ(table.getKeys("File", "Quit"), std::vector<KeyStroke>{key("Ctrl+Q")});
    EXPECT_TRUE(capture.warnings().empty()) << "a missing file is no fault";
}

// Hostile and broken documents: refused ones change nothing; accepted ones skip what they cannot use.
struct HostileFileCase {
    const char* what;
    std::string document;
    // False means that the document is refused as a whole; the test then also checks that the
    // other command and the scheme name are untouched.
    bool loads;
    std::vector<std::string> saveKeys; // the keys of File/Save afterwards
    std::size_t warnings;              // at least this many
};

// Failures name the case rather than dumping its bytes.
void PrintTo(const HostileFileCase& c, std::ostream* out) { *out << c.what; }

// A depth of 2 gives <Commands><Commands></Commands></Commands>. Each opening tag gets its closing
// tag, so the text is well formed at every depth and can be refused for its nesting alone.
std::string deeplyNested(int depth) {
    std::string open, close;
    for (int i = 0; i < depth; ++i) {
        open += "<Commands>";
        close = "</Commands>" + close;
    }
    return open + close;
}

// Takes the parameter through WithParamInterface because CommandFiles already derives from the
// test base class; TestWithParam would bring in that base a second time.
class HostileCommandFiles : public CommandFiles, public ::testing::WithParamInterface<HostileFileCase> {};

TEST_P(HostileCommandFiles, RefuseOrSkipAndKeepTheAssignmentsOtherwise) {
    const HostileFileCase& c = GetParam();
    table.assignKey("File", "Save", key("Ctrl+S"));
    table.assignKey("File", "Open", key("Ctrl+O"));
    // Puts the table in a known state with its own scheme name, "Before", so that a refused
    // document can be told from one that was partly applied.
    ASSERT_TRUE(loadText(
        R"(<Commands name="Before"><Command category="File" name="Save"><Key text="Ctrl+S"/></Command>)"
        R"(<Command category="File" name="Open"><Key text="Ctrl+O"/></Command></Commands>)"));
    // Drops what the set-up may have reported, so that the count at the end belongs to the tested
    // document alone.
    capture.clear();

    EXPECT_EQ(loadText(c.document), c.loads);
    // Turned into text so that a mismatch prints as readable key names. Order matters in the
    // comparison.
    std::vector<std::string> keys;
    for (const KeyStroke& k : table.getKeys("File", "Save"))
        keys.push_back(ZorvGetGUIHelper().keyToText(k));
    EXPECT_EQ(keys, c.saveKeys);
    // Checked only for refused documents. An accepted one replaces the assignments, so Ctrl+O and
    // the name "Before" need not remain.
    if (!c.loads) {
        EXPECT_EQ(table.getKeys("File", "Open"), std::vector<KeyStroke>{key("Ctrl+O")});
        EXPECT_STREQ(table.getCurrentSchemeName(), "Before");
    }
    EXPECT_GE(capture.warnings().size(), c.warnings);
}

// The first six documents are refused, so File/Save keeps Ctrl+S. The rest load and replace it,
// which is why an entry without a usable key leaves an empty list. "Too large" is valid XML whose
// blanks alone fill kMaxFileBytes, so the tags push it over. In the case with unknown elements,
// Macro and Script each give a warning, and the command inside Macro is not read, so Ctrl+M never
// appears.
INSTANTIATE_TEST_SUITE_P(
    Documents, HostileCommandFiles,
    ::testing::Values(
        HostileFileCase{
            "malformed", "<Commands><Command category=\"File\" name=\"Save\">", false, {"Ctrl+S"}, 1},
        HostileFileCase{"empty document", "", false, {"Ctrl+S"}, 1},
        HostileFileCase{"another root",
                        R"(<MenuBar><Command category="File" name="Save"/></MenuBar>)",
                        false,
                        {"Ctrl+S"},
                        1},
        HostileFileCase{"too deep", deeplyNested(ICommandTable::kMaxFileDepth + 1), false, {"Ctrl+S"}, 1},
        HostileFileCase{"too large",
                        "<Commands>" +
                            std::string(static_cast<std::size_t>(ICommandTable::kMaxFileBytes), ' ') +
                            "</Commands>",
                        false,
                        {"Ctrl+S"},
                        1},
        HostileFileCase{"entity declarations",
                        R"(<!DOCTYPE c [<!ENTITY a "aaaaaaaaaa">]><Commands name="&a;"/>)",
                        false,
                        {"Ctrl+S"},
                        1},
        HostileFileCase{
            "unknown key skipped",
            R"(<Commands><Command category="File" name="Save"><Key text="Hyper+S"/><Key text="Ctrl+W"/>)"
            R"(</Command></Commands>)",
            true,
            {"Ctrl+W"},
            1},
        HostileFileCase{"key without text skipped",
                        R"(<Commands><Command category="File" name="Save"><Key/></Command></Commands>)",
                        true,
                        {},
                        1},
        HostileFileCase{"command without name skipped",
                        R"(<Commands><Command category="File"><Key text="Ctrl+S"/></Command></Commands>)",
                        true,
                        {},
                        1},
        HostileFileCase{
            "unknown elements skipped with their content",
            R"(<Commands><Macro><Command category="File" name="Save"><Key text="Ctrl+M"/></Command>)"
            R"(</Macro><Command category="File" name="Save"><Script/><Key text="F2"/></Command></Commands>)",
            true,
            {"F2"},
            2},
        HostileFileCase{"keys past the limit skipped",
                        [] {
                            std::string d = R"(<Commands><Command category="File" name="Save">)";
                            // Writes F1 to F20, all valid keys. The command takes the first 16 in
                            // document order, and F17 to F20 are dropped without making the load
                            // fail.
                            for (int i = 1; i <= 20; ++i)
                                d += "<Key text=\"F" + std::to_string(i) + "\"/>";
                            return d + "</Command></Commands>";
                        }(),
                        true,
                        {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12", "F13",
                         "F14", "F15", "F16"},
                        1}),
    test::CaseName());

TEST(CommandFileWriting, WritesOneElementPerCommandAndKey) {
    // Goes to the writer directly, without a table. The checks look for single elements and not
    // for the whole text, so line breaks and indentation between elements may change freely.
    CommandFileContent content;
    content.schemeName = "Mine";
    content.entries.push_back({"File", "Save", {KeyStroke::make(kKeyCharacter, U'S', kCommandKey)}});
    std::string document;
    ASSERT_TRUE(writeCommandFile(content, document));
    EXPECT_NE(document.find(R"(<Commands version="1" name="Mine">)"), std::string::npos) << document;
    EXPECT_NE(document.find(R"(<Command category="File" name="Save">)"), std::string::npos) << document;
    EXPECT_NE(document.find(R"(<Key text="Ctrl+S"/>)"), std::string::npos) << document;
}

// ---- Thread rule ------------------------------------------------------------------------------------------

#if defined(TZ_THREAD_CHECKS) && TZ_THREAD_CHECKS
/** An entry point of the command library that belongs to the main thread. */
struct MainThreadEntry {
    // Has to be the name that the abort message begins with, since the test builds the expected
    // text from it.
    const char* what;
    // A plain function pointer, so the lambdas in the list below may not capture anything.
    void (*call)();
};

// Objects from the create functions go into adoptRef, so a call that does return gives its object
// back at once. The last entry expects the name onIdle in the message, so constructing the
// ScreenshotMode object on the same thread must not be what aborts. A new main-thread entry point
// is covered by adding a line here.
const MainThreadEntry kMainThreadEntries[] = {
    {"ZorvGetCommandTable", [] { (void)ZorvGetCommandTable(); }},
    {"ZorvGetWindowManager", [] { (void)ZorvGetWindowManager(); }},
    {"ZorvGetWorkspaceManager", [] { (void)ZorvGetWorkspaceManager(); }},
    {"ZorvCreateMenu", [] { (void)adoptRef(ZorvCreateMenu()); }},
    {"ZorvCreateMenuBar", [] { (void)adoptRef(ZorvCreateMenuBar()); }},
    {"ZorvCreateParameterMenu", [] { (void)adoptRef(ZorvCreateParameterMenu()); }},
    {"ZorvCreateCommandEditor", [] { (void)adoptRef(ZorvCreateCommandEditor()); }},
    {"onIdle", [] { ScreenshotMode("screenshots").onIdle(); }},
};

// GoogleTest runs suites whose names end in DeathTest before the others, when fewer threads are
// likely to be running; keep the ending when renaming.
class CommandThreadDeathTest : public ::testing::TestWithParam<MainThreadEntry> {};

TEST_P(CommandThreadDeathTest, AbortsOffTheMainThread) {
    // Makes the child process start the test program afresh instead of continuing from a plain
    // fork, which is unreliable once a process has more than one thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The join keeps the child alive until the call has run on the new thread. If the call returns
    // normally, the statement ends without a death and the test fails.
    EXPECT_DEATH(std::thread(GetParam().call).join(),
                 std::string(GetParam().what) + " called off the main thread");
}

INSTANTIATE_TEST_SUITE_P(Commands, CommandThreadDeathTest, ::testing::ValuesIn(kMainThreadEntries),
                         test::CaseName());
#endif

} // namespace
} // namespace tz
