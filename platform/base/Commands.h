// The command record handlers receive and the command handler face, shared by the GUI's command table and
// the component tree.
#pragma once

#include "platform/base/Unknown.h"

namespace tz {

/** A command as handlers receive it. The category comes first, so the record also serves where only the
    category is asked for. */
struct CommandRequest {
    const char* category = nullptr; // null stands for the empty text
    const char* name = nullptr;
    bool checkOnly = false;      // true: only answer whether the command would be handled
    IUnknown* invoker = nullptr; // not retained; may be null; carries the arguments when it has any

    const char* getCategory() const { return category ? category : ""; }
    const char* getName() const { return name ? name : ""; }
};

/** The command handler face of components and of whatever else takes commands. */
class ICommandHandler : public IUnknown {
public:
    static constexpr UID iid{0xCB8108A9, 0xDC88, 0x4152, 0xAD, 0xE0, 0xC3, 0xAE, 0x48, 0x9D, 0x75, 0xB5};

    /** Whether this handler takes commands of the command's category at all. */
    virtual bool checkCommandCategory(const CommandRequest& command) = 0;
    /** True when the command was handled (or, for a check, would be). */
    virtual bool interpretCommand(const CommandRequest& command) = 0;

protected:
    ~ICommandHandler() = default;
};

} // namespace tz
