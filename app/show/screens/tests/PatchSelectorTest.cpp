// The player patch selector: its player list over "ShowUI", the aliases that follow the chosen player, the
// patch texts and the "Show" player commands.
#include "app/show/screens/ShowPlayerPatchSelector.h"
#include "app/show/screens/ShowUIComponent.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "framework/application/parameters/IListParameter.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/application/parameters/ListParam.h"
#include "platform/base/Commands.h"
#include "platform/base/testing/TestNames.h"
#include "platform/system/threads/SignalHandler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace tz {
namespace {

/** A client whose show has three players ("id", "type", "color", "patchList" on tag 3) and a "ShowUI" with
    "performanceMode" and the patch selector. */
struct SelectorFixture {
    // Holds the tree: the raw pointers below stay valid because their components are added beneath
    // this one.
    ObjectRef<Component> client = makeRef<Component>(String("client"));
    ShowUIComponent* ui = new ShowUIComponent;
    ShowPlayerPatchSelector* selector = nullptr;
    Component* players = new Component(String("players"));
    IParameter* count = nullptr;

    // Builds the show first, then hangs the selector under "ShowUI" and that under the client. The
    // client is set before initialize, which looks up the main channel through it.
    SelectorFixture() {
        auto* show = new Component(String("show"));
        show->addChild(new Component(String("setlist")));
        // The number of players is a parameter apart from the child components, so a test can
        // shrink the list while all three children stay.
        count = players->getParams().addInteger(0, 32, "count", 0);
        const char* ids[] = {"Keys", "Bass", "Vox"};
        for (std::int32_t i = 0; i < 3; ++i) {
            auto* player = new Component(String("player").appendIntValue(i + 1));
            ParamContainer& params = player->getParams();
            params.addString("id", 0)->setValue(Variant(String(ids[i])).share(), false);
            // Only the third player gets type 3, the type whose patch texts are shortened.
            params.addInteger(0, 4, "type", 1)->setValue(Variant(i == 2 ? 3 : 0), false);
            // The colors are 0x100, 0x200 and 0x300, so the alias's value tells which player is
            // bound.
            params.addInteger(0, 0xFFFFFF, "color", 2)->setValue(Variant(0x100 * (i + 1)), false);
            auto* list = ListParam::castFrom(params.addList("patchList", 3));
            if (i == 0) {
                list->addTitledValue(Variant(0), String("Init"), -1);
                list->addTitledValue(Variant(1), String("Lead"), -1);
                list->addTitledValue(Variant(2), String("Pad"), -1);
            } else {
                // The second and third players share this title, so a difference in their patch
                // texts comes from the type alone.
                list->addString(String::fromUTF8("Grand \xE2\x86\x92 Strings"), -1);
            }
            players->addChild(player);
        }
        count->setValue(Variant(3), false);
        show->addChild(players);
        client->addChild(show);
        ui->getParams().addParam("performanceMode", 100);
        selector = new ShowPlayerPatchSelector(ui);
        ui->addChild(selector);
        client->addChild(ui);
        ui->setClient(client.get());
        ui->updateShowReferences();
        EXPECT_EQ(ui->initialize(nullptr), kResultOk);
    }
    // The body runs before the members are destroyed, so signals still pending are handled while
    // the client and its tree exist.
    ~SelectorFixture() {
        ui->terminate();
        ZorvGetSignalHandler().pump();
    }
    IParameter* player() const { return selector->findParameter("player"); }
    // An index from 0, whereas the commands count players from 1.
    std::int32_t selected() const { return player()->getValue().asInt(); }
    void setMode(std::int32_t on) { ui->findParameter("performanceMode")->setValue(Variant(on), false); }
    // Unreadable names are expected to succeed with an empty text, so a false result fails the
    // test in every case.
    std::string patchName(const char* property) const {
        Variant value;
        EXPECT_TRUE(selector->getProperty(value, property));
        return value.asString().toUTF8();
    }
};

TEST(PatchSelector, ParametersListPlayersByIdAndAliasesFollow) {
    SelectorFixture f;
    IParameter* player = f.player();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->getTag(), 100);
    EXPECT_TRUE(player->hasFlag(IParameter::kStorable));
    EXPECT_TRUE(player->hasFlag(IParameter::kNotifyController));
    // Three entries have the indices 0 to 2.
    EXPECT_EQ(player->getMax().asInt(), 2);
    String title;
    player->toString(title, Variant(1));
    EXPECT_EQ(title, "Bass");
    IParameter* color = f.selector->findParameter("playerColor");
    ASSERT_NE(color, nullptr);
    // Binds player 0 directly, without a change of the selection.
    f.selector->bindPlayer();
    EXPECT_EQ(color->getValue().asInt(), 0x100);
    // Passing true reports the change, which reaches bindPlayer through paramChanged; index 2 has
    // the color 0x100 * 3.
    player->setValue(Variant(2), true);
    EXPECT_EQ(color->getValue().asInt(), 0x300) << "the alias follows the selection";
    // The alias keeps its own tag 0, although the player's list has tag 3.
    EXPECT_EQ(f.selector->findParameter("patchList")->getTag(), 0);

    // The host's player list shrinks: the list is built again.
    f.count->setValue(Variant(1), false);
    // The count was set with false, so this signal is what makes the list rebuild. Index 2 no
    // longer exists then, and the selection falls back to 0.
    f.players->signalChanged();
    EXPECT_EQ(player->getMax().asInt(), 0);
    EXPECT_EQ(f.selected(), 0);
}

TEST(PatchSelector, FirstPlayersBindTheAliases) {
    SelectorFixture f;
    f.count->setValue(Variant(0), false);
    f.players->signalChanged();
    IParameter* color = f.selector->findParameter("playerColor");
    // The maximum is the number of entries less one, hence -1 for an empty list.
    EXPECT_EQ(f.player()->getMax().asInt(), -1);
    EXPECT_EQ(f.selector->getCurrentPlayer(), nullptr);
    f.count->setValue(Variant(2), false);
    f.players->signalChanged();
    // Nothing here sets the selection or calls bindPlayer; the color arrives because rebuild
    // reports the step from empty to filled.
    EXPECT_EQ(color->getValue().asInt(), 0x100) << "empty to filled reports to the selector";
}

struct PatchNameCase {
    const char* what;
    std::int32_t player;
    const char* property;
    const char* expected;
};

class PatchName : public ::testing::TestWithParam<PatchNameCase> {};

TEST_P(PatchName, ReadsTheSelectedPlayersList) {
    const PatchNameCase& c = GetParam();
    SelectorFixture f;
    f.player()->setValue(Variant(c.player), true);
    EXPECT_EQ(f.patchName(c.property), c.expected);
}

// Patches 0 and 1 show their bare titles; from index 2 on a number one below the index is put in
// front, so "Pad" at 2 reads "1 - Pad". Type 3 keeps the text before the arrow, without the space.
// The huge number exceeds 64 bits and has to end as an empty text like the other unreadable ones.
INSTANTIATE_TEST_SUITE_P(
    Cases, PatchName,
    ::testing::Values(PatchNameCase{"first title plain", 0, "patchName[0]", "Init"},
                      PatchNameCase{"second title plain", 0, "patchName[1]", "Lead"},
                      PatchNameCase{"from 2 numbered", 0, "patchName[2]", "1 - Pad"},
                      PatchNameCase{"past the end", 0, "patchName[3]", ""},
                      PatchNameCase{"type 3 shortened", 2, "patchName[0]", "Grand"},
                      PatchNameCase{"type 0 whole", 1, "patchName[0]", "Grand \xE2\x86\x92 Strings"},
                      PatchNameCase{"no number", 0, "patchName[]", ""},
                      PatchNameCase{"not a number", 0, "patchName[x]", ""},
                      PatchNameCase{"negative", 0, "patchName[-1]", ""},
                      PatchNameCase{"huge", 0, "patchName[99999999999999999999999]", ""}),
    test::CaseName());

// One command run: start and selected are indices from 0, handled is the expected result of
// interpretCommand. Where a command is refused, selected equals start.
struct CommandCase {
    const char* what;
    std::int32_t mode;
    std::int32_t start;
    const char* name;
    std::int64_t number; // the argument "Number"; -1 none
    bool checkOnly;
    bool handled;
    std::int32_t selected;
};

class PlayerCommand : public ::testing::TestWithParam<CommandCase> {};

TEST_P(PlayerCommand, SelectsWithoutWrapping) {
    const CommandCase& c = GetParam();
    SelectorFixture f;
    f.setMode(c.mode);
    f.player()->setValue(Variant(c.start), true);
    auto arguments = makeRef<Attributes>();
    // As -1 stands for no argument, the table cannot pass -1 itself as "Number".
    if (c.number != -1) arguments->setAttribute("Number", Variant(c.number));
    // The request carries a plain pointer, so the local reference has to outlive the calls below.
    CommandRequest command{"Show", c.name, c.checkOnly, static_cast<IAttributes*>(arguments.get())};
    // Expected in refused cases too: the category depends on "Show", not on whether the command
    // can run.
    EXPECT_TRUE(f.selector->checkCommandCategory(command));
    EXPECT_EQ(f.selector->interpretCommand(command), c.handled);
    EXPECT_EQ(f.selected(), c.selected);
}

// "Select Player 3" leads to index 2, and the argument 2 to index 1. A check reports that the
// command could run but leaves the selection at 0. The lowest 64-bit number has to be refused
// before 1 is taken off, as that subtraction would overflow.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlayerCommand,
    ::testing::Values(CommandCase{"off does nothing", 0, 0, "Select Player 2", -1, false, false, 0},
                      CommandCase{"select third of three", 1, 0, "Select Player 3", -1, false, true, 2},
                      CommandCase{"select fourth of three", 1, 0, "Select Player 4", -1, false, false, 0},
                      CommandCase{"number argument", 1, 0, "Select Player", 2, false, true, 1},
                      CommandCase{"no argument", 1, 0, "Select Player", -1, false, false, 0},
                      CommandCase{"next", 1, 0, "Next Player", -1, false, true, 1},
                      CommandCase{"next on last", 1, 2, "Next Player", -1, false, false, 2},
                      CommandCase{"previous on first", 1, 0, "Previous Player", -1, false, false, 0},
                      CommandCase{"previous", 1, 2, "Previous Player", -1, false, true, 1},
                      CommandCase{"check selects nothing", 1, 0, "Select Player 3", -1, true, true, 0},
                      CommandCase{"not in the table", 1, 0, "Select Player 11", -1, false, false, 0},
                      CommandCase{"number zero", 1, 1, "Select Player", 0, false, false, 1},
                      CommandCase{"lowest number", 1, 1, "Select Player",
                                  std::numeric_limits<std::int64_t>::min(), false, false, 1}),
    test::CaseName());

// Here the selector is no child of "ShowUI" and has its own reference, so it can outlive the
// controller it refers to weakly.
TEST(PatchSelector, CommandsEndWithTheShowUI) {
    auto ui = makeRef<ShowUIComponent>();
    auto selector = makeRef<ShowPlayerPatchSelector>(ui.get());
    ASSERT_EQ(selector->initialize(nullptr), kResultOk);
    ui->getParams().addParam("performanceMode", 100)->setValue(Variant(1), false);
    // Drops the test's reference, after which the selector's weak one must read null.
    ui.reset();
    EXPECT_EQ(selector->getShowUI(), nullptr);
    CommandRequest command{"Show", "Next Player", false, nullptr};
    // With the controller gone there is neither a mode nor a player to read, so the command has to
    // be refused without touching either.
    EXPECT_FALSE(selector->interpretCommand(command));
    selector->terminate();
}

} // namespace
} // namespace tz
