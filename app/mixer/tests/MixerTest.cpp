// The mixer and its options on the host model: view modes, cue-mix labels, item models, the pan-effect
// editor, slot deselection and the commands sent to the host.
#include "app/mixer/DAWAudioPanner.h"
#include "app/mixer/DAWChannelGroup.h"
#include "app/mixer/DAWDeviceSlot.h"
#include "app/mixer/DAWFocusChannel.h"
#include "app/mixer/DAWMixer.h"
#include "app/mixer/DAWSlotInspector.h"
#include "app/mixer/testing/MixerTesting.h"
#include "foundation/objects/core/ApplicationHooks.h"
#include "foundation/objects/kernel/ComponentSupport.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/parameters/IParamFaces.h"
#include "framework/application/parameters/ListParam.h"
#include "platform/base/testing/TestNames.h"
#include "zadavu/views/ChannelGroupComponent.h"
#include "zadavu/views/ChannelInspector.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace tz {
namespace {

using Options = DAWMixer::OptionsComponent;

// GoogleTest makes a new fixture object for each test, so every test and every table row below
// starts from its own freshly built tree, and nothing set in one test reaches the next. mixer()
// and options() dereference their pointers unchecked; they need a tree whose mixer was built,
// which the first test asserts.
class MixerOnHostModel : public ::testing::Test {
protected:
    test::HostMixerTree tree;
    DAWMixer& mixer() { return *tree.mixer; }
    Options& options() { return *mixer().getOptions(); }

    /** The texts of a list parameter's entries. */
    static std::vector<std::string> entries(IParameter* parameter) {
        // A parameter that is null or no ListParam gives an empty vector rather than a failure,
        // because the loop condition tests the pointer. Each index is turned into text by
        // toString, so the parameter's current value is not changed by listing it.
        std::vector<std::string> texts;
        auto* list = unknown_cast<ListParam>(parameter);
        for (std::int32_t i = 0; list && i < list->countEntries(); ++i) {
            String text;
            list->toString(text, Variant(i));
            texts.push_back(text.toUTF8());
        }
        return texts;
    }
    std::int32_t hasCueMix() {
        Variant value;
        // EXPECT is used because the ASSERT macros return without a value, which a function
        // returning an integer cannot do.
        EXPECT_TRUE(options().getProperty(value, "hasCueMix"));
        return value.asInt();
    }
};

TEST_F(MixerOnHostModel, IsBuiltWithItsLocalChildren) {
    // Both checks are fatal because the accessors used from here on dereference tree.mixer.
    ASSERT_TRUE(tree.built);
    ASSERT_NE(tree.mixer, nullptr);
    EXPECT_EQ(mixer().getMacroEditTag(), 8);
    // The cast names the base to compare by: an object with several bases can have a different
    // address for each of them.
    EXPECT_EQ(mixer().findChildNode(String("options")), static_cast<IObjectNode*>(mixer().getOptions()));
    EXPECT_EQ(mixer().findChildNode(String("ChannelInspector")),
              static_cast<IObjectNode*>(mixer().getInspector()));
    IParameter* show = mixer().findParameterByTag(DAWMixer::kShowPanEffectEditorTag);
    ASSERT_NE(show, nullptr);
    EXPECT_STREQ(show->getName().str(), "showPanEffectEditor");
    EXPECT_TRUE(show->hasFlag(IParameter::kSignalAlways));
    // Without this flag the switch is local to the client; the pan-effect test further down checks
    // that turning it on and off sends the host nothing.
    EXPECT_FALSE(show->hasFlag(IParameter::kZadavu));
}

TEST_F(MixerOnHostModel, OptionsListTheirItemsInOrder) {
    // The order is part of the contract, since the parameter's value is the index of the entry: 0
    // is Channels, 1 Inputs and 2 Outputs. Other tests here use these numbers directly or index a
    // table with them.
    EXPECT_EQ(entries(options().getChannelTypes()),
              (std::vector<std::string>{"Channels", "Inputs", "Outputs"}));
    EXPECT_EQ(entries(options().getChannelViewMode()),
              (std::vector<std::string>{"Fader", "Inserts", "Post", "Sends", "Cue-Mix"}));
    EXPECT_EQ(options().getChannelTypes()->getTag(), 100);
    EXPECT_EQ(options().getChannelViewMode()->getTag(), 101);
    EXPECT_NE(options().findParameter("scroll"), nullptr);
}

// ---- view modes -----------------------------------------------------------------------------------------

struct ViewModeCase {
    const char* what;
    std::int32_t type;
    // The mode chosen before the type changes; expected is the mode left after it.
    std::int32_t mode;
    std::int32_t expected;
};

// GoogleTest finds this overload by the argument's namespace and prints the row's words on a
// failure, where it would otherwise dump the struct's bytes.
void PrintTo(const ViewModeCase& entry, std::ostream* out) { *out << entry.what; }

// In these rows Fader survives under every type. A mode the type does not offer falls back to
// Inserts for channels and inputs, and to Post for outputs: Sends stays Sends on channels, becomes
// Inserts on inputs and Post on outputs.
const ViewModeCase kViewModeCases[] = {
    {"channels keep fader", Options::kChannels, Options::kFader, Options::kFader},
    {"channels turn post into inserts", Options::kChannels, Options::kPost, Options::kInserts},
    {"channels keep sends", Options::kChannels, Options::kSends, Options::kSends},
    {"channels keep cue mix", Options::kChannels, Options::kCueMix, Options::kCueMix},
    {"inputs keep fader", Options::kInputs, Options::kFader, Options::kFader},
    {"inputs keep inserts", Options::kInputs, Options::kInserts, Options::kInserts},
    {"inputs turn post into inserts", Options::kInputs, Options::kPost, Options::kInserts},
    {"inputs turn sends into inserts", Options::kInputs, Options::kSends, Options::kInserts},
    {"outputs keep post", Options::kOutputs, Options::kPost, Options::kPost},
    {"outputs turn sends into post", Options::kOutputs, Options::kSends, Options::kPost},
    {"outputs turn cue mix into post", Options::kOutputs, Options::kCueMix, Options::kPost},
    {"outputs keep fader", Options::kOutputs, Options::kFader, Options::kFader},
};

// Joining the fixture with WithParamInterface gives each row both a tree of its own and
// GetParam().
class ViewModes : public MixerOnHostModel, public ::testing::WithParamInterface<ViewModeCase> {};

TEST_P(ViewModes, FollowTheChannelType) {
    const ViewModeCase& entry = GetParam();
    // From a type that allows every mode the case starts with.
    options().getChannelTypes()->setValue(Variant(entry.type == Options::kOutputs ? 0 : 2), true);
    // Setting the mode must not correct it yet. The row "channels keep sends" sets Sends while the
    // type is still Outputs and expects Sends at the end; had it been turned into Post here, the
    // change to Channels would have ended at Inserts.
    options().getChannelViewMode()->setValue(Variant(entry.mode), true);
    // This change of type is the step under test: the options have to correct the mode in answer
    // to it, as nothing touches the mode afterwards.
    options().getChannelTypes()->setValue(Variant(entry.type), true);
    EXPECT_EQ(options().getChannelViewMode()->getValue().asInt(), entry.expected);
    // The static rule is checked against the same expectation, so the function and the live
    // parameters cannot drift apart unnoticed.
    EXPECT_EQ(Options::constrainViewMode(entry.type, entry.mode), entry.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, ViewModes, ::testing::ValuesIn(kViewModeCases), test::CaseName());

// ---- what the page cannot show --------------------------------------------------------------------------

struct EmptyNoteCase {
    const char* what;
    std::int32_t type;
    std::int32_t mode;
    // A count of 0 hides the channels, although ch1 can still be addressed by its path and hold a
    // device.
    std::int32_t channels;   // the host's count of the shown group
    const char* folderInUse; // a folder of ch1 the host fills with one device, or null
    const char* cueMixLabel; // the first cue-mix output's label, or null
    const char* expected;
};

void PrintTo(const EmptyNoteCase& entry, std::ostream* out) { *out << entry.what; }

// The rows fix which note wins. A group without channels is reported first, even if ch1 holds an
// insert. For cue mix a missing output label comes next, even if the cuemix folder is in use, and
// an empty folder last. A device in another folder does not count: "no sends" fills the inserts
// and still gets its note.
const EmptyNoteCase kEmptyNoteCases[] = {
    {"faders of channels", Options::kChannels, Options::kFader, 4, nullptr, nullptr, ""},
    {"no channels", Options::kChannels, Options::kFader, 0, nullptr, nullptr, "No channels on this host"},
    {"no inputs", Options::kInputs, Options::kFader, 0, nullptr, nullptr, "No input channels on this host"},
    {"no outputs", Options::kOutputs, Options::kPost, 0, nullptr, nullptr, "No output channels on this host"},
    {"no inserts", Options::kChannels, Options::kInserts, 4, nullptr, nullptr,
     "No inserts on these channels"},
    {"an insert", Options::kChannels, Options::kInserts, 4, "inserts", nullptr, ""},
    {"an insert on a hidden channel", Options::kChannels, Options::kInserts, 0, "inserts", nullptr,
     "No channels on this host"},
    {"no post-fader inserts", Options::kOutputs, Options::kPost, 2, nullptr, nullptr,
     "No post-fader inserts on these channels"},
    {"no sends", Options::kChannels, Options::kSends, 4, "inserts", nullptr, "No sends on these channels"},
    {"a send", Options::kChannels, Options::kSends, 4, "sends", nullptr, ""},
    {"no cue mix", Options::kChannels, Options::kCueMix, 4, "cuemix", nullptr, "No cue mix on this host"},
    {"cue mix unused", Options::kChannels, Options::kCueMix, 4, nullptr, "A", "No cue mix on these channels"},
    {"cue mix", Options::kChannels, Options::kCueMix, 4, "cuemix", "A", ""},
};

class EmptyNotes : public MixerOnHostModel, public ::testing::WithParamInterface<EmptyNoteCase> {};

TEST_P(EmptyNotes, SayWhatThePageCannotShow) {
    const EmptyNoteCase& entry = GetParam();
    static constexpr const char* kGroups[] = {"mixer/channel", "mixer/input", "mixer/sub"};
    // The type is the index here, so the order of kGroups must match the option values; Outputs,
    // value 2, stands for the group "mixer/sub".
    const std::string group = kGroups[entry.type];
    // The host's values arrive after the page chose what to show, as they do when it is synchronised.
    options().getChannelTypes()->setValue(Variant(entry.type), true);
    options().getChannelViewMode()->setValue(Variant(entry.mode), true);
    if (entry.cueMixLabel) tree.hostSets("cuemixrouter/output1", 0, Variant(String(entry.cueMixLabel)));
    // For the row "an insert" this sends 1 to "mixer/channel/ch1/inserts". It goes out before the
    // channel count, so the note has to take in values that arrive one after another.
    if (entry.folderInUse) tree.hostSets((group + "/ch1/" + entry.folderInUse).c_str(), 0, Variant(1));
    tree.hostSets(group.c_str(), 0, Variant(entry.channels));
    // The note is read after a delivery, whereas the cue-mix tests read their list straight after
    // hostSets.
    tree.deliver();
    String note;
    options().getEmptyNote()->getString(note);
    EXPECT_EQ(note.toUTF8(), entry.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, EmptyNotes, ::testing::ValuesIn(kEmptyNoteCases), test::CaseName());

// Answers for a single text in a single table and reports no translation for everything else, so
// other texts built with the tree keep their own wording.
class GermanNotes final : public ITranslator {
public:
    std::int32_t translate(String& out, const char* table, const char* text) override {
        // A null table is compared as an empty name, because a std::string must not be built from
        // a null pointer. The text gets no such guard and must not be null.
        if (std::string(table ? table : "") != "Corvane" || std::string(text) != "No channels on this host")
            return kNoTranslation;
        out = String("Keine Kanaele auf diesem Host");
        return kTranslated;
    }
};

TEST(EmptyNoteTexts, AreTranslated) {
    // A translated text keeps its first answer for the process: the check runs in a fresh child, which
    // builds its tree only once the translator is there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports through its exit code, 0 when the note came out in German, and the empty
    // pattern accepts whatever it prints. Inside, the tree sits in a scope of its own so that it
    // is gone before the translator is unset, and the translator outlives both. std::_Exit ends
    // the child without running static destructors or exit handlers.
    EXPECT_EXIT(
        {
            GermanNotes table;
            setTranslator(&table);
            bool german = false;
            {
                test::HostMixerTree tree;
                tree.hostSets("mixer/channel", 0, Variant(0));
                tree.deliver();
                String note;
                tree.mixer->getOptions()->getEmptyNote()->getString(note);
                german = note.toUTF8() == "Keine Kanaele auf diesem Host";
            }
            setTranslator(nullptr);
            std::_Exit(german ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// ---- cue-mix labels ------------------------------------------------------------------------------------

struct CueMixCase {
    const char* what;
    // Index 0 is output 1. A list shorter than eight leaves the remaining outputs without a label
    // from the host.
    std::vector<std::string> labels; // outputs 1 to 8
    std::vector<std::string> expected;
};

void PrintTo(const CueMixCase& entry, std::ostream* out) { *out << entry.what; }

// An empty label ends the list, it is not skipped: with A, B, empty, D, E the list holds A and B,
// and with an empty first label it holds nothing even though output 2 is named B.
const CueMixCase kCueMixCases[] = {
    {"none", {}, {}},
    {"first empty", {"", "B"}, {}},
    {"two", {"A", "B"}, {"A", "B"}},
    {"stops at the first empty", {"A", "B", "", "D", "E"}, {"A", "B"}},
    {"all eight", {"1", "2", "3", "4", "5", "6", "7", "8"}, {"1", "2", "3", "4", "5", "6", "7", "8"}},
};

class CueMixLabels : public MixerOnHostModel, public ::testing::WithParamInterface<CueMixCase> {};

TEST_P(CueMixLabels, ListUpToTheFirstEmptyLabel) {
    const CueMixCase& entry = GetParam();
    ASSERT_NE(options().getCueMixRouter(), nullptr);
    // Later outputs first: each label change rebuilds the list.
    for (std::size_t i = entry.labels.size(); i-- > 0;) {
        // The loop compares before it decrements, so the unsigned index stops after 0 without
        // wrapping. Two labels go out as output2, then output1: when B arrives output 1 has no
        // label yet, so the list can take in B only once A has come.
        const std::string path = "cuemixrouter/output" + std::to_string(i + 1);
        tree.hostSets(path.c_str(), 0, Variant(String::fromUTF8(entry.labels[i].c_str())));
    }
    EXPECT_EQ(entries(options().getCueMixSlotList()), entry.expected);
    // The property follows the list and not the labels: an empty first label gives 0 although a
    // later output has one.
    EXPECT_EQ(hasCueMix(), entry.expected.empty() ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Table, CueMixLabels, ::testing::ValuesIn(kCueMixCases), test::CaseName());

TEST_F(MixerOnHostModel, CueMixLabelsAreNoLongerFollowedAfterTerminate) {
    tree.hostSets("cuemixrouter/output1", 0, Variant(String("A")));
    ASSERT_EQ(hasCueMix(), 1);
    options().terminate();
    tree.hostSets("cuemixrouter/output1", 0, Variant(String("")));
    // The empty label would have turned the property to 0 if the options still observed the
    // output; keeping 1 shows that terminate() ended the observation and left the last value in
    // place.
    EXPECT_EQ(hasCueMix(), 1);
}

// ---- item models ---------------------------------------------------------------------------------------

struct ItemModelCase {
    const char* what;
    const char* name;
    bool itemModel;    // asked with the item-model interface
    const char* group; // the group whose model answers, or null
};

void PrintTo(const ItemModelCase& entry, std::ostream* out) { *out << entry.what; }

// Only the text before the first dot picks the child: "input.a.b" asks for "input". The child must
// also be a channel group, so "options" gives null although the mixer has a child of that name,
// and asking with another interface gives null even for a group.
const ItemModelCase kItemModelCases[] = {
    {"group alone", "channel", true, "channel"},
    {"group and a dot", "sub.", true, "sub"},
    {"group and any text", "sub.overviewItem", true, "sub"},
    {"first dot only", "input.a.b", true, "input"},
    {"not a group", "options", true, nullptr},
    {"no such child", "nothing.x", true, nullptr},
    {"empty name", "", true, nullptr},
    {"other interface", "channel", false, nullptr},
};

class ItemModels : public MixerOnHostModel, public ::testing::WithParamInterface<ItemModelCase> {};

TEST_P(ItemModels, ByTheTextBeforeTheFirstDot) {
    const ItemModelCase& entry = GetParam();
    // The answer is kept as a plain pointer and not adopted, unlike the queryInterface results
    // elsewhere in these tests.
    IUnknown* answer = mixer().getObject(entry.name, entry.itemModel ? IItemModel::iid : IParameter::iid);
    if (!entry.group) {
        EXPECT_EQ(answer, nullptr);
        // The rows without a group end here, because the path below is built from the group's
        // name.
        return;
    }
    auto* group = tree.at<ChannelGroupComponent>((std::string("mixer/") + entry.group).c_str());
    ASSERT_NE(group, nullptr);
    // The group is cast to IItemModel first, so that the answer is compared with the address
    // reached through that interface and not through another base.
    EXPECT_EQ(answer, static_cast<IItemModel*>(group));
}

INSTANTIATE_TEST_SUITE_P(Table, ItemModels, ::testing::ValuesIn(kItemModelCases), test::CaseName());

// ---- pan-effect editor ----------------------------------------------------------------------------------

TEST_F(MixerOnHostModel, PanEffectTargetSwitchesTheEditorWithoutTellingTheHost) {
    auto* panner = tree.at<DAWAudioPanner>("mixer/channel/ch1/panner");
    ASSERT_NE(panner, nullptr);
    IParameter* show = mixer().getShowPanEffectEditor();
    EXPECT_FALSE(show->isEnabled()) << "no editor to show yet";
    // Setting the target does three things at once: it turns the switch to 1, enables it, and
    // makes the panner findable as the mixer's child "focusPanner". Setting null undoes all three.
    mixer().setPanEffectTarget(panner);
    EXPECT_EQ(show->getValue().asInt(), 1);
    EXPECT_TRUE(show->isEnabled());
    EXPECT_EQ(mixer().findChildNode(String("focusPanner")), static_cast<IObjectNode*>(panner));
    mixer().setPanEffectTarget(nullptr);
    EXPECT_EQ(show->getValue().asInt(), 0);
    EXPECT_FALSE(show->isEnabled());
    EXPECT_EQ(mixer().findChildNode(String("focusPanner")), nullptr);
    // Delivering first matters: a packet still waiting to be sent would otherwise be missed and
    // the check for silence would prove nothing.
    tree.deliver();
    EXPECT_TRUE(tree.server->getReceived().empty());
}

TEST_F(MixerOnHostModel, EditorSwitchedOffByAControlClearsTheTarget) {
    auto* panner = tree.at<DAWAudioPanner>("mixer/channel/ch1/panner");
    mixer().setPanEffectTarget(panner);
    IParameter* show = mixer().getShowPanEffectEditor();
    // The switch is at 1 already, since the target was set. Setting it to 1 once more must leave
    // the target alone.
    show->setValue(Variant(1), true);
    EXPECT_EQ(mixer().getPanEffectTarget(), panner);
    show->setValue(Variant(0), true);
    EXPECT_EQ(mixer().getPanEffectTarget(), nullptr);
    EXPECT_FALSE(show->isEnabled()) << "switched off, it has nothing to switch on";
    // The mixer does not remember the old target: switching on after switching off brings no
    // panner back.
    show->setValue(Variant(1), true);
    EXPECT_EQ(mixer().getPanEffectTarget(), nullptr);
}

// ---- deselecting slots ---------------------------------------------------------------------------------

struct DeselectCase {
    const char* what;
    const char* slot; // below mixer/channel/ch1
    // True for the slots that hold effects, where deselecting closes the editor but the inspector
    // keeps the slot. False for sends and cue mixes, where the inspector lets go of the slot.
    bool closesEditor;
};

void PrintTo(const DeselectCase& entry, std::ostream* out) { *out << entry.what; }

const DeselectCase kDeselectCases[] = {
    {"insert", "inserts/slot2", true},
    {"post insert", "mixfx/slot1", true},
    {"send", "sends/slot1", false},
    {"cue mix", "cuemix/slot3", false},
};

class DeselectSlot : public MixerOnHostModel, public ::testing::WithParamInterface<DeselectCase> {};

TEST_P(DeselectSlot, BySlotKind) {
    const DeselectCase& entry = GetParam();
    DAWChannel* channel = tree.channel("mixer/channel/ch1");
    auto* slot = tree.at<DAWDeviceSlot>((std::string("mixer/channel/ch1/") + entry.slot).c_str());
    ASSERT_NE(slot, nullptr);
    DAWSlotInspector& inspector = *channel->getSlotInspector();
    // The inspector belongs to the slot's channel, so it is taken from ch1 and not from the mixer.
    inspector.inspect(slot);
    slot->getSelectedParam()->setValue(Variant(1), false);
    IParameter* edit = slot->findParameterByTag(DAWDeviceSlot::kEditTag);
    // Not every kind of slot need have an edit parameter, so null is let pass here and becomes a
    // failure further down just for the kinds whose editor must close.
    if (edit) edit->setValue(Variant(1), false);
    mixer().setSelectedSlot(slot);

    // Everything deselecting should undo was set up by hand above: the inspected slot, the
    // selected flag, the open editor and the mixer's selected slot.
    mixer().deselectSlot();
    EXPECT_EQ(mixer().getSelectedSlot(), nullptr);
    EXPECT_FALSE(slot->isSelected());
    if (entry.closesEditor) {
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->getValue().asInt(), 0);
        EXPECT_EQ(inspector.getSlot(), slot);
    } else {
        EXPECT_EQ(inspector.getSlot(), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, DeselectSlot, ::testing::ValuesIn(kDeselectCases), test::CaseName());

TEST_F(MixerOnHostModel, DeselectWithoutASelectedSlotDoesNothing) {
    mixer().deselectSlot();
    EXPECT_TRUE(tree.commands().empty());
    Variant result;
    Message message("deselectSlot");
    // The result says that the mixer knows the method, not that anything was deselected, so it is
    // true with no slot selected as well.
    EXPECT_TRUE(mixer().invokeMethod(result, message));
}

// ---- clones ---------------------------------------------------------------------------------------------

/** A node of the mixer tree, set up and cloned while the tree lives, and the clone used after it went. */
struct CloneCase {
    const char* what;
    // The returned clone carries a reference that the loop adopts. Null stands for a setup that
    // failed.
    std::function<Object*(test::HostMixerTree&)> setUpAndClone;
    std::function<void(Object&)> use;
};

// A clone holds nothing of its source's tree: used under the sanitizers after that tree went, it reaches
// only what it owns or looks up in its own.
TEST(MixerClones, OutliveTheirSourcesTree) {
    const CloneCase cases[] = {
        {"mixer with a selected slot and a pan-effect target",
         [](test::HostMixerTree& tree) -> Object* {
             // The mixer is given pointers into its own tree before it is cloned; a clone that
             // copied them would be left with dangling ones once the tree is gone.
             tree.mixer->setSelectedSlot(tree.at<DAWDeviceSlot>("mixer/channel/ch1/inserts/slot2"));
             tree.mixer->setPanEffectTarget(tree.at<DAWAudioPanner>("mixer/channel/ch1/panner"));
             EXPECT_NE(tree.mixer->getSelectedSlot(), nullptr);
             EXPECT_NE(tree.mixer->getPanEffectTarget(), nullptr);
             return tree.mixer->clone();
         },
         [](Object& clone) {
             // The cast is unchecked: it relies on the setup beside it having cloned an object of
             // this very type. The same holds for the other rows.
             auto& mixer = static_cast<DAWMixer&>(clone);
             EXPECT_EQ(mixer.getSelectedSlot(), nullptr);
             EXPECT_EQ(mixer.findChildNode(String("focusPanner")), nullptr);
             Variant result;
             Message deselect("deselectSlot");
             EXPECT_TRUE(mixer.invokeMethod(result, deselect));
         }},
        {"focus channel with the mixer's inspector",
         [](test::HostMixerTree& tree) -> Object* {
             auto* focus = unknown_cast<DAWFocusChannel>(tree.mixer->findChildNode(String("focus")));
             EXPECT_NE(focus, nullptr);
             EXPECT_NE(focus->getInspector(), nullptr);
             return focus ? focus->clone() : nullptr;
         },
         [](Object& clone) {
             auto& focus = static_cast<DAWFocusChannel&>(clone);
             EXPECT_EQ(focus.getInspector(), nullptr);
             IParameter* path = focus.findParameterByTag(DAWFocusChannel::kPathTag);
             ASSERT_NE(path, nullptr);
             // The path is set with false and the change is then reported by calling notify
             // directly. The clone must look the path up in its own surroundings, where no such
             // channel exists, and not through the source's tree.
             path->setValue(Variant(String("mixer/channel/ch1")), false);
             auto subject = adoptRef(tz::queryInterface<ISubject>(path));
             focus.notify(subject.get(), *makeRef<Message>(MessageID::kChanged));
         }},
        {"slot inspector showing a slot",
         [](test::HostMixerTree& tree) -> Object* {
             DAWSlotInspector* inspector = tree.channel("mixer/channel/ch1")->getSlotInspector();
             inspector->inspect(tree.at<DAWDeviceSlot>("mixer/channel/ch1/inserts/slot2"));
             EXPECT_NE(inspector->getSlot(), nullptr);
             return inspector->clone();
         },
         [](Object& clone) {
             auto& inspector = static_cast<DAWSlotInspector&>(clone);
             EXPECT_EQ(inspector.getSlot(), nullptr);
             // Clearing an inspector that shows nothing must not reach for the slot its source was
             // showing.
             inspector.clear();
         }},
        {"channel group counting its children",
         [](test::HostMixerTree& tree) -> Object* {
             auto* group = tree.at<DAWChannelGroup>("mixer/channel");
             EXPECT_NE(group, nullptr);
             // EXPECT_NE records a failure but runs on, so null is handed back and the loop's
             // ASSERT_TRUE ends the test before the clone is used.
             return group ? group->clone() : nullptr;
         },
         [](Object& clone) {
             auto& group = static_cast<DAWChannelGroup&>(clone);
             // The child list points back to the group it belongs to. Copied member by member it
             // would still point to the source group, and counting the visible children would then
             // read freed memory.
             EXPECT_EQ(group.getChildList().owner, &group);
             EXPECT_LE(group.visibleCount(), group.countChildren());
         }},
    };
    for (const CloneCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto tree = std::make_unique<test::HostMixerTree>();
        ASSERT_NE(tree->mixer, nullptr);
        // The clone is held by a reference of its own before the tree goes, so its life does not
        // hang on the tree's.
        ObjectRef<Object> clone = adoptRef(c.setUpAndClone(*tree));
        ASSERT_TRUE(clone);
        // This order is the point of the test: the source's whole tree is destroyed before the
        // clone is first used.
        tree.reset();
        c.use(*clone);
    }
}

// ---- commands to the host ------------------------------------------------------------------------------

struct CommandCase {
    const char* what;
    const char* path; // "" for the mixer itself
    // The address expected in the command; in these rows it equals the component's path from the
    // root, at whatever depth the component lies.
    const char* url;
};

void PrintTo(const CommandCase& entry, std::ostream* out) { *out << entry.what; }

const CommandCase kCommandCases[] = {
    {"mixer", "mixer", "mixer"},
    {"channel", "mixer/channel/ch2", "mixer/channel/ch2"},
    {"slot", "mixer/sub/ch1/posts/slot4", "mixer/sub/ch1/posts/slot4"},
    {"surface", "surface", "surface"},
};

class HostCommands : public MixerOnHostModel, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(HostCommands, CarryThePathCategoryAndName) {
    const CommandCase& entry = GetParam();
    UniversalComponent* component = tree.at(entry.path);
    ASSERT_NE(component, nullptr);
    EXPECT_TRUE(sendHostCommand(component, "Cat", "Do It"));
    // The command is read from what the server received, so it has to be delivered before the
    // packets are counted.
    tree.deliver();
    // The count is fatal because the first packet is taken by index next; it also shows that one
    // call sends one packet.
    ASSERT_EQ(tree.server->getReceived().size(), 1u);
    const test::ReceivedPacket& packet = tree.server->getReceived()[0];
    EXPECT_EQ(packet.code(), PacketCode::kJsonMessage);
    EXPECT_EQ(packet.header.senderId, tree.root->getLocalId());
    EXPECT_EQ(packet.header.targetId, tree.server->getId());
    const std::vector<test::HostCommand> commands = tree.commands();
    ASSERT_EQ(commands.size(), 1u);
    // Comparing vectors checks the order of the keys as well as their names.
    EXPECT_EQ(commands[0].keys, (std::vector<std::string>{"id", "url", "commandCategory", "commandName"}));
    EXPECT_EQ(commands[0].url, entry.url);
    EXPECT_EQ(commands[0].category, "Cat");
    EXPECT_EQ(commands[0].name, "Do It");
}

INSTANTIATE_TEST_SUITE_P(Table, HostCommands, ::testing::ValuesIn(kCommandCases), test::CaseName());

TEST(MixerTreeWithoutTerminate, GoesCleanly) {
    // The options observe outputs of the cue-mix router, a later sibling of the mixer.
    auto tree = std::make_unique<test::HostMixerTree>();
    tree->hostSets("cuemixrouter/output1", 0, Variant(String("A")));
    // With this off, the tree is destroyed without its components being terminated first, so the
    // options are still observing the router's output when destruction begins.
    tree->terminateOnExit = false;
    // The test has no expectations of its own; it passes if this destruction runs through without
    // a crash or a sanitizer report.
    tree.reset();
}

TEST(HostCommandOutsideAClientTree, SendsNothing) {
    auto root = makeRef<ZadavuComponent>();
    auto child = makeRef<ZadavuComponent>(String("mixer"));
    ASSERT_TRUE(root->addChild(child.get()));
    // After addChild the child's reference is left to the tree, and detach() keeps the ObjectRef
    // from releasing it when the test ends. The plain pointer is good for as long as root lives.
    ZadavuComponent* mixer = child.detach();
    // The component has the name and place of a mixer, but its root is a plain component with no
    // host client, so there is nothing to send through and the call returns false. A null
    // component gives the same answer.
    EXPECT_FALSE(sendHostCommand(mixer, "Cat", "Name"));
    EXPECT_FALSE(sendHostCommand(nullptr, "Cat", "Name"));
}

// ---- palette and helpers -------------------------------------------------------------------------------

TEST_F(MixerOnHostModel, ChannelsShareOnePalette) {
    IUnknown* palette = ChannelPalette::get();
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(ChannelPalette::get(), palette);
    for (const char* path : {"mixer/channel/ch1", "mixer/input/ch2", "mixer/main/ch1"}) {
        auto holder = adoptRef(tz::queryInterface<IPaletteHolder>(tree.param(path, DAWChannel::kColorTag)));
        ASSERT_TRUE(holder) << path;
        // isSameObject is used because the holder may return the palette through a different
        // interface, whose address need not equal the pointer compared with.
        EXPECT_TRUE(isSameObject(holder->getPalette(), palette)) << path;
    }
    // The path "options" names a component directly below the root, not the mixer's own options,
    // so the shared palette reaches beyond the channels.
    auto hostColors = adoptRef(tz::queryInterface<IPaletteHolder>(tree.param("options", 1)));
    ASSERT_TRUE(hostColors);
    EXPECT_TRUE(isSameObject(hostColors->getPalette(), palette));
}

TEST_F(MixerOnHostModel, FindMixerFromAnyComponentOfTheTree) {
    EXPECT_EQ(findMixer(tree.at("mixer/channel/ch3/sends/slot2")), tree.mixer);
    // The root lies above the mixer, so the search cannot merely climb from parent to parent; it
    // must also find the mixer downwards from the top of the tree.
    EXPECT_EQ(findMixer(tree.root.get()), tree.mixer);
    EXPECT_EQ(findMixer(nullptr), nullptr);
    // A component of another class gives null, so castFrom can be used to ask whether an object is
    // the mixer.
    EXPECT_EQ(DAWMixer::castFrom(tree.at("mixer/channel")->asUnknown()), nullptr);
    EXPECT_EQ(DAWMixer::castFrom(nullptr), nullptr);
    auto lone = makeRef<ZadavuComponent>();
    // A component in no mixer tree gives null, and so does a null component, so callers have to
    // check the result.
    EXPECT_EQ(findMixer(lone.get()), nullptr);
}

} // namespace
} // namespace tz
