/*
 * Keeps the process-wide application and translator pointers, turns argc and argv into an
 * ArgumentList and gives alert events their level. Both pointers start as null and are stored
 * without ownership, so callers of the getters must expect null.
 */
#include "foundation/objects/core/ApplicationHooks.h"

#include <string_view>
#include <utility>

namespace tz {

namespace {
IApplicationHooks* theApplication = nullptr;
ITranslator* theTranslator = nullptr;
} // namespace

ArgumentList makeArgumentList(int argc, const char* const* argv) {
    ArgumentList arguments;
    if (!argv || argc <= 0) return arguments;
    arguments.reserve(static_cast<std::size_t>(argc));
    // A null entry becomes an empty String instead of being skipped, so that positions still match
    // argv.
    for (int i = 0; i < argc; ++i)
        arguments.push_back(argv[i] ? String::fromUTF8(std::string_view(argv[i])) : String());
    return arguments;
}

IApplicationHooks* getApplicationHooks() { return theApplication; }
void setApplicationHooks(IApplicationHooks* application) { theApplication = application; }

ITranslator* getTranslator() { return theTranslator; }
void setTranslator(ITranslator* translator) { theTranslator = translator; }

AlertEvent::AlertEvent(String message, std::int32_t type)
    : type(type), level(levelForType(type)), message(std::move(message)) {}

std::int32_t AlertEvent::levelForType(std::int32_t type) { return AlertRecord::levelForType(type); }

} // namespace tz
