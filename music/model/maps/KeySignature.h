// KeySignature: the key of a piece at a point of the song (a tonic on the line of fifths, the semitones of
// its scale and the scale's kind), the scale-kind table keys are classified by, and the formatter that
// turns a key into its name and back.
#pragma once

#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/String.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tz {

class TranslatedString;

/** A key as maps store it and formatters take it: the tonic's position on the line of fifths (C 0, G 1,
    F -1; -8 F♭ to 12 B♯) and twelve flags, entry i non-zero when the pitch i semitones above the tonic
    belongs to the scale. */
struct KeySignatureData {
    std::int32_t root = 0;
    std::uint8_t intervals[12] = {};

    bool operator==(const KeySignatureData&) const = default;
};
static_assert(sizeof(KeySignatureData) == 16);

/** A chord as it travels by value between the chord track, the time context and the chord formatter: its
    type (-1 unknown, 0 major .. 6 power chord), root and bass on the line of fifths, and a degree map,
    entry i the degree (1, 2, 3, 4, 5, 6, 7, 9, 11, 13; 255 unknown; 0 absent) of the tone i semitones
    above the root. */
struct ChordData {
    std::int32_t type = -1;
    std::int32_t root = 0;
    std::int32_t bass = 0;
    std::uint8_t intervals[12] = {};

    bool operator==(const ChordData&) const = default;
};
static_assert(sizeof(ChordData) == 24);

/** One scale kind: its flags, stored name, title (scope "KeySignature") and short name pattern. */
struct KeyModeInfo {
    std::uint8_t steps[12];
    const char* identifier;  ///< "major", "minor"; "" for kind 0
    TranslatedString* title; ///< null for kind 0
    const char* namePattern; ///< "%(1)" stands for the tonic's name
};

/** The three scale kinds (none, major, minor), built once on first use; also the key-mode table keys are
    classified by elsewhere. */
const KeyModeInfo* keyModeTable();
inline constexpr std::int32_t kKeyModeCount = 3;
/** The index of the first kind whose flags agree with intervals as set or not set; -1 for none. */
std::int32_t classifyKeyMode(const std::uint8_t (&intervals)[12]);

namespace musicsymbol {
inline constexpr const char* kFlat = "\xE2\x99\xAD";    // U+266D
inline constexpr const char* kSharp = "\xE2\x99\xAF";   // U+266F
inline constexpr const char* kNatural = "\xE2\x99\xAE"; // U+266E
inline constexpr const char* kEnDash = "\xE2\x80\x93";  // U+2013, a minor chord's sign
inline constexpr const char* kDegree = "\xC2\xB0";      // U+00B0, diminished
inline constexpr const char* kSlashedO = "\xC3\xB8";    // U+00F8, half-diminished
inline constexpr const char* kDelta = "\xCE\x94";       // U+0394, the major-seventh marker
} // namespace musicsymbol

/** A blank, then a "[...]" part (to its "]" or the end), then a blank: what key and chord names skip. */
void skipNameMarkup(std::u16string_view text, std::size_t& i);
/** Twelve bytes as stored texts write them: upper-case hex without leading zeros, the first as "%X", each
    following one as " %X". */
std::string degreeMapText(const std::uint8_t (&bytes)[12]);
/** Reads such a text token by token as " %hhX" (white space, hex digits kept to a byte); the next token
    follows the next blank. A token that does not read leaves its byte, and so do bytes after the last. */
void readDegreeMapText(std::string_view text, std::uint8_t (&bytes)[12]);

class KeySignature : public Object {
    DECLARE_CLASS(KeySignature, Object)
public:
    enum Scale : std::int32_t { kCustom = -1, kNone = 0, kMajor = 1, kMinor = 2 };
    static constexpr std::int32_t kLowestRoot = -8;
    static constexpr std::int32_t kHighestRoot = 12;

    KeySignature() = default;
    /** Copies the key and classifies it; a root outside -8..12 is folded by ±12 and held to the range,
        as loading does. */
    explicit KeySignature(const KeySignatureData& data);
    KeySignature(const KeySignature& other);

    std::int32_t getRoot() const { return root; }
    std::int32_t getScale() const { return scale; }
    const std::uint8_t (&getIntervals() const)[12] { return intervals; }
    KeySignatureData getData() const;

    /** Stores the kind; for 0, 1 and 2 the flags become the kind's, for any other value they stay. */
    void setScale(std::int32_t kind);
    /** "-" for kind 0; the tonic's name alone for a custom key; else the short form ("C", "Am") or the
        long one ("E♭ Minor", with the translated title when localized). */
    void getName(String& text, bool shortForm, bool localized) const;
    /** The label of a pitch (a position on the line of fifths) as a degree of the key: "5", "♭3", "♯4";
        roman numerals when roman. True. */
    bool getDegreeName(String& text, std::int32_t pitch, bool roman) const;
    /** Moves the tonic by semitones, named by the key's preference for flats or sharps. */
    void transpose(std::int32_t semitones);
    /** Renames a pitch enharmonically so that its letter fits the key; false (unchanged) for a pitch
        outside the scale. */
    bool fitPitchToKey(std::int32_t& pitch) const;

    /** The note name of a position on the line of fifths (held to -8..12). */
    static const char* noteName(std::int32_t position);
    /** root folded by ±12 once and held to -8..12. */
    static std::int32_t foldRoot(std::int64_t root);

    Object* clone() const override;
    /** True when other is a KeySignature with the same root and, when other's kind is custom, the same
        twelve bytes, else the same kind. */
    bool equals(const Object& other) const override;
    /** "root" (folded and held), "scale" by stored name, else "intervals" (hex bytes). Always true. */
    bool load(const Storage& storage) override;
    bool saveOutput(const OutputStorage& storage) const override;
    /** "root", then "scale" for kinds 0..2 or "intervals" for a custom key. True. */
    bool save(const Storage& storage) const override;
    /** The short name. */
    bool toString(String& text) const override;

private:
    std::int32_t root = 0;
    std::uint8_t intervals[12] = {};
    std::int32_t scale = kNone;
};

/** Prints a key as its long, untranslated name and scans typed names back. */
class IKeySignatureFormatter : public IUnknown {
public:
    static constexpr UID iid{0x3AFA9FD9, 0x9A1B, 0x4D34, 0x8E, 0x66, 0x79, 0xC7, 0xF6, 0xD5, 0xF9, 0x67};
    virtual bool print(String& text, const KeySignatureData& key) = 0;
    /** False, key untouched, when no note name can be read. */
    virtual bool scan(KeySignatureData& key, const String& text) = 0;

protected:
    ~IKeySignatureFormatter() = default;
};

class KeySignatureFormatter : public Implements<Object, IKeySignatureFormatter> {
    DECLARE_CLASS(KeySignatureFormatter, Object)
public:
    static constexpr UID classUID{0xB871F038, 0xC4F9, 0x493C, 0xB6, 0xA5, 0x33, 0xE8, 0x3E, 0x13, 0x9E, 0xFB};

    KeySignatureFormatter() = default;
    KeySignatureFormatter(const KeySignatureFormatter&) : Implements() {}

    Object* clone() const override;
    bool print(String& text, const KeySignatureData& key) override;
    /** A letter A-G (either case), at most one accidental ("#", "♯", "b", "♭"), markup skipped (a blank, a
        "[...]" part, a blank), then "Major"/"Minor", their translations, "m" or nothing; text after the
        match is ignored. */
    bool scan(KeySignatureData& key, const String& text) override;
};

} // namespace tz
