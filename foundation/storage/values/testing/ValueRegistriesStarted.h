// Included from one source of a test program that uses only the built-in formats and curves: the program
// opens the value registries before its first test.
#pragma once

#include "foundation/storage/values/ValueRegistries.h"
#include "foundation/storage/values/testing/StartUpEnvironment.h"

namespace tz::test {

inline const bool valueRegistriesStarted = runAtStartUp(&startValueRegistries);

} // namespace tz::test
