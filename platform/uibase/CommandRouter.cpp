#include "platform/uibase/CommandRouter.h"

#include <utility>

namespace tz {
namespace {

// Constant-initialised: the command library installs its router from a static initialiser.
ICommandRouter* theRouter = nullptr;

} // namespace

ICommandRouter* ZorvGetCommandRouter() { return theRouter; }

ICommandRouter* ZorvSetCommandRouter(ICommandRouter* router) { return std::exchange(theRouter, router); }

} // namespace tz
