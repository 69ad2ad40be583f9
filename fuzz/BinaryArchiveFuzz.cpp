// Fuzz target: binary archives.
#include "foundation/storage/archive/BinaryArchive.h"
#include "fuzz/ArchiveFuzzSupport.h"

// Loads the input and saves what was read, both through BinaryArchive with flags 0.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return tz::fuzz::loadAndSave<tz::BinaryArchive>(data, size, 0);
}
