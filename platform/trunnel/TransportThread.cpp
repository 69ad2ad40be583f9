#include "platform/trunnel/TransportThread.h"

#include "platform/base/ThreadAnnotations.h"
#include "platform/system/core/SystemTicks.h"
#include "platform/system/threads/Thread.h"
#include "platform/trunnel/NetworkManager.h"

#include <asio.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <future>
#include <thread>

namespace tz::trunnel {

namespace {
/** Longest sleep towards a deadline while a test's clock replaces the real one: that clock moves without
    time passing, so the thread looks at it this often. */
constexpr std::int64_t kReplacedClockLookMs = 10;
} // namespace

struct TransportThread::State final : ITickSourceListener {
    explicit State(std::function<std::int64_t()> pass) : pass(std::move(pass)) {}

    // Declared first, so it goes last: the timer needs it while it goes.
    asio::io_context io;
    // Keeps the thread's run going while nothing is queued.
    asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
    asio::steady_timer deadlineTimer{io};
    const std::function<std::int64_t()> pass;
    std::atomic<std::uint64_t> passes{0};
    std::atomic<std::int64_t> deadline{kNoDeadline};
    // A pass is queued: asking again adds nothing.
    std::atomic<bool> passQueued{false};

    Mutex mutex;
    INativeThread* thread TZ_GUARDED_BY(mutex) = nullptr;
    bool stopping TZ_GUARDED_BY(mutex) = false;
    std::atomic<std::thread::id> threadId{};

    static std::int32_t entry(void* argument) {
        auto* self = static_cast<State*>(argument);
        self->threadId = std::this_thread::get_id();
        for (;;) {
            try {
                self->io.run();
                break;
            } catch (const std::exception& error) {
                UCReportMessage(0, "transport thread: %s", error.what());
            }
        }
        return 0;
    }

    void passSoon() {
        if (!passQueued.exchange(true)) asio::post(io, [this] { runPass(); });
    }

    // A deadline taken on the clock before means nothing on this one.
    void tickSourceReplaced() override { passSoon(); }

    // Transport thread.
    void runPass() {
        passQueued = false;
        const std::int64_t next = pass();
        deadline = next;
        ++passes; // after the deadline: whoever sees the count sees what the pass found
        if (next == kNoDeadline) {
            deadlineTimer.cancel();
            return;
        }
        std::int64_t wait = std::max<std::int64_t>(0, next - ZorvGetSystemTicks());
        if (ZorvTickSourceReplaced()) wait = std::min(wait, kReplacedClockLookMs);
        // Replaces the wait armed before: its handler sees it aborted.
        deadlineTimer.expires_after(std::chrono::milliseconds(wait));
        deadlineTimer.async_wait([this](const asio::error_code& error) {
            if (!error) runPass();
        });
    }
};

TransportThread::TransportThread(std::function<std::int64_t()> pass)
    : state(std::make_unique<State>(std::move(pass))) {}

TransportThread::~TransportThread() { stop(); }

asio::io_context& TransportThread::context() { return state->io; }

bool TransportThread::ensureRunning() {
    MutexLock lock(state->mutex);
    if (state->thread) return true;
    if (state->stopping) return false;
    INativeThread* thread = ZorvCreateNativeThread(&State::entry, "trunnel", state.get());
    if (thread && !thread->start()) {
        thread->release(); // never started: nothing else holds it
        thread = nullptr;
    }
    if (!thread) return false;
    state->thread = thread;
    ZorvAddTickSourceListener(state.get());
    passSoon();
    return true;
}

bool TransportThread::isRunning() const {
    MutexLock lock(state->mutex);
    return state->thread != nullptr;
}

bool TransportThread::isCurrent() const { return state->threadId.load() == std::this_thread::get_id(); }

void TransportThread::post(std::function<void()> job) { asio::post(state->io, std::move(job)); }

void TransportThread::waitForPosted() {
    if (!isRunning()) return;
    std::promise<void> ran;
    std::future<void> done = ran.get_future();
    post([&ran] { ran.set_value(); });
    done.wait();
}

void TransportThread::passSoon() { state->passSoon(); }

std::uint64_t TransportThread::passCount() const { return state->passes.load(); }

std::int64_t TransportThread::nextDeadline() const { return state->deadline.load(); }

void TransportThread::stop() {
    INativeThread* thread = nullptr;
    {
        MutexLock lock(state->mutex);
        state->stopping = true;
        thread = state->thread;
        state->thread = nullptr;
    }
    if (!thread) return;
    ZorvRemoveTickSourceListener(state.get());
    asio::post(state->io, [this] { state->io.stop(); });
    thread->wait(-1);
    thread->release(); // the thread has ended: the last use of its handle
}

void TransportThread::reopen() {
    MutexLock lock(state->mutex);
    if (state->thread || !state->stopping) return;
    state->stopping = false;
    state->io.restart();
}

} // namespace tz::trunnel
