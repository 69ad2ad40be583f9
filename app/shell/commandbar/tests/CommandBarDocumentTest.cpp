/*
 * Checks how the command bar's documents are read, merged by revision and written, using real
 * files in the fixture's folders. Tests of the whole cycle write a user file or none, call
 * start(), which adds the built-in bar and the editor's placeholders, and then look at the model
 * and the saved file. Merge tests build a component without initializing it, so that the built-in
 * groups do not mix with their own. Many figures are exact counts from the built-in document and
 * have to change together with it.
 */
#include "app/shell/commandbar/CommandComponent.h"
#include "app/shell/commandbar/testing/CommandBarTesting.h"

#include "foundation/objects/core/Variant.h"
#include "framework/application/app/Application.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/controls/commandbar/CommandBarModel.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/testing/TestNames.h"
#include "platform/system/files/FileSystem.h"
#include "zadavu/views/PagesComponent.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tz::test {
namespace {

using Bar = CommandBarFixture;

// Loads the resource straight into a model, without a component, so no placeholders are counted
// and no merge drops any properties. That is why custom flags and group colours can be checked
// here.
TEST_F(Bar, TheDefaultBarHasItsFigures) {
    auto model = makeRef<CommandBarModel>();
    ASSERT_TRUE(loadInto(*model, CommandComponent::kDefaultResource));
    CommandBarItem* root = model->getRoot();
    EXPECT_EQ(root->getInteger("revision"), 6);
    // ASSERT, since the loop below takes 13 children by index and would otherwise run past the end
    // of a shorter bar.
    ASSERT_EQ(root->countChildren(), 13);
    struct GroupRow {
        const char* title;
        std::uint32_t color;
        std::int32_t buttons;
    };
    // In document order, because rows[n] is compared with child n. The button counts add up to the
    // 211 checked after the loop.
    const GroupRow rows[] = {{"Transport", 0xFF88816C, 15}, {"View", 0xFF8A7930, 16},
                             {"Console", 0xFFA3913B, 16},   {"Event", 0xFFCAB248, 17},
                             {"Edit", 0xFF4B831F, 8},       {"Automation", 0xFF768F71, 12},
                             {"Audio", 0xFF809829, 15},     {"Instrument Tracks", 0xFF88816C, 16},
                             {"Macros", 0xFF8A7930, 20},    {"Music Creation", 0xFF425F73, 24},
                             {"Show", 0xFFA3884C, 20},      {"Composing", 0xFF3D6582, 16},
                             {"Launcher", 0xFFA38C43, 16}};
    std::int32_t buttons = 0;
    std::map<std::string, int> tallies;
    for (std::int32_t n = 0; n < 13; ++n) {
        CommandBarItem* group = root->getChild(n);
        EXPECT_EQ(text(group, "title"), rows[n].title);
        EXPECT_EQ(group->getInteger("color"), rows[n].color) << rows[n].title;
        EXPECT_EQ(group->countChildren(), rows[n].buttons) << rows[n].title;
        Variant value;
        // getProperty tells a missing property from one that is 0, which getInteger would not
        // show. The built-in groups carry no revision of their own; only the root has one.
        EXPECT_FALSE(group->getProperty(value, "name"));
        EXPECT_FALSE(group->getProperty(value, "revision"));
        EXPECT_FALSE(group->getProperty(value, "flags"));
        std::set<std::int64_t> colors;
        for (std::int32_t b = 0; b < group->countChildren(); ++b) {
            CommandBarItem* button = group->getChild(b);
            EXPECT_EQ(button->getType().toUTF8(), "Button");
            tallies[text(button, "commandCategory")]++;
            colors.insert(button->getInteger("color"));
            // In the first nine groups the buttons have the colour of their group; from index 9 on
            // a group mixes colours, which the checks below cover one by one.
            if (n < 9) {
                EXPECT_EQ(button->getInteger("color"), rows[n].color) << rows[n].title << " " << b;
            }
            // Index 9, "Music Creation", is left out because it is the one group whose buttons may
            // have custom titles.
            if (n != 9) {
                EXPECT_EQ(button->getInteger("flags"), 0);
            }
        }
        if (n == 10) {
            EXPECT_EQ(colors,
                      (std::set<std::int64_t>{0xFFA3884C, 0xFF6E5C33, 0xFF30AEAA, 0xFF34B97F, 0xFF1622AF}));
        }
        if (n == 11) {
            EXPECT_EQ(colors.size(), 9u);
        }
        if (n == 12) {
            EXPECT_EQ(colors.size(), 6u);
        }
        buttons += group->countChildren();
    }
    EXPECT_EQ(buttons, 211);
    // Counted by the command's category, not by the group that shows the button: the "Macros"
    // group has 20 buttons, yet 55 buttons run commands of the category "Macros". The counts add
    // up to 211, and as whole maps are compared, an unexpected category fails too.
    const std::map<std::string, int> expected{{"Macros", 55},
                                              {"Show", 19},
                                              {"Console", 17},
                                              {"Audio", 15},
                                              {"Transport", 13},
                                              {"Edit", 13},
                                              {"View", 11},
                                              {"Navigation", 10},
                                              {"Automation", 10},
                                              {"Track", 9},
                                              {"Event", 8},
                                              {"Zoom", 7},
                                              {"Launcher", 7},
                                              {"Instrument Parts", 4},
                                              {"Step Record", 3},
                                              {"Devices", 3},
                                              {"Marker", 2},
                                              {"Presets", 2},
                                              {"Record Mode", 1},
                                              {"Song", 1},
                                              {"Musical Functions", 1}};
    EXPECT_EQ(tallies, expected);

    // group 10: six runs of four colours, and the only custom titles
    CommandBarItem* creation = root->getChild(9);
    // One colour per run of four buttons: b / 4 gives 0 for buttons 0 to 3 and 5 for buttons 20 to
    // 23.
    const std::uint32_t runs[] = {0xFF3E594A, 0xFF776139, 0xFF38ABB8, 0xFF603A6E, 0xFF3C4D84, 0xFF8C4637};
    std::int32_t custom = 0;
    for (std::int32_t b = 0; b < 24; ++b) {
        CommandBarItem* button = creation->getChild(b);
        EXPECT_EQ(button->getInteger("color"), runs[b / 4]) << b;
        // Flag value 1 marks a custom title. 15 of the 24 buttons have it.
        if (button->getInteger("flags") == 1) custom++;
        // A custom title differs from the command name, which must stay as it is because it
        // identifies the command to send.
        if (text(button, "commandName") == "Invert Selection") {
            EXPECT_EQ(text(button, "commandCategory"), "Edit");
            EXPECT_EQ(text(button, "title"), "Reverse Selection");
            EXPECT_EQ(button->getInteger("flags"), 1);
        }
        if (text(button, "commandName") == "All Notes Off") {
            EXPECT_EQ(text(button, "title"), "Note off");
        }
    }
    EXPECT_EQ(custom, 15);

    const char* first[] = {
        "Return to Zero", "Goto Previous Marker", "Toggle Loop",  "Set Loop Start",   "Stop",
        "Rewind",         "Loop Selection",       "Set Loop End", "Toggle Start",     "Forward",
        "Precount",       "Input Quantize",       "Record",       "Goto Next Marker", "Click"};
    for (std::int32_t b = 0; b < 15; ++b)
        EXPECT_EQ(text(root->getChild(0)->getChild(b), "commandName"), first[b]);
    // Button 9 runs "Forward" and shows "Fast Forward", although its flags were found to be 0
    // above. A title unlike the command name is therefore not custom by itself.
    EXPECT_EQ(text(root->getChild(0)->getChild(9), "title"), "Fast Forward");
    EXPECT_EQ(text(root->getChild(0)->getChild(11), "commandCategory"), "Record Mode");
}

// No user file is written, so the bar comes from the built-in document. The saved copy is loaded
// into a second model to compare what is on disk with what stays in memory.
TEST_F(Bar, AFirstStartBuildsTheDefaultAndSavesItAll) {
    auto bar = start();
    CommandBarItem* root = bar->getModel()->getRoot();
    EXPECT_EQ(root->getInteger("revision"), 6);
    ASSERT_EQ(root->countChildren(), 14) << "13 groups and the page placeholder";
    EXPECT_EQ(root->getChild(13)->getType().toUTF8(), "AddGroup");
    // The first group has 15 buttons at indexes 0 to 14, so its placeholder follows at 15.
    EXPECT_EQ(root->getChild(0)->getChild(15)->getType().toUTF8(), "AddItem");
    // The parameter counts pages from 0, so 13 pages give a maximum of 12; the page placeholder
    // gets no page.
    EXPECT_EQ(bar->getPages()->getPagesParam()->getMax().asInt(), 12) << "13 page titles";
    ASSERT_TRUE(bar->saveCommandBar());
    auto saved = makeRef<CommandBarModel>();
    ASSERT_TRUE(loadInto(*saved, CommandComponent::getUserFilePath()));
    EXPECT_EQ(saved->getRoot()->countChildren(), 13);
    // The root counts as an item: 1 + 13 + 211 = 225. A placeholder written by mistake would raise
    // the number.
    EXPECT_EQ(saved->countItems(), 1 + 13 + 211);
    EXPECT_EQ(saved->getRoot()->getInteger("revision"), 6);
    EXPECT_EQ(root->countChildren(), 14) << "the placeholders are back";
    bar->terminate();
}

TEST_F(Bar, TheUserBarNeverSharesTheApplicationsCommandTable) {
    const std::string user = CommandComponent::getUserFilePath();
    ASSERT_FALSE(user.empty());
    EXPECT_NE(user, Application::kCommandsResource);
    // rfind with position 0 matches at the very start only, so npos means that the path does not
    // begin with "resource:".
    EXPECT_EQ(user.rfind("resource:", 0), std::string::npos);
    EXPECT_EQ(user, contentFolder() + "/commands.xml");
    // Revision 7 is above the built-in bar's 6, so the built-in document is not merged over it and
    // the 7 is still there after the start.
    writeFile(user, "<CommandBarModel revision=\"7\"/>");
    auto bar = start();
    EXPECT_EQ(bar->getModel()->getRoot()->getInteger("revision"), 7) << "the user's file was read";
    bar->terminate();
}

// Covers a slash on neither side, on the folder only, on the name only and on both; the last must
// lose one.
TEST_F(Bar, FileNamesJoinWithOneSlash) {
    EXPECT_EQ(CommandComponent::appendFileName("/a/b", "c.xml"), "/a/b/c.xml");
    EXPECT_EQ(CommandComponent::appendFileName("/a/b/", "c.xml"), "/a/b/c.xml");
    EXPECT_EQ(CommandComponent::appendFileName("/a/b", "/c.xml"), "/a/b/c.xml");
    EXPECT_EQ(CommandComponent::appendFileName("/a/b/", "/c.xml"), "/a/b/c.xml");
}

// titles and revision are what the root must hold after the merge. The order of titles counts,
// since it shows whether a group was kept in place or replaced.
struct MergeCase {
    const char* what;
    std::string user;   // the user's file; empty: none
    std::string merged; // the document merged on top (in the settings folder)
    std::vector<std::string> titles;
    std::int64_t revision;
};

class Merge : public CommandBarFixture, public ::testing::WithParamInterface<MergeCase> {};

TEST_P(Merge, ByRevision) {
    const MergeCase& c = GetParam();
    if (!c.user.empty()) writeFile(CommandComponent::getUserFilePath(), c.user);
    // Not initialized on purpose: initialize would merge the built-in bar as well, and its groups
    // would appear among the titles.
    auto bar = makeRef<CommandComponent>();
    if (!c.user.empty()) {
        ASSERT_TRUE(bar->loadUserCommandBar());
    }
    writeFile(CommandComponent::getSettingsFilePath(), c.merged);
    // The result is ignored because several cases expect false; the model's contents decide.
    bar->mergeFrom(CommandComponent::getSettingsFilePath());
    EXPECT_EQ(groupTitles(*bar->getModel()), c.titles);
    EXPECT_EQ(bar->getModel()->getRoot()->getInteger("revision"), c.revision);
}

// The three groups differ in their revision: "Transport" has none, "Old" has 3 and "Keep" has 5.
const std::string kUserFive =
    "<CommandBarModel revision=\"5\">"
    "<CommandBar.Group title=\"Transport\"><CommandBar.Button title=\"Mine\"/></CommandBar.Group>"
    "<CommandBar.Group title=\"Old\" revision=\"3\"/>"
    "<CommandBar.Group title=\"Keep\" revision=\"5\"/>"
    "</CommandBarModel>";
// Merged over kUserFive, "Old" (3 against 4) is replaced and moves behind "Keep", which stays
// because 5 is above 4. "Transport" has no revision in the user's file and keeps its first place
// although 9 comes in. "Show" is missing there and is added last.
const std::string kSix = "<CommandBarModel revision=\"6\">"
                         "<CommandBar.Group title=\"Transport\" revision=\"9\"/>"
                         "<CommandBar.Group title=\"Old\" revision=\"4\"/>"
                         "<CommandBar.Group title=\"Keep\" revision=\"4\"/>"
                         "<CommandBar.Group title=\"Show\"/>"
                         "</CommandBarModel>";

// A document counts only when its root revision is higher, so 5 and 4 against 5 change nothing. In
// the name case "Bearbeiten" takes the place of "Mine", as both are named "Edit", and the group
// merely titled "Edit" is added beside it. The damaged and the foreign document both carry
// revision 9, so it is not their revision that keeps them out.
INSTANTIATE_TEST_SUITE_P(
    Documents, Merge,
    ::testing::Values(
        MergeCase{"into an empty bar every group", "", kSix, {"Transport", "Old", "Keep", "Show"}, 6},
        MergeCase{"a lower revision adds the missing and replaces the older",
                  kUserFive,
                  kSix,
                  {"Transport", "Keep", "Old", "Show"},
                  6},
        MergeCase{"the same revision merges nothing",
                  kUserFive,
                  "<CommandBarModel revision=\"5\"><CommandBar.Group title=\"Show\"/></CommandBarModel>",
                  {"Transport", "Old", "Keep"},
                  5},
        MergeCase{"a lower revision merges nothing",
                  kUserFive,
                  "<CommandBarModel revision=\"4\"><CommandBar.Group title=\"Show\"/></CommandBarModel>",
                  {"Transport", "Old", "Keep"},
                  5},
        MergeCase{
            "the name is the key before the title",
            "<CommandBarModel revision=\"1\"><CommandBar.Group title=\"Mine\" name=\"Edit\" revision=\"1\"/>"
            "</CommandBarModel>",
            "<CommandBarModel revision=\"2\"><CommandBar.Group title=\"Bearbeiten\" name=\"Edit\" "
            "revision=\"2\"/><CommandBar.Group title=\"Edit\"/></CommandBarModel>",
            {"Bearbeiten", "Edit"},
            2},
        MergeCase{"a damaged document changes nothing",
                  kUserFive,
                  "<CommandBarModel revision=\"9\"><",
                  {"Transport", "Old", "Keep"},
                  5},
        MergeCase{"a foreign document changes nothing",
                  kUserFive,
                  "<Commands revision=\"9\"/>",
                  {"Transport", "Old", "Keep"},
                  5}),
    CaseName());

TEST_F(Bar, AMergedGroupTakesOnlyItsTitleAndTheButtonsCommands) {
    auto bar = makeRef<CommandComponent>();
    // Each property gets a value other than its default, so that one dropped by the merge can be
    // told from one copied.
    writeFile(CommandComponent::getSettingsFilePath(),
              "<CommandBarModel revision=\"2\"><CommandBar.Group title=\"G\" color=\"FF010203\" name=\"Cat\" "
              "flags=\"1\" revision=\"4\"><CommandBar.Button type=\"Button\" color=\"FF0A0B0C\" "
              "command.category=\"Edit\" command.name=\"Undo\" title=\"U\" flags=\"1\"/></CommandBar.Group>"
              "</CommandBarModel>");
    ASSERT_TRUE(bar->mergeFrom(CommandComponent::getSettingsFilePath()));
    CommandBarItem* group = bar->getModel()->getRoot()->getChild(0);
    ASSERT_TRUE(group);
    EXPECT_EQ(text(group, "title"), "G");
    EXPECT_EQ(group->getInteger("color"), 0);
    EXPECT_EQ(text(group, "name"), "");
    EXPECT_EQ(group->getInteger("flags"), 0);
    // Besides the title the group keeps its revision, which later merges compare with.
    EXPECT_EQ(group->getInteger("revision"), 4);
    CommandBarItem* button = group->getChild(0);
    EXPECT_EQ(button->getInteger("color"), 0xFF0A0B0C);
    EXPECT_EQ(text(button, "commandCategory"), "Edit");
    EXPECT_EQ(text(button, "commandName"), "Undo");
    EXPECT_EQ(text(button, "title"), "U");
    // The flag is dropped although the document sets it, so a merged title does not count as the
    // user's own and can follow the host's title.
    EXPECT_EQ(button->getInteger("flags"), 0);
}

// 5.5 lies between 5 and 6: it blocks 5 and lets 6 through, which it would not do if it were
// rounded up to 6 first. A root without a revision counts as lower than 1.
TEST_F(Bar, RevisionsCompareAsNumbers) {
    struct Case {
        Variant current;
        std::int32_t loaded;
        bool merges;
    };
    const Case cases[] = {{Variant(5), 6, true},
                          {Variant(5.5), 5, false},
                          {Variant(5.5), 6, true},
                          {Variant(), 1, true},
                          {Variant(6), 6, false}};
    for (const Case& c : cases) {
        auto bar = makeRef<CommandComponent>();
        // Set on the model directly, so the comparison meets the number types of the table and not
        // values parsed from a file.
        bar->getModel()->getRoot()->setProperty("revision", c.current);
        writeFile(CommandComponent::getSettingsFilePath(), "<CommandBarModel revision=\"" +
                                                               std::to_string(c.loaded) +
                                                               "\"><CommandBar.Group title=\"G\"/>"
                                                               "</CommandBarModel>");
        EXPECT_EQ(bar->mergeFrom(CommandComponent::getSettingsFilePath()), c.merges)
            << c.current.asString().toUTF8() << " against " << c.loaded;
    }
}

TEST_F(Bar, ASaveWhileEditingWritesNoPlaceholdersAndKeepsThem) {
    auto bar = start();
    CommandBarItem* root = bar->getModel()->getRoot();
    // Differs from the root's 6, so a save that cleared or levelled the group revisions would
    // show.
    root->getChild(2)->setProperty("revision", Variant(4));
    // Includes the placeholders. Saving takes them out and puts them back, so the same count
    // afterwards means that none was lost or doubled.
    const std::int32_t items = bar->getModel()->countItems();
    ASSERT_TRUE(bar->saveCommandBar());
    EXPECT_EQ(bar->getModel()->countItems(), items);
    EXPECT_EQ(root->getInteger("revision"), 6);
    EXPECT_EQ(root->getChild(2)->getInteger("revision"), 4);
    const std::string saved = readFile(CommandComponent::getUserFilePath());
    EXPECT_EQ(saved.find("CustomItem"), std::string::npos);
    // The line break has to be written as character references: an XML parser turns a raw one
    // inside an attribute into a blank, and the title would change at the next load.
    EXPECT_NE(saved.find("Legato + Remove&#13;&#10;Overlaps"), std::string::npos)
        << "line breaks written as such";
    EXPECT_NE(saved.find("title=\"Select Highest Notes \""), std::string::npos) << "trailing blank kept";
    bar->terminate();
}

TEST_F(Bar, ASaveThatFailsLeavesTheOldFile) {
    auto bar = start();
    const std::string path = CommandComponent::getUserFilePath();
    const std::string old = "<CommandBarModel revision=\"6\"/>";
    // Written after the start, so the file differs from what the component would save and any
    // write to it can be seen.
    writeFile(path, old);
    {
        // the disk fills up half way through the document
        struct sigaction ignore {};
        // Writing past the file size limit raises SIGXFSZ, which ends the process by default. When
        // it is ignored, the write fails with an error that the save can report.
        ignore.sa_handler = SIG_IGN;
        struct sigaction before {};
        ::sigaction(SIGXFSZ, &ignore, &before);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        const rlimit saved = limit;
        // Only the soft limit is lowered; a process may raise it again up to the hard limit
        // without privileges. The bar's document is larger than 4096 bytes, so the save breaks off
        // part way.
        limit.rlim_cur = 4096;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // EXPECT, not ASSERT, so that the limit and the signal action are restored even when the
        // check fails.
        EXPECT_FALSE(bar->saveCommandBar());
        ::setrlimit(RLIMIT_FSIZE, &saved);
        ::sigaction(SIGXFSZ, &before, nullptr);
    }
    EXPECT_EQ(readFile(path), old);
    if (::geteuid() != 0) {
        // a folder that cannot be written (not for root, whom permissions do not stop)
        ::chmod(contentFolder().c_str(), 0555);
        // Mode 0555 forbids creating files in the folder. EXPECT again, so that the permissions
        // are put back in any case.
        EXPECT_FALSE(bar->saveCommandBar());
        ::chmod(contentFolder().c_str(), 0755);
        EXPECT_EQ(readFile(path), old);
    }
    EXPECT_EQ(bar->getModel()->getRoot()->countChildren(), 14) << "placeholders back after the failed save";
    // Terminating saves as well, so it comes after the limit and the permissions are restored and
    // after the last look at the old file.
    bar->terminate();
}

TEST_F(Bar, ADamagedUserFileIsSetAsideBeforeAnythingIsWritten) {
    const std::string path = CommandComponent::getUserFilePath();
    // The elements are never closed, so the document exists but does not load.
    const std::string damaged = "<CommandBarModel revision=\"6\"><CommandBar.Group title=\"Mine\">";
    writeFile(path, damaged);
    writeFile(contentFolder() + "/commands.xml.bad", "an older one");
    auto bar = start();
    EXPECT_EQ(bar->getModel()->getRoot()->countChildren(), 14) << "the default bar stands in";
    EXPECT_EQ(readFile(contentFolder() + "/commands.xml.bad"), "an older one")
        << "a taken name is not replaced";
    std::int32_t copies = 0;
    // Looks for the content and not for a fixed name, since the number is chosen by the component.
    // The older copy ends in ".bad" too but has other content, so it is not counted.
    for (const auto& entry : std::filesystem::directory_iterator(contentFolder()))
        if (entry.path().filename().string().ends_with(".bad") && readFile(entry.path().string()) == damaged)
            copies++;
    EXPECT_EQ(copies, 1) << "the damaged file is kept under a numbered name";
    bar->terminate(); // saves the default over "commands.xml"
    // Loading the path again shows that a complete document has replaced the damaged one.
    auto saved = makeRef<CommandBarModel>();
    EXPECT_TRUE(loadInto(*saved, path));
}

} // namespace
} // namespace tz::test
