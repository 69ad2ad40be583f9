// Costs of value text and fader mapping: 100,000 values printed and scanned back through formatters made
// by name, and mapped through a "fadercurve" curve both ways, each timed in the same run against a raw
// floor (log10f, snprintf "%.1f" and strtod on the same values; log10f and powf for the mapping). The
// counter "ratio" is formatter time over floor time (goal: at most 2); "allocations" counts the heap
// blocks taken per value (goal while mapping: 0).
#include "audio/displays/curves/DisplayCurves.h"
#include "audio/displays/curves/FaderCurves.h"
#include "bench/BenchSupport.h" // the heap policy every benchmark shares
#include "foundation/objects/core/Formatter.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/values/FormatterRegistry.h"
#include "framework/application/parameters/ParamCurveRegistry.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/Sanitizers.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

// Every heap block of the program passes here, so a loop's allocations can be counted (not under
// AddressSanitizer, which has its own allocator: the count then reads -1).
namespace {
std::atomic<std::uint64_t> allocationCount{0};
}

#if defined(TZ_ADDRESS_SANITIZER)
constexpr bool kCountsAllocations = false;
#else
constexpr bool kCountsAllocations = true;

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);

void* malloc(std::size_t size) {
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
void* realloc(void* block, std::size_t size) {
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(block, size);
}
}
#endif

namespace tz {
namespace {

constexpr std::size_t kValueCount = 100000;
using Clock = std::chrono::steady_clock;

/** The same pseudo-random values on every run. */
class Values {
public:
    explicit Values(std::uint32_t seed) : state(seed) {}
    double uniform(double low, double high) {
        state = state * 1664525u + 1013904223u;
        return low + (high - low) * (state >> 8) / double(1u << 24);
    }

private:
    std::uint32_t state;
};

enum class Kind { kGain, kPan, kSeconds };

std::vector<double> makeValues(Kind kind) {
    Values random(20261212);
    std::vector<double> values(kValueCount);
    for (double& value : values) {
        switch (kind) {
        case Kind::kGain:
            value = std::pow(10.0, random.uniform(-150, 10) / 20);
            break; // past the floor too
        case Kind::kPan:
            value = random.uniform(0, 1);
            break;
        case Kind::kSeconds:
            value = random.uniform(0, 4000);
            break;
        }
    }
    return values;
}

/** The floor: the C library's own number text for the same values. */
double rawFloor(const std::vector<double>& values) {
    double sum = 0;
    char text[64];
    for (double value : values) {
        const float decibels = 20.0f * std::log10(static_cast<float>(value));
        std::snprintf(text, sizeof text, "%.1f", decibels);
        sum += std::strtod(text, nullptr);
    }
    return sum;
}

double seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

void PrintAndScan(benchmark::State& state, const char* name, Kind kind) {
    registerDisplayFormatsAndCurves(); // what start-up does
    ObjectRef<IFormatter> formatter = adoptRef(FormatterRegistry::instance().createFormatter(name));
    if (!formatter) {
        state.SkipWithError("no formatter of that name");
        return;
    }
    const std::vector<double> values = makeValues(kind);
    double formatterTime = 0, floorTime = 0;
    std::uint64_t refused = 0, allocations = 0;
    for (auto _ : state) {
        const std::uint64_t before = allocationCount.load(std::memory_order_relaxed);
        const Clock::time_point start = Clock::now();
        String text;
        Variant read;
        for (double value : values) {
            formatter->print(text, Variant(value));
            if (!formatter->scan(read, text)) ++refused;
        }
        benchmark::DoNotOptimize(read);
        const Clock::time_point middle = Clock::now();
        allocations += allocationCount.load(std::memory_order_relaxed) - before;
        benchmark::DoNotOptimize(rawFloor(values));
        const Clock::time_point end = Clock::now();
        formatterTime += seconds(middle - start);
        floorTime += seconds(end - middle);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kValueCount));
    state.counters["ratio"] = floorTime > 0 ? formatterTime / floorTime : 0;
    state.counters["refused"] = static_cast<double>(refused) / static_cast<double>(state.iterations());
    state.counters["allocations"] =
        kCountsAllocations
            ? static_cast<double>(allocations) / static_cast<double>(state.iterations() * kValueCount)
            : -1;
}

BENCHMARK_CAPTURE(PrintAndScan, gain_db_value, "gain.db.value", Kind::kGain)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PrintAndScan, Media_GainDB, "Media.GainDB", Kind::kGain)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PrintAndScan, pan_100, "pan.100", Kind::kPan)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PrintAndScan, Media_Seconds, "Media.Seconds", Kind::kSeconds)
    ->Unit(benchmark::kMillisecond);

void FaderCurveMapping(benchmark::State& state) {
    registerDisplayFormatsAndCurves(); // what start-up does
    ObjectRef<IParamCurve> curve = adoptRef(ParamCurveRegistry::instance().createCurve("fadercurve"));
    if (!curve) {
        state.SkipWithError("no fadercurve curve");
        return;
    }
    // Both ways on the same values: each gain as a linear fraction to a position, and the fraction's
    // number taken as a position back to a fraction.
    std::vector<double> values = makeValues(Kind::kGain);
    for (double& value : values)
        value /= maxFaderGain;
    if (state.range(0) == 1) std::sort(values.begin(), values.end()); // a fader moving up, step by step
    double curveTime = 0, floorTime = 0;
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        const std::uint64_t before = allocationCount.load(std::memory_order_relaxed);
        const Clock::time_point start = Clock::now();
        double sum = 0;
        for (double value : values)
            sum += curve->toPosition(value) + curve->fromPosition(value);
        benchmark::DoNotOptimize(sum);
        const Clock::time_point middle = Clock::now();
        allocations += allocationCount.load(std::memory_order_relaxed) - before;
        double raw = 0;
        for (double value : values) {
            const float single = static_cast<float>(value);
            raw += 20.0f * std::log10(single) + std::pow(10.0f, single * 0.05f);
        }
        benchmark::DoNotOptimize(raw);
        const Clock::time_point end = Clock::now();
        curveTime += seconds(middle - start);
        floorTime += seconds(end - middle);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kValueCount));
    state.counters["ratio"] = floorTime > 0 ? curveTime / floorTime : 0;
    state.counters["allocations"] =
        kCountsAllocations
            ? static_cast<double>(allocations) / static_cast<double>(state.iterations() * kValueCount)
            : -1;
}
// 0: the values in random order; 1: the same values in order, as a fader sweeps them.
BENCHMARK(FaderCurveMapping)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tz
