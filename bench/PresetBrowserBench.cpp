// The preset browser's nodes on the path a user takes, at several library sizes (one preset kind of each
// size, 1,000 and 10,000 presets by default), timed in the same run against fair floors that read what the
// user's path must read, the kind's rows of the index file:
// - a container of the kind, loaded at once from the attached index, listed and its visible list page drawn,
//   against the same rows stepped with sqlite3 and the same tree built of plain FolderNodes and BrowserNodes
//   from their titles and sub folders, ordered, and the same page drawn. Goal: at most 2 times the floor,
//   and at most 300 B of heap a preset while the container is listed (the floor's heap is printed beside).
// - a PresetParam of the kind filled and its tree menu built, against the same rows stepped with sqlite3 and
//   a std::map of their sub folders and titles, each list sorted. Goal: at most 3 times the floor.
// - the manager's getPresets of the kind alone against the same rows stepped with sqlite3 (every column of
//   every row, as the index's own query reads them). Goal: at most 3 times.
// The page is drawn with the node images of the preset browser's theme.
//
//   preset_browser_bench [--reps N] [--sizes 1000,10000,100000]
#include "bench/BenchSupport.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/collections/ObjectArray.h"
#include "foundation/objects/core/String.h"
#include "framework/application/components/RootComponent.h"
#include "framework/controls/itemviews/ItemViewFaces.h"
#include "framework/controls/listmodels/ItemModel.h"
#include "library/browser/files/FileIcons.h"
#include "library/presets/browser/PresetContainerNode.h"
#include "library/presets/collections/ObjectPreset.h"
#include "library/presets/collections/PresetCollectionHandler.h"
#include "library/presets/collections/testing/PresetTestObjects.h"
#include "library/presets/index/PresetQueries.h"
#include "library/presets/manager/PresetManager.h"
#include "library/presets/model/Preset.h"
#include "library/presets/model/PresetPackageHandler.h"
#include "library/presets/params/PresetParam.h"
#include "library/presets/registry/PresetSystem.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/themes/ThemeManager.h"
#include "platform/gui/views/Theme.h"
#include "platform/system/packages/SystemFolders.h"
#include "platform/system/threads/SignalHandler.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tz {
namespace {

constexpr int kFolders = 50;
constexpr int kPageRows = 24;

/** Draws the first rows of a folder's children as a list page does: icon cell and title. */
void drawPage(const FolderNode& folder, IGraphicsPort& port) {
    CellDrawInfo info;
    info.port = &port;
    std::int32_t row = 0;
    for (Object* child : folder.getChildren()) {
        if (row == kPageRows) break;
        auto* node = static_cast<BrowserNode*>(child);
        info.rect = Rect(24, row * 18, 320, row * 18 + 18);
        if (IImage* icon = node->getIcon()) port.drawImage(icon, PointF(4, static_cast<float>(row * 18)));
        if (!node->drawDetail(info, "", 1)) ItemModel::drawTitle(info, node->getTitle(), true, 0, 1);
        row++;
    }
}

/** Orders the children of folder and of every folder below it as the plain nodes compare. */
void sortTree(FolderNode& folder) {
    folder.getChildren().sort();
    for (Object* child : folder.getChildren())
        if (FolderNode* sub = FolderNode::cast(child)) sortTree(*sub);
}

/** Sub folder of a preset: one of kFolders, in two levels. */
std::string folderOf(int i) {
    return "Group" + std::to_string(i % 5) + "/Folder" + std::to_string(i % kFolders);
}

/** Writes count presets of the class into classFolder. */
void writePresets(const std::string& classFolder, IAttributes& metaInfo, int count, const char* prefix) {
    for (int i = 0; i < count; ++i) {
        const std::string path =
            classFolder + folderOf(i) + "/" + prefix + std::to_string((i * 7919) % count) + ".preset";
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        Url location;
        location.fromPosixPath(path.c_str(), IUrl::kFile);
        ObjectRef<IPreset> preset = sharedPresetHandler().createPreset(location, &metaInfo);
        auto document = makeRef<test::TextData>(std::string("data"));
        if (!preset || !preset->store(document->asUnknown())) std::exit(1);
    }
}

/** Counts the calls of a menu build. */
class CountingBuilder final : public IPresetMenuBuilder {
public:
    IUnknown* addEntry(IUnknown*, std::int32_t) override {
        entries++;
        return nullptr;
    }
    IUnknown* addSubMenu(IUnknown* menu, const String&) override {
        menus++;
        return menu;
    }
    void setIcon(IUnknown*, IImage*) override {}
    int entries = 0;
    int menus = 0;
};

/** Heap bytes in use. */
std::size_t heapInUse() { return mallinfo2().uordblks; }

/** A kind's rows in the index through a connection of its own, read as the floors read them: every column
    stepped, the title and the sub folder kept. */
struct KindRows {
    sqlite3_stmt* select = nullptr;
    int titleColumn = -1;
    int subFolderColumn = -1;

    KindRows(sqlite3* db, const std::string& category) {
        if (sqlite3_prepare_v2(db, "SELECT * FROM \"PresetDescriptor\" WHERE \"category\" IS ?1", -1, &select,
                               nullptr) != SQLITE_OK)
            std::exit(1);
        sqlite3_bind_text(select, 1, category.c_str(), -1, SQLITE_TRANSIENT);
        for (int column = 0; column < sqlite3_column_count(select); column++) {
            const std::string name = sqlite3_column_name(select, column);
            if (name == "title") titleColumn = column;
            if (name == "subFolder") subFolderColumn = column;
        }
        if (titleColumn < 0 || subFolderColumn < 0) std::exit(1);
    }
    ~KindRows() { sqlite3_finalize(select); }
    KindRows(const KindRows&) = delete;
    KindRows& operator=(const KindRows&) = delete;

    /** Steps every column of every row, calling row(title, subFolder) for each; answers the rows. */
    template <class Row>
    int step(Row&& row) {
        int count = 0;
        while (sqlite3_step(select) == SQLITE_ROW) {
            for (int column = 0; column < sqlite3_column_count(select); column++)
                benchmark::DoNotOptimize(sqlite3_column_blob(select, column));
            const auto* title = reinterpret_cast<const char*>(sqlite3_column_text(select, titleColumn));
            const auto* sub = reinterpret_cast<const char*>(sqlite3_column_text(select, subFolderColumn));
            row(title ? title : "", sub ? sub : "");
            count++;
        }
        sqlite3_reset(select);
        return count;
    }
};

/** The plain tree of a kind's rows: a folder for each level of a sub folder, made once, with the folder
    image; a BrowserNode for each title; every folder's children ordered. */
ObjectRef<FolderNode> buildPlainTree(KindRows& rows, IImage* folderIcon) {
    auto top = makeRef<FolderNode>(String("Synths"));
    std::map<std::string, FolderNode*> folders;
    rows.step([&](const char* title, const char* subFolder) {
        const std::string path = subFolder;
        FolderNode*& target = folders[path];
        if (!target) {
            FolderNode* parent = top.get();
            for (std::size_t start = 0; start < path.size();) {
                const std::size_t end = std::min(path.find('/', start), path.size());
                FolderNode*& level = folders[path.substr(0, end)];
                if (!level) {
                    level = new FolderNode(String::fromUTF8(path.substr(start, end - start).c_str()));
                    level->setIcon(folderIcon);
                    parent->addNode(level);
                }
                parent = level;
                start = end + 1;
            }
            target = parent;
        }
        target->addNode(new BrowserNode(String::fromUTF8(title)));
    });
    sortTree(*top);
    return top;
}

/** The std::map of a kind's rows: titles by sub folder, each list sorted. Answers the titles. */
int mapRows(KindRows& rows) {
    std::map<std::string, std::vector<std::string>> byFolder;
    rows.step([&](const char* title, const char* subFolder) { byFolder[subFolder].emplace_back(title); });
    int count = 0;
    for (auto& [name, list] : byFolder) {
        std::sort(list.begin(), list.end());
        count += static_cast<int>(list.size());
    }
    return count;
}

/** One library size: its kind's meta information and its rows. */
struct Kind {
    int count = 0;
    std::string category;
    ObjectRef<Attributes> metaInfo;
    std::unique_ptr<KindRows> rows;
    std::string names[3];
};

int run(int argc, char** argv) {
    int reps = 9;
    std::vector<int> sizes = {1000, 10000};
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--reps") == 0) reps = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--sizes") == 0) {
            sizes.clear();
            for (const char* at = argv[i + 1]; *at;) {
                char* end = nullptr;
                const long size = std::strtol(at, &end, 10);
                if (end == at || size <= 0) return 1;
                sizes.push_back(static_cast<int>(size));
                at = *end == ',' ? end + 1 : end;
            }
        }
    }
    char pattern[] = "/tmp/preset-browser-bench-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) return 1;
    const std::string folder = made;
    ZorvSetSystemFolder(kSystemFolderContent, (folder + "/content").c_str());
    ZorvSetSystemFolder(kSystemFolderDeployment, (folder + "/installed").c_str());
    // The theme the nodes' images come from, as the preset browser's (the file icons read it once made).
    const ObjectRef<ITheme> theme = adoptRef(ZorvGetThemeManager().loadTheme(
        "resource:///themes/default/presetbrowser.xml", "presetbrowser", nullptr));
    if (!theme) return 1;
    RootComponent::instance().setTheme(theme.get());
    IImage* folderIcon = FileIcons::instance().getFolderIcon(false);
    registerPresetClasses();
    registerPresetCollectionClasses();
    Url root;
    root.fromPosixPath((folder + "/content/Presets").c_str(), IUrl::kFolder);
    sharedPresetHandler().setPresetRootFolder(root);
    registerPresetPackageHandler();
    registerPresetCollectionHandler();
    // Every kind shares the class folder of no vendor; the index tells them apart by category.
    const std::string classFolder = folder + "/content/Presets/(Unknown Vendor)/";
    std::vector<Kind> kinds(sizes.size());
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        Kind& kind = kinds[k];
        kind.count = sizes[k];
        kind.category = "Synth" + std::to_string(kind.count);
        kind.metaInfo = makeRef<Attributes>();
        Attributes::setString(*kind.metaInfo, MetaInfo::kClassCategory, String::fromUTF8(kind.category));
        writePresets(classFolder + kind.category + "/", *kind.metaInfo, kind.count, "Synth ");
    }
    // The index a user's program keeps: a file.
    Url indexLocation;
    indexLocation.fromPosixPath((folder + "/Index.db").c_str(), IUrl::kFile);
    auto store = makeRef<PresetDescriptorStore>(indexLocation);
    (void)presetManagerInstance();
    presetManagerObject()->setIndexStore(store.get());
    presetManagerInstance()->updatePresets(false);
    (void)ZorvGetSignalHandler().pump();

    sqlite3* db = nullptr;
    if (sqlite3_open_v2((folder + "/Index.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return 1;
    for (Kind& kind : kinds) {
        kind.rows = std::make_unique<KindRows>(db, kind.category);
        if (kind.rows->step([](const char*, const char*) {}) != kind.count) {
            std::fprintf(stderr, "the index does not hold the presets written\n");
            return 1;
        }
    }

    ObjectRef<IBitmap> canvas = adoptRef(ZorvCreateBitmap(340, kPageRows * 18, kBitmapARGB32, 1.0f));
    ObjectRef<IGraphicsPort> port = adoptRef(canvas->createPort());
    const auto listContainer = [&](Kind& kind) {
        auto container = makeRef<PresetContainerNode>(String("Synths"), kind.metaInfo.get());
        container->getQuery().synchronous = true;
        ObjectArray list;
        container->getSubNodes(list, kSubAll);
        drawPage(*container, *port);
        return container;
    };
    const auto plainTree = [&](Kind& kind) {
        ObjectRef<FolderNode> top = buildPlainTree(*kind.rows, folderIcon);
        drawPage(*top, *port);
        return top;
    };

    std::vector<bench::PairedRow> rows;
    for (Kind& kind : kinds) {
        const std::string size = std::to_string(kind.count);
        kind.names[0] = "container of " + size + ", listed, page drawn / sqlite3 + plain nodes";
        kind.names[1] = "PresetParam of " + size + " filled, menu built / sqlite3 + std::map";
        kind.names[2] = "manager's getPresets of " + size + " / sqlite3 stepping";
        rows.push_back({kind.names[0].c_str(),
                        [&] { benchmark::DoNotOptimize(listContainer(kind)->getChildren().count()); },
                        [&] { benchmark::DoNotOptimize(plainTree(kind)->getChildren().count()); }});
        rows.push_back({kind.names[1].c_str(),
                        [&] {
                            auto param = makeRef<PresetParam>();
                            param->setOptions(PresetParam::kNoPresetEntry | PresetParam::kShowFolders);
                            param->setMetaInfo(kind.metaInfo.get());
                            CountingBuilder builder;
                            param->buildMenu(nullptr, builder);
                            benchmark::DoNotOptimize(builder.entries);
                        },
                        [&] { benchmark::DoNotOptimize(mapRows(*kind.rows)); }});
        rows.push_back({kind.names[2].c_str(),
                        [&] {
                            ObjectRef<ObjectArray> list =
                                presetManagerInstance()->getPresets(kind.metaInfo.get());
                            benchmark::DoNotOptimize(list ? list->count() : 0);
                        },
                        [&] { benchmark::DoNotOptimize(kind.rows->step([](const char*, const char*) {})); }});
    }
    bench::runInterleaved(rows, reps);
    std::printf(
        "goals: the container at most 2 times its floor, the parameter and getPresets at most 3 times\n");
    bench::printPairedRows(rows, 72);

    // The heap a listed container holds, a preset, against the plain tree of the same rows.
    std::printf("\n%-24s %14s %14s %8s\n", "heap while listed", "ours B/preset", "plain B/preset", "ratio");
    for (Kind& kind : kinds) {
        bench::settleHeap();
        std::size_t before = heapInUse();
        ObjectRef<PresetContainerNode> container = listContainer(kind);
        const double ours = static_cast<double>(heapInUse() - before) / kind.count;
        container.reset();
        bench::settleHeap();
        before = heapInUse();
        ObjectRef<FolderNode> plain = plainTree(kind);
        const double floor = static_cast<double>(heapInUse() - before) / kind.count;
        plain.reset();
        std::printf("container of %-11d %14.0f %14.0f %7.2fx\n", kind.count, ours, floor,
                    floor > 0 ? ours / floor : 0.0);
    }
    std::printf("goal: at most 300 B a preset\n");

    for (Kind& kind : kinds)
        kind.rows.reset();
    sqlite3_close(db);
    presetManagerObject()->setIndexStore(nullptr);
    terminatePresetSingletons();
    RootComponent::instance().setTheme(nullptr);
    ZorvGetThemeManager().unloadTheme(theme.get());
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    return 0;
}

} // namespace
} // namespace tz

int main(int argc, char** argv) { return tz::run(argc, argv); }
