// The error handler: errors reported while work runs are collected, so that a report can show them.
#pragma once

#include "platform/base/Unknown.h"

#include <cstdint>

namespace tz {

/** Collects the error events reported to it (objects, retained) until they are cleared. The current error
    is the one reported last. Any thread may report; the lock keeps the collection whole. */
class IErrorHandler {
public:
    /** Keeps the event (retained); a null event is refused (false). */
    virtual bool reportError(IUnknown* event) = 0;
    /** How many errors were collected since the last clear. */
    virtual std::int32_t countErrors() const = 0;
    /** The error reported last, with a reference for the caller, or null when none was collected. */
    virtual IUnknown* getCurrentError() const = 0;
    /** The error at index (0 is the first reported), with a reference for the caller, or null. */
    virtual IUnknown* getError(std::int32_t index) const = 0;
    /** Forgets every collected error. */
    virtual void clearErrors() = 0;

protected:
    ~IErrorHandler() = default;
};

IErrorHandler& ZorvGetErrorHandler();

} // namespace tz
