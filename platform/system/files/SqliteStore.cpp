// The data-store engine on SQLite. Names never come from outside the registered schema: a class or
// property name is checked against it and only then quoted into a statement; values are always bound.
#include "platform/system/files/SqliteStore.h"

#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/ThreadAnnotations.h"
#include "platform/system/plugins/PlugInManager.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <utility>

namespace tz {

RecordValue RecordValue::makeInteger(std::int64_t value) {
    RecordValue result;
    result.kind = kInteger;
    result.integer = value;
    return result;
}

RecordValue RecordValue::makeReal(double value) {
    RecordValue result;
    result.kind = kReal;
    result.real = value;
    return result;
}

RecordValue RecordValue::makeText(std::string_view utf8) {
    RecordValue result;
    result.kind = kText;
    result.bytes.assign(utf8);
    return result;
}

RecordValue RecordValue::makeBlob(std::string_view data) {
    RecordValue result;
    result.kind = kBlob;
    result.bytes.assign(data);
    return result;
}

std::unique_ptr<RecordCondition> RecordCondition::combine(Kind kind, std::unique_ptr<RecordCondition> first,
                                                          std::unique_ptr<RecordCondition> second) {
    auto node = std::make_unique<RecordCondition>();
    node->kind = kind;
    node->first = std::move(first);
    node->second = std::move(second);
    return node;
}

std::unique_ptr<RecordCondition> RecordCondition::compare(Kind kind, std::string property,
                                                          RecordValue value) {
    auto node = std::make_unique<RecordCondition>();
    node->kind = kind;
    node->property = std::move(property);
    node->value = std::move(value);
    return node;
}

namespace {

constexpr std::size_t kMaxNameLength = 64;
// Condition trees come from callers that may build them from user input: bound their size so that
// neither the recursion here nor SQLite's parser can be driven too deep.
constexpr int kMaxConditionDepth = 64;
constexpr int kMaxComparisons = 256;
// The longest "matches" pattern; long patterns with many wildcards are slow to compare.
constexpr int kMaxPatternLength = 1000;
// The key column starts with "_", which no property name may, so the two never meet.
constexpr const char* kKeyColumn = "\"_id\"";
// Field lists of many shapes could make many statement texts: only so many are kept.
constexpr std::size_t kMaxKeptStatements = 64;

bool isValidName(std::string_view name) {
    if (name.empty() || name.size() > kMaxNameLength) return false;
    if (!std::isalpha(static_cast<unsigned char>(name[0]))) return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

std::string lowercase(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

/** Quotes a name that isValidName accepted (so it holds no quote character). */
std::string quotedName(std::string_view name) {
    std::string result;
    result.reserve(name.size() + 2);
    result += '"';
    result += name;
    result += '"';
    return result;
}

const char* columnType(RecordProperty::Type type) {
    switch (type) {
    case RecordProperty::kInteger:
        return " INTEGER";
    case RecordProperty::kReal:
        return " REAL";
    case RecordProperty::kText:
        return " TEXT";
    case RecordProperty::kBlob:
        return " BLOB";
    case RecordProperty::kAny:
        break;
    }
    return "";
}

struct Schema {
    std::string name;
    std::vector<RecordProperty> properties;

    const RecordProperty* find(std::string_view property) const {
        for (const RecordProperty& declared : properties)
            if (declared.name == property) return &declared;
        return nullptr;
    }

    // A batch inserts records of one class with the same fields: the text of the last insert, and the
    // field names it was made for.
    mutable std::vector<std::string> insertNames = {};
    mutable std::string insertText = {};
};

class Cursor;

/** The open database, shared by the store and its cursors so that a cursor never outlives it. */
struct Connection {
    // Plain, not recursive: no call under it takes it again (a cursor that failed to start is released
    // after it, and the engine calls none of our code back).
    Mutex mutex;
    sqlite3* db TZ_GUARDED_BY(mutex) = nullptr;
    std::set<Cursor*> cursors TZ_GUARDED_BY(mutex);
    std::string lastError TZ_GUARDED_BY(mutex);
    // A batch of writes, or a query asked again, runs the same few statements: they are prepared once and
    // kept, by their text, until the database closes.
    std::map<std::string, sqlite3_stmt*> kept TZ_GUARDED_BY(mutex);

    bool fail(std::string text) TZ_REQUIRES(mutex) {
        lastError = std::move(text);
        return false;
    }
    bool failWithDatabase(const char* what) TZ_REQUIRES(mutex) {
        std::string text(what);
        text += ": ";
        text += db ? sqlite3_errmsg(db) : "no database";
        return fail(std::move(text));
    }

    /** The statement of text, taken out of the kept ones (so nothing else runs it meanwhile) or prepared;
        null on failure. */
    sqlite3_stmt* take(const std::string& text) TZ_REQUIRES(mutex) {
        auto found = kept.find(text);
        if (found != kept.end()) {
            sqlite3_stmt* statement = found->second;
            kept.erase(found);
            return statement;
        }
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, text.c_str(), static_cast<int>(text.size()) + 1, &statement, nullptr) ==
            SQLITE_OK)
            return statement;
        failWithDatabase("preparing a statement failed");
        sqlite3_finalize(statement);
        return nullptr;
    }

    /** Resets a statement taken and keeps it again; finalized when one of its text is kept already or
        enough are. */
    void giveBack(std::string text, sqlite3_stmt* statement) TZ_REQUIRES(mutex) {
        if (!statement) return;
        // Reset at once: a statement left running would hold the database's read lock.
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        if (kept.size() >= kMaxKeptStatements || !kept.emplace(std::move(text), statement).second)
            sqlite3_finalize(statement);
    }

    void forgetKept() TZ_REQUIRES(mutex) {
        for (auto& [text, statement] : kept)
            sqlite3_finalize(statement);
        kept.clear();
    }
};

/** Finalizes a prepared statement when the scope ends. */
class Statement {
public:
    Statement() = default;
    ~Statement() { sqlite3_finalize(statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool prepare(Connection& connection, const std::string& text) TZ_REQUIRES(connection.mutex) {
        if (sqlite3_prepare_v2(connection.db, text.c_str(), static_cast<int>(text.size()) + 1, &statement,
                               nullptr) == SQLITE_OK)
            return true;
        return connection.failWithDatabase("preparing a statement failed");
    }
    sqlite3_stmt* get() const { return statement; }

private:
    sqlite3_stmt* statement = nullptr;
};

/** Binds value at index; texts and blobs are copied by the engine unless keep says the bytes stay as they are
    until the statement is reset. */
bool bindValue(Connection& connection, sqlite3_stmt* statement, int index, const RecordValue& value,
               sqlite3_destructor_type keep = SQLITE_TRANSIENT) TZ_REQUIRES(connection.mutex) {
    int result = SQLITE_OK;
    switch (value.kind) {
    case RecordValue::kNull:
        result = sqlite3_bind_null(statement, index);
        break;
    case RecordValue::kInteger:
        result = sqlite3_bind_int64(statement, index, value.integer);
        break;
    case RecordValue::kReal:
        result = sqlite3_bind_double(statement, index, value.real);
        break;
    case RecordValue::kText:
        result =
            sqlite3_bind_text64(statement, index, value.bytes.data(), value.bytes.size(), keep, SQLITE_UTF8);
        break;
    case RecordValue::kBlob:
        // An empty blob is bound as a blob of length zero, not as null.
        result = value.bytes.empty()
                     ? sqlite3_bind_zeroblob(statement, index, 0)
                     : sqlite3_bind_blob64(statement, index, value.bytes.data(), value.bytes.size(), keep);
        break;
    default:
        return connection.fail("a value of an unknown kind");
    }
    if (result != SQLITE_OK) return connection.failWithDatabase("binding a value failed");
    return true;
}

bool bindValues(Connection& connection, sqlite3_stmt* statement, const std::vector<RecordValue>& values)
    TZ_REQUIRES(connection.mutex) {
    for (std::size_t i = 0; i < values.size(); ++i)
        if (!bindValue(connection, statement, static_cast<int>(i) + 1, values[i])) return false;
    return true;
}

/** Reads a column's value that is not null into value, reusing the room its bytes have. The column's value
    is read directly: one call to the statement for each column rather than one for each question, under
    the connection's lock as every use of the database is. */
void readColumnInto(sqlite3_value* column, int type, RecordValue& value) {
    value.integer = 0;
    value.real = 0.0;
    switch (type) {
    case SQLITE_INTEGER:
        value.kind = RecordValue::kInteger;
        value.integer = sqlite3_value_int64(column);
        value.bytes.clear();
        return;
    case SQLITE_FLOAT:
        value.kind = RecordValue::kReal;
        value.real = sqlite3_value_double(column);
        value.bytes.clear();
        return;
    case SQLITE_TEXT: {
        value.kind = RecordValue::kText;
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(column));
        const int length = sqlite3_value_bytes(column);
        if (text)
            value.bytes.assign(text, static_cast<std::size_t>(length));
        else
            value.bytes.clear();
        return;
    }
    case SQLITE_BLOB: {
        value.kind = RecordValue::kBlob;
        const auto* data = static_cast<const char*>(sqlite3_value_blob(column));
        const int length = sqlite3_value_bytes(column);
        if (data)
            value.bytes.assign(data, static_cast<std::size_t>(length));
        else
            value.bytes.clear();
        return;
    }
    default:
        value = RecordValue();
        return;
    }
}

class Cursor final : public Counted<IRecordCursor> {
public:
    /** Takes over statement, which was taken for text; the caller holds connection's lock. */
    Cursor(std::shared_ptr<Connection> connection, std::string text, sqlite3_stmt* statement,
           std::vector<std::string> columns)
        : connection(std::move(connection)), text(std::move(text)), statement(statement),
          columns(std::move(columns)) {
        this->connection->cursors.insert(this);
    }

    /** Fetches the first record; false on a database error. held is the cursor's connection, whose lock the
        caller holds (named here so the lock analysis sees the store's connection and the cursor's as one). */
    bool start(Connection& held) TZ_REQUIRES(held.mutex) { return step(held); }

    bool done() const override {
        MutexLock lock(connection->mutex);
        return !hasRow;
    }

    bool next(std::int64_t& rowId, RecordFields& fields) override {
        MutexLock lock(connection->mutex);
        if (!hasRow) {
            fields.clear();
            return false;
        }
        rowId = sqlite3_column_int64(statement, 0);
        // Written over the fields of the row before: a walk reads many rows of one shape, and their names
        // and texts keep their room.
        std::size_t used = 0;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            sqlite3_value* value = sqlite3_column_value(statement, static_cast<int>(i) + 1);
            const int type = sqlite3_value_type(value);
            if (type == SQLITE_NULL) continue;
            if (used == fields.size()) fields.emplace_back();
            RecordField& field = fields[used++];
            if (field.name != columns[i]) field.name.assign(columns[i]);
            readColumnInto(value, type, field.value);
        }
        fields.resize(used);
        step(*connection);
        return true;
    }

    /** Ends the walk and gives the statement back to held, the cursor's connection, locked. */
    void finish(Connection& held) TZ_REQUIRES(held.mutex) {
        hasRow = false;
        held.giveBack(std::move(text), std::exchange(statement, nullptr));
    }

private:
    // The walk's state, under the connection's lock.
    const std::shared_ptr<Connection> connection;
    std::string text;
    sqlite3_stmt* statement;
    const std::vector<std::string> columns;
    bool hasRow = false;

    ~Cursor() override {
        MutexLock lock(connection->mutex);
        finish(*connection);
        connection->cursors.erase(this);
    }

    bool step(Connection& held) TZ_REQUIRES(held.mutex) {
        if (!statement) return false;
        const int result = sqlite3_step(statement);
        if (result == SQLITE_ROW) {
            hasRow = true;
            return true;
        }
        const bool ended = result == SQLITE_DONE;
        if (!ended) held.failWithDatabase("reading records failed");
        finish(held);
        return ended;
    }
};

class SqliteStore final : public Counted<IRecordStore> {
public:
    SqliteStore() : connection(std::make_shared<Connection>()) {}

    using IRecordStore::open;

    bool open(const char* path, OpenMode mode) override {
        MutexLock lock(connection->mutex);
        connection->lastError.clear();
        if (connection->db) return connection->fail("the store is open already");
        if (!path || !*path) return connection->fail("no database path");
        const bool inMemory = std::string_view(path) == kInMemory;
        // A relative path could be taken for a special name (":memory:", "file:..."), so only absolute
        // paths reach the database as file names.
        if (!inMemory && path[0] != '/') return connection->fail("the database path is not absolute");

        int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
        if (inMemory)
            flags |= SQLITE_OPEN_MEMORY;
        else if (mode != kOpenExisting)
            flags |= SQLITE_OPEN_CREATE;
        sqlite3* db = nullptr;
        const int result = sqlite3_open_v2(path, &db, flags, nullptr);
        connection->db = db;
        if (result != SQLITE_OK) {
            connection->failWithDatabase("opening the database failed");
            closeDatabase();
            return false;
        }
        sqlite3_extended_result_codes(db, 1);
        // A database file may come from elsewhere: no writes to the schema behind the engine's back, and
        // no functions with side effects called from triggers or views stored in it.
        sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
        sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
        // Escaping may double a pattern's length.
        sqlite3_limit(db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, 2 * kMaxPatternLength);
        sqlite3_busy_timeout(db, 5000);

        // SQLite reads a file only when first asked to: reading the schema now refuses a file that is not
        // a database, before anything could be written to it.
        if (!execute("SELECT count(*) FROM sqlite_schema")) {
            const std::string reason = connection->lastError;
            closeDatabase();
            return connection->fail("not a usable database: " + reason);
        }
        return true;
    }

    void close() override {
        MutexLock lock(connection->mutex);
        closeDatabase();
    }

    bool isOpen() const override {
        MutexLock lock(connection->mutex);
        return connection->db != nullptr;
    }

    bool registerClass(const char* className, const std::vector<RecordProperty>& properties,
                       std::int32_t mode) override {
        MutexLock lock(connection->mutex);
        if (!prepareCall()) return false;
        if (!className || !isValidName(className)) return connection->fail("not a valid class name");
        if (lowercase(className).starts_with("sqlite_")) return connection->fail("a reserved class name");
        std::set<std::string> seen;
        for (const RecordProperty& property : properties) {
            if (!isValidName(property.name)) return connection->fail("not a valid property name");
            if (!seen.insert(lowercase(property.name)).second)
                return connection->fail("a property is declared twice");
        }

        std::set<std::string> existing;
        if (!readColumns(className, existing)) return false;

        // The schema changes are made whole or not at all.
        if (!execute("SAVEPOINT registerClass")) return false;
        bool ok = true;
        if (existing.empty()) {
            if (!(mode & kCreateTable)) {
                ok = connection->fail("the database has no table for the class");
            } else {
                std::string text =
                    "CREATE TABLE " + quotedName(className) + " (" + kKeyColumn + " INTEGER PRIMARY KEY";
                for (const RecordProperty& property : properties)
                    text += ", " + quotedName(property.name) + columnType(property.type);
                text += ")";
                ok = execute(text);
            }
        } else if (!existing.contains("_id")) {
            ok = connection->fail("the class's table was not made by this store");
        } else {
            for (const RecordProperty& property : properties) {
                if (existing.contains(lowercase(property.name))) continue;
                if (!(mode & kAddColumns)) {
                    ok = connection->fail("the class's table lacks the property \"" + property.name + "\"");
                    break;
                }
                ok = execute("ALTER TABLE " + quotedName(className) + " ADD COLUMN " +
                             quotedName(property.name) + columnType(property.type));
                if (!ok) break;
            }
        }
        if (!ok) {
            const std::string reason = connection->lastError;
            execute("ROLLBACK TO registerClass");
            execute("RELEASE registerClass");
            return connection->fail(reason);
        }
        if (!execute("RELEASE registerClass")) return false;
        schemas[lowercase(className)] = Schema{className, properties};
        return true;
    }

    bool addIndex(const char* className, const char* property, std::int32_t flags) override {
        MutexLock lock(connection->mutex);
        if (!prepareCall()) return false;
        const Schema* schema = findSchema(className);
        if (!schema) return false;
        if (!property || !schema->find(property))
            return connection->fail("the class declares no such property");
        if (!(flags & (kIndex | kIndexUnique))) return true;
        const bool unique = (flags & kIndexUnique) != 0;
        // Index names join two checked names with "." (which no name holds), so no two pairs share one.
        const std::string name = quotedName(schema->name + "." + property + (unique ? ".unique" : ""));
        return execute(std::string("CREATE ") + (unique ? "UNIQUE " : "") + "INDEX IF NOT EXISTS " + name +
                       " ON " + quotedName(schema->name) + " (" + quotedName(property) + ")");
    }

    bool beginTransaction() override {
        MutexLock lock(connection->mutex);
        if (!prepareCall()) return false;
        if (fileIsGone()) return false;
        if (depth == 0 && !execute("BEGIN IMMEDIATE")) return false;
        ++depth;
        return true;
    }

    bool endTransaction() override {
        MutexLock lock(connection->mutex);
        if (!prepareCall()) return false;
        if (depth == 0) return connection->fail("no transaction is open");
        if (--depth > 0) return true;
        // The writes of the transaction did not look at the file each (a path lookup per row): it is
        // looked at once before the batch is made to last.
        if (!fileIsGone() && execute("COMMIT")) return true;
        const std::string reason = connection->lastError;
        if (!sqlite3_get_autocommit(connection->db)) execute("ROLLBACK");
        return connection->fail(reason);
    }

    bool cancelTransaction() override {
        MutexLock lock(connection->mutex);
        if (!prepareCall()) return false;
        if (depth == 0) return connection->fail("no transaction is open");
        depth = 0;
        if (sqlite3_get_autocommit(connection->db)) return true;
        return execute("ROLLBACK");
    }

    bool insert(const char* className, const RecordFields& fields, std::int64_t& rowId) override {
        MutexLock lock(connection->mutex);
        rowId = -1;
        if (!prepareWrite()) return false;
        const Schema* schema = findSchema(className);
        if (!schema) return false;
        const bool sameNames =
            !schema->insertText.empty() &&
            std::equal(fields.begin(), fields.end(), schema->insertNames.begin(), schema->insertNames.end(),
                       [](const RecordField& field, const std::string& name) { return field.name == name; });
        // The names of the last insert were checked when its text was made: a batch checks them once.
        if (!sameNames && !checkFields(*schema, fields)) return false;
        if (!sameNames) {
            std::string text = "INSERT INTO " + quotedName(schema->name);
            if (fields.empty()) {
                text += " DEFAULT VALUES";
            } else {
                std::string names, places;
                for (std::size_t i = 0; i < fields.size(); ++i) {
                    if (i > 0) names += ", ", places += ", ";
                    names += quotedName(fields[i].name);
                    places += "?" + std::to_string(i + 1);
                }
                text += " (" + names + ") VALUES (" + places + ")";
            }
            schema->insertNames.clear();
            for (const RecordField& field : fields)
                schema->insertNames.push_back(field.name);
            schema->insertText = std::move(text);
        }
        if (!runKept(schema->insertText, fields)) return false;
        rowId = sqlite3_last_insert_rowid(connection->db);
        return true;
    }

    bool update(const char* className, std::int64_t rowId, const RecordFields& fields) override {
        MutexLock lock(connection->mutex);
        if (!prepareWrite()) return false;
        const Schema* schema = findSchema(className);
        if (!schema || !checkFields(*schema, fields)) return false;
        const RecordValue key = RecordValue::makeInteger(rowId);
        const std::string where =
            " WHERE " + std::string(kKeyColumn) + " = ?" + std::to_string(fields.size() + 1);
        std::string text;
        if (fields.empty()) {
            // Nothing to change: still tell whether the record is there.
            text = "UPDATE " + quotedName(schema->name) + " SET " + kKeyColumn + " = " + kKeyColumn + where;
        } else {
            text = "UPDATE " + quotedName(schema->name) + " SET ";
            for (std::size_t i = 0; i < fields.size(); ++i) {
                if (i > 0) text += ", ";
                text += quotedName(fields[i].name) + " = ?" + std::to_string(i + 1);
            }
            text += where;
        }
        if (!runKept(text, fields, &key)) return false;
        if (sqlite3_changes(connection->db) == 0) return connection->fail("no record has that row id");
        return true;
    }

    bool remove(const char* className, std::int64_t rowId) override {
        MutexLock lock(connection->mutex);
        if (!prepareWrite()) return false;
        const Schema* schema = findSchema(className);
        if (!schema) return false;
        const RecordValue key = RecordValue::makeInteger(rowId);
        if (!runKept("DELETE FROM " + quotedName(schema->name) + " WHERE " + kKeyColumn + " = ?1", {}, &key))
            return false;
        if (sqlite3_changes(connection->db) == 0) return connection->fail("no record has that row id");
        return true;
    }

    IRecordCursor* query(const char* className, const RecordCondition* condition) override {
        return queryColumns(className, condition, nullptr);
    }

    IRecordCursor* queryProperties(const char* className, const RecordCondition* condition,
                                   const std::vector<std::string>& properties) override {
        return queryColumns(className, condition, &properties);
    }

    bool explainQuery(const char* className, const RecordCondition* condition, std::string& statement,
                      std::vector<RecordValue>& values) override {
        MutexLock lock(connection->mutex);
        connection->lastError.clear();
        statement.clear();
        values.clear();
        if (!buildQuery(className, condition, statement, values)) {
            statement.clear();
            values.clear();
            return false;
        }
        return true;
    }

    std::string getLastError() const override {
        MutexLock lock(connection->mutex);
        return connection->lastError;
    }

private:
    const std::shared_ptr<Connection> connection;
    // by lower-case class name, as SQLite compares table names
    std::map<std::string, Schema> schemas TZ_GUARDED_BY(connection->mutex);
    int depth TZ_GUARDED_BY(connection->mutex) = 0;

    ~SqliteStore() override { close(); }

    void closeDatabase() TZ_REQUIRES(connection->mutex) {
        for (Cursor* cursor : connection->cursors)
            cursor->finish(*connection);
        connection->cursors.clear();
        if (connection->db && depth > 0 && !sqlite3_get_autocommit(connection->db)) execute("ROLLBACK");
        depth = 0;
        schemas.clear();
        connection->forgetKept();
        sqlite3_close_v2(std::exchange(connection->db, nullptr));
    }

    bool prepareCall() TZ_REQUIRES(connection->mutex) {
        connection->lastError.clear();
        if (!connection->db) return connection->fail("the store is not open");
        return true;
    }

    bool prepareWrite() TZ_REQUIRES(connection->mutex) {
        if (!prepareCall()) return false;
        // Within a transaction the file was looked at when it began and is again before it commits.
        if (depth == 0 && fileIsGone()) return false;
        // SQLite undoes a transaction by itself after some errors; a write that followed would then be
        // written on its own, outside the batch its caller believes it is in.
        if (depth > 0 && sqlite3_get_autocommit(connection->db))
            return connection->fail("the transaction was undone by the database");
        return true;
    }

    /** True, with the reason kept, when the open database file was deleted or moved away: writes would go
        to a file that no one can open again. */
    bool fileIsGone() TZ_REQUIRES(connection->mutex) {
        int moved = 0;
        if (sqlite3_file_control(connection->db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK ||
            !moved)
            return false;
        return !connection->fail("the database file was deleted or moved");
    }

    const Schema* findSchema(const char* className) TZ_REQUIRES(connection->mutex) {
        auto found = className ? schemas.find(lowercase(className)) : schemas.end();
        if (found != schemas.end()) return &found->second;
        connection->fail("the class is not registered");
        return nullptr;
    }

    bool checkFields(const Schema& schema, const RecordFields& fields) TZ_REQUIRES(connection->mutex) {
        // A record has a few fields, each a declared property: comparing each with those before it is
        // quicker than a set.
        for (auto field = fields.begin(); field != fields.end(); ++field) {
            if (!schema.find(field->name))
                return connection->fail("the class declares no property \"" + field->name + "\"");
            if (std::any_of(fields.begin(), field,
                            [&](const RecordField& before) { return before.name == field->name; }))
                return connection->fail("a property is given twice");
        }
        return true;
    }

    /** Runs a kept statement with the fields' values bound in their order, then key (when given). */
    bool runKept(const std::string& text, const RecordFields& fields, const RecordValue* key = nullptr)
        TZ_REQUIRES(connection->mutex) {
        sqlite3_stmt* statement = connection->take(text);
        if (!statement) return false;
        bool ok = true;
        // The values outlive the run, and giveBack resets the statement and clears them: not copied.
        for (std::size_t i = 0; ok && i < fields.size(); ++i)
            ok = bindValue(*connection, statement, static_cast<int>(i) + 1, fields[i].value, SQLITE_STATIC);
        if (ok && key)
            ok = bindValue(*connection, statement, static_cast<int>(fields.size()) + 1, *key, SQLITE_STATIC);
        if (ok) {
            int result;
            while ((result = sqlite3_step(statement)) == SQLITE_ROW) {
            }
            if (result != SQLITE_DONE) ok = connection->failWithDatabase("a statement failed");
        }
        connection->giveBack(text, statement);
        return ok;
    }

    bool execute(const std::string& text) TZ_REQUIRES(connection->mutex) { return run(text, {}); }

    /** Prepares, binds and runs a statement to its end. */
    bool run(const std::string& text, const std::vector<RecordValue>& values) TZ_REQUIRES(connection->mutex) {
        Statement statement;
        if (!statement.prepare(*connection, text) || !bindValues(*connection, statement.get(), values))
            return false;
        int result;
        while ((result = sqlite3_step(statement.get())) == SQLITE_ROW) {
        }
        if (result != SQLITE_DONE) return connection->failWithDatabase("a statement failed");
        return true;
    }

    /** The lower-case names of the columns of className's table; none when it has no table. */
    bool readColumns(const char* className, std::set<std::string>& columns) TZ_REQUIRES(connection->mutex) {
        Statement statement;
        if (!statement.prepare(*connection, "SELECT name FROM pragma_table_info(?1)") ||
            !bindValue(*connection, statement.get(), 1, RecordValue::makeText(className)))
            return false;
        int result;
        while ((result = sqlite3_step(statement.get())) == SQLITE_ROW) {
            const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0));
            if (name) columns.insert(lowercase(name));
        }
        if (result != SQLITE_DONE) return connection->failWithDatabase("reading the class's table failed");
        return true;
    }

    /** A cursor over the class's records meeting condition, with the properties named (null: every
        declared one). */
    IRecordCursor* queryColumns(const char* className, const RecordCondition* condition,
                                const std::vector<std::string>* properties) {
        // A cursor that failed to start goes after the lock is given back: its destructor takes the lock.
        ObjectRef<Cursor> failed;
        MutexLock lock(connection->mutex);
        if (!prepareCall()) return nullptr;
        std::string text;
        std::vector<RecordValue> values;
        std::vector<std::string> columns;
        if (!buildQuery(className, condition, text, values, properties, &columns)) return nullptr;
        sqlite3_stmt* statement = connection->take(text);
        if (!statement) return nullptr;
        if (!bindValues(*connection, statement, values)) {
            connection->giveBack(std::move(text), statement);
            return nullptr;
        }
        auto* cursor = new Cursor(connection, std::move(text), statement, std::move(columns));
        if (!cursor->start(*connection)) {
            failed = adoptRef(cursor);
            return nullptr;
        }
        return cursor;
    }

    /** The statement of a query; properties (null: every declared one) must be declared by the class, and
        columns, when given, receives their names in the statement's order. */
    bool buildQuery(const char* className, const RecordCondition* condition, std::string& text,
                    std::vector<RecordValue>& values, const std::vector<std::string>* properties = nullptr,
                    std::vector<std::string>* columns = nullptr) TZ_REQUIRES(connection->mutex) {
        const Schema* schema = findSchema(className);
        if (!schema) return false;
        std::vector<std::string> names;
        if (properties) {
            for (const std::string& name : *properties) {
                const RecordProperty* declared = schema->find(name);
                if (!declared) return connection->fail("the class declares no such property");
                names.push_back(declared->name);
            }
        } else {
            for (const RecordProperty& property : schema->properties)
                names.push_back(property.name);
        }
        text = "SELECT " + std::string(kKeyColumn);
        for (const std::string& name : names)
            text += ", " + quotedName(name);
        if (columns) *columns = std::move(names);
        text += " FROM " + quotedName(schema->name);
        if (condition) {
            text += " WHERE ";
            int comparisons = 0;
            if (!appendCondition(*schema, *condition, 0, comparisons, text, values)) return false;
        }
        text += " ORDER BY " + std::string(kKeyColumn);
        return true;
    }

    bool appendCondition(const Schema& schema, const RecordCondition& condition, int level, int& comparisons,
                         std::string& text, std::vector<RecordValue>& values) TZ_REQUIRES(connection->mutex) {
        if (level >= kMaxConditionDepth) return connection->fail("the condition is nested too deeply");
        switch (condition.kind) {
        case RecordCondition::kAnd:
        case RecordCondition::kOr:
            if (!condition.first || !condition.second)
                return connection->fail("a combination lacks an operand");
            text += "(";
            if (!appendCondition(schema, *condition.first, level + 1, comparisons, text, values))
                return false;
            text += condition.kind == RecordCondition::kAnd ? " AND " : " OR ";
            if (!appendCondition(schema, *condition.second, level + 1, comparisons, text, values))
                return false;
            text += ")";
            return true;
        case RecordCondition::kEquals:
        case RecordCondition::kDiffers:
        case RecordCondition::kMatches:
            break;
        default:
            return connection->fail("a condition of an unknown kind");
        }
        if (++comparisons > kMaxComparisons)
            return connection->fail("the condition has too many comparisons");
        if (!schema.find(condition.property))
            return connection->fail("the class declares no property \"" + condition.property + "\"");
        const std::string place = "?" + std::to_string(values.size() + 1);
        text += quotedName(condition.property);
        if (condition.kind == RecordCondition::kMatches) {
            if (condition.value.kind != RecordValue::kText)
                return connection->fail("a pattern that is not text");
            if (condition.value.bytes.size() > static_cast<std::size_t>(kMaxPatternLength))
                return connection->fail("the pattern is too long");
            // Only "%" is a wildcard: "_" and the escape character itself stand for themselves.
            std::string pattern;
            for (char c : condition.value.bytes) {
                if (c == '_' || c == '\\') pattern += '\\';
                pattern += c;
            }
            text += " LIKE " + place + " ESCAPE '\\'";
            values.push_back(RecordValue::makeText(pattern));
            return true;
        }
        // IS and IS NOT treat null as a value, so "differs" is always the opposite of "equals".
        text += condition.kind == RecordCondition::kEquals ? " IS " : " IS NOT ";
        text += place;
        values.push_back(condition.value);
        return true;
    }
};

[[maybe_unused]] const bool registeredAtStartUp = ZorvRegisterSqliteStore();

} // namespace

bool ZorvRegisterSqliteStore() {
    return ZorvGetPlugInManager().registerFactory(
        IRecordStore::cid, []() -> IUnknown* { return static_cast<IRecordStore*>(new SqliteStore); });
}

} // namespace tz
