/*
 * Checks how UnknownList counts references, keeps its items in order, tells membership from
 * removal and hands out iterators. The fixture holds one reference to each of three items, so a
 * count of 1 means that nobody else holds the item, and a higher count can be traced to the list,
 * a walk or the test itself. The tests compare face pointers and give back by hand the references
 * that calls hand them. TearDown lets everything go and compares the number of live items with the
 * one noted in SetUp.
 */
#include "foundation/objects/collections/UnknownList.h"

#include "foundation/objects/collections/tests/ContainerTestSupport.h"
#include "foundation/testing/ObjectTesting.h"
#include "platform/base/ObjectRef.h"

#include <gtest/gtest.h>

#include <vector>

namespace tz {
namespace {

using test::Item;

using test::countOf;

/** A list and three items that the test holds; every item must be gone at the end. */
class UnknownListTest : public ::testing::Test {
protected:
    void SetUp() override {
        liveBefore = Item::live;
        list = makeRef<UnknownList>();
        for (std::int32_t i = 0; i < 3; ++i)
            items.push_back(makeRef<Item>(i));
    }
    void TearDown() override {
        // The list must go as well as the fixture's references before the comparison, since an
        // item that either still held would count as live.
        list.reset();
        items.clear();
        EXPECT_EQ(Item::live, liveBefore) << "items leaked or destroyed twice";
    }
    IUnknown* item(std::size_t index) const { return items[index]->asUnknown(); }
    std::int32_t count(std::size_t index) const { return countOf(items[index].get()); }

    std::int32_t liveBefore = 0;
    ObjectRef<UnknownList> list;
    std::vector<ObjectRef<Item>> items;
};

TEST_F(UnknownListTest, FacesFollowTheSmallObjectPattern) {
    IUnknownList* face = queryInterface<IUnknownList>(list->asUnknown());
    IContainer* container = queryInterface<IContainer>(list->asUnknown());
    IUnknown* identity = queryInterface<IUnknown>(list->asUnknown());
    EXPECT_EQ(face, list->asList());
    EXPECT_EQ(container, static_cast<IContainer*>(list->asList()));
    EXPECT_EQ(identity, list->asUnknown());
    // The fixture's own reference plus one from each of the three successful queries: 1 + 3 = 4.
    EXPECT_EQ(countOf(list.get()), 4);
    face->release();
    container->release();
    identity->release();

    // Starts as a real pointer, so that the null check below shows that the failed query cleared
    // it.
    void* out = list.get();
    EXPECT_EQ(list->queryInterface(IIterator::iid, &out), kNoInterface);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(queryInterface<ISubject>(list->asUnknown()), nullptr);
}

TEST_F(UnknownListTest, ReferencesByRetainFlag) {
    // Kept with a reference of the list's own: the item's count goes up and comes back with removeAll.
    EXPECT_TRUE(list->add(item(0), true));
    EXPECT_TRUE(list->add(item(1), true));
    EXPECT_EQ(count(0), 2);
    list->removeAll();
    EXPECT_TRUE(list->isEmpty());
    EXPECT_EQ(count(0), 1);
    EXPECT_EQ(count(1), 1);

    // Handed over: the count never changes; remove gives the reference back.
    items[2]->retain();
    EXPECT_TRUE(list->add(item(2), false));
    EXPECT_EQ(count(2), 2);
    EXPECT_TRUE(list->remove(item(2)));
    EXPECT_EQ(count(2), 2);
    // After remove the test owns the second reference again; without this release the item would
    // still be live in TearDown.
    items[2]->release();
    EXPECT_FALSE(list->remove(item(2)));

    EXPECT_FALSE(list->add(nullptr, true));
    EXPECT_TRUE(list->isEmpty());
}

TEST_F(UnknownListTest, FirstLastAndMembership) {
    EXPECT_EQ(list->getFirst(), nullptr);
    EXPECT_EQ(list->getLast(), nullptr);
    for (std::size_t i = 0; i < 3; ++i)
        list->add(item(i), true);
    EXPECT_EQ(list->getFirst(), item(0));
    EXPECT_EQ(list->getLast(), item(2));
    EXPECT_EQ(list->count(), 3);

    // Membership goes by object, removal by pointer.
    IScriptable* otherFace = static_cast<IScriptable*>(items[1].get());
    // otherFace is another base of the object behind item(1) and has a different address, so
    // contains has to match the object itself, while remove compares the pointer that was stored.
    EXPECT_TRUE(list->contains(otherFace));
    EXPECT_FALSE(list->remove(otherFace));
    EXPECT_FALSE(list->contains(nullptr));
    ObjectRef<Item> stranger;
    stranger = makeRef<Item>(7);
    EXPECT_FALSE(list->contains(stranger->asUnknown()));

    EXPECT_TRUE(list->remove(item(1)));
    items[1]->release(); // the reference the list gave back
    EXPECT_FALSE(list->contains(item(1)));
    EXPECT_EQ(list->getLast(), item(2));
}

TEST_F(UnknownListTest, IteratorWalksInOrderAndSurvivesRemoval) {
    for (std::size_t i = 0; i < 3; ++i)
        list->add(item(i), true);

    // The caller owns the reference that createIterator returns and gives it back with release
    // after the walk.
    IIterator* walker = list->createIterator();
    ASSERT_NE(walker, nullptr);
    std::vector<IUnknown*> seen;
    while (!walker->done())
        seen.push_back(walker->nextObject());
    EXPECT_EQ(walker->nextObject(), nullptr);
    walker->release();
    ASSERT_EQ(seen.size(), 3u);
    // nextObject answers the scripting face, not the pointer that was added, so the comparison
    // casts to IScriptable instead of using item(i).
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(seen[i], static_cast<IScriptable*>(items[i].get()));

    // The walk keeps what it has not reached yet, even when the list lets go of it meanwhile.
    ObjectRef<UnknownListIterator> iterator;
    // adopt takes over the reference that newIterator returns without adding one; an extra one
    // would keep the walk, and through it the last item, alive.
    iterator.adopt(list->newIterator());
    EXPECT_EQ(iterator->nextUnknown(), item(0));
    list->removeAll();
    items[2].reset();
    EXPECT_EQ(iterator->nextUnknown(), item(1));
    IUnknown* last = iterator->nextUnknown(); // held by nobody but the walk
    ASSERT_NE(last, nullptr);
    // nextUnknown lends its pointer without a reference for the caller: the count of 1 is the
    // walk's own, so last must not be released here.
    EXPECT_EQ(countOf(last), 1);
    EXPECT_TRUE(iterator->done());
    EXPECT_EQ(iterator->nextUnknown(), nullptr);
}

TEST_F(UnknownListTest, ItemsWithoutScriptingFaceAreWalkedAsNull) {
    ObjectRef<UnknownList> inner;
    inner = makeRef<UnknownList>();
    list->add(inner->asUnknown(), true);
    IIterator* walker = list->createIterator();
    EXPECT_FALSE(walker->done());
    // The inner list has no scripting face to give, yet the walk moves past it. A null from
    // nextObject therefore does not prove the end; done does.
    EXPECT_EQ(walker->nextObject(), nullptr);
    EXPECT_TRUE(walker->done());
    walker->release();
}

} // namespace
} // namespace tz
