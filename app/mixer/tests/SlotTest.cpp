// Channel groups, device folders and device slots on the host model: counts, listed and idled children,
// slot kinds, the focus sequences with and without the host's focus, "Device" commands and the menu item.
#include "app/mixer/CountedChildList.h"
#include "app/mixer/DAWChannel.h"
#include "app/mixer/DAWChannelGroup.h"
#include "app/mixer/DAWDeviceFolder.h"
#include "app/mixer/DAWDeviceSlot.h"
#include "app/mixer/DAWMixer.h"
#include "app/mixer/DAWSlotInspector.h"
#include "app/mixer/testing/MixerTesting.h"
#include "foundation/objects/core/ApplicationHooks.h"
#include "foundation/objects/messages/Message.h"
#include "framework/controls/itemviews/ItemView.h"
#include "platform/base/Commands.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/commands/Menu.h"
#include "zadavu/views/ChannelInspector.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace tz {
namespace {

/** Collects the names of the items a model hands over. */
class NameReceiver : public Implements<Object, IItemReceiver> {
public:
    // The item's value carries an interface pointer stored as an integer, so it is cast back to
    // IUnknown before the node is asked for. An object that is no ObjectNode is recorded as "?"
    // instead of being skipped, so a wrong item still shows up in the compared list.
    bool addItem(const ItemIndex& item) override {
        auto* node = unknown_cast<ObjectNode>(reinterpret_cast<IUnknown*>(item.value));
        names.push_back(node ? node->getName().toUTF8() : "?");
        return true;
    }
    // Kept in the order the model hands the items over; the tests compare order as well as
    // content.
    std::vector<std::string> names;
};

// Asks the model with a default ItemIndex and returns a copy of the names, because the receiver is
// released when the function ends. A refused request only marks the test as failed; whatever was
// collected is still returned.
std::vector<std::string> collect(IItemModel& model) {
    auto receiver = makeRef<NameReceiver>();
    EXPECT_TRUE(model.getSubItems(static_cast<IItemReceiver*>(receiver.get()), ItemIndex()));
    return receiver->names;
}

/** A universal component that counts its idle calls. */
class IdleCounter : public UniversalComponent {
public:
    using UniversalComponent::UniversalComponent;
    // Does not pass the call on, so the counter holds exactly the number of calls that reached
    // this component.
    void onIdle() override { ++idles; }
    std::int32_t idles = 0;
};

// ---- counted child lists -------------------------------------------------------------------------------

struct GroupCountCase {
    const char* what;
    // False leaves the group without any "count" parameter, which is a different case from a count
    // of zero.
    bool hasCount;
    Variant count;
    // The expected result of visibleCount(); a negative count is expected back unchanged.
    std::int32_t visible; // with 6 children
};

// googletest finds this overload by argument-dependent lookup and prints the row's label instead
// of its raw bytes.
void PrintTo(const GroupCountCase& entry, std::ostream* out) { *out << entry.what; }

// The count is capped at the number of children (500 gives 6) and cut towards zero (3.9 gives 3,
// 0.9 gives 0), but it is not raised to zero: -1 stays -1 and simply lists nothing.
const GroupCountCase kGroupCountCases[] = {
    {"five of six", true, Variant(5), 5},
    {"above the children", true, Variant(500), 6},
    {"fraction truncated", true, Variant(3.9), 3},
    {"fraction below one", true, Variant(0.9), 0},
    {"negative", true, Variant(-1), -1},
    {"zero", true, Variant(0), 0},
    {"missing", false, Variant(), 0},
};

class GroupCounts : public ::testing::TestWithParam<GroupCountCase> {};

// Builds a bare group without a host tree, so the count parameter and the six children are the
// only inputs. The same expected number then has to govern three things: visibleCount(), the
// listed items and the children that get idle calls.
TEST_P(GroupCounts, DecideWhatIsListedAndIdled) {
    const GroupCountCase& entry = GetParam();
    auto group = makeRef<DAWChannelGroup>(String("channel"));
    // The range of -1000 to 1000 is wide enough for 500 and -1 to reach the group as they are, so
    // it is the group's own limit that gets tested. A float parameter keeps the fraction of 3.9
    // for the group to cut.
    if (entry.hasCount) group->getParams().addFloat(-1000, 1000, "count", 0)->setValue(entry.count, false);
    std::vector<IdleCounter*> children;
    for (std::int32_t i = 1; i <= 6; ++i) {
        auto child = makeRef<IdleCounter>(String::fromUTF8(("ch" + std::to_string(i)).c_str()));
        children.push_back(child.get());
        ASSERT_TRUE(group->addChild(child.get()));
        // Gives up the local reference without releasing it, which leaves the child to the group.
        // The raw pointers in children are therefore good only while the group lives.
        child.detach();
    }
    group->initialize(nullptr);
    EXPECT_EQ(group->visibleCount(), entry.visible);
    // For a visible count of 0 or -1 the loop below does not run, and the model has to list
    // nothing.
    std::vector<std::string> expected;
    for (std::int32_t i = 1; i <= entry.visible; ++i)
        expected.push_back("ch" + std::to_string(i));
    EXPECT_EQ(collect(*group), expected);
    // One idle call on the group has to reach the listed children once and the others not at all:
    // with 3.9, ch1 to ch3 count 1 and ch4 to ch6 stay at 0.
    group->onIdle();
    for (std::int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(children[static_cast<std::size_t>(i)]->idles, i < entry.visible ? 1 : 0) << i;
    group->terminate();
}

INSTANTIATE_TEST_SUITE_P(Table, GroupCounts, ::testing::ValuesIn(kGroupCountCases), test::CaseName());

class SlotsOnHostModel : public ::testing::Test {
protected:
    // googletest makes a new fixture object for each test, so selection, focus and recorded
    // commands do not carry over from one test to the next.
    test::HostMixerTree tree;
    DAWDeviceSlot* slot(const char* path) { return tree.at<DAWDeviceSlot>(path); }
    // Dereferences both lookups unchecked: the path must name an existing channel that has a slot
    // inspector.
    DAWSlotInspector& inspectorOf(const char* channel) { return *tree.channel(channel)->getSlotInspector(); }
};

TEST_F(SlotsOnHostModel, GroupsResignalTheirCountOnly) {
    auto* group = tree.at<DAWChannelGroup>("mixer/channel");
    // Created before the host's change, so it hears the signal that change causes.
    auto recorder = makeRef<test::SignalRecorder>(group->asUnknown());
    tree.hostSets("mixer/channel", 0, Variant(4));
    // take() also empties the recorder, so the check at the end sees only what was signalled after
    // this point.
    EXPECT_EQ(recorder->take(), std::vector<std::string>{"changed"});
    EXPECT_EQ(collect(*group), (std::vector<std::string>{"ch1", "ch2", "ch3", "ch4"}));
    // Another parameter's change is not passed on.
    group->notify(nullptr, *makeRef<Message>(MessageID::kChanged));
    EXPECT_TRUE(recorder->take().empty());
}

// ---- folders -------------------------------------------------------------------------------------------

TEST_F(SlotsOnHostModel, FolderCountsItsDevices) {
    auto* folder = tree.at<DAWDeviceFolder>("mixer/channel/ch1/inserts");
    ASSERT_NE(folder, nullptr);
    // The folder publishes its device count through this parameter. It is read-only, so the value
    // moves with the host's count and is not meant to be set from a control.
    IParameter* numDevices = folder->findParameterByTag(DAWDeviceFolder::kNumDevicesTag);
    ASSERT_NE(numDevices, nullptr);
    EXPECT_TRUE(numDevices->hasFlag(IParameter::kReadOnly));
    EXPECT_EQ(numDevices->getValue().asInt(), 0);
    tree.hostSets("mixer/channel/ch1/inserts", 0, Variant(3));
    EXPECT_EQ(numDevices->getValue().asInt(), 3);
    EXPECT_EQ(folder->getDeviceCount(), 3);
    EXPECT_EQ(collect(*folder), (std::vector<std::string>{"slot1", "slot2", "slot3"}));
    // The reported number is limited: a host count of 12 comes out as 8.
    tree.hostSets("mixer/channel/ch1/inserts", 0, Variant(12));
    EXPECT_EQ(numDevices->getValue().asInt(), 8);
}

struct FolderShrinkCase {
    const char* what;
    const char* folder;
    std::int32_t from;
    std::int32_t to;
    // Whether the focused send must be dropped from both the inspector and the mixer.
    bool defocused;
};

void PrintTo(const FolderShrinkCase& entry, std::ostream* out) { *out << entry.what; }

// Only "sends" going from 4 to 2 drops the focus. An equal count (3 to 3), a growing one, and a
// shrinking folder of another kind must leave it alone.
const FolderShrinkCase kFolderShrinkCases[] = {
    {"sends shrink", "sends", 4, 2, true},      {"sends grow", "sends", 2, 4, false},
    {"sends stay", "sends", 3, 3, false},       {"inserts shrink", "inserts", 4, 2, false},
    {"cue mix shrinks", "cuemix", 4, 2, false},
};

// WithParamInterface adds the parameter without a second ::testing::Test base, which
// SlotsOnHostModel already brings in.
class FolderShrinks : public SlotsOnHostModel, public ::testing::WithParamInterface<FolderShrinkCase> {};

// The focused slot is the first send in all rows. It is still within the count after a shrink from
// 4 to 2, so losing the focus follows from the shrinking itself, not from the slot dropping out of
// the list.
TEST_P(FolderShrinks, DefocusOnlyASendFolderThatShrank) {
    const FolderShrinkCase& entry = GetParam();
    const std::string folder = std::string("mixer/channel/ch1/") + entry.folder;
    tree.hostSets(folder.c_str(), 0, Variant(entry.from));
    DAWDeviceSlot* send = slot("mixer/channel/ch1/sends/slot1");
    send->focus();
    // Without this precondition the rows that expect a defocus would pass even if the focus had
    // never been set.
    ASSERT_EQ(inspectorOf("mixer/channel/ch1").getSlot(), send);
    tree.hostSets(folder.c_str(), 0, Variant(entry.to));
    EXPECT_EQ(inspectorOf("mixer/channel/ch1").getSlot() == nullptr, entry.defocused);
    // The inspector and the mixer each hold the selected slot, and the two must be cleared
    // together.
    EXPECT_EQ(tree.mixer->getSelectedSlot() == nullptr, entry.defocused);
}

INSTANTIATE_TEST_SUITE_P(Table, FolderShrinks, ::testing::ValuesIn(kFolderShrinkCases), test::CaseName());

TEST_F(SlotsOnHostModel, FolderViewsOnlyForItemNames) {
    auto* folder = tree.at<DAWDeviceFolder>("mixer/channel/ch1/sends");
    // "slot" is not the name of an item here, so no view is made; the next line requires the same
    // answer for a null name.
    EXPECT_EQ(folder->makeView("slot", Variant(), Rect()), nullptr);
    EXPECT_EQ(folder->makeView(nullptr, Variant(), Rect()), nullptr);
    folder->onIdle(); // slots are never idled
}

// ---- slot kinds ----------------------------------------------------------------------------------------

struct SlotKindCase {
    const char* what;
    const char* path;
    DAWDeviceSlot::Kind kind;
};

void PrintTo(const SlotKindCase& entry, std::ostream* out) { *out << entry.what; }

// The test sets no kind itself. Inserts, post inserts and mix effects share kInsert, while sends,
// cue mixes and the remote effects of the hardware mixer have kinds of their own.
const SlotKindCase kSlotKindCases[] = {
    {"insert", "mixer/channel/ch1/inserts/slot1", DAWDeviceSlot::kInsert},
    {"post insert", "mixer/sub/ch1/posts/slot8", DAWDeviceSlot::kInsert},
    {"mix fx", "mixer/channel/ch2/mixfx/slot1", DAWDeviceSlot::kInsert},
    {"send", "mixer/channel/ch1/sends/slot2", DAWDeviceSlot::kSend},
    {"cue mix", "mixer/channel/ch1/cuemix/slot2", DAWDeviceSlot::kCueMix},
    {"zadavu fx", "hardwaremixer/input/ch1/remotefx/slot2", DAWDeviceSlot::kZadavuFX},
};

class SlotKinds : public SlotsOnHostModel, public ::testing::WithParamInterface<SlotKindCase> {};

TEST_P(SlotKinds, FromTheirHostParameters) {
    const SlotKindCase& entry = GetParam();
    DAWDeviceSlot* found = slot(entry.path);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->getKind(), entry.kind);
    Variant value;
    // The property must be answered for all kinds; only its value tells them apart, so a false
    // return would be an error even for a send.
    EXPECT_TRUE(found->getProperty(value, "isZadavuFX"));
    EXPECT_EQ(value.asInt(), entry.kind == DAWDeviceSlot::kZadavuFX ? 1 : 0);
    for (const char* name : {"focus", "remove", "show", "selected"})
        EXPECT_NE(found->findParameter(name), nullptr) << name;
}

INSTANTIATE_TEST_SUITE_P(Table, SlotKinds, ::testing::ValuesIn(kSlotKindCases), test::CaseName());

// ---- focus ---------------------------------------------------------------------------------------------

const char* const kSelectClient = "Select Client/{5F3B27A2-91F4-415E-B623-C580347ADEC6}";

TEST_F(SlotsOnHostModel, SendIsSelectedAtOnce) {
    DAWDeviceSlot* send = slot("mixer/channel/ch2/sends/slot3");
    // Takes the route of a pressed control: the second argument asks for notification, which is
    // how the slot learns of the new value. Further down, focus() is called directly.
    send->findParameterByTag(DAWDeviceSlot::kFocusTag)->setValue(Variant(1), true);
    // commandNames() hands over the recorded commands and clears them, so the later check for an
    // empty list covers the second focus() alone.
    EXPECT_EQ(tree.commandNames(), std::vector<std::string>{kSelectClient});
    EXPECT_TRUE(send->isSelected());
    EXPECT_EQ(inspectorOf("mixer/channel/ch2").getSlot(), send);
    EXPECT_EQ(tree.mixer->getSelectedSlot(), send);
    EXPECT_FALSE(tree.mixer->isEditorRequested());
    // Again: nothing, not even the command.
    send->focus();
    EXPECT_TRUE(tree.commandNames().empty());
}

// Focusing an insert takes two rounds. While the host's focus is elsewhere, focus() only sends the
// command, switches the edit parameter on and marks the editor as requested. Once the host names
// the slot as focused, the same call selects it and takes the request back.
TEST_F(SlotsOnHostModel, InsertTheHostDoesNotFocusAsksForItsEditorFirst) {
    DAWDeviceSlot* insert = slot("mixer/channel/ch1/inserts/slot2");
    IParameter* edit = insert->findParameterByTag(DAWDeviceSlot::kEditTag);
    insert->focus();
    EXPECT_EQ(tree.commandNames(), std::vector<std::string>{kSelectClient});
    EXPECT_EQ(edit->getValue().asInt(), 1);
    // Nothing may look selected yet: slot, inspector and mixer wait for the host's answer.
    EXPECT_FALSE(insert->isSelected());
    EXPECT_TRUE(tree.mixer->isEditorRequested());
    EXPECT_EQ(inspectorOf("mixer/channel/ch1").getSlot(), nullptr);

    // The host reports its focus on the device; focusing it now selects it.
    tree.hostSets("surface", 6, Variant(String("mixer/channel/ch1/inserts/slot2")));
    insert->focus();
    // The command goes out a second time, because the slot was not selected yet. A slot already
    // selected sends nothing.
    EXPECT_EQ(tree.commandNames(), std::vector<std::string>{kSelectClient});
    EXPECT_TRUE(insert->isSelected());
    EXPECT_FALSE(tree.mixer->isEditorRequested());
    EXPECT_EQ(inspectorOf("mixer/channel/ch1").getSlot(), insert);
    EXPECT_EQ(tree.mixer->getSelectedSlot(), insert);
}

// The slots sit in different channels, so two inspectors are involved: the first has to be emptied
// while the second is filled. The cue mix slot, like a send, is selected without the host's focus.
TEST_F(SlotsOnHostModel, FocusingAnotherSlotDeselectsThePrevious) {
    DAWDeviceSlot* first = slot("mixer/channel/ch1/sends/slot1");
    DAWDeviceSlot* second = slot("mixer/channel/ch2/cuemix/slot1");
    first->focus();
    second->focus();
    EXPECT_FALSE(first->isSelected());
    EXPECT_TRUE(second->isSelected());
    EXPECT_EQ(inspectorOf("mixer/channel/ch1").getSlot(), nullptr);
    EXPECT_EQ(inspectorOf("mixer/channel/ch2").getSlot(), second);
}

// This slot lies under the hardware mixer, outside the mixer's channels. It is therefore shown in
// the inspector of whichever channel has the focus, here ch3. The host's focus is put on the slot
// beforehand, so one focus() call is enough.
TEST_F(SlotsOnHostModel, ZadavuFXSlotUsesTheFocusChannelsInspector) {
    DAWChannel* ch3 = tree.channel("mixer/channel/ch3");
    tree.mixer->getInspector()->setFocusChannel(ch3);
    tree.hostSets("surface", 6, Variant(String("hardwaremixer/input/ch1/remotefx/slot1")));
    DAWDeviceSlot* fx = slot("hardwaremixer/input/ch1/remotefx/slot1");
    fx->focus();
    EXPECT_TRUE(fx->isSelected());
    EXPECT_EQ(ch3->getSlotInspector()->getSlot(), fx);
}

// The slot has no parent and so reaches neither mixer nor inspector; focus() has to cope with that
// and still set the selected state.
TEST(SlotWithoutAMixer, IsOnlyMarkedSelected) {
    auto slot = makeRef<DAWDeviceSlot>(String("slot1"));
    slot->getParams().addString("deviceName", 0);
    slot->focus();
    EXPECT_TRUE(slot->isSelected());
}

// ---- commands ------------------------------------------------------------------------------------------

struct SlotCommandCase {
    const char* what;
    const char* category;
    const char* name;
    bool checkOnly;
    bool handled;
    // The expected commands as "category/name", in the order sent; empty when the host must hear
    // nothing.
    std::vector<std::string> sent;
};

void PrintTo(const SlotCommandCase& entry, std::ostream* out) { *out << entry.what; }

// The category alone decides. Under "Device" an unknown name is passed on as it stands, and a
// check-only request is answered with true but sends nothing.
const SlotCommandCase kSlotCommandCases[] = {
    {"device command", "Device", "Bypass", false, true, {"Device/Bypass"}},
    {"any device name", "Device", "Whatever The Bar Says", false, true, {"Device/Whatever The Bar Says"}},
    {"check only", "Device", "Bypass", true, true, {}},
    {"other category", "Edit", "Delete", false, false, {}},
};

class SlotCommands : public SlotsOnHostModel, public ::testing::WithParamInterface<SlotCommandCase> {};

TEST_P(SlotCommands, DeviceCommandsGoToTheHostByName) {
    const SlotCommandCase& entry = GetParam();
    DAWDeviceSlot* insert = slot("mixer/channel/ch1/inserts/slot1");
    CommandRequest command{entry.category, entry.name, entry.checkOnly, nullptr};
    // The category check must not depend on the name or on checkOnly.
    EXPECT_EQ(insert->checkCommandCategory(command), std::string(entry.category) == "Device");
    EXPECT_EQ(insert->interpretCommand(command), entry.handled);
    EXPECT_EQ(tree.commandNames(), entry.sent);
}

INSTANTIATE_TEST_SUITE_P(Table, SlotCommands, ::testing::ValuesIn(kSlotCommandCases), test::CaseName());

struct SlotButtonCase {
    const char* what;
    const char* path;
    std::int32_t tag;
    const char* sent;
};

void PrintTo(const SlotButtonCase& entry, std::ostream* out) { *out << entry.what; }

const SlotButtonCase kSlotButtonCases[] = {
    {"remove insert", "mixer/channel/ch1/inserts/slot1", DAWDeviceSlot::kRemoveTag, "Device/Remove"},
    {"show insert", "mixer/channel/ch1/inserts/slot1", DAWDeviceSlot::kShowTag, "Device/Show"},
    {"remove zadavu fx", "hardwaremixer/input/ch2/remotefx/slot1", DAWDeviceSlot::kRemoveTag,
     "Device/Remove"},
    {"remove send", "mixer/channel/ch1/sends/slot1", DAWDeviceSlot::kRemoveTag, "Device/Remove"},
};

class SlotButtons : public SlotsOnHostModel, public ::testing::WithParamInterface<SlotButtonCase> {};

TEST_P(SlotButtons, SendTheirCommand) {
    const SlotButtonCase& entry = GetParam();
    DAWDeviceSlot* found = slot(entry.path);
    found->findParameterByTag(entry.tag)->setValue(Variant(1), true);
    const std::vector<test::HostCommand> commands = tree.commands();
    // Stops the test here if there is no command, since the first element is read next.
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].category + "/" + commands[0].name, entry.sent);
    // The command carries the slot's own path, which tells the host which device is meant.
    EXPECT_EQ(commands[0].url, entry.path);
}

INSTANTIATE_TEST_SUITE_P(Table, SlotButtons, ::testing::ValuesIn(kSlotButtonCases), test::CaseName());

// ---- menu ----------------------------------------------------------------------------------------------

class GermanTable final : public ITranslator {
public:
    // Answers a single text of a single table and leaves out untouched for anything else. A null
    // table is turned into an empty name first, because a std::string must not be built from null.
    std::int32_t translate(String& out, const char* table, const char* text) override {
        if (std::string(table ? table : "") != "Corvane" || std::string(text) != "Remove")
            return kNoTranslation;
        out = String("Entfernen");
        return kTranslated;
    }
};

TEST_F(SlotsOnHostModel, MenuTitleIsTranslated) {
    // A translated text keeps its first answer for the process: the check runs in a fresh child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The "threadsafe" style starts the test program anew for the child, so no earlier test has
    // asked for the text there. The item is looked up by its command, not by its title, so it is
    // found in either language. The exit code carries the result: 0 only if the item exists and
    // reads "Entfernen". _Exit ends the child without running destructors or exit handlers.
    EXPECT_EXIT(
        {
            GermanTable table;
            setTranslator(&table);
            auto menu = adoptRef(ZorvCreateMenu());
            slot("mixer/channel/ch1/inserts/slot1")->addMenuItems(*menu);
            IMenuItem* item = menu->findCommandItem("Device", "Remove");
            const bool german = item && std::string(item->getTitle()) == "Entfernen";
            setTranslator(nullptr);
            std::_Exit(german ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Both halves matter: the call has to report kNotImplemented, and the menu passed in has to stay
// empty.
TEST_F(SlotsOnHostModel, ZadavuFXSlotOffersNoMenuItem) {
    auto menu = adoptRef(ZorvCreateMenu());
    DAWDeviceSlot* fx = slot("hardwaremixer/input/ch1/remotefx/slot1");
    EXPECT_EQ(fx->extendContextMenu(reinterpret_cast<IContextMenu*>(static_cast<IUnknown*>(menu.get()))),
              kNotImplemented);
    EXPECT_EQ(menu->countItems(), 0);
}

} // namespace
} // namespace tz

namespace tz {
namespace {

// ---- slot inspector ------------------------------------------------------------------------------------

TEST_F(SlotsOnHostModel, InspectorPostsSlotChangesAndSignalsMacroControlsAtOnce) {
    DAWSlotInspector& inspector = inspectorOf("mixer/channel/ch1");
    auto recorder = makeRef<test::SignalRecorder>(inspector.asUnknown());
    DAWDeviceSlot* insert = slot("mixer/channel/ch1/inserts/slot1");
    inspector.inspect(insert);
    EXPECT_TRUE(recorder->take().empty()); // posted, not yet delivered
    Variant hasSlot;
    // The inspector's state changes at once and only the signal is posted, so the property already
    // reads 1 although nothing has been delivered.
    EXPECT_TRUE(inspector.getProperty(hasSlot, "hasSlot"));
    EXPECT_EQ(hasSlot.asInt(), 1);
    // "focusSlot" is not the slot's own name: the inspector resolves it to the slot it shows, and
    // to null when it shows none.
    EXPECT_EQ(inspector.findChildNode(String("focusSlot")), static_cast<IObjectNode*>(insert));
    tree.deliver();
    EXPECT_EQ(recorder->take().size(), 1u);
    inspector.inspect(insert); // already shown: nothing posted
    tree.deliver();
    EXPECT_TRUE(recorder->take().empty());

    // Set twice on purpose: the second call changes nothing and must not signal again. The
    // recorder is read without a delivery in between, which shows that this signal is not posted.
    inspector.setMacroControls(true);
    inspector.setMacroControls(true);
    EXPECT_EQ(recorder->take(), std::vector<std::string>{"propertyChanged:isMacroControls"});
    Variant macro;
    EXPECT_TRUE(inspector.getProperty(macro, "isMacroControls"));
    EXPECT_EQ(macro.asInt(), 1);

    inspector.clear();
    EXPECT_TRUE(inspector.getProperty(hasSlot, "hasSlot"));
    EXPECT_EQ(hasSlot.asInt(), 0); // at once, before the posted signal arrives
    EXPECT_EQ(inspector.findChildNode(String("focusSlot")), nullptr);
    // Clearing an empty inspector posts nothing, so the delivery brings one signal for the two
    // calls.
    inspector.clear();
    tree.deliver();
    EXPECT_EQ(recorder->take().size(), 1u);
}

} // namespace
} // namespace tz
