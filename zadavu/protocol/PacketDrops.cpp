/*
 * Sends each refusal to the outermost scope on its thread, found through a thread-local pointer,
 * or to a debug warning when none stands.
 */
#include "zadavu/protocol/PacketDrops.h"

#include "foundation/objects/core/Debug.h"

#include <cstdarg>
#include <cstdio>

namespace tz {

namespace {
thread_local PacketDrops* current = nullptr;
} // namespace

PacketDrops::PacketDrops() : outer(current) {
    // An inner scope leaves the pointer alone, so its own count stays 0.
    if (!outer) current = this;
}

PacketDrops::~PacketDrops() {
    if (!outer) current = nullptr;
}

void PacketDrops::report(const char* format, ...) {
    char text[512];
    std::va_list args;
    va_start(args, format);
    // A longer reason is cut to 511 characters and its 0.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (!current) {
        debugWarning("%s", text);
        return;
    }
    ++current->dropped;
    current->reason = text;
    while (!current->reason.empty() && current->reason.back() == '\n')
        current->reason.pop_back();
}

} // namespace tz
