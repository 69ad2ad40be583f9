// Envelopes: points with normalised values in a time-event list, and the tempo envelope that the tempo map
// keeps as its source and turns into constant-tempo segments.
#pragma once

#include "music/model/events/TimeEventList.h"
#include "music/model/maps/TempoMap.h"

#include <cstdint>

namespace tz {

class IMediaTimeContext;

class EnvelopePoint : public TimeEvent {
    DECLARE_CLASS(EnvelopePoint, TimeEvent)
public:
    /** Marks a point placed at the start of a time zone. */
    enum Flags : std::uint32_t { kZoneStart = 0x4 };
    static constexpr std::int32_t kRecordSize = 32;

    EnvelopePoint() = default;
    EnvelopePoint(double at, double value) : value(value) { start = at; }
    EnvelopePoint(const EnvelopePoint& other) : TimeEvent(other), value(other.value) {}

    double getValue() const { return value; }
    void setValue(double newValue) { value = newValue; }
    /** The value, a value that is no finite number counting as 0. */
    double getUsableValue() const;

    /** The value in ten-thousandths, half away from zero. */
    std::int32_t getVertical() const override;
    void setVertical(std::int32_t vertical) override { value = vertical * 0.0001; }
    std::int32_t getKind() const override { return eventKindTag("EPnt"); }
    std::int32_t getDataSize() const override { return kRecordSize; }

    EnvelopePoint* getNextPoint() const;

    Object* clone() const override;
    bool load(const Storage& storage) override;
    bool saveOutput(const OutputStorage& storage) const override;

protected:
    void writeRecord(std::byte* record, std::int32_t size) const override;
    void readRecord(const std::byte* record, std::int32_t size) override;

    double value = 0;
};

class EnvelopeRamp : public EnvelopePoint {
    DECLARE_CLASS(EnvelopeRamp, EnvelopePoint)
public:
    static constexpr std::int32_t kRecordSize = 48;

    EnvelopeRamp() = default;
    EnvelopeRamp(const EnvelopeRamp& other)
        : EnvelopePoint(other), length(other.length), endValue(other.endValue) {}

    double getLength() const { return length; }
    void setLength(double value) { length = value; }
    double getEndValue() const { return endValue; }
    void setEndValue(double value) { endValue = value; }

    bool hasLength() const override { return true; }
    double getEndTime() const override { return start + length; }
    void setEndTime(double time) override { length = time - start; }
    std::int32_t getKind() const override { return eventKindTag("ERmp"); }
    std::int32_t getDataSize() const override { return kRecordSize; }

    Object* clone() const override;
    bool load(const Storage& storage) override;
    bool saveOutput(const OutputStorage& storage) const override;

protected:
    void writeRecord(std::byte* record, std::int32_t size) const override;
    void readRecord(const std::byte* record, std::int32_t size) override;

private:
    double length = 0;
    double endValue = 0;
};

/** A point that shapes the way to the next point. */
class EnvelopeBendPoint : public EnvelopePoint {
    DECLARE_CLASS(EnvelopeBendPoint, EnvelopePoint)
public:
    enum CurveType : std::int32_t {
        kLinear = 0,
        kLogarithmic = 1,
        kExponential = 2,
        kCubic = 3,
        kSymmetric = 4
    };

    EnvelopeBendPoint() = default;
    EnvelopeBendPoint(const EnvelopeBendPoint& other)
        : EnvelopePoint(other), curveType(other.curveType), bend(other.bend) {}

    std::int32_t getCurveType() const { return curveType; }
    void setCurveType(std::int32_t type) { curveType = type; }
    double getBend() const { return bend; }
    void setBend(double value) { bend = value; }

    /** The shape f over 0..1 with f(0) = 0 and f(1) = 1 (see the curve types). */
    static double shape(std::int32_t curveType, double bend, double x);

    Object* clone() const override;
    bool load(const Storage& storage) override;
    bool saveOutput(const OutputStorage& storage) const override;

private:
    std::int32_t curveType = kLinear;
    double bend = 0;
};

class Envelope : public TimeEventList {
    DECLARE_CLASS(Envelope, TimeEventList)
public:
    enum EnvelopeFlags : std::uint32_t { kBipolar = 0x1, kAutoReset = 0x2 };

    Envelope() = default;
    Envelope(const Envelope& other)
        : TimeEventList(other), stepCount(other.stepCount), envelopeFlags(other.envelopeFlags) {}

    /** A new point in start order; no reference for the caller. */
    EnvelopePoint* addPoint(double start, double value);

    std::int32_t getStepCount() const { return stepCount; }
    void setStepCount(std::int32_t count) { stepCount = count; }
    std::uint32_t getEnvelopeFlags() const { return envelopeFlags; }
    void setEnvelopeFlags(std::uint32_t value) { envelopeFlags = value; }

    Object* clone() const override;

protected:
    bool loadListFields(const Storage& storage) override;
    bool saveListFields(const OutputStorage& storage) const override;
    /** "bend" makes a bend point, anything else a point. */
    TimeEvent* createEvent(const Attributes& entry) const override;

private:
    std::int32_t stepCount = 0;
    std::uint32_t envelopeFlags = 0;
};

/** The envelope of tempos: values 0..1 stand for 10..400 beats per minute. */
class TempoEnvelope : public Implements<Envelope, ITempoMapEnvelope> {
    DECLARE_CLASS(TempoEnvelope, Envelope)
public:
    /** 120 beats per minute. */
    static constexpr double kDefaultValue = 0.28205128205128205;
    /** A build stops adding segments here (two distant points could ask for millions). */
    static constexpr std::int32_t kMaxSegments = 100000;

    /** One point at 0 with the default value. */
    TempoEnvelope();
    TempoEnvelope(const TempoEnvelope& other);

    static double beatsPerMinute(double value);
    static double secondsPerQuarter(double value);

    double getMinimumTempo() const { return minimumTempo; }
    double getMaximumTempo() const { return maximumTempo; }

    /** Replaces the map's segments by those of the points, window by window of the context's zones. */
    void buildTempoMap(TempoMap& map, IMediaTimeContext* context);

    // ITempoMapEnvelope
    bool isEnvelopeEmpty() const override { return isEmpty(); }
    void removeAllPoints() override { removeAll(); }
    void addTempoPoint(double start, double value) override { addPoint(start, value); }
    bool loadEnvelope(const Storage& storage) override { return load(storage); }
    bool saveEnvelope(const Storage& storage) const override { return save(storage); }
    void buildTempoMap(TempoMap& map, IUnknown* context) override;
    void alignToTimeZones(TempoMap& map, IUnknown* context) override;
    ITempoMapEnvelope* cloneEnvelope() const override;

    Object* clone() const override;
    /** "TransactionDone" is signalled again to the envelope's observers; other notes are ignored. */
    void notify(ISubject* subject, IMessage& message) override;

    /** Makes the tempo maps use tempo envelopes (the factory the map calls). Main thread. */
    static void install();

private:
    double minimumTempo = 10.0;
    double maximumTempo = 400.0;
};

} // namespace tz
