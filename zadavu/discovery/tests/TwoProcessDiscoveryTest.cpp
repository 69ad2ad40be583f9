// A control panel manager finds a server of another process by discovery on 127.0.0.1, lists it, opens it,
// synchronises its panel and shows its editor window, draws the network list on a list view into a PNG, and
// sees the item go when that process stops. The program runs itself again with "--serve" as the server.
#include "framework/controls/itemviews/ItemView.h"
#include "framework/controls/itemviews/ItemViews.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/views/ViewController.h"
#include "platform/system/threads/SignalHandler.h"
#include "platform/trunnel/NetworkManager.h"
#include "platform/trunnel/TransportOptions.h"
#include "platform/trunnel/testing/LoopbackSettle.h"
#include "platform/trunnel/testing/NetworkManagerTesting.h"
#include "platform/trunnel/testing/ServingProcess.h"
#include "zadavu/discovery/DiscoveryStartUp.h"
#include "zadavu/discovery/testing/DiscoveryTesting.h"
#include "zadavu/server/ServerRootComponent.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#ifndef TZ_SCREENSHOT_DIR
// Used when the build names no folder. Being relative, it is resolved against the working
// directory of the running program.
#define TZ_SCREENSHOT_DIR "screenshots"
#endif

namespace tz {
namespace {

// The part before the slash becomes the listed name and the rest the version, so listed() looks
// for "Far Studio". Change both together, along with the log text the test counts.
constexpr const char* kServiceName = "Far Studio/3";
/** A safety net for every wait, never the synchronisation itself. */
constexpr std::chrono::milliseconds kBound{20000};

// ---- the server process ----

int serve(std::uint16_t clientDiscoveryPort) {
    // No fixture runs in the server process, so registration, transport options and the network
    // manager's start are done by hand here.
    registerDiscoveryClasses();
    TransportOptions options = test::loopbackTransportOptions();
    options.unicastDestinations = {"127.0.0.1:" + std::to_string(clientDiscoveryPort)};
    trunnelSetTransportOptions(options);

    ObjectRef<ServerRootComponent> root = makeRef<ServerRootComponent>();
    root->initialize(nullptr);
    INetworkManager& nm = *UCGetNetworkManager();
    // A failed start ends with 3, which the test tells apart from the 0 of an orderly end.
    if (nm.start(0) != kTrunnelOk) return 3;
    TrunnelServiceRecord record;
    record.name = kServiceName;
    record.category = "DAW";
    record.classId = test::kPanelClass;
    record.persistentId = "far-1";
    if (nm.startServer(root->getServerIdAddress(), root.get(), &record, 0, 0) != kTrunnelOk) return 3;
    {
        // Serving lasts until the parent closes this process's input. Packets, posted work and the
        // network manager's idle step all run on this one thread, so each turn has to serve all
        // three.
        const test::InputWatch input;
        while (!input.closed()) {
            trunnelWaitForPacketsForTesting(1, 50);
            ZorvGetSignalHandler().pump();
            nm.idle();
        }
    }
    // The server is withdrawn while the network manager and the root still exist. The test waits
    // for that withdrawal to remove its item, so this call must come before the root is terminated
    // and the transport reset.
    nm.stopServer(root.get());
    root->setServerId(0);
    root->terminate();
    trunnelResetForTesting();
    return 0;
}

// ---- the manager's process ----

class TwoProcessDiscovery : public test::DiscoveryFixture {
protected:
    void SetUp() override {
        fakeClock.reset(); // the other process runs on the real clock: so does this one
        DiscoveryFixture::SetUp();
        // writeListPicture() creates its list view by class ID, which needs these classes
        // registered.
        registerItemViews();
        TransportOptions options = test::loopbackTransportOptions();
        // This process only looks for servers and offers none of its own.
        options.exportServers = false;
        trunnelSetTransportOptions(options);
    }
    void TearDown() override {
        // Views are released before the base tear-down, and their classes are unregistered last,
        // the reverse of SetUp().
        listView = nullptr;
        window = nullptr;
        DiscoveryFixture::TearDown();
        unregisterItemViews();
    }

    /** Turns the main thread's loop (wait for a packet, deliver, run what is posted, an idle pass of the
        GUI) until done holds; answers done(). */
    static bool turnUntil(const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + kBound;
        // The condition is tested before the time limit, so one that already holds returns true
        // without a turn, and one met during the last turn still counts.
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            trunnelWaitForPacketsForTesting(1, 50);
            ZorvGetSignalHandler().pump();
            ZorvGetGUI().runPass();
        }
        return true;
    }

    // Answers the first match, or null while the server is not listed. A caller that needs the
    // item beyond its removal must take a reference.
    ControlPanelItem* listed() const {
        for (const auto& item : manager->getNetworkList().getItems())
            if (item->getDescription()->getName() == "Far Studio")
                return ControlPanelItem::castFrom(item->asUnknown());
        return nullptr;
    }

    /** The network list on a list view in a window of its own, drawn into a PNG. */
    void writeListPicture(const char* file) {
        window = adoptRef(ZorvGetGUI().createWindow(Rect(0, 0, 240, 120), 1.0f));
        ASSERT_TRUE(window);
        // The cast below is valid because IView::iid is the interface asked for.
        void* made = nullptr;
        ASSERT_EQ(ZorvGetPlugInManager().createInstance(ListView::kClassID, IView::iid, &made), kResultOk);
        listView = adoptRef(static_cast<IView*>(made));
        listView->setSize(Rect(0, 0, 240, 120), 0);
        // The model belongs to the view's controller, not to the view. Without a host, list stays
        // null and the assertion ends the picture here.
        const auto host = adoptRef(tz::queryInterface<IViewControllerHost>(listView.get()));
        auto* list = host ? unknown_cast<ItemView>(host->getController()) : nullptr;
        ASSERT_NE(list, nullptr);
        list->setModel(&manager->getNetworkList());
        ASSERT_TRUE(window->addChild(listView.get()));
        ZorvGetGUI().runPass();
        EXPECT_EQ(list->countRows(), 1);

        const std::filesystem::path folder = TZ_SCREENSHOT_DIR;
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        ASSERT_FALSE(error) << folder;
        // An unchecked cast: it requires the GUI to run on the headless backend.
        auto& backend = static_cast<HeadlessBackend&>(ZorvGetGUI().getBackend());
        const ObjectRef<IBitmap> shown =
            adoptRef(backend.renderWindow(NativeView::from(window.get())->windowState()->id));
        ASSERT_TRUE(shown);
        const std::filesystem::path path = folder / file;
        EXPECT_TRUE(ZorvWritePngFile(shown.get(), path.string().c_str())) << path;
        EXPECT_GT(std::filesystem::file_size(path, error), 0u) << path;
        // The network list lives on and loses its item later in the test, while listView is held
        // until TearDown(), so the two are parted here.
        list->setModel(nullptr);
        window->removeChild(listView.get());
        ZorvGetGUI().closeWindow(window.get());
    }

    // Members rather than locals: a failed assertion leaves writeListPicture() early, and
    // TearDown() still releases them.
    ObjectRef<IView> window;
    ObjectRef<IView> listView;
};

TEST_F(TwoProcessDiscovery, FindsListsOpensSynchronisesAndSeesTheServerGo) {
    // Discovery starts before the server process, because that process needs this one's discovery
    // port as its argument.
    manager->startDiscovery();
    ASSERT_TRUE(manager->isStarted());
    ASSERT_NE(trunnelDiscoveryPort(), 0);

    test::ServingProcess server(trunnelDiscoveryPort());
    ASSERT_TRUE(server.running());
    ASSERT_TRUE(turnUntil([&] { return listed() != nullptr; })) << "the server process is found and listed";
    // This reference keeps the item alive after the list drops it, so its final state can be
    // checked below.
    ObjectRef<ControlPanelItem> item(listed());
    EXPECT_EQ(item->getDescription()->getServerContext(), 1) << "another process on this machine";
    String host;
    item->findParameterByTag(NetworkItem::kHostNameTag)->getString(host);
    EXPECT_NE(host.toUTF8().find("127.0.0.1"), std::string::npos) << host.toUTF8();
    EXPECT_EQ(log->count("itemAdded Far Studio"), 1);

    item->open();
    ASSERT_NE(item->getPanel(), nullptr);
    EXPECT_TRUE(turnUntil([&] {
        return item->isSynchronized() && ZorvGetWindowManager().isWindowShown(item->getWindowId().c_str());
    })) << "synchronised, and the editor window shown";
    // Drawn while the server still runs, since the picture expects exactly one row.
    writeListPicture("discovery-network-list.png");

    // The item gives up its panel on removal; holding it here lets its last state be read.
    const ObjectRef<IControlPanel> panel(item->getPanel());
    // Closing the input ends the loop in serve(), and exit code 0 shows that it started properly
    // and reached its end.
    server.closeInput();
    EXPECT_EQ(server.exitCode(), 0);
    EXPECT_TRUE(turnUntil([&] { return manager->getNetworkList().countItems() == 0; }))
        << "the withdrawal removes the item";
    EXPECT_TRUE(item->isRemoved());
    EXPECT_EQ(item->getPanel(), nullptr) << "and closes its panel";
    EXPECT_FALSE(item->hasWindow());
    EXPECT_FALSE(item->isOpenPending());
    EXPECT_EQ(panel->getSyncState(), IControlPanel::kNotConnected) << "no panel stays at state 1";
}

} // namespace
} // namespace tz

int main(int argc, char** argv) {
    // Checked before GoogleTest starts, so the server process never runs the tests. Three
    // arguments are the program, the flag and the port.
    if (argc == 3 && std::strcmp(argv[1], tz::test::kServeArgument) == 0)
        return tz::serve(static_cast<std::uint16_t>(std::atoi(argv[2])));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
