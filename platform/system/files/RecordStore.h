// The data-store engine's face: records of registered classes spoken to in plain values (UTF-8 text,
// integers, doubles, blobs, row ids), made through the plug-in manager by IRecordStore::cid.
#pragma once

#include "platform/base/Unknown.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tz {

/** One stored value. */
struct RecordValue {
    enum Kind : std::uint8_t { kNull, kInteger, kReal, kText, kBlob };

    Kind kind = kNull;
    std::int64_t integer = 0;
    double real = 0.0;
    std::string bytes; // UTF-8 text or the blob's bytes

    static RecordValue makeInteger(std::int64_t value);
    static RecordValue makeReal(double value);
    static RecordValue makeText(std::string_view utf8);
    static RecordValue makeBlob(std::string_view data);

    bool operator==(const RecordValue& other) const = default;
};

/** A named value of a record. */
struct RecordField {
    std::string name;
    RecordValue value;
};
using RecordFields = std::vector<RecordField>;

/** A property that a record class declares; only declared properties are stored, read and queried. */
struct RecordProperty {
    enum Type : std::uint8_t { kAny, kInteger, kReal, kText, kBlob };
    std::string name;
    Type type = kAny;
};

/** A query condition: a combination of two conditions, or a comparison of a property with a value. */
struct RecordCondition {
    /** The data store's conditions (Condition::Kind) take their numbers from here, so a kind reaches the
        engine as it stands. */
    enum Kind : std::int32_t {
        kAnd = 0,
        kOr = 1,
        kEquals = 3,  // the property equals the value (a missing value equals the null value)
        kDiffers = 4, // the property does not equal the value
        kMatches = 9  // the property's text matches the value's text: "%" stands for any run of characters,
                      // every other character stands for itself; letters compare without regard to case
                      // in the ASCII range
    };

    Kind kind = kAnd;
    std::unique_ptr<RecordCondition> first;
    std::unique_ptr<RecordCondition> second;
    std::string property;
    RecordValue value;

    static std::unique_ptr<RecordCondition> combine(Kind kind, std::unique_ptr<RecordCondition> first,
                                                    std::unique_ptr<RecordCondition> second);
    static std::unique_ptr<RecordCondition> compare(Kind kind, std::string property, RecordValue value);
};

/** Walks the records a query found, in the order they were inserted. The first record is fetched when the
    cursor is made, so the end test needs no database access. */
class IRecordCursor : public IUnknown {
public:
    static constexpr UID iid{0x5C0E3A71, 0x2B9D, 0x4E86, 0xA1, 0x4F, 0x7D, 0x20, 0x93, 0xC6, 0x1E, 0x58};

    virtual bool done() const = 0;
    /** The record at the position (its row id and its declared properties that are not null), then moves
        on; false at the end. A database error ends the walk (see IRecordStore::getLastError). */
    virtual bool next(std::int64_t& rowId, RecordFields& fields) = 0;

protected:
    ~IRecordCursor() = default;
};

/** The engine of a data store. Every class and property name is checked against the registered classes
    before it reaches a statement, and every value is bound as a parameter. Writes outside a transaction
    each run in one of their own. Each operation is atomic; callers that use one store from several
    threads hold a lock of their own around transactions. Failures answer false or null and leave a
    text in getLastError. */
class IRecordStore : public IUnknown {
public:
    static constexpr UID iid{0xFF804C0C, 0x5178, 0x4732, 0x86, 0x2E, 0xD7, 0x79, 0x89, 0x68, 0x06, 0xDE};
    /** The class the plug-in manager makes for this interface. */
    static constexpr UID cid{0x0FEE2CD6, 0xB229, 0x47A5, 0xA5, 0x45, 0xBB, 0x07, 0xC8, 0xA6, 0x5A, 0x60};

    /** The path that opens a private database in memory. */
    static constexpr const char* kInMemory = ":memory:";

    enum RegisterMode : std::int32_t {
        kCreateTable = 1, // make the class's table when the database lacks it
        kAddColumns = 2   // add declared properties that an existing table lacks
    };
    enum IndexFlags : std::int32_t {
        kIndex = 1,      // an index for lookups by the property
        kIndexUnique = 2 // no two records may share the property's value
    };

    enum OpenMode : std::int32_t {
        kOpenOrMake = 0,  // make the database file when it is missing
        kOpenExisting = 1 // refuse a missing file (kInMemory always opens a new private database)
    };

    /** Opens the database file at an absolute POSIX path, or kInMemory. A file that is not a database is
        refused and left untouched. False when already open. */
    [[nodiscard]] virtual bool open(const char* path, OpenMode mode) = 0;
    /** Opens the database, making the file when it is missing. */
    [[nodiscard]] bool open(const char* path) { return open(path, kOpenOrMake); }
    /** Ends an open transaction without writing it, ends every cursor and closes the database. */
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    /** Declares a class (a letter, then letters, digits and "_"; at most 64 characters) with its
        properties (names alike; distinct without regard to case). A class registered again takes the new
        list. An existing table must have every declared property unless mode has kAddColumns. */
    [[nodiscard]] virtual bool registerClass(const char* className,
                                             const std::vector<RecordProperty>& properties,
                                             std::int32_t mode) = 0;
    [[nodiscard]] virtual bool addIndex(const char* className, const char* property, std::int32_t flags) = 0;

    /** Transactions nest; the outermost end writes everything. Writes fail while the open database file
        is gone (deleted or moved away), so nothing is written where no file will keep it. */
    [[nodiscard]] virtual bool beginTransaction() = 0;
    /** False when the write failed; the whole transaction is then undone. */
    [[nodiscard]] virtual bool endTransaction() = 0;
    /** Undoes the whole transaction, however deeply nested. */
    [[nodiscard]] virtual bool cancelTransaction() = 0;

    /** Stores a new record; fields name declared properties, the others stay null. */
    [[nodiscard]] virtual bool insert(const char* className, const RecordFields& fields,
                                      std::int64_t& rowId) = 0;
    /** Changes the given fields of a stored record; false when no record has rowId. */
    [[nodiscard]] virtual bool update(const char* className, std::int64_t rowId,
                                      const RecordFields& fields) = 0;
    /** False when no record has rowId. */
    [[nodiscard]] virtual bool remove(const char* className, std::int64_t rowId) = 0;

    /** A new cursor over the records of the class that meet the condition (null: all); null on failure. */
    [[nodiscard]] virtual IRecordCursor* query(const char* className, const RecordCondition* condition) = 0;
    /** As query, with only the named properties read (each declared by the class; null when one is not):
        a walk that needs a few values does not read whole records. */
    [[nodiscard]] virtual IRecordCursor* queryProperties(const char* className,
                                                         const RecordCondition* condition,
                                                         const std::vector<std::string>& properties) = 0;
    /** The statement and the bound values that query would use, for diagnostics and tests. */
    virtual bool explainQuery(const char* className, const RecordCondition* condition, std::string& statement,
                              std::vector<RecordValue>& values) = 0;

    /** What the last failed operation found wrong (empty after a success). */
    virtual std::string getLastError() const = 0;

protected:
    ~IRecordStore() = default;
};

} // namespace tz
