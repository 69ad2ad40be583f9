// The data store's batched writes: records queued one by one without a commit, then written in one
// commit, against the same rows inserted by hand with one prepared sqlite3 statement in one transaction,
// each side on an in-memory database of its own. Two sizes show how the cost per record grows with the
// number that wait: a queue that searched what waits on every add would grow with it. Rounds interleaved,
// medians. A last row reads the larger set back with a query, each record made from its row, against
// sqlite3 stepping the same rows and reading each column.
//
//   data_store_bench [--reps N]

#include "bench/BenchSupport.h"
#include "bench/SqliteStepping.h"
#include "foundation/objects/collections/Iterator.h"
#include "foundation/objects/core/String.h"
#include "foundation/storage/data/DataStore.h"
#include "foundation/storage/url/Url.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/files/SqliteStore.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace tz {
namespace {

struct Row {
    std::string url;
    std::string title;
};

std::vector<Row> rowsOf(int count) {
    std::vector<Row> rows;
    rows.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        rows.push_back(
            {"file:///presets/Folder" + std::to_string(i % 10) + "/p" + std::to_string(i) + ".preset",
             "Preset " + std::to_string(i)});
    return rows;
}

/** Queues a DataItem per row into store, then writes them all in one commit. */
std::int32_t queueAndCommit(DataStore& store, const std::vector<Row>& rows) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto item = makeRef<DataItem>();
        item->setUrl(Url(String::fromUTF8(rows[i].url)));
        item->setTitle(String::fromUTF8(rows[i].title));
        item->setUseCount(static_cast<std::int32_t>(i));
        if (!store.addItem(item.get())) std::abort();
    }
    const std::int32_t queued = store.countPending();
    if (!store.commit(true)) std::abort();
    return queued;
}

std::int32_t queueAndCommit(const std::vector<Row>& rows) {
    DataStore store{Url::makeMemoryUrl(String("bench"), String("store"))};
    return queueAndCommit(store, rows);
}

/** Walks every DataItem of store as a query answers them, touching each one's values. */
int readBack(DataStore& store) {
    Iterator* iterator = store.query(DataItem::typeInfo);
    if (!iterator) std::abort();
    int count = 0;
    while (!iterator->done())
        if (auto* item = static_cast<DataItem*>(iterator->next())) {
            benchmark::DoNotOptimize(item->getUrl().getPath().length() + item->getTitle().length());
            count++;
        }
    iterator->release();
    return count;
}

/** The same rows into the table the engine makes for DataItem, with its index on "url", in db. */
int insertByHand(sqlite3* db, const std::vector<Row>& rows) {
    const char* schema = "CREATE TABLE \"DataItem\" (\"url\" TEXT, \"title\" TEXT, \"useCount\" INTEGER, "
                         "\"lastUsed\" INTEGER, \"modified\" INTEGER);"
                         "CREATE INDEX \"DataItem_url\" ON \"DataItem\" (\"url\");";
    if (sqlite3_exec(db, schema, nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
    sqlite3_stmt* insert = nullptr;
    if (sqlite3_prepare_v2(db,
                           "INSERT INTO \"DataItem\" (\"url\", \"title\", \"useCount\", \"lastUsed\", "
                           "\"modified\") VALUES (?1, ?2, ?3, ?4, ?5)",
                           -1, &insert, nullptr) != SQLITE_OK)
        std::abort();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    int written = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        sqlite3_bind_text(insert, 1, rows[i].url.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, rows[i].title.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 3, static_cast<sqlite3_int64>(i));
        sqlite3_bind_int64(insert, 4, 0);
        sqlite3_bind_int64(insert, 5, 0);
        if (sqlite3_step(insert) == SQLITE_DONE) ++written;
        sqlite3_reset(insert);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(insert);
    return written;
}

int insertByHand(const std::vector<Row>& rows) {
    sqlite3* db = nullptr;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK) std::abort();
    const int written = insertByHand(db, rows);
    sqlite3_close(db);
    return written;
}

int run(int argc, char** argv) {
    int reps = 9;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--reps") == 0) reps = std::max(1, std::atoi(argv[i + 1]));
    ZorvRegisterSqliteStore(); // false when the library registered it already

    const std::vector<Row> small = rowsOf(2000);
    const std::vector<Row> large = rowsOf(20000);
    // Both sides must write every row, or the figures compare different work.
    if (queueAndCommit(small) != 2000 || insertByHand(small) != 2000) {
        std::fprintf(stderr, "the store and the hand-written inserts disagree\n");
        return 1;
    }

    std::vector<bench::PairedRow> rows;
    rows.push_back({"2,000 queued, one commit / sqlite3",
                    [&] { benchmark::DoNotOptimize(queueAndCommit(small)); },
                    [&] { benchmark::DoNotOptimize(insertByHand(small)); }});
    rows.push_back({"20,000 queued, one commit / sqlite3",
                    [&] { benchmark::DoNotOptimize(queueAndCommit(large)); },
                    [&] { benchmark::DoNotOptimize(insertByHand(large)); }});
    // The large rows read back: a query's records made from the rows against sqlite3 stepping them.
    DataStore stored{Url::makeMemoryUrl(String("bench"), String("read"))};
    sqlite3* db = nullptr;
    sqlite3_stmt* select = nullptr;
    if (queueAndCommit(stored, large) != 20000 || sqlite3_open(":memory:", &db) != SQLITE_OK ||
        insertByHand(db, large) != 20000 ||
        sqlite3_prepare_v2(db, "SELECT rowid, * FROM \"DataItem\" ORDER BY rowid", -1, &select, nullptr) !=
            SQLITE_OK ||
        readBack(stored) != 20000 || bench::stepEveryColumn(select) != 20000) {
        std::fprintf(stderr, "the store and the hand-written table do not hold the same rows\n");
        return 1;
    }
    rows.push_back({"20,000 read by a query / sqlite3 stepping",
                    [&] { benchmark::DoNotOptimize(readBack(stored)); },
                    [&] { benchmark::DoNotOptimize(bench::stepEveryColumn(select)); }});
    bench::runInterleaved(rows, reps);
    std::printf("DataItems queued without a commit, then written in one; the ratio should not grow with the "
                "count. Then read back by a query, each record made from its row\n");
    bench::printPairedRows(rows, 40);
    sqlite3_finalize(select);
    sqlite3_close(db);
    return 0;
}

} // namespace
} // namespace tz

int main(int argc, char** argv) { return tz::run(argc, argv); }
