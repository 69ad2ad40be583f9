// Every test of this executable keeps the user settings in a temporary configuration home, never in the
// real one.
#include "framework/application/app/testing/UserSettingsHome.h"
#include "platform/system/core/testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <stdlib.h>

namespace tz::test {
namespace {

[[maybe_unused]] const bool configurationHomeSet = [] {
    static TemporaryFolder home;
    if (home.isValid()) ::setenv("XDG_CONFIG_HOME", home.path.c_str(), 1);
    return home.isValid();
}();

[[maybe_unused]] ::testing::Environment* const settingsHome =
    ::testing::AddGlobalTestEnvironment(new UserSettingsHome);

} // namespace
} // namespace tz::test
