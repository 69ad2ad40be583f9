/*
 * Runs a client root against a scripted server on the in-process network and checks what the
 * client sends, which packets it takes, where messages land and how refused packets are reported.
 * The fixture resets the network manager and starts the server; a test then makes a root,
 * subscribes it and calls deliverPackets, since sent packets wait in a queue until then. Packets
 * reach the client through the server's sendMessage or straight through handlePacket, which lets a
 * test choose code, sender and body freely. The root and its child components write into one
 * shared log, so a test compares a single list.
 */
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/url/ObjectTable.h"
#include "foundation/storage/url/Url.h"
#include "framework/application/components/ComponentInterfaces.h"
#include "framework/application/components/RootComponent.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/testing/TestNames.h"
#include "platform/system/DeviceInfo.h"
#include "platform/system/core/testing/DebugCapture.h"
#include "platform/system/core/testing/FakeClock.h"
#include "platform/system/packages/testing/Environment.h"
#include "platform/system/threads/testing/MainWaitRoad.h"
#include "platform/trunnel/testing/NetworkManagerTesting.h"
#include "zadavu/client/ClientRootComponent.h"
#include "zadavu/client/testing/ScriptedServer.h"
#include "zadavu/protocol/MessageAttributes.h"
#include "zadavu/protocol/NetworkReports.h"
#include "zadavu/protocol/PendingCall.h"
#include "zadavu/server/testing/TestServer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tz {
namespace {

/** The application information a host application offers. */
class FakeHostApp : public Implements<Object, IApplicationInfo> {
public:
    // The title comes back as clientName in the Subscribe message and applicationId as
    // clientInternalName; version and company have no key there. Changing the first two means
    // changing the texts expected in SendsTheIdentityInItsKeyOrder.
    tresult getApplicationInfo(ApplicationInfo& info) override {
        info.applicationId = String("corvane");
        info.title = String("Corvane Remote");
        info.version = String("1.0");
        info.company = String("Test Company");
        return kResultOk;
    }
};

/** Registers object under the host application's name while it lives. */
class ScopedHostApp {
public:
    // Null is allowed and gives the same state as after the guard has ended, since the destructor
    // registers null at the same location.
    explicit ScopedHostApp(IUnknown* object) { getObjectTable().registerObject(location(), object); }
    ~ScopedHostApp() { getObjectTable().registerObject(location(), nullptr); }
    // A copy would clear the location when it ends, while the first guard still counts on its
    // registration.
    ScopedHostApp(const ScopedHostApp&) = delete;
    ScopedHostApp& operator=(const ScopedHostApp&) = delete;

private:
    static Url location() { return Url(String(RootComponent::kHostAppLocation)); }
};

/** A client root that writes down which handler each packet and message reached. */
class RecordingRoot : public ClientRootComponent {
public:
    // The handlers for raw packets only log and do not call the base, so a zeroed packet is enough
    // to see where a code goes.
    void handleMeterPacket(const void*, std::size_t) override { log.push_back("meter"); }
    void handleLRPacket(const void*, std::size_t) override { log.push_back("LR"); }
    void handleDBPacket(const void*, std::size_t) override { log.push_back("DB"); }
    void handleEventListPacket(const void*, std::size_t) override { log.push_back("eventList"); }
    // Unlike the other packet handlers this one goes on to the base, which decodes the message and
    // picks the target that logs next. A body that is refused there has still left "message" in
    // the log, unless recordMessages is off.
    void handleAttributeMessage(const void* packet, std::size_t length) override {
        if (recordMessages) log.push_back("message");
        ClientRootComponent::handleAttributeMessage(packet, length);
    }
    void handleParameterPacket(const void*, std::size_t) override { log.push_back("parameter"); }
    void handleTimePacket(const void*, std::size_t) override { log.push_back("time"); }
    // The url is logged with the reply, so a reply for a child shows as "reply:strip" although it
    // came to the root; an empty url leaves just "reply:".
    void onSubscriptionReply(MessageAttributes& message) override {
        log.push_back(std::string("reply:") + message.getUrl().toUTF8());
    }
    // With a known server the base subscribes again and so sends a packet; it therefore runs only
    // if the test asks for it. The message may be null, so nothing is read from it here.
    void onSubscriptionLost(MessageAttributes* message) override {
        log.push_back("lost");
        if (passLostOn) ClientRootComponent::onSubscriptionLost(message);
    }
    void notify(ISubject* subject, IMessage& message) override {
        log.push_back(std::string("root:") + message.getID().str());
        ClientRootComponent::notify(subject, message);
    }

    std::vector<std::string> log;
    // Off where only the final target should appear in the log; on where reaching
    // handleAttributeMessage is itself the result.
    bool recordMessages = true;
    bool passLostOn = false;
};

/** A mirrored component that writes down the messages its observer face gets. */
class RecordingComponent : public ZadavuComponent {
public:
    // log is held by reference and belongs to the root the component is added to, so the entries
    // of the whole tree stand in one list in the order they were made. The vector must still exist
    // when notify runs.
    RecordingComponent(const char* name, std::vector<std::string>& log)
        : ZadavuComponent(String(name)), log(log) {}
    void notify(ISubject*, IMessage& message) override {
        log.push_back(getName().toUTF8() + ":" + message.getID().str());
    }

private:
    std::vector<std::string>& log;
};

/** Hands client a zeroed packet of code and size from sender, as the transport delivers it; answers what
    the client answers. */
std::int32_t handOver(RecordingRoot& client, std::int32_t code, std::int32_t size, std::int32_t sender) {
    // size only goes into the header, so it must not exceed this buffer, or the client could read
    // past its end.
    alignas(8) std::uint8_t bytes[ParamPacketLayout::kMaxPacketSize] = {};
    PacketHeader{code, size, sender, client.getLocalId()}.write(bytes);
    TrunnelContext context;
    // The header's target and the context's endpoint both name this client, so the sender is the
    // only address that varies.
    context.endpointId = client.getLocalId();
    return client.handlePacket(&context, bytes);
}

// Gives each test a reset network manager, a running server and a place for one root. Members are
// destroyed in reverse order, so home, declared first, outlasts the server and the root.
class ClientConnectionTest : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes gtest skip the test body, which would otherwise use a
        // null server or one without an endpoint. The reset comes before the server, which has to
        // start on the fresh manager.
        ASSERT_TRUE(home.home.isValid());
        trunnelResetForTesting();
        server = std::make_unique<test::ScriptedServer>();
        ASSERT_TRUE(server->isRunning());
    }
    void TearDown() override {
        // The client goes first, then the server, and only then is the manager reset, because the
        // server's destructor still calls stopServer on it. Clearing the report function covers a
        // test that ended early at an ASSERT with its callback still set.
        root.reset();
        server.reset();
        trunnelResetForTesting();
        UCSetReportFunction({});
    }

    RecordingRoot& makeRoot() {
        // The new root is built before the assignment lets go of the old one, so for a moment both
        // exist. The returned reference holds until the next makeRoot or TearDown.
        root = makeRef<RecordingRoot>();
        return *root;
    }

    test::ConfigurationHome home{"ClientConnectionTest"};
    std::unique_ptr<test::ScriptedServer> server;
    ObjectRef<RecordingRoot> root;
};

// ---- "Subscribe"
// --------------------------------------------------------------------------------------------

struct SubscribeCase {
    const char* what;
    std::int32_t flags;
    // Whether bit 0x1000 is set in flags: 0x1003 & 0x1000 gives 0x1000, so true, while ~0x1000 has
    // all bits but this one, so false. It decides whether clientWANConnection is expected.
    bool wideArea;
};

// The fixture already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring a second Test base.
class ClientSubscribe : public ClientConnectionTest, public testing::WithParamInterface<SubscribeCase> {};

TEST_P(ClientSubscribe, SendsTheIdentityInItsKeyOrder) {
    const SubscribeCase& c = GetParam();
    auto host = makeRef<FakeHostApp>();
    ScopedHostApp registered(host->asUnknown());
    RecordingRoot& client = makeRoot();
    client.setClientOptions("surround");
    client.subscribe(server->getId(), c.flags);
    // These checks stand before deliverPackets and show that subscribe changes the client's state
    // at once, without waiting for the server, which sends no reply on its own.
    EXPECT_EQ(client.getServerId(), server->getId());
    EXPECT_EQ(client.getFlags(), c.flags);
    EXPECT_TRUE(client.isSubscribed());
    test::deliverPackets();

    const test::ReceivedPacket* subscribe = server->findMessage("Subscribe");
    ASSERT_NE(subscribe, nullptr);
    EXPECT_EQ(test::TestClient::codeText(subscribe->code()), "JM");
    EXPECT_EQ(subscribe->header.senderId, client.getLocalId());
    EXPECT_EQ(subscribe->header.targetId, server->getId());
    // The lists are compared element by element, so a missing key, an extra one or a changed order
    // fails. Without the flag clientWANConnection is left out altogether, not sent as 0.
    std::vector<std::string> expected = {"id",
                                         "clientName",
                                         "clientInternalName",
                                         "clientType",
                                         "clientDescription",
                                         "clientIdentifier",
                                         "clientOptions",
                                         "clientEncoding"};
    if (c.wideArea) expected.push_back("clientWANConnection");
    EXPECT_EQ(test::messageKeys(*subscribe), expected);

    // A packet found by name has a message, because ScriptedServer fills in the name only after
    // decoding succeeded. The record stays valid until the server clears its list or takes another
    // packet.
    const MessageAttributes& message = *subscribe->message;
    String text;
    message.getString("clientName", text);
    EXPECT_EQ(text.toUTF8(), "Corvane Remote");
    message.getString("clientInternalName", text);
    EXPECT_EQ(text.toUTF8(), "corvane");
    message.getString("clientType", text);
    EXPECT_EQ(text.toUTF8(), ZorvGetDeviceModel());
    message.getString("clientIdentifier", text);
    EXPECT_EQ(text.toUTF8(), ZorvGetDeviceIdentifier());
    message.getString("clientOptions", text);
    EXPECT_EQ(text.toUTF8(), "surround");
    Variant value;
    ASSERT_TRUE(message.getAttribute(value, "clientEncoding"));
    EXPECT_EQ(value.asInt(), 23117);
    if (c.wideArea) {
        ASSERT_TRUE(message.getAttribute(value, "clientWANConnection"));
        EXPECT_EQ(value.asInt(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Flags, ClientSubscribe,
                         testing::Values(SubscribeCase{"no flags", 0, false},
                                         SubscribeCase{"wide area", 0x1000, true},
                                         SubscribeCase{"wide area among others", 0x1003, true},
                                         SubscribeCase{"every other bit", ~0x1000, false}),
                         test::CaseName());

TEST_F(ClientConnectionTest, WithoutHostApplicationInformationTheNamesAreEmpty) {
    auto plain = makeRef<Object>();
    struct Case {
        const char* what;
        IUnknown* object;
    } cases[] = {{"nothing registered", nullptr}, {"object without the information", plain->asUnknown()}};
    // Each pass registers first and then makes its own root; the guard clears the location before
    // the next pass. To the client a missing object and one that does not offer IApplicationInfo
    // must look alike.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedHostApp registered(c.object);
        RecordingRoot& client = makeRoot();
        EXPECT_TRUE(client.getClientName().isEmpty());
        EXPECT_TRUE(client.getClientInternalName().isEmpty());
    }
}

TEST_F(ClientConnectionTest, IdentityComesFromTheSystem) {
    // There is no subscribe call here: the values come from the constructed root alone, which
    // already has a local id, while the server id 0 means none.
    RecordingRoot& client = makeRoot();
    EXPECT_EQ(client.getEncoding(), PacketCode::kZippedJsonMessage);
    EXPECT_GT(client.getLocalId(), 0);
    EXPECT_EQ(client.getServerId(), 0);
    EXPECT_EQ(client.getClientType().toUTF8(), ZorvGetDeviceModel());
    EXPECT_EQ(client.getClientIdentifier().toUTF8(), ZorvGetDeviceIdentifier());
    EXPECT_EQ(client.getClientDescription(),
              ClientConnection::toTrimmedAscii(String::fromUTF8(ZorvGetComputerName())));
}

struct AsciiCase {
    const char* what;
    const char* text;
    const char* expected;
};

class ClientDescriptionText : public testing::TestWithParam<AsciiCase> {};

TEST_P(ClientDescriptionText, IsTrimmedAscii) {
    EXPECT_EQ(ClientConnection::toTrimmedAscii(String::fromUTF8(GetParam().text)).toUTF8(),
              GetParam().expected);
}

// Characters are dropped first and the ends trimmed afterwards: without its euro sign the last
// text is " studio", and trimming then takes the space that was left. Nothing replaces a dropped
// character, hence "Bhne". "a\x01" and "b" are separate literals because a hex escape takes all
// the hex digits that follow it, and "\x01b" would be one character.
INSTANTIATE_TEST_SUITE_P(Names, ClientDescriptionText,
                         testing::Values(AsciiCase{"plain", "studio-mac", "studio-mac"},
                                         AsciiCase{"surrounding spaces", "  studio \t\n", "studio"},
                                         AsciiCase{"accents dropped", "B\xC3\xBChne PC", "Bhne PC"},
                                         AsciiCase{"control characters",
                                                   "a\x01"
                                                   "b",
                                                   "ab"},
                                         AsciiCase{"only non ascii", "\xE2\x82\xAC", ""},
                                         AsciiCase{"space left after dropping", "\xE2\x82\xAC studio",
                                                   "studio"}),
                         test::CaseName());

struct OptionCase {
    const char* what;
    const char* start;
    const char* word;
    const char* expected;
};

class ClientOptions : public ClientConnectionTest, public testing::WithParamInterface<OptionCase> {};

TEST_P(ClientOptions, AddsWholeWordsOnce) {
    RecordingRoot& client = makeRoot();
    client.setClientOptions(GetParam().start);
    client.addClientOption(GetParam().word);
    EXPECT_STREQ(client.getClientOptions().str(), GetParam().expected);
}

// The options are one text of words parted by spaces. A word counts as present only if it equals a
// whole word: "surroundX" does not hold "surround", so the word is added. An empty word, or one
// with a space inside, leaves the text as it was.
INSTANTIATE_TEST_SUITE_P(
    Words, ClientOptions,
    testing::Values(OptionCase{"to empty", "", "surround", "surround"},
                    OptionCase{"appended", "stereo", "surround", "stereo surround"},
                    OptionCase{"already there", "stereo surround", "surround", "stereo surround"},
                    OptionCase{"prefix of another word", "surroundX", "surround", "surroundX surround"},
                    OptionCase{"two words refused", "", "a b", ""},
                    OptionCase{"empty refused", "stereo", "", "stereo"}),
    test::CaseName());

// ---- unsubscribing and losing the subscription
// --------------------------------------------------------------

TEST_F(ClientConnectionTest, UnsubscribeSendsOnlyItsName) {
    RecordingRoot& client = makeRoot();
    client.subscribe(server->getId(), 0);
    test::deliverPackets();
    // Throws away the Subscribe packet, so that the count of 1 below covers only what unsubscribe
    // sends.
    server->clear();
    client.unsubscribe();
    EXPECT_FALSE(client.isSubscribed());
    test::deliverPackets();
    ASSERT_EQ(server->getReceived().size(), 1u);
    EXPECT_EQ(server->getReceived()[0].name, "Unsubscribe");
    EXPECT_EQ(test::TestClient::codeText(server->getReceived()[0].code()), "JM");
    EXPECT_EQ(test::messageKeys(server->getReceived()[0]), std::vector<std::string>{"id"});
}

TEST_F(ClientConnectionTest, LostSubscriptionSubscribesAgainAndCancelsPendingCalls) {
    RecordingRoot& client = makeRoot();
    client.passLostOn = true;
    // The flag leaves a mark in the message: if the second Subscribe ends with
    // clientWANConnection, the client has kept the flags of this call.
    client.subscribe(server->getId(), 0x1000);
    test::deliverPackets();
    server->clear();
    // The call is added for this pair of client and server and gets no response, so kCancelled
    // below can only come from the lost subscription.
    ObjectRef<PendingCall> call =
        PendingCallRegistry::instance().addCall(client.getLocalId(), client.getServerId());
    ASSERT_TRUE(call);

    ASSERT_TRUE(
        server->sendMessage(*test::ScriptedServer::makeMessage("SubscriptionLost"), client.getLocalId()));
    // One call carries both ways: the lost message reaches the client, and the Subscribe that its
    // handler sends reaches the server before deliverPackets returns.
    test::deliverPackets();
    EXPECT_EQ(call->getState(), IAsyncOperation::kCancelled);
    const test::ReceivedPacket* again = server->findMessage("Subscribe");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(test::messageKeys(*again).back(), "clientWANConnection");
    EXPECT_EQ(client.getServerId(), server->getId());
}

TEST_F(ClientConnectionTest, LostSubscriptionWithoutServerSendsNothing) {
    RecordingRoot& client = makeRoot();
    // The qualified name calls the base directly, past the override, which would stop after
    // logging with passLostOn off. The server id is still 0, so there is nobody to subscribe to
    // and the queue must stay empty.
    client.ClientRootComponent::onSubscriptionLost(nullptr);
    EXPECT_EQ(trunnelQueuedPacketCountForTesting(), 0);
    EXPECT_FALSE(client.isSubscribed());
}

// ---- dispatch by code
// ---------------------------------------------------------------------------------------

struct DispatchCase {
    const char* what;
    std::int32_t code;
    std::int32_t size;
    const char* handler;    // the handler reached, or "" for none of ours
    bool reportedUnhandled; // the network manager's own entry reports packets nobody takes
};

class ClientDispatch : public ClientConnectionTest, public testing::WithParamInterface<DispatchCase> {};

TEST_P(ClientDispatch, HandsEachCodeToItsHandler) {
    const DispatchCase& c = GetParam();
    const test::ReportLines reports;
    RecordingRoot& client = makeRoot();
    // Without a subscription the sender check would drop the packets meant for our handlers.
    client.subscribe(server->getId(), 0);
    test::deliverPackets();
    EXPECT_EQ(handOver(client, c.code, c.size, server->getId()), 0);
    // An empty handler text gives an empty list, so such a case fails if the packet reaches one of
    // the handlers after all.
    const std::vector<std::string> expected =
        *c.handler ? std::vector<std::string>{c.handler} : std::vector<std::string>{};
    EXPECT_EQ(client.log, expected);
    // Only lines with "no handler" decide the case; a report on another matter, such as a body
    // that does not parse, does not count.
    bool unhandled = false;
    for (const std::string& line : reports.get())
        unhandled = unhandled || line.find("no handler") != std::string::npos;
    EXPECT_EQ(unhandled, c.reportedUnhandled);
}

// The cases form three groups: codes that reach a recording handler; "FA", "FD" and "FS", which
// reach none of them yet bring no report; and "PE", "KA" and "QQ", which are reported as having no
// handler.
INSTANTIATE_TEST_SUITE_P(
    Codes, ClientDispatch,
    testing::Values(DispatchCase{"MB", makePacketCode('M', 'B'), 16, "meter", false},
                    DispatchCase{"MR", makePacketCode('M', 'R'), 16, "meter", false},
                    DispatchCase{"MS", makePacketCode('M', 'S'), 16, "meter", false},
                    DispatchCase{"LR", makePacketCode('L', 'R'), 16, "LR", false},
                    DispatchCase{"DB", makePacketCode('D', 'B'), 16, "DB", false},
                    DispatchCase{"BO", makePacketCode('B', 'O'), 32, "eventList", false},
                    DispatchCase{"JM", makePacketCode('J', 'M'), 32, "message", false},
                    DispatchCase{"UB", makePacketCode('U', 'B'), 32, "message", false},
                    DispatchCase{"ZM", makePacketCode('Z', 'M'), 32, "message", false},
                    DispatchCase{"ZB", makePacketCode('Z', 'B'), 32, "message", false},
                    DispatchCase{"PV", makePacketCode('P', 'V'), 152, "parameter", false},
                    DispatchCase{"PS", makePacketCode('P', 'S'), 404, "parameter", false},
                    DispatchCase{"PC", makePacketCode('P', 'C'), 152, "parameter", false},
                    DispatchCase{"PL", makePacketCode('P', 'L'), 2200, "parameter", false},
                    DispatchCase{"PR", makePacketCode('P', 'R'), 232, "parameter", false},
                    DispatchCase{"TC", makePacketCode('T', 'C'), 16, "time", false},
                    DispatchCase{"FA", makePacketCode('F', 'A'), 16, "", false},
                    DispatchCase{"FD", makePacketCode('F', 'D'), 16, "", false},
                    DispatchCase{"FS", makePacketCode('F', 'S'), 16, "", false},
                    DispatchCase{"PE from a peer", makePacketCode('P', 'E'), 148, "", true},
                    DispatchCase{"KA from a peer", makePacketCode('K', 'A'), 16, "", true},
                    DispatchCase{"unknown", makePacketCode('Q', 'Q'), 16, "", true}),
    test::CaseName());

// Every code our own handlers take, with its size.
struct OwnCode {
    std::int32_t code;
    std::int32_t size;
};
// Eight entries, at least one for each recording handler; "PV" and "PL" both lead to the parameter
// handler. The order matters: "MB" comes first and is the code named in the report that
// ClientChecksSender expects.
constexpr OwnCode kOwnCodes[] = {{makePacketCode('M', 'B'), 16},   {makePacketCode('L', 'R'), 16},
                                 {makePacketCode('D', 'B'), 16},   {makePacketCode('B', 'O'), 32},
                                 {makePacketCode('Z', 'M'), 32},   {makePacketCode('P', 'V'), 152},
                                 {makePacketCode('P', 'L'), 2200}, {makePacketCode('T', 'C'), 16}};

struct SenderCase {
    const char* what;
    // A plain function pointer, which the lambdas below fit because they capture nothing; the ids
    // they need come in as arguments.
    void (*arrange)(RecordingRoot& client, std::int32_t serverId, std::int32_t otherId);
    bool fromOther; // the packets come from the other server (else from the first one)
    bool accepted;
};

class ClientChecksSender : public ClientConnectionTest, public testing::WithParamInterface<SenderCase> {};

TEST_P(ClientChecksSender, TakesPacketsOnlyFromTheSubscribedServer) {
    const SenderCase& c = GetParam();
    // The clock stands still, so all eight packets fall within one second and the limit of one
    // line applies however long the test really takes.
    const FakeClock clock;
    test::ScriptedServer other;
    ASSERT_TRUE(other.isRunning());
    RecordingRoot& client = makeRoot();
    c.arrange(client, server->getId(), other.getId());
    test::deliverPackets();
    std::vector<std::string> reports; // the sender check's lines only
    // The callback refers to the local list, so it is taken out again right after the packets,
    // before a return or an ASSERT can leave the function.
    UCSetReportFunction([&reports](const char* text) {
        if (std::string(text).find("dropped: the subscribed server is") != std::string::npos)
            reports.emplace_back(text);
    });

    const std::int32_t sender = c.fromOther ? other.getId() : server->getId();
    for (const OwnCode& own : kOwnCodes)
        EXPECT_EQ(handOver(client, own.code, own.size, sender), 0);
    UCSetReportFunction({});
    if (c.accepted) {
        // One entry per packet: the zeroed "ZM" body logs "message" and must not add a target
        // after it.
        EXPECT_EQ(client.log.size(), std::size(kOwnCodes));
        EXPECT_TRUE(reports.empty());
        return;
    }
    EXPECT_TRUE(client.log.empty());
    // Counted, and told in one line within the second.
    EXPECT_EQ(client.getDropLine().total(), std::size(kOwnCodes));
    ASSERT_EQ(reports.size(), 1u);
    // The first packet is told at once, hence the count 1 and the code 'MB'. The other seven only
    // raise the total to 8, as no second has passed.
    EXPECT_EQ(reports[0], "1 packet(s) from endpoint " + std::to_string(sender) + " dropped (connection " +
                              std::to_string(client.getLocalId()) +
                              "), the last: Packet 'MB' from endpoint " + std::to_string(sender) +
                              " dropped: the subscribed server is " + std::to_string(client.getServerId()));
}

INSTANTIATE_TEST_SUITE_P(
    Senders, ClientChecksSender,
    testing::Values(
        SenderCase{"the subscribed server",
                   [](RecordingRoot& client, std::int32_t id, std::int32_t) { client.subscribe(id, 0); },
                   false, true},
        SenderCase{"another server",
                   [](RecordingRoot& client, std::int32_t id, std::int32_t) { client.subscribe(id, 0); },
                   true, false},
        SenderCase{"no server known", [](RecordingRoot&, std::int32_t, std::int32_t) {}, false, false},
        SenderCase{"the server forgotten",
                   [](RecordingRoot& client, std::int32_t id, std::int32_t) {
                       client.subscribe(id, 0);
                       // No unsubscribe comes before this; once the server is cleared, its packets
                       // are refused like those of a stranger.
                       client.clearServer();
                   },
                   false, false},
        SenderCase{"the old server after subscribing elsewhere",
                   [](RecordingRoot& client, std::int32_t id, std::int32_t otherId) {
                       // A client has one server at a time: the second subscribe replaces the
                       // first without an unsubscribe between them, and from then on the first
                       // server's packets are dropped.
                       client.subscribe(id, 0);
                       client.subscribe(otherId, 0);
                   },
                   false, false},
        SenderCase{"the new server after subscribing elsewhere",
                   [](RecordingRoot& client, std::int32_t id, std::int32_t otherId) {
                       client.subscribe(id, 0);
                       client.subscribe(otherId, 0);
                   },
                   true, true}),
    test::CaseName());

TEST_F(ClientConnectionTest, PlainRootAcceptsTimePacket) {
    // RecordingRoot replaces handleTimePacket without calling the base, so this test uses
    // ClientRootComponent itself. There is no subscription, the sender is 0 and the context null;
    // only the answer 0 is checked.
    auto plain = makeRef<ClientRootComponent>();
    alignas(8) std::uint8_t bytes[16] = {};
    PacketHeader{PacketCode::kTime, 16, 0, plain->getLocalId()}.write(bytes);
    EXPECT_EQ(plain->handlePacket(nullptr, bytes), 0);
}

// ---- message routing
// ----------------------------------------------------------------------------------------

struct RouteCase {
    const char* what;
    const char* name;
    const char* url;
    std::vector<std::string> expected;
};

class ClientRoutesMessage : public ClientConnectionTest, public testing::WithParamInterface<RouteCase> {};

TEST_P(ClientRoutesMessage, ToItsTargetByName) {
    const RouteCase& c = GetParam();
    RecordingRoot& client = makeRoot();
    client.recordMessages = false;
    // Both children write to the root's own log, so one list shows which of the three got the
    // message and that the others did not. They join the tree before the message is sent, since
    // its path has to lead to them.
    auto* strip = new RecordingComponent("strip", client.log);
    ASSERT_TRUE(client.addChild(strip));
    ASSERT_TRUE(strip->addChild(new RecordingComponent("fader", client.log)));
    client.subscribe(server->getId(), 0);
    test::deliverPackets();

    ASSERT_TRUE(server->sendMessage(*test::ScriptedServer::makeMessage(c.name, c.url), client.getLocalId()));
    test::deliverPackets();
    EXPECT_EQ(client.log, c.expected);
}

// A path with a "." or ".." segment is dropped even where it would end at an existing component,
// as "strip/../strip" would. An unknown path is dropped too, not handed to the root instead.
// Replies go to the root's onSubscriptionReply rather than the target's notify, but climbing paths
// are refused for them as well.
INSTANTIATE_TEST_SUITE_P(
    Messages, ClientRoutesMessage,
    testing::Values(RouteCase{"empty url is the root", "Ping", "", {"root:Ping"}},
                    RouteCase{"child", "Ping", "strip", {"strip:Ping"}},
                    RouteCase{"grandchild", "Ping", "strip/fader", {"fader:Ping"}},
                    RouteCase{"unknown path dropped", "Ping", "strip/nothing", {}},
                    RouteCase{"climbing path dropped", "Ping", "strip/../strip", {}},
                    RouteCase{"climbing above the root dropped", "Ping", "..", {}},
                    RouteCase{"dot segment dropped", "Ping", "./strip", {}},
                    RouteCase{"subscription reply", "SubscriptionReply", "", {"reply:"}},
                    RouteCase{
                        "subscription reply for a child", "SubscriptionReply", "strip", {"reply:strip"}},
                    RouteCase{"subscription reply for a climbing path", "SubscriptionReply", "strip/..", {}},
                    RouteCase{"subscription lost", "SubscriptionLost", "", {"lost"}}),
    test::CaseName());

TEST_F(ClientConnectionTest, MethodResponseCompletesThePendingCall) {
    RecordingRoot& client = makeRoot();
    client.subscribe(server->getId(), 0);
    test::deliverPackets();
    ObjectRef<PendingCall> call =
        PendingCallRegistry::instance().addCall(client.getLocalId(), server->getId());
    ASSERT_TRUE(call);
    auto response = test::ScriptedServer::makeMessage("MethodResponse");
    // The response is matched to its call by this id, so it must be the one the registry gave out.
    Attributes::setInt64Value(*response, "callid", call->getCallId());
    response->setAttribute("result", Variant(42));
    ASSERT_TRUE(server->sendMessage(*response, client.getLocalId()));
    test::deliverPackets();
    EXPECT_EQ(call->getState(), IAsyncOperation::kCompleted);
    EXPECT_EQ(call->peekResult().asInt(), 42);
    // Only the packet handler's entry is there: the response completes the pending call and is not
    // passed on to the root's notify.
    EXPECT_EQ(client.log, std::vector<std::string>{"message"});
}

TEST_F(ClientConnectionTest, UndecodableMessageReachesNobody) {
    RecordingRoot& client = makeRoot();
    client.recordMessages = false;
    client.subscribe(server->getId(), 0);
    test::deliverPackets();
    const char body[] = "{\"id\": \"Ping\", "; // cut short
    AttributeMessageRecord record;
    record.header = PacketHeader{PacketCode::kJsonMessage, 32, server->getId(), client.getLocalId()};
    record.body = body;
    // sizeof counts the closing zero, so 1 is taken off: the array has 16 bytes, the body 15.
    record.bodyLength = sizeof(body) - 1;
    // A refused message is answered with 0, like a delivered one. The name "Ping" stands whole in
    // the body, yet nothing may be routed from a body that does not parse to its end.
    EXPECT_EQ(client.handlePacket(nullptr, &record), 0);
    EXPECT_TRUE(client.log.empty());
}

// ---- refused packets
// ----------------------------------------------------------------------------------------

/** Hands client a "JM" from sender whose body does not parse. */
void handOverGarbage(RecordingRoot& client, std::int32_t sender) {
    static const char body[] = "{\"id\": \"Ping\", "; // cut short
    AttributeMessageRecord record;
    // sender should be the subscribed server: from another endpoint the sender check would drop
    // the packet, and the report would give a different reason.
    record.header = PacketHeader{PacketCode::kJsonMessage, 32, sender, client.getLocalId()};
    record.body = body;
    record.bodyLength = sizeof(body) - 1;
    client.handlePacket(nullptr, &record);
}

TEST_F(ClientConnectionTest, RefusedPacketsAreToldOnceASecondWithTheirCount) {
    // In milliseconds: at 0 there are five refusals, the first told at once and four held; at 999
    // nothing is told; at 1000 onIdle tells "4 more"; at 2000 it has nothing to tell, and the
    // sixth refusal is told at once as the third line. Telling does not reset the total, which
    // goes from 5 to 6.
    FakeClock clock;
    test::ReportLines reports;
    RecordingRoot& client = makeRoot();
    client.recordMessages = false;
    client.subscribe(server->getId(), 0);
    test::deliverPackets();
    const std::string connection = "(connection " + std::to_string(client.getLocalId()) + ")";
    DebugCapture capture;

    for (int i = 0; i < 5; ++i)
        handOverGarbage(client, server->getId());
    EXPECT_EQ(client.getDropLine().total(), 5u);
    std::vector<std::string> lines = reports.get();
    ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
    // rfind from position 0 can match only at the start, so a result of 0 means that the line
    // begins with this text; what follows is left open.
    EXPECT_EQ(lines[0].rfind("1 packet(s) from endpoint " + std::to_string(server->getId()) + " dropped " +
                                 connection +
                                 ", the last: Attribute message dropped: the body does not parse",
                             0),
              0u)
        << lines[0];

    clock.advance(999);
    client.onIdle();
    EXPECT_EQ(reports.get().size(), 1u) << "within the second";
    clock.advance(1);
    client.onIdle();
    lines = reports.get();
    ASSERT_EQ(lines.size(), 2u) << testing::PrintToString(lines);
    EXPECT_EQ(lines[1].rfind("4 more packet(s) dropped " + connection + ", the last: Attribute message", 0),
              0u)
        << lines[1];
    // Nothing kept: a quiet second tells nothing, and the next refusal is told at once.
    clock.advance(1000);
    client.onIdle();
    EXPECT_EQ(reports.get().size(), 2u);
    handOverGarbage(client, server->getId());
    lines = reports.get();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2].rfind("1 packet(s) from endpoint", 0), 0u) << lines[2];
    EXPECT_EQ(client.getDropLine().total(), 6u);
    EXPECT_EQ(capture.output(), "");
    EXPECT_TRUE(capture.warnings().empty());
}

TEST_F(ClientConnectionTest, RefusedPacketsReachTheDebugOutputOnlyWhenTheSwitchAsksForThem) {
    FakeClock clock;
    RecordingRoot& client = makeRoot();
    client.recordMessages = false;
    client.subscribe(server->getId(), 0);
    test::deliverPackets();
    // Called once, ahead of the loop, while the variable changes with each case, so a new value
    // has to take effect without a second call.
    filterNetworkReports();
    const struct {
        const char* switchValue; // null: unset
        bool printed;
    } cases[] = {{nullptr, false}, {"0", false}, {"1", true}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.switchValue ? each.switchValue : "unset");
        const test::ScopedEnvironment reports(kNetworkReportsVariable, each.switchValue);
        clock.advance(1000); // each case's first refusal is told at once
        DebugCapture capture;
        handOverGarbage(client, server->getId());
        // Two refusals bring out both kinds of line: the first is told at once, the second is held
        // until onIdle tells it 1000 ms later as "1 more". That also leaves nothing held for the
        // next case.
        handOverGarbage(client, server->getId());
        clock.advance(1000);
        client.onIdle();
        EXPECT_TRUE(capture.warnings().empty());
        if (!each.printed) {
            EXPECT_EQ(capture.output(), "");
            continue;
        }
        const std::string output = capture.output();
        EXPECT_EQ(output.rfind("Trunnel:1 packet(s) from endpoint", 0), 0u) << output;
        // The newline in the searched text makes sure that the second report starts a line of its
        // own.
        EXPECT_NE(output.find("\nTrunnel:1 more packet(s) dropped"), std::string::npos) << output;
    }
}

// make test runs this program on each road of the main thread's wait: the one taken is the one the run
// asks for.
TEST(MainWaitRoad, IsTheOneThisRunAsksFor) {
    // The roads are compared by name, so a failure prints both names.
    EXPECT_STREQ(test::mainWaitRoadName(test::mainWaitRoadTaken()),
                 test::mainWaitRoadName(test::expectedMainWaitRoad()));
}

} // namespace
} // namespace tz
