// ClientEdits: the edits clients of a server root began with "PE" and have not ended yet, each held for the
// client that began it.
#pragma once

#include "platform/base/ObjectRef.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>
#include <vector>

namespace tz {

class IParameter;

/** An edit a client began with "PE": only that client ends it, or its leaving does. Main thread. */
class ClientEdits {
public:
    ClientEdits() = default;
    ~ClientEdits();
    ClientEdits(const ClientEdits&) = delete;
    ClientEdits& operator=(const ClientEdits&) = delete;

    /** The client whose "PE" edit of parameter is open, or 0. */
    std::int32_t findEditor(const IParameter& parameter) const TZ_REQUIRES(theMainThread);
    /** A "PE" begin from clientId: ignored while the parameter is edited (by anyone). */
    void beginClientEdit(IParameter& parameter, std::int32_t clientId) TZ_REQUIRES(theMainThread);
    /** A "PE" end from clientId: ignored when another client began the edit. */
    void endClientEdit(IParameter& parameter, std::int32_t clientId) TZ_REQUIRES(theMainThread);
    /** Ends the open edits of clientId, or of every client. */
    void endClientEdits(std::int32_t clientId, bool everyClient = false) TZ_REQUIRES(theMainThread);

private:
    struct OpenEdit {
        ObjectRef<IParameter> parameter;
        std::int32_t clientId = 0;
    };
    std::vector<OpenEdit> openEdits TZ_GUARDED_BY(theMainThread);
};

} // namespace tz
