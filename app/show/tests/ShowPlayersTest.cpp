// The show's players and macro controls as the host model's show template builds them: counts and the
// property changes the views follow, the patch alias and its shortened text, the pilot's value text.
#include "app/show/DAWGlobalMacroControls.h"
#include "app/show/DAWShowPlayerList.h"
#include "app/show/tests/ShowMirrorFixture.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/application/parameters/ListParam.h"
#include "platform/base/testing/TestNames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tz {
namespace {

// Reaches the players and macro controls of the show in the fixture by child name. Each helper
// looks its object up afresh, so it answers for the tree as it stands after a test has removed or
// added children. player() and control() go through their parent list without a check, so a test
// needs that list to be there before it asks for a child. The tests then write host parameters and
// compare the text, counts and notifications that come out, with a Recorder as the observer.
class ShowPlayers : public test::ShowMirrorFixture {
protected:
    DAWShowPlayerList* players() const {
        return unknown_cast<DAWShowPlayerList>(show->findChildNode(String("players")));
    }
    DAWShowPlayer* player(const char* name) const {
        return unknown_cast<DAWShowPlayer>(players()->findChildNode(String(name)));
    }
    DAWGlobalMacroControls* macros() const {
        return unknown_cast<DAWGlobalMacroControls>(show->findChildNode(String("macrocontrols")));
    }
    DAWMacroControl* control(const char* name) const {
        return unknown_cast<DAWMacroControl>(macros()->findChildNode(String(name)));
    }
    /** The host's patch list of a player with these entries, the entry at selected chosen. */
    static void setPatches(DAWShowPlayer& owner, const std::vector<std::string>& patches,
                           std::int32_t selected) {
        // The list is found by tag, not by the name "patchList", because that name leads to the
        // alias. A failing assertion here ends this helper only, not the test that called it.
        ListParam* list = ListParam::castFrom(owner.findParameterByTag(DAWShowPlayer::kPatchListTag));
        ASSERT_NE(list, nullptr);
        // Emptied first so that selected counts from the entries given here: with {"A", "B"} and 0
        // the text is "A".
        list->removeAll();
        for (const std::string& patch : patches)
            list->addString(String::fromUTF8(patch), -1);
        // Comes after the entries so that the index already names one of them.
        list->setValue(Variant(selected), false);
    }
    // Compares as UTF-8 so that the expected texts can be plain byte strings, the arrow included.
    static std::string textOf(const IParameter* parameter) {
        String text;
        parameter->getString(text);
        return text.toUTF8();
    }
};

TEST_F(ShowPlayers, ListAndPlayersAreTheShowsClasses) {
    // Asserted before the loop, since player() reads through this pointer.
    ASSERT_NE(players(), nullptr);
    // Names count from 1, and 32 is also the number at which countPlayers() stops in the cases
    // below.
    for (std::int32_t i = 1; i <= 32; ++i)
        EXPECT_NE(player(("player" + std::to_string(i)).c_str()), nullptr) << i;
    ASSERT_NE(macros(), nullptr);
    EXPECT_NE(control("float-16"), nullptr);
    EXPECT_NE(control("bool-1"), nullptr);
}

// hostCount is written to the list's parameter with tag 0, and expected is what countPlayers()
// must answer: 40 gives 32, -2 gives 0, and values within 0 to 32 come back as they are.
struct CountCase {
    const char* what;
    std::int32_t hostCount;
    std::int32_t expected;
};

class PlayerCount : public ShowPlayers, public ::testing::WithParamInterface<CountCase> {};

TEST_P(PlayerCount, ChangesAnnounceAPropertyChangeAndStayInRange) {
    // Starts from 5, which no case uses, so the write below is a change in every case. It happens
    // before the recorder is added and so stays out of the record.
    players()->findParameterByTag(0)->setValue(Variant(5), false);
    test::Recorder changes;
    players()->addObserver(&changes);
    players()->findParameterByTag(0)->setValue(Variant(GetParam().hostCount), false);
    EXPECT_EQ(players()->countPlayers(), GetParam().expected);
    // Compares the whole record, so a second notification fails just as a missing one does.
    EXPECT_EQ(changes.ids(), std::vector<std::string>{"propertyChanged"});
    // The recorder is a local of this test while the list lives on in the fixture, so it has to be
    // taken off before the body ends.
    players()->removeObserver(&changes);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlayerCount,
                         ::testing::Values(CountCase{"three", 3, 3}, CountCase{"none", 0, 0},
                                           CountCase{"all", 32, 32}, CountCase{"above the most", 40, 32},
                                           CountCase{"negative", -2, 0}),
                         test::CaseName());

// The alias is an object of its own: a lookup by name finds it, a lookup by tag finds the host's
// parameter, and getOriginal() leads from the first to the second.
TEST_F(ShowPlayers, PatchAliasStandsForTheHostsListByNameOnly) {
    DAWShowPlayer& first = *player("player1");
    IParameter* host = first.findParameterByTag(DAWShowPlayer::kPatchListTag);
    IParameter* alias = first.getPatchAlias();
    ASSERT_NE(host, nullptr);
    ASSERT_NE(alias, nullptr);
    EXPECT_NE(alias, host);
    EXPECT_EQ(first.findParameter("patchList"), alias);
    EXPECT_EQ(alias->getOriginal(), host);
    EXPECT_EQ(alias->getTag(), 3);
    EXPECT_EQ(alias->getName(), "patchList");
    EXPECT_TRUE(alias->hasFlag(IParameter::kZadavu));
    EXPECT_TRUE(alias->hasFlag(IParameter::kNotifyController));
    EXPECT_TRUE(host->hasFlag(IParameter::kRangeSignal));
    // After its target in the list.
    std::int32_t hostAt = -1;
    std::int32_t aliasAt = -1;
    for (std::int32_t i = 0; i < first.parameterCount(); ++i) {
        if (first.parameterAt(i) == host) hostAt = i;
        if (first.parameterAt(i) == alias) aliasAt = i;
    }
    // An alias absent from the list leaves aliasAt at -1, which fails here too.
    EXPECT_LT(hostAt, aliasAt);
}

// type goes to the player's type parameter, patch is the host's whole text and shown is what the
// alias must read. Type 3 with "Grand - Strings" shows "Grand"; type 2 keeps its text whole.
struct PatchCase {
    const char* what;
    std::int32_t type;
    const char* patch; // UTF-8
    const char* shown;
};

class PatchTextOfPlayer : public ShowPlayers, public ::testing::WithParamInterface<PatchCase> {};

TEST_P(PatchTextOfPlayer, CurrentTextShortenedOnlyForType3) {
    DAWShowPlayer& first = *player("player1");
    first.findParameterByTag(DAWShowPlayer::kTypeTag)->setValue(Variant(GetParam().type), false);
    // The patch under test is the second entry and is selected by index 1, so a text taken from
    // the first entry would read "Init" and fail.
    setPatches(first, {"Init", GetParam().patch}, 1);
    EXPECT_EQ(textOf(first.getPatchAlias()), GetParam().shown);
    // The host's parameter and the list's entries keep the whole text.
    EXPECT_EQ(textOf(first.findParameterByTag(DAWShowPlayer::kPatchListTag)), GetParam().patch);
    String entry;
    // Asking for the text of a given index is not shortened, even for type 3; only the alias's
    // current text is.
    first.getPatchAlias()->toString(entry, Variant(1));
    EXPECT_EQ(entry.toUTF8(), GetParam().patch);
}

// Covers both separators, the arrow (three bytes in UTF-8) and the dash, a type 3 text with
// neither, and types on both sides of 3, one of them beyond the range.
INSTANTIATE_TEST_SUITE_P(
    Cases, PatchTextOfPlayer,
    ::testing::Values(PatchCase{"type 3 arrow", 3, "Grand \xE2\x86\x92 Strings", "Grand"},
                      PatchCase{"type 3 dash", 3, "Grand - Strings", "Grand"},
                      PatchCase{"type 3 plain", 3, "Grand", "Grand"},
                      PatchCase{"type 2 arrow", 2, "Grand \xE2\x86\x92 Strings",
                                "Grand \xE2\x86\x92 Strings"},
                      PatchCase{"type 0 dash", 0, "Grand - Strings", "Grand - Strings"},
                      PatchCase{"type above the range", 9, "Grand - Strings", "Grand - Strings"}),
    test::CaseName());

TEST_F(ShowPlayers, PatchChangeMakesThePlayerAnnounceAPropertyChange) {
    DAWShowPlayer& first = *player("player1");
    // Filled and set to index 0 before the recorder is added, so only the step to index 1 is
    // recorded.
    setPatches(first, {"A", "B"}, 0);
    test::Recorder changes;
    first.addObserver(&changes);
    first.findParameterByTag(DAWShowPlayer::kPatchListTag)->setValue(Variant(1), false);
    EXPECT_EQ(changes.ids(), std::vector<std::string>{"propertyChanged"});
    first.removeObserver(&changes);
}

TEST_F(ShowPlayers, TerminateDetachesTheAlias) {
    IParameter* alias = player("player1")->getPatchAlias();
    // Holds a reference of its own, so the alias can still be asked after the show has terminated.
    ObjectRef<IParameter> kept(alias);
    ASSERT_EQ(show->terminate(), kResultOk);
    // Records for the fixture that the show has already been terminated here.
    terminated = true;
    EXPECT_FALSE(alias->hasFlag(IParameter::kNotifyController));
    EXPECT_EQ(alias->getOriginal(), nullptr);
    EXPECT_EQ(textOf(alias), "");
}

TEST_F(ShowPlayers, AliasKeptByAViewOutlivesItsPlayer) {
    DAWShowPlayer& first = *player("player1");
    // Type 3 and a patch give the alias a text to lose, "Grand", so the empty text at the end
    // shows that it let go of its player.
    first.findParameterByTag(DAWShowPlayer::kTypeTag)->setValue(Variant(3), false);
    setPatches(first, {"Grand - Strings"}, 0);
    ObjectRef<IParameter> kept(first.getPatchAlias());
    show->terminate();
    terminated = true;
    // Releases the whole tree, not just terminates it; show is cleared along with it because it
    // pointed into that tree.
    root.reset();
    show = nullptr;
    EXPECT_EQ(textOf(kept.get()), "");
}

// A player initialized on its own has no host patch list to stand for, so both the getter and the
// lookup by name answer null.
TEST_F(ShowPlayers, PlayerWithoutPatchListGetsNoAlias) {
    auto lone = makeRef<DAWShowPlayer>();
    ASSERT_EQ(lone->initialize(nullptr), kResultOk);
    EXPECT_EQ(lone->getPatchAlias(), nullptr);
    EXPECT_EQ(lone->findParameter("patchList"), nullptr);
    lone->terminate();
}

// ---- macro controls ---------------------------------------------------------------------------------------

struct PropertyCase {
    const char* what;
    const char* property;
    std::int32_t expected;
};

class MacroCounts : public ShowPlayers, public ::testing::WithParamInterface<PropertyCase> {};

TEST_P(MacroCounts, CountControlsByPrefix) {
    Variant value;
    // getProperty reports by its result whether it knows the name, so the value is read only after
    // that is asserted.
    ASSERT_TRUE(macros()->getProperty(value, GetParam().property));
    EXPECT_EQ(value.asInt(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, MacroCounts,
                         ::testing::Values(PropertyCase{"float", "floatCount", 16},
                                           PropertyCase{"bool", "boolCount", 16},
                                           PropertyCase{"max", "maxCount", 16}),
                         test::CaseName());

TEST_F(ShowPlayers, CountsFollowTheChildrenThatAreMacroControls) {
    DAWMacroControl* third = control("float-3");
    ASSERT_TRUE(macros()->removeChild(third));
    // removeChild passes the list's reference to the caller, so it has to be released here or the
    // control would leak.
    third->release(); // the reference the list handed back
    // Carries the "float" prefix but is not a macro control. Counting by name alone would give 16
    // again; the expected 15 is the 16 controls less the removed one.
    macros()->addChild(new ZadavuComponent(String("float-x")));
    EXPECT_EQ(macros()->countControls("float"), 15);
    EXPECT_EQ(macros()->countControls("bool"), 16);
    Variant value;
    ASSERT_TRUE(macros()->getProperty(value, "maxCount"));
    EXPECT_EQ(value.asInt(), 16);
    ASSERT_TRUE(macros()->getProperty(value, "classUID"));
}

TEST_F(ShowPlayers, PilotShowsTheHostsTextWhateverItsValue) {
    DAWMacroControl& third = *control("float-3");
    IParameter* pilot = third.findParameterByTag(DAWMacroControl::kPilotTag);
    IParameter* text = third.findParameterByTag(DAWMacroControl::kTextTag);
    EXPECT_EQ(textOf(pilot), "");
    text->fromString(String("-6.0 dB"), false);
    EXPECT_EQ(textOf(pilot), "-6.0 dB");
    String other;
    // The value asked about plays no part: even for 0.9 the pilot answers with the text the host
    // last sent.
    pilot->toString(other, Variant(0.9));
    EXPECT_EQ(other.toUTF8(), "-6.0 dB");
}

TEST_F(ShowPlayers, TextChangeReannouncesThePilotWithoutChangingIt) {
    DAWMacroControl& first = *control("float-1");
    IParameter* pilot = first.findParameterByTag(DAWMacroControl::kPilotTag);
    // Set before observing, so the record holds only what the text change causes. 0.25 is exact in
    // binary, which lets the comparison below be an exact one.
    pilot->setValue(Variant(0.25), false);
    test::Recorder changes;
    Object::castFrom(pilot)->addObserver(&changes);
    first.findParameterByTag(DAWMacroControl::kTextTag)->fromString(String("Cutoff 2 kHz"), false);
    EXPECT_EQ(changes.ids(), std::vector<std::string>{"changed"});
    EXPECT_EQ(pilot->getValue().asDouble(), 0.25);
    Object::castFrom(pilot)->removeObserver(&changes);
}

// Unlike the patch alias, which goes empty, the pilot keeps the last text it was given once its
// control is gone.
TEST_F(ShowPlayers, PilotKeptByAViewOutlivesItsControl) {
    ObjectRef<IParameter> pilot(control("bool-2")->findParameterByTag(DAWMacroControl::kPilotTag));
    control("bool-2")->findParameterByTag(DAWMacroControl::kTextTag)->fromString(String("On"), false);
    show->terminate();
    terminated = true;
    root.reset();
    show = nullptr;
    EXPECT_EQ(textOf(pilot.get()), "On");
}

TEST_F(ShowPlayers, MacroControlIsItsOwnDropTarget) {
    DAWMacroControl& first = *control("bool-1");
    // Compares identity through the base interface, since the two pointers may be of different
    // interfaces of one object.
    EXPECT_TRUE(isSameObject(first.getObject("dropTarget", IUnknown::iid), first.asUnknown()));
    EXPECT_EQ(first.getObject("other", IUnknown::iid), nullptr);
}

} // namespace
} // namespace tz
