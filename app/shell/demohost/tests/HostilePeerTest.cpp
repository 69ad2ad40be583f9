// Hostile peers against zadavu-demohost on 127.0.0.1, a few seconds each, while a well-behaved client from
// another address times the host's answers to its requests and the host's memory is sampled: links that
// never subscribe, a subscriber's small deflated bomb, subscribers that stop reading, and endpoint ids burnt
// link after link. The bounds are generous (a loaded machine, a sanitizer build): they catch a host that
// locks newcomers out, stalls for seconds or grows by hundreds of MB, not a few milliseconds. Each test
// prints its figures.
#include "app/shell/demohost/tests/DemoHostProcess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tz {
namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// ---- Frames as a client of the wire protocol writes them ----

std::int32_t codeOf(const char* kind) { return (static_cast<std::uint8_t>(kind[0]) << 8) | kind[1]; }

void put32(Bytes& bytes, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint32_t get32(const std::uint8_t* bytes) {
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

Bytes header(const char* kind, std::uint32_t size, std::int32_t sender, std::int32_t target) {
    Bytes record;
    put32(record, static_cast<std::uint32_t>(codeOf(kind)));
    put32(record, size);
    put32(record, static_cast<std::uint32_t>(sender));
    put32(record, static_cast<std::uint32_t>(target));
    return record;
}

Bytes frame(Bytes record, const Bytes& body = {}) {
    Bytes out;
    put32(out, static_cast<std::uint32_t>(record.size() + body.size()));
    out.insert(out.end(), record.begin(), record.end());
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

/** A message record of kind ("JM", "ZM") with its body behind it. */
Bytes message(const char* kind, std::int32_t sender, std::int32_t target, const Bytes& body) {
    Bytes record = header(kind, 32, sender, target);
    put32(record, 0); // the body address, meaningless on the wire
    put32(record, 0);
    put32(record, static_cast<std::uint32_t>(body.size()));
    put32(record, 0);
    return frame(record, body);
}

Bytes subscribe(std::int32_t sender, std::int32_t target) {
    const std::string json = R"({"id":"Subscribe","clientName":"peer"})";
    return message("JM", sender, target, Bytes(json.begin(), json.end()));
}

Bytes fileRequest(std::int32_t sender, std::int32_t target, std::uint32_t word) {
    Bytes record = header("FR", 20, sender, target);
    put32(record, word);
    return frame(record);
}

Bytes keepAlive(std::int32_t sender, std::int32_t target) { return frame(header("KA", 16, sender, target)); }

Bytes valueChange(std::int32_t sender, std::int32_t target, const char* path, float value) {
    Bytes record = header("PV", 152, sender, target);
    const std::size_t pathAt = record.size();
    record.resize(pathAt + 128, 0);
    std::memcpy(record.data() + pathAt, path, std::strlen(path));
    put32(record, 0); // two half words of flags
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    put32(record, bits);
    return frame(record);
}

// ---- A peer: one TCP connection from an address of its own ----

class Peer {
public:
    /** Connects from address from (another 127.x stands for another machine) and sends the hello;
        receiveBuffer, when given, is the socket's receive buffer from the start. */
    Peer(std::uint16_t port, const char* from, int receiveBuffer = 0) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return;
        if (receiveBuffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &at.sin_addr);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0 ||
            ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
            ::close(fd);
            fd = -1;
            return;
        }
        const std::uint8_t hello[8] = {'T', 'Z', 'T', 'L', 1, 0, 0, 0};
        send(Bytes(hello, hello + sizeof hello));
    }
    ~Peer() {
        if (fd >= 0) ::close(fd);
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    bool connected() const { return fd >= 0; }

    bool send(const Bytes& bytes) {
        std::size_t sent = 0;
        while (fd >= 0 && sent < bytes.size()) {
            const ssize_t count = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (count <= 0) return false;
            sent += static_cast<std::size_t>(count);
        }
        return fd >= 0;
    }

    /** Reads until a frame of kind comes (its payload), the host closes the link or within passes
        (nothing). */
    std::optional<Bytes> frameOf(const char* kind, Clock::duration within) {
        const auto until = Clock::now() + within;
        const auto wanted = static_cast<std::uint32_t>(codeOf(kind));
        for (;;) {
            while (std::optional<Bytes> payload = nextFrame())
                if (payload->size() >= 4 && get32(payload->data()) == wanted) return payload;
            if (!readSome(until)) return std::nullopt;
        }
    }
    bool waitFor(const char* kind, Clock::duration within) { return frameOf(kind, within).has_value(); }
    /** Whether the host closes the link within the time (what it sent meanwhile is read and dropped). */
    bool closedWithin(Clock::duration within) {
        const auto until = Clock::now() + within;
        while (readSome(until))
            input.clear();
        return ended;
    }
    /** Reads and drops what has come, without waiting. */
    void drain() {
        readSome(Clock::now());
        input.clear();
    }

private:
    int fd = -1;
    Bytes input;
    bool greeted = false;
    bool ended = false;

    bool readSome(Clock::time_point until) {
        if (fd < 0 || ended) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, static_cast<int>(std::max<std::int64_t>(0, left))) <= 0) return false;
        std::uint8_t buffer[64 * 1024];
        const ssize_t count = ::recv(fd, buffer, sizeof buffer, 0);
        if (count <= 0) {
            ended = true;
            return false;
        }
        input.insert(input.end(), buffer, buffer + count);
        return true;
    }

    std::optional<Bytes> nextFrame() {
        if (!greeted) {
            if (input.size() < 8) return std::nullopt;
            input.erase(input.begin(), input.begin() + 8);
            greeted = true;
        }
        while (input.size() >= 4) {
            const std::uint32_t length = get32(input.data());
            if (input.size() < 4 + static_cast<std::size_t>(length)) return std::nullopt;
            Bytes payload(input.begin() + 4, input.begin() + 4 + length);
            input.erase(input.begin(), input.begin() + 4 + length);
            if (length > 0) return payload;
        }
        return std::nullopt;
    }
};

// ---- The host, its memory, and a client that times its answers ----

/** The host's resident memory in MB, 0 once it is gone. */
std::int64_t residentMb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6)) / 1024;
    return 0;
}

/** Samples the host's memory every 20 ms while it lives, keeping the peak. */
class MemoryWatch {
public:
    explicit MemoryWatch(pid_t pid) : pid(pid), before(residentMb(pid)) {
        sampler = std::thread([this] {
            while (!stop.load()) {
                peak.store(std::max(peak.load(), residentMb(this->pid)));
                std::this_thread::sleep_for(20ms);
            }
        });
    }
    ~MemoryWatch() { finish(); }
    MemoryWatch(const MemoryWatch&) = delete;
    MemoryWatch& operator=(const MemoryWatch&) = delete;

    void finish() {
        stop = true;
        if (sampler.joinable()) sampler.join();
    }
    std::int64_t growth() const { return std::max<std::int64_t>(0, peak.load() - before); }
    std::int64_t start() const { return before; }
    std::int64_t highest() const { return peak.load(); }

private:
    const pid_t pid;
    const std::int64_t before;
    std::atomic<std::int64_t> peak{0};
    std::atomic<bool> stop{false};
    std::thread sampler;
};

/** Answer times of a subscribed client's requests, in ms; a request unanswered within kAnswerBound is
    lost. */
struct Echoes {
    std::vector<double> times;
    int lost = 0;

    double percentile(double fraction) const {
        if (times.empty()) return 0;
        std::vector<double> sorted = times;
        std::sort(sorted.begin(), sorted.end());
        return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(sorted.size() * fraction))];
    }
    std::string text() const {
        char line[160];
        std::snprintf(line, sizeof line, "echoes %zu, lost %d, median %.1f ms, p99 %.1f ms, worst %.1f ms",
                      times.size(), lost, percentile(0.5), percentile(0.99), percentile(1.0));
        return line;
    }
};

// Every wait for the host's answer: a safety net for a host that gives none, never the measure (a loaded
// machine may hold an answer for seconds; the tests judge the answer times by their percentiles).
constexpr auto kAnswerBound = test::kDemoHostBound;
constexpr auto kEchoInterval = 50ms;
constexpr std::int32_t kEchoSender = 7;

/** Runs attack on a thread of its own for duration (it looks at stop between its steps), while a client
    from 127.0.0.2, subscribed first, sends a request every kEchoInterval and times its answer. */
Echoes echoesDuring(std::uint16_t port, std::int32_t server, Clock::duration duration,
                    const std::function<void(const std::atomic<bool>& stop)>& attack) {
    Echoes echoes;
    Peer client(port, "127.0.0.2");
    EXPECT_TRUE(client.send(subscribe(kEchoSender, server)));
    EXPECT_TRUE(client.waitFor("JM", kAnswerBound)) << "the client is subscribed";
    std::atomic<bool> stop{false};
    std::thread attacker([&] { attack(stop); });
    const auto end = Clock::now() + duration;
    for (std::uint32_t word = 1; Clock::now() < end; ++word) {
        const auto began = Clock::now();
        client.send(fileRequest(kEchoSender, server, word));
        if (client.waitFor("FD", kAnswerBound))
            echoes.times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - began).count());
        else
            ++echoes.lost;
        client.send(keepAlive(kEchoSender, server));
        // The pace of a user's requests, not a wait for the host.
        std::this_thread::sleep_until(began + kEchoInterval);
    }
    stop = true;
    attacker.join();
    return echoes;
}

class HostilePeers : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host.running());
        const std::optional<std::string> serving = host.readLine();
        ASSERT_TRUE(serving);
        port = test::portAfterLastColon(*serving);
        ASSERT_NE(port, 0) << *serving;
        // The demo's server: the id that answers a file request, as the sender of its answer.
        Peer finder(port, "127.0.0.1");
        Bytes requests;
        for (std::int32_t target = 1; target < 64; ++target) {
            const Bytes one = fileRequest(900, target, 1);
            requests.insert(requests.end(), one.begin(), one.end());
        }
        ASSERT_TRUE(finder.send(requests));
        const std::optional<Bytes> answer = finder.frameOf("FD", kAnswerBound);
        ASSERT_TRUE(answer && answer->size() >= 12) << "no server answers";
        server = static_cast<std::int32_t>(get32(answer->data() + 8));
        ASSERT_NE(server, 0);
    }

    test::DemoHostProcess host{{"--discovery-port", "0"}};
    std::uint16_t port = 0;
    std::int32_t server = 0;
};

TEST_F(HostilePeers, LinksThatNeverSubscribeLockNoNewcomerOut) {
    // 64 links from one address that greet, keep alive and never subscribe, and a stream of connects.
    std::vector<std::unique_ptr<Peer>> idle;
    for (int i = 0; i < 64; ++i)
        idle.push_back(std::make_unique<Peer>(port, "127.0.0.1"));
    std::atomic<bool> stop{false};
    std::thread connects([&] {
        while (!stop.load()) {
            for (auto& link : idle)
                link->send(frame({}));
            for (int i = 0; i < 50 && !stop.load(); ++i)
                Peer(port, "127.0.0.1").drain();
        }
    });
    int served = 0;
    double worstMs = 0;
    for (int trial = 0; trial < 20; ++trial) {
        const auto began = Clock::now();
        Peer newcomer(port, "127.0.0.3");
        if (newcomer.send(subscribe(50 + trial, server)) && newcomer.waitFor("JM", kAnswerBound)) ++served;
        worstMs = std::max(worstMs, std::chrono::duration<double, std::milli>(Clock::now() - began).count());
    }
    // From the attacker's own address a newcomer past its share is turned away at once.
    Peer pastShare(port, "127.0.0.1");
    EXPECT_TRUE(pastShare.closedWithin(kAnswerBound)) << "the address's share is taken";
    stop = true;
    connects.join();
    std::printf("lockout: newcomers from another address served %d/20, slowest %.1f ms\n", served, worstMs);
    EXPECT_EQ(served, 20);
}

/** A message named Synchronize of ten million numbers, deflated: about 19 KB on the wire. */
Bytes deflatedBomb() {
    // The zeros by doubling: ten million appends one by one took a second under the sanitizers.
    std::string zeros = ",0";
    while (zeros.size() < 2 * (10'000'000 - 1))
        zeros += zeros;
    zeros.resize(2 * (10'000'000 - 1));
    const std::string text = R"({"id":"Synchronize","v":[0)" + zeros + "]}";
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    Bytes body(size);
    if (compress2(body.data(), &size, reinterpret_cast<const Bytef*>(text.data()),
                  static_cast<uLong>(text.size()), 9) != Z_OK)
        return {};
    body.resize(size);
    return body;
}

TEST_F(HostilePeers, ASubscribersSmallBombsNeitherHoldTheHostNorSwellItsMemory) {
    const Bytes bomb = deflatedBomb();
    ASSERT_FALSE(bomb.empty());
    ASSERT_LT(bomb.size(), 64u * 1024);
    Peer bomber(port, "127.0.0.1");
    ASSERT_TRUE(bomber.send(subscribe(11, server)));
    ASSERT_TRUE(bomber.waitFor("JM", kAnswerBound));
    const Bytes packet = message("ZM", 11, server, bomb);
    MemoryWatch memory(host.processId());
    int sent = 0;
    const Echoes echoes = echoesDuring(port, server, 3s, [&](const std::atomic<bool>& stop) {
        while (!stop.load() && bomber.send(packet)) {
            ++sent;
            bomber.drain();
            std::this_thread::sleep_for(20ms);
        }
    });
    memory.finish();
    std::printf("bomb: %d messages of %zu bytes; host %lld MB, peak +%lld MB; %s\n", sent, bomb.size(),
                static_cast<long long>(memory.start()), static_cast<long long>(memory.growth()),
                echoes.text().c_str());
    EXPECT_EQ(echoes.lost, 0);
    EXPECT_LE(echoes.percentile(0.99), 1000.0);
    EXPECT_LE(memory.growth(), 128);
}

TEST_F(HostilePeers, SubscribersThatStopReadingStarveNoOtherClient) {
    // 16 links with a small receive buffer from the start, 64 subscribers on each, that never read.
    std::vector<std::unique_ptr<Peer>> stuck;
    for (int i = 0; i < 16; ++i) {
        const std::string from = "127.0.1." + std::to_string(i + 1);
        auto link = std::make_unique<Peer>(port, from.c_str(), 4096);
        Bytes subscriptions;
        for (int j = 0; j < 64; ++j) {
            const Bytes one = subscribe(1000 + 100 * i + j, server);
            subscriptions.insert(subscriptions.end(), one.begin(), one.end());
        }
        ASSERT_TRUE(link->send(subscriptions));
        stuck.push_back(std::move(link));
    }
    // The load: a client that changes a value all the time, which every subscriber hears of.
    Peer loader(port, "127.0.0.4");
    ASSERT_TRUE(loader.send(subscribe(8, server)));
    ASSERT_TRUE(loader.waitFor("JM", kAnswerBound));
    MemoryWatch memory(host.processId());
    int changes = 0;
    const Echoes echoes = echoesDuring(port, server, 6s, [&](const std::atomic<bool>& stop) {
        while (!stop.load()) {
            for (int i = 0; i < 50; ++i, ++changes)
                loader.send(
                    valueChange(8, server, "transport/tempo", static_cast<float>(changes % 100) / 100));
            loader.drain();
            std::this_thread::sleep_for(10ms);
        }
    });
    memory.finish();
    std::printf("stall: %d changes; host %lld MB, peak +%lld MB, at the end %lld MB; %s\n", changes,
                static_cast<long long>(memory.start()), static_cast<long long>(memory.growth()),
                static_cast<long long>(residentMb(host.processId())), echoes.text().c_str());
    EXPECT_EQ(echoes.lost, 0);
    EXPECT_LE(echoes.percentile(0.99), 2500.0);
    EXPECT_LE(memory.growth(), 64 + 4 * 16);
}

TEST_F(HostilePeers, IdsBurntLinkAfterLinkLeaveTheHostsMemoryBounded) {
    Bytes senders;
    for (std::int32_t sender = 1; sender <= 1024; ++sender) {
        const Bytes one = keepAlive(sender, server);
        senders.insert(senders.end(), one.begin(), one.end());
    }
    MemoryWatch memory(host.processId());
    std::int64_t ids = 0;
    const Echoes echoes = echoesDuring(port, server, 4s, [&](const std::atomic<bool>& stop) {
        while (!stop.load()) {
            // The host's answer to a request sent last tells that it has read every id before it.
            Peer burner(port, "127.0.0.1");
            if (burner.send(senders) && burner.send(fileRequest(1, server, 1)) &&
                burner.waitFor("FD", kAnswerBound))
                ids += 1024;
        }
    });
    memory.finish();
    std::printf("id burn: %lld ids read by the host; host %lld MB, peak +%lld MB; %s\n",
                static_cast<long long>(ids), static_cast<long long>(memory.start()),
                static_cast<long long>(memory.growth()), echoes.text().c_str());
    EXPECT_EQ(echoes.lost, 0);
    // Each id resting for reuse once held an entry of its own: a million ids took about 16 MB more.
    EXPECT_LE(memory.growth(), 16);
}

} // namespace
} // namespace tz
