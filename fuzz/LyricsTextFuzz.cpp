// Fuzz target: the lyrics text a lyrics display reads. The input is the host's event-data block of lyric
// entries: the client's data model applies it (joining the syllables of a word that goes on) and rebuilds its
// lyric region, and every syllable is then walked as a display walks them and its display text asked.
#include "app/show/DAWDataModel.h"
#include "app/show/DAWLyricsregionList.h"
#include "app/show/TimeEntry.h"
#include "app/show/TransportTimeState.h"
#include "fuzz/FuzzSupport.h"
#include "music/model/events/LyricsEvent.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/threads/SignalHandler.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tz;
    fuzz::silenceDebugOutput();
    auto state = makeRef<TransportTimeState>(nullptr);
    auto model = makeRef<DAWDataModel>();
    const ObjectRef<SongTimeSource> source = makeRef<SongTimeSource>(*state, *model);
    model->setSource(source.get());
    const std::vector<std::uint8_t> record =
        EventListRecord{EventListRecord::kReplace, size ? data : nullptr, static_cast<std::uint32_t>(size)}
            .write();
    model->handleEventListPacket(record.data(), record.size());
    ZorvGetSignalHandler().pump();
    DAWLyricsregionList* regions = source->getLyricsRegions();
    if (!regions) return 0;
    LyricsEventIterator iterator(regions->asUnknown(), MediaTimeRange());
    bool newRegion = false;
    String text;
    std::int32_t syllables = 0;
    while (LyricsEvent* syllable = iterator.next(newRegion)) {
        syllable->getText(text);
        // Each syllable ends at least one entry.
        if (++syllables > TimeEntryList::kMaxEntries) std::abort();
    }
    ZorvGetSignalHandler().pump();
    return 0;
}
