// The plug-in presentation and snapshot services as any part of the process finds them: in the object
// table, where the "PluginPresentation" start-up hook publishes them.
#pragma once

#include "library/browser/plugins/IPlugInSnapshots.h"
#include "library/browser/plugins/IPluginPresentation.h"
#include "platform/base/ObjectRef.h"

namespace tz {

/** The published presentation service; null before the start-up hook or after shut-down. Main thread. */
[[nodiscard]] ObjectRef<IPluginPresentation> findPluginPresentation();
/** The published snapshot service; null before the start-up hook or after shut-down. Main thread. */
[[nodiscard]] ObjectRef<IPlugInSnapshots> findPlugInSnapshots();

} // namespace tz
