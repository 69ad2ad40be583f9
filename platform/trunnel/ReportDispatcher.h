// Discovery and error reports of the network library, made on the transport thread.
#pragma once

#include "platform/base/ThreadAnnotations.h"
#include "platform/trunnel/NetworkManager.h"
#include "platform/trunnel/TrunnelInternal.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace tz::trunnel {

class TcpLink;
class TransportThread;

/** A registration of a listener or error handler; serial tells a later registration of the same object
    from an earlier one, so a report queued for the earlier one never reaches the later one. */
template <class T>
struct Registration {
    T* object = nullptr;
    std::uint64_t serial = 0;
};

/** Keeps the discovery listeners and error handlers and makes their reports on the transport thread, in
    the order they were queued, each to the registrations of the moment it was queued that still stand.
    Also keeps report lines that wait until no lock of the library is held.
    Any thread queues (callers may hold the endpoint table's lock: this lock comes after it); the calls are
    made without any lock, so a listener may call back into the library. */
class ReportDispatcher {
public:
    enum class Kind { available, unavailable, changed };

    explicit ReportDispatcher(TransportThread& thread);

    /** False when listener is registered already. */
    bool addListener(ITrunnelDiscoveryListener* listener, Registration<ITrunnelDiscoveryListener>& added)
        TZ_EXCLUDES(mutex);
    /** Returns once no report to listener is running, unless called from the transport thread. */
    void removeListener(ITrunnelDiscoveryListener* listener) TZ_EXCLUDES(mutex);
    void addErrorHandler(ITrunnelErrorHandler* handler) TZ_EXCLUDES(mutex);
    void removeErrorHandler(ITrunnelErrorHandler* handler) TZ_EXCLUDES(mutex);
    /** Forgets every listener and error handler (reset). */
    void clearRegistrations() TZ_EXCLUDES(mutex);

    /** A discovery report for every listener registered now. */
    void queueDiscovery(Kind kind, std::int32_t serverId, const ServiceCopy& service = {});
    /** A serverAvailable for one registration alone. */
    void queueAvailableFor(const Registration<ITrunnelDiscoveryListener>& listener, std::int32_t serverId,
                           const ServiceCopy& service) TZ_EXCLUDES(mutex);
    /** An error report for every error handler registered now. */
    void queueError(std::int32_t code, const std::string& address, std::uint16_t port, bool local)
        TZ_EXCLUDES(mutex);

    /** Blocks until every report queued so far is made. Not from inside a report. */
    void waitUntilIdle() TZ_EXCLUDES(mutex);
    /** Forgets the reports queued and not made: the transport thread ended before it made them. */
    void dropQueued() TZ_EXCLUDES(mutex);

    /** Lines made for each dropped packet, closed or paused link or refused connection, which a peer or a
        loop can make by the thousand. */
    enum class DropKind {
        unknownEndpoint,
        goneEndpoint,
        noOpenLink,
        linkClosing,
        outLinkClosed,
        acceptedLinkClosed,
        linkPaused,
        connectionRefused,
        count
    };
    /** The reasons of lines held back: the first few apart, the rest counted together. */
    struct HeldReasons {
        static constexpr std::size_t kMostReasons = 4;
        std::vector<std::pair<std::string, std::uint64_t>> counts;
        std::uint64_t other = 0;

        void add(const std::string& reason);
    };
    /** Whether a line of kind may be made now: the first of its kind, then one a second (system ticks);
        heldBack tells how many lines of the kind were held back since the last one, and heldReasons (when
        given) their reasons. A line held back for reason (when given) is counted under it, for the line
        that tells the held-back ones. */
    bool admitDropLine(DropKind kind, std::uint64_t& heldBack, const std::string* reason = nullptr,
                       HeldReasons* heldReasons = nullptr) TZ_EXCLUDES(mutex);
    /** A drop line of kind, as admitDropLine lets it: pattern's "%s" stands for code's letters, its "%d"
        for target. */
    void reportDrop(DropKind kind, const char* pattern, std::int32_t code, std::int32_t target)
        TZ_EXCLUDES(mutex);
    /** The line of a closed link (one a second for each side), and the count of its frame notes held back. */
    void reportLinkClosed(const TcpLink& link, const std::string& reason) TZ_EXCLUDES(mutex);
    /** The line of a link that stopped reading for a full delivery queue (one a second). */
    void reportLinkPaused(const TcpLink& link) TZ_EXCLUDES(mutex);
    /** The count of frame notes a link held back, for a link that closes without its line (shut-down). */
    void reportHeldNotes(const TcpLink& link);
    /** A connection refused for refusal; first tells whether it begins a run of refusals (the set was not
        refusing before). The first of a run is told by its own line, the rest by their count under each
        refusal, one line a second. */
    void reportRefusal(const std::string& refusal, bool first) TZ_EXCLUDES(mutex);
    /** Tells the lines held back that no later line of their kind told, by a line of their own each (with
        their reasons, where given), once a further second passed; answers when the next such line is due,
        or the largest int64 for none. Transport thread, with no lock of the library held. */
    std::int64_t tickLines() TZ_EXCLUDES(mutex);
    /** Tells the lines of kind held back now, due or not (a connection admitted ends the refusals). */
    void tellHeldBack(DropKind kind) TZ_EXCLUDES(mutex);
    /** Prints every line that waits, deferred or held back, due or not: the route ends, and no later pass
        would tell them. Call once the transport thread ended, with no lock of the library held. */
    void tellAllWaiting() TZ_EXCLUDES(mutex);
    /** Forgets the drop lines made so far (reset). */
    void clearDropLines() TZ_EXCLUDES(mutex);

    /** A report line to print once the caller holds no lock (flushLines). */
    void deferLine(std::string line) TZ_EXCLUDES(mutex);
    /** Prints the deferred lines; call with no lock of the library held. Most calls find none. */
    void flushLines() TZ_EXCLUDES(mutex) {
        if (hasLines.load()) printLines();
    }

private:
    void printLines() TZ_EXCLUDES(mutex);
    /** Tells the lines held back of kind (of every kind when null), those due or, when forced, all; answers
        when the next such line is due. */
    std::int64_t tellHeldLines(const DropKind* only, bool forced) TZ_EXCLUDES(mutex);

    struct Job {
        enum Kind { available, unavailable, changed, error } kind = available;
        std::int32_t serverId = 0;
        ServiceCopy service;
        TrunnelErrorRecord errorRecord;
        std::string errorAddress;
        std::vector<Registration<ITrunnelDiscoveryListener>> listeners;
        std::vector<Registration<ITrunnelErrorHandler>> errorHandlers;
    };

    void queueLocked(Job job) TZ_REQUIRES(mutex);
    void runJobs() TZ_EXCLUDES(mutex);

    TransportThread& thread;

    Mutex mutex;
    ConditionVariable idleCondition; // jobs ran out
    ConditionVariable callCondition; // a call ended
    std::vector<Registration<ITrunnelDiscoveryListener>> listeners TZ_GUARDED_BY(mutex);
    std::vector<Registration<ITrunnelErrorHandler>> errorHandlers TZ_GUARDED_BY(mutex);
    std::uint64_t serial TZ_GUARDED_BY(mutex) = 0;
    std::deque<Job> jobs TZ_GUARDED_BY(mutex);
    bool working TZ_GUARDED_BY(mutex) = false;
    const void* calling TZ_GUARDED_BY(mutex) = nullptr; // the object a report is being made to
    std::vector<std::string> lines TZ_GUARDED_BY(mutex);
    /** The lines of a kind, and the reasons of those held back since the last one. */
    struct KindLines {
        LineInterval interval;
        HeldReasons reasons;
    };
    KindLines dropLines[static_cast<int>(DropKind::count)] TZ_GUARDED_BY(mutex);
    std::atomic<bool> hasLines{false}; // spares a lock per flush
};

} // namespace tz::trunnel
