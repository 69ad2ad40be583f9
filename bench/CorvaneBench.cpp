// Cost of the host client's tree: "Corvane" of the compiled-in host model built by the universal component
// builder and destroyed again, once with ZadavuComponent as default class and class lookup on (the host
// client's build) and once with class lookup off (the demo host's), beside a same-shaped nlohmann
// ordered_json DOM (an object per component with name, title, children; an object per parameter with name,
// tag, flags, min, max, default, value and the formatter's and curve's names), measured in the same run,
// interleaved, each side in a process of its own (BenchSupport.h says how). Prints medians of build and
// destroy time, their ratios, and the memory one tree takes (resident growth of /proc/self/statm across the
// first build, and heap bytes in use by mallinfo2). The same for a whole host client (`DAWClientComponent`:
// the mirrored tree, the channels wired into the inspector and the local parts) beside a DOM of its shape,
// with the resident memory one host client adds (goal <= 80 MB).
//
//   corvane_bench [--reps N]
#include "app/shell/host/DAWClientComponent.h"
#include "app/shell/host/HostClasses.h"
#include "audio/displays/curves/FaderCurves.h"
#include "bench/BenchSupport.h"
#include "foundation/objects/core/Formatter.h"
#include "foundation/objects/core/String.h"
#include "foundation/storage/url/Url.h"
#include "framework/application/parameters/IParamCurve.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/controls/itemviews/ItemViews.h"
#include "platform/base/ObjectRef.h"
#include "zadavu/builder/UniversalComponentBuilder.h"
#include "zadavu/builder/ZadavuStartUp.h"
#include "zadavu/core/ZadavuComponent.h"
#include "zadavu/model/ComponentModel.h"

#include <malloc.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tz {
namespace {

using Json = nlohmann::ordered_json;

// ---- the shape, read once from a built tree
// -----------------------------------------------------------------

struct ParamShape {
    std::string name;
    std::int32_t tag;
    std::uint32_t flags;
    double min, max, def, value;
    std::string formatter;
    std::string curve;
};

struct ComponentShape {
    std::string name;
    std::string title;
    std::int32_t parent; // index of the parent's shape, -1 for the root
    std::vector<ParamShape> params;
};

constexpr std::uint32_t kReportedFlags = IParameter::kBipolar | IParameter::kStorable |
                                         IParameter::kModelFlag | IParameter::kZadavu |
                                         IParameter::kRangeSignal | IParameter::kReadOnly;

std::uint32_t flagsOf(const IParameter& param) {
    std::uint32_t flags = 0;
    for (std::uint32_t bit = 1; bit != 0; bit <<= 1)
        if ((kReportedFlags & bit) && param.hasFlag(bit)) flags |= bit;
    return flags;
}

void collectShape(const IObjectNode& node, std::int32_t parent, std::vector<ComponentShape>& shapes) {
    ComponentShape shape{node.getName().toUTF8(), {}, parent, {}};
    if (auto* component = unknown_cast<Component>(const_cast<IObjectNode*>(&node))) {
        shape.title = component->getTitle().toUTF8();
        for (std::int32_t i = 0; i < component->parameterCount(); ++i) {
            const IParameter& param = *component->parameterAt(i);
            const IFormatter* formatter = param.getFormatter();
            const IParamCurve* curve = param.getCurve();
            shape.params.push_back(ParamShape{param.getName().str(), param.getTag(), flagsOf(param),
                                              param.getMin().asDouble(), param.getMax().asDouble(),
                                              param.getDefault().asDouble(), param.getValue().asDouble(),
                                              formatter && formatter->getName() ? formatter->getName() : "",
                                              curve && curve->getName() ? curve->getName() : ""});
        }
    }
    const auto index = static_cast<std::int32_t>(shapes.size());
    shapes.push_back(std::move(shape));
    for (std::int32_t i = 0; i < node.countChildren(); ++i)
        collectShape(*node.getChild(i), index, shapes);
}

// ---- the DOM
// ---------------------------------------------------------------------------------------------------

/** Builds the DOM depth first, as the builder does: shapes are in depth-first order. */
std::unique_ptr<Json> buildDom(const std::vector<ComponentShape>& shapes) {
    auto root = std::make_unique<Json>(Json::object());
    std::vector<Json*> nodes(shapes.size(), nullptr);
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        const ComponentShape& shape = shapes[i];
        Json node = Json::object();
        node["name"] = shape.name;
        node["title"] = shape.title;
        Json params = Json::array();
        for (const ParamShape& param : shape.params) {
            Json entry = Json::object();
            entry["name"] = param.name;
            entry["tag"] = param.tag;
            entry["flags"] = param.flags;
            entry["min"] = param.min;
            entry["max"] = param.max;
            entry["default"] = param.def;
            entry["value"] = param.value;
            entry["formatter"] = param.formatter;
            entry["curve"] = param.curve;
            params.push_back(std::move(entry));
        }
        node["params"] = std::move(params);
        node["children"] = Json::array();
        if (shape.parent < 0) {
            *root = std::move(node);
            nodes[i] = root.get();
        } else {
            Json& children = (*nodes[static_cast<std::size_t>(shape.parent)])["children"];
            children.push_back(std::move(node));
            nodes[i] = &children.back();
        }
    }
    return root;
}

// ---- measuring
// -------------------------------------------------------------------------------------------------

double residentMegabytes() {
    long pages = 0, resident = 0;
    if (FILE* file = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(file, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(file);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double heapMegabytes() { return static_cast<double>(mallinfo2().uordblks) / (1024.0 * 1024.0); }

ObjectRef<ZadavuComponent> buildCorvane(UniversalComponentBuilder& builder, bool classLookup) {
    builder.setUseClassRegistry(classLookup);
    ObjectRef<ZadavuComponent> root = makeRef<ZadavuComponent>();
    if (!builder.buildFromTemplate(*root, "Corvane", &ZadavuComponent::typeInfo)) return nullptr;
    return root;
}

/** Build and destroy times of one side in ms of the thread's CPU time; failed when it built nothing. */
struct Times {
    double build = 0;
    double destroy = 0;
    bool built = false;
    long faults = 0; // page faults in the timed run: a fair run takes next to none
};

/** Times build and destroy in a process of its own: one untimed run to warm up, then a timed one on the
    settled heap that holds only the first run's garbage. */
template <class Build>
std::optional<Times> timeSide(Build build) {
    return bench::inOwnProcess([&] {
        build().reset();
        bench::settleHeap();
        Times times;
        const long faults = bench::minorFaults();
        double start = bench::cpuSeconds();
        auto built = build();
        times.build = (bench::cpuSeconds() - start) * 1e3;
        times.built = built != nullptr;
        start = bench::cpuSeconds();
        built.reset();
        times.destroy = (bench::cpuSeconds() - start) * 1e3;
        times.faults = bench::minorFaults() - faults;
        return times;
    });
}

/** Heap bytes of one build on a fresh heap in MB, in a process of its own. */
template <class Build>
std::optional<double> heapOf(Build build) {
    return bench::inOwnProcess([&] {
        const double before = heapMegabytes();
        auto built = build();
        return heapMegabytes() - before;
    });
}

int run(int argc, char** argv) {
    int reps = 7;
    for (int i = 1; i + 1 < argc; i++)
        if (std::strcmp(argv[i], "--reps") == 0) reps = std::max(1, std::atoi(argv[i + 1]));

    registerZadavuFormats();
    ObjectRef<ComponentModel> model = makeRef<ComponentModel>();
    if (!model->load(Url(String("resource:///corvane.xml")))) {
        std::fprintf(stderr, "the host model could not be loaded\n");
        return 1;
    }
    ObjectRef<UniversalComponentBuilder> builder = makeRef<UniversalComponentBuilder>(model);

    // One host client's resident memory, in a process of its own on a fresh heap; the classes are
    // registered there only, so that the tree below is built as before, from plain mirrors.
    const std::optional<double> clientResident = bench::inOwnProcess([&] {
        registerItemViews();
        registerDAWComponentClasses();
        (void)getDAWComponentBuilder(); // the shared model is read once per process, not per host client
        const double before = residentMegabytes();
        ObjectRef<DAWClientComponent> client = makeRef<DAWClientComponent>();
        return residentMegabytes() - before;
    });

    // Memory first, on a fresh heap.
    const double residentBefore = residentMegabytes();
    const double heapBefore = heapMegabytes();
    ObjectRef<ZadavuComponent> first = buildCorvane(*builder, true);
    const double treeResident = residentMegabytes() - residentBefore;
    const double treeHeap = heapMegabytes() - heapBefore;
    if (!first) {
        std::fprintf(stderr, "\"Corvane\" could not be built\n");
        return 1;
    }
    std::vector<ComponentShape> shapes;
    collectShape(*first, -1, shapes);
    first.reset();
    std::int64_t parameters = 0;
    for (const ComponentShape& shape : shapes)
        parameters += static_cast<std::int64_t>(shape.params.size());
    const std::optional<double> domHeap = heapOf([&] { return buildDom(shapes); });

    // Three sides a round, each in a process of its own; the side that goes first turns with the round.
    struct Side {
        std::function<std::optional<Times>()> time;
        std::vector<double> builds, destroys, faults;
    };
    Side lookup{[&] { return timeSide([&] { return buildCorvane(*builder, true); }); }, {}, {}, {}};
    Side plain{[&] { return timeSide([&] { return buildCorvane(*builder, false); }); }, {}, {}, {}};
    Side dom{[&] { return timeSide([&] { return buildDom(shapes); }); }, {}, {}, {}};
    Side* sides[] = {&lookup, &dom, &plain};
    for (int round = 0; round < reps; round++)
        for (int i = 0; i < 3; i++) {
            Side& side = *sides[(round + i) % 3];
            const std::optional<Times> times = side.time();
            if (!times || (&side != &dom && !times->built) || !domHeap) {
                std::fprintf(stderr, "a measuring process failed\n");
                return 1;
            }
            side.builds.push_back(times->build);
            side.destroys.push_back(times->destroy);
            side.faults.push_back(static_cast<double>(times->faults));
        }

    // The host client: its classes registered now, timed beside a DOM of its own shape.
    registerItemViews();
    registerDAWComponentClasses();
    (void)getDAWComponentBuilder();
    std::vector<ComponentShape> clientShapes;
    collectShape(*makeRef<DAWClientComponent>(), -1, clientShapes);
    std::int64_t clientParameters = 0;
    for (const ComponentShape& shape : clientShapes)
        clientParameters += static_cast<std::int64_t>(shape.params.size());
    Side client{[&] { return timeSide([&] { return makeRef<DAWClientComponent>(); }); }, {}, {}, {}};
    Side clientDom{[&] { return timeSide([&] { return buildDom(clientShapes); }); }, {}, {}, {}};
    Side* clientSides[] = {&client, &clientDom};
    for (int round = 0; round < reps; round++)
        for (int i = 0; i < 2; i++) {
            Side& side = *clientSides[(round + i) % 2];
            const std::optional<Times> times = side.time();
            if (!times || (&side == &client && !times->built)) {
                std::fprintf(stderr, "a measuring process failed\n");
                return 1;
            }
            side.builds.push_back(times->build);
            side.destroys.push_back(times->destroy);
            side.faults.push_back(static_cast<double>(times->faults));
        }

    std::printf("\"Corvane\": %lld components (root included), %lld parameters\n",
                static_cast<long long>(shapes.size()), static_cast<long long>(parameters));
    std::printf("%-22s %10s %7s %10s %7s %8s %8s %7s\n", "", "tree ms", "spread", "DOM ms", "spread", "ratio",
                "r.med", "spread");
    const auto row = [](const char* what, const std::vector<double>& tree, const std::vector<double>& dom,
                        const char* note) {
        const std::vector<double> ratios = bench::roundRatios(tree, dom);
        std::printf("%-22s %10.2f %6.1f%% %10.2f %6.1f%% %8.2f %8.2f %6.1f%%%s\n", what, bench::median(tree),
                    bench::spread(tree), bench::median(dom), bench::spread(dom),
                    bench::median(tree) / bench::median(dom), bench::median(ratios), bench::spread(ratios),
                    note);
    };
    row("build, class lookup", lookup.builds, dom.builds, "   (goal <= 2.00)");
    row("destroy, class lookup", lookup.destroys, dom.destroys, "");
    row("build, no lookup", plain.builds, dom.builds, "   (goal <= 2.00)");
    row("destroy, no lookup", plain.destroys, dom.destroys, "");
    std::printf("host client: %lld components (root included), %lld parameters\n",
                static_cast<long long>(clientShapes.size()), static_cast<long long>(clientParameters));
    row("host client build", client.builds, clientDom.builds, "   (goal <= 2.00)");
    row("host client destroy", client.destroys, clientDom.destroys, "   (goal <= 2.00)");
    std::printf("memory: one host client adds %.1f MB resident (goal <= 80)\n",
                clientResident ? *clientResident : -1.0);
    std::printf("memory: tree resident growth %.1f MB (goal <= 64), tree heap %.1f MB, DOM heap %.1f MB\n",
                treeResident, treeHeap, *domHeap);
    std::printf("page faults in a timed build and destroy (median): class lookup %.0f, no lookup %.0f, DOM "
                "%.0f\n",
                bench::median(lookup.faults), bench::median(plain.faults), bench::median(dom.faults));
    std::printf("medians of %d rounds, thread CPU time; each side timed in a process of its own after one "
                "warm-up run, the first side turning by round; ratio of the medians, r.med = median of each "
                "round's ratio; spread = interquartile range / median\n",
                reps);
    return 0;
}

} // namespace
} // namespace tz

int main(int argc, char** argv) { return tz::run(argc, argv); }
