// PresetWorker: the worker of the preset manager's queries: its pool ("PresetWorker", one thread) and the
// work item that runs a query there and posts the presets to the caller.
#pragma once

namespace tz {

class IAttributes;
class IObserver;
class IPresetManager;
class IThreadPool;

class PresetWorker {
public:
    /** The pool's name, and what a query posts to its caller. */
    static constexpr const char* kWorkerName = "PresetWorker";
    static constexpr const char* kGetPresetsCompleted = "GetPresetsCompleted";

    /** Runs manager.getPresets(metaInfo) on the pool and posts "GetPresetsCompleted" with the presets (an
        empty list when there are none) to observer. The item holds the manager, taken here: the worker
        never makes one. Main thread. */
    static bool schedule(IObserver* observer, IAttributes* metaInfo, IPresetManager& manager);
    /** Cancels observer's pending queries. */
    static void cancel(IObserver* observer);
};

/** The worker pool, made on first use and kept. setPresetWorkerPool replaces it (retained; null: made
    again on next use), for tests. */
IThreadPool& presetWorkerPool();
void setPresetWorkerPool(IThreadPool* pool);

} // namespace tz
