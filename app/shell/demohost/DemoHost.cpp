#include "app/shell/demohost/DemoHost.h"

#include "app/shell/demo/DAWDemoComponent.h"
#include "app/shell/demo/DemoStartUp.h"
#include "app/shell/demohost/DemoHostOptions.h"
#include "foundation/objects/kernel/Kernel.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/StopSignals.h"
#include "platform/system/threads/MainThread.h"
#include "platform/trunnel/NetworkManager.h"
#include "platform/trunnel/TransportOptions.h"
#include "zadavu/builder/ZadavuStartUp.h"
#include "zadavu/protocol/NetworkReports.h"

#include <signal.h>

#include <cstdio>
#include <memory>
#include <string>

namespace tz {

namespace {

constexpr const char* kProgram = "zadavu-demohost";

int fail(int code, const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", kProgram, text.c_str());
    return code;
}

/** Ends the network route as the run returns, whichever way: its thread must not write to links while
    main returns and the statics go. */
struct RouteEnd {
    RouteEnd() = default;
    RouteEnd(const RouteEnd&) = delete;
    RouteEnd& operator=(const RouteEnd&) = delete;
    ~RouteEnd() { trunnelShutDown(); }
};

} // namespace

int runDemoHost(const DemoHostOptions& options) {
    TZ_ASSERT_MAIN_THREAD();
    registerZadavuFormats();
    registerDemoClasses();
    StopSignals signals([] { ZorvGetGUI().quit(0); });
    // Clients coming and going are no news for the user: the lines only on request, as in the program.
    filterNetworkReports();
    trunnelSetTransportOptions(options.toTransportOptions());
    const RouteEnd routeEnd;
    INetworkManager& network = *UCGetNetworkManager();
    if (const std::int32_t started = network.start(0); started != kTrunnelOk) {
        // A host nobody can discover serves nobody: say which port and how to pick another.
        std::string why = started == kTrunnelDiscoveryUnavailable ? trunnelDiscoveryFailure() : std::string();
        if (why.empty()) why = "UDP port " + std::to_string(options.discoveryPort) + " is not usable";
        return fail(1, "discovery did not start: " + why + "; another port: --discovery-port PORT");
    }
    const std::uint16_t exportPort = trunnelExportPort();
    if (exportPort == 0)
        return fail(2,
                    "--listen: cannot listen on " + hostAndPortText(options.listenAddress, options.tcpPort));

    IGUI& gui = ZorvGetGUI();
    gui.setBackend(std::make_shared<HeadlessBackend>());
    gui.startup(nullptr);
    Kernel::instance().startup();

    const ObjectRef<DAWDemoComponent> demo = makeRef<DAWDemoComponent>();
    if (!demo->isBuilt()) return fail(1, "the host model \"Corvane\" could not be built");
    demo->getClientTable().setLimits(options.toServerLimits());
    demo->initialize(nullptr);
    if (demo->getServerId() == 0) {
        demo->terminate();
        return fail(1, "the demo could not start serving");
    }

    std::printf("%s: serving \"%s\" on TCP %s\n", kProgram, DAWDemoComponent::kServiceName,
                hostAndPortText(options.listenAddress, exportPort).c_str());
    std::printf("%s: discovery on UDP port %u\n", kProgram, static_cast<unsigned>(trunnelDiscoveryPort()));
    std::fflush(stdout);
    std::fprintf(stderr, "%s: warning: %s\n", kProgram,
                 listenWarning(options.listenAddress, exportPort).c_str());

    signals.attach();
    gui.run();
    signals.detach();

    demo->terminate();
    network.stop();
    // Every link, the ones of peers that never subscribed too, closes before the objects the route reports
    // to go.
    trunnelShutDown();
    Kernel::instance().shutdown();
    gui.terminate();
    const int received = signals.received();
    std::printf("%s: stopped (%s)\n", kProgram,
                received == SIGINT   ? "SIGINT"
                : received == SIGHUP ? "SIGHUP"
                                     : "SIGTERM");
    std::fflush(stdout);
    return 0;
}

} // namespace tz
