// LyricsDisplaySetup: the settings of the lyrics display (edit mode, ruler, input field, centring,
// look-ahead, font size, grid, the three text colours with their pickers) as parameters its views bind to.
#pragma once

#include "foundation/objects/attributes/Attributes.h"
#include "framework/application/components/Component.h"
#include "framework/application/parameters/IParamNotify.h"

#include <array>
#include <cstdint>

namespace tz {

class IVisualStyle;
class Settings;

/** Signals to its observers: "displayStyleChanged" (display parameters, colours, resetColors),
    "rhythmicGridChanged" ("gridlist"), "inputMethodVisibilityChanged" ("showInputField"), "textInput"
    (the text entered into "inputMethodContent"). "quartersAhead" is read when needed and signals nothing.
    The storable choices are kept in the user settings between runs; a colour box asking for its menu opens
    that colour's picker. */
class LyricsDisplaySetup : public Implements<Component, IParamNotify> {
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
    /** How the editor's ruler divides time (getGridMode). */
    enum GridMode : std::int32_t { kFixedGrid = 0, kBarGrid = 1, kNoteGrid = 2 };
    static constexpr std::uint32_t kOpaqueBlack = 0xFF000000;
    /** The style whose colours "textcolor.past", "textcolor.current" and "textcolor.future" are the
        defaults. */
    static constexpr const char* kStyleName = "LyricsDisplayLeft";
    static constexpr const char* kColorNames[3] = {"textcolor.past", "textcolor.current", "textcolor.future"};
    static constexpr const char* kCommandCategory = "Lyrics";
    static constexpr const char* kToggleEditMode = "Toggle Edit Mode";
    static constexpr const char* kPickerNames[3] = {"ColorPickerPast", "ColorPickerCurrent",
                                                    "ColorPickerFuture"};
    /** The settings section the choices are kept in. */
    static constexpr const char* kSettingsPath = "LyricsDisplaySetup";

    /** Named "LyricsDisplaySetup"; the thirteen parameters in their order, colours opaque black. Main
        thread. */
    LyricsDisplaySetup();
    /** settings: where the choices are kept between runs (null: the user settings). */
    explicit LyricsDisplaySetup(Settings* settings);
    LyricsDisplaySetup(const LyricsDisplaySetup&) = delete;
    LyricsDisplaySetup& operator=(const LyricsDisplaySetup&) = delete;
    ~LyricsDisplaySetup() override;

    /** A storable colour parameter colorName with tag (the one already there when the tag is taken) and a
        ColorPicker child pickerName editing it. Null when the picker cannot be added. */
    Component* addColorPicker(const char* colorName, std::int32_t tag, const char* pickerName);
    /** The three default colours from style (ARGB, the colour keys named as the parameters); without a
        style, or for a key it lacks, the colour stays. The colour parameters follow without update. */
    void applyTextColors(const IVisualStyle* style);
    /** The colour parameters back to the default colours, then "displayStyleChanged". */
    void resetColors();
    /** "displayFontSize" set to size, with update; a size that is not finite is ignored. */
    void setDisplayFontSize(float size);

    std::uint32_t getTextColor(TextColor which) const { return textColors[static_cast<std::size_t>(which)]; }

    // Getters of the parameters; a missing parameter reads 0 (false, colour 0).
    bool isCentered() const;
    float getDisplayFontSize() const;
    bool isEditMode() const;
    bool isEnlargeCurrentText() const;
    bool isRulerVisible() const;
    bool isInputFieldVisible() const;
    double getQuartersAhead() const;
    std::uint32_t getPastColor() const;
    std::uint32_t getCurrentColor() const;
    std::uint32_t getFutureColor() const;
    /** The selected grid in quarter notes; 1 for "Bars" and "Note Events", and without the list. */
    double getGridStep() const;
    /** kBarGrid for "Bars", kNoteGrid for "Note Events", else (and without the list) kFixedGrid. */
    GridMode getGridMode() const;
    /** Whether all three colour parameters still hold the default colours. */
    bool hasDefaultColors() const;

    /** "Lyrics"/"Toggle Edit Mode": a check answers true; else "editMode" becomes the argument "State",
        or the negation of its value without one. */
    bool toggleEditMode(const CommandRequest& command);

    /** The picker of a colour (its child); null when it has none. */
    Component* getColorPicker(TextColor which) const;

    // Component
    /** The stored choices back, then the children. */
    tresult initialize(IUnknown* context) override;
    /** The choices stored, then the children. */
    tresult terminate() override;
    bool checkCommandCategory(const CommandRequest& command) override;
    bool interpretCommand(const CommandRequest& command) override;
    bool paramChanged(IParameter* parameter) override;

    // IParamNotify
    /** A colour's box asking for its menu opens that colour's picker; kResultOk when it opened. */
    tresult notifyParameter(IParameter* parameter, const ParamNotification& notification) override;

private:
    Settings* settings = nullptr;
    ObjectRef<Attributes> restored; // the values as initialize restored them

    std::array<std::uint32_t, 3> textColors{kOpaqueBlack, kOpaqueBlack, kOpaqueBlack};
    /** Where each own parameter (by tag from kDisplayCenteredTag) was added: the view reads some of them
        at every transport position. */
    std::array<std::int32_t, kResetColorsTag - kDisplayCenteredTag + 1> ownIndex{};

    /** The parameter of tag: looked for where it was added, and searched only when it is not there. */
    IParameter* parameterOf(std::int32_t tag) const;
    double numberOf(std::int32_t tag) const;
    std::uint32_t colorOf(std::int32_t tag) const;
    void resetColorParams(bool update);
    void signalMessage(const char* id);
};

} // namespace tz
