// The start-up call of the discovery presentation classes: their class records join the class list.
#pragma once

namespace tz {

/** Lists the network item, list, listener and manager classes by name; later calls change nothing. */
void registerDiscoveryClasses();

} // namespace tz
