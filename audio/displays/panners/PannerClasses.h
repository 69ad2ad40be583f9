// Registration of the surround panner displays that forms and the plug-in manager make by class name.
#pragma once

namespace tz {

/** Registers the creatable surround display classes with the forms and the plug-in manager, and lists them in
    the class library (once; later calls do nothing). Main thread. */
void registerPannerDisplayClasses();

} // namespace tz
