/*
 * Tests the list that keeps events in start order, and the variant that also hands out ids. A
 * small event class carries a number called a mark, so that order and survival can be read off by
 * walking the links from the first event. The tests go from insertion and search through refused
 * insertions, interrupted walks and change signals to ids, documents and clones. A list owns the
 * events it accepts; one that it refuses, or gives back through remove, belongs to the caller
 * again.
 */
#include "music/model/events/TimeEventList.h"

#include "foundation/objects/attributes/AttributeQueue.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/archive/JsonAttributeBuilder.h"
#include "music/model/events/EventRegion.h"
#include "music/model/events/MusicEvents.h"
#include "music/model/events/tests/EventsTesting.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/testing/TestNames.h"
#include "platform/system/core/testing/DebugCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tz {
namespace {

/** An event that keeps an id and a mark, and can be told to fail its save. */
class MarkedEvent : public TimeEvent {
public:
    explicit MarkedEvent(double at = 0, std::int32_t mark = 0) : mark(mark) { start = at; }
    // The id is left out, so a copied event starts at -1. A cloned list therefore has to carry the
    // ids over itself.
    MarkedEvent(const MarkedEvent& other) : TimeEvent(other), mark(other.mark), failSave(other.failSave) {}
    Object* clone() const override { return new MarkedEvent(*this); }
    std::int32_t getID() const override { return id; }
    void setID(std::int32_t value) override { id = value; }
    // The result of the base load is not used; only the mark decides. A missing mark reads as 0
    // and passes, while a missing id reads as -1, the same as an event that never had one.
    bool load(const Storage& storage) override {
        TimeEvent::load(storage);
        mark = eventkeys::integerOr(storage, "mark", 0);
        id = eventkeys::integerOr(storage, "id", -1);
        return mark >= 0; // a negative mark fails its load
    }
    // A failing event returns before it writes anything. Otherwise the base class writes first,
    // which puts "start" ahead of "mark". The id is not written, although load would read one.
    bool saveOutput(const OutputStorage& storage) const override {
        if (failSave) return false;
        TimeEvent::saveOutput(storage);
        storage.getReceiver().setValueByName("mark", Variant(mark));
        return true;
    }
    std::int32_t mark;
    std::int32_t id = -1;
    bool failSave = false;
};

/** A list whose untyped entries become marked events. */
class MarkedList : public TimeEventWithIDList {
public:
    MarkedList() = default;
    // The base copy brings the events along; this class adds no state of its own.
    MarkedList(const MarkedList& other) : TimeEventWithIDList(other) {}
    Object* clone() const override { return new MarkedList(*this); }

protected:
    // The attributes are not looked at, since the new event reads them in its own load. This is
    // what lets a document without class records fill the list.
    TimeEvent* createEvent(const Attributes&) const override { return new MarkedEvent; }
};

// The cast is unchecked, so pass only lists whose events are all marked events.
std::vector<std::int32_t> marksOf(const TimeEventList& list) {
    std::vector<std::int32_t> marks;
    for (const TimeEvent* e = list.getFirst(); e; e = e->getNextEvent())
        marks.push_back(static_cast<const MarkedEvent*>(e)->mark);
    return marks;
}

// Reads nothing beyond the base class, so it also works for lists of plain events.
std::vector<double> startsOf(const TimeEventList& list) {
    std::vector<double> starts;
    for (const TimeEvent* e = list.getFirst(); e; e = e->getNextEvent())
        starts.push_back(e->getStart());
    return starts;
}

// The list owns the event. The returned pointer is borrowed and lasts only as long as the list, or
// another reference, keeps the event.
MarkedEvent* addMarked(TimeEventList& list, double at, std::int32_t mark) {
    auto* event = new MarkedEvent(at, mark);
    EXPECT_TRUE(list.addEvent(event));
    return event;
}

TEST(TimeEventListTest, ClassesAreMadeByNameAfterStartUp) {
    registerMusicEventClasses();
    for (const char* name :
         {"TimeEvent", "TimeEventList", "TimeEventWithIDList", "NoteEvent", "NoteControlEvent",
          "ControlEvent", "DataEvent", "SoundVariationEvent", "NoteGroupEvent", "NoteSequence", "LyricsEvent",
          "LyricsEventList", "SymbolicControlEvent", "SymbolicControlEventList", "EventRegionList"}) {
        SCOPED_TRACE(name);
        // createObject returns a new reference; adopting it frees each object at the end of its
        // round.
        const ObjectRef<Object> made = adoptRef(ClassList::instance().createObject(name));
        ASSERT_NE(made, nullptr);
        EXPECT_STREQ(made->getTypeInfo().getClassName(), name);
        EXPECT_STREQ(made->getTypeInfo().getClassNamespace(), "Music");
        EXPECT_TRUE(musicEventClasses().allows(name));
    }
    // Regions, their items and the bases of the note events have records but are not made by name.
    for (const char* name : {"EventRegion", "Event", "PitchEvent", "TimeEventRegion", "EventItem"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ClassList::instance().createObject(name), nullptr);
        // All but "EventRegion" must be allowed even though they cannot be made: being allowed and
        // being creatable are separate answers.
        EXPECT_TRUE(musicEventClasses().allows(name) || std::string(name) == "EventRegion");
    }
    // One side is a std::string so that the text is compared and not two pointers.
    EXPECT_EQ(EventItem::typeInfo.getClassNamespace(), std::string("Music"));
    // The script method tables of regions and items.
    auto namesOf = [](const ClassDescription& record) {
        std::string names;
        // The table ends at an entry without a name. A class with no table gives an empty string.
        for (const MethodDefinition* m = record.getMethods(); m && m->name; ++m)
            names += std::string(m->name) + " ";
        return names;
    };
    // The trailing space matters, because namesOf puts one after each name.
    const std::string regionNames = "getStartTime getEndTime globalToRegionData regionDataToGlobal ";
    EXPECT_EQ(namesOf(EventRegion::typeInfo), regionNames);
    EXPECT_EQ(namesOf(TimeEventRegion::typeInfo), regionNames);
    EXPECT_EQ(namesOf(EventItem::typeInfo), "clone nextEvent previousEvent ");
    // An unrelated name must be turned down, which shows that allows really filters.
    EXPECT_FALSE(musicEventClasses().allows("Configuration"));
}

// ---- order and search ----------------------------------------------------------------------------------

struct OrderCase {
    const char* what;
    std::vector<double> starts;      // added in this order, marked 0, 1, 2, ...
    std::vector<std::int32_t> marks; // the list's order afterwards
};

class TimeEventOrderTest : public testing::TestWithParam<OrderCase> {};

// Each event goes behind those with the same or an earlier start. For starts 1, 3, 3, 2, 3 the
// event marked 3 (start 2) lands between 1 and the first 3, and the one marked 4 goes behind both
// equal 3s, which gives 0, 3, 1, 2, 4.
TEST_P(TimeEventOrderTest, EventsStandInStartOrderAfterEqualStarts) {
    TimeEventList list;
    for (std::size_t i = 0; i < GetParam().starts.size(); ++i)
        addMarked(list, GetParam().starts[i], static_cast<std::int32_t>(i));
    EXPECT_EQ(marksOf(list), GetParam().marks);
    // Links agree both ways.
    const TimeEvent* previous = nullptr;
    for (const TimeEvent* e = list.getFirst(); e; e = e->getNextEvent()) {
        EXPECT_EQ(e->getPreviousEvent(), previous);
        previous = e;
    }
    // After the loop, previous holds the event the forward walk ended on, which must be the one
    // the list calls its last.
    EXPECT_EQ(list.getLast(), previous);
}

INSTANTIATE_TEST_SUITE_P(Cases, TimeEventOrderTest,
                         testing::Values(OrderCase{"one event", {3}, {0}},
                                         OrderCase{"equal starts keep arrival order", {2, 1, 2}, {1, 0, 2}},
                                         OrderCase{"in order", {0, 1, 1, 5}, {0, 1, 2, 3}},
                                         OrderCase{"before the first", {5, 6, 1}, {2, 0, 1}},
                                         OrderCase{
                                             "between equals and later", {1, 3, 3, 2, 3}, {0, 3, 1, 2, 4}},
                                         OrderCase{"reverse", {4, 3, 2, 1}, {3, 2, 1, 0}}),
                         test::CaseName());

TEST(TimeEventListTest, SearchesSkipAnEventExactlyAtTheTime) {
    TimeEventList list;
    // An empty list answers both searches with null.
    EXPECT_EQ(list.findEventBefore(1), nullptr);
    EXPECT_EQ(list.findEventAfter(1), nullptr);
    EXPECT_EQ(list.count(), 0);
    MarkedEvent* a = addMarked(list, 1, 0);
    EXPECT_EQ(list.getFirst(), a);
    EXPECT_EQ(list.getLast(), a);
    MarkedEvent* b = addMarked(list, 2, 1);
    MarkedEvent* c = addMarked(list, 3, 2);
    // With events at 1, 2 and 3, time 2 hits the middle one exactly, so the searches return its
    // neighbours.
    EXPECT_EQ(list.findEventBefore(2), a);
    EXPECT_EQ(list.findEventAfter(2), c);
    // Between two events, the nearest earlier one is found: 2.5 gives the event at 2.
    EXPECT_EQ(list.findEventBefore(2.5), b);
    EXPECT_EQ(list.findEventAfter(0), a);
    // Nothing lies strictly before the first event or strictly after the last, so the edges give
    // null.
    EXPECT_EQ(list.findEventBefore(1), nullptr);
    EXPECT_EQ(list.findEventAfter(3), nullptr);
}

// ---- refusals --------------------------------------------------------------------------------------------

// Adding an event that already stands in a list would tie the two chains together.
TEST(TimeEventListTest, AnEventThatStandsInAListIsRefusedEverywhere) {
    DebugCapture capture;
    TimeEventList first, second;
    MarkedEvent* a = addMarked(first, 1, 0);
    MarkedEvent* b = addMarked(first, 2, 1);
    MarkedEvent* c = addMarked(second, 5, 2);

    // Refused by its own list here, and by a foreign one on the next line; the two insert calls
    // below obey the same rule.
    EXPECT_FALSE(first.addEvent(a));
    EXPECT_FALSE(second.addEvent(b));
    EXPECT_FALSE(second.insertEventBefore(c, a));
    EXPECT_FALSE(second.insertEventAfter(c, b));
    auto* loose = new MarkedEvent(9, 9);
    EXPECT_FALSE(first.insertEventAfter(c, loose)); // a position of another list
    EXPECT_EQ(loose->getList(), nullptr);
    // The refused event was not taken over, so the test has to free it.
    loose->release();
    // A refusal must leave no trace: both chains keep their order, and the events still name their
    // own lists.
    EXPECT_EQ(marksOf(first), (std::vector<std::int32_t>{0, 1}));
    EXPECT_EQ(marksOf(second), (std::vector<std::int32_t>{2}));
    EXPECT_EQ(a->getList(), &first);
    EXPECT_EQ(c->getList(), &second);
    EXPECT_FALSE(capture.warnings().empty());

    // Other linkable objects never join: the chain would hand them out as events.
    Linkable stranger;
    // These calls accept the base type Linkable, so the check has to happen at run time. The
    // object lives on the stack, and a list that took it would end up owning it.
    EXPECT_FALSE(first.add(&stranger));
    EXPECT_FALSE(first.addSorted(&stranger));
    EXPECT_FALSE(first.insertBefore(a, &stranger));
    EXPECT_FALSE(first.insertAfter(a, &stranger));
    EXPECT_EQ(stranger.getList(), nullptr);

    // A moved event goes back beside its old place.
    ASSERT_TRUE(first.remove(b));
    // The start is changed while the event is out of the list. At 0.5 it belongs before the event
    // at 1, so inserting it there keeps the order.
    b->setStart(0.5);
    EXPECT_TRUE(first.insertEventBefore(a, b));
    EXPECT_EQ(marksOf(first), (std::vector<std::int32_t>{1, 0}));
}

// An enumerator that goes on after its list changed would walk freed or relinked events.
TEST(TimeEventListTest, AWalkEndsWhenTheListChanges) {
    TimeEventList list;
    addMarked(list, 1, 0);
    MarkedEvent* b = addMarked(list, 2, 1);
    addMarked(list, 3, 2);
    // The enumerator remembers its place in the list, which is what makes a change between two
    // calls matter.
    ObjectRef<ITimeEventDataEnumerator> walk = adoptRef(list.createEnumerator());
    ITimeEventData* first = walk->nextData();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getKind(), 0);
    ASSERT_TRUE(list.remove(b));
    // This event is the one the walk would have reached next, and it is now released. Following
    // the old link would touch freed memory.
    b->release();
    // In a debug build the block runs in a child process and has to die with this message. In a
    // release build it runs right here, and both calls must give null, so an ended walk stays
    // ended.
    EXPECT_DEBUG_DEATH(
        {
            EXPECT_EQ(walk->nextData(), nullptr);
            EXPECT_EQ(walk->nextData(), nullptr);
        },
        "changed while it was walked");

    ObjectRef<Iterator> iterator = adoptRef(list.newIterator());
    std::int32_t seen = 0;
    while (!iterator->done())
        if (iterator->next()) ++seen;
    // The events at 1 and 3 are left after the removal.
    EXPECT_EQ(seen, 2);
    addMarked(list, 0, 3);
    // The iterator had already finished, and an event added at the front does not revive it.
    EXPECT_TRUE(iterator->done());
    iterator->first(); // starts a fresh walk
    EXPECT_NE(iterator->next(), nullptr);
}

// ---- changes ---------------------------------------------------------------------------------------------

TEST(TimeEventListTest, FlushSignalsOnlyANonEmptyRangeAndEmptiesIt) {
    ObjectRef<TimeEventList> list = makeRef<TimeEventList>();
    test::MessageLog log;
    double seenStart = 0, seenEnd = 0;
    // The range is read inside the signal because flushChanges empties it afterwards.
    log.reaction = [&](ISubject*, IMessage&) {
        seenStart = list->getChangedStart();
        seenEnd = list->getChangedEnd();
    };
    list->addObserver(&log);
    list->flushChanges();
    EXPECT_TRUE(log.ids.empty());
    // An empty range has its start far above its end, so no time can lie within it.
    EXPECT_EQ(list->getChangedStart(), 1.7976931348623156e200);
    EXPECT_EQ(list->getChangedEnd(), 2.2250738585072015e-200);

    MarkedEvent* a = addMarked(*list, 4, 0);
    list->noteChange(*a); // no length: still a range
    list->flushChanges();
    EXPECT_EQ(log.ids, (std::vector<std::string>{"changed"}));
    EXPECT_EQ(seenStart, 4);
    // An event without length still gets a sliver of width, from 4 to 4 + 1e-8; with equal ends
    // the range could pass for empty.
    EXPECT_EQ(seenEnd, 4 + 1e-8);
    EXPECT_FALSE(list->hasChanges());
    // The first flush emptied the range, so this one sends nothing and the count stays at 1.
    list->flushChanges();
    EXPECT_EQ(log.countOf("changed"), 1);
    // The log lives on the stack and is declared after the list, so it would go first; it has to
    // be detached while both exist.
    list->removeObserver(&log);
}

// ---- ids -------------------------------------------------------------------------------------------------

TEST(TimeEventListTest, IdsAreHandedOutPastEveryIdInUse) {
    TimeEventWithIDList list;
    // -1 stands for no id handed out yet.
    EXPECT_EQ(list.getLastID(), -1);
    MarkedEvent* one = addMarked(list, 0, 0);
    MarkedEvent* two = addMarked(list, 1, 1);
    auto* seven = new MarkedEvent(2, 2);
    // Setting the id before the event joins makes the list keep it instead of handing one out.
    seven->id = 7;
    ASSERT_TRUE(list.addEvent(seven));
    MarkedEvent* three = addMarked(list, 3, 3);
    EXPECT_EQ(one->id, 1);
    EXPECT_EQ(two->id, 2);
    EXPECT_EQ(seven->id, 7);
    EXPECT_EQ(three->id, 3);
    // This is the last id handed out, not the greatest in use, which is 7.
    EXPECT_EQ(list.getLastID(), 3);
    std::vector<std::int32_t> later;
    // Continues from 3, so the five events get 4, 5 and 6, pass over 7, and then get 8 and 9.
    for (std::int32_t i = 0; i < 5; ++i)
        later.push_back(addMarked(list, 4, 4)->id);
    // 7 is taken: the hand-out passes it.
    EXPECT_EQ(later, (std::vector<std::int32_t>{4, 5, 6, 8, 9}));

    // A plain event stores no id, yet advances the hand-out.
    ASSERT_TRUE(list.addEvent(new TimeEvent));
    // The hand-out moves from 9 to 10 although the plain event has nowhere to keep the number.
    EXPECT_EQ(list.getLastID(), 10);

    // Clones keep their ids and the last id.
    ObjectRef<TimeEventWithIDList> copy = adoptRef(static_cast<TimeEventWithIDList*>(list.clone()));
    EXPECT_EQ(copy->getLastID(), 10);
    // The plain event also starts at 0 but stands behind the marked one by the equal-start rule,
    // so the cast holds. The id of 1 must come from the list's clone, as the event's copy
    // constructor leaves it out.
    EXPECT_EQ(static_cast<MarkedEvent*>(copy->getFirst())->id, 1);
    EXPECT_TRUE(copy->ownsItems());
}

// An event that joins with an id of its own, by any insertion, keeps that id from the hand-out.
TEST(TimeEventListTest, IdsJoinedByEveryInsertionAreNotHandedOutAgain) {
    struct Case {
        const char* what;
        std::function<bool(TimeEventWithIDList&, TimeEvent*)> insert;
    };
    const Case cases[] = {
        {"addEvent", [](TimeEventWithIDList& list, TimeEvent* e) { return list.addEvent(e); }},
        {"insertEventAfter",
         [](TimeEventWithIDList& list, TimeEvent* e) { return list.insertEventAfter(list.getFirst(), e); }},
        {"insertEventBefore",
         [](TimeEventWithIDList& list, TimeEvent* e) { return list.insertEventBefore(list.getLast(), e); }},
        {"add", [](TimeEventWithIDList& list, TimeEvent* e) { return list.add(e); }},
        {"addSorted", [](TimeEventWithIDList& list, TimeEvent* e) { return list.addSorted(e); }},
    };
    // The two events added first take ids 1 and 2. After the one with id 7 has joined, six more
    // are needed to get beyond it: 3, 4, 5, 6, then 8 and 9.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TimeEventWithIDList list;
        addMarked(list, 0, 0);
        addMarked(list, 1, 1);
        auto* seven = new MarkedEvent(2, 2);
        seven->id = 7;
        ASSERT_TRUE(c.insert(list, seven));
        std::vector<std::int32_t> later;
        for (std::int32_t i = 0; i < 6; ++i)
            later.push_back(addMarked(list, 4, 4)->id);
        EXPECT_EQ(later, (std::vector<std::int32_t>{3, 4, 5, 6, 8, 9}));
    }
}

// ---- persistence -----------------------------------------------------------------------------------------

TEST(TimeEventListTest, PlainEventsSaveTheirStartOnlyWhenNotZero) {
    registerMusicEventClasses();
    struct StartCase {
        Variant stored;
        double loaded;
    };
    // Whole and fractional numbers are taken, but the text "7" is not converted and reads as 0,
    // the same as a missing key.
    for (const StartCase& c : {StartCase{Variant(5), 5.0}, StartCase{Variant(2.5), 2.5},
                               StartCase{Variant("7"), 0.0}, StartCase{Variant(), 0.0}}) {
        Attributes stored;
        // An empty variant stands for a document without the key.
        if (!c.stored.isEmpty()) stored.setAttribute("start", c.stored);
        TimeEvent event;
        // Set beforehand so that a load which merely skipped a missing or unusable start would
        // leave 99 and fail.
        event.setStart(99);
        EXPECT_TRUE(event.load(Storage(stored)));
        EXPECT_EQ(event.getStart(), c.loaded);
    }
    TimeEvent zero;
    Attributes saved;
    ASSERT_TRUE(zero.save(Storage(saved)));
    // Leaving out a start of 0 loses nothing, because load reads a missing start as 0.
    EXPECT_TRUE(saved.isEmpty());
}

TEST(TimeEventListTest, TypedDocumentsKeepTheEventsWithTheirClasses) {
    ObjectRef<TimeEventList> list = makeRef<TimeEventList>();
    // Added out of order on purpose; the loaded list must come out sorted as 0, 1.5, 3.
    for (double at : {3.0, 0.0, 1.5}) {
        auto* event = new TimeEvent;
        event->setStart(at);
        list->addEvent(event);
    }
    const std::string text = test::saveAsJson(*list, true);
    ASSERT_FALSE(text.empty());
    TimeEventList loaded;
    ASSERT_TRUE(test::loadFromJson(loaded, text, true)) << text;
    EXPECT_EQ(startsOf(loaded), (std::vector<double>{0, 1.5, 3}));

    // Without class records a plain list makes no events, and still loads.
    const std::string untyped = test::saveAsJson(*list, false);
    // The key is present, so the empty list further down is the result of loading and not of an
    // empty save.
    EXPECT_NE(untyped.find("\"events\""), std::string::npos) << untyped;
    TimeEventList plain;
    // Gives the list an old event, which shows that a load replaces the contents even when no new
    // events can be made.
    addMarked(plain, 1, 0);
    EXPECT_TRUE(test::loadFromJson(plain, untyped, false));
    EXPECT_TRUE(plain.isEmpty());
}

TEST(TimeEventListTest, UntypedDocumentsMakeEventsThroughTheListAndDropFailures) {
    MarkedList list;
    addMarked(list, 2, 20);
    addMarked(list, 1, 10);
    auto* kept = new MarkedEvent(3, 30);
    // Ids 1 and 2 went to the first two events. This one keeps its 9, which does not reach the
    // document.
    kept->id = 9;
    list.addEvent(kept);
    const std::string text = test::saveAsJson(list, false);
    ASSERT_FALSE(text.empty());

    MarkedList loaded;
    ASSERT_TRUE(test::loadFromJson(loaded, text, false)) << text;
    EXPECT_EQ(marksOf(loaded), (std::vector<std::int32_t>{10, 20, 30}));
    EXPECT_EQ(loaded.getLastID(), 3); // handed out 1 to 3 on load; stored ids are not saved by this event

    // An entry that fails its load is dropped; the rest load.
    MarkedList partial;
    ASSERT_TRUE(test::loadFromJson(
        partial,
        R"({"events": [{"start": 1, "mark": 1}, {"start": 2, "mark": -1}, 5, {"mark": 3, "id": 4}]})",
        false));
    // Mark 1 loads, mark -1 fails its load, and the bare 5 is no event at all. Mark 3 has no
    // start, so it stands at 0, ahead of mark 1 at start 1.
    EXPECT_EQ(marksOf(partial), (std::vector<std::int32_t>{3, 1}));
    EXPECT_EQ(partial.getLastID(), 4); // the greatest id after loading: 1 handed out, 4 kept

    // One event that cannot save fails the whole save, and nothing is written under "events".
    static_cast<MarkedEvent*>(list.getFirst()->getNextEvent())->failSave = true;
    DebugCapture capture;
    MemoryStream stream;
    JsonArchive untypedArchive(stream, 0);
    Attributes target;
    EXPECT_FALSE(list.save(Storage(target, &untypedArchive)));
    // The first event is able to save and only the second fails, so a half-filled array would show
    // up here.
    EXPECT_FALSE(target.contains("events"));
    // The helper reports a failed save as empty text.
    EXPECT_TRUE(test::saveAsJson(list, false).empty());
}

TEST(TimeEventListTest, StreamedSavesGiveTheShapeOfTheUntypedDocument) {
    MarkedList list;
    addMarked(list, 0, 1);
    addMarked(list, 2.5, 2);
    Attributes target;
    // The builder turns the streamed calls back into attributes, so the result can be examined
    // without parsing text.
    JsonAttributeBuilder builder(target, true);
    ASSERT_TRUE(list.saveOutput(OutputStorage(builder)));
    AttributeQueue* events = target.getQueue("events");
    ASSERT_NE(events, nullptr);
    // Counted before the loop, because takeValue removes each entry from the queue.
    ASSERT_EQ(events->count(), 2);
    std::vector<std::string> shapes;
    Variant value;
    while (events->takeValue(value)) {
        auto* entry = Attributes::cast(value.asUnknown());
        ASSERT_NE(entry, nullptr);
        std::string shape;
        for (std::int32_t i = 0; i < entry->countAttributes(); ++i)
            shape += std::string(entry->nameAt(i)) + ";";
        shapes.push_back(shape);
    }
    // The event at 0 leaves out its start; the one at 2.5 writes it ahead of the mark.
    EXPECT_EQ(shapes, (std::vector<std::string>{"mark;", "start;mark;"}));

    static_cast<MarkedEvent*>(list.getLast())->failSave = true;
    Attributes failed;
    // The last event is the one that fails, after the first has already been streamed. The failure
    // must still reach the caller through the result.
    JsonAttributeBuilder failing(failed, true);
    EXPECT_FALSE(list.saveOutput(OutputStorage(failing)));
}

TEST(TimeEventListTest, ClonesAndEmptyingLeaveEventsHeldElsewhereUnlinked) {
    ObjectRef<TimeEventList> list = makeRef<TimeEventList>();
    MarkedEvent* held = addMarked(*list, 1, 1);
    held->setSelected(true);
    held->setAuxWord(77);
    // The extra reference keeps the event alive through removeAll, so its links can be looked at
    // afterwards.
    held->retain();
    addMarked(*list, 2, 2);
    list->setSpareTime(4);

    ObjectRef<TimeEventList> copy = adoptRef(static_cast<TimeEventList*>(list->clone()));
    EXPECT_EQ(marksOf(*copy), (std::vector<std::int32_t>{1, 2}));
    EXPECT_NE(copy->getFirst(), held);
    // The selection stays behind with the original, while the aux word and the list's spare time
    // are copied.
    EXPECT_FALSE(copy->getFirst()->isSelected());
    EXPECT_EQ(copy->getFirst()->getAuxWord(), 77);
    EXPECT_EQ(copy->getSpareTime(), 4);
    EXPECT_TRUE(copy->ownsItems());

    list->removeAll();
    EXPECT_TRUE(list->isEmpty());
    // A list or neighbour still named here would point to things the event no longer belongs to,
    // and would get it refused by the next list.
    EXPECT_EQ(held->getList(), nullptr);
    EXPECT_EQ(held->getNext(), nullptr);
    EXPECT_EQ(held->getPrevious(), nullptr);
    EXPECT_TRUE(list->addEvent(held)); // free to join again
    // The list took over the extra reference when the event joined again, so dropping the list
    // also frees the event and no release is needed.
    list = nullptr;
}

} // namespace
} // namespace tz
