// The channel strip on the host model: what it binds, how it reacts to host changes by tag, the value
// display while the fader is dragged, its child lookups, properties and script methods.
#include "app/mixer/ChannelIconSelector.h"
#include "app/mixer/DAWChannel.h"
#include "app/mixer/DAWDeviceFolder.h"
#include "app/mixer/DAWDeviceSlot.h"
#include "app/mixer/DAWHardwareChannel.h"
#include "app/mixer/DAWMixer.h"
#include "app/mixer/DAWSlotInspector.h"
#include "app/mixer/testing/MixerTesting.h"
#include "foundation/objects/messages/Message.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/views/ColumnList.h"
#include "platform/gui/views/Events.h"
#include "platform/system/core/testing/FakeClock.h"
#include "zadavu/views/ChannelInspector.h"
#include "zadavu/views/ValueEditHelper.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace tz {
namespace {

// Puts every test on a fresh tree of host and client. By default a channel builds its contents
// when first reached, so a test that cares about that moment must not touch the channel earlier; a
// derived fixture can ask for everything to be built at once.
class ChannelOnHostModel : public ::testing::Test {
protected:
    using Contents = test::HostMixerTree::Contents;
    explicit ChannelOnHostModel(Contents contents = Contents::kWhenReached) : tree(true, contents) {}

    test::HostMixerTree tree;
    // Looks the channel up on each call and does not check the result, so it fits just those tests
    // whose tree has this channel in place.
    DAWChannel& ch1() { return *tree.channel("mixer/channel/ch1"); }

    // True needs two things: the component handled the method, and its result was 1. A method that
    // is handled but answers 0 counts as a failure.
    static bool call(Component& component, const char* method) {
        Variant result;
        Message message(method);
        return component.invokeMethod(result, message) && result.asInt() == 1;
    }
    // A missing property is reported under its name and the test goes on with an empty value, so a
    // failure here may be followed by a second one at the caller.
    static Variant property(const Component& component, const char* name) {
        Variant value;
        EXPECT_TRUE(component.getProperty(value, name)) << name;
        return value;
    }
};

// ---- binding -------------------------------------------------------------------------------------------

struct FlagCase {
    const char* what;
    std::int32_t tag;
    // The notify bit is compared both ways, so 0 demands that it is absent. The signal-always bit
    // is checked just where an entry lists it.
    std::uint32_t flags;
};

// GoogleTest calls this to describe a parameter in its messages; without it a failing case would
// be shown as raw bytes.
void PrintTo(const FlagCase& entry, std::ostream* out) { *out << entry.what; }

constexpr std::uint32_t kNotify = IParameter::kNotifyController;

// The last two entries expect no flag. They keep the check honest, since binding that marked every
// parameter would otherwise pass.
const FlagCase kFlagCases[] = {
    {"type", DAWChannel::kTypeTag, kNotify},
    {"label", DAWChannel::kLabelTag, kNotify},
    {"color", DAWChannel::kColorTag, kNotify},
    {"selected", DAWChannel::kSelectedTag, kNotify | IParameter::kSignalAlways},
    {"stereo", DAWChannel::kStereoTag, kNotify},
    {"monitor", DAWChannel::kMonitorTag, kNotify},
    {"recordArmed", DAWChannel::kRecordArmedTag, kNotify},
    {"automationMode", DAWChannel::kAutomationModeTag, kNotify},
    {"hardwarePath", DAWChannel::kHardwarePathTag, kNotify},
    {"speakerFormat", DAWChannel::kSpeakerFormatTag, kNotify},
    {"meterFormat", DAWChannel::kMeterFormatTag, kNotify},
    {"volume is not watched", 10, 0},
    {"reduction is not watched", DAWChannel::kReductionTag, 0},
};

class ChannelFlags : public ChannelOnHostModel, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(ChannelFlags, AfterBinding) {
    const FlagCase& entry = GetParam();
    // One channel from each of four groups, so the same tags must be bound alike whatever kind of
    // channel it is.
    for (const char* path : {"mixer/channel/ch1", "mixer/input/ch3", "mixer/sub/ch2", "mixer/listen/ch1"}) {
        IParameter* parameter = tree.param(path, entry.tag);
        ASSERT_NE(parameter, nullptr) << path;
        EXPECT_EQ(parameter->hasFlag(kNotify), (entry.flags & kNotify) != 0) << path;
        // One-way check: an entry without this bit says nothing about whether the parameter has
        // it.
        if (entry.flags & IParameter::kSignalAlways) {
            EXPECT_TRUE(parameter->hasFlag(IParameter::kSignalAlways));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ChannelFlags, ::testing::ValuesIn(kFlagCases), test::CaseName());

TEST_F(ChannelOnHostModel, BindsFormNameAndSelectionParameters) {
    EXPECT_STREQ(ch1().getForm().str(), "DAWClient/DAWChannel");
    EXPECT_EQ(ch1().getShortName().toUTF8(), "Ch 1");
    EXPECT_EQ(tree.channel("mixer/channel/ch4")->getShortName().toUTF8(), "Ch 4");
    // The accessors must return the very parameters found by tag, not copies with equal values.
    EXPECT_EQ(ch1().getSelectParam(), ch1().findParameterByTag(DAWChannel::kSelectedTag));
    EXPECT_EQ(ch1().getNameParam(), ch1().findParameterByTag(DAWChannel::kLabelTag));
    ASSERT_NE(ch1().findParameterByTag(DAWChannel::kFocusTag), nullptr);
    ASSERT_NE(ch1().findParameterByTag(DAWChannel::kOwnMixFxColorTag), nullptr);
    // The focus parameter exists on the channel but lacks this flag, unlike what a reader might
    // assume of a parameter found by tag beside the host's own.
    EXPECT_FALSE(ch1().findParameterByTag(DAWChannel::kFocusTag)->hasFlag(IParameter::kZadavu));
    IParameter* connected = tree.param("mixer/channel/ch1/hardware", 0);
    ASSERT_NE(connected, nullptr);
    EXPECT_TRUE(connected->hasFlag(IParameter::kSignalAlways));
}

// Asked of channels nothing has reached yet: each binds its parameters first, so a strip's view or the
// inspector's step to a neighbour never meets an unbound channel.
TEST_F(ChannelOnHostModel, AChannelNotYetReachedBindsWhenAskedForItsParameters) {
    // Pairs a channel with one question put to it. The question answers true when the channel gave
    // the right parameter or state.
    struct Case {
        const char* channel;
        std::function<bool(DAWChannel&)> asked;
    };
    // Each case has a channel of its own, because the first question already builds it and would
    // spoil the next case.
    const Case cases[] = {
        {"mixer/channel/ch2",
         [](DAWChannel& c) { return c.getSelectParam() == c.findParameterByTag(DAWChannel::kSelectedTag); }},
        {"mixer/channel/ch3",
         [](DAWChannel& c) { return c.getNameParam() == c.findParameterByTag(DAWChannel::kLabelTag); }},
        {"mixer/channel/ch4",
         [](DAWChannel& c) {
             c.select();
             return c.isSelected() && c.findParameterByTag(DAWChannel::kSelectedTag)->getValue().asInt() == 1;
         }},
    };
    for (const Case& entry : cases) {
        DAWChannel* channel = tree.channel(entry.channel);
        ASSERT_NE(channel, nullptr) << entry.channel;
        // The precondition of the case: if the channel were already built, the question would
        // prove nothing about binding on demand.
        ASSERT_TRUE(channel->hasDeferredContents()) << entry.channel;
        EXPECT_TRUE(entry.asked(*channel)) << entry.channel;
        // Rules out a false pass in which both sides of the comparison above were null.
        EXPECT_NE(channel->findParameterByTag(DAWChannel::kSelectedTag), nullptr) << entry.channel;
    }
}

struct FolderCase {
    const char* what;
    const char* channel;
    std::vector<std::pair<std::string, std::string>> folders; // named object, slot form
};

void PrintTo(const FolderCase& entry, std::ostream* out) { *out << entry.what; }

// The kinds differ in their folders: an output channel has posts but no sends or cuemix, and an
// input channel has just inserts. Folders share slot forms, so inserts, posts and mixfx all expect
// DAWInsertSlot.
const FolderCase kFolderCases[] = {
    {"normal channel",
     "mixer/channel/ch2",
     {{"inserts", "DAWClient/DAWInsertSlot"},
      {"sends", "DAWClient/DAWSendSlot"},
      {"cuemix", "DAWClient/DAWCueMixSlot"},
      {"mixfx", "DAWClient/DAWInsertSlot"}}},
    {"input channel", "mixer/input/ch1", {{"inserts", "DAWClient/DAWInsertSlot"}}},
    {"output channel",
     "mixer/main/ch1",
     {{"inserts", "DAWClient/DAWInsertSlot"},
      {"posts", "DAWClient/DAWInsertSlot"},
      {"mixfx", "DAWClient/DAWInsertSlot"}}},
};

// Asked of channels nothing has reached yet: asking for a folder builds the channel, whose binding publishes
// it.
class ChannelFolders : public ChannelOnHostModel, public ::testing::WithParamInterface<FolderCase> {};

// Checks both directions: listed folders must be found with their form, and folder names that are
// not listed must give null.
TEST_P(ChannelFolders, AreNamedObjectsWithTheirSlotForms) {
    const FolderCase& entry = GetParam();
    DAWChannel* channel = tree.channel(entry.channel);
    ASSERT_NE(channel, nullptr);
    for (const auto& [name, form] : entry.folders) {
        auto* folder = DAWDeviceFolder::castFrom(channel->getObject(name.c_str(), IUnknown::iid));
        ASSERT_NE(folder, nullptr) << name;
        // The named-object lookup and the child lookup must lead to one and the same folder.
        EXPECT_EQ(folder, channel->findChildNode(String::fromUTF8(name.c_str()))) << name;
        EXPECT_STREQ(folder->getSlotForm(), form.c_str()) << name;
    }
    // Every folder name used by the table. For the input channel, which lists inserts, the other
    // four must be absent. A new kind of folder has to be added here too, or its absence goes
    // unchecked.
    for (const char* absent : {"inserts", "sends", "cuemix", "posts", "mixfx"}) {
        bool listed = false;
        for (const auto& folder : entry.folders)
            listed = listed || folder.first == absent;
        if (!listed) {
            EXPECT_EQ(channel->getObject(absent, IUnknown::iid), nullptr) << absent;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ChannelFolders, ::testing::ValuesIn(kFolderCases), test::CaseName());

TEST_F(ChannelOnHostModel, HasItsIconSelector) {
    auto* selector = unknown_cast<ChannelIconSelector>(ch1().findChildNode(String("ChannelIcon")));
    ASSERT_NE(selector, nullptr);
    // The selector works on the channel's own icon parameter, so choosing an icon changes the
    // value that the host knows.
    EXPECT_EQ(selector->getIconParam(), ch1().findParameterByTag(DAWChannel::kIconTag));
    EXPECT_NE(selector->findParameter("icon"), nullptr);
    EXPECT_EQ(selector->findParameter("iconCategory")->getTag(), 1);
    EXPECT_EQ(selector->findParameter("resetIcon")->getTag(), 2);
    // The lists and the popup are looked up by name, so renaming one of them breaks the lookup
    // without a compile error.
    EXPECT_NE(selector->getObject("categoryList", IUnknown::iid), nullptr);
    EXPECT_NE(selector->getObject("iconList", IUnknown::iid), nullptr);
    EXPECT_NE(selector->findChildNode(String("ChannelIconPopup")), nullptr);
}

TEST_F(ChannelOnHostModel, ItsIconPopupClosesOnAReleaseAndItsCategoriesFitTheirColumn) {
    auto* selector = unknown_cast<ChannelIconSelector>(ch1().findChildNode(String("ChannelIcon")));
    ASSERT_NE(selector, nullptr);
    auto* popup = dynamic_cast<ChannelIconPopup*>(selector->findChildComponent(String("ChannelIconPopup")));
    ASSERT_NE(popup, nullptr);
    // The release that picks an icon or a category ends the popup.
    popup->popupOpened();
    // The release comes straight after opening, with no press before it, and must still be
    // accepted.
    EXPECT_EQ(popup->onRelease(MouseEvent::make(MouseEvent::kUp, Point(10, 10), 0), nullptr),
              IPopupSelectorClient::kAccept);
    // Widths are read through the column's name rather than its position, so reordering the
    // columns does not break the test.
    IColumnList* columns = selector->getCategoryList()->getColumns(false);
    ASSERT_NE(columns, nullptr);
    EXPECT_EQ(columns->getWidth(columns->findColumn("title")), 110);
    EXPECT_EQ(columns->getWidth(columns->findColumn("check")), 20);
}

// ---- notify by tag -------------------------------------------------------------------------------------

struct NotifyCase {
    const char* what;
    std::int32_t tag;
    const char* text; // the value as text, or null for number
    // Used when text is null. An entry with text leaves it at 0, and that 0 is not sent.
    double number;
    // The exact propertyChanged signals in order. An empty list demands that there are none, not
    // that they are ignored.
    std::vector<std::string> signals;
};

void PrintTo(const NotifyCase& entry, std::ostream* out) { *out << entry.what; }

// A new hardware path announces hasZadavuFX instead of the path, because that property is worked
// out from the hardware channel the path names. Type announces itself.
const NotifyCase kNotifyCases[] = {
    {"label does nothing", DAWChannel::kLabelTag, "Vox", 0, {}},
    {"selected does nothing", DAWChannel::kSelectedTag, nullptr, 1, {}},
    {"type signals", DAWChannel::kTypeTag, "AudioOutput", 0, {"propertyChanged:type"}},
    {"hardware path signals",
     DAWChannel::kHardwarePathTag,
     "hardwaremixer/input/ch1",
     0,
     {"propertyChanged:hasZadavuFX"}},
    {"stereo recomputes quietly", DAWChannel::kStereoTag, nullptr, 1, {}},
    {"volume does nothing", 10, nullptr, 0.5, {}},
};

class ChannelNotify : public ChannelOnHostModel, public ::testing::WithParamInterface<NotifyCase> {
protected:
    // Built at once: the signals of the change alone, not those of building the channel when first reached.
    ChannelNotify() : ChannelOnHostModel(Contents::kAtOnce) {}
};

TEST_P(ChannelNotify, ByTag) {
    const NotifyCase& entry = GetParam();
    // Attached before the host's change, so it hears the signals sent while that change is
    // handled.
    auto recorder = makeRef<test::SignalRecorder>(ch1().asUnknown());
    tree.hostSets("mixer/channel/ch1", entry.tag,
                  entry.text ? Variant(String(entry.text)) : Variant(entry.number));
    std::vector<std::string> seen;
    // Keeps signals that begin with "propertyChanged", since rfind with position 0 matches at the
    // start alone. Other signals of the channel may come and go without failing the case.
    for (const std::string& signal : recorder->take())
        if (signal.rfind("propertyChanged", 0) == 0) seen.push_back(signal);
    EXPECT_EQ(seen, entry.signals);
}

INSTANTIATE_TEST_SUITE_P(Table, ChannelNotify, ::testing::ValuesIn(kNotifyCases), test::CaseName());

TEST_F(ChannelOnHostModel, AutomationModeBecomesTheVisualState) {
    IParameter* mode = tree.param("mixer/channel/ch1", DAWChannel::kAutomationModeTag);
    ASSERT_NE(mode, nullptr);
    // With 2 set, the parameter's user value must be 2 as well; the channel's reaction to the
    // change copies it over.
    mode->setValue(Variant(2), false);
    EXPECT_EQ(mode->getUserValue(), mode->getValue().asInt());
}

// The property is a constant 1 and no record of a change: it reads 1 before the type is set, and
// reading it does not use it up.
TEST_F(ChannelOnHostModel, TypeChangedReadsOneAtAnyTime) {
    EXPECT_EQ(property(ch1(), "typeChanged").asInt(), 1);
    tree.hostSets("mixer/channel/ch1", DAWChannel::kTypeTag, Variant(String("AudioTrack")));
    EXPECT_EQ(property(ch1(), "typeChanged").asInt(), 1);
    EXPECT_EQ(property(ch1(), "type").asString().toUTF8(), "AudioTrack");
}

// ---- value display -------------------------------------------------------------------------------------

TEST_F(ChannelOnHostModel, VolumeDragHoldsTheValueDisplay) {
    // Stands in for the real time, so the deadlines below can be compared exactly.
    FakeClock clock;
    ValueEditHelper* helper = ch1().getValueEdit();
    ASSERT_NE(helper, nullptr);
    IParameter* volume = ch1().findParameter("volume");
    ASSERT_NE(volume, nullptr);
    auto recorder = makeRef<test::SignalRecorder>(helper->asUnknown());

    // Starting the drag opens the display with a deadline 500 ahead but without auto end, so
    // passing that deadline must not close it while the fader is held.
    volume->beginEdit();
    EXPECT_TRUE(helper->isEditing());
    EXPECT_FALSE(helper->isAutoEnd());
    EXPECT_EQ(helper->getDeadline(), clock.now() + 500);
    EXPECT_EQ(recorder->take(), (std::vector<std::string>{"propertyChanged:isValueEditing"}));

    // A long drag: if it starts at 1000, the first deadline is 1500 and the release comes at 3000.
    // The display must still be open then, and now ends by itself at 3500.
    clock.advance(2000);
    volume->endEdit();
    EXPECT_TRUE(helper->isEditing());
    EXPECT_TRUE(helper->isAutoEnd());
    EXPECT_EQ(helper->getDeadline(), clock.now() + 500);
    // One signal again, not two: the earlier take emptied the recorder, so this one belongs to the
    // release.
    EXPECT_EQ(recorder->take(), (std::vector<std::string>{"propertyChanged:isValueEditing"}));
}

// The display belongs to the volume fader. A complete drag of another parameter must not open it,
// not even for the time after the release.
TEST_F(ChannelOnHostModel, OtherDragsLeaveTheValueDisplay) {
    ValueEditHelper* helper = ch1().getValueEdit();
    IParameter* pan = ch1().findParameter("pan");
    ASSERT_NE(pan, nullptr);
    pan->beginEdit();
    pan->endEdit();
    EXPECT_FALSE(helper->isEditing());
}

// The channel watches volume edits for its value display; this makes sure that watching does not
// swallow them on their way to the host.
TEST_F(ChannelOnHostModel, EditsStillReachTheHost) {
    IParameter* volume = ch1().findParameter("volume");
    volume->beginEdit();
    volume->setValue(Variant(0.25), true);
    volume->endEdit();
    tree.deliver();
    EXPECT_FALSE(tree.server->getReceived().empty());
}

// ---- lookups -------------------------------------------------------------------------------------------

struct HardwareCase {
    const char* what;
    const char* path;
    bool found;
};

void PrintTo(const HardwareCase& entry, std::ostream* out) { *out << entry.what; }

// The path is taken literally. The dot and empty segments would name ch2 if they were tidied up,
// and must still find nothing. "Another class" names a channel that exists but is not a hardware
// channel, so the type has to be checked as well.
const HardwareCase kHardwareCases[] = {
    {"hardware channel", "hardwaremixer/input/ch2", true},
    {"empty", "", false},
    {"names nothing", "hardwaremixer/input/ch99", false},
    {"another class", "mixer/channel/ch2", false},
    {"climbs", "../hardwaremixer/input/ch2", false},
    {"dot segment", "hardwaremixer/./input/ch2", false},
    {"empty segment", "hardwaremixer//input/ch2", false},
};

class HardwareLookup : public ChannelOnHostModel, public ::testing::WithParamInterface<HardwareCase> {};

TEST_P(HardwareLookup, ByTheHostsPathBelowTheClientRoot) {
    const HardwareCase& entry = GetParam();
    tree.hostSets("mixer/channel/ch1", DAWChannel::kHardwarePathTag, Variant(String(entry.path)));
    DAWHardwareChannel* found = ch1().findHardwareChannel();
    EXPECT_EQ(found != nullptr, entry.found);
    // The child name must give the same answer as the method, including null when nothing is
    // found. The cast brings both sides to one pointer type.
    EXPECT_EQ(ch1().findChildNode(String("HardwareChannel")), static_cast<IObjectNode*>(found));
    if (entry.found) {
        // Compared with the tree's own lookup, so finding some other hardware channel would fail.
        EXPECT_EQ(found, tree.at<DAWHardwareChannel>(entry.path));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, HardwareLookup, ::testing::ValuesIn(kHardwareCases), test::CaseName());

// Goes through the states in order: no hardware path, a path with a count of 0, then a count of 1.
// Just the last one turns the property on.
TEST_F(ChannelOnHostModel, HasZadavuFXOnlyWithSlotsInUse) {
    EXPECT_EQ(property(ch1(), "hasZadavuFX").asInt(), 0);
    tree.hostSets("mixer/channel/ch1", DAWChannel::kHardwarePathTag,
                  Variant(String("hardwaremixer/input/ch2")));
    EXPECT_EQ(property(ch1(), "hasZadavuFX").asInt(), 0);
    tree.hostSets("hardwaremixer/input/ch2/remotefx", 0, Variant(1));
    EXPECT_EQ(property(ch1(), "hasZadavuFX").asInt(), 1);
    // The count of another hardware channel goes up to 2 while the assigned one drops to 0. The
    // answer must be 0, so the property follows the channel named by the path and not any use of
    // slots in the mixer.
    tree.hostSets("hardwaremixer/input/ch1/remotefx", 0, Variant(2));
    tree.hostSets("hardwaremixer/input/ch2/remotefx", 0, Variant(0));
    EXPECT_EQ(property(ch1(), "hasZadavuFX").asInt(), 0);
}

TEST_F(ChannelOnHostModel, MixerLookupNeverFallsBack) {
    EXPECT_EQ(ch1().findChildNode(String("mixer")), static_cast<IObjectNode*>(tree.mixer));
    EXPECT_EQ(ch1().lookupChild(String("mixer/showPanEffectEditor")), nullptr); // a parameter, no node
    // A channel whose grandparent is no mixer answers null, even with a child of that name.
    auto group = makeRef<ZadavuComponent>(String("group"));
    auto lone = makeRef<DAWChannel>(String("lone"));
    ASSERT_TRUE(group->addChild(lone.get()));
    // The group owns the channel once it is added, so the local reference is given up without
    // releasing it. The plain pointer stays valid as long as the group holds its child.
    DAWChannel* channel = lone.detach();
    auto decoy = makeRef<ZadavuComponent>(String("mixer"));
    ASSERT_TRUE(channel->addChild(decoy.get()));
    decoy.detach();
    // The decoy must not be returned: this name is answered from the channel's place in the tree,
    // not from its children.
    EXPECT_EQ(channel->findChildNode(String("mixer")), nullptr);
    EXPECT_EQ(channel->findChildNode(String("HardwareChannel")), nullptr);
}

// ---- script methods ------------------------------------------------------------------------------------

TEST_F(ChannelOnHostModel, FocusMovesTheClientsFocus) {
    // A channel other than the first, so the result cannot be a focus that was already there.
    DAWChannel* ch3 = tree.channel("mixer/channel/ch3");
    EXPECT_TRUE(call(*ch3, "focus"));
    ASSERT_NE(tree.mixer->getInspector(), nullptr);
    EXPECT_EQ(tree.mixer->getFocusChannel(), ch3);
}

// The mixer's tag picks which of two parameters is switched on, 8 or 9. Without a change it is 8,
// so edit reads 1 and macroEdit stays 0.
TEST_F(ChannelOnHostModel, MacroControlsOpenWithTheMixersTag) {
    IParameter* edit = ch1().findParameterByTag(8);
    IParameter* macroEdit = ch1().findParameterByTag(9);
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(macroEdit, nullptr);
    EXPECT_TRUE(call(ch1(), "openMacroControls"));
    // The full list of commands is compared, so opening must send this one and no other.
    EXPECT_EQ(tree.commandNames(),
              (std::vector<std::string>{"Select Client/{5F3B27A2-91F4-415E-B623-C580347ADEC6}"}));
    EXPECT_EQ(edit->getValue().asInt(), 1);
    EXPECT_EQ(macroEdit->getValue().asInt(), 0);
    EXPECT_TRUE(ch1().getSlotInspector()->isMacroControls());
    EXPECT_TRUE(call(ch1(), "closeMacroControls"));
    EXPECT_FALSE(ch1().getSlotInspector()->isMacroControls());

    // A second channel is used for tag 9, because ch1 already has tag 8 set to 1 and could not
    // show that the other parameter stays at 0.
    tree.mixer->setMacroEditTag(9);
    DAWChannel* ch2 = tree.channel("mixer/channel/ch2");
    EXPECT_TRUE(call(*ch2, "openMacroControls"));
    EXPECT_EQ(ch2->findParameterByTag(9)->getValue().asInt(), 1);
    EXPECT_EQ(ch2->findParameterByTag(8)->getValue().asInt(), 0);
}

TEST_F(ChannelOnHostModel, MacroControlsWithoutAMixerUseTagEight) {
    // The channel moves to a group of the client root that is no mixer.
    auto* group = tree.at<Component>("mixer/channel");
    DAWChannel* channel = tree.channel("mixer/channel/ch5");
    // The test keeps using the plain pointer after the removal, so it depends on the channel
    // outliving its old parent until the holder takes it.
    ASSERT_TRUE(group->removeChild(channel));
    auto holder = makeRef<ZadavuComponent>(String("loose"));
    ASSERT_TRUE(holder->addChild(channel));
    ASSERT_TRUE(tree.root->addChild(holder.get()));
    // The root now owns the holder, so the local reference is given up just as for the channel in
    // the lookup test above.
    holder.detach();
    EXPECT_TRUE(call(*channel, "openMacroControls"));
    const std::vector<test::HostCommand> commands = tree.commands();
    ASSERT_EQ(commands.size(), 1u);
    // The command names the channel by its place below the client root, which is now the holder's
    // name and the channel's own.
    EXPECT_EQ(commands[0].url, "loose/ch5");
    EXPECT_EQ(channel->findParameterByTag(8)->getValue().asInt(), 1);
}

TEST_F(ChannelOnHostModel, DefocusSlotClearsTheInspectorAndTheMixersSlot) {
    DAWSlotInspector& inspector = *ch1().getSlotInspector();
    auto* send = tree.at<DAWDeviceSlot>("mixer/channel/ch1/sends/slot1");
    ASSERT_NE(send, nullptr);
    // Focusing a slot sets two places at once, the channel's inspector and the mixer's selected
    // slot. Both are checked first, so the clearing below has something to clear.
    send->focus();
    EXPECT_EQ(inspector.getSlot(), send);
    EXPECT_EQ(tree.mixer->getSelectedSlot(), send);
    // Switched on by hand so that defocusSlot must also leave the macro controls, not just drop
    // the slot.
    inspector.setMacroControls(true);
    EXPECT_TRUE(call(ch1(), "defocusSlot"));
    EXPECT_EQ(inspector.getSlot(), nullptr);
    EXPECT_FALSE(inspector.isMacroControls());
    EXPECT_EQ(tree.mixer->getSelectedSlot(), nullptr);
    // The slot's own mark must go too, or it would look selected while neither the inspector nor
    // the mixer knows of it.
    EXPECT_FALSE(send->isSelected());
}

// A name the channel does not handle must come back as false, so the caller can tell it from a
// method that ran.
TEST_F(ChannelOnHostModel, UnknownMethodsGoToTheBase) {
    Variant result;
    Message message("noSuchMethod");
    EXPECT_FALSE(ch1().invokeMethod(result, message));
}

} // namespace
} // namespace tz
