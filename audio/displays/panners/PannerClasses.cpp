// The table of the creatable surround display classes.
#include "audio/displays/panners/PannerClasses.h"

#include "audio/displays/panners/SurroundDistributionDisplay.h"
#include "audio/displays/panners/SurroundElevationDisplay.h"
#include "audio/displays/panners/SurroundPanChannelDetailsIcon.h"
#include "audio/displays/panners/SurroundPanDisplay.h"
#include "framework/application/gui/ControlClasses.h"
#include "platform/system/threads/MainThread.h"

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
}

} // namespace tz
