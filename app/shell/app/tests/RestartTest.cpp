// A restart for real: the program entry runs in a child process with its own settings, runtime and
// deployment folders; the user chooses an installed language and answers the restart question with yes;
// the entry starts exactly one new process, with "/restart", which is no second instance. Every wait is
// bounded; none sleeps.
#include "app/shell/app/MainModule.h"
#include "app/shell/app/tests/ProgramChild.h"
#include "framework/application/app/Application.h"
#include "framework/application/options/UserOption.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/base/Counted.h"
#include "platform/gui/services/HeadlessUI.h"
#include "platform/gui/views/GUI.h"
#include "platform/system/core/testing/TemporaryFolder.h"
#include "platform/system/packages/SystemFolders.h"

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tz {
namespace {

/** The folder the child processes work in; set only for them. */
constexpr const char* kChildFolder = "TZ_RESTART_CHILD";
/** A safety net for the whole run (the sanitizer build takes seconds to start the application twice). */
constexpr std::chrono::seconds kRestartBound{120};

/** This process's arguments as the kernel holds them. */
std::vector<std::string> ownArguments() {
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> arguments;
    for (std::string argument; std::getline(file, argument, '\0');)
        arguments.push_back(argument);
    return arguments;
}

/** Plays the user once the options exist: the language page's entry 1 (the installed pack) is chosen. */
class LanguageChooser final : public Uncounted<IIdleTask> {
public:
    void onIdle() override {
        if (chosen || !Application::getCurrent()) return;
        UserOptionList& options = Application::getUserOptionList().getMainList();
        IParameter* language = nullptr;
        for (std::int32_t i = 0; i < options.countOptions(); ++i)
            if (UserOption* option = options.getOption(i))
                if (IParameter* found = option->getParams().findParameter("language")) language = found;
        if (!language) return;
        chosen = true;
        language->setValue(Variant(1), true);
    }
    bool chosen = false;
};

// The program in a process of its own (spawned by the test below, and again by the restart). Writes what
// it saw to "process-<pid>.txt" in its folder: its arguments after the program, whether the entry saw a
// restart start, and whether it ran as the one instance.
TEST(ProgramRestartChild, RunsTheProgram) {
    const char* folder = std::getenv(kChildFolder);
    if (!folder) GTEST_SKIP() << "runs in the child processes only";
    std::vector<std::string> arguments = ownArguments();
    std::vector<std::string> given(arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end());
    const EntryOptions options = consumeEntryOptions(arguments);
    ASSERT_TRUE(ZorvSetSystemFolder(kSystemFolderDeployment, (std::string(folder) + "/deployment").c_str()));
    registerProgramClasses();

    static MainModule module;
    EntryServices services = getDefaultEntryServices();
    bool ran = false;
    bool chose = false;
    if (options.restarted) {
        // The new process: it got past the single-instance check; that is all it has to show.
        services.run = [&ran](IModule&) {
            ran = true;
            return 0;
        };
        services.shutdown = [] {};
    } else {
        services.run = [&, run = services.run](IModule& main) {
            ran = true;
            ZorvGetHeadlessUI().addReply({"question", "restart", -1, 0, ""}); // "Yes"
            LanguageChooser chooser;
            ZorvGetGUI().addIdleTask(&chooser);
            const std::int32_t code = run(main);
            ZorvGetGUI().removeIdleTask(&chooser);
            chose = chooser.chosen;
            return code;
        };
    }
    const std::int32_t code = runProgram(module, arguments, services);
    std::ofstream record(std::string(folder) + "/process-" + std::to_string(::getpid()) + ".txt");
    for (const std::string& argument : given)
        record << argument << " ";
    record << "| restarted " << options.restarted << " | ran " << ran << " | chose " << chose << " | code "
           << code << "\n";
    record.close();
    std::fflush(nullptr);
    ::_exit(code);
}

TEST(ProgramRestart, ARestartAskedByTheUserStartsExactlyOneNewProcessWithRestart) {
    test::TemporaryFolder folder;
    folder.write("deployment/languages/de.languagepack/language.xml",
                 "<LanguagePack language=\"de\" title=\"Deutsch\"/>");
    const test::ChildRun run =
        test::runProgramChild(folder, "ProgramRestartChild.*", kChildFolder, kRestartBound);

    // The records, by process.
    std::vector<std::string> records;
    std::vector<pid_t> pids;
    for (const auto& file : std::filesystem::directory_iterator(folder.path)) {
        const std::string name = file.path().filename().string();
        if (name.rfind("process-", 0) != 0) continue;
        pids.push_back(static_cast<pid_t>(std::atol(name.c_str() + 8)));
        std::ifstream in(file.path());
        std::string line;
        std::getline(in, line);
        records.push_back(line);
    }
    if (!run.ended)
        for (const pid_t pid : pids)
            if (pid != run.pid) ::kill(pid, SIGKILL);
    ASSERT_TRUE(run.ended) << "the processes ended within the bound\n" << run.output;
    EXPECT_EQ(run.status, 0) << run.output;

    std::sort(records.begin(), records.end());
    EXPECT_EQ(records, (std::vector<std::string>{"/restart | restarted 1 | ran 1 | chose 0 | code 0",
                                                 "| restarted 0 | ran 1 | chose 1 | code 0"}))
        << "the first process chose the language and restarted; exactly one new process started, with "
           "\"/restart\" alone, and it ran as the one instance\n"
        << run.output;
}

} // namespace
} // namespace tz
