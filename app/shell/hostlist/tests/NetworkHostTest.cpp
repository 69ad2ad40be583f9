// A host of this machine reached over TCP on 127.0.0.1, as a host of another process is: shown in the host
// list with its icon (only the in-process entry of the same server stays hidden), opened after the delay,
// synchronised with its window shown, and the start page when it goes.
#include "app/shell/hostlist/DAWNetworkManager.h"
#include "app/shell/hostlist/testing/HostListTesting.h"
#include "platform/gui/commands/WindowManager.h"
#include "platform/system/threads/SignalHandler.h"
#include "platform/trunnel/NetworkManager.h"
#include "platform/trunnel/TransportOptions.h"
#include "platform/trunnel/testing/LoopbackSettle.h"
#include "platform/trunnel/testing/NetworkManagerTesting.h"

#include <gtest/gtest.h>

#include <functional>

namespace tz {
namespace {

constexpr const char* kNetworkHostName = "Tessaro/5.0.2 Linux";

class NetworkHost : public test::HostListFixture {
protected:
    void SetUp() override {
        HostListFixture::SetUp();
        TransportOptions options = test::loopbackTransportOptions();
        // The clock is fake: no link may time out while it stands still.
        options.linkTimeoutMs = 3600000;
        options.helloTimeoutMs = 3600000;
        trunnelSetTransportOptions(options);
        start();
        server = &serve(nullptr, kNetworkHostName, "studio-1", "DAW");
        ASSERT_NE(trunnelExportPort(), 0);
        TrunnelServiceRecord record;
        record.name = kNetworkHostName;
        record.category = "DAW";
        record.persistentId = "studio-1";
        entry = trunnelAddRemoteServerForTesting("127.0.0.1", trunnelExportPort(), server->getId(), &record);
        ASSERT_GT(entry, 0);
        ASSERT_TRUE(turnUntil([&] { return host->getNetworkList().findItem(entry) != nullptr; }));
        item = ObjectRef<DAWNetworkItem>(
            DAWNetworkItem::castFrom(host->getNetworkList().findItem(entry)->asUnknown()));
        ASSERT_TRUE(item);
    }
    void TearDown() override {
        item = nullptr;
        HostListFixture::TearDown();
    }

    static bool turnUntil(const std::function<bool()>& done) { return test::turnRouteUntil(done); }

    test::AnnouncedRoot* server = nullptr;
    std::int32_t entry = 0;
    ObjectRef<DAWNetworkItem> item;
};

TEST_F(NetworkHost, IsShownWithItsIconBesideTheHiddenInProcessEntry) {
    EXPECT_EQ(item->getDescription()->getServerContext(), 1);
    EXPECT_TRUE(visible(item.get()));
    EXPECT_EQ(item->getIcon(), theme->getImage("DAWIcon:Tessaro-Linux"));
    DAWNetworkItem* inProcess = itemOf(*server);
    ASSERT_NE(inProcess, nullptr) << "the same server's in-process entry is listed too";
    EXPECT_FALSE(visible(inProcess));
    EXPECT_EQ(inProcess->getIcon(), nullptr);
}

TEST_F(NetworkHost, OpensAfterTheDelayAndSynchronises) {
    item->open();
    EXPECT_EQ(syncStateOf(*item), 1);
    pass(DAWNetworkItem::kOpenDelay - 1);
    EXPECT_EQ(item->getPanel(), nullptr);
    pass(1);
    ASSERT_NE(item->getPanel(), nullptr);
    ASSERT_TRUE(turnUntil([&] { return item->isSynchronized() && windowOpen(*item); }));
    EXPECT_FALSE(item->isOpening());
    EXPECT_GT(log->count("activeDAWItemChanged Tessaro"), 0);
    EXPECT_EQ(server->getRoot().getClientTable().countClients(), 1);
}

TEST_F(NetworkHost, GoingWhileItsWindowIsOpenShowsTheStartPage) {
    item->open();
    pass(DAWNetworkItem::kOpenDelay);
    ASSERT_TRUE(turnUntil([&] { return item->isSynchronized() && windowOpen(*item); }));
    // An entry made by hand is never withdrawn by discovery: the report is given as discovery would.
    host->onServerUnavailable(entry);
    EXPECT_EQ(host->getNetworkList().findItem(entry), nullptr);
    EXPECT_EQ(item->getPanel(), nullptr);
    EXPECT_TRUE(ZorvGetWindowManager().isWindowOpen(DAWNetworkManager::kStartPage));
}

} // namespace
} // namespace tz
