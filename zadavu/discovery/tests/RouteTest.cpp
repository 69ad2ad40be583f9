// The control panel manager on both routes: the in-process entry of a server of this process, and the
// network entry that reaches the same server over TCP on 127.0.0.1 as a server of another process on this
// machine would be reached. Listing with the host text, opening to a synchronised panel and a shown editor
// window, closing with "Unsubscribe", and the link's loss handed to the panel without a message.
#include "foundation/objects/core/Variant.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/trunnel/TransportOptions.h"
#include "platform/trunnel/testing/LoopbackSettle.h"
#include "platform/trunnel/testing/NetworkManagerTesting.h"
#include "zadavu/discovery/testing/DiscoveryTesting.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace tz {
namespace {

enum class Route { inProcess, network };

std::string routeNameOf(const ::testing::TestParamInfo<Route>& info) {
    return info.param == Route::inProcess ? "InProcess" : "Network";
}

class OnRoute : public test::DiscoveryFixture, public ::testing::WithParamInterface<Route> {
protected:
    bool overTcp() const { return GetParam() == Route::network; }

    void SetUp() override {
        DiscoveryFixture::SetUp();
        if (overTcp()) {
            TransportOptions options = test::loopbackTransportOptions();
            // The clock is fake: no link may time out while it stands still.
            options.linkTimeoutMs = 3600000;
            options.helloTimeoutMs = 3600000;
            trunnelSetTransportOptions(options);
        }
        manager->startDiscovery();
        ASSERT_TRUE(manager->isStarted());
        server = &serve(test::kPanelClass, "Studio/3", "studio-1");
        if (overTcp()) {
            ASSERT_NE(trunnelExportPort(), 0);
            TrunnelServiceRecord record;
            record.name = "Studio/3";
            record.category = "DAW";
            record.classId = test::kPanelClass;
            record.persistentId = "studio-1";
            entry =
                trunnelAddRemoteServerForTesting("127.0.0.1", trunnelExportPort(), server->getId(), &record);
            ASSERT_GT(entry, 0);
        } else {
            entry = server->getId();
        }
        ASSERT_TRUE(turnUntil([&] { return manager->getNetworkList().findItem(entry) != nullptr; }));
        item = ObjectRef<ControlPanelItem>(
            ControlPanelItem::castFrom(manager->getNetworkList().findItem(entry)->asUnknown()));
    }
    void TearDown() override {
        item = nullptr;
        DiscoveryFixture::TearDown();
    }

    static bool turnUntil(const std::function<bool()>& done) { return test::turnRouteUntil(done); }
    bool shown() const {
        return item->hasWindow() && ZorvGetWindowManager().isWindowShown(item->getWindowId().c_str());
    }

    test::AnnouncedRoot* server = nullptr;
    std::int32_t entry = 0;
    ObjectRef<ControlPanelItem> item;
};

TEST_P(OnRoute, TheEntryIsListedWithItsHostText) {
    const ServerDescription& description = *item->getDescription();
    EXPECT_EQ(description.getServerContext(), overTcp() ? 1 : 2);
    String host;
    item->findParameterByTag(NetworkItem::kHostNameTag)->getString(host);
    // An entry added by hand has no host name: its address stands alone.
    const std::string name = description.getHostName().toUTF8();
    const std::string expected = !overTcp() ? name : name.empty() ? "127.0.0.1" : name + " (127.0.0.1)";
    EXPECT_EQ(host.toUTF8(), expected);
    EXPECT_EQ(description.getName().toUTF8(), "Studio");
    EXPECT_EQ(description.getVersion().toUTF8(), "3");
}

TEST_P(OnRoute, OpeningSynchronisesThePanelAndShowsTheEditorAndClosingUnsubscribes) {
    item->open();
    ASSERT_NE(item->getPanel(), nullptr);
    ASSERT_TRUE(turnUntil([&] { return item->isSynchronized() && shown(); }));
    EXPECT_EQ(server->getRoot().getClientTable().countClients(), 1);
    EXPECT_EQ(item->findParameterByTag(ControlPanelItem::kOpenWindowTag)->getValue().asInt(), 1);

    item->close(true);
    EXPECT_FALSE(item->hasWindow());
    EXPECT_TRUE(turnUntil([&] { return server->getRoot().getClientTable().countClients() == 0; }))
        << "\"Unsubscribe\" arrived";
}

TEST_P(OnRoute, AStoppedServerHandsTheLinkLossToThePanelWithoutAMessage) {
    item->open();
    ASSERT_TRUE(turnUntil([&] { return item->isSynchronized(); }));
    const ObjectRef<IControlPanel> held(item->getPanel()); // the panel outlives its item's removal here
    test::TestPanel* panel = test::TestPanel::of(held.get());
    ASSERT_NE(panel, nullptr);

    server->stop();
    ASSERT_TRUE(turnUntil(
        [&] { return !panel->errors.empty() || manager->getNetworkList().findItem(entry) == nullptr; }));
    if (overTcp()) {
        // A network entry made by hand is never withdrawn: the panel hears the loss and subscribes again.
        EXPECT_EQ(panel->errors.front(), kTrunnelErrorLinkLost);
        EXPECT_NE(manager->getNetworkList().findItem(entry), nullptr);
        EXPECT_EQ(manager->findParameterByTag(NetworkPresentationManager::kErrorStateTag)->getValue().asInt(),
                  0)
            << "a server of this machine shows no connectivity message";
        item->close(false);
    } else {
        EXPECT_EQ(manager->getNetworkList().findItem(entry), nullptr) << "withdrawn: the item is gone";
        EXPECT_EQ(item->getPanel(), nullptr);
        EXPECT_EQ(held->getSyncState(), IControlPanel::kNotConnected);
    }
}

INSTANTIATE_TEST_SUITE_P(Routes, OnRoute, ::testing::Values(Route::inProcess, Route::network), routeNameOf);

} // namespace
} // namespace tz
