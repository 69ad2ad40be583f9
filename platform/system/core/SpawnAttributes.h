// What a program this process starts begins with. The stop signals are blocked in every thread of this
// process and taken by a thread of their own; a child inherits that mask, and a program started with them
// blocked never hears them (not even a kill, nor the desktop's SIGTERM at logout).
#pragma once

#include <signal.h>
#include <spawn.h>

namespace tz {

/** posix_spawn attributes that start the child with no signal blocked, as a desktop launcher starts a
    program. */
class SpawnAttributes {
public:
    SpawnAttributes();
    ~SpawnAttributes();
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    /** The child also begins with signal at its default action, whatever this process inherited (an ignore
        from nohup, or from a script that started it in the background). */
    SpawnAttributes& startAtDefault(int signal);

    const posix_spawnattr_t* get() const { return &attributes; }

private:
    posix_spawnattr_t attributes;
    sigset_t atDefault;
};

} // namespace tz
