// The text library's entry and exit with the process.
#pragma once

#include <cstdint>

namespace tz {

/** Reason 1: the process starts using the library; 2: it stops. The text services are made on first use
    and hold nothing a process must give back, so both only answer true; any other reason answers false. */
bool ZorvTextModuleMain(std::int32_t reason);

} // namespace tz
