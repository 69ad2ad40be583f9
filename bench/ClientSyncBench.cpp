// Cost of a client taking the server's whole state: a "ZM" "Synchronize" of the "Corvane" tree (every public
// parameter's value, every child), decoded and applied to a client tree built from the compiled-in host
// model, beside nlohmann's parse of the same JSON after zlib's uncompress, in the same run, interleaved.
// The message is built from the client tree itself with MessageAttributes (no server), with every number
// moved off its current value so that applying it changes the tree. Prints medians of the thread's CPU
// time, their ratio and the median of each round's ratio (goal <= 2x), and the apply step alone. First it
// prints the heap a client's mirror holds per parameter (a second build of the tree in a process of its
// own, measured by mallinfo2, components and their lists included). Then the same for the host client
// (`DAWClientComponent`: the whole tree, nothing excluded, local parts included), and 'MB' meter records of
// 1,024 levels for 512 stereo channels handed to the host client (100 a side, two records in turn so every
// level changes), beside a raw loop that converts the same bytes into decibels and stores them (goal <= 3x).
// The mirror's heap per parameter is also given for generated trees of 10,000, 100,000 and 1,000,000
// parameters (channels of 10 floats, each with a "Sends" child of 10 more, under one "Mixer"), after a
// "Synchronize" of every value was applied, each in a process of its own (goal: flat across the sizes).
//
//   client_sync_bench [--reps N] [--rows TEXT]   (--rows: only the rows whose name holds TEXT, for a
//   profiler)
#include "app/mixer/DAWChannel.h"
#include "app/mixer/DAWChannelGroup.h"
#include "app/shell/host/DAWClientComponent.h"
#include "app/shell/host/HostClasses.h"
#include "audio/displays/curves/FaderCurves.h"
#include "bench/BenchSupport.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/url/Url.h"
#include "framework/application/components/Component.h"
#include "framework/application/parameters/FloatParam.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/controls/itemviews/ItemViews.h"
#include "platform/base/ObjectRef.h"
#include "zadavu/builder/UniversalComponentBuilder.h"
#include "zadavu/builder/ZadavuStartUp.h"
#include "zadavu/client/ClientRootComponent.h"
#include "zadavu/model/ComponentModel.h"
#include "zadavu/protocol/MessageAttributes.h"
#include "zadavu/protocol/MeterPacket.h"
#include "zadavu/protocol/Packet.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <malloc.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace tz {
namespace {

using bench::deflated;
using bench::inflated;
using bench::PairedRow;
using ordered_json = nlohmann::ordered_json;

/** Moves every number of a state's "values" (and its children's) a little, counting the values. */
void shiftValues(Attributes& state, std::int64_t& count) {
    Variant values;
    if (state.getAttribute(values, "values"))
        if (Attributes* list = Attributes::cast(values.asUnknown()))
            for (std::int32_t i = 0; i < list->countAttributes(); ++i) {
                ++count;
                const Variant value = list->valueAt(i);
                if (value.isFloat()) list->setValueAt(i, Variant(value.asDouble() > 0.5 ? 0.25 : 0.75));
            }
    Variant children;
    if (state.getAttribute(children, "children"))
        if (Attributes* list = Attributes::cast(children.asUnknown()))
            for (std::int32_t i = 0; i < list->countAttributes(); ++i)
                if (Attributes* child = Attributes::cast(list->valueAt(i).asUnknown()))
                    shiftValues(*child, count);
}

/** Components and parameters of a tree (own parameters, attached lists not counted). */
struct TreeCounts {
    std::int64_t components = 0;
    std::int64_t parameters = 0;
};

void countTree(Component& component, TreeCounts& counts) {
    ++counts.components;
    counts.parameters += component.parameterCount();
    for (std::int32_t i = 0; i < component.countChildren(); ++i)
        if (auto* child = unknown_cast<Component>(component.getChild(i))) countTree(*child, counts);
}

/** A client root built from the Corvane template, or null. */
ObjectRef<ClientRootComponent> buildClient(ComponentModel& model) {
    auto root = makeRef<ClientRootComponent>();
    root->setSuspended(true); // nothing leaves the client while the state applies
    const auto builder = makeRef<UniversalComponentBuilder>(&model);
    if (!builder->buildFromTemplate(*root, "Corvane", &ZadavuComponent::typeInfo)) return {};
    return root;
}

/** Heap bytes a client tree holds, and its size. */
struct MirrorMemory {
    double heapBytes = 0;
    TreeCounts counts;
};

/** A client mirror of about parameters floats: channels under one "Mixer", as the server bench serves. */
ObjectRef<ClientRootComponent> buildGeneratedClient(std::int64_t parameters) {
    constexpr std::int32_t kChannelParameters = 10;
    auto root = makeRef<ClientRootComponent>();
    root->setSuspended(true);
    auto* mixer = new ZadavuComponent(String("Mixer"));
    root->addChild(mixer);
    const auto addFloats = [](ZadavuComponent& component) {
        for (std::int32_t i = 0; i < kChannelParameters; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "p%d", static_cast<int>(i));
            auto* parameter = new FloatParam(MutableCString(name));
            parameter->setFlag(IParameter::kZadavu, true);
            component.getParams().add(parameter, component.getParams().parameterCount());
        }
    };
    for (std::int64_t channel = 0; channel < parameters / (2 * kChannelParameters); ++channel) {
        char name[32];
        std::snprintf(name, sizeof name, "Channel%lld", static_cast<long long>(channel + 1));
        auto* strip = new ZadavuComponent(String(name));
        mixer->addChild(strip);
        addFloats(*strip);
        auto* sends = new ZadavuComponent(String("Sends"));
        strip->addChild(sends);
        addFloats(*sends);
    }
    return root;
}

/** Heap per parameter of a generated mirror of parameters floats once a state was applied to it. */
void printGeneratedMirrors() {
    for (const std::int64_t size : {std::int64_t{10000}, std::int64_t{100000}, std::int64_t{1000000}}) {
        const auto measured = bench::inOwnProcess([size] {
            bench::settleHeap();
            const std::size_t before = mallinfo2().uordblks;
            const auto root = buildGeneratedClient(size);
            {
                const auto message = makeRef<MessageAttributes>("Synchronize");
                root->writeComponentState(*root, *message);
                std::int64_t values = 0;
                shiftValues(*message, values);
                root->onSynchronize(*message);
            }
            bench::settleHeap();
            return static_cast<double>(mallinfo2().uordblks - before);
        });
        if (!measured) continue;
        std::printf("generated mirror of %lld parameters: heap %.1f MB, %.0f B per parameter (goal: flat)\n",
                    static_cast<long long>(size), *measured / (1024.0 * 1024.0),
                    *measured / static_cast<double>(size));
    }
}

} // namespace
} // namespace tz

int main(int argc, char** argv) {
    using namespace tz;
    int reps = 7;
    const char* only = nullptr;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--reps") == 0) reps = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--rows") == 0) only = argv[i + 1];
    }

    registerZadavuFormats();
    const auto model = makeRef<ComponentModel>();
    if (!model->load(Url(String("resource:///corvane.xml")))) {
        std::fprintf(stderr, "corvane.xml did not load\n");
        return 1;
    }
    // The mirror's memory first, in a process of its own: the heap the second build adds.
    const auto memory = bench::inOwnProcess([&] {
        (void)buildClient(*model); // what the builder and the model keep from a first build is not the tree's
        bench::settleHeap();
        const std::size_t before = mallinfo2().uordblks;
        const auto built = buildClient(*model);
        MirrorMemory measured;
        if (!built) return measured;
        measured.heapBytes = static_cast<double>(mallinfo2().uordblks - before);
        countTree(*built, measured.counts);
        return measured;
    });
    if (!memory || memory->counts.parameters == 0) {
        std::fprintf(stderr, "Corvane was not built\n");
        return 1;
    }
    std::printf("mirror: %lld components, %lld parameters; heap %.1f MB, %.0f B per parameter (goal <= 120, "
                "components included)\n",
                static_cast<long long>(memory->counts.components),
                static_cast<long long>(memory->counts.parameters), memory->heapBytes / (1024.0 * 1024.0),
                memory->heapBytes / static_cast<double>(memory->counts.parameters));

    printGeneratedMirrors();

    const auto root = buildClient(*model);
    if (!root) {
        std::fprintf(stderr, "Corvane was not built\n");
        return 1;
    }

    const auto message = makeRef<MessageAttributes>("Synchronize");
    root->writeComponentState(*root, *message);
    std::int64_t values = 0;
    shiftValues(*message, values);

    Packet zipped;
    Packet plain;
    if (!message->writePacket(zipped, PacketCode::kZippedJsonMessage) ||
        !message->writePacket(plain, PacketCode::kJsonMessage)) {
        std::fprintf(stderr, "encoding failed\n");
        return 1;
    }
    const std::string text(static_cast<const char*>(plain.getBody()), plain.getBodyLength());
    const std::string zippedText = deflated(text.data(), text.size());
    std::printf("state: %lld values; ZM body %u bytes, JSON %zu bytes (reference zipped %zu bytes)\n",
                static_cast<long long>(values), zipped.getBodyLength(), text.size(), zippedText.size());

    const auto decodeAndApply = [&] {
        auto decoded = MessageAttributes::decode(&zipped.getRecord(), sizeof(AttributeMessageRecord));
        if (!decoded) std::abort();
        root->onSynchronize(*decoded);
    };
    const auto decoded = MessageAttributes::decode(&zipped.getRecord(), sizeof(AttributeMessageRecord));
    if (!decoded) return 1;

    const auto uncompressAndParse = [&] {
        benchmark::DoNotOptimize(ordered_json::parse(inflated(zippedText, text.size())));
    };
    std::vector<PairedRow> rows;
    rows.push_back({"decode ZM + apply / uncompress+parse", decodeAndApply, uncompressAndParse});
    rows.push_back(
        {"apply only / uncompress+parse", [&] { root->onSynchronize(*decoded); }, uncompressAndParse});

    // The host client: its own tree, state and meters.
    registerItemViews();
    registerDAWComponentClasses();
    const auto client = makeRef<DAWClientComponent>();
    client->setSuspended(true);
    client->initialize(nullptr);
    TreeCounts clientCounts;
    countTree(*client, clientCounts);
    const auto clientMessage = makeRef<MessageAttributes>("Synchronize");
    client->writeComponentState(*client, *clientMessage);
    std::int64_t clientValues = 0;
    shiftValues(*clientMessage, clientValues);
    Packet clientZipped;
    Packet clientPlain;
    if (!clientMessage->writePacket(clientZipped, PacketCode::kZippedJsonMessage) ||
        !clientMessage->writePacket(clientPlain, PacketCode::kJsonMessage)) {
        std::fprintf(stderr, "encoding the host client's state failed\n");
        return 1;
    }
    const std::string clientText(static_cast<const char*>(clientPlain.getBody()),
                                 clientPlain.getBodyLength());
    const std::string clientZippedText = deflated(clientText.data(), clientText.size());
    std::printf("host client: %lld components, %lld parameters; state %lld values, ZM body %u bytes\n",
                static_cast<long long>(clientCounts.components),
                static_cast<long long>(clientCounts.parameters), static_cast<long long>(clientValues),
                clientZipped.getBodyLength());
    rows.push_back(
        {"host client: decode ZM + apply / uncompress+parse",
         [&] {
             auto decodedState =
                 MessageAttributes::decode(&clientZipped.getRecord(), sizeof(AttributeMessageRecord));
             if (!decodedState) std::abort();
             client->onSynchronize(*decodedState);
         },
         [&] {
             benchmark::DoNotOptimize(ordered_json::parse(inflated(clientZippedText, clientText.size())));
         }});

    // Every channel stereo and shown; one descriptor per group covering its channels' pairs.
    MeterPacket meters;
    meters.code = PacketCode::kMeterB;
    std::int32_t stereoChannels = 0;
    for (std::int32_t g = 0; g < DAWClientComponent::kGroupCount; ++g) {
        DAWChannelGroup* group = client->getGroup(g);
        if (!group) continue;
        if (IParameter* count = group->findParameter("count"))
            count->setValue(Variant(group->countChildren()), false);
        const auto first = static_cast<std::uint16_t>(2 * stereoChannels);
        for (std::int32_t i = 0; i < group->countChildren() && stereoChannels < 512; ++i, ++stereoChannels)
            if (auto* channel = unknown_cast<DAWChannel>(group->getChild(i)))
                if (IParameter* stereo = channel->findParameterByTag(DAWChannel::kStereoTag))
                    stereo->setValue(Variant(1), false);
        meters.addDescriptor(
            {static_cast<std::uint16_t>(g), first, static_cast<std::uint16_t>(2 * stereoChannels - first)});
    }
    for (std::size_t i = 0; i < MeterPacket::kMaxValues; ++i)
        meters.setLevel(i, static_cast<float>((i * 37) % 256) / 255.f);
    std::vector<std::uint8_t> levelsA = meters.write();
    for (std::size_t i = 0; i < MeterPacket::kMaxValues; ++i)
        meters.setLevel(i, static_cast<float>((i * 53 + 11) % 256) / 255.f);
    std::vector<std::uint8_t> levelsB = meters.write();
    std::printf("meters: %d stereo channels, %u values in one 'MB'\n", stereoChannels,
                static_cast<unsigned>(meters.valueCount));
    constexpr int kMeterRecords = 100;
    bool flip = false;
    bool rawFlip = false;
    std::array<float, MeterPacket::kMaxValues> stored{};
    rows.push_back({"100 'MB' of 1024 levels, 512 stereo / raw loop",
                    [&] {
                        // Two records in turn, so that every value changes; 100 a side, for the clock.
                        for (int n = 0; n < kMeterRecords; ++n) {
                            const std::vector<std::uint8_t>& bytes = (flip = !flip) ? levelsA : levelsB;
                            client->handleMeterPacket(bytes.data(), bytes.size());
                        }
                    },
                    [&] {
                        for (int n = 0; n < kMeterRecords; ++n) {
                            const std::vector<std::uint8_t>& bytes = (rawFlip = !rawFlip) ? levelsA : levelsB;
                            const std::uint8_t* area = bytes.data() + MeterPacket::kValueAreaOffset;
                            for (std::size_t i = 0; i < MeterPacket::kMaxValues; ++i)
                                stored[i] = static_cast<float>(area[i]) / 255.f * 154.f - 144.f;
                            benchmark::DoNotOptimize(stored.data());
                            benchmark::ClobberMemory();
                        }
                    }});

    if (only)
        std::erase_if(rows, [only](const PairedRow& row) {
            return std::string(row.name).find(only) == std::string::npos;
        });
    bench::runInterleaved(rows, reps);
    bench::printPairedRows(rows, 52);
    client->terminate();
    return 0;
}
