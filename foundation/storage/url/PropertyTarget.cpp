#include "foundation/storage/url/PropertyTarget.h"

#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/url/ObjectTable.h"
#include "foundation/storage/url/Url.h"

#include <cstring>
#include <string_view>

namespace tz {

namespace {

/** The scripting face of the object registered under the location text, with a reference; or null. */
IScriptable* lookupLocation(std::string_view location) {
    const Url url(String::fromUTF8(location));
    ObjectRef<IUnknown> found;
    found.adopt(getObjectTable().lookupObject(url));
    return queryInterface<IScriptable>(found.get());
}

} // namespace

PropertyTarget PropertyTarget::resolve(IScriptable* start, const char* path) {
    PropertyTarget result;
    const char* text = path ? path : "";
    if (!start) {
        result.name.assign(text);
        return result;
    }

    ObjectRef<IScriptable> current(start);
    const char* walk = text;
    if (std::strncmp(text, "://", 3) == 0) {
        const char* dot = std::strchr(text, '.');
        if (!dot) return result;
        IScriptable* found = lookupLocation(std::string_view(text, static_cast<std::size_t>(dot - text)));
        if (!found) return result;
        current.adopt(found);
        walk = dot + 1;
    }

    // Each object is held while the next segment is asked of it: a property may hand out an object that
    // only the answer keeps alive.
    std::int32_t depth = 0;
    const char* segment = walk;
    for (const char* p = walk; *p; ++p) {
        if (*p == '[') {
            depth++;
        } else if (*p == ']') {
            if (depth > 0) depth--;
        } else if (*p == '.' && depth == 0) {
            MutableCString name;
            name.append(segment, static_cast<std::int32_t>(p - segment));
            Variant value;
            if (!current->getProperty(value, name) || !value.asObject()) return PropertyTarget();
            current.assign(value.asObject());
            segment = p + 1;
        }
    }
    result.object = current;
    result.name.assign(segment);
    return result;
}

} // namespace tz
