/*
 * Checks the command selector: its tree of categories and commands, the search text that filters
 * it, the current choice, and the dialog run that answers through an asynchronous operation.
 * SelectorFixture fills a HostCommandList and hands it to a selector made by the plug-in manager.
 * The tests read the state back through rows and chosen. Dialog answers are queued in the headless
 * UI before a run, and the operation completes only when the signal handler is pumped.
 */
#include "framework/controls/commandbar/CommandSelector.h"

#include "foundation/objects/core/Variant.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/controls/commandbar/CommandBarModel.h"
#include "framework/controls/commandbar/HostCommandList.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/services/HeadlessUI.h"
#include "platform/gui/views/testing/GUITestFixture.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/system/threads/SignalHandler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tz::test {
namespace {

// Names and titles differ in the second category, so a test can tell which of them a search or a
// choice used. Unfiltered, the rows are 0 Transport, 1 Stop, 2 Record, 3 Bearbeiten, 4 Rückgängig
// and 5 Wiederholen.
struct SelectorFixture : GUITest {
    void SetUp() override {
        GUITest::SetUp();
        registerCommandSelector();
        // The headless UI is shared by the whole process, so replies left by another test would
        // otherwise answer this one's dialogs.
        ZorvGetHeadlessUI().reset();
        commands = makeRef<HostCommandList>();
        commands->addCategory("Transport", "Transport");
        commands->addCommand("Stop", "Stop");
        commands->addCommand("Record", "Record");
        commands->addCategory("Edit", "Bearbeiten");
        commands->addCommand("Undo", "Rückgängig");
        commands->addCommand("Redo", "Wiederholen");
        void* made = nullptr;
        ASSERT_EQ(
            ZorvGetPlugInManager().createInstance(CommandSelector::kClassID, ICommandSelector::iid, &made),
            kResultOk);
        // face owns the reference; selector is a plain pointer to the same object and must not be
        // used once face is reset.
        face = adoptRef(static_cast<ICommandSelector*>(made));
        selector = CommandSelector::castFrom(face.get());
        ASSERT_TRUE(selector);
        selector->setCommands(commands.get());
    }
    void TearDown() override {
        face.reset();
        ZorvGetHeadlessUI().reset();
        GUITest::TearDown();
    }
    // Lists the visible rows from top to bottom. Command titles carry four leading blanks, which
    // tell them from category rows.
    std::vector<std::string> rows() {
        std::vector<std::string> titles;
        for (std::int32_t n = 0; n < selector->getTree().countItems(); ++n)
            titles.push_back(selector->getTree().itemAt(n)->getTitle().toUTF8());
        return titles;
    }
    std::string chosen() {
        CommandDescription command;
        if (selector->getSelectedCommand(command) != kResultOk) return "none";
        return command.category + "/" + command.name;
    }

    ObjectRef<HostCommandList> commands;
    ObjectRef<ICommandSelector> face;
    CommandSelector* selector = nullptr;
};

struct FilterCase {
    const char* what;
    const char* search;
    std::vector<std::string> rows;
};

class Filters : public SelectorFixture, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(Filters, TheTreeShowsMatchingCommandsUnderTheirCategories) {
    selector->findParameter("searchString")->setValue(Variant(String::fromUTF8(GetParam().search)), true);
    EXPECT_EQ(rows(), GetParam().rows);
}

// A command stays when its title, its name or its category's title contains the search text.
// "undo" finds Rückgängig by its name, and "bearb" keeps both commands of Bearbeiten. A category
// without a remaining command disappears too.
const FilterCase kFilters[] = {
    {"Empty", "", {"Transport", "    Stop", "    Record", "Bearbeiten", "    Rückgängig", "    Wiederholen"}},
    {"ByTitleIgnoringCase", "rec", {"Transport", "    Record"}},
    {"ByTranslatedTitle", "wieder", {"Bearbeiten", "    Wiederholen"}},
    {"ByName", "undo", {"Bearbeiten", "    Rückgängig"}},
    {"ByCategoryTitle", "bearb", {"Bearbeiten", "    Rückgängig", "    Wiederholen"}},
    {"Nothing", "xyz", {}},
};
INSTANTIATE_TEST_SUITE_P(CommandSelector, Filters, ::testing::ValuesIn(kFilters), CaseName());

TEST_F(SelectorFixture, ACategoryRowIsNoChoice) {
    EXPECT_FALSE(selector->selectCommand("Edit", "Nothing"));
    EXPECT_EQ(chosen(), "none");
    // Row 3 is Bearbeiten, the second category; row 4 below it is the command Undo.
    selector->getTree().itemFocused(ItemIndex::row(3));
    EXPECT_EQ(chosen(), "none") << "the category row";
    selector->getTree().itemFocused(ItemIndex::row(4));
    EXPECT_EQ(chosen(), "Edit/Undo");
}

TEST_F(SelectorFixture, AChoiceSurvivesAFilterThatStillShowsIt) {
    ASSERT_TRUE(selector->selectCommand("Edit", "Redo"));
    // "wie" still matches Wiederholen, the title of Redo, so the choice stays. "stop" hides it,
    // and a hidden command no longer counts as chosen.
    selector->findParameter("searchString")->setValue(Variant(String("wie")), true);
    EXPECT_EQ(chosen(), "Edit/Redo");
    selector->findParameter("searchString")->setValue(Variant(String("stop")), true);
    EXPECT_EQ(chosen(), "none");
}

struct RunCase {
    const char* what;
    std::int32_t reply;  // the dialog's answer
    const char* pick;    // the command the user focuses ("" none)
    std::int32_t result; // the operation's
    const char* chosen;
};

class Runs : public SelectorFixture, public ::testing::WithParamInterface<RunCase> {};

TEST_P(Runs, TheOperationAnswersZeroOnlyForAChoice) {
    const RunCase& c = GetParam();
    // The reply has to be queued before runAsync shows the dialog that uses it up.
    ZorvGetHeadlessUI().addReply({"dialog", CommandSelector::kTitle, -1, c.reply, ""});
    CommandDescription preset;
    preset.category = "Transport";
    // No such command exists, so the run starts without a choice and the result depends on the
    // pick alone.
    preset.name = "Nothing";
    ObjectRef<IAsyncOperation> operation = adoptRef(face->runAsync(preset));
    ASSERT_TRUE(operation);
    // Two categories and four commands.
    EXPECT_EQ(rows().size(), 6u) << "the search is cleared";
    // Plays the user's pick while the operation is still open.
    if (*c.pick) selector->selectCommand("Edit", c.pick);
    EXPECT_NE(operation->getState(), IAsyncOperation::kCompleted) << "answers later";
    ZorvGetSignalHandler().pump();
    ASSERT_EQ(operation->getState(), IAsyncOperation::kCompleted);
    VariantData result;
    operation->getResult(result);
    EXPECT_EQ(result.intValue, c.result);
    EXPECT_EQ(chosen(), c.chosen);
    const ShownUI* shown = ZorvGetHeadlessUI().lastShown("dialog");
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->text, CommandSelector::kTitle);
}

// The result is 0 only when the dialog answers 0 and a command is chosen. The cancelled run
// returns 1 although Undo remains selected, so a caller must check the result before reading the
// selection.
const RunCase kRuns[] = {
    {"Chosen", 0, "Undo", 0, "Edit/Undo"},
    {"OkayWithoutAChoice", 0, "", 1, "none"},
    {"Cancelled", 1, "Undo", 1, "Edit/Undo"},
};
INSTANTIATE_TEST_SUITE_P(CommandSelector, Runs, ::testing::ValuesIn(kRuns), CaseName());

TEST_F(SelectorFixture, ThePresetIsFocused) {
    CommandDescription preset;
    preset.category = "Transport";
    preset.name = "Record";
    ObjectRef<IAsyncOperation> operation = adoptRef(face->runAsync(preset));
    // The preset is in place as soon as runAsync returns, before signals are handled. The pump
    // below lets the pending answer through before the fixture is taken down.
    EXPECT_EQ(chosen(), "Transport/Record");
    ZorvGetSignalHandler().pump();
}

} // namespace
} // namespace tz::test
