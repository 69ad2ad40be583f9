// Costs of attribute lists: building, copying and looking up in a large flat list, and copying a large
// nested tree.
#include "bench/BenchSupport.h" // the heap policy every benchmark shares
#include "foundation/objects/attributes/Attributes.h"
#include "platform/base/ObjectRef.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace tz {
namespace {

// Called before the timed loops, so formatting the strings is not measured. The names are
// distinct, which lets fill() add one attribute for each.
std::vector<std::string> makeNames(std::size_t count) {
    std::vector<std::string> names;
    names.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        names.push_back("attribute" + std::to_string(i));
    return names;
}

void fill(Attributes& list, const std::vector<std::string>& names) {
    std::int64_t i = 0;
    for (const std::string& name : names)
        list.setAttribute(name.c_str(), Variant(i++));
}

void AttributesBuild(benchmark::State& state) {
    const auto names = makeNames(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        // Lives for one iteration, so destroying the list is timed along with filling it.
        Attributes list;
        fill(list, names);
        benchmark::DoNotOptimize(list.countAttributes());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(AttributesBuild)->Arg(100)->Arg(10000);

void AttributesCopy(benchmark::State& state) {
    const auto names = makeNames(static_cast<std::size_t>(state.range(0)));
    Attributes source;
    fill(source, names);
    for (auto _ : state) {
        Attributes copy;
        Attributes::copyAttributes(copy, source);
        benchmark::DoNotOptimize(copy.countAttributes());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(AttributesCopy)->Arg(10000);

void AttributesLookup(benchmark::State& state) {
    const auto names = makeNames(static_cast<std::size_t>(state.range(0)));
    Attributes list;
    fill(list, names);
    std::size_t i = 0;
    for (auto _ : state) {
        Variant value;
        list.getAttribute(value, names[i].c_str());
        benchmark::DoNotOptimize(value.intValue);
        // 7919 shares no factor with 100 or 10,000, so the walk visits each name once before it
        // repeats, out of insertion order: with 100 names it goes 0, 19, 38, 57, 76, 95, 14. A
        // count that is a multiple of 7919 would stay on one name, and a count of 0 would divide
        // by zero.
        i = (i + 7919) % names.size();
    }
}
BENCHMARK(AttributesLookup)->Arg(100)->Arg(10000);

/** A tree of nested lists: `fanout` children per level until `total` values are placed. */
Attributes* makeTree(std::int64_t& remaining, int depth) {
    auto* list = new Attributes;
    // The whole recursion counts down the same remaining, so the tree stops growing wherever the
    // values run out: 25 values at depth 1 give a root with lists of 10, 10 and 5. A tree of depth
    // d has room for 10^(d + 1) values; what does not fit stays in remaining.
    for (int i = 0; i < 10 && remaining > 0; ++i) {
        const std::string name = "n" + std::to_string(i);
        if (depth > 0) {
            Variant child;
            child.setObject(makeTree(remaining, depth - 1));
            list->setAttribute(name.c_str(), child, IAttributes::kAdopt);
        } else {
            list->setAttribute(name.c_str(), Variant(remaining--));
        }
    }
    return list;
}

void AttributesNestedTreeCopy(benchmark::State& state) {
    std::int64_t remaining = 100000;
    ObjectRef<Attributes> tree;
    tree.adopt(makeTree(remaining, 4)); // 10^5 leaves
    for (auto _ : state) {
        ObjectRef<Object> copy;
        // copy takes over the clone's reference and drops it at the end of the iteration, so the
        // release is timed as well.
        copy.adopt(tree->clone());
        benchmark::DoNotOptimize(copy.get());
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(AttributesNestedTreeCopy)->Unit(benchmark::kMillisecond);

void AttributesNestedTreeBuild(benchmark::State& state) {
    for (auto _ : state) {
        // Set anew each time because makeTree() counts it down to 0; starting from a spent counter
        // would build only an empty root.
        std::int64_t remaining = 100000;
        ObjectRef<Attributes> tree;
        tree.adopt(makeTree(remaining, 4));
        benchmark::DoNotOptimize(tree.get());
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(AttributesNestedTreeBuild)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tz
