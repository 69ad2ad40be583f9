// The round trip of a user's fader: the host client's mirrored channel volume set as a control sets it, the
// "PV" over a real TCP link on 127.0.0.1 to a second process serving the demo's host model, and the host's
// echo back until the client's mirror has applied it (its received update reported). Each change takes the
// next channel's volume and a new value, so every change looks up and applies another path. Beside it, in
// the same run and between the same two processes: a raw ping-pong of the same 152 bytes over one TCP
// connection with TCP_NODELAY on both ends (the floor), and the same ping-pong over UDP (a datagram per
// change, as a light OSC-style remote sends).
//
// Two processes, not two threads: a client and a host are two programs (two machines), each with its own
// main thread, transport thread and heap; and the CPU per change of each side is then its process's CPU
// (every thread it has, its transport thread included), read around blocks of changes from both processes'
// CPU clocks. The raw floors' echo threads live in the host process and the floor's client side on this
// process's main thread, so each floor is measured by the same two clocks. The demo's timed idle work
// (meters, positions) is not run: the echo is the only traffic, as on the floors.
//
// The sides take turns in bursts of changes (this thread is the client of all three; a thread woken by a
// peer starts where that peer runs, so a burst keeps each side on its own placement, as network_bench
// explains), the order rotating by burst. Prints the median and p99 of the wall time in microseconds, the
// spread (interquartile range / median), the CPU per change of each process, and each as a ratio against
// raw TCP. Reported, no goal.
//
//   fader_round_trip_bench [--changes N] [--burst N] [--side mirror|tcp|udp]   (--side: one side alone,
//   for a profiler)
#include "app/shell/demo/DAWDemoComponent.h"
#include "app/shell/demo/DemoStartUp.h"
#include "app/shell/host/DAWClientComponent.h"
#include "app/shell/host/HostClasses.h"
#include "bench/BenchSupport.h"
#include "bench/LoopbackSockets.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "framework/application/components/Component.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/controls/itemviews/ItemViews.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/threads/SignalHandler.h"
#include "platform/trunnel/NetworkManager.h"
#include "platform/trunnel/TransportOptions.h"
#include "platform/trunnel/testing/LoopbackSettle.h"
#include "platform/trunnel/testing/NetworkManagerTesting.h"
#include "platform/trunnel/testing/ServingProcess.h"
#include "zadavu/builder/ZadavuStartUp.h"
#include "zadavu/client/ControlPanel.h"
#include "zadavu/protocol/ParameterPackets.h"

#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace tz {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kPayload = ParamPacketLayout::kValuePacketSize; // a "PV", the floors' message too
constexpr std::int32_t kBoundMs = 10000;
constexpr int kCpuBlockChanges = 200;

/** One turn of a main thread: waits for a packet (bounded), then delivers as the run loop does. */
void turn() {
    trunnelWaitForPacketsForTesting(1, kBoundMs);
    ZorvGetSignalHandler().pump();
    UCGetNetworkManager()->idle();
}

// ---- the host process ----

/** The floors' host side: a TCP echo of one connection and a UDP echo, on blocking threads of their own. */
class RawEcho {
public:
    bool listen() {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        datagrams = ::socket(AF_INET, SOCK_DGRAM, 0);
        if (listener < 0 || datagrams < 0) return false;
        sockaddr_in address = bench::loopback(0);
        socklen_t length = sizeof(address);
        if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
            ::listen(listener, 1) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return false;
        tcpPort = ntohs(address.sin_port);
        address = bench::loopback(0);
        length = sizeof(address);
        if (::bind(datagrams, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
            ::getsockname(datagrams, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return false;
        udpPort = ntohs(address.sin_port);
        tcp = std::thread([this] {
            ::pthread_setname_np(::pthread_self(), "raw tcp echo");
            connection = ::accept(listener, nullptr, nullptr);
            if (connection < 0) return;
            bench::noDelay(connection);
            std::array<std::uint8_t, kPayload> buffer{};
            while (bench::readAll(connection, buffer.data(), buffer.size()) &&
                   bench::writeAll(connection, buffer.data(), buffer.size())) {
            }
        });
        udp = std::thread([this] {
            ::pthread_setname_np(::pthread_self(), "raw udp echo");
            std::array<std::uint8_t, kPayload> buffer{};
            sockaddr_in from{};
            socklen_t size = sizeof(from);
            ssize_t got = 0;
            while ((got = ::recvfrom(datagrams, buffer.data(), buffer.size(), 0,
                                     reinterpret_cast<sockaddr*>(&from), &size)) > 0)
                ::sendto(datagrams, buffer.data(), static_cast<std::size_t>(got), 0,
                         reinterpret_cast<const sockaddr*>(&from), size);
        });
        return true;
    }
    ~RawEcho() {
        if (listener >= 0) ::shutdown(listener, SHUT_RDWR);
        if (connection >= 0) ::shutdown(connection, SHUT_RDWR);
        if (datagrams >= 0) ::shutdown(datagrams, SHUT_RDWR);
        if (tcp.joinable()) tcp.join();
        if (udp.joinable()) udp.join();
        for (int socket : {listener, connection, datagrams})
            if (socket >= 0) ::close(socket);
    }

    std::uint16_t tcpPort = 0;
    std::uint16_t udpPort = 0;

private:
    int listener = -1;
    int connection = -1;
    int datagrams = -1;
    std::thread tcp, udp;
};

void registerClasses() {
    registerZadavuFormats();
    registerItemViews();
    registerDAWComponentClasses();
    registerDemoClasses();
}

int serve() {
    trunnelSetTransportOptions(test::loopbackTransportOptions());
    registerClasses();
    ObjectRef<DAWDemoComponent> demo = makeRef<DAWDemoComponent>();
    if (!demo->isBuilt()) return 2;
    demo->initialize(nullptr);
    RawEcho raw;
    if (demo->getServerId() == 0 || trunnelExportPort() == 0 || !raw.listen()) return 3;
    std::printf("%u %d %u %u\n", trunnelExportPort(), demo->getServerId(), raw.tcpPort, raw.udpPort);
    std::fflush(stdout);
    ::dup2(STDERR_FILENO, STDOUT_FILENO); // the bench reads one line
    {
        const test::InputWatch input;
        while (!input.closed()) {
            trunnelWaitForPacketsForTesting(1, 1000);
            ZorvGetSignalHandler().pump();
            UCGetNetworkManager()->idle();
        }
    }
    demo->terminate();
    demo.reset();
    trunnelResetForTesting();
    return 0;
}

// ---- the client process ----

/** The host client, counting the values it received and applied (the echoes). */
class CountingClient : public DAWClientComponent {
public:
    void onParameterUpdate(const String& path, IParameter* parameter, bool sent) override {
        DAWClientComponent::onParameterUpdate(path, parameter, sent);
        if (!sent && parameter == awaited) ++echoes;
    }
    IParameter* awaited = nullptr;
    std::int64_t echoes = 0;
};

/** Turns the main loop until done() holds or the bound passes; answers done(). */
template <class Done>
bool turnUntil(Done done) {
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(kBoundMs);
    while (!done()) {
        if (Clock::now() > until) return false;
        turn();
    }
    return true;
}

enum Side { mirror, tcp, udp, kSides };
const char* const kSideKeys[kSides] = {"mirror", "tcp", "udp"};
const char* const kSideNames[kSides] = {"fader via mirror + demo host", "raw TCP ping-pong (floor)",
                                        "raw UDP ping-pong"};

struct Samples {
    std::vector<double> wall;
    std::vector<double> clientCpu; // per change, one sample per block
    std::vector<double> hostCpu;
};

int run(int argc, char** argv) {
    int changes = 20000;
    int burst = 64;
    int only = -1;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--changes") == 0) changes = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--burst") == 0) burst = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--side") == 0)
            for (int side = 0; side < kSides; ++side)
                if (std::strcmp(argv[i + 1], kSideKeys[side]) == 0) only = side;
    }
    TransportOptions options = test::loopbackTransportOptions();
    options.exportServers = false;
    trunnelSetTransportOptions(options);
    registerClasses();

    test::ServingProcess host("0", true);
    unsigned tcpPort = 0, rawTcpPort = 0, udpPort = 0;
    int hostServer = 0;
    if (std::sscanf(host.readLine().c_str(), "%u %d %u %u", &tcpPort, &hostServer, &rawTcpPort, &udpPort) !=
        4) {
        std::fprintf(stderr, "the host process did not start\n");
        return 1;
    }
    TrunnelServiceRecord record;
    record.name = DAWDemoComponent::kServiceName;
    record.category = DAWDemoComponent::kServiceCategory;
    const std::int32_t serverId = trunnelAddRemoteServerForTesting(
        "127.0.0.1", static_cast<std::uint16_t>(tcpPort), hostServer, &record);
    const int rawTcp = bench::connectTo(static_cast<std::uint16_t>(rawTcpPort));
    const int rawUdp = ::socket(AF_INET, SOCK_DGRAM, 0);
    const sockaddr_in udpAddress = bench::loopback(static_cast<std::uint16_t>(udpPort));
    if (serverId <= 0 || rawTcp < 0 || rawUdp < 0 ||
        ::connect(rawUdp, reinterpret_cast<const sockaddr*>(&udpAddress), sizeof(udpAddress)) != 0) {
        std::fprintf(stderr, "the connections could not be made\n");
        return 1;
    }
    trunnelWaitForReportsForTesting();

    auto client = makeRef<CountingClient>();
    client->initialize(nullptr);
    client->subscribe(serverId, 0);
    if (!turnUntil([&] { return client->getSyncState() == IControlPanel::kSynchronized; })) {
        std::fprintf(stderr, "the host client did not synchronise\n");
        return 1;
    }
    // Every channel volume the mirror holds: the faders a user moves.
    std::vector<IParameter*> volumes;
    for (int channel = 1; channel < 1000; ++channel) {
        Component* strip =
            client->lookupComponent(String(("mixer/channel/ch" + std::to_string(channel)).c_str()));
        if (!strip) break;
        if (IParameter* volume = strip->findParameter("volume")) volumes.push_back(volume);
    }
    if (volumes.empty()) {
        std::fprintf(stderr, "the mirror holds no channel volume\n");
        return 1;
    }

    std::int64_t next = 0;
    const auto mirrorChange = [&] {
        IParameter* volume =
            volumes[static_cast<std::size_t>(next % static_cast<std::int64_t>(volumes.size()))];
        // A new value each time it comes round again, so the host applies and echoes a change.
        const double value =
            0.1 + 0.8 * static_cast<double>((next / static_cast<std::int64_t>(volumes.size())) % 97) / 97;
        ++next;
        client->awaited = volume;
        const std::int64_t before = client->echoes;
        volume->setValue(Variant(value), true);
        return turnUntil([&] { return client->echoes != before; });
    };
    std::array<std::uint8_t, kPayload> message{};
    const auto tcpChange = [&] {
        message[0]++;
        return bench::writeAll(rawTcp, message.data(), message.size()) &&
               bench::readAll(rawTcp, message.data(), message.size());
    };
    const auto udpChange = [&] {
        message[0]++;
        return ::send(rawUdp, message.data(), message.size(), 0) == static_cast<ssize_t>(message.size()) &&
               ::recv(rawUdp, message.data(), message.size(), 0) == static_cast<ssize_t>(message.size());
    };
    const auto change = [&](int side) {
        if (side == mirror) return mirrorChange();
        return side == tcp ? tcpChange() : udpChange();
    };
    // Warm-up: every channel once, and the floors.
    for (std::size_t i = 0; i < volumes.size() + 100; ++i)
        for (int side = 0; side < kSides; ++side)
            if ((only < 0 || only == side) && !change(side)) {
                std::fprintf(stderr, "a %s did not come back\n", kSideNames[side]);
                return 1;
            }

    Samples samples[kSides];
    const pid_t hostPid = host.processId();
    const auto runBursts = [&](int total, int size, bool wall) {
        for (int done = 0, round = 0; done < total; done += size, ++round)
            for (int turnIndex = 0; turnIndex < kSides; ++turnIndex) {
                const int side = (round + turnIndex) % kSides;
                if (only >= 0 && only != side) continue;
                const int count = std::min(size, total - done);
                bench::settleHeap();
                const double client0 = wall ? 0 : bench::processCpuSeconds();
                const double host0 = wall ? 0 : bench::processCpuSeconds(hostPid);
                for (int i = 0; i < count; ++i) {
                    const Clock::time_point start = Clock::now();
                    if (!change(side)) return false;
                    if (wall)
                        samples[side].wall.push_back(
                            std::chrono::duration<double>(Clock::now() - start).count());
                }
                if (!wall) {
                    samples[side].clientCpu.push_back((bench::processCpuSeconds() - client0) / count);
                    samples[side].hostCpu.push_back((bench::processCpuSeconds(hostPid) - host0) / count);
                }
            }
        return true;
    };
    // Wall time of each change in bursts; then CPU in blocks (the clocks read only at a block's ends).
    if (!runBursts(changes, burst, true) ||
        !runBursts(std::max(changes / 2, kCpuBlockChanges * 5), kCpuBlockChanges, false)) {
        std::fprintf(stderr, "a change did not come back\n");
        return 1;
    }

    const Samples& floor = samples[tcp];
    const double floorMedian = bench::percentile(floor.wall, 0.5);
    const double floorP99 = bench::percentile(floor.wall, 0.99);
    const double floorClient = bench::median(floor.clientCpu);
    const double floorHost = bench::median(floor.hostCpu);
    const auto ratio = [](double ours, double reference) { return reference > 0 ? ours / reference : 0.0; };
    std::printf("%d channel volumes cycled; %zu-byte payload; %d changes a side in bursts of %d, sides "
                "rotating; CPU in blocks of %d\n",
                static_cast<int>(volumes.size()), kPayload, changes, burst, kCpuBlockChanges);
    std::printf("%-30s %9s %6s %9s %7s %7s %11s %7s %11s %7s\n", "side", "median us", "spread", "p99 us",
                "ratio", "p99 r.", "client CPU", "ratio", "host CPU", "ratio");
    for (int side = 0; side < kSides; ++side) {
        const Samples& s = samples[side];
        if (s.wall.empty()) continue;
        const double median = bench::percentile(s.wall, 0.5);
        const double p99 = bench::percentile(s.wall, 0.99);
        const double client = bench::median(s.clientCpu);
        const double hostCpu = bench::median(s.hostCpu);
        std::printf("%-30s %9.1f %5.1f%% %9.1f %7.2f %7.2f %8.1f us %7.2f %8.1f us %7.2f\n", kSideNames[side],
                    median * 1e6, bench::spread(s.wall), p99 * 1e6, ratio(median, floorMedian),
                    ratio(p99, floorP99), client * 1e6, ratio(client, floorClient), hostCpu * 1e6,
                    ratio(hostCpu, floorHost));
    }
    std::printf("wall time per change; CPU per change of each process (all its threads), medians of the "
                "blocks; ratios against raw TCP\n");

    client->unsubscribe();
    ZorvGetSignalHandler().pump();
    UCGetNetworkManager()->idle();
    client->terminate();
    client.reset();
    ::close(rawTcp);
    ::close(rawUdp);
    trunnelResetForTesting();
    return 0;
}

} // namespace
} // namespace tz

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], tz::test::kServeArgument) == 0) return tz::serve();
    return tz::run(argc, argv);
}
