// preset_manager_demo: stores the colour picker's custom palette through its mediator as a simple preset in
// a temporary folder, lists "User Presets/Color Palettes", renames the preset, restores it into a fresh
// palette, removes it, and prints each step with the signals the preset manager sent. Everything it writes
// goes into the temporary folder, which it removes at the end.
//
//   preset_manager_demo

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/messages/NamedSubject.h"
#include "foundation/storage/files/IPreset.h"
#include "foundation/storage/url/Url.h"
#include "framework/controls/colorpicker/ColorPaletteFile.h"
#include "framework/controls/colorpicker/CustomColorPresets.h"
#include "framework/controls/itemviews/ItemViews.h"
#include "library/presets/manager/PresetManager.h"
#include "library/presets/manager/PresetNaming.h"
#include "library/presets/manager/PresetServices.h"
#include "library/presets/model/Preset.h"
#include "platform/system/packages/SystemFolders.h"
#include "platform/system/threads/SignalHandler.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace tz {
namespace {

/** Prints what arrives on one channel: the message and its preset's name or its location. */
class Printer : public Object {
public:
    // Starts observing on construction and stops in the destructor, so the object must live as
    // long as its signals are wanted. The channel name is kept as a pointer and not copied; it has
    // to outlive the printer.
    Printer(const char* channel, std::string folder) : channel(channel), folder(std::move(folder)) {
        addNamedObserver(channel, this);
    }
    ~Printer() override { removeNamedObserver(channel, this); }

    void notify(ISubject*, IMessage& message) override {
        std::string text = message.getID().str();
        // A message without arguments leaves this null, and then only its name is printed.
        IScriptable* argument = message.getArgCount() > 0 ? message.getArg(0).asObject() : nullptr;
        // The argument is tried as a preset first and as a location second; one that is neither
        // adds nothing to the line.
        if (ObjectRef<IPreset> preset = adoptRef(tz::queryInterface<IPreset>(argument))) {
            text += " \"" + preset->getPresetName().toUTF8() + "\"";
        } else if (auto* url = unknown_cast<Url>(argument)) {
            // Starts out zeroed, so the text is an empty string if the conversion writes nothing.
            char path[4096] = {};
            (void)url->toPosixPath(path, sizeof path);
            std::string shown = path;
            // Only a match at the very start counts. The folder name is random, so
            // "/tmp/preset-manager-demo-ab12cd/content" prints as "<folder>/content" and the
            // output stays the same from run to run.
            if (shown.rfind(folder, 0) == 0) shown = "<folder>" + shown.substr(folder.size());
            text += " " + shown;
        }
        std::printf("  signal %s: %s\n", channel, text.c_str());
    }

private:
    const char* channel;
    std::string folder;
};

// A null palette gives an empty text, because the loop condition tests the pointer before each
// count. Colours that cannot be read are skipped, and the separator goes in only once there is
// text before it.
std::string colors(IColorPalette* palette) {
    std::string text;
    for (std::int32_t i = 0; palette && i < palette->countColors(); i++) {
        std::uint32_t color = 0;
        if (!palette->getColorAt(color, i)) continue;
        text += (text.empty() ? "" : " ") + ColorPaletteFile::colorText(color);
    }
    return text;
}

// The first argument is the folder that is read, the second just the label to print. Names come in
// the order the file system gives them.
void list(const std::string& folder, const std::string& shown) {
    std::printf("%s lists:\n", shown.c_str());
    std::error_code error;
    std::vector<std::string> names;
    // With the error code, a folder that does not exist ends the loop at once instead of throwing,
    // and the list prints "(nothing)".
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    if (names.empty()) std::printf("  (nothing)\n");
    for (const std::string& name : names)
        std::printf("  %s\n", name.c_str());
}

int run(const std::string& folder) {
    // What start-up does.
    registerItemViews();
    registerColorPaletteClasses();
    startPresetSystem();
    IPresetManager& manager = *presetManagerInstance();
    // Made after the preset system has started and before the first store, so the signals of every
    // step below are printed.
    Printer presets(PresetManager::kChannel, folder);
    Printer files(PresetManager::kFileSystemChannel, folder);

    CustomColorPresets& custom = CustomColorPresets::instance(); // registers the palette handler
    const std::uint32_t warm[] = {0xFF2040E0u, 0xFF3080F0u, 0xFF40C0F8u};
    // The count must match the array above. These colours go into the shared palette, which is
    // what gets stored below.
    custom.getPalette()->insertColors(warm, 3, -1);
    std::printf("Custom palette: %s\n", colors(custom.getPalette()).c_str());

    const FileType& type = ColorPaletteFile::getPaletteFileType();
    IPresetHandler* handler = handlerForFileType(type);
    // Filled by the mediator, then used for the write location, the unique name and the stored
    // title, so it has to be complete before those steps.
    auto metaInfo = makeRef<Attributes>();
    (void)custom.getPresetMetaInfo(*metaInfo);
    Url location;
    // Gives the folder for this kind of preset; the file name is appended two steps later, once a
    // free name is known.
    if (!handler || !handler->getWriteLocation(location, metaInfo.get())) return 1;
    const String name = makeUniquePresetName(String("Warm Colours"), *metaInfo, &type);
    if (!appendPresetFileName(location, name, *handler)) return 1;
    // Set only now, because the name may differ from the one asked for if that was already taken.
    MetaInfo::setTitle(*metaInfo, name);
    char path[4096] = {};
    if (!location.toPosixPath(path, sizeof path)) return 1;
    // Made before the store call, as nothing has been written to this temporary folder yet.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::printf("Store \"%s\":\n", name.toUTF8().c_str());
    if (!storePresetWithMediator(location, metaInfo.get(), *handler, custom, IPresetNotification::kStoreNew))
        return 1;
    // Spelled out by hand for the listing; it has to match the write location that the handler
    // gave.
    const std::string palettes = folder + "/content/Presets/User Presets/Color Palettes";
    list(palettes, "User Presets/Color Palettes");

    ObjectRef<IPreset> preset = manager.openPreset(location);
    if (!preset) return 1;
    std::printf("Rename to \"Sunset\":\n");
    // Receives the location after the rename. The old location no longer names the file, so the
    // next open uses this one.
    Url renamed;
    if (!manager.renamePreset(*preset, String("Sunset"), &renamed)) return 1;
    list(palettes, "User Presets/Color Palettes");

    ObjectRef<IPreset> sunset = manager.openPreset(renamed);
    // A separate object from the shared instance, so the colours printed after the restore can
    // only have come from the file. Its palette is printed beforehand for comparison.
    auto fresh = makeRef<CustomColorPresets>();
    std::printf("Fresh palette: %s\n", colors(fresh->getPalette()).c_str());
    // The reopened preset is first checked here, before anything uses it.
    if (!sunset || !fresh->restorePreset(*sunset)) return 1;
    std::printf("Restored \"%s\": %s\n", sunset->getPresetName().toUTF8().c_str(),
                colors(fresh->getPalette()).c_str());

    std::printf("Remove \"%s\":\n", sunset->getPresetName().toUTF8().c_str());
    if (!manager.removePreset(*sunset)) return 1;
    list(palettes, "User Presets/Color Palettes");
    (void)ZorvGetSignalHandler().pump();
    // The signal handler is pumped just before, so that signals still waiting are delivered while
    // the singletons exist. The printers are local and stop observing only when the function
    // returns.
    terminatePresetSingletons();
    return 0;
}

} // namespace
} // namespace tz

int main() {
    char pattern[] = "/tmp/preset-manager-demo-XXXXXX";
    if (!::mkdtemp(pattern)) return 1;
    const std::string folder = pattern;
    // Both folders are created before they are set as system folders below, so the preset system
    // starts with existing, empty ones.
    std::filesystem::create_directories(folder + "/content");
    std::filesystem::create_directories(folder + "/installed");
    ::setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
    tz::ZorvSetApplicationFolderName("Preset Manager Demo");
    // Must come before the run, which starts the preset system and takes its write location from
    // these folders.
    tz::ZorvSetSystemFolder(tz::kSystemFolderContent, (folder + "/content").c_str());
    tz::ZorvSetSystemFolder(tz::kSystemFolderDeployment, (folder + "/installed").c_str());
    const int result = tz::run(folder);
    // The steps return 1 without saying why, so the last heading printed above shows how far the
    // run got.
    if (result != 0) std::printf("The demo stopped at a step that failed\n");
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    return result;
}
