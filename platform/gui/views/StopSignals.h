// StopSignals: a program's run loop ended on SIGINT, SIGTERM or SIGHUP, the way the program ends otherwise.
#pragma once

#include "platform/base/Counted.h"
#include "platform/base/ThreadAnnotations.h"
#include "platform/gui/views/GUI.h"
#include "platform/system/threads/MainThread.h"

#include <signal.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace tz {

/** What ends a program that a signal asked to end and that has not ended after a while: its main thread is
    stuck in a call that does not return, so its own end never comes. */
struct StopDeadline {
    std::chrono::milliseconds after{0}; ///< from the signal; 0: never
    /** Gives back what the program's end would (on the waiter's thread, while the main thread is stuck). */
    std::function<void()> giveBack;
    int exitCode = 0; ///< the process's, as its end would give
};

/** Takes SIGINT, SIGTERM and SIGHUP so that a program asked to end (by its session, a service manager, Ctrl+C
    in a terminal or the terminal closed) ends through its own shut-down, its settings saved and its files
    given back; SIGINT and SIGHUP stay ignored when the process started with them ignored (a script's
    background job, nohup). Nothing runs in
    a signal handler: the signals are blocked in every thread and taken by a thread of its own with
    sigwait, which marks the signal and wakes the run loop; while attached to the GUI's idle tasks, the
    next idle pass calls stop there, once. When the process still runs deadline.after later (this object
    not destroyed), the waiter gives back what deadline says and ends the process with its exit code. Make
    it on the main thread before any other thread starts, so that every thread inherits the mask. */
class StopSignals final : public Uncounted<IIdleTask> {
public:
    explicit StopSignals(std::function<void()> stop, StopDeadline deadline = {});
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    /** The signal that asked for the end, or 0. */
    int received() const { return signalled; }

    /** Adds this to the GUI's idle tasks (a signal that came before is answered at the next pass). */
    void attach();
    void detach();

    // IIdleTask: due only once a signal came, so the loop never wakes for it.
    void onIdle() override;
    std::int64_t getNextDue() const override;

private:
    void wait();

    std::function<void()> stop;
    StopDeadline deadline;
    sigset_t set{};
    std::atomic<int> signalled{0};
    Mutex releaseLock;
    ConditionVariable releasing;
    std::atomic<bool> released{false};
    bool stopped TZ_GUARDED_BY(theMainThread) = false;
    bool attached TZ_GUARDED_BY(theMainThread) = false;
    std::thread waiter;
};

} // namespace tz
