// The show's requests to the host: commands performed through the command table with their arguments, which
// the host client's table handler forwards to the host.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>

namespace tz {

/** Performs category/name through the command table with the arguments (integer values by key) carried by
    the request. True when a handler took it. Main thread. */
bool performShowCommand(const char* category, const char* name,
                        std::initializer_list<std::pair<const char*, std::int64_t>> arguments);

} // namespace tz
