// The start-up hooks that register the file-information factories with the registry, in this order.
#include "foundation/objects/kernel/Kernel.h"
#include "library/browser/files/info/FileInfo.h"
#include "library/browser/files/info/PlugInFileInfo.h"

namespace tz {
namespace {

bool registerPresetFileInfo() {
    FileInfoRegistry::instance().registerFactory(makePresetFileInfoFactory());
    return true;
}

bool registerPlugInFileInfo() {
    FileInfoRegistry::instance().registerFactory(makePlugInFileInfoFactory());
    return true;
}

} // namespace

KERNEL_INIT_HOOK(registerPresetFileInfo, "PresetFileInfoRegister", 1000);
KERNEL_INIT_HOOK(registerPlugInFileInfo, "PlugInFileInfoRegister", 1000);

} // namespace tz
