/*
 * Spreads Object pointers over a fixed number of buckets, each a linked list, and counts the
 * entries. Adding, removing and looking up all choose the bucket through bucketOf, so an item's
 * hash must not change while it is stored, and equal items must share a bucket for lookup to find
 * them. These methods neither retain nor release items, and a copy shares them with its source.
 */
#include "foundation/objects/collections/ObjectHashTable.h"

#include <cassert>
#include <new>

namespace tz {

DEFINE_CLASS(ObjectHashTable, Object, "ObjectHashTable");
CLASS_INITIALIZER(ObjectHashTable) =
    ClassDescription::Initializer(ObjectHashTable::typeInfo).classNamespace("Zorv").registerClass();

namespace {

LinkedList<Object*>* makeBuckets(std::int32_t count) {
    // The block is raw memory, so each bucket is constructed in place; the table's destructor
    // undoes both steps, destroying the buckets before core_free.
    void* block = core_malloc(sizeof(LinkedList<Object*>) * static_cast<std::size_t>(count));
    if (!block) throw std::bad_alloc();
    auto* buckets = static_cast<LinkedList<Object*>*>(block);
    for (std::int32_t i = 0; i < count; i++)
        new (buckets + i) LinkedList<Object*>();
    return buckets;
}

} // namespace

std::int32_t ObjectHashTable::hashCode(const Object& item, std::int32_t bucketCount) {
    return item.getHashCode(bucketCount);
}

ObjectHashTable::ObjectHashTable(HashFunction hashFunction)
    : buckets(makeBuckets(kBucketCount)), hashFunction(hashFunction ? hashFunction : &hashCode) {}

ObjectHashTable::ObjectHashTable(const ObjectHashTable& other)
    : Object(other), buckets(makeBuckets(kBucketCount)), hashFunction(other.hashFunction) {
    // Hash function and bucket count are the same as in other, so each item keeps its bucket and
    // is not hashed again.
    for (std::int32_t i = 0; i < kBucketCount; i++)
        for (Object* item : other.buckets[i])
            if (buckets[i].append(item)) entryCount++;
}

ObjectHashTable::~ObjectHashTable() {
    for (std::int32_t i = 0; i < kBucketCount; i++)
        buckets[i].~LinkedList();
    core_free(buckets);
}

Object* ObjectHashTable::clone() const { return new ObjectHashTable(*this); }

// The remainder keeps the sign of the hash: with 10 buckets, -3 would stay -3 and be raised to 7,
// while 23 becomes 3.
std::int32_t ObjectHashTable::bucketOf(const Object& item) const {
    // A class's hash may answer outside the range; fold it in rather than index past the buckets.
    const std::int32_t h = hashFunction(item, kBucketCount) % kBucketCount;
    return h < 0 ? h + kBucketCount : h;
}

// No check is made here for an item already stored; remove takes out one entry at a time.
ObjectHashTable::Node* ObjectHashTable::add(Object* item) {
    if (!item) return nullptr;
    Node* node = buckets[bucketOf(*item)].append(item);
    if (node) entryCount++;
    return node;
}

bool ObjectHashTable::remove(Object* item) {
    if (!item) return false;
    Bucket& bucket = buckets[bucketOf(*item)];
    for (Node* node = bucket.getHead(); node; node = node->next)
        if (node->element == item) {
            bucket.remove(node);
            assert(entryCount > 0);
            entryCount--;
            return true;
        }
    return false;
}

Object* ObjectHashTable::lookup(const Object& key) const {
    for (Object* item : buckets[bucketOf(key)])
        if (item->equals(key)) return item;
    return nullptr;
}

void ObjectHashTable::removeAll() {
    for (std::int32_t i = 0; i < kBucketCount; i++)
        buckets[i].removeAll();
    entryCount = 0;
}

} // namespace tz
