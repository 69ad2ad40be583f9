// A command bar under a client root and a real server root, on both routes: in-process, and over TCP on
// 127.0.0.1 as a server of another process on this machine.
#include "app/shell/commandbar/CommandComponent.h"
#include "app/shell/commandbar/testing/CommandBarTesting.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Variant.h"
#include "framework/controls/commandbar/CommandBarModel.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/commands/CommandTable.h"
#include "platform/system/SignalHandler.h"
#include "platform/trunnel/NetworkManager.h"
#include "platform/trunnel/testing/LoopbackSettle.h"
#include "zadavu/client/ClientRootComponent.h"
#include "zadavu/server/ServerComponent.h"
#include "zadavu/server/ServerRootComponent.h"
#include "zadavu/server/testing/TestClient.h"
#include "zadavu/server/testing/TestServer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tz::test {
namespace {

/** The host's side: writes down every command the server root routes to it. */
class HostCommands : public ServerComponent {
public:
    HostCommands() : ServerComponent(String("host")) {}
    bool checkCommandCategory(const CommandRequest&) override { return true; }
    bool interpretCommand(const CommandRequest& command) override {
        std::string entry = std::string(command.getCategory()) + "/" + command.getName();
        if (const Attributes* arguments = Attributes::cast(command.invoker)) {
            std::int32_t temporary = 0;
            if (Attributes::getIntValue(*arguments, temporary, "Temporary"))
                entry += " Temporary=" + std::to_string(temporary);
        }
        received.push_back(entry);
        return true;
    }
    std::vector<std::string> received;
};

enum class Route { inProcess, network };

class CommandBarEndToEnd : public CommandBarFixture, public ::testing::WithParamInterface<Route> {
protected:
    void SetUp() override {
        CommandBarFixture::SetUp();
        trunnelResetForTesting();
        if (GetParam() == Route::network) trunnelSetTransportOptions(loopbackTransportOptions());
        serverRoot = makeRef<ServerRootComponent>();
        host = new HostCommands;
        ASSERT_TRUE(serverRoot->addChild(host));
        server = std::make_unique<RunningServer>(*serverRoot);
        ASSERT_TRUE(server->isStarted());
        std::int32_t serverId = serverRoot->getServerId();
        if (GetParam() == Route::network) {
            const std::uint16_t port = trunnelExportPort();
            ASSERT_NE(port, 0);
            TrunnelServiceRecord record;
            record.name = "Studio";
            record.category = "DAW";
            serverId = trunnelAddRemoteServer("127.0.0.1", port, serverRoot->getServerId(), &record);
            ASSERT_GT(serverId, 0);
            trunnelWaitForTransport();
        }
        client = makeRef<ClientRootComponent>();
        bar = new CommandComponent;
        ASSERT_TRUE(client->addChild(bar));
        client->subscribe(serverId, 0);
    }
    void TearDown() override {
        client->unsubscribe();
        deliver();
        client.reset();
        server.reset();
        serverRoot.reset();
        trunnelResetForTesting();
        CommandBarFixture::TearDown();
    }

    /** Delivers until the host heard count commands (bounded: over TCP the transport thread carries
        them). */
    void deliver(std::size_t count = 0) {
        for (int round = 0; round < 400; ++round) {
            if (GetParam() == Route::network) trunnelWaitForPackets(1, 25);
            deliverPackets();
            ZorvGetSignalHandler().pump();
            if (count > 0 && host->received.size() >= count) return;
            if (count == 0 && round > 4) return;
        }
    }

    ObjectRef<ServerRootComponent> serverRoot;
    HostCommands* host = nullptr; // a child of serverRoot
    std::unique_ptr<RunningServer> server;
    ObjectRef<ClientRootComponent> client;
    CommandComponent* bar = nullptr; // a child of client
};

TEST_P(CommandBarEndToEnd, ABarButtonReachesTheServerRootAsInvokeCommand) {
    CommandBarModel& model = *bar->getModel();
    CommandBarItem* group = model.createItem("Group", String("Transport"), nullptr, -1);
    CommandBarItem* button = model.createItem("Button", String("Stop"), group, -1);
    CommandRequest press;
    press.category = "Transport";
    press.name = "Stop";
    press.invoker = static_cast<IScriptable*>(button);
    EXPECT_TRUE(bar->getCommandHandler()->interpretCommand(press));
    EXPECT_TRUE(ZorvGetCommandTable().interpretCommand("Show", "Toggle Section Playback Mode", nullptr,
                                                       ICommandTable::kExecute));
    deliver(2);
    EXPECT_EQ(host->received,
              (std::vector<std::string>{"Transport/Stop", "Show/Toggle Section Playback Mode Temporary=1"}));
}

INSTANTIATE_TEST_SUITE_P(Routes, CommandBarEndToEnd, ::testing::Values(Route::inProcess, Route::network),
                         [](const ::testing::TestParamInfo<Route>& info) {
                             return std::string(info.param == Route::inProcess ? "in_process" : "network");
                         });

} // namespace
} // namespace tz::test
