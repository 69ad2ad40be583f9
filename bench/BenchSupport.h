// Shared by the benchmarks: how they measure, the thread's CPU time, medians and spreads, interleaved rounds
// of paired rows with their table, a side run in a process of its own, and zlib at the message codec's level.
//
// How a comparison is kept fair (every benchmark that sets our code beside a reference follows this):
// - One heap policy for the whole process. glibc gives the top of its heap back to the system when enough of
//   it is free and maps large blocks one by one, so a run would pay page faults or not by what ran before it
//   (a per-item cost that grows with the size only because the heap top is faulted in again each
//   iteration). Including this header keeps the heap before main() (keepHeap(): freed memory stays in the
//   process, blocks up to 64 MiB come from the heap), for every side and row alike. No benchmark trims.
// - Each side on a heap in the same state. Freed chunks wait in glibc's bins until a later allocation sorts
//   and merges them, so a side timed right after another pays for the other's frees. The allocation-bound
//   comparisons (component tree, host tree, document) time each side in a process of its own, forked from
//   the same parent for every side and round (inOwnProcess()): the child runs the side once to warm up,
//   settles the heap and times a second run, on a heap that holds only its own garbage. Comparisons that
//   stay in one process (their state or threads do not survive a fork) settle the heap (settleHeap())
//   before each timed side.
// - Interleaved rounds: every round times every side, the side that goes first alternating by round, so
//   drift on a busy machine reaches both sides alike. Where one thread drives both sides and wakes their
//   peers (a client of two servers), a round is a burst of each side in turn: the scheduler places a woken
//   thread by where its waker runs, so one sample each in turn would start each side where the other's
//   peer left the thread.
// - Medians and spread: tables show medians, the spread (interquartile range / median) and the median of
//   each round's ratio, which is steadier than the ratio of the medians when other programs share the CPUs.
// - Threads are left to the scheduler in headline figures (pinning every thread of a process to one CPU
//   measures a placement a user never runs); pinned placements are secondary rows.
#pragma once

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace tz::bench {

/** Freed memory stays in the process and large blocks come from the heap, for the whole run. */
inline bool keepHeap() {
    return mallopt(M_TRIM_THRESHOLD, 1 << 30) == 1 && mallopt(M_MMAP_THRESHOLD, 64 << 20) == 1;
}

/** Applied once, before main(), in every program that includes this header. */
inline const bool heapKept = keepHeap();

/** Sorts and merges the chunks freed so far (a request larger than every free chunk makes glibc do that),
    so the next timed run does not pay for what ran before it. */
inline void settleHeap() {
    void* block = std::malloc(std::size_t{1} << 20);
    asm volatile("" : : "r"(block) : "memory"); // neither allocation nor release may be left out
    std::free(block);
}

/** The codec's compression level 0.5 is zlib's 5. */
inline constexpr int kZlibLevel = 5;

inline double cpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

/** CPU seconds used so far by every thread of process pid (0: this one); -1 when it cannot be read. */
inline double processCpuSeconds(pid_t pid = 0) {
    clockid_t clock = CLOCK_PROCESS_CPUTIME_ID;
    if (pid != 0 && ::clock_getcpuclockid(pid, &clock) != 0) return -1;
    timespec now{};
    if (::clock_gettime(clock, &now) != 0) return -1;
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

/** Page faults this process has taken so far that needed no I/O (a fresh or copied page). */
inline long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

/** The thread's CPU seconds that run takes. */
inline double timeOf(const std::function<void()>& run) {
    const double start = cpuSeconds();
    run();
    return cpuSeconds() - start;
}

/** The wall seconds that run takes. */
inline double wallTimeOf(const std::function<void()>& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/** The value at fraction (0..1) of the sorted values, interpolated; 0 for none. */
inline double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const double position = fraction * static_cast<double>(values.size() - 1);
    const auto low = static_cast<std::size_t>(position);
    const std::size_t high = std::min(low + 1, values.size() - 1);
    return values[low] + (values[high] - values[low]) * (position - static_cast<double>(low));
}

inline double median(std::vector<double> values) { return percentile(std::move(values), 0.5); }

/** The interquartile range as a share of the median, in percent. */
inline double spread(const std::vector<double>& values) {
    const double middle = median(values);
    return middle > 0 ? (percentile(values, 0.75) - percentile(values, 0.25)) / middle * 100 : 0;
}

/** ours[i] / reference[i] for every round both have. */
inline std::vector<double> roundRatios(const std::vector<double>& ours,
                                       const std::vector<double>& reference) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < ours.size() && i < reference.size(); ++i)
        if (reference[i] > 0) ratios.push_back(ours[i] / reference[i]);
    return ratios;
}

/** What work answers, computed in a child forked from this process: it starts from this heap and leaves it
    untouched. Work runs on the calling thread alone (other threads do not survive the fork); nothing when
    the child fails. */
template <class Work>
auto inOwnProcess(Work&& work) -> std::optional<decltype(work())> {
    using Result = decltype(work());
    static_assert(std::is_trivially_copyable_v<Result>, "the result travels through a pipe");
    int channel[2];
    if (pipe(channel) != 0) return std::nullopt;
    std::fflush(nullptr); // the child must not print what this process has buffered
    const pid_t child = fork();
    if (child < 0) {
        close(channel[0]);
        close(channel[1]);
        return std::nullopt;
    }
    if (child == 0) {
        close(channel[0]);
        const Result result = work();
        const bool sent = write(channel[1], &result, sizeof result) == static_cast<ssize_t>(sizeof result);
        _exit(sent ? 0 : 1); // no destructors, no atexit handlers, no stdio flush: the parent owns those
    }
    close(channel[1]);
    Result result{};
    std::size_t got = 0;
    while (got < sizeof result) {
        const ssize_t part = read(channel[0], reinterpret_cast<char*>(&result) + got, sizeof result - got);
        if (part <= 0) break;
        got += static_cast<std::size_t>(part);
    }
    close(channel[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
    }
    if (got != sizeof result || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return result;
}

/** size bytes at data compressed by zlib at the codec's level. */
inline std::string deflated(const void* data, std::size_t size) {
    uLongf length = compressBound(static_cast<uLong>(size));
    std::string out(length, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &length, static_cast<const Bytef*>(data),
                  static_cast<uLong>(size), kZlibLevel) != Z_OK)
        std::abort();
    out.resize(length);
    return out;
}

/** zipped uncompressed by zlib into size bytes at most. */
inline std::string inflated(const std::string& zipped, std::size_t size) {
    std::string out(size, '\0');
    uLongf length = size;
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &length,
                   reinterpret_cast<const Bytef*>(zipped.data()), static_cast<uLong>(zipped.size())) != Z_OK)
        std::abort();
    out.resize(length);
    return out;
}

/** One task done by our code and by the reference, with the times of every round. */
struct PairedRow {
    const char* name;
    std::function<void()> ours;
    std::function<void()> reference;
    std::vector<double> oursTimes = {};
    std::vector<double> referenceTimes = {};
    /** Wall time instead of the calling thread's CPU time: for work one side does on threads of its own
        (transfers), which the caller's CPU time would not count. */
    bool wallClock = false;
};

/** One warm-up round, then reps rounds in which every row times its sides in turn, the first side
    alternating by round, each after settling the heap; a side left out counts 0 (for a profiler that
    should see only one side). The rows' state lives on between rounds, so they stay in this process. */
inline void runInterleaved(std::vector<PairedRow>& rows, int reps, bool runOurs = true,
                           bool runReference = true) {
    const auto timeSide = [](bool enabled, const std::function<void()>& work, bool wall) {
        if (!enabled) return 0.0;
        settleHeap();
        return wall ? wallTimeOf(work) : timeOf(work);
    };
    for (PairedRow& row : rows) {
        timeSide(runOurs, row.ours, row.wallClock);
        timeSide(runReference, row.reference, row.wallClock);
    }
    for (int round = 0; round < reps; ++round)
        for (PairedRow& row : rows) {
            if (round % 2) {
                row.referenceTimes.push_back(timeSide(runReference, row.reference, row.wallClock));
                row.oursTimes.push_back(timeSide(runOurs, row.ours, row.wallClock));
            } else {
                row.oursTimes.push_back(timeSide(runOurs, row.ours, row.wallClock));
                row.referenceTimes.push_back(timeSide(runReference, row.reference, row.wallClock));
            }
        }
}

/** The table of the rows: medians in ms with their spreads, their ratio, and the median and spread of each
    round's ratio. */
inline void printPairedRows(const std::vector<PairedRow>& rows, int nameWidth) {
    std::printf("\n%-*s %10s %6s %10s %6s %7s %7s %6s\n", nameWidth, "row (ours / reference)", "ours ms",
                "spread", "ref ms", "spread", "ratio", "r.med", "spread");
    for (const PairedRow& row : rows) {
        const double ours = median(row.oursTimes) * 1e3;
        const double reference = median(row.referenceTimes) * 1e3;
        const std::vector<double> ratios = roundRatios(row.oursTimes, row.referenceTimes);
        std::printf("%-*s %10.2f %5.1f%% %10.2f %5.1f%% %6.2fx %6.2fx %5.1f%%\n", nameWidth, row.name, ours,
                    spread(row.oursTimes), reference, spread(row.referenceTimes),
                    reference > 0 ? ours / reference : 0.0, ratios.empty() ? 0.0 : median(ratios),
                    spread(ratios));
    }
    std::printf("medians of %zu rounds, sides alternating first, heap settled before each side\n",
                rows.empty() ? std::size_t{0} : rows.front().oursTimes.size());
}

} // namespace tz::bench
