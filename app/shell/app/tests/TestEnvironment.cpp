// The process-wide user settings of this executable keep one home from its first test to its last.
#include "framework/application/app/testing/UserSettingsHome.h"

#include <gtest/gtest.h>

namespace tz::test {
namespace {

[[maybe_unused]] ::testing::Environment* const settingsHome =
    ::testing::AddGlobalTestEnvironment(new UserSettingsHome);

} // namespace
} // namespace tz::test
