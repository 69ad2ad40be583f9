/*
 * Checks how the launcher derives the uninstaller's path and how it answers when nothing can be
 * started. A table of own paths goes through uninstallerPathFor, compared byte for byte; two more
 * tests call runUninstallLauncher through a helper that collects its error text, once with an
 * empty own path and once with a folder taken not to exist.
 */
#include "uninstaller/UninstallLauncher.h"

#include "platform/base/testing/TestNames.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace tz {
namespace {

struct PathCase {
    const char* what;
    std::string ownPath;
    std::string expected;
};

class UninstallerPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(UninstallerPath, IsTheProgramBesideTheLauncher) {
    EXPECT_EQ(uninstallerPathFor(GetParam().ownPath), GetParam().expected);
}

// A folder name long enough that a 260-character buffer would have cut it.
const std::string kLongFolder = "/opt/" + std::string(300, 'd') + "/tool";

// The long case starts from a folder of 5 + 300 + 5 = 310 characters, so the own path has 322 and
// the expected one 324.
INSTANTIATE_TEST_SUITE_P(
    Paths, UninstallerPath,
    ::testing::Values(PathCase{"ordinary path", "/opt/tool/Uninstaller", "/opt/tool/Uninstall.exe"},
                      PathCase{"program in the root folder", "/Uninstaller", "/Uninstall.exe"},
                      PathCase{"no separator: nothing cut", "Uninstaller", "UninstallerUninstall.exe"},
                      PathCase{"path longer than 260 characters kept whole", kLongFolder + "/Uninstaller",
                               kLongFolder + "/Uninstall.exe"},
                      PathCase{"bytes that are not UTF-8 kept", "/opt/t\xff\xfe\x80ol/Unin\xc3",
                               "/opt/t\xff\xfe\x80ol/Uninstall.exe"},
                      PathCase{"unknown own path: none", "", ""}),
    test::CaseName());

/** What the launcher writes on its error stream, and its exit code. */
struct LauncherRun {
    int exitCode;
    std::string errors;
};

LauncherRun runLauncher(const std::string& ownPath) {
    std::FILE* errors = std::tmpfile();
    LauncherRun run{runUninstallLauncher(ownPath, errors), {}};
    // The same stream was just written to: C requires a repositioning call before reading it, and
    // the text has to be read from its start.
    std::rewind(errors);
    char buffer[1024];
    while (const std::size_t read = std::fread(buffer, 1, sizeof buffer, errors))
        run.errors.append(buffer, read);
    std::fclose(errors);
    return run;
}

TEST(UninstallLauncher, WithoutItsOwnPathStartsNothingAndFails) {
    const LauncherRun run = runLauncher("");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errors.find("nothing started"), std::string::npos) << run.errors;
}

TEST(UninstallLauncher, AMissingUninstallerIsReportedButNotAFailure) {
    const LauncherRun run = runLauncher("/nonexistent-tz-folder/Uninstaller");
    EXPECT_EQ(run.exitCode, 0);
    // The whole text is compared, so the path, the reason and the closing newline are all fixed
    // here.
    EXPECT_EQ(run.errors,
              "Uninstaller: cannot start /nonexistent-tz-folder/Uninstall.exe: No such file or directory\n");
}

} // namespace
} // namespace tz
