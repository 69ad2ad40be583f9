/*
 * Checks how a served component tree answers the packets and messages its clients send, over the
 * in-process transport and on a fake clock. The fixture builds the tree, starts a server on it and
 * subscribes two clients, while a third stays outside the client table. Most tests go through
 * send(), which also delivers what is queued, and then read the parameters, the components' logs
 * and the packets each client received. A few call handlePacket directly to choose the context or
 * to watch afterSend. Several helper components let go of parameters in mid-change, so pointers
 * into the tree must not be read after that.
 */
#include "foundation/objects/attributes/Attributes.h"
#include "framework/application/parameters/ColorParam.h"
#include "framework/application/parameters/FloatParam.h"
#include "framework/application/parameters/IListParameter.h"
#include "framework/application/parameters/IParamFaces.h"
#include "framework/application/parameters/IntParam.h"
#include "framework/application/parameters/ListParam.h"
#include "framework/application/parameters/StringParam.h"
#include "platform/base/Commands.h"
#include "platform/base/testing/TestNames.h"
#include "platform/system/core/testing/DebugCapture.h"
#include "platform/system/core/testing/FakeClock.h"
#include "platform/trunnel/testing/NetworkManagerTesting.h"
#include "zadavu/core/ZadavuComponent.h"
#include "zadavu/protocol/MessageAttributes.h"
#include "zadavu/protocol/MessageCodecState.h"
#include "zadavu/protocol/PacketHeader.h"
#include "zadavu/protocol/ParameterPackets.h"
#include "zadavu/protocol/PendingCall.h"
#include "zadavu/server/ServerComponent.h"
#include "zadavu/server/ServerRootComponent.h"
#include "zadavu/server/testing/TestClient.h"
#include "zadavu/server/testing/TestServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace tz {
namespace {

using test::RunningServer;
using test::Subscription;
using test::TestClient;

constexpr std::int32_t kJsonCode = PacketCode::kJsonMessage;

/** An integer parameter that counts the steps asked of it. */
class CountingIntParam : public IntParam {
public:
    using IntParam::IntParam;
    // The count goes up before the base class decides whether the value can move, so a step at the
    // end of the range counts as well. IncrementStopsOnceTheValueStopsChanging relies on that:
    // from 5 to a maximum of 10 it expects 6 steps, not 5.
    void increment() override {
        ++steps;
        IntParam::increment();
    }
    void decrement() override {
        ++steps;
        IntParam::decrement();
    }
    std::int32_t steps = 0;
};

/** A published component whose parameters' notifications it logs. */
class NotifiedComponent : public Implements<ServerComponent, IParamNotify> {
public:
    using Implements::Implements;
    // Each line is the notification's code, the parameter's name and the value as UTF-8 text,
    // parted by spaces. The menu entry test compares such a line whole, so a change of format here
    // has to be made there too.
    tresult notifyParameter(IParameter* parameter, const ParamNotification& notification) override {
        log.push_back(std::to_string(notification.code) + " " + parameter->getName().str() + " " +
                      notification.value.asString().toUTF8());
        return kResultOk;
    }
    std::vector<std::string> log;
};

/** A published component that lets go of a parameter of its own (the last reference to it) while it
    hears that the parameter changed. */
class DroppingComponent : public ServerComponent {
public:
    using ServerComponent::ServerComponent;
    // Acts only on the id "changed"; other announcements are answered with true and leave the tree
    // as it is. Once the countdown in spared is used up, the parameter is taken out of its list
    // and the reference the list held is released. That may destroy it, so nothing after the
    // release may read parameter.
    bool paramAnnounced(IParameter* parameter, const char* id) override {
        if (std::strcmp(id, "changed") != 0) return true;
        // The parameter is removed from the list that holds it. When this component is merely the
        // controller of another component's parameter, its own list does not contain it, and
        // holder names the owner.
        ServerComponent& owner = holder ? *holder : *this;
        if (spared > 0)
            --spared;
        else if (owner.getParams().remove(parameter))
            parameter->release();
        return true;
    }
    /** Changes heard before the one that lets go. */
    std::int32_t spared = 0;
    /** The component whose parameter it lets go of, when not this one. */
    ServerComponent* holder = nullptr;
};

/** A published component that logs the edits of its parameters, the commands it takes and the method
    calls it serves. */
class LoggingComponent : public ServerComponent {
public:
    using ServerComponent::ServerComponent;

    // Logs "begin gain" or "end gain" and does not pass the call on. The edit tests compare the
    // whole log, so a begin or end that reaches the component twice shows up as an extra line.
    void paramEditing(IParameter* parameter, bool begin) override {
        log.push_back(std::string(begin ? "begin " : "end ") + parameter->getName().str());
    }
    // The command is logged first and then passed to the base class, whose answer is dropped: the
    // component reports each command as taken. A test can thus tell from the log alone which
    // component a command reached.
    bool interpretCommand(const CommandRequest& command) override {
        log.push_back(std::string("command ") + command.getCategory() + "/" + command.getName());
        ServerComponent::interpretCommand(command);
        return true;
    }
    // Serves only "probe" and leaves other names to the base class, which the tests of unknown
    // methods, "find" and "findParameter" depend on. The logged text lists the arguments the
    // message claims to have, so with two of them it reads "probe 100 101".
    bool invokeMethod(Variant& result, IMessage& message) override {
        if (!(message.getID() == "probe")) return ServerComponent::invokeMethod(result, message);
        std::string text = "probe";
        for (std::int32_t i = 0; i < message.getArgCount(); ++i)
            text += " " + std::to_string(message.getArg(i).asInt());
        log.push_back(text);
        // The caller is registered only while the call is running, so it has to be copied here. By
        // the time the test looks, the registry counts no callers.
        caller = PendingCallRegistry::instance().getCurrentCaller();
        result = Variant(std::int32_t{77});
        return true;
    }

    // In the order of the calls, across edits, commands and method calls alike, so a test can
    // compare the order as well as the content.
    std::vector<std::string> log;
    std::int32_t caller = 0;
};

// Twelve arguments, 100 to 111, are stored whatever argc says. With argc 10 the message therefore
// really holds ten, and seeing just eight of them in the log proves the limit comes from the
// receiver and not from missing attributes.
ObjectRef<MessageAttributes> invoke(const char* url, std::int32_t argc, bool withCallId) {
    auto message = TestClient::makeMessage("InvokeMethod", url);
    Attributes::setStringValue(*message, "method", "probe");
    Attributes::setInt64Value(*message, "argc", argc);
    for (std::int32_t i = 0; i < 12; ++i)
        Attributes::setInt64Value(*message, ("arg" + std::to_string(i)).c_str(), 100 + i);
    // The call id is what asks for a reply: with it a "MethodResponse" carrying the same 123 comes
    // back, without it the method runs and nothing is sent.
    if (withCallId) Attributes::setInt64Value(*message, "callid", 123);
    return message;
}
ObjectRef<MessageAttributes> command(const char* url) {
    auto message = TestClient::makeMessage("InvokeCommand", url);
    Attributes::setStringValue(*message, "commandCategory", "Edit");
    Attributes::setStringValue(*message, "commandName", "Reset");
    return message;
}

/** A root under a parent that holds a component the clients must never reach; counts afterSend. */
class RequestsTest : public ::testing::Test {
protected:
    // Builds outside with the children root and secret, then mixer with channel and sibling, and
    // notified, under the root. The whole tree stands before the server starts; parameters that
    // tests add later must have kNotifyController set by hand to be reported. A fatal failure in
    // here keeps the test body from running.
    void SetUp() override {
        reports = std::make_unique<test::ReportLines>();
        outside->addChild(root.get());
        root->retain(); // the parent holds one reference, the test another
        secret = test::addServerChild<LoggingComponent>(*outside, "secret");
        secretLevel = test::addPublished<FloatParam>(*secret, "level");

        level = test::addPublished<FloatParam>(*root, "level");
        mixer = test::addServerChild<LoggingComponent>(*root, "mixer");
        channel = test::addServerChild<LoggingComponent>(*mixer, "channel");
        sibling = test::addServerChild<LoggingComponent>(*mixer, "sibling");
        gain = test::addPublished<CountingIntParam>(*channel, "gain");
        // The range 0 to 10 makes the expected numbers easy to follow: a normalized 0.8 becomes 8,
        // 0.3 becomes 3 and 1.0 becomes 10. Starting at 5 leaves room for steps both ways and
        // differs from what those values give.
        gain->setMin(Variant(std::int32_t{0}));
        gain->setMax(Variant(std::int32_t{10}));
        gain->setValue(Variant(std::int32_t{5}), false);
        name = test::addPublished<StringParam>(*channel, "name");
        locked = test::addPublished<FloatParam>(*channel, "locked");
        // Still published, so a packet for it finds the parameter and is turned down for the
        // read-only flag rather than for an unknown path.
        locked->setFlag(IParameter::kReadOnly, true);
        hidden = test::addPublished<FloatParam>(*channel, "hidden");
        mode = test::addPublished<ListParam>(*channel, "mode");
        for (const char* entry : {"Low", "Mid", "High"})
            mode->addString(String(entry), -1);
        tint = test::addPublished<ColorParam>(*channel, "tint");
        // addPublished made it public; clearing the flag turns it into a parameter that exists in
        // the tree but must look to clients as if it did not.
        hidden->setFlag(IParameter::kZadavu, false);

        notified = test::addServerChild<NotifiedComponent>(*root, "notified");
        test::addPublished<ListParam>(*notified, "choice");

        server = std::make_unique<RunningServer>(*root);
        ASSERT_TRUE(server->isStarted());
        ASSERT_TRUE(member.subscribe(serverId()));
        ASSERT_TRUE(other.subscribe(serverId()));
        test::deliverPackets();
        ASSERT_EQ(root->getClientTable().countClients(), 2);
        // What the subscriptions brought is thrown away, so that counts start from zero and
        // getReceived()[0] is the first packet caused by the test itself.
        member.clear();
        other.clear();
        stranger.clear();
    }
    // The server goes first, while the root and the transport are still there, and the transport
    // is reset last. A test may already have reset the server, as the one that destroys the root
    // does; a second reset of an empty pointer does nothing.
    void TearDown() override {
        server.reset();
        reports.reset();
        trunnelResetForTesting();
    }

    std::int32_t serverId() const { return root->getServerId(); }
    // Sending and delivering belong together here: when this returns, the server has handled the
    // packet and the clients hold its echoes, so a test can check right away. A failed ASSERT
    // leaves just this helper, not the test that called it.
    void send(TestClient& client, ParamPacketBuffer packet) {
        ASSERT_TRUE(client.sendParam(std::move(packet), serverId()));
        test::deliverPackets();
    }
    // The message is only borrowed, so a test may alter one attribute and send the same object
    // again, as the list menu test does with its command name.
    void send(TestClient& client, MessageAttributes& message) {
        ASSERT_TRUE(client.sendMessage(message, serverId()));
        test::deliverPackets();
    }
    /** Before the clients below register: a reset forgets every endpoint. */
    struct TransportReset {
        // Members are constructed in the order they are declared, so this runs before the root and
        // the three clients exist. Moved below the clients, it would wipe the endpoints they had
        // just registered.
        TransportReset() { trunnelResetForTesting(); }
    } transportReset;
    // Declared ahead of the components and clients, so it is constructed before them and destroyed
    // after them. Time stands still unless a test advances it, which is why lastSeen can be
    // compared for equality with clock.now().
    FakeClock clock;
    ObjectRef<ServerComponent> outside = makeRef<ServerComponent>(String("outside"));
    ObjectRef<ServerRootComponent> root = makeRef<ServerRootComponent>();
    // The raw pointers from here on point into trees owned by outside and root. They hold no
    // reference, so they are valid only as long as the component or parameter stays in its tree.
    LoggingComponent* secret = nullptr;
    LoggingComponent* mixer = nullptr;
    LoggingComponent* channel = nullptr;
    LoggingComponent* sibling = nullptr;
    IParameter* secretLevel = nullptr;
    IParameter* level = nullptr;
    CountingIntParam* gain = nullptr;
    IParameter* name = nullptr;
    IParameter* locked = nullptr;
    IParameter* hidden = nullptr;
    ListParam* mode = nullptr;
    NotifiedComponent* notified = nullptr;
    ColorParam* tint = nullptr;
    std::unique_ptr<test::ReportLines> reports;
    std::unique_ptr<RunningServer> server;
    // SetUp subscribes member and other, and leaves stranger out of the client table. A test uses
    // member as the sender, other to see what reaches the rest, and stranger for requests from
    // someone the server does not know.
    TestClient member;
    TestClient other;
    TestClient stranger;
};

TEST_F(RequestsTest, ValueFromAClientReachesEveryClientTheSenderIncluded) {
    send(member, makeValuePacket("mixer/channel/gain", 0, 0.8f));
    EXPECT_EQ(gain->getValue().asInt(), 8);
    for (const TestClient* client : {&member, &other}) {
        ASSERT_EQ(client->countCode(PacketCode::kParamValue), 1);
        ParamPacketView view;
        ASSERT_TRUE(client->getReceived()[0].readParam(view));
        EXPECT_EQ(view.path, "mixer/channel/gain");
        EXPECT_FLOAT_EQ(view.value, 0.8f);
    }
}

/** An attribute message record of code whose body is body (kept by the caller), as a client sends it. */
std::vector<std::uint8_t> bodyRecord(std::int32_t code, const std::string& body) {
    std::vector<std::uint8_t> bytes(AttributeMessageRecord::kSize, 0);
    PacketHeader{code, AttributeMessageRecord::kSize, 0, 0}.write(bytes.data());
    const char* address = body.data();
    // The record carries the address of the text, not the text, so body has to stay alive until
    // deliverPackets has run. Callers keep it in a named string for that reason; a temporary would
    // be gone before the server reads it.
    std::memcpy(bytes.data() + 16, &address, sizeof address);
    const auto length = static_cast<std::uint32_t>(body.size());
    // The 16-byte header is followed by an eight-byte address, which puts the 32-bit length at
    // byte 24. The two offsets hold for 64-bit pointers.
    std::memcpy(bytes.data() + 24, &length, sizeof length);
    return bytes;
}

/** A small deflated body that inflates to count numbers under name: ten million take 19 KB. */
std::string deflatedNumbers(const char* name, std::size_t count) {
    // The zeros by doubling: ten million appends one by one took a second under the sanitizers.
    std::string zeros = ",0";
    // The first number is written with the opening bracket, so count numbers need count - 1 pairs
    // of ",0". For 4 numbers that is 6 characters: the string grows 2, 4, 8 and is then cut to 6,
    // giving [0,0,0,0]. As the arithmetic is unsigned, count must be at least 1.
    while (zeros.size() < 2 * (count - 1))
        zeros += zeros;
    zeros.resize(2 * (count - 1));
    const std::string text = std::string(R"({"id":")") + name + R"(","v":[0)" + zeros + "]}";
    MemoryStream output;
    // Ten million numbers make about 20 MB of text, which still fits the 32-bit size passed here.
    // A much larger count would not.
    EXPECT_TRUE(MessageCodecState::forThisThread().compress(text.data(),
                                                            static_cast<std::int32_t>(text.size()), output));
    // The bytes are copied into a string because output and its buffer end with this function.
    return {static_cast<const char*>(output.getBuffer()), static_cast<std::size_t>(output.getSize())};
}

// Each message kind has its own element bound, so both are tried with the same ten million
// numbers, and the report line must name the bound of that kind. A refused body costs its sender
// nothing else: both clients are still in the table at the end.
TEST_F(RequestsTest, AClientsSmallBombStopsAtItsKindsBoundAndTheOthersAreServedOn) {
    const ServerRequests::ClientMessageLimits limits = root->getRequests().getClientMessageLimits();
    struct Bomb {
        const char* name;
        std::int64_t elements;
    };
    for (const Bomb bomb :
         {Bomb{"InvokeMethod", limits.otherElements}, Bomb{"Synchronize", limits.synchronizeElements}}) {
        SCOPED_TRACE(bomb.name);
        // Kept in a local string until the delivery below, because the record refers to its bytes
        // by address.
        const std::string body = deflatedNumbers(bomb.name, 10000000);
        reports->clear();
        ASSERT_TRUE(member.sendRaw(bodyRecord(PacketCode::kZippedJsonMessage, body), serverId()));
        test::deliverPackets();
        // Refused once the text inflated passes its kind's elements, before the rest is inflated or parsed.
        const std::vector<std::string> lines = reports->get();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("inflates to more than " + std::to_string(bomb.elements) + " elements"),
                  std::string::npos)
            << lines[0];
        clock.advance(1000); // the next refusal is told at once again
    }
    // Sent by the other client once both refusals are over: 0.3 on the range 0 to 10 gives 3. This
    // shows that the server still applies values and echoes them.
    send(other, makeValuePacket("mixer/channel/gain", 0, 0.3f));
    EXPECT_EQ(gain->getValue().asInt(), 3);
    EXPECT_EQ(other.countCode(PacketCode::kParamValue), 1) << "the other client's echo";
    EXPECT_EQ(root->getClientTable().countClients(), 2);
}

// After 4000 ms of silence, less than it takes to be dropped, a text packet from member sets its
// lastSeen to the present. The other client sent nothing and must keep its older time, so the
// refresh belongs to the sender alone.
TEST_F(RequestsTest, ParameterPacketsRefreshTheSender) {
    root->checkClientTimeouts();
    clock.advance(4000);
    send(member, makeStringPacket("mixer/channel/name", 0, "Vocals"));
    EXPECT_EQ(root->getClientTable().findClient(member.getId())->lastSeen, clock.now());
    EXPECT_NE(root->getClientTable().findClient(other.getId())->lastSeen, clock.now());
    String text;
    name->getString(text);
    EXPECT_EQ(text.toUTF8(), "Vocals");
}

// A value read over a link renews its sender from when the link read it (no clock reading); one of this
// process, from the clock. A reading older than a sign of life seen since leaves that one.
struct ValueReadCase {
    const char* what;
    std::int64_t readAgo; ///< ms before now the link read it; 0: sent in this process
    bool seenSince;       ///< another packet of the sender was handled now
    std::int64_t seenAgo; ///< the sender's lastSeen after the value, ms before now
};

class ValueReadTest : public RequestsTest, public ::testing::WithParamInterface<ValueReadCase> {};

// Take the clock at T after the 4000 ms. A value read 30 ms ago sets lastSeen to T - 30. If the
// sender's text was handled at T first, the same value must not turn lastSeen back, so it stays T.
// A value sent in this process counts as seen at T.
TEST_P(ValueReadTest, RenewsTheSenderFromTheTimeItWasRead) {
    const ValueReadCase& c = GetParam();
    root->checkClientTimeouts();
    clock.advance(4000);
    if (c.seenSince) send(member, makeStringPacket("mixer/channel/name", 0, "Vocals"));
    ParamPacketBuffer value = makeValuePacket("mixer/channel/gain", 0, 0.8f);
    // No client sends this packet, so its sender and target have to be filled in by hand; the
    // server finds the client to renew by the sender id.
    value.setEndpoints(member.getId(), serverId());
    // The last field is the time the link read the packet, and 0 there means that there is no such
    // reading. The packet goes straight into handlePacket below because the in-process route would
    // supply a context of its own.
    const TrunnelContext context{serverId(), c.readAgo ? 1 : 0, c.readAgo ? clock.now() - c.readAgo : 0};
    root->handlePacket(&context, value.data());
    EXPECT_EQ(gain->getValue().asInt(), 8);
    EXPECT_EQ(root->getClientTable().findClient(member.getId())->lastSeen, clock.now() - c.seenAgo);
    EXPECT_NE(root->getClientTable().findClient(other.getId())->lastSeen, clock.now() - c.seenAgo);
}

INSTANTIATE_TEST_SUITE_P(Requests, ValueReadTest,
                         ::testing::Values(ValueReadCase{"in this process", 0, false, 0},
                                           ValueReadCase{"over a link", 30, false, 30},
                                           ValueReadCase{"over a link before a later sign of life", 30, true,
                                                         0}),
                         test::CaseName());

struct DroppedPacketCase {
    const char* what;
    std::string path;
    bool fromStranger;
    bool disable;
};

class DroppedParameterPacketTest : public RequestsTest,
                                   public ::testing::WithParamInterface<DroppedPacketCase> {};

// Each packet carries 1.0, which differs from what gain, locked and hidden hold, so a value that
// slipped through would be seen. Besides the values, the test checks that no echo was sent and
// that a stranger does not become a client by sending one. A path that climbs is refused even when
// it would lead back to a parameter inside the tree.
TEST_P(DroppedParameterPacketTest, LeavesTheParameterAlone) {
    const DroppedPacketCase& c = GetParam();
    if (c.disable) {
        gain->setEnabled(false); // reported to the clients as a change of its own
        test::deliverPackets();
        member.clear();
    }
    // Read before the packet goes out, so the check compares with the real earlier value instead
    // of assuming a default for a parameter outside the root.
    const float before = secretLevel->getNormalized();
    send(c.fromStranger ? stranger : member, makeValuePacket(c.path, 0, 1.0f));
    EXPECT_EQ(gain->getValue().asInt(), 5);
    EXPECT_FLOAT_EQ(secretLevel->getNormalized(), before);
    EXPECT_FLOAT_EQ(locked->getNormalized(), 0.f);
    EXPECT_FLOAT_EQ(hidden->getNormalized(), 0.f);
    EXPECT_EQ(member.countCode(PacketCode::kParamValue), 0);
    EXPECT_EQ(root->getClientTable().findClient(stranger.getId()), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Dropped, DroppedParameterPacketTest,
    ::testing::Values(DroppedPacketCase{"unsubscribed sender", "mixer/channel/gain", true, false},
                      DroppedPacketCase{"disabled parameter", "mixer/channel/gain", false, true},
                      DroppedPacketCase{"read-only parameter", "mixer/channel/locked", false, false},
                      DroppedPacketCase{"private parameter", "mixer/channel/hidden", false, false},
                      DroppedPacketCase{"unknown path", "mixer/channel/none", false, false},
                      DroppedPacketCase{"climbing out of the root", "../secret/level", false, false},
                      DroppedPacketCase{"climbing back in", "mixer/../mixer/channel/gain", false, false},
                      DroppedPacketCase{"empty path", "", false, false}),
    test::CaseName());

// A control being moved sends one path many times: a value for the path asked last finds the parameter
// found then, and is checked as the first was, against the parameter and the tree as they are now.
struct SecondValueCase {
    const char* what;
    // Run between the two values, to change the parameter or its place in the tree. A plain
    // function pointer, so the lambdas of the cases cannot capture anything and get what they need
    // as arguments.
    void (*between)(FloatParam& fader, LoggingComponent& channel);
    bool fromStranger;
    bool applied;
};

// GoogleTest finds this by argument type and prints the case's name in failure messages, in place
// of the raw bytes of the struct.
void PrintTo(const SecondValueCase& c, std::ostream* os) { *os << c.what; }

class SecondValueTest : public RequestsTest, public ::testing::WithParamInterface<SecondValueCase> {};

// The first value, 0.5, sets the fader to 50 on its 0 to 100 range and makes its path the one
// asked last. After the case's change the second value, 0.25, must either give 25 and one echo per
// client, or leave 50 and send nothing. A remembered parameter that skipped a check would show
// here as 25.
TEST_P(SecondValueTest, IsCheckedAsTheFirst) {
    const SecondValueCase& c = GetParam();
    auto* fader = test::addPublished<FloatParam>(*channel, "fader");
    fader->setFlag(IParameter::kNotifyController, true); // added after the start: reports as those before
    const ObjectRef<FloatParam> keep(fader);             // a case may take it out of the tree
    send(member, makeValuePacket("mixer/channel/fader", 0, 0.5f));
    ASSERT_DOUBLE_EQ(fader->getDoubleValue(), 50.0);
    c.between(*fader, *channel);
    // What the case itself changed, such as disabling the fader, may be reported to the clients.
    // Those packets are delivered and thrown away now, so that only the echo of the second value
    // is counted.
    test::deliverPackets();
    member.clear();
    other.clear();

    send(c.fromStranger ? stranger : member, makeValuePacket("mixer/channel/fader", 0, 0.25f));
    EXPECT_DOUBLE_EQ(fader->getDoubleValue(), c.applied ? 25.0 : 50.0);
    for (const TestClient* client : {&member, &other}) {
        ASSERT_EQ(client->countCode(PacketCode::kParamValue), c.applied ? 1 : 0);
        if (!c.applied) continue;
        ParamPacketView view;
        ASSERT_TRUE(client->getReceived()[0].readParam(view));
        EXPECT_EQ(view.path, "mixer/channel/fader");
        EXPECT_FLOAT_EQ(view.value, 0.25f);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SecondValueTest,
    ::testing::Values(
        SecondValueCase{"nothing changed", [](FloatParam&, LoggingComponent&) {}, false, true},
        SecondValueCase{"from a sender that is no client", [](FloatParam&, LoggingComponent&) {}, true,
                        false},
        SecondValueCase{"made read only",
                        [](FloatParam& f, LoggingComponent&) { f.setFlag(IParameter::kReadOnly, true); },
                        false, false},
        SecondValueCase{"no longer published",
                        [](FloatParam& f, LoggingComponent&) { f.setFlag(IParameter::kZadavu, false); },
                        false, false},
        SecondValueCase{"disabled", [](FloatParam& f, LoggingComponent&) { f.setEnabled(false); }, false,
                        false},
        SecondValueCase{"renamed", [](FloatParam& f, LoggingComponent&) { f.setName("trim"); }, false, false},
        SecondValueCase{"taken out of its component",
                        [](FloatParam& f, LoggingComponent& channel) {
                            ASSERT_TRUE(channel.getParams().remove(&f));
                            f.release(); // the list's reference
                        },
                        false, false},
        SecondValueCase{"its component renamed",
                        [](FloatParam&, LoggingComponent& channel) { channel.setName(String("strip")); },
                        false, false}),
    test::CaseName());

// The number of a second value for the path asked last is held to the range, or refused, as the first's.
struct SecondNumberCase {
    const char* what;
    float value;
    double applied; // the fader's value after it (50 before)
};

void PrintTo(const SecondNumberCase& c, std::ostream* os) { *os << c.what; }

class SecondNumberTest : public RequestsTest, public ::testing::WithParamInterface<SecondNumberCase> {};

// Runs each number twice, for the two kinds of component described below, since their changes take
// different ways to the clients. The first value brings the fader to 50 and makes its path the one
// asked last, so it is the second one that is under test.
TEST_P(SecondNumberTest, IsTakenAsTheFirst) {
    const SecondNumberCase& c = GetParam();
    // A component with code of its own, and one of the plain class (whose changes the server reports
    // without telling the component).
    auto* plain = test::addServerChild<ServerComponent>(*root, "plain");
    for (const auto& [component, path] :
         {std::pair<ServerComponent*, std::string>{channel, "mixer/channel/fader"},
          std::pair<ServerComponent*, std::string>{plain, "plain/fader"}}) {
        SCOPED_TRACE(path);
        auto* fader = test::addPublished<FloatParam>(*component, "fader");
        fader->setFlag(IParameter::kNotifyController, true);
        send(member, makeValuePacket(path, 0, 0.5f));
        ASSERT_DOUBLE_EQ(fader->getDoubleValue(), 50.0);
        test::deliverPackets();
        member.clear();

        DebugCapture capture;
        reports->clear();
        clock.advance(1000); // a refusal is told at once
        send(member, makeValuePacket(path, 0, c.value));
        EXPECT_DOUBLE_EQ(fader->getDoubleValue(), c.applied);
        // Values outside 0 to 1 are held to the range: -1 gives 0 and 2 gives 100. Numbers that
        // are not finite are refused instead, so infinity leaves 50 and does not become 100.
        const bool refused = !std::isfinite(c.value);
        // An echo is expected only for a change. Sending 0.5 again is accepted, yet the fader is
        // at 50 already, so nothing goes out, just as for a refused number.
        ASSERT_EQ(member.countCode(PacketCode::kParamValue), c.applied != 50.0 ? 1 : 0);
        if (c.applied != 50.0) {
            ParamPacketView view;
            ASSERT_TRUE(member.getReceived()[0].readParam(view));
            EXPECT_EQ(view.path, path);
            // The echo carries the value the parameter took, not the one sent: for 2.0 the clients
            // get 1.0, from 100 / 100.
            EXPECT_FLOAT_EQ(view.value, static_cast<float>(c.applied / 100.0));
        }
        // Refused as any packet a reader refuses: told as a network report, not warned of.
        EXPECT_TRUE(capture.warnings().empty());
        const std::vector<std::string> lines = reports->get();
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& line) {
                                    return line.ends_with(
                                        "the last: Parameter value dropped: fader is not a number");
                                }),
                  refused ? 1 : 0)
            << testing::PrintToString(lines);
        member.clear();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SecondNumberTest,
    ::testing::Values(SecondNumberCase{"within the range", 0.25f, 25.0},
                      SecondNumberCase{"the same", 0.5f, 50.0},
                      SecondNumberCase{"below the range", -1.f, 0.0},
                      SecondNumberCase{"above the range", 2.f, 100.0},
                      SecondNumberCase{"not a number", std::numeric_limits<float>::quiet_NaN(), 50.0},
                      SecondNumberCase{"infinite", std::numeric_limits<float>::infinity(), 50.0}),
    test::CaseName());

// A parameter that its component lets go of while it hears of the change a client made goes quietly: the
// change is made on a parameter still alive, and nothing is echoed.
struct DroppedWhileChangedCase {
    const char* what;
    // The parameter it adds must be named "p", because the packets of the cases are addressed to
    // "dropping/p" and the test looks it up by that name.
    std::function<IParameter*(ServerComponent&)> add;
    std::function<ParamPacketBuffer()> packet;
};

void PrintTo(const DroppedWhileChangedCase& c, std::ostream* os) { *os << c.what; }

class DroppedWhileChangedTest : public RequestsTest,
                                public ::testing::WithParamInterface<DroppedWhileChangedCase> {};

// The component drops its last reference while the packet is being handled, so parameter may not
// be used after the send. The test asks for the name instead, and counts all three kinds of echo
// to cover every packet type in the cases.
TEST_P(DroppedWhileChangedTest, GoesWithoutHarm) {
    const DroppedWhileChangedCase& c = GetParam();
    auto* dropping = test::addServerChild<DroppingComponent>(*root, "dropping");
    IParameter* parameter = c.add(*dropping);
    parameter->setFlag(IParameter::kNotifyController, true);
    send(member, c.packet());
    EXPECT_EQ(dropping->findParameter("p"), nullptr);
    EXPECT_EQ(member.countCode(PacketCode::kParamValue) + member.countCode(PacketCode::kParamString) +
                  member.countCode(PacketCode::kParamColor),
              0);
    // The server goes on: a value for another parameter is applied.
    send(member, makeValuePacket("mixer/channel/gain", 0, 0.8f));
    EXPECT_EQ(gain->getValue().asInt(), 8);
}

// Three values for one path. The first is spared, so the path is remembered with its parameter
// still in place; the second has the parameter let go of during its change; the third must notice
// that the remembered one is gone. The value for gain then shows that the server carries on.
TEST_F(RequestsTest, ValueForThePathAskedLastOfAParameterLetGoOfWhileChanged) {
    // The owner's lookups are the plain ones, so its path is kept; the controller that lets go is another.
    auto* owner = test::addServerChild<ServerComponent>(*root, "owner");
    auto* controller = test::addServerChild<DroppingComponent>(*root, "controller");
    IParameter* parameter = test::addPublished<FloatParam>(*owner, "p");
    parameter->connect(controller, 0);
    parameter->setFlag(IParameter::kNotifyController, true);
    // The parameter is in the owner's list, not in the controller's, so without this the
    // controller would look in its own list, remove nothing and the test would lose its point.
    controller->holder = owner;
    // The first "changed" only brings this down to 0, and the second one, caused by 0.5, lets go.
    controller->spared = 1;
    send(member, makeValuePacket("owner/p", 0, 0.25f));
    ASSERT_EQ(owner->findParameter("p"), parameter);
    send(member, makeValuePacket("owner/p", 0, 0.5f));
    EXPECT_EQ(owner->findParameter("p"), nullptr);
    send(member, makeValuePacket("owner/p", 0, 0.75f)); // nothing left to find
    send(member, makeValuePacket("mixer/channel/gain", 0, 0.8f));
    EXPECT_EQ(gain->getValue().asInt(), 8);
}

// One case for each packet that changes a parameter, with the matching parameter type. Each new
// value differs from the initial one, because without a change nothing is announced and the
// parameter would stay.
const DroppedWhileChangedCase kDroppedWhileChangedCases[] = {
    {"value", [](ServerComponent& c) { return test::addPublished<FloatParam>(c, "p"); },
     [] { return makeValuePacket("dropping/p", 0, 0.5f); }},
    {"text", [](ServerComponent& c) { return test::addPublished<StringParam>(c, "p"); },
     [] { return makeStringPacket("dropping/p", 0, "new"); }},
    {"colour", [](ServerComponent& c) { return test::addPublished<ColorParam>(c, "p"); },
     [] { return makeColorPacket("dropping/p", 0, 0xFF102030u); }},
    {"step",
     [](ServerComponent& c) {
         auto* stepped = test::addPublished<IntParam>(c, "p");
         // Leaves room for the steps. The packet asks for three, and the parameter goes during the
         // first that changes it, so the remaining ones must not touch it.
         stepped->setMax(Variant(std::int32_t{10}));
         return stepped;
     },
     [] { return makeIncrementPacket("dropping/p", 0, 3); }},
};

INSTANTIATE_TEST_SUITE_P(Cases, DroppedWhileChangedTest, ::testing::ValuesIn(kDroppedWhileChangedCases),
                         test::CaseName{});

// A client's second value for a path (the one asked last) whose parameter or component is let go of from
// inside a call the change makes: the change and its echo go on without reading what was freed, the echo
// reaches every client, and the server goes on.
enum class LetGoAt {
    reportLine,    // a report line of the echo's send (the owner of the plain class its controller)
    announced,     // the controller's paramAnnounced
    changed,       // the controller's paramChanged after the store
    changedBefore, // the controller's paramChanged before the store (kUpdateBefore)
    observed,      // an observer of the parameter
};

struct LetGoCase {
    const char* what;
    LetGoAt at;
    bool component; // the component is let go of (with its parameters), else the parameter alone
};

void PrintTo(const LetGoCase& c, std::ostream* os) { *os << c.what; }

/** A published component that runs a hook once in its paramAnnounced or paramChanged. */
class HookedComponent : public ServerComponent {
public:
    using ServerComponent::ServerComponent;
    // The base class runs first and its answer is kept in a local, so nothing of the parameter is
    // needed after the hook, which may have freed it.
    bool paramAnnounced(IParameter* parameter, const char* id) override {
        const bool taken = ServerComponent::paramAnnounced(parameter, id);
        // exchange empties the member before the call. The hook therefore runs once even if its
        // own work makes this component hear of another change, and the function being run lives
        // in a temporary that nothing can overwrite.
        if (onAnnounced) std::exchange(onAnnounced, nullptr)();
        return taken;
    }
    bool paramChanged(IParameter* parameter) override {
        const bool taken = ServerComponent::paramChanged(parameter);
        if (onChanged) std::exchange(onChanged, nullptr)();
        return taken;
    }
    std::function<void()> onAnnounced;
    std::function<void()> onChanged;
};

/** An observer that runs a hook once when it hears "changed". */
class HookedObserver : public Object {
public:
    // Listens to "changed" alone and takes the hook out before calling it, so it runs at most
    // once. The parameter that sent the message may be gone when the hook returns.
    void notify(ISubject*, IMessage& message) override {
        if (message.getID() == "changed" && hook) std::exchange(hook, nullptr)();
    }
    std::function<void()> hook;
};

class LetGoWhileChangedTest : public RequestsTest, public ::testing::WithParamInterface<LetGoCase> {};

// The first value makes the path the one asked last, and the second triggers the hook at the
// chosen moment. With client ids kept in the table for leaving, whose endpoint is gone, the echo
// of the second value causes a report line between the sends to the other clients. That is how
// something can be let go of in the middle of an echo.
TEST_P(LetGoWhileChangedTest, ChangeAndEchoGoOn) {
    const LetGoCase& c = GetParam();
    // The owner's lookups are the plain ones, so its path is kept; a controller with hooks is another.
    auto* owner = test::addServerChild<ServerComponent>(*root, "owner");
    FloatParam* parameter = test::addPublished<FloatParam>(*owner, "p");
    HookedComponent* hooked = nullptr;
    // Without a connection the owner remains the controller of its parameter, which the report
    // line cases need. In the others a second component is connected, so that its hooks hear of
    // the change.
    if (c.at != LetGoAt::reportLine) {
        hooked = test::addServerChild<HookedComponent>(*root, "controller");
        parameter->connect(hooked, 0);
    }
    parameter->setFlag(IParameter::kNotifyController, true);
    if (c.at == LetGoAt::changedBefore) parameter->setFlag(IParameter::kUpdateBefore, true);
    const auto observer = makeRef<HookedObserver>();
    if (c.at == LetGoAt::observed) parameter->addObserver(observer.get());

    // A client that goes without leaving: its record stays, and a send to it is dropped with a report line.
    auto leaving = std::make_unique<TestClient>();
    ASSERT_TRUE(leaving->subscribe(serverId()));
    test::deliverPackets();
    TestClient late; // after the leaving one in every group
    ASSERT_TRUE(late.subscribe(serverId()));
    test::deliverPackets();
    send(member, makeValuePacket("owner/p", 0, 0.25f)); // the path asked last from here on
    ASSERT_DOUBLE_EQ(parameter->getDoubleValue(), 25.0);
    // Destroyed without unsubscribing, after the first value has been sent. From here on each echo
    // has one client it cannot reach.
    leaving.reset();

    bool letGo = false;
    // Taking something out of the tree passes its reference to the caller, so the release is what
    // really destroys it. For a component that includes its parameters, and both owner and
    // parameter are dangling afterwards.
    const std::function<void()> letGoOf = [&] {
        letGo = true;
        if (c.component) {
            ASSERT_TRUE(root->removeChild(owner));
            owner->release();
        } else {
            ASSERT_TRUE(owner->getParams().remove(parameter));
            parameter->release();
        }
    };
    // Any report line may end up here, and the echo can cause more than one. The flag keeps a
    // second line from removing what has already been freed.
    if (c.at == LetGoAt::reportLine)
        UCSetReportFunction([&](const char*) {
            if (!letGo) letGoOf();
        });
    if (c.at == LetGoAt::announced) hooked->onAnnounced = letGoOf;
    if (c.at == LetGoAt::changed || c.at == LetGoAt::changedBefore) hooked->onChanged = letGoOf;
    // Set in every case, but it can run only in the observer cases, since only there was the
    // observer added to the parameter.
    observer->hook = letGoOf;
    member.clear();
    late.clear();
    send(member, makeValuePacket("owner/p", 0, 0.5f));
    // The function refers to locals of this test, so it is taken out before any check below can
    // end the test early.
    UCSetReportFunction({});
    EXPECT_TRUE(letGo);
    // When the component was let go of, owner is dangling and may not be asked anything; the root
    // is asked for the name instead.
    if (c.component)
        EXPECT_EQ(root->findChild(String("owner")), nullptr);
    else
        EXPECT_EQ(owner->findParameter("p"), nullptr);
    // Let go of after the echo was made, or in its sends: it reaches a later client.
    if (c.at != LetGoAt::changedBefore) {
        ASSERT_EQ(late.countCode(PacketCode::kParamValue), 1);
        ParamPacketView view;
        ASSERT_TRUE(late.getReceived()[0].readParam(view));
        EXPECT_FLOAT_EQ(view.value, 0.5f);
    }
    // The path was the one asked last until its parameter went. A lookup that trusted the
    // remembered pointer would read freed memory at this point.
    send(member, makeValuePacket("owner/p", 0, 0.75f)); // nothing left to find
    send(member, makeValuePacket("mixer/channel/gain", 0, 0.8f));
    EXPECT_EQ(gain->getValue().asInt(), 8);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LetGoWhileChangedTest,
    ::testing::Values(LetGoCase{"parameter in a report line of the echo", LetGoAt::reportLine, false},
                      LetGoCase{"component in a report line of the echo", LetGoAt::reportLine, true},
                      LetGoCase{"parameter in the announcement", LetGoAt::announced, false},
                      LetGoCase{"component in the announcement", LetGoAt::announced, true},
                      LetGoCase{"parameter in the update", LetGoAt::changed, false},
                      LetGoCase{"component in the update", LetGoAt::changed, true},
                      LetGoCase{"parameter in the update before", LetGoAt::changedBefore, false},
                      LetGoCase{"component in the update before", LetGoAt::changedBefore, true},
                      LetGoCase{"parameter in an observer", LetGoAt::observed, false},
                      LetGoCase{"component in an observer", LetGoAt::observed, true}),
    test::CaseName{});

// The parameter's kZadavuEdit flag shows whether an edit is open. The component hears one begin
// and one end, however often a client repeats them, so code that pairs the two calls stays
// balanced.
TEST_F(RequestsTest, SecondBeginAndSecondEndOfAnEditAreIgnored) {
    send(member, makeEditPacket("mixer/channel/gain", true));
    send(member, makeEditPacket("mixer/channel/gain", true));
    EXPECT_TRUE(gain->hasFlag(IParameter::kZadavuEdit));
    send(member, makeEditPacket("mixer/channel/gain", false));
    send(member, makeEditPacket("mixer/channel/gain", false));
    EXPECT_EQ(channel->log, (std::vector<std::string>{"begin gain", "end gain"}));
    EXPECT_FALSE(gain->hasFlag(IParameter::kZadavuEdit));
}

// A disabled parameter takes no values and no new edit, but the end of an edit already open still
// gets through. If it were dropped like the value, the component would be left with a begin that
// has no end.
TEST_F(RequestsTest, EditEndsForAParameterDisabledMeanwhile) {
    send(member, makeEditPacket("mixer/channel/gain", true));
    gain->setEnabled(false);
    send(member, makeValuePacket("mixer/channel/gain", 0, 1.0f));
    EXPECT_EQ(gain->getValue().asInt(), 5);
    send(member, makeEditPacket("mixer/channel/gain", false));
    EXPECT_EQ(channel->log, (std::vector<std::string>{"begin gain", "end gain"}));
    // A begin for the disabled parameter is not taken.
    send(member, makeEditPacket("mixer/channel/gain", true));
    EXPECT_EQ(channel->log.size(), 2u);
}

// ---- an edit belongs to the client that began it ----

TEST_F(RequestsTest, AnEditIsEndedOnlyByTheClientThatBeganIt) {
    // While member holds the edit, neither an end nor a begin from the other client has an effect,
    // and findEditor goes on naming member. Once the edit is over it returns 0, which stands for
    // no editor.
    send(member, makeEditPacket("mixer/channel/gain", true));
    send(other, makeEditPacket("mixer/channel/gain", false));
    send(other, makeEditPacket("mixer/channel/gain", true));
    EXPECT_TRUE(gain->hasFlag(IParameter::kZadavuEdit));
    EXPECT_EQ(root->getClientTable().getEdits().findEditor(*gain), member.getId());
    EXPECT_EQ(channel->log, std::vector<std::string>{"begin gain"});

    send(member, makeEditPacket("mixer/channel/gain", false));
    EXPECT_FALSE(gain->hasFlag(IParameter::kZadavuEdit));
    EXPECT_EQ(root->getClientTable().getEdits().findEditor(*gain), 0);
    EXPECT_EQ(channel->log, (std::vector<std::string>{"begin gain", "end gain"}));
}

enum class Leaving { kUnsubscribes, kTimesOut, kIsRemoved };

struct LeavingEditorCase {
    const char* what;
    Leaving how;
};

class LeavingEditorTest : public RequestsTest, public ::testing::WithParamInterface<LeavingEditorCase> {
protected:
    void leave(TestClient& client) {
        switch (GetParam().how) {
        case Leaving::kUnsubscribes:
            ASSERT_TRUE(client.unsubscribe(serverId()));
            test::deliverPackets();
            break;
        case Leaving::kTimesOut:
            root->checkClientTimeouts();
            // Four passes of 1500 ms make 6000 ms of silence for the leaving client. The other one
            // sends a keep-alive in each pass, ahead of the check, so it is fresh whenever the
            // time-outs are looked at.
            for (std::int32_t pass = 0; pass < 4; ++pass) {
                clock.advance(1500);
                // Only the other client keeps talking.
                ASSERT_TRUE(other.sendHeaderOnly(PacketCode::kKeepAlive, serverId()));
                test::deliverPackets();
                root->checkClientTimeouts();
            }
            break;
        case Leaving::kIsRemoved:
            root->removeClients({root->getClientTable().findClient(client.getId())});
            break;
        }
    }
};

// However a client leaves, the edits it began are closed in the order they were begun: gain, then
// name. The edit of tint belongs to the other client and stays open. The last begin shows that
// gain has no editor left over, as it would otherwise be ignored.
TEST_P(LeavingEditorTest, EndsTheEditsItLeftOpen) {
    send(member, makeEditPacket("mixer/channel/gain", true));
    send(member, makeEditPacket("mixer/channel/name", true));
    send(other, makeEditPacket("mixer/channel/tint", true));
    leave(member);
    ASSERT_EQ(root->getClientTable().findClient(member.getId()), nullptr);
    ASSERT_NE(root->getClientTable().findClient(other.getId()), nullptr);
    EXPECT_FALSE(gain->hasFlag(IParameter::kZadavuEdit));
    EXPECT_FALSE(name->hasFlag(IParameter::kZadavuEdit));
    EXPECT_TRUE(tint->hasFlag(IParameter::kZadavuEdit)); // another client's edit goes on
    EXPECT_EQ(channel->log,
              (std::vector<std::string>{"begin gain", "begin name", "begin tint", "end gain", "end name"}));

    // The parameter is free for the next client.
    send(other, makeEditPacket("mixer/channel/gain", true));
    EXPECT_EQ(channel->log.back(), "begin gain");
    EXPECT_EQ(root->getClientTable().getEdits().findEditor(*gain), other.getId());
}

INSTANTIATE_TEST_SUITE_P(Leaving, LeavingEditorTest,
                         ::testing::Values(LeavingEditorCase{"unsubscribes", Leaving::kUnsubscribes},
                                           LeavingEditorCase{"times out", Leaving::kTimesOut},
                                           LeavingEditorCase{"is removed", Leaving::kIsRemoved}),
                         test::CaseName());

// The parameter is listed in channel but its controller is secret, which is why the begin and end
// appear in secret's log. Both it and secret live under outside and survive, so an edit left open
// by the root's end would remain visible on them.
TEST_F(RequestsTest, ARootThatGoesAwayEndsTheEditsOfItsClients) {
    // A parameter of a component outside the served tree, as an alias publishes it: it outlives the root.
    channel->getParams().addShared(secretLevel);
    send(member, makeEditPacket("mixer/channel/level", true));
    ASSERT_EQ(secret->log, std::vector<std::string>{"begin level"});

    server.reset();
    // The root has two references, one of the parent and one of the test. The parent's must be
    // handed back by hand after removeChild, or the reset below would not be the last one and the
    // root would live on. After it, mixer, channel and their parameters may not be used.
    ASSERT_TRUE(outside->removeChild(root.get()));
    root->release(); // the parent's reference
    root.reset();
    EXPECT_EQ(secret->log, (std::vector<std::string>{"begin level", "end level"}));
    EXPECT_FALSE(secretLevel->hasFlag(IParameter::kZadavuEdit));
}

struct StepCase {
    const char* what;
    std::int16_t steps;
    std::int32_t expected;
};

class IncrementPacketTest : public RequestsTest, public ::testing::WithParamInterface<StepCase> {};

// Starting from 5, minus three gives 2 and plus two gives 7, while 20 steps stop at 10. The case
// of -32768 is the lowest number the packet's 16-bit field can hold, which has no positive
// counterpart in that type.
TEST_P(IncrementPacketTest, StepsTheParameter) {
    send(member, makeIncrementPacket("mixer/channel/gain", 0, GetParam().steps));
    EXPECT_EQ(gain->getValue().asInt(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Steps, IncrementPacketTest,
                         ::testing::Values(StepCase{"minus three", -3, 2}, StepCase{"zero", 0, 5},
                                           StepCase{"plus two", 2, 7}, StepCase{"past the top", 20, 10},
                                           StepCase{"past the bottom", -32768, 0}),
                         test::CaseName());

TEST_F(RequestsTest, IncrementStopsOnceTheValueStopsChanging) {
    // Each step may be reported to every client: 32767 of them must not run at the end of the range.
    send(member, makeIncrementPacket("mixer/channel/gain", 0, 32767));
    EXPECT_EQ(gain->getValue().asInt(), 10);
    EXPECT_EQ(gain->steps, 6); // five that change the value, one that finds the top
    EXPECT_EQ(other.countCode(PacketCode::kParamValue), 5);

    // Now from 10 down to 0: ten steps change the value and the eleventh finds the bottom, which
    // ends the run long before 32768.
    gain->steps = 0;
    send(member, makeIncrementPacket("mixer/channel/gain", 0, -32768));
    EXPECT_EQ(gain->getValue().asInt(), 0);
    EXPECT_EQ(gain->steps, 11);
}

TEST_F(RequestsTest, MenuEntryPacketReachesTheControllersNotification) {
    // The literal is split because a hex escape takes in all the hex digits that follow it.
    // Written in one piece, the closing e would be read as part of the escape for the second byte
    // of the accented letter.
    send(member, makeMenuPacket("notified/choice", 0,
                                "Entr\xc3\xa9"
                                "e"));
    EXPECT_EQ(notified->log, std::vector<std::string>{"6 choice Entr\xc3\xa9"
                                                      "e"});
    // A controller without the notification face: nothing.
    send(member, makeMenuPacket("mixer/channel/mode", 0, "Entry"));
    EXPECT_EQ(notified->log.size(), 1u);
}

// ---- method calls ----

struct ArgcCase {
    const char* what;
    std::int32_t argc;
    std::string expected;
};

class InvokeMethodArgcTest : public RequestsTest, public ::testing::WithParamInterface<ArgcCase> {};

// The count comes from the message and is held to the range 0 to 8: ten and 2147483647 both give
// arguments 100 to 107, and -5 gives none. The largest case would also show a loop that ran on the
// raw number.
TEST_P(InvokeMethodArgcTest, CallTakesAtMostEightArguments) {
    auto message = invoke("mixer/channel", GetParam().argc, false);
    send(member, *message);
    EXPECT_EQ(channel->log, std::vector<std::string>{GetParam().expected});
}

INSTANTIATE_TEST_SUITE_P(Argc, InvokeMethodArgcTest,
                         ::testing::Values(ArgcCase{"none", 0, "probe"}, ArgcCase{"two", 2, "probe 100 101"},
                                           ArgcCase{"eight", 8, "probe 100 101 102 103 104 105 106 107"},
                                           ArgcCase{"ten", 10, "probe 100 101 102 103 104 105 106 107"},
                                           ArgcCase{"huge", 2147483647,
                                                    "probe 100 101 102 103 104 105 106 107"},
                                           ArgcCase{"negative", -5, "probe"}),
                         test::CaseName());

TEST_F(RequestsTest, MethodCallRunsWithTheCallerOnTheStack) {
    auto message = invoke("mixer/channel", 1, false);
    send(member, *message);
    EXPECT_EQ(channel->caller, member.getId());
    EXPECT_EQ(PendingCallRegistry::instance().countCallers(), 0);
}

// The log shows that the method did run; only the reply is left out, since there is no id by which
// the caller could match one.
TEST_F(RequestsTest, MethodCallWithoutCallIdIsNotAnswered) {
    auto message = invoke("mixer/channel", 1, false);
    send(member, *message);
    EXPECT_EQ(channel->log.size(), 1u);
    EXPECT_TRUE(member.getReceived().empty());
}

// The request came from member to the server, so the reply names the server as sender and member
// as target. It returns the call id 123 and the probe's result 77, has no "failed" attribute, and
// goes to the caller alone.
TEST_F(RequestsTest, MethodResponseCarriesSwappedIds) {
    auto message = invoke("mixer/channel", 1, true);
    send(member, *message);
    ASSERT_EQ(member.messageNames(), std::vector<std::string>{"MethodResponse"});
    const test::ReceivedPacket& response = member.getReceived()[0];
    EXPECT_EQ(response.code(), kJsonCode);
    EXPECT_EQ(response.header.senderId, serverId());
    EXPECT_EQ(response.header.targetId, member.getId());
    EXPECT_EQ(Attributes::getNumberAsInt64(*response.message, "callid"), 123);
    EXPECT_EQ(Attributes::getNumberAsInt64(*response.message, "result"), 77);
    EXPECT_FALSE(response.message->contains("failed"));
    EXPECT_TRUE(other.getReceived().empty());
}

TEST_F(RequestsTest, FailedMethodIsAnsweredWithFailed) {
    auto message = invoke("mixer/channel", 0, true);
    // Replaces the "probe" that invoke() wrote. The logging component does not know this name and
    // leaves it to its base class, whose refusal becomes "failed" with the value 1 and no result.
    Attributes::setStringValue(*message, "method", "noSuchMethod");
    send(member, *message);
    ASSERT_EQ(member.messageNames(), std::vector<std::string>{"MethodResponse"});
    EXPECT_EQ(Attributes::getNumberAsInt64(*member.getReceived()[0].message, "failed"), 1);
    EXPECT_FALSE(member.getReceived()[0].message->contains("result"));
}

// A peer's call answers for what it may reach exactly as for what does not exist: "find" follows only paths
// that go down, and "findParameter" knows no parameter that is not published.
struct PeerLookupCase {
    const char* what;
    const char* method;
    const char* reached; // answers as this argument does
    const char* missing;
};

class PeerLookupTest : public RequestsTest, public ::testing::WithParamInterface<PeerLookupCase> {
protected:
    // Sends one call with a text in place of the numeric first argument and returns the reply. The
    // returned reference keeps the message alive when the next call clears the client's received
    // packets. Without a reply it is null, which the test checks before reading.
    ObjectRef<MessageAttributes> answer(const char* argument) {
        auto message = invoke("mixer/channel", 1, true);
        Attributes::setStringValue(*message, "method", GetParam().method);
        Attributes::setStringValue(*message, "arg0", argument);
        member.clear();
        send(member, *message);
        EXPECT_EQ(member.messageNames(), std::vector<std::string>{"MethodResponse"});
        return member.getReceived().empty() ? nullptr : member.getReceived()[0].message;
    }
};

// Compares the form of two replies: whether they have "failed", whether they have "result", and
// the result's kind. If something that exists but is out of bounds were answered differently from
// "nosuch", a peer could learn from the reply that it is there.
TEST_P(PeerLookupTest, AnswersAsForWhatDoesNotExist) {
    const auto reached = answer(GetParam().reached);
    const auto missing = answer(GetParam().missing);
    ASSERT_TRUE(reached && missing);
    Variant reachedResult, missingResult;
    reached->getAttribute(reachedResult, "result");
    missing->getAttribute(missingResult, "result");
    EXPECT_EQ(reached->contains("failed"), missing->contains("failed"));
    EXPECT_EQ(reached->contains("result"), missing->contains("result"));
    EXPECT_EQ(reachedResult.kind(), missingResult.kind());
}

INSTANTIATE_TEST_SUITE_P(
    Paths, PeerLookupTest,
    ::testing::Values(PeerLookupCase{"parent_path", "find", "../sibling", "nosuch"},
                      PeerLookupCase{"root_climb", "find", "../../../outside/secret", "nosuch"},
                      PeerLookupCase{"private_parameter", "findParameter", "hidden", "nosuch"}),
    test::CaseName());

// ---- commands ----

TEST_F(RequestsTest, CommandOnADeepUrlIsInterpretedThereOnly) {
    // The url names the channel, so neither its parent nor its sibling may see the command. A
    // command is not answered, unlike a method call with an id.
    auto message = command("mixer/channel");
    send(member, *message);
    EXPECT_EQ(channel->log, std::vector<std::string>{"command Edit/Reset"});
    EXPECT_TRUE(mixer->log.empty());
    EXPECT_TRUE(sibling->log.empty());
    EXPECT_TRUE(member.getReceived().empty()); // no reply
}

// ---- requests only from the client table, never above the root ----

struct RefusedCase {
    const char* what;
    // A function rather than a finished message, so that each one is built inside its running test
    // and not when the cases are registered at program start.
    std::function<ObjectRef<MessageAttributes>()> make;
    bool fromStranger;
};

class RefusedRequestTest : public RequestsTest, public ::testing::WithParamInterface<RefusedCase> {};

// A refused request is met with silence. The refused method calls even carry a call id, and still
// no "failed" reply is sent, so a sender without access gets no sign of whether its target exists.
TEST_P(RefusedRequestTest, ReachesNothing) {
    auto message = GetParam().make();
    send(GetParam().fromStranger ? stranger : member, *message);
    for (const LoggingComponent* component : {secret, mixer, channel, sibling})
        EXPECT_TRUE(component->log.empty()) << component->getName().toUTF8();
    EXPECT_TRUE(member.getReceived().empty());
    EXPECT_TRUE(stranger.getReceived().empty());
    EXPECT_EQ(gain->getValue().asInt(), 5);
    EXPECT_EQ(root->getClientTable().findClient(stranger.getId()), nullptr);
}

// Built from the inside out, the message is children / mixer / children / channel / values / gain
// = 1.0, which on the range 0 to 10 sets gain to 10. It has no url, so it is meant for the root.
ObjectRef<MessageAttributes> clientSynchronize() {
    auto message = TestClient::makeMessage("Synchronize");
    auto values = makeRef<Attributes>();
    Attributes::setFloatValue(*values, "gain", 1.0);
    auto channelState = makeRef<Attributes>();
    Attributes::setObjectValue(*channelState, "values", values->asUnknown(), Attributes::kShare);
    auto channels = makeRef<Attributes>();
    Attributes::setObjectValue(*channels, "channel", channelState->asUnknown(), Attributes::kShare);
    auto mixerState = makeRef<Attributes>();
    Attributes::setObjectValue(*mixerState, "children", channels->asUnknown(), Attributes::kShare);
    auto children = makeRef<Attributes>();
    Attributes::setObjectValue(*children, "mixer", mixerState->asUnknown(), Attributes::kShare);
    Attributes::setObjectValue(*message, "children", children->asUnknown(), Attributes::kShare);
    return message;
}

// Used for both "UpdateMenu" and "InvokeMenu": the first asks for the menu of the parameter at
// path, the second runs the command named in it.
ObjectRef<MessageAttributes> menuRequest(const char* name, const char* path) {
    auto message = TestClient::makeMessage(name);
    Attributes::setStringValue(*message, "paramName", path);
    Attributes::setStringValue(*message, "commandCategory", "Edit");
    Attributes::setStringValue(*message, "commandName", "Reset");
    return message;
}

INSTANTIATE_TEST_SUITE_P(
    Refused, RefusedRequestTest,
    ::testing::Values(
        RefusedCase{"method from a stranger", [] { return invoke("mixer/channel", 2, true); }, true},
        RefusedCase{"command from a stranger", [] { return command("mixer/channel"); }, true},
        RefusedCase{"synchronize from a stranger", clientSynchronize, true},
        RefusedCase{"menu update from a stranger",
                    [] { return menuRequest("UpdateMenu", "mixer/channel/gain"); }, true},
        RefusedCase{"menu command from a stranger",
                    [] { return menuRequest("InvokeMenu", "mixer/channel/gain"); }, true},
        RefusedCase{"method above the root", [] { return invoke("../secret", 2, true); }, false},
        RefusedCase{"command above the root", [] { return command("../secret"); }, false},
        RefusedCase{"command through a climbing url", [] { return command("mixer/../mixer/channel"); },
                    false},
        RefusedCase{"menu of a parameter above the root",
                    [] { return menuRequest("UpdateMenu", "../secret/level"); }, false},
        RefusedCase{"unknown target", [] { return command("mixer/nobody"); }, false}),
    test::CaseName());

// The same message that is refused from a stranger sets gain from 5 to 10 here, and it counts as a
// sign of life: after 3000 ms of silence lastSeen is the present time.
TEST_F(RequestsTest, ClientSynchronizeFromAMemberIsApplied) {
    root->checkClientTimeouts();
    clock.advance(3000);
    auto message = clientSynchronize();
    send(member, *message);
    EXPECT_EQ(gain->getValue().asInt(), 10);
    EXPECT_EQ(root->getClientTable().findClient(member.getId())->lastSeen, clock.now());
}

TEST_F(RequestsTest, ClientSynchronizeIsAppliedInEveryEncoding) {
    for (const std::int32_t encoding : {PacketCode::kJsonMessage, PacketCode::kUBJsonMessage,
                                        PacketCode::kZippedJsonMessage, PacketCode::kZippedUBJsonMessage}) {
        SCOPED_TRACE(encoding);
        // Put back before each round. Otherwise gain would still be 10 from the encoding before,
        // and one that failed to decode would pass unnoticed.
        gain->setValue(Variant(std::int32_t{5}), false);
        auto message = clientSynchronize();
        ASSERT_TRUE(member.sendMessage(*message, serverId(), encoding));
        test::deliverPackets();
        EXPECT_EQ(gain->getValue().asInt(), 10);
    }
}

// A client's "Synchronize" that changes parameters their component lets go of while it hears of the change:
// each change is made on a parameter still alive, and the rest of the state is applied.
TEST_F(RequestsTest, ClientSynchronizeOfParametersLetGoOfWhileChanged) {
    // Both parameters sit in one component and each is removed while its own value is being
    // applied, so the list shrinks under the loop that works through the state. The value for gain
    // in another component must still arrive.
    auto* dropping = test::addServerChild<DroppingComponent>(*root, "dropping");
    for (IParameter* parameter : std::initializer_list<IParameter*>{
             test::addPublished<FloatParam>(*dropping, "p"), test::addPublished<StringParam>(*dropping, "q")})
        parameter->setFlag(IParameter::kNotifyController, true);
    auto message = clientSynchronize();
    auto values = makeRef<Attributes>();
    Attributes::setFloatValue(*values, "p", 0.5);
    Attributes::setStringValue(*values, "q", "new");
    auto droppingState = makeRef<Attributes>();
    Attributes::setObjectValue(*droppingState, "values", values->asUnknown(), Attributes::kShare);
    Variant children;
    ASSERT_TRUE(message->getAttribute(children, "children"));
    // Added to the children the message already has, next to "mixer", so a single message carries
    // both the parameters that disappear and the one that stays.
    Attributes::setObjectValue(*Attributes::cast(children.asUnknown()), "dropping",
                               droppingState->asUnknown(), Attributes::kShare);
    send(member, *message);
    EXPECT_EQ(dropping->findParameter("p"), nullptr);
    EXPECT_EQ(dropping->findParameter("q"), nullptr);
    EXPECT_EQ(gain->getValue().asInt(), 10);
}

TEST_F(RequestsTest, ABodyIsReadWithinTheBoundsOfWhatItsSenderMaySend) {
    // 2,000 numbers beside the request: far more than a subscription holds, well within a client's bounds.
    const auto padded = [](ObjectRef<MessageAttributes> message) {
        for (std::int32_t i = 0; i < 2000; ++i)
            message->queueAttribute("padding", Variant(i));
        return message;
    };
    // The subscription is well formed apart from its length, and a short one would be accepted. It
    // is refused because the sender is not yet a client and only gets the small bound, so no reply
    // is sent and no record is made.
    auto subscription = padded(TestClient::makeMessage("Subscribe"));
    Attributes::setString(*subscription, "clientName", String("Padded"));
    send(stranger, *subscription);
    EXPECT_EQ(root->getClientTable().findClient(stranger.getId()), nullptr)
        << "a stranger's long body is not read";
    EXPECT_TRUE(stranger.getReceived().empty());

    // The same 2,000 numbers from a subscribed client stay within the bound for "Synchronize", and
    // the values beside them are applied.
    auto values = padded(clientSynchronize());
    send(member, *values);
    EXPECT_EQ(gain->getValue().asInt(), 10) << "a client's is";
}

struct HiddenPartCase {
    const char* what;
    const char* rootCondition;
    const char* mixerCondition;
    const char* channelCondition;
    const char* options;
    bool levelApplied; // the root's own parameter
    bool gainApplied;  // mixer/channel/gain
};

class ClientSynchronizeVisibility : public RequestsTest,
                                    public ::testing::WithParamInterface<HiddenPartCase> {};

// A part can be changed only if its own condition and those of all its ancestors are among the
// options the client subscribed with. With "surround" on mixer, "touch" on channel and the option
// "touch", gain stays at 5, while level, which belongs to the root, is still set. A condition on
// the root shuts out both.
TEST_P(ClientSynchronizeVisibility, ReachesOnlyPartsTheClientIsShown) {
    const HiddenPartCase& c = GetParam();
    root->setCondition(c.rootCondition);
    mixer->setCondition(c.mixerCondition);
    channel->setCondition(c.channelCondition);
    // The conditions were changed after the server had started, so the client table has to take
    // them in before the viewer subscribes.
    root->getClientTable().updateConditions();
    // A client of its own, because the two from SetUp subscribed without the options of this case.
    TestClient viewer;
    test::Subscription subscription;
    subscription.options = c.options;
    ASSERT_TRUE(viewer.subscribe(serverId(), subscription));
    test::deliverPackets();
    ASSERT_NE(root->getClientTable().findClient(viewer.getId()), nullptr);

    auto message = clientSynchronize();
    auto values = makeRef<Attributes>();
    Attributes::setFloatValue(*values, "level", 0.5);
    Attributes::setObjectValue(*message, "values", values->asUnknown(), Attributes::kShare);
    send(viewer, *message);
    EXPECT_FLOAT_EQ(level->getNormalized(), c.levelApplied ? 0.5f : 0.f);
    EXPECT_EQ(gain->getValue().asInt(), c.gainApplied ? 10 : 5);
}

INSTANTIATE_TEST_SUITE_P(
    Conditions, ClientSynchronizeVisibility,
    ::testing::Values(
        HiddenPartCase{"no conditions", "", "", "", "touch", true, true},
        HiddenPartCase{"own condition not in the options", "", "", "surround", "touch", true, false},
        HiddenPartCase{"ancestor condition not in the options", "", "surround", "", "touch", true, false},
        HiddenPartCase{"every condition in the options", "", "surround", "touch", "touch surround", true,
                       true},
        HiddenPartCase{"one of two conditions missing", "", "surround", "touch", "touch", true, false},
        HiddenPartCase{"root condition not in the options", "surround", "", "", "touch", false, false},
        HiddenPartCase{"empty options see no condition", "", "", "touch", "", true, false}),
    test::CaseName());

// The menu goes to the client that asked and to no other, with the parameter's path in it so that
// the client can tell which menu it received. The encoding is the sender's default and not tied to
// that of the request.
TEST_F(RequestsTest, UpdateMenuIsAnsweredInTheDefaultEncoding) {
    auto message = menuRequest("UpdateMenu", "mixer/channel/gain");
    send(member, *message);
    ASSERT_EQ(member.messageNames(), std::vector<std::string>{"UpdateMenu"});
    const test::ReceivedPacket& reply = member.getReceived()[0];
    EXPECT_EQ(reply.code(), root->getSender().getDefaultEncoding());
    EXPECT_EQ(reply.header.senderId, serverId());
    EXPECT_EQ(reply.header.targetId, member.getId());
    String path;
    Attributes::readString(*reply.message, path, "paramName");
    EXPECT_EQ(path.toUTF8(), "mixer/channel/gain");
    EXPECT_TRUE(other.getReceived().empty());
}

// Items are numbered from 0, so item 2 of the three entries is "High". Its category and command
// are taken from the reply and sent back unchanged, which tests that what the server writes into a
// menu is what it accepts from one.
TEST_F(RequestsTest, ListMenuIsWrittenAndItsItemsRun) {
    auto update = menuRequest("UpdateMenu", "mixer/channel/mode");
    send(member, *update);
    ASSERT_EQ(member.messageNames(), std::vector<std::string>{"UpdateMenu"});
    const MessageAttributes& reply = *member.getReceived()[0].message;
    MutableCString items;
    MutableCString title;
    MutableCString category;
    MutableCString command;
    Attributes::getCString(reply, items, "items");
    Attributes::getCString(reply, title, "item.2.title");
    Attributes::getCString(reply, category, "item.2.category");
    Attributes::getCString(reply, command, "item.2.command");
    EXPECT_STREQ(items.str(), "3");
    EXPECT_STREQ(title.str(), "High");

    member.clear();
    auto invoke = TestClient::makeMessage("InvokeMenu");
    Attributes::setStringValue(*invoke, "paramName", "mixer/channel/mode");
    Attributes::setStringValue(*invoke, "commandCategory", category.str());
    Attributes::setStringValue(*invoke, "commandName", command.str());
    send(member, *invoke);
    EXPECT_EQ(mode->getValue().asInt(), 2);
    EXPECT_EQ(member.countMessages("UpdateMenu"), 0); // no reply
    EXPECT_EQ(other.countCode(PacketCode::kParamValue), 1);

    // A command the menu does not have does nothing.
    Attributes::setStringValue(*invoke, "commandName", "7");
    send(member, *invoke);
    EXPECT_EQ(mode->getValue().asInt(), 2);
}

struct MenuAccessCase {
    const char* what;
    bool published;
    bool readOnly;
    bool enabled;
    bool menuSent;     // "UpdateMenu" is answered
    bool itemsEnabled; // the answered menu offers its entries
    bool entryChosen;  // "InvokeMenu" selects an entry
};

class MenuAccessTest : public RequestsTest, public ::testing::WithParamInterface<MenuAccessCase> {};

// A private parameter gets no reply at all, while a read-only or disabled one shows its menu with
// the entries turned off. The choice is sent in every case, whatever the menu said, because a
// client may send it without having asked; only the fully accessible parameter moves from 0 to 2.
TEST_P(MenuAccessTest, ReachesWhatParameterPacketsReach) {
    const MenuAccessCase& c = GetParam();
    // Added without addPublished, since the case itself decides on the flags that would set.
    auto* entries = test::addParam(*channel, new ListParam(MutableCString("entries")), 0);
    for (const char* entry : {"A", "B", "C"})
        entries->addString(String(entry), -1);
    entries->setFlag(IParameter::kZadavu, c.published);
    entries->setFlag(IParameter::kReadOnly, c.readOnly);
    entries->setEnabled(c.enabled);

    auto update = menuRequest("UpdateMenu", "mixer/channel/entries");
    send(member, *update);
    if (c.menuSent) {
        ASSERT_EQ(member.messageNames(), std::vector<std::string>{"UpdateMenu"});
        MutableCString enabled;
        Attributes::getCString(*member.getReceived()[0].message, enabled, "item.2.enabled");
        EXPECT_STREQ(enabled.str(), c.itemsEnabled ? "1" : "0");
    } else {
        EXPECT_TRUE(member.getReceived().empty());
    }

    auto invoke = TestClient::makeMessage("InvokeMenu");
    Attributes::setStringValue(*invoke, "paramName", "mixer/channel/entries");
    Attributes::setStringValue(*invoke, "commandCategory", "SelectEntry");
    Attributes::setStringValue(*invoke, "commandName", "2");
    send(member, *invoke);
    EXPECT_EQ(entries->getValue().asInt(), c.entryChosen ? 2 : 0);
}

INSTANTIATE_TEST_SUITE_P(Flags, MenuAccessTest,
                         ::testing::Values(MenuAccessCase{"private", false, false, true, false, false, false},
                                           MenuAccessCase{"read-only", true, true, true, true, false, false},
                                           MenuAccessCase{"disabled", true, false, false, true, false, false},
                                           MenuAccessCase{"published", true, false, true, true, true, true}),
                         test::CaseName());

// All four bytes of the colour have to come through unchanged, both in the parameter and in the
// packet sent to the other client.
TEST_F(RequestsTest, ColourFromAClientIsSetAndReported) {
    send(member, makeColorPacket("mixer/channel/tint", 0, 0xFF112233u));
    std::uint32_t color = 0;
    tint->getColor(color);
    EXPECT_EQ(color, 0xFF112233u);
    ASSERT_EQ(other.countCode(PacketCode::kParamColor), 1);
    ParamPacketView view;
    ASSERT_TRUE(other.getReceived()[0].readParam(view));
    EXPECT_EQ(view.color, 0xFF112233u);
}

// ---- file requests and other codes ----

std::vector<std::uint8_t> fileRequest(std::int32_t word) {
    std::vector<std::uint8_t> bytes(32, 0);
    PacketHeader{PacketCode::kFileRequest, 32, 0, 0}.write(bytes.data());
    // The four bytes after the header are a word chosen by the sender, which the reply returns at
    // the same place so that the two can be matched.
    std::memcpy(bytes.data() + 16, &word, 4);
    return bytes;
}

struct FileRequestCase {
    const char* what;
    bool fromMember;
    std::int16_t status;
};

class FileRequestTest : public RequestsTest, public ::testing::WithParamInterface<FileRequestCase> {};

// The reply has 4128 bytes: 32 of head and 4096 of data, all zero. It repeats the request's word
// at byte 16 and has the status at byte 28, which is 3 for a client and 4 for an unknown sender.
// Strangers are answered too, but do not enter the client table.
TEST_P(FileRequestTest, IsAnsweredWithAnEmptyFileData) {
    root->checkClientTimeouts();
    clock.advance(2000);
    TestClient& client = GetParam().fromMember ? member : stranger;
    ASSERT_TRUE(client.sendRaw(fileRequest(0x12345678), serverId()));
    test::deliverPackets();
    ASSERT_EQ(client.getReceived().size(), 1u);
    const test::ReceivedPacket& reply = client.getReceived()[0];
    EXPECT_EQ(reply.code(), PacketCode::kFileTransferD);
    ASSERT_EQ(reply.bytes.size(), 4128u);
    EXPECT_EQ(reply.header.size, 4128);
    EXPECT_EQ(reply.header.senderId, serverId());
    EXPECT_EQ(reply.header.targetId, client.getId());
    std::int32_t word = 0;
    std::memcpy(&word, reply.bytes.data() + 16, 4);
    EXPECT_EQ(word, 0x12345678);
    std::int16_t status = 0;
    std::memcpy(&status, reply.bytes.data() + 28, 2);
    EXPECT_EQ(status, GetParam().status);
    for (std::size_t i = 32; i < reply.bytes.size(); ++i)
        ASSERT_EQ(reply.bytes[i], 0) << i;
    // Unlike parameter packets and "Synchronize", a file request does not count as a sign of life,
    // so a client that sends nothing else will still time out.
    EXPECT_NE(root->getClientTable().findClient(member.getId())->lastSeen, clock.now()); // untouched
    EXPECT_EQ(root->getClientTable().findClient(stranger.getId()), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Files, FileRequestTest,
                         ::testing::Values(FileRequestCase{"known sender", true, 3},
                                           FileRequestCase{"unknown sender", false, 4}),
                         test::CaseName());

TEST_F(RequestsTest, AfterSendRunsAfterEveryPacket) {
    /** Counts afterSend. */
    class CountingRoot : public ServerRootComponent {
    public:
        void afterSend() override { ++count; }
        std::int32_t count = 0;
    };
    // A root of its own that is not started as a server. handlePacket is called on it directly, so
    // each count belongs to one call: a keep-alive, a code nobody knows and a value from a sender
    // that is not a client.
    const auto owned = makeRef<CountingRoot>();
    CountingRoot& counting = *owned;
    const TrunnelContext context;
    const auto keepAlive = makeKeepAlive();
    EXPECT_EQ(counting.handlePacket(&context, keepAlive.data()), 0);
    EXPECT_EQ(counting.count, 1);
    std::vector<std::uint8_t> unknown(16, 0);
    PacketHeader{makePacketCode('Q', 'Q'), 16, 5, 6}.write(unknown.data());
    EXPECT_EQ(counting.handlePacket(&context, unknown.data()), 0);
    EXPECT_EQ(counting.count, 2);
    const auto value = makeValuePacket("level", 0, 0.5f);
    counting.handlePacket(&context, value.data());
    EXPECT_EQ(counting.count, 3);
}

struct SizeWordCase {
    const char* what;
    std::int32_t size;
};

class ShortSizeWordTest : public RequestsTest, public ::testing::WithParamInterface<SizeWordCase> {};

TEST_P(ShortSizeWordTest, StillRunsAfterSend) {
    /** Counts afterSend. */
    class CountingRoot : public ServerRootComponent {
    public:
        void afterSend() override { ++count; }
        std::int32_t count = 0;
    };
    const auto counting = makeRef<CountingRoot>();
    const TrunnelContext context;
    // The buffer holds a complete 16-byte header, and just the size word inside it is wrong. Even
    // then the call returns 0 and afterSend runs once, so work that depends on afterSend is not
    // skipped for a packet that is dropped early.
    std::vector<std::uint8_t> record(PacketHeader::kSize, 0);
    PacketHeader{PacketCode::kKeepAlive, GetParam().size, member.getId(), 0}.write(record.data());
    EXPECT_EQ(counting->handlePacket(&context, record.data()), 0);
    EXPECT_EQ(counting->count, 1);
}

INSTANTIATE_TEST_SUITE_P(SizeWords, ShortSizeWordTest,
                         ::testing::Values(SizeWordCase{"zero", 0}, SizeWordCase{"eight", 8},
                                           SizeWordCase{"one below the header", 15},
                                           SizeWordCase{"negative", -16}),
                         test::CaseName());

// Each packet breaks one rule: a value record of 40 bytes, a path with no terminating zero, a file
// request without its word, an unknown code and a body that is not JSON. They come from a
// subscribed client, so it is their form that is refused. None is answered, and the sender keeps
// its place in the table.
TEST_F(RequestsTest, BadPacketsAreDropped) {
    std::vector<std::uint8_t> shortValue(40, 0);
    PacketHeader{PacketCode::kParamValue, 40, 0, 0}.write(shortValue.data());
    ASSERT_TRUE(member.sendRaw(shortValue, serverId()));
    std::vector<std::uint8_t> pathWithoutZero(152, 'a');
    PacketHeader{PacketCode::kParamValue, 152, 0, 0}.write(pathWithoutZero.data());
    ASSERT_TRUE(member.sendRaw(pathWithoutZero, serverId()));
    std::vector<std::uint8_t> shortFileRequest(16, 0);
    PacketHeader{PacketCode::kFileRequest, 16, 0, 0}.write(shortFileRequest.data());
    ASSERT_TRUE(member.sendRaw(shortFileRequest, serverId()));
    ASSERT_TRUE(member.sendHeaderOnly(makePacketCode('Q', 'Q'), serverId()));
    // A message record whose body is not JSON.
    static const char garbage[] = "{not json";
    AttributeMessageRecord record;
    record.header = PacketHeader{kJsonCode, 32, member.getId(), serverId()};
    record.body = garbage;
    // The length leaves out the literal's closing zero. The array is static, so the address in the
    // record is still good when the packet is delivered.
    record.bodyLength = sizeof garbage - 1;
    ASSERT_EQ(UCGetNetworkManager()->send(&record, 0), kTrunnelOk);
    test::deliverPackets();

    EXPECT_TRUE(member.getReceived().empty());
    EXPECT_EQ(root->getClientTable().countClients(), 2);
    EXPECT_FLOAT_EQ(level->getNormalized(), 0.f);
}

// Five bad packets come in one second: the first is told at once and the other four are only
// counted. The idle pass within that second says nothing, and the one after 1000 ms reports "4
// more". The count is shared by all senders, so a stranger cannot add lines by sending beside a
// client.
TEST_F(RequestsTest, RefusedPacketsAreToldOnceASecondWithTheirCount) {
    static const char garbage[] = "{not json";
    const auto sendGarbage = [&](TestClient& client, int times) {
        for (int i = 0; i < times; ++i) {
            AttributeMessageRecord record;
            record.header = PacketHeader{kJsonCode, 32, client.getId(), serverId()};
            record.body = garbage;
            record.bodyLength = sizeof garbage - 1;
            ASSERT_EQ(UCGetNetworkManager()->send(&record, 0), kTrunnelOk);
        }
        test::deliverPackets();
    };
    DebugCapture capture;
    reports->clear();
    // A subscribed client's and a stranger's refusals alike: nothing on the debug output, one line at once.
    sendGarbage(member, 3);
    sendGarbage(stranger, 2);
    std::vector<std::string> lines = reports->get();
    ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
    EXPECT_EQ(lines[0].rfind("1 packet(s) from client", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("does not parse"), std::string::npos) << lines[0];

    root->onIdle();
    EXPECT_EQ(reports->get().size(), 1u) << "within the second";
    clock.advance(1000);
    root->onIdle();
    lines = reports->get();
    ASSERT_EQ(lines.size(), 2u) << testing::PrintToString(lines);
    EXPECT_EQ(lines[1].rfind("4 more packet(s) dropped", 0), 0u) << lines[1];
    // The next one after a quiet second is told at once.
    clock.advance(1000);
    // This pass finds nothing new to report and closes the second, so the packet after the next
    // 1000 ms is the first of its own and gets the third line immediately.
    root->onIdle();
    clock.advance(1000);
    sendGarbage(stranger, 1);
    EXPECT_EQ(reports->get().size(), 3u);
    EXPECT_EQ(capture.output(), "");
    EXPECT_TRUE(capture.warnings().empty());
}

// A client's state is read as its document's events come; what it changes is what the list of it changed.
struct StateDocumentCase {
    const char* what;
    const char* json;
    float level; // the root's own parameter, normalized
    std::int32_t gain;
};

class ClientStateDocument : public RequestsTest, public ::testing::WithParamInterface<StateDocumentCase> {};

// The client sends raw JSON, so the cases can use an order, repeated names and broken text that
// the message classes would not write. Values are applied only once the whole body has been
// accepted: in the cut-off and overlong cases level comes before the fault and still stays 0.
TEST_P(ClientStateDocument, ChangesWhatItsListWouldChange) {
    ServerRequests::ClientMessageLimits limits = root->getRequests().getClientMessageLimits();
    // Lowered to 40 so that a short array of zeros in one of the cases is enough to pass the
    // bound, while the other documents stay below it.
    limits.synchronizeElements = 40;
    root->getRequests().setClientMessageLimits(limits);
    const std::string body = GetParam().json;
    ASSERT_TRUE(member.sendRaw(bodyRecord(PacketCode::kJsonMessage, body), serverId()));
    test::deliverPackets();
    EXPECT_FLOAT_EQ(level->getNormalized(), GetParam().level);
    EXPECT_EQ(gain->getValue().asInt(), GetParam().gain);
}

INSTANTIATE_TEST_SUITE_P(
    Documents, ClientStateDocument,
    ::testing::Values(
        StateDocumentCase{"values and children",
                          R"({"id":"Synchronize","values":{"level":0.5},)"
                          R"("children":{"mixer":{"children":{"channel":{"values":{"gain":1.0}}}}}})",
                          0.5f, 10},
        StateDocumentCase{"children before values",
                          R"({"id":"Synchronize","children":{"mixer":{"children":{"channel":)"
                          R"({"values":{"gain":1.0}}}}},"values":{"level":0.5}})",
                          0.5f, 10},
        StateDocumentCase{"parts that name nothing here are passed over",
                          R"({"id":"Synchronize","v":[{},{"values":{"level":1}},0,"x"],"children":{"nobody":)"
                          R"({"values":{"gain":0}},"mixer":{"junk":{"values":{"gain":0}},"values":[0.1],)"
                          R"("children":{"channel":{"values":{"nothing":1,"gain":1.0,"locked":1}}}}}})",
                          0.f, 10},
        StateDocumentCase{"a parameter named twice takes the later value",
                          R"({"id":"Synchronize","values":{"level":0.25,"level":0.5}})", 0.5f, 5},
        StateDocumentCase{"a body that does not parse changes nothing",
                          R"({"id":"Synchronize","values":{"level":0.5},"children":{"mixer":)", 0.f, 5},
        StateDocumentCase{
            "a body past its elements changes nothing",
            R"({"id":"Synchronize","values":{"level":0.5},"v":[)"
            "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]}",
            0.f, 5},
        StateDocumentCase{"for a component below the root it changes nothing",
                          R"({"id":"Synchronize","url":"mixer","values":{"level":0.5},)"
                          R"("children":{"channel":{"values":{"gain":1.0}}}})",
                          0.f, 5},
        StateDocumentCase{"for an unknown target it changes nothing",
                          R"({"id":"Synchronize","url":"nobody","values":{"level":0.5}})", 0.f, 5}),
    test::CaseName());

} // namespace
} // namespace tz
