// IParamCurve: the law between a parameter's normalized value and the position of its control.
#pragma once

#include "platform/base/Unknown.h"

namespace tz {

class IParamCurve : public IUnknown {
public:
    static constexpr UID iid{0xFCD72F78, 0x6AA7, 0x402F, 0x95, 0x45, 0x0F, 0xAD, 0x30, 0x04, 0xD9, 0x2C};

    /** The normalized value for a control position. */
    virtual double fromPosition(double position) const = 0;
    /** The control position for a normalized value. */
    virtual double toPosition(double normalized) const = 0;
    /** p2 moved by p1 - p0, computed in the curve's plain units. */
    virtual double movePosition(double p0, double p1, double p2) const = 0;
    /** The registry name of the curve; null for curves made directly. */
    virtual const char* getName() const = 0;

protected:
    ~IParamCurve() = default;
};

} // namespace tz
