// The start-up call of the host list classes: their class records join the class list.
#pragma once

namespace tz {

/** Lists the discovery classes and the host item class by name; later calls change nothing. */
void registerHostListClasses();

} // namespace tz
