// The named value interpolators of the audio displays: skew, exponential, logarithmic, ratio, two-segment
// and the dB tables of faders, gates and meters, registered by name with the CurveRegistry.
#pragma once

#include "foundation/storage/values/ValueCurve.h"

#include <cstdint>
#include <memory>

namespace tz {

/** A power curve that puts mid at the centre of the travel ("skew", "fadergain"). */
class SkewInterpolator : public ValueInterpolator {
public:
    /** 0.1 to 10 around 1; the mapping itself stays straight over 0 to 1 until init. */
    SkewInterpolator();

    /** A mid that is not strictly inside the range keeps the curve straight (exponent 1). */
    void init(float minimum, float maximum, float mid) override;
    float denormalize(float normalized) const override;
    float normalize(float plain) const override;
    std::unique_ptr<ValueInterpolator> copy() const override;

    /** The exponent of the inner power curve. */
    float getExponent() const { return power.getMid(); }

private:
    ZoomInterpolator power;
};

/** value = e^(n × L) × B + offset, so that mid sits at the centre of the travel ("exp", "logx"). */
class ExpInterpolator : public ValueInterpolator {
public:
    /** 0 to 1 around 0.1, with the constants init(0, 1, 0.1) computes. */
    ExpInterpolator();

    /** Without a usable mid (not strictly inside the range, or exactly halfway) the curve is linear over
        the new range. */
    void init(float minimum, float maximum, float mid) override;
    float denormalize(float normalized) const override;
    float normalize(float plain) const override;
    std::unique_ptr<ValueInterpolator> copy() const override;

    float getOffset() const { return offset; }
    float getScale() const { return scale; }
    float getLogRatio() const { return logRatio; }
    /** Whether the last init left the curve linear. */
    bool isLinear() const { return linear; }

protected:
    /** Computes the constants for the three values; false (and linear) when they allow no curve. */
    bool computeConstants(float low, float high, float centre);

    float offset = 0;
    float scale = 1;
    float logRatio = 0;
    bool linear = false;
};

/** The mirror of "exp" on the normalized side: the value halfway lies at the position of mid's fraction
    ("normlog"). */
class NormLogInterpolator : public ExpInterpolator {
public:
    void init(float minimum, float maximum, float mid) override;
    float denormalize(float normalized) const override;
    float normalize(float plain) const override;
    std::unique_ptr<ValueInterpolator> copy() const override;

private:
    LinearInterpolator range;
};

/** Geometric between minimum and maximum ("log", "freq"); 0 unless the range lies wholly above 0. */
class LogInterpolator : public ExpInterpolator {
public:
    float denormalize(float normalized) const override;
    float normalize(float plain) const override;
    std::unique_ptr<ValueInterpolator> copy() const override;
};

/** Linear in 1 - 1/r, as a compressor ratio is shown ("ratio"); mid plays no part. */
class RatioInterpolator : public ValueInterpolator {
public:
    /** 1 to 20. */
    RatioInterpolator();

    void init(float minimum, float maximum, float mid) override;
    float denormalize(float normalized) const override;
    float normalize(float plain) const override;
    std::unique_ptr<ValueInterpolator> copy() const override;

private:
    LinearInterpolator inverse;
};

/** Two straight segments that meet at (break position, mid) ("bilinear": break at the centre). Made with
    the slopes of the range 0 to 1 around 1, so that the segments meet before any init too. */
class BilinearInterpolator : public ValueInterpolator {
public:
    BilinearInterpolator() : BilinearInterpolator(0.5f) {}

    /** mid is limited to the range; both segments run from the stored mid. */
    void init(float minimum, float maximum, float mid) override;
    float denormalize(float normalized) const override;
    float normalize(float plain) const override;
    std::unique_ptr<ValueInterpolator> copy() const override;

    float getBreak() const { return breakPosition; }

protected:
    explicit BilinearInterpolator(float breakPosition);

private:
    float breakPosition;
    float slope1 = 0;
    float slope2 = 0;
    float inverseSlope1 = 0;
    float inverseSlope2 = 0;
};

/** "bilinear" with mid at a tenth of the travel ("volume"). */
class VolumeInterpolator : public BilinearInterpolator {
public:
    VolumeInterpolator() : BilinearInterpolator(0.1f) {}
    std::unique_ptr<ValueInterpolator> copy() const override;
};

/** The dB tables, (position, dB) pairs rising in both. */
struct DecibelTables {
    static const TableInterpolator::Point fader84[5];
    static const TableInterpolator::Point fader96[5];
    static const TableInterpolator::Point gate[15];
    /** Defined here: the "fadercurve" curve walks it inline. */
    static constexpr TableInterpolator::Point faderCurve[5] = {
        {0, -144}, {0.04f, -60}, {0.16f, -40}, {0.52f, -10}, {1, 10}};
    static const TableInterpolator::Point meterCurve[5];
};

/** A fader in dB ("fader"): the table for -96 to 10 dB or for -84 to 10 dB; other ranges keep the table
    they have (-84 to 10 dB from the start). */
class FaderInterpolator : public TableInterpolator {
public:
    FaderInterpolator();
    void init(float minimum, float maximum, float mid) override;
    std::unique_ptr<ValueInterpolator> copy() const override;
};

/** A gate range, -84 to 0 dB ("gaterange"); init changes nothing. */
class GateRangeInterpolator : public TableInterpolator {
public:
    GateRangeInterpolator();
    std::unique_ptr<ValueInterpolator> copy() const override;
};

/** Position against linear amplitude through a dB table over -144 to 10 dB ("fadercurve"); init changes
    nothing. */
class FaderCurveInterpolator : public TableInterpolator {
public:
    /** The amplitude of -144 dB, the floor of the table (10^-7.2 in floats). */
    static constexpr float kFloorGain = 6.309573e-8f;

    FaderCurveInterpolator();

    /** The amplitude at a position: at least kFloorGain. */
    float denormalize(float normalized) const override;
    /** The position of an amplitude; below kFloorGain (and not a number) the bottom. */
    float normalize(float amplitude) const override;
    std::unique_ptr<ValueInterpolator> copy() const override;

    /** The table's dB at a position. */
    float positionToDecibels(float position) const { return TableInterpolator::denormalize(position); }
    /** The table's position of a dB value, limited to the range. */
    float decibelsToPosition(float decibels) const { return TableInterpolator::normalize(decibels); }

protected:
    FaderCurveInterpolator(const Point* points, std::int32_t count);
};

/** The meter curve ("metercurve"): "fadercurve" on a table of its own. */
class MeterCurveInterpolator : public FaderCurveInterpolator {
public:
    MeterCurveInterpolator();
    std::unique_ptr<ValueInterpolator> copy() const override;
};

/** Adds the interpolators of this file to the CurveRegistry, once, after its built-in kinds. Part of
    registerDisplayFormatsAndCurves (DisplayCurves.h). */
void registerInterpolators();

} // namespace tz
