// Costs of the object core: String copy, append, compare and hash; queryInterface; creation by name.
#include "bench/BenchSupport.h" // the heap policy every benchmark shares
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/String.h"

#include <benchmark/benchmark.h>

namespace tz {
namespace {

void StringCopy(benchmark::State& state) {
    // Built once outside the timed loop, so the cost of filling the characters stays out of the
    // result.
    const String source = String::fromUTF8(std::string(static_cast<std::size_t>(state.range(0)), 'x'));
    for (auto _ : state) {
        String copy(source); // shares the text object: no characters are copied
        benchmark::DoNotOptimize(copy.getCharacters());
    }
}
// Because a copy shares its text, 8 and 4096 characters should cost about the same.
BENCHMARK(StringCopy)->Arg(8)->Arg(4096);

void StringAppend(benchmark::State& state) {
    const String piece("abcdefgh");
    for (auto _ : state) {
        // Starts empty each round, so the time includes growing to 64 * 8 = 512 characters.
        String text;
        for (int i = 0; i < 64; ++i)
            text.append(piece);
        benchmark::DoNotOptimize(text.length());
    }
    // Counts appends, not finished strings, so the reported rate is per append.
    state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(StringAppend);

void StringCompare(benchmark::State& state) {
    // Both strings begin with the same 20 characters, so a difference first shows at the 21st, 'e'
    // against 'a'.
    const String a("transport/position/seconds");
    const String b("transport/position/samples");
    const auto flags = static_cast<std::int32_t>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(a.compare(b, flags));
}
// Flag values handed to compare unchanged; 17 combines bits 16 and 1.
BENCHMARK(StringCompare)->Arg(0)->Arg(1)->Arg(17);

void StringHash(benchmark::State& state) {
    const String text("mixer/channel/ch1/volume");
    for (auto _ : state)
        benchmark::DoNotOptimize(text.hash());
}
BENCHMARK(StringHash);

void QueryInterface(benchmark::State& state) {
    Object* object = new Object;
    for (auto _ : state) {
        void* face = nullptr;
        object->queryInterface(IScriptable::iid, &face);
        // Gives back the reference queryInterface added, so the count doesn't climb with each
        // iteration.
        static_cast<IScriptable*>(face)->release();
    }
    object->release();
}
BENCHMARK(QueryInterface);

// Times the lookup by name together with construction and the release of the new object.
void CreateByName(benchmark::State& state) {
    for (auto _ : state) {
        Object* object = ClassList::instance().createObject("Object");
        object->release();
    }
}
BENCHMARK(CreateByName);

} // namespace
} // namespace tz
