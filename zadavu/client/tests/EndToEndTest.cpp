// A real server root and control panels on both routes, in-process and over TCP on 127.0.0.1: subscription
// and synchronisation, parameter traffic both ways with the hold-off of the editing client, time-outs,
// refusal, transport errors, menus and method calls, and clients that see different parts of the tree.
#include "audio/displays/curves/FaderCurves.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/values/FormatterRegistry.h"
#include "foundation/testing/StorageTesting.h"
#include "framework/application/components/ParamContainer.h"
#include "framework/application/parameters/IListParameter.h"
#include "framework/application/parameters/IParamCurve.h"
#include "framework/application/parameters/IParamFaces.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/application/parameters/ParamCurveRegistry.h"
#include "framework/application/parameters/ParamValues.h"
#include "framework/application/parameters/Parameter.h"
#include "framework/controls/itemviews/ColorPalette.h"
#include "platform/base/Async.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/commands/Menu.h"
#include "platform/system/core/testing/FakeClock.h"
#include "platform/system/threads/SignalHandler.h"
#include "platform/trunnel/NetworkManager.h"
#include "platform/trunnel/TransportOptions.h"
#include "platform/trunnel/testing/LoopbackSettle.h"
#include "platform/trunnel/testing/NetworkManagerTesting.h"
#include "zadavu/builder/testing/BuilderTesting.h"
#include "zadavu/client/ClientSync.h"
#include "zadavu/client/ControlPanel.h"
#include "zadavu/client/testing/ClientTesting.h"
#include "zadavu/core/ParameterPacketIO.h"
#include "zadavu/model/ComponentModel.h"
#include "zadavu/network/ServerDescription.h"
#include "zadavu/protocol/MessageAttributes.h"
#include "zadavu/protocol/PendingCall.h"
#include "zadavu/server/ServerComponent.h"
#include "zadavu/server/ServerRootComponent.h"
#include "zadavu/server/testing/TestServer.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace tz {
namespace {

constexpr const char* kInsertClass = "{6F2A9C10-4B7E-4D21-9E3A-5C0D7B1E0001}";
constexpr const char* kOtherInsertClass = "{6F2A9C10-4B7E-4D21-9E3A-5C0D7B1E0002}";

/** Delivers the packets and the posted signals until both are quiet (bounded). */
void pumpAll() {
    for (std::int32_t round = 0; round < 16; ++round) {
        test::deliverPackets();
        ZorvGetSignalHandler().pump();
        if (trunnelQueuedPacketCountForTesting() == 0) break;
    }
}

/** Delivers the packets and runs the posted signals until neither has anything left (bounded): over TCP
    the queue being empty does not mean the work is done. */
void drainAll() {
    for (std::int32_t round = 0; round < 16; ++round) {
        test::deliverPackets();
        if (ZorvGetSignalHandler().pump() == 0 && trunnelQueuedPacketCountForTesting() == 0) break;
    }
}

IParameter* publish(IParameter* parameter, std::uint32_t more = 0) {
    EXPECT_NE(parameter, nullptr);
    if (parameter) parameter->setFlag(IParameter::kZadavu | more, true);
    return parameter;
}

/** The published tree both sides share: a root fader, a strip with a fader, a list, a text, a colour and a
    pan, a "surround" part seen only by clients with that option, and a mutable insert. The server and
    the mirror are built by the same code, so their names and types match. */
template <class Part, class Strip = Part>
void buildTree(Component& root) {
    publish(root.getParams().addFloat(0, 1, "master", 1));

    auto* strip = new Strip(String("strip"));
    ASSERT_TRUE(root.addChild(strip));
    ParamContainer& params = strip->getParams();
    publish(params.addFloat(0, 1, "volume", 1), IParameter::kRangeSignal);
    publish(params.addList("mode", 2), IParameter::kRangeSignal);
    publish(params.addString("label", 3));
    publish(params.addColor("tint", 4), IParameter::kRangeSignal);
    publish(params.addFloat(-1, 1, "pan", 5));

    auto* surround = new Part(String("surround"));
    surround->setCondition(MutableCString("surround"));
    ASSERT_TRUE(root.addChild(surround));
    publish(surround->getParams().addFloat(0, 1, "width", 1));

    auto* insert = new Part(String("insert"));
    insert->setMutable(true);
    insert->setInstanceClassUid(test::uidOf(kInsertClass));
    ASSERT_TRUE(root.addChild(insert));
    publish(insert->getParams().addFloat(0, 1, "drive", 1));
}

/** The server's strip: answers the method "probe" with the sum of its arguments and writes down the edits
    of its parameters. */
class ServerStrip : public ServerComponent {
public:
    using ServerComponent::ServerComponent;
    void paramEditing(IParameter* parameter, bool begin) override {
        edits.push_back(std::string(begin ? "begin " : "end ") + parameter->getName().str());
    }
    bool invokeMethod(Variant& result, IMessage& message) override {
        if (!(message.getID() == "probe")) return ServerComponent::invokeMethod(result, message);
        std::int32_t sum = 0;
        for (std::int32_t i = 0; i < message.getArgCount(); ++i)
            sum += message.getArg(i).asInt();
        result = Variant(sum);
        return true;
    }
    std::vector<std::string> edits;
};

/** A server that refuses every subscription. */
class RefusingRoot : public ServerRootComponent {
public:
    bool acceptSubscription(ServerClient&) override { return false; }
};

/** A panel that writes down its events and counts the packets it is handed (settling over TCP waits for a
    round in which none came). */
class RecordingPanel : public test::EventRecordingPanel {
public:
    void handleMeterPacket(const void* packet, std::size_t length) override {
        ++received;
        ControlPanel::handleMeterPacket(packet, length);
    }
    void handleLRPacket(const void* packet, std::size_t length) override {
        ++received;
        ControlPanel::handleLRPacket(packet, length);
    }
    void handleDBPacket(const void* packet, std::size_t length) override {
        ++received;
        ControlPanel::handleDBPacket(packet, length);
    }
    void handleEventListPacket(const void* packet, std::size_t length) override {
        ++received;
        ControlPanel::handleEventListPacket(packet, length);
    }
    void handleAttributeMessage(const void* packet, std::size_t length) override {
        ++received;
        ControlPanel::handleAttributeMessage(packet, length);
    }
    void handleParameterPacket(const void* packet, std::size_t length) override {
        ++received;
        ControlPanel::handleParameterPacket(packet, length);
    }
    void handleTimePacket(const void* packet, std::size_t length) override {
        ++received;
        ControlPanel::handleTimePacket(packet, length);
    }
    std::uint64_t received = 0;
};

/** Server entries as discovery reports them, kept as a control-panel item would and handed out on the main
    thread. */
class ServerEntries : public ITrunnelDiscoveryListener {
public:
    void serverAvailable(std::int32_t serverId, const TrunnelServiceRecord* record) override {
        Seen seen;
        UCGetNetworkManager()->getServerInfo(&seen.info, serverId);
        seen.name = record->name ? record->name : "";
        seen.category = record->category ? record->category : "";
        seen.classId = record->classId ? record->classId : "";
        seen.persistentId = record->persistentId ? record->persistentId : "";
        seen.flags = record->flags;
        const std::lock_guard lock(mutex);
        seenById[serverId] = std::move(seen);
    }
    void serverUnavailable(std::int32_t serverId) override {
        const std::lock_guard lock(mutex);
        seenById.erase(serverId);
    }
    void serverChanged(std::int32_t) override {}

    /** The entry of serverId as reported, or null when none was. */
    ObjectRef<ServerDescription> entryOf(std::int32_t serverId) {
        const std::lock_guard lock(mutex);
        const auto found = seenById.find(serverId);
        if (found == seenById.end()) return {};
        const Seen& seen = found->second;
        TrunnelServiceRecord record;
        record.name = seen.name.c_str();
        record.category = seen.category.c_str();
        record.classId = seen.classId.empty() ? nullptr : seen.classId.c_str();
        record.persistentId = seen.persistentId.c_str();
        record.flags = seen.flags;
        auto entry = makeRef<ServerDescription>();
        if (!entry->assign(serverId, seen.info, record)) return {};
        return entry;
    }

private:
    struct Seen {
        TrunnelServerInfo info;
        std::string name, category, classId, persistentId;
        std::uint32_t flags = 0;
    };
    std::mutex mutex;
    std::map<std::int32_t, Seen> seenById;
};

/** The routes the suite runs on. */
enum class Route { inProcess, network };

const char* routeName(Route route) { return route == Route::inProcess ? "in_process" : "network"; }

void PrintTo(Route route, std::ostream* out) { *out << routeName(route); }

/** A case of a table on one route. */
template <class Case>
struct OnRoute {
    Case item;
    Route route;
};

template <class Case>
void PrintTo(const OnRoute<Case>& entry, std::ostream* out) {
    PrintTo(entry.item, out);
    *out << " (" << routeName(entry.route) << ")";
}

/** Every case of a table on both routes. */
template <class Case, std::size_t N>
std::vector<OnRoute<Case>> onBothRoutes(const Case (&cases)[N]) {
    std::vector<OnRoute<Case>> all;
    for (const Route route : {Route::inProcess, Route::network})
        for (const Case& item : cases)
            all.push_back({item, route});
    return all;
}

/** Test names: the route alone, or the case's description and the route. */
struct RouteCaseName {
    std::string operator()(const ::testing::TestParamInfo<Route>& info) const {
        return routeName(info.param);
    }
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<OnRoute<Case>>& info) const {
        return test::testNameOf(info.param.item.what) + "_" + routeName(info.param.route);
    }
};

const Route kBothRoutes[] = {Route::inProcess, Route::network};

/** The root served through a tap that answers the settle marker, as an exported server of this process. */
class TappedRoot {
public:
    explicit TappedRoot(ServerRootComponent& root) : root(root), tap(root) {
        root.initialize(nullptr);
        TrunnelServiceRecord record;
        record.name = "Test Server/1.0";
        record.category = "DAW";
        started = tap.start(root.getServerIdAddress(), record);
        trunnelWaitForReportsForTesting();
    }
    ~TappedRoot() {
        tap.stop();
        trunnelWaitForReportsForTesting();
        root.setServerId(0);
        root.terminate();
    }
    TappedRoot(const TappedRoot&) = delete;
    TappedRoot& operator=(const TappedRoot&) = delete;

    bool isStarted() const { return started; }
    std::uint64_t forwardedCount() const { return tap.forwardedCount(); }

private:
    ServerRootComponent& root;
    test::TappedServer tap;
    bool started = false;
};

/** A parameter as both sides must agree on it: value, range, curve, items or palette, enabled state. */
std::string describeParameter(IParameter& parameter) {
    std::ostringstream out;
    switch (parameter.getType()) {
    case IParameter::kStringType: {
        String text;
        parameter.getString(text);
        out << "t=" << text.toUTF8();
        break;
    }
    case IParameter::kColorType:
        out << test::colorText(parameter);
        break;
    case IParameter::kListType: {
        out << "v=" << parameter.getValue().asInt() << " items=";
        for (const std::string& item : listItemTextsOf(parameter))
            out << item << "|";
        break;
    }
    default: {
        const IParamCurve* curve = parameter.getCurve();
        const IFormatter* formatter = parameter.getFormatter();
        out << "v=" << test::numberText(parameter.getValue().asDouble())
            << " min=" << test::numberText(parameter.getMin().asDouble())
            << " max=" << test::numberText(parameter.getMax().asDouble())
            << " def=" << test::numberText(parameter.getDefault().asDouble())
            << " curve=" << (curve && curve->getName() ? curve->getName() : "")
            << " units=" << (formatter && formatter->getName() ? formatter->getName() : "");
        break;
    }
    }
    out << (parameter.isEnabled() ? " on" : " off");
    return out.str();
}

/** The server's values, all different from what a fresh mirror holds. */
void fillServerValues(ServerRootComponent& root) {
    root.findParameterByPath(String("master"))->setValue(Variant(0.6), false);
    IParameter* volume = root.findParameterByPath(String("strip/volume"));
    volume->setMax(Variant(3.1622777));
    volume->setDefault(Variant(1.0));
    volume->setCurve(adoptRef(ParamCurveRegistry::instance().createCurve("fadercurve")).get());
    volume->setFormatter(adoptRef(FormatterRegistry::instance().createFormatter("gain.db.value")).get());
    volume->setValue(Variant(0.5), false);
    IParameter* mode = root.findParameterByPath(String("strip/mode"));
    const auto list = adoptRef(tz::queryInterface<IListParameter>(mode));
    for (const char* item : {"Low", "Mid", "High"})
        list->addString(String(item), -1);
    mode->setValue(Variant(1), false);
    root.findParameterByPath(String("strip/label"))->fromString(String("Lead"), false);
    IParameter* tint = root.findParameterByPath(String("strip/tint"));
    adoptRef(tz::queryInterface<IColorParameter>(tint))->setColor(0xFF336699u, false);
    const auto palette = makeRef<ColorPalette>();
    const std::uint32_t colors[] = {0xFF000000u, 0xFFFF0000u, 0xFF336699u};
    palette->insertColors(colors, 3, 0);
    adoptRef(tz::queryInterface<IPaletteHolder>(tint))->setPalette(palette.get());
    IParameter* pan = root.findParameterByPath(String("strip/pan"));
    pan->setValue(Variant(0.5), false);
    pan->setEnabled(false);
    root.findParameterByPath(String("surround/width"))->setValue(Variant(0.75), false);
    root.findParameterByPath(String("insert/drive"))->setValue(Variant(0.4), false);
}

/** A server root with the shared tree on a route, and the panels that connect to it. On the network route
    the root is exported on an ephemeral port of 127.0.0.1 and the panels reach it over TCP through the entry
    the transport yields for it, as for a server of another process on this machine. */
class EndToEndFixture : public ::testing::Test {
protected:
    virtual Route route() const = 0;
    bool overTcp() const { return route() == Route::network; }

    void SetUp() override {
        trunnelResetForTesting();
        if (overTcp()) {
            TransportOptions options = test::loopbackTransportOptions();
            // The fake clock jumps seconds at once, with no keep-alive in between; the time-outs under test
            // here are the server's, not the link's.
            options.linkTimeoutMs = 3600000;
            options.helloTimeoutMs = 3600000;
            trunnelSetTransportOptions(options);
            probe = std::make_unique<test::SettleProbe>();
            UCGetNetworkManager()->addListener(&entries);
        }
        reports = std::make_unique<test::ReportLines>(); // after the reset, which restores the default
        registerFaderCurves();
        ASSERT_TRUE(adoptRef(ParamCurveRegistry::instance().createCurve("fadercurve")));
        UCGetNetworkManager()->setErrorHandler(&errors);
        root = makeRoot();
        buildTree<ServerComponent, ServerStrip>(*root);
        fillServerValues(*root);
        root->getClientTable().updateConditions();
        start();
    }
    void TearDown() override {
        for (auto& panel : panels)
            panel->disconnect(true);
        settle();
        panels.clear();
        stopServer();
        UCGetNetworkManager()->removeErrorHandler(&errors);
        UCGetNetworkManager()->removeListener(&entries);
        probe.reset();
        // Links still closing report from the transport thread: the lines go only after the reset, which
        // closes them and waits for that thread.
        trunnelResetForTesting();
        reports.reset();
    }

    virtual ObjectRef<ServerRootComponent> makeRoot() { return makeRef<ServerRootComponent>(); }

    /** Serves the root and makes the entry panels are given. */
    void start() {
        if (!overTcp()) {
            server = std::make_unique<test::RunningServer>(*root);
            ASSERT_TRUE(server->isStarted());
            entry = makeRef<ServerDescription>();
            entry->setServerId(root->getServerId());
            entry->setName(String("Studio"));
            errorPort = static_cast<std::uint16_t>(root->getServerId());
            return;
        }
        tapped = std::make_unique<TappedRoot>(*root);
        ASSERT_TRUE(tapped->isStarted());
        errorPort = trunnelExportPort();
        ASSERT_NE(errorPort, 0);
        TrunnelServiceRecord record;
        record.name = "Studio";
        record.category = "DAW";
        remoteEntry = trunnelAddRemoteServerForTesting("127.0.0.1", errorPort, root->getServerId(), &record);
        ASSERT_GT(remoteEntry, 0);
        trunnelWaitForReportsForTesting();
        entry = entries.entryOf(remoteEntry);
        ASSERT_TRUE(entry) << "the listener heard of the entry";
        ASSERT_EQ(entry->getServerContext(), 1) << "another process on this machine";
    }
    void stopServer() {
        server.reset();
        tapped.reset();
        remoteEntry = 0;
    }

    /** Delivers until nothing is in flight: the packets and the posted signals until both are quiet
        (bounded), and over TCP until a marker has gone to the server and back with nothing else delivered
        meanwhile. */
    void settle() {
        if (!overTcp()) {
            pumpAll();
            return;
        }
        const bool settled = test::settleLoopback(*probe, remoteEntry, drainAll, [this] {
            std::uint64_t count = tapped ? tapped->forwardedCount() : 0;
            for (const auto& panel : panels)
                count += panel->received;
            return count;
        });
        if (!settled) {
            std::string lines;
            for (const std::string& line : reports->get())
                lines += "\n  " + line;
            ADD_FAILURE() << "the route did not settle; the transport reported:" << lines;
        }
    }

    /** A panel with the mirror of the tree and the given options (not connected); each panel has an
        identifier of its own, by which the server's records tell them apart on either route. */
    RecordingPanel& makePanel(const char* options = "") {
        auto panel = makeRef<RecordingPanel>();
        buildTree<ZadavuComponent>(*panel);
        // A list the server's items must replace.
        adoptRef(tz::queryInterface<IListParameter>(panel->findParameterByPath(String("strip/mode"))))
            ->addString(String("?"), -1);
        panel->setClientOptions(options);
        panel->setClientIdentifier(String(("panel-" + std::to_string(panels.size())).c_str()));
        panels.push_back(panel);
        return *panel;
    }
    /** Hands the panel the server's entry, as a control-panel item does, and delivers everything. */
    void connect(RecordingPanel& panel) {
        ASSERT_TRUE(entry);
        ASSERT_EQ(panel.setDevice(entry->asUnknown()), kResultOk);
        settle();
    }
    RecordingPanel& connectedPanel(const char* options = "") {
        RecordingPanel& panel = makePanel(options);
        connect(panel);
        return panel;
    }
    /** Passes the transport's error reports about port to the panel, as its item would, until no more
        come, waiting for the first expected ones (over TCP a link's end is seen when the transport reads
        it); answers the codes passed on. */
    std::vector<std::int32_t> forwardErrors(RecordingPanel& panel, std::uint16_t port, std::size_t expected) {
        std::vector<std::int32_t> codes;
        for (std::int32_t round = 0; round < 8; ++round) {
            if (codes.size() < expected) errors.waitForAny();
            trunnelWaitForReportsForTesting();
            const std::vector<test::ErrorLog::Report> reports = errors.take();
            if (reports.empty()) break;
            for (const test::ErrorLog::Report& report : reports) {
                if (report.port != port) continue;
                codes.push_back(report.code);
                panel.onNetworkError(report.code);
                settle();
            }
        }
        return codes;
    }

    /** The server's record of panel is the only one, found by the panel's identifier. In-process the server
        knows the panel by its own id; over TCP ids are mapped at the link, so it knows it by the id the
        transport gave it there, a client of this machine. */
    void expectOnlyClient(RecordingPanel& panel) {
        ASSERT_EQ(root->getClientTable().countClients(), 1);
        const ServerClient* client = root->getClientTable().getClient(0);
        EXPECT_EQ(std::string(client->clientIdentifier), "panel-" + std::to_string(indexOf(panel)));
        if (!overTcp()) {
            EXPECT_EQ(client->clientId, panel.getLocalId());
        } else {
            EXPECT_NE(client->clientId, panel.getLocalId());
            EXPECT_EQ(UCGetNetworkManager()->queryClient(client->clientId), 1);
        }
    }
    std::size_t indexOf(const RecordingPanel& panel) const {
        for (std::size_t i = 0; i < panels.size(); ++i)
            if (panels[i].get() == &panel) return i;
        return panels.size();
    }

    static IParameter* at(UniversalComponent& tree, const char* path) {
        IParameter* parameter = tree.findParameterByPath(String(path));
        EXPECT_NE(parameter, nullptr) << path;
        return parameter;
    }
    /** The parameter of both sides at path, described. */
    std::string serverSide(const char* path) { return describeParameter(*at(*root, path)); }
    static std::string clientSide(RecordingPanel& panel, const char* path) {
        return describeParameter(*at(panel, path));
    }

    FakeClock clock; // before everything that reads the ticks
    test::ErrorLog errors;
    ServerEntries entries;
    ObjectRef<ServerRootComponent> root;
    std::unique_ptr<test::RunningServer> server;
    std::unique_ptr<TappedRoot> tapped;
    std::unique_ptr<test::SettleProbe> probe;
    /** The entry panels are given; over TCP remoteEntry is its id (0 while no server runs). */
    ObjectRef<ServerDescription> entry;
    std::int32_t remoteEntry = 0;
    /** The port the transport's error reports about the server carry. */
    std::uint16_t errorPort = 0;
    std::vector<ObjectRef<RecordingPanel>> panels;
    std::unique_ptr<test::ReportLines> reports;
};

/** The fixture for single cases, on each route. */
class EndToEnd : public EndToEndFixture, public ::testing::WithParamInterface<Route> {
protected:
    Route route() const override { return GetParam(); }
};

/** The fixture for a table of cases, each on each route. */
template <class Case>
class RoutedCases : public EndToEndFixture, public ::testing::WithParamInterface<OnRoute<Case>> {
protected:
    Route route() const override { return this->GetParam().route; }
    const Case& item() const { return this->GetParam().item; }
};

INSTANTIATE_TEST_SUITE_P(Routes, EndToEnd, ::testing::ValuesIn(kBothRoutes), RouteCaseName());

// ---- subscription and synchronisation -----------------------------------------------------------------

TEST_P(EndToEnd, SynchronizeArrivesBeforeTheReplyAndThePanelIsSynchronized) {
    RecordingPanel& panel = connectedPanel();
    EXPECT_EQ(panel.events,
              (std::vector<std::string>{"state 1", "Synchronize", "state 2", "SubscriptionReply"}));
    EXPECT_EQ(panel.getSyncState(), IControlPanel::kSynchronized);
    expectOnlyClient(panel);
    ASSERT_EQ(root->getClientTable().countClients(), 1);
    EXPECT_EQ(root->getClientTable().getClient(0)->encoding, PacketCode::kZippedJsonMessage);
}

struct MirrorCase {
    const char* what;
    const char* path;
};

void PrintTo(const MirrorCase& entry, std::ostream* out) { *out << entry.what; }

const MirrorCase kMirrorCases[] = {
    {"root fader", "master"},
    {"fader with its range and curve", "strip/volume"},
    {"list with its items", "strip/mode"},
    {"text", "strip/label"},
    {"colour with its palette", "strip/tint"},
    {"disabled parameter", "strip/pan"},
    {"part under a condition the client names", "surround/width"},
    {"mutable part of the same class", "insert/drive"},
};

class Mirror : public RoutedCases<MirrorCase> {};

TEST_P(Mirror, EqualsTheServerAfterSubscribing) {
    RecordingPanel& panel = makePanel("surround");
    const std::string before = clientSide(panel, item().path);
    ASSERT_NE(before, serverSide(item().path)) << "the mirror starts out different";
    connect(panel);
    ASSERT_EQ(panel.getSyncState(), IControlPanel::kSynchronized);
    EXPECT_EQ(clientSide(panel, item().path), serverSide(item().path));
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, Mirror, ::testing::ValuesIn(onBothRoutes(kMirrorCases)), RouteCaseName());

TEST_P(EndToEnd, TheFaderCurveShapesNoValueOnTheWay) {
    RecordingPanel& panel = connectedPanel();
    // 0.5 of 0..3.1623 is far from its fader position: the same plain value arrives.
    EXPECT_NEAR(at(panel, "strip/volume")->getValue().asDouble(), 0.5, 1e-5);
    at(panel, "strip/volume")->setValue(Variant(1.0), true);
    settle();
    EXPECT_NEAR(at(*root, "strip/volume")->getValue().asDouble(), 1.0, 1e-5);
}

/** Empties the model registry when the test ends, however it ends. */
struct ModelRegistryScope {
    ModelRegistryScope() = default;
    ModelRegistryScope(const ModelRegistryScope&) = delete;
    ModelRegistryScope& operator=(const ModelRegistryScope&) = delete;
    ~ModelRegistryScope() { ComponentModelRegistry::instance().removeAll(); }
};

std::string curveNameOf(const IParameter& parameter) {
    const IParamCurve* curve = parameter.getCurve();
    if (!curve) return "no curve";
    return curve->getName() ? curve->getName() : "unnamed curve";
}

struct CurveCase {
    const char* what;
    bool rangeChange; // the server reports a new range ("PR") after the subscription
};

void PrintTo(const CurveCase& entry, std::ostream* out) { *out << entry.what; }

class FaderCurve : public RoutedCases<CurveCase> {};

const CurveCase kCurveCases[] = {{"in the state", false}, {"in a range packet", true}};

TEST_P(FaderCurve, IsNamedByTheServerAndKeptByTheMirror) {
    IParameter* served = at(*root, "strip/volume");
    RecordingPanel& panel = makePanel();
    IParameter* mirrored = at(panel, "strip/volume");
    // A mirror built from the same model has the curve too.
    mirrored->setCurve(adoptRef(ParamCurveRegistry::instance().createCurve("fadercurve")).get());
    connect(panel);
    if (item().rangeChange) {
        served->setMax(Variant(2.0));
        Parameter::castFrom(served)->signalRangeChanged();
        settle();
        ASSERT_NEAR(mirrored->getMax().asDouble(), 2.0, 1e-6);
    }
    EXPECT_EQ(curveNameOf(*served), "fadercurve");
    EXPECT_EQ(curveNameOf(*mirrored), "fadercurve");
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, FaderCurve, ::testing::ValuesIn(onBothRoutes(kCurveCases)),
                         RouteCaseName());

TEST_P(EndToEnd, AMutablePartOfAnotherClassIsRebuiltFromTheModel) {
    const ModelRegistryScope registryScope;
    test::ModelOnDisk onDisk;
    ASSERT_TRUE(onDisk.load(std::string(R"(
  <uc:Parameters><uc:ParamList id="P"><uc:Param id="drive" type="float" min="0" max="1"/>
    <uc:Param id="tone" type="float" min="0" max="1"/></uc:ParamList></uc:Parameters>
  <uc:Templates><uc:Template id=")") +
                            kOtherInsertClass + R"(" paramlist="P"/></uc:Templates>)"));
    onDisk.model->setName("EndToEndModel");
    ComponentModelRegistry::instance().add(*onDisk.model);

    RecordingPanel& panel = connectedPanel();
    ServerComponent* insert = ServerComponent::castFrom(root->findChildNode(String("insert")));
    ASSERT_NE(insert, nullptr);
    insert->setInstanceClassUid(test::uidOf(kOtherInsertClass));
    publish(insert->getParams().addFloat(0, 1, "tone", 2))->setValue(Variant(0.9), false);
    insert->findParameter("drive")->setValue(Variant(0.2), false);
    root->synchronizeGroups();
    settle();

    auto* rebuilt = ZadavuComponent::castFrom(panel.findChildNode(String("insert")));
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(rebuilt->getClassUID(), test::uidOf(kOtherInsertClass));
    EXPECT_EQ(clientSide(panel, "insert/drive"), serverSide("insert/drive"));
    EXPECT_EQ(clientSide(panel, "insert/tone"), serverSide("insert/tone"));
}

// ---- parameter traffic ---------------------------------------------------------------------------------

TEST_P(EndToEnd, AnEditRoundTripHoldsTheEchoOffOnlyOnTheEditingClient) {
    RecordingPanel& editor = connectedPanel();
    RecordingPanel& other = connectedPanel();
    IParameter* mine = at(editor, "strip/volume");
    IParameter* theirs = at(other, "strip/volume");
    IParameter* served = at(*root, "strip/volume");

    mine->beginEdit();
    mine->setValue(Variant(2.0), true);
    mine->endEdit();
    settle();
    EXPECT_NEAR(served->getValue().asDouble(), 2.0, 1e-5);
    EXPECT_NEAR(theirs->getValue().asDouble(), 2.0, 1e-5);
    float deferred = 0.f;
    EXPECT_TRUE(editor.getDeferredValue(mine, deferred)) << "the server's echo waits out the hold-off";

    // The server moves the fader while the editor's hold-off runs.
    clock.advance(500);
    served->setValue(Variant(3.0), true);
    settle();
    EXPECT_NEAR(theirs->getValue().asDouble(), 3.0, 1e-5);
    EXPECT_NEAR(mine->getValue().asDouble(), 2.0, 1e-5);
    ASSERT_TRUE(editor.getDeferredValue(mine, deferred));
    EXPECT_NEAR(deferred, linearValueOf(*served), 1e-6);

    clock.advance(499);
    editor.idle();
    EXPECT_NEAR(mine->getValue().asDouble(), 2.0, 1e-5) << "999 ms after the edit";
    clock.advance(1);
    editor.idle();
    EXPECT_NEAR(mine->getValue().asDouble(), 3.0, 1e-5) << "1000 ms after the edit";
    settle();
    EXPECT_NEAR(served->getValue().asDouble(), 3.0, 1e-5) << "the deferred value is not sent back";
}

TEST_P(EndToEnd, EditPacketsBracketTheEditOnTheServer) {
    RecordingPanel& editor = connectedPanel();
    editor.setSendEditPackets(true);
    auto* strip = dynamic_cast<ServerStrip*>(root->findChildNode(String("strip")));
    ASSERT_NE(strip, nullptr);
    IParameter* mine = at(editor, "strip/volume");
    IParameter* served = at(*root, "strip/volume");

    mine->beginEdit();
    settle();
    EXPECT_TRUE(served->hasFlag(IParameter::kZadavuEdit));
    mine->setValue(Variant(1.5), true);
    mine->endEdit();
    settle();
    EXPECT_FALSE(served->hasFlag(IParameter::kZadavuEdit));
    EXPECT_EQ(strip->edits, (std::vector<std::string>{"begin volume", "end volume"}));
    EXPECT_NEAR(served->getValue().asDouble(), 1.5, 1e-5);
}

struct ServerChangeCase {
    const char* what;
    const char* path;
    std::function<void(IParameter&)> change;
};

void PrintTo(const ServerChangeCase& entry, std::ostream* out) { *out << entry.what; }

void signalRange(IParameter& parameter) { Parameter::castFrom(&parameter)->signalRangeChanged(); }

const ServerChangeCase kServerChanges[] = {
    {"fader value", "strip/volume", [](IParameter& p) { p.setValue(Variant(2.5), true); }},
    {"root fader value", "master", [](IParameter& p) { p.setValue(Variant(0.1), true); }},
    {"text", "strip/label", [](IParameter& p) { p.fromString(String("Bass"), true); }},
    {"colour", "strip/tint",
     [](IParameter& p) { adoptRef(tz::queryInterface<IColorParameter>(&p))->setColor(0xFF00FF00u, true); }},
    {"list selection", "strip/mode", [](IParameter& p) { p.setValue(Variant(2), true); }},
    {"list items", "strip/mode",
     [](IParameter& p) {
         adoptRef(tz::queryInterface<IListParameter>(&p))->addString(String("Max"), -1);
         signalRange(p);
     }},
    {"fader range", "strip/volume",
     [](IParameter& p) {
         p.setMax(Variant(2.0));
         signalRange(p);
     }},
    {"palette", "strip/tint",
     [](IParameter& p) {
         const auto holder = adoptRef(tz::queryInterface<IPaletteHolder>(&p));
         auto* palette = unknown_cast<ColorPalette>(holder->getPalette());
         const std::uint32_t colors[] = {0xFF111111u, 0xFF336699u};
         palette->removeColors(0, -1);
         palette->insertColors(colors, 2, 0);
     }},
    {"disabling", "master", [](IParameter& p) { p.setEnabled(false); }},
    {"enabling", "strip/pan", [](IParameter& p) { p.setEnabled(true); }},
};

class ServerChange : public RoutedCases<ServerChangeCase> {};

TEST_P(ServerChange, ReachesEveryClient) {
    RecordingPanel& first = connectedPanel();
    RecordingPanel& second = connectedPanel();
    const std::string before = serverSide(item().path);
    item().change(*at(*root, item().path));
    ASSERT_NE(serverSide(item().path), before);
    settle();
    EXPECT_EQ(clientSide(first, item().path), serverSide(item().path));
    EXPECT_EQ(clientSide(second, item().path), serverSide(item().path));
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, ServerChange, ::testing::ValuesIn(onBothRoutes(kServerChanges)),
                         RouteCaseName());

TEST_P(EndToEnd, AStoredStateLoadedByOneClientReachesTheServerAndTheOthers) {
    RecordingPanel& loader = connectedPanel();
    RecordingPanel& other = connectedPanel();
    at(loader, "strip/label")->setFlag(IParameter::kStorable, true);
    const std::string pan = serverSide("strip/pan");
    const auto stream = test::streamOf(R"({"strip":{"label":"Stored"}})");
    ASSERT_TRUE(loader.loadFromStream(*stream));
    settle();
    EXPECT_EQ(serverSide("strip/label"), "t=Stored on");
    EXPECT_EQ(clientSide(other, "strip/label"), serverSide("strip/label"));
    EXPECT_EQ(serverSide("strip/pan"), pan) << "a disabled parameter takes nothing from a client's state";
    EXPECT_EQ(clientSide(loader, "strip/volume"), serverSide("strip/volume"));
}

TEST_P(EndToEnd, ClientsWithDifferentOptionsSeeDifferentParts) {
    RecordingPanel& wide = connectedPanel("touch surround");
    RecordingPanel& narrow = connectedPanel("touch");
    ASSERT_EQ(root->getClientTable().getGroups().size(), 2u);
    const std::string unseen = clientSide(narrow, "surround/width");
    EXPECT_EQ(clientSide(wide, "surround/width"), serverSide("surround/width"));
    EXPECT_NE(unseen, serverSide("surround/width"));

    at(*root, "surround/width")->setValue(Variant(0.125), true);
    at(*root, "strip/label")->fromString(String("Both"), true);
    settle();
    EXPECT_EQ(clientSide(wide, "surround/width"), serverSide("surround/width"));
    EXPECT_EQ(clientSide(narrow, "surround/width"), unseen);
    EXPECT_EQ(clientSide(wide, "strip/label"), serverSide("strip/label"));
    EXPECT_EQ(clientSide(narrow, "strip/label"), serverSide("strip/label"));

    // A silent change goes out with the next "Synchronize" of each group, built for that group.
    at(*root, "surround/width")->setValue(Variant(0.5), false);
    root->synchronizeGroups();
    settle();
    EXPECT_EQ(clientSide(wide, "surround/width"), serverSide("surround/width"));
    EXPECT_EQ(clientSide(narrow, "surround/width"), unseen);
    EXPECT_EQ(wide.getSyncState(), IControlPanel::kSynchronized);
}

// ---- time-outs -----------------------------------------------------------------------------------------

struct TimeoutCase {
    const char* what;
    std::int64_t step;    // ms between the server's idle passes
    bool panelIdles;      // the panel runs its idle (and keep-alive) every step
    std::int32_t expired; // "SubscriptionLost" the panel gets in 7500 ms
};

void PrintTo(const TimeoutCase& entry, std::ostream* out) { *out << entry.what; }

const TimeoutCase kTimeouts[] = {
    {"a silent client times out and subscribes again", 1500, false, 1},
    {"keep-alives keep a client", 1500, true, 0},
    {"a stalled server extends every client", 3000, false, 0},
};

class Timeout : public RoutedCases<TimeoutCase> {};

TEST_P(Timeout, AfterSixSecondsOfSilence) {
    RecordingPanel& panel = connectedPanel();
    root->checkClientTimeouts(); // the first pass only records the time
    for (std::int64_t elapsed = 0; elapsed < 7500; elapsed += item().step) {
        clock.advance(item().step);
        if (item().panelIdles) panel.idle();
        settle();
        root->onIdle();
        settle();
    }
    EXPECT_EQ(panel.count("SubscriptionLost"), item().expired);
    EXPECT_EQ(panel.count("Synchronize"), 1 + item().expired);
    EXPECT_EQ(panel.getSyncState(), IControlPanel::kSynchronized);
    expectOnlyClient(panel);
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, Timeout, ::testing::ValuesIn(onBothRoutes(kTimeouts)), RouteCaseName());

TEST_P(EndToEnd, AfterATimeOutTheNewSubscriptionBringsWhatChangedMeanwhile) {
    RecordingPanel& panel = connectedPanel();
    root->checkClientTimeouts();
    for (std::int32_t pass = 0; pass < 4; ++pass) {
        clock.advance(1500);
        root->onIdle();
    }
    ASSERT_EQ(root->getClientTable().countClients(), 0);
    // Nobody is subscribed: this reaches the panel only with its next "Synchronize".
    at(*root, "strip/label")->fromString(String("Meanwhile"), true);
    panel.events.clear();
    settle();
    EXPECT_EQ(panel.events, (std::vector<std::string>{"SubscriptionLost", "state 1", "Synchronize", "state 2",
                                                      "SubscriptionReply"}));
    EXPECT_EQ(clientSide(panel, "strip/label"), serverSide("strip/label"));
    EXPECT_EQ(root->getClientTable().countClients(), 1);
}

// ---- refusal, transport errors, disconnecting ----------------------------------------------------------

class Refused : public EndToEnd {
protected:
    ObjectRef<ServerRootComponent> makeRoot() override { return makeRef<RefusingRoot>(); }
};

INSTANTIATE_TEST_SUITE_P(Routes, Refused, ::testing::ValuesIn(kBothRoutes), RouteCaseName());

TEST_P(Refused, APanelThatIsRefusedFailsAndGetsNoState) {
    RecordingPanel& panel = makePanel();
    const std::string before = clientSide(panel, "strip/label");
    connect(panel);
    EXPECT_EQ(panel.events, (std::vector<std::string>{"state 1", "SubscriptionReply", "state 3"}));
    EXPECT_EQ(panel.getSyncState(), IControlPanel::kFailed);
    EXPECT_EQ(clientSide(panel, "strip/label"), before);
    EXPECT_EQ(root->getClientTable().countClients(), 0);
    at(*root, "strip/label")->fromString(String("Private"), true);
    settle();
    EXPECT_EQ(clientSide(panel, "strip/label"), before);
}

TEST_P(EndToEnd, ALostLinkSubscribesAgainWhileTheServerRuns) {
    RecordingPanel& panel = connectedPanel();
    panel.events.clear();
    UCGetNetworkManager()->simulateErrors();
    EXPECT_EQ(forwardErrors(panel, errorPort, 1), std::vector<std::int32_t>{kTrunnelErrorLinkLost});
    EXPECT_EQ(panel.events, (std::vector<std::string>{"link lost", "state 1", "Synchronize", "state 2",
                                                      "SubscriptionReply"}));
    EXPECT_EQ(root->getClientTable().countClients(), 1);
}

TEST_P(EndToEnd, AStoppedServerLosesTheLinkAndTheServerBackTakesThePanelAgain) {
    RecordingPanel& panel = connectedPanel();
    const std::int32_t stoppedId = root->getServerId();
    const ObjectRef<ServerDescription> stoppedEntry = entry;
    const std::uint16_t stoppedPort = errorPort;
    panel.events.clear();
    stopServer();
    if (!overTcp()) {
        // The panel subscribes again at once; the route then finds no server under that id.
        EXPECT_EQ(forwardErrors(panel, stoppedPort, 2),
                  (std::vector<std::int32_t>{kTrunnelErrorLinkLost, kTrunnelErrorRefused}));
        EXPECT_EQ(panel.events, (std::vector<std::string>{"link lost", "state 1", "state 3"}));
        EXPECT_TRUE(
            reports->contains("packet 'JM' for unknown endpoint " + std::to_string(stoppedId) + " dropped"))
            << "the new Subscribe went out";
    } else {
        // The serving process still accepts links: the new link connects and the Subscribe finds no
        // server there, so the panel waits (only a withdrawal by discovery would tell it more).
        EXPECT_EQ(forwardErrors(panel, stoppedPort, 1), std::vector<std::int32_t>{kTrunnelErrorLinkLost});
        EXPECT_EQ(panel.events, (std::vector<std::string>{"link lost", "state 1"}));
    }
    EXPECT_EQ(panel.getServerId(), stoppedEntry->getServerId());
    EXPECT_TRUE(panel.isSubscribed());

    at(*root, "strip/label")->fromString(String("Restarted"), false);
    start();
    ASSERT_NE(root->getServerId(), stoppedId) << "ids are never reused";
    connect(panel);
    EXPECT_EQ(panel.getSyncState(), IControlPanel::kSynchronized);
    EXPECT_EQ(clientSide(panel, "strip/label"), serverSide("strip/label"));
}

TEST_P(EndToEnd, SubscribingToAServerThatIsNotRunningFails) {
    const ObjectRef<ServerDescription> stoppedEntry = entry;
    const std::uint16_t stoppedPort = errorPort;
    stopServer();
    trunnelWaitForReportsForTesting();
    errors.take();
    RecordingPanel& panel = makePanel();
    ASSERT_EQ(panel.setDevice(stoppedEntry->asUnknown()), kResultOk);
    settle();
    if (!overTcp()) {
        EXPECT_EQ(forwardErrors(panel, stoppedPort, 1), std::vector<std::int32_t>{kTrunnelErrorRefused});
        EXPECT_EQ(panel.getSyncState(), IControlPanel::kFailed);
    } else {
        // An entry kept after its server stopped: the serving process still accepts the link and drops
        // the Subscribe, so nothing refuses it.
        EXPECT_EQ(forwardErrors(panel, stoppedPort, 0), std::vector<std::int32_t>{});
        EXPECT_EQ(panel.getSyncState(), IControlPanel::kSubscribing);
    }
    EXPECT_TRUE(panel.isSubscribed()) << "the subscription is left as it was";
}

TEST_P(EndToEnd, DisconnectWithoutUnsubscribingLeavesTheServerToTimeTheClientOut) {
    RecordingPanel& panel = connectedPanel();
    ASSERT_EQ(panel.disconnect(false), kResultOk);
    settle();
    EXPECT_EQ(panel.getSyncState(), IControlPanel::kNotConnected);
    EXPECT_EQ(panel.getServerId(), 0);
    EXPECT_EQ(root->getClientTable().countClients(), 1) << "no Unsubscribe went out";

    // Disconnected, the panel sends no keep-alive: the server drops it after its time-out.
    root->checkClientTimeouts();
    for (std::int32_t pass = 0; pass < 4; ++pass) {
        clock.advance(1500);
        panel.idle();
        settle();
        root->onIdle();
    }
    panel.events.clear();
    settle();
    EXPECT_EQ(root->getClientTable().countClients(), 0);
    EXPECT_TRUE(panel.events.empty()) << "a panel that left takes nothing from its former server";
}

TEST_P(EndToEnd, DisconnectWithUnsubscribingFreesTheRecordAtOnce) {
    RecordingPanel& panel = connectedPanel();
    RecordingPanel& other = connectedPanel();
    ASSERT_EQ(panel.disconnect(true), kResultOk);
    settle();
    expectOnlyClient(other);
}

struct ReconnectCase {
    const char* what;
    bool unsubscribe;
};

void PrintTo(const ReconnectCase& entry, std::ostream* out) { *out << entry.what; }

class Reconnect : public RoutedCases<ReconnectCase> {};

const ReconnectCase kReconnects[] = {{"after unsubscribing", true}, {"without unsubscribing", false}};

TEST_P(Reconnect, AfterDisconnectingTakesTheStateAgain) {
    RecordingPanel& panel = connectedPanel();
    ASSERT_EQ(panel.disconnect(item().unsubscribe), kResultOk);
    settle();
    at(*root, "strip/label")->fromString(String("Later"), false);
    connect(panel);
    EXPECT_EQ(panel.getSyncState(), IControlPanel::kSynchronized);
    EXPECT_EQ(clientSide(panel, "strip/label"), serverSide("strip/label"));
    expectOnlyClient(panel);
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, Reconnect, ::testing::ValuesIn(onBothRoutes(kReconnects)),
                         RouteCaseName());

// ---- menus and method calls ----------------------------------------------------------------------------

TEST_P(EndToEnd, TheServersListMenuIsShownAndItsEntrySelectsOnEveryClient) {
    RecordingPanel& panel = connectedPanel();
    RecordingPanel& other = connectedPanel();
    IParameter* mode = at(panel, "strip/mode");
    const auto observer = makeRef<test::MenuObserver>();
    addObserver(mode, observer.get());

    ASSERT_TRUE(panel.sendMenuRequest(mode));
    settle();
    ASSERT_EQ(observer->menus.size(), 1u);
    IMenu* menu = observer->menus[0].get();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->countItems(), 3);
    EXPECT_STREQ(menu->getItem(0)->getTitle(), "Low");
    EXPECT_STREQ(menu->getItem(2)->getTitle(), "High");

    EXPECT_TRUE(menu->runItem(menu->getItem(2)));
    settle();
    EXPECT_EQ(at(*root, "strip/mode")->getValue().asInt(), 2);
    EXPECT_EQ(clientSide(panel, "strip/mode"), serverSide("strip/mode"));
    EXPECT_EQ(clientSide(other, "strip/mode"), serverSide("strip/mode"));
    removeObserver(mode, observer.get());
}

/** An "InvokeMethod" for the strip with a pending call waiting for its answer. */
ObjectRef<PendingCall> callProbe(RecordingPanel& panel, std::int32_t a, std::int32_t b) {
    ObjectRef<PendingCall> call =
        PendingCallRegistry::instance().addCall(panel.getLocalId(), panel.getServerId());
    EXPECT_TRUE(call);
    if (!call) return call;
    MessageAttributes message("InvokeMethod");
    Attributes::setStringValue(message, "url", "strip");
    Attributes::setStringValue(message, "method", "probe");
    Attributes::setInt64Value(message, "argc", 2);
    Attributes::setInt64Value(message, "arg0", a);
    Attributes::setInt64Value(message, "arg1", b);
    Attributes::setInt64Value(message, "callid", call->getCallId());
    EXPECT_TRUE(panel.sendMessage(message, PacketCode::kJsonMessage));
    return call;
}

TEST_P(EndToEnd, AMethodCallIsAnsweredThroughThePendingCalls) {
    RecordingPanel& panel = connectedPanel();
    const ObjectRef<PendingCall> call = callProbe(panel, 40, 2);
    ASSERT_TRUE(call);
    EXPECT_EQ(call->getState(), IAsyncOperation::kStarted);
    settle();
    EXPECT_EQ(call->getState(), IAsyncOperation::kCompleted);
    EXPECT_EQ(call->peekResult().asInt(), 42);
    EXPECT_FALSE(PendingCallRegistry::instance().isCallIdInUse(call->getCallId()));
}

TEST_P(EndToEnd, ALostSubscriptionCancelsTheCallsStillWaiting) {
    RecordingPanel& panel = connectedPanel();
    const ObjectRef<PendingCall> call = callProbe(panel, 1, 2);
    ASSERT_TRUE(call);
    // The link goes before the answer is delivered: the answer finds no call any more.
    UCGetNetworkManager()->simulateErrors();
    EXPECT_EQ(forwardErrors(panel, errorPort, 1), std::vector<std::int32_t>{kTrunnelErrorLinkLost});
    EXPECT_EQ(call->getState(), IAsyncOperation::kCancelled);
    EXPECT_EQ(panel.getSyncState(), IControlPanel::kSynchronized);
}

} // namespace
} // namespace tz
