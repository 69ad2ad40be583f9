/*
 * Runs the arrangement and music-input components under a client root against a scripted server
 * and checks both directions: commands, edits and key presses must arrive there as packets, and
 * records sent from there must change the models, parameters and observers here. The ShowEndToEnd
 * fixture builds the tree and subscribes it; a test then acts and reads the result through
 * timePackets() or notes(), which deliver pending packets and pump signals before they look. Both
 * read the server's one list of received packets, but only notes() empties it.
 */
#include "app/show/ArrangementComponent.h"
#include "app/show/DAWDataModel.h"
#include "app/show/DAWLyricsregionList.h"
#include "app/show/MusicInputComponent.h"
#include "app/show/TransportTimeState.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/settings/Settings.h"
#include "framework/application/gui/testing/FakeNativeView.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/application/parameters/Parameter.h"
#include "framework/application/parameters/testing/ParamTesting.h"
#include "framework/controls/stock/Slider.h"
#include "music/model/time/MediaTimeContext.h"
#include "music/views/pitch/PitchScale.h"
#include "music/views/pitch/PitchScaleView.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/views/ViewController.h"
#include "platform/system/threads/SignalHandler.h"
#include "platform/trunnel/testing/NetworkManagerTesting.h"
#include "zadavu/client/ClientRootComponent.h"
#include "zadavu/client/testing/ScriptedServer.h"
#include "zadavu/protocol/PacketHeader.h"
#include "zadavu/server/testing/TestClient.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tz {
namespace {

/** The client root as the host client builds it: time and event-data records go to the arrangement. */
class ShowClient : public ClientRootComponent {
public:
    // Null until SetUp() has added the component; records that arrive before that are dropped. The
    // tree holds the component, this is only a way to reach it.
    ArrangementComponent* arrangement = nullptr;
    void handleTimePacket(const void* packet, std::size_t length) override {
        if (arrangement) arrangement->getTimeState().onTimePacket(packet, length);
    }
    void handleEventListPacket(const void* packet, std::size_t length) override {
        if (arrangement) arrangement->getDataModel().handleEventListPacket(packet, length);
    }
};

class ShowEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        // Done before the server is made and again once both ends are gone, so that one test's
        // network state does not carry over into the next.
        trunnelResetForTesting();
        server = std::make_unique<test::ScriptedServer>();
        ASSERT_TRUE(server->isRunning());
        root = makeRef<ShowClient>();
        auto transportComponent = makeRef<Component>(String("transport"));
        ParamContainer& params = transportComponent->getParams();
        // The parameters are in place before the arrangement is constructed with this component,
        // and they are found by tag, not by name: a test reads the primary time back through
        // kPrimaryTimeTag.
        params.addInteger(0, 1, "start", TransportTimeState::kStartTag);
        params.addInteger(0, 1, "loop", TransportTimeState::kLoopTag);
        params.addString("primaryTime", TransportTimeState::kPrimaryTimeTag);
        params.addString("secondaryTime", TransportTimeState::kSecondaryTimeTag);
        // Taken before detach() empties the local reference and hands the component to the root.
        transport = transportComponent.get();
        ASSERT_TRUE(root->addChild(transportComponent.detach()));
        arrangement = new ArrangementComponent(transport, settings.get());
        ASSERT_TRUE(root->addChild(arrangement));
        root->arrangement = arrangement;
        musicInput = new MusicInputComponent;
        ASSERT_TRUE(root->addChild(musicInput));
        // Subscribing comes last, when the children that handle records exist. What the
        // subscription itself sends is delivered and then cleared, so a test finds only packets it
        // caused.
        root->subscribe(server->getId(), 0);
        deliver();
        server->clear();
    }
    void TearDown() override {
        // The client side goes first, while its server still exists. The pump at the end works off
        // signals left in the queue, which would otherwise turn up in the next test.
        root.reset();
        server.reset();
        trunnelResetForTesting();
        ZorvGetSignalHandler().pump();
    }
    void deliver() {
        // Packets go first, so that signals raised while they are handled are pumped in the same
        // call.
        test::deliverPackets();
        ZorvGetSignalHandler().pump();
    }
    /** The time records the server received. */
    std::vector<TimePacket> timePackets() {
        // The server's list is left as it is, so a second call returns the same packets again.
        deliver();
        std::vector<TimePacket> list;
        for (const test::ReceivedPacket& packet : server->getReceived()) {
            // The list mixes all kinds of packets; those with another code are skipped, not
            // treated as failures.
            if (packet.code() != TimePacket::kCode) continue;
            EXPECT_EQ(packet.header.senderId, root->getLocalId());
            EXPECT_EQ(packet.header.targetId, server->getId());
            TimePacket read;
            EXPECT_TRUE(TimePacket::read(packet.bytes.data(), packet.bytes.size(), read));
            list.push_back(read);
        }
        return list;
    }
    /** The music-input records, as "NO 35 0.75". */
    std::vector<std::string> notes() {
        deliver();
        std::vector<std::string> list;
        for (const test::ReceivedPacket& packet : server->getReceived()) {
            if (packet.code() != MusicInputPacket::kCode) continue;
            MusicInputPacket read;
            EXPECT_TRUE(MusicInputPacket::read(packet.bytes.data(), packet.bytes.size(), read));
            EXPECT_EQ(packet.bytes.size(), 28u);
            EXPECT_EQ(read.id1, root->getLocalId());
            EXPECT_EQ(read.id2, server->getId());
            // These three bytes must go out as zero. Joined with OR they need one check, since the
            // result is zero only if each of them is.
            EXPECT_EQ(packet.bytes[21] | packet.bytes[22] | packet.bytes[23], 0);
            char text[64];
            // The subcode packs two letters, the first in the high byte: 0x4E4F gives 'N' from the
            // shift and 'O' from the mask. The value is rounded to two decimals, so expected
            // strings need no exact floating-point match.
            std::snprintf(text, sizeof text, "%c%c %d %.2f", static_cast<char>(read.subcode >> 8),
                          static_cast<char>(read.subcode & 0xFF), read.note, static_cast<double>(read.value));
            list.push_back(text);
        }
        // Emptied so that each call reports only what was sent since the last one; a call whose
        // result is ignored simply discards.
        server->clear();
        return list;
    }
    bool sendBlock(std::uint32_t subkind, std::uint32_t listKind, const std::vector<TimeEntry>& entries) {
        // The record only points at these bytes, so the body has to stay alive until
        // record.write() has run.
        const std::vector<std::uint8_t> body = EventDataBlock::write(listKind, entries);
        EventListRecord record{subkind, body.data(), static_cast<std::uint32_t>(body.size())};
        const bool sent = server->sendRaw(record.write(), root->getLocalId());
        deliver();
        return sent;
    }
    bool sendTime(TimePacket packet) {
        const bool sent = server->sendRaw(packet.write(), root->getLocalId());
        deliver();
        return sent;
    }
    void locate(const char* name, bool checkOnly = false) {
        CommandRequest request;
        request.category = "Arranger";
        request.name = name;
        request.checkOnly = checkOnly;
        // A command counts as handled even if its section number is out of range or unreadable.
        // Whether it located anything shows only in the packets sent.
        EXPECT_TRUE(arrangement->interpretCommand(request)) << name;
    }
    void edit(std::int32_t tag, bool begin) {
        // Reports the start or end of an edit without changing the parameter's value; for a pad
        // these are press and release.
        musicInput->paramEditing(musicInput->findParameterByTag(tag), begin);
    }

    // Handed to the arrangement as a plain pointer. As the first member it is destroyed last,
    // after the root and everything below it.
    ObjectRef<Settings> settings = makeRef<Settings>(String("test"));
    std::unique_ptr<test::ScriptedServer> server;
    ObjectRef<ShowClient> root;
    Component* transport = nullptr; // children of root
    ArrangementComponent* arrangement = nullptr;
    MusicInputComponent* musicInput = nullptr;
};

TimeEntry section(double start, const char* name) {
    TimeEntry entry;
    entry.kind = TimeListKind::kArrangerSections;
    entry.start = start;
    // Ten seconds long, so sections starting at 10, 20 and 30 adjoin without a gap.
    entry.end = start + 10;
    entry.setName(name);
    return entry;
}

TEST_F(ShowEndToEnd, SectionCommandsLocateOnlyInRange) {
    ASSERT_TRUE(sendBlock(EventListRecord::kReplace, TimeListKind::kArrangerSections,
                          {section(10, "A"), section(20, "B"), section(30, "C")}));
    ASSERT_EQ(arrangement->getDataModel().arrangerSections.count(), 3);
    // Section numbers start at 1, so this one means the entry at index 0, which starts at 10
    // seconds. It is the only command here that may send: the next is check-only, 0 and 4 lie
    // outside the three sections, "x" is no number and the last has 25 digits, more than a 64-bit
    // integer can hold.
    locate("Locate Arranger Section 1");
    locate("Locate Arranger Section 3", true);
    locate("Locate Arranger Section 0");
    locate("Locate Arranger Section 4");
    locate("Locate Arranger Section x");
    locate("Locate Arranger Section 1234567890123456789012345");
    const std::vector<TimePacket> sent = timePackets();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].subkind, 0u);
    ASSERT_EQ(sent[0].count, 1);
    EXPECT_EQ(sent[0].values[0].format, kMediaTimeSeconds);
    // In the seconds format the third field holds whole seconds and the fourth thousandths, so a
    // start of 10 gives 10 and 0.
    EXPECT_EQ(sent[0].values[0].fields, (std::array<std::uint16_t, 4>{0, 0, 10, 0}));
}

TEST_F(ShowEndToEnd, ScrubPacketsCarryNoValues) {
    TransportTimeState& state = arrangement->getTimeState();
    MediaTimeContext& context = state.getContext();
    EXPECT_TRUE(state.beginScrub());
    // Between beginScrub() and endScrub() a sent time goes out as a scrub update. The same call
    // after the end gives a plain time packet with subkind 0.
    EXPECT_TRUE(state.sendTime(MediaTime(&context, kMediaTimeSeconds, 1.5)));
    EXPECT_TRUE(state.endScrub());
    EXPECT_TRUE(state.sendTime(MediaTime(&context, kMediaTimeSeconds, 2)));
    const std::vector<TimePacket> sent = timePackets();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].subkind, TimePacket::kScrubBegin);
    // Begin and end only mark the scrub and carry no time; the update between them carries one.
    EXPECT_EQ(sent[0].count, 0);
    EXPECT_EQ(sent[1].subkind, TimePacket::kScrubUpdate);
    EXPECT_EQ(sent[1].count, 1);
    EXPECT_EQ(sent[2].subkind, TimePacket::kScrubEnd);
    EXPECT_EQ(sent[2].count, 0);
    EXPECT_EQ(sent[3].subkind, 0u);
}

TEST_F(ShowEndToEnd, HostTimeAndSongDataReachTheClient) {
    DAWDataModel& model = arrangement->getDataModel();
    test::ScopedObserver modelObserver(model.asUnknown());
    test::ScopedObserver stateObserver(arrangement->getTimeState().asUnknown());
    test::ScopedObserver sourceObserver(model.getSource()->asUnknown());

    // One packet carries the same moment in two formats. The cursor takes the seconds, 7 + 250 /
    // 1000 = 7.25, while the primary time text comes from the musical value, padded to
    // "00002.01.01.00".
    TimePacket position;
    position.count = 2;
    position.values[0].format = kMediaTimeMusical;
    position.values[0].fields = {2, 1, 1, 0};
    position.values[1].format = kMediaTimeSeconds;
    position.values[1].fields = {0, 0, 7, 250};
    ASSERT_TRUE(sendTime(position));
    EXPECT_EQ(arrangement->getTimeState().getCursor().getValue(), 7.25);
    String primary;
    transport->findParameterByTag(TransportTimeState::kPrimaryTimeTag)->getString(primary);
    EXPECT_EQ(primary.toUTF8(), "00002.01.01.00");

    TimeEntry item;
    item.kind = TimeListKind::kSetList;
    item.start = 0;
    item.end = 60;
    item.setName("Opener");
    ASSERT_TRUE(sendBlock(EventListRecord::kReplace, TimeListKind::kSetList, {item}));
    // The entry is reused with only its kind changed. Appending to a list that is still empty
    // leaves one entry, just as replacing would.
    item.kind = TimeListKind::kSections;
    ASSERT_TRUE(sendBlock(EventListRecord::kAppend, TimeListKind::kSections, {item}));
    TimeEntry syllable;
    syllable.kind = TimeListKind::kLyrics;
    syllable.start = 3;
    syllable.setName("la");
    ASSERT_TRUE(sendBlock(EventListRecord::kReplace, TimeListKind::kLyrics, {syllable}));

    EXPECT_EQ(model.setList.count(), 1);
    EXPECT_EQ(model.setList.at(0).getName(), "Opener");
    EXPECT_EQ(model.sections.count(), 1);
    ASSERT_NE(model.getSource()->getLyricsRegions(), nullptr);
    EXPECT_TRUE(model.getSource()->getLyricsRegions()->hasItems());
    // The position sent above moves the cursor once; the song data sent after it must not report
    // another move.
    EXPECT_EQ(stateObserver.messages(), std::vector<std::string>{"cursorChanged"});
    EXPECT_EQ(modelObserver.messages(), (std::vector<std::string>{"changed", "setListChanged", "changed",
                                                                  "sectionsChanged", "changed"}));
    // None of the model's messages names the lyrics: their arrival shows here, at the source,
    // after the time change that was sent first.
    EXPECT_EQ(sourceObserver.messages(), (std::vector<std::string>{"transportTimeChanged", "LyricsChanged"}));
}

TEST_F(ShowEndToEnd, PadsKeyboardAndWheelsSendMusicInput) {
    edit(MusicInputComponent::kFirstPadTag, true);
    edit(MusicInputComponent::kFirstPadTag, false);
    // Changing the velocity sends nothing by itself; it only sets the value of later pad notes, so
    // the last pad goes out with 1.00 where the first had 0.75.
    musicInput->findParameterByTag(MusicInputComponent::kVelocityTag)->setValue(Variant(1.0), true);
    edit(MusicInputComponent::kLastPadTag, true);
    // A parameter on the tag after the last pad is no pad.
    auto past = makeRef<Parameter>(MutableCString("other"));
    past->connect(musicInput, MusicInputComponent::kLastPadTag + 1);
    musicInput->paramEditing(past.get(), true);
    // The pads cover the pitches 35 to 50, one for each of the 16 tags. A release always carries
    // 0.00 here, whatever the velocity.
    EXPECT_EQ(notes(), (std::vector<std::string>{"NO 35 0.75", "NF 35 0.00", "NO 50 1.00"}));

    // Held pads show pressed on the keyboard after the idle pass.
    edit(MusicInputComponent::kFirstPadTag, true);
    // A pad edit sends its note at once but leaves the key state alone; the keyboard catches up in
    // onIdle(). The last pad was pressed further up and not released, so 50 shows as held too.
    EXPECT_FALSE(musicInput->getKeyboard().getKeyState(35));
    musicInput->onIdle();
    EXPECT_TRUE(musicInput->getKeyboard().getKeyState(35));
    EXPECT_TRUE(musicInput->getKeyboard().getKeyState(50));
    // A released pad shows released after the next one; the held one stays.
    edit(MusicInputComponent::kFirstPadTag, false);
    musicInput->onIdle();
    EXPECT_FALSE(musicInput->getKeyboard().getKeyState(35));
    EXPECT_TRUE(musicInput->getKeyboard().getKeyState(50));
    // Discards the packets of the pad presses above, so that the next comparison starts from an
    // empty list.
    notes();

    // The packet keeps seven bits of the pitch: a pitch past 127 must not sound as another note.
    musicInput->getKeyboard().keyPressed(200);
    musicInput->getKeyboard().keyPressed(60);
    // Cut to seven bits, 200 would have come out as 72, so it must send nothing. Keys pressed on
    // the keyboard play at 0.80 and do not follow the velocity parameter, which still stands at
    // 1.0.
    EXPECT_EQ(notes(), std::vector<std::string>{"NO 60 0.80"});

    IParameter* bend = musicInput->findParameterByTag(MusicInputComponent::kPitchBendTag);
    edit(MusicInputComponent::kPitchBendTag, true);
    bend->setValue(Variant(1.0), true);
    // Ending the edit lets the wheel spring back to its centre and sends that too. The bend is
    // scaled to the range 0 to 1 as (value + 1) / 2, so 1.0 goes out as 1.00 and the centre 0 as
    // 0.50; the modulation goes out unscaled.
    edit(MusicInputComponent::kPitchBendTag, false);
    musicInput->findParameterByTag(MusicInputComponent::kModulationTag)->setValue(Variant(0.25), true);
    EXPECT_EQ(notes(), (std::vector<std::string>{"PB 0 1.00", "PB 0 0.50", "MW 0 0.25"}));
}

TEST_F(ShowEndToEnd, ADoubleTapSetsTheWheelsAndVelocityBackToWhereTheyStarted) {
    test::FakeViewScope views; // in-memory native views
    // The velocity expects no packets because it only affects notes played later. For the pitch
    // bend the sent numbers differ from the parameter's own: 0.5 becomes (0.5 + 1) / 2 = 0.75, and
    // the start value 0 becomes 0.50.
    const struct {
        std::int32_t tag;
        double start;
        double moved;
        std::vector<std::string> sent; // moved, then set back
    } cases[] = {
        {MusicInputComponent::kVelocityTag, 0.75, 0.2, {}},
        {MusicInputComponent::kModulationTag, 0.5, 0.9, {"MW 0 0.90", "MW 0 0.50"}},
        {MusicInputComponent::kPitchBendTag, 0, 0.5, {"PB 0 0.75", "PB 0 0.50"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        IParameter* parameter = musicInput->findParameterByTag(c.tag);
        ASSERT_NE(parameter, nullptr);
        EXPECT_DOUBLE_EQ(parameter->getValue().asDouble(), c.start);
        auto* slider = new Slider(Rect(0, 0, 40, 150));
        ObjectRef<IView> view = adoptRef(slider->getView()); // the view owns its control
        ASSERT_TRUE(slider->setParameter(parameter));
        parameter->setValue(Variant(c.moved), true);
        slider->setDefaultValue(); // what a double tap on the slider does
        EXPECT_DOUBLE_EQ(parameter->getValue().asDouble(), c.start);
        // Both the move and the return must be sent, in that order. Reading them also empties the
        // list for the next case.
        EXPECT_EQ(notes(), c.sent);
        // Detached while both exist: the slider goes with its view at the end of this pass, but
        // the parameter lives on in musicInput.
        slider->setParameter(nullptr);
    }
    // The pads play at the velocity set back to.
    edit(MusicInputComponent::kFirstPadTag, true);
    EXPECT_EQ(notes(), std::vector<std::string>{"NO 35 0.75"});
}

TEST_F(ShowEndToEnd, KeyboardViewPlaysTapsAndGlissandiIntoTheHost) {
    test::FakeViewScope views; // in-memory native views
    ObjectRef<IView> view = adoptRef(musicInput->makeView("KeyboardView", Variant(), Rect(0, 0, 1280, 150)));
    ASSERT_NE(view, nullptr);
    // The view only hosts the keyboard; the controller that makes the mouse handlers has to be
    // asked for through this interface.
    auto host = adoptRef(tz::queryInterface<IViewControllerHost>(view.get()));
    ASSERT_NE(host, nullptr);
    auto* keys = unknown_cast<PitchScaleView>(host->getController());
    ASSERT_NE(keys, nullptr);
    const PitchScale& scale = musicInput->getKeyboard();
    // Near the bottom of the 150 high view a point meets a white key; at a height of 40, as in
    // blackKey, it meets a black one. The x offsets move the point from the key's position into
    // the key.
    const auto whiteKey = [&scale](std::int32_t pitch) { return Point(scale.pitchToPixel(pitch) + 10, 130); };
    const auto blackKey = [&scale](std::int32_t pitch) { return Point(scale.pitchToPixel(pitch) + 15, 40); };

    struct Gesture {
        std::vector<Point> path;
        std::vector<std::string> sent;
    };
    // A tap is a single point. In a glissando each key is released before the next one sounds, so
    // no two notes overlap, and lifting the button releases the last.
    const Gesture gestures[] = {
        {{whiteKey(60)}, {"NO 60 0.80", "NF 60 0.00"}},
        {{whiteKey(60), blackKey(61), whiteKey(62)},
         {"NO 60 0.80", "NF 60 0.00", "NO 61 0.80", "NF 61 0.00", "NO 62 0.80", "NF 62 0.00"}},
    };
    for (const Gesture& gesture : gestures) {
        const MouseEvent down = MouseEvent::make(MouseEvent::kDown, gesture.path.front(), kLeftButton);
        ObjectRef<IMouseHandler> handler = adoptRef(keys->createMouseHandler(down));
        ASSERT_NE(handler, nullptr);
        handler->begin(down);
        // Starts at 1 because the first point was already used for the press; a tap therefore
        // makes no move at all.
        for (std::size_t i = 1; i < gesture.path.size(); ++i)
            handler->track(MouseEvent::make(MouseEvent::kMove, gesture.path[i], kLeftButton), kMoveMoved);
        handler->end(MouseEvent::make(MouseEvent::kUp, gesture.path.back(), 0), false);
        EXPECT_EQ(notes(), gesture.sent);
    }

    ObjectRef<IView> labels =
        adoptRef(musicInput->makeView("KeyboardDisplay", Variant(), Rect(0, 0, 1280, 24)));
    EXPECT_NE(labels, nullptr);
    // A view name the component does not know gives null, not some default view.
    EXPECT_EQ(musicInput->makeView("PadView", Variant(), Rect()), nullptr);
}

TEST(MusicInput, KeyboardKeptAfterItsComponentPlaysIntoNothing) {
    auto component = makeRef<MusicInputComponent>();
    // A counted reference, so the keyboard outlives the component that made it. Its keys must
    // still change state once there is no component left to send the notes.
    ObjectRef<PitchScale> keyboard(&component->getKeyboard());
    component.reset();
    keyboard->keyPressed(60);
    EXPECT_TRUE(keyboard->getKeyState(60));
    keyboard->keyReleased(60);
    EXPECT_FALSE(keyboard->getKeyState(60));
}

TEST_F(ShowEndToEnd, MusicInputParametersInOrder) {
    const char* names[] = {"scaleScroll", "velocity", "modulation", "pitchbend", "padon1"};
    // The order of the parameters is not the order of their tags: modulation, 102, stands before
    // pitchbend, 101. The scroll parameter of the keyboard's scale comes first, ahead of the
    // component's own.
    const std::int32_t tags[] = {PitchScale::kScrollTag, 100, 102, 101, 103};
    for (std::int32_t i = 0; i < 5; ++i) {
        IParameter* parameter = musicInput->parameterAt(i);
        ASSERT_NE(parameter, nullptr);
        EXPECT_STREQ(parameter->getName().str(), names[i]);
        EXPECT_EQ(parameter->getTag(), tags[i]);
    }
    // Four parameters and 16 pads. The pads run on from padon1 at index 4 with tag 103, so padon16
    // is at 4 + 15 = 19 with tag 103 + 15 = 118.
    EXPECT_EQ(musicInput->parameterCount(), 20);
    EXPECT_STREQ(musicInput->parameterAt(19)->getName().str(), "padon16");
    EXPECT_EQ(musicInput->parameterAt(19)->getTag(), 118);
    EXPECT_FLOAT_EQ(musicInput->findParameterByTag(100)->getValue().asFloat(), 0.75f);
    EXPECT_FLOAT_EQ(musicInput->findParameterByTag(102)->getValue().asFloat(), 0.5f);
    EXPECT_DOUBLE_EQ(musicInput->getKeyboard().getZoom(), 1.0 / 30.0);
}

} // namespace
} // namespace tz
