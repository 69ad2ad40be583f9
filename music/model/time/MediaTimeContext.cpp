/*
 * Converts between seconds, samples, quarter notes and video frames, and splits or composes
 * bar-beat and clock fields for a time line. The state lives in a MediaTimeContextData that
 * several contexts can share; a context enters itself in the data's list when constructed, so a
 * signal sent through one reaches the others listed. Conversions pass through seconds as the
 * common unit, and a time delegate, when set, answers in place of the tempo map. Bar arithmetic
 * looks up the time signature segment at a position and counts in units of 1/120 quarter note.
 * Construction, destruction, cloning, signalling and class registration assert the main thread.
 */
#include "music/model/time/MediaTimeContext.h"

#include "audio/displays/formats/FormatText.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "music/model/maps/SongMaps.h"
#include "music/model/time/BoxedMediaTime.h"
#include "music/model/time/IEditActionExecuter.h"
#include "platform/system/threads/MainThread.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

namespace tz {

DEFINE_CLASS(MediaTimeContext, Object, "MediaTimeContext");

namespace {

/** The script methods invokeMethod answers. */
const MethodDefinition contextMethods[] = {
    {"secondsToPpq", "seconds", "float"}, {"ppqToSeconds", "ppq", "float"},
    {"getBarStart", "ppq", "float"},      {"getTimeSignature", "ppq", "BoxedTimeSignature"},
    {nullptr, nullptr, nullptr},
};

} // namespace

void registerMediaTimeClasses() {
    TZ_ASSERT_MAIN_THREAD();
    registerSongMapClasses();
    registerBoxedTimeClasses();
    // The flag guards this class's own registration; the two calls above run again on a repeated
    // call.
    static std::once_flag once;
    std::call_once(once, [] {
        ClassDescription::Initializer(MediaTimeContext::typeInfo)
            .classNamespace("Music")
            .methods(contextMethods)
            .registerClass();
    });
}

namespace {

// One hundred hours in seconds (100 * 3600). Zone limits and wrapMediaTime must agree on it, so
// both use this constant.
constexpr double kZoneLength = 360000.0;

std::int32_t clampToInt32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

/** Rounded half away from zero to a 64-bit integer; not a number gives 0. */
std::int64_t roundToInt64(double x) { return formattext::truncToInt64(std::round(x)); }

struct FrameRate {
    double numerator;
    double denominator;
};

// Indexed by frame type, so the order is fixed. Types that share a rate, such as 4 and 5 at
// 30000/1001, differ only in what isDropFrame says of them.
constexpr FrameRate kFrameRates[MediaFrameType::kCount] = {
    {24, 1},       {25, 1},       {30, 1}, {30, 1},       {30000, 1001}, {30000, 1001}, {75, 1},
    {24000, 1001}, {25000, 1001}, {50, 1}, {60000, 1001}, {60000, 1001}, {60, 1},       {60, 1},
};

} // namespace

// --- Frame types ------------------------------------------------------------------------------------------

double MediaFrameType::rateOf(std::int32_t frameType) {
    // A type outside the table reads as 25 frames per second, which also keeps the rate nonzero
    // for the division in convert.
    if (frameType < 0 || frameType >= kCount) return 25.0;
    return kFrameRates[frameType].numerator / kFrameRates[frameType].denominator;
}

// Drop-frame concerns how frames are numbered, not how fast they run, so rateOf gives types 2 and
// 3 the same 30.
bool MediaFrameType::isDropFrame(std::int32_t frameType) {
    return frameType == 3 || frameType == 5 || frameType == 10 || frameType == 12;
}

// --- Data and lifecycle -------------------------------------------------------------------------------

MediaTimeContextData::MediaTimeContextData()
    : tempoMap(makeRef<TempoMap>()), timeSignatureMap(makeRef<TimeSignatureMap>()),
      keySignatureMap(makeRef<KeySignatureMap>()), timeZoneMap(makeRef<TimeZoneMap>()) {
    // Room for the first contexts; attach grows the list in steps of the same size.
    contexts.reserve(5);
}

MediaTimeContextData::~MediaTimeContextData() {
    // Explicit resets fix the release order, maps before delegates, whatever order the fields are
    // declared in.
    tempoMap.reset();
    timeSignatureMap.reset();
    keySignatureMap.reset();
    timeZoneMap.reset();
    barNumberingDelegate.reset();
    timeDelegate.reset();
}

MediaTimeContext::MediaTimeContext() : data(makeRef<MediaTimeContextData>()) { attach(); }

MediaTimeContext::MediaTimeContext(MediaTimeContextData* shared) : data(shared) {
    // A null argument gets fresh data, so the other methods can use data without a check.
    if (!data) data = makeRef<MediaTimeContextData>();
    attach();
}

void MediaTimeContext::attach() {
    TZ_ASSERT_MAIN_THREAD();
    auto& list = data->contexts;
    // Growing before push_back confines the possible allocation failure to the try block; the
    // push_back below then has room and cannot throw.
    if (list.size() == list.capacity()) {
        try {
            list.reserve(list.size() + 5);
        } catch (const std::bad_alloc&) {
            return; // stays unlisted: it still converts, it just hears no shared signals
        }
    }
    // The list holds plain pointers. Counted ones would form a cycle, since the context holds the
    // data, so the destructor has to take the entry out.
    list.push_back(this);
}

MediaTimeContext::~MediaTimeContext() {
    TZ_ASSERT_MAIN_THREAD();
    auto& list = data->contexts;
    const auto found = std::find(list.begin(), list.end(), this);
    // A context that attach could not list is not found here, which is fine.
    if (found != list.end()) list.erase(found);
}

// The copy gets its own maps, chord entries and context list, so edits and signals on one side do
// not reach the other. The owner and both delegates are the same objects as in the original.
Object* MediaTimeContext::clone() const {
    TZ_ASSERT_MAIN_THREAD();
    auto copy = makeRef<MediaTimeContextData>();
    copy->sampleRate = data->sampleRate;
    copy->nominalSampleRate = data->nominalSampleRate;
    copy->frameType = data->frameType;
    copy->frameOffset = data->frameOffset;
    copy->timeOffset = data->timeOffset;
    copy->barOffset = data->barOffset;
    copy->transposition = data->transposition;
    copy->owner = data->owner;
    copy->timeDelegate = data->timeDelegate;
    copy->barNumberingDelegate = data->barNumberingDelegate;
    copy->tempoMap = makeRef<TempoMap>(*data->tempoMap);
    copy->timeSignatureMap = makeRef<TimeSignatureMap>(*data->timeSignatureMap);
    copy->keySignatureMap = makeRef<KeySignatureMap>(*data->keySignatureMap);
    copy->timeZoneMap = makeRef<TimeZoneMap>(*data->timeZoneMap);
    copy->chordTrack.displayMode = data->chordTrack.displayMode;
    copy->chordTrack.nameFormat = data->chordTrack.nameFormat;
    // Entries are copied into the new data's own list object; sharing the list would let a chord
    // added to one time line appear in the other.
    copy->chordTrack.list->entries = data->chordTrack.list->entries;
    return new MediaTimeContext(copy.get());
}

void MediaTimeContext::signal(IMessage& message) {
    TZ_ASSERT_MAIN_THREAD();
    // Held, so an observer that lets a context go does not pull it out from under the walk.
    std::vector<ObjectRef<MediaTimeContext>> targets;
    targets.reserve(data->contexts.size());
    for (MediaTimeContext* context : data->contexts)
        targets.emplace_back(context);
    // The qualified call runs the base class's signal. A plain call would come back to this
    // override for each target and recurse without end.
    for (const auto& target : targets)
        target->Object::signal(message);
}

// --- Rates, offsets and lookups -----------------------------------------------------------------------

double MediaTimeContext::getSampleRate() { return data->sampleRate; }
double MediaTimeContext::getNominalSampleRate() { return data->nominalSampleRate; }
std::int32_t MediaTimeContext::getFrameType() { return data->frameType; }
double MediaTimeContext::getFrameRate() { return MediaFrameType::rateOf(data->frameType); }
double MediaTimeContext::getFrameOffset() { return data->frameOffset; }
double MediaTimeContext::getTimeOffset() { return data->timeOffset; }

double MediaTimeContext::getFrameOffsetAt(const MediaTime& time) {
    TimeZoneRecord zone;
    // The stored offset belongs to the zone that starts at 0; a time in a later zone, or in none,
    // gets 0. getTimeOffsetAt follows the same rule.
    if (getTimeZoneAt(zone, time.getValueAs(kMediaTimeSeconds)) == kResultOk && zone.start == 0.0)
        return data->frameOffset;
    return 0;
}

double MediaTimeContext::getTimeOffsetAt(const MediaTime& time) {
    TimeZoneRecord zone;
    if (getTimeZoneAt(zone, time.getValueAs(kMediaTimeSeconds)) == kResultOk && zone.start == 0.0)
        return data->timeOffset;
    return 0;
}

tresult MediaTimeContext::getTimeSignature(TimeSignature& signature, double ppq) {
    // Without a segment the caller's signature stays as it was and the result is still success, so
    // callers should pass in one with a sensible value.
    if (const auto* segment = TimeSignatureMap::findSegment(data->timeSignatureMap->getSegments(), ppq))
        signature = segment->signature;
    return kResultOk;
}

Object* MediaTimeContext::newTimeSignatureAt(double ppq) {
    // Without a segment the new object holds the default 4/4 at position 0.
    TimeSignature signature;
    double start = 0;
    if (const auto* segment = TimeSignatureMap::findSegment(data->timeSignatureMap->getSegments(), ppq)) {
        signature = segment->signature;
        start = segment->start;
    }
    return new BoxedTimeSignature(signature, start);
}

tresult MediaTimeContext::getTimeSignatureByIndex(TimeSignature& signature, double& start,
                                                  std::int32_t index) {
    const auto& list = data->timeSignatureMap->getSegments();
    if (index < 0 || index >= list.getCount()) return kOutOfRange;
    signature = list[index].signature;
    start = list[index].start;
    return kResultOk;
}

bool MediaTimeContext::isTimeSignatureChange(double ppq) {
    // This asks about the segment that covers ppq, so the answer holds throughout that segment and
    // not just at its first position.
    const auto* segment = TimeSignatureMap::findSegment(data->timeSignatureMap->getSegments(), ppq);
    if (!segment) return false;
    return !(segment->start == 0 || segment->type == TimeSignatureSegment::kAnchored);
}

double MediaTimeContext::getTempo(double ppq) {
    // Tempo is in seconds per quarter note, so the fallback of 0.5 below means 120 quarters a
    // minute.
    if (data->timeDelegate) return data->timeDelegate->getTempo(ppq);
    const auto* s = TempoMap::findSegment(data->tempoMap->getSegments(), ppq);
    if (!s) return 0.5;
    if (s->curveType != TempoSegment::kConstant && ppq >= 0 && s->startTempo != s->endTempo) {
        if (s->curveType != TempoSegment::kLinear) return 0.5;
        // Linear between the ends: a ramp from 0.5 to 0.25 over quarters 0 to 8 gives 0.5 -
        // 0.03125 * 4 = 0.375 at quarter 4. Positions before 0 skip the ramp and use the start
        // tempo, as ppqToSeconds does.
        return s->startTempo + (s->endTempo - s->startTempo) / (s->end - s->start) * (ppq - s->start);
    }
    return s->startTempo;
}

tresult MediaTimeContext::getTempoSegment(TempoSegmentInfo& segment, std::int32_t index) {
    if (data->timeDelegate) return data->timeDelegate->getTempoSegment(segment, index);
    const auto& list = data->tempoMap->getSegments();
    if (index < 0 || index >= list.getCount()) return kOutOfRange;
    const TempoSegment& s = list[index];
    segment.tempo = s.startTempo;
    segment.start = s.start;
    segment.startSeconds = s.startSeconds;
    segment.first = index == 0 || s.hasFixedStart();
    return kResultOk;
}

IMediaTimeDelegate* MediaTimeContext::getTimeDelegate() { return data->timeDelegate.get(); }
IBarNumberingDelegate* MediaTimeContext::getBarNumberingDelegate() {
    return data->barNumberingDelegate.get();
}
std::int32_t MediaTimeContext::getTransposition() { return data->transposition; }
void MediaTimeContext::setTransposition(std::int32_t semitones) { data->transposition = semitones; }

tresult MediaTimeContext::getTimeZoneAt(TimeZoneRecord& zone, double seconds) {
    const TimeZoneEntry* entry = data->timeZoneMap->getZoneAt(seconds);
    if (!entry) return kNoEntry;
    zone.start = entry->start;
    zone.end = entry->end;
    // The limit is how far the zone may reach, apart from its actual end: a zone starting at
    // 360000 has its limit at 720000.
    zone.limit = entry->start + kZoneLength;
    zone.name = entry->name;
    return kResultOk;
}

ObjectRef<ITimeZoneIterator> MediaTimeContext::createTimeZoneIterator() {
    return makeRef<TimeZoneIterator>(data->timeZoneMap->getZoneList());
}

std::int32_t MediaTimeContext::getTimeZoneMapFlags() { return 0; }

// --- Chords and keys ----------------------------------------------------------------------------------

bool ChordTrack::addEntry(const ChordTrackEntry& entry) {
    SegmentArray<ChordTrackEntry>& entries = list->entries;
    // Searching from the back makes appending in order cheap and puts an entry behind those with
    // an equal start. The sorted order this keeps is what getChordAt and the iterator depend on.
    std::int32_t at = entries.getCount();
    while (at > 0 && entries[at - 1].start > entry.start)
        --at;
    return entries.insertAt(at, entry);
}

namespace {
// Reads the live list by index and checks the count on each call, so entries appended during a
// walk are still reached, while an insertion before the index shifts the rest and brings one entry
// up again.
class ChordIterator : public Implements<RefCounted, IChordIterator> {
public:
    explicit ChordIterator(ChordEntryList* list) : list(list) {}
    bool next(ChordTrackEntry& entry) override {
        if (index >= list->entries.getCount()) return false;
        entry = list->entries[index++];
        return true;
    }

private:
    ObjectRef<ChordEntryList> list;
    std::int32_t index = 0;
};

/** A position on the line of fifths moved by semitones, folded by ±12 and held to -8..12. */
std::int32_t transposePosition(std::int32_t v, std::int32_t semitones) {
    // One step on the line of fifths is seven semitones, and seven is its own inverse modulo 12,
    // so the same factor leads to the pitch class and back. Position 1 moved by 2 semitones: pc is
    // 7, (9 * 7 + 1) % 12 is 4, and 4 - 1 gives position 3. The 64-bit type keeps large inputs
    // from overflowing.
    std::int64_t pc = (static_cast<std::int64_t>(v) * 7) % 12;
    if (pc < 0) pc += 12;
    // Adding 1 before the remainder and taking it off after shifts the range handed to foldRoot to
    // -12..10. Position 0 moved by -1 gives -6, then -7, a flat spelling.
    const std::int64_t w = ((pc + semitones) * 7 + 1) % 12; // the remainder keeps the dividend's sign
    return KeySignature::foldRoot(w - 1);
}
} // namespace

tresult MediaTimeContext::getChordAt(ChordData& chord, double ppq) {
    const ObjectRef<ChordEntryList> list = data->chordTrack.list;
    for (const ChordTrackEntry& entry : list->entries) {
        // Entries are sorted by start, so no later one can cover ppq. Where entries overlap, the
        // one that starts first wins; a gap between chords gives kNoEntry.
        if (entry.start > ppq) break;
        if (ppq < entry.end) {
            chord = entry.chord;
            return kResultOk;
        }
    }
    return kNoEntry;
}

ObjectRef<IChordIterator> MediaTimeContext::createChordIterator() {
    return makeRef<ChordIterator>(data->chordTrack.list.get());
}

std::int32_t MediaTimeContext::getChordDisplayMode() { return data->chordTrack.displayMode; }

void MediaTimeContext::setChordDisplayMode(std::int32_t mode) {
    data->chordTrack.displayMode = mode;
    signalChordDisplayChanged();
}

std::int32_t MediaTimeContext::getChordNameFormat() { return data->chordTrack.nameFormat; }

void MediaTimeContext::setChordNameFormat(std::int32_t format) {
    data->chordTrack.nameFormat = format;
    signalChordDisplayChanged();
}

void MediaTimeContext::signalChordDisplayChanged() {
    // Also when the value stays: views redraw their chord names either way.
    const auto message = makeRef<Message>(MutableCString("ChordDisplayChanged"));
    // Goes through the override above, so contexts sharing this data hear the change too.
    signal(*message);
}

tresult MediaTimeContext::getKeySignatureAt(KeySignatureData& key, double ppq) {
    const ObjectRef<KeySignatureMap> map = data->keySignatureMap;
    key = map->getSegmentAt(ppq).key;
    return kResultOk;
}

tresult MediaTimeContext::getKeySignatureByIndex(KeySignatureData& key, double& start, std::int32_t index) {
    const KeySignatureMap& map = *data->keySignatureMap;
    // The index is checked first; key and start stay untouched when it is out of range.
    if (index < 0 || index >= map.countSegments()) return kOutOfRange;
    key = map.segmentAt(index).key;
    start = map.segmentAt(index).start;
    return kResultOk;
}

tresult MediaTimeContext::spellChordInKey(ChordData& chord, double ppq) {
    KeySignatureData keyData;
    getKeySignatureAt(keyData, ppq);
    KeySignature key(keyData);
    const std::int32_t t = getTransposition();
    // The key has to move by the same amount as the chord, and before the fitting, or the
    // transposed notes would be spelled for the untransposed key.
    key.transpose(t);
    std::int32_t root = transposePosition(chord.root, t);
    std::int32_t bass = transposePosition(chord.bass, t);
    key.fitPitchToKey(root);
    // Only the bass decides the result; whether the root fitted is not reported. Both notes are
    // written back transposed even when the answer is kNotInKey.
    const bool answer = key.fitPitchToKey(bass);
    chord.root = root;
    chord.bass = bass;
    return answer ? kResultOk : kNotInKey;
}

ObjectRef<IUnknown> MediaTimeContext::createActionExecuter() {
    // An empty result means there is no owner, the class library could not make the executer, or
    // the owner provides no journal. Callers have to check for it.
    if (!data->owner) return {};
    auto object = adoptRef(ClassList::instance().createObject(IEditActionExecuter::kClassID));
    auto executer = adoptRef(object ? tz::queryInterface<IEditActionExecuter>(object->asUnknown()) : nullptr);
    // An owner without a journal gets no executer: its edits would not be undoable.
    if (!executer || !executer->setTarget(data->owner)) return {};
    executer->setTimeContext(this);
    return executer;
}

// --- Conversion ---------------------------------------------------------------------------------------

double MediaTimeContext::secondsToPpq(double seconds) {
    if (data->timeDelegate) return data->timeDelegate->secondsToPpq(seconds);
    return data->tempoMap->secondsToQuarters(seconds);
}

double MediaTimeContext::ppqToSeconds(double ppq) {
    if (data->timeDelegate) return data->timeDelegate->ppqToSeconds(ppq);
    const auto& list = data->tempoMap->getSegments();
    if (list.isEmpty()) return 0;
    // Before 0 the first segment's start tempo runs on backwards: at 0.5, quarter -2 lies at -1
    // second.
    if (ppq < 0) return list[0].startTempo * ppq;
    const TempoSegment& s = *TempoMap::findSegment(list, ppq);
    const double d = ppq - s.start;
    if (s.curveType == TempoSegment::kConstant) return s.startTempo * d + s.startSeconds;
    if (s.curveType == TempoSegment::kLinear) {
        // An even ramp has no slope (and its end may equal its start).
        const double slope = s.startTempo == s.endTempo ? 0 : (s.endTempo - s.startTempo) / (s.end - s.start);
        // The integral of the ramp, startTempo * d + slope * d * d / 2, from the segment's start.
        // From 0.5 to 0.25 over 8 quarters, d = 8 gives 0.5 * 8 * (-0.25 + 1) = 3 seconds, which
        // is 8 times the mean tempo 0.375.
        return 0.5 * d * (slope * d + 2 * s.startTempo) + s.startSeconds;
    }
    return 0;
}

double MediaTimeContext::convert(std::int32_t from, std::int32_t to, double value) {
    // Returning early spares the value a rounding trip through seconds. It also lets a value pass
    // unchanged between two equal unknown codes, while unknown codes that differ give 0.
    if (from == to) return value;
    double seconds = 0;
    switch (from) {
    case kMediaTimeSeconds:
        seconds = value;
        break;
    case kMediaTimeSamples:
        // With 48000 samples a second and 0.5 seconds per quarter, sample 24000 becomes 0.5
        // seconds here and quarter 1 in the second switch.
        seconds = value / getSampleRate();
        break;
    case kMediaTimeMusical:
        seconds = ppqToSeconds(value);
        break;
    case kMediaTimeFrames:
        seconds = value / getFrameRate();
        break;
    default:
        return 0;
    }
    switch (to) {
    case kMediaTimeSeconds:
        return seconds;
    case kMediaTimeSamples:
        return seconds * getSampleRate();
    case kMediaTimeMusical:
        return secondsToPpq(seconds);
    case kMediaTimeFrames:
        return seconds * getFrameRate();
    default:
        return 0;
    }
}

// Brings a time at or past 100 hours back into the first 100, keeping its format: 360010 seconds
// becomes 10. Earlier and negative times stay as they are. Seconds need no context; in another
// format a time without one is left alone.
void wrapMediaTime(MediaTime& time) {
    IMediaTimeContext* context = time.getContext();
    const std::int32_t format = time.getFormat();
    double seconds = time.getValue();
    if (format != kMediaTimeSeconds) {
        if (!context) return;
        seconds = context->convert(format, kMediaTimeSeconds, time.getValue());
    }
    // Written as a negation so that a value that is not a number leaves here too.
    if (!(seconds >= kZoneLength)) return;
    if (format == kMediaTimeMusical) {
        // Musical time subtracts the zone start in quarters. Converting the remaining seconds
        // instead would measure them with the tempo at the beginning of the map, not the tempo in
        // this zone.
        const double zoneStart = std::floor(seconds / kZoneLength) * kZoneLength;
        time.setValue(time.getValue() - context->convert(kMediaTimeSeconds, kMediaTimeMusical, zoneStart));
        return;
    }
    const double rest = std::fmod(seconds, kZoneLength);
    if (format == kMediaTimeSeconds)
        time.setValue(rest);
    else
        time.setValue(context->convert(kMediaTimeSeconds, format, rest));
}

std::int32_t getZoneStartBar(const MediaTime& time) {
    IMediaTimeContext* context = time.getContext();
    if (!context) return 1;
    TimeZoneRecord zone;
    if (context->getTimeZoneAt(zone, time.getValueAs(kMediaTimeSeconds)) != kResultOk || zone.start < 0)
        return 1;
    // The bar counts from 1 and is taken on the whole time line. Fields start at bar 1, so a split
    // that finds no signature segment also yields 1.
    MusicalTimeFields fields;
    context->splitMusicalPosition(fields, MediaTime(context, kMediaTimeSeconds, zone.start));
    return fields.bar;
}

// --- Musical arithmetic (units of 1/120 quarter note) -------------------------------------------------

namespace {

/** D rounded half away from zero to a multiple of 1e-8, then its whole units and their fraction. */
void roundUnits(double d, std::int64_t& whole, double& fraction) {
    // Products of doubles land slightly beside whole units. Without this step 119.999999999 would
    // floor to 119 and show as the beat before; rounded to 1e-8 it becomes 120 with no fraction.
    const double h = d >= 0 ? std::floor(d * 1e8 + 0.5) * 1e-8 : std::ceil(d * 1e8 - 0.5) * 1e-8;
    const double f = std::floor(h);
    whole = formattext::truncToInt64(f);
    fraction = h - f;
}

/** 0..99; far away, where the units lose their fraction (or it is no number), 0. */
std::int32_t tickOf(std::int64_t units, double fraction) {
    // A sixteenth has 30 units and 100 ticks, so a unit is 100/30 ticks: 15 units give tick 50. At
    // 29.9 units the product rounds to 100 and is held at 99.
    const double t = std::round((static_cast<double>(units) + fraction) * 3.3333333333333335);
    if (!(t >= 0)) return 0;
    return t > 99 ? 99 : static_cast<std::int32_t>(t); // no carry into the next sixteenth
}

} // namespace

void MediaTimeContext::unitsOf(const TimeSignatureSegment& segment, std::int64_t& beatUnits,
                               std::int64_t& barUnits) {
    TimeSignature signature = segment.signature;
    if (!signature.isUsable()) signature = TimeSignature{}; // the maps refuse these; never divide by 0
    // A whole note is 4 * 120 = 480 units. In 6/8 a beat is 60 units and a bar 360; in 4/4 they
    // are 120 and 480.
    beatUnits = 480 / signature.denominator;
    barUnits = static_cast<std::int64_t>(signature.numerator) * beatUnits;
}

// Splits by whole divisions in units, bar first, then beat, sixteenth and tick. In 4/4 from 0,
// quarter 5.25 is 630 units: one bar leaves 150, one beat leaves 30, one sixteenth leaves 0, so
// the fields read 2, 2, 2, 0. Without a segment the fields stay as passed and the result is still
// success.
tresult MediaTimeContext::splitMusicalPosition(MusicalTimeFields& fields, const MediaTime& time) {
    double p = time.toMusical();
    if (!std::isfinite(p)) p = 0;
    const auto* seg = TimeSignatureMap::findSegment(data->timeSignatureMap->getSegments(), p);
    if (!seg) return kResultOk;
    std::int64_t e = 0, f = 0;
    unitsOf(*seg, e, f);
    double d = (p - seg->start) * 120;
    std::int64_t g = 0;
    if (d < 0) {
        // Whole bars are added until the distance is no longer negative, then taken off the bar
        // number again. In 4/4 quarter -1 is -120 units: g is 1, d becomes 360, and the result is
        // bar 0, beat 4. On an exact bar line g is one larger and the division below makes up for
        // it.
        g = formattext::truncToInt64((std::fabs(d) + f) / f);
        d = d + static_cast<double>(g) * f;
    }
    std::int64_t i = 0;
    double fraction = 0;
    roundUnits(d, i, fraction);
    const std::int64_t bars = i / f;
    const std::int64_t r = i - bars * f;
    const std::int64_t beat = r / e;
    const std::int64_t r2 = r - beat * e;
    const std::int64_t sixteenth = r2 / 30;
    const std::int64_t u = r2 - 30 * sixteenth;
    // Far away the terms pass 64 bits where the bar is held to 32 bits anyway: added as doubles.
    const double bar =
        static_cast<double>(seg->startBar) + static_cast<double>(bars) - static_cast<double>(g) + 1;
    fields.bar = static_cast<std::int32_t>(
        std::clamp(bar, static_cast<double>(std::numeric_limits<std::int32_t>::min()),
                   static_cast<double>(std::numeric_limits<std::int32_t>::max())));
    fields.beat = static_cast<std::int32_t>(beat + 1);
    fields.sixteenth = static_cast<std::int32_t>(sixteenth + 1);
    fields.tick = tickOf(u, fraction);
    return kResultOk;
}

double MediaTimeContext::musicalPositionOf(std::int32_t bar, std::int32_t beat, std::int32_t sixteenth,
                                           std::int32_t tick) {
    const auto& list = data->timeSignatureMap->getSegments();
    const std::int64_t b = static_cast<std::int64_t>(bar) - 1;
    // Segments count bars from 0, fields from 1. The clamp serves the lookup; the arithmetic goes
    // on with the wide value.
    const auto* seg1 = TimeSignatureMap::findSegmentByBar(list, clampToInt32(b));
    if (!seg1) return 0;
    const double x = seg1->start + (4.0 / seg1->signature.denominator) * seg1->signature.numerator *
                                       static_cast<double>(b - seg1->startBar);
    // The bar start found by number is looked up again by position, so beats are measured in the
    // meter that holds there. With 3/4 from quarter 16 at startBar 4, bar 6 beat 2 gives x = 16 +
    // 3 = 19 and the result 1 + 16 + 3 = 20.
    const auto* seg2 = TimeSignatureMap::findSegment(list, x);
    const double w = 4.0 / seg2->signature.denominator;
    // The fields are not held to the meter: bar 1, beat 5 in 4/4 gives 4.0, the start of bar 2. A
    // tick is a hundredth of a sixteenth, 0.25 / 100.
    return (static_cast<double>(beat) - 1) * w + tick * 0.0025 + (static_cast<double>(sixteenth) - 1) * 0.25 +
           seg2->start + seg2->signature.numerator * w * static_cast<double>(b - seg2->startBar);
}

tresult MediaTimeContext::composeMusicalPosition(MediaTime& time, const MusicalTimeFields& fields) {
    const double p = musicalPositionOf(fields.bar, fields.beat, fields.sixteenth, fields.tick);
    // Only time's format is used; the conversion goes through this context, not the one time
    // carries.
    time.setValue(convert(kMediaTimeMusical, time.getFormat(), p));
    return kResultOk;
}

tresult MediaTimeContext::splitMusicalLength(MusicalTimeFields& fields, const MediaTime& length,
                                             const MediaTime& position) {
    // A length has no meter of its own, so the one at position applies. In 3/4 a length of 5.25
    // quarters is 630 units: one bar of 360, two beats of 120 and one sixteenth of 30, hence 1, 2,
    // 1, 0.
    const auto* seg =
        TimeSignatureMap::findSegment(data->timeSignatureMap->getSegments(), position.toMusical());
    if (!seg) return kResultOk;
    std::int64_t e = 0, f = 0;
    unitsOf(*seg, e, f);
    double l = length.toMusical();
    if (!std::isfinite(l)) l = 0;
    std::int64_t i = 0;
    double fraction = 0;
    roundUnits(std::fabs(l) * 120, i, fraction);
    const std::int64_t bars = i / f;
    const std::int64_t r = i - bars * f;
    const std::int64_t beats = r / e;
    const std::int64_t r2 = r - beats * e;
    const std::int64_t sixteenths = r2 / 30;
    fields.bar = clampToInt32(l < 0 ? -bars : bars);
    fields.beat = static_cast<std::int32_t>(beats);
    fields.sixteenth = static_cast<std::int32_t>(sixteenths);
    fields.tick = tickOf(r2 - 30 * sixteenths, fraction);
    return kResultOk;
}

tresult MediaTimeContext::composeMusicalLength(MediaTime& time, const MediaTime& position,
                                               const MusicalTimeFields& fields) {
    const auto* seg =
        TimeSignatureMap::findSegment(data->timeSignatureMap->getSegments(), position.toMusical());
    if (!seg) return kResultOk;
    const double w = 4.0 / seg->signature.denominator;
    // The inverse of the split, counting from 0: 1, 2, 1, 0 in 3/4 gives 3 + 2 + 0.25 = 5.25
    // quarters.
    double l = static_cast<double>(fields.bar) * (seg->signature.numerator * w) + fields.beat * w;
    l += fields.sixteenth * 0.25;
    l += fields.tick * 0.0025;
    time.setValue(convert(kMediaTimeMusical, time.getFormat(), l));
    return kResultOk;
}

double MediaTimeContext::getBarStart(double ppq) {
    const auto* seg = TimeSignatureMap::findSegment(data->timeSignatureMap->getSegments(), ppq);
    if (!seg) return ppq;
    const double b = 4.0 / seg->signature.denominator * seg->signature.numerator;
    double c = seg->start;
    double x = ppq - c;
    if (x < 0 && x < -1e6 * b) {
        // Far before the segment: whole bars in one step instead of a loop without end.
        const double k = std::ceil(-x / b);
        x += k * b;
        c -= k * b;
    }
    // fmod keeps the sign of its dividend, so a negative x would yield the next bar line instead
    // of the one before. In 4/4, quarter -1 becomes x = 3 with c = -4, and the result is -4.
    while (x < 0) {
        x += b;
        c -= b;
    }
    // With 3/4 from quarter 16, quarter 20.5 has x = 4.5; the remainder 1.5 is dropped and the bar
    // starts at 19.
    return c + x - std::fmod(x, b);
}

tresult MediaTimeContext::splitSeconds(SecondsFields& fields, const MediaTime& time) {
    // Rounding to milliseconds comes before the split so that a carry runs through all fields:
    // 59.9996 seconds becomes 60000 ms, which is 1 minute and 0 seconds.
    std::int64_t ms = roundToInt64(time.getValueAs(kMediaTimeSeconds) * 1000);
    // The fields hold the magnitude, so the caller has to keep the sign. The smallest 64-bit value
    // has no positive counterpart and takes the largest instead.
    if (ms < 0)
        ms = ms == std::numeric_limits<std::int64_t>::min() ? std::numeric_limits<std::int64_t>::max() : -ms;
    fields.hours = clampToInt32(ms / 3600000);
    fields.minutes = static_cast<std::int32_t>((ms % 3600000) / 60000);
    fields.seconds = static_cast<std::int32_t>((ms % 60000) / 1000);
    fields.milliseconds = static_cast<std::int32_t>(ms % 1000);
    return kResultOk;
}

tresult MediaTimeContext::composeSeconds(MediaTime& time, const SecondsFields& fields) {
    // Fields may exceed their clock range: 90 minutes simply add 5400 seconds.
    const double seconds =
        fields.hours * 3600.0 + fields.minutes * 60.0 + fields.seconds + fields.milliseconds * 0.001;
    time.setValue(convert(kMediaTimeSeconds, time.getFormat(), seconds));
    return kResultOk;
}

std::int32_t MediaTimeContext::getBarOffset(std::int32_t bar) {
    // The bar's start is needed twice: in seconds for the zone lookup, and in quarters for the
    // numbering delegate.
    MediaTime start(this, kMediaTimeSeconds, 0);
    composeMusicalPosition(start, MusicalTimeFields{bar, 1, 1, 0});
    const double ppq = musicalPositionOf(bar, 1, 1, 0);
    IBarNumberingDelegate* numbering = data->barNumberingDelegate.get();
    std::int64_t delta = 0;
    if (numbering) {
        std::int32_t mapped = bar, marks = 0;
        numbering->mapBar(mapped, marks, ppq);
        delta = static_cast<std::int64_t>(mapped) - bar;
    }
    TimeZoneRecord zone;
    const bool inZone = getTimeZoneAt(zone, start.getValue()) == kResultOk;
    std::int64_t offset = 0;
    if (inZone && zone.start == 0.0)
        offset = data->barOffset + delta;
    else
        offset = delta - getZoneStartBar(start) + 1;
    const auto& list = data->timeSignatureMap->getSegments();
    for (const TimeSignatureSegment& segment : list) {
        if (inZone) {
            const double seconds = ppqToSeconds(segment.start);
            // Signature segments outside the bar's zone do not affect its number; when the bar
            // lies in no zone this test is skipped.
            if (!(seconds >= zone.start && seconds <= zone.end)) continue;
        }
        std::int64_t startBar = segment.startBar;
        if (numbering) {
            std::int32_t mapped = segment.startBar, marks = 0;
            numbering->mapBar(mapped, marks, segment.start);
            if (marks > 0) continue;
            startBar = static_cast<std::int64_t>(mapped) - 1;
        }
        // Stopping here relies on the segments being in bar order.
        if (startBar > bar) break;
        if (segment.type == TimeSignatureSegment::kFirstAtEqual) --offset;
    }
    return clampToInt32(offset);
}

} // namespace tz
