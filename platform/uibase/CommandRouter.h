// Where a command goes that no handler of its own took: the command table, in a program that has one. The
// command library installs its table here as the program loads, so parameters below it run commands
// through the table without linking it; a program without the command library has no router.
#pragma once

#include "platform/base/Unknown.h"

namespace tz {

class ICommandRouter {
public:
    /** Routes the command; the invoker carries its arguments and is not retained. True when it was taken
        (for a check: would be). */
    virtual bool routeCommand(const char* category, const char* name, IUnknown* invoker, bool checkOnly) = 0;

protected:
    ~ICommandRouter() = default;
};

/** The router (not owned), or null. */
ICommandRouter* ZorvGetCommandRouter();
/** Installs router (null: none), answering the one before. */
ICommandRouter* ZorvSetCommandRouter(ICommandRouter* router);

} // namespace tz
