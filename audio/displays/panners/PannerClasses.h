// Registration of the surround panner displays that forms and the plug-in manager make by class name.
#pragma once

namespace tz {

/** Registers the creatable surround display classes (once; later calls do nothing). Main thread. */
void registerPannerDisplayClasses();

} // namespace tz
