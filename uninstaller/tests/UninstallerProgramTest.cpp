// The program Uninstaller as a user runs it: copied into a folder beside a stand-in "Uninstall.exe",
// started with arguments from another working folder.
#include "platform/system/core/testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace tz {
namespace {

using test::TemporaryFolder;

/** Everything one run of the program left: its exit code, its error stream and the stand-in's report. */
struct ProgramRun {
    int exitCode = -1;
    std::string errors;
    std::string report;
};

std::string drain(int descriptor) {
    std::string text;
    char buffer[4096];
    ssize_t read = 0;
    while ((read = ::read(descriptor, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(read));
    ::close(descriptor);
    return text;
}

/** Runs program with arguments in folder; the report pipe's write end is handed down through the
    environment, and both pipes are read to their end, which comes when every process holding them ended.
    The stand-in stays until the gate closes, and the gate closes only after the program ended: a program
    that waited for the stand-in would never end. */
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& folder) {
    ProgramRun run;
    int report[2];
    int errors[2];
    int gate[2];
    if (::pipe(report) != 0 || ::pipe(errors) != 0 || ::pipe2(gate, O_CLOEXEC) != 0) return run;
    ::fcntl(gate[0], F_SETFD, 0); // only the reading end reaches the stand-in

    std::vector<std::string> environment{"UNINSTALL_REPORT_FD=" + std::to_string(report[1]),
                                         "UNINSTALL_GATE_FD=" + std::to_string(gate[0])};
    for (char** e = environ; *e; ++e)
        environment.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> args{program};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : args)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, report[0]);
    posix_spawn_file_actions_addclose(&actions, errors[0]);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t child = 0;
    const int failed = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(report[1]);
    ::close(errors[1]);
    ::close(gate[0]);
    if (failed == 0) {
        int status = 0;
        if (::waitpid(child, &status, 0) == child && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    }
    ::close(gate[1]);
    run.errors = drain(errors[0]);
    run.report = drain(report[0]);
    return run;
}

/** The launcher copied into folder (made), optionally beside a stand-in uninstaller with mode. */
std::string installLauncher(const std::string& folder, mode_t standInMode) {
    namespace fs = std::filesystem;
    fs::create_directories(folder);
    const std::string launcher = folder + "/Uninstaller";
    fs::copy_file(UNINSTALLER_PROGRAM, launcher);
    if (standInMode != 0) {
        fs::copy_file(UNINSTALL_STAND_IN, folder + "/Uninstall.exe");
        ::chmod((folder + "/Uninstall.exe").c_str(), standInMode);
    }
    return launcher;
}

TEST(UninstallerProgram, StartsTheUninstallerBesideItWithoutItsArguments) {
    TemporaryFolder root;
    ASSERT_TRUE(root.isValid());
    root.makeFolder("caller");
    struct Case {
        const char* what;
        std::string folder;
    };
    const Case cases[] = {
        {"ordinary folder", root.at("Apps/Tool")},
        // Longer than 260 characters, and bytes that are not UTF-8: the path goes through unchanged.
        {"long folder with bytes that are not UTF-8",
         root.at(std::string(120, 'a') + "/" + std::string(120, 'b') + "/t\xff\xfe" + "ol")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string launcher = installLauncher(c.folder, 0755);
        const ProgramRun run = runProgram(launcher, {"--quiet", "two words"}, root.at("caller"));
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.errors, "");
        EXPECT_EQ(run.report,
                  "arguments 0\nargv " + c.folder + "/Uninstall.exe\nfolder " + root.at("caller") + "\n");
    }
}

TEST(UninstallerProgram, AnUninstallerThatCannotStartIsReportedWithExitCodeZero) {
    struct Case {
        const char* what;
        mode_t standInMode; // 0: none
        const char* reason;
    };
    const Case cases[] = {
        {"no uninstaller", 0, "No such file or directory"},
        {"uninstaller without the right to run it", 0644, "is not executable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryFolder root;
        ASSERT_TRUE(root.isValid());
        const std::string launcher = installLauncher(root.at("Tool"), c.standInMode);
        const ProgramRun run = runProgram(launcher, {"argument"}, root.path);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.errors,
                  "Uninstaller: cannot start " + root.at("Tool/Uninstall.exe") + ": " + c.reason + "\n");
        EXPECT_EQ(run.report, "");
    }
}

} // namespace
} // namespace tz
