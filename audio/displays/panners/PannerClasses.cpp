// The table of the creatable surround display classes.
#include "audio/displays/panners/PannerClasses.h"

#include "foundation/objects/core/ClassDescription.h"

#include "audio/displays/panners/SurroundDistributionDisplay.h"
#include "audio/displays/panners/SurroundElevationDisplay.h"
#include "audio/displays/panners/SurroundPanChannelDetailsIcon.h"
#include "audio/displays/panners/SurroundPanDisplay.h"
#include "framework/application/gui/ControlClasses.h"
#include "platform/system/threads/MainThread.h"

#include <mutex>

namespace tz {

namespace {

const ControlClass kClasses[] = {
    controlClassOf<SurroundPanDisplay>(),
    controlClassOf<SurroundElevationDisplay>(),
    controlClassOf<SurroundDistributionDisplay>(),
    controlClassOf<SurroundPanChannelDetailsIcon>(),
    {UID(), nullptr, nullptr},
};

} // namespace

void registerPannerDisplayClasses() {
    TZ_ASSERT_MAIN_THREAD();
    registerControlClasses(kClasses);
    // Scripts and the class library know them by name too, not only the forms.
    static std::once_flag once;
    std::call_once(once, [] {
        for (ClassDescription* record :
             {&SurroundPanDisplay::typeInfo, &SurroundElevationDisplay::typeInfo,
              &SurroundDistributionDisplay::typeInfo, &SurroundPanChannelDetailsIcon::typeInfo})
            ClassDescription::Initializer(*record).registerClass();
    });
}

} // namespace tz
