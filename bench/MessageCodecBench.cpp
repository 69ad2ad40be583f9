// Costs of encoding and decoding one Synchronize-shaped attribute message as large as the demo tree's
// (about 28,000 nested lists, 156,000 values) in the four packet encodings, each beside a reference of the
// same data in the same run: nlohmann's ordered_json dump and parse, to_ubjson and from_ubjson, and for
// the compressed encodings the same plus zlib's compress2/uncompress at the codec's level. Rounds are
// interleaved; the table at the end shows medians of the thread's CPU time, their ratio and the median of
// each round's ratio (goal <= 1x).
//
//   message_codec_bench [--reps N] [--only TEXT] [--side ours|reference]
//     --only: just the rows whose name holds TEXT; --side: just one side of them (for a profiler).
#include "bench/BenchSupport.h"
#include "foundation/objects/attributes/AttributeQueue.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/String.h"
#include "platform/base/ObjectRef.h"
#include "zadavu/protocol/MessageAttributes.h"
#include "zadavu/protocol/Packet.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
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

constexpr int kComponents = 5600; // each with 4 parameter lists: 28,000 lists
// With six children each, the 5,600 components fill six levels, which is also how deep buildList
// and buildJson recurse.
constexpr int kFanOut = 6;

/** One component of the tree: 4 values of its own, 4 parameters of 6 values, children in a queue. */
struct Component {
    int index = 0;
    std::vector<int> children;
};

// Lays the tree out like a heap: the parent of i is (i - 1) / 6, so 1 to 6 hang under 0, and 7 to
// 12 under 1. A child's index is always above its parent's, so the recursion from 0 ends and
// reaches every component once.
std::vector<Component> makeTree() {
    std::vector<Component> tree(kComponents);
    for (int i = 0; i < kComponents; ++i)
        tree[i].index = i;
    for (int i = 1; i < kComponents; ++i)
        tree[(i - 1) / kFanOut].children.push_back(i);
    return tree;
}

// Shared by both builders, so the two sides carry the same parameters in the same order.
constexpr const char* kParamNames[] = {"volume", "pan", "mute", "solo"};

// Builds the list for one component and, by recursion, for all below it. The caller receives a new
// object and must hand it on with kAdopt, as nothing here releases it. The count in values covers
// plain values only, not the nested lists.
Attributes* buildList(const std::vector<Component>& tree, int at, std::int64_t& values) {
    auto* list = new Attributes;
    const Component& c = tree[static_cast<std::size_t>(at)];
    list->setAttribute("name", Variant(String::fromUTF8("Component " + std::to_string(c.index))));
    list->setAttribute("class", Variant("ZadavuComponent"));
    list->setAttribute("flags", Variant(std::int32_t(c.index % 7)));
    list->setAttribute("index", Variant(std::int32_t(c.index)));
    values += 4;
    for (const char* name : kParamNames) {
        auto* param = new Attributes;
        param->setAttribute("name", Variant(name));
        // Runs from 0 to 0.999 and repeats after 1,000 components, so the encoders meet many
        // different fractions and not just the short constants below.
        param->setAttribute("value", Variant(0.001 * (c.index % 1000)));
        param->setAttribute("min", Variant(0.0));
        param->setAttribute("max", Variant(1.0));
        param->setAttribute("default", Variant(0.5));
        param->setAttribute("flags", Variant(std::int32_t(2)));
        values += 6;
        Variant holder;
        holder.setObject(param);
        // Queuing under one name collects the four parameters as a sequence, the counterpart of
        // the array in buildJson. kAdopt passes on the object made with new above.
        list->queueAttribute("params", holder, IAttributes::kAdopt);
    }
    // A component without children gets no "children" entry at all; buildJson keeps to the same
    // rule.
    for (int child : c.children) {
        Variant holder;
        holder.setObject(buildList(tree, child, values));
        list->queueAttribute("children", holder, IAttributes::kAdopt);
    }
    return list;
}

// Mirrors buildList key by key, and ordered_json keeps the order of insertion. A change to one
// builder needs the same change in the other, or the two sides would no longer encode the same
// data.
ordered_json buildJson(const std::vector<Component>& tree, int at) {
    const Component& c = tree[static_cast<std::size_t>(at)];
    ordered_json node = ordered_json::object();
    node["name"] = "Component " + std::to_string(c.index);
    node["class"] = "ZadavuComponent";
    node["flags"] = c.index % 7;
    node["index"] = c.index;
    ordered_json params = ordered_json::array();
    for (const char* name : kParamNames) {
        ordered_json param = ordered_json::object();
        param["name"] = name;
        param["value"] = 0.001 * (c.index % 1000);
        param["min"] = 0.0;
        param["max"] = 1.0;
        param["default"] = 0.5;
        param["flags"] = 2;
        params.push_back(std::move(param));
    }
    // Moving hands over the finished array; a plain assignment would copy the whole subtree, and
    // for the children again at each level.
    node["params"] = std::move(params);
    // Without this test the leaves would carry an empty array that the lists of buildList do not
    // have.
    if (!c.children.empty()) {
        ordered_json children = ordered_json::array();
        for (int child : c.children)
            children.push_back(buildJson(tree, child));
        node["children"] = std::move(children);
    }
    return node;
}

} // namespace
} // namespace tz

int main(int argc, char** argv) {
    using namespace tz;
    int reps = 11;
    const char* only = nullptr;
    const char* side = nullptr;
    // Options are read in pairs, so one in last place without a value is ignored, and a count that
    // is no number ends up as 1.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--reps") == 0) reps = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--only") == 0) only = argv[i + 1];
        if (std::strcmp(argv[i], "--side") == 0) side = argv[i + 1];
    }
    // Each side runs unless the other one was asked for by name, so an unknown word after --side
    // runs both.
    const bool runOurs = !side || std::strcmp(side, "reference") != 0;
    const bool runReference = !side || std::strcmp(side, "ours") != 0;

    const std::vector<Component> tree = makeTree();
    std::int64_t values = 0;
    auto message = makeRef<MessageAttributes>("Synchronize");
    message->setAttribute("url", Variant(""));
    {
        Variant holder;
        // The call also fills the count in values: 4 + 4 * 6 = 28 for each component, 156,800 in
        // all.
        holder.setObject(buildList(tree, 0, values));
        message->setAttribute("root", holder, IAttributes::kAdopt);
    }
    ordered_json json = ordered_json::object();
    json["id"] = "Synchronize";
    json["url"] = "";
    json["root"] = buildJson(tree, 0);
    // Five lists per component: its own and one for each of its four parameters.
    std::printf("tree: %d lists, %lld values\n", kComponents * 5, static_cast<long long>(values));

    // Encoded once up front, for the decoding rows.
    Packet packets[4];
    // The position in this array is also the index into packets and the argument of decode, so the
    // order here must match the rows below.
    const std::int32_t codes[] = {PacketCode::kJsonMessage, PacketCode::kUBJsonMessage,
                                  PacketCode::kZippedJsonMessage, PacketCode::kZippedUBJsonMessage};
    // Also proves that each encoding works before anything is timed; the timed encoding below does
    // not look at the result.
    for (int i = 0; i < 4; ++i)
        if (!message->writePacket(packets[i], codes[i])) {
            std::fprintf(stderr, "encoding %d failed\n", i);
            return 1;
        }
    const std::string text = json.dump();
    const std::vector<std::uint8_t> ubjson = ordered_json::to_ubjson(json);
    // Compressed once here for the decoding rows; the encoding rows repeat the compression inside
    // the timed call.
    const std::string zippedText = deflated(text.data(), text.size());
    const std::string zippedUbjson = deflated(ubjson.data(), ubjson.size());
    // A code holds two characters, the first in the high byte: 0x4A4D would print as JM.
    for (int i = 0; i < 4; ++i)
        std::printf("body %c%c: %u bytes\n", static_cast<char>(codes[i] >> 8),
                    static_cast<char>(codes[i] & 0xFF), packets[i].getBodyLength());
    std::printf("reference: json %zu, ubjson %zu, zipped json %zu, zipped ubjson %zu bytes\n", text.size(),
                ubjson.size(), zippedText.size(), zippedUbjson.size());

    const auto encode = [&](std::int32_t code) {
        // The code is captured by value because the parameter is gone once encode returns, while
        // the lambda runs much later. The message is captured by reference and lives until the end
        // of main.
        return [&, code] {
            // A new packet for each call, so no round can profit from a body left by the one
            // before.
            Packet packet;
            benchmark::DoNotOptimize(message->writePacket(packet, code));
        };
    };
    const auto decode = [&](int index) {
        return [&, index] {
            auto decoded =
                MessageAttributes::decode(&packets[index].getRecord(), sizeof(AttributeMessageRecord));
            // A decoder that gave up early would look fast, so a failure stops the program instead
            // of entering the table.
            if (!decoded) std::abort();
        };
    };
    std::vector<PairedRow> rows;
    rows.push_back({"encode JM / dump", encode(codes[0]), [&] { benchmark::DoNotOptimize(json.dump()); }});
    rows.push_back(
        {"decode JM / parse", decode(0), [&] { benchmark::DoNotOptimize(ordered_json::parse(text)); }});
    rows.push_back({"encode UB / to_ubjson", encode(codes[1]),
                    [&] { benchmark::DoNotOptimize(ordered_json::to_ubjson(json)); }});
    rows.push_back({"decode UB / from_ubjson", decode(1),
                    [&] { benchmark::DoNotOptimize(ordered_json::from_ubjson(ubjson)); }});
    rows.push_back({"encode ZM / dump+compress", encode(codes[2]), [&] {
                        const std::string t = json.dump();
                        benchmark::DoNotOptimize(deflated(t.data(), t.size()));
                    }});
    rows.push_back({"decode ZM / uncompress+parse", decode(2), [&] {
                        // The plain size is passed along because zlib's uncompress needs a
                        // destination large enough for the whole result and does not find out its
                        // size by itself.
                        benchmark::DoNotOptimize(ordered_json::parse(inflated(zippedText, text.size())));
                    }});
    rows.push_back({"encode ZB / to_ubjson+compress", encode(codes[3]), [&] {
                        const auto b = ordered_json::to_ubjson(json);
                        benchmark::DoNotOptimize(deflated(b.data(), b.size()));
                    }});
    rows.push_back({"decode ZB / uncompress+from_ubjson", decode(3), [&] {
                        const std::string b = inflated(zippedUbjson, ubjson.size());
                        benchmark::DoNotOptimize(ordered_json::from_ubjson(b));
                    }});

    // The match is case-sensitive and covers the whole row name: "ZB" keeps two rows, "decode"
    // four. The rows that stay keep their order.
    if (only)
        rows.erase(std::remove_if(rows.begin(), rows.end(),
                                  [only](const PairedRow& row) { return !std::strstr(row.name, only); }),
                   rows.end());
    bench::runInterleaved(rows, reps, runOurs, runReference);
    bench::printPairedRows(rows, 36);
    return 0;
}
