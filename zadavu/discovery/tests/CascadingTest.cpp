// Cascaded devices: "QuerySlave" to each cascadable device, "UpdateSlave" naming its master, the masters
// kept in the slaves' items, the slaves waiting for a master listed later, and the packet handler's
// registration from the first cascadable item to the last.
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Variant.h"
#include "platform/base/testing/TestNames.h"
#include "zadavu/discovery/testing/DiscoveryTesting.h"
#include "zadavu/protocol/MessageAttributes.h"
#include "zadavu/protocol/PacketHeader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tz {
namespace {

/** A device: an endpoint that hears "QuerySlave" and answers "UpdateSlave"; listed through a description
    of its own endpoint id, as discovery would report it. */
struct Device {
    // The endpoint's id is the device's server id: list() reports it, the lookups and remove() use
    // it, and an answer is sent from this endpoint.
    test::TestClient endpoint;
    // Together with classId this is how another device's answer names this one as its master, so
    // both must match what list() reported.
    std::string persistentId;
    std::string classId;
};

// Tests play both sides: list() and remove() call the manager's discovery callbacks directly,
// while queries and answers travel as packets between the device endpoints and the handler's
// registration.
class Cascading : public test::DiscoveryFixture {
protected:
    // The base SetUp must run first because it creates the manager. The class attribute is set
    // before any device is listed, and only on kPanelClass, so kSecondPanelClass serves as the
    // class that is not cascadable.
    void SetUp() override {
        DiscoveryFixture::SetUp();
        classes.setAttribute(test::kPanelClass, PanelClasses::kCascadable, Variant(1));
        manager->startDiscovery();
        ASSERT_TRUE(manager->isStarted());
        test::settleDiscovery();
    }
    ControlPanelManager::CascadingHandler& handler() { return manager->getCascadingHandler(); }

    /** A device listed by a discovery report (its item comes on the main thread at once). */
    ControlPanelItem* list(Device& device, const char* name) {
        // The item is looked up right after the report, with no messages pumped in between, so it
        // has to exist by the time onServerAvailable returns. The result is a plain pointer, and
        // the tests use it only while the device is listed.
        auto description = makeRef<ServerDescription>();
        description->setServerId(device.endpoint.getId());
        description->setName(String(name));
        description->setPersistentId(String(device.persistentId.c_str()));
        description->setClassId(test::classUid(device.classId.c_str()));
        description->setServerContext(1);
        description->setUniqueId(String(name));
        manager->onServerAvailable(description.get());
        return ControlPanelItem::castFrom(itemAt(device)->asUnknown());
    }
    NetworkItem* itemAt(Device& device) {
        return manager->getNetworkList().findItem(device.endpoint.getId());
    }
    Device& device(const char* persistentId, const char* classId = test::kPanelClass) {
        // Each device is held through a unique_ptr because tests keep several Device references at
        // once, and these must stay valid when the vector grows.
        devices.push_back(std::make_unique<Device>());
        devices.back()->persistentId = persistentId;
        devices.back()->classId = classId;
        return *devices.back();
    }
    /** The device answers which master it is chained behind. */
    void answer(Device& slave, const char* masterClass, const char* masterPersistentId,
                std::int32_t encoding = PacketCode::kJsonMessage) {
        // The message goes to the handler's registration, so at least one cascadable device has to
        // be listed first; until then the registration is 0. Settling afterwards lets callers
        // check the outcome immediately.
        auto message = test::TestClient::makeMessage(ControlPanelManager::CascadingHandler::kUpdateSlave);
        Attributes::setString(*message, "classId", String(masterClass));
        Attributes::setString(*message, "persistentId", String(masterPersistentId));
        ASSERT_TRUE(slave.endpoint.sendMessage(*message, handler().getRegistration(), encoding));
        test::settleDiscovery();
    }
    std::int32_t queries(Device& target) {
        // Packets still queued are delivered first. The received list is not emptied here, so the
        // count is a running total: a device asked on listing and once more later gives 2.
        test::deliverPackets();
        std::int32_t found = 0;
        for (const test::ReceivedPacket& packet : target.endpoint.getReceived())
            if (packet.name == ControlPanelManager::CascadingHandler::kQuerySlave) ++found;
        return found;
    }
    void remove(Device& gone) {
        // Only the item is withdrawn. The Device stays in devices, so a test can list the same one
        // again.
        manager->onServerUnavailable(gone.endpoint.getId());
        test::settleDiscovery();
    }

    // Kept until the fixture is destroyed, which is after TearDown has stopped the manager and
    // reset the transport.
    std::vector<std::unique_ptr<Device>> devices;
};

TEST_F(Cascading, QuerySlaveIsAPlainJsonMessageFromTheRegistrationToTheDevice) {
    Device& a = device("a");
    // Zero stands for no registration, since nothing has been listed yet.
    EXPECT_EQ(handler().getRegistration(), 0);
    ASSERT_NE(list(a, "A"), nullptr);
    const std::int32_t registration = handler().getRegistration();
    EXPECT_NE(registration, 0) << "registered with the first cascadable item";
    ASSERT_EQ(queries(a), 1);
    const test::ReceivedPacket& packet = a.endpoint.getReceived().front();
    EXPECT_EQ(packet.code(), PacketCode::kJsonMessage);
    EXPECT_EQ(packet.header.senderId, registration);
    EXPECT_EQ(packet.header.targetId, a.endpoint.getId());
    ASSERT_TRUE(packet.message);
    EXPECT_EQ(packet.message->countAttributes(), 1) << "no keys but the message's name";
}

// The registration depends on how many cascadable items are listed: none with only Plain, one with
// A, two with B, back to one when A goes, and none when B goes.
TEST_F(Cascading, TheRegistrationLastsFromTheFirstCascadableItemToTheLastOrTheStop) {
    Device& a = device("a");
    Device& b = device("b");
    Device& plain = device("p", test::kSecondPanelClass);
    list(plain, "Plain");
    EXPECT_EQ(handler().getRegistration(), 0) << "an item that is not cascadable registers nothing";
    EXPECT_EQ(queries(plain), 0);
    list(a, "A");
    const std::int32_t registration = handler().getRegistration();
    list(b, "B");
    EXPECT_EQ(handler().getRegistration(), registration);
    remove(a);
    EXPECT_EQ(handler().getRegistration(), registration);
    remove(b);
    EXPECT_EQ(handler().getRegistration(), 0) << "removed with the last cascadable item";
    list(a, "A");
    // Listing after the last removal registers anew; the test does not require the same number as
    // before.
    EXPECT_NE(handler().getRegistration(), 0);
    manager->stopDiscovery();
    EXPECT_EQ(handler().getRegistration(), 0) << "removed at stop";
    EXPECT_EQ(handler().countCascadable(), 0);
}

TEST_F(Cascading, AMasterListedLaterIsFoundWhenItComes) {
    Device& slave = device("slave");
    Device& master = device("master");
    ControlPanelItem* slaveItem = list(slave, "Slave");
    ASSERT_EQ(queries(slave), 1);
    // No listed device has this persistent id yet, so the slave gets no master and is counted as
    // pending.
    answer(slave, test::kPanelClass, "master");
    EXPECT_EQ(slaveItem->getMaster(), nullptr);
    EXPECT_EQ(handler().countPending(), 1);

    // Listing the master takes the slave off pending and sends it a second query. The link itself
    // is checked only after the slave has answered again.
    ControlPanelItem* masterItem = list(master, "Master");
    EXPECT_EQ(queries(slave), 2) << "the waiting slave is asked again";
    EXPECT_EQ(handler().countPending(), 0);
    // Cleared so that the counts below cover the second answer alone and not the listing before
    // it.
    log->entries.clear();
    answer(slave, test::kPanelClass, "master");
    EXPECT_EQ(slaveItem->getMaster(), masterItem);
    // ManagerLog writes the message id, then a space and the first argument when that is an item
    // or a string, hence the two words here.
    EXPECT_EQ(log->count("propertyChanged hasVisibleItems"), 1);
    EXPECT_EQ(log->count("filterChanged"), 1);
}

TEST_F(Cascading, RemovingAMasterClearsTheMasterOfEachOfItsSlaves) {
    Device& master = device("master");
    Device& first = device("first");
    Device& second = device("second");
    ControlPanelItem* masterItem = list(master, "Master");
    ControlPanelItem* firstItem = list(first, "First");
    ControlPanelItem* secondItem = list(second, "Second");
    answer(first, test::kPanelClass, "master");
    answer(second, test::kPanelClass, "master");
    ASSERT_EQ(firstItem->getMaster(), masterItem);
    ASSERT_EQ(secondItem->getMaster(), masterItem);
    log->entries.clear();

    remove(master);
    EXPECT_EQ(firstItem->getMaster(), nullptr);
    EXPECT_EQ(secondItem->getMaster(), nullptr);
    // Signals are not merged: two slaves losing one master give two of each.
    EXPECT_EQ(log->count("filterChanged"), 2) << "once per slave";
    EXPECT_EQ(log->count("propertyChanged hasVisibleItems"), 2);
}

struct AnswerCase {
    const char* what;
    const char* masterClass;
    const char* masterPersistentId; // "self" names the slave itself
    // Every row starts with the slave linked to "m". True means the tested answer must signal no
    // filterChanged, false that it signals exactly one.
    bool keepsOldMaster;            // the slave had master "m" before
    bool endsWithMaster;
    // Slaves waiting after the answer. An empty persistent id drops the master and leaves 0, while
    // a master that cannot be found drops it and leaves 1.
    std::int32_t pending;
};

// For example, the "nobody" row starts linked to "m"; the answer names an unlisted device, so the
// old master is dropped with one filterChanged and the slave waits, giving pending 1.
const AnswerCase kAnswerCases[] = {
    {"empty persistentId clears the master", test::kPanelClass, "", false, false, 0},
    {"self as master changes nothing", test::kPanelClass, "self", true, true, 0},
    {"malformed class id names no master and waits", "{not-a-uid}", "m", false, false, 1},
    {"null class id names no master and waits", "{00000000-0000-0000-0000-000000000000}", "m", false, false,
     1},
    {"another class names no master and waits", test::kSecondPanelClass, "m", false, false, 1},
    {"a device not listed yet waits", test::kPanelClass, "nobody", false, false, 1},
    {"the same master again changes nothing", test::kPanelClass, "m", true, true, 0},
};

// WithParamInterface adds only the parameter. The fixture already derives from testing::Test, and
// TestWithParam would bring in a second such base.
class SlaveAnswer : public Cascading, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(SlaveAnswer, IsTakenAsStated) {
    const AnswerCase& c = GetParam();
    Device& master = device("m");
    Device& slave = device("s");
    ControlPanelItem* masterItem = list(master, "Master");
    ControlPanelItem* slaveItem = list(slave, "Slave");
    answer(slave, test::kPanelClass, "m");
    ASSERT_EQ(slaveItem->getMaster(), masterItem);
    // The first link signals filterChanged too, so the log is emptied to count only what the
    // tested answer causes.
    log->entries.clear();

    // "self" becomes "s", the slave's own persistent id, and that row also uses the slave's own
    // class, so the pair names the slave exactly.
    answer(slave, c.masterClass, std::string(c.masterPersistentId) == "self" ? "s" : c.masterPersistentId);
    EXPECT_EQ(slaveItem->getMaster(), c.endsWithMaster ? masterItem : nullptr);
    EXPECT_EQ(handler().countPending(), c.pending);
    EXPECT_EQ(log->count("filterChanged"), c.keepsOldMaster ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Cascading, SlaveAnswer, ::testing::ValuesIn(kAnswerCases), test::CaseName());

struct EncodingCase {
    const char* what;
    std::int32_t encoding;
};

const EncodingCase kEncodingCases[] = {
    {"JSON", PacketCode::kJsonMessage},
    {"compressed JSON", PacketCode::kZippedJsonMessage},
    {"UBJSON", PacketCode::kUBJsonMessage},
    {"compressed UBJSON", PacketCode::kZippedUBJsonMessage},
};

class SlaveEncoding : public Cascading, public ::testing::WithParamInterface<EncodingCase> {};

// The master is listed before the answer, so the link must come at once; an answer that could not
// be decoded would leave the slave without a master.
TEST_P(SlaveEncoding, IsAccepted) {
    Device& master = device("m");
    Device& slave = device("s");
    ControlPanelItem* masterItem = list(master, "Master");
    ControlPanelItem* slaveItem = list(slave, "Slave");
    answer(slave, test::kPanelClass, "m", GetParam().encoding);
    EXPECT_EQ(slaveItem->getMaster(), masterItem);
}

INSTANTIATE_TEST_SUITE_P(Cascading, SlaveEncoding, ::testing::ValuesIn(kEncodingCases), test::CaseName());

TEST_F(Cascading, AnAnswerFromADeviceThatIsNotListedIsIgnored) {
    Device& master = device("m");
    Device& stranger = device("x");
    // Needed although the master takes no further part: its listing creates the registration to
    // which the stranger's answer is sent.
    list(master, "Master");
    log->entries.clear();
    answer(stranger, test::kPanelClass, "m");
    // A listed slave naming an unknown master would wait; an unlisted sender must neither wait nor
    // cause a signal, even though the master it names is listed.
    EXPECT_EQ(handler().countPending(), 0);
    EXPECT_TRUE(log->entries.empty());
}

TEST_F(Cascading, AWaitingSlaveThatGoesLeavesPendingAndStopEmptiesBothLists) {
    Device& slave = device("s");
    Device& other = device("o");
    list(slave, "Slave");
    answer(slave, test::kPanelClass, "later");
    ASSERT_EQ(handler().countPending(), 1);
    remove(slave);
    EXPECT_EQ(handler().countPending(), 0) << "a removed item leaves pending too";

    list(slave, "Slave");
    answer(slave, test::kPanelClass, "later");
    list(other, "Other");
    // Listing another device may have the waiting slave asked again, as a master's listing does.
    // Answering once more leaves it waiting in either case, and it must still count once.
    answer(slave, test::kPanelClass, "later");
    ASSERT_EQ(handler().countPending(), 1);
    // At this point one slave is pending and two items are cascadable, so both counts have
    // something to lose.
    manager->stopDiscovery();
    EXPECT_EQ(handler().countPending(), 0);
    EXPECT_EQ(handler().countCascadable(), 0);
}

TEST_F(Cascading, AnOpenedSlaveAcquiresItsMastersPanel) {
    Device& master = device("m");
    Device& slave = device("s");
    ControlPanelItem* masterItem = list(master, "Master");
    ControlPanelItem* slaveItem = list(slave, "Slave");
    answer(slave, test::kPanelClass, "m");
    ASSERT_EQ(slaveItem->getMaster(), masterItem);

    slaveItem->connectPanel();
    test::settleDiscovery();
    ASSERT_NE(masterItem->getPanel(), nullptr) << "the master connects its panel first";
    // The panel comes from the test's own class registry, so it can be read as a TestPanel; any
    // other kind of panel would give null here.
    test::TestPanel* panel = test::TestPanel::of(slaveItem->getPanel());
    ASSERT_NE(panel, nullptr);
    // Comparing the whole list shows that setMaster was called exactly once, with the master's
    // panel and with no null before it.
    EXPECT_EQ(panel->masters, std::vector<IControlPanel*>{masterItem->getPanel()});

    // The slave's panel is still open here, so the loss of the master has to reach it as a further
    // setMaster call with null.
    remove(master);
    EXPECT_EQ(panel->masters.back(), nullptr) << "a slave whose master goes is told it has none";
    slaveItem->close(false);
}

} // namespace
} // namespace tz
