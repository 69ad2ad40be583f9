/*
 * Checks the capacity rules of Vector, how it treats counted, nested and self-referring elements,
 * and the links of LinkedList. The expected capacities follow from one rule, that a capacity is a
 * multiple of the grow delta. Tests with counted elements add up the holders of an object: the
 * test's own reference plus one for each slot or node. The death tests at the end expect a failed
 * check to stop the program with its condition in the message.
 */
#include "foundation/objects/collections/Vector.h"
#include "foundation/objects/collections/tests/ContainerTestSupport.h"
#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/String.h"
#include "platform/base/ObjectRef.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace tz {
namespace {

using test::referencesOf;

struct ResizeCase {
    std::int32_t growDelta;
    std::int32_t request;
    std::int32_t capacity;
};

TEST(Vector, ResizeRoundsUpToTheGrowDelta) {
    // Request 11 with delta 10 rounds up to 20 and request 7 with delta 3 to 9; a request that is
    // already a multiple stays as it is. Zero and negative requests leave no storage at all.
    const ResizeCase cases[] = {
        {10, 1, 10}, {10, 10, 10}, {10, 11, 20}, {10, 20, 20}, {5, 6, 10},
        {1, 7, 7},   {3, 7, 9},    {10, 0, 0},   {10, -3, 0},
    };
    for (const ResizeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "delta " << c.growDelta << " request " << c.request);
        Vector<int> v(c.growDelta);
        EXPECT_TRUE(v.resize(c.request));
        EXPECT_EQ(v.capacity(), c.capacity);
        EXPECT_EQ(v.count(), 0);
        EXPECT_EQ(v.getData() == nullptr, c.capacity == 0);
    }
}

// A full vector grows by half its capacity, rounded up to the delta: with delta 10, 50 becomes 75
// and so 80, and 270 becomes 405 and so 410. With delta 1 the half is rounded down, so 3 grows to
// 4 and 9 to 13; from 1 the half would be 0, yet the capacity must still reach 2.
TEST(Vector, AddGrowsByHalfTheCapacity) {
    const struct {
        std::int32_t growDelta;
        std::vector<std::int32_t> capacities;
    } cases[] = {
        {10, {10, 20, 30, 50, 80, 120, 180, 270, 410}},
        {5, {5, 10, 15, 25, 40, 60, 90}},
        {1, {1, 2, 3, 4, 6, 9, 13}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.growDelta);
        Vector<int> v(c.growDelta);
        std::vector<std::int32_t> seen;
        // Stops when the last listed capacity is exactly full, so all listed steps occur and no
        // further one does.
        for (int i = 0; i < c.capacities.back(); i++) {
            ASSERT_TRUE(v.add(i));
            if (seen.empty() || seen.back() != v.capacity()) seen.push_back(v.capacity());
        }
        EXPECT_EQ(seen, c.capacities);
        for (int i = 0; i < v.count(); i++)
            ASSERT_EQ(v[i], i);
    }
}

TEST(Vector, ShrinkingKeepsTheFirstElementsAndZeroFrees) {
    Vector<int> v(10);
    for (int i = 0; i < 25; i++)
        v.add(i);
    // 12 rounds up to 20, so elements 0 to 19 stay and the last five go.
    EXPECT_TRUE(v.resize(12));
    EXPECT_EQ(v.capacity(), 20);
    EXPECT_EQ(v.count(), 20);
    EXPECT_EQ(v[19], 19);
    EXPECT_TRUE(v.resize(0));
    EXPECT_EQ(v.capacity(), 0);
    EXPECT_EQ(v.count(), 0);
    EXPECT_EQ(v.getData(), nullptr);
}

TEST(Vector, CapacityBeyondTheIndexRangeIsRefusedAndChangesNothing) {
    Vector<int> v(10);
    v.add(7);
    EXPECT_FALSE(v.resize(std::numeric_limits<std::int32_t>::max())); // rounds up past 2^31 - 1
    EXPECT_EQ(v.capacity(), 10);
    ASSERT_EQ(v.count(), 1);
    EXPECT_EQ(v[0], 7);
    // The present capacity has to stay a multiple of the delta: 5 divides 10 and is taken, 0 and 3
    // are refused.
    EXPECT_FALSE(v.setGrowDelta(0));
    EXPECT_FALSE(v.setGrowDelta(3)); // 10 is not a multiple of 3
    EXPECT_TRUE(v.setGrowDelta(5));
}

TEST(Vector, CountedReferencesAreRetainedPerHolderAndReleased) {
    ObjectRef<Object> a, b;
    a = makeRef<Object>();
    b = makeRef<Object>();
    {
        Vector<ObjectRef<Object>> v(2);
        v.add(a);
        v.add(b);
        v.add(a);
        EXPECT_EQ(referencesOf(a), 3);
        {
            Vector<ObjectRef<Object>> copy(v);
            EXPECT_EQ(copy.growDelta(), 2);
            EXPECT_EQ(copy.capacity(), v.capacity());
            // The copy holds references of its own: a goes from 3 to 5 for its two slots, b from 2
            // to 3 for its one.
            EXPECT_EQ(referencesOf(a), 5);
            EXPECT_EQ(referencesOf(b), 3);
        }
        EXPECT_EQ(referencesOf(a), 3);
        EXPECT_TRUE(v.removeAt(0)); // the freed slot at the end lets its reference go
        EXPECT_EQ(referencesOf(a), 2);
        EXPECT_EQ(v[0].get(), b.get());
        EXPECT_TRUE(v.resize(1)); // rounded to 2: both elements stay
        EXPECT_EQ(v.count(), 2);
        v.add(b);
        EXPECT_TRUE(v.resize(2)); // drops the third element
        EXPECT_EQ(v.count(), 2);
        // The test and slot 0 hold b; the reference of the dropped third slot is gone, so 1 + 1 =
        // 2.
        EXPECT_EQ(referencesOf(b), 2);
    }
    EXPECT_EQ(referencesOf(a), 1);
    EXPECT_EQ(referencesOf(b), 1);
}

TEST(Vector, AddingOwnElementWhileGrowing) {
    Vector<String> v(1);
    v.add(String("first"));
    // The test means something only when the vector is full, because otherwise the next add would
    // not replace the storage.
    ASSERT_EQ(v.capacity(), v.count());
    v.add(v[0]); // the source lives in the storage that growing replaces
    // The vector is full again with 2 of 2, so this insert replaces the storage and also shifts
    // the elements among which its source lies.
    v.insertAt(0, v[1]);
    ASSERT_EQ(v.count(), 3);
    for (const String& s : v)
        EXPECT_EQ(s.toUTF8(), "first");
}

TEST(Vector, InsertAndRemoveKeepOrder) {
    Vector<int> v(10);
    for (int i : {1, 3})
        v.add(i);
    EXPECT_TRUE(v.insertAt(0, 0));
    EXPECT_TRUE(v.insertAt(2, 2));
    EXPECT_TRUE(v.insertAt(4, 4));
    // An index equal to the count appends, as 4 just did with four elements. The count is now 5,
    // so 6 would leave a gap.
    EXPECT_FALSE(v.insertAt(6, 9));
    EXPECT_FALSE(v.insertAt(-1, 9));
    EXPECT_EQ(std::vector<int>(v.begin(), v.end()), (std::vector<int>{0, 1, 2, 3, 4}));
    // remove searches for a value, removeAt takes an index: the value 2 is gone after the first
    // call, and index 4 is past the four elements left.
    EXPECT_TRUE(v.remove(2));
    EXPECT_FALSE(v.remove(2));
    EXPECT_FALSE(v.removeAt(4));
    EXPECT_EQ(std::vector<int>(v.begin(), v.end()), (std::vector<int>{0, 1, 3, 4}));
    // Read through getData because v[4] is outside the count and would stop the program.
    EXPECT_EQ(v.getData()[4], 0); // the slot that fell free is cleared
}

TEST(Vector, ElementsWithStorageOfTheirOwnSurviveGrowthAndCopy) {
    Vector<Vector<String>> outer(1);
    for (int i = 0; i < 6; i++) {
        Vector<String> inner;
        EXPECT_EQ(inner.growDelta(), 5);
        for (int j = 0; j <= i; j++)
            inner.add(String(std::to_string(j).c_str()));
        outer.add(inner);
    }
    Vector<Vector<String>> copy(outer);
    // With delta 1 this leaves exactly one element and destroys five, which the copy must not
    // notice: its inner vectors have to be its own.
    outer.resize(1);
    for (int i = 0; i < 6; i++) {
        ASSERT_EQ(copy[i].count(), i + 1);
        EXPECT_EQ(copy[i][i].toUTF8(), std::to_string(i));
    }
    EXPECT_EQ(outer[0][0].toUTF8(), "0");
}

TEST(LinkedList, PrependAppendInsertAndRemove) {
    LinkedList<int> list;
    auto* only = list.prepend(2);
    EXPECT_EQ(list.getHead(), only);
    EXPECT_EQ(list.getTail(), only);
    list.prepend(1);
    list.append(4);
    list.insertBefore(list.getTail(), 3);
    EXPECT_EQ(std::vector<int>(list.begin(), list.end()), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(list.count(), 4);
    // Takes out a middle node, then the head and the tail, that is 2, 1 and 4, so that 3 stays
    // without neighbours.
    list.remove(only);
    list.remove(list.getHead());
    list.remove(list.getTail());
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.getHead(), list.getTail());
    EXPECT_EQ(list.getHead()->element, 3);
    EXPECT_EQ(list.getHead()->prev, nullptr);
    EXPECT_EQ(list.getHead()->next, nullptr);
}

TEST(LinkedList, DestructionReleasesCountedElements) {
    ObjectRef<Object> object;
    object = makeRef<Object>();
    {
        LinkedList<ObjectRef<Object>> list;
        list.append(object);
        list.prepend(object);
        EXPECT_EQ(referencesOf(object), 3);
    }
    EXPECT_EQ(referencesOf(object), 1);
}

// An index past the count but inside the capacity reads a slot no one owns: memory checkers cannot see it.
TEST(VectorDeathTest, IndexOutsideTheElementsStops) {
    Vector<int> vector(10);
    ASSERT_TRUE(vector.add(7));
    const Vector<int>& constant = vector;
    // One below the range, the first index past the single element, and the last slot of the
    // capacity of 10.
    for (const std::int32_t index : {-1, 1, 9}) {
        SCOPED_TRACE(testing::Message() << "index " << index);
        EXPECT_DEATH(vector[index] = 1, "index < used");
        EXPECT_DEATH((void)constant[index], "index < used");
    }
}

// Removing another list's end node would make it this list's head or tail.
TEST(LinkedListDeathTest, NodeOfAnotherListIsNotRemoved) {
    LinkedList<int> list;
    LinkedList<int> other;
    list.append(1);
    list.append(2);
    other.append(3);
    other.append(4);
    // EXPECT_DEATH runs its statement in a child process, so both lists are still whole for the
    // next check.
    EXPECT_DEATH(list.remove(other.getHead()), "isLinked");
    EXPECT_DEATH(list.insertBefore(other.getTail(), 5), "isLinked");
}

} // namespace
} // namespace tz
