// A host's "UpdateTimeContext" is imported again on every change of its song, on the main thread. Timed here:
// importing a message of 10,000 bar-aligned signature changes (the exchange limit) into a context that holds
// that map already (the repeated import a user's edits cause), against the named floor of building the same
// map from an empty one (the message's entries read as the import reads them, appended to the map's emptied
// list and their bars counted once); goal at most 2 times the floor. A second row sets the same import beside
// the first import into a new context. Every side ends with the same segments, checked before anything is
// timed.
//
//   time_context_import_bench [--reps N]
#include "bench/BenchSupport.h" // the heap policy every benchmark shares
#include "foundation/objects/attributes/AttributeQueue.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Variant.h"
#include "music/model/maps/SongMaps.h"
#include "music/model/time/MediaTimeContext.h"
#include "platform/base/ObjectRef.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tz {
namespace {

constexpr std::int32_t kEntries = MediaTimeContext::kMaxExchangeEntries;

struct Change {
    double ppq;
    std::int32_t numerator;
    std::int32_t denominator;
};

/** Changes on bar lines: 2 to 5 bars of x/4 or x/8 each. */
std::vector<Change> changes() {
    std::vector<Change> out;
    double start = 0;
    for (std::int32_t i = 0; i < kEntries; ++i) {
        const Change change{start, 2 + i % 6, i % 3 ? 4 : 8};
        out.push_back(change);
        start += 4.0 / change.denominator * change.numerator * (2 + i % 4);
    }
    return out;
}

/** The message as the host client hands it to the context. */
ObjectRef<Attributes> message(const std::vector<Change>& all) {
    auto queue = makeRef<AttributeQueue>();
    for (const Change& change : all) {
        auto entry = makeRef<Attributes>();
        Attributes::setFloatValue(*entry, "ppq", change.ppq);
        Attributes::setInt64Value(*entry, "num", change.numerator);
        Attributes::setInt64Value(*entry, "denom", change.denominator);
        Variant value;
        value.setObjectShared(entry.get());
        queue->addValue(value);
    }
    auto list = makeRef<Attributes>();
    Variant value;
    value.setObjectShared(queue.get());
    list->setAttribute("timeSignatureMap", value);
    return list;
}

/** The floor: the message's entries read as the import reads them (each attribute set's "ppq", "num" and
    "denom" as values), appended to an emptied list as segments, bars counted once, put in place. */
void build(TimeSignatureMap& map, const Attributes& message) {
    TimeSignatureSegmentList& list = map.getSpareList();
    list.clear();
    Variant queued;
    if (!message.getAttribute(queued, "timeSignatureMap")) std::abort();
    auto* queue = unknown_cast<AttributeQueue>(queued.asUnknown());
    if (!queue) std::abort();
    for (std::int32_t i = 0; i < queue->count(); ++i) {
        Object* item = queue->at(i);
        if (item && item->canCast(Attribute::typeInfo))
            item = Object::castFrom(static_cast<Attribute*>(item)->getValue().asObject());
        auto* entry = item && item->canCast(Attributes::typeInfo) ? static_cast<Attributes*>(item) : nullptr;
        if (!entry) std::abort();
        Variant ppq, numerator, denominator;
        if (!entry->getAttribute(ppq, "ppq") || !entry->getAttribute(numerator, "num") ||
            !entry->getAttribute(denominator, "denom"))
            std::abort();
        TimeSignatureSegment segment;
        segment.start = ppq.asDouble();
        segment.signature = {numerator.asInt(), denominator.asInt(), 0, 0};
        if (!list.append(segment)) std::abort();
    }
    TimeSignatureMap::updateBars(list);
    if (!map.swapLists()) std::abort();
}

bool sameSegments(const TimeSignatureSegmentList& a, const TimeSignatureSegmentList& b) {
    if (a.getCount() != b.getCount()) return false;
    for (std::int32_t i = 0; i < a.getCount(); ++i)
        if (a[i].start != b[i].start || a[i].end != b[i].end || a[i].startBar != b[i].startBar ||
            a[i].endBar != b[i].endBar || !(a[i].signature == b[i].signature) || a[i].type != b[i].type)
            return false;
    return true;
}

int run(int argc, char** argv) {
    int reps = 9;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--reps") == 0) reps = std::max(1, std::atoi(argv[i + 1]));
    registerSongMapClasses();
    const std::vector<Change> all = changes();
    const ObjectRef<Attributes> list = message(all);
    auto imported = makeRef<MediaTimeContext>();
    auto built = makeRef<MediaTimeContext>();
    if (imported->importTimeContext(list.get()) != kResultOk) return 1;
    build(*built->getData().timeSignatureMap, *list);
    const auto& importedSegments = imported->getData().timeSignatureMap->getSegments();
    const auto& builtSegments = built->getData().timeSignatureMap->getSegments();
    if (importedSegments.getCount() != kEntries || !sameSegments(importedSegments, builtSegments)) {
        std::fprintf(stderr, "the import and the built map differ\n");
        return 1;
    }
    ObjectRef<MediaTimeContext> fresh;
    std::vector<bench::PairedRow> rows;
    rows.push_back({"import again / build from empty",
                    [&] {
                        if (imported->importTimeContext(list.get()) != kResultOk) std::abort();
                    },
                    [&] { build(*built->getData().timeSignatureMap, *list); }});
    rows.push_back({"import again / import into a new context",
                    [&] {
                        if (imported->importTimeContext(list.get()) != kResultOk) std::abort();
                    },
                    [&] {
                        fresh = makeRef<MediaTimeContext>();
                        if (fresh->importTimeContext(list.get()) != kResultOk) std::abort();
                    }});
    bench::runInterleaved(rows, reps);
    if (!sameSegments(importedSegments, builtSegments) ||
        !sameSegments(fresh->getData().timeSignatureMap->getSegments(), builtSegments)) {
        std::fprintf(stderr, "a repeated import changed the map\n");
        return 1;
    }
    std::printf("%d bar-aligned signature changes per import; goal: import again at most 2 times the build\n",
                kEntries);
    bench::printPairedRows(rows, 44);
    return 0;
}

} // namespace
} // namespace tz

int main(int argc, char** argv) { return tz::run(argc, argv); }
