// Included from one source of a test program that links the display curves: the program registers the
// display formats and curves before its first test.
#pragma once

#include "audio/displays/curves/DisplayCurves.h"
#include "foundation/storage/values/testing/StartUpEnvironment.h"

namespace tz::test {

inline const bool displayCurvesStarted = runAtStartUp(&registerDisplayFormatsAndCurves);

} // namespace tz::test
