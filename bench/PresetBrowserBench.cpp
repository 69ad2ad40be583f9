// The preset browser's nodes on the path a user takes, timed in the same run against plain floors:
// - a container of 5,000 presets in 50 sort folders, loaded at once from an attached index, listed and its
//   visible list page drawn, against the same tree built of plain FolderNodes and BrowserNodes from the same
//   titles and paths and the same page drawn. Goal: at most 3 times the floor.
// - a PresetParam of 2,000 presets filled and its tree menu built, against a std::map of the same folders
//   and names. Goal: at most 5 times the floor.
// Two more rows time the manager's getPresets alone against the same floors: the part of each row that is
// the manager's rather than the nodes' or the parameter's. What is left of each row, round by round, is
// printed against its floor last. Two last rows step the same rows of the index file with sqlite3 alone: the
// least any reading from the store costs, against the same floors. The page is drawn with the node images of
// the preset browser's theme.
//
//   preset_browser_bench [--reps N]
#include "bench/BenchSupport.h"
#include "bench/SqliteStepping.h" // the heap policy every benchmark shares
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

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tz {
namespace {

constexpr int kPresets = 5000;
constexpr int kFolders = 50;
constexpr int kParamPresets = 2000;
constexpr int kPageRows = 24;

struct Entry {
    std::string title;
    std::string folder;
};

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

/** Writes count presets of the class into classFolder, titles as entries. */
std::vector<Entry> writePresets(const std::string& classFolder, IAttributes& metaInfo, int count,
                                const char* prefix) {
    std::vector<Entry> entries;
    for (int i = 0; i < count; ++i) {
        Entry entry{std::string(prefix) + std::to_string((i * 7919) % count), folderOf(i)};
        const std::string path = classFolder + entry.folder + "/" + entry.title + ".preset";
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        Url location;
        location.fromPosixPath(path.c_str(), IUrl::kFile);
        ObjectRef<IPreset> preset = sharedPresetHandler().createPreset(location, &metaInfo);
        auto document = makeRef<test::TextData>(std::string("data"));
        if (!preset || !preset->store(document->asUnknown())) std::exit(1);
        entries.push_back(entry);
    }
    return entries;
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

int run(int argc, char** argv) {
    int reps = 9;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--reps") == 0) reps = std::max(1, std::atoi(argv[i + 1]));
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
    auto synths = makeRef<Attributes>();
    Attributes::setString(*synths, MetaInfo::kClassCategory, String("Synth"));
    auto pianos = makeRef<Attributes>();
    Attributes::setString(*pianos, MetaInfo::kClassCategory, String("Piano"));
    // Both kinds share the class folder of no vendor; the index tells them apart by category.
    const std::string classFolder = folder + "/content/Presets/(Unknown Vendor)/";
    const std::vector<Entry> entries = writePresets(classFolder, *synths, kPresets, "Synth ");
    const std::vector<Entry> paramEntries =
        writePresets(classFolder + "Keys/", *pianos, kParamPresets, "Piano ");
    // The index a user's program keeps: a file.
    Url indexLocation;
    indexLocation.fromPosixPath((folder + "/Index.db").c_str(), IUrl::kFile);
    auto store = makeRef<PresetDescriptorStore>(indexLocation);
    (void)presetManagerInstance();
    presetManagerObject()->setIndexStore(store.get());
    presetManagerInstance()->updatePresets(false);
    (void)ZorvGetSignalHandler().pump();

    ObjectRef<IBitmap> canvas = adoptRef(ZorvCreateBitmap(340, kPageRows * 18, kBitmapARGB32, 1.0f));
    ObjectRef<IGraphicsPort> port = adoptRef(canvas->createPort());
    std::vector<String> titles;
    for (const Entry& entry : entries)
        titles.push_back(String::fromUTF8(entry.title.c_str()));

    std::vector<bench::PairedRow> rows;
    rows.push_back({"container of 5,000 presets, listed and a page drawn / plain nodes",
                    [&] {
                        auto container = makeRef<PresetContainerNode>(String("Synths"), synths.get());
                        container->getQuery().synchronous = true;
                        ObjectArray list;
                        container->getSubNodes(list, kSubAll);
                        drawPage(*container, *port);
                        benchmark::DoNotOptimize(container->getChildren().count());
                    },
                    [&] {
                        // The same tree: a folder for each level of a path, made once, with the folder
                        // image; then every folder's children ordered.
                        auto top = makeRef<FolderNode>(String("Synths"));
                        std::map<std::string, FolderNode*> folders;
                        for (std::size_t i = 0; i < entries.size(); ++i) {
                            const std::string& path = entries[i].folder;
                            FolderNode* target = folders[path];
                            if (!target) {
                                target = top.get();
                                for (std::size_t start = 0; start <= path.size();) {
                                    const std::size_t end = std::min(path.find('/', start), path.size());
                                    FolderNode*& level = folders[path.substr(0, end)];
                                    if (!level) {
                                        level = new FolderNode(
                                            String::fromUTF8(path.substr(start, end - start).c_str()));
                                        level->setIcon(folderIcon);
                                        target->addNode(level);
                                    }
                                    target = level;
                                    start = end + 1;
                                }
                            }
                            target->addNode(new BrowserNode(titles[i]));
                        }
                        sortTree(*top);
                        drawPage(*top, *port);
                        benchmark::DoNotOptimize(top->getChildren().count());
                    }});
    rows.push_back({"PresetParam of 2,000 presets filled, tree menu built / std::map",
                    [&] {
                        auto param = makeRef<PresetParam>();
                        param->setOptions(PresetParam::kNoPresetEntry | PresetParam::kShowFolders);
                        param->setMetaInfo(pianos.get());
                        CountingBuilder builder;
                        param->buildMenu(nullptr, builder);
                        benchmark::DoNotOptimize(builder.entries);
                    },
                    [&] {
                        std::map<std::string, std::vector<std::string>> byFolder;
                        for (const Entry& entry : paramEntries)
                            byFolder["Keys/" + entry.folder].push_back(entry.title);
                        int count = 0;
                        for (auto& [name, list] : byFolder) {
                            std::sort(list.begin(), list.end());
                            count += static_cast<int>(list.size());
                        }
                        benchmark::DoNotOptimize(count);
                    }});
    // The manager's share of each row, so that what is left of a row is this library's own work.
    const auto getPresets = [&](IAttributes* metaInfo) {
        ObjectRef<ObjectArray> list = presetManagerInstance()->getPresets(metaInfo);
        benchmark::DoNotOptimize(list ? list->count() : 0);
    };
    rows.push_back({"  of it the manager's getPresets of 5,000 / plain nodes",
                    [&] { getPresets(synths.get()); }, rows[0].reference});
    rows.push_back({"  of it the manager's getPresets of 2,000 / std::map", [&] { getPresets(pianos.get()); },
                    rows[1].reference});
    // Every column of a kind's rows, stepped by sqlite3 over the same file.
    sqlite3* db = nullptr;
    sqlite3_stmt* kind = nullptr;
    if (sqlite3_open_v2((folder + "/Index.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db, "SELECT * FROM \"PresetDescriptor\" WHERE \"category\" IS ?1", -1, &kind,
                           nullptr) != SQLITE_OK)
        return 1;
    const auto stepRows = [&](const char* category) {
        sqlite3_bind_text(kind, 1, category, -1, SQLITE_STATIC);
        return bench::stepEveryColumn(kind);
    };
    if (stepRows("Synth") != kPresets || stepRows("Piano") != kParamPresets) {
        std::fprintf(stderr, "the index does not hold the presets written\n");
        return 1;
    }
    rows.push_back({"  sqlite3 stepping the same 5,000 rows / plain nodes",
                    [&] { benchmark::DoNotOptimize(stepRows("Synth")); }, rows[0].reference});
    rows.push_back({"  sqlite3 stepping the same 2,000 rows / std::map",
                    [&] { benchmark::DoNotOptimize(stepRows("Piano")); }, rows[1].reference});
    bench::runInterleaved(rows, reps);
    std::printf("goals: the container at most 3 times its floor, the parameter at most 5 times its floor\n");
    bench::printPairedRows(rows, 64);
    // Each row less its getPresets row of the same round: what the nodes and the parameter cost themselves.
    for (std::size_t r = 0; r < 2; ++r) {
        const bench::PairedRow& row = rows[r];
        const bench::PairedRow& store = rows[r + 2];
        std::vector<double> own, ratios;
        for (std::size_t i = 0; i < row.oursTimes.size() && i < store.oursTimes.size(); ++i) {
            own.push_back(row.oursTimes[i] - store.oursTimes[i]);
            if (i < row.referenceTimes.size() && row.referenceTimes[i] > 0)
                ratios.push_back(own.back() / row.referenceTimes[i]);
        }
        const double floor = bench::median(row.referenceTimes) * 1e3;
        std::printf("%s without getPresets: %.2f ms / %.2f ms = %.2fx (round median %.2fx)\n",
                    r == 0 ? "container" : "parameter", bench::median(own) * 1e3, floor,
                    floor > 0 ? bench::median(own) * 1e3 / floor : 0.0,
                    ratios.empty() ? 0.0 : bench::median(ratios));
    }

    sqlite3_finalize(kind);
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
