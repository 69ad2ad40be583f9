/*
 * Ties the "Media." names to the functions that create their formatters, and enters them in the
 * FormatterRegistry once per process. One constant table feeds both the registration and the list
 * of names, so the two agree in content and order. Registering stores creators only; the table
 * itself holds no formatter objects.
 */
#include "audio/displays/formats/DisplayFormats.h"
#include "audio/displays/formats/MediaFormatters.h"
#include "audio/displays/formats/ValueFormats.h"
#include "foundation/storage/values/FormatterRegistry.h"
#include "foundation/storage/values/ValueRegistries.h"

#include <mutex>

namespace tz {
namespace {

// Gives the creator function for T as a constant, so a table row needs only a name and a type. Two
// names may share one type, as the two BPM value names do.
template <class T>
constexpr FormatterRegistry::Creator make = &FormatterRegistry::make<T>;

// The order is the lookup order, and the first name registered wins.
const FormatterRegistry::Entry mediaEntries[] = {
    {"Media.HexValue", make<HexValueFormatter>},
    {"Media.SampleRate", make<SampleRateFormatter>},
    {"Media.Seconds", make<SecondsFormatter>},
    {"Media.Milliseconds", make<MediaMillisecondsFormatter>},
    {"Media.Latency", make<LatencyFormatter>},
    {"Media.BPM", make<MediaBpmFormatter>},
    {"Media.BPMValue", make<BpmValueFormatter>},
    {"Media.BPMCompactValue", make<BpmValueFormatter>},
    {"Media.Tempo", make<TempoFormatter>},
    {"Media.TempoValue", make<TempoValueFormatter>},
    {"Media.BitDepth", make<BitDepthFormatter>},
    {"Media.Channels", make<ChannelsFormatter>},
    {"Media.Gain", make<MediaGainFormatter>},
    {"Media.GainDB", make<MediaGainDBFormatter>},
    {"Media.DB", make<MediaDBFormatter>},
    {"Media.LUFS", make<MediaLufsFormatter>},
    {"Media.DBTolerance", make<MediaDBToleranceFormatter>},
    {"Media.Ratio", make<MediaRatioFormatter>},
    {"Media.StereoPan", make<StereoPanFormatter>},
    {"Media.Angle", make<RadianFormatter>},
    {"Media.Degree", make<AngleFormatter>},
    {"Media.Number", make<MediaNumberFormatter>},
    {"Media.MusicNote", make<MusicNoteFormatter>},
    {"Media.MusicPad", make<MusicPadFormatter>},
    {"Media.MusicKey", make<MusicKeyFormatter>},
    {"Media.MusicVelocity", make<MusicVelocityFormatter>},
    {"Media.MusicMidiVelocity", make<MusicMidiVelocityFormatter>},
    {"Media.MusicLength", make<MusicLengthFormatter>},
    {"Media.MidiValue", make<MidiValueFormatter>},
    {"Media.MidiVolume", make<MidiVolumeFormatter>},
    {"Media.MidiPan", make<MidiPanFormatter>},
    {"Media.MidiChannel", make<MidiChannelFormatter>},
    {"Media.MidiStatus", make<MidiStatusFormatter>},
    {"Media.MidiControllerName", make<MidiControllerNameFormatter>},
    {"Media.MidiControllerNumber", make<MidiControllerNumberFormatter>},
    {"Media.ControllerClass", make<ControllerClassFormatter>},
    {"Media.ControllerValue", make<ControllerValueFormatter>},
    {"Media.PitchBendValue", make<PitchBendValueFormatter>},
    {"Media.PitchCents.Semitones", make<PitchCentsSemitonesFormatter>},
    {"Media.PitchCents", make<PitchCentsFormatter>},
    {"Media.PitchSemitones", make<PitchSemitonesFormatter>},
};
constexpr std::int32_t kMediaCount =
    static_cast<std::int32_t>(sizeof(mediaEntries) / sizeof(mediaEntries[0]));
// Stops the build when a row is added or removed without changing this number, which guards
// against losing a name by accident.
static_assert(kMediaCount == 41);

} // namespace

void registerDisplayFormats() {
    static std::once_flag once;
    // Callers that arrive during the first run wait for it to finish, so none of them goes on with
    // a half-filled registry.
    std::call_once(once, [] {
        for (const FormatterRegistry::Entry& entry : mediaEntries)
            FormatterRegistry::instance().add(entry);
        registerValueFormats();
    });
    // Stands outside the once block: it runs on every call, and only after the registrations above
    // are complete.
    startValueRegistries();
}

// Reads the table directly, so it works before registerDisplayFormats has run. The array belongs
// to this function and stays valid after the call; callers must not free it.
const char* const* getMediaFormatterNames(std::int32_t& count) {
    static const char* names[kMediaCount] = {};
    // The initialiser of a function-local static runs once, even with several threads calling. It
    // therefore serves as the guard for filling names, which a plain loop would write again on
    // each call.
    static const bool filled = [] {
        for (std::int32_t i = 0; i < kMediaCount; ++i)
            names[i] = mediaEntries[i].name;
        return true;
    }();
    (void)filled;
    count = kMediaCount;
    return names;
}

} // namespace tz
