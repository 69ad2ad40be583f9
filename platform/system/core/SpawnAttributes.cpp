/*
 * Wraps posix_spawn attributes that give the child an empty signal mask.
 */
#include "platform/system/core/SpawnAttributes.h"

#include <signal.h>

namespace tz {

SpawnAttributes::SpawnAttributes() {
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    sigemptyset(&atDefault);
}

SpawnAttributes::~SpawnAttributes() { posix_spawnattr_destroy(&attributes); }

SpawnAttributes& SpawnAttributes::startAtDefault(int signal) {
    // The set is a member so that signals from repeated calls add up.
    sigaddset(&atDefault, signal);
    posix_spawnattr_setsigdefault(&attributes, &atDefault);
    // Setting flags replaces the earlier ones, so the mask flag is repeated.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    return *this;
}

} // namespace tz
