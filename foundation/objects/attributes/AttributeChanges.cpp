/*
 * Compares each entry of current with its earlier value and then skips it, stores it or descends
 * into it.
 */
#include "foundation/objects/attributes/AttributeChanges.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Variant.h"

#include <cstdint>

namespace tz {

void writeAttributeChanges(Attributes& destination, const Attributes& current, const Attributes* before) {
    for (std::int32_t i = 0; i < current.countAttributes(); ++i) {
        const char* name = current.nameAt(i);
        const Variant& value = current.valueAt(i);
        Variant old;
        const bool had = before && before->getAttribute(old, name);
        Variant stored;
        const Attributes* list = Attributes::cast(value.asUnknown());
        Attributes* into =
            list && destination.getAttribute(stored, name) ? Attributes::cast(stored.asUnknown()) : nullptr;
        // Nested lists are entered without comparing them first, since the recursion finds the
        // inner differences. For a name that before lacks, it gets null and writes every inner
        // entry.
        if (into)
            writeAttributeChanges(*into, *list, had ? Attributes::cast(old.asUnknown()) : nullptr);
        else if (list || !had || !(old == value))
            destination.setAttribute(name, value, IAttributes::kShare);
    }
}

} // namespace tz
