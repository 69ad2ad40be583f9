// Fuzz target: XML archive documents, read and written plainly and with every option on (UTF-8 character
// data, namespace, keeping a part-way rejected document, keeping white space).
#include "foundation/storage/archive/XmlArchive.h"
#include "fuzz/ArchiveFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using tz::XmlArchive;
    tz::fuzz::loadAndSave<tz::XmlArchive>(data, size, 0);
    return tz::fuzz::loadAndSave<tz::XmlArchive>(data, size,
                                                 XmlArchive::kCDataUtf8 | XmlArchive::kDeclareNamespace |
                                                     XmlArchive::kKeepPartial | XmlArchive::kKeepWhitespace);
}
