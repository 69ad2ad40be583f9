// A program that is a server and nothing else: it links the server library alone, and the build checks
// that its link line holds no GUI library beyond the ones the server still reaches
// (zadavu/server/CMakeLists.txt).
#include "framework/application/parameters/FloatParam.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/testing/FakeClock.h"
#include "platform/trunnel/NetworkManager.h"
#include "zadavu/protocol/PacketHeader.h"
#include "zadavu/protocol/ParameterPackets.h"
#include "zadavu/server/ServerRootComponent.h"
#include "zadavu/server/testing/TestClient.h"
#include "zadavu/server/testing/TestServer.h"

#include <gtest/gtest.h>

namespace tz {
namespace {

TEST(ServerOnly, AnswersAClientOverTheInProcessRoute) {
    trunnelResetForTesting();
    {
        FakeClock clock;
        auto root = makeRef<ServerRootComponent>();
        FloatParam* gain = test::addPublished<FloatParam>(*root, "gain");
        test::RunningServer server(*root);
        ASSERT_TRUE(server.isStarted());

        test::TestClient client;
        ASSERT_TRUE(client.subscribe(server.getId()));
        test::deliverPackets();
        EXPECT_EQ(root->countClients(), 1);
        client.clear();

        ASSERT_TRUE(client.sendParam(makeValuePacket("gain", 0, 0.25f), server.getId()));
        test::deliverPackets();
        EXPECT_FLOAT_EQ(gain->getNormalized(), 0.25f);
        ASSERT_EQ(client.countCode(PacketCode::kParamValue), 1) << "the value comes back to the sender";
        ParamPacketView view;
        ASSERT_TRUE(client.getReceived()[0].readParam(view));
        EXPECT_EQ(view.path, "gain");
        EXPECT_FLOAT_EQ(view.value, 0.25f);
    }
    trunnelResetForTesting();
}

} // namespace
} // namespace tz
