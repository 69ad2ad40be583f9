// The preset manager over an index store file: getPresets of one kind (200 preset files in their own
// folder) from an index of 10,000 descriptors in 200 folders, against selecting the same rows with one
// prepared sqlite3 statement over the store's table (goal: at most 3 times); and a quick updatePresets over
// the unchanged folders against walking the same folders with std::filesystem and reading the kinds the
// index holds with one sqlite3 statement, as an update learns its class keys again (goal: at most 2 times).
// Rounds interleaved, medians.
//
//   preset_manager_bench [--reps N]

#include "bench/BenchSupport.h"
#include "bench/PresetSettings.h"
#include "bench/SqliteStepping.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/collections/ObjectArray.h"
#include "foundation/storage/files/PackageInfo.h"
#include "foundation/storage/files/StorableObject.h"
#include "foundation/storage/url/Url.h"
#include "library/presets/index/PresetDescriptor.h"
#include "library/presets/index/PresetQueries.h"
#include "library/presets/manager/PresetManager.h"
#include "library/presets/model/Preset.h"
#include "library/presets/model/PresetFile.h"
#include "library/presets/model/PresetPackageHandler.h"
#include "library/presets/registry/PresetSystem.h"
#include "platform/base/Stream.h"
#include "platform/system/packages/SystemFolders.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

namespace tz {
namespace {

constexpr int kFolders = 200;
constexpr int kPerFolder = 50;
constexpr int kKindFiles = 200;
constexpr const char* kKind = "Synth";

bool writePreset(const std::string& path, const std::string& title) {
    Url location;
    location.fromPosixPath(path.c_str(), IUrl::kFile);
    auto info = makeRef<PackageInfo>();
    MetaInfo::setTitle(*info, String::fromUTF8(title.c_str()));
    Attributes::setString(*info, MetaInfo::kClassCategory, String(kKind));
    auto preset = makeRef<PresetFile>(location, info.get());
    auto settings = makeRef<bench::PresetSettings>();
    return preset->store(settings->asUnknown());
}

/** The kind's 200 files indexed by the manager, 9,800 descriptors of other kinds in 196 other folders
    added to the same store file. */
struct Setup {
    std::string folder;
    std::string kindFolder;
    ObjectRef<PresetDescriptorStore> store;
    ObjectRef<Attributes> metaInfo = makeRef<Attributes>();

    Setup() {
        char pattern[] = "/tmp/preset-manager-bench-XXXXXX";
        if (!::mkdtemp(pattern)) std::abort();
        folder = pattern;
        ::setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
        registerPresetClasses();
        registerPresetIndexClasses();
        if (!ZorvSetSystemFolder(kSystemFolderContent, (folder + "/content").c_str())) std::abort();
        Url root;
        root.fromPosixPath((folder + "/content/Presets").c_str(), IUrl::kFolder);
        sharedPresetHandler().setPresetRootFolder(root);
        registerPresetPackageHandler();
        kindFolder = folder + "/content/Presets/(Unknown Vendor)";
        for (int sub = 0; sub < 4; sub++) {
            const std::string path = kindFolder + "/Set" + std::to_string(sub);
            std::filesystem::create_directories(path);
            for (int at = 0; at < kKindFiles / 4; at++)
                if (!writePreset(path + "/Sound " + std::to_string(sub * 100 + at) + ".preset",
                                 "Sound " + std::to_string(sub * 100 + at)))
                    std::abort();
        }
        Url location;
        location.fromPosixPath((folder + "/Index.db").c_str(), IUrl::kFile);
        store = makeRef<PresetDescriptorStore>(location);
        for (int index = 0; index < kFolders * kPerFolder - kKindFiles; index++) {
            const int other = index % (kFolders - 4);
            auto descriptor = makeRef<PresetDescriptor>();
            descriptor->setUrl(Url(String::fromUTF8("file:///elsewhere/Folder" + std::to_string(other) +
                                                    "/p" + std::to_string(index) + ".preset")));
            descriptor->setTitle(String::fromUTF8("Other " + std::to_string(index)));
            descriptor->setCategory(String::fromUTF8("Kind" + std::to_string(other % 20)));
            if (!store->addItem(descriptor.get())) std::abort();
        }
        if (!store->commit(true)) std::abort();
        (void)presetManagerInstance();
        presetManagerObject()->setIndexStore(store.get());
        presetManagerObject()->updatePresets(false);
        Attributes::setString(*metaInfo, MetaInfo::kClassCategory, String(kKind));
    }
    ~Setup() {
        if (PresetManager* manager = presetManagerObject()) manager->setIndexStore(nullptr);
        terminatePresetSingletons();
        store = nullptr;
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }

    int getPresets() {
        ObjectRef<ObjectArray> presets = presetManagerObject()->getPresets(metaInfo.get());
        return presets ? presets->count() : -1;
    }
    int quickUpdate() {
        presetManagerObject()->updatePresets(true);
        return 1;
    }
    /** The floor of the quick update: the same folders walked, each file's time read. */
    int walk() const {
        int files = 0;
        std::error_code error;
        for (std::filesystem::recursive_directory_iterator it(folder + "/content/Presets", error), end;
             !error && it != end; it.increment(error)) {
            if (!it->is_regular_file(error)) continue;
            benchmark::DoNotOptimize(std::filesystem::last_write_time(it->path(), error));
            files++;
        }
        return files;
    }
};

/** The same rows by hand: every column of the kind's descriptors; and the kinds the index holds. */
struct Hand {
    sqlite3* db = nullptr;
    sqlite3_stmt* kind = nullptr;
    sqlite3_stmt* kinds = nullptr;

    explicit Hand(const std::string& folder) {
        if (sqlite3_open_v2((folder + "/Index.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) !=
                SQLITE_OK ||
            sqlite3_prepare_v2(db, "SELECT * FROM \"PresetDescriptor\" WHERE \"category\" IS ?1", -1, &kind,
                               nullptr) != SQLITE_OK ||
            sqlite3_prepare_v2(db, "SELECT \"classID\", \"category\" FROM \"PresetDescriptor\"", -1, &kinds,
                               nullptr) != SQLITE_OK)
            std::abort();
    }
    ~Hand() {
        sqlite3_finalize(kind);
        sqlite3_finalize(kinds);
        sqlite3_close(db);
    }
    /** The distinct class ids, and the categories of the descriptors without one: what an update learns
        of the kinds the index holds once its folders are walked. */
    int classKeys() {
        std::set<std::string> ids;
        std::set<std::string> categories;
        while (sqlite3_step(kinds) == SQLITE_ROW) {
            const auto* id = reinterpret_cast<const char*>(sqlite3_column_text(kinds, 0));
            const auto* category = reinterpret_cast<const char*>(sqlite3_column_text(kinds, 1));
            if (id && *id)
                ids.emplace(id);
            else
                categories.emplace(category ? category : "");
        }
        sqlite3_reset(kinds);
        return static_cast<int>(ids.size() + categories.size());
    }
    int select() {
        sqlite3_bind_text(kind, 1, kKind, -1, SQLITE_STATIC);
        return bench::stepEveryColumn(kind);
    }
};

int run(int argc, char** argv) {
    int reps = 15;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--reps") == 0) reps = std::max(1, std::atoi(argv[i + 1]));
    ZorvSetApplicationFolderName("Preset Manager Bench");
    Setup setup;
    Hand hand(setup.folder);
    // Both sides must see the same rows and files, or the figures compare different work.
    if (setup.getPresets() != kKindFiles || hand.select() != kKindFiles || setup.walk() != kKindFiles ||
        hand.classKeys() != static_cast<int>(setup.store->getClassKeys().size())) {
        std::fprintf(stderr, "the manager and its floors disagree: %d %d %d\n", setup.getPresets(),
                     hand.select(), setup.walk());
        return 1;
    }
    std::vector<bench::PairedRow> rows;
    rows.push_back({"getPresets, 200 of 10,000 / sqlite3",
                    [&] { benchmark::DoNotOptimize(setup.getPresets()); },
                    [&] { benchmark::DoNotOptimize(hand.select()); }});
    // An update walks the folders and learns again which kinds the whole index holds (its class keys):
    // the floor does both.
    rows.push_back({"quick updatePresets / walk + kinds",
                    [&] { benchmark::DoNotOptimize(setup.quickUpdate()); },
                    [&] {
                        benchmark::DoNotOptimize(setup.walk());
                        benchmark::DoNotOptimize(hand.classKeys());
                    }});
    bench::runInterleaved(rows, reps);
    std::printf("10,000 descriptors in 200 folders, a kind of 200 preset files; goals: getPresets at most 3 "
                "times sqlite3, quick update at most 2 times the walk and the kinds\n");
    bench::printPairedRows(rows, 44);
    return 0;
}

} // namespace
} // namespace tz

int main(int argc, char** argv) { return tz::run(argc, argv); }
