// A command bar under a client root and a real server root, on both routes: in-process, and over TCP on
// 127.0.0.1 as a server of another process on this machine.
#include "app/shell/commandbar/CommandComponent.h"
#include "app/shell/commandbar/testing/CommandBarTesting.h"

#include "app/shell/commandbar/CommandBarEditors.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Variant.h"
#include "framework/controls/commandbar/CommandBarModel.h"
#include "framework/controls/commandbar/CommandSelector.h"
#include "framework/controls/commandbar/HostCommandList.h"
#include "framework/controls/itemviews/ItemViews.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/commands/CommandTable.h"
#include "platform/gui/services/HeadlessUI.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/system/threads/SignalHandler.h"
#include "platform/trunnel/NetworkManager.h"
#include "platform/trunnel/TransportOptions.h"
#include "platform/trunnel/testing/LoopbackSettle.h"
#include "platform/trunnel/testing/NetworkManagerTesting.h"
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
    // Accepts whatever category is asked about, so a command the server root offers is not held
    // back and shows up in the list.
    bool checkCommandCategory(const CommandRequest&) override { return true; }
    bool interpretCommand(const CommandRequest& command) override {
        std::string entry = std::string(command.getCategory()) + "/" + command.getName();
        // The arguments are optional. A command without them, or without "Temporary", is recorded
        // as category/name alone, like "Transport/Stop", so the expected strings also show whether
        // the argument survived the trip.
        if (const Attributes* arguments = Attributes::cast(command.invoker)) {
            std::int32_t temporary = 0;
            if (Attributes::getIntValue(*arguments, temporary, "Temporary"))
                entry += " Temporary=" + std::to_string(temporary);
        }
        received.push_back(entry);
        return true;
    }
    // Grows in order of arrival and is not cleared between deliveries, so deliver compares its
    // count with the total since SetUp.
    std::vector<std::string> received;
};

enum class Route { inProcess, network };

class CommandBarEndToEnd : public CommandBarFixture, public ::testing::WithParamInterface<Route> {
protected:
    void SetUp() override {
        CommandBarFixture::SetUp();
        trunnelResetForTesting();
        // Chosen before the server starts, because the port exported further down belongs to the
        // transport that is set up with these options.
        if (GetParam() == Route::network) trunnelSetTransportOptions(loopbackTransportOptions());
        serverRoot = makeRef<ServerRootComponent>();
        host = new HostCommands;
        ASSERT_TRUE(serverRoot->addChild(host));
        server = std::make_unique<RunningServer>(*serverRoot);
        ASSERT_TRUE(server->isStarted());
        // The id the client will subscribe to. In-process it is the server root's own. On the
        // network route it is replaced by the id under which that server is registered again as a
        // remote one at the loopback address, which sends the traffic over TCP.
        std::int32_t serverId = serverRoot->getServerId();
        if (GetParam() == Route::network) {
            const std::uint16_t port = trunnelExportPort();
            ASSERT_NE(port, 0);
            TrunnelServiceRecord record;
            record.name = "Studio";
            record.category = "DAW";
            serverId =
                trunnelAddRemoteServerForTesting("127.0.0.1", port, serverRoot->getServerId(), &record);
            ASSERT_GT(serverId, 0);
            // Waits until the reports about the new server are through, so that the subscription
            // below finds it known.
            trunnelWaitForReportsForTesting();
        }
        client = makeRef<ClientRootComponent>();
        bar = new CommandComponent;
        // The bar joins the client's tree before the subscription starts. From here on the client
        // owns it and the raw pointer is valid only as long as the client.
        ASSERT_TRUE(client->addChild(bar));
        client->subscribe(serverId, 0);
    }
    void TearDown() override {
        client->unsubscribe();
        // Carries the unsubscription to the server while both ends still exist. Only then are they
        // released, the client first and the running server before the root it refers to.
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
        // Bounded so that a command that never arrives ends in a failed comparison instead of a
        // hang. With a count of 0 there is nothing to wait for, and the loop leaves after six
        // rounds, 0 to 5.
        for (int round = 0; round < 400; ++round) {
            if (GetParam() == Route::network) trunnelWaitForPacketsForTesting(1, 25);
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
    // This one bypasses the bar and goes through the global command table. It must reach the same
    // host, which shows that the client routes such commands too, and it arrives with the
    // "Temporary" argument.
    EXPECT_TRUE(ZorvGetCommandTable().interpretCommand("Show", "Toggle Section Playback Mode", nullptr,
                                                       ICommandTable::kExecute));
    deliver(2);
    EXPECT_EQ(host->received,
              (std::vector<std::string>{"Transport/Stop", "Show/Toggle Section Playback Mode Temporary=1"}));
}

/** What a user does in edit mode: a page and a button added, the button's command chosen, renamed and
    recoloured; the bar comes back from "commands.xml" and the button, pressed out of edit mode, reaches
    the host. */
TEST_P(CommandBarEndToEnd, AnEditedButtonSurvivesARestartAndReachesTheHost) {
    // The base fixture has no GUI, but the dialog and the layout view need one, so the test starts
    // it here and takes it down itself at the end.
    ZorvResetGUI();
    ZorvGetGUI().setBackend(std::make_shared<HeadlessBackend>());
    ZorvGetGUI().startup(nullptr);
    registerItemViews();
    ZorvGetHeadlessUI().reset();
    ASSERT_EQ(bar->initialize(nullptr), kResultOk);
    auto commands = makeRef<HostCommandList>();
    commands->addCategory("Transport", "Transport");
    commands->addCommand("Stop", "Stop");
    commands->addCommand("Record", "Record");
    auto advice = makeRef<Attributes>();
    commands->writeTo(*advice);
    bar->adoptHostCommands(*advice);
    ObjectRef<IView> layout = adoptRef(bar->makeView(CommandComponent::kLayoutHelperView, Variant(), Rect()));
    bar->findParameter("editMode")->setValue(Variant(1), true);
    ASSERT_TRUE(bar->isEditMode());

    CommandBarModel& model = *bar->getModel();
    CommandBarItem* root = model.getRoot();
    const auto run = [&](const std::string& name) {
        CommandRequest request;
        request.category = "CommandBar";
        request.name = name.c_str();
        return bar->interpretCommand(request);
    };
    ASSERT_TRUE(run("addGroup:" + root->getChild(root->countChildren() - 1)->getId().toUTF8()));
    // The new page sits just before "Add Page", which remains the last child, hence the count
    // minus 2.
    CommandBarItem* page = root->getChild(root->countChildren() - 2);
    ASSERT_EQ(page->getText("title").toUTF8(), "Page 14");
    ZorvGetHeadlessUI().addReply({"dialog", "Select Command", -1, 0, ""});
    // The page is still empty, so its child 0 is the "+". The new button is inserted before it,
    // and the same index then returns the button.
    ASSERT_TRUE(run("addItem:" + page->getChild(0)->getId().toUTF8()));
    CommandBarItem* button = page->getChild(0);
    auto* dialog = CommandSelector::castFrom(bar->getSelector()->getDialog());
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(dialog->selectCommand("Transport", "Record"));
    // Nothing is expected at the host yet. The call is made for its signal pump, which handles the
    // dialog's confirmation and writes the command to the button.
    deliver();
    ASSERT_EQ(button->getText("commandName").toUTF8(), "Record");

    Component* inspector = bar->findChildComponent(String("inspector"));
    ASSERT_TRUE(inspector->setProperty("item", Variant(button->getId())));
    inspector->findParameter("editTitle")->setValue(Variant(String("Rec!")), true);
    inspector->findParameter("editColor")->setValue(Variant(std::int64_t{0xFF102030}), true);
    bar->findParameter("editMode")->setValue(Variant(0), true); // leaving edit mode saves

    // Stands in for a restart: a second component, outside the client's tree, that can know the
    // edits only from the saved file.
    auto again = makeRef<CommandComponent>();
    ASSERT_EQ(again->initialize(nullptr), kResultOk);
    CommandBarItem* restored = nullptr;
    for (std::int32_t n = 0; n < again->getModel()->getRoot()->countChildren(); ++n)
        if (again->getModel()->getRoot()->getChild(n)->getText("title").toUTF8() == "Page 14")
            restored = again->getModel()->getRoot()->getChild(n)->getChild(0);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->getText("title").toUTF8(), "Rec!");
    EXPECT_EQ(restored->getText("commandCategory").toUTF8(), "Transport");
    EXPECT_EQ(restored->getText("commandName").toUTF8(), "Record");
    EXPECT_EQ(restored->getInteger("color"), std::int64_t{0xFF102030});
    // The title differs from the command's own name "Record" and was typed through the inspector,
    // so the mark for a custom title must be saved with it.
    EXPECT_EQ(restored->getInteger("flags") & 1, 1) << "a custom title";
    again->terminate();

    CommandRequest press;
    press.category = "Transport";
    press.name = "Record";
    // The press uses the bar under the subscribed client, as the second component has no
    // connection to the host.
    press.invoker = static_cast<IScriptable*>(button);
    EXPECT_TRUE(bar->getCommandHandler()->interpretCommand(press));
    deliver(1);
    // Exactly one entry: the commands that added the page and the button were handled by the bar
    // and never routed to the host.
    EXPECT_EQ(host->received, (std::vector<std::string>{"Transport/Record"}));
    bar->terminate();
    // The view is released before its item views are unregistered and the GUI is reset.
    layout.reset();
    unregisterItemViews();
    ZorvResetGUI();
}

// Runs both tests once per route with the same expectations, so a difference between the
// in-process and the TCP path shows up as a failure of one variant.
INSTANTIATE_TEST_SUITE_P(Routes, CommandBarEndToEnd, ::testing::Values(Route::inProcess, Route::network),
                         [](const ::testing::TestParamInfo<Route>& info) {
                             // Googletest allows only letters, digits and underscores in these
                             // names, and they must differ from each other.
                             return std::string(info.param == Route::inProcess ? "in_process" : "network");
                         });

} // namespace
} // namespace tz::test
