// What this process has used: its CPU time and resident memory, for the programs that measure a whole
// process (the mixer page and the small meter program it is compared with).
#pragma once

#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
#include <string>

/** CPU seconds of this process so far, user and system, every thread. */
inline double selfCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

/** This process's resident memory in megabytes (VmRSS), or 0 when it cannot be read. */
inline double residentMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

/** This process's memory as /proc/self/smaps_rollup counts it, in megabytes: resident, proportional (shared
    pages divided among the processes sharing them) and private (clean and dirty pages no other process
    maps). Zeros when it cannot be read. */
struct MemoryRollup {
    double resident = 0;
    double proportional = 0;
    double priv = 0;
};

inline MemoryRollup readMemoryRollup() {
    MemoryRollup out;
    std::ifstream rollup("/proc/self/smaps_rollup");
    std::string line;
    while (std::getline(rollup, line)) {
        const auto field = [&](const char* name) {
            const std::size_t length = std::char_traits<char>::length(name);
            return line.compare(0, length, name) == 0 ? std::atof(line.c_str() + length) / 1024.0 : 0.0;
        };
        out.resident += field("Rss:");
        out.proportional += field("Pss:");
        out.priv += field("Private_Clean:") + field("Private_Dirty:");
    }
    return out;
}
