/*
 * Starts the running executable again through posix_spawn and lets a different loader stand in for
 * that. Callers get the loader from ZorvGetExecutableLoader, which prefers the installed
 * replacement over the built-in object. The replacement pointer is touched on the main thread
 * only, which is why it needs no lock.
 */
#include "platform/system/ExecutableLoader.h"

#include "platform/system/core/DebugOutput.h"
#include "platform/system/core/SpawnAttributes.h"
#include "platform/system/packages/SystemFolders.h"
#include "platform/system/threads/MainThread.h"

#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

extern char** environ;

namespace tz {
namespace {

class SpawnLoader final : public IExecutableLoader {
public:
    bool startSelf(std::int32_t count, const char* const* arguments, int* processId) override {
        // Set before the first check, so every failing return leaves -1 here.
        if (processId) *processId = -1;
        if (count < 0 || (count > 0 && !arguments)) return false;
        std::string name = ZorvGetExecutablePath();
        if (name.empty()) name = "/proc/self/exe";
        std::vector<char*> vector;
        // Two more than count: the name in front and the null that ends the vector. Two arguments
        // make four entries.
        vector.reserve(static_cast<std::size_t>(count) + 2);
        vector.push_back(name.data());
        for (std::int32_t i = 0; i < count; ++i) {
            if (!arguments[i]) return false;
            vector.push_back(const_cast<char*>(arguments[i]));
        }
        vector.push_back(nullptr);
        pid_t child = -1;
        // The kernel resolves /proc/self/exe: the same file even when the path was replaced meanwhile.
        const int error =
            ::posix_spawn(&child, "/proc/self/exe", nullptr, SpawnAttributes().get(), vector.data(), environ);
        // posix_spawn returns its error number directly instead of setting errno.
        if (error != 0) {
            ZorvDebugPrintCString((std::string("Restart failed: ") + std::strerror(error) + "\n").c_str());
            return false;
        }
        if (processId) *processId = child;
        return true;
    }
};

SpawnLoader spawnLoader;
IExecutableLoader* replacement TZ_GUARDED_BY(theMainThread) = nullptr;

} // namespace

IExecutableLoader& ZorvGetExecutableLoader() {
    TZ_ASSERT_MAIN_THREAD();
    return replacement ? *replacement : spawnLoader;
}

// The replacement is kept as a bare pointer, so it has to outlive its time as the loader; passing
// the returned value back in restores the earlier state.
IExecutableLoader* ZorvSetExecutableLoader(IExecutableLoader* loader) {
    TZ_ASSERT_MAIN_THREAD();
    IExecutableLoader* previous = replacement;
    replacement = loader;
    return previous;
}

} // namespace tz
