// Counted, growable 8-bit character buffers (what MutableCString holds).
#pragma once

#include "platform/base/Unknown.h"

#include <cstdint>

namespace tz {

/** A counted, growable 8-bit character buffer behind MutableCString. */
class ICStringBuffer : public IUnknown {
public:
    static constexpr UID iid{0x7E1B2C44, 0x0D5A, 0x4F63, 0xA1, 0x90, 0x3C, 0x55, 0x21, 0x7A, 0x0E, 0x9D};
    /** Room for length characters plus the terminator at length; the characters before it stay, new room
        is zero. False when memory ran out or length < 0. */
    virtual bool resize(std::int32_t length) = 0;
    virtual char* getCharacters() = 0; // never null, terminated
    virtual ICStringBuffer* clone() const = 0;

protected:
    ~ICStringBuffer() = default;
};

/** A new buffer (count 1) holding a copy of text (null: empty). */
ICStringBuffer* ZorvCreateMutableCString(const char* text);

} // namespace tz
