// What a user sees, end to end, with the host model's tree below a client root subscribed to a scripted host
// on the in-process route: a fader drag on the first strip, the host's echo during the drag, the value
// display, and the host moving the client's focus.
#include "app/mixer/DAWChannel.h"
#include "app/mixer/DAWMixer.h"
#include "app/mixer/testing/MixerTesting.h"
#include "audio/displays/meters/MeterDisplayModel.h"
#include "platform/system/core/testing/FakeClock.h"
#include "zadavu/protocol/ParameterPackets.h"
#include "zadavu/views/ChannelInspector.h"
#include "zadavu/views/ValueEditHelper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tz {
namespace {

class MixerEndToEnd : public ::testing::Test {
protected:
    void SetUp() override { tree.root->setSendEditPackets(true); }

    /** The parameter packets the host received, as "code path", in order. */
    std::vector<std::string> paramPackets() {
        tree.deliver();
        std::vector<std::string> list;
        for (const test::ReceivedPacket& packet : tree.server->getReceived()) {
            ParamPacketView view;
            if (!packet.readParam(view)) continue;
            const char code[3] = {static_cast<char>(packet.code() >> 8),
                                  static_cast<char>(packet.code() & 0xFF), 0};
            list.push_back(std::string(code) + " " + std::string(view.path));
        }
        tree.server->clear();
        return list;
    }

    FakeClock clock;
    test::HostMixerTree tree;
};

TEST_F(MixerEndToEnd, FaderDragReachesTheHostAndHoldsTheValueDisplay) {
    DAWChannel* ch1 = tree.channel("mixer/channel/ch1");
    IParameter* volume = ch1->findParameter("volume");
    ASSERT_NE(volume, nullptr);
    ValueEditHelper* display = ch1->getValueEdit();

    volume->beginEdit();
    volume->setNormalized(0.25f, true);
    volume->setNormalized(0.5f, true);
    EXPECT_TRUE(display->isEditing());
    // The host's echo of an older value while the finger is down does not move the fader back.
    ASSERT_TRUE(tree.server->sendParam(makeValuePacket("mixer/channel/ch1/volume", 0, 0.25f),
                                       tree.root->getLocalId()));
    tree.deliver();
    EXPECT_FLOAT_EQ(volume->getNormalized(), 0.5f);
    clock.advance(300);
    volume->endEdit();

    const std::vector<std::string> sent = paramPackets();
    ASSERT_GE(sent.size(), 4u);
    EXPECT_EQ(sent.front(), "PE mixer/channel/ch1/volume");
    EXPECT_EQ(sent.back(), "PE mixer/channel/ch1/volume");
    for (std::size_t i = 1; i + 1 < sent.size(); ++i)
        EXPECT_EQ(sent[i], "PV mixer/channel/ch1/volume") << i;

    // The display stays for 500 ms after the release.
    EXPECT_TRUE(display->isEditing());
    EXPECT_TRUE(display->isAutoEnd());
    EXPECT_EQ(display->getDeadline(), clock.now() + 500);
}

TEST_F(MixerEndToEnd, HostFocusPathMovesTheClientsFocus) {
    ChannelInspector* inspector = tree.mixer->getInspector();
    ASSERT_TRUE(tree.server->sendParam(makeStringPacket("mixer/focus/path", 0, "mixer/channel/ch3"),
                                       tree.root->getLocalId()));
    tree.deliver();
    EXPECT_EQ(DAWChannel::castFrom(inspector->getFocusChannel()), tree.channel("mixer/channel/ch3"));
    // A path that leaves the tree is no focus.
    ASSERT_TRUE(tree.server->sendParam(makeStringPacket("mixer/focus/path", 0, "../mixer/channel/ch2"),
                                       tree.root->getLocalId()));
    tree.deliver();
    EXPECT_EQ(inspector->getFocusChannel(), nullptr);
}

TEST_F(MixerEndToEnd, HostTypeChangeSwitchesTheMeterRange) {
    ASSERT_TRUE(tree.server->sendParam(makeStringPacket("mixer/channel/ch2/type", 0, "AudioOutput"),
                                       tree.root->getLocalId()));
    tree.deliver();
    MeterDisplayModel& meters = tree.channel("mixer/channel/ch2")->getMeterModel();
    EXPECT_EQ(meters.getMinimum(), -60.0f);
    EXPECT_EQ(meters.getMaximum(), 6.0f);
}

} // namespace
} // namespace tz
