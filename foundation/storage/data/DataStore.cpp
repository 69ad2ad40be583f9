#include "foundation/storage/data/DataStore.h"

#include "foundation/objects/collections/Iterator.h"
#include "foundation/objects/core/Debug.h"
#include "foundation/objects/core/ScopeGuards.h"
#include "foundation/objects/core/SimpleInterfaceObject.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/data/Condition.h"
#include "platform/system/files/RecordStore.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/system/threads/Thread.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace tz {

// ---- records -------------------------------------------------------------------------------------------

String IDataRecordReader::getText(const char* name) const {
    const Variant value = getValue(name);
    return value.isString() ? value.asString() : String();
}

bool IDataRecordReader::viewBlob(const char*, std::string_view&) const { return false; }

bool IDataRecordReader::getBlob(const char* name, std::string& out) const {
    std::string_view bytes;
    if (!viewBlob(name, bytes)) return false;
    out.assign(bytes);
    return true;
}

void IDataRecordReader::getUrl(const char* name, Url& out) const { out.setUrl(getText(name), IUrl::kDetect); }

DataRecord::DataRecord(const DataRecord& other)
    : Implements(other), storeLink(other.storeLink), rowId(other.rowId) {}

DataRecord::~DataRecord() {
    if (storeLink) storeLink->detach(this);
}

void DataRecord::setStoreLink(IDataStoreLink* link, std::int64_t newRowId) {
    storeLink.assign(link);
    rowId = newRowId;
}

namespace {

const PropertyDefinition dataItemProperties[] = {
    {"url", kTypeString, nullptr, nullptr},   {"title", kTypeString, nullptr, nullptr},
    {"useCount", kTypeInt, nullptr, nullptr}, {"lastUsed", kTypeInt, nullptr, nullptr},
    {"modified", kTypeInt, nullptr, nullptr}, {nullptr, 0, nullptr, nullptr},
};

const PropertyDefinition dataStoreInfoProperties[] = {
    {"key", kTypeString, nullptr, nullptr},
    {"value", kTypeString, nullptr, nullptr},
    {nullptr, 0, nullptr, nullptr},
};

/** Integers as they are, fractions cut toward zero (and held to the range), anything else 0. */
std::int64_t integerOf(const Variant& value) {
    if (value.isInt()) return value.intValue;
    if (!value.isFloat() || std::isnan(value.floatValue)) return 0;
    const double cut = std::trunc(value.floatValue);
    if (cut >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (cut <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(cut);
}

} // namespace

// The record carries Object's factory: a DataItem made by class name is a plain Object. The store makes
// its DataItems with a factory of its own.
constinit ClassDescription DataItem::typeInfo(&Object::typeInfo, &newInstanceOf<Object>, "DataItem");
CLASS_INITIALIZER(DataItem) =
    ClassDescription::Initializer(DataItem::typeInfo).properties(dataItemProperties).registerClass();

DataItem::~DataItem() = default;

bool DataItem::save(IDataRecordWriter& writer) const {
    String text;
    url.getUrl(text, true);
    writer.setText("url", text);
    writer.setValue("title", Variant(title));
    writer.setValue("useCount", Variant(static_cast<std::int64_t>(useCount)));
    writer.setValue("lastUsed", Variant(lastUsed));
    writer.setValue("modified", Variant(modified));
    return true;
}

bool DataItem::load(const IDataRecordReader& reader) {
    reader.getUrl("url", url);
    title = reader.getText("title");
    // The use count keeps the low 32 bits of what was stored.
    useCount = static_cast<std::int32_t>(static_cast<std::uint32_t>(integerOf(reader.getValue("useCount"))));
    lastUsed = integerOf(reader.getValue("lastUsed"));
    modified = integerOf(reader.getValue("modified"));
    return true;
}

DEFINE_CLASS_PERSISTENT(DataStoreInfo, Object, "DataStoreInfo", "StoreInfo");
CLASS_INITIALIZER(DataStoreInfo) = ClassDescription::Initializer(DataStoreInfo::typeInfo)
                                       .properties(dataStoreInfoProperties)
                                       .registerClass();

Object* DataStoreInfo::clone() const { return new DataStoreInfo(*this); }

bool DataStoreInfo::save(IDataRecordWriter& writer) const {
    writer.setValue("key", Variant(key));
    writer.setValue("value", Variant(value));
    return true;
}

bool DataStoreInfo::load(const IDataRecordReader& reader) {
    key = reader.getText("key");
    value = reader.getText("value");
    return true;
}

// ---- between records and the engine ------------------------------------------------------------------

namespace {

// Condition trees may be built from user input; deeper ones are refused rather than walked.
constexpr int kMaxConditionDepth = 64;

bool toRecordValue(const Variant& value, RecordValue& out) {
    switch (value.kind()) {
    case Variant::kEmpty:
        out = RecordValue();
        return true;
    case Variant::kInt:
        out = RecordValue::makeInteger(value.intValue);
        return true;
    case Variant::kFloat:
        out = RecordValue::makeReal(value.floatValue);
        return true;
    case Variant::kString:
        // The converted text is moved in: a record's texts are each converted once and copied no more.
        out = RecordValue();
        out.kind = RecordValue::kText;
        out.bytes = value.asString().toUTF8();
        return true;
    default:
        return false; // objects have no stored form
    }
}

Variant toVariant(const RecordValue& value) {
    Variant result;
    switch (value.kind) {
    case RecordValue::kInteger:
        result.setInt64(value.integer);
        break;
    case RecordValue::kReal:
        result.setDouble(value.real);
        break;
    case RecordValue::kText:
        // Text that is not UTF-8 (a database written elsewhere) reads as the empty text.
        result.setStringShared(String::fromUTF8(value.bytes));
        break;
    default:
        break;
    }
    return result;
}

/** Collects what a record writes. */
class FieldWriter final : public IDataRecordWriter {
public:
    void setValue(const char* name, const Variant& value) override {
        RecordValue converted;
        if (!name || !toRecordValue(value, converted)) {
            problem = std::string("the value of \"") + (name ? name : "") + "\" cannot be stored";
            return;
        }
        put(name, std::move(converted));
    }
    void setText(const char* name, const String& text) override {
        if (!name) {
            problem = "a value without a name";
            return;
        }
        RecordValue value; // the converted text moved in, not copied again
        value.kind = RecordValue::kText;
        value.bytes = text.toUTF8();
        put(name, std::move(value));
    }
    void setBlob(const char* name, const void* data, std::size_t size) override {
        if (!name || (!data && size != 0)) {
            problem = std::string("the blob of \"") + (name ? name : "") + "\" cannot be stored";
            return;
        }
        put(name, RecordValue::makeBlob(std::string_view(static_cast<const char*>(data), size)));
    }

    /** The record's save failed: what it wrote may be incomplete, so none of it is stored. */
    void refuse() {
        if (problem.empty()) problem = "its save failed";
    }

    /** Empty again for the next record, keeping the room the last one took. */
    void clear() {
        fields.clear();
        problem.clear();
    }

    RecordFields fields;
    std::string problem;

private:
    void put(const char* name, RecordValue value) {
        const std::string_view key(name); // measured once: most fields differ in length already
        for (RecordField& field : fields)
            if (field.name == key) {
                field.value = std::move(value);
                return;
            }
        fields.push_back({name, std::move(value)});
    }
};

/** A text made for the record before: when the next one holds the same bytes in its place, it shares the
    String made then rather than decoding them again. A walk reads many records whose kind, maker, folder and
    location prefix repeat from one to the next. */
class CachedText {
public:
    /** The text of UTF-8 bytes (the empty text when they are not UTF-8), as String::fromUTF8 makes it. */
    const String& get(std::string_view bytes) {
        if (!made || this->bytes != bytes) {
            this->bytes.assign(bytes);
            text = String::fromUTF8(bytes);
            made = true;
        }
        return text;
    }

private:
    std::string bytes;
    String text;
    bool made = false;
};

/** What the records of one walk share: a text for each field's place, and the protocol and host of
    locations. */
struct ReadCache {
    std::vector<CachedText> texts;
    CachedText protocol;
    CachedText host;
};

class FieldReader final : public IDataRecordReader {
public:
    FieldReader(const RecordFields& fields, ReadCache& cache) : fields(fields), cache(cache) {}
    Variant getValue(const char* name) const override {
        const RecordField* field = find(name);
        if (field && field->value.kind == RecordValue::kText) {
            Variant result;
            result.setStringShared(textOf(*field));
            return result;
        }
        return field ? toVariant(field->value) : Variant();
    }
    String getText(const char* name) const override {
        const RecordField* field = find(name);
        // Text that is not UTF-8 reads as the empty text, as through getValue.
        return field && field->value.kind == RecordValue::kText ? textOf(*field) : String();
    }
    bool viewBlob(const char* name, std::string_view& out) const override {
        const RecordField* field = find(name);
        if (!field || field->value.kind != RecordValue::kBlob) return false;
        out = field->value.bytes;
        return true;
    }
    void getUrl(const char* name, Url& out) const override {
        const RecordField* field = find(name);
        if (!field || field->value.kind != RecordValue::kText) {
            out.setUrl(String(), IUrl::kDetect);
            return;
        }
        const std::string_view text = field->value.bytes;
        const std::size_t length = text.size();
        // Parameters, and NULs that a decoder may end text at, are left to the location's own parsing.
        if (length == 0 || std::memchr(text.data(), '?', length) || std::memchr(text.data(), '\0', length)) {
            out.setUrl(textOf(*field), IUrl::kDetect);
            return;
        }
        // Split as the location splits its text, from the bytes: protocol and host repeat from row to row.
        const Url::TextParts parts = Url::splitText(text);
        const std::string_view protocol = text.substr(0, parts.protocolEnd);
        const std::string_view host = text.substr(parts.hostStart, parts.hostEnd - parts.hostStart);
        const std::string_view path = text.substr(parts.pathStart, parts.end - parts.pathStart);
        const String& protocolText = cache.protocol.get(protocol);
        const String& hostText = cache.host.get(host);
        const String pathText = String::fromUTF8(path);
        // A part that is not UTF-8 makes the whole text none, which the location reads as empty.
        if ((protocolText.isEmpty() && !protocol.empty()) || (hostText.isEmpty() && !host.empty()) ||
            (pathText.isEmpty() && !path.empty())) {
            out.setUrl(String(), IUrl::kDetect);
            return;
        }
        out.setParts(protocolText, hostText, pathText, IUrl::kDetect);
    }

private:
    const RecordFields& fields;
    ReadCache& cache;

    /** Used at once: the next text may move the cache. */
    const String& textOf(const RecordField& field) const {
        const auto place = static_cast<std::size_t>(&field - fields.data());
        if (place >= cache.texts.size()) cache.texts.resize(place + 1);
        return cache.texts[place].get(field.value.bytes);
    }

    mutable std::size_t next = 0;

    /** Records read their values mostly in the order the engine gives them, so the search starts after
        the field found last. */
    const RecordField* find(const char* name) const {
        if (!name) return nullptr;
        const std::size_t length = std::strlen(name);
        const std::size_t count = fields.size();
        for (std::size_t step = 0; step < count; step++) {
            const std::size_t index = (next + step) % count;
            const std::string& candidate = fields[index].name;
            if (candidate.size() == length && std::memcmp(candidate.data(), name, length) == 0) {
                next = index + 1;
                return &fields[index];
            }
        }
        return nullptr;
    }
};

std::unique_ptr<RecordCondition> toRecordCondition(const Condition& condition, int level,
                                                   std::string& problem) {
    if (level >= kMaxConditionDepth) {
        problem = "the condition is nested too deeply";
        return nullptr;
    }
    const std::int32_t kind = condition.getKind();
    switch (kind) {
    case Condition::kAnd:
    case Condition::kOr: {
        const Condition* first = condition.getFirst();
        const Condition* second = condition.getSecond();
        if (!first || !second) {
            problem = "a combination lacks an operand";
            return nullptr;
        }
        auto left = toRecordCondition(*first, level + 1, problem);
        if (!left) return nullptr;
        auto right = toRecordCondition(*second, level + 1, problem);
        if (!right) return nullptr;
        return RecordCondition::combine(static_cast<RecordCondition::Kind>(kind), std::move(left),
                                        std::move(right));
    }
    case Condition::kEquals:
    case Condition::kDiffers:
    case Condition::kMatches: {
        const char* name = condition.getName();
        RecordValue value;
        if (!name || !*name || !toRecordValue(condition.getValue(), value)) {
            problem = "a comparison without a name or with a value that cannot be compared";
            return nullptr;
        }
        return RecordCondition::compare(static_cast<RecordCondition::Kind>(kind), name, std::move(value));
    }
    default:
        problem = "a condition of an unknown kind";
        return nullptr;
    }
}

RecordProperty::Type toPropertyType(std::uint32_t typeCode) {
    switch (typeCode) {
    case kTypeString:
        return RecordProperty::kText;
    case kTypeInt:
    case kTypeBool:
        return RecordProperty::kInteger;
    default:
        return RecordProperty::kAny;
    }
}

/** The properties of a class and its ancestors, each name once, the class's own first. */
std::vector<RecordProperty> propertiesOf(const ClassDescription& record) {
    std::vector<RecordProperty> result;
    for (const ClassDescription* level = &record; level; level = level->getParent()) {
        const PropertyDefinition* property = level->getProperties();
        for (; property && property->name; ++property) {
            bool seen = false;
            for (const RecordProperty& known : result)
                seen = seen || known.name == property->name;
            if (!seen) result.push_back({property->name, toPropertyType(property->typeCode)});
        }
    }
    return result;
}

/** The store's side of its records; it keeps no pointers to them, so there is nothing to forget. */
class StoreLink final : public SimpleInterfaceObject<IDataStoreLink> {
public:
    void detach(IDataRecord*) override {}
};

/** Walks an engine cursor and makes a record of the queried class from each row. */
class DataStoreIterator final : public Iterator {
public:
    DataStoreIterator(IRecordCursor* cursor, const ClassDescription& record, DataStore::RecordFactory factory,
                      ISyncPrimitive* lock, IDataStoreLink* link)
        : cursor(adoptRef(cursor)), record(record), factory(factory), lock(lock), link(link) {}

    void first() override {}
    void last() override {}
    Object* previous() override { return nullptr; }
    bool done() const override {
        ScopedLock<ISyncPrimitive> guard(*lock);
        return ended || cursor->done();
    }

    Object* next() override {
        ScopedLock<ISyncPrimitive> guard(*lock);
        current.reset();
        if (ended) return nullptr;
        std::int64_t rowId = -1;
        // The same list each row: the engine refills it without growing it again.
        if (!cursor->next(rowId, fields)) return end();
        const ObjectRef<Object> object = adoptRef(factory());
        // A factory that makes something else ends the walk, as the caller asked for this class only.
        if (!object || !object->canCast(record)) return end();
        const ObjectRef<IDataRecord> face = adoptRef(tz::queryInterface<IDataRecord>(object->asUnknown()));
        if (!face) return end();
        (void)face->load(FieldReader(fields, cache)); // a record keeps what it could read; the walk goes on
        face->setStoreLink(link, rowId);
        current = object;
        return current.get();
    }

private:
    ObjectRef<IRecordCursor> cursor;
    const ClassDescription& record;
    DataStore::RecordFactory factory;
    ObjectRef<ISyncPrimitive> lock;
    ObjectRef<IDataStoreLink> link;
    ObjectRef<Object> current;
    RecordFields fields;
    ReadCache cache;
    bool ended = false;

    Object* end() {
        ended = true;
        return nullptr;
    }
};

/** The objects of a list, so the list can change while they are worked through. */
std::vector<DataRecord*> itemsOf(const ObjectList& list) {
    std::vector<DataRecord*> items;
    for (Object* object : list)
        items.push_back(static_cast<DataRecord*>(object));
    return items;
}

} // namespace

// ---- the store ---------------------------------------------------------------------------------------

DEFINE_CLASS_ABSTRACT(DataStore, Object, "DataStore");
CLASS_INITIALIZER(DataStore) = ClassDescription::Initializer(DataStore::typeInfo).done();

DataStore::DataStore(const Url& location) : location(location), lock(adoptRef(ZorvCreateSyncPrimitive())) {
    link = makeRef<StoreLink>();
    classes.push_back({&DataStoreInfo::typeInfo, DataStoreInfo::typeInfo.getFactory()});
    classes.push_back({&DataItem::typeInfo, &newInstanceOf<DataItem>});
    indexes.push_back({&DataItem::typeInfo, "url"});
}

DataStore::~DataStore() {
    ScopedLock<ISyncPrimitive> guard(*lock);
    const std::int32_t pending = countPending();
    if (pending > 0 && !commit(true))
        debugWarning("Data store: %d changes could not be written and are lost.\n", countPending());
    if (backend) backend->close();
    backend.reset();
}

bool DataStore::setLocation(const Url& newLocation) {
    ScopedLock<ISyncPrimitive> guard(*lock);
    if (backend) return false;
    if (!location.isEqual(newLocation, true)) openedBefore = false;
    location = newLocation;
    return true;
}

const DataStore::RecordClass* DataStore::findClass(const ClassDescription& record) const {
    for (const RecordClass& entry : classes)
        if (entry.record == &record) return &entry;
    return nullptr;
}

bool DataStore::registerRecordClass(const ClassDescription& record, RecordFactory factory) {
    ScopedLock<ISyncPrimitive> guard(*lock);
    if (!factory) factory = record.getFactory();
    if (!factory) {
        debugWarning("Data store: the class \"%s\" cannot be made, so it cannot be kept.\n",
                     record.getName());
        return false;
    }
    for (RecordClass& entry : classes)
        if (entry.record == &record) {
            entry.factory = factory;
            return true;
        }
    classes.push_back({&record, factory});
    return backend ? registerWithBackend(classes.back()) : true;
}

bool DataStore::registerWithBackend(const RecordClass& entry) {
    if (backend->registerClass(entry.record->getClassName(), propertiesOf(*entry.record),
                               IRecordStore::kCreateTable | IRecordStore::kAddColumns))
        return true;
    debugWarning("Data store: cannot keep records of \"%s\": %s\n", entry.record->getClassName(),
                 backend->getLastError().c_str());
    return false;
}

bool DataStore::addIndex(const ClassDescription& record, const char* property) {
    ScopedLock<ISyncPrimitive> guard(*lock);
    if (!property || !findClass(record)) {
        debugWarning("Data store: records of \"%s\" are not kept here, so they are not indexed.\n",
                     record.getName());
        return false;
    }
    for (const RecordIndex& entry : indexes)
        if (entry.record == &record && entry.property == property) return true;
    indexes.push_back({&record, property});
    if (backend) indexInBackend(indexes.back());
    return true;
}

bool DataStore::indexInBackend(const RecordIndex& entry) {
    if (backend->addIndex(entry.record->getClassName(), entry.property.c_str(), IRecordStore::kIndex))
        return true;
    debugWarning("Data store: cannot index \"%s\" of \"%s\": %s\n", entry.property.c_str(),
                 entry.record->getClassName(), backend->getLastError().c_str());
    return false;
}

IRecordStore* DataStore::getBackend() {
    ScopedLock<ISyncPrimitive> guard(*lock);
    if (backend) return backend;

    void* made = nullptr;
    if (ZorvGetPlugInManager().createInstance(IRecordStore::cid, IRecordStore::iid, &made) != kResultOk ||
        !made) {
        debugWarning("Data store: no database engine could be made.\n");
        return nullptr;
    }
    ObjectRef<IRecordStore> engine = adoptRef(static_cast<IRecordStore*>(made));

    std::string path;
    if (location.getProtocol() == Url::kMemoryProtocol) {
        path = IRecordStore::kInMemory;
    } else if (location.getProtocol() == Url::kFileProtocol) {
        char buffer[4096];
        if (location.toPosixPath(buffer, sizeof(buffer))) path = buffer;
    }
    // Once the database was opened, a missing file was deleted or moved behind the store's back: making a
    // new empty one would hide that its records are gone, and take changes meant for the lost ones.
    const IRecordStore::OpenMode mode =
        openedBefore ? IRecordStore::kOpenExisting : IRecordStore::kOpenOrMake;
    std::error_code error;
    const bool newFile =
        !path.empty() && path != IRecordStore::kInMemory && !std::filesystem::exists(path, error) && !error;
    if (path.empty() || !engine->open(path.c_str(), mode)) {
        String where;
        location.getUrl(where);
        debugWarning("Data store: cannot open the database at \"%s\": %s%s\n", where.toUTF8().c_str(),
                     path.empty() ? "not a file or memory location with a usable path"
                                  : engine->getLastError().c_str(),
                     openedBefore ? " (it was opened before, so it is not made again)" : "");
        return nullptr;
    }

    backend = engine;
    openedBefore = true;
    // A new file gets its tables and indexes in one transaction: made one by one, each waited for the
    // disk. No other connection can hold the new file, so taking its write lock keeps no one waiting.
    const bool together = newFile && backend->beginTransaction();
    for (const RecordClass& entry : classes)
        registerWithBackend(entry);
    for (const RecordIndex& entry : indexes)
        indexInBackend(entry);
    if (together && !backend->endTransaction()) {
        // Nothing of the schema was kept, though the engine counts it as made: the next call opens the
        // file afresh and makes it again; nothing was stored that could have been lost.
        debugWarning("Data store: cannot make the tables of the new database: %s\n",
                     backend->getLastError().c_str());
        backend->close();
        backend.reset();
        openedBefore = false;
        return nullptr;
    }
    return backend;
}

bool DataStore::open() { return getBackend() != nullptr; }

bool DataStore::close() {
    ScopedLock<ISyncPrimitive> guard(*lock);
    const bool written = commit(true);
    if (backend) backend->close();
    backend.reset();
    return written;
}

std::int32_t DataStore::countPending() const {
    ScopedLock<ISyncPrimitive> guard(*lock);
    return pendingInserts.count() + pendingUpdates.count() + pendingRemovals.count();
}

bool DataStore::PendingList::add(DataRecord* record) {
    ObjectRef<DataRecord> held(record);
    if (!records.add(held)) return false;
    index.insert(record);
    held.detach(); // the list keeps the reference
    return true;
}

void DataStore::PendingList::drop(DataRecord* record) {
    if (index.erase(record) == 0) return;
    // Written records leave from the front, in the order they were queued: the search ends at once.
    if (records.remove(record)) record->release(); // the reference the owning list hands back
}

bool DataStore::holds(DataRecord* record) const {
    return record->getStoreLink() == link.get() || pendingInserts.contains(record);
}

bool DataStore::enqueue(PendingList& list, DataRecord* record) {
    if (list.contains(record)) return true; // one write takes the record's latest state
    return list.add(record);
}

bool DataStore::addItem(DataRecord* record) {
    if (!record) return false;
    ScopedLock<ISyncPrimitive> guard(*lock);
    if (!findClass(record->getTypeInfo())) {
        debugWarning("Data store: records of \"%s\" are not kept here.\n", record->getTypeInfo().getName());
        return false;
    }
    if (record->getStoreLink()) {
        debugWarning("Data store: the record is stored already.\n");
        return false;
    }
    return enqueue(pendingInserts, record);
}

bool DataStore::updateItem(DataRecord* record) {
    if (!record) return false;
    ScopedLock<ISyncPrimitive> guard(*lock);
    if (!holds(record)) {
        debugWarning("Data store: cannot update a record this store does not hold.\n");
        return false;
    }
    return enqueue(pendingUpdates, record);
}

bool DataStore::removeItem(DataRecord* record) {
    if (!record) return false;
    ScopedLock<ISyncPrimitive> guard(*lock);
    if (!holds(record)) {
        debugWarning("Data store: cannot remove a record this store does not hold.\n");
        return false;
    }
    return enqueue(pendingRemovals, record);
}

bool DataStore::commit(bool force) {
    ScopedLock<ISyncPrimitive> guard(*lock);
    const std::int32_t pending = countPending();
    if (pending == 0) return true;
    if (!force && pending < batchSize) return true;
    if (!getBackend()) {
        debugWarning("Data store: %d changes wait, as there is no database.\n", pending);
        return false;
    }
    return writePending();
}

bool DataStore::writePending() {
    if (!backend->beginTransaction()) {
        debugWarning("Data store: cannot begin writing: %s\n", backend->getLastError().c_str());
        return false;
    }

    struct Removed {
        DataRecord* record;
        std::int64_t rowId;
    };
    std::vector<DataRecord*> inserted, updated;
    std::vector<Removed> removed;
    std::int32_t failures = 0;
    auto report = [&](const char* action, DataRecord* record, const std::string& reason) {
        ++failures;
        debugWarning("Data store: cannot %s a \"%s\" record: %s\n", action,
                     record->getTypeInfo().getClassName(), reason.c_str());
    };

    FieldWriter writer; // one for all records: a batch of a thousand would grow a thousand lists
    for (DataRecord* record : itemsOf(pendingInserts.records)) {
        writer.clear();
        if (!record->save(writer)) writer.refuse();
        std::int64_t rowId = -1;
        if (!writer.problem.empty())
            report("insert", record, writer.problem);
        else if (!backend->insert(record->getTypeInfo().getClassName(), writer.fields, rowId))
            report("insert", record, backend->getLastError());
        else {
            record->setStoreLink(link, rowId);
            inserted.push_back(record);
        }
    }
    for (DataRecord* record : itemsOf(pendingUpdates.records)) {
        if (record->getStoreLink() != link.get()) {
            report("update", record, "it was not written");
            continue;
        }
        writer.clear();
        if (!record->save(writer)) writer.refuse();
        if (!writer.problem.empty())
            report("update", record, writer.problem);
        else if (!backend->update(record->getTypeInfo().getClassName(), record->getRowID(), writer.fields))
            report("update", record, backend->getLastError());
        else
            updated.push_back(record);
    }
    for (DataRecord* record : itemsOf(pendingRemovals.records)) {
        const std::int64_t rowId = record->getRowID();
        if (record->getStoreLink() != link.get())
            report("remove", record, "it was not written");
        else if (!backend->remove(record->getTypeInfo().getClassName(), rowId))
            report("remove", record, backend->getLastError());
        else {
            record->setStoreLink(nullptr, -1);
            removed.push_back({record, rowId});
        }
    }

    if (!backend->endTransaction()) {
        // Nothing of the batch was written: the records are as they were, and all of them still wait.
        debugWarning("Data store: writing %d changes failed: %s\n", countPending(),
                     backend->getLastError().c_str());
        for (const Removed& entry : removed)
            entry.record->setStoreLink(link, entry.rowId);
        for (DataRecord* record : inserted) // last: a record inserted and removed in the batch is not stored
            record->setStoreLink(nullptr, -1);
        return false;
    }
    for (DataRecord* record : inserted)
        pendingInserts.drop(record);
    for (DataRecord* record : updated)
        pendingUpdates.drop(record);
    for (const Removed& entry : removed)
        pendingRemovals.drop(entry.record);
    return failures == 0;
}

Iterator* DataStore::query(const ClassDescription& record, Condition* condition) {
    ScopedLock<ISyncPrimitive> guard(*lock);
    IRecordStore* engine = getBackend();
    if (!engine) return nullptr;
    const RecordClass* entry = findClass(record);
    if (!entry) {
        debugWarning("Data store: records of \"%s\" are not kept here.\n", record.getName());
        return nullptr;
    }
    std::unique_ptr<RecordCondition> converted;
    if (condition) {
        std::string problem;
        converted = toRecordCondition(*condition, 0, problem);
        if (!converted) {
            debugWarning("Data store: cannot search: %s\n", problem.c_str());
            return nullptr;
        }
    }
    IRecordCursor* cursor = engine->query(record.getClassName(), converted.get());
    if (!cursor) {
        debugWarning("Data store: cannot search: %s\n", engine->getLastError().c_str());
        return nullptr;
    }
    return new DataStoreIterator(cursor, record, entry->factory, lock, link);
}

bool DataStore::queryProperties(const ClassDescription& record, Condition* condition,
                                const std::vector<std::string>& properties,
                                const std::function<bool(const IDataRecordReader&)>& visit) {
    ScopedLock<ISyncPrimitive> guard(*lock);
    IRecordStore* engine = getBackend();
    if (!engine) return false;
    if (!findClass(record)) {
        debugWarning("Data store: records of \"%s\" are not kept here.\n", record.getName());
        return false;
    }
    std::unique_ptr<RecordCondition> converted;
    if (condition) {
        std::string problem;
        converted = toRecordCondition(*condition, 0, problem);
        if (!converted) {
            debugWarning("Data store: cannot search: %s\n", problem.c_str());
            return false;
        }
    }
    const ObjectRef<IRecordCursor> cursor =
        adoptRef(engine->queryProperties(record.getClassName(), converted.get(), properties));
    if (!cursor) {
        debugWarning("Data store: cannot search: %s\n", engine->getLastError().c_str());
        return false;
    }
    RecordFields fields;
    ReadCache cache;
    std::int64_t rowId = -1;
    while (cursor->next(rowId, fields))
        if (!visit(FieldReader(fields, cache))) break;
    return true;
}

} // namespace tz
