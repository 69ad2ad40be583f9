// Discovery and error reports of the network library, made on the transport thread.
#pragma once

#include "platform/trunnel/NetworkManager.h"
#include "platform/trunnel/TrunnelInternal.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace tz::trunnel {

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
    bool addListener(ITrunnelDiscoveryListener* listener, Registration<ITrunnelDiscoveryListener>& added);
    /** Returns once no report to listener is running, unless called from the transport thread. */
    void removeListener(ITrunnelDiscoveryListener* listener);
    void addErrorHandler(ITrunnelErrorHandler* handler);
    void removeErrorHandler(ITrunnelErrorHandler* handler);
    /** Forgets every listener and error handler (reset). */
    void clearRegistrations();

    /** A discovery report for every listener registered now. */
    void queueDiscovery(Kind kind, std::int32_t serverId, const ServiceCopy& service = {});
    /** A serverAvailable for one registration alone. */
    void queueAvailableFor(const Registration<ITrunnelDiscoveryListener>& listener, std::int32_t serverId,
                           const ServiceCopy& service);
    /** An error report for every error handler registered now. */
    void queueError(std::int32_t code, const std::string& address, std::uint16_t port, bool local);

    /** Blocks until every report queued so far is made. Not from inside a report. */
    void waitUntilIdle();

    /** A report line to print once the caller holds no lock (flushLines). */
    void deferLine(std::string line);
    /** Prints the deferred lines; call with no lock of the library held. */
    void flushLines();

private:
    struct Job {
        enum Kind { available, unavailable, changed, error } kind = available;
        std::int32_t serverId = 0;
        ServiceCopy service;
        TrunnelErrorRecord errorRecord;
        std::string errorAddress;
        std::vector<Registration<ITrunnelDiscoveryListener>> listeners;
        std::vector<Registration<ITrunnelErrorHandler>> errorHandlers;
    };

    // Caller holds mutex.
    void queueLocked(Job job);
    void runJobs();
    // Runs one job with lock held on entry and exit; every call is made without it.
    void runLocked(std::unique_lock<std::mutex>& lock, Job& job);
    // Caller holds lock; waits while the transport thread is inside a call to object.
    void waitUntilNotCalling(std::unique_lock<std::mutex>& lock, const void* object);

    TransportThread& thread;

    std::mutex mutex;
    std::condition_variable idleCondition; // jobs ran out
    std::condition_variable callCondition; // a call ended
    std::vector<Registration<ITrunnelDiscoveryListener>> listeners;
    std::vector<Registration<ITrunnelErrorHandler>> errorHandlers;
    std::uint64_t serial = 0;
    std::deque<Job> jobs;
    bool working = false;
    const void* calling = nullptr; // the object a report is being made to
    std::vector<std::string> lines;
    std::atomic<bool> hasLines{false}; // spares a lock per flush
};

} // namespace tz::trunnel
