// The show mirror built from the host model's show template under a client-like root: binding, the set list
// and its sections from the data model, the show transport's messages, lookups and times, the commands a
// press performs, and clones.
#include "app/show/DAWDataModel.h"
#include "app/show/DAWSectionList.h"
#include "app/show/DAWSetListComponent.h"
#include "app/show/DAWShowComponent.h"
#include "app/show/DAWShowTransport.h"
#include "app/show/TimeEntry.h"
#include "app/show/tests/ShowMirrorFixture.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/parameters/IParamFaces.h"
#include "framework/application/parameters/IParameter.h"
#include "music/model/params/MediaTimeParam.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/testing/TestNames.h"
#include "zadavu/builder/UniversalComponentBuilder.h"
#include "zadavu/builder/testing/BuilderTesting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tz {
namespace {

using test::MaxAtChange;
using test::Recorder;
using test::showEntry;
using test::ShowMirrorFixture;

// ---- structure and binding
// ----------------------------------------------------------------------------------

TEST_F(ShowMirrorFixture, TemplateGivesSetListFirstThenTheModelsChildren) {
    // The show component creates its own set list: a component made without any template still has
    // one, as the test with a foreign transport relies on. The template then adds its children
    // behind it, so the order checked here also shows that the build keeps what was already in the
    // component.
    EXPECT_EQ(test::childNames(*show),
              (std::vector<std::string>{"setlist", "players", "transport", "macrocontrols"}));
    EXPECT_EQ(show->getClassUID(), DAWShowComponent::kClassID);
    ASSERT_NE(setList(), nullptr);
    EXPECT_EQ(show->getSetList(), setList());
    DAWSectionList* sections = setList()->getSectionList();
    ASSERT_NE(sections, nullptr);
    EXPECT_EQ(sections->getName(), "Sections");
    // The section list has a name but no parent, because the set list holds it outside the child
    // tree. That is why the child count below is 0 although a section list exists. Code that walks
    // children will not meet it; it is reached through getSectionList() or the transport's
    // "SectionList" lookup.
    EXPECT_EQ(sections->getParentNode(), nullptr);
    EXPECT_EQ(setList()->countChildren(), 0);
    EXPECT_EQ(unknown_cast<DAWShowPlayerList>(show->findChildNode(String("players")))->countChildren(), 32);
    EXPECT_EQ(show->lookupComponent(String("macrocontrols"))->countChildren(), 32);
}

TEST_F(ShowMirrorFixture, InitializeLinksTransportSetListAndSections) {
    ASSERT_NE(transport(), nullptr);
    // The links run both ways: set list and section list know the transport, and the transport
    // knows the set list. They are made by initialize() and, as the lifecycle tests show, dropped
    // by terminate() and not carried into a clone.
    EXPECT_EQ(setList()->getTransport(), transport());
    EXPECT_EQ(setList()->getSectionList()->getTransport(), transport());
    EXPECT_EQ(transport()->getSetList(), setList());
    EXPECT_EQ(transport()->getPrimaryMediaTime(), position);
}

TEST_F(ShowMirrorFixture, TransportOfAnotherClassLeavesSetListWithoutTransport) {
    auto other = makeRef<DAWShowComponent>();
    other->setName(String("show"));
    // The child has the expected name but is a plain component, so finding "transport" by name is
    // not enough to link it. The class has to match too, and a mismatch leaves the links null
    // without making initialize() fail.
    other->addChild(new ZadavuComponent(String("transport")));
    ASSERT_EQ(other->initialize(nullptr), kResultOk);
    EXPECT_EQ(other->getSetList()->getTransport(), nullptr);
    EXPECT_EQ(other->getSetList()->getSectionList()->getTransport(), nullptr);
    addSetList({showEntry(0, 10, "A"), showEntry(10, 20, "B")});
    // The model is handed over after it was filled, so the set list has to build its items from
    // what is already there and not wait for the next change. Without a transport no item can be
    // marked current, hence "A,B" with no star.
    other->getSetList()->setDataModel(model.get());
    EXPECT_EQ(describeSetList(*other->getSetList()), "A,B");
    other->terminate();
}

TEST_F(ShowMirrorFixture, WithoutMainTransportTheTimesHaveNoTargetAndStayAtZero) {
    auto bare = makeRef<ZadavuComponent>();
    auto* other = new DAWShowComponent;
    other->setName(String("show"));
    // The parent is an empty component, so there is no main transport around this show from which
    // a primary time could be taken.
    bare->addChild(other);
    auto builder = makeRef<UniversalComponentBuilder>(hostModel.get());
    ASSERT_TRUE(builder->buildFromTemplate(*other, kShowTemplate, &ZadavuComponent::typeInfo));
    ASSERT_EQ(other->initialize(nullptr), kResultOk);
    auto* lone = unknown_cast<DAWShowTransport>(other->findChildNode(String("transport")));
    ASSERT_NE(lone, nullptr);
    EXPECT_EQ(lone->getPrimaryMediaTime(), nullptr);
    EXPECT_EQ(lone->findParameter("totalTime")->getOriginal(), nullptr);
    EXPECT_EQ(lone->getItemTime()->getTimeContext(), nullptr);
    // No position exists whose changes could trigger an update, so it is called directly. It has
    // to cope with the null primary time and leave the item time at 0.
    lone->updateTimes();
    EXPECT_EQ(lone->getItemTime()->getValue().asDouble(), 0);
    other->terminate();
}

TEST_F(ShowMirrorFixture, WithoutHostValuesSetListSectionsAndTimesAreEmpty) {
    EXPECT_EQ(describeSetList(), "");
    EXPECT_EQ(describeSections(), "");
    EXPECT_EQ(transport()->getItemTime()->getValue().asDouble(), 0);
    EXPECT_EQ(transport()->getRemainingTime()->getValue().asDouble(), 0);
    EXPECT_EQ(transport()->getSectionTime()->getValue().asDouble(), 0);
}

TEST_F(ShowMirrorFixture, ShowTransportHasItsTagsAndFourLocalTimesOnTagZero) {
    DAWShowTransport& t = *transport();
    // Tag 0 is shared by sectionRepeats and the four local times, and a lookup by tag must still
    // give sectionRepeats. The local times therefore have to be fetched by name or through their
    // getters, never by tag.
    EXPECT_EQ(t.findParameterByTag(0)->getName(), "sectionRepeats");
    for (const char* name : {"totalTime", "itemTime", "remainingTime", "sectionTime"}) {
        IParameter* local = t.findParameter(name);
        ASSERT_NE(local, nullptr) << name;
        EXPECT_EQ(local->getTag(), 0) << name;
        EXPECT_FALSE(local->hasFlag(IParameter::kZadavu)) << name;
    }
    // The total time is an alias of the main transport's position and holds no time of its own.
    // The item time is a parameter in its own right that borrows the position's time context.
    EXPECT_EQ(t.findParameter("totalTime")->getOriginal(), position);
    EXPECT_EQ(t.getItemTime()->getTimeContext(), position->getTimeContext());
    for (std::int32_t tag : {1, 2, 3})
        EXPECT_TRUE(t.findParameterByTag(tag)->hasFlag(IParameter::kNotifyController));
}

TEST_F(ShowMirrorFixture, InitializedAgainTheTransportKeepsOneSetOfLocalTimes) {
    DAWShowTransport& t = *transport();
    const std::int32_t count = t.getParams().parameterCount();
    // The pointer is kept to prove that the parameter object itself survives. Anything bound to it
    // would lose its source if initialize() made a new one.
    MediaTimeParam* item = t.getItemTime();
    // Each round must end in the same state: local times created once and kept through
    // terminate(), while the links to the position are made anew. Creating them on each
    // initialize() would raise the count by four per round.
    for (std::int32_t again = 1; again <= 2; ++again) {
        SCOPED_TRACE(again);
        ASSERT_EQ(t.terminate(), kResultOk);
        ASSERT_EQ(t.initialize(nullptr), kResultOk);
        EXPECT_EQ(t.getParams().parameterCount(), count);
        EXPECT_EQ(t.getItemTime(), item);
        EXPECT_EQ(t.findParameter("totalTime")->getOriginal(), position);
        EXPECT_EQ(t.getPrimaryMediaTime(), position);
        EXPECT_EQ(t.getSectionTime()->getTimeContext(), position->getTimeContext());
    }
}

// ---- set list ---------------------------------------------------------------------------------------------

struct SetListCase {
    const char* what;
    std::vector<TimeEntry> entries;
    // Zero-based index as the transport holds it; -1 stands for no current item.
    std::int32_t currentItem;
    const char* expected; // names, "*" after the current one
};

class SetListRebuild : public ShowMirrorFixture, public ::testing::WithParamInterface<SetListCase> {};

TEST_P(SetListRebuild, ItemsFollowTheModelAndTheTransport) {
    // The index is set before there are any items, so the mark has to be applied during the
    // rebuild. With index 1 and three entries, B gets its star without any further index change.
    setIndex(DAWShowTransport::kCurrentItemTag, GetParam().currentItem);
    Recorder changes;
    setList()->addObserver(&changes);
    addSetList(GetParam().entries);
    EXPECT_EQ(describeSetList(), GetParam().expected);
    // One rebuild sends one "changed", however many items it creates, and an empty list sends it
    // too. Observers can thus rebuild their view once per message.
    EXPECT_EQ(changes.ids(), std::vector<std::string>{"changed"});
    // The recorder lives on this test's stack while the set list belongs to the fixture and
    // outlives it, so it must be taken off before the function ends.
    setList()->removeObserver(&changes);
}

// The last case has index 5 with a single item: an index past the end marks nothing and is not
// clamped to the last item.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetListRebuild,
    ::testing::Values(SetListCase{"empty", {}, -1, ""},
                      SetListCase{"three items none current",
                                  {showEntry(0, 10, "A"), showEntry(10, 20, "B"), showEntry(20, 30, "C")},
                                  -1,
                                  "A,B,C"},
                      SetListCase{"three items second current",
                                  {showEntry(0, 10, "A"), showEntry(10, 20, "B"), showEntry(20, 30, "C")},
                                  1,
                                  "A,B*,C"},
                      SetListCase{"index beyond the last", {showEntry(0, 10, "A")}, 5, "A"}),
    test::CaseName());

TEST_F(ShowMirrorFixture, ItemHasSixLocalParametersInTheTablesOrder) {
    addSetList({showEntry(1.5, 9.25, "Opener", 0x00200000, 0x11223344)});
    DAWSetListItemComponent* item = setList()->getItem(0);
    ASSERT_NE(item, nullptr);
    // Items stay unnamed and are addressed by index, unlike sections, whose names "Section0",
    // "Section1" and so on are used for lookup.
    EXPECT_EQ(item->getName(), "");
    EXPECT_EQ(item->start, 1.5);
    EXPECT_EQ(item->end, 9.25);
    // The mode is bits 20 to 23 of the flags, so 0x00200000 gives 2. The colour is passed through
    // unchanged: 0x11223344 is 287454020 in decimal. Order and tags are both part of what is
    // checked.
    EXPECT_EQ(
        describeParams(*item),
        "title=Opener@100,enabled=1@0,playbackMode=2@101,color=287454020@102,isCurrent=0@103,locate=0@106");
    for (std::int32_t i = 0; i < item->parameterCount(); ++i)
        EXPECT_FALSE(item->parameterAt(i)->hasFlag(IParameter::kZadavu));
}

struct PlaybackModeCase {
    const char* what;
    std::uint32_t flags;
    std::int32_t itemMode;
    std::int32_t sectionMode;
};

class PlaybackModes : public ShowMirrorFixture, public ::testing::WithParamInterface<PlaybackModeCase> {};

// Items and sections read the same four bits but have lists of different length. A value past the
// end is held at the last entry, 2 for items and 4 for sections.
TEST_P(PlaybackModes, ComeFromBits20To23) {
    addSetList({showEntry(0, 10, "A", GetParam().flags)});
    addSections({showEntry(0, 10, "S", GetParam().flags)});
    setIndex(DAWShowTransport::kCurrentItemTag, 0);
    EXPECT_EQ(setList()->getItem(0)->findParameter("playbackMode")->getValue().asInt(), GetParam().itemMode);
    ASSERT_NE(section(0), nullptr);
    EXPECT_EQ(section(0)->getPlaybackMode(), GetParam().sectionMode);
}

// Worked through: 0x00400000 holds 4, which a section keeps and an item limits to 2. 0x00F00000
// holds 15 and ends as 2 and 4. 0xFF1FFFFF has all the other bits set around a 1, so a wrong mask
// or shift would show up.
INSTANTIATE_TEST_SUITE_P(Cases, PlaybackModes,
                         ::testing::Values(PlaybackModeCase{"continue", 0, 0, 0},
                                           PlaybackModeCase{"loop", 0x00200000, 2, 2},
                                           PlaybackModeCase{"skip", 0x00400000, 2, 4},
                                           PlaybackModeCase{"other bits ignored", 0xFF1FFFFF, 1, 1},
                                           PlaybackModeCase{"beyond the lists", 0x00F00000, 2, 4}),
                         test::CaseName());

TEST_F(ShowMirrorFixture, CurrentItemMovesWithTheTransportAndSectionsFollow) {
    addSections({showEntry(0, 5, "A1"), showEntry(5, 10, "A2"), showEntry(10, 15, "B1")});
    addSetList({showEntry(0, 10, "A"), showEntry(10, 20, "B")});
    // The model already has three sections, but without a current item there is no time range to
    // pick from, so the list stays empty.
    EXPECT_EQ(describeSections(), "");
    setIndex(DAWShowTransport::kCurrentItemTag, 0);
    EXPECT_EQ(describeSetList(), "A*,B");
    EXPECT_EQ(describeSections(), "Section0:A1,Section1:A2");
    setIndex(DAWShowTransport::kCurrentItemTag, 1);
    EXPECT_EQ(describeSetList(), "A,B*");
    // Section names count from zero within the current item. B1 is the third section of the model,
    // yet it becomes Section0 once item B is current.
    EXPECT_EQ(describeSections(), "Section0:B1");
    setIndex(DAWShowTransport::kCurrentItemTag, -1);
    EXPECT_EQ(describeSetList(), "A,B");
    EXPECT_EQ(describeSections(), "");
}

TEST_F(ShowMirrorFixture, SameCurrentIndexStillRebuildsTheSections) {
    addSections({showEntry(0, 5, "A1")});
    addSetList({showEntry(0, 10, "A")});
    setIndex(DAWShowTransport::kCurrentItemTag, 0);
    // Held, so that the rebuilt section cannot take the old one's address.
    const ObjectRef<DAWSection> before(section(0));
    Recorder sections;
    setList()->getSectionList()->addObserver(&sections);
    // The index is the one already in force. The call must not return early on that account,
    // because the sections may have changed even when the index has not.
    setList()->updateCurrentItem(0);
    EXPECT_NE(section(0), before.get());
    // The section list reports a rebuild as a change of its hasChild property for the section
    // name, not with the "changed" message the set list uses.
    EXPECT_EQ(sections.ids(), std::vector<std::string>{"propertyChanged hasChild[Section0]"});
    setList()->getSectionList()->removeObserver(&sections);
}

TEST_F(ShowMirrorFixture, ChangedSectionsOfTheModelRebuildTheList) {
    addSetList({showEntry(0, 10, "A")});
    setIndex(DAWShowTransport::kCurrentItemTag, 0);
    // Here the item is current before any sections arrive, the reverse of the order used above.
    // The second call replaces the sections: X is gone and the names start again at Section0.
    addSections({showEntry(0, 5, "X")});
    EXPECT_EQ(describeSections(), "Section0:X");
    addSections({showEntry(0, 4, "Y"), showEntry(4, 8, "Z")});
    EXPECT_EQ(describeSections(), "Section0:Y,Section1:Z");
}

// ---- sections ---------------------------------------------------------------------------------------------

struct ScanCase {
    const char* what;
    std::vector<TimeEntry> sections;
    const char* expected;
};

class SectionScan : public ShowMirrorFixture, public ::testing::WithParamInterface<ScanCase> {};

// The item spans 10 to 20 s. A section ending at or before the item's start is skipped, and the
// first one starting at or after its end stops the scan. Both limits have a small margin, so that
// rounding in the times does not pull in a neighbour.
TEST_P(SectionScan, KeepsTheSectionsInsideTheItem) {
    addSetList({showEntry(10, 20, "Item")});
    addSections(GetParam().sections);
    setIndex(DAWShowTransport::kCurrentItemTag, 0);
    EXPECT_EQ(describeSections(), GetParam().expected);
}

// The cases put the margin between 1e-11 and 1e-9 s: an end of 10 + 1e-11 still counts as 10,
// while 10 + 1e-9 lies inside the item. "late" at 12 to 14 s would fit, but it follows an entry
// starting at 20 and is never reached, so the scan relies on entries sorted by start.
INSTANTIATE_TEST_SUITE_P(
    Cases, SectionScan,
    ::testing::Values(
        ScanCase{"none", {}, ""},
        ScanCase{"ending at the items start skipped",
                 {showEntry(5, 10, "before"), showEntry(10, 12, "in")},
                 "Section0:in"},
        ScanCase{"ending just inside the margin skipped",
                 {showEntry(5, 10 + 1e-11, "edge"), showEntry(10, 12, "in")},
                 "Section0:in"},
        ScanCase{"ending just past the margin kept", {showEntry(5, 10 + 1e-9, "edge")}, "Section0:edge"},
        ScanCase{"starting at the items end ends the scan",
                 {showEntry(10, 15, "a"), showEntry(20, 25, "after"), showEntry(12, 14, "late")},
                 "Section0:a"},
        ScanCase{"starting just inside the margin of the end ends the scan",
                 {showEntry(10, 15, "a"), showEntry(20 - 1e-11, 25, "after")},
                 "Section0:a"},
        ScanCase{"names consecutive after skipped entries",
                 {showEntry(0, 2, "x"), showEntry(2, 4, "y"), showEntry(11, 12, "p"), showEntry(12, 13, "q")},
                 "Section0:p,Section1:q"}),
    test::CaseName());

TEST_F(ShowMirrorFixture, SectionHasSevenParametersInOrder) {
    addSetList({showEntry(0, 10, "Item")});
    // The flags 0x03300000 carry two values: the top byte gives the repeat count 3 and bits 20 to
    // 23 give mode 3. The colour 0x0A0B0C0D is 168496141 in decimal.
    addSections({showEntry(1, 4, "Verse", 0x03300000, 0x0A0B0C0D)});
    setIndex(DAWShowTransport::kCurrentItemTag, 0);
    ASSERT_NE(section(0), nullptr);
    EXPECT_EQ(section(0)->index, 0);
    EXPECT_EQ(section(0)->start, 1);
    EXPECT_EQ(section(0)->end, 4);
    // isNext is 1 because no section is current and this is the first one starting at or after the
    // position, which has not been moved.
    EXPECT_EQ(describeParams(*section(0)),
              "title=Verse@100,color=168496141@102,isCurrent=0@103,isJumpTarget=0@104,"
              "isNext=1@105,playbackMode=3@101,repeatCount=3@107");
}

struct RepeatCase {
    const char* what;
    std::int8_t hostByte;
    std::int32_t expected;
};

class RepeatCounts : public ShowMirrorFixture, public ::testing::WithParamInterface<RepeatCase> {};

TEST_P(RepeatCounts, ShowTheHostsByteWithNegativesAsZero) {
    addSetList({showEntry(0, 10, "Item")});
    // The signed byte is put into the top eight bits of the flags. For -5 that is 0xFB, so with
    // the mode bits the entry carries 0xFB300000. The section must read the byte back as signed
    // and show 0; read as unsigned it would show 251.
    const std::uint32_t flags = static_cast<std::uint32_t>(static_cast<std::uint8_t>(GetParam().hostByte))
                                << 24;
    addSections({showEntry(0, 10, "S", flags | 0x00300000)});
    setIndex(DAWShowTransport::kCurrentItemTag, 0);
    ASSERT_NE(section(0), nullptr);
    EXPECT_EQ(section(0)->findParameter("repeatCount")->getValue().asInt(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, RepeatCounts,
                         ::testing::Values(RepeatCase{"three", 3, 3}, RepeatCase{"zero", 0, 0},
                                           RepeatCase{"one", 1, 1}, RepeatCase{"minus five", -5, 0},
                                           RepeatCase{"largest byte", 127, 127},
                                           RepeatCase{"smallest byte", -128, 0}),
                         test::CaseName());

struct NextCase {
    const char* what;
    // Modes as plain numbers; the test shifts each into bits 20 to 23.
    std::vector<std::uint32_t> modes; // of the sections 0..4 s, 4..8 s, ...
    std::int32_t current;
    std::int32_t target;
    double position;
    const char* expected; // the flags of each section: C current, J jump target, N next
};

class NextSection : public ShowMirrorFixture, public ::testing::WithParamInterface<NextCase> {};

// A valid jump target is next whatever the modes say. Otherwise a current section with mode 1, 2
// or 3 has no next one, and with mode 0 the next is the first later section whose mode is not 4.
// Without a valid current section it is the first section starting at or after the position.
TEST_P(NextSection, FollowsTheRules) {
    addSetList({showEntry(0, 100, "Item")});
    std::vector<TimeEntry> entries;
    // Section i covers 4i to 4i + 4 seconds, back to back, so position 3 lies in the first section
    // and position 4 exactly on the start of the second.
    for (std::size_t i = 0; i < GetParam().modes.size(); ++i)
        entries.push_back(showEntry(4.0 * static_cast<double>(i), 4.0 * static_cast<double>(i + 1), "S",
                                    GetParam().modes[i] << 20));
    addSections(entries);
    position->setValue(Variant(GetParam().position), false);
    setIndex(DAWShowTransport::kCurrentSectionTag, GetParam().current);
    setIndex(DAWShowTransport::kTargetSectionTag, GetParam().target);
    // The item index comes last because it is what fills the section list. The flags must then
    // come out right from the position and indices already set.
    setIndex(DAWShowTransport::kCurrentItemTag, 0);
    EXPECT_EQ(describeSectionFlags(), GetParam().expected);
}

// Position 3 passes over the start at 0 and picks the section at 4; position 4 picks the same one,
// since a start equal to the position counts. Current index 7 with two sections is treated as
// none, so the search from position 0 gives the first section.
INSTANTIATE_TEST_SUITE_P(
    Cases, NextSection,
    ::testing::Values(NextCase{"continue then skip then continue", {0, 4, 0}, 0, -1, 0, "C,-,N"},
                      NextCase{"continue then continue", {0, 0, 0}, 0, -1, 0, "C,N,-"},
                      NextCase{"loop makes none", {2, 0, 0}, 0, -1, 0, "C,-,-"},
                      NextCase{"stop makes none", {1, 0, 0}, 0, -1, 0, "C,-,-"},
                      NextCase{"loop and continue makes none", {3, 0, 0}, 0, -1, 0, "C,-,-"},
                      NextCase{"jump target next while looping", {2, 0, 0}, 0, 2, 0, "C,-,JN"},
                      NextCase{"jump target next even when skipped", {0, 0, 4}, 0, 2, 0, "C,-,JN"},
                      NextCase{"no current section from the position", {0, 0, 0}, -1, -1, 3, "-,N,-"},
                      NextCase{"position on a start", {0, 0, 0}, -1, -1, 4, "-,N,-"},
                      NextCase{"skips to the end make none", {0, 4, 4}, 0, -1, 0, "C,-,-"},
                      NextCase{"current beyond the list counts as none", {0, 0}, 7, -1, 0, "N,-"},
                      NextCase{"negative target marks nothing", {0, 0}, 0, -5, 0, "C,N"}),
    test::CaseName());

TEST_F(ShowMirrorFixture, JumpTargetChangeReachesTheSections) {
    addSetList({showEntry(0, 100, "Item")});
    addSections({showEntry(0, 4, "a", 0x00200000), showEntry(4, 8, "b"), showEntry(8, 12, "c")});
    setIndex(DAWShowTransport::kCurrentItemTag, 0);
    setIndex(DAWShowTransport::kCurrentSectionTag, 0);
    EXPECT_EQ(describeSectionFlags(), "C,-,-");
    // The sections already exist here, so their flags have to be updated in place. The first one
    // loops and so had no next section until the jump target supplied one.
    setIndex(DAWShowTransport::kTargetSectionTag, 1);
    EXPECT_EQ(describeSectionFlags(), "C,JN,-");
    setIndex(DAWShowTransport::kCurrentSectionTag, 1);
    // Reaching the target does not clear it in the mirror. The second section stays jump target
    // and next while being current, until the transport reports another target.
    EXPECT_EQ(describeSectionFlags(), "-,CJN,-");
}

TEST_F(ShowMirrorFixture, TransportHandlerOfASectionIsTheShowTransport) {
    addSetList({showEntry(0, 10, "Item")});
    addSections({showEntry(0, 5, "a")});
    setIndex(DAWShowTransport::kCurrentItemTag, 0);
    ASSERT_NE(section(0), nullptr);
    // The transport is not a child of the section; the name is answered specially and leads to the
    // transport of the list the section belongs to.
    EXPECT_EQ(section(0)->findChild(String("TransportHandler")), transport());
    EXPECT_EQ(section(0)->lookupChild(String("TransportHandler")), static_cast<IObjectNode*>(transport()));
    // A section that belongs to no list has no transport to give and answers null.
    DAWSection loose;
    EXPECT_EQ(loose.findChild(String("TransportHandler")), nullptr);
}

// ---- transport --------------------------------------------------------------------------------------------

TEST_F(ShowMirrorFixture, IndexChangesAreSignalledInTheTablesOrder) {
    Recorder messages;
    transport()->addObserver(&messages);
    setIndex(DAWShowTransport::kCurrentItemTag, 1);
    setIndex(DAWShowTransport::kCurrentSectionTag, 2);
    setIndex(DAWShowTransport::kTargetSectionTag, -1);
    setIndex(DAWShowTransport::kTargetSectionTag, 3);
    setIndex(DAWShowTransport::kSectionRepeatsTag, 4);
    // Five index changes give four messages. Setting the target to -1 announces no jump target,
    // and a change of the section repeats sends nothing. The numbers after the names are the new
    // indices.
    EXPECT_EQ(messages.ids(), (std::vector<std::string>{"currentItemChanged 1", "propertyChanged",
                                                        "currentSectionChanged 2", "jumpTargetChanged 3"}));
    transport()->removeObserver(&messages);
}

struct LookupCase {
    const char* what;
    std::int32_t currentItem;
    const char* current; // the item's title, "" for none
    const char* next;
};

class TransportLookup : public ShowMirrorFixture, public ::testing::WithParamInterface<LookupCase> {};

// The next item is the one at the current index plus 1, and only if there is a current item. With
// -1 the answer is none and not the first item, and with 9 neither lookup finds anything.
TEST_P(TransportLookup, FindsCurrentAndNextItem) {
    addSetList({showEntry(0, 10, "A"), showEntry(10, 20, "B"), showEntry(20, 30, "C")});
    setIndex(DAWShowTransport::kCurrentItemTag, GetParam().currentItem);
    EXPECT_EQ(titleOf(transport()->findChild(String("CurrentSetListItem"))), GetParam().current);
    EXPECT_EQ(titleOf(transport()->findChild(String("NextSetListItem"))), GetParam().next);
    EXPECT_EQ(transport()->findChild(String("SectionList")), setList()->getSectionList());
    EXPECT_EQ(transport()->lookupChild(String("CurrentSetListItem")),
              static_cast<IObjectNode*>(transport()->findChild(String("CurrentSetListItem"))));
}

INSTANTIATE_TEST_SUITE_P(Cases, TransportLookup,
                         ::testing::Values(LookupCase{"none current", -1, "", ""},
                                           LookupCase{"first", 0, "A", "B"},
                                           LookupCase{"second of three", 1, "B", "C"},
                                           LookupCase{"third of three", 2, "C", ""},
                                           LookupCase{"beyond", 9, "", ""}),
                         test::CaseName());

TEST_F(ShowMirrorFixture, TimesOfThe95SecondExample) {
    addSetList({showEntry(30, 90, "A"), showEntry(90, 150, "B")});
    addSections({showEntry(90, 100, "S1"), showEntry(100, 150, "S2")});
    setIndex(DAWShowTransport::kCurrentItemTag, 1);
    setIndex(DAWShowTransport::kCurrentSectionTag, 0);
    // Item B runs from 90 to 150 and section S1 from 90 to 100. At 95 the item time is 95 - 90 = 5
    // of 60, the remaining time 150 - 95 = 55, and the section time 95 - 90 = 5 of 10.
    position->setValue(Variant(95.0), false);
    DAWShowTransport& t = *transport();
    EXPECT_DOUBLE_EQ(t.getItemTime()->getValue().asDouble(), 5);
    EXPECT_DOUBLE_EQ(t.getItemTime()->getMax().asDouble(), 60);
    EXPECT_DOUBLE_EQ(t.getRemainingTime()->getValue().asDouble(), 55);
    EXPECT_DOUBLE_EQ(t.getSectionTime()->getValue().asDouble(), 5);
    EXPECT_DOUBLE_EQ(t.getSectionTime()->getMax().asDouble(), 10);
    EXPECT_DOUBLE_EQ(t.findParameter("totalTime")->getValue().asDouble(), 95);
}

TEST_F(ShowMirrorFixture, WithoutCurrentItemOrSectionTimesReadZero) {
    addSetList({showEntry(90, 150, "B")});
    // The position lies inside item B, but the transport names no current item. The times go by
    // that index and do not search for an item under the position; the maxima read 0 as well.
    position->setValue(Variant(95.0), false);
    DAWShowTransport& t = *transport();
    EXPECT_EQ(t.getItemTime()->getValue().asDouble(), 0);
    EXPECT_EQ(t.getItemTime()->getMax().asDouble(), 0);
    EXPECT_EQ(t.getRemainingTime()->getValue().asDouble(), 0);
    EXPECT_EQ(t.getSectionTime()->getMax().asDouble(), 0);
}

TEST_F(ShowMirrorFixture, MaximumIsStoredBeforeTheValueIsAnnounced) {
    addSetList({showEntry(90, 150, "B")});
    setIndex(DAWShowTransport::kCurrentItemTag, 0);
    MaxAtChange seen(*transport()->getItemTime());
    position->setValue(Variant(100.0), false);
    // The item lasts 150 - 90 = 60 s. A listener that reads the maximum while handling the new
    // value must already find 60, or it would scale the value to an outdated range. The single
    // entry also shows that one move of the position announces the item time once.
    EXPECT_EQ(seen.maxima, std::vector<double>{60});
}

// ---- commands ---------------------------------------------------------------------------------------------

TEST_F(ShowMirrorFixture, EveryLocateChangeSelectsTheItemByItsNumber) {
    addSetList({showEntry(0, 10, "A"), showEntry(10, 20, "B"), showEntry(20, 30, "C")});
    IParameter* locate = setList()->getItem(2)->findParameter("locate");
    // Both the change to 1 and the change back to 0 send the command, because the change counts
    // and not the value. Command numbers start at 1, so the item at index 2 is sent as 3.
    locate->setValue(Variant(1), true);
    locate->setValue(Variant(0), true);
    EXPECT_EQ(commands.received, (std::vector<std::string>{"Show/Select Setlist Item Number=3",
                                                           "Show/Select Setlist Item Number=3"}));
}

TEST_F(ShowMirrorFixture, ItemsGoingAwaySendNothingAndAnOrphanLocatesNothing) {
    addSetList({showEntry(0, 10, "A")});
    // The reference keeps the parameter alive after its item has left the set list, so that it can
    // still be changed below.
    ObjectRef<IParameter> locate(setList()->getItem(0)->findParameter("locate"));
    addSetList({});
    locate->setValue(Variant(1), true);
    // This item was never put into a set list, so it has no number to send and its locate must do
    // nothing.
    auto orphan = makeRef<DAWSetListItemComponent>(showEntry(0, 1, "X"));
    orphan->findParameter("locate")->setValue(Variant(1), true);
    EXPECT_TRUE(commands.received.empty());
}

struct LocateCase {
    const char* what;
    // Empty for a call without argument; otherwise the first entry is passed.
    std::vector<Variant> arguments;
    const char* expected;
};

class SectionLocate : public ShowMirrorFixture, public ::testing::WithParamInterface<LocateCase> {};

TEST_P(SectionLocate, GoesToTheSectionByItsNumber) {
    addSetList({showEntry(0, 30, "Item")});
    addSections({showEntry(0, 10, "a"), showEntry(10, 20, "b"), showEntry(20, 30, "c")});
    setIndex(DAWShowTransport::kCurrentItemTag, 0);
    auto call = GetParam().arguments.empty()
                    ? makeRef<Message>(MutableCString("locate"))
                    : makeRef<Message>(MutableCString("locate"), GetParam().arguments[0]);
    Variant result;
    ASSERT_TRUE(section(2)->invokeMethod(result, *call));
    EXPECT_TRUE(result.asBool());
    EXPECT_EQ(commands.received, std::vector<std::string>{GetParam().expected});
}

// An argument of at least 1 asks for an immediate jump: 1.5 does, 0.5 does not, and a missing
// argument counts as not immediate. The command starts playback in each case, and index 2 is sent
// as Number=3.
INSTANTIATE_TEST_SUITE_P(
    Cases, SectionLocate,
    ::testing::Values(
        LocateCase{"immediately", {Variant(1)}, "Arranger/Goto Section Immediately=1 Number=3 Play=1"},
        LocateCase{"at the next opportunity", {Variant(0)}, "Arranger/Goto Section Number=3 Play=1"},
        LocateCase{"without argument", {}, "Arranger/Goto Section Number=3 Play=1"},
        LocateCase{"number below one", {Variant(0.5)}, "Arranger/Goto Section Number=3 Play=1"},
        LocateCase{
            "number at least one", {Variant(1.5)}, "Arranger/Goto Section Immediately=1 Number=3 Play=1"}),
    test::CaseName());

TEST_F(ShowMirrorFixture, LocateOfASectionWithoutIndexDoesNothingAndAnswersTrue) {
    DAWSection loose;
    Message call(MutableCString("locate"));
    Variant result;
    // The method is recognised and answers true although no command goes out, so callers cannot
    // tell from the result whether a jump was requested.
    EXPECT_TRUE(loose.invokeMethod(result, call));
    EXPECT_TRUE(result.asBool());
    EXPECT_TRUE(commands.received.empty());
}

// ---- lifecycle and clones
// ----------------------------------------------------------------------------------

TEST_F(ShowMirrorFixture, TerminateLetsGoOfModelAndTransport) {
    addSetList({showEntry(0, 10, "A")});
    ASSERT_EQ(show->terminate(), kResultOk);
    EXPECT_EQ(setList()->getDataModel(), nullptr);
    EXPECT_EQ(setList()->getTransport(), nullptr);
    EXPECT_EQ(setList()->getSectionList()->getTransport(), nullptr);
    EXPECT_EQ(setList()->countChildren(), 0);
    EXPECT_EQ(transport()->getPrimaryMediaTime(), nullptr);
    terminated = true;
    // The model is still there and changes again. A set list that had kept observing it would
    // rebuild and show one child here.
    addSetList({showEntry(0, 10, "B")});
    EXPECT_EQ(setList()->countChildren(), 0);
}

TEST_F(ShowMirrorFixture, CloneHasItsOwnSetListAndNothingOfTheSourcesTree) {
    addSetList({showEntry(0, 10, "A")});
    // clone() returns an object that already carries a reference for the caller; adoptRef takes it
    // over without adding another.
    ObjectRef<Object> copy = adoptRef(show->clone());
    auto* clone = unknown_cast<DAWShowComponent>(copy->asUnknown());
    ASSERT_NE(clone, nullptr);
    ASSERT_NE(clone->getSetList(), nullptr);
    EXPECT_NE(clone->getSetList(), setList());
    // The clone's stored pointer has to lead to the set list in its own tree. A pointer copied as
    // it stands would still refer to the source's set list.
    EXPECT_EQ(clone->getSetList(), clone->findChildNode(String("setlist")));
    EXPECT_EQ(clone->getSetList()->getDataModel(), nullptr);
    EXPECT_NE(clone->getSetList()->getSectionList(), setList()->getSectionList());
    auto* clonedTransport = unknown_cast<DAWShowTransport>(clone->findChildNode(String("transport")));
    ASSERT_NE(clonedTransport, nullptr);
    // Links to the model, the transport and the position are left empty in a clone, since they
    // belong to the source's surroundings and are made by initialize(), which has not run on the
    // copy.
    EXPECT_EQ(clonedTransport->getSetList(), nullptr);
    EXPECT_EQ(clonedTransport->getPrimaryMediaTime(), nullptr);
    // The source going first leaves the clone whole.
    root.reset();
    // The fixture's pointer into the released tree is cleared as well, and the remaining checks go
    // through the clone alone.
    show = nullptr;
    // The clone has no data model, so its one item was copied from the source and not rebuilt from
    // host values.
    EXPECT_EQ(clone->getSetList()->countChildren(), 1);
    EXPECT_EQ(clone->getSetList()->getSectionList()->getTransport(), nullptr);
}

} // namespace
} // namespace tz
