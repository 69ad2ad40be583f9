// Fuzz target: the settings document "Presets" that holds the memory presets. The input becomes that file of
// a scratch configuration home; the memory-preset handler reads it as on first use, every category is listed
// through the "preset" protocol and each of its presets opened by its location and restored into an object,
// and the handler then writes the document back as at shut-down.
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/collections/ObjectList.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/settings/XmlSettings.h"
#include "foundation/storage/url/Url.h"
#include "fuzz/FuzzSupport.h"
#include "library/presets/model/MemoryPreset.h"
#include "library/presets/model/Preset.h"
#include "library/presets/model/PresetCategory.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/files/FileSystem.h"
#include "platform/system/packages/SystemFolders.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace tz;

constexpr const char* kPresetsApplication = "FuzzPresets";

const fuzz::ScratchFolder& presetsHome() {
    static const fuzz::ScratchFolder home;
    static const bool configured = [] {
        ::setenv("XDG_CONFIG_HOME", home.path.c_str(), 1);
        ZorvSetApplicationFolderName(kPresetsApplication);
        registerPresetClasses();
        return true;
    }();
    (void)configured;
    return home;
}

/** A framework object that takes whatever a preset restores into it. */
class Restored : public Object {
public:
    bool load(const Storage& storage) override {
        (void)storage.getAttributes().countAttributes();
        return true;
    }
};

void openEach(MemoryPresetHandler& handler, const String& categoryName) {
    PresetCategory* category = handler.findPresetCategory(categoryName, false);
    if (!category) return;
    String folderText("preset://");
    folderText.append(categoryName);
    ObjectRef<IFolderIterator> listing =
        adoptRef(ZorvGetFileSystem().newIterator(folderText.toUTF8().c_str(), IFileSystem::kIterateAll));
    FileInfo entry;
    for (int i = 0; listing && i < 256 && listing->next(entry); ++i) {
        ObjectRef<IPreset> preset = handler.openPreset(Url(String::fromUTF8(entry.path)), nullptr);
        if (!preset) continue;
        (void)preset->getMetaInfo();
        const ObjectRef<Restored> target = makeRef<Restored>();
        (void)preset->restore(target->asUnknown());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::silenceDebugOutput();
    const fuzz::ScratchFolder& home = presetsHome();
    if (home.path.empty()) return 0;
    home.empty();
    if (!home.write(std::string(kPresetsApplication) + "/" + MemoryPresetHandler::kSettingsName + ".settings",
                    data, size))
        return 0;
    MemoryPresetHandler& handler = memoryPresetHandlerInstance();
    XmlSettings& store = handler.getCategoryStore();
    std::vector<String> names;
    for (Object* item : store.getSections().getItems())
        names.push_back(static_cast<Settings::Section*>(item)->getPath());
    for (const String& name : names)
        openEach(handler, name);
    terminateMemoryPresets(); // writes the document back
    return 0;
}
