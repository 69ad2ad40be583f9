// TimeSignatureMap: which meter holds at every musical position of a song and how bars are numbered; a
// sorted list of segments, edited in a spare list that is then exchanged with the current one.
#pragma once

#include "foundation/objects/core/Object.h"
#include "music/model/maps/SegmentArray.h"

#include <cstdint>

namespace tz {

/** Numerator, denominator and the optional beat (both beat values 0 when unset). */
struct TimeSignature {
    std::int32_t numerator = 4;
    std::int32_t denominator = 4;
    std::int32_t beatNumerator = 0;
    std::int32_t beatDenominator = 0;

    /** The beat: explicit when both beat values are at least 1, else 3/8 for numerators of at least 4
        that divide by 3 (6/8, 9/8, 12/8), else 1/4. */
    void getBeat(std::int32_t& beatNum, std::int32_t& beatDen) const;
    /** Whether the bar arithmetic can use it: numerator at least 1, denominator 1..kMaxDenominator. */
    bool isUsable() const;
    /** The length of one bar in quarter notes (numerator × 4 / denominator). */
    double barLength() const { return 4.0 / denominator * numerator; }

    /** The time context divides by 480 div denominator, so larger denominators cannot be used. */
    static constexpr std::int32_t kMaxDenominator = 480;

    bool operator==(const TimeSignature&) const = default;
};

/** One segment as the map's lists hold it. End, end bar and start bar are derived (updateBars). */
struct TimeSignatureSegment {
    enum Type : std::int32_t {
        kOrdinary = 0,
        kAnchored = 1,     ///< keeps its start, stops shiftAfter and begins its own bar numbering
        kBeforeEqual = 2,  ///< a new segment with the same start goes before it
        kFirstAtEqual = 3, ///< goes before every segment with the same start
        kUntilSet = 4,     ///< becomes ordinary when its signature is set
    };

    double start = 0;
    double end = 0;
    std::int32_t endBar = 0;
    std::int32_t startBar = 0;
    TimeSignature signature;
    std::int32_t type = kOrdinary;
};

using TimeSignatureSegmentList = SegmentArray<TimeSignatureSegment>;

/** The stored form of a segment: "start", "numerator", "denominator", "type" always, the beat keys only
    when both are at least 1; "anchor" (not 0) is read after "type" and makes it anchored, never written.
    Missing or non-numeric keys read 0. */
class TimeSignatureMapSegment : public Object {
    DECLARE_CLASS(TimeSignatureMapSegment, Object)
public:
    TimeSignatureMapSegment() { fields.signature = {4, 4, 0, 0}; }
    explicit TimeSignatureMapSegment(const TimeSignatureSegment& fields) : fields(fields) {}
    TimeSignatureMapSegment(const TimeSignatureMapSegment& other) : Object(), fields(other.fields) {}

    TimeSignatureSegment fields;

    Object* clone() const override;
    bool load(const Storage& storage) override;
    bool save(const Storage& storage) const override;
};

class TimeSignatureMap : public Object {
    DECLARE_CLASS(TimeSignatureMap, Object)
public:
    /** One default segment: start 0, 4/4, ordinary. */
    TimeSignatureMap();
    TimeSignatureMap(const TimeSignatureMap& other);
    TimeSignatureMap& operator=(const TimeSignatureMap&) = delete;

    /** What every lookup reads. Never empty. */
    const TimeSignatureSegmentList& getSegments() const { return current; }
    /** The list an edit is built in; the time context fills it and calls swapLists. */
    TimeSignatureSegmentList& getSpareList() { return spare; }

    /** Copies the current list into the spare one, the first step of every edit. */
    bool beginEdit() { return spare.copyFrom(current); }
    /** Exchanges current and spare; an empty spare list is refused (the map keeps its segments). */
    bool swapLists();
    /** The spare list becomes the one default segment, bars updated. */
    void reset();

    // The edit primitives, on any list of the map (normally the spare one).
    /** The segment holding a musical time (a halving search, then one step onto an equal start); the first
        for negative times. Null only for an empty list. */
    static const TimeSignatureSegment* findSegment(const TimeSignatureSegmentList& list, double time);
    /** The segment holding a 0-based bar index; the same search by bars. */
    static const TimeSignatureSegment* findSegmentByBar(const TimeSignatureSegmentList& list,
                                                        std::int32_t bar);
    /** The neighbours of a segment of list, found by identity; null at the ends or for a foreign segment. */
    static const TimeSignatureSegment* previousSegment(const TimeSignatureSegmentList& list,
                                                       const TimeSignatureSegment* segment);
    static const TimeSignatureSegment* nextSegment(const TimeSignatureSegmentList& list,
                                                   const TimeSignatureSegment* segment);
    /** Moves the segments that start after time by delta, stopping at the first anchored one. */
    static void shiftAfter(TimeSignatureSegmentList& list, double time, double delta);
    /** Sets a segment's signature (a type 4 becomes 0) and keeps its length in bars, moving the segments
        after it (shiftAfter on list). False, nothing changed, for a signature the bar arithmetic cannot
        use or a segment that is not one of list's. */
    static bool setSignature(TimeSignatureSegmentList& list, TimeSignatureSegment& segment,
                             const TimeSignature& signature);
    /** Inserts a copy: after equal starts, but before a type 2, and a type 3 before all of them. False only
        when the list cannot grow. */
    static bool insertSorted(TimeSignatureSegmentList& list, const TimeSignatureSegment& segment);
    /** Recomputes ends, end bars and start bars; a following unanchored segment less than one bar away
        moves onto this one's last whole bar. */
    static void updateBars(TimeSignatureSegmentList& list);
    /** updateBars for the segments from index first on, the earlier ones counted already: each segment's
        bars follow from the one before, so a change at first leaves the earlier ones as they are. */
    static void updateBarsFrom(TimeSignatureSegmentList& list, std::int32_t first);

    Object* clone() const override;
    /** Reads the queued segments into the spare list and swaps: a segment with the start and type of the
        one before it overwrites it; segments the bar arithmetic cannot use (numerator below 1, denominator
        outside 1..480, a start that is no finite number) are dropped with a warning; segments out of order
        are sorted by start (stable). Nothing usable read: the default segment. Always true. */
    bool load(const Storage& storage) override;
    /** Queues one TimeSignatureMapSegment per segment. True. */
    bool save(const Storage& storage) const override;

private:
    TimeSignatureSegmentList current;
    TimeSignatureSegmentList spare;
};

} // namespace tz
