/*
 * Answers questions about class records and keeps the process-wide list through which objects are
 * made by name or class id. registerClass adds a record to ClassList, which links it twice: in
 * registration order and in a hash bucket under its name. findByName searches one bucket, while
 * findByClassID and at walk the registration list; both forms of createObject run a find and then
 * the record's factory. The list owns its nodes and entries but neither the records nor the names
 * they point to.
 */
#include "foundation/objects/core/ClassDescription.h"

#include "foundation/objects/core/Object.h"

#include <cstring>

namespace tz {

namespace {
// One pointer shared by all records, so getModule gives the same answer whichever record is asked.
const void* programModule = nullptr;
}

std::uint32_t ClassDescription::getFlags() const {
    std::uint32_t result = flags;
    if (!factory) result |= kAbstract;
    if (methods || properties) result |= kScriptable;
    return result;
}

const void* ClassDescription::getModule() const { return programModule; }
const void* ClassDescription::getProgramModule() { return programModule; }
void ClassDescription::setModule(const void* module) { programModule = module; }

IScriptable* ClassDescription::createInstance() const {
    Object* object = newObject();
    return object ? static_cast<IScriptable*>(object) : nullptr;
}

bool ClassDescription::derivesFrom(const ClassDescription& other) const {
    for (const ClassDescription* record = this; record; record = record->parent)
        if (record == &other) return true;
    return false;
}

bool ClassDescription::Initializer::registerClass() {
    ClassList::instance().add(record);
    return true;
}

// ---- ClassList ---------------------------------------------------------------------------------------

ClassList& ClassList::instance() {
    // Made on first use, so registration during static initialisation does not depend on the order in
    // which translation units start; kept until exit.
    static ClassList* list = new ClassList;
    return *list;
}

ClassList::ClassList() = default;

ClassList::~ClassList() { removeAll(); }

void ClassList::removeAll() {
    for (Node* node = first; node;) {
        // Read before the delete, which takes the link away with the node.
        Node* next = node->next;
        delete node;
        node = next;
    }
    // The list can be filled again after this, so add must not find a tail that points to a freed
    // node.
    first = last = nullptr;
    for (Bucket& bucket : buckets) {
        for (Entry* entry = bucket.first; entry;) {
            Entry* next = entry->next;
            delete entry;
            entry = next;
        }
        bucket = Bucket();
    }
    entryCount = 0;
}

// Multiplies by 257 and adds byte by byte, then mixes in the length through a shift. For "ab": 97
// * 257 + 98 = 25027, shifted left by 2 gives 100108, the sum is 125135, and with 100 buckets the
// result is 35. Names of equal length that differ only between the first two and last two bytes
// share a bucket.
std::int32_t ClassList::hashName(const char* key, std::int32_t bucketCount) {
    // 32-bit signed arithmetic with wrap-around, done unsigned so that overflow is defined.
    const auto byte = [key](std::size_t i) {
        // Going through signed char makes the hash the same whether plain char is signed or not:
        // the byte 0xE9 counts as -23.
        return static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(key[i])));
    };
    const std::size_t n = key ? std::strlen(key) : 0;
    std::uint32_t h = 0;
    if (n >= 4) {
        h = ((byte(0) * 257u + byte(1)) * 257u + byte(n - 2)) * 257u + byte(n - 1);
    } else {
        for (std::size_t i = 0; i < n; ++i)
            h = h * 257u + byte(i);
    }
    // The remainder keeps the shift below 32, the width of h, from where on it would be undefined.
    h = (h << (n % 32)) + h;
    // Clearing the top bit keeps the value within the positive signed range; bucketCount must not
    // be zero.
    return static_cast<std::int32_t>((h & 0x7FFFFFFFu) % static_cast<std::uint32_t>(bucketCount));
}

// Appends at the tail in both places and does not look for duplicates. Of two records with the
// same name both are listed, and findByName meets the earlier one first.
void ClassList::add(const ClassDescription& record) {
    Node* node = new Node{&record, nullptr, last};
    (last ? last->next : first) = node;
    last = node;

    // This is the persistent name when there is one, so such a class is not found under its plain
    // class name. The entry keeps the pointer, not a copy, so the text must last as long as the
    // entry.
    const char* key = record.getClassName();
    Bucket& bucket = buckets[hashName(key, kBuckets)];
    Entry* entry = new Entry{key, &record, nullptr, bucket.last};
    (bucket.last ? bucket.last->next : bucket.first) = entry;
    bucket.last = entry;
    ++entryCount;
}

const ClassDescription* ClassList::findByName(const char* name) const {
    if (!name) return nullptr;
    for (const Entry* entry = buckets[hashName(name, kBuckets)].first; entry; entry = entry->next)
        if (std::strcmp(entry->name, name) == 0) return entry->record;
    return nullptr;
}

const ClassDescription* ClassList::findByClassID(const UID& uid) const {
    for (const Node* node = first; node; node = node->next) {
        const UID& id = node->record->getClassID();
        // Without the null check, a search for the null UID would match a record whose class id
        // was left null.
        if (!id.isNull() && id == uid) return node->record;
    }
    return nullptr;
}

// Walks from the first record, so the cost grows with index; an index at or past the end runs out
// of nodes and gives null.
const ClassDescription* ClassList::at(std::int32_t index) const {
    if (index < 0) return nullptr;
    const Node* node = first;
    for (; node && index > 0; --index)
        node = node->next;
    return node ? node->record : nullptr;
}

Object* ClassList::createObject(const char* name) const {
    const ClassDescription* record = findByName(name);
    return record ? record->newObject() : nullptr;
}

Object* ClassList::createObject(const UID& classID) const {
    const ClassDescription* record = findByClassID(classID);
    return record ? record->newObject() : nullptr;
}

} // namespace tz
