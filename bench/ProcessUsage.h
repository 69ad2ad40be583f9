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
