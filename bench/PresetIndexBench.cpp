// The preset index: the text search and the folder query of a descriptor store against the same queries
// written by hand as one prepared sqlite3 statement over the store's own table. 20,000 descriptors in ten
// classes of 2,000 and ten folders of 2,000, in a temporary SQLite file. Goal: each at most twice the
// hand-written query. Rounds interleaved, medians.
//
//   preset_index_bench [--reps N] [--rows TEXT]   (--rows: only the rows whose name holds TEXT, to profile
//   one)

#include "bench/BenchSupport.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/collections/Iterator.h"
#include "foundation/storage/url/Url.h"
#include "library/presets/index/PresetQueries.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tz {
namespace {

constexpr int kCount = 20000;
constexpr int kGroups = 10;
const char* const kTitles[] = {"Warm Pad", "Bright Lead", "Deep Bass", "Soft Keys", "Wide Strings"};

std::string classOf(int group) {
    return "{00000000-0000-4000-8000-00000000000" + std::to_string(group) + "}";
}
std::string folderOf(int group) { return "file:///bench/Folder" + std::to_string(group) + "/"; }

struct Index {
    std::string folder;
    std::unique_ptr<PresetDescriptorStore> store;

    Index() {
        char pattern[] = "/tmp/preset-index-bench-XXXXXX";
        if (!::mkdtemp(pattern)) std::abort();
        folder = pattern;
        Url location;
        location.fromPosixPath((folder + "/Index.db").c_str(), IUrl::kFile);
        store = std::make_unique<PresetDescriptorStore>(location);
        for (int index = 0; index < kCount; index++) {
            const int group = index % kGroups;
            auto descriptor = makeRef<PresetDescriptor>();
            descriptor->setUrl(Url(String::fromUTF8(folderOf((index / kGroups) % kGroups) + "p" +
                                                    std::to_string(index) + ".preset")));
            descriptor->setTitle(
                String::fromUTF8(std::string(kTitles[(index / kGroups) % 5]) + " " + std::to_string(index)));
            descriptor->setClassID(String::fromUTF8(classOf(group)));
            descriptor->setVendor(String("Zorv"));
            descriptor->setSubFolder(String::fromUTF8("Factory/Set" + std::to_string(index % 7)));
            if (!store->addItem(descriptor.get())) std::abort();
        }
        if (!store->commit(true)) std::abort();
    }
    ~Index() {
        store.reset();
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
};

Index& index() {
    static Index shared;
    return shared;
}

/** The store's table through a connection of its own. */
struct Hand {
    sqlite3* db = nullptr;
    sqlite3_stmt* search = nullptr;
    sqlite3_stmt* prefix = nullptr;

    Hand() {
        if (sqlite3_open_v2((index().folder + "/Index.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) !=
            SQLITE_OK)
            std::abort();
        const char* term = "(\"title\" LIKE ?%1$d ESCAPE '\\' OR \"vendor\" LIKE ?%1$d ESCAPE '\\' OR "
                           "\"creator\" LIKE ?%1$d ESCAPE '\\' OR \"subFolder\" LIKE ?%2$d ESCAPE '\\' OR "
                           "\"subFolder\" LIKE ?%3$d ESCAPE '\\')";
        char first[512];
        char second[512];
        std::snprintf(first, sizeof first, term, 1, 2, 3);
        std::snprintf(second, sizeof second, term, 4, 5, 6);
        const std::string text = std::string("SELECT \"url\" FROM \"PresetDescriptor\" WHERE (") + first +
                                 " OR " + second + ") AND \"classID\" IS ?7";
        if (sqlite3_prepare_v2(db, text.c_str(), -1, &search, nullptr) != SQLITE_OK) std::abort();
        if (sqlite3_prepare_v2(db,
                               "SELECT \"url\" FROM \"PresetDescriptor\" WHERE \"url\" LIKE ?1 ESCAPE '\\'",
                               -1, &prefix, nullptr) != SQLITE_OK)
            std::abort();
    }
    ~Hand() {
        sqlite3_finalize(search);
        sqlite3_finalize(prefix);
        sqlite3_close(db);
    }
    static int drain(sqlite3_stmt* statement) {
        int rows = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_text(statement, 0));
            rows++;
        }
        sqlite3_reset(statement);
        return rows;
    }
};

void bindText(sqlite3_stmt* statement, int index, const std::string& text) {
    sqlite3_bind_text(statement, index, text.c_str(), -1, SQLITE_TRANSIENT);
}

int search(PresetDescriptorStore& store) {
    PresetSearch search;
    search.terms = {String("wa*m"), String("br*ght")};
    auto start = makeRef<Attributes>();
    Attributes::setString(*start, "class", String::fromUTF8(classOf(3)));
    search.startInfo = start.get();
    int found = 0;
    searchPresets(
        store, search, [&found](const Url&) { found++; }, nullptr);
    return found;
}

int searchByHand(Hand& hand) {
    const std::pair<std::string, std::string> terms[] = {{"wa%m%", "%wa%m%"}, {"br%ght%", "%br%ght%"}};
    int slot = 1;
    for (const auto& [pattern, anywhere] : terms) {
        bindText(hand.search, slot, anywhere);
        bindText(hand.search, slot + 1, pattern);
        bindText(hand.search, slot + 2, "%/" + pattern);
        slot += 3;
    }
    bindText(hand.search, 7, classOf(3));
    return Hand::drain(hand.search);
}

int queryFolderByHand(Hand& hand) {
    bindText(hand.prefix, 1, folderOf(4) + "%");
    return Hand::drain(hand.prefix);
}

/** The store's own query of the folder pattern, each answer made a descriptor: what the folder query
    adds to it is the check of each answer. */
int storeQueryOnly(PresetDescriptorStore& store) {
    Condition* condition = nullptr;
    Condition::createPropertyMatches(&condition, "url", String::fromUTF8(folderOf(4) + "%"));
    int found = 0;
    Iterator* cursor = store.query(PresetDescriptor::typeInfo, condition);
    while (cursor && !cursor->done()) {
        benchmark::DoNotOptimize(cursor->nextObject());
        found++;
    }
    if (cursor) cursor->release();
    condition->release();
    return found;
}

int run(int argc, char** argv) {
    int reps = 15;
    const char* only = nullptr;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--reps") == 0) reps = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--rows") == 0) only = argv[i + 1];
    }

    PresetDescriptorStore& store = *index().store;
    Hand hand;
    const Url folder(String::fromUTF8(folderOf(4)), IUrl::kFolder);
    // Both sides must find the same answers, or the figures compare different work.
    if (search(store) != searchByHand(hand) ||
        static_cast<int>(queryFolder(store, folder).size()) != queryFolderByHand(hand)) {
        std::fprintf(stderr, "the queries and their hand-written forms disagree\n");
        return 1;
    }

    std::vector<bench::PairedRow> rows;
    rows.push_back({"search, 2 terms in a class of 2,000 / sqlite3",
                    [&] { benchmark::DoNotOptimize(search(store)); },
                    [&] { benchmark::DoNotOptimize(searchByHand(hand)); }});
    rows.push_back({"queryFolder, 2,000 / sqlite3",
                    [&] { benchmark::DoNotOptimize(queryFolder(store, folder).size()); },
                    [&] { benchmark::DoNotOptimize(queryFolderByHand(hand)); }});
    rows.push_back({"(store query alone) / sqlite3", [&] { benchmark::DoNotOptimize(storeQueryOnly(store)); },
                    [&] { benchmark::DoNotOptimize(queryFolderByHand(hand)); }});
    if (only) std::erase_if(rows, [&](const bench::PairedRow& row) { return !std::strstr(row.name, only); });
    bench::runInterleaved(rows, reps);
    std::printf("20,000 descriptors in 10 classes and 10 folders; goal: each query at most 2 times sqlite3 "
                "by hand\n");
    bench::printPairedRows(rows, 44);
    return 0;
}

} // namespace
} // namespace tz

int main(int argc, char** argv) { return tz::run(argc, argv); }
