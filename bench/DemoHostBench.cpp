// What the demo host costs a process: the resident memory that the demo and one synchronised client add
// (goal <= 160 MB), the CPU the real run loop takes over 10 s while they are connected and stopped (goal
// below 1 % of the wall time, measured as run_loop_bench measures: the process's CPU time over the wall
// time; the 10 s are taken as short samples in rounds that rotate with the client's idle given on every
// pass, as before it kept a schedule, and with the demo's idle work alone; the medians of the rounds are
// given, with the run loop's wakes per second), and the time a client takes from its
// subscription to state 2 beside zlib's uncompress and nlohmann's parse of the same "Synchronize" (reported,
// no goal). Both ends are in this process on the in-process route. The client is the host client
// (`DAWClientComponent`); secondary rows give the framework's control panel with the host model mirrored in
// plain remote components, and the demo's idle work alone.
//
//   demo_host_bench [--reps N] [--seconds S] [--samples K]   (S seconds of run loop per row, in K samples)
#include "app/shell/demo/DAWDemoComponent.h"
#include "app/shell/demo/DemoStartUp.h"
#include "app/shell/host/DAWClientComponent.h"
#include "app/shell/host/HostClasses.h"
#include "bench/BenchSupport.h"
#include "foundation/objects/collections/ObjectArray.h"
#include "foundation/objects/collections/ObjectNode.h"
#include "foundation/objects/core/String.h"
#include "framework/controls/itemviews/ItemViews.h"
#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/system/threads/SignalHandler.h"
#include "platform/trunnel/NetworkManager.h"
#include "zadavu/builder/UniversalComponentBuilder.h"
#include "zadavu/builder/ZadavuStartUp.h"
#include "zadavu/client/ControlPanel.h"
#include "zadavu/core/ZadavuComponent.h"
#include "zadavu/model/ComponentModel.h"
#include "zadavu/network/ServerDescription.h"
#include "zadavu/protocol/MessageAttributes.h"
#include "zadavu/protocol/Packet.h"
#include "zadavu/server/ServerComponent.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tz {
namespace {

using Clock = std::chrono::steady_clock;

/** The process's resident bytes (/proc/self/statm). */
double residentBytes() {
    long pages = 0;
    long resident = 0;
    if (std::FILE* file = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(file, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(file);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

double processSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

/** Delivers packets and runs what is posted until done holds or 20 s pass; answers done(). */
bool pumpUntil(const std::function<bool()>& done) {
    const auto until = Clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (Clock::now() > until) return false;
        UCGetNetworkManager()->idle();
        ZorvGetSignalHandler().pump();
    }
    return true;
}

ComponentModel* hostModel() {
    ComponentModelRegistry& registry = ComponentModelRegistry::instance();
    for (std::int32_t i = 0; i < registry.countModels(); ++i)
        if (ComponentModel* model = registry.getModel(i);
            model && model->getDocument().findTemplate("Corvane"))
            return model;
    return nullptr;
}

/** Which client subscribes: the host client, or a control panel holding the host model in plain remote
    components. */
enum class ClientKind { host, plainMirror };

const char* nameOf(ClientKind kind) { return kind == ClientKind::host ? "host client" : "plain mirror"; }

/** The demo serving, and a client that knows the demo's entry. */
struct DemoAndClient {
    ObjectRef<DAWDemoComponent> demo;
    ObjectRef<ControlPanel> panel;
    ObjectRef<ServerDescription> entry;

    bool make(ClientKind kind) {
        demo = makeRef<DAWDemoComponent>();
        if (!demo->isBuilt()) return false;
        demo->initialize(nullptr);
        if (demo->getServerId() == 0) return false;
        if (kind == ClientKind::host) {
            panel = makeRef<DAWClientComponent>();
        } else {
            ComponentModel* model = hostModel();
            if (!model) return false;
            panel = makeRef<ControlPanel>();
            const auto builder = makeRef<UniversalComponentBuilder>(model);
            if (!builder->buildFromTemplate(*panel, "Corvane", &ZadavuComponent::typeInfo)) return false;
        }
        panel->initialize(nullptr);
        TrunnelServiceRecord record;
        record.name = DAWDemoComponent::kServiceName;
        record.category = DAWDemoComponent::kServiceCategory;
        entry = makeRef<ServerDescription>();
        return entry->assign(demo->getServerId(), *UCGetNetworkManager(), record);
    }
    /** Subscribes and waits for state 2. */
    bool connect() {
        if (panel->setDevice(entry->asUnknown()) != kResultOk) return false;
        return pumpUntil([&] { return panel->getSyncState() == IControlPanel::kSynchronized; });
    }
    void disconnect() {
        panel->disconnect(true);
        pumpUntil([&] { return demo->getClientTable().countClients() == 0; });
    }
    void end() {
        panel->terminate();
        panel.reset();
        demo->terminate();
        demo.reset();
    }
};

/** The panel's idle work as discovery's idle task gives it in the program (ControlPanelItem): the network
    manager's idle step, then the panel's, from the tick the panel's schedule names (a panel that answers
    no schedule, on every pass). */
class PanelIdle final : public Uncounted<IIdleTask> {
public:
    /** everyPass: the panel's schedule is not asked (the program gave every pass before it had one). */
    PanelIdle(ControlPanel& panel, bool everyPass) : panel(panel), everyPass(everyPass) {}
    void onIdle() override {
        ++passes;
        UCGetNetworkManager()->idle();
        panel.idle();
    }
    std::int64_t getNextDue() const override {
        if (everyPass) return 0;
        if (const auto schedule =
                adoptRef(tz::queryInterface<IIdleTask>(static_cast<IControlPanel*>(&panel))))
            return schedule->getNextDue();
        return 0;
    }
    std::int64_t passes = 0;

private:
    ControlPanel& panel;
    bool everyPass;
};

/** The times the calling thread slept (its voluntary context switches): the run loop's wakes. */
long threadSleeps() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

class Quitter : public Counted<IObserver> {
public:
    void notify(ISubject*, IMessage&) override { ZorvGetGUI().quit(0); }
};

class QuitMessage : public Counted<IMessage> {
public:
    const MutableCString& getID() const override { std::abort(); }
    std::int32_t getArgCount() const override { return 0; }
    const Variant& getArg(std::int32_t) const override { std::abort(); }
};

/** Components in the tree below node (node included), walked by plain child loops. */
std::int64_t countTree(const ObjectNode& node) {
    std::int64_t count = 1;
    if (const ObjectArray* children = node.getChildren())
        for (std::int32_t i = 0; i < children->count(); ++i)
            if (const auto* child = dynamic_cast<const ObjectNode*>(children->at(i)))
                count += countTree(*child);
    return count;
}

struct MemoryFigures {
    double addedBytes = 0;
    bool synchronized = false;
};

} // namespace
} // namespace tz

int main(int argc, char** argv) {
    using namespace tz;
    int reps = 9;
    int seconds = 10;
    int samples = 10;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--reps") == 0) reps = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--samples") == 0) samples = std::max(1, std::atoi(argv[i + 1]));
    }
    const int sampleMs = std::max(100, seconds * 1000 / samples);
    registerZadavuFormats();
    registerItemViews();
    registerDAWComponentClasses();
    registerDemoClasses();
    IGUI& gui = ZorvGetGUI();
    gui.setBackend(std::make_shared<HeadlessBackend>());
    gui.startup(nullptr);

    // Memory first, each in a process of its own: what the demo (with the host model it loads) and one
    // synchronised client add to a process that has neither.
    for (const ClientKind kind : {ClientKind::host, ClientKind::plainMirror}) {
        const auto memory = bench::inOwnProcess([kind] {
            MemoryFigures figures;
            const double before = residentBytes();
            DemoAndClient both;
            if (!both.make(kind)) return figures;
            figures.synchronized = both.connect();
            figures.addedBytes = residentBytes() - before;
            return figures;
        });
        if (!memory || !memory->synchronized) {
            std::fprintf(stderr, "the demo and its %s did not synchronise\n", nameOf(kind));
            return 1;
        }
        std::printf("demo host + one synchronised %s: %.1f MB resident added (goal <= 160)%s\n", nameOf(kind),
                    memory->addedBytes / (1024.0 * 1024.0), kind == ClientKind::host ? "" : " (secondary)");
    }

    // The real run loop, connected and stopped: the demo's idle work every 50 ms (meters sent to the
    // client), the client's on every pass, as the program's control panel manager runs it. One sample is
    // the share of the wall time the process's CPU took over sampleMs of the loop.
    // One sample: the CPU share of the wall time, and the run loop's wakes per second.
    struct LoopSample {
        double share = 0;
        double wakes = 0;
    };
    const auto runLoop = [&](ControlPanel* panel, bool everyPass) {
        std::unique_ptr<PanelIdle> panelIdle;
        if (panel) {
            panelIdle = std::make_unique<PanelIdle>(*panel, everyPass);
            gui.addIdleTask(panelIdle.get());
        }
        bench::settleHeap();
        const auto quitter = makeRef<Quitter>();
        ZorvGetSignalHandler().postMessage(quitter, new QuitMessage, sampleMs);
        const long sleepsBefore = threadSleeps();
        const double cpuBefore = processSeconds();
        const auto wallBefore = Clock::now();
        gui.run();
        const double wall = std::chrono::duration<double>(Clock::now() - wallBefore).count();
        const double cpu = processSeconds() - cpuBefore;
        const long sleeps = threadSleeps() - sleepsBefore;
        if (panelIdle) gui.removeIdleTask(panelIdle.get());
        LoopSample sample;
        if (wall > 0) {
            sample.share = 100 * cpu / wall;
            sample.wakes = static_cast<double>(sleeps) / wall;
        }
        return sample;
    };
    const auto printLoopRow = [&](const char* what, const std::vector<LoopSample>& samples,
                                  const char* note) {
        std::vector<double> shares;
        std::vector<double> wakes;
        for (const LoopSample& sample : samples) {
            shares.push_back(sample.share);
            wakes.push_back(sample.wakes);
        }
        std::printf("run loop %d x %.1f s, %s: CPU median %.3f %% of the wall time (spread %.0f %%, %.3f to "
                    "%.3f), %.1f wakes/s%s\n",
                    static_cast<int>(shares.size()), sampleMs / 1000.0, what, bench::median(shares),
                    bench::spread(shares), *std::min_element(shares.begin(), shares.end()),
                    *std::max_element(shares.begin(), shares.end()), bench::median(wakes), note);
    };
    // The connected rows in rounds after one warm-up, the three sides in a rotating order: the client's
    // idle on its schedule, on every pass as the program gave it before, and the demo's idle work alone.
    const auto loopRows = [&](ControlPanel* panel, const char* what, const char* note) {
        std::vector<LoopSample> sides[3];
        for (int round = 0; round <= samples; ++round) {
            for (int turn = 0; turn < 3; ++turn) {
                const int side = (round + turn) % 3;
                const LoopSample sample = runLoop(side == 2 ? nullptr : panel, side == 1);
                if (round > 0) sides[side].push_back(sample);
            }
        }
        printLoopRow(what, sides[0], note);
        printLoopRow("the same with the client's idle on every pass, same rounds (as before)", sides[1], "");
        printLoopRow("the demo's idle work alone, same rounds (secondary)", sides[2], "");
    };

    std::vector<bench::PairedRow> rows;
    std::string zipped;
    std::string text;
    for (const ClientKind kind : {ClientKind::host, ClientKind::plainMirror}) {
        DemoAndClient both;
        if (!both.make(kind) || !both.connect()) {
            std::fprintf(stderr, "the demo and its %s did not synchronise\n", nameOf(kind));
            return 1;
        }
        if (kind == ClientKind::host) {
            loopRows(both.panel.get(), "demo and host client connected and stopped", " (goal < 1 %)");
            // The "Synchronize" the client gets, as JSON and zipped, for the reference.
            MessageAttributes message("Synchronize");
            ServerComponent::buildSyncState(both.demo.get(), message, *both.demo,
                                            DAWClientComponent::kClientOption);
            Packet plain;
            if (!message.writePacket(plain, PacketCode::kJsonMessage)) return 1;
            text.assign(static_cast<const char*>(plain.getBody()), plain.getBodyLength());
            zipped = bench::deflated(text.data(), text.size());
            std::printf("Synchronize: JSON %zu bytes, zipped %zu bytes\n", text.size(), zipped.size());
        } else {
            loopRows(both.panel.get(), "demo and plain mirror connected and stopped", " (secondary)");
        }

        if (kind == ClientKind::host) {
            // The client's idle pass on its own, beside a plain walk over every component of its tree.
            constexpr int kPasses = 100;
            std::int64_t nodes = 0;
            bench::PairedRow pass{"host client: 100 idle passes / 100 plain walks of its tree",
                                  [&] {
                                      for (int i = 0; i < kPasses; ++i)
                                          both.panel->idle();
                                  },
                                  [&] {
                                      for (int i = 0; i < kPasses; ++i)
                                          nodes = countTree(*both.panel);
                                      benchmark::DoNotOptimize(nodes);
                                  }};
            std::vector<bench::PairedRow> passRows{std::move(pass)};
            bench::runInterleaved(passRows, reps);
            std::printf("host client tree: %lld components\n",
                        static_cast<long long>(countTree(*both.panel)));
            rows.push_back(std::move(passRows.front()));
        }

        both.disconnect();
        bench::PairedRow row{kind == ClientKind::host
                                 ? "host client: subscribe to state 2 / uncompress+parse"
                                 : "plain mirror: subscribe to state 2 / uncompress+parse",
                             {},
                             {}};
        const auto reference = [&] {
            benchmark::DoNotOptimize(nlohmann::ordered_json::parse(bench::inflated(zipped, text.size())));
        };
        bool synchronized = true;
        const auto ours = [&] { synchronized = both.connect() && synchronized; };
        for (int round = 0; round <= reps; ++round) {
            bench::settleHeap();
            const double first = round % 2 ? bench::timeOf(reference) : bench::timeOf(ours);
            bench::settleHeap();
            const double second = round % 2 ? bench::timeOf(ours) : bench::timeOf(reference);
            both.disconnect();
            if (round == 0) continue; // warm-up
            row.oursTimes.push_back(round % 2 ? second : first);
            row.referenceTimes.push_back(round % 2 ? first : second);
        }
        if (!synchronized) {
            std::fprintf(stderr, "a subscription of the %s did not reach state 2\n", nameOf(kind));
            return 1;
        }
        rows.push_back(std::move(row));
        both.end();
    }
    bench::printPairedRows(rows, 54);
    gui.terminate();
    return 0;
}
