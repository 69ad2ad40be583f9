#include "platform/gui/views/GUILibrary.h"

#include "platform/gui/views/ArgumentHandOver.h"
#include "platform/system/MainThread.h"
#include "platform/system/SystemLibrary.h"

namespace tz {

bool ZorvGUIModuleMain(std::int32_t reason) {
    TZ_ASSERT_MAIN_THREAD();
    switch (reason) {
    case kLibraryEnter:
        return true;
    case kLibraryExit:
        ZorvStopListeningForArguments();
        return true;
    default:
        return false;
    }
}

} // namespace tz
