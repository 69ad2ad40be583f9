// lyricsdump: reads lyric regions and a tempo envelope from a JSON document and prints the lyric lines as
// a display shows them (regions in start order, "-" where a word goes on, "_" per further note), then the
// tempo segments the envelope builds.
//
//   lyricsdump <document>
//
// The document: {"regions": [{"start": seconds, "offset": data time, "lyrics": {"events": [...]}}, ...],
// "tempo": {"events": [{"start": quarters, "value": 0..1}, ...]}}; the syllables and points are stored as
// the lists store them.

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/collections/ObjectList.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/archive/JsonArchive.h"
#include "music/model/events/Envelope.h"
#include "music/model/events/EventRegion.h"
#include "music/model/events/LyricsEvent.h"
#include "music/model/events/MusicEvents.h"
#include "music/model/maps/SongMaps.h"
#include "music/model/time/MediaTimeContext.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/files/FileSystem.h"

#include <cstdio>
#include <string>

namespace tz {
namespace {

std::string number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

/** The lyric lines in the order a display walks them. */
std::string printLyrics(Attributes& document, Archive& archive, IMediaTimeContext* context) {
    ObjectRef<ObjectList> regions = makeRef<ObjectList>();
    regions->setOwnsItems(true);
    const ObjectRef<Iterator> stored =
        adoptRef(Attributes::newQueueIterator(document, "regions", Attributes::typeInfo));
    while (stored && !stored->done()) {
        auto* entry = static_cast<Attributes*>(stored->next());
        if (!entry) continue;
        ObjectRef<LyricsEventList> list = makeRef<LyricsEventList>();
        Variant lyrics;
        if (entry->getAttribute(lyrics, "lyrics"))
            if (Attributes* inner = Attributes::cast(lyrics.asUnknown()))
                list->load(Storage(*inner, &archive));
        ObjectRef<TimeEventRegion> region = makeRef<TimeEventRegion>(context, list.get());
        Variant value;
        if (entry->getAttribute(value, "start") && value.isNumeric())
            region->startTime.setValue(value.asDouble());
        if (entry->getAttribute(value, "offset") && value.isNumeric()) region->offset = value.asDouble();
        regions->add(region.detach());
    }

    std::string out;
    std::string line;
    auto endLine = [&] {
        if (!line.empty()) out += line + "\n";
        line.clear();
    };
    LyricsEventIterator iterator(*regions, MediaTimeRange(context));
    std::int32_t regionNumber = 0;
    for (;;) {
        bool newRegion = false;
        LyricsEvent* syllable = iterator.next(newRegion);
        if (newRegion) endLine();
        if (!syllable) break;
        if (newRegion) {
            MediaTime start(context, kMediaTimeSeconds, 0);
            iterator.getCurrentRegion()->getStartTime(start);
            out += "[region " + std::to_string(++regionNumber) + " at " + number(start.getValue()) + " s]\n";
        }
        if (syllable->isFlagSet(LyricsEvent::kNewParagraph)) {
            endLine();
            out += "\n";
        } else if (syllable->isFlagSet(LyricsEvent::kNewLine)) {
            endLine();
        }
        String text;
        syllable->getDisplayText(text);
        if (!line.empty()) line += " ";
        line += text.toUTF8();
    }
    endLine();
    return out;
}

/** The segments a build of the stored envelope gives. */
std::string printTempo(Attributes& document, Archive& archive) {
    ObjectRef<TempoEnvelope> envelope = makeRef<TempoEnvelope>();
    Variant tempo;
    if (document.getAttribute(tempo, "tempo"))
        if (Attributes* inner = Attributes::cast(tempo.asUnknown()))
            envelope->load(Storage(*inner, &archive));
    TempoMap map;
    envelope->buildTempoMap(map, static_cast<IMediaTimeContext*>(nullptr));
    std::string out = "tempo segments:\n";
    for (const TempoSegment& s : map.getSegments())
        out += "  at " + number(s.start) + " quarters: " + number(60 / s.startTempo) + " bpm\n";
    return out;
}

} // namespace
} // namespace tz

int main(int argc, char** argv) {
    using namespace tz;
    if (argc != 2) {
        std::fprintf(stderr, "usage: lyricsdump <document>\n");
        return 2;
    }
    registerMediaTimeClasses();
    registerMusicEventClasses();
    ObjectRef<IStream> stream;
    stream.adopt(ZorvGetFileSystem().openStream(argv[1], IFileSystem::kModeRead));
    if (!stream) {
        std::fprintf(stderr, "lyricsdump: cannot open %s\n", argv[1]);
        return 1;
    }
    Attributes document;
    JsonArchive archive(*stream);
    archive.setClassFilter(&musicEventClasses());
    if (!archive.loadObject("lyrics", document)) {
        std::fprintf(stderr, "lyricsdump: %s is no JSON document\n", argv[1]);
        return 1;
    }
    ObjectRef<MediaTimeContext> context = makeRef<MediaTimeContext>();
    const std::string text = printLyrics(document, archive, context.get()) + printTempo(document, archive);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}
