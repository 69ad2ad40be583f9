// The meter readout: texts built as the display shows them, numbers with one decimal.
#include "audio/displays/meters/MeterReadout.h"

#include "audio/displays/formats/FormatText.h"
#include "audio/displays/meters/MeterCurve.h"
#include "audio/displays/meters/MeterDisplayModel.h"
#include "audio/displays/speakers/SpeakerLayouts.h"
#include "foundation/objects/text/TranslatedString.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/application/parameters/ParamCurve.h"
#include "platform/system/threads/MainThread.h"

#include <bit>
#include <string>

namespace tz {
namespace {

// The test is written as !(x > 0.0) so that a value that is not a number fails it and becomes 0
// instead of passing through both comparisons.
double clamp01(double x) { return !(x > 0.0) ? 0.0 : x > 1.0 ? 1.0 : x; }

/** The pattern with "%(1:1)" and "%(2:1)" replaced by the numbers with one decimal. */
String filled(const String& pattern, double first, double second = 0.0) {
    // The tokens are plain ASCII, so searching the UTF-8 bytes cannot match inside a longer
    // character of a translated pattern.
    std::string text = pattern.toUTF8();
    const struct {
        const char* token;
        double value;
    } arguments[] = {{"%(1:1)", first}, {"%(2:1)", second}};
    // Only the first occurrence of each token is replaced, and a token the pattern lacks is
    // skipped. That is why the one-number texts can leave second at its default: "Peak Hold:
    // %(1:1) dB" with -6 becomes "Peak Hold: -6.0 dB".
    for (const auto& argument : arguments) {
        const std::size_t at = text.find(argument.token);
        if (at == std::string::npos) continue;
        std::string number;
        formattext::appendFixed(number, argument.value, 1);
        text.replace(at, std::char_traits<char>::length(argument.token), number);
    }
    return String::fromUTF8(text);
}

String& appendText(String& out, const String& more) {
    out = String::fromUTF8(out.toUTF8() + more.toUTF8());
    return out;
}

String& appendText(String& out, const char* more) { return appendText(out, String::fromUTF8(more)); }

// A missing parameter gives -1, below every strip position, so a caller's "> 0" test rejects it
// just as it rejects a level at the very bottom.
double positionOf(const IParameter* parameter) { return parameter ? getControlPosition(parameter) : -1.0; }

} // namespace

std::int32_t meterModelChannel(const MeterDisplayModel& model, std::int32_t strip) {
    // The strip is handed back unchecked here, so a caller has to compare the result with the
    // channel count itself, as meterHoldPosition does.
    if (model.hasFlag(MeterDisplayModel::kModelOrder)) return strip;
    const SpeakerMask bit = speakerAtIndex(model.getChannelMask(), strip);
    if (bit == 0) return -1;
    return findSpeakerIndex(model.getChannelMask(), bit);
}

double meterHoldPosition(const MeterDisplayModel& model, std::int32_t strip) {
    const std::int32_t channel = meterModelChannel(model, strip);
    // Covers both a strip without a speaker (-1) and a strip past the last channel in model order,
    // before the model is asked for a position.
    if (channel < 0 || channel >= model.getChannelCount()) return -1.0;
    return model.getPosition(MeterDisplayModel::kPeakHoldRow, channel);
}

double meterPositionToDecibels(const MeterDisplayModel& model, double position) {
    // The extended scale looks the clamped position up in a fixed table and ignores the model's
    // range. Otherwise the curve turns the position into a share of the range, which is clamped
    // after the curve: a share of 0.5 with minimum -60 and range 60 reads -30 dB.
    if (model.hasFlag(MeterDisplayModel::kExtendedScale))
        return MeterCurve::tableDecibels(static_cast<float>(clamp01(position)));
    return model.getMinimum() + clamp01(model.getCurve().fromPosition(position)) * model.getRange();
}

String meterReadout(const MeterDisplayModel& model, const MeterLayout& layout, std::int32_t width,
                    std::int32_t height, Point point, bool& hover) {
    TZ_ASSERT_MAIN_THREAD();
    static TranslatedString peakHoldBoth("LevelMeterDisplay", "Peak Hold L: %(1:1) dB - R: %(2:1) dB");
    static TranslatedString peakHoldOne("LevelMeterDisplay", "Peak Hold: %(1:1) dB");
    static TranslatedString kHoldBoth("LevelMeterDisplay", "K-RMS Hold L: %(1:1) dB - R: %(2:1) dB");
    static TranslatedString kHoldOne("LevelMeterDisplay", "K-RMS Hold: %(1:1) dB");
    static TranslatedString integratedLu("LevelMeterDisplay", "Integrated: %(1:1) LU");
    static TranslatedString integratedLufs("LevelMeterDisplay", "Integrated: %(1:1) LUFS");
    static TranslatedString loudnessRange("LevelMeterDisplay", "Loudness Range: %(1:1) LU");
    static TranslatedString stripNames("LevelMeterDisplay", "Short-Term | Momentary");

    // Cleared before anything else, so that both early returns below report a point outside the
    // strips.
    hover = false;
    String text;
    const std::int32_t n = model.getStripCount();
    const std::int32_t mask = static_cast<std::int32_t>(model.getChannelMask());
    const std::int32_t x = point.x - layout.padLeft;
    const std::int32_t y = point.y - layout.padTop;
    const std::int32_t step = layout.stripSize + layout.gap;

    // 1. the strip under the point and its speaker
    std::int32_t j = 0;
    // One or two strips keep j at 0 and get no speaker name. With more, j is -1 until a strip is
    // found, and the single-hold branches below then show nothing.
    if (n > 2) {
        j = -1;
        // Strips that repeat every 3 pixels or less are too fine to pick from. The test also keeps
        // a zero step out of the division.
        if (step > 3) {
            // The gap after a strip counts as part of it: with a step of 10, x from 20 to 29 is
            // strip 2.
            j = (layout.vertical ? x : y) / step;
            if (j >= 0 && j < std::popcount(static_cast<std::uint32_t>(mask))) {
                if (!model.hasFlag(MeterDisplayModel::kModelOrder)) {
                    const SpeakerMask bit = speakerAtIndex(model.getChannelMask(), j);
                    if (const SpeakerInfo* speaker = findSpeaker(model.getChannelMask(), bit))
                        text = speaker->title->get();
                }
            } else {
                j = -1;
            }
        }
    }

    // 2. the level under the point
    const std::int32_t length = layout.vertical ? layout.stripLength(height) : layout.horizontalLength(width);
    // Guards the divisions below. The text returned here, as at the next return, may already hold
    // a speaker name while hover is false.
    if (length <= 0) return text;
    // Vertical strips grow upwards, so y is turned round: with a length of 100, y = 0 gives 0.99,
    // y = 99 gives 0 and y = 100 gives -0.01, which is outside.
    const double f =
        layout.vertical ? static_cast<double>(length - y - 1) / length : static_cast<double>(x) / length;
    if (f < 0.0 || f > 1.0) return text;
    hover = true;
    if (!text.isEmpty()) appendText(text, " | ");
    {
        std::string level;
        formattext::appendFixed(level, meterPositionToDecibels(model, f), 1);
        level += " dB";
        appendText(text, level.c_str());
    }

    const auto decibels = [&](double position) { return meterPositionToDecibels(model, position); };
    if (!model.hasFlag(MeterDisplayModel::kLoudness)) {
        // 3. holds
        if (model.hasFlag(MeterDisplayModel::kShowPeakHold) && !model.hasFlag(MeterDisplayModel::kKSystem)) {
            const double left = meterHoldPosition(model, 0);
            const double right = n == 2 ? meterHoldPosition(model, 1) : -1.0;
            // Both holds must lie above the bottom for the text with two numbers. With two strips
            // j is still 0, so a left hold alone falls to the next branch and a right hold alone
            // to the last one.
            if (n == 2 && left > 0 && right > 0) {
                appendText(text, " | ");
                appendText(text, filled(peakHoldBoth.get(), decibels(left), decibels(right)));
            } else if (j >= 0 && meterHoldPosition(model, j) > 0) {
                appendText(text, " | ");
                appendText(text, filled(peakHoldOne.get(), decibels(meterHoldPosition(model, j))));
            } else if (n == 2 && right > 0) {
                // A right hold alone is shown too, in the form for one strip.
                appendText(text, " | ");
                appendText(text, filled(peakHoldOne.get(), decibels(right)));
            }
        } else if (model.hasFlag(MeterDisplayModel::kShowPeakHold)) {
            // A K-System model takes its held values from the RMS row in place of the peak hold
            // row.
            const double left = model.getPosition(MeterDisplayModel::kRmsRow, 0);
            const double right = model.getPosition(MeterDisplayModel::kRmsRow, 1);
            if (n == 2 && left > 0 && right > 0) {
                appendText(text, " | ");
                appendText(text, filled(kHoldBoth.get(), decibels(left), decibels(right)));
            } else if (j >= 0 && model.getPosition(MeterDisplayModel::kRmsRow, j) > 0) {
                appendText(text, " | ");
                appendText(text,
                           filled(kHoldOne.get(), decibels(model.getPosition(MeterDisplayModel::kRmsRow, j)) -
                                                      model.getMaximum()));
            }
        }
        return text;
    }

    // 4. loudness
    const double integrated = positionOf(model.getLoudness(MeterDisplayModel::kIntegrated));
    // An integrated value at the bottom of the scale, or a missing one, leaves out this part; the
    // loudness range and the strip names follow in either case.
    if (model.getLoudness(MeterDisplayModel::kIntegrated) && integrated > 0) {
        appendText(text, "  |  ");
        const bool lufs = model.hasFlag(MeterDisplayModel::kLufsUnits);
        // The units flag changes only the label; the number is converted the same way for both.
        appendText(text, filled(lufs ? integratedLufs.get() : integratedLu.get(), decibels(integrated)));
    }
    appendText(text, "  |  ");
    const double high = positionOf(model.getLoudness(MeterDisplayModel::kRangeHigh));
    const double low = positionOf(model.getLoudness(MeterDisplayModel::kRangeLow));
    // The range is the distance between two converted positions, not a converted position itself.
    // When both parameters are missing, both positions are -1 and the difference is 0.0.
    appendText(text, filled(loudnessRange.get(), decibels(high) - decibels(low)));
    appendText(text, "  |  ");
    appendText(text, stripNames.get());
    return text;
}

} // namespace tz
