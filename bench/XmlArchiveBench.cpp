// Costs of the XML archive: writing and reading a flat record of many values, and a document of many
// nested lists in a queue (the shape of settings and preset files).
#include "bench/BenchSupport.h" // the heap policy every benchmark shares
#include "foundation/objects/attributes/AttributeQueue.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/storage/archive/MemoryStream.h"
#include "foundation/storage/archive/XmlArchive.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace tz {
namespace {

// Names are distinct and the two value types alternate: value3 holds the integer 21, value4 the
// text "text 4". A count of 1000 therefore gives 500 of each.
void fillFlat(Attributes& list, std::int64_t count) {
    for (std::int64_t i = 0; i < count; ++i) {
        const std::string name = "value" + std::to_string(i);
        if (i % 2)
            list.setAttribute(name.c_str(), Variant(i * 7));
        else
            list.setAttribute(name.c_str(), Variant(("text " + std::to_string(i)).c_str()));
    }
}

// All entries are queued under the one name "entries", each a list of four values; entry 3 has a
// gain of 0.75. The raw new needs no release here, because kAdopt hands the reference to the list.
void fillTree(Attributes& list, std::int64_t count) {
    for (std::int64_t i = 0; i < count; ++i) {
        auto* entry = new Attributes;
        entry->setAttribute("id", Variant(i));
        entry->setAttribute("name", Variant(("entry " + std::to_string(i)).c_str()));
        entry->setAttribute("gain", Variant(0.25 * static_cast<double>(i)));
        entry->setAttribute("code", Variant("007"));
        Variant holder;
        holder.setObject(entry);
        list.queueAttribute("entries", holder, IAttributes::kAdopt);
    }
}

std::string saved(Attributes& list) {
    MemoryStream stream;
    XmlArchive archive(stream);
    // Loading benchmarks on a document that did not save would measure nothing.
    if (!archive.saveObject("Record", list)) std::abort();
    // The bytes are copied out with their explicit length because the buffer belongs to the
    // stream, which is gone once the function returns.
    return std::string(static_cast<const char*>(stream.getBuffer()),
                       static_cast<std::size_t>(stream.getSize()));
}

// The list is filled once, outside the timed loop. Stream and archive are new in every pass, so
// the growth of the output buffer is part of the cost. Sizes are summed as they come, since each
// is known only after its save.
void runSave(benchmark::State& state, void (*fill)(Attributes&, std::int64_t)) {
    Attributes list;
    fill(list, state.range(0));
    std::int64_t bytes = 0;
    for (auto _ : state) {
        MemoryStream stream;
        XmlArchive archive(stream);
        benchmark::DoNotOptimize(archive.saveObject("Record", list));
        bytes += stream.getSize();
    }
    state.SetBytesProcessed(bytes);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void runLoad(benchmark::State& state, void (*fill)(Attributes&, std::int64_t)) {
    Attributes list;
    fill(list, state.range(0));
    const std::string document = saved(list);
    MemoryStream stream(const_cast<char*>(document.data()), static_cast<std::int32_t>(document.size()));
    for (auto _ : state) {
        // All passes read the same stream, so it must go back to the start or the next load would
        // begin where the last one stopped. The target list is new each time, which keeps earlier
        // results out of it.
        stream.seek(0, IStream::kSeekSet);
        Attributes loaded;
        XmlArchive archive(stream);
        benchmark::DoNotOptimize(archive.loadObject("Record", loaded));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(document.size()));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void XmlArchiveSaveFlat(benchmark::State& state) { runSave(state, &fillFlat); }
void XmlArchiveLoadFlat(benchmark::State& state) { runLoad(state, &fillFlat); }
void XmlArchiveSaveTree(benchmark::State& state) { runSave(state, &fillTree); }
void XmlArchiveLoadTree(benchmark::State& state) { runLoad(state, &fillTree); }

BENCHMARK(XmlArchiveSaveFlat)->Arg(1000);
BENCHMARK(XmlArchiveLoadFlat)->Arg(1000);
// The argument counts entries, not values: 10000 entries hold 40000 values. Two sizes a factor of
// 100 apart show whether the cost per entry stays level as the document grows.
BENCHMARK(XmlArchiveSaveTree)->Arg(100)->Arg(10000);
BENCHMARK(XmlArchiveLoadTree)->Arg(100)->Arg(10000);

} // namespace
} // namespace tz
