// preset_sync_demo: writes four preset files into the "Presets" folder of a temporary content folder,
// scans it into a descriptor store file beside it, then touches one preset, renames one folder and removes
// one file, synchronises the index with the folder again and prints the store's descriptors (location,
// title, sub folder) after each pass. Everything it writes goes into the temporary folder, which it removes
// at the end.
//
//   preset_sync_demo

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/collections/Iterator.h"
#include "foundation/storage/files/File.h"
#include "foundation/storage/files/PackageInfo.h"
#include "foundation/storage/files/StorableObject.h"
#include "foundation/storage/url/Url.h"
#include "library/presets/collections/testing/PresetTestObjects.h"
#include "library/presets/index/PresetFolderSync.h"
#include "library/presets/index/PresetQueries.h"
#include "library/presets/model/PresetFile.h"
#include "library/presets/model/PresetPackageHandler.h"
#include "library/presets/registry/PresetFileRegistry.h"
#include "platform/system/packages/SystemFolders.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tz {
namespace {

bool writePreset(const std::string& path, const char* title, const char* settings) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    Url location;
    location.fromPosixPath(path.c_str(), IUrl::kFile);
    auto info = makeRef<PackageInfo>();
    MetaInfo::setTitle(*info, String(title));
    auto preset = makeRef<PresetFile>(location, info.get());
    auto sound = makeRef<test::TextData>(settings);
    return preset->store(sound->asUnknown());
}

/** Prints the descriptors in location order; times holds each one's file time from the pass before, and
    a changed one is marked. */
void printStore(PresetDescriptorStore& store, const std::string& folder,
                std::map<std::string, std::int64_t>& times) {
    std::vector<std::string> rows;
    std::map<std::string, std::int64_t> seen;
    Iterator* cursor = store.query(PresetDescriptor::typeInfo);
    while (cursor && !cursor->done()) {
        auto* descriptor = unknown_cast<PresetDescriptor>(cursor->nextObject());
        if (!descriptor) continue;
        String text;
        descriptor->getUrl().getUrl(text, true);
        std::string shown = text.toUTF8();
        const std::string content = folder + "/content";
        const std::size_t at = shown.find(content);
        if (at != std::string::npos) shown.replace(at, content.size(), "<content>");
        const auto before = times.find(shown);
        const bool reread = before != times.end() && before->second != descriptor->getModified();
        seen[shown] = descriptor->getModified();
        rows.push_back("  " + shown + "  \"" + descriptor->getTitle().toUTF8() + "\"  [" +
                       descriptor->getSubFolder().toUTF8() + "]" + (reread ? "  (read again)" : ""));
    }
    if (cursor) cursor->release();
    std::sort(rows.begin(), rows.end());
    for (const std::string& row : rows)
        std::printf("%s\n", row.c_str());
    times = seen;
}

int run(const std::string& folder) {
    registerPresetClasses();
    registerPresetIndexClasses();
    if (!ZorvSetSystemFolder(kSystemFolderContent, (folder + "/content").c_str())) return 1;
    auto registry = makeRef<PresetFileRegistry>();
    PresetPackageHandler& packages = sharedPresetHandler();
    packages.retain(); // the registry takes over one reference
    registry->addHandler(&packages, true);

    const Url location = packages.getPresetRootFolder();
    std::string presets;
    if (!toFilePath(location, presets)) return 1;
    const bool written = writePreset(presets + "/Pads/Warm Pad.preset", "Warm Pad", "attack=1.2") &&
                         writePreset(presets + "/Pads/Glass Pad.preset", "Glass Pad", "attack=0.4") &&
                         writePreset(presets + "/Leads/Saw Lead.preset", "Saw Lead", "cutoff=0.8") &&
                         writePreset(presets + "/Sub Bass.preset", "Sub Bass", "octave=-2");
    if (!written) return 1;

    Url storeLocation;
    storeLocation.fromPosixPath((folder + "/Index.db").c_str(), IUrl::kFile);
    PresetDescriptorStore store(storeLocation);
    const String title("User");
    {
        PresetScanContext context(store, *registry);
        scanNewFolder(context, location, title);
    }
    if (!store.commit(true)) return 1;
    std::printf("After the first scan:\n");
    std::map<std::string, std::int64_t> times;
    printStore(store, folder, times);

    // A second later at least, so the touched file's time differs from the one indexed.
    if (!writePreset(presets + "/Pads/Warm Pad.preset", "Warm Pad", "attack=1.5")) return 1;
    const std::string warm = presets + "/Pads/Warm Pad.preset";
    std::filesystem::last_write_time(warm, std::filesystem::last_write_time(warm) + std::chrono::seconds(2));
    std::filesystem::rename(presets + "/Leads", presets + "/Solo");
    std::filesystem::remove(presets + "/Sub Bass.preset");
    std::printf("Touched Pads/Warm Pad.preset, renamed Leads to Solo, removed Sub Bass.preset\n");
    {
        PresetScanContext context(store, *registry);
        PresetStoreFolder root(location.isCaseSensitive());
        buildStoreTree(root, store, location);
        synchroniseFolder(context, location, title, root);
    }
    if (!store.commit(true)) return 1;
    std::printf("After synchronising:\n");
    printStore(store, folder, times);
    registry->terminate();
    return 0;
}

} // namespace
} // namespace tz

int main() {
    char pattern[] = "/tmp/preset-sync-demo-XXXXXX";
    if (!::mkdtemp(pattern)) return 1;
    const std::string folder = pattern;
    ::setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
    tz::ZorvSetApplicationFolderName("Preset Sync Demo");
    const int result = tz::run(folder);
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    return result;
}
