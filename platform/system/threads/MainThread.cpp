#include "platform/system/threads/MainThread.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace tz {
namespace {

/** The thread that first asked. Static initialisation runs on the thread that starts the program, and
    asks below; a unit initialised before this one that asks first is on that thread too. */
std::thread::id mainThreadId() {
    static const std::thread::id id = std::this_thread::get_id();
    return id;
}

const std::thread::id askedAtStartUp = mainThreadId();

} // namespace

bool ZorvIsMainThread() { return std::this_thread::get_id() == mainThreadId(); }

void ZorvMainThreadViolation(const char* function, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: %s called off the main thread\n", file, line, function);
    std::fflush(stderr);
    std::abort();
}

} // namespace tz
