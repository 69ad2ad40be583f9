#include "platform/trunnel/NetworkManager.h"
#include "platform/trunnel/testing/LoopbackSettle.h"
#include "platform/trunnel/testing/PacketTesting.h"

#include "platform/base/testing/NamedMessage.h"
#include "platform/base/testing/TestNames.h"
#include "platform/system/core/SystemTicks.h"
#include "platform/system/core/testing/FakeClock.h"
#include "platform/system/threads/MainWait.h"
#include "platform/system/threads/SignalHandler.h"
#include "platform/system/threads/testing/MainWaitRoad.h"
#include "platform/trunnel/TcpLink.h"
#include "platform/trunnel/TransportOptions.h"
#include "platform/trunnel/TrunnelInternal.h"
#include "platform/trunnel/testing/DiscoveryTesting.h"
#include "platform/trunnel/testing/NetworkManagerTesting.h"
#include "platform/trunnel/testing/SteppedIo.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <initializer_list>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace tz::test {
namespace {

// A safety net for waits on the transport thread: long enough never to matter when things work.
constexpr int kBoundMs = 30000;

/** Wire bytes of one frame: length, the record as given (the address field zeroed for body codes when
    they carry a body) and the body. */
Bytes frameOf(const Bytes& record, const std::string& body = {}) {
    Bytes frame(4);
    trunnel::writeU32(frame.data(), static_cast<std::uint32_t>(record.size() + body.size()));
    frame.insert(frame.end(), record.begin(), record.end());
    if (record.size() >= 32 && trunnelCodeHasBody(getInt32(record.data(), 0)))
        std::memset(frame.data() + 4 + 16, 0, 8);
    frame.insert(frame.end(), body.begin(), body.end());
    return frame;
}

Bytes helloOf() {
    const auto hello = trunnel::helloBytes();
    return Bytes(hello.begin(), hello.end());
}

bool readable(int fd) {
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, kBoundMs) > 0;
}

/** A blocking TCP socket to address:port on 127.x, from the address from when given (another 127.x stands
    for another peer machine), receiving into receiveBuffer bytes when given (the window it offers follows
    from the start), or -1 when it cannot connect. */
int connectTo(const char* address, std::uint16_t port, const char* from = nullptr, int receiveBuffer = 0) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    if (receiveBuffer > 0 &&
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer) != 0) {
        ::close(fd);
        return -1;
    }
    if (from) {
        sockaddr_in at{};
        at.sin_family = AF_INET;
        if (::inet_pton(AF_INET, from, &at.sin_addr) != 1 ||
            ::bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof(at)) != 0) {
            ::close(fd);
            return -1;
        }
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    if (::inet_pton(AF_INET, address, &to.sin_addr) != 1 ||
        ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

/** A blocking TCP socket on the test's side, standing for a peer process. */
class RawPeer {
public:
    explicit RawPeer(std::uint16_t port, const char* from = nullptr, int receiveBuffer = 0)
        : fd(connectTo("127.0.0.1", port, from, receiveBuffer)) {}
    /** Takes over an accepted socket. */
    static std::unique_ptr<RawPeer> adopt(int accepted) {
        return std::unique_ptr<RawPeer>(new RawPeer(accepted, 0));
    }
    ~RawPeer() {
        if (fd >= 0) ::close(fd);
    }
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    void write(const Bytes& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t sent = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (sent <= 0) return;
            done += static_cast<std::size_t>(sent);
        }
    }

    /** Exactly count bytes, or fewer when the link closes first. */
    Bytes read(std::size_t count) {
        // Straight into the result, as much as the socket has: a 12 MB frame in 4 KB pieces was thousands
        // of calls more under the sanitizers.
        Bytes bytes(count);
        std::size_t done = 0;
        while (done < count) {
            if (!readable(fd)) break;
            const ssize_t got = ::recv(fd, bytes.data() + done, count - done, 0);
            if (got <= 0) break;
            done += static_cast<std::size_t>(got);
        }
        bytes.resize(done);
        return bytes;
    }

    /** Reads until the other side closes; answers whether it did within the bound. */
    bool readsToEnd(Bytes* seen = nullptr) {
        std::uint8_t buffer[4096];
        for (;;) {
            if (!readable(fd)) return false;
            const ssize_t got = ::recv(fd, buffer, sizeof(buffer), 0);
            if (got <= 0) return true;
            if (seen) seen->insert(seen->end(), buffer, buffer + got);
        }
    }

    /** The next frame as the route writes it: the length, then that many bytes. Keep-alives are skipped: a
        link sends one whenever it has been silent a while, which a slow reader on a busy machine may see. */
    Bytes readFrame() {
        for (;;) {
            const Bytes length = read(4);
            if (length.size() < 4) return {};
            if (const std::uint32_t size = trunnel::readU32(length.data()); size > 0) return read(size);
        }
    }

    /** The port the socket is bound to: the peer's port as the route sees it. */
    std::uint16_t localPort() const {
        sockaddr_in at{};
        socklen_t length = sizeof(at);
        return ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &length) == 0 ? ntohs(at.sin_port) : 0;
    }

    int fd = -1;

private:
    RawPeer(int accepted, int) : fd(accepted) {}
};

/** A listening socket on 127.0.0.1 on the test's side, standing for a server process. */
class RawServer {
public:
    RawServer() : fd(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(at);
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof(at)) == 0 && ::listen(fd, 16) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &length) == 0)
            boundPort = ntohs(at.sin_port);
    }
    ~RawServer() { ::close(fd); }
    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;

    std::uint16_t port() const { return boundPort; }

    /** The next connection's descriptor, or -1 when none came within the bound. */
    int acceptDescriptor() {
        if (!readable(fd)) return -1;
        return ::accept(fd, nullptr, nullptr);
    }
    /** The next connection, or null when none came within the bound. */
    std::unique_ptr<RawPeer> accept() {
        const int accepted = acceptDescriptor();
        if (accepted < 0) return nullptr;
        return RawPeer::adopt(accepted);
    }

private:
    int fd;
    std::uint16_t boundPort = 0;
};

class WaitingErrorHandler : public ITrunnelErrorHandler {
public:
    struct Report {
        std::int32_t code = 0;
        std::string address;
        std::uint16_t port = 0;
        std::uint8_t local = 0;
    };

    void reportError(const TrunnelErrorRecord* record) override {
        std::lock_guard lock(mutex);
        list.push_back(
            {record->code, record->address ? record->address : "(null)", record->port, record->local});
        changed.notify_all();
    }

    /** The reports once there are at least count, or what came within the bound. */
    std::vector<Report> waitFor(std::size_t count) {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::milliseconds(kBoundMs), [&] { return list.size() >= count; });
        return list;
    }

    std::vector<Report> reports() {
        std::lock_guard lock(mutex);
        return list;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Report> list;
};

TrunnelServiceRecord mixerServiceRecord() {
    TrunnelServiceRecord record;
    record.name = "Mixer/2";
    record.category = "DAW";
    record.flags = 3;
    return record;
}

TransportOptions loopbackOptions() { return loopbackTransportOptions(); }

/** The process-wide manager with the network route on 127.0.0.1, emptied before and after each test, its
    report lines captured and its errors recorded. */
class Net {
public:
    explicit Net(const TransportOptions& options = loopbackOptions()) {
        trunnelResetForTesting();
        trunnelSetTransportOptions(options);
        UCSetReportFunction([this](const char* text) {
            std::lock_guard lock(mutex);
            lines.push_back(text);
            lineAdded.notify_all();
        });
        nm.setErrorHandler(&errors);
    }
    ~Net() {
        nm.removeErrorHandler(&errors);
        trunnelResetForTesting();
    }

    INetworkManager& nm = *UCGetNetworkManager();
    WaitingErrorHandler errors;

    std::int32_t client(RecordingHandler& handler) {
        std::int32_t id = 0;
        EXPECT_EQ(nm.addPacketHandler(&id, &handler), kTrunnelOk);
        return id;
    }
    std::int32_t server(RecordingHandler& handler) {
        std::int32_t id = 0;
        const TrunnelServiceRecord record = mixerServiceRecord();
        EXPECT_EQ(nm.startServer(&id, &handler, &record, 1, 0), kTrunnelOk);
        return id;
    }
    /** A server of "another process" at port, known by hand. */
    std::int32_t remote(std::uint16_t port, std::int32_t remoteServerId) {
        const TrunnelServiceRecord record = mixerServiceRecord();
        return trunnelAddRemoteServerForTesting("127.0.0.1", port, remoteServerId, &record);
    }

    /** Delivers until count packets arrived in total at the handlers watched by arrived, or the bound. */
    void deliverUntil(const std::function<bool()>& arrived) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBoundMs);
        while (!arrived() && std::chrono::steady_clock::now() < until) {
            trunnelWaitForPacketsForTesting(1, 100);
            nm.idle();
        }
    }

    /** Waits until a report line holds text; answers whether one did within the bound. */
    bool waitForLine(const std::string& text) {
        std::unique_lock lock(mutex);
        return lineAdded.wait_for(lock, std::chrono::milliseconds(kBoundMs),
                                  [&] { return countLocked(text) > 0; });
    }
    /** Waits until count report lines hold text; answers whether they did within the bound. */
    bool waitForLines(const std::string& text, std::size_t count) {
        std::unique_lock lock(mutex);
        return lineAdded.wait_for(lock, std::chrono::milliseconds(kBoundMs),
                                  [&] { return countLocked(text) >= count; });
    }
    std::size_t linesWith(const std::string& text) {
        std::lock_guard lock(mutex);
        return countLocked(text);
    }

private:
    std::size_t countLocked(const std::string& text) const {
        std::size_t count = 0;
        for (const auto& line : lines)
            if (line.find(text) != std::string::npos) ++count;
        return count;
    }

    std::mutex mutex;
    std::condition_variable lineAdded;
    std::vector<std::string> lines;
};

/** A client endpoint of net subscribed to server 1 of raw, and raw's end of the link that made (null when
    none came within the bound). */
struct RawSubscription {
    std::int32_t remoteId = 0;
    std::int32_t client = 0;
    std::unique_ptr<RawPeer> peer;
};

RawSubscription subscribeToRaw(Net& net, RawServer& raw, RecordingHandler& handler) {
    RawSubscription made;
    made.remoteId = net.remote(raw.port(), 1);
    made.client = net.client(handler);
    net.nm.setSubscription(made.client, made.remoteId, 0, true, false);
    made.peer = raw.accept();
    return made;
}

/** A raw peer linked to an exported server: hellos exchanged. */
std::unique_ptr<RawPeer> linkedPeer(const char* from = nullptr, int receiveBuffer = 0) {
    auto peer = std::make_unique<RawPeer>(trunnelExportPort(), from, receiveBuffer);
    EXPECT_EQ(peer->read(trunnel::kHelloSize), helloOf()) << "the exported server greets first";
    peer->write(helloOf());
    return peer;
}

/** A raw peer from source linked to the exported server serverId of net, whose endpoint remoteSender has
    subscribed (the server took one of its packets and marked it so), as a client that stays. */
std::unique_ptr<RawPeer> subscribedPeer(Net& net, RecordingHandler& server, std::int32_t serverId,
                                        std::int32_t remoteSender = 5, const char* source = nullptr,
                                        int receiveBuffer = 0) {
    auto peer = linkedPeer(source, receiveBuffer);
    const std::size_t before = server.packets.size();
    peer->write(frameOf(makeRecord(trunnelCode('K', 'A'), 16, remoteSender, serverId)));
    net.deliverUntil([&] { return server.packets.size() > before; });
    EXPECT_GT(server.packets.size(), before);
    if (server.packets.size() > before) trunnelClientSubscribed(server.packets.back().sender);
    return peer;
}

/** Waits until the transport thread made a whole pass that began after the call (bounded against a
    hang): the second pass to end from now, since the first may have begun before. */
bool waitForPass() {
    const std::uint64_t before = trunnelTransportPassesForTesting();
    const auto bound = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBoundMs);
    while (trunnelTransportPassesForTesting() < before + 2) {
        if (std::chrono::steady_clock::now() > bound) return false;
        std::this_thread::yield();
    }
    return true;
}

/** The record the link to peer keeps of its output (not open once it closed). */
trunnel::LinkOutputRecord outputOf(const RawPeer& peer) {
    return trunnelLinkOutputForTesting(peer.localPort());
}

/** Waits until the record of the output of the link to peer holds ready; answers whether it did within the
    bound. */
bool waitForOutput(const RawPeer& peer, const std::function<bool(const trunnel::LinkOutputRecord&)>& ready) {
    const auto bound = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBoundMs);
    while (!ready(outputOf(peer))) {
        if (std::chrono::steady_clock::now() >= bound) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

/** Moves clock up to the deadline of the output of the link to peer: afterMs past the time its output last
    moved, as the link itself reckons it. At one before, early runs (it finds nothing closed). The system
    takes what it is sent at its own pace, and may take a late buffer on a socket nobody reads: once the
    socket took bytes, the steps start again from the time the link gives its output then. Output whose
    time moved with nothing taken did not move: its link is still due at the deadline. At the deadline,
    closes answers whether the link closed, or false once its output moved after the time given it.
    Answers whether the link closed at its deadline, within the bound. */
bool reachOutputDeadline(FakeClock& clock, const RawPeer& peer, std::int64_t afterMs,
                         const std::function<void()>& early,
                         const std::function<bool(std::int64_t)>& closes) {
    const auto bound = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBoundMs);
    while (std::chrono::steady_clock::now() < bound) {
        const trunnel::LinkOutputRecord record = outputOf(peer);
        const std::int64_t deadline = record.movedAt + afterMs;
        if (!record.open || deadline - 1 < clock.now()) return false;
        const auto taken = [&] { return outputOf(peer).sentBytes != record.sentBytes; };
        clock.set(deadline - 1);
        early();
        if (::testing::Test::HasFailure()) return false;
        if (taken()) continue;
        clock.set(deadline);
        if (closes(record.movedAt)) return true;
        if (!outputOf(peer).open || !taken()) return false;
    }
    return false;
}

/** Waits until a report line holds text, or the output of the link to peer moved after moved: answers
    whether the line came, within the bound. */
bool waitForLineUnlessOutputMoved(Net& net, const std::string& text, const RawPeer& peer,
                                  std::int64_t moved) {
    const auto bound = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBoundMs);
    while (net.linesWith(text) == 0) {
        const trunnel::LinkOutputRecord record = outputOf(peer);
        if ((record.open && record.movedAt != moved) || std::chrono::steady_clock::now() >= bound)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// ---- Frames from a peer ----

enum class Outcome { delivered, ignored, dropped, linkClosed };

struct FrameCase {
    const char* what;
    /** The bytes the peer sends after its hello (for a link-closing case: instead of it). */
    std::function<Bytes(std::int32_t server)> bytes;
    Outcome outcome;
    const char* reportText = ""; ///< in the one report line of a dropped frame or closed link
    bool helloFirst = true;
    std::int32_t recordSize = 0; ///< delivered: the record's size
    std::string body;            ///< delivered: the body
};

const std::string kJson = R"({"id":"Subscribe","name":"x"})";

using MakeBytes = std::function<Bytes(std::int32_t server)>;

FrameCase delivered(const char* what, MakeBytes bytes, std::int32_t recordSize, std::string body = {}) {
    return {what, std::move(bytes), Outcome::delivered, "", true, recordSize, std::move(body)};
}
FrameCase ignored(const char* what, MakeBytes bytes) {
    return {what, std::move(bytes), Outcome::ignored, "", true, 0, {}};
}
FrameCase dropped(const char* what, MakeBytes bytes, const char* reportText) {
    return {what, std::move(bytes), Outcome::dropped, reportText, true, 0, {}};
}
FrameCase closing(const char* what, MakeBytes bytes, const char* reportText, bool helloFirst) {
    return {what, std::move(bytes), Outcome::linkClosed, reportText, helloFirst, 0, {}};
}

const FrameCase kFrameCases[] = {
    delivered(
        "header only", [](std::int32_t s) { return frameOf(makeRecord(trunnelCode('K', 'A'), 16, 5, s)); },
        16),
    delivered(
        "PV record of 152 bytes",
        [](std::int32_t s) { return frameOf(makeRecord(trunnelCode('P', 'V'), 152, 5, s)); }, 152),
    delivered(
        "JM with body",
        [](std::int32_t s) { return frameOf(makeBodyRecord(trunnelCode('J', 'M'), 32, 5, s, kJson), kJson); },
        32, kJson),
    delivered(
        "UB with body",
        [](std::int32_t s) { return frameOf(makeBodyRecord(trunnelCode('U', 'B'), 32, 5, s, "ub"), "ub"); },
        32, "ub"),
    delivered(
        "ZM with body",
        [](std::int32_t s) { return frameOf(makeBodyRecord(trunnelCode('Z', 'M'), 32, 5, s, "zm!"), "zm!"); },
        32, "zm!"),
    delivered(
        "ZB with empty body",
        [](std::int32_t s) { return frameOf(makeBodyRecord(trunnelCode('Z', 'B'), 32, 5, s, "")); }, 32),
    delivered(
        "BO record of 40 bytes with body",
        [](std::int32_t s) {
            return frameOf(makeBodyRecord(trunnelCode('B', 'O'), 40, 5, s, "bo-body"), "bo-body");
        },
        40, "bo-body"),
    delivered(
        "JM record shorter than its body fields",
        [](std::int32_t s) { return frameOf(makeRecord(trunnelCode('J', 'M'), 24, 5, s)); }, 24),
    ignored("zero length keep-alive", [](std::int32_t) { return Bytes(4, 0); }),
    dropped(
        "frame shorter than a header",
        [](std::int32_t s) {
            Bytes frame = frameOf(makeRecord(trunnelCode('K', 'A'), 16, 5, s));
            trunnel::writeU32(frame.data(), 8);
            frame.resize(4 + 8);
            return frame;
        },
        "frame shorter than a header"),
    dropped(
        "size word below 16",
        [](std::int32_t s) {
            Bytes record = makeRecord(trunnelCode('K', 'A'), 16, 5, s);
            putInt32(record, 4, 12);
            return frameOf(record);
        },
        "size word below 16"),
    dropped(
        "size word past the frame",
        [](std::int32_t s) {
            Bytes record = makeRecord(trunnelCode('P', 'V'), 16, 5, s);
            putInt32(record, 4, 152);
            return frameOf(record);
        },
        "size word past the frame"),
    dropped(
        "body on a code without one",
        [](std::int32_t s) { return frameOf(makeRecord(trunnelCode('K', 'A'), 16, 5, s), "tail"); },
        "body on a code without one"),
    dropped(
        "body length longer than the frame",
        [](std::int32_t s) {
            Bytes record = makeBodyRecord(trunnelCode('J', 'M'), 32, 5, s, kJson);
            putInt32(record, 24, 100);
            return frameOf(record, kJson);
        },
        "body length does not match"),
    dropped(
        "body length shorter than the frame",
        [](std::int32_t s) {
            Bytes record = makeBodyRecord(trunnelCode('U', 'B'), 32, 5, s, kJson);
            putInt32(record, 24, 3);
            return frameOf(record, kJson);
        },
        "body length does not match"),
    dropped(
        "size word over the record limit",
        [](std::int32_t s) {
            return frameOf(makeRecord(trunnelCode('P', 'V'), kTrunnelMaxRecordSize + 16, 5, s));
        },
        "size word over the record limit"),
    closing(
        "frame over the limit",
        [](std::int32_t) {
            Bytes frame(4);
            trunnel::writeU32(frame.data(), (16u << 20) + 1);
            return frame;
        },
        "over the limit", true),
    closing(
        "wrong hello magic",
        [](std::int32_t) {
            Bytes hello = helloOf();
            hello[0] ^= 0xFF;
            return hello;
        },
        "wrong hello", false),
    closing(
        "wrong hello version",
        [](std::int32_t) {
            Bytes hello = helloOf();
            hello[4] = 2;
            return hello;
        },
        "wrong hello", false),
    closing(
        "random bytes instead of a hello",
        [](std::int32_t) {
            std::mt19937 random(7);
            Bytes bytes(4096);
            for (auto& byte : bytes)
                byte = static_cast<std::uint8_t>(random());
            return bytes;
        },
        "wrong hello", false),
};

void PrintTo(const FrameCase& frameCase, std::ostream* out) { *out << frameCase.what; }

class FrameFromPeer : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FrameFromPeer, ReachesTheHandlerOnlyWhenSound) {
    const FrameCase& frameCase = GetParam();
    TransportOptions options = loopbackOptions();
    options.strangerFrameLimit = options.frameLimit; // every frame judged here, though no endpoint subscribed
    Net net(options);
    RecordingHandler server;
    const std::int32_t serverId = net.server(server);
    ASSERT_NE(trunnelExportPort(), 0);
    RawPeer peer(trunnelExportPort());
    ASSERT_EQ(peer.read(trunnel::kHelloSize), helloOf());
    if (frameCase.helloFirst) peer.write(helloOf());
    const Bytes sent = frameCase.bytes(serverId);
    peer.write(sent);

    if (frameCase.outcome == Outcome::linkClosed) {
        EXPECT_TRUE(peer.readsToEnd()) << "the link is closed";
        ASSERT_TRUE(net.waitForLine(frameCase.reportText));
        EXPECT_EQ(net.linesWith("closed"), 1u) << "one report line";
        net.nm.idle();
        EXPECT_TRUE(server.packets.empty());
        return;
    }

    // A sound frame after the case shows the link went on; everything before it was judged by then.
    const std::int32_t markerCode = trunnelCode('Q', 'Z');
    peer.write(frameOf(makeRecord(markerCode, 20, 6, serverId)));
    net.deliverUntil([&] { return !server.packets.empty() && server.packets.back().code == markerCode; });
    ASSERT_FALSE(server.packets.empty());
    const std::size_t expected = frameCase.outcome == Outcome::delivered ? 2u : 1u;
    ASSERT_EQ(server.packets.size(), expected);
    if (frameCase.outcome == Outcome::dropped) {
        EXPECT_EQ(net.linesWith(frameCase.reportText), 1u);
    } else {
        EXPECT_EQ(net.linesWith("dropped"), 0u);
    }
    if (frameCase.outcome != Outcome::delivered) return;

    const Received& got = server.packets[0];
    EXPECT_EQ(got.route, 1);
    EXPECT_EQ(got.target, serverId);
    EXPECT_GT(got.sender, 0);
    EXPECT_NE(got.sender, serverId);
    EXPECT_EQ(got.thread, std::this_thread::get_id()) << "delivered on the main thread";
    ASSERT_EQ(got.record.size(), static_cast<std::size_t>(frameCase.recordSize));
    // Every byte but the sender id (mapped) and a body address (pointing at the received body) arrives
    // as sent.
    Bytes expectedRecord(sent.begin() + 4, sent.begin() + 4 + frameCase.recordSize);
    Bytes gotRecord = got.record;
    putInt32(expectedRecord, 8, 0);
    putInt32(gotRecord, 8, 0);
    if (trunnelCodeHasBody(got.code) && frameCase.recordSize >= 32) {
        std::memset(expectedRecord.data() + 16, 0, 8);
        std::memset(gotRecord.data() + 16, 0, 8);
        EXPECT_EQ(got.body, frameCase.body);
        EXPECT_EQ(got.bodyAddressNull, frameCase.body.empty());
    }
    EXPECT_EQ(gotRecord, expectedRecord);
}

INSTANTIATE_TEST_SUITE_P(Tcp, FrameFromPeer, ::testing::ValuesIn(kFrameCases), CaseName());

// ---- Ids at the boundary ----

TEST(TcpRouteIds, RemoteEndpointsGetLocalIdsAndRepliesCarryTheirOwn) {
    TransportOptions options = loopbackOptions();
    options.remoteIdsPerLink = 2;
    Net net(options);
    RecordingHandler server;
    const std::int32_t serverId = net.server(server);
    auto peer = linkedPeer();
    for (const std::int32_t remote : {5, 9, 5, 11})
        peer->write(frameOf(makeRecord(trunnelCode('P', 'V'), 152, remote, serverId)));
    peer->write(frameOf(makeRecord(trunnelCode('K', 'A'), 16, 9, serverId)));
    net.deliverUntil([&] { return server.packets.size() >= 4; });
    ASSERT_EQ(server.packets.size(), 4u) << "the third remote id on a link over its cap of two is dropped";
    EXPECT_EQ(net.linesWith("too many endpoints"), 1u);
    const std::int32_t five = server.packets[0].sender;
    const std::int32_t nine = server.packets[1].sender;
    EXPECT_NE(five, nine);
    EXPECT_EQ(server.packets[2].sender, five) << "one remote id keeps its local id";
    EXPECT_EQ(server.packets[3].sender, nine);
    EXPECT_EQ(net.nm.queryClient(five), 1) << "a client on this machine";

    for (const std::int32_t to : {nine, five}) {
        const Bytes reply = makeRecord(trunnelCode('P', 'V'), 152, serverId, to);
        ASSERT_EQ(net.nm.send(reply.data(), 0), kTrunnelOk);
    }
    const Bytes first = peer->readFrame();
    const Bytes second = peer->readFrame();
    ASSERT_EQ(first.size(), 152u);
    ASSERT_EQ(second.size(), 152u);
    EXPECT_EQ(getInt32(first.data(), 12), 9) << "the reply carries the peer's own id again";
    EXPECT_EQ(getInt32(second.data(), 12), 5);
    EXPECT_EQ(getInt32(first.data(), 8), serverId);
}

TEST(TcpRouteIds, TwoClientsOverOneLinkEachGetTheirReply) {
    Net net;
    RecordingHandler server, one, two;
    const std::int32_t serverId = net.server(server);
    server.onPacket = [&](const Received& packet) {
        // An echo to the sender, marked with the sender's own bytes.
        Bytes reply = makeRecord(trunnelCode('P', 'V'), 152, serverId, packet.sender);
        putInt32(reply, 148, getInt32(packet.record.data(), 148));
        net.nm.send(reply.data(), 0);
    };
    const std::int32_t remoteId = net.remote(trunnelExportPort(), serverId);
    ASSERT_GT(remoteId, 0);
    const std::int32_t c1 = net.client(one);
    const std::int32_t c2 = net.client(two);
    net.nm.setSubscription(c1, remoteId, 0, true, false);
    net.nm.setSubscription(c2, remoteId, 0, true, false);
    for (const auto& [from, mark] : {std::pair{c1, 111}, std::pair{c2, 222}}) {
        Bytes record = makeRecord(trunnelCode('P', 'V'), 152, from, remoteId);
        putInt32(record, 148, mark);
        ASSERT_EQ(net.nm.send(record.data(), 0), kTrunnelOk);
    }
    net.deliverUntil([&] { return one.packets.size() + two.packets.size() >= 2; });
    ASSERT_EQ(server.packets.size(), 2u);
    EXPECT_NE(server.packets[0].sender, server.packets[1].sender);
    EXPECT_NE(server.packets[0].sender, c1) << "the server sees ids of its own process";
    ASSERT_EQ(one.packets.size(), 1u);
    ASSERT_EQ(two.packets.size(), 1u);
    EXPECT_EQ(getInt32(one.packets[0].record.data(), 148), 111);
    EXPECT_EQ(getInt32(two.packets[0].record.data(), 148), 222);
    EXPECT_EQ(one.packets[0].sender, remoteId) << "the reply comes from the server's local id";
    EXPECT_EQ(one.packets[0].target, c1);
    EXPECT_EQ(net.nm.queryClient(c1), 1) << "a client of this process";
    EXPECT_EQ(net.nm.queryClient(server.packets[0].sender), 1) << "a client of a process on this machine";
    EXPECT_TRUE(net.errors.reports().empty());
    server.onPacket = nullptr;
}

TEST(TcpRouteIds, AClientsOriginIsItsLinkAndPeerAddress) {
    Net net;
    RecordingHandler server, local;
    const std::int32_t serverId = net.server(server);
    const std::int32_t localId = net.client(local);
    auto first = linkedPeer();
    auto second = linkedPeer();
    first->write(frameOf(makeRecord(trunnelCode('K', 'A'), 16, 5, serverId)));
    first->write(frameOf(makeRecord(trunnelCode('K', 'A'), 16, 9, serverId)));
    net.deliverUntil([&] { return server.packets.size() >= 2; });
    second->write(frameOf(makeRecord(trunnelCode('K', 'A'), 16, 5, serverId)));
    net.deliverUntil([&] { return server.packets.size() >= 3; });
    ASSERT_EQ(server.packets.size(), 3u);
    const TrunnelClientOrigin one = trunnelClientOrigin(server.packets[0].sender);
    const TrunnelClientOrigin two = trunnelClientOrigin(server.packets[1].sender);
    const TrunnelClientOrigin other = trunnelClientOrigin(server.packets[2].sender);
    EXPECT_NE(one.link, 0u);
    EXPECT_EQ(two.link, one.link) << "two clients over one link";
    EXPECT_NE(other.link, one.link) << "the same remote id over another link";
    for (const TrunnelClientOrigin* origin : {&one, &two, &other})
        EXPECT_EQ(origin->address, "127.0.0.1");
    EXPECT_EQ(trunnelClientOrigin(localId).link, 0u) << "an endpoint of this process comes over no link";
    EXPECT_EQ(trunnelClientOrigin(localId + 1000).link, 0u);
}

// ---- What a peer may reach ----

TEST(TcpRouteReach, APeerReachesOnlyExportedServers) {
    Net net;
    RecordingHandler server, bystander;
    const std::int32_t serverId = net.server(server);
    const std::int32_t bystanderId = net.client(bystander);
    auto peer = linkedPeer();
    peer->write(frameOf(makeRecord(trunnelCode('P', 'V'), 152, 5, bystanderId)));
    peer->write(frameOf(makeRecord(trunnelCode('P', 'V'), 152, 5, serverId + 1000)));
    peer->write(frameOf(makeRecord(trunnelCode('K', 'A'), 16, 5, serverId)));
    net.deliverUntil([&] { return !server.packets.empty(); });
    ASSERT_EQ(server.packets.size(), 1u);
    EXPECT_TRUE(bystander.packets.empty()) << "a client endpoint is no door into the process";
    EXPECT_EQ(net.linesWith("no exported server"), 1u) << "one line per kind on a link";
    peer.reset();
    EXPECT_TRUE(net.waitForLine("1 more dropped frames were not reported")) << "the rest is counted";
}

TEST(TcpRouteReach, AServerReachesOnlyEndpointsThatUseItsLink) {
    Net net;
    RawServer raw;
    RecordingHandler subscriber, bystander;
    const std::int32_t remoteId = net.remote(raw.port(), 1);
    const std::int32_t c = net.client(subscriber);
    const std::int32_t other = net.client(bystander);
    net.nm.setSubscription(c, remoteId, 0, true, false);
    auto peer = raw.accept();
    ASSERT_TRUE(peer);
    ASSERT_EQ(peer->read(trunnel::kHelloSize), helloOf());
    peer->write(helloOf());
    peer->write(frameOf(makeRecord(trunnelCode('P', 'V'), 152, 1, other)));
    peer->write(frameOf(makeRecord(trunnelCode('P', 'V'), 152, 2, c))); // another endpoint of that process
    peer->write(frameOf(makeRecord(trunnelCode('P', 'V'), 152, 1, c)));
    net.deliverUntil([&] { return !subscriber.packets.empty(); });
    ASSERT_EQ(subscriber.packets.size(), 1u);
    EXPECT_EQ(subscriber.packets[0].sender, remoteId);
    EXPECT_TRUE(bystander.packets.empty());
    EXPECT_EQ(net.linesWith("on this link"), 1u);
    EXPECT_EQ(net.linesWith("is not the link's server"), 1u) << "nobody else passes for the server";
}

TEST(TcpRouteReach, APacketRefusedForItsSizeOpensNoWayBack) {
    TransportOptions options = loopbackOptions();
    options.frameLimit = 1000;
    Net net(options);
    RawServer raw;
    RecordingHandler subscriber, other;
    const std::int32_t remoteId = net.remote(raw.port(), 1);
    const std::int32_t c = net.client(subscriber);
    const std::int32_t o = net.client(other);
    net.nm.setSubscription(c, remoteId, 0, true, false);
    const std::string body(1000 - 32 + 1, 'x');
    EXPECT_EQ(net.nm.send(makeBodyRecord(trunnelCode('J', 'M'), 32, o, remoteId, body).data(), 0),
              kTrunnelBodyTooLarge);
    auto peer = raw.accept();
    ASSERT_TRUE(peer);
    ASSERT_EQ(peer->read(trunnel::kHelloSize), helloOf());
    peer->write(helloOf());
    peer->write(frameOf(makeRecord(trunnelCode('P', 'V'), 152, 1, o)));
    peer->write(frameOf(makeRecord(trunnelCode('P', 'V'), 152, 1, c)));
    net.deliverUntil([&] { return !subscriber.packets.empty(); });
    EXPECT_EQ(subscriber.packets.size(), 1u);
    EXPECT_TRUE(other.packets.empty()) << "its packet never reached the server";
    EXPECT_EQ(net.linesWith("on this link"), 1u);
}

// ---- Subscriptions ----

// ---- Answers kept between packets ----

// A link mostly carries one sender's frames to one target, and a thread mostly sends to one target: what was
// found for the last of them is kept until the endpoints or the options change.

struct TableChangeCase {
    const char* what;
    bool accepted;       ///< the frames come over a link a peer opened, else over one this side opened
    const char* refusal; ///< in the report line of the frame that comes after the change
};

const TableChangeCase kTableChangeCases[] = {
    {"ExportsTurnedOff", true, "no exported server"},
    {"TargetEndpointRemoved", false, "on this link"},
};

class TableChange : public ::testing::TestWithParam<TableChangeCase> {};

TEST_P(TableChange, RefusesTheFrameAfterItThoughTheSameFrameWasTakenBefore) {
    const TableChangeCase& c = GetParam();
    Net net;
    RecordingHandler handler;
    RawServer raw;
    std::unique_ptr<RawPeer> peer;
    std::int32_t sender = 0, target = 0;
    if (c.accepted) {
        target = net.server(handler);
        peer = linkedPeer();
        sender = 5;
    } else {
        const std::int32_t remoteId = net.remote(raw.port(), 1);
        target = net.client(handler);
        net.nm.setSubscription(target, remoteId, 0, true, false);
        peer = raw.accept();
        ASSERT_TRUE(peer);
        ASSERT_EQ(peer->read(trunnel::kHelloSize), helloOf());
        peer->write(helloOf());
        sender = 1;
    }
    const Bytes frame = frameOf(makeRecord(trunnelCode('P', 'V'), 152, sender, target));
    peer->write(frame);
    peer->write(frame);
    net.deliverUntil([&] { return handler.packets.size() >= 2; });
    ASSERT_EQ(handler.packets.size(), 2u);
    if (c.accepted) {
        TransportOptions options = loopbackOptions();
        options.exportServers = false;
        trunnelSetTransportOptions(options);
    } else {
        net.nm.removePacketHandler(&handler);
    }
    peer->write(frame);
    net.deliverUntil([&] { return net.linesWith(c.refusal) > 0; });
    EXPECT_EQ(net.linesWith(c.refusal), 1u);
    EXPECT_EQ(handler.packets.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Tcp, TableChange, ::testing::ValuesIn(kTableChangeCases), CaseName());

TEST(TcpRouteSend, APacketAfterTheLastUnsubscribeFindsNoLinkThoughTheSameOneWentOutBefore) {
    Net net;
    RawServer raw;
    RecordingHandler client;
    auto [remoteId, c, peer] = subscribeToRaw(net, raw, client);
    ASSERT_TRUE(peer);
    const Bytes record = makeRecord(trunnelCode('P', 'V'), 152, c, remoteId);
    ASSERT_EQ(net.nm.send(record.data(), 0), kTrunnelOk);
    net.nm.setSubscription(c, remoteId, 0, false, true);
    net.nm.idle(); // the link is let go
    EXPECT_EQ(net.nm.send(record.data(), 0), kTrunnelUnknownEndpoint);
    EXPECT_EQ(net.linesWith("no open link"), 1u);
}

TEST(TcpRouteSubscriptions, FramesSentWhileConnectingGoOutInOrder) {
    Net net;
    RawServer raw;
    RecordingHandler client;
    const std::int32_t remoteId = net.remote(raw.port(), 42);
    const std::int32_t c = net.client(client);
    net.nm.setSubscription(c, remoteId, 0, true, false);
    for (std::int32_t i = 0; i < 5; ++i) {
        Bytes record = makeRecord(trunnelCode('P', 'V'), 152, c, remoteId);
        putInt32(record, 148, i);
        ASSERT_EQ(net.nm.send(record.data(), 0), kTrunnelOk);
    }
    auto peer = raw.accept();
    ASSERT_TRUE(peer);
    EXPECT_EQ(peer->read(trunnel::kHelloSize), helloOf());
    for (std::int32_t i = 0; i < 5; ++i) {
        const Bytes frame = peer->readFrame();
        ASSERT_EQ(frame.size(), 152u);
        EXPECT_EQ(getInt32(frame.data(), 148), i);
        EXPECT_EQ(getInt32(frame.data(), 12), 42) << "the target is the server's id in its own process";
        EXPECT_EQ(getInt32(frame.data(), 8), c);
    }
}

TEST(TcpRouteSubscriptions, TheLastUnsubscribeClosesTheLinkAfterItsLastPacket) {
    Net net;
    RecordingHandler server, one, two;
    const std::int32_t serverId = net.server(server);
    const std::int32_t remoteId = net.remote(trunnelExportPort(), serverId);
    const std::int32_t c1 = net.client(one);
    const std::int32_t c2 = net.client(two);
    net.nm.setSubscription(c1, remoteId, 0, true, false);
    net.nm.setSubscription(c2, remoteId, 0, true, false);
    net.nm.setSubscription(c1, remoteId, 0, false, true);
    net.nm.idle();
    // Still in use by the second client: the link carries its packet.
    ASSERT_EQ(net.nm.send(makeRecord(trunnelCode('K', 'A'), 16, c2, remoteId).data(), 0), kTrunnelOk);
    net.deliverUntil([&] { return server.packets.size() >= 1; });
    ASSERT_EQ(server.packets.size(), 1u);
    // As a client leaves: unsubscribe, then its last packet; the link goes once that is written.
    net.nm.setSubscription(c2, remoteId, 0, false, true);
    ASSERT_EQ(net.nm.send(makeRecord(trunnelCode('P', 'V'), 152, c2, remoteId).data(), 0), kTrunnelOk);
    net.nm.idle();
    net.deliverUntil([&] { return server.packets.size() >= 2; });
    ASSERT_EQ(server.packets.size(), 2u);
    EXPECT_EQ(server.packets[1].code, trunnelCode('P', 'V'));
    EXPECT_TRUE(net.waitForLine("closed by the peer")) << "the server's side sees the link end";
    net.nm.simulateErrors();
    trunnelWaitForReportsForTesting();
    EXPECT_TRUE(net.errors.reports().empty()) << "a link closed on purpose is no error";
}

TEST(TcpRouteSubscriptions, StoppingTheServerIsSeenAsLinkLost) {
    Net net;
    RecordingHandler server, client;
    const std::int32_t serverId = net.server(server);
    const std::uint16_t port = trunnelExportPort();
    const std::int32_t remoteId = net.remote(port, serverId);
    const std::int32_t c = net.client(client);
    net.nm.setSubscription(c, remoteId, 0, true, false);
    ASSERT_EQ(net.nm.send(makeRecord(trunnelCode('K', 'A'), 16, c, remoteId).data(), 0), kTrunnelOk);
    net.deliverUntil([&] { return !server.packets.empty(); });
    ASSERT_EQ(server.packets.size(), 1u);
    net.nm.stopServer(&server);
    const auto reports = net.errors.waitFor(1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].code, kTrunnelErrorLinkLost);
    EXPECT_EQ(reports[0].address, "127.0.0.1");
    EXPECT_EQ(reports[0].port, port);
    EXPECT_EQ(reports[0].local, 1);
}

TEST(TcpRouteSubscriptions, AClosedPortIsReportedAsRefused) {
    Net net;
    std::uint16_t port = 0;
    {
        RawServer closed;
        port = closed.port();
    }
    RecordingHandler client;
    const std::int32_t remoteId = net.remote(port, 1);
    const std::int32_t c = net.client(client);
    net.nm.setSubscription(c, remoteId, 0, true, false);
    const auto reports = net.errors.waitFor(1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].code, kTrunnelErrorRefused);
    EXPECT_EQ(reports[0].address, "127.0.0.1");
    EXPECT_EQ(reports[0].port, port);
    EXPECT_EQ(reports[0].local, 1);
    TrunnelServerInfo info;
    ASSERT_EQ(net.nm.getServerInfo(&info, remoteId), kTrunnelOk);
    EXPECT_EQ(info.serverContext, 1) << "another process on this machine";
    EXPECT_EQ(info.port, port);
}

// ---- Links changing between the main thread's waits ----

// The main thread's waits read the links the wait before read, until the set changes: a link that joins is
// read from then on, one that goes is let go (nothing reads into it any more), and the others read on, each
// in its order.
enum class LinkChange { none, peerLinks, peerCloses, peerClosesAndAnotherLinks, frameOverTheLimit };

struct LinkChangeCase {
    const char* name;
    LinkChange change;
};

class LinksChangingBetweenWaits : public ::testing::TestWithParam<LinkChangeCase> {};

TEST_P(LinksChangingBetweenWaits, LeaveEveryOtherLinkReadInOrder) {
    const LinkChange change = GetParam().change;
    Net net(loopbackOptions());
    RecordingHandler server;
    const std::int32_t serverId = net.server(server);
    // Peer p's frame n carries p * 1000 + n.
    std::vector<std::unique_ptr<RawPeer>> peers;
    std::vector<std::int32_t> firstOf; // each peer's first frame
    const auto link = [&](std::int32_t first) {
        peers.push_back(linkedPeer());
        firstOf.push_back(first);
    };
    link(0);
    link(0);
    std::size_t expected = 0;
    // Rounds of a frame from each peer named, each round delivered before the next.
    const auto rounds = [&](std::int32_t from, std::int32_t to, const std::vector<std::size_t>& who) {
        for (std::int32_t n = from; n < to; ++n) {
            for (const std::size_t p : who) {
                Bytes record = makeRecord(trunnelCode('P', 'V'), 152, 5, serverId);
                putInt32(record, 148, static_cast<std::int32_t>(p) * 1000 + n);
                peers[p]->write(frameOf(record));
            }
            expected += who.size();
            net.deliverUntil([&] { return server.packets.size() >= expected; });
        }
    };
    rounds(0, 5, {0, 1});
    std::vector<std::size_t> after = {0, 1};
    switch (change) {
    case LinkChange::none:
        break;
    case LinkChange::peerLinks:
        link(5);
        after = {0, 1, 2};
        break;
    case LinkChange::peerCloses:
        peers[0].reset();
        after = {1};
        break;
    case LinkChange::peerClosesAndAnotherLinks:
        peers[0].reset();
        link(5);
        after = {1, 2};
        break;
    case LinkChange::frameOverTheLimit: {
        Bytes overLimit(4);
        trunnel::writeU32(overLimit.data(), (16u << 20) + 1);
        peers[0]->write(overLimit);
        EXPECT_TRUE(net.waitForLine("over the limit"));
        after = {1};
        break;
    }
    }
    rounds(5, 10, after);
    ASSERT_EQ(server.packets.size(), expected);
    // Each peer's frames in its order, from one sender each, the last of every peer that stayed among them.
    std::vector<std::int32_t> next = firstOf;
    std::vector<std::int32_t> senderOf(peers.size(), 0);
    for (const Received& packet : server.packets) {
        const std::int32_t number = getInt32(packet.record.data(), 148);
        const auto p = static_cast<std::size_t>(number / 1000);
        ASSERT_LT(p, peers.size()) << number;
        EXPECT_EQ(number % 1000, next[p]) << "peer " << p;
        next[p] = number % 1000 + 1;
        if (senderOf[p] == 0) senderOf[p] = packet.sender;
        EXPECT_EQ(packet.sender, senderOf[p]) << "peer " << p;
    }
    for (const std::size_t p : after)
        EXPECT_EQ(next[p], 10) << "peer " << p;
    EXPECT_EQ(net.linesWith("over the limit"), change == LinkChange::frameOverTheLimit ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Tcp, LinksChangingBetweenWaits,
    testing::Values(LinkChangeCase{"none", LinkChange::none},
                    LinkChangeCase{"a peer links", LinkChange::peerLinks},
                    LinkChangeCase{"a peer closes", LinkChange::peerCloses},
                    LinkChangeCase{"a peer closes and another links", LinkChange::peerClosesAndAnotherLinks},
                    LinkChangeCase{"a frame over the limit closes a link", LinkChange::frameOverTheLimit}),
    CaseName());

// ---- Writing ----

/** A numbered frame's record: a "PV" with the number at 148 and as its path, or a "JM" with it at 28 and a
   body whose bytes depend on both their place and the number, so a frame cut, doubled or shifted shows. */
struct NumberedFrame {
    std::int32_t number = 0;
    std::size_t bodySize = 0;

    std::string body() const {
        // The bytes repeat every 256 places: one period, then doubled. Byte by byte, the 12 MB frames took
        // seconds under the sanitizers.
        std::string bytes(std::min<std::size_t>(bodySize, 256), '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>((i * 31 + static_cast<std::size_t>(number)) & 0xFF);
        while (bytes.size() < bodySize)
            bytes += bytes;
        bytes.resize(bodySize);
        return bytes;
    }
    Bytes record(std::int32_t sender, std::int32_t target, const std::string& bodyBytes) const {
        if (bodySize == 0) {
            Bytes bytes = makeRecord(trunnelCode('P', 'V'), 152, sender, target);
            // The number as the path too: a value of another parameter each, none replacing another.
            putInt32(bytes, 16, number);
            putInt32(bytes, 148, number);
            return bytes;
        }
        Bytes bytes = makeBodyRecord(trunnelCode('J', 'M'), 32, sender, target, bodyBytes);
        putInt32(bytes, 28, number);
        return bytes;
    }
    /** Checks a frame as the peer read it (without its length). */
    void expectIn(const Bytes& frame) const {
        if (bodySize == 0) {
            ASSERT_EQ(frame.size(), 152u) << "frame " << number;
            EXPECT_EQ(getInt32(frame.data(), 148), number);
            return;
        }
        ASSERT_EQ(frame.size(), 32 + bodySize) << "frame " << number;
        EXPECT_EQ(getInt32(frame.data(), 28), number);
        const std::string expected = body();
        EXPECT_EQ(std::memcmp(frame.data() + 32, expected.data(), bodySize), 0) << "body of frame " << number;
    }
};

/** Options under which a peer may stay silent while it reads for as long as a test could take. */
TransportOptions patientOptions() {
    TransportOptions options = loopbackOptions();
    options.linkTimeoutMs = 4 * kBoundMs;
    // A raw server that never speaks sends no hello either: on a busy machine a transfer outlasts the
    // hello's time-out, which would close its link in the middle of a frame.
    options.helloTimeoutMs = 4 * kBoundMs;
    // While the raw server reads nothing, the output stands still for as long as this process takes to make
    // the next frames, which under ThreadSanitizer on a loaded machine passed the stall deadlines.
    options.outputStallMs = 4 * kBoundMs;
    options.outputPauseMs = 4 * kBoundMs;
    options.outputBehindMs = 4 * kBoundMs;
    // Large frames queue behind each other while the raw server reads nothing.
    options.totalQueueCap = 64ull << 20;
    return options;
}

/** A client endpoint subscribed to a raw server, its link connected and idle: a first frame has arrived.
    The raw server never speaks, however long a transfer takes on a busy machine. */
struct ConnectedLink {
    Net net{patientOptions()};
    RawServer raw;
    RecordingHandler handler;
    std::int32_t remoteId = net.remote(raw.port(), 42);
    std::int32_t client = net.client(handler);
    std::unique_ptr<RawPeer> peer;

    bool connect() {
        net.nm.setSubscription(client, remoteId, 0, true, false);
        peer = raw.accept();
        if (!peer || peer->read(trunnel::kHelloSize) != helloOf()) return false;
        peer->write(helloOf());
        const NumberedFrame first{-1, 0};
        if (net.nm.send(first.record(client, remoteId, {}).data(), 0) != kTrunnelOk) return false;
        return getInt32(peer->readFrame().data(), 148) == -1;
    }
    std::int32_t send(const NumberedFrame& frame) {
        const std::string body = frame.body();
        return net.nm.send(frame.record(client, remoteId, body).data(), 0);
    }
};

TEST(TcpRouteWrite, FramesLargerThanTheSocketTakesStayWholeAndInOrder) {
    ConnectedLink link;
    ASSERT_TRUE(link.connect());
    // The peer reads nothing until all are sent: a frame far larger than the socket buffers is written in
    // part at once and the rest later, and the frames after it wait their turn behind that rest.
    constexpr std::size_t kLarge = 12u << 20;
    const std::vector<NumberedFrame> frames{{1, kLarge}, {2, 0}, {3, 0}, {4, 5000}, {5, kLarge}, {6, 0}};
    for (const NumberedFrame& frame : frames)
        ASSERT_EQ(link.send(frame), kTrunnelOk) << "frame " << frame.number;
    for (const NumberedFrame& frame : frames)
        frame.expectIn(link.peer->readFrame());
    EXPECT_EQ(link.net.linesWith("closed"), 0u);

    // Idle again: the next frame goes out on its own.
    const NumberedFrame last{7, 0};
    ASSERT_EQ(link.send(last), kTrunnelOk);
    last.expectIn(link.peer->readFrame());
}

/** A frame of a test of values waiting behind a full socket: a "PV" of a parameter's path and value, or (no
    path) a "JM" marked with the value. */
struct WaitingFrame {
    const char* path;
    std::int32_t value;
};

struct LatestValueCase {
    const char* what;
    std::vector<WaitingFrame> sent;
    std::vector<WaitingFrame> read; ///< what the peer reads after the frame that filled its socket
};

void PrintTo(const LatestValueCase& row, std::ostream* out) { *out << row.what; }

/** A value of each of the one-letter paths in letters, in their order. */
std::vector<WaitingFrame> valuesOf(std::string_view letters, std::int32_t value) {
    static constexpr const char* kPaths[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m",
                                             "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z"};
    std::vector<WaitingFrame> frames;
    for (const char letter : letters)
        frames.push_back({kPaths[letter - 'a'], value});
    return frames;
}

std::vector<WaitingFrame> joined(std::initializer_list<std::vector<WaitingFrame>> parts) {
    std::vector<WaitingFrame> frames;
    for (const auto& part : parts)
        frames.insert(frames.end(), part.begin(), part.end());
    return frames;
}

class ValuesWaitingForAPeer : public ::testing::TestWithParam<LatestValueCase> {};

TEST_P(ValuesWaitingForAPeer, GoOutAsTheLatestOfEachParameterWithOtherFramesInTheirPlace) {
    ConnectedLink link;
    ASSERT_TRUE(link.connect());
    // The peer reads nothing until all are sent: everything after the first frame waits in the link.
    ASSERT_EQ(link.send({1, 12u << 20}), kTrunnelOk);
    const std::string body = NumberedFrame{0, 40}.body(); // the body records point at, kept while sent
    const auto recordOf = [&](const WaitingFrame& frame) {
        if (!frame.path) return NumberedFrame{frame.value, 40}.record(link.client, link.remoteId, body);
        Bytes bytes = makeRecord(trunnelCode('P', 'V'), 152, link.client, link.remoteId);
        std::fill(bytes.begin() + 16, bytes.begin() + 144, std::uint8_t(0)); // the path field
        std::memcpy(bytes.data() + 16, frame.path, std::strlen(frame.path));
        putInt32(bytes, 148, frame.value);
        return bytes;
    };
    for (const WaitingFrame& frame : GetParam().sent)
        ASSERT_EQ(link.net.nm.send(recordOf(frame).data(), 0), kTrunnelOk);
    NumberedFrame{1, 12u << 20}.expectIn(link.peer->readFrame());
    for (const WaitingFrame& want : GetParam().read) {
        const Bytes got = link.peer->readFrame();
        ASSERT_FALSE(got.empty()) << "link closed";
        if (!want.path) {
            EXPECT_EQ(getInt32(got.data(), 0), trunnelCode('J', 'M'));
            EXPECT_EQ(getInt32(got.data(), 28), want.value);
            continue;
        }
        ASSERT_EQ(got.size(), 152u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(got.data()) + 16), want.path);
        EXPECT_EQ(getInt32(got.data(), 148), want.value) << want.path;
    }
    // Nothing else came: the next frame is the one sent now.
    ASSERT_EQ(link.net.nm.send(recordOf({"end", 0}).data(), 0), kTrunnelOk);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(link.peer->readFrame().data()) + 16), "end");
}

INSTANTIATE_TEST_SUITE_P(
    TcpRouteWrite, ValuesWaitingForAPeer,
    ::testing::Values(LatestValueCase{"NewerValuesOfOneParameterReplaceTheUnsent",
                                      {{"a", 1}, {"a", 2}, {"a", 3}},
                                      {{"a", 3}}},
                      LatestValueCase{"EachParameterKeepsItsLatestInTheOrderItFirstWaited",
                                      {{"a", 1}, {"b", 1}, {"a", 2}, {"c", 1}, {"b", 2}},
                                      {{"a", 2}, {"b", 2}, {"c", 1}}},
                      LatestValueCase{"AValueBeforeAFrameOfAnotherKindGivesWayToTheLatestAfterIt",
                                      {{"a", 1}, {nullptr, 7}, {"a", 2}, {"a", 3}},
                                      {{nullptr, 7}, {"a", 3}}},
                      LatestValueCase{"OneValueOfEachParameterWaitsWhateverComesBetween",
                                      {{"a", 1},
                                       {nullptr, 1},
                                       {"a", 2},
                                       {nullptr, 2},
                                       {"b", 1},
                                       {"a", 3},
                                       {nullptr, 3},
                                       {"b", 2},
                                       {"a", 4}},
                                      {{nullptr, 1}, {nullptr, 2}, {nullptr, 3}, {"b", 2}, {"a", 4}}},
                      LatestValueCase{"ManyParametersBetweenTwoValuesOfOne",
                                      joined({valuesOf("abcdefghijklmnopqr", 1), valuesOf("a", 2)}),
                                      joined({valuesOf("a", 2), valuesOf("bcdefghijklmnopqr", 1)})},
                      LatestValueCase{"APathThatOnlyBeginsTheSameIsAnotherParameter",
                                      {{"ab", 1}, {"a", 2}, {"ab", 3}},
                                      {{"ab", 3}, {"a", 2}}}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(TcpRouteWrite, APeerThatPausesReadsTheLatestValueSoonAfterItResumes) {
    ConnectedLink link;
    ASSERT_TRUE(link.connect());
    // Values of one parameter while the peer reads nothing: what the system held for the socket was a
    // backlog of old values the peer read before the latest; what waits in the link is replaced.
    constexpr std::int32_t kValues = 40000; // about 6 MB of frames
    Bytes value = makeRecord(trunnelCode('P', 'V'), 152, link.client, link.remoteId);
    std::memcpy(value.data() + 16, "tempo", 5);
    for (std::int32_t i = 1; i <= kValues; ++i) {
        putInt32(value, 148, i);
        ASSERT_EQ(link.net.nm.send(value.data(), 0), kTrunnelOk);
    }
    std::int32_t before = 0; // the frames read before the latest value
    for (;;) {
        const Bytes got = link.peer->readFrame();
        ASSERT_EQ(got.size(), 152u) << "after " << before << " frames";
        if (getInt32(got.data(), 148) == kValues) break;
        ++before;
    }
    // The peer's own receive buffer and the few kilobytes the socket holds unsent: 40,000 without the bound.
    EXPECT_LT(before, 4000);
}

TEST(TcpRouteWrite, SmallFramesThatFindTheSocketFullStayWholeAndInOrder) {
    ConnectedLink link;
    ASSERT_TRUE(link.connect());
    // Small frames are made on the sender's stack. The peer reads nothing until all are sent, so the
    // socket fills: one frame is written in part and the rest of it, and every frame after, waits as a
    // copy of its own; each frame's body differs, so a rest taken from the wrong bytes shows.
    constexpr std::int32_t kFrames = 30000; // about 10 MB, more than the socket buffers hold
    for (std::int32_t i = 0; i < kFrames; ++i)
        ASSERT_EQ(link.send({i, 300}), kTrunnelOk) << "frame " << i;
    for (std::int32_t i = 0; i < kFrames; ++i) {
        const NumberedFrame frame{i, 300};
        frame.expectIn(link.peer->readFrame());
        if (::testing::Test::HasFailure()) break;
    }
    EXPECT_EQ(link.net.linesWith("closed"), 0u);
}

TEST(TcpRouteWrite, ALinkClosedWhileFramesAreWrittenLetsOnlyWholeFramesOutInOrder) {
    ConnectedLink link;
    ASSERT_TRUE(link.connect());
    constexpr std::int32_t kBeforeClose = 200;
    Bytes rest;
    bool restEnded = false;
    std::vector<std::int32_t> numbers;
    // The peer takes some frames, then makes the transport close the link while this thread still
    // writes.
    std::thread peerThread([&] {
        for (std::int32_t i = 0; i < kBeforeClose; ++i) {
            const Bytes frame = link.peer->readFrame();
            if (frame.size() != 152u) return;
            numbers.push_back(getInt32(frame.data(), 148));
        }
        Bytes overLimit(4);
        trunnel::writeU32(overLimit.data(), (16u << 20) + 1);
        link.peer->write(overLimit);
        restEnded = link.peer->readsToEnd(&rest);
    });
    std::int32_t sent = 0;
    // Bounded, should the link never close: far below the output cap.
    while (sent < 100000 && link.send({sent, 0}) == kTrunnelOk)
        ++sent;
    peerThread.join();
    ASSERT_LT(sent, 100000) << "sending is refused once the link is closed";
    EXPECT_TRUE(restEnded);
    const auto reports = link.net.errors.waitFor(1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].code, kTrunnelErrorLinkLost);
    EXPECT_EQ(link.net.linesWith("over the limit"), 1u);

    // Whole frames in sending order; a write cut by the close may leave part of one frame at the end.
    std::size_t at = 0;
    while (rest.size() - at >= 156) {
        EXPECT_EQ(trunnel::readU32(rest.data() + at), 152u);
        numbers.push_back(getInt32(rest.data() + at + 4, 148));
        at += 156;
    }
    ASSERT_GE(numbers.size(), static_cast<std::size_t>(kBeforeClose));
    ASSERT_LE(numbers.size(), static_cast<std::size_t>(sent));
    for (std::size_t i = 0; i < numbers.size(); ++i)
        ASSERT_EQ(numbers[i], static_cast<std::int32_t>(i));
    EXPECT_EQ(link.send({sent, 0}), kTrunnelUnknownEndpoint);
}

// ---- Limits ----

/** A peer that reads nothing after the hello while the client sends 100 KiB records to it: the link is lost
    once a queue cap is passed, with one line that names it. */
void expectASlowReaderLosesItsLink(const TransportOptions& options, const char* line) {
    Net net(options);
    RawServer raw;
    RecordingHandler client;
    auto [remoteId, c, peer] = subscribeToRaw(net, raw, client);
    ASSERT_TRUE(peer);
    ASSERT_EQ(peer->read(trunnel::kHelloSize), helloOf()) << "connected; the peer reads nothing more";
    const std::string body(100 * 1024, 'b');
    const Bytes record = makeBodyRecord(trunnelCode('J', 'M'), 32, c, remoteId, body);
    // The socket buffers take some megabytes before the queue grows; send never waits for them.
    for (int i = 0; i < 2000 && net.errors.reports().empty(); ++i)
        if (net.nm.send(record.data(), 0) != kTrunnelOk) break;
    const auto reports = net.errors.waitFor(1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].code, kTrunnelErrorLinkLost);
    EXPECT_EQ(net.linesWith(line), 1u);
}

/** A server with a linked peer whose first frame the main thread has read, so that its waits read the
    link and it may leave its own frames to its next wait; reply(n) sends the peer frame number n. */
struct RepliesToAPeer {
    explicit RepliesToAPeer(const TransportOptions& options) : net(options) {
        serverId = net.server(server);
        peer = linkedPeer();
        peer->write(frameOf(makeRecord(trunnelCode('P', 'V'), 152, 5, serverId)));
        net.deliverUntil([&] { return server.packets.size() >= 1; });
        if (!server.packets.empty()) peerEndpoint = server.packets[0].sender;
    }
    bool ready() const { return server.packets.size() == 1; }
    std::int32_t reply(std::int32_t number) {
        Bytes bytes = makeRecord(trunnelCode('P', 'V'), 152, serverId, peerEndpoint);
        // The number as the path too: values of other parameters, none taking another's place.
        putInt32(bytes, 16, number);
        putInt32(bytes, 148, number);
        return net.nm.send(bytes.data(), 0);
    }

    Net net;
    RecordingHandler server;
    std::int32_t serverId = 0;
    std::unique_ptr<RawPeer> peer;
    std::int32_t peerEndpoint = 0;
};

// The main thread's frames go out in the system call that begins its next wait; when no wait comes, the
// transport thread writes them. Either way each goes out once, in the order sent, also behind or before a
// frame of another thread.
struct WaitingThreadCase {
    const char* name;
    bool otherThreadSendsSecond;
    bool mainThreadWaitsAfter;
};

class FramesOfTheWaitingThread : public ::testing::TestWithParam<WaitingThreadCase> {};

TEST_P(FramesOfTheWaitingThread, GoOutOnceAndInOrder) {
    RepliesToAPeer link{loopbackOptions()};
    ASSERT_TRUE(link.ready());
    auto& net = link.net;
    auto& peer = link.peer;
    const auto reply = [&](std::int32_t number) { return link.reply(number); };
    EXPECT_EQ(reply(1), kTrunnelOk);
    if (GetParam().otherThreadSendsSecond) {
        std::thread other([&] { EXPECT_EQ(reply(2), kTrunnelOk); });
        other.join();
    } else {
        EXPECT_EQ(reply(2), kTrunnelOk);
    }
    EXPECT_EQ(reply(3), kTrunnelOk);
    if (GetParam().mainThreadWaitsAfter) {
        peer->write(frameOf(makeRecord(trunnelCode('P', 'V'), 152, 5, link.serverId)));
        net.deliverUntil([&] { return link.server.packets.size() >= 2; });
    }
    for (const std::int32_t number : {1, 2, 3}) {
        const Bytes frame = peer->readFrame();
        ASSERT_EQ(frame.size(), 152u) << "frame " << number;
        EXPECT_EQ(getInt32(frame.data(), 148), number);
    }
    // Nothing twice: the next frame is the next one sent.
    EXPECT_EQ(reply(4), kTrunnelOk);
    const Bytes last = peer->readFrame();
    ASSERT_EQ(last.size(), 152u);
    EXPECT_EQ(getInt32(last.data(), 148), 4);
    EXPECT_EQ(net.linesWith("closed"), 0u);
}

TEST_P(FramesOfTheWaitingThread, GoOutRoundAfterRoundUnderCapsOfAFewFrames) {
    // Each round's frames go out without a wait of the main thread after them too: a frame left to a wait
    // that does not come is written within a short while, not at the next keep-alive. Caps of three frames
    // on the link and on all links: output counted as queued and never let go of would close the link
    // within a few rounds.
    TransportOptions options = loopbackOptions();
    options.linkQueueCap = 3 * (156 + trunnel::TcpLink::kQueuedFrameOverhead);
    options.totalQueueCap = 3 * (156 + trunnel::TcpLink::kQueuedFrameOverhead);
    RepliesToAPeer link{options};
    ASSERT_TRUE(link.ready());
    std::int32_t number = 0;
    for (int round = 0; round < 24; ++round) {
        ASSERT_EQ(link.reply(++number), kTrunnelOk) << number;
        if (GetParam().otherThreadSendsSecond) {
            std::thread other([&] { EXPECT_EQ(link.reply(++number), kTrunnelOk) << number; });
            other.join();
        }
        if (GetParam().mainThreadWaitsAfter) ZorvWaitOnMainThread(0);
        for (std::int32_t first = GetParam().otherThreadSendsSecond ? number - 1 : number; first <= number;
             ++first) {
            const Bytes frame = link.peer->readFrame();
            ASSERT_EQ(frame.size(), 152u) << "frame " << first;
            EXPECT_EQ(getInt32(frame.data(), 148), first);
        }
    }
    EXPECT_EQ(link.net.linesWith("closed"), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    TcpRouteWrite, FramesOfTheWaitingThread,
    testing::Values(WaitingThreadCase{"with its next wait", false, true},
                    WaitingThreadCase{"with no wait after them", false, false},
                    WaitingThreadCase{"around another threads frame with its next wait", true, true},
                    WaitingThreadCase{"around another threads frame with no wait after them", true, false}),
    test::CaseName());

TEST(TcpRouteWrite, FramesOfTheWaitingThreadGrowingAndShrinkingGoOutAsSent) {
    RepliesToAPeer link{loopbackOptions()};
    ASSERT_TRUE(link.ready());
    // The frame held for the next wait is made over the one before: bodies from none to past the largest
    // frame made that way (512 bytes: a 32-byte record and 476 of body), up and down.
    const std::size_t bodies[] = {0, 1, 300, 5, 476, 477, 2000, 16, 476, 0};
    char fill = 'a';
    for (const std::size_t bodySize : bodies) {
        const std::string body(bodySize, fill++);
        const Bytes record =
            makeBodyRecord(trunnelCode('J', 'M'), 32, link.serverId, link.peerEndpoint, body);
        ASSERT_EQ(link.net.nm.send(record.data(), 0), kTrunnelOk) << bodySize;
        ZorvWaitOnMainThread(0);
        Bytes expected = frameOf(record, body);
        putInt32(expected, 4 + 12, 5); // the peer's own id for its endpoint
        expected.erase(expected.begin(), expected.begin() + 4);
        EXPECT_EQ(link.peer->readFrame(), expected) << "body of " << bodySize;
    }
    EXPECT_EQ(link.net.linesWith("closed"), 0u);
}

// After rounds of the main thread alone, a frame of another thread comes before the main thread's held
// frame is taken up by a wait or while a wait has it. Each frame goes out once, in the order sent.
struct OtherSendCase {
    const char* name;
    bool whileTheWaitHasIt;
};

const OtherSendCase kOtherSendCases[] = {
    {"before a wait takes up the held frame", false},
    {"while the wait has the held frame", true},
};

void PrintTo(const OtherSendCase& other, std::ostream* out) { *out << other.name; }

class AnotherThreadAfterRoundsOfTheWaitingThread : public ::testing::TestWithParam<OtherSendCase> {};

TEST_P(AnotherThreadAfterRoundsOfTheWaitingThread, SendsInOrderWithItsHeldFrame) {
    RepliesToAPeer link{patientOptions()};
    ASSERT_TRUE(link.ready());
    auto& peer = link.peer;
    const auto reply = [&](std::int32_t number) { return link.reply(number); };
    const Bytes request = frameOf(makeRecord(trunnelCode('P', 'V'), 152, 5, link.serverId));
    std::int32_t number = 0;
    std::size_t requests = 1;
    // The peer's request ends the main thread's next wait, which sends the reply held before it.
    const auto round = [&] {
        peer->write(request);
        ++requests;
        link.net.deliverUntil([&] { return link.server.packets.size() >= requests; });
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    while (std::chrono::steady_clock::now() < until) {
        ASSERT_EQ(reply(++number), kTrunnelOk);
        round();
        const Bytes frame = peer->readFrame();
        ASSERT_EQ(frame.size(), 152u);
        ASSERT_EQ(getInt32(frame.data(), 148), number);
    }
    ASSERT_EQ(reply(++number), kTrunnelOk);
    const std::int32_t held = number, theirs = ++number;
    std::vector<std::int32_t> read;
    if (GetParam().whileTheWaitHasIt) {
        ZorvWaitOnMainThread(0); // no wake-up left over: the next wait sleeps with the frame sent
        std::thread other([&] {
            read.push_back(getInt32(peer->readFrame().data(), 148));
            EXPECT_EQ(reply(theirs), kTrunnelOk);
            ZorvWakeMainThread();
        });
        ZorvWaitOnMainThread(kBoundMs);
        other.join();
    } else {
        std::thread other([&] { EXPECT_EQ(reply(theirs), kTrunnelOk); });
        other.join();
        round();
    }
    ASSERT_EQ(reply(++number), kTrunnelOk);
    round();
    while (read.size() < 3)
        read.push_back(getInt32(peer->readFrame().data(), 148));
    EXPECT_EQ(read, (std::vector<std::int32_t>{held, theirs, number}));
    EXPECT_EQ(link.net.linesWith("closed"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Tcp, AnotherThreadAfterRoundsOfTheWaitingThread,
                         ::testing::ValuesIn(kOtherSendCases), CaseName());

TEST(TcpRouteDelivery, PacketsOverALinkCarryWhenItReadThemAndThoseOfThisProcessNone) {
    Net net(loopbackOptions());
    RecordingHandler server;
    const std::int32_t serverId = net.server(server);
    auto peer = linkedPeer();
    const std::int64_t before = ZorvGetCoarseSystemTicks();
    // A plain record (mostly read by the main thread's wait) and one with a body (always queued).
    peer->write(frameOf(makeRecord(trunnelCode('P', 'V'), 152, 5, serverId)));
    peer->write(frameOf(makeBodyRecord(trunnelCode('J', 'M'), 32, 5, serverId, "body"), "body"));
    net.deliverUntil([&] { return server.packets.size() >= 2; });
    const std::int64_t after = ZorvGetCoarseSystemTicks();
    ASSERT_EQ(server.packets.size(), 2u);
    for (const Received& packet : server.packets) {
        EXPECT_GE(packet.receivedAt, before) << packet.code;
        EXPECT_LE(packet.receivedAt, after) << packet.code;
    }
    RecordingHandler local;
    const std::int32_t localId = net.client(local);
    const Bytes record = makeRecord(trunnelCode('P', 'V'), 152, localId, serverId);
    ASSERT_EQ(net.nm.send(record.data(), 0), kTrunnelOk);
    net.deliverUntil([&] { return server.packets.size() >= 3; });
    ASSERT_EQ(server.packets.size(), 3u);
    EXPECT_EQ(server.packets[2].receivedAt, 0);
}

TEST(TcpRouteWrite, AnotherThreadsFrameDoesNotWaitForTheEndOfTheWaitThatSentTheFrameBefore) {
    RepliesToAPeer link{patientOptions()}; // nothing but the frames may end the wait
    ASSERT_TRUE(link.ready());
    auto& peer = link.peer;
    const auto reply = [&](std::int32_t number) { return link.reply(number); };
    ZorvWaitOnMainThread(0); // no wake-up left over: the next wait sleeps
    ASSERT_EQ(reply(1), kTrunnelOk);
    // Once the first frame is out (the wait below sent it and sleeps), another thread sends the second.
    // Whether that send finds the first still under way (and so wakes the wait) depends on when the wait
    // heard how its send went; either way the second frame must not wait for the wait's end.
    std::atomic<bool> secondArrived{false};
    const auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration secondAfter{};
    std::thread other([&] {
        if (getInt32(peer->readFrame().data(), 148) != 1) return;
        EXPECT_EQ(reply(2), kTrunnelOk);
        secondArrived = getInt32(peer->readFrame().data(), 148) == 2;
        secondAfter = std::chrono::steady_clock::now() - start;
        ZorvWakeMainThread(); // the wait may still sleep: the second frame went out without it
    });
    ZorvWaitOnMainThread(kBoundMs);
    other.join();
    EXPECT_TRUE(secondArrived);
    EXPECT_LT(secondAfter, std::chrono::milliseconds(kBoundMs / 2)) << "the second frame waited for the wait";
}

TEST(TcpRouteLimits, SlowReadersPastTheCommonQueueCapLoseTheirLinks) {
    // Each link within its own cap, the output of all of them together is bounded too: a few peers that
    // never read cannot make the process hold their cap each.
    TransportOptions options = loopbackOptions();
    options.linkQueueCap = 1ull << 30;
    options.totalQueueCap = 256 * 1024;
    options.totalQueuePerLink = 0;
    expectASlowReaderLosesItsLink(options, "output of all links over their cap");
}

TEST(TcpRouteLimits, TheCommonQueueCapGrowsWithTheLinksOpenUpToItsCeiling) {
    // All links' output may grow by a share for each link open, so that the host's memory follows the
    // links it serves; the ceiling bounds it however many there are. The one link here is a peer that never
    // reads: it is closed once the output passes its cap, beyond what the socket buffers took.
    struct CapCase {
        const char* what;
        std::uint64_t perLink;
        std::uint64_t ceiling;
        std::uint64_t cap; // of one link open
    };
    constexpr std::uint64_t kMiB = 1ull << 20;
    constexpr std::uint64_t kBase = 256 * 1024;
    const CapCase cases[] = {
        {"a share for the one link", 48 * kMiB, 1ull << 30, kBase + 48 * kMiB},
        {"the ceiling below the share", 48 * kMiB, 24 * kMiB, 24 * kMiB},
    };
    for (const CapCase& c : cases) {
        SCOPED_TRACE(c.what);
        TransportOptions options = patientOptions();
        options.linkQueueCap = 1ull << 30;
        options.totalQueueCap = kBase;
        options.totalQueuePerLink = c.perLink;
        options.totalQueueCeiling = c.ceiling;
        // The raw server never speaks, and its output waits for seconds on a slow machine (or under a
        // sanitizer): neither closes its link here.
        options.outputStallMs = 4 * kBoundMs;
        options.outputPauseMs = 4 * kBoundMs;
        Net net(options);
        RawServer raw;
        RecordingHandler client;
        auto [remoteId, clientId, peer] = subscribeToRaw(net, raw, client);
        ASSERT_TRUE(peer);
        ASSERT_EQ(peer->read(trunnel::kHelloSize), helloOf());
        const std::string body(100 * 1024, 'b');
        const Bytes record = makeBodyRecord(trunnelCode('J', 'M'), 32, clientId, remoteId, body);
        std::uint64_t sent = 0;
        while (sent < 4 * c.cap && net.errors.reports().empty() &&
               net.nm.send(record.data(), 0) == kTrunnelOk)
            sent += record.size() + body.size();
        const auto reports = net.errors.waitFor(1);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(net.linesWith("output of all links over their cap"), 1u);
        // The socket buffers of both ends take some megabytes besides.
        EXPECT_GE(sent, c.cap);
        EXPECT_LE(sent, c.cap + 32 * kMiB);
    }
}

TEST(TcpRouteLimits, AtTheCommonQueueCapTheLinkOverItsShareIsClosedNotTheOneSentTo) {
    // Whichever link's frame takes all links' output over their cap, only one that holds more than its
    // share of it is closed: a reader a little behind is not, and the peer that holds the most loses its
    // link when it is sent to next. 64 MiB for two links: a share of 32 MiB each; the socket buffers of
    // each link take a few MiB besides.
    constexpr std::uint64_t kMiB = 1ull << 20;
    TransportOptions options = patientOptions();
    options.linkQueueCap = 1ull << 30;
    options.totalQueueCap = 64 * kMiB;
    options.totalQueuePerLink = 0;
    // The raw servers never speak, and their output waits for seconds on a slow machine (or under a
    // sanitizer): neither closes a link here.
    options.outputStallMs = 4 * kBoundMs;
    options.outputPauseMs = 4 * kBoundMs;
    options.outputBehindMs = 4 * kBoundMs;
    Net net(options);
    RawServer hogServer;
    RawServer behindServer;
    RecordingHandler hogClient;
    RecordingHandler behindClient;
    auto hog = subscribeToRaw(net, hogServer, hogClient);
    auto behind = subscribeToRaw(net, behindServer, behindClient);
    ASSERT_TRUE(hog.peer && behind.peer);
    ASSERT_EQ(hog.peer->read(trunnel::kHelloSize), helloOf());
    ASSERT_EQ(behind.peer->read(trunnel::kHelloSize), helloOf());
    const std::string body(100 * 1024, 'b');
    const Bytes toHog = makeBodyRecord(trunnelCode('J', 'M'), 32, hog.client, hog.remoteId, body);
    const Bytes toBehind = makeBodyRecord(trunnelCode('J', 'M'), 32, behind.client, behind.remoteId, body);
    const std::uint64_t frame = toHog.size() + body.size();
    // The hog's queue past its share, all within the cap.
    for (std::uint64_t sent = 0; sent < 56 * kMiB; sent += frame)
        ASSERT_EQ(net.nm.send(toHog.data(), 0), kTrunnelOk);
    // The other link's output waits too, and its frames take all links' output past the cap.
    std::uint64_t behindSent = 0;
    for (; behindSent < 28 * kMiB; behindSent += frame)
        ASSERT_EQ(net.nm.send(toBehind.data(), 0), kTrunnelOk) << behindSent / kMiB << " MiB sent";
    EXPECT_TRUE(net.errors.reports().empty());
    EXPECT_NE(net.nm.send(toHog.data(), 0), kTrunnelOk) << "the hog, sent to again";
    const auto reports = net.errors.waitFor(1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].port, hogServer.port());
    EXPECT_EQ(net.linesWith("output of all links over their cap"), 1u);
    // The other reads all it was sent.
    for (std::uint64_t read = 0; read < behindSent; read += frame)
        ASSERT_EQ(behind.peer->readFrame().size(), frame);
}

TEST(TcpRouteLimits, ASlowReaderPastTheQueueCapLosesItsLink) {
    TransportOptions options = loopbackOptions();
    options.linkQueueCap = 256 * 1024;
    expectASlowReaderLosesItsLink(options, "output queue over its cap");
}

/** Options under which no cap closes a link: only the time its output stands still may. */
TransportOptions uncappedOptions() {
    TransportOptions options = loopbackOptions();
    options.linkQueueCap = 1ull << 30;
    options.totalQueueCap = 1ull << 30;
    return options;
}

/** Options under which only the time a link's output has not moved closes it: the test's clock may pass the
    peers' silence, and the output's longest wait, as the deadline moves with a socket that takes more. */
TransportOptions stallOnlyOptions(TransportOptions options) {
    options.linkTimeoutMs = 4 * kBoundMs;
    options.outputPauseMs = 4 * kBoundMs;
    return options;
}

TEST(TcpRouteLimits, ALinkWhoseOutputDoesNotMoveIsClosedWhileAReaderIsServed) {
    // Within every cap: what closes it is its output standing still.
    FakeClock clock;
    const TransportOptions options = stallOnlyOptions(uncappedOptions());
    Net net(options);
    RecordingHandler server;
    const std::int32_t serverId = net.server(server);
    const auto stuck = subscribedPeer(net, server, serverId, 5);
    const std::int32_t stuckId = server.packets.back().sender;
    const auto reader = subscribedPeer(net, server, serverId, 6);
    const std::int32_t readerId = server.packets.back().sender;
    const std::uint64_t trims = trunnelHeapTrimsForTesting();
    const std::string body(64 * 1024, 'b');
    const Bytes toStuck = makeBodyRecord(trunnelCode('J', 'M'), 32, serverId, stuckId, body);
    // More than the socket buffers take: the rest waits on the link.
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(net.nm.send(toStuck.data(), 0), kTrunnelOk);
    const Bytes toReader = makeRecord(trunnelCode('P', 'V'), 24, serverId, readerId);
    const auto early = [&] {
        ASSERT_EQ(net.nm.send(toStuck.data(), 0), kTrunnelOk) << "within its share it waits for the deadline";
        ASSERT_EQ(net.nm.send(toReader.data(), 0), kTrunnelOk);
        EXPECT_EQ(reader->readFrame().size(), toReader.size());
        ASSERT_TRUE(waitForPass());
        EXPECT_EQ(net.linesWith("closed"), 0u) << "not before its time";
    };
    EXPECT_TRUE(reachOutputDeadline(clock, *stuck, options.outputStallMs, early, [&](std::int64_t moved) {
        return waitForLineUnlessOutputMoved(net, "output stalled: the peer does not read", *stuck, moved);
    }));
    ASSERT_EQ(net.nm.send(toReader.data(), 0), kTrunnelOk);
    EXPECT_EQ(reader->readFrame().size(), toReader.size()) << "the reader is served on";
    // Its backlog went back to the heap among blocks still in use, whose pages the heap keeps until it is
    // trimmed.
    const auto bound = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBoundMs);
    while (trunnelHeapTrimsForTesting() == trims && std::chrono::steady_clock::now() < bound)
        std::this_thread::yield();
    EXPECT_GT(trunnelHeapTrimsForTesting(), trims) << "the heap was not trimmed after the link closed";
}

TEST(TcpRouteLimits, ALinkPastItsShareWhoseOutputDoesNotMoveIsClosedAsItIsSentTo) {
    // Within every cap, but holding more than its share of all links' output: a peer that does not read
    // loses its link at the next frame once its output has stood still outputBehindMs, long before the
    // stall's deadline, so that its frames stop costing the other links'. 64 MiB for two links: a share of
    // 32 MiB each, and 48 MiB sent, of which the socket buffers take a few.
    constexpr std::uint64_t kMiB = 1ull << 20;
    FakeClock clock;
    TransportOptions options = stallOnlyOptions(loopbackOptions());
    options.linkQueueCap = 1ull << 30;
    options.totalQueueCap = 64 * kMiB;
    options.totalQueuePerLink = 0;
    Net net(options);
    RecordingHandler server;
    const std::int32_t serverId = net.server(server);
    const auto stuck = subscribedPeer(net, server, serverId, 5);
    const std::int32_t stuckId = server.packets.back().sender;
    const auto reader = subscribedPeer(net, server, serverId, 6);
    const std::int32_t readerId = server.packets.back().sender;
    const std::string body(64 * 1024, 'b');
    const Bytes toStuck = makeBodyRecord(trunnelCode('J', 'M'), 32, serverId, stuckId, body);
    for (std::uint64_t sent = 0; sent < 48 * kMiB; sent += toStuck.size() + body.size())
        ASSERT_EQ(net.nm.send(toStuck.data(), 0), kTrunnelOk);
    const auto early = [&] {
        ASSERT_EQ(net.nm.send(toStuck.data(), 0), kTrunnelOk) << "not before its time";
        EXPECT_EQ(net.linesWith("closed"), 0u);
    };
    // The send path reckons from the same time as the link's ticks: at its deadline the next frame closes it.
    EXPECT_TRUE(reachOutputDeadline(clock, *stuck, options.outputBehindMs, early, [&](std::int64_t) {
        return net.nm.send(toStuck.data(), 0) != kTrunnelOk;
    }));
    EXPECT_TRUE(net.waitForLine("output stalled: the peer does not read"));
    const Bytes toReader = makeRecord(trunnelCode('P', 'V'), 24, serverId, readerId);
    ASSERT_EQ(net.nm.send(toReader.data(), 0), kTrunnelOk);
    EXPECT_EQ(reader->readFrame().size(), toReader.size()) << "the reader is served on";
}

// The output record is looked up by the peer's port from the test's thread while the transport thread
// admits and starts links: a link is in its set before it knows its peer.
TEST(TcpRouteLimits, OutputRecordsAreLookedUpWhileLinksStart) {
    Net net;
    RecordingHandler server;
    net.server(server);
    std::atomic<bool> done{false};
    std::atomic<bool> foundPortOne{false};
    std::thread looker([&] {
        while (!done)
            if (trunnelLinkOutputForTesting(1).open) foundPortOne = true;
    });
    for (int i = 0; i < 8; ++i) {
        const auto peer = linkedPeer();
        EXPECT_TRUE(outputOf(*peer).open);
    }
    done = true;
    looker.join();
    EXPECT_FALSE(foundPortOne) << "no peer has port 1";
}

struct SilenceCase {
    const char* what;
    bool helloFromPeer;
    Bytes afterHello;
    std::int64_t advanceMs;
    const char* reason;
};

const SilenceCase kSilenceCases[] = {
    {"no hello in time", false, {}, 3001, "no hello in time"},
    {"silent after the hello", true, {}, 6001, "silent for too long"},
    {"stalled inside a frame", true, {100, 0, 0, 0, 1, 2, 3}, 6001, "stalled inside a frame"},
};

void PrintTo(const SilenceCase& silenceCase, std::ostream* out) { *out << silenceCase.what; }

class HalfOpenServer : public ::testing::TestWithParam<SilenceCase> {};

TEST_P(HalfOpenServer, LinkIsClosedAndTheSubscriptionSeesLinkLost) {
    const SilenceCase& silence = GetParam();
    FakeClock clock;
    Net net;
    RawServer raw;
    RecordingHandler client;
    auto [remoteId, c, peer] = subscribeToRaw(net, raw, client);
    ASSERT_TRUE(peer);
    ASSERT_EQ(peer->read(trunnel::kHelloSize), helloOf()) << "connected";
    if (silence.helloFromPeer) {
        // One write, so that the frame's delivery shows the bytes after it were read too before the clock
        // moves; read later, they would count as fresh traffic.
        Bytes bytes = helloOf();
        const Bytes frame = frameOf(makeRecord(trunnelCode('K', 'A'), 16, 1, c));
        bytes.insert(bytes.end(), frame.begin(), frame.end());
        bytes.insert(bytes.end(), silence.afterHello.begin(), silence.afterHello.end());
        peer->write(bytes);
        net.deliverUntil([&] { return !client.packets.empty(); });
        ASSERT_EQ(client.packets.size(), 1u);
    }
    clock.advance(silence.advanceMs - 1);
    clock.advance(1);
    const auto reports = net.errors.waitFor(1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].code, kTrunnelErrorLinkLost);
    EXPECT_EQ(reports[0].port, raw.port());
    EXPECT_TRUE(net.waitForLine(silence.reason));
    EXPECT_TRUE(peer->readsToEnd());
}

INSTANTIATE_TEST_SUITE_P(Tcp, HalfOpenServer, ::testing::ValuesIn(kSilenceCases), CaseName());

TEST(TcpRouteLimits, ASilentPeerGetsKeepAlivesThenLosesItsLink) {
    FakeClock clock;
    Net net;
    RecordingHandler server;
    const std::int32_t serverId = net.server(server);
    RawPeer peer(trunnelExportPort());
    ASSERT_EQ(peer.read(trunnel::kHelloSize), helloOf());
    // Delivered, the frame shows the transport has read the hello before the clock moves.
    Bytes bytes = helloOf();
    const Bytes frame = frameOf(makeRecord(trunnelCode('K', 'A'), 16, 5, serverId));
    bytes.insert(bytes.end(), frame.begin(), frame.end());
    peer.write(bytes);
    net.deliverUntil([&] { return !server.packets.empty(); });
    ASSERT_EQ(server.packets.size(), 1u);
    clock.advance(2001);
    EXPECT_EQ(peer.read(4), Bytes(4, 0)) << "a keep-alive after two seconds of silence";
    clock.advance(4000);
    EXPECT_TRUE(peer.readsToEnd());
    EXPECT_TRUE(net.waitForLine("silent for too long"));
}

// ---- The transport thread's deadlines ----

constexpr std::int64_t kNoDeadline = std::numeric_limits<std::int64_t>::max();

/** Waits until the deadline the transport thread's last pass found passes the check (bounded against a
    hang: while a test's clock is installed the thread looks at it every 10 ms as long as it holds one). */
bool waitForDeadline(const std::function<bool(std::int64_t)>& check) {
    const auto bound = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBoundMs);
    while (!check(trunnelTransportDeadlineForTesting())) {
        if (std::chrono::steady_clock::now() > bound) return false;
        std::this_thread::yield();
    }
    return true;
}

bool waitForDeadline(std::int64_t deadline) {
    return waitForDeadline([deadline](std::int64_t found) { return found == deadline; });
}

bool nothingToRead(const RawPeer& peer) {
    pollfd entry{peer.fd, POLLIN, 0};
    return ::poll(&entry, 1, 0) == 0;
}

TEST(TcpRouteDeadlines, AnIdleLinkWakesTheTransportThreadForItsKeepAlivesAndTimeOutAlone) {
    FakeClock clock;
    const std::int64_t start = clock.now();
    Net net;
    RecordingHandler server;
    const std::int32_t serverId = net.server(server);
    auto peer = std::make_unique<RawPeer>(trunnelExportPort());
    ASSERT_EQ(peer->read(trunnel::kHelloSize), helloOf());
    Bytes bytes = helloOf();
    const Bytes frame = frameOf(makeRecord(trunnelCode('K', 'A'), 16, 5, serverId));
    bytes.insert(bytes.end(), frame.begin(), frame.end());
    peer->write(bytes);
    net.deliverUntil([&] { return !server.packets.empty(); });
    ASSERT_EQ(server.packets.size(), 1u);

    // The main thread left its loop: once the transport thread has seen that, the keep-alive is the
    // earliest thing due, not a look at the main thread nor a fixed tick.
    ASSERT_TRUE(waitForDeadline(start + 2000));
    clock.advance(1999);
    ASSERT_TRUE(waitForPass());
    EXPECT_EQ(trunnelTransportDeadlineForTesting(), start + 2000);
    EXPECT_TRUE(nothingToRead(*peer)) << "no keep-alive before it is due";
    clock.advance(1);
    EXPECT_EQ(peer->read(4), Bytes(4, 0)) << "the keep-alive goes out when due";
    ASSERT_TRUE(waitForDeadline(start + 4000)) << "the next keep-alive";
    clock.advance(2000);
    EXPECT_EQ(peer->read(4), Bytes(4, 0));
    ASSERT_TRUE(waitForDeadline(start + 6000)) << "the peer's silence and the next keep-alive fall together";
    clock.advance(1999);
    ASSERT_TRUE(waitForPass());
    EXPECT_EQ(trunnelTransportDeadlineForTesting(), start + 6000);
    EXPECT_EQ(net.linesWith("silent for too long"), 0u);
    clock.advance(1);
    EXPECT_TRUE(peer->readsToEnd());
    EXPECT_TRUE(net.waitForLine("silent for too long"));

    // No link, no deadline: the thread sleeps until a socket is ready, however far the clock moves.
    ASSERT_TRUE(waitForDeadline(kNoDeadline));
    const std::uint64_t passes = trunnelTransportPassesForTesting();
    clock.advance(60000);
    trunnelWaitForTransportQueueForTesting();
    EXPECT_EQ(trunnelTransportPassesForTesting(), passes);
    EXPECT_EQ(trunnelTransportDeadlineForTesting(), kNoDeadline);
}

TEST(TcpRouteDeadlines, ReplacingTheClockArmsTheDeadlinesAgain) {
    Net net;
    RecordingHandler server;
    net.server(server);
    auto peer = linkedPeer();
    // The link asks for a pass once it has begun (after its hello, which the peer may read first).
    ASSERT_TRUE(waitForDeadline([](std::int64_t found) { return found != kNoDeadline; }));
    // Far behind the real clock: the link starts its counts again from the new time (a clock set back),
    // and the thread must not sleep towards a deadline of the real one.
    FakeClock clock(ZorvGetSystemTicks() - 1000000);
    trunnelWaitForTransportQueueForTesting();
    EXPECT_EQ(trunnelTransportDeadlineForTesting(), clock.now() + 2000) << "the keep-alive, on the new clock";
}

struct PauseCase {
    const char* what;
    std::int64_t pauseMs; ///< how long the peer reads nothing, sending a keep-alive every 1.5 s as clients do
    const char* closedBy; ///< the line of its link's close at the pause's end, or null: kept
    /** Frames of 64 KiB it reads in the pause after all, once the link checked its output's wait (more than
        the sockets hold): it reads, only slower than it is sent. */
    int framesReadInPause = 0;
    /** Its socket's receive buffer (0: the system's). The test's clock passes outputStallMs long before the
        system has settled what a socket that is not read takes: a late buffer it grants once the peer's
        window closed (some 28 KB beside a buffer of 128 KiB) counts as read once the link checked its wait.
        A small buffer keeps the pieces the socket takes small, and so that late buffer under what counts as
        reading. */
    int receiveBuffer = 0;
};

void PrintTo(const PauseCase& row, std::ostream* out) { *out << row.what; }

class AReaderThatPauses : public ::testing::TestWithParam<PauseCase> {};

TEST_P(AReaderThatPauses, KeepsItsLinkWhileItLivesAndReadsTheLatestValueWhenItResumes) {
    const PauseCase& pause = GetParam();
    // No cap closes it. (A silent peer whose output stands still goes sooner, at outputStallMs: the test of
    // a link whose output does not move.)
    FakeClock clock;
    Net net(uncappedOptions());
    RecordingHandler server;
    const std::int32_t serverId = net.server(server);
    const auto reader = subscribedPeer(net, server, serverId, 5, nullptr, pause.receiveBuffer);
    const std::int32_t readerId = server.packets.back().sender;
    // More than the socket buffers take: what is sent from now on waits in the link.
    const std::string body(64 * 1024, 'b');
    const Bytes filler = makeBodyRecord(trunnelCode('J', 'M'), 32, serverId, readerId, body);
    constexpr int kFillers = 200;
    for (int i = 0; i < kFillers; ++i)
        ASSERT_EQ(net.nm.send(filler.data(), 0), kTrunnelOk);
    // The socket takes what it can of that at once; the link has written all it took once the socket
    // refused a write. What it takes once the link checked its output's wait counts as read by the peer.
    ASSERT_TRUE(waitForOutput(*reader, [](const auto& record) { return record.blocked; }));
    // The pause counts from the time the output began to wait, as the link's deadline does.
    const std::int64_t waits = outputOf(*reader).waitsSince;
    // A value that changes all the while, and meters between its changes.
    Bytes value = makeRecord(trunnelCode('P', 'V'), 152, serverId, readerId);
    std::fill(value.begin() + 16, value.begin() + 144, std::uint8_t(0));
    std::memcpy(value.data() + 16, "volume", 6);
    const Bytes meter = makeRecord(trunnelCode('M', 'B'), 40, serverId, readerId);
    std::int32_t latest = 0;
    int meters = 0;
    bool readInPause = false;
    const Bytes keepAlive = frameOf(makeRecord(trunnelCode('K', 'A'), 16, 5, serverId));
    for (std::int64_t paused = 0; paused < pause.pauseMs;) {
        for (int i = 0; i < 10; ++i, ++meters) {
            putInt32(value, 148, ++latest);
            ASSERT_EQ(net.nm.send(value.data(), 0), kTrunnelOk);
            ASSERT_EQ(net.nm.send(meter.data(), 0), kTrunnelOk);
        }
        paused += std::min<std::int64_t>(1500, pause.pauseMs - paused);
        if (paused == pause.pauseMs) {
            clock.set(waits + paused - 1);
            ASSERT_TRUE(waitForPass());
            ASSERT_EQ(net.linesWith("closed"), 0u) << "not before the pause's end";
            clock.set(waits + paused);
            break;
        }
        clock.set(waits + paused);
        // Read at this time: its delivery shows it.
        const std::size_t before = server.packets.size();
        reader->write(keepAlive);
        net.deliverUntil([&] { return server.packets.size() > before; });
        ASSERT_GT(server.packets.size(), before);
        ASSERT_TRUE(waitForPass());
        ASSERT_EQ(net.linesWith("closed"), 0u) << "after " << paused << " ms";
        // Once the link checked its output's wait, the reader reads some, and the link writes into the
        // room before the clock moves on.
        if (pause.framesReadInPause > 0 && !readInPause && outputOf(*reader).checked) {
            readInPause = true;
            const std::uint64_t sent = outputOf(*reader).sentBytes;
            for (int i = 0; i < pause.framesReadInPause; ++i)
                ASSERT_EQ(reader->readFrame().size(), filler.size() + body.size()) << "filler " << i;
            ASSERT_TRUE(waitForOutput(*reader, [&](const auto& record) { return record.sentBytes > sent; }));
        }
    }
    EXPECT_EQ(readInPause, pause.framesReadInPause > 0) << "the link checked its output's wait in the pause";
    if (pause.closedBy) {
        EXPECT_TRUE(net.waitForLine(pause.closedBy));
        EXPECT_TRUE(reader->readsToEnd());
        return;
    }
    ASSERT_TRUE(waitForPass());
    EXPECT_EQ(net.linesWith("closed"), 0u);
    // It reads again: everything sent before the pause, every meter, and of the value only the latest.
    for (int i = 0; i < kFillers; ++i)
        ASSERT_EQ(reader->readFrame().size(), filler.size() + body.size()) << "filler " << i;
    std::vector<std::int32_t> values;
    int metersRead = 0;
    while (metersRead < meters || values.empty() || values.back() != latest) {
        const Bytes got = reader->readFrame();
        ASSERT_FALSE(got.empty()) << "link closed";
        if (getInt32(got.data(), 0) == trunnelCode('M', 'B')) {
            ++metersRead;
            continue;
        }
        ASSERT_EQ(getInt32(got.data(), 0), trunnelCode('P', 'V'));
        values.push_back(getInt32(got.data(), 148));
    }
    EXPECT_EQ(values, std::vector<std::int32_t>{latest});
    EXPECT_EQ(metersRead, meters);
}

INSTANTIATE_TEST_SUITE_P(
    TcpRouteLimits, AReaderThatPauses,
    ::testing::Values(PauseCase{"KeptThroughTenSecondsWhileItKeepsItsLinkAlive", 10000, nullptr},
                      PauseCase{"ClosedWhenItKeepsItsLinkAliveButNeverReadsAgain", 30000,
                                "output stalled: the peer does not read", 0, 4096},
                      PauseCase{"ClosedAsSlowerThanItIsSentWhenItReadsTooLittle", 30000,
                                "output stalled: the peer reads slower than it is sent", 16}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(TcpRouteLimits, APeerFasterThanDeliveryWaitsInItsSocket) {
    TransportOptions options = loopbackOptions();
    options.deliveryQueueCap = 100 * 1024;
    Net net(options);
    RecordingHandler server;
    const std::int32_t serverId = net.server(server);
    auto peer = linkedPeer();
    const std::string body(60 * 1024, 'p');
    constexpr int kFrames = 60;
    // Enough that the socket buffers cannot hold it all: the writer finishes only once delivery catches up.
    std::thread writer([&] {
        for (int i = 0; i < kFrames; ++i) {
            Bytes record = makeBodyRecord(trunnelCode('J', 'M'), 32, 5, serverId, body);
            putInt32(record, 28, i);
            peer->write(frameOf(record, body));
        }
    });
    // Reading stops at the cap, give or take the frames of one read: 100 KiB / 60 KiB + 1, and 64 KiB / 60
    // KiB + 1.
    constexpr std::int32_t kMostQueued = 4;
    EXPECT_TRUE(net.waitForLine("paused: delivery queue full"));
    EXPECT_LE(trunnelQueuedPacketCountForTesting(), kMostQueued);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBoundMs);
    while (server.packets.size() < static_cast<std::size_t>(kFrames) &&
           std::chrono::steady_clock::now() < until) {
        trunnelWaitForPacketsForTesting(1, 100);
        EXPECT_LE(trunnelQueuedPacketCountForTesting(), kMostQueued);
        net.nm.idle();
    }
    writer.join();
    ASSERT_EQ(server.packets.size(), static_cast<std::size_t>(kFrames)) << "reading goes on after delivery";
    for (int i = 0; i < kFrames; ++i) {
        EXPECT_EQ(getInt32(server.packets[static_cast<std::size_t>(i)].record.data(), 28), i);
        EXPECT_EQ(server.packets[static_cast<std::size_t>(i)].body.size(), body.size());
    }
}

// A hold reaches every link of its address, and only those: another address is read throughout, and the held
// one from the hold's end.
TEST(TcpRouteLimits, AHeldAddressIsReadAgainOnceItsHoldEndsAndAnotherThroughout) {
    FakeClock clock;
    Net net;
    RecordingHandler server;
    const std::int32_t serverId = net.server(server);
    auto held = subscribedPeer(net, server, serverId, 5, "127.0.0.2");
    auto other = subscribedPeer(net, server, serverId, 6, "127.0.0.3");
    const std::size_t before = server.packets.size();
    trunnelHoldReading("127.0.0.2", 1000);
    held->write(frameOf(makeRecord(trunnelCode('K', 'A'), 16, 5, serverId)));
    other->write(frameOf(makeRecord(trunnelCode('K', 'A'), 16, 6, serverId)));
    net.deliverUntil([&] { return server.packets.size() > before; });
    ASSERT_EQ(server.packets.size(), before + 1);
    EXPECT_EQ(trunnelClientOrigin(server.packets[before].sender).address, "127.0.0.3");
    EXPECT_EQ(trunnelQueuedPacketCountForTesting(), 0) << "the held address was read";
    clock.advance(1000);
    net.deliverUntil([&] { return server.packets.size() == before + 2; });
    ASSERT_EQ(server.packets.size(), before + 2) << "not read once its hold ended";
    EXPECT_EQ(trunnelClientOrigin(server.packets[before + 1].sender).address, "127.0.0.2");
}

TEST(TcpRouteLimits, LinksThatHaveNotSubscribedShareASmallPartOfTheDeliveryQueue) {
    TransportOptions options = loopbackOptions();
    options.strangerDeliveryCap = 8 << 10;
    Net net(options);
    RecordingHandler server;
    const std::int32_t serverId = net.server(server);
    auto stranger = linkedPeer();
    constexpr std::int32_t kFrames = 2000;
    Bytes frames;
    for (std::int32_t i = 0; i < kFrames; ++i) {
        const Bytes frame = frameOf(makeRecord(trunnelCode('K', 'A'), 16, 5, serverId));
        frames.insert(frames.end(), frame.begin(), frame.end());
    }
    stranger->write(frames);
    EXPECT_TRUE(net.waitForLine("paused: delivery queue full"));
    // The share in packets of 16 bytes, and what one read of a stranger takes beyond it.
    const std::int32_t most =
        static_cast<std::int32_t>(options.strangerDeliveryCap / (20 + trunnel::kQueuedPacketOverhead) +
                                  1024 / 20 + 1); // a stranger reads 1 KiB at a time
    EXPECT_LE(trunnelQueuedPacketCountForTesting(), most);
    net.deliverUntil([&] { return server.packets.size() == std::size_t{kFrames}; });
    EXPECT_EQ(server.packets.size(), std::size_t{kFrames}) << "reading goes on as they are delivered";
}

TEST(TcpRouteReports, PausedLinksGiveOneLineASecondWithTheCountOfTheRest) {
    FakeClock clock;
    TransportOptions options = loopbackOptions();
    options.deliveryQueueCap = 1024; // each frame alone is over it
    Net net(options);
    RecordingHandler server;
    const std::int32_t serverId = net.server(server);
    const std::string body(2048, 'p');
    std::vector<std::unique_ptr<RawPeer>> peers;
    // Each link pauses once, while the main thread delivers nothing.
    const auto pauseOneMore = [&] {
        peers.push_back(linkedPeer());
        peers.back()->write(frameOf(makeBodyRecord(trunnelCode('J', 'M'), 32, 5, serverId, body), body));
        ASSERT_TRUE(trunnelWaitForPacketsForTesting(
            static_cast<std::int32_t>(peers.size() - server.packets.size()), kBoundMs));
        // Its pause is reported after its packet is queued: before the clock moves.
        trunnelWaitForTransportQueueForTesting();
    };
    for (int i = 0; i < 3; ++i)
        pauseOneMore();
    ASSERT_TRUE(net.waitForLine("paused: delivery queue full"));
    net.deliverUntil([&] { return server.packets.size() == peers.size(); });
    ASSERT_EQ(server.packets.size(), peers.size());
    clock.advance(1000);
    pauseOneMore();
    EXPECT_TRUE(net.waitForLine("paused: delivery queue full (and 2 more pauses since the last report)"));
    EXPECT_EQ(net.linesWith("paused: delivery queue full"), 2u) << "one line a second";
}

/** Waits until the links hold at least bytes of frames still arriving; false when they did not within the
    bound. */
bool framesInProgressReach(std::uint64_t bytes) {
    const auto bound = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBoundMs);
    while (trunnelFramesInProgressForTesting() < bytes && std::chrono::steady_clock::now() < bound)
        std::this_thread::yield();
    return trunnelFramesInProgressForTesting() >= bytes;
}

TEST(TcpRouteLimits, AStrangersLargeFrameWaitsInTheSocketUntilTheLinkSubscribes) {
    Net net;
    RecordingHandler server;
    const std::int32_t serverId = net.server(server);
    auto peer = linkedPeer();
    peer->write(frameOf(makeRecord(trunnelCode('K', 'A'), 16, 5, serverId)));
    net.deliverUntil([&] { return !server.packets.empty(); });
    ASSERT_EQ(server.packets.size(), 1u);
    const std::int32_t stranger = server.packets[0].sender;
    // Far beyond what a stranger may send, and beyond what one read takes.
    const std::string body(1 << 20, 'b');
    peer->write(frameOf(makeBodyRecord(trunnelCode('J', 'M'), 32, 5, serverId, body), body));
    ASSERT_TRUE(framesInProgressReach(1));
    net.nm.idle();
    EXPECT_LE(trunnelFramesInProgressForTesting(), std::uint64_t{64 << 10}) << "what one read took, no more";
    EXPECT_EQ(server.packets.size(), 1u);
    trunnelClientSubscribed(stranger);
    net.deliverUntil([&] { return server.packets.size() > 1; });
    ASSERT_EQ(server.packets.size(), 2u) << "read on once the link subscribed";
    EXPECT_EQ(server.packets[1].body.size(), body.size());
    EXPECT_EQ(trunnelFramesInProgressForTesting(), 0u);
}

/** Records packets, and keeps the body of each past its delivery (trunnelKeepBody) with the address the
    record gave it. */
class KeepingHandler : public RecordingHandler {
public:
    std::int32_t handlePacket(const TrunnelContext* context, const void* packet) override {
        const void* body = nullptr;
        std::memcpy(&body, static_cast<const std::uint8_t*>(packet) + 16, sizeof body);
        if (trunnelCodeHasBody(getInt32(packet, 0))) kept.push_back({trunnelKeepBody(packet), body});
        return RecordingHandler::handlePacket(context, packet);
    }
    struct Kept {
        std::shared_ptr<const void> bytes;
        const void* recordsAddress = nullptr;
    };
    std::vector<Kept> kept;
};

// All links' frames share one room, which a large frame holds from its start until it is delivered and the
// body its handler kept goes: a frame of another link that does not fit meanwhile waits in its socket, not
// closed, and comes whole once the room is given back.
TEST(TcpRouteLimits, AFrameThatDoesNotFitTheRoomOfAllLinksWaitsUntilALargeOneAndItsKeptBodyGo) {
    TransportOptions options = loopbackOptions();
    options.framesInProgressCap = (1 << 20) + (64 << 10); // one whole frame of the test's, and a little
    Net net(options);
    KeepingHandler server;
    const std::int32_t serverId = net.server(server);
    const auto first = subscribedPeer(net, server, serverId, 5);
    const auto second = subscribedPeer(net, server, serverId, 6);
    const std::string body(1 << 20, 'b');
    // The bytes of a frame of sender up to at, or the rest from there.
    const auto partOfFrame = [&](std::int32_t sender, std::size_t at, bool start) {
        const Bytes frame = frameOf(makeBodyRecord(trunnelCode('J', 'M'), 32, sender, serverId, body), body);
        return start ? Bytes(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(at))
                     : Bytes(frame.begin() + static_cast<std::ptrdiff_t>(at), frame.end());
    };
    const std::size_t before = server.packets.size();
    first->write(partOfFrame(5, 900 << 10, true));
    ASSERT_TRUE(framesInProgressReach(850 << 10));
    second->write(partOfFrame(6, 300 << 10, true));
    first->write(partOfFrame(5, 900 << 10, false));
    second->write(partOfFrame(6, 300 << 10, false));
    net.deliverUntil([&] { return server.packets.size() > before; });
    ASSERT_EQ(server.packets.size(), before + 1) << "the first frame arrives";
    EXPECT_EQ(server.packets.back().body.size(), body.size());
    ASSERT_FALSE(server.kept.empty());
    EXPECT_EQ(server.kept.back().bytes.get(), server.kept.back().recordsAddress) << "kept as a copy";
    EXPECT_GE(trunnelFramesInProgressForTesting(), std::uint64_t{body.size()}) << "the kept body counts";
    // Rounds of delivery while the body is kept: the second frame still does not fit.
    for (int round = 0; round < 20; ++round) {
        trunnelWaitForPacketsForTesting(1, 10);
        net.nm.idle();
    }
    EXPECT_EQ(server.packets.size(), before + 1) << "read past the room of all frames";
    server.kept.clear();
    net.deliverUntil([&] { return server.packets.size() > before + 1; });
    ASSERT_EQ(server.packets.size(), before + 2) << "the frame that waited never came";
    EXPECT_EQ(server.packets.back().sender, server.packets[before - 1].sender) << "not the second link's";
    EXPECT_EQ(server.packets.back().body, body);
    EXPECT_EQ(net.linesWith("closed"), 0u) << "a link closed for its frame";
    server.kept.clear();
    EXPECT_EQ(trunnelFramesInProgressForTesting(), 0u);
}

/** KeepingHandler that also notes where each record lay. */
class RecordPlaces : public KeepingHandler {
public:
    std::int32_t handlePacket(const TrunnelContext* context, const void* packet) override {
        places.push_back(packet);
        return KeepingHandler::handlePacket(context, packet);
    }
    std::vector<const void*> places;
};

// A small frame is rebuilt, body and all, in the block a delivered one left: the main thread frees nothing
// the reading threads allocate. A body kept past its delivery is then no longer the frame's own, so it is not
// handed out; a large one still is.
TEST(TcpRouteDelivery, ASmallFrameTakesTheBlockOfOneDeliveredAndItsBodyIsNotKeptThere) {
    Net net;
    RecordPlaces server;
    const std::int32_t serverId = net.server(server);
    const auto peer = subscribedPeer(net, server, serverId, 5);
    const auto send = [&](const std::string& body) {
        const std::size_t before = server.packets.size();
        peer->write(frameOf(makeBodyRecord(trunnelCode('J', 'M'), 32, 5, serverId, body), body));
        net.deliverUntil([&] { return server.packets.size() > before; });
        ASSERT_EQ(server.packets.size(), before + 1);
        EXPECT_EQ(server.packets.back().body, body);
    };
    struct Case {
        std::string body;
        bool kept;
    };
    const Case cases[] = {{"first", false}, {std::string(200, 's'), false}, {std::string(300, 'l'), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.size());
        send(c.body);
        server.kept.clear();
        send(c.body + "!");
        ASSERT_EQ(server.kept.size(), 1u);
        EXPECT_EQ(server.kept.back().bytes != nullptr, c.kept);
        if (!c.kept)
            EXPECT_EQ(server.places.back(), server.places[server.places.size() - 2]) << "a block of its own";
    }
}

TEST(TcpRouteLimits, ConnectionsBeyondTheCapAreClosedAtOnce) {
    TransportOptions options = loopbackOptions();
    options.connectionCap = 2;
    Net net(options);
    RecordingHandler server;
    const std::int32_t serverId = net.server(server);
    // Subscribed, so neither gives way to the newcomer.
    const auto first = subscribedPeer(net, server, serverId);
    const auto second = subscribedPeer(net, server, serverId);
    RawPeer third(trunnelExportPort());
    Bytes seen;
    EXPECT_TRUE(third.readsToEnd(&seen));
    EXPECT_TRUE(seen.empty()) << "closed without a hello";
    EXPECT_TRUE(net.waitForLine("connection refused"));
}

// ---- Peers that would take every place ----

/** Whether the link of peer is closed before the host greets it. */
bool refusedAtOnce(RawPeer& peer) {
    Bytes seen;
    return peer.readsToEnd(&seen) && seen.empty();
}

/** Whether a keep-alive of each peer reaches the server: their links stay. */
bool linksStay(Net& net, RecordingHandler& server, std::int32_t serverId,
               std::initializer_list<RawPeer*> peers) {
    const std::size_t before = server.packets.size();
    for (RawPeer* peer : peers)
        peer->write(frameOf(makeRecord(trunnelCode('K', 'A'), 16, 6, serverId)));
    net.deliverUntil([&] { return server.packets.size() >= before + peers.size(); });
    return server.packets.size() == before + peers.size();
}

TEST(TcpRoutePlaces, OneAddressHoldsOnlyItsShareOfTheLinks) {
    TransportOptions options = loopbackOptions();
    options.linksPerAddress = 2;
    Net net(options);
    RecordingHandler server;
    net.server(server);
    auto first = linkedPeer();
    const auto second = linkedPeer();
    RawPeer beyondShare(trunnelExportPort());
    EXPECT_TRUE(refusedAtOnce(beyondShare));
    EXPECT_TRUE(net.waitForLine("connection refused: 2 links open from 127.0.0.1 already"));
    const auto otherAddress = linkedPeer("127.0.0.2");
    first.reset();
    EXPECT_TRUE(net.waitForLine("closed by the peer"));
    const auto again = linkedPeer(); // greeted: a place of the share is free again
}

TEST(TcpRoutePlaces, ALinkThatKeepsAliveButNeverSubscribesIsClosedInTime) {
    FakeClock clock;
    Net net;
    RecordingHandler server;
    const std::int32_t serverId = net.server(server);
    const auto subscribed = subscribedPeer(net, server, serverId);
    const auto idle = linkedPeer();
    // Both keep their links alive, well within the silence a link may keep; a packet after each keep-alive
    // shows it was read before the clock moves on.
    for (int step = 0; step < 5; ++step) {
        const std::size_t before = server.packets.size();
        Bytes keptAlive(4, 0);
        const Bytes frame = frameOf(makeRecord(trunnelCode('K', 'A'), 16, 5, serverId));
        keptAlive.insert(keptAlive.end(), frame.begin(), frame.end());
        subscribed->write(keptAlive);
        idle->write(keptAlive);
        net.deliverUntil([&] { return server.packets.size() >= before + 2; });
        ASSERT_EQ(server.packets.size(), before + 2);
        EXPECT_EQ(net.linesWith("closed"), 0u) << "none closed before its time";
        clock.advance(2000);
    }
    EXPECT_TRUE(idle->readsToEnd());
    EXPECT_TRUE(net.waitForLine("no subscription in time"));
    const std::size_t before = server.packets.size();
    subscribed->write(frameOf(makeRecord(trunnelCode('K', 'A'), 16, 5, serverId)));
    net.deliverUntil([&] { return server.packets.size() > before; });
    EXPECT_GT(server.packets.size(), before) << "a subscribed link stays";
}

TEST(TcpRoutePlaces, AtTheCapALinkThatHasNotSubscribedGivesWayToANewcomer) {
    TransportOptions options = loopbackOptions();
    options.connectionCap = 3;
    Net net(options);
    RecordingHandler server;
    const std::int32_t serverId = net.server(server);
    const auto older = linkedPeer();
    const auto subscribed = subscribedPeer(net, server, serverId);
    const auto younger = linkedPeer();
    const auto newcomer = linkedPeer("127.0.0.2");
    EXPECT_TRUE(older->readsToEnd()) << "the oldest link without a subscription gives way";
    EXPECT_TRUE(net.waitForLine("gave way to a new connection"));
    EXPECT_TRUE(linksStay(net, server, serverId, {subscribed.get(), younger.get(), newcomer.get()}))
        << "the others stay";
}

TEST(TcpRoutePlaces, ANewcomerNotSubscribedYetKeepsItsPlaceFromAnAddressHoldingAsMany) {
    TransportOptions options = loopbackOptions();
    options.connectionCap = 2;
    Net net(options);
    RecordingHandler server;
    const std::int32_t serverId = net.server(server);
    const auto subscribed = subscribedPeer(net, server, serverId);
    const auto newcomer = linkedPeer("127.0.0.2");
    RawPeer again(trunnelExportPort());
    EXPECT_TRUE(refusedAtOnce(again)) << "its address holds as many links as the newcomer's";
    const std::size_t before = server.packets.size();
    newcomer->write(frameOf(makeRecord(trunnelCode('K', 'A'), 16, 9, serverId)));
    net.deliverUntil([&] { return server.packets.size() > before; });
    EXPECT_EQ(server.packets.size(), before + 1) << "the newcomer stays";
}

TEST(TcpRoutePlaces, AddressesOneLinkApartTradeNoPlaceBeforeTheirLinksSubscribe) {
    TransportOptions options = loopbackOptions();
    options.connectionCap = 3;
    Net net(options);
    RecordingHandler server;
    net.server(server);
    // Peers that connect again as soon as they are closed: none has subscribed yet.
    const auto older = linkedPeer();
    const auto younger = linkedPeer();
    const auto other = linkedPeer("127.0.0.2");
    // Were one of the first address's links to give way, the two addresses would hold as many the other
    // way round, and the first one's next connection would take the place back.
    RawPeer again(trunnelExportPort(), "127.0.0.2");
    EXPECT_TRUE(refusedAtOnce(again)) << "its address holds only one link fewer";
    const auto newcomer = linkedPeer("127.0.0.3");
    EXPECT_TRUE(older->readsToEnd()) << "two more than the newcomer's address: the oldest gives way";
    EXPECT_TRUE(net.waitForLine("gave way to a new connection before it subscribed"));
}

TEST(TcpRoutePlaces, ALinkThatHadTimeToSubscribeGivesWayToANewcomerOfAnyAddress) {
    FakeClock clock;
    TransportOptions options = loopbackOptions();
    options.connectionCap = 3;
    Net net(options);
    RecordingHandler server;
    const std::int32_t serverId = net.server(server);
    // A link from each of as many addresses as there are places: none holds two more than another.
    const auto subscribed = subscribedPeer(net, server, serverId); // from 127.0.0.1
    const auto older = linkedPeer("127.0.0.2");
    const auto younger = linkedPeer("127.0.0.3");
    RawPeer early(trunnelExportPort(), "127.0.0.4");
    EXPECT_TRUE(refusedAtOnce(early)) << "every idle link still young enough to subscribe";
    clock.advance(1000);
    const auto newcomer = linkedPeer("127.0.0.4");
    EXPECT_TRUE(older->readsToEnd()) << "the oldest idle link gives way";
    EXPECT_TRUE(net.waitForLine("gave way to a new connection before it subscribed"));
    // The address whose link gave way, connecting again, does not push out the next idle link in turn.
    RawPeer again(trunnelExportPort(), "127.0.0.2");
    EXPECT_TRUE(refusedAtOnce(again));
    const auto another = linkedPeer("127.0.0.5");
    EXPECT_TRUE(younger->readsToEnd()) << "another newcomer takes the next idle link's place";
}

TEST(TcpRoutePlaces, AMachinesOneIdleLinkGoesAfterThoseOfAddressesHoldingMoreSoItsNewcomersGetIn) {
    FakeClock clock;
    TransportOptions options = loopbackOptions();
    options.connectionCap = 6;
    Net net(options);
    RecordingHandler server;
    const std::int32_t serverId = net.server(server);
    // A machine's client beside a second program of it that never subscribes, the oldest link of all; two
    // addresses of two idle links each, which connect again as soon as they are closed.
    const auto machineIdle = linkedPeer(); // from 127.0.0.1
    const auto client = subscribedPeer(net, server, serverId);
    std::vector<std::unique_ptr<RawPeer>> idlers;
    for (const char* from : {"127.0.0.2", "127.0.0.2", "127.0.0.3", "127.0.0.3"})
        idlers.push_back(linkedPeer(from));
    clock.advance(1000);
    const auto again = linkedPeer("127.0.0.2");
    EXPECT_TRUE(idlers[2]->readsToEnd()) << "the oldest idle link of the other address holding the most";
    // Had the machine's link given way, its address would be passed over, and its newcomer refused.
    const auto machineNewcomer = linkedPeer();
    EXPECT_TRUE(idlers[0]->readsToEnd()) << "the oldest idle link of the address now holding the most";
    EXPECT_TRUE(linksStay(net, server, serverId, {machineIdle.get(), client.get(), machineNewcomer.get()}))
        << "the machine's links stay";
}

TEST(TcpRoutePlaces, AnAddressTrimmedForHoldingTwoMoreIsNotPassedOver) {
    FakeClock clock;
    TransportOptions options = loopbackOptions();
    options.connectionCap = 4;
    Net net(options);
    RecordingHandler server;
    net.server(server);
    // A machine's clients, not subscribed yet, beside one link of another address.
    std::vector<std::unique_ptr<RawPeer>> machine;
    for (int i = 0; i < 3; ++i)
        machine.push_back(linkedPeer());
    const auto other = linkedPeer("127.0.0.2");
    const auto otherNewcomer = linkedPeer("127.0.0.2");
    EXPECT_TRUE(machine[0]->readsToEnd()) << "its address held two more than the newcomer's";
    clock.advance(1000);
    const auto machineNewcomer = linkedPeer(); // greeted: its address may still take an idle place
    EXPECT_TRUE(other->readsToEnd()) << "the oldest idle link of another address";
}

TEST(TcpRoutePlaces, AnAddressWhoseIdleLinkGaveWayPushesNoneOutForAWhile) {
    FakeClock clock;
    TransportOptions options = loopbackOptions();
    options.connectionCap = 4;
    options.subscribeTimeoutMs = 60000; // every link stays until it gives way
    Net net(options);
    RecordingHandler server;
    net.server(server);
    const auto idle = linkedPeer("127.0.0.2");
    clock.advance(1000);
    // A machine's clients, connecting while the idle link holds a place.
    std::vector<std::unique_ptr<RawPeer>> machine;
    for (int i = 0; i < 4; ++i)
        machine.push_back(linkedPeer());
    EXPECT_TRUE(idle->readsToEnd()) << "it had its time to subscribe";
    // Its address holds none and the machine's four, yet taking one back would push out a client before
    // it subscribed, whose machine would push out the next idle link in turn.
    RawPeer again(trunnelExportPort(), "127.0.0.2");
    EXPECT_TRUE(refusedAtOnce(again));
    clock.advance(10000);
    const auto later = linkedPeer("127.0.0.2");
    EXPECT_TRUE(machine[0]->readsToEnd()) << "the machine's oldest, its address holding two more";
}

TEST(TcpRoutePlaces, ALinkWhosePeerClosedBeforeItSubscribedGivesItsPlaceBackAtOnce) {
    TransportOptions options = loopbackOptions();
    options.connectionCap = 2;
    Net net(options);
    RecordingHandler server;
    const std::int32_t serverId = net.server(server);
    const auto subscribed = subscribedPeer(net, server, serverId);
    const auto stranger = linkedPeer("127.0.0.2");
    // Part of a frame larger than a stranger may send: the link stops reading until it subscribes.
    const std::string body(256 << 10, 'b');
    const Bytes frame = frameOf(makeBodyRecord(trunnelCode('J', 'M'), 32, 6, serverId, body), body);
    // Within what the system takes in for the link: its end arrives behind it.
    stranger->write(Bytes(frame.begin(), frame.begin() + (8 << 10)));
    ASSERT_TRUE(framesInProgressReach(1));
    ::shutdown(stranger->fd, SHUT_WR);
    const auto newcomer = linkedPeer("127.0.0.3");
    EXPECT_TRUE(stranger->readsToEnd());
    EXPECT_TRUE(net.waitForLine("closed by the peer before it subscribed"));
}

TEST(TcpRoutePlaces, AtTheCapTheAddressHoldingMostSubscribedLinksGivesWayToAnotherAddress) {
    TransportOptions options = loopbackOptions();
    options.connectionCap = 3;
    Net net(options);
    RecordingHandler server;
    const std::int32_t serverId = net.server(server);
    // Every place taken by subscribed links of one address, which never give way of themselves.
    std::vector<std::unique_ptr<RawPeer>> held;
    for (std::int32_t sender = 5; sender < 8; ++sender)
        held.push_back(subscribedPeer(net, server, serverId, sender));
    // A packet of peer reaches the server, which takes it as a subscriber.
    const auto served = [&](RawPeer& peer) {
        const std::size_t before = server.packets.size();
        peer.write(frameOf(makeRecord(trunnelCode('K', 'A'), 16, 9, serverId)));
        net.deliverUntil([&] { return server.packets.size() > before; });
        if (server.packets.size() == before) return false;
        trunnelClientSubscribed(server.packets.back().sender);
        return true;
    };
    const auto newcomer = linkedPeer("127.0.0.2");
    EXPECT_TRUE(held[2]->readsToEnd()) << "the newest link of the address holding most gives way";
    EXPECT_TRUE(net.waitForLine("gave way to a connection from an address holding fewer links"));
    EXPECT_TRUE(served(*newcomer));
    const auto second = linkedPeer("127.0.0.3");
    EXPECT_TRUE(held[1]->readsToEnd()) << "it still held two more than the newcomer's address";
    EXPECT_TRUE(served(*second));
    // One link each now: none holds two more than a third newcomer's address.
    RawPeer third(trunnelExportPort(), "127.0.0.4");
    EXPECT_TRUE(refusedAtOnce(third));
    EXPECT_TRUE(served(*held[0]));
    EXPECT_TRUE(served(*newcomer));
}

TEST(TcpRouteExport, NothingListensUnlessServersAreExported) {
    TransportOptions options; // the defaults, with only the network route on
    options.networkEnabled = true;
    Net net(options);
    RecordingHandler server;
    net.server(server);
    EXPECT_EQ(trunnelExportPort(), 0);
}

TEST(TcpRouteExport, ExportedServersListenOnTheConfiguredAddressOnly) {
    Net net;
    RecordingHandler server;
    net.server(server);
    ASSERT_NE(trunnelExportPort(), 0);
    // Another loopback address reaches the port only when the acceptor listens on every address.
    const int probe = connectTo("127.0.0.2", trunnelExportPort());
    EXPECT_LT(probe, 0) << "bound to 127.0.0.1 only";
    if (probe >= 0) ::close(probe);
}

// ---- The route's end ----

TEST(TcpRouteEnd, ShuttingDownClosesEveryLinkAndTheAcceptorAndEndsTheThreadBeforeItReturns) {
    Net net;
    RecordingHandler server;
    const std::int32_t serverId = net.server(server);
    ASSERT_EQ(net.nm.start(0), kTrunnelOk);
    ASSERT_NE(trunnelDiscoveryPort(), 0);
    // Peers that never subscribe (a server's stop does not end their links), one that did, and a link
    // connected out to a server of another process.
    std::vector<std::unique_ptr<RawPeer>> peers;
    for (int i = 0; i < 3; ++i)
        peers.push_back(linkedPeer());
    peers.push_back(subscribedPeer(net, server, serverId));
    RawServer raw;
    RecordingHandler client;
    RawSubscription out = subscribeToRaw(net, raw, client);
    ASSERT_TRUE(out.peer);
    ASSERT_EQ(out.peer->read(trunnel::kHelloSize), helloOf());
    peers.push_back(std::move(out.peer));
    const std::uint16_t port = trunnelExportPort();
    ASSERT_NE(port, 0);
    ASSERT_EQ(trunnelOpenLinksForTesting(), peers.size());

    trunnelShutDown();
    EXPECT_FALSE(trunnelTransportRunningForTesting());
    EXPECT_EQ(trunnelOpenLinksForTesting(), 0u);
    EXPECT_EQ(trunnelExportPort(), 0);
    EXPECT_EQ(trunnelDiscoveryPort(), 0);
    for (const auto& peer : peers)
        EXPECT_TRUE(peer->readsToEnd());
    const int late = connectTo("127.0.0.1", port);
    EXPECT_LT(late, 0) << "nothing listens";
    if (late >= 0) ::close(late);
    // For good: the thread does not start again.
    EXPECT_EQ(net.nm.start(0), kTrunnelNotRunning);
    EXPECT_FALSE(trunnelTransportRunningForTesting());
}

TEST(TcpRouteSend, PacketsOverTheFrameLimitAreRefusedBeforeTheyAreQueued) {
    TransportOptions options = loopbackOptions();
    options.frameLimit = 1000;
    Net net(options);
    RawServer raw;
    RecordingHandler client;
    const std::int32_t remoteId = net.remote(raw.port(), 1);
    const std::int32_t c = net.client(client);
    net.nm.setSubscription(c, remoteId, 0, true, false);
    const std::string body(1000 - 32 + 1, 'x');
    EXPECT_EQ(net.nm.send(makeBodyRecord(trunnelCode('J', 'M'), 32, c, remoteId, body).data(), 0),
              kTrunnelBodyTooLarge);
    const std::string fits(1000 - 32, 'x');
    EXPECT_EQ(net.nm.send(makeBodyRecord(trunnelCode('J', 'M'), 32, c, remoteId, fits).data(), 0),
              kTrunnelOk);
    auto peer = raw.accept();
    ASSERT_TRUE(peer);
    ASSERT_EQ(peer->read(trunnel::kHelloSize), helloOf());
    EXPECT_EQ(peer->readFrame().size(), 1000u) << "only the packet within the limit went out";
}

TEST(TcpRouteSend, APacketToARemoteServerWithoutALinkIsRefused) {
    Net net;
    RecordingHandler client;
    const std::int32_t remoteId = net.remote(9, 1);
    const std::int32_t c = net.client(client);
    EXPECT_EQ(net.nm.send(makeRecord(trunnelCode('K', 'A'), 16, c, remoteId).data(), 0),
              kTrunnelUnknownEndpoint);
    EXPECT_EQ(net.linesWith("no open link"), 1u);
}

// ---- Reports a peer cannot flood ----

TEST(TcpRouteReports, ALinkReportsTheFirstFrameOfEachKindAndCountsTheRest) {
    Net net;
    RecordingHandler server;
    const std::int32_t serverId = net.server(server);
    auto peer = linkedPeer();
    Bytes shortSize = makeRecord(trunnelCode('K', 'A'), 16, 5, serverId);
    putInt32(shortSize, 4, 12);
    for (int i = 0; i < 5; ++i) {
        peer->write(frameOf(shortSize));
        peer->write(frameOf(makeRecord(trunnelCode('K', 'A'), 16, 5, serverId), "tail"));
        peer->write(frameOf(makeRecord(trunnelCode('K', 'A'), 16, 5, serverId + 1000)));
    }
    peer->write(frameOf(makeRecord(trunnelCode('Q', 'Z'), 20, 6, serverId)));
    net.deliverUntil([&] { return !server.packets.empty(); });
    ASSERT_EQ(server.packets.size(), 1u);
    EXPECT_EQ(net.linesWith("size word below 16"), 1u);
    EXPECT_EQ(net.linesWith("body on a code without one"), 1u);
    EXPECT_EQ(net.linesWith("no exported server"), 1u);
    peer.reset();
    EXPECT_TRUE(net.waitForLine("12 more dropped frames were not reported"));
}

TEST(TcpRouteReports, TheFramesALinkOpenAtShutDownHeldBackAreCounted) {
    Net net;
    RecordingHandler server;
    const std::int32_t serverId = net.server(server);
    auto peer = linkedPeer();
    for (int i = 0; i < 3; ++i)
        peer->write(frameOf(makeRecord(trunnelCode('K', 'A'), 16, 5, serverId), "tail"));
    peer->write(frameOf(makeRecord(trunnelCode('Q', 'Z'), 20, 6, serverId)));
    net.deliverUntil([&] { return !server.packets.empty(); });
    ASSERT_EQ(server.packets.size(), 1u);
    EXPECT_EQ(net.linesWith("body on a code without one"), 1u);
    trunnelShutDown();
    EXPECT_EQ(net.linesWith("2 more dropped frames were not reported"), 1u);
}

TEST(TcpRouteReports, RefusedConnectionsGiveOneLineAndTheirCountComesWithTheNextAdmittedOne) {
    FakeClock clock;
    TransportOptions options = loopbackOptions();
    options.connectionCap = 1;
    Net net(options);
    RecordingHandler server;
    auto first = subscribedPeer(net, server, net.server(server));
    for (int i = 0; i < 3; ++i) {
        RawPeer refused(trunnelExportPort());
        EXPECT_TRUE(refused.readsToEnd());
    }
    EXPECT_EQ(net.linesWith("connection refused"), 1u);
    first.reset();
    ASSERT_TRUE(net.waitForLine("closed by the peer"));
    RawPeer admitted(trunnelExportPort());
    EXPECT_EQ(admitted.read(trunnel::kHelloSize), helloOf());
    EXPECT_TRUE(net.waitForLine(
        "2 more connections were refused since the last report: 2 for \"1 links open already\""));
    // Told: a further second tells them no more.
    clock.advance(2000);
    ASSERT_TRUE(waitForPass());
    EXPECT_EQ(net.linesWith("more connections were refused"), 1u);
}

TEST(TcpRouteReports, RefusalsAreCountedUnderTheirCauseWhenARefusalCarriesTheCount) {
    FakeClock clock;
    TransportOptions options = loopbackOptions();
    options.connectionCap = 2;
    options.linksPerAddress = 1;
    Net net(options);
    RecordingHandler server;
    const std::int32_t serverId = net.server(server);
    // Subscribed, so neither gives way to a newcomer.
    const auto first = subscribedPeer(net, server, serverId, 5, "127.0.0.1");
    const auto second = subscribedPeer(net, server, serverId, 6, "127.0.0.2");
    const auto refuse = [](const char* from) {
        RawPeer refused(trunnelExportPort(), from);
        EXPECT_TRUE(refusedAtOnce(refused));
        trunnelWaitForTransportQueueForTesting(); // reported by then
    };
    refuse("127.0.0.1");
    refuse("127.0.0.3");
    refuse("127.0.0.1");
    EXPECT_EQ(net.linesWith("connection refused: 1 links open from 127.0.0.1 already"), 1u);
    clock.advance(1000);
    refuse("127.0.0.3"); // a second on: its line tells it with those held back
    EXPECT_EQ(net.linesWith("3 more connections were refused since the last report: 2 for \"2 links open "
                            "already\", 1 for \"1 links open from 127.0.0.1 already\""),
              1u);
    EXPECT_EQ(net.linesWith("refused"), 2u);
}

TEST(TcpRouteReports, AConnectionAcceptedAsTheAcceptorClosedIsNotRefused) {
    Net net;
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    const auto peer = RawPeer::adopt(ends[1]);
    trunnelAdmitAfterAcceptorClosedForTesting(ends[0]);
    EXPECT_TRUE(peer->readsToEnd()) << "closed";
    trunnelShutDown(); // tells every count held back
    EXPECT_EQ(net.linesWith("refused"), 0u);
}

/** Opens count links and closes them together; returns once the transport thread reported every end. */
void closeLinksTogether(int count) {
    std::vector<std::unique_ptr<RawPeer>> peers;
    for (int i = 0; i < count; ++i)
        peers.push_back(linkedPeer());
    peers.clear();
    // Every end seen: the table forgets an accepted link as it closes.
    const auto bound = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBoundMs);
    while (trunnelNetworkEntriesForTesting() > 0 && std::chrono::steady_clock::now() < bound)
        std::this_thread::yield();
    ASSERT_EQ(trunnelNetworkEntriesForTesting(), 0u);
    // The table forgets a link before its closing is reported: the clock moves after the last report.
    trunnelWaitForTransportQueueForTesting();
}

TEST(TcpRouteReports, LinksClosingTogetherGiveOneLineASecondWithTheCountOfTheRest) {
    FakeClock clock;
    Net net;
    RecordingHandler server;
    net.server(server);
    closeLinksTogether(3);
    // The first end's line came before the others' ends (all on the transport thread).
    EXPECT_EQ(net.linesWith("closed by the peer"), 1u);
    clock.advance(1000);
    closeLinksTogether(1);
    EXPECT_TRUE(net.waitForLines("closed by the peer", 2));
    EXPECT_EQ(net.linesWith("(and 2 more links closed since the last report)"), 1u);
}

struct HeldBackCase {
    const char* what;
    std::uint64_t deliveryQueueCap;
    std::uint32_t connectionCap;
    /** Makes three lines of one kind at once: the first is made, the other two held back. Answers the
        peers to keep open while the test looks. */
    std::function<std::vector<std::unique_ptr<RawPeer>>(Net&, std::int32_t serverId)> provoke;
    const char* first; ///< the line made
    const char* told;  ///< the line that tells the two held back
    std::uint32_t linksPerAddress = TransportOptions{}.linksPerAddress; ///< the links one address may hold
};

/** A link from 127.0.0.1 kept open, then three connections refused. */
std::vector<std::unique_ptr<RawPeer>> refuseThreeBesideOne(Net&, std::int32_t) {
    std::vector<std::unique_ptr<RawPeer>> peers;
    peers.push_back(linkedPeer());
    for (int i = 0; i < 3; ++i) {
        RawPeer refused(trunnelExportPort());
        EXPECT_TRUE(refused.readsToEnd());
    }
    // Each refusal is reported by then.
    trunnelWaitForTransportQueueForTesting();
    return peers;
}

const HeldBackCase kHeldBackCases[] = {
    {"closed links", 16u << 20, 64,
     [](Net&, std::int32_t) {
         closeLinksTogether(3);
         return std::vector<std::unique_ptr<RawPeer>>();
     },
     "closed by the peer", "2 more links closed since the last report: 2 for \"closed by the peer\""},
    {"packets for an unknown endpoint", 16u << 20, 64,
     [](Net& net, std::int32_t serverId) {
         const Bytes toNobody = makeRecord(trunnelCode('P', 'V'), 16, serverId, 9999);
         for (int i = 0; i < 3; ++i)
             EXPECT_EQ(net.nm.send(toNobody.data(), 0), kTrunnelUnknownEndpoint);
         return std::vector<std::unique_ptr<RawPeer>>();
     },
     "unknown endpoint 9999 dropped", "2 more packets for unknown endpoints dropped since the last report"},
    {"links paused for a full delivery queue", 1024, 64, // each frame alone is over it
     [](Net&, std::int32_t serverId) {
         const std::string body(2048, 'p');
         std::vector<std::unique_ptr<RawPeer>> peers;
         for (std::int32_t i = 1; i <= 3; ++i) {
             peers.push_back(linkedPeer());
             peers.back()->write(frameOf(makeBodyRecord(trunnelCode('J', 'M'), 32, 5, serverId, body), body));
             EXPECT_TRUE(trunnelWaitForPacketsForTesting(i, kBoundMs));
         }
         // The last pause is reported after its packet is queued: before the clock moves.
         trunnelWaitForTransportQueueForTesting();
         return peers;
     },
     "paused: delivery queue full", "2 more links paused for a full delivery queue since the last report"},
    // Hosts that stay full, for all or for the address: no connection is admitted after the refused ones.
    {"connections refused while full", 16u << 20, 1, refuseThreeBesideOne,
     "connection refused: 1 links open already",
     "2 more connections were refused since the last report: 2 for \"1 links open already\""},
    {"connections refused for their address", 16u << 20, 64, refuseThreeBesideOne,
     "connection refused: 1 links open from 127.0.0.1 already",
     "2 more connections were refused since the last report: 2 for \"1 links open from 127.0.0.1 already\"",
     1},
};

void PrintTo(const HeldBackCase& held, std::ostream* out) { *out << held.what; }

TransportOptions heldBackOptions(const HeldBackCase& held) {
    TransportOptions options = loopbackOptions();
    options.deliveryQueueCap = held.deliveryQueueCap;
    options.connectionCap = held.connectionCap;
    options.linksPerAddress = held.linksPerAddress;
    return options;
}

/** The lines of the case made: its first line, the other two held back. Every line that tells held-back ones
    says " more ", and no first line does. */
class LinesHeldBack : public ::testing::TestWithParam<HeldBackCase> {
protected:
    void SetUp() override {
        peers = GetParam().provoke(net, net.server(server));
        ASSERT_TRUE(net.waitForLine(GetParam().first));
    }

    FakeClock clock;
    Net net{heldBackOptions(GetParam())};
    RecordingHandler server;
    std::vector<std::unique_ptr<RawPeer>> peers;
};

TEST_P(LinesHeldBack, AreToldByALineOfTheirOwnWhenNoLaterLineOfTheirKindComes) {
    EXPECT_EQ(net.linesWith(GetParam().first), 1u) << "one line a second";
    // Within the next second a line of the kind would still tell them.
    clock.advance(1999);
    ASSERT_TRUE(waitForPass());
    EXPECT_EQ(net.linesWith(" more "), 0u);
    clock.advance(1);
    EXPECT_TRUE(net.waitForLine(GetParam().told));
    clock.advance(1000);
    trunnelWaitForTransportQueueForTesting();
    EXPECT_EQ(net.linesWith(" more "), 1u) << "told once";
}

TEST_P(LinesHeldBack, AreToldAtShutDown) {
    trunnelWaitForTransportQueueForTesting();
    EXPECT_EQ(net.linesWith(" more "), 0u);
    trunnelShutDown();
    EXPECT_EQ(net.linesWith(GetParam().told), 1u);
    EXPECT_EQ(net.linesWith(" more "), 1u) << "told once";
}

INSTANTIATE_TEST_SUITE_P(TcpRouteReports, LinesHeldBack, ::testing::ValuesIn(kHeldBackCases), CaseName());

// A report function may call back into the library: no report is made while the library holds a lock.
struct ReentrantReportCase {
    const char* what;
    std::function<void(Net&)> provoke;
    const char* line;
};

const ReentrantReportCase kReentrantReportCases[] = {
    {"a refused connection",
     [](Net& net) {
         RecordingHandler server;
         net.server(server);
         RawPeer refused(trunnelExportPort());
         EXPECT_TRUE(refused.readsToEnd());
         net.nm.stopServer(&server);
     },
     "connection refused"},
    {"an unusable discovery destination", [](Net& net) { net.nm.start(0); }, "not used"},
    {"a discovery entry without an id",
     [](Net& net) {
         net.nm.start(0);
         trunnelLimitIdsForTesting(0);
         DiscoveryRawSocket raw;
         raw.sendTo(trunnelDiscoveryPort(), discoveryBytes(discoveryAnnouncement(77, 1, "Far")));
     },
     "no endpoint ids left"},
};

void PrintTo(const ReentrantReportCase& reportCase, std::ostream* out) { *out << reportCase.what; }

class ReentrantReport : public ::testing::TestWithParam<ReentrantReportCase> {};

TEST_P(ReentrantReport, MayCallBackIntoTheLibrary) {
    TransportOptions options = loopbackOptions();
    options.connectionCap = 0;
    options.unicastDestinations = {"nowhere"};
    Net net(options);
    std::mutex mutex;
    std::condition_variable seen;
    bool found = false;
    UCSetReportFunction([&](const char* text) {
        // Each of these takes a lock of the library.
        trunnelQueuedPacketCountForTesting();
        trunnelDiscoveryPort();
        trunnelExportPort();
        std::lock_guard lock(mutex);
        if (std::string(text).find(GetParam().line) != std::string::npos) found = true;
        seen.notify_all();
    });
    GetParam().provoke(net);
    // Lines queued under a lock come out of idle(), which no report wakes: look again every millisecond.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBoundMs);
    std::unique_lock lock(mutex);
    while (!found && std::chrono::steady_clock::now() < deadline) {
        lock.unlock();
        net.nm.idle();
        lock.lock();
        if (!found) seen.wait_for(lock, std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(found);
}

INSTANTIATE_TEST_SUITE_P(Tcp, ReentrantReport, ::testing::ValuesIn(kReentrantReportCases), CaseName());

// ---- Ids ----

TEST(TcpRouteIds, TheIdSourceStopsAtTheLastPositiveId) {
    trunnel::IdSource ids(INT32_MAX - 1);
    EXPECT_EQ(ids.next(), INT32_MAX - 1);
    EXPECT_EQ(ids.next(), INT32_MAX);
    EXPECT_EQ(ids.next(), 0) << "never wraps to a negative or reused id";
    EXPECT_EQ(ids.next(), 0);
}

struct IdsOutCase {
    const char* what;
    /** Takes ids until refused; answers the first taken and whether the next was refused. */
    std::function<std::pair<std::int32_t, bool>(Net&)> take;
};

const IdsOutCase kIdsOutCases[] = {
    {"client endpoint",
     [](Net& net) {
         static RecordingHandler one, two;
         std::int32_t first = 0, second = 0;
         trunnelLimitIdsForTesting(1);
         EXPECT_EQ(net.nm.addPacketHandler(&first, &one), kTrunnelOk);
         const bool refused = net.nm.addPacketHandler(&second, &two) == kTrunnelIdsExhausted;
         net.nm.removePacketHandler(&one);
         net.nm.removePacketHandler(&two);
         return std::pair{first, refused};
     }},
    {"server",
     [](Net& net) {
         static RecordingHandler one, two;
         const TrunnelServiceRecord record = mixerServiceRecord();
         std::int32_t first = 0, second = 0;
         trunnelLimitIdsForTesting(1);
         EXPECT_EQ(net.nm.startServer(&first, &one, &record, 0, 0), kTrunnelOk);
         const bool refused = net.nm.startServer(&second, &two, &record, 0, 0) == kTrunnelIdsExhausted;
         net.nm.stopServer(&one);
         net.nm.stopServer(&two);
         return std::pair{first, refused};
     }},
    {"remote server added by hand",
     [](Net& net) {
         trunnelLimitIdsForTesting(1);
         const std::int32_t first = net.remote(4711, 1);
         return std::pair{first, net.remote(4712, 1) == 0};
     }},
    {"endpoint of a peer",
     [](Net& net) {
         static RecordingHandler server;
         server.packets.clear();
         const std::int32_t serverId = net.server(server);
         auto peer = linkedPeer();
         trunnelLimitIdsForTesting(1);
         peer->write(frameOf(makeRecord(trunnelCode('K', 'A'), 16, 5, serverId)));
         peer->write(frameOf(makeRecord(trunnelCode('K', 'A'), 16, 6, serverId)));
         peer->write(frameOf(makeRecord(trunnelCode('Q', 'Z'), 20, 5, serverId)));
         net.deliverUntil([&] { return server.packets.size() >= 2; });
         EXPECT_EQ(server.packets.size(), 2u);
         const std::int32_t first = server.packets.empty() ? 0 : server.packets[0].sender;
         const bool refused = net.linesWith("dropped: no endpoint ids left") == 1u;
         net.nm.stopServer(&server);
         return std::pair{first, refused};
     }},
};

void PrintTo(const IdsOutCase& idsCase, std::ostream* out) { *out << idsCase.what; }

class IdsRunOut : public ::testing::TestWithParam<IdsOutCase> {};

TEST_P(IdsRunOut, NewOnesAreRefusedWithOneReportLine) {
    Net net;
    const auto [first, refused] = GetParam().take(net);
    EXPECT_GT(first, 0);
    EXPECT_TRUE(refused);
    net.nm.idle();
    EXPECT_EQ(net.linesWith("no endpoint ids left: new endpoints"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Tcp, IdsRunOut, ::testing::ValuesIn(kIdsOutCases), CaseName());

// ---- Delivery turns ----

TEST(TcpRouteDelivery, FramesFromAPeerPostOneTurnAtATime) {
    FakeClock clock; // standing still: no turn ends at its time bound and posts another
    Net net;
    CountedTurns turns;
    RecordingHandler server;
    const std::int32_t serverId = net.server(server);
    auto peer = linkedPeer();
    constexpr std::size_t kFrames = 2000;
    Bytes all;
    for (std::size_t i = 0; i < kFrames; ++i) {
        const Bytes frame = frameOf(makeRecord(trunnelCode('K', 'A'), 16, 5, serverId));
        all.insert(all.end(), frame.begin(), frame.end());
    }
    peer->write(all);
    // Every frame queued before any is delivered, in however many reads: a turn waiting in the main queue
    // stands for every frame after it. One turn, or two where some frames were read in the main thread's
    // wait (a call in the signal handler's place) and others on the transport's thread (a message).
    ASSERT_TRUE(trunnelWaitForPacketsForTesting(static_cast<std::int32_t>(kFrames), kBoundMs));
    EXPECT_GE(turns.made(), 1);
    EXPECT_LE(turns.made(), 2);
    net.deliverUntil([&] { return server.packets.size() >= kFrames; });
    EXPECT_EQ(server.packets.size(), kFrames);
    EXPECT_LE(turns.made(), 2) << "the turns delivered what was queued before them, and posted no other";
}

/** A record of size bytes to target whose bytes past the header tell it from the others (seed). */
Bytes patternedRecord(std::int32_t size, std::int32_t target, std::uint8_t seed) {
    Bytes record = makeRecord(trunnelCode('Q', 'P'), size, 6, target);
    for (std::size_t i = 16; i < record.size(); ++i)
        record[i] = static_cast<std::uint8_t>(seed * 31 + i);
    return record;
}

/** Sends first (from inside the delivery), then keeps a copy of the record it was handed: that record must
    still be as it came, whatever the send made meanwhile. */
class SendingFirstHandler : public ITrunnelPacketHandler {
public:
    std::int32_t handlePacket(const TrunnelContext*, const void* packet) override {
        if (sendFirst) sendFirst();
        const auto* bytes = static_cast<const std::uint8_t*>(packet);
        records.emplace_back(bytes, bytes + getInt32(packet, 4));
        return 0;
    }

    std::function<void()> sendFirst;
    std::vector<Bytes> records;
};

/** Every byte but the sender id, which the route maps. */
Bytes withoutSender(Bytes record) {
    putInt32(record, 8, 0);
    return record;
}

// Small records are made in blocks of one size, and a delivered one's block serves the next record read or
// sent: records of every size around that block, read from a peer while others wait for delivery and sent
// in this process from inside deliveries, each arrive whole, in order and unmixed with another.
TEST(TcpRouteDelivery, RecordsOfEverySizeAroundTheKeptBlockArriveWholeAndInOrder) {
    const std::int32_t block = static_cast<std::int32_t>(trunnel::kSmallRecordBlock);
    const std::vector<std::int32_t> sizes = {16,        17,    block - 1, block, block + 1,
                                             3 * block, block, 16,        4096,  block / 2,
                                             block - 1, block, block + 1, block, 20};
    Net net;
    SendingFirstHandler server;
    RecordingHandler local;
    std::int32_t serverId = 0;
    const TrunnelServiceRecord service = mixerServiceRecord();
    ASSERT_EQ(net.nm.startServer(&serverId, &server, &service, 1, 0), kTrunnelOk);
    const std::int32_t localId = net.client(local);
    std::vector<Bytes> sentHere;
    server.sendFirst = [&] {
        // Sizes in the other order, so that a small record is sent while a large one is delivered and back.
        const std::size_t index = sentHere.size();
        Bytes record =
            patternedRecord(sizes[sizes.size() - 1 - index], localId, static_cast<std::uint8_t>(100 + index));
        putInt32(record, 8, serverId);
        EXPECT_EQ(net.nm.send(record.data(), 0), kTrunnelOk);
        sentHere.push_back(std::move(record));
    };
    auto peer = linkedPeer();
    std::vector<Bytes> sentByPeer;
    Bytes wire;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        sentByPeer.push_back(patternedRecord(sizes[i], serverId, static_cast<std::uint8_t>(i)));
        const Bytes frame = frameOf(sentByPeer.back());
        wire.insert(wire.end(), frame.begin(), frame.end());
    }
    // Half of them first, so that some wait while others are delivered.
    const std::size_t half = wire.size() / 2;
    peer->write(Bytes(wire.begin(), wire.begin() + static_cast<std::ptrdiff_t>(half)));
    net.deliverUntil(
        [&] { return !server.records.empty() && local.packets.size() == server.records.size(); });
    peer->write(Bytes(wire.begin() + static_cast<std::ptrdiff_t>(half), wire.end()));
    net.deliverUntil([&] { return local.packets.size() >= sizes.size(); });

    ASSERT_EQ(server.records.size(), sizes.size());
    ASSERT_EQ(local.packets.size(), sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        EXPECT_EQ(withoutSender(server.records[i]), withoutSender(sentByPeer[i]))
            << "read from the peer, " << sizes[i] << " bytes, #" << i;
        EXPECT_EQ(local.packets[i].record, sentHere[i]) << "sent here, #" << i;
    }
    net.nm.stopServer(&server);
}

/** Holds the transport thread inside its first report, until released. */
class HoldingListener : public ITrunnelDiscoveryListener {
public:
    void serverAvailable(std::int32_t, const TrunnelServiceRecord*) override {
        std::unique_lock lock(mutex);
        entered = true;
        changed.notify_all();
        changed.wait_for(lock, std::chrono::milliseconds(kBoundMs), [&] { return released; });
        left = true;
    }
    void serverUnavailable(std::int32_t) override {}
    void serverChanged(std::int32_t) override {}

    bool waitEntered() {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(kBoundMs), [&] { return entered; });
    }
    /** Answers whether the report still held the thread (rather than having given up at the bound). */
    bool release() {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
        return entered && !left;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
    bool left = false;
};

TEST(TcpRouteDelivery, AMainThreadWaitingForPacketsReadsTheLinksItself) {
    Net net;
    RecordingHandler server;
    const std::int32_t serverId = net.server(server);
    auto peer = linkedPeer();
    HoldingListener holding;
    net.nm.addListener(&holding); // hears of the server on the transport thread, and holds it there
    ASSERT_TRUE(holding.waitEntered());
    peer->write(frameOf(makeRecord(trunnelCode('K', 'A'), 16, 5, serverId)));
    net.deliverUntil([&] { return !server.packets.empty(); });
    EXPECT_EQ(server.packets.size(), 1u);
    EXPECT_TRUE(holding.release()) << "read while the transport thread was busy elsewhere";
    net.nm.removeListener(&holding);
}

TEST(TcpRouteDelivery, ALinkMadeAfterTheMainThreadWaitedIsReadByItsNextWaitsToo) {
    Net net;
    RecordingHandler server;
    const std::int32_t serverId = net.server(server);
    auto first = linkedPeer();
    first->write(frameOf(makeRecord(trunnelCode('K', 'A'), 16, 5, serverId)));
    net.deliverUntil([&] { return !server.packets.empty(); });
    ASSERT_EQ(server.packets.size(), 1u);
    auto second = linkedPeer(); // the main thread has watched the links before
    HoldingListener holding;
    net.nm.addListener(&holding);
    ASSERT_TRUE(holding.waitEntered());
    second->write(frameOf(makeRecord(trunnelCode('K', 'A'), 16, 5, serverId)));
    net.deliverUntil([&] { return server.packets.size() >= 2; });
    EXPECT_EQ(server.packets.size(), 2u);
    EXPECT_TRUE(holding.release()) << "read while the transport thread was busy elsewhere";
    net.nm.removeListener(&holding);
}

/** Logs the names of the messages posted to it. */
class LoggingObserver final : public IObserver {
public:
    explicit LoggingObserver(std::vector<std::string>& log) : log(log) {}
    ~LoggingObserver() { ZorvGetSignalHandler().cancelObserver(this); }
    LoggingObserver(const LoggingObserver&) = delete;
    LoggingObserver& operator=(const LoggingObserver&) = delete;

    tresult queryInterface(const UID&, void** out) override {
        if (out) *out = nullptr;
        return kNoInterface;
    }
    std::int32_t retain() override { return 1; }
    std::int32_t release() override { return 1; }
    void notify(ISubject*, IMessage& message) override {
        log.push_back("posted " + static_cast<NamedMessage&>(message).name);
    }

private:
    std::vector<std::string>& log;
};

// Frames the main thread reads in its own wait reach their handlers at its next pump, in order with what
// the main queue held before them and what was queued after; a handler gone meanwhile is not called.
TEST(TcpRouteDelivery, FramesTheMainThreadReadsInItsWaitComeAtThePumpInOrderWithTheQueue) {
    Net net;
    CountedTurns turns;
    std::vector<std::string> log;
    RecordingHandler kept;
    RecordingHandler stopped;
    const std::int32_t keptId = net.server(kept);
    const std::int32_t stoppedId = net.server(stopped);
    kept.onPacket = [&](const Received& packet) {
        log.push_back("frame " + std::to_string(packet.record[16]));
        if (packet.record[16] == 2) net.nm.stopServer(&stopped);
    };
    stopped.onPacket = [&](const Received&) { log.push_back("frame to the stopped server"); };
    LoggingObserver observer(log);
    auto peer = linkedPeer();
    HoldingListener holding; // holds the transport thread: the main thread reads the link itself
    net.nm.addListener(&holding);
    ASSERT_TRUE(holding.waitEntered());

    ZorvGetSignalHandler().postMessage(&observer, new NamedMessage("before"), 0);
    Bytes frames;
    const std::pair<std::int32_t, std::uint8_t> sent[] = {
        {keptId, 1}, {keptId, 2}, {stoppedId, 3}, {keptId, 4}};
    for (const auto& [target, mark] : sent) {
        Bytes record = makeRecord(trunnelCode('K', 'A'), 20, 5, target);
        record[16] = mark;
        const Bytes frame = frameOf(record);
        frames.insert(frames.end(), frame.begin(), frame.end());
    }
    peer->write(frames);
    ASSERT_TRUE(trunnelWaitForPacketsForTesting(4, kBoundMs));
    ZorvGetSignalHandler().postMessage(&observer, new NamedMessage("after"), 0);
    ZorvGetSignalHandler().pump();
    EXPECT_EQ(log,
              (std::vector<std::string>{"posted before", "frame 1", "frame 2", "frame 4", "posted after"}));

    EXPECT_TRUE(holding.release()) << "read while the transport thread was busy elsewhere";
    net.nm.removeListener(&holding);
}

// A frame the main thread read in its wait goes the way of its link's other queued packets when the link
// ends: dropped when it closed for a fault, still served when the peer closed it after whole frames.
TEST(TcpRouteDelivery, AFrameTheMainThreadReadFollowsItsLinksEnd) {
    struct Case {
        const char* what;
        bool fault; // a length over the frame limit follows the frame, else the peer closes
        const char* line;
        std::size_t served;
    };
    const Case cases[] = {
        {"closed for a fault", true, "closed", 0},
        {"closed by the peer", false, "closed by the peer", 1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        Net net;
        RecordingHandler server;
        const std::int32_t serverId = net.server(server);
        auto peer = linkedPeer();
        HoldingListener holding; // holds the transport thread: the main thread reads the link itself
        net.nm.addListener(&holding);
        ASSERT_TRUE(holding.waitEntered());
        Bytes bytes = frameOf(makeRecord(trunnelCode('K', 'A'), 16, 5, serverId));
        if (test.fault) bytes.insert(bytes.end(), {0xFF, 0xFF, 0xFF, 0x7F});
        peer->write(bytes);
        if (!test.fault) peer.reset();
        ASSERT_TRUE(trunnelWaitForPacketsForTesting(1, kBoundMs));
        EXPECT_TRUE(holding.release()) << "read while the transport thread was busy elsewhere";
        net.nm.removeListener(&holding);
        ASSERT_TRUE(net.waitForLine(test.line));
        net.nm.idle();
        EXPECT_EQ(server.packets.size(), test.served);
        EXPECT_EQ(trunnelQueuedPacketCountForTesting(), 0);
    }
}

/** A record as a handler is to see it again: the sender (which the route maps) and a body code's body
    address (which points at the received body) left out. */
Bytes comparable(Bytes record) {
    putInt32(record, 8, 0);
    if (record.size() >= 32 && trunnelCodeHasBody(getInt32(record.data(), 0)))
        std::fill(record.begin() + 16, record.begin() + 24, std::uint8_t{0});
    return record;
}

// Frames the main thread reads in its wait, of every kind and in any order, reach their handlers at its next
// pump and not before: each once, whole and in the order they came, with one turn for all of them. A code
// that carries a body gets a null body address for no body bytes, whatever the peer wrote in the field.
TEST(TcpRouteDelivery, FramesOfEveryKindTheMainThreadReadsInItsWaitComeWholeOnceAndInOrder) {
    enum class Kind { plain, large, body, bodyless };
    struct Case {
        const char* what;
        std::vector<Kind> frames;
    };
    const Case cases[] = {
        {"a plain frame alone", {Kind::plain}},
        {"plain frames", {Kind::plain, Kind::plain, Kind::plain}},
        {"a frame with a body between plain ones", {Kind::plain, Kind::body, Kind::plain}},
        {"a frame with a body first", {Kind::body, Kind::plain}},
        {"a frame larger than the kept block between plain ones", {Kind::plain, Kind::large, Kind::plain}},
        {"a body code without body bytes, its address field not zero", {Kind::bodyless, Kind::plain}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        Net net;
        CountedTurns turns;
        RecordingHandler server;
        const std::int32_t serverId = net.server(server);
        auto peer = linkedPeer();
        HoldingListener holding; // holds the transport thread: the main thread reads the link itself
        net.nm.addListener(&holding);
        ASSERT_TRUE(holding.waitEntered());
        std::vector<Bytes> records;
        std::vector<std::string> bodies;
        Bytes wire;
        for (const Kind kind : test.frames) {
            const auto seed = static_cast<std::uint8_t>(records.size() + 1);
            std::string body;
            Bytes record;
            switch (kind) {
            case Kind::plain:
                record = patternedRecord(24, serverId, seed);
                break;
            case Kind::large:
                record = patternedRecord(static_cast<std::int32_t>(trunnel::kSmallRecordBlock) + 44, serverId,
                                         seed);
                break;
            case Kind::body:
                body = "body of frame " + std::to_string(seed);
                record = makeBodyRecord(trunnelCode('J', 'M'), 36, 5, serverId, body);
                record[32] = seed;
                break;
            case Kind::bodyless:
                record = makeBodyRecord(trunnelCode('J', 'M'), 36, 5, serverId, "");
                record[32] = seed;
                break;
            }
            Bytes frame = frameOf(record, body);
            if (kind == Kind::bodyless) std::fill(frame.begin() + 4 + 16, frame.begin() + 4 + 24, 0x5A);
            wire.insert(wire.end(), frame.begin(), frame.end());
            records.push_back(std::move(record));
            bodies.push_back(std::move(body));
        }
        peer->write(wire);
        ASSERT_TRUE(trunnelWaitForPacketsForTesting(static_cast<std::int32_t>(records.size()), kBoundMs));
        EXPECT_TRUE(server.packets.empty()) << "delivered inside the wait";
        ZorvGetSignalHandler().pump();
        net.nm.idle();
        ASSERT_EQ(server.packets.size(), records.size());
        for (std::size_t i = 0; i < records.size(); ++i) {
            const Received& got = server.packets[i];
            EXPECT_EQ(comparable(got.record), comparable(records[i])) << "#" << i;
            EXPECT_EQ(got.body, bodies[i]) << "#" << i;
            if (test.frames[i] == Kind::bodyless) {
                EXPECT_TRUE(got.bodyAddressNull) << "#" << i;
            }
            EXPECT_EQ(got.route, 1);
        }
        EXPECT_EQ(turns.made(), 1);
        EXPECT_TRUE(holding.release()) << "read while the transport thread was busy elsewhere";
        net.nm.removeListener(&holding);
    }
}

/** Runs duringFirst (once) in the delivery of the first packet, and keeps each record it was handed as it
    was when the call began and, for that first one, as it is after duringFirst. */
class WaitingHandler : public ITrunnelPacketHandler {
public:
    std::int32_t handlePacket(const TrunnelContext*, const void* packet) override {
        const auto* bytes = static_cast<const std::uint8_t*>(packet);
        records.emplace_back(bytes, bytes + getInt32(packet, 4));
        if (duringFirst) {
            std::exchange(duringFirst, nullptr)();
            firstAfterwards.assign(bytes, bytes + getInt32(packet, 4));
        }
        return 0;
    }

    std::function<void()> duringFirst;
    std::vector<Bytes> records;
    Bytes firstAfterwards;
};

// A handler may wait for packets itself, as a loop inside a delivery does: the frame that wait reads comes
// after the one being delivered, once, and leaves that one's record as it was.
TEST(TcpRouteDelivery, AFrameAWaitInsideADeliveryReadsLeavesTheDeliveredRecordAsItWas) {
    Net net;
    WaitingHandler server;
    std::int32_t serverId = 0;
    const TrunnelServiceRecord service = mixerServiceRecord();
    ASSERT_EQ(net.nm.startServer(&serverId, &server, &service, 1, 0), kTrunnelOk);
    auto peer = linkedPeer();
    HoldingListener holding; // holds the transport thread: the main thread reads the link itself
    net.nm.addListener(&holding);
    ASSERT_TRUE(holding.waitEntered());
    const Bytes first = patternedRecord(48, serverId, 1);
    const Bytes second = patternedRecord(48, serverId, 2);
    bool secondCame = false;
    server.duringFirst = [&] {
        peer->write(frameOf(second));
        secondCame = trunnelWaitForPacketsForTesting(1, kBoundMs);
    };
    peer->write(frameOf(first));
    ASSERT_TRUE(trunnelWaitForPacketsForTesting(1, kBoundMs));
    ZorvGetSignalHandler().pump();
    EXPECT_TRUE(secondCame);
    ASSERT_EQ(server.records.size(), 1u) << "the second waits for its own turn";
    EXPECT_EQ(withoutSender(server.firstAfterwards), withoutSender(first));
    ZorvGetSignalHandler().pump();
    net.nm.idle();
    ASSERT_EQ(server.records.size(), 2u);
    EXPECT_EQ(withoutSender(server.records[0]), withoutSender(first));
    EXPECT_EQ(withoutSender(server.records[1]), withoutSender(second));
    EXPECT_TRUE(holding.release()) << "read while the transport thread was busy elsewhere";
    net.nm.removeListener(&holding);
    net.nm.stopServer(&server);
}

// The turn of a frame the main thread read in its wait is its own pump's; one that a reset of the main
// queue dropped unrun lets the next frame's turn be posted, which delivers both.
TEST(TcpRouteDelivery, ATurnOfTheWaitDroppedUnrunLetsTheNextOneBePosted) {
    Net net;
    CountedTurns turns;
    RecordingHandler server;
    const std::int32_t serverId = net.server(server);
    auto peer = linkedPeer();
    HoldingListener holding; // holds the transport thread: the main thread reads the link itself
    net.nm.addListener(&holding);
    ASSERT_TRUE(holding.waitEntered());
    peer->write(frameOf(patternedRecord(24, serverId, 1)));
    ASSERT_TRUE(trunnelWaitForPacketsForTesting(1, kBoundMs));
    ZorvResetSignalHandler();
    EXPECT_EQ(ZorvGetSignalHandler().pump(), 0);
    peer->write(frameOf(patternedRecord(24, serverId, 2)));
    ASSERT_TRUE(trunnelWaitForPacketsForTesting(2, kBoundMs));
    EXPECT_EQ(ZorvGetSignalHandler().pump(), 1);
    ASSERT_EQ(server.packets.size(), 2u);
    EXPECT_EQ(server.packets[0].record[20], patternedRecord(24, serverId, 1)[20]);
    EXPECT_EQ(server.packets[1].record[20], patternedRecord(24, serverId, 2)[20]);
    EXPECT_EQ(turns.made(), 2);
    EXPECT_TRUE(holding.release()) << "read while the transport thread was busy elsewhere";
    net.nm.removeListener(&holding);
}

// The main thread's wait and the transport thread read the same link by turns (the transport thread once
// a pass finds the main thread gone from its wait): each frame arrives once, whole and in order, whichever
// read it and however the reads met.
TEST(TcpRouteDelivery, FramesReadByTurnsByBothThreadsArriveWholeAndInOrder) {
    TransportOptions options = loopbackOptions();
    options.keepAliveMs = 5; // a pass every few milliseconds
    Net net(options);
    RecordingHandler server;
    const std::int32_t serverId = net.server(server);
    auto peer = linkedPeer();
    constexpr int kFrames = 4000;
    std::thread writer([&] {
        Bytes frames;
        for (int i = 0; i < kFrames; ++i) {
            Bytes record = patternedRecord(48, serverId, static_cast<std::uint8_t>(i));
            putInt32(record, 16, i);
            const Bytes frame = frameOf(record);
            frames.insert(frames.end(), frame.begin(), frame.end());
            if (i % 100 == 99) {
                peer->write(frames);
                frames.clear();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBoundMs);
    for (int round = 0; server.packets.size() < kFrames && std::chrono::steady_clock::now() < until;
         ++round) {
        if (round % 2 == 0)
            trunnelWaitForPacketsForTesting(1, 3);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(7)); // the transport thread's turn
        net.nm.idle();
    }
    writer.join();
    ASSERT_EQ(server.packets.size(), std::size_t{kFrames});
    for (int i = 0; i < kFrames; ++i) {
        const Bytes expected = [&] {
            Bytes record = patternedRecord(48, serverId, static_cast<std::uint8_t>(i));
            putInt32(record, 16, i);
            return record;
        }();
        const Bytes& got = server.packets[static_cast<std::size_t>(i)].record;
        ASSERT_EQ(getInt32(got.data(), 16), i);
        ASSERT_TRUE(std::equal(got.begin() + 20, got.end(), expected.begin() + 20, expected.end())) << i;
    }
}

TEST(TcpRouteLimits, IdsOfDepartedPeersAreReusedAfterAQuarantineSoTheyNeverRunOut) {
    FakeClock clock;
    Net net;
    RecordingHandler server;
    const std::int32_t serverId = net.server(server);
    trunnelLimitIdsForTesting(2); // the run's ids are all but used up
    std::size_t visits = 0;
    // A peer links, sends one packet and leaves; answers whether the server got it.
    const auto visit = [&]() -> bool {
        const std::size_t before = server.packets.size();
        const std::size_t refusedBefore = net.linesWith("dropped: no endpoint ids left");
        auto peer = linkedPeer();
        peer->write(frameOf(makeRecord(trunnelCode('K', 'A'), 16, 5, serverId)));
        net.deliverUntil([&] {
            return server.packets.size() > before ||
                   net.linesWith("dropped: no endpoint ids left") > refusedBefore;
        });
        peer.reset();
        EXPECT_TRUE(net.waitForLines("closed by the peer", ++visits));
        // A second on, so that the next link's end gets a line of its own.
        clock.advance(1000);
        return server.packets.size() > before;
    };
    ASSERT_TRUE(visit());
    ASSERT_TRUE(visit());
    const std::int32_t first = server.packets[0].sender;
    const std::int32_t second = server.packets[1].sender;
    EXPECT_FALSE(visit()) << "no id is free while the departed ones rest";
    clock.advance(60000);
    ASSERT_TRUE(visit()) << "a departed peer's id serves a new one";
    EXPECT_EQ(server.packets[2].sender, first);
    ASSERT_TRUE(visit());
    EXPECT_EQ(server.packets[3].sender, second);
}

TEST(TcpRouteLimits, IdsOfPeersThatTookThemInTurnAllComeBackAfterTheQuarantine) {
    FakeClock clock;
    Net net;
    RecordingHandler server;
    const std::int32_t serverId = net.server(server);
    // Two peers whose endpoints arrive in turn, so that neither's ids follow each other.
    constexpr std::int32_t kSenders = 32;
    auto odd = linkedPeer();
    auto even = linkedPeer();
    std::vector<std::int32_t> departed;
    const auto arrive = [&](RawPeer& peer, std::int32_t sender) {
        const std::size_t before = server.packets.size();
        peer.write(frameOf(makeRecord(trunnelCode('K', 'A'), 16, sender, serverId)));
        net.deliverUntil([&] { return server.packets.size() > before; });
        return server.packets.size() > before ? server.packets.back().sender : 0;
    };
    for (std::int32_t sender = 1; sender <= kSenders; ++sender) {
        departed.push_back(arrive(*odd, sender));
        departed.push_back(arrive(*even, sender));
        ASSERT_NE(departed.back(), 0);
    }
    odd.reset();
    ASSERT_TRUE(net.waitForLines("closed by the peer", 1));
    clock.advance(1000); // the next link's end gets a line of its own
    even.reset();
    ASSERT_TRUE(net.waitForLines("closed by the peer", 2));
    // 64 ids in a row fall in one block of bits, or in two where they straddle a block's edge (where they
    // start depends on the ids earlier links took).
    EXPECT_LE(trunnelNetworkEntriesForTesting(), 4u) << "at most two blocks of bits for each closing";

    clock.advance(61000);
    auto next = linkedPeer();
    std::vector<std::int32_t> again;
    for (std::int32_t sender = 1; sender <= 2 * kSenders; ++sender)
        again.push_back(arrive(*next, 100 + sender));
    std::sort(departed.begin(), departed.end());
    EXPECT_EQ(again, departed) << "every id comes back, lowest first";
    EXPECT_GT(arrive(*next, 200), departed.back()) << "then fresh ids";
}

TEST(TcpRouteLimits, APeerBurningIdsLinkAfterLinkLeavesABlockOfThemPerLink) {
    FakeClock clock;
    Net net;
    RecordingHandler server;
    const std::int32_t serverId = net.server(server);
    constexpr int kLinks = 8;
    constexpr std::int32_t kSenders = 64;
    for (int link = 0; link < kLinks; ++link) {
        auto peer = linkedPeer();
        const std::size_t before = server.packets.size();
        Bytes frames;
        for (std::int32_t sender = 1; sender <= kSenders; ++sender) {
            const Bytes frame = frameOf(makeRecord(trunnelCode('K', 'A'), 16, sender, serverId));
            frames.insert(frames.end(), frame.begin(), frame.end());
        }
        peer->write(frames);
        net.deliverUntil([&] { return server.packets.size() >= before + kSenders; });
        ASSERT_EQ(server.packets.size(), before + kSenders);
        peer.reset();
        ASSERT_TRUE(net.waitForLines("closed by the peer", static_cast<std::size_t>(link) + 1));
        // Each link a second on: its ids rest apart from the ones before, and its end gets a line of its own.
        clock.advance(1000);
    }
    // A block of bits for each link's ids, and one more where they cross a block's end.
    EXPECT_LE(trunnelNetworkEntriesForTesting(), static_cast<std::size_t>(kLinks) + 1);
}

TEST(TcpRouteLimits, LinksAreServedInTurnSoAFloodDoesNotStarveTheOthers) {
    Net net;
    RecordingHandler server;
    const std::int32_t serverId = net.server(server);
    auto flooding = linkedPeer();
    auto quiet = linkedPeer();
    Bytes flood;
    for (int i = 0; i < 100; ++i) {
        const Bytes frame = frameOf(makeRecord(trunnelCode('K', 'A'), 16, 5, serverId));
        flood.insert(flood.end(), frame.begin(), frame.end());
    }
    flooding->write(flood);
    ASSERT_TRUE(trunnelWaitForPacketsForTesting(100, kBoundMs));
    quiet->write(frameOf(makeRecord(trunnelCode('K', 'B'), 16, 6, serverId)));
    ASSERT_TRUE(trunnelWaitForPacketsForTesting(101, kBoundMs));
    net.deliverUntil([&] { return server.packets.size() == 101; });
    ASSERT_EQ(server.packets.size(), 101u);
    const auto quietAt =
        std::find_if(server.packets.begin(), server.packets.end(),
                     [](const Received& packet) { return packet.code == trunnelCode('K', 'B'); });
    EXPECT_LE(quietAt - server.packets.begin(), 1) << "served in turn with the flooding link";
}

TEST(TcpRouteLimits, ALinkClosedForAFaultHasItsQueuedPacketsDropped) {
    Net net;
    RecordingHandler server;
    const std::int32_t serverId = net.server(server);
    auto peer = linkedPeer();
    Bytes frames;
    for (std::int32_t i = 0; i < 3; ++i) {
        const Bytes frame = frameOf(makeRecord(trunnelCode('K', 'A'), 16, 5, serverId));
        frames.insert(frames.end(), frame.begin(), frame.end());
    }
    const Bytes tooLong{0xFF, 0xFF, 0xFF, 0x7F}; // a length over the frame limit closes the link
    frames.insert(frames.end(), tooLong.begin(), tooLong.end());
    peer->write(frames);
    ASSERT_TRUE(net.waitForLine("closed"));
    EXPECT_EQ(trunnelQueuedPacketCountForTesting(), 0) << "its requests are not served after it is gone";
    net.nm.idle();
    EXPECT_TRUE(server.packets.empty());
}

TEST(TcpRouteLimits, PacketsOfALinkThePeerClosedInOrderAreStillServed) {
    Net net;
    RecordingHandler server;
    const std::int32_t serverId = net.server(server);
    auto peer = linkedPeer();
    peer->write(frameOf(makeRecord(trunnelCode('K', 'A'), 16, 5, serverId)));
    peer.reset(); // closes after the whole frame
    ASSERT_TRUE(net.waitForLine("closed by the peer"));
    net.deliverUntil([&] { return !server.packets.empty(); });
    EXPECT_EQ(server.packets.size(), 1u);
}

TEST(TcpRouteReports, APeerThatResetsBeforeItIsAcceptedIsReportedByItsAddress) {
    Net net;
    RecordingHandler server;
    net.server(server);
    HoldingListener holding;
    net.nm.addListener(&holding); // holds the transport thread, so the accept comes after the reset
    ASSERT_TRUE(holding.waitEntered());
    const int fd = connectTo("127.0.0.1", trunnelExportPort());
    ASSERT_GE(fd, 0);
    const linger reset{1, 0};
    ASSERT_EQ(::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset)), 0);
    ::close(fd);
    EXPECT_TRUE(holding.release());
    ASSERT_TRUE(net.waitForLine("closed"));
    EXPECT_EQ(net.linesWith("link 127.0.0.1:"), 1u);
    EXPECT_EQ(net.linesWith("link :0"), 0u);
    net.nm.removeListener(&holding);
}

TEST(TcpRouteLimits, AFloodOfKeepAlivesDoesNotHoldTheMainThreadsWait) {
    Net net;
    RecordingHandler server;
    net.server(server);
    auto peer = linkedPeer();
    std::atomic<bool> flooding{true};
    std::thread flood([&] {
        const Bytes keepAlives(256 * 1024, 0); // frames of length 0, which no handler sees
        while (flooding)
            peer->write(keepAlives);
    });
    // Nothing is delivered, so the wait ends at its time-out: the flood is read a buffer at a time.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(trunnelWaitForPacketsForTesting(1, 50));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    flooding = false;
    flood.join(); // its last write ends as the transport thread reads on
}

TEST(TcpRouteLimits, ManySmallFramesStopReadingLikeFewLargeOnes) {
    TransportOptions options = loopbackOptions();
    options.deliveryQueueCap = 256 * 1024;
    Net net(options);
    RecordingHandler server;
    const std::int32_t serverId = net.server(server);
    auto peer = linkedPeer();
    constexpr std::size_t kFrames = 20000;
    Bytes all;
    for (std::size_t i = 0; i < kFrames; ++i) {
        const Bytes frame = frameOf(makeRecord(trunnelCode('K', 'A'), 16, 5, serverId));
        all.insert(all.end(), frame.begin(), frame.end());
    }
    std::thread writer([&] { peer->write(all); });
    EXPECT_TRUE(net.waitForLine("paused: delivery queue full"));
    // Each packet counts well over 100 bytes of overhead besides its 16 bytes; past the cap only the rest
    // of one read (64 KiB of 20-byte frames) comes in.
    static_assert(trunnel::kQueuedPacketOverhead >= 128);
    const auto most = static_cast<std::int32_t>(options.deliveryQueueCap / (16 + 128) + 1 + 64 * 1024 / 20);
    EXPECT_LE(trunnelQueuedPacketCountForTesting(), most);
    net.deliverUntil([&] { return server.packets.size() >= kFrames; });
    writer.join();
    EXPECT_EQ(server.packets.size(), kFrames);
}

TEST(TcpRouteLimits, ALinkWithLittleQueuedReadsOnWhileAnotherFillsTheDeliveryCap) {
    TransportOptions options = loopbackOptions();
    // Well above what the flood brings past the cap in its last read (64 KiB of 20-byte frames).
    options.deliveryQueueCap = 2 * 1024 * 1024;
    // Neither link subscribes: their share of the queue must not be what stops the other one.
    options.strangerDeliveryCap = 2 * options.deliveryQueueCap;
    Net net(options);
    RecordingHandler server;
    const std::int32_t serverId = net.server(server);
    auto flooder = linkedPeer();
    auto other = linkedPeer();
    constexpr std::size_t kFrames = 20000;
    Bytes all;
    for (std::size_t i = 0; i < kFrames; ++i) {
        const Bytes frame = frameOf(makeRecord(trunnelCode('K', 'A'), 16, 5, serverId));
        all.insert(all.end(), frame.begin(), frame.end());
    }
    std::thread writer([&] { flooder->write(all); });
    EXPECT_TRUE(net.waitForLine("paused: delivery queue full"));
    trunnelWaitForTransportQueueForTesting();
    const std::int32_t held = trunnelQueuedPacketCountForTesting();
    // The other client's requests come in one after the other, each read while the flood waits.
    for (std::int32_t request = 1; request <= 2; ++request) {
        other->write(frameOf(makeRecord(trunnelCode('K', 'A'), 16, 9, serverId)));
        EXPECT_TRUE(trunnelWaitForPacketsForTesting(held + request, kBoundMs)) << "request " << request;
    }
    EXPECT_EQ(net.linesWith("paused: delivery queue full"), 1u) << "only the flooding link stopped reading";
    net.deliverUntil([&] { return server.packets.size() >= kFrames + 2; });
    writer.join();
    EXPECT_EQ(server.packets.size(), kFrames + 2);
}

// ---- Discovery stopping ----

class ServerEvents : public ITrunnelDiscoveryListener {
public:
    void serverAvailable(std::int32_t serverId, const TrunnelServiceRecord*) override {
        add("available", serverId);
    }
    void serverUnavailable(std::int32_t serverId) override { add("unavailable", serverId); }
    void serverChanged(std::int32_t serverId) override { add("changed", serverId); }

    bool waitFor(std::size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(kBoundMs),
                                [&] { return list.size() >= count; });
    }
    std::vector<std::pair<std::string, std::int32_t>> events() {
        std::lock_guard lock(mutex);
        return list;
    }

private:
    void add(const char* kind, std::int32_t id) {
        std::lock_guard lock(mutex);
        list.emplace_back(kind, id);
        changed.notify_all();
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<std::string, std::int32_t>> list;
};

TEST(TcpRouteDiscovery, StoppingDiscoveryEndsWhatItFoundAudibly) {
    Net net;
    RecordingHandler server, client;
    const std::int32_t serverId = net.server(server);
    const std::uint16_t port = trunnelExportPort();
    ServerEvents listener;
    net.nm.addListener(&listener);
    ASSERT_TRUE(listener.waitFor(1)) << "the server of this process";
    ASSERT_EQ(net.nm.start(0), kTrunnelOk);
    // This process's exported server, announced as by another process.
    DiscoveryRawSocket raw;
    raw.sendTo(trunnelDiscoveryPort(), discoveryBytes(discoveryAnnouncement(77, serverId, "Mixer/2", port)));
    ASSERT_TRUE(listener.waitFor(2));
    const std::int32_t found = listener.events()[1].second;
    const std::int32_t c = net.client(client);
    net.nm.setSubscription(c, found, 0, true, false);
    ASSERT_EQ(net.nm.send(makeRecord(trunnelCode('K', 'A'), 16, c, found).data(), 0), kTrunnelOk);
    net.deliverUntil([&] { return !server.packets.empty(); });
    ASSERT_EQ(server.packets.size(), 1u) << "linked";

    net.nm.stop();
    const auto reports = net.errors.waitFor(1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].code, kTrunnelErrorLinkLost);
    EXPECT_EQ(reports[0].address, "127.0.0.1");
    EXPECT_EQ(reports[0].port, port);
    ASSERT_TRUE(listener.waitFor(3));
    EXPECT_EQ(listener.events()[2], (std::pair<std::string, std::int32_t>{"unavailable", found}));

    net.nm.setSubscription(c, found, 0, true, false);
    const auto later = net.errors.waitFor(2);
    ASSERT_EQ(later.size(), 2u);
    EXPECT_EQ(later[1].code, kTrunnelErrorRefused);
    EXPECT_EQ(later[1].address, "") << "a forgotten server's address is not made up";
    EXPECT_EQ(later[1].port, 0);
    net.nm.removeListener(&listener);
}

// Announcements are datagrams nobody acknowledges: on a wireless network several in a row may be lost while
// their host lives. A host this process holds a live link to stays, heard or not, until the link ends (the
// host closes it, or its last subscriber goes) or the host withdraws; one without a link goes once unheard
// for three intervals, as before.
TEST(TcpRouteDiscovery, AnUnheardHostStaysWhileItsLinkLives) {
    enum class End { hostCloses, lastSubscriberGoes, hostWithdraws };
    struct Case {
        const char* what;
        End end;
        bool linkLost; // its subscriber hears 1003
    };
    const Case cases[] = {{"the host closes the link", End::hostCloses, true},
                          {"the last subscriber goes", End::lastSubscriberGoes, false},
                          {"the host withdraws", End::hostWithdraws, true}};
    using Event = std::pair<std::string, std::int32_t>;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TransportOptions options = loopbackOptions();
        options.announceIntervalMs = 100;
        Net net(options);
        ServerEvents listener;
        net.nm.addListener(&listener);
        ASSERT_EQ(net.nm.start(0), kTrunnelOk);
        RawServer host;
        DiscoveryRawSocket announcer;
        const DiscoveryDatagram linked = discoveryAnnouncement(77, 1, "Mixer/2", host.port());
        ASSERT_TRUE(announcer.sendTo(trunnelDiscoveryPort(), discoveryBytes(linked)));
        ASSERT_TRUE(listener.waitFor(1));
        const std::int32_t found = listener.events()[0].second;
        RecordingHandler client;
        const std::int32_t subscriber = net.client(client);
        net.nm.setSubscription(subscriber, found, 0, true, false);
        std::unique_ptr<RawPeer> peer = host.accept();
        ASSERT_TRUE(peer);
        ASSERT_EQ(peer->read(trunnel::kHelloSize), helloOf());
        peer->write(helloOf());
        // Its announcements stop. Another service of the host, announced after it and without a link, goes
        // each round once unheard for three intervals: the linked one was as long unheard by then.
        std::vector<Event> expected{{"available", found}};
        const DiscoveryDatagram unlinked = discoveryAnnouncement(77, 2, "Arranger/2", host.port());
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(announcer.sendTo(trunnelDiscoveryPort(), discoveryBytes(unlinked)));
            ASSERT_TRUE(listener.waitFor(expected.size() + 1));
            const std::int32_t other = listener.events().back().second;
            expected.emplace_back("available", other);
            ASSERT_TRUE(listener.waitFor(expected.size() + 1));
            expected.emplace_back("unavailable", other);
            EXPECT_EQ(listener.events(), expected) << "the linked host stays";
        }
        EXPECT_TRUE(net.errors.reports().empty()) << "its subscriber hears nothing";
        TrunnelServerInfo info;
        net.nm.getServerInfo(&info, found);
        EXPECT_EQ(info.port, host.port()) << "it is still known";

        switch (c.end) {
        case End::hostCloses:
            peer.reset();
            break;
        case End::lastSubscriberGoes:
            net.nm.setSubscription(subscriber, found, 0, false, true);
            net.nm.idle(); // the link is let go
            break;
        case End::hostWithdraws: {
            DiscoveryDatagram withdraw = linked;
            withdraw.kind = DiscoveryKind::withdraw;
            ASSERT_TRUE(announcer.sendTo(trunnelDiscoveryPort(), discoveryBytes(withdraw)));
            break;
        }
        }
        ASSERT_TRUE(listener.waitFor(expected.size() + 1));
        expected.emplace_back("unavailable", found);
        EXPECT_EQ(listener.events(), expected) << "it goes once its link ends";
        if (c.linkLost) {
            const auto reports = net.errors.waitFor(1);
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_EQ(reports[0].code, kTrunnelErrorLinkLost);
        } else {
            EXPECT_TRUE(net.errors.reports().empty());
        }
        net.nm.removeListener(&listener);
    }
}

TEST(TcpRouteDiscovery, AResetForgetsWhyDiscoveryCouldNotStart) {
    TransportOptions options = loopbackOptions();
    options.discoveryBindAddress = "not an address";
    {
        Net net(options);
        ASSERT_EQ(net.nm.start(0), kTrunnelDiscoveryUnavailable);
        EXPECT_EQ(trunnelDiscoveryFailure(), "the discovery address \"not an address\" is not an IP address");
    }
    Net net;
    EXPECT_EQ(trunnelDiscoveryFailure(), "") << "nothing tried since the reset";
    ASSERT_EQ(net.nm.start(0), kTrunnelOk);
    EXPECT_EQ(trunnelDiscoveryFailure(), "");
}

// stopServer and the discovery port's question come on any thread: a reset on the main thread meanwhile
// must leave them nothing gone to reach (ThreadSanitizer sees the overlap; rounds give it the chance).
TEST(TcpRouteDiscovery, AServerStoppedOnAnotherThreadDuringAResetReachesNothingGone) {
    for (int round = 0; round < 100; ++round) {
        Net net;
        RecordingHandler server;
        net.server(server);
        ASSERT_EQ(net.nm.start(0), kTrunnelOk) << "round " << round << ": starts again after the reset";
        ASSERT_NE(trunnelDiscoveryPort(), 0);
        std::atomic<bool> go{false};
        std::thread stopper([&] {
            while (!go)
                std::this_thread::yield();
            net.nm.stopServer(&server);
            trunnelDiscoveryPort();
        });
        go = true;
        trunnelResetForTesting();
        stopper.join();
        EXPECT_EQ(trunnelDiscoveryPort(), 0);
    }
}

// A server stopped on another thread while the main thread announces every server (a new local name
// here) must not be announced after its withdraw: discovery would go on answering for a server that is
// gone. A query's answer names each service discovery still holds, in the order of their ids, so the
// server started last closes it. Rounds give the overlap its chances.
TEST(TcpRouteDiscovery, AServerStoppedWhileTheMainThreadAnnouncesIsNotAnnouncedAgain) {
    constexpr std::size_t kStopped = 32;
    for (int round = 0; round < 10; ++round) {
        Net net;
        std::vector<RecordingHandler> stopped(kStopped);
        for (RecordingHandler& server : stopped)
            net.server(server);
        RecordingHandler kept;
        const std::int32_t keptId = net.server(kept);
        ASSERT_EQ(net.nm.start(0), kTrunnelOk);
        std::atomic<bool> go{false};
        std::atomic<bool> done{false};
        std::thread stopper([&] {
            while (!go)
                std::this_thread::yield();
            for (RecordingHandler& server : stopped)
                net.nm.stopServer(&server);
            done = true;
        });
        go = true;
        for (int turn = 0; !done; ++turn)
            net.nm.setLocalName(turn % 2 ? "left" : "right");
        stopper.join();

        DiscoveryRawSocket asker;
        DiscoveryDatagram query;
        query.kind = DiscoveryKind::query;
        ASSERT_TRUE(asker.sendTo(trunnelDiscoveryPort(), discoveryBytes(query)));
        std::vector<std::int32_t> ghosts;
        bool answered = false;
        std::vector<std::uint8_t> bytes;
        while (!answered && asker.receive(bytes)) {
            DiscoveryDatagram datagram;
            ASSERT_EQ(parseDiscoveryDatagram(bytes.data(), bytes.size(), datagram),
                      DiscoveryDatagramError::none);
            ASSERT_EQ(datagram.kind, DiscoveryKind::announce);
            const auto id = static_cast<std::int32_t>(datagram.instanceId & 0xFFFFFFFFu);
            if (id == keptId)
                answered = true;
            else
                ghosts.push_back(id);
        }
        ASSERT_TRUE(answered) << "round " << round << ": the running server answers";
        EXPECT_EQ(ghosts, std::vector<std::int32_t>{}) << "round " << round << ": stopped servers answer";
    }
}

// ---- A link on the test's own thread: time-outs and the connect queue, step by step ----

class LinkOwner : public trunnel::ILinkOwner {
public:
    virtual ~LinkOwner() = default;
    bool linkFrame(trunnel::TcpLink&, const std::uint8_t* payload, std::uint32_t length) override {
        if (onFrame) onFrame();
        frames.emplace_back(payload, payload + length);
        return frames.size() != pauseAfter;
    }
    void linkClosed(trunnel::TcpLink&, const std::string& why, bool) override {
        closed = true;
        reason = why;
    }
    void linkReading(trunnel::TcpLink&) override {}
    std::function<void()> onFrame; // called by the reader, which has the read side
    std::size_t pauseAfter = 0;    // the frame (counted from 1) answered false, to pause the link
    std::vector<Bytes> frames;
    bool closed = false;
    std::string reason;
};

/** A link whose io_context runs only when the test says, on the test's thread. */
struct SteppedLink {
    /** shared, when given, is what the link shares with others of its set. */
    explicit SteppedLink(const TransportOptions& options, std::shared_ptr<trunnel::SharedOutput> shared = {})
        : link(std::make_shared<trunnel::TcpLink>(io.context(), options, owner, std::move(shared))) {}
    ~SteppedLink() {
        if (!link->isClosed()) link->closeHere("done");
        io.drain();
    }

    /** Accepted from a raw peer, hellos exchanged. */
    bool accept() {
        peer = std::make_unique<RawPeer>(listener.port());
        const int accepted = listener.acceptDescriptor();
        if (accepted < 0) return false;
        link->startAccepted(accepted);
        if (peer->read(trunnel::kHelloSize) != helloOf()) return false;
        return feed(helloOf());
    }
    /** The peer writes bytes; runs the link until it has read them (or closed). */
    bool feed(const Bytes& bytes) {
        const std::uint64_t until = link->bytesReceived() + bytes.size();
        peer->write(bytes);
        while (link->bytesReceived() < until && !owner.closed)
            if (!io.runOne(std::chrono::milliseconds(kBoundMs))) return false;
        return true;
    }

    trunnel::SteppedIo io;
    RawServer listener;
    LinkOwner owner;
    std::shared_ptr<trunnel::TcpLink> link;
    std::unique_ptr<RawPeer> peer;
};

// The main thread's wait borrows the read buffer without the read lock; a read another thread has under
// way then keeps it until that read is over, as the lock would: the two never share the buffer.
TEST(TcpLinkRead, ALendWaitsForAReadUnderWayOnAnotherThread) {
    SteppedLink stepped(loopbackOptions());
    ASSERT_TRUE(stepped.accept());
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
    stepped.owner.onFrame = [&] {
        std::unique_lock lock(mutex);
        entered = true;
        changed.notify_all();
        changed.wait_for(lock, std::chrono::milliseconds(kBoundMs), [&] { return released; });
    };
    std::thread reader([&] { stepped.feed(frameOf(makeRecord(trunnelCode('K', 'A'), 16, 5, 1))); });
    {
        std::unique_lock lock(mutex);
        EXPECT_TRUE(changed.wait_for(lock, std::chrono::milliseconds(kBoundMs), [&] { return entered; }));
    }
    std::atomic<bool> lent{false};
    std::uint8_t* buffer = nullptr;
    std::size_t size = 0;
    std::thread lender([&] {
        buffer = stepped.link->lendReadBuffer(size);
        lent = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(lent.load()) << "lent while another thread read into the buffer";
    {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
    lender.join();
    reader.join();
    EXPECT_NE(buffer, nullptr) << "lent once the read was over";
    if (buffer) stepped.link->readLent(-ECANCELED);
    EXPECT_EQ(stepped.owner.frames.size(), 1u);
}

TEST(TcpLinkWrite, TheBacklogOfAClosedLinkIsFreedBetweenOtherWorkOfItsThread) {
    SteppedLink stepped(loopbackOptions());
    ASSERT_TRUE(stepped.accept());
    // The peer reads nothing: once its socket is full, every frame waits in the link's queue.
    std::vector<std::weak_ptr<const std::vector<std::uint8_t>>> sent;
    for (int i = 0; i < 20000; ++i) {
        auto frame = std::make_shared<const std::vector<std::uint8_t>>(1024, std::uint8_t(i));
        sent.push_back(frame);
        ASSERT_EQ(stepped.link->send(std::move(frame)), trunnel::TcpLink::SendResult::taken);
    }
    const auto waiting = [&] {
        return std::count_if(sent.begin(), sent.end(), [](const auto& frame) { return !frame.expired(); });
    };
    ASSERT_GT(waiting(), 2000) << "the socket took nearly all: nothing to free";
    stepped.link->closeHere("gone");
    // Work of another link that became ready meanwhile.
    std::ptrdiff_t waitingForOthers = 0;
    stepped.io.post([&] { waitingForOthers = waiting(); });
    stepped.io.drain();
    EXPECT_GT(waitingForOthers, 0) << "other work waited until the whole backlog was freed";
    EXPECT_EQ(waiting(), 0) << "all freed in the end";
}

struct TrickleCase {
    const char* what;
    std::uint32_t frameLength;
    std::vector<std::int64_t> byteTimes; ///< one more byte of the frame at each of these times
    bool closedAtLastTick;
};

const TrickleCase kTrickleCases[] = {
    {"a byte every four seconds keeps no frame open", 1000, {4000, 8000}, true},
    {"a byte every second keeps no frame open", 1000, {1000, 2000, 3000, 4000, 5000, 6000}, true},
    {"a small frame at the link time-out", 1000, {4000, 6000}, true},
    {"a 64 KiB frame at its time-out and 64 ms", 64 * 1024, {4000, 6064}, true},
    {"a 64 KiB frame within its time stays open", 64 * 1024, {4000, 6063}, false},
};

void PrintTo(const TrickleCase& trickle, std::ostream* out) { *out << trickle.what; }

class TricklingPeer : public ::testing::TestWithParam<TrickleCase> {};

bool feedLent(SteppedLink& stepped, const Bytes& bytes);

/** The start of a frame, then a byte of it at each of the case's times, each followed by a tick; read by
    the transport thread or by the main thread's wait. */
void trickleFrame(const TrickleCase& trickle, bool byTheWait) {
    FakeClock clock(0);
    SteppedLink stepped(loopbackOptions());
    ASSERT_TRUE(stepped.accept());
    const auto feed = [&](const Bytes& bytes) {
        return byTheWait ? feedLent(stepped, bytes) : stepped.feed(bytes);
    };
    Bytes start(4);
    trunnel::writeU32(start.data(), trickle.frameLength);
    const Bytes record = makeRecord(trunnelCode('K', 'A'), 16, 5, 1);
    start.insert(start.end(), record.begin(), record.end());
    ASSERT_TRUE(feed(start));
    for (const std::int64_t at : trickle.byteTimes) {
        ASSERT_FALSE(stepped.owner.closed) << "before " << at;
        clock.set(at);
        ASSERT_TRUE(feed(Bytes{0x55}));
        stepped.link->tick();
    }
    EXPECT_EQ(stepped.owner.closed, trickle.closedAtLastTick);
    if (trickle.closedAtLastTick) {
        EXPECT_EQ(stepped.owner.reason, "stalled inside a frame");
    }
    EXPECT_TRUE(stepped.owner.frames.empty());
}

TEST_P(TricklingPeer, MustEndEachFrameInItsOwnTime) { trickleFrame(GetParam(), false); }

// The wait's reads leave the frame's times where the transport thread's tick judges them.
TEST_P(TricklingPeer, MustEndEachFrameInItsOwnTimeThoughTheWaitReadsIt) { trickleFrame(GetParam(), true); }

INSTANTIATE_TEST_SUITE_P(Tcp, TricklingPeer, ::testing::ValuesIn(kTrickleCases), CaseName());

// ---- Frames however the peer's bytes are cut into reads ----

/** The frame of the payload of length bytes with first byte tag: its length word, then the payload. */
Bytes cutFrame(std::uint32_t length, std::uint8_t tag) {
    Bytes frame(trunnel::kFrameLengthSize + length);
    trunnel::writeU32(frame.data(), length);
    for (std::uint32_t i = 0; i < length; ++i)
        frame[trunnel::kFrameLengthSize + i] = static_cast<std::uint8_t>(tag + i);
    return frame;
}

struct CutCase {
    const char* what;
    /** The stream (frames of lengths 20, 33 and 150, tags 1, 2 and 3, with a keep-alive after the first
        when keepAlive), cut before each of these offsets into reads of their own. */
    std::vector<std::size_t> cuts;
    bool keepAlive = false;
};

const CutCase kCutCases[] = {
    {"all frames in one read", {}},
    {"a keep-alive between whole frames", {}, true},
    {"each frame in a read of its own", {24, 61}},
    {"a length word cut in two", {2}},
    {"a payload cut in two, whole frames behind it", {10}},
    {"a whole frame and the start of the next", {30}},
    {"a keep-alive cut in two", {26}, true},
    {"every byte in a read of its own",
     [] {
         std::vector<std::size_t> every;
         for (std::size_t at = 1; at < 215; ++at)
             every.push_back(at);
         return every;
     }()},
};

void PrintTo(const CutCase& cut, std::ostream* out) { *out << cut.what; }

/** Who reads the link's socket: the transport thread, or the main thread's wait into the buffer the link
    lends it. */
struct ReadEndCase {
    const char* what;
    bool byTheWait;
};

const ReadEndCase kReadEndCases[] = {
    {"read by the transport thread", false},
    {"read by the wait", true},
};

void PrintTo(const ReadEndCase& read, std::ostream* out) { *out << read.what; }

using CutRead = std::tuple<CutCase, ReadEndCase>;

class CutStream : public ::testing::TestWithParam<CutRead> {};

/** Bytes that came as the main thread's wait brings them: read into the buffer the link lends it. */
bool feedLent(SteppedLink& stepped, const Bytes& bytes) {
    std::size_t size = 0;
    std::uint8_t* buffer = stepped.link->lendReadBuffer(size);
    if (!buffer || size < bytes.size()) return false;
    std::memcpy(buffer, bytes.data(), bytes.size());
    stepped.link->readLent(static_cast<std::ptrdiff_t>(bytes.size()));
    return true;
}

/** The stream of frames cut as the case says, fed to the link by the transport thread's reads or by the
    wait's; answers the frames' payloads. */
std::vector<Bytes> feedCut(SteppedLink& stepped, const CutCase& cut, bool byTheWait) {
    const std::vector<Bytes> frames = {cutFrame(20, 1), cutFrame(33, 2), cutFrame(150, 3)};
    Bytes stream;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        stream.insert(stream.end(), frames[i].begin(), frames[i].end());
        if (i == 0 && cut.keepAlive) stream.insert(stream.end(), trunnel::kFrameLengthSize, 0);
    }
    std::size_t from = 0;
    std::vector<std::size_t> ends = cut.cuts;
    ends.push_back(stream.size());
    for (const std::size_t end : ends) {
        const std::size_t to = std::min(end, stream.size());
        const Bytes piece(stream.begin() + static_cast<std::ptrdiff_t>(from),
                          stream.begin() + static_cast<std::ptrdiff_t>(to));
        from = to;
        if (piece.empty()) continue;
        EXPECT_TRUE(byTheWait ? feedLent(stepped, piece) : stepped.feed(piece)) << "at " << to;
    }
    std::vector<Bytes> payloads;
    for (const Bytes& frame : frames)
        payloads.emplace_back(frame.begin() + trunnel::kFrameLengthSize, frame.end());
    return payloads;
}

TEST_P(CutStream, HandsOnEachFrameWholeAndInOrder) {
    const auto& [cut, read] = GetParam();
    SteppedLink stepped(loopbackOptions());
    ASSERT_TRUE(stepped.accept());
    const std::vector<Bytes> payloads = feedCut(stepped, cut, read.byTheWait);
    EXPECT_FALSE(stepped.owner.closed) << stepped.owner.reason;
    EXPECT_EQ(stepped.owner.frames, payloads);
}

std::string cutReadName(const ::testing::TestParamInfo<CutRead>& info) {
    return testNameOf(std::string(std::get<0>(info.param).what) + ", " + std::get<1>(info.param).what);
}

INSTANTIATE_TEST_SUITE_P(Tcp, CutStream,
                         ::testing::Combine(::testing::ValuesIn(kCutCases),
                                            ::testing::ValuesIn(kReadEndCases)),
                         cutReadName);

class OneRead : public ::testing::TestWithParam<ReadEndCase> {};

// Whole frames before a frame over the limit, in one read: they are handed on, and reading ends at it.
TEST_P(OneRead, HandsOnTheWholeFramesBeforeAFrameOverTheLimitThenEnds) {
    TransportOptions options = loopbackOptions();
    options.frameLimit = 100;
    SteppedLink stepped(options);
    ASSERT_TRUE(stepped.accept());
    Bytes stream = cutFrame(20, 1);
    const Bytes second = cutFrame(100, 2), over = cutFrame(101, 3);
    stream.insert(stream.end(), second.begin(), second.end());
    stream.insert(stream.end(), over.begin(), over.end());
    ASSERT_TRUE(GetParam().byTheWait ? feedLent(stepped, stream) : stepped.feed(stream));
    stepped.io.drain(); // the close a reader of another thread left to the transport thread
    EXPECT_TRUE(stepped.owner.closed);
    EXPECT_EQ(stepped.owner.reason, "frame of 101 bytes over the limit");
    EXPECT_EQ(stepped.owner.frames, (std::vector<Bytes>{Bytes(stream.begin() + 4, stream.begin() + 24),
                                                        Bytes(second.begin() + 4, second.end())}));
}

// A frame the owner answers false for pauses the link once the bytes read so far are used: the frames
// behind it in the same read still come, once each, and nothing more is read.
TEST_P(OneRead, HandsOnTheRestOfTheReadAfterAFrameThatPauses) {
    SteppedLink stepped(loopbackOptions());
    ASSERT_TRUE(stepped.accept());
    Bytes stream;
    for (std::uint8_t tag = 1; tag <= 3; ++tag) {
        const Bytes frame = cutFrame(30, tag);
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    stepped.owner.pauseAfter = 1;
    ASSERT_TRUE(GetParam().byTheWait ? feedLent(stepped, stream) : stepped.feed(stream));
    EXPECT_FALSE(stepped.owner.closed) << stepped.owner.reason;
    ASSERT_EQ(stepped.owner.frames.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(static_cast<std::size_t>(stepped.owner.frames[i].front()), i + 1) << "frame " << i;
    EXPECT_EQ(stepped.link->readDescriptor(), -1) << "still reads after a pause";
    std::size_t size = 0;
    EXPECT_EQ(stepped.link->lendReadBuffer(size), nullptr) << "lent while paused";
}

INSTANTIATE_TEST_SUITE_P(Tcp, OneRead, ::testing::ValuesIn(kReadEndCases), CaseName());

// The wait has the read side from its lend to the end of its read: a reader and the tick of another thread
// that come meanwhile neither wait for it nor read; the frame left in the socket comes after, in order.
TEST(TcpLinkRead, AnotherThreadLeavesALentLinkToTheWaitUntilItsReadIsOver) {
    SteppedLink stepped(loopbackOptions());
    ASSERT_TRUE(stepped.accept());
    const Bytes first = cutFrame(30, 1), second = cutFrame(30, 2);
    std::size_t size = 0;
    std::uint8_t* buffer = stepped.link->lendReadBuffer(size);
    ASSERT_NE(buffer, nullptr);
    std::memcpy(buffer, first.data(), first.size());
    stepped.peer->write(second);
    const int fd = stepped.link->readDescriptor();
    int waiting = 0;
    for (int turns = 0; turns < kBoundMs && waiting < static_cast<int>(second.size()); ++turns) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(::ioctl(fd, FIONREAD, &waiting), 0);
    }
    std::size_t framesSeenByOther = 0;
    std::thread other([&] {
        stepped.link->readAvailable();
        stepped.link->tick();
        framesSeenByOther = stepped.owner.frames.size();
    });
    other.join();
    EXPECT_EQ(framesSeenByOther, 0u) << "the other thread read while the wait had the link";
    stepped.link->readLent(static_cast<std::ptrdiff_t>(first.size()));
    EXPECT_FALSE(stepped.owner.closed) << stepped.owner.reason;
    stepped.link->readAvailable();
    EXPECT_EQ(stepped.owner.frames, (std::vector<Bytes>{Bytes(first.begin() + 4, first.end()),
                                                        Bytes(second.begin() + 4, second.end())}));
}

// A wait's read that fills the lent buffer hands on the frames in it and leaves the rest in the socket for
// the next read: a frame cut at the buffer's end is whole when handed on.
TEST(TcpLinkRead, AWaitsReadThatFillsTheBufferLeavesTheRestToTheNextRead) {
    SteppedLink stepped(loopbackOptions());
    ASSERT_TRUE(stepped.accept());
    stepped.link->markSubscribed(); // reads in buffers of the full size
    constexpr std::uint32_t kFrames = 100;
    Bytes stream;
    for (std::uint32_t i = 0; i < kFrames; ++i) {
        const Bytes frame = cutFrame(1000, static_cast<std::uint8_t>(i));
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    std::size_t size = 0;
    std::uint8_t* buffer = stepped.link->lendReadBuffer(size);
    ASSERT_NE(buffer, nullptr);
    ASSERT_LT(size, stream.size());
    std::memcpy(buffer, stream.data(), size);
    stepped.peer->write(Bytes(stream.begin() + static_cast<std::ptrdiff_t>(size), stream.end()));
    // The rest is in the socket before the wait's read is handed over: the link reads it in the same call.
    const int fd = stepped.link->readDescriptor();
    int waiting = 0;
    for (int turns = 0; turns < kBoundMs && waiting < static_cast<int>(stream.size() - size); ++turns) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(::ioctl(fd, FIONREAD, &waiting), 0);
    }
    ASSERT_EQ(waiting, static_cast<int>(stream.size() - size));
    stepped.link->readLent(static_cast<std::ptrdiff_t>(size));
    EXPECT_EQ(stepped.owner.frames.size(), size / 1004) << "the frames whole in the lent buffer";
    stepped.link->readAvailable(true);
    ASSERT_EQ(stepped.owner.frames.size(), kFrames);
    for (std::uint32_t i = 0; i < kFrames; ++i) {
        const Bytes frame = cutFrame(1000, static_cast<std::uint8_t>(i));
        EXPECT_EQ(stepped.owner.frames[i], Bytes(frame.begin() + trunnel::kFrameLengthSize, frame.end()))
            << "frame " << i;
    }
    EXPECT_FALSE(stepped.owner.closed);
}

/** Waits until the socket fd holds at least bytes unread; false when it did not within the bound. */
bool socketHolds(int fd, int bytes) {
    int waiting = 0;
    for (int turns = 0; turns < kBoundMs && waiting < bytes; ++turns) {
        if (::ioctl(fd, FIONREAD, &waiting) != 0) return false;
        if (waiting < bytes) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return waiting >= bytes;
}

/** frames of 1000 bytes each, tagged 0 up, as one stream. */
Bytes framesOf1000(std::uint32_t count) {
    Bytes stream;
    for (std::uint32_t i = 0; i < count; ++i) {
        const Bytes frame = cutFrame(1000, static_cast<std::uint8_t>(i));
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    return stream;
}

// Either thread reads a link one buffer at a time, so that the links take turns a buffer each: a request of
// another link waits behind a buffer of each link that floods, not a megabyte of small frames each.
TEST(TcpLinkRead, EitherThreadTakesOneBufferOfALinkAtATime) {
    for (const bool inMainWait : {false, true}) {
        SCOPED_TRACE(inMainWait ? "the main thread's wait" : "the transport thread");
        SteppedLink stepped(loopbackOptions());
        ASSERT_TRUE(stepped.accept());
        stepped.link->markSubscribed(); // reads in buffers of the full size
        const Bytes stream = framesOf1000(100);
        stepped.peer->write(stream);
        const int fd = stepped.link->readDescriptor();
        ASSERT_TRUE(socketHolds(fd, static_cast<int>(stream.size())));
        stepped.link->readAvailable(inMainWait);
        // 65 frames of 1004 bytes fit a buffer of 64 KiB; the 66th is cut at its end.
        EXPECT_EQ(stepped.owner.frames.size(), 65u);
        stepped.link->readAvailable(inMainWait);
        EXPECT_EQ(stepped.owner.frames.size(), 100u);
        EXPECT_FALSE(stepped.owner.closed) << stepped.owner.reason;
    }
}

// A frame longer than a read buffer is read by the transport thread once it began: after the main thread's
// wait read its first buffer, the wait leaves the link alone (no descriptor to watch, no buffer to lend)
// until it ends, while a tick after that wait has the transport thread watch it; the frame comes whole, and
// the wait watches the link again after it.
TEST(TcpLinkRead, TheRestOfALargeFrameIsTheTransportThreadsToRead) {
    SteppedLink stepped(loopbackOptions());
    ASSERT_TRUE(stepped.accept());
    stepped.link->markSubscribed();
    const Bytes large = cutFrame(100 * 1000, 7), small = cutFrame(30, 8);
    Bytes stream = large;
    stream.insert(stream.end(), small.begin(), small.end());
    stepped.peer->write(stream);
    const int fd = stepped.link->readDescriptor();
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(socketHolds(fd, static_cast<int>(stream.size())));
    stepped.link->setMainWatching(true);
    stepped.link->readAvailable(true);
    stepped.link->setMainWatching(false);
    int waiting = 0;
    ASSERT_EQ(::ioctl(fd, FIONREAD, &waiting), 0);
    EXPECT_EQ(static_cast<std::size_t>(waiting), stream.size() - 64 * 1024);
    EXPECT_EQ(stepped.link->readDescriptor(), -1) << "watched by the wait inside a large frame";
    std::size_t size = 0;
    EXPECT_EQ(stepped.link->lendReadBuffer(size), nullptr) << "lent to the wait inside a large frame";
    EXPECT_TRUE(stepped.owner.frames.empty());
    // The transport thread's tick after the wait watches the link, and its reads end the frame.
    stepped.link->tick();
    while (stepped.owner.frames.size() < 2 && !stepped.owner.closed)
        ASSERT_TRUE(stepped.io.runOne(std::chrono::milliseconds(kBoundMs)))
            << "the transport thread does not read";
    EXPECT_FALSE(stepped.owner.closed) << stepped.owner.reason;
    EXPECT_EQ(stepped.owner.frames, (std::vector<Bytes>{Bytes(large.begin() + 4, large.end()),
                                                        Bytes(small.begin() + 4, small.end())}));
    EXPECT_EQ(stepped.link->readDescriptor(), fd) << "the wait watches the link again after the frame";
}

// A peer address over its share of this process's time is held: no reader takes what its subscribed link
// receives, which stays in the socket until the hold ends; the link's tick answers that end, and reads on
// from it.
TEST(TcpLinkRead, ALinkOfAHeldAddressLeavesWhatItReceivesInTheSocketUntilTheHoldEnds) {
    FakeClock clock(0);
    const auto shared = std::make_shared<trunnel::SharedOutput>();
    SteppedLink stepped(loopbackOptions(), shared);
    ASSERT_TRUE(stepped.accept());
    stepped.link->markSubscribed();
    const int fd = stepped.link->readDescriptor();
    ASSERT_GE(fd, 0);
    shared->holds.hold(stepped.link->peerAddress(), 500);
    const Bytes frame = cutFrame(30, 1);
    stepped.peer->write(frame);
    ASSERT_TRUE(socketHolds(fd, static_cast<int>(frame.size())));
    const auto nothingRead = [&](const char* when) {
        stepped.link->readAvailable(false);
        stepped.link->readAvailable(true);
        std::size_t size = 0;
        EXPECT_EQ(stepped.link->lendReadBuffer(size), nullptr) << when << ": lent to the wait";
        EXPECT_EQ(stepped.link->readDescriptor(), -1) << when << ": watched by the wait";
        stepped.io.drain();
        int waiting = 0;
        EXPECT_EQ(::ioctl(fd, FIONREAD, &waiting), 0);
        EXPECT_EQ(waiting, static_cast<int>(frame.size())) << when << ": read from the socket";
        EXPECT_TRUE(stepped.owner.frames.empty()) << when;
    };
    nothingRead("at once");
    EXPECT_EQ(stepped.link->tick(), 500) << "the tick is not asked again at the hold's end";
    clock.set(499);
    EXPECT_EQ(stepped.link->tick(), 500);
    nothingRead("a ms before its end");
    clock.set(500);
    stepped.link->tick();
    while (stepped.owner.frames.empty() && stepped.io.runOne(std::chrono::milliseconds(kBoundMs))) {
    }
    EXPECT_EQ(stepped.owner.frames, std::vector<Bytes>{Bytes(frame.begin() + 4, frame.end())});
    EXPECT_FALSE(stepped.owner.closed) << stepped.owner.reason;
}

// A link that has not subscribed drops what it receives while its address is held: the transport thread
// reads it on (the wait does not), and no frame of it is handed on; once the hold ends, its frames are
// handed on again.
TEST(TcpLinkRead, AStrangersLinkOfAHeldAddressDropsWhatItReceives) {
    FakeClock clock(0);
    const auto shared = std::make_shared<trunnel::SharedOutput>();
    SteppedLink stepped(loopbackOptions(), shared);
    ASSERT_TRUE(stepped.accept());
    const int fd = stepped.link->readDescriptor();
    ASSERT_GE(fd, 0);
    shared->holds.hold(stepped.link->peerAddress(), 500);
    const Bytes dropped = cutFrame(30, 1), kept = cutFrame(30, 2);
    stepped.peer->write(dropped);
    ASSERT_TRUE(socketHolds(fd, static_cast<int>(dropped.size())));
    stepped.link->readAvailable(true);
    int waiting = 0;
    EXPECT_EQ(::ioctl(fd, FIONREAD, &waiting), 0);
    EXPECT_EQ(waiting, static_cast<int>(dropped.size())) << "the wait read a held link";
    stepped.link->readAvailable(false);
    EXPECT_EQ(::ioctl(fd, FIONREAD, &waiting), 0);
    EXPECT_EQ(waiting, 0) << "the transport thread left it in the socket";
    EXPECT_TRUE(stepped.owner.frames.empty()) << "a frame was handed on while held";
    EXPECT_FALSE(stepped.owner.closed) << stepped.owner.reason;
    clock.set(500);
    ASSERT_TRUE(stepped.feed(kept));
    EXPECT_EQ(stepped.owner.frames, std::vector<Bytes>{Bytes(kept.begin() + 4, kept.end())});
}

TEST(TcpRouteSubscriptions, AFrameOverTheConnectQueueIsRefusedAndTheLinkStays) {
    TransportOptions options = loopbackOptions();
    options.pendingFramesCap = 3;
    SteppedLink stepped(options);
    RawServer raw;
    stepped.link->startConnect("127.0.0.1", raw.port());
    const auto frame = [](std::int32_t number) {
        Bytes record = makeRecord(trunnelCode('P', 'V'), 152, 1, 2);
        putInt32(record, 148, number);
        return std::make_shared<const Bytes>(frameOf(record));
    };
    using Result = trunnel::TcpLink::SendResult;
    for (std::int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(stepped.link->send(frame(i)), Result::taken);
    EXPECT_EQ(stepped.link->send(frame(3)), Result::waitingFull) << "the new frame is refused";
    // Connected, the link writes its hello and the frames that waited, in order.
    while (!stepped.owner.closed && stepped.link->queuedBytes() > 0)
        ASSERT_TRUE(stepped.io.runOne(std::chrono::milliseconds(kBoundMs)));
    EXPECT_FALSE(stepped.owner.closed) << "the link stays";
    auto peer = raw.accept();
    ASSERT_TRUE(peer);
    EXPECT_EQ(peer->read(trunnel::kHelloSize), helloOf());
    for (std::int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(getInt32(peer->readFrame().data(), 148), i);
    EXPECT_EQ(stepped.link->send(frame(4)), Result::taken) << "connected, the link takes frames again";
}

TEST(TcpRouteLimits, SmallFramesReachTheQueueCapAsTheirMemoryDoes) {
    // A waiting frame of 20 bytes costs several times its bytes (its allocations, its queue entry): a cap
    // that a thousand of them fill by their bytes alone is reached by far fewer.
    constexpr std::uint64_t kFrames = 1000;
    const auto frame = std::make_shared<const Bytes>(frameOf(makeRecord(trunnelCode('K', 'A'), 16, 1, 2)));
    TransportOptions options = loopbackOptions();
    options.pendingFramesCap = 2 * kFrames;
    options.linkQueueCap = kFrames * frame->size();
    SteppedLink stepped(options);
    RawServer raw;
    // Never run: the link stays connecting and every frame waits.
    stepped.link->startConnect("127.0.0.1", raw.port());
    using Result = trunnel::TcpLink::SendResult;
    std::uint64_t taken = 0;
    Result result = Result::taken;
    while (taken < kFrames && (result = stepped.link->send(frame)) == Result::taken)
        ++taken;
    EXPECT_EQ(result, Result::closed) << "the link closes as its output passes the cap";
    EXPECT_LT(taken, kFrames / 2);
}

TEST(TcpRouteSubscriptions, SendAnswersQueueFullWhileTheConnectionWaitsAndKeepsTheLink) {
    TransportOptions options = loopbackOptions();
    options.pendingFramesCap = 2;
    Net net(options);
    RawServer raw;
    HoldingListener holding;
    net.nm.addListener(&holding);
    const std::int32_t remoteId = net.remote(raw.port(), 42);
    // The transport thread is held, so the connection cannot start.
    ASSERT_TRUE(holding.waitEntered());
    RecordingHandler client;
    const std::int32_t c = net.client(client);
    net.nm.setSubscription(c, remoteId, 0, true, false);
    std::vector<std::int32_t> results;
    for (std::int32_t i = 0; i < 3; ++i) {
        Bytes record = makeRecord(trunnelCode('P', 'V'), 152, c, remoteId);
        putInt32(record, 148, i);
        results.push_back(net.nm.send(record.data(), 0));
    }
    holding.release();
    EXPECT_EQ(results, (std::vector<std::int32_t>{kTrunnelOk, kTrunnelOk, kTrunnelQueueFull}));
    auto peer = raw.accept();
    ASSERT_TRUE(peer);
    EXPECT_EQ(peer->read(trunnel::kHelloSize), helloOf());
    for (std::int32_t i = 0; i < 2; ++i)
        EXPECT_EQ(getInt32(peer->readFrame().data(), 148), i);
    Bytes after = makeRecord(trunnelCode('P', 'V'), 152, c, remoteId);
    putInt32(after, 148, 7);
    EXPECT_EQ(net.nm.send(after.data(), 0), kTrunnelOk) << "the link stays";
    EXPECT_EQ(getInt32(peer->readFrame().data(), 148), 7);
    net.nm.removeListener(&holding);
    trunnelWaitForReportsForTesting();
    EXPECT_TRUE(net.errors.reports().empty());
}

// ---- Discovery reports ----

class AvailableServers : public ITrunnelDiscoveryListener {
public:
    void serverAvailable(std::int32_t serverId, const TrunnelServiceRecord* record) override {
        TrunnelServerInfo info;
        UCGetNetworkManager()->getServerInfo(&info, serverId);
        std::lock_guard lock(mutex);
        names.push_back(std::string(record->name) + " " + std::to_string(info.serverContext) + " " +
                        info.hostAddress + ":" + std::to_string(info.port));
    }
    void serverUnavailable(std::int32_t) override {}
    void serverChanged(std::int32_t) override {}

    std::mutex mutex;
    std::vector<std::string> names;
};

TEST(TcpRouteDiscovery, ANewListenerHearsOfRemoteServersWithTheirContextAndAddress) {
    Net net;
    net.remote(4711, 3);
    AvailableServers listener;
    net.nm.addListener(&listener);
    trunnelWaitForReportsForTesting();
    net.nm.removeListener(&listener);
    std::lock_guard lock(listener.mutex);
    EXPECT_EQ(listener.names, std::vector<std::string>{"Mixer/2 1 127.0.0.1:4711"});
}

// make test runs this program on each road of the main thread's wait: the one taken is the one the run
// asks for.
TEST(MainWaitRoad, IsTheOneThisRunAsksFor) {
    EXPECT_STREQ(test::mainWaitRoadName(test::mainWaitRoadTaken()),
                 test::mainWaitRoadName(test::expectedMainWaitRoad()));
}

} // namespace
} // namespace tz::test
