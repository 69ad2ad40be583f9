/*
 * Checks the array container and its iterators, first from C++ and then through script calls,
 * mostly with Item objects that count how many of them are alive. The fixture notes that count
 * before a test and compares it afterwards, so a lost or doubled release fails the test even when
 * its own checks pass. arrayOf supplies arrays that own their items. Tests that put Items from the
 * stack into an array leave ownership off, or turn it off again before the array goes, because an
 * owning array would release them. The last test reads only class records and needs no fixture.
 */
#include "foundation/objects/collections/Container.h"
#include "foundation/objects/collections/Iterator.h"
#include "foundation/objects/collections/ObjectArray.h"
#include "foundation/objects/collections/ObjectList.h"
#include "foundation/objects/collections/tests/ContainerTestSupport.h"
#include "foundation/objects/core/Variant.h"
#include "platform/base/ObjectRef.h"

#include <gtest/gtest.h>

#include <vector>

namespace tz {
namespace {

using test::Item;
using test::referencesOf;
using test::ScriptCall;
using test::valuesOf;

/** An array of Items it owns, made from values; checks that every item is gone at the end. */
class ContainerTest : public testing::Test {
protected:
    // The counter is static and shared by the tests of the process, so a test is measured against
    // its value at the start and not against zero.
    void SetUp() override { liveBefore = Item::live; }
    // Runs after the test body has returned, when its local arrays, references and stack Items are
    // already gone; whatever still differs was lost or released once too often.
    void TearDown() override { EXPECT_EQ(Item::live, liveBefore) << "items leaked or destroyed twice"; }

    // The array takes over the reference that each new Item starts with, so callers release
    // nothing themselves. An empty list gives an owning array without items.
    static ObjectRef<ObjectArray> arrayOf(std::initializer_list<std::int32_t> values) {
        ObjectRef<ObjectArray> array;
        array = makeRef<ObjectArray>();
        array->setOwnsItems(true);
        for (std::int32_t v : values)
            array->add(new Item(v));
        return array;
    }

    std::int32_t liveBefore = 0;
};

TEST_F(ContainerTest, EmptyArray) {
    ObjectArray array;
    Item probe(1);
    EXPECT_TRUE(array.isEmpty());
    EXPECT_EQ(array.count(), 0);
    EXPECT_EQ(array.at(0), nullptr);
    EXPECT_EQ(array.index(&probe), -1);
    EXPECT_EQ(array.findEqual(probe), nullptr);
    // The room is made with the first item: an untouched array has capacity 0 although its grow
    // delta is already 10.
    EXPECT_EQ(array.capacity(), 0);
    EXPECT_EQ(array.growDelta(), 10);
    ObjectRef<Iterator> iterator;
    iterator.adopt(array.newIterator());
    EXPECT_TRUE(iterator->done());
    iterator->first();
    EXPECT_EQ(iterator->next(), nullptr);
    EXPECT_FALSE(array.add(nullptr));
    // Comparing addresses shows that one shared object is handed out, not a new empty array for
    // each call.
    EXPECT_EQ(ObjectArray::emptyArray().count(), 0);
    EXPECT_EQ(&ObjectArray::emptyArray(), &ObjectArray::emptyArray());
}

// The expected figures follow one rule: a full array grows by half its capacity, but at least by
// one item, rounded up to a multiple of the grow delta. With delta 10, 30 asks for 45 and gets 50,
// and 270 asks for 405 and gets 410. A copy has delta 5, so 5 asks for 7 and gets 10, and 15 asks
// for 22 and gets 25.
TEST_F(ContainerTest, GrowthSequences) {
    const struct {
        const char* how;
        bool copied;
        std::vector<std::int32_t> capacities;
    } cases[] = {
        {"made empty", false, {10, 20, 30, 50, 80, 120, 180, 270, 410}},
        {"made as a copy", true, {5, 10, 15, 25, 40, 60, 90}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        ObjectArray source;
        ObjectRef<ObjectArray> array;
        // The source is empty, so the copy also starts without storage and differs from a fresh
        // array only in its grow delta.
        array.adopt(c.copied ? new ObjectArray(source) : new ObjectArray);
        Item item;
        std::vector<std::int32_t> seen;
        // Stops when the last listed capacity is exactly full; one more item would grow the array
        // again and add a figure to seen.
        for (std::int32_t i = 0; i < c.capacities.back(); i++) {
            // Even steps insert at the front and odd ones append, so both ways in must share the
            // same growth. One stack Item can fill all the slots because the array neither owns
            // its items nor refuses duplicates.
            ASSERT_TRUE(i % 2 ? array->add(&item) : array->insertAt(0, &item));
            if (seen.empty() || seen.back() != array->capacity()) seen.push_back(array->capacity());
        }
        EXPECT_EQ(seen, c.capacities);
    }
}

// The capacity column is the request rounded up to the grow delta of 10: 25 gives 30 and 41 gives
// 50. Three items already have room for 10, so requests for 7 or 1 leave that room alone, and 0 on
// an empty array allocates nothing.
TEST_F(ContainerTest, ReserveMakesRoomOnceAndNeverShrinks) {
    const struct {
        const char* how;
        std::int32_t items;
        std::int32_t reserved;
        std::int32_t capacity;
    } cases[] = {
        {"empty, to a count", 0, 25, 30},
        {"filled, beyond its room", 3, 41, 50},
        {"filled, within its room", 3, 7, 10},
        {"below its count", 3, 1, 10},
        {"nothing", 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        ObjectArray array;
        array.setOwnsItems(true);
        for (std::int32_t i = 0; i < c.items; i++)
            array.add(new Item(i));
        EXPECT_TRUE(array.reserve(c.reserved));
        EXPECT_EQ(array.capacity(), c.capacity);
        std::vector<std::int32_t> kept;
        for (std::int32_t i = 0; i < c.items; i++)
            kept.push_back(i);
        EXPECT_EQ(valuesOf(array), kept) << "the items stay as they were";
        while (array.count() < c.capacity)
            array.add(new Item(array.count()));
        EXPECT_EQ(array.capacity(), c.capacity) << "filling the room moves nothing";
    }
}

// An index equal to the count is valid and appends, so with two items 0 to 2 are accepted while 3
// and -1 leave the array as it was.
TEST_F(ContainerTest, InsertAtBounds) {
    const struct {
        std::int32_t index;
        bool accepted;
        std::vector<std::int32_t> after;
    } cases[] = {
        {0, true, {9, 1, 2}}, {1, true, {1, 9, 2}}, {2, true, {1, 2, 9}},
        {3, false, {1, 2}},   {-1, false, {1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        ObjectRef<ObjectArray> array = arrayOf({1, 2});
        Item* item = new Item(9);
        const bool accepted = array->insertAt(c.index, item);
        EXPECT_EQ(accepted, c.accepted);
        // A refused insertion does not take the reference, so it is still the test's to give up;
        // without this the live count would be one too high at the end.
        if (!accepted) item->release();
        EXPECT_EQ(valuesOf(*array), c.after);
    }
}

TEST_F(ContainerTest, RemoveTakesTheFirstOccurrenceAndHandsTheReferenceBack) {
    ObjectRef<ObjectArray> array = arrayOf({1, 2, 3});
    Object* middle = array->at(1);
    EXPECT_TRUE(array->remove(middle));
    EXPECT_EQ(valuesOf(*array), (std::vector<std::int32_t>{1, 3}));
    EXPECT_EQ(referencesOf(middle), 1); // the caller's now
    // The pointer is still valid here, since removal gave its reference to the test. The second
    // attempt fails only because the item no longer stands in the array.
    EXPECT_FALSE(array->remove(middle));
    middle->release();

    ObjectArray twice;
    Item a(1), b(2);
    twice.add(&a);
    twice.add(&b);
    twice.add(&a);
    // From a, b, a only the leading a goes, which leaves b, a: the remaining a moves from slot 2
    // to slot 1, and slot 2 falls free.
    EXPECT_TRUE(twice.remove(&a));
    EXPECT_EQ(twice.index(&a), 1);
    EXPECT_EQ(twice.getItems().getData()[2], nullptr); // the freed slot is cleared
}

TEST_F(ContainerTest, OwnedItemsAreReleasedOnceByRemoveAllAndDestruction) {
    ObjectRef<ObjectArray> array = arrayOf({1, 2, 3});
    Item* kept = static_cast<Item*>(array->at(0));
    // This extra reference lets the item outlive removeAll. Of the three items two are destroyed,
    // hence one more alive than at the start, and the one kept has a single reference left.
    kept->retain();
    array->removeAll();
    EXPECT_EQ(array->count(), 0);
    EXPECT_EQ(array->capacity(), 0);
    EXPECT_EQ(Item::live, liveBefore + 1);
    EXPECT_EQ(referencesOf(kept), 1);
    array->add(kept); // owned again: destruction releases it
    array.reset();
    EXPECT_EQ(Item::live, liveBefore);

    Item plain(4);
    {
        // Ownership is off unless it is set, so the end of this array must leave the count of the
        // stack Item at 1.
        ObjectArray borrowing;
        borrowing.add(&plain);
    }
    EXPECT_EQ(referencesOf(&plain), 1);
}

TEST_F(ContainerTest, SortedInsertionKeepsArrivalOrderOfEquals) {
    ObjectRef<ObjectArray> array = arrayOf({});
    Item* firstTwo = new Item(2);
    // The values arrive as 3, 1, 2, so the array has to place them. The later 2 must then land
    // behind the first one, which the two index checks tell apart by pointer.
    for (Item* item : {new Item(3), new Item(1), firstTwo})
        ASSERT_TRUE(array->addSorted(item));
    Item* secondTwo = new Item(2);
    ASSERT_TRUE(array->addSorted(secondTwo));
    EXPECT_EQ(valuesOf(*array), (std::vector<std::int32_t>{1, 2, 2, 3}));
    EXPECT_EQ(array->index(firstTwo), 1);
    EXPECT_EQ(array->index(secondTwo), 2);

    // Descending by the caller's order.
    ObjectRef<ObjectArray> descending = arrayOf({});
    // The order function gets the item already in the array first and the new one second. Negating
    // the natural comparison turns the order round, so 2, 5, 1, 5 ends as 5, 5, 2, 1.
    auto reversed = [](const Object& existing, const Object& added) { return -existing.compare(added); };
    for (std::int32_t v : {2, 5, 1, 5})
        ASSERT_TRUE(descending->addSortedBy(new Item(v), reversed));
    EXPECT_EQ(valuesOf(*descending), (std::vector<std::int32_t>{5, 5, 2, 1}));
    EXPECT_FALSE(descending->addSortedBy(nullptr, reversed));
}

TEST_F(ContainerTest, SortAndSearch) {
    ObjectRef<ObjectArray> array = arrayOf({7, 3, 9, 1, 5, 3});
    // The searches below rely on this order, and the repeated 3 shows that sorting keeps
    // duplicates.
    array->sort();
    EXPECT_EQ(valuesOf(*array), (std::vector<std::int32_t>{1, 3, 3, 5, 7, 9}));
    for (std::int32_t v : {1, 3, 5, 7, 9}) {
        Item key(v);
        Object* found = array->search(key);
        ASSERT_NE(found, nullptr) << v;
        EXPECT_EQ(static_cast<Item*>(found)->value, v);
        // The key only has to compare equal; the answer is the array's own item and not the key
        // passed in.
        EXPECT_NE(found, &key);
    }
    // One value below the smallest item, one in a gap between items and one above the largest.
    for (std::int32_t v : {0, 4, 10}) {
        Item key(v);
        EXPECT_EQ(array->search(key), nullptr) << v;
    }
    EXPECT_EQ(ObjectArray().search(Item(1)), nullptr);
}

TEST_F(ContainerTest, ArrayIteratorWalksBothWays) {
    ObjectRef<ObjectArray> array = arrayOf({1, 2, 3});
    ObjectRef<Iterator> it;
    it.adopt(array->newIterator());
    std::vector<std::int32_t> forward, backward;
    while (!it->done())
        forward.push_back(static_cast<Item*>(it->next())->value);
    EXPECT_EQ(it->next(), nullptr);
    // A finished walk is not final: last puts the iterator behind the final item, so previous
    // gives 3 first.
    it->last();
    EXPECT_FALSE(it->done());
    while (!it->done())
        backward.push_back(static_cast<Item*>(it->previous())->value);
    EXPECT_EQ(it->previous(), nullptr);
    EXPECT_EQ(forward, (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(backward, (std::vector<std::int32_t>{3, 2, 1}));

    // Restarts the walk and takes one item, so the addition happens in mid-walk. The end is
    // therefore not fixed when the iterator is made or rewound.
    it->first();
    it->next();
    array->add(new Item(4)); // items added behind the position are seen
    std::vector<std::int32_t> rest;
    while (!it->done())
        rest.push_back(static_cast<Item*>(it->next())->value);
    EXPECT_EQ(rest, (std::vector<std::int32_t>{2, 3, 4}));

    ArrayIterator onStack(ObjectArray::emptyArray().getItems());
    EXPECT_TRUE(onStack.done());
}

TEST_F(ContainerTest, IteratorFaceAndContainerFace) {
    ObjectRef<ObjectArray> array = arrayOf({1, 2});
    IContainer* container = queryInterface<IContainer>(array->asUnknown());
    ASSERT_NE(container, nullptr);
    // The interface query added a reference to the array's own, which is why the container face is
    // released further down.
    EXPECT_EQ(referencesOf(array.get()), 2);
    IIterator* iterator = container->createIterator();
    container->release();
    ASSERT_NE(iterator, nullptr);
    IUnknown* first = iterator->nextObject();
    EXPECT_EQ(first, static_cast<IScriptable*>(array->at(0))); // the item's scripting face
    iterator->nextObject();
    EXPECT_TRUE(iterator->done());
    EXPECT_EQ(iterator->nextObject(), nullptr);
    IIterator* again = queryInterface<IIterator>(iterator);
    EXPECT_EQ(again, iterator);
    // The query returned the same pointer with a reference of its own, so two releases are due:
    // one for the query and one for createIterator.
    again->release();
    iterator->release();
}

/** Offers only the Items with an even value. */
class EvenItems : public FilterIterator {
public:
    using FilterIterator::FilterIterator;
    void fetchNext() override { fetch(false); }
    void fetchPrevious() override { fetch(true); }

private:
    void fetch(bool backward) {
        // Cleared before the search, so that when the inner iterator runs out without a match, no
        // earlier item stays on offer and the walk counts as done.
        current = nullptr;
        while (Object* item = backward ? inner->previous() : inner->next())
            if (static_cast<Item*>(item)->value % 2 == 0) {
                current = item;
                return;
            }
    }
};

// The odd values at both ends matter: first has to skip 1 to reach 2, and last has to skip 7 to
// reach 6. The array of 1 and 3 has no match, so the walk is done straight after first.
TEST_F(ContainerTest, FilterIteratorOffersOnlyChosenItems) {
    ObjectRef<ObjectArray> array = arrayOf({1, 2, 3, 4, 5, 6, 7});
    ObjectRef<Iterator> it;
    it = makeRef<EvenItems>(array->newIterator());
    EXPECT_TRUE(it->done()); // until first or last
    it->first();
    std::vector<std::int32_t> forward, backward;
    while (!it->done())
        forward.push_back(static_cast<Item*>(it->next())->value);
    it->last();
    while (!it->done())
        backward.push_back(static_cast<Item*>(it->previous())->value);
    EXPECT_EQ(forward, (std::vector<std::int32_t>{2, 4, 6}));
    EXPECT_EQ(backward, (std::vector<std::int32_t>{6, 4, 2}));
    EXPECT_EQ(it->next(), nullptr);

    ObjectRef<ObjectArray> odd = arrayOf({1, 3});
    it = makeRef<EvenItems>(odd->newIterator());
    it->first();
    EXPECT_TRUE(it->done());
}

TEST_F(ContainerTest, RetainingIteratorKeepsItsContainerAlive) {
    ObjectRef<ObjectArray> array = arrayOf({1, 2});
    ObjectArray* raw = array.get();
    ObjectRef<Iterator> it;
    // The inner iterator walks the array's storage, so the wrapper is given the array as well and
    // keeps a reference to it. Dropping the wrapper then frees the array and both items.
    it = makeRef<RetainingIterator>(raw->newIterator(), raw);
    array.reset(); // the iterator's reference is the last
    EXPECT_EQ(Item::live, liveBefore + 2);
    EXPECT_EQ(static_cast<Item*>(it->next())->value, 1);
    it.reset();
    EXPECT_EQ(Item::live, liveBefore);
}

TEST_F(ContainerTest, RangeLoopWalksEveryItem) {
    ObjectRef<ObjectArray> array = arrayOf({4, 5, 6});
    std::vector<std::int32_t> seen;
    for (Object* item : *array)
        seen.push_back(static_cast<Item*>(item)->value);
    EXPECT_EQ(seen, (std::vector<std::int32_t>{4, 5, 6}));
    for (Object* item : ObjectArray::emptyArray())
        ADD_FAILURE() << item;
    EXPECT_TRUE(array->begin() != array->end());
    EXPECT_TRUE(ObjectArray::emptyArray().begin() == ObjectArray::emptyArray().end());
}

TEST_F(ContainerTest, CopiesCloneItemsAndOwnThem) {
    ObjectRef<ObjectArray> source = arrayOf({1, 2, 3});
    // An item that yields no clone is left out of the copy without a gap: 1, 2, 3 becomes 1, 3.
    static_cast<Item*>(source->at(1))->cloneable = false;
    ObjectRef<ObjectArray> copy;
    copy.adopt(static_cast<ObjectArray*>(source->clone()));
    EXPECT_EQ(valuesOf(*copy), (std::vector<std::int32_t>{1, 3}));
    EXPECT_NE(copy->at(0), source->at(0));
    EXPECT_TRUE(copy->ownsItems());
    // The source's delta of 10 is not carried over.
    EXPECT_EQ(copy->growDelta(), 5);

    // Nothing cloned: the copy takes the source's flag.
    for (bool owning : {false, true}) {
        ObjectArray uncloneable;
        Item item(1);
        item.cloneable = false;
        uncloneable.add(&item);
        uncloneable.setOwnsItems(owning);
        ObjectArray empty(uncloneable);
        EXPECT_TRUE(empty.isEmpty());
        EXPECT_EQ(empty.ownsItems(), owning);
        // Ownership has to be off again before the scope ends. The Item is on the stack and is
        // destroyed before the array, which would otherwise release an object that is already
        // gone.
        uncloneable.setOwnsItems(false);
    }

    // Clones of borrowed items have no other owner, so the copy owns them.
    Item borrowed(8);
    ObjectArray borrowing;
    borrowing.add(&borrowed);
    ObjectArray fromBorrowing(borrowing);
    EXPECT_TRUE(fromBorrowing.ownsItems());
    EXPECT_EQ(valuesOf(fromBorrowing), (std::vector<std::int32_t>{8}));
}

TEST_F(ContainerTest, CopiesKeepItemsWithoutACloneOfTheirOwn) {
    // Their clones are plain objects: a copy holds one for each item, none is dropped.
    ObjectArray array;
    ObjectList list;
    // Array and list are handled through their common base, so both kinds must keep to the same
    // copying rule.
    for (Container* source : {static_cast<Container*>(&array), static_cast<Container*>(&list)}) {
        source->setOwnsItems(true);
        source->add(new test::Handler);
        source->add(new test::Handler);
    }
    for (const Container* source : {static_cast<Container*>(&array), static_cast<Container*>(&list)}) {
        ObjectRef<Object> made;
        made.adopt(source->clone());
        const auto* copy = static_cast<const Container*>(made.get());
        EXPECT_EQ(copy->count(), 2);
        for (Object* item : *copy)
            EXPECT_TRUE(item->isClass(Object::typeInfo));
    }
}

// Arguments that are not numbers count as index 0, and doubles lose their fraction, so 1.9 gives 1
// and -0.5 gives 0. An index out of range still succeeds, with an object value that holds null.
// The low 32 bits of 1 << 40 are all zero, so cutting it down to 32 bits would wrongly find the
// first item; that case makes sure the range is checked on the full value.
TEST_F(ContainerTest, ScriptCountAndAt) {
    ObjectRef<ObjectArray> array = arrayOf({10, 11, 12});
    Variant value;
    EXPECT_TRUE(array->getProperty(value, "count"));
    EXPECT_EQ(value.asInt(), 3);
    EXPECT_FALSE(array->getProperty(value, "size"));

    const struct {
        const char* what;
        Variant argument;
        std::int32_t expectedIndex; // -1: an object value holding nothing
    } cases[] = {
        {"integer", Variant(std::int32_t(2)), 2},
        {"double truncated", Variant(1.9), 1},
        {"negative double truncated toward zero", Variant(-0.5), 0},
        {"string", Variant("2"), 0},
        {"none", Variant(), 0},
        {"past the end", Variant(std::int32_t(3)), -1},
        {"huge integer", Variant(std::int64_t(1) << 40), -1},
        {"huge double", Variant(1e300), -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptCall call("at", {c.argument});
        Variant result;
        ASSERT_TRUE(array->invokeMethod(result, call));
        EXPECT_TRUE(result.isObject());
        // The value only borrows the item, so it must not be used after the array has let the item
        // go.
        EXPECT_FALSE(result.isOwned());
        IScriptable* expected = c.expectedIndex >= 0 ? array->at(c.expectedIndex) : nullptr;
        EXPECT_EQ(result.asObject(), expected);
    }
    ScriptCall unknown("sort");
    Variant result;
    EXPECT_FALSE(array->invokeMethod(result, unknown));
}

// An object argument is matched by comparison, so a separate Item of value 3 finds beta, while
// text is matched against the text an item gives. The number 3 finds nothing although beta has
// that value, and empty text does not match the item made without text.
TEST_F(ContainerTest, ScriptFindEqual) {
    ObjectRef<ObjectArray> array;
    array = makeRef<ObjectArray>();
    array->setOwnsItems(true);
    Item* silent = new Item(1);
    Item* alpha = new Item(2, "alpha");
    Item* beta = new Item(3, "beta");
    for (Item* item : {silent, alpha, beta})
        array->add(item);

    ObjectRef<Item> equalToBeta;
    equalToBeta = makeRef<Item>(3);
    ObjectRef<Item> absent;
    absent = makeRef<Item>(99);
    // Preset in the result before a call, so that a result left alone can be told from one set to
    // null. The call itself reports success in either case.
    const Variant sentinel(std::int32_t(-7));
    const struct {
        const char* what;
        Variant argument;
        Item* object;          // when set, the argument holds it
        IScriptable* expected; // null: the result is left as passed
    } cases[] = {
        {"equal object", Variant(), equalToBeta.get(), beta},
        {"object without match", Variant(), absent.get(), nullptr},
        {"text", Variant("alpha"), nullptr, alpha},
        {"text nobody gives", Variant("gamma"), nullptr, nullptr},
        {"empty text", Variant(""), nullptr, nullptr},
        {"number", Variant(std::int32_t(3)), nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Variant argument = c.argument;
        if (c.object) argument.setObject(c.object);
        ScriptCall call("findEqual", {argument});
        Variant result = sentinel;
        EXPECT_TRUE(array->invokeMethod(result, call));
        if (c.expected)
            EXPECT_EQ(result.asObject(), c.expected);
        else
            EXPECT_TRUE(result.equals(sentinel));
    }
}

TEST_F(ContainerTest, ScriptNewIteratorKeepsTheContainerAlive) {
    ObjectRef<ObjectArray> array = arrayOf({1, 2});
    Variant iteratorValue;
    {
        ScriptCall call("newIterator");
        ASSERT_TRUE(array->invokeMethod(iteratorValue, call));
    }
    ASSERT_TRUE(iteratorValue.isObject());
    EXPECT_TRUE(iteratorValue.isOwned());
    // The cast adds no reference, as the count of 1 below shows: iteratorValue alone keeps the
    // iterator alive, and this pointer is dead once that value is cleared.
    Object* iterator = Object::castFrom(iteratorValue.asUnknown());
    ASSERT_NE(iterator, nullptr);
    EXPECT_EQ(referencesOf(iterator), 1);
    array.reset();
    EXPECT_EQ(Item::live, liveBefore + 2);

    std::vector<std::int32_t> seen;
    ScriptCall done("done"), next("next"), previous("previous"), first("first"), last("last");
    Variant result;
    // done and next write to the same result, so the answer of done has to be read before next
    // replaces it.
    while (iterator->invokeMethod(result, done) && result.asInt() == 0) {
        ASSERT_TRUE(iterator->invokeMethod(result, next));
        seen.push_back(static_cast<Item*>(Object::castFrom(result.asUnknown()))->value);
    }
    EXPECT_EQ(seen, (std::vector<std::int32_t>{1, 2}));
    // Beyond the end next still succeeds and sets an object value holding null, so a script has to
    // ask done or test for null.
    EXPECT_TRUE(iterator->invokeMethod(result, next));
    EXPECT_TRUE(result.isObject());
    EXPECT_EQ(result.asObject(), nullptr);

    result.setInt(5);
    EXPECT_TRUE(iterator->invokeMethod(result, last));
    EXPECT_EQ(result.asInt(), 5); // nothing returned
    EXPECT_TRUE(iterator->invokeMethod(result, previous));
    EXPECT_EQ(static_cast<Item*>(Object::castFrom(result.asUnknown()))->value, 2);
    EXPECT_TRUE(iterator->invokeMethod(result, first));
    EXPECT_TRUE(iterator->invokeMethod(result, done));
    EXPECT_EQ(result.asInt(), 0);
    ScriptCall other("reset");
    EXPECT_FALSE(iterator->invokeMethod(result, other));

    iteratorValue.clear(); // the last reference to iterator and array
    EXPECT_EQ(Item::live, liveBefore);
}

// Container cannot be created through its record and is not found by name, whereas Iterator and
// ObjectArray are. The property and method entries are read by position, so putting a new entry
// ahead of them breaks these checks.
TEST(ContainerRecords, NamesAndScriptTables) {
    EXPECT_STREQ(Container::typeInfo.getClassName(), "Container");
    EXPECT_EQ(Container::typeInfo.getClassNamespace(), nullptr);
    EXPECT_EQ(Container::typeInfo.newObject(), nullptr);
    EXPECT_EQ(ClassList::instance().findByName("Container"), nullptr);
    EXPECT_STREQ(Container::typeInfo.getProperties()[0].name, "count");
    EXPECT_STREQ(Container::typeInfo.getMethods()[1].arguments, "object_or_string");
    EXPECT_EQ(ClassList::instance().findByName("Iterator"), &Iterator::typeInfo);
    EXPECT_STREQ(Iterator::typeInfo.getClassNamespace(), "Zorv");
    EXPECT_EQ(ClassList::instance().findByName("ObjectArray"), &ObjectArray::typeInfo);
    Object* made = ClassList::instance().createObject("ObjectArray");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(static_cast<ObjectArray*>(made)->growDelta(), 10);
    // An object created by name comes with a reference that belongs to the caller.
    made->release();
}

} // namespace
} // namespace tz
