// Costs of the level meters, each timed in the same run against a plain floor: 512 strips given two
// levels each with setLevel and one flushChanges per strip, against plain float writes with one callback
// per strip (goal: at most 3x).
#include "audio/displays/curves/DisplayCurves.h"
#include "audio/displays/meters/MeterDisplayModel.h"
#include "bench/BenchSupport.h" // the heap policy every benchmark shares
#include "platform/base/ObjectRef.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace tz;

namespace {

constexpr int kStrips = 512;
constexpr int kChannels = 2;

struct CountingListener final : IMeterListener {
    std::int64_t calls = 0;
    void meterModelChanged(std::int32_t) override { ++calls; }
    virtual ~CountingListener() = default;
};

/** The floor: what the meter values would cost as plain floats with one callback per strip. */
struct PlainStrip {
    float values[kChannels] = {};
    void (*changed)(std::int64_t&) = nullptr;
};

void countCall(std::int64_t& calls) { ++calls; }

/** A level for strip s, channel c in round r: every round changes every value. */
double levelOf(int s, int c, int r) { return -50.0 + static_cast<double>((s * 7 + c * 3 + r) % 50); }

} // namespace

int main(int argc, char** argv) {
    int reps = 30;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--reps") == 0 && i + 1 < argc) reps = std::max(1, std::atoi(argv[++i]));

    registerDisplayFormatsAndCurves(); // what start-up does
    registerMeterClasses();

    CountingListener listener;
    std::vector<ObjectRef<MeterDisplayModel>> models;
    for (int s = 0; s < kStrips; ++s) {
        auto model = makeRef<MeterDisplayModel>();
        model->setChannelMask(0x3);
        for (int c = 0; c < kChannels; ++c)
            if (!model->getMeterObject(0, c)) {
                std::fprintf(stderr, "no meter parameter\n");
                return 1;
            }
        model->addListener(&listener);
        models.push_back(model);
    }
    std::vector<PlainStrip> plain(kStrips);
    for (PlainStrip& strip : plain)
        strip.changed = &countCall;
    std::int64_t plainCalls = 0;

    int round = 0;
    std::vector<bench::PairedRow> rows;
    rows.push_back({"512 stereo strips: setLevel x2 + flush",
                    [&] {
                        ++round;
                        for (int s = 0; s < kStrips; ++s) {
                            MeterDisplayModel& model = *models[static_cast<std::size_t>(s)];
                            for (int c = 0; c < kChannels; ++c)
                                model.setLevel(0, c, levelOf(s, c, round));
                            model.flushChanges();
                        }
                    },
                    [&] {
                        ++round;
                        for (int s = 0; s < kStrips; ++s) {
                            PlainStrip& strip = plain[static_cast<std::size_t>(s)];
                            bool any = false;
                            for (int c = 0; c < kChannels; ++c) {
                                const auto v = static_cast<float>(levelOf(s, c, round));
                                any |= strip.values[c] != v;
                                strip.values[c] = v;
                            }
                            if (any) strip.changed(plainCalls);
                        }
                    }});
    bench::runInterleaved(rows, reps);
    bench::printPairedRows(rows, 40);
    std::printf("notifications: %lld meters, %lld plain\n", static_cast<long long>(listener.calls),
                static_cast<long long>(plainCalls));
    for (auto& model : models)
        model->removeListener(&listener);
    return 0;
}
