#include "platform/trunnel/TransportThread.h"

#include "platform/base/ThreadAnnotations.h"
#include "platform/system/Thread.h"
#include "platform/trunnel/NetworkManager.h"

#include <asio.hpp>

#include <atomic>
#include <chrono>
#include <exception>
#include <thread>

namespace tz::trunnel {

namespace {
constexpr auto kTickPeriod = std::chrono::milliseconds(10);
}

struct TransportThread::State {
    explicit State(std::function<void()> tick) : tick(std::move(tick)) {}

    // Declared first, so it goes last: the timer needs it while it goes.
    asio::io_context io;
    // Keeps the thread's run going while nothing is queued.
    asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
    asio::steady_timer tickTimer{io};
    const std::function<void()> tick;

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

    void scheduleTick() {
        tickTimer.expires_after(kTickPeriod);
        tickTimer.async_wait([this](const asio::error_code& error) {
            if (error) return;
            tick();
            scheduleTick();
        });
    }
};

TransportThread::TransportThread(std::function<void()> tick)
    : state(std::make_unique<State>(std::move(tick))) {}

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
    state->scheduleTick();
    return true;
}

bool TransportThread::isRunning() const {
    MutexLock lock(state->mutex);
    return state->thread != nullptr;
}

bool TransportThread::isCurrent() const { return state->threadId.load() == std::this_thread::get_id(); }

void TransportThread::post(std::function<void()> job) { asio::post(state->io, std::move(job)); }

void TransportThread::stop() {
    INativeThread* thread = nullptr;
    {
        MutexLock lock(state->mutex);
        state->stopping = true;
        thread = state->thread;
        state->thread = nullptr;
    }
    if (!thread) return;
    asio::post(state->io, [this] { state->io.stop(); });
    thread->wait(-1);
    thread->release(); // the thread has ended: the last use of its handle
}

} // namespace tz::trunnel
