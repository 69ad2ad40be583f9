// TimeSnapper: the format positions snap to.
#pragma once

#include "foundation/objects/core/Object.h"
#include "music/model/time/MediaTime.h"

#include <cstdint>

namespace tz {

class TimeSnapper : public Object {
public:
    std::int32_t getFormat() const { return format; }
    void setFormat(std::int32_t newFormat) { format = newFormat; }

private:
    std::int32_t format = kMediaTimeSeconds;
};

} // namespace tz
