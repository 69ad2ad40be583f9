/*
 * Converts a musical key between a plain record, stored attributes and a readable name, and
 * respells tonics and pitches to suit a key. Tonic and pitches are positions on the line of
 * fifths, where one step is seven semitones: arithmetic modulo 12 gives a pitch class, modulo 7 a
 * letter, and moving by 12 changes the spelling but not the sound. Naming, loading, saving and
 * scanning share one table of scale kinds. The kind is held beside the twelve flags, so code that
 * changes one has to consider the other; for a custom key the flags alone describe the scale.
 */
#include "music/model/maps/KeySignature.h"

#include "foundation/objects/attributes/AttributeHandler.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/text/TranslatedString.h"
#include "music/model/maps/MusicalScale.h"
#include "music/model/maps/StoredValues.h"
#include "platform/base/Hex.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace tz {

namespace {

// Indexed by position + 8, so position -8 reads entry 0 and C, position 0, reads entry 8. The
// order has to match kLowestRoot and kHighestRoot.
constexpr const char* kNoteNames[21] = {
    "F\xE2\x99\xAD",
    "C\xE2\x99\xAD",
    "G\xE2\x99\xAD",
    "D\xE2\x99\xAD",
    "A\xE2\x99\xAD",
    "E\xE2\x99\xAD",
    "B\xE2\x99\xAD",
    "F",
    "C",
    "G",
    "D",
    "A",
    "E",
    "B",
    "F\xE2\x99\xAF",
    "C\xE2\x99\xAF",
    "G\xE2\x99\xAF",
    "D\xE2\x99\xAF",
    "A\xE2\x99\xAF",
    "E\xE2\x99\xAF",
    "B\xE2\x99\xAF",
};

/** (x mod m) taken non-negative. */
std::int64_t floorMod(std::int64_t x, std::int64_t m) {
    // The C++ remainder takes the sign of x. F at position -1 gives -7 % 12 = -7, and adding 12
    // yields its pitch class 5.
    const std::int64_t r = x % m;
    return r < 0 ? r + m : r;
}

/** The semitone pitch class of a position on the line of fifths. */
std::int32_t pitchClassOf(std::int64_t position) {
    return static_cast<std::int32_t>(floorMod(position * 7, 12));
}

/** The diatonic index (C 0 .. B 6) of a position's letter. */
std::int32_t diatonicIndexOf(std::int64_t position) {
    static constexpr std::int32_t kIndexOfLetter[7] = {3, 0, 4, 1, 5, 2, 6}; // F C G D A E B
    // Adding 8 keeps the sum non-negative from position -8 up and lines F up with entry 0: C is (0
    // + 8) % 7 = 1, which reads index 0, and F♯ at 6 gives 14 % 7 = 0, the same entry as F.
    return kIndexOfLetter[floorMod(position + 8, 7)];
}

// Compares set against not set, not byte values, so flags of 1 agree with the 0xFF flags of the
// mode table.
bool agreesWith(const std::uint8_t (&a)[12], const std::uint8_t (&b)[12]) {
    for (std::int32_t i = 0; i < 12; ++i)
        if ((a[i] != 0) != (b[i] != 0)) return false;
    return true;
}

String utf8(const char* text) { return String::fromUTF8(text); }

} // namespace

void skipNameMarkup(std::u16string_view text, std::size_t& i) {
    if (i < text.size() && text[i] == u' ') ++i;
    if (i < text.size() && text[i] == u'[') {
        const std::size_t close = text.find(u']', i);
        // A bracket without its closing partner swallows the rest of the text, which leaves i at
        // the end.
        i = close == std::u16string_view::npos ? text.size() : close + 1;
    }
    if (i < text.size() && text[i] == u' ') ++i;
}

std::string degreeMapText(const std::uint8_t (&bytes)[12]) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (std::int32_t i = 0; i < 12; ++i) {
        if (i > 0) text += ' ';
        // The high digit is written for values of 16 and more, so 255 becomes "FF", 13 becomes "D"
        // and 0 becomes "0".
        if (bytes[i] >= 16) text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

void readDegreeMapText(std::string_view text, std::uint8_t (&bytes)[12]) {
    std::size_t at = 0;
    for (std::int32_t i = 0; i < 12; ++i) {
        std::size_t p = at;
        while (p < text.size() && (text[p] == ' ' || (text[p] >= '\t' && text[p] <= '\r')))
            ++p;
        std::uint32_t byte = 0;
        bool read = false;
        for (; p < text.size(); ++p) {
            const std::int32_t digit = hexDigitValue(text[p]);
            if (digit < 0) break;
            // Masking at each digit keeps the last two digits of a longer token: "123" reads as
            // 0x23.
            byte = (byte * 16 + static_cast<std::uint32_t>(digit)) & 0xFF;
            read = true;
        }
        if (read) bytes[i] = static_cast<std::uint8_t>(byte);
        // The search starts where reading stopped, so the rest of an unreadable token is passed
        // over and the following token still lands in its own slot. In "FF x 5" byte 1 keeps its
        // value and byte 2 becomes 5.
        const std::size_t blank = text.find(' ', p);
        if (blank == std::string_view::npos) break;
        at = blank + 1;
    }
}

const KeyModeInfo* keyModeTable() {
    // Built once on first use (the titles translate on their first use), never changed afterwards.
    static TranslatedString majorTitle("KeySignature", "Major");
    static TranslatedString minorTitle("KeySignature", "Minor");
    // The order is the numbering of KeySignature::Scale, since kinds index this table directly.
    // Kind 0 has no title, so code that uses titles has to exclude it first.
    static const KeyModeInfo table[kKeyModeCount] = {
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "", nullptr, ""},
        {{0xFF, 0, 0xFF, 0, 0xFF, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF}, "major", &majorTitle, "%(1)"},
        {{0xFF, 0, 0xFF, 0xFF, 0, 0xFF, 0, 0xFF, 0xFF, 0, 0xFF, 0}, "minor", &minorTitle, "%(1)m"},
    };
    return table;
}

// Tries the kinds in table order. Twelve clear flags match kind 0, so they classify as no scale
// and not as custom.
std::int32_t classifyKeyMode(const std::uint8_t (&intervals)[12]) {
    const KeyModeInfo* table = keyModeTable();
    for (std::int32_t kind = 0; kind < kKeyModeCount; ++kind)
        if (agreesWith(table[kind].steps, intervals)) return kind;
    return KeySignature::kCustom;
}

// ---- KeySignature ----------------------------------------------------------------------------------------

// A value embedded in other objects, made by its constructors: the record has no factory.
DEFINE_CLASS_ABSTRACT(KeySignature, Object, "KeySignature");

// The flag bytes are copied as they come, and the kind is then derived from them. Classification
// has to follow the copy because it reads the member array.
KeySignature::KeySignature(const KeySignatureData& data) : root(foldRoot(data.root)) {
    std::memcpy(intervals, data.intervals, sizeof intervals);
    scale = classifyKeyMode(intervals);
}

// The kind is copied and not derived again, because a key may be marked custom although its flags
// agree with a table entry, for instance after loading "intervals".
KeySignature::KeySignature(const KeySignature& other) : Object(), root(other.root), scale(other.scale) {
    std::memcpy(intervals, other.intervals, sizeof intervals);
}

Object* KeySignature::clone() const { return new KeySignature(*this); }

KeySignatureData KeySignature::getData() const {
    KeySignatureData data;
    data.root = root;
    std::memcpy(data.intervals, intervals, sizeof intervals);
    return data;
}

// A shift by 12 names the same pitch another way: 13 becomes 1 and -9 becomes 3. One shift may not
// be enough, so 30 becomes 18 and is then held to 12, which is a different pitch. The 64-bit
// parameter leaves room for the shift at the ends of the 32-bit range.
std::int32_t KeySignature::foldRoot(std::int64_t value) {
    if (value < kLowestRoot)
        value += 12;
    else if (value > kHighestRoot)
        value -= 12;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, kLowestRoot, kHighestRoot));
}

const char* KeySignature::noteName(std::int32_t position) {
    // Positions beyond the range are clamped here, not folded as in foldRoot, so 13 reads the name
    // at 12.
    return kNoteNames[std::clamp(position, kLowestRoot, kHighestRoot) - kLowestRoot];
}

void KeySignature::setScale(std::int32_t kind) {
    scale = kind;
    if (kind >= 0 && kind < kKeyModeCount)
        std::memcpy(intervals, keyModeTable()[kind].steps, sizeof intervals);
}

void KeySignature::getName(String& text, bool shortForm, bool localized) const {
    if (scale == kNone) {
        text = String("-");
        return;
    }
    const std::string note = noteName(root);
    // Kind 0 has already returned, so passing this test leaves major or minor, whose title
    // pointers are set. The long form below relies on that.
    if (scale < 0 || scale >= kKeyModeCount) {
        text = String::fromUTF8(note);
        return;
    }
    const KeyModeInfo& mode = keyModeTable()[scale];
    if (shortForm) {
        std::string pattern = mode.namePattern;
        // The four characters of the placeholder are replaced by the note, so the minor pattern
        // "%(1)m" with A gives "Am".
        if (const std::size_t at = pattern.find("%(1)"); at != std::string::npos)
            pattern.replace(at, 4, note);
        text = String::fromUTF8(pattern);
        return;
    }
    text = String::fromUTF8(note + " ");
    text.append(localized ? mode.title->get() : String::fromUTF8(mode.title->getText()));
}

// Reduces the pitch to its semitone distance from the tonic and counts the scale tones up to it. A
// pitch outside the scale is labelled from the scale tone a semitone higher, with a flat. In C
// major, E♭ at position -3 has pitch class 3, E above it is the third tone, and the label is "♭3".
bool KeySignature::getDegreeName(String& text, std::int32_t pitch, bool roman) const {
    const std::int32_t tonic = pitchClassOf(root);
    // A key without flags would make every pitch foreign, so in that case all twelve semitones
    // count as scale tones and the degrees run from 1 to 12.
    bool any = false;
    for (const std::uint8_t flag : intervals)
        any = any || flag != 0;
    const auto isScaleTone = [&](std::int32_t pitchClass) {
        return !any || intervals[floorMod(pitchClass - tonic, 12)] != 0;
    };
    const auto degreeOf = [&](std::int32_t pitchClass) {
        const std::int32_t above = static_cast<std::int32_t>(floorMod(pitchClass - tonic, 12));
        std::int32_t count = 0;
        for (std::int32_t i = 0; i <= above; ++i)
            if (!any || intervals[i] != 0) ++count;
        // The tonic itself is counted, hence the minus one for a zero-based degree. G in C major
        // counts 0, 2, 4, 5 and 7, five tones, and yields 4.
        return count - 1;
    };

    const std::int32_t p = pitchClassOf(pitch);
    std::int32_t degree = -1;
    const char* sign = "";
    if (isScaleTone(p)) {
        degree = degreeOf(p);
    } else if (const std::int32_t upper = (p + 1) % 12; isScaleTone(upper)) {
        degree = degreeOf(upper);
        sign = musicsymbol::kFlat;
        // F♯ in C major first finds G, degree 4, and is relabelled as degree 3 with a sharp,
        // printed "♯4".
        if (degree == 4) { // a tritone above the tonic is a sharp four, not a flat five
            degree = 3;
            sign = musicsymbol::kSharp;
        }
    } else {
        sign = musicsymbol::kFlat;
    }
    text = utf8(sign);
    if (roman)
        text.append(MusicalScale::getDegreeNumeral(degree));
    else
        text.appendIntValue(degree + 1);
    return true;
}

void KeySignature::transpose(std::int32_t semitones) {
    // Decided from the old root before it moves. Roots below -1 favour flats, and so do roots
    // below 6 when the flags agree with major, whatever the stored kind says.
    const bool prefersFlats = root < -1 || (agreesWith(intervals, keyModeTable()[kMajor].steps) && root < 6);
    // Works on the pitch class in 64 bits, so a large semitone count cannot overflow the sum or
    // the product after it.
    const std::int64_t moved = static_cast<std::int64_t>(pitchClassOf(root)) + semitones;
    std::int64_t f = (moved * 7 + 1) % 12 - 1; // the remainder keeps the dividend's sign
    // The value lies between -12 and 10 at this point; -12 to -9 have no note name and become 0 to
    // 3.
    if (f < kLowestRoot)
        f += 12;
    else if (f > kHighestRoot)
        f -= 12;
    f = std::clamp<std::int64_t>(f, kLowestRoot, kHighestRoot);
    // Positions -1 to 5 stay as they are. Outside them the preference picks the spelling: C major
    // up one semitone gives 7, C♯, which becomes -5, D♭, while A minor up one gives 10, A♯, and
    // keeps it.
    if (f < -1 || f > 5) {
        if (prefersFlats && f >= 6)
            f -= 12;
        else if (!prefersFlats && f < -1)
            f += 12;
    }
    root = static_cast<std::int32_t>(std::clamp<std::int64_t>(f, kLowestRoot, kHighestRoot));
}

// Respells by moving the pitch 12 positions, which changes its letter but not its sound. The
// parameter is both input and result.
bool KeySignature::fitPitchToKey(std::int32_t& pitch) const {
    // A minor, and any key of another kind on C, take a fixed window instead of the letter test: 8
    // becomes -4 and -5 becomes 7. This branch returns true without looking at the flags.
    if ((scale == kMinor && root == 3) || (scale != kMinor && root == 0)) {
        if (pitch > 7)
            pitch -= 12;
        else if (pitch <= -5)
            pitch += 12;
        return true;
    }
    const std::int32_t above =
        static_cast<std::int32_t>(floorMod(pitchClassOf(pitch) - pitchClassOf(root), 12));
    if (intervals[above] == 0) return false;
    std::int32_t degree = 0;
    for (std::int32_t i = 0; i <= above; ++i)
        if (intervals[i] != 0) ++degree;
    // The nth scale tone should carry the nth letter counted from the tonic's. In G major, G♭ at
    // -6 is the seventh tone, and 4 + 7 - 1 = 10 leaves 3, the letter F. G♭ has letter index 4, so
    // it moves to 6, F♯.
    const std::int64_t expected = floorMod(diatonicIndexOf(root) + degree - 1, 7);
    if (diatonicIndexOf(pitch) == expected) return true;
    // Positions 1 to 3 stay even when the letter differs, because a shift of 12 either way would
    // leave the range -8 to 12.
    if (pitch >= 4)
        pitch -= 12;
    else if (pitch <= 0)
        pitch += 12;
    return true;
}

bool KeySignature::equals(const Object& other) const {
    // The type test has to come before the static_cast, which checks nothing itself.
    if (!other.canCast(KeySignature::typeInfo)) return false;
    const auto& key = static_cast<const KeySignature&>(other);
    if (key.root != root) return false;
    if (key.scale == kCustom) return std::memcmp(key.intervals, intervals, sizeof intervals) == 0;
    return key.scale == scale;
}

bool KeySignature::load(const Storage& storage) {
    const Attributes& list = storage.getAttributes();
    std::int32_t stored = 0;
    storedvalue::readInt32(list, "root", stored);
    root = foldRoot(stored);

    Variant value;
    // A "scale" entry takes precedence: once it is present, "intervals" is not read.
    if (list.getAttribute(value, "scale")) {
        String name;
        value.toString(name);
        const std::string text = name.toUTF8();
        for (std::int32_t kind = 0; kind < kKeyModeCount; ++kind)
            if (text == keyModeTable()[kind].identifier) {
                setScale(kind);
                return true;
            }
        scale = kCustom; // an unknown name keeps the flags as they were
        return true;
    }
    if (list.getAttribute(value, "intervals")) {
        String content;
        value.toString(content);
        readDegreeMapText(content.toUTF8(), intervals);
        // Marked custom without classifying, even if the bytes match major or minor. With neither
        // entry present, the kind and flags keep their earlier values.
        scale = kCustom;
    }
    return true;
}

bool KeySignature::saveOutput(const OutputStorage& storage) const {
    IAttributeHandler& out = storage.getReceiver();
    out.setValueByName("root", Variant(root));
    // Follows the same choice as save but sends the values to the output's receiver. A kind
    // outside -1 to 2 writes its root alone.
    if (scale >= 0 && scale < kKeyModeCount)
        out.setValueByName("scale", Variant(keyModeTable()[scale].identifier));
    else if (scale == kCustom)
        out.setValueByName("intervals", Variant(String(degreeMapText(intervals).c_str())));
    return true;
}

bool KeySignature::save(const Storage& storage) const {
    Attributes& list = storage.getAttributes();
    list.setAttribute("root", Variant(root));
    if (scale >= 0 && scale < kKeyModeCount)
        list.setAttribute("scale", Variant(String(keyModeTable()[scale].identifier)));
    else if (scale == kCustom)
        list.setAttribute("intervals", Variant(String(degreeMapText(intervals).c_str())));
    return true;
}

bool KeySignature::toString(String& text) const {
    getName(text, true, false);
    return true;
}

// ---- KeySignatureFormatter -------------------------------------------------------------------------------

DEFINE_CLASS(KeySignatureFormatter, Object, "KeySignatureFormatter");

Object* KeySignatureFormatter::clone() const { return new KeySignatureFormatter(*this); }

bool KeySignatureFormatter::print(String& text, const KeySignatureData& key) {
    // The temporary key folds the root and classifies the flags, so a record with unmatched flags
    // prints as its tonic alone and one without flags as "-".
    KeySignature(key).getName(text, false, false);
    return true;
}

bool KeySignatureFormatter::scan(KeySignatureData& key, const String& text) {
    const std::u16string_view chars(text.getCharacters() ? text.getCharacters() : u"",
                                    static_cast<std::size_t>(text.length()));
    std::size_t i = 0;
    skipNameMarkup(chars, i);
    if (i >= chars.size()) return false;

    // The letter, upper-cased through the text library (one character, a surrogate pair included).
    const std::size_t letterLength = chars[i] >= 0xD800 && chars[i] <= 0xDBFF && i + 1 < chars.size() ? 2 : 1;
    String letter = text.subString(static_cast<std::int32_t>(i), static_cast<std::int32_t>(letterLength));
    letter.toUppercase();
    // Upper-casing can yield more than one code unit, and a surrogate pair has two; neither can be
    // a note letter.
    if (letter.length() != 1) return false;
    static constexpr std::int32_t kPositionOfLetter[7] = {3, 5, 0, 2, 4, -1, 1}; // A B C D E F G
    const char16_t upper = letter.at(0);
    if (upper < u'A' || upper > u'G') return false;
    std::int32_t position = kPositionOfLetter[upper - u'A'];
    i += letterLength;

    if (i < chars.size()) {
        // A sharp is seven fifths up and a flat seven down: F goes from -1 to 6 and B from 5 to
        // -2. With one accidental the extremes are F♭ at -8 and B♯ at 12, so the result needs no
        // clamping.
        if (chars[i] == u'#' || chars[i] == 0x266F) {
            position += 7;
            ++i;
        } else if (chars[i] == u'b' || chars[i] == 0x266D) {
            position -= 7;
            ++i;
        }
    }
    skipNameMarkup(chars, i);

    std::int32_t kind = KeySignature::kMajor;
    if (i < chars.size()) {
        const String rest = text.subString(static_cast<std::int32_t>(i));
        const KeyModeInfo* table = keyModeTable();
        std::int32_t found = -1;
        // Starts at 1 because kind 0 has no title to compare with.
        for (std::int32_t k = 1; k < kKeyModeCount && found < 0; ++k)
            if (rest.startsWith(utf8(table[k].title->getText()))) found = k;
        for (std::int32_t k = 1; k < kKeyModeCount && found < 0; ++k) {
            const String& translated = table[k].title->get();
            if (!translated.isEmpty() && rest.startsWith(translated)) found = k;
        }
        // The bare "m" is tried after the titles, since a translated title, even that of major,
        // may begin with the same letter. Text that matches nothing counts as major.
        if (found < 0) found = rest.startsWith(String("m")) ? KeySignature::kMinor : KeySignature::kMajor;
        kind = found;
    }
    // Each failing return lies above, so the record is written either completely or not at all.
    key.root = position;
    std::memcpy(key.intervals, keyModeTable()[kind].steps, sizeof key.intervals);
    return true;
}

} // namespace tz
