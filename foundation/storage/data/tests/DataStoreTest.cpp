/*
 * Exercises a record store from queueing to reading back: addItem, updateItem and removeItem put
 * records into a queue, commit saves them through an engine, and query or queryProperties read
 * rows back as new objects or as bare values. Most tests use a store in memory, while the file
 * tests use a temporary folder to see what remains after close, destruction or a lost file. A
 * DebugCapture collects the warnings, since a refused call or failed write is expected to say why.
 * Two tests swap the engine factory in the process-wide plug-in manager and must put it back for
 * the tests that follow. The last part checks the records alone, against a writer, a reader and a
 * link made for the purpose.
 */
#include "foundation/storage/data/DataStore.h"
#include "foundation/objects/collections/Iterator.h"
#include "foundation/objects/core/SimpleInterfaceObject.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/data/Condition.h"
#include "foundation/storage/url/tests/FileTestSupport.h"
#include "foundation/testing/ObjectTesting.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/core/testing/DebugCapture.h"
#include "platform/system/files/RecordStore.h"
#include "platform/system/files/SqliteStore.h"
#include "platform/system/plugins/PlugInManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tz {

/** A record with one stored property; when broken it also writes a name its class does not declare. */
class Note : public DataRecord {
    DECLARE_CLASS(Note, DataRecord)
public:
    Note() = default;
    explicit Note(const char* text) : text(text) {}

    // With broken set, the undeclared name makes the store's write fail although save itself
    // answers true. With refusing set, the field has already been handed over when save answers
    // false, so the store must not write what it got.
    bool save(IDataRecordWriter& writer) const override {
        writer.setText("text", text);
        if (broken) writer.setText("undeclared", text);
        return !refusing;
    }
    // Reads through getValue and not getText, so notes cover the path on which a text arrives as a
    // Variant.
    bool load(const IDataRecordReader& reader) override {
        text = reader.getValue("text").asString();
        return true;
    }

    String text;
    bool broken = false;
    bool refusing = false; // save answers false after writing its fields
};

/** A record class whose factory makes plain Objects. */
class Stranger : public Note {
    DECLARE_CLASS(Stranger, Note)
};

namespace {
// The entry with the null name ends the list; "undeclared" is left out on purpose, as broken notes
// depend on it.
const PropertyDefinition noteProperties[] = {{"text", kTypeString, nullptr, nullptr},
                                             {nullptr, 0, nullptr, nullptr}};
} // namespace

DEFINE_CLASS(Note, Object, "Note");
CLASS_INITIALIZER(Note) = ClassDescription::Initializer(Note::typeInfo).properties(noteProperties).done();
// Written out by hand so that the factory can be newInstanceOf<Object>. The store accepts the
// class and writes its records, but a query gets back objects that are no Stranger.
constinit ClassDescription Stranger::typeInfo(&Note::typeInfo, &newInstanceOf<Object>, "Stranger");

namespace {

using test::make;

ObjectRef<DataItem> makeItem(const char* title, const char* url = "file:///presets/a.preset",
                             std::int32_t useCount = 0) {
    // make takes over the reference that new gives, so the returned ObjectRef is the one owner
    // until a store or a test keeps the item too.
    auto item = make(new DataItem);
    item->setTitle(String::fromUTF8(title));
    item->setUrl(Url(String(url)));
    item->setUseCount(useCount);
    return item;
}

ObjectRef<Condition> equals(const char* name, const Variant& value) {
    // The factory hands its result out through the first argument, and make takes over that
    // reference; the three helpers below work the same way.
    Condition* made = nullptr;
    Condition::createPropertyEquals(&made, name, value);
    return make(made);
}
ObjectRef<Condition> matches(const char* name, const char* pattern) {
    Condition* made = nullptr;
    Condition::createPropertyMatches(&made, name, String::fromUTF8(pattern));
    return make(made);
}
ObjectRef<Condition> either(Condition* first, Condition* second) {
    // The operands may go right after this call: the loop that builds the deep tree drops them
    // each round. The new condition therefore has to hold them itself.
    Condition* made = nullptr;
    Condition::createOr(&made, first, second);
    return make(made);
}
ObjectRef<Condition> both(Condition* first, Condition* second) {
    Condition* made = nullptr;
    Condition::createAnd(&made, first, second);
    return make(made);
}

/** The titles of the DataItems a query finds, in order; "<no iterator>" when it gives none. */
std::vector<std::string> titles(DataStore& store, Condition* condition = nullptr) {
    Iterator* iterator = store.query(DataItem::typeInfo, condition);
    // The marker keeps a refused query apart from one that found nothing, which gives an empty
    // vector. Checks that expect size 0 fail on it as well, since the size is then 1.
    if (!iterator) return {"<no iterator>"};
    std::vector<std::string> result;
    // next can answer null although done was false, as the walk over Stranger records shows, so
    // each result is tested before use.
    while (!iterator->done())
        if (auto* item = static_cast<DataItem*>(iterator->next()))
            result.push_back(item->getTitle().toUTF8());
    // query hands the iterator to its caller, who must release it; the titles were copied out
    // before that.
    iterator->release();
    return result;
}

// Looks for a part of a warning, so tests depend on its key words and not on the whole message.
bool anyWarningContains(const DebugCapture& capture, const std::string& text) {
    for (const std::string& warning : capture.warnings())
        if (warning.find(text) != std::string::npos) return true;
    return false;
}

Url memoryLocation() { return Url::makeMemoryUrl(String("tests"), String("store")); }

class DataStoreTest : public ::testing::Test {
protected:
    // Declared before the store, so it is made first and destroyed last: warnings given while the
    // store writes its remaining changes at destruction still have a capture to go to.
    DebugCapture capture;
    DataStore store{memoryLocation()};
};

TEST_F(DataStoreTest, ChangesWaitUntilTwoHundredArePending) {
    // One record short of the threshold. The reference from makeItem ends with each statement, so
    // the store must hold the queued records itself.
    for (int i = 0; i < DataStore::kBatchSize - 1; ++i)
        ASSERT_TRUE(store.addItem(makeItem("item")));
    // A commit below the threshold answers true: putting the write off is no failure. Only
    // commit(true) writes whatever the count.
    EXPECT_TRUE(store.commit());
    EXPECT_EQ(store.countPending(), DataStore::kBatchSize - 1);
    EXPECT_EQ(titles(store).size(), 0u) << "nothing is written below the threshold";

    // This add brings the count to exactly kBatchSize, and the plain commit must now write, so the
    // threshold itself is included.
    ASSERT_TRUE(store.addItem(makeItem("item")));
    EXPECT_TRUE(store.commit());
    EXPECT_EQ(store.countPending(), 0);
    EXPECT_EQ(titles(store).size(), static_cast<std::size_t>(DataStore::kBatchSize));

    // Updates and removals count as well.
    Iterator* iterator = store.query(DataItem::typeInfo);
    ASSERT_NE(iterator, nullptr);
    // The references keep the records alive once the iterator is released; they are changed and
    // queued again below.
    std::vector<ObjectRef<DataItem>> stored;
    while (Object* object = iterator->next())
        stored.emplace_back(static_cast<DataItem*>(object));
    iterator->release();
    ASSERT_EQ(stored.size(), static_cast<std::size_t>(DataStore::kBatchSize));
    // Changes all but the last record, which leaves the count one short of the threshold once
    // more.
    for (int i = 0; i < DataStore::kBatchSize - 1; ++i) {
        stored[i]->setTitle(String("changed"));
        ASSERT_TRUE(store.updateItem(stored[i]));
    }
    EXPECT_TRUE(store.commit());
    // Queries see what the engine holds, not the queue, so the new titles cannot be found yet.
    EXPECT_EQ(titles(store, equals("title", Variant("changed"))).size(), 0u);
    // The removal is the change that fills the batch. It takes the one record still titled "item",
    // which leaves kBatchSize - 1 changed rows and none with the old title.
    ASSERT_TRUE(store.removeItem(stored.back()));
    EXPECT_TRUE(store.commit());
    EXPECT_EQ(store.countPending(), 0);
    EXPECT_EQ(titles(store, equals("title", Variant("changed"))).size(),
              static_cast<std::size_t>(DataStore::kBatchSize - 1));
    EXPECT_EQ(titles(store, equals("title", Variant("item"))).size(), 0u);
    EXPECT_TRUE(capture.warnings().empty());
}

TEST_F(DataStoreTest, RecordsGoInComeBackChangeAndGo) {
    // The title has two-byte and four-byte UTF-8 characters, and the location has parameters with
    // an escaped "&"; both must come back unchanged.
    auto item = makeItem("Grüße \xF0\x9F\x8E\xB9", "file:///presets/pad.preset?rev=2&x=a%26b", 7);
    // This value does not fit into 32 bits, and the next one is negative, so a column or
    // conversion that is too narrow or unsigned would show.
    item->setLastUsed(1700000000123);
    item->setModified(-5);
    ASSERT_TRUE(store.addItem(item));
    EXPECT_TRUE(store.addItem(item)) << "queued once";
    ASSERT_TRUE(store.commit(true));
    // The commit, not the add, gives the record its link to the store and its row id.
    EXPECT_EQ(item->getStoreLink() != nullptr, true);
    EXPECT_GT(item->getRowID(), 0);

    Iterator* iterator = store.query(DataItem::typeInfo);
    ASSERT_NE(iterator, nullptr);
    auto* loaded = static_cast<DataItem*>(iterator->next());
    ASSERT_NE(loaded, nullptr);
    // A query builds a new object and does not answer the one that was added. Both name the same
    // row through an equal row id and link.
    EXPECT_NE(loaded, item.get());
    EXPECT_EQ(loaded->getTitle().toUTF8(), item->getTitle().toUTF8());
    EXPECT_TRUE(loaded->getUrl().isEqual(item->getUrl(), true));
    EXPECT_EQ(loaded->getUseCount(), 7);
    EXPECT_EQ(loaded->getLastUsed(), 1700000000123);
    EXPECT_EQ(loaded->getModified(), -5);
    EXPECT_EQ(loaded->getRowID(), item->getRowID());
    EXPECT_EQ(loaded->getStoreLink(), item->getStoreLink());

    ObjectRef<DataItem> kept(loaded); // the record the iterator answered, kept past the walk
    EXPECT_EQ(iterator->next(), nullptr);
    EXPECT_TRUE(iterator->done());
    iterator->release();

    kept->setTitle(String("Renamed"));
    // The update goes through the loaded object: its link and row id are enough to find the row,
    // and the object first added plays no part.
    ASSERT_TRUE(store.updateItem(kept));
    ASSERT_TRUE(store.commit(true));
    EXPECT_EQ(titles(store), std::vector<std::string>{"Renamed"});

    ASSERT_TRUE(store.removeItem(kept));
    ASSERT_TRUE(store.commit(true));
    EXPECT_EQ(titles(store), std::vector<std::string>{});
    // A written removal takes the link away and sets the row id to -1, so the record counts as not
    // stored and could be added again.
    EXPECT_EQ(kept->getStoreLink(), nullptr);
    EXPECT_EQ(kept->getRowID(), -1);
    EXPECT_TRUE(capture.warnings().empty());
}

TEST_F(DataStoreTest, EachRecordOfAWalkReadsItsOwnTextsAndLocation) {
    // Stored as other programs may have left them, one walk, so that each row follows a different one.
    const struct {
        std::string url; // "<null>": no value
        const char* title;
    } rows[] = {
        {"file:///p/a.preset", "Pad"},
        {"file:///p/folder/", "Pad"},
        {"memory://h1/x", ""},
        {"memory://h2/x", "Lead"},
        {"memory://h2", "Pad"},
        {"<null>", "Pad"},
        {"file:///p/b.preset", "Lead"},
        {"package://id", "Pad"},
        {"plain", "Pad"},
        {"/abs/path", "Pad"},
        {"a/b://c/d", "Pad"},
        {"://x/y", "Pad"},
        {"file:///p/a.preset?x=1&y=%26", "Pad"},
        {"file:///p/c.preset", "Pad"},
        {"file:///Gr\xC3\xBC\xC3\x9F"
         "e/\xF0\x9F\x8E\xB9.preset",
         "Gr\xC3\xBC\xC3\x9F"
         "e"},
        {"file:///bad\xFF.preset", "bad\xFF"},
        {"file://h\xFF/a", "Pad"},
        {"fi\xFFle:///a", "Pad"},
        {"file://", "Pad"},
        {"file:///", "Pad"},
        {"file:////x", "Pad"},
        {"file:///p/a%20b.preset", "Pad"},
        {std::string("file:///p/x\0y.preset", 20), "Pad"},
        {"", "Pad"},
    };
    // The rows go straight to the engine, since bytes that are not valid UTF-8 could not be put
    // there through a String unchanged. The store's engine already has the DataItem table,
    // although nothing was added through the store.
    IRecordStore* engine = store.getBackend();
    ASSERT_NE(engine, nullptr);
    for (const auto& row : rows) {
        RecordFields fields = {{"title", RecordValue::makeText(row.title)}};
        // "<null>" leaves the field out, while the empty url in the last row is stored as a text
        // of length 0. The length 20 given with one url keeps the bytes after its embedded zero.
        if (row.url != "<null>") fields.push_back({"url", RecordValue::makeText(row.url)});
        std::int64_t rowId = -1;
        ASSERT_TRUE(engine->insert("DataItem", fields, rowId)) << engine->getLastError();
    }
    std::vector<ObjectRef<DataItem>> items; // kept past the walk: what one row read must not change later
    Iterator* iterator = store.query(DataItem::typeInfo);
    ASSERT_NE(iterator, nullptr);
    while (!iterator->done())
        if (auto* item = static_cast<DataItem*>(iterator->next())) items.emplace_back(item);
    iterator->release();
    ASSERT_EQ(items.size(), std::size(rows));
    // Matching items to rows by index relies on the query answering rows in the order they were
    // inserted.
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::string& text = rows[i].url;
        const Url expected(text == "<null>" ? String() : String::fromUTF8(text));
        const Url& url = items[i]->getUrl();
        EXPECT_EQ(items[i]->getTitle(), String::fromUTF8(rows[i].title)) << i;
        EXPECT_EQ(url.getProtocol(), expected.getProtocol()) << text;
        EXPECT_EQ(url.getHostName(), expected.getHostName()) << text;
        EXPECT_EQ(url.getPath(), expected.getPath()) << text;
        EXPECT_EQ(url.getType(), expected.getType()) << text;
        EXPECT_TRUE(url.isEqual(expected, true)) << text;
    }
}

TEST_F(DataStoreTest, ValuesReadAsVariantsAreEachRecordsOwn) {
    ASSERT_TRUE(store.registerRecordClass(Note::typeInfo));
    // Equal texts stand next to each other and also apart, so a value carried over from an earlier
    // row would be shared by several notes. Changing notes[0] in place below would then show in
    // the others.
    for (const char* text : {"same", "same", "other", "", "same"})
        ASSERT_TRUE(store.addItem(make(new Note(text))));
    ASSERT_TRUE(store.commit(true));
    std::vector<ObjectRef<Note>> notes;
    Iterator* iterator = store.query(Note::typeInfo);
    ASSERT_NE(iterator, nullptr);
    while (!iterator->done())
        if (auto* note = static_cast<Note*>(iterator->next())) notes.emplace_back(note);
    iterator->release();
    ASSERT_EQ(notes.size(), 5u);
    notes[0]->text.append(String(" changed")); // a record's own text: the others keep theirs
    std::vector<std::string> texts;
    for (const ObjectRef<Note>& note : notes)
        texts.push_back(note->text.toUTF8());
    EXPECT_EQ(texts, (std::vector<std::string>{"same changed", "same", "other", "", "same"}));
}

TEST_F(DataStoreTest, ARecordQueuedAgainBeforeACommitIsWrittenOnceInItsLatestState) {
    using Steps = std::function<void(DataStore&, DataItem&)>;
    // The steps capture this by reference, so it must outlive the table of cases.
    const auto rename = [](DataItem& item, const char* title) { item.setTitle(String(title)); };
    struct Case {
        const char* what;
        bool storedFirst; // committed before the steps; else only added
        Steps steps;
        std::int32_t pending;
        std::vector<std::string> stored;
    };
    // Repeated changes of one kind count once, but an update or a removal does not merge with a
    // waiting insert. So a new record that is updated twice gives 1 insert + 1 update = 2 pending,
    // while a stored record updated twice gives 1.
    const Case cases[] = {
        {"added twice", false, [](DataStore& s, DataItem& i) { EXPECT_TRUE(s.addItem(&i)); }, 1, {"A"}},
        {"added, renamed and added again",
         false,
         [&](DataStore& s, DataItem& i) {
             rename(i, "B");
             EXPECT_TRUE(s.addItem(&i));
         },
         1,
         {"B"}},
        {"added, then updated twice",
         false,
         [&](DataStore& s, DataItem& i) {
             rename(i, "B");
             EXPECT_TRUE(s.updateItem(&i));
             rename(i, "C");
             EXPECT_TRUE(s.updateItem(&i));
         },
         2,
         {"C"}},
        {"added, then removed twice",
         false,
         [](DataStore& s, DataItem& i) {
             EXPECT_TRUE(s.removeItem(&i));
             EXPECT_TRUE(s.removeItem(&i));
         },
         2,
         {}},
        {"stored, then updated twice",
         true,
         [&](DataStore& s, DataItem& i) {
             rename(i, "B");
             EXPECT_TRUE(s.updateItem(&i));
             rename(i, "C");
             EXPECT_TRUE(s.updateItem(&i));
         },
         1,
         {"C"}},
        {"stored, then removed twice",
         true,
         [](DataStore& s, DataItem& i) {
             EXPECT_TRUE(s.removeItem(&i));
             EXPECT_TRUE(s.removeItem(&i));
         },
         1,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DataStore fresh{memoryLocation()}; // each store's engine has a database of its own
        auto item = makeItem("A");
        ASSERT_TRUE(fresh.addItem(item));
        // Writing the insert first empties the queue, so the pending count then comes from the
        // steps alone.
        if (c.storedFirst) {
            ASSERT_TRUE(fresh.commit(true));
        }
        c.steps(fresh, *item);
        EXPECT_EQ(fresh.countPending(), c.pending);
        // Save runs here and not when the change is queued, so the title set last is the one
        // written. A new record that is also queued for removal leaves no row behind.
        EXPECT_TRUE(fresh.commit(true));
        EXPECT_EQ(fresh.countPending(), 0);
        EXPECT_EQ(titles(fresh), c.stored);
    }
    EXPECT_TRUE(capture.warnings().empty());
}

TEST_F(DataStoreTest, ARecordIsQueuedAgainAsItsLastWriteLeftIt) {
    ASSERT_TRUE(store.registerRecordClass(Note::typeInfo));
    // An insert that failed still waits: adding it again keeps it once.
    auto note = make(new Note("first"));
    // The undeclared name makes the insert fail, which leaves the note in the queue without a
    // link.
    note->broken = true;
    ASSERT_TRUE(store.addItem(note));
    EXPECT_FALSE(store.commit(true));
    note->broken = false;
    // The note has no link yet, so this is a repeat of the waiting add: it is accepted and the
    // count stays at 1.
    EXPECT_TRUE(store.addItem(note));
    EXPECT_EQ(store.countPending(), 1);
    EXPECT_TRUE(store.commit(true));

    // Once written it is refused as stored; once removed it may be added, and is written, again.
    capture.clear();
    EXPECT_FALSE(store.addItem(note));
    // The note may be added again after this removal has been written, because that is when its
    // link goes.
    ASSERT_TRUE(store.removeItem(note));
    ASSERT_TRUE(store.commit(true));
    EXPECT_TRUE(store.addItem(note));
    EXPECT_TRUE(store.addItem(note));
    EXPECT_EQ(store.countPending(), 1);
    EXPECT_TRUE(store.commit(true));
    EXPECT_NE(note->getStoreLink(), nullptr);
    EXPECT_EQ(store.countPending(), 0);
    // The capture was cleared after the failed insert, so the one warning comes from the refused
    // add; the repeated add of the waiting note gives none.
    EXPECT_EQ(capture.warnings().size(), 1u) << "the add of the stored record";
}

TEST_F(DataStoreTest, ConditionTreesSelectRecords) {
    ASSERT_TRUE(store.addItem(makeItem("Warm Pad", "file:///presets/Pads/warm.preset", 3)));
    ASSERT_TRUE(store.addItem(makeItem("Cold Lead", "file:///presets/Leads/cold.preset", 0)));
    ASSERT_TRUE(store.addItem(makeItem("Pad_2", "file:///presets/Pads/Sub/pad2.preset", 1)));
    ASSERT_TRUE(store.addItem(makeItem("Pad-2", "file:///presets/Other/pad2.preset", 1)));
    ASSERT_TRUE(store.commit(true));

    // Selects a folder and all below it. The slash before "%" keeps out a neighbour whose name
    // merely begins with "Pads", and subfolders are included, so Pad_2 in Pads/Sub is found.
    auto pads =
        either(equals("url", Variant("file:///presets/Pads")), matches("url", "file:///presets/Pads/%"));
    struct Case {
        const char* name;
        ObjectRef<Condition> condition;
        std::vector<std::string> found;
    };
    // Patterns ignore the case of these letters: "%pad%" finds "Warm Pad". If "_" stood for any
    // character, "pad_2" would also find "Pad-2". In the last two cases the quotes belong to the
    // text searched for; if they ended it, the OR would select all four rows.
    const Case cases[] = {
        {"everything", nullptr, {"Warm Pad", "Cold Lead", "Pad_2", "Pad-2"}},
        {"text search over a property", matches("title", "%pad%"), {"Warm Pad", "Pad_2", "Pad-2"}},
        {"an underscore is literal", matches("title", "pad_2"), {"Pad_2"}},
        {"a location filter", pads, {"Warm Pad", "Pad_2"}},
        {"and", both(pads, equals("useCount", Variant(1))), {"Pad_2"}},
        {"an injection attempt in a value", equals("title", Variant("x' OR '1'='1")), {}},
        {"an injection attempt in a pattern", matches("title", "%' OR '1'='1' --"), {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(titles(store, test.condition), test.found);
    }
    EXPECT_TRUE(capture.warnings().empty());
}

TEST_F(DataStoreTest, AQueryOfSomePropertiesReadsOnlyThoseInOrderUntilTold) {
    ASSERT_TRUE(store.addItem(makeItem("Warm Pad", "file:///presets/Pads/warm.preset", 3)));
    ASSERT_TRUE(store.addItem(makeItem("Cold Lead", "file:///presets/Leads/cold.preset", 0)));
    ASSERT_TRUE(store.addItem(makeItem("Pad_2", "file:///presets/Pads/pad2.preset", 1)));
    ASSERT_TRUE(store.commit(true));
    ASSERT_TRUE(store.addItem(makeItem("Pending Pad", "file:///presets/Pads/new.preset"))); // not written yet

    std::vector<std::string> seen;
    // Answering true asks for the next record. It also reads url, which the query below does not
    // ask for, to see what such a property gives.
    const auto read = [&seen](const IDataRecordReader& record) {
        seen.push_back(record.getText("title").toUTF8() + "|" + record.getText("url").toUTF8() + "|" +
                       std::to_string(record.getValue("useCount").asInt()));
        return true;
    };
    // The condition may test url although url is not among the properties read. That is why it
    // selects by location and yet url comes back empty, as in "Warm Pad||3".
    ASSERT_TRUE(store.queryProperties(DataItem::typeInfo, matches("url", "file:///presets/Pads/%"),
                                      {"title", "useCount"}, read));
    EXPECT_EQ(seen, (std::vector<std::string>{"Warm Pad||3", "Pad_2||1"}));

    seen.clear();
    // Answers false at the second of the three written records. Ending the walk this way still
    // counts as success, so queryProperties answers true.
    ASSERT_TRUE(store.queryProperties(DataItem::typeInfo, nullptr, {"title"}, [&seen](const auto& record) {
        seen.push_back(record.getText("title").toUTF8());
        return seen.size() < 2;
    }));
    EXPECT_EQ(seen, (std::vector<std::string>{"Warm Pad", "Cold Lead"})) << "the walk ends when told";
    EXPECT_TRUE(capture.warnings().empty());

    seen.clear();
    // One undeclared name refuses the whole query, even next to a declared one. Note is refused
    // because this test does not register it. The reader must not be called in any of these cases,
    // so seen stays empty.
    EXPECT_FALSE(store.queryProperties(DataItem::typeInfo, nullptr, {"title", "vendor"}, read));
    EXPECT_FALSE(store.queryProperties(DataItem::typeInfo, nullptr, {"title\" FROM x --"}, read));
    EXPECT_FALSE(store.queryProperties(Note::typeInfo, nullptr, {"text"}, read));
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(anyWarningContains(capture, "cannot search"));
}

TEST_F(DataStoreTest, ConditionsThatCannotBeSearchedGiveNoIterator) {
    ASSERT_TRUE(store.addItem(makeItem("Pad")));
    ASSERT_TRUE(store.commit(true));

    // The test holds this object until its last line, so the Variant in the condition refers to a
    // live object during the queries.
    Object* object = new Object;
    Variant objectValue;
    objectValue.setObject(object);
    ObjectRef<Condition> deep = equals("title", Variant("a"));
    // Each round puts the tree so far on the left of a new Or, so the condition on "a" ends up
    // below 100 of them.
    for (int i = 0; i < 100; ++i)
        deep = either(deep, equals("title", Variant("b")));

    struct Case {
        const char* name;
        ObjectRef<Condition> condition;
    };
    const Case cases[] = {
        {"a property name with SQL in it", equals("title\" OR 1=1 --", Variant("x"))},
        {"an undeclared property", equals("vendor", Variant("x"))},
        {"an object as value", equals("title", objectValue)},
        {"nested too deeply", deep},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Cleared in each round, so the warning checked below belongs to this case and not to an
        // earlier one.
        capture.clear();
        EXPECT_EQ(store.query(DataItem::typeInfo, test.condition), nullptr);
        EXPECT_TRUE(anyWarningContains(capture, "cannot search"))
            << testing::PrintToString(capture.warnings());
    }
    capture.clear();
    // Note is not registered here. The wording of this warning is left open; there just has to be
    // one.
    EXPECT_EQ(store.query(Note::typeInfo), nullptr) << "a class the store does not keep";
    EXPECT_FALSE(capture.warnings().empty());
    EXPECT_EQ(titles(store), std::vector<std::string>{"Pad"}) << "the table is as it was";
    object->release();
}

TEST_F(DataStoreTest, FailedWritesAreReportedAndStayPending) {
    ASSERT_TRUE(store.registerRecordClass(Note::typeInfo));
    auto note = make(new Note("first"));
    note->broken = true;
    ASSERT_TRUE(store.addItem(note));
    // Queued behind the broken note to show that a failed write does not keep later records from
    // being written.
    ASSERT_TRUE(store.addItem(make(new Note("second"))));

    // The answer is false as soon as one write fails, even though "second" reached the engine.
    EXPECT_FALSE(store.commit(true));
    EXPECT_TRUE(anyWarningContains(capture, "cannot insert a \"Note\" record"))
        << testing::PrintToString(capture.warnings());
    EXPECT_EQ(store.countPending(), 1) << "the failed insert waits; the other one was written";
    EXPECT_EQ(note->getStoreLink(), nullptr);

    // The note is not added again: the queue holds the record itself, and the next commit calls
    // its save anew.
    note->broken = false;
    capture.clear();
    EXPECT_TRUE(store.commit(true)) << "the next commit writes it";
    EXPECT_EQ(store.countPending(), 0);
    EXPECT_TRUE(capture.warnings().empty());

    // The row goes behind the store's back: the update and the removal cannot be written.
    ASSERT_TRUE(store.getBackend()->remove("Note", note->getRowID()));
    note->text = String("changed");
    // The note still has its link, so the store accepts both changes; that the row is gone comes
    // out only when they are written.
    ASSERT_TRUE(store.updateItem(note));
    ASSERT_TRUE(store.removeItem(note));
    EXPECT_FALSE(store.commit(true));
    EXPECT_TRUE(anyWarningContains(capture, "cannot update a \"Note\" record"));
    EXPECT_TRUE(anyWarningContains(capture, "cannot remove a \"Note\" record"));
    // The update and the removal are two entries for one record, and each stays after its own
    // failure, hence 2.
    EXPECT_EQ(store.countPending(), 2);
}

TEST_F(DataStoreTest, RecordsWhoseSaveFailsAreNotWritten) {
    ASSERT_TRUE(store.registerRecordClass(Note::typeInfo));
    auto note = make(new Note("first"));
    // The note's one field is a valid one, so it is the answer of save alone that must stop the
    // insert.
    note->refusing = true;
    ASSERT_TRUE(store.addItem(note));
    EXPECT_FALSE(store.commit(true));
    EXPECT_TRUE(anyWarningContains(capture, "cannot insert a \"Note\" record: its save failed"))
        << testing::PrintToString(capture.warnings());
    EXPECT_EQ(store.countPending(), 1);
    EXPECT_EQ(note->getStoreLink(), nullptr);

    note->refusing = false;
    // Written once, so that the second half of the test goes through an update instead of an
    // insert.
    ASSERT_TRUE(store.commit(true));
    note->text = String("changed");
    note->refusing = true;
    ASSERT_TRUE(store.updateItem(note));
    EXPECT_FALSE(store.commit(true));
    EXPECT_TRUE(anyWarningContains(capture, "cannot update a \"Note\" record: its save failed"));
    EXPECT_EQ(store.countPending(), 1);
}

TEST_F(DataStoreTest, RecordsTheStoreCannotTakeAreRefusedAtOnce) {
    auto stored = makeItem("stored");
    ASSERT_TRUE(store.addItem(stored));
    ASSERT_TRUE(store.commit(true));
    auto loose = makeItem("never added");

    struct Case {
        const char* name;
        bool accepted;
    };
    // The store is called while this table is built, from top to bottom; the loop below merely
    // checks the answers. The stored item must therefore be committed before this point.
    const Case cases[] = {
        {"a record of a class the store does not keep", store.addItem(make(new Note("x")))},
        {"a record that is stored already", store.addItem(stored)},
        {"an update of a record the store does not hold", store.updateItem(loose)},
        {"a removal of a record the store does not hold", store.removeItem(loose)},
        {"nothing", store.addItem(nullptr)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_FALSE(test.accepted);
    }
    // Five calls are refused but only four warnings are given, so one of the refusals is silent.
    EXPECT_EQ(capture.warnings().size(), 4u);
    EXPECT_EQ(store.countPending(), 0);

    auto pending = makeItem("pending");
    ASSERT_TRUE(store.addItem(pending));
    // This record has no link yet, just like the loose one above. It is accepted because it waits
    // in the queue, so the link alone does not decide.
    EXPECT_TRUE(store.updateItem(pending)) << "a record waiting to be inserted may be updated";
    EXPECT_TRUE(store.commit(true));
    EXPECT_EQ(titles(store), (std::vector<std::string>{"stored", "pending"}));
}

TEST_F(DataStoreTest, AQueryEndsAtTheFirstObjectOfAnotherClass) {
    ASSERT_TRUE(store.registerRecordClass(Stranger::typeInfo));
    ASSERT_TRUE(store.addItem(make(new Stranger)));
    ASSERT_TRUE(store.commit(true));

    Iterator* iterator = store.query(Stranger::typeInfo);
    ASSERT_NE(iterator, nullptr);
    // There is a row, so the walk does not begin as done. That the object is of the wrong class
    // turns out when next makes it, and the walk then ends. Callers must therefore check next for
    // null even after done answered false.
    EXPECT_FALSE(iterator->done());
    EXPECT_EQ(iterator->next(), nullptr) << "the class's factory made a plain Object";
    EXPECT_TRUE(iterator->done());
    iterator->release();
}

TEST_F(DataStoreTest, AForcedCommitWithNothingPendingMakesNoEngine) {
    // No database can be opened at an empty location, so an attempt to make an engine would leave
    // a warning.
    DataStore nowhere{Url()};
    EXPECT_TRUE(nowhere.commit(true));
    EXPECT_TRUE(capture.warnings().empty()) << "no engine was made, so none failed to open";
    EXPECT_FALSE(nowhere.open());
    EXPECT_TRUE(anyWarningContains(capture, "cannot open the database"));
}

TEST_F(DataStoreTest, IteratorsOutliveTheirStore) {
    // Held by pointer so that the store can be destroyed in the middle of the walk.
    auto other = std::make_unique<DataStore>(memoryLocation());
    ASSERT_TRUE(other->addItem(makeItem("one")));
    ASSERT_TRUE(other->addItem(makeItem("two")));
    ASSERT_TRUE(other->commit(true));
    Iterator* iterator = other->query(DataItem::typeInfo);
    ASSERT_NE(iterator, nullptr);
    auto* first = static_cast<DataItem*>(iterator->next());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getTitle().toUTF8(), "one");
    // The second record is still unread here, so the walk ends because the store has gone and not
    // because the rows ran out.
    other.reset();
    EXPECT_TRUE(iterator->done()) << "closing the store ended the walk";
    EXPECT_EQ(iterator->next(), nullptr);
    iterator->release();
}

TEST_F(DataStoreTest, WritesGoOnWhileAQueryWalks) {
    ASSERT_TRUE(store.addItem(makeItem("one")));
    ASSERT_TRUE(store.addItem(makeItem("two")));
    ASSERT_TRUE(store.commit(true));
    Iterator* iterator = store.query(DataItem::typeInfo);
    ASSERT_NE(iterator, nullptr);
    // The walk has to be under way, with a row read and another to come, when the writes below are
    // made.
    auto* first = static_cast<DataItem*>(iterator->next());
    ASSERT_NE(first, nullptr);

    first->setTitle(String("first"));
    EXPECT_TRUE(store.updateItem(first));
    EXPECT_TRUE(store.addItem(makeItem("three")));
    EXPECT_TRUE(store.commit(true)) << testing::PrintToString(capture.warnings());
    // The commit must not end the walk. Which record comes next is left open; the order of the
    // rows is checked with a new query.
    EXPECT_NE(iterator->next(), nullptr);
    iterator->release();
    // The updated row keeps its place, and the new one comes last.
    EXPECT_EQ(titles(store), (std::vector<std::string>{"first", "two", "three"}));
}

TEST_F(DataStoreTest, ThreadsShareOneStore) {
    constexpr int kPerThread = 150;
    auto work = [this](const char* title) {
        for (int i = 0; i < kPerThread; ++i) {
            EXPECT_TRUE(store.addItem(makeItem(title)));
            // A plain commit, so whichever thread fills the batch also writes records that the
            // other one queued.
            EXPECT_TRUE(store.commit());
        }
    };
    std::thread first(work, "first");
    std::thread second(work, "second");
    first.join();
    second.join();
    // Writes the rest that did not fill a batch. It comes after both joins, so no thread can add
    // more behind it.
    ASSERT_TRUE(store.commit(true));
    // Each title is counted on its own: 150 rows apiece, with none lost and none written twice.
    EXPECT_EQ(titles(store, equals("title", Variant("first"))).size(), static_cast<std::size_t>(kPerThread));
    EXPECT_EQ(titles(store, equals("title", Variant("second"))).size(), static_cast<std::size_t>(kPerThread));
}

TEST(DataStoreEngineTest, TheEngineComesFromThePlugInManagerAlone) {
    DebugCapture capture;
    ASSERT_TRUE(ZorvGetPlugInManager().unregisterFactory(IRecordStore::cid));
    // The factory is shared by the whole process, so it is put back by a destructor, which also
    // runs when an ASSERT leaves the test early. The store is declared later and so goes first,
    // while there is still no engine.
    struct Restore {
        ~Restore() { ZorvRegisterSqliteStore(); }
    } restore;

    // The store registers no engine of its own: without the factory it has none.
    DataStore store{memoryLocation()};
    ASSERT_TRUE(store.addItem(makeItem("waiting")));
    EXPECT_FALSE(store.commit(true));
    EXPECT_EQ(store.countPending(), 1);
    EXPECT_TRUE(anyWarningContains(capture, "no database engine"));
}

TEST(DataStoreEngineTest, WithoutAnEngineChangesWaitAndQueriesGiveNothing) {
    DebugCapture capture;
    IPlugInManager& plugIns = ZorvGetPlugInManager();
    ASSERT_TRUE(plugIns.unregisterFactory(IRecordStore::cid));
    // Here a factory exists but makes nothing, unlike in the test above, where there is none. The
    // store must answer both with the same warning.
    ASSERT_TRUE(plugIns.registerFactory(IRecordStore::cid, [] { return static_cast<IUnknown*>(nullptr); }));
    struct Restore {
        // Takes out whatever factory is registered at the end, the empty one after an early exit
        // or the SQLite one put back below, and registers the SQLite one anew.
        ~Restore() {
            ZorvGetPlugInManager().unregisterFactory(IRecordStore::cid);
            ZorvRegisterSqliteStore();
        }
    } restore;

    DataStore store{memoryLocation()};
    ASSERT_TRUE(store.addItem(makeItem("waiting")));
    EXPECT_FALSE(store.commit(true));
    EXPECT_EQ(store.countPending(), 1);
    EXPECT_EQ(store.query(DataItem::typeInfo), nullptr);
    EXPECT_TRUE(anyWarningContains(capture, "no database engine"));

    // The factory is changed while the store lives: a failed attempt to get an engine must not be
    // remembered, and the waiting record must still be there to write.
    ZorvGetPlugInManager().unregisterFactory(IRecordStore::cid);
    ZorvRegisterSqliteStore();
    EXPECT_TRUE(store.commit(true)) << "the engine is tried again";
    EXPECT_EQ(titles(store), std::vector<std::string>{"waiting"});
}

TEST(DataStoreFileTest, PendingChangesAreWrittenOnCloseAndDestruction) {
    filetest::TemporaryFolder folder;
    ASSERT_TRUE(folder.isValid());
    const Url location = folder.url("presets.db");
    {
        DataStore store{location};
        ASSERT_TRUE(store.addItem(makeItem("closed")));
        // There was no commit before this: close writes the waiting changes itself, however few
        // they are.
        EXPECT_TRUE(store.close());
        EXPECT_EQ(store.countPending(), 0);
        ASSERT_TRUE(store.addItem(makeItem("destroyed"))); // the store opens again for it, at destruction
    }
    // A second store on the same file, made after the first is gone, so the titles can only come
    // from the file.
    DataStore store{location};
    EXPECT_EQ(titles(store), (std::vector<std::string>{"closed", "destroyed"}));
}

TEST(DataStoreFileTest, AFileThatIsNotADatabaseIsLeftAlone) {
    DebugCapture capture;
    filetest::TemporaryFolder folder;
    ASSERT_TRUE(folder.isValid());
    std::string garbage;
    // The bytes run 7, 138, 13 and so on. As 131 is odd, each byte value comes once in 256 steps,
    // and so eight times in 2048. The first byte already differs from the start of an SQLite file
    // header.
    for (int i = 0; i < 2048; ++i)
        garbage += static_cast<char>((i * 131 + 7) & 0xFF);
    folder.write("presets.db", garbage);
    {
        DataStore store{folder.url("presets.db")};
        EXPECT_FALSE(store.open());
        EXPECT_TRUE(anyWarningContains(capture, "cannot open the database"));
        // The add is accepted although the database cannot be opened; the change waits in memory,
        // and only the commit fails.
        ASSERT_TRUE(store.addItem(makeItem("kept in memory")));
        EXPECT_FALSE(store.commit(true));
        EXPECT_EQ(store.countPending(), 1);
        EXPECT_EQ(store.query(DataItem::typeInfo), nullptr);
        // Cleared just before the store goes, so the warning checked after the block can only come
        // from its destruction.
        capture.clear();
    }
    EXPECT_TRUE(anyWarningContains(capture, "could not be written and are lost"));
    EXPECT_EQ(folder.read("presets.db"), garbage);
}

TEST(DataStoreFileTest, ADeletedDatabaseIsNotMadeAgain) {
    // The file goes while the store is open: the changes cannot reach it, and no empty database may take
    // its place, neither when the store is destroyed nor when it is closed and used again.
    struct Case {
        const char* what;
        bool closeFirst;
    };
    const Case cases[] = {{"destroyed while open", false}, {"closed, then destroyed", true}};
    // Each case gets its own folder and capture, so neither files nor warnings carry over.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        DebugCapture capture;
        filetest::TemporaryFolder folder;
        ASSERT_TRUE(folder.isValid());
        {
            DataStore store{folder.url("presets.db")};
            ASSERT_TRUE(store.open());
            ASSERT_TRUE(store.addItem(makeItem("one")));
            ASSERT_TRUE(store.addItem(makeItem("two")));
            // remove answers true only if there was a file, so this also checks that open had made
            // one.
            ASSERT_TRUE(std::filesystem::remove(folder.at("presets.db")));
            if (test.closeFirst) {
                // close cannot write the two changes and says so, but it must not drop them: the
                // count stays at 2, and the destructor gets to report them.
                EXPECT_FALSE(store.close());
                EXPECT_EQ(store.countPending(), 2) << "the changes stay pending";
                EXPECT_FALSE(store.open()) << "the database is not made again";
                EXPECT_EQ(titles(store), std::vector<std::string>{"<no iterator>"});
            }
        }
        EXPECT_TRUE(anyWarningContains(capture, "could not be written"))
            << testing::PrintToString(capture.warnings());
        // Checked once the store is destroyed, since its last attempt to write is where a new file
        // could appear.
        EXPECT_TRUE(std::filesystem::is_empty(folder.path)) << "no new database file, nor a journal";
    }
}

// ---- the records themselves ----

/** Records what a record writes, in order. */
class RecordingWriter final : public IDataRecordWriter {
public:
    // Logs the number of the Variant's kind before its text, so that a 1 stored as a number and a
    // "1" stored as a string look different in the log.
    void setValue(const char* name, const Variant& value) override {
        String text;
        value.toString(text);
        log += std::string(name) + "=" + std::to_string(value.kind()) + ":" + text.toUTF8() + ";";
    }
    void setText(const char* name, const String& text) override {
        log += std::string(name) + "=text:" + text.toUTF8() + ";";
    }
    void setBlob(const char* name, const void* data, std::size_t size) override {
        log += std::string(name) + "=blob:" + std::string(static_cast<const char*>(data), size) + ";";
    }
    std::string log;
};

// Serves values from a map. It overrides getValue alone, so getText and getBlob work as the
// interface itself defines them.
class MapReader final : public IDataRecordReader {
public:
    Variant getValue(const char* name) const override {
        // A name that is not in the map gives an empty Variant, which lets a test leave a property
        // out.
        auto found = values.find(name);
        return found == values.end() ? Variant() : found->second;
    }
    std::map<std::string, Variant> values;
};

TEST(DataItemTest, SavesItsValuesInOrder) {
    auto item = makeItem("Pad", "file:///p/a.preset?x=1", -2);
    item->setLastUsed(5);
    item->setModified(6);
    RecordingWriter writer;
    ASSERT_TRUE(item->save(writer));
    // The log fixes the order and the setter used for each value: the url goes through setText,
    // while the title goes through setValue as a string, kind 3, and the numbers as integers, kind
    // 1.
    EXPECT_EQ(writer.log,
              "url=text:file:///p/a.preset?x=1;title=3:Pad;useCount=1:-2;lastUsed=1:5;modified=1:6;");
}

TEST(DataItemTest, LoadsNumbersOfAnyKind) {
    struct Case {
        const char* name;
        Variant stored;
        std::int32_t useCount;
        std::int64_t lastUsed;
    };
    // The use count is the low half of the 64-bit value: 0x100000005 gives 5. A double is first
    // held to the 64-bit range, so 1e300 becomes INT64_MAX, whose low 32 bits are all ones and
    // read as -1. A text is not parsed, so "12" gives 0.
    const Case cases[] = {
        {"an integer", Variant(std::int64_t(42)), 42, 42},
        {"a fraction is cut", Variant(3.9), 3, 3},
        {"a negative fraction is cut toward zero", Variant(-3.9), -3, -3},
        {"the use count keeps the low 32 bits", Variant(std::int64_t(0x100000005)), 5, 0x100000005},
        {"a huge double is held to the range", Variant(1e300), -1, INT64_MAX},
        {"text", Variant("12"), 0, 0},
        {"missing", Variant(), 0, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        MapReader reader;
        reader.values["url"] = Variant("file:///p/a.preset");
        reader.values["title"] = Variant("Pad");
        // One value feeds both a 32-bit and a 64-bit property, so each case shows the two
        // conversions side by side.
        reader.values["useCount"] = test.stored;
        reader.values["lastUsed"] = test.stored;
        DataItem item;
        ASSERT_TRUE(item.load(reader));
        EXPECT_EQ(item.getUseCount(), test.useCount);
        EXPECT_EQ(item.getLastUsed(), test.lastUsed);
        // The reader has no "modified" in any case, so a missing number must load as 0.
        EXPECT_EQ(item.getModified(), 0);
        EXPECT_EQ(item.getTitle().toUTF8(), "Pad");
        String url;
        item.getUrl().getUrl(url);
        EXPECT_EQ(url.toUTF8(), "file:///p/a.preset");
    }
}

/** Counts what records tell it. */
class FakeLink final : public SimpleInterfaceObject<IDataStoreLink> {
public:
    // Keeps the bare address for comparing later; the record is about to go, so the pointer must
    // not be followed afterwards.
    void detach(IDataRecord* record) override { detached.push_back(record); }
    std::vector<IDataRecord*> detached;
};

TEST(DataItemTest, ARecordThatGoesTellsItsLink) {
    auto link = make(new FakeLink);
    auto* item = new DataItem;
    item->setStoreLink(link, 9);
    // retain answers the new count: one for link, one for the record and one for this call make 3.
    // The release after it gives the last one back.
    EXPECT_EQ(link->retain(), 3) << "the record holds the link";
    link->release();

    // A copy takes over the link and the row id and holds the link itself, so it must also tell
    // the link when it goes.
    auto* copy = new DataItem(*item);
    EXPECT_EQ(copy->getStoreLink(), link.get());
    EXPECT_EQ(copy->getRowID(), 9);
    // Taken while the record is alive, because detach gets an IDataRecord pointer and its address
    // need not equal that of the DataItem.
    const IDataRecord* face = item;
    // The copy goes first, so detached[0] is the copy and detached[1] the original.
    copy->release();
    item->release();
    ASSERT_EQ(link->detached.size(), 2u);
    EXPECT_EQ(link->detached[1], face);
    // One for link and one for this call: both records have given their references back.
    EXPECT_EQ(link->retain(), 2) << "both let go of it";
    link->release();

    auto* loose = new DataItem;
    loose->release();
    EXPECT_EQ(link->detached.size(), 2u) << "a record that was never stored tells nobody";
}

TEST(DataStoreInfoTest, ClonesAndStoresKeyAndValue) {
    auto link = make(new FakeLink);
    DataStoreInfo info(String("version"), String("3"));
    info.setStoreLink(link, 4);
    // clone answers a base type and a reference of the caller's own, hence the cast and make.
    auto clone = make(static_cast<DataStoreInfo*>(info.clone()));
    EXPECT_EQ(clone->getKey().toUTF8(), "version");
    EXPECT_EQ(clone->getValue().toUTF8(), "3");
    EXPECT_EQ(clone->getStoreLink(), link.get());
    EXPECT_EQ(clone->getRowID(), 4);
    clone.reset();
    // Takes the link off again, with the -1 that marks a record without a row, so info does not
    // tell the fake link when it goes.
    info.setStoreLink(nullptr, -1);

    DebugCapture capture;
    DataStore store{memoryLocation()};
    // No registerRecordClass comes before this: the store keeps this class by itself, as it does
    // DataItem.
    ASSERT_TRUE(store.addItem(make(new DataStoreInfo(String("schema"), String("1")))));
    ASSERT_TRUE(store.commit(true));
    Iterator* iterator = store.query(DataStoreInfo::typeInfo);
    ASSERT_NE(iterator, nullptr);
    auto* loaded = static_cast<DataStoreInfo*>(iterator->next());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->getKey().toUTF8(), "schema");
    EXPECT_EQ(loaded->getValue().toUTF8(), "1");
    iterator->release();
    // The name differs from the C++ class. The tests that call the engine directly reach their
    // tables by class name, so a change here would affect where the rows are looked for.
    EXPECT_STREQ(DataStoreInfo::typeInfo.getClassName(), "StoreInfo");
}

} // namespace
} // namespace tz
