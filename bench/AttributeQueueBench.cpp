// Costs of attribute queues: loading a container from a queue as an archive delivers it, and taking every
// value of a queue one by one. Both should grow linearly with the number of items.
#include "bench/BenchSupport.h" // the heap policy every benchmark shares
#include "foundation/objects/attributes/AttributeQueue.h"
#include "foundation/objects/collections/ObjectArray.h"
#include "foundation/objects/core/Storage.h"
#include "platform/base/ObjectRef.h"

#include <benchmark/benchmark.h>

namespace tz {
namespace {

/** A record holding count objects queued under "items", each owned by the queue. */
void fillRecord(Attributes& record, std::int64_t count) {
    auto* queue = new AttributeQueue;
    Variant holder;
    holder.setObject(queue);
    record.setAttribute("items", holder, IAttributes::kAdopt);
    for (std::int64_t i = 0; i < count; ++i) {
        Variant item;
        item.setObject(new Object);
        queue->addValue(item, IAttributes::kAdopt);
    }
}

void AttributeQueueContainerLoad(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        ObjectRef<Attributes> record;
        record = makeRef<Attributes>();
        fillRecord(*record, state.range(0));
        ObjectRef<ObjectArray> loaded;
        loaded = makeRef<ObjectArray>();
        state.ResumeTiming();

        loaded->load(Storage(*record));
        benchmark::DoNotOptimize(loaded->count());

        state.PauseTiming();
        loaded.reset(); // the items go with the array, outside the measured part
        record.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(AttributeQueueContainerLoad)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void AttributeQueueTakeAll(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        ObjectRef<Attributes> record;
        record = makeRef<Attributes>();
        fillRecord(*record, state.range(0));
        state.ResumeTiming();

        Variant value;
        while (record->unqueueAttribute("items", value))
            value.clear();

        state.PauseTiming();
        record.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(AttributeQueueTakeAll)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

} // namespace
} // namespace tz
