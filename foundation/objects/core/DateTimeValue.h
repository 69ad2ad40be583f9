// The face through which objects that hold a DateTime hand it out and take it back.
#pragma once

#include "platform/base/DateTime.h"
#include "platform/base/Unknown.h"

#include <cstdint>

namespace tz {

/** The value face of an object that holds a DateTime. */
class IDateTimeValue : public IUnknown {
public:
    static constexpr UID iid{0x1BB2EF84, 0xF2FC, 0x4C79, 0xB2, 0x19, 0xC6, 0xE7, 0xE8, 0xA2, 0x55, 0x2F};

    virtual void setDateTime(const DateTime& value) = 0;
    virtual void getDateTime(DateTime& value) const = 0;

protected:
    ~IDateTimeValue() = default;
};

} // namespace tz
