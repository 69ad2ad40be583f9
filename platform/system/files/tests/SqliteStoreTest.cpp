/*
 * Checks the SQLite record store through IRecordStore: how conditions turn into SQL, what is read
 * back, and what happens when a file is missing, damaged or deleted. A store comes from the
 * plug-in manager, is opened, has the class Preset registered with its columns, and then takes
 * inserts and queries. Fixture tests use a database in memory, so each starts empty; the file
 * tests work in a temporary folder and often reopen the file with a second store. Many tests run
 * through a table of cases, and titles() turns a walk into a list that is easy to compare.
 */
#include "platform/system/files/SqliteStore.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/core/testing/TemporaryFolder.h"
#include "platform/system/plugins/PlugInManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace tz::test {
namespace {

using Condition = std::unique_ptr<RecordCondition>;

// Conditions are trees held by unique_ptr. The value moves into the new node, and a test keeps the
// root alive while the store reads it through a plain pointer.
Condition equals(const char* property, RecordValue value) {
    return RecordCondition::compare(RecordCondition::kEquals, property, std::move(value));
}
// A missing value counts as different, because the condition becomes IS NOT, which is true for
// null where <> would give null and drop the record.
Condition differs(const char* property, RecordValue value) {
    return RecordCondition::compare(RecordCondition::kDiffers, property, std::move(value));
}
// The percent sign is the one wildcard. An underscore or backslash in the pattern stands for
// itself, since the store escapes both before binding.
Condition matches(const char* property, const char* pattern) {
    return RecordCondition::compare(RecordCondition::kMatches, property, RecordValue::makeText(pattern));
}
// Takes over both operands. A null operand can be built here without complaint; the store refuses
// such a tree later, when it is explained or queried.
Condition both(Condition first, Condition second) {
    return RecordCondition::combine(RecordCondition::kAnd, std::move(first), std::move(second));
}
Condition either(Condition first, Condition second) {
    return RecordCondition::combine(RecordCondition::kOr, std::move(first), std::move(second));
}
// Takes a C string, so the text ends at the first zero byte. Values with zero bytes inside are
// built from a std::string with a stated length instead.
RecordValue text(const char* utf8) { return RecordValue::makeText(utf8); }
RecordValue integer(std::int64_t value) { return RecordValue::makeInteger(value); }

/** An engine made by the plug-in manager, or null. */
ObjectRef<IRecordStore> newStore() {
    void* out = nullptr;
    // A failure gives an empty reference, so callers check for null before using the store.
    if (ZorvGetPlugInManager().createInstance(IRecordStore::cid, IRecordStore::iid, &out) != kResultOk)
        return {};
    // The cast fits because the instance was asked for by the id of this very interface. adoptRef
    // takes over the reference that createInstance handed out.
    return adoptRef(static_cast<IRecordStore*>(out));
}

// Reads in binary so that bytes compare exactly. A file that cannot be opened gives an empty
// string, not an error.
std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The order here is the order of the columns in the SELECT and of the fields read back. Tests that
// compare fields by index or as one string depend on it.
const std::vector<RecordProperty> presetProperties = {
    {"title", RecordProperty::kText},       {"vendor", RecordProperty::kText},
    {"useCount", RecordProperty::kInteger}, {"rating", RecordProperty::kReal},
    {"data", RecordProperty::kBlob},
};

/** The titles of the records a query finds, in order. */
std::vector<std::string> titles(IRecordStore& store, const RecordCondition* condition) {
    std::vector<std::string> result;
    IRecordCursor* cursor = store.query("Preset", condition);
    // A failed query becomes a list with one marked text, so a comparison fails visibly and shows
    // the reason, and cannot be mistaken for a query that found nothing.
    if (!cursor) return {"<no cursor: " + store.getLastError() + ">"};
    std::int64_t rowId = 0;
    RecordFields fields;
    while (cursor->next(rowId, fields)) {
        // Missing values are left out of the fields, so a record without a title would otherwise
        // repeat nothing recognisable. An empty title stays distinct as "".
        std::string title = "<none>";
        for (const RecordField& field : fields)
            if (field.name == "title") title = field.value.bytes;
        result.push_back(title);
    }
    // The cursor is a plain pointer and not held by an ObjectRef, so whoever got it from query
    // must release it.
    cursor->release();
    return result;
}

class SqliteStoreTest : public ::testing::Test {
protected:
    // GoogleTest skips the test body when an ASSERT fails in SetUp, so the tests can use the store
    // without checking it again.
    void SetUp() override {
        ASSERT_NE(store.get(), nullptr);
        ASSERT_TRUE(store->open(IRecordStore::kInMemory)) << store->getLastError();
        ASSERT_TRUE(store->registerClass("Preset", presetProperties, IRecordStore::kCreateTable));
    }

    // Writes useCount even when it is 0, so records made here have a number there, while rating
    // and data stay missing. EXPECT is used because ASSERT cannot stand in a function that returns
    // a value.
    std::int64_t add(const char* title, const char* vendor, std::int64_t useCount = 0) {
        std::int64_t rowId = -1;
        EXPECT_TRUE(store->insert(
            "Preset", {{"title", text(title)}, {"vendor", text(vendor)}, {"useCount", integer(useCount)}},
            rowId))
            << store->getLastError();
        return rowId;
    }

    const ObjectRef<IRecordStore> store = newStore();
};

// The second registration is turned down but does no harm to the first: the manager still makes an
// engine afterwards. That engine starts closed.
TEST(SqliteStoreRegistrationTest, ThePlugInManagerMakesTheEngineFromStartUp) {
    EXPECT_FALSE(ZorvRegisterSqliteStore()) << "registered once already, when the library started";
    const ObjectRef<IRecordStore> store = newStore();
    ASSERT_NE(store.get(), nullptr);
    EXPECT_FALSE(store->isOpen());
    EXPECT_FALSE(store->beginTransaction()) << "nothing works before open";
}

TEST_F(SqliteStoreTest, ConditionsBecomeStatementsWithBoundValues) {
    // The row id comes first, then the declared properties in order. Each name is quoted, and the
    // WHERE part of a case is put between this text and the ORDER BY.
    const std::string select =
        "SELECT \"_id\", \"title\", \"vendor\", \"useCount\", \"rating\", \"data\" FROM \"Preset\"";
    struct Case {
        const char* name;
        Condition condition;
        std::string where;
        std::vector<RecordValue> values;
    };
    // Values are numbered from left to right through the tree and never appear in the statement.
    // Escaping changes the bound pattern: a_b\% becomes a\_b\\%, with the underscore escaped, the
    // backslash doubled and the percent sign left as a wildcard.
    Case cases[] = {
        {"no condition", nullptr, "", {}},
        {"equals", equals("title", text("Warm")), " WHERE \"title\" IS ?1", {text("Warm")}},
        {"differs from the empty text",
         differs("vendor", text("")),
         " WHERE \"vendor\" IS NOT ?1",
         {text("")}},
        {"equals an integer", equals("useCount", integer(3)), " WHERE \"useCount\" IS ?1", {integer(3)}},
        {"only % is a wildcard",
         matches("title", "a_b\\%"),
         " WHERE \"title\" LIKE ?1 ESCAPE '\\'",
         {text("a\\_b\\\\%")}},
        {"and of an or",
         both(either(matches("title", "%x%"), matches("vendor", "%x%")), equals("useCount", integer(1))),
         " WHERE ((\"title\" LIKE ?1 ESCAPE '\\' OR \"vendor\" LIKE ?2 ESCAPE '\\') AND \"useCount\" IS ?3)",
         {text("%x%"), text("%x%"), integer(1)}},
        {"quotes in a value stay in the value",
         equals("title", text("x' OR '1'='1")),
         " WHERE \"title\" IS ?1",
         {text("x' OR '1'='1")}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        std::string statement;
        std::vector<RecordValue> values;
        ASSERT_TRUE(store->explainQuery("Preset", test.condition.get(), statement, values))
            << store->getLastError();
        // The order by row id is part of each query, which is why other tests may expect records
        // in the order they were inserted.
        EXPECT_EQ(statement, select + test.where + " ORDER BY \"_id\"");
        EXPECT_EQ(values, test.values);
    }
}

TEST_F(SqliteStoreTest, ConditionsThatCannotBeCheckedAreRefused) {
    // Each round puts the tree so far under a new OR, so after 100 rounds it is 101 levels deep.
    // Each node is valid by itself; the depth alone is the reason to refuse.
    Condition deep = equals("title", text("a"));
    for (int i = 0; i < 100; ++i)
        deep = either(std::move(deep), equals("title", text("b")));
    // Starts as a valid comparison so that the kind, overwritten with a bare number, is the one
    // thing wrong with it.
    Condition unknownKind = equals("title", text("a"));
    unknownKind->kind = static_cast<RecordCondition::Kind>(2);

    struct Case {
        const char* name;
        const char* className;
        Condition condition;
    };
    // Names cannot be bound like values, so they must match a declared name exactly. Put between
    // quotes, the second one would read "title" IS NOT NULL OR "1" and change the query. The last
    // two rows have no condition, so the class name alone is refused.
    Case cases[] = {
        {"an undeclared property", "Preset", equals("author", text("a"))},
        {"a property name with SQL in it", "Preset", equals("title\" IS NOT NULL OR \"1", text("a"))},
        {"a property name differing in case", "Preset", equals("TITLE", text("a"))},
        {"an unknown kind", "Preset", std::move(unknownKind)},
        {"an operand missing", "Preset", both(equals("title", text("a")), nullptr)},
        {"a pattern that is not text", "Preset",
         RecordCondition::compare(RecordCondition::kMatches, "title", integer(1))},
        {"nested too deeply", "Preset", std::move(deep)},
        {"an unregistered class", "Other", nullptr},
        {"a class name with SQL in it", "Preset\" WHERE 1=1 --", nullptr},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Filled beforehand to show that a refusal clears the statement and does not leave an old
        // one that could be taken for the answer.
        std::string statement = "old";
        std::vector<RecordValue> values;
        EXPECT_FALSE(store->explainQuery(test.className, test.condition.get(), statement, values));
        EXPECT_TRUE(statement.empty());
        EXPECT_FALSE(store->getLastError().empty());
        // query must apply the same checks as explainQuery, and answers with null where the other
        // answers false.
        EXPECT_EQ(store->query(test.className, test.condition.get()), nullptr);
    }
}

TEST_F(SqliteStoreTest, QueriesFindWhatTheConditionsSay) {
    add("Warm Pad", "Acme", 2);
    add("Cold Lead", "", 0);
    add("a_b", "Acme", 5);
    add("axb", "Other", 1);
    add("100% Bass", "Other", 0);
    std::int64_t untitled = -1;
    ASSERT_TRUE(store->insert("Preset", {{"vendor", text("Acme")}}, untitled));

    struct Case {
        const char* name;
        Condition condition;
        std::vector<std::string> found;
    };
    // Results come in row order, not in the order of the condition: the OR names axb first, yet
    // Cold Lead leads. In the AND case the Acme records hold 2, 5 and nothing, so differing from 2
    // leaves a_b and the untitled one. The text "5" finds the stored integer 5.
    Case cases[] = {
        {"all", nullptr, {"Warm Pad", "Cold Lead", "a_b", "axb", "100% Bass", "<none>"}},
        {"equals", equals("vendor", text("Acme")), {"Warm Pad", "a_b", "<none>"}},
        {"differs, a missing value included",
         differs("title", text("axb")),
         {"Warm Pad", "Cold Lead", "a_b", "100% Bass", "<none>"}},
        {"equals the empty text", equals("vendor", text("")), {"Cold Lead"}},
        {"a prefix, any case", matches("title", "warm%"), {"Warm Pad"}},
        {"an underscore is no wildcard", matches("title", "a_b"), {"a_b"}},
        {"a percent sign matches itself too", matches("title", "100%"), {"100% Bass"}},
        {"an integer", equals("useCount", integer(5)), {"a_b"}},
        {"integer text against an integer property", equals("useCount", text("5")), {"a_b"}},
        {"or",
         either(equals("title", text("axb")), equals("title", text("Cold Lead"))),
         {"Cold Lead", "axb"}},
        {"and; a missing number differs too",
         both(equals("vendor", text("Acme")), differs("useCount", integer(2))),
         {"a_b", "<none>"}},
        {"an injection attempt in a value finds nothing", equals("title", text("x' OR '1'='1")), {}},
        {"an injection attempt in a pattern finds nothing", matches("title", "%' OR '1'='1"), {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(titles(*store, test.condition.get()), test.found);
    }
}

TEST_F(SqliteStoreTest, RecordsAreInsertedUpdatedAndRemoved) {
    const std::int64_t pad = add("Pad", "Acme", 1);
    const std::int64_t lead = add("Lead", "Acme", 1);
    EXPECT_GT(pad, 0);
    EXPECT_GT(lead, pad);

    // Names two of the five properties. The others must stay as they were, so an update may not
    // write null for what it is not given.
    ASSERT_TRUE(
        store->update("Preset", pad, {{"title", text("Big Pad")}, {"rating", RecordValue::makeReal(4.5)}}));
    ASSERT_TRUE(store->remove("Preset", lead));

    IRecordCursor* cursor = store->query("Preset", nullptr);
    ASSERT_NE(cursor, nullptr);
    std::int64_t rowId = 0;
    RecordFields fields;
    ASSERT_TRUE(cursor->next(rowId, fields));
    EXPECT_EQ(rowId, pad);
    // title, vendor, useCount and rating have values and come in the declared order, so the
    // indexes below are 0 to 3. The blob was never set.
    ASSERT_EQ(fields.size(), 4u) << "the missing blob is left out";
    EXPECT_EQ(fields[0].value, text("Big Pad"));
    EXPECT_EQ(fields[1].value, text("Acme")) << "fields not named keep their values";
    EXPECT_EQ(fields[2].value, integer(1));
    EXPECT_EQ(fields[3].value, RecordValue::makeReal(4.5));
    // done() already answers true after the last record has been read, before any call of next has
    // failed.
    EXPECT_TRUE(cursor->done());
    EXPECT_FALSE(cursor->next(rowId, fields));
    cursor->release();

    struct Case {
        const char* name;
        bool result;
    };
    // The calls run while the array is being built, from top to bottom, and the loop below only
    // looks at their results. An update with no fields has nothing to write but must still report
    // that the record is gone. The lambdas supply the row id that insert needs.
    const Case failures[] = {
        {"update of a removed record", store->update("Preset", lead, {{"title", text("x")}})},
        {"update with no fields of a removed record", store->update("Preset", lead, {})},
        {"remove of a removed record", store->remove("Preset", lead)},
        {"update of an undeclared property", store->update("Preset", pad, {{"author", text("x")}})},
        {"insert of a property given twice",
         [&] {
             std::int64_t id = 0;
             return store->insert("Preset", {{"title", text("a")}, {"title", text("b")}}, id);
         }()},
        {"insert into an unregistered class",
         [&] {
             std::int64_t id = 0;
             return store->insert("Other", {}, id);
         }()},
    };
    for (const Case& test : failures) {
        SCOPED_TRACE(test.name);
        EXPECT_FALSE(test.result);
    }
    // The refused calls must leave no trace, neither a changed title nor an extra record.
    EXPECT_EQ(titles(*store, nullptr), std::vector<std::string>{"Big Pad"});
}

TEST_F(SqliteStoreTest, InsertsOneAfterAnotherWithOtherFieldsStoreEachInItsOwnColumns) {
    // Each row: the fields inserted, then what a walk reads back of the record, field by field.
    struct Case {
        RecordFields inserted;
        std::string stored;
    };
    // Neighbouring rows repeat, reorder, drop or swap the fields, so a statement kept from the
    // insert before would be caught if it were reused for the wrong shape. The third row gives
    // vendor first, yet reads back title=c vendor=x, as values follow names and not positions.
    const Case cases[] = {
        {{{"title", text("a")}, {"vendor", text("v")}}, "title=a vendor=v"},
        {{{"title", text("b")}, {"vendor", text("w")}}, "title=b vendor=w"},
        {{{"vendor", text("x")}, {"title", text("c")}}, "title=c vendor=x"},
        {{{"title", text("d")}}, "title=d"},
        {{{"title", text("e")}, {"useCount", integer(3)}}, "title=e useCount=3"},
        {{}, ""},
        {{{"title", text("f")}, {"vendor", text("y")}}, "title=f vendor=y"},
    };
    for (const Case& test : cases) {
        std::int64_t rowId = 0;
        ASSERT_TRUE(store->insert("Preset", test.inserted, rowId)) << store->getLastError();
    }
    IRecordCursor* cursor = store->query("Preset", nullptr);
    ASSERT_NE(cursor, nullptr);
    std::int64_t rowId = 0;
    RecordFields fields;
    // Walks the same table again, which works because the query returns records in the order of
    // insertion.
    for (const Case& test : cases) {
        ASSERT_TRUE(cursor->next(rowId, fields));
        std::string stored;
        for (const RecordField& field : fields)
            stored += (stored.empty() ? "" : " ") + field.name + "=" +
                      (field.value.kind == RecordValue::kInteger ? std::to_string(field.value.integer)
                                                                 : field.value.bytes);
        EXPECT_EQ(stored, test.stored);
    }
    EXPECT_FALSE(cursor->next(rowId, fields));
    cursor->release();
}

TEST_F(SqliteStoreTest, ValuesOfEveryKindComeBackAsTheyWent) {
    // The length 4 is stated because the first byte is zero and would end a C string at once. The
    // escape \xFF stops before z, which is no hex digit.
    const std::string bytes("\0\x01\xFFz", 4);
    // The integer is -(2^53 + 1), which a double cannot hold, so a detour through floating point
    // would change it. -0.25 is exact in binary, so it can be compared for equality. The fields
    // stand in declared order to match the walk index by index.
    const RecordFields written = {
        {"title", text("Grüße \xF0\x9F\x8E\xB9")}, {"vendor", text("")},
        {"useCount", integer(-9007199254740993)},  {"rating", RecordValue::makeReal(-0.25)},
        {"data", RecordValue::makeBlob(bytes)},
    };
    std::int64_t rowId = 0;
    ASSERT_TRUE(store->insert("Preset", written, rowId));
    std::int64_t emptyBlob = 0;
    ASSERT_TRUE(store->insert("Preset", {{"data", RecordValue::makeBlob("")}}, emptyBlob));

    IRecordCursor* cursor = store->query("Preset", nullptr);
    ASSERT_NE(cursor, nullptr);
    RecordFields fields;
    ASSERT_TRUE(cursor->next(rowId, fields));
    ASSERT_EQ(fields.size(), written.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
        SCOPED_TRACE(written[i].name);
        EXPECT_EQ(fields[i].name, written[i].name);
        EXPECT_EQ(fields[i].value, written[i].value);
    }
    ASSERT_TRUE(cursor->next(rowId, fields));
    // Exactly one field must come back. If the empty blob were stored as null, it would be left
    // out and the list would be empty.
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0].value, RecordValue::makeBlob("")) << "an empty blob is not null";
    cursor->release();
}

TEST_F(SqliteStoreTest, AWalkRefillsOneListWithEachRecordAsItWas) {
    // Rows of different shapes and kinds read into the same list, as a data store walks a query: no
    // name, kind or byte of the row before may stay behind.
    const std::vector<RecordFields> rows = {
        {{"title", text("A long title that needs room of its own")}, {"useCount", integer(3)}},
        {{"useCount", integer(7)}},
        {{"title", text("Pad")},
         {"vendor", text("Acme")},
         {"rating", RecordValue::makeReal(1.5)},
         {"data", RecordValue::makeBlob(std::string("\0\x02", 2))}},
        {},
        {{"vendor", text("")}, {"data", RecordValue::makeBlob("")}},
        {{"title", text("x")}, {"vendor", text("A vendor name longer than the one before")}},
    };
    for (const RecordFields& row : rows) {
        std::int64_t id = 0;
        ASSERT_TRUE(store->insert("Preset", row, id)) << store->getLastError();
    }
    IRecordCursor* cursor = store->query("Preset", nullptr);
    ASSERT_NE(cursor, nullptr);
    std::int64_t rowId = 0;
    // Declared outside the loop on purpose: the same list, with the strings it already holds, goes
    // into each call of next.
    RecordFields fields;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        ASSERT_TRUE(cursor->next(rowId, fields));
        ASSERT_EQ(fields.size(), rows[i].size());
        for (std::size_t f = 0; f < fields.size(); ++f) {
            EXPECT_EQ(fields[f].name, rows[i][f].name);
            EXPECT_EQ(fields[f].value, rows[i][f].value);
        }
    }
    EXPECT_FALSE(cursor->next(rowId, fields));
    // The call that finds no more records also empties the list. A record without values gives an
    // empty list too, so the result of next tells the end, not the size of the list.
    EXPECT_TRUE(fields.empty());
    cursor->release();
}

TEST_F(SqliteStoreTest, TransactionsWriteWholeOrNotAtAll) {
    ASSERT_TRUE(store->beginTransaction());
    add("Undone", "");
    // A transaction begun inside another joins it. Both records belong to the outer one, whose end
    // or cancel decides about them.
    ASSERT_TRUE(store->beginTransaction());
    add("Undone too", "");
    EXPECT_TRUE(store->endTransaction()) << "the inner end writes nothing yet";
    // Cancelling the outer transaction also undoes the insert whose inner transaction had ended
    // with success.
    EXPECT_TRUE(store->cancelTransaction());
    EXPECT_EQ(titles(*store, nullptr), std::vector<std::string>{});

    // Begin and end are counted in pairs, and the cancel above has closed the last one. A further
    // end or cancel must fail and not slip below zero.
    EXPECT_FALSE(store->endTransaction()) << "none is open";
    EXPECT_FALSE(store->cancelTransaction());

    ASSERT_TRUE(store->beginTransaction());
    add("Kept", "");
    ASSERT_TRUE(store->endTransaction());
    EXPECT_EQ(titles(*store, nullptr), std::vector<std::string>{"Kept"});
}

TEST_F(SqliteStoreTest, UniqueIndexRefusesASecondRecordWithTheSameValue) {
    EXPECT_TRUE(store->addIndex("Preset", "title", IRecordStore::kIndexUnique));
    EXPECT_TRUE(store->addIndex("Preset", "title", IRecordStore::kIndexUnique)) << "again is harmless";
    EXPECT_TRUE(store->addIndex("Preset", "vendor", IRecordStore::kIndex));
    EXPECT_FALSE(store->addIndex("Preset", "author", IRecordStore::kIndex));
    // Class and property names go through the same checks here as in queries, so an SQL fragment
    // in a name is refused and not run.
    EXPECT_FALSE(store->addIndex("Preset\"; DROP TABLE \"Preset", "title", IRecordStore::kIndex));

    add("Pad", "Acme");
    std::int64_t rowId = 0;
    EXPECT_FALSE(store->insert("Preset", {{"title", text("Pad")}}, rowId));
    EXPECT_NE(store->getLastError().find("UNIQUE"), std::string::npos) << store->getLastError();
    // The row id was 0 before the call, so the -1 shows that a failed insert sets it, and callers
    // do not keep an old id.
    EXPECT_EQ(rowId, -1);
}

TEST_F(SqliteStoreTest, StatementsServeAgainAfterFailuresOpenWalksAndReopening) {
    ASSERT_TRUE(store->addIndex("Preset", "title", IRecordStore::kIndexUnique));
    const std::int64_t pad = add("Pad", "Acme");
    // The failures below happen inside an open transaction. Each may undo its own statement only:
    // the writes around them must still be there when the transaction ends.
    ASSERT_TRUE(store->beginTransaction());
    std::int64_t rowId = 0;
    // Gives the same three fields in the same order as add(), so the insert that follows has the
    // same shape as the one that just failed on the unique title.
    EXPECT_FALSE(store->insert(
        "Preset", {{"title", text("Pad")}, {"vendor", text("")}, {"useCount", integer(0)}}, rowId));
    const std::int64_t lead = add("Lead", "Acme");
    EXPECT_FALSE(store->update("Preset", lead + 100, {{"title", text("Gone")}}));
    EXPECT_FALSE(store->update("Preset", lead, {{"title", text("Pad")}})) << "unique";
    EXPECT_TRUE(store->update("Preset", lead, {{"title", text("Bass")}})) << store->getLastError();
    EXPECT_FALSE(store->remove("Preset", lead + 100));
    // Removing the record also frees its title in the unique index, so another Pad can be added
    // further down.
    EXPECT_TRUE(store->remove("Preset", pad)) << store->getLastError();
    EXPECT_TRUE(store->endTransaction()) << store->getLastError();
    EXPECT_EQ(titles(*store, nullptr), std::vector<std::string>{"Bass"});

    // One query text with other values, while a walk of it is still open.
    add("Pad", "Other");
    // Kept in a variable because it is used twice, for the walk held open and for the repeat after
    // it is released.
    const Condition acme = equals("vendor", text("Acme"));
    IRecordCursor* open = store->query("Preset", acme.get());
    ASSERT_NE(open, nullptr);
    // The temporary condition lives until the end of the whole expression, which covers the
    // complete walk inside titles(). Its value must not replace the one bound for the walk still
    // open.
    EXPECT_EQ(titles(*store, equals("vendor", text("Other")).get()), std::vector<std::string>{"Pad"});
    std::int64_t found = 0;
    RecordFields fields;
    EXPECT_TRUE(open->next(found, fields));
    EXPECT_EQ(found, lead);
    EXPECT_FALSE(open->next(found, fields));
    open->release();
    EXPECT_EQ(titles(*store, acme.get()), std::vector<std::string>{"Bass"});

    // The statements of the database closed must not write to the one opened next.
    store->close();
    // A database in memory is gone after close, so this one starts without tables and the class
    // has to be registered again.
    ASSERT_TRUE(store->open(IRecordStore::kInMemory)) << store->getLastError();
    ASSERT_TRUE(store->registerClass("Preset", presetProperties, IRecordStore::kCreateTable));
    add("Fresh", "");
    // Row ids start at 1 in the new table, so id 1 is the record Fresh. The update has the same
    // shape as the ones run before the close.
    EXPECT_TRUE(store->update("Preset", 1, {{"title", text("Renewed")}})) << store->getLastError();
    EXPECT_EQ(titles(*store, nullptr), std::vector<std::string>{"Renewed"});
}

TEST_F(SqliteStoreTest, ClassesAndPropertiesNeedPlainNames) {
    struct Case {
        const char* name;
        const char* className;
        std::vector<tz::RecordProperty> properties;
    };
    // Names end up inside SQL text, so anything beyond a plain identifier is refused. _id would
    // clash with the store's own key column, and name and Name count as one since SQLite ignores
    // case in column names, although a query must spell a property exactly.
    const Case cases[] = {
        {"empty class name", "", {}},
        {"class name with a quote", "Pre\"set", {}},
        {"class name with a space", "My Preset", {}},
        {"class name starting with a digit", "1Preset", {}},
        {"reserved class name", "sqlite_things", {}},
        {"class name too long", "A123456789012345678901234567890123456789012345678901234567890123456789", {}},
        {"property name with a quote", "Thing", {{"na\"me", RecordProperty::kText}}},
        {"property name starting with _", "Thing", {{"_id", RecordProperty::kInteger}}},
        {"property declared twice",
         "Thing",
         {{"name", RecordProperty::kText}, {"Name", RecordProperty::kText}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_FALSE(store->registerClass(test.className, test.properties, IRecordStore::kCreateTable));
    }
    // Also shows that the refused rows for Thing above made no table: with no flags given,
    // registering works only on a table that is there. A class without properties is allowed, as
    // the next call shows.
    EXPECT_FALSE(store->registerClass("Thing", {}, 0)) << "no table, and none may be made";
    EXPECT_TRUE(store->registerClass("Thing", {}, IRecordStore::kCreateTable));
}

TEST_F(SqliteStoreTest, CursorsEndWhenTheStoreCloses) {
    add("One", "");
    add("Two", "");
    IRecordCursor* cursor = store->query("Preset", nullptr);
    ASSERT_NE(cursor, nullptr);
    EXPECT_FALSE(cursor->done());
    // Closes while the cursor still has two records to give. The cursor object stays usable but
    // reports the end, and its holder must still release it.
    store->close();
    EXPECT_TRUE(cursor->done());
    std::int64_t rowId = 0;
    RecordFields fields;
    EXPECT_FALSE(cursor->next(rowId, fields));
    cursor->release();
    EXPECT_FALSE(store->isOpen());
    EXPECT_EQ(store->query("Preset", nullptr), nullptr);
}

TEST(SqliteStoreFileTest, RecordsSurviveReopeningAndTablesGrowNewColumns) {
    TemporaryFolder folder;
    ASSERT_FALSE(folder.path.empty());
    const std::string path = folder.at("store.db");
    {
        // The store lives in an inner block, so it is destroyed and lets go of the file before a
        // second store opens it.
        const ObjectRef<IRecordStore> store = newStore();
        ASSERT_TRUE(store->open(path.c_str())) << store->getLastError();
        EXPECT_FALSE(store->open(path.c_str())) << "open already";
        ASSERT_TRUE(
            store->registerClass("Preset", {{"title", RecordProperty::kText}}, IRecordStore::kCreateTable));
        std::int64_t rowId = 0;
        ASSERT_TRUE(store->insert("Preset", {{"title", text("Kept")}}, rowId));
    }
    const ObjectRef<IRecordStore> store = newStore();
    ASSERT_TRUE(store->open(path.c_str())) << store->getLastError();
    // The table on disk has just the title column. Making tables and adding columns are separate
    // permissions, and a refusal must leave the class open to another try with more flags.
    EXPECT_FALSE(store->registerClass("Preset", presetProperties, IRecordStore::kCreateTable))
        << "the table lacks columns, and none may be added";
    ASSERT_TRUE(store->registerClass("Preset", presetProperties,
                                     IRecordStore::kCreateTable | IRecordStore::kAddColumns))
        << store->getLastError();
    // The old record survives the new columns, which are simply missing values for it.
    EXPECT_EQ(titles(*store, nullptr), std::vector<std::string>{"Kept"});
    std::int64_t rowId = 0;
    EXPECT_TRUE(store->insert("Preset", {{"title", text("New")}, {"useCount", integer(1)}}, rowId));
}

TEST(SqliteStoreFileTest, WhatIsNotADatabaseIsRefusedAndLeftAlone) {
    TemporaryFolder folder;
    ASSERT_FALSE(folder.path.empty());
    const std::string garbage = folder.at("garbage.db");
    std::string bytes;
    // A fixed pattern, not random bytes, so each run sees the same file. It begins 11, 48, 85,
    // which is not the text an SQLite file starts with.
    for (int i = 0; i < 4096; ++i)
        bytes += static_cast<char>((i * 37 + 11) & 0xFF);
    // The unnamed stream is destroyed at the end of the statement, which writes out and closes the
    // file before any store opens it.
    std::ofstream(garbage, std::ios::binary) << bytes;

    struct Case {
        const char* name;
        std::string path;
    };
    // Paths must be absolute. The URI form is listed since SQLite itself can read such names as
    // options, and here it counts as just another relative path.
    const Case cases[] = {
        {"garbage bytes", garbage},
        {"a relative path", "store.db"},
        {"a special name that is not absolute", "file:store.db?mode=memory"},
        {"a missing folder", folder.at("missing/store.db")},
        {"a folder", folder.path},
        {"nothing", ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const ObjectRef<IRecordStore> store = newStore();
        EXPECT_FALSE(store->open(test.path.c_str()));
        EXPECT_FALSE(store->getLastError().empty());
        EXPECT_FALSE(store->isOpen());
    }
    // Compares the whole content, as a failed open must not turn a foreign file into a database.
    // The checks after it make sure that no file or folder was made either.
    EXPECT_EQ(readFile(garbage), bytes) << "nothing was written into the file";
    EXPECT_FALSE(std::filesystem::exists(folder.at("store.db")));
    EXPECT_FALSE(std::filesystem::exists(folder.at("missing")));
}

TEST(SqliteStoreFileTest, AMissingFileIsMadeOnlyWhenAsked) {
    TemporaryFolder folder;
    ASSERT_FALSE(folder.path.empty());
    const std::string path = folder.at("store.db");
    {
        const ObjectRef<IRecordStore> store = newStore();
        EXPECT_FALSE(store->open(path.c_str(), IRecordStore::kOpenExisting));
        EXPECT_FALSE(store->getLastError().empty());
        EXPECT_FALSE(std::filesystem::exists(path)) << "nothing was made";
        // The same store is used again after its failed open, so a failure must leave it closed
        // and ready for another try.
        ASSERT_TRUE(store->open(path.c_str(), IRecordStore::kOpenOrMake)) << store->getLastError();
        EXPECT_TRUE(store->registerClass("Preset", presetProperties, IRecordStore::kCreateTable));
    }
    const ObjectRef<IRecordStore> store = newStore();
    ASSERT_TRUE(store->open(path.c_str(), IRecordStore::kOpenExisting)) << store->getLastError();
    // Registration belongs to the open store and not to the file: the table exists on disk, yet
    // the class must be registered again after each open. titles() passes the store's message on
    // as its single entry.
    EXPECT_EQ(titles(*store, nullptr), std::vector<std::string>{"<no cursor: the class is not registered>"});

    const ObjectRef<IRecordStore> memory = newStore();
    EXPECT_TRUE(memory->open(IRecordStore::kInMemory, IRecordStore::kOpenExisting)) << "always a new one";
}

TEST(SqliteStoreFileTest, NothingIsWrittenOnceTheFileIsGone) {
    TemporaryFolder folder;
    ASSERT_FALSE(folder.path.empty());
    const std::string path = folder.at("store.db");
    const ObjectRef<IRecordStore> store = newStore();
    ASSERT_TRUE(store->open(path.c_str())) << store->getLastError();
    ASSERT_TRUE(store->registerClass("Preset", presetProperties, IRecordStore::kCreateTable));
    std::int64_t kept = 0;
    ASSERT_TRUE(store->insert("Preset", {{"title", text("Kept")}}, kept));
    // On POSIX systems an open file can be removed and its handle goes on working. Writes would
    // then seem to succeed and vanish with the handle, so the store has to notice that the path is
    // gone.
    ASSERT_TRUE(std::filesystem::remove(path));

    std::int64_t rowId = 0;
    struct Case {
        const char* what;
        bool done;
    };
    // The four calls run in this order while the array is built. Each must fail by itself,
    // including the writes outside any transaction.
    const Case cases[] = {
        {"begin a transaction", store->beginTransaction()},
        {"insert", store->insert("Preset", {{"title", text("Lost")}}, rowId)},
        {"update", store->update("Preset", kept, {{"title", text("Changed")}})},
        {"remove", store->remove("Preset", kept)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        EXPECT_FALSE(test.done);
    }
    EXPECT_EQ(store->getLastError(), "the database file was deleted or moved");
    // Closing comes before the look into the folder, so that a file made or left behind during the
    // close would be seen as well.
    store->close();
    EXPECT_TRUE(std::filesystem::is_empty(folder.path)) << "no file was made in its place";
}

TEST(SqliteStoreFileTest, ATransactionWhoseFileWentAwayIsNotCommitted) {
    // The file goes away after the writes of the batch, or between them: either way the batch does not
    // count as written.
    struct Case {
        const char* name;
        int writesBefore;
    };
    // The number says how many inserts run before the file is removed. With 0 and 1 the removal
    // happens inside the loop; with 2 the loop never reaches that number and the removal follows
    // it.
    const Case cases[] = {{"after the writes", 2}, {"between the writes", 1}, {"before the writes", 0}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        TemporaryFolder folder;
        ASSERT_FALSE(folder.path.empty());
        const std::string path = folder.at("store.db");
        const ObjectRef<IRecordStore> store = newStore();
        ASSERT_TRUE(store->open(path.c_str())) << store->getLastError();
        ASSERT_TRUE(store->registerClass("Preset", presetProperties, IRecordStore::kCreateTable));
        ASSERT_TRUE(store->beginTransaction()) << store->getLastError();
        for (int write = 0; write < 2; write++) {
            if (write == test.writesBefore) {
                ASSERT_TRUE(std::filesystem::remove(path));
            }
            // The result of the insert is dropped on purpose, as it may differ with the moment of
            // removal. What counts is the answer of endTransaction.
            std::int64_t rowId = 0;
            (void)store->insert("Preset", {{"title", text("Lost")}}, rowId);
        }
        if (test.writesBefore == 2) {
            ASSERT_TRUE(std::filesystem::remove(path));
        }
        // Must be false even when both inserts went through before the file was removed, since a
        // true here would tell the caller that the batch is stored.
        EXPECT_FALSE(store->endTransaction());
        EXPECT_EQ(store->getLastError(), "the database file was deleted or moved");
        store->close();
        EXPECT_TRUE(std::filesystem::is_empty(folder.path)) << "no file was made in its place";
    }
}

TEST(SqliteStoreFileTest, AWalkThatCannotStartOnADamagedTableEndsAndTheStoreServesOn) {
    // The schema reads well, the table's own page does not: the walk fails at its first record.
    TemporaryFolder folder;
    ASSERT_FALSE(folder.path.empty());
    const std::string path = folder.at("store.db");
    {
        const ObjectRef<IRecordStore> store = newStore();
        ASSERT_TRUE(store->open(path.c_str())) << store->getLastError();
        ASSERT_TRUE(store->registerClass("Preset", presetProperties, IRecordStore::kCreateTable));
        std::int64_t rowId = 0;
        ASSERT_TRUE(store->insert("Preset", {{"title", text("Damaged")}}, rowId));
    }
    // Read after the block has destroyed the store, so the bytes are those of a closed database.
    std::string bytes = readFile(path);
    ASSERT_GE(bytes.size(), 100u);
    // The page size is the header's big-endian number at offset 16; the table is the second page.
    const std::size_t pageSize = static_cast<std::size_t>(static_cast<unsigned char>(bytes[16])) << 8 |
                                 static_cast<unsigned char>(bytes[17]);
    // Two whole pages must be there before the second is overwritten. Header bytes 0x10 and 0x00,
    // for example, give a page size of 4096, so the table's page covers offsets 4096 to 8191.
    ASSERT_GE(bytes.size(), 2 * pageSize);
    // Overwrites the start of the page, where SQLite keeps the page type; 0xFF is not a valid one.
    // With pages of 4096 bytes these are offsets 4096 to 4111. The first page with the schema
    // stays whole.
    for (std::size_t i = pageSize; i < pageSize + 16; ++i)
        bytes[i] = static_cast<char>(0xFF);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;

    const ObjectRef<IRecordStore> store = newStore();
    ASSERT_TRUE(store->open(path.c_str())) << store->getLastError();
    // Registering looks at the schema and not at the records, so it still succeeds and the damage
    // first shows in the query.
    ASSERT_TRUE(store->registerClass("Preset", presetProperties, IRecordStore::kCreateTable))
        << store->getLastError();
    // The second round shows that the failed walk left nothing behind that would block the store
    // or change its answer.
    for (int walk = 0; walk < 2; ++walk) {
        SCOPED_TRACE(walk);
        // The failure shows in query itself, with null and a message, and not as a cursor that
        // ends at once and looks like an empty table.
        EXPECT_EQ(store->query("Preset", nullptr), nullptr);
        EXPECT_TRUE(store->getLastError().starts_with("reading records failed")) << store->getLastError();
        EXPECT_TRUE(store->isOpen());
    }
}

} // namespace
} // namespace tz::test
