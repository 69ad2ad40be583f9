// A control panel and a server root in two processes on 127.0.0.1: the program runs itself again with
// "--serve" as the server process, which announces its root by discovery to this process's discovery port,
// copies every change of its "gain" into "seen" (so that a client's edit comes back as a change of the
// server's own) and ends when its standard input closes.
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "framework/application/components/ParamContainer.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/threads/SignalHandler.h"
#include "platform/trunnel/NetworkManager.h"
#include "platform/trunnel/TransportOptions.h"
#include "platform/trunnel/testing/LoopbackSettle.h"
#include "platform/trunnel/testing/NetworkManagerTesting.h"
#include "platform/trunnel/testing/ServingProcess.h"
#include "zadavu/client/ControlPanel.h"
#include "zadavu/client/testing/ClientTesting.h"
#include "zadavu/core/ZadavuComponent.h"
#include "zadavu/model/testing/ZadavuFormatsStarted.h"
#include "zadavu/network/ServerDescription.h"
#include "zadavu/protocol/MessageAttributes.h"
#include "zadavu/server/ServerComponent.h"
#include "zadavu/server/ServerRootComponent.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tz {
namespace {

using test::InputWatch;
using test::ServingProcess;

constexpr const char* kServiceName = "Two Process Studio/1.0";
/** A safety net for every wait, never the synchronisation itself. */
constexpr std::chrono::milliseconds kBound{20000};
constexpr double kServerGain = 0.25;
constexpr double kPanelGain = 0.75;

IParameter* publish(IParameter* parameter) {
    if (parameter) parameter->setFlag(IParameter::kZadavu, true);
    return parameter;
}

/** The published tree both sides share: "mixer" with "gain" and "seen". */
template <class Part>
bool buildTree(Component& root) {
    auto* mixer = new Part(String("mixer"));
    if (!root.addChild(mixer)) return false;
    return publish(mixer->getParams().addFloat(0, 1, "gain", 1)) &&
           publish(mixer->getParams().addFloat(0, 1, "seen", 2));
}

// ---- the server process ----

int serve(std::uint16_t clientDiscoveryPort) {
    TransportOptions options = test::loopbackTransportOptions();
    options.unicastDestinations = {"127.0.0.1:" + std::to_string(clientDiscoveryPort)};
    trunnelSetTransportOptions(options);

    ObjectRef<ServerRootComponent> root = makeRef<ServerRootComponent>();
    if (!buildTree<ServerComponent>(*root)) return 2;
    IParameter* gain = root->findParameterByPath(String("mixer/gain"));
    IParameter* seen = root->findParameterByPath(String("mixer/seen"));
    if (!gain || !seen) return 2;
    gain->setValue(Variant(kServerGain), false);
    seen->setValue(Variant(kServerGain), false);
    root->initialize(nullptr);

    INetworkManager& nm = *UCGetNetworkManager();
    if (nm.start(0) != kTrunnelOk) return 3;
    TrunnelServiceRecord record;
    record.name = kServiceName;
    record.category = "DAW";
    if (nm.startServer(root->getServerIdAddress(), root.get(), &record, 0, 0) != kTrunnelOk) return 3;

    {
        const InputWatch input;
        // The main thread's run loop; a client's edit of "gain" is answered by a change of "seen".
        while (!input.closed()) {
            trunnelWaitForPacketsForTesting(1, 50);
            ZorvGetSignalHandler().pump();
            nm.idle();
            if (gain->getValue().asDouble() != seen->getValue().asDouble())
                seen->setValue(gain->getValue(), true);
        }
    }
    nm.stopServer(root.get());
    root->setServerId(0);
    root->terminate();
    trunnelResetForTesting();
    return 0;
}

// ---- the panel's process ----

/** The server's entry as discovery reports it (on the transport thread), and its withdrawal. */
class Discovered : public ITrunnelDiscoveryListener {
public:
    void serverAvailable(std::int32_t serverId, const TrunnelServiceRecord* record) override {
        const std::lock_guard lock(mutex);
        if (record->name && std::string(record->name) == kServiceName) available = serverId;
    }
    void serverUnavailable(std::int32_t serverId) override {
        const std::lock_guard lock(mutex);
        if (available && *available == serverId) gone = true;
    }
    void serverChanged(std::int32_t) override {}

    std::optional<std::int32_t> id() {
        const std::lock_guard lock(mutex);
        return available;
    }
    bool isGone() {
        const std::lock_guard lock(mutex);
        return gone;
    }

private:
    std::mutex mutex;
    std::optional<std::int32_t> available;
    bool gone = false;
};

/** Turns the main thread's loop (wait for a packet, deliver, run what is posted, idle) until done holds;
    answers done(). */
bool turnUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + kBound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        trunnelWaitForPacketsForTesting(1, 50);
        ZorvGetSignalHandler().pump();
        UCGetNetworkManager()->idle();
    }
    return true;
}

double valueAt(UniversalComponent& tree, const char* path) {
    IParameter* parameter = tree.findParameterByPath(String(path));
    return parameter ? parameter->getValue().asDouble() : -1;
}

bool near(double a, double b) { return std::fabs(a - b) < 1e-5; }

/** Leaves the transport as it found it however the test ends: no listener or handler of a finished test
    is kept. */
class TransportScope {
public:
    TransportScope(ITrunnelDiscoveryListener& listener, ITrunnelErrorHandler& errors)
        : listener(listener), errors(errors) {
        trunnelResetForTesting();
        TransportOptions options = test::loopbackTransportOptions();
        options.exportServers = false;
        trunnelSetTransportOptions(options);
        UCGetNetworkManager()->addListener(&listener);
        UCGetNetworkManager()->setErrorHandler(&errors);
    }
    ~TransportScope() {
        UCGetNetworkManager()->removeListener(&listener);
        UCGetNetworkManager()->removeErrorHandler(&errors);
        trunnelResetForTesting();
    }
    TransportScope(const TransportScope&) = delete;
    TransportScope& operator=(const TransportScope&) = delete;

private:
    ITrunnelDiscoveryListener& listener;
    ITrunnelErrorHandler& errors;
};

TEST(TwoProcessPanel, FindsSynchronizesEditsAndSeesTheServersEndOnce) {
    Discovered discovered;
    test::ErrorLog errors;
    const TransportScope transport(discovered, errors);
    INetworkManager& nm = *UCGetNetworkManager();
    ASSERT_EQ(nm.start(0), kTrunnelOk);
    ASSERT_NE(trunnelDiscoveryPort(), 0);

    auto panel = makeRef<test::EventRecordingPanel>();
    ASSERT_TRUE(buildTree<ZadavuComponent>(*panel));
    panel->setClientIdentifier(String("two-process panel"));
    ASSERT_FALSE(near(valueAt(*panel, "mixer/gain"), kServerGain)) << "the mirror starts out different";

    ServingProcess server(trunnelDiscoveryPort());
    ASSERT_TRUE(server.running());
    ASSERT_TRUE(turnUntil([&] { return discovered.id().has_value(); }))
        << "the server process is found by discovery";
    const std::int32_t serverId = *discovered.id();
    TrunnelServiceRecord record;
    record.name = kServiceName;
    record.category = "DAW";
    auto entry = makeRef<ServerDescription>();
    ASSERT_TRUE(entry->assign(serverId, nm, record));
    ASSERT_EQ(entry->getServerContext(), 1) << "another process on this machine";
    TrunnelServerInfo info;
    ASSERT_EQ(nm.getServerInfo(&info, serverId), kTrunnelOk);

    // Subscribing brings the server's state.
    ASSERT_EQ(panel->setDevice(entry->asUnknown()), kResultOk);
    ASSERT_TRUE(turnUntil([&] { return panel->getSyncState() == IControlPanel::kSynchronized; }));
    EXPECT_EQ(panel->count("Synchronize"), 1);
    EXPECT_TRUE(near(valueAt(*panel, "mixer/gain"), kServerGain));
    EXPECT_TRUE(near(valueAt(*panel, "mixer/seen"), kServerGain));

    // A user's change goes out as "PV"; the server applies it and answers with a change of its own.
    panel->findParameterByPath(String("mixer/gain"))->setValue(Variant(kPanelGain), true);
    EXPECT_TRUE(turnUntil([&] { return near(valueAt(*panel, "mixer/seen"), kPanelGain); }))
        << "the server applied the edit; seen is " << valueAt(*panel, "mixer/seen");

    // The server process ends: the panel hears of the lost link once.
    server.closeInput();
    EXPECT_EQ(server.exitCode(), 0);
    std::int32_t linkLost = 0;
    std::vector<std::int32_t> codes;
    const auto forward = [&] {
        for (const test::ErrorLog::Report& report : errors.take()) {
            if (report.port != info.port) continue;
            codes.push_back(report.code);
            if (report.code == kTrunnelErrorLinkLost) ++linkLost;
            panel->onNetworkError(report.code);
        }
    };
    EXPECT_TRUE(turnUntil([&] {
        forward();
        return linkLost > 0 && discovered.isGone();
    })) << "the link's end and the withdrawal come";
    // The panel subscribes again at once: to a withdrawn entry (dropped) or to a closed port (refused);
    // neither may count as another loss of the link.
    ZorvGetSignalHandler().pump();
    trunnelWaitForReportsForTesting();
    forward();
    EXPECT_EQ(linkLost, 1) << "codes reported: " << ::testing::PrintToString(codes);
    EXPECT_EQ(panel->count("link lost"), 1);

    panel->disconnect(false);
}

} // namespace
} // namespace tz

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], tz::test::kServeArgument) == 0)
        return tz::serve(static_cast<std::uint16_t>(std::atoi(argv[2])));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
