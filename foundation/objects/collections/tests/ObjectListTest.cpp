/*
 * Exercises a linked list of reference-counted objects, its iterator and the stack built on it,
 * mostly with a list that owns its items. The fixture counts live Items before a test and again
 * once the list is gone, so an item taken out of the owning list has to be released by the test
 * itself. Iterators are driven while items are removed or the list is emptied or destroyed, and
 * what they return next shows where the change left them. Contents are compared as integers in
 * list order, and by address where two items carry the same value.
 */
#include "foundation/objects/collections/ObjectList.h"
#include "foundation/objects/collections/tests/ContainerTestSupport.h"
#include "platform/base/ObjectRef.h"

#include <gtest/gtest.h>

#include <vector>

namespace tz {
namespace {

using test::Item;
using test::referencesOf;
using test::valuesOf;

/** A list that owns Items made from values; checks that every item is gone at the end. */
class ObjectListTest : public testing::Test {
protected:
    void SetUp() override {
        // Item::live is shared by the whole program, so the tests compare against this starting
        // value and not against zero.
        liveBefore = Item::live;
        list = makeRef<ObjectList>();
        list->setOwnsItems(true);
    }
    void TearDown() override {
        // The list must go before the count is read, as it still holds the references to its
        // items.
        list.reset();
        EXPECT_EQ(Item::live, liveBefore) << "items leaked or destroyed twice";
    }

    void fill(std::initializer_list<std::int32_t> values) {
        // The owning list takes over the reference that new gives, so nothing is released here.
        for (std::int32_t v : values)
            list->add(new Item(v));
    }
    ObjectRef<ListIterator> newIterator() {
        ObjectRef<ListIterator> iterator;
        iterator.adopt(static_cast<ListIterator*>(list->newIterator()));
        return iterator;
    }
    // A null item reads as -1, a value no test gives to an Item, so a missing item fails the
    // comparison without being dereferenced.
    static std::int32_t valueOf(Object* item) { return item ? static_cast<Item*>(item)->value : -1; }

    std::int32_t liveBefore = 0;
    ObjectRef<ObjectList> list;
};

TEST_F(ObjectListTest, BasicOperations) {
    EXPECT_TRUE(list->isEmpty());
    EXPECT_EQ(list->at(0), nullptr);
    fill({1, 2, 3});
    EXPECT_FALSE(list->isEmpty());
    EXPECT_EQ(list->count(), 3);
    EXPECT_EQ(valueOf(list->at(2)), 3);
    EXPECT_EQ(list->at(3), nullptr);
    EXPECT_EQ(list->at(-1), nullptr);
    Object* second = list->at(1);
    EXPECT_EQ(list->index(second), 1);
    // Equal in value to the third item but at another address: index compares addresses and gives
    // -1, while indexOfEqual and findEqual compare by equality.
    Item equalToThree(3);
    EXPECT_EQ(list->index(&equalToThree), -1);
    EXPECT_EQ(list->indexOfEqual(equalToThree), 2);
    EXPECT_EQ(list->findEqual(equalToThree), list->at(2));
    EXPECT_FALSE(list->add(nullptr));
    EXPECT_FALSE(list->addSorted(nullptr));
    EXPECT_EQ(list->prepend(nullptr), nullptr);

    EXPECT_TRUE(list->remove(second));
    // The item is still alive here, because remove handed its reference back; the second call
    // fails since the list no longer holds it.
    EXPECT_FALSE(list->remove(second));
    EXPECT_EQ(referencesOf(second), 1); // handed back, not released
    second->release();
    EXPECT_EQ(valuesOf(*list), (std::vector<std::int32_t>{1, 3}));
}

TEST_F(ObjectListTest, PrependPutsTheNewestFirst) {
    // In an empty list the new node becomes head and tail at once.
    ObjectList::Node* node = list->prepend(new Item(1));
    EXPECT_EQ(list->getHead(), node);
    EXPECT_EQ(list->getTail(), node);
    list->prepend(new Item(2));
    list->prepend(new Item(3));
    EXPECT_EQ(valuesOf(*list), (std::vector<std::int32_t>{3, 2, 1}));
}

TEST_F(ObjectListTest, SortedInsertionKeepsArrivalOrderOfEquals) {
    fill({1, 3});
    // Kept by pointer because the values 3, 3 cannot show which of the two came first. 2 goes in
    // front of the old 3, this one behind it, and 0 to the head.
    Item* secondThree = new Item(3);
    ASSERT_TRUE(list->addSorted(new Item(2)));
    ASSERT_TRUE(list->addSorted(secondThree));
    ASSERT_TRUE(list->addSorted(new Item(0)));
    EXPECT_EQ(valuesOf(*list), (std::vector<std::int32_t>{0, 1, 2, 3, 3}));
    EXPECT_EQ(list->getTail()->element, secondThree);
}

TEST_F(ObjectListTest, IteratorWalksBothWays) {
    fill({1, 2, 3});
    ObjectRef<ListIterator> it = newIterator();
    std::vector<std::int32_t> forward, backward;
    // next returns the item the iterator stands on and then steps on, so done turns true once 3
    // has been returned.
    while (!it->done())
        forward.push_back(valueOf(it->next()));
    EXPECT_EQ(it->next(), nullptr);
    it->last();
    while (!it->done())
        backward.push_back(valueOf(it->previous()));
    EXPECT_EQ(it->previous(), nullptr);
    EXPECT_EQ(forward, (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(backward, (std::vector<std::int32_t>{3, 2, 1}));
    ListIterator overNothing(ObjectList::emptyList());
    EXPECT_TRUE(overNothing.done());
}

TEST_F(ObjectListTest, RemovingEachReturnedItemEmptiesTheList) {
    fill({1, 2, 3, 4});
    ObjectRef<ListIterator> it = newIterator();
    std::vector<std::int32_t> seen;
    // The iterator has already left the returned item, so taking that item out does not disturb
    // the walk. Its value is read before release, which frees it.
    while (Object* item = it->next()) {
        seen.push_back(valueOf(item));
        ASSERT_TRUE(list->remove(item));
        item->release();
    }
    EXPECT_EQ(seen, (std::vector<std::int32_t>{1, 2, 3, 4}));
    EXPECT_TRUE(list->isEmpty());
}

TEST_F(ObjectListTest, RemovingTheItemAnIteratorStandsOnMovesItInItsDirection) {
    fill({1, 2, 3});
    ObjectRef<ListIterator> it = newIterator();
    it->next(); // stands on 2
    Object* two = list->at(1);
    list->remove(two);
    two->release();
    EXPECT_EQ(valueOf(it->next()), 3);

    // The list is now 1, 3. Nothing follows 3, so removing it leaves this iterator done.
    ObjectRef<ListIterator> atEnd = newIterator();
    atEnd->next(); // stands on 3, the last
    Object* three = list->at(1);
    list->remove(three);
    three->release();
    EXPECT_TRUE(atEnd->done());

    // The list becomes 1, 4, 5. last stands on 5, previous returns it and moves to 4; with 4 gone,
    // the next item toward the head is 1.
    fill({4, 5});
    ObjectRef<ListIterator> backward = newIterator();
    backward->last();
    backward->previous(); // stands on 4, walking toward the head
    Object* four = list->at(1);
    list->remove(four);
    four->release();
    EXPECT_EQ(valueOf(backward->previous()), 1);
    EXPECT_TRUE(backward->done());
}

// Every live iterator is kept off removed nodes, not only the first one made.
TEST_F(ObjectListTest, SeveralIteratorsSurviveRemovals) {
    fill({1, 2, 3, 4, 5});
    ObjectRef<ListIterator> first = newIterator();
    ObjectRef<ListIterator> second = newIterator();
    ObjectRef<ListIterator> third = newIterator();
    second->next(); // stands on 2
    third->next();
    third->next(); // stands on 3
    // Removing 2 moves the second iterator to 3, and removing 3 moves both the second and the
    // third to 4. The first stands on 1 throughout.
    for (std::int32_t value : {2, 3}) {
        Item key(value);
        Object* item = list->findEqual(key);
        ASSERT_TRUE(list->remove(item));
        item->release();
    }
    EXPECT_EQ(valueOf(first->next()), 1);
    EXPECT_EQ(valueOf(second->next()), 4);
    EXPECT_EQ(valueOf(third->next()), 4);

    // An iterator destroyed in the middle of the others leaves them registered.
    second.reset();
    // The list is 1, 4, 5 and the third iterator stands on 5, so this removal ends it; the first,
    // standing on 4, has nothing after that.
    Object* five = list->at(2);
    list->remove(five);
    five->release();
    EXPECT_TRUE(third->done());
    EXPECT_EQ(valueOf(first->next()), 4);
    EXPECT_TRUE(first->done());
}

TEST_F(ObjectListTest, EmptyingOrDestroyingTheListStopsItsIterators) {
    fill({1, 2, 3});
    ObjectRef<ListIterator> a = newIterator();
    ObjectRef<ListIterator> b = newIterator();
    a->next();
    list->removeAll();
    EXPECT_TRUE(a->done());
    EXPECT_TRUE(b->done());
    EXPECT_EQ(Item::live, liveBefore);

    fill({4});
    // Emptying the list ended the iterator but did not detach it, so first finds the newly added
    // item.
    b->first();
    EXPECT_FALSE(b->done());
    list.reset(); // the iterators outlive the list
    EXPECT_TRUE(a->done());
    EXPECT_TRUE(b->done());
    // With the list destroyed, first has nothing to go back to and next returns null.
    b->first();
    EXPECT_EQ(b->next(), nullptr);
}

TEST_F(ObjectListTest, OwnedItemsAreReleasedOnceAndBorrowedOnesNever) {
    fill({1, 2});
    Object* kept = list->at(0);
    // This second reference keeps the item alive when the list releases its own, so the count
    // falls from 2 to 1.
    kept->retain();
    list->removeAll();
    EXPECT_EQ(referencesOf(kept), 1);
    kept->release();

    Item borrowed(3);
    {
        // ownsItems is left unset here. The same stack object is in the list twice, and its count
        // must still be 1 after the list is destroyed.
        ObjectList borrowing;
        borrowing.add(&borrowed);
        borrowing.prepend(&borrowed);
    }
    EXPECT_EQ(referencesOf(&borrowed), 1);
}

TEST_F(ObjectListTest, CopiesAndStacks) {
    fill({1, 2});
    ObjectRef<ObjectList> copy;
    copy.adopt(static_cast<ObjectList*>(list->clone()));
    EXPECT_EQ(valuesOf(*copy), (std::vector<std::int32_t>{1, 2}));
    EXPECT_TRUE(copy->ownsItems());
    // Cloning an owning list copies the items too, so the two lists share none of them.
    EXPECT_NE(copy->at(0), list->at(0));

    ObjectRef<ObjectStack> stack;
    stack.adopt(static_cast<ObjectStack*>(ClassList::instance().createObject("ObjectStack")));
    ASSERT_NE(stack, nullptr);
    EXPECT_TRUE(stack->canCast(ObjectList::typeInfo));
    stack->setOwnsItems(true);
    stack->prepend(new Item(1));
    stack->prepend(new Item(2));
    // Held as a plain Object to show that clone keeps the class ObjectStack. The order stays 2, 1,
    // the last one prepended first.
    ObjectRef<Object> stackCopy;
    stackCopy.adopt(stack->clone());
    EXPECT_TRUE(stackCopy->isClass(ObjectStack::typeInfo));
    EXPECT_EQ(valuesOf(*static_cast<ObjectStack*>(stackCopy.get())), (std::vector<std::int32_t>{2, 1}));
    EXPECT_STREQ(ObjectList::typeInfo.getClassNamespace(), "Zorv");
}

} // namespace
} // namespace tz
