// Every test of this executable keeps the user settings in a temporary configuration home, never in the
// real one.
#include "foundation/objects/kernel/Kernel.h"
#include "platform/system/testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <stdlib.h>

namespace tz::test {
namespace {

[[maybe_unused]] const bool configurationHomeSet = [] {
    static TemporaryFolder home;
    if (home.isValid()) ::setenv("XDG_CONFIG_HOME", home.path.c_str(), 1);
    return home.isValid();
}();

/** Ends the kernel after the last test, while every class record still lives: the user settings write
    their sections once more as they go. */
class KernelEnd : public ::testing::Environment {
public:
    void TearDown() override { Kernel::destroy(); }
};

[[maybe_unused]] ::testing::Environment* const kernelEnd = ::testing::AddGlobalTestEnvironment(new KernelEnd);

} // namespace
} // namespace tz::test
