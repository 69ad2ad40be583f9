/*
 * Turns chords into text and text back into chords. For output, shownExtensions picks the
 * extensions worth naming as a set of bits, extensionText drops those implied by others, and
 * ExtensionText joins the labels with separators and "add"; formatChord puts root, quality,
 * extensions and bass together. The key and context variants replace the root letter by a degree
 * or numeral and then reuse formatChord. For input, ChordScanner moves one position through the
 * text: root, quality, extensions, then a bass after a slash. That order matters, because
 * extensions alter the tones the quality has set.
 */
#include "music/model/chords/ChordFormatter.h"

#include "music/model/time/IMediaTimeContext.h"
#include "music/model/time/MediaTime.h"

#include <algorithm>

namespace tz {

namespace {

/** The texts of one notation style. */
struct ChordStyle {
    const char* minor;
    const char* diminished;
    const char* halfDiminished;
    const char* augmented;
    // Also serves as a marker while extensions are joined: a label that follows it directly gets
    // no separator.
    const char* majorSeventh;
    const char* suspendedFourth;
};

// Codes outside 1 to 4 get the first row, whose texts are all empty, so the index stays within the
// array.
const ChordStyle& styleOf(std::int32_t style) {
    static const ChordStyle styles[5] = {
        {"", "", "", "", "", ""},
        {"m", musicsymbol::kDegree, musicsymbol::kSlashedO, "+", "maj", "sus4"},
        {"mi", " dim", " hdim", " aug", "MA", "sus4"},
        {"m", musicsymbol::kDegree, musicsymbol::kSlashedO, "+", "M", "sus"},
        {"-", musicsymbol::kDegree, musicsymbol::kSlashedO, "+", musicsymbol::kDelta, "sus"},
    };
    return styles[style >= 1 && style <= 4 ? style : 0];
}

/** One shown extension: the degree it plays, its distance above the root, its label and its bit. */
struct ChordExtension {
    std::int32_t degree;
    // Counted from the root and possibly above 11, so it is reduced modulo 12 before the degree
    // map is read.
    std::int32_t semitones;
    const char* label;
    // A single bit; the sum of bits describes a chord's extensions.
    std::uint32_t bit;
};

// The two switches below and kDisplayOrder use these bit values as plain numbers, so a changed or
// added row has to be followed up in all three.
const ChordExtension chordExtensionTable[14] = {
    {2, 2, "2", 1},        {5, 6, "b5", 2},      {5, 8, "#5", 4},      {6, 9, "6", 8},
    {7, 9, "dim7", 16},    {7, 10, "7", 32},     {7, 11, "maj7", 64},  {9, 13, "b9", 128},
    {9, 14, "9", 256},     {9, 15, "#9", 512},   {11, 17, "11", 1024}, {11, 18, "#11", 2048},
    {13, 20, "b13", 4096}, {13, 21, "13", 8192},
};

// Sevenths come before the sixth and the natural tensions, and most altered tones come last.
// Joining depends on this order, since each label is spaced according to the text already written.
constexpr std::uint32_t kDisplayOrder[14] = {1, 16, 32, 64, 8, 256, 1024, 8192, 2, 4, 128, 512, 2048, 4096};

/** The dominant stack: semitones above the root of each degree 0..13. */
constexpr std::int32_t defaultSemitones[14] = {0, 0, 2, 4, 5, 7, 9, 10, 12, 14, 16, 17, 19, 21};

// A tone of unknown degree matches whichever degree is asked for; the rules in shownExtensions
// then decide how it is named.
bool holds(std::uint8_t entry, std::int32_t degree) {
    return entry == degree || entry == Chord::kUnknownDegree;
}

bool endsWith(const std::string& text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

/** Builds the extension text of one chord. */
class ExtensionText {
public:
    // Keeps a reference to the style, which must outlive the object; the rows returned by styleOf
    // are static.
    ExtensionText(std::int32_t type, std::uint32_t shown, const ChordStyle& style, bool superscript)
        : type(type), shown(shown), style(style), superscript(superscript) {}

    // Adds one label with whatever has to stand before it. A major triad with 9 and 11 but no
    // seventh gives " add9" after the first call and " add9/11" after the second.
    void append(const char* label, bool addedTone) {
        // In the style with empty texts this marker is empty too, and each text ends with an empty
        // suffix, so neither separators nor "add" are written there.
        const std::string_view marker = style.majorSeventh;
        bool written = false;
        if (!text.empty() && !endsWith(text, marker)) {
            if (contains(text, "add"))
                text += '/';
            else if (!endsWith(text, " "))
                text += ' ';
        }
        // The major seventh marker opens the text once. For bits 64 and 256 the label "7" has been
        // dropped, so the "9" arrives first and the result is "maj9".
        if (text.empty() && (shown & 64) != 0) {
            if (std::string_view(label) == "2") {
                // The 2 goes in front of the marker and is then marked as written, so that the
                // following "7" joins the marker: "2 maj7".
                text += "2 ";
                written = true;
            } else if (type != Chord::kMajor && type != Chord::kSus2 && type != Chord::kSus4 &&
                       !superscript) {
                text += ' ';
            }
            text += marker;
        }
        if (addedTone && !contains(text, "add") && !endsWith(text, marker)) {
            // The suspension belongs to the basic chord and so precedes the added tones, as in
            // "sus4 add9".
            insertSuspension();
            if (!endsWith(text, " ")) text += ' ';
            text += "add";
        }
        // The space keeps an accidental apart from the root letter: "C #11" would otherwise read
        // as a C sharp chord.
        if (text.empty() && !superscript && (label[0] == 'b' || label[0] == '#')) text += ' ';
        if (!written) text += label;
    }

    void insertSuspension() {
        if (type != Chord::kSus2 && type != Chord::kSus4) return;
        if (!text.empty() && !endsWith(text, " ")) text += ' ';
        text += type == Chord::kSus2 ? "sus2" : style.suspendedFourth;
    }

    std::string text;

private:
    std::int32_t type;
    std::uint32_t shown;
    const ChordStyle& style;
    bool superscript;
};

/** The bits of the extension rows a chord shows. */
std::uint32_t shownExtensions(std::int32_t type, const std::uint8_t (&d)[12]) {
    // The power chord is named by its "5" alone.
    if (type == Chord::kPower) return 0;
    const bool perfectFifth = holds(d[7], 5);
    // Covers the minor and major seventh only; the diminished seventh, at semitone 9, is not
    // included.
    const bool seventh = holds(d[10], 7) || holds(d[11], 7);
    std::uint32_t shown = 0;
    for (const ChordExtension& row : chordExtensionTable) {
        const bool fifth = row.degree == 5 && (row.semitones == 6 || row.semitones == 8);
        // The quality text already states the altered fifth of these two types.
        if ((type == Chord::kDiminished || type == Chord::kAugmented) && fifth) continue;
        // One entry of unknown degree can match several rows. At semitone 9 of a major chord it
        // fits 6, dim7 and 13; the rules below then show the 6 without a seventh and the 13 with
        // one.
        if (!holds(d[row.semitones % 12], row.degree)) continue;
        bool own = false;
        switch (row.bit) {
        case 1:
            own = type == Chord::kMajor || type == Chord::kMinor;
            break;
        case 2:
            // A flat fifth is named only where no perfect fifth sounds and a seventh is present.
            own = !perfectFifth && type != Chord::kAugmented && seventh;
            break;
        case 4:
            // Next to a minor triad the raised fifth also needs the major seventh at semitone 11.
            own = !perfectFifth && type != Chord::kDiminished && seventh &&
                  (type != Chord::kMinor || holds(d[11], 7));
            break;
        case 8:
            own = type != Chord::kDiminished && !seventh;
            break;
        case 16:
            own = type == Chord::kDiminished;
            break;
        case 32:
        case 64:
            own = true;
            break;
        case 128:
            own = seventh;
            break;
        case 256:
            own = type != Chord::kSus2;
            break;
        case 512:
            own = seventh && (type == Chord::kMajor || type == Chord::kAugmented);
            break;
        case 1024:
            own = type != Chord::kSus4;
            break;
        case 2048:
            // Semitone 6 is read as a raised eleventh only when another entry supplies the fifth.
            own = (perfectFifth || holds(d[8], 5)) && type != Chord::kDiminished;
            break;
        case 4096:
            own = (perfectFifth || holds(d[6], 5)) && type != Chord::kAugmented;
            break;
        case 8192:
            own = seventh;
            break;
        default:
            break;
        }
        if (own) shown |= row.bit;
    }
    return shown;
}

const char* labelOf(std::uint32_t bit) {
    for (const ChordExtension& row : chordExtensionTable)
        if (row.bit == bit) return row.label;
    return "";
}

// Walks the shown bits in display order; a label set to null drops out because another label or
// the quality implies it. For seventh, ninth and thirteenth, both lower labels are dropped and
// only "13" remains.
std::string extensionText(std::int32_t type, std::uint32_t s, const ChordStyle& style, bool superscript) {
    ExtensionText e(type, s, style, superscript);
    const bool ninth = (s & (128 | 256 | 512)) != 0;
    // Natural tensions only; an altered ninth alone does not replace the seventh, so "7 b9" keeps
    // both labels.
    const bool high = (s & (256 | 1024 | 8192)) != 0;
    const bool sevenths = (s & (32 | 64)) != 0;
    for (const std::uint32_t bit : kDisplayOrder) {
        if ((s & bit) == 0) continue;
        const char* label = labelOf(bit);
        bool added = false;
        switch (bit) {
        case 1:
            if (ninth || !(type == Chord::kMajor || type == Chord::kMinor || type == Chord::kPower))
                label = nullptr;
            break;
        case 16:
            if (ninth && high) label = nullptr;
            // Shortened to "7", because the diminished quality in front already tells which
            // seventh is meant.
            label = label ? "7" : nullptr;
            break;
        case 32:
            // In a diminished chord the half-diminished text stands for this seventh.
            if (type == Chord::kDiminished || (ninth && high)) label = nullptr;
            break;
        case 64:
            // Only "7" is passed on, because append writes the major seventh marker itself.
            label = (s & 256) != 0 ? nullptr : "7";
            break;
        case 256:
            if (type == Chord::kSus2)
                label = nullptr;
            else if (sevenths)
                label = (s & 1024) != 0 || ((s & 8192) != 0 && (s & 2048) == 0) ? nullptr : label;
            else
                added = true;
            break;
        case 1024:
            added = !(sevenths && ninth);
            break;
        case 8192:
            // The thirteenth shares semitone 9 with the sixth and the diminished seventh, so the
            // same tone is not named twice.
            if ((s & (8 | 16)) != 0)
                label = nullptr;
            else
                added = !(sevenths && (s & 1024) == 0 && ninth);
            break;
        case 512:
            if (type == Chord::kMinor || type == Chord::kDiminished) label = nullptr;
            break;
        case 2048:
            // The raised eleventh and the flat fifth are both semitone 6; once the fifth is named,
            // this label would repeat it.
            if (type == Chord::kDiminished || (s & 2) != 0) label = nullptr;
            break;
        case 4096:
            if (type == Chord::kAugmented || (s & 4) != 0) label = nullptr;
            break;
        default:
            break;
        }
        if (label) e.append(label, added);
    }
    // Reached without "sus" when no added tone placed it, so a suspended chord with a seventh
    // becomes "7 sus4".
    if (!contains(e.text, "sus")) e.insertSuspension();
    // The text is a member of a local object, so it would be copied without the explicit move.
    return std::move(e.text);
}

bool isDecimalDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

String lowered(const String& text) {
    String copy(text);
    copy.toLowercase();
    return copy;
}

} // namespace

// ---- ChordFormatter --------------------------------------------------------------------------------------

DEFINE_CLASS(ChordFormatter, Object, "ChordFormatter");

Object* ChordFormatter::clone() const { return new ChordFormatter(*this); }

// Folding first brings any position into the range -8 to 12.
const char* ChordFormatter::noteName(std::int32_t position) {
    return KeySignature::noteName(KeySignature::foldRoot(position));
}

// Builds the parts the flags ask for, in fixed order. Root and remainder are kept apart because
// only the root is put into lower case.
void ChordFormatter::formatChord(String& text, const Chord& chord, std::int32_t flags,
                                 std::int32_t styleCode) {
    const ChordData& data = chord.getData();
    // A chord without a type or tones has a single form, whatever the flags and style.
    if (data.type == Chord::kUnknown || !chord.hasTones()) {
        text = String("-");
        return;
    }
    const ChordStyle& style = styleOf(styleCode);
    const std::int32_t type = data.type;
    const std::uint32_t shown = shownExtensions(type, data.intervals);
    const bool lowerCase = (flags & kLowerCaseMinor) != 0;
    const bool minorLike = type == Chord::kMinor || type == Chord::kDiminished;

    String name;
    if ((flags & kShowRoot) != 0) {
        name = String::fromUTF8(noteName(data.root));
        if (lowerCase && minorLike) name.toLowercase();
    }
    std::string rest;
    if ((flags & kShowQuality) != 0) {
        // A lower-case root already says minor, so the minor text is left out then. A diminished
        // chord keeps its sign, and the minor seventh, bit 32, selects the half-diminished one.
        if (type == Chord::kMinor && !lowerCase)
            rest += style.minor;
        else if (type == Chord::kDiminished)
            rest += (shown & 32) != 0 ? style.halfDiminished : style.diminished;
        else if (type == Chord::kAugmented)
            rest += style.augmented;
        else if (type == Chord::kPower)
            rest += "5";
    }
    if ((flags & kShowExtensions) != 0) {
        const bool superscript = (flags & kSuperscript) != 0;
        const std::string e = extensionText(type, shown, style, superscript);
        // The tags are written only around actual content, so a plain triad gets no empty pair.
        if (!e.empty()) rest += superscript ? "[sup]" + e + "[/sup]" : e;
    }
    if ((flags & kShowBass) != 0 && data.bass != data.root) {
        rest += '/';
        rest += noteName(data.bass);
    }
    name.append(String::fromUTF8(rest));
    text = name;
}

void ChordFormatter::formatInKey(String& text, const Chord& chord, const KeySignature& key, bool superscript,
                                 std::int32_t style, std::int32_t nameMode) {
    const std::int32_t sup = superscript ? kSuperscript : 0;
    if (nameMode == kLetters) {
        formatChord(text, chord, kFullName | sup, style);
        return;
    }
    const ChordData& data = chord.getData();
    if (data.type == Chord::kUnknown || !chord.hasTones()) {
        text = String("-"); // no degree in front of a chord that has no name
        return;
    }
    const bool roman = nameMode == kNumerals;
    String root;
    key.getDegreeName(root, data.root, roman);
    // Minor and diminished chords get lower-case numerals, and the flag passed below removes the
    // minor text to match.
    if (roman && (data.type == Chord::kMinor || data.type == Chord::kDiminished)) root = lowered(root);
    String rest;
    // Neither root nor bass is requested, since both are written as degrees here.
    formatChord(rest, chord, kShowQuality | kShowExtensions | sup | (roman ? kLowerCaseMinor : 0), style);
    // Separates two digits that would read as one number: degree 5 with a seventh becomes "5 7"
    // instead of "57".
    if (nameMode == kDegrees && !superscript && !root.isEmpty() && !rest.isEmpty() &&
        isDecimalDigit(root.at(root.length() - 1)) && isDecimalDigit(rest.at(0)))
        root.append(String(" "));
    root.append(rest);
    if (data.bass != data.root) {
        String bass;
        key.getDegreeName(bass, data.bass, roman);
        root.append(String("/"));
        root.append(bass);
    }
    text = root;
}

void ChordFormatter::formatInContext(String& text, const Chord& chord, const MediaTime& time,
                                     bool superscript, std::int32_t nameMode) {
    // Without a context there is no key to relate to, so the chord gets letters in style 1 and the
    // name mode has no effect.
    IMediaTimeContext* context = time.getContext();
    if (!context) {
        formatChord(text, chord, kFullName, 1);
        return;
    }
    KeySignatureData keyData;
    context->getKeySignatureAt(keyData, time.toMusical());
    KeySignature key(keyData);
    // Degrees are named against a major or minor scale, so other scales are treated as major.
    if (key.getScale() != KeySignature::kMajor && key.getScale() != KeySignature::kMinor)
        key.setScale(KeySignature::kMajor);
    key.transpose(context->getTransposition());
    formatInKey(text, chord, key, superscript, context->getChordNameFormat(), nameMode);
}

namespace {
/** A chord from a value, its type detected when it has tones but none. */
Chord chordForPrinting(const ChordData& value) {
    Chord chord(value);
    // A value without tones keeps its unknown type and is printed as "-".
    if (value.type == Chord::kUnknown && chord.hasTones())
        chord.getData().type = Chord::detectType(value.intervals).type;
    return chord;
}
} // namespace

bool ChordFormatter::print(String& text, const ChordData& value) {
    formatChord(text, chordForPrinting(value), kFullName, 1);
    return true;
}

bool ChordFormatter::printInContext(String& text, const ChordData& value, const MediaTime& time,
                                    bool superscript) {
    IMediaTimeContext* context = time.getContext();
    // The name mode comes from the context when there is one; formatInContext makes its own check
    // for null.
    formatInContext(text, chordForPrinting(value), time, superscript,
                    context ? context->getChordDisplayMode() : kLetters);
    return true;
}

// Returns true for unreadable text as well; the value is then the chord the scanner started with,
// so the result does not tell whether a root was found.
bool ChordFormatter::parse(ChordData& value, const String& text) {
    value = ChordScanner(text).scan();
    return true;
}

// ---- ChordScanner ----------------------------------------------------------------------------------------

namespace {
constexpr char16_t kEnDash = 0x2013, kDegreeSign = 0x00B0, kSlashedO = 0x00F8, kDelta = 0x0394,
                   kSharpSign = 0x266F, kFlatSign = 0x266D;
} // namespace

// A null character pointer is replaced by an empty literal, because a string may not be built from
// null.
ChordScanner::ChordScanner(const String& source)
    : text(source.getCharacters() ? source.getCharacters() : u"", static_cast<std::size_t>(source.length())) {
}

bool ChordScanner::startsWith(std::u16string_view token) const {
    // The clamp is needed because substr throws when the start lies beyond the end.
    return std::u16string_view(text).substr(std::min(position, text.size())).starts_with(token);
}

// Moves on only after a match, so alternatives can be tried in a chain; a longer token has to come
// before its own prefix.
bool ChordScanner::consume(std::u16string_view token) {
    if (!startsWith(token)) return false;
    position += token.size();
    return true;
}

void ChordScanner::skipMarkup() { skipNameMarkup(text, position); }

bool ChordScanner::parseNote(std::int32_t& note) {
    skipMarkup();
    if (position >= text.size()) return false;
    String letter = String::fromCharacters(std::u16string_view(text).substr(position, 1));
    letter.toUppercase();
    // Changing case can turn one character into several, and those cannot be a note letter.
    if (letter.length() != 1) return false;
    // The letters stand in order of fifths, so the index minus 1 is the position: F is -1 and C is
    // 0. A sharp adds seven fifths and a flat takes seven away, so F sharp is 6 and B flat is -2.
    static constexpr std::u16string_view kLetters = u"FCGDAEB";
    const std::size_t index = kLetters.find(letter.at(0));
    if (index == std::u16string_view::npos) return false;
    ++position;
    const auto i = static_cast<std::int32_t>(index);
    if (consume(u"#") || consume(std::u16string_view(&kSharpSign, 1)))
        note = i + 6;
    else if (consume(u"b") || consume(std::u16string_view(&kFlatSign, 1)))
        note = i - 8;
    else
        note = i - 1;
    return true;
}

// Sets the type and its basic tones; text that names no quality counts as major and leaves its
// characters for the extensions.
void ChordScanner::parseQuality() {
    ChordData& d = chord.getData();
    const auto set = [&](std::initializer_list<std::pair<std::int32_t, std::uint8_t>> tones,
                         std::int32_t type) {
        for (const auto& [semitone, degree] : tones)
            d.intervals[semitone] = degree;
        d.type = type;
    };
    // The test for "maj" keeps the "m" of "Cmaj7" from being taken as minor.
    if (consume(u"min") || (!startsWith(u"maj") && consume(u"m")) ||
        consume(std::u16string_view(&kEnDash, 1))) {
        set({{3, 3}, {7, 5}}, Chord::kMinor);
    } else if (consume(u"dim") || consume(u"o") || consume(std::u16string_view(&kDegreeSign, 1))) {
        set({{3, 3}, {6, 5}}, Chord::kDiminished);
    } else if (consume(std::u16string_view(&kSlashedO, 1)) || consume(u"hdim")) {
        set({{3, 3}, {6, 5}}, Chord::kDiminished);
        // Remembered so that a following plain 7 stays a minor seventh.
        halfDiminished = true;
    } else if (consume(u"aug") || consume(u"+")) {
        set({{4, 3}, {8, 5}}, Chord::kAugmented);
    } else if (consume(u"sus2")) {
        set({{2, 2}, {7, 5}}, Chord::kSus2);
    } else if (consume(u"sus4") || consume(u"sus")) {
        set({{5, 4}, {7, 5}}, Chord::kSus4);
    } else if (consume(u"5")) {
        set({{7, 5}}, Chord::kPower);
    } else {
        set({{4, 3}, {7, 5}}, Chord::kMajor);
        // Only this default triad may still lose its third, which lets "C7sus4" become suspended
        // after its seventh has been read.
        thirdDecided = false;
    }
}

bool ChordScanner::parseInterval(std::int32_t& degree, std::int32_t& semitone) {
    std::int32_t accidental = 0;
    if (consume(u"#") || consume(std::u16string_view(&kSharpSign, 1)))
        accidental = 1;
    else if (consume(u"b") || consume(std::u16string_view(&kFlatSign, 1)) || consume(u"min"))
        accidental = -1;
    if (position >= text.size() || !isDecimalDigit(text[position])) return false;
    std::int32_t d = text[position] - u'0';
    std::size_t end = position + 1;
    // A second digit is taken only after a 1, so "13" is one number and "69" is read as 6 and then
    // 9.
    if (d == 1 && end < text.size() && isDecimalDigit(text[end])) {
        d = 10 + (text[end] - u'0');
        ++end;
    }
    // The limit also keeps the index into defaultSemitones within its fourteen entries.
    if (d < 1 || d > 13) return false;
    position = end;
    const ChordData& data = chord.getData();
    // The seventh of a diminished chord is diminished (C°7), of a half-diminished one minor (Cø7).
    if (d == 7 && accidental == 0 && data.intervals[6] == 5 && !halfDiminished) accidental = -1;
    degree = d;
    // A flat ninth is 14 - 1 = 13 and becomes semitone 1. The second step keeps a flat first, at
    // -1, from giving a negative index.
    semitone = ((defaultSemitones[d] + accidental) % 12 + 12) % 12;
    return true;
}

bool ChordScanner::parseSuspension() {
    ChordData& d = chord.getData();
    if (consume(u"sus2")) {
        d.intervals[2] = 2;
        d.intervals[7] = 5;
        d.type = Chord::kSus2;
    } else if (consume(u"sus4") || consume(u"sus")) {
        d.intervals[5] = 4;
        d.intervals[7] = 5;
        d.type = Chord::kSus4;
    } else if (consume(u"no3rd") || consume(u"no3")) {
        d.intervals[7] = 5;
        d.type = Chord::kPower;
    } else {
        return false;
    }
    // Removes the major third set by the default quality; the flag below prevents a second
    // replacement.
    d.intervals[4] = 0;
    thirdDecided = true;
    return true;
}

// Reads extensions until nothing matches. Each one is placed in the degree map, and the first may
// bring lower degrees with it.
void ChordScanner::parseExtensions() {
    ChordData& d = chord.getData();
    skipMarkup();
    bool addedTones = false;
    for (;;) {
        const bool majorPass =
            consume(u"maj") || consume(u"j") || consume(u"M") || consume(std::u16string_view(&kDelta, 1));
        std::int32_t degree = 0;
        std::int32_t semitone = 0;
        if (!parseInterval(degree, semitone)) {
            if (consume(u"add")) {
                // Stays set for the following numbers too, so added tones bring no seventh; a
                // suspension clears it.
                addedTones = true;
                continue;
            }
            if (!thirdDecided && parseSuspension()) {
                addedTones = false;
                skipMarkup();
                continue;
            }
            return;
        }
        if (majorPass) {
            // A major seventh is the default semitone 10 raised to 11.
            if (degree == 7)
                semitone = (semitone + 1) % 12;
            else
                d.intervals[11] = 7; // maj9, maj11 and maj13 keep their major seventh
        }
        skipMarkup();
        // Moves a degree instead of doubling it: in "C7b5" the fifth is cleared at semitone 7
        // before it is set at 6.
        for (std::uint8_t& entry : d.intervals)
            if (entry == degree) {
                entry = 0;
                break;
            }
        d.intervals[semitone] = static_cast<std::uint8_t>(degree);
        if (degree == 5)
            for (const std::int32_t other : {7, 8, 9})
                if (other != semitone && holds(d.intervals[other], 5)) d.intervals[other] = 0;
        // A natural 9, 11 or 13 brings the odd degrees below it, down to the seventh.
        if (stackAllowed && !addedTones && degree % 2 == 1 && degree > 7 &&
            semitone == defaultSemitones[degree] % 12) {
            // "C9" brings the seventh, and "C13" brings the ninth and the seventh.
            for (std::int32_t k = degree - 2; k >= 7; k -= 2) {
                // The natural eleventh is left out of a thirteenth chord.
                if (degree == 13 && k == 11) continue;
                // With a major marker the seventh already stands at semitone 11, so none is added
                // at 10.
                if (k == 7 && majorPass) break;
                d.intervals[defaultSemitones[k] % 12] = static_cast<std::uint8_t>(k);
            }
        }
        // Only the first number can bring others: "C69" gets a sixth and a ninth but no seventh.
        stackAllowed = false;
    }
}

ChordData ChordScanner::scan() {
    std::int32_t root = 0;
    // Without a root letter nothing has been changed yet, so the initial chord data is returned.
    if (!parseNote(root)) return chord.getData();
    ChordData& d = chord.getData();
    d.root = root;
    d.bass = root;
    std::fill(std::begin(d.intervals), std::end(d.intervals), 0);
    d.intervals[0] = 1;
    d.type = Chord::kUnknown;
    skipMarkup();
    // Has to precede parseQuality, which resets it for the default major triad.
    thirdDecided = true;
    parseQuality();
    parseExtensions();
    // The search starts at the reading position, so characters the extensions could not use are
    // skipped up to the slash.
    const std::size_t slash = text.find(u'/', std::min(position, text.size()));
    if (slash != std::u16string::npos) {
        position = slash + 1;
        std::int32_t bass = 0;
        // Text after the slash that is not a note leaves the bass on the root, as in "C6/9".
        if (parseNote(bass)) d.bass = bass;
    }
    return d;
}

} // namespace tz
