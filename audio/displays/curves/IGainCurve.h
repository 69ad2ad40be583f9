// IGainCurve: a gain fader's conversions between its linear fraction, a display position, decibels and
// decibel text.
#pragma once

#include "platform/base/Unknown.h"

namespace tz {

class String;

class IGainCurve : public IUnknown {
public:
    static constexpr UID iid{0x8886800A, 0x17F9, 0x4FE4, 0x92, 0x76, 0x20, 0xC0, 0x5F, 0xAC, 0x42, 0x12};

    /** The display position (0 to 1) of a linear fraction of the fader's top gain. */
    virtual double linearToDisplay(double linear) const = 0;
    /** The linear fraction (0 to 1) at a display position. */
    virtual double displayToLinear(double position) const = 0;
    /** The decibels of a linear fraction; the floor below the smallest gain. */
    virtual double linearToDecibels(double linear) const = 0;
    /** The linear fraction (0 to 1) of a decibel value. */
    virtual double decibelsToLinear(double decibels) const = 0;
    /** Replaces text with the decibel text of the value. */
    virtual bool decibelsToText(String& text, double decibels) const = 0;

protected:
    ~IGainCurve() = default;
};

} // namespace tz
