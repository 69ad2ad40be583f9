/*
 * Collects statically declared commands under a lock and hands them out as a copy, so a caller can
 * walk them while others are added.
 */
#include "framework/application/app/CommandDefinitions.h"

#include "platform/base/ThreadAnnotations.h"

namespace tz {

CommandDefinitionList& CommandDefinitionList::instance() {
    static CommandDefinitionList list;
    return list;
}

bool CommandDefinitionList::add(const CommandDefinition& definition) {
    if (!definition.category || !definition.name || !definition.name[0]) return false;
    // Tested as a bit: flags of 5 are refused just like 4.
    if (definition.flags & CommandDefinition::kNotRegistered) return false;
    MutexLock guard(lock);
    definitions.push_back(definition);
    return true;
}

std::vector<CommandDefinition> CommandDefinitionList::getDefinitions() const {
    MutexLock guard(lock);
    return definitions;
}

} // namespace tz
