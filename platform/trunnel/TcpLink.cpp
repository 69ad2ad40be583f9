#include "platform/trunnel/TcpLink.h"

#include "platform/system/core/SystemTicks.h"
#include "platform/trunnel/NetworkManager.h"

#include <asio.hpp>

#include <ifaddrs.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace tz::trunnel {

// ---- Wire helpers ----

std::array<std::uint8_t, kHelloSize> helloBytes() {
    return {kHelloMagic[0],
            kHelloMagic[1],
            kHelloMagic[2],
            kHelloMagic[3],
            static_cast<std::uint8_t>(kWireVersion & 0xFF),
            static_cast<std::uint8_t>(kWireVersion >> 8),
            0,
            0};
}

bool isValidHello(const std::uint8_t* bytes) {
    const auto expected = helloBytes();
    return std::memcmp(bytes, expected.data(), kHelloSize) == 0;
}

const char* verdictText(FrameVerdict verdict) {
    switch (verdict) {
    case FrameVerdict::ok:
        return "ok";
    case FrameVerdict::shorterThanHeader:
        return "frame shorter than a header";
    case FrameVerdict::sizeWordBelowHeader:
        return "size word below 16";
    case FrameVerdict::sizeWordOverLimit:
        return "size word over the record limit";
    case FrameVerdict::sizeWordPastFrame:
        return "size word past the frame";
    case FrameVerdict::bodyOnPlainCode:
        return "body on a code without one";
    case FrameVerdict::bodyLengthMismatch:
        return "body length does not match the frame";
    }
    return "?";
}

std::vector<std::uint8_t> encodeFrame(const std::uint8_t* record, std::int32_t size, const void* body,
                                      std::uint32_t bodyLength) {
    std::vector<std::uint8_t> frame(frameSize(size, bodyLength));
    encodeFrameInto(frame.data(), record, size, body, bodyLength);
    return frame;
}

std::string codeText(std::int32_t code) {
    const char first = static_cast<char>((code >> 8) & 0xFF);
    const char second = static_cast<char>(code & 0xFF);
    const auto printable = [](char c) { return c >= 0x20 && c < 0x7F ? c : '?'; };
    return {printable(first), printable(second)};
}

std::int32_t readOutgoing(const void* packet, OutgoingPacket& out) {
    if (!packet) return kTrunnelInvalidArgument;
    out.record = packet;
    out.code = readInt32(packet, 0);
    out.size = readInt32(packet, 4);
    out.sender = readInt32(packet, 8);
    out.target = readInt32(packet, 12);
    if (out.size < kTrunnelHeaderSize || out.size > kTrunnelMaxRecordSize) {
        UCReportMessage(0, "packet '%s' refused: size word %d", codeText(out.code).c_str(), out.size);
        return kTrunnelInvalidArgument;
    }
    out.hasBody = trunnelCodeHasBody(out.code) && out.size >= kTrunnelBodyRecordSize;
    if (!out.hasBody) return kTrunnelOk;
    std::memcpy(&out.body, static_cast<const std::byte*>(packet) + kTrunnelBodyAddressOffset,
                sizeof(out.body));
    out.bodyLength = static_cast<std::uint32_t>(readInt32(packet, kTrunnelBodyLengthOffset));
    if (out.bodyLength > kTrunnelMaxBodySize) {
        UCReportMessage(0, "packet '%s' refused: body of %u bytes", codeText(out.code).c_str(),
                        out.bodyLength);
        return kTrunnelBodyTooLarge;
    }
    if (out.bodyLength > 0 && !out.body) {
        UCReportMessage(0, "packet '%s' refused: body without bytes", codeText(out.code).c_str());
        return kTrunnelInvalidArgument;
    }
    return kTrunnelOk;
}

bool isThisMachine(const asio::ip::address& address) {
    if (address.is_loopback() || address.is_unspecified()) return true;
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        return isThisMachine(asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()));
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool found = false;
    for (const ifaddrs* entry = list; entry && !found; entry = entry->ifa_next) {
        if (!entry->ifa_addr) continue;
        if (entry->ifa_addr->sa_family == AF_INET && address.is_v4()) {
            sockaddr_in in{};
            std::memcpy(&in, entry->ifa_addr, sizeof(in));
            asio::ip::address_v4::bytes_type bytes{};
            std::memcpy(bytes.data(), &in.sin_addr, bytes.size());
            found = asio::ip::address_v4(bytes) == address.to_v4();
        } else if (entry->ifa_addr->sa_family == AF_INET6 && address.is_v6()) {
            sockaddr_in6 in6{};
            std::memcpy(&in6, entry->ifa_addr, sizeof(in6));
            asio::ip::address_v6::bytes_type bytes{};
            std::memcpy(bytes.data(), &in6.sin6_addr, bytes.size());
            // Link-local addresses carry a scope; compare the bytes only.
            found = bytes == address.to_v6().to_bytes();
        }
    }
    freeifaddrs(list);
    return found;
}

// ---- The link: its start, watch, close and ticks (the read side in TcpLinkRead.cpp, the write side in
// TcpLinkWrite.cpp) ----

/** The link's asio objects: the socket it accepts or connects with, and the watcher that borrows its
    descriptor once connected. */
struct TcpLink::Sockets {
    explicit Sockets(asio::io_context& context) : socket(context), watcher(context) {}
    asio::ip::tcp::socket socket;
    asio::posix::stream_descriptor watcher; // registered on socketFd only while the transport thread waits
};

TcpLink::TcpLink(asio::io_context& context, const TransportOptions& options, ILinkOwner& owner,
                 std::shared_ptr<SharedOutput> allQueued)
    : context(context), sockets(std::make_unique<Sockets>(context)), options(options), owner(owner),
      holdsForWait(owner.linkMaySendWithWait(*this)), allQueued(std::move(allQueued)) {
    if (this->allQueued) ++this->allQueued->links;
    openedAt = ZorvGetSystemTicks();
    lastHeard = heardAt = lastSent = openedAt;
}

TcpLink::~TcpLink() {
    {
        MutexLock lock(readMutex);
        uncountPayload();
    }
    if (allQueued && !closed.load()) --allQueued->links;
    // No wait may send its frame (nor call it back) from now on.
    ZorvForgetWaitSend(&ringSend);
    // The watcher only borrows the descriptor.
    if (sockets->watcher.is_open()) sockets->watcher.release();
    if (socketFd >= 0) ::close(socketFd);
}

void TcpLink::notePeer(const std::string& address, std::uint16_t port) {
    asio::error_code error;
    const auto remote = sockets->socket.remote_endpoint(error);
    if (!error) {
        remoteAddress = remote.address().to_string();
        remotePort = remote.port();
        remoteLocal = isThisMachine(remote.address());
        return;
    }
    remoteAddress = address;
    remotePort = port;
    const auto given = asio::ip::make_address(address, error);
    remoteLocal = !error && isThisMachine(given);
}

bool TcpLink::takeDescriptor() {
    asio::error_code error;
    sockets->socket.set_option(asio::ip::tcp::no_delay(true), error);
    const int fd = sockets->socket.release(error);
    if (error || fd < 0) {
        closeHere("no descriptor: " + error.message());
        return false;
    }
    socketFd = fd;
    if (const int unsent = static_cast<int>(options.socketUnsentBytes); unsent > 0)
        ::setsockopt(fd, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &unsent, sizeof unsent);
    // Nothing reads yet (readFd is set later): the times are this thread's.
    openedAt = ZorvGetSystemTicks();
    lastHeard = lastSent = openedAt;
    return true;
}

void TcpLink::startAccepted(int fd, const std::string& address, std::uint16_t port) {
    acceptedSide = true;
    remoteAddress = address;
    remotePort = port;
    sockaddr_storage local{};
    socklen_t length = sizeof(local);
    asio::error_code error;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        ::close(fd);
        closeHere(std::string("no descriptor: ") + std::strerror(errno));
        return;
    }
    sockets->socket.assign(local.ss_family == AF_INET6 ? asio::ip::tcp::v6() : asio::ip::tcp::v4(), fd,
                           error);
    if (error) {
        ::close(fd);
        closeHere("no descriptor: " + error.message());
        return;
    }
    notePeer(address, port);
    if (!takeDescriptor()) return;
    startSending();
}

void TcpLink::startConnect(const std::string& address, std::uint16_t port) {
    asio::error_code parseError;
    const asio::ip::tcp::endpoint target(asio::ip::make_address(address, parseError), port);
    if (parseError) {
        remoteAddress = address;
        remotePort = port;
        connectFailed = true;
        closeHere("connect failed: " + parseError.message());
        return;
    }
    remoteAddress = target.address().to_string();
    remotePort = target.port();
    remoteLocal = isThisMachine(target.address());
    openedAt = ZorvGetSystemTicks();
    lastHeard = lastSent = openedAt;
    sockets->socket.async_connect(target, [self = shared_from_this()](const asio::error_code& error) {
        if (self->closed) return;
        if (error) {
            self->connectFailed = true;
            self->closeHere("connect failed: " + error.message());
            return;
        }
        if (self->takeDescriptor()) self->startSending();
    });
}

void TcpLink::startSending() {
    {
        // The hello goes before the frames that waited for the connection.
        MutexLock lock(writeMutex);
        if (closed) return;
        const auto hello = helloBytes();
        countQueued(static_cast<std::int64_t>(hello.size() + kQueuedFrameOverhead));
        writeQueue.push_front(
            {std::make_shared<const std::vector<std::uint8_t>>(hello.begin(), hello.end())});
        waitingFrames = 0;
        connected = true;
        if (!writeNextLocked()) {
            const std::string why = writeError.empty() ? finishReason : writeError;
            lock.unlock();
            closeHere(why);
            return;
        }
    }
    {
        MutexLock lock(readMutex);
        readBuffer.resize(readChunk());
    }
    readFd = socketFd;
    owner.linkReading(*this);
    watch();
}

std::string TcpLink::ensureWatcher() {
    if (sockets->watcher.is_open()) return {};
    asio::error_code error;
    sockets->watcher.assign(socketFd, error);
    if (!error) return {};
    return "cannot watch the socket: " + error.message();
}

void TcpLink::watch() {
    if (closed || socketFd < 0) return;
    const bool wantRead = !mainWatching && !readEnded && !paused && !awaitsSubscription && !awaitsRoom &&
                          (!readHeld() || dropsWhileHeld());
    if (!wantRead) {
        // Registered, the descriptor would wake this thread for every byte the main thread reads.
        if (!awaitingRead && !awaitingWrite && sockets->watcher.is_open()) sockets->watcher.release();
        return;
    }
    if (awaitingRead) return;
    if (const std::string failed = ensureWatcher(); !failed.empty()) {
        closeHere(failed);
        return;
    }
    awaitingRead = true;
    // Registering the descriptor, or a wait on a descriptor with none queued (which re-registers it),
    // reports input already there: nothing that came meanwhile is missed.
    sockets->watcher.async_wait(
        asio::posix::descriptor_base::wait_read,
        [self = shared_from_this()](const asio::error_code& error) { self->inputArrived(error); });
}

bool TcpLink::awaitDrainLocked() {
    if (awaitingWrite) return true;
    if (std::string failed = ensureWatcher(); !failed.empty()) {
        writeError = std::move(failed);
        return false;
    }
    awaitingWrite = true;
    sockets->watcher.async_wait(
        asio::posix::descriptor_base::wait_write,
        [self = shared_from_this()](const asio::error_code& error) { self->outputDrained(error); });
    return true;
}

void TcpLink::inputArrived(const std::error_code& error) {
    awaitingRead = false;
    if (closed) return;
    if (error) {
        closeHere("read failed: " + error.message());
        return;
    }
    // The main thread reads it itself: racing it for the read lock would only make it wait.
    if (!mainWatching) {
        std::string ended;
        {
            MutexLock lock(readMutex);
            if (const char* why = readLocked(false)) ended = why;
        }
        if (!ended.empty()) {
            closeHere(ended);
            return;
        }
    }
    watch();
}

void TcpLink::outputDrained(const std::error_code& error) {
    awaitingWrite = false;
    if (closed) return;
    MutexLock lock(writeMutex);
    if (closed) return;
    if (error) {
        const std::string why = "write failed: " + error.message();
        lock.unlock();
        closeHere(why);
        return;
    }
    writeBlocked = false;
    if (!writeNextLocked()) {
        const std::string why = writeError.empty() ? finishReason : writeError;
        lock.unlock();
        closeHere(why);
        return;
    }
    lock.unlock();
    watch();
}

void TcpLink::setMainWatching(bool watching) {
    // The waiting thread alone writes both: plain stores, no read-modify-write.
    if (watching) ++mainWatches;
    mainWatching.store(watching);
}

void TcpLink::close(const std::string& reason) {
    if (closed) return;
    asio::post(context, [self = shared_from_this(), reason] { self->closeHere(reason); });
}

void TcpLink::finish(const std::string& reason) {
    asio::post(context, [self = shared_from_this(), reason] {
        if (self->closed) return;
        self->finishing = true;
        self->finishReason = reason;
        if (!self->connected) {
            self->closeHere(reason);
            return;
        }
        self->writeNext();
    });
}

void TcpLink::closeHere(const std::string& reason) {
    std::deque<Outgoing> dropped;
    MutexLock lock(writeMutex);
    const bool now = shutLocked(dropped);
    lock.unlock();
    if (!now) return;
    if (!dropped.empty()) {
        auto output = std::make_shared<DroppedOutput>();
        output->frames.swap(dropped);
        output->bytes = queued.load(); // what it held as it closed (its count stays)
        output->freedTo = allQueued;
        freeBySlices(context, std::move(output));
    }
    owner.linkClosed(*this, reason, connectFailed);
    // A frame it was reading never ends: its bytes go now, not with the link, which others may hold a
    // while yet.
    MutexLock readLock(readMutex);
    if (!bufferLent) dropPartialFrameLocked();
}

void TcpLink::freeBySlices(asio::io_context& context, std::shared_ptr<DroppedOutput> dropped) {
    // A backlog of a peer that does not read holds some ten thousand small frames, whose freeing takes
    // this thread tens of milliseconds (their memory came from the main thread's heap, which that thread
    // keeps busy meanwhile): every other link's reads and writes would wait for it.
    constexpr std::size_t kFramesAtOnce = 256;
    std::deque<Outgoing>& frames = dropped->frames;
    for (std::size_t freed = 0; freed < kFramesAtOnce && !frames.empty(); ++freed)
        frames.pop_front();
    if (frames.empty()) {
        // Freed among blocks still in use, their pages stay with the heap until it is trimmed.
        if (dropped->freedTo) dropped->freedTo->trimmer.freed(dropped->bytes);
        return;
    }
    asio::post(context, [&context, dropped = std::move(dropped)]() mutable {
        freeBySlices(context, std::move(dropped));
    });
}

bool TcpLink::shutLocked(std::deque<Outgoing>& dropped) {
    if (closed.exchange(true)) return false;
    // A frame no wait has taken up never goes out; one under way ends on the shut socket.
    if (ringPending && ZorvTakeBackWaitSend(&ringSend)) ringPending = false;
    // Nothing more is written: what waits leaves the count of all links.
    if (allQueued) {
        allQueued->queued -= queued.load();
        --allQueued->links;
    }
    // Its frames go now rather than with the link, freed without the lock (a sender meanwhile must not
    // wait for them) a slice at a time; once they are, the set's trimmer gives their pages back.
    dropped.swap(writeQueue);
    latestValues.clear();
    if (socketFd >= 0) {
        // Shut down, not closed: the main thread may be about to read the descriptor, which must not
        // become another socket's meanwhile. It closes with the link.
        ::shutdown(socketFd, SHUT_RDWR);
        if (sockets->watcher.is_open()) sockets->watcher.release(); // its waits end as aborted
    } else {
        asio::error_code ignored;
        sockets->socket.close(ignored); // a connect under way ends
    }
    return true;
}

std::int64_t TcpLink::tick() {
    constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();
    if (closed) return kNever;
    const std::int64_t now = ZorvGetSystemTicks();
    // A clock set back (a test's fake clock) restarts the counts rather than closing at once.
    const bool setBack = now < openedAt || now < lastHeard.load();
    if (setBack) openedAt = lastSent = now;
    if (lastSent > now) lastSent = now; // a send from another thread meanwhile
    // A paused or held link, or one waiting for room, waits for this process, not for the peer: its times
    // restart too.
    const std::int64_t holdEnd = holdEnds();
    bool restartLeft = false;
    if (setBack || paused || awaitsRoom || holdEnd != 0) [[unlikely]]
        restartLeft = !restartReadTimes(now);
    if (!connected) {
        if (now - openedAt >= options.linkTimeoutMs) {
            connectFailed = true;
            closeHere("connect timed out");
            return kNever;
        }
        // Once connected, its hello and keep-alive deadlines start then (it asks for a pass).
        return openedAt + options.linkTimeoutMs;
    }
    // The main thread reads while it waits; when it has not waited since the last pass it is busy, or
    // never waits here, and this thread reads meanwhile.
    const std::uint64_t watches = mainWatches;
    const bool mainWaited = watches != watchesAtTick;
    watchesAtTick = watches;
    std::string late;
    std::int64_t next = kNever;
    // Judged by the times the reader leaves in atomics, without the read side: each is the one it set
    // last, and none makes a link late that was not as it set it.
    const bool hello = helloReceived.load();
    const std::int64_t heard = lastHeard.load();
    const std::int64_t stall = stallAt.load();
    // A peer that only keeps its link alive holds a place others may need: keep-alives do not extend this.
    const bool mustSubscribe = acceptedSide.load() && !subscribed.load();
    if (!hello && now - openedAt >= options.helloTimeoutMs) {
        late = "no hello in time";
    } else if (mustSubscribe && now - openedAt >= options.subscribeTimeoutMs) {
        late = "no subscription in time";
    } else {
        // Any byte counts as life, but not as progress: a frame must end in its own time.
        if (now >= stall || now - heard >= options.linkTimeoutMs)
            late = stall != kNoStall ? "stalled inside a frame" : "silent for too long";
        next = std::min(heard + options.linkTimeoutMs, stall);
        if (!hello) next = std::min(next, openedAt + options.helloTimeoutMs);
        if (mustSubscribe) next = std::min(next, openedAt + options.subscribeTimeoutMs);
        // The main thread's wait had the read side: its times restart at a pass soon after.
        if (restartLeft) next = std::min(next, now + kRestartLookMs);
    }
    // Output that waits and does not move: the peer does not read. One that still sends (its keep-alives)
    // only pauses, with its queue held to one value of each parameter: it has until its output has waited
    // outputPauseMs, a few bytes taken meanwhile or not (a socket that does not read takes some now and
    // then, as the system compacts what it holds). The line tells whether it read meanwhile.
    if (late.empty() && queued.load() > 0) {
        const std::int64_t waits = outputWaitsSince.load();
        const std::int64_t moved = outputMovedAt();
        const std::int64_t due =
            std::min(std::max(moved, heard) + options.outputStallMs, waits + options.outputPauseMs);
        // What the socket takes once the output has waited outputStallMs, its peer read: until then the
        // system's buffers fill, and the window the peer offers grows, whether it reads or not.
        const std::int64_t check = waits + options.outputStallMs;
        if (checkedWait.load() != waits) {
            if (now >= check) {
                sentAtCheck = sentBytes.load();
                checkedWait = waits;
            } else {
                next = std::min(next, check);
            }
        }
        if (now >= due)
            late = stallReason();
        else
            next = std::min(next, due);
    }
    if (!late.empty()) {
        closeHere(late);
        return kNever;
    }
    if (holdEnd != 0) {
        holding = true;
        next = std::min(next, holdEnd);
    } else if (holding) {
        // Its address's hold ended: both threads read it again.
        holding = false;
        owner.linkReading(*this);
        watch();
    }
    if (!mainWaited) {
        watch();
        // The main thread left its loop with a frame for its next wait: it goes out from here.
        takeBackRingSend();
    } else if (largeFrame || (holdEnd != 0 && dropsWhileHeld())) {
        watch(); // the rest of a large frame, or what a held stranger sends, is this thread's to read
    }
    if (finishing) return next;
    if (now - lastSent < options.keepAliveMs) return std::min(next, lastSent + options.keepAliveMs);
    MutexLock lock(writeMutex);
    if (closed) return kNever;
    // Output waits: once it drains, a keep-alive is due a full interval later at the latest.
    if (writeBlocked || ringPending || !writeQueue.empty()) return std::min(next, now + options.keepAliveMs);
    lastSent = now;
    // Made for each keep-alive: a static frame goes with the process's statics at exit, perhaps while this
    // thread still writes it.
    const auto keepAlive = std::make_shared<const std::vector<std::uint8_t>>(kFrameLengthSize, 0);
    countQueued(static_cast<std::int64_t>(keepAlive->size() + kQueuedFrameOverhead));
    enqueueLocked(keepAlive);
    if (writeError.empty()) return std::min(next, now + options.keepAliveMs);
    const std::string why = writeError;
    lock.unlock();
    closeHere(why);
    return kNever;
}

} // namespace tz::trunnel
