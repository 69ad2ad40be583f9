/*
 * Packs integer arguments into an attribute list, has the command table execute the named command
 * with it, and returns the table's answer.
 */
#include "app/show/ShowCommands.h"

#include "foundation/objects/attributes/Attributes.h"
#include "platform/gui/commands/CommandTable.h"
#include "platform/system/threads/MainThread.h"

namespace tz {

bool performShowCommand(const char* category, const char* name,
                        std::initializer_list<std::pair<const char*, std::int64_t>> arguments) {
    TZ_ASSERT_MAIN_THREAD();
    auto list = makeRef<Attributes>();
    for (const auto& [key, value] : arguments)
        Attributes::setInt64Value(*list, key, value);
    // The local reference keeps the list alive until the call returns.
    return ZorvGetCommandTable().interpretCommand(category, name, static_cast<IAttributes*>(list.get()),
                                                  ICommandTable::kExecute);
}

} // namespace tz
