// Included from one source of a test program of the remote component framework: the program registers
// every format and curve the framework uses before its first test, in the order of the start-up call
// registerZadavuFormats (zadavu/builder/ZadavuStartUp.h), which programs below the builders cannot link.
#pragma once

#include "audio/displays/curves/DisplayCurves.h"
#include "foundation/storage/values/ValueRegistries.h"
#include "foundation/storage/values/testing/StartUpEnvironment.h"
#include "zadavu/model/NamedFormats.h"

namespace tz::test {

inline void registerZadavuFormatsForTests() {
    registerDisplayFormatsAndCurves();
    registerNamedFormats();
    startValueRegistries();
}

inline const bool zadavuFormatsStarted = runAtStartUp(&registerZadavuFormatsForTests);

} // namespace tz::test
