// The host's focus on the client: the focus channel, the surface focus that keeps the slot inspectors in
// step with the host's focused device, its four buttons, the hardware channel and the audio panner.
#include "app/mixer/DAWAudioPanner.h"
#include "app/mixer/DAWChannel.h"
#include "app/mixer/DAWDeviceFolder.h"
#include "app/mixer/DAWDeviceSlot.h"
#include "app/mixer/DAWFocusChannel.h"
#include "app/mixer/DAWHardwareChannel.h"
#include "app/mixer/DAWMixer.h"
#include "app/mixer/DAWSlotInspector.h"
#include "app/mixer/DAWSurfaceFocusComponent.h"
#include "app/mixer/testing/MixerTesting.h"
#include "foundation/objects/messages/Message.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/commands/WindowManager.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/NativeView.h"
#include "platform/gui/views/Theme.h"
#include "platform/system/plugins/PlugInManager.h"
#include "zadavu/views/ChannelInspector.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace tz {
namespace {

/** A theme with one form, "ChannelEditor", made as a plain view: enough to open the channel editor window. */
class EditorTheme final : public Counted<ITheme> {
public:
    // Null is a valid answer here: the theme exists only so that the window manager can build the
    // one form the tests open.
    IVisualStyle* getStyle(const char*) const override { return nullptr; }
    IImage* getImage(const char*) const override { return nullptr; }
    // Compares the form name by value and answers null for other names. For the known form, out
    // starts as null, so a creation that writes nothing also ends in a null view and not in a
    // stray pointer.
    IView* createView(const char* form, IUnknown*) override {
        if (std::string(form) != DAWSurfaceFocusComponent::kChannelEditorWindow) return nullptr;
        void* out = nullptr;
        ZorvGetPlugInManager().createInstance(kPlainViewClass, IView::iid, &out);
        return static_cast<IView*>(out);
    }
};

// GoogleTest builds a new fixture for each test, so each one starts from a fresh tree. The window
// manager and the GUI are reached through global accessors instead, which is why TearDown has to
// undo what openChannelEditor did to them.
class FocusOnHostModel : public ::testing::Test {
protected:
    test::HostMixerTree tree;
    DAWMixer& mixer() { return *tree.mixer; }
    // Dereferences the lookup at once, so the host model must have a component of this class at
    // "surface".
    DAWSurfaceFocusComponent& surface() { return *tree.at<DAWSurfaceFocusComponent>("surface"); }
    DAWChannel* channel(const char* path) { return tree.channel(path); }
    DAWDeviceSlot* slot(const char* path) { return tree.at<DAWDeviceSlot>(path); }
    // Writes as the host would, to tag 0 of the node at "mixer/focus", so the tests go through the
    // same path as a real host change. An empty string is a valid value and takes the focus away.
    void focusPath(const char* path) { tree.hostSets("mixer/focus", 0, Variant(String(path))); }
    void surfacePath(const char* path) {
        tree.hostSets("surface", DAWSurfaceFocusComponent::kComponentPathTag, Variant(String(path)));
    }
    void editorName(const char* name) {
        tree.hostSets("surface", DAWSurfaceFocusComponent::kComponentEditorTag, Variant(String(name)));
    }

    // Opens or closes the channel editor window, which decides whether the surface focus may move
    // an inspector to another slot. Closing returns before the GUI part, so TearDown can call it
    // even for a test that never opened the window.
    void openChannelEditor(bool open) {
        IWindowManager& windows = ZorvGetWindowManager();
        if (!open) {
            windows.closeWindow(DAWSurfaceFocusComponent::kChannelEditorWindow);
            return;
        }
        // The GUI is started on the first open only. The flag keeps a second open in the same test
        // from starting it again and tells TearDown whether there is anything to reset.
        if (!guiStarted) {
            ZorvGetGUI().setBackend(std::make_shared<HeadlessBackend>());
            ZorvGetGUI().startup(nullptr);
            guiStarted = true;
        }
        // The theme must be in place before openWindow, because the window's content is the form
        // that the theme creates. The manager gets a plain pointer here, and the fixture's own
        // reference keeps the theme alive until TearDown takes it back.
        windows.setTheme(theme.get());
        // One test opens the window three times in a loop, so the name may already be registered
        // when this runs.
        if (!windows.isRegistered(DAWSurfaceFocusComponent::kChannelEditorWindow))
            windows.registerWindow({DAWSurfaceFocusComponent::kChannelEditorWindow,
                                    DAWSurfaceFocusComponent::kChannelEditorWindow, "Main", "",
                                    Rect(0, 0, 100, 100)},
                                   nullptr);
        // A fatal assertion in a helper returns from the helper only. The test that called it goes
        // on, with the failure recorded.
        ASSERT_TRUE(windows.openWindow(DAWSurfaceFocusComponent::kChannelEditorWindow));
    }
    // The order matters: the window closes while its theme and GUI still exist, then the manager
    // lets go of the theme, which dies with the fixture right after this, and the GUI is reset
    // last.
    void TearDown() override {
        openChannelEditor(false);
        ZorvGetWindowManager().setTheme(nullptr);
        if (guiStarted) ZorvResetGUI();
    }
    ObjectRef<EditorTheme> theme = makeRef<EditorTheme>();
    bool guiStarted = false;
};

// ---- focus channel -------------------------------------------------------------------------------------

struct FocusPathCase {
    const char* what;
    const char* path;
    const char* focused; // the channel's path, or null
};

// GoogleTest finds this overload by the type of its argument, so it has to stay in the same
// namespace as the struct. Without it a failing row would be printed as raw bytes.
void PrintTo(const FocusPathCase& entry, std::ostream* out) { *out << entry.what; }

// Channels and outputs can both take the focus. The other rows must clear it: "mixer/channel"
// exists but is a group, and the climbing path would reach ch2 if ".." were followed, yet it has
// to name nothing.
const FocusPathCase kFocusPathCases[] = {
    {"channel", "mixer/channel/ch2", "mixer/channel/ch2"},
    {"output", "mixer/main/ch1", "mixer/main/ch1"},
    {"empty", "", nullptr},
    {"names nothing", "mixer/channel/ch99", nullptr},
    {"another class", "mixer/channel", nullptr},
    {"climbs", "mixer/../mixer/channel/ch2", nullptr},
};

// The fixture is a plain Test that TEST_F also uses, so the parameter interface is added beside it
// here.
class FocusChannelPath : public FocusOnHostModel, public ::testing::WithParamInterface<FocusPathCase> {};

TEST_P(FocusChannelPath, MovesTheClientsFocus) {
    const FocusPathCase& entry = GetParam();
    // Starts from ch3, which no row names. A null result afterwards shows that the focus was taken
    // away, and a channel result shows that it moved.
    focusPath("mixer/channel/ch3");
    ASSERT_EQ(mixer().getFocusChannel(), channel("mixer/channel/ch3"));
    focusPath(entry.path);
    EXPECT_EQ(mixer().getFocusChannel(), entry.focused ? channel(entry.focused) : nullptr);
}

INSTANTIATE_TEST_SUITE_P(Table, FocusChannelPath, ::testing::ValuesIn(kFocusPathCases), test::CaseName());

TEST_F(FocusOnHostModel, PanEffectEditorFollowsTheFocus) {
    auto* withEffect = tree.at<DAWAudioPanner>("mixer/channel/ch1/panner");
    auto* effect = tree.at<ZadavuComponent>("mixer/channel/ch1/panner/effect");
    ASSERT_NE(withEffect, nullptr);
    ASSERT_NE(effect, nullptr);
    // The effect needs a class id to count as known. EffectEditorOpensOnlyForAKnownEffect shows
    // that the editor stays shut without one.
    effect->setInstanceClassUid(
        UID(0x11111111, 0x2222, 0x3333, 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55));
    focusPath("mixer/channel/ch1");
    // Closed: the focus does not open it.
    EXPECT_EQ(mixer().getPanEffectTarget(), nullptr);
    // Opens the editor directly, because a focus change does not. From here on the focus changes
    // act on an open editor.
    mixer().setPanEffectTarget(withEffect);
    // ch2's effect was given no class id in this test, so moving there closes the editor and the
    // show parameter has to read 0 again.
    focusPath("mixer/channel/ch2");
    EXPECT_EQ(mixer().getPanEffectTarget(), nullptr);
    EXPECT_EQ(mixer().getShowPanEffectEditor()->getValue().asInt(), 0);
    // The last focus change dropped the target, so the editor is opened again before the focus
    // returns to ch1.
    mixer().setPanEffectTarget(withEffect);
    focusPath("mixer/channel/ch1");
    EXPECT_EQ(mixer().getPanEffectTarget(), withEffect);
    // A path that names no channel leaves the editor as it is.
    focusPath("");
    EXPECT_EQ(mixer().getPanEffectTarget(), withEffect);
}

// ---- surface focus -------------------------------------------------------------------------------------

struct SyncCase {
    const char* what;
    const char* focus;    // the client's focus channel, or null
    const char* shown;    // the slot its inspector shows first, or null
    bool editorRequested; // a slot asked for its editor
    // This is the state before the step. Together with expectMacro it tells apart a step that sets
    // the macro controls, one that clears them and one that leaves them alone.
    bool macroControls;   // the inspector shows the macro controls first
    const char* path;     // "focusComponentPath"
    const char* editor;   // "focusComponentEditor"
    bool windowOpen;      // the channel editor window
    // Null means that the inspector must end up empty, not that the row leaves it unchecked.
    const char* expectShown;
    bool expectMacro;
    // These are the commands the step itself may send, in order. An empty list means that the host
    // must hear nothing.
    std::vector<std::string> expectCommands;
};

void PrintTo(const SyncCase& entry, std::ostream* out) { *out << entry.what; }

const char* const kCh1 = "mixer/channel/ch1";
const char* const kInsert1 = "mixer/channel/ch1/inserts/slot1";
const char* const kInsert2 = "mixer/channel/ch1/inserts/slot2";
const char* const kSend1 = "mixer/channel/ch1/sends/slot1";
// Only the rows in which the inspector moves to a different slot expect this command. Clearing the
// inspector or keeping its slot sends none.
const char* const kSelect = "Select Client/{5F3B27A2-91F4-415E-B623-C580347ADEC6}";

// A path to a slot of the focus channel moves the inspector only while the editor window is open.
// A shown send holds its place unless an editor was requested. A path to nothing or to another
// channel empties the inspector and turns the macro controls off. The channel's own path empties
// it too, and turns the macro controls on for an editor name such as "Inserts" but off for
// "Overview".
const SyncCase kSyncCases[] = {
    {"no focus channel", nullptr, nullptr, false, false, kInsert1, "", true, nullptr, false, {}},
    {"channel itself with overview",
     kCh1,
     kInsert1,
     false,
     true,
     kCh1,
     "Overview",
     false,
     nullptr,
     false,
     {}},
    {"channel itself with an editor",
     kCh1,
     kInsert1,
     false,
     false,
     kCh1,
     "Inserts",
     false,
     nullptr,
     true,
     {}},
    {"another channel", kCh1, kInsert1, false, true, "mixer/channel/ch2", "", false, nullptr, false, {}},
    {"nothing", kCh1, kInsert1, false, true, "", "", false, nullptr, false, {}},
    {"names nothing",
     kCh1,
     kInsert1,
     false,
     false,
     "mixer/channel/ch1/inserts/slot99",
     "",
     false,
     nullptr,
     false,
     {}},
    {"slot with the editor open",
     kCh1,
     kInsert1,
     false,
     true,
     kInsert2,
     "",
     true,
     kInsert2,
     false,
     {kSelect}},
    {"slot with the editor closed", kCh1, kInsert1, false, false, kInsert2, "", false, kInsert1, false, {}},
    {"slot already shown", kCh1, kInsert2, false, true, kInsert2, "", true, kInsert2, true, {}},
    {"send stays", kCh1, kSend1, false, true, kInsert2, "", true, kSend1, true, {}},
    {"send gives way to a requested editor",
     kCh1,
     kSend1,
     true,
     false,
     kInsert2,
     "",
     true,
     kInsert2,
     false,
     {kSelect}},
    {"other channel's slot",
     kCh1,
     kInsert1,
     false,
     true,
     "mixer/channel/ch2/inserts/slot1",
     "",
     true,
     nullptr,
     false,
     {}},
};

class SurfaceSync : public FocusOnHostModel, public ::testing::WithParamInterface<SyncCase> {};

TEST_P(SurfaceSync, KeepsTheInspectorInStep) {
    const SyncCase& entry = GetParam();
    DAWChannel* ch1 = channel(kCh1);
    DAWSlotInspector& inspector = *ch1->getSlotInspector();
    // With a null entry no focus channel is set at all, and the step must leave the inspector
    // empty although the path names a real slot and the window is open.
    if (entry.focus) mixer().getInspector()->setFocusChannel(channel(entry.focus));
    // The inspector, the slot's selected parameter and the mixer's selected slot are set together,
    // so the step starts from a state in which all three agree on one slot.
    if (entry.shown) {
        DAWDeviceSlot* shown = slot(entry.shown);
        inspector.inspect(shown);
        shown->getSelectedParam()->setValue(Variant(1), false);
        mixer().setSelectedSlot(shown);
    }
    // Set after inspect, so that the row's value is the one in force when the path arrives.
    inspector.setMacroControls(entry.macroControls);
    mixer().setEditorRequested(entry.editorRequested);
    openChannelEditor(entry.windowOpen);
    // The editor name goes in before the path. The path write runs the step, which for the
    // channel's own path also depends on the editor name.
    editorName(entry.editor);
    // The result is dropped on purpose: this takes away the commands that the setup caused, so the
    // last check sees those of the step alone.
    tree.commands();
    String before;
    // Has to be read before the write below. Afterwards the two paths would be equal in each row
    // and the step would be run a second time.
    surface().getFocusComponent(&before);
    surfacePath(entry.path);
    // An unchanged path is no change the host announces; the test asks for the step itself.
    if (before.equals(String(entry.path))) surface().syncFocus();
    EXPECT_EQ(inspector.getSlot(), entry.expectShown ? slot(entry.expectShown) : nullptr);
    EXPECT_EQ(inspector.isMacroControls(), entry.expectMacro);
    EXPECT_EQ(tree.commandNames(), entry.expectCommands);
}

INSTANTIATE_TEST_SUITE_P(Table, SurfaceSync, ::testing::ValuesIn(kSyncCases), test::CaseName());

// Neither channel is made the focus channel, so the clearing has to reach ch1 through the
// inspector's list of channels. ch1 shows an insert and ch2 a send, and only the insert is
// cleared.
TEST_F(FocusOnHostModel, EmptyFocusClearsDeviceInspectorsOfListedChannels) {
    DAWChannel* ch1 = channel(kCh1);
    DAWChannel* ch2 = channel("mixer/channel/ch2");
    mixer().getInspector()->addChannel(ch1);
    mixer().getInspector()->addChannel(ch2);
    ch1->getSlotInspector()->inspect(slot(kInsert1));
    ch2->getSlotInspector()->inspect(slot("mixer/channel/ch2/sends/slot1"));
    // Names a slot first, so that the empty path after it is a change that the surface is told
    // about.
    surfacePath("mixer/channel/ch1/inserts/slot1");
    surfacePath("");
    EXPECT_EQ(ch1->getSlotInspector()->getSlot(), nullptr);
    EXPECT_NE(ch2->getSlotInspector()->getSlot(), nullptr);
}

// A slot below the focus channel's hardware channel counts as the focus channel's; the hardware path is
// matched by whole segments, so a channel whose name is a prefix of another's claims none of its slots.
TEST_F(FocusOnHostModel, ZadavuFXSlotOfTheFocusChannelsHardwareCounts) {
    struct Case {
        const char* what;
        const char* hardwarePath;
        bool counts;
    };
    // Both failing paths are plain text prefixes of the slot path below: "ch" is the start of
    // "ch2", and "remote" is the start of "remotefx". A bare prefix test would accept them.
    const Case cases[] = {
        {"its hardware channel", "hardwaremixer/input/ch2", true},
        {"a channel named as a prefix", "hardwaremixer/input/ch", false},
        {"a path that ends inside a segment", "hardwaremixer/input/ch2/remote", false},
    };
    constexpr const char* kRemoteSlot = "hardwaremixer/input/ch2/remotefx/slot1";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DAWChannel* ch1 = channel(kCh1);
        tree.hostSets(kCh1, DAWChannel::kHardwarePathTag, Variant(String(c.hardwarePath)));
        mixer().getInspector()->setFocusChannel(ch1);
        // The three cases share one tree, so a slot left by the previous case would otherwise
        // still be shown when this one is checked.
        ch1->getSlotInspector()->clear();
        // The window has to be open, because with it closed a slot path does not move the
        // inspector and the first case could not show its slot.
        openChannelEditor(true);
        // The slot path is the same in each pass. Writing an empty path in between makes the
        // second write a change every time.
        surfacePath("");
        surfacePath(kRemoteSlot);
        EXPECT_EQ(ch1->getSlotInspector()->getSlot(), c.counts ? slot(kRemoteSlot) : nullptr);
    }
}

struct ButtonCase {
    const char* what;
    const char* name;
    const char* sent;
};

void PrintTo(const ButtonCase& entry, std::ostream* out) { *out << entry.what; }

// The last column is the command's category and name joined by a slash, which the test builds from
// the command it receives.
const ButtonCase kSurfaceButtons[] = {
    {"next preset", "nextPreset", "Presets/Next"},
    {"previous preset", "prevPreset", "Presets/Previous"},
    {"next device", "nextDevice", "Devices/Next Device in Rack"},
    {"previous device", "prevDevice", "Devices/Previous Device in Rack"},
};

class SurfaceButtons : public FocusOnHostModel, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(SurfaceButtons, SendTheirCommandAndNothingElse) {
    const ButtonCase& entry = GetParam();
    IParameter* button = surface().findParameter(entry.name);
    ASSERT_NE(button, nullptr);
    // Presses the button from the client's side. The message reaches the server with the deliver
    // call that follows, so nothing can be checked before it.
    button->setValue(Variant(1), true);
    tree.deliver();
    // Counts everything the server received, not just commands. With one message in total, the
    // button cannot have sent its own value as well.
    ASSERT_EQ(tree.server->getReceived().size(), 1u);
    const std::vector<test::HostCommand> commands = tree.commands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].category + "/" + commands[0].name, entry.sent);
    // The address names the component the command came from, so the host can tell the surface's
    // buttons from others.
    EXPECT_EQ(commands[0].url, "surface");
}

INSTANTIATE_TEST_SUITE_P(Table, SurfaceButtons, ::testing::ValuesIn(kSurfaceButtons), test::CaseName());

TEST_F(FocusOnHostModel, SurfaceAutomationModeBecomesTheVisualState) {
    IParameter* mode = surface().findParameterByTag(DAWSurfaceFocusComponent::kAutomationModeTag);
    ASSERT_NE(mode, nullptr);
    EXPECT_TRUE(mode->hasFlag(IParameter::kNotifyController));
    mode->setValue(Variant(1), false);
    EXPECT_EQ(mode->getUserValue(), mode->getValue().asInt());
}

TEST_F(FocusOnHostModel, FocusComponentIsLookedUpBelowTheClientRoot) {
    String path;
    // The path climbs out of the client root and back to a name that exists there. The lookup must
    // refuse it, while the path text still comes back exactly as the host wrote it.
    surfacePath("../surface");
    EXPECT_EQ(surface().getFocusComponent(&path), nullptr);
    EXPECT_EQ(path.toUTF8(), "../surface");
    surfacePath(kInsert1);
    // The cast gives both sides the same interface type, so that the comparison is between
    // pointers to the same part of the object.
    EXPECT_EQ(surface().getFocusComponent(), static_cast<IObjectNode*>(slot(kInsert1)));
}

// ---- hardware channel ----------------------------------------------------------------------------------

TEST_F(FocusOnHostModel, HardwareChannelShowsItsZadavuFXSlots) {
    auto* hardware = tree.at<DAWHardwareChannel>("hardwaremixer/input/ch1");
    ASSERT_NE(hardware, nullptr);
    DAWDeviceFolder* folder = hardware->getZadavuFXFolder();
    ASSERT_NE(folder, nullptr);
    // Compares the text of the form name, not the two pointers.
    EXPECT_STREQ(folder->getSlotForm(), "DAWClient/DAWZadavuFXSlot");
    // Skins reach the folder by the object name "remotefx" and code reaches it by the accessor.
    // Both ways must end at the same folder.
    EXPECT_EQ(DAWDeviceFolder::castFrom(hardware->getObject("remotefx", IUnknown::iid)), folder);
}

TEST_F(FocusOnHostModel, HardwareDefocusActsOnTheFocusChannel) {
    DAWChannel* ch2 = channel("mixer/channel/ch2");
    // The focus is on ch2, while the message below goes to hardware channel ch3. The cleared
    // inspector therefore shows that the call acts on the mixer's focus channel, whichever
    // hardware channel receives it.
    mixer().getInspector()->setFocusChannel(ch2);
    DAWDeviceSlot* send = slot("mixer/channel/ch2/sends/slot1");
    send->focus();
    // Makes sure that the slot is shown before the call, since an inspector that was empty from
    // the start would pass the last check.
    ASSERT_EQ(ch2->getSlotInspector()->getSlot(), send);
    Variant result;
    Message message("defocusSlot");
    EXPECT_TRUE(tree.at<DAWHardwareChannel>("hardwaremixer/input/ch3")->invokeMethod(result, message));
    EXPECT_EQ(ch2->getSlotInspector()->getSlot(), nullptr);
}

// ---- audio panner --------------------------------------------------------------------------------------

class PannerOnHostModel : public FocusOnHostModel {
protected:
    DAWAudioPanner& panner() { return *tree.at<DAWAudioPanner>("mixer/channel/ch1/panner"); }
    void setText(std::int32_t tag, const char* text) {
        tree.hostSets("mixer/channel/ch1/panner", tag, Variant(String(text)));
    }
    // A property that is not answered is recorded as a failure here, and the empty value is
    // returned so that the caller's own checks still run.
    Variant property(const char* name) {
        Variant value;
        EXPECT_TRUE(panner().getProperty(value, name));
        return value;
    }
};

struct PannerTypeCase {
    const char* what;
    const char* type;
    std::int32_t stereo;
    const char* expected;
    bool stereoPan;
};

void PrintTo(const PannerTypeCase& entry, std::ostream* out) { *out << entry.what; }

// Stereo pan needs both a stereo channel and one of the types Simple, Dual or Binaural: Dual gives
// true with stereo 1 and false with stereo 0. MultiChannel stays false even on a stereo channel,
// and an empty type reads as "Channel".
const PannerTypeCase kPannerTypeCases[] = {
    {"empty reads channel", "", 1, "Channel", false},
    {"simple stereo", "Simple", 1, "Simple", true},
    {"dual stereo", "Dual", 1, "Dual", true},
    {"binaural stereo", "Binaural", 1, "Binaural", true},
    {"dual mono", "Dual", 0, "Dual", false},
    {"multichannel", "MultiChannel", 1, "MultiChannel", false},
};

class PannerTypes : public PannerOnHostModel, public ::testing::WithParamInterface<PannerTypeCase> {};

TEST_P(PannerTypes, TellTheSkinWhatToShow) {
    const PannerTypeCase& entry = GetParam();
    // The stereo flag is written to the channel and the type to its panner, so the property has to
    // combine values from two components.
    tree.hostSets(kCh1, DAWChannel::kStereoTag, Variant(entry.stereo));
    setText(DAWAudioPanner::kPannerTypeTag, entry.type);
    EXPECT_EQ(property("type").asString().toUTF8(), entry.expected);
    EXPECT_EQ(property("isStereoPan").asInt() != 0, entry.stereoPan);
}

INSTANTIATE_TEST_SUITE_P(Table, PannerTypes, ::testing::ValuesIn(kPannerTypeCases), test::CaseName());

TEST_F(PannerOnHostModel, SendPannerHasNoChannelAboveIt) {
    auto* sendPanner = tree.at<DAWAudioPanner>("mixer/channel/ch1/sends/slot1/panner");
    ASSERT_NE(sendPanner, nullptr);
    // The send's panner sits below a slot and a folder, so the search has to climb past both
    // before it reaches the channel.
    EXPECT_EQ(sendPanner->findChannel(), channel(kCh1));
    // A panner without a parent must still answer: no channel, no mixer, and a stereo pan property
    // that exists and reads 0.
    auto lone = makeRef<DAWAudioPanner>(String("panner"));
    EXPECT_EQ(lone->findChannel(), nullptr);
    Variant value;
    EXPECT_TRUE(lone->getProperty(value, "isStereoPan"));
    EXPECT_EQ(value.asInt(), 0);
    EXPECT_EQ(lone->findChildNode(String("mixer")), nullptr);
}

TEST_F(PannerOnHostModel, FormatsAreBroadcastOnEveryUpdate) {
    auto* effect = tree.at<ZadavuComponent>("mixer/channel/ch1/panner/effect");
    ASSERT_NE(effect, nullptr);
    // Attached before the two format writes, so that the signals of both are counted.
    auto recorder = makeRef<test::SignalRecorder>(panner().asUnknown());
    setText(DAWAudioPanner::kInputSpeakerFormatTag, "5.1");
    // 0x3F has six bits set, one for each of the six speakers of 5.1.
    EXPECT_EQ(panner().getInputMask(), 0x3Fu);
    setText(DAWAudioPanner::kOutputSpeakerFormatTag, "Nonsense");
    // An unknown format gives an empty mask, with no fallback to stereo or mono.
    EXPECT_EQ(panner().getOutputMask(), 0u);
    std::int32_t typeSignals = 0;
    for (const std::string& signal : recorder->take())
        typeSignals += signal == "propertyChanged:type";
    // One signal for each of the two writes. The write with the unknown format has to announce
    // itself too.
    EXPECT_EQ(typeSignals, 2);
    // Neither name belongs to a child of the panner. Both are answered from further up the tree,
    // so a skin can address the channel and the mixer from the panner.
    EXPECT_EQ(panner().findChildNode(String("channel")), static_cast<IObjectNode*>(channel(kCh1)));
    EXPECT_EQ(panner().findChildNode(String("mixer")), static_cast<IObjectNode*>(tree.mixer));
}

TEST_F(PannerOnHostModel, EffectEditorOpensOnlyForAKnownEffect) {
    IParameter* show = panner().findParameterByTag(DAWAudioPanner::kShowEffectEditorTag);
    ASSERT_NE(show, nullptr);
    // The effect has no class id yet, so the press is refused: the parameter falls back to 0 and
    // the mixer gets no target.
    show->setValue(Variant(1), true);
    EXPECT_EQ(show->getValue().asInt(), 0);
    EXPECT_EQ(tree.mixer->getPanEffectTarget(), nullptr);
    Variant known;
    EXPECT_TRUE(panner().getProperty(known, "hasKnownEffect"));
    EXPECT_EQ(known.asInt(), 0);

    auto* effect = tree.at<ZadavuComponent>("mixer/channel/ch1/panner/effect");
    effect->setInstanceClassUid(
        UID(0x11111111, 0x2222, 0x3333, 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55));
    // Now the press succeeds, yet the parameter reads 0 again. It acts as a push button, and
    // whether the editor is open is told by the mixer's target.
    show->setValue(Variant(1), true);
    EXPECT_EQ(show->getValue().asInt(), 0);
    EXPECT_EQ(tree.mixer->getPanEffectTarget(), &panner());
    tree.deliver();
    tree.commands();
}

TEST_F(PannerOnHostModel, EffectWithoutIdentityClosesTheEditor) {
    auto* effect = tree.at<ZadavuComponent>("mixer/channel/ch1/panner/effect");
    effect->setInstanceClassUid(
        UID(0x11111111, 0x2222, 0x3333, 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55));
    // The editor is open on this panner before the swap, so the null target at the end comes from
    // the new effect, which has no class id.
    tree.mixer->setPanEffectTarget(&panner());
    // The host replaces the effect by one it gives no class.
    ASSERT_TRUE(panner().removeChild(effect));
    ObjectRef<ZadavuComponent> old = adoptRef(effect);
    auto replacement = makeRef<ZadavuComponent>(String("effect"));
    ASSERT_TRUE(panner().addChild(replacement.get()));
    // The panner has taken over this reference, so the local one gives it up without releasing it.
    replacement.detach();
    EXPECT_EQ(tree.mixer->getPanEffectTarget(), nullptr);
}

} // namespace
} // namespace tz
