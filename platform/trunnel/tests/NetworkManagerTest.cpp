/*
 * Drives the in-process network manager through its public calls and checks what comes out at
 * handlers, listeners, the error handler and the report function. A packet goes from send into a
 * queue and reaches its handler when the main thread calls idle or pumps the main queue. Discovery
 * and error reports come from the transport thread instead, so a test waits with
 * trunnelWaitForReportsForTesting before it reads what was recorded. Route empties the
 * process-wide manager around each test that uses it, and two tables of cases run on top of it.
 * Further down, the delivery queue is tested without the manager, and the last tests check that
 * certain calls abort off the main thread.
 */
#include "platform/trunnel/NetworkManager.h"
#include "platform/trunnel/DeliveryQueue.h"
#include "platform/trunnel/EndpointTable.h"
#include "platform/trunnel/LinkSet.h"
#include "platform/trunnel/ReportDispatcher.h"
#include "platform/trunnel/TransportThread.h"
#include "platform/trunnel/testing/PacketTesting.h"

#include "platform/base/testing/TestNames.h"
#include "platform/system/core/testing/FakeClock.h"
#include "platform/system/core/testing/Gate.h"
#include "platform/system/threads/SignalHandler.h"
#include "platform/trunnel/testing/NetworkManagerTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace tz::test {
namespace {

/** Keeps the discovery reports it gets, with the server information fetched from the reporting thread. */
class RecordingListener : public ITrunnelDiscoveryListener {
public:
    // Only "available" events fill in the name, category, flags and info. For the other kinds
    // these keep their defaults, and infoResult stays -1 to show that getServerInfo was not asked.
    struct Event {
        std::string kind;
        std::int32_t serverId = 0;
        std::string name;
        std::string category;
        bool hasClassId = false;
        std::uint32_t flags = 0;
        TrunnelServerInfo info;
        std::int32_t infoResult = -1;
        std::thread::id thread;
    };

    // Takes what it needs out of the record during the call, so the test can look at it after the
    // report has ended. getServerInfo is called from inside the report on purpose, and before add
    // takes the listener's mutex, so this lock is never held while calling into the manager.
    void serverAvailable(std::int32_t serverId, const TrunnelServiceRecord* record) override {
        Event event;
        event.kind = "available";
        event.serverId = serverId;
        event.name = record->name;
        event.category = record->category;
        event.hasClassId = record->classId != nullptr;
        event.flags = record->flags;
        event.infoResult = UCGetNetworkManager()->getServerInfo(&event.info, serverId);
        add(std::move(event));
    }
    void serverUnavailable(std::int32_t serverId) override { add(plain("unavailable", serverId)); }
    void serverChanged(std::int32_t serverId) override { add(plain("changed", serverId)); }

    // Returns a copy made under the lock, because the transport thread may add an event while the
    // test thread walks the list.
    std::vector<Event> events() {
        std::lock_guard lock(mutex);
        return list;
    }
    // Reduces each event to its kind and id, such as "available 3", so that a test can compare
    // kinds, ids, order and number of reports in one expectation.
    std::vector<std::string> summary() {
        std::vector<std::string> out;
        for (const auto& event : events())
            out.push_back(event.kind + " " + std::to_string(event.serverId));
        return out;
    }

private:
    static Event plain(const char* kind, std::int32_t serverId) {
        Event event;
        event.kind = kind;
        event.serverId = serverId;
        return event;
    }
    // The thread id is taken here, in the call that reports, so it names the reporting thread and
    // lets tests check that it is not their own.
    void add(Event event) {
        event.thread = std::this_thread::get_id();
        std::lock_guard lock(mutex);
        list.push_back(std::move(event));
    }
    std::mutex mutex;
    std::vector<Event> list;
};

/** Keeps the error records it gets, read byte-wise at the offsets receivers use. */
class RecordingErrorHandler : public ITrunnelErrorHandler {
public:
    // The fields are filled from raw offsets and not through the record's members, so a change in
    // the layout of TrunnelErrorRecord shows up as wrong values here even though everything still
    // compiles.
    struct Report {
        std::int32_t code = 0;
        std::string address;
        std::uint16_t port = 0;
        std::uint8_t local = 0;
        std::thread::id thread;
    };

    // Reads the code at byte 4, the address pointer at 8, the port at 16 and the local flag at 18;
    // an 8-byte pointer fills bytes 8 to 15 exactly, up to the port. memcpy is used because a cast
    // to the field's type would assume alignment and aliasing that raw bytes do not promise. A
    // null address is kept as "(null)", since a std::string cannot be built from a null pointer.
    void reportError(const TrunnelErrorRecord* record) override {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(record);
        Report report;
        report.code = getInt32(bytes, 4);
        const char* text = nullptr;
        std::memcpy(&text, bytes + 8, sizeof(text));
        report.address = text ? text : "(null)";
        std::memcpy(&report.port, bytes + 16, sizeof(report.port));
        report.local = bytes[18];
        report.thread = std::this_thread::get_id();
        std::lock_guard lock(mutex);
        list.push_back(report);
    }

    std::vector<Report> reports() {
        std::lock_guard lock(mutex);
        return list;
    }
    // Keeps the codes in the order of arrival and with repeats, so two lost links give two equal
    // entries.
    std::vector<std::int32_t> codes() {
        std::vector<std::int32_t> out;
        for (const auto& report : reports())
            out.push_back(report.code);
        return out;
    }

private:
    std::mutex mutex;
    std::vector<Report> list;
};

// Leaves classId unset, which is why the announcement test expects hasClassId to be false. The
// default flags 0x4103 are expected again there, both in the record and in the server information,
// so a change here must be made there too.
TrunnelServiceRecord serviceRecord(const char* name = "Demo/1.0", std::uint32_t flags = 0x4103) {
    TrunnelServiceRecord record;
    record.name = name;
    record.category = "DAW";
    record.flags = flags;
    return record;
}

/** The process-wide manager, emptied before and after each test, with its report lines captured. */
class Route {
public:
    // Resets first, so that lines caused by emptying the manager are not captured as the test's
    // own. The report function runs on whichever thread reports, hence the lock around the list,
    // and it captures this object, so a Route must stay where it was made.
    Route() {
        trunnelResetForTesting();
        UCSetReportFunction([this](const char* text) {
            std::lock_guard lock(mutex);
            lines.push_back(text);
        });
    }
    // The destructor's body runs before the members are destroyed, so a line reported during this
    // reset still finds the mutex and the list alive.
    ~Route() { trunnelResetForTesting(); }

    // A reference to the one manager of the process and not an object of its own: a second Route
    // alive at the same time would empty the manager under the first.
    INetworkManager& nm = *UCGetNetworkManager();

    // Registers the handler and returns its new id. A refused registration is recorded as a
    // failure but does not stop the test, which then goes on with id 0.
    std::int32_t client(RecordingHandler& handler) {
        std::int32_t id = 0;
        EXPECT_EQ(nm.addPacketHandler(&id, &handler), kTrunnelOk);
        return id;
    }
    // Starts a server under the given name with the default flags. The service record lives only
    // for the length of this call, so the manager has to copy what it wants to announce later.
    std::int32_t server(RecordingHandler& handler, const char* name = "Demo/1.0") {
        std::int32_t id = 0;
        const TrunnelServiceRecord record = serviceRecord(name);
        EXPECT_EQ(nm.startServer(&id, &handler, &record, 1, 0), kTrunnelOk);
        return id;
    }
    std::vector<std::string> reportLines() {
        std::lock_guard lock(mutex);
        return lines;
    }

private:
    std::mutex mutex;
    std::vector<std::string> lines;
};

// ---- The route's behaviours ----

struct RouteCase {
    const char* what;
    void (*run)(Route& route);
};

// Each entry is a lambda without captures, stored as a plain function pointer and run with a fresh
// Route. An ASSERT inside it returns from that lambda alone, which here also ends the case.
const RouteCase kRouteCases[] = {
    {"ids are positive and never reused",
     [](Route& route) {
         // Handler a leaves and registers again: an id tied to the handler, or taken from a list
         // of freed ids, would repeat and fail the greater-than checks. Clients and servers draw
         // from the same sequence, as second, a server's id, has to exceed first, a client's.
         RecordingHandler a, b, c;
         const std::int32_t first = route.client(a);
         const std::int32_t second = route.server(b);
         EXPECT_GT(first, 0);
         EXPECT_GT(second, first);
         route.nm.removePacketHandler(&a);
         route.nm.stopServer(&b);
         const std::int32_t third = route.client(a);
         EXPECT_GT(third, second) << "an id given out before is never handed out again";
         trunnelResetForTesting();
         EXPECT_GT(route.client(c), third) << "not even after a reset";
     }},
    {"one handler is registered once per kind",
     [](Route& route) {
         // Clients and servers are counted apart. The same handler may be both at once, so
         // route.server succeeds after route.client, and only the second registration of the same
         // kind is refused.
         RecordingHandler a;
         route.client(a);
         std::int32_t id = 0;
         EXPECT_EQ(route.nm.addPacketHandler(&id, &a), kTrunnelAlreadyRegistered);
         route.server(a);
         const TrunnelServiceRecord record = serviceRecord();
         EXPECT_EQ(route.nm.startServer(&id, &a, &record, 1, 0), kTrunnelAlreadyRegistered);
     }},
    {"send copies record and body before it returns",
     [](Route& route) {
         RecordingHandler a, b;
         const std::int32_t from = route.client(a);
         const std::int32_t to = route.client(b);
         std::string body = R"({"id":"Subscribe"})";
         Bytes record = makeBodyRecord(trunnelCode('J', 'M'), 32, from, to, body);
         ASSERT_EQ(route.nm.send(record.data(), 0), kTrunnelOk);
         // std::fill overwrites the characters in place, so the body keeps its address: had send
         // kept the pointer instead of the bytes, the receiver would read a row of x.
         std::fill(body.begin(), body.end(), 'x');
         // Overwrites all after the 16-byte header, which includes the body address at 16 and the
         // length at 24, and the next line changes the code in the header. The receiver must still
         // see JM, length 18 (the characters of the body) and 0 at byte 28, not 0xEE.
         std::fill(record.begin() + 16, record.end(), 0xEE);
         putInt32(record, 0, trunnelCode('K', 'A'));
         route.nm.idle();
         ASSERT_EQ(b.packets.size(), 1u);
         EXPECT_EQ(b.packets[0].code, trunnelCode('J', 'M'));
         EXPECT_EQ(b.packets[0].record.size(), 32u);
         EXPECT_EQ(b.packets[0].body, R"({"id":"Subscribe"})");
         EXPECT_EQ(getInt32(b.packets[0].record.data(), 24), 18);
         EXPECT_EQ(getInt32(b.packets[0].record.data(), 28), 0) << "bytes after the length arrive unchanged";
     }},
    {"exactly the size word bytes arrive",
     [](Route& route) {
         RecordingHandler a, b;
         const std::int32_t to = route.client(b);
         Bytes record = makeRecord(trunnelCode('P', 'V'), 152, route.client(a), to);
         // Bytes 16 to 151 each hold their own index, all different and all within one byte, so a
         // shifted, cut or partly copied record cannot compare equal.
         for (std::size_t i = 16; i < record.size(); ++i)
             record[i] = static_cast<std::uint8_t>(i);
         route.nm.send(record.data(), 0);
         route.nm.idle();
         ASSERT_EQ(b.packets.size(), 1u);
         EXPECT_EQ(b.packets[0].record, record);
     }},
    {"an empty body arrives as a null address",
     [](Route& route) {
         RecordingHandler b;
         const std::int32_t to = route.client(b);
         Bytes record = makeBodyRecord(trunnelCode('Z', 'B'), 32, to, to, "");
         ASSERT_EQ(route.nm.send(record.data(), 0), kTrunnelOk);
         route.nm.idle();
         ASSERT_EQ(b.packets.size(), 1u);
         // Starts as a non-null value, so that the null found afterwards can only have come out of
         // the delivered record.
         const void* address = reinterpret_cast<const void*>(1);
         std::memcpy(&address, b.packets[0].record.data() + 16, sizeof(address));
         EXPECT_EQ(address, nullptr);
     }},
    {"nothing is delivered inside send, only from idle on the calling thread",
     [](Route& route) {
         RecordingHandler a, b;
         const std::int32_t to = route.client(b);
         Bytes record = makeRecord(trunnelCode('K', 'A'), 16, route.client(a), to);
         route.nm.send(record.data(), 0);
         EXPECT_TRUE(b.packets.empty());
         EXPECT_EQ(trunnelQueuedPacketCountForTesting(), 1);
         route.nm.idle();
         ASSERT_EQ(b.packets.size(), 1u);
         EXPECT_EQ(b.packets[0].endpoint, to);
         EXPECT_EQ(b.packets[0].thread, std::this_thread::get_id());
         EXPECT_EQ(trunnelQueuedPacketCountForTesting(), 0);
     }},
    {"packets arrive in sending order",
     [](Route& route) {
         RecordingHandler a, b, c;
         const std::int32_t from = route.client(a);
         const std::int32_t to = route.client(b);
         const std::int32_t other = route.client(c);
         // The last four bytes of the 152-byte record, at offset 148, carry the sending number.
         // Packet 2 goes to the other handler, so b must see 0, 1, 3, 4: the order holds for one
         // receiver even with another's packet in between.
         for (std::int32_t i = 0; i < 5; ++i) {
             Bytes record = makeRecord(trunnelCode('P', 'V'), 152, from, i == 2 ? other : to);
             putInt32(record, 148, i);
             route.nm.send(record.data(), 0);
         }
         route.nm.idle();
         std::vector<std::int32_t> order;
         for (const auto& packet : b.packets)
             order.push_back(getInt32(packet.record.data(), 148));
         EXPECT_EQ(order, (std::vector<std::int32_t>{0, 1, 3, 4}));
         ASSERT_EQ(c.packets.size(), 1u);
     }},
    {"a packet sent by a handler waits for the next turn",
     [](Route& route) {
         RecordingHandler a, b;
         const std::int32_t ia = route.client(a);
         const std::int32_t ib = route.client(b);
         // Two endpoints answering each other forever must not hold the main thread inside one idle.
         a.onPacket = [&](const Received&) {
             route.nm.send(makeRecord(trunnelCode('K', 'A'), 16, ia, ib).data(), 0);
         };
         b.onPacket = [&](const Received&) {
             route.nm.send(makeRecord(trunnelCode('K', 'A'), 16, ib, ia).data(), 0);
         };
         // The first idle delivers this packet to b, whose answer to a is queued and left there.
         // The second idle delivers that answer, and a queues the next one. If packets sent during
         // a turn joined the same turn, the first idle would never return.
         route.nm.send(makeRecord(trunnelCode('K', 'A'), 16, ia, ib).data(), 0);
         route.nm.idle();
         EXPECT_EQ(b.packets.size(), 1u);
         EXPECT_TRUE(a.packets.empty());
         route.nm.idle();
         EXPECT_EQ(a.packets.size(), 1u);
         // The answer a has just sent is still queued, so the callbacks are cleared before the ids
         // they capture by reference go out of scope.
         a.onPacket = b.onPacket = nullptr;
     }},
    {"a packet for an endpoint gone before delivery is dropped with a report line",
     [](Route& route) {
         RecordingHandler a, b;
         const std::int32_t to = route.client(b);
         // The target still exists at this point, so send takes the packet. The loss is only found
         // at delivery, which is why the report line speaks of a gone endpoint.
         route.nm.send(makeRecord(trunnelCode('K', 'A'), 16, route.client(a), to).data(), 0);
         route.nm.removePacketHandler(&b);
         route.nm.idle();
         EXPECT_TRUE(b.packets.empty());
         ASSERT_EQ(route.reportLines().size(), 1u);
         EXPECT_NE(route.reportLines()[0].find("gone endpoint " + std::to_string(to)), std::string::npos);
     }},
    {"a packet for an unknown endpoint is refused with a report line",
     [](Route& route) {
         RecordingHandler a;
         const std::int32_t from = route.client(a);
         // An id that is not registered at the time of sending is refused at once: the caller gets
         // the error and nothing is queued, unlike a target that leaves between send and idle.
         EXPECT_EQ(route.nm.send(makeRecord(trunnelCode('K', 'A'), 16, from, 9999).data(), 0),
                   kTrunnelUnknownEndpoint);
         EXPECT_EQ(trunnelQueuedPacketCountForTesting(), 0);
         EXPECT_EQ(route.reportLines().size(), 1u);
     }},
    {"servers are announced and withdrawn from the transport thread",
     [](Route& route) {
         RecordingListener listener;
         route.nm.addListener(&listener);
         RecordingHandler s;
         // Set before the server starts, because a new name given while a server runs would add a
         // "changed" report to the expected list.
         route.nm.setLocalName("studio");
         const std::int32_t id = route.server(s);
         // Lets the announcement finish before the server is stopped. The listener asks for the
         // server's information during that report, and once stopServer has run the same question
         // gives kTrunnelUnknownEndpoint.
         trunnelWaitForReportsForTesting();
         route.nm.stopServer(&s);
         trunnelWaitForReportsForTesting();
         const auto events = listener.events();
         EXPECT_EQ(listener.summary(), (std::vector<std::string>{"available " + std::to_string(id),
                                                                 "unavailable " + std::to_string(id)}));
         ASSERT_EQ(events.size(), 2u);
         EXPECT_EQ(events[0].name, "Demo/1.0");
         EXPECT_EQ(events[0].category, "DAW");
         EXPECT_FALSE(events[0].hasClassId);
         EXPECT_EQ(events[0].flags, 0x4103u);
         EXPECT_EQ(events[0].infoResult, kTrunnelOk) << "getServerInfo works from the reporting thread";
         EXPECT_EQ(events[0].info.serverContext, kTrunnelInProcessContext);
         EXPECT_STREQ(events[0].info.hostName, "studio");
         EXPECT_EQ(events[0].info.flags, 0x4103u);
         for (const auto& event : events)
             EXPECT_NE(event.thread, std::this_thread::get_id());
         route.nm.removeListener(&listener);
     }},
    {"a new listener hears of the servers already running, once",
     [](Route& route) {
         RecordingHandler s1, s2;
         const std::int32_t first = route.server(s1, "One");
         // The first server starts before the listener is added and the second after it, so one is
         // reported because of addListener and the other because of startServer. Ids grow in the
         // same order, and each server must appear once.
         RecordingListener listener;
         route.nm.addListener(&listener);
         const std::int32_t second = route.server(s2, "Two");
         route.nm.addListener(&listener); // a second add keeps the one registration
         trunnelWaitForReportsForTesting();
         EXPECT_EQ(listener.summary(), (std::vector<std::string>{"available " + std::to_string(first),
                                                                 "available " + std::to_string(second)}));
         route.nm.removeListener(&listener);
     }},
    {"a new local name changes every running server",
     [](Route& route) {
         RecordingHandler s;
         const std::int32_t id = route.server(s);
         RecordingListener listener;
         route.nm.addListener(&listener);
         // Only this call differs from the name in force, so one "changed" report follows the
         // "available" one. The repeated call must add nothing to the list.
         route.nm.setLocalName("stage");
         route.nm.setLocalName("stage"); // the same name changes nothing
         trunnelWaitForReportsForTesting();
         EXPECT_EQ(listener.summary(), (std::vector<std::string>{"available " + std::to_string(id),
                                                                 "changed " + std::to_string(id)}));
         TrunnelServerInfo info;
         ASSERT_EQ(route.nm.getServerInfo(&info, id), kTrunnelOk);
         EXPECT_STREQ(info.hostName, "stage");
         route.nm.removeListener(&listener);
     }},
    {"a removed listener hears nothing more",
     [](Route& route) {
         RecordingListener listener;
         route.nm.addListener(&listener);
         route.nm.removeListener(&listener);
         RecordingHandler s;
         route.server(s);
         trunnelWaitForReportsForTesting();
         EXPECT_TRUE(listener.events().empty());
     }},
    {"subscribing to a server that is not running reports 1004",
     [](Route& route) {
         RecordingErrorHandler errors;
         route.nm.setErrorHandler(&errors);
         RecordingHandler c;
         // No server has the id 4242, and setSubscription itself returns nothing the test looks
         // at: the refusal arrives later as an error report on the transport thread. The port in
         // that report is the server id narrowed to 16 bits.
         route.nm.setSubscription(route.client(c), 4242, 0, true, false);
         trunnelWaitForReportsForTesting();
         const auto reports = errors.reports();
         ASSERT_EQ(reports.size(), 1u);
         EXPECT_EQ(reports[0].code, kTrunnelErrorRefused);
         EXPECT_EQ(reports[0].port, static_cast<std::uint16_t>(4242));
         EXPECT_EQ(reports[0].local, 1);
         EXPECT_NE(reports[0].thread, std::this_thread::get_id());
         route.nm.removeErrorHandler(&errors);
     }},
    {"stopping a server reports 1003 to each subscriber, with its address and port",
     [](Route& route) {
         RecordingErrorHandler errors;
         route.nm.setErrorHandler(&errors);
         RecordingHandler s, c1, c2, c3;
         // Three clients subscribe and the third takes its subscription back, so stopping the
         // server must give two reports and not three. In each report the port is the low 16 bits
         // of the server's id.
         const std::int32_t id = route.server(s);
         route.nm.setSubscription(route.client(c1), id, 0, true, false);
         route.nm.setSubscription(route.client(c2), id, 0, true, false);
         const std::int32_t third = route.client(c3);
         route.nm.setSubscription(third, id, 0, true, false);
         route.nm.setSubscription(third, id, 0, false, true); // unsubscribed again
         route.nm.stopServer(&s);
         trunnelWaitForReportsForTesting();
         EXPECT_EQ(errors.codes(), (std::vector<std::int32_t>{kTrunnelErrorLinkLost, kTrunnelErrorLinkLost}));
         TrunnelServerInfo info;
         EXPECT_EQ(route.nm.getServerInfo(&info, id), kTrunnelUnknownEndpoint);
         for (const auto& report : errors.reports()) {
             EXPECT_EQ(report.address, "127.0.0.1");
             EXPECT_EQ(report.port, static_cast<std::uint16_t>(id));
         }
         route.nm.removeErrorHandler(&errors);
     }},
    {"simulated errors report 1003 per active subscription",
     [](Route& route) {
         RecordingErrorHandler errors;
         route.nm.setErrorHandler(&errors);
         RecordingHandler s, c1, c2;
         const std::int32_t id = route.server(s);
         route.nm.setSubscription(route.client(c1), id, 0, true, false);
         const std::int32_t second = route.client(c2);
         route.nm.setSubscription(second, id, 0, true, false);
         route.nm.removePacketHandler(&c2); // its subscription goes with it
         // Of the two subscriptions one went away with its handler, so a single report is
         // expected. Two would mean that removing a client leaves its subscription behind.
         route.nm.simulateErrors();
         trunnelWaitForReportsForTesting();
         EXPECT_EQ(errors.codes(), (std::vector<std::int32_t>{kTrunnelErrorLinkLost}));
         route.nm.removeErrorHandler(&errors);
     }},
    {"file transfers are taken and answered 0",
     [](Route& route) {
         IFileTransferManager* transfers = UCGetFileTransferManager(&route.nm);
         ASSERT_NE(transfers, nullptr);
         // Asking twice for the same manager gives the same object, so callers need not keep the
         // pointer.
         EXPECT_EQ(transfers, UCGetFileTransferManager(&route.nm));
         const TrunnelContext context{1, 0};
         for (const char* code : {"FA", "FD", "FS"}) {
             const Bytes record = makeRecord(trunnelCode(code[0], code[1]), 16, 1, 1);
             EXPECT_EQ(transfers->handlePacket(&context, record.data()), 0) << code;
         }
         transfers->endTransfers(1, true);
         EXPECT_TRUE(route.reportLines().empty());
     }},
};

// GoogleTest finds this function by argument-dependent lookup and uses it in failure messages;
// without it, a case would be printed as raw bytes.
void PrintTo(const RouteCase& routeCase, std::ostream* out) { *out << routeCase.what; }

class RouteBehaviour : public ::testing::TestWithParam<RouteCase> {};

TEST_P(RouteBehaviour, Holds) {
    Route route;
    GetParam().run(route);
}

INSTANTIATE_TEST_SUITE_P(InProcess, RouteBehaviour, ::testing::ValuesIn(kRouteCases), CaseName());

// ---- Bad input to send ----

struct SendCase {
    const char* what;
    // The record is built by a function because the endpoint's id exists only after the handler
    // has been registered inside the test.
    std::function<Bytes(std::int32_t endpoint)> record; // empty: a null packet
    std::int32_t expected;
};

// The lower bound is the 16-byte header: a size word of 15 is refused and 16 is taken. Several
// entries state a size or length larger than the memory behind it, so send has to judge the
// numbers before it copies anything.
const SendCase kSendCases[] = {
    {"null packet", nullptr, kTrunnelInvalidArgument},
    {"size word 0", [](std::int32_t id) { return makeRecord(trunnelCode('K', 'A'), 0, id, id); },
     kTrunnelInvalidArgument},
    {"size word 15", [](std::int32_t id) { return makeRecord(trunnelCode('K', 'A'), 15, id, id); },
     kTrunnelInvalidArgument},
    {"negative size word", [](std::int32_t id) { return makeRecord(trunnelCode('K', 'A'), -16, id, id); },
     kTrunnelInvalidArgument},
    {"size word over the record limit",
     [](std::int32_t id) {
         // The buffer really holds 16 bytes and only the size word claims one more than the limit,
         // so a send that copied first would read past the end of the vector.
         Bytes record = makeRecord(trunnelCode('K', 'A'), 16, id, id);
         putInt32(record, 4, kTrunnelMaxRecordSize + 1);
         return record;
     },
     kTrunnelInvalidArgument},
    {"body over the body limit",
     [](std::int32_t id) {
         // The body has two bytes while its length field at offset 24 claims one more than the
         // limit. This gets an error of its own, kTrunnelBodyTooLarge, and not the general one for
         // bad arguments.
         Bytes record = makeBodyRecord(trunnelCode('J', 'M'), 32, id, id, "{}");
         putInt32(record, 24, static_cast<std::int32_t>(kTrunnelMaxBodySize + 1));
         return record;
     },
     kTrunnelBodyTooLarge},
    {"body length without body bytes",
     [](std::int32_t id) {
         // An empty body leaves a null address at offset 16, so a length of 10 beside it
         // contradicts the record and is refused instead of being read from null.
         Bytes record = makeBodyRecord(trunnelCode('J', 'M'), 32, id, id, "");
         putInt32(record, 24, 10);
         return record;
     },
     kTrunnelInvalidArgument},
    {"header only", [](std::int32_t id) { return makeRecord(trunnelCode('K', 'A'), 16, id, id); },
     kTrunnelOk},
    {"message record shorter than its body fields travels without a body",
     [](std::int32_t id) {
         // A size of 24 ends right after the body address at bytes 16 to 23, leaving out the
         // length at 24. Without a length there is no body to copy, so the 24 bytes travel as a
         // plain record and the send succeeds.
         Bytes record = makeBodyRecord(trunnelCode('J', 'M'), 32, id, id, "{}");
         putInt32(record, 4, 24);
         return record;
     },
     kTrunnelOk},
};

void PrintTo(const SendCase& sendCase, std::ostream* out) { *out << sendCase.what; }

class SendInput : public ::testing::TestWithParam<SendCase> {};

TEST_P(SendInput, IsRefusedOrTaken) {
    Route route;
    RecordingHandler handler;
    const std::int32_t id = route.client(handler);
    Bytes record;
    // An empty std::function throws when called, so it is tested first. The same test below turns
    // the empty entry into a null packet for send.
    if (GetParam().record) record = GetParam().record(id);
    EXPECT_EQ(route.nm.send(GetParam().record ? record.data() : nullptr, 0), GetParam().expected);
    route.nm.idle();
    EXPECT_EQ(handler.packets.size(), GetParam().expected == kTrunnelOk ? 1u : 0u);
    if (GetParam().expected != kTrunnelOk) return;
    // Compares with the size word and not with the size of the buffer, because the short message
    // record declares 24 bytes within a buffer of 32.
    const auto size = static_cast<std::size_t>(getInt32(record.data(), 4));
    EXPECT_EQ(handler.packets[0].record.size(), size);
}

INSTANTIATE_TEST_SUITE_P(Send, SendInput, ::testing::ValuesIn(kSendCases), CaseName());

// ---- Bad input to the other operations ----

TEST(PacketCodes, OnlyTheFiveCodesWithABodyCarryOne) {
    // Every two-letter code, and the same with a stray high bit: the quick test of the second letter must
    // never rule out a code with a body, nor let another pass.
    const std::int32_t withBody[] = {trunnelCode('J', 'M'), trunnelCode('U', 'B'), trunnelCode('Z', 'M'),
                                     trunnelCode('Z', 'B'), trunnelCode('B', 'O')};
    // With the three high parts this makes 3 × 65536 codes, from -65536 up to 131071. Only those
    // with a high part of 0 may match the list, so -0x10000 checks that negative codes are turned
    // down as well.
    for (std::int32_t high : {0, 0x10000, -0x10000}) {
        for (std::int32_t letters = 0; letters < 0x10000; ++letters) {
            const std::int32_t code = high + letters;
            const bool expected =
                high == 0 && std::find(std::begin(withBody), std::end(withBody), code) != std::end(withBody);
            // An ASSERT stops at the first wrong code and prints it in hexadecimal; an EXPECT
            // could fill the output with thousands of failures.
            ASSERT_EQ(trunnelCodeHasBody(code), expected) << std::hex << code;
        }
    }
}

TEST(NetworkManagerArguments, NullArgumentsAreRefusedWithoutEffect) {
    Route route;
    INetworkManager& nm = route.nm;
    RecordingHandler handler;
    const TrunnelServiceRecord record = serviceRecord();
    std::int32_t id = 0;
    EXPECT_EQ(nm.addPacketHandler(nullptr, &handler), kTrunnelInvalidArgument);
    EXPECT_EQ(nm.addPacketHandler(&id, nullptr), kTrunnelInvalidArgument);
    EXPECT_EQ(nm.startServer(&id, &handler, nullptr, 1, 0), kTrunnelInvalidArgument);
    EXPECT_EQ(nm.startServer(nullptr, &handler, &record, 1, 0), kTrunnelInvalidArgument);
    EXPECT_EQ(nm.getServerInfo(nullptr, 1), kTrunnelInvalidArgument);
    // The refused calls above were given this id to fill, and it must still be 0: an error leaves
    // the caller's variable alone.
    EXPECT_EQ(id, 0);
    // This call and the next three return nothing, so what is checked is that they come back at
    // all with a null or with a handler that was never registered.
    nm.addListener(nullptr);
    nm.setErrorHandler(nullptr);
    nm.removePacketHandler(&handler); // never registered
    nm.stopServer(&handler);
    EXPECT_EQ(nm.handlePacket(nullptr, nullptr), 0);
    EXPECT_EQ(nm.queryClient(7), 0);
    EXPECT_EQ(nm.start(0), kTrunnelOk);
    nm.stop();
}

TEST(NetworkManagerServerInfo, LongHostNamesAreCutWithoutSplittingACharacter) {
    Route route;
    // 62 ASCII bytes and then a two-byte character: the character would end at byte 64, past the zero's
    // place.
    const std::string name = std::string(62, 'h') + "\xC3\xA9" + "tail";
    route.nm.setLocalName(name.c_str());
    RecordingHandler server;
    const std::int32_t id = route.server(server);
    TrunnelServerInfo info;
    // Filling the field first makes leftovers visible: a terminator that was forgotten would show
    // up as z characters after the name.
    std::memset(info.hostName, 'z', sizeof(info.hostName));
    ASSERT_EQ(route.nm.getServerInfo(&info, id), kTrunnelOk);
    EXPECT_EQ(std::string(info.hostName), std::string(62, 'h'));
    // The two-byte character would take bytes 62 and 63, and the last byte has to stay free for
    // the zero, so the name is cut to 62 bytes. This byte was z before the call and must have been
    // overwritten.
    EXPECT_EQ(info.hostName[63], '\0');
    EXPECT_STREQ(info.hostAddress, "127.0.0.1");
    EXPECT_EQ(info.port, static_cast<std::uint16_t>(id));
}

// ---- Reports ----

TEST(NetworkManagerReports, ReportMessagesReachTheInstalledFunctionFormatted) {
    // Needs no lock, since the report function runs inside UCReportMessage on this same thread. It
    // is replaced by an empty one below, before the list it captures goes away.
    std::vector<std::string> lines;
    UCSetReportFunction([&](const char* text) { lines.push_back(text); });
    UCReportMessage(0, "server %d: %s", 7, "gone");
    UCReportMessage(0, "%s", std::string(5000, 'x').c_str()); // longer than any fixed buffer
    UCSetReportFunction({});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "server 7: gone");
    EXPECT_EQ(lines[1].size(), 5000u);
}

TEST(NetworkManagerReports, ReplacingTheFunctionWaitsForAReportInProgress) {
    // An object captured by a report function may go once the function is replaced: no other thread may
    // still be inside the old one then.
    test::Gate entered, release;
    std::mutex mutex;
    std::condition_variable changed;
    bool replaced = false;
    // Starts as true, so the test also fails if the report function never gets as far as writing
    // its answer.
    bool replacedWhileInside = true;
    // The reporter thread opens the first gate, is held at the second, and then notes whether the
    // replacement had already returned. Since replaced is set only after UCSetReportFunction comes
    // back, true would mean that the old function could be replaced while still running.
    UCSetReportFunction([&](const char*) {
        entered.open();
        release.wait();
        std::lock_guard guard(mutex);
        replacedWhileInside = replaced;
    });
    std::thread reporter([] { UCReportMessage(0, "busy"); });
    entered.wait();
    // Started only after the reporter is known to be inside the old function; started earlier, it
    // might replace the function before any report had begun, and the test would show nothing.
    std::thread replacer([&] {
        UCSetReportFunction({});
        std::lock_guard guard(mutex);
        replaced = true;
        changed.notify_all();
    });
    {
        // Long enough for an unguarded replacement to finish; a guarded one waits for the release.
        std::unique_lock guard(mutex);
        // When the replacement waits as it must, this runs into its 200 ms limit and the test goes
        // on. It returns early only when the replacement has finished too soon, and the final
        // check then fails.
        changed.wait_for(guard, std::chrono::milliseconds(200), [&] { return replaced; });
    }
    release.open();
    reporter.join();
    replacer.join();
    EXPECT_FALSE(replacedWhileInside);
}

TEST(NetworkManagerReports, PacketsDroppedByTheThousandMakeOneLineASecondWithTheirCount) {
    // Sending to a departed endpoint in a loop, or a peer doing it, must not flood the report function.
    FakeClock clock(1000);
    Route route;
    RecordingHandler a;
    const std::int32_t from = route.client(a);
    const Bytes toNobody = makeRecord(trunnelCode('P', 'V'), 16, from, 9999);
    // The first refusal at time 1000 writes a line and the other 999 are only counted. The send at
    // 1999 is still within the second and makes the count 1000. At 2000 a full second has passed,
    // so that send writes the second line, with "and 1000 more like it" added.
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(route.nm.send(toNobody.data(), 0), kTrunnelUnknownEndpoint);
    ASSERT_EQ(route.reportLines().size(), 1u);
    EXPECT_NE(route.reportLines()[0].find("unknown endpoint 9999 dropped"), std::string::npos);
    clock.set(1999);
    route.nm.send(toNobody.data(), 0);
    EXPECT_EQ(route.reportLines().size(), 1u) << "within the second";
    clock.set(2000);
    route.nm.send(toNobody.data(), 0);
    ASSERT_EQ(route.reportLines().size(), 2u);
    EXPECT_NE(route.reportLines()[1].find("and 1000 more like it"), std::string::npos)
        << route.reportLines()[1];
}

// ---- Delivery through the main thread's queue ----

TEST(NetworkManagerDelivery, PumpingTheMainQueueDeliversWhenMessagesCanBeMade) {
    Route route;
    ZorvResetSignalHandler();
    // Makes a turn for whatever message name is asked for. Without a factory the manager cannot
    // post a turn to the main queue, and the packets wait for idle.
    ZorvSetMessageFactory([](const char*) -> IMessage* { return new TurnMessage; });
    RecordingHandler a, b;
    const std::int32_t to = route.client(b);
    route.nm.send(makeRecord(trunnelCode('K', 'A'), 16, route.client(a), to).data(), 0);
    // The turn's message was made and posted during send, so the factory can go before the pump.
    // That nothing has arrived yet shows that posting does not deliver.
    ZorvSetMessageFactory({});
    EXPECT_TRUE(b.packets.empty());
    ZorvGetSignalHandler().pump();
    EXPECT_EQ(b.packets.size(), 1u);
    ZorvResetSignalHandler();
}

TEST(NetworkManagerDelivery, OneTurnWaitsInTheMainQueueWhateverTheNumberOfPackets) {
    FakeClock clock(1000); // a turn's time bound is not what this looks at: the clock stands still
    Route route;
    CountedTurns turns;
    RecordingHandler a, b;
    const std::int32_t from = route.client(a);
    const std::int32_t to = route.client(b);
    constexpr int kPackets = 500;
    for (int i = 0; i < kPackets; ++i)
        ASSERT_EQ(route.nm.send(makeRecord(trunnelCode('K', 'A'), 16, from, to).data(), 0), kTrunnelOk);
    EXPECT_EQ(turns.made(), 1) << "a turn delivers every packet queued before it";
    // The pump handles one message, and that single turn delivers all 500 packets. One message for
    // each packet would fill the main queue and return 500 here.
    EXPECT_EQ(ZorvGetSignalHandler().pump(), 1);
    EXPECT_EQ(b.packets.size(), static_cast<std::size_t>(kPackets));
}

TEST(NetworkManagerDelivery, APacketSentDuringATurnGetsTheNextTurn) {
    Route route;
    CountedTurns turns;
    RecordingHandler a, b;
    const std::int32_t from = route.client(a);
    const std::int32_t to = route.client(b);
    // The answer is sent while the first turn is running, so the turn already made cannot count
    // for it and a second one has to be posted. The code check keeps b from answering anything but
    // a KA, and a sends nothing back, so the exchange ends after two turns.
    b.onPacket = [&](const Received& packet) {
        if (packet.code == trunnelCode('K', 'A'))
            route.nm.send(makeRecord(trunnelCode('R', 'E'), 16, to, from).data(), 0);
    };
    route.nm.send(makeRecord(trunnelCode('K', 'A'), 16, from, to).data(), 0);
    ZorvGetSignalHandler().pump();
    ASSERT_EQ(b.packets.size(), 1u);
    EXPECT_TRUE(a.packets.empty()) << "sent from a handler, it waits for the next turn";
    ZorvGetSignalHandler().pump();
    EXPECT_EQ(a.packets.size(), 1u);
    EXPECT_EQ(turns.made(), 2);
    b.onPacket = nullptr;
}

TEST(NetworkManagerDelivery, ATurnDroppedUnrunLetsTheNextOneBePosted) {
    Route route;
    CountedTurns turns;
    RecordingHandler a, b;
    const std::int32_t from = route.client(a);
    const std::int32_t to = route.client(b);
    route.nm.send(makeRecord(trunnelCode('K', 'A'), 16, from, to).data(), 0);
    // The message is gone but its packet still sits in the delivery queue. If the queue went on
    // believing that a turn was waiting, the next send would post none and both packets would be
    // stuck. Instead a new turn is posted, and it delivers the two together.
    ZorvResetSignalHandler(); // the waiting turn is released without running
    route.nm.send(makeRecord(trunnelCode('K', 'A'), 16, from, to).data(), 0);
    ZorvGetSignalHandler().pump();
    EXPECT_EQ(b.packets.size(), 2u);
}

TEST(NetworkManagerDelivery, ATurnEndsAfterFiftyMillisecondsAndLeavesTheRestForTheNext) {
    // However much is queued, the main thread gets back to its loop (and to a request to end the
    // program) within a bounded time.
    FakeClock clock(1000);
    Route route;
    RecordingHandler a, slow;
    const std::int32_t from = route.client(a);
    const std::int32_t to = route.client(slow);
    // Each delivery moves the clock by 30 ms. After the first, 30 ms have passed and the turn goes
    // on; after the second it is 60, past the limit of 50, so the third packet waits. A running
    // delivery is never cut short, so a turn can exceed the limit by the length of its last one.
    slow.onPacket = [&](const Received&) { clock.advance(30); };
    for (int i = 0; i < 10; ++i)
        route.nm.send(makeRecord(trunnelCode('K', 'A'), 16, from, to).data(), 0);
    route.nm.idle();
    EXPECT_EQ(slow.packets.size(), 2u) << "the turn ended once 50 ms had passed";
    EXPECT_EQ(trunnelQueuedPacketCountForTesting(), 8);
    // Four more turns of two packets each take the remaining eight, so a turn that ran out of time
    // loses nothing.
    for (int turn = 0; turn < 4; ++turn)
        route.nm.idle();
    EXPECT_EQ(slow.packets.size(), 10u);
    slow.onPacket = nullptr;
}

// ---- Removal while the transport thread calls ----

class BlockingListener : public ITrunnelDiscoveryListener {
public:
    // Holds the transport thread inside the report until the test opens the second gate. finished
    // is set last, so it is true only when the call is about to return.
    void serverAvailable(std::int32_t, const TrunnelServiceRecord*) override {
        entered.open();
        release.wait();
        finished = true;
    }
    void serverUnavailable(std::int32_t) override {}
    void serverChanged(std::int32_t) override {}

    Gate entered;
    Gate release;
    std::atomic<bool> finished{false};
};

TEST(NetworkManagerListeners, RemovingAListenerWaitsForItsRunningCall) {
    Route route;
    auto listener = std::make_unique<BlockingListener>();
    route.nm.addListener(listener.get());
    RecordingHandler server;
    route.server(server);
    // Removal must begin while the transport thread is inside the listener, so the test waits for
    // the call to be entered before it goes on.
    listener->entered.wait();
    // The gate is opened from another thread because removeListener blocks this one until the call
    // ends. Should the opener be quicker than the removal, the call may simply be over already,
    // and finished is true either way.
    std::thread opener([&] { listener->release.open(); });
    route.nm.removeListener(listener.get());
    // Had removal not waited, the listener could be freed here while the transport thread is inside it.
    EXPECT_TRUE(listener->finished);
    opener.join();
    listener.reset();
    // The listener has been freed by now, so a report still on its way to it would be caught here
    // touching freed memory, before the test ends.
    trunnelWaitForReportsForTesting();
}

TEST(NetworkManagerListeners, RemovingAPacketHandlerWaitsForItsDeliveryInProgress) {
    // The main thread delivers to a handler that holds; another thread removes the handler meanwhile. Its
    // owner may free it once removal returns, so removal must not return while the delivery runs. Also when
    // the handler was delivered to just before (found again without the table's lock), and for a server,
    // which stopping removes.
    struct Case {
        const char* what;
        bool deliveredBefore;
        bool server;
    };
    const Case cases[] = {
        {"first delivery", false, false},
        {"delivered to before", true, false},
        {"server stopped, first delivery", false, true},
        {"server stopped, delivered to before", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool deliveredBefore = c.deliveredBefore;
        Route route;
        RecordingHandler sender;
        RecordingHandler holding;
        const std::int32_t from = route.client(sender);
        const std::int32_t to = c.server ? route.server(holding) : route.client(holding);
        if (deliveredBefore) {
            // The first delivery runs before onPacket is set, so it returns at once. It makes this
            // handler the one delivered to last, which is the state the "delivered to before"
            // cases want.
            ASSERT_EQ(route.nm.send(makeRecord(trunnelCode('K', 'B'), 16, from, to).data(), 0), kTrunnelOk);
            route.nm.idle();
        }
        Gate entered;
        std::mutex mutex;
        std::condition_variable changed;
        bool removed = false;
        // Starts as true so that a delivery that never happens fails the test. Only the callback
        // clears it, and the callback runs on this thread inside idle, so reading it later needs
        // no lock.
        bool removedWhileInside = true;
        holding.onPacket = [&](const Received&) {
            entered.open();
            // Long enough for an unguarded removal to finish; a guarded one waits for this call to end.
            std::unique_lock guard(mutex);
            // The wait gives up the mutex, so the remover can record its return if removal does
            // not block. With a removal that waits, the 200 ms run out, removed is still false,
            // and only then can the remover go on.
            changed.wait_for(guard, std::chrono::milliseconds(200), [&] { return removed; });
            removedWhileInside = removed;
        };
        std::thread remover([&] {
            entered.wait();
            if (c.server)
                route.nm.stopServer(&holding);
            else
                route.nm.removePacketHandler(&holding);
            std::lock_guard guard(mutex);
            removed = true;
            changed.notify_all();
        });
        ASSERT_EQ(route.nm.send(makeRecord(trunnelCode('K', 'A'), 16, from, to).data(), 0), kTrunnelOk);
        route.nm.idle();
        // Joined before the checks and before the handler goes out of scope, since the remover
        // still uses the handler and the locals it captured.
        remover.join();
        EXPECT_FALSE(removedWhileInside);
        // The packet under test counts once, and the earlier delivery, where there was one, makes
        // it two. Removal takes nothing away from a delivery that has already begun.
        EXPECT_EQ(holding.packets.size(), deliveredBefore ? 2u : 1u);
    }
}

TEST(NetworkManagerListeners, AHandlerMayRemoveItselfDuringItsDelivery) {
    Route route;
    RecordingHandler sender;
    RecordingHandler leaving;
    const std::int32_t from = route.client(sender);
    const std::int32_t to = route.client(leaving);
    leaving.onPacket = [&](const Received&) { route.nm.removePacketHandler(&leaving); };
    route.nm.send(makeRecord(trunnelCode('K', 'A'), 16, from, to).data(), 0);
    // Both packets are queued while the handler is still registered and are meant for the same
    // turn, so the removal during the first has to take effect between two deliveries of that
    // turn.
    route.nm.send(makeRecord(trunnelCode('K', 'A'), 16, from, to).data(), 0);
    route.nm.idle(); // returns: the removal does not wait for the delivery it is called from
    EXPECT_EQ(leaving.packets.size(), 1u) << "the second packet finds its target gone";
}

// The handler delivered to last is found again without the table's lock while the table has not changed:
// a removal, on the main thread or another, or a new endpoint under the target's id, is seen by the very
// next delivery.
TEST(NetworkManagerListeners, APacketQueuedBeforeItsHandlerWasRemovedFindsItGone) {
    struct Case {
        const char* what;
        bool otherThread;
        bool serverTarget;
    };
    const Case cases[] = {
        {"client removed on the main thread", false, false},
        {"client removed on another thread", true, false},
        {"server stopped on the main thread", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Route route;
        RecordingHandler sender;
        RecordingHandler target;
        const std::int32_t from = route.client(sender);
        const std::int32_t to = c.serverTarget ? route.server(target) : route.client(target);
        // This delivery makes the target the handler found last. The KB packet below is then
        // queued while the target still exists, so its removal is noticed at delivery and not at
        // send.
        ASSERT_EQ(route.nm.send(makeRecord(trunnelCode('K', 'A'), 16, from, to).data(), 0), kTrunnelOk);
        route.nm.idle();
        ASSERT_EQ(target.packets.size(), 1u);
        ASSERT_EQ(route.nm.send(makeRecord(trunnelCode('K', 'B'), 16, from, to).data(), 0), kTrunnelOk);
        const auto remove = [&] {
            if (c.serverTarget)
                route.nm.stopServer(&target);
            else
                route.nm.removePacketHandler(&target);
        };
        // The thread is joined at once, so the removal is complete before idle runs. The case is
        // about a change made on another thread being seen, not about a race between the two.
        if (c.otherThread)
            std::thread(remove).join();
        else
            remove();
        route.nm.idle();
        EXPECT_EQ(target.packets.size(), 1u) << "delivered to a removed handler";
        // A later endpoint is delivered to as well: the one found last is no longer taken for the target.
        RecordingHandler next;
        // Registered only after the removal, under a new id, so finding it needs a fresh look at
        // the table after the failed delivery just before.
        const std::int32_t nextId = route.client(next);
        ASSERT_EQ(route.nm.send(makeRecord(trunnelCode('K', 'C'), 16, from, nextId).data(), 0), kTrunnelOk);
        route.nm.idle();
        EXPECT_EQ(next.packets.size(), 1u);
    }
}

// ---- The delivery queue on its own ----

/** Takes the next packet's target, or -1 when none is queued. */
std::int32_t takeTarget(trunnel::DeliveryQueue& queue) {
    // The largest possible budget, so that take stops only when the queue is empty and never
    // because the budget is used up.
    std::size_t budget = std::numeric_limits<std::size_t>::max();
    trunnel::QueuedPacket packet;
    std::vector<std::shared_ptr<trunnel::TcpLink>> resumed;
    // As -1 stands for an empty queue, tests that use this helper must give their packets targets
    // of 0 or more.
    return queue.take(budget, packet, resumed) ? packet.target : -1;
}

TEST(DeliveryQueue, EachSourceKeepsItsPacketsThoughTheQueuesOfGoneSourcesAreSweptOrCleared) {
    trunnel::DeliveryQueue queue([] {});
    // The from pointer serves only to tell sources apart and is not read through here, so the
    // addresses of unrelated ints are enough.
    const auto push = [&](const void* from, std::int32_t target) {
        trunnel::QueuedPacket packet;
        packet.from = from;
        packet.target = target;
        queue.push(std::move(packet));
    };
    // Many sources, each emptied in turn: their queues are swept away together now and then, each time
    // right after the source that queued last, which then queues again.
    int sources[200] = {};
    // Each source queues, is emptied, and queues again at once. If a sweep removed its queue while
    // the delivery queue still remembered it as the last one used, the second packet would go into
    // a queue that is gone, and 1000 + i would not come back.
    for (std::int32_t i = 0; i < 200; ++i) {
        push(&sources[i], i);
        ASSERT_EQ(takeTarget(queue), i);
        push(&sources[i], 1000 + i);
        ASSERT_EQ(queue.size(), 1u);
        ASSERT_EQ(takeTarget(queue), 1000 + i);
    }
    push(&sources[0], 1);
    // Clearing drops packet 1 together with the queue of its source. The same source then queues
    // 2, which must come out as the only packet, with nothing left from before.
    queue.clear();
    push(&sources[0], 2);
    EXPECT_EQ(takeTarget(queue), 2);
    EXPECT_EQ(takeTarget(queue), -1);
}

// The peer addresses take turns, and the links of one address take the turns of their address in turn: a
// link of another address waits behind one packet of an address that floods over eight links, not eight.
TEST(DeliveryQueue, AddressesTakeTurnsAndTheLinksOfOneTakeTheTurnsOfTheirAddress) {
    trunnel::DeliveryQueue queue([] {});
    int links[9] = {};
    for (std::int32_t round = 0; round < 2; ++round)
        for (std::int32_t i = 0; i < 8; ++i) {
            trunnel::QueuedPacket packet;
            packet.from = &links[i];
            // The tens give the link and the last digit the round, so 31 is the second packet of
            // link 3. All sixteen are queued before the other address sends its one.
            packet.target = 10 * i + round;
            queue.push(std::move(packet), "10.0.0.1");
        }
    trunnel::QueuedPacket other;
    other.from = &links[8];
    other.target = 999;
    queue.push(std::move(other), "10.0.0.2");
    std::vector<std::int32_t> taken;
    // Targets begin at 0, so the loop has to run while they are 0 or more and ends on the -1 of an
    // empty queue.
    for (std::int32_t target; (target = takeTarget(queue)) >= 0;)
        taken.push_back(target);
    // The first address gives 0 and the turn passes to the second, which gives 999 and is then
    // empty. From there on the first address has every turn and its links rotate: 10, 20 and so on
    // up to 70, then 1, 11 and the rest of the second round.
    EXPECT_EQ(taken,
              (std::vector<std::int32_t>{0, 999, 10, 20, 30, 40, 50, 60, 70, 1, 11, 21, 31, 41, 51, 61, 71}));
}

// ---- The main thread's side, and what other threads do against it ----

// Turns posted from many threads against the turn's run and the release of its message on the main thread:
// no post is lost (a lost one leaves packets queued with no turn to come), so every packet pushed is taken.
TEST(DeliveryQueueStress, EveryPacketPushedFromManyThreadsIsTakenByATurn) {
    CountedTurns turns;
    // A plain counter is enough: turns run inside pump on this thread, so the pushing threads
    // never touch it.
    std::size_t taken = 0;
    trunnel::DeliveryQueue* queueOfTurn = nullptr;
    // The turn has to name the queue it belongs to, which does not exist while its constructor's
    // argument is being written. The pointer fills the gap and is set before any thread can post a
    // turn.
    trunnel::DeliveryQueue queue([&] {
        while (takeTarget(*queueOfTurn) >= 0)
            ++taken;
    });
    queueOfTurn = &queue;
    constexpr int kThreads = 4;
    constexpr int kPushes = 20000;
    std::vector<std::thread> pushers;
    for (int t = 0; t < kThreads; ++t)
        pushers.emplace_back([&queue, t] {
            for (int i = 0; i < kPushes; ++i) {
                trunnel::QueuedPacket packet;
                packet.target = t;
                queue.push(std::move(packet));
                // Posted after every push and from every thread, so that many posts meet a turn
                // that is waiting, running or just being released.
                queue.postTurn();
            }
        });
    constexpr std::size_t kAll = std::size_t{kThreads} * kPushes;
    // A lost turn would leave the loop waiting for packets that no turn will take. The deadline
    // turns that hang into a failed count.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool pushed = false;
    while (taken < kAll && std::chrono::steady_clock::now() < deadline) {
        ZorvGetSignalHandler().pump();
        // Once a first turn has taken something, the pushers are waited for. This thread does not
        // pump meanwhile, so what they still push stays queued for the turns of later rounds.
        if (!pushed && taken > 0) {
            for (std::thread& pusher : pushers)
                pusher.join();
            pushed = true;
        }
    }
    // Reached when the deadline passed without a single packet taken. The threads must be joined
    // even then, because destroying a joinable std::thread ends the program.
    if (!pushed)
        for (std::thread& pusher : pushers)
            pusher.join();
    // One more pump runs a turn that is still waiting, so that its packets are counted before the
    // comparison.
    ZorvGetSignalHandler().pump();
    EXPECT_EQ(taken, kAll) << "a turn was lost";
}

/** The objects of the route whose main-thread faces are checked, made on the calling thread. */
struct RouteParts final : trunnel::ILinkOwner {
    // This and the next two only complete the interface that LinkSet asks of its owner; they do
    // nothing with what they are given.
    bool linkFrame(trunnel::TcpLink&, const std::uint8_t*, std::uint32_t) override { return true; }
    void linkClosed(trunnel::TcpLink&, const std::string&, bool) override {}
    void linkReading(trunnel::TcpLink&) override {}

    // Members are built in the order of their declaration and each is handed the ones before it:
    // reports takes thread, links takes both, and table takes reports and links. Reordering them
    // would pass on references to objects not yet built.
    trunnel::TransportThread thread{[] { return trunnel::TransportThread::kNoDeadline; }};
    trunnel::ReportDispatcher reports{thread};
    trunnel::LinkSet links{thread, reports, *this, [](const std::shared_ptr<trunnel::TcpLink>&) {}};
    trunnel::EndpointTable table{reports, links};
    trunnel::DeliveryQueue queue{[] {}};
};

#if defined(TZ_THREAD_CHECKS) && TZ_THREAD_CHECKS
/** A face of the route that belongs to the main thread. */
struct MainThreadFace {
    // Serves three times: as the name of the test, as the start of the abort message the test
    // looks for, and as the label of the call. It must therefore match the name in that message
    // and be a valid test name.
    const char* what;
    void (*call)(RouteParts& parts);
};

const MainThreadFace kMainThreadFaces[] = {
    {"hereBlock", [](RouteParts& parts) { (void)parts.queue.hereBlock(16); }},
    {"beginHere",
     [](RouteParts& parts) {
         std::size_t budget = 1;
         (void)parts.queue.beginHere(budget);
     }},
    {"postTurnHere", [](RouteParts& parts) { parts.queue.postTurnHere(); }},
    {"collectWaitDescriptors",
     [](RouteParts& parts) {
         // The arguments in this table only need to be good enough to make the call, as the thread
         // check is expected to end the process.
         std::vector<pollfd> descriptors;
         parts.links.collectWaitDescriptors(descriptors);
     }},
    {"lendAgain",
     [](RouteParts& parts) {
         WaitRead read;
         (void)parts.links.lendAgain(&read, 1);
     }},
    {"waitEnded", [](RouteParts& parts) { parts.links.waitEnded(); }},
    {"deliver", [](RouteParts& parts) { parts.table.deliver(trunnel::Delivery{1}); }},
};

class RouteThreadDeathTest : public ::testing::TestWithParam<MainThreadFace> {};

TEST_P(RouteThreadDeathTest, AbortsOffTheMainThread) {
    // In this style GoogleTest starts the test program afresh for the child process instead of
    // carrying on from a plain fork, which matters because other threads may exist by then.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const MainThreadFace face = GetParam();
    RouteParts parts;
    // The parts are made on the test's own thread and the call comes from a new one, which makes
    // it a call off the main thread. The join keeps the child process there until the abort;
    // should the call return normally, the statement ends and the death test fails.
    EXPECT_DEATH(std::thread([&] { face.call(parts); }).join(),
                 std::string(face.what) + " called off the main thread");
}

INSTANTIATE_TEST_SUITE_P(Route, RouteThreadDeathTest, ::testing::ValuesIn(kMainThreadFaces),
                         [](const ::testing::TestParamInfo<MainThreadFace>& info) {
                             // The names in the table are plain identifiers and all different, as
                             // GoogleTest demands of the names of parameterised tests.
                             return info.param.what;
                         });
#endif

} // namespace
} // namespace tz::test
