// Random UIDs and the stable 32-bit hash.
#pragma once

#include "platform/base/UID.h"

#include <cstddef>
#include <cstdint>

namespace tz {

/** A new random UID (version 4) from the operating system's random source. */
UID ZorvCreateUID();
/** A stable 32-bit hash of length bytes (MurmurHash3, x86 32-bit variant): the same on every run and
    machine, so it may be stored. */
std::uint32_t ZorvHash(const void* bytes, std::size_t length, std::uint32_t seed);

} // namespace tz
