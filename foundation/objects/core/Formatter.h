// IFormatter: turns a value into display text and, where it can, reads such text back into a value.
#pragma once

#include "platform/base/Unknown.h"

namespace tz {

class String;
class Variant;

class IFormatter : public IUnknown {
public:
    static constexpr UID iid{0x08E5A60D, 0xB0AC, 0x4D1C, 0x8B, 0xF6, 0x6F, 0x9A, 0x27, 0xFE, 0x41, 0x6F};

    /** Whether the formatter expects a parameter's normalized value (0 to 1) rather than its plain value. */
    virtual bool isNormalized() const = 0;
    /** Writes the text of value into out; false when the formatter cannot print. */
    virtual bool print(String& out, const Variant& value) const = 0;
    /** Reads text into out; out is replaced only on success. */
    virtual bool scan(Variant& out, const String& text) const = 0;
    /** The name the formatter was made under by the registry; null for formatters made directly. */
    virtual const char* getName() const = 0;

protected:
    ~IFormatter() = default;
};

} // namespace tz
