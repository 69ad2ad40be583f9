// DataStore and its records: DataItem (a usage record of a location) and DataStoreInfo (a key and a value)
// kept by the database engine at a location, written in batches and searched with Condition trees.
#pragma once

#include "foundation/objects/collections/ObjectList.h"
#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/String.h"
#include "foundation/storage/url/Url.h"
#include "platform/base/ObjectRef.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tz {

class Condition;
class IDataRecord;
class IRecordStore;
class ISyncPrimitive;
class Iterator;
class Variant;

/** The store's side of a stored record; the record tells it when it goes. */
class IDataStoreLink : public IUnknown {
public:
    static constexpr UID iid{0x7B61D0E2, 0x3C4A, 0x4F19, 0x9E, 0x52, 0x18, 0xA6, 0x0D, 0x7C, 0x33, 0xB4};
    virtual void detach(IDataRecord* record) = 0;

protected:
    ~IDataStoreLink() = default;
};

/** Receives a record's persistent values when it is written. */
class IDataRecordWriter {
public:
    virtual void setValue(const char* name, const Variant& value) = 0;
    virtual void setText(const char* name, const String& text) = 0;
    /** Bytes kept as they are (a blob); size 0 keeps an empty blob. */
    virtual void setBlob(const char* name, const void* data, std::size_t size) = 0;

protected:
    ~IDataRecordWriter() = default;
};

/** Hands a stored record's values back when it is read. */
class IDataRecordReader {
public:
    /** The named value; an empty one when the record has none. */
    virtual Variant getValue(const char* name) const = 0;
    /** The named value when it is text, else the empty text. Readers that hold the stored text give it
        without going through a Variant. */
    virtual String getText(const char* name) const;
    /** The named value's bytes when it is a blob: out sees them while the reader holds the record (its
        load); false, out untouched, for any other value or none. The default reader holds no blobs. */
    virtual bool viewBlob(const char* name, std::string_view& out) const;
    /** As viewBlob, the bytes copied (out replaced). */
    bool getBlob(const char* name, std::string& out) const;
    /** The named value as a location (Url::setUrl with kDetect; any value but text: the empty one). Readers
        of many records may share the parts that equal those of the location read before. */
    virtual void getUrl(const char* name, Url& out) const;

protected:
    ~IDataRecordReader() = default;
};

/** The face of an object that a data store can keep. */
class IDataRecord : public IUnknown {
public:
    static constexpr UID iid{0x2D15EF42, 0x2452, 0x43D6, 0xAF, 0xFB, 0x24, 0xED, 0xD8, 0x9B, 0x35, 0x89};

    /** Set by the store when it writes or reads the record; a null link and -1 when it no longer holds it. */
    virtual void setStoreLink(IDataStoreLink* link, std::int64_t rowId) = 0;
    virtual IDataStoreLink* getStoreLink() const = 0;
    virtual std::int64_t getRowID() const = 0;
    /** Writes the record's persistent values. */
    [[nodiscard]] virtual bool save(IDataRecordWriter& writer) const = 0;
    /** Reads them back. */
    [[nodiscard]] virtual bool load(const IDataRecordReader& reader) = 0;

protected:
    ~IDataRecord() = default;
};

/** The common base of stored records (it reports Object's class record). The record holds a counted
    reference to its store link, so a record that outlives its store never points at freed memory. */
class DataRecord : public Implements<Object, IDataRecord> {
public:
    DataRecord() = default;
    /** Copies the store link and the row id. */
    DataRecord(const DataRecord& other);
    DataRecord& operator=(const DataRecord&) = delete;
    /** Tells the store link, after the fields of the classes above have gone. */
    ~DataRecord() override;

    using IDataRecord::load;
    using IDataRecord::save;
    using Object::load;
    using Object::save;

    void setStoreLink(IDataStoreLink* link, std::int64_t rowId) override;
    IDataStoreLink* getStoreLink() const override { return storeLink.get(); }
    std::int64_t getRowID() const override { return rowId; }

private:
    ObjectRef<IDataStoreLink> storeLink;
    std::int64_t rowId = -1;
};

/** How often and when a location was used. */
class DataItem : public DataRecord {
    DECLARE_CLASS(DataItem, DataRecord)
public:
    DataItem() = default;
    /** Copies every field, the store link and the row id included. */
    DataItem(const DataItem& other) = default;
    ~DataItem() override;

    using DataRecord::load;
    using DataRecord::save;
    /** "url" (text with its parameters), "title", "useCount", "lastUsed" and "modified". */
    [[nodiscard]] bool save(IDataRecordWriter& writer) const override;
    /** Numbers that are missing or not numbers read as 0; fractions are cut toward zero. */
    [[nodiscard]] bool load(const IDataRecordReader& reader) override;

    const Url& getUrl() const { return url; }
    void setUrl(const Url& value) { url = value; }
    const String& getTitle() const { return title; }
    void setTitle(const String& value) { title = value; }
    std::int32_t getUseCount() const { return useCount; }
    void setUseCount(std::int32_t value) { useCount = value; }
    std::int64_t getLastUsed() const { return lastUsed; }
    void setLastUsed(std::int64_t value) { lastUsed = value; }
    std::int64_t getModified() const { return modified; }
    void setModified(std::int64_t value) { modified = value; }

protected:
    Url url;
    String title;
    std::int32_t useCount = 0;
    std::int64_t lastUsed = 0;
    std::int64_t modified = 0;
};

/** A key and a value describing the store itself (stored as "StoreInfo"). */
class DataStoreInfo : public DataRecord {
    DECLARE_CLASS(DataStoreInfo, DataRecord)
public:
    DataStoreInfo() = default;
    DataStoreInfo(const String& key, const String& value) : key(key), value(value) {}
    DataStoreInfo(const DataStoreInfo& other) = default;

    /** Copies the store link, the row id, the key and the value. */
    Object* clone() const override;

    using DataRecord::load;
    using DataRecord::save;
    [[nodiscard]] bool save(IDataRecordWriter& writer) const override;
    [[nodiscard]] bool load(const IDataRecordReader& reader) override;

    const String& getKey() const { return key; }
    void setKey(const String& text) { key = text; }
    const String& getValue() const { return value; }
    void setValue(const String& text) { value = text; }

private:
    String key;
    String value;
};

/** Keeps records in the database at its location, through an engine made on first use.

    Changes wait in three lists and are written in one transaction once a batch of them is pending, when
    a commit is forced, and when the store is closed or destroyed. A change that cannot be written is
    reported (a warning, and commit answers false) and stays pending for the next commit. Queries see what
    has been written. A "file" location names the database file, made when missing at the store's first
    open only: a file that goes away later is not made again, so no empty database silently takes the
    place of one that held records (its changes wait and are reported). A "memory" location names a
    private database that lives as long as the engine. One re-entrant lock guards the engine and the lists,
    so a store may be used from several threads. */
class DataStore : public Object {
    DECLARE_CLASS(DataStore, Object)
public:
    /** The batch unless the kind of store sets another. */
    static constexpr std::int32_t kBatchSize = 200;
    /** Makes an empty record of a class for the store to read into. */
    using RecordFactory = Object* (*)();

    explicit DataStore(const Url& location = Url());
    DataStore(const DataStore&) = delete;
    DataStore& operator=(const DataStore&) = delete;
    /** Writes what is pending, then closes the engine. */
    ~DataStore() override;

    const Url& getLocation() const { return location; }
    /** False once the engine has been made. A new location may be made when missing. */
    bool setLocation(const Url& newLocation);

    /** Lets the store keep records of the class (DataItem and DataStoreInfo are always allowed). The
        factory defaults to the class record's; the class's properties, its ancestors' included, are the
        names it stores. */
    bool registerRecordClass(const ClassDescription& record, RecordFactory factory = nullptr);
    /** Asks for an index on a declared property of a kept class, for the queries that select by it: made
        when missing each time the database is opened (an existing file gains it). An index that cannot be
        made is warned about; queries answer the same without it. False for a class not kept here. */
    bool addIndex(const ClassDescription& record, const char* property);

    /** The engine (not retained), made and opened on first use; null, with a warning, when it cannot be
        made or the database cannot be opened (it is tried again at the next call). */
    IRecordStore* getBackend();
    /** Makes the engine now; false when it cannot be had. */
    [[nodiscard]] bool open();
    /** Writes what is pending and closes the engine; false when something could not be written. */
    [[nodiscard]] bool close();

    /** Each takes a reference to the record and queues it. False, with a warning, for a record of a class
        the store does not keep, and for updates and removals of records it does not hold. */
    [[nodiscard]] bool addItem(DataRecord* record);
    [[nodiscard]] bool updateItem(DataRecord* record);
    [[nodiscard]] bool removeItem(DataRecord* record);

    /** Writes the pending changes once there is a batch of them, or any at all when forced. True when
        nothing failed (waiting below the threshold included). */
    [[nodiscard]] bool commit(bool force = false);

    /** A new iterator (the caller's) over the stored records of the class that meet the condition (null:
        all), in the order they were written; null, with a warning, when there is no engine or the class or
        condition cannot be searched. Each record it answers lives at least until the next step; its next()
        answers null only once the walk ended. */
    [[nodiscard]] Iterator* query(const ClassDescription& record, Condition* condition = nullptr);
    /** Hands visit the named properties (declared by the class) of each stored record of the class that
        meets the condition, in the order they were written, until it answers false: for a walk that needs
        a few values of many records. False, with a warning, when the query cannot be made. */
    [[nodiscard]] bool queryProperties(const ClassDescription& record, Condition* condition,
                                       const std::vector<std::string>& properties,
                                       const std::function<bool(const IDataRecordReader&)>& visit);

    /** Inserts, updates and removals waiting to be written. */
    std::int32_t countPending() const;
    std::int32_t getBatchSize() const { return batchSize; }

protected:
    /** For a kind of store whose changes are cheaper to lose than to write often. At least 1. */
    void setBatchSize(std::int32_t size) { batchSize = size < 1 ? 1 : size; }

private:
    struct RecordClass {
        const ClassDescription* record;
        RecordFactory factory;
    };
    struct RecordIndex {
        const ClassDescription* record;
        std::string property;
    };

    /** Records waiting for one kind of write, in order, each once. The index finds a record in constant
        time however many wait, so queueing stays linear in the number of changes between commits. */
    struct PendingList {
        ObjectList records; // owns a reference to each
        std::unordered_set<const DataRecord*> index;

        PendingList() { records.setOwnsItems(true); }
        bool contains(const DataRecord* record) const { return index.count(record) != 0; }
        /** From the index: the list would walk every node, and a commit below the batch asks each time. */
        std::int32_t count() const { return static_cast<std::int32_t>(index.size()); }
        /** Retains and appends the record; false when it cannot be taken. */
        bool add(DataRecord* record);
        /** Takes the record out and releases it. */
        void drop(DataRecord* record);
    };

    Url location;
    ObjectRef<IRecordStore> backend;
    PendingList pendingInserts;
    PendingList pendingUpdates;
    PendingList pendingRemovals;
    ObjectRef<ISyncPrimitive> lock;
    ObjectRef<IDataStoreLink> link;
    std::vector<RecordClass> classes;
    std::vector<RecordIndex> indexes;
    std::int32_t batchSize = kBatchSize;
    bool openedBefore = false; // the database at location was opened once, so it must not be made again

    const RecordClass* findClass(const ClassDescription& record) const;
    bool registerWithBackend(const RecordClass& entry);
    bool indexInBackend(const RecordIndex& entry);
    bool holds(DataRecord* record) const;
    bool enqueue(PendingList& list, DataRecord* record);
    [[nodiscard]] bool writePending();
};

} // namespace tz
