/*
 * Drives a client root against a scripted server and checks the packets that go each way. The
 * fixture builds a subscribed client with a small component tree, and each test then changes a
 * parameter, sends a packet or moves the fake clock, and looks at what the server received or what
 * the tree now holds. Outgoing checks cover value, string, colour, edit, menu and keep-alive
 * packets. Incoming checks cover the hold-off after a local edit, values deferred until it ends,
 * and the refusal of bad paths, bad bytes and foreign senders. Packets have to be delivered before
 * a result is read, and deferred values and keep-alives also need an onIdle call once the clock
 * has moved.
 */
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Variant.h"
#include "framework/application/parameters/IParamFaces.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/testing/TestNames.h"
#include "platform/system/core/testing/FakeClock.h"
#include "platform/system/packages/testing/Environment.h"
#include "platform/trunnel/testing/NetworkManagerTesting.h"
#include "zadavu/client/ClientRootComponent.h"
#include "zadavu/client/testing/ScriptedServer.h"
#include "zadavu/core/ParameterPacketIO.h"
#include "zadavu/protocol/ParameterPackets.h"
#include "zadavu/server/testing/TestServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace tz {
namespace {

/** A client root that writes down what it reports to subclasses and can hold the keep-alive back. */
class TrafficRoot : public ClientRootComponent {
public:
    // One entry is added per report, in order, so tests can compare the whole list and catch a
    // doubled or misplaced report. The suffix tells a change that went out from a server value
    // that was taken in.
    void onParameterUpdate(const String& path, IParameter*, bool sent) override {
        updates.push_back(path.toUTF8() + (sent ? ":sent" : ":applied"));
    }
    // Read from a plain field, so a test can close and reopen the gate between two idle passes.
    bool keepAliveAllowed() const override { return keepAliveOpen; }

    std::vector<std::string> updates;
    bool keepAliveOpen = true;
};

// Starts each test with one component, strip, holding five parameters and one more parameter on
// the root. All but local carry the kZadavu flag, which makes local the counterexample for what
// must stay off the wire.
class ClientTrafficTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.home.isValid());
        // Clears the network state before the server and the client register with it, so nothing
        // from an earlier test can reach this one.
        trunnelResetForTesting();
        server = std::make_unique<test::ScriptedServer>();
        ASSERT_TRUE(server->isRunning());
        root = makeRef<TrafficRoot>();
        // The tree takes over this first reference in addChild and hands it back in removeChild.
        // The raw pointer is therefore good only while strip hangs in the tree or someone else
        // holds it.
        strip = new ZadavuComponent(String("strip"));
        ASSERT_TRUE(root->addChild(strip));
        volume = remote(strip->getParams().addFloat(0, 1, "volume", 1));
        mode = remote(strip->getParams().addInteger(0, 10, "mode", 2));
        label = remote(strip->getParams().addString("label", 3));
        color = remote(strip->getParams().addColor("color", 4));
        // Left without the flag on purpose: its changes, its edits and packets addressed to it
        // must have no effect on the traffic.
        local = strip->getParams().addFloat(0, 1, "local", 5);
        master = remote(root->getParams().addFloat(0, 1, "master", 6));
        // Subscribing comes last, after the tree is complete. The delivery and the clear that
        // follow remove the packets of the subscription itself, so a test that expects exactly one
        // packet counts only its own.
        root->subscribe(server->getId(), 0);
        test::deliverPackets();
        server->clear();
    }
    void TearDown() override {
        // The client goes while its server still runs, and the network state is cleared once both
        // are gone. The raw parameter pointers must not be used after this.
        root.reset();
        server.reset();
        trunnelResetForTesting();
    }

    // A null parameter is recorded as a failure and passed through. EXPECT does not stop the test,
    // so the check before setFlag is what keeps a failed add from being dereferenced here.
    static IParameter* remote(IParameter* parameter) {
        EXPECT_NE(parameter, nullptr);
        if (parameter) parameter->setFlag(IParameter::kZadavu, true);
        return parameter;
    }

    /** The server sends packet to the client, which gets it at once. */
    void serverSends(ParamPacketBuffer packet) {
        // A failing ASSERT leaves only this helper, not the test that called it; the test then
        // goes on and fails on its own checks.
        ASSERT_TRUE(server->sendParam(std::move(packet), root->getLocalId()));
        test::deliverPackets();
    }
    std::vector<std::string> sentCodes() {
        // Delivery comes first, because packets still in the queue are not yet in the server's
        // log. The two readers below do the same for the same reason.
        test::deliverPackets();
        return server->codes();
    }
    /** The parameter packets the server got so far, read through the checked reader. */
    std::vector<ParamPacketView> sentParams() {
        test::deliverPackets();
        return server->paramPackets();
    }
    std::int32_t countSent(std::int32_t code) {
        test::deliverPackets();
        return server->countCode(code);
    }
    /** An edit of parameter that ends now. */
    static void edit(IParameter* parameter) {
        // No value changes between the two calls. What remains is an entry in the recent edits
        // with the current tick, and that entry is what starts the hold-off.
        parameter->beginEdit();
        parameter->endEdit();
    }

    test::ConfigurationHome home{"ClientTrafficTest"};
    // Declared before server and root, so the clock exists before SetUp creates them and outlives
    // them when the members are destroyed in reverse order.
    FakeClock clock;
    std::unique_ptr<test::ScriptedServer> server;
    ObjectRef<TrafficRoot> root;
    ZadavuComponent* strip = nullptr;
    IParameter* volume = nullptr;
    IParameter* mode = nullptr;
    IParameter* label = nullptr;
    IParameter* color = nullptr;
    IParameter* local = nullptr;
    IParameter* master = nullptr;
};

// ---- changes out ------------------------------------------------------------------------------------------

struct ChangeCase {
    const char* what;
    const char* parameter; // "strip/<name>" or a root parameter's name
    const char* expectedCode;
};

// Pairs each parameter type with the two-letter code its change must use. The root parameter is
// included because its path has no component part.
class ClientSendsChange : public ClientTrafficTest, public testing::WithParamInterface<ChangeCase> {};

TEST_P(ClientSendsChange, ByTheParametersTypeWithFlagsZero) {
    const ChangeCase& c = GetParam();
    IParameter* parameter = root->findParameterByPath(String(c.parameter));
    ASSERT_NE(parameter, nullptr);
    // Picks the setter by type: strings by their type, colours by the interface they answer to,
    // and the rest by normalized value. The true argument makes it a reported change; tests that
    // pass false instead set a value without sending it.
    if (parameter->getType() == IParameter::kStringType)
        parameter->fromString(String("Lead"), true);
    else if (auto face = adoptRef(tz::queryInterface<IColorParameter>(parameter)))
        face->setColor(0xFF112233u, true);
    else
        parameter->setNormalized(0.5f, true);

    const std::vector<ParamPacketView> packets = sentParams();
    // Exactly one packet is allowed, so a change that went out twice, or with an edit packet
    // beside it, fails here before the fields are read.
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(test::TestClient::codeText(packets[0].code()), c.expectedCode);
    EXPECT_EQ(packets[0].path, c.parameter);
    EXPECT_EQ(packets[0].flags, 0);
    EXPECT_EQ(packets[0].header.senderId, root->getLocalId());
    EXPECT_EQ(packets[0].header.targetId, server->getId());
    // The subclass hears of the change once, under the same path the packet carries.
    EXPECT_EQ(root->updates, std::vector<std::string>{std::string(c.parameter) + ":sent"});
}

INSTANTIATE_TEST_SUITE_P(Types, ClientSendsChange,
                         testing::Values(ChangeCase{"float", "strip/volume", "PV"},
                                         ChangeCase{"integer", "strip/mode", "PV"},
                                         ChangeCase{"string", "strip/label", "PS"},
                                         ChangeCase{"colour", "strip/color", "PC"},
                                         ChangeCase{"root parameter", "master", "PV"}),
                         test::CaseName());

// A parameter's path is kept between its changes: a change of its name, its owner or the tree between two
// changes sends the second under the path it has then.
struct PathChangeCase {
    const char* what;
    // A plain function pointer, so the lambdas in the table cannot capture and get all they may
    // change as arguments.
    void (*change)(TrafficRoot& root, ZadavuComponent& strip, IParameter& volume);
    const char* expectedPath;
};

// GoogleTest finds this by argument-dependent lookup and prints the case by its text instead of
// dumping the bytes of the struct.
void PrintTo(const PathChangeCase& c, std::ostream* out) { *out << c.what; }

class ClientSendsAfterPathChange : public ClientTrafficTest,
                                   public testing::WithParamInterface<PathChangeCase> {};

// The first change puts the old path to use. Without it the path would be built for the first time
// after the change, and a stale kept path could not show up.
TEST_P(ClientSendsAfterPathChange, UnderThePathItHasNow) {
    volume->setNormalized(0.25f, true);
    std::vector<ParamPacketView> packets = sentParams();
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].path, "strip/volume");
    // Both logs are emptied, so the packet and the report checked below can only come from the
    // second change.
    server->clear();
    root->updates.clear();

    GetParam().change(*root, *strip, *volume);
    volume->setNormalized(0.75f, true);
    packets = sentParams();
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].path, GetParam().expectedPath);
    EXPECT_EQ(root->updates, std::vector<std::string>{std::string(GetParam().expectedPath) + ":sent"});
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ClientSendsAfterPathChange,
    testing::Values(
        PathChangeCase{"nothing", [](TrafficRoot&, ZadavuComponent&, IParameter&) {}, "strip/volume"},
        PathChangeCase{"parameter renamed",
                       [](TrafficRoot&, ZadavuComponent&, IParameter& volume) { volume.setName("gain"); },
                       "strip/gain"},
        PathChangeCase{
            "owner renamed",
            [](TrafficRoot&, ZadavuComponent& strip, IParameter&) { strip.setName(String("lane")); },
            "lane/volume"},
        PathChangeCase{"owner moved under another",
                       [](TrafficRoot& root, ZadavuComponent& strip, IParameter&) {
                           // strip has to leave the root before bank can take it, and the
                           // reference handed back by removeChild passes on to bank. The path then
                           // gains a segment in front: strip/volume becomes bank/strip/volume.
                           auto* bank = new ZadavuComponent(String("bank"));
                           ASSERT_TRUE(root.addChild(bank));
                           ASSERT_TRUE(root.removeChild(&strip));
                           ASSERT_TRUE(bank->addChild(&strip));
                       },
                       "bank/strip/volume"},
        PathChangeCase{"parameter moved to the root",
                       [](TrafficRoot& root, ZadavuComponent& strip, IParameter& volume) {
                           // The same parameter object moves from one list to the other, so only
                           // its owner differs. The number 7 follows 1 to 6, which SetUp gave to
                           // the other parameters.
                           ASSERT_TRUE(strip.getParams().remove(&volume));
                           ASSERT_NE(root.getParams().add(&volume, 7), nullptr);
                       },
                       "volume"}),
    test::CaseName());

TEST_F(ClientTrafficTest, ValueCarriesTheLinearValue) {
    volume->setNormalized(0.25f, true);
    const auto packets = sentParams();
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_FLOAT_EQ(packets[0].value, 0.25f);
}

// The change is made with notification on, so only the missing flag can be what keeps it from the
// server and from the update list.
TEST_F(ClientTrafficTest, ParameterWithoutRemoteFlagSendsNothing) {
    local->setNormalized(0.5f, true);
    EXPECT_TRUE(sentCodes().empty());
    EXPECT_TRUE(root->updates.empty());
}

// Tries each way out in turn while suspended: a value, a string, an edit with edit packets
// switched on, and a control's notification. None may send, and the notification alone reports
// this through its result. The local values still change.
TEST_F(ClientTrafficTest, SuspendedSendsNothingAndKeepsTheValue) {
    root->setSuspended(true);
    volume->setNormalized(0.75f, true);
    label->fromString(String("Kept"), true);
    root->setSendEditPackets(true);
    edit(volume);
    EXPECT_EQ(root->notifyParameter(volume, IParamNotify::kValueSetByControl), kResultFailed);
    EXPECT_TRUE(sentCodes().empty());
    EXPECT_FLOAT_EQ(volume->getNormalized(), 0.75f);
    String text;
    label->getString(text);
    EXPECT_EQ(text.toUTF8(), "Kept");
}

// ---- edits
// -------------------------------------------------------------------------------------------------

struct EditCase {
    const char* what;
    bool sendEditPackets;
    bool suspended;
    // With edit packets on, beginEdit gives the packet with flags 2 and endEdit the one with flags
    // 0. An empty list means no packet at all.
    std::vector<std::uint16_t> expectedFlags; // of the "PE" packets, in order
};

class ClientEdit : public ClientTrafficTest, public testing::WithParamInterface<EditCase> {};

// The mark on the parameter and the recent edit entry do not depend on either setting, as the
// hold-off needs them even when the server is told nothing. Only the packets depend on being asked
// for and not being suspended.
TEST_P(ClientEdit, MarksTheParameterAndSendsEditPacketsOnlyWhenAsked) {
    const EditCase& c = GetParam();
    root->setSendEditPackets(c.sendEditPackets);
    root->setSuspended(c.suspended);
    volume->beginEdit();
    EXPECT_TRUE(volume->hasFlag(IParameter::kZadavuEdit));
    volume->endEdit();
    EXPECT_FALSE(volume->hasFlag(IParameter::kZadavuEdit));
    ASSERT_NE(root->getRecentEdits().find(volume), nullptr);
    // The tick is the time the edit ended, which is the moment the hold-off is counted from.
    EXPECT_EQ(root->getRecentEdits().find(volume)->tick, clock.now());

    std::vector<std::uint16_t> flags;
    test::deliverPackets();
    for (const ParamPacketView& packet : server->paramPackets()) {
        EXPECT_EQ(test::TestClient::codeText(packet.code()), "PE");
        EXPECT_EQ(packet.path, "strip/volume");
        flags.push_back(packet.flags);
    }
    EXPECT_EQ(flags, c.expectedFlags);
}

INSTANTIATE_TEST_SUITE_P(Packets, ClientEdit,
                         testing::Values(EditCase{"not asked", false, false, {}},
                                         EditCase{"asked", true, false, {2, 0}},
                                         EditCase{"asked but suspended", true, true, {}}),
                         test::CaseName());

// Without an entry there is no hold-off either. Edit packets are switched on here, so that setting
// alone does not make the edit count.
TEST_F(ClientTrafficTest, EditOfParameterWithoutRemoteFlagIsNotRecorded) {
    root->setSendEditPackets(true);
    edit(local);
    EXPECT_FALSE(local->hasFlag(IParameter::kZadavuEdit));
    EXPECT_EQ(root->getRecentEdits().count(), 0);
    EXPECT_TRUE(sentCodes().empty());
}

TEST_F(ClientTrafficTest, SixtyFifthEditPushesOutTheOldestEnd) {
    std::vector<IParameter*> faders;
    // Runs one edit more than the list can hold. Numbers from 100 up keep the faders clear of
    // those SetUp used.
    for (int index = 0; index < RecentEdits::kCapacity + 1; ++index) {
        IParameter* fader = remote(strip->getParams().addFloat(
            0, 1, MutableCString("fader").appendFormat("%d", index), 100 + index));
        faders.push_back(fader);
        edit(fader);
        // Gives each edit its own tick. fader1 ends at 1 ms and its echo comes at kCapacity + 1
        // ms, so its entry is kCapacity ms old; that has to stay below the 1000 ms hold-off for
        // the last check to mean anything.
        clock.advance(1);
    }
    const RecentEdits& edits = root->getRecentEdits();
    EXPECT_EQ(edits.count(), RecentEdits::kCapacity);
    // Entries run from the oldest end to the newest. The first fader has fallen out, the second
    // has moved up to index 0, and the last one added sits at the end.
    EXPECT_EQ(edits.find(faders[0]), nullptr);
    EXPECT_EQ(edits.at(0).parameter.get(), faders[1]);
    EXPECT_EQ(edits.at(RecentEdits::kCapacity - 1).parameter.get(), faders.back());

    // The pushed-out fader takes an echo at once; the next one is still held off.
    serverSends(makeValuePacket("strip/fader0", 0, 0.9f));
    serverSends(makeValuePacket("strip/fader1", 0, 0.9f));
    EXPECT_FLOAT_EQ(faders[0]->getNormalized(), 0.9f);
    EXPECT_FLOAT_EQ(faders[1]->getNormalized(), 0.f);
}

// The edits end at 0, 10 and 20 ms after the start, in the order volume, mode, volume. The list
// must then hold mode and volume only, with volume last and at the 20 ms tick, so one parameter
// cannot fill several places.
TEST_F(ClientTrafficTest, EndingAnEditAgainMovesItsOneEntryToTheEnd) {
    edit(volume);
    clock.advance(10);
    edit(mode);
    clock.advance(10);
    edit(volume);
    const RecentEdits& edits = root->getRecentEdits();
    ASSERT_EQ(edits.count(), 2);
    EXPECT_EQ(edits.at(0).parameter.get(), mode);
    EXPECT_EQ(edits.at(1).parameter.get(), volume);
    EXPECT_EQ(edits.at(1).tick, clock.now());
}

// ---- values in: hold-off
// ------------------------------------------------------------------------------------

struct HoldOffCase {
    const char* what;
    const char* path;
    std::int64_t after; // ms after the edit ended
    std::uint16_t flags;
    bool applied;
};

// A plain value packet is held off while less than 1000 ms have passed since the edit ended: 999
// is refused and 1000 is taken. The kApplyDuringHoldOff flag lets a value through earlier.
class ClientHoldOff : public ClientTrafficTest, public testing::WithParamInterface<HoldOffCase> {};

TEST_P(ClientHoldOff, EchoAfterAnEdit) {
    const HoldOffCase& c = GetParam();
    IParameter* parameter = root->findParameterByPath(String(c.path));
    ASSERT_NE(parameter, nullptr);
    // Starting from 0 and sending 1 makes the two outcomes easy to tell apart for the float and
    // for the integer, since both are ends of the range.
    parameter->setNormalized(0.f, false);
    edit(parameter);
    clock.advance(c.after);
    root->updates.clear();

    serverSends(makeValuePacket(c.path, c.flags, 1.f));
    EXPECT_FLOAT_EQ(parameter->getNormalized(), c.applied ? 1.f : 0.f);
    EXPECT_EQ(root->updates.size(), c.applied ? 1u : 0u);
    // A packet with this flag does more than pass: it also removes the recent edit, so later plain
    // packets are no longer held off.
    if ((c.flags & ParamPacketFlags::kApplyDuringHoldOff) != 0) {
        EXPECT_EQ(root->getRecentEdits().find(parameter), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Timing, ClientHoldOff,
                         testing::Values(HoldOffCase{"float at 999 ms", "strip/volume", 999, 0, false},
                                         HoldOffCase{"float at 1000 ms", "strip/volume", 1000, 0, true},
                                         HoldOffCase{"float at once", "strip/volume", 0, 0, false},
                                         HoldOffCase{"integer at 999 ms", "strip/mode", 999, 0, false},
                                         HoldOffCase{"integer at 1000 ms", "strip/mode", 1000, 0, true},
                                         HoldOffCase{"flag bit 2 at 500 ms", "strip/volume", 500,
                                                     ParamPacketFlags::kApplyDuringHoldOff, true}),
                         test::CaseName());

// The flagged value comes 500 ms after the edit and the plain one at 501 ms. The plain one would
// be refused by age alone, so 0.25 shows that the entry was gone.
TEST_F(ClientTrafficTest, FlagBit2EndsTheHoldOff) {
    edit(volume);
    clock.advance(500);
    serverSends(makeValuePacket("strip/volume", ParamPacketFlags::kApplyDuringHoldOff, 0.5f));
    clock.advance(1);
    serverSends(makeValuePacket("strip/volume", 0, 0.25f));
    EXPECT_FLOAT_EQ(volume->getNormalized(), 0.25f);
}

// The hold-off concerns value packets only. Both packets come 10 ms after the edits ended, well
// inside it, and still apply at once and in the order sent.
TEST_F(ClientTrafficTest, StringAndColourApplyDuringTheHoldOff) {
    edit(label);
    edit(color);
    clock.advance(10);
    serverSends(makeStringPacket("strip/label", 0, "Echo"));
    serverSends(makeColorPacket("strip/color", 0, 0xFF445566u));
    String text;
    label->getString(text);
    EXPECT_EQ(text.toUTF8(), "Echo");
    EXPECT_EQ(packetColorOf(*color), 0xFF445566u);
    EXPECT_EQ(root->updates, (std::vector<std::string>{"strip/label:applied", "strip/color:applied"}));
}

// The flag overrides the hold-off after an edit but not an edit that is still running, so volume
// keeps its 0 while the user has hold of it.
TEST_F(ClientTrafficTest, ValueWhileEditingIsDroppedEvenWithFlagBit2) {
    volume->beginEdit();
    serverSends(makeValuePacket("strip/volume", ParamPacketFlags::kApplyDuringHoldOff, 0.5f));
    EXPECT_FLOAT_EQ(volume->getNormalized(), 0.f);
    volume->endEdit();
}

// The enabled state travels in the same packet as the value and shares its fate. A held-off packet
// with flags 0 must not enable the parameter yet; the same flags do so once 1000 ms have passed.
// String packets carry the state as well.
TEST_F(ClientTrafficTest, EnabledStateFollowsBit0OfAppliedPacketsOnly) {
    serverSends(makeValuePacket("strip/volume", ParamPacketFlags::kDisabled, 0.5f));
    EXPECT_FALSE(volume->isEnabled());
    edit(volume);
    serverSends(makeValuePacket("strip/volume", 0, 0.6f)); // held off: nothing changes
    EXPECT_FALSE(volume->isEnabled());
    clock.advance(1000);
    serverSends(makeValuePacket("strip/volume", 0, 0.7f));
    EXPECT_TRUE(volume->isEnabled());
    serverSends(makeStringPacket("strip/label", ParamPacketFlags::kDisabled, "off"));
    EXPECT_FALSE(label->isEnabled());
}

// ---- values in: what is refused
// -----------------------------------------------------------------------------

struct RefusedCase {
    const char* what;
    const char* path;
};

// Several of these paths would lead to a real parameter if their dots or empty segments were
// resolved or skipped. They must be refused as they stand, not tidied up and then looked up.
class ClientRefusesPath : public ClientTrafficTest, public testing::WithParamInterface<RefusedCase> {};

TEST_P(ClientRefusesPath, AndLeavesEveryParameterAlone) {
    serverSends(makeValuePacket(GetParam().path, 0, 1.f));
    // The packet carries 1 and the parameters start at 0, so a value that landed on any of the
    // three would show.
    EXPECT_FLOAT_EQ(volume->getNormalized(), 0.f);
    EXPECT_FLOAT_EQ(local->getNormalized(), 0.f);
    EXPECT_FLOAT_EQ(master->getNormalized(), 0.f);
    EXPECT_TRUE(root->updates.empty());
}

INSTANTIATE_TEST_SUITE_P(Paths, ClientRefusesPath,
                         testing::Values(RefusedCase{"climbing back in", "strip/../strip/volume"},
                                         RefusedCase{"climbing from the root", "../strip/volume"},
                                         RefusedCase{"dot segment", "strip/./volume"},
                                         RefusedCase{"empty segment", "strip//volume"},
                                         RefusedCase{"leading slash", "/strip/volume"},
                                         RefusedCase{"climbing to a root parameter", "strip/../master"},
                                         RefusedCase{"empty", ""}, RefusedCase{"unknown", "strip/nothing"},
                                         RefusedCase{"without remote flag", "strip/local"}),
                         test::CaseName());

TEST_F(ClientTrafficTest, MalformedPacketsAreIgnored) {
    ParamPacketBuffer good = makeValuePacket("strip/volume", 0, 1.f);
    std::vector<std::uint8_t> bytes(static_cast<const std::uint8_t*>(good.data()),
                                    static_cast<const std::uint8_t*>(good.data()) + good.size());
    // A size word that is not the code's, and a path without its terminating zero.
    std::vector<std::uint8_t> shortened(bytes.begin(), bytes.begin() + 148);
    // The header states 148 too, so it agrees with the number of bytes sent. What is left to
    // refuse the packet is the size that its code calls for.
    PacketHeader header{PacketCode::kParamValue, 148, 0, 0};
    header.write(shortened.data());
    ASSERT_TRUE(server->sendRaw(shortened, root->getLocalId()));
    std::vector<std::uint8_t> unterminated = bytes;
    // Checked before the fill, which would otherwise write past the end of the vector if the
    // layout ever grew beyond the packet.
    ASSERT_GE(unterminated.size(), ParamPacketLayout::kPathOffset + ParamPacketLayout::kPathSize);
    // Fills the whole path field and leaves no zero in it, so reading it as plain text would run
    // on into the bytes behind it.
    std::fill_n(unterminated.begin() + ParamPacketLayout::kPathOffset, ParamPacketLayout::kPathSize,
                std::uint8_t{'a'});
    ASSERT_TRUE(server->sendRaw(unterminated, root->getLocalId()));
    test::deliverPackets();
    EXPECT_FLOAT_EQ(volume->getNormalized(), 0.f);
}

// The two halves close two different ways in. During the edit a normal value would be kept for
// later, so NaN must leave nothing deferred. After 2000 ms there is no hold-off left, so infinity
// can only be stopped by the check of the value itself.
TEST_F(ClientTrafficTest, NonFiniteValueIsNeitherAppliedNorDeferred) {
    volume->setNormalized(0.5f, false);
    volume->beginEdit();
    serverSends(makeValuePacket("strip/volume", 0, std::numeric_limits<float>::quiet_NaN()));
    volume->endEdit();
    float deferred = 0.f;
    EXPECT_FALSE(root->getDeferredValue(volume, deferred));
    clock.advance(2000);
    serverSends(makeValuePacket("strip/volume", 0, std::numeric_limits<float>::infinity()));
    EXPECT_FLOAT_EQ(volume->getNormalized(), 0.5f);
}

// ---- deferred values
// ----------------------------------------------------------------------------------------

TEST_F(ClientTrafficTest, LastValueDroppedDuringAnEditAppliesOnceTheHoldOffEnds) {
    // Two values are dropped during the edit and only the later one, 0.7, is kept. At 999 ms after
    // endEdit an idle pass must still leave it waiting.
    volume->beginEdit();
    serverSends(makeValuePacket("strip/volume", 0, 0.3f));
    serverSends(makeValuePacket("strip/volume", 0, 0.7f));
    volume->endEdit();
    clock.advance(999);
    root->onIdle();
    EXPECT_FLOAT_EQ(volume->getNormalized(), 0.f);
    float deferred = 0.f;
    ASSERT_TRUE(root->getDeferredValue(volume, deferred));
    EXPECT_FLOAT_EQ(deferred, 0.7f);

    // One more millisecond makes 1000. The idle pass applies the value, forgets it and reports it
    // once as applied.
    clock.advance(1);
    root->onIdle();
    EXPECT_FLOAT_EQ(volume->getNormalized(), 0.7f);
    EXPECT_FALSE(root->getDeferredValue(volume, deferred));
    EXPECT_EQ(root->updates, std::vector<std::string>{"strip/volume:applied"});
    // Applying a server value sends nothing back.
    EXPECT_EQ(server->countCode(PacketCode::kParamValue), 0);
}

TEST_F(ClientTrafficTest, ValueDroppedDuringTheHoldOffIsDeferredToo) {
    edit(mode);
    // The value arrives 300 ms after the edit and applies 700 ms later. The wait is counted from
    // the end of the edit, not from the arrival. On the range 0 to 10, 0.4 falls on a whole step.
    clock.advance(300);
    serverSends(makeValuePacket("strip/mode", 0, 0.4f));
    clock.advance(700);
    root->onIdle();
    EXPECT_FLOAT_EQ(mode->getNormalized(), 0.4f);
}

struct DeferredCase {
    const char* what;
    // Takes the base fixture because the class that the table runs on is declared further down;
    // the lambdas that need more cast to it. That is valid as the test passes itself, and it
    // derives from that class.
    void (*after)(ClientTrafficTest& test, IParameter* volume); // what happens before the hold-off ends
    float expected;
};

// Opens a few protected parts of the fixture to the table's lambdas, which are not members and
// could not reach them otherwise.
class ClientDeferredValue : public ClientTrafficTest, public testing::WithParamInterface<DeferredCase> {
public:
    void serverSendsValue(const char* path, std::uint16_t flags, float value) {
        serverSends(makeValuePacket(path, flags, value));
    }
    TrafficRoot& getRoot() { return *root; }
    ZadavuComponent& getStrip() { return *strip; }
};

// Leaves 0.3 waiting, lets the case act, then passes the end of the hold-off. Only when nothing
// newer came may 0.3 still be applied.
TEST_P(ClientDeferredValue, GivesWayToNewerValues) {
    const ObjectRef<IParameter> keep(volume); // outlives its component in one case
    volume->beginEdit();
    serverSends(makeValuePacket("strip/volume", 0, 0.3f));
    volume->endEdit();
    GetParam().after(*this, volume);
    clock.advance(1000);
    root->onIdle();
    EXPECT_FLOAT_EQ(volume->getNormalized(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Newer, ClientDeferredValue,
    testing::Values(
        DeferredCase{"nothing newer", [](ClientTrafficTest&, IParameter*) {}, 0.3f},
        DeferredCase{"a user change after it",
                     [](ClientTrafficTest&, IParameter* volume) { volume->setNormalized(0.6f, true); }, 0.6f},
        DeferredCase{"a value with flag bit 2",
                     [](ClientTrafficTest& test, IParameter*) {
                         // Applies 0.8 at once. The waiting 0.3 has to be dropped with it, or the
                         // idle pass would put the older value back.
                         static_cast<ClientDeferredValue&>(test).serverSendsValue(
                             "strip/volume", ParamPacketFlags::kApplyDuringHoldOff, 0.8f);
                     },
                     0.8f},
        DeferredCase{"the component leaving the tree",
                     [](ClientTrafficTest& test, IParameter* volume) {
                         auto& self = static_cast<ClientDeferredValue&>(test);
                         // Set without notification, so it does not count as a user change that
                         // would replace the waiting value. 0.1 differs from both 0 and 0.3 and so
                         // shows that nothing was applied later.
                         volume->setNormalized(0.1f, false);
                         ASSERT_TRUE(self.getRoot().removeChild(&self.getStrip()));
                         // Holds the returned reference until the lambda ends, so the component is
                         // let go before the idle pass runs. The waiting value must not reach a
                         // parameter whose owner has left.
                         const auto gone = adoptRef(&self.getStrip()); // the tree handed its reference back
                     },
                     0.1f}),
    test::CaseName());

struct DeferredStateCase {
    const char* what;
    bool startDisabled;               // the parameter was disabled before the edit
    bool duringEdit;                  // the packets come while the edit runs (else during the hold-off)
    std::vector<std::uint16_t> flags; // of the dropped packets, in order
    bool expectedEnabled;
};

class ClientDeferredState : public ClientTrafficTest,
                            public testing::WithParamInterface<DeferredStateCase> {};

// Dropped packets carry an enabled state next to the value, and the two must stay together: the
// idle pass applies both from the last packet. Disabled followed by enabled ends enabled, and the
// other way round ends disabled.
TEST_P(ClientDeferredState, TheLastDroppedPacketsEnabledStateComesWithItsValue) {
    const DeferredStateCase& c = GetParam();
    // No edit has been made yet, so this packet applies directly and sets the starting state.
    if (c.startDisabled) serverSends(makeValuePacket("strip/volume", ParamPacketFlags::kDisabled, 0.1f));
    ASSERT_EQ(volume->isEnabled(), !c.startDisabled);
    if (c.duringEdit)
        volume->beginEdit();
    else
        edit(volume);
    // Used only when the packets come after the edit; if they come during it, the hold-off starts
    // later, at endEdit.
    const std::int64_t editEnd = clock.now();
    float value = 0.2f;
    for (const std::uint16_t flags : c.flags) {
        clock.advance(100);
        // Each packet gets a value of its own. Two packets carry 0.3 and 0.4, so the final
        // comparison also shows that the last one won.
        value += 0.1f;
        serverSends(makeValuePacket("strip/volume", flags, value));
    }
    if (c.duringEdit) {
        volume->endEdit();
        clock.advance(1000);
    } else {
        // Advances only by what is left of the 1000 ms. Each packet has used up 100, so one packet
        // leaves 900 and two leave 800.
        clock.advance(editEnd + 1000 - clock.now());
    }
    EXPECT_EQ(volume->isEnabled(), !c.startDisabled) << "nothing changes while held off";
    root->onIdle();
    EXPECT_FLOAT_EQ(volume->getNormalized(), value);
    EXPECT_EQ(volume->isEnabled(), c.expectedEnabled);
}

INSTANTIATE_TEST_SUITE_P(
    EnabledState, ClientDeferredState,
    testing::Values(
        DeferredStateCase{"disabled during the edit", false, true, {ParamPacketFlags::kDisabled}, false},
        DeferredStateCase{"disabled during the hold off", false, false, {ParamPacketFlags::kDisabled}, false},
        DeferredStateCase{"disabled then enabled again", false, true, {ParamPacketFlags::kDisabled, 0}, true},
        DeferredStateCase{"enabled then disabled", false, false, {0, ParamPacketFlags::kDisabled}, false},
        DeferredStateCase{"enabled during the edit", true, true, {0}, true},
        DeferredStateCase{"still disabled", true, false, {ParamPacketFlags::kDisabled}, false}),
    test::CaseName());

// ---- packets from other endpoints
// ---------------------------------------------------------------------------

struct TrafficSenderCase {
    const char* what;
    bool forgetServer; // the ids are cleared first, as a disconnect without unsubscribing does
    bool fromOther;    // another server sends (else the subscribed one)
    bool applied;
};

// Crosses two questions: whether the client still knows a server, and whether the sender is the
// one it subscribed to. Only a known server that is also the sender gets anything applied.
class ClientSender : public ClientTrafficTest, public testing::WithParamInterface<TrafficSenderCase> {};

TEST_P(ClientSender, ValuesAndStatesApplyOnlyFromTheSubscribedServer) {
    const TrafficSenderCase& c = GetParam();
    test::ScriptedServer other;
    ASSERT_TRUE(other.isRunning());
    const test::ReportLines reports;
    if (c.forgetServer) root->clearServer();
    test::ScriptedServer& sender = c.fromOther ? other : *server;
    // Taken as a starting point, so the later difference counts just the packets of this case.
    const std::uint64_t droppedBefore = root->getDropLine().total();

    // Three kinds of traffic go out before one delivery: a value, a string that also disables its
    // parameter, and a state message. Each touches a different parameter, so a sender check left
    // out for one kind shows up by itself.
    ASSERT_TRUE(sender.sendParam(makeValuePacket("strip/volume", 0, 0.9f), root->getLocalId()));
    ASSERT_TRUE(sender.sendParam(makeStringPacket("strip/label", ParamPacketFlags::kDisabled, "Foreign"),
                                 root->getLocalId()));
    auto state = test::ScriptedServer::makeMessage("Synchronize");
    auto values = makeRef<Attributes>();
    Attributes::setFloatValue(*values, "master", 0.8);
    Attributes::setObjectValue(*state, "values", values->asUnknown(), Attributes::kShare);
    ASSERT_TRUE(sender.sendMessage(*state, root->getLocalId()));
    test::deliverPackets();

    EXPECT_FLOAT_EQ(volume->getNormalized(), c.applied ? 0.9f : 0.f);
    EXPECT_FLOAT_EQ(master->getNormalized(), c.applied ? 0.8f : 0.f);
    EXPECT_EQ(label->isEnabled(), !c.applied);
    String text;
    label->getString(text);
    EXPECT_EQ(text.toUTF8(), c.applied ? "Foreign" : "");
    // Refused packets are counted one by one, three in all, even though the report lines are held
    // to one. An accepted sender adds nothing to the count.
    EXPECT_EQ(root->getDropLine().total() - droppedBefore, c.applied ? 0u : 3u);
    std::int32_t lines = 0; // the three in one line at most
    for (const std::string& line : reports.get())
        if (line.find("dropped: the subscribed server is") != std::string::npos) ++lines;
    EXPECT_LE(lines, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Endpoints, ClientSender,
    testing::Values(TrafficSenderCase{"the subscribed server", false, false, true},
                    TrafficSenderCase{"another server", false, true, false},
                    TrafficSenderCase{"the old server once forgotten", true, false, false},
                    TrafficSenderCase{"another server once forgotten", true, true, false}),
    test::CaseName());

// ---- notifications and menus
// --------------------------------------------------------------------------------

TEST_F(ClientTrafficTest, ValueSetByControlEndsTheEditMarkAndSendsTheValue) {
    // The value is stored without notification, so nothing goes out until the control's
    // notification does it. That notification also clears the edit mark while the edit is still
    // formally open; endEdit at the bottom closes the pair.
    volume->beginEdit();
    volume->setNormalized(0.5f, false);
    EXPECT_EQ(root->notifyParameter(volume, IParamNotify::kValueSetByControl), kResultOk);
    EXPECT_FALSE(volume->hasFlag(IParameter::kZadavuEdit));
    auto face = adoptRef(tz::queryInterface<IColorParameter>(color));
    ASSERT_TRUE(face);
    face->setColor(0xFF010203u, false);
    // Sent through strip instead of the root, to show that a notification made at a child
    // component leads to a packet too.
    EXPECT_EQ(strip->notifyParameter(color, IParamNotify::kValueSetByControl), kResultOk);
    const auto packets = sentParams();
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(test::TestClient::codeText(packets[0].code()), "PV");
    EXPECT_FLOAT_EQ(packets[0].value, 0.5f);
    EXPECT_EQ(test::TestClient::codeText(packets[1].code()), "PC");
    EXPECT_EQ(packets[1].color, 0xFF010203u);
    volume->endEdit();
}

TEST_F(ClientTrafficTest, ValueSetByControlSendsTheValueItCarries) {
    // The control's value goes out even before the parameter holds it.
    volume->setNormalized(0.1f, false);
    // Turns 0.75 of the range into the parameter's plain value. The parameter itself holds 0.1, so
    // a packet with 0.1 would mean that the carried value was ignored.
    const double plain =
        volume->getMin().asDouble() + 0.75 * (volume->getMax().asDouble() - volume->getMin().asDouble());
    EXPECT_EQ(
        root->notifyParameter(volume, ParamNotification(IParamNotify::kValueSetByControl, Variant(plain))),
        kResultOk);
    const auto packets = sentParams();
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_FLOAT_EQ(packets[0].value, 0.75f);
}

struct MenuRequestCase {
    const char* what;
    const char* parameter;
    std::int32_t notification;
    bool sent;
};

// A request goes out only when the notification is kMenuRequested, the parameter is a string and
// it has the remote flag. Each refused case breaks one of these three.
class ClientMenuRequest : public ClientTrafficTest, public testing::WithParamInterface<MenuRequestCase> {};

TEST_P(ClientMenuRequest, GoesOutForStringParametersOnly) {
    const MenuRequestCase& c = GetParam();
    IParameter* parameter = root->findParameterByPath(String(c.parameter));
    ASSERT_NE(parameter, nullptr);
    strip->notifyParameter(parameter, c.notification);
    test::deliverPackets();
    const test::ReceivedPacket* request = server->findMessage("UpdateMenu");
    // Null means no such message arrived. Checking null against the expected outcome first lets
    // the refused cases leave early and the others read the message without a further test.
    ASSERT_EQ(request != nullptr, c.sent);
    EXPECT_EQ(server->getReceived().size(), c.sent ? 1u : 0u);
    if (!request) return;
    EXPECT_EQ(test::TestClient::codeText(request->code()), "JM");
    EXPECT_EQ(test::messageKeys(*request), (std::vector<std::string>{"id", "paramName"}));
    String path;
    request->message->getString("paramName", path);
    EXPECT_EQ(path.toUTF8(), c.parameter);
}

INSTANTIATE_TEST_SUITE_P(
    Notifications, ClientMenuRequest,
    testing::Values(MenuRequestCase{"string", "strip/label", IParamNotify::kMenuRequested, true},
                    MenuRequestCase{"float", "strip/volume", IParamNotify::kMenuRequested, false},
                    MenuRequestCase{"unknown code", "strip/label", 3, false},
                    MenuRequestCase{"without remote flag", "strip/local", IParamNotify::kMenuRequested,
                                    false}),
    test::CaseName());

struct MenuCommandCase {
    const char* what;
    const char* category;
    const char* name;
    bool checkOnly;
};

// A check-only command gets the same positive answer as a real one but must send nothing, since
// asking whether a menu entry is available must not trigger it.
class ClientMenuCommand : public ClientTrafficTest, public testing::WithParamInterface<MenuCommandCase> {};

TEST_P(ClientMenuCommand, InvokesTheEntryUnlessOnlyChecked) {
    const MenuCommandCase& c = GetParam();
    auto handler = makeRef<ParamMenuHandler>(*root, String("strip/label"));
    CommandRequest command;
    // May be null for an entry without a category. The message still has the commandCategory key
    // then, with empty text, as the list of keys and the comparison below require.
    command.category = c.category;
    command.name = c.name;
    command.checkOnly = c.checkOnly;
    EXPECT_TRUE(handler->checkCommandCategory(command));
    EXPECT_TRUE(handler->interpretCommand(command));
    test::deliverPackets();
    const test::ReceivedPacket* invoke = server->findMessage("InvokeMenu");
    ASSERT_EQ(invoke == nullptr, c.checkOnly);
    if (!invoke) {
        EXPECT_TRUE(server->getReceived().empty());
        return;
    }
    EXPECT_EQ(test::TestClient::codeText(invoke->code()), "JM");
    EXPECT_EQ(test::messageKeys(*invoke),
              (std::vector<std::string>{"id", "paramName", "commandCategory", "commandName"}));
    String text;
    invoke->message->getString("paramName", text);
    EXPECT_EQ(text.toUTF8(), "strip/label");
    invoke->message->getString("commandCategory", text);
    EXPECT_EQ(text.toUTF8(), c.category ? c.category : "");
    invoke->message->getString("commandName", text);
    EXPECT_EQ(text.toUTF8(), c.name ? c.name : "");
}

INSTANTIATE_TEST_SUITE_P(Commands, ClientMenuCommand,
                         testing::Values(MenuCommandCase{"chosen entry", "Preset", "Load 3", false},
                                         MenuCommandCase{"entry without category", nullptr, "Reset", false},
                                         MenuCommandCase{"check only", "Preset", "Load 3", true}),
                         test::CaseName());

// ---- keep-alive
// ---------------------------------------------------------------------------------------------

struct KeepAliveCase {
    const char* what;
    std::int64_t after; // ms after the first keep-alive
    std::int32_t expected;
};

// The first idle pass sends at once, which accounts for the 1 in the cases below 1500 ms. The
// second pass sends again from 1500 ms on. After 4000 ms the total is still 2, as a pass sends one
// packet and does not make up for missed intervals.
class ClientKeepAlive : public ClientTrafficTest, public testing::WithParamInterface<KeepAliveCase> {};

TEST_P(ClientKeepAlive, GoesOutOnceTheIntervalPassed) {
    root->onIdle();
    clock.advance(GetParam().after);
    root->onIdle();
    test::deliverPackets();
    EXPECT_EQ(server->countCode(PacketCode::kKeepAlive), GetParam().expected);
    // Each received packet has to read as a keep-alive, so this also shows that idling sends
    // nothing else.
    for (const test::ReceivedPacket& packet : server->getReceived()) {
        PacketHeader header;
        EXPECT_TRUE(readKeepAlive(packet.bytes.data(), packet.bytes.size(), header));
        EXPECT_EQ(header.senderId, root->getLocalId());
        EXPECT_EQ(header.targetId, server->getId());
    }
}

INSTANTIATE_TEST_SUITE_P(Timing, ClientKeepAlive,
                         testing::Values(KeepAliveCase{"same pass time", 0, 1},
                                         KeepAliveCase{"at 1499 ms", 1499, 1},
                                         KeepAliveCase{"at 1500 ms", 1500, 2},
                                         KeepAliveCase{"at 4000 ms", 4000, 2}),
                         test::CaseName());

// While the gate is closed, an idle pass sends nothing but moves the start of the interval along.
// The last closed pass is at 5000 ms, so the pass at 6499 stays silent and the one at 6500 sends.
// The long wait before the release is not credited.
TEST_F(ClientTrafficTest, KeepAliveHeldBackStartsItsIntervalWhenReleased) {
    root->keepAliveOpen = false;
    root->onIdle();
    clock.advance(5000);
    root->onIdle();
    root->keepAliveOpen = true;
    clock.advance(1499);
    root->onIdle();
    EXPECT_EQ(countSent(PacketCode::kKeepAlive), 0);
    clock.advance(1);
    root->onIdle();
    EXPECT_EQ(countSent(PacketCode::kKeepAlive), 1);
}

// Goes through the ways out in turn with the server forgotten: keep-alive, edit, value and menu
// request. The queue is read without a delivery, so a packet with no valid target would still be
// seen, and having no server must not fill the report either.
TEST_F(ClientTrafficTest, NothingGoesOutWithoutAServer) {
    const test::ReportLines reports;
    root->clearServer();
    root->setSendEditPackets(true);
    root->onIdle();
    edit(volume);
    volume->setNormalized(0.5f, true);
    strip->notifyParameter(label, IParamNotify::kMenuRequested);
    EXPECT_EQ(trunnelQueuedPacketCountForTesting(), 0);
    EXPECT_TRUE(reports.get().empty());
}

} // namespace
} // namespace tz
