#include "foundation/storage/threads/WorkerThread.h"

namespace tz {

WorkerThread::WorkerThread(const char* name, std::int32_t destroyTimeout)
    : name(name), destroyTimeout(destroyTimeout) {}

WorkerThread::~WorkerThread() {
    if (stop(destroyTimeout)) return;
    // The task overran: freeing the worker now would pull its memory from under it.
    thread->wait(-1);
    thread.reset();
    running.store(false, std::memory_order_release);
}

bool WorkerThread::start() {
    if (thread) return false;
    stopRequested.store(false, std::memory_order_release);
    thread.adopt(ZorvCreateNativeThread(&WorkerThread::threadEntry, name, this));
    if (!thread) return false;
    thread->setPriority(1);
    // Raised before the thread starts, so that a task that returns at once is not reported running.
    running.store(true, std::memory_order_release);
    if (!thread->start()) {
        running.store(false, std::memory_order_release);
        thread.reset();
        return false;
    }
    return true;
}

bool WorkerThread::stop(std::int32_t timeout) {
    if (!thread) return true;
    stopRequested.store(true, std::memory_order_release);
    if (!thread->wait(timeout)) {
        thread->terminate(); // only a request; the thread is kept until it has ended
        return false;
    }
    thread.reset();
    running.store(false, std::memory_order_release);
    return true;
}

std::int32_t WorkerThread::threadEntry(void* worker) {
    auto* self = static_cast<WorkerThread*>(worker);
    const std::int32_t result = self->run();
    self->running.store(false, std::memory_order_release);
    return result;
}

} // namespace tz
