// Fuzz target: server descriptions. The first byte picks the source. Even: the records of a discovery
// report, the rest being the 144-byte server-information record (short input: zero-filled), the
// service record's flags and size word (4 bytes each) and its texts (name, category, class id,
// persistent id), one a line, a missing line leaving the text null. Odd: the saved keys of a
// description, as a JSON document. A description that reads is written as records and saved, and
// must read back equal.
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/storage/archive/JsonArchive.h"
#include "foundation/storage/archive/MemoryStream.h"
#include "fuzz/FuzzSupport.h"
#include "platform/base/ObjectRef.h"
#include "platform/trunnel/NetworkManager.h"
#include "zadavu/network/ServerDescription.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace tz;

/** Saving and loading again gives an equal description. */
void checkSaved(const ServerDescription& description) {
    Attributes saved;
    if (!description.save(Storage(saved))) std::abort();
    const ObjectRef<ServerDescription> loaded = makeRef<ServerDescription>();
    if (!loaded->load(Storage(saved)) || !loaded->equals(description)) std::abort();
}

void fromRecords(const std::uint8_t* data, std::size_t size) {
    // The record's bytes as they came, zero-filled; the fields are plain data.
    unsigned char raw[sizeof(TrunnelServerInfo)] = {};
    const std::size_t infoBytes = std::min(size, sizeof raw);
    std::memcpy(raw, data, infoBytes);
    TrunnelServerInfo info;
    std::memcpy(static_cast<void*>(&info), raw, sizeof raw);
    data += infoBytes;
    size -= infoBytes;
    TrunnelServiceRecord service;
    std::uint32_t words[2] = {0, static_cast<std::uint32_t>(sizeof service)};
    const std::size_t wordBytes = std::min(size, sizeof words);
    std::memcpy(words, data, wordBytes);
    data += wordBytes;
    size -= wordBytes;
    service.flags = words[0];
    service.size = static_cast<std::int32_t>(words[1]);
    const std::vector<std::string> lines = fuzz::splitLines(data, size);
    const char** texts[] = {&service.name, &service.category, &service.classId, &service.persistentId};
    for (std::size_t i = 0; i < std::size(texts); ++i)
        if (size > 0 && i < lines.size()) *texts[i] = lines[i].c_str();

    const ObjectRef<ServerDescription> description = makeRef<ServerDescription>();
    if (!description->assign(7, info, service)) return;
    ServiceRecordTexts written;
    description->toServiceRecord(written);
    TrunnelServerInfo writtenInfo;
    description->toServerInfo(writtenInfo);
    const ObjectRef<ServerDescription> again = makeRef<ServerDescription>();
    if (!again->assign(7, writtenInfo, written.record)) std::abort();
    checkSaved(*description);
    checkSaved(*again);
}

void fromSaved(const std::uint8_t* data, std::size_t size) {
    if (size > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return;
    std::vector<std::uint8_t> copy(data, data + size);
    MemoryStream input(copy.empty() ? nullptr : copy.data(), static_cast<std::int32_t>(copy.size()));
    Attributes saved;
    {
        JsonArchive reader(*input.asStream(), 0);
        reader.setClassFilter(&ClassFilter::dataClasses());
        if (!reader.loadObject("ServerDescription", saved)) return;
    }
    const ObjectRef<ServerDescription> description = makeRef<ServerDescription>();
    if (!description->load(Storage(saved))) std::abort(); // loading always succeeds
    checkSaved(*description);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::silenceDebugOutput();
    if (size == 0) return 0;
    if (data[0] % 2 == 0)
        fromRecords(data + 1, size - 1);
    else
        fromSaved(data + 1, size - 1);
    return 0;
}
