// Cost of the host client's tree: "Corvane" of the compiled-in host model built by the universal component
// builder and destroyed again, once with ZadavuComponent as default class and class lookup on (the host
// client's build) and once with class lookup off (the demo host's), beside a same-shaped nlohmann
// ordered_json DOM (an object per component with name, title, children; an object per parameter with name,
// tag, flags, min, max, default, value and the formatter's and curve's names), measured in the same run,
// interleaved. Prints medians of build and destroy time, their ratios, and the memory one tree takes
// (resident growth of /proc/self/statm across the first build, and heap bytes in use by mallinfo2).
//
//   corvane_bench [--reps N]
#include "audio/displays/curves/FaderCurves.h"
#include "foundation/objects/core/Formatter.h"
#include "foundation/objects/core/String.h"
#include "foundation/storage/url/Url.h"
#include "framework/application/parameters/IParamCurve.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/base/ObjectRef.h"
#include "zadavu/builder/UniversalComponentBuilder.h"
#include "zadavu/core/ZadavuComponent.h"
#include "zadavu/model/ComponentModel.h"

#include <malloc.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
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
    if (auto* component = UniversalComponent::castFrom(const_cast<IObjectNode*>(&node))) {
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

double now() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double residentMegabytes() {
    long pages = 0, resident = 0;
    if (FILE* file = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(file, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(file);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double heapMegabytes() { return static_cast<double>(mallinfo2().uordblks) / (1024.0 * 1024.0); }

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

ObjectRef<ZadavuComponent> buildCorvane(UniversalComponentBuilder& builder, bool classLookup) {
    builder.setUseClassRegistry(classLookup);
    ObjectRef<ZadavuComponent> root = adoptRef(new ZadavuComponent);
    if (!builder.buildFromTemplate(*root, "Corvane", &ZadavuComponent::typeInfo)) return nullptr;
    return root;
}

int run(int argc, char** argv) {
    int reps = 7;
    for (int i = 1; i + 1 < argc; i++)
        if (std::strcmp(argv[i], "--reps") == 0) reps = std::max(1, std::atoi(argv[i + 1]));
    // Keep freed memory in the process between rounds, for all sides alike.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 64 << 20);

    registerFaderCurves();
    ObjectRef<ComponentModel> model = adoptRef(new ComponentModel);
    if (!model->load(Url(String("resource:///corvane.xml")))) {
        std::fprintf(stderr, "the host model could not be loaded\n");
        return 1;
    }
    ObjectRef<UniversalComponentBuilder> builder = adoptRef(new UniversalComponentBuilder(model));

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
    double domHeap = 0;
    {
        const double before = heapMegabytes();
        auto dom = buildDom(shapes);
        domHeap = heapMegabytes() - before;
    }

    std::vector<double> lookupBuild, lookupDestroy, plainBuild, plainDestroy, domBuild, domDestroy;
    // Each tree build follows a DOM round, so both trees meet the heap in the same state; after every destroy
    // the freed chunks are merged (untimed), so no side pays for merging what the other one freed.
    const auto domRound = [&] {
        double start = now();
        auto dom = buildDom(shapes);
        domBuild.push_back(now() - start);
        start = now();
        dom.reset();
        domDestroy.push_back(now() - start);
        malloc_trim(0);
    };
    const auto treeRound = [&](bool classLookup, std::vector<double>& builds, std::vector<double>& destroys) {
        double start = now();
        ObjectRef<ZadavuComponent> tree = buildCorvane(*builder, classLookup);
        builds.push_back(now() - start);
        start = now();
        tree.reset();
        destroys.push_back(now() - start);
        malloc_trim(0);
    };
    for (int round = 0; round < reps; round++) {
        treeRound(true, lookupBuild, lookupDestroy);
        domRound();
        treeRound(false, plainBuild, plainDestroy);
        domRound();
    }

    const double domBuildMs = median(domBuild), domDestroyMs = median(domDestroy);
    std::printf("\"Corvane\": %lld components (root included), %lld parameters\n",
                static_cast<long long>(shapes.size()), static_cast<long long>(parameters));
    std::printf("%-22s %10s %10s %8s\n", "", "tree ms", "DOM ms", "ratio");
    const auto row = [](const char* what, double tree, double dom, const char* note) {
        std::printf("%-22s %10.2f %10.2f %8.2f%s\n", what, tree, dom, tree / dom, note);
    };
    row("build, class lookup", median(lookupBuild), domBuildMs, "   (goal <= 2.00)");
    row("destroy, class lookup", median(lookupDestroy), domDestroyMs, "");
    row("build, no lookup", median(plainBuild), domBuildMs, "   (goal <= 2.00)");
    row("destroy, no lookup", median(plainDestroy), domDestroyMs, "");
    std::printf("memory: tree resident growth %.1f MB (goal <= 64), tree heap %.1f MB, DOM heap %.1f MB\n",
                treeResident, treeHeap, domHeap);
    std::printf("medians of %d rounds\n", reps);
    return 0;
}

} // namespace
} // namespace tz

int main(int argc, char** argv) { return tz::run(argc, argv); }
