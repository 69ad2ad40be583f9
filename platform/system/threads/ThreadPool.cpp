/*
 * Runs queued work items on worker threads that are made on demand, and lets items be cancelled by
 * owner or all at once. Scheduling puts an item in the shared state's queue; a worker moves it to
 * the running list, runs it unlocked, then drops it. Cancelling and terminating collect references
 * under the state's mutex but call the items only after leaving it. A registry of weak references
 * lets shutdown reach the pools that still exist.
 */
#include "platform/system/threads/ThreadPool.h"

#include "platform/base/ObjectRef.h"
#include "platform/base/ThreadAnnotations.h"
#include "platform/system/threads/MainThread.h"
#include "platform/system/threads/SignalHandler.h"

#include <pthread.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

namespace tz {

void WorkItem::cancel() {
    {
        MutexLock guard(mutex);
        cancelled = true;
    }
    // Called without the mutex, so an override may use isCancelled() or post() without blocking on
    // itself.
    onCancel();
}

bool WorkItem::isCancelled() const {
    MutexLock guard(mutex);
    return cancelled;
}

bool WorkItem::post(IObserver* observer, IMessage* message) {
    // Adopted before any check, so each early return releases the message.
    ObjectRef<IMessage> held = adoptRef(message);
    if (!observer || !held) return false;
    // Held across the posting: a cancel() on another thread either comes first and stops the
    // message, or waits until it is posted.
    MutexLock guard(mutex);
    if (cancelled) return false;
    ZorvGetSignalHandler().postMessage(observer, held.detach(), 0);
    return true;
}

namespace {

/** What the pool's threads share with it; kept alive by each thread, so a pool released on one of its own
    threads frees nothing under the others. */
struct PoolState {
    // The name and the two counts are set before any worker exists and not changed later, so they
    // are read without the mutex.
    std::string name;
    std::int32_t maximumThreads = 1;
    std::int32_t limit = 0; // 0: no limit

    Mutex mutex;
    ConditionVariable wake;
    std::deque<ObjectRef<IWorkItem>> queue TZ_GUARDED_BY(mutex);
    std::vector<IWorkItem*> running TZ_GUARDED_BY(mutex); // held by their threads
    std::vector<std::thread> threads TZ_GUARDED_BY(mutex);
    std::int32_t idle TZ_GUARDED_BY(mutex) = 0;
    bool stopping TZ_GUARDED_BY(mutex) = false;
};

void runWorker(const std::shared_ptr<PoolState>& state) {
    if (!state->name.empty()) {
        std::string label = state->name.substr(0, 15); // the system keeps 15 bytes
        pthread_setname_np(pthread_self(), label.c_str());
    }
    MutexLock guard(state->mutex);
    for (;;) {
        ++state->idle;
        state->wake.wait(
            guard, [&]() TZ_REQUIRES(state->mutex) { return state->stopping || !state->queue.empty(); });
        --state->idle;
        // Tested before the queue is touched, so a stopping worker takes no further item.
        if (state->stopping) return;
        ObjectRef<IWorkItem> item = std::move(state->queue.front());
        state->queue.pop_front();
        state->running.push_back(item.get());
        guard.unlock();
        item->work();
        guard.lock();
        // Must come before the item is released: others make new references from these raw
        // pointers under the mutex. An item scheduled twice can be listed twice; removing either
        // equal entry is right.
        state->running.erase(std::find(state->running.begin(), state->running.end(), item.get()));
        guard.unlock();
        item.reset(); // released without the lock: its destructor may do anything
        guard.lock();
    }
}

Mutex poolsMutex;
std::vector<std::weak_ptr<PoolState>>& livePools() TZ_REQUIRES(poolsMutex) {
    // Allocated once and never destroyed, so it stays usable while static objects are torn down.
    static auto* pools = new std::vector<std::weak_ptr<PoolState>>;
    return *pools;
}

void terminateState(const std::shared_ptr<PoolState>& state) {
    std::deque<ObjectRef<IWorkItem>> queued;
    std::vector<ObjectRef<IWorkItem>> running;
    std::vector<std::thread> threads;
    {
        MutexLock guard(state->mutex);
        // Makes a repeated call harmless, such as the pool's destructor after an explicit
        // terminate().
        if (state->stopping && state->threads.empty() && state->queue.empty()) return;
        state->stopping = true;
        queued.swap(state->queue);
        for (IWorkItem* item : state->running)
            running.emplace_back(item); // kept alive while cancelled
        threads.swap(state->threads);
    }
    state->wake.notifyAll();
    for (const auto& item : queued)
        item->cancel();
    queued.clear();
    for (const auto& item : running)
        item->cancel();
    running.clear();
    // Joined only after the running items were cancelled, so a long run has its cue to stop before
    // this thread starts waiting for it.
    for (std::thread& thread : threads) {
        if (thread.get_id() == std::this_thread::get_id())
            thread.detach(); // the last reference went on this thread; it ends right after
        else
            thread.join();
    }
}

class ThreadPool final : public Counted<IThreadPool> {
public:
    explicit ThreadPool(const ThreadPoolDescription& description) : state(std::make_shared<PoolState>()) {
        state->name = description.name;
        // The minimum starts no threads early; it only raises the ceiling. A minimum of 4 with a
        // maximum of 2 gives 4, and 0 with 0 gives 1.
        state->maximumThreads =
            std::max({std::int32_t{1}, description.minimumThreads, description.maximumThreads});
        state->limit = std::max(std::int32_t{0}, description.limit);
        MutexLock guard(poolsMutex);
        auto& pools = livePools();
        pools.erase(
            std::remove_if(pools.begin(), pools.end(), [](const auto& pool) { return pool.expired(); }),
            pools.end());
        pools.push_back(state);
    }

    bool scheduleWork(IWorkItem* item) override {
        if (!item) return false;
        {
            MutexLock guard(state->mutex);
            if (state->stopping) return false;
            if (state->limit > 0 && static_cast<std::int32_t>(state->queue.size()) >= state->limit)
                return false;
            state->queue.emplace_back(item);
            const auto waiting = static_cast<std::int32_t>(state->queue.size());
            // An idle worker may not yet have woken for an earlier item, so idle is compared with
            // the whole queue. With one idle worker, the first queued item needs no new thread,
            // but a second one queued before it wakes does.
            if (state->idle < waiting &&
                static_cast<std::int32_t>(state->threads.size()) < state->maximumThreads) {
                try {
                    state->threads.emplace_back([shared = state] { runWorker(shared); });
                } catch (const std::system_error&) {
                    // With other workers present the item stays queued for them. Otherwise the
                    // last entry is still this item, as the mutex was never given up.
                    if (state->threads.empty()) { // no thread will ever run it
                        state->queue.pop_back();
                        return false;
                    }
                }
            }
        }
        state->wake.notifyOne();
        return true;
    }

    void cancelWork(const void* owner, std::int32_t flags) override {
        if ((flags & kCancelOwner) == 0) return;
        std::vector<ObjectRef<IWorkItem>> cancelled;
        {
            MutexLock guard(state->mutex);
            auto& queue = state->queue;
            for (auto it = queue.begin(); it != queue.end();) {
                if ((*it)->getOwner() == owner) {
                    cancelled.push_back(std::move(*it));
                    it = queue.erase(it);
                } else {
                    ++it;
                }
            }
            for (IWorkItem* item : state->running)
                if (item->getOwner() == owner) cancelled.emplace_back(item);
        }
        // Outside the lock: cancel and the releases may call back into the pool.
        for (const auto& item : cancelled)
            item->cancel();
    }

    void terminate() override { terminateState(state); }

    std::int32_t countThreads() const override {
        MutexLock guard(state->mutex);
        return static_cast<std::int32_t>(state->threads.size());
    }

private:
    // Dropping the last reference therefore blocks until the workers have ended, except for a
    // worker that drops it itself.
    ~ThreadPool() override { terminateState(state); }

    std::shared_ptr<PoolState> state;
};

} // namespace

IThreadPool* ZorvCreateThreadPool(const ThreadPoolDescription& description) {
    return new ThreadPool(description);
}

void ZorvTerminateThreadPools() {
    TZ_ASSERT_MAIN_THREAD();
    // Strong references are gathered first and the registry's mutex is given up before
    // terminating: a work item that creates a pool needs that mutex, and joining its thread while
    // holding it would deadlock.
    std::vector<std::shared_ptr<PoolState>> pools;
    {
        MutexLock guard(poolsMutex);
        for (const auto& pool : livePools())
            if (auto state = pool.lock()) pools.push_back(std::move(state));
    }
    for (const auto& state : pools)
        terminateState(state);
}

} // namespace tz
