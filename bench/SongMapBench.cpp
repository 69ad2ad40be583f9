// Lookups in the song maps: one million secondsToQuarters and findSegment calls on maps of 10,000
// segments, each timed in the same run against std::upper_bound over a vector of starts plus the same
// arithmetic (goal: at most 1.5 times the reference). Both sides answer the same pseudo-random times, in
// the same order, and add up their answers so that neither can be left out.
//
//   song_map_bench [--reps N]
#include "bench/BenchSupport.h" // the heap policy every benchmark shares
#include "music/model/maps/SongMaps.h"
#include "music/model/maps/TempoMap.h"
#include "music/model/maps/TimeSignatureMap.h"
#include "platform/base/ObjectRef.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tz {
namespace {

// Builds one tempo map and one time-signature map from fixed pseudo-random sequences, copies their
// segment starts into plain vectors, and times the maps' own lookups against a binary search over
// those vectors. The maps come first, then the reference data, then the query times, whose ranges
// depend on the finished lists. The tempo conversion is compared on a sample before timing starts.
// Each row then pairs a closure over a map with one over the vectors, and both walk the same query
// vector.
constexpr std::int32_t kSegments = 10000;
constexpr std::int32_t kLookups = 1000000;

/** xorshift64: the same sequence on every run. */
struct Random {
    // Must not become zero: shifts and XORs of zero give zero again, and next() would return 0
    // from then on.
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    double next() { // 0..1
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        // The shift keeps the top 53 bits, which a double holds exactly, and the factor is 2 to
        // the power -53, so the result can be 0 but stays below 1.
        return static_cast<double>(state >> 11) * (1.0 / 9007199254740992.0);
    }
};

/** A tempo map of kSegments segments, four quarters each, every third one a ramp. */
ObjectRef<TempoMap> makeTempoMap() {
    ObjectRef<TempoMap> map = makeRef<TempoMap>();
    Random random;
    map->beginEdit();
    TempoSegmentList& list = map->getEditList();
    list.clear();
    for (std::int32_t i = 0; i < kSegments; ++i) {
        TempoSegment s;
        s.start = 4.0 * i;
        // Tempo is in seconds per quarter, here from 0.3 up to 0.8. Each segment draws its own
        // start, so the tempo may jump at a boundary.
        s.startTempo = 0.3 + 0.5 * random.next();
        // Segments 2, 5, 8 and so on draw a second number for the ramp. The last index, 9999,
        // leaves remainder 0, so the map ends in a constant segment.
        s.endTempo = i % 3 == 2 ? 0.3 + 0.5 * random.next() : s.startTempo;
        s.curveType = s.endTempo != s.startTempo ? TempoSegment::kLinear : TempoSegment::kConstant;
        s.id = map->takeNextId();
        if (!list.append(s)) std::abort();
    }
    map->endEdit();
    return map;
}

/** A time-signature map of kSegments segments of 2 to 7 bars of x/4. */
ObjectRef<TimeSignatureMap> makeSignatureMap() {
    ObjectRef<TimeSignatureMap> map = makeRef<TimeSignatureMap>();
    Random random;
    TimeSignatureSegmentList& list = map->getSpareList();
    list.clear();
    double start = 0;
    for (std::int32_t i = 0; i < kSegments; ++i) {
        TimeSignatureSegment s;
        s.start = start;
        s.signature = {2 + i % 6, 4, 0, 0};
        if (!list.append(s)) std::abort();
        // The random part truncates to 0 to 5, which gives 2 to 7 whole bars, so the next
        // signature starts on a bar line.
        start += s.signature.barLength() * (2 + static_cast<std::int32_t>(random.next() * 6));
    }
    TimeSignatureMap::updateBars(list);
    if (!map->swapLists()) std::abort();
    return map;
}

/** The reference: the starts in a vector of their own, the segments beside them. */
struct TempoReference {
    // The vectors run in parallel: an index found in starts or startSeconds selects the same
    // segment in segments.
    std::vector<double> starts;
    std::vector<double> startSeconds;
    std::vector<TempoSegment> segments;

    explicit TempoReference(const TempoSegmentList& list) {
        for (const TempoSegment& s : list) {
            starts.push_back(s.start);
            startSeconds.push_back(s.startSeconds);
            segments.push_back(s);
        }
    }

    // Finds the last key not above value; keys must ascend. With keys 0, 4, 8, the value 4 gives
    // 1, 3.9 gives 0 and 100 gives 2. A value below the first key also gives 0.
    std::size_t indexOf(const std::vector<double>& keys, double value) const {
        const auto it = std::upper_bound(keys.begin(), keys.end(), value);
        return it == keys.begin() ? 0 : static_cast<std::size_t>(it - keys.begin() - 1);
    }

    double secondsToQuarters(double x) const {
        if (x < 0) return x / segments[0].startTempo;
        const TempoSegment& s = segments[indexOf(startSeconds, x)];
        // Equal tempos must leave here whatever the curve type, since k would be 0 and the last
        // line divides by it.
        if (s.curveType == TempoSegment::kConstant || s.startTempo == s.endTempo)
            return s.start + (x - s.startSeconds) / s.startTempo;
        // On a ramp the seconds per quarter grow linearly with position, so q quarters take c*q +
        // k*q*q/2 seconds, and the return solves that for q. From 0.4 to 0.6 over 4 quarters, k is
        // 0.05; after 2 seconds the root is 0.6, and (0.6 - 0.4) / 0.05 gives 4 quarters.
        const double k = (s.endTempo - s.startTempo) / (s.end - s.start);
        const double c = s.startTempo;
        return s.start + (std::sqrt(c * c + 2 * k * (x - s.startSeconds)) - c) / k;
    }
};

std::vector<double> queries(double range) {
    Random random;
    // Moves the queries off the sequence that built the maps. Each call restarts from this same
    // state, so the query sets hold the same fractions, scaled to different ranges.
    random.state ^= 0x5DEECE66Dull;
    std::vector<double> values(kLookups);
    for (double& v : values)
        v = random.next() * range;
    return values;
}

int run(int argc, char** argv) {
    int reps = 9;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--reps") == 0) reps = std::max(1, std::atoi(argv[i + 1]));
    registerSongMapClasses();

    const ObjectRef<TempoMap> tempo = makeTempoMap();
    const ObjectRef<TimeSignatureMap> signatures = makeSignatureMap();
    const TempoSegmentList& tempoList = tempo->getSegments();
    const TimeSignatureSegmentList& signatureList = signatures->getSegments();
    const TempoReference reference(tempoList);
    std::vector<double> signatureStarts;
    for (const TimeSignatureSegment& s : signatureList)
        signatureStarts.push_back(s.start);

    // The factor 1.01 on the ranges below sends about one query in a hundred into or past the last
    // segment. None is negative.
    const double lastSeconds = tempoList[kSegments - 1].startSeconds;
    const std::vector<double> seconds = queries(lastSeconds * 1.01);
    const std::vector<double> quarters = queries(4.0 * kSegments * 1.01);
    const std::vector<double> positions = queries(signatureList[kSegments - 1].start * 1.01);

    // The two sides must agree before they are timed.
    for (std::size_t i = 0; i < 1000; ++i)
        if (std::abs(tempo->secondsToQuarters(seconds[i]) - reference.secondsToQuarters(seconds[i])) > 1e-9) {
            // The sample is the first 1000 query times, and the tolerance of 1e-9 quarters leaves
            // room for rounding.
            std::fprintf(stderr, "secondsToQuarters differs at %f\n", seconds[i]);
            return 1;
        }

    double sink = 0;
    std::vector<bench::PairedRow> rows;
    rows.push_back({"secondsToQuarters / upper_bound + arithmetic",
                    [&] {
                        // Summing in a local keeps writes to the captured sink out of the loop; it
                        // is updated once per pass.
                        double sum = 0;
                        for (const double x : seconds)
                            sum += tempo->secondsToQuarters(x);
                        sink += sum;
                    },
                    [&] {
                        double sum = 0;
                        for (const double x : seconds)
                            sum += reference.secondsToQuarters(x);
                        sink += sum;
                    }});
    rows.push_back({"tempo findSegment / upper_bound",
                    [&] {
                        double sum = 0;
                        for (const double t : quarters)
                            sum += TempoMap::findSegment(tempoList, t)->startTempo;
                        sink += sum;
                    },
                    [&] {
                        double sum = 0;
                        for (const double t : quarters)
                            sum += reference.segments[reference.indexOf(reference.starts, t)].startTempo;
                        sink += sum;
                    }});
    rows.push_back({"signature findSegment / upper_bound",
                    [&] {
                        std::int64_t sum = 0;
                        for (const double t : positions)
                            sum += TimeSignatureMap::findSegment(signatureList, t)->startBar;
                        sink += static_cast<double>(sum);
                    },
                    [&] {
                        std::int64_t sum = 0;
                        for (const double t : positions) {
                            // The same search rule as TempoReference::indexOf, on the signature
                            // starts. startBar is then read from the map's own list, so the two
                            // sides differ only in how they find the index.
                            const auto it =
                                std::upper_bound(signatureStarts.begin(), signatureStarts.end(), t);
                            const std::size_t index =
                                it == signatureStarts.begin()
                                    ? 0
                                    : static_cast<std::size_t>(it - signatureStarts.begin() - 1);
                            sum += signatureList[static_cast<std::int32_t>(index)].startBar;
                        }
                        sink += static_cast<double>(sum);
                    }});
    // Must run before the rows are printed, and while the locals captured by reference are still
    // alive.
    bench::runInterleaved(rows, reps);
    std::printf("%d lookups per row on maps of %d segments; goal: ratio at most 1.5\n", kLookups, kSegments);
    bench::printPairedRows(rows, 46);
    benchmark::DoNotOptimize(sink);
    return 0;
}

} // namespace
} // namespace tz

int main(int argc, char** argv) { return tz::run(argc, argv); }
