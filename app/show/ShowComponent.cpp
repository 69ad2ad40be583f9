/*
 * Registers the performance-mode parameter under a fixed tag and finds it again by that tag, so it
 * keeps no pointer to it.
 */
#include "app/show/ShowComponent.h"

#include "foundation/objects/core/String.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/system/MainThread.h"

namespace tz {

DEFINE_CLASS_ABSTRACT(ShowComponent, Component, "ShowComponent");

ShowComponent::ShowComponent() : Component(String("Show")) {
    TZ_ASSERT_MAIN_THREAD();
    getParams().addParam(kPerformanceMode, kPerformanceModeTag);
}

ShowComponent::~ShowComponent() = default;

IParameter* ShowComponent::getPerformanceMode() const { return findParameterByTag(kPerformanceModeTag); }

// Tells the parameter by its tag, not its name; null counts as not handled.
bool ShowComponent::paramChanged(IParameter* parameter) {
    return parameter && parameter->getTag() == kPerformanceModeTag;
}

} // namespace tz
