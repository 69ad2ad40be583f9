// Fuzz target: preset collections, which come from outside like preset files, and their descriptions,
// which come from the preset index. The input is written as a collection file beside files it must never
// read; its part list is read, every member is restored into a document (a member never brings the
// outside files' bytes, and a failed restore leaves the document as it was), and the input is also read
// as a collection's description, which either loads or changes nothing.
#include "foundation/objects/core/Object.h"
#include "foundation/storage/archive/MemoryStream.h"
#include "foundation/storage/files/StorableObject.h"
#include "foundation/storage/url/Url.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/PresetFuzzSupport.h"
#include "library/presets/collections/ObjectPreset.h"
#include "library/presets/collections/PresetCollection.h"
#include "library/presets/model/Preset.h"
#include "platform/base/ObjectRef.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using namespace tz;

constexpr const char kCollectionSecret[] = "outside the collection: never read";
constexpr const char kCollectionUntouched[] = "untouched";
// Enough members to reach every path; a list may hold far more.
constexpr std::int32_t kMembersRestored = 16;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::silenceDebugOutput();
    static const bool registered = [] {
        registerPresetClasses();
        registerPresetCollectionClasses();
        return true;
    }();
    (void)registered;
    static const fuzz::ScratchFolder folder;
    if (folder.path.empty()) return 0;
    const auto* secret = reinterpret_cast<const std::uint8_t*>(kCollectionSecret);
    static const bool secretWritten = folder.write("outside.note", secret, sizeof(kCollectionSecret) - 1) &&
                                      folder.write("Data/data.note", secret, sizeof(kCollectionSecret) - 1);
    if (!secretWritten || !folder.write("Input.multipreset", data, size)) return 0;
    Url location;
    location.fromPosixPath((folder.path + "/Input.multipreset").c_str(), IUrl::kFile);

    {
        const ObjectRef<PresetCollection> collection = makeRef<PresetCollection>(location);
        (void)collection->getMetaInfo();
        const std::int32_t count = collection->countPresets();
        if (count < 0 || count > PresetPartList::kMaxParts) std::abort();
        if (collection->getPreset(count)) std::abort(); // past the list: no member
        for (std::int32_t index = 0; index < count && index < kMembersRestored; index++) {
            ObjectRef<IPreset> member = collection->getPreset(index);
            if (!member) std::abort(); // every listed part is a member
            (void)member->getPresetName();
            const ObjectRef<fuzz::FuzzDocument> document = makeRef<fuzz::FuzzDocument>(
                FileType("Fuzz Note", "note", "text/x-fuzz-note"), kCollectionUntouched);
            if (!member->restore(document->asUnknown())) {
                if (document->text != kCollectionUntouched)
                    std::abort(); // a failed restore changed the document
            } else if (document->text.find(kCollectionSecret) != std::string::npos) {
                std::abort(); // a read outside the package
            }
        }
        // What was read goes into a description and back.
        const ObjectRef<fuzz::FuzzDescriptor> descriptor = makeRef<fuzz::FuzzDescriptor>();
        if (collection->saveDescription(*descriptor)) {
            const ObjectRef<PresetCollection> described = makeRef<PresetCollection>(location);
            if (!described->loadDescription(*descriptor)) std::abort(); // what we write, we must read
        }
    }

    // The input as a description from the index.
    const ObjectRef<fuzz::FuzzDescriptor> descriptor = makeRef<fuzz::FuzzDescriptor>();
    if (descriptor->stream->write(data, static_cast<std::int32_t>(size)) != static_cast<std::int32_t>(size))
        return 0;
    const ObjectRef<PresetCollection> described = makeRef<PresetCollection>(location);
    if (described->loadDescription(*descriptor)) {
        const std::int32_t count = described->countPresets();
        if (count < 0 || count > PresetPartList::kMaxParts) std::abort();
    }
    return 0;
}
