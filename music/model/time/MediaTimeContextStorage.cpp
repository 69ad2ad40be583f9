// The time context in documents (rates, offsets and the four maps) and in the host's time-context
// exchange ("UpdateTimeContext": rates plus tempo and signature lists), and its script surface.
#include "music/model/time/MediaTimeContext.h"

#include "audio/displays/formats/FormatText.h"
#include "foundation/objects/attributes/AttributeQueue.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Debug.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "platform/base/Subject.h"
#include "platform/system/threads/MainThread.h"

#include <cmath>
#include <limits>

namespace tz {

namespace {

/** A finite number under name; wrong kinds and non-finite values read as missing. */
bool readNumber(const IAttributes& list, const char* name, double& out) {
    Variant value;
    if (!list.getAttribute(value, name) || !value.isNumeric()) return false;
    const double v = value.asDouble();
    if (!std::isfinite(v)) return false;
    out = v;
    return true;
}

/** An integer, or a finite number truncated. */
bool readInteger(const IAttributes& list, const char* name, std::int64_t& out) {
    Variant value;
    if (!list.getAttribute(value, name) || !value.isNumeric()) return false;
    if (value.isFloat() && !std::isfinite(value.asDouble())) return false;
    out = formattext::integerOf(value);
    return true;
}

void setObject(IAttributes& list, const char* name, Object* object) {
    Variant value;
    value.setObjectShared(object);
    list.setAttribute(name, value);
}

template <class T>
T* objectAttribute(const IAttributes& list, const char* name) {
    Variant value;
    if (!list.getAttribute(value, name) || !value.isObject()) return nullptr;
    return unknown_cast<T>(value.asObject());
}

/** The attribute set at an index of a queue: the value of a boxed entry, or the entry itself when an
    archive filled the queue as a plain container; null for anything else. */
Attributes* attributeSetAt(const AttributeQueue& queue, std::int32_t index) {
    Object* item = queue.at(index);
    if (item && item->canCast(Attribute::typeInfo))
        item = Object::castFrom(static_cast<Attribute*>(item)->getValue().asObject());
    return item && item->canCast(Attributes::typeInfo) ? static_cast<Attributes*>(item) : nullptr;
}

/** The attribute sets of an exchange list in order, up to the first entry that is none. */
template <class Visit>
void visitEntries(const IAttributes& list, const char* name, Visit visit) {
    AttributeQueue* queue = objectAttribute<AttributeQueue>(list, name);
    if (!queue) return;
    std::int32_t applied = 0;
    for (std::int32_t i = 0; i < queue->count(); ++i) {
        Attributes* entry = attributeSetAt(*queue, i);
        if (!entry) return;
        if (applied == MediaTimeContext::kMaxExchangeEntries) {
            debugWarning("Time context: entries of \"%s\" past %d ignored\n", name,
                         MediaTimeContext::kMaxExchangeEntries);
            return;
        }
        ++applied;
        visit(*entry);
    }
}

bool usableSignature(std::int64_t numerator, std::int64_t denominator) {
    return numerator >= 1 && numerator <= MediaTimeContext::kMaxNumerator && denominator >= 1 &&
           denominator <= TimeSignature::kMaxDenominator;
}

} // namespace

void MediaTimeContext::readRateAttributes(const IAttributes& list) {
    MediaTimeContextData& d = *data;
    double rate = 0;
    d.sampleRate = readNumber(list, "sampleRate", rate) && rate > 0 ? rate : 44100.0;
    double nominal = 0;
    d.nominalSampleRate =
        readNumber(list, "nominalSampleRate", nominal) && nominal > 0 ? nominal : d.sampleRate;
    std::int64_t frameType = 0;
    d.frameType =
        readInteger(list, "frameType", frameType) && frameType >= 0 && frameType < MediaFrameType::kCount
            ? static_cast<std::int32_t>(frameType)
            : 0;
    double frameOffset = 0, timeOffset = 0;
    const bool hasFrame = readNumber(list, "frameOffset", frameOffset);
    const bool hasTime = readNumber(list, "timeOffset", timeOffset);
    if (hasTime && !hasFrame) {
        // Documents that knew one offset kept it under "timeOffset".
        d.frameOffset = timeOffset;
        d.timeOffset = 0;
    } else {
        d.frameOffset = hasFrame ? frameOffset : 0;
        d.timeOffset = hasTime ? timeOffset : 0;
    }
    std::int64_t barOffset = 0;
    d.barOffset = readInteger(list, "barOffset", barOffset)
                      ? static_cast<std::int32_t>(
                            std::clamp<std::int64_t>(barOffset, std::numeric_limits<std::int32_t>::min(),
                                                     std::numeric_limits<std::int32_t>::max()))
                      : 0;
}

void MediaTimeContext::writeRateAttributes(IAttributes& list, std::int32_t barOffset) const {
    const MediaTimeContextData& d = *data;
    Attributes::setFloatValue(list, "sampleRate", d.sampleRate);
    if (d.nominalSampleRate != d.sampleRate)
        Attributes::setFloatValue(list, "nominalSampleRate", d.nominalSampleRate);
    Attributes::setInt64Value(list, "frameType", d.frameType);
    Attributes::setFloatValue(list, "frameOffset", d.frameOffset);
    Attributes::setFloatValue(list, "timeOffset", d.timeOffset);
    Attributes::setInt64Value(list, "barOffset", barOffset);
}

bool MediaTimeContext::save(const Storage& storage) const {
    Attributes& list = storage.getAttributes();
    // The stored field: writing getBarOffset(0) would move the offset on every save and load.
    writeRateAttributes(list, data->barOffset);
    setObject(list, "tempoMap", data->tempoMap.get());
    setObject(list, "timeSignatureMap", data->timeSignatureMap.get());
    setObject(list, "keySignatureMap", data->keySignatureMap.get());
    setObject(list, "timeZoneMap", data->timeZoneMap.get());
    return true;
}

bool MediaTimeContext::load(const Storage& storage) {
    TZ_ASSERT_MAIN_THREAD();
    const Attributes& list = storage.getAttributes();
    readRateAttributes(list);
    TempoMap* tempo = objectAttribute<TempoMap>(list, "tempoMap");
    TimeSignatureMap* signatures = objectAttribute<TimeSignatureMap>(list, "timeSignatureMap");
    KeySignatureMap* keys = objectAttribute<KeySignatureMap>(list, "keySignatureMap");
    TimeZoneMap* zones = objectAttribute<TimeZoneMap>(list, "timeZoneMap");
    if (tempo) data->tempoMap.assign(tempo);
    if (signatures) {
        data->timeSignatureMap.assign(signatures);
        dropHugeNumerators();
    }
    if (keys) data->keySignatureMap.assign(keys);
    if (zones) data->timeZoneMap.assign(zones);
    // A tempo envelope's points are brought in line with the zones, and the map rebuilt from them.
    if (tempo && tempo->getEnvelope()) tempo->getEnvelope()->alignToTimeZones(*tempo, asUnknown());
    if (signatures && zones) reconcileSignatures();
    return true;
}

void MediaTimeContext::dropHugeNumerators() {
    // The map drops what the split cannot divide by; numerators are held to what a host may send.
    TimeSignatureMap& map = *data->timeSignatureMap;
    std::int32_t dropped = 0;
    for (const TimeSignatureSegment& segment : map.getSegments())
        if (segment.signature.numerator > kMaxNumerator) ++dropped;
    if (dropped == 0 || !map.beginEdit()) return;
    TimeSignatureSegmentList& list = map.getSpareList();
    for (std::int32_t i = list.getCount() - 1; i >= 0; --i)
        if (list[i].signature.numerator > kMaxNumerator) list.removeAt(i);
    if (list.isEmpty())
        map.reset();
    else
        TimeSignatureMap::updateBars(list);
    map.swapLists();
    debugWarning("Time context: %d stored signature(s) with a numerator above %d were dropped\n", dropped,
                 kMaxNumerator);
}

void MediaTimeContext::reconcileSignatures() {
    TimeSignatureMap& map = *data->timeSignatureMap;
    if (!map.beginEdit()) return;
    TimeSignatureSegmentList& list = map.getSpareList();
    for (std::int32_t i = 1; i < list.getCount(); ++i) {
        TimeSignatureSegment& segment = list[i];
        const double seconds = ppqToSeconds(segment.start);
        TimeZoneRecord zone;
        const bool atZoneStart = getTimeZoneAt(zone, seconds) == kResultOk && seconds == zone.start;
        if (segment.type == TimeSignatureSegment::kAnchored && !atZoneStart)
            segment.type = TimeSignatureSegment::kOrdinary;
        else if (segment.type == TimeSignatureSegment::kOrdinary && atZoneStart)
            segment.type = TimeSignatureSegment::kAnchored;
    }
    const TimeZoneMap& zones = *data->timeZoneMap;
    const double end = zones.countZones() > 0
                           ? data->tempoMap->secondsToQuarters(zones.zoneAt(zones.countZones() - 1).end)
                           : std::numeric_limits<double>::max();
    for (std::int32_t i = 1; i < list.getCount(); ++i)
        if (list[i].start > end) {
            while (list.getCount() > i)
                list.removeAt(list.getCount() - 1);
            break;
        }
    TimeSignatureMap::updateBars(list);
    map.swapLists();
}

tresult MediaTimeContext::exportTimeContext(IAttributes* attributes, const MediaTime* time) {
    TZ_ASSERT_MAIN_THREAD();
    if (!attributes) return kOutOfRange;
    // A peer format nothing here reads back: the offset as bar 0 shows it.
    writeRateAttributes(*attributes, getBarOffset(0));
    double from = 0, to = std::numeric_limits<double>::max(), shift = 0;
    TimeZoneRecord zone;
    if (time && getTimeZoneAt(zone, time->getValueAs(kMediaTimeSeconds)) == kResultOk) {
        from = convert(kMediaTimeSeconds, kMediaTimeMusical, zone.start);
        to = convert(kMediaTimeSeconds, kMediaTimeMusical, zone.start + 360000.0);
        shift = -from;
    }
    auto tempi = makeRef<AttributeQueue>();
    auto signatures = makeRef<AttributeQueue>();
    setObject(*attributes, "tempoMap", tempi.get());
    setObject(*attributes, "timeSignatureMap", signatures.get());
    const auto addEntry = [](AttributeQueue& queue, const ObjectRef<Attributes>& entry) {
        Variant value;
        value.setObjectShared(entry.get());
        queue.addValue(value);
    };
    TempoSegmentInfo segment;
    for (std::int32_t i = 0; getTempoSegment(segment, i) == kResultOk; ++i) {
        if (segment.start < from) continue;
        if (segment.start >= to) break;
        auto entry = makeRef<Attributes>();
        Attributes::setFloatValue(*entry, "ppq", segment.start + shift);
        Attributes::setFloatValue(*entry, "tempo", segment.tempo);
        addEntry(*tempi, entry);
    }
    TimeSignature signature;
    double start = 0;
    for (std::int32_t i = 0; getTimeSignatureByIndex(signature, start, i) == kResultOk; ++i) {
        if (start < from) continue;
        if (start >= to) break;
        auto entry = makeRef<Attributes>();
        Attributes::setFloatValue(*entry, "ppq", start + shift);
        Attributes::setInt64Value(*entry, "num", signature.numerator);
        Attributes::setInt64Value(*entry, "denom", signature.denominator);
        addEntry(*signatures, entry);
    }
    return kResultOk;
}

tresult MediaTimeContext::importTimeContext(IAttributes* attributes) {
    TZ_ASSERT_MAIN_THREAD();
    if (!attributes) return kOutOfRange;
    readRateAttributes(*attributes);

    std::int32_t skipped = 0;
    TempoMap& tempoMap = *data->tempoMap;
    tempoMap.beginEdit();
    TempoSegmentList& tempi = tempoMap.getEditList();
    tempi.clear();
    TempoSegment first;
    first.startTempo = first.endTempo = 0.5;
    first.id = tempoMap.takeNextId();
    tempi.append(first);
    TempoMap::updateSeconds(tempi);
    visitEntries(*attributes, "tempoMap", [&](const Attributes& entry) {
        double ppq = 0, tempo = 0;
        readNumber(entry, "ppq", ppq);
        readNumber(entry, "tempo", tempo);
        if (!(ppq >= 0)) return;
        if (!TempoMap::isUsableTempo(tempo)) {
            ++skipped;
            return;
        }
        if (tempi.isEmpty()) return;
        // The segment holding ppq is the last that starts at or before it; the starts stay sorted, so
        // the seconds are worked out once at the end instead of after every entry.
        const auto starts = [&tempi](std::int32_t i) { return tempi[i].start; };
        std::int32_t lo = 0, hi = tempi.getCount(); // first index whose start is beyond ppq
        if (starts(hi - 1) <= ppq) lo = hi;
        while (lo < hi) {
            const std::int32_t mid = lo + (hi - lo) / 2;
            if (starts(mid) <= ppq)
                lo = mid + 1;
            else
                hi = mid;
        }
        TempoSegment& holder = tempi[lo - 1];
        if (holder.start == ppq) {
            holder.startTempo = holder.endTempo = tempo;
            holder.curveType = TempoSegment::kConstant;
            return;
        }
        TempoSegment added;
        added.start = ppq;
        added.startTempo = added.endTempo = tempo;
        added.id = tempoMap.takeNextId();
        tempi.insertAt(lo, added);
    });
    TempoMap::updateSeconds(tempi);
    tempoMap.endEdit();

    // The host sends its whole map with every change, so an import replaces the map, as it does the tempo
    // map above: the same message twice gives the same map. One working list serves every entry: nothing
    // reads the map between two entries, so putting it in place once at the end gives the list that putting
    // it in place after each entry would.
    TimeSignatureMap& signatureMap = *data->timeSignatureMap;
    signatureMap.reset();
    TimeSignatureSegmentList& list = signatureMap.getSpareList();
    visitEntries(*attributes, "timeSignatureMap", [&](const Attributes& entry) {
        double ppq = 0;
        std::int64_t num = 0, denom = 0;
        readNumber(entry, "ppq", ppq);
        readInteger(entry, "num", num);
        readInteger(entry, "denom", denom);
        if (!(ppq >= 0)) return;
        if (!usableSignature(num, denom)) {
            ++skipped;
            return;
        }
        if (list.isEmpty()) return; // the reset found no room
        TimeSignature signature{static_cast<std::int32_t>(num), static_cast<std::int32_t>(denom), 0, 0};
        std::int32_t beatNum = 0, beatDen = 0;
        signature.getBeat(beatNum, beatDen);
        const std::int32_t last = list.getCount() - 1;
        const std::int32_t index =
            ppq >= list[last].start ? last : list.indexOf(TimeSignatureMap::findSegment(list, ppq));
        if (index < 0) return;
        if (index < last) {
            TimeSignatureSegment& next = list[index + 1];
            if (next.type == TimeSignatureSegment::kUntilSet)
                next.signature = signature;
            else if (next.type == TimeSignatureSegment::kBeforeEqual) {
                next.signature.beatNumerator = beatNum;
                next.signature.beatDenominator = beatDen;
            }
        }
        TimeSignatureSegment& seg = list[index];
        if (seg.start == ppq) {
            if (seg.type == TimeSignatureSegment::kBeforeEqual) {
                signature.beatNumerator = beatNum;
                signature.beatDenominator = beatDen;
            }
            seg.signature = signature;
        } else {
            const double oldBar = seg.signature.barLength();
            const double newBar = signature.barLength();
            const double move = (newBar - oldBar) * (seg.end - ppq) / oldBar;
            TimeSignatureSegment copy = seg;
            copy.start = ppq;
            copy.signature = signature;
            copy.type = TimeSignatureSegment::kOrdinary;
            for (std::int32_t i = index + 1; i < list.getCount(); ++i)
                list[i].start += move;
            // Past the last start (the host's ordered map) the copy goes at the end without a search.
            if (index == last)
                (void)list.append(copy);
            else
                (void)TimeSignatureMap::insertSorted(list, copy);
        }
        // Only the bars from the changed segment on can change: an ordered map is read in linear time.
        TimeSignatureMap::updateBarsFrom(list, index);
    });
    signatureMap.swapLists(); // refused, the map kept, when the reset found no room
    if (skipped > 0)
        debugWarning("Time context: %d tempo or signature entries the arithmetic cannot use were skipped\n",
                     skipped);
    return kResultOk;
}

bool MediaTimeContext::getProperty(Variant& value, const char* name) const {
    const std::string_view n = name ? name : "";
    if (n == "sampleRate")
        value = Variant(data->sampleRate);
    else if (n == "nominalSampleRate")
        value = Variant(data->nominalSampleRate);
    else if (n == "tempoMap")
        value.setObjectShared(data->tempoMap.get());
    else if (n == "timeSignatureMap")
        value.setObjectShared(data->timeSignatureMap.get());
    else
        return false;
    return true;
}

bool MediaTimeContext::invokeMethod(Variant& returnValue, IMessage& message) {
    const std::string_view id = message.getID().str();
    const Variant& arg = message.getArg(0);
    const double x = arg.isNumeric() ? arg.asDouble() : 0.0;
    if (id == "secondsToPpq")
        returnValue = Variant(secondsToPpq(x));
    else if (id == "ppqToSeconds")
        returnValue = Variant(ppqToSeconds(x));
    else if (id == "getBarStart")
        returnValue = Variant(getBarStart(x));
    else if (id == "getTimeSignature")
        returnValue.adoptObject(newTimeSignatureAt(x));
    else
        return false;
    return true;
}

} // namespace tz
