// A host's packets that the host client refuses, each kind that once warned packet by packet: counted on
// the connection and told in one report line at most once a second, never as warnings.
#include "app/shell/host/tests/HostClientTesting.h"
#include "app/show/TimeEntry.h"
#include "foundation/objects/attributes/Attributes.h"
#include "platform/system/core/testing/DebugCapture.h"
#include "platform/system/core/testing/FakeClock.h"
#include "zadavu/protocol/MessageAttributes.h"
#include "zadavu/protocol/MeterPacket.h"
#include "zadavu/protocol/Packet.h"
#include "zadavu/protocol/ParameterPackets.h"
#include "zadavu/server/testing/TestServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tz {
namespace {

// The first test checks that this path resolves to a parameter flagged kZadavu, so the parameter
// cases below are refused for their contents and not for an unknown path.
constexpr const char* kTempo = "transport/tempo";

class HostRefusals : public ::testing::Test {
public:
    DAWClientComponent& client() { return *tree.client; }
    std::int32_t serverId() const { return tree.server->getId(); }

    /** Hands bytes (a packet with its header) to the client as the transport delivers it, from sender. */
    void handOver(void* packet, std::int32_t sender) {
        // Only the sender and target are replaced. Code and size word stay as the case wrote them,
        // so a deliberately wrong size reaches the client unchanged.
        PacketHeader header;
        ASSERT_TRUE(PacketHeader::read(packet, PacketHeader::kSize, header));
        header.senderId = sender;
        header.targetId = client().getLocalId();
        header.write(packet);
        TrunnelContext context;
        context.endpointId = client().getLocalId();
        client().handlePacket(&context, packet);
    }
    // The bytes are taken by value, so they live in this call's parameter until handlePacket has
    // returned.
    void handOver(std::vector<std::uint8_t> bytes) { handOver(bytes.data(), serverId()); }
    void handOver(ParamPacketBuffer packet) { handOver(packet.data(), serverId()); }
    /** A "JM" of that JSON text. */
    void handOver(std::string_view json) {
        // The record borrows the text's bytes and is used only within this call. The context is
        // null here, so the endpoints are found only in the record's header.
        AttributeMessageRecord record;
        record.header = PacketHeader{PacketCode::kJsonMessage, 32, serverId(), client().getLocalId()};
        record.body = json.data();
        record.bodyLength = static_cast<std::uint32_t>(json.size());
        client().handlePacket(nullptr, &record);
    }
    void handOver(const MessageAttributes& message) {
        Packet packet;
        ASSERT_TRUE(message.writePacket(packet, PacketCode::kJsonMessage));
        packet.setEndpoints(serverId(), client().getLocalId());
        TrunnelContext context;
        context.endpointId = client().getLocalId();
        client().handlePacket(&context, &packet.getRecord());
    }

    /** A song list of count markers as a 'BO' record of subkind; body holds the bytes it points at. */
    static std::vector<std::uint8_t> songList(std::uint32_t subkind, std::int32_t count,
                                              std::vector<std::uint8_t>& body) {
        // The count must not be negative, since the cast would turn it into a huge size. Starts
        // run 0, 1, 2 and so on, in rising order, which leaves the number of entries as the one
        // unusual thing about the list.
        std::vector<TimeEntry> entries(static_cast<std::size_t>(count));
        for (std::size_t i = 0; i < entries.size(); ++i)
            entries[i].start = static_cast<double>(i);
        // The record points into body, so the caller keeps body alive and unchanged until the
        // packet has been handed over.
        body = EventDataBlock::write(TimeListKind::kMarkers, entries);
        return EventListRecord{subkind, body.data(), static_cast<std::uint32_t>(body.size())}.write();
    }
    /** A good meter record with patch written at offset at. */
    static std::vector<std::uint8_t> meterRecord(std::size_t at = 0, std::vector<std::uint8_t> patch = {}) {
        MeterPacket packet;
        packet.code = PacketCode::kMeterB;
        packet.kind = MeterPacket::kLevels;
        packet.setLevel(0, 1.f);
        packet.addDescriptor({1, 0, 1});
        std::vector<std::uint8_t> bytes = packet.write();
        // The patch overwrites bytes in place and leaves the length alone, so a patched record is
        // refused for the patched field and not for its size. The offset plus the patch length
        // must stay within the record; the default empty patch changes nothing.
        std::copy(patch.begin(), patch.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
        return bytes;
    }

protected:
    FakeClock clock; // before the client, whose clock it is
    test::HostClientTree tree;
    test::ReportLines reports; // after the tree, whose start resets the network library
};

// The send function is a plain function pointer, so the lambdas capture nothing and get the
// fixture as their argument. The reason is compared as a prefix, which lets a case leave out a
// tail such as the number of values the area holds.
struct RefusalCase {
    const char* what;
    void (*send)(HostRefusals& t);
    const char* reason; // what the line says of it
};

// Each case must cause exactly one drop and one report line, because the test compares the total
// before and after it. Packets that only prepare a case must therefore be accepted.
const std::vector<RefusalCase> kRefusals = {
    {"a meter record cut short",
     [](HostRefusals& t) {
         std::vector<std::uint8_t> bytes = HostRefusals::meterRecord();
         bytes.resize(100);
         // The size word is set to the shortened length, so header and buffer agree on 100 bytes
         // and only the expected record length is missed. The zero endpoints are filled in by
         // handOver.
         PacketHeader{PacketCode::kMeterB, 100, 0, 0}.write(bytes.data());
         t.handOver(std::move(bytes));
     },
     "Meter record dropped: 100 bytes, expected 1304"},
    {"a meter record of 43 group descriptors",
     [](HostRefusals& t) {
         // One more than the 42 descriptors that fit, so the bound itself is tested.
         t.handOver(HostRefusals::meterRecord(MeterPacket::kDescriptorCountOffset, {43}));
     },
     "Meter record dropped: 43 group descriptors, at most 42 fit"},
    {"a meter record of 1025 values",
     [](HostRefusals& t) {
         // The count is stored low byte first: 0x01 + 0x04 * 256 = 1025.
         t.handOver(HostRefusals::meterRecord(MeterPacket::kValueCountOffset, {0x01, 0x04}));
     },
     "Meter record dropped: 1025 values, the area holds"},
    {"a value that is not a number", [](HostRefusals& t) { t.handOver(makeValuePacket(kTempo, 0, NAN)); },
     "Parameter value dropped: tempo is not a number"},
    {"a range that is not a number",
     [](HostRefusals& t) {
         ParamRangeRecord range;
         // The value is an ordinary number, so the NaN in max alone has to be enough for the
         // refusal.
         range.value = 0.5f;
         range.max = NAN;
         t.handOver(makeRangePacket(kTempo, 0, range));
     },
     "Parameter range dropped: tempo has a value that is not a number"},
    {"a value packet of a wrong size word",
     [](HostRefusals& t) {
         ParamPacketBuffer packet = makeValuePacket(kTempo, 0, 0.5f);
         PacketHeader header;
         PacketHeader::read(packet.data(), PacketHeader::kSize, header);
         header.size = 100;
         header.write(packet.data());
         t.handOver(std::move(packet));
     },
     "Parameter packet \"PV\" dropped: size word 100"},
    {"a message that does not parse", [](HostRefusals& t) { t.handOver("{\"id\": \"Ping\", "); },
     "Attribute message dropped: the body does not parse"},
    {"a message with an object of an unknown class",
     [](HostRefusals& t) { t.handOver("{\"id\": \"Ping\", \"x\": {\"__typeid\": \"Nothing\"}}"); },
     "Attribute message: Unknown class \"Nothing\" in document"},
    {"a packet of an endpoint that is not the server",
     [](HostRefusals& t) {
         std::vector<std::uint8_t> bytes = HostRefusals::meterRecord();
         // The record is a good one; only the sender id, which differs from the server's, gives a
         // reason to drop it.
         t.handOver(bytes.data(), t.serverId() + 1000);
     },
     "Packet 'MB' from endpoint"},
    {"a song list past its bound",
     [](HostRefusals& t) {
         std::vector<std::uint8_t> body;
         // With a bound of 100000 this is a single record of 100001 entries, one too many.
         t.handOver(HostRefusals::songList(EventListRecord::kReplace, TimeEntryList::kMaxEntries + 1, body));
     },
     "Event data: entries beyond 100000 dropped"},
    {"a song list appended past its bound",
     [](HostRefusals& t) {
         std::vector<std::uint8_t> body;
         // This fills the list exactly to its bound and must not count as a drop. The single entry
         // appended next is the one that goes over, as entry 100001.
         t.handOver(HostRefusals::songList(EventListRecord::kReplace, TimeEntryList::kMaxEntries, body));
         t.handOver(HostRefusals::songList(EventListRecord::kAppend, 1, body));
     },
     "Song data: a list holds at most 100000 entries; more dropped"},
    {"a dialog that does not read",
     [](HostRefusals& t) {
         auto begin = test::ScriptedServer::makeMessage("BeginDialog");
         Attributes::setString(*begin, "type", String("alert"));
         t.handOver(*begin);
     },
     "Host client: a dialog description that does not read was ignored: \"type\" is no integer"},
};

TEST_F(HostRefusals, EachKindIsCountedAndToldInALineNotWarnedOf) {
    IParameter* tempo = client().findParameterByPeerPath(String(kTempo));
    ASSERT_TRUE(tempo && tempo->hasFlag(IParameter::kZadavu));
    const std::string prefix = "1 packet(s) from endpoint ";
    const std::string source =
        " dropped (connection " + std::to_string(client().getLocalId()) + "), the last: ";
    DebugCapture capture;
    for (const RefusalCase& c : kRefusals) {
        SCOPED_TRACE(c.what);
        // Moves past the second that began with the previous case's line. Without it the drop
        // would still be counted, but its line would be held back and the check for one line would
        // fail.
        clock.advance(1000); // told at once
        reports.clear();
        // The total keeps growing over all cases, so each case is judged by the difference.
        const std::uint64_t before = client().getDropLine().total();
        c.send(*this);
        EXPECT_EQ(client().getDropLine().total(), before + 1);
        const std::vector<std::string> lines = reports.get();
        EXPECT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
        if (lines.size() != 1) continue;
        // A search anchored at position 0 is a starts-with test. The endpoint number between
        // prefix and source is not compared, since one case uses another sender.
        EXPECT_EQ(lines[0].rfind(prefix, 0), 0u) << lines[0];
        const std::size_t at = lines[0].find(source);
        EXPECT_NE(at, std::string::npos) << lines[0];
        if (at != std::string::npos)
            EXPECT_EQ(lines[0].substr(at + source.size()).rfind(c.reason, 0), 0u) << lines[0];
    }
    // Checked once after the loop, so it covers the debug output of every case.
    EXPECT_EQ(capture.output(), "");
    EXPECT_TRUE(capture.warnings().empty()) << testing::PrintToString(capture.warnings());
}

TEST_F(HostRefusals, AFloodIsToldOnceASecondWithItsCount) {
    DebugCapture capture;
    std::vector<std::uint8_t> bytes = meterRecord(MeterPacket::kDescriptorCountOffset, {43});
    for (int i = 0; i < 200; ++i)
        handOver(bytes.data(), serverId());
    EXPECT_EQ(client().getDropLine().total(), 200u);
    // The fake clock stood still for all 200 packets: the first was told at once and the other 199
    // were only counted.
    EXPECT_EQ(reports.get().size(), 1u);

    // At 999 ms the line is still held back, and one more millisecond completes the second. No
    // packet arrives any more, so it is idle() that has to bring out the waiting count.
    clock.advance(999);
    client().idle();
    EXPECT_EQ(reports.get().size(), 1u) << "within the second";
    clock.advance(1);
    client().idle();
    const std::vector<std::string> lines = reports.get();
    ASSERT_EQ(lines.size(), 2u);
    // 200 drops less the one already told leave 199. This summary line says "more" and names no
    // endpoint, unlike the line for a first drop.
    EXPECT_EQ(lines[1], "199 more packet(s) dropped (connection " + std::to_string(client().getLocalId()) +
                            "), the last: Meter record dropped: 43 group descriptors, at most 42 fit");
    EXPECT_TRUE(capture.warnings().empty());
}

} // namespace
} // namespace tz
