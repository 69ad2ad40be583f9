// Cost of a demo-host-sized component tree (about 28,000 components and 156,000 parameters, depth 4 to 6)
// built through the container's typed helpers and destroyed again, beside a same-shaped nlohmann
// ordered_json DOM (name, a params object, a children array), measured in the same run, interleaved, each
// side in a process of its own (BenchSupport.h says how). Prints medians of build and destroy time, their
// ratios, and the memory the tree takes (resident growth of /proc/self/statm across a build on a fresh
// heap, and heap bytes in use by mallinfo2).
//
//   component_tree_bench [--reps N] [--cold]
//     --cold: time each side's first build in its process instead (page faults included: it follows the
//     memory each side takes more than its code).
#include "bench/BenchSupport.h"
#include "foundation/objects/core/Formatter.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/String.h"
#include "foundation/storage/values/FormatterRegistry.h"
#include "foundation/storage/values/ValueRegistries.h"
#include "framework/application/components/Component.h"
#include "framework/application/components/ParamContainer.h"
#include "framework/application/parameters/IParamCurve.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/application/parameters/ParamCurveRegistry.h"
#include "platform/base/ObjectRef.h"

#include <malloc.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tz {
namespace {

// ---- shape ---------------------------------------------------------------------------------------------
// root -> 7 areas -> 40 strips each -> 10 slots each -> leaves; slots of even strips hold 8 leaves, of odd
// strips 5 leaves with one sub-leaf each (depth 6 there, 5 elsewhere): 28,288 components. Parameters per
// component cycle through 4, 5, 6, 7, 6 (5.6 on average); their kinds cycle float, integer, scroll,
// boolean; every third one gets a curve and a formatter.

constexpr int kAreas = 7;
constexpr int kStrips = 40;
constexpr int kSlots = 10;
constexpr int kParamCounts[] = {4, 5, 6, 7, 6};
constexpr const char* kParamNames[] = {"volume", "pan", "mute", "solo", "gain", "send1", "send2"};

/** Names that repeat across areas and strips, made once: copies share the text. */
struct Names {
    Names() {
        for (int i = 0; i < 64; i++) {
            const std::string text = std::to_string(i);
            areas.push_back(String(("area" + text).c_str()));
            strips.push_back(String(("ch" + text).c_str()));
            slots.push_back(String(("slot" + text).c_str()));
            leaves.push_back(String(("item" + text).c_str()));
        }
        for (const char* name : kParamNames) {
            MutableCString shared;
            shared.assign(name); // a buffer of its own that every parameter of the name shares
            params.push_back(shared);
        }
    }
    std::vector<String> areas, strips, slots, leaves;
    std::vector<MutableCString> params;
};

struct Counts {
    std::int64_t components = 0;
    std::int64_t parameters = 0;
    int depth = 0;
};

/** visit(level, index within the parent, parent handle) answers the new node's handle. */
template <class Handle, class Visit>
void walkShape(Visit&& visit) {
    Handle root = visit(0, 0, Handle{});
    for (int a = 0; a < kAreas; a++) {
        auto area = visit(1, a, root);
        for (int s = 0; s < kStrips; s++) {
            auto strip = visit(2, s, area);
            for (int l = 0; l < kSlots; l++) {
                auto slot = visit(3, l, strip);
                const int leaves = s % 2 == 0 ? 8 : 5;
                for (int i = 0; i < leaves; i++) {
                    auto leaf = visit(4, i, slot);
                    if (s % 2 == 1) visit(5, 0, leaf);
                }
            }
        }
    }
}

// ---- the component tree --------------------------------------------------------------------------------

struct TreeBuilder {
    const Names& names;
    IParamCurve* curve;
    IFormatter* formatter;
    std::int64_t componentIndex = 0;
    std::int64_t parameterIndex = 0;

    const String& nameOf(int level, int index) const {
        switch (level) {
        case 0:
            return names.areas[0];
        case 1:
            return names.areas[index];
        case 2:
            return names.strips[index];
        case 3:
            return names.slots[index];
        default:
            return names.leaves[index];
        }
    }

    Component* make(int level, int index, Component* parent) {
        auto* component = new Component(level == 0 ? String("root") : nameOf(level, index));
        ParamContainer& params = component->getParams();
        const int count = kParamCounts[componentIndex++ % 5];
        for (int p = 0; p < count; p++) {
            const MutableCString& name = names.params[p];
            IParameter* parameter = nullptr;
            switch (parameterIndex % 4) {
            case 0:
                parameter = params.addFloat(-60.0, 6.0, name, p);
                break;
            case 1:
                parameter = params.addInteger(0, 127, name, p);
                break;
            case 2:
                parameter = params.addScroll(name, p);
                break;
            default:
                parameter = params.addParam(name, p);
                break;
            }
            if (parameter && parameterIndex % 3 == 0) {
                parameter->setCurve(curve);
                parameter->setFormatter(formatter);
            }
            parameterIndex++;
        }
        if (parent && !parent->addChild(component)) component->release();
        return component;
    }
};

Component* buildTree(const Names& names, IParamCurve* curve, IFormatter* formatter) {
    TreeBuilder builder{names, curve, formatter};
    Component* root = nullptr;
    walkShape<Component*>([&](int level, int index, Component* parent) {
        Component* made = builder.make(level, index, parent);
        if (level == 0) root = made;
        return made;
    });
    return root;
}

// ---- the DOM -------------------------------------------------------------------------------------------

using Json = nlohmann::ordered_json;

struct DomBuilder {
    const Names& names;
    std::int64_t componentIndex = 0;
    std::int64_t parameterIndex = 0;

    Json* make(int level, int index, Json* parent) {
        Json node = Json::object();
        node["name"] = level == 0 ? std::string("root") : nameText(level, index);
        Json params = Json::object();
        const int count = kParamCounts[componentIndex++ % 5];
        for (int p = 0; p < count; p++) {
            switch (parameterIndex++ % 4) {
            case 0:
                params[kParamNames[p]] = -60.0;
                break;
            case 1:
                params[kParamNames[p]] = 0;
                break;
            case 2:
                params[kParamNames[p]] = 0;
                break;
            default:
                params[kParamNames[p]] = false;
                break;
            }
        }
        node["params"] = std::move(params);
        node["children"] = Json::array();
        if (!parent) {
            root = std::move(node);
            return &root;
        }
        Json& children = (*parent)["children"];
        children.push_back(std::move(node));
        return &children.back();
    }

    std::string nameText(int level, int index) const {
        switch (level) {
        case 1:
            return "area" + std::to_string(index);
        case 2:
            return "ch" + std::to_string(index);
        case 3:
            return "slot" + std::to_string(index);
        default:
            return "item" + std::to_string(index);
        }
    }

    Json root;
};

// ---- measuring -----------------------------------------------------------------------------------------

double residentMegabytes() {
    long pages = 0, resident = 0;
    if (FILE* file = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(file, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(file);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double heapMegabytes() { return static_cast<double>(mallinfo2().uordblks) / (1024.0 * 1024.0); }

Counts countTree(const ObjectNode& node, int depth = 1) {
    Counts counts;
    counts.components = 1;
    counts.depth = depth;
    if (const auto* component = unknown_cast<Component>(const_cast<ObjectNode*>(&node)->asUnknown()))
        counts.parameters = component->parameterCount();
    for (std::int32_t i = 0; i < node.countChildren(); i++) {
        const Counts below = countTree(*static_cast<const ObjectNode*>(node.getChild(i)), depth + 1);
        counts.components += below.components;
        counts.parameters += below.parameters;
        counts.depth = std::max(counts.depth, below.depth);
    }
    return counts;
}

/** Build and destroy times of one side, in ms of the thread's CPU time. */
struct Times {
    double build = 0;
    double destroy = 0;
    long faults = 0; // page faults in the timed run: a fair run takes next to none
};

/** Times build and destroy (build answers what destroy takes) in a process of its own: one untimed run to
    warm up, then a timed one on the settled heap that holds only the first run's garbage (cold: the first
    run, on the heap as the process began). */
template <class Build, class Destroy>
std::optional<Times> timeSide(Build build, Destroy destroy, bool cold) {
    return bench::inOwnProcess([&] {
        if (!cold) {
            destroy(build());
            bench::settleHeap();
        }
        Times times;
        const long faults = bench::minorFaults();
        double start = bench::cpuSeconds();
        auto built = build();
        times.build = (bench::cpuSeconds() - start) * 1e3;
        start = bench::cpuSeconds();
        destroy(std::move(built));
        times.destroy = (bench::cpuSeconds() - start) * 1e3;
        times.faults = bench::minorFaults() - faults;
        return times;
    });
}

/** Resident growth and heap bytes of one build on a fresh heap, in MB, in a process of its own. */
struct Memory {
    double resident = 0;
    double heap = 0;
};

template <class Build>
std::optional<Memory> memoryOf(Build build) {
    return bench::inOwnProcess([&] {
        const double residentBefore = residentMegabytes();
        const double heapBefore = heapMegabytes();
        auto built = build();
        return Memory{residentMegabytes() - residentBefore, heapMegabytes() - heapBefore};
    });
}

int run(int argc, char** argv) {
    int reps = 7;
    bool cold = false;
    for (int i = 1; i < argc; i++) {
        if (i + 1 < argc && std::strcmp(argv[i], "--reps") == 0) reps = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--cold") == 0) cold = true;
    }

    const Names names;
    auto curve = adoptRef(ParamCurveRegistry::instance().createCurve("linear"));
    auto formatter = adoptRef(FormatterRegistry::instance().createFormatter("System.Percent"));
    if (!curve || !formatter) {
        std::fprintf(stderr, "curve or formatter missing\n");
        return 1;
    }
    const auto buildComponents = [&] { return buildTree(names, curve, formatter); };
    const auto destroyComponents = [](Component* tree) { tree->release(); };
    const auto buildDom = [&] {
        auto dom = std::make_unique<DomBuilder>(DomBuilder{names, 0, 0, Json()});
        walkShape<Json*>([&](int level, int index, Json* parent) { return dom->make(level, index, parent); });
        return dom;
    };
    const auto destroyDom = [](std::unique_ptr<DomBuilder> dom) { dom.reset(); };

    // Memory first, on a fresh heap, each side in a process of its own.
    const std::optional<Memory> treeMemory = memoryOf([&] {
        struct Release {
            void operator()(Component* tree) const { tree->release(); }
        };
        return std::unique_ptr<Component, Release>(buildComponents());
    });
    const std::optional<Memory> domMemory = memoryOf(buildDom);

    std::vector<double> treeBuild, treeDestroy, domBuild, domDestroy, treeFaults, domFaults;
    for (int round = 0; round < reps; round++) {
        std::optional<Times> tree, dom;
        if (round % 2) {
            dom = timeSide(buildDom, destroyDom, cold);
            tree = timeSide(buildComponents, destroyComponents, cold);
        } else {
            tree = timeSide(buildComponents, destroyComponents, cold);
            dom = timeSide(buildDom, destroyDom, cold);
        }
        if (!tree || !dom || !treeMemory || !domMemory) {
            std::fprintf(stderr, "a measuring process failed\n");
            return 1;
        }
        treeBuild.push_back(tree->build);
        treeDestroy.push_back(tree->destroy);
        domBuild.push_back(dom->build);
        domDestroy.push_back(dom->destroy);
        treeFaults.push_back(static_cast<double>(tree->faults));
        domFaults.push_back(static_cast<double>(dom->faults));
    }

    // Counted after the rounds: the processes they fork begin with a heap no tree has used.
    Counts counts;
    {
        Component* tree = buildComponents();
        counts = countTree(*tree);
        tree->release();
    }
    std::printf("tree: %lld components, %lld parameters (%.2f per component), depth %d\n",
                static_cast<long long>(counts.components), static_cast<long long>(counts.parameters),
                static_cast<double>(counts.parameters) / static_cast<double>(counts.components),
                counts.depth);
    std::printf("%-10s %10s %7s %10s %7s %8s %8s %7s\n", "", "tree ms", "spread", "DOM ms", "spread", "ratio",
                "r.med", "spread");
    const auto row = [](const char* what, const std::vector<double>& tree, const std::vector<double>& dom,
                        const char* goal) {
        const std::vector<double> ratios = bench::roundRatios(tree, dom);
        std::printf("%-10s %10.2f %6.1f%% %10.2f %6.1f%% %8.2f %8.2f %6.1f%%%s\n", what, bench::median(tree),
                    bench::spread(tree), bench::median(dom), bench::spread(dom),
                    bench::median(tree) / bench::median(dom), bench::median(ratios), bench::spread(ratios),
                    goal);
    };
    row("build", treeBuild, domBuild, "   (goal <= 1.50)");
    row("destroy", treeDestroy, domDestroy, "   (goal <= 1.50)");
    std::printf("memory: tree resident growth %.1f MB (goal <= 64), tree heap %.1f MB (%.0f B per parameter, "
                "components included), DOM heap %.1f MB\n",
                treeMemory->resident, treeMemory->heap,
                treeMemory->heap * 1024.0 * 1024.0 / static_cast<double>(counts.parameters), domMemory->heap);
    std::printf("page faults in a timed build and destroy (median): tree %.0f, DOM %.0f\n",
                bench::median(treeFaults), bench::median(domFaults));
    std::printf("medians of %d rounds, thread CPU time; each side timed in a process of its own %s, sides "
                "alternating first; ratio of the medians, r.med = median of each round's "
                "ratio; spread = interquartile range / median\n",
                reps, cold ? "in its first run (cold)" : "after one warm-up run");
    return 0;
}

} // namespace
} // namespace tz

int main(int argc, char** argv) {
    tz::startValueRegistries(); // what start-up does
    return tz::run(argc, argv);
}
