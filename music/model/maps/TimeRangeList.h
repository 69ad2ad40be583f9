// TimeRangeList: the time context's list of time ranges, each with a 24-byte value the context gives its
// meaning, and the iterator that seeks and walks it on the list it holds.
#pragma once

#include "foundation/objects/core/Object.h"
#include "music/model/maps/SegmentArray.h"
#include "platform/base/ObjectRef.h"

#include <cstdint>

namespace tz {

/** The 24-byte value of a range: a new one has its first word -1 and the rest 0. */
struct TimeRangeValue {
    std::int32_t words[6] = {-1, 0, 0, 0, 0, 0};

    bool operator==(const TimeRangeValue&) const = default;
};
static_assert(sizeof(TimeRangeValue) == 24);

struct TimeRange {
    double start = 0;
    double end = 0;
    TimeRangeValue value;
};

/** Counted, so an iterator can keep the list it walks; capacities in steps of 16. */
class TimeRangeList : public RefCounted {
public:
    std::int32_t countRanges() const { return ranges.getCount(); }
    const TimeRange& rangeAt(std::int32_t index) const { return ranges[index]; }
    /** Appends a range; false when the list cannot grow. */
    bool addRange(const TimeRange& range) { return ranges.append(range); }
    void removeAll() { ranges.clear(); }
    std::int32_t getCapacity() const { return ranges.getCapacity(); }

private:
    SegmentArray<TimeRange> ranges{16};
};

/** seek positions at the first range that ends after a time; next hands out one range at a time. */
class ITimeRangeIterator : public IUnknown {
public:
    static constexpr UID iid{0x54697C79, 0x4734, 0x4728, 0xB7, 0xF7, 0x09, 0x54, 0xB7, 0xED, 0x72, 0x89};
    /** The index becomes the first range whose end is after time; false (the index after the last range)
        when every range ends at or before it. */
    virtual bool seek(double time) = 0;
    /** The range at the index, then the index advances; false outside the list. */
    virtual bool next(double& start, double& end, TimeRangeValue& value) = 0;

protected:
    ~ITimeRangeIterator() = default;
};

class TimeRangeIterator : public Implements<RefCounted, ITimeRangeIterator> {
public:
    /** Retains list. */
    explicit TimeRangeIterator(TimeRangeList* list) : list(list) {}
    bool seek(double time) override;
    bool next(double& start, double& end, TimeRangeValue& value) override;

private:
    ObjectRef<TimeRangeList> list;
    std::int32_t index = 0;
};

} // namespace tz
