/*
 * Builds the parameters of the lyrics display and keeps the three default text colours behind
 * them. The constructor adds the parameters, gives each colour its picker component and ends by
 * copying textColors into the colour parameters. applyTextColors replaces those defaults from a
 * style, and the reset parameter brings them back through paramChanged; both end in
 * resetColorParams. The colour tables all run past, current, future, so one index serves names,
 * tags and defaults.
 */
#include "music/views/LyricsDisplaySetup.h"

#include "foundation/objects/core/Variant.h"
#include "foundation/objects/text/TranslatedString.h"
#include "framework/application/parameters/IListParameter.h"
#include "framework/application/parameters/IParamFaces.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/gui/graphics/GraphicsTypes.h"
#include "platform/gui/views/Theme.h"
#include "platform/system/MainThread.h"

namespace tz {

DEFINE_CLASS(LyricsDisplaySetup, Component, "LyricsDisplaySetup");

namespace {

// Accepts null, so the result of an add call can be passed straight in.
void makeStorable(IParameter* parameter) {
    if (parameter) parameter->setFlag(IParameter::kStorable, true);
}

const String& noteEventsTitle() {
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid.
    static TranslatedString text("LyricsDisplay", "Note Events");
    return text.get();
}

const String& barsTitle() {
    static TranslatedString text("LyricsDisplay", "Bars");
    return text.get();
}

} // namespace

LyricsDisplaySetup::LyricsDisplaySetup() : Component(String("LyricsDisplaySetup")) {
    TZ_ASSERT_MAIN_THREAD();
    ParamContainer& params = getParams();
    params.addParam("editMode", kEditModeTag);
    if (IParameter* p = params.addParam("showRuler", kShowRulerTag)) {
        makeStorable(p);
        p->setValue(Variant(1), false);
    }
    makeStorable(params.addParam("showInputField", kShowInputFieldTag));
    params.addString("inputMethodContent", kInputMethodContentTag);
    makeStorable(params.addParam("displayCentered", kDisplayCenteredTag));
    if (IParameter* p = params.addFloat(0, 4, "quartersAhead", kQuartersAheadTag)) {
        makeStorable(p);
        p->setPrecision(8);
        // Default and current value are set separately, so the parameter starts at its own
        // default.
        p->setDefault(Variant(1.0));
        p->setValue(Variant(1.0), false);
    }
    if (IParameter* p = params.addFloat(10, 60, "displayFontSize", kDisplayFontSizeTag)) {
        makeStorable(p);
        p->setDefault(Variant(15.0));
        p->setValue(Variant(15.0), false);
    }
    if (IParameter* p = params.addList("gridlist", kGridListTag)) {
        makeStorable(p);
        if (auto list = adoptRef(tz::queryInterface<IListParameter>(p))) {
            // The values are steps in quarter notes: the title 1/2 carries 2.0 and 1/16 carries
            // 0.25. The values -1 and 0 are no lengths but stand for note events and bars.
            list->addTitledValue(Variant(-1.0), noteEventsTitle(), -1);
            list->addTitledValue(Variant(0.0), barsTitle(), -1);
            list->addTitledValue(Variant(2.0), String("1/2"), -1);
            list->addTitledValue(Variant(1.0), String("1/4"), -1);
            list->addTitledValue(Variant(0.5), String("1/8"), -1);
            list->addTitledValue(Variant(0.25), String("1/16"), -1);
            list->addTitledValue(Variant(0.125), String("1/32"), -1);
            // Follows the entries because the selected value has to be in the list; 1.0 picks 1/4.
            list->selectValue(Variant(1.0), false);
        }
    }
    makeStorable(params.addParam("enlargeCurrentText", kEnlargeCurrentTextTag));
    const std::int32_t colorTags[3] = {kPastColorTag, kCurrentColorTag, kFutureColorTag};
    const char* pickerNames[3] = {"ColorPickerPast", "ColorPickerCurrent", "ColorPickerFuture"};
    for (std::size_t i = 0; i < 3; ++i) {
        // The colour parameter must exist before addColorPicker looks it up by its tag.
        params.addColor(kColorNames[i], colorTags[i]);
        addColorPicker(kColorNames[i], colorTags[i], pickerNames[i]);
    }
    params.addParam("resetColors", kResetColorsTag);
    resetColorParams(false);
}

LyricsDisplaySetup::~LyricsDisplaySetup() = default;

Component* LyricsDisplaySetup::addColorPicker(const char* colorName, std::int32_t tag,
                                              const char* pickerName) {
    IParameter* color = findParameterByTag(tag);
    if (!color && colorName) color = findParameter(colorName);
    if (!color || !pickerName) return nullptr;
    ObjectRef<Component> picker = makeRef<Component>(String(pickerName));
    picker->getParams().addShared(color);
    // When the child is refused, the local reference releases the picker on return; on success
    // detach gives that reference up without releasing it.
    if (!addChild(picker.get())) return nullptr;
    return picker.detach();
}

void LyricsDisplaySetup::applyTextColors(const IVisualStyle* style) {
    if (!style) return;
    for (std::size_t i = 0; i < 3; ++i) {
        const Color fallback = Color::fromArgb(textColors[i]);
        textColors[i] = style->getColor(kColorNames[i], fallback).toArgb();
    }
    resetColorParams(false);
}

void LyricsDisplaySetup::setDisplayFontSize(float size) {
    if (IParameter* p = findParameterByTag(kDisplayFontSizeTag))
        p->setValue(Variant(static_cast<double>(size)), true);
}

bool LyricsDisplaySetup::paramChanged(IParameter* parameter) {
    if (parameter && parameter->getTag() == kResetColorsTag) {
        // This is the one reset made with update; the constructor and applyTextColors pass false.
        resetColorParams(true);
        return true;
    }
    return Component::paramChanged(parameter);
}

// Writes the stored defaults over whatever the parameters hold, so a colour picked by hand is
// replaced.
void LyricsDisplaySetup::resetColorParams(bool update) {
    const std::int32_t colorTags[3] = {kPastColorTag, kCurrentColorTag, kFutureColorTag};
    for (std::size_t i = 0; i < 3; ++i)
        if (auto color = adoptRef(tz::queryInterface<IColorParameter>(findParameterByTag(colorTags[i]))))
            color->setColor(textColors[i], update);
}

} // namespace tz
