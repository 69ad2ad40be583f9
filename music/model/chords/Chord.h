// Chord: one chord of a song (type, root, bass and the degree each of its tones plays) as a small value
// object, the chord-template table its type is recognised by, and its stored and script forms.
#pragma once

#include "foundation/objects/core/Object.h"
#include "music/model/maps/KeySignature.h"

#include <cstdint>

namespace tz {

class TranslatedString;

/** One row of the recognition table: the degree map it stands for, the score each semitone adds, the type
    it names, its title (scope "Chords") and its rank; a lower rank wins ties, and rank 100 marks a row that
    only matches exactly its own tones. */
struct ChordTemplate {
    std::uint8_t pattern[12];
    float weight[12];
    std::int32_t type;
    TranslatedString* name;
    std::int32_t rank;
};

inline constexpr std::int32_t kChordTemplateCount = 16;
/** The sixteen rows, built once on first use, in the order recognition visits them. */
const ChordTemplate* chordTemplateTable();

/** The titles of the seven chord types (scope "Chords"): "Major" .. "Power Chord"; null outside 0..6. */
TranslatedString* chordTypeTitle(std::int32_t type);

class Chord : public Object {
    DECLARE_CLASS(Chord, Object)
public:
    enum Type : std::int32_t {
        kUnknown = -1,
        kMajor = 0,
        kMinor = 1,
        kDiminished = 2,
        kAugmented = 3,
        kSus2 = 4,
        kSus4 = 5,
        kPower = 6,
    };
    /** Degree-map value of a tone whose degree is not known. */
    static constexpr std::uint8_t kUnknownDegree = 255;
    /** Rank of the rows that match only their own tones. */
    static constexpr std::int32_t kExactRank = 100;

    Chord() = default;
    explicit Chord(const ChordData& value) : data(value) {}
    Chord(const Chord& other) : Object(), data(other.data) {}

    const ChordData& getData() const { return data; }
    ChordData& getData() { return data; }
    void setData(const ChordData& value) { data = value; }
    /** True when any degree-map entry is set. */
    bool hasTones() const;

    /** The best-scoring template for a degree map: visited in table order, a later row replaces the best
        only with a higher score, or with an equal score and a lower rank. Always a row. */
    static const ChordTemplate& detectType(const std::uint8_t (&intervals)[12]);
    /** The semitone pitch class 0..11 of a position on the line of fifths. */
    static std::int32_t pitchClassOf(std::int32_t position);

    Object* clone() const override;
    /** "root" and "bass" folded by ±12 and held to -8..12, "intervals" token by token, "type" or else the
        detected type (-1 without tones). Always true. */
    bool load(const Storage& storage) override;
    bool saveOutput(const OutputStorage& storage) const override;
    /** "root", "bass" when it differs from the root, "intervals", "type". True. */
    bool save(const Storage& storage) const override;
    /** The full name (root, quality, extensions, bass; style 1). */
    bool toString(String& text) const override;
    /** "name", "type", "root", "bass", "rootPitch", "bassPitch"; read only. */
    bool getProperty(Variant& value, const char* name) const override;
    /** "hasInterval" (index): whether the entry index modulo 12 is set. */
    bool invokeMethod(Variant& returnValue, IMessage& message) override;

private:
    ChordData data;
};

/** Completes the records of the chord classes and lists them (Chord in "Music", ChordFormatter in "Media"
    with its class identifier). Start-up calls it once; later calls do nothing. Main thread. */
void registerChordClasses();

} // namespace tz
