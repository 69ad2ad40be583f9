// The demo host's command line: every accepted form and every refusal, as tables.
#include "app/shell/demohost/DemoHostOptions.h"

#include "platform/base/testing/TestNames.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace tz {
namespace {

std::vector<std::string_view> viewsOf(const std::vector<std::string>& texts) {
    return {texts.begin(), texts.end()};
}

struct AcceptedCase {
    const char* what;
    std::vector<std::string> arguments;
    std::string listenAddress;
    std::uint16_t tcpPort;
    std::uint16_t discoveryPort;
    std::vector<std::string> announce;
};

class DemoHostArguments : public ::testing::TestWithParam<AcceptedCase> {};

TEST_P(DemoHostArguments, AreRead) {
    const AcceptedCase& c = GetParam();
    const std::vector<std::string> texts = c.arguments;
    DemoHostOptions options;
    std::string error;
    ASSERT_TRUE(parseDemoHostArguments(viewsOf(texts), options, error)) << error;
    EXPECT_EQ(options.listenAddress, c.listenAddress);
    EXPECT_EQ(options.tcpPort, c.tcpPort);
    EXPECT_EQ(options.discoveryPort, c.discoveryPort);
    EXPECT_EQ(options.announce, c.announce);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DemoHostArguments,
    ::testing::Values(
        AcceptedCase{"none: loopback, any port, discovery on 49300", {}, "127.0.0.1", 0, 49300, {}},
        AcceptedCase{"an address", {"--listen", "192.168.1.20"}, "192.168.1.20", 0, 49300, {}},
        AcceptedCase{"an address and a port", {"--listen", "0.0.0.0:5000"}, "0.0.0.0", 5000, 49300, {}},
        AcceptedCase{"a bare IPv6 address", {"--listen", "::1"}, "::1", 0, 49300, {}},
        AcceptedCase{"an IPv6 address in brackets with a port",
                     {"--listen", "[fe80::1:2]:65535"},
                     "fe80::1:2",
                     65535,
                     49300,
                     {}},
        AcceptedCase{"a discovery port", {"--discovery-port", "49400"}, "127.0.0.1", 0, 49400, {}},
        AcceptedCase{"discovery on any port", {"--discovery-port", "0"}, "127.0.0.1", 0, 0, {}},
        AcceptedCase{"two destinations after one flag",
                     {"--announce", "127.0.0.1:49301", "[::1]:49302", "--discovery-port", "1"},
                     "127.0.0.1",
                     0,
                     1,
                     {"127.0.0.1:49301", "[::1]:49302"}},
        AcceptedCase{"the flag again adds",
                     {"--announce", "10.0.0.1:1", "--announce", "10.0.0.2:2"},
                     "127.0.0.1",
                     0,
                     49300,
                     {"10.0.0.1:1", "10.0.0.2:2"}}),
    test::CaseName());

struct RefusedCase {
    const char* what;
    std::vector<std::string> arguments;
    std::string reason; ///< a part of the message
};

class DemoHostBadArguments : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(DemoHostBadArguments, AreRefusedWithAReasonAndChangeNothing) {
    const RefusedCase& c = GetParam();
    const std::vector<std::string> texts = c.arguments;
    DemoHostOptions options;
    options.listenAddress = "kept";
    std::string error;
    EXPECT_FALSE(parseDemoHostArguments(viewsOf(texts), options, error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(options.listenAddress, "kept");
    EXPECT_TRUE(options.announce.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DemoHostBadArguments,
    ::testing::Values(
        RefusedCase{"an unknown flag", {"--port", "1"}, "unknown argument \"--port\""},
        RefusedCase{"listen without a value", {"--listen"}, "--listen needs"},
        RefusedCase{"listen followed by a flag", {"--listen", "--discovery-port", "1"}, "--listen needs"},
        RefusedCase{"a host name", {"--listen", "localhost"}, "\"localhost\""},
        RefusedCase{"an octet above 255", {"--listen", "300.1.1.1"}, "\"300.1.1.1\""},
        RefusedCase{"three octets", {"--listen", "10.0.1"}, "\"10.0.1\""},
        RefusedCase{"a leading zero", {"--listen", "10.0.0.01"}, "\"10.0.0.01\""},
        RefusedCase{"a port above 65535", {"--listen", "127.0.0.1:65536"}, "\"127.0.0.1:65536\""},
        RefusedCase{"an empty port", {"--listen", "127.0.0.1:"}, "\"127.0.0.1:\""},
        RefusedCase{"two double colons", {"--listen", "1::2::3"}, "\"1::2::3\""},
        RefusedCase{"nine IPv6 groups", {"--listen", "1:2:3:4:5:6:7:8:9"}, "\"1:2:3:4:5:6:7:8:9\""},
        RefusedCase{"an unclosed bracket", {"--listen", "[::1:80"}, "\"[::1:80\""},
        RefusedCase{"an empty address", {"--listen", ""}, "\"\""},
        RefusedCase{"a negative discovery port", {"--discovery-port", "-1"}, "\"-1\""},
        RefusedCase{"a discovery port in words", {"--discovery-port", "fifty"}, "\"fifty\""},
        RefusedCase{"a discovery port with a sign", {"--discovery-port", "+5"}, "\"+5\""},
        RefusedCase{"a huge discovery port",
                    {"--discovery-port", "99999999999999999999"},
                    "\"99999999999999999999\""},
        RefusedCase{"announce without a destination", {"--announce"}, "--announce needs"},
        RefusedCase{"a destination without a port", {"--announce", "127.0.0.1"}, "\"127.0.0.1\""},
        RefusedCase{"a destination on port 0", {"--announce", "127.0.0.1:0"}, "\"127.0.0.1:0\""},
        RefusedCase{"a bad second destination", {"--announce", "127.0.0.1:1", "nowhere:2"}, "\"nowhere:2\""},
        RefusedCase{"bytes that are no text", {"--listen", "\xff\xfe"}, "--listen"},
        RefusedCase{"no connections", {"--connections", "0"}, "--connections needs a number from 1"},
        RefusedCase{"a limit without its number", {"--frames-in-progress"}, "--frames-in-progress needs"},
        RefusedCase{"a limit over its largest", {"--stranger-frame", "16777217"}, "--stranger-frame needs"},
        RefusedCase{"a limit in words", {"--stranger-queue", "much"}, "--stranger-queue needs"},
        RefusedCase{"no subscriptions per link",
                    {"--subscriptions-per-link", "0"},
                    "--subscriptions-per-link needs a number from 1 to 1024"},
        RefusedCase{"more subscriptions per link than client ids",
                    {"--subscriptions-per-link", "1025"},
                    "--subscriptions-per-link needs"},
        RefusedCase{"no subscriptions per address",
                    {"--subscriptions-per-address", "0"},
                    "--subscriptions-per-address needs a number from 1"},
        RefusedCase{"no share of the main thread",
                    {"--decoding-share", "0"},
                    "--decoding-share needs a number from 1"},
        RefusedCase{"a share over the whole",
                    {"--decoding-share", "101"},
                    "--decoding-share needs a number from 1 to 100"},
        RefusedCase{"an allowance over a minute",
                    {"--decoding-allowance", "60001"},
                    "--decoding-allowance needs a number from 0 to 60000"},
        RefusedCase{"a negative allowance", {"--decoding-allowance", "-1"}, "--decoding-allowance needs"}),
    test::CaseName());

// An address that stands for none in particular listens on every address of the machine: the warning says
// so rather than name a place no client connects to.
TEST(DemoHostWarning, NamesWhoCanReachTheHost) {
    struct Case {
        const char* address;
        const char* reach;
    };
    const Case cases[] = {
        {"127.0.0.1", "127.0.0.1:4321"},
        {"::1", "[::1]:4321"},
        {"192.0.2.7", "192.0.2.7:4321"},
        {"0.0.0.0", "any address of this machine on TCP port 4321 (0.0.0.0 listens on every one)"},
        {"::", "any address of this machine on TCP port 4321 (:: listens on every one)"},
        {"0:0:0:0:0:0:0:0",
         "any address of this machine on TCP port 4321 (0:0:0:0:0:0:0:0 listens on every one)"},
        {"::0.0.0.0", "any address of this machine on TCP port 4321 (::0.0.0.0 listens on every one)"},
        {"::ffff:0.0.0.0", "[::ffff:0.0.0.0]:4321"},
        {"10.0.0.0", "10.0.0.0:4321"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(listenWarning(c.address, 4321),
                  std::string("the link is neither authenticated nor encrypted; any client that reaches ") +
                      c.reach + " can subscribe and control the demo")
            << c.address;
}

TEST(DemoHostTransport, TakesTheLimitsOfTheCommandLine) {
    const std::vector<std::string> texts = {
        "--connections",    "128",   "--links-per-address",  "4",        "--delivery-queue", "1048576",
        "--stranger-queue", "65536", "--frames-in-progress", "33554432", "--stranger-frame", "4096",
        "--connections",    "96"};
    DemoHostOptions options;
    std::string error;
    ASSERT_TRUE(parseDemoHostArguments(viewsOf(texts), options, error)) << error;
    const TransportOptions transport = options.toTransportOptions();
    EXPECT_EQ(transport.connectionCap, 96u) << "the last one given";
    EXPECT_EQ(transport.linksPerAddress, 4u);
    EXPECT_EQ(transport.deliveryQueueCap, 1048576u);
    EXPECT_EQ(transport.strangerDeliveryCap, 65536u);
    EXPECT_EQ(transport.framesInProgressCap, 33554432u);
    EXPECT_EQ(transport.strangerFrameLimit, 4096u);
    EXPECT_EQ(DemoHostOptions().toTransportOptions().framesInProgressCap,
              TransportOptions().framesInProgressCap)
        << "the transport's defaults otherwise";
}

TEST(DemoHostServer, TakesTheLimitsOfTheCommandLine) {
    const std::vector<std::string> texts = {"--subscriptions-per-link",
                                            "2",
                                            "--subscriptions-per-address",
                                            "5",
                                            "--decoding-share",
                                            "25",
                                            "--decoding-allowance",
                                            "0",
                                            "--connections",
                                            "96",
                                            "--subscriptions-per-link",
                                            "3"};
    DemoHostOptions options;
    std::string error;
    ASSERT_TRUE(parseDemoHostArguments(viewsOf(texts), options, error)) << error;
    const ServerLimits server = options.toServerLimits();
    EXPECT_EQ(server.subscriptionsPerLink, 3) << "the last one given";
    EXPECT_EQ(server.subscriptionsPerAddress, 5);
    EXPECT_EQ(server.decodingSharePercent, 25);
    EXPECT_EQ(server.decodingAllowanceMs, 0);
    EXPECT_EQ(options.toTransportOptions().connectionCap, 96u) << "beside the transport's";
    EXPECT_EQ(options.toTransportOptions().linksPerAddress, TransportOptions().linksPerAddress);

    const ServerLimits defaults = DemoHostOptions().toServerLimits();
    EXPECT_EQ(defaults.subscriptionsPerLink, ServerLimits().subscriptionsPerLink)
        << "the server's defaults otherwise";
    EXPECT_EQ(defaults.decodingAllowanceMs, ServerLimits().decodingAllowanceMs);
}

TEST(DemoHostServer, ItsLimitsAreInTheUsageWithTheirDefaults) {
    const std::string usage = demoHostUsage();
    for (const char* line : {"--subscriptions-per-link N", "--subscriptions-per-address N",
                             "--decoding-share N", "--decoding-allowance N"})
        EXPECT_NE(usage.find(line), std::string::npos) << line;
    EXPECT_NE(usage.find("subscriptions one link holds (default 8)"), std::string::npos) << usage;
    EXPECT_NE(usage.find("subscriptions of all links from one address (default 32)"), std::string::npos);
    EXPECT_NE(usage.find("percent of the main thread for one address's messages (default 10)"),
              std::string::npos);
    EXPECT_NE(usage.find("ms an address may spend beyond its share (default 1000)"), std::string::npos);
}

TEST(DemoHostTransport, ExportsTheDemoWhereItListensAndAnnouncesItToo) {
    DemoHostOptions options;
    options.tcpPort = 4000;
    options.discoveryPort = 0;
    options.announce = {"127.0.0.1:49301"};
    const TransportOptions transport = options.toTransportOptions();
    EXPECT_TRUE(transport.networkEnabled);
    EXPECT_TRUE(transport.exportServers);
    EXPECT_EQ(transport.bindAddress, "127.0.0.1");
    EXPECT_EQ(transport.tcpPort, 4000);
    EXPECT_EQ(transport.discoveryPort, 0);
    EXPECT_EQ(transport.discoveryBindAddress, "0.0.0.0");
    EXPECT_EQ(transport.unicastDestinations, options.announce);

    options.listenAddress = "::1";
    EXPECT_EQ(options.toTransportOptions().discoveryBindAddress, "::");
}

} // namespace
} // namespace tz
