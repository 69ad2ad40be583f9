// Fuzz target: the host's command list ("AdviseCommands"). The input is the message body as a host sends it
// ("JM", JSON), read as the client reads it, then taken into a command list. Every command it kept must be
// found by its category and name, the count stays within the limit, and the list written back reads the
// same.
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/storage/archive/JsonArchive.h"
#include "foundation/storage/archive/MemoryStream.h"
#include "framework/controls/commandbar/HostCommandList.h"
#include "fuzz/FuzzSupport.h"
#include "platform/base/ObjectRef.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace tz;

/** Each category and command of list is found again by its names, and counted. */
std::int32_t checkFound(const HostCommandList& list) {
    std::int32_t count = 0;
    for (std::int32_t c = 0; c < list.countCategories(); ++c) {
        const HostCommandList::Category& category = list.getCategory(c);
        for (const CommandDescription& command : category.commands) {
            const CommandDescription* found =
                list.findCommand(command.category.c_str(), command.name.c_str());
            // Texts with a zero byte end early when looked up by C text; the rest must be found.
            if (!found && command.category.find('\0') == std::string::npos &&
                command.name.find('\0') == std::string::npos)
                std::abort();
            ++count;
        }
    }
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::silenceDebugOutput();
    if (size > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return 0;
    std::vector<std::uint8_t> copy(data, data + size);
    MemoryStream input(copy.empty() ? nullptr : copy.data(), static_cast<std::int32_t>(copy.size()));
    const ObjectRef<Attributes> message = makeRef<Attributes>();
    {
        JsonArchive reader(*input.asStream(), JsonArchive::kEscapeNonAscii | JsonArchive::kTypedObjects);
        reader.setClassFilter(&ClassFilter::dataClasses());
        JsonArchive::ReadLimits limits;
        limits.maxElements = 1000000;
        limits.objectOnly = true;
        limits.quiet = true;
        reader.setReadLimits(limits);
        if (!reader.loadObject(nullptr, *message)) return 0;
    }

    const ObjectRef<HostCommandList> list = makeRef<HostCommandList>();
    list->initialize();
    (void)list->fillFrom(*message);
    if (list->countCommands() > HostCommandList::kMaxCommands) std::abort();
    if (checkFound(*list) != list->countCommands()) std::abort();
    (void)list->findCommand("", "");
    (void)list->findCommand(nullptr, nullptr);

    const ObjectRef<Attributes> written = makeRef<Attributes>();
    list->writeTo(*written);
    const ObjectRef<HostCommandList> again = makeRef<HostCommandList>();
    again->initialize();
    if (!again->fillFrom(*written)) std::abort(); // our own form always has its category list
    if (again->countCategories() != list->countCategories() ||
        again->countCommands() != list->countCommands())
        std::abort();
    return 0;
}
