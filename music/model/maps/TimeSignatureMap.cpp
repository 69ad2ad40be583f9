/*
 * Keeps the meters of a song as a list sorted by start and derives bar numbers from it. Edits and
 * loads fill the spare list, updateBars then walks it front to back, and swapLists makes it
 * current, so lookups on the current list do not see a half-built one. Each segment covers its
 * start up to, but not including, its end, and updateBars makes neighbours meet; both halving
 * searches depend on that. Only start, signature and type are stored, because load works out the
 * rest again.
 */
#include "music/model/maps/TimeSignatureMap.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Debug.h"
#include "foundation/objects/core/Storage.h"
#include "music/model/maps/SongMaps.h"
#include "music/model/maps/StoredValues.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/threads/MainThread.h"

#include <algorithm>
#include <cmath>

namespace tz {

// ---- TimeSignature ---------------------------------------------------------------------------------------

void TimeSignature::getBeat(std::int32_t& beatNum, std::int32_t& beatDen) const {
    // One beat value alone is not enough and falls through to the derived beat. So 6/8 gives 3/8,
    // while 3/4 gives 1/4 because its numerator is below 4; the denominator plays no part.
    if (beatNumerator >= 1 && beatDenominator >= 1) {
        beatNum = beatNumerator;
        beatDen = beatDenominator;
    } else if (numerator >= 4 && numerator % 3 == 0) {
        beatNum = 3;
        beatDen = 8;
    } else {
        beatNum = 1;
        beatDen = 4;
    }
}

bool TimeSignature::isUsable() const {
    // The beat values are not tested, since getBeat has a fallback for unset ones.
    return numerator >= 1 && denominator >= 1 && denominator <= kMaxDenominator;
}

// ---- TimeSignatureMapSegment -----------------------------------------------------------------------------

DEFINE_CLASS(TimeSignatureMapSegment, Object, "TimeSignatureMapSegment");

Object* TimeSignatureMapSegment::clone() const { return new TimeSignatureMapSegment(*this); }

bool TimeSignatureMapSegment::load(const Storage& storage) {
    const Attributes& list = storage.getAttributes();
    fields = TimeSignatureSegment();
    // Zeroes replace the default 4/4, so a segment stored without a numerator or denominator fails
    // isUsable and the map's load drops it instead of reading it as 4/4.
    fields.signature = {0, 0, 0, 0};
    storedvalue::readDouble(list, "start", fields.start);
    storedvalue::readInt32(list, "numerator", fields.signature.numerator);
    storedvalue::readInt32(list, "denominator", fields.signature.denominator);
    storedvalue::readInt32(list, "beatNumerator", fields.signature.beatNumerator);
    storedvalue::readInt32(list, "beatDenominator", fields.signature.beatDenominator);
    storedvalue::readInt32(list, "type", fields.type);
    std::int32_t anchor = 0;
    if (storedvalue::readInt32(list, "anchor", anchor) && anchor != 0)
        fields.type = TimeSignatureSegment::kAnchored;
    return true;
}

bool TimeSignatureMapSegment::save(const Storage& storage) const {
    Attributes& list = storage.getAttributes();
    const TimeSignature& s = fields.signature;
    list.setAttribute("start", Variant(fields.start));
    list.setAttribute("numerator", Variant(s.numerator));
    list.setAttribute("denominator", Variant(s.denominator));
    if (s.beatNumerator >= 1 && s.beatDenominator >= 1) {
        list.setAttribute("beatNumerator", Variant(s.beatNumerator));
        list.setAttribute("beatDenominator", Variant(s.beatDenominator));
    }
    list.setAttribute("type", Variant(fields.type));
    return true;
}

// ---- TimeSignatureMap ------------------------------------------------------------------------------------

DEFINE_CLASS(TimeSignatureMap, Object, "TimeSignatureMap");

TimeSignatureMap::TimeSignatureMap() : current(5), spare(5) {
    // reset fills only the spare list; the swap makes the default segment current and leaves the
    // spare list empty.
    reset();
    swapLists();
}

TimeSignatureMap::TimeSignatureMap(const TimeSignatureMap& other)
    : Object(), current(other.current), spare(other.spare) {
    if (current.isEmpty()) { // the copy found no memory: a map is never empty
        reset();
        swapLists();
    }
}

Object* TimeSignatureMap::clone() const { return new TimeSignatureMap(*this); }

// Afterwards the spare list holds the previous segments, not a copy of the new ones, so the next
// edit has to start with beginEdit or by clearing it.
bool TimeSignatureMap::swapLists() {
    if (spare.isEmpty()) return false;
    current.swap(spare);
    return true;
}

void TimeSignatureMap::reset() {
    spare.clear();
    TimeSignatureSegment first;
    // updateBars gives the lone segment its open end. If the append fails, the spare list stays
    // empty and swapLists refuses it.
    if (spare.append(first)) updateBars(spare);
}

const TimeSignatureSegment* TimeSignatureMap::findSegment(const TimeSignatureSegmentList& list, double time) {
    const std::int32_t n = list.getCount();
    if (n == 0) return nullptr;
    std::int32_t i = 0;
    if (time >= 0 && n > 1) {
        // hi starts at the last index: a time at or after the last end must not read past the list.
        std::int32_t lo = 0, hi = n - 1;
        while (lo <= hi) {
            const std::int32_t mid = lo + (hi - lo) / 2;
            i = mid;
            if (time >= list[mid].end)
                lo = mid + 1;
            else if (time >= list[mid].start)
                break;
            else
                hi = mid - 1;
        }
    }
    // A segment of no bars has the same start as the next one. A search resting on it, as a
    // negative time does at index 0, moves one step to the later segment.
    if (i < n - 1 && list[i + 1].start == list[i].start) ++i;
    return &list[i];
}

const TimeSignatureSegment* TimeSignatureMap::findSegmentByBar(const TimeSignatureSegmentList& list,
                                                               std::int32_t bar) {
    const std::int32_t n = list.getCount();
    if (n == 0) return nullptr;
    std::int32_t i = 0;
    if (bar >= 0 && n > 1) {
        std::int32_t lo = 0, hi = n - 1;
        while (lo <= hi) {
            const std::int32_t mid = lo + (hi - lo) / 2;
            i = mid;
            // Bar numbers jump at an anchored segment, but updateBarsFrom sets the previous endBar
            // to the new startBar, so a bar inside the jump still finds the previous segment.
            if (bar >= list[mid].endBar)
                lo = mid + 1;
            else if (bar >= list[mid].startBar)
                break;
            else
                hi = mid - 1;
        }
    }
    if (i < n - 1 && list[i + 1].start == list[i].start) ++i;
    return &list[i];
}

const TimeSignatureSegment* TimeSignatureMap::previousSegment(const TimeSignatureSegmentList& list,
                                                              const TimeSignatureSegment* segment) {
    const std::int32_t index = list.indexOf(segment);
    return index > 0 ? &list[index - 1] : nullptr;
}

const TimeSignatureSegment* TimeSignatureMap::nextSegment(const TimeSignatureSegmentList& list,
                                                          const TimeSignatureSegment* segment) {
    const std::int32_t index = list.indexOf(segment);
    return index >= 0 && index + 1 < list.getCount() ? &list[index + 1] : nullptr;
}

void TimeSignatureMap::shiftAfter(TimeSignatureSegmentList& list, double time, double delta) {
    // Only starts and ends move here; bar numbers are left as they were.
    if (delta == 0) return;
    const std::int32_t n = list.getCount();
    for (std::int32_t i = 0; i < n; ++i) {
        TimeSignatureSegment& s = list[i];
        // Strictly after: segments that start exactly at time stay, which lets setSignature pass
        // its own segment's start without moving that segment.
        if (!(s.start > time)) continue;
        // Everything behind the anchored segment stays too, even when it is not anchored itself.
        if (s.type == TimeSignatureSegment::kAnchored) break;
        s.start += delta;
        // The last segment's end is the open end and must keep that value.
        if (i != n - 1) s.end += delta;
    }
}

bool TimeSignatureMap::setSignature(TimeSignatureSegmentList& list, TimeSignatureSegment& segment,
                                    const TimeSignature& signature) {
    // The segment is changed through its reference, so it must be an element of this list and not
    // a copy.
    if (!signature.isUsable() || list.indexOf(&segment) < 0) return false;
    segment.signature = signature;
    if (segment.type == TimeSignatureSegment::kUntilSet) segment.type = TimeSignatureSegment::kOrdinary;
    // The last segment has no finite length to keep and nothing after it to move.
    if (segment.endBar == kOpenEndBar) return true;
    // Subtracting as doubles avoids overflow between two distant bar numbers.
    const double bars = static_cast<double>(segment.endBar) - static_cast<double>(segment.startBar);
    // Four bars of 4/4 from 0 to 16 that become 3/4 give 3 × 4 − 16 = −4: the end moves to 12 and
    // the later segments start 4 quarters earlier.
    const double delta = signature.barLength() * bars - (segment.end - segment.start);
    segment.end += delta;
    shiftAfter(list, segment.start, delta);
    return true;
}

// The copy goes in with the ends and bars it came with, so updateBars has to run once the edit is
// done.
bool TimeSignatureMap::insertSorted(TimeSignatureSegmentList& list, const TimeSignatureSegment& segment) {
    const std::int32_t n = list.getCount();
    for (std::int32_t i = 0; i < n; ++i) {
        const TimeSignatureSegment& s = list[i];
        const bool equalFirst =
            segment.start == s.start && (s.type == TimeSignatureSegment::kBeforeEqual ||
                                         segment.type == TimeSignatureSegment::kFirstAtEqual);
        if (equalFirst || segment.start < s.start) return list.insertAt(i, segment);
    }
    return list.append(segment);
}

void TimeSignatureMap::updateBars(TimeSignatureSegmentList& list) { updateBarsFrom(list, 0); }

// The order is front to back because each turn may move the next segment's start, which the next
// turn then measures from. The start of the segment at first is taken as it stands: aligning it
// belongs to the turn before, so after moving a start, begin at the segment in front of it.
void TimeSignatureMap::updateBarsFrom(TimeSignatureSegmentList& list, std::int32_t first) {
    const std::int32_t n = list.getCount();
    for (std::int32_t i = std::max(first, 0); i < n; ++i) {
        TimeSignatureSegment& s = list[i];
        // Tested before the type, so the first segment begins at bar 0 even when it is anchored.
        if (i == 0) {
            s.startBar = 0;
        } else if (s.type == TimeSignatureSegment::kAnchored) {
            // An anchored segment (a zone's first) numbers its bars from eight per quarter note of its
            // start; bars are shown relative to the zone's start bar, so the jump never reaches a user.
            s.startBar = storedvalue::floorToInt32(s.start * 8);
            // Closes the gap that whole bars leave before an anchored start. With 4/4 at 0 and an
            // anchored segment at 10, the previous turn set end 8 and end bar 2; they now become
            // 10 and 80, so time 9 still finds the first segment.
            list[i - 1].end = s.start;
            list[i - 1].endBar = s.startBar;
        } else {
            s.startBar = list[i - 1].endBar;
        }
        if (i == n - 1) {
            s.end = kOpenEnd;
            s.endBar = kOpenEndBar;
            continue;
        }
        TimeSignatureSegment& next = list[i + 1];
        // This needs a usable signature, because the length is a divisor below; load and
        // setSignature refuse others.
        const double length = s.signature.barLength();
        // Only whole bars count. With 4/4 at 0 and the next start at 10, floor(10 / 4) is 2, so
        // the end is 8 and an unanchored next segment moves back to 8. A next start at 3 gives 0
        // bars and both start at 0.
        const double whole = std::floor((next.start - s.start) / length);
        const std::int32_t bars = storedvalue::saturatedInt32(whole);
        // Added in 64 bits, since the sum of two 32-bit values can overflow before it is clamped.
        const std::int64_t endBar = static_cast<std::int64_t>(s.startBar) + bars;
        s.endBar = static_cast<std::int32_t>(std::clamp<std::int64_t>(endBar, INT32_MIN, INT32_MAX));
        s.end = s.start + length * bars;
        if (next.type != TimeSignatureSegment::kAnchored) next.start = s.end;
    }
}

bool TimeSignatureMap::load(const Storage& storage) {
    TZ_ASSERT_MAIN_THREAD();
    Attributes& list = storage.getAttributes();
    // The current list stays in use until the swap at the end.
    spare.clear();
    std::int32_t dropped = 0;
    bool sorted = true;
    while (const ObjectRef<TimeSignatureMapSegment> stored =
               Attributes::unqueueObject<TimeSignatureMapSegment>(list, "")) {
        const TimeSignatureSegment& f = stored->fields;
        if (!f.signature.isUsable() || !std::isfinite(f.start)) {
            ++dropped;
            continue;
        }
        // Compares only with the segment kept just before, in reading order and ahead of the sort,
        // so equal segments further apart both stay.
        if (!spare.isEmpty() && spare.last().start == f.start && spare.last().type == f.type) {
            spare.last() = f;
            continue;
        }
        if (!spare.isEmpty() && f.start < spare.last().start) sorted = false;
        // When memory runs out, the segments read so far are still used.
        if (!spare.append(f)) {
            debugWarning("Time-signature map: no room for more than %d segments; the rest is not read\n",
                         spare.getCount());
            break;
        }
    }
    if (dropped > 0)
        debugWarning(
            "Time-signature map: %d stored segment(s) with a numerator below 1, a denominator outside "
            "1..480 or no finite start were dropped\n",
            dropped);
    // Must come before updateBars, which measures to the next start. Stability keeps the reading
    // order of equal starts, and that order decides which of them a lookup returns.
    if (!sorted)
        std::stable_sort(
            spare.begin(), spare.end(),
            [](const TimeSignatureSegment& a, const TimeSignatureSegment& b) { return a.start < b.start; });
    if (spare.isEmpty())
        reset();
    else
        updateBars(spare);
    swapLists();
    return true;
}

bool TimeSignatureMap::save(const Storage& storage) const {
    Attributes& list = storage.getAttributes();
    // Written in list order, so reading them back normally needs no sort.
    for (const TimeSignatureSegment& segment : current)
        queueObjectAttribute(list, "", makeRef<TimeSignatureMapSegment>(segment).detach(),
                             IAttributes::kAdopt);
    return true;
}

} // namespace tz
