// Shared by the benchmarks that set our code beside a reference library in the same run: the thread's CPU
// time, medians, interleaved rounds of paired rows with their table, and zlib at the message codec's level.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace tz::bench {

/** The codec's compression level 0.5 is zlib's 5. */
inline constexpr int kZlibLevel = 5;

inline double cpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

/** The thread's CPU seconds that run takes. */
inline double timeOf(const std::function<void()>& run) {
    const double start = cpuSeconds();
    run();
    return cpuSeconds() - start;
}

inline double median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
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
};

/** One warm-up round, then reps rounds in which every row times its sides in turn; a side left out
    counts 0 (for a profiler that should see only one side). */
inline void runInterleaved(std::vector<PairedRow>& rows, int reps, bool runOurs = true,
                           bool runReference = true) {
    const auto timeSide = [](bool enabled, const std::function<void()>& work) {
        return enabled ? timeOf(work) : 0.0;
    };
    for (PairedRow& row : rows) {
        timeSide(runOurs, row.ours);
        timeSide(runReference, row.reference);
    }
    for (int round = 0; round < reps; ++round)
        for (PairedRow& row : rows) {
            row.oursTimes.push_back(timeSide(runOurs, row.ours));
            row.referenceTimes.push_back(timeSide(runReference, row.reference));
        }
}

/** The table of the rows: medians in ms, their ratio and the median of each round's ratio. */
inline void printPairedRows(const std::vector<PairedRow>& rows, int nameWidth) {
    std::printf("\n%-*s %10s %10s %7s %7s\n", nameWidth, "row (ours / reference)", "ours ms", "ref ms",
                "ratio", "r.med");
    for (const PairedRow& row : rows) {
        const double ours = median(row.oursTimes) * 1e3;
        const double reference = median(row.referenceTimes) * 1e3;
        std::vector<double> ratios;
        for (std::size_t i = 0; i < row.oursTimes.size(); ++i)
            if (row.referenceTimes[i] > 0) ratios.push_back(row.oursTimes[i] / row.referenceTimes[i]);
        std::printf("%-*s %10.2f %10.2f %6.2fx %6.2fx\n", nameWidth, row.name, ours, reference,
                    reference > 0 ? ours / reference : 0.0, ratios.empty() ? 0.0 : median(ratios));
    }
}

} // namespace tz::bench
