// The texts shared by the media formatters, meters, panners and music views: gains and levels in
// decibels, loudness, stereo pan, channel counts, tempi and pitch names, and the music value converter face.
#pragma once

#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "platform/base/Unknown.h"

#include <cstdint>

namespace tz {

/** A linear gain factor in decibels, tenths rounded half away from zero: "+6.0", "-6.0", "0dB" at unity
    and "-oo" below 6.31684e-8 (or for a value that is no number); withUnit appends " dB" (not to "0dB"). */
String formatGainText(const Variant& gain, bool withUnit);
/** Reads decibels from the start of text and stores the gain factor as a double (0 below -144 dB);
    false and value unchanged when the text holds no finite number or the factor does not fit. */
bool scanDecibelGain(const String& text, Variant& value);
/** Decibels as "+3.0 dB", "0.0 dB", "-144.0 dB"; "-oo dB" below -144 dB. */
String formatDecibelText(const Variant& decibels);
/** Loudness as "-23.0 LUFS" (the unit translated); "-oo LUFS" below -144. */
String formatLufsText(const Variant& loudness);
/** A stereo position (1 hard left, 0.5 centre, 0 hard right) as "<L>", "L50", "<C>", "R50", "<R>". */
String formatStereoPanText(const Variant& position);
/** A channel count: the translated "Mono" and "Stereo" for 1 and 2, else "6ch". */
String formatChannelsText(const Variant& count);

/** Beats per minute rounded to four decimals, without up to two trailing zeros ("120.00", "98.7654"),
    with " BPM" when withUnit. */
String formatBpmText(const Variant& bpm, bool withUnit);
/** The finite number at the start of text as a double; false and value unchanged when there is none. */
bool scanBpm(const String& text, Variant& value);
/** A typed tempo in beats per minute stored as seconds per beat (60 / bpm); false and value unchanged for
    no number and for a tempo that is not above 0. */
bool scanTempo(const String& text, Variant& value);

/** Flags of formatPitchName. */
enum PitchNameFlags : std::int32_t { kPitchWithOctave = 1, kPitchFlatNames = 2 };
/** The note name of a MIDI pitch ("C#", "Db"), with kPitchWithOctave "C# 3" (pitch 60 is "C 3");
    " - " for a negative pitch. */
String formatPitchName(const Variant& pitch, std::int32_t flags);
/** Reads "C3", "c 3", "A#2", "Bb2", "H3", a plain pitch "64" or "-" (no pitch, -1) into an integer;
    false and value unchanged outside 0 to 127 or for other text. */
bool parsePitchName(const String& text, Variant& value);
/** The octave added to every printed and read octave; 0. */
std::int32_t getPitchOctaveOffset();

/** Makes the value of a music formatter from a note or a velocity. */
class MusicValueConverter : public IUnknown {
public:
    static constexpr UID iid{0x3864E721, 0xC554, 0x4722, 0x98, 0x27, 0x22, 0x57, 0x96, 0x44, 0xA4, 0xA3};
    /** Note kinds store note as an integer, velocity kinds velocity as a double; true. */
    virtual bool makeValue(Variant& value, std::int32_t note, float velocity) = 0;

protected:
    ~MusicValueConverter() = default;
};

} // namespace tz
