// chordname: reads chord names, or degree maps written as semitone:degree pairs (an optional root name
// first: "G 0:1 4:3 7:5 10:7"), and prints each as read back (root, bass, type, degrees) with its names in
// the four styles and, with --key, in that key by letter, degree number and roman numeral.
//
//   chordname [--key <key name: "C", "F#", "Am", "E♭ Minor">] (--file <path> | <chord>...)
//
// In a file every line is one chord; empty lines and lines starting with "#" are skipped.

#include "foundation/objects/core/String.h"
#include "music/model/chords/Chord.h"
#include "music/model/chords/ChordFormatter.h"
#include "music/model/maps/KeySignature.h"

#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace tz {
namespace {

/** A degree map with an optional root name in front; nullopt when a pair does not read. */
std::optional<ChordData> readDegreeMap(const std::string& item) {
    // Tokens split at whitespace, so each pair has to be written without a space around its colon.
    std::istringstream in(item);
    std::string token;
    ChordData data;
    bool first = true;
    bool any = false;
    while (in >> token) {
        const std::size_t colon = token.find(':');
        if (colon == std::string::npos) {
            // A token without a colon counts as the root name, so it may only come first; after a
            // pair it fails the whole item.
            if (!first) return std::nullopt;
            ChordData root;
            ChordFormatter().parse(root, String::fromUTF8(token));
            if (root.type == Chord::kUnknown) return std::nullopt;
            // Only the root is taken from the name: "Gm/B 0:1" gives root and bass 1, and the
            // quality has to come from the pairs.
            data.root = data.bass = root.root;
        } else {
            char* end = nullptr;
            const long semitone = std::strtol(token.c_str(), &end, 10);
            // The number must end exactly at the colon, so "4x:3" fails, and 0 to 11 keeps the
            // index inside the twelve intervals.
            if (end != token.c_str() + colon || semitone < 0 || semitone > 11) return std::nullopt;
            const char* degreeText = token.c_str() + colon + 1;
            const long degree = std::strtol(degreeText, &end, 10);
            // The degree needs a digit, nothing after it, and a value that fits its byte. Degree 0
            // passes and marks the semitone as unused; a repeated semitone overwrites the earlier
            // degree.
            if (end == degreeText || *end != '\0' || degree < 0 || degree > 255) return std::nullopt;
            data.intervals[semitone] = static_cast<std::uint8_t>(degree);
            any = true;
        }
        first = false;
    }
    if (!any) return std::nullopt;
    Chord chord(data);
    // A map carries no type of its own, so it is detected from the tones, and only when there are
    // some.
    data.type = chord.hasTones() ? Chord::detectType(data.intervals).type : Chord::kUnknown;
    return data;
}

// Lists the used semitones in rising order, in the same semitone:degree form a map is typed in.
std::string degreesOf(const ChordData& data) {
    std::string text;
    for (std::int32_t i = 0; i < 12; ++i) {
        if (data.intervals[i] == 0) continue;
        if (!text.empty()) text += ' ';
        text += std::to_string(i) + ":" + std::to_string(data.intervals[i]);
    }
    return text.empty() ? "none" : text;
}

// A colon anywhere in the item selects the degree map reader, otherwise the name parser runs. The
// parser answers true even without a root, so an unreadable name is still printed, with type -1.
void printChord(const std::string& item, const std::optional<KeySignature>& key) {
    ChordData data;
    if (item.find(':') != std::string::npos) {
        const std::optional<ChordData> map = readDegreeMap(item);
        if (!map) {
            std::printf("%s\n  not a degree map\n", item.c_str());
            return;
        }
        data = *map;
    } else {
        ChordFormatter().parse(data, String::fromUTF8(item));
    }
    const Chord chord(data);
    std::printf("%s\n  root %d (%s), bass %d (%s), type %d, degrees %s\n", item.c_str(), data.root,
                ChordFormatter::noteName(data.root), data.bass, ChordFormatter::noteName(data.bass),
                data.type, degreesOf(data).c_str());
    std::string line = " ";
    for (std::int32_t style = 1; style <= 4; ++style) {
        String name;
        ChordFormatter::formatChord(name, chord, ChordFormatter::kFullName, style);
        line +=
            (style > 1 ? " | " : " ") + std::string("style ") + std::to_string(style) + ": " + name.toUTF8();
    }
    std::printf("%s\n", line.c_str());
    if (key) {
        String keyName;
        key->getName(keyName, false, false);
        std::string inKey = "  in " + keyName.toUTF8() + ":";
        for (std::int32_t mode = 1; mode <= 3; ++mode) {
            String name;
            // Style stays 1 so that the three results differ only by name mode: G7 in C major
            // gives "G7 | 5 7 | V7".
            ChordFormatter::formatInKey(name, chord, *key, false, 1, mode);
            inKey += (mode > 1 ? " | " : " ") + name.toUTF8();
        }
        std::printf("%s\n", inKey.c_str());
    }
}

int usage() {
    std::fprintf(stderr, "usage: chordname [--key <key name>] (--file <path> | <chord>...)\n");
    return 2;
}

} // namespace
} // namespace tz

// Arguments are all read before anything is printed, so --key also applies to chords typed before
// it, and the last one wins. Exits with 2 for wrong usage or an unknown key, 1 for an unreadable
// file.
int main(int argc, char** argv) {
    using namespace tz;
    std::optional<KeySignature> key;
    std::vector<std::string> items;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option in last place has no value, fails this test and ends as a usage error in the
        // "--" branch.
        if (arg == "--key" && i + 1 < argc) {
            const char* keyName = argv[++i];
            KeySignatureData data;
            if (!KeySignatureFormatter().scan(data, String::fromUTF8(keyName))) {
                std::fprintf(stderr, "chordname: not a key: %s\n", keyName);
                return 2;
            }
            key.emplace(data);
        } else if (arg == "--file" && i + 1 < argc) {
            std::ifstream in(argv[++i]);
            if (!in) {
                std::fprintf(stderr, "chordname: cannot read %s\n", argv[i]);
                return 1;
            }
            for (std::string line; std::getline(in, line);) {
                // The carriage return of a CRLF line goes first, so that a blank line counts as
                // empty below.
                if (!line.empty() && line.back() == '\r') line.pop_back();
                if (line.empty() || line[0] == '#') continue;
                items.push_back(line);
            }
        } else if (arg.starts_with("--")) {
            return usage();
        } else {
            items.push_back(arg);
        }
    }
    // Also reached when a file holds nothing but blank and "#" lines.
    if (items.empty()) return usage();
    for (const std::string& item : items)
        printChord(item, key);
    return 0;
}
