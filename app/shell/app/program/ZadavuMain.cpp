// zadavu: the program. Registers the program's classes, turns the network route on (discovery and links;
// nothing is exported) and runs the program entry. "--demo" opens the built-in demo host once start-up is
// done; "/restart" marks a start by the program itself. Neither reaches the application's arguments.
#include "app/shell/app/MainModule.h"
#include "app/shell/app/SelfTest.h"
#include "app/shell/hostlist/DAWNetworkManager.h"
#include "framework/application/app/Application.h"
#include "platform/base/Counted.h"
#include "platform/gui/commands/ScreenshotMode.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/StopSignals.h"
#include "platform/system/core/SystemTicks.h"
#include "platform/trunnel/NetworkManager.h"
#include "platform/trunnel/TransportOptions.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace tz;

/** Opens the demo host once its service is listed; gives up after a while (a message says so). */
class DemoOpener final : public Uncounted<IIdleTask> {
public:
    static constexpr std::int64_t kPatience = 10000; // ms

    void start() {
        deadline = ZorvGetSystemTicks() + kPatience;
        ZorvGetGUI().addIdleTask(this);
    }
    void stop() { ZorvGetGUI().removeIdleTask(this); }

    void onIdle() override {
        DAWNetworkManager* hosts = DAWNetworkManager::peekInstance();
        if (hosts && hosts->openDemo()) return stop();
        if (ZorvGetSystemTicks() > deadline) {
            std::fprintf(stderr, "zadavu: the demo host did not appear; open it from the start page\n");
            stop();
        }
    }

private:
    std::int64_t deadline = 0;
};

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv, argv + argc);
    const EntryOptions options = consumeEntryOptions(arguments);
    // Before any thread starts: asked to end (a logout, a service manager, Ctrl+C), the program quits as
    // its user would quit it; when the application refuses, the run loop ends anyway. The self-test
    // keeps the signals' own meaning.
    static std::optional<StopSignals> stopSignals;
    if (!options.selfTest)
        stopSignals.emplace([] {
            Application* application = Application::getCurrent();
            if (!application || !application->requestQuit()) ZorvGetGUI().quit(0);
        });
    // ZADAVU_SCREENSHOTS or --screenshots: pictures, then the end, also beside a running instance.
    const bool picturing = ZorvStartScreenshotMode(arguments);
    // A document named on the command line reaches the application's check, which opens nothing of a
    // type this program does not register, with one warning.

    registerProgramClasses();
    TransportOptions transport = trunnelTransportOptions();
    transport.networkEnabled = true;
    transport.exportServers = false;
    trunnelSetTransportOptions(transport);

    static MainModule module;
    if (options.selfTest) return runSelfTest(module, arguments, options.selfTestFolder);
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
    return runProgram(module, arguments, services);
}
