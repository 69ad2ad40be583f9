#include "foundation/storage/threads/WorkerThread.h"

#include "foundation/objects/kernel/Kernel.h"
#include "platform/base/ThreadAnnotations.h"

#include <utility>
#include <vector>

namespace tz {
namespace {

/** Threads whose task overran and was let go: never killed, joined at shut-down. */
class LetGoThreads {
public:
    void add(INativeThread* thread) {
        MutexLock hold(mutex);
        threads.emplace_back(thread);
    }
    void joinAll() {
        std::vector<ObjectRef<INativeThread>> taken;
        {
            MutexLock hold(mutex);
            taken.swap(threads);
        }
        for (auto& thread : taken)
            thread->wait(-1);
    }
    std::int32_t count() {
        MutexLock hold(mutex);
        return static_cast<std::int32_t>(threads.size());
    }
    ~LetGoThreads() { joinAll(); }

private:
    Mutex mutex;
    std::vector<ObjectRef<INativeThread>> threads TZ_GUARDED_BY(mutex);
};

LetGoThreads& letGoThreads() {
    static LetGoThreads threads;
    return threads;
}

void joinLetGoThreadsAtShutdown() { letGoThreads().joinAll(); }

KERNEL_TERMINATE_HOOK(joinLetGoThreadsAtShutdown, 1000);

} // namespace

/** What a thread runs: the task and the state it reports to, both held until the task has returned. */
struct WorkerThread::Launch {
    Task task;
    std::shared_ptr<State> state;
};

WorkerThread::WorkerThread(const char* name, std::int32_t destroyTimeout)
    : name(name), destroyTimeout(destroyTimeout) {}

WorkerThread::~WorkerThread() {
    if (taskOwned) {
        letGo(destroyTimeout);
        return;
    }
    if (stop(destroyTimeout)) return;
    // The task overran: freeing the worker now would pull its memory from under it.
    thread->wait(-1);
    thread.reset();
}

bool WorkerThread::start() {
    return launch([this] { return run(); }, false);
}

bool WorkerThread::start(Task task) { return task && launch(std::move(task), true); }

bool WorkerThread::launch(Task task, bool owned) {
    if (thread) return false;
    // A fresh state each time: a thread let go earlier still reports to its own.
    state = std::make_shared<State>();
    auto* launched = new Launch{std::move(task), state};
    thread.adopt(ZorvCreateNativeThread(&WorkerThread::threadEntry, name, launched));
    if (!thread) {
        delete launched;
        return false;
    }
    thread->setPriority(1);
    // Raised before the thread starts, so that a task that returns at once is not reported running.
    state->running.store(true);
    if (!thread->start()) {
        delete launched; // the entry never ran
        state->running.store(false);
        thread.reset();
        return false;
    }
    taskOwned = owned;
    return true;
}

bool WorkerThread::stop(std::int32_t timeout) {
    if (!thread) return true;
    requestStop();
    if (!thread->wait(timeout)) {
        thread->terminate(); // only a request; the thread is kept until it has ended
        return false;
    }
    thread.reset();
    taskOwned = false;
    return true;
}

bool WorkerThread::letGo(std::int32_t timeout) {
    if (stop(timeout)) return true;
    if (!taskOwned) return false;
    // The thread holds its task and state: nothing of this worker is used any more.
    letGoThreads().add(thread.get());
    thread.reset();
    state.reset();
    taskOwned = false;
    return false;
}

void WorkerThread::joinLetGoThreads() { letGoThreads().joinAll(); }

std::int32_t WorkerThread::countLetGoThreads() { return letGoThreads().count(); }

std::int32_t WorkerThread::threadEntry(void* launched) {
    std::unique_ptr<Launch> held(static_cast<Launch*>(launched));
    const std::int32_t result = held->task();
    held->state->running.store(false);
    return result;
}

} // namespace tz
