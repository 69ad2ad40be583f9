// The program and zadavu-demohost in two processes on 127.0.0.1: the demo host announces itself to this
// process's discovery port, the application's host list lists it as a host of this machine, opens it and
// the host panel synchronises over TCP. Every wait is bounded; none sleeps.
#include "app/shell/app/CorvaneApp.h"
#include "app/shell/app/MainModule.h"
#include "app/shell/host/HostClasses.h"
#include "app/shell/hostlist/DAWNetworkManager.h"
#include "framework/application/app/testing/ApplicationTesting.h"
#include "framework/application/components/Component.h"
#include "framework/controls/itemviews/ItemViews.h"
#include "platform/gui/themes/ThemeManager.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/GUILibrary.h"
#include "platform/system/core/testing/ChildSignals.h"
#include "platform/system/threads/SignalHandler.h"
#include "platform/trunnel/NetworkManager.h"
#include "platform/trunnel/TransportOptions.h"
#include "platform/trunnel/testing/LoopbackSettle.h"
#include "platform/trunnel/testing/NetworkManagerTesting.h"
#include "zadavu/builder/ZadavuStartUp.h"
#include "zadavu/network/ServerDescription.h"
#include "zadavu/server/ServerRootComponent.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace tz {
namespace {

using Clock = std::chrono::steady_clock;
/** A safety net for every wait (the sanitizer build takes seconds to build the host model). */
constexpr std::chrono::seconds kBound{60};

/** zadavu-demohost with arguments, its output read through a pipe; ended and reaped however the test ends. */
class DemoHostProgram {
public:
    explicit DemoHostProgram(std::vector<std::string> arguments) {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        arguments.insert(arguments.begin(), TZ_DEMOHOST_PROGRAM);
        std::vector<char*> argv;
        for (std::string& text : arguments)
            argv.push_back(text.data());
        argv.push_back(nullptr);
        if (test::spawnToStop(pid, argv[0], &actions, argv.data(), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        output = out[0];
    }
    ~DemoHostProgram() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (output >= 0) ::close(output);
    }
    DemoHostProgram(const DemoHostProgram&) = delete;
    DemoHostProgram& operator=(const DemoHostProgram&) = delete;

    bool running() const { return pid > 0; }
    /** The next output line, or empty when the output ended or the bound passed. */
    std::string readLine() {
        const auto until = Clock::now() + kBound;
        while (true) {
            if (const std::size_t end = text.find('\n'); end != std::string::npos) {
                std::string line = text.substr(0, end);
                text.erase(0, end + 1);
                return line;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
            pollfd entry{output, POLLIN, 0};
            if (left <= 0 || ::poll(&entry, 1, static_cast<int>(left)) <= 0) return {};
            char buffer[1024];
            const ssize_t count = ::read(output, buffer, sizeof buffer);
            if (count <= 0) return {};
            text.append(buffer, static_cast<std::size_t>(count));
        }
    }
    /** SIGTERM, then the exit code (-1 when it did not end normally). */
    int stop() {
        if (pid <= 0) return -1;
        ::kill(pid, SIGTERM);
        int status = 0;
        ::waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid = -1;
    int output = -1;
    std::string text;
};

/** The application without a demo host of its own: the only host is the other process. */
class NoDemoApp final : public CorvaneApp {
protected:
    ObjectRef<ServerRootComponent> createDemoHost() override { return {}; }
};

/** Turns the main thread's loop until done holds; answers done(). */
bool turnUntil(const std::function<bool()>& done) {
    const auto until = Clock::now() + kBound;
    while (!done()) {
        if (Clock::now() > until) return false;
        trunnelWaitForPacketsForTesting(1, 20);
        ZorvGetSignalHandler().pump();
        ZorvGetGUI().runPass();
    }
    return true;
}

class TwoProcesses : public test::ApplicationTest {
protected:
    void SetUp() override {
        test::ApplicationTest::SetUp();
        ZorvResetThemeManager();
        trunnelResetForTesting();
        TransportOptions options = test::loopbackTransportOptions();
        options.exportServers = false; // this process serves nothing
        trunnelSetTransportOptions(options);
    }
    void TearDown() override {
        if (DAWNetworkManager* hosts = DAWNetworkManager::peekInstance()) hosts->stopDiscovery();
        trunnelResetForTesting();
        test::ApplicationTest::TearDown();
        ZorvResetThemeManager();
    }
};

TEST_F(TwoProcesses, TheHostListOpensTheDemoHostOfAnotherProcessAndSynchronises) {
    // The program's classes the host panel is made of.
    registerZadavuFormats();
    registerItemViews();
    registerDAWComponentClasses();
    MainModule module;
    module.registerHostPanelClass();
    auto* app = new NoDemoApp;
    application = adoptRef<Application>(app);
    app->prepareStartup();
    ASSERT_TRUE(app->startup());
    DAWNetworkManager* hosts = DAWNetworkManager::peekInstance();
    ASSERT_NE(hosts, nullptr);
    ASSERT_TRUE(hosts->isStarted());
    const std::uint16_t ourDiscoveryPort = trunnelDiscoveryPort();
    ASSERT_NE(ourDiscoveryPort, 0);

    DemoHostProgram demo(
        {"--discovery-port", "0", "--announce", "127.0.0.1:" + std::to_string(ourDiscoveryPort)});
    ASSERT_TRUE(demo.running());
    const std::string serving = demo.readLine();
    ASSERT_NE(serving.find("on TCP 127.0.0.1:"), std::string::npos) << serving;
    const auto port = static_cast<std::uint16_t>(std::stoul(serving.substr(serving.rfind(':') + 1)));

    // Listed as a host of this machine, at the printed port.
    DAWNetworkItem* item = nullptr;
    ASSERT_TRUE(turnUntil([&] {
        for (const ObjectRef<NetworkItem>& entry : hosts->getNetworkList().getItems())
            if (DAWNetworkItem* found = DAWNetworkItem::castFrom(entry->asUnknown())) item = found;
        return item != nullptr;
    })) << "the demo host of the other process is listed";
    const ServerDescription* description = item->getDescription();
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(description->getServerContext(), 1) << "another process on this machine";
    TrunnelServerInfo info;
    ASSERT_EQ(UCGetNetworkManager()->getServerInfo(&info, description->getServerId()), kTrunnelOk);
    EXPECT_EQ(info.port, port);

    // Opened from the list: the host panel connects over TCP and synchronises.
    item->open();
    ASSERT_TRUE(turnUntil([&] { return item->getPanel() && item->isSynchronized(); }))
        << "the host panel reached sync state 2; panel " << (item->getPanel() ? "made" : "none")
        << ", opening " << item->isOpening() << ", pending " << item->isOpenPending();
    Component* panel = Component::cast(item->getPanel());
    ASSERT_NE(panel, nullptr);
    Component* channel = panel->lookupComponent(String("mixer/channel/ch16"));
    EXPECT_NE(channel, nullptr) << "the demo's channels are mirrored";

    item->close(true);
    hosts->stopDiscovery();
    app->shutdown();
    EXPECT_EQ(demo.stop(), 0);
}

} // namespace
} // namespace tz
