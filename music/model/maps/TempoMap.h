// TempoMap: musical time (quarter notes) against real time (seconds); a sorted list of constant or linear
// tempo segments, edited in a spare list that the outermost edit publishes, and its stored form.
#pragma once

#include "foundation/objects/core/Object.h"
#include "music/model/maps/SegmentArray.h"
#include "platform/base/ObjectRef.h"

#include <cstdint>

namespace tz {

class TempoMap;

/** One segment of a map's list. Tempo is seconds per quarter note (0.5 is 120 beats per minute). */
struct TempoSegment {
    enum CurveType : std::int32_t { kConstant = 0, kLinear = 1 };
    /** An id of kFixedStartId or lower keeps its start seconds. */
    static constexpr std::int32_t kFixedStartId = -2;

    std::int32_t curveType = kConstant;
    double startTempo = 0;
    double endTempo = 0;
    double startSeconds = 0;
    double endSeconds = 0;
    double start = 0;
    double end = 0;
    std::int32_t id = -1;

    bool hasFixedStart() const { return id <= kFixedStartId; }
};

using TempoSegmentList = SegmentArray<TempoSegment>;

/** The stored form of a segment: "curveType" (any value but 0 is linear), "tempo" when both tempos are
    equal, else "startTempo" and "endTempo", "start", "end" only when it differs from the start, and
    "startSeconds" only for a fixed start (reading a non-zero one fixes it). Numbers may be integers;
    missing or non-numeric keys read as absent. Compared by start. */
class TempoSegmentData : public Object {
    DECLARE_CLASS(TempoSegmentData, Object)
public:
    TempoSegmentData() = default;
    explicit TempoSegmentData(const TempoSegment& segment);
    TempoSegmentData(const TempoSegmentData& other);

    std::int32_t curveType = TempoSegment::kConstant;
    double startTempo = 0;
    double endTempo = 0;
    double start = 0;
    double end = 0;
    double startSeconds = 0;
    std::int32_t id = -1;

    Object* clone() const override;
    std::int32_t compare(const Object& other) const override;
    bool load(const Storage& storage) override;
    bool save(const Storage& storage) const override;
};

/** The tempo envelope as the map sees it: a later library ("Time events and lists") implements it and
    installs its factory at start-up (TempoMap::setEnvelopeFactory). Until then no map has one. */
class ITempoMapEnvelope : public IUnknown {
public:
    static constexpr UID iid{0x5C2B9E41, 0x7A3D, 0x4F10, 0x9B, 0x64, 0x2E, 0x81, 0x0D, 0x47, 0xC3, 0x95};

    virtual bool isEnvelopeEmpty() const = 0;
    virtual void removeAllPoints() = 0;
    /** Adds a point at a musical time with a normalised value (envelopeValueOf). */
    virtual void addTempoPoint(double start, double value) = 0;
    /** The envelope's own stored form, under the map's "envelope". */
    virtual bool loadEnvelope(const Storage& storage) = 0;
    virtual bool saveEnvelope(const Storage& storage) const = 0;
    /** Replaces the map's segments by those the envelope describes (in one edit of the map); context, when
        given, is a time context whose time zones bound the windows of the build. */
    virtual void buildTempoMap(TempoMap& map, IUnknown* context) = 0;
    /** After a time context was loaded: brings the points in line with the context's time zones, then
        rebuilds the map against the context. */
    virtual void alignToTimeZones(TempoMap& map, IUnknown* context) = 0;
    /** A copy for a cloned map; the caller owns its first reference. */
    virtual ITempoMapEnvelope* cloneEnvelope() const = 0;

protected:
    ~ITempoMapEnvelope() = default;
};

class TempoMap : public Object {
    DECLARE_CLASS(TempoMap, Object)
public:
    /** Makes an envelope for a new map; the caller owns its first reference. */
    using EnvelopeFactory = ITempoMapEnvelope* (*)();

    /** Each list reserves this many segments. */
    static constexpr std::int32_t kReservedSegments = 1000;

    /** One constant segment of 0.5 at 0, id 0; or, when the envelope is enabled, the envelope's segments. */
    TempoMap();
    TempoMap(const TempoMap& other);
    TempoMap& operator=(const TempoMap&) = delete;
    ~TempoMap() override;

    /** Installs (or, with null, removes) the envelope factory; main thread, at start-up. */
    static void setEnvelopeFactory(EnvelopeFactory factory);
    /** True when a factory is installed and "Media.Tempo" / "envelopeEnabled" is on. */
    static bool isEnvelopeEnabled();
    /** The envelope value of a tempo: 0 for 0, else (60 / t − 10) / 390, so 10..400 beats per minute span
        0..1. */
    static double envelopeValueOf(double secondsPerQuarter);
    /** Whether stored or received seconds per quarter can be used: 0.006 to 60, so 10,000 to 1 beats per
        minute (a tempo near 0 puts a song's first seconds past every bar a position can count). */
    static bool isUsableTempo(double secondsPerQuarter);

    /** What every lookup and conversion reads. Never empty. */
    const TempoSegmentList& getSegments() const { return current; }
    /** The list changes are made in, between beginEdit and endEdit. */
    TempoSegmentList& getEditList() { return spare; }
    ITempoMapEnvelope* getEnvelope() const { return envelope.get(); }
    std::int32_t getNextId() const { return nextId; }
    /** The next id handed out (the envelope's build starts again from 0). */
    void setNextId(std::int32_t id) { nextId = id; }
    /** The id for a new segment; nextId advances. */
    std::int32_t takeNextId() { return nextId++; }

    /** Opens an edit; the outermost copies the current list into the spare one. */
    void beginEdit();
    /** Closes an edit; the outermost recomputes the seconds and publishes the spare list (an empty one is
        not published: the map keeps its segments). */
    void endEdit();
    std::int32_t getEditDepth() const { return editDepth; }

    /** The segment holding a musical time: the first for negative times, the last for kOpenEnd. Null only
        for an empty list. */
    static TempoSegment* findSegment(TempoSegmentList& list, double time);
    static const TempoSegment* findSegment(const TempoSegmentList& list, double time);
    /** Inserts after the segments with an equal start; false only when the list cannot grow. */
    static bool insertSorted(TempoSegmentList& list, const TempoSegment& segment);
    /** Removes the first segment that starts exactly at time; false when there is none. */
    static bool removeAt(TempoSegmentList& list, double time);
    /** Recomputes start and end seconds and the ends. */
    static void updateSeconds(TempoSegmentList& list);

    /** The musical time of a real time, by the current list. */
    double secondsToQuarters(double seconds) const;
    /** The real time of a musical time by the same model (what the time context converts with). */
    double quartersToSeconds(double quarters) const;
    /** Seconds per quarter at a musical time (linear within a linear segment). */
    double tempoAt(double quarters) const;

    Object* clone() const override;
    /** Merges the queued TempoSegmentData into the segments within one edit (or loads the envelope). A
        stored segment whose tempo is not usable (isUsableTempo), or whose start is no finite number, is
        dropped with a warning. Always true. */
    bool load(const Storage& storage) override;
    /** "envelope" when the envelope has points, then one TempoSegmentData per segment. True. */
    bool save(const Storage& storage) const override;

private:
    std::int32_t nextId = 0;
    std::int32_t editDepth = 0;
    TempoSegmentList current;
    TempoSegmentList spare;
    ObjectRef<ITempoMapEnvelope> envelope;

    void mergeStored(const TempoSegmentData& stored);
};

} // namespace tz
