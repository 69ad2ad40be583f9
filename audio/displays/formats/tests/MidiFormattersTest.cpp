/*
 * Checks how MIDI numbers turn into texts and back: values, channels, status bytes, controllers
 * and pitch bend. As with the level formatters, table rows go through the shared print and scan
 * checks, which make each formatter by name from the registry and so need the formats registered
 * first. Two further tests walk the status and controller name tables directly, and the second
 * feeds each controller name back through the formatter. Several formatters print only, and their
 * scan rows expect a refusal.
 */
#include "audio/displays/formats/MediaFormatters.h"
#include "audio/displays/formats/testing/MediaFormatterCases.h"
#include "platform/base/testing/TestNames.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace tz {
namespace {

using test::MediaPrintCase;
using test::MediaScanCase;
using V = test::PrintValue;
using R = test::ScanResult;

// Has no place on the MIDI scale; the row expects 0 for it.
constexpr double kMidiNaN = std::numeric_limits<double>::quiet_NaN();
// Unlike NaN, infinity has a direction, so it is held at the upper end and prints 127.
constexpr double kMidiInf = std::numeric_limits<double>::infinity();

// Gives the print rows a suite of their own, so that a failure names the row and the rest still
// run.
class MidiPrint : public ::testing::TestWithParam<MediaPrintCase> {};
TEST_P(MidiPrint, PrintsTheRowsText) { test::checkPrint(GetParam()); }

// Media.MidiValue scales by 127 and rounds: 0.5 * 127 = 63.5 prints 64. Its range goes down to -1,
// which prints -127. Channels count from 0 inside and from 1 in the text, with -1 as Off. A status
// keeps its low byte, so 0x1FF becomes 0xFF, Reset; below 240 the low four bits are the channel,
// so 147 (0x93) prints as NoteOn and 5 as #00. An unnamed 247 keeps all its bits as #F7. Pitch
// bend shows (value - 0.5) * 200, so 0.5 is the centre, 0.00.
INSTANTIATE_TEST_SUITE_P(
    MidiFormatters, MidiPrint,
    ::testing::Values(
        MediaPrintCase{"value full", "Media.MidiValue", V::number(1), "127"},
        MediaPrintCase{"value half", "Media.MidiValue", V::number(0.5), "64"},
        MediaPrintCase{"value zero", "Media.MidiValue", V::number(0), "0"},
        MediaPrintCase{"value negative full", "Media.MidiValue", V::number(-1), "-127"},
        MediaPrintCase{"value beyond 1 is held", "Media.MidiValue", V::number(1.5), "127"},
        MediaPrintCase{"value far beyond is held", "Media.MidiValue", V::number(-1e300), "-127"},
        MediaPrintCase{"value infinite is held", "Media.MidiValue", V::number(kMidiInf), "127"},
        MediaPrintCase{"value not a number", "Media.MidiValue", V::number(kMidiNaN), "0"},
        MediaPrintCase{"velocity", "Media.MusicMidiVelocity", V::number(1), "127"},
        MediaPrintCase{"volume", "Media.MidiVolume", V::integer(100), "100"},
        MediaPrintCase{"volume off", "Media.MidiVolume", V::integer(128), "Off"},
        MediaPrintCase{"pan centre", "Media.MidiPan", V::integer(0), "C"},
        MediaPrintCase{"pan negative", "Media.MidiPan", V::integer(-20), "-20"},
        MediaPrintCase{"channel first", "Media.MidiChannel", V::integer(0), "CH 1"},
        MediaPrintCase{"channel off", "Media.MidiChannel", V::integer(-1), "Off"},
        MediaPrintCase{"status note on", "Media.MidiStatus", V::integer(144), "NoteOn"},
        MediaPrintCase{"status note on channel 4", "Media.MidiStatus", V::integer(147), "NoteOn"},
        MediaPrintCase{"status sysex", "Media.MidiStatus", V::integer(240), "Sysex"},
        MediaPrintCase{"status unnamed", "Media.MidiStatus", V::integer(247), "#F7"},
        MediaPrintCase{"status below the table", "Media.MidiStatus", V::integer(5), "#00"},
        MediaPrintCase{"status low byte only", "Media.MidiStatus", V::integer(0x1FF), "Reset"},
        MediaPrintCase{"controller named", "Media.MidiControllerName", V::integer(7), "Volume"},
        MediaPrintCase{"controller unnamed", "Media.MidiControllerName", V::integer(3), "Control 3"},
        MediaPrintCase{"controller pitch bend", "Media.MidiControllerName", V::integer(128), "Pitch Bend"},
        MediaPrintCase{"controller spelling kept", "Media.MidiControllerName", V::integer(66),
                       "Sustenuto OnOff"},
        MediaPrintCase{"controller number", "Media.MidiControllerNumber", V::integer(7), "CC 7"},
        MediaPrintCase{"controller number above 127", "Media.MidiControllerNumber", V::integer(200), ""},
        MediaPrintCase{"controller class", "Media.ControllerClass", V::integer(7), "Control/7"},
        MediaPrintCase{"controller value", "Media.ControllerValue", V::number(0.5), "50.00"},
        MediaPrintCase{"pitch bend centre", "Media.PitchBendValue", V::number(0.5), "0.00"},
        MediaPrintCase{"pitch bend up", "Media.PitchBendValue", V::number(1), "+100.00"},
        MediaPrintCase{"pitch bend down", "Media.PitchBendValue", V::number(0), "-100.00"}),
    test::CaseName());

// The rows here expect integers for channels, status bytes and controllers, and doubles for the
// scaled values; checkScan holds each formatter to that type.
class MidiScan : public ::testing::TestWithParam<MediaScanCase> {};
TEST_P(MidiScan, ReadsTheRowsValue) { test::checkScan(GetParam()); }

// Scanning undoes the scaling: 64 / 127 = 0.503937, and a pitch bend of +50 is 50 / 200 + 0.5 =
// 0.75. Numbers outside the range are held at its end, but one of 20 digits is refused. Channel
// text counts from 1, so 5 gives 4, 3.9 is cut to 3 and gives 2, and 0 gives -1, off. Prefix rules
// differ: a channel takes CH in either case, a controller number takes CC in capitals or no
// prefix, and a controller class must have its prefix. A # mark makes the digits hex, so #40 is
// 64.
INSTANTIATE_TEST_SUITE_P(
    MidiFormatters, MidiScan,
    ::testing::Values(
        MediaScanCase{"value 64", "Media.MidiValue", "64", R::number(0.503937, 1e-6)},
        MediaScanCase{"value negative full", "Media.MidiValue", "-127", R::number(-1, 1e-6)},
        MediaScanCase{"value beyond is held", "Media.MidiValue", "300", R::number(1, 1e-6)},
        MediaScanCase{"value of 20 digits is refused", "Media.MidiValue", "-99999999999999999999",
                      R::refused()},
        MediaScanCase{"value none", "Media.MidiValue", "x", R::refused()},
        MediaScanCase{"velocity", "Media.MusicMidiVelocity", "127", R::number(1, 1e-6)},
        MediaScanCase{"volume cannot scan", "Media.MidiVolume", "100", R::refused()},
        MediaScanCase{"pan cannot scan", "Media.MidiPan", "C", R::refused()},
        MediaScanCase{"channel 5", "Media.MidiChannel", "5", R::integer(4)},
        MediaScanCase{"channel CH 16", "Media.MidiChannel", "CH 16", R::integer(15)},
        MediaScanCase{"channel ch16", "Media.MidiChannel", "ch16", R::integer(15)},
        MediaScanCase{"channel 0 is off", "Media.MidiChannel", "0", R::integer(-1)},
        MediaScanCase{"channel double truncated", "Media.MidiChannel", "3.9", R::integer(2)},
        MediaScanCase{"channel off", "Media.MidiChannel", "off", R::integer(-1)},
        MediaScanCase{"channel o", "Media.MidiChannel", "o", R::integer(-1)},
        MediaScanCase{"channel nothing", "Media.MidiChannel", "xyz", R::refused()},
        MediaScanCase{"channel ch only", "Media.MidiChannel", "chch", R::refused()},
        MediaScanCase{"channel empty", "Media.MidiChannel", "", R::refused()},
        MediaScanCase{"status by name", "Media.MidiStatus", "noteon", R::integer(144)},
        MediaScanCase{"status hex", "Media.MidiStatus", "#90", R::integer(144)},
        MediaScanCase{"status decimal", "Media.MidiStatus", "176", R::integer(176)},
        MediaScanCase{"status lone mark", "Media.MidiStatus", "#", R::refused()},
        MediaScanCase{"controller by name", "Media.MidiControllerName", "modulation", R::integer(1)},
        MediaScanCase{"controller by hex", "Media.MidiControllerName", "#40", R::integer(64)},
        MediaScanCase{"controller none", "Media.MidiControllerName", "wheel", R::refused()},
        MediaScanCase{"controller number with prefix", "Media.MidiControllerNumber", "CC7", R::integer(7)},
        MediaScanCase{"controller number plain", "Media.MidiControllerNumber", "7", R::integer(7)},
        MediaScanCase{"controller number lower prefix", "Media.MidiControllerNumber", "cc7", R::refused()},
        MediaScanCase{"controller class", "Media.ControllerClass", "Control/7", R::integer(7)},
        MediaScanCase{"controller class without prefix", "Media.ControllerClass", "7", R::refused()},
        MediaScanCase{"controller class without number", "Media.ControllerClass", "Control/", R::refused()},
        MediaScanCase{"controller value clamped", "Media.ControllerValue", "150", R::number(1)},
        MediaScanCase{"controller value", "Media.ControllerValue", "25", R::number(0.25)},
        MediaScanCase{"controller value below", "Media.ControllerValue", "-5", R::number(0)},
        MediaScanCase{"pitch bend", "Media.PitchBendValue", "+50", R::number(0.75)},
        MediaScanCase{"pitch bend clamped", "Media.PitchBendValue", "-300", R::number(0)},
        MediaScanCase{"pitch bend nan", "Media.PitchBendValue", "nan", R::refused()}),
    test::CaseName());

// Calls the name lookup itself and not the formatter, so the #F7 style of fallback text plays no
// part here.
TEST(MidiFormatters, StatusTableAsPrinted) {
    struct Row {
        std::int32_t value;
        const char* name;
    };
    // Channel messages are listed by their value for the first channel, 16 apart from 128 to 224.
    // From 240 on each value is a message of its own.
    const Row rows[] = {
        {128, "NoteOff"},       {144, "NoteOn"},        {160, "PolyPressure"}, {176, "Controller"},
        {192, "ProgramChange"}, {208, "AfterTouch"},    {224, "PitchBend"},    {240, "Sysex"},
        {241, "QuarterFrame"},  {242, "SongPointer"},   {243, "SongSelect"},   {246, "TuneRequest"},
        {248, "Clock"},         {249, "Tick"},          {250, "ClockStart"},   {251, "ClockContinue"},
        {252, "ClockStop"},     {254, "ActiveSensing"}, {255, "Reset"},
    };
    for (const Row& row : rows)
        EXPECT_STREQ(getMidiStatusName(row.value), row.name);
    // The gaps inside the system range and the values just outside the table must give null. The
    // formatter depends on that to tell when it has to print hex.
    for (const std::int32_t unnamed : {0, 127, 244, 245, 247, 253, 256})
        EXPECT_EQ(getMidiStatusName(unnamed), nullptr) << unnamed;
}

TEST(MidiFormatters, ControllerTableReadsBackByName) {
    // Every named controller prints its name, and that name (in any case) scans back to its number.
    ObjectRef<IFormatter> formatter = test::makeFormatter("Media.MidiControllerName");
    // Stops the test here, as the loop calls the formatter on each pass.
    ASSERT_TRUE(formatter);
    std::int32_t named = 0;
    // Runs past 127, the last MIDI controller number, because the table also names values above
    // it, such as 128 for Pitch Bend.
    for (std::int32_t number = 0; number <= 130; ++number) {
        const char* name = getMidiControllerName(number);
        String text;
        ASSERT_TRUE(formatter->print(text, Variant(number)));
        // A number without a name must still print, as Control and the number. These are not
        // scanned back.
        if (!name) {
            EXPECT_EQ(text.toUTF8(), "Control " + std::to_string(number));
            continue;
        }
        ++named;
        EXPECT_EQ(text.toUTF8(), name);
        // Works on a copy, so the printed text stays as it was.
        String upper(text);
        upper.toUppercase();
        Variant value;
        // Reading back by name works only while no two controllers share a name that differs at
        // most in case; otherwise one of them would come back as the other's number.
        ASSERT_TRUE(formatter->scan(value, upper)) << name;
        EXPECT_EQ(value.asInt(), number);
    }
    // The loop accepts a number with or without a name, so a lost or added entry would go
    // unnoticed without this total. Change it together with the table.
    EXPECT_EQ(named, 60);
    // The loop compares the formatter with the table it prints from, so a wrong name would agree
    // with itself. These four neighbours are spelled out to catch entries that have slipped by a
    // place.
    EXPECT_STREQ(getMidiControllerName(74), "Filter Cutoff");
    EXPECT_STREQ(getMidiControllerName(71), "Filter Resonance");
    EXPECT_STREQ(getMidiControllerName(72), "Release Time");
    EXPECT_STREQ(getMidiControllerName(73), "Attack Time");
}

} // namespace
} // namespace tz
