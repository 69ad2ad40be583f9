// The preset index: the text search and the folder query of a descriptor store against the same queries
// written by hand as one prepared sqlite3 statement over the store's own table. 20,000 descriptors in ten
// classes of 2,000 and ten folders of 2,000, in a temporary SQLite file. Goal: each at most twice the
// hand-written query. Rounds interleaved, medians.
//
// The synchronisation of a preset folder of 1,000, 10,000 and 100,000 preset files (or the sizes of
// --scan-sizes), 50 to a folder: a quick re-synchronisation of the unchanged folder (its descriptors with
// their descriptions in a store file) against a plain recursive std::filesystem walk that reads each file's
// time (goal: at most 3 times), and the first scan of the folder into an empty store file against opening
// each package and parsing its "metainfo.xml" with libzip and expat directly and writing the same rows into
// a fresh SQLite file (a row per file with the store's columns and indexes and the meta information as its
// blob, a row per folder; one transaction, prepared statements) (goal: at most 2 times at every size). The
// packages are copies of one the program wrote, each with its own title, written once per size in a
// temporary folder.
//
//   preset_index_bench [--reps N] [--rows TEXT] [--side ours|reference] [--scan-sizes 1000,10000,100000]
//   (--rows: only the rows whose name holds TEXT, to profile one; --side: just one side of them)

#include "bench/BenchSupport.h"
#include "bench/PresetSettings.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/collections/Iterator.h"
#include "foundation/storage/files/PackageInfo.h"
#include "foundation/storage/files/StorableObject.h"
#include "foundation/storage/url/Url.h"
#include "library/presets/index/PresetFolderSync.h"
#include "library/presets/index/PresetQueries.h"
#include "library/presets/model/PresetFile.h"
#include "library/presets/model/PresetPackageHandler.h"
#include "library/presets/registry/PresetFileRegistry.h"
#include "platform/base/Stream.h"
#include "platform/system/packages/SystemFolders.h"

#include <benchmark/benchmark.h>
#include <expat.h>
#include <sqlite3.h>
#include <zip.h>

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

// ---- folder synchronisation ------------------------------------------------------------------------------

constexpr int kFilesPerFolder = 50;

/** One entry of a package: its name, bytes and compression method. */
struct PackageEntry {
    std::string name;
    std::string bytes;
    zip_int32_t method = ZIP_CM_DEFAULT;
};

/** Writes a preset package of the given title with the program's writer and answers its entries. */
std::vector<PackageEntry> writeModelPackage(const std::string& path, const std::string& title) {
    Url file;
    file.fromPosixPath(path.c_str(), IUrl::kFile);
    auto info = makeRef<PackageInfo>();
    MetaInfo::setTitle(*info, String::fromUTF8(title));
    Attributes::setString(*info, MetaInfo::kClassCategory, String("Synth"));
    if (!makeRef<PresetFile>(file, info.get())->store(makeRef<bench::PresetSettings>()->asUnknown()))
        std::abort();
    std::vector<PackageEntry> entries;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, nullptr);
    if (!archive) std::abort();
    for (zip_int64_t index = 0; index < zip_get_num_entries(archive, 0); index++) {
        zip_stat_t stat;
        zip_file_t* item = zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &stat) == 0
                               ? zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0)
                               : nullptr;
        if (!item) std::abort();
        PackageEntry entry{stat.name, std::string(static_cast<std::size_t>(stat.size), '\0'),
                           static_cast<zip_int32_t>(stat.comp_method)};
        if (zip_fread(item, entry.bytes.data(), stat.size) != static_cast<zip_int64_t>(stat.size))
            std::abort();
        zip_fclose(item);
        entries.push_back(std::move(entry));
    }
    zip_discard(archive);
    return entries;
}

/** Writes a package of the model's entries, its title changed to title, compressed as the model's. */
void writeCopy(const std::string& path, const std::vector<PackageEntry>& model, const std::string& modelTitle,
               const std::string& title) {
    const std::string from = "\"" + modelTitle + "\"";
    std::vector<std::string> bytes;
    bytes.reserve(model.size());
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, nullptr);
    if (!archive) std::abort();
    for (const PackageEntry& entry : model) {
        bytes.push_back(entry.bytes);
        if (entry.name == "metainfo.xml") {
            const std::size_t at = bytes.back().find(from);
            if (at == std::string::npos) std::abort();
            bytes.back().replace(at, from.size(), "\"" + title + "\"");
        }
        zip_source_t* source = zip_source_buffer(archive, bytes.back().data(), bytes.back().size(), 0);
        const zip_int64_t index =
            source ? zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0 ||
            zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), entry.method, 0) != 0)
            std::abort();
    }
    if (zip_close(archive) != 0) std::abort();
}

/** count preset files, 50 to a folder, below <temporary>/Presets, a registry of the package handler and a
    store file that holds their descriptors. */
struct PresetTree {
    std::string folder;
    Url location;
    ObjectRef<PresetFileRegistry> registry = makeRef<PresetFileRegistry>();
    std::unique_ptr<PresetDescriptorStore> store;

    int files = 0;

    explicit PresetTree(int count) : files(count) {
        char pattern[] = "/tmp/preset-sync-bench-XXXXXX";
        if (!::mkdtemp(pattern)) std::abort();
        folder = pattern;
        registerPresetClasses();
        registerPresetIndexClasses();
        if (!ZorvSetSystemFolder(kSystemFolderContent, (folder + "/content").c_str())) std::abort();
        PresetPackageHandler& packages = sharedPresetHandler();
        packages.retain(); // the registry takes over one reference
        registry->addHandler(&packages, true);
        location.fromPosixPath((folder + "/Presets").c_str(), IUrl::kFolder);
        // One package written by the program, the others copies of its entries with their own titles:
        // the program's writer syncs each file to disk, which took minutes for 100,000.
        const std::vector<PackageEntry> model = writeModelPackage(folder + "/Model.preset", "Preset 0");
        for (int index = 0; index < count; index++) {
            const std::string sub = folder + "/Presets/Set " + std::to_string(index / kFilesPerFolder);
            if (index % kFilesPerFolder == 0) std::filesystem::create_directories(sub);
            writeCopy(sub + "/Preset " + std::to_string(index) + ".preset", model, "Preset 0",
                      "Preset " + std::to_string(index));
        }
        Url storeLocation;
        storeLocation.fromPosixPath((folder + "/Sync.db").c_str(), IUrl::kFile);
        store = std::make_unique<PresetDescriptorStore>(storeLocation);
        if (scanNew(*store) != count) std::abort();
    }
    ~PresetTree() {
        store.reset();
        registry->terminate();
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }

    /** The first scan into target, its last changes written. */
    void scanNewOnly(PresetDescriptorStore& target) {
        {
            PresetScanContext context(target, *registry);
            scanNewFolder(context, location, String("User"));
        }
        if (!target.commit(true)) std::abort();
    }

    /** The same, answering how many descriptors target holds afterwards. */
    int scanNew(PresetDescriptorStore& target) {
        scanNewOnly(target);
        return static_cast<int>(queryFolder(target, location).size());
    }

    /** The quick re-synchronisation of the unchanged folder: what a re-index does per location. Answers the
        number of descriptors the tree held. */
    int synchronise() {
        PresetScanContext context(*store, *registry);
        PresetStoreFolder root(location.isCaseSensitive());
        buildStoreTree(root, *store, location);
        synchroniseFolder(context, location, String("User"), root);
        if (!store->commit(true)) std::abort();
        int count = 0;
        for (const auto& child : root.getChildren())
            count += static_cast<int>(child->getDescriptors().size());
        return count;
    }

    /** The floor of a re-synchronisation: every file's time, found by a recursive walk. */
    int walkTimes() const {
        int files = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder + "/Presets")) {
            if (!entry.is_regular_file()) continue;
            benchmark::DoNotOptimize(entry.last_write_time());
            files++;
        }
        return files;
    }

    /** The floor of a first scan: each package opened with libzip and its "metainfo.xml" parsed with
        expat, then a row for it written into a fresh SQLite file (the columns of the store's descriptor
        table: location, title, use, time and meta information, the meta information as a blob; the two
        indexes the store keeps for a kind's queries), and a row for each folder; one transaction,
        prepared statements. Answers the number of titles read. */
    int readMetaInfoDirectly() const {
        const std::string path = folder + "/Floor.db";
        std::filesystem::remove(path);
        sqlite3* db = nullptr;
        sqlite3_stmt* insertFile = nullptr;
        sqlite3_stmt* insertFolder = nullptr;
        if (sqlite3_open(path.c_str(), &db) != SQLITE_OK ||
            sqlite3_exec(db,
                         "CREATE TABLE \"Files\" (\"_id\" INTEGER PRIMARY KEY, \"url\" TEXT, "
                         "\"title\" TEXT, \"useCount\" INTEGER, \"lastUsed\" INTEGER, "
                         "\"modified\" INTEGER, \"category\" TEXT, \"classID\" TEXT, \"vendor\" TEXT, "
                         "\"creator\" TEXT, \"generator\" TEXT, \"subFolder\" TEXT, \"data\" BLOB);"
                         "CREATE INDEX \"Files.classID\" ON \"Files\" (\"classID\");"
                         "CREATE INDEX \"Files.category\" ON \"Files\" (\"category\");"
                         "CREATE TABLE \"Folders\" (\"url\" TEXT, \"title\" TEXT, \"modified\" INTEGER);"
                         "BEGIN",
                         nullptr, nullptr, nullptr) != SQLITE_OK ||
            sqlite3_prepare_v2(db,
                               "INSERT INTO \"Files\" (\"url\", \"title\", \"useCount\", \"lastUsed\", "
                               "\"modified\", \"category\", \"classID\", \"vendor\", \"creator\", "
                               "\"generator\", \"subFolder\", \"data\") "
                               "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)",
                               -1, &insertFile, nullptr) != SQLITE_OK ||
            sqlite3_prepare_v2(db, "INSERT INTO \"Folders\" VALUES (?1, ?2, ?3)", -1, &insertFolder,
                               nullptr) != SQLITE_OK)
            std::abort();
        struct Read {
            std::string title;
            std::string category;
        } read;
        int titles = 0;
        std::vector<char> bytes;
        const std::string top = folder + "/Presets";
        for (const auto& entry : std::filesystem::recursive_directory_iterator(top)) {
            const std::string url = "file://" + entry.path().string();
            const auto time = entry.last_write_time().time_since_epoch().count();
            if (entry.is_directory()) {
                bindText(insertFolder, 1, url);
                bindText(insertFolder, 2, entry.path().filename().string());
                sqlite3_bind_int64(insertFolder, 3, time);
                if (sqlite3_step(insertFolder) != SQLITE_DONE) std::abort();
                sqlite3_reset(insertFolder);
                continue;
            }
            if (!entry.is_regular_file()) continue;
            zip_t* archive = zip_open(entry.path().c_str(), ZIP_RDONLY, nullptr);
            if (!archive) continue;
            zip_stat_t info;
            zip_file_t* item = zip_stat(archive, "metainfo.xml", 0, &info) == 0
                                   ? zip_fopen(archive, "metainfo.xml", 0)
                                   : nullptr;
            if (item) {
                bytes.resize(static_cast<std::size_t>(info.size));
                if (zip_fread(item, bytes.data(), info.size) == static_cast<zip_int64_t>(info.size)) {
                    read = {};
                    XML_Parser parser = XML_ParserCreate(nullptr);
                    XML_SetUserData(parser, &read);
                    XML_SetStartElementHandler(parser,
                                               [](void* data, const XML_Char*, const XML_Char** attributes) {
                                                   auto& into = *static_cast<Read*>(data);
                                                   const char* id = nullptr;
                                                   const char* value = nullptr;
                                                   for (int at = 0; attributes[at]; at += 2) {
                                                       if (std::strcmp(attributes[at], "id") == 0)
                                                           id = attributes[at + 1];
                                                       if (std::strcmp(attributes[at], "value") == 0)
                                                           value = attributes[at + 1];
                                                   }
                                                   if (!id || !value) return;
                                                   if (std::strcmp(id, "Document:Title") == 0)
                                                       into.title = value;
                                                   if (std::strcmp(id, "Class:Category") == 0)
                                                       into.category = value;
                                               });
                    XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), 1);
                    XML_ParserFree(parser);
                    if (!read.title.empty()) titles++;
                    const std::string sub =
                        entry.path().parent_path().string().substr(std::min(top.size() + 1, url.size()));
                    bindText(insertFile, 1, url);
                    bindText(insertFile, 2, read.title);
                    sqlite3_bind_int64(insertFile, 3, 0);
                    sqlite3_bind_int64(insertFile, 4, 0);
                    sqlite3_bind_int64(insertFile, 5, time);
                    bindText(insertFile, 6, read.category);
                    for (int column = 7; column <= 10; column++)
                        sqlite3_bind_null(insertFile, column);
                    bindText(insertFile, 11, sub);
                    sqlite3_bind_blob(insertFile, 12, bytes.data(), static_cast<int>(bytes.size()),
                                      SQLITE_TRANSIENT);
                    if (sqlite3_step(insertFile) != SQLITE_DONE) std::abort();
                    sqlite3_reset(insertFile);
                }
                zip_fclose(item);
            }
            zip_close(archive);
        }
        sqlite3_finalize(insertFile);
        sqlite3_finalize(insertFolder);
        if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
        sqlite3_close(db);
        return titles;
    }
};

/** The first scan into a fresh store file each time; with count, answers how many descriptors the store
    holds afterwards (checked once before the rounds: reading them back is no part of the scan), else 0. */
int firstScan(PresetTree& tree, bool count) {
    const std::string path = tree.folder + "/First.db";
    std::filesystem::remove(path);
    Url storeLocation;
    storeLocation.fromPosixPath(path.c_str(), IUrl::kFile);
    PresetDescriptorStore target(storeLocation);
    if (count) return tree.scanNew(target);
    tree.scanNewOnly(target);
    return 0;
}

int run(int argc, char** argv) {
    int reps = 15;
    const char* only = nullptr;
    const char* side = nullptr;
    std::vector<int> scanSizes = {1000, 10000, 100000};
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--reps") == 0) reps = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--rows") == 0) only = argv[i + 1];
        if (std::strcmp(argv[i], "--side") == 0) side = argv[i + 1];
        if (std::strcmp(argv[i], "--scan-sizes") == 0) {
            scanSizes.clear();
            for (const char* at = argv[i + 1]; *at;) {
                char* end = nullptr;
                const long size = std::strtol(at, &end, 10);
                if (end == at || size <= 0) return 1;
                scanSizes.push_back(static_cast<int>(size));
                at = *end == ',' ? end + 1 : end;
            }
        }
    }
    const bool runOurs = !side || std::strcmp(side, "reference") != 0;
    const bool runReference = !side || std::strcmp(side, "ours") != 0;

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
    if (!rows.empty()) {
        bench::runInterleaved(rows, reps, runOurs, runReference);
        std::printf(
            "20,000 descriptors in 10 classes and 10 folders; goal: each query at most 2 times sqlite3 "
            "by hand\n");
        bench::printPairedRows(rows, 44);
    }

    for (const int files : scanSizes) {
        const std::string size = std::to_string(files);
        const std::string resyncName = "re-synchronise " + size + " unchanged / walk";
        const std::string scanName = "first scan of " + size + " / libzip + expat + sqlite3";
        std::vector<bench::PairedRow> syncRows;
        syncRows.push_back({resyncName.c_str(), nullptr, nullptr});
        syncRows.push_back({scanName.c_str(), nullptr, nullptr});
        if (only)
            std::erase_if(syncRows,
                          [&](const bench::PairedRow& row) { return !std::strstr(row.name, only); });
        if (syncRows.empty()) continue;
        PresetTree tree(files);
        // Both sides must see every file, or the figures compare different work.
        if (tree.synchronise() != files || tree.walkTimes() != files ||
            tree.readMetaInfoDirectly() != files || firstScan(tree, true) != files) {
            std::fprintf(stderr, "the synchronisation and its floors disagree\n");
            return 1;
        }
        for (bench::PairedRow& row : syncRows) {
            if (std::strstr(row.name, "re-synchronise")) {
                row.ours = [&] { benchmark::DoNotOptimize(tree.synchronise()); };
                row.reference = [&] { benchmark::DoNotOptimize(tree.walkTimes()); };
            } else {
                row.ours = [&] { benchmark::DoNotOptimize(firstScan(tree, false)); };
                row.reference = [&] { benchmark::DoNotOptimize(tree.readMetaInfoDirectly()); };
            }
        }
        bench::runInterleaved(syncRows, std::max(3, reps / 3), runOurs, runReference);
        std::printf(
            "\n%d preset files, 50 to a folder; goals: re-synchronise at most 3 times the walk, first "
            "scan at most 2 times libzip + expat + sqlite3\n",
            files);
        bench::printPairedRows(syncRows, 56);
    }
    return 0;
}

} // namespace
} // namespace tz

int main(int argc, char** argv) { return tz::run(argc, argv); }
