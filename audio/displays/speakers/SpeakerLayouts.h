// Speaker layouts: the speakers and their bits, the named speaker formats with their masks, and the default
// direction of each speaker; what the meters, panners and surround displays count and name channels by.
#pragma once

#include <cstdint>

namespace tz {

class String;
class TranslatedString;

/** One bit per speaker; 0 means that no format is known. */
using SpeakerMask = std::uint32_t;

/** One speaker: its bit, the label the meters and panners show, and its title (scope "Media"). */
struct SpeakerInfo {
    SpeakerMask bit;
    const char* label;
    TranslatedString* title;
};

/** One named speaker format. */
struct SpeakerFormatInfo {
    SpeakerMask mask;
    TranslatedString* title; ///< scope "Media", the name as key
    const char* name;
};

inline constexpr std::int32_t kSpeakerCount = 22;
inline constexpr std::int32_t kSpeakerFormatCount = 27;
inline constexpr std::int32_t kSpeakerPairCount = 8;

/** The 22 speakers in table order (not bit order). Built once, never changed. */
const SpeakerInfo* speakerTable();
/** The mono speaker "M", which stands in for "L" when a mask is exactly 1. */
const SpeakerInfo& monoSpeaker();
/** The 27 named formats in search order. */
const SpeakerFormatInfo* speakerFormatTable();

/** The mask of the first format named name; 0 for an empty or unknown name. */
SpeakerMask findSpeakerFormat(const String& name);
/** The translated title of the first format with exactly this mask; empty for 0 or an unlisted mask.
    Titles translate on first use, unlocked: callers stay on the main thread (this library sees no threads
    and does not check it). */
String getSpeakerFormatTitle(SpeakerMask mask);
/** The number of set bits. */
std::int32_t countSpeakers(SpeakerMask mask);
/** The index-th set bit from the lowest (the panners' channel order); 0 when there is none. */
SpeakerMask speakerBitAtIndex(SpeakerMask mask, std::int32_t index);
/** The bit of the index-th speaker of the mask in table order (the meters' channel order); 0 when there
    is none. */
SpeakerMask speakerAtIndex(SpeakerMask mask, std::int32_t index);
/** The position of bit among the set bits of mask in bit order; -1 when the bit is not set. */
std::int32_t findSpeakerIndex(SpeakerMask mask, SpeakerMask bit);
/** The mono speaker for bit 0x1 of the mask 1, else the table's record for the bit; null for a bit
    without a speaker. */
const SpeakerInfo* findSpeaker(SpeakerMask mask, SpeakerMask bit);
/** The direction of the speaker in radians: a format's own direction first, else the speaker's default.
    False, with nothing written, for a bit without a speaker. Thread-safe. */
bool getSpeakerAngles(SpeakerMask mask, SpeakerMask bit, float& azimuth, float& elevation);
/** True when the LFE bit 0x8 is set. */
bool speakerMaskHasLfe(SpeakerMask mask);
/** True when the bit is one side of a left/right pair. */
bool isPairedSpeaker(SpeakerMask bit);

} // namespace tz
