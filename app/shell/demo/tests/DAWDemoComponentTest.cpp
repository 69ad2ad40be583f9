// The demo host served on the in-process route to a raw client: what a subscriber receives, byte for byte,
// the transport, the selection, the meters on the fake clock and the lyrics text.
#include "app/shell/demo/DAWDemoComponent.h"

#include "app/show/MusicInputComponent.h"
#include "app/show/TimeEntry.h"
#include "app/show/TimePacket.h"
#include "foundation/objects/attributes/Attributes.h"
#include "framework/application/components/Component.h"
#include "framework/application/components/ParamContainer.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/base/testing/TestNames.h"
#include "platform/system/core/testing/FakeClock.h"
#include "platform/trunnel/NetworkManager.h"
#include "platform/trunnel/testing/NetworkManagerTesting.h"
#include "zadavu/builder/ZadavuStartUp.h"
#include "zadavu/builder/testing/BuilderTesting.h"
#include "zadavu/protocol/MessageAttributes.h"
#include "zadavu/protocol/MeterPacket.h"
#include "zadavu/protocol/PacketHeader.h"
#include "zadavu/protocol/ParameterPackets.h"
#include "zadavu/server/ServerComponent.h"
#include "zadavu/server/testing/TestClient.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace tz {
namespace {

/** A raw client that also keeps the body of each 'BO' record it receives (the record's body address is
    valid only during the delivery). */
class DemoClient : public test::TestClient {
public:
    // In order of arrival. A subscriber gets the marker, section and lyric lists in that order, so
    // the cases read them as bodies[0], [1] and [2].
    std::vector<std::vector<std::uint8_t>> bodies;

    // Copies the body first and then hands the record to the base class, which keeps the packet's
    // own bytes. For a 'BO' record those are just 40 bytes and do not include the list itself, so
    // the copy made here is what the cases compare.
    std::int32_t handlePacket(const TrunnelContext* context, const void* packet) override {
        PacketHeader header;
        // The call brings no length, so the fixed-size header is read first; its size field then
        // bounds the read of the whole record.
        if (PacketHeader::read(packet, PacketHeader::kSize, header) &&
            header.code == PacketCode::kApplicationBO) {
            EventListRecord record;
            if (EventListRecord::read(packet, static_cast<std::size_t>(header.size), record)) {
                const auto* body = static_cast<const std::uint8_t*>(record.body);
                bodies.emplace_back(body, body + record.bodyLength);
            }
        }
        return TestClient::handlePacket(context, packet);
    }
};

// Writes the low byte first whatever the machine's own order: putLE(out, 0x4D42, 4) appends 42 4D
// 00 00. A size above 8 would shift a 64-bit value by 64 or more, which C++ leaves undefined.
void putLE(std::vector<std::uint8_t>& out, std::uint64_t value, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
// With withZero the range runs one byte further and takes in the literal's own terminator: "End"
// gives four bytes, the last of them 0. Without it a four-letter kind such as "Mark" takes exactly
// four.
void putText(std::vector<std::uint8_t>& out, const char* text, bool withZero) {
    out.insert(out.end(), text, text + std::strlen(text) + (withZero ? 1 : 0));
}
void putDouble(std::vector<std::uint8_t>& out, double value) {
    // The bit pattern is copied into an integer so that putLE can order its bytes; writing the
    // double's memory directly would tie the expected bytes to the machine.
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    putLE(out, bits, 8);
}

/** The nested list under name, or null. */
Attributes* nested(const Attributes* list, const char* name) {
    // Null in gives null out, so calls can be nested along a path and a missing step anywhere
    // shows up as one null at the end. The pointer returned is a plain one; the cases use it while
    // the client still holds the received message.
    if (!list) return nullptr;
    Variant value;
    if (!list->getAttribute(value, name) || !value.isObject()) return nullptr;
    return unknown_cast<Attributes>(value.asUnknown());
}

// Keeps the list's order, so comparing the result with a vector checks the order too. A null list
// gives no names, the same answer as an empty one.
std::vector<std::string> namesOf(const Attributes* list) {
    std::vector<std::string> names;
    if (list)
        for (std::int32_t i = 0; i < list->countAttributes(); ++i)
            names.emplace_back(list->nameAt(i));
    return names;
}

/** A demo as it was built, as far as a case can change it: every parameter's value, the position, the play
    state and the meter records. */
struct DemoStart {
    // Plain pointers into the demo's tree, so a start is of use just for the demo it was taken
    // from and travels with it from case to case. Parents come before their children, in the order
    // collect walks them.
    std::vector<std::pair<IParameter*, Variant>> values;
    double position = 0;
    // Compared by putBack but not restored: a demo whose position changed its format is given up.
    std::int32_t positionFormat = 0;
    std::int64_t playOffset = 0;
    std::int64_t nextMeterTime = 0;
    std::vector<std::array<double, 4>> ramps; ///< state, target, rate and last time of each meter record
    /** Components whose contents are not built: a case that builds one leaves values no start holds, so its
        demo is not put back. */
    std::int64_t waiting = 0;

    // To be taken from a freshly built demo, before initialize and before a client can change
    // anything, since whatever it reads here becomes the state that later cases start from.
    static DemoStart of(DAWDemoComponent& demo) {
        DemoStart start;
        collect(demo, start.values);
        start.position = demo.getPosition().getValue();
        start.positionFormat = demo.getPosition().getFormat();
        start.playOffset = demo.getPlayOffset();
        start.nextMeterTime = demo.getNextMeterTime();
        start.ramps = rampsOf(demo);
        start.waiting = test::countWaitingComponents(demo);
        return start;
    }

    /** Puts a terminated demo back to this start: its clients leave as an unsubscribing client does, the
        position rewinds through the transport's own button, the play offset comes back as a start from zero
        at tick zero sets it, and the values are set again. False when the demo cannot be put back: it plays,
        or moved its meter time or its meter records. */
    bool putBack(DAWDemoComponent& demo, FakeClock& clock) const {
        // Takes the first client until the table is empty. The loop ends because each unsubscribe
        // removes its client from the table; walking by index instead would skip entries as the
        // table shrinks.
        while (demo.getClientTable().countClients() > 0) {
            MessageAttributes leave("Unsubscribe");
            leave.setArguments(Variant(demo.getClientTable().getClient(0)->clientId), Variant());
            demo.unsubscribe(leave);
        }
        // The rewind and the start below lead back to position 0 and play offset 0, where a new demo is.
        if (position != 0 || playOffset != 0) return false;
        // collect leaves out the contents of waiting components. If a case had one built, its
        // parameters would have no recorded value to return to, so a different count rules the
        // demo out.
        if (test::countWaitingComponents(demo) != waiting) return false;
        // These are refused and not repaired. The meter records are compared with exact equality,
        // which is enough here, because a record that no pass has touched still holds the same
        // bits.
        if (demo.isPlaying() || demo.getNextMeterTime() != nextMeterTime || rampsOf(demo) != ramps ||
            demo.getClientTable().getLastTimeoutCheck() != 0 ||
            demo.getPosition().getFormat() != positionFormat)
            return false;
        // Clients may also sit in groups, so an empty table is not enough: a group that still has
        // a member keeps the demo from being used again.
        for (const ServerClientGroup& group : demo.getClientTable().getGroups())
            if (!group.empty()) return false;
        // Must come before the play offset is repaired below, because the start used there has to
        // begin at position 0.
        if (demo.getPosition().getValue() != position) {
            Component* transport = demo.lookupComponent(String("transport"));
            IParameter* rewind =
                transport ? transport->findParameterByTag(DAWDemoComponent::kReturnToZero) : nullptr;
            if (!rewind) return false;
            // The second argument is true here, unlike where values are set quietly: the demo has
            // to hear of the press for the position to move. Whether it did is checked just after,
            // since the demo is already terminated at this point.
            rewind->setValue(Variant(std::int32_t{1}), true);
            if (demo.getPosition().getValue() != position) return false;
        }
        // The play offset can't be set from outside, so it is brought back by a start and stop
        // with the clock at 0 and the position at 0. The case's own time is then restored, and the
        // result is checked before the demo is accepted.
        if (demo.getPlayOffset() != playOffset) {
            const std::int64_t now = clock.now();
            clock.set(0);
            demo.setPlaying(true);
            demo.setPlaying(false);
            clock.set(now);
            if (demo.getPlayOffset() != playOffset) return false;
        }
        // Comes last, because the rewind and the start and stop above work on the transport and
        // could leave its buttons changed. The values are set with false so that putting back a
        // button doesn't drive the transport again, and those that already match are left alone.
        for (const auto& [parameter, value] : values)
            if (!(parameter->getValue() == value)) parameter->setValue(value, false);
        return true;
    }

private:
    // Takes a component's own parameters and then goes down into its children. A null parameter
    // and a child that is not a Component are passed over.
    static void collect(const Component& component, std::vector<std::pair<IParameter*, Variant>>& values) {
        if (component.hasDeferredContents()) return; // see waiting
        const ParamContainer& params = component.getParams();
        for (std::int32_t i = 0; i < params.parameterCount(); ++i)
            if (IParameter* parameter = params.parameterAt(i))
                values.emplace_back(parameter, parameter->getValue());
        for (std::int32_t i = 0; i < component.countChildren(); ++i)
            if (const auto* child = dynamic_cast<const Component*>(component.getChild(i)))
                collect(*child, values);
    }
    // State and last time are widened to double so that a record becomes one plain array, and all
    // sixteen can be compared with a single ==.
    static std::vector<std::array<double, 4>> rampsOf(DAWDemoComponent& demo) {
        std::vector<std::array<double, 4>> ramps;
        for (std::int32_t i = 0; i < DAWDemoComponent::kChannelCount; ++i) {
            const ParamRamp& ramp = demo.getMeter(i);
            ramps.push_back({static_cast<double>(ramp.getState()), ramp.getTarget(), ramp.getRate(),
                             static_cast<double>(ramp.getLastTime())});
        }
        return ramps;
    }
};

/** A demo host serving on the in-process route, with a fake clock and a seeded random source that counts
    its calls. Building the demo's tree from the whole host model is nearly all of a case's time, so a demo
    a case leaves behind is put back as it was built and serves the next case; after a case that leaves it
    where it cannot be put back (it played on, or dropped the demo), the next case builds a new one. */
class DemoHost : public ::testing::Test {
public:
    /** The demo kept for the next case, and its start. */
    struct Kept {
        // Null while no demo is kept; SetUp goes by this alone, so start means nothing without it.
        ObjectRef<DAWDemoComponent> demo;
        DemoStart start;
    };
    // Static, so it is shared by the suites that derive from this fixture as well: a demo left by
    // a transport case can serve a scrub case.
    static Kept kept;

protected:
    // Runs for this suite and again for every suite derived from it, so the registration has to
    // bear being repeated.
    static void SetUpTestSuite() { registerZadavuFormats(); }

    void SetUp() override {
        trunnelResetForTesting();
        // The reference is moved out, which leaves the slot empty while the case runs. It is
        // filled again just when TearDown could put the demo back, so a case that spoils its demo
        // has nothing to pass on.
        if (kept.demo) {
            demo = std::move(kept.demo);
            start = std::move(kept.start);
        } else {
            // At the fake clock's start, as every case's demo is built.
            demo = makeRef<DAWDemoComponent>();
            ASSERT_TRUE(demo->isBuilt());
            // Read before the random source is set and before initialize runs, so that the start
            // holds what the constructor left and nothing that serving added.
            start = DemoStart::of(*demo);
        }
        // The lambda holds this fixture's address, while the demo may outlive the fixture;
        // TearDown therefore replaces it before the demo is kept. The constant 42 makes the levels
        // the same in every run.
        demo->setRandomSource([this] {
            ++randomCalls;
            return 42;
        });
        // The result is of no use as a check, since initialize answers 0 even when serving failed.
        // A server id other than 0 is the sign that the demo really serves.
        demo->initialize(nullptr);
        ASSERT_NE(demo->getServerId(), 0);
    }
    // The order matters: the demo is terminated first, then loses the lambda that points into this
    // fixture, and is put back after that, because putBack expects a terminated demo. A case that
    // dropped its demo leaves null here and skips all of it. The network is reset last, when no
    // demo serves any more.
    void TearDown() override {
        if (demo) {
            demo->terminate();
            demo->setRandomSource({});
            if (start.putBack(*demo, clock)) kept = {std::move(demo), std::move(start)};
        }
        demo.reset();
        trunnelResetForTesting();
    }

    /** Subscribes client and delivers everything (the subscription and its answers). */
    void subscribe(DemoClient& client, const test::Subscription& subscription = {}) {
        // A failed ASSERT returns from this helper and not from the case, which runs on; the
        // checks after the call then fail as well.
        ASSERT_TRUE(client.subscribe(demo->getServerId(), subscription));
        test::deliverPackets();
    }
    Component* component(const char* path) const { return demo->lookupComponent(String(path)); }
    // Null when the path names no component or the component has no such tag. The cases that use
    // the result directly rely on both being there.
    IParameter* param(const char* path, std::int32_t tag) const {
        Component* owner = component(path);
        return owner ? owner->findParameterByTag(tag) : nullptr;
    }
    // A missing parameter answers -1. The values compared with are 0 or more, so a wrong path or
    // tag fails the check instead of passing for an unset button.
    std::int32_t intValue(const char* path, std::int32_t tag) const {
        IParameter* parameter = param(path, tag);
        return parameter ? parameter->getValue().asInt() : -1;
    }
    /** The time records the client received, read. */
    static std::vector<TimePacket> timeRecords(const DemoClient& client) {
        // A 'TC' record that can't be read is left out, so a count of the result is a count of
        // well-formed records, in the order they came.
        std::vector<TimePacket> records;
        for (const test::ReceivedPacket& packet : client.getReceived()) {
            TimePacket record;
            if (packet.code() == PacketCode::kTime &&
                TimePacket::read(packet.bytes.data(), packet.bytes.size(), record))
                records.push_back(record);
        }
        return records;
    }

    // Declared before demo, so it is destroyed after it: members go in reverse order, and a demo
    // that is still held never sees its clock gone.
    FakeClock clock;
    ObjectRef<DAWDemoComponent> demo;
    DemoStart start;
    std::int32_t randomCalls = 0;
};

DemoHost::Kept DemoHost::kept;

/** The kept demo goes before the program's end, while the network library is still up. */
class DropKeptDemo : public ::testing::Environment {
public:
    // Google Test runs this after the last case but before static objects are destroyed. Left to
    // the static destructor, a kept demo would go at a point where the order against other
    // libraries is not fixed.
    void TearDown() override { DemoHost::kept = {}; }
};
// The variable exists so that the environment is registered during static initialisation, before
// the cases run. Google Test takes ownership of the object, so nothing here deletes it.
[[maybe_unused]] ::testing::Environment* const dropKeptDemo =
    ::testing::AddGlobalTestEnvironment(new DropKeptDemo);

// ---- serving --------------------------------------------------------------------------------------------

/** What discovery's listeners hear of the demo (on the transport thread). */
class HeardService : public ITrunnelDiscoveryListener {
public:
    // Called on the transport thread while the case reads the fields on its own, hence the lock.
    // The texts are copied out of the record, and a null text becomes "<null>" so that the case
    // can tell it from an empty one.
    void serverAvailable(std::int32_t serverId, const TrunnelServiceRecord* record) override {
        const std::lock_guard lock(mutex);
        id = serverId;
        name = record->name ? record->name : "<null>";
        category = record->category ? record->category : "<null>";
        classId = record->classId ? record->classId : "<null>";
        persistentId = record->persistentId ? record->persistentId : "<null>";
        flags = record->flags;
    }
    void serverUnavailable(std::int32_t serverId) override {
        const std::lock_guard lock(mutex);
        // Other services may come and go too; the mark is set just for the one whose id was heard.
        if (serverId == id) gone = true;
    }
    void serverChanged(std::int32_t) override {}

    std::mutex mutex;
    std::int32_t id = 0;
    std::string name, category, classId, persistentId;
    // Starts at a value the demo does not announce, so that reading 0 later proves the record was
    // really delivered.
    std::uint32_t flags = 99;
    bool gone = false;
};

TEST_F(DemoHost, AnnouncesTheDemoServiceInProcessAndIdlesEveryFiftyMilliseconds) {
    HeardService heard;
    // The demo has been serving since SetUp, so this also shows that a listener added late is
    // still told of a service that is already there.
    UCGetNetworkManager()->addListener(&heard);
    // Reports arrive on the transport thread. Without the wait the fields could be read before the
    // call that fills them.
    trunnelWaitForReportsForTesting();
    {
        // The lock is confined to this block. Held any longer, it would stop serverUnavailable on
        // the transport thread, and the wait after terminate could not finish.
        const std::lock_guard lock(heard.mutex);
        EXPECT_EQ(heard.id, demo->getServerId());
        EXPECT_EQ(heard.name, "Tessaro/8.0.0.0 (Demo Mode)");
        EXPECT_EQ(heard.category, "DAW");
        EXPECT_EQ(heard.classId, "<null>");
        EXPECT_EQ(heard.persistentId, "<null>");
        EXPECT_EQ(heard.flags, 0u);
    }
    TrunnelServerInfo info;
    ASSERT_EQ(UCGetNetworkManager()->getServerInfo(&info, demo->getServerId()), kTrunnelOk);
    EXPECT_EQ(info.serverContext, kTrunnelInProcessContext);
    EXPECT_TRUE(demo->getIdleClient().isRegistered());
    EXPECT_EQ(demo->getIdleClient().getPeriod(), 50);
    EXPECT_TRUE(demo->getIdleClient().isRepeating());

    demo->terminate();
    trunnelWaitForReportsForTesting();
    EXPECT_FALSE(demo->getIdleClient().isRegistered());
    EXPECT_EQ(demo->getServerId(), 0);
    {
        const std::lock_guard lock(heard.mutex);
        EXPECT_TRUE(heard.gone) << "the service is withdrawn";
    }
    // The manager holds the listener's address, and heard is a local object: it has to be taken
    // off the list before the case returns.
    UCGetNetworkManager()->removeListener(&heard);
    // This case terminated the demo itself. Dropping it keeps TearDown from doing so a second
    // time, at the price that the next case builds a new one.
    demo.reset();
}

// ---- subscription ---------------------------------------------------------------------------------------

TEST_F(DemoHost, SendsSynchronizeThenTheStartPositionAndTheThreeListsBeforeTheReply) {
    DemoClient client;
    subscribe(client);
    // One 'Synchronize' in the client's encoding, one 'TC', three 'BO' and the reply. The reply
    // comes last, so a client that has it already holds the position and all the lists.
    EXPECT_EQ(client.codes(), (std::vector<std::string>{"ZM", "TC", "BO", "BO", "BO", "JM"}));
    EXPECT_EQ(client.messageNames(), (std::vector<std::string>{"Synchronize", "SubscriptionReply"}));

    // The start position: seconds 0:0:0.0 and bar 1, beat 1, sixteenth 1, tick 0, each with flags byte 1.
    std::vector<std::uint8_t> time;
    // Written by hand so that the case doesn't depend on TimePacket, whose mistakes it would
    // otherwise repeat. The record is 16 bytes of header, 8 of kind and count, and four entries of
    // 16: 16 + 8 + 64 = 88.
    putLE(time, 0x5443, 4);
    putLE(time, 88, 4);
    putLE(time, static_cast<std::uint32_t>(demo->getServerId()), 4);
    putLE(time, static_cast<std::uint32_t>(client.getId()), 4);
    putLE(time, 0, 4); // kind 0
    putLE(time, 2, 4); // two entries
    // Little-endian, so the first byte is the format, 0, and the second the flags, 1. The entry's
    // other eight bytes hold the four 16-bit fields.
    putLE(time, 0x0100, 8);
    putLE(time, 0, 8); // format 0, flags 1, fields 0
    // Format 2 with the same flags byte: the position in bars. Its fields start at 1 and not at 0,
    // except for the tick.
    putLE(time, 0x0102, 8);
    for (const std::uint16_t field : {1, 1, 1, 0})
        putLE(time, field, 2);
    // Two entries end at byte 56. The two unused ones must be there as zeros, since the record has
    // a fixed size.
    time.resize(88, 0);
    ASSERT_GE(client.getReceived().size(), 2u);
    EXPECT_EQ(client.getReceived()[1].bytes, time);

    // The records of the three lists: 'BO', 40 bytes, ids, subkind 'EvDL'.
    for (std::size_t i = 2; i < 5; ++i) {
        // The packets at 2, 3 and 4 are the 'BO' records. Their size is 40 whatever the list's
        // length, because the body is reached by address and is not part of the record.
        const test::ReceivedPacket& packet = client.getReceived()[i];
        EXPECT_EQ(packet.header.size, 40);
        EXPECT_EQ(packet.header.senderId, demo->getServerId());
        EXPECT_EQ(packet.header.targetId, client.getId());
        ASSERT_EQ(packet.bytes.size(), 40u);
        EXPECT_EQ(std::vector<std::uint8_t>(packet.bytes.begin() + 32, packet.bytes.begin() + 36),
                  (std::vector<std::uint8_t>{'L', 'D', 'v', 'E'}))
            << "the subkind 'EvDL' is a little-endian number";
    }

    // The marker list's body, written out here by hand.
    std::vector<std::uint8_t> markers;
    // The list's head takes 14 bytes: two for the first number, four for the kind, four zeros and
    // four for the count of entries.
    putLE(markers, 1, 2);
    putText(markers, "Mark", false);
    putLE(markers, 0, 4);
    putLE(markers, 4, 4);
    struct Marker {
        const char* kind;
        double time;
        const char* name;
    };
    for (const Marker& marker : {Marker{"MSta", 0, "Start"}, Marker{"Mark", 120, "#2"},
                                 Marker{"Mark", 240, "#3"}, Marker{"MEnd", 300, "End"}}) {
        // Here a kind is written as text in reading order, unlike the subkind above. An entry is
        // 28 bytes plus its name and a zero, so "Start" takes 34 and "#2" takes 31. A marker has
        // no length, so its time is written twice, as start and as end.
        putText(markers, marker.kind, false);
        putLE(markers, 0, 4);
        putLE(markers, 0, 4);
        putDouble(markers, marker.time);
        putDouble(markers, marker.time);
        putText(markers, marker.name, true);
    }
    ASSERT_EQ(client.bodies.size(), 3u);
    EXPECT_EQ(client.bodies[0], markers);

    // Read back through EventDataBlock, since the marker list has already fixed the byte layout;
    // what matters here are the values.
    TimeEntryList sections;
    ASSERT_EQ(EventDataBlock::read(client.bodies[1].data(), client.bodies[1].size(), sections),
              EventDataBlock::Result::ok);
    EXPECT_EQ(sections.kind, TimeListKind::kArrangerSections);
    ASSERT_EQ(sections.count(), 4);
    const std::uint32_t colors[] = {0xFF8A6B32, 0xFF88816C, 0xFF8A7930, 0xFF2F5213};
    // Five bounds for four sections: each section ends where the next one starts. The third,
    // "Chorus", runs from bounds[2] to bounds[3], 180 to 220 s.
    const double bounds[] = {0, 60, 180, 220, 280};
    const char* names[] = {"Intro", "Verse", "Chorus", "Verse"};
    for (std::int32_t i = 0; i < 4; ++i) {
        const TimeEntry& entry = sections.at(i);
        EXPECT_EQ(entry.kind, TimeListKind::kArrangerSections);
        EXPECT_EQ(entry.color, colors[i]);
        EXPECT_EQ(entry.start, bounds[i]);
        EXPECT_EQ(entry.end, bounds[i + 1]);
        EXPECT_EQ(entry.getName(), names[i]);
    }

    // Synchronize goes in each client's own encoding; the rest is the same.
    DemoClient plain;
    // The first client is still subscribed, so this also shows that a newcomer gets its own full
    // set of start records.
    test::Subscription jsonText;
    jsonText.encoding = PacketCode::kJsonMessage;
    subscribe(plain, jsonText);
    EXPECT_EQ(plain.codes(), (std::vector<std::string>{"JM", "TC", "BO", "BO", "BO", "JM"}));
    // The bodies are equal byte for byte: the client's message encoding has no influence on the
    // lists.
    EXPECT_EQ(plain.bodies, client.bodies);

    TimeEntryList lyrics;
    ASSERT_EQ(EventDataBlock::read(client.bodies[2].data(), client.bodies[2].size(), lyrics),
              EventDataBlock::Result::ok);
    EXPECT_EQ(lyrics.kind, TimeListKind::kLyrics);
    // The text comes from a resource that may be edited, so the case checks the form of the
    // entries and not the words: at least two lines, 4 s apart, none of them empty.
    ASSERT_GE(lyrics.count(), 2);
    for (std::int32_t i = 0; i < lyrics.count(); ++i) {
        EXPECT_EQ(lyrics.at(i).kind, TimeListKind::kLyrics);
        EXPECT_EQ(lyrics.at(i).start, 4.0 * i);
        EXPECT_FALSE(lyrics.at(i).getName().empty());
    }
}

TEST_F(DemoHost, SynchronizeHoldsSixteenChannelsAndTheMainChannelWithoutTheirChildren) {
    DemoClient client;
    subscribe(client);
    const test::ReceivedPacket* sync = client.findMessage("Synchronize");
    ASSERT_NE(sync, nullptr);
    ASSERT_TRUE(sync->message);
    // Goes down one level of the message at a time: the root's children, the mixer in them, and
    // then the mixer's own children, which are the channel groups. If a level is missing, groups
    // is null and the check below stops the case.
    Attributes* mixer = nested(nested(sync->message.get(), "children"), "mixer");
    Attributes* groups = nested(mixer, "children");
    ASSERT_NE(groups, nullptr);

    std::vector<std::string> sixteen;
    for (std::int32_t n = 1; n <= 16; ++n)
        sixteen.push_back("ch" + std::to_string(n));
    // Compared as a whole vector, so a channel too many, one missing or one out of order fails
    // alike.
    EXPECT_EQ(namesOf(nested(nested(groups, "channel"), "children")), sixteen);
    EXPECT_EQ(namesOf(nested(nested(groups, "main"), "children")), std::vector<std::string>{"ch1"});
    EXPECT_TRUE(namesOf(nested(nested(groups, "input"), "children")).empty());
    EXPECT_TRUE(namesOf(nested(nested(groups, "sub"), "children")).empty());

    // The channel itself has to be there before its missing child list means anything, hence the
    // ASSERT ahead of the EXPECT.
    for (const std::string& name : sixteen) {
        Attributes* channel = nested(nested(nested(groups, "channel"), "children"), name.c_str());
        ASSERT_NE(channel, nullptr) << name;
        EXPECT_EQ(nested(channel, "children"), nullptr) << name << " has no inserts, sends or the like";
    }
    EXPECT_EQ(nested(nested(nested(nested(groups, "main"), "children"), "ch1"), "children"), nullptr);
}

TEST_F(DemoHost, ServingAClientBuildsNoneOfTheChannelsItIsNotShown) {
    // Channels 17 to 384 and every input and sub channel wait, and the slots of the sixteen channels. (What
    // a client is sent is built to be sent: the listen channel's slots, the hardware mixer's channels.)
    const auto waitingInGroups = [this] {
        std::int64_t count = 0;
        for (const char* path : {"mixer/channel", "mixer/input", "mixer/sub"})
            if (Component* group = component(path)) count += test::countWaitingComponents(*group);
        return count;
    };
    const std::int64_t waiting = waitingInGroups();
    // 384 - 16 = 368 channels are beyond the sixteen shown, and 64 + 62 more are in the other two
    // groups, 494 in all. The count has to be greater than that, because the slots of the sixteen
    // shown channels wait as well.
    EXPECT_GT(waiting, 368 + 64 + 62);
    ASSERT_NE(component("mixer/channel/ch17"), nullptr);
    EXPECT_TRUE(component("mixer/channel/ch17")->hasDeferredContents());
    DemoClient client;
    subscribe(client);
    ASSERT_NE(client.findMessage("Synchronize"), nullptr);
    demo->setPlaying(true);
    // 200 ms after the meter time all sixteen channels take a level, so the pass does the fullest
    // meter work there is before the count is taken again.
    clock.set(demo->getNextMeterTime() + 200);
    demo->onIdle();
    test::deliverPackets();
    EXPECT_EQ(waitingInGroups(), waiting);
    // The pass moved the meter time on, so putBack will refuse this demo and the next case builds
    // its own.
    demo->setPlaying(false);
}

/** The program's demo host: its tree waits for the first subscriber, who is then served the whole demo. */
class DeferredDemoHost : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerZadavuFormats(); }
    void SetUp() override { trunnelResetForTesting(); }
    // No demo is kept here as in DemoHost: the case is about the build itself and needs a demo
    // that has not been built. The null check covers a case that failed before it made one.
    void TearDown() override {
        if (demo) demo->terminate();
        demo.reset();
        trunnelResetForTesting();
    }

    FakeClock clock;
    ObjectRef<DAWDemoComponent> demo;
};

TEST_F(DeferredDemoHost, BuildsItsTreeAtTheFirstSubscriptionAndServesItWhole) {
    // With this argument the constructor makes no tree. initialize can still start the server,
    // since a client needs just the service to subscribe, and that subscription sets off the
    // build.
    demo = makeRef<DAWDemoComponent>(DAWDemoComponent::kBuildOnFirstSubscription);
    demo->initialize(nullptr);
    ASSERT_NE(demo->getServerId(), 0) << "it serves before it has a tree";
    EXPECT_TRUE(demo->isBuildDeferred());
    EXPECT_EQ(demo->countChildren(), 0);
    EXPECT_FALSE(demo->isBuilt());

    DemoClient client;
    ASSERT_TRUE(client.subscribe(demo->getServerId()));
    test::deliverPackets();
    EXPECT_TRUE(demo->isBuilt());
    EXPECT_FALSE(demo->isBuildDeferred());
    const test::ReceivedPacket* sync = client.findMessage("Synchronize");
    ASSERT_TRUE(sync && sync->message);
    Attributes* groups = nested(nested(nested(sync->message.get(), "children"), "mixer"), "children");
    EXPECT_EQ(namesOf(nested(nested(groups, "channel"), "children")).size(), 16u);
    Component* channel = demo->lookupComponent(String("mixer/channel/ch3"));
    // Reads a value back from the late-built tree: tag 3 of the third channel has to be "Ch 3",
    // which shows that the demo values were set as well and not just the nodes made.
    IParameter* label = channel ? channel->findParameterByTag(3) : nullptr;
    ASSERT_TRUE(label);
    EXPECT_EQ(label->getValue().asString(), String("Ch 3"));

    // The tree built late is initialised like one built at once: the client's changes reach the demo.
    ASSERT_TRUE(client.sendParam(makeValuePacket("transport/record", 0, 1.0f), demo->getServerId()));
    test::deliverPackets();
    EXPECT_TRUE(demo->isPlaying());

    // A second subscriber must not set off another build. The channel's address, taken after the
    // first subscription, is compared again below; a new tree would have put another object there.
    DemoClient second;
    ASSERT_TRUE(second.subscribe(demo->getServerId()));
    test::deliverPackets();
    EXPECT_EQ(demo->lookupComponent(String("mixer/channel/ch3")), channel) << "built once";
}

TEST_F(DemoHost, StartsWithTheDemoValues) {
    EXPECT_EQ(intValue("document", 0), 1);
    EXPECT_EQ(param("document", 1)->getValue().asString(), String("Demo Mode"));
    EXPECT_EQ(param("transport", 12)->getValue().asDouble(), 120.0);
    EXPECT_EQ(intValue("transport", 13), 4);
    EXPECT_EQ(intValue("transport", 1), 1) << "stopped";
    EXPECT_EQ(intValue("mixer/channel", 0), 16);
    EXPECT_EQ(param("mixer/channel/ch3", 3)->getValue().asString(), String("Ch 3"));
    EXPECT_EQ(intValue("mixer/channel/ch16", 4), 16);
    // The colour is read as a 64-bit number and narrowed, because 0xFFBBB672 lies above the
    // largest signed 32-bit value.
    EXPECT_EQ(static_cast<std::uint32_t>(param("mixer/channel/ch16", 5)->getValue().asInt64()), 0xFFBBB672u);
    EXPECT_EQ(param("mixer/main/ch1", 3)->getValue().asString(), String("Main"));
    EXPECT_EQ(param("mixer/focus", 0)->getValue().asString(), String("mixer/channel/ch1"));
    EXPECT_EQ(intValue("options", 0), 1);
}

// ---- transport ------------------------------------------------------------------------------------------

struct ReturnCase {
    const char* what;
    bool playing;
};

class DemoReturnToZero : public DemoHost, public ::testing::WithParamInterface<ReturnCase> {};

TEST_P(DemoReturnToZero, RewindsAndKeepsPlayingOnlyWhenItPlayed) {
    const ReturnCase& c = GetParam();
    DemoClient client;
    subscribe(client);
    if (c.playing) {
        ASSERT_TRUE(client.sendParam(makeValuePacket("transport/start", 0, 1.0f), demo->getServerId()));
        test::deliverPackets();
        ASSERT_TRUE(demo->isPlaying());
    }
    // In the playing case this idle pass carries the position on to 30 s, so the return has
    // something to undo. In the stopped case it stays at 0, and the button must send the position
    // all the same.
    clock.advance(30000);
    demo->onIdle();
    test::deliverPackets();
    // Drops the records of the start and of the idle pass, so that the first time record found
    // below is the one the button caused.
    client.clear();

    ASSERT_TRUE(client.sendParam(makeValuePacket("transport/returnToZero", 0, 1.0f), demo->getServerId()));
    test::deliverPackets();
    EXPECT_EQ(demo->isPlaying(), c.playing);
    // The client sent 1 and nothing sent 0: the demo itself has to reset the value, or a second
    // press would not be a change.
    EXPECT_EQ(intValue("transport", DAWDemoComponent::kReturnToZero), 0) << "the button springs back";
    EXPECT_EQ(demo->getPosition().getValue(), 0.0);
    const std::vector<TimePacket> times = timeRecords(client);
    ASSERT_FALSE(times.empty());
    // Position 0 in both formats: the fields in seconds are all 0, while bar, beat and sixteenth
    // count from 1.
    EXPECT_EQ(times.front().values[0].fields, (std::array<std::uint16_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(times.front().values[1].fields, (std::array<std::uint16_t, 4>{1, 1, 1, 0}));

    // A second later the position is 1 s on only while playing.
    clock.advance(1000);
    demo->onIdle();
    EXPECT_EQ(demo->getPosition().getValue(), c.playing ? 1.0 : 0.0);
}

INSTANTIATE_TEST_SUITE_P(Cases, DemoReturnToZero,
                         ::testing::Values(ReturnCase{"playing", true}, ReturnCase{"stopped", false}),
                         test::CaseName());

// FF and Rewind wind while they are held, as on a host: the position moves kWindSpeed seconds a second,
// Rewind no further back than 0 s, and playing goes on from where the button was let go.
struct WindCase {
    const char* what;
    bool playing;
    const char* button;
    double from;       // s
    std::int64_t held; // ms
    double released;   // s, where the button was let go
};

class DemoWind : public DemoHost, public ::testing::WithParamInterface<WindCase> {};

TEST_P(DemoWind, MovesThePositionWhileHeld) {
    const WindCase& c = GetParam();
    DemoClient client;
    subscribe(client);
    const std::int32_t server = demo->getServerId();
    // Sends 1 for pressed and 0 for let go as a client would, and delivers it at once, so the demo
    // handles the press at the clock's present time.
    auto press = [&](const char* path, float value) {
        ASSERT_TRUE(client.sendParam(makeValuePacket(path, 0, value), server));
        test::deliverPackets();
    };
    // Gets to the starting position by the FF button itself. To reach 16 s it is held for 16 / 8 *
    // 1000 = 2000 ms; for 4 s, 500 ms.
    if (c.from > 0) {
        press("transport/fastForward", 1.0f);
        clock.advance(static_cast<std::int64_t>(c.from / DAWDemoComponent::kWindSpeed * 1000.0));
        press("transport/fastForward", 0.0f);
        ASSERT_DOUBLE_EQ(demo->getPosition().getValue(), c.from);
    }
    // Starts after the way to the starting position is done, so that no playing time is mixed into
    // it.
    if (c.playing) press("transport/start", 1.0f);
    client.clear();

    press(c.button, 1.0f);
    EXPECT_NE(demo->getWinding(), 0);
    // Idle passes move it on their own while the button is down, and tell the client.
    clock.advance(c.held / 2);
    demo->onIdle();
    test::deliverPackets();
    EXPECT_FALSE(timeRecords(client).empty()) << "the position goes out while it winds";
    // The rest and not a second half, so that the two steps add up to held even when it is odd.
    clock.advance(c.held - c.held / 2);
    press(c.button, 0.0f);
    EXPECT_EQ(demo->getWinding(), 0);
    // The release has to account for the time since the last idle pass; otherwise the second half
    // of the hold would be lost, and ff_stopped would end at 4 s instead of 8.
    EXPECT_DOUBLE_EQ(demo->getPosition().getValue(), c.released);

    clock.advance(1000);
    demo->onIdle();
    EXPECT_DOUBLE_EQ(demo->getPosition().getValue(), c.released + (c.playing ? 1.0 : 0.0))
        << "after the wind the position runs on only while playing";
    // putBack refuses a demo that plays, so stopping here lets the next case use it again.
    if (c.playing) press("transport/stop", 1.0f);
}

// Playing adds nothing while a button is held: ff_playing gains 0.5 s * 8 = 4 s and not 4.5, and
// rewind_playing ends at 16 - 4 = 12 s. In rewind_past_zero two seconds would lead to 4 - 16 = -12
// s, and the position stops at 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, DemoWind,
    ::testing::Values(WindCase{"ff_stopped", false, "transport/fastForward", 0.0, 1000, 8.0},
                      WindCase{"ff_playing", true, "transport/fastForward", 0.0, 500, 4.0},
                      WindCase{"rewind_stopped", false, "transport/rewind", 16.0, 1000, 8.0},
                      WindCase{"rewind_playing", true, "transport/rewind", 16.0, 500, 12.0},
                      WindCase{"rewind_past_zero", false, "transport/rewind", 4.0, 2000, 0.0}),
    test::CaseName());

/** A component with idle work of its own, counting its idle steps. */
class IdleCounter : public ServerComponent {
public:
    IdleCounter() : ServerComponent(String("idleCounter")) {}
    void onIdle() override { ++steps; }
    std::int32_t steps = 0;
};

// The demo's idle pass is the server root's: the clients' time-outs and then the children's idle work, deep
// in the tree too.
TEST_F(DemoHost, IdlePassesReachTheChildrensIdleWork) {
    auto* mixer = unknown_cast<ObjectNode>(demo->findChildNode(String("mixer")));
    ASSERT_NE(mixer, nullptr);
    struct Case {
        const char* what;
        ObjectNode* parent;
    };
    // A direct child and one further down are tried in turn, because a pass that served just the
    // first level would still succeed with the first of them.
    for (const Case& c : {Case{"a child of the demo", demo.get()}, Case{"below the mixer", mixer}}) {
        SCOPED_TRACE(c.what);
        auto counter = makeRef<IdleCounter>();
        ASSERT_TRUE(c.parent->addChild(counter.get()));
        // The parent takes over one reference with addChild but does not add it itself. Without
        // this call, the parent and counter would share a single reference.
        counter->retain(); // the parent's reference
        demo->onIdle();
        demo->onIdle();
        // Two passes and exactly two steps: a node that was visited twice in one pass would fail
        // here as well.
        EXPECT_EQ(counter->steps, 2);
        ASSERT_TRUE(c.parent->removeChild(counter.get()));
        // removeChild gives the parent's reference back to the caller. It is released here to
        // balance the retain above, and the last one goes with counter.
        counter->release(); // handed back by the parent
    }
}

TEST_F(DemoHost, StartStopAndRecordDriveThePlayState) {
    DemoClient client;
    subscribe(client);
    const std::int32_t server = demo->getServerId();
    // Recording implies playing: the single record press has to set start and clear stop as well,
    // so that the client's buttons agree with the play state.
    ASSERT_TRUE(client.sendParam(makeValuePacket("transport/record", 0, 1.0f), server));
    test::deliverPackets();
    EXPECT_TRUE(demo->isPlaying());
    EXPECT_EQ(intValue("transport", DAWDemoComponent::kStart), 1);
    EXPECT_EQ(intValue("transport", DAWDemoComponent::kStop), 0);

    ASSERT_TRUE(client.sendParam(makeValuePacket("transport/stop", 0, 1.0f), server));
    test::deliverPackets();
    EXPECT_FALSE(demo->isPlaying());
    EXPECT_EQ(intValue("transport", DAWDemoComponent::kStart), 0);
    EXPECT_EQ(intValue("transport", DAWDemoComponent::kRecord), 0) << "stopping ends recording";
}

TEST_F(DemoHost, SelectingAChannelClearsItsSiblings) {
    // Selects the other fifteen quietly, with false. Were the demo told of each change, it would
    // clear the siblings every time and just one channel would still be selected before the real
    // test begins.
    for (std::int32_t n = 1; n <= 16; ++n)
        if (n != 5)
            param(("mixer/channel/ch" + std::to_string(n)).c_str(), 7)
                ->setValue(Variant(std::int32_t{1}), false);
    DemoClient client;
    subscribe(client);
    ASSERT_TRUE(
        client.sendParam(makeValuePacket("mixer/channel/ch5/selected", 0, 1.0f), demo->getServerId()));
    test::deliverPackets();
    // Clearing the siblings must pass over channels whose contents are not built. Building 368 of
    // them just to write a 0 would undo the saving that waiting brings.
    for (const char* waiting : {"mixer/channel/ch17", "mixer/channel/ch384"}) {
        ASSERT_NE(component(waiting), nullptr) << waiting;
        EXPECT_TRUE(component(waiting)->hasDeferredContents()) << waiting << " is not built to be unselected";
    }
    for (std::int32_t n = 1; n <= 16; ++n)
        EXPECT_EQ(intValue(("mixer/channel/ch" + std::to_string(n)).c_str(), 7), n == 5 ? 1 : 0) << n;
    EXPECT_EQ(intValue("mixer/main/ch1", 7), 0) << "another group's channel keeps its own state";
}

// ---- the position from a client's time line -------------------------------------------------------------

struct ScrubCase {
    const char* what;
    std::uint32_t subkind;
    std::uint8_t format;
    std::array<std::uint16_t, 4> fields;
    // In seconds. The position starts at 0, so 0 stands for a record that moved nothing.
    double expected;
    bool answered; ///< the position is sent back
};

class DemoScrub : public DemoHost, public ::testing::WithParamInterface<ScrubCase> {};

TEST_P(DemoScrub, OnlyALocateOrUpdateInThePositionsFormatMovesIt) {
    const ScrubCase& c = GetParam();
    DemoClient client;
    subscribe(client);
    // Drops the start position that came with the subscription; it would otherwise be counted as
    // an answer.
    client.clear();
    TimePacket packet;
    packet.subkind = c.subkind;
    packet.count = 1;
    packet.values[0].format = c.format;
    packet.values[0].sign = 1;
    packet.values[0].fields = c.fields;
    ASSERT_TRUE(client.sendRaw(packet.write(), demo->getServerId()));
    test::deliverPackets();
    EXPECT_EQ(demo->getPosition().getValue(), c.expected);
    const std::vector<TimePacket> times = timeRecords(client);
    // Moved and answered are separate checks: an update in another format leaves the position
    // alone and is still answered with it.
    EXPECT_EQ(times.size(), c.answered ? 1u : 0u);
    if (c.answered && !times.empty()) {
        EXPECT_EQ(times[0].id1, demo->getServerId());
        EXPECT_EQ(times[0].id2, client.getId());
        EXPECT_EQ(times[0].count, 2);
        EXPECT_EQ(times[0].values[0].format, 0);
        EXPECT_EQ(times[0].values[0].sign, 1);
        // The second field is the minutes. For 90.5 s the division gives 1.508, cut to 1.
        EXPECT_EQ(times[0].values[0].fields[1], static_cast<std::uint16_t>(c.expected / 60));
        EXPECT_EQ(times[0].values[1].format, 2);
    }
}

// In seconds the fields are hours, minutes, seconds and milliseconds, so {0, 1, 30, 500} is 60 +
// 30 + 0.5 = 90.5 s. The last three kinds carry a valid time of 60 s and must neither move the
// position nor be answered.
INSTANTIATE_TEST_SUITE_P(
    Cases, DemoScrub,
    ::testing::Values(
        ScrubCase{"update in seconds", TimePacket::kScrubUpdate, 0, {0, 1, 30, 500}, 90.5, true},
        ScrubCase{"update in bars is not the position's format",
                  TimePacket::kScrubUpdate,
                  2,
                  {5, 1, 1, 0},
                  0,
                  true},
        ScrubCase{"update in an unknown format", TimePacket::kScrubUpdate, 9, {0, 1, 0, 0}, 0, true},
        ScrubCase{"a locate", 0, 0, {0, 1, 0, 0}, 60, true},
        ScrubCase{"a locate in bars is not the position's format", 0, 2, {5, 1, 1, 0}, 0, true},
        ScrubCase{"scrub begin", TimePacket::kScrubBegin, 0, {0, 1, 0, 0}, 0, false},
        ScrubCase{"scrub end", TimePacket::kScrubEnd, 0, {0, 1, 0, 0}, 0, false},
        ScrubCase{"loop start", TimePacket::kLoopStart, 0, {0, 1, 0, 0}, 0, false}),
    test::CaseName());

TEST_F(DemoHost, MalformedTimeRecordsChangeNothing) {
    DemoClient client;
    subscribe(client);
    TimePacket packet;
    packet.subkind = TimePacket::kScrubUpdate;
    packet.count = 1;
    // Two minutes, 120 s. A record that was wrongly accepted would therefore show as a position
    // other than 0.
    packet.values[0].fields = {0, 2, 0, 0};
    std::vector<std::uint8_t> full = packet.write();

    std::vector<std::uint8_t> wrongSize = full;
    // Byte 4 is the low byte of the header's size field, which now says 80 while 88 bytes are
    // sent.
    wrongSize[4] = 80;
    std::vector<std::uint8_t> hugeCount = full;
    // Byte 20 is the low byte of the count of entries. A reader that trusted 255 would run far
    // past the end of the 88-byte record.
    hugeCount[20] = 255;
    hugeCount[24 + 16] = 0; // a second entry in seconds, at 0:0:0.0
    // Header, kind, count and one entry, 40 bytes. The size field is set to match, so it is the
    // record's own length that is wrong here and not a disagreement between the two.
    std::vector<std::uint8_t> shortRecord(full.begin(), full.begin() + 40);
    shortRecord[4] = 40;
    for (const auto& bytes : {wrongSize, shortRecord}) {
        ASSERT_TRUE(client.sendRaw(bytes, demo->getServerId()));
        test::deliverPackets();
        EXPECT_EQ(demo->getPosition().getValue(), 0.0);
    }
    // A count past the four entries reads four: the last entry in the position's format wins.
    ASSERT_TRUE(client.sendRaw(hugeCount, demo->getServerId()));
    test::deliverPackets();
    EXPECT_EQ(demo->getPosition().getValue(), 0.0);
}

TEST_F(DemoHost, KeepsTheLastNotesItReceived) {
    DemoClient client;
    subscribe(client);
    const auto note = [](std::uint32_t subcode, std::uint8_t pitch) {
        MusicInputPacket packet;
        packet.subcode = subcode;
        packet.note = pitch;
        return packet.write();
    };
    // Changes the low byte of the packet code, so the record has a note's layout but another kind.
    // It carries pitch 61 so that it would be recognised if it got into the list.
    std::vector<std::uint8_t> wrongCode = note(MusicInputPacket::kNoteOn, 61);
    wrongCode[0] = 'X';
    const std::vector<std::vector<std::uint8_t>> records = {note(MusicInputPacket::kNoteOn, 60),
                                                            note(MusicInputPacket::kPitchBend, 0), wrongCode,
                                                            note(MusicInputPacket::kNoteOff, 60)};
    for (const auto& bytes : records)
        ASSERT_TRUE(client.sendRaw(bytes, demo->getServerId()));
    test::deliverPackets();
    // Four records were sent and two are kept: the pitch bend and the unknown code leave no entry,
    // and the others stay in the order they came.
    EXPECT_EQ(demo->getReceivedNotes(), (std::vector<std::string>{"NO 60", "NF 60"}));
    // Now 34 notes have been received and 32 are kept, so the two earlier entries, "NO 60" and "NF
    // 60", have to be the ones dropped.
    for (std::size_t i = 0; i < DAWDemoComponent::kKeptNotes; ++i)
        ASSERT_TRUE(client.sendRaw(note(MusicInputPacket::kNoteOn, 70), demo->getServerId()));
    test::deliverPackets();
    EXPECT_EQ(demo->getReceivedNotes(), std::vector<std::string>(DAWDemoComponent::kKeptNotes, "NO 70"));
}

// ---- meters ---------------------------------------------------------------------------------------------

/** The meters need no server and no client: one demo serves every case of these suites (building the host
    model takes a while), each case with its own clock and counting random source; it goes at the
    program's end. */
class DemoMeters : public ::testing::Test {
public:
    // Shared by this suite and the ones derived from it. It is not initialised, so no idle task
    // runs and the cases call onIdle themselves.
    static ObjectRef<DAWDemoComponent> demo;

protected:
    static void SetUpTestSuite() {
        registerZadavuFormats();
        // Each derived suite comes through here as well; the check keeps the first demo instead of
        // building another.
        if (!demo) demo = makeRef<DAWDemoComponent>();
    }

    void SetUp() override {
        ASSERT_TRUE(demo && demo->isBuilt());
        demo->setRandomSource([this] {
            ++randomCalls;
            return 42;
        });
    }
    // The demo outlives the case, so it must not keep playing, nor hold the lambda that points
    // into this fixture.
    void TearDown() override {
        demo->setPlaying(false);
        demo->setRandomSource({});
    }

    FakeClock clock;
    std::int32_t randomCalls = 0;
};

ObjectRef<DAWDemoComponent> DemoMeters::demo;

class DropMetersDemo : public ::testing::Environment {
public:
    void TearDown() override { DemoMeters::demo.reset(); }
};
[[maybe_unused]] ::testing::Environment* const dropMetersDemo =
    ::testing::AddGlobalTestEnvironment(new DropMetersDemo);

/** Every node below the root is a plain ServerComponent (class lookup is off while the tree is built); the
    idle pass relies on it, leaving out a walk of nodes that have no idle work. */
std::int64_t countNodesOfOtherClasses(const Component& component) {
    // Goes through the whole tree and adds up the nodes, so a single one of another class, however
    // deep, makes the sum differ from 0.
    std::int64_t others = 0;
    for (std::int32_t i = 0; i < component.countChildren(); ++i) {
        auto* child = dynamic_cast<Component*>(component.getChild(i));
        if (!child) continue;
        if (!child->isClass(ServerComponent::typeInfo)) ++others;
        others += countNodesOfOtherClasses(*child);
    }
    return others;
}

TEST_F(DemoMeters, TreeHoldsPlainServerComponentsOnly) { EXPECT_EQ(countNodesOfOtherClasses(*demo), 0); }

struct CadenceCase {
    const char* what;
    std::int64_t after; ///< ms after the meter time
    // The number of random calls expected in the pass. One call is made for each new level, so it
    // is also the number of channels served.
    std::int32_t levels;
};

class DemoMeterCadence : public DemoMeters, public ::testing::WithParamInterface<CadenceCase> {};

TEST_P(DemoMeterCadence, ChannelsTakeLevelsByTheirPlaceInFour) {
    const CadenceCase& c = GetParam();
    demo->setPlaying(true);
    // Set relative to the demo's meter time and not to a fixed tick: the demo is shared, so
    // earlier cases may have moved that time on.
    clock.set(demo->getNextMeterTime() + c.after);
    randomCalls = 0;
    demo->onIdle();
    EXPECT_EQ(randomCalls, c.levels);
}

// A channel's turn depends on its index modulo 4: the first of four is due from 50 ms, the second
// from 100, the third from 150 and the fourth from 200. Thus 49 gives none and 150 gives three
// groups of four, 12.
INSTANTIATE_TEST_SUITE_P(Cases, DemoMeterCadence,
                         ::testing::Values(CadenceCase{"none before 50 ms", 49, 0},
                                           CadenceCase{"channels 1 5 9 13 from 50 ms", 50, 4},
                                           CadenceCase{"and 2 6 10 14 from 100 ms", 100, 8},
                                           CadenceCase{"and 3 7 11 15 from 150 ms", 150, 12},
                                           CadenceCase{"all from 200 ms", 200, 16}),
                         test::CaseName());

TEST_F(DemoMeters, TheMeterTimeMovesOnOnceChannelSixteenTookALevel) {
    demo->setPlaying(true);
    const std::int64_t start = demo->getNextMeterTime();
    std::vector<std::int32_t> perPass;
    // Channels already due take a level again in every pass until the meter time moves, which is
    // why the counts climb 4, 8, 12, 16 instead of staying at 4.
    for (std::int64_t at = start + 50; at <= start + 300; at += 50) {
        clock.set(at);
        randomCalls = 0;
        demo->onIdle();
        perPass.push_back(randomCalls);
    }
    // At +200 all sixteen and the meter time becomes +220: +250 is 30 ms after it, too early for any;
    // +300 is 80 ms after it, time for the first of every four.
    EXPECT_EQ(perPass, (std::vector<std::int32_t>{4, 8, 12, 16, 0, 4}));
    EXPECT_EQ(demo->getNextMeterTime(), start + 220);

    demo->setPlaying(false);
    // A second is well beyond the 200 ms after which every channel would be due, so a count of 0
    // can come just from the demo not playing.
    clock.advance(1000);
    randomCalls = 0;
    demo->onIdle();
    EXPECT_EQ(randomCalls, 0) << "stopped meters take no levels";
}

TEST_F(DemoHost, SendsOneLevelRecordPerClientAndPass) {
    DemoClient first;
    DemoClient second;
    subscribe(first);
    subscribe(second);
    first.clear();
    second.clear();
    const float levels[] = {0.0f, 0.5f, 1.0f, 0.25f};
    // The demo isn't playing, so the idle pass puts no new levels over these. The four values
    // repeat over the sixteen channels, and a channel in the wrong place would show.
    for (std::int32_t i = 0; i < 16; ++i)
        demo->getMeter(i).getParameter()->setNormalized(levels[i % 4], false);
    clock.advance(50);
    demo->onIdle();
    test::deliverPackets();

    for (const DemoClient* client : {&first, &second}) {
        ASSERT_EQ(client->countCode(PacketCode::kMeterB), 1);
        const test::ReceivedPacket* packet = nullptr;
        for (const test::ReceivedPacket& received : client->getReceived())
            if (received.code() == PacketCode::kMeterB) packet = &received;
        ASSERT_NE(packet, nullptr);
        std::vector<std::uint8_t> expected;
        // The fields written out here, from the header to the single descriptor, end at byte 32.
        // The levels start at byte 280 whatever the number of descriptors, and the record is
        // filled up to 1304.
        putLE(expected, 0x4D42, 4);
        putLE(expected, 1304, 4);
        putLE(expected, static_cast<std::uint32_t>(demo->getServerId()), 4);
        putLE(expected, static_cast<std::uint32_t>(client->getId()), 4);
        putLE(expected, 0, 4);  // kind: levels
        putLE(expected, 0, 2);  // unused
        putLE(expected, 16, 2); // values
        putLE(expected, 1, 2);  // one descriptor
        putLE(expected, 1, 2);  // group 1, the channels
        putLE(expected, 0, 2);  // from index 0
        putLE(expected, 16, 2); // 16 values
        expected.resize(280, 0);
        // A level times 255, cut and not rounded: 0.5 gives 127.5 and so 127, 0.25 gives 63.75 and
        // so 63.
        const std::uint8_t bytes[] = {0, 127, 255, 63};
        for (std::int32_t i = 0; i < 16; ++i)
            expected.push_back(bytes[i % 4]);
        expected.resize(1304, 0);
        EXPECT_EQ(packet->bytes, expected);
    }
}

TEST_F(DemoHost, BuildsNoMeterRecordsWithoutClients) {
    // This client does not subscribe. The demo plays and its meters are due, yet nothing may go
    // out.
    DemoClient listener;
    demo->setPlaying(true);
    clock.advance(500);
    demo->onIdle();
    test::deliverPackets();
    EXPECT_TRUE(listener.getReceived().empty());
}

struct TargetCase {
    const char* what;
    // The record's state before the call. The same level can lead to different results depending
    // on it.
    std::int32_t state;
    double current;
    double level;
    std::int32_t expectedState;
    double expectedPosition; ///< where the parameter stands afterwards
    double expectedTarget;
};

class DemoMeterTarget : public DemoMeters, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(DemoMeterTarget, FollowsTheRampRules) {
    const TargetCase& c = GetParam();
    ParamRamp& ramp = demo->getMeter(0);
    ramp.getParameter()->setNormalized(static_cast<float>(c.current), false);
    ramp.setState(c.state);
    // -1 lies outside the range of a level, so a target that still reads -1 afterwards shows that
    // no ramp was set.
    ramp.setTarget(-1);
    DAWDemoComponent::applyMeterTarget(ramp, c.level, clock.now());
    EXPECT_EQ(ramp.getState(), c.expectedState);
    // The position went through a float, so 0.3 or 0.995 doesn't come back as exactly the same
    // double; hence the tolerance. The target is compared exactly.
    EXPECT_NEAR(ramp.getParameter()->getNormalized(), c.expectedPosition, 1e-6);
    EXPECT_EQ(ramp.getTarget(), c.expectedTarget);
    // The rate does not depend on the distance: falling from 0.5 to 0.3 and from 0.5 to the floor
    // both use -1/500.
    if (c.expectedState == ParamRamp::kRamping) {
        EXPECT_EQ(ramp.getRate(), -1.0 / 500.0);
    }
}

// Two cases have the same level, 0.005, and differ by state alone: at rest it is written at once,
// while moving it becomes a ramp down to 0. Otherwise the distance decides: 0.51 against 0.5 is
// too small a change and holds, 0.3 is ramped to, and a rise from 0.3 to 0.5 is taken in one step.
INSTANTIATE_TEST_SUITE_P(
    Cases, DemoMeterTarget,
    ::testing::Values(
        TargetCase{"a peak goes to the top", 0, 0.5, 0.995, ParamRamp::kStartUp, 1.0, -1},
        TargetCase{"silence from rest is written", 0, 0.5, 0.005, ParamRamp::kIdle, 0.005, -1},
        TargetCase{"silence while moving ramps to the floor", 2, 0.5, 0.005, ParamRamp::kRamping, 0.5, 0.0},
        TargetCase{"a level within the threshold holds", 2, 0.5, 0.51, ParamRamp::kHeld, 0.5, -1},
        TargetCase{"a lower level ramps down to it", 2, 0.5, 0.3, ParamRamp::kRamping, 0.5, 0.3},
        TargetCase{"a higher level jumps", 0, 0.3, 0.5, ParamRamp::kStartDown, 0.5, -1},
        TargetCase{"a record that is off stays", ParamRamp::kOff, 0.3, 0.9, ParamRamp::kOff, 0.3, -1}),
    test::CaseName());

// ---- lyrics ---------------------------------------------------------------------------------------------

struct LyricsCase {
    const char* what;
    std::string text;
    std::vector<std::string> lines;
};

class DemoLyrics : public ::testing::TestWithParam<LyricsCase> {};

TEST_P(DemoLyrics, SplitsIntoLines) {
    const LyricsCase& c = GetParam();
    EXPECT_EQ(DAWDemoComponent::splitLyricLines(c.text), c.lines);
}

// LF CR counts as two ends, but the empty line between them is skipped, so the result looks the
// same as for one. Blanks are dropped at the start of a line and kept at its end, as in "two  ".
INSTANTIATE_TEST_SUITE_P(
    Cases, DemoLyrics,
    ::testing::Values(LyricsCase{"line feeds", "one\ntwo\n", {"one", "two"}},
                      LyricsCase{"carriage returns", "one\rtwo", {"one", "two"}},
                      LyricsCase{"CR LF is one end", "one\r\ntwo\r\n", {"one", "two"}},
                      LyricsCase{"LF CR is two ends", "one\n\rtwo", {"one", "two"}},
                      LyricsCase{"leading blanks and tabs dropped", " \t one\n\ttwo  ", {"one", "two  "}},
                      LyricsCase{"empty and blank lines skipped", "\n\none\n \t\n\r\ntwo", {"one", "two"}},
                      LyricsCase{"no text", "", {}}, LyricsCase{"no line end", "last", {"last"}}),
    test::CaseName());

TEST(DemoLyricEntries, AreFourSecondsApartAndCutOnACharacterBoundary) {
    // 62 ASCII bytes and a two-byte character: 64 bytes, cut before the character, not inside it.
    const std::string longLine = std::string(62, 'a') + "\xC3\xA9" + "tail";
    // The text mixes line ends and has an empty line before "third". That line takes no time slot,
    // so "third" stands at 8 s and not at 12.
    const std::vector<TimeEntry> entries =
        DAWDemoComponent::makeLyricEntries("first\r\n\t" + longLine + "\n\nthird");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].getName(), "first");
    // The limit of 63 bytes would leave half of the two-byte character, so the name ends one byte
    // earlier, at 62.
    EXPECT_EQ(entries[1].getName(), std::string(62, 'a'));
    EXPECT_EQ(entries[2].getName(), "third");
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].kind, TimeListKind::kLyrics);
        EXPECT_EQ(entries[i].start, 4.0 * static_cast<double>(i));
        EXPECT_EQ(entries[i].flags, 0u);
    }
}

/** The path from root to the first component below it that holds a "volume" parameter, or empty. */
std::string firstVolumePath(const Component& component, const std::string& prefix = std::string()) {
    // Looks at a child's own parameters before going below it, and finishes one branch before the
    // next. The prefix ends with a slash at each level, and the root's name is not part of the
    // path.
    for (std::int32_t i = 0; i < component.countChildren(); ++i) {
        auto* child = dynamic_cast<Component*>(component.getChild(i));
        if (!child) continue;
        const std::string path = prefix + MutableCString(child->getName()).str() + "/";
        if (child->findParameter("volume")) return path + "volume";
        if (std::string below = firstVolumePath(*child, path); !below.empty()) return below;
    }
    return {};
}

// The host's root keeps the answers of peer paths through it: they follow renames as a walk does.
TEST(DemoPeerPaths, KeptAnswersThroughTheRootFollowTreeChanges) {
    registerZadavuFormats();
    auto demo = makeRef<DAWDemoComponent>();
    ASSERT_TRUE(demo->isBuilt());
    const std::string path = firstVolumePath(*demo);
    ASSERT_FALSE(path.empty());
    // The first question walks the tree and the second may use the kept answer; both have to give
    // the same parameter.
    IParameter* volume = demo->findParameterByPeerPath(path);
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(demo->findParameterByPeerPath(path), volume) << "asked again";

    // Cuts the path at its last slash, so that "a/b/volume" becomes "a/b", the component that owns
    // the parameter.
    auto* owner =
        dynamic_cast<Component*>(demo->lookupPeerPath(String(path.substr(0, path.rfind('/')).c_str())));
    ASSERT_NE(owner, nullptr);
    // A copy of the name, taken before the change, because it is needed to name the component
    // back.
    const String name = owner->getName();
    owner->setName(String("renamed"));
    // A kept answer that ignored the rename would still give the old parameter here, although no
    // component of that path exists any more.
    EXPECT_EQ(demo->findParameterByPeerPath(path), nullptr) << "after its owner was renamed";
    owner->setName(name);
    EXPECT_EQ(demo->findParameterByPeerPath(path), volume) << "after the name came back";
}

} // namespace
} // namespace tz
