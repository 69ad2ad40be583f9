/*
 * Keeps the application's company under a lock, passes its title on as the folder name, and stops
 * services, then thread pools. The exit reason runs that same shut-down, which asserts the main
 * thread, so it must arrive there too.
 */
#include "platform/system/SystemLibrary.h"

#include "platform/base/ThreadAnnotations.h"
#include "platform/system/ServiceManager.h"
#include "platform/system/packages/SystemFolders.h"
#include "platform/system/threads/MainThread.h"
#include "platform/system/threads/ThreadPool.h"

namespace tz {
namespace {

Mutex identityLock;
std::string company TZ_GUARDED_BY(identityLock);

} // namespace

bool ZorvSystemModuleMain(std::int32_t reason) {
    switch (reason) {
    case kLibraryEnter:
        return true;
    case kLibraryExit:
        // Idempotent: a program that ran the shut-down calls finds nothing left to stop.
        ZorvShutdownSystem();
        return true;
    default:
        return false;
    }
}

void ZorvSetApplicationIdentity(const char* newCompany, const char* title, std::int32_t) {
    {
        MutexLock guard(identityLock);
        company = newCompany ? newCompany : "";
    }
    // Runs after the lock is released. An empty title changes nothing here, whereas an empty
    // company has just overwritten the earlier one.
    if (title && *title) ZorvSetApplicationFolderName(title);
}

std::string ZorvGetApplicationCompany() {
    MutexLock guard(identityLock);
    return company;
}

void ZorvShutdownSystem() {
    TZ_ASSERT_MAIN_THREAD();
    ZorvGetServiceManager().stopServices();
    ZorvTerminateThreadPools();
}

} // namespace tz
