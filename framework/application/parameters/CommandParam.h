// CommandParam: a momentary button bound to a command: setting it with update runs the command and lets
// the value fall back to off; its enabled state follows whether the command can run.
#pragma once

#include "foundation/objects/core/MutableCString.h"
#include "framework/application/parameters/IParamFaces.h"
#include "framework/application/parameters/Parameter.h"

namespace tz {

class CommandParam : public Implements<Parameter, ICommandParameter> {
    DECLARE_CLASS(CommandParam, Parameter)
public:
    static constexpr UID kClassID{0xE046BDE8, 0xD9CD, 0x4A16, 0x94, 0x6A, 0xF0, 0xE5, 0x2E, 0xCD, 0xC6, 0xB3};

    explicit CommandParam(const MutableCString& name = MutableCString());
    /** Copies category and command name besides the parameter part. */
    CommandParam(const CommandParam& other) = default;
    CommandParam& operator=(const CommandParam&) = delete;

    Object* clone() const override;

    std::int32_t getType() const override { return kCommandType; }
    /** Runs the command, then sets the value back to the minimum without update. The controller's
        paramChanged is not called. Answers whether the command was taken. */
    bool performUpdate() override;

    // ICommandParameter
    const char* getCommandCategory() const override { return category.str(); }
    const char* getCommandName() const override { return command.str(); }
    void setCommand(const char* category, const char* name) override;
    bool updateEnabled() override;

    /** Asks the controller's command handler (whatever the category), else the command table (through
        the command router). Checking answers whether the command would run; running through the table
        answers true; without a table (no router) both answer false. */
    bool invokeCommand(bool checkOnly);

private:
    MutableCString category;
    MutableCString command;
};

} // namespace tz
