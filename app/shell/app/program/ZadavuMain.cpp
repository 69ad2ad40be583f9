// zadavu: the program. Registers the program's classes, turns the network route on (discovery and links;
// nothing is exported) and runs the program entry. "--demo" opens the built-in demo host once start-up is
// done; "/restart" marks a start by the program itself; "--help" prints the usage and ends. None reaches
// the application's arguments.
#include "app/shell/app/DemoOpener.h"
#include "app/shell/app/MainModule.h"
#include "app/shell/app/SelfTest.h"
#include "framework/application/app/Application.h"
#include "platform/gui/commands/ScreenshotMode.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/StopSignals.h"
#include "platform/system/IPCSemaphore.h"
#include "platform/trunnel/NetworkManager.h"
#include "platform/trunnel/TransportOptions.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

using namespace tz;

namespace {

constexpr const char* kUsage =
    "usage: zadavu [--demo] [DOCUMENT]\n"
    "       zadavu --self-test [FOLDER]\n"
    "       zadavu --screenshots[=FOLDER]\n"
    "  --demo                  open the built-in demo host once start-up is done\n"
    "  --self-test [FOLDER]    drive the demo host without windows, picturing every page into FOLDER\n"
    "  --screenshots[=FOLDER]  picture the windows of a start without windows into FOLDER, then end\n"
    "The windows need a display (DISPLAY or WAYLAND_DISPLAY); ZADAVU_GUI=headless runs without them.\n";

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv, argv + argc);
    const EntryOptions options = consumeEntryOptions(arguments);
    if (options.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // Before any thread starts: asked to end (a logout, a service manager, Ctrl+C, its terminal closed), the
    // program quits as its user would quit it; when the application refuses, the run loop ends anyway. A
    // main thread stuck in a call that never returns ends no loop: the lock and socket are given back from
    // the signals' own thread and the process ends with the quit's code (an end takes a tenth of a second,
    // also under the sanitizers). The settings stay as last written: they belong to the stuck thread, which
    // may be half-way through changing them. The self-test keeps the signals' own meaning.
    static std::optional<StopSignals> stopSignals;
    if (!options.selfTest)
        stopSignals.emplace(
            [] {
                Application* application = Application::getCurrent();
                if (!application || !application->requestQuit()) ZorvGetGUI().quit(0);
            },
            StopDeadline{std::chrono::seconds(5), [] { ZorvGiveBackInstanceFiles(); }, 0});
    // ZADAVU_SCREENSHOTS or --screenshots: pictures, then the end, also beside a running instance.
    const bool picturing = ZorvStartScreenshotMode(arguments);
    // Its user sees nothing but its windows: a start where none can open says why and ends here, before it
    // holds the instance lock or touches the settings (a start over a remote shell, or from a service).
    if (!options.selfTest && !picturing)
        ZorvRequireWindows("To run without windows: ZADAVU_GUI=headless (unseen, until a stop signal), or "
                           "--self-test [FOLDER].");
    // A document named on the command line reaches the application's check, which opens nothing of a
    // type this program does not register, with one warning.

    registerProgramClasses();
    TransportOptions transport = trunnelTransportOptions();
    transport.networkEnabled = true;
    transport.exportServers = false;
    trunnelSetTransportOptions(transport);

    static MainModule module;
    // The network route ends before main returns: its thread must not write to links while the statics go.
    if (options.selfTest) {
        const std::int32_t code = runSelfTest(module, arguments, options.selfTestFolder);
        trunnelShutDown();
        return code;
    }
    EntryServices services = getDefaultEntryServices();
    services.singleInstance = !picturing;
    static DemoOpener demoOpener;
    services.run = [run = services.run, demo = options.demo](IModule& main) {
        stopSignals->attach();
        if (demo) demoOpener.start();
        const std::int32_t code = run(main);
        if (demo) demoOpener.stop();
        stopSignals->detach();
        return code;
    };
    const std::int32_t code = runProgram(module, arguments, services);
    trunnelShutDown();
    return code;
}
