/*
 * Collects reported error objects in the calling thread's innermost open context, or in one locked
 * list shared by all threads when none is open. Reports, queries and clearing make that same
 * choice first, so they agree on which list is current. Ending a context moves its events
 * outwards, and they reach the shared list once the outermost one ends. A context must be ended on
 * the thread that began it, since the stack of contexts is thread-local.
 */
#include "platform/system/core/ErrorHandler.h"

#include "platform/base/ObjectRef.h"
#include "platform/base/ThreadAnnotations.h"

#include <atomic>
#include <iterator>
#include <vector>

namespace tz {

namespace {

using Events = std::vector<ObjectRef<IUnknown>>;

struct OpenContext {
    IErrorHandler::Context id = 0;
    Events events;
};

/** The contexts the thread has open, the innermost last. Only the owning thread touches it. */
std::vector<OpenContext>& threadContexts() {
    thread_local std::vector<OpenContext> contexts;
    return contexts;
}

// The copy takes a reference and detach hands it to the caller, so the event outlives a later
// clear or a removal by another thread.
IUnknown* retained(const ObjectRef<IUnknown>& event) { return ObjectRef<IUnknown>(event).detach(); }

class ErrorHandler final : public IErrorHandler {
public:
    bool reportError(IUnknown* event) override {
        if (!event) return false;
        ObjectRef<IUnknown> held(event);
        if (auto& contexts = threadContexts(); !contexts.empty()) {
            contexts.back().events.push_back(std::move(held));
            return true;
        }
        MutexLock lock(mutex);
        shared.push_back(std::move(held));
        return true;
    }

    std::int32_t countErrors() const override {
        if (const auto& contexts = threadContexts(); !contexts.empty())
            return static_cast<std::int32_t>(contexts.back().events.size());
        MutexLock lock(mutex);
        return static_cast<std::int32_t>(shared.size());
    }

    IUnknown* getCurrentError() const override {
        if (const auto& contexts = threadContexts(); !contexts.empty()) {
            const Events& events = contexts.back().events;
            return events.empty() ? nullptr : retained(events.back());
        }
        MutexLock lock(mutex);
        return shared.empty() ? nullptr : retained(shared.back());
    }

    IUnknown* getError(std::int32_t index) const override {
        if (index < 0) return nullptr;
        const auto at = static_cast<std::size_t>(index);
        if (const auto& contexts = threadContexts(); !contexts.empty()) {
            const Events& events = contexts.back().events;
            return at < events.size() ? retained(events[at]) : nullptr;
        }
        MutexLock lock(mutex);
        return at < shared.size() ? retained(shared[at]) : nullptr;
    }

    void clearErrors() override {
        Events dropped;
        if (auto& contexts = threadContexts(); !contexts.empty()) {
            // Swapped out rather than cleared in place: a destructor that reports again then
            // appends to a list already empty, not to one being emptied.
            dropped.swap(contexts.back().events);
            return;
        }
        {
            MutexLock lock(mutex);
            dropped.swap(shared);
        }
        // Released outside the lock: an event's destructor may report again.
    }

    Context beginContext() override {
        // Counting starts at 1, which leaves 0 for "no context". Relaxed order is enough, as only
        // the uniqueness of the number matters.
        const Context id = nextContext.fetch_add(1, std::memory_order_relaxed);
        threadContexts().push_back(OpenContext{id, {}});
        return id;
    }

    Context getCurrentContext() const override {
        const auto& contexts = threadContexts();
        return contexts.empty() ? 0 : contexts.back().id;
    }

    void endContext(Context context) override {
        auto& contexts = threadContexts();
        std::size_t index = contexts.size();
        // Searches from the innermost and leaves index one past the match. With 4, 7 and 9 open,
        // ending 7 stops at index 2: the events of 7 and 9 are collected in that order, one
        // context remains, and 4 receives them.
        while (index > 0 && contexts[index - 1].id != context)
            --index;
        if (index == 0 || context == 0) return;
        // What the ended contexts collected, oldest first, goes to the context around them.
        Events collected;
        for (std::size_t i = index - 1; i < contexts.size(); ++i)
            collected.insert(collected.end(), std::make_move_iterator(contexts[i].events.begin()),
                             std::make_move_iterator(contexts[i].events.end()));
        contexts.resize(index - 1);
        if (!contexts.empty()) {
            Events& outer = contexts.back().events;
            outer.insert(outer.end(), std::make_move_iterator(collected.begin()),
                         std::make_move_iterator(collected.end()));
            return;
        }
        // One hold of the lock covers the whole batch, so reports from other threads cannot land
        // between its events.
        MutexLock lock(mutex);
        shared.insert(shared.end(), std::make_move_iterator(collected.begin()),
                      std::make_move_iterator(collected.end()));
    }

private:
    mutable Mutex mutex;
    Events shared TZ_GUARDED_BY(mutex);
    std::atomic<Context> nextContext{1};
};

} // namespace

IErrorHandler& ZorvGetErrorHandler() {
    // Never destroyed: errors may be reported while other statics end.
    static ErrorHandler& handler = *new ErrorHandler;
    return handler;
}

} // namespace tz
