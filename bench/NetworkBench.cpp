// Wall time of the TCP route between two processes on 127.0.0.1, each beside raw sockets between the same
// two processes in the same run. The program runs itself again with "--serve" as the server process: a
// server root with one published value, exported over TCP, plus raw echo threads; it prints its ports
// on its standard output and ends when its standard input closes.
//   round trip: a client endpoint here sends "PV", the server applies it and echoes it back to the
//     sender — against a 32-byte ping-pong over one raw TCP_NODELAY connection;
//   broadcast: one of 32 subscribed endpoints sends "PV", until the last of the 32 has the echo —
//     against one 152-byte message in and 152 bytes out on each of 32 raw connections.
// Ours turns the main thread's usual loop (wait for packets, pump the signal queue, idle); the floor
// blocks in recv. Ours and the floor take turns in bursts of round trips (one client thread serves both,
// and a thread woken by one side's peer starts the other side's round trip where that peer runs), the
// side that goes first alternating too; the table shows medians and p99 in microseconds, the spread of the
// samples (interquartile range / median) and the ratios of the medians and of the p99s (goals: round trip
// <= 1.3x median and <= 1.5x at p99, broadcast <= 2x), then the same ratios in each block of the unpinned
// rounds, to show their spread.
// The headline is "unpinned": the scheduler places the threads of both processes, as it does for a user
// (BenchSupport.h). Secondary rows pin every thread of each process to one CPU, so that ours and the floor
// wake their threads across the same CPUs: "apart" puts the two processes on two CPUs, as a client and a
// host on two machines; "one CPU" puts both on one. They show what the placement costs, not what a user
// sees.
//
// The round trip's rows also give the CPU per change of each process (ours and the floor in alternating
// blocks of round trips; goal <= 1.5x), and how often the two processes' threads of a round trip were on one
// CPU at its end, with the median time of such round trips and of the others: on one CPU the woken thread
// runs only once the waker sleeps, so the round trip is about the CPU of both sides added up; on two the
// woken one's CPU may first have to wake from idle. Last, an idle
// connected pair: how often each process's transport thread wakes while both main threads wait for packets,
// over --idle-seconds (goal: a few times a second).
//
//   network_bench [--rounds N] [--blocks N] [--only roundtrip|broadcast|idle] [--side ours|floor]
//                 [--placement unpinned|apart|one] [--idle-seconds N] [--wait ring|poll] [--burst N]
//     --blocks: server processes the unpinned rounds are shared among (5);
//     --burst: round trips of a side in a row (64; 1 shows what taking turns by round trip costs);
//     --wait: how the main threads of both processes sleep between packets (MainWait.h; ring);
//     --only, --side, --placement: just one row, side or placement (for a profiler).
#include "bench/BenchSupport.h"
#include "bench/LoopbackSockets.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/String.h"
#include "framework/application/parameters/FloatParam.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/threads/MainWait.h"
#include "platform/system/threads/SignalHandler.h"
#include "platform/trunnel/NetworkManager.h"
#include "platform/trunnel/TransportOptions.h"
#include "platform/trunnel/testing/LoopbackSettle.h"
#include "platform/trunnel/testing/NetworkManagerTesting.h"
#include "platform/trunnel/testing/ServingProcess.h"
#include "zadavu/protocol/MessageAttributes.h"
#include "zadavu/protocol/Packet.h"
#include "zadavu/protocol/PacketHeader.h"
#include "zadavu/protocol/ParameterPackets.h"
#include "zadavu/server/ServerComponent.h"
#include "zadavu/server/ServerRootComponent.h"

#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tz {
namespace {

using bench::connectTo;
using bench::loopback;
using bench::noDelay;
using bench::processCpuSeconds;
using bench::readAll;
using bench::writeAll;

constexpr const char* kValuePath = "mixer/gain";
constexpr int kClients = 32;
constexpr std::size_t kPingSize = 32;
constexpr std::size_t kMessageSize = 152;
constexpr std::int32_t kBoundMs = 10000;
constexpr const char* kRawPingThread = "raw ping";

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// ---- placement ----

/** The CPUs this process may run on. */
std::vector<int> allowedCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (::sched_getaffinity(0, sizeof(set), &set) != 0) return cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
    return cpus;
}

/** Lets every thread of this process, and those it starts later, run on the CPUs given. */
bool placeProcessOn(const std::vector<int>& cpus) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu : cpus)
        CPU_SET(cpu, &set);
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks) return false;
    bool pinned = true;
    while (const dirent* entry = ::readdir(tasks)) {
        const int task = std::atoi(entry->d_name);
        if (task > 0) pinned = ::sched_setaffinity(task, sizeof(set), &set) == 0 && pinned;
    }
    ::closedir(tasks);
    return pinned;
}

// ---- CPU time and wakes ----

/** How often the thread called name in process pid (0: this one; a null name: its main thread) went to
    sleep and was woken: its voluntary context switches; -1 when there is no such thread. */
long threadWakes(const char* name, pid_t pid = 0) {
    if (!pid) pid = ::getpid();
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* folder = ::opendir(tasks.c_str());
    if (!folder) return -1;
    long wakes = -1;
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] == '.') continue;
        const std::string task = tasks + "/" + entry->d_name;
        char comm[64] = {};
        if (FILE* file = std::fopen((task + "/comm").c_str(), "r")) {
            if (!std::fgets(comm, sizeof comm, file)) comm[0] = 0;
            std::fclose(file);
        }
        comm[std::strcspn(comm, "\n")] = 0;
        if (name ? std::strcmp(comm, name) != 0 : std::atoi(entry->d_name) != pid) continue;
        if (FILE* file = std::fopen((task + "/status").c_str(), "r")) {
            char line[256];
            while (std::fgets(line, sizeof line, file))
                if (std::sscanf(line, "voluntary_ctxt_switches: %ld", &wakes) == 1) break;
            std::fclose(file);
        }
        break;
    }
    ::closedir(folder);
    return wakes;
}

/** The thread called name in process pid (a null name: its main thread); 0 when there is none. */
pid_t findThread(pid_t pid, const char* name) {
    if (!name) return pid;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* folder = ::opendir(tasks.c_str());
    if (!folder) return 0;
    pid_t found = 0;
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] == '.') continue;
        char comm[64] = {};
        if (FILE* file = std::fopen((tasks + "/" + entry->d_name + "/comm").c_str(), "r")) {
            if (!std::fgets(comm, sizeof comm, file)) comm[0] = 0;
            std::fclose(file);
        }
        comm[std::strcspn(comm, "\n")] = 0;
        if (std::strcmp(comm, name) == 0) {
            found = static_cast<pid_t>(std::atoi(entry->d_name));
            break;
        }
    }
    ::closedir(folder);
    return found;
}

/** The CPU thread tid of process pid last ran on; -1 when it cannot be read. */
int lastCpu(pid_t pid, pid_t tid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/stat";
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file) return -1;
    char line[1024];
    const bool read = std::fgets(line, sizeof line, file) != nullptr;
    std::fclose(file);
    if (!read) return -1;
    // The name may hold spaces: the fields are counted from its closing parenthesis, which is field 2.
    const char* at = std::strrchr(line, ')');
    for (int field = 2; at && field < 39; ++field) {
        at = std::strchr(at + 1, ' ');
    }
    return at ? std::atoi(at + 1) : -1;
}

// ---- the main thread's loop ----

/** One turn of a main thread: waits for a packet (bounded), then delivers as a run loop does. */
void turn() {
    trunnelWaitForPacketsForTesting(1, kBoundMs);
    ZorvGetSignalHandler().pump();
    UCGetNetworkManager()->idle();
}

// ---- the server process ----

/** The raw floor's server side: a ping-pong connection, then 32 connections where one message in sends
    one message out on each. Blocking threads; they end when the bench closes its sockets. */
class RawServer {
public:
    bool listen() {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        if (listener < 0) return false;
        sockaddr_in address = loopback(0);
        socklen_t length = sizeof(address);
        if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
            ::listen(listener, kClients + 1) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return false;
        port = ntohs(address.sin_port);
        acceptor = std::thread([this] { serve(); });
        return true;
    }
    ~RawServer() {
        if (listener >= 0) ::shutdown(listener, SHUT_RDWR);
        if (acceptor.joinable()) acceptor.join();
        // The bench may still hold its ends open (it failed half-way): unblock the readers.
        for (int socket : fanOut)
            ::shutdown(socket, SHUT_RDWR);
        if (pingSocket >= 0) ::shutdown(pingSocket, SHUT_RDWR);
        if (ping.joinable()) ping.join();
        if (broadcast.joinable()) broadcast.join();
        for (int socket : fanOut)
            ::close(socket);
        if (pingSocket >= 0) ::close(pingSocket);
        if (listener >= 0) ::close(listener);
    }

    std::uint16_t port = 0;

private:
    int acceptOne() {
        const int socket = ::accept(listener, nullptr, nullptr);
        if (socket >= 0) noDelay(socket);
        return socket;
    }
    void serve() {
        pingSocket = acceptOne();
        if (pingSocket < 0) return;
        ping = std::thread([this] {
            ::pthread_setname_np(::pthread_self(), kRawPingThread);
            std::uint8_t buffer[kPingSize];
            while (readAll(pingSocket, buffer, sizeof(buffer)) &&
                   writeAll(pingSocket, buffer, sizeof(buffer))) {
            }
        });
        for (int i = 0; i < kClients; ++i) {
            const int socket = acceptOne();
            if (socket < 0) return;
            fanOut.push_back(socket);
        }
        broadcast = std::thread([this] {
            std::uint8_t buffer[kMessageSize];
            while (readAll(fanOut[0], buffer, sizeof(buffer)))
                for (int socket : fanOut)
                    if (!writeAll(socket, buffer, sizeof(buffer))) return;
        });
    }

    int listener = -1;
    int pingSocket = -1;
    std::vector<int> fanOut;
    std::thread acceptor, ping, broadcast;
};

/** cpu -1: left to the scheduler. */
constexpr const char* kWaitVariable = "NETWORK_BENCH_WAIT"; // the server process's --wait

MainWaitSleep sleepNamed(const char* name) {
    return name && std::strcmp(name, "poll") == 0 ? MainWaitSleep::poll : MainWaitSleep::ring;
}

int serve(int cpu) {
    if (cpu >= 0 && !placeProcessOn({cpu})) return 4;
    ZorvSetMainWaitSleep(sleepNamed(std::getenv(kWaitVariable)));
    trunnelSetTransportOptions(test::loopbackTransportOptions());

    ObjectRef<ServerRootComponent> root = makeRef<ServerRootComponent>();
    auto* mixer = new ServerComponent(String("mixer"));
    root->addChild(mixer);
    auto* gain = new FloatParam(MutableCString("gain"));
    mixer->getParams().add(gain, 0);
    gain->setFlag(IParameter::kZadavu, true);
    root->initialize(nullptr);

    TrunnelServiceRecord record;
    record.name = "Bench/1.0";
    record.category = "DAW";
    INetworkManager& nm = *UCGetNetworkManager();
    if (nm.startServer(root->getServerIdAddress(), root.get(), &record, 0, 0) != kTrunnelOk) return 2;
    RawServer raw;
    if (!raw.listen() || trunnelExportPort() == 0) return 3;
    std::printf("%u %d %u\n", trunnelExportPort(), root->getServerId(), raw.port);
    std::fflush(stdout);
    // The bench reads one line; anything printed later goes to the error output, not into a closed pipe.
    ::dup2(STDERR_FILENO, STDOUT_FILENO);

    {
        const test::InputWatch input;
        // Waits as the run loop of an idle program does: until a packet comes, or the input closes (the
        // watch wakes this thread).
        while (!input.closed()) {
            trunnelWaitForPacketsForTesting(1, 1000);
            ZorvGetSignalHandler().pump();
            nm.idle();
        }
    }
    nm.stopServer(root.get());
    root->terminate();
    trunnelResetForTesting();
    return 0;
}

// ---- the bench process ----

/** The server process, pinned to cpu (-1: not pinned), and the ports and server id it printed. */
class ServerProcess {
public:
    explicit ServerProcess(int cpu) : process(std::to_string(cpu), true) {
        unsigned tcp = 0, raw = 0;
        int server = 0;
        if (std::sscanf(process.readLine().c_str(), "%u %d %u", &tcp, &server, &raw) == 3) {
            tcpPort = static_cast<std::uint16_t>(tcp);
            serverId = server;
            rawPort = static_cast<std::uint16_t>(raw);
        }
    }

    bool ready() const { return process.running() && tcpPort != 0 && rawPort != 0 && serverId > 0; }
    pid_t processId() const { return process.processId(); }

    std::uint16_t tcpPort = 0;
    std::uint16_t rawPort = 0;
    std::int32_t serverId = 0;

private:
    test::ServingProcess process;
};

/** A client endpoint that counts the "PV"s and subscription replies reaching it. */
class Endpoint : public ITrunnelPacketHandler {
public:
    Endpoint() { UCGetNetworkManager()->addPacketHandler(&id, this); }
    ~Endpoint() override { UCGetNetworkManager()->removePacketHandler(this); }
    Endpoint(const Endpoint&) = delete;
    Endpoint& operator=(const Endpoint&) = delete;

    std::int32_t handlePacket(const TrunnelContext*, const void* packet) override {
        PacketHeader header;
        if (!PacketHeader::read(packet, PacketHeader::kSize, header)) return 0;
        if (header.code == PacketCode::kParamValue) {
            ++values;
        } else if (PacketCode::isAttributeMessage(header.code)) {
            const auto message = MessageAttributes::decode(packet, static_cast<std::size_t>(header.size));
            if (message && message->getName() == "SubscriptionReply") ++replies;
        }
        return 0;
    }

    bool subscribe(std::int32_t serverId) {
        UCGetNetworkManager()->setSubscription(id, serverId, 0, true, false);
        MessageAttributes message("Subscribe");
        Attributes::setString(message, "clientName", String("Bench"));
        message.setArguments(Variant(id), Variant(serverId));
        Packet packet;
        return message.writePacket(packet, PacketCode::kJsonMessage) &&
               UCGetNetworkManager()->send(&packet.getRecord(), 0) == kTrunnelOk;
    }

    std::int32_t id = 0;
    std::int64_t values = 0;
    std::int64_t replies = 0;
};

/** Turns the main loop until done() holds or the bound passes; answers done(). The clock is read only
    once a turn did not do: a round trip mostly takes one turn (itself bounded), and the bound must not
    add clock reads to ours that the floor's loop does not make. */
template <class Done>
bool turnUntil(Done done) {
    if (done()) return true;
    turn();
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(kBoundMs);
    while (!done()) {
        if (Clock::now() > until) return false;
        turn();
    }
    return true;
}

struct Row {
    const char* name;
    const char* goal;
    std::vector<double> ours;
    std::vector<double> floor;
    const char* placement = "";
    std::vector<double> blockRatios;         // the ratio of the medians of each block
    std::vector<double> blockP99Ratios = {}; // and of the p99s
    // CPU seconds per change of each process, one sample per block of changes.
    std::vector<double> oursClientCpu = {}, oursHostCpu = {}, floorClientCpu = {}, floorHostCpu = {};
    // The times of the round trips looked at for placement: both threads on one CPU at the end, or not.
    std::vector<double> oursOneCpu = {}, oursTwoCpus = {}, floorOneCpu = {}, floorTwoCpus = {};
};

/** Round trips of a side in a row before the other side's (a multiple of kPlacementEvery). */
constexpr int kBurstRounds = 64;

/** One round trip of a side in this many is looked at for where its threads ran (after its time is taken). */
constexpr int kPlacementEvery = 8;

/** Round trips timed for CPU, in blocks that alternate ours and the floor: each block reads both
    processes' CPU clocks at its ends (a read costs a system call, so not around every round trip). */
constexpr int kCpuBlocks = 20;
constexpr int kCpuBlockRounds = 100;

double percentile(std::vector<double> samples, double fraction) {
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    const auto at = static_cast<std::size_t>(fraction * static_cast<double>(samples.size() - 1) + 0.5);
    return samples[std::min(at, samples.size() - 1)];
}

struct Settings {
    int rounds = 20000;
    int blocks = 5; // of the unpinned placement
    int burst = kBurstRounds;
    int idleSeconds = 10;
    std::string only;
    bool ours = true;
    bool floor = true;
};

/** Where the two processes run; a CPU of -1 leaves that process to the scheduler. */
struct Placement {
    const char* name;
    int benchCpu;
    int serverCpu;
    int blocks = 1; // each against a server process of its own, the rounds shared among them
};

/** Calls take(ours, round) for rounds of each side, the sides taking turns in bursts and the side that
    goes first alternating by burst (ours, floor, floor, ours, ...), so that noise from other programs and
    drift reach both sides alike. Not one round each in turn: this thread is the client of both sides, and
    the scheduler places it, woken, by where the peer that woke it runs, so each side would start where the
    other side's peer left it. False as soon as a take fails. */
template <class Take>
bool inBursts(const Settings& settings, int rounds, Take take) {
    for (int done = 0, burst = 0; done < rounds; done += settings.burst, ++burst)
        for (const bool ours : {burst % 2 == 0, burst % 2 != 0}) {
            if (!(ours ? settings.ours : settings.floor)) continue;
            for (int round = done; round < std::min(done + settings.burst, rounds); ++round)
                if (!take(ours, round)) return false;
        }
    return true;
}

/** The CPUs the process may run on, taken when it started (a placement before may have pinned it). */
const std::vector<int>& startingCpus() {
    static const std::vector<int> cpus = allowedCpus();
    return cpus;
}

/** The rows of one placement (or one block of it), measured against a server process of its own. */
bool measure(const Settings& settings, const Placement& placement, Row& roundTrip, Row& broadcast) {
    if (!placeProcessOn(placement.benchCpu >= 0 ? std::vector<int>{placement.benchCpu} : startingCpus())) {
        std::fprintf(stderr, "cannot run on CPU %d\n", placement.benchCpu);
        return false;
    }
    ServerProcess server(placement.serverCpu);
    if (!server.ready()) {
        std::fprintf(stderr, "the server process did not start\n");
        return false;
    }
    TrunnelServiceRecord record;
    record.name = "Bench/1.0";
    record.category = "DAW";
    const std::int32_t serverId =
        trunnelAddRemoteServerForTesting("127.0.0.1", server.tcpPort, server.serverId, &record);

    int pingSocket = connectTo(server.rawPort);
    std::vector<int> fanOut;
    for (int i = 0; i < kClients && pingSocket >= 0; ++i)
        fanOut.push_back(connectTo(server.rawPort));
    const auto closeRaw = [&] {
        if (pingSocket >= 0) ::close(pingSocket);
        for (int socket : fanOut)
            if (socket >= 0) ::close(socket);
    };
    if (serverId == 0 || pingSocket < 0 || std::count(fanOut.begin(), fanOut.end(), -1) > 0) {
        std::fprintf(stderr, "the connections could not be made\n");
        closeRaw();
        return false;
    }

    std::vector<std::unique_ptr<Endpoint>> endpoints;
    const auto finish = [&](bool ok) {
        closeRaw();
        for (const auto& endpoint : endpoints)
            UCGetNetworkManager()->setSubscription(endpoint->id, serverId, 0, false, true);
        UCGetNetworkManager()->idle();
        endpoints.clear();
        trunnelResetForTesting();
        return ok;
    };
    const auto subscribeMore = [&](int count) {
        while (static_cast<int>(endpoints.size()) < count) {
            endpoints.push_back(std::make_unique<Endpoint>());
            if (!endpoints.back()->subscribe(serverId)) return false;
        }
        return turnUntil([&] {
            return std::all_of(endpoints.begin(), endpoints.end(),
                               [](const auto& e) { return e->replies == 1; });
        });
    };

    float next = 25.f;
    const auto sendValue = [&](Endpoint& from) {
        next = next == 25.f ? 75.f : 25.f;
        ParamPacketBuffer packet = makeValuePacket(kValuePath, 0, next / 100.f);
        packet.setEndpoints(from.id, serverId);
        return UCGetNetworkManager()->send(packet.data(), 0) == kTrunnelOk;
    };
    const auto allHave = [&](std::int64_t values) {
        return turnUntil([&] {
            return std::all_of(endpoints.begin(), endpoints.end(),
                               [&](const auto& e) { return e->values >= values; });
        });
    };

    // One subscribed endpoint: the echo goes to the sender alone.
    if (!subscribeMore(1)) {
        std::fprintf(stderr, "the subscription was not answered\n");
        return finish(false);
    }
    if (settings.only.empty() || settings.only == "roundtrip") {
        std::uint8_t ping[kPingSize] = {1, 2, 3};
        std::int64_t expected = endpoints[0]->values;
        const auto oursRound = [&] {
            if (sendValue(*endpoints[0]) && allHave(++expected)) return true;
            std::fprintf(stderr, "the echo did not come back\n");
            return false;
        };
        const auto floorRound = [&] {
            if (writeAll(pingSocket, ping, sizeof(ping)) && readAll(pingSocket, ping, sizeof(ping)))
                return true;
            std::fprintf(stderr, "the raw ping-pong failed\n");
            return false;
        };
        const pid_t host = server.processId();
        pid_t hostMain = 0, rawPing = 0;
        const bool allTaken = inBursts(settings, settings.rounds, [&](bool ours, int round) {
            const Clock::time_point start = Clock::now();
            if (!(ours ? oursRound() : floorRound())) return false;
            (ours ? roundTrip.ours : roundTrip.floor).push_back(secondsSince(start));
            // The look's cost falls on the next round trip, of the same side (never a burst's last).
            if (round % kPlacementEvery != kPlacementEvery / 2) return true;
            // The serving thread answered and sleeps again; this one was woken where it runs now.
            pid_t& peer = ours ? hostMain : rawPing;
            if (peer == 0) peer = findThread(host, ours ? nullptr : kRawPingThread);
            const int here = ::sched_getcpu(), there = peer != 0 ? lastCpu(host, peer) : -1;
            if (here < 0 || there < 0) return true;
            std::vector<double>& placed = here == there
                                              ? (ours ? roundTrip.oursOneCpu : roundTrip.floorOneCpu)
                                              : (ours ? roundTrip.oursTwoCpus : roundTrip.floorTwoCpus);
            placed.push_back((ours ? roundTrip.ours : roundTrip.floor).back());
            return true;
        });
        if (!allTaken) return finish(false);
        // CPU per change: both processes' clocks around blocks of round trips, ours and the floor in turn.
        for (int block = 0; settings.ours && settings.floor && block < kCpuBlocks; ++block)
            for (const bool ours : {block % 2 == 0, block % 2 != 0}) {
                const double client = processCpuSeconds(), hostBefore = processCpuSeconds(host);
                for (int round = 0; round < kCpuBlockRounds; ++round)
                    if (!(ours ? oursRound() : floorRound())) return finish(false);
                const double clientUsed = (processCpuSeconds() - client) / kCpuBlockRounds;
                const double hostUsed = (processCpuSeconds(host) - hostBefore) / kCpuBlockRounds;
                (ours ? roundTrip.oursClientCpu : roundTrip.floorClientCpu).push_back(clientUsed);
                (ours ? roundTrip.oursHostCpu : roundTrip.floorHostCpu).push_back(hostUsed);
            }
    }

    // 32 subscribed endpoints in one group: the echo of one endpoint's change goes to all of them.
    if (!subscribeMore(kClients)) {
        std::fprintf(stderr, "the subscriptions were not answered\n");
        return finish(false);
    }
    if (settings.only.empty() || settings.only == "broadcast") {
        std::uint8_t message[kMessageSize] = {4, 5, 6};
        const int broadcastRounds = std::max(1, settings.rounds / 20);
        const auto oursRound = [&] {
            for (const auto& endpoint : endpoints)
                endpoint->values = 0;
            if (sendValue(*endpoints[0]) && allHave(1)) return true;
            std::fprintf(stderr, "the broadcast did not reach every endpoint\n");
            return false;
        };
        const auto floorRound = [&] {
            bool ok = writeAll(fanOut[0], message, sizeof(message));
            for (int socket : fanOut)
                ok = ok && readAll(socket, message, sizeof(message));
            if (!ok) std::fprintf(stderr, "the raw broadcast failed\n");
            return ok;
        };
        const bool allTaken = inBursts(settings, broadcastRounds, [&](bool ours, int) {
            const Clock::time_point start = Clock::now();
            if (!(ours ? oursRound() : floorRound())) return false;
            (ours ? broadcast.ours : broadcast.floor).push_back(secondsSince(start));
            return true;
        });
        if (!allTaken) return finish(false);
    }
    return finish(true);
}

/** An idle connected pair: a client endpoint here subscribed to a server process of its own, both main
    threads waiting as the run loop of an idle program does (until a packet comes); prints how often each
    process's transport and main threads woke in that time, and the CPU each process used. */
bool measureIdle(int seconds) {
    if (!placeProcessOn(startingCpus())) return false;
    ServerProcess server(-1);
    if (!server.ready()) {
        std::fprintf(stderr, "the server process did not start\n");
        return false;
    }
    TrunnelServiceRecord record;
    record.name = "Bench/1.0";
    record.category = "DAW";
    const std::int32_t serverId =
        trunnelAddRemoteServerForTesting("127.0.0.1", server.tcpPort, server.serverId, &record);
    auto endpoint = std::make_unique<Endpoint>();
    const bool subscribed =
        serverId != 0 && endpoint->subscribe(serverId) && turnUntil([&] { return endpoint->replies == 1; });
    const pid_t host = server.processId();
    const long clientTransport = threadWakes("trunnel"), hostTransport = threadWakes("trunnel", host);
    const long clientMain = threadWakes(nullptr), hostMain = threadWakes(nullptr, host);
    const double clientCpu = processCpuSeconds(), hostCpu = processCpuSeconds(host);
    const Clock::time_point start = Clock::now();
    const Clock::time_point end = start + std::chrono::seconds(seconds);
    while (subscribed && Clock::now() < end) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
        trunnelWaitForPacketsForTesting(1, static_cast<std::int32_t>(std::max<std::int64_t>(left, 1)));
        ZorvGetSignalHandler().pump();
        UCGetNetworkManager()->idle();
    }
    const double elapsed = secondsSince(start);
    const auto perSecond = [&](long after, long before) {
        return after >= 0 && before >= 0 ? static_cast<double>(after - before) / elapsed : -1.0;
    };
    if (subscribed)
        std::printf(
            "idle connected pair, %.1f s: transport thread wakes a second: client %.1f, host %.1f (goal: a "
            "few); main thread: client %.1f, host %.1f; CPU: client %.3f%%, host %.3f%%\n",
            elapsed, perSecond(threadWakes("trunnel"), clientTransport),
            perSecond(threadWakes("trunnel", host), hostTransport),
            perSecond(threadWakes(nullptr), clientMain), perSecond(threadWakes(nullptr, host), hostMain),
            (processCpuSeconds() - clientCpu) / elapsed * 100,
            (processCpuSeconds(host) - hostCpu) / elapsed * 100);
    else
        std::fprintf(stderr, "the subscription was not answered\n");
    UCGetNetworkManager()->setSubscription(endpoint->id, serverId, 0, false, true);
    UCGetNetworkManager()->idle();
    endpoint.reset();
    trunnelResetForTesting();
    return subscribed;
}

int run(int argc, char** argv) {
    Settings settings;
    std::string side, only;
    std::string placementName;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0) settings.rounds = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--burst") == 0) settings.burst = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--blocks") == 0) settings.blocks = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--only") == 0) settings.only = argv[i + 1];
        if (std::strcmp(argv[i], "--idle-seconds") == 0)
            settings.idleSeconds = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--side") == 0) side = argv[i + 1];
        if (std::strcmp(argv[i], "--placement") == 0) placementName = argv[i + 1];
        if (std::strcmp(argv[i], "--wait") == 0) {
            ZorvSetMainWaitSleep(sleepNamed(argv[i + 1]));
            ::setenv(kWaitVariable, argv[i + 1], 1); // the server processes started from here on
        }
    }
    settings.ours = side != "floor";
    settings.floor = side != "ours";

    TransportOptions options = test::loopbackTransportOptions();
    options.exportServers = false; // the server process exports its server

    const std::vector<int>& cpus = startingCpus();
    if (cpus.empty()) {
        std::fprintf(stderr, "no CPU to run on\n");
        return 1;
    }
    std::vector<Placement> placements;
    if (settings.only == "idle") {
        trunnelSetTransportOptions(options);
        return measureIdle(settings.idleSeconds) ? 0 : 1;
    }
    const auto wanted = [&](const char* name) { return placementName.empty() || placementName == name; };
    if (wanted("unpinned")) placements.push_back({"unpinned", -1, -1, settings.blocks});
    if (cpus.size() >= 2 && wanted("apart")) placements.push_back({"apart", cpus[0], cpus[1]});
    if (wanted("one")) placements.push_back({"one CPU", cpus[0], cpus[0]});

    std::vector<Row> rows;
    for (const Placement& placement : placements) {
        Row roundTrip{"PV transport alone", "(goal <= 1.3, p99 <= 1.5)", {}, {}, "", {}};
        Row broadcast{"PV broadcast to 32", "(goal <= 2.0)", {}, {}, "", {}};
        // Left to the scheduler, where the threads land holds for a process's life: blocks with processes of
        // their own show how much that moves the ratio.
        Settings block = settings;
        block.rounds = std::max(1, settings.rounds / placement.blocks);
        for (int b = 0; b < placement.blocks; ++b) {
            trunnelSetTransportOptions(options);
            Row blockTrip = roundTrip, blockCast = broadcast;
            for (Row* part : {&blockTrip, &blockCast})
                for (std::vector<double>* samples :
                     {&part->ours, &part->floor, &part->oursClientCpu, &part->oursHostCpu,
                      &part->floorClientCpu, &part->floorHostCpu, &part->oursOneCpu, &part->oursTwoCpus,
                      &part->floorOneCpu, &part->floorTwoCpus})
                    samples->clear();
            if (!measure(block, placement, blockTrip, blockCast)) return 1;
            for (auto [all, part] : {std::pair{&roundTrip, &blockTrip}, std::pair{&broadcast, &blockCast}}) {
                all->ours.insert(all->ours.end(), part->ours.begin(), part->ours.end());
                all->floor.insert(all->floor.end(), part->floor.begin(), part->floor.end());
                for (auto [to, from] : {std::pair{&all->oursClientCpu, &part->oursClientCpu},
                                        std::pair{&all->oursHostCpu, &part->oursHostCpu},
                                        std::pair{&all->floorClientCpu, &part->floorClientCpu},
                                        std::pair{&all->floorHostCpu, &part->floorHostCpu},
                                        std::pair{&all->oursOneCpu, &part->oursOneCpu},
                                        std::pair{&all->oursTwoCpus, &part->oursTwoCpus},
                                        std::pair{&all->floorOneCpu, &part->floorOneCpu},
                                        std::pair{&all->floorTwoCpus, &part->floorTwoCpus}})
                    to->insert(to->end(), from->begin(), from->end());
                const double floorMedian = percentile(part->floor, 0.5);
                if (floorMedian > 0) all->blockRatios.push_back(percentile(part->ours, 0.5) / floorMedian);
                const double floorP99 = percentile(part->floor, 0.99);
                if (floorP99 > 0) all->blockP99Ratios.push_back(percentile(part->ours, 0.99) / floorP99);
            }
        }
        for (Row* row : {&roundTrip, &broadcast}) {
            row->placement = placement.name;
            rows.push_back(std::move(*row));
        }
    }

    std::printf("%-20s %-9s %9s %6s %9s %9s %6s %9s %7s %7s\n", "", "", "ours us", "spread", "p99",
                "floor us", "spread", "p99", "ratio", "p99 r.");
    bool secondary = false;
    for (const Row& row : rows) {
        if (row.ours.empty() && row.floor.empty()) continue;
        if (!secondary && std::strcmp(row.placement, "unpinned") != 0) {
            secondary = true;
            std::printf("pinned placements (secondary):\n");
        }
        const double oursMedian = percentile(row.ours, 0.5) * 1e6;
        const double floorMedian = percentile(row.floor, 0.5) * 1e6;
        const double oursP99 = percentile(row.ours, 0.99) * 1e6;
        const double floorP99 = percentile(row.floor, 0.99) * 1e6;
        std::printf("%-20s %-9s %9.1f %5.1f%% %9.1f %9.1f %5.1f%% %9.1f %7.2f %7.2f %s\n", row.name,
                    row.placement, oursMedian, bench::spread(row.ours), oursP99, floorMedian,
                    bench::spread(row.floor), floorP99, floorMedian > 0 ? oursMedian / floorMedian : 0.0,
                    floorP99 > 0 ? oursP99 / floorP99 : 0.0, row.goal);
    }
    for (const Row& row : rows) {
        if (row.oursClientCpu.empty() || row.floorClientCpu.empty()) continue;
        const double client = percentile(row.oursClientCpu, 0.5) * 1e6;
        const double clientFloor = percentile(row.floorClientCpu, 0.5) * 1e6;
        const double host = percentile(row.oursHostCpu, 0.5) * 1e6;
        const double hostFloor = percentile(row.floorHostCpu, 0.5) * 1e6;
        std::printf(
            "%-20s %-9s CPU per change (process, median of %zu blocks of %d): client %.1f us, floor %.1f "
            "us, ratio %.2f; host %.1f us, floor %.1f us, ratio %.2f (goal <= 1.5 each)\n",
            row.name, row.placement, row.oursClientCpu.size(), kCpuBlockRounds, client, clientFloor,
            clientFloor > 0 ? client / clientFloor : 0.0, host, hostFloor,
            hostFloor > 0 ? host / hostFloor : 0.0);
    }
    // Where the threads ran, and the median time of the round trips so placed (0: none was).
    const auto placed = [](const std::vector<double>& oneCpu, const std::vector<double>& twoCpus) {
        const std::size_t all = oneCpu.size() + twoCpus.size();
        char text[96];
        std::snprintf(text, sizeof text, "%.0f%% (%.1f us; on two: %.1f us)",
                      all > 0 ? 100.0 * static_cast<double>(oneCpu.size()) / static_cast<double>(all) : 0.0,
                      percentile(oneCpu, 0.5) * 1e6, percentile(twoCpus, 0.5) * 1e6);
        return std::string(text);
    };
    for (const Row& row : rows)
        if (!row.oursOneCpu.empty() || !row.oursTwoCpus.empty())
            std::printf(
                "%-20s %-9s both threads on one CPU at the end (1 round trip in %d): ours %s, floor %s\n",
                row.name, row.placement, kPlacementEvery, placed(row.oursOneCpu, row.oursTwoCpus).c_str(),
                placed(row.floorOneCpu, row.floorTwoCpus).c_str());
    // The p99 of one run rests on its few slowest samples, which noise from other programs decides: its
    // spread over the blocks shows how far one figure can be trusted.
    const auto printBlocks = [](const Row& row, const char* what, const std::vector<double>& ratios) {
        if (ratios.size() > 1)
            std::printf("%-20s %-9s %s in %zu blocks (a server process each): median %.2f, %.2f to %.2f\n",
                        row.name, row.placement, what, ratios.size(), percentile(ratios, 0.5),
                        *std::min_element(ratios.begin(), ratios.end()),
                        *std::max_element(ratios.begin(), ratios.end()));
    };
    for (const Row& row : rows) {
        printBlocks(row, "ratio", row.blockRatios);
        printBlocks(row, "p99 ratio", row.blockP99Ratios);
    }
    std::printf("%d round trips (bursts of %d), %d broadcasts a side, wall time, interleaved (first side "
                "alternating); "
                "ratio = ours / floor of the "
                "medians, p99 r. = of the p99s; spread = interquartile range / median; unpinned: left to the "
                "scheduler on CPUs %d..%d; apart: CPUs %d and %d; main threads sleep in %s\n",
                settings.rounds, settings.burst, std::max(1, settings.rounds / 20), cpus.front(), cpus.back(),
                cpus[0], cpus.size() >= 2 ? cpus[1] : cpus[0],
                ZorvGetMainWaitSleep() == MainWaitSleep::poll ? "poll" : "the ring");
    if (settings.only.empty()) {
        trunnelSetTransportOptions(options);
        if (!measureIdle(settings.idleSeconds)) return 1;
    }
    return 0;
}

} // namespace
} // namespace tz

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], tz::test::kServeArgument) == 0)
        return tz::serve(std::atoi(argv[2]));
    return tz::run(argc, argv);
}
