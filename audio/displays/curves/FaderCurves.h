// The named fader curves ("fadercurve", "fader", "fadergain") with their scale marks and gain
// conversions, and the gain constants and dB interpolators they share with the level meters.
#pragma once

#include "audio/displays/curves/IGainCurve.h"
#include "audio/displays/curves/Interpolators.h"
#include "framework/application/parameters/IScaleTicks.h"
#include "framework/application/parameters/ParamCurve.h"

#include <cstdint>

namespace tz {

/** The linear gain of +10 dB, the top of a gain fader. */
inline constexpr float maxFaderGain = 3.1622777f;
/** The linear gain of -48 dB (10^-2.4), where the display scale turns from linear to decibels. */
inline constexpr double displayKneeGain = 0.0039810717055349725;

/** The "fader" table over -84 to 10 dB; the fader marks take their positions from it. */
const FaderInterpolator& sharedFaderInterpolator();
/** The "fadercurve" table over -144 to 10 dB, on which the "fadercurve" curve maps. */
const FaderCurveInterpolator& sharedFaderCurveInterpolator();
/** The meter curve over -144 to 10 dB: meter positions against dB, and the "fadercurve" marks. */
const MeterCurveInterpolator& sharedMeterCurve();

/** The marks of the two fader scales, in dB. */
struct FaderMarks {
    static constexpr std::int32_t kFaderCurveCount = 8;
    static constexpr std::int32_t kFaderCount = 11;
    static const float faderCurve[kFaderCurveCount];
    static const float fader[kFaderCount];
};

/** The "fadercurve" curve: a gain fader's linear fraction of +10 dB against its position on the
    fader-curve table (0 dB at 0.76). A plain ParamCurve to class tests, never an InterpolatorCurve, so it
    keeps its fixed scale. */
class FaderParamCurve : public Implements<ParamCurve, IGainCurve, IScaleTicks> {
public:
    /** The gain below which the curve reads -144 dB. */
    static constexpr double kFloorGain = 6.309573444802e-8;

    FaderParamCurve() = default;

    // IParamCurve
    /** "fadercurve": peers rebuild the curve by its name, so it must have one. */
    const char* getName() const override { return "fadercurve"; }
    double fromPosition(double position) const override;
    double toPosition(double linear) const override;
    /** position moved by as many dB as from moved to to, limited to -144 to 10 dB. */
    double movePosition(double from, double to, double position) const override;

    // IGainCurve
    double linearToDisplay(double linear) const override;
    double displayToLinear(double position) const override;
    double linearToDecibels(double linear) const override;
    double decibelsToLinear(double decibels) const override;
    bool decibelsToText(String& text, double decibels) const override;

    // IScaleTicks: 154 marks of one dB each from -144 in mode 1, else the 8 fader-curve marks, all placed
    // on the meter curve.
    std::int32_t countTicks(std::int32_t mode) const override;
    bool getTick(double& position, String* label, std::int32_t mode, std::int32_t index) const override;
    bool isUnityTick(std::int32_t mode, std::int32_t index) const override;

    /** Another "fadercurve" curve. */
    Object* clone() const override;

private:
    double invMaxGain = 1.0 / static_cast<double>(maxFaderGain);
};

/** The "fader" and "fadergain" curves: an InterpolatorCurve (and one to class tests) with the fader
    marks, placed on the shared fader table whatever the curve's own interpolator and range. */
class FaderInterpolatorCurve : public Implements<InterpolatorCurve, IScaleTicks> {
public:
    using Implements::Implements;

    /** Initialises the interpolator with the range and the range interpolator over the interpolator's
        new range, as a parameter's range does; nothing without an interpolator. False when memory is
        short (the curve is unchanged then). */
    bool initRange(float minimum, float maximum, float mid);

    // IScaleTicks: 94 marks of one dB each from -84 in mode 1, else the 11 fader marks.
    std::int32_t countTicks(std::int32_t mode) const override;
    bool getTick(double& position, String* label, std::int32_t mode, std::int32_t index) const override;
    bool isUnityTick(std::int32_t mode, std::int32_t index) const override;

    /** A plain InterpolatorCurve (no marks) with its own copy of the interpolator, mapping as this one
        does; null when memory is short. */
    Object* clone() const override;
};

/** The curve creators the "FaderCurve" start-up hook registers; each answers a new curve with one
    reference for the caller, or null when memory is short. */
IParamCurve* createFaderParamCurve();
IParamCurve* createFaderCurve();
IParamCurve* createFaderGainCurve();

/** Registers "fadercurve", "fader" and "fadergain", in that order, with the parameter-curve registry
    (names it holds already are left alone, so a second start-up adds nothing). Answers true. */
bool registerFaderCurves();

inline constexpr const char* kFaderCurveHookName = "FaderCurve";
inline constexpr std::int32_t kFaderCurveHookPriority = 100;

} // namespace tz
