// Remote method calls that wait for their answer: the call record and the process-wide registry of them.
#pragma once

#include "foundation/objects/async/AsyncOperation.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>
#include <vector>

namespace tz {

class IAttributes;

/** One call that waits for the server's "MethodResponse"; its state and result are the operation's. */
class PendingCall : public AsyncOperation {
public:
    /** A running call (state kStarted). */
    PendingCall(std::int32_t callId, std::int32_t localId, std::int32_t serverId);
    PendingCall(const PendingCall&) = delete;
    PendingCall& operator=(const PendingCall&) = delete;

    std::int32_t getCallId() const { return callId; }
    std::int32_t getLocalId() const { return localId; }
    std::int32_t getServerId() const { return serverId; }

private:
    std::int32_t callId;
    std::int32_t localId;
    std::int32_t serverId;
};

/** The calls still waiting for an answer, under call ids 100 to 227, and the server's stack of the clients
    whose requests it is handling. Holds no lock: calls are added, completed and cancelled on the main
    thread. A record leaves the registry, and its id becomes free again, the moment it finishes. */
class PendingCallRegistry {
public:
    static constexpr std::int32_t kFirstCallId = 100;
    static constexpr std::int32_t kCallIdCount = 128;

    PendingCallRegistry() = default;
    PendingCallRegistry(const PendingCallRegistry&) = delete;
    PendingCallRegistry& operator=(const PendingCallRegistry&) = delete;
    /** Releases the calls still waiting, leaving their state as it is. */
    ~PendingCallRegistry();

    /** The process-wide registry, made on first use. */
    static PendingCallRegistry& instance();
    /** The process-wide registry when it has been made, else null (closing a connection must not make it). */
    static PendingCallRegistry* peekInstance();
    /** Whether the calling thread is the one that started the program. */
    static bool isMainThread();

    /** Takes the lowest free call id and adds a running call for the connection; null when all ids are in
        use. The registry keeps its own reference. */
    ObjectRef<PendingCall> addCall(std::int32_t localId, std::int32_t serverId) TZ_REQUIRES(theMainThread);
    /** Applies an answer: the first call with its "callid" fails when "failed" is non-zero, else completes
        with "result"; a call that had already finished keeps its state. Either way the call leaves the
        registry and its id is free. False when no call has that id. */
    bool complete(const IAttributes& answer) TZ_REQUIRES(theMainThread);
    /** Cancels and drops every call of the local connection id or of the server id, freeing their ids.
        Does nothing off the main thread (observers of the calls touch the user interface). */
    void cancelCalls(std::int32_t localId, std::int32_t serverId);

    /** The waiting call with the id, or null. */
    PendingCall* findCall(std::int32_t callId) const TZ_REQUIRES(theMainThread);
    std::int32_t countCalls() const TZ_REQUIRES(theMainThread) {
        return static_cast<std::int32_t>(calls.size());
    }
    bool isCallIdInUse(std::int32_t callId) const TZ_REQUIRES(theMainThread);
    std::int32_t countFreeCallIds() const TZ_REQUIRES(theMainThread);

    // The server's caller stack, innermost first.
    void pushCaller(std::int32_t clientId) TZ_REQUIRES(theMainThread);
    /** Drops the innermost caller; false when the stack is empty. */
    bool popCaller() TZ_REQUIRES(theMainThread);
    /** The client whose request is handled now, 0 when none. */
    std::int32_t getCurrentCaller() const TZ_REQUIRES(theMainThread);
    std::int32_t countCallers() const TZ_REQUIRES(theMainThread) {
        return static_cast<std::int32_t>(callers.size());
    }

private:
    std::uint32_t usedIds[kCallIdCount / 32] TZ_GUARDED_BY(theMainThread) = {};
    std::vector<ObjectRef<PendingCall>> calls TZ_GUARDED_BY(theMainThread);
    std::vector<std::int32_t> callers TZ_GUARDED_BY(theMainThread);

    std::int32_t takeCallId() TZ_REQUIRES(theMainThread);
    void freeCallId(std::int32_t callId) TZ_REQUIRES(theMainThread);
};

} // namespace tz
