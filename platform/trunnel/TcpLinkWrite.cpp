// The write side of a TCP link: sends written at once, queued for the transport thread or held for the
// main thread's next wait.
#include "platform/trunnel/TcpLink.h"

#include "platform/system/core/SystemTicks.h"

#include <asio.hpp>

#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

namespace tz::trunnel {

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
        now = heardAt.load();
        mayHold = true;
    }
    MutexLock lock(writeMutex);
    if (closed) return SendResult::closed;
    // The frames already waiting keep their place; the new one is refused.
    if (!connected && waitingFrames >= options.pendingFramesCap) return SendResult::waitingFull;
    bool joining = false; // this frame joins the one held for the next wait
    if (ringPending) {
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
    // Values wait one of a key on a connected link; those sent while it connects keep their order.
    const std::string_view key = connected ? latestKey(data, size) : std::string_view();
    std::size_t offset = 0;
    if (backedUp) {
        if (!key.empty() && supersedeLocked(key, data, size)) return SendResult::taken;
        const std::uint64_t cost = size + kQueuedFrameOverhead;
        countQueuedLink(static_cast<std::int64_t>(cost));
        const std::uint64_t total = queued.load();
        const std::uint64_t all = allQueued ? allQueued->queued.fetch_add(cost) + cost : 0;
        if (total > options.linkQueueCap ||
            (allQueued && all > allQueued->cap(options) && total > allQueued->share(options))) {
            lock.unlock();
            close(total > options.linkQueueCap ? "output queue over its cap"
                                               : "output of all links over their cap");
            return SendResult::closed;
        }
        // A peer that has not read for a while and holds more than its share of all links' output goes now,
        // not at the stall's deadline: meanwhile every frame for it would be made, queued and freed again,
        // at the cost of the other links' sends.
        if (connected && allQueued && total > allQueued->share(options) &&
            ZorvGetCoarseSystemTicks() - outputMovedAt() >= options.outputBehindMs) {
            lock.unlock();
            close(stallReason());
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
            if (now > lastSent.load()) lastSent.store(now);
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
            countSent(offset);
            lastSent = ZorvGetCoarseSystemTicks();
            if (offset == size) return SendResult::taken;
        }
        countQueued(static_cast<std::int64_t>(size - offset + kQueuedFrameOverhead));
    }
    bool whole = false;
    if (!owned) {
        // The caller keeps its bytes: what waits is a copy of the rest (not made const: a newer frame of
        // the same thing may overwrite it).
        whole = offset == 0;
        owned = std::make_shared<std::vector<std::uint8_t>>(data + offset, data + size);
        offset = 0;
    }
    queueBackLocked({std::move(owned), offset}, whole ? key : std::string_view());
    if (connected) kickLocked();
    return SendResult::taken;
}

TcpLink::SendResult TcpLink::sendRecord(const OutgoingRecord& outgoing) {
    const std::size_t size = frameSize(outgoing.size, outgoing.bodyLength);
    if (size > kMostRecordFrame) return SendResult::closed;
    // Mostly the frame goes with the next wait, nothing waiting before it: it is made in ringFrame, over
    // the last one (mostly of the same size). Anything else is sendFrame's, with the frame made here.
    if (holdsForWait && ZorvMaySendWithNextWait()) {
        const std::int64_t now = heardAt.load();
        bool held = false;
        {
            MutexLock lock(writeMutex);
            if (!closed && connected && !writeBlocked && !ringPending && writeQueue.empty() &&
                queued.load() + size <= options.linkQueueCap) {
                if (ringFrame.size() != size) ringFrame.resize(size);
                encodeRecordFrameInto(ringFrame.data(), outgoing);
                held = ringPending = ZorvSendWithNextWait(socketFd, ringFrame.data(), size, &ringSend);
                // As in sendFrame: the time of the link's last read.
                if (held && now > lastSent.load()) lastSent.store(now);
            }
        }
        if (held) {
            owner.linkHeldForWait(*this);
            return SendResult::taken;
        }
    }
    return sendRecordMade(outgoing, size);
}

TcpLink::SendResult TcpLink::sendOutgoing(const OutgoingRecord& outgoing) {
    const std::size_t size = frameSize(outgoing.size, outgoing.bodyLength);
    if (size <= kMostRecordFrame) return sendRecord(outgoing);
    auto frame = std::make_shared<std::vector<std::uint8_t>>(size);
    encodeRecordFrameInto(frame->data(), outgoing);
    return send(std::move(frame));
}

TcpLink::SendResult TcpLink::sendRecordMade(const OutgoingRecord& outgoing, std::size_t size) {
    std::uint8_t frame[kMostRecordFrame];
    encodeRecordFrameInto(frame, outgoing);
    return sendFrame(frame, size, {});
}

std::string_view TcpLink::latestKey(const std::uint8_t* data, std::size_t size) const {
    if (options.latestOnlyCode == 0 || size < kFrameLengthSize + options.latestOnlyKeyBytes ||
        readU32(data + kFrameLengthSize) != static_cast<std::uint32_t>(options.latestOnlyCode))
        return {};
    return {reinterpret_cast<const char*>(data + kFrameLengthSize), options.latestOnlyKeyBytes};
}

bool TcpLink::supersedeLocked(std::string_view key, const std::uint8_t* data, std::size_t size) {
    const auto found = latestValues.find(key);
    if (found == latestValues.end()) return false;
    const WaitingValue waiting = found->second;
    if (waiting.bytes->size() == size && waiting.place > lastOtherPlace) {
        // Only values of other keys wait after it: the newer one may take its place.
        std::memcpy(waiting.bytes->data(), data, size);
        return true;
    }
    // A frame of another code, sent after the older value, waits after it, and the newer must not go
    // before that frame: the older is emptied, and the newer goes at the end.
    countQueued(-static_cast<std::int64_t>(std::min<std::uint64_t>(queued.load(), waiting.bytes->size())));
    std::vector<std::uint8_t>().swap(*waiting.bytes);
    latestValues.erase(found);
    return false;
}

void TcpLink::queueBackLocked(Outgoing outgoing, std::string_view key) {
    const std::uint64_t place = ++placesTaken;
    if (key.empty()) {
        lastOtherPlace = place;
    } else {
        outgoing.latest = true;
        latestValues.insert_or_assign(
            std::string(key),
            WaitingValue{const_cast<std::vector<std::uint8_t>*>(outgoing.frame.get()), place});
    }
    writeQueue.push_back(std::move(outgoing));
}

void TcpLink::unlistLocked(Outgoing& outgoing) {
    outgoing.latest = false;
    const std::string_view key = latestKey(outgoing.frame->data(), outgoing.frame->size());
    if (key.empty()) return;
    if (const auto found = latestValues.find(key);
        found != latestValues.end() && found->second.bytes == outgoing.frame.get())
        latestValues.erase(found);
}

void TcpLink::popWrittenLocked() {
    if (writeQueue.front().latest) unlistLocked(writeQueue.front());
    writeQueue.pop_front();
    countQueued(-static_cast<std::int64_t>(std::min<std::uint64_t>(queued.load(), kQueuedFrameOverhead)));
}

LinkOutputRecord TcpLink::outputRecord() {
    LinkOutputRecord record;
    MutexLock lock(writeMutex);
    if (closed) return record;
    record.open = true;
    record.movedAt = outputMovedAt();
    record.waitsSince = outputWaitsSince.load();
    record.checked = checkedWait.load() == record.waitsSince;
    record.sentBytes = sentBytes.load();
    record.blocked = writeBlocked;
    return record;
}

void TcpLink::kickLocked() {
    if (writeBlocked || ringPending || kickPosted) return;
    // A wait's report may come while the link goes (its destructor waits for it): nothing is written then.
    std::shared_ptr<TcpLink> self = weak_from_this().lock();
    if (!self) return;
    kickPosted = true;
    asio::post(context, [self = std::move(self)] {
        {
            MutexLock guard(self->writeMutex);
            self->kickPosted = false;
        }
        self->writeNext();
    });
}

void TcpLink::awaitRingLocked() {
    writeAfterRing = true;
    ZorvWakeMainThread();
}

void TcpLink::ringSendDone(std::ptrdiff_t result) {
    MutexLock lock(writeMutex);
    if (!ringPending) return;
    ringPending = false;
    const bool writeWaited = writeAfterRing;
    writeAfterRing = false;
    if (closed) return;
    const std::size_t sent = result > 0 ? std::min(static_cast<std::size_t>(result), ringFrame.size()) : 0;
    countSent(sent);
    // The rest goes first, from the transport thread, which also reports a failed write.
    if (sent < ringFrame.size()) queueRingFrameLocked(sent);
    if (writeWaited || !writeQueue.empty()) kickLocked();
}

void TcpLink::queueRingFrameLocked(std::size_t from, bool first) {
    // Held for a wait it was not counted as queued; from here on it waits as any other frame.
    auto rest = std::make_shared<const std::vector<std::uint8_t>>(
        ringFrame.begin() + static_cast<std::ptrdiff_t>(from), ringFrame.end());
    countQueued(static_cast<std::int64_t>(rest->size() + kQueuedFrameOverhead));
    if (first)
        writeQueue.push_front({std::move(rest)});
    else
        queueBackLocked({std::move(rest)});
}

void TcpLink::takeBackRingSend() {
    {
        MutexLock lock(writeMutex);
        // One a wait took up went out as it began; that wait's end reports it.
        if (!ringPending || !ZorvTakeBackWaitSend(&ringSend)) return;
        ringPending = false;
        queueRingFrameLocked();
    }
    writeNext();
}

void TcpLink::enqueueLocked(std::shared_ptr<const std::vector<std::uint8_t>> frame) {
    queueBackLocked({std::move(frame)});
    if (connected) writeNextLocked();
}

void TcpLink::writeNext() {
    MutexLock lock(writeMutex);
    if (writeNextLocked()) return;
    const std::string why = writeError.empty() ? finishReason : writeError;
    lock.unlock();
    closeHere(why);
}

bool TcpLink::writeNextLocked() {
    if (writeBlocked || closed) return true;
    if (ringPending) {
        if (ZorvTakeBackWaitSend(&ringSend)) {
            // No wait has taken it up: it goes first, from here.
            ringPending = false;
            queueRingFrameLocked();
        } else {
            // A wait makes it now, and is asked to end soon: its end writes the rest (unless it sent it
            // whole meanwhile: this writes on).
            awaitRingLocked();
            return true;
        }
    }
    constexpr std::size_t kMostBuffers = 64;
    while (!writeQueue.empty()) {
        // A gathering write of what is queued; values a newer one emptied are passed over.
        iovec buffers[kMostBuffers];
        std::size_t count = 0;
        for (auto it = writeQueue.begin(); it != writeQueue.end() && count < kMostBuffers; ++it) {
            const std::size_t rest = it->frame->size() - it->offset;
            if (rest == 0) continue;
            buffers[count].iov_base = const_cast<std::uint8_t*>(it->frame->data() + it->offset);
            buffers[count].iov_len = rest;
            ++count;
        }
        if (count == 0) {
            while (!writeQueue.empty())
                popWrittenLocked();
            break;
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
        countSent(left);
        countQueued(-static_cast<std::int64_t>(std::min<std::uint64_t>(queued.load(), left)));
        // The frames written whole leave, and the emptied ones among and right after them.
        while (!writeQueue.empty()) {
            Outgoing& first = writeQueue.front();
            const std::size_t rest = first.frame->size() - first.offset;
            if (left < rest) {
                if (left > 0) {
                    // Partly written: a newer value can no longer take its place.
                    first.offset += left;
                    if (first.latest) unlistLocked(first);
                }
                break;
            }
            left -= rest;
            popWrittenLocked();
        }
    }
    if (finishing) orderly = true;
    return !finishing;
}

} // namespace tz::trunnel
