// The start-up call of the install model: registers the manifest and history classes under their element
// names, and the class filter their documents are read through.
#pragma once

namespace tz {

class ClassFilter;

/** Lists the install classes in the class list (all but ContainerItem, which no document creates).
    Nothing registers itself as the program loads: the kernel's init hook "InstallClasses" (priority 100)
    calls this at start-up (later calls do nothing); answers true. Main thread. */
bool registerInstallClasses();

/** The classes a manifest or history document may create: the install classes and the plain data
    classes. */
const ClassFilter& installClasses();

} // namespace tz
