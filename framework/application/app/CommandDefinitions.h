// Commands that parts of the program declare statically: the process-wide list the application registers
// with the command table at start-up.
#pragma once

#include "platform/base/ThreadAnnotations.h"

#include <cstdint>
#include <vector>

namespace tz {

/** One statically declared command. The texts are constant data that live as long as the process. */
struct CommandDefinition {
    enum Flags : std::int32_t { kNotRegistered = 4 };

    const char* category;
    const char* name;
    const char* arguments; // comma-separated names; may be empty
    std::int32_t flags;
};

/** The list, made on first use (also during static initialisation), in declaration order. */
class CommandDefinitionList {
public:
    static CommandDefinitionList& instance();

    /** Appends a definition unless its name is empty or it has kNotRegistered; answers whether it did. */
    bool add(const CommandDefinition& definition);
    std::vector<CommandDefinition> getDefinitions() const;

private:
    mutable Mutex lock;
    std::vector<CommandDefinition> definitions TZ_GUARDED_BY(lock);
};

} // namespace tz
