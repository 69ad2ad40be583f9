/*
 * Tests service discovery over UDP, from the datagram format up to whole runs between sockets on
 * loopback. The first part calls the parser, the encoder and the address rules directly with
 * tables of cases. The wire tests share a fixture in which Discovery objects work on a transport
 * thread, raw sockets play other processes and recorders keep what was reported. The tests move a
 * fake clock by hand, so repetition and expiry are checked to the millisecond. Before checking
 * that something did not happen, they wait on a counter or on a marker datagram sent last.
 */
#include "platform/trunnel/Discovery.h"

#include "platform/base/testing/TestNames.h"
#include "platform/system/core/testing/FakeClock.h"
#include "platform/trunnel/TransportThread.h"
#include "platform/trunnel/testing/DiscoveryTesting.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace tz::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Kind = DiscoveryRecorder::Kind;

// The longest a wait may take before the test fails; a wait ends as soon as its condition holds,
// so a larger value does not slow a passing run.
constexpr std::chrono::milliseconds kBound = DiscoveryRecorder::kBound;
// Milliseconds between announcements in the wire tests. An entry lives three of these, and a
// source address gets one query answered in each.
constexpr std::int64_t kInterval = 1000;

/** Datagram bytes from fields, without the encoder's checks, for datagrams the encoder refuses. */
Bytes rawDatagram(std::uint8_t kind, std::uint16_t port, std::uint64_t instance, std::uint32_t flags,
                  const std::vector<std::string>& texts) {
    // The fixed part takes 20 bytes: magic at 0, version at 4, kind at 5, port at 6, instance id
    // at 8 and flags at 16. The cases that change single bytes count on these offsets.
    Bytes bytes{0x54, 0x5A, 0x44, 0x47, 1, kind};
    // Low byte first, whatever the machine's own order: port 4242 is 0x1092 and goes out as 0x92,
    // 0x10.
    for (int i = 0; i < 2; ++i)
        bytes.push_back(static_cast<std::uint8_t>(port >> (8 * i)));
    for (int i = 0; i < 8; ++i)
        bytes.push_back(static_cast<std::uint8_t>(instance >> (8 * i)));
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<std::uint8_t>(flags >> (8 * i)));
    // Each text is one length byte and then its bytes, without a terminator. The length is cut to
    // 8 bits, so a text of 256 bytes would claim length 0; callers keep theirs below that.
    for (const std::string& text : texts) {
        bytes.push_back(static_cast<std::uint8_t>(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
    }
    return bytes;
}

// The upper 32 bits are the tag of the announcing instance and the lower 32 the service id, here
// 7. The cases below zero one half at a time.
constexpr std::uint64_t kInstance = (0xABCD0123ull << 32) | 7;

// The announcement that the malformed cases damage. It must itself parse, or a case could be
// refused for a reason other than the one it names.
Bytes validAnnouncement() { return rawDatagram(1, 4242, kInstance, 3, {"Mixer/2", "DAW", "", "p", ""}); }

// Works on its own copy, so one valid datagram can serve many cases. The offset must lie inside
// the bytes, as nothing checks it.
Bytes changed(Bytes bytes, std::size_t offset, std::uint8_t value) {
    bytes[offset] = value;
    return bytes;
}

// Cuts the copy short or pads it with filler, depending on size. Cut from 36 to 35 bytes, the
// valid announcement loses just the length byte of its host name.
Bytes resized(Bytes bytes, std::size_t size, std::uint8_t filler = 0) {
    bytes.resize(size, filler);
    return bytes;
}

Bytes text(std::string_view content) { return Bytes(content.begin(), content.end()); }

// A linear congruential generator whose unsigned arithmetic wraps at 32 bits, so a seed gives the
// same bytes on every run. It takes the top byte because the low bits of such a generator repeat
// after short periods. Seed 11 becomes 1032213998 in the first step, which gives the byte 61.
Bytes pseudoRandom(std::size_t size, std::uint32_t seed) {
    Bytes bytes;
    for (std::size_t i = 0; i < size; ++i) {
        seed = seed * 1664525u + 1013904223u;
        bytes.push_back(static_cast<std::uint8_t>(seed >> 24));
    }
    return bytes;
}

// ---- Strict parsing ----

struct MalformedCase {
    std::string what;
    // The datagram as it would arrive, given to the parser directly and also sent over a socket by
    // the wire test of malformed input.
    Bytes bytes;
    // The one reason the parser must give. Where a datagram has several faults, this also fixes
    // which check comes first.
    DiscoveryDatagramError expected;
};

// GoogleTest prints a parameter with this operator, so a failure shows the name of the case and
// not a dump of its bytes.
std::ostream& operator<<(std::ostream& out, const MalformedCase& c) { return out << c.what; }

// Each entry pairs a datagram with the reason for its refusal. The order of the checks shows in
// some: the eight bytes of the link hello are tooShort although their magic is wrong too, and 1025
// bytes are tooLong although the magic is right. An overrun is tested far out and at the edge:
// with 1 in byte 35, the host name would need a byte 36 that a 36-byte datagram does not have.
std::vector<MalformedCase> malformedCases() {
    const Bytes valid = validAnnouncement();
    // Offsets in the valid announcement (36 bytes): name length at 20, its bytes from 21; host name length
    // last, at 35.
    return {
        {"empty datagram", {}, DiscoveryDatagramError::tooShort},
        {"fixed part without texts", resized(valid, 20), DiscoveryDatagramError::tooShort},
        {"over 1024 bytes", resized(valid, 1025), DiscoveryDatagramError::tooLong},
        {"filler up to 1024 bytes", resized(valid, 1024), DiscoveryDatagramError::trailingBytes},
        {"one byte after the last text", resized(valid, valid.size() + 1, 'x'),
         DiscoveryDatagramError::trailingBytes},
        {"wrong magic", changed(valid, 3, 'H'), DiscoveryDatagramError::badMagic},
        {"version 0", changed(valid, 4, 0), DiscoveryDatagramError::badVersion},
        {"version 2", changed(valid, 4, 2), DiscoveryDatagramError::badVersion},
        {"kind 0", changed(valid, 5, 0), DiscoveryDatagramError::badKind},
        {"kind 4", changed(valid, 5, 4), DiscoveryDatagramError::badKind},
        {"name length past the end", changed(valid, 20, 255), DiscoveryDatagramError::textOverrun},
        {"last text length missing", resized(valid, valid.size() - 1), DiscoveryDatagramError::textOverrun},
        {"host name length past the end by one", changed(valid, 35, 1), DiscoveryDatagramError::textOverrun},
        {"NUL inside the name", changed(valid, 23, 0), DiscoveryDatagramError::badText},
        {"invalid UTF-8 in the name", changed(valid, 22, 0xFF), DiscoveryDatagramError::badText},
        {"overlong UTF-8 in the host name",
         rawDatagram(1, 4242, kInstance, 0, {"Mixer", "DAW", "", "", "\xC0\x80"}),
         DiscoveryDatagramError::badText},
        {"announce without TCP port", rawDatagram(1, 0, kInstance, 0, {"Mixer", "", "", "", ""}),
         DiscoveryDatagramError::badField},
        {"announce without name", rawDatagram(1, 4242, kInstance, 0, {"", "DAW", "", "", ""}),
         DiscoveryDatagramError::badField},
        {"announce with service id 0",
         rawDatagram(1, 4242, 0xABCD0123ull << 32, 0, {"Mixer", "", "", "", ""}),
         DiscoveryDatagramError::badField},
        {"announce with negative service id",
         rawDatagram(1, 4242, (1ull << 32) | 0x80000000u, 0, {"M", "", "", "", ""}),
         DiscoveryDatagramError::badField},
        {"announce with instance tag 0", rawDatagram(1, 4242, 7, 0, {"Mixer", "", "", "", ""}),
         DiscoveryDatagramError::badField},
        {"withdraw without TCP port", rawDatagram(2, 0, kInstance, 0, {"Mixer", "", "", "", ""}),
         DiscoveryDatagramError::badField},
        {"query with a name", rawDatagram(3, 0, 0xABCD0123ull << 32, 0, {"Mixer", "", "", "", ""}),
         DiscoveryDatagramError::badField},
        {"query with a TCP port", rawDatagram(3, 80, 0xABCD0123ull << 32, 0, {"", "", "", "", ""}),
         DiscoveryDatagramError::badField},
        {"query with flags", rawDatagram(3, 0, 0xABCD0123ull << 32, 1, {"", "", "", "", ""}),
         DiscoveryDatagramError::badField},
        // Foreign traffic on the port.
        {"random bytes", pseudoRandom(300, 11), DiscoveryDatagramError::badMagic},
        {"an HTTP request", text("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"),
         DiscoveryDatagramError::badMagic},
        {"a TCP link hello", {'T', 'Z', 'T', 'L', 1, 0, 0, 0}, DiscoveryDatagramError::tooShort},
        {"a name service query",
         {0x12, 0x34, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 7, 'e', 'x',
          'a',  'm',  'p',  'l',  'e',  3,    'c',  'o',  'm',  0,    0,    1,    0, 1},
         DiscoveryDatagramError::badMagic},
    };
}

class DiscoveryMalformedTest : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(DiscoveryMalformedTest, IsRefusedForItsReason) {
    // The name is set beforehand to show that a refused datagram leaves the caller's object as it
    // was, with no fields half filled in.
    DiscoveryDatagram out;
    out.name = "untouched";
    // For the empty datagram data() may be null, so the parser has to accept a null pointer
    // together with size 0.
    EXPECT_EQ(parseDiscoveryDatagram(GetParam().bytes.data(), GetParam().bytes.size(), out),
              GetParam().expected);
    EXPECT_EQ(out.name, "untouched");
}

INSTANTIATE_TEST_SUITE_P(Datagrams, DiscoveryMalformedTest, ::testing::ValuesIn(malformedCases()),
                         CaseName());

// ---- Encoding ----

struct EncodeCase {
    std::string what;
    // Edits a good announcement in place, so that the edit alone decides whether the encoder
    // accepts it.
    std::function<void(DiscoveryDatagram&)> change;
    bool accepted;
};

std::ostream& operator<<(std::ostream& out, const EncodeCase& c) { return out << c.what; }

// A query names no service, so the lower half of its instance id stays 0: tag 0x31 gives
// 0x3100000000. The tag is widened before the shift, since shifting a 32-bit value by 32 is
// undefined.
DiscoveryDatagram queryOf(std::uint32_t tag) {
    DiscoveryDatagram d;
    d.kind = DiscoveryKind::query;
    d.instanceId = static_cast<std::uint64_t>(tag) << 32;
    return d;
}

// Sizes are tested on both sides of their limits, 255 bytes for a text and 1024 for a datagram.
// The text with a NUL is built with an explicit length of 3, as the plain constructor would stop
// at the NUL and leave the valid text "D".
const EncodeCase kEncodeCases[] = {
    {"announce", [](DiscoveryDatagram&) {}, true},
    {"withdraw", [](DiscoveryDatagram& d) { d.kind = DiscoveryKind::withdraw; }, true},
    {"query", [](DiscoveryDatagram& d) { d = queryOf(9); }, true},
    {"texts of 255 bytes within 1024", [](DiscoveryDatagram& d) { d.name = std::string(255, 'n'); }, true},
    {"largest datagram",
     [](DiscoveryDatagram& d) {
         d.name = std::string(255, 'n');
         d.category = std::string(255, 'c');
         d.classId = std::string(255, 'i');
         // Fills the datagram to the last byte: 20 fixed bytes, 5 length bytes and three texts of
         // 255 leave 234 of the 1024.
         d.persistentId = std::string(1024 - 20 - 5 - 3 * 255, 'p');
         // The host name must add nothing to the sum; its length byte is already among the five.
         d.hostName.clear();
     },
     true},
    {"one byte over 1024",
     [](DiscoveryDatagram& d) {
         d.name = std::string(255, 'n');
         d.category = std::string(255, 'c');
         d.classId = std::string(255, 'i');
         // 235 bytes here make 1025 in all. Each text alone is still within 255, so only the total
         // can be the reason for the refusal.
         d.persistentId = std::string(1024 - 20 - 5 - 3 * 255 + 1, 'p');
         d.hostName.clear();
     },
     false},
    {"text of 256 bytes", [](DiscoveryDatagram& d) { d.hostName = std::string(256, 'h'); }, false},
    {"NUL in a text", [](DiscoveryDatagram& d) { d.category = std::string("D\0W", 3); }, false},
    {"invalid UTF-8", [](DiscoveryDatagram& d) { d.persistentId = "\xFF"; }, false},
    {"empty name", [](DiscoveryDatagram& d) { d.name.clear(); }, false},
    {"no TCP port", [](DiscoveryDatagram& d) { d.tcpPort = 0; }, false},
    {"query with a text",
     [](DiscoveryDatagram& d) {
         // Replaces the whole announcement, since its name and port would already be faults in a
         // query. The host name is then the only one.
         d = queryOf(9);
         d.hostName = "h";
     },
     false},
};

class DiscoveryEncodeTest : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(DiscoveryEncodeTest, AcceptedDatagramsParseBackUnchanged) {
    DiscoveryDatagram d = discoveryAnnouncement(0x5EED, 3, "Mixer/2");
    GetParam().change(d);
    Bytes bytes;
    // The verdict is compared before anything else, as the rest of the test differs for accepted
    // and refused datagrams.
    ASSERT_EQ(encodeDiscoveryDatagram(d, bytes), GetParam().accepted);
    if (!GetParam().accepted) {
        // A refusal must leave the output empty, so that a caller who ignores the answer has no
        // partial datagram to send.
        EXPECT_TRUE(bytes.empty());
        return;
    }
    EXPECT_LE(bytes.size(), kDiscoveryMaxDatagram);
    DiscoveryDatagram back;
    // Parsing back checks the encoder against the parser, including that the parser takes
    // everything the encoder lets through. An error that both share would pass here; the
    // byte-by-byte test below would catch it.
    ASSERT_EQ(parseDiscoveryDatagram(bytes.data(), bytes.size(), back), DiscoveryDatagramError::none);
    EXPECT_EQ(back.kind, d.kind);
    EXPECT_EQ(back.tcpPort, d.tcpPort);
    EXPECT_EQ(back.instanceId, d.instanceId);
    EXPECT_EQ(back.flags, d.flags);
    EXPECT_EQ(back.name, d.name);
    EXPECT_EQ(back.category, d.category);
    EXPECT_EQ(back.classId, d.classId);
    EXPECT_EQ(back.persistentId, d.persistentId);
    EXPECT_EQ(back.hostName, d.hostName);
}

INSTANTIATE_TEST_SUITE_P(Datagrams, DiscoveryEncodeTest, ::testing::ValuesIn(kEncodeCases), CaseName());

// Compares with bytes written out by hand, because a round trip cannot show that both sides use
// the wrong order. Every byte of the numbers differs from its neighbours, so a swap shows. The
// kind is left at its default, which the expected bytes give as 1.
TEST(DiscoveryDatagramTest, IsLittleEndianInTheDocumentedLayout) {
    DiscoveryDatagram d;
    d.tcpPort = 0x1234;
    d.instanceId = 0x0102030405060708ull;
    d.flags = 0xA1B2C3D4;
    d.name = "N";
    d.hostName = "hh";
    Bytes bytes;
    ASSERT_TRUE(encodeDiscoveryDatagram(d, bytes));
    // 28 bytes: the 20 fixed ones, five text lengths, one byte of name and two of host name. The
    // three zeros are the empty category, class id and persistent id.
    const Bytes expected{0x54, 0x5A, 0x44, 0x47, 1,    1,    0x34, 0x12, 8, 7, 6, 5, 4,   3,
                         2,    1,    0xD4, 0xC3, 0xB2, 0xA1, 1,    'N',  0, 0, 0, 2, 'h', 'h'};
    EXPECT_EQ(bytes, expected);
}

// ---- Records and contexts ----

TEST(DiscoveredServiceTest, RecordPointsAtTheEntryTextsAndLeavesMissingIdsNull) {
    DiscoveredService s;
    s.name = "Mixer/2";
    s.category = "DAW";
    s.flags = 0x4103;
    TrunnelServiceRecord record = s.record();
    EXPECT_EQ(record.size, 48);
    // Compares addresses, not contents: the record borrows the strings of the entry, so it is
    // usable only while the entry lives and its texts stay unchanged.
    EXPECT_EQ(record.name, s.name.c_str());
    EXPECT_EQ(record.category, s.category.c_str());
    // An empty id turns into a null pointer in the record, so that a reader can tell a missing id
    // from a text.
    EXPECT_EQ(record.classId, nullptr);
    EXPECT_EQ(record.persistentId, nullptr);
    EXPECT_EQ(record.flags, 0x4103u);
    s.classId = "{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}";
    s.persistentId = "p";
    // The record is made again because the first one still holds null for both ids and does not
    // follow later changes of the entry.
    record = s.record();
    EXPECT_STREQ(record.classId, "{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}");
    EXPECT_STREQ(record.persistentId, "p");
}

TEST(DiscoveredServiceTest, ServerInfoCutsTheHostNameWithoutSplittingACharacter) {
    DiscoveredService s;
    s.serverContext = 1;
    s.address = "127.0.0.1";
    s.hostName = std::string(62, 'h') + "\xC3\xA9"; // the last character would end at byte 64
    s.port = 4321;
    s.flags = 9;
    TrunnelServerInfo info;
    s.fill(info);
    EXPECT_EQ(info.size, 144);
    EXPECT_EQ(info.serverContext, 1);
    EXPECT_STREQ(info.hostAddress, "127.0.0.1");
    // The name is 64 bytes long. A cut after 63 would keep 0xC3 without the byte that completes
    // the character, so the whole character goes and 62 bytes remain.
    EXPECT_EQ(std::string(info.hostName), std::string(62, 'h'));
    EXPECT_EQ(info.port, 4321);
    EXPECT_EQ(info.flags, 9u);
}

struct ContextCase {
    std::string what;
    std::string address;
    // 1 for an address of this machine's loopback, 0 for everything else, including text that is
    // no address.
    std::int32_t context;
};

std::ostream& operator<<(std::ostream& out, const ContextCase& c) { return out << c.what; }

const ContextCase kContextCases[] = {
    {"IPv4 loopback", "127.0.0.1", 1},
    {"other IPv4 loopback", "127.3.2.1", 1},
    {"IPv6 loopback", "::1", 1},
    {"IPv4 loopback mapped to IPv6", "::ffff:127.0.0.1", 1},
    {"documentation network address", "192.0.2.7", 0},
    {"IPv6 documentation address", "2001:db8::5", 0},
    {"not an address", "studio.local", 0},
};

class DiscoveryContextTest : public ::testing::TestWithParam<ContextCase> {};

TEST_P(DiscoveryContextTest, SourceAddressDecidesTheContext) {
    EXPECT_EQ(discoveryServerContext(GetParam().address), GetParam().context);
}

INSTANTIATE_TEST_SUITE_P(Addresses, DiscoveryContextTest, ::testing::ValuesIn(kContextCases), CaseName());

// A receiver connects to the source of an announcement: while the exports listen on a loopback address,
// only datagrams that stay on loopback lead anywhere.
struct ExportReachCase {
    std::string what;
    // The address on which the exported servers accept TCP connections, which is a separate
    // setting from the address the discovery socket is bound to.
    std::string exportBindAddress;
    // Where the announcement would be sent: a single machine, the multicast group or broadcast.
    std::string destination;
    bool reaches;
};

std::ostream& operator<<(std::ostream& out, const ExportReachCase& c) { return out << c.what; }

const ExportReachCase kExportReachCases[] = {
    {"loopback exports to loopback", "127.0.0.1", "127.0.0.1", true},
    {"loopback exports to another loopback address", "127.0.0.1", "127.9.9.9", true},
    {"loopback exports to a mapped loopback", "127.0.0.1", "::ffff:127.0.0.1", true},
    {"loopback exports to the multicast group", "127.0.0.1", "239.255.42.99", false},
    {"loopback exports to broadcast", "127.0.0.1", "255.255.255.255", false},
    {"loopback exports to another machine", "127.0.0.1", "192.0.2.7", false},
    {"IPv6 loopback exports to another machine", "::1", "2001:db8::5", false},
    {"IPv6 loopback exports to IPv6 loopback", "::1", "::1", true},
    {"exports on every address to the multicast group", "0.0.0.0", "239.255.42.99", true},
    {"exports on one interface to another machine", "192.0.2.1", "192.0.2.7", true},
};

class DiscoveryExportReachTest : public ::testing::TestWithParam<ExportReachCase> {};

TEST_P(DiscoveryExportReachTest, LoopbackExportsAreAnnouncedOnLoopbackOnly) {
    EXPECT_EQ(discoveryReachesExports(GetParam().exportBindAddress, GetParam().destination),
              GetParam().reaches);
}

INSTANTIATE_TEST_SUITE_P(Addresses, DiscoveryExportReachTest, ::testing::ValuesIn(kExportReachCases),
                         CaseName());

// ---- On the wire, unicast on 127.0.0.1 ----

/** The transport thread of these tests, as the network manager runs it. */
struct IoThread {
    // Runs after both members are initialised, so the thread starts only once the context
    // reference is set.
    IoThread() { thread.ensureRunning(); }
    // Declared before io, which is taken from it: members are initialised in the order of
    // declaration, and the other way round context() would be called on an object not yet
    // constructed. The function passed in answers that there is no deadline, as these tests have
    // no links to time.
    trunnel::TransportThread thread{[] { return trunnel::TransportThread::kNoDeadline; }};
    asio::io_context& io = thread.context();
};

// Sends to the listed unicast destinations only, with group and broadcast off, so that tests
// running side by side do not hear each other. Port 0 lets the system choose a free one. With an
// empty list the discovery announces to nobody but still receives and answers queries.
TransportOptions optionsTo(const std::vector<std::string>& destinations, std::uint32_t cap = 256) {
    TransportOptions options;
    options.discoveryPort = 0;
    options.multicastGroup.clear();
    options.broadcast = false;
    options.unicastDestinations = destinations;
    options.announceIntervalMs = kInterval;
    options.discoveryEntryCap = cap;
    return options;
}

// The service most wire tests announce. Its persistent id is left empty on purpose, and the first
// wire test expects it to arrive as null. Tests that announce two services pass different ids.
DiscoveryLocalService mixerService(std::int32_t serverId = 5) {
    DiscoveryLocalService s;
    s.serverId = serverId;
    s.name = "Mixer/2";
    s.category = "DAW";
    s.classId = "{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}";
    s.hostName = "studio";
    s.flags = 0x4103;
    s.tcpPort = 4321;
    return s;
}

class DiscoveryWireTest : public ::testing::Test {
protected:
    // Returns a discovery that already runs. In a test with two, the receiver is started first,
    // because its port must be known before it can be named as a destination.
    std::unique_ptr<Discovery> started(DiscoveryRecorder& recorder,
                                       const std::vector<std::string>& destinations,
                                       std::uint32_t cap = 256) {
        auto discovery = std::make_unique<Discovery>(io.io, recorder);
        // EXPECT and not ASSERT, since GoogleTest's fatal assertions return without a value and so
        // cannot be used in a function that returns one.
        EXPECT_TRUE(discovery->start(optionsTo(destinations, cap), "127.0.0.1"));
        EXPECT_NE(discovery->localPort(), 0);
        return discovery;
    }

    // Call it only while the discovery runs: once stopped its port reads 0, and a destination with
    // port 0 is skipped.
    static std::string destinationOf(const Discovery& discovery) {
        return "127.0.0.1:" + std::to_string(discovery.localPort());
    }

    /** Returns once the timer made a whole pass after this call, so all that is due at the current ticks,
        and all work posted before, is done. */
    static void settle(const Discovery& discovery) {
        // Two more passes are needed because one may be under way at the call and may have read
        // the clock before the test moved it. With 7 passes counted, number 8 can be that one,
        // while number 9 began after the call.
        const std::uint64_t passes = discovery.stats().timerPasses;
        ASSERT_TRUE(
            discovery.waitFor([&](const DiscoveryStats& s) { return s.timerPasses >= passes + 2; }, kBound));
    }

    // The count is the total since the start, not since this call, and it includes datagrams that
    // were refused as invalid. A failure here ends only this helper; the test goes on to its own
    // checks.
    static void waitForReceived(const Discovery& discovery, std::uint64_t count) {
        ASSERT_TRUE(discovery.waitFor([&](const DiscoveryStats& s) { return s.received >= count; }, kBound));
    }

    // Fails the test if the bytes do not parse, but still returns a datagram, so the caller's
    // checks on it run as well.
    static DiscoveryDatagram parsed(const Bytes& bytes) {
        DiscoveryDatagram d;
        EXPECT_EQ(parseDiscoveryDatagram(bytes.data(), bytes.size(), d), DiscoveryDatagramError::none);
        return d;
    }

    // Comes first so that the fake time is in place before the transport thread starts and is
    // taken away only after that thread has gone.
    FakeClock clock;
    IoThread io;
    // The recorders are declared after the thread and before the discoveries that report to them.
    // Members are destroyed in reverse, so a and b go first, while their listeners and the thread
    // still exist.
    DiscoveryRecorder heardByA;
    DiscoveryRecorder heardByB;
    DiscoveryRawSocket raw;
    // Has the same address as raw but another port, for rules that tell sockets apart and rules
    // that look at the address alone.
    DiscoveryRawSocket otherRaw;
    DiscoveryRawSocket otherMachine{INADDR_LOOPBACK + 1}; // 127.0.0.2
    std::unique_ptr<Discovery> a;
    std::unique_ptr<Discovery> b;
};

TEST_F(DiscoveryWireTest, AnnouncedServiceIsAvailableAtTheDatagramSourceNeverAtATextOfIt) {
    b = started(heardByB, {});
    a = started(heardByA, {destinationOf(*b)});
    DiscoveryLocalService service = mixerService();
    service.hostName = "192.0.2.7"; // an address-like text must not become the connect address
    ASSERT_TRUE(a->announce(service));

    ASSERT_TRUE(heardByB.waitForCount(1));
    // Takes a copy of the event, which the reference to its service below then points into.
    const auto event = heardByB.events()[0];
    EXPECT_EQ(event.kind, Kind::available);
    const DiscoveredService& s = event.service;
    EXPECT_GT(s.serverId, 0);
    EXPECT_EQ(s.serverContext, 1);
    EXPECT_EQ(s.address, "127.0.0.1");
    EXPECT_EQ(s.port, 4321);
    EXPECT_EQ(s.remoteServerId, 5);
    // The lower half of the instance id carries the service id the announcer gave, the same 5 that
    // appears as remoteServerId. The local serverId is a number of its own.
    EXPECT_EQ(static_cast<std::uint32_t>(s.instanceId), 5u);
    EXPECT_EQ(s.name, "Mixer/2");
    EXPECT_EQ(s.category, "DAW");
    EXPECT_EQ(event.recordClassId, "{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}");
    EXPECT_EQ(event.recordPersistentId, "<null>");
    EXPECT_EQ(s.hostName, "192.0.2.7");
    EXPECT_EQ(s.flags, 0x4103u);

    DiscoveryPeer peer;
    // The peer is what a connection is made from, so its address has to be the source of the
    // datagram and not the host name, which says 192.0.2.7.
    ASSERT_TRUE(b->find(s.serverId, peer));
    EXPECT_EQ(peer.address, "127.0.0.1");
    EXPECT_EQ(peer.port, 4321);
    EXPECT_EQ(peer.serverContext, 1);
    EXPECT_EQ(peer.remoteServerId, 5);
    TrunnelServerInfo info;
    ASSERT_TRUE(b->serverInfo(s.serverId, info));
    EXPECT_STREQ(info.hostAddress, "127.0.0.1");
    EXPECT_STREQ(info.hostName, "192.0.2.7");
    EXPECT_EQ(info.serverContext, 1);
    EXPECT_EQ(info.port, 4321);
    EXPECT_EQ(info.flags, 0x4103u);
    EXPECT_EQ(b->entryCount(), 1u);
    // The only entry has the id s.serverId, so an id 1000 higher is unknown, and both lookups must
    // say so.
    EXPECT_FALSE(b->find(s.serverId + 1000, peer));
    EXPECT_FALSE(b->serverInfo(s.serverId + 1000, info));
}

TEST_F(DiscoveryWireTest, NewEntriesTakeTheirIdsFromTheIdSource) {
    // Atomic because the discovery may ask for ids on another thread than the one running the
    // test.
    std::atomic<std::int32_t> next{700};
    b = std::make_unique<Discovery>(io.io, heardByB, [&] { return next++; });
    ASSERT_TRUE(b->start(optionsTo({}), "127.0.0.1"));
    // Both datagrams leave one socket for the same port, so they are handled in this order and One
    // gets 700, Two 701.
    raw.sendTo(b->localPort(), discoveryBytes(discoveryAnnouncement(1, 1, "One")));
    raw.sendTo(b->localPort(), discoveryBytes(discoveryAnnouncement(2, 1, "Two")));
    ASSERT_TRUE(heardByB.waitForCount(2));
    EXPECT_EQ(heardByB.events()[0].service.serverId, 700);
    EXPECT_EQ(heardByB.events()[1].service.serverId, 701);
}

TEST_F(DiscoveryWireTest, AnIdSourceThatRanOutLeavesNewServicesOutQuietly) {
    std::atomic<std::int32_t> given{0};
    // Gives 700 the first time and 0 from then on, where 0 means that no id is left.
    b = std::make_unique<Discovery>(io.io, heardByB, [&] { return given++ == 0 ? 700 : 0; });
    ASSERT_TRUE(b->start(optionsTo({}), "127.0.0.1"));
    std::atomic<int> lines{0};
    // The report function is shared by the whole process and this one refers to a local counter,
    // so it is taken out again before the counter goes out of scope.
    UCSetReportFunction([&](const char*) { ++lines; });
    for (std::uint32_t tag = 1; tag <= 3; ++tag)
        raw.sendTo(b->localPort(), discoveryBytes(discoveryAnnouncement(tag, 1, "S" + std::to_string(tag))));
    // Waits for all three datagrams rather than for events, as the last two produce none.
    waitForReceived(*b, 3);
    UCSetReportFunction({});
    EXPECT_EQ(heardByB.count(), 1u);
    EXPECT_EQ(b->entryCount(), 1u);
    EXPECT_EQ(b->stats().overCap, 2u) << "as with a full list";
    EXPECT_EQ(lines, 0) << "the id source reports running out, once";
}

TEST_F(DiscoveryWireTest, AnnouncementsRepeatEveryIntervalOnTheTicks) {
    a = started(heardByA, {raw.destination()});
    ASSERT_TRUE(a->announce(mixerService()));
    Bytes bytes;
    ASSERT_TRUE(raw.receive(bytes));
    EXPECT_EQ(parsed(bytes).kind, DiscoveryKind::announce);
    // Reaches a quiet state before time is measured: whatever was still to be sent at tick 0 goes
    // out, and the loop below discards it. A leftover copy would look like an early repetition.
    settle(*a);
    while (raw.receive(bytes, 0)) {
    }

    clock.advance(kInterval - 1);
    // Without this wait, the empty socket checked next could merely mean that the timer had not
    // run yet. A timeout of 0 is enough afterwards.
    settle(*a);
    EXPECT_FALSE(raw.receive(bytes, 0));
    // Completes the 1000 ms. The receive below waits, since the datagram is sent by another
    // thread.
    clock.advance(1);
    ASSERT_TRUE(raw.receive(bytes));
    const DiscoveryDatagram d = parsed(bytes);
    EXPECT_EQ(d.kind, DiscoveryKind::announce);
    EXPECT_EQ(static_cast<std::uint32_t>(d.instanceId), 5u);
    EXPECT_EQ(d.name, "Mixer/2");
}

TEST_F(DiscoveryWireTest, ServiceUnheardForThreeIntervalsBecomesUnavailable) {
    b = started(heardByB, {});
    const Bytes announcement = discoveryBytes(discoveryAnnouncement(0x77, 3, "Mixer"));
    raw.sendTo(b->localPort(), announcement);
    ASSERT_TRUE(heardByB.waitForCount(1));
    const std::int32_t id = heardByB.events()[0].service.serverId;

    // Tick 2999, one before the entry would expire at 3000.
    clock.advance(3 * kInterval - 1);
    settle(*b);
    EXPECT_EQ(heardByB.count(), 1u);
    // Hearing it again starts the three intervals anew.
    raw.sendTo(b->localPort(), announcement);
    // Two in total, counting the first announcement. The clock must not move before the second is
    // handled, or the new three intervals would start from a later tick.
    waitForReceived(*b, 2);
    clock.advance(3 * kInterval - 1);
    settle(*b);
    EXPECT_EQ(heardByB.count(), 1u);
    EXPECT_EQ(b->entryCount(), 1u);

    // Heard again at 2999, the entry expires at 5999. The clock stood at 5998 until now, so this
    // single millisecond decides.
    clock.advance(1);
    ASSERT_TRUE(heardByB.waitForCount(2));
    const auto event = heardByB.events()[1];
    EXPECT_EQ(event.kind, Kind::unavailable);
    EXPECT_EQ(event.service.serverId, id);
    EXPECT_EQ(b->entryCount(), 0u);
    DiscoveryPeer peer;
    EXPECT_FALSE(b->find(id, peer));
}

struct WithdrawCase {
    std::string what;
    // Takes the pointer by reference, so that one of the ways can destroy the discovery
    // altogether.
    std::function<void(std::unique_ptr<Discovery>&)> leave;
};

std::ostream& operator<<(std::ostream& out, const WithdrawCase& c) { return out << c.what; }

// The 5 is the default id of mixerService. Stopping and destroying have to withdraw whatever is
// announced without being told its id.
const WithdrawCase kWithdrawCases[] = {
    {"withdraw", [](std::unique_ptr<Discovery>& d) { d->withdraw(5); }},
    {"stop", [](std::unique_ptr<Discovery>& d) { d->stop(); }},
    {"destruction", [](std::unique_ptr<Discovery>& d) { d.reset(); }},
};

class DiscoveryWithdrawTest : public DiscoveryWireTest, public ::testing::WithParamInterface<WithdrawCase> {};

// The clock is never advanced here, so the entry cannot expire: its end can come only from a
// withdrawal that was actually sent.
TEST_P(DiscoveryWithdrawTest, MakesTheServiceUnavailableAtOnce) {
    b = started(heardByB, {});
    a = started(heardByA, {destinationOf(*b)});
    ASSERT_TRUE(a->announce(mixerService()));
    ASSERT_TRUE(heardByB.waitForCount(1));

    GetParam().leave(a);
    ASSERT_TRUE(heardByB.waitForCount(2));
    const auto events = heardByB.events();
    EXPECT_EQ(events[1].kind, Kind::unavailable);
    EXPECT_EQ(events[1].service.serverId, events[0].service.serverId);
    EXPECT_EQ(b->entryCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Ways, DiscoveryWithdrawTest, ::testing::ValuesIn(kWithdrawCases), CaseName());

// A withdrawal counts only from the address and port that announced the service; otherwise any
// process could remove the services of others.
TEST_F(DiscoveryWireTest, OnlyTheAnnouncingSocketCanWithdraw) {
    b = started(heardByB, {});
    DiscoveryDatagram d = discoveryAnnouncement(0x99, 4, "Mixer");
    raw.sendTo(b->localPort(), discoveryBytes(d));
    ASSERT_TRUE(heardByB.waitForCount(1));

    d.kind = DiscoveryKind::withdraw;
    // The same bytes that succeed below, sent from another port of the same address.
    otherRaw.sendTo(b->localPort(), discoveryBytes(d));
    // The ignored withdrawal causes no event to wait for, so the test waits until it has been
    // received before it checks that the entry is still there.
    waitForReceived(*b, 2);
    EXPECT_EQ(heardByB.count(), 1u);
    EXPECT_EQ(b->entryCount(), 1u);

    raw.sendTo(b->localPort(), discoveryBytes(d));
    ASSERT_TRUE(heardByB.waitForCount(2));
    EXPECT_EQ(heardByB.events()[1].kind, Kind::unavailable);
}

struct ChangeCase {
    std::string what;
    std::function<void(DiscoveryDatagram&)> change;
    // The reports expected between the first announcement and the marker, in order; empty when the
    // second announcement must go unreported.
    std::vector<Kind> expected;
};

std::ostream& operator<<(std::ostream& out, const ChangeCase& c) { return out << c.what; }

// Host name and flags can change under the same id. The other fields belong to what the service
// is, so a new value ends the old entry and makes another, reported as unavailable and then
// available.
const ChangeCase kChangeCases[] = {
    {"host name", [](DiscoveryDatagram& d) { d.hostName = "stage"; }, {Kind::changed}},
    {"flags", [](DiscoveryDatagram& d) { d.flags = 0x4000; }, {Kind::changed}},
    {"nothing", [](DiscoveryDatagram&) {}, {}},
    {"name", [](DiscoveryDatagram& d) { d.name = "Mixer/3"; }, {Kind::unavailable, Kind::available}},
    {"category", [](DiscoveryDatagram& d) { d.category = "AUD"; }, {Kind::unavailable, Kind::available}},
    {"class id", [](DiscoveryDatagram& d) { d.classId.clear(); }, {Kind::unavailable, Kind::available}},
    {"persistent id",
     [](DiscoveryDatagram& d) { d.persistentId = "x"; },
     {Kind::unavailable, Kind::available}},
    {"TCP port", [](DiscoveryDatagram& d) { d.tcpPort = 4343; }, {Kind::unavailable, Kind::available}},
};

class DiscoveryChangeTest : public DiscoveryWireTest, public ::testing::WithParamInterface<ChangeCase> {};

// Sends one service twice from the same socket with a single field altered in between. Tag and
// service id stay the same, so the field alone decides how the second announcement is judged.
TEST_P(DiscoveryChangeTest, IsReportedAsAChangeOnlyForHostNameAndFlags) {
    b = started(heardByB, {});
    DiscoveryDatagram d = discoveryAnnouncement(0x42, 2, "Mixer/2");
    raw.sendTo(b->localPort(), discoveryBytes(d));
    ASSERT_TRUE(heardByB.waitForCount(1));
    const std::int32_t firstId = heardByB.events()[0].service.serverId;

    GetParam().change(d);
    raw.sendTo(b->localPort(), discoveryBytes(d));
    // A marker from the same socket: once it is in, the datagram before it was judged.
    raw.sendTo(b->localPort(), discoveryBytes(discoveryAnnouncement(0x43, 1, "Marker")));
    // The first announcement and the marker give one event each. A new name therefore makes four
    // in all: available, unavailable, available and the marker.
    const std::size_t total = 2 + GetParam().expected.size();
    ASSERT_TRUE(heardByB.waitForCount(total));
    const auto events = heardByB.events();
    // Checked again after the wait, which is satisfied by more events than asked for; an extra one
    // has to fail the test.
    ASSERT_EQ(events.size(), total);
    for (std::size_t i = 0; i < GetParam().expected.size(); ++i)
        EXPECT_EQ(events[1 + i].kind, GetParam().expected[i]) << i;
    EXPECT_EQ(events.back().service.name, "Marker");
    // One report means a change in place: the id still holds, and a lookup by it already gives the
    // new host name and flags.
    if (GetParam().expected.size() == 1) {
        const DiscoveredService& s = events[1].service;
        EXPECT_EQ(s.serverId, firstId);
        EXPECT_EQ(s.hostName, d.hostName);
        EXPECT_EQ(s.flags, d.flags);
        TrunnelServerInfo info;
        ASSERT_TRUE(b->serverInfo(firstId, info));
        EXPECT_EQ(std::string(info.hostName), d.hostName);
        EXPECT_EQ(info.flags, d.flags);
    }
    // Two reports mean a replacement: the old id goes with the old entry, and the new entry must
    // get another, so that nobody holding the old id reaches the new service by mistake.
    if (GetParam().expected.size() == 2) {
        EXPECT_EQ(events[1].service.serverId, firstId);
        EXPECT_NE(events[2].service.serverId, firstId);
        EXPECT_EQ(events[2].service.name, d.name);
        EXPECT_EQ(events[2].service.port, d.tcpPort);
    }
    // The service and the marker. A replacement must not leave the old entry behind as a third.
    EXPECT_EQ(b->entryCount(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Fields, DiscoveryChangeTest, ::testing::ValuesIn(kChangeCases), CaseName());

TEST_F(DiscoveryWireTest, AnnouncingAgainWithANewHostNameIsAChange) {
    b = started(heardByB, {});
    a = started(heardByA, {destinationOf(*b)});
    DiscoveryLocalService service = mixerService();
    ASSERT_TRUE(a->announce(service));
    ASSERT_TRUE(heardByB.waitForCount(1));
    service.hostName = "stage";
    // Announcing the same server id again replaces what was announced before and sends it at once;
    // the clock does not move in this test.
    ASSERT_TRUE(a->announce(service));
    ASSERT_TRUE(heardByB.waitForCount(2));
    const auto event = heardByB.events()[1];
    EXPECT_EQ(event.kind, Kind::changed);
    EXPECT_EQ(event.service.hostName, "stage");
}

TEST_F(DiscoveryWireTest, QueriesAreAnsweredOncePerIntervalPerSourceAddress) {
    a = started(heardByA, {});
    ASSERT_TRUE(a->announce(mixerService(5)));
    // Two services, so that one answered query brings two datagrams while queriesAnswered still
    // goes up by one. With no destinations given, what raw receives can only be answers.
    ASSERT_TRUE(a->announce(mixerService(6)));
    const Bytes query = discoveryBytes(queryOf(0x31));
    Bytes bytes;

    raw.sendTo(a->localPort(), query);
    ASSERT_TRUE(raw.receive(bytes));
    EXPECT_EQ(parsed(bytes).kind, DiscoveryKind::announce);
    ASSERT_TRUE(raw.receive(bytes));
    EXPECT_EQ(parsed(bytes).kind, DiscoveryKind::announce);

    raw.sendTo(a->localPort(), query);
    // The refusal is waited for as a count because the asker hears nothing of it.
    ASSERT_TRUE(a->waitFor([](const DiscoveryStats& s) { return s.queriesRefused == 1; }, kBound));
    otherRaw.sendTo(a->localPort(), query);
    ASSERT_TRUE(a->waitFor([](const DiscoveryStats& s) { return s.queriesRefused == 2; }, kBound))
        << "another port of the same address shares its turn";
    otherMachine.sendTo(a->localPort(), query);
    ASSERT_TRUE(otherMachine.receive(bytes));
    ASSERT_TRUE(a->waitFor([](const DiscoveryStats& s) { return s.queriesAnswered == 2; }, kBound));
    // Both refusals were counted before this point, so an answer sent by mistake would already be
    // waiting in one of the sockets.
    EXPECT_FALSE(raw.receive(bytes, 0));
    EXPECT_FALSE(otherRaw.receive(bytes, 0));

    // A full interval after the first answer, the address has its turn back.
    clock.advance(kInterval);
    settle(*a);
    raw.sendTo(a->localPort(), query);
    ASSERT_TRUE(raw.receive(bytes));
    ASSERT_TRUE(a->waitFor([](const DiscoveryStats& s) { return s.queriesAnswered == 3; }, kBound));
    EXPECT_EQ(a->stats().queriesRefused, 2u);
    // Queries were all it received, and a query leaves no entry for the asker.
    EXPECT_EQ(a->entryCount(), 0u);
}

TEST_F(DiscoveryWireTest, QueriesFromManyPortsOfOneAddressLeaveAnotherAddressAnswered) {
    a = started(heardByA, {});
    ASSERT_TRUE(a->announce(mixerService(5)));
    const Bytes query = discoveryBytes(queryOf(0x31));
    // More ports than the table remembers sources, all within one interval.
    constexpr std::uint64_t kPorts = 1100;
    // All but the first query are refused, since the clock stands still and the address is the
    // same. Adding both counters gives the number handled so far, whichever way each one went.
    for (std::uint64_t sent = 1; sent <= kPorts; ++sent) {
        const DiscoveryRawSocket port;
        ASSERT_TRUE(port.sendTo(a->localPort(), query));
        // One at a time, so that none is lost from a full socket buffer.
        ASSERT_TRUE(a->waitFor(
            [sent](const DiscoveryStats& s) { return s.queriesAnswered + s.queriesRefused == sent; },
            kBound));
    }
    otherMachine.sendTo(a->localPort(), query);
    Bytes bytes;
    ASSERT_TRUE(otherMachine.receive(bytes)) << "another address is answered";
    EXPECT_EQ(parsed(bytes).kind, DiscoveryKind::announce);
}

TEST_F(DiscoveryWireTest, AnyWellFormedQueryIsAnsweredWhateverItsInstanceId) {
    a = started(heardByA, {});
    ASSERT_TRUE(a->announce(mixerService(5)));
    // Covers each half of the id as zero, both as zero and both with all bits set. An announcement
    // with a zero half is refused; a query is not.
    const std::uint64_t instances[] = {0, 7, kInstance, 0xABCD0123ull << 32, ~0ull};
    for (const std::uint64_t instance : instances) {
        raw.sendTo(a->localPort(), rawDatagram(3, 0, instance, 0, {"", "", "", "", ""}));
        Bytes bytes;
        ASSERT_TRUE(raw.receive(bytes)) << "instance id " << instance;
        EXPECT_EQ(parsed(bytes).kind, DiscoveryKind::announce);
        clock.advance(kInterval); // one answer per source and interval
        settle(*a);
    }
}

TEST_F(DiscoveryWireTest, RescanFindsAServiceThatDoesNotAnnounceToUs) {
    a = started(heardByA, {}); // announces to nobody
    ASSERT_TRUE(a->announce(mixerService()));
    b = started(heardByB, {destinationOf(*a)});
    // Sends the query to a, whose answer goes back to the socket that asked. That is the only way
    // b can hear of the service, as a has no destinations.
    b->rescan();
    ASSERT_TRUE(heardByB.waitForCount(1));
    EXPECT_EQ(heardByB.events()[0].kind, Kind::available);
    EXPECT_EQ(heardByB.events()[0].service.remoteServerId, 5);
    EXPECT_EQ(a->stats().queriesAnswered, 1u);
}

TEST_F(DiscoveryWireTest, OwnDatagramsAreIgnoredByInstance) {
    a = started(heardByA, {raw.destination()});
    ASSERT_TRUE(a->announce(mixerService()));
    Bytes announcement;
    ASSERT_TRUE(raw.receive(announcement));
    a->rescan();
    Bytes query;
    // Skips announcements that may be waiting in the socket ahead of the query.
    do {
        ASSERT_TRUE(raw.receive(query));
    } while (parsed(query).kind != DiscoveryKind::query);

    // Relayed back, they look exactly as they would arriving over multicast.
    raw.sendTo(a->localPort(), announcement);
    // Now both come from the address and port of raw, so only the instance id inside them shows
    // that they are a's own.
    raw.sendTo(a->localPort(), query);
    // A service of another instance from the same socket. It must get through, which shows that
    // the two before it were not dropped because of their source.
    raw.sendTo(a->localPort(), discoveryBytes(discoveryAnnouncement(0x55, 1, "Other")));
    waitForReceived(*a, 3);
    ASSERT_EQ(heardByA.count(), 1u);
    EXPECT_EQ(heardByA.events()[0].service.name, "Other");
    EXPECT_EQ(a->stats().own, 2u);
    EXPECT_EQ(a->stats().queriesAnswered, 0u);
    EXPECT_EQ(a->entryCount(), 1u);
}

TEST_F(DiscoveryWireTest, MalformedAndForeignDatagramsAreCountedAndChangeNothing) {
    b = started(heardByB, {});
    const auto cases = malformedCases();
    // The same table that tests the parser, now sent through a real socket. The empty datagram
    // goes too, since UDP carries datagrams of length 0 and they count as received.
    for (const MalformedCase& c : cases)
        ASSERT_TRUE(raw.sendTo(b->localPort(), c.bytes)) << c.what;
    raw.sendTo(b->localPort(), discoveryBytes(discoveryAnnouncement(0x66, 1, "Marker")));
    // The marker was sent last, so once the count includes it every malformed datagram before it
    // has been judged.
    waitForReceived(*b, cases.size() + 1);
    ASSERT_EQ(heardByB.count(), 1u);
    EXPECT_EQ(heardByB.events()[0].service.name, "Marker");
    const DiscoveryStats stats = b->stats();
    EXPECT_EQ(stats.invalid, cases.size());
    EXPECT_EQ(stats.received, cases.size() + 1);
    EXPECT_EQ(b->entryCount(), 1u);
}

TEST_F(DiscoveryWireTest, EntriesAreCappedAndRoomComesBackWhenOneGoes) {
    b = started(heardByB, {}, 3);
    // S1 to S3 fill the three places; S4 and S5 are counted in overCap and not reported.
    for (std::uint32_t tag = 1; tag <= 5; ++tag)
        raw.sendTo(b->localPort(), discoveryBytes(discoveryAnnouncement(tag, 1, "S" + std::to_string(tag))));
    waitForReceived(*b, 5);
    EXPECT_EQ(heardByB.count(), 3u);
    EXPECT_EQ(b->entryCount(), 3u);
    EXPECT_EQ(b->stats().overCap, 2u);

    DiscoveryDatagram withdraw = discoveryAnnouncement(1, 1, "S1");
    withdraw.kind = DiscoveryKind::withdraw;
    raw.sendTo(b->localPort(), discoveryBytes(withdraw));
    // Sent behind the withdrawal on the same socket, so the place of S1 is free when S4 arrives
    // again. S4 was not kept from the first time; it gets in only because it is announced anew.
    raw.sendTo(b->localPort(), discoveryBytes(discoveryAnnouncement(4, 1, "S4")));
    ASSERT_TRUE(heardByB.waitForCount(5));
    const auto events = heardByB.events();
    EXPECT_EQ(events[3].kind, Kind::unavailable);
    EXPECT_EQ(events[4].kind, Kind::available);
    EXPECT_EQ(events[4].service.name, "S4");
    EXPECT_EQ(b->entryCount(), 3u);
}

TEST_F(DiscoveryWireTest, AHugeIntervalIsUsedAsADayWithoutOverflowingTheTicks) {
    TransportOptions options = optionsTo({raw.destination()});
    // Used as it is, three times this value, or the current tick added to it, would overflow 64
    // bits and could put the expiry in the past.
    options.announceIntervalMs = std::numeric_limits<std::int64_t>::max();
    b = std::make_unique<Discovery>(io.io, heardByB);
    ASSERT_TRUE(b->start(options, "127.0.0.1"));
    raw.sendTo(b->localPort(), discoveryBytes(discoveryAnnouncement(0x21, 1, "Mixer")));
    ASSERT_TRUE(heardByB.waitForCount(1));
    // Used as a day: three of them later the entry goes.
    const std::int64_t day = 24ll * 3600 * 1000;
    // A day is 86400000 ms, so the entry has to last until tick 259200000 after it was heard; this
    // stops one millisecond short.
    clock.advance(3 * day - 1);
    settle(*b);
    EXPECT_EQ(b->entryCount(), 1u);
    EXPECT_EQ(heardByB.count(), 1u);
    clock.advance(1);
    ASSERT_TRUE(heardByB.waitForCount(2));
    EXPECT_EQ(heardByB.events()[1].kind, Kind::unavailable);
}

TEST_F(DiscoveryWireTest, StartRefusesABadBindAddressAndASecondStart) {
    Discovery d(io.io, heardByA);
    EXPECT_FALSE(d.start(optionsTo({}), "not an address"));
    // The failed start must leave nothing half open, as the same object is started with a good
    // address next.
    EXPECT_FALSE(d.isRunning());
    ASSERT_TRUE(d.start(optionsTo({}), "127.0.0.1"));
    // Refused, but the run in progress goes on undisturbed, which the next line checks.
    EXPECT_FALSE(d.start(optionsTo({}), "127.0.0.1"));
    EXPECT_TRUE(d.isRunning());
    d.stop();
    EXPECT_FALSE(d.isRunning());
    // Stopping gives up the port and not just the timer, and the object can be started again
    // afterwards.
    EXPECT_EQ(d.localPort(), 0);
    EXPECT_TRUE(d.start(optionsTo({}), "127.0.0.1"));
}

// A Discovery kept for good (the network manager's) is cleared between runs: the next start announces
// nothing of before and tells no old failure.
TEST_F(DiscoveryWireTest, ClearingForgetsTheLocalServicesAndWhyTheLastStartFailed) {
    b = started(heardByB, {});
    a = std::make_unique<Discovery>(io.io, heardByA);
    // Accepted although the discovery does not run yet: the service is kept and would be announced
    // at the next successful start.
    ASSERT_TRUE(a->announce(mixerService(5)));
    // Leaves both things that clear() has to remove, a kept service and the reason for a failed
    // start.
    EXPECT_FALSE(a->start(optionsTo({destinationOf(*b)}), "not an address"));
    EXPECT_NE(a->failure(), "");

    a->clear();
    EXPECT_EQ(a->failure(), "");
    ASSERT_TRUE(a->start(optionsTo({destinationOf(*b)}), "127.0.0.1"));
    ASSERT_TRUE(a->announce(mixerService(6)));
    ASSERT_TRUE(heardByB.waitForCount(1));
    // A service kept from before would have gone out first, at the start.
    EXPECT_EQ(heardByB.events()[0].service.remoteServerId, 6);
}

/** A UDP port free a moment ago, for sockets that share one port as processes on one machine do. */
std::uint16_t freeUdpPort() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    // Zero-filled, so the port is 0 and bind lets the system choose a free one. getsockname then
    // tells which, in network byte order.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    std::uint16_t port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    // Closed before returning so that the discoveries can bind the port themselves. On failure the
    // function returns 0, which the caller checks for.
    if (fd >= 0) ::close(fd);
    return port;
}

// Processes of one machine share the discovery port, where a unicast datagram reaches only one of them:
// a service whose exports listen on loopback is announced to the group by the loopback interface, so that
// every process of this machine hears it, at a loopback source it can connect to.
TEST_F(DiscoveryWireTest, EveryProcessSharingThePortHearsALoopbackServiceByTheGroup) {
    TransportOptions options;
    options.discoveryPort = freeUdpPort();
    ASSERT_NE(options.discoveryPort, 0);
    options.announceIntervalMs = kInterval;
    // The test relies on this default, and on the default multicast group; if exports listened
    // elsewhere, it would no longer show the loopback case.
    ASSERT_EQ(options.bindAddress, "127.0.0.1") << "exports on loopback";
    // Declared before c, which reports to it, so that c is destroyed first.
    DiscoveryRecorder heardByC;
    b = std::make_unique<Discovery>(io.io, heardByB);
    auto c = std::make_unique<Discovery>(io.io, heardByC);
    a = std::make_unique<Discovery>(io.io, heardByA);
    // The two listeners are started before a, so both have joined by the time it announces. Each
    // must hold the very same port, since sharing it is the point of the test.
    for (Discovery* discovery : {b.get(), c.get(), a.get()}) {
        ASSERT_TRUE(discovery->start(options, "0.0.0.0"));
        ASSERT_EQ(discovery->localPort(), options.discoveryPort);
    }
    ASSERT_TRUE(a->announce(mixerService()));
    for (DiscoveryRecorder* heard : {&heardByB, &heardByC}) {
        ASSERT_TRUE(heard->waitForCount(1));
        const auto event = heard->events()[0];
        EXPECT_EQ(event.kind, Kind::available);
        const DiscoveredService& s = event.service;
        EXPECT_EQ(s.address, "127.0.0.1");
        EXPECT_EQ(s.serverContext, 1);
        EXPECT_EQ(s.port, 4321);
    }
    c->stop();
}

TEST_F(DiscoveryWireTest, UnusableDestinationsAreSkipped) {
    // In turn: no port, port 0, a port above 65535, trailing characters, an IPv6 address for an
    // IPv4 socket and a host name. The last destination is good and must still be served.
    a = started(heardByA, {"nonsense", "127.0.0.1:0", "127.0.0.1:70000", "127.0.0.1:12x", "[::1]:5000",
                           "studio.local:5000", raw.destination()});
    settle(*a);
    ASSERT_TRUE(a->announce(mixerService()));
    Bytes bytes;
    ASSERT_TRUE(raw.receive(bytes));
    // Gives any send to the other destinations time to be counted, so that 1 really means raw
    // alone.
    settle(*a);
    EXPECT_EQ(a->stats().sent, 1u);
}

TEST_F(DiscoveryWireTest, AnnounceRefusesServicesThatMakeNoDatagram) {
    a = started(heardByA, {raw.destination()});
    DiscoveryLocalService s = mixerService();
    s.serverId = 0;
    EXPECT_FALSE(a->announce(s));
    // The service is made afresh for each refusal, so that every attempt has exactly one fault.
    s = mixerService();
    s.name = std::string(256, 'n');
    EXPECT_FALSE(a->announce(s));
    s = mixerService();
    s.tcpPort = 0;
    EXPECT_FALSE(a->announce(s));
    // Three refusals have to leave nothing queued; the wait lets anything that was queued go out
    // before the count is checked.
    settle(*a);
    EXPECT_EQ(a->stats().sent, 0u);
}

/** Stops its discovery from inside the first report. */
class StoppingListener : public IDiscoveryListener {
public:
    // Not owned, and to be set before the discovery starts, since the first report uses it without
    // a check.
    Discovery* discovery = nullptr;
    DiscoveryRecorder recorder;
    void serviceAvailable(const DiscoveredService& service) override {
        // Stops first and records afterwards: when the test sees the event, stop() has already
        // returned, so it can check the stopped state without a further wait.
        discovery->stop();
        recorder.serviceAvailable(service);
    }
    void serviceUnavailable(const DiscoveredService& service) override {
        recorder.serviceUnavailable(service);
    }
    void serviceChanged(const DiscoveredService& service) override { recorder.serviceChanged(service); }
};

TEST_F(DiscoveryWireTest, StopFromInsideAReportEndsTheRunWithoutFurtherReports) {
    StoppingListener listener;
    b = std::make_unique<Discovery>(io.io, listener);
    // The two objects need each other, so the listener is handed its discovery after construction
    // but before any report can come.
    listener.discovery = b.get();
    ASSERT_TRUE(b->start(optionsTo({}), "127.0.0.1"));
    // Read now because the port is 0 after the stop.
    const std::uint16_t port = b->localPort();
    raw.sendTo(port, discoveryBytes(discoveryAnnouncement(0x10, 1, "First")));
    ASSERT_TRUE(listener.recorder.waitForCount(1));
    EXPECT_EQ(listener.recorder.events()[0].service.name, "First");
    EXPECT_FALSE(b->isRunning());
    // The stop also drops the entry whose report was still being delivered.
    EXPECT_EQ(b->entryCount(), 0u);
}

} // namespace
} // namespace tz::test
