// Test programs run a start-up call of the value registries before their first test, as the program does
// at start-up: a header of each library ("testing/...Started.h"), included from one source of a test
// program, registers a GoogleTest environment that makes that library's call.
#pragma once

#include <gtest/gtest.h>

namespace tz::test {

/** An environment whose set-up runs one start-up call. */
class StartUpEnvironment : public ::testing::Environment {
public:
    explicit StartUpEnvironment(void (*startUp)()) : startUp(startUp) {}
    void SetUp() override { startUp(); }

private:
    void (*startUp)();
};

/** Adds an environment running startUp before the program's tests (GoogleTest owns it); answers true. */
inline bool runAtStartUp(void (*startUp)()) {
    ::testing::AddGlobalTestEnvironment(new StartUpEnvironment(startUp));
    return true;
}

} // namespace tz::test
