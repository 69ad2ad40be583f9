// The program's main module and its entry: the framework libraries entered and left in order, the argument
// list, the single-instance semaphore, the host panel class "DAW Client", and the run from GUI start-up to
// shut-down and an optional restart.
#pragma once

#include "foundation/objects/core/ApplicationHooks.h"
#include "foundation/objects/kernel/ClassRegistry.h"
#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/IPCSemaphore.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tz {

class Application;
class IApplication;

/** The face the GUI starts the program through. */
class IModule : public IUnknown {
public:
    static constexpr UID iid{0x1D79EEA2, 0xA266, 0x47D2, 0xA9, 0x80, 0xF4, 0x05, 0x98, 0x3B, 0x9E, 0xC6};

    /** Runs the kernel's init hooks (the application's start-up among them); true when all succeeded. */
    virtual bool initialize() = 0;
    /** shutdownFramework, then exitFrameworkLibraries (a GUI that ends the process itself). */
    virtual void terminate() = 0;
    /** The application, or null while there is none (no new reference). */
    virtual IApplication* getApplication() = 0;

protected:
    ~IModule() = default;
};

/** One framework library: its name and its entry and exit (reason 1 and 2); null when this program does not
    link it (it is skipped both ways, as a library that is not loaded). */
struct FrameworkLibrary {
    const char* name;
    bool (*moduleMain)(std::int32_t reason);
};

/** The five libraries in entry order: text, system, security, net, GUI; security and net are not linked. */
std::vector<FrameworkLibrary> getFrameworkLibraries();

/** The host panel class the entry registers: category "ControlPanel", name "DAW Client". */
inline constexpr UID kHostPanelClassId{0x0195FA1D, 0xDEAE, 0x4E94, 0xB9, 0xAF, 0x5F,
                                       0x8D,       0x74,   0x1A,   0x62, 0x8E};
inline constexpr const char* kHostPanelCategory = "ControlPanel";
inline constexpr const char* kHostPanelName = "DAW Client";
/** The class record the panel is made from (the host client's library registers it by name). */
inline constexpr const char* kHostPanelClassName = "DAWClientComponent";

/** The program's one module: static from start to exit, so it counts nothing. Main thread only. */
class MainModule final : public Uncounted<IModule> {
public:
    explicit MainModule(std::vector<FrameworkLibrary> libraries = getFrameworkLibraries());
    ~MainModule();
    MainModule(const MainModule&) = delete;
    MainModule& operator=(const MainModule&) = delete;

    bool initialize() override;
    void terminate() override;
    IApplication* getApplication() override;

    /** Calls each library's entry with reason 1 in order. */
    void enterLibraries();
    /** The GUI's terminate, the semaphore closed and released, the arguments freed, then each library's
        exit with reason 2 in reverse order. */
    void exitFrameworkLibraries() TZ_REQUIRES(theMainThread);

    /** Sets the arguments (and the kernel's copy, which start-up hands the application). */
    void setArguments(ArgumentList list) TZ_REQUIRES(theMainThread);
    const ArgumentList* getArguments() const TZ_REQUIRES(theMainThread) { return arguments.get(); }

    /** A new semaphore in place of the one held (released). */
    IIPCSemaphore& makeSemaphore() TZ_REQUIRES(theMainThread);
    IIPCSemaphore* getSemaphore() const TZ_REQUIRES(theMainThread) { return semaphore.get(); }
    void releaseSemaphore() TZ_REQUIRES(theMainThread);

    /** The program's class registry (made on first use), with "DAW Client" registered and published. */
    ClassRegistry& registerHostPanelClass() TZ_REQUIRES(theMainThread);

    const std::vector<FrameworkLibrary>& getLibraries() const { return libraries; }

private:
    std::vector<FrameworkLibrary> libraries;
    ObjectRef<IIPCSemaphore> semaphore TZ_GUARDED_BY(theMainThread);
    std::unique_ptr<ArgumentList> arguments TZ_GUARDED_BY(theMainThread);
    ObjectRef<ClassRegistry> classRegistry TZ_GUARDED_BY(theMainThread);
};

/** The framework's shut-down: the kernel's (terminate hooks from the last, cleanup lists, the hooks put back,
    the kernel leaving the signal handler), then the system library's shut-down calls. */
void shutdownFramework();

/** What the entry does that tests replace: each member has the program's default. */
struct EntryServices {
    /** GUI start-up; false ends the process with 0. Default: the GUI's start-up. */
    std::function<bool(IModule& module)> startGUI;
    /** The application object; null runs without one. Default: a CorvaneApp. */
    std::function<ObjectRef<Application>()> createApplication;
    /** Initialises and runs the GUI until it ends; answers the exit code. Default: initialize, the key hook,
        the GUI's run loop. */
    std::function<std::int32_t(IModule& module)> run;
    /** The framework's shut-down. Default: shutdownFramework. */
    std::function<void()> shutdown;
    /** A modal alert of a kind with a text. Default: the GUI's alert, in a window of its own when the
        program has none. */
    std::function<void(const String& text, std::int32_t kind)> alert;
    /** One line for the user on the standard output (a second start's hand-over). Default: printed. */
    std::function<void(const String& text)> say;
    /** One line for the user on the standard error (why a second start ends undone). Default: printed. */
    std::function<void(const String& text)> complain;
    /** Arguments that reached the running instance from a later start; answers what it did (a
        HandOverAnswer). Default: the application's check. */
    std::function<std::int32_t(const std::vector<std::string>& arguments)> receiveArguments;
    /** Whether the run is one instance of the program: it hands its arguments to one already running, or
        takes those of later starts. False for a run that only takes pictures, beside a running program. */
    bool singleInstance = true;
};
EntryServices getDefaultEntryServices();

/** What the entry consumed of the command line. */
struct EntryOptions {
    bool help = false;      // "--help" or "-h"
    bool demo = false;      // "--demo"
    bool selfTest = false;  // "--self-test" (its folder, when given, follows it)
    bool restarted = false; // "/restart"
    std::string selfTestFolder;
};
/** Takes "--help", "-h", "--demo", "--self-test [DIR]" and "/restart" out of the arguments (the program
    path stays first). */
EntryOptions consumeEntryOptions(std::vector<std::string>& arguments);

/** The program's explicit start-up registrations (formats, the music model, controls, item views, discovery,
    the host list, the demo host; the host client joins at the kernel's start-up), before the kernel's hooks
    run. */
void registerProgramClasses();

/** The exit code of a second start whose arguments the running instance did not take. */
inline constexpr std::int32_t kNotAnsweredExitCode = 1;

/** The program entry, from the libraries' entry to their exit; answers the exit code. */
std::int32_t runProgram(MainModule& module, const std::vector<std::string>& arguments,
                        EntryServices services);

} // namespace tz
