// LyricsDisplaySetup: the settings of the lyrics display (edit mode, ruler, input field, centring,
// look-ahead, font size, grid, the three text colours with their pickers) as parameters its views bind to.
#pragma once

#include "framework/application/components/Component.h"

#include <array>
#include <cstdint>

namespace tz {

class IVisualStyle;

class LyricsDisplaySetup : public Component {
    DECLARE_CLASS(LyricsDisplaySetup, Component)
public:
    enum Tag : std::int32_t {
        kDisplayCenteredTag = 100,
        kDisplayFontSizeTag = 101,
        kEditModeTag = 102,
        kEnlargeCurrentTextTag = 103,
        kGridListTag = 104,
        kQuartersAheadTag = 105,
        kShowRulerTag = 106,
        kShowInputFieldTag = 107,
        kInputMethodContentTag = 108,
        kPastColorTag = 109,
        kCurrentColorTag = 110,
        kFutureColorTag = 111,
        kResetColorsTag = 112,
    };
    enum TextColor : std::int32_t { kPast = 0, kCurrent = 1, kFuture = 2 };
    static constexpr std::uint32_t kOpaqueBlack = 0xFF000000;
    /** The style whose colours "textcolor.past", "textcolor.current" and "textcolor.future" are the
        defaults. */
    static constexpr const char* kStyleName = "LyricsDisplayLeft";
    static constexpr const char* kColorNames[3] = {"textcolor.past", "textcolor.current", "textcolor.future"};

    /** Named "LyricsDisplaySetup"; the thirteen parameters in their order, colours opaque black. Main
        thread. */
    LyricsDisplaySetup();
    LyricsDisplaySetup(const LyricsDisplaySetup&) = delete;
    LyricsDisplaySetup& operator=(const LyricsDisplaySetup&) = delete;
    ~LyricsDisplaySetup() override;

    /** A child component pickerName that shares the colour parameter of tag (else the one named colorName).
        Null when there is no such colour parameter. */
    Component* addColorPicker(const char* colorName, std::int32_t tag, const char* pickerName);
    /** The three default colours from style (ARGB, the colour keys named as the parameters); without a
        style, or for a key it lacks, the colour stays. The colour parameters follow without update. */
    void applyTextColors(const IVisualStyle* style);
    /** "displayFontSize" set to size, with update. */
    void setDisplayFontSize(float size);

    std::uint32_t getTextColor(TextColor which) const { return textColors[static_cast<std::size_t>(which)]; }
    /** "resetColors": the colour parameters back to the default colours. */
    bool paramChanged(IParameter* parameter) override;

private:
    std::array<std::uint32_t, 3> textColors{kOpaqueBlack, kOpaqueBlack, kOpaqueBlack};

    void resetColorParams(bool update);
};

} // namespace tz
