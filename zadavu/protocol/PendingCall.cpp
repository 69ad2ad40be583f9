/*
 * Tracks remote calls from the moment they are sent until they are answered or cancelled. A bitmap
 * hands out the call ids and a list holds the records: addCall reserves a bit and lists a record,
 * while complete and cancelCalls unlist it and clear the bit. Both do so before they change the
 * call's state, so code that reacts to the change finds a registry without that call. A separate
 * stack, with its innermost entry at the front, tells which client's request is being handled.
 */
#include "zadavu/protocol/PendingCall.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Variant.h"
#include "platform/system/threads/MainThread.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace tz {
namespace {

// Returned by reference so that instance can fill the slot, while peekInstance can look at it and
// leave it empty.
std::unique_ptr<PendingCallRegistry>& registrySlot() {
    static std::unique_ptr<PendingCallRegistry> registry;
    return registry;
}

} // namespace

PendingCall::PendingCall(std::int32_t callId, std::int32_t localId, std::int32_t serverId)
    : callId(callId), localId(localId), serverId(serverId) {
    state = kStarted;
}

PendingCallRegistry::~PendingCallRegistry() = default;

PendingCallRegistry& PendingCallRegistry::instance() {
    auto& slot = registrySlot();
    if (!slot) slot = std::make_unique<PendingCallRegistry>();
    return *slot;
}

PendingCallRegistry* PendingCallRegistry::peekInstance() { return registrySlot().get(); }

bool PendingCallRegistry::isMainThread() { return ZorvIsMainThread(); }

ObjectRef<PendingCall> PendingCallRegistry::addCall(std::int32_t localId, std::int32_t serverId) {
    const std::int32_t callId = takeCallId();
    // Ids start at 100, so 0 can stand for "none free"; nothing has been listed yet at this point.
    if (callId == 0) return {};
    auto call = makeRef<PendingCall>(callId, localId, serverId);
    calls.push_back(call);
    return call;
}

bool PendingCallRegistry::complete(const IAttributes& answer) {
    // Compared as 64 bits: a number too large for an id matches no call, where a narrowed one
    // could hit another call's id.
    const std::int64_t callId = Attributes::getNumberAsInt64(answer, "callid");
    const auto found = std::find_if(calls.begin(), calls.end(), [&](const ObjectRef<PendingCall>& call) {
        return call->getCallId() == callId;
    });
    if (found == calls.end()) return false;

    // Out of the registry before observers run, so they may start or cancel calls themselves.
    ObjectRef<PendingCall> call = std::move(*found);
    calls.erase(found);
    freeCallId(call->getCallId());

    if (call->getState() == IAsyncOperation::kStarted) {
        if (Attributes::getNumberAsInt64(answer, "failed") != 0) {
            call->setState(IAsyncOperation::kFailed);
        } else {
            Variant result;
            answer.getAttribute(result, "result");
            // The result goes in before the state, so whoever reacts to kCompleted finds it in
            // place.
            call->setResult(result);
            call->setState(IAsyncOperation::kCompleted);
        }
    }
    return true;
}

void PendingCallRegistry::cancelCalls(std::int32_t localId, std::int32_t serverId) {
    if (!isMainThread()) return;
    TZ_ASSERT_MAIN_THREAD();

    std::vector<ObjectRef<PendingCall>> cancelled;
    auto kept = calls.begin();
    // Sorts the list in one pass, keeping its order: of A, B, C with B cancelled, C moves into B's
    // place and the erase below drops the last, emptied element.
    for (auto& call : calls) {
        if (call->getLocalId() == localId || call->getServerId() == serverId)
            cancelled.push_back(std::move(call));
        else
            *kept++ = std::move(call);
    }
    calls.erase(kept, calls.end());

    // A cancelled call is never answered, so its id must not stay taken.
    for (const auto& call : cancelled)
        freeCallId(call->getCallId());
    // Runs over the local list once every id is free, so an observer may add calls without
    // disturbing this loop.
    for (const auto& call : cancelled)
        call->setState(IAsyncOperation::kCancelled);
}

PendingCall* PendingCallRegistry::findCall(std::int32_t callId) const {
    for (const auto& call : calls)
        if (call->getCallId() == callId) return call.get();
    return nullptr;
}

bool PendingCallRegistry::isCallIdInUse(std::int32_t callId) const {
    if (callId < kFirstCallId || callId >= kFirstCallId + kCallIdCount) return false;
    const std::int32_t bit = callId - kFirstCallId;
    // Id 135 is bit 35, kept as bit 3 of usedIds[1].
    return (usedIds[bit / 32] & (1u << (bit % 32))) != 0;
}

std::int32_t PendingCallRegistry::countFreeCallIds() const {
    std::int32_t free = 0;
    for (std::int32_t id = kFirstCallId; id < kFirstCallId + kCallIdCount; ++id)
        if (!isCallIdInUse(id)) ++free;
    return free;
}

std::int32_t PendingCallRegistry::takeCallId() {
    for (std::int32_t bit = 0; bit < kCallIdCount; ++bit) {
        std::uint32_t& word = usedIds[bit / 32];
        const std::uint32_t mask = 1u << (bit % 32);
        if ((word & mask) == 0) {
            word |= mask;
            return kFirstCallId + bit;
        }
    }
    return 0;
}

void PendingCallRegistry::freeCallId(std::int32_t callId) {
    // Keeps the index below within the four words of usedIds.
    if (callId < kFirstCallId || callId >= kFirstCallId + kCallIdCount) return;
    const std::int32_t bit = callId - kFirstCallId;
    usedIds[bit / 32] &= ~(1u << (bit % 32));
}

void PendingCallRegistry::pushCaller(std::int32_t clientId) { callers.insert(callers.begin(), clientId); }

bool PendingCallRegistry::popCaller() {
    if (callers.empty()) return false;
    callers.erase(callers.begin());
    return true;
}

std::int32_t PendingCallRegistry::getCurrentCaller() const { return callers.empty() ? 0 : callers.front(); }

} // namespace tz
