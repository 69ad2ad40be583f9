// The read side of a TCP link: the lend to the main thread's wait, the readers, and frames cut from what
// they read.
#include "platform/trunnel/TcpLink.h"

#include "platform/system/core/SystemTicks.h"

#include <asio.hpp>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace tz::trunnel {

std::uint8_t* TcpLink::lendReadBuffer(std::size_t& size) {
    MutexLock lock(readMutex);
    if (readFd < 0 || closed || readEnded || paused || awaitsSubscription || awaitsRoom || largeFrame ||
        bufferLent || readHeld())
        return nullptr;
    bufferLent = true;
    std::uint8_t* buffer = readBufferToUse();
    size = readBuffer.size();
    return buffer;
}

void TcpLink::readLent(std::ptrdiff_t result) {
    std::string ended;
    {
        MutexLock lock(readMutex);
        // Nothing came: the socket was empty a moment ago, no need to look again.
        const int fd = readFd;
        if (result != -ECANCELED && result != -EAGAIN && fd >= 0 && !closed && !readEnded && !paused &&
            !awaitsSubscription && !awaitsRoom) {
            readerWaits = true;
            if (const char* why = readLockedBody(fd, result)) ended = why;
            readerWaits = false;
        }
        bufferLent = false;
    }
    // Closing belongs to the transport thread.
    if (!ended.empty()) close(ended);
}

void TcpLink::readAvailable(bool inMainWait) {
    std::string ended;
    {
        MutexLock lock(readMutex);
        if (const char* why = readLocked(inMainWait)) ended = why;
    }
    // Closing belongs to the transport thread.
    if (!ended.empty()) close(ended);
}

const char* TcpLink::readLocked(bool inMainWait) {
    // The descriptor stays open while the link lives (closing only shuts it down), so it is never
    // another socket's by now. A lent buffer is the wait's until readLent.
    const int fd = readFd;
    if (fd < 0 || closed || readEnded || paused || awaitsSubscription || awaitsRoom || bufferLent)
        return nullptr;
    // A held link of a stranger is read by the transport thread alone, which drops what it sent.
    if (readHeld() && (inMainWait || !dropsWhileHeld())) return nullptr;
    readerWaits = inMainWait;
    droppingFrames = !inMainWait && dropsWhileHeld() && readHeld();
    const char* ended = readLockedBody(fd, kNothingLent);
    readerWaits = false;
    if (droppingFrames) {
        droppingFrames = false;
        readBuffer.resize(readChunk()); // a stranger's reads take a small buffer again
    }
    return ended;
}

const char* TcpLink::readLockedBody(int fd, std::ptrdiff_t lent) {
    // One buffer a read, on either thread: a peer sending faster than it is parsed must not hold the reading
    // thread (nor the read lock the tick needs), and the links take turns a buffer each. What is left is
    // seen by the next read of either thread.
    ssize_t count = -1;
    if (lent != kNothingLent && lent != -EINTR) {
        count = lent >= 0 ? lent : -1;
        if (lent < 0) errno = static_cast<int>(-lent);
    } else {
        // Dropped, a stranger's frames take no room in the delivery queue: they are read in whole buffers.
        if (droppingFrames && readBuffer.size() < kReadChunk) readBuffer.resize(kReadChunk);
        // Grown before its size is read: the order of a call's arguments is the compiler's.
        std::uint8_t* const buffer = readBufferToUse();
        do
            count = ::recv(fd, buffer, readBuffer.size(), MSG_DONTWAIT);
        while (count < 0 && errno == EINTR);
    }
    const char* ended = nullptr;
    if (count > 0) {
        ended = consumeRead(static_cast<std::size_t>(count));
    } else if (count == 0) {
        ended = "closed by the peer";
        // Between frames: whatever it sent is whole.
        if (!inPayload && lengthHave == 0 && helloReceived.load()) orderly = true;
    } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
        ended = endReading(std::string("read failed: ") + std::strerror(errno));
    }
    if (ended) {
        readEnded = true;
        dropPartialFrameLocked();
    }
    return ended;
}

const char* TcpLink::consumeRead(std::size_t count) {
    // The link's times span seconds: the clock as of the system's last tick serves, and costs a fraction of
    // an exact reading on every read.
    const std::int64_t now = ZorvGetCoarseSystemTicks();
    lastHeard.store(now);
    heardAt.store(now);
    // Written by the reader alone, under the read lock.
    receivedBytes.store(receivedBytes.load() + static_cast<std::uint64_t>(count));
    return consume(count, now);
}

const char* TcpLink::endReading(std::string why) {
    endReason = std::move(why);
    return endReason.c_str();
}

const char* TcpLink::consume(std::size_t count, std::int64_t now) {
    const std::uint8_t* data = readBuffer.data();
    if (helloReceived.load() && !inPayload && lengthHave == 0) {
        // Mostly the buffer holds whole frames from its start: each is handed on from there, without a
        // copy. The first that is not whole, or over the limit, is left to the loop below.
        while (count >= kFrameLengthSize) {
            const std::uint32_t length = readU32(data);
            if (length > count - kFrameLengthSize || length > options.frameLimit) break;
            data += kFrameLengthSize + length;
            count -= kFrameLengthSize + length;
            // A length of 0 is a keep-alive.
            if (length > 0 && !handFrame(data - length, length)) paused = true;
        }
    }
    while (count > 0) {
        if (!helloReceived.load()) {
            const std::size_t take = std::min(count, kHelloSize - helloIn.size());
            helloIn.insert(helloIn.end(), data, data + take);
            data += take;
            count -= take;
            if (helloIn.size() < kHelloSize) return nullptr;
            if (!isValidHello(helloIn.data())) return "wrong hello";
            helloReceived.store(true);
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
                if (!handFrame(frame, payloadLength)) paused = true;
                continue;
            }
            inPayload = true;
            stallAt.store(now + frameDue());
            // The transport thread reads the rest: it watches the link from its next pass, which comes
            // shortly after a wait ends.
            if (payloadLength > kReadChunk) largeFrame = true;
            payload.clear(kReadChunk);
            // A stranger may only subscribe, within a small frame: a larger one waits in the socket until
            // the link subscribes. Any other reserves its frame, so it grows without copies; pages are
            // taken only as bytes arrive.
            if (!subscribed.load() && isAccepted() && payloadLength > options.strangerFrameLimit) {
                awaitsSubscription = true;
                // Against markSubscribed, which says so and then looks whether the link waits: one of the
                // two sees the other.
                if (subscribed.load()) awaitsSubscription = false;
            }
            if (!awaitsSubscription)
                if (const char* why = beginFrameLocked()) return why;
            continue;
        }
        // What is in hand is taken even while the frame waits for room: it was read already.
        const std::size_t take = std::min<std::size_t>(count, payloadLength - payload.size());
        countPayload(payload.size() + take);
        payload.append(data, take);
        data += take;
        count -= take;
        if (payload.size() < payloadLength) return nullptr;
        inPayload = false;
        largeFrame = false;
        stallAt.store(kNoStall);
        // The owner may take the bytes over with what they count (takeFrame).
        if (!handFrame(payload.data(), payloadLength)) paused = true;
        uncountPayload();
        payload.clear(kReadChunk);
    }
    return nullptr;
}

bool TcpLink::handFrame(const std::uint8_t* frame, std::uint32_t length) {
    if (!droppingFrames) return owner.linkFrame(*this, frame, length);
    if (firstNote(kDroppedWhileHeldNote))
        UCReportMessage(0,
                        "frames from %s:%u dropped: its address took more than its share and it has not "
                        "subscribed",
                        remoteAddress.c_str(), peerPort());
    return true;
}

const char* TcpLink::beginFrameLocked() {
    if (allQueued &&
        !allQueued->takeRoom(payloadLength - payloadRoom, options.framesInProgressCap, shared_from_this())) {
        // The rest waits in the socket; what came with the length word is kept.
        awaitsRoom = true;
        return nullptr;
    }
    if (allQueued) payloadRoom = payloadLength;
    if (!payload.reserve(payloadLength))
        return endReading("no room for a frame of " + std::to_string(payloadLength) + " bytes");
    return nullptr;
}

void TcpLink::roomFreed() {
    asio::post(context, [self = shared_from_this()] {
        if (self->closed) return;
        std::string ended;
        {
            MutexLock lock(self->readMutex);
            if (!self->awaitsRoom || !self->inPayload) return;
            self->awaitsRoom = false;
            if (const char* why = self->beginFrameLocked()) ended = why;
            if (self->awaitsRoom) return;
        }
        if (!ended.empty()) {
            self->closeHere(ended);
            return;
        }
        self->owner.linkReading(*self);
        self->watch();
    });
}

std::shared_ptr<HeldFrame> TcpLink::takeFrame(const std::uint8_t* bytes) TZ_NO_THREAD_SAFETY_ANALYSIS {
    // From linkFrame: its reader holds the read lock. A frame handed on from the read buffer is another's.
    if (!allQueued || !payload.isMapped() || bytes != payload.data() || payloadRoom == 0) return nullptr;
    auto held = std::make_shared<HeldFrame>(allQueued, payloadCounted, payloadRoom);
    held->bytes.swap(payload);
    payloadCounted = payloadRoom = 0;
    return held;
}

HeldFrame::~HeldFrame() {
    if (!shared) return;
    shared->framesInProgress -= counted;
    shared->giveRoom(roomTaken);
}

bool SharedOutput::takeRoom(std::uint64_t bytes, std::uint64_t cap, const std::shared_ptr<TcpLink>& link) {
    MutexLock lock(roomMutex);
    const std::uint64_t taken = room.load();
    // A frame larger than the cap still comes, alone.
    if (taken > 0 && taken + bytes > cap) {
        waitingForRoom.push_back(link);
        return false;
    }
    room = taken + bytes;
    return true;
}

void SharedOutput::giveRoom(std::uint64_t bytes) {
    if (bytes == 0) return;
    std::vector<std::weak_ptr<TcpLink>> waiting;
    {
        MutexLock lock(roomMutex);
        room -= bytes;
        waiting.swap(waitingForRoom);
    }
    // Each tries again; those that still do not fit wait again.
    for (const auto& weak : waiting)
        if (const auto link = weak.lock()) link->roomFreed();
}

void TcpLink::countPayload(std::size_t held) {
    if (!allQueued || held <= payloadCounted) return; // a link of its own (tests): nothing to share
    allQueued->framesInProgress += held - payloadCounted;
    payloadCounted = held;
}

void TcpLink::uncountPayload() {
    if (!allQueued) return;
    allQueued->framesInProgress -= std::exchange(payloadCounted, 0);
    allQueued->giveRoom(std::exchange(payloadRoom, 0));
}

void TcpLink::dropPartialFrameLocked() {
    uncountPayload();
    payload.release();
    inPayload = false;
    largeFrame = false;
    awaitsRoom = false;
    stallAt.store(kNoStall);
}

bool TcpLink::peerHasClosed() const {
    if (!awaitsSubscription.load()) return false;
    // The descriptor stays open while the link lives.
    pollfd watch{readFd.load(), POLLRDHUP, 0};
    return watch.fd >= 0 && ::poll(&watch, 1, 0) > 0 &&
           (watch.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

void TcpLink::markSubscribed() {
    subscribed.store(true);
    if (!awaitsSubscription.load()) return;
    asio::post(context, [self = shared_from_this()] {
        if (self->closed) return;
        std::string ended;
        {
            MutexLock lock(self->readMutex);
            if (!self->awaitsSubscription) return;
            self->awaitsSubscription = false;
            // Its frame begins now.
            if (self->inPayload)
                if (const char* why = self->beginFrameLocked()) ended = why;
            if (self->awaitsRoom) return;
        }
        if (!ended.empty()) {
            self->closeHere(ended);
            return;
        }
        self->owner.linkReading(*self);
        self->watch();
    });
}

bool TcpLink::firstNote(unsigned kind) {
    const std::uint32_t bit = 1u << (kind % 32);
    if (notedKinds.fetch_or(bit) & bit) {
        ++heldBack;
        return false;
    }
    return true;
}

void TcpLink::noteDroppedFrame(std::uint32_t length, FrameVerdict verdict) {
    if (firstNote(static_cast<unsigned>(verdict)))
        UCReportMessage(0, "frame of %u bytes from %s:%u dropped: %s", length, remoteAddress.c_str(),
                        peerPort(), verdictText(verdict));
}

void TcpLink::noteRefusedFrame(std::int32_t code, unsigned kind, const std::string& refusal) {
    if (firstNote(kind))
        UCReportMessage(0, "packet '%s' from %s:%u dropped: %s", codeText(code).c_str(),
                        remoteAddress.c_str(), peerPort(), refusal.c_str());
}

void TcpLink::resume() {
    asio::post(context, [self = shared_from_this()] {
        if (self->closed) return;
        {
            // Under the lock: a reader of another thread may have queued the frame that paused it and not
            // yet said so. The main thread's wait reads without it; its frames are resumed from that
            // thread once its read is over, and no link lends while paused.
            MutexLock lock(self->readMutex);
            if (!self->paused) return;
            self->paused = false;
            self->lastHeard.store(ZorvGetSystemTicks());
        }
        self->owner.linkReading(*self);
        self->watch();
    });
}

std::int64_t TcpLink::frameDue() const { return options.linkTimeoutMs + payloadLength / kFrameBytesPerMs; }

bool TcpLink::restartReadTimes(std::int64_t now) {
    MutexLock lock(readMutex);
    if (bufferLent) return false;
    lastHeard = now;
    if (inPayload) stallAt = now + frameDue();
    return true;
}

} // namespace tz::trunnel
