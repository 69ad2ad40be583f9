// Included from one source of a test program that links the display formats but not the curves: the
// program registers them before its first test.
#pragma once

#include "audio/displays/formats/DisplayFormats.h"
#include "foundation/storage/values/testing/StartUpEnvironment.h"

namespace tz::test {

inline const bool displayFormatsStarted = runAtStartUp(&registerDisplayFormats);

} // namespace tz::test
