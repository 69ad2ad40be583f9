// songmap: prints a stored song-map document (a "SongMaps" record holding "timeSignatureMap", "tempoMap",
// "keySignatureMap" and "timeZoneMap") segment by segment, with bars, seconds and key names, then the
// zones. A missing map prints as a new one.
//
//   songmap <document>

#include "audio/displays/formats/FormatText.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/archive/XmlArchive.h"
#include "music/model/maps/KeySignature.h"
#include "music/model/maps/KeySignatureMap.h"
#include "music/model/maps/SongMaps.h"
#include "music/model/maps/TempoMap.h"
#include "music/model/maps/TimeSignatureMap.h"
#include "music/model/maps/TimeZoneMap.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/files/FileSystem.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace tz {
namespace {

/** The map stored under key, or a new one when the document has none. */
template <class Map>
ObjectRef<Map> mapOf(Attributes& document, const char* key) {
    Variant value;
    if (document.getAttribute(value, key))
        if (Map* map = unknown_cast<Map>(value.asUnknown())) return ObjectRef<Map>(map);
    return makeRef<Map>();
}

/** The 1-based bar holding a musical time. */
std::int64_t barOf(const TimeSignatureMap& signatures, double quarters) {
    const TimeSignatureSegment* s = TimeSignatureMap::findSegment(signatures.getSegments(), quarters);
    if (!s) return 1;
    return s->startBar +
           static_cast<std::int64_t>(std::floor((quarters - s->start) / s->signature.barLength())) + 1;
}

void appendPosition(std::string& out, const TimeSignatureMap& signatures, const TempoMap& tempo,
                    double quarters) {
    out += "at ";
    formattext::appendFixed(out, quarters, 3);
    out += " q, bar ";
    formattext::appendInt(out, barOf(signatures, quarters));
    out += ", ";
    formattext::appendFixed(out, tempo.quartersToSeconds(quarters), 3);
    out += " s";
}

void appendBpm(std::string& out, double secondsPerQuarter) {
    formattext::appendFixed(out, secondsPerQuarter > 0 ? 60 / secondsPerQuarter : 0, 2);
    out += " bpm";
}

std::string print(Attributes& document) {
    const ObjectRef<TimeSignatureMap> signatures = mapOf<TimeSignatureMap>(document, "timeSignatureMap");
    const ObjectRef<TempoMap> tempo = mapOf<TempoMap>(document, "tempoMap");
    const ObjectRef<KeySignatureMap> keys = mapOf<KeySignatureMap>(document, "keySignatureMap");
    const ObjectRef<TimeZoneMap> zones = mapOf<TimeZoneMap>(document, "timeZoneMap");
    std::string out;

    out += "Time signatures\n";
    std::int32_t number = 0;
    for (const TimeSignatureSegment& s : signatures->getSegments()) {
        out += "  ";
        formattext::appendInt(out, ++number);
        out += ". bars ";
        formattext::appendInt(out, static_cast<std::int64_t>(s.startBar) + 1);
        out += s.endBar == kOpenEndBar ? " on" : " to ";
        if (s.endBar != kOpenEndBar) formattext::appendInt(out, s.endBar);
        out += ", ";
        appendPosition(out, *signatures, *tempo, s.start);
        out += ": ";
        formattext::appendInt(out, s.signature.numerator);
        out += '/';
        formattext::appendInt(out, s.signature.denominator);
        std::int32_t beatNum = 0, beatDen = 0;
        s.signature.getBeat(beatNum, beatDen);
        out += ", beat ";
        formattext::appendInt(out, beatNum);
        out += '/';
        formattext::appendInt(out, beatDen);
        if (s.type == TimeSignatureSegment::kAnchored) out += ", anchored";
        out += '\n';
    }

    out += "Tempo\n";
    number = 0;
    for (const TempoSegment& s : tempo->getSegments()) {
        out += "  ";
        formattext::appendInt(out, ++number);
        out += ". ";
        appendPosition(out, *signatures, *tempo, s.start);
        out += ": ";
        appendBpm(out, s.startTempo);
        if (s.curveType == TempoSegment::kLinear) {
            out += " to ";
            appendBpm(out, s.endTempo);
        }
        if (s.hasFixedStart()) out += ", fixed start";
        out += '\n';
    }

    out += "Keys\n";
    for (std::int32_t i = 0; i < keys->countSegments(); ++i) {
        const KeySignatureSegment& s = keys->segmentAt(i);
        out += "  ";
        formattext::appendInt(out, i + 1);
        out += ". ";
        appendPosition(out, *signatures, *tempo, s.start);
        out += ": ";
        String name;
        KeySignature(s.key).getName(name, false, false);
        out += name.toUTF8();
        if (s.anchor) out += ", anchored";
        out += '\n';
    }

    out += "Zones\n";
    for (std::int32_t i = 0; i < zones->countZones(); ++i) {
        const TimeZoneEntry& z = zones->zoneAt(i);
        out += "  ";
        formattext::appendInt(out, i + 1);
        out += ". \"";
        out += z.name.toUTF8();
        out += "\": ";
        formattext::appendFixed(out, z.start, 3);
        out += " s to ";
        formattext::appendFixed(out, z.end, 3);
        out += " s, limit ";
        formattext::appendFixed(out, z.start + kTimeZoneLength, 3);
        out += " s, ";
        formattext::appendFixed(out, tempo->secondsToQuarters(z.start), 3);
        out += " q\n";
    }
    return out;
}

} // namespace
} // namespace tz

int main(int argc, char** argv) {
    using namespace tz;
    if (argc != 2) {
        std::fprintf(stderr, "usage: songmap <document>\n");
        return 2;
    }
    registerSongMapClasses();
    ObjectRef<IStream> stream;
    stream.adopt(ZorvGetFileSystem().openStream(argv[1], IFileSystem::kModeRead));
    if (!stream) {
        std::fprintf(stderr, "songmap: cannot open %s\n", argv[1]);
        return 1;
    }
    Attributes document;
    XmlArchive archive(*stream);
    archive.setClassFilter(&songMapClasses());
    if (!archive.loadObject("SongMaps", document)) {
        std::fprintf(stderr, "songmap: %s is no song-map document\n", argv[1]);
        return 1;
    }
    const std::string text = print(document);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}
