#include "platform/trunnel/TcpLink.h"

#include "platform/system/SystemTicks.h"
#include "platform/trunnel/NetworkManager.h"

#include <asio.hpp>

#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <thread>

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

// ---- The link ----

namespace {
constexpr std::size_t kReadChunk = 64 * 1024;
/** Larger frames are written at once: a wait's send is a copy. */
constexpr std::size_t kMostRingFrameBytes = 16 * 1024;
/** At most this many buffers per read (1 MiB): enough for a main thread that waits once a frame. */
constexpr std::size_t kReadBuffersAtOnce = 16;
/** A frame has the link time-out plus a millisecond per KiB (about 1 MiB/s) from its length word to its
    last byte: a peer that trickles bytes cannot hold a partial frame for ever. */
constexpr std::uint32_t kFrameBytesPerMs = 1024;
/** How long no other thread must have taken a link's write lock before the write side is biased to the
    waiting thread again: ending a bias costs the other thread a heavy fence. */
constexpr std::int64_t kBiasAfterOthersMs = 20;
/** How soon tick looks again when the main thread's wait kept it from restarting a link's times. */
constexpr std::int64_t kRestartLookMs = 10;
} // namespace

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
        LinkLock lock(writeMutex);
        unbiasLocked();
        if (closed) return;
        const auto hello = helloBytes();
        countQueued(static_cast<std::int64_t>(hello.size()));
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
        LinkLock lock(readMutex);
        readBuffer.resize(kReadChunk);
    }
    readFd = socketFd;
    owner.linkReading(*this);
    watch();
}

TcpLink::SendResult TcpLink::send(std::shared_ptr<const std::vector<std::uint8_t>> frame) {
    if (!frame) return SendResult::closed;
    const std::uint8_t* data = frame->data();
    const std::size_t size = frame->size();
    return sendFrame(data, size, std::move(frame));
}

TcpLink::SendResult TcpLink::sendFrame(const std::uint8_t* data, std::size_t size,
                                       std::shared_ptr<const std::vector<std::uint8_t>> owned) {
    // On the thread that waits in a ring, frames go out in the system call that begins its next wait: one
    // call where a send and a wait took two.
    // The time of such a send is that of the link's last read, which mostly came just before it (a
    // request answered): it only counts towards a keep-alive, and a time before the send's can only bring
    // one early, never let the peer's time-out pass.
    std::int64_t now = 0;
    bool mayHold = false;
    if (holdsForWait && size <= kMostRingFrameBytes && ZorvMaySendWithNextWait()) {
        now = heardAt.load(std::memory_order_relaxed);
        mayHold = true;
    }
    LinkLock lock(writeMutex);
    unbiasLocked();
    if (closed) return SendResult::closed;
    // The frames already waiting keep their place; the new one is refused.
    if (!connected && waitingFrames >= options.pendingFramesCap) return SendResult::waitingFull;
    bool joining = false; // this frame joins the one held for the next wait
    if (ringHeldLocked()) {
        if (ZorvTakeBackWaitSend(&ringSend)) {
            // No wait has taken it up: the waiting thread adds this frame to it; another thread's goes
            // after it, both from the transport thread.
            ringPending = false;
            joining = mayHold && ringFrame.size() + size <= kMostRingFrameBytes && writeQueue.empty();
            if (!joining) queueRingFrameLocked();
        } else {
            // A wait makes it now: its end lets the transport thread write what comes meanwhile, and is
            // asked to come soon (unless it sent it whole meanwhile).
            awaitRingLocked();
        }
    }
    // A link whose output already waits does not read fast enough; one that writes at once never is.
    const bool backedUp = !connected || writeBlocked || ringPending || !writeQueue.empty();
    std::size_t offset = 0;
    if (backedUp) {
        countQueuedLink(static_cast<std::int64_t>(size));
        const std::uint64_t total = queued.load(std::memory_order_relaxed);
        const std::uint64_t all = allQueued ? allQueued->queued.fetch_add(size) + size : 0;
        if (total > options.linkQueueCap ||
            (allQueued && all > allQueued->cap(options) && total > allQueued->share(options))) {
            lock.unlock();
            close(total > options.linkQueueCap ? "output queue over its cap"
                                               : "output of all links over their cap");
            return SendResult::closed;
        }
        if (!connected) ++waitingFrames;
    } else {
        // Nothing waits before it: write what the socket takes now, and count only what is left (the
        // counts change under this lock alone). An error is left to the transport thread's write, which
        // reports it.
        if (queued.load() + size > options.linkQueueCap) {
            lock.unlock();
            close("output queue over its cap");
            return SendResult::closed;
        }
        if (mayHold) {
            // Mostly a frame of its own: copied over the last one, in place.
            if (joining)
                ringFrame.insert(ringFrame.end(), data, data + size);
            else
                ringFrame.assign(data, data + size);
            if (now > lastSent.load(std::memory_order_relaxed))
                lastSent.store(now, std::memory_order_relaxed);
            if (ZorvSendWithNextWait(socketFd, ringFrame.data(), ringFrame.size(), &ringSend)) {
                ringPending = true;
                lock.unlock();
                owner.linkHeldForWait(*this);
                return SendResult::taken;
            }
            // Not held after all (the wait holds as many as it takes): the transport thread writes it.
            queueRingFrameLocked(0, false);
            kickLocked();
            return SendResult::taken;
        }
        const ssize_t done = ::send(socketFd, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (done > 0) {
            offset = static_cast<std::size_t>(done);
            lastSent = ZorvGetCoarseSystemTicks();
            if (offset == size) return SendResult::taken;
        }
        countQueued(static_cast<std::int64_t>(size - offset));
    }
    if (!owned) {
        // The caller keeps its bytes: what waits is a copy of the rest.
        owned = std::make_shared<const std::vector<std::uint8_t>>(data + offset, data + size);
        offset = 0;
    }
    writeQueue.push_back({std::move(owned), offset});
    if (connected) kickLocked();
    return SendResult::taken;
}

[[gnu::hot]] TcpLink::SendResult TcpLink::sendRecord(const OutgoingRecord& outgoing) {
    const std::size_t size = frameSize(outgoing.size, outgoing.bodyLength);
    if (size > kMostRecordFrame) return SendResult::closed;
    // Mostly the frame goes with the next wait, nothing waiting before it: it is made in ringFrame, over
    // the last one (mostly of the same size). Anything else is sendFrame's, with the frame made here.
    if (holdsForWait && ZorvMaySendWithNextWait()) {
        const std::int64_t now = heardAt.load(std::memory_order_relaxed);
        bool held = false;
        if (enterBiased()) [[likely]] {
            held = holdRecordBiased(outgoing, size, now);
            leaveBiased();
        } else {
            LinkLock lock(writeMutex);
            unbiasLocked();
            // The one thread that holds frames for its ring, and so the only one that opens windows.
            biasThread = std::this_thread::get_id();
            held = holdRecordLocked(outgoing, size, now);
            if (held) mayBiasLocked();
        }
        if (held) {
            owner.linkHeldForWait(*this);
            return SendResult::taken;
        }
    }
    return sendRecordMade(outgoing, size);
}

inline bool TcpLink::holdRecordBiased(const OutgoingRecord& outgoing, std::size_t size, std::int64_t now) {
    // The window gives this thread the write side as the lock would.
    writeMutex.heldByOtherRight();
    return holdRecordLocked(outgoing, size, now);
}

inline bool TcpLink::holdRecordLocked(const OutgoingRecord& outgoing, std::size_t size, std::int64_t now) {
    if (closed || !connected || writeBlocked || ringHeldLocked() || !writeQueue.empty() ||
        queued.load() + size > options.linkQueueCap)
        return false;
    if (ringFrame.size() != size) ringFrame.resize(size);
    encodeRecordFrameInto(ringFrame.data(), outgoing);
    const bool held = ringPending = ZorvSendWithNextWait(socketFd, ringFrame.data(), size, &ringSend);
    // As in sendFrame: the time of the link's last read.
    if (held && now > lastSent.load(std::memory_order_relaxed))
        lastSent.store(now, std::memory_order_relaxed);
    return held;
}

void TcpLink::unbiasLocked() {
    const bool waitingThread = std::this_thread::get_id() == biasThread;
    if (!waitingThread) othersLockedAt = ZorvGetCoarseSystemTicks();
    if (!writeBiased.load(std::memory_order_relaxed)) [[likely]]
        return;
    writeBiased.store(false, std::memory_order_relaxed);
    // The waiting thread opens no window while it holds the lock.
    if (waitingThread) return;
    ZorvHeavyFence();
    // A window under way is a few dozen instructions that take no lock.
    while (biasedWriting.load(std::memory_order_acquire))
        std::this_thread::yield();
}

void TcpLink::mayBiasLocked() {
    if (writeBiased.load(std::memory_order_relaxed) || closed || !connected || writeBlocked || kickPosted ||
        !writeQueue.empty() || writeAfterRing.load(std::memory_order_relaxed) ||
        ZorvGetCoarseSystemTicks() - othersLockedAt < kBiasAfterOthersMs)
        return;
    ZorvReadyAsymmetricFence();
    writeBiased.store(true, std::memory_order_relaxed);
}

TcpLink::SendResult TcpLink::sendRecordMade(const OutgoingRecord& outgoing, std::size_t size) {
    std::uint8_t frame[kMostRecordFrame];
    encodeRecordFrameInto(frame, outgoing);
    return sendFrame(frame, size, {});
}

void TcpLink::kickLocked() {
    if (writeBlocked || ringHeldLocked() || kickPosted) return;
    // A wait's report may come while the link goes (its destructor waits for it): nothing is written then.
    std::shared_ptr<TcpLink> self = weak_from_this().lock();
    if (!self) return;
    kickPosted = true;
    asio::post(context, [self = std::move(self)] {
        {
            LinkLock guard(self->writeMutex);
            self->unbiasLocked();
            self->kickPosted = false;
        }
        self->writeNext();
    });
}

[[gnu::hot]] bool TcpLink::ringHeldLocked() {
    if (ringPending && ringOver.load(std::memory_order_acquire)) [[unlikely]] {
        ringPending = false;
        ringOver.store(false, std::memory_order_relaxed);
    }
    return ringPending;
}

void TcpLink::awaitRingLocked() {
    // Against ringSendDone's way without the lock: this says a write waits, then looks whether the frame
    // went out whole; that says it went out whole, then looks whether a write waits (all four sequentially
    // consistent). Either this sees it over, or that sees the write waiting and takes the lock.
    writeAfterRing.store(true);
    if (!ringOver.load()) {
        ZorvWakeMainThread();
        return;
    }
    ringPending = false;
    ringOver.store(false, std::memory_order_relaxed);
    writeAfterRing.store(false, std::memory_order_relaxed);
}

[[gnu::hot]] void TcpLink::ringSendDone(std::ptrdiff_t result) {
    // Biased: the frame this thread held is its own to end, as under the lock.
    if (enterBiased()) [[likely]] {
        const bool over = ringSendDoneBiased(result);
        leaveBiased();
        if (over) [[likely]]
            return;
    }
    // Mostly the frame went out whole and nothing waits for it: that is said without the lock, and the
    // next holder of the lock takes it as over (ringHeldLocked). While a wait has the frame nobody else
    // changes it (only a take-back, which fails now, or the end of it, lets another at it).
    if (result > 0 && static_cast<std::size_t>(result) == ringFrame.size()) [[likely]] {
        ringOver.store(true);
        if (!writeAfterRing.load()) [[likely]]
            return;
    }
    LinkLock lock(writeMutex);
    unbiasLocked();
    if (!ringPending) return;
    ringPending = false;
    ringOver.store(false, std::memory_order_relaxed);
    if (closed) return;
    const std::size_t sent = result > 0 ? std::min(static_cast<std::size_t>(result), ringFrame.size()) : 0;
    // Mostly all of it went out, and nothing waited for it.
    if (sent < ringFrame.size() || writeAfterRing.load(std::memory_order_relaxed) || !writeQueue.empty())
        ringSendRest(sent);
}

inline bool TcpLink::ringSendDoneBiased(std::ptrdiff_t result) {
    writeMutex.heldByOtherRight();
    if (result <= 0 || static_cast<std::size_t>(result) != ringFrame.size()) return false;
    ringPending = false;
    return true;
}

void TcpLink::ringSendRest(std::size_t sent) {
    // The rest goes first, from the transport thread, which also reports a failed write.
    if (sent < ringFrame.size()) queueRingFrameLocked(sent);
    if (writeAfterRing.load(std::memory_order_relaxed) || !writeQueue.empty()) kickLocked();
    writeAfterRing.store(false, std::memory_order_relaxed);
}

void TcpLink::queueRingFrameLocked(std::size_t from, bool first) {
    // Held for a wait it was not counted as queued; from here on it waits as any other frame.
    auto rest = std::make_shared<const std::vector<std::uint8_t>>(
        ringFrame.begin() + static_cast<std::ptrdiff_t>(from), ringFrame.end());
    countQueued(static_cast<std::int64_t>(rest->size()));
    if (first)
        writeQueue.push_front({std::move(rest)});
    else
        writeQueue.push_back({std::move(rest)});
}

void TcpLink::takeBackRingSend() {
    {
        LinkLock lock(writeMutex);
        unbiasLocked();
        // One a wait took up went out as it began; that wait's end reports it.
        if (!ringHeldLocked() || !ZorvTakeBackWaitSend(&ringSend)) return;
        ringPending = false;
        queueRingFrameLocked();
    }
    writeNext();
}

void TcpLink::enqueueLocked(std::shared_ptr<const std::vector<std::uint8_t>> frame) {
    writeQueue.push_back({std::move(frame)});
    if (connected) writeNextLocked();
}

void TcpLink::writeNext() {
    LinkLock lock(writeMutex);
    unbiasLocked();
    if (writeNextLocked()) return;
    const std::string why = writeError.empty() ? finishReason : writeError;
    lock.unlock();
    closeHere(why);
}

bool TcpLink::writeNextLocked() {
    if (writeBlocked || closed) return true;
    if (ringHeldLocked()) {
        if (ZorvTakeBackWaitSend(&ringSend)) {
            // No wait has taken it up: it goes first, from here.
            ringPending = false;
            queueRingFrameLocked();
        } else {
            // A wait makes it now, and is asked to end soon: its end writes the rest (unless it sent it
            // whole meanwhile: this writes on).
            awaitRingLocked();
            if (ringPending) return true;
        }
    }
    constexpr std::size_t kMostBuffers = 64;
    while (!writeQueue.empty()) {
        // A gathering write of what is queued.
        iovec buffers[kMostBuffers];
        std::size_t count = 0;
        for (auto it = writeQueue.begin(); it != writeQueue.end() && count < kMostBuffers; ++it, ++count) {
            buffers[count].iov_base = const_cast<std::uint8_t*>(it->frame->data() + it->offset);
            buffers[count].iov_len = it->frame->size() - it->offset;
        }
        msghdr message{};
        message.msg_iov = buffers;
        message.msg_iovlen = count;
        const ssize_t done = ::sendmsg(socketFd, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (done < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                writeError = std::string("write failed: ") + std::strerror(errno);
                return false;
            }
            // The socket is full: this thread writes the rest once it drains.
            writeBlocked = true;
            return awaitDrainLocked();
        }
        lastSent = ZorvGetCoarseSystemTicks();
        auto left = static_cast<std::size_t>(done);
        countQueued(-static_cast<std::int64_t>(std::min<std::uint64_t>(queued.load(), left)));
        while (left > 0) {
            Outgoing& first = writeQueue.front();
            const std::size_t rest = first.frame->size() - first.offset;
            if (left < rest) {
                first.offset += left;
                break;
            }
            left -= rest;
            writeQueue.pop_front();
        }
    }
    if (finishing) orderly = true;
    return !finishing;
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
    const bool wantRead = !mainWatching && !readEnded && !paused;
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
            LinkLock lock(readMutex);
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
    LinkLock lock(writeMutex);
    unbiasLocked();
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
    if (watching)
        mainWatches.store(mainWatches.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    mainWatching.store(watching, std::memory_order_release);
}

std::uint8_t* TcpLink::lendAfterReader(std::size_t& size) {
    // That reader is at it: the lock waits for it, as a reader of this thread would.
    bufferLent.store(false);
    LinkLock lock(readMutex);
    if (readFd < 0 || closed || readEnded || paused) return nullptr;
    bufferLent.store(true);
    size = readBuffer.size();
    return readBuffer.data();
}

[[gnu::hot]] void TcpLink::readLent(std::ptrdiff_t result) {
    // The lend gave this thread the read side, without the lock: the lend's mark came before its look for
    // a reader of another thread (lentBuffer, after the caller's fence, or lendReadBuffer), and such a
    // reader says it reads before it looks at the mark, so it backs off until the release store below.
    readMutex.heldByOtherRight();
    const char* ended = nullptr;
    // Nothing came: the socket was empty a moment ago, no need to look again.
    if (result != -ECANCELED && result != -EAGAIN) [[likely]] {
        // This thread's wait read alone: the lend's checks held until now.
        const int fd = readFd.load(std::memory_order_relaxed);
        if (fd >= 0 && !closed && !readEnded && !paused) [[likely]] {
            readerWaits = true;
            if (result > 0) {
                // Mostly the wait read all there was, less than the buffer: handed on from here.
                ended = consumeRead(static_cast<std::size_t>(result));
                if (ended)
                    readEnded = true;
                else if (!paused && static_cast<std::size_t>(result) == readBuffer.size())
                    ended = readMore(fd);
            } else {
                ended = readLockedBody(fd, result);
            }
            readerWaits = false;
        }
    }
    bufferLent.store(false, std::memory_order_release);
    // Reading ended: the reason (a text of its own, or endReason) stays as it is, nobody reads any more.
    if (ended) close(ended);
}

void TcpLink::readAvailable(bool inMainWait) {
    std::string ended;
    {
        LinkLock lock(readMutex);
        if (const char* why = readLocked(inMainWait)) ended = why;
    }
    // Closing belongs to the transport thread.
    if (!ended.empty()) close(ended);
}

const char* TcpLink::readLocked(bool inMainWait) {
    // The descriptor stays open while the link lives (closing only shuts it down), so it is never
    // another socket's by now.
    const int fd = readFd;
    if (fd < 0 || closed || readEnded || paused) return nullptr;
    const char* ended = nullptr;
    if (inMainWait) {
        // The main thread lends only from its own waits: the lend it finds is one of a wait that fell
        // back to polling, which still has the buffer.
        if (bufferLent.load(std::memory_order_relaxed)) return nullptr;
        readerWaits = true;
        ended = readLockedBody(fd, kNothingLent);
        readerWaits = false;
        return ended;
    }
    // Another thread's reader says it reads, then looks at the lend; the lend is marked, then looks for a
    // reader (lendReadBuffer): either this sees the lend and touches nothing of the read side, or the
    // lend waits for this read (lendAfterReader).
    reading.store(true);
    if (!bufferLent.load()) ended = readLockedBody(fd, kNothingLent);
    reading.store(false);
    return ended;
}

inline const char* TcpLink::readLockedBody(int fd, std::ptrdiff_t lent) {
    // A bounded number of buffers: a peer sending faster than it is parsed must not hold the reading
    // thread (nor the read lock the tick needs). What is left is seen by the next wait of either thread.
    const char* ended = nullptr;
    for (std::size_t buffers = 0; buffers < kReadBuffersAtOnce;) {
        ssize_t count = 0;
        if (lent != kNothingLent) {
            count = lent >= 0 ? lent : -1;
            if (lent < 0) errno = static_cast<int>(-lent);
            lent = kNothingLent;
        } else {
            count = ::recv(fd, readBuffer.data(), readBuffer.size(), MSG_DONTWAIT);
        }
        if (count > 0) {
            ended = consumeRead(static_cast<std::size_t>(count));
            // A short read took all there was.
            if (ended || paused || static_cast<std::size_t>(count) < readBuffer.size()) break;
            ++buffers;
            continue;
        }
        if (count == 0) {
            ended = "closed by the peer";
            // Between frames: whatever it sent is whole.
            if (!inPayload && lengthHave == 0 && helloReceived.load(std::memory_order_relaxed))
                orderly = true;
        } else if (errno == EINTR) {
            continue;
        } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
            ended = endReading(std::string("read failed: ") + std::strerror(errno));
        }
        break;
    }
    if (ended) readEnded = true;
    return ended;
}

const char* TcpLink::readMore(int fd) { return readLockedBody(fd, kNothingLent); }

inline const char* TcpLink::consumeRead(std::size_t count) {
    // The link's times span seconds: the clock as of the system's last tick serves, and costs a fraction of
    // an exact reading on every read.
    const std::int64_t now = ZorvGetCoarseSystemTicks();
    lastHeard.store(now, std::memory_order_relaxed);
    heardAt.store(now, std::memory_order_relaxed);
    // Written by the reader alone, under the read lock.
    receivedBytes.store(receivedBytes.load(std::memory_order_relaxed) + static_cast<std::uint64_t>(count),
                        std::memory_order_release);
    return consume(count, now);
}

const char* TcpLink::endReading(std::string why) {
    endReason = std::move(why);
    return endReason.c_str();
}

inline const char* TcpLink::consume(std::size_t count, std::int64_t now) {
    const std::uint8_t* data = readBuffer.data();
    if (helloReceived.load(std::memory_order_relaxed) && !inPayload && lengthHave == 0) {
        // Mostly the buffer holds whole frames from its start: each is handed on from there, without a
        // copy. The first that is not whole, or over the limit, is left to the loop below.
        while (count >= kFrameLengthSize) {
            const std::uint32_t length = readU32(data);
            if (length > count - kFrameLengthSize || length > options.frameLimit) break;
            data += kFrameLengthSize + length;
            count -= kFrameLengthSize + length;
            // A length of 0 is a keep-alive.
            if (length > 0 && !owner.linkFrame(*this, data - length, length)) paused = true;
        }
    }
    while (count > 0) {
        if (!helloReceived.load(std::memory_order_relaxed)) {
            const std::size_t take = std::min(count, kHelloSize - helloIn.size());
            helloIn.insert(helloIn.end(), data, data + take);
            data += take;
            count -= take;
            if (helloIn.size() < kHelloSize) return nullptr;
            if (!isValidHello(helloIn.data())) return "wrong hello";
            helloReceived.store(true, std::memory_order_relaxed);
            continue;
        }
        if (!inPayload) {
            if (lengthHave == 0 && count >= kFrameLengthSize) {
                // Mostly the length word is whole in the buffer: read from there.
                payloadLength = readU32(data);
                data += kFrameLengthSize;
                count -= kFrameLengthSize;
            } else {
                const std::size_t take = std::min(count, kFrameLengthSize - lengthHave);
                std::memcpy(lengthIn + lengthHave, data, take);
                lengthHave += take;
                data += take;
                count -= take;
                if (lengthHave < kFrameLengthSize) return nullptr;
                lengthHave = 0;
                payloadLength = readU32(lengthIn);
            }
            if (payloadLength == 0) continue; // keep-alive
            if (payloadLength > options.frameLimit)
                return endReading("frame of " + std::to_string(payloadLength) + " bytes over the limit");
            if (count >= payloadLength) {
                // The whole frame is in the buffer: handed on from there, without a copy.
                const std::uint8_t* frame = data;
                data += payloadLength;
                count -= payloadLength;
                if (!owner.linkFrame(*this, frame, payloadLength)) paused = true;
                continue;
            }
            inPayload = true;
            stallAt.store(now + frameDue(), std::memory_order_relaxed);
            payload.clear();
            continue;
        }
        const std::size_t take = std::min<std::size_t>(count, payloadLength - payload.size());
        payload.insert(payload.end(), data, data + take);
        data += take;
        count -= take;
        if (payload.size() < payloadLength) return nullptr;
        inPayload = false;
        stallAt.store(kNoStall, std::memory_order_relaxed);
        if (!owner.linkFrame(*this, payload.data(), payloadLength)) paused = true;
        if (payload.capacity() > kReadChunk) std::vector<std::uint8_t>().swap(payload);
    }
    return nullptr;
}

bool TcpLink::firstNote(unsigned kind) {
    const std::uint32_t bit = 1u << (kind % 32);
    if (notedKinds.fetch_or(bit) & bit) {
        ++heldBack;
        return false;
    }
    return true;
}

void TcpLink::resume() {
    asio::post(context, [self = shared_from_this()] {
        if (self->closed) return;
        {
            // Under the lock: a reader of another thread may have queued the frame that paused it and not
            // yet said so. The main thread's wait reads without it; its frames are resumed from that
            // thread once its read is over, and no link lends while paused.
            LinkLock lock(self->readMutex);
            if (!self->paused) return;
            self->paused = false;
            self->lastHeard.store(ZorvGetSystemTicks(), std::memory_order_relaxed);
        }
        self->owner.linkReading(*self);
        self->watch();
    });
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
    LinkLock lock(writeMutex);
    unbiasLocked();
    const bool now = shutLocked();
    lock.unlock();
    if (now) owner.linkClosed(*this, reason, connectFailed);
}

bool TcpLink::shutLocked() {
    if (closed.exchange(true)) return false;
    // A frame no wait has taken up never goes out; one under way ends on the shut socket.
    if (ringHeldLocked() && ZorvTakeBackWaitSend(&ringSend)) ringPending = false;
    // Nothing more is written: what waits leaves the count of all links.
    if (allQueued) {
        allQueued->queued -= queued.load();
        --allQueued->links;
    }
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

std::int64_t TcpLink::frameDue() const { return options.linkTimeoutMs + payloadLength / kFrameBytesPerMs; }

bool TcpLink::restartReadTimes(std::int64_t now) {
    // With the read side, as a reader of another thread takes it (readLocked): the lock, this says it
    // reads, then looks at the lend.
    LinkLock lock(readMutex);
    reading.store(true);
    const bool mayChange = !bufferLent.load();
    if (mayChange) {
        lastHeard.store(now, std::memory_order_relaxed);
        if (inPayload) stallAt.store(now + frameDue(), std::memory_order_relaxed);
    }
    reading.store(false);
    return mayChange;
}

std::int64_t TcpLink::tick() {
    constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();
    if (closed) return kNever;
    const std::int64_t now = ZorvGetSystemTicks();
    // A clock set back (a test's fake clock) restarts the counts rather than closing at once.
    const bool setBack = now < openedAt || now < lastHeard.load(std::memory_order_relaxed);
    if (setBack) openedAt = lastSent = now;
    if (lastSent > now) lastSent = now; // a send from another thread meanwhile
    // A paused link waits for this process, not for the peer: its times restart too.
    bool restartLeft = false;
    if (setBack || paused) [[unlikely]]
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
    const bool hello = helloReceived.load(std::memory_order_relaxed);
    const std::int64_t heard = lastHeard.load(std::memory_order_relaxed);
    const std::int64_t stall = stallAt.load(std::memory_order_relaxed);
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
    // Output that waits and does not move: the peer does not read.
    if (late.empty() && queued.load() > 0) {
        const std::int64_t moved = std::max(lastSent.load(), outputWaitsSince.load());
        if (now - moved >= options.outputStallMs)
            late = "output stalled: the peer does not read";
        else
            next = std::min(next, moved + options.outputStallMs);
    }
    if (!late.empty()) {
        closeHere(late);
        return kNever;
    }
    if (!mainWaited) {
        watch();
        // The main thread left its loop with a frame for its next wait: it goes out from here.
        takeBackRingSend();
    }
    if (finishing) return next;
    if (now - lastSent < options.keepAliveMs) return std::min(next, lastSent + options.keepAliveMs);
    LinkLock lock(writeMutex);
    unbiasLocked();
    if (closed) return kNever;
    // Output waits: once it drains, a keep-alive is due a full interval later at the latest.
    if (writeBlocked || ringHeldLocked() || !writeQueue.empty())
        return std::min(next, now + options.keepAliveMs);
    lastSent = now;
    static const auto keepAlive = std::make_shared<const std::vector<std::uint8_t>>(kFrameLengthSize, 0);
    countQueued(static_cast<std::int64_t>(keepAlive->size()));
    enqueueLocked(keepAlive);
    if (writeError.empty()) return std::min(next, now + options.keepAliveMs);
    const std::string why = writeError;
    lock.unlock();
    closeHere(why);
    return kNever;
}

} // namespace tz::trunnel
