// ChordFormatter: chord names from chords (root, quality, sevenths, sixths, tensions, alterations,
// suspensions and added tones, the bass after a slash) in four notation styles, by letter or within a key
// by degree number or roman numeral; and typed chord names read back into chords.
#pragma once

#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/String.h"
#include "music/model/chords/Chord.h"
#include "music/model/maps/KeySignature.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tz {

class MediaTime;

/** Prints chords as names and reads names back. */
class IChordFormatter : public IUnknown {
public:
    static constexpr UID iid{0x1A7B1217, 0x5B23, 0x4DF0, 0xAC, 0x90, 0x43, 0x27, 0x59, 0xBF, 0x3B, 0xCA};
    /** The name in the key and with the display settings of the time's context (letters, style 1 without
        one). True. */
    virtual bool printInContext(String& text, const ChordData& chord, const MediaTime& time,
                                bool superscript) = 0;
    /** The full name in style 1. True. */
    virtual bool print(String& text, const ChordData& chord) = 0;
    /** Reads a typed name; writes all 24 bytes (type -1 when no root reads) and answers true. */
    virtual bool parse(ChordData& chord, const String& text) = 0;

protected:
    ~IChordFormatter() = default;
};

class ChordFormatter : public Implements<Object, IChordFormatter> {
    DECLARE_CLASS(ChordFormatter, Object)
public:
    static constexpr UID classUID{0x7512C92F, 0x15A4, 0x4FE5, 0xB0, 0x98, 0xFD, 0xFF, 0x6B, 0x05, 0xE5, 0x29};

    enum Flags : std::int32_t {
        kShowRoot = 1,
        kShowQuality = 2,
        kShowExtensions = 4,
        kShowBass = 8,
        kSuperscript = 16,
        kLowerCaseMinor = 32,
        kFullName = kShowRoot | kShowQuality | kShowExtensions | kShowBass,
    };
    enum NameMode : std::int32_t { kLetters = 1, kDegrees = 2, kNumerals = 3 };

    ChordFormatter() = default;
    ChordFormatter(const ChordFormatter&) : Implements() {}

    /** Composes a name; "-" for a chord without type or tones. Roots and basses outside -8..12 are folded by
        ±12 and held to the range before they are named. */
    static void formatChord(String& text, const Chord& chord, std::int32_t flags, std::int32_t style);
    /** Name mode 1: letters; 2: the key's degree numbers ("5 7"); 3: roman numerals ("V7", "vi"). */
    static void formatInKey(String& text, const Chord& chord, const KeySignature& key, bool superscript,
                            std::int32_t style, std::int32_t nameMode);
    /** In the key at the time (made major when it has no major or minor scale), transposed by the context's
        transposition, in the context's chord style; letters and style 1 without a context. */
    static void formatInContext(String& text, const Chord& chord, const MediaTime& time, bool superscript,
                                std::int32_t nameMode);
    /** The note name of a position, folded and held to -8..12 first. */
    static const char* noteName(std::int32_t position);

    Object* clone() const override;
    bool printInContext(String& text, const ChordData& chord, const MediaTime& time,
                        bool superscript) override;
    bool print(String& text, const ChordData& chord) override;
    bool parse(ChordData& chord, const String& text) override;
};

/** The state of reading one typed chord name. */
class ChordScanner {
public:
    explicit ChordScanner(const String& text);
    /** The chord read (type -1, root 0, bass 0, no tones when no root reads). */
    ChordData scan();

private:
    std::u16string text;
    std::size_t position = 0;
    Chord chord;
    bool stackAllowed = true;
    bool halfDiminished = false;
    bool thirdDecided = false;

    bool startsWith(std::u16string_view token) const;
    bool consume(std::u16string_view token);
    void skipMarkup();
    bool parseNote(std::int32_t& note);
    void parseQuality();
    void parseExtensions();
    bool parseInterval(std::int32_t& degree, std::int32_t& semitone);
    bool parseSuspension();
};

} // namespace tz
