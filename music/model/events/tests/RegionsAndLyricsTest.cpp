/*
 * Checks regions that place an event list on a time line, the items and script calls that look
 * through them, and lyrics from a single syllable up to an iterator that walks several regions. A
 * region has a start, an end and an offset, and the expected times follow from global = start +
 * list time - offset. Shared helpers build regions of fixed length and add syllables to lists, and
 * LyricWalk combines both into the input for the iterator tests. Many checks are about ownership,
 * such as who keeps a list or an event alive once another holder lets go.
 */
#include "music/model/events/EventRegion.h"
#include "music/model/events/LyricsEvent.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/collections/ObjectList.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "music/model/events/tests/EventsTesting.h"
#include "music/model/time/BoxedMediaTime.h"
#include "music/model/time/MediaTimeContext.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/testing/TestNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tz {
namespace {

/** 120 beats per minute: 2 quarters a second. */
ObjectRef<MediaTimeContext> regionTestContext() { return makeRef<MediaTimeContext>(); }

// The region lasts 10 seconds. setValue changes only the numbers, so format and context stay as
// the region was built with. A null context is allowed, but the start can then not be converted to
// quarters.
ObjectRef<TimeEventRegion> regionAt(IMediaTimeContext* context, double startSeconds,
                                    TimeEventList* list = nullptr) {
    ObjectRef<TimeEventRegion> region = makeRef<TimeEventRegion>(context, list);
    region->startTime.setValue(startSeconds);
    region->endTime.setValue(startSeconds + 10);
    return region;
}

// The list holds the new event, and the returned pointer is borrowed: it is good only as long as
// the event stays in the list.
LyricsEvent* syllable(LyricsEventList& list, double at, const char* text, std::uint32_t flags = 0,
                      std::int32_t melisma = 0) {
    auto* event = new LyricsEvent;
    event->setStart(at);
    event->setText(String(text));
    event->setFlags(flags);
    event->setMelismaCount(melisma);
    EXPECT_TRUE(list.addEvent(event));
    return event;
}

std::string displayOf(const LyricsEvent& event) {
    String text;
    event.getDisplayText(text);
    return text.toUTF8();
}

// ---- regions ---------------------------------------------------------------------------------------------

TEST(EventRegionTest, ConversionsGoThroughTheRegionStartAndOffset) {
    ObjectRef<MediaTimeContext> context = regionTestContext();
    ObjectRef<TimeEventRegion> region = regionAt(context.get(), 10);
    // The offset is the point in list time that falls on the region's start. Global 15 becomes 15
    // - 10 + 2 = 7, and 7 goes back to 10 + 7 - 2 = 15.
    region->offset = 2;
    EXPECT_EQ(region->globalToRegion(MediaTime(context.get(), kMediaTimeSeconds, 15)), 7);
    MediaTime back(context.get(), kMediaTimeSeconds, 0);
    region->regionToGlobal(back, 7);
    EXPECT_EQ(back.getValue(), 15);
    // Asked in quarters: the start converts through its own context (10 s = 20 quarters).
    MediaTime quarters(nullptr, kMediaTimeMusical, 0);
    region->getStartTime(quarters);
    EXPECT_EQ(quarters.getValue(), 20);
    MediaTime global(context.get(), kMediaTimeMusical, 0);
    // List time 7 is 15 seconds on the time line as before, but `global` asks in quarters, so at 2
    // quarters a second it receives 30.
    region->regionToGlobal(global, 7);
    EXPECT_EQ(global.getValue(), 30);

    // A start without context answers 0 in another format.
    ObjectRef<TimeEventRegion> loose = regionAt(nullptr, 10);
    // Starts at 5, so the 0 found afterwards must have been written and is not a leftover.
    MediaTime asked(context.get(), kMediaTimeMusical, 5);
    loose->getStartTime(asked);
    EXPECT_EQ(asked.getValue(), 0);

    // A new region holds an empty list of its own.
    ASSERT_NE(loose->getEventList(), nullptr);
    EXPECT_EQ(EventRegion::getTimeEventList(*loose), &loose->getList());
    EXPECT_TRUE(loose->getList().isEmpty());
}

TEST(EventRegionTest, ClonesShareTheListAndContext) {
    ObjectRef<MediaTimeContext> context = regionTestContext();
    ObjectRef<TimeEventList> list = makeRef<TimeEventList>();
    ObjectRef<TimeEventRegion> region = regionAt(context.get(), 3, list.get());
    region->offset = 1;
    ObjectRef<TimeEventRegion> copy = adoptRef(static_cast<TimeEventRegion*>(region->clone()));
    // Addresses are compared, because a copied list would be just as empty and could not be told
    // apart by its content.
    EXPECT_EQ(&copy->getList(), list.get());
    EXPECT_EQ(copy->getTimeContext(), region->getTimeContext());
    EXPECT_EQ(copy->offset, 1);
    EXPECT_EQ(copy->startTime.getValue(), 3);
    region = nullptr;
    list = nullptr;
    EXPECT_TRUE(copy->getList().isEmpty()); // still alive through the copy
    Variant value;
    ASSERT_TRUE(copy->getProperty(value, "offset"));
    EXPECT_EQ(value.asDouble(), 1);
    ASSERT_TRUE(copy->getProperty(value, "timeFormat"));
    EXPECT_EQ(value.asInt(), 0);
}

TEST(EventRegionTest, ItemsSeeTheirEventThroughTheRegion) {
    ObjectRef<MediaTimeContext> context = regionTestContext();
    ObjectRef<TimeEventList> list = makeRef<TimeEventList>();
    ObjectRef<TimeEventRegion> region = regionAt(context.get(), 10, list.get());
    region->offset = 2;
    std::vector<TimeEvent*> events;
    // Two events share the start 5, so the checks below can show that items are told apart by
    // their event and not by its time.
    for (double at : {3.0, 5.0, 5.0}) {
        auto* event = new TimeEvent;
        event->setStart(at);
        list->addEvent(event);
        events.push_back(event);
    }
    ObjectRef<EventItem> item = makeRef<EventItem>(region.get(), events[0]);
    MediaTime start(context.get(), kMediaTimeSeconds, 0);
    item->getStartTime(start);
    // The event stands at 3 in the list, which is 10 + 3 - 2 = 11 on the time line.
    EXPECT_EQ(start.getValue(), 11);
    EXPECT_EQ(item->getTimeFormat(), 0);
    EXPECT_EQ(item->getRegion(), static_cast<IEventRegion*>(region.get()));
    EXPECT_EQ(item->getEventData(), static_cast<ITimeEventData*>(events[0]));
    // Relative to the item: its event's start is 0.
    EXPECT_EQ(item->globalToRegion(MediaTime(context.get(), kMediaTimeSeconds, 12.5)), 1.5);

    Message nextEvent("nextEvent");
    Message previousEvent("previousEvent");
    Message cloneItem("clone");
    Variant result;
    ASSERT_TRUE(item->invokeMethod(result, nextEvent));
    // A bare pointer with only `result` behind it, so it is used before the clone call below fills
    // `result` again.
    auto* second = unknown_cast<EventItem>(result.asUnknown());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getEvent(), events[1]);
    EXPECT_FALSE(second->equals(*makeRef<EventItem>(region.get(), events[2]))); // equal starts, other event
    EXPECT_TRUE(second->equals(*makeRef<EventItem>(nullptr, events[1])));       // same event, no region
    Variant none;
    // Nothing comes before the first event. That is a handled call with a null object as its
    // answer, not a failed call.
    ASSERT_TRUE(item->invokeMethod(none, previousEvent));
    EXPECT_EQ(none.asUnknown(), nullptr);

    ASSERT_TRUE(item->invokeMethod(result, cloneItem));
    auto* copy = unknown_cast<EventItem>(result.asUnknown());
    ASSERT_NE(copy, nullptr);
    // Cloning the item also makes a new event with the same start, and the new item belongs to no
    // region.
    EXPECT_NE(copy->getEvent(), events[0]);
    EXPECT_EQ(copy->getEvent()->getStart(), 3);
    Variant regionValue;
    ASSERT_TRUE(copy->getProperty(regionValue, "region"));
    EXPECT_EQ(regionValue.asUnknown(), nullptr);
    // This property is the event's own start in list time, 3, and not the 11 that getStartTime
    // works out through the region.
    ASSERT_TRUE(item->getProperty(regionValue, "start"));
    EXPECT_EQ(regionValue.asDouble(), 3);

    // An item without region or event answers empty results.
    ObjectRef<EventItem> empty = makeRef<EventItem>();
    MediaTime nothing(context.get(), kMediaTimeSeconds, 9);
    empty->getStartTime(nothing);
    EXPECT_EQ(nothing.getValue(), 0);
    EXPECT_EQ(empty->getTimeFormat(), 0);
    // With no event to copy, the call still counts as handled and answers null.
    ASSERT_TRUE(empty->invokeMethod(none, cloneItem));
    EXPECT_EQ(none.asUnknown(), nullptr);

    // An event taken out of its list meanwhile has no neighbours.
    ObjectRef<EventItem> last = makeRef<EventItem>(region.get(), events[2]);
    // Taking the event out does not release it, so its reference passes to the test and has to be
    // given back next.
    ASSERT_TRUE(list->remove(events[2]));
    events[2]->release(); // the item still holds it
    ASSERT_TRUE(last->invokeMethod(none, previousEvent));
    EXPECT_EQ(none.asUnknown(), nullptr);
}

TEST(EventRegionTest, ScriptsReadTimesAsBoxedValuesAndConvertThroughThem) {
    ObjectRef<MediaTimeContext> context = regionTestContext();
    ObjectRef<TimeEventRegion> region = regionAt(context.get(), 10);
    region->offset = 2;
    struct PropertyCase {
        const char* name;
        double value;
    };
    // The length is the end minus the start, 20 - 10. The offset of 2 enters none of the three
    // values.
    for (const PropertyCase& c :
         {PropertyCase{"startTime", 10}, PropertyCase{"endTime", 20}, PropertyCase{"lengthTime", 10}}) {
        Variant value;
        ASSERT_TRUE(region->getProperty(value, c.name)) << c.name;
        // The time arrives as an object, so its format and context travel with the number and can
        // be checked too.
        BoxedMediaTime* boxed = BoxedMediaTime::fromVariant(value);
        ASSERT_NE(boxed, nullptr) << c.name;
        EXPECT_EQ(boxed->getTime().getValue(), c.value) << c.name;
        EXPECT_EQ(boxed->getTime().getFormat(), kMediaTimeSeconds);
        EXPECT_EQ(boxed->getTime().getContext(), static_cast<IMediaTimeContext*>(context.get()));
    }

    // Methods fill or read a boxed time in its own format.
    ObjectRef<BoxedMediaTime> quarters =
        makeRef<BoxedMediaTime>(MediaTime(context.get(), kMediaTimeMusical, 0));
    // The argument refers to the boxed object itself. getStartTime writes its answer into that
    // object, which is why `quarters` is checked afterwards and not `result`.
    Variant argument;
    argument.setObject(quarters.get());
    Variant result;
    Message getStart("getStartTime", argument);
    ASSERT_TRUE(region->invokeMethod(result, getStart));
    EXPECT_EQ(quarters->getTime().getValue(), 20);
    ObjectRef<BoxedMediaTime> global =
        makeRef<BoxedMediaTime>(MediaTime(context.get(), kMediaTimeSeconds, 15));
    argument.setObject(global.get());
    // Here the boxed time is only read and the answer comes back in `result`: 15 - 10 + 2 = 7.
    Message toRegion("globalToRegionData", argument);
    ASSERT_TRUE(region->invokeMethod(result, toRegion));
    EXPECT_EQ(result.asDouble(), 7);
    // Here the boxed time is the target. The second argument is list time, so 10 + 3 - 2 = 11
    // replaces the 15 it held.
    Message toGlobal("regionDataToGlobal", argument, Variant(3.0));
    ASSERT_TRUE(region->invokeMethod(result, toGlobal));
    EXPECT_EQ(global->getTime().getValue(), 11);

    // Anything but a boxed time is handled and changes nothing.
    Message wrong("getEndTime", Variant(5));
    // Filled beforehand, so that an empty result proves the call cleared it.
    result = Variant(1);
    EXPECT_TRUE(region->invokeMethod(result, wrong));
    EXPECT_TRUE(result.isEmpty());
}

// ---- lyrics ----------------------------------------------------------------------------------------------

struct DisplayCase {
    const char* what;
    const char* text;
    std::uint32_t flags;
    std::int32_t melisma;
    const char* shown;
};

class LyricsDisplayTest : public testing::TestWithParam<DisplayCase> {};

TEST_P(LyricsDisplayTest, MarksFollowTheText) {
    LyricsEvent event;
    event.setText(String(GetParam().text));
    event.setFlags(GetParam().flags);
    event.setMelismaCount(GetParam().melisma);
    EXPECT_EQ(displayOf(event), GetParam().shown);
    String viaFace;
    // The interface must give the text with its marks and not the bare syllable.
    static_cast<ILyricText&>(event).getText(viaFace);
    EXPECT_EQ(viaFace.toUTF8(), GetParam().shown);
}

// Underscores follow the melisma count one for one, so 3 gives three. A continuing word shows a
// hyphen instead, even with a count of 2. A negative count adds nothing, and an empty text still
// shows its hyphen.
INSTANTIATE_TEST_SUITE_P(
    Cases, LyricsDisplayTest,
    testing::Values(DisplayCase{"word continues over two notes", "Hal", LyricsEvent::kWordContinues, 2,
                                "Hal-"},
                    DisplayCase{"held over three notes", "lo", 0, 3, "lo___"},
                    DisplayCase{"empty continuing", "", LyricsEvent::kWordContinues, 0, "-"},
                    DisplayCase{"negative melisma", "so", LyricsEvent::kNewLine, -2, "so"}),
    test::CaseName());

TEST(LyricsEventTest, SavesItsKeysInOrderAndClonesWithoutId) {
    // With everything else at its default, only the text is written.
    LyricsEvent plain;
    plain.setText(String("la"));
    Attributes saved;
    ASSERT_TRUE(plain.save(Storage(saved)));
    ASSERT_EQ(saved.countAttributes(), 1);
    EXPECT_STREQ(saved.nameAt(0), "text");

    LyricsEvent full;
    full.setStart(2);
    full.setGroup(3);
    full.setID(5);
    full.setText(String("Ky"));
    full.setMelismaCount(1);
    full.setVerse(2);
    // kSelected is set along with the lyric flags but has no key in the list below, so selection
    // is not stored.
    full.setFlags(LyricsEvent::kWordContinues | LyricsEvent::kNewLine | LyricsEvent::kNewParagraph |
                  TimeEvent::kSelected);
    Attributes all;
    ASSERT_TRUE(full.save(Storage(all)));
    std::vector<std::string> keys;
    for (std::int32_t i = 0; i < all.countAttributes(); ++i)
        keys.emplace_back(all.nameAt(i));
    EXPECT_EQ(keys, (std::vector<std::string>{"start", "group", "iid", "text", "melismaCount", "verse",
                                              "wordContinues", "newLine", "newParagraph"}));

    LyricsEvent loaded;
    // The key stays in place with the value 0, so loading has to look at the value and not just at
    // whether the key exists.
    all.setAttribute("newLine", Variant(0));
    ASSERT_TRUE(loaded.load(Storage(all)));
    EXPECT_EQ(loaded.getID(), 5);
    EXPECT_EQ(loaded.getGroup(), 3);
    EXPECT_FALSE(loaded.isFlagSet(LyricsEvent::kNewLine));
    EXPECT_TRUE(loaded.isFlagSet(LyricsEvent::kNewParagraph));
    EXPECT_EQ(displayOf(loaded), "Ky-");

    ObjectRef<LyricsEvent> copy = adoptRef(static_cast<LyricsEvent*>(full.clone()));
    // The id 5 and the selection are dropped, while the flags that belong to the lyric itself are
    // kept.
    EXPECT_EQ(copy->getID(), -1);
    EXPECT_FALSE(copy->isSelected());
    EXPECT_TRUE(copy->isFlagSet(LyricsEvent::kWordContinues));
    EXPECT_EQ(displayOf(*copy), "Ky-");
    EXPECT_EQ(copy->getKind(), eventKindTag("Lyrc"));
    // 24 bytes is the size of the part shared by all events: a lyric has its own kind tag but adds
    // no fields to the record.
    EXPECT_EQ(copy->getDataSize(), 24);
}

TEST(LyricsEventTest, NumbersStoredAsAnotherKindReadAsZero) {
    Attributes stored;
    stored.setAttribute("group", Variant(String("chorus")));
    stored.setAttribute("iid", Variant(String("seven")));
    stored.setAttribute("text", Variant(String("la")));
    stored.setAttribute("melismaCount", Variant(String("two")));
    stored.setAttribute("verse", Variant(String("II")));
    stored.setAttribute("newLine", Variant(String("yes")));
    LyricsEvent loaded;
    // Values other than the defaults, so the zeros below must come from loading and cannot be left
    // from construction.
    loaded.setGroup(4);
    loaded.setVerse(3);
    loaded.setFlags(LyricsEvent::kNewLine);
    ASSERT_TRUE(loaded.load(Storage(stored)));
    EXPECT_EQ(loaded.getGroup(), 0);
    // An id stored as text gives 0, which is not the -1 that stands for an event without an id.
    EXPECT_EQ(loaded.getID(), 0);
    EXPECT_EQ(loaded.getMelismaCount(), 0);
    EXPECT_EQ(loaded.getVerse(), 0);
    EXPECT_FALSE(loaded.isFlagSet(LyricsEvent::kNewLine));
    EXPECT_EQ(displayOf(loaded), "la");
}

// A stored melisma count is read within bounds: the display text holds one mark per note.
TEST(LyricsEventTest, LoadedMelismaCountsAreBounded) {
    struct Case {
        const char* what;
        std::int32_t stored;
        std::int32_t loaded;
    };
    // Only the upper side is limited: 2147483647 is cut to kMaxMelismaCount, while -5 is kept as
    // it is and simply shows no marks.
    const Case cases[] = {
        {"a few notes", 3, 3},
        {"at the bound", LyricsEvent::kMaxMelismaCount, LyricsEvent::kMaxMelismaCount},
        {"the largest integer", 2147483647, LyricsEvent::kMaxMelismaCount},
        {"negative", -5, -5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Attributes stored;
        stored.setAttribute("text", Variant(String("la")));
        stored.setAttribute("melismaCount", Variant(c.stored));
        LyricsEvent loaded;
        ASSERT_TRUE(loaded.load(Storage(stored)));
        // Fatal, because with an unbounded count the next step would build a text of about two
        // billion marks.
        ASSERT_EQ(loaded.getMelismaCount(), c.loaded);
        // The count is raised to at least 0 before the cast; -5 turned straight into a size_t
        // would be an enormous length.
        EXPECT_EQ(displayOf(loaded),
                  "la" + std::string(static_cast<std::size_t>(std::max(c.loaded, 0)), '_'));
    }
}

TEST(LyricsEventTest, ListsCountOnlyChangedSignals) {
    ObjectRef<LyricsEventList> list = makeRef<LyricsEventList>();
    Message changed("changed"), other("other");
    // The expected 2 is made up of this direct signal and the first flushChanges below. The signal
    // named "other" does not count, and adding the syllable sends none by itself.
    list->signal(changed);
    list->signal(other);
    syllable(*list, 1, "a");
    list->noteChange(*list->getFirst());
    list->flushChanges();
    list->flushChanges(); // empty range: nothing sent
    EXPECT_EQ(list->getChangeSignalCount(), 2);
    EXPECT_EQ(list->getFirst()->getID(), 1);

    ObjectRef<LyricsEventList> copy = adoptRef(static_cast<LyricsEventList*>(list->clone()));
    EXPECT_EQ(copy->getChangeSignalCount(), 2);
    // Cloning a single event resets its id to -1, but the event in a cloned list has id 1 again.
    EXPECT_EQ(copy->getFirst()->getID(), 1);

    const std::string text = test::saveAsJson(*list, false);
    LyricsEventList loaded;
    ASSERT_TRUE(test::loadFromJson(loaded, text, false)) << text;
    ASSERT_EQ(loaded.count(), 1);
    // Loading must create lyric events and not plain time events, since the stored text is all it
    // has to go by.
    EXPECT_TRUE(loaded.getFirst()->canCast(LyricsEvent::typeInfo));
}

/** Regions at the given starts (seconds), each with syllables named after the region and their place. */
struct LyricWalk {
    ObjectRef<MediaTimeContext> context = regionTestContext();
    ObjectRef<ObjectList> regions = makeRef<ObjectList>();

    void addRegion(double start, std::int32_t syllables, const char* name) {
        ObjectRef<LyricsEventList> list = makeRef<LyricsEventList>();
        // Syllable i starts at i, so the number in its name is also its place in the list.
        for (std::int32_t i = 0; i < syllables; ++i)
            syllable(*list, i, (std::string(name) + std::to_string(i)).c_str());
        ObjectRef<TimeEventRegion> region = regionAt(context.get(), start, list.get());
        // detach gives the region's reference away to the list. The tests therefore call
        // setOwnsItems(true) before adding, so that the list frees the regions.
        regions->add(region.detach());
    }

    /** Each event's text, "|" before one that came with newRegion set, and "|end" when the end set it. */
    std::string walk() {
        LyricsEventIterator iterator(*regions, MediaTimeRange(context.get()));
        std::string seen;
        for (;;) {
            // Cleared before each call, so a bar means that this very call set the flag and not an
            // earlier one.
            bool newRegion = false;
            LyricsEvent* event = iterator.next(newRegion);
            if (newRegion) seen += "|";
            if (!event) {
                // At the end there is neither an event nor a current region, yet newRegion may
                // still be set, which gives the bar before "end".
                EXPECT_EQ(iterator.getCurrentRegion(), nullptr);
                return seen + "end";
            }
            EXPECT_NE(iterator.getCurrentRegion(), nullptr);
            seen += event->getRawText().toUTF8() + " ";
        }
    }
};

TEST(LyricsIteratorTest, RegionsInStartOrderWithTiesInContainerOrder) {
    LyricWalk walk;
    walk.regions->setOwnsItems(true);
    // Added first but starting last, so a walk in container order would fail. The two regions at 2
    // keep the order in which they were added.
    walk.addRegion(8, 1, "late");
    walk.addRegion(2, 3, "first");
    walk.addRegion(2, 2, "second");
    EXPECT_EQ(walk.walk(), "|first0 first1 first2 |second0 second1 |late0 |end");
}

TEST(LyricsIteratorTest, AHostRegionListIsWalkedThroughItsFace) {
    LyricWalk walk;
    walk.regions->setOwnsItems(true);
    walk.addRegion(5, 2, "b");
    walk.addRegion(1, 1, "a");
    ObjectRef<EventRegionList> list = makeRef<EventRegionList>();
    for (Object* region : *walk.regions)
        list->addRegion(static_cast<EventRegion*>(region));
    EXPECT_TRUE(list->hasRegions());
    void* face = nullptr;
    ASSERT_EQ(list->queryInterface(IEventRegionContainer::iid, &face), kResultOk);
    auto* container = static_cast<IEventRegionContainer*>(face);
    LyricsEventIterator iterator(container, MediaTimeRange(walk.context.get()));
    // Gives back the reference from queryInterface before the walk begins. `list` lives until the
    // end of the test and keeps the container alive.
    container->release();
    std::string seen;
    bool newRegion = false;
    // The flag is not cleared between calls, because this walk compares only the texts. Region "a"
    // starts at 1 and so comes before "b" at 5, although it was added later.
    while (LyricsEvent* event = iterator.next(newRegion))
        seen += event->getRawText().toUTF8() + " ";
    EXPECT_EQ(seen, "a0 b0 b1 ");

    // A null container is allowed: the walk is over at its first call.
    LyricsEventIterator none(static_cast<IUnknown*>(nullptr), MediaTimeRange(walk.context.get()));
    EXPECT_EQ(none.next(newRegion), nullptr);
}

TEST(LyricsIteratorTest, EmptyRegionsEndTheWalkAtOnce) {
    LyricWalk walk;
    walk.regions->setOwnsItems(true);
    walk.addRegion(1, 0, "a");
    walk.addRegion(0, 0, "b");
    ObjectRef<TimeEventRegion> notes = regionAt(walk.context.get(), 0); // a plain list: no lyrics
    walk.regions->add(notes.detach());
    // A single bar: regions without lyrics are passed over and add none of their own.
    EXPECT_EQ(walk.walk(), "|end");
}

} // namespace
} // namespace tz
