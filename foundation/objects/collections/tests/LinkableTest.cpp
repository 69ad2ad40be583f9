/*
 * Runs LinkableList and its elements through insertion, refusal, removal, iteration, ownership and
 * cloning. The links sit in the elements themselves, so an element can stand in one list at a
 * time, and the checks look at both the list and the neighbours it joins. The fixture compares the
 * number of live events before and after a test, which turns a wrong release into a failure.
 * Contents are read by walking from the head, and a separate helper confirms that the backward
 * links tell the same story.
 */
#include "foundation/objects/collections/Linkable.h"
#include "foundation/objects/collections/tests/ContainerTestSupport.h"
#include "platform/base/ObjectRef.h"

#include <gtest/gtest.h>

#include <vector>

namespace tz {
namespace {

using test::referencesOf;

/** A linkable element with a value for order and equality; counts the live ones. */
class Event : public Linkable {
public:
    static inline std::int32_t live = 0;
    explicit Event(std::int32_t time = 0) : time(time) { live++; }
    ~Event() override { live--; }
    // Compares times, not addresses, so a temporary Event can serve as a search key for a
    // different object in the list.
    bool equals(const Object& other) const override {
        const auto* event = dynamic_cast<const Event*>(&other);
        return event && event->time == time;
    }
    // Gives the sign that sorted insertion relies on: 2 against 5 is -1, 5 against 2 is 1, equal
    // times are 0. Anything that is not an Event falls back to the base order.
    std::int32_t compare(const Object& other) const override {
        const auto* event = dynamic_cast<const Event*>(&other);
        if (!event) return Object::compare(other);
        return time < event->time ? -1 : time > event->time ? 1 : 0;
    }
    std::int32_t time;
};

// The cast below is unchecked, so pass only lists whose elements are all Events.
std::vector<std::int32_t> timesOf(const LinkableList& list) {
    std::vector<std::int32_t> times;
    for (const Linkable* element = list.getHead(); element; element = element->getNext())
        times.push_back(static_cast<const Event*>(element)->time);
    return times;
}

/** Checks that the links agree in both directions and with head and tail. */
void expectConsistent(const LinkableList& list) {
    // Trails one step behind the walk: at the head the expected predecessor is null, and after the
    // loop it must be the tail. An empty list skips the loop, so its tail has to be null.
    const Linkable* previous = nullptr;
    for (const Linkable* element = list.getHead(); element; element = element->getNext()) {
        EXPECT_EQ(element->getPrevious(), previous);
        EXPECT_EQ(element->getList(), &list);
        previous = element;
    }
    EXPECT_EQ(list.getTail(), previous);
}

class LinkableTest : public testing::Test {
protected:
    void SetUp() override { liveBefore = Event::live; }
    // Runs after the test body has ended, when its local lists and events are already destroyed,
    // so owned elements must have been released by then. The comparison is with the count at the
    // start, not with zero.
    void TearDown() override { EXPECT_EQ(Event::live, liveBefore) << "events leaked or destroyed twice"; }
    std::int32_t liveBefore = 0;
};

TEST_F(LinkableTest, RefusesWhatIsNoLinkableElement) {
    LinkableList list;
    Object plain;
    EXPECT_FALSE(list.add(&plain));
    EXPECT_FALSE(list.add(nullptr));
    EXPECT_FALSE(list.addSorted(&plain));
    EXPECT_FALSE(list.remove(&plain));
    EXPECT_EQ(list.index(&plain), -1);
    EXPECT_EQ(list.index(nullptr), -1);
    EXPECT_TRUE(list.isEmpty());
}

TEST_F(LinkableTest, RemovingTheMiddleRelinksItsNeighbours) {
    LinkableList list;
    Event a(1), b(2), c(3);
    for (Event* e : {&a, &b, &c})
        ASSERT_TRUE(list.add(e));
    EXPECT_EQ(list.count(), 3);
    // Index 2 is the last of three elements; 3 is one past the end and yields null.
    EXPECT_EQ(list.at(2), &c);
    EXPECT_EQ(list.at(3), nullptr);
    EXPECT_EQ(list.index(&b), 1);
    // Both searches get a temporary, so they can succeed only through equals, while index above
    // looks for the very object.
    EXPECT_EQ(list.indexOfEqual(Event(3)), 2);
    EXPECT_EQ(list.findEqual(Event(2)), &b);

    EXPECT_TRUE(list.remove(&b));
    EXPECT_EQ(a.getNext(), &c);
    EXPECT_EQ(c.getPrevious(), &a);
    // A removed element must forget its neighbours and its list, otherwise it could not be added
    // again.
    EXPECT_EQ(b.getNext(), nullptr);
    EXPECT_EQ(b.getPrevious(), nullptr);
    EXPECT_EQ(b.getList(), nullptr);
    EXPECT_EQ(list.index(&b), -1);
    EXPECT_EQ(list.index(&a), 0);
    expectConsistent(list);
    list.remove(&a);
    list.remove(&c);
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(list.getTail(), nullptr);
}

// Removing an element that stands in no list, or in another one, must leave both lists whole.
TEST_F(LinkableTest, RemovingAnElementOfNoOrAnotherListIsRefused) {
    LinkableList first, second;
    Event a(1), b(2), c(3), d(4), loose(5);
    first.add(&a);
    first.add(&b);
    second.add(&c);
    second.add(&d);

    EXPECT_FALSE(first.remove(&loose));
    // c is the head of the other list and d its tail, so each has one null link, just as an end of
    // this list would. Only the list an element belongs to tells the cases apart.
    EXPECT_FALSE(first.remove(&c));
    EXPECT_FALSE(first.remove(&d));
    EXPECT_EQ(timesOf(first), (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(timesOf(second), (std::vector<std::int32_t>{3, 4}));
    expectConsistent(first);
    expectConsistent(second);
    EXPECT_EQ(first.index(&c), -1);

    // Nor may an element join a second list while it stands in one.
    EXPECT_FALSE(second.add(&a));
    EXPECT_FALSE(second.addSorted(&b));
    EXPECT_TRUE(first.remove(&a));
    // Once removed from the first list the element is free again, and add appends it, giving 3, 4,
    // 1.
    EXPECT_TRUE(second.add(&a));
    EXPECT_EQ(timesOf(second), (std::vector<std::int32_t>{3, 4, 1}));
    second.remove(&a);
    second.remove(&c);
    second.remove(&d);
    first.remove(&b);
}

TEST_F(LinkableTest, SortedInsertionKeepsArrivalOrderOfEquals) {
    LinkableList list;
    Event two(2), five(5), otherTwo(2), one(1), nine(9);
    // The list grows as 5; 2 5; 2 2 5; 1 2 2 5; 1 2 2 5 9. The second 2 goes behind the first, and
    // the last two arrivals cover a new head and a new tail.
    for (Event* e : {&five, &two, &otherTwo, &one, &nine})
        ASSERT_TRUE(list.addSorted(e));
    EXPECT_EQ(timesOf(list), (std::vector<std::int32_t>{1, 2, 2, 5, 9}));
    EXPECT_EQ(two.getNext(), &otherTwo);
    EXPECT_EQ(list.getHead(), &one);
    expectConsistent(list);
}

// Placing beside a given element links in both directions, at either end too, and refuses what would
// corrupt a chain: an element that stands in a list, a position of another list or none.
TEST_F(LinkableTest, InsertionBesideAnElementLinksItAndRefusesWhatStandsElsewhere) {
    LinkableList list, other;
    Event a(1), c(3), b(2), front(0), back(4), foreign(9), stranger(7);
    list.add(&a);
    list.add(&c);
    other.add(&foreign);
    // Each successful insertion raises the change count by one, so three are expected; the refused
    // calls further down must leave it alone.
    const std::uint32_t before = list.getChangeCount();
    // From 1 3, this puts 2 in the middle, then 0 before the head and 4 after the tail, so both
    // ends have to move.
    EXPECT_TRUE(list.insertBefore(&c, &b));
    EXPECT_TRUE(list.insertBefore(&a, &front));
    EXPECT_TRUE(list.insertAfter(&c, &back));
    EXPECT_EQ(timesOf(list), (std::vector<std::int32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(list.getHead(), &front);
    EXPECT_EQ(list.getTail(), &back);
    expectConsistent(list);
    EXPECT_EQ(list.getChangeCount(), before + 3);

    EXPECT_FALSE(list.insertAfter(&a, &b));        // already in this list
    EXPECT_FALSE(list.insertBefore(&a, &foreign)); // stands in another list
    // The position belongs to the other list, so the call is refused and the stranger stays free,
    // as checked at the end.
    EXPECT_FALSE(list.insertAfter(&foreign, &stranger));
    EXPECT_FALSE(list.insertBefore(nullptr, &stranger));
    Object plain;
    EXPECT_FALSE(list.insertAfter(&a, &plain));
    EXPECT_EQ(timesOf(list), (std::vector<std::int32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(timesOf(other), (std::vector<std::int32_t>{9}));
    expectConsistent(list);
    expectConsistent(other);
    EXPECT_EQ(list.getChangeCount(), before + 3);
    EXPECT_EQ(stranger.getList(), nullptr);

    for (Event* e : {&a, &b, &c, &front, &back})
        list.remove(e);
    other.remove(&foreign);
}

TEST_F(LinkableTest, EmptyingAnOwningListReleasesEachOnceAndUnlinksSurvivors) {
    LinkableList list;
    list.setOwnsItems(true);
    // The owning list takes over the reference each new event starts with, so nothing is released
    // here.
    for (std::int32_t t : {1, 2, 3})
        list.add(new Event(t));
    Linkable* survivor = static_cast<Linkable*>(list.at(1));
    // The second reference keeps this event alive: two before removeAll, one after it, while the
    // other two events are destroyed.
    survivor->retain();
    list.removeAll();
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(Event::live, liveBefore + 1);
    EXPECT_EQ(referencesOf(survivor), 1);
    EXPECT_EQ(survivor->getNext(), nullptr);
    EXPECT_EQ(survivor->getPrevious(), nullptr);
    EXPECT_EQ(survivor->getList(), nullptr);

    // Free to join another list, which releases it when destroyed.
    LinkableList other;
    other.setOwnsItems(true);
    // Hands the remaining reference to this list, so the test needs no release of its own.
    EXPECT_TRUE(other.add(survivor));
}

TEST_F(LinkableTest, ElementsOutliveABorrowingListAndLeaveItWhenDestroyed) {
    Event kept(1);
    {
        LinkableList borrowing;
        borrowing.add(&kept);
    }
    // The list was destroyed first and must have cleared the link to itself, or the element would
    // point at a dead list and be refused by the next one.
    EXPECT_EQ(kept.getList(), nullptr);
    LinkableList next;
    EXPECT_TRUE(next.add(&kept));

    {
        // Destroyed at the closing brace while still linked, so its destructor has to take it out
        // of the list; the count then drops from 2 to 1.
        Event shortLived(2);
        next.add(&shortLived);
    }
    EXPECT_EQ(next.count(), 1);
    EXPECT_EQ(kept.getNext(), nullptr);
    expectConsistent(next);
    next.remove(&kept);
}

TEST_F(LinkableTest, IteratorWalksBothWays) {
    LinkableList list;
    Event a(1), b(2), c(3);
    for (Event* e : {&a, &b, &c})
        list.add(e);
    ObjectRef<Iterator> it;
    it.adopt(list.newIterator());
    std::vector<Object*> forward, backward;
    while (!it->done())
        forward.push_back(it->next());
    // Past the end next yields null, and last then moves the same iterator to the final element
    // for the way back.
    EXPECT_EQ(it->next(), nullptr);
    it->last();
    while (!it->done())
        backward.push_back(it->previous());
    EXPECT_EQ(forward, (std::vector<Object*>{&a, &b, &c}));
    EXPECT_EQ(backward, (std::vector<Object*>{&c, &b, &a}));
    for (Event* e : {&a, &b, &c})
        list.remove(e);
}

TEST_F(LinkableTest, CopiesAreUnlinked) {
    LinkableList list;
    list.setOwnsItems(true);
    // Event overrides no clone and has no class record, so the copies are not Events: they do not
    // enter the live count, and timesOf must not be used on the copied list.
    list.add(new Event(1));
    list.add(new Event(2));
    ObjectRef<LinkableList> copy;
    copy.adopt(static_cast<LinkableList*>(list.clone()));
    EXPECT_EQ(copy->count(), 2);
    // The heads differ because the elements are cloned too; one element could not stand in both
    // lists.
    EXPECT_NE(copy->getHead(), list.getHead());
    expectConsistent(*copy);

    ObjectRef<Object> element;
    // The source is linked at this moment, so this shows that cloning does not carry the links
    // over.
    element.adopt(list.getHead()->clone());
    ASSERT_TRUE(element);
    ASSERT_TRUE(element->canCast<Linkable>());
    EXPECT_EQ(static_cast<Linkable*>(element.get())->getList(), nullptr);

    ObjectRef<Object> made;
    // Creation by class name must also yield an element that stands in no list.
    made.adopt(ClassList::instance().createObject("Linkable"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(static_cast<Linkable*>(made.get())->getList(), nullptr);
}

} // namespace
} // namespace tz
