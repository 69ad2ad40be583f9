// Every TCP link of the network route, the acceptor of exported servers and the main thread's watch.
#pragma once

#include "platform/base/ThreadAnnotations.h"
#include "platform/system/threads/MainThread.h"
#include "platform/system/threads/MainWait.h"
#include "platform/trunnel/TcpLink.h"
#include "platform/trunnel/TransportOptions.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tz::trunnel {

class ILinkOwner;
class ReportDispatcher;
class TcpLink;
class TransportThread;

/** Owns every open link, accepted or connecting out, from its making until it is closed: the transport
    thread ticks them, the main thread reads them while it waits (this is its wait source), and a shut-down
    closes them all. Also owns the acceptor of exported servers and the admission of accepted connections
    (at most connectionCap open). What a link carries belongs to the endpoint table.
    Any thread; the lock comes after the endpoint table's, and no link is called while it is held. */
class LinkSet final : public IWaitSource {
public:
    /** admitted is called on the transport thread for each accepted connection let in, before it reads;
        reports tells the refused ones. */
    LinkSet(TransportThread& thread, ReportDispatcher& reports, ILinkOwner& owner,
            std::function<void(const std::shared_ptr<TcpLink>&)> admitted);
    ~LinkSet();
    LinkSet(const LinkSet&) = delete;
    LinkSet& operator=(const LinkSet&) = delete;

    void setOptions(const TransportOptions& options) TZ_EXCLUDES(mutex);
    TransportOptions currentOptions() TZ_EXCLUDES(mutex);

    /** A new link to connect out (not started), kept until it closes. */
    std::shared_ptr<TcpLink> makeLink() TZ_EXCLUDES(mutex);
    /** Forgets a link that was never started. */
    void forget(const TcpLink& link) TZ_EXCLUDES(mutex);
    /** The link closed: forgotten. Answers whether the set was closing quietly (shut-down). */
    bool closed(const TcpLink& link) TZ_EXCLUDES(mutex);

    /** Opens the acceptor once, bound to the options' address; reports why it cannot. */
    void openAcceptor() TZ_EXCLUDES(mutex);
    /** Bytes of frames still arriving on all links. */
    std::uint64_t framesInProgress() const { return allQueued->framesInProgress.load(); }
    /** Times the heap was trimmed after closed links' output was freed. */
    std::uint64_t heapTrims() const { return allQueued->trimmer.trims(); }
    /** The acceptor's port, 0 while none listens. */
    std::uint16_t exportPort() TZ_EXCLUDES(mutex);

    /** Time-outs and keep-alives of every link, and who reads them (transport thread); answers the
        earliest deadline of them (system ticks), or TransportThread::kNoDeadline while there is no link.
        While the main thread turns its loop (a wait began since the last pass), a deadline 10 ms on looks
        again whether it still waits; while it sleeps in one wait there is none, and the wait's end asks
        for a pass. */
    std::int64_t tick() TZ_EXCLUDES(mutex);
    /** A link reads (again): the main thread is to watch it. */
    void linkReading();
    /** The links of address, open or to come, read nothing for the next ms; their ticks see it at once. */
    void holdReading(const std::string& address, std::int64_t ms);
    /** A link leaves a frame to the main thread's next wait: a pass comes within 10 ms (as while the main
        thread turns its loop), which writes it from the transport thread when the main thread has not
        waited since the pass before. Answers true (the sending thread). */
    bool mayHoldForWait();
    /** Connects link (made by makeLink) to address (IP text) and port on the transport thread; false when it
        cannot even try (not an IP address, no thread). */
    bool connect(const std::shared_ptr<TcpLink>& link, const std::string& address, std::uint16_t port);
    /** Closes every link and the acceptor quietly (transport thread). */
    void closeAll() TZ_EXCLUDES(mutex);
    /** closeAll on the transport thread, returning once it ran; at once while that thread does not run.
        Not from the transport thread. */
    void shutDown() TZ_EXCLUDES(mutex);
    /** Forgets every link (reset; they are closed already). */
    void clear() TZ_EXCLUDES(mutex);
    /** The links open or connecting (tests). */
    std::size_t size() TZ_EXCLUDES(mutex);
    /** Admits fd as a connection accepted just as its acceptor closed, on the transport thread, returning
        once it ran (tests). */
    void admitAfterAcceptorClosed(int fd) TZ_EXCLUDES(mutex);
    /** The record of the output of the open link to peerPort (tests); not open when there is none. */
    LinkOutputRecord outputRecord(std::uint16_t peerPort) TZ_EXCLUDES(mutex);
    /** The main thread no longer waits on the links, and lets go of those it held for its waits (the route
        ended: the transport thread does not run). A link that begins to read later adds the set again. */
    void leaveMainWait() TZ_REQUIRES(theMainThread);

    // IWaitSource (main thread)
    void collectWaitDescriptors(std::vector<pollfd>& descriptors) override;
    void serveWaitDescriptors(const pollfd* descriptors, std::size_t count) override;
    void waitEnded() override;
    bool readsAhead() const override { return true; }
    std::uint8_t* readAheadBuffer(std::size_t index, std::size_t& size) override;
    void serveReadAhead(std::size_t index, std::ptrdiff_t result) override;
    bool lendAgain(WaitRead* reads, std::size_t count) override;
    void serveLentAgain(const WaitRead* reads, std::size_t count) override;

private:
    struct Acceptor;

    void acceptNext(const std::shared_ptr<Acceptor>& acceptor) TZ_EXCLUDES(mutex);
    /** Lets an accepted connection in as a link, or closes fd while linksPerAddress links from address
        are open, or connectionCap links and none of them gives way (the link of a peer that closed, else,
        unless a link of address gave way lately after its time to subscribe: of an address holding at
        least two more links than address, or older than that time, the first that has not subscribed,
        else the newest of the busiest). */
    void admit(int fd, const std::string& address, std::uint16_t port,
               const std::shared_ptr<Acceptor>& acceptor) TZ_EXCLUDES(mutex);
    std::vector<std::shared_ptr<TcpLink>> snapshot() TZ_EXCLUDES(mutex);
    /** An open accepted link that has not subscribed and whose peer closed its side, or null; looks at most
        every kClosedLookMs. */
    std::shared_ptr<TcpLink> closedUnsubscribedLocked(std::int64_t now) TZ_REQUIRES(mutex);
    /** The first open accepted link that has not subscribed, of an address holding at least two more links
        than newcomer's or open kSubscribeGraceMs already, or null: those of newcomer's address last, then
        those of addresses holding the most such links first, then those of addresses passed over lately,
        then the oldest. */
    std::shared_ptr<TcpLink> oldestUnsubscribedLocked(const std::string& newcomer, std::int64_t now)
        TZ_REQUIRES(mutex);
    /** Whether a link of address gave way after its time to subscribe within kPassedOverMs. */
    bool passedOverLately(const std::string& address, std::int64_t now) TZ_REQUIRES(mutex);
    /** Remembers that a link of address gave way after its time to subscribe. */
    void passOverLocked(const std::string& address, std::int64_t now) TZ_REQUIRES(mutex);
    /** The newest link of the address holding the most accepted links, when that address holds at least
        two more than newcomer's; else null. */
    std::shared_ptr<TcpLink> linkOfBusiestAddressLocked(const std::string& newcomer) TZ_REQUIRES(mutex);
    /** The open accepted links from address. */
    std::uint32_t heldFromLocked(const std::string& address) TZ_REQUIRES(mutex);
    /** Forgets an accepted link of address in the counts. */
    void uncountAcceptedLocked(const std::string& address) TZ_REQUIRES(mutex);
    /** Ends the watch of the first count + 1 watched links and the lends of the first count, in a lendAgain
        that cannot go on (main thread). */
    void takeBackLent(std::size_t count) TZ_REQUIRES(theMainThread);
    /** Marks a change of links: the main thread's wait looks at the set again. */
    void linksChanged() TZ_REQUIRES(mutex);

    TransportThread& thread;
    ReportDispatcher& reports;
    ILinkOwner& owner;
    const std::function<void(const std::shared_ptr<TcpLink>&)> admitted;

    Mutex mutex;
    TransportOptions options TZ_GUARDED_BY(mutex);
    struct Entry {
        std::shared_ptr<TcpLink> link;
        bool accepted = false;
        std::uint64_t admittedAs = 0; // the order of accepted links, oldest first
        std::string address;          // an accepted link's peer address
        std::int64_t admittedAt = 0;  // system ticks
    };
    std::map<const TcpLink*, Entry> links TZ_GUARDED_BY(mutex);
    std::uint32_t acceptedCount TZ_GUARDED_BY(mutex) = 0;
    std::uint64_t admittedCount TZ_GUARDED_BY(mutex) = 0;
    std::map<std::string, std::uint32_t> acceptedFrom TZ_GUARDED_BY(mutex); // open accepted links per address
    // Addresses a link of which gave way after its time to subscribe, until when their newcomers push out
    // no link.
    std::map<std::string, std::int64_t> passedOver TZ_GUARDED_BY(mutex);
    std::int64_t lastClosedLook TZ_GUARDED_BY(mutex) = std::numeric_limits<std::int64_t>::min() / 2;
    std::shared_ptr<Acceptor> acceptor TZ_GUARDED_BY(mutex);
    std::uint16_t acceptorPort TZ_GUARDED_BY(mutex) = 0;
    bool quietClose TZ_GUARDED_BY(mutex) = false;
    bool refusing TZ_GUARDED_BY(mutex) = false; // since the last admitted connection

    std::atomic<bool> waitSourceAdded{false};
    // The main thread's waits begun so far, and whether a wait's end need not ask the transport thread for
    // a pass (it looks again by itself, or there is no link).
    std::atomic<std::uint64_t> mainWaits{0};
    std::atomic<bool> looking{false};
    std::uint64_t waitsAtPass = 0; // transport thread
    // Output queued on every link of the set, against its cap.
    const std::shared_ptr<SharedOutput> allQueued = std::make_shared<SharedOutput>();
    // Changed under mutex with every change of links; the main thread's waits hold the links of one version.
    std::atomic<std::uint64_t> linksVersion{0};
    static constexpr std::uint64_t kNoVersion = ~std::uint64_t{0};
    std::uint64_t knownVersion TZ_GUARDED_BY(theMainThread) = kNoVersion;
    std::vector<std::shared_ptr<TcpLink>> known TZ_GUARDED_BY(theMainThread); // the links of knownVersion
    // Those of the version before, until the wait ends.
    std::vector<std::shared_ptr<TcpLink>> retired TZ_GUARDED_BY(theMainThread);
    // The main thread's wait, in its order (of known), and after it the last wait's (lendAgain compares
    // with them); main thread only.
    std::vector<TcpLink*> watched TZ_GUARDED_BY(theMainThread);
};

} // namespace tz::trunnel
