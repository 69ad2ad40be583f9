#include "platform/net/NetMessages.h"

#include "platform/system/threads/SignalHandler.h"

#include <atomic>

namespace tz {

namespace {
std::atomic<NetMessageMaker> installed{nullptr};
}

void ZorvSetNetMessageMaker(NetMessageMaker maker) { installed.store(maker); }

IMessage* ZorvCreateNetMessage(const char* id, const VariantData* arguments, std::int32_t count) {
    if (NetMessageMaker maker = installed.load()) return maker(id, arguments, count);
    return ZorvCreateMessage(id);
}

} // namespace tz
