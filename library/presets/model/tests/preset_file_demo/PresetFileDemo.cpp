// preset_file_demo: stores a small document as "Example.preset" in a temporary folder, prints the package's
// items and its "metainfo.xml", restores it into a fresh document and tells whether it matches; then stores
// two memory presets and prints the "preset://" listing of their category. Everything it writes goes into
// the temporary folder, which it removes at the end.
//
//   preset_file_demo

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/files/PackageInfo.h"
#include "foundation/storage/files/StorableObject.h"
#include "foundation/storage/url/Url.h"
#include "framework/application/components/RootComponent.h"
#include "library/presets/model/MemoryPreset.h"
#include "library/presets/model/PresetFile.h"
#include "platform/system/files/FileSystem.h"
#include "platform/system/packages/Package.h"
#include "platform/system/packages/SystemFolders.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace tz {
namespace {

/** A note with one text: the document the demo stores. */
class DemoNote : public StorableObject {
    DECLARE_CLASS(DemoNote, StorableObject)
public:
    DemoNote() = default;
    explicit DemoNote(const char* text) : text(text) {}
    DemoNote(const DemoNote& other) : StorableObject(other), text(other.text) {}
    Object* clone() const override { return new DemoNote(*this); }
    // save and load share the key "text"; changing it in one place alone would keep load from
    // finding what save wrote.
    bool save(const Storage& storage) const override {
        return Attributes::setString(storage.getAttributes(), "text", text);
    }
    // Answers true whatever readString finds, so a missing "text" attribute shows only in the text
    // comparison that run makes after restoring.
    bool load(const Storage& storage) override {
        Attributes::readString(storage.getAttributes(), text, "text");
        return true;
    }
    String text;
};
DEFINE_CLASS(DemoNote, StorableObject, "DemoNote");

// Collects the item in blocks of up to 512 bytes until read answers 0 or less: 700 bytes may
// arrive as 512, then 188, then the 0 that ends the loop. An item that does not open gives an
// empty string, as the loop is skipped for a null stream.
std::string readItem(IPackage& package, const char* path) {
    std::string bytes;
    ObjectRef<IStream> stream = adoptRef(package.openItem(path, IFileSystem::kModeRead));
    char buffer[512];
    while (stream) {
        const std::int32_t count = stream->read(buffer, sizeof buffer);
        if (count <= 0) break;
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
    return bytes;
}

int run(const std::string& folder) {
    registerPresetClasses();
    RootComponent::instance().setTitle(String("Preset File Demo"));
    RootComponent::instance().setVersionText(String("1.0"));

    Url location;
    location.fromPosixPath((folder + "/Example.preset").c_str(), IUrl::kFile);
    auto info = makeRef<PackageInfo>();
    MetaInfo::setTitle(*info, String("Example"));
    auto preset = makeRef<PresetFile>(location, info.get());
    auto note = makeRef<DemoNote>("Remember the chorus");
    if (!preset->store(note->asUnknown())) {
        std::printf("Storing Example.preset failed\n");
        return 1;
    }
    // Opened by its path, apart from the PresetFile that wrote it, so the items printed are those
    // of the file on disk.
    ObjectRef<IPackage> package = adoptRef(ZorvOpenPackage((folder + "/Example.preset").c_str()));
    if (!package) return 1;
    std::printf("Example.preset items:\n");
    for (std::int32_t i = 0; i < package->countItems(); ++i) {
        std::string item;
        if (package->getItemPath(i, item)) std::printf("  %s\n", item.c_str());
    }
    std::printf("metainfo.xml:\n%s", readItem(*package, "metainfo.xml").c_str());
    package = nullptr;

    // The second PresetFile gets only the location and the second note starts without the text, so
    // a match has to come from the stored file.
    auto reread = makeRef<PresetFile>(location);
    auto fresh = makeRef<DemoNote>();
    const bool restored = reread->restore(fresh->asUnknown());
    std::printf("Restored \"%s\": %s\n", fresh->text.toUTF8().c_str(),
                restored && fresh->text == note->text ? "matches the stored note" : "does not match");

    MemoryPresetHandler& handler = memoryPresetHandlerInstance();
    for (const char* title : {"Verse idea", "Bridge idea"}) {
        auto meta = makeRef<Attributes>();
        MetaInfo::setTitle(*meta, String(title));
        Attributes::setString(*meta, MetaInfo::kClassCategory, String("Notes"));
        Url categoryFolder;
        (void)handler.getWriteLocation(categoryFolder, meta.get());
        ObjectRef<IPreset> memory = handler.createPreset(categoryFolder, meta.get());
        auto idea = makeRef<DemoNote>(title);
        if (!memory || !memory->store(idea->asUnknown())) return 1;
    }
    std::printf("preset://Notes lists:\n");
    ObjectRef<IFolderIterator> listing =
        adoptRef(ZorvGetFileSystem().newIterator("preset://Notes", IFileSystem::kIterateAll));
    FileInfo entry;
    while (listing && listing->next(entry))
        std::printf("  %s\n", entry.path.c_str());
    // Released first, so that no listing is still open when the memory presets are shut down.
    listing = nullptr;
    terminateMemoryPresets();
    return restored ? 0 : 1;
}

} // namespace
} // namespace tz

int main() {
    // mkdtemp replaces the six X in place, so the pattern has to be a writable array and not a
    // pointer to a literal. On failure it returns null, and main ends before anything has been
    // created.
    char pattern[] = "/tmp/preset-file-demo-XXXXXX";
    if (!::mkdtemp(pattern)) return 1;
    const std::string folder = pattern;
    // The memory presets' settings go into the temporary folder too.
    ::setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
    tz::ZorvSetApplicationFolderName("Preset File Demo");
    const int result = tz::run(folder);
    // With an error_code, remove_all reports a failure instead of throwing, so a folder that
    // cannot be removed leaves the exit code from run unchanged.
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    return result;
}
