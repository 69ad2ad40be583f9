// Leftovers of interrupted saves, made by hand for the tests of the safe save and of package writing.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace tz::test {

/** The name a save of the file named target, run by process pid, gives its temporary file. */
inline std::string saveTemporaryName(const std::string& target, long pid, const std::string& tag = "1A2B3C") {
    return "." + target + ".tz-save-" + std::to_string(pid) + "-" + tag + ".tmp";
}

/** The id of a process that has ended and been reaped: no process runs under it now. */
inline pid_t pidOfAnEndedProcess() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

} // namespace tz::test
