/*
 * Keeps the options of a lyrics display as tagged parameters, stores them between sessions and
 * tells the views when they change. The constructor creates the parameters with their starting
 * values, initialize lays the stored settings over them, and terminate writes back what changed in
 * between. User edits arrive in paramChanged, which turns a tag into a signal such as
 * "displayStyleChanged"; the views then read the values through the getters. The default text
 * colours live apart from the colour parameters in textColors, which a visual style can replace
 * and a reset copies back.
 */
#include "music/views/lyrics/LyricsDisplaySetup.h"

#include "foundation/objects/attributes/AttributeChanges.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/text/TranslatedString.h"
#include "foundation/storage/settings/Settings.h"
#include "foundation/storage/settings/XmlSettings.h"
#include "foundation/storage/values/Formatters.h"
#include "framework/application/gui/GuiServices.h"
#include "framework/application/parameters/IListParameter.h"
#include "framework/application/parameters/IParamFaces.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/controls/colorpicker/ColorPicker.h"
#include "music/views/lyrics/LyricsDisplayStyle.h"
#include "platform/gui/graphics/GraphicsTypes.h"
#include "platform/gui/views/Theme.h"
#include "platform/system/threads/MainThread.h"

#include <cmath>
#include <cstring>

namespace tz {

DEFINE_CLASS(LyricsDisplaySetup, Component, "LyricsDisplaySetup");

namespace {

// Indexed in step with kColorNames, kPickerNames, textColors and the TextColor values: past,
// current, future. Reordering one alone would pair a colour with another's default or picker.
constexpr std::int32_t kColorTags[3] = {LyricsDisplaySetup::kPastColorTag,
                                        LyricsDisplaySetup::kCurrentColorTag,
                                        LyricsDisplaySetup::kFutureColorTag};

// Accepts null so that the result of an add call can be passed straight in. The constructor leaves
// "editMode", "inputMethodContent" and "resetColors" without the flag.
void makeStorable(IParameter* parameter) {
    if (parameter) parameter->setFlag(IParameter::kStorable, true);
}

const String& noteEventsTitle() {
    static TranslatedString text("LyricsDisplay", "Note Events");
    return text.get();
}

const String& barsTitle() {
    static TranslatedString text("LyricsDisplay", "Bars");
    return text.get();
}

} // namespace

LyricsDisplaySetup::LyricsDisplaySetup() : LyricsDisplaySetup(nullptr) {}

// With null settings, initialize and terminate both fall back to XmlSettings::instance(). The
// parameters must all be added before the ownIndex loop and resetColorParams run, since both look
// them up by tag.
LyricsDisplaySetup::LyricsDisplaySetup(Settings* settings)
    : Implements(String("LyricsDisplaySetup")), settings(settings) {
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
        // Starts without look-ahead; a double tap on its control gives one quarter.
        p->setDefault(Variant(1.0));
    }
    if (IParameter* p = params.addFloat(10, 60, "displayFontSize", kDisplayFontSizeTag)) {
        makeStorable(p);
        p->setDefault(Variant(15.0));
        p->setValue(Variant(15.0), false);
        // Drags and zooms leave fractions: the size is shown in whole points.
        p->setFormatter(adoptRef(new IntFormatter).get());
    }
    if (IParameter* p = params.addList("gridlist", kGridListTag)) {
        makeStorable(p);
        if (auto list = adoptRef(tz::queryInterface<IListParameter>(p))) {
            // The positive values are note lengths in quarters: "1/2" is 2.0 and "1/32" is 0.125.
            // The values -1 and 0 are no lengths but marks that getGridMode tells apart, so a new
            // entry must not reuse them.
            list->addTitledValue(Variant(-1.0), noteEventsTitle(), -1);
            list->addTitledValue(Variant(0.0), barsTitle(), -1);
            list->addTitledValue(Variant(2.0), String("1/2"), -1);
            list->addTitledValue(Variant(1.0), String("1/4"), -1);
            list->addTitledValue(Variant(0.5), String("1/8"), -1);
            list->addTitledValue(Variant(0.25), String("1/16"), -1);
            list->addTitledValue(Variant(0.125), String("1/32"), -1);
            list->selectValue(Variant(1.0), false);
        }
    }
    makeStorable(params.addParam("enlargeCurrentText", kEnlargeCurrentTextTag));
    for (std::size_t i = 0; i < 3; ++i)
        addColorPicker(kColorNames[i], kColorTags[i], kPickerNames[i]);
    params.addParam("resetColors", kResetColorsTag);
    // Remembers each parameter's position by its tag's distance from kDisplayCenteredTag, for
    // parameterOf. A tag one below that base gives -1, which as an unsigned slot becomes huge and
    // fails the size test, so a single comparison covers both ends. When two parameters share a
    // tag the first keeps the slot.
    ownIndex.fill(-1);
    for (std::int32_t i = 0; i < params.parameterCount(); ++i) {
        const auto slot = static_cast<std::size_t>(params.parameterAt(i)->getTag() - kDisplayCenteredTag);
        if (slot < ownIndex.size() && ownIndex[slot] < 0) ownIndex[slot] = i;
    }
    resetColorParams(false);
}

LyricsDisplaySetup::~LyricsDisplaySetup() = default;

// Reuses a parameter that already has the tag, and returns null when it does not answer
// IColorParameter. The picker gets a name because getColorPicker finds it again by that name. If
// addChild refuses, the local reference drops the picker; otherwise detach keeps that reference
// from being released on return.
Component* LyricsDisplaySetup::addColorPicker(const char* colorName, std::int32_t tag,
                                              const char* pickerName) {
    if (!colorName || !pickerName) return nullptr;
    IParameter* color = findParameterByTag(tag);
    if (!color) color = getParams().addColor(colorName, tag);
    if (!adoptRef(tz::queryInterface<IColorParameter>(color))) return nullptr;
    makeStorable(color);
    ObjectRef<ColorPicker> picker = makeRef<ColorPicker>(color);
    picker->setName(String(pickerName));
    if (!addChild(picker.get())) return nullptr;
    return picker.detach();
}

// The scratch style starts from the present defaults, so a colour that read leaves untouched stays
// as it was. The result becomes the new default and also overwrites the three colour parameters,
// replacing whatever they held.
void LyricsDisplaySetup::applyTextColors(const IVisualStyle* style) {
    if (!style) return;
    LyricsDisplayStyle scratch;
    scratch.past = textColors[kPast];
    scratch.current = textColors[kCurrent];
    scratch.future = textColors[kFuture];
    scratch.read(style);
    textColors = {scratch.past, scratch.current, scratch.future};
    resetColorParams(false);
}

// Goes back to textColors, which are the colours of the last applied style rather than fixed
// constants.
void LyricsDisplaySetup::resetColors() {
    resetColorParams(true);
    signalMessage("displayStyleChanged");
}

// NaN and infinities are dropped here and leave the present size in place.
void LyricsDisplaySetup::setDisplayFontSize(float size) {
    if (!std::isfinite(size)) return;
    if (IParameter* p = findParameterByTag(kDisplayFontSizeTag))
        p->setValue(Variant(static_cast<double>(size)), true);
}

// The remembered index is only a hint: the parameter found there must still carry the tag, or the
// search by tag decides. Tags outside the slots go straight to that search.
IParameter* LyricsDisplaySetup::parameterOf(std::int32_t tag) const {
    const auto slot = static_cast<std::size_t>(tag - kDisplayCenteredTag);
    // Parameters may have been taken out since, moving the others.
    if (slot < ownIndex.size())
        if (IParameter* p = getParams().parameterAt(ownIndex[slot]); p && p->getTag() == tag) return p;
    return findParameterByTag(tag);
}

// A missing parameter or a value that is not a number reads as 0, so the yes/no getters built on
// this answer false.
double LyricsDisplaySetup::numberOf(std::int32_t tag) const {
    IParameter* p = parameterOf(tag);
    if (!p) return 0;
    const Variant value = p->getValue();
    return value.isNumeric() ? value.asDouble() : 0;
}

std::uint32_t LyricsDisplaySetup::colorOf(std::int32_t tag) const {
    std::uint32_t color = 0;
    if (auto face = adoptRef(tz::queryInterface<IColorParameter>(findParameterByTag(tag))))
        face->getColor(color);
    return color;
}

bool LyricsDisplaySetup::isCentered() const { return numberOf(kDisplayCenteredTag) != 0; }
float LyricsDisplaySetup::getDisplayFontSize() const {
    return static_cast<float>(numberOf(kDisplayFontSizeTag));
}
bool LyricsDisplaySetup::isEditMode() const { return numberOf(kEditModeTag) != 0; }
bool LyricsDisplaySetup::isEnlargeCurrentText() const { return numberOf(kEnlargeCurrentTextTag) != 0; }
bool LyricsDisplaySetup::isRulerVisible() const { return numberOf(kShowRulerTag) != 0; }
bool LyricsDisplaySetup::isInputFieldVisible() const { return numberOf(kShowInputFieldTag) != 0; }
double LyricsDisplaySetup::getQuartersAhead() const { return numberOf(kQuartersAheadTag); }
std::uint32_t LyricsDisplaySetup::getPastColor() const { return colorOf(kPastColorTag); }
std::uint32_t LyricsDisplaySetup::getCurrentColor() const { return colorOf(kCurrentColorTag); }
std::uint32_t LyricsDisplaySetup::getFutureColor() const { return colorOf(kFutureColorTag); }

// The length of a grid step in quarters: "1/16" gives 0.25, while "Bars" (0) and "Note Events"
// (-1) fail the test above zero and give 1. That equals the answer for "1/4", so a caller needs
// getGridMode to tell them apart.
double LyricsDisplaySetup::getGridStep() const {
    auto list = adoptRef(tz::queryInterface<IListParameter>(findParameterByTag(kGridListTag)));
    if (!list) return 1;
    const Variant selected = list->getSelectedValue();
    const double step = selected.isNumeric() ? selected.asDouble() : 0;
    // "Bars" and "Note Events" step by quarters; a step that would not advance does too.
    return step > 0 && std::isfinite(step) ? step : 1;
}

// Comparing doubles exactly works because 0 and -1 are the very values the constructor put in the
// list, and both are represented exactly. Without a list or a numeric selection the answer is the
// fixed grid, matching getGridStep's fallback of one quarter.
LyricsDisplaySetup::GridMode LyricsDisplaySetup::getGridMode() const {
    auto list = adoptRef(tz::queryInterface<IListParameter>(findParameterByTag(kGridListTag)));
    if (!list) return kFixedGrid;
    const Variant selected = list->getSelectedValue();
    if (!selected.isNumeric()) return kFixedGrid;
    const double value = selected.asDouble();
    if (value == 0) return kBarGrid;
    if (value == -1) return kNoteGrid;
    return kFixedGrid;
}

// Compares whole colour values, alpha included, with the defaults as applyTextColors last left
// them.
bool LyricsDisplaySetup::hasDefaultColors() const {
    for (std::size_t i = 0; i < 3; ++i)
        if (colorOf(kColorTags[i]) != textColors[i]) return false;
    return true;
}

bool LyricsDisplaySetup::toggleEditMode(const CommandRequest& command) {
    if (command.checkOnly) return true;
    // Preset to the opposite of the present mode, which serves a command without a "State"
    // argument; with one, the command sets the mode instead of flipping it.
    bool state = !isEditMode();
    getBoolArgument(getCommandArguments(command), "State", state);
    if (IParameter* p = findParameterByTag(kEditModeTag)) p->setValue(Variant(state ? 1 : 0), true);
    return true;
}

Component* LyricsDisplaySetup::getColorPicker(TextColor which) const {
    const auto index = static_cast<std::size_t>(which);
    return index < 3 ? findChildComponent(String(kPickerNames[index])) : nullptr;
}

tresult LyricsDisplaySetup::initialize(IUnknown* context) {
    TZ_ASSERT_MAIN_THREAD();
    getParams().restoreSettings(settings ? *settings : XmlSettings::instance(), String(kSettingsPath));
    // The snapshot must follow the restore: terminate compares against it to find this user's own
    // changes. Taken earlier, it would make every restored value that differs from the
    // constructor's look like an edit.
    restored = makeRef<Attributes>();
    getParams().saveParams(*restored);
    return Component::initialize(context);
}

tresult LyricsDisplaySetup::terminate() {
    // Every host window has a setup of its own over the one section: each stores only what its user
    // changed, so a window closed last does not undo the choices made in another.
    Settings& store = settings ? *settings : XmlSettings::instance();
    const Settings::Section* section = store.findSection(String(kSettingsPath));
    const Attributes* attributes = section ? section->getAttributes() : nullptr;
    Variant value;
    // Non-null only when initialize took its snapshot and the section already holds saved
    // parameters; otherwise there is nothing to merge into and the whole set is stored.
    Attributes* stored =
        restored && attributes && attributes->getAttribute(value, ParamContainer::kSettingsKey)
            ? Attributes::cast(value.asUnknown())
            : nullptr;
    if (stored) {
        Attributes current;
        getParams().saveParams(current);
        // Suppose both windows began at font size 15, the other has since stored centred text, and
        // this one went to size 20. Only the size differs from this window's snapshot, so the
        // centring in the store survives.
        writeAttributeChanges(*stored, current, restored.get());
    } else {
        getParams().storeSettings(store, String(kSettingsPath));
    }
    restored.reset();
    return Component::terminate();
}

// Answers only a menu request on one of the three colour parameters, by running that colour's
// picker as a popup. A missing picker and a popup that returns false both give kResultFailed.
tresult LyricsDisplaySetup::notifyParameter(IParameter* parameter, const ParamNotification& notification) {
    if (!parameter || notification.code != IParamNotify::kMenuRequested) return kNotImplemented;
    for (std::size_t i = 0; i < 3; ++i) {
        if (parameter->getTag() != kColorTags[i]) continue;
        Component* child = getColorPicker(static_cast<TextColor>(i));
        auto* picker = child ? unknown_cast<ColorPicker>(child->asUnknown()) : nullptr;
        return picker && picker->runPopup(nullptr, false) ? kResultOk : kResultFailed;
    }
    return kNotImplemented;
}

bool LyricsDisplaySetup::checkCommandCategory(const CommandRequest& command) {
    if (std::strcmp(command.getCategory(), kCommandCategory) == 0) return true;
    return Component::checkCommandCategory(command);
}

bool LyricsDisplaySetup::interpretCommand(const CommandRequest& command) {
    if (std::strcmp(command.getCategory(), kCommandCategory) == 0 &&
        std::strcmp(command.getName(), kToggleEditMode) == 0)
        return toggleEditMode(command);
    return Component::interpretCommand(command);
}

bool LyricsDisplaySetup::paramChanged(IParameter* parameter) {
    if (!parameter) return false;
    switch (const std::int32_t tag = parameter->getTag()) {
    case kGridListTag:
        signalMessage("rhythmicGridChanged");
        return true;
    // Handled without a signal: the new look-ahead is seen at the next getQuartersAhead call.
    case kQuartersAheadTag:
        return true;
    case kShowInputFieldTag:
        // The input field takes the focus before the views learn it is shown: told at once, not posted
        // as a parameter's own signals are.
        if (numberOf(kShowInputFieldTag) != 0)
            if (Object* field = Object::castFrom(findParameterByTag(kInputMethodContentTag))) {
                Message focus{MutableCString("requestFocus")};
                // The qualified call picks Object's own signal even where the parameter's class
                // overrides it, which is what makes the delivery immediate.
                field->Object::signal(focus);
            }
        signalMessage("inputMethodVisibilityChanged");
        return true;
    case kInputMethodContentTag: {
        // A one-shot channel: each text reaches the views once and the field is emptied.
        String text;
        parameter->getValue().toString(text);
        // Emptied after the text is copied but before it is signalled, so a listener that looks at
        // the field while handling "textInput" no longer finds the old text there.
        parameter->setValue(Variant(String()), false);
        Message input{MutableCString("textInput"), Variant(text)};
        signal(input);
        return true;
    }
    case kResetColorsTag:
        resetColors();
        return true;
    default:
        // Relies on the numbering of the tags: a display option added between these two needs no
        // case of its own, while one numbered outside them would not signal the views from here.
        if (tag >= kDisplayCenteredTag && tag <= kFutureColorTag) {
            signalMessage("displayStyleChanged");
            return true;
        }
        return Component::paramChanged(parameter);
    }
}

// The constructor and applyTextColors pass false when they put defaults in place; a reset asked
// for by the user passes true. A tag without a colour parameter is skipped.
void LyricsDisplaySetup::resetColorParams(bool update) {
    for (std::size_t i = 0; i < 3; ++i)
        if (auto color = adoptRef(tz::queryInterface<IColorParameter>(findParameterByTag(kColorTags[i]))))
            color->setColor(textColors[i], update);
}

void LyricsDisplaySetup::signalMessage(const char* id) {
    Message message{MutableCString(id)};
    signal(message);
}

} // namespace tz
