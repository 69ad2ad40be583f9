// A real server root and control panels on the in-process route: subscription and synchronisation,
// parameter traffic both ways with the hold-off of the editing client, time-outs, refusal, transport errors,
// menus and method calls, and clients that see different parts of the tree.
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
#include "platform/base/Async.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/commands/Menu.h"
#include "platform/system/SignalHandler.h"
#include "platform/system/testing/FakeClock.h"
#include "platform/trunnel/NetworkManager.h"
#include "zadavu/builder/testing/BuilderTesting.h"
#include "zadavu/client/ClientSync.h"
#include "zadavu/client/ControlPanel.h"
#include "zadavu/core/ParameterPacketIO.h"
#include "zadavu/model/ComponentModel.h"
#include "zadavu/network/ServerDescription.h"
#include "zadavu/protocol/MessageAttributes.h"
#include "zadavu/protocol/PendingCall.h"
#include "zadavu/server/ServerComponent.h"
#include "zadavu/server/ServerRootComponent.h"
#include "zadavu/server/testing/TestServer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace tz {
namespace {

constexpr const char* kInsertClass = "{6F2A9C10-4B7E-4D21-9E3A-5C0D7B1E0001}";
constexpr const char* kOtherInsertClass = "{6F2A9C10-4B7E-4D21-9E3A-5C0D7B1E0002}";

UID uidOf(const char* text) {
    UID uid;
    EXPECT_TRUE(uid.fromCString(text));
    return uid;
}

/** Delivers the packets and the posted signals until both are quiet (bounded). */
void pumpAll() {
    for (std::int32_t round = 0; round < 16; ++round) {
        test::deliverPackets();
        ZorvGetSignalHandler().pump();
        if (trunnelQueuedPacketCount() == 0) break;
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
    insert->setInstanceClassUid(uidOf(kInsertClass));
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

/** A panel that writes down the messages it handles and the states it takes, in order. */
class RecordingPanel : public ControlPanel {
public:
    void onSynchronize(MessageAttributes& message) override {
        events.emplace_back("Synchronize");
        ControlPanel::onSynchronize(message);
    }
    void onSubscriptionReply(MessageAttributes& message) override {
        events.emplace_back("SubscriptionReply");
        ControlPanel::onSubscriptionReply(message);
    }
    void onSubscriptionLost(MessageAttributes* message) override {
        events.emplace_back(message ? "SubscriptionLost" : "link lost");
        ControlPanel::onSubscriptionLost(message);
    }
    void setSyncState(std::int32_t state) override {
        if (state != getSyncState()) events.push_back("state " + std::to_string(state));
        ControlPanel::setSyncState(state);
    }
    std::int32_t count(const std::string& event) const {
        std::int32_t found = 0;
        for (const std::string& kept : events)
            if (kept == event) ++found;
        return found;
    }
    std::vector<std::string> events;
};

/** Error reports of the transport, kept until the test hands them on as a control-panel item would. */
class ErrorLog : public ITrunnelErrorHandler {
public:
    struct Report {
        std::int32_t code;
        std::uint16_t port;
    };
    void reportError(const TrunnelErrorRecord* record) override {
        const std::lock_guard lock(mutex);
        reports.push_back({record->code, record->port});
    }
    std::vector<Report> take() {
        const std::lock_guard lock(mutex);
        return std::exchange(reports, {});
    }

private:
    std::mutex mutex;
    std::vector<Report> reports;
};

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%g", std::round(value * 10000) / 10000);
    return text;
}

std::string hexColor(std::uint32_t color) {
    char text[16];
    std::snprintf(text, sizeof(text), "%08X", color);
    return text;
}

/** A parameter as both sides must agree on it: value, range, curve, items or palette, enabled state. */
std::string describe(IParameter& parameter) {
    std::ostringstream out;
    switch (parameter.getType()) {
    case IParameter::kStringType: {
        String text;
        parameter.getString(text);
        out << "t=" << text.toUTF8();
        break;
    }
    case IParameter::kColorType: {
        out << "c=" << hexColor(packetColorOf(parameter));
        const auto holder = adoptRef(tz::queryInterface<IPaletteHolder>(&parameter));
        if (const auto palette =
                adoptRef(tz::queryInterface<IColorPalette>(holder ? holder->getPalette() : nullptr))) {
            out << " palette=";
            for (std::int32_t i = 0; i < palette->countColors(); ++i) {
                std::uint32_t entry = 0;
                palette->getColorAt(entry, i);
                out << (i ? "," : "") << hexColor(entry);
            }
        }
        break;
    }
    case IParameter::kListType: {
        out << "v=" << parameter.getValue().asInt() << " items=";
        for (const std::string& item : listItemTextsOf(parameter))
            out << item << "|";
        break;
    }
    default: {
        const IParamCurve* curve = parameter.getCurve();
        const IFormatter* formatter = parameter.getFormatter();
        out << "v=" << number(parameter.getValue().asDouble())
            << " min=" << number(parameter.getMin().asDouble())
            << " max=" << number(parameter.getMax().asDouble())
            << " def=" << number(parameter.getDefault().asDouble())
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
    const auto palette = adoptRef(new ColorListPalette({0xFF000000u, 0xFFFF0000u, 0xFF336699u}));
    adoptRef(tz::queryInterface<IPaletteHolder>(tint))->setPalette(palette.get());
    IParameter* pan = root.findParameterByPath(String("strip/pan"));
    pan->setValue(Variant(0.5), false);
    pan->setEnabled(false);
    root.findParameterByPath(String("surround/width"))->setValue(Variant(0.75), false);
    root.findParameterByPath(String("insert/drive"))->setValue(Variant(0.4), false);
}

/** A server root with the shared tree on the route, and the panels that connect to it. */
class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        trunnelResetForTesting();
        reports = std::make_unique<test::ReportLines>(); // after the reset, which restores the default
        registerFaderCurves();
        ASSERT_TRUE(adoptRef(ParamCurveRegistry::instance().createCurve("fadercurve")));
        UCGetNetworkManager()->setErrorHandler(&errors);
        root = makeRoot();
        buildTree<ServerComponent, ServerStrip>(*root);
        fillServerValues(*root);
        root->updateConditions();
        start();
    }
    void TearDown() override {
        for (auto& panel : panels)
            panel->disconnect(true);
        pumpAll();
        panels.clear();
        server.reset();
        UCGetNetworkManager()->removeErrorHandler(&errors);
        reports.reset();
        trunnelResetForTesting();
    }

    virtual ObjectRef<ServerRootComponent> makeRoot() { return adoptRef(new ServerRootComponent); }

    void start() {
        server = std::make_unique<test::RunningServer>(*root);
        ASSERT_TRUE(server->isStarted());
    }

    /** A panel with the mirror of the tree and the given options (not connected). */
    RecordingPanel& makePanel(const char* options = "") {
        auto panel = adoptRef(new RecordingPanel);
        buildTree<ZadavuComponent>(*panel);
        // A list the server's items must replace.
        adoptRef(tz::queryInterface<IListParameter>(panel->findParameterByPath(String("strip/mode"))))
            ->addString(String("?"), -1);
        panel->setClientOptions(options);
        panels.push_back(panel);
        return *panel;
    }
    /** Hands the panel the server's entry, as a control-panel item does, and delivers everything. */
    void connect(RecordingPanel& panel) {
        const auto entry = adoptRef(new ServerDescription);
        entry->setServerId(root->getServerId());
        entry->setName(String("Studio"));
        ASSERT_EQ(panel.setDevice(entry->asUnknown()), kResultOk);
        pumpAll();
    }
    RecordingPanel& connectedPanel(const char* options = "") {
        RecordingPanel& panel = makePanel(options);
        connect(panel);
        return panel;
    }
    /** Passes the transport's error reports about port to the panel, as its item would, until no more
        come; answers the codes passed on. */
    std::vector<std::int32_t> forwardErrors(RecordingPanel& panel, std::int32_t serverId) {
        std::vector<std::int32_t> codes;
        for (std::int32_t round = 0; round < 8; ++round) {
            trunnelWaitForTransport();
            const std::vector<ErrorLog::Report> reports = errors.take();
            if (reports.empty()) break;
            for (const ErrorLog::Report& report : reports) {
                if (report.port != static_cast<std::uint16_t>(serverId)) continue;
                codes.push_back(report.code);
                panel.onNetworkError(report.code);
                pumpAll();
            }
        }
        return codes;
    }

    static IParameter* at(UniversalComponent& tree, const char* path) {
        IParameter* parameter = tree.findParameterByPath(String(path));
        EXPECT_NE(parameter, nullptr) << path;
        return parameter;
    }
    /** The parameter of both sides at path, described. */
    std::string serverSide(const char* path) { return describe(*at(*root, path)); }
    static std::string clientSide(RecordingPanel& panel, const char* path) {
        return describe(*at(panel, path));
    }

    FakeClock clock; // before everything that reads the ticks
    ErrorLog errors;
    ObjectRef<ServerRootComponent> root;
    std::unique_ptr<test::RunningServer> server;
    std::vector<ObjectRef<RecordingPanel>> panels;
    std::unique_ptr<test::ReportLines> reports;
};

// ---- subscription and synchronisation -----------------------------------------------------------------

TEST_F(EndToEnd, SynchronizeArrivesBeforeTheReplyAndThePanelIsSynchronized) {
    RecordingPanel& panel = connectedPanel();
    EXPECT_EQ(panel.events,
              (std::vector<std::string>{"state 1", "Synchronize", "state 2", "SubscriptionReply"}));
    EXPECT_EQ(panel.getSyncState(), IControlPanel::kSynchronized);
    ASSERT_EQ(root->countClients(), 1);
    EXPECT_EQ(root->getClient(0)->clientId, panel.getLocalId());
    EXPECT_EQ(root->getClient(0)->encoding, PacketCode::kZippedJsonMessage);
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

class Mirror : public EndToEnd, public ::testing::WithParamInterface<MirrorCase> {};

TEST_P(Mirror, EqualsTheServerAfterSubscribing) {
    RecordingPanel& panel = makePanel("surround");
    const std::string before = clientSide(panel, GetParam().path);
    ASSERT_NE(before, serverSide(GetParam().path)) << "the mirror starts out different";
    connect(panel);
    ASSERT_EQ(panel.getSyncState(), IControlPanel::kSynchronized);
    EXPECT_EQ(clientSide(panel, GetParam().path), serverSide(GetParam().path));
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, Mirror, ::testing::ValuesIn(kMirrorCases), test::CaseName());

TEST_F(EndToEnd, TheFaderCurveShapesNoValueOnTheWay) {
    RecordingPanel& panel = connectedPanel();
    // 0.5 of 0..3.1623 is far from its fader position: the same plain value arrives.
    EXPECT_NEAR(at(panel, "strip/volume")->getValue().asDouble(), 0.5, 1e-5);
    at(panel, "strip/volume")->setValue(Variant(1.0), true);
    pumpAll();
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

class FaderCurve : public EndToEnd, public ::testing::WithParamInterface<CurveCase> {};

TEST_P(FaderCurve, IsNamedByTheServerAndKeptByTheMirror) {
    IParameter* served = at(*root, "strip/volume");
    RecordingPanel& panel = makePanel();
    IParameter* mirrored = at(panel, "strip/volume");
    // A mirror built from the same model has the curve too.
    mirrored->setCurve(adoptRef(ParamCurveRegistry::instance().createCurve("fadercurve")).get());
    connect(panel);
    if (GetParam().rangeChange) {
        served->setMax(Variant(2.0));
        Parameter::castFrom(served)->signalRangeChanged();
        pumpAll();
        ASSERT_NEAR(mirrored->getMax().asDouble(), 2.0, 1e-6);
    }
    EXPECT_EQ(curveNameOf(*served), "fadercurve");
    EXPECT_EQ(curveNameOf(*mirrored), "fadercurve");
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, FaderCurve,
                         ::testing::Values(CurveCase{"in the state", false},
                                           CurveCase{"in a range packet", true}),
                         test::CaseName());

TEST_F(EndToEnd, AMutablePartOfAnotherClassIsRebuiltFromTheModel) {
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
    insert->setInstanceClassUid(uidOf(kOtherInsertClass));
    publish(insert->getParams().addFloat(0, 1, "tone", 2))->setValue(Variant(0.9), false);
    insert->findParameter("drive")->setValue(Variant(0.2), false);
    root->synchronizeGroups();
    pumpAll();

    auto* rebuilt = ZadavuComponent::castFrom(panel.findChildNode(String("insert")));
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(rebuilt->getClassUID(), uidOf(kOtherInsertClass));
    EXPECT_EQ(clientSide(panel, "insert/drive"), serverSide("insert/drive"));
    EXPECT_EQ(clientSide(panel, "insert/tone"), serverSide("insert/tone"));
}

// ---- parameter traffic ---------------------------------------------------------------------------------

TEST_F(EndToEnd, AnEditRoundTripHoldsTheEchoOffOnlyOnTheEditingClient) {
    RecordingPanel& editor = connectedPanel();
    RecordingPanel& other = connectedPanel();
    IParameter* mine = at(editor, "strip/volume");
    IParameter* theirs = at(other, "strip/volume");
    IParameter* served = at(*root, "strip/volume");

    mine->beginEdit();
    mine->setValue(Variant(2.0), true);
    mine->endEdit();
    pumpAll();
    EXPECT_NEAR(served->getValue().asDouble(), 2.0, 1e-5);
    EXPECT_NEAR(theirs->getValue().asDouble(), 2.0, 1e-5);
    float deferred = 0.f;
    EXPECT_TRUE(editor.getDeferredValue(mine, deferred)) << "the server's echo waits out the hold-off";

    // The server moves the fader while the editor's hold-off runs.
    clock.advance(500);
    served->setValue(Variant(3.0), true);
    pumpAll();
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
    pumpAll();
    EXPECT_NEAR(served->getValue().asDouble(), 3.0, 1e-5) << "the deferred value is not sent back";
}

TEST_F(EndToEnd, EditPacketsBracketTheEditOnTheServer) {
    RecordingPanel& editor = connectedPanel();
    editor.setSendEditPackets(true);
    auto* strip = dynamic_cast<ServerStrip*>(root->findChildNode(String("strip")));
    ASSERT_NE(strip, nullptr);
    IParameter* mine = at(editor, "strip/volume");
    IParameter* served = at(*root, "strip/volume");

    mine->beginEdit();
    pumpAll();
    EXPECT_TRUE(served->hasFlag(IParameter::kZadavuEdit));
    mine->setValue(Variant(1.5), true);
    mine->endEdit();
    pumpAll();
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
         unknown_cast<ColorListPalette>(holder->getPalette())->setColors({0xFF111111u, 0xFF336699u});
     }},
    {"disabling", "master", [](IParameter& p) { p.setEnabled(false); }},
    {"enabling", "strip/pan", [](IParameter& p) { p.setEnabled(true); }},
};

class ServerChange : public EndToEnd, public ::testing::WithParamInterface<ServerChangeCase> {};

TEST_P(ServerChange, ReachesEveryClient) {
    RecordingPanel& first = connectedPanel();
    RecordingPanel& second = connectedPanel();
    const std::string before = serverSide(GetParam().path);
    GetParam().change(*at(*root, GetParam().path));
    ASSERT_NE(serverSide(GetParam().path), before);
    pumpAll();
    EXPECT_EQ(clientSide(first, GetParam().path), serverSide(GetParam().path));
    EXPECT_EQ(clientSide(second, GetParam().path), serverSide(GetParam().path));
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, ServerChange, ::testing::ValuesIn(kServerChanges), test::CaseName());

TEST_F(EndToEnd, AStoredStateLoadedByOneClientReachesTheServerAndTheOthers) {
    RecordingPanel& loader = connectedPanel();
    RecordingPanel& other = connectedPanel();
    at(loader, "strip/label")->setFlag(IParameter::kStorable, true);
    const std::string pan = serverSide("strip/pan");
    const auto stream = test::streamOf(R"({"strip":{"label":"Stored"}})");
    ASSERT_TRUE(loader.loadFromStream(*stream));
    pumpAll();
    EXPECT_EQ(serverSide("strip/label"), "t=Stored on");
    EXPECT_EQ(clientSide(other, "strip/label"), serverSide("strip/label"));
    EXPECT_EQ(serverSide("strip/pan"), pan) << "a disabled parameter takes nothing from a client's state";
    EXPECT_EQ(clientSide(loader, "strip/volume"), serverSide("strip/volume"));
}

TEST_F(EndToEnd, ClientsWithDifferentOptionsSeeDifferentParts) {
    RecordingPanel& wide = connectedPanel("touch surround");
    RecordingPanel& narrow = connectedPanel("touch");
    ASSERT_EQ(root->getGroups().size(), 2u);
    const std::string unseen = clientSide(narrow, "surround/width");
    EXPECT_EQ(clientSide(wide, "surround/width"), serverSide("surround/width"));
    EXPECT_NE(unseen, serverSide("surround/width"));

    at(*root, "surround/width")->setValue(Variant(0.125), true);
    at(*root, "strip/label")->fromString(String("Both"), true);
    pumpAll();
    EXPECT_EQ(clientSide(wide, "surround/width"), serverSide("surround/width"));
    EXPECT_EQ(clientSide(narrow, "surround/width"), unseen);
    EXPECT_EQ(clientSide(wide, "strip/label"), serverSide("strip/label"));
    EXPECT_EQ(clientSide(narrow, "strip/label"), serverSide("strip/label"));

    // A silent change goes out with the next "Synchronize" of each group, built for that group.
    at(*root, "surround/width")->setValue(Variant(0.5), false);
    root->synchronizeGroups();
    pumpAll();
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

class Timeout : public EndToEnd, public ::testing::WithParamInterface<TimeoutCase> {};

TEST_P(Timeout, AfterSixSecondsOfSilence) {
    RecordingPanel& panel = connectedPanel();
    root->checkClientTimeouts(); // the first pass only records the time
    for (std::int64_t elapsed = 0; elapsed < 7500; elapsed += GetParam().step) {
        clock.advance(GetParam().step);
        if (GetParam().panelIdles) panel.idle();
        pumpAll();
        root->onIdle();
        pumpAll();
    }
    EXPECT_EQ(panel.count("SubscriptionLost"), GetParam().expired);
    EXPECT_EQ(panel.count("Synchronize"), 1 + GetParam().expired);
    EXPECT_EQ(panel.getSyncState(), IControlPanel::kSynchronized);
    ASSERT_EQ(root->countClients(), 1);
    EXPECT_EQ(root->getClient(0)->clientId, panel.getLocalId());
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, Timeout, ::testing::ValuesIn(kTimeouts), test::CaseName());

TEST_F(EndToEnd, AfterATimeOutTheNewSubscriptionBringsWhatChangedMeanwhile) {
    RecordingPanel& panel = connectedPanel();
    root->checkClientTimeouts();
    for (std::int32_t pass = 0; pass < 4; ++pass) {
        clock.advance(1500);
        root->onIdle();
    }
    ASSERT_EQ(root->countClients(), 0);
    // Nobody is subscribed: this reaches the panel only with its next "Synchronize".
    at(*root, "strip/label")->fromString(String("Meanwhile"), true);
    panel.events.clear();
    pumpAll();
    EXPECT_EQ(panel.events, (std::vector<std::string>{"SubscriptionLost", "state 1", "Synchronize", "state 2",
                                                      "SubscriptionReply"}));
    EXPECT_EQ(clientSide(panel, "strip/label"), serverSide("strip/label"));
    EXPECT_EQ(root->countClients(), 1);
}

// ---- refusal, transport errors, disconnecting ----------------------------------------------------------

class Refused : public EndToEnd {
protected:
    ObjectRef<ServerRootComponent> makeRoot() override {
        return adoptRef<ServerRootComponent>(new RefusingRoot);
    }
};

TEST_F(Refused, APanelThatIsRefusedFailsAndGetsNoState) {
    RecordingPanel& panel = makePanel();
    const std::string before = clientSide(panel, "strip/label");
    connect(panel);
    EXPECT_EQ(panel.events, (std::vector<std::string>{"state 1", "SubscriptionReply", "state 3"}));
    EXPECT_EQ(panel.getSyncState(), IControlPanel::kFailed);
    EXPECT_EQ(clientSide(panel, "strip/label"), before);
    EXPECT_EQ(root->countClients(), 0);
    at(*root, "strip/label")->fromString(String("Private"), true);
    pumpAll();
    EXPECT_EQ(clientSide(panel, "strip/label"), before);
}

TEST_F(EndToEnd, ALostLinkSubscribesAgainWhileTheServerRuns) {
    RecordingPanel& panel = connectedPanel();
    panel.events.clear();
    UCGetNetworkManager()->simulateErrors();
    EXPECT_EQ(forwardErrors(panel, root->getServerId()), std::vector<std::int32_t>{kTrunnelErrorLinkLost});
    EXPECT_EQ(panel.events, (std::vector<std::string>{"link lost", "state 1", "Synchronize", "state 2",
                                                      "SubscriptionReply"}));
    EXPECT_EQ(root->countClients(), 1);
}

TEST_F(EndToEnd, AStoppedServerLosesTheLinkAndTheServerBackTakesThePanelAgain) {
    RecordingPanel& panel = connectedPanel();
    const std::int32_t stoppedId = root->getServerId();
    panel.events.clear();
    server.reset();
    // The panel subscribes again at once; the route then finds no server under that id.
    EXPECT_EQ(forwardErrors(panel, stoppedId),
              (std::vector<std::int32_t>{kTrunnelErrorLinkLost, kTrunnelErrorRefused}));
    EXPECT_EQ(panel.events, (std::vector<std::string>{"link lost", "state 1", "state 3"}));
    EXPECT_TRUE(
        reports->contains("packet 'JM' for unknown endpoint " + std::to_string(stoppedId) + " dropped"))
        << "the new Subscribe went out";
    EXPECT_EQ(panel.getServerId(), stoppedId);
    EXPECT_TRUE(panel.isSubscribed());

    at(*root, "strip/label")->fromString(String("Restarted"), false);
    start();
    ASSERT_NE(root->getServerId(), stoppedId) << "ids are never reused";
    connect(panel);
    EXPECT_EQ(panel.getSyncState(), IControlPanel::kSynchronized);
    EXPECT_EQ(clientSide(panel, "strip/label"), serverSide("strip/label"));
}

TEST_F(EndToEnd, SubscribingToAServerThatIsNotRunningFails) {
    const std::int32_t runningId = root->getServerId();
    server.reset();
    trunnelWaitForTransport();
    errors.take();
    RecordingPanel& panel = makePanel();
    const auto entry = adoptRef(new ServerDescription);
    entry->setServerId(runningId);
    ASSERT_EQ(panel.setDevice(entry->asUnknown()), kResultOk);
    pumpAll();
    EXPECT_EQ(forwardErrors(panel, runningId), std::vector<std::int32_t>{kTrunnelErrorRefused});
    EXPECT_EQ(panel.getSyncState(), IControlPanel::kFailed);
    EXPECT_TRUE(panel.isSubscribed()) << "the subscription is left as it was";
}

TEST_F(EndToEnd, DisconnectWithoutUnsubscribingLeavesTheServerToTimeTheClientOut) {
    RecordingPanel& panel = connectedPanel();
    ASSERT_EQ(panel.disconnect(false), kResultOk);
    pumpAll();
    EXPECT_EQ(panel.getSyncState(), IControlPanel::kNotConnected);
    EXPECT_EQ(panel.getServerId(), 0);
    EXPECT_EQ(root->countClients(), 1) << "no Unsubscribe went out";

    // Disconnected, the panel sends no keep-alive: the server drops it after its time-out.
    root->checkClientTimeouts();
    for (std::int32_t pass = 0; pass < 4; ++pass) {
        clock.advance(1500);
        panel.idle();
        pumpAll();
        root->onIdle();
    }
    panel.events.clear();
    pumpAll();
    EXPECT_EQ(root->countClients(), 0);
    // The old server's word no longer reaches a disconnected panel.
    EXPECT_TRUE(panel.events.empty());
    EXPECT_EQ(panel.getSyncState(), IControlPanel::kNotConnected);
}

TEST_F(EndToEnd, DisconnectWithUnsubscribingFreesTheRecordAtOnce) {
    RecordingPanel& panel = connectedPanel();
    RecordingPanel& other = connectedPanel();
    ASSERT_EQ(panel.disconnect(true), kResultOk);
    pumpAll();
    ASSERT_EQ(root->countClients(), 1);
    EXPECT_EQ(root->getClient(0)->clientId, other.getLocalId());
}

struct ReconnectCase {
    const char* what;
    bool unsubscribe;
};

void PrintTo(const ReconnectCase& entry, std::ostream* out) { *out << entry.what; }

class Reconnect : public EndToEnd, public ::testing::WithParamInterface<ReconnectCase> {};

TEST_P(Reconnect, AfterDisconnectingTakesTheStateAgain) {
    RecordingPanel& panel = connectedPanel();
    ASSERT_EQ(panel.disconnect(GetParam().unsubscribe), kResultOk);
    pumpAll();
    at(*root, "strip/label")->fromString(String("Later"), false);
    connect(panel);
    EXPECT_EQ(panel.getSyncState(), IControlPanel::kSynchronized);
    EXPECT_EQ(clientSide(panel, "strip/label"), serverSide("strip/label"));
    ASSERT_EQ(root->countClients(), 1);
    EXPECT_EQ(root->getClient(0)->clientId, panel.getLocalId());
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, Reconnect,
                         ::testing::Values(ReconnectCase{"after unsubscribing", true},
                                           ReconnectCase{"without unsubscribing", false}),
                         test::CaseName());

// ---- menus and method calls ----------------------------------------------------------------------------

/** Keeps the menus the parameter's observers are given. */
class MenuObserver : public Object {
public:
    void notify(ISubject*, IMessage& message) override {
        if (message.getID() == "updateMenu") menus.push_back(objectFace<IMenu>(message.getArg(0)));
    }
    std::vector<ObjectRef<IMenu>> menus;
};

TEST_F(EndToEnd, TheServersListMenuIsShownAndItsEntrySelectsOnEveryClient) {
    RecordingPanel& panel = connectedPanel();
    RecordingPanel& other = connectedPanel();
    IParameter* mode = at(panel, "strip/mode");
    const auto observer = adoptRef(new MenuObserver);
    addObserver(mode, observer.get());

    ASSERT_TRUE(panel.sendMenuRequest(mode));
    pumpAll();
    ASSERT_EQ(observer->menus.size(), 1u);
    IMenu* menu = observer->menus[0].get();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->countItems(), 3);
    EXPECT_STREQ(menu->getItem(0)->getTitle(), "Low");
    EXPECT_STREQ(menu->getItem(2)->getTitle(), "High");

    EXPECT_TRUE(menu->runItem(menu->getItem(2)));
    pumpAll();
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

TEST_F(EndToEnd, AMethodCallIsAnsweredThroughThePendingCalls) {
    RecordingPanel& panel = connectedPanel();
    const ObjectRef<PendingCall> call = callProbe(panel, 40, 2);
    ASSERT_TRUE(call);
    EXPECT_EQ(call->getState(), IAsyncOperation::kStarted);
    pumpAll();
    EXPECT_EQ(call->getState(), IAsyncOperation::kCompleted);
    EXPECT_EQ(call->peekResult().asInt(), 42);
    EXPECT_FALSE(PendingCallRegistry::instance().isCallIdInUse(call->getCallId()));
}

TEST_F(EndToEnd, ALostSubscriptionCancelsTheCallsStillWaiting) {
    RecordingPanel& panel = connectedPanel();
    const ObjectRef<PendingCall> call = callProbe(panel, 1, 2);
    ASSERT_TRUE(call);
    // The link goes before the answer is delivered: the answer finds no call any more.
    UCGetNetworkManager()->simulateErrors();
    EXPECT_EQ(forwardErrors(panel, root->getServerId()), std::vector<std::int32_t>{kTrunnelErrorLinkLost});
    EXPECT_EQ(call->getState(), IAsyncOperation::kCancelled);
    EXPECT_EQ(panel.getSyncState(), IControlPanel::kSynchronized);
}

} // namespace
} // namespace tz
