// What the run loop costs while the program idles: run() for 3 s with one idle task due every 50 ms, as
// the program's periodic work looks between inputs. Reports the process CPU time as a share of the wall
// time (goal: below 1 %).
#include "bench/BenchSupport.h" // the heap policy every benchmark shares
#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/Subject.h"
#include "platform/gui/views/GUI.h"
#include "platform/system/SignalHandler.h"
#include "platform/system/SystemTicks.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>

namespace tz {
namespace {

/** A message nobody reads. */
class QuitMessage : public Counted<IMessage> {
public:
    const MutableCString& getID() const override { std::abort(); }
    std::int32_t getArgCount() const override { return 0; }
    const Variant& getArg(std::int32_t) const override { std::abort(); }
};

class Quitter : public Counted<IObserver> {
public:
    void notify(ISubject*, IMessage&) override { ZorvGetGUI().quit(0); }
};

/** Runs its work every 50 ms, measured on the system ticks, as the framework's idle clients do. */
class PeriodicTask : public Counted<IIdleTask> {
public:
    void onIdle() override {
        const std::int64_t now = ZorvGetSystemTicks();
        if (now < nextDue) return;
        nextDue = now + 50;
        ++runs;
    }
    std::int64_t nextDue = 0;
    std::int64_t runs = 0;
};

double processSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void RunLoopIdleCost(benchmark::State& state) {
    IGUI& gui = ZorvGetGUI();
    gui.startup(nullptr);
    auto quitter = adoptRef(new Quitter);
    auto task = adoptRef(new PeriodicTask);
    for (auto _ : state) {
        gui.addIdleTask(task);
        ZorvGetSignalHandler().postMessage(quitter, new QuitMessage, 3000);
        const double cpuBefore = processSeconds();
        const auto wallBefore = std::chrono::steady_clock::now();
        gui.run();
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
        const double cpu = processSeconds() - cpuBefore;
        gui.removeIdleTask(task);
        state.SetIterationTime(wall);
        state.counters["cpu_ms"] = cpu * 1000;
        state.counters["cpu_percent_of_wall"] = 100 * cpu / wall;
        state.counters["task_runs"] = static_cast<double>(task->runs);
    }
    gui.terminate();
}

BENCHMARK(RunLoopIdleCost)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tz
