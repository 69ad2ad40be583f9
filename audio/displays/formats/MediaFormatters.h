// The "Media." formatters: one counted object per request from FormatterRegistry, printing a Variant into
// a String and reading it back, for levels, gains, pan, angles, numbers, times, tempi, pitches and MIDI.
#pragma once

#include "audio/displays/formats/MediaText.h"
#include "foundation/storage/values/Formatters.h"

#include <cstdint>

namespace tz {

/** Base of the media kinds: not normalized, prints and scans nothing; getName answers the registered name,
    or the kind's own name for the kinds that have one when made directly. */
class MediaFormatter : public FormatterBase {
public:
    explicit MediaFormatter(const char* ownName = nullptr) : ownName(ownName) {}
    const char* getName() const override { return name ? name : ownName; }
    bool print(String&, const Variant&) const override { return false; }
    bool scan(Variant&, const String&) const override { return false; }

private:
    const char* ownName;
};

// ---- levels, pan, angles and numbers ----

/** A gain factor as "+6.0", "0dB", "-oo"; scans decibels into a factor. */
class MediaGainFormatter : public MediaFormatter {
public:
    MediaGainFormatter() : MediaFormatter("Media.Gain") {}
    bool print(String& out, const Variant& value) const override;
    bool scan(Variant& out, const String& text) const override;

protected:
    MediaGainFormatter(const char* ownName, bool unit) : MediaFormatter(ownName), unit(unit) {}

private:
    bool unit = false;
};

/** A gain factor as "+6.0 dB", "0dB", "-oo dB". */
class MediaGainDBFormatter : public MediaGainFormatter {
public:
    MediaGainDBFormatter() : MediaGainFormatter("Media.GainDB", true) {}
};

/** Decibels as "+3.0 dB"; scans a number (0 when there is none). */
class MediaDBFormatter : public MediaFormatter {
public:
    MediaDBFormatter() : MediaFormatter("Media.DB") {}
    bool print(String& out, const Variant& value) const override;
    bool scan(Variant& out, const String& text) const override;
};

/** Loudness as "-23.0 LUFS"; scans as MediaDBFormatter. */
class MediaLufsFormatter : public MediaFormatter {
public:
    MediaLufsFormatter() : MediaFormatter("Media.LUFS") {}
    bool print(String& out, const Variant& value) const override;
    bool scan(Variant& out, const String& text) const override;
};

/** A tolerance as "± 0.5 dB"; scans the digits and points of the text. */
class MediaDBToleranceFormatter : public MediaFormatter {
public:
    bool print(String& out, const Variant& value) const override;
    bool scan(Variant& out, const String& text) const override;
};

/** A ratio as "4.0 : 1", "1 : 1", "1 : 2.0"; scans "before:after". */
class MediaRatioFormatter : public MediaFormatter {
public:
    bool print(String& out, const Variant& value) const override;
    bool scan(Variant& out, const String& text) const override;
};

/** Stereo pan with 1 hard left: "<L>", "L50", "<C>", "R50", "<R>". */
class StereoPanFormatter : public MediaFormatter {
public:
    StereoPanFormatter() : MediaFormatter("Media.StereoPan") {}
    bool print(String& out, const Variant& value) const override;
    bool scan(Variant& out, const String& text) const override;
};

/** Radians shown as degrees ("90.0°"). */
class RadianFormatter : public MediaFormatter {
public:
    bool print(String& out, const Variant& value) const override;
    bool scan(Variant& out, const String& text) const override;
};

/** Degrees ("45.0°"); the panners also make it directly. */
class AngleFormatter : public MediaFormatter {
public:
    bool print(String& out, const Variant& value) const override;
    bool scan(Variant& out, const String& text) const override;
};

/** A positive integer in decimal, nothing for 0 and below; scans an integer. */
class MediaNumberFormatter : public MediaFormatter {
public:
    bool print(String& out, const Variant& value) const override;
    bool scan(Variant& out, const String& text) const override;
};

/** "#1F"; scans "#" and hexadecimal digits or a decimal integer. */
class HexValueFormatter : public MediaFormatter {
public:
    bool print(String& out, const Variant& value) const override;
    bool scan(Variant& out, const String& text) const override;
    /** The scan shared with the MIDI name kinds. */
    static bool scanHexOrDecimal(Variant& out, const String& text);
};

/** "Mono", "Stereo", "6ch". */
class ChannelsFormatter : public MediaFormatter {
public:
    bool print(String& out, const Variant& value) const override;
    bool scan(Variant& out, const String& text) const override;
};

/** "24 bit"; cannot scan. */
class BitDepthFormatter : public MediaFormatter {
public:
    bool print(String& out, const Variant& value) const override;
};

// ---- time, tempo and rate ----

/** Seconds as "0 s", "5.00 ms" … "250.0 s"; scans seconds or "ms". */
class SecondsFormatter : public MediaFormatter {
public:
    bool print(String& out, const Variant& value) const override;
    bool scan(Variant& out, const String& text) const override;
};

/** Seconds as whole milliseconds ("13 ms"); scans milliseconds. */
class MediaMillisecondsFormatter : public MediaFormatter {
public:
    bool print(String& out, const Variant& value) const override;
    bool scan(Variant& out, const String& text) const override;
};

/** Seconds of latency in milliseconds; cannot scan. */
class LatencyFormatter : public MediaFormatter {
public:
    bool print(String& out, const Variant& value) const override;
};

/** Hertz as "44.1 kHz"; scans hertz or kilohertz. */
class SampleRateFormatter : public MediaFormatter {
public:
    bool print(String& out, const Variant& value) const override;
    bool scan(Variant& out, const String& text) const override;
};

/** Beats per minute as "120.00 BPM". */
class MediaBpmFormatter : public MediaFormatter {
public:
    MediaBpmFormatter() = default;
    bool print(String& out, const Variant& value) const override;
    bool scan(Variant& out, const String& text) const override;

protected:
    explicit MediaBpmFormatter(bool unit) : unit(unit) {}

private:
    bool unit = true;
};

/** Beats per minute without the unit. */
class BpmValueFormatter : public MediaBpmFormatter {
public:
    BpmValueFormatter() : MediaBpmFormatter(false) {}
};

/** Seconds per beat shown and typed as beats per minute. */
class TempoFormatter : public MediaFormatter {
public:
    TempoFormatter() = default;
    bool print(String& out, const Variant& value) const override;
    bool scan(Variant& out, const String& text) const override;

protected:
    explicit TempoFormatter(bool unit) : unit(unit) {}

private:
    bool unit = true;
};

/** Seconds per beat as beats per minute without the unit. */
class TempoValueFormatter : public TempoFormatter {
public:
    TempoValueFormatter() : TempoFormatter(false) {}
};

// ---- pitch and notes ----

/** A MIDI pitch as "C# 3". */
class MusicNoteFormatter : public Implements<MediaFormatter, MusicValueConverter> {
public:
    bool print(String& out, const Variant& value) const override;
    bool scan(Variant& out, const String& text) const override;
    bool makeValue(Variant& value, std::int32_t note, float velocity) override;

protected:
    std::int32_t flags = kPitchWithOctave;
};

/** A pitch class as "C#". */
class MusicKeyFormatter : public MusicNoteFormatter {
public:
    MusicKeyFormatter() { flags = 0; }
};

/** A pad index from 0 as the translated "Pad 1". */
class MusicPadFormatter : public MediaFormatter {
public:
    MusicPadFormatter() : MediaFormatter("Media.MusicPad") {}
    bool print(String& out, const Variant& value) const override;
    bool scan(Variant& out, const String& text) const override;

private:
    std::int32_t mode = 0;
};

/** A length in whole units as "1.02.50" (units, quarters, hundredths of a quarter). */
class MusicLengthFormatter : public MediaFormatter {
public:
    bool print(String& out, const Variant& value) const override;
    bool scan(Variant& out, const String& text) const override;
};

/** A velocity 0 to 1 as "50%". */
class MusicVelocityFormatter : public Implements<MediaFormatter, MusicValueConverter> {
public:
    bool print(String& out, const Variant& value) const override;
    bool scan(Variant& out, const String& text) const override;
    bool makeValue(Variant& value, std::int32_t note, float velocity) override;
};

/** Cents as "1 oct 2.50 st". */
class PitchCentsSemitonesFormatter : public MediaFormatter {
public:
    bool print(String& out, const Variant& value) const override;
    bool scan(Variant& out, const String& text) const override;
};

/** Cents as "5 ct" or "5.25 ct". */
class PitchCentsFormatter : public MediaFormatter {
public:
    bool print(String& out, const Variant& value) const override;
    bool scan(Variant& out, const String& text) const override;
};

/** Whole semitones as "7 st". */
class PitchSemitonesFormatter : public MediaFormatter {
public:
    bool print(String& out, const Variant& value) const override;
    bool scan(Variant& out, const String& text) const override;
};

// ---- MIDI ----

/** A normalized -1 to 1 value as a 7-bit MIDI value ("127", "-127"). */
class MidiValueFormatter : public MediaFormatter {
public:
    bool isNormalized() const override { return true; }
    bool print(String& out, const Variant& value) const override;
    bool scan(Variant& out, const String& text) const override;
};

/** A MIDI velocity as a normalized value, also a velocity converter. */
class MusicMidiVelocityFormatter : public Implements<MidiValueFormatter, MusicValueConverter> {
public:
    bool makeValue(Variant& value, std::int32_t note, float velocity) override;
};

/** MIDI volume; 128 is the translated "Off". Cannot scan. */
class MidiVolumeFormatter : public MediaFormatter {
public:
    bool print(String& out, const Variant& value) const override;
};

/** MIDI pan; 0 is "C". Cannot scan. */
class MidiPanFormatter : public MediaFormatter {
public:
    bool print(String& out, const Variant& value) const override;
};

/** A channel index from 0 as "CH 1"; below 0 the translated "Off". */
class MidiChannelFormatter : public MediaFormatter {
public:
    bool print(String& out, const Variant& value) const override;
    bool scan(Variant& out, const String& text) const override;
};

/** A status byte as its name ("NoteOn") or "#F7". */
class MidiStatusFormatter : public MediaFormatter {
public:
    bool print(String& out, const Variant& value) const override;
    bool scan(Variant& out, const String& text) const override;
};

/** A controller number as its name ("Volume") or "Control 3". */
class MidiControllerNameFormatter : public MediaFormatter {
public:
    bool print(String& out, const Variant& value) const override;
    bool scan(Variant& out, const String& text) const override;
};

/** A controller number as "CC 7"; nothing above 127. */
class MidiControllerNumberFormatter : public MediaFormatter {
public:
    bool print(String& out, const Variant& value) const override;
    bool scan(Variant& out, const String& text) const override;
};

/** A controller number as "Control/7". */
class ControllerClassFormatter : public MediaFormatter {
public:
    bool print(String& out, const Variant& value) const override;
    bool scan(Variant& out, const String& text) const override;
};

/** A normalized controller value as a percentage with two decimals ("50.00"). */
class ControllerValueFormatter : public MediaFormatter {
public:
    bool isNormalized() const override { return true; }
    bool print(String& out, const Variant& value) const override;
    bool scan(Variant& out, const String& text) const override;
};

/** A normalized pitch bend, centre 0.5, as "-100.00" … "+100.00". */
class PitchBendValueFormatter : public MediaFormatter {
public:
    bool isNormalized() const override { return true; }
    bool print(String& out, const Variant& value) const override;
    bool scan(Variant& out, const String& text) const override;
};

/** The name of a MIDI status value, or null. */
const char* getMidiStatusName(std::int32_t status);
/** The name of a controller number (128 pitch bend, 129 after-touch, 130 program change), or null. */
const char* getMidiControllerName(std::int32_t controller);

/** The 41 "Media." names in registration order. */
const char* const* getMediaFormatterNames(std::int32_t& count);

} // namespace tz
