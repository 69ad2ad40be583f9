#include "framework/application/app/CommandDefinitions.h"

namespace tz {

CommandDefinitionList& CommandDefinitionList::instance() {
    static CommandDefinitionList list;
    return list;
}

bool CommandDefinitionList::add(const CommandDefinition& definition) {
    if (!definition.category || !definition.name || !definition.name[0]) return false;
    if (definition.flags & CommandDefinition::kNotRegistered) return false;
    std::lock_guard<std::mutex> guard(lock);
    definitions.push_back(definition);
    return true;
}

std::vector<CommandDefinition> CommandDefinitionList::getDefinitions() const {
    std::lock_guard<std::mutex> guard(lock);
    return definitions;
}

} // namespace tz
