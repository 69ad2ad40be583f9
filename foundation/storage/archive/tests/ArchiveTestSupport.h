// Shared helpers of the binary and JSON archive tests: a small persistent class, byte and text views of
// streams, and a text form of attribute trees so that two trees compare as texts.
#pragma once

#include "foundation/objects/attributes/AttributeQueue.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/String.h"
#include "foundation/storage/archive/Archive.h"
#include "foundation/storage/archive/MemoryStream.h"
#include "platform/system/core/testing/StreamTesting.h"

#include <cstdint>
#include <string>

namespace tz::archivetest {

/** A name and a level; a record holding "refuse" is rejected on load, and failSave makes save fail. */
class ArchiveTestItem : public Object {
    DECLARE_CLASS(ArchiveTestItem, Object)
public:
    ArchiveTestItem() = default;
    ArchiveTestItem(const char* name, std::int64_t level) : name(name), level(level) {}

    String name;
    std::int64_t level = 0;
    bool failSave = false;

    bool save(const Storage& storage) const override;
    bool load(const Storage& storage) override;
};

using test::bytesOf;

/** A memory stream holding bytes, positioned at the start. */
inline void fill(MemoryStream& stream, const std::string& bytes) {
    if (!bytes.empty()) stream.write(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    stream.seek(0, IStream::kSeekSet);
}

/** Values as "i5", "f2.5", "'text'", "empty", "null"; lists as {a=... b=...}, queues as [...], other
    objects as their class name followed by their saved state. */
std::string describe(const Variant& value);
std::string describe(const Attributes& list);

/** Stores a new object under name, handing over the caller's reference. */
// Values no document format can hold, for the tables of failing saves.
/** Adds an item whose save refuses. */
void addRefusingItem(Attributes& list);
/** Adds a text holding an unpaired surrogate. */
void addUnpairedSurrogate(Attributes& list);
/** Makes the list hold itself. */
void addItself(Attributes& list);

void put(Attributes& list, const char* name, Object* object);
/** Adds a new object to the queue under name, handing over the caller's reference. */
void queue(Attributes& list, const char* name, Object* object);

} // namespace tz::archivetest
