// The mixer's start-up call: the class records of the mixer classes and their factories in the remote
// class registry, so that a host connection can build its mixer from the component model.
#pragma once

namespace tz {

/** The names the component model uses for the mixer classes, in registration order. */
inline constexpr const char* kMixerClassNames[] = {
    "DAWMixer",        "DAWChannelGroup",          "DAWChannel",
    "DAWFocusChannel", "DAWSurfaceFocusComponent", "DAWDeviceFolder",
    "DAWDeviceSlot",   "DAWHardwareChannel",       "DAWChannelClick",
    "DAWAudioPanner",  "DAWSurroundPanner",        "DAWSurroundPannerChannel",
    "DAWObjectPanner",
};

/** Registers the meter classes the strips need (registerMeterClasses), then lists the class records in the
   class list and the factories in ZadavuClassRegistry::instance (a later call does nothing until the registry
   has been released with the framework, then fills the new one). Main thread. */
void registerMixerClasses();

} // namespace tz
