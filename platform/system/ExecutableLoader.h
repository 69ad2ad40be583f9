// The executable loader: starts the program's own executable again as a new process (a restart), with an
// argument vector and never through a shell.
#pragma once

#include <cstdint>
#include <string>

namespace tz {

class IExecutableLoader {
public:
    /** Starts the running program's executable with the arguments (count of them; the program's path is
        put before them as its name) and does not wait for it. Answers whether a process started;
        processId receives its id (-1 when none). */
    virtual bool startSelf(std::int32_t count, const char* const* arguments, int* processId = nullptr) = 0;

protected:
    ~IExecutableLoader() = default;
};

/** The process's loader: the one set by ZorvSetExecutableLoader, else posix_spawn of /proc/self/exe with
    the caller's environment and no signal blocked. Main thread only. */
IExecutableLoader& ZorvGetExecutableLoader();

/** Puts a loader in place of the real one (tests record restarts with it); null goes back to the real one.
    The loader is not owned. Answers the one it replaces (null for the real one). Main thread only. */
IExecutableLoader* ZorvSetExecutableLoader(IExecutableLoader* loader);

} // namespace tz
