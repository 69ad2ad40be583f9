#include "framework/application/components/SharedText.h"

#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/String.h"
#include "platform/base/ThreadAnnotations.h"

#include <atomic>
#include <cstdint>
#include <unordered_map>

namespace tz {

namespace {

/** What identifies a text's buffer: copies of a text share it, and it lives as long as a copy does. */
const void* bufferOf(const String& text) { return text.getText(); }
const void* bufferOf(const MutableCString& text) { return text.str(); }

} // namespace

template <class Text>
struct SharedText<Text>::Record {
    Text text;
    const void* buffer;
    mutable std::atomic<std::int32_t> uses{1};
};

namespace {

/** The records in use by buffer, under one lock; made once and never destroyed (components may go during
    static destruction). The last use of a record goes under the lock, so a record found there is never one
    being deleted. */
template <class Record>
struct RecordTable {
    Mutex lock;
    std::unordered_map<const void*, Record*> records TZ_GUARDED_BY(lock);

    static RecordTable& instance() {
        static auto* table = new RecordTable;
        return *table;
    }
};

template <class Record, class Text>
const Record* acquire(const Text& text) {
    auto& table = RecordTable<Record>::instance();
    const void* buffer = bufferOf(text);
    MutexLock hold(table.lock);
    auto [at, added] = table.records.try_emplace(buffer, nullptr);
    if (!added) {
        at->second->uses.fetch_add(1, std::memory_order_relaxed);
        return at->second;
    }
    at->second = new Record{text, buffer};
    return at->second;
}

template <class Record>
const Record* share(const Record* record) {
    if (record) record->uses.fetch_add(1, std::memory_order_relaxed);
    return record;
}

template <class Record>
void release(const Record* record) {
    if (!record) return;
    std::int32_t uses = record->uses.load(std::memory_order_relaxed);
    while (uses > 1 && !record->uses.compare_exchange_weak(uses, uses - 1, std::memory_order_acq_rel))
        ;
    if (uses > 1) return;
    auto& table = RecordTable<Record>::instance();
    MutexLock hold(table.lock);
    if (record->uses.fetch_sub(1, std::memory_order_acq_rel) != 1) return; // found again meanwhile
    table.records.erase(record->buffer);
    delete record;
}

} // namespace

template <class Text>
SharedText<Text>::SharedText(const SharedText& other) : record(share(other.record)) {}

template <class Text>
SharedText<Text>& SharedText<Text>::operator=(const SharedText& other) {
    const Record* old = record;
    record = share(other.record);
    release(old);
    return *this;
}

template <class Text>
SharedText<Text>::~SharedText() {
    release(record);
}

template <class Text>
const Text& SharedText<Text>::get() const {
    static const auto* empty = new Text; // never destroyed, as the records
    return record ? record->text : *empty;
}

template <class Text>
void SharedText<Text>::set(const Text& text) {
    if (record && bufferOf(text) == record->buffer) return;
    const Record* old = record;
    record = text.isEmpty() ? nullptr : acquire<Record>(text);
    release(old); // after: text may be the old record's
}

template class SharedText<String>;
template class SharedText<MutableCString>;

} // namespace tz
