// The time context's hot paths, each timed in the same run against the same arithmetic written with
// std::snprintf and std::upper_bound: formatTime in mode 0 (100,000 positions per format; goal at most 2
// times the reference), splitMusicalPosition on a map of 100 signature segments (goal at most 2 times) and
// convert seconds <-> musical on a map of 1,000 tempo segments (goal at most 1.5 times). Both sides answer
// the same pseudo-random times in the same order and fold their answers in, so neither can be left out.
//
//   media_time_bench [--reps N]
#include "bench/BenchSupport.h" // the heap policy every benchmark shares
#include "music/model/maps/SongMaps.h"
#include "music/model/time/MediaTimeContext.h"
#include "platform/base/ObjectRef.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace tz {
namespace {

// Every query vector has this many entries, and the convert rows walk two such vectors with a
// single index, so the lengths must stay equal.
constexpr std::int32_t kPositions = 100000;
constexpr std::int32_t kSignatureSegments = 100;
constexpr std::int32_t kTempoSegments = 1000;

// An xorshift generator with a fixed seed, so every run sees the same numbers. The state must
// never become zero: shifts and xors of zero give zero again, and the sequence would stick there.
struct Random {
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    double next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        // The shift keeps the top 53 bits, as many as a double's mantissa holds, and the factor is
        // 2 to the power of -53. The result is therefore exact and lies in [0, 1), never 1 itself.
        return static_cast<double>(state >> 11) * (1.0 / 9007199254740992.0);
    }
};

// Each call starts a fresh generator, so all query vectors hold the same fractions, scaled to
// their own limit. The values come unsorted, which keeps successive searches from landing in
// neighbouring segments.
std::vector<double> queries(double limit) {
    Random random;
    std::vector<double> out(kPositions);
    for (double& x : out)
        x = random.next() * limit;
    return out;
}

/** Tempo segments of four quarters each, every third a ramp; signature segments of 2 to 7 bars of x/4 or x/8.
 */
void fillMaps(MediaTimeContext& context) {
    Random random;
    TempoMap& tempo = *context.getData().tempoMap;
    // The tempo list is changed only between beginEdit and endEdit. The loop leaves end and
    // startSeconds of the segments unset, yet Reference reads both, so it may only be built after
    // endEdit.
    tempo.beginEdit();
    TempoSegmentList& tempi = tempo.getEditList();
    tempi.clear();
    for (std::int32_t i = 0; i < kTempoSegments; ++i) {
        TempoSegment s;
        s.start = 4.0 * i;
        // Tempo is in seconds per quarter, as toSeconds multiplies it by quarters. The range 0.3
        // to 0.8 thus means 200 down to 75 quarters a minute, and it stays clear of zero, by which
        // toQuarters would divide.
        s.startTempo = 0.3 + 0.5 * random.next();
        // Segments 2, 5, 8 and so on draw a second tempo and become ramps; the others end at the
        // tempo they start with. The extra draw also shifts the random sequence for the segments
        // that follow.
        s.endTempo = i % 3 == 2 ? 0.3 + 0.5 * random.next() : s.startTempo;
        s.curveType = s.endTempo != s.startTempo ? TempoSegment::kLinear : TempoSegment::kConstant;
        s.id = tempo.takeNextId();
        // A segment that could not be added would leave a smaller map, and the timings would then
        // belong to a different size than the one printed.
        if (!tempi.append(s)) std::abort();
    }
    tempo.endEdit();
    TimeSignatureMap& signatures = *context.getData().timeSignatureMap;
    signatures.beginEdit();
    TimeSignatureSegmentList& list = signatures.getSpareList();
    list.clear();
    double start = 0;
    for (std::int32_t i = 0; i < kSignatureSegments; ++i) {
        TimeSignatureSegment s;
        s.start = start;
        // The numerator and denominator run through 2/4, 3/8, 4/4, 5/8, 6/4 and 7/8, then start
        // again.
        s.signature = {2 + i % 6, i % 2 ? 8 : 4, 0, 0};
        if (!list.append(s)) std::abort();
        // A segment lasts as many whole bars as its numerator, for example two bars of 2/4 and
        // then three of 3/8. The next one therefore starts exactly on a bar line.
        start += s.signature.barLength() * (2 + i % 6);
    }
    // The loop does not set startBar, which split adds to its bar count, so the bars are worked
    // out here, before swapLists puts the filled list into use.
    TimeSignatureMap::updateBars(list);
    signatures.swapLists();
}

/** The reference: the same model over plain vectors, searched with std::upper_bound. */
struct Reference {
    // Plain copies of the segment starts, in the same order as the lists below, so that an index
    // found here is valid there.
    std::vector<double> starts, startSeconds, signatureStarts;
    const TempoSegmentList& tempi;
    const TimeSignatureSegmentList& signatures;
    double frameRate;
    double sampleRate;

    // Binds to the context's own segment lists and copies only their start values. The context
    // must outlive this object, and editing its maps afterwards would leave the copies out of step
    // with the lists.
    Reference(MediaTimeContext& context)
        : tempi(context.getData().tempoMap->getSegments()),
          signatures(context.getData().timeSignatureMap->getSegments()), frameRate(context.getFrameRate()),
          sampleRate(context.getSampleRate()) {
        for (const TempoSegment& s : tempi) {
            starts.push_back(s.start);
            startSeconds.push_back(s.startSeconds);
        }
        for (const TimeSignatureSegment& s : signatures)
            signatureStarts.push_back(s.start);
    }
    // Finds the last entry that is not above x. With starts 0, 4 and 8, x = 4 makes upper_bound
    // point at 8, and one step back gives index 1; x = 3.9 gives 0. An x before the first entry
    // also gives 0.
    static std::size_t indexOf(const std::vector<double>& v, double x) {
        const auto it = std::upper_bound(v.begin(), v.end(), x);
        return it == v.begin() ? 0 : static_cast<std::size_t>(it - v.begin() - 1);
    }
    double toSeconds(double q) const {
        // Before the start of the map the first tempo is extended backwards, which gives negative
        // seconds.
        if (q < 0) return tempi[0].startTempo * q;
        const TempoSegment& s = tempi[static_cast<std::int32_t>(indexOf(starts, q))];
        const double d = q - s.start;
        // On a ramp the seconds are the area under a straight line: k * d * d / 2 + startTempo *
        // d, with k the slope per quarter. From 0.4 to 0.6 over 4 quarters k is 0.05, so d = 2
        // gives 0.5 * 2 * (0.1 + 0.8) = 0.9 seconds.
        if (s.curveType == TempoSegment::kLinear && s.startTempo != s.endTempo)
            return 0.5 * d * ((s.endTempo - s.startTempo) / (s.end - s.start) * d + 2 * s.startTempo) +
                   s.startSeconds;
        return s.startTempo * d + s.startSeconds;
    }
    double toQuarters(double t) const {
        if (t < 0) return t / tempi[0].startTempo;
        const TempoSegment& s = tempi[static_cast<std::int32_t>(indexOf(startSeconds, t))];
        // Flat segments must leave here, because their slope is 0 and the formula below divides by
        // it.
        if (s.curveType == TempoSegment::kConstant || s.startTempo == s.endTempo)
            return s.start + (t - s.startSeconds) / s.startTempo;
        // Solves the ramp formula of toSeconds for the distance. With the same ramp and 0.9
        // seconds, the root of 0.16 + 2 * 0.05 * 0.9 is 0.5, and (0.5 - 0.4) / 0.05 gives back 2
        // quarters.
        const double k = (s.endTempo - s.startTempo) / (s.end - s.start);
        return s.start +
               (std::sqrt(s.startTempo * s.startTempo + 2 * k * (t - s.startSeconds)) - s.startTempo) / k;
    }
    MusicalTimeFields split(double p) const {
        const TimeSignatureSegment& seg = signatures[static_cast<std::int32_t>(indexOf(signatureStarts, p))];
        // Counts in units of 1/120 quarter, 480 to a whole note: a beat is 120 units in x/4 and 60
        // in x/8, and f is the length of a bar.
        const std::int64_t e = 480 / seg.signature.denominator;
        const std::int64_t f = seg.signature.numerator * e;
        const double d = (p - seg.start) * 120;
        // Rounds to a hundred-millionth of a unit before the floor. Otherwise a position on a bar
        // line that computes as 239.999999999 instead of 240 would land in the bar before.
        const double h = std::floor(d * 1e8 + 0.5) * 1e-8;
        const double whole = std::floor(h);
        const auto i = static_cast<std::int64_t>(whole);
        // Peels off bars, beats and sixteenths of 30 units, each from the remainder of the last.
        // In 2/4, 396 units are 1 bar of 240, 1 beat of 120 and 1 sixteenth, with 6 units left,
        // which make 20 ticks.
        const std::int64_t bars = i / f, r = i - bars * f, beat = r / e, r2 = r - beat * e, six = r2 / 30;
        const double tick =
            std::round((static_cast<double>(r2 - 30 * six) + (h - whole)) * 3.3333333333333335);
        // The fields count from 1, except the tick. Rounding can bring the tick to 100, as 29.9
        // units do, so it is held at 99 rather than carried into the next sixteenth.
        return {static_cast<std::int32_t>(seg.startBar + bars + 1), static_cast<std::int32_t>(beat + 1),
                static_cast<std::int32_t>(six + 1), tick > 99 ? 99 : static_cast<std::int32_t>(tick)};
    }
    std::size_t format(char* buffer, std::int32_t fmt, double v) const {
        switch (fmt) {
        case kMediaTimeSeconds: {
            // Rounding to whole milliseconds comes before the split into fields, so a carry
            // reaches all of them: 59.9996 seconds print as 00:01:00.000, never with 60 in the
            // seconds field.
            auto ms = static_cast<long long>(std::llround(v * 1000));
            return static_cast<std::size_t>(std::snprintf(buffer, 64, "%02lld:%02lld:%02lld.%03lld",
                                                          ms / 3600000, ms % 3600000 / 60000,
                                                          ms % 60000 / 1000, ms % 1000));
        }
        case kMediaTimeSamples:
            return static_cast<std::size_t>(std::snprintf(buffer, 64, "%010lld", std::llround(v)));
        case kMediaTimeMusical: {
            const MusicalTimeFields f = split(v);
            return static_cast<std::size_t>(
                std::snprintf(buffer, 64, "%04d.%02d.%02d.%02d", f.bar, f.beat, f.sixteenth, f.tick));
        }
        default: {
            // The small addition lifts a value just under a whole frame, such as 24.999995, to 25
            // before the fraction is cut off.
            const auto n = static_cast<long long>(v + 0.00001);
            // Frames are counted against the rate rounded to a whole number, so a rate of 29.97
            // would count 30 frames to the second.
            const long long r = std::llround(frameRate), s = n / r;
            return static_cast<std::size_t>(std::snprintf(buffer, 64, "%02lld:%02lld:%02lld:%02lld", s / 3600,
                                                          s / 60 % 60, s % 60, n % r));
        }
        }
    }
};

int run(int argc, char** argv) {
    int reps = 9;
    // An option in last place without a value is ignored, and a value that is no number becomes 0
    // and is raised to 1.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--reps") == 0) reps = std::max(1, std::atoi(argv[i + 1]));
    registerSongMapClasses();
    auto context = makeRef<MediaTimeContext>();
    // The maps must be filled before Reference copies their starts and before the query limits
    // below are taken from them.
    fillMaps(*context);
    const Reference reference(*context);
    const double lastQuarter = 4.0 * kTempoSegments;
    const double lastSecond = context->ppqToSeconds(lastQuarter);
    const std::vector<double> quarters = queries(lastQuarter);
    const std::vector<double> seconds = queries(lastSecond);
    // The factor lets queries reach the last signature segment: random fractions stay below 1, so
    // without it none would pass that segment's start.
    const std::vector<double> positions = queries(reference.signatureStarts.back() * 1.01);
    // Indexed by format number, like the values made from it: 99 hours in seconds, 50 hours of
    // samples at 44,100 a second, the whole tempo map in quarters, and 99 hours of frames at 25 a
    // second.
    const double limits[4] = {3600.0 * 99, 44100.0 * 3600 * 50, lastQuarter, 25.0 * 3600 * 99};
    std::vector<std::vector<double>> values;
    for (const double limit : limits)
        values.push_back(queries(limit));

    // Both sides must agree before they are timed.
    char buffer[64];
    for (std::int32_t fmt = 0; fmt < 4; ++fmt)
        for (std::size_t i = 0; i < 1000; ++i) {
            // The texts must match character for character on the first 1,000 values of each
            // format. A mismatch ends the program with 1, since a ratio between different answers
            // would mean nothing.
            const std::string ours =
                context->formatText(MediaTime(context.get(), fmt, values[fmt][i]), 0, false);
            const std::size_t n = reference.format(buffer, fmt, values[fmt][i]);
            if (ours != std::string(buffer, n)) {
                std::fprintf(stderr, "format %d differs at %f: %s / %s\n", fmt, values[fmt][i], ours.c_str(),
                             buffer);
                return 1;
            }
        }
    for (std::size_t i = 0; i < 1000; ++i) {
        MusicalTimeFields ours;
        context->splitMusicalPosition(ours, MediaTime(context.get(), kMediaTimeMusical, positions[i]));
        if (!(ours == reference.split(positions[i]))) {
            std::fprintf(stderr, "split differs at %f\n", positions[i]);
            return 1;
        }
        // Conversions are compared with a tolerance, because the same formula evaluated in another
        // order can differ in the last bits; the split above yields whole numbers and must match
        // exactly.
        if (std::abs(context->convert(kMediaTimeSeconds, kMediaTimeMusical, seconds[i]) -
                     reference.toQuarters(seconds[i])) > 1e-9 ||
            std::abs(context->convert(kMediaTimeMusical, kMediaTimeSeconds, quarters[i]) -
                     reference.toSeconds(quarters[i])) > 1e-9) {
            std::fprintf(stderr, "convert differs at %f / %f\n", seconds[i], quarters[i]);
            return 1;
        }
    }

    // All timed lambdas add their results here, and the DoNotOptimize at the end keeps the sum,
    // and so the work behind it, from being dropped.
    double sink = 0;
    std::vector<bench::PairedRow> rows;
    rows.push_back({"formatTime mode 0 / snprintf",
                    [&] {
                        std::size_t sum = 0;
                        for (std::int32_t fmt = 0; fmt < 4; ++fmt)
                            for (const double v : values[fmt])
                                sum += context->formatText(MediaTime(context.get(), fmt, v), 0, false).size();
                        sink += static_cast<double>(sum);
                    },
                    [&] {
                        std::size_t sum = 0;
                        char text[64];
                        for (std::int32_t fmt = 0; fmt < 4; ++fmt)
                            for (const double v : values[fmt]) {
                                const std::size_t n = reference.format(text, fmt, v);
                                // Builds a string from the buffer so that the reference, too, pays
                                // for a string object per value.
                                sum += std::string(text, n).size();
                            }
                        sink += static_cast<double>(sum);
                    }});
    rows.push_back({"splitMusicalPosition / upper_bound",
                    [&] {
                        std::int64_t sum = 0;
                        MusicalTimeFields f;
                        for (const double p : positions) {
                            context->splitMusicalPosition(f, MediaTime(context.get(), kMediaTimeMusical, p));
                            // The tick comes last in the chain of remainders, so using it keeps
                            // the whole calculation needed.
                            sum += f.bar + f.tick;
                        }
                        sink += static_cast<double>(sum);
                    },
                    [&] {
                        std::int64_t sum = 0;
                        for (const double p : positions) {
                            const MusicalTimeFields f = reference.split(p);
                            sum += f.bar + f.tick;
                        }
                        sink += static_cast<double>(sum);
                    }});
    rows.push_back({"convert seconds <-> musical / upper_bound",
                    [&] {
                        double sum = 0;
                        // One pass makes 200,000 conversions, one in each direction per index.
                        for (std::size_t i = 0; i < seconds.size(); ++i)
                            sum += context->convert(kMediaTimeSeconds, kMediaTimeMusical, seconds[i]) +
                                   context->convert(kMediaTimeMusical, kMediaTimeSeconds, quarters[i]);
                        sink += sum;
                    },
                    [&] {
                        double sum = 0;
                        for (std::size_t i = 0; i < seconds.size(); ++i)
                            sum += reference.toQuarters(seconds[i]) + reference.toSeconds(quarters[i]);
                        sink += sum;
                    }});
    // The lambdas hold references to the local variables above, so they have to run before this
    // function returns.
    bench::runInterleaved(rows, reps);
    std::printf("%d positions per format and row; %d signature and %d tempo segments; goals: text and split "
                "at most 2, conversion at most 1.5\n",
                kPositions, kSignatureSegments, kTempoSegments);
    bench::printPairedRows(rows, 46);
    benchmark::DoNotOptimize(sink);
    return 0;
}

} // namespace
} // namespace tz

int main(int argc, char** argv) { return tz::run(argc, argv); }
