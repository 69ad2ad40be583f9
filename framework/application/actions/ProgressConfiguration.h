// The progress indicator's optional faces: its configuration (numbered values an operation sets before it
// begins the indicator, and the levels of progress it shows) and the notice that the work is finished.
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

    /** How many levels of progress the work reports (a batch of tasks with progress of their own: 2) and
        how many the indicator shows; (1, -1) gives the indicator back its single level. */
    virtual void setLevelCount(std::int32_t levels, std::int32_t shown) = 0;

protected:
    ~IProgressConfiguration() = default;
};

/** Asked of a progress indicator at the end of a batch of work; an indicator without it hears nothing. */
class IProgressFinished : public IUnknown {
public:
    static constexpr UID iid{0x18E87D5B, 0x0EB5, 0x4F68, 0xAA, 0xA7, 0x0D, 0x2D, 0x1E, 0xBB, 0x8C, 0xCB};

    virtual void progressFinished() = 0;

protected:
    ~IProgressFinished() = default;
};

} // namespace tz
