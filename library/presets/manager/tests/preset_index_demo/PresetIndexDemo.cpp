// preset_index_demo: writes user presets of one kind into a temporary content folder, attaches an index
// store file beside it to the preset manager, sends "Presets"/"Re-Index Presets" through the manager's
// command handling, prints the index (kinds, titles, sub folders), marks a favourite, restarts the manager
// and prints the favourites it read back. Everything it writes goes into the temporary folder, which it
// removes at the end.
//
//   preset_index_demo

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/collections/ObjectArray.h"
#include "foundation/storage/files/IPreset.h"
#include "foundation/storage/files/PackageInfo.h"
#include "foundation/storage/url/Url.h"
#include "library/presets/collections/testing/PresetTestObjects.h"
#include "library/presets/index/PresetDescriptor.h"
#include "library/presets/index/PresetQueries.h"
#include "library/presets/manager/PresetManager.h"
#include "library/presets/manager/PresetManagerCommands.h"
#include "library/presets/model/Preset.h"
#include "library/presets/model/PresetFile.h"
#include "library/presets/model/PresetPackageHandler.h"
#include "library/presets/registry/PresetFileRegistry.h"
#include "library/presets/registry/PresetSystem.h"
#include "platform/base/Commands.h"
#include "platform/system/packages/SystemFolders.h"
#include "platform/system/threads/SignalHandler.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace tz {
namespace {

// The class category that ties things together: it is written into each preset and used again in
// the attributes that query the manager.
constexpr const char* kKind = "Synth";

// Writes one preset file whose title appears both in its meta information and in its stored text.
// The parent folder is created first, so callers can name sub folders that do not exist yet; the
// answer is that of the store call.
bool writePreset(const std::string& path, const char* title) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    Url location;
    location.fromPosixPath(path.c_str(), IUrl::kFile);
    auto info = makeRef<PackageInfo>();
    MetaInfo::setTitle(*info, String(title));
    Attributes::setString(*info, MetaInfo::kClassCategory, String(kKind));
    auto preset = makeRef<PresetFile>(location, info.get());
    auto sound = makeRef<test::TextData>(std::string("title=") + title);
    return preset->store(sound->asUnknown());
}

/** The manager made (again) with the index store attached. */
PresetManager& startManager(PresetDescriptorStore& store, const Url& root) {
    // The root folder and the package handler are set up before the manager is asked for. The
    // whole sequence runs a second time after the singletons have been ended, so it must not rely
    // on anything from the first start.
    sharedPresetHandler().setPresetRootFolder(root);
    registerPresetPackageHandler();
    (void)presetManagerInstance();
    PresetManager& manager = *presetManagerObject();
    // The caller keeps its own reference to the store and detaches it before ending the manager.
    manager.setIndexStore(&store);
    return manager;
}

// Gives an empty string when the preset has no meta information or no sub folder in it, which
// prints as "[]".
std::string subFolderOf(IPreset& preset) {
    String text;
    if (IAttributes* info = preset.getMetaInfo()) (void)getStringAttribute(*info, text, MetaInfo::kSubFolder);
    return text.toUTF8();
}

// A null array and an empty one both print "(none)"; the second check then keeps the loop away
// from the null one.
void printPresets(const char* heading, ObjectArray* presets, PresetManager& manager) {
    std::printf("%s\n", heading);
    if (!presets || presets->count() == 0) std::printf("  (none)\n");
    if (!presets) return;
    for (Object* object : presets->getItems()) {
        // The query hands over a reference, which adoptRef takes on without adding another.
        // Objects that are not presets are passed over.
        ObjectRef<IPreset> preset = adoptRef(tz::queryInterface<IPreset>(object->asUnknown()));
        if (!preset) continue;
        const std::string sortPath = manager.getFavoriteSortPath(*preset).toUTF8();
        // The favourite text is built in a temporary string that lives until the whole printf
        // statement ends, so its character pointer stays valid for the call.
        std::printf("  \"%s\"  [%s]%s\n", preset->getPresetName().toUTF8().c_str(),
                    subFolderOf(*preset).c_str(),
                    sortPath.empty() ? "" : ("  favourite in \"" + sortPath + "\"").c_str());
    }
}

// Runs the steps in order and returns 1 at the first one that cannot go on. The caller removes the
// folder in either case.
int run(const std::string& folder) {
    registerPresetClasses();
    registerPresetIndexClasses();
    // Comes before the manager is started, so that its content folder is the temporary one.
    if (!ZorvSetSystemFolder(kSystemFolderContent, (folder + "/content").c_str())) return 1;
    const std::string presets = folder + "/content/Presets";
    Url root;
    root.fromPosixPath(presets.c_str(), IUrl::kFolder);
    // A kind of no vendor lives in the class folder the re-index walks.
    const std::string kind = presets + "/(Unknown Vendor)";
    // Stops at the first file that fails. The four presets cover a folder with two presets, a
    // folder with one, and one preset directly in the class folder, whose sub folder prints empty.
    const bool written = writePreset(kind + "/Pads/Warm Pad.preset", "Warm Pad") &&
                         writePreset(kind + "/Pads/Glass Pad.preset", "Glass Pad") &&
                         writePreset(kind + "/Leads/Saw Lead.preset", "Saw Lead") &&
                         writePreset(kind + "/Sub Bass.preset", "Sub Bass");
    if (!written) return 1;

    Url storeLocation;
    // Beside the content folder rather than in it, so the store file is not among the files that
    // the re-index walks.
    storeLocation.fromPosixPath((folder + "/Index.db").c_str(), IUrl::kFile);
    // This reference outlives both managers: the same store is attached again after the restart.
    auto store = makeRef<PresetDescriptorStore>(storeLocation);
    PresetManager& manager = startManager(*store, root);
    auto metaInfo = makeRef<Attributes>();
    Attributes::setString(*metaInfo, MetaInfo::kClassCategory, String(kKind));

    // Asked before the command as well as after it, so the output shows what the re-index changed.
    std::printf("Kind \"%s\" has presets before the re-index: %s\n", kKind,
                manager.hasPresets(*metaInfo) ? "yes" : "no");
    CommandRequest reindex;
    // Category and name together select the command; the manager's answer tells whether it took
    // it.
    reindex.category = PresetManagerCommands::kCategory;
    reindex.name = PresetManagerCommands::kReindexPresets;
    std::printf("Command \"%s\"/\"%s\" handled: %s\n", reindex.category, reindex.name,
                manager.interpretCommand(reindex) ? "yes" : "no");
    std::printf("Kind \"%s\" has presets: %s\n", kKind, manager.hasPresets(*metaInfo) ? "yes" : "no");
    std::vector<String> subFolders;
    // Appends to the vector passed in, which is why it starts out empty.
    manager.collectSubFolders(subFolders, *metaInfo);
    std::printf("Sub folders:");
    for (const String& subFolder : subFolders)
        std::printf(" [%s]", subFolder.toUTF8().c_str());
    std::printf("\n");
    ObjectRef<ObjectArray> listed = manager.getPresets(metaInfo.get());
    printPresets("Index lists:", listed.get(), manager);

    // The lambda builds the location in place, since the path has to be set on an existing Url. A
    // preset that does not open ends the run, because the next step dereferences it.
    ObjectRef<IPreset> glass = manager.openPreset([&] {
        Url url;
        url.fromPosixPath((kind + "/Pads/Glass Pad.preset").c_str(), IUrl::kFile);
        return url;
    }());
    if (!glass) return 1;
    // "Best" is the sort path that the printing function later reads back for this preset, so it
    // should show up again after the restart.
    manager.setFavorite(*glass, true, String("Best"));
    std::printf("Marked \"Glass Pad\" a favourite in \"Best\"; restarting the manager\n");

    // The store is detached before the singletons end. From there on the first manager reference
    // must not be used, and the code continues with the one from the second start.
    manager.setIndexStore(nullptr);
    terminatePresetSingletons(); // writes the favourites
    PresetManager& again = startManager(*store, root);
    // Comes from a manager that has not marked anything itself, so whatever is printed was read
    // back from what the first one wrote.
    ObjectRef<ObjectArray> favorites = again.getFavorites(*metaInfo);
    printPresets("Favourites read back:", favorites.get(), again);
    again.setIndexStore(nullptr);
    terminatePresetSingletons();
    (void)ZorvGetSignalHandler().pump();
    return 0;
}

} // namespace
} // namespace tz

int main() {
    // An array rather than a pointer to a literal, because mkdtemp replaces the X characters in
    // place.
    char pattern[] = "/tmp/preset-index-demo-XXXXXX";
    if (!::mkdtemp(pattern)) return 1;
    const std::string folder = pattern;
    ::setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
    // The configuration folder is redirected just above, before the name is set and the manager
    // runs, so settings are written below the temporary folder too.
    tz::ZorvSetApplicationFolderName("Preset Index Demo");
    const int result = tz::run(folder);
    std::error_code error;
    // The overload with an error code does not throw, so a failed clean-up leaves the result of
    // the run unchanged.
    std::filesystem::remove_all(folder, error);
    return result;
}
