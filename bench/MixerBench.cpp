// The mixer's idle pass over the group "channel" at the host model's 384 channels, stereo, each strip with a
// listening view and its levels kept as the host client keeps them (level parameters), timed in the same
// run against a plain floor: (a) nothing changed, against a loop that compares the same doubles with their
// last values; (b) every level changed, against a loop that writes the same doubles and compares them (goal:
// at most 3x each).
#include "app/mixer/DAWChannel.h"
#include "app/mixer/DAWChannelGroup.h"
#include "app/mixer/MixerClasses.h"
#include "audio/displays/curves/DisplayCurves.h"
#include "audio/displays/meters/MeterDisplayModel.h"
#include "audio/displays/meters/MeterLevelParam.h"
#include "bench/BenchSupport.h" // the heap policy every benchmark shares
#include "foundation/objects/core/MutableCString.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/base/ObjectRef.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace tz;

namespace {

constexpr int kChannels = 384;
/** The host parameters of a strip's meters: level1, level2, levelhold1, levelhold2. */
constexpr std::int32_t kMeterTags[] = {DAWChannel::kLevel1Tag, DAWChannel::kLevel2Tag,
                                       DAWChannel::kLevelHold1Tag, DAWChannel::kLevelHold2Tag};
constexpr int kValues = 4;

struct CountingListener final : IMeterListener {
    std::int64_t calls = 0;
    void meterModelChanged(std::int32_t) override { ++calls; }
    virtual ~CountingListener() = default;
};

/** The floor: a strip's values as plain doubles with their last seen copies and one callback on a change. */
struct PlainStrip {
    double values[kValues] = {};
    double last[kValues] = {};
};

double levelOf(int s, int v, int r) { return -50.0 + static_cast<double>((s * 7 + v * 3 + r) % 50); }

} // namespace

int main(int argc, char** argv) {
    int reps = 30;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--reps") == 0 && i + 1 < argc) reps = std::max(1, std::atoi(argv[++i]));

    registerDisplayFormatsAndCurves(); // what start-up does
    registerMixerClasses();

    // The group as the host model makes it: 384 strips with their meter parameters, count 384, stereo.
    auto group = makeRef<DAWChannelGroup>(String("channel"));
    group->getParams().addInteger(0, 1000, "count", 0)->setValue(Variant(kChannels), false);
    std::vector<DAWChannel*> channels;
    for (int s = 0; s < kChannels; ++s) {
        auto channel = makeRef<DAWChannel>(String::fromUTF8(("ch" + std::to_string(s + 1)).c_str()));
        ParamContainer& params = channel->getParams();
        params.addString("type", DAWChannel::kTypeTag)->setValue(Variant("AudioTrack"), false);
        params.addString("label", DAWChannel::kLabelTag);
        params.addParam("selected", DAWChannel::kSelectedTag);
        params.addParam("stereo", DAWChannel::kStereoTag)->setValue(Variant(1), false);
        for (std::int32_t tag : kMeterTags) {
            // As the host client keeps them: level parameters made from the model's float parameters.
            auto level = makeRef<MeterLevelParam>(MutableCString("level"));
            level->setMin(Variant(-144.0));
            level->setMax(Variant(10.0));
            params.add(level.detach()->asParameter(), tag);
        }
        params.addString("speakerFormat", DAWChannel::kSpeakerFormatTag);
        params.addString("meterFormat", DAWChannel::kMeterFormatTag);
        channels.push_back(channel.get());
        if (!group->addChild(channel.get())) return 1;
        channel.detach();
    }
    if (group->initialize(nullptr) != kResultOk || group->visibleCount() != kChannels) {
        std::fprintf(stderr, "the group did not bind\n");
        return 1;
    }
    CountingListener listener;
    for (DAWChannel* channel : channels) {
        if (channel->getMeterMask() != 3) {
            std::fprintf(stderr, "not stereo\n");
            return 1;
        }
        channel->getMeterModel().addListener(&listener);
    }
    group->onIdle(); // the views have seen the values once

    std::vector<PlainStrip> plain(kChannels);
    std::int64_t plainCalls = 0;
    const auto comparePlain = [&] {
        for (PlainStrip& strip : plain) {
            bool changed = false;
            for (int v = 0; v < kValues; ++v)
                if (strip.values[v] != strip.last[v]) {
                    strip.last[v] = strip.values[v];
                    changed = true;
                }
            if (changed) ++plainCalls;
        }
    };

    int round = 0;
    std::vector<bench::PairedRow> rows;
    rows.push_back({"384 stereo strips, idle, nothing changed", [&] { group->onIdle(); }, comparePlain});
    rows.push_back({"384 stereo strips, idle, every level changed",
                    [&] {
                        ++round;
                        // As the host's meter records arrive: level and hold of both channels.
                        for (int s = 0; s < kChannels; ++s) {
                            MeterDisplayModel& model = channels[static_cast<std::size_t>(s)]->getMeterModel();
                            for (int v = 0; v < kValues; ++v)
                                model.setLevel(v / 2, v % 2, levelOf(s, v, round));
                        }
                        group->onIdle();
                    },
                    [&] {
                        ++round;
                        for (int s = 0; s < kChannels; ++s)
                            for (int v = 0; v < kValues; ++v)
                                plain[static_cast<std::size_t>(s)].values[v] = levelOf(s, v, round);
                        comparePlain();
                    }});

    bench::runInterleaved(rows, reps);
    bench::printPairedRows(rows, 46);
    std::printf("views told: %lld, floor callbacks: %lld\n", static_cast<long long>(listener.calls),
                static_cast<long long>(plainCalls));
    group->terminate();
    for (DAWChannel* channel : channels)
        channel->getMeterModel().removeListener(&listener);
    return 0;
}
