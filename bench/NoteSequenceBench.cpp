// A note sequence of 100,000 notes in start order loaded from an untyped JSON document and saved again,
// each timed in the same run against nlohmann-json's parse and dump of the same text (goal: at most 2 times
// the reference for each). Ours does more than the reference: it makes and checks every note, links it into
// the sequence and hands out ids; the reference builds and prints a DOM.
//
//   note_sequence_bench [--reps N]
#include "bench/BenchSupport.h" // the heap policy every benchmark shares
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/storage/archive/JsonArchive.h"
#include "foundation/storage/archive/MemoryStream.h"
#include "music/model/events/MidiEvents.h"
#include "music/model/events/MusicEvents.h"
#include "music/model/events/NoteSequence.h"
#include "music/model/time/MediaTimeContext.h"
#include "platform/base/ObjectRef.h"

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

constexpr std::int32_t kNotes = 100000;

std::string textOf(MemoryStream& stream) {
    const MemoryStreamBuffer& buffer = stream.getStreamBuffer();
    return std::string(static_cast<const char*>(buffer.getBuffer()),
                       static_cast<std::size_t>(buffer.getSize()));
}

/** The document: notes a sixteenth apart over the keyboard, with lengths and velocities that vary. */
std::string makeDocument() {
    NoteSequence sequence;
    for (std::int32_t i = 0; i < kNotes; ++i) {
        auto* note = new NoteEvent;
        note->setStart(0.25 * i);
        note->setPitch(36 + (i * 7) % 60);
        note->setLength(0.125 + 0.0625 * (i % 5));
        note->setVelocity(static_cast<float>(0.3 + 0.005 * (i % 128)));
        sequence.addEvent(note);
    }
    MemoryStream stream;
    JsonArchive archive(stream);
    if (!archive.saveInstance("notes", sequence)) std::abort();
    return textOf(stream);
}

int run(int argc, char** argv) {
    int reps = 9;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--reps") == 0) reps = std::max(1, std::atoi(argv[i + 1]));
    registerMediaTimeClasses();
    registerMusicEventClasses();
    const std::string document = makeDocument();

    // Both sides must read the same notes before they are timed.
    {
        NoteSequence check;
        MemoryStream stream(const_cast<char*>(document.data()), static_cast<std::int32_t>(document.size()));
        JsonArchive archive(stream);
        const nlohmann::json dom = nlohmann::json::parse(document);
        if (!archive.loadInstance("notes", check) || check.count() != kNotes ||
            dom["events"].size() != static_cast<std::size_t>(kNotes)) {
            std::fprintf(stderr, "the document does not read back\n");
            return 1;
        }
    }

    ObjectRef<NoteSequence> loaded = makeRef<NoteSequence>();
    nlohmann::json dom;
    std::size_t sink = 0;
    std::vector<bench::PairedRow> rows;
    rows.push_back({"load 100,000 notes / nlohmann parse",
                    [&] {
                        loaded = makeRef<NoteSequence>();
                        MemoryStream stream(const_cast<char*>(document.data()),
                                            static_cast<std::int32_t>(document.size()));
                        JsonArchive archive(stream);
                        if (!archive.loadInstance("notes", *loaded)) std::abort();
                        sink += static_cast<std::size_t>(loaded->getLastID());
                    },
                    [&] {
                        dom = nlohmann::json::parse(document);
                        sink += dom.size();
                    }});
    rows.push_back({"save 100,000 notes / nlohmann dump",
                    [&] {
                        MemoryStream stream;
                        JsonArchive archive(stream);
                        if (!archive.saveInstance("notes", *loaded)) std::abort();
                        sink += static_cast<std::size_t>(stream.getStreamBuffer().getSize());
                    },
                    [&] { sink += dom.dump().size(); }});
    bench::runInterleaved(rows, reps);
    std::printf("%d notes, a document of %zu bytes; goals: load and save at most 2\n", kNotes,
                document.size());
    bench::printPairedRows(rows, 40);
    benchmark::DoNotOptimize(sink);
    return 0;
}

} // namespace
} // namespace tz

int main(int argc, char** argv) { return tz::run(argc, argv); }
