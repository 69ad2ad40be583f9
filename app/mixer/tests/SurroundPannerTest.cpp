// The surround panner mirror on the host model's tree: where the channels sit, the format line, the
// notifications, solo and reset, the displays it makes (one rebuilt away under its display), and a drag
// in its pan view reaching the host.
#include "app/mixer/DAWAudioPanner.h"
#include "app/mixer/DAWSurroundPanner.h"
#include "app/mixer/testing/MixerTesting.h"
#include "audio/displays/panners/SurroundPanChannelDetailsIcon.h"
#include "audio/displays/panners/SurroundPanDisplay.h"
#include "foundation/objects/attributes/Attributes.h"
#include "platform/gui/graphics/testing/RecordingPort.h"
#include "platform/gui/views/ViewController.h"
#include "zadavu/model/ComponentModel.h"
#include "zadavu/protocol/ParameterPackets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace tz {
namespace {

// Tests the client's surround panner without a running server, on a component tree whose server
// end merely collects the packets sent to it. Each test begins with surround(), which sets the two
// speaker formats on the audio panner and then rebuilds the effect below it as a surround panner.
// From there parameters are set as the host would, through hostSets(), or by the panner's own
// methods and displays. Results are read from the computed positions, the properties, the recorded
// signals, the recorded drawing calls, or the packets collected after tree.deliver().
constexpr const char* kSurroundClass = "{EC794EDD-7518-4D2A-A7DD-B12295B84C4C}";
constexpr const char* kPanner = "mixer/channel/ch1/panner";
// Radians in one degree. The angle parameters hold degrees, while the panner's getters, setters
// and channel positions use radians, so the tests convert between them.
constexpr float kDegree = 0.017453294f;

class SurroundPannerTest : public ::testing::Test {
protected:
    // The host's models, as the host client registers them: a mutable child is rebuilt from its template.
    // The views are made on the headless GUI.
    void SetUp() override {
        test::startMixerGui(gui, backend);
        // The tree is a member and already built by now; the model is registered for the rebuilds
        // that the tests ask for later.
        ComponentModelRegistry::instance().add(test::HostMixerTree::model(true));
    }
    // Views are local to the tests and gone by now, but the tree is a member and is destroyed only
    // after this has run.
    void TearDown() override {
        ComponentModelRegistry::instance().removeAll();
        test::stopMixerGui();
    }
    /** The control of a view the panner made. */
    template <class T>
    static T* controlOf(IView* view) {
        // The controller host is held just for the lookup. The control returned is a bare pointer,
        // valid only as long as the caller keeps the view.
        auto host = view ? adoptRef(tz::queryInterface<IViewControllerHost>(view)) : nullptr;
        return host ? unknown_cast<T>(host->getController()) : nullptr;
    }

    DAWAudioPanner* audioPanner() const { return tree.at<DAWAudioPanner>(kPanner); }

    /** Sets the panner's formats as the host does and makes its effect a surround panner. */
    DAWSurroundPanner* surround(const char* input, const char* output) {
        // The formats come before the rebuild, so that they are already in place above the effect
        // when the new panner is made.
        setFormats(input, output);
        auto* effect = tree.at<ZadavuComponent>("mixer/channel/ch1/panner/effect");
        if (!effect) return nullptr;
        auto state = makeRef<Attributes>();
        Attributes::setStringValue(*state, "classId", kSurroundClass);
        // The result belongs to the tree. A panner from an earlier call may no longer be in the
        // tree after another rebuild, so callers take the new pointer each time.
        ZadavuComponent* made = tree.root->rebuildForClass(*effect, *state);
        return made ? unknown_cast<DAWSurroundPanner>(made->asUnknown()) : nullptr;
    }
    void setFormats(const char* input, const char* output) {
        DAWAudioPanner* panner = audioPanner();
        if (IParameter* in = panner->findParameterByTag(DAWAudioPanner::kInputSpeakerFormatTag))
            in->fromString(String(input), false);
        if (IParameter* out = panner->findParameterByTag(DAWAudioPanner::kOutputSpeakerFormatTag))
            out->fromString(String(output), false);
        // Brings the formats up to date with both texts before returning, since tests read channel
        // counts and the format line straight afterwards.
        panner->updateSpeakerFormats();
    }
    // Writes the parameter itself, not through setters such as setAzimuth(), and in the
    // parameter's own unit: 50 on the azimuth tag means 50 degrees. A tag the panner does not have
    // is ignored.
    static void hostSets(DAWSurroundPanner& panner, std::int32_t tag, double value) {
        if (IParameter* parameter = panner.findParameterByTag(tag))
            parameter->setValue(Variant(value), false);
    }
    static std::vector<float> azimuthsOf(DAWSurroundPanner& panner) {
        std::vector<float> degrees;
        // Rounding to a tenth of a degree removes the noise of the radian conversion, so the
        // result can be compared exactly with whole numbers: 0.5235988 radians is about 30.0
        // degrees, times 10 rounds to 300, and back to 30.
        for (std::int32_t i = 0; i < panner.getPositionCount(); ++i)
            degrees.push_back(std::round(panner.getPosition(i).azimuth / kDegree * 10) / 10);
        return degrees;
    }

    IGUI& gui = ZorvGetGUI();
    std::shared_ptr<HeadlessBackend> backend = std::make_shared<HeadlessBackend>();
    test::HostMixerTree tree;
};

TEST_F(SurroundPannerTest, TheEffectBecomesASurroundPannerWithItsSpeakerChannels) {
    DAWSurroundPanner* panner = surround("Stereo", "5.1");
    ASSERT_NE(panner, nullptr);
    EXPECT_EQ(panner->countInputChannels(), 2);
    EXPECT_EQ(panner->countSpeakers(), 6);
    EXPECT_EQ(panner->getChannelLabel(1).toUTF8(), "R");
    void* other = nullptr;
    ASSERT_EQ(panner->queryInterface(ISurroundPanner::kOtherIID, &other), kResultOk);
    // The void pointer is compared with the panner cast to that very base, because other bases of
    // the same object can lie at other addresses.
    EXPECT_EQ(other, static_cast<ISurroundPanner*>(panner));
    // Gives back the reference that queryInterface() added for the pointer it handed out.
    panner->release();
}

TEST_F(SurroundPannerTest, ChannelPositionsFollowDirectionSpreadAndLayouts) {
    // Azimuth and altitude are in degrees; spread is a factor on the width. On 5.1 the stereo pair
    // sits at -30 and 30, so a spread of 0.5 gives -15 and 15, but 2 gives -90 and 90, not 60.
    // With a stereo output and azimuth 80 the pair would fall on 50 and 110, and the second is
    // held at 90. In the last row the first pair and channels 4 and 5 move to the 30 and 110
    // degrees of the 5.1 output, while the later channels keep the angles of the 7.1.4 row.
    const struct {
        const char* name;
        const char* input;
        const char* output;
        double azimuth, spread, altitude;
        std::vector<float> azimuths;
        float firstElevation;
    } cases[] = {
        {"stereo on 5.1 sits on the output's L and R", "Stereo", "5.1", 0, 1, 0, {-30, 30}, 0},
        {"half the spread, half the width", "Stereo", "5.1", 0, 0.5, 0, {-15, 15}, 0},
        {"a negative spread swaps the sides", "Stereo", "5.1", 0, -1, 0, {30, -30}, 0},
        {"spread 2 reaches the sides", "Stereo", "5.1", 0, 2, 0, {-90, 90}, 0},
        {"mono sits at the direction, spread or not", "Mono", "5.1", 40, 2, 30, {40}, 0},
        {"a stereo output limits to the front half", "Stereo", "Stereo", 80, 1, 0, {50, 90}, 0},
        {"7.1.4 lifts its top channels",
         "7.1.4",
         "7.1.4",
         0,
         1,
         30,
         {-45, 45, 0, 0, -135, 135, -85, 85, -45, 45, -135, 135},
         30},
        {"a flat output keeps every channel on the horizon, at its own speakers",
         "7.1.4",
         "5.1",
         0,
         1,
         30,
         {-30, 30, 0, 0, -110, 110, -85, 85, -45, 45, -135, 135},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DAWSurroundPanner* panner = surround(c.input, c.output);
        ASSERT_NE(panner, nullptr);
        // Each row sets all three parameters, so no value is carried over from the row before.
        hostSets(*panner, DAWSurroundPanner::kAzimuthTag, c.azimuth);
        hostSets(*panner, DAWSurroundPanner::kSpreadTag, c.spread);
        hostSets(*panner, DAWSurroundPanner::kAltitudeTag, c.altitude);
        // Computes the positions here and now, so that the checks below do not depend on a later
        // update.
        panner->computeChannelPositions();
        // Comparing whole lists checks the number of channels too: 1 for mono, 2 for stereo and 12
        // for 7.1.4.
        EXPECT_EQ(azimuthsOf(*panner), c.azimuths);
        // A failed comparison above does not stop the test, so position 0 is read only when there
        // is one.
        if (panner->getPositionCount() > 0) {
            EXPECT_NEAR(panner->getPosition(0).elevation / kDegree, c.firstElevation, 1e-3);
        }
    }
}

TEST_F(SurroundPannerTest, TheFormatLineAndAnUnknownInput) {
    DAWSurroundPanner* panner = surround("Stereo", "5.1");
    ASSERT_NE(panner, nullptr);
    String text;
    panner->findParameterByTag(DAWSurroundPanner::kFormatInfoTag)->getString(text);
    EXPECT_EQ(text.toUTF8(), "Stereo \xE2\x9E\x94 5.1");
    // An input name that is not a known format leaves the part before the arrow empty, with its
    // space kept, and yields no channels and no positions. The output side is still shown.
    setFormats("Surround", "5.1");
    panner->findParameterByTag(DAWSurroundPanner::kFormatInfoTag)->getString(text);
    EXPECT_EQ(text.toUTF8(), " \xE2\x9E\x94 5.1");
    EXPECT_EQ(panner->countInputChannels(), 0);
    EXPECT_EQ(panner->getPositionCount(), 0);
}

TEST_F(SurroundPannerTest, AFormatChangeTellsPropertiesAtOnceAndTheDisplaysLater) {
    DAWSurroundPanner* panner = surround("Stereo", "5.1");
    ASSERT_NE(panner, nullptr);
    // Lets everything the setup queued run out, so that the recorder sees only the change made
    // below.
    tree.deliver();
    test::SignalRecorder recorder(panner->asUnknown());
    // The host changes the output format: the audio panner tells its subtree.
    audioPanner()
        ->findParameterByTag(DAWAudioPanner::kOutputSpeakerFormatTag)
        ->fromString(String("7.1.4"), false);
    // The format line changed (a parameter of its own: displays at once), then the properties in order.
    EXPECT_EQ(recorder.take(),
              (std::vector<std::string>{"displayParamsChanged", "propertyChanged:useAltitude",
                                        "propertyChanged:hasCenterSpeaker", "propertyChanged:canSendLfe",
                                        "propertyChanged:hasOutputLfe", "propertyChanged:isMultiChannel"}));
    // The second display signal is deferred: it was not in the list above and arrives only with
    // this pump. The first take() emptied the recorder, so the late signal stands alone.
    ZorvGetSignalHandler().pump();
    EXPECT_EQ(recorder.take(), std::vector<std::string>{"displayParamsChanged"});
    Variant value;
    // The change from 5.1 to 7.1.4 adds top speakers, which is why altitude is now in use.
    ASSERT_TRUE(panner->getProperty(value, "useAltitude"));
    EXPECT_EQ(value.asInt(), 1);
}

TEST_F(SurroundPannerTest, SoloResetAndSpeakerStates) {
    DAWSurroundPanner* panner = surround("Stereo", "5.1");
    ASSERT_NE(panner, nullptr);
    // The result tells whether the speaker is soloed after the call: true when the others were
    // muted, false when a repeated call opened them all again.
    EXPECT_TRUE(panner->soloSpeaker(2));
    for (std::int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(panner->isSpeakerMuted(i), i != 2) << i;
    EXPECT_FALSE(panner->soloSpeaker(2)); // all others muted already: everything opens
    for (std::int32_t i = 0; i < 6; ++i)
        EXPECT_FALSE(panner->isSpeakerMuted(i)) << i;
    // Being enabled is separate from being muted: speaker 3 was just seen to be unmuted and still
    // does not count as enabled.
    EXPECT_FALSE(panner->isSpeakerEnabled(3)); // the LFE
    hostSets(*panner, DAWSurroundPanner::kDisableCenterTag, 1);
    EXPECT_FALSE(panner->isSpeakerEnabled(2));
    EXPECT_FALSE(panner->isSpeakerMuted(40)); // beyond the channels: nothing
    // With 6 speakers, index 40 is out of range for writing as well; the call only has to return
    // without touching anything.
    panner->setSpeakerMuted(40, true);

    // Edit mode 1 is Balance, so the reset takes only that mode's azimuth and amount back to 0.
    // The azimuth of Pan mode stays at 50 degrees, about 0.873 radians.
    hostSets(*panner, DAWSurroundPanner::kEditModeTag, 1);
    hostSets(*panner, DAWSurroundPanner::kAzimuthTag, 50);
    hostSets(*panner, DAWSurroundPanner::kBalanceAzimuthTag, 50);
    hostSets(*panner, DAWSurroundPanner::kBalanceAmountTag, 0.5);
    panner->resetToDefaults();
    EXPECT_FLOAT_EQ(panner->getBalanceAzimuth(), 0);
    EXPECT_FLOAT_EQ(panner->getBalanceAmount(), 0);
    EXPECT_NEAR(panner->getAzimuth(), 50 * kDegree, 1e-5); // not the Balance mode's
}

TEST_F(SurroundPannerTest, AnglesWrapAndBadValuesAreRefused) {
    DAWSurroundPanner* panner = surround("Stereo", "5.1");
    ASSERT_NE(panner, nullptr);
    // Angles are kept within half a turn to either side: 190 - 360 = -170.
    panner->setAzimuth(190 * kDegree);
    EXPECT_NEAR(panner->getAzimuth(), -170 * kDegree, 1e-4);
    // At this size neighbouring floats lie far more than a full turn apart, so no particular angle
    // can be expected, only a finite one.
    panner->setAzimuth(1e30f);
    EXPECT_TRUE(std::isfinite(panner->getAzimuth()));
    panner->setAzimuth(NAN);
    EXPECT_FLOAT_EQ(panner->getAzimuth(), 0);
    // A bad spread is refused in another way than a bad azimuth: the former value stays, whereas
    // NaN turned the azimuth into 0.
    const float spread = panner->getSpread();
    panner->setSpread(INFINITY);
    EXPECT_FLOAT_EQ(panner->getSpread(), spread);
    // This NaN comes in through the parameter instead of setSpread(), and the computed positions
    // have to stay finite all the same.
    hostSets(*panner, DAWSurroundPanner::kSpreadTag, NAN);
    panner->computeChannelPositions();
    for (std::int32_t i = 0; i < panner->getPositionCount(); ++i)
        EXPECT_TRUE(std::isfinite(panner->getPosition(i).azimuth));
}

TEST_F(SurroundPannerTest, SelectingAChannelNamesItsSpeaker) {
    DAWSurroundPanner* panner = surround("Stereo", "5.1");
    ASSERT_NE(panner, nullptr);
    panner->selectChannel(1);
    String text;
    panner->findParameterByTag(DAWSurroundPanner::kFocusSpeakerNameTag)->getString(text);
    EXPECT_EQ(text.toUTF8(), "Right");
    // Index -1 stands for no selection: it empties the speaker's name, and the property reports -1
    // unchanged.
    panner->selectChannel(-1);
    panner->findParameterByTag(DAWSurroundPanner::kFocusSpeakerNameTag)->getString(text);
    EXPECT_EQ(text.toUTF8(), "");
    Variant value;
    ASSERT_TRUE(panner->getProperty(value, "selectedChannel"));
    EXPECT_EQ(value.asInt(), -1);
}

TEST_F(SurroundPannerTest, AnEffectRebuiltUnderItsDisplaysLeavesNothingDangling) {
    DAWSurroundPanner* panner = surround("Stereo", "5.1");
    ASSERT_NE(panner, nullptr);
    ObjectRef<IView> icon = adoptRef(panner->makeView("ChannelDetailsIcon", Variant(), Rect(0, 0, 24, 24)));
    ObjectRef<IView> pan = adoptRef(panner->makeView("PanView", Variant(), Rect(0, 0, 200, 200)));
    ASSERT_TRUE(icon);
    ASSERT_TRUE(pan);
    // Both controls are borrowed from their views. panControl must not be used once pan is cleared
    // below, while icon keeps iconControl valid to the end.
    auto* iconControl = controlOf<SurroundPanChannelDetailsIcon>(icon.get());
    auto* panControl = controlOf<SurroundPanDisplay>(pan.get());
    ASSERT_NE(iconControl, nullptr);
    ASSERT_NE(panControl, nullptr);
    // There is no window to attach the view to, so the control is attached by hand.
    panControl->onAttached(nullptr);
    EXPECT_NE(iconControl->getModel(), nullptr);
    // The host gives the effect another class while the editor is open.
    auto* effect = tree.at<ZadavuComponent>("mixer/channel/ch1/panner/effect");
    auto state = makeRef<Attributes>();
    Attributes::setStringValue(*state, "classId", "{725CFBBB-1E41-48C9-85F3-869AFB98EF8B}");
    // After this the old panner is out of the tree and lives only through the pan view, so the
    // local panner pointer must not be used once that view is gone.
    tree.root->rebuildForClass(*effect, *state);
    auto port = makeRef<test::RecordingPort>();
    ViewEvent event;
    event.port = port.get();
    event.rect = Rect(0, 0, 200, 200);
    // The pan view keeps its panner: it still draws, out of the tree (no formats, no channels).
    panControl->draw(event);
    EXPECT_TRUE(port->callsOf({"drawText"}).empty());
    // Once the pan view goes, so does the old panner; the icon, which does not own it, draws nothing of it.
    pan = nullptr;
    EXPECT_EQ(iconControl->getModel(), nullptr);
    // Forgets what the pan view drew, so the check below sees only the icon's calls.
    port->clear();
    iconControl->draw(event);
    EXPECT_TRUE(port->callsOf({"drawText", "drawEllipse"}).empty());
}

TEST_F(SurroundPannerTest, ADragInThePanViewReachesTheHostAsOneEditPerParameter) {
    // The beginning and end of each edit are then sent as packets of their own, which are counted
    // below.
    tree.root->setSendEditPackets(true);
    DAWSurroundPanner* panner = surround("Stereo", "5.1");
    ASSERT_NE(panner, nullptr);
    // Packets left from the setup are delivered and then dropped, so the counts below belong to
    // the drag alone.
    tree.deliver();
    tree.server->clear();
    ObjectRef<IView> view = adoptRef(panner->makeView("PanView", Variant(), Rect(0, 0, 200, 200)));
    auto* display = controlOf<SurroundPanDisplay>(view.get());
    ASSERT_NE(display, nullptr);
    const MouseEvent down = MouseEvent::make(MouseEvent::kDown, Point(150, 100), kLeftButton | kShiftKey);
    ObjectRef<IMouseHandler> handler = adoptRef(display->createMouseHandler(down));
    ASSERT_TRUE(handler);
    handler->begin(down);
    handler->track(MouseEvent::make(MouseEvent::kMove, Point(170, 140), kLeftButton | kShiftKey), kMoveMoved);
    handler->track(MouseEvent::make(MouseEvent::kMove, Point(190, 160), kLeftButton | kShiftKey), kMoveMoved);
    handler->end(MouseEvent::make(MouseEvent::kUp, Point(190, 160), 0), false);
    // The whole drag is queued and delivered in one go here, with no delivery between the moves.
    tree.deliver();
    std::vector<std::string> edits, values;
    for (const test::ReceivedPacket& packet : tree.server->getReceived()) {
        ParamPacketView param;
        // Packets that do not carry a parameter are passed over.
        if (!packet.readParam(param)) continue;
        const std::string path(param.path);
        // The packet code holds two characters in 16 bits, the first in the high byte: 0x5045
        // splits into 0x50 and 0x45, which read PE, the code of an edit's beginning or end. Other
        // parameter packets are counted as values.
        const char code[3] = {static_cast<char>(packet.code() >> 8), static_cast<char>(packet.code() & 0xFF),
                              0};
        (std::string(code) == "PE" ? edits : values).push_back(path);
    }
    const std::string base = "mixer/channel/ch1/panner/effect/";
    // Pan mode: one begin and one end for each of azimuth, altitude, size and spread.
    for (const char* name : {"azimuth", "altitude", "size", "spread"})
        EXPECT_EQ(std::count(edits.begin(), edits.end(), base + name), 2) << name;
    // Four parameters with a begin and an end each make 8, so the total also rules out an edit on
    // any other parameter.
    EXPECT_EQ(edits.size(), 8u);
    EXPECT_FALSE(values.empty());
    // The number of values is left open; what matters is that some came and that they belong to
    // azimuth or size, the two this drag changes.
    for (const std::string& path : values)
        EXPECT_TRUE(path == base + "azimuth" || path == base + "size") << path;
}

TEST_F(SurroundPannerTest, ASpeakerClickMutesItsChannelAtTheHost) {
    DAWSurroundPanner* panner = surround("Stereo", "5.1");
    ASSERT_NE(panner, nullptr);
    tree.deliver();
    tree.server->clear();
    ObjectRef<IView> view = adoptRef(panner->makeView("PanView", Variant(), Rect(0, 0, 200, 200)));
    auto* display = controlOf<SurroundPanDisplay>(view.get());
    ASSERT_NE(display, nullptr);
    Point at;
    float azimuth = 0;
    ASSERT_TRUE(display->speakerToPoint(1, at, azimuth));
    MouseEvent press = MouseEvent::make(MouseEvent::kDown, at, kLeftButton);
    display->onMouseDown(press);
    // The panner itself is muted at once, before anything is delivered; the packet for the host is
    // looked for only after the delivery below.
    EXPECT_TRUE(panner->isSpeakerMuted(1));
    tree.deliver();
    bool sent = false;
    for (const test::ReceivedPacket& packet : tree.server->getReceived()) {
        ParamPacketView param;
        // The path is read only after readParam() has succeeded, because it has no meaning for
        // other packets. The test looks for the mute parameter's path alone and does not check the
        // value sent.
        if (packet.readParam(param) &&
            std::string(param.path) == "mixer/channel/ch1/panner/effect/channel1/speakerMute")
            sent = true;
    }
    EXPECT_TRUE(sent);
}

} // namespace
} // namespace tz
