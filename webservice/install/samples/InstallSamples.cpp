// installsamples: writes a sample install manifest and install history into a folder, reads both back and
// prints the folder, so a user can look at the documents the model writes.
#include "foundation/objects/core/String.h"
#include "foundation/storage/archive/MemoryStream.h"
#include "foundation/storage/url/Url.h"
#include "webservice/install/History.h"
#include "webservice/install/InstallClasses.h"
#include "webservice/install/InstallItems.h"
#include "webservice/install/Manifest.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

using namespace tz;

// The item comes back as a raw pointer that still carries its one reference, because detach() lets
// go without releasing it. The caller has to pass it on to an owner: adoptRef() when more fields
// are to be set, or addItem() and add() when it is complete. Dropping the result would leak the
// item.
template <class T>
T* itemOf(const char* id, const char* title) {
    ObjectRef<T> item = makeRef<T>();
    item->setID(id);
    item->setTitle(title);
    return item.detach();
}

// The ids tie the parts together and have to match: the package's child core.files repeats the id
// of the file entry, that entry's medium names the id download, and the action's child repeats the
// id setup of the executable.
ObjectRef<Manifest> sampleManifest() {
    ObjectRef<Manifest> manifest = makeRef<Manifest>();
    manifest->setVersion({1, 2, 0, 0});
    manifest->addItem(itemOf<IncludeItem>("extras", "Extras"));
    ObjectRef<Package> package = adoptRef(itemOf<Package>("core", "Core package"));
    package->addItem(itemOf<Item>("core.files", "Core files"));
    manifest->addItem(package.detach());
    ObjectRef<Medium> medium = adoptRef(itemOf<Medium>("download", "Download"));
    medium->setDetect(true);
    manifest->addItem(medium.detach());
    ObjectRef<Install::File> file = adoptRef(itemOf<Install::File>("core.files", "Core files"));
    file->setFile("core.zip");
    file->setMedium("download");
    file->setTarget("$APPLICATION");
    file->setSize(1536);
    file->setRecommended(true);
    ObjectRef<RequiredApp> requirement = adoptRef(itemOf<RequiredApp>("host", "Host application"));
    requirement->setMinVersion({3, 0, 0, 0});
    requirement->setMaxVersion(installversion::kOpenMaximum);
    file->getRequirements().add(requirement.detach());
    file->getDependents().add(itemOf<DependentItem>("core.help", "Help"));
    manifest->addItem(file.detach());
    ObjectRef<Install::Executable> setup = adoptRef(itemOf<Install::Executable>("setup", "Setup"));
    setup->setFile("setup.bin");
    manifest->addItem(setup.detach());
    ObjectRef<Install::Action> action = adoptRef(itemOf<Install::Action>("run.setup", "Run setup"));
    action->setType(Manifest::kExecuteAction);
    action->addItem(itemOf<Item>("setup", "Setup"));
    manifest->addItem(action.detach());
    return manifest;
}

ObjectRef<History> sampleHistory(const std::string& folder) {
    ObjectRef<History> history = makeRef<History>();
    history->setVersion({1, 0, 0, 0});
    ObjectRef<HistoryEntry> entry = adoptRef(itemOf<HistoryEntry>("core.files", "Core files"));
    // A fixed date, not the clock, keeps the history the same for a given folder.
    entry->setDate(DateTime(2026, 12, 13, 12, 0, 0, 0));
    Url location;
    location.fromPosixPath(folder.c_str(), Url::kFolder);
    entry->setPath(location);
    history->addEntry(entry.detach());
    return history;
}

/** The document a storable object writes, for comparing what was saved with what was read back. */
std::string documentOf(const StorableObject& object) {
    MemoryStream stream;
    if (!object.saveToStream(stream)) return {};
    // The length is passed along, so the text does not depend on a terminating zero in the buffer.
    return std::string(static_cast<const char*>(stream.getBuffer()),
                       static_cast<std::size_t>(stream.getSize()));
}

/** Saves source into folder/name, reads it into target; false, with a line on errors, when they differ. */
bool saveAndReadBack(const StorableObject& source, StorableObject& target, const std::string& folder,
                     const char* name) {
    const std::string path = folder + "/" + name;
    Url location;
    location.fromPosixPath(path.c_str(), Url::kFile);
    // The order matters: when saving fails, || skips the load, so an older file of that name is
    // not read as if it had just been written.
    if (!source.saveToFile(location) || !target.loadFromFile(location)) {
        std::fprintf(stderr, "installsamples: cannot write or read %s\n", path.c_str());
        return false;
    }
    // Documents are compared, not objects, because items are equal as soon as their ids match,
    // which would miss a lost size or version.
    if (documentOf(target) != documentOf(source)) {
        std::fprintf(stderr, "installsamples: %s does not read back as written\n", path.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: installsamples <folder>\n");
        return 2;
    }
    // Made absolute first, since the folder also ends up as a URL in the history. Started in
    // /work, the argument out/../docs becomes /work/docs; the .. is resolved by text alone,
    // without a look at the disk.
    const std::string folder = std::filesystem::absolute(argv[1]).lexically_normal().string();
    std::error_code error;
    // A folder that exists already is no error, and the overload with an error code reports
    // failure without throwing.
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "installsamples: cannot make %s: %s\n", folder.c_str(), error.message().c_str());
        return 1;
    }
    // Must come before the read-back, where child elements are turned into objects by looking
    // their names up in the class list.
    registerInstallClasses();
    ObjectRef<Manifest> manifest = makeRef<Manifest>();
    ObjectRef<History> history = makeRef<History>();
    // The sample objects are temporaries that live until the whole condition is decided, so the
    // references passed stay valid. A failed manifest leaves the history unwritten.
    if (!saveAndReadBack(*sampleManifest(), *manifest, folder, Manifest::kFileName) ||
        !saveAndReadBack(*sampleHistory(folder), *history, folder, History::kFileName))
        return 1;
    std::printf("%s\n", folder.c_str());
    return 0;
}
