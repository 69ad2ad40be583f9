/*
 * Checks that a path leads to an executable regular file, then starts it with posix_spawn and
 * answers with the process id or the reason for refusing.
 */
#include "platform/system/core/ShellOpen.h"

#include "platform/system/core/SpawnAttributes.h"

#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace tz {

namespace {

ShellOpenResult refused(std::string reason) {
    ShellOpenResult result;
    result.reason = std::move(reason);
    return result;
}

} // namespace

ShellOpenResult ZorvShellOpen(const char* path) {
    if (!path || !*path) return refused("no path given");
    struct stat info {};
    // stat follows links, so a link to a program is accepted and a dangling one is refused here.
    if (::stat(path, &info) != 0) return refused(std::strerror(errno));
    if (S_ISDIR(info.st_mode)) return refused("is a folder, not a program");
    if (!S_ISREG(info.st_mode)) return refused("is not a regular file");
    if (::access(path, X_OK) != 0) return refused("is not executable");

    // posix_spawn never falls back to a shell: a file the kernel cannot run is refused with ENOEXEC.
    char* const argv[] = {const_cast<char*>(path), nullptr};
    pid_t child = 0;
    // posix_spawn returns the error number itself, hence strerror(failure) below. The temporary
    // attributes live until the call has returned.
    const int failure = ::posix_spawn(&child, path, nullptr, SpawnAttributes().get(), argv, environ);
    if (failure != 0) return refused(std::strerror(failure));
    ShellOpenResult result;
    result.started = true;
    result.processId = static_cast<int>(child);
    return result;
}

} // namespace tz
