// The shell's "open" of a program file: starts an executable file as a process of its own, without a
// shell and without waiting for it. Anything that is not a program is refused, never handed to a viewer.
#pragma once

#include <string>

namespace tz {

/** What became of a ZorvShellOpen: whether a process started (its id, for a caller that wants to wait
    for it), else why not. */
struct ShellOpenResult {
    bool started = false;
    int processId = -1;
    std::string reason; // empty when started
};

/** Starts the executable regular file at path (bytes as they are, no encoding assumed) with posix_spawn:
    no shell, no arguments besides the path as the program's name, the caller's working folder and
    environment, no signal blocked; does not wait. A missing path, a folder, any other kind of file, a file
   without the right to execute it and a file the system cannot run (a script without "#!") are refused with
   the reason. The started process is the caller's child: a caller that lives on waits for processId (the
    launcher ends at once, and its child passes to the system). */
ShellOpenResult ZorvShellOpen(const char* path);

} // namespace tz
