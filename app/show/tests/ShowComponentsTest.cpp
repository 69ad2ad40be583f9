/*
 * Checks how ShowUIComponentBase finds the set list and player list under its client's "show",
 * counts players and passes on changes, and how shortenPatchText cuts a text. The component tests
 * build a small tree by hand, act on it, then compare the pointers the component holds with the
 * nodes of that tree. Setting the client alone resolves nothing: the references come from
 * updateShowReferences() or from a child signal of the client, so one of these has to come before
 * any check of a found list.
 */
#include "app/show/DAWDataModel.h"
#include "app/show/DAWShowPlayerList.h"
#include "app/show/ShowUIComponentBase.h"
#include "app/show/tests/ShowMirrorFixture.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/base/testing/TestNames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tz {
namespace {

// The class can be looked up by name but not created through its record: newObject() gives null.
TEST(ShowUIComponentBase, ClassRecordIsKnownByNameWithoutFactory) {
    registerShowClasses();
    const ClassDescription* record = ClassList::instance().findByName("ShowUIComponentBase");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->newObject(), nullptr);
}

/** "ShowUI" under a client whose "show" holds a player list of three players. */
struct ShowUIFixture {
    // The one counted reference the fixture keeps. The raw pointers below lead into this tree and
    // are for use only while the fixture lives.
    ObjectRef<Component> client = makeRef<Component>(String("client"));
    Component* players = nullptr;
    IParameter* count = nullptr;
    ShowUIComponentBase* showUI = new ShowUIComponentBase;

    ShowUIFixture() {
        auto* show = new Component(String("show"));
        client->addChild(show);
        show->addChild(new Component(String("setlist")));
        players = new Component(String("players"));
        show->addChild(players);
        // The count is a parameter of its own, not derived from the children: it stays 0 although
        // three players are added, which lets a test make the two disagree.
        count = players->getParams().addInteger(0, 32, "count", 0);
        for (const char* name : {"player1", "player2", "player3"})
            players->addChild(new Component(String(name)));
        client->addChild(showUI);
        showUI->setClient(client.get());
    }
};

TEST(ShowUIComponentBase, TakesSetListAndPlayersFromTheClientsShow) {
    ShowUIFixture fixture;
    EXPECT_EQ(fixture.showUI->getName(), "ShowUI");
    EXPECT_EQ(fixture.showUI->getClient(), fixture.client.get());
    EXPECT_EQ(fixture.showUI->getSetListComponent(), nullptr);
    fixture.showUI->updateShowReferences();
    EXPECT_EQ(fixture.showUI->getSetListComponent(), fixture.client->lookupComponent(String("show/setlist")));
    EXPECT_EQ(fixture.showUI->getPlayerList(), fixture.players);
}

struct PlayerCountCase {
    const char* what;
    Variant count;
    std::int32_t expected;
};

class ShowUIPlayerCount : public ::testing::TestWithParam<PlayerCountCase> {};

TEST_P(ShowUIPlayerCount, CountsPlayersThatExist) {
    ShowUIFixture fixture;
    fixture.showUI->updateShowReferences();
    // The range is widened before the value is set, because 40 and -4 lie outside the 0 to 32 the
    // parameter was built with.
    fixture.count->setMax(Variant(1000));
    fixture.count->setMin(Variant(-1000));
    fixture.count->setValue(GetParam().count, false);
    EXPECT_EQ(fixture.showUI->countPlayers(), GetParam().expected);
    // The index is held against the players that exist, not against the count: with a count of -4,
    // index 0 still gives player1, and index 3 is one past the last.
    EXPECT_EQ(fixture.showUI->getPlayer(-1), nullptr);
    EXPECT_EQ(fixture.showUI->getPlayer(3), nullptr);
    EXPECT_EQ(fixture.showUI->getPlayer(0), fixture.players->findChildComponent(String("player1")));
}

INSTANTIATE_TEST_SUITE_P(Counts, ShowUIPlayerCount,
                         ::testing::Values(PlayerCountCase{"two of three", Variant(2), 2},
                                           PlayerCountCase{"more than were built", Variant(40), 3},
                                           PlayerCountCase{"negative", Variant(-4), 0}),
                         test::CaseName());

TEST(ShowUIComponentBase, FollowsTheShowComingAndItsListsChanging) {
    auto client = makeRef<Component>(String("client"));
    auto* showUI = new ShowUIComponentBase;
    client->addChild(showUI);
    showUI->setClient(client.get());
    test::Recorder messages;
    showUI->addObserver(&messages);

    auto* show = new Component(String("show"));
    auto* setList = new Component(String("setlist"));
    auto* players = new Component(String("players"));
    show->addChild(setList);
    show->addChild(players);
    client->addChild(show);
    // The show is already in the tree here, but a signal about another child must not make the
    // component look for it.
    client->signalPropertyChanged("hasChild[other]");
    EXPECT_EQ(showUI->getSetListComponent(), nullptr);
    client->signalHasChildChanged(*show);
    EXPECT_EQ(showUI->getSetListComponent(), setList);
    EXPECT_EQ(showUI->getPlayerList(), players);
    setList->signalChanged();
    players->signalChanged();
    // In order: the show's arrival, the set list's signal, the players' signal.
    EXPECT_EQ(messages.ids(),
              (std::vector<std::string>{"PlayerListChanged", "SetListChanged", "PlayerListChanged"}));

    // The show goes: the references go with it.
    ASSERT_TRUE(client->removeChild(show));
    // After removeChild() the reference is the caller's to give up. The signal follows only then,
    // so the component has to drop its pointers on the property name alone.
    show->release();
    client->signalPropertyChanged("hasChild[show]");
    EXPECT_EQ(showUI->getSetListComponent(), nullptr);
    EXPECT_EQ(showUI->getPlayerList(), nullptr);
    // The recorder is declared after the client and so is destroyed before the tree, hence it is
    // taken off first.
    showUI->removeObserver(&messages);
}

// No client is set at all, so the update finds nothing and the queries must answer 0 and null.
TEST(ShowUIComponentBase, WithoutShowCountsNoPlayers) {
    auto showUI = makeRef<ShowUIComponentBase>();
    showUI->updateShowReferences();
    EXPECT_EQ(showUI->countPlayers(), 0);
    EXPECT_EQ(showUI->getPlayer(0), nullptr);
}

TEST(ShowUIComponentBase, ClientGoneFirstLeavesNoDanglingReference) {
    auto showUI = makeRef<ShowUIComponentBase>();
    {
        // The only counted reference the test takes ends with this block, while the component that
        // was given the plain pointer lives on.
        auto client = makeRef<Component>(String("client"));
        showUI->setClient(client.get());
    }
    EXPECT_EQ(showUI->getClient(), nullptr);
}

struct PatchTextCase {
    const char* what;
    const char* text; // UTF-8
    std::int32_t type;
    const char* expected;
};

class PatchText : public ::testing::TestWithParam<PatchTextCase> {};

TEST_P(PatchText, ShortensOnlyForType3) {
    const PatchTextCase& c = GetParam();
    EXPECT_EQ(shortenPatchText(String::fromUTF8(c.text), c.type).toUTF8(), c.expected);
}

// Both separators count only with their blanks, and the arrow is tried first: "A - B → C" gives "A
// - B" although the dash stands earlier. The "B" is a literal of its own because a hex escape
// takes in every hex digit after it, so "\x92B" would be read as one escape.
INSTANTIATE_TEST_SUITE_P(
    Rule, PatchText,
    ::testing::Values(PatchTextCase{"arrow cut for type 3", "Grand \xE2\x86\x92 Strings", 3, "Grand"},
                      PatchTextCase{"dash cut for type 3", "Grand - Strings", 3, "Grand"},
                      PatchTextCase{"arrow before dash wins", "A - B \xE2\x86\x92 C", 3, "A - B"},
                      PatchTextCase{"neither kept whole", "Grand Piano", 3, "Grand Piano"},
                      PatchTextCase{"arrow without blanks kept",
                                    "A\xE2\x86\x92"
                                    "B",
                                    3,
                                    "A\xE2\x86\x92"
                                    "B"},
                      PatchTextCase{"type 2 keeps the arrow", "Grand \xE2\x86\x92 Strings", 2,
                                    "Grand \xE2\x86\x92 Strings"},
                      PatchTextCase{"type outside the range keeps it", "Grand - Strings", 7,
                                    "Grand - Strings"},
                      PatchTextCase{"negative type keeps it", "Grand - Strings", -1, "Grand - Strings"},
                      PatchTextCase{"empty text", "", 3, ""},
                      PatchTextCase{"cut at the start", " - Strings", 3, ""}),
    test::CaseName());

} // namespace
} // namespace tz
