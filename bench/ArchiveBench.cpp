// Costs of the attribute archives: saving and loading one large tree (100,000 values in nested lists and
// queues) as binary, JSON and UBJSON, beside nlohmann-json's own DOM dump and parse of the same data.
#include "bench/BenchSupport.h" // the heap policy every benchmark shares
#include "foundation/objects/attributes/AttributeQueue.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/String.h"
#include "foundation/storage/archive/BinaryArchive.h"
#include "foundation/storage/archive/JsonArchive.h"
#include "foundation/storage/archive/MemoryStream.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tz {
namespace {

// These counts shape both trees: tree() and dom() loop over the same constants, so a change here
// alters both sides of the comparison alike.
constexpr int kGroups = 100;
constexpr int kSections = 10;
constexpr int kKeyedValues = 50;
constexpr int kQueuedLists = 10; // the binary format queues only objects: lists of values here
constexpr int kValuesPerQueuedList = 5;
// 100 * 10 * (50 + 10 * 5) = 100,000 leaf values; the lists and queues that hold them are not
// counted. The item rates below rest on this figure, so it must follow any change to the loops in
// tree() and dom().
constexpr std::int64_t kValues =
    std::int64_t{kGroups} * kSections * (kKeyedValues + kQueuedLists * kValuesPerQueuedList);

// Rotates through integer, double and string by i % 3: 3 gives 23757, 4 gives 0.501, 5 gives
// "value 5". The lambda plain in dom() repeats these formulas; if the two differ, the libraries
// are measured on different data.
Variant valueFor(int i) {
    switch (i % 3) {
    case 0:
        return Variant(std::int64_t{i} * 7919);
    case 1:
        return Variant(i * 0.125 + 0.001);
    default: {
        Variant text;
        text.setStringShared(String(("value " + std::to_string(i)).c_str()));
        return text;
    }
    }
}

/** Groups of sections, each holding keyed values and a queue of small lists of values. */
Attributes& tree() {
    // Built on the first call and kept for the rest of the process. Later calls return the same
    // tree, so a benchmark must not change it.
    static Attributes* root = [] {
        auto* list = new Attributes;
        // One counter runs through the whole tree, so each leaf has its own index. A section takes
        // 100 of them, the first 50 for its keys and the rest for its queue: in the very first
        // section, v3 of the third queued list gets 50 + 2 * 5 + 3 = 63.
        int n = 0;
        for (int g = 0; g < kGroups; ++g) {
            auto* group = new Attributes;
            for (int s = 0; s < kSections; ++s) {
                auto* section = new Attributes;
                for (int k = 0; k < kKeyedValues; ++k)
                    section->setAttribute(("key" + std::to_string(k)).c_str(), valueFor(n++));
                for (int q = 0; q < kQueuedLists; ++q) {
                    auto* item = new Attributes;
                    for (int v = 0; v < kValuesPerQueuedList; ++v)
                        item->setAttribute(("v" + std::to_string(v)).c_str(), valueFor(n++));
                    Variant holder;
                    holder.setObject(item);
                    // kAdopt hands over the reference that new created, so nothing here releases
                    // item. Sections and groups are passed on the same way below.
                    section->queueAttribute("items", holder, IAttributes::kAdopt);
                }
                Variant holder;
                holder.setObject(section);
                group->setAttribute(("section" + std::to_string(s)).c_str(), holder, IAttributes::kAdopt);
            }
            Variant holder;
            holder.setObject(group);
            list->setAttribute(("group" + std::to_string(g)).c_str(), holder, IAttributes::kAdopt);
        }
        return list;
    }();
    return *root;
}

/** The same data as nlohmann's DOM. */
const nlohmann::json& dom() {
    static const nlohmann::json value = [] {
        nlohmann::json root = nlohmann::json::object();
        // Counts in the same order as tree(), keys before queued lists, so a given path holds the
        // same value in both.
        int n = 0;
        auto plain = [](int i) -> nlohmann::json {
            if (i % 3 == 0) return std::int64_t{i} * 7919;
            if (i % 3 == 1) return i * 0.125 + 0.001;
            return "value " + std::to_string(i);
        };
        for (int g = 0; g < kGroups; ++g) {
            // operator[] adds a null member, which turns into an object when the first key is set
            // through the reference.
            nlohmann::json& group = root["group" + std::to_string(g)];
            for (int s = 0; s < kSections; ++s) {
                nlohmann::json& section = group["section" + std::to_string(s)];
                for (int k = 0; k < kKeyedValues; ++k)
                    section["key" + std::to_string(k)] = plain(n++);
                nlohmann::json& items = section["items"] = nlohmann::json::array();
                for (int q = 0; q < kQueuedLists; ++q) {
                    nlohmann::json item = nlohmann::json::object();
                    for (int v = 0; v < kValuesPerQueuedList; ++v)
                        item["v" + std::to_string(v)] = plain(n++);
                    items.push_back(std::move(item));
                }
            }
        }
        return root;
    }();
    return value;
}

// The values travel as benchmark arguments and come back through state.range(0), so reports show
// 0, 1 or 2 in the order of "binary/json/ubjson". The nlohmann rows use only 1 and 2.
enum Format { kBinary, kJson, kUBJson };

std::unique_ptr<Archive> makeArchive(Format format, IStream& stream) {
    switch (format) {
    case kBinary:
        return std::make_unique<BinaryArchive>(stream);
    case kJson:
        return std::make_unique<JsonArchive>(stream);
    default:
        return std::make_unique<UBJsonArchive>(stream);
    }
}

std::string saved(Format format) {
    MemoryStream stream;
    // Loading benchmarks on a document that did not save would measure nothing.
    if (!makeArchive(format, *stream.asStream())->saveObject("tree", tree())) std::abort();
    // Copied with an explicit length, since a binary document may hold zero bytes, and before the
    // local stream goes away.
    return std::string(static_cast<const char*>(stream.getBuffer()),
                       static_cast<std::size_t>(stream.getSize()));
}

void ArchiveSave(benchmark::State& state) {
    const auto format = static_cast<Format>(state.range(0));
    std::int64_t size = 0;
    for (auto _ : state) {
        // A fresh stream for each iteration makes the growth of its buffer part of the measured
        // save. The archive is a temporary that ends with the condition below, before the size is
        // read.
        MemoryStream stream;
        if (!makeArchive(format, *stream.asStream())->saveObject("tree", tree()))
            state.SkipWithError("save failed");
        size = stream.getSize();
    }
    state.SetItemsProcessed(state.iterations() * kValues);
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["document bytes"] = static_cast<double>(size);
}
BENCHMARK(ArchiveSave)
    ->ArgName("binary/json/ubjson")
    ->Arg(kBinary)
    ->Arg(kJson)
    ->Arg(kUBJson)
    ->Unit(benchmark::kMillisecond);

void ArchiveLoad(benchmark::State& state) {
    const auto format = static_cast<Format>(state.range(0));
    std::string document = saved(format);
    for (auto _ : state) {
        // The size is passed as 32 bits, so a document must stay below 2 GiB.
        MemoryStream stream(document.data(), static_cast<std::int32_t>(document.size()));
        // Starts empty and is destroyed within the iteration, so releasing the loaded tree is
        // timed too, as it is in TreeClone and NlohmannParse.
        Attributes loaded;
        if (!makeArchive(format, *stream.asStream())->loadObject("tree", loaded))
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(loaded.countAttributes());
    }
    state.SetItemsProcessed(state.iterations() * kValues);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(document.size()));
}
BENCHMARK(ArchiveLoad)
    ->ArgName("binary/json/ubjson")
    ->Arg(kBinary)
    ->Arg(kJson)
    ->Arg(kUBJson)
    ->Unit(benchmark::kMillisecond);

/** The floor for loading: making an equal tree in memory, without any document. */
void TreeClone(benchmark::State& state) {
    for (auto _ : state) {
        Attributes copy(tree());
        benchmark::DoNotOptimize(copy.countAttributes());
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(TreeClone)->Unit(benchmark::kMillisecond);

void NlohmannDump(benchmark::State& state) {
    const bool ubjson = state.range(0) == kUBJson;
    std::int64_t size = 0;
    for (auto _ : state) {
        if (ubjson) {
            const std::vector<std::uint8_t> bytes = nlohmann::json::to_ubjson(dom());
            size = static_cast<std::int64_t>(bytes.size());
        } else {
            // Without an indent argument dump() writes compact text, with no line breaks or
            // padding to inflate the byte count.
            const std::string text = dom().dump();
            size = static_cast<std::int64_t>(text.size());
        }
    }
    state.SetItemsProcessed(state.iterations() * kValues);
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(NlohmannDump)->ArgName("json/ubjson")->Arg(kJson)->Arg(kUBJson)->Unit(benchmark::kMillisecond);

void NlohmannParse(benchmark::State& state) {
    const bool ubjson = state.range(0) == kUBJson;
    const std::string text = dom().dump();
    const std::vector<std::uint8_t> bytes = nlohmann::json::to_ubjson(dom());
    for (auto _ : state) {
        // Malformed input throws here instead of returning a failure, so there is no result to
        // check as in ArchiveLoad.
        nlohmann::json parsed = ubjson ? nlohmann::json::from_ubjson(bytes) : nlohmann::json::parse(text);
        benchmark::DoNotOptimize(parsed.size());
    }
    state.SetItemsProcessed(state.iterations() * kValues);
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(ubjson ? bytes.size() : text.size()));
}
BENCHMARK(NlohmannParse)->ArgName("json/ubjson")->Arg(kJson)->Arg(kUBJson)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tz
