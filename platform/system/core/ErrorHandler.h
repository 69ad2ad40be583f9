// The error handler: errors reported while work runs are collected, so that a report can show them.
#pragma once

#include "platform/base/Unknown.h"

#include <cstdint>

namespace tz {

/** Collects the error events reported to it (objects, retained) until they are cleared. Work that reports
    its own errors opens a context: until it ends, the thread's reports go into it and the queries answer
    for it alone, so an earlier error never passes for this work's own. Contexts belong to the thread that
    opens them and nest; outside any context a thread reports into one list that every thread shares. The
    current error is the one reported last. Any thread may report; the lock keeps the shared list whole. */
class IErrorHandler {
public:
    /** Names an open context; 0 stands for none. */
    using Context = std::uint64_t;

    /** Keeps the event (retained) in the calling thread's current context; a null event is refused. */
    virtual bool reportError(IUnknown* event) = 0;
    /** How many errors the current context collected since it began or was last cleared. */
    virtual std::int32_t countErrors() const = 0;
    /** The current context's error reported last, with a reference for the caller, or null. */
    virtual IUnknown* getCurrentError() const = 0;
    /** The current context's error at index (0 is the first reported), with a reference for the caller,
        or null. */
    virtual IUnknown* getError(std::int32_t index) const = 0;
    /** Forgets every error of the current context. */
    virtual void clearErrors() = 0;

    /** Opens a context inside the calling thread's current one, empty, and makes it current. */
    virtual Context beginContext() = 0;
    /** The calling thread's current context, or 0 outside any. */
    virtual Context getCurrentContext() const = 0;
    /** Ends context on the calling thread, and the contexts opened inside it that are still open: what they
        collected passes to the context around it (the shared list at the outermost), so errors of a nested
        step stay part of the work that ran it. A context not open on this thread changes nothing. */
    virtual void endContext(Context context) = 0;

protected:
    ~IErrorHandler() = default;
};

IErrorHandler& ZorvGetErrorHandler();

/** An error context for the life of a scope. */
class ScopedErrorContext {
public:
    ScopedErrorContext() : context(ZorvGetErrorHandler().beginContext()) {}
    ~ScopedErrorContext() { ZorvGetErrorHandler().endContext(context); }
    ScopedErrorContext(const ScopedErrorContext&) = delete;
    ScopedErrorContext& operator=(const ScopedErrorContext&) = delete;

private:
    IErrorHandler::Context context;
};

} // namespace tz
