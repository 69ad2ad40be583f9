// What a user sees, end to end in one process: the demo host served on the in-process route, a host client
// subscribed to it (the "Synchronize", the times following 'TC'), an edit sent as "PE", and the host client's
// window drawn by the headless back end into a picture.
#include "app/mixer/DAWChannel.h"
#include "app/shell/demo/DAWDemoComponent.h"
#include "app/shell/host/DAWTransport.h"
#include "app/shell/host/ZadavuDialogComponent.h"
#include "app/shell/host/tests/HostClientTesting.h"
#include "app/show/ArrangementComponent.h"
#include "app/show/DAWDataModel.h"
#include "framework/application/gui/GuiServices.h"
#include "framework/controls/stock/StockControl.h"
#include "framework/controls/stock/StockControls.h"
#include "music/model/params/MediaTimeParam.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/themes/ThemeManager.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/NativeView.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/View.h"
#include "platform/system/core/testing/FakeClock.h"
#include "platform/trunnel/TransportOptions.h"
#include "platform/trunnel/testing/LoopbackSettle.h"
#include "platform/trunnel/testing/NetworkManagerTesting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>

#ifndef TZ_SCREENSHOT_DIR
// A build may define the folder itself; the fallback is relative and so depends on the directory
// the tests run in.
#define TZ_SCREENSHOT_DIR "screenshots"
#endif

namespace tz {
namespace {

/** The demo host and a host client subscribed to it. */
class HostEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (client) return; // the window's suite, right after, takes the same host and client
        trunnelResetForTesting();
        test::startHostClasses();
        // The fake clock is in place before the host and the client are made and is deleted only
        // after both are gone, so neither runs on real time.
        clock = new FakeClock;
        // detach hands the reference over to the raw static pointer. TearDownTestSuite gives it
        // back with release, as it does for the client.
        demo = makeRef<DAWDemoComponent>().detach();
        demo->initialize(nullptr);
        client = makeRef<DAWClientComponent>().detach();
        client->initialize(nullptr);
        client->subscribe(demo->getServerId(), 0);
        // Several rounds, because handling one packet can send the next: a subscription is
        // answered with a state, which may bring further packets.
        for (int i = 0; i < 4; ++i)
            test::deliverPacketsAndSignals();
    }
    static void TearDownTestSuite() {
        // Keeps the host and the client alive when HostClientWindow runs next, which saves
        // building them again. In a shuffled run the helper answers false, so they are taken down
        // here and SetUpTestSuite builds a new pair.
        if (test::nextSuiteIsOneOf({"HostClientWindow"})) return;
        client->terminate();
        client->release();
        // Cleared because SetUpTestSuite reads a non-null client as a pair that is still in use.
        client = nullptr;
        demo->terminate();
        demo->release();
        demo = nullptr;
        delete clock;
        clock = nullptr;
        trunnelResetForTesting();
        ZorvGetSignalHandler().pump();
    }
    static DAWTransport* transport() {
        return unknown_cast<DAWTransport>(client->findChildComponent(String("transport"))->asUnknown());
    }
    static double primarySeconds() { return transport()->getPrimaryMediaTime()->getValue().asDouble(); }

    static FakeClock* clock;
    static DAWDemoComponent* demo;
    static DAWClientComponent* client;
};
FakeClock* HostEndToEnd::clock = nullptr;
DAWDemoComponent* HostEndToEnd::demo = nullptr;
DAWClientComponent* HostEndToEnd::client = nullptr;

TEST_F(HostEndToEnd, SynchronizesAndFollowsTheHostsTimes) {
    ASSERT_TRUE(demo->isBuilt());
    EXPECT_EQ(client->getSyncState(), IControlPanel::kSynchronized);
    // The demo's values arrived: its tempo, its song lists.
    Component* hostTransport = demo->lookupComponent(String("transport"));
    ASSERT_NE(hostTransport, nullptr);
    // Compared with the demo's own value rather than a constant, so a change in the demo song does
    // not break the test; the tolerance allows for rounding on the way.
    EXPECT_NEAR(transport()->findParameter("tempo")->getValue().asDouble(),
                hostTransport->findParameter("tempo")->getValue().asDouble(), 0.01);
    EXPECT_GT(client->getArrangement() ? 1 : 0, 0);

    // The host plays: its position records move the client's times.
    const double before = primarySeconds();
    demo->setPlaying(true);
    // Each step moves the clock, lets the host act on the new time and then delivers what it sent.
    // In another order the client would lag one step behind.
    for (int step = 0; step < 20; ++step) {
        clock->advance(100);
        demo->onIdle();
        test::deliverPacketsAndSignals();
    }
    demo->setPlaying(false);
    test::deliverPacketsAndSignals();
    String text;
    transport()->findParameterByTag(DAWTransport::kPrimaryTimeTag)->getString(text);
    EXPECT_FALSE(text.isEmpty());
    // Asks for clearly more than one second of movement, not an exact position, as the last record
    // need not match the last step.
    EXPECT_GT(primarySeconds(), before + 1.0);
}

TEST_F(HostEndToEnd, TheClientsIdleWaitsForWorkAndFollowsEachPacketWithoutAnIdlePass) {
    const auto schedule = adoptRef(tz::queryInterface<IIdleTask>(static_cast<IControlPanel*>(client)));
    ASSERT_TRUE(schedule) << "the host client answers its idle schedule";
    // Stopped: the demo's levels come to rest, and so do the client's meters.
    for (int step = 0; step < 200 && schedule->getNextDue() <= ZorvGetSystemTicks(); ++step) {
        clock->advance(50);
        demo->onIdle();
        test::deliverPacketsAndSignals();
        client->idle();
    }
    const std::int64_t rest = ZorvGetSystemTicks();
    // A due time at or before now means work is waiting. With everything at rest the only date
    // left is the next keep-alive.
    ASSERT_GT(schedule->getNextDue(), rest) << "at rest, no idle step is due";
    EXPECT_EQ(schedule->getNextDue(), client->getLastKeepAlive() + ClientConnection::kKeepAliveInterval)
        << "the next keep-alive";

    // A packet: due at once, and its step follows on the main thread's next turn, without an idle pass.
    demo->onIdle(); // one 'MB' to the client
    // Takes the packet in without running the signal handler, so the state between arrival and
    // step can be seen: a due time of 0 means at once.
    UCGetNetworkManager()->idle();
    EXPECT_EQ(schedule->getNextDue(), 0) << "a packet that no step has seen";
    // This turn of the signal handler runs the step; client->idle() is deliberately not called in
    // between.
    ZorvGetSignalHandler().pump();
    EXPECT_GT(schedule->getNextDue(), rest) << "the step followed the packet";

    // The keep-alive goes out when it is due.
    const std::int64_t keepAlive = schedule->getNextDue();
    // Moves the clock exactly onto the due time. The keep-alive is then stamped with that value,
    // and the next one lies a full interval after it.
    clock->advance(keepAlive - ZorvGetSystemTicks());
    schedule->onIdle();
    EXPECT_EQ(client->getLastKeepAlive(), keepAlive);
    EXPECT_EQ(schedule->getNextDue(), keepAlive + ClientConnection::kKeepAliveInterval);
}

// ---- the host client's window ------------------------------------------------------------------------

class HostClientWindow : public HostEndToEnd {
protected:
    void SetUp() override {
        ZorvResetGUI();
        // The back end is set before start-up, and the controls are registered before the theme is
        // loaded, so that the forms created from it find them.
        gui.setBackend(backend);
        gui.startup(nullptr);
        registerStockControls();
        installControllerUserControls(); // as the application does
        theme = adoptRef(ZorvGetThemeManager().loadTheme("resource:///themes/default/hostclient.xml",
                                                         "hostclient", nullptr));
        ASSERT_TRUE(theme);
    }
    void TearDown() override {
        // The theme goes before the controls its forms use. It is null when loading failed, since
        // TearDown runs even after a fatal failure in SetUp.
        if (theme) ZorvGetThemeManager().unloadTheme(theme.get());
        theme.reset();
        // An empty factory takes out the one installControllerUserControls put in, so it does not
        // stay behind for later tests.
        ZorvGetThemeManager().setUserControlFactory({});
        unregisterStockControls();
        ZorvResetGUI();
    }
    static IView* find(IView* view, const char* name) { return test::findNamedView(view, name); }
    static IParameter* boundTo(IView* form, const char* name) { return test::boundParameter(form, name); }

    IGUI& gui = ZorvGetGUI();
    std::shared_ptr<HeadlessBackend> backend = std::make_shared<HeadlessBackend>();
    ObjectRef<ITheme> theme;
};

TEST_F(HostClientWindow, FormsBindToTheHostClient) {
    for (const char* form : {"DAWClient/DAWClient", "DAWClient/Transport", "DAWClient/Dialog"})
        EXPECT_TRUE(theme->hasForm(form)) << form;
    ObjectRef<IView> page = adoptRef(theme->createView("DAWClient/Transport", client->asUnknown()));
    ASSERT_TRUE(page);
    Component* hostTransport = client->findChildComponent(String("transport"));
    // Compares pointers, not values: the control must be bound to the client's own parameter. The
    // control's name is the parameter's path below the client.
    EXPECT_EQ(boundTo(page.get(), "transport/primaryMediaTime"), transport()->getPrimaryMediaTime());
    EXPECT_EQ(boundTo(page.get(), "transport/tempo"), hostTransport->findParameter("tempo"));
    EXPECT_EQ(boundTo(page.get(), "transport/start"), hostTransport->findParameter("start"));
    ObjectRef<IView> dialog = adoptRef(theme->createView("DAWClient/Dialog", client->asUnknown()));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(boundTo(dialog.get(), "dialog/thirdButtonPush"),
              client->getDialog()->findParameter("thirdButtonPush"));
}

TEST_F(HostClientWindow, TheTransportPageIsDrawn) {
    ObjectRef<IView> form = adoptRef(theme->createView("DAWClient/DAWClient", client->asUnknown()));
    ASSERT_TRUE(form);
    ObjectRef<IView> window = adoptRef(gui.createWindow(Rect(0, 0, 1024, 600), 1));
    ASSERT_TRUE(window);
    // The form is attached before the pass, so that pass covers it and renderWindow has something
    // to show.
    window->addChild(form);
    gui.runPass();
    const WindowId id = NativeView::from(window.get())->windowState()->id;
    ObjectRef<IBitmap> shown = adoptRef(backend->renderWindow(id));
    ASSERT_TRUE(shown);
    const std::filesystem::path folder(TZ_SCREENSHOT_DIR);
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const std::string path = (folder / "hostclient-transport.png").string();
    EXPECT_TRUE(ZorvWritePngFile(shown.get(), path.c_str())) << path;

    // Not blank: the back colour, the controls and the texts give many colours.
    BitmapPixels pixels;
    ASSERT_TRUE(ZorvGetBitmapPixels(shown.get(), pixels));
    // Counts distinct colours instead of comparing with a stored picture, so changes to fonts or
    // layout do not break the test while an empty window does.
    std::set<std::uint32_t> colours;
    for (std::int32_t y = 0; y < pixels.height; y += 2) {
        // stride is the length of a row in bytes and may exceed the width, so the row is found in
        // bytes before the cast to pixels.
        const auto* row = reinterpret_cast<const std::uint32_t*>(pixels.data + y * pixels.stride);
        for (std::int32_t x = 0; x < pixels.width; x += 2)
            colours.insert(row[x] & 0xFFFFFF);
    }
    EXPECT_GT(colours.size(), 8u);
    // Takes the form out while both references are held; at the end of the scope the window's
    // reference ends first, as it was declared later.
    window->removeChild(form);
}

TEST(HostOverTheNetwork, SynchronizesOverTcpOnTheLoopback) {
    trunnelResetForTesting();
    // Set right after the reset and before the demo starts, so the server opens with the loopback
    // options.
    trunnelSetTransportOptions(test::loopbackTransportOptions());
    test::startHostClasses();
    auto demo = makeRef<DAWDemoComponent>();
    demo->initialize(nullptr);
    ASSERT_NE(demo->getServerId(), 0);
    const std::uint16_t port = trunnelExportPort();
    ASSERT_NE(port, 0);
    TrunnelServiceRecord record;
    record.name = DAWDemoComponent::kServiceName;
    record.category = DAWDemoComponent::kServiceCategory;
    // The server is added as a remote one at the exported port, which gives it a second id. The
    // client subscribes to this id and not to the demo's own, so the packets take the TCP route.
    const std::int32_t serverId =
        trunnelAddRemoteServerForTesting("127.0.0.1", port, demo->getServerId(), &record);
    ASSERT_GT(serverId, 0);
    trunnelWaitForReportsForTesting();

    auto client = makeRef<DAWClientComponent>();
    client->initialize(nullptr);
    client->subscribe(serverId, 0);
    // Over TCP the transport thread carries the packets: delivered until what is looked at came, however
    // many turns that takes on a busy machine. The time bound is against a lost packet only.
    const auto deliverUntil = [](const std::function<bool()>& arrived) {
        // Uses the steady clock, which a change of the system time does not move.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!arrived() && std::chrono::steady_clock::now() < until) {
            trunnelWaitForPacketsForTesting(1, 25);
            test::deliverPacketsAndSignals();
        }
    };
    deliverUntil([&] { return client->getSyncState() == IControlPanel::kSynchronized; });
    // deliverUntil gives up silently at its time bound, so the condition is checked again here;
    // the same holds for the time text and the markers below.
    EXPECT_EQ(client->getSyncState(), IControlPanel::kSynchronized);
    Component* transport = client->findChildComponent(String("transport"));
    ASSERT_NE(transport, nullptr);
    // The position record and the song's lists follow the state.
    deliverUntil([&] {
        // The text is made anew on each turn, so an earlier result cannot satisfy the condition.
        String shown;
        transport->findParameterByTag(DAWTransport::kPrimaryTimeTag)->getString(shown);
        return !shown.isEmpty() && client->getArrangement()->getDataModel().markers.count() > 0;
    });
    EXPECT_NEAR(transport->findParameter("tempo")->getValue().asDouble(),
                demo->lookupComponent(String("transport"))->findParameter("tempo")->getValue().asDouble(),
                0.01);
    // The position record that follows the state names the start in both displays.
    String primary;
    transport->findParameterByTag(DAWTransport::kPrimaryTimeTag)->getString(primary);
    EXPECT_FALSE(primary.isEmpty());
    EXPECT_GT(client->getArrangement()->getDataModel().markers.count(), 0);

    // The client leaves first and the packets are delivered while the demo still runs, so the host
    // can handle the departure. Then the client ends before the host, and the transport is reset
    // last.
    client->unsubscribe();
    test::deliverPacketsAndSignals();
    client->terminate();
    client.reset();
    demo->terminate();
    demo.reset();
    trunnelResetForTesting();
}

TEST(HostEdits, AFaderEditIsSentAsBeginAndEnd) {
    test::HostClientTree tree;
    // Group 1 holds the mixer's channels and index 0 is the first of them, hence
    // "mixer/channel/ch1" in the paths below.
    DAWChannel* channel = tree.channel(1, 0);
    ASSERT_NE(channel, nullptr);
    IParameter* volume = channel->findParameter("volume");
    ASSERT_NE(volume, nullptr);
    volume->beginEdit();
    volume->setValue(Variant(0.5), true);
    volume->endEdit();
    // The server has the packets only after delivery. What the subscription sent was already
    // cleared by HostClientTree, so just this edit is counted.
    test::deliverPacketsAndSignals();
    std::vector<std::string> edits;
    for (const test::ReceivedPacket& packet : tree.server->getReceived()) {
        ParamPacketView view;
        // Keeps the edit packets alone, in the order received; one without the begin flag is
        // written down as an end.
        if (packet.code() == PacketCode::kParamEdit && packet.readParam(view))
            edits.push_back(std::string(view.path) +
                            (view.flags & ParamPacketFlags::kEditBegins ? " begins" : " ends"));
    }
    EXPECT_EQ(edits,
              (std::vector<std::string>{"mixer/channel/ch1/volume begins", "mixer/channel/ch1/volume ends"}));
    // The value travels under its own packet code, so it is missing from the list above and
    // counted here: one setValue, one packet.
    EXPECT_EQ(tree.server->countCode(PacketCode::kParamValue), 1);
}

} // namespace
} // namespace tz
