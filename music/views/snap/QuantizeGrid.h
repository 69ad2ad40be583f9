// QuantizeGrid: one set of quantize settings (grid base, straight or tuplet type, swing, strengths, an
// optional groove pattern of weighted QuantizePoints) and the grid arithmetic on media times; a document of
// its own ("Quantize Settings").
#pragma once

#include "foundation/objects/core/String.h"
#include "foundation/storage/files/StorableObject.h"
#include "music/model/time/MediaTime.h"
#include "platform/base/ObjectRef.h"

#include <cstdint>
#include <vector>

namespace tz {

class FileType;

class QuantizePoint : public Object {
    DECLARE_CLASS(QuantizePoint, Object)
public:
    QuantizePoint() = default;
    QuantizePoint(float time, float weight) : time(time), weight(weight) {}
    QuantizePoint(const QuantizePoint& other) : Object(), time(other.time), weight(other.weight) {}
    QuantizePoint& operator=(const QuantizePoint&) = delete;

    Object* clone() const override { return new QuantizePoint(*this); }
    /** "time" and "weight"; a missing key or a number that is not finite leaves the member. */
    bool load(const Storage& storage) override;
    bool save(const Storage& storage) const override;

    float time = 0;   // quarter notes from the start of the pattern cycle
    float weight = 0; // 1 is full weight
};

class QuantizeGrid : public StorableObject {
    DECLARE_CLASS(QuantizeGrid, StorableObject)
public:
    static constexpr UID kClassID{0xC4E9C2FD, 0xC7F1, 0x4578, 0xA0, 0x81, 0xD4, 0x9F, 0x6E, 0x16, 0x5A, 0x61};
    enum Type : std::int32_t { kStraight = 0, kTriplet = 1, kQuintuplet = 2, kSeptuplet = 3 };
    /** Points laid out per cycle before the end point. */
    static constexpr std::int32_t kMaxPoints = 511;

    QuantizeGrid() = default;
    /** Everything, the pattern's points cloned. */
    QuantizeGrid(const QuantizeGrid& other);
    QuantizeGrid& operator=(const QuantizeGrid&) = delete;

    Object* clone() const override { return new QuantizeGrid(*this); }
    /** Keys present are read (numbers that are not finite, and a signature part below 1, count as
        missing). A "pattern" replaces the pattern and its length; without one both stay. */
    bool load(const Storage& storage) override;
    bool save(const Storage& storage) const override;
    /** The display name (updateName). */
    bool toString(String& text) const override;
    bool getFormat(FileType& format) const override;
    bool getProperty(Variant& value, const char* name) const override;
    bool setProperty(const char* name, const Variant& value) override;
    bool invokeMethod(Variant& returnValue, IMessage& message) override;

    static const FileType& getFileType();
    /** "Straight", "Triplet", "Quintuplet", "Septuplet"; empty for another type. */
    static const String& getTypeTitle(std::int32_t type);

    /** base × the type's period factor, in single precision; 0 for an unknown type. */
    double getPeriod() const;
    /** Rebuilds the display name: the pattern's name, or "1/" + trunc(4 / base) and a suffix. */
    const String& updateName() const;
    /** Moves time toward the grid point of its cycle from origin (direction < 0 lower, > 0 upper, 0
        nearest); the point's weight, or 0 (the time stays) when none applies. */
    float quantize(const MediaTime& origin, MediaTime& time, std::int32_t direction, float strength,
                   float range) const;
    /** Full-strength quantize from the start of the time's zone, with bar lines as extra points in pattern
        mode (answer 1 when a bar line was taken). */
    float snapTime(MediaTime& time, std::int32_t direction) const;
    /** A note: start and length quantized, the velocity moved toward the start point's weight; 0 (nothing
        changed) when no point applies. */
    float quantizeEvent(const MediaTime& origin, MediaTime& start, MediaTime& length, float velocity) const;
    /** To the next (or previous) grid point; the time stays when there is none. */
    void nextTime(MediaTime& time, bool backwards) const;

    /** Appends a point (pattern length is the caller's). */
    void addPoint(float time, float weight);
    std::int32_t countPoints() const { return static_cast<std::int32_t>(pattern.size()); }
    const QuantizePoint& getPoint(std::int32_t index) const {
        return *pattern[static_cast<std::size_t>(index)];
    }
    void clearPattern() {
        pattern.clear();
        patternLength = 0;
    }

    String patternName;
    std::int32_t type = kStraight;
    bool patternMode = false;
    std::int32_t numerator = 4;
    std::int32_t denominator = 4;
    float base = 1.0f;
    float swing = 0;
    float range = 1.0f;
    float strength = 1.0f;
    float end = 0;
    float velocity = 0;
    double patternLength = 0;

    struct Point {
        double time;
        float weight;
    };
    /** The points of one cycle of length cycle (at most kMaxPoints, then the end point). */
    std::vector<Point> layOut(double cycle) const;

private:
    double gridBarLength() const { return numerator * 4.0 / denominator; }
    /** The cycle length for the context's signature at ppq. */
    double cycleLength(IMediaTimeContext* context, double ppq) const;
    /** Musical start of the cycle that holds time, counted in cycles of bars from origin. */
    double cycleStart(const MediaTime& origin, const MediaTime& time) const;

    mutable String name;
    std::vector<ObjectRef<QuantizePoint>> pattern;
};

} // namespace tz
