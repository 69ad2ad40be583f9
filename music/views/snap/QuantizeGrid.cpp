/*
 * This code works out where grid points lie within a repeating cycle, a bar or a stored pattern,
 * and moves musical times onto or toward them. layOut lists the points of one cycle and closes
 * with the cycle's end; quantize finds the point responsible for a time and pulls the time to it,
 * and snapTime and quantizeEvent build on that, while nextTime steps through the points itself.
 * The arithmetic is done in musical time, and results are converted back to the format of the
 * caller's time. Settings come from documents through load, which checks their ranges, or from
 * scripts through properties and methods.
 */
#include "music/views/snap/QuantizeGrid.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Debug.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/text/TranslatedString.h"
#include "foundation/storage/url/FileType.h"
#include "music/model/time/BoxedMediaTime.h"
#include "music/model/time/IMediaTimeContext.h"
#include "platform/system/threads/MainThread.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace tz {

namespace {

// The names must match the ones invokeMethod compares with, and the row of nulls ends the table.
const MethodDefinition gridMethods[] = {
    {"snapTime", "time: MediaTime", ""},
    {"quantizeTime", "time: MediaTime", ""},
    {"nextTime", "time: MediaTime, backwards: bool", ""},
    {"getPeriod", "", "double"},
    {"quantizeEvent", "origin: MediaTime, start: MediaTime, length: MediaTime, velocity: float", "float"},
    {"clone", "", "QuantizeGrid"},
    {nullptr, nullptr, nullptr},
};

// Indexed by grid type: straight, triplet, quintuplet, septuplet. Each is the period relative to
// the base, so a base of 1 gives 1, 2/3, 4/5 and 8/7.
constexpr float kPeriodFactors[4] = {1.0f, 0.6666667f, 0.8f, 1.1428572f};
// Stands for the distance to a grid point when none was found, larger than a bar line can be from
// the time, so that the line wins the comparison in snapTime.
constexpr double kFarAway = 1.7976931348623156e200;

/** Whether number converts to T: finite and, truncated for an integer, within T's range. */
template <class T>
bool fits(double number) {
    // Converting an infinite, undefined or too large number to an integer is undefined behaviour,
    // so callers ask here before they cast. The margin of 1 allows for truncation: for 32 bits
    // 2147483647.9 still fits, as it becomes 2147483647, but 2147483648 does not.
    if (!std::isfinite(number)) return false;
    if constexpr (std::is_integral_v<T>)
        return number > static_cast<double>(std::numeric_limits<T>::min()) - 1 &&
               number < static_cast<double>(std::numeric_limits<T>::max()) + 1;
    else
        return std::fabs(number) <= static_cast<double>(std::numeric_limits<T>::max());
}

/** A number under key into field (an integer converted); anything else, or a number the field cannot hold,
    leaves it. */
template <class T>
void readNumber(const IAttributes& attributes, const char* key, T& field) {
    // A missing key, a value that is not a number, and an infinite or undefined number all leave
    // the field without a word; only a finite number out of range is reported.
    Variant value;
    if (!attributes.getAttribute(value, key) || !value.isNumeric()) return;
    const double number = value.asDouble();
    if (fits<T>(number))
        field = static_cast<T>(number);
    else if (std::isfinite(number))
        debugWarning("Quantize settings: \"%s\" is out of range and not read\n", key);
}

/** A number under key into field when it lies within low..high; one beyond them is not read. */
void readWithin(const IAttributes& attributes, const char* key, float& field, double low, double high) {
    // Starts from the present value, so a missing key passes the check with it and the field stays
    // as it was. Reading into a double lets the limits be compared before the number is narrowed
    // to float. A swing of 3.5, for example, is reported and the old swing is kept.
    double number = field;
    readNumber(attributes, key, number);
    if (number >= low && number <= high)
        field = static_cast<float>(number);
    else
        debugWarning("Quantize settings: \"%s\" is out of range and not read\n", key);
}

// Halves go away from zero on both sides: 2.5 gives 3 and -2.5 gives -3.
double roundHalfAway(double x) { return x < 0 ? std::ceil(x - 0.5) : std::floor(x + 0.5); }

/** The BoxedMediaTime argument at index, or null. */
BoxedMediaTime* timeArgument(IMessage& message, std::int32_t index) {
    // The count is checked first, so a script that passes too few arguments gets null here, just
    // like one that passes another kind of object.
    if (index >= message.getArgCount()) return nullptr;
    return unknown_cast<BoxedMediaTime>(message.getArg(index).asUnknown());
}

} // namespace

DEFINE_CLASS(QuantizePoint, Object, "QuantizePoint");
CLASS_INITIALIZER(QuantizePoint) =
    ClassDescription::Initializer(QuantizePoint::typeInfo).classNamespace("Music").registerClass();
DEFINE_CLASS(QuantizeGrid, StorableObject, "QuantizeGrid");
CLASS_INITIALIZER(QuantizeGrid) = ClassDescription::Initializer(QuantizeGrid::typeInfo)
                                      .classNamespace("Music")
                                      .classID(QuantizeGrid::kClassID)
                                      .methods(gridMethods)
                                      .registerClass();

// ---- QuantizePoint ---------------------------------------------------------------------------------------

bool QuantizePoint::load(const Storage& storage) {
    readNumber(storage.getAttributes(), "time", time);
    // A weight is a note's target velocity: below 0 it would turn one negative (past 1 the velocity is
    // capped).
    readWithin(storage.getAttributes(), "weight", weight, 0, std::numeric_limits<float>::max());
    return true;
}

bool QuantizePoint::save(const Storage& storage) const {
    storage.getAttributes().setAttribute("time", Variant(static_cast<double>(time)));
    storage.getAttributes().setAttribute("weight", Variant(static_cast<double>(weight)));
    return true;
}

// ---- QuantizeGrid: settings ------------------------------------------------------------------------------

QuantizeGrid::QuantizeGrid(const QuantizeGrid& other)
    : StorableObject(other), patternName(other.patternName), type(other.type), patternMode(other.patternMode),
      numerator(other.numerator), denominator(other.denominator), base(other.base), swing(other.swing),
      range(other.range), strength(other.strength), end(other.end), velocity(other.velocity),
      patternLength(other.patternLength), name(other.name) {
    // The points are copied one by one rather than shared, so a change to a point of the copy does
    // not reach the original.
    for (const ObjectRef<QuantizePoint>& point : other.pattern)
        pattern.push_back(makeRef<QuantizePoint>(*point));
}

const FileType& QuantizeGrid::getFileType() {
    // The file type is one shared object whose description is filled in on the first call, without
    // a lock; hence the main thread only.
    TZ_ASSERT_MAIN_THREAD();
    static FileType fileType(nullptr, "quantize", "application/x.orvessan-quantize+xml");
    static TranslatedString description("FileType", "Quantize Settings");
    if (fileType.getDescription().isEmpty()) fileType.setDescription(description.get());
    return fileType;
}

bool QuantizeGrid::getFormat(FileType& format) const {
    format = getFileType();
    return true;
}

const String& QuantizeGrid::getTypeTitle(std::int32_t gridType) {
    static TranslatedString titles[4] = {
        TranslatedString("Quantize", "Straight"), TranslatedString("Quantize", "Triplet"),
        TranslatedString("Quantize", "Quintuplet"), TranslatedString("Quantize", "Septuplet")};
    static const String none;
    // A reference is returned, so a type outside 0 to 3 needs an empty string that outlives the
    // call.
    return gridType >= 0 && gridType < 4 ? titles[gridType].get() : none;
}

double QuantizeGrid::getPeriod() const {
    // An unknown type yields a period of 0. layOut can still work with that, because its loop is
    // also limited by a count.
    const float factor = type >= 0 && type < 4 ? kPeriodFactors[type] : 0.0f;
    return static_cast<double>(base * factor);
}

// Rebuilds the cached name each time and returns a reference to it, so the text changes with the
// next call after a setting has changed.
const String& QuantizeGrid::updateName() const {
    if (patternMode && !patternName.isEmpty()) {
        name = patternName;
        return name;
    }
    // The base is in quarter notes, so 0.5 gives "1/8" and 0.25 gives "1/16". load keeps the base
    // above 0, but setProperty stores any number; a base of 0 divides to infinity and is shown as
    // "1/0" instead of being cast.
    const float division = std::trunc(4.0f / base);
    const std::int64_t denominatorText =
        std::isfinite(division) && std::fabs(division) < 1e9f ? static_cast<std::int64_t>(division) : 0;
    name = String("1/");
    name.appendIntValue(denominatorText);
    switch (type) {
    case kTriplet:
        name.append(String(" T"));
        break;
    case kQuintuplet:
        name.append(String(" 5:4"));
        break;
    case kSeptuplet:
        name.append(String(" 7:8"));
        break;
    default:
        // Swing is shown only when no tuplet is named. A straight grid with base 0.5 and swing 0.5
        // reads "1/8 50% sw".
        if (swing != 0 && std::isfinite(swing)) {
            name.append(String(" "));
            // Held where a 64-bit number can show it.
            constexpr double kWidest = 9e18;
            const double percent =
                std::clamp(roundHalfAway(static_cast<double>(swing) * 100), -kWidest, kWidest);
            name.appendIntValue(static_cast<std::int64_t>(percent));
            name.append(String("% sw"));
        }
        break;
    }
    return name;
}

bool QuantizeGrid::toString(String& text) const {
    text = updateName();
    return true;
}

// Appends without sorting. Points should be added in rising time, because layOut stops at the
// first one that reaches the cycle's end. The pattern length is not changed here; while it is 0,
// cycleLength uses the bar instead.
void QuantizeGrid::addPoint(float time, float weight) {
    pattern.push_back(makeRef<QuantizePoint>(time, weight));
}

// ---- QuantizeGrid: documents -----------------------------------------------------------------------------

bool QuantizeGrid::load(const Storage& storage) {
    // Settings are taken one at a time, and one that is missing or refused keeps its present
    // value, so load returns true in either case. The bar's numerator and denominator have to be
    // read before the pattern, whose length is rounded up to whole bars.
    Attributes& attributes = storage.getAttributes();
    readNumber(attributes, "type", type);
    Variant value;
    if (attributes.getAttribute(value, "mode")) patternMode = value.asBool();
    // A base above 0 lays points out after the bar start, and one up to a whole note has a name ("1/1").
    readWithin(attributes, "base", base, std::numeric_limits<float>::min(), 4);
    // Up to three thirds of the period a swung point stays before the next; a strength up to 2 leaves a time
    // no farther from its point than it was, a range up to 2 moves it to no point beyond its neighbours.
    readWithin(attributes, "swing", swing, -3, 3);
    readWithin(attributes, "range", range, 0, 2);
    readWithin(attributes, "strength", strength, 0, 2);
    readWithin(attributes, "end", end, 0, 2);
    // Up to 1 a note's velocity moves toward its point's weight and stays between the two.
    readWithin(attributes, "velocity", velocity, 0, 1);
    getStringAttribute(attributes, patternName, "patternName");
    // A bar of 0 or less would let the pattern length grow without end.
    for (const auto& [key, field] : {std::pair<const char*, std::int32_t*>{"numerator", &numerator},
                                     std::pair<const char*, std::int32_t*>{"denominator", &denominator}}) {
        std::int32_t number = *field;
        readNumber(attributes, key, number);
        if (number >= 1)
            *field = number;
        else
            debugWarning("Quantize settings: a %s below 1 is not read\n", key);
    }
    // The existing points are dropped only if the document has a pattern of its own.
    if (attributes.getQueue("pattern") || attributes.getAttribute(value, "pattern")) {
        clearPattern();
        Variant entry;
        while (attributes.unqueueAttribute("pattern", entry)) {
            auto* point = unknown_cast<QuantizePoint>(entry.asUnknown());
            // Anything other than a point ends the reading; the points taken so far stay.
            if (!point) break;
            pattern.push_back(ObjectRef<QuantizePoint>(point));
            const double bar = gridBarLength();
            // Lengthens the pattern by whole bars until it holds the point. With bars of 4 and a
            // length of 0, a point at 5 gives ceil(5 / 4) * 4 = 8. A point exactly at the present
            // length adds nothing.
            if (patternLength < point->time)
                patternLength += std::ceil((point->time - patternLength) / bar) * bar;
            entry.clear();
        }
    }
    return true;
}

bool QuantizeGrid::save(const Storage& storage) const {
    Attributes& attributes = storage.getAttributes();
    attributes.setAttribute("type", Variant(static_cast<std::int64_t>(type)));
    attributes.setAttribute("mode", Variant(static_cast<std::int64_t>(patternMode ? 1 : 0)));
    attributes.setAttribute("base", Variant(static_cast<double>(base)));
    attributes.setAttribute("swing", Variant(static_cast<double>(swing)));
    attributes.setAttribute("range", Variant(static_cast<double>(range)));
    attributes.setAttribute("strength", Variant(static_cast<double>(strength)));
    attributes.setAttribute("end", Variant(static_cast<double>(end)));
    attributes.setAttribute("velocity", Variant(static_cast<double>(velocity)));
    attributes.setAttribute("patternName", Variant(patternName));
    attributes.setAttribute("numerator", Variant(static_cast<std::int64_t>(numerator)));
    attributes.setAttribute("denominator", Variant(static_cast<std::int64_t>(denominator)));
    // The pattern length is not written, since load derives it from the times of these points. A
    // point that cannot be queued makes save fail with the settings above already stored.
    for (const ObjectRef<QuantizePoint>& point : pattern) {
        Variant entry;
        entry.setObject(point.get());
        if (!attributes.queueAttribute("pattern", entry, IAttributes::kShare)) return false;
    }
    return true;
}

// ---- QuantizeGrid: the grid ------------------------------------------------------------------------------

std::vector<QuantizeGrid::Point> QuantizeGrid::layOut(double cycle) const {
    std::vector<Point> points;
    if (patternMode && !pattern.empty()) {
        // The last stored point is left out, because the cycle's end takes its place with a weight
        // of 0.5. Times 0, 1.5 and 4 in a cycle of 4 give points at 0, 1.5 and 4.
        for (std::size_t i = 0; i + 1 < pattern.size() && points.size() < kMaxPoints; i++) {
            if (pattern[i]->time >= cycle) break;
            points.push_back({pattern[i]->time, pattern[i]->weight});
        }
        points.push_back({cycle, 0.5f});
        return points;
    }
    const double period = getPeriod();
    const double step = std::min(cycle, period);
    // Swing counts in thirds of a period. With a period of 0.5 and a swing of 1 the offset is
    // 0.1667, and every second point moves later: 0, 0.6667, 1, 1.6667. Tuplets and a swing of 0
    // or less leave the points even.
    const double swingOffset = static_cast<double>(swing) * period / 3;
    const bool swung = type == kStraight && swingOffset > 0;
    // The count limit matters beyond memory: with a period of 0 the step is 0 too, and the
    // position would never reach the cycle's end.
    for (std::int32_t i = 0; i * step < cycle && i < kMaxPoints; i++)
        points.push_back({i * step + (swung && (i & 1) ? swingOffset : 0), 1.0f});
    points.push_back({cycle, 1.0f});
    return points;
}

// The context must not be null; callers check it. The time signature is asked for at the given
// position, so a regular grid follows changes of metre.
double QuantizeGrid::cycleLength(IMediaTimeContext* context, double ppq) const {
    if (patternMode && patternLength > 0) return patternLength;
    TimeSignature signature;
    context->getTimeSignature(signature, ppq);
    return signature.barLength();
}

// Finds the bar in which the cycle around time begins, with cycles counted from the bar of origin.
// A time before the origin's bar starts its cycle at its own bar.
double QuantizeGrid::cycleStart(const MediaTime& origin, const MediaTime& time) const {
    IMediaTimeContext* context = time.getContext();
    MusicalTimeFields from, to;
    context->splitMusicalPosition(from, origin);
    context->splitMusicalPosition(to, time);
    std::int64_t a = from.bar;
    const std::int64_t b = to.bar;
    if (a > b) {
        a = b;
    } else {
        const double length = patternMode && patternLength > 0 ? patternLength : 4.0;
        // The small addition keeps a length just short of whole bars from losing one: 7.9999 with
        // bars of 4 still counts as 2.
        const double bars = std::trunc((length + 0.001) / gridBarLength());
        // At least one bar a step: a cycle shorter than a bar would step for ever.
        const std::int64_t n =
            std::isfinite(bars) && bars >= 1 ? static_cast<std::int64_t>(std::min(bars, 1e9)) : 1;
        // The integer division drops the unfinished cycle. From bar 0 to bar 5 with 2 bars a
        // cycle, a becomes 4.
        if (a + n <= b) a += (b - a) / n * n;
    }
    MediaTime start = origin;
    start.setContext(context);
    MusicalTimeFields fields;
    // Bars are handled in 64 bits so that the sums above cannot overflow, and are clamped here
    // because the field holds 32.
    fields.bar = static_cast<std::int32_t>(std::clamp<std::int64_t>(a, INT32_MIN, INT32_MAX));
    context->composeMusicalPosition(start, fields);
    return start.getValueAs(kMediaTimeMusical);
}

// Returns the weight of the point used, or 0 when no point applies, in which case time is left
// alone. With direction 0 the point whose window holds the time is taken; otherwise the time goes
// to the previous or next point. pull is how far it moves: 0 not at all, 1 all the way.
float QuantizeGrid::quantize(const MediaTime& origin, MediaTime& time, std::int32_t direction, float pull,
                             float window) const {
    IMediaTimeContext* context = time.getContext();
    if (!context) return 0;
    const double t = time.getValueAs(kMediaTimeMusical);
    if (!std::isfinite(t)) return 0;
    const double c = cycleStart(origin, time);
    // For a time before 0 the signature is looked up at its distance from its own bar start.
    const double cycle = cycleLength(context, t < 0 ? t - context->getBarStart(t) : t);
    const double x = t - c;
    const std::vector<Point> points = layOut(cycle);
    const std::size_t n = points.size() - 1;
    const Point* target = nullptr;
    for (std::size_t k = 0; k <= n && !target; k++) {
        const double a = points[k].time;
        if (direction != 0) {
            if (k == n) break;
            const double b = points[k + 1].time;
            // A time within 0.001 of a point belongs to that point in either direction, so
            // rounding errors do not push it on to a neighbour.
            if (x == a || std::fabs(x - a) < 0.001)
                target = &points[k];
            else if (a < x && x < b)
                target = direction < 0 ? &points[k] : &points[k + 1];
            continue;
        }
        // Each window covers part of the gap on either side, half of it when window is 1, so that
        // together they fill the cycle. With window 0.5 and points at 0, 1 and 2, point 1 takes
        // 0.75 up to 1.25, and a time at 0.5 finds none. The first and last windows stop at the
        // cycle's edges, which also keeps the neighbour lookups within the list.
        const double lo = k == 0 ? 0 : a - window * 0.5 * (a - points[k - 1].time);
        const double hi = k == n ? cycle : a + window * 0.5 * (points[k + 1].time - a);
        if (lo <= x && x < hi) target = &points[k];
    }
    if (!target) return 0;
    // Keeps the share of the distance that pull leaves over. A time at 1.1 with its point at 1 and
    // a pull of 0.5 ends at 1.05.
    const double moved = c + target->time + (1 - static_cast<double>(pull)) * (x - target->time);
    time.setValue(context->convert(kMediaTimeMusical, time.getFormat(), moved));
    return target->weight;
}

float QuantizeGrid::snapTime(MediaTime& time, std::int32_t direction) const {
    IMediaTimeContext* context = time.getContext();
    if (!context) return 0;
    const double t0 = time.getValueAs(kMediaTimeMusical);
    if (!std::isfinite(t0)) return 0;
    MediaTime origin = time;
    TimeZoneRecord zone;
    const bool inZone = context->getTimeZoneAt(zone, time.getValueAs(kMediaTimeSeconds)) == kResultOk;
    // The grid is counted from the start of the time zone the time lies in, or from 0 when there
    // is none.
    origin.setValue(inZone ? context->convert(kMediaTimeSeconds, time.getFormat(), zone.start) : 0);
    const float weight = quantize(origin, time, direction, 1.0f, 1.0f);
    if (!patternMode) return weight;
    // A pattern may have no point near a bar line, so the line itself competes with the point
    // found. If the first point is at 1.5, a time at 0.2 would move 1.3 to reach it; the bar start
    // is only 0.2 away and wins.
    const double barStart = context->getBarStart(t0);
    TimeSignature signature;
    context->getTimeSignature(signature, barStart);
    const double barEnd = barStart + signature.barLength();
    // Without a point quantize leaves the time where it was, and its distance of 0 would beat
    // every line; the large constant prevents that.
    const double distance = weight == 0 ? kFarAway : std::fabs(time.getValueAs(kMediaTimeMusical) - t0);
    // With no direction given, the nearer bar line is used, and the bar's end when both are
    // equally near.
    if (direction == 0) direction = std::fabs(barEnd - t0) <= std::fabs(barStart - t0) ? 1 : -1;
    const double line = direction < 0 ? barStart : barEnd;
    if (distance > std::fabs(line - t0)) {
        time.setValue(context->convert(kMediaTimeMusical, time.getFormat(), line));
        return 1.0f;
    }
    return weight;
}

// Works on copies and writes the results at the end, so a start with no point in range leaves
// start and length untouched and returns 0. Otherwise the result is the new velocity. The length
// is added to the start as a plain value, so both must be in the same format.
float QuantizeGrid::quantizeEvent(const MediaTime& origin, MediaTime& start, MediaTime& length,
                                  float noteVelocity) const {
    MediaTime s = start;
    const float weight = quantize(origin, s, 0, strength, range);
    if (weight == 0) return 0;
    // The end is measured from the moved start, so the note keeps its length until the end itself
    // is quantized.
    MediaTime e(s.getContext(), s.getFormat(), s.getValue() + length.getValue());
    quantize(origin, e, 0, end, range);
    // A short note can have its end pulled back onto its start. On a grid of 1 with full pull,
    // start 0 and length 0.3 put the end at 0; it is then set back to 0.3 and sent forward to 1.
    if (!(e.getValue() > s.getValue()) && length.getValue() > 0) {
        e.setValue(s.getValue() + length.getValue());
        quantize(origin, e, 1, end, range);
    }
    const double newLength = std::max(0.0, e.getValue() - s.getValue());
    // A length above 0 is never replaced by 0; if no positive length comes out, the old one stays.
    if (newLength > 0 || !(length.getValue() > 0)) length.setValue(newLength);
    start.setValue(s.getValue());
    if (velocity == 0) return noteVelocity;
    // Moves the velocity toward the point's weight: 0.5 with weight 1 and a setting of 0.5 gives
    // 0.75. Only the upper end needs a cap here.
    return std::min(1.0f, noteVelocity + (weight - noteVelocity) * velocity);
}

void QuantizeGrid::nextTime(MediaTime& time, bool backwards) const {
    IMediaTimeContext* context = time.getContext();
    if (!context) return;
    const double t = time.getValueAs(kMediaTimeMusical);
    if (!std::isfinite(t)) return;
    // Lifts a time that rounding has left a hair below a bar line onto it; otherwise the bar
    // before would be searched. It is never lowered.
    const double rounded = roundHalfAway(t / 1e-12) * 1e-12;
    const double at = rounded > t ? rounded : t;
    const double cycle = cycleLength(context, at);
    // A cycle of 0 or less has no next point: the time stays.
    if (!(cycle > 0)) return;
    // Pattern cycles are counted from 0, regular ones start at the bar.
    const double c = patternMode ? at - std::fmod(at, cycle) : context->getBarStart(at);
    const std::vector<Point> points = layOut(cycle);
    const std::size_t n = points.size() - 1;
    const double x = at - c;
    // Searches this cycle first and then its neighbour, one cycle later or earlier. With points at
    // 0 to 3 in a bar of 4, going on from 3.5 finds nothing in the first pass and 4 in the second.
    // The closing point is left out, as it is the neighbour's first. If neither pass finds a point
    // the time stays.
    for (const double offset : {0.0, cycle}) {
        if (!backwards) {
            for (std::size_t i = 0; i < n; i++)
                if (x + 0.0001 < offset + points[i].time) {
                    time.setValue(
                        context->convert(kMediaTimeMusical, time.getFormat(), c + offset + points[i].time));
                    return;
                }
        } else {
            for (std::size_t i = n; i-- > 0;)
                if (points[i].time - offset < x - 0.0001) {
                    time.setValue(
                        context->convert(kMediaTimeMusical, time.getFormat(), c + points[i].time - offset));
                    return;
                }
        }
    }
}

// ---- QuantizeGrid: scripts -------------------------------------------------------------------------------

bool QuantizeGrid::getProperty(Variant& value, const char* property) const {
    if (!property) return false;
    const struct {
        const char* name;
        float field;
    } floats[] = {{"base", base}, {"swing", swing}, {"strength", strength},
                  {"end", end},   {"range", range}, {"velocity", velocity}};
    for (const auto& entry : floats)
        if (std::strcmp(property, entry.name) == 0) {
            value = Variant(static_cast<double>(entry.field));
            return true;
        }
    if (std::strcmp(property, "type") == 0) {
        value = Variant(static_cast<std::int64_t>(type));
        return true;
    }
    if (std::strcmp(property, "patternMode") == 0) {
        value = Variant(static_cast<std::int64_t>(patternMode ? 1 : 0));
        return true;
    }
    return StorableObject::getProperty(value, property);
}

bool QuantizeGrid::setProperty(const char* property, const Variant& value) {
    if (!property) return false;
    // A value that is not a number is stored as 0, and the limits load applies are not checked
    // here.
    const double number = value.isNumeric() ? value.asDouble() : 0.0;
    if (std::strcmp(property, "type") == 0) {
        type = value.isNumeric() ? value.asInt() : 0;
        return true;
    }
    const struct {
        const char* name;
        float* field;
    } floats[] = {
        {"base", &base}, {"swing", &swing}, {"strength", &strength}, {"end", &end}, {"range", &range}};
    for (const auto& entry : floats)
        if (std::strcmp(property, entry.name) == 0) {
            *entry.field = static_cast<float>(number);
            return true;
        }
    return StorableObject::setProperty(property, value);
}

// Boxed times are read into a copy, changed, and written back to the same box, which is how a
// script sees the result. snapTime, quantizeTime and nextTime without a time argument do nothing
// and still return true.
bool QuantizeGrid::invokeMethod(Variant& returnValue, IMessage& message) {
    const MutableCString& id = message.getID();
    if (id == "snapTime" || id == "quantizeTime") {
        BoxedMediaTime* boxed = timeArgument(message, 0);
        if (!boxed) return true;
        MediaTime time = boxed->getTime();
        if (id == "snapTime") {
            snapTime(time, 0);
        } else {
            // Scripts give no origin for this call, so cycles are counted from 0 in the time's own
            // context and format.
            const MediaTime origin(time.getContext(), time.getFormat(), 0);
            quantize(origin, time, 0, strength, range);
        }
        boxed->setTime(time);
        return true;
    }
    if (id == "nextTime") {
        BoxedMediaTime* boxed = timeArgument(message, 0);
        if (!boxed) return true;
        MediaTime time = boxed->getTime();
        nextTime(time, message.getArgCount() > 1 && message.getArg(1).asBool());
        boxed->setTime(time);
        return true;
    }
    if (id == "quantizeEvent") {
        BoxedMediaTime* origin = timeArgument(message, 0);
        BoxedMediaTime* start = timeArgument(message, 1);
        BoxedMediaTime* length = timeArgument(message, 2);
        const double noteVelocity = message.getArgCount() > 3 ? message.getArg(3).asDouble() : 0;
        // All three times and a velocity above 0 are required; written this way, the test also
        // turns away an undefined number.
        if (!origin || !start || !length || !(noteVelocity > 0)) return false;
        MediaTime startTime = start->getTime();
        MediaTime lengthTime = length->getTime();
        const float result =
            quantizeEvent(origin->getTime(), startTime, lengthTime, static_cast<float>(noteVelocity));
        start->setTime(startTime);
        length->setTime(lengthTime);
        returnValue = Variant(static_cast<double>(result));
        return true;
    }
    if (id == "getPeriod") {
        returnValue = Variant(getPeriod());
        return true;
    }
    if (id == "clone") {
        // The new object's reference passes to the return value, so nothing is released here.
        returnValue.adoptObject(clone());
        return true;
    }
    return StorableObject::invokeMethod(returnValue, message);
}

} // namespace tz
