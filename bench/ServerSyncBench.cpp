// Cost of serving the demo tree: a full "Synchronize" of "Corvane" (built with ServerComponent as default
// class, nothing excluded) to one group of 32 in-process clients, half asking "UB" and half "ZM" — the state
// built once, encoded "ZB" and "ZM" once each, 32 sends — beside nlohmann's ordered_json dump and to_ubjson
// of the same state plus zlib's compress2 of both. Then the fan-out of one "PV" change to the 32 clients
// beside copying its 152 bytes into 32 queues. Rounds are interleaved (BenchSupport.h says how); the table
// shows medians of the thread's CPU time and their ratio (goal <= 1x for the Synchronize).
// Then generated trees of 10,000, 100,000 and 1,000,000 parameters (channels of 10 floats, each with a
// "Sends" child of 10 more, under one "Mixer"): the host's work for one Synchronize of each (the state
// built, encoded "ZB" and "ZM") beside the same dump, to_ubjson and compress2 of the same state, and the
// growth per 10x of both sides (goal: ours at most 11x per 10x).
//
//   server_sync_bench [--reps N] [--trees-only] [--tree PARAMETERS] [--ours-only]
//   (--tree: that generated size only; --ours-only: no reference side, for a profiler)
#include "audio/displays/curves/FaderCurves.h"
#include "bench/BenchSupport.h"
#include "foundation/objects/core/String.h"
#include "foundation/storage/url/Url.h"
#include "framework/application/parameters/FloatParam.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/base/ObjectRef.h"
#include "platform/trunnel/NetworkManager.h"
#include "platform/trunnel/testing/NetworkManagerTesting.h"
#include "zadavu/builder/UniversalComponentBuilder.h"
#include "zadavu/builder/ZadavuStartUp.h"
#include "zadavu/model/ComponentModel.h"
#include "zadavu/protocol/MessageAttributes.h"
#include "zadavu/protocol/Packet.h"
#include "zadavu/protocol/PacketHeader.h"
#include "zadavu/server/ServerComponent.h"
#include "zadavu/server/ServerRootComponent.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace tz {
namespace {

using bench::deflated;
using bench::median;
using bench::timeOf;
using ordered_json = nlohmann::ordered_json;

constexpr int kClients = 32;
constexpr std::size_t kValuePacketSize = 152;

/** A client endpoint that only counts what reaches it. */
class Sink : public ITrunnelPacketHandler {
public:
    Sink() { UCGetNetworkManager()->addPacketHandler(&id, this); }
    ~Sink() override { UCGetNetworkManager()->removePacketHandler(this); }
    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;

    std::int32_t handlePacket(const TrunnelContext*, const void*) override {
        ++received;
        return 0;
    }

    std::int32_t id = 0;
    std::int64_t received = 0;
};

void deliverAll() {
    while (trunnelQueuedPacketCountForTesting() > 0)
        UCGetNetworkManager()->idle();
}

/** The first published, enabled, writable float or integer parameter of the tree, depth first. */
IParameter* findValueParameter(const IObjectNode& node) {
    if (auto* component = UniversalComponent::castFrom(const_cast<IObjectNode*>(&node)))
        for (std::int32_t i = 0; i < component->parameterCount(); ++i) {
            IParameter* parameter = component->parameterAt(i);
            const std::int32_t type = parameter->getType();
            if ((type == IParameter::kFloatType || type == IParameter::kIntType) &&
                parameter->hasFlag(IParameter::kZadavu) && !parameter->hasFlag(IParameter::kReadOnly) &&
                parameter->isEnabled() && node.getParent())
                return parameter;
        }
    for (std::int32_t i = 0; i < node.countChildren(); ++i)
        if (IParameter* found = findValueParameter(*node.getChild(i))) return found;
    return nullptr;
}

constexpr std::int32_t kChannelParameters = 10; // and as many again in its "Sends" child

/** A server tree of about parameters published floats: channels under one "Mixer". */
ObjectRef<ServerRootComponent> generatedTree(std::int64_t parameters) {
    auto root = makeRef<ServerRootComponent>();
    auto* mixer = new ServerComponent(String("Mixer"));
    root->addChild(mixer);
    const auto addFloats = [](ServerComponent& component) {
        for (std::int32_t i = 0; i < kChannelParameters; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "p%d", static_cast<int>(i));
            auto* parameter = new FloatParam(MutableCString(name));
            parameter->setValue(Variant(0.001 * i), false);
            parameter->setFlag(IParameter::kZadavu, true);
            component.getParams().add(parameter, component.getParams().parameterCount());
        }
    };
    for (std::int64_t channel = 0; channel < parameters / (2 * kChannelParameters); ++channel) {
        char name[32];
        std::snprintf(name, sizeof name, "Channel%lld", static_cast<long long>(channel + 1));
        auto* strip = new ServerComponent(String(name));
        mixer->addChild(strip);
        addFloats(*strip);
        auto* sends = new ServerComponent(String("Sends"));
        strip->addChild(sends);
        addFloats(*sends);
    }
    return root;
}

/** Serves root, with one group of two clients, one asking "UB" and one "ZM"; false when it did not start. */
bool serve(ServerRootComponent& root, std::vector<std::unique_ptr<Sink>>& sinks) {
    root.initialize(nullptr);
    TrunnelServiceRecord record;
    record.name = "Bench/1.0";
    record.category = "DAW";
    if (UCGetNetworkManager()->startServer(root.getServerIdAddress(), &root, &record, 0, 0) != kTrunnelOk)
        return false;
    for (const std::int32_t encoding : {PacketCode::kUBJsonMessage, PacketCode::kZippedJsonMessage}) {
        sinks.push_back(std::make_unique<Sink>());
        MessageAttributes subscribe("Subscribe");
        subscribe.setArguments(Variant(sinks.back()->id), Variant(root.getServerId()));
        Attributes::setInt64Value(subscribe, "clientEncoding", encoding);
        root.subscribe(subscribe);
        deliverAll();
    }
    return root.getClientTable().countClients() == 2 && root.getClientTable().getGroups().size() == 1;
}

/** The generated trees' rows; 0 when they ran. */
int runTrees(int reps, std::int64_t only, bool oursOnly) {
    struct Tree {
        std::int64_t parameters;
        ObjectRef<ServerRootComponent> root;
        ordered_json json;
        std::string name;
    };
    std::vector<Tree> trees;
    std::vector<std::unique_ptr<Sink>> sinks;
    for (const std::int64_t size : {std::int64_t{10000}, std::int64_t{100000}, std::int64_t{1000000}}) {
        if (only && size != only) continue;
        Tree tree{size, generatedTree(size), {}, {}};
        if (!serve(*tree.root, sinks)) {
            std::fprintf(stderr, "the generated tree was not served\n");
            return 1;
        }
        MessageAttributes state("Synchronize");
        ServerComponent::buildSyncState(tree.root.get(), state, *tree.root, nullptr);
        Packet jsonPacket;
        if (!state.writePacket(jsonPacket, PacketCode::kJsonMessage)) {
            std::fprintf(stderr, "the generated state could not be encoded\n");
            return 1;
        }
        if (!oursOnly)
            tree.json = ordered_json::parse(
                std::string(static_cast<const char*>(jsonPacket.getBody()), jsonPacket.getBodyLength()));
        char name[64];
        std::snprintf(name, sizeof name, "Synchronize of %lld params", static_cast<long long>(size));
        tree.name = name;
        std::printf("generated tree of %lld parameters: %u bytes of JSON\n", static_cast<long long>(size),
                    jsonPacket.getBodyLength());
        trees.push_back(std::move(tree));
    }
    std::vector<bench::PairedRow> rows;
    for (Tree& tree : trees)
        rows.push_back({tree.name.c_str(),
                        [&tree] {
                            tree.root->synchronizeGroups();
                            deliverAll();
                        },
                        [&tree] {
                            const std::string text = tree.json.dump();
                            const std::vector<std::uint8_t> ubjson = ordered_json::to_ubjson(tree.json);
                            benchmark::DoNotOptimize(deflated(text.data(), text.size()));
                            benchmark::DoNotOptimize(deflated(ubjson.data(), ubjson.size()));
                        }});
    bench::runInterleaved(rows, reps, true, !oursOnly);
    bench::printPairedRows(rows, 34);
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const double ours = median(rows[i].oursTimes) / median(rows[i - 1].oursTimes);
        const double reference =
            oursOnly ? 0.0 : median(rows[i].referenceTimes) / median(rows[i - 1].referenceTimes);
        std::printf("growth %lld -> %lld: ours %.2fx, reference %.2fx (goal: ours <= 11x per 10x)\n",
                    static_cast<long long>(trees[i - 1].parameters),
                    static_cast<long long>(trees[i].parameters), ours, reference);
    }
    for (Tree& tree : trees) {
        UCGetNetworkManager()->stopServer(tree.root.get());
        tree.root->terminate();
    }
    return 0;
}

struct Row {
    const char* name;
    std::vector<double> ours;
    std::vector<double> reference;
    const char* goal;
};

int run(int argc, char** argv) {
    int reps = 7;
    bool treesOnly = false;
    bool oursOnly = false;
    std::int64_t onlyTree = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--trees-only") == 0) treesOnly = true;
        if (std::strcmp(argv[i], "--ours-only") == 0) oursOnly = true;
        if (i + 1 == argc) continue;
        if (std::strcmp(argv[i], "--reps") == 0) reps = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--tree") == 0) onlyTree = std::atoll(argv[i + 1]);
    }

    registerZadavuFormats();
    if (treesOnly) return runTrees(reps, onlyTree, oursOnly);
    ObjectRef<ComponentModel> model = makeRef<ComponentModel>();
    if (!model->load(Url(String("resource:///corvane.xml")))) {
        std::fprintf(stderr, "the host model could not be loaded\n");
        return 1;
    }
    ObjectRef<UniversalComponentBuilder> builder = makeRef<UniversalComponentBuilder>(model);
    builder->setUseClassRegistry(false);
    ObjectRef<ServerRootComponent> root = makeRef<ServerRootComponent>();
    if (!builder->buildFromTemplate(*root, "Corvane", &ServerComponent::typeInfo)) {
        std::fprintf(stderr, "the demo tree could not be built\n");
        return 1;
    }
    root->initialize(nullptr);
    TrunnelServiceRecord record;
    record.name = "Bench/1.0";
    record.category = "DAW";
    if (UCGetNetworkManager()->startServer(root->getServerIdAddress(), root.get(), &record, 0, 0) !=
        kTrunnelOk) {
        std::fprintf(stderr, "the server did not start\n");
        return 1;
    }

    // 32 clients in one group (no conditions are collected), half asking "UB", half "ZM".
    std::vector<std::unique_ptr<Sink>> sinks;
    for (int i = 0; i < kClients; ++i) {
        sinks.push_back(std::make_unique<Sink>());
        MessageAttributes subscribe("Subscribe");
        subscribe.setArguments(Variant(sinks.back()->id), Variant(root->getServerId()));
        Attributes::setInt64Value(subscribe, "clientEncoding",
                                  i % 2 ? PacketCode::kZippedJsonMessage : PacketCode::kUBJsonMessage);
        root->subscribe(subscribe);
        deliverAll();
    }
    if (root->getClientTable().countClients() != kClients || root->getClientTable().getGroups().size() != 1) {
        std::fprintf(stderr, "the clients did not subscribe as one group\n");
        return 1;
    }

    // The reference DOM: the very state, read back from its JSON form.
    MessageAttributes state("Synchronize");
    ServerComponent::buildSyncState(root.get(), state, *root, nullptr);
    Packet jsonPacket;
    if (!state.writePacket(jsonPacket, PacketCode::kJsonMessage)) {
        std::fprintf(stderr, "the state could not be encoded\n");
        return 1;
    }
    const ordered_json json = ordered_json::parse(
        std::string(static_cast<const char*>(jsonPacket.getBody()), jsonPacket.getBodyLength()));
    std::printf("state: %u bytes of JSON\n", jsonPacket.getBodyLength());

    IParameter* changing = findValueParameter(*root);
    if (!changing) {
        std::fprintf(stderr, "no published value parameter\n");
        return 1;
    }

    Row sync{"Synchronize to 32 (ZB+ZM)", {}, {}, "   (goal <= 1.00)"};
    Row fanOut{"PV change to 32", {}, {}, ""};
    std::vector<std::vector<std::uint8_t>> queues(kClients);
    std::uint8_t valuePacket[kValuePacketSize] = {};
    float next = 0.25f;
    constexpr int kChanges = 200;
    const auto syncOurs = [&] {
        sync.ours.push_back(timeOf([&] { root->synchronizeGroups(); }));
        deliverAll();
    };
    const auto syncReference = [&] {
        sync.reference.push_back(timeOf([&] {
            const std::string text = json.dump();
            const std::vector<std::uint8_t> ubjson = ordered_json::to_ubjson(json);
            benchmark::DoNotOptimize(deflated(text.data(), text.size()));
            benchmark::DoNotOptimize(deflated(ubjson.data(), ubjson.size()));
        }));
    };
    const auto fanOutOurs = [&] {
        fanOut.ours.push_back(timeOf([&] {
                                  for (int i = 0; i < kChanges; ++i) {
                                      changing->setNormalized(next, true);
                                      next = next == 0.25f ? 0.75f : 0.25f;
                                  }
                              }) /
                              kChanges);
        deliverAll();
    };
    const auto fanOutReference = [&] {
        fanOut.reference.push_back(timeOf([&] {
                                       for (int i = 0; i < kChanges; ++i)
                                           for (auto& queue : queues) {
                                               queue.insert(queue.end(), valuePacket,
                                                            valuePacket + kValuePacketSize);
                                               benchmark::DoNotOptimize(queue.data());
                                           }
                                   }) /
                                   kChanges);
        for (auto& queue : queues)
            queue.clear();
    };
    // The server's threads do not survive a fork: the sides share this process, the heap settled before
    // each and the first side alternating by round (BenchSupport.h).
    const auto pair = [](int round, const auto& ours, const auto& reference) {
        bench::settleHeap();
        if (round % 2)
            reference();
        else
            ours();
        bench::settleHeap();
        if (round % 2)
            ours();
        else
            reference();
    };
    for (int round = 0; round < reps; ++round) {
        pair(round, syncOurs, syncReference);
        pair(round, fanOutOurs, fanOutReference);
    }

    std::int64_t received = 0;
    for (const auto& sink : sinks)
        received += sink->received;
    std::printf("%lld packets reached the clients\n", static_cast<long long>(received));
    std::printf("%-28s %12s %7s %12s %7s %8s %8s %7s\n", "", "ours us", "spread", "reference us", "spread",
                "ratio", "r.med", "spread");
    for (const Row* row : {&sync, &fanOut}) {
        const double ours = median(row->ours) * 1e6;
        const double reference = median(row->reference) * 1e6;
        const std::vector<double> ratios = bench::roundRatios(row->ours, row->reference);
        std::printf("%-28s %12.1f %6.1f%% %12.1f %6.1f%% %8.2f %8.2f %6.1f%%%s\n", row->name, ours,
                    bench::spread(row->ours), reference, bench::spread(row->reference), ours / reference,
                    median(ratios), bench::spread(ratios), row->goal);
    }
    std::printf("medians of %d rounds, sides alternating first, heap settled before each side; r.med = "
                "median of each round's ratio; spread = interquartile range / median\n",
                reps);

    UCGetNetworkManager()->stopServer(root.get());
    root->terminate();
    return runTrees(reps, onlyTree, oursOnly);
}

} // namespace
} // namespace tz

int main(int argc, char** argv) { return tz::run(argc, argv); }
