// The UID operations that go through String, MutableCString and the system hash.
#include "platform/base/UID.h"

#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/String.h"
#include "platform/system/core/Identifiers.h"

namespace tz {

void UID::toString(String& out) const {
    char buffer[128] = {};
    format(buffer, sizeof(buffer));
    out = String(buffer);
}

void UID::toCString(MutableCString& out) const {
    char buffer[128] = {};
    format(buffer, sizeof(buffer));
    out.assign(buffer);
}

bool UID::fromString(const String& text) {
    char buffer[128] = {};
    if (text.isEmpty()) return false;
    // Longer texts are cut to the buffer: the form is 38 characters and anything after "}" is ignored.
    String head = text.subString(0, 127);
    if (!head.toCString(kEncodingASCII, buffer, sizeof(buffer))) return false;
    return fromCString(buffer);
}

std::int32_t UID::getHashCode(std::int32_t buckets) const {
    if (buckets <= 0) return 0;
    const std::uint32_t h = ZorvHash(this, sizeof(UID), 0) & 0x7FFFFFFFu;
    return static_cast<std::int32_t>(h % static_cast<std::uint32_t>(buckets));
}

} // namespace tz
