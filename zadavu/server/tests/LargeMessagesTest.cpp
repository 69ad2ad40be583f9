#include "zadavu/server/LargeMessages.h"
#include "framework/application/parameters/FloatParam.h"
#include "platform/base/testing/TestNames.h"
#include "platform/system/threads/SignalHandler.h"
#include "zadavu/protocol/MessageAttributes.h"
#include "zadavu/protocol/Packet.h"
#include "zadavu/protocol/PacketHeader.h"
#include "zadavu/protocol/ParameterPackets.h"
#include "zadavu/server/ServerComponent.h"
#include "zadavu/server/ServerRootComponent.h"
#include "zadavu/server/testing/TestServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace tz {
namespace {

constexpr std::int32_t kServerId = 1;
/** A note that makes a state larger than what is read on the main thread. */
constexpr std::size_t kLargeNote = LargeMessages::kInlineBytes + 1000;

/** A component whose values take the clock forward while they change: a client's state that changes one
    takes that long to apply. */
class TimedComponent : public ServerComponent {
public:
    using ServerComponent::ServerComponent;
    bool paramAnnounced(IParameter*, const char* id) override {
        if (std::strcmp(id, "changed") == 0 && clock) *clock += 400;
        return true;
    }
    std::int64_t* clock = nullptr;
};

/** What a packet that waited looked like when it was served. */
struct ServedPacket {
    std::int32_t senderId = 0;
    std::int32_t code = 0;
    std::string body;       ///< an attribute message's body bytes
    float firstAtThen = -1; ///< the value "slow/first" had when it was served

    bool operator==(const ServedPacket&) const = default;
};

/** The server the reassembly works for: clients 11 and 12 over link 1 (10.0.0.1), 21 over link 2
    (10.0.0.2); a tree whose "slow/first" and "slow/second" take 400 ms of its clock to change; and what the
    reassembly handed it, in order. */
class FakeServer final : public LargeMessages::Owner {
public:
    FakeServer() {
        auto* slow = test::addServerChild<TimedComponent>(*root, "slow");
        slow->clock = &clock;
        for (IParameter** value : {&first, &second}) {
            *value = test::addPublished<FloatParam>(*slow, value == &first ? "first" : "second");
            (*value)->setFlag(IParameter::kNotifyController, true);
        }
        for (const auto& [id, link, address] :
             {std::tuple{11, 1, "10.0.0.1"}, std::tuple{12, 1, "10.0.0.1"}, std::tuple{21, 2, "10.0.0.2"}}) {
            ServerClient& client = clients[id];
            client.clientId = id;
            client.origin = {static_cast<std::uint64_t>(link), address};
        }
    }

    std::int64_t now() const override {
        if (stepping) ++clock;
        return clock;
    }
    const ServerClient* findClient(std::int32_t clientId) const override {
        const auto found = clients.find(clientId);
        return found != clients.end() ? &found->second : nullptr;
    }
    MessageAttributes::KindLimits clientKindLimits() const override {
        return {{{"Synchronize", {std::int64_t{8} << 20, 640000}}}, {std::int64_t{256} << 10, 16384}};
    }
    void serveMessage(MessageAttributes& message) override { messages.emplace_back(message.getName().str()); }
    void servePacket(const TrunnelContext*, const void* packet) override {
        ServedPacket served;
        PacketHeader header;
        EXPECT_TRUE(PacketHeader::read(packet, PacketHeader::kSize, header));
        served.senderId = header.senderId;
        served.code = header.code;
        if (PacketCode::isAttributeMessage(header.code))
            if (const AttributeMessageRecord* record = AttributeMessageRecord::check(packet, header.size))
                served.body.assign(static_cast<const char*>(record->body), record->bodyLength);
        served.firstAtThen = first->getNormalized();
        packets.push_back(std::move(served));
    }
    void refreshClient(std::int32_t clientId) override { refreshed.push_back(clientId); }
    void chargeAddress(const std::string& address, std::int64_t ms) override {
        charges.emplace_back(address, ms);
    }
    void noteDropped(std::uint64_t link, std::int32_t senderId, std::uint64_t count,
                     const std::string& reason) override {
        drops.push_back(std::to_string(link) + " " + std::to_string(senderId) + " " + std::to_string(count) +
                        " " + reason);
    }
    ServerRootComponent& stateRoot() override { return *root; }

    ObjectRef<ServerRootComponent> root = makeRef<ServerRootComponent>();
    IParameter* first = nullptr;
    IParameter* second = nullptr;
    std::map<std::int32_t, ServerClient> clients;
    mutable std::int64_t clock = 1000;
    bool stepping = false; ///< each reading of the clock takes a ms

    std::vector<std::string> messages;
    std::vector<ServedPacket> packets;
    std::vector<std::int32_t> refreshed;
    std::vector<std::pair<std::string, std::int64_t>> charges;
    std::vector<std::string> drops;
};

/** An attribute message as the transport delivers it: the record, its body the text given. */
struct RawMessage {
    RawMessage(std::int32_t senderId, std::string text) : text(std::move(text)) {
        record.header =
            PacketHeader{PacketCode::kJsonMessage, AttributeMessageRecord::kSize, senderId, kServerId};
        record.body = this->text.data();
        record.bodyLength = static_cast<std::uint32_t>(this->text.size());
    }
    RawMessage(const RawMessage&) = delete;
    RawMessage& operator=(const RawMessage&) = delete;

    std::string text;
    AttributeMessageRecord record;
};

class LargeMessagesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(messages); }

    const ServerClient& client(std::int32_t id) const { return owner.clients.at(id); }
    /** A state of "slow" (negative values left out), larger than what is read on the main thread. */
    static ObjectRef<MessageAttributes> largeState(float firstValue, float secondValue) {
        return test::slowState(firstValue, secondValue, kLargeNote);
    }
    /** message from senderId, encoded, its record in packet. */
    static const AttributeMessageRecord& encode(Packet& packet, MessageAttributes& message,
                                                std::int32_t senderId,
                                                std::int32_t encoding = PacketCode::kJsonMessage) {
        message.setArguments(Variant(senderId), Variant(kServerId));
        EXPECT_TRUE(message.writePacket(packet, encoding));
        return packet.getRecord();
    }
    /** Hands a state of "slow" from senderId to the reassembly; whether it took it. */
    bool readState(std::int32_t senderId, float firstValue, float secondValue) {
        Packet packet;
        return messages->readLater(encode(packet, *largeState(firstValue, secondValue), senderId),
                                   client(senderId));
    }
    /** A "PV" for "slow/first" from senderId; whether it waits. */
    bool valueWaits(std::int32_t senderId, float value) {
        ParamPacketBuffer packet = makeValuePacket("slow/first", 0, value);
        packet.setEndpoints(senderId, kServerId);
        return waits(packet.data());
    }
    bool waits(const void* packet) {
        PacketHeader header;
        EXPECT_TRUE(PacketHeader::read(packet, PacketHeader::kSize, header));
        return messages->waitBehind(nullptr, packet, header);
    }
    static bool serveUntil(const std::function<bool()>& done) { return test::serveQueueUntil(done); }

    FakeServer owner;
    std::unique_ptr<LargeMessages> messages = LargeMessages::create(owner);
};

// ---- what it takes ---------------------------------------------------------------------------------------

struct TakenCase {
    const char* name;
    std::int32_t encoding;
    bool large;
    std::int32_t senderId; ///< 0: a client of this process
    bool taken;
};

class LargeMessagesTakenTest : public LargeMessagesTest, public ::testing::WithParamInterface<TakenCase> {};

TEST_P(LargeMessagesTakenTest, AreLargeTextsOverALink) {
    const TakenCase& row = GetParam();
    ServerClient local;
    const ServerClient& sender = row.senderId != 0 ? client(row.senderId) : local;
    Packet packet;
    const AttributeMessageRecord& record = encode(
        packet, *test::slowState(0.25f, 0.5f, row.large ? kLargeNote : 0), sender.clientId, row.encoding);
    EXPECT_EQ(LargeMessages::takes(record, sender), row.taken);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, LargeMessagesTakenTest,
    ::testing::Values(TakenCase{"LargePlainOverALink", PacketCode::kJsonMessage, true, 11, true},
                      // Deflated, it is far smaller than the bound: inflated that far, it is not.
                      TakenCase{"LargeDeflatedOverALink", PacketCode::kZippedJsonMessage, true, 11, true},
                      TakenCase{"SmallPlainOverALink", PacketCode::kJsonMessage, false, 11, false},
                      TakenCase{"SmallDeflatedOverALink", PacketCode::kZippedJsonMessage, false, 11, false},
                      TakenCase{"LargeFromThisProcess", PacketCode::kJsonMessage, true, 0, false}),
    test::CaseName());

// ---- what waits behind it
// ----------------------------------------------------------------------------------

TEST_F(LargeMessagesTest, PacketsOfItsLinkWaitAndAreServedAfterItInTheOrderSent) {
    ASSERT_TRUE(readState(11, 0.25f, -1));
    EXPECT_TRUE(valueWaits(12, 0.5f)) << "another client of the link";
    EXPECT_FALSE(valueWaits(21, 0.5f)) << "another link is served now";
    EXPECT_TRUE(valueWaits(11, 0.75f));
    EXPECT_EQ(owner.first->getNormalized(), 0.f) << "read on the main thread";
    ASSERT_TRUE(serveUntil([this] { return owner.packets.size() == 2; }));
    // The state applied first, then what waited, as sent.
    const std::vector<ServedPacket> served{{12, PacketCode::kParamValue, "", 0.25f},
                                           {11, PacketCode::kParamValue, "", 0.25f}};
    EXPECT_EQ(owner.packets, served);
    EXPECT_EQ(owner.refreshed, std::vector<std::int32_t>{11});
    // Once done with, the link's packets are served at once again.
    EXPECT_FALSE(valueWaits(12, 0.5f));
}

TEST_F(LargeMessagesTest, PacketsWaitingBehindItAreChargedToTheAddress) {
    ASSERT_TRUE(readState(11, 0.25f, -1));
    // Each packet kept takes a ms of the server's clock.
    owner.stepping = true;
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(valueWaits(12, 0.5f));
    owner.stepping = false;
    EXPECT_EQ(owner.charges, (std::vector<std::pair<std::string, std::int64_t>>(10, {"10.0.0.1", 1})))
        << "the packets kept cost nothing";
    ASSERT_TRUE(serveUntil([this] { return owner.packets.size() == 10; })) << "kept, not dropped";
}

TEST_F(LargeMessagesTest, WhatWaitsKeepsItsBodyAndPastTheBoundIsDroppedWithALine) {
    test::ReportLines reports;
    ASSERT_TRUE(readState(11, 0.25f, -1));
    // Two of these fit, the second past the bound; a third does not.
    const std::string text =
        R"({"id":"Ping","pad":")" + std::string(LargeMessages::kWaitingBytes * 3 / 5, 'p') + "\"}";
    {
        // The transport's bytes are gone once the delivery ends.
        RawMessage ping(12, text);
        EXPECT_TRUE(waits(&ping.record));
        EXPECT_TRUE(waits(&ping.record));
        EXPECT_TRUE(waits(&ping.record)) << "dropped, not served";
        std::fill(ping.text.begin(), ping.text.end(), 'x');
    }
    EXPECT_TRUE(
        reports.contains("Packet from client 12 dropped: its link's packets wait for a large message, and "
                         "no more fit (1 dropped so far)"));
    ASSERT_TRUE(serveUntil([this] { return owner.packets.size() == 2; }));
    const ServedPacket served{12, PacketCode::kJsonMessage, text, 0.25f};
    EXPECT_EQ(owner.packets, std::vector<ServedPacket>(2, served)) << "the body copied";
    EXPECT_FALSE(valueWaits(12, 0.5f)) << "done with: served at once";
}

// ---- what is done with it
// ----------------------------------------------------------------------------------

TEST_F(LargeMessagesTest, OneThatDoesNotParseChangesNothingAndWhatWaitsIsServed) {
    Packet packet;
    const AttributeMessageRecord& record = encode(packet, *largeState(0.25f, 0.5f), 11);
    std::string body(static_cast<const char*>(record.body), record.bodyLength);
    body.back() = ','; // the closing brace missing
    const RawMessage broken(11, body);
    ASSERT_TRUE(messages->readLater(broken.record, client(11)));
    ASSERT_TRUE(valueWaits(11, 0.75f));
    ASSERT_TRUE(serveUntil([this] { return owner.packets.size() == 1; }));
    EXPECT_EQ(owner.first->getNormalized(), 0.f);
    EXPECT_EQ(owner.second->getNormalized(), 0.f);
    ASSERT_EQ(owner.drops.size(), 1u);
    EXPECT_EQ(owner.drops[0].rfind("1 11 1 Attribute message dropped: the body does not parse", 0), 0u)
        << owner.drops[0];
}

// A large message named a state first and another message last is made into a list on the main thread, as
// any other message, only within the bounds of other messages.
struct RenamedMessageCase {
    const char* name;
    std::int64_t noteBytes;
    bool served;
};

class LargeMessagesRenamedTest : public LargeMessagesTest,
                                 public ::testing::WithParamInterface<RenamedMessageCase> {};

TEST_P(LargeMessagesRenamedTest, IsMadeIntoAListOnlyWithinTheBoundsOfOtherMessages) {
    const RenamedMessageCase& row = GetParam();
    const RawMessage renamed(11, R"({"id":"Synchronize","note":")" + std::string(row.noteBytes, 'n') +
                                     R"(","id":"Unsubscribe"})");
    ASSERT_TRUE(messages->readLater(renamed.record, client(11)));
    // A value from another client of the link waits behind it: once it is served, so was the message.
    ASSERT_TRUE(valueWaits(12, 0.5f));
    ASSERT_TRUE(serveUntil([this] { return owner.packets.size() == 1; }));
    EXPECT_EQ(owner.messages,
              row.served ? std::vector<std::string>{"Unsubscribe"} : std::vector<std::string>{});
    EXPECT_TRUE(owner.refreshed.empty()) << "no state applied";
}

INSTANTIATE_TEST_SUITE_P(Renamed, LargeMessagesRenamedTest,
                         ::testing::Values(RenamedMessageCase{"WithinTheBound", 100 << 10, true},
                                           RenamedMessageCase{"PastTheBound", 300 << 10, false}),
                         test::CaseName());

TEST_F(LargeMessagesTest, AStateIsAppliedInSlicesOfTheMainThread) {
    ASSERT_TRUE(readState(11, 0.25f, 0.5f));
    ASSERT_TRUE(serveUntil([this] { return owner.first->getNormalized() == 0.25f; }));
    // The first change took the turn's time: the second waits for the next turn.
    EXPECT_NE(owner.second->getNormalized(), 0.5f);
    ZorvGetSignalHandler().pump();
    EXPECT_EQ(owner.second->getNormalized(), 0.5f);
    // The slices were the address's, and the read's time on its thread.
    ASSERT_FALSE(owner.charges.empty());
    for (const auto& [address, ms] : owner.charges)
        EXPECT_EQ(address, "10.0.0.1");
}

TEST_F(LargeMessagesTest, ItMayGoWhileOneIsRead) {
    ASSERT_TRUE(readState(11, 0.25f, 0.5f));
    ASSERT_TRUE(valueWaits(12, 0.75f));
    messages.reset();
    // What the read posts, if anything, reaches nothing that went.
    for (int i = 0; i < 100; ++i) {
        ZorvGetSignalHandler().pump();
        std::this_thread::yield();
    }
    EXPECT_EQ(owner.first->getNormalized(), 0.f);
    EXPECT_TRUE(owner.packets.empty());
}

} // namespace
} // namespace tz
