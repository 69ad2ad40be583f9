#include "platform/system/MainThread.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace tz {
namespace {

// Static initialisation runs on the thread that starts the program.
const std::thread::id mainThreadId = std::this_thread::get_id();

} // namespace

bool ZorvIsMainThread() { return std::this_thread::get_id() == mainThreadId; }

void ZorvMainThreadViolation(const char* function, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: %s called off the main thread\n", file, line, function);
    std::fflush(stderr);
    std::abort();
}

} // namespace tz
