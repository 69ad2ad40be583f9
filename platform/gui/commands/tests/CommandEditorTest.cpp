// The command editor's working copy, its imports and exports, and the workspace manager.
#include "platform/gui/commands/CommandEditor.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/commands/GUIHelper.h"
#include "platform/gui/commands/WorkspaceManager.h"
#include "platform/gui/commands/testing/CommandTesting.h"
#include "platform/gui/views/testing/RecordingViewController.h"
#include "platform/system/core/testing/DebugCapture.h"
#include "platform/system/core/testing/TemporaryFolder.h"
#include "platform/system/threads/SignalHandler.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace tz {
namespace {

using test::commandOf;

// Checks that edits in the command editor reach the process-wide command table only on commit,
// that key assignments survive the way through a file, and that workspaces keep their rules for
// names, owners and perspectives. The editor tests start from a table with File/Save on Ctrl+S and
// File/Open without a key, and read the editor's change messages from a log. Key strokes are
// written as text; one that does not parse is reported with that text and the test goes on. The
// workspace tests use the process-wide manager and empty it after each test.
KeyStroke keyStroke(const char* text) {
    KeyStroke stroke;
    EXPECT_TRUE(ZorvGetGUIHelper().textToKey(stroke, text)) << text;
    return stroke;
}

class CommandEditorTest : public test::CommandTableTest {
protected:
    void SetUp() override {
        test::CommandTableTest::SetUp();
        ZorvResetSignalHandler();
        // Save is registered before Open, and the tests count on that order: commands[0] is Save
        // and commands[1] is Open.
        table.registerCommand(commandOf("File", "Save"));
        table.registerCommand(commandOf("File", "Open"));
        table.assignKey("File", "Save", keyStroke("Ctrl+S"));
        editor = adoptRef(ZorvCreateCommandEditor());
        subject = adoptRef(tz::queryInterface<ISubject>(editor.get()));
        subject->addObserver(recorder);
    }
    void TearDown() override {
        // An empty hook takes away the answer a test may have scripted, so that the next test's
        // run cancels again.
        ZorvSetCommandEditorRunHook({});
        subject->removeObserver(recorder);
        ZorvResetSignalHandler();
        test::CommandTableTest::TearDown();
    }

    test::MessageFactoryScope messages;
    // Declared before recorder, whose initialiser uses it.
    test::Log log;
    ObjectRef<test::MessageRecorder> recorder = makeRef<test::MessageRecorder>("editor", log);
    ObjectRef<ICommandEditor> editor;
    ObjectRef<ISubject> subject;
    DebugCapture capture;
};

TEST_F(CommandEditorTest, EditsStayInTheWorkingCopyUntilCommitted) {
    ASSERT_TRUE(editor->assignKey("File", "Open", keyStroke("Ctrl+S")));
    // Taking the key from Save and giving it to Open is signalled as one change, not two.
    EXPECT_EQ(log, test::Log{"editor:changed"});
    EXPECT_TRUE(editor->isChanged());
    EXPECT_EQ(table.getKeys("File", "Save"), std::vector<KeyStroke>{keyStroke("Ctrl+S")})
        << "the table is untouched";
    // Index 0 is Save, which held Ctrl+S until the assignment to Open.
    EXPECT_TRUE(editor->getCommandData()[0].commands[0].keys.empty()) << "the key moved within the copy";

    ASSERT_TRUE(editor->commit());
    EXPECT_FALSE(editor->isChanged());
    EXPECT_TRUE(table.getKeys("File", "Save").empty());
    EXPECT_EQ(table.getKeys("File", "Open"), std::vector<KeyStroke>{keyStroke("Ctrl+S")});
    EXPECT_FALSE(editor->commit()) << "nothing left to commit";
    // The editor assigns keys only to commands it knows; File/Unknown was never registered.
    EXPECT_FALSE(editor->assignKey("File", "Unknown", keyStroke("Ctrl+U")));
}

TEST_F(CommandEditorTest, SelectingARunHeadlessAndTheScriptedAnswer) {
    EXPECT_TRUE(editor->selectCommand("File", "Open"));
    EXPECT_FALSE(editor->selectCommand("View", "Zoom"));
    CommandDescription selected;
    ASSERT_TRUE(editor->getSelectedCommand(selected));
    EXPECT_EQ(selected.name, "Open");
    EXPECT_EQ(editor->run(), ICommandEditor::kCancel) << "an unscripted run cancels";

    // The hook stands in for the user: it edits through the editor it is handed, and its return
    // value becomes the result of run.
    ZorvSetCommandEditorRunHook([](ICommandEditor& running) {
        running.assignKey("File", "Open", KeyStroke::make(kKeyCharacter, U'O', kCommandKey));
        return static_cast<std::int32_t>(ICommandEditor::kOkay);
    });
    EXPECT_EQ(editor->run(), ICommandEditor::kOkay);
    // Still changed after kOkay, so run itself does not commit; that is left to the caller.
    EXPECT_TRUE(editor->isChanged());
    // An empty category and name clear the selection and count as success, after which there is no
    // selected command to get.
    EXPECT_TRUE(editor->selectCommand("", ""));
    EXPECT_FALSE(editor->getSelectedCommand(selected));
}

TEST_F(CommandEditorTest, ImportsSkipUnknownCommandsAndAFailedImportChangesNothing) {
    test::TemporaryFolder folder;
    // One command from the table and one that is not in it, so that a single import shows both the
    // assignment and the skipping.
    folder.write("import.zcommands",
                 R"(<Commands><Command category="File" name="Open"><Key text="F3"/></Command>)"
                 R"(<Command category="Secret" name="Wipe"><Key text="Ctrl+W"/></Command></Commands>)");
    // Neither element is closed, so the document cannot be read to its end.
    folder.write("broken.zcommands", R"(<Commands><Command category="File" name="Open">)");

    ASSERT_TRUE(editor->loadCommands(folder.at("import.zcommands").c_str()));
    EXPECT_EQ(capture.warnings().size(), 1u) << "the unknown command";
    const std::vector<CommandCategory>& data = editor->getCommandData();
    // Save had Ctrl+S and is not named in the file, so it ends without a key.
    EXPECT_TRUE(data[0].commands[0].keys.empty()) << "an import replaces every key";
    EXPECT_EQ(data[0].commands[1].keys, std::vector<KeyStroke>{keyStroke("F3")});
    EXPECT_EQ(data.size(), 1u) << "no command comes in from a file";

    // Emptied so that the check at the end sees only what the two failed loads signal.
    log.clear();
    // Has to be a copy: a reference like data would show the same commands on both sides of the
    // comparison below.
    const std::vector<CommandCategory> before = editor->getCommandData();
    EXPECT_FALSE(editor->loadCommands(folder.at("broken.zcommands").c_str()));
    EXPECT_FALSE(editor->loadCommands(folder.at("missing.zcommands").c_str()));
    EXPECT_EQ(editor->getCommandData()[0].commands[1].keys, before[0].commands[1].keys);
    EXPECT_TRUE(log.empty());
}

TEST_F(CommandEditorTest, AnExportLoadsIntoTheTableAsTheSameKeys) {
    test::TemporaryFolder folder;
    // Not committed, so the export below can have Ctrl+O only from the working copy; the table
    // still has no key for Open after it.
    editor->assignKey("File", "Open", keyStroke("Ctrl+O"));
    ASSERT_TRUE(editor->saveCommands(folder.at("mine.zcommands").c_str()));
    EXPECT_TRUE(table.getKeys("File", "Open").empty());
    ASSERT_TRUE(table.loadCommands(folder.at("mine.zcommands").c_str(), ICommandTable::kReplaceAssignments));
    EXPECT_EQ(table.getKeys("File", "Open"), std::vector<KeyStroke>{keyStroke("Ctrl+O")});
    // Save was not edited, yet its key is still there after a load that replaces assignments, so
    // the export holds unchanged keys too.
    EXPECT_EQ(table.getKeys("File", "Save"), std::vector<KeyStroke>{keyStroke("Ctrl+S")});
}

// ---- workspaces ---------------------------------------------------------------------------------------

class Workspaces : public ::testing::Test {
protected:
    void TearDown() override { manager.reset(); }
    IWorkspaceManager& manager = ZorvGetWorkspaceManager();
};

TEST_F(Workspaces, RegisteredByNameFoundRemovedAndTheirOwnerForgotten) {
    // Any object would do as the owner; the test only compares its pointer.
    ObjectRef<IUnknown> owner = adoptRef<IUnknown>(ZorvCreateCommandEditor());
    // The handle takes over the caller's reference, which keeps the workspace usable after its
    // removal below.
    const ObjectRef<IWorkspace> workspace = adoptRef(manager.registerWorkspace("DAWClient", owner));
    ASSERT_TRUE(workspace);
    EXPECT_EQ(manager.registerWorkspace("DAWClient", owner), nullptr) << "one workspace per name";
    EXPECT_EQ(manager.registerWorkspace("", owner), nullptr);
    EXPECT_EQ(manager.findWorkspace("DAWClient"), workspace.get());
    EXPECT_EQ(workspace->getOwner(), owner.get());
    workspace->activate();
    EXPECT_EQ(manager.getCurrentWorkspace(), workspace.get());

    ASSERT_TRUE(manager.removeWorkspace(workspace));
    EXPECT_EQ(workspace->getOwner(), nullptr) << "the handle outlives its owner safely";
    EXPECT_EQ(manager.getCurrentWorkspace(), nullptr);
    EXPECT_EQ(manager.findWorkspace("DAWClient"), nullptr);
    // The list no longer holds it, so a second removal finds nothing.
    EXPECT_FALSE(manager.removeWorkspace(workspace));
    workspace->activate();
    EXPECT_EQ(manager.getCurrentWorkspace(), nullptr) << "a removed workspace does not become current";
}

TEST_F(Workspaces, PerspectivesAreNamedAndTheFirstIsCurrent) {
    // A null owner is accepted, since registration checks only the name.
    const ObjectRef<IWorkspace> workspace = adoptRef(manager.registerWorkspace("Studio", nullptr));
    EXPECT_STREQ(workspace->getCurrentPerspective(), "");
    EXPECT_TRUE(workspace->addPerspective("Mixing"));
    EXPECT_TRUE(workspace->addPerspective("Editing"));
    EXPECT_FALSE(workspace->addPerspective("Mixing"));
    EXPECT_FALSE(workspace->addPerspective(""));
    EXPECT_STREQ(workspace->getCurrentPerspective(), "Mixing");
    EXPECT_TRUE(workspace->selectPerspective("Editing"));
    // A refused selection leaves "Editing" current, as the next line checks.
    EXPECT_FALSE(workspace->selectPerspective("Recording"));
    EXPECT_STREQ(workspace->getCurrentPerspective(), "Editing");
    // Four names were offered; the duplicate and the empty one were not stored.
    EXPECT_EQ(workspace->countPerspectives(), 2);
}

} // namespace
} // namespace tz
