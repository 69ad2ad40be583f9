/*
 * Makes listener and error handler calls on the transport thread, and limits how often log lines
 * appear. The queue methods copy the current registrations into a job and post a pass; runJobs
 * takes the jobs in order, checks each registration again and calls it with the mutex released. A
 * removal erases first and then waits on calling, which runJobs sets around each call. For log
 * lines, admitDropLine lets one through or counts it under its kind, and a later line or
 * tellHeldLines tells the count. The texts end in UCReportMessage, which hands them to the
 * installed function or to the debug output.
 */
#include "platform/trunnel/ReportDispatcher.h"

#include "platform/system/core/DebugOutput.h"
#include "platform/system/core/SystemTicks.h"
#include "platform/trunnel/TcpLink.h"
#include "platform/trunnel/TransportThread.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <iterator>

namespace tz {

namespace {

// Held while the function runs, so that once UCSetReportFunction returns the old function is not running on
// any other thread; recursive, so a report function may itself report or replace the function.
// Both are never destroyed: a thread may report while the process's statics go.
std::recursive_mutex& reportMutex() {
    static auto* const mutex = new std::recursive_mutex;
    return *mutex;
}

std::function<void(const char*)>& reportFunction() {
    static auto* const function = new std::function<void(const char*)>;
    return *function;
}

void reportText(const char* text) {
    std::lock_guard lock(reportMutex());
    // Calls a copy, so a function that replaces itself through UCSetReportFunction does not
    // destroy the object it is running in.
    if (const std::function<void(const char*)> function = reportFunction()) {
        function(text);
        return;
    }
    const std::string line = std::string("Trunnel:") + text + "\n";
    ZorvDebugPrintCString(line.c_str());
}

} // namespace

void UCReportMessage(std::int32_t, const char* format, ...) {
    if (!format) return;
    va_list arguments;
    va_start(arguments, format);
    va_list copy;
    va_copy(copy, arguments);
    // The first pass only measures. It works on a copy because vsnprintf uses up the argument
    // list, which the second pass still needs.
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    // An empty result or a formatting error (negative length) leaves text empty, and an empty line
    // is still reported.
    if (length > 0) {
        // One more byte for the terminator vsnprintf writes, cut off again afterwards: "link 7"
        // has length 6, is written into 7 bytes and ends as 6.
        text.resize(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, arguments);
        text.resize(static_cast<std::size_t>(length));
    }
    va_end(arguments);
    reportText(text.c_str());
}

void UCSetReportFunction(std::function<void(const char*)> function) {
    std::lock_guard lock(reportMutex());
    // An empty function brings back the debug output in reportText.
    reportFunction() = std::move(function);
}

namespace trunnel {

namespace {

template <class T>
bool findRegistration(const std::vector<Registration<T>>& list, T* object) {
    return std::any_of(list.begin(), list.end(), [&](const auto& entry) { return entry.object == object; });
}

template <class T>
bool stillRegistered(const std::vector<Registration<T>>& list, const Registration<T>& registration) {
    // Both fields must match: a listener queued with serial 3, removed and added again as serial
    // 5, does not get the job queued for 3.
    return std::any_of(list.begin(), list.end(), [&](const auto& entry) {
        return entry.object == registration.object && entry.serial == registration.serial;
    });
}

} // namespace

ReportDispatcher::ReportDispatcher(TransportThread& thread) : thread(thread) {}

bool ReportDispatcher::addListener(ITrunnelDiscoveryListener* listener,
                                   Registration<ITrunnelDiscoveryListener>& added) {
    MutexLock lock(mutex);
    if (findRegistration(listeners, listener)) return false;
    // Listeners and error handlers draw from the same counter, and it is never set back, so no
    // serial is given twice.
    listeners.push_back({listener, ++serial});
    added = listeners.back();
    return true;
}

// Erasing before the wait matters: runJobs checks the list again before each call, so once the
// entry is gone only a call already under way is left to wait for. The caller must hold no lock
// that the running report needs, or neither would go on.
void ReportDispatcher::removeListener(ITrunnelDiscoveryListener* listener) {
    MutexLock lock(mutex);
    std::erase_if(listeners, [&](const auto& entry) { return entry.object == listener; });
    // The transport thread would wait for itself: a listener removing itself from inside its report.
    if (!thread.isCurrent())
        callCondition.wait(lock, [&]() TZ_REQUIRES(mutex) { return calling != listener; });
}

void ReportDispatcher::addErrorHandler(ITrunnelErrorHandler* handler) {
    MutexLock lock(mutex);
    if (!findRegistration(errorHandlers, handler)) errorHandlers.push_back({handler, ++serial});
}

void ReportDispatcher::removeErrorHandler(ITrunnelErrorHandler* handler) {
    MutexLock lock(mutex);
    std::erase_if(errorHandlers, [&](const auto& entry) { return entry.object == handler; });
    if (!thread.isCurrent())
        callCondition.wait(lock, [&]() TZ_REQUIRES(mutex) { return calling != handler; });
}

// Jobs already queued keep their copies of the registrations, but runJobs finds none of them
// standing and makes no call. This does not wait for a call in progress, as the single removals
// do.
void ReportDispatcher::clearRegistrations() {
    MutexLock lock(mutex);
    listeners.clear();
    errorHandlers.clear();
}

void ReportDispatcher::queueDiscovery(Kind kind, std::int32_t serverId, const ServiceCopy& service) {
    Job job;
    job.kind = kind == Kind::available     ? Job::available
               : kind == Kind::unavailable ? Job::unavailable
                                           : Job::changed;
    job.serverId = serverId;
    job.service = service;
    // The list is copied and the job queued under one lock, so a listener added later is not in
    // this job, and jobs stand in the order in which their lists were taken.
    MutexLock lock(mutex);
    job.listeners = listeners;
    queueLocked(std::move(job));
}

void ReportDispatcher::queueAvailableFor(const Registration<ITrunnelDiscoveryListener>& listener,
                                         std::int32_t serverId, const ServiceCopy& service) {
    Job job;
    job.kind = Job::available;
    job.serverId = serverId;
    job.service = service;
    job.listeners.push_back(listener);
    MutexLock lock(mutex);
    queueLocked(std::move(job));
}

void ReportDispatcher::queueError(std::int32_t code, const std::string& address, std::uint16_t port,
                                  bool local) {
    Job job;
    job.kind = Job::error;
    // The text is kept in the job itself; the record's address pointer is set only in runJobs,
    // once the job has stopped moving.
    job.errorAddress = address;
    job.errorRecord.code = code;
    job.errorRecord.port = port;
    job.errorRecord.local = local ? 1 : 0;
    MutexLock lock(mutex);
    job.errorHandlers = errorHandlers;
    queueLocked(std::move(job));
}

void ReportDispatcher::queueLocked(Job job) {
    jobs.push_back(std::move(job));
    if (!thread.ensureRunning()) {
        // Without a thread the reports cannot keep their threading; they are dropped, not made here.
        jobs.clear();
        // Deferred rather than reported here, because the mutex is held and the report function
        // may call back into this class.
        lines.push_back("no transport thread: reports dropped");
        hasLines = true;
        // The queue was just emptied, so a thread in waitUntilIdle must be woken; no runJobs will
        // come to do it.
        idleCondition.notifyAll();
        return;
    }
    // Each job posts its own pass, but one pass empties the whole queue; a pass that finds nothing
    // left only notifies idleCondition.
    thread.post([this] { runJobs(); });
}

void ReportDispatcher::waitUntilIdle() {
    MutexLock lock(mutex);
    // An empty queue is not enough: runJobs takes the last job out before it makes that job's
    // calls, and working covers this gap.
    idleCondition.wait(lock, [&]() TZ_REQUIRES(mutex) { return jobs.empty() && !working; });
}

void ReportDispatcher::dropQueued() {
    MutexLock lock(mutex);
    jobs.clear();
    idleCondition.notifyAll();
}

void ReportDispatcher::deferLine(std::string line) {
    MutexLock lock(mutex);
    lines.push_back(std::move(line));
    hasLines = true;
}

// Reasons get their own count in order of arrival until kMostReasons are known. For a, b, c, d, e,
// a the counts are a 2, b 1, c 1, d 1, and other is 1 for e.
void ReportDispatcher::HeldReasons::add(const std::string& reason) {
    const auto found = std::find_if(counts.begin(), counts.end(),
                                    [&](const auto& counted) { return counted.first == reason; });
    if (found != counts.end())
        ++found->second;
    else if (counts.size() < kMostReasons)
        counts.emplace_back(reason, 1);
    else
        ++other;
}

bool ReportDispatcher::admitDropLine(DropKind kind, std::uint64_t& heldBack, const std::string* reason,
                                     HeldReasons* heldReasons) {
    const std::int64_t now = ZorvGetSystemTicks();
    bool firstHeld = false;
    {
        MutexLock lock(mutex);
        KindLines& lines = dropLines[static_cast<int>(kind)];
        if (lines.interval.admit(now, heldBack)) {
            if (heldReasons) *heldReasons = std::move(lines.reasons);
            // Reset even when the caller took no reasons: those held back belong to the line now
            // admitted and must not be counted again in the next one.
            lines.reasons = {};
            return true;
        }
        // Only the first line held back since the last one told asks for a pass; those after it
        // are told by the same summary. The value is read under the lock, but the thread is called
        // after its release.
        firstHeld = lines.interval.heldBack == 1;
        if (reason) lines.reasons.add(*reason);
    }
    // The pass's deadline takes in the line that tells the held-back ones, should no later line do it.
    if (firstHeld) thread.passSoon();
    return false;
}

namespace {

/** What the lines of each kind held back tell, in "N more ...". */
constexpr const char* kHeldBackLines[] = {
    "packets for unknown endpoints dropped since the last report",
    "packets for gone endpoints dropped since the last report",
    "packets dropped for want of an open link since the last report",
    "packets dropped as their link closed since the last report",
    "links closed since the last report",
    "links closed since the last report",
    "links paused for a full delivery queue since the last report",
    "connections were refused since the last report",
};
// Checks the number of entries only. Their order must follow DropKind too, since heldBackLine uses
// the kind as index.
static_assert(std::size(kHeldBackLines) == static_cast<std::size_t>(ReportDispatcher::DropKind::count));

/** "N more ...", with the count of each reason when there are any. */
std::string heldBackLine(ReportDispatcher::DropKind kind, std::uint64_t count,
                         const ReportDispatcher::HeldReasons& reasons) {
    // With count 5, reasons "full" 3 and "busy" 1, and other 1, a refusal line reads: 5 more
    // connections were refused since the last report: 3 for "full", 1 for "busy", 1 for other
    // reasons.
    std::string line = std::to_string(count) + " more " + kHeldBackLines[static_cast<std::size_t>(kind)];
    const char* between = ": ";
    for (const auto& [reason, times] : reasons.counts) {
        line += between + std::to_string(times) + " for \"" + reason + "\"";
        between = ", ";
    }
    if (reasons.other > 0) line += between + std::to_string(reasons.other) + " for other reasons";
    return line;
}

} // namespace

std::int64_t ReportDispatcher::tickLines() { return tellHeldLines(nullptr, false); }

void ReportDispatcher::tellHeldBack(DropKind kind) { tellHeldLines(&kind, true); }

void ReportDispatcher::tellAllWaiting() {
    flushLines();
    tellHeldLines(nullptr, true);
}

std::int64_t ReportDispatcher::tellHeldLines(const DropKind* only, bool forced) {
    const std::int64_t now = ZorvGetSystemTicks();
    // Lines are gathered under the lock and reported after it, so the report function may itself
    // call methods that take the mutex.
    std::vector<std::string> told;
    std::int64_t next = LineInterval::kNoSummary;
    {
        MutexLock lock(mutex);
        for (std::size_t kind = 0; kind < std::size(dropLines); ++kind) {
            KindLines& lines = dropLines[kind];
            if (only && kind != static_cast<std::size_t>(*only)) continue;
            if (const std::uint64_t count =
                    forced ? lines.interval.takeHeldBack(now) : lines.interval.takeSummary(now);
                count > 0) {
                told.push_back(heldBackLine(static_cast<DropKind>(kind), count, lines.reasons));
                lines.reasons = {};
            }
            // Taken after the counts above were told, so next covers only what still waits; it
            // stays at kNoSummary when no kind has a summary to come.
            next = std::min(next, lines.interval.summaryDue());
        }
    }
    for (const auto& line : told)
        UCReportMessage(0, "%s", line.c_str());
    return next;
}

void ReportDispatcher::reportDrop(DropKind kind, const char* pattern, std::int32_t code,
                                  std::int32_t target) {
    std::uint64_t heldBack = 0;
    if (!admitDropLine(kind, heldBack)) return;
    std::string line = pattern; // "%s" stands for the code, "%d" for the target
    // The pattern must contain both marks: find would otherwise give npos, and replace throws
    // std::out_of_range for it.
    line.replace(line.find("%s"), 2, codeText(code));
    line.replace(line.find("%d"), 2, std::to_string(target));
    if (heldBack > 0) line += " (and " + std::to_string(heldBack) + " more like it since the last report)";
    UCReportMessage(0, "%s", line.c_str());
}

void ReportDispatcher::reportLinkClosed(const TcpLink& link, const std::string& reason) {
    // One line a second for each side, with the count of those held back: peers that come and go by the
    // thousand must not flood the report function.
    std::uint64_t heldBack = 0;
    // The reason is counted only if this line is held back. An admitted line tells the bare number
    // of the others; their reasons appear only when tellHeldLines tells them.
    if (!admitDropLine(link.isAccepted() ? DropKind::acceptedLinkClosed : DropKind::outLinkClosed, heldBack,
                       &reason))
        return;
    std::string line =
        "link " + link.peerAddress() + ":" + std::to_string(link.peerPort()) + " closed: " + reason;
    if (heldBack > 0)
        line += " (and " + std::to_string(heldBack) + " more links closed since the last report)";
    UCReportMessage(0, "%s", line.c_str());
    reportHeldNotes(link);
}

void ReportDispatcher::reportLinkPaused(const TcpLink& link) {
    std::uint64_t heldBack = 0;
    if (!admitDropLine(DropKind::linkPaused, heldBack)) return;
    if (heldBack > 0)
        UCReportMessage(
            0, "link %s:%u paused: delivery queue full (and %llu more pauses since the last report)",
            link.peerAddress().c_str(), link.peerPort(), static_cast<unsigned long long>(heldBack));
    else
        UCReportMessage(0, "link %s:%u paused: delivery queue full", link.peerAddress().c_str(),
                        link.peerPort());
}

void ReportDispatcher::reportHeldNotes(const TcpLink& link) {
    if (link.heldBackNotes() > 0)
        UCReportMessage(0, "link %s:%u: %llu more dropped frames were not reported",
                        link.peerAddress().c_str(), link.peerPort(),
                        static_cast<unsigned long long>(link.heldBackNotes()));
}

void ReportDispatcher::reportRefusal(const std::string& refusal, bool first) {
    std::uint64_t heldBack = 0;
    HeldReasons reasons;
    if (!admitDropLine(DropKind::connectionRefused, heldBack, &refusal, &reasons)) return;
    // Past the first of a run, a line tells only how many came: this one with those held back.
    if (!first) {
        // This refusal gets no line of its own, so it joins both the total and the reasons, which
        // keeps them in step: 3 held back for "full" and this one for "full" give 4 more, 4 for
        // "full".
        ++heldBack;
        reasons.add(refusal);
    }
    // Comes before the line of a first refusal, because those held back happened earlier.
    if (heldBack > 0)
        UCReportMessage(0, "%s", heldBackLine(DropKind::connectionRefused, heldBack, reasons).c_str());
    if (first) UCReportMessage(0, "connection refused: %s", refusal.c_str());
}

void ReportDispatcher::clearDropLines() {
    MutexLock lock(mutex);
    for (KindLines& drops : dropLines)
        drops = {};
}

void ReportDispatcher::printLines() {
    std::vector<std::string> taken;
    {
        MutexLock lock(mutex);
        // Taking the lines and lowering the flag under one lock loses nothing: a line deferred
        // during the printing below raises the flag again for the next flush.
        taken.swap(lines);
        hasLines = false;
    }
    for (const auto& line : taken)
        UCReportMessage(0, "%s", line.c_str());
}

void ReportDispatcher::runJobs() {
    MutexLock lock(mutex);
    while (!jobs.empty()) {
        working = true;
        // Moved into a local because the lock opens during the calls, when other threads may add
        // to the queue or clear it.
        Job job = std::move(jobs.front());
        jobs.pop_front();
        // Each call is made without the lock, to the registrations of the job that still stand.
        if (job.kind == Job::error) {
            // Set here and not when queued, since moving a short std::string can move its
            // characters and leave an earlier pointer dangling.
            job.errorRecord.address = job.errorAddress.c_str();
            for (const auto& handler : job.errorHandlers) {
                // Checked before each call and not once per job, since an earlier handler or
                // another thread may have removed this one while the lock was open.
                if (!stillRegistered(errorHandlers, handler)) continue;
                // Set under the same lock as the check, so a removal either comes first and the
                // call is skipped, or sees calling and waits for its end.
                calling = handler.object;
                lock.unlock();
                handler.object->reportError(&job.errorRecord);
                lock.lock();
                calling = nullptr;
                callCondition.notifyAll();
            }
        } else {
            const TrunnelServiceRecord record = job.service.record();
            for (const auto& listener : job.listeners) {
                if (!stillRegistered(listeners, listener)) continue;
                calling = listener.object;
                lock.unlock();
                if (job.kind == Job::available)
                    listener.object->serverAvailable(job.serverId, &record);
                else if (job.kind == Job::unavailable)
                    listener.object->serverUnavailable(job.serverId);
                else
                    listener.object->serverChanged(job.serverId);
                lock.lock();
                calling = nullptr;
                callCondition.notifyAll();
            }
        }
        working = false;
    }
    idleCondition.notifyAll();
}

} // namespace trunnel
} // namespace tz
