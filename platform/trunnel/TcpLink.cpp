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

FrameVerdict checkFrame(const std::uint8_t* payload, std::uint32_t length) {
    if (length < static_cast<std::uint32_t>(kTrunnelHeaderSize)) return FrameVerdict::shorterThanHeader;
    const auto code = static_cast<std::int32_t>(readU32(payload));
    const auto size = static_cast<std::int32_t>(readU32(payload + 4));
    if (size < kTrunnelHeaderSize) return FrameVerdict::sizeWordBelowHeader;
    if (size > kTrunnelMaxRecordSize) return FrameVerdict::sizeWordOverLimit;
    if (static_cast<std::uint32_t>(size) > length) return FrameVerdict::sizeWordPastFrame;
    if (trunnelCodeHasBody(code) && size >= kTrunnelBodyRecordSize) {
        const std::uint64_t bodyLength = readU32(payload + kTrunnelBodyLengthOffset);
        if (static_cast<std::uint64_t>(size) + bodyLength != length) return FrameVerdict::bodyLengthMismatch;
        return FrameVerdict::ok;
    }
    if (static_cast<std::uint32_t>(size) != length) return FrameVerdict::bodyOnPlainCode;
    return FrameVerdict::ok;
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
    const auto recordSize = static_cast<std::size_t>(size);
    std::vector<std::uint8_t> frame(kFrameLengthSize + recordSize + bodyLength);
    writeU32(frame.data(), static_cast<std::uint32_t>(recordSize + bodyLength));
    std::memcpy(frame.data() + kFrameLengthSize, record, recordSize);
    if (trunnelCodeHasBody(static_cast<std::int32_t>(readU32(record))) && size >= kTrunnelBodyRecordSize) {
        // The address means nothing to the peer; it goes out as zero.
        std::memset(frame.data() + kFrameLengthSize + kTrunnelBodyAddressOffset, 0, sizeof(void*));
        if (bodyLength > 0) std::memcpy(frame.data() + kFrameLengthSize + recordSize, body, bodyLength);
    }
    return frame;
}

RebuiltRecord rebuildRecord(const std::uint8_t* payload, std::uint32_t length) {
    RebuiltRecord out;
    out.code = static_cast<std::int32_t>(readU32(payload));
    out.size = static_cast<std::int32_t>(readU32(payload + 4));
    const auto size = static_cast<std::size_t>(out.size);
    out.record = std::make_unique<std::byte[]>(size);
    std::memcpy(out.record.get(), payload, size);
    if (trunnelCodeHasBody(out.code) && out.size >= kTrunnelBodyRecordSize) {
        const std::byte* bodyAddress = nullptr;
        const std::size_t bodyLength = length - size;
        if (bodyLength > 0) {
            out.body = std::make_unique<std::byte[]>(bodyLength);
            std::memcpy(out.body.get(), payload + size, bodyLength);
            bodyAddress = out.body.get();
        }
        std::memcpy(out.record.get() + kTrunnelBodyAddressOffset, &bodyAddress, sizeof(bodyAddress));
    }
    return out;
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
/** At most this many buffers per read (1 MiB): enough for a main thread that waits once a frame. */
constexpr std::size_t kReadBuffersAtOnce = 16;
/** A frame has the link time-out plus a millisecond per KiB (about 1 MiB/s) from its length word to its
    last byte: a peer that trickles bytes cannot hold a partial frame for ever. */
constexpr std::uint32_t kFrameBytesPerMs = 1024;
} // namespace

/** The link's asio objects: the socket it accepts or connects with, and the watcher that borrows its
    descriptor once connected. */
struct TcpLink::Sockets {
    explicit Sockets(asio::io_context& context) : socket(context), watcher(context) {}
    asio::ip::tcp::socket socket;
    asio::posix::stream_descriptor watcher; // registered on fd_ only while the transport thread waits
};

TcpLink::TcpLink(asio::io_context& context, const TransportOptions& options, ILinkOwner& owner)
    : context_(context), sockets_(std::make_unique<Sockets>(context)), options_(options), owner_(owner) {
    openedAt_ = lastHeard_ = ZorvGetSystemTicks();
    lastSent_ = openedAt_;
}

TcpLink::~TcpLink() {
    // The watcher only borrows the descriptor.
    if (sockets_->watcher.is_open()) sockets_->watcher.release();
    if (fd_ >= 0) ::close(fd_);
}

void TcpLink::notePeer() {
    asio::error_code error;
    const auto remote = sockets_->socket.remote_endpoint(error);
    if (error) return;
    peerAddress_ = remote.address().to_string();
    peerPort_ = remote.port();
    peerLocal_ = isThisMachine(remote.address());
}

bool TcpLink::takeDescriptor() {
    asio::error_code error;
    sockets_->socket.set_option(asio::ip::tcp::no_delay(true), error);
    const int fd = sockets_->socket.release(error);
    if (error || fd < 0) {
        closeHere("no descriptor: " + error.message());
        return false;
    }
    fd_ = fd;
    openedAt_ = lastHeard_ = ZorvGetSystemTicks();
    lastSent_ = openedAt_;
    return true;
}

void TcpLink::startAccepted(int fd) {
    sockaddr_storage local{};
    socklen_t length = sizeof(local);
    asio::error_code error;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        ::close(fd);
        closeHere(std::string("no descriptor: ") + std::strerror(errno));
        return;
    }
    sockets_->socket.assign(local.ss_family == AF_INET6 ? asio::ip::tcp::v6() : asio::ip::tcp::v4(), fd,
                            error);
    if (error) {
        ::close(fd);
        closeHere("no descriptor: " + error.message());
        return;
    }
    notePeer();
    if (!takeDescriptor()) return;
    startSending();
}

void TcpLink::startConnect(const std::string& address, std::uint16_t port) {
    asio::error_code parseError;
    const asio::ip::tcp::endpoint target(asio::ip::make_address(address, parseError), port);
    if (parseError) {
        peerAddress_ = address;
        peerPort_ = port;
        connectFailed_ = true;
        closeHere("connect failed: " + parseError.message());
        return;
    }
    peerAddress_ = target.address().to_string();
    peerPort_ = target.port();
    peerLocal_ = isThisMachine(target.address());
    openedAt_ = lastHeard_ = ZorvGetSystemTicks();
    lastSent_ = openedAt_;
    sockets_->socket.async_connect(target, [self = shared_from_this()](const asio::error_code& error) {
        if (self->closed_) return;
        if (error) {
            self->connectFailed_ = true;
            self->closeHere("connect failed: " + error.message());
            return;
        }
        if (self->takeDescriptor()) self->startSending();
    });
}

void TcpLink::startSending() {
    {
        // The hello goes before the frames that waited for the connection.
        std::unique_lock lock(writeMutex_);
        if (closed_) return;
        const auto hello = helloBytes();
        queued_ += hello.size();
        writeQueue_.push_front(
            {std::make_shared<const std::vector<std::uint8_t>>(hello.begin(), hello.end())});
        waitingFrames_ = 0;
        connected_ = true;
        if (!writeNextLocked()) {
            closeLocked(lock, writeError_.empty() ? finishReason_ : writeError_);
            return;
        }
    }
    readBuffer_.resize(kReadChunk);
    readFd_ = fd_;
    owner_.linkReading(*this);
    watch();
}

TcpLink::SendResult TcpLink::send(std::shared_ptr<const std::vector<std::uint8_t>> frame) {
    if (!frame) return SendResult::closed;
    std::unique_lock lock(writeMutex_);
    if (closed_) return SendResult::closed;
    // The frames already waiting keep their place; the new one is refused.
    if (!connected_ && waitingFrames_ >= options_.pendingFramesCap) return SendResult::waitingFull;
    const std::uint64_t total = queued_.fetch_add(frame->size()) + frame->size();
    if (total > options_.linkQueueCap) {
        lock.unlock();
        close("output queue over its cap");
        return SendResult::closed;
    }
    if (!connected_) ++waitingFrames_;
    std::size_t offset = 0;
    if (connected_ && !writeBlocked_ && writeQueue_.empty()) {
        // Nothing waits before it: write what the socket takes now. An error is left to the transport
        // thread's write, which reports it.
        const ssize_t done = ::send(fd_, frame->data(), frame->size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (done > 0) {
            offset = static_cast<std::size_t>(done);
            queued_ -= offset;
            lastSent_ = ZorvGetSystemTicks();
            if (offset == frame->size()) return SendResult::taken;
        }
    }
    writeQueue_.push_back({std::move(frame), offset});
    if (connected_ && !writeBlocked_ && !kickPosted_) {
        kickPosted_ = true;
        asio::post(context_, [self = shared_from_this()] {
            {
                std::lock_guard guard(self->writeMutex_);
                self->kickPosted_ = false;
            }
            self->writeNext();
        });
    }
    return SendResult::taken;
}

void TcpLink::enqueueLocked(std::shared_ptr<const std::vector<std::uint8_t>> frame) {
    writeQueue_.push_back({std::move(frame)});
    if (connected_) writeNextLocked();
}

void TcpLink::writeNext() {
    std::unique_lock lock(writeMutex_);
    if (!writeNextLocked()) closeLocked(lock, writeError_.empty() ? finishReason_ : writeError_);
}

bool TcpLink::writeNextLocked() {
    if (writeBlocked_ || closed_) return true;
    constexpr std::size_t kMostBuffers = 64;
    while (!writeQueue_.empty()) {
        // A gathering write of what is queued.
        iovec buffers[kMostBuffers];
        std::size_t count = 0;
        for (auto it = writeQueue_.begin(); it != writeQueue_.end() && count < kMostBuffers; ++it, ++count) {
            buffers[count].iov_base = const_cast<std::uint8_t*>(it->frame->data() + it->offset);
            buffers[count].iov_len = it->frame->size() - it->offset;
        }
        msghdr message{};
        message.msg_iov = buffers;
        message.msg_iovlen = count;
        const ssize_t done = ::sendmsg(fd_, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (done < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                writeError_ = std::string("write failed: ") + std::strerror(errno);
                return false;
            }
            // The socket is full: this thread writes the rest once it drains.
            writeBlocked_ = true;
            return awaitDrainLocked();
        }
        lastSent_ = ZorvGetSystemTicks();
        auto left = static_cast<std::size_t>(done);
        queued_ -= std::min<std::uint64_t>(queued_.load(), left);
        while (left > 0) {
            Outgoing& first = writeQueue_.front();
            const std::size_t rest = first.frame->size() - first.offset;
            if (left < rest) {
                first.offset += left;
                break;
            }
            left -= rest;
            writeQueue_.pop_front();
        }
    }
    return !finishing_;
}

bool TcpLink::ensureWatcher() {
    if (sockets_->watcher.is_open()) return true;
    asio::error_code error;
    sockets_->watcher.assign(fd_, error);
    if (!error) return true;
    writeError_ = "cannot watch the socket: " + error.message();
    return false;
}

void TcpLink::watch() {
    if (closed_ || fd_ < 0) return;
    const bool wantRead = !mainWatching_ && !readEnded_ && !paused_;
    if (!wantRead) {
        // Registered, the descriptor would wake this thread for every byte the main thread reads.
        if (!awaitingRead_ && !awaitingWrite_ && sockets_->watcher.is_open()) sockets_->watcher.release();
        return;
    }
    if (awaitingRead_) return;
    if (!ensureWatcher()) {
        closeHere(writeError_);
        return;
    }
    awaitingRead_ = true;
    // Registering the descriptor, or a wait on a descriptor with none queued (which re-registers it),
    // reports input already there: nothing that came meanwhile is missed.
    sockets_->watcher.async_wait(
        asio::posix::descriptor_base::wait_read,
        [self = shared_from_this()](const asio::error_code& error) { self->inputArrived(error); });
}

bool TcpLink::awaitDrainLocked() {
    if (awaitingWrite_) return true;
    if (!ensureWatcher()) return false;
    awaitingWrite_ = true;
    sockets_->watcher.async_wait(
        asio::posix::descriptor_base::wait_write,
        [self = shared_from_this()](const asio::error_code& error) { self->outputDrained(error); });
    return true;
}

void TcpLink::inputArrived(const std::error_code& error) {
    awaitingRead_ = false;
    if (closed_) return;
    if (error) {
        closeHere("read failed: " + error.message());
        return;
    }
    // The main thread reads it itself: racing it for the read lock would only make it wait.
    if (!mainWatching_) {
        std::string ended;
        {
            std::lock_guard lock(readMutex_);
            ended = readLocked();
        }
        if (!ended.empty()) {
            closeHere(ended);
            return;
        }
    }
    watch();
}

void TcpLink::outputDrained(const std::error_code& error) {
    awaitingWrite_ = false;
    if (closed_) return;
    std::unique_lock lock(writeMutex_);
    if (closed_) return;
    if (error) {
        closeLocked(lock, "write failed: " + error.message());
        return;
    }
    writeBlocked_ = false;
    if (!writeNextLocked()) {
        closeLocked(lock, writeError_.empty() ? finishReason_ : writeError_);
        return;
    }
    lock.unlock();
    watch();
}

int TcpLink::readDescriptor() const {
    if (closed_ || readEnded_ || paused_) return -1;
    return readFd_;
}

void TcpLink::setMainWatching(bool watching) {
    if (watching) ++mainWatches_;
    mainWatching_ = watching;
}

void TcpLink::readAvailable() {
    std::string ended;
    {
        std::lock_guard lock(readMutex_);
        ended = readLocked();
    }
    // Closing belongs to the transport thread.
    if (!ended.empty()) close(ended);
}

std::string TcpLink::readLocked() {
    // The descriptor stays open while the link lives (closing only shuts it down), so it is never
    // another socket's by now.
    const int fd = readFd_;
    if (fd < 0 || closed_ || readEnded_ || paused_) return {};
    // A bounded number of buffers: a peer sending faster than it is parsed must not hold the reading
    // thread (nor the read lock the tick needs). What is left is seen by the next wait of either thread.
    std::string ended;
    for (std::size_t buffers = 0; buffers < kReadBuffersAtOnce;) {
        const ssize_t count = ::recv(fd, readBuffer_.data(), readBuffer_.size(), MSG_DONTWAIT);
        if (count > 0) {
            lastHeard_ = ZorvGetSystemTicks();
            bytesReceived_ += static_cast<std::uint64_t>(count);
            ended = consume(static_cast<std::size_t>(count), lastHeard_);
            // A short read took all there was.
            if (!ended.empty() || paused_ || static_cast<std::size_t>(count) < readBuffer_.size()) break;
            ++buffers;
            continue;
        }
        if (count == 0) {
            ended = "closed by the peer";
        } else if (errno == EINTR) {
            continue;
        } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
            ended = std::string("read failed: ") + std::strerror(errno);
        }
        break;
    }
    if (!ended.empty()) readEnded_ = true;
    return ended;
}

std::string TcpLink::consume(std::size_t count, std::int64_t now) {
    const std::uint8_t* data = readBuffer_.data();
    while (count > 0) {
        if (!helloReceived_) {
            const std::size_t take = std::min(count, kHelloSize - helloIn_.size());
            helloIn_.insert(helloIn_.end(), data, data + take);
            data += take;
            count -= take;
            if (helloIn_.size() < kHelloSize) return {};
            if (!isValidHello(helloIn_.data())) return "wrong hello";
            helloReceived_ = true;
            continue;
        }
        if (!inPayload_) {
            const std::size_t take = std::min(count, kFrameLengthSize - lengthHave_);
            std::memcpy(lengthIn_ + lengthHave_, data, take);
            lengthHave_ += take;
            data += take;
            count -= take;
            if (lengthHave_ < kFrameLengthSize) return {};
            lengthHave_ = 0;
            payloadLength_ = readU32(lengthIn_);
            if (payloadLength_ == 0) continue; // keep-alive
            if (payloadLength_ > options_.frameLimit)
                return "frame of " + std::to_string(payloadLength_) + " bytes over the limit";
            inPayload_ = true;
            frameBegan_ = now;
            payload_.clear();
            continue;
        }
        const std::size_t take = std::min<std::size_t>(count, payloadLength_ - payload_.size());
        payload_.insert(payload_.end(), data, data + take);
        data += take;
        count -= take;
        if (payload_.size() < payloadLength_) return {};
        inPayload_ = false;
        if (!owner_.linkFrame(*this, payload_.data(), payloadLength_)) paused_ = true;
        if (payload_.capacity() > kReadChunk) std::vector<std::uint8_t>().swap(payload_);
    }
    return {};
}

bool TcpLink::firstNote(unsigned kind) {
    const std::uint32_t bit = 1u << (kind % 32);
    if (notedKinds_ & bit) {
        ++heldBackNotes_;
        return false;
    }
    notedKinds_ |= bit;
    return true;
}

void TcpLink::resume() {
    asio::post(context_, [self = shared_from_this()] {
        if (self->closed_) return;
        {
            // Under the lock: the reader may have queued the frame that paused it and not yet said so.
            std::lock_guard lock(self->readMutex_);
            if (!self->paused_) return;
            self->paused_ = false;
            self->lastHeard_ = ZorvGetSystemTicks();
        }
        self->owner_.linkReading(*self);
        self->watch();
    });
}

void TcpLink::close(const std::string& reason) {
    if (closed_) return;
    asio::post(context_, [self = shared_from_this(), reason] { self->closeHere(reason); });
}

void TcpLink::finish(const std::string& reason) {
    asio::post(context_, [self = shared_from_this(), reason] {
        if (self->closed_) return;
        self->finishing_ = true;
        self->finishReason_ = reason;
        if (!self->connected_) {
            self->closeHere(reason);
            return;
        }
        self->writeNext();
    });
}

void TcpLink::closeHere(const std::string& reason) {
    std::unique_lock lock(writeMutex_);
    closeLocked(lock, reason);
}

void TcpLink::closeLocked(std::unique_lock<std::mutex>& lock, const std::string& reason) {
    if (closed_.exchange(true)) return;
    if (fd_ >= 0) {
        // Shut down, not closed: the main thread may be about to read the descriptor, which must not
        // become another socket's meanwhile. It closes with the link.
        ::shutdown(fd_, SHUT_RDWR);
        if (sockets_->watcher.is_open()) sockets_->watcher.release(); // its waits end as aborted
    } else {
        asio::error_code ignored;
        sockets_->socket.close(ignored); // a connect under way ends
    }
    lock.unlock();
    owner_.linkClosed(*this, reason, connectFailed_);
}

void TcpLink::tick() {
    if (closed_) return;
    std::int64_t now = 0;
    {
        // Read under the lock: a reader on another thread sets its times under it too.
        std::lock_guard lock(readMutex_);
        now = ZorvGetSystemTicks();
        // A clock set back (a test's fake clock) restarts the counts rather than closing at once.
        if (now < openedAt_ || now < lastHeard_ || now < frameBegan_) {
            openedAt_ = lastHeard_ = frameBegan_ = now;
            lastSent_ = now;
        }
        if (lastSent_ > now) lastSent_ = now; // a send from another thread meanwhile
    }
    if (!connected_) {
        if (now - openedAt_ >= options_.linkTimeoutMs) {
            connectFailed_ = true;
            closeHere("connect timed out");
        }
        return;
    }
    std::string late;
    {
        std::lock_guard lock(readMutex_);
        if (!helloReceived_ && now - openedAt_ >= options_.helloTimeoutMs) {
            late = "no hello in time";
        } else {
            // A paused link waits for this process, not for the peer.
            if (paused_) lastHeard_ = frameBegan_ = now;
            // Any byte counts as life, but not as progress: a frame must end in its own time.
            const bool frameLate =
                inPayload_ && now - frameBegan_ >= options_.linkTimeoutMs + payloadLength_ / kFrameBytesPerMs;
            if (frameLate || now - lastHeard_ >= options_.linkTimeoutMs)
                late = inPayload_ ? "stalled inside a frame" : "silent for too long";
        }
    }
    if (!late.empty()) {
        closeHere(late);
        return;
    }
    // The main thread reads while it waits; when it has not waited since the last tick it is busy, or
    // never waits here, and this thread reads meanwhile.
    const std::uint64_t watches = mainWatches_;
    if (watches == watchesAtTick_) watch();
    watchesAtTick_ = watches;
    if (now - lastSent_ < options_.keepAliveMs || finishing_) return;
    std::unique_lock lock(writeMutex_);
    if (closed_ || writeBlocked_ || !writeQueue_.empty()) return;
    lastSent_ = now;
    static const auto keepAlive = std::make_shared<const std::vector<std::uint8_t>>(kFrameLengthSize, 0);
    queued_ += keepAlive->size();
    enqueueLocked(keepAlive);
    if (!writeError_.empty()) closeLocked(lock, writeError_);
}

} // namespace tz::trunnel
