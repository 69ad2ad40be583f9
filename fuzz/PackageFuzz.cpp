// Fuzz target: zip packages. The input is written to a file and opened as a package; every item is
// listed, looked up and read to its end, and the item paths the package answers go through the path rules
// once more.
#include "fuzz/FuzzSupport.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/files/FileSystem.h"
#include "platform/system/packages/Package.h"

#include <array>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tz;
    tz::fuzz::silenceDebugOutput();
    static const tz::fuzz::ScratchFolder folder;
    if (folder.path.empty() || !folder.write("input.zip", data, size)) return 0;
    const std::string path = folder.path + "/input.zip";

    ObjectRef<IPackage> package;
    package.adopt(ZorvOpenPackage(path.c_str()));
    if (!package) return 0;
    package->setItemSizeLimit(1024 * 1024); // the fuzzer's memory limit is not the package's to test
    package->getFormat();
    package->isWritable();
    const std::int32_t count = package->countItems();
    std::string item;
    for (std::int32_t i = 0; i < count; ++i) {
        if (!package->getItemPath(i, item)) std::abort(); // every index below the count has a path
        std::string normal;
        if (!ZorvNormalizePackagePath(item.c_str(), normal)) std::abort(); // only safe paths are listed
        package->itemExists(item.c_str());
        ObjectRef<IStream> stream;
        stream.adopt(package->openItem(item.c_str(), IFileSystem::kModeRead));
        if (!stream) continue;
        std::array<char, 4096> buffer;
        while (stream->read(buffer.data(), static_cast<std::int32_t>(buffer.size())) > 0) {
        }
        stream->seek(0, IStream::kSeekSet);
        stream->read(buffer.data(), 1);
    }
    package->getItemPath(count, item);
    package->getItemPath(-1, item);
    return 0;
}
