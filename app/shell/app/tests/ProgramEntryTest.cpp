// The program entry: the libraries entered and left in order, a GUI that does not start, the options the
// entry takes out of the command line, a second start handing its arguments over (two processes), and the
// restart after the lock is given back.
#include "app/shell/app/MainModule.h"
#include "foundation/storage/files/File.h"
#include "foundation/storage/settings/XmlSettings.h"
#include "framework/application/app/testing/ApplicationTesting.h"
#include "framework/application/components/RootComponent.h"
#include "framework/controls/core/PopupSelector.h"
#include "music/model/actions/EventActions.h"
#include "music/model/chords/Chord.h"
#include "music/model/events/ItemCollection.h"
#include "music/model/events/MidiEvents.h"
#include "music/model/params/MediaTimeParam.h"
#include "music/model/pitch/PitchInfoList.h"
#include "music/model/time/MediaTimeContext.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/services/FrameworkConfiguration.h"
#include "platform/gui/views/ArgumentHandOver.h"
#include "platform/system/ExecutableLoader.h"
#include "platform/system/IPCSemaphore.h"
#include "platform/system/core/testing/TemporaryFolder.h"
#include "platform/system/packages/testing/Environment.h"
#include "platform/system/threads/MainWait.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace tz {
namespace {

using test::ScopedEnvironment;
using test::TemporaryFolder;

// Where recordLibrary writes. The library table holds plain function pointers, which cannot
// capture a log, so the target is global. While it is null, library calls leave no line.
std::vector<std::string>* libraryLog = nullptr;

// One function is instantiated per library because the call passes only the reason, not which
// library is meant. N indexes names, so recordLibrary<4> called with reason 1 logs "enter gui";
// with another reason it logs "exit gui".
template <int N>
bool recordLibrary(std::int32_t reason) {
    static const char* const names[] = {"text", "system", "security", "net", "gui"};
    if (libraryLog) libraryLog->push_back(std::string(reason == 1 ? "enter " : "exit ") + names[N]);
    return true;
}

// A null function stands for a library that is not linked, so the log never shows a line for
// entries 2 and 3. The template numbers must follow the order of names in recordLibrary.
std::vector<FrameworkLibrary> recordedLibraries() {
    return {{"zorvtext", &recordLibrary<0>},
            {"zorvsystem", &recordLibrary<1>},
            {"zorvsecurity", nullptr},
            {"zorvnet", nullptr},
            {"zorvgui", &recordLibrary<4>}};
}

/** The entry's services with nothing real behind them, each call logged. */
EntryServices recordedServices(std::vector<std::string>& log, std::int32_t exitCode = 7) {
    // The lambdas keep a reference to log, so it must outlive the returned services. The exit code
    // is captured by value because the parameter is gone once this function returns. Its default
    // of 7 lets a test tell the run loop's code from a plain 0.
    EntryServices services;
    services.startGUI = [&log](IModule&) {
        log.push_back("gui");
        return true;
    };
    // With a null application the entry still goes on to run and shutdown, which the expected log
    // of the first test shows. Tests about the instance lock replace this service with
    // makeSingleInstanceApplication, which logs nothing, so their logs have no "application" line.
    services.createApplication = [&log]() -> ObjectRef<Application> {
        log.push_back("application");
        return nullptr;
    };
    services.run = [&log, exitCode](IModule&) {
        log.push_back("run");
        return exitCode;
    };
    services.shutdown = [&log] { log.push_back("shutdown"); };
    services.alert = [&log](const String& text, std::int32_t kind) {
        log.push_back("alert " + std::to_string(kind) + " " + text.toUTF8());
    };
    services.say = [&log](const String& text) { log.push_back("say " + text.toUTF8()); };
    services.complain = [&log](const String& text) { log.push_back("complain " + text.toUTF8()); };
    services.receiveArguments = [](const std::vector<std::string>&) { return true; };
    return services;
}

class ProgramEntryTest : public test::ApplicationTest {
protected:
    // The runtime folder is limited to its owner (0700), the mode the XDG base directory rules
    // demand of XDG_RUNTIME_DIR.
    void SetUp() override {
        test::ApplicationTest::SetUp();
        libraryLog = &log;
        ::chmod(runtime.path.c_str(), 0700);
    }
    // The pointer is cleared before the fixture's log is destroyed, so a later library call cannot
    // write to a dead vector. Listening is stopped here too, because a failed ASSERT leaves a test
    // early, and its handler refers to locals of that test.
    void TearDown() override {
        libraryLog = nullptr;
        ZorvStopListeningForArguments();
        test::ApplicationTest::TearDown();
    }

    std::vector<std::string> log;
    // Must stay declared before runtimeDir, whose initializer reads runtime.path; members are
    // initialized in declaration order.
    TemporaryFolder runtime;
    ScopedEnvironment runtimeDir{"XDG_RUNTIME_DIR", runtime.path.c_str()};
};

TEST_F(ProgramEntryTest, LibrariesAreEnteredInOrderAndLeftInReverse) {
    MainModule module(recordedLibraries());
    EXPECT_EQ(runProgram(module, {"zadavu"}, recordedServices(log)), 7) << "the run loop's code";
    EXPECT_EQ(log, (std::vector<std::string>{"enter text", "enter system", "enter gui", "gui", "application",
                                             "run", "shutdown", "exit gui", "exit system", "exit text"}))
        << "security and net are not linked: skipped both ways";
    // Read after runProgram has returned, so the value has to survive the shut-down and the
    // leaving of the libraries.
    Variant mode;
    ASSERT_TRUE(ZorvGetFrameworkConfiguration().getValue(mode, "GUI.Controls.Slider", "mode"));
    EXPECT_EQ(mode.asInt(), 2);
    // Every class record answers the program's module from then on.
    EXPECT_EQ(Object::typeInfo.getModule(), static_cast<const IModule*>(&module));
}

TEST_F(ProgramEntryTest, TheProgramsLibraryTableSkipsSecurityAndNet) {
    const std::vector<FrameworkLibrary> libraries = getFrameworkLibraries();
    // An ASSERT, because the loop below indexes names by the table's size: a sixth library would
    // read past the array.
    ASSERT_EQ(libraries.size(), 5u);
    const char* const names[] = {"zorvtext", "zorvsystem", "zorvsecurity", "zorvnet", "zorvgui"};
    for (std::size_t i = 0; i < libraries.size(); ++i) {
        EXPECT_STREQ(libraries[i].name, names[i]);
        // Comparing two conditions checks both directions at once: entries 2 and 3 must be null,
        // and the other three must have a function.
        EXPECT_EQ(libraries[i].moduleMain == nullptr, i == 2 || i == 3) << names[i];
    }
}

TEST_F(ProgramEntryTest, AGUIThatDoesNotStartEndsWithZeroAndNothingElse) {
    MainModule module(recordedLibraries());
    // The recorded run loop would answer 7, so the 0 expected below cannot have come from it.
    EntryServices services = recordedServices(log);
    services.startGUI = [this](IModule&) {
        log.push_back("gui fails");
        return false;
    };
    EXPECT_EQ(runProgram(module, {"zadavu"}, services), 0);
    // The log stops at the failed start: no application, run or shutdown follows, and the three
    // libraries entered before it get no exit call.
    EXPECT_EQ(log, (std::vector<std::string>{"enter text", "enter system", "enter gui", "gui fails"}));
}

TEST_F(ProgramEntryTest, ArgumentsReachTheKernelWithoutTheEntrysOptions) {
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::vector<std::string> kept;
        bool demo;
        bool selfTest;
        bool restarted;
        const char* folder;
    };
    const std::string huge(100000, 'x');
    // "--self-test" takes the next argument as its folder only when that is not an option: with
    // "/tmp/out" behind it two arguments are removed, while "--demo" behind it still switches the
    // demo on. The first argument is never read as an option, so {"--demo"} alone is kept and demo
    // stays false.
    const Case cases[] = {
        {"nothing", {"zadavu"}, {"zadavu"}, false, false, false, ""},
        {"the demo", {"zadavu", "--demo"}, {"zadavu"}, true, false, false, ""},
        {"a restart with a file", {"zadavu", "/restart", "song"}, {"zadavu", "song"}, false, false, true, ""},
        {"a self-test with its folder",
         {"zadavu", "--self-test", "/tmp/out"},
         {"zadavu"},
         false,
         true,
         false,
         "/tmp/out"},
        {"a self-test without a folder",
         {"zadavu", "--self-test", "--demo"},
         {"zadavu"},
         true,
         true,
         false,
         ""},
        {"the program's own name is kept", {"--demo"}, {"--demo"}, false, false, false, ""},
        {"empty and huge arguments", {"zadavu", "", huge}, {"zadavu", "", huge}, false, false, false, ""},
    };
    for (const Case& c : cases) {
        // consumeEntryOptions removes what it recognizes from the vector it is given, so it works
        // on a copy of the constant case.
        std::vector<std::string> arguments = c.arguments;
        const EntryOptions options = consumeEntryOptions(arguments);
        EXPECT_EQ(arguments, c.kept) << c.what;
        EXPECT_EQ(options.demo, c.demo) << c.what;
        EXPECT_EQ(options.selfTest, c.selfTest) << c.what;
        EXPECT_EQ(options.restarted, c.restarted) << c.what;
        EXPECT_EQ(options.selfTestFolder, c.folder) << c.what;
        EXPECT_FALSE(options.help) << c.what;
    }
    for (const char* asked : {"--help", "-h"}) {
        std::vector<std::string> arguments = {"zadavu", asked, "song"};
        EXPECT_TRUE(consumeEntryOptions(arguments).help) << asked;
        EXPECT_EQ(arguments, (std::vector<std::string>{"zadavu", "song"})) << asked;
    }
    MainModule module(recordedLibraries());
    EntryServices services = recordedServices(log);
    std::vector<std::string> seen;
    // The arguments are copied out during the run, the time they can be read: the module's list is
    // gone once runProgram has left the libraries.
    services.run = [&module, &seen](IModule&) {
        for (const String& argument : *module.getArguments())
            seen.push_back(argument.toUTF8());
        return 0;
    };
    runProgram(module, {"zadavu", "\xff\xfe", "song"}, services);
    // The unreadable argument keeps its place as an empty one, so "song" is still third and
    // positions do not shift.
    EXPECT_EQ(seen, (std::vector<std::string>{"zadavu", "", "song"}))
        << "text that is not UTF-8 becomes empty";
    EXPECT_FALSE(module.getArguments()) << "freed at library exit";
}

/** An application with the program's single-instance identity and nothing else. */
ObjectRef<Application> makeSingleInstanceApplication() {
    // "corvane" is also the name the tests pass to the lock's open and to ZorvListenForArguments.
    // Changed in one place only, the entry would no longer meet the lock or listener the tests set
    // up.
    return adoptRef<Application>(
        new Application("corvane", String("Quorin"), String("Zadavu Test"), "com.example", String("1")));
}

TEST_F(ProgramEntryTest, ARestartStartsExactlyOneProcessAfterTheLockIsGivenBack) {
    // Stands in for the process start, so a restart is recorded and no program is launched. It
    // also probes the instance lock at the very moment the new process would begin.
    struct Loader final : IExecutableLoader {
        std::vector<std::vector<std::string>> starts;
        bool lockWasFree = false;
        bool startSelf(std::int32_t count, const char* const* arguments, int* processId) override {
            // Builds a vector of strings from the pointer range, so the record does not depend on
            // the caller's array after the call.
            starts.emplace_back(arguments, arguments + count);
            // open answers true when the name is already held and false when the caller is the
            // first, so a false answer here means the old run has given its lock back.
            lockWasFree = !ZorvCreateIPCSemaphore()->open("corvane");
            if (processId) *processId = 1;
            return true;
        }
    } loader;
    ZorvSetExecutableLoader(&loader);
    struct Case {
        const char* what;
        bool restart;
        std::size_t starts;
    };
    for (const Case& c : {Case{"no restart asked", false, 0}, Case{"a restart asked", true, 1}}) {
        // The loader serves both rounds, so the starts are cleared to count those of one case
        // alone.
        loader.starts.clear();
        MainModule module(recordedLibraries());
        EntryServices services = recordedServices(log);
        services.createApplication = makeSingleInstanceApplication;
        services.run = [&c](IModule&) {
            // Set from inside the run, as a user's request would be; runProgram looks at it after
            // the loop has ended.
            RootComponent::instance().setRestartRequested(c.restart);
            return 0;
        };
        EXPECT_EQ(runProgram(module, {"zadavu", "song"}, services), 0) << c.what;
        ASSERT_EQ(loader.starts.size(), c.starts) << c.what;
        if (c.starts) {
            // Just the restart mark is passed on: "song" from the first command line is not, so
            // the new process does not open it again.
            EXPECT_EQ(loader.starts[0], std::vector<std::string>{"/restart"}) << c.what;
            EXPECT_TRUE(loader.lockWasFree) << c.what << ": the new process is no second instance";
        }
        // The root component is shared by the whole process, so the request would otherwise carry
        // over into the next case or test.
        RootComponent::instance().setRestartRequested(false);
        test::resetRoot();
    }
    // The global pointer refers to a local, so it is reset before loader goes out of scope.
    ZorvSetExecutableLoader(nullptr);
}

// A run that only takes pictures (the screenshot mode) beside a running instance: the hand-over itself is
// tested with two processes below.
TEST_F(ProgramEntryTest, APicturingRunBesideARunningInstanceRunsWithoutHandingOver) {
    auto lock = ZorvCreateIPCSemaphore();
    // A false answer means this test got the lock first and now holds it, which makes the entry
    // run below the later start.
    ASSERT_FALSE(lock->open("corvane")) << "this process stands for the running instance";
    MainModule module(recordedLibraries());
    EntryServices services = recordedServices(log, 0);
    services.createApplication = makeSingleInstanceApplication;
    // Turns the instance handling off for this run. With it on, the held lock would lead to a
    // hand-over, as the two-process test shows.
    services.singleInstance = false;
    // Starts as true so that the final check fails if the run service is never called.
    bool listening = true;
    services.run = [&](IModule&) {
        log.push_back("run");
        listening = ZorvIsListeningForArguments();
        return 0;
    };
    EXPECT_EQ(runProgram(module, {"zadavu"}, services), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"enter text", "enter system", "enter gui", "gui", "run",
                                             "shutdown", "exit gui", "exit system", "exit text"}))
        << "no hand-over and no alert";
    EXPECT_FALSE(listening) << "later starts are not taken";
}

// Does two jobs: its presence marks the process as the second start, and its value is the path of
// the report that process writes. Without it the second start's test skips itself in an ordinary
// run.
constexpr const char* kSecondStart = "TZ_ENTRY_SECOND_START";

/** Which file is at path (its inode) and what it holds; a save replaces the file. */
std::string describeFile(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return "no file";
    // The inode is compared along with the text because a file replaced by an identical one would
    // otherwise look untouched. Line ends become "|" to keep the description on one line of the
    // report: "a" and "b" on two lines give "a|b|".
    std::ifstream file(path);
    std::string content;
    for (std::string line; std::getline(file, line);)
        content += line + "|";
    return "inode " + std::to_string(info.st_ino) + ": " + content;
}

// The second start, in a process of its own: runs the entry with the program's single-instance identity,
// beside a user settings file the running instance wrote. Writes what it did to the file the variable
// names, and whether the settings file is still the same; its exit code is the entry's.
TEST(ProgramEntrySecondStart, RunsTheEntry) {
    const char* output = std::getenv(kSecondStart);
    if (!output) GTEST_SKIP() << "runs as the second process only";
    std::string settingsPath;
    // Exit code 90 tells the waiting test that no settings path was found, before the entry has
    // run at all.
    if (!toFilePath(XmlSettings::instance().getFileUrl(), settingsPath)) ::_exit(90);
    std::filesystem::create_directories(std::filesystem::path(settingsPath).parent_path());
    // The stream is a temporary, so the file is flushed and closed at the end of this statement
    // and describeFile below reads it complete.
    std::ofstream(settingsPath) << "<Settings name=\"Zadavu Test\" version=\"1\"><Section path=\"lyrics\">"
                                   "<Attributes fontSize=\"44\"/></Section></Settings>\n";
    const std::string settingsBefore = describeFile(settingsPath);
    std::vector<std::string> log;
    libraryLog = &log;
    MainModule module(recordedLibraries());
    EntryServices services = recordedServices(log);
    services.createApplication = makeSingleInstanceApplication;
    // The first argument is a full program path, so the waiting test can check that the command
    // line arrives with it and not just the document.
    const std::int32_t code = runProgram(module, {"/usr/bin/zadavu", "song.file"}, services);
    const std::string settingsAfter = describeFile(settingsPath);
    log.push_back(settingsAfter == settingsBefore ? "settings untouched"
                                                  : "settings written: " + settingsAfter);
    std::ofstream file(output);
    for (const std::string& line : log)
        file << line << "\n";
    // Closed by hand because _exit runs no destructors, and buffered lines would be lost. Leaving
    // through _exit also bypasses the test framework's own result, so the process ends with the
    // entry's code.
    file.close();
    ::_exit(code);
}

// Serves the main thread's waits until the process ends; bounded.
int serveUntilExit(pid_t child) {
    // Checks for the child's end between waits, at most 600 times. After that the child is killed
    // and reaped, so no process is left behind.
    for (int i = 0; i < 600; ++i) {
        int status = 0;
        // WNOHANG makes the call return 0 while the child still runs. A child ended by a signal
        // gives -1, which no exit code (0 to 255) can equal.
        if (::waitpid(child, &status, WNOHANG) == child) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // A blocking waitpid would hold up this thread while the child waits for the answer that
        // the main thread has to give.
        ZorvWaitOnMainThread(50);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // Differs from -1, so a child that ran out of time can be told from one that a signal ended.
    return -2;
}

TEST_F(ProgramEntryTest, ASecondStartHandsItsArgumentsToTheRunningInstanceAndEnds) {
    auto lock = ZorvCreateIPCSemaphore();
    ASSERT_FALSE(lock->open("corvane")) << "this process is the running instance";
    struct Case {
        const char* what;
        bool listening;
        std::int32_t answer;           // the running instance's
        std::vector<std::string> said; // the second start's lines and alerts
        std::int32_t exitCode;
    };
    // Expected twice in the last case, on the error output and in the alert, so both must carry
    // the same words.
    const std::string unanswered =
        "An instance of Zadavu Test is already running. It did not answer, so this start ends.";
    const Case cases[] = {
        {"the running instance opens the document",
         true,
         kHandOverTaken,
         {"say An instance of Zadavu Test is already running. It opened \"song.file\"."},
         0},
        {"the running instance refuses the document",
         true,
         kHandOverRefused,
         {"say An instance of Zadavu Test is already running. It did not open \"song.file\": that is no "
          "document of this program."},
         0},
        // Nobody sees the start do what it was asked: it says why on the error output and in a window.
        {"nobody takes them",
         false,
         kHandOverNotTaken,
         {"complain " + unanswered, "alert 1 " + unanswered},
         kNotAnsweredExitCode},
    };
    for (const Case& c : cases) {
        // Declared ahead of the listener, which stores into it by reference, and new in each
        // round, so one case's arguments cannot pass for another's.
        std::vector<std::vector<std::string>> received;
        if (c.listening) {
            ASSERT_TRUE(ZorvListenForArguments("corvane", [&](const std::vector<std::string>& arguments) {
                received.push_back(arguments);
                return c.answer;
            }));
        }
        TemporaryFolder folder;
        const std::string output = folder.at("second.txt");
        // Must be set before the spawn: the child is given environ as it is at that moment,
        // including the fixture's XDG_RUNTIME_DIR, through which both processes use the same
        // runtime folder.
        ScopedEnvironment second(kSecondStart, output.c_str());
        // readlink adds no terminating zero. The array starts zeroed and one byte is held back
        // from the call, so the path is always terminated.
        char self[4096] = {};
        ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
        // A writable array, since argv takes char* and not const char*. The filter keeps the child
        // to the one test that plays the second start; without it the child would run the whole
        // suite.
        char filter[] = "--gtest_filter=ProgramEntrySecondStart.*";
        char* argv[] = {self, filter, nullptr};
        pid_t child = -1;
        ASSERT_EQ(::posix_spawn(&child, self, nullptr, nullptr, argv, environ), 0);
        // Comes before the report is read, because the child writes it as its last act.
        EXPECT_EQ(serveUntilExit(child), c.exitCode) << c.what;
        std::ifstream file(output);
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);)
            lines.push_back(line);
        // The libraries and the GUI are up before the hand-over is tried, because the alert needs
        // a window. The case's own lines follow, then the exits.
        std::vector<std::string> expected{"enter text", "enter system", "enter gui", "gui"};
        expected.insert(expected.end(), c.said.begin(), c.said.end());
        // The running instance's settings are its own: the second start neither reads nor writes them.
        for (const char* end : {"exit gui", "exit system", "exit text", "settings untouched"})
            expected.push_back(end);
        EXPECT_EQ(lines, expected) << c.what << ": no run, no shut-down";
        if (c.listening) {
            // One entry holding the full command line: the arguments arrived once, with the
            // program's path in front.
            EXPECT_EQ(received, (std::vector<std::vector<std::string>>{{"/usr/bin/zadavu", "song.file"}}))
                << c.what;
        }
        // The handler refers to received and c, which end with this round. Stopping here also
        // leaves the last case with nobody listening.
        ZorvStopListeningForArguments();
    }
}

TEST_F(ProgramEntryTest, TheRunningInstanceAnswersWhatItDidWithAHandedOverCommandLine) {
    makeApplication();
    // The real services this time, so receiveArguments gives the program's own answer; it is
    // called directly, with no second process.
    const EntryServices services = getDefaultEntryServices();
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::int32_t answer;
    };
    // A command line with just the program's path asks for nothing to be opened and counts as
    // taken. The second names a path to open and is refused.
    const Case cases[] = {
        {"nothing named", {"/usr/bin/zadavu"}, kHandOverTaken},
        {"no document of this program", {"/usr/bin/zadavu", "/nowhere/song.file"}, kHandOverRefused},
    };
    for (const Case& c : cases)
        EXPECT_EQ(services.receiveArguments(c.arguments), c.answer) << c.what;
}

TEST_F(ProgramEntryTest, TheHostPanelClassIsRegisteredOnce) {
    MainModule module(recordedLibraries());
    ClassRegistry& registry = module.registerHostPanelClass();
    // The second call must hand back the same registry, and the count of 1 below shows that it
    // added no second entry.
    EXPECT_EQ(&module.registerHostPanelClass(), &registry);
    ASSERT_EQ(registry.countClasses(), 1);
    ClassInfo info;
    ASSERT_TRUE(registry.getClassInfo(0, info));
    EXPECT_EQ(info.classID, kHostPanelClassId);
    EXPECT_EQ(info.category, String("ControlPanel"));
    EXPECT_EQ(info.name, String("DAW Client"));
    // The module is a local of this test, so its registry is withdrawn before the module goes.
    registry.unpublish();
}

TEST_F(ProgramEntryTest, ThePopupSelectorIsAmongTheProgramsClasses) {
    // Pickers and the channel icon popup open through it; without it they show nothing.
    registerProgramClasses();
    ObjectRef<IPopupSelector> selector = adoptRef(createPopupSelector());
    EXPECT_TRUE(selector);
}

TEST_F(ProgramEntryTest, TheMusicModelIsAmongTheProgramsClasses) {
    // Stored events, lyrics handed over as collections and the event edit actions need their records.
    registerProgramClasses();
    for (const ClassDescription* record :
         {&NoteEvent::typeInfo, &LyricsEventCollection::typeInfo, &MediaTimeContext::typeInfo,
          &MediaTimeParam::typeInfo, &Chord::typeInfo, &PitchInfoList::typeInfo, &ProtectedAction::typeInfo,
          &MoveEventAction::typeInfo, &DeleteEventAction::typeInfo})
        EXPECT_STREQ(record->getClassNamespace(), "Music") << record->getClassName();
    // The ID in the class record must equal the constant the class itself declares, or a lookup by
    // that constant would miss the record.
    EXPECT_EQ(LyricsEventCollection::typeInfo.getClassID(), LyricsEventCollection::classUID);
}

} // namespace
} // namespace tz
