// The host's event-data block decoded into the song data model: a 10,000-entry arranger-section block
// replacing the model's list (record read, block checked and decoded, list replaced, "changed" signalled),
// timed in the same run against a plain decoder that checks bounds and copies the same fields into a
// vector. Goal: at most 1.5 times the reference.
//
//   song_data_bench [--reps N]
#include "app/show/DAWDataModel.h"
#include "app/show/TimeEntry.h"
#include "bench/BenchSupport.h" // the heap policy every benchmark shares
#include "platform/base/ObjectRef.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace tz {
namespace {

constexpr std::int32_t kEntries = 10000;
constexpr int kBlocksPerSide = 20;

/** The same record as TimeEntry, filled by the reference. */
struct PlainEntry {
    std::uint32_t kind;
    std::uint32_t flags;
    std::uint32_t color;
    double start;
    double end;
    char name[64];
};

/** A bounds-checked decoder of the same layout with no rules beyond the bounds. */
bool decodePlain(const std::uint8_t* data, std::size_t length, std::vector<PlainEntry>& out) {
    std::size_t at = 0;
    const auto need = [&](std::size_t n) { return length - at >= n; };
    if (!need(14)) return false;
    std::uint16_t order = 0;
    std::memcpy(&order, data, 2);
    if (order != 1) return false;
    std::int32_t count = 0;
    std::memcpy(&count, data + 10, 4);
    at = 14;
    out.clear();
    out.reserve(
        static_cast<std::size_t>(std::clamp<std::int64_t>(count, 0, static_cast<std::int64_t>(length / 29))));
    for (std::int32_t i = 0; i < count; ++i) {
        if (!need(28)) return false;
        PlainEntry entry{};
        std::uint32_t kind = 0;
        for (int b = 0; b < 4; ++b)
            kind = (kind << 8) | data[at + static_cast<std::size_t>(b)];
        entry.kind = kind;
        std::memcpy(&entry.flags, data + at + 4, 4);
        std::memcpy(&entry.color, data + at + 8, 4);
        std::memcpy(&entry.start, data + at + 12, 8);
        std::memcpy(&entry.end, data + at + 20, 8);
        at += 28;
        const std::size_t span = std::min<std::size_t>(64, length - at);
        const void* zero = std::memchr(data + at, 0, span);
        if (!zero) return false;
        const std::size_t n = static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - (data + at));
        std::memcpy(entry.name, data + at, n);
        at += n + 1;
        out.push_back(entry);
    }
    return true;
}

std::vector<TimeEntry> sections() {
    std::vector<TimeEntry> entries(kEntries);
    for (std::int32_t i = 0; i < kEntries; ++i) {
        TimeEntry& entry = entries[static_cast<std::size_t>(i)];
        entry.kind = TimeListKind::kArrangerSections;
        entry.flags = static_cast<std::uint32_t>(i % 5) << 20;
        entry.color = 0xFF000000u | static_cast<std::uint32_t>(i * 2654435761u >> 8);
        entry.start = i * 8.0;
        entry.end = i * 8.0 + 8.0;
        const std::string name = "Section " + std::to_string(i + 1) + (i % 3 ? " Chorus" : " Verse \xC3\xA4");
        entry.setName(name);
    }
    return entries;
}

int run(int argc, char** argv) {
    int reps = 9;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--reps") == 0) reps = std::max(1, std::atoi(argv[i + 1]));
    const std::vector<std::uint8_t> body = EventDataBlock::write(TimeListKind::kArrangerSections, sections());
    const std::vector<std::uint8_t> record =
        EventListRecord{EventListRecord::kReplace, body.data(), static_cast<std::uint32_t>(body.size())}
            .write();
    auto model = makeRef<DAWDataModel>();
    std::vector<PlainEntry> plain;
    double sink = 0;

    std::vector<bench::PairedRow> rows;
    rows.push_back({"'Arng' replace into the model / plain decoder",
                    [&] {
                        for (int b = 0; b < kBlocksPerSide; ++b) {
                            if (!model->handleEventListPacket(record.data(), record.size())) std::abort();
                            sink += model->arrangerSections.at(kEntries - 1).end;
                        }
                    },
                    [&] {
                        for (int b = 0; b < kBlocksPerSide; ++b) {
                            // A fresh array each block, kept until the next one, as the model keeps its list.
                            std::vector<PlainEntry> decoded;
                            if (!decodePlain(body.data(), body.size(), decoded)) std::abort();
                            plain.swap(decoded);
                            sink += plain.back().end;
                        }
                    }});
    bench::runInterleaved(rows, reps);
    std::printf("%d entries a block (%zu bytes), %d blocks a side; goal: at most 1.5\n", kEntries,
                body.size(), kBlocksPerSide);
    bench::printPairedRows(rows, 48);
    benchmark::DoNotOptimize(sink);
    return 0;
}

} // namespace
} // namespace tz

int main(int argc, char** argv) { return tz::run(argc, argv); }
