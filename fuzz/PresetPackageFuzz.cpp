// Fuzz target: preset packages, which come from outside (dropped, imported, downloaded). The input is
// written as a preset file beside a file it must never read; its meta information is read, the preset is
// restored into a document, and a restored document never holds the outside file's bytes. A restore that
// fails leaves the document as it was.
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Object.h"
#include "foundation/storage/archive/MemoryStream.h"
#include "foundation/storage/files/StorableObject.h"
#include "foundation/storage/url/Url.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/PresetFuzzSupport.h"
#include "library/presets/model/Preset.h"
#include "library/presets/model/PresetFile.h"
#include "platform/base/ObjectRef.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using namespace tz;

constexpr const char kPackageSecret[] = "outside the package: never read";
constexpr const char kPackageUntouched[] = "untouched";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::silenceDebugOutput();
    static const fuzz::ScratchFolder folder;
    if (folder.path.empty()) return 0;
    static const bool secretWritten =
        folder.write("outside.exdoc", reinterpret_cast<const std::uint8_t*>(kPackageSecret),
                     sizeof(kPackageSecret) - 1) &&
        folder.write("data.exdoc", reinterpret_cast<const std::uint8_t*>(kPackageSecret),
                     sizeof(kPackageSecret) - 1);
    if (!secretWritten || !folder.write("Input.preset", data, size)) return 0;
    Url location;
    location.fromPosixPath((folder.path + "/Input.preset").c_str(), IUrl::kFile);

    {
        const ObjectRef<PresetFile> preset = makeRef<PresetFile>(location);
        IAttributes* metaInfo = preset->getMetaInfo();
        if (!metaInfo) std::abort(); // empty when the package does not read, never missing
        (void)MetaInfo::getTitle(*metaInfo);
        (void)MetaInfo::getCategory(*metaInfo);
        (void)MetaInfo::getClassName(*metaInfo);
        (void)MetaInfo::getVendor(*metaInfo);
        (void)MetaInfo::getDataFile(*metaInfo);
        preset->takeNameFromMetaInfo();

        // What was read goes into a descriptor and back.
        const ObjectRef<fuzz::FuzzDescriptor> descriptor = makeRef<fuzz::FuzzDescriptor>();
        if (preset->saveDescription(*descriptor)) {
            const ObjectRef<PresetFile> described = makeRef<PresetFile>();
            if (!described->loadDescription(*descriptor)) std::abort(); // what we write, we must read
        }
    }

    const ObjectRef<PresetFile> preset = makeRef<PresetFile>(location);
    const ObjectRef<fuzz::FuzzDocument> document = makeRef<fuzz::FuzzDocument>(
        FileType("Fuzz Document", "exdoc", "application/x-fuzz"), kPackageUntouched);
    if (!preset->restore(document->asUnknown())) {
        if (document->text != kPackageUntouched) std::abort(); // a failed restore changed the document
        return 0;
    }
    if (document->text.find(kPackageSecret) != std::string::npos) std::abort(); // a read outside the package
    return 0;
}
