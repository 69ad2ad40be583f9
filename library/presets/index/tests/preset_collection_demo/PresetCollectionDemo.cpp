// preset_collection_demo: stores a drum kit of three parts as "Drums.multipreset" in a temporary folder,
// prints the package's items and its "presetparts.xml", indexes the collection and its members into a
// descriptor store file beside it and prints the locations that a search for "pa*d" finds. Everything it
// writes goes into the temporary folder, which it removes at the end.
//
//   preset_collection_demo

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/storage/files/PackageInfo.h"
#include "foundation/storage/files/StorableObject.h"
#include "foundation/storage/url/Url.h"
#include "library/presets/collections/ObjectPreset.h"
#include "library/presets/collections/PresetCollection.h"
#include "library/presets/index/PresetQueries.h"
#include "platform/system/files/FileSystem.h"
#include "platform/system/packages/Package.h"
#include "platform/system/packages/SystemFolders.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace tz {
namespace {

/** One sound of the kit: its settings as a line of text. */
class DemoSound : public Implements<Object, IStorable> {
public:
    // The default argument also lets a sound be built with empty settings, which loadFromStream
    // can then fill.
    explicit DemoSound(std::string settings = std::string()) : settings(std::move(settings)) {}
    bool getFormat(FileType& format) const override {
        format = FileType("Sound settings", "sound", "text/x-sound");
        return true;
    }
    // Succeeds only when the stream took the full text: a short write, say 10 of 18 bytes, counts
    // as a failure just as an error does.
    bool saveToStream(IStream& stream) const override {
        return stream.write(settings.data(), static_cast<std::int32_t>(settings.size())) ==
               static_cast<std::int32_t>(settings.size());
    }
    // Replaces the settings instead of adding to them. A count of 0 is the normal end of the
    // stream; a negative count is an error and leaves whatever was read before it in settings.
    bool loadFromStream(IStream& stream) override {
        settings.clear();
        char buffer[256];
        while (std::int32_t count = stream.read(buffer, sizeof buffer)) {
            if (count < 0) return false;
            settings.append(buffer, static_cast<std::size_t>(count));
        }
        return true;
    }
    std::string settings;
};

/** The kit: named sounds, each stored as one member of the collection. */
class DemoKit : public Implements<Object, IMultiPresetStorable> {
public:
    // Adds one member per sound, in the order of sounds, with title and category set before
    // addPreset sees the attributes. The first member that can't be added or stored ends the loop
    // with false; members added before it are not taken back here.
    bool storeParts(IPresetCollection& collection) override {
        for (const auto& [title, settings] : sounds) {
            auto metaInfo = makeRef<Attributes>();
            MetaInfo::setTitle(*metaInfo, String(title.c_str()));
            Attributes::setString(*metaInfo, MetaInfo::kClassCategory, String("Drum Kit"));
            ObjectRef<IPreset> member = collection.addPreset(*metaInfo);
            auto sound = makeRef<DemoSound>(settings);
            if (!member || !member->store(sound->asUnknown())) return false;
        }
        return true;
    }
    // Restoring into a kit is refused: the demo reads the stored collection through its members
    // instead.
    bool restoreParts(IPresetCollection&) override { return false; }

    std::vector<std::pair<std::string, std::string>> sounds;
};

// Gives an empty string when the item does not open. A read error ends the loop like the end of
// the stream does, so the result then holds the bytes read so far.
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

// Runs store, listing, indexing and search in that order, since each step reads what the one
// before it wrote. Returns 0 on success and 1 at the first step that fails.
int run(const std::string& folder) {
    registerPresetClasses();
    registerPresetCollectionClasses();
    registerPresetIndexClasses();

    const std::string file = folder + "/Drums.multipreset";
    Url location;
    location.fromPosixPath(file.c_str(), IUrl::kFile);
    auto info = makeRef<PackageInfo>();
    MetaInfo::setTitle(*info, String("Drums"));
    Attributes::setString(*info, MetaInfo::kClassCategory, String("Drum Kit"));
    auto collection = makeRef<PresetCollection>(location, info.get());
    auto kit = makeRef<DemoKit>();
    kit->sounds = {
        {"Kick", "pitch=40 decay=0.3"}, {"Snare", "pitch=180 noise=0.7"}, {"Warm Pad", "attack=1.2"}};
    if (!collection->store(kit->asUnknown())) {
        std::printf("Storing Drums.multipreset failed\n");
        return 1;
    }
    // Opens the file by its path instead of asking the collection object, so the listing shows
    // what was written to the disk.
    ObjectRef<IPackage> package = adoptRef(ZorvOpenPackage(file.c_str()));
    if (!package) return 1;
    std::printf("Drums.multipreset items:\n");
    for (std::int32_t index = 0; index < package->countItems(); ++index) {
        std::string item;
        if (package->getItemPath(index, item)) std::printf("  %s\n", item.c_str());
    }
    std::printf("presetparts.xml:\n%s", readItem(*package, "presetparts.xml").c_str());
    package = nullptr;

    Url storeLocation;
    storeLocation.fromPosixPath((folder + "/Index.db").c_str(), IUrl::kFile);
    PresetDescriptorStore store(storeLocation);
    // A second collection object on the same location, built without the package info, so the
    // index is not fed from the object that did the storing.
    auto reader = makeRef<PresetCollection>(location);
    // The collection goes in under the file's own location, then each member under the url it
    // reports. With the three sounds that makes four calls, and a failure in one of them ends the
    // run.
    if (!addPresetToStore(store, location, *reader)) return 1;
    for (std::int32_t index = 0; index < reader->countPresets(); index++) {
        ObjectRef<IPreset> member = reader->getPreset(index);
        Url memberUrl;
        if (!member || !member->getUrl(memberUrl) || !addPresetToStore(store, memberUrl, *member)) return 1;
    }

    PresetSearch search;
    search.terms.push_back(String("pa*d"));
    auto start = makeRef<Attributes>();
    // The collection and its three members were all stored with the category "Drum Kit", so this
    // condition is not meant to tell them apart; the search term is.
    Attributes::setString(*start, "category", String("Drum Kit"));
    // start is a local of run and outlives the search below, so the pointer kept here stays valid
    // throughout.
    search.startInfo = start.get();
    std::printf("A search for \"pa*d\" finds:\n");
    const std::int32_t code = searchPresets(
        store, search,
        [&folder](const Url& url) {
            String text;
            url.getUrl(text, true);
            std::string shown = text.toUTF8();
            // The temporary folder has a different name on each run. Putting "<folder>" in its
            // place keeps the printed locations the same from run to run; a location without the
            // folder is printed unchanged.
            const std::size_t at = shown.find(folder);
            if (at != std::string::npos) shown.replace(at, folder.size(), "<folder>");
            std::printf("  %s\n", shown.c_str());
        },
        nullptr);
    return code == 0 ? 0 : 1;
}

} // namespace
} // namespace tz

int main() {
    // mkdtemp replaces the six X characters in place, so this must be a writable array and not a
    // pointer to a literal. Afterwards it holds the name of the folder created.
    char pattern[] = "/tmp/preset-collection-demo-XXXXXX";
    if (!::mkdtemp(pattern)) return 1;
    const std::string folder = pattern;
    ::setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
    tz::ZorvSetApplicationFolderName("Preset Collection Demo");
    const int result = tz::run(folder);
    std::error_code error;
    // run has returned, so its store and collection references are gone before their files are.
    // The overload with an error code does not throw; a failed removal leaves the result as it is.
    std::filesystem::remove_all(folder, error);
    return result;
}
