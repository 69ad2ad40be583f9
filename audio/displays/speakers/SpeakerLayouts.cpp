// Speaker layouts: constant tables searched linearly, first match wins.
#include "audio/displays/speakers/SpeakerLayouts.h"

#include "foundation/objects/core/String.h"
#include "foundation/objects/text/TranslatedString.h"

#include <bit>

namespace tz {
namespace {

// Answers questions about 32-bit speaker masks from constant tables: names, titles, channel
// positions and directions. The speaker table's row order matters most: the default angles are
// matched to it by row and speakerAtIndex counts in it, while speakerBitAtIndex and
// findSpeakerIndex count by bit value. A direction is looked up under the whole mask first, then
// under the speaker alone. The larger tables are function-local statics built on the first call,
// so callers need no set-up and may keep the returned pointers.
struct SpeakerDirection {
    SpeakerMask mask; ///< the whole format mask; 0 for a speaker's default
    SpeakerMask bit;
    // Degrees, negative to the left; getSpeakerAngles converts to radians on the way out.
    float azimuth;
    float elevation;
};

struct DirectionTables {
    SpeakerDirection defaults[kSpeakerCount];
    // One entry for mono plus four for each of eight masks: 1 + 8 * 4 = 33. A further mask needs
    // four more slots, or the fill would write past the end.
    SpeakerDirection overrides[33];
};

constexpr float kDegreesToRadians = 0.017453292f;

constexpr SpeakerMask kPairs[kSpeakerPairCount][2] = {
    {0x1, 0x2},       {0x10, 0x20},      {0x40, 0x80},       {0x200, 0x400},
    {0x1000, 0x4000}, {0x8000, 0x20000}, {0x40000, 0x80000}, {0x100000, 0x200000},
};

// The defaults in table order, from the speaker table's degrees.
constexpr float kDefaultDegrees[kSpeakerCount][2] = {
    {-30, 0}, {30, 0},   {0, 0},    {0, 0},     {-15, 0},  {15, 0},   {-60, 0}, {60, 0},
    {-85, 0}, {85, 0},   {-110, 0}, {110, 0},   {180, 0},  {-45, 45}, {45, 45}, {0, 45},
    {0, 90},  {-85, 45}, {85, 45},  {-135, 45}, {135, 45}, {180, 45},
};

const DirectionTables& directionTables() {
    // Built on first use; a function-local static is initialised once, thread-safely.
    static const DirectionTables tables = [] {
        DirectionTables t{};
        const SpeakerInfo* speakers = speakerTable();
        // Angles are taken by row number, so kDefaultDegrees must follow any reordering of
        // speakerTable(): row 4 is Lc (0x40) and gets -15 degrees.
        for (std::int32_t i = 0; i < kSpeakerCount; ++i)
            t.defaults[i] = {0, speakers[i].bit, kDefaultDegrees[i][0], kDefaultDegrees[i][1]};
        // Bit 0x1 alone is mono and sits straight ahead; without this entry it would take the left
        // default of -30 degrees.
        t.overrides[0] = {0x1, 0x1, 0, 0};
        // These apply to exactly equal masks only. 0x3F is not listed, so its 0x10 stays at the
        // default -110 degrees, while in 0x63F it moves to -135.
        const SpeakerMask masks[] = {0x33, 0x3B, 0x637, 0x63F, 0xC0637, 0xC063F, 0x2D63F, 0xED63F};
        std::int32_t n = 1;
        for (SpeakerMask mask : masks) {
            t.overrides[n++] = {mask, 0x1, -45, 0};
            t.overrides[n++] = {mask, 0x2, 45, 0};
            t.overrides[n++] = {mask, 0x10, -135, 0};
            t.overrides[n++] = {mask, 0x20, 135, 0};
        }
        return t;
    }();
    return tables;
}

} // namespace

const SpeakerInfo* speakerTable() {
    static TranslatedString titles[kSpeakerCount] = {
        {"Media", "Left"},
        {"Media", "Right"},
        {"Media", "Center"},
        {"Media", "Low Frequency"},
        {"Media", "Front Left of Center"},
        {"Media", "Front Right of Center"},
        {"Media", "Left Wide"},
        {"Media", "Right Wide"},
        {"Media", "Left Surround"},
        {"Media", "Right Surround"},
        {"Media", "Left Rear Surround"},
        {"Media", "Right Rear Surround"},
        {"Media", "Rear Center"},
        {"Media", "Left Top Front"},
        {"Media", "Right Top Front"},
        {"Media", "Center Top Front"},
        {"Media", "Top Center"},
        {"Media", "Left Top Middle"},
        {"Media", "Right Top Middle"},
        {"Media", "Left Top Rear"},
        {"Media", "Right Top Rear"},
        {"Media", "Center Top Rear"},
    };
    // Each record points into titles, which therefore has to be static too and pair up by row. The
    // row order is also the channel order of speakerAtIndex.
    static const SpeakerInfo table[kSpeakerCount] = {
        {0x1, "L", &titles[0]},        {0x2, "R", &titles[1]},       {0x4, "C", &titles[2]},
        {0x8, "LFE", &titles[3]},      {0x40, "Lc", &titles[4]},     {0x80, "Rc", &titles[5]},
        {0x100000, "Lw", &titles[6]},  {0x200000, "Rw", &titles[7]}, {0x200, "Ls", &titles[8]},
        {0x400, "Rs", &titles[9]},     {0x10, "Lrs", &titles[10]},   {0x20, "Rrs", &titles[11]},
        {0x100, "Cr", &titles[12]},    {0x1000, "Ltf", &titles[13]}, {0x4000, "Rtf", &titles[14]},
        {0x2000, "Ctf", &titles[15]},  {0x800, "Ct", &titles[16]},   {0x40000, "Ltm", &titles[17]},
        {0x80000, "Rtm", &titles[18]}, {0x8000, "Ltr", &titles[19]}, {0x20000, "Rtr", &titles[20]},
        {0x10000, "Ctr", &titles[21]},
    };
    return table;
}

// Kept out of speakerTable() because it shares bit 0x1 with "L"; findSpeaker decides between the
// two by the mask.
const SpeakerInfo& monoSpeaker() {
    static TranslatedString title("Media", "Mono");
    static const SpeakerInfo mono{0x1, "M", &title};
    return mono;
}

const SpeakerFormatInfo* speakerFormatTable() {
#define TZ_SPEAKER_FORMAT(name)                                                                              \
    { "Media", name }
    static TranslatedString titles[kSpeakerFormatCount] = {
        TZ_SPEAKER_FORMAT("Mono"),
        TZ_SPEAKER_FORMAT("Stereo"),
        TZ_SPEAKER_FORMAT("Stereo (Ls Rs)"),
        TZ_SPEAKER_FORMAT("Stereo (Lc Rc)"),
        TZ_SPEAKER_FORMAT("Stereo (Sl Sr)"),
        TZ_SPEAKER_FORMAT("Stereo (C Lfe)"),
        TZ_SPEAKER_FORMAT("3.0 Cine"),
        TZ_SPEAKER_FORMAT("3.0 Music"),
        TZ_SPEAKER_FORMAT("3.1 Cine"),
        TZ_SPEAKER_FORMAT("3.1 Music"),
        TZ_SPEAKER_FORMAT("4.0 Cine"),
        TZ_SPEAKER_FORMAT("4.0 Music"),
        TZ_SPEAKER_FORMAT("4.1 Cine"),
        TZ_SPEAKER_FORMAT("4.1 Music"),
        TZ_SPEAKER_FORMAT("5.0"),
        TZ_SPEAKER_FORMAT("5.1"),
        TZ_SPEAKER_FORMAT("5.1 (ITU)"),
        TZ_SPEAKER_FORMAT("5.1.2"),
        TZ_SPEAKER_FORMAT("5.1.4"),
        TZ_SPEAKER_FORMAT("7.0"),
        TZ_SPEAKER_FORMAT("7.1"),
        TZ_SPEAKER_FORMAT("7.0.2"),
        TZ_SPEAKER_FORMAT("7.1.2"),
        TZ_SPEAKER_FORMAT("7.1.4"),
        TZ_SPEAKER_FORMAT("7.1.6"),
        TZ_SPEAKER_FORMAT("9.1.6"),
        TZ_SPEAKER_FORMAT("9.1.6 (ITU)"),
    };
#undef TZ_SPEAKER_FORMAT
    // Matched to titles by position: entry 15 is "5.1" and 0x3F. Insert or move a format in both
    // lists at once, or names and masks drift apart without a compile error.
    static const SpeakerMask masks[kSpeakerFormatCount] = {
        0x1,     0x3,   0x30,  0xC0,    0x600,   0xC,     0x7,     0x103,    0xF,
        0x10B,   0x107, 0x33,  0x10F,   0x3B,    0x37,    0x3F,    0x60F,    0xC003F,
        0x2D03F, 0x637, 0x63F, 0xC0637, 0xC063F, 0x2D63F, 0xED63F, 0x3ED63F, 0xED6FF,
    };
    // The array is wrapped in a struct because a lambda cannot return a plain array by value. The
    // records borrow their name pointers from titles, which lives as long as they do.
    static const auto table = [] {
        struct Table {
            SpeakerFormatInfo records[kSpeakerFormatCount];
        } t{};
        for (std::int32_t i = 0; i < kSpeakerFormatCount; ++i)
            t.records[i] = {masks[i], &titles[i], titles[i].getText()};
        return t;
    }();
    return table.records;
}

// The comparison is exact and case-sensitive, so "stereo" gives 0. No format has the mask 0, which
// keeps that result unambiguous.
SpeakerMask findSpeakerFormat(const String& name) {
    if (name.isEmpty()) return 0;
    const SpeakerFormatInfo* formats = speakerFormatTable();
    for (std::int32_t i = 0; i < kSpeakerFormatCount; ++i)
        if (name == formats[i].name) return formats[i].mask;
    return 0;
}

String getSpeakerFormatTitle(SpeakerMask mask) {
    if (mask == 0) return String();
    const SpeakerFormatInfo* formats = speakerFormatTable();
    for (std::int32_t i = 0; i < kSpeakerFormatCount; ++i)
        if (formats[i].mask == mask) return formats[i].title->get();
    return String();
}

// Counts bits without a speaker as well, so for such masks the result exceeds the number of
// channels speakerAtIndex can find.
std::int32_t countSpeakers(SpeakerMask mask) { return std::popcount(mask); }

SpeakerMask speakerBitAtIndex(SpeakerMask mask, std::int32_t index) {
    if (index < 0) return 0;
    // Each pass clears the lowest set bit until index runs out, then the return isolates the
    // lowest one left. For 0x63F and index 4, the bits 1, 2, 4 and 8 go, 0x630 remains and 0x10 is
    // returned.
    for (; mask != 0; mask &= mask - 1)
        if (index-- == 0) return mask & (~mask + 1);
    return 0;
}

SpeakerMask speakerAtIndex(SpeakerMask mask, std::int32_t index) {
    if (index < 0) return 0;
    const SpeakerInfo* speakers = speakerTable();
    // The && lets index count down only on speakers the mask contains. For 0x63F and index 4, L,
    // R, C and LFE use up 0 to 3, the absent Lc, Rc, Lw and Rw are passed over, and Ls (0x200) is
    // returned.
    for (std::int32_t i = 0; i < kSpeakerCount; ++i)
        if ((mask & speakers[i].bit) != 0 && index-- == 0) return speakers[i].bit;
    return 0;
}

// The inverse of speakerBitAtIndex, not of speakerAtIndex. A bit argument with several bits set
// gives -1 even when the mask holds them all.
std::int32_t findSpeakerIndex(SpeakerMask mask, SpeakerMask bit) {
    if (bit == 0 || (mask & bit) != bit || !std::has_single_bit(bit)) return -1;
    // bit - 1 selects everything below bit: for 0x200 in 0x63F, 0x1FF leaves 0x3F, so the position
    // is 6.
    return std::popcount(mask & (bit - 1));
}

// Does not check that the mask contains the bit; the mask only decides between mono and left.
const SpeakerInfo* findSpeaker(SpeakerMask mask, SpeakerMask bit) {
    if (mask == 0x1 && bit == 0x1) return &monoSpeaker();
    const SpeakerInfo* speakers = speakerTable();
    for (std::int32_t i = 0; i < kSpeakerCount; ++i)
        if (speakers[i].bit == bit) return &speakers[i];
    return nullptr;
}

// The bit need not be part of the mask: 0x10000 asked for with 0x3 still gets its default
// direction.
bool getSpeakerAngles(SpeakerMask mask, SpeakerMask bit, float& azimuth, float& elevation) {
    const DirectionTables& tables = directionTables();
    const SpeakerDirection* found = nullptr;
    for (const SpeakerDirection& entry : tables.overrides)
        if (entry.mask == mask && entry.bit == bit) {
            found = &entry;
            break;
        }
    if (found == nullptr)
        for (const SpeakerDirection& entry : tables.defaults)
            if (entry.bit == bit) {
                found = &entry;
                break;
            }
    if (found == nullptr) return false;
    // The outputs are written only from here on, so a failed lookup leaves the caller's values
    // alone.
    azimuth = found->azimuth * kDegreesToRadians;
    elevation = found->elevation * kDegreesToRadians;
    return true;
}

bool speakerMaskHasLfe(SpeakerMask mask) { return (mask & 0x8) != 0; }

// Compares the whole value, so 0 and combinations such as 0x3 are not paired.
bool isPairedSpeaker(SpeakerMask bit) {
    for (const auto& pair : kPairs)
        if (pair[0] == bit || pair[1] == bit) return true;
    return false;
}

} // namespace tz
