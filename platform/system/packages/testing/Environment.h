// Scoped changes of the process environment for tests: a variable, the application folder's name, a
// chosen content or deployment folder, and a configuration home in a temporary folder.
#pragma once

#include "platform/system/core/testing/TemporaryFolder.h"
#include "platform/system/packages/SystemFolders.h"

#include <stdlib.h>

#include <optional>
#include <string>

namespace tz::test {

/** Sets (or, with null, removes) an environment variable and puts the earlier value back. */
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value) : name(name) {
        if (const char* old = ::getenv(name)) saved = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnvironment() {
        if (saved)
            ::setenv(name.c_str(), saved->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string name;
    std::optional<std::string> saved;
};

/** Names the application folder while it lives. */
class ScopedApplicationName {
public:
    explicit ScopedApplicationName(const char* name) { ZorvSetApplicationFolderName(name); }
    ~ScopedApplicationName() { ZorvSetApplicationFolderName(nullptr); }
    ScopedApplicationName(const ScopedApplicationName&) = delete;
    ScopedApplicationName& operator=(const ScopedApplicationName&) = delete;
};

/** Chooses the 'Cont' or 'Depl' folder while it lives, then goes back to the default. */
class ScopedSystemFolder {
public:
    ScopedSystemFolder(std::uint32_t kind, const std::string& path) : kind(kind) {
        ZorvSetSystemFolder(kind, path.c_str());
    }
    ~ScopedSystemFolder() { ZorvSetSystemFolder(kind, nullptr); }
    ScopedSystemFolder(const ScopedSystemFolder&) = delete;
    ScopedSystemFolder& operator=(const ScopedSystemFolder&) = delete;

private:
    std::uint32_t kind;
};

/** Points the configuration and data homes at a fresh temporary folder and names the application folder
    while it lives; check home.isValid() first. */
class ConfigurationHome {
public:
    explicit ConfigurationHome(const char* application)
        : config("XDG_CONFIG_HOME", home.path.c_str()), data("XDG_DATA_HOME", home.path.c_str()),
          applicationName(application) {}

    TemporaryFolder home; // made first and removed last

private:
    ScopedEnvironment config;
    ScopedEnvironment data;
    ScopedApplicationName applicationName;
};

} // namespace tz::test
