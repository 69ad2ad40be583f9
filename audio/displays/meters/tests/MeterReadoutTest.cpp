// The meter readout as text: speaker, level, holds (stereo, right alone, K-system) and loudness.
#include "audio/displays/meters/MeterReadout.h"

#include "audio/displays/curves/testing/DisplayCurvesStarted.h"
#include "audio/displays/meters/MeterDisplayModel.h"
#include "framework/application/parameters/FloatParam.h"
#include "platform/base/testing/TestNames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tz {
namespace {

// Lies far below the -60 to 6 range, so it can't be mistaken for a level. A hold of kNone leaves
// its channel without a parameter, while a hold of -60 attaches one that rests at the bottom.
constexpr double kNone = -1000; // no value set

// One pointer position with the text and hover state expected there. An index in holds or rms is
// the channel number handed to the model, so a kNone entry still takes up its place.
struct ReadoutCase {
    const char* name;
    std::uint32_t mask;
    std::int32_t flags;
    std::vector<double> holds; ///< row 1 per channel
    std::vector<double> rms;   ///< row 2 per channel
    Point point;
    std::string text;
    bool hover;
};

// A parameter with a 66 dB span. The expected texts fit it: in a height of 100, row y reads 6 - 66
// * (y + 1) / 100, so y = 50 gives -27.66, printed as -27.7, and y = 0 gives 5.34, printed as 5.3.
ObjectRef<FloatParam> levelParam(double value) {
    auto p = makeRef<FloatParam>();
    p->setMin(Variant(-60.0));
    p->setMax(Variant(6.0));
    p->setValue(Variant(value), false);
    return p;
}

class MeterReadoutText : public ::testing::TestWithParam<ReadoutCase> {};

TEST_P(MeterReadoutText, IsBuiltAsShown) {
    const ReadoutCase& c = GetParam();
    MeterDisplayModel model;
    model.setFlags(c.flags);
    model.setChannelMask(c.mask);
    // The model is handed plain pointers, so this vector holds a reference to each parameter until
    // the checks are done.
    std::vector<ObjectRef<FloatParam>> held;
    for (std::size_t i = 0; i < c.holds.size(); ++i) {
        if (c.holds[i] == kNone) continue;
        // Starts at the bottom of the range; setLevel below then brings in the level of the case
        // through the model.
        held.push_back(levelParam(-60));
        model.setMeterObject(1, static_cast<std::int32_t>(i), held.back().get());
        model.setLevel(1, static_cast<std::int32_t>(i), c.holds[i]);
    }
    for (std::size_t i = 0; i < c.rms.size(); ++i) {
        held.push_back(levelParam(-60));
        model.setMeterObject(2, static_cast<std::int32_t>(i), held.back().get());
        model.setLevel(2, static_cast<std::int32_t>(i), c.rms[i]);
    }
    // Strips of 7 with gaps of 2 repeat every 9 pixels. The surround case points at x = 37, which
    // falls in strip 4 (36 to 42), and six strips end at 52, well before the x = 200 of the case
    // past them.
    MeterLayout layout;
    layout.vertical = true;
    layout.stripSize = 7;
    layout.gap = 2;
    // Starts as the opposite of the expected value, so the check below passes only if meterReadout
    // really writes the flag.
    bool hover = !c.hover;
    EXPECT_EQ(meterReadout(model, layout, 60, 100, c.point, hover).toUTF8(), c.text);
    EXPECT_EQ(hover, c.hover);
}

const std::int32_t kHold = MeterDisplayModel::kShowLevel | MeterDisplayModel::kShowPeakHold;
// The peak hold bit stays set here, yet the expected texts name the K-RMS hold, which comes from
// row 2 and not from row 1.
const std::int32_t kK = kHold | MeterDisplayModel::kKSystem;

// The edge cases sit in pairs. Row -1 still reads the full 6.0 dB while row -2 reads nothing. A
// stereo hold resting at -60 is dropped, and the one left is printed without its L or R. The same
// -20 in row 2 prints as -20.0 in stereo but as -26.0 in mono, 6 dB lower.
INSTANTIATE_TEST_SUITE_P(
    Cases, MeterReadoutText,
    ::testing::Values(
        ReadoutCase{"LevelOnly", 0x3, MeterDisplayModel::kShowLevel, {}, {}, {3, 50}, "-27.7 dB", true},
        ReadoutCase{"TopRow", 0x3, MeterDisplayModel::kShowLevel, {}, {}, {3, 0}, "5.3 dB", true},
        ReadoutCase{
            "RowAboveReadsTheLoudEnd", 0x3, MeterDisplayModel::kShowLevel, {}, {}, {3, -1}, "6.0 dB", true},
        ReadoutCase{
            "TwoRowsAboveReadsNothing", 0x3, MeterDisplayModel::kShowLevel, {}, {}, {3, -2}, "", false},
        ReadoutCase{"StereoBothHolds",
                    0x3,
                    kHold,
                    {-6, -12},
                    {},
                    {3, 50},
                    "-27.7 dB | Peak Hold L: -6.0 dB - R: -12.0 dB",
                    true},
        ReadoutCase{
            "StereoLeftHoldAlone", 0x3, kHold, {-6, -60}, {}, {3, 50}, "-27.7 dB | Peak Hold: -6.0 dB", true},
        ReadoutCase{"StereoRightHoldAlone",
                    0x3,
                    kHold,
                    {-60, -12},
                    {},
                    {3, 50},
                    "-27.7 dB | Peak Hold: -12.0 dB",
                    true},
        ReadoutCase{"StereoNoHoldParameters", 0x3, kHold, {kNone, kNone}, {}, {3, 50}, "-27.7 dB", true},
        ReadoutCase{"SurroundStripNamesItsSpeaker",
                    0x3F,
                    kHold,
                    {-60, -60, -60, -60, -3, -60},
                    {},
                    {37, 50},
                    "Left Rear Surround | -27.7 dB | Peak Hold: -3.0 dB",
                    true},
        ReadoutCase{
            "SurroundPastTheStrips", 0x3F, kHold, {-6, -6, -6, -6, -6, -6}, {}, {200, 50}, "-27.7 dB", true},
        ReadoutCase{"KSystemStereo",
                    0x3,
                    kK,
                    {},
                    {-20, -14},
                    {3, 50},
                    "-27.7 dB | K-RMS Hold L: -20.0 dB - R: -14.0 dB",
                    true},
        ReadoutCase{"KSystemMono", 0x1, kK, {}, {-20}, {3, 50}, "-27.7 dB | K-RMS Hold: -26.0 dB", true}),
    test::CaseName());

// The range is the distance between its two ends, -20 - (-30) = 10.0, and it stays in LU when the
// unit flag turns the integrated value to LUFS.
TEST(MeterReadoutLoudness, IntegratedRangeAndStripNames) {
    MeterDisplayModel model;
    model.setFlags(MeterDisplayModel::kLoudness);
    auto integrated = levelParam(-23);
    auto low = levelParam(-30);
    auto high = levelParam(-20);
    model.setLoudness(MeterDisplayModel::kIntegrated, integrated.get());
    model.setLoudness(MeterDisplayModel::kRangeLow, low.get());
    model.setLoudness(MeterDisplayModel::kRangeHigh, high.get());
    MeterLayout layout;
    layout.vertical = true;
    layout.stripSize = 7;
    bool hover = false;
    EXPECT_EQ(meterReadout(model, layout, 20, 100, {3, 50}, hover).toUTF8(),
              "-27.7 dB  |  Integrated: -23.0 LU  |  Loudness Range: 10.0 LU  |  Short-Term | Momentary");
    model.setFlag(MeterDisplayModel::kLufsUnits, true);
    EXPECT_EQ(meterReadout(model, layout, 20, 100, {3, 50}, hover).toUTF8(),
              "-27.7 dB  |  Integrated: -23.0 LUFS  |  Loudness Range: 10.0 LU  |  Short-Term | Momentary");
}

TEST(MeterReadoutHelpers, ChannelsHoldsAndDecibels) {
    MeterDisplayModel model;
    // Eight bits are set: 0 to 5, 9 and 10. Display strips 4 and 6 swap with model channels 6 and
    // 4 until kModelOrder is set; index 8 is past the last channel and gives -1.
    model.setChannelMask(0x63F);
    EXPECT_EQ(meterModelChannel(model, 4), 6) << "Ls is the seventh bit of 7.1";
    EXPECT_EQ(meterModelChannel(model, 6), 4);
    EXPECT_EQ(meterModelChannel(model, 8), -1);
    model.setFlag(MeterDisplayModel::kModelOrder, true);
    EXPECT_EQ(meterModelChannel(model, 4), 4);
    // Both a channel that was given no hold and an index outside the mask answer -1.0.
    EXPECT_EQ(meterHoldPosition(model, 4), -1.0);
    EXPECT_EQ(meterHoldPosition(model, 40), -1.0);
    // The middle of -60 to 6 is -27.
    EXPECT_NEAR(meterPositionToDecibels(model, 0.5), -27.0, 1e-5);
    model.setFlags(MeterDisplayModel::kExtendedScale);
    EXPECT_NEAR(meterPositionToDecibels(model, 0.52), -10.0, 1e-4);
    // A position beyond the end is held at the top of the extended scale instead of running on
    // past 10 dB.
    EXPECT_NEAR(meterPositionToDecibels(model, 2.0), 10.0, 1e-6);
}

// The two pads take 160 of the 100 pixels, so no length is left to read. The flag starts true to
// show that it gets cleared on this path too.
TEST(MeterReadoutHelpers, NoRoomGivesNoReadout) {
    MeterDisplayModel model;
    model.setChannelMask(0x3);
    MeterLayout layout;
    layout.vertical = true;
    layout.padTop = 80;
    layout.padBottom = 80;
    bool hover = true;
    EXPECT_EQ(meterReadout(model, layout, 20, 100, {3, 50}, hover).toUTF8(), "");
    EXPECT_FALSE(hover);
}

} // namespace
} // namespace tz
