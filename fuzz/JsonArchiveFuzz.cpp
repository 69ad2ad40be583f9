// Fuzz target: JSON documents, typed objects and repeated keys on.
#include "foundation/storage/archive/JsonArchive.h"
#include "fuzz/ArchiveFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return tz::fuzz::loadAndSave<tz::JsonArchive>(
        data, size, tz::JsonArchive::kTypedObjects | tz::JsonArchive::kKeepRepeatedKeys);
}
