// What the run loop costs while the program idles: run() for 3 s with one idle task due every 50 ms, as
// the program's periodic work looks between inputs. Reports the process CPU time as a share of the wall
// time (goal: below 0.5 %; the loop wakes only when the task is due), and, to tell what it is spent on, the
// times the main thread slept (voluntary context switches), the idle passes and the CPU time per sleep: when
// that is about what a bare timed poll() costs on the machine, the cost is the wake-ups, not the work of a
// pass. (The kernel's split of that time into user and system is sampled at ticks and means nothing at this
// size.) RunLoopIdleFloor is that bare poll() in the same run.
#include "bench/BenchSupport.h" // the heap policy every benchmark shares
#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/Subject.h"
#include "platform/gui/views/GUI.h"
#include "platform/system/core/SystemTicks.h"
#include "platform/system/threads/SignalHandler.h"

#include <benchmark/benchmark.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>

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

/** Runs its work every 50 ms, measured on the system ticks, and says when it is due, as the framework's
    idle clients do. */
class PeriodicTask : public Counted<IIdleTask> {
public:
    std::int64_t getNextDue() const override { return nextDue; }
    void onIdle() override {
        const std::int64_t now = ZorvGetSystemTicks();
        ++passes;
        if (now < nextDue) return;
        nextDue = now + 50;
        ++runs;
    }
    std::int64_t nextDue = 0;
    std::int64_t runs = 0;
    std::int64_t passes = 0;
};

/** The times the calling thread slept (its voluntary context switches). */
long threadSleeps() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

double processSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void RunLoopIdleCost(benchmark::State& state) {
    IGUI& gui = ZorvGetGUI();
    gui.startup(nullptr);
    auto quitter = makeRef<Quitter>();
    auto task = makeRef<PeriodicTask>();
    for (auto _ : state) {
        gui.addIdleTask(task);
        ZorvGetSignalHandler().postMessage(quitter, new QuitMessage, 3000);
        const long sleepsBefore = threadSleeps();
        const std::int64_t passesBefore = task->passes;
        const double cpuBefore = processSeconds();
        const auto wallBefore = std::chrono::steady_clock::now();
        gui.run();
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
        const double cpu = processSeconds() - cpuBefore;
        const long sleeps = threadSleeps() - sleepsBefore;
        gui.removeIdleTask(task);
        state.SetIterationTime(wall);
        state.counters["cpu_ms"] = cpu * 1000;
        state.counters["cpu_percent_of_wall"] = 100 * cpu / wall;
        state.counters["task_runs"] = static_cast<double>(task->runs);
        state.counters["idle_passes"] = static_cast<double>(task->passes - passesBefore);
        state.counters["main_sleeps"] = static_cast<double>(sleeps);
        state.counters["cpu_us_per_sleep"] = sleeps > 0 ? cpu * 1e6 / static_cast<double>(sleeps) : 0.0;
    }
    gui.terminate();
}

BENCHMARK(RunLoopIdleCost)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

/** The floor: the same 3 s of a thread that only sleeps in poll() on one descriptor, waking at the run loop's
    idle interval. The run loop's idle cost at or near it is the cost of its wake-ups, not of its passes. */
void RunLoopIdleFloor(benchmark::State& state) {
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    const int interval = static_cast<int>(IGUI::kIdleInterval);
    for (auto _ : state) {
        const long sleepsBefore = threadSleeps();
        const double cpuBefore = processSeconds();
        const auto wallBefore = std::chrono::steady_clock::now();
        std::int64_t wakes = 0;
        while (std::chrono::steady_clock::now() - wallBefore < std::chrono::seconds(3)) {
            pollfd entry{wake, POLLIN, 0};
            ::poll(&entry, 1, interval);
            ++wakes;
        }
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
        const double cpu = processSeconds() - cpuBefore;
        const long sleeps = threadSleeps() - sleepsBefore;
        state.SetIterationTime(wall);
        state.counters["cpu_ms"] = cpu * 1000;
        state.counters["cpu_percent_of_wall"] = 100 * cpu / wall;
        state.counters["wakes"] = static_cast<double>(wakes);
        state.counters["main_sleeps"] = static_cast<double>(sleeps);
        state.counters["cpu_us_per_sleep"] = sleeps > 0 ? cpu * 1e6 / static_cast<double>(sleeps) : 0.0;
    }
    ::close(wake);
}

BENCHMARK(RunLoopIdleFloor)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tz
