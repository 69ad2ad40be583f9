/*
 * Finds a formatter creator by name in a list of pointers to entries and calls it. The list begins
 * with the table below and grows through add; the search runs from the front, so an earlier entry
 * hides a later one of the same name. Names that are not in the list go on to ParamFormatRegistry,
 * whose format is wrapped in an adapter. The mutex covers the list only, not the making of a
 * formatter.
 */
#include "foundation/storage/values/FormatterRegistry.h"

#include "foundation/storage/values/Formatters.h"
#include "foundation/storage/values/ParameterFormat.h"
#include "foundation/storage/values/ValueRegistries.h"
#include "platform/base/ThreadAnnotations.h"

#include <cstring>
#include <memory>
#include <utility>

namespace tz {
namespace {

// The constructor arguments are template parameters, so each instantiation is a plain function
// that fits Creator, which has no room for extra arguments.
template <class T, auto... arguments>
IFormatter* makeWith(const char* name) {
    T* formatter = new T(arguments...);
    formatter->setName(name);
    return formatter;
}

// Two pairs share a kind: the SI byte size prints and scans as the byte size, and the float percentage as
// the percentage, only without normalized values.
const FormatterRegistry::Entry systemEntries[] = {
    {"System.Duration", &FormatterRegistry::make<DurationFormatter>},
    {"System.ByteSize", &FormatterRegistry::make<ByteSizeFormatter>},
    {"System.SIByteSize", &FormatterRegistry::make<ByteSizeFormatter>},
    {"System.BytesPerSecond", &makeWith<BytesPerSecondFormatter, false>},
    {"System.SIBytesPerSecond", &makeWith<BytesPerSecondFormatter, true>},
    {"System.Percent", &makeWith<PercentFormatter, true>},
    {"System.PercentFloat", &makeWith<PercentFormatter, false>},
    {"System.PercentInt", &FormatterRegistry::make<PercentIntFormatter>},
    {"System.Int", &FormatterRegistry::make<IntFormatter>},
    {"System.DateTime", &makeWith<DateTimeValueFormatter, DateTimeValueFormatter::kLocalized>},
    {"System.PortableDateTime", &makeWith<DateTimeValueFormatter, DateTimeValueFormatter::kPortable>},
    {"System.ISODateTime", &makeWith<DateTimeValueFormatter, DateTimeValueFormatter::kISO>},
    {"System.TimeAgo", &FormatterRegistry::make<RelativeTimeFormatter>},
    {"System.TimeAhead", &FormatterRegistry::make<RelativeTimeFormatter>},
    {"System.PlusOne", &FormatterRegistry::make<PlusOneFormatter>},
};

} // namespace

FormatterRegistry& FormatterRegistry::instance() {
    // The flag is set inside the static initialisation, which runs once even with several threads,
    // so no caller sees the registry without it. Registries constructed directly keep it false and
    // skip the start-up check.
    static FormatterRegistry& registry = []() -> FormatterRegistry& {
        static FormatterRegistry made;
        made.processWide = true;
        return made;
    }();
    return registry;
}

FormatterRegistry::FormatterRegistry() {
    for (const Entry& entry : systemEntries)
        entries.push_back(&entry);
}

void FormatterRegistry::add(const Entry& entry) {
    if (!entry.name || !entry.create) return;
    MutexLock guard(lock);
    entries.push_back(&entry);
}

IFormatter* FormatterRegistry::createFormatter(const char* name) const {
    if (processWide) checkValueRegistriesStarted("FormatterRegistry");
    // strcmp must not be given a null pointer.
    if (!name) name = "";
    const Entry* found = nullptr;
    {
        MutexLock guard(lock);
        for (const Entry* entry : entries) {
            if (std::strcmp(entry->name, name) == 0) {
                found = entry;
                break;
            }
        }
    }
    // The lock is already released, so a creator does not hold up other lookups. The entry stays
    // valid, because the list holds pointers to entries that outlive it.
    if (found) return found->create(found->name);
    std::shared_ptr<const CStringFormatter> format = ParamFormatRegistry::instance().findFormat(name);
    // The adapter takes over the shared pointer and so keeps the format alive.
    return format ? new CStringFormatAdapter(std::move(format)) : nullptr;
}

std::int32_t FormatterRegistry::count() const {
    MutexLock guard(lock);
    return static_cast<std::int32_t>(entries.size());
}

const char* FormatterRegistry::getName(std::int32_t index) const {
    MutexLock guard(lock);
    // The test and the access share one lock, so the size cannot change between them.
    if (index < 0 || index >= static_cast<std::int32_t>(entries.size())) return nullptr;
    return entries[static_cast<std::size_t>(index)]->name;
}

} // namespace tz
