// IAttributeHandler: receives an attribute structure as events (begin and end of objects and arrays,
// named values) — from the JSON and UBJSON parsers and from objects that emit their state themselves.
#pragma once

#include "platform/base/Unknown.h"

namespace tz {

class String;
class Variant;

/** Keys are member names in the enclosing object and are ignored inside arrays. Attribute names are
    8-bit C strings holding UTF-8: a String key is converted to UTF-8. */
class IAttributeHandler : public IUnknown {
public:
    static constexpr UID iid{0x742FEA4B, 0xA666, 0x47CF, 0xA6, 0x93, 0x1C, 0xAA, 0x59, 0x5A, 0x8D, 0xBC};

    virtual bool beginObject(const String& key) = 0;
    virtual bool endObject() = 0;
    virtual bool beginArray(const String& key) = 0;
    virtual bool endArray() = 0;
    virtual bool setValueByName(const char* key, const Variant& value) = 0;
    virtual bool setValue(const String& key, const Variant& value) = 0;

protected:
    ~IAttributeHandler() = default;
};

} // namespace tz
