// What reading one large client message costs at its peak, off the main thread: the deflated body read
// within its kind's bounds and kept as a client's state (MessageAttributes::BodyText, syncstate::StateTape),
// as a pool thread of the server does. The program replaces malloc and its kin with forwards to glibc's
// allocator that count the bytes held, so the peak is exact, not sampled.
//
// Floor: the same body inflated by zlib into a block of exactly the text's size (a plain one copied, as
// the server copies a body it reads later), the least a reader that holds the text at once needs; its
// bytes and time are shown beside ours.

#include "bench/BenchSupport.h"
#include "zadavu/protocol/MessageAttributes.h"
#include "zadavu/protocol/PacketHeader.h"
#include "zadavu/server/SyncState.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <zlib.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* block);
}

namespace {
std::atomic<std::int64_t> heldBytes{0};
std::atomic<std::int64_t> peakBytes{0};

void held(std::int64_t change) {
    const std::int64_t now = heldBytes.fetch_add(change) + change;
    std::int64_t peak = peakBytes.load();
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
    }
}

void* counted(void* block) {
    if (block) held(static_cast<std::int64_t>(malloc_usable_size(block)));
    return block;
}
} // namespace

extern "C" void* malloc(std::size_t size) { return counted(__libc_malloc(size)); }
extern "C" void* calloc(std::size_t count, std::size_t size) { return counted(__libc_calloc(count, size)); }
extern "C" void* realloc(void* block, std::size_t size) {
    if (block) held(-static_cast<std::int64_t>(malloc_usable_size(block)));
    void* moved = __libc_realloc(block, size);
    if (!moved && block && size != 0) return counted(block); // the old block stays
    return counted(moved);
}
extern "C" void* memalign(std::size_t alignment, std::size_t size) {
    return counted(__libc_memalign(alignment, size));
}
extern "C" int posix_memalign(void** result, std::size_t alignment, std::size_t size) {
    void* block = counted(__libc_memalign(alignment, size));
    if (!block) return 12; // ENOMEM
    *result = block;
    return 0;
}
extern "C" void* aligned_alloc(std::size_t alignment, std::size_t size) {
    return counted(__libc_memalign(alignment, size));
}
extern "C" void free(void* block) {
    if (block) held(-static_cast<std::int64_t>(malloc_usable_size(block)));
    __libc_free(block);
}

namespace tz {
namespace {

constexpr int kPlainText = 4; // not deflated

/** The kinds of state a client may send within the bounds: one long text under "values", and 600,000
    children, values or zeros in an array that name nothing. */
std::string stateText(int kind) {
    std::string text = R"({"id":"Synchronize","url":"",)";
    if (kind == 0 || kind == kPlainText) {
        text += R"("values":{"x":")" + std::string((std::size_t{8} << 20) - 64, 'A') + R"("}})";
        return text;
    }
    text += kind == 1 ? R"("children":{)" : kind == 2 ? R"("values":{)" : R"("v":[0)";
    for (int i = 0; i < 600000; ++i) {
        if (kind == 3) {
            text += ",0";
            continue;
        }
        if (i > 0) text += ',';
        text += (kind == 1 ? "\"c" : "\"p") + std::to_string(i) + (kind == 1 ? "\":{}" : "\":0");
    }
    text += kind == 3 ? "]}" : "}}";
    return text;
}

const char* const kKindNames[] = {"8 MiB text", "600,000 children", "600,000 values", "600,000 zeros",
                                  "8 MiB text, plain"};

MessageAttributes::KindLimits clientLimits() {
    return {{{"Synchronize", {std::int64_t{8} << 20, 640000}}}, {std::int64_t{256} << 10, 16384}};
}

void BM_LargeStateRead(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const std::string text = stateText(kind);
    const bool plain = kind == kPlainText;
    const std::string body = plain ? text : bench::deflated(text.data(), text.size());
    AttributeMessageRecord record;
    record.header.code = plain ? PacketCode::kJsonMessage : PacketCode::kZippedJsonMessage;
    record.header.size = AttributeMessageRecord::kSize;
    record.body = body.data();
    record.bodyLength = static_cast<std::uint32_t>(body.size());
    const MessageAttributes::KindLimits limits = clientLimits();
    std::int64_t ourPeak = 0;
    std::int64_t floorPeak = 0;
    std::vector<double> ours;
    std::vector<double> floor;
    for (auto _ : state) {
        const bool oursFirst = (ours.size() % 2) == 0; // the side that goes first alternates by round
        for (int side = 0; side < 2; ++side) {
            const bool runOurs = (side == 0) == oursFirst;
            bench::settleHeap();
            const std::int64_t before = heldBytes.load();
            peakBytes.store(before);
            if (runOurs) {
                ours.push_back(bench::wallTimeOf([&] {
                    MessageAttributes::BodyText read;
                    syncstate::StateTape tape;
                    std::string error;
                    const bool ok = read.open(record, limits) && read.leadingName() == "Synchronize" &&
                                    read.parse(tape, error, &tape);
                    if (!ok) state.SkipWithError(("not read: " + error).c_str());
                    benchmark::DoNotOptimize(tape.byteSize());
                }));
                ourPeak = std::max(ourPeak, peakBytes.load() - before);
            } else {
                floor.push_back(bench::wallTimeOf([&] {
                    std::vector<Bytef> out(text.size());
                    uLongf size = static_cast<uLongf>(out.size());
                    if (plain)
                        std::memcpy(out.data(), body.data(), body.size()); // the copy a pool thread reads
                    else if (uncompress(out.data(), &size, reinterpret_cast<const Bytef*>(body.data()),
                                        static_cast<uLong>(body.size())) != Z_OK)
                        state.SkipWithError("floor failed");
                    benchmark::DoNotOptimize(out.data());
                }));
                floorPeak = std::max(floorPeak, peakBytes.load() - before);
            }
        }
    }
    state.SetLabel(kKindNames[kind]);
    state.counters["peak_MB"] = static_cast<double>(ourPeak) / 1e6;
    state.counters["floor_peak_MB"] = static_cast<double>(floorPeak) / 1e6;
    state.counters["ms"] = bench::median(ours) * 1e3;
    state.counters["floor_ms"] = bench::median(floor) * 1e3;
    state.counters["deflated_KB"] = static_cast<double>(body.size()) / 1e3;
}
BENCHMARK(BM_LargeStateRead)->DenseRange(0, kPlainText)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tz
