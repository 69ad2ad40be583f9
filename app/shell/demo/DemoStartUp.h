// The start-up call of the demo host: its class record joins the class list.
#pragma once

namespace tz {

/** Lists DAWDemoComponent by name (parent ServerRootComponent); later calls change nothing. */
void registerDemoClasses();

} // namespace tz
