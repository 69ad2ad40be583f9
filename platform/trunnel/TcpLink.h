// One TCP link of the network route: hello, framed reading and writing, limits and time-outs.
#pragma once

#include "platform/base/ThreadAnnotations.h"
#include "platform/system/core/SystemTicks.h"
#include "platform/system/threads/MainWait.h"
#include "platform/trunnel/FrameBytes.h"
#include "platform/trunnel/HeapTrimmer.h"
#include "platform/trunnel/ReadHolds.h"
#include "platform/trunnel/TransportOptions.h"
#include "platform/trunnel/TrunnelInternal.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

namespace asio {
class io_context;
}

namespace tz::trunnel {

class TcpLink;

/** A link's record of its output, as its deadlines and its reason for closing read it. */
struct LinkOutputRecord {
    bool open = false;
    /** When its output last moved (TcpLink::outputMovedAt) and when it began to wait. */
    std::int64_t movedAt = 0;
    std::int64_t waitsSince = 0;
    /** Whether the output's wait was checked (it had waited outputStallMs): what the socket takes from
        then on, the peer read. */
    bool checked = false;
    /** Bytes the socket took in all. */
    std::uint64_t sentBytes = 0;
    /** Whether the socket refused its last write: it takes more only once it drains. */
    bool blocked = false;
};

/** What a link tells its route. linkFrame comes on the thread that reads, which alone has the link's read
    side: the transport thread, or the main thread while it waits. linkClosed and linkReading come on the
    transport thread. */
class ILinkOwner {
public:
    /** A frame of L > 0 bytes (keep-alives never come here), not checked yet. Answers false to stop reading
        once the bytes read so far are used, until resume. */
    virtual bool linkFrame(TcpLink& link, const std::uint8_t* payload, std::uint32_t length) = 0;
    /** The link is closed for good; connectFailed when its connection was refused or timed out. Called
        once. */
    virtual void linkClosed(TcpLink& link, const std::string& reason, bool connectFailed) = 0;
    /** The link reads (again): the main thread may watch its descriptor now. */
    virtual void linkReading(TcpLink& link) = 0;
    /** Whether frames sent on the thread that waits in a ring may go out with that thread's next wait
        (ZorvSendWithNextWait) rather than at once; asked once, as the link is made. An owner that answers
        true hears linkHeldForWait for every frame left to a wait. */
    virtual bool linkMaySendWithWait(TcpLink& /*link*/) { return false; }
    /** A frame was left to the next wait of the sending thread: the owner sees that the transport thread
        ticks the link within a short while from now, in case that thread does not wait again (the tick
        writes the frame when it has not waited since the tick before). Told once the frame is held, so
        that the tick finds it: one that came before would leave it to the next wait, or to a keep-alive.
        On the sending thread, under no lock of the link's. */
    virtual void linkHeldForWait(TcpLink& /*link*/) {}

protected:
    ~ILinkOwner() = default;
};

/** The output queued on every link of a set and the links open that share it: together they may queue
    the options' totalQueueCap plus totalQueuePerLink for each of them. Past it, a link that holds more
    than its share of the cap loses it; a link a little behind that happens to be sent to then does not.
    Also the room their frames share as they arrive, and large ones handed on until they go. */
class SharedOutput {
public:
    std::atomic<std::uint64_t> queued{0};
    std::atomic<std::uint32_t> links{0};
    /** Bytes of frames still arriving, held by all links together, and of large ones handed on whole that
        wait for their delivery or their reader (HeldFrame). */
    std::atomic<std::uint64_t> framesInProgress{0};
    /** Peer addresses whose links read nothing for now. */
    ReadHolds holds;
    /** Gives the pages of closed links' output back once it is freed. */
    HeapTrimmer trimmer;

    /** Takes room for bytes more of a frame among those of all links (options.framesInProgressCap), unless
        they would pass cap while some is taken: then link waits, and hears roomFreed once room is given
        back. */
    bool takeRoom(std::uint64_t bytes, std::uint64_t cap, const std::shared_ptr<TcpLink>& link)
        TZ_EXCLUDES(roomMutex);
    /** Gives bytes of room back, and tells the links that wait for room. */
    void giveRoom(std::uint64_t bytes) TZ_EXCLUDES(roomMutex);
    std::uint64_t roomTaken() const { return room.load(); }

    std::uint64_t cap(const TransportOptions& options) const {
        return std::min(options.totalQueueCap + options.totalQueuePerLink * links.load(),
                        options.totalQueueCeiling);
    }
    std::uint64_t share(const TransportOptions& options) const {
        return cap(options) / std::max<std::uint32_t>(1, links.load());
    }

private:
    std::atomic<std::uint64_t> room{0};
    Mutex roomMutex;
    std::vector<std::weak_ptr<TcpLink>> waitingForRoom TZ_GUARDED_BY(roomMutex);
};

/** The bytes of a large frame taken from its link whole (TcpLink::takeFrame), with the room they hold among
    all links' frames: given back as it goes, and links that waited for room read on. */
class HeldFrame {
public:
    HeldFrame(std::shared_ptr<SharedOutput> shared, std::uint64_t counted, std::uint64_t roomTaken)
        : shared(std::move(shared)), counted(counted), roomTaken(roomTaken) {}
    ~HeldFrame();
    HeldFrame(const HeldFrame&) = delete;
    HeldFrame& operator=(const HeldFrame&) = delete;

    FrameBytes bytes;

private:
    const std::shared_ptr<SharedOutput> shared;
    const std::uint64_t counted;
    const std::uint64_t roomTaken;
};

/** A link lives on the transport thread; send and close may be called from any thread. A frame sent while
    nothing waits before it is written at once from the sending thread, sparing a wake-up of the transport
    thread; the rest of it, and frames sent meanwhile, go out from the transport thread in order. Reading
    is the same: the transport thread reads whenever input arrives, and so may the main thread while it
    waits for input (readAvailable), so that a frame reaches it without a hand-over between threads; one
    reads at a time, under the read lock, so frames keep their order; the main thread's wait reads into the
    read buffer lent to it (see lendReadBuffer), which other readers leave alone until readLent. */
class TcpLink : public std::enable_shared_from_this<TcpLink> {
public:
    /** allQueued, when given, counts the output queued on every link that shares it (and this link among
        them while it is open), against its cap. */
    TcpLink(asio::io_context& context, const TransportOptions& options, ILinkOwner& owner,
            std::shared_ptr<SharedOutput> allQueued = {});
    ~TcpLink();
    TcpLink(const TcpLink&) = delete;
    TcpLink& operator=(const TcpLink&) = delete;

    /** Takes over fd, an accepted connection from address:port (as accept saw it): sends the hello and
        starts reading (transport thread). */
    void startAccepted(int fd, const std::string& address = {}, std::uint16_t port = 0);
    /** Connects to address (IP text) and port; frames sent meanwhile wait, in order (transport thread). */
    void startConnect(const std::string& address, std::uint16_t port);

    enum class SendResult {
        taken,
        closed,      ///< the link is closed, or closes now because its output passed its cap
        waitingFull, ///< the link still connects and holds as many frames as it may; the link stays
    };
    /** Writes or queues a frame; a link whose queued output passes its cap is closed. */
    SendResult send(std::shared_ptr<const std::vector<std::uint8_t>> frame);
    /** As send, for frame bytes the caller keeps: they are copied only when some of them must wait. */
    SendResult send(const std::uint8_t* data, std::size_t size) {
        if (!data) return SendResult::closed;
        return sendFrame(data, size, {});
    }
    /** What a frame waiting to be written costs beyond its bytes (its allocations and its queue entry),
        counted with them, so that many small frames reach the caps as their memory does. */
    static constexpr std::size_t kQueuedFrameOverhead = 128;
    /** The most bytes a frame sent with sendRecord may have. */
    static constexpr std::size_t kMostRecordFrame = 512;
    /** As send, for the frame of a record (at most kMostRecordFrame bytes): one held for the next wait is
        made in place, not copied there. */
    SendResult sendRecord(const OutgoingRecord& outgoing) TZ_EXCLUDES(writeMutex);
    /** As sendRecord for a record whose frame fits it, else as send with the frame made here. */
    SendResult sendOutgoing(const OutgoingRecord& outgoing) TZ_EXCLUDES(writeMutex);
    /** Closes at once; reason goes to the owner (any thread). */
    void close(const std::string& reason);
    /** Closes once everything queued so far is written (any thread); the owner hears reason. */
    void finish(const std::string& reason);

    /** Closes at once and tells the owner before it returns (transport thread). */
    void closeHere(const std::string& reason);

    /** Reads again after linkFrame answered false (any thread; for a frame the main thread's wait read,
        once that read is over). */
    void resume();
    /** Room for frames was given back: a link waiting for room to begin its frame tries again (any
        thread). */
    void roomFreed();
    /** From linkFrame, for the frame handed over: its bytes, taken over with the room they hold, when it
        arrived in pieces into pages of its own (so it is large); the caller keeps them past the call
        without a copy. Null otherwise. */
    std::shared_ptr<HeldFrame> takeFrame(const std::uint8_t* payload);

    /** Reads what the socket holds now and hands each whole frame to the owner; a link that ends reading
        (the peer closed, a wrong hello, a frame over the limit) is closed. Any thread; inMainWait when it
        is the main thread serving its wait. */
    void readAvailable(bool inMainWait = false);
    /** The descriptor the main thread's wait may watch for input: -1 while the link does not read (not
        connected yet, paused, or done), or while the rest of a large frame arrives, which the transport
        thread reads (largeFrame). */
    int readDescriptor() const {
        if (closed || readEnded || paused || awaitsSubscription || awaitsRoom || largeFrame || readHeld())
            return -1;
        return readFd;
    }
    /** Whether the main thread watches the descriptor in its wait; meanwhile the transport thread leaves
        reading to it (any thread). */
    void setMainWatching(bool watching);
    /** Lends the read buffer to the main thread's wait, which reads the descriptor into it itself; null
        while the link does not read. Until readLent no other thread reads the link (main thread). */
    std::uint8_t* lendReadBuffer(std::size_t& size) TZ_EXCLUDES(readMutex);
    /** The wait is done with the lent buffer: result bytes came into it (0: the peer closed; -errno: the
        read failed; -ECANCELED: nothing came). They are handed on, and reading goes on, as in
        readAvailable; the lend ends as it returns (main thread). */
    void readLent(std::ptrdiff_t result) TZ_EXCLUDES(readMutex);

    /** Judges time-outs on the system ticks and sends keep-alives (transport thread). Answers when it
        wants to be asked again (system ticks), or the largest int64 for never (a closed link): a link
        that opens, resumes or starts a frame holds no deadline earlier than one answered before. A link
        whose address is held (SharedOutput::holds) answers the hold's end, and reads again from then. */
    std::int64_t tick();
    /** When its output last moved: it began to wait, or the socket took some of it (coarse system ticks).
        The deadlines of an output that stands still count from it. Any thread. */
    std::int64_t outputMovedAt() const { return std::max(lastSent.load(), outputWaitsSince.load()); }
    /** What the link itself records of its output (tests; any thread). */
    LinkOutputRecord outputRecord() TZ_EXCLUDES(writeMutex);

    bool isClosed() const { return closed.load(); }
    /** Whether the link was accepted (not connected out from here). */
    bool isAccepted() const { return acceptedSide.load(); }
    /** An endpoint over this accepted link subscribed to a server here: the link no longer has to within
        the options' subscribeTimeoutMs, and does not give way to a newcomer (any thread). */
    void markSubscribed();
    bool isSubscribed() const { return subscribed.load(); }
    /** Whether the link stopped reading until it subscribes (so it sees no end by itself) and its peer has
        closed its side since: it sends nothing more. Any thread. */
    bool peerHasClosed() const;
    /** Whether the link ended in order: the peer closed it after whole frames, or this side finished it;
        not for a fault (a wrong hello or frame, a time-out, too much output, a failed read or write). */
    bool endedInOrder() const { return orderly.load(); }
    /** Output waiting to be written: its bytes and each frame's kQueuedFrameOverhead; a frame held for the
        main thread's next wait is not among them. */
    std::uint64_t queuedBytes() const { return queued.load(); }
    const std::string& peerAddress() const { return remoteAddress; }
    /** Any thread: a link is in its set, where it is looked up by this, before it is started. */
    std::uint16_t peerPort() const { return remotePort.load(); }
    bool peerIsThisMachine() const { return remoteLocal; }
    /** A number no other link of this process had before (any thread). */
    std::uint64_t serial() const { return serialNumber; }

    /** Whether a report line of kind (below 32) is the first of its kind on this link; further ones are
        only counted, so a peer cannot flood the log (from linkFrame: the reading thread). */
    bool firstNote(unsigned kind);
    /** The kind of the report line for frames dropped while the link's address is held (past the frame
        verdicts and the endpoint table's refusals). */
    static constexpr unsigned kDroppedWhileHeldNote = 28;
    /** A report line for a frame of length bytes dropped for verdict, the first of its kind (firstNote). */
    void noteDroppedFrame(std::uint32_t length, FrameVerdict verdict);
    /** A report line for a frame of code refused for refusal, the first of its kind (firstNote). */
    void noteRefusedFrame(std::int32_t code, unsigned kind, const std::string& refusal);
    /** Report lines held back by firstNote. */
    std::uint64_t heldBackNotes() const { return heldBack.load(); }
    /** Whether the frame being handed over was read by the main thread in its wait (readLent, or
        readAvailable told so): that thread pumps its queue before it sleeps again (from linkFrame). */
    bool readInMainWait() const { return readerWaits; }
    /** When the link last read bytes (coarse system ticks): for a frame handed over, when it was read. */
    std::int64_t lastReadAt() const { return heardAt.load(); }
    /** Bytes read from the peer so far. */
    std::uint64_t bytesReceived() const { return receivedBytes.load(); }

private:
    /** A frame waiting for the transport thread, offset bytes of it written already. */
    struct Outgoing {
        std::shared_ptr<const std::vector<std::uint8_t>> frame;
        std::size_t offset = 0;
        /** A value (TransportOptions::latestOnlyCode) copied here whole and unsent, listed in latestValues:
            a newer one of its key overwrites or empties its bytes. Emptied, it is skipped. */
        bool latest = false;
    };
    /** The newest value of a key waiting unsent: its bytes, and its place among the frames queued at the
        back (placesTaken). */
    struct WaitingValue {
        std::vector<std::uint8_t>* bytes = nullptr;
        std::uint64_t place = 0;
    };
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const noexcept {
            return std::hash<std::string_view>{}(key);
        }
    };
    /** The key of the frame at data when it is a value (TransportOptions::latestOnlyCode): its record's
        first latestOnlyKeyBytes; else empty. */
    std::string_view latestKey(const std::uint8_t* data, std::size_t size) const;
    /** The newer value at data, of key, takes the place of the one of key waiting unsent: overwritten in
        place while no frame of another code waits after it (true: the new one is sent); else the older is
        emptied, so that the newer goes at the end, after the frames sent before it (false, as when none
        waits). */
    bool supersedeLocked(std::string_view key, const std::uint8_t* data, std::size_t size)
        TZ_REQUIRES(writeMutex);
    /** Queues outgoing at the back; a value of key (not empty: a whole copy made here) is listed for the
        next of its key. */
    void queueBackLocked(Outgoing outgoing, std::string_view key = {}) TZ_REQUIRES(writeMutex);
    /** Takes the first frame, written whole or emptied, off the queue. */
    void popWrittenLocked() TZ_REQUIRES(writeMutex);
    /** A value about to be written, or written, is no longer the one of its key that waits. */
    void unlistLocked(Outgoing& outgoing) TZ_REQUIRES(writeMutex);

    /** The peer's address, port and whether it is this machine; address and port stand when the socket no
        longer knows them (a peer that reset the connection). */
    void notePeer(const std::string& address, std::uint16_t port);
    /** Takes the connected descriptor from the socket (transport thread); false when it closed instead. */
    bool takeDescriptor();
    /** Sends the hello, then what waited for the connection, and begins reading (transport thread). */
    void startSending();
    /** Has the transport thread wait for input while the main thread does not watch the descriptor; the
        descriptor is registered only while this thread waits on it. */
    void watch();
    /** Registers the descriptor; answers why it cannot be, or "". */
    std::string ensureWatcher();
    /** Whether the link's peer address is held: what it sent stays in the socket (any thread), unless the
        link drops it (dropsWhileHeld). */
    bool readHeld() const { return holdEnds() != 0; }
    /** An accepted link that has not subscribed is read on by the transport thread while its address is held,
        and what it sends is dropped as it comes: a stranger may only subscribe, and a flood's backlog left in
        the sockets kept the host at its address's share for seconds after the peer stopped. */
    bool dropsWhileHeld() const { return isAccepted() && !isSubscribed(); }
    /** When the hold of the link's address ends, or 0 while it reads. */
    std::int64_t holdEnds() const { return allQueued ? allQueued->holds.heldUntil(remoteAddress) : 0; }
    /** Waits for a full socket to drain (transport thread). */
    bool awaitDrainLocked() TZ_REQUIRES(writeMutex);
    void inputArrived(const std::error_code& error);
    void outputDrained(const std::error_code& error);
    /** Reads what the socket holds, unless the buffer is lent; inMainWait: the main thread serving a wait
        that polled. Answers why reading ended, or null while it goes on. The reasons are texts of their
        own or endReason, so a read that goes on makes no string. */
    const char* readLocked(bool inMainWait) TZ_REQUIRES(readMutex);
    /** Both readers' (readLocked, readLent): lent is what the wait read into the buffer, or kNothingLent. */
    const char* readLockedBody(int fd, std::ptrdiff_t lent) TZ_REQUIRES(readMutex);
    static constexpr std::ptrdiff_t kNothingLent = PTRDIFF_MIN;
    /** Notes a read of count bytes into readBuffer (its time, the bytes received) and takes them. */
    const char* consumeRead(std::size_t count) TZ_REQUIRES(readMutex);
    /** Takes count bytes of readBuffer, read at now; answers as readLocked. */
    const char* consume(std::size_t count, std::int64_t now) TZ_REQUIRES(readMutex);
    /** The time a frame of payloadLength bytes has from its length word to its last byte. */
    std::int64_t frameDue() const TZ_REQUIRES(readMutex);
    /** Restarts the times of the read side at now, as after a read, unless the main thread's wait has the
        side lent (false; transport thread). */
    bool restartReadTimes(std::int64_t now) TZ_EXCLUDES(readMutex);
    /** Keeps why as the reason reading ended, and answers it. */
    const char* endReading(std::string why) TZ_REQUIRES(readMutex);
    /** Both sends: owned, when given, holds the size bytes at data. */
    SendResult sendFrame(const std::uint8_t* data, std::size_t size,
                         std::shared_ptr<const std::vector<std::uint8_t>> owned) TZ_EXCLUDES(writeMutex);
    /** sendRecord for a frame not held for the next wait: made on the stack and sent as send does. */
    SendResult sendRecordMade(const OutgoingRecord& outgoing, std::size_t size) TZ_EXCLUDES(writeMutex);
    /** Transport thread. */
    void enqueueLocked(std::shared_ptr<const std::vector<std::uint8_t>> frame) TZ_REQUIRES(writeMutex);
    /** Writes what is queued until the socket is full (transport thread); answers false when the link is to
        close: a finishing link wrote all, or the write failed (writeError). */
    bool writeNextLocked() TZ_REQUIRES(writeMutex);
    void writeNext() TZ_EXCLUDES(writeMutex);
    /** Marks the link closed and shuts its socket down, its queued output moved to dropped (freed by the
        caller without the lock); false when it was closed before. The caller tells the owner once it has
        let go of the lock. */
    bool shutLocked(std::deque<Outgoing>& dropped) TZ_REQUIRES(writeMutex);
    /** The output a closed link held: its frames, and their bytes as counted against the caps. */
    struct DroppedOutput {
        std::deque<Outgoing> frames;
        std::uint64_t bytes = 0;
        std::shared_ptr<SharedOutput> freedTo; // whose trimmer hears of them once they are freed, or null
    };
    /** Frees frames a slice at a time, each a turn of context's thread, so that others' turns come
        between them. */
    static void freeBySlices(asio::io_context& context, std::shared_ptr<DroppedOutput> dropped);
    /** Lets the transport thread look at writeQueue, unless it will already (writeMutex held). */
    void kickLocked() TZ_REQUIRES(writeMutex);
    /** The main thread's wait sent ringFrame: result bytes went out, or -errno (waiting thread). */
    void ringSendDone(std::ptrdiff_t result) TZ_EXCLUDES(writeMutex);
    /** A write found the frame with a wait (its take-back failed): it waits for the wait's end, which is
        asked to come soon. */
    void awaitRingLocked() TZ_REQUIRES(writeMutex);
    /** Queues ringFrame from byte from on, counted as queued from now on: first, or after what waits. */
    void queueRingFrameLocked(std::size_t from = 0, bool first = true) TZ_REQUIRES(writeMutex);
    /** Writes the frame left to the main thread's next wait from this thread instead, unless a wait took
        it up (transport thread). */
    void takeBackRingSend() TZ_EXCLUDES(writeMutex);

    struct Sockets;

    static constexpr std::size_t kReadChunk = 64 * 1024;
    /** Larger frames are written at once: a wait's send is a copy. */
    static constexpr std::size_t kMostRingFrameBytes = 16 * 1024;
    /** What a read of an accepted link that has not subscribed takes at once: a stranger's frames of 20
        bytes take several hundred bytes each in the delivery queue, and a read of them all goes on after
        the queue says stop. Its buffer grows to kReadChunk once it subscribed. */
    static constexpr std::size_t kStrangerReadChunk = 1024;
    std::size_t readChunk() const {
        return isAccepted() && !isSubscribed() ? kStrangerReadChunk : kReadChunk;
    }
    /** The read buffer, grown to readChunk() (between reads: no frame points into it). */
    std::uint8_t* readBufferToUse() TZ_REQUIRES(readMutex) {
        if (readBuffer.size() < readChunk()) readBuffer.resize(readChunk());
        return readBuffer.data();
    }
    /** A frame has the link time-out plus a millisecond per KiB (about 1 MiB/s) from its length word to its
        last byte: a peer that trickles bytes cannot hold a partial frame for ever. */
    static constexpr std::uint32_t kFrameBytesPerMs = 1024;
    /** How soon tick looks again when the main thread's wait kept it from restarting a link's times. */
    static constexpr std::int64_t kRestartLookMs = 10;

    asio::io_context& context;
    std::unique_ptr<Sockets> sockets;
    int socketFd = -1; // owned once connected; set before anything reads it
    TransportOptions options;
    ILinkOwner& owner;
    const bool holdsForWait; // the owner's answer to linkMaySendWithWait

    std::string remoteAddress;
    std::atomic<std::uint16_t> remotePort{0};
    bool remoteLocal = false;

    // Transport thread only.
    bool finishing = false;
    bool connectFailed = false;
    bool awaitingRead = false;
    bool awaitingWrite = false;
    bool holding = false; // the last tick found the address held
    std::string finishReason;
    std::int64_t openedAt = 0;

    // The read side: whoever reads holds readMutex, and the main thread's wait has it from the lend to
    // readLent (bufferLent). tick judges by the atomic times below, and changes them only as a reader
    // would.
    Mutex readMutex;
    std::atomic<int> readFd{-1}; // set once reading began
    std::atomic<bool> paused{false};
    // A stranger's frame over options.strangerFrameLimit began: the rest waits in the socket until the
    // link subscribes (markSubscribed), or its frame's deadline closes it.
    std::atomic<bool> awaitsSubscription{false};
    // A frame began that does not fit the room left among all links' frames: the rest waits in the socket
    // until room is given back (roomFreed).
    std::atomic<bool> awaitsRoom{false};
    std::atomic<bool> readEnded{false};
    // A frame longer than a read buffer is being read: the transport thread reads the rest, one buffer at a
    // time among the other links, while the main thread's wait leaves the link alone. Copying megabytes
    // into fresh pages took that thread for hundreds of milliseconds, with every request waiting.
    std::atomic<bool> largeFrame{false};
    std::atomic<bool> mainWatching{false};
    std::atomic<std::uint64_t> mainWatches{0};
    std::uint64_t watchesAtTick = 0; // transport thread
    std::atomic<std::uint64_t> heldBack{0};
    std::atomic<std::uint64_t> receivedBytes{0};
    // Changed by whoever has the read side; tick reads them without it.
    std::atomic<bool> helloReceived{false};
    std::atomic<std::int64_t> lastHeard{0};
    static constexpr std::int64_t kNoStall = INT64_MAX;
    std::atomic<std::int64_t> stallAt{kNoStall}; // when the frame being read is late, or kNoStall
    std::atomic<std::uint32_t> notedKinds{0};    // one reader at a time sets its bits
    std::vector<std::uint8_t> readBuffer TZ_GUARDED_BY(readMutex);
    // The main thread's wait reads into readBuffer: no other reader touches the read side meanwhile.
    bool bufferLent TZ_GUARDED_BY(readMutex) = false;
    std::vector<std::uint8_t> helloIn TZ_GUARDED_BY(readMutex);
    std::uint8_t lengthIn[kFrameLengthSize] TZ_GUARDED_BY(readMutex) = {};
    std::size_t lengthHave TZ_GUARDED_BY(readMutex) = 0;
    bool inPayload TZ_GUARDED_BY(readMutex) = false;
    std::uint32_t payloadLength TZ_GUARDED_BY(readMutex) = 0;
    FrameBytes payload TZ_GUARDED_BY(readMutex);
    /** Bytes of payload counted among the frames in progress of all links (allQueued), and the room it
        took for the whole frame as it began (0 while it waits for room or a subscription). */
    std::uint64_t payloadCounted TZ_GUARDED_BY(readMutex) = 0;
    std::uint64_t payloadRoom TZ_GUARDED_BY(readMutex) = 0;
    /** Counts the bytes of payload held beyond those counted. */
    void countPayload(std::size_t held) TZ_REQUIRES(readMutex);
    /** Gives back what the frame in progress counted and the room it took. */
    void uncountPayload() TZ_REQUIRES(readMutex);
    /** Takes room for the whole frame just begun and makes room for its bytes, or has the link wait for
        room (awaitsRoom); answers why reading ends, or null. */
    const char* beginFrameLocked() TZ_REQUIRES(readMutex);
    /** Forgets the frame being read, which will not end (reading ended or the link closed). */
    void dropPartialFrameLocked() TZ_REQUIRES(readMutex);
    std::string endReason TZ_GUARDED_BY(readMutex); // a reason made for the end of reading
    /** The read under way drops the frames it cuts (dropsWhileHeld): none is handed on. */
    bool droppingFrames TZ_GUARDED_BY(readMutex) = false;
    /** Hands a whole frame to the owner, or drops it while droppingFrames; false to stop reading. */
    bool handFrame(const std::uint8_t* frame, std::uint32_t length) TZ_REQUIRES(readMutex);
    bool readerWaits = false; // the reader is the main thread in its wait (read by the owner in linkFrame)

    // The write side: senders on any thread and the transport thread. Writes to the socket from either,
    // and its close, happen under writeMutex, so a direct write never meets a closed (or reused)
    // descriptor nor interleaves with a write of the transport thread.
    Mutex writeMutex;
    std::deque<Outgoing> writeQueue TZ_GUARDED_BY(writeMutex);
    // The values waiting unsent by key: a link's queue holds one of each, however much else waits between.
    std::unordered_map<std::string, WaitingValue, KeyHash, std::equal_to<>>
        latestValues TZ_GUARDED_BY(writeMutex);
    std::uint64_t placesTaken TZ_GUARDED_BY(writeMutex) = 0;    // frames queued at the back so far
    std::uint64_t lastOtherPlace TZ_GUARDED_BY(writeMutex) = 0; // the last of them that is no listed value
    bool writeBlocked TZ_GUARDED_BY(writeMutex) =
        false; // the socket is full; the transport thread writes once it drains
    std::string writeError TZ_GUARDED_BY(writeMutex);
    bool kickPosted TZ_GUARDED_BY(writeMutex) = false; // the transport thread will look at writeQueue
    std::uint32_t waitingFrames TZ_GUARDED_BY(writeMutex) = 0;
    // A frame the main thread's next wait sends (ZorvSendWithNextWait): until it is done, what is sent
    // after it waits in writeQueue. It is not counted as queued (queued, allQueued): it goes out with that
    // wait, at most kMostRingFrameBytes, and counts only once it waits in writeQueue.
    struct RingSend final : IWaitSend {
        explicit RingSend(TcpLink& link) : link(link) {}
        void waitSendDone(std::ptrdiff_t result) override { link.ringSendDone(result); }
        TcpLink& link;
    };
    RingSend ringSend{*this};
    bool ringPending TZ_GUARDED_BY(writeMutex) = false;
    bool writeAfterRing TZ_GUARDED_BY(writeMutex) = false; // a write waits for the ring's frame
    std::vector<std::uint8_t> ringFrame TZ_GUARDED_BY(writeMutex);
    std::atomic<bool> connected{false};    // set under writeMutex
    std::atomic<bool> acceptedSide{false}; // set as an accepted link starts
    std::atomic<bool> subscribed{false};
    const std::uint64_t serialNumber = nextSerial();
    static std::uint64_t nextSerial() {
        static std::atomic<std::uint64_t> last{0};
        return last.fetch_add(1) + 1;
    }
    std::atomic<bool> closed{false};  // set under writeMutex
    std::atomic<bool> orderly{false}; // set before closing

    std::atomic<std::int64_t> lastSent{0};
    std::atomic<std::int64_t> outputWaitsSince{0}; // when queued output last went from none to some
    // Bytes the socket took so far, and as of the wait of the output that began at checkedWait, once it
    // had waited outputStallMs (tick): what it takes from then on, its peer read. Changed under writeMutex,
    // and by tick.
    std::atomic<std::uint64_t> sentBytes{0};
    std::atomic<std::uint64_t> sentAtCheck{0};
    std::atomic<std::int64_t> checkedWait{-1};
    /** Bytes the socket must have taken since that check, while the output waited, for its peer to count as
        reading, only slower than it is sent: a socket that is not read still takes a few KB now and then,
        as the system compacts what it holds. */
    static constexpr std::uint64_t kReadingAtLeast = 16 * 1024;
    /** The reason a link whose output stands still is closed for: whether its peer reads nothing, or reads
        slower than it is sent (any thread). */
    const char* stallReason() const {
        // The count as of the check first: the bytes taken are never fewer.
        const std::uint64_t atCheck = sentAtCheck.load();
        const bool read =
            checkedWait.load() == outputWaitsSince.load() && sentBytes.load() - atCheck >= kReadingAtLeast;
        return read ? "output stalled: the peer reads slower than it is sent"
                    : "output stalled: the peer does not read";
    }
    void countSent(std::size_t bytes) TZ_REQUIRES(writeMutex) { sentBytes += bytes; }
    std::atomic<std::int64_t> heardAt{0}; // lastHeard as of the last read, for a send on the waiting thread
    std::atomic<std::uint64_t> queued{0};
    const std::shared_ptr<SharedOutput> allQueued; // output of all links of the set

    /** Counts output bytes queued (positive) or written (negative), on this link and on all. */
    void countQueued(std::int64_t delta) TZ_REQUIRES(writeMutex) {
        countQueuedLink(delta);
        if (allQueued) allQueued->queued += static_cast<std::uint64_t>(delta);
    }
    /** The same, on this link only. */
    void countQueuedLink(std::int64_t delta) TZ_REQUIRES(writeMutex) {
        // Changed under writeMutex alone, read by other threads without it; the wait's start is stored
        // before the count that makes it matter.
        const std::uint64_t before = queued.load();
        if (before == 0 && delta > 0) outputWaitsSince = ZorvGetCoarseSystemTicks();
        queued = before + static_cast<std::uint64_t>(delta);
    }
};

} // namespace tz::trunnel
