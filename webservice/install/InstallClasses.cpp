#include "webservice/install/InstallClasses.h"

#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/kernel/Kernel.h"
#include "foundation/storage/archive/Archive.h"
#include "platform/system/threads/MainThread.h"
#include "webservice/install/History.h"
#include "webservice/install/InstallItems.h"
#include "webservice/install/Manifest.h"

#include <mutex>

namespace tz {

namespace {

ClassDescription* const kRegistered[] = {
    &Item::typeInfo,
    &Medium::typeInfo,
    &Package::typeInfo,
    &Install::File::typeInfo,
    &Install::Executable::typeInfo,
    &DependentItem::typeInfo,
    &RequiredApp::typeInfo,
    &ExcludedApp::typeInfo,
    &RequiredFramework::typeInfo,
    &Install::Action::typeInfo,
    &IncludeItem::typeInfo,
    &Manifest::typeInfo,
    &HistoryEntry::typeInfo,
    &History::typeInfo,
};

} // namespace

bool registerInstallClasses() {
    TZ_ASSERT_MAIN_THREAD();
    static std::once_flag once;
    std::call_once(once, [] {
        for (ClassDescription* record : kRegistered)
            ClassDescription::Initializer(*record).classNamespace("Install").registerClass();
        // Only a base of packages and actions: documents never create it by name.
        ClassDescription::Initializer(ContainerItem::typeInfo).classNamespace("Install").done();
    });
    return true;
}

// Manifests and histories create their items by element name in every program that links them.
KERNEL_INIT_HOOK(registerInstallClasses, "InstallClasses", 100);

const ClassFilter& installClasses() {
    // Never destroyed, as the plain data filter: documents may still be read at exit.
    static const ClassFilter* const filter = [] {
        auto* made = new ClassFilter(ClassFilter::dataClasses());
        for (const ClassDescription* record : kRegistered)
            made->allow(record->getClassName());
        return made;
    }();
    return *filter;
}

} // namespace tz
