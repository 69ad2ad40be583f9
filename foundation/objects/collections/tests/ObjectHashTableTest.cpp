/*
 * Tests two containers that refer to objects in unusual ways. ObjectHashTable picks a bucket from
 * an item's hash, finds entries by equality but removes them by identity, and holds no references
 * to them. ArrayBox shows a script array as a read-only container: values that are not objects
 * keep their positions but read as null. A small array class defined here stands behind the box,
 * so changes made to it directly can be seen through the box.
 */
#include "foundation/objects/collections/ObjectHashTable.h"
#include "foundation/objects/collections/ArrayBox.h"
#include "foundation/objects/collections/tests/ContainerTestSupport.h"
#include "foundation/objects/core/SimpleInterfaceObject.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "platform/base/ObjectRef.h"

#include <gtest/gtest.h>

#include <vector>

namespace tz {
namespace {

using test::Item;
using test::referencesOf;

/** Items hashed by value, so that an equal key finds its entry. */
class Key : public Item {
public:
    using Item::Item;
    // With 512 buckets, 1 and 513 both give 1, which forces a collision. A size of 0 returns 0 to
    // avoid dividing by zero.
    std::int32_t getHashCode(std::int32_t size) const override { return size ? value % size : 0; }
};

TEST(ObjectHashTable, AddRemoveLookup) {
    ObjectHashTable table;
    EXPECT_EQ(table.bucketCount(), 512);
    Key a(1), b(513), c(2); // 1 and 513 share a bucket
    EXPECT_EQ(table.bucketOf(a), table.bucketOf(b));
    ASSERT_NE(table.add(&a), nullptr);
    ASSERT_NE(table.add(&b), nullptr);
    ASSERT_NE(table.add(&c), nullptr);
    EXPECT_EQ(table.count(), 3);
    EXPECT_EQ(table.add(nullptr), nullptr);

    Key equalToB(513);
    EXPECT_EQ(table.lookup(equalToB), &b);
    EXPECT_FALSE(table.remove(&equalToB)); // equal is not the same
    EXPECT_EQ(table.count(), 3);
    Key absent(7);
    EXPECT_EQ(table.lookup(absent), nullptr);

    EXPECT_TRUE(table.remove(&a));
    EXPECT_EQ(table.lookup(Key(1)), nullptr);
    // The removed entry shared its bucket with this one, so the rest of the bucket must survive
    // the removal.
    EXPECT_EQ(table.lookup(Key(513)), &b);
    EXPECT_EQ(table.count(), 2);
    EXPECT_EQ(referencesOf(&b), 1); // no references held
}

TEST(ObjectHashTable, SameEntryTwice) {
    ObjectHashTable table;
    Key a(4);
    // Adding does not look for duplicates: the same pointer gets two entries, and each remove
    // takes away one, so the third remove fails.
    table.add(&a);
    table.add(&a);
    EXPECT_EQ(table.count(), 2);
    EXPECT_TRUE(table.remove(&a));
    EXPECT_EQ(table.count(), 1);
    EXPECT_EQ(table.lookup(Key(4)), &a);
    EXPECT_TRUE(table.remove(&a));
    EXPECT_FALSE(table.remove(&a));
    EXPECT_EQ(table.count(), 0);
}

TEST(ObjectHashTable, DefaultHashAndOutOfRangeHashes) {
    ObjectHashTable table;
    Item plain(1);
    table.add(&plain);
    // Item has no hash of its own, so the inherited one is used; the lookup passes the same object
    // and does not expect an equal one to be found.
    EXPECT_EQ(table.lookup(plain), &plain);

    // A hash that answers outside [0, 512) must not index past the buckets.
    ObjectHashTable wild(
        [](const Object& item, std::int32_t) { return static_cast<const Item&>(item).value; });
    // The function above ignores the size and returns the value as it is, so one hash lies below
    // the range and one far above it. Adding and looking up must bring them into range the same
    // way, or the entries would not be found again.
    Item negative(-5), large(100000);
    wild.add(&negative);
    wild.add(&large);
    EXPECT_EQ(wild.lookup(Item(-5)), &negative);
    EXPECT_EQ(wild.lookup(Item(100000)), &large);
}

TEST(ObjectHashTable, CloneListsTheSameEntries) {
    ObjectHashTable table;
    Key a(1), b(513);
    table.add(&a);
    table.add(&b);
    ObjectRef<ObjectHashTable> copy;
    copy.adopt(static_cast<ObjectHashTable*>(table.clone()));
    EXPECT_EQ(copy->count(), 2);
    // The copy finds b itself, not a clone of it: the entries are shared, the buckets are not.
    EXPECT_EQ(copy->lookup(Key(513)), &b);
    EXPECT_TRUE(copy->remove(&a));
    EXPECT_EQ(table.lookup(Key(1)), &a); // the original keeps its own buckets
    EXPECT_EQ(ClassList::instance().findByName("ObjectHashTable"), &ObjectHashTable::typeInfo);
}

/** A value list for the box to read. */
class ValueList : public SimpleInterfaceObject<IArrayObject> {
public:
    std::int32_t getArrayLength() const override { return static_cast<std::int32_t>(values.size()); }
    bool getArrayElement(Variant& out, std::int32_t index) const override {
        if (index < 0 || index >= getArrayLength()) {
            // Clearing on a bad index keeps a caller from reading the value of an earlier call.
            out.clear();
            return false;
        }
        out = values[static_cast<std::size_t>(index)];
        return true;
    }
    bool addArrayElement(const Variant& value) override {
        values.push_back(value);
        // Applied to the stored copy, because the argument is const. It gives that copy its own
        // reference to an object, which a Variant filled by setObject does not hold by itself.
        values.back().share();
        return true;
    }
    bool setArrayElement(std::int32_t, const Variant&) override { return false; }
    bool removeArrayElement(std::int32_t) override { return false; }

    std::vector<Variant> values;
};

TEST(ArrayBox, ReadsObjectsAndCountsOtherValues) {
    ObjectRef<ValueList> values;
    values = makeRef<ValueList>();
    ObjectRef<Item> item, equal, stranger;
    item = makeRef<Item>(5);
    equal = makeRef<Item>(5);
    stranger = makeRef<Item>(6);
    Variant object;
    object.setObject(item.get());
    values->addArrayElement(Variant(std::int32_t(1)));
    values->addArrayElement(object);
    values->addArrayElement(Variant("text"));

    ObjectRef<ArrayBox> box;
    box = makeRef<ArrayBox>(values);
    // One reference is the local holder's, the other the box's.
    EXPECT_EQ(referencesOf(values), 2);
    EXPECT_EQ(box->count(), 3);
    EXPECT_FALSE(box->isEmpty());
    // The number and the text count towards the length of 3 but read as null, just like the
    // positions outside the array, so a null from at does not mean the end.
    EXPECT_EQ(box->at(0), nullptr);
    EXPECT_EQ(box->at(1), item.get());
    EXPECT_EQ(box->at(2), nullptr);
    EXPECT_EQ(box->at(3), nullptr);
    EXPECT_EQ(box->at(-1), nullptr);
    EXPECT_EQ(box->index(item.get()), 1);
    // The item has the same value 5 but is another object; index goes by identity, the two
    // searches below by equality.
    EXPECT_EQ(box->index(equal.get()), -1);
    EXPECT_EQ(box->indexOfEqual(*equal), 1);
    EXPECT_EQ(box->findEqual(*equal), item.get());
    EXPECT_EQ(box->findEqual(*stranger), nullptr);

    // The box never alters the array: the changing calls report failure, and removeAll leaves all
    // three values in place.
    EXPECT_FALSE(box->add(stranger.get()));
    EXPECT_FALSE(box->addSorted(stranger.get()));
    EXPECT_FALSE(box->remove(item.get()));
    box->removeAll();
    EXPECT_EQ(box->count(), 3);
    EXPECT_EQ(referencesOf(item), 2); // the list's value holds the other

    values->addArrayElement(Variant(2.5)); // changes show at once
    EXPECT_EQ(box->count(), 4);

    ObjectRef<ArrayBox> copy;
    copy.adopt(static_cast<ArrayBox*>(box->clone()));
    EXPECT_EQ(copy->getArray(), values.get());
    box.reset();
    // The clone refers to the same array, which makes three references; dropping the first box
    // leaves the local holder and the clone.
    EXPECT_EQ(referencesOf(values), 2);
}

TEST(ArrayBox, IteratorWalksEveryPositionBothWays) {
    ObjectRef<ValueList> values;
    values = makeRef<ValueList>();
    ObjectRef<Item> a, b;
    a = makeRef<Item>(1);
    b = makeRef<Item>(2);
    Variant value;
    value.setObject(a.get());
    values->addArrayElement(value);
    values->addArrayElement(Variant(std::int32_t(0)));
    value.setObject(b.get());
    values->addArrayElement(value);
    ArrayBox box(values);

    ObjectRef<Iterator> it;
    it.adopt(box.newIterator());
    std::vector<Object*> forward, backward;
    // The loop has to ask done, since next returns null for the number in the middle and a test
    // for null would stop there.
    while (!it->done())
        forward.push_back(it->next());
    it->last();
    while (!it->done())
        backward.push_back(it->previous());
    EXPECT_EQ(forward, (std::vector<Object*>{a.get(), nullptr, b.get()}));
    EXPECT_EQ(backward, (std::vector<Object*>{b.get(), nullptr, a.get()}));
    // After the backward walk the iterator stands outside the array, so next has nothing to give.
    EXPECT_EQ(it->next(), nullptr);

    // A range loop steps over the values that are not objects.
    std::vector<Object*> objects;
    for (Object* object : box)
        objects.push_back(object);
    EXPECT_EQ(objects, (std::vector<Object*>{a.get(), b.get()}));
}

TEST(ArrayBox, WithoutArrayIsEmpty) {
    ArrayBox box;
    Item item(1);
    EXPECT_TRUE(box.isEmpty());
    EXPECT_EQ(box.count(), 0);
    EXPECT_EQ(box.at(0), nullptr);
    EXPECT_EQ(box.index(&item), -1);
    EXPECT_EQ(box.findEqual(item), nullptr);
    ObjectRef<Iterator> it;
    it.adopt(box.newIterator());
    EXPECT_TRUE(it->done());
    // The class cannot be found by name, yet its record can still create a box, which starts
    // without an array.
    EXPECT_EQ(ClassList::instance().findByName("ArrayBox"), nullptr);
    Object* made = ArrayBox::typeInfo.newObject();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(static_cast<ArrayBox*>(made)->getArray(), nullptr);
    // The new object came as a plain pointer with a reference of its own, so it is given back by
    // hand.
    made->release();
}

} // namespace
} // namespace tz
