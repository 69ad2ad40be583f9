// CommandParam: running and checking the bound command.
#include "framework/application/parameters/CommandParam.h"

#include "framework/application/parameters/IParamListener.h"
#include "platform/base/Commands.h"
#include "platform/uibase/CommandRouter.h"

namespace tz {

// Turns an update of the parameter into a command call. invokeCommand is the common route for
// running and checking: performUpdate runs the command and resets the value, updateEnabled only
// asks and stores the answer as the enabled state.
DEFINE_CLASS(CommandParam, Parameter, "CommandParam");
CLASS_INITIALIZER(CommandParam) = ClassDescription::Initializer(CommandParam::typeInfo)
                                      .classNamespace("Zorv")
                                      .classID(CommandParam::kClassID)
                                      .registerClass();

CommandParam::CommandParam(const MutableCString& name) : Implements(name) {}

Object* CommandParam::clone() const { return new CommandParam(*this); }

void CommandParam::setCommand(const char* newCategory, const char* newName) {
    // Private copies: the texts given may not outlive the call.
    category.assign(newCategory ? newCategory : "");
    command.assign(newName ? newName : "");
}

bool CommandParam::invokeCommand(bool checkOnly) {
    CommandRequest request;
    request.category = category.str();
    request.name = command.str();
    request.checkOnly = checkOnly;
    request.invoker = static_cast<IScriptable*>(this);
    // A controller with a command handler has the final say: if it answers false, the router is
    // not tried.
    if (auto handler = adoptRef(tz::queryInterface<ICommandHandler>(getController())))
        return handler->interpretCommand(request);
    ICommandRouter* table = ZorvGetCommandRouter();
    // A program without the command table (a server) has nowhere else to run the command.
    if (!table) return false;
    if (checkOnly) return table->routeCommand(request.category, request.name, request.invoker, true);
    table->routeCommand(request.category, request.name, request.invoker, false);
    return true;
}

bool CommandParam::performUpdate() {
    const bool taken = invokeCommand(false);
    // Reset only after the command has run, so the command still meets the value that triggered
    // it. Passing update as true would lead back into performUpdate and run the command again.
    setValue(getMin(), false);
    return taken;
}

// The state is not refreshed by itself here; a caller has to ask again when the command's
// availability may have changed.
bool CommandParam::updateEnabled() {
    const bool enabled = invokeCommand(true);
    setEnabled(enabled);
    return enabled;
}

} // namespace tz
