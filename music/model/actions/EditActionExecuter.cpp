/*
 * Registers the edit action executer under its class identifier and points it at the action
 * journal provider found on a given target.
 */
#include "music/model/actions/EditActionExecuter.h"

#include "foundation/objects/core/ClassDescription.h"
#include "platform/system/threads/MainThread.h"

#include <mutex>

namespace tz {

DEFINE_CLASS(EditActionExecuter, ActionExecuter, "EditActionExecuter");

void registerEditActionExecuterClass() {
    TZ_ASSERT_MAIN_THREAD();
    static std::once_flag once;
    std::call_once(once, [] {
        ClassDescription::Initializer(EditActionExecuter::typeInfo)
            .classNamespace("Music")
            .classID(IEditActionExecuter::kClassID)
            .registerClass();
    });
}

// A null target, or one without the provider interface, clears the previous provider and returns
// false.
bool EditActionExecuter::setTarget(IUnknown* target) {
    auto provider = adoptRef(tz::queryInterface<IActionJournalProvider>(target));
    setProvider(provider.get());
    return provider != nullptr;
}

} // namespace tz
