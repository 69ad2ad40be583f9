/*
 * Keeps one flag for the process, set at start-up and tested by registry lookups; a lookup that
 * comes too early aborts or, without assertions, goes on after a warning.
 */
#include "foundation/storage/values/ValueRegistries.h"

#include "foundation/objects/core/Debug.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace tz {
namespace {

std::atomic<bool> started{false};

} // namespace

// Release pairs with the acquire in the reader: a thread that sees true also sees the
// registrations made before this call.
void startValueRegistries() { started.store(true, std::memory_order_release); }

bool valueRegistriesStarted() { return started.load(std::memory_order_acquire); }

void checkValueRegistriesStarted(const char* registry) {
    if (valueRegistriesStarted()) return;
#ifndef NDEBUG
    std::fprintf(stderr,
                 "### %s used before the start-up of the value registries: call registerZadavuFormats(), "
                 "registerDisplayFormatsAndCurves(), registerDisplayFormats() or startValueRegistries() "
                 "first\n",
                 registry);
    std::abort();
#else
    static std::atomic<bool> warned{false};
    // exchange returns the old value, so just one of several racing threads prints.
    if (!warned.exchange(true))
        debugWarning("%s used before the start-up of the value registries: names the libraries register "
                     "are missing\n",
                     registry);
#endif
}

} // namespace tz
