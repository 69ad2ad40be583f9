// A program that is a server and nothing else: it links the server library alone, and the build checks
// that its link line holds no GUI library (zadavu/server/CMakeLists.txt).
#include "framework/application/parameters/FloatParam.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/core/testing/FakeClock.h"
#include "platform/system/threads/testing/MainWaitRoad.h"
#include "platform/trunnel/testing/NetworkManagerTesting.h"
#include "platform/uibase/IdleTasks.h"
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
        EXPECT_EQ(root->getClientTable().countClients(), 1);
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

// No GUI runs the loop here: the program runs the idle task list itself, and the server's time-outs follow.
TEST(ServerOnly, DropsASilentClientOnTheIdlePassesTheProgramRuns) {
    trunnelResetForTesting();
    {
        FakeClock clock;
        auto root = makeRef<ServerRootComponent>();
        test::RunningServer server(*root);
        ASSERT_TRUE(server.isStarted());
        test::TestClient client;
        ASSERT_TRUE(client.subscribe(server.getId()));
        test::deliverPackets();
        ASSERT_NE(root->getClientTable().findClient(client.getId()), nullptr);

        root->getIdleClient().start(50);
        IdleTaskList& idle = ZorvGetIdleTasks();
        for (std::int64_t elapsed = 0; elapsed < 7000; elapsed += 500) {
            clock.advance(500);
            idle.runPass();
        }
        EXPECT_EQ(root->getClientTable().findClient(client.getId()), nullptr)
            << "silent for more than six seconds";
        root->getIdleClient().stop();
        EXPECT_EQ(idle.count(), 0);
    }
    trunnelResetForTesting();
}

// make test runs this program on each road of the main thread's wait: the one taken is the one the run
// asks for.
TEST(MainWaitRoad, IsTheOneThisRunAsksFor) {
    EXPECT_STREQ(test::mainWaitRoadName(test::mainWaitRoadTaken()),
                 test::mainWaitRoadName(test::expectedMainWaitRoad()));
}

} // namespace
} // namespace tz
