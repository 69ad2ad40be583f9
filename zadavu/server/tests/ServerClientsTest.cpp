/*
 * Runs a server root against test clients over a resettable in-process transport and a fake clock,
 * and checks how it accepts, groups, serves, limits and drops them. The usual path is to prepare
 * the root, start the server, subscribe clients, act on the root or let a client send, and deliver
 * the queued packets; then the client table, the messages each client received and the report
 * lines are compared. Parameterized suites run the same steps over tables of cases. Later fixtures
 * build on the first one: they give clients an origin, then charge the server's time to that
 * origin, then send states large enough to be read off the main thread. Time passes when a test, a
 * slow component or a stepping root moves the clock, so limits can be checked to the millisecond.
 */
#include "framework/application/parameters/FloatParam.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/testing/GUITestFixture.h"
#include "platform/system/core/testing/FakeClock.h"
#include "platform/system/threads/SignalHandler.h"
#include "platform/trunnel/testing/NetworkManagerTesting.h"
#include "zadavu/protocol/MessageAttributes.h"
#include "zadavu/protocol/Packet.h"
#include "zadavu/protocol/PacketHeader.h"
#include "zadavu/protocol/ParameterPackets.h"
#include "zadavu/server/ServerComponent.h"
#include "zadavu/server/ServerRootComponent.h"
#include "zadavu/server/testing/TestClient.h"
#include "zadavu/server/testing/TestServer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tz {
namespace {

using test::RunningServer;
using test::Subscription;
using test::TestClient;

// The same codes serve as the encoding a client asks for and as the code of the packets it gets,
// so tests compare the two directly.
constexpr std::int32_t kJM = PacketCode::kJsonMessage;
constexpr std::int32_t kUB = PacketCode::kUBJsonMessage;
constexpr std::int32_t kZM = PacketCode::kZippedJsonMessage;
constexpr std::int32_t kZB = PacketCode::kZippedUBJsonMessage;

// Builds the text of an expected report line. The format must hold two integer conversions, taken
// in the order a, b; anything past 127 characters is cut.
std::string line(const char* format, std::int32_t a, std::int32_t b) {
    char text[128];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

/** A root that refuses every subscription. */
class RefusingRoot : public ServerRootComponent {
public:
    bool acceptSubscription(ServerClient&) override { return false; }
};

/** A root whose afterSend removes one client, once, as a subclass may. */
class RemovingRoot : public ServerRootComponent {
public:
    void afterSend() override {
        // The victim is cleared before the removal, so that if removing a client sends something
        // and comes back here, the nested call finds 0 and removes nothing more.
        const std::int32_t clientId = std::exchange(victim, 0);
        if (ServerClient* record = getClientTable().findClient(clientId)) removeClients({record});
    }
    // Id of the client to remove after the next send. 0 stands for none, which no record can have,
    // since a subscription from id 0 is ignored.
    std::int32_t victim = 0;
};

/** A root with one published parameter and, below it, components with the given conditions. */
class ServerClientsTest : public ::testing::Test {
protected:
    // The transport is reset first, so that no endpoint or packet of an earlier test is left when
    // this one starts. The parameter goes on the default root only: a test that puts another root
    // in its place has to publish "level" again if it needs it.
    void SetUp() override {
        trunnelResetForTesting();
        reports = std::make_unique<test::ReportLines>();
        test::addPublished<FloatParam>(*root, "level");
    }
    // The server goes first, so that anything it still reports or sends while it stops finds the
    // report collector and the transport in place.
    void TearDown() override {
        server.reset();
        reports.reset();
        trunnelResetForTesting();
    }

    // Serves whatever root refers to at this moment, so a test that replaces the root must do so
    // before calling this. A failed assertion leaves this helper only; the calling test runs on.
    void start() {
        server = std::make_unique<RunningServer>(*root);
        ASSERT_TRUE(server->isStarted());
    }
    std::int32_t serverId() const { return root->getServerId(); }
    /** Subscribes client and delivers everything. */
    void subscribe(TestClient& client, const Subscription& subscription = {}) {
        ASSERT_TRUE(client.subscribe(serverId(), subscription));
        test::deliverPackets();
    }
    /** The same with only the options text set. */
    void subscribe(TestClient& client, const char* options) {
        Subscription subscription;
        subscription.options = options;
        subscribe(client, subscription);
    }
    /** Starts the server with a "surround" part (one parameter) that only clients with that option see,
        subscribes each client with its options text and clears what they received. */
    void startWithSurround(std::initializer_list<std::pair<TestClient*, const char*>> clients) {
        auto* surround = test::addServerChild(*root, "surround", "surround");
        test::addPublished<FloatParam>(*surround, "width");
        // The table learns the new part's condition before the first client subscribes, so clients
        // are grouped by it from the start.
        root->getClientTable().updateConditions();
        start();
        for (const auto& [client, options] : clients)
            subscribe(*client, options);
        // Clearing waits until every client has subscribed, so that whatever a later subscription
        // brought to an earlier client is forgotten too.
        for (const auto& entry : clients)
            entry.first->clear();
    }
    /** Whether the client's "Synchronize" holds the "surround" part. */
    static bool synchronizeShowsSurround(const TestClient& client) {
        const test::ReceivedPacket* sync = client.findMessage("Synchronize");
        EXPECT_NE(sync, nullptr);
        // A plain return after EXPECT, because the ASSERT macros can be used only in functions
        // that return void.
        if (!sync) return false;
        Variant children;
        // A message without a list of children counts as not showing the part, and so does a list
        // that is not an attribute list.
        if (!sync->message->getAttribute(children, "children")) return false;
        const Attributes* list = Attributes::cast(children.asObject());
        return list && list->contains("surround");
    }

    // Declared first and so destroyed last: root, server and report lines are gone before the
    // clock is. It stands still between explicit moves, which lets tests compare times for
    // equality.
    FakeClock clock;
    ObjectRef<ServerRootComponent> root = makeRef<ServerRootComponent>();
    std::unique_ptr<RunningServer> server;
    std::unique_ptr<test::ReportLines> reports;
};

TEST_F(ServerClientsTest, AcceptedClientGetsSynchronizeBeforeTheReply) {
    start();
    TestClient client;
    subscribe(client);

    // The lists are compared in order, so a reply that came before the Synchronize would fail
    // here.
    EXPECT_EQ(client.messageNames(), (std::vector<std::string>{"Synchronize", "SubscriptionReply"}));
    const test::ReceivedPacket* reply = client.findMessage("SubscriptionReply");
    ASSERT_NE(reply, nullptr);
    // The reply goes out as plain JSON although the record below holds the zipped encoding for
    // this client.
    EXPECT_EQ(reply->code(), kJM);
    // Acceptance is told by the key being absent, not by a false value.
    EXPECT_FALSE(reply->message->contains("forbidden"));
    EXPECT_EQ(reply->header.senderId, serverId());
    EXPECT_EQ(reply->header.targetId, client.getId());

    ASSERT_EQ(root->getClientTable().countClients(), 1);
    const ServerClient* record = root->getClientTable().getClient(0);
    EXPECT_EQ(record->clientId, client.getId());
    EXPECT_EQ(record->lastSeen, clock.now());
    EXPECT_STREQ(record->clientName, "Test Client");
    EXPECT_STREQ(record->clientIdentifier, "test-0");
    EXPECT_EQ(record->encoding, kZM);
    EXPECT_TRUE(reports->contains(line("Client %d attached to server %d", client.getId(), serverId())));
    ASSERT_EQ(root->getClientTable().getGroups().size(), 1u);
    // A group is a list of pointers to the table's own records, so this compares identity and not
    // just equal contents.
    EXPECT_EQ(root->getClientTable().getGroups()[0], ServerClientGroup{root->getClientTable().getClient(0)});
}

TEST_F(ServerClientsTest, RefusedClientIsToldForbiddenAndLeavesNoRecord) {
    root = makeRef<RefusingRoot>();
    test::addPublished<FloatParam>(*root, "level");
    start();
    TestClient client;
    subscribe(client);

    // The refusal is the only message: without a Synchronize the refused client sees nothing of
    // the root's parameters.
    EXPECT_EQ(client.messageNames(), std::vector<std::string>{"SubscriptionReply"});
    const test::ReceivedPacket* reply = client.findMessage("SubscriptionReply");
    ASSERT_NE(reply, nullptr);
    // Through the real encoder and decoder: readable as a boolean and as a non-zero number.
    bool forbidden = false;
    EXPECT_TRUE(Attributes::getBoolValue(*reply->message, forbidden, "forbidden"));
    EXPECT_TRUE(forbidden);
    EXPECT_NE(Attributes::getNumberAsInt64(*reply->message, "forbidden"), 0);
    EXPECT_EQ(root->getClientTable().countClients(), 0);
    EXPECT_EQ(root->getClientTable().findClient(client.getId()), nullptr);
}

TEST_F(ServerClientsTest, RepeatedSubscribeUpdatesTheOneRecord) {
    start();
    TestClient client;
    Subscription first;
    first.name = "First";
    first.options = "touch";
    subscribe(client, first);
    Subscription second;
    second.name = "Second";
    second.options = "surround touch";
    second.encoding = kUB;
    subscribe(client, second);

    ASSERT_EQ(root->getClientTable().countClients(), 1);
    EXPECT_STREQ(root->getClientTable().getClient(0)->clientName, "Second");
    EXPECT_STREQ(root->getClientTable().getClient(0)->clientOptions, "surround touch");
    EXPECT_EQ(root->getClientTable().getClient(0)->encoding, kUB);
    // Two requests, two replies, but one attach report: the second request finds the record of the
    // first and changes its name, options and encoding in place.
    EXPECT_EQ(reports->count(line("Client %d attached to server %d", client.getId(), serverId())), 1);
    EXPECT_EQ(client.countMessages("SubscriptionReply"), 2);
}

TEST_F(ServerClientsTest, SubscribeFromIdZeroIsIgnored) {
    start();
    MessageAttributes message("Subscribe");
    // The arguments are the sender, then the target. The message is handed to the root directly,
    // which lets the test give a sender id of 0.
    message.setArguments(Variant(0), Variant(serverId()));
    root->subscribe(message);
    EXPECT_EQ(root->getClientTable().countClients(), 0);
    // Nothing is queued, so not even a refusal goes out to id 0.
    EXPECT_EQ(trunnelQueuedPacketCountForTesting(), 0);
}

TEST_F(ServerClientsTest, SubscriptionKeysOfTheWrongKindAreReadSafely) {
    start();
    TestClient client;
    auto message = TestClient::makeMessage("Subscribe");
    // Each key holds a value the server does not expect there. The number read as a text becomes
    // "42", 12345 is no known encoding and is stored as 0, and the text "yes" does not set the
    // flag. The subscription itself still succeeds.
    Attributes::setInt64Value(*message, "clientName", 42);
    Attributes::setInt64Value(*message, "clientEncoding", 12345);
    Attributes::setString(*message, "clientWANConnection", String("yes"));
    ASSERT_TRUE(client.sendMessage(*message, serverId()));
    test::deliverPackets();

    ASSERT_EQ(root->getClientTable().countClients(), 1);
    const ServerClient* record = root->getClientTable().getClient(0);
    EXPECT_EQ(record->encoding, 0);
    EXPECT_FALSE(record->wanConnection);
    EXPECT_STREQ(record->clientName, "42");
    EXPECT_EQ(client.messageNames(), (std::vector<std::string>{"Synchronize", "SubscriptionReply"}));
    // An unknown encoding gets the default.
    EXPECT_EQ(client.findMessage("Synchronize")->code(), kZM);
}

TEST_F(ServerClientsTest, UnsubscribeFreesTheRecordAndRegroups) {
    start();
    TestClient first;
    TestClient second;
    subscribe(first);
    subscribe(second);
    ASSERT_EQ(root->getClientTable().countClients(), 2);
    // Forgets what the subscription brought, so that the check for no reply sees only what follows
    // the unsubscribe.
    first.clear();

    ASSERT_TRUE(first.unsubscribe(serverId()));
    test::deliverPackets();
    EXPECT_EQ(root->getClientTable().countClients(), 1);
    EXPECT_EQ(root->getClientTable().findClient(first.getId()), nullptr);
    EXPECT_TRUE(first.getReceived().empty()); // no reply
    EXPECT_TRUE(reports->contains(line("Client %d removed from server %d", first.getId(), serverId())));
    // Groups point at records, so they have to be rebuilt when a record goes; otherwise the group
    // would still name the first client.
    ASSERT_EQ(root->getClientTable().getGroups().size(), 1u);
    EXPECT_EQ(root->getClientTable().getGroups()[0],
              ServerClientGroup{root->getClientTable().findClient(second.getId())});

    // Unknown now: nothing more happens.
    reports->clear();
    ASSERT_TRUE(first.unsubscribe(serverId()));
    test::deliverPackets();
    EXPECT_EQ(root->getClientTable().countClients(), 1);
    EXPECT_TRUE(reports->get().empty());
}

TEST_F(ServerClientsTest, CloneStartsWithAnEmptyClientTable) {
    start();
    TestClient client;
    subscribe(client);
    ASSERT_EQ(root->getClientTable().countClients(), 1);
    // The clone comes back as a raw pointer with a reference the caller owns; adoptRef takes that
    // reference over without adding another.
    const auto copy = adoptRef(static_cast<ServerRootComponent*>(root->clone()));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->getClientTable().countClients(), 0);
    EXPECT_TRUE(copy->getClientTable().getGroups().empty());
    // The copy takes the parameters with it but not what belongs to a running server: it has no
    // id, no clients and no groups, and the original keeps its own client.
    EXPECT_EQ(copy->getServerId(), 0);
    EXPECT_NE(copy->findParameter("level"), nullptr);
    EXPECT_EQ(root->getClientTable().countClients(), 1);
}

TEST_F(ServerClientsTest, IdleTaskIsTheRootsIdleClient) {
    IIdleTask* task = nullptr;
    // A successful queryInterface adds a reference, which the release at the end gives back.
    ASSERT_EQ(root->queryInterface(IIdleTask::iid, reinterpret_cast<void**>(&task)), kResultOk);
    ASSERT_NE(task, nullptr);
    // The cast matters: the interface pointer may differ in address from the object that
    // implements it, so both sides are compared as the same type.
    EXPECT_EQ(task, static_cast<IIdleTask*>(&root->getIdleClient()));
    task->release();
}

// ---- texts of the record ----

struct TextCase {
    const char* what;
    std::string input;
    std::string expected;
};

class ClientTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(ClientTextTest, IsCutToSixtyThreeBytesOnACharacterBoundary) {
    char field[ServerClient::kTextSize];
    // Filled with a visible letter, so that a terminator setText failed to write would show in the
    // comparison.
    std::memset(field, 'x', sizeof field);
    ServerClient::setText(field, GetParam().input.c_str());
    EXPECT_EQ(std::string(field), GetParam().expected);
    // The last byte has to be zero for short texts too, where the string comparison above stops
    // earlier and would not notice the fill.
    EXPECT_EQ(field[ServerClient::kTextSize - 1], '\0');
}

const std::string k63(63, 'a');
std::string repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}
// In the last case 61 letters and one character of four bytes make 65 bytes. A cut at 63 would
// keep two bytes of that character, so the whole of it goes and 61 bytes remain.
INSTANTIATE_TEST_SUITE_P(
    Texts, ClientTextTest,
    ::testing::Values(TextCase{"empty", "", ""}, TextCase{"short", "iPad", "iPad"},
                      TextCase{"exactly 63 bytes", k63, k63}, TextCase{"64 bytes", k63 + "b", k63},
                      // 31 two-byte letters are 62 bytes; the 32nd would end at byte 64.
                      TextCase{"two-byte letters", repeat("\xC3\xA9", 40), repeat("\xC3\xA9", 31)},
                      TextCase{"four-byte letter across the end", std::string(61, 'a') + "\xF0\x9F\x8E\xB9",
                               std::string(61, 'a')}),
    test::CaseName());

// ---- encodings of broadcasts ----

struct EncodingCase {
    const char* what;
    std::int32_t defaultEncoding;
    // What the client asks for when it subscribes; 0 asks for nothing in particular.
    std::int32_t clientEncoding;
    // The code of the Synchronize the client gets from a broadcast, which may differ from what it
    // asked for.
    std::int32_t expected;
};

class BroadcastEncodingTest : public ServerClientsTest, public ::testing::WithParamInterface<EncodingCase> {};

TEST_P(BroadcastEncodingTest, ClientGetsTheEncodingOfItsKind) {
    root->getSender().setDefaultEncoding(GetParam().defaultEncoding);
    start();
    TestClient probe;
    TestClient other;
    Subscription asked;
    asked.encoding = GetParam().clientEncoding;
    subscribe(probe, asked);
    // A second client with the default subscription joins the same group, so one broadcast has to
    // serve clients of different kinds.
    subscribe(other, Subscription{});
    // The Synchronize that came with the subscription was sent in the client's own encoding and
    // would hide the one of the broadcast.
    probe.clear();

    root->synchronizeGroups();
    test::deliverPackets();
    ASSERT_EQ(probe.countMessages("Synchronize"), 1);
    EXPECT_EQ(probe.findMessage("Synchronize")->code(), GetParam().expected);
}

// The rule behind the rows: with a plain or zipped JSON default, a client that asked for either
// binary encoding gets zipped binary and the others get the default. With a binary default the
// client gets that default, whatever it asked for.
INSTANTIATE_TEST_SUITE_P(Encodings, BroadcastEncodingTest,
                         ::testing::Values(EncodingCase{"UB gets ZB", kZM, kUB, kZB},
                                           EncodingCase{"ZB gets ZB", kZM, kZB, kZB},
                                           EncodingCase{"JM gets ZM", kZM, kJM, kZM},
                                           EncodingCase{"ZM gets ZM", kZM, kZM, kZM},
                                           EncodingCase{"none gets ZM", kZM, 0, kZM},
                                           EncodingCase{"JM default gives JM", kJM, kJM, kJM},
                                           EncodingCase{"JM default, UB gets ZB", kJM, kUB, kZB},
                                           EncodingCase{"UB default for everybody", kUB, kJM, kUB},
                                           EncodingCase{"ZB default for everybody", kZB, kZM, kZB}),
                         test::CaseName());

TEST_F(ServerClientsTest, SingleSynchronizeUsesTheClientsOwnEncoding) {
    start();
    TestClient client;
    Subscription asked;
    asked.encoding = kUB;
    subscribe(client, asked);
    ASSERT_NE(client.findMessage("Synchronize"), nullptr);
    // A Synchronize for one client keeps the encoding as asked, unzipped here, whereas a broadcast
    // to the same client would use zipped binary.
    EXPECT_EQ(client.findMessage("Synchronize")->code(), kUB);
}

TEST_F(ServerClientsTest, BroadcastSendsInGroupOrderBinaryClientsFirst) {
    /** Remembers the targets of its sends in order, through afterSend. */
    class OrderRoot : public ServerRootComponent {
    public:
        // Counts calls, which shows that the hook runs for each client sent to and not once for
        // the whole broadcast.
        void afterSend() override { ++sends; }
        std::int32_t sends = 0;
    };
    // The raw pointer stays only to reach the counter; ownership passes to root on the next line,
    // so it is valid as long as root refers to this object.
    auto* ordered = new OrderRoot;
    root = adoptRef(static_cast<ServerRootComponent*>(ordered));
    start();
    TestClient a;
    TestClient b;
    TestClient c;
    Subscription zm;
    Subscription ub;
    ub.encoding = kUB;
    subscribe(a, zm);
    subscribe(b, ub);
    subscribe(c, zm);
    a.clear();
    b.clear();
    c.clear();
    // The subscriptions sent messages too, so the count starts again just before the broadcast.
    ordered->sends = 0;

    MessageAttributes message("Ping");
    root->broadcastMessage(root->getClientTable().getGroups()[0], message);
    EXPECT_EQ(ordered->sends, 3); // once after each send
    EXPECT_EQ(trunnelQueuedPacketCountForTesting(), 3);
    test::deliverPackets();
    EXPECT_EQ(a.findMessage("Ping")->code(), kZM);
    EXPECT_EQ(b.findMessage("Ping")->code(), kZB);
    EXPECT_EQ(c.findMessage("Ping")->code(), kZM);

    // An empty group is allowed and sends nothing.
    root->broadcastMessage(ServerClientGroup{}, message);
    EXPECT_EQ(trunnelQueuedPacketCountForTesting(), 0);
}

TEST_F(ServerClientsTest, BroadcastSkipsAClientThatAfterSendRemoved) {
    auto* removing = new RemovingRoot;
    root = adoptRef(static_cast<ServerRootComponent*>(removing));
    start();
    TestClient a;
    TestClient b;
    TestClient c;
    Subscription ub;
    ub.encoding = kUB;
    subscribe(a);
    subscribe(b, ub);
    subscribe(c);
    for (TestClient* client : {&a, &b, &c})
        client->clear();

    removing->victim = c.getId(); // goes after the first send, to b
    MessageAttributes message("Ping");
    // The group still names c when the broadcast begins. Since b asked for a binary encoding it is
    // served first, and after that send the hook removes c. The broadcast has to notice this
    // before it comes to c, whose record is gone by then, and must still reach a.
    root->broadcastMessage(root->getClientTable().getGroups()[0], message);
    test::deliverPackets();
    EXPECT_EQ(a.messageNames(), std::vector<std::string>{"Ping"});
    EXPECT_EQ(b.messageNames(), std::vector<std::string>{"Ping"});
    // The removed client is told that its subscription is lost, and it gets no Ping.
    EXPECT_EQ(c.messageNames(), std::vector<std::string>{"SubscriptionLost"});
    EXPECT_EQ(root->getClientTable().countClients(), 2);
}

TEST_F(ServerClientsTest, SynchronizeGroupsSkipsAClientThatAfterSendRemoved) {
    auto* removing = new RemovingRoot;
    root = adoptRef(static_cast<ServerRootComponent*>(removing));
    test::addPublished<FloatParam>(*root, "level");
    TestClient sees;
    TestClient firstBlind;
    TestClient secondBlind;
    startWithSurround({{&sees, "surround touch"}, {&firstBlind, "touch"}, {&secondBlind, "touch"}});
    ASSERT_EQ(root->getClientTable().getGroups().size(), 2u);

    // The second group's first client goes while the first group is served.
    removing->victim = firstBlind.getId();
    // The groups are the client that sees the part, then the two blind ones. The message for the
    // second group would have been built for its first client, which is removed after the first
    // group's send. The remaining blind client still has to get a message, built for what it can
    // see itself.
    root->synchronizeGroups();
    test::deliverPackets();
    EXPECT_EQ(sees.messageNames(), std::vector<std::string>{"Synchronize"});
    EXPECT_EQ(firstBlind.messageNames(), std::vector<std::string>{"SubscriptionLost"});
    ASSERT_EQ(secondBlind.messageNames(), std::vector<std::string>{"Synchronize"});
    EXPECT_FALSE(synchronizeShowsSurround(secondBlind));
}

// ---- groups ----

struct GroupCase {
    const char* what;
    std::vector<const char*> conditions;  // one child component per condition
    std::vector<const char*> options;     // one client per text, subscribing in this order
    // Expected groups in table order; each number is a position in options.
    std::vector<std::vector<int>> groups; // client indexes
};

class GroupingTest : public ServerClientsTest, public ::testing::WithParamInterface<GroupCase> {};

TEST_P(GroupingTest, ClientsAreGroupedByTheConditionsTheirOptionsContain) {
    const GroupCase& c = GetParam();
    for (std::size_t i = 0; i < c.conditions.size(); ++i) {
        const std::string name = "part" + std::to_string(i);
        auto* child = test::addServerChild(*root, name.c_str(), c.conditions[i]);
        test::addPublished<FloatParam>(*child, "value");
    }
    root->getClientTable().updateConditions();
    start();
    // Held by pointer, so that the growing vector does not move a client that is already
    // subscribed.
    std::vector<std::unique_ptr<TestClient>> clients;
    for (const char* options : c.options) {
        clients.push_back(std::make_unique<TestClient>());
        subscribe(*clients.back(), options);
    }

    // Translates the records back to positions in the options list, so that the expected groups do
    // not depend on the ids the transport hands out.
    std::vector<std::vector<int>> groups;
    for (const ServerClientGroup& group : root->getClientTable().getGroups()) {
        std::vector<int> indexes;
        for (const ServerClient* client : group)
            for (std::size_t i = 0; i < clients.size(); ++i)
                if (clients[i]->getId() == client->clientId) indexes.push_back(static_cast<int>(i));
        groups.push_back(indexes);
    }
    EXPECT_EQ(groups, c.groups);
}

// A condition holds when the options text contains it, which is why "surround+touch" and "touch
// only" match without being split into words. In the case with four clients, 0 and 2 match only
// touch while 1 and 3 match both, giving {0, 2} and {1, 3}. Groups stand in the order of their
// first client, and clients within a group in the order they subscribed.
INSTANTIATE_TEST_SUITE_P(
    Groups, GroupingTest,
    ::testing::Values(
        GroupCase{"no conditions make one group", {"", ""}, {"surround touch", "touch"}, {{0, 1}}},
        GroupCase{"one client makes one group", {"surround"}, {"touch"}, {{0}}},
        GroupCase{"surround apart from touch", {"surround"}, {"surround touch", "touch"}, {{0}, {1}}},
        GroupCase{"same keys share a group",
                  {"surround", "touch"},
                  {"touch", "surround touch", "touch only", "surround+touch"},
                  {{0, 2}, {1, 3}}},
        GroupCase{"key in list order, not in text order",
                  {"alpha", "beta"},
                  {"beta alpha", "alpha beta"},
                  {{0, 1}}},
        GroupCase{
            "clients seeing nothing form their own group", {"surround"}, {"", "surround", ""}, {{0, 2}, {1}}},
        GroupCase{"no clients no groups", {"surround"}, {}, {}}),
    test::CaseName());

TEST_F(ServerClientsTest, OneSynchronizePerGroupBuiltForItsFirstClient) {
    TestClient sees;
    TestClient blind;
    TestClient alsoSees;
    startWithSurround({{&sees, "surround touch"}, {&blind, "touch"}, {&alsoSees, "surround touch"}});
    ASSERT_EQ(root->getClientTable().getGroups().size(), 2u);

    // There are two groups here: the two clients that see the part, and the blind one. One message
    // serves a whole group because its members match the same conditions, so what the first may
    // see the others may see as well.
    root->synchronizeGroups();
    test::deliverPackets();
    EXPECT_TRUE(synchronizeShowsSurround(sees));
    EXPECT_TRUE(synchronizeShowsSurround(alsoSees));
    EXPECT_FALSE(synchronizeShowsSurround(blind));
    for (TestClient* client : {&sees, &blind, &alsoSees})
        EXPECT_EQ(client->countMessages("Synchronize"), 1);
}

// ---- time-outs ----

struct TimeoutCase {
    const char* what;
    std::vector<std::int64_t> passes; // ms after the subscription (the first pass at 0 only records)
    // Whether the client is gone after the last pass.
    bool removed;
    // Whether a pass took the long gap before it for a stall of the server and gave the client new
    // time.
    bool extended;
};

class TimeoutTest : public ServerClientsTest, public ::testing::WithParamInterface<TimeoutCase> {};

TEST_P(TimeoutTest, SilentClientIsDroppedAtSixSeconds) {
    start();
    TestClient client;
    subscribe(client);
    // The clock stood still while the client subscribed, so this is also the time its record was
    // last seen.
    const std::int64_t subscribed = clock.now();
    root->checkClientTimeouts(); // the first pass after the table was empty
    client.clear();
    for (const std::int64_t pass : GetParam().passes) {
        clock.set(subscribed + pass);
        root->checkClientTimeouts();
    }
    test::deliverPackets();

    EXPECT_EQ(root->getClientTable().findClient(client.getId()) == nullptr, GetParam().removed);
    EXPECT_EQ(
        reports->contains(line("Client %d removed from server %d - TIMED OUT!", client.getId(), serverId())),
        GetParam().removed);
    EXPECT_EQ(reports->contains("Extending client time out"), GetParam().extended);
    if (GetParam().removed) {
        EXPECT_EQ(client.messageNames(), std::vector<std::string>{"SubscriptionLost"});
        // Sent as plain JSON, like the reply to a subscription, although the client's record holds
        // the zipped encoding.
        EXPECT_EQ(client.findMessage("SubscriptionLost")->code(), kJM);
        EXPECT_EQ(root->getClientTable().getLastTimeoutCheck(), 0); // the table is empty again
        // A table that has been emptied keeps one group with no clients in it, while a table no
        // client ever joined has no groups.
        EXPECT_EQ(root->getClientTable().getGroups().size(), 1u);
        EXPECT_TRUE(root->getClientTable().getGroups()[0].empty());
    } else {
        EXPECT_TRUE(client.getReceived().empty());
    }
    if (GetParam().extended && !GetParam().removed) {
        // Extending sets the time last seen to that of the pass. In the rows checked here the
        // extending pass is the last one, so the two times are equal.
        EXPECT_EQ(root->getClientTable().findClient(client.getId())->lastSeen, clock.now());
    }
}

// A pass less than 1500 ms after the last counted one is ignored, and a gap of 3000 ms or more
// between counted passes extends the client instead of removing it. In the second row with a gap,
// 7499 - 4500 is 2999, so the client, silent for 7499 ms, goes. In the last row the pass at 9000
// comes 7000 ms after the one before and extends; the passes then follow 2000 ms apart, and at
// 15000 the client has been silent for 6000 ms and is removed.
INSTANTIATE_TEST_SUITE_P(
    Timeouts, TimeoutTest,
    ::testing::Values(
        TimeoutCase{"silent 5999 ms stays", {2000, 4000, 5999}, false, false},
        TimeoutCase{"silent 6000 ms is removed", {2000, 4000, 6000}, true, false},
        // Had the early pass counted, the gap would be 2501 ms and the client removed.
        TimeoutCase{"a pass within 1500 ms does not count", {2000, 3499, 6000}, false, true},
        TimeoutCase{"a 3000 ms gap extends instead of removing", {2000, 4500, 7500}, false, true},
        TimeoutCase{"a 2999 ms gap is no stall", {2000, 4500, 7499}, true, false},
        TimeoutCase{
            "extended client is dropped six seconds later", {2000, 9000, 11000, 13000, 15000}, true, true}),
    test::CaseName());

TEST_F(ServerClientsTest, FirstPassAfterAnEmptyTableOnlyRecordsTheTime) {
    start();
    TestClient client;
    subscribe(client);
    ASSERT_EQ(root->getClientTable().getLastTimeoutCheck(), 0);
    // 7000 ms is past the time-out and would also be a stall, but this pass has no earlier one to
    // measure from. It therefore neither removes nor extends.
    clock.advance(7000);
    root->checkClientTimeouts();
    EXPECT_EQ(root->getClientTable().getLastTimeoutCheck(), clock.now());
    EXPECT_NE(root->getClientTable().findClient(client.getId()), nullptr);
    EXPECT_FALSE(reports->contains("Extending client time out"));
    // The record keeps the time of the subscription: recording the pass is not a sign of life.
    EXPECT_NE(root->getClientTable().findClient(client.getId())->lastSeen, clock.now());
}

// ---- clients whose endpoint went ----

struct GoneCase {
    const char* what;
    // Makes the server send to the client that is gone; the id is for cases that address it alone.
    void (*send)(ServerRootComponent& root, std::int32_t goneId);
    bool byPacket; // removed at the next packet the server handles; else at its idle step
};

class GoneClientTest : public ServerClientsTest, public ::testing::WithParamInterface<GoneCase> {};

TEST_P(GoneClientTest, IsRemovedAfterTheFirstSendThatFindsItGone) {
    start();
    TestClient stays;
    auto goes = std::make_unique<TestClient>();
    subscribe(stays);
    subscribe(*goes);
    const std::int32_t goneId = goes->getId();
    // Destroyed without unsubscribing, so the record stays in the table while its endpoint no
    // longer exists.
    goes.reset();
    stays.clear();
    clock.advance(100); // far below the time-out

    GetParam().send(*root, goneId);
    test::deliverPackets();
    ASSERT_NE(root->getClientTable().findClient(goneId), nullptr)
        << "kept while a send may loop over the clients";
    // The server has two places where it drops such clients, and the rows cover both: when it
    // handles a packet, here a keep-alive from the client that stays, and in its idle step.
    if (GetParam().byPacket) {
        ASSERT_TRUE(stays.sendHeaderOnly(PacketCode::kKeepAlive, serverId()));
        test::deliverPackets();
    } else {
        root->onIdle();
    }

    EXPECT_EQ(root->getClientTable().findClient(goneId), nullptr);
    ASSERT_EQ(root->getClientTable().countClients(), 1);
    EXPECT_EQ(root->getClientTable().getGroups(),
              std::vector<ServerClientGroup>{{root->getClientTable().findClient(stays.getId())}});
    EXPECT_TRUE(reports->contains(
        line("%d client(s) removed from server %d: their connection is gone", 1, serverId())));
    // The idle step runs the time-out pass as well, so this makes sure the record went for its
    // lost endpoint and not for silence.
    EXPECT_FALSE(
        reports->contains(line("Client %d removed from server %d - TIMED OUT!", goneId, serverId())));
    // The first row already sent this client a value; clearing lets the count below see the new
    // one alone.
    stays.clear();
    root->findParameter("level")->setValue(Variant(0.75), true);
    test::deliverPackets();
    EXPECT_EQ(stays.countCode(PacketCode::kParamValue), 1) << "the client that stays is served as before";
}

INSTANTIATE_TEST_SUITE_P(
    GoneClients, GoneClientTest,
    ::testing::Values(GoneCase{"a value change",
                               [](ServerRootComponent& root, std::int32_t) {
                                   root.findParameter("level")->setValue(Variant(0.25), true);
                               },
                               true},
                      GoneCase{"a Synchronize of every group",
                               [](ServerRootComponent& root, std::int32_t) { root.synchronizeGroups(); },
                               false},
                      GoneCase{"a Synchronize to it alone",
                               [](ServerRootComponent& root, std::int32_t goneId) {
                                   root.sendSynchronize(root.getClientTable().findClient(goneId));
                               },
                               true}),
    test::CaseName());

TEST_F(ServerClientsTest, PassWithoutClientsChangesNothing) {
    start();
    clock.advance(5000);
    root->checkClientTimeouts();
    // With no clients the pass does not even record its time, so 0 keeps meaning that no pass has
    // run since the table was last empty.
    EXPECT_EQ(root->getClientTable().getLastTimeoutCheck(), 0);
}

struct SignOfLifeCase {
    const char* what;
    std::int32_t code;
};

class SignOfLifeTest : public ServerClientsTest, public ::testing::WithParamInterface<SignOfLifeCase> {};

TEST_P(SignOfLifeTest, RefreshesOnlyKnownClients) {
    start();
    TestClient known;
    TestClient stranger;
    subscribe(known);
    root->checkClientTimeouts();
    clock.advance(4000);
    root->checkClientTimeouts();
    ASSERT_TRUE(known.sendHeaderOnly(GetParam().code, serverId()));
    // The stranger has an endpoint but never subscribed: a sign of life makes no record for it and
    // gets no answer.
    ASSERT_TRUE(stranger.sendHeaderOnly(GetParam().code, serverId()));
    test::deliverPackets();
    EXPECT_EQ(root->getClientTable().findClient(known.getId())->lastSeen, clock.now());
    EXPECT_EQ(root->getClientTable().findClient(stranger.getId()), nullptr);
    EXPECT_EQ(root->getClientTable().countClients(), 1);
    EXPECT_TRUE(stranger.getReceived().empty());

    clock.advance(2000); // 6000 ms after the subscription, 2000 after the sign of life
    root->checkClientTimeouts();
    EXPECT_NE(root->getClientTable().findClient(known.getId()), nullptr);
}

INSTANTIATE_TEST_SUITE_P(SignsOfLife, SignOfLifeTest,
                         ::testing::Values(SignOfLifeCase{"keep-alive", PacketCode::kKeepAlive},
                                           SignOfLifeCase{"file transfer A", PacketCode::kFileTransferA},
                                           SignOfLifeCase{"file transfer D", PacketCode::kFileTransferD},
                                           SignOfLifeCase{"file transfer S", PacketCode::kFileTransferS}),
                         test::CaseName());

TEST_F(ServerClientsTest, IdleStepRunsTheTimeoutPass) {
    start();
    TestClient client;
    subscribe(client);
    root->onIdle();
    // This is the first pass with a client in the table, so all it does is record the time, which
    // is enough to show that the idle step ran it.
    EXPECT_EQ(root->getClientTable().getLastTimeoutCheck(), clock.now());
}

TEST_F(ServerClientsTest, IdleListDrivesTheTimeoutPasses) {
    // The signal handler and the GUI are shared by the whole process, so they are reset before the
    // test and again after it, to leave nothing registered for the next one.
    ZorvResetSignalHandler();
    ZorvResetGUI();
    IGUI& gui = ZorvGetGUI();
    gui.setBackend(std::make_shared<HeadlessBackend>());
    gui.startup(nullptr);
    start();
    TestClient client;
    subscribe(client);
    // From here the GUI's idle passes call the root; the test itself makes no further call to the
    // time-out check.
    root->getIdleClient().start(50);
    EXPECT_TRUE(root->getIdleClient().isRegistered());

    clock.advance(50);
    gui.runPass(); // the first pass after the table was empty
    EXPECT_EQ(root->getClientTable().getLastTimeoutCheck(), clock.now());
    // Steps of 1000 ms stay below the gap that would count as a stall. Passes less than 1500 ms
    // after a counted one are ignored, so those at 50, 2050, 4050 and 6050 ms count, and at the
    // last of these the client has been silent for more than 6000 ms.
    for (std::int64_t elapsed = 50; elapsed < 6000; elapsed += 1000) {
        clock.advance(1000);
        gui.runPass();
    }
    clock.advance(1000);
    gui.runPass();
    EXPECT_EQ(root->getClientTable().findClient(client.getId()), nullptr);

    root->getIdleClient().stop();
    EXPECT_FALSE(root->getIdleClient().isRegistered());
    ZorvResetGUI();
    ZorvResetSignalHandler();
}

// ---- subscription bounds -----------------------------------------------------------------------------

/** A root that takes each client to come over the link and address the test gives it. */
class OriginRoot : public ServerRootComponent {
public:
    // A client without an entry gets a default origin, which the server treats as a client of its
    // own process and does not bound.
    TrunnelClientOrigin clientOrigin(std::int32_t clientId) const override {
        const auto found = origins.find(clientId);
        return found != origins.end() ? found->second : TrunnelClientOrigin{};
    }
    // Only notes the request: nothing is held back, so a test can go on sending and see the server
    // itself drop the messages.
    void holdReading(const std::string& address, std::int64_t ms) override {
        holds.emplace_back(address, ms);
        // Reads the base class's clock, because the override below would move the time when
        // stepping is set.
        holdEnds.push_back(ServerRootComponent::now() + ms);
    }
    std::int64_t now() const override {
        // The clock moves before it is read, so two readings around a piece of work differ by at
        // least a ms and the work has a cost.
        if (stepping) stepping->advance(1);
        return ServerRootComponent::now();
    }
    // Filled by the test before the client sends, since the server looks the origin up when it
    // handles the message.
    std::map<std::int32_t, TrunnelClientOrigin> origins;
    std::vector<std::pair<std::string, std::int64_t>> holds; ///< the holds of reading asked for, in order
    std::vector<std::int64_t> holdEnds;                      ///< when each ends
    FakeClock* stepping = nullptr; ///< when set, each reading of the server's clock takes a ms
};

struct BoundCase {
    const char* name;
    std::vector<TrunnelClientOrigin> clients; ///< in subscription order
    std::vector<bool> accepted;
};

/** Bounds of 2 subscriptions a link and 3 an address. */
class SubscriptionBoundTest : public ServerClientsTest {
protected:
    void SetUp() override {
        ServerClientsTest::SetUp();
        // root and origins refer to the same object: the helpers use root, while origins gives
        // access to what this subclass records. The base fixture's default root is let go here,
        // and its parameter with it, hence the second "level".
        root = ObjectRef<ServerRootComponent>(origins.get());
        test::addPublished<FloatParam>(*root, "level");
        ServerLimits limits;
        limits.subscriptionsPerLink = 2;
        limits.subscriptionsPerAddress = 3;
        root->getClientTable().setLimits(limits);
        start();
    }
    /** Subscribes a client of origin; answers whether it was accepted. */
    bool subscribeFrom(TestClient& client, const TrunnelClientOrigin& origin) {
        // The origin has to be known before the request is delivered, because the bounds are
        // checked then.
        origins->origins[client.getId()] = origin;
        // A client may subscribe more than once in a test; without this an earlier reply could be
        // taken for the new one.
        client.clear();
        subscribe(client);
        const test::ReceivedPacket* reply = client.findMessage("SubscriptionReply");
        EXPECT_NE(reply, nullptr);
        // A missing reply counts as refused. The two checks below hold the record and the
        // Synchronize to the same answer, so a half-made subscription fails the test.
        const bool accepted = reply && !reply->message->contains("forbidden");
        EXPECT_EQ(root->getClientTable().findClient(client.getId()) != nullptr, accepted);
        EXPECT_EQ(client.findMessage("Synchronize") != nullptr, accepted);
        return accepted;
    }

    ObjectRef<OriginRoot> origins = makeRef<OriginRoot>();
};

class SubscriptionBoundCaseTest : public SubscriptionBoundTest,
                                  public ::testing::WithParamInterface<BoundCase> {};

TEST_P(SubscriptionBoundCaseTest, ClientsPastTheBoundOfTheirLinkOrAddressAreForbidden) {
    const BoundCase& row = GetParam();
    std::vector<std::unique_ptr<TestClient>> clients;
    std::vector<bool> accepted;
    for (const TrunnelClientOrigin& origin : row.clients) {
        clients.push_back(std::make_unique<TestClient>());
        accepted.push_back(subscribeFrom(*clients.back(), origin));
    }
    EXPECT_EQ(accepted, row.accepted);
}

// In the row over all links, links 1, 2 and 3 fill the 3 places of their address. Link 4 is
// refused although it holds no subscription itself, and link 5 is accepted because it belongs to
// another address.
INSTANTIATE_TEST_SUITE_P(
    Bounds, SubscriptionBoundCaseTest,
    ::testing::Values(
        BoundCase{
            "LinkHoldsItsBound", {{1, "10.0.0.1"}, {1, "10.0.0.1"}, {1, "10.0.0.1"}}, {true, true, false}},
        BoundCase{"AnotherLinkOfTheAddressIsServed",
                  {{1, "10.0.0.1"}, {1, "10.0.0.1"}, {2, "10.0.0.1"}},
                  {true, true, true}},
        BoundCase{"AddressHoldsItsBoundOverAllItsLinks",
                  {{1, "10.0.0.1"}, {2, "10.0.0.1"}, {3, "10.0.0.1"}, {4, "10.0.0.1"}, {5, "10.0.0.2"}},
                  {true, true, true, false, true}},
        BoundCase{"ClientsOfThisProcessAreNotBounded", {{}, {}, {}, {}}, {true, true, true, true}}),
    test::CaseName());

TEST_F(SubscriptionBoundTest, LeavingFreesAPlaceAndAClientHeldSubscribesAgain) {
    TestClient first;
    TestClient second;
    TestClient third;
    const TrunnelClientOrigin link{1, "10.0.0.1"};
    ASSERT_TRUE(subscribeFrom(first, link));
    ASSERT_TRUE(subscribeFrom(second, link));
    EXPECT_FALSE(subscribeFrom(third, link));
    EXPECT_TRUE(reports->contains("Subscription of client " + std::to_string(third.getId()) +
                                  " refused: its link holds its bound of subscriptions (1 refused so far)"));
    // A client that holds a place is served again.
    EXPECT_TRUE(subscribeFrom(second, link));
    EXPECT_EQ(root->getClientTable().countClients(), 2);

    ASSERT_TRUE(first.unsubscribe(serverId()));
    test::deliverPackets();
    EXPECT_EQ(root->getClientTable().findClient(first.getId()), nullptr);
    EXPECT_NE(root->getClientTable().findClient(second.getId()), nullptr);
    EXPECT_TRUE(subscribeFrom(third, link));
    // Removing the first client moved the second to position 0, so the newly accepted one stands
    // at 1.
    EXPECT_EQ(root->getClientTable().findClient(third.getId()), root->getClientTable().getClient(1));
}

/** A component whose parameter takes the server's clock forward while its change is made: a client's state
    that changes it takes that long to apply. */
class SlowComponent : public ServerComponent {
public:
    using ServerComponent::ServerComponent;
    bool paramAnnounced(IParameter*, const char* id) override {
        // Of the announcements only "changed" costs time, so one change costs 400 ms once. Without
        // a clock the component behaves like any other.
        if (std::strcmp(id, "changed") == 0 && clock) clock->advance(400);
        return true;
    }
    // Not owned; it points at the fixture's clock, which outlives the component.
    FakeClock* clock = nullptr;
};

/** A slow component whose value a client's state changes, taking 400 ms of the server's time. */
class DecodingShareTest : public SubscriptionBoundTest {
protected:
    void SetUp() override {
        SubscriptionBoundTest::SetUp();
        auto* slow = test::addServerChild<SlowComponent>(*root, "slow");
        slow->clock = &clock;
        value = test::addPublished<FloatParam>(*slow, "value");
        // With this flag the component is told of the change, and that call is what spends the 400
        // ms.
        value->setFlag(IParameter::kNotifyController, true);
    }
    /** Sends a state that changes the slow value; answers whether the value took it. */
    bool sendState(TestClient& client) {
        EXPECT_TRUE(client.sendMessage(*nextState(), serverId()));
        test::deliverPackets();
        // A dropped state leaves the value at an earlier step while next has already moved on, so
        // the comparison tells the two outcomes apart.
        return value->getNormalized() == next;
    }
    /** sendState, for a packet its link read at readAt (handed to the server as the transport would). */
    bool sendStateReadAt(TestClient& client, std::int64_t readAt) {
        auto state = nextState();
        state->setArguments(Variant(client.getId()), Variant(serverId()));
        Packet packet;
        EXPECT_TRUE(state->writePacket(packet, kJM));
        TrunnelContext context;
        context.endpointId = serverId();
        context.route = 1;
        context.receivedAt = readAt;
        // Goes past the packet queue, since that is how the test can choose the time of reading;
        // the state has been handled or dropped when this returns.
        root->handlePacket(&context, &packet.getRecord());
        return value->getNormalized() == next;
    }
    /** A state that changes the slow value to its next. */
    ObjectRef<MessageAttributes> nextState() {
        // Each state asks for a value not sent before. Steps of an eighth are exact in binary, so
        // results can be compared without a tolerance.
        next += 0.125f;
        // The message mirrors the component tree: children, then "slow", then its values, then
        // "value".
        auto message = TestClient::makeMessage("Synchronize");
        auto values = makeRef<Attributes>();
        Attributes::setFloatValue(*values, "value", next);
        auto state = makeRef<Attributes>();
        Attributes::setObjectValue(*state, "values", values->asUnknown(), Attributes::kShare);
        auto children = makeRef<Attributes>();
        Attributes::setObjectValue(*children, "slow", state->asUnknown(), Attributes::kShare);
        Attributes::setObjectValue(*message, "children", children->asUnknown(), Attributes::kShare);
        return message;
    }

    IParameter* value = nullptr;
    float next = 0.f;
};

TEST_F(DecodingShareTest, AnAddressPastItsShareOfTheServersTimeHasItsMessagesDroppedUntilTimeEvensItOut) {
    TestClient flooder;
    TestClient other;
    ASSERT_TRUE(subscribeFrom(flooder, {1, "10.0.0.1"}));
    ASSERT_TRUE(subscribeFrom(other, {2, "10.0.0.2"}));
    // 1.2 s of the server's time in 1.2 s: more than a second beyond a tenth of it.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(sendState(flooder)) << i;
    EXPECT_FALSE(sendState(flooder)) << "past its address's share";
    EXPECT_TRUE(reports->contains("Message from " + std::to_string(flooder.getId()) +
                                  " dropped: its address took more than its share of the server's time "
                                  "(1 dropped so far)"));
    EXPECT_TRUE(sendState(other)) << "another address has its own share";
    // 1,200 ms spent less a tenth of the 1,200 that passed leaves 1,080, which is over the second
    // allowed. The other address's 400 ms and these 2,000 take off another 240, leaving 840, so
    // the next state is served.
    clock.advance(2000);
    EXPECT_TRUE(sendState(flooder)) << "served again once its share came back";
}

TEST_F(DecodingShareTest, WhatItsLinkReadBeforeAHoldIsServedAfterItButWhatWaitedThroughItIsNot) {
    TestClient flooder;
    ASSERT_TRUE(subscribeFrom(flooder, {1, "10.0.0.1"}));
    const std::int64_t beforeHold = ZorvGetSystemTicks();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(sendState(flooder)) << i;
    // The three states in between took 400 ms each, so this lies 1,200 ms after the earlier time.
    const std::int64_t holdBegan = ZorvGetSystemTicks();
    EXPECT_FALSE(sendState(flooder)) << "past its address's share: its reading held";
    clock.advance(2000); // the hold over, its share back
    // The share is back by now, so the time of reading alone decides: a packet read from the
    // hold's beginning on counts as having waited in the socket.
    EXPECT_FALSE(sendStateReadAt(flooder, holdBegan)) << "read as the hold began";
    // Kept behind a large message of its link, say: it did not wait in the socket through the hold.
    EXPECT_TRUE(sendStateReadAt(flooder, beforeHold));
}

TEST_F(DecodingShareTest, AllLinksOfAnAddressAndItsSendersThatAreNoClientShareOneShare) {
    TestClient flooder;
    TestClient sibling;
    TestClient other;
    TestClient stranger;
    ASSERT_TRUE(subscribeFrom(flooder, {1, "10.0.0.1"}));
    ASSERT_TRUE(subscribeFrom(sibling, {2, "10.0.0.1"}));
    ASSERT_TRUE(subscribeFrom(other, {3, "10.0.0.2"}));
    EXPECT_TRUE(sendState(flooder));
    EXPECT_TRUE(sendState(flooder));
    EXPECT_TRUE(sendState(sibling));
    // Flooder's 800 ms and sibling's 400 add up to 1,200 for their address, 1,080 after the tenth
    // that comes back, although the sibling's own link spent only 400.
    EXPECT_FALSE(sendState(sibling)) << "its link spent little, its address past its share";
    // A sender of that address that is no client: its request is dropped unread too.
    origins->origins[stranger.getId()] = {4, "10.0.0.1"};
    stranger.clear();
    subscribe(stranger);
    EXPECT_EQ(stranger.findMessage("SubscriptionReply"), nullptr);
    EXPECT_EQ(root->getClientTable().findClient(stranger.getId()), nullptr);
    EXPECT_TRUE(sendState(other)) << "another address has its own share";
}

TEST_F(DecodingShareTest, TheMessagesAnAddressPastItsShareSendsMeanwhileAreChargedToIt) {
    TestClient flooder;
    ASSERT_TRUE(subscribeFrom(flooder, {1, "10.0.0.1"}));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(sendState(flooder)) << i;
    EXPECT_FALSE(sendState(flooder));
    // The first drop asked for a hold, whose end is what later ends are measured against.
    ASSERT_EQ(origins->holdEnds.size(), 1u);
    // Each dropped message takes a ms of the server's clock from here on: its hold grows with them.
    origins->stepping = &clock;
    for (int i = 0; i < 20; ++i)
        EXPECT_FALSE(sendState(flooder)) << i;
    origins->stepping = nullptr;
    ASSERT_GT(origins->holdEnds.size(), 1u) << "the drops cost nothing";
    // At a tenth, each ms charged takes ten ms to make up. Twenty drops of at least a ms each
    // therefore move the end by about 200 ms, of which the test asks for more than 100.
    EXPECT_GT(origins->holdEnds.back(), origins->holdEnds.front() + 100);
}

struct ShareCase {
    const char* name;
    // The part of the passing time that is given back to an address, in percent.
    std::int32_t percent;
    // How far an address may go beyond that part before its messages are dropped.
    std::int32_t allowanceMs;
    std::vector<bool> taken;  ///< states of 400 ms each, sent one after the other
    std::int64_t backAfterMs; ///< after the last one: the time until the link is served again
};

class DecodingShareCaseTest : public DecodingShareTest, public ::testing::WithParamInterface<ShareCase> {};

TEST_P(DecodingShareCaseTest, ALinksShareAndAllowanceAreTheLimitsSet) {
    const ShareCase& row = GetParam();
    ServerLimits limits;
    limits.decodingSharePercent = row.percent;
    limits.decodingAllowanceMs = row.allowanceMs;
    root->getClientTable().setLimits(limits);
    TestClient flooder;
    ASSERT_TRUE(subscribeFrom(flooder, {1, "10.0.0.1"}));
    std::vector<bool> taken;
    for (std::size_t i = 0; i < row.taken.size(); ++i)
        taken.push_back(sendState(flooder));
    EXPECT_EQ(taken, row.taken);
    // Its links leave what it sends in their sockets for as long as it would be dropped: asked once.
    using Hold = std::pair<std::string, std::int64_t>;
    const std::vector<Hold> held =
        row.backAfterMs > 0 ? std::vector<Hold>{{"10.0.0.1", row.backAfterMs}} : std::vector<Hold>{};
    EXPECT_EQ(origins->holds, held);
    if (row.backAfterMs > 0) {
        // Dropped states do not move the clock, so the time to wait is still the one the hold was
        // given.
        clock.advance(row.backAfterMs - 1);
        EXPECT_FALSE(sendState(flooder)) << "a ms before";
        // Read as the hold ends, it waited in the socket while the address was past its share: once the
        // flood stops, its backlog is dropped, not served at the share for seconds after.
        clock.advance(1 + DecodingShares::kHoldBacklogMs);
        EXPECT_FALSE(sendState(flooder)) << "left in the socket by the hold";
        // The end of the backlog time still belongs to it; one ms later a state counts as freshly
        // read.
        clock.advance(1);
    }
    EXPECT_TRUE(sendState(flooder)) << "served again";
}

// With no allowance one state is already too much: 400 ms spent less 40 leaves 360, which a tenth
// takes 3,600 ms to make up. At 100 percent the 400 ms a state takes are given back while it runs,
// so nothing is ever left over and no hold is asked for.
INSTANTIATE_TEST_SUITE_P(
    Shares, DecodingShareCaseTest,
    ::testing::Values(
        // 1,600 ms spent, 1,200 passed: 1,080 left, 80 past the second, which 800 ms at a tenth take off.
        ShareCase{"ATenthWithASecond", 10, 1000, {true, true, true, false}, 800},
        // 800 ms spent, 800 passed at half: 400 left, 100 past the allowance, which 200 ms take off.
        ShareCase{"HalfWith300Ms", 50, 300, {true, true, false}, 200},
        ShareCase{"ATenthWithNoAllowance", 10, 0, {true, false}, 3600},
        ShareCase{"TheWholeThread", 100, 0, {true, true, true, true, true}, 0}),
    test::CaseName());

// ---- large messages --------------------------------------------------------------------------------

/** A client of link 1 and one of link 2; a slow component with two values that take 400 ms of the
    server's time each to change. */
class LargeStateTest : public SubscriptionBoundTest {
protected:
    void SetUp() override {
        SubscriptionBoundTest::SetUp();
        auto* slow = test::addServerChild<SlowComponent>(*root, "slow");
        slow->clock = &clock;
        // Both values notify the component, so a state that changes both takes 800 ms, 400 for
        // each.
        for (IParameter** value : {&first, &second}) {
            *value = test::addPublished<FloatParam>(*slow, value == &first ? "first" : "second");
            (*value)->setFlag(IParameter::kNotifyController, true);
        }
        // Made after the transport's reset, which forgets every endpoint.
        senderClient = std::make_unique<TestClient>();
        otherClient = std::make_unique<TestClient>();
        ASSERT_TRUE(subscribeFrom(sender(), {1, "10.0.0.1"}));
        ASSERT_TRUE(subscribeFrom(other(), {2, "10.0.0.2"}));
    }
    TestClient& sender() { return *senderClient; }
    TestClient& other() { return *otherClient; }
    /** A state of the slow values given (negative: left out), with a text beside that makes it larger
        than what is read on the main thread. */
    static ObjectRef<MessageAttributes> largeState(float firstValue, float secondValue, bool large = true) {
        // With large false no text is added and the state is small enough to be read on the main
        // thread when its turn comes.
        return test::slowState(firstValue, secondValue, large ? LargeMessages::kInlineBytes + 1000 : 0);
    }
    // The reading thread finishes at no fixed time, so tests serve the queue until a condition
    // holds instead of for a set number of turns.
    static bool serveUntil(const std::function<bool()>& done) { return test::serveQueueUntil(done); }

    // The parameters belong to the component below root, so these pointers are good only while the
    // root lives; a test that lets the root go has to hold a reference.
    IParameter* first = nullptr;
    IParameter* second = nullptr;
    std::unique_ptr<TestClient> senderClient;
    std::unique_ptr<TestClient> otherClient;
};

class LargeStateEncodingTest : public LargeStateTest, public ::testing::WithParamInterface<std::int32_t> {};

TEST_P(LargeStateEncodingTest, IsReadOffTheMainThreadAndAppliedInSlices) {
    auto state = largeState(0.25f, 0.5f);
    ASSERT_TRUE(sender().sendMessage(*state, serverId(), GetParam()));
    test::deliverPackets();
    // Delivering only hands the message to another thread. What it read comes back through the
    // signal handler's queue, which has not been served yet.
    EXPECT_NE(first->getNormalized(), 0.25f) << "read on the main thread";
    ASSERT_TRUE(serveUntil([this] { return first->getNormalized() == 0.25f; }));
    // The first change took the turn's time: the second waits for the next turn.
    EXPECT_NE(second->getNormalized(), 0.5f);
    // One pump is one turn, enough for the change that was left over.
    ZorvGetSignalHandler().pump();
    EXPECT_EQ(second->getNormalized(), 0.5f);
}

INSTANTIATE_TEST_SUITE_P(Encodings, LargeStateEncodingTest, ::testing::Values(kJM, kUB, kZM, kZB));

TEST_F(LargeStateTest, PacketsOfItsLinkWaitBehindItAndOtherLinksAreServed) {
    auto state = largeState(0.25f, -1);
    ASSERT_TRUE(sender().sendMessage(*state, serverId()));
    // If this value overtook the state, the state would later put 0.25 over it; ending at 0.75
    // shows that the order was kept.
    ASSERT_TRUE(sender().sendParam(makeValuePacket("slow/first", 0, 0.75f), serverId()));
    // Sent last but served first, because its link has nothing waiting.
    ASSERT_TRUE(other().sendParam(makeValuePacket("slow/second", 0, 0.125f), serverId()));
    test::deliverPackets();
    EXPECT_EQ(second->getNormalized(), 0.125f) << "another link is served meanwhile";
    EXPECT_EQ(first->getNormalized(), 0.f) << "the sender's value waits behind its state";
    ASSERT_TRUE(serveUntil([this] { return first->getNormalized() == 0.75f; }));
    // Served in the order sent: the state, then the value.
    EXPECT_EQ(first->getNormalized(), 0.75f);
}

TEST_F(LargeStateTest, PacketsWaitingBehindItAreChargedToTheAddress) {
    ServerLimits limits;
    // Without an allowance, time charged beyond the share makes the address ask for a hold at
    // once, so the number of holds shows whether waiting packets are charged.
    limits.decodingAllowanceMs = 0;
    root->getClientTable().setLimits(limits);
    ASSERT_TRUE(sender().sendMessage(*largeState(0.25f, -1), serverId()));
    test::deliverPackets();
    // Each packet kept behind the state takes a ms of the server's clock: the address's hold grows with them.
    const std::size_t holds = origins->holdEnds.size();
    origins->stepping = &clock;
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(sender().sendParam(makeValuePacket("slow/first", 0, 0.5f), serverId()));
    test::deliverPackets();
    origins->stepping = nullptr;
    // At least one further hold for every two packets sent.
    EXPECT_GE(origins->holdEnds.size(), holds + 5) << "the packets kept cost nothing";
    ASSERT_TRUE(serveUntil([this] { return first->getNormalized() == 0.5f; })) << "kept, not dropped";
}

TEST_F(LargeStateTest, WhatWaitedBehindItIsChargedToTheLinkOnce) {
    ServerLimits limits;
    // 500 ms tells one charge from two: the slow state's 400 ms less the 40 that come back leave
    // 360, within the allowance. Charged again for its wait, it would leave 760 and the next state
    // would be dropped.
    limits.decodingAllowanceMs = 500;
    root->getClientTable().setLimits(limits);
    // Leaves both slow values out, so this state takes the way through the other thread without
    // spending any time on changes.
    auto large = largeState(-1, -1);
    auto slow = largeState(0.25f, -1, false); // 400 ms of the server's time, read here once it is its turn
    ASSERT_TRUE(sender().sendMessage(*large, serverId()));
    ASSERT_TRUE(sender().sendMessage(*slow, serverId()));
    test::deliverPackets();
    ASSERT_TRUE(serveUntil([this] { return first->getNormalized() == 0.25f; }));
    // 400 ms spent of an allowance of 500: another is served.
    auto next = largeState(0.5f, -1, false);
    ASSERT_TRUE(sender().sendMessage(*next, serverId()));
    test::deliverPackets();
    EXPECT_EQ(first->getNormalized(), 0.5f);
}

TEST_F(LargeStateTest, TheRootMayGoWhileOneIsRead) {
    auto state = largeState(0.25f, 0.5f);
    ASSERT_TRUE(sender().sendMessage(*state, serverId()));
    ASSERT_TRUE(sender().sendParam(makeValuePacket("slow/first", 0, 0.75f), serverId()));
    test::deliverPackets();
    // Keeps the parameter alive past its root, so that its value can still be read at the end.
    ObjectRef<IParameter> held(first);
    server.reset();
    root = nullptr;
    // origins refers to the same object as root, so both have to let go before it is destroyed.
    origins = nullptr;
    // What the read posts, if anything, reaches nothing that went.
    for (int i = 0; i < 100; ++i) {
        // The yield gives the reading thread a chance to finish and post while the queue is being
        // served.
        ZorvGetSignalHandler().pump();
        std::this_thread::yield();
    }
    // Neither the 0.25 of the state nor the 0.75 that waited behind it was applied.
    EXPECT_EQ(held->getNormalized(), 0.f);
}

} // namespace
} // namespace tz
