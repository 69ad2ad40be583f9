/*
 * Runs preset queries on a pool thread and posts each list of presets back to the caller's
 * observer. PresetWorker::schedule wraps a query in a work item and hands it to the pool that
 * presetWorkerPool makes on first use; the item asks the manager and posts the answer. The pool
 * pointer is shared without a lock, so making and replacing the pool are main-thread steps.
 */
#include "library/presets/manager/PresetWorker.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/collections/ObjectArray.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "library/presets/manager/PresetManager.h"
#include "platform/system/threads/MainThread.h"
#include "platform/system/threads/ThreadPool.h"

namespace tz {

namespace {

IThreadPool* theWorkerPool = nullptr; // one reference, kept for the life of the process

/** The queried presets of one caller, posted to it from a pool thread. */
class GetPresetsWork : public WorkItem {
public:
    GetPresetsWork(IObserver* observer, IAttributes* metaInfo, IPresetManager* manager)
        : WorkItem(observer), observer(observer), metaInfo(retainRef(metaInfo)), manager(retainRef(manager)) {
    }

protected:
    void run() override {
        if (isCancelled()) return;
        ObjectRef<ObjectArray> result = manager->getPresets(metaInfo.get());
        // Every query ends with an answer, so a waiting list never stays pending.
        if (!result) result = makeRef<ObjectArray>();
        Variant argument;
        argument.setObject(result.get());
        (void)post(observer,
                   makeRef<Message>(MutableCString(PresetWorker::kGetPresetsCompleted), argument).detach());
    }

private:
    // Borrowed, unlike the two members below, so an observer that goes away first has to cancel
    // its queries.
    IObserver* const observer;
    ObjectRef<IAttributes> metaInfo;
    ObjectRef<IPresetManager> manager;
};

} // namespace

bool PresetWorker::schedule(IObserver* observer, IAttributes* metaInfo, IPresetManager& manager) {
    TZ_ASSERT_MAIN_THREAD();
    if (!observer) return false;
    auto item = makeRef<GetPresetsWork>(observer, metaInfo, &manager);
    return presetWorkerPool().scheduleWork(item.get());
}

void PresetWorker::cancel(IObserver* observer) {
    presetWorkerPool().cancelWork(observer, IThreadPool::kCancelOwner);
}

IThreadPool& presetWorkerPool() {
    if (!theWorkerPool) {
        // Asserted inside the branch: a pool that exists can be fetched from other threads.
        TZ_ASSERT_MAIN_THREAD();
        ThreadPoolDescription description;
        description.name = PresetWorker::kWorkerName;
        description.minimumThreads = 1;
        description.maximumThreads = 1;
        description.limit = -1;
        theWorkerPool = ZorvCreateThreadPool(description);
    }
    return *theWorkerPool;
}

void setPresetWorkerPool(IThreadPool* pool) {
    TZ_ASSERT_MAIN_THREAD();
    // Retained before the old pool is released, so passing the current pool again does not destroy
    // it.
    if (pool) pool->retain();
    if (theWorkerPool) theWorkerPool->release();
    theWorkerPool = pool;
}

} // namespace tz
