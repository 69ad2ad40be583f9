// The progress indicator's configuration face: numbered values an operation sets before it begins the
// indicator.
#pragma once

#include "platform/base/Result.h"
#include "platform/base/UID.h"
#include "platform/base/Unknown.h"

#include <cstdint>

namespace tz {

/** Asked of a progress indicator; an indicator without it is used as it is. */
class IProgressConfiguration : public IUnknown {
public:
    static constexpr UID iid{0xF1D4A5CD, 0x17C5, 0x4A49, 0x9D, 0x44, 0x27, 0x7C, 0xEA, 0x35, 0xDF, 0xD1};

    /** Value 0: seconds from the beginning of the progress before the indicator shows itself, so a short
        operation flashes nothing (0, the default: at once). */
    static constexpr std::int32_t kShowDelay = 0;

    /** kResultOk, or kNotImplemented for a number the indicator does not know (the value is ignored) and
        kResultFailed for a value it refuses (no number, below 0). */
    virtual tresult setValue(std::int32_t id, double value) = 0;

protected:
    ~IProgressConfiguration() = default;
};

} // namespace tz
