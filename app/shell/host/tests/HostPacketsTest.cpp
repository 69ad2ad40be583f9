// The host's packets at the host client: meter records into the channels' meters, gain reduction and host
// activity; time and song-list records through the shared readers; the marker menu.
#include "app/shell/host/HostPackets.h"
#include "app/shell/host/DAWTransport.h"
#include "app/shell/host/tests/HostClientTesting.h"
#include "app/show/ArrangementComponent.h"
#include "app/show/DAWDataModel.h"
#include "app/show/TimeEntry.h"
#include "app/show/TimePacket.h"
#include "audio/displays/meters/MeterDisplayModel.h"
#include "music/model/params/MediaTimeParam.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/commands/Menu.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/graphics/GraphicsObjects.h"
#include "platform/system/core/testing/DebugCapture.h"
#include "zadavu/protocol/MeterPacket.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace tz {
namespace {

constexpr std::int32_t kChannels = 1; // the group "channel"

// Counts one kind of notification, the publishing of changed values, and lets other kinds pass. It
// is registered by address, so it has to be removed before it goes out of scope.
class PublishCounter final : public IMeterListener {
public:
    PublishCounter() = default;
    PublishCounter(const PublishCounter&) = delete;
    PublishCounter& operator=(const PublishCounter&) = delete;
    virtual ~PublishCounter() = default;
    void meterModelChanged(std::int32_t kind) override {
        if (kind == kValuesChanged) ++published;
    }
    std::int32_t published = 0;
};

// One client serves this suite and the suites derived from it. SetUp therefore has to undo
// whatever a case can leave in the meters, or results would depend on the order of the cases.
class HostPackets : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The tree may still be there from the suite before, in which case it is used again.
        if (!tree) tree = new test::HostClientTree;
    }
    static void TearDownTestSuite() {
        // The parameterised cases run as suites of their own, one after the other: they share the client.
        if (test::nextSuiteIsOneOf({"HostPackets", "HostMeterLevels", "HostReduction", "MarkerMenu"})) return;
        delete tree;
        tree = nullptr;
    }
    void SetUp() override {
        // Every case starts from four visible mono channels at the floor, holds included.
        for (std::int32_t group = 0; group < 5; ++group)
            tree->setVisibleCount(group, 4);
        for (std::int32_t i = 0; i < 4; ++i) {
            // Mono comes first, since a case may have left the channel stereo.
            setStereo(i, false);
            MeterDisplayModel& model = meters(i);
            // Both rows and both meter channels are put to the floor, the second channel too where
            // it exists from an earlier stereo case. The holds matter most: they rise but do not
            // fall with the level, so a hold of +10 dB would stay for later cases.
            for (std::int32_t row : {MeterDisplayModel::kLevelRow, MeterDisplayModel::kPeakHoldRow})
                for (std::int32_t c : {0, 1})
                    if (IParameter* p = model.peekMeterObject(row, c)) p->setValue(Variant(-144.0), false);
            model.flushChanges();
            if (IParameter* r = channel(i)->findParameterByTag(DAWChannel::kReductionTag))
                r->setValue(Variant(0.0), false);
            // Cleared last, after the values and the reduction have been set, so that a mark found
            // later comes from the record under test.
            model.setFlag(MeterDisplayModel::kPending, false);
        }
    }

    static DAWClientComponent& client() { return *tree->client; }
    static DAWChannel* channel(std::int32_t index, std::int32_t group = kChannels) {
        return tree->channel(group, index);
    }
    static MeterDisplayModel& meters(std::int32_t index, std::int32_t group = kChannels) {
        return channel(index, group)->getMeterModel();
    }
    // The result -999 lies below the meters' floor of -144, so a meter object that does not exist
    // cannot pass for a meter at rest.
    static double level(std::int32_t index, std::int32_t meterChannel = 0, std::int32_t group = kChannels) {
        IParameter* p = meters(index, group).peekMeterObject(MeterDisplayModel::kLevelRow, meterChannel);
        return p ? p->getValue().asDouble() : -999;
    }
    static double hold(std::int32_t index, std::int32_t meterChannel = 0) {
        IParameter* p = meters(index).peekMeterObject(MeterDisplayModel::kPeakHoldRow, meterChannel);
        return p ? p->getValue().asDouble() : -999;
    }
    static double reduction(std::int32_t index) {
        return channel(index)->findParameterByTag(DAWChannel::kReductionTag)->getValue().asDouble();
    }
    // The meter model has to follow the parameter: its channel mask must have two bits for stereo
    // and one for mono. Records are shared out by that number, so it is checked before a case goes
    // on to send one.
    static void setStereo(std::int32_t index, bool stereo) {
        channel(index)->findParameterByTag(DAWChannel::kStereoTag)->setValue(Variant(stereo ? 1 : 0), false);
        ASSERT_EQ(std::popcount(meters(index).getChannelMask()), stereo ? 2 : 1);
    }
    // The packet is written to bytes and handed over as the host's record would be, so the cases
    // cover reading the record as well as applying it.
    static void send(const MeterPacket& packet) {
        const std::vector<std::uint8_t> bytes = packet.write();
        client().handleMeterPacket(bytes.data(), bytes.size());
    }
    // Values fill the slots from 0 on. A descriptor names a group, the first slot to read and the
    // number of slots; it does not name a channel. For example {0, 2, 2} gives slots 2 and 3 to
    // the first channels of group 0.
    static MeterPacket levels(std::int32_t code, std::uint32_t kind, std::vector<float> values,
                              std::vector<MeterDescriptor> descriptors) {
        MeterPacket packet;
        packet.code = code;
        packet.kind = kind;
        for (std::size_t i = 0; i < values.size(); ++i)
            packet.setLevel(i, values[i]);
        for (const MeterDescriptor& d : descriptors)
            packet.addDescriptor(d);
        return packet;
    }

    static test::HostClientTree* tree;
};
test::HostClientTree* HostPackets::tree = nullptr;

// One value as a fraction of full scale, the packet code that carries it and the level it must
// produce.
struct LevelCase {
    const char* what;
    std::int32_t code;
    float value;
    double decibels;
};

class HostMeterLevels : public HostPackets, public ::testing::WithParamInterface<LevelCase> {};

// The fraction maps to decibels in a straight line, value * 154 - 144. So 0 gives -144, 1 gives
// +10, and 0.2 gives 30.8 - 144 = -113.2.
TEST_P(HostMeterLevels, ReachTheChannelInDecibels) {
    const LevelCase& c = GetParam();
    send(levels(c.code, MeterPacket::kLevels, {c.value}, {{kChannels, 0, 1}}));
    EXPECT_NEAR(level(0), c.decibels, 0.01);
    EXPECT_DOUBLE_EQ(level(1), -144); // the descriptor's one value is used up
}

// The byte 51 is chosen because 51 / 255 is exactly 0.2, so the case can be held to the same
// narrow tolerance as the ends of the scale.
INSTANTIATE_TEST_SUITE_P(Records, HostMeterLevels,
                         ::testing::Values(LevelCase{"MB 255", PacketCode::kMeterB, 1.f, 10},
                                           LevelCase{"MB 0", PacketCode::kMeterB, 0.f, -144},
                                           LevelCase{"MB 51", PacketCode::kMeterB, 0.2f, 0.2 * 154 - 144},
                                           LevelCase{"MS 65535", PacketCode::kMeterS, 1.f, 10},
                                           LevelCase{"MS 0", PacketCode::kMeterS, 0.f, -144}),
                         test::CaseName{});

// Values are dealt out channel by channel, two to a stereo channel and one to a mono channel,
// until the descriptor's count is used up. A pair that no longer fits is left out whole.
TEST_F(HostPackets, StereoChannelsTakeTwoValuesAndAPairCutShortStops) {
    setStereo(0, true);
    setStereo(2, true);
    PublishCounter counter;
    meters(0).addListener(&counter);
    // Four values: the stereo channel 0 takes two, the mono channel 1 one, the stereo channel 2 would need
    // the fifth.
    send(
        levels(PacketCode::kMeterB, MeterPacket::kLevels, {1.f, 0.5f, 0.25f, 1.f, 1.f}, {{kChannels, 0, 4}}));
    // The counter lives on the stack and the meter outlives it, so it is removed right after the
    // send.
    meters(0).removeListener(&counter);
    EXPECT_NEAR(level(0, 0), 10, 0.01);
    // A byte cannot hold 0.5 exactly. One step is 154 / 255, about 0.6 dB, so rounding can shift
    // the level by some 0.3 dB; the tolerance of 0.5 allows for that.
    EXPECT_NEAR(level(0, 1), 0.5 * 154 - 144, 0.5);
    EXPECT_NEAR(level(1, 0), 0.25 * 154 - 144, 0.5);
    // Slot 3 holds full scale and was within the count, yet the left side stays at the floor as
    // well: half a pair is not applied.
    EXPECT_DOUBLE_EQ(level(2, 0), -144);
    EXPECT_DOUBLE_EQ(level(2, 1), -144);
    EXPECT_EQ(counter.published, 1); // one publish per channel
}

// The first record takes level and hold to +10 dB. The second lowers the level to 0.5 * 154 - 144
// = -67 dB, and the hold has to stay where it was.
TEST_F(HostPackets, HoldsRiseOnlyWhenExceeded) {
    send(levels(PacketCode::kMeterB, MeterPacket::kLevels, {1.f}, {{kChannels, 0, 1}}));
    EXPECT_NEAR(hold(0), 10, 0.01);
    send(levels(PacketCode::kMeterB, MeterPacket::kLevels, {0.5f}, {{kChannels, 0, 1}}));
    EXPECT_NEAR(level(0), 0.5 * 154 - 144, 0.5);
    EXPECT_NEAR(hold(0), 10, 0.01);
}

TEST_F(HostPackets, OnlyVisibleChannelsAndKnownGroupsTakeValues) {
    tree->setVisibleCount(kChannels, 2);
    DebugCapture capture;
    // The second and third descriptors name groups that do not exist, the fourth a valid one.
    // Unknown groups must be skipped and not end the record, or group 0 would get nothing.
    send(levels(PacketCode::kMeterB, MeterPacket::kLevels, {1.f, 1.f, 1.f, 1.f},
                {{kChannels, 0, 4}, {5, 0, 4}, {200, 0, 4}, {0, 2, 2}}));
    EXPECT_NEAR(level(0), 10, 0.01);
    EXPECT_NEAR(level(1), 10, 0.01);
    EXPECT_DOUBLE_EQ(level(2), -144); // past the host's count
    // Group 0 reads slots 2 and 3 but fills its channels 0 and 1, as a descriptor's first slot
    // does not shift the channels.
    EXPECT_NEAR(level(0, 0, 0), 10, 0.01);
    EXPECT_NEAR(level(1, 0, 0), 10, 0.01);

    // Without groups, nothing is touched.
    MeterPacket packet = levels(PacketCode::kMeterB, MeterPacket::kLevels, {0.f}, {{kChannels, 0, 1}});
    // The record carries 0, which would take channel 0 down to -144 dB. That the level stays at
    // +10 dB shows that nothing was written.
    applyMeterRecord(packet, MeterTargets{});
    EXPECT_NEAR(level(0), 10, 0.01);
}

TEST_F(HostPackets, HostileRecordsChangeNothing) {
    // A record that would be applied as it stands. Each case spoils one field of it, so a refusal
    // can come from that field alone.
    const std::vector<std::uint8_t> good =
        levels(PacketCode::kMeterB, MeterPacket::kLevels, {1.f, 1.f}, {{kChannels, 0, 2}}).write();
    // The bytes replace those of the good record from the given offset on. Two-byte numbers are
    // stored low byte first: 0x01, 0x04 is 0x0401, or 1025, and 0x00, 0x04 is 1024.
    struct Hostile {
        const char* what;
        std::size_t at;
        std::vector<std::uint8_t> bytes;
    };
    // The order matters. The meters are not reset between the cases, and the last one does raise
    // levels; placed earlier, it would break the expectation of -144 dB in the cases after it.
    const Hostile cases[] = {
        {"43 descriptors", 24, {43}},
        {"1025 values", 22, {0x01, 0x04}},
        {"first past the values", 28, {0x00, 0x04}},
        {"count past the values", 30, {0xFF, 0xFF}},
    };
    DebugCapture capture;
    for (const Hostile& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, so that the damage of one does not carry over to the next.
        std::vector<std::uint8_t> bytes = good;
        std::memcpy(bytes.data() + c.at, c.bytes.data(), c.bytes.size());
        client().handleMeterPacket(bytes.data(), bytes.size());
        if (std::string(c.what) == "count past the values") {
            // Cut to the two values in use.
            EXPECT_NEAR(level(0), 10, 0.01);
            EXPECT_NEAR(level(1), 10, 0.01);
            EXPECT_DOUBLE_EQ(level(2), -144);
        } else {
            EXPECT_DOUBLE_EQ(level(0), -144);
        }
    }
    // The buffer is whole, but the stated size is too small for a record. Neither this call nor
    // the next has an expectation after it: they must simply return.
    client().handleMeterPacket(good.data(), 100); // short
    client().handleMeterPacket(nullptr, 1304);
}

// A reduction as a fraction of full scale and the decibels it must set.
struct ReductionCase {
    const char* what;
    float value;
    double decibels;
};

class HostReduction : public HostPackets, public ::testing::WithParamInterface<ReductionCase> {};

// Reduction has a scale of its own, value * -144: 0.5 gives -72 dB and 0 gives 0 dB. A byte step
// is about 0.56 dB, so rounding stays within the tolerance of 0.3.
TEST_P(HostReduction, IsSetWithoutUpdateAndMarksTheMeter) {
    const ReductionCase& c = GetParam();
    send(levels(PacketCode::kMeterB, MeterPacket::kReduction, {c.value}, {{kChannels, 0, 1}}));
    EXPECT_NEAR(reduction(0), c.decibels, 0.3);
    // The mark stands for a change, not for a record received. SetUp leaves the reduction at 0 dB,
    // so the case "none" sets the value that is already there and must not mark the meter.
    EXPECT_EQ(meters(0).hasFlag(MeterDisplayModel::kPending), c.decibels != 0);
    EXPECT_DOUBLE_EQ(level(0), -144); // levels untouched

    // The same value again changes nothing and marks nothing.
    meters(0).setFlag(MeterDisplayModel::kPending, false);
    send(levels(PacketCode::kMeterB, MeterPacket::kReduction, {c.value}, {{kChannels, 0, 1}}));
    EXPECT_FALSE(meters(0).hasFlag(MeterDisplayModel::kPending));
}

INSTANTIATE_TEST_SUITE_P(Records, HostReduction,
                         ::testing::Values(ReductionCase{"full", 1.f, -144}, ReductionCase{"none", 0.f, 0},
                                           ReductionCase{"half", 0.5f, -72}),
                         test::CaseName{});

// An activity record has no descriptors. Its values go to the component's parameters by position,
// so the order of the parameters is part of the protocol.
TEST_F(HostPackets, ActivityTakesSixValues) {
    Component* activity = client().getActivity();
    ASSERT_NE(activity, nullptr);
    ASSERT_GE(activity->parameterCount(), 6);
    std::vector<float> before;
    for (std::int32_t i = 0; i < activity->parameterCount(); ++i) {
        // All parameters start from zero, and the value is read back so that the comparison at the
        // end uses what the parameter really holds.
        activity->parameterAt(i)->setNormalized(0.f, false);
        before.push_back(activity->parameterAt(i)->getNormalized());
    }
    // The load meters take a fraction, the overload and MIDI lights are on or off; the last four values
    // have no parameter to go to.
    const std::vector<float> values = {0.25f, 1.f, 0.5f, 1.f, 1.f, 1.f, 0.75f, 0.75f, 0.75f, 0.75f};
    send(levels(PacketCode::kMeterB, MeterPacket::kActivity, values, {}));
    // The names tie the positions to their meaning: if two parameters changed places, the host's
    // values would reach the wrong display and this loop would fail.
    const char* names[] = {"cpu", "cpuover", "disc", "discover", "midiIn", "midiOut"};
    for (std::int32_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(std::string(activity->parameterAt(i)->getName().str()), names[i]);
        EXPECT_NEAR(activity->parameterAt(i)->getNormalized(), values[static_cast<std::size_t>(i)], 0.01);
    }
    for (std::int32_t i = 6; i < activity->parameterCount(); ++i)
        EXPECT_EQ(activity->parameterAt(i)->getNormalized(), before[static_cast<std::size_t>(i)]);
}

// In these records an entry is either a selection or a level. With bit 0 of the second field set,
// the first field is a channel index. Otherwise the second field, from bit 2 up, gives the meter
// channel of the selected channel, and the first field is a level out of 65535.
TEST_F(HostPackets, MrEntriesSelectAChannelAndSetItsMeterChannels) {
    setStereo(1, true);
    MeterPacket packet;
    packet.code = PacketCode::kMeterR;
    const MeterEntry entries[] = {
        {0xFFFF, 0x00},   // before any selection: ignored
        {7, 0x01},        // channel 7 is past the visible count: no selection
        {1, 0x01},        // channel 1
        {0xFFFF, 0 << 2}, // its meter channel 0: +10 dB
        {0, 1 << 2},      // its meter channel 1: -144 dB
        {0xFFFF, 2 << 2}, // meter channel 2: past its two
        {0, 0x01},        // channel 0
        {32768, 0 << 2},  // its meter channel 0
    };
    for (std::size_t i = 0; i < std::size(entries); ++i)
        packet.setEntry(i, entries[i]);
    // For these records the descriptor counts entries, selections included, and not channels: here
    // eight, from entry 0 on.
    packet.addDescriptor({kChannels, 0, static_cast<std::uint16_t>(std::size(entries))});
    level(1, 1); // the second meter channel exists
    // Moves the meter off the floor first. It would otherwise be at -144 dB already, and the entry
    // that sets -144 dB could be lost without the test noticing.
    meters(1).peekMeterObject(MeterDisplayModel::kLevelRow, 1)->setValue(Variant(0.0), false);
    send(packet);
    EXPECT_NEAR(level(1, 0), 10, 0.01);
    EXPECT_NEAR(level(1, 1), -144, 0.01);
    // Half scale comes out at 32768 * 154 / 65535 - 144, about -67 dB. Had the first entry been
    // applied to channel 0 by default, this later entry would hide it in the level, as it sets the
    // same meter again.
    EXPECT_NEAR(level(0, 0), 32768.0 * 154 / 65535 - 144, 0.01);
    EXPECT_DOUBLE_EQ(level(2, 0), -144);
    EXPECT_DOUBLE_EQ(level(3, 0), -144);
}

// Channel 2 must keep the -67 dB of its own entry. If the failed selection left channel 2
// selected, the last entry would raise it to +10 dB.
TEST_F(HostPackets, MrSelectionPastTheCountEndsTheSelectionBeforeIt) {
    // Levels meant for a channel this client does not show must not land on the channel selected before.
    MeterPacket packet;
    packet.code = PacketCode::kMeterR;
    const MeterEntry entries[] = {
        {2, 0x01},        // channel 2
        {32768, 0 << 2},  // its meter channel 0
        {7, 0x01},        // channel 7 is past the visible count
        {0xFFFF, 0 << 2}, // meant for channel 7: goes nowhere
    };
    for (std::size_t i = 0; i < std::size(entries); ++i)
        packet.setEntry(i, entries[i]);
    packet.addDescriptor({kChannels, 0, static_cast<std::uint16_t>(std::size(entries))});
    send(packet);
    EXPECT_NEAR(level(2, 0), 32768.0 * 154 / 65535 - 144, 0.01);
}

TEST_F(HostPackets, TimeRecordsReachTheTransport) {
    TimePacket packet;
    packet.count = 2;
    packet.values[0].format = kMediaTimeSeconds;
    // Hours, minutes, seconds and milliseconds: 0:01:02.500, which is 60 + 2 + 0.5 = 62.5 seconds.
    packet.values[0].fields = {0, 1, 2, 500};
    packet.values[1].format = kMediaTimeMusical;
    packet.values[1].fields = {3, 2, 1, 0};
    const std::vector<std::uint8_t> bytes = packet.write();
    client().handleTimePacket(bytes.data(), bytes.size());
    // The texts are read after waiting packets and signals have been delivered.
    test::deliverPacketsAndSignals();
    Component* transport = client().findChildComponent(String("transport"));
    String primary;
    String secondary;
    transport->findParameterByTag(DAWTransport::kPrimaryTimeTag)->getString(primary);
    transport->findParameterByTag(DAWTransport::kSecondaryTimeTag)->getString(secondary);
    // The expected text comes from the packet's own formatter, so the test compares contents
    // without fixing a notation of its own.
    EXPECT_EQ(primary.toUTF8(), packet.formatField(0, 4));
    EXPECT_EQ(secondary.toUTF8(), packet.formatField(1, 4));
    auto* mirror = unknown_cast<DAWTransport>(transport->asUnknown());
    // Follows the value one step further: the record sets the text, and the transport's media time
    // follows the text.
    EXPECT_NEAR(mirror->getPrimaryMediaTime()->getValue().asDouble(), 62.5, 0.001);
}

TEST_F(HostPackets, EventListsReachTheDataModel) {
    std::vector<TimeEntry> entries(2);
    entries[0].kind = fourCC("Mk01");
    entries[0].start = 1;
    std::strcpy(entries[0].name, "Verse");
    entries[1].kind = fourCC("Mk02");
    entries[1].start = 5;
    std::strcpy(entries[1].name, "Chorus");
    // The entries travel in two layers: a block that holds the list, and around it a record that
    // says what to do with it.
    const std::vector<std::uint8_t> body = EventDataBlock::write(TimeListKind::kMarkers, entries);
    // The record is given a pointer to the block and its size, so the block has to stay alive
    // until write has run.
    const std::vector<std::uint8_t> record =
        EventListRecord{EventListRecord::kReplace, body.data(), static_cast<std::uint32_t>(body.size())}
            .write();
    client().handleEventListPacket(record.data(), record.size());
    const DAWDataModel& data = client().getArrangement()->getDataModel();
    // Exactly two entries, whatever earlier cases left in the shared model: kReplace puts the new
    // list in place of the old one.
    ASSERT_EQ(data.markers.count(), 2);
    EXPECT_STREQ(data.markers.at(1).name, "Chorus");
}

// ---- the marker menu ------------------------------------------------------------------------------------

struct MenuEntry {
    double start;
    const char* name;
    std::uint32_t color;
};

// Expected items are written as one string of title, category and command name, so a failure shows
// the whole item.
struct MarkerMenuCase {
    const char* what;
    std::vector<MenuEntry> markers;
    std::vector<MenuEntry> sections;
    std::vector<std::string> items; // "title|category|command"
};

class MarkerMenu : public HostPackets, public ::testing::WithParamInterface<MarkerMenuCase> {};

// Writes the entries to a block and reads them back, so the model gets a list in the form that a
// received block gives.
TimeEntryList listOf(std::uint32_t kind, const std::vector<MenuEntry>& entries) {
    std::vector<TimeEntry> list;
    for (const MenuEntry& e : entries) {
        TimeEntry entry;
        entry.start = e.start;
        entry.color = e.color;
        // At most one byte less than the field is copied, so a longer name is cut and does not run
        // past the array.
        std::strncpy(entry.name, e.name, sizeof entry.name - 1);
        list.push_back(entry);
    }
    const std::vector<std::uint8_t> block = EventDataBlock::write(kind, list);
    TimeEntryList out;
    EventDataBlock::read(block.data(), block.size(), out);
    return out;
}

TEST_P(MarkerMenu, ListsMarkersAndSectionsByStart) {
    const MarkerMenuCase& c = GetParam();
    DAWDataModel& data = client().getArrangement()->getDataModel();
    // Both lists are set even when the case has none, because the model is shared and would
    // otherwise still show the markers or sections of the case before.
    data.setEntries(data.markers, listOf(TimeListKind::kMarkers, c.markers), false);
    data.setEntries(data.arrangerSections, listOf(TimeListKind::kArrangerSections, c.sections), false);

    auto menu = adoptRef(ZorvCreateMenu());
    ASSERT_TRUE(menu);
    // The menu parameter asks its controller, the host client, when the menu opens.
    auto extension = adoptRef(tz::queryInterface<IMenuExtension>(client().findParameter("markerList")));
    ASSERT_TRUE(extension);
    extension->extendMenu(menu.get(), "markerList");
    std::vector<std::string> items;
    for (std::int32_t i = 0; i < menu->countItems(); ++i) {
        IMenuItem* item = menu->getItem(i);
        items.push_back(std::string(item->getTitle()) + "|" + item->getCategory() + "|" + item->getName());
    }
    EXPECT_EQ(items, c.items);
}

// Unnamed markers are left out and use up no number: B, the third marker, is "Recall Marker 2".
// Markers and sections are numbered separately and listed together by start. A marker that starts
// with a section gets no item of its own; its name is added to the section's, as in "Chorus, Drop"
// at 4, and choosing that item locates the section.
INSTANTIATE_TEST_SUITE_P(Songs, MarkerMenu,
                         ::testing::Values(MarkerMenuCase{"named markers only are numbered",
                                                          {{1, "A", 0}, {2, "", 0}, {3, "B", 0}},
                                                          {},
                                                          {"A|Marker|Recall Marker 1",
                                                           "B|Marker|Recall Marker 2"}},
                                           MarkerMenuCase{"a section takes the marker at its start",
                                                          {{0, "Intro", 0}, {4, "Drop", 0}},
                                                          {{4, "Chorus", 0}, {8, "Bridge", 0}},
                                                          {"Intro|Marker|Recall Marker 1",
                                                           "Chorus, Drop|Arranger|Locate Arranger Section 1",
                                                           "Bridge|Arranger|Locate Arranger Section 2"}},
                                           MarkerMenuCase{"an unnamed marker at a section adds nothing",
                                                          {{4, "", 0}},
                                                          {{4, "Verse", 0}},
                                                          {"Verse|Arranger|Locate Arranger Section 1"}},
                                           MarkerMenuCase{"nothing", {}, {}, {}}),
                         test::CaseName{});

TEST_F(HostPackets, MarkerMenuIconsShowTheEntryColour) {
    auto icon = adoptRef(makeColorIcon(0xFF8A6B32));
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->getWidth(), 14);
    EXPECT_EQ(icon->getHeight(), 14);
    auto bitmap = adoptRef(tz::queryInterface<IBitmap>(icon.get()));
    ASSERT_TRUE(bitmap);
    BitmapPixels pixels;
    ASSERT_TRUE(ZorvGetBitmapPixels(bitmap.get(), pixels));
    // The stride is in bytes, so the row is found on the byte pointer before the cast. Rows and
    // columns run from 0 to 13, so this is the bottom right pixel, the one a fill that is one
    // short would miss.
    const auto* last = reinterpret_cast<const std::uint32_t*>(pixels.data + 13 * pixels.stride);
    EXPECT_EQ(last[13], 0xFF8A6B32u); // opaque: the colour as it is, to the last pixel

    // An entry with a colour gives its item the icon; one without gives none.
    DAWDataModel& data = client().getArrangement()->getDataModel();
    // A colour of 0 means that the entry has none.
    data.setEntries(data.markers, listOf(TimeListKind::kMarkers, {{1, "Red", 0xFFFF0000}, {2, "Plain", 0}}),
                    false);
    // Clears sections left by an earlier case, which would add items to the count below.
    data.setEntries(data.arrangerSections, listOf(TimeListKind::kArrangerSections, {}), false);
    auto menu = adoptRef(ZorvCreateMenu());
    client().fillMarkerMenu(*menu);
    ASSERT_EQ(menu->countItems(), 2);
    Variant first; // owns what the item hands out
    Variant second;
    EXPECT_TRUE(menu->getItem(0)->getItemProperty(first, IMenuItem::kItemIcon) &&
                first.kind() == VariantData::kObject && first.object != nullptr);
    // The negation covers the whole condition: an item without an icon may refuse the property,
    // answer with something that is no object, or give a null object.
    EXPECT_FALSE(menu->getItem(1)->getItemProperty(second, IMenuItem::kItemIcon) &&
                 second.kind() == VariantData::kObject && second.object != nullptr);
}

} // namespace
} // namespace tz
