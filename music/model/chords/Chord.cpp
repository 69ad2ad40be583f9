/*
 * Recognises, stores and exposes a chord held as a root, a bass, a type and a map of twelve
 * semitones to the degrees they play. The template table is built on first use and then shared by
 * all callers; detectType scores a degree map against its rows. Loading fills the map first and
 * falls back on detectType only when no type was stored, while both save paths write the values
 * that loading reads. Root and bass are positions on the line of fifths, and pitchClassOf turns
 * them into semitones for scripts. Text output is left to ChordFormatter.
 */
#include "music/model/chords/Chord.h"

#include "foundation/objects/attributes/AttributeHandler.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/text/TranslatedString.h"
#include "music/model/chords/ChordFormatter.h"
#include "music/model/maps/StoredValues.h"
#include "platform/system/threads/MainThread.h"

#include <mutex>
#include <string_view>

namespace tz {

namespace {

// Describes the properties to scripts; getProperty answers the same names in its own chain of
// comparisons, so a new property needs a change in both places. The row of nulls ends the table.
const PropertyDefinition chordProperties[] = {
    {"name", kTypeString, "string", nullptr}, {"type", kTypeInt, "int", nullptr},
    {"root", kTypeInt, "int", nullptr},       {"bass", kTypeInt, "int", nullptr},
    {"rootPitch", kTypeInt, "int", nullptr},  {"bassPitch", kTypeInt, "int", nullptr},
    {nullptr, 0, nullptr, nullptr},
};

// The closing null row is needed, since readers walk the table until they meet a null name.
const MethodDefinition chordMethods[] = {
    {"hasInterval", "index: int", "bool"},
    {nullptr, nullptr, nullptr},
};

/** A row of rank 100: pattern semitones weigh w, every other one -1. */
ChordTemplate exactRow(std::initializer_list<std::pair<std::int32_t, std::uint8_t>> tones, std::int32_t type,
                       float w = 1.0f) {
    // Zero initialisation leaves the pattern empty, so semitones not listed in tones count as
    // absent from the chord.
    ChordTemplate row{};
    for (float& weight : row.weight)
        weight = -1.0f;
    for (const auto& [semitone, degree] : tones) {
        row.pattern[semitone] = degree;
        row.weight[semitone] = w;
    }
    row.type = type;
    row.name = chordTypeTitle(type);
    // This rank is what makes detectType demand the same set of semitones before it scores the
    // row.
    row.rank = Chord::kExactRank;
    return row;
}

} // namespace

// The titles are static, so the pointers stay valid after the call and callers must not delete
// them. The range check also keeps -1, the unknown type, from indexing the array.
TranslatedString* chordTypeTitle(std::int32_t type) {
    static TranslatedString titles[7] = {
        TranslatedString("Chords", "Major"),       TranslatedString("Chords", "Minor"),
        TranslatedString("Chords", "Diminished"),  TranslatedString("Chords", "Augmented"),
        TranslatedString("Chords", "sus2"),        TranslatedString("Chords", "sus4"),
        TranslatedString("Chords", "Power Chord"),
    };
    return type >= 0 && type < 7 ? &titles[type] : nullptr;
}

const ChordTemplate* chordTemplateTable() {
    // Built once on first use, never changed afterwards.
    static const ChordTemplate* const table = [] {
        // Each row gives pattern, weights, type, title and rank. Weights state how telling a
        // semitone is: a plain major triad scores 1 + 1.8 + 0.2 = 3 in the first row, but 1.5 - 1
        // + 1.5 = 2 in the power chord row, where the third counts against it.
        static ChordTemplate rows[kChordTemplateCount] = {
            {{1, 0, 0, 0, 3, 0, 0, 5, 0, 0, 0, 0},
             {1, 0, 0, -1, 1.8f, 0, 0, 0.2f, 0, 0, 0, 0},
             0,
             nullptr,
             0},
            {{1, 0, 0, 3, 0, 0, 0, 5, 0, 0, 0, 0},
             {1, 0, 0, 1.8f, -1, 0, 0, 0.2f, 0, 0, 0, 0},
             1,
             nullptr,
             0},
            {{1, 0, 0, 3, 0, 0, 5, 0, 0, 0, 0, 0},
             {1, -1, -1, 1, -1, -1, 1, -1, -0.5f, 0, 0, -1},
             2,
             nullptr,
             2},
            {{1, 0, 0, 0, 3, 0, 0, 0, 5, 0, 0, 0},
             {1, -1, 0, -1, 1, -1, 0, -10, 1, -1, -1, 0},
             3,
             nullptr,
             2},
            {{1, 0, 2, 0, 0, 0, 0, 5, 0, 0, 0, 0},
             {1, -1, 1.8f, -1, -1, -0.5f, -1, 0.2f, -1, 0, -0.1f, -1},
             4,
             nullptr,
             1},
            {{1, 0, 0, 0, 0, 4, 0, 5, 0, 0, 0, 0},
             {1, -1, 0, 0, -1, 1.8f, -1, 0.2f, -1, 0, 0, -1},
             5,
             nullptr,
             1},
            {{1, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0},
             {1.5f, -1, -1, -1, -1, -1, -1, 1.5f, -1, -1, -1, -1},
             6,
             nullptr,
             3},
        };
        // Titles are filled in here because the initialisers above leave them null; the rows made
        // by exactRow look up their own.
        for (std::int32_t i = 0; i < 7; ++i)
            rows[i].name = chordTypeTitle(rows[i].type);
        // These rows cover voicings the seven general ones rate lower. For 0, 4 and 6 as degrees
        // 1, 3 and 5, the general major row gives 1 + 1.8 - 0.2 = 2.6, because its perfect fifth
        // is missing, while the exact row gives 3.
        rows[7] = exactRow({{0, 1}, {2, 9}, {4, 3}, {9, 13}, {10, 7}}, 0);
        rows[8] = exactRow({{0, 1}, {2, 9}, {4, 3}, {6, 11}, {10, 7}}, 0);
        rows[9] = exactRow({{0, 1}, {4, 3}, {6, 11}, {10, 7}}, 0);
        rows[10] = exactRow({{0, 1}, {3, 9}, {4, 3}, {7, 5}, {10, 7}}, 0);
        rows[11] = exactRow({{0, 1}, {4, 3}, {6, 5}}, 0);
        rows[12] = exactRow({{0, 1}, {4, 3}, {6, 5}, {10, 7}}, 0);
        rows[13] = exactRow({{0, 1}, {4, 3}, {6, 5}, {11, 7}}, 0, 0.9f);
        rows[14] = exactRow({{0, 1}, {3, 3}, {8, 5}, {11, 7}}, 1, 0.9f);
        rows[15] = exactRow({{0, 1}, {3, 3}, {6, 5}, {11, 7}}, 2);
        rows[15].weight[8] = -0.5f;
        rows[15].weight[10] = 0;
        return rows;
    }();
    return table;
}

// ---- Chord -----------------------------------------------------------------------------------------------

DEFINE_CLASS(Chord, Object, "Chord");

void registerChordClasses() {
    TZ_ASSERT_MAIN_THREAD();
    static std::once_flag once;
    std::call_once(once, [] {
        // registerClass ends the chain, after the namespace and both tables have been handed over.
        ClassDescription::Initializer(Chord::typeInfo)
            .classNamespace("Music")
            .methods(chordMethods)
            .properties(chordProperties)
            .registerClass();
        ClassDescription::Initializer(ChordFormatter::typeInfo)
            .classNamespace("Media")
            .classID(ChordFormatter::classUID)
            .registerClass();
    });
}

Object* Chord::clone() const { return new Chord(*this); }

// A tone of unknown degree (255) counts as well, since only zero means an empty entry.
bool Chord::hasTones() const {
    for (const std::uint8_t entry : data.intervals)
        if (entry != 0) return true;
    return false;
}

// One step on the line of fifths is seven semitones. Position -1 gives -7, whose remainder is
// negative and is raised by 12 to 5; position 2 gives 14 and so 2. The 64-bit product keeps large
// positions from overflowing.
std::int32_t Chord::pitchClassOf(std::int32_t position) {
    const std::int64_t r = (static_cast<std::int64_t>(position) * 7) % 12;
    return static_cast<std::int32_t>(r < 0 ? r + 12 : r);
}

const ChordTemplate& Chord::detectType(const std::uint8_t (&intervals)[12]) {
    const ChordTemplate* table = chordTemplateTable();
    const ChordTemplate* best = nullptr;
    float bestScore = 0;
    for (std::int32_t r = 0; r < kChordTemplateCount; ++r) {
        const ChordTemplate& row = table[r];
        float score = 0;
        bool mismatch = false;
        // Only the presence of tones is compared here, not their degrees, and a single extra or
        // missing semitone rejects the row.
        if (row.rank == kExactRank)
            for (std::int32_t i = 0; i < 12; ++i)
                mismatch = mismatch || (row.pattern[i] != 0) != (intervals[i] != 0);
        if (mismatch) {
            // Low enough never to win: the first row is visited first and cannot score below -4.
            score = -12;
        } else {
            for (std::int32_t i = 0; i < 12; ++i) {
                const float w = row.weight[i];
                const std::uint8_t d = intervals[i];
                if (d != 0) {
                    // Tensions (9, 11, 13) only count against a row, never for it.
                    if (d <= 7 || d == kUnknownDegree || w < 0) score += w;
                } else if (row.pattern[i] != 0) {
                    // A pattern tone missing from the chord costs as much as its presence would
                    // have earned.
                    score -= w;
                }
            }
        }
        // The first row is taken whatever its score, so best is not null at the return.
        if (!best || score > bestScore || (score == bestScore && row.rank < best->rank)) {
            best = &row;
            bestScore = score;
        }
    }
    return *best;
}

bool Chord::load(const Storage& storage) {
    const Attributes& list = storage.getAttributes();
    std::int32_t root = 0;
    storedvalue::readInt32(list, "root", root);
    data.root = KeySignature::foldRoot(root);
    std::int32_t bass = 0; // present but not a number reads as 0, like the root
    storedvalue::readInt32(list, "bass", bass);
    // A missing bass means the same as the root, which matches the save methods leaving it out in
    // that case.
    data.bass = list.contains("bass") ? KeySignature::foldRoot(bass) : data.root;
    Variant value;
    // Without a text value here, the object keeps the degree map it already had.
    if (list.getAttribute(value, "intervals") && value.isString()) {
        String text;
        value.toString(text);
        readDegreeMapText(text.toUTF8(), data.intervals);
    }
    if (list.getAttribute(value, "type")) {
        std::int32_t type = 0;
        storedvalue::readInt32(list, "type", type);
        data.type = type;
    } else {
        // Detection reads the degree map, so it has to come after the intervals have been loaded.
        data.type = hasTones() ? detectType(data.intervals).type : kUnknown;
    }
    return true;
}

// Writes the same four names as save, but to a receiver instead of an attribute list; the two and
// load have to stay in step.
bool Chord::saveOutput(const OutputStorage& storage) const {
    IAttributeHandler& out = storage.getReceiver();
    out.setValueByName("root", Variant(data.root));
    if (data.bass != data.root) out.setValueByName("bass", Variant(data.bass));
    out.setValueByName("intervals", Variant(String(degreeMapText(data.intervals).c_str())));
    out.setValueByName("type", Variant(data.type));
    return true;
}

bool Chord::save(const Storage& storage) const {
    Attributes& list = storage.getAttributes();
    list.setAttribute("root", Variant(data.root));
    if (data.bass != data.root) list.setAttribute("bass", Variant(data.bass));
    list.setAttribute("intervals", Variant(String(degreeMapText(data.intervals).c_str())));
    list.setAttribute("type", Variant(data.type));
    return true;
}

bool Chord::toString(String& text) const {
    ChordFormatter::formatChord(text, *this, ChordFormatter::kFullName, 1);
    return true;
}

bool Chord::getProperty(Variant& value, const char* name) const {
    // A null name becomes an empty key, which matches no property and gives false.
    const std::string_view key(name ? name : "");
    if (key == "name") {
        String text;
        toString(text);
        value = Variant(text);
        value.share();
    } else if (key == "type") {
        value.setInt(data.type);
    } else if (key == "root") {
        value.setInt(data.root);
    } else if (key == "bass") {
        value.setInt(data.bass);
    } else if (key == "rootPitch") {
        // The stored root counts fifths and this value counts semitones: position 1 is reported as
        // 7.
        value.setInt(pitchClassOf(data.root));
    } else if (key == "bassPitch") {
        value.setInt(pitchClassOf(data.bass));
    } else {
        return false;
    }
    return true;
}

bool Chord::invokeMethod(Variant& returnValue, IMessage& message) {
    if (message.getID() != "hasInterval") return false;
    // A missing argument, or one that is not a number, ends up as index 0 and so asks about the
    // root's own entry.
    const Variant& argument = message.getArgCount() > 0 ? message.getArg(0) : Variant::empty();
    const std::int64_t index = argument.isFloat() ? storedvalue::saturatedInt32(argument.asDouble())
                               : argument.isInt() ? argument.asInt64()
                                                  : 0;
    // Taken modulo 12 and non-negative, so a negative index names an entry too.
    const std::int64_t r = index % 12;
    // An index of -1 leaves remainder -1 and reads entry 11.
    returnValue.setBool(data.intervals[r < 0 ? r + 12 : r] != 0);
    return true;
}

} // namespace tz
