// ObjectHashTable: lookup of objects by their own hash and equality, in a fixed number of buckets. It
// holds no references: its entries live through their owner.
#pragma once

#include "foundation/objects/collections/Vector.h"
#include "foundation/objects/core/Object.h"

#include <cstdint>

namespace tz {

class ObjectHashTable : public Object {
    DECLARE_CLASS(ObjectHashTable, Object)
public:
    static constexpr std::int32_t kBucketCount = 512;

    /** Maps an item to a bucket in [0, bucketCount). */
    using HashFunction = std::int32_t (*)(const Object& item, std::int32_t bucketCount);
    using Node = LinkedList<Object*>::Node;

    /** The default hash is the item's Object::getHashCode. */
    explicit ObjectHashTable(HashFunction hashFunction = nullptr);
    /** The same entries in the same buckets and order (no new references). */
    ObjectHashTable(const ObjectHashTable& other);
    ObjectHashTable& operator=(const ObjectHashTable&) = delete;
    ~ObjectHashTable() override;

    Object* clone() const override;

    /** Appends item to its bucket, also when it is there already; answers the new node, or null for a
        null item or when no node can be had. */
    Node* add(Object* item);
    /** Removes the first entry that is this very object. */
    bool remove(Object* item);
    /** The first entry of key's bucket whose equals accepts key, or null. */
    Object* lookup(const Object& key) const;
    /** Forgets every entry (none is released). */
    void removeAll();

    std::int32_t count() const { return entryCount; }
    std::int32_t bucketCount() const { return kBucketCount; }
    /** The bucket an item belongs to. */
    std::int32_t bucketOf(const Object& item) const;

private:
    using Bucket = LinkedList<Object*>;

    Bucket* buckets;
    HashFunction hashFunction;
    std::int32_t entryCount = 0;

    static std::int32_t hashCode(const Object& item, std::int32_t bucketCount);
};

} // namespace tz
