// The presentation manager: what discovery reports becomes items on the main thread (announced and
// withdrawn before it runs, changes, reports still queued when discovery stops), connectivity errors, the
// "Network" commands, the idle task, the report function and the parameters the views bind to.
#include "foundation/objects/core/Variant.h"
#include "framework/application/parameters/IParamFaces.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/base/Commands.h"
#include "platform/base/testing/TestNames.h"
#include "platform/system/DeviceInfo.h"
#include "platform/system/core/testing/DebugCapture.h"
#include "platform/system/packages/testing/Environment.h"
#include "platform/trunnel/TransportOptions.h"
#include "platform/trunnel/testing/LoopbackSettle.h"
#include "platform/trunnel/testing/NetworkManagerTesting.h"
#include "zadavu/discovery/testing/DiscoveryTesting.h"
#include "zadavu/protocol/NetworkReports.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

namespace tz {
namespace {

// Gives the tests short ways to read the manager's parameters and to send it commands of the
// "Network" category.
class Presentation : public test::DiscoveryFixture {
protected:
    // A missing parameter reads as empty text, the same as a parameter that holds none.
    std::string text(std::int32_t tag) const {
        String value;
        if (const IParameter* parameter = manager->findParameterByTag(tag)) parameter->getString(value);
        return value.toUTF8();
    }
    // 1 while a connectivity error is shown, 0 otherwise.
    std::int32_t errorState() const {
        return manager->findParameterByTag(NetworkPresentationManager::kErrorStateTag)->getValue().asInt();
    }
    // Returns whether the manager knows the command. With checkOnly it answers that question
    // without carrying the command out.
    bool command(const char* name, bool checkOnly = false) {
        CommandRequest request;
        request.category = NetworkPresentationManager::kNetworkCategory;
        request.name = name;
        request.checkOnly = checkOnly;
        return manager->interpretCommand(request);
    }
};

TEST_F(Presentation, ParametersPropertiesAndChildrenAreInPlace) {
    // Plain numbers, so that a renumbered constant is noticed here.
    const std::pair<std::int32_t, const char*> expected[] = {
        {1, "rescanAll"}, {2, "errorMessage"}, {3, "errorState"}, {100, "openRecent"}};
    for (const auto& [tag, name] : expected) {
        const IParameter* parameter = manager->findParameterByTag(tag);
        ASSERT_NE(parameter, nullptr) << tag;
        EXPECT_STREQ(parameter->getName().str(), name);
    }
    // The command parameters carry the category and name of the command they stand for. adoptRef
    // takes over the reference the query returned.
    const auto rescan = adoptRef(tz::queryInterface<ICommandParameter>(manager->findParameterByTag(1)));
    ASSERT_TRUE(rescan);
    EXPECT_STREQ(rescan->getCommandCategory(), "Network");
    EXPECT_STREQ(rescan->getCommandName(), "Rescan All");
    const auto recent = adoptRef(tz::queryInterface<ICommandParameter>(manager->findParameterByTag(100)));
    ASSERT_TRUE(recent);
    EXPECT_STREQ(recent->getCommandName(), "Open Recent");
    // Interface pointers to one object may have different addresses, so both sides are brought to
    // Object before they are compared.
    EXPECT_EQ(Object::castFrom(manager->getObject("NetworkList", IUnknown::iid)),
              static_cast<Object*>(&manager->getNetworkList()));
    EXPECT_NE(manager->findChildComponent(String("Cascading")), nullptr);
    EXPECT_EQ(manager->getPopupStyle().toUTF8(), "Popup");
    EXPECT_EQ(manager->getMaxOpenPanels(), -1);
    // Nothing has been discovered, reported or opened yet, so all three properties start out
    // false.
    EXPECT_FALSE(property("hasItems"));
    EXPECT_FALSE(property("hasErrors"));
    EXPECT_FALSE(property("hasRecentItem"));
}

// Unset, empty and "0" mean off; other values, "yes" as well as "1", mean on. The cases run in one
// process and go from off to on, so the variable has to be looked up again for later messages: a
// value remembered from the first case would fail the last two.
TEST_F(Presentation, ReportLinesOfTheLibraryArePrintedWithTheirPrefixOnlyWhenTheSwitchAsksForThem) {
    const struct {
        const char* switchValue; // null: unset
        const char* printed;
    } cases[] = {
        {nullptr, ""}, {"", ""}, {"0", ""}, {"1", "Trunnel:hello 7\n"}, {"yes", "Trunnel:hello 7\n"}};
    for (const auto& each : cases) {
        const test::ScopedEnvironment reports(kNetworkReportsVariable, each.switchValue);
        DebugCapture capture;
        UCReportMessage(0, "hello %d", 7);
        EXPECT_EQ(capture.output(), each.printed) << (each.switchValue ? each.switchValue : "unset");
    }
}

// Both reports are carried out in order and do not cancel each other: observers see the item come
// and go, and the list ends empty.
TEST_F(Presentation, AServiceAnnouncedAndWithdrawnBeforeTheMainThreadRunsLeavesNoItem) {
    manager->startDiscovery();
    {
        test::AnnouncedRoot server;
        ASSERT_TRUE(server.isRunning());
        server.stop();
        // Waits until both reports are in the main thread's queue. Nothing has run there yet,
        // which is the situation under test.
        trunnelWaitForReportsForTesting();
    }
    test::settleDiscovery();
    EXPECT_EQ(manager->getNetworkList().countItems(), 0);
    EXPECT_EQ(log->entries, (std::vector<std::string>{"itemAdded Studio", "propertyChanged",
                                                      "itemRemoved Studio", "propertyChanged"}));
}

// A report that was queued before the stop must not add an item after it, when nothing would be
// left to remove that item again. No itemAdded is signalled either.
TEST_F(Presentation, ReportsStillQueuedWhenDiscoveryStopsListNothing) {
    manager->startDiscovery();
    serve();
    trunnelWaitForReportsForTesting(); // the announcement waits in the main thread's queue
    manager->stopDiscovery();
    test::settleDiscovery();
    EXPECT_EQ(manager->getNetworkList().countItems(), 0);
    EXPECT_TRUE(log->entries.empty());
    EXPECT_FALSE(manager->isStarted());
}

// Both servers run before discovery starts, so the start itself has to find them and not just
// later announcements.
TEST_F(Presentation, StartingListsWhatRunsAndStoppingRemovesEveryItemAndTheIdleTask) {
    serve(test::kPanelClass, "A/3", "a");
    serve(test::kPanelClass, "B/3", "b");
    EXPECT_FALSE(manager->isIdleRegistered());
    manager->startDiscovery();
    EXPECT_TRUE(manager->isIdleRegistered());
    test::settleDiscovery();
    EXPECT_EQ(manager->getNetworkList().countItems(), 2);
    // Taken before the stop, because the list is empty afterwards and the items still have to be
    // looked at.
    const auto items = manager->getNetworkList().getItems();
    for (const auto& item : items)
        EXPECT_EQ(item->getManager(), manager.get());

    manager->stopDiscovery();
    EXPECT_FALSE(manager->isIdleRegistered());
    EXPECT_EQ(manager->getNetworkList().countItems(), 0);
    EXPECT_EQ(log->count("itemRemoved A"), 1);
    EXPECT_EQ(log->count("itemRemoved B"), 1);
    // Someone may hold an item longer than the list does. It is then marked as removed and no
    // longer points to the manager, although the manager still exists.
    for (const auto& item : items) {
        EXPECT_TRUE(item->isRemoved());
        EXPECT_EQ(item->getManager(), nullptr);
    }
    manager->stopDiscovery(); // a second stop does nothing
}

TEST_F(Presentation, AnAddedItemIsInTheListBeforeTheManagerAnnouncesIt) {
    // The same log now observes the list as well as the manager, so one sequence shows which of
    // them spoke first: "changed" is the list's signal, the two entries after it are the
    // manager's.
    manager->getNetworkList().addObserver(log.get());
    manager->startDiscovery();
    test::AnnouncedRoot& server = serve();
    test::settleDiscovery();
    manager->getNetworkList().removeObserver(log.get());
    EXPECT_EQ(log->entries, (std::vector<std::string>{"changed", "itemAdded Studio", "propertyChanged"}));
    ASSERT_NE(itemOf(server), nullptr);
    std::string ascii;
    for (const char c : ZorvGetComputerName())
        if (static_cast<unsigned char>(c) < 0x80) ascii += c;
    EXPECT_EQ(itemOf(server)->getDescription()->getHostName().toUTF8(), ascii)
        << "the computer's name in ASCII names the servers of this process";
}

TEST_F(Presentation, AChangeReportUpdatesTheHostTextAndSignalsItemChangedOnly) {
    test::AnnouncedRoot& server = serve();
    manager->startDiscovery();
    test::settleDiscovery();
    NetworkItem* item = itemOf(server);
    ASSERT_NE(item, nullptr);
    // Drops the entries of the listing, so that what follows is due to the change alone.
    log->entries.clear();

    // Renames the host for the servers of this process, which the manager hears of as a change
    // report and not as a removal and a new item.
    UCGetNetworkManager()->setLocalName("renamed-host");
    test::settleDiscovery();
    EXPECT_EQ(item->getDescription()->getHostName().toUTF8(), "renamed-host");
    String host;
    item->findParameterByTag(NetworkItem::kHostNameTag)->getString(host);
    EXPECT_EQ(host.toUTF8(), "renamed-host") << "this process: the host name alone";
    EXPECT_EQ(log->entries, std::vector<std::string>{"itemChanged Studio"});

    // No server has this id, so no item is found and nothing is signalled.
    manager->onServerChanged(server.getId() + 1000);
    EXPECT_EQ(log->entries.size(), 1u) << "a change of an unknown id does nothing";
}

// The item's description is given wrong flags by hand, then a change is reported: the manager has
// to fetch the flags from the network manager and overwrite what the item had.
TEST_F(Presentation, AChangeReportTakesTheServersFlagsAgain) {
    test::AnnouncedRoot& server = serve();
    manager->startDiscovery();
    test::settleDiscovery();
    NetworkItem* item = itemOf(server);
    ASSERT_NE(item, nullptr);
    TrunnelServerInfo info;
    ASSERT_EQ(UCGetNetworkManager()->getServerInfo(&info, server.getId()), kTrunnelOk);
    // What the network manager says now is the expected value, so the test does not depend on
    // which flags a test server has.
    const auto served = static_cast<std::int32_t>(info.flags);

    struct Case {
        const char* what;
        std::int32_t stale;
    };
    // Each stale value differs from the served one in one field, except the last. The interface
    // type is raised by one within its four bits: a served 0xF becomes 0 and does not carry into
    // bit 4. The last case shows that a report is signalled even when the flags stay as they were.
    for (const Case& c : {Case{"a demo bit the server no longer has", served | 0x4000},
                          Case{"another interface type", (served & ~0xF) | ((served + 1) & 0xF)},
                          Case{"MIDI extensions", served ^ 0x100}, Case{"unchanged", served}}) {
        SCOPED_TRACE(c.what);
        item->getDescription()->setFlags(c.stale);
        log->entries.clear();
        manager->onServerChanged(server.getId());
        EXPECT_EQ(item->getDescription()->getFlags(), served);
        Variant demo;
        ASSERT_TRUE(item->getProperty(demo, "isDemo"));
        EXPECT_EQ(demo.asBool(), (served & 0x4000) != 0);
        EXPECT_EQ(log->entries, std::vector<std::string>{"itemChanged Studio"});
    }
}

// ---- connectivity errors ---------------------------------------------------------------------------------

/** An item that writes down the codes it is given. */
class ErrorItem : public ControlPanelItem {
public:
    using ControlPanelItem::ControlPanelItem;
    // Replaces the item's own reaction to an error, so the test sees exactly which codes were
    // handed over and nothing else happens.
    void onNetworkError(std::int32_t code) override { codes.push_back(code); }
    std::vector<std::int32_t> codes;
};

struct ErrorCase {
    const char* what;
    std::int32_t code;
    const char* address;
    std::int32_t port;
    bool local;
    std::vector<std::int32_t> remoteCodes;  // codes the remote item (10.0.0.5:4000) got
    std::vector<std::int32_t> machineCodes; // codes the item on this machine (127.0.0.1:4000) got
    std::vector<std::int32_t> otherCodes;   // codes the remote item on port 5000 got
    const char* message;                    // "" when none is shown
};

const ErrorCase kErrorCases[] = {
    {"link lost of a remote host",
     1003,
     "10.0.0.5",
     4000,
     false,
     {1003},
     {},
     {},
     "Limited or no connectivity to \"Remote studio (10.0.0.5)\"."},
    {"refused by a remote host",
     1004,
     "10.0.0.5",
     4000,
     false,
     {1004},
     {},
     {},
     "Limited or no connectivity to \"Remote studio (10.0.0.5)\"."},
    {"local flag also concerns this machine without a message for it",
     1003,
     "10.0.0.5",
     4000,
     true,
     {1003},
     {1003},
     {},
     "Limited or no connectivity to \"Remote studio (10.0.0.5)\"."},
    {"local report of this machine shows no message", 1003, "127.0.0.1", 4000, true, {}, {1003}, {}, ""},
    {"another port concerns nobody", 1003, "10.0.0.5", 4001, false, {}, {}, {}, ""},
    {"another code is ignored", 1005, "10.0.0.5", 4000, true, {}, {}, {}, ""},
    {"a forgotten id: empty address and port 0", 1004, "", 0, false, {}, {}, {}, ""},
    {"the other port of the same host",
     1003,
     "10.0.0.5",
     5000,
     false,
     {},
     {},
     {1003},
     "Limited or no connectivity to \"Other\"."},
};

// Presentation is already a gtest test class, so the parameter comes from WithParamInterface;
// TestWithParam would bring in the test base a second time.
class Errors : public Presentation, public ::testing::WithParamInterface<ErrorCase> {
protected:
    // Adds the item directly, without discovery, so the test decides on address, port and context.
    // The returned pointer is borrowed from the list.
    ErrorItem* add(const char* name, std::int32_t context, const char* host, const char* address,
                   std::uint16_t port) {
        auto description = makeRef<ServerDescription>();
        description->setName(String(name));
        description->setServerContext(context);
        description->setHostName(String(host));
        description->setHostAddress(String(address));
        description->setPort(port);
        description->setUniqueId(String(name));
        auto item = makeRef<ErrorItem>(description.get());
        ErrorItem* added = item.get();
        manager->addItem(std::move(item));
        return added;
    }
};

// The three items differ in context, address or port, so each rule of the table reaches some of
// them and spares the others.
TEST_P(Errors, ShowTheConnectivityMessageAndHandTheCodeToEveryConcernedItem) {
    const ErrorCase& c = GetParam();
    ErrorItem* remote = add("Remote", 0, "studio", "10.0.0.5", 4000);
    ErrorItem* machine = add("Machine", 1, "box", "127.0.0.1", 4000);
    // No host name and the address hidden by the context: its label is its name alone.
    ErrorItem* other = add("Other", 2, "", "10.0.0.5", 5000);
    // Adding the items has already signalled propertyChanged, which would hide whether the error
    // did.
    log->entries.clear();

    manager->onErrorReported(c.code, String(c.address), c.port, c.local);
    EXPECT_EQ(remote->codes, c.remoteCodes);
    EXPECT_EQ(machine->codes, c.machineCodes);
    EXPECT_EQ(other->codes, c.otherCodes);
    EXPECT_EQ(text(NetworkPresentationManager::kErrorMessageTag), c.message);
    // Compared as a std::string, since comparing the two pointers would say nothing about the
    // text.
    const bool shown = std::string(c.message) != "";
    EXPECT_EQ(errorState(), shown ? 1 : 0);
    EXPECT_EQ(property("hasErrors"), shown);
    EXPECT_EQ(log->count("propertyChanged") > 0, shown);
}

INSTANTIATE_TEST_SUITE_P(Presentation, Errors, ::testing::ValuesIn(kErrorCases), test::CaseName());

// The error state and the message are separate: a rescan takes the error back, while the text of
// the last one stays in its parameter.
TEST_F(Presentation, RescanAllClearsTheErrorStateAndKeepsTheText) {
    auto description = makeRef<ServerDescription>();
    description->setName(String("Remote"));
    description->setHostAddress(String("10.0.0.5"));
    description->setPort(4000);
    manager->addItem(makeRef<ControlPanelItem>(description.get()));
    manager->onErrorReported(1003, String("10.0.0.5"), 4000, false);
    ASSERT_EQ(errorState(), 1);
    const std::string shown = text(NetworkPresentationManager::kErrorMessageTag);

    EXPECT_TRUE(command(NetworkPresentationManager::kRescanAllCommand, true));
    EXPECT_EQ(errorState(), 1) << "a check-only request changes nothing";
    EXPECT_TRUE(command(NetworkPresentationManager::kRescanAllCommand));
    EXPECT_EQ(errorState(), 0);
    EXPECT_FALSE(property("hasErrors"));
    EXPECT_EQ(text(NetworkPresentationManager::kErrorMessageTag), shown);
    // A known command is answered with true and an unknown one with false, so that a caller can
    // tell that nobody handled it.
    EXPECT_TRUE(command(NetworkPresentationManager::kSimulateErrorsCommand));
    EXPECT_FALSE(command("No Such Command"));
}

// Goes the whole way from the GUI's idle pass through the manager's idle task to the panel. The
// clock is a fake one, so idle time passes when the test advances it.
TEST_F(Presentation, TheIdleTaskGivesEachPanelItsIdleWork) {
    test::AnnouncedRoot& server = serve();
    manager->startDiscovery();
    test::settleDiscovery();
    ControlPanelItem* item = itemOf(server);
    ASSERT_NE(item, nullptr);
    item->open();
    test::settleDiscovery();
    ASSERT_TRUE(item->isSynchronized());
    test::TestPanel* panel = test::TestPanel::of(item->getPanel());
    const std::int32_t before = panel->idles;
    clock.advance(100);
    ZorvGetGUI().runPass();
    // Asks for more and not for exactly one more, as the number of idle calls within the pass is
    // not what is tested here.
    EXPECT_GT(panel->idles, before) << "an idle pass of the GUI reached the panel";
    item->close(true);
    manager->stopDiscovery();
    EXPECT_EQ(ZorvGetGUI().countIdleTasks(), 0) << "the task left the idle list";
}

// Follows the due time through the life of one panel. 0 means work on the next pass, kNeverDue
// means that the run loop need not wake, and any other value is a point in system ticks.
TEST_F(Presentation, TheIdleTaskIsDueOnlyWhenTheNetworkManagerOrAnItemHasWork) {
    manager->startDiscovery();
    EXPECT_EQ(manager->getNextIdleDue(), 0) << "the network manager's first step";
    // One pass takes care of the first step; with that done nothing is left to wait for.
    clock.advance(IGUI::kIdleInterval);
    ZorvGetGUI().runPass();
    EXPECT_EQ(manager->getNextIdleDue(), IIdleTask::kNeverDue) << "no item: no wake";
    test::AnnouncedRoot& server = serve();
    test::settleDiscovery();
    ControlPanelItem* item = itemOf(server);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(manager->getNextIdleDue(), IIdleTask::kNeverDue) << "an item without a panel has no idle work";
    item->open();
    test::settleDiscovery();
    ASSERT_TRUE(item->isSynchronized());
    test::TestPanel* panel = test::TestPanel::of(item->getPanel());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(manager->getNextIdleDue(), 0) << "a panel that keeps no schedule has work on every pass";
    // An absolute time, not a delay: 700 ticks after the present reading of the fake clock.
    const std::int64_t due = ZorvGetSystemTicks() + 700;
    panel->scheduledDue = due;
    EXPECT_EQ(manager->getNextIdleDue(), due) << "the panel's schedule";
    const std::int32_t idles = panel->idles;
    clock.advance(IGUI::kIdleInterval);
    ZorvGetGUI().runPass();
    // The interval has passed but the panel's time has not come, so the GUI's pass must leave the
    // panel alone.
    EXPECT_EQ(panel->idles, idles) << "no idle pass before it";
    // Added to the interval above, this takes the clock past the due time; the panel then gets one
    // call, not one for each interval it missed.
    clock.advance(700);
    ZorvGetGUI().runPass();
    EXPECT_EQ(panel->idles, idles + 1) << "the pass when it is due";
    item->close(true);
    // Closing leaves work behind even though the panel is gone. One more pass has to run before
    // the manager may sleep again.
    EXPECT_EQ(manager->getNextIdleDue(), 0) << "the link the panel let go is finished on the next step";
    clock.advance(IGUI::kIdleInterval);
    ZorvGetGUI().runPass();
    EXPECT_EQ(manager->getNextIdleDue(), IIdleTask::kNeverDue);
    manager->stopDiscovery();
}

/** A UDP socket on 127.0.0.1 that counts the datagrams it gets. */
class DatagramCounter {
public:
    // Port 0 in the zeroed address lets the system pick a free port, and getsockname then tells
    // which one it was. If any step fails, port stays 0.
    DatagramCounter() {
        socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The checks run from left to right and stop at the first failure, so bind is not tried
        // without a socket, nor is the port read without a bind.
        if (socket < 0 || ::bind(socket, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port = ntohs(address.sin_port);
    }
    ~DatagramCounter() {
        // Also closes a socket whose bind failed.
        if (socket >= 0) ::close(socket);
    }
    // A copy would close the same descriptor a second time.
    DatagramCounter(const DatagramCounter&) = delete;
    DatagramCounter& operator=(const DatagramCounter&) = delete;

    /** Whether a datagram came within timeoutMs (a safety net: the transport sends without delay). */
    bool receive(int timeoutMs) {
        pollfd entry{socket, POLLIN, 0};
        // Covers both a timeout (0) and an error (below 0).
        if (::poll(&entry, 1, timeoutMs) <= 0) return false;
        char buffer[2048];
        return ::recv(socket, buffer, sizeof buffer, 0) > 0;
    }
    /** Takes what came so far. */
    void drain() {
        // A timeout of 0 does not wait, so the loop ends as soon as the queue is empty.
        while (receive(0)) {
        }
    }
    // 0 means that the constructor failed; tests check this before they use the socket.
    std::uint16_t port = 0;

private:
    int socket = -1;
};

// Announcements must not depend on the main thread's idle task. The test lets that task go to
// sleep, moves the clock by one interval and expects a datagram nonetheless.
TEST_F(Presentation, AnnouncementsGoOutOnTimeWhileTheIdleTaskSleeps) {
    DatagramCounter listener;
    ASSERT_NE(listener.port, 0);
    TransportOptions options = test::loopbackTransportOptions();
    // Sends the announcements to the listener's own port as well, where the test can see them
    // arrive.
    options.unicastDestinations = {"127.0.0.1:" + std::to_string(listener.port)};
    options.announceIntervalMs = 1000;
    options.linkTimeoutMs = 3600000; // the clock is fake: nothing else may time out
    options.helloTimeoutMs = 3600000;
    // Set before discovery starts, so that the transport starts out with them.
    trunnelSetTransportOptions(options);
    manager->startDiscovery();
    serve();
    test::settleDiscovery();
    // Lets the first idle step go by; after it the manager has nothing due.
    clock.advance(IGUI::kIdleInterval);
    ZorvGetGUI().runPass();
    ASSERT_EQ(manager->getNextIdleDue(), IIdleTask::kNeverDue) << "the run loop does not wake for discovery";
    ASSERT_TRUE(listener.receive(10000)) << "the service is announced";
    trunnelWaitForTransportQueueForTesting(); // whatever start-up sent is out
    // Empties the socket after the transport's queue has run dry. In the other order a start-up
    // datagram could arrive late and be taken for the next announcement.
    listener.drain();

    // The transport thread announces on its own deadline (its exact timing is the transport's test).
    clock.advance(options.announceIntervalMs);
    // The ten seconds are real time, unlike the announcement interval, which runs on the fake
    // clock.
    EXPECT_TRUE(listener.receive(10000)) << "the next announcement, one interval later";
    EXPECT_EQ(manager->getNextIdleDue(), IIdleTask::kNeverDue) << "and the run loop still sleeps";
    manager->stopDiscovery();
}

// Discovery that cannot open its socket (another program holds the port, or the address is wrong) does not
// stop the services of this process from being listed; the manager says why the network is not searched.
TEST_F(Presentation, AStartWithoutDiscoveryListsThisProcessAndSaysWhy) {
    DatagramCounter holder; // binds without sharing: the port is taken
    ASSERT_NE(holder.port, 0);
    const std::string port = std::to_string(holder.port);
    // The held port is the same in both cases; the second fails on the address instead. If the
    // system picked port 40123, the first text is "UDP port 40123 is in use".
    const struct {
        const char* what;
        const char* bindAddress;
        std::string problem;
    } cases[] = {
        {"held_port", "127.0.0.1", "UDP port " + port + " is in use"},
        {"bad_address", "not-an-address", "the discovery address \"not-an-address\" is not an IP address"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TransportOptions options = test::loopbackTransportOptions();
        options.discoveryBindAddress = c.bindAddress;
        options.discoveryPort = holder.port;
        trunnelSetTransportOptions(options);
        log->entries.clear();
        manager->startDiscovery();
        // Started and searching are two states: the manager runs and keeps its idle task although
        // the network is not searched.
        EXPECT_TRUE(manager->isStarted());
        EXPECT_TRUE(manager->isIdleRegistered());
        EXPECT_FALSE(manager->isSearching());
        EXPECT_EQ(manager->getSearchProblem(), c.problem);
        // Sent by the start itself, before any server is served, so the count is not mixed with
        // that of an added item.
        EXPECT_EQ(log->count("propertyChanged"), 1) << "the views hear that the network is not searched";
        test::AnnouncedRoot& server = serve();
        test::settleDiscovery();
        EXPECT_NE(itemOf(server), nullptr) << "a service of this process is listed all the same";
        // Stopping also takes the reason back, so that it is not shown while discovery is off.
        manager->stopDiscovery();
        EXPECT_EQ(manager->getSearchProblem(), "");
        // Ends this round's server and lets its reports run, so that the next case starts with
        // none; the reference above is not valid after this.
        servers.clear();
        test::settleDiscovery();
    }
}

// Discovery is tried again while the port is held, and runs once it is free: on the idle task's retry, or
// at once on "Rescan All".
TEST_F(Presentation, DiscoveryStartsOnceItsPortIsFree) {
    // Both ways run through the same steps up to the moment the port is free, and differ just in
    // what triggers the next attempt.
    for (const bool byRescan : {false, true}) {
        SCOPED_TRACE(byRescan ? "rescan" : "retry");
        // Optional, so that the port can be freed in the middle of the round; built in place
        // because the class cannot be copied.
        std::optional<DatagramCounter> holder(std::in_place);
        ASSERT_NE(holder->port, 0);
        const std::uint16_t port = holder->port;
        TransportOptions options = test::loopbackTransportOptions();
        options.discoveryPort = port;
        trunnelSetTransportOptions(options);
        manager->startDiscovery();
        test::AnnouncedRoot& server = serve();
        test::settleDiscovery();
        manager->runIdle();
        // The fake clock has stood still since the start, so the retry is due one full delay after
        // that moment.
        const std::int64_t retry = clock.now() + NetworkPresentationManager::kSearchRetryDelay;
        EXPECT_EQ(manager->getNextIdleDue(), retry);

        clock.advance(NetworkPresentationManager::kSearchRetryDelay);
        manager->runIdle();
        EXPECT_FALSE(manager->isSearching()) << "still held";
        // A failed attempt sets the next one a full delay later. With a delay d and a start at
        // time t, attempts are due at t + d, then at t + 2d.
        EXPECT_EQ(manager->getNextIdleDue(), retry + NetworkPresentationManager::kSearchRetryDelay);

        holder.reset();
        log->entries.clear();
        if (byRescan) {
            // The clock is not moved here: a rescan does not wait for the retry time.
            EXPECT_TRUE(command(NetworkPresentationManager::kRescanAllCommand));
        } else {
            // One tick before the attempt is due. The port is already free, so just the schedule
            // holds discovery back.
            clock.advance(NetworkPresentationManager::kSearchRetryDelay - 1);
            manager->runIdle();
            EXPECT_FALSE(manager->isSearching()) << "not before its time";
            clock.advance(1);
            manager->runIdle();
        }
        EXPECT_TRUE(manager->isSearching());
        // Discovery runs on the port it was refused before and has not moved to another one.
        EXPECT_EQ(trunnelDiscoveryPort(), port);
        EXPECT_EQ(manager->getSearchProblem(), "");
        // Views are told once that the search now runs.
        EXPECT_EQ(log->count("propertyChanged"), 1);
        test::settleDiscovery();
        // The service was listed while discovery was off. Starting the search finds it again and
        // must not add a second item.
        EXPECT_EQ(manager->getNetworkList().countItems(), 1) << "the listed service stays, once";
        EXPECT_NE(itemOf(server), nullptr);
        manager->stopDiscovery();
        servers.clear();
        test::settleDiscovery();
    }
}

} // namespace
} // namespace tz
