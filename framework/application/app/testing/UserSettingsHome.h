// A test program's home for the process-wide user settings, from before its first test to after the last.
#pragma once

#include "foundation/objects/kernel/Kernel.h"
#include "foundation/storage/settings/XmlSettings.h"
#include "platform/system/core/testing/TemporaryFolder.h"
#include "platform/system/packages/testing/Environment.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <system_error>

namespace tz::test {

/** Registered once per program (AddGlobalTestEnvironment). The user settings fix their file's place on
    first use: fixed by a test, it lay in that test's home, which went with the test, and the settings'
    last write as the kernel ends made that folder again outside every test's. Here the place is fixed
    before the first test, in a folder of the program's own inside its configuration home (the temporary
    folder when there is none, so a run by hand never writes to the user's), and the folder goes after
    that last write. A child process the tests start with a configuration home of its own keeps its
    folder there, for the parent to remove with the rest of that home. */
class UserSettingsHome : public ::testing::Environment {
public:
    void SetUp() override {
        const char* config = ::getenv("XDG_CONFIG_HOME");
        if (config && *config) {
            std::error_code error;
            std::filesystem::create_directories(config, error);
            home.emplace(config);
        }
        if (!home || !home->isValid()) home.emplace();
        if (!home->isValid()) return;
        ScopedEnvironment configHome("XDG_CONFIG_HOME", home->path.c_str());
        XmlSettings::instance().getFileUrl();
    }
    /** Ends the kernel while every class record still lives: the settings write their sections once more
        as they go, into the folder, which then goes. */
    void TearDown() override {
        Kernel::destroy();
        home.reset();
    }

private:
    std::optional<TemporaryFolder> home;
};

} // namespace tz::test
