/*
 * Edits one colour parameter through a popup that holds a palette list and an editor that can be
 * folded away. An edit in a field goes through paramChanged to the colour parameter; the
 * parameter's change message comes back through notify, which refreshes the fields and, while
 * unfolded, recolours the focused palette entry. A pick in the list reaches notify as a focus
 * message, and popupClosed writes the focused colour to the parameter in one edit. setColorParam
 * has to bind a parameter before there is a colour to edit; getPopupObject then builds the view
 * and resets the state of one showing, which popupClosed drops again. Colours travel as palette
 * words and are converted to ARGB at the parameter.
 */
#include "framework/controls/colorpicker/ColorPicker.h"
#include "framework/application/gui/FindView.h"

#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/storage/files/File.h"
#include "foundation/storage/url/Url.h"
#include "foundation/storage/values/Formatters.h"
#include "framework/application/components/RootComponent.h"
#include "framework/application/drawing/DrawingHelpers.h"
#include "framework/application/gui/GuiServices.h"
#include "framework/application/parameters/IParamFaces.h"
#include "framework/application/parameters/IParamNotify.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/controls/colorpicker/ColorPaletteFile.h"
#include "framework/controls/colorpicker/CustomColorPresets.h"
#include "framework/controls/colorpicker/HSLColorWheel.h"
#include "framework/controls/colorpicker/PresetServices.h"
#include "framework/controls/colorpicker/RGBSlider.h"
#include "framework/controls/colors/ColorConversion.h"
#include "framework/controls/core/PopupSelector.h"
#include "framework/controls/itemviews/ColorPalette.h"
#include "framework/controls/itemviews/ItemViewFaces.h"
#include "platform/gui/graphics/GraphicsHelper.h"
#include "platform/gui/themes/ThemeManager.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/View.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/system/threads/MainThread.h"

#include <cstring>
#include <mutex>
#include <string>

namespace tz {

namespace {

/** The wheel or slider mode of the last picker of the process. */
bool lastWheelMode TZ_GUARDED_BY(theMainThread) = false;

// The palette model's message that another entry has the focus; notify answers it by showing that
// colour in the fields.
constexpr const char* kFocusColorChanged = "focusColorChanged";
/** Bit 8 of the palette list's second style word: the folded look. */
constexpr std::int64_t kFoldedListStyle = std::int64_t(1) << (32 + 8);
// The colour "addColor" appends when the parameter gives none.
constexpr std::uint32_t kOpaqueBlack = 0xFF000000u;

const MethodDefinition pickerMethods[] = {
    {"construct", "colorParam: Parameter, applyPresetPalette: bool = true", nullptr},
    {"popup", "popupStyle: VisualStyle = null, useMousePos : bool = false", "bool"},
    {nullptr, nullptr, nullptr},
};

/** An integer, or a floating-point value truncated. */
std::int64_t integerOf(const Variant& value) {
    // The range test comes before the cast because converting a double that does not fit the
    // integer is undefined in C++. Its negated form also catches NaN, for which both comparisons
    // are false. So 12.9 gives 12, -12.9 gives -12, and NaN or 1e20 gives 0.
    if (value.isFloat()) {
        const double number = value.asDouble();
        if (!(number > -9e15 && number < 9e15)) return 0;
        return static_cast<std::int64_t>(number);
    }
    return value.isInt() ? value.asInt64() : 0;
}

bool isMessage(const IMessage& message, const char* id) { return message.getID() == MutableCString(id); }

// A view without the style property counts as style 0, so setting or clearing one bit of the
// answer still gives a valid style word.
std::int64_t viewStyleOf(IView& view) {
    Variant value;
    return view.getProperty(value, kViewStyle) ? value.asInt64() : 0;
}

void setViewStyle(IView& view, std::int64_t style) { view.setProperty(kViewStyle, Variant(style)); }

} // namespace

DEFINE_CLASS(ColorPicker, Component, "ColorPicker");

void registerColorPickerClasses() {
    TZ_ASSERT_MAIN_THREAD();
    static std::once_flag once;
    // Further calls do nothing, so callers need not keep track of whether the classes are listed
    // already.
    std::call_once(once, [] {
        ClassDescription::Initializer(ColorPicker::typeInfo)
            .classNamespace("Host")
            .classID(ColorPicker::kClassID)
            .methods(pickerMethods)
            .registerClass();
        // The wheel and the sliders can be made by class name too, without parameters.
        ClassDescription::Initializer(ColorPicker::HSLColorWheel::typeInfo).registerClass();
        ClassDescription::Initializer(ColorPicker::RGBSlider::typeInfo).registerClass();
    });
}

bool ColorPicker::getLastWheelMode() { return lastWheelMode; }
void ColorPicker::setLastWheelMode(bool state) { lastWheelMode = state; }

// Leaves a usable picker even when the list model cannot be made: paletteModel is then null, and
// the methods here that use it test it first. The colour parameter and the palette stay null until
// setColorParam.
ColorPicker::ColorPicker() : Implements(String("ColorPicker")) {
    setFlags(kCloseOnRelease);
    makeParameters();
    void* out = nullptr;
    // createInstance hands back a reference in out, which adoptRef takes over without another
    // retain.
    if (ZorvGetPlugInManager().createInstance(kPaletteListModelClass, IPaletteListModel::iid, &out) ==
        kResultOk)
        paletteModel = adoptRef(static_cast<IPaletteListModel*>(out));
    if (paletteModel) tz::addObserver(paletteModel.get(), this);
}

ColorPicker::ColorPicker(IParameter* param) : ColorPicker() { setColorParam(param, true); }

// The observers are removed while the references are still held, so each subject is alive when it
// is told to forget this picker.
ColorPicker::~ColorPicker() {
    if (paletteModel) tz::removeObserver(paletteModel.get(), this);
    observePalette(false);
    if (colorParam) tz::removeObserver(colorParam.get(), this);
    paletteModel = nullptr;
    colorParam = nullptr;
}

// The tags given here are what paramChanged switches on and what param() looks up, so a new field
// needs its own tag in the enum and a case there.
void ColorPicker::makeParameters() {
    ParamContainer& params = getParams();
    params.addParam(MutableCString("pickerMode"), kPickerMode);
    params.addParam(MutableCString("addColor"), kAddColor);
    params.addParam(MutableCString("removeColor"), kRemoveColor);
    params.addParam(MutableCString("resetColors"), kResetColors);
    params.addParam(MutableCString("restorePreset"), kRestorePreset);
    params.addString(MutableCString("hex"), kHex);
    params.addInteger(0, 255, MutableCString("red"), kRed);
    params.addInteger(0, 255, MutableCString("green"), kGreen);
    params.addInteger(0, 255, MutableCString("blue"), kBlue);
    params.addInteger(0, 359, MutableCString("hue"), kHue);
    for (const auto& [name, tag] :
         {std::pair{"saturation", kSaturation}, std::pair{"luminance", kLuminance}}) {
        // Saturation and luminance are held as fractions from 0 to 1 and shown as percentages; hue
        // is in whole degrees, 0 to 359.
        IParameter* value = params.addFloat(0.0, 1.0, MutableCString(name), tag);
        if (value) value->setFormatter(makeRef<PercentFormatter>(false).get());
    }
    IParameter* wheelMode = params.addParam(MutableCString("hslWheelMode"), kHslWheelMode);
    // A new picker starts in the mode last used in the process; the value is set without an update
    // because nothing has changed for the user.
    if (wheelMode) wheelMode->setValue(Variant(lastWheelMode ? 1 : 0), false);
}

// ---- the colour parameter and the palette ----------------------------------------------------------------

bool ColorPicker::getParamColor(std::uint32_t& color) const {
    // False when the parameter offers no colour face, and color is then left as the caller set it.
    // The "addColor" case relies on this to keep its default.
    ObjectRef<IColorParameter> face = adoptRef(tz::queryInterface<IColorParameter>(colorParam.get()));
    if (!face) return false;
    std::uint32_t argb = 0;
    face->getColor(argb);
    color = Color::fromArgb(argb).toWord(); // the palettes' layout
    return true;
}

void ColorPicker::setParamColor(std::uint32_t color, bool update) {
    // The inverse of getParamColor: the palette's word becomes ARGB again. Without a colour face
    // the call does nothing.
    ObjectRef<IColorParameter> face = adoptRef(tz::queryInterface<IColorParameter>(colorParam.get()));
    if (face) face->setColor(Color::fromWord(color).toArgb(), update);
}

// Returns a reference the caller owns, which is why the callers wrap it in adoptRef; null when
// there is no parameter or it has no controller.
IUnknown* ColorPicker::colorParamController() const {
    if (!colorParam || !colorParam->getController()) return nullptr;
    return tz::queryInterface<IParamNotify>(colorParam->getController()); // the caller's reference
}

// Acts on the palette held at the moment of the call, so observation must be switched off before
// palette is replaced and on again afterwards.
void ColorPicker::observePalette(bool state) {
    if (!palette) return;
    if (state)
        tz::addObserver(palette.get(), this);
    else
        tz::removeObserver(palette.get(), this);
}

// May be called again to bind another parameter, or null to bind none. The old parameter and the
// old palette are let go before the new ones are taken, so messages of the former subjects no
// longer reach notify.
void ColorPicker::setColorParam(IParameter* param, bool applyPresetPalette) {
    TZ_ASSERT_MAIN_THREAD();
    if (colorParam) tz::removeObserver(colorParam.get(), this);
    colorParam.assign(param);
    if (colorParam) tz::addObserver(colorParam.get(), this);

    observePalette(false);
    palette = nullptr;
    if (applyPresetPalette) {
        IPresetServices* services = getPresetServices();
        // The preset component is made at most once and kept over later calls, even when a later
        // parameter brings its own palette. If it cannot be made or added, presetComponent stays
        // null and "hasPresets" answers false.
        if (!presetComponent && services) {
            const String mimeType = ColorPaletteFile::getPaletteFileType().getMimeType();
            ObjectRef<Component> made =
                adoptRef(services->createPresetComponent(CustomColorPresets::instance(), mimeType));
            // The child list takes over the reference.
            if (made && addChild(made.get())) presetComponent = made.detach();
        }
        CustomColorPresets& presets = CustomColorPresets::instance();
        // The shared palette is filled on first use; a palette already loaded keeps the colours
        // the user gave it.
        if (!presets.isLoaded()) presets.loadDefaults(false);
        palette.assign(presets.getPalette());
        ObjectRef<IPaletteHolder> holder = adoptRef(tz::queryInterface<IPaletteHolder>(param));
        ObjectRef<IPalette> asPalette = adoptRef(tz::queryInterface<IPalette>(palette.get()));
        // The parameter gets the same palette object, not just the picker, so both refer to one
        // set of colours.
        if (holder && asPalette) holder->setPalette(asPalette.get());
    } else {
        // A parameter that holds no palette leaves palette null; the picker then works on the
        // colour alone, and the add and remove cases do nothing.
        ObjectRef<IPaletteHolder> holder = adoptRef(tz::queryInterface<IPaletteHolder>(param));
        if (holder) palette = adoptRef(tz::queryInterface<IColorPalette>(holder->getPalette()));
    }
    observePalette(true);
    updatePaletteCount();

    // The fields show the new parameter's colour from the start.
    std::uint32_t color = 0;
    if (getParamColor(color)) {
        // A new parameter has no hue of its own in the fields yet, so the HSL fields must be
        // computed from its colour.
        hslDirty = true;
        setColor(color);
    }
}

// Writes the fields without an update, so showing a colour is not taken for an edit of it.
void ColorPicker::setColor(std::uint32_t word) {
    const Color color = Color::fromWord(word);
    String text;
    colorToString(color, text);
    std::string hex = text.toUTF8();
    // Drops the leading sign and keeps six digits, as in "#FF8000" to "FF8000". The test for an
    // empty text is needed because substr from position 1 of an empty string throws.
    hex = hex.empty() ? std::string() : hex.substr(1, 6);
    if (IParameter* field = param(kHex)) field->fromString(String::fromUTF8(hex.c_str()), false);
    if (IParameter* field = param(kRed)) field->setValue(Variant(std::int32_t(color.red)), false);
    if (IParameter* field = param(kGreen)) field->setValue(Variant(std::int32_t(color.green)), false);
    if (IParameter* field = param(kBlue)) field->setValue(Variant(std::int32_t(color.blue)), false);
    // The HSL fields are recomputed only when the colour came from elsewhere. During an edit of
    // hue, saturation or luminance the flag stays down, so the values the user set are not
    // replaced by the rounded way through RGB. A grey shows why: it has no hue of its own, so a
    // hue of 200 at saturation 0 could not be found again from the colour.
    if (hslDirty) {
        float hue = 0, saturation = 0, lightness = 0;
        convertColorToHSL(color, hue, saturation, lightness);
        if (IParameter* field = param(kHue)) field->setValue(Variant(double(hue)), false);
        if (IParameter* field = param(kSaturation)) field->setValue(Variant(double(saturation)), false);
        if (IParameter* field = param(kLuminance)) field->setValue(Variant(double(lightness)), false);
        hslDirty = false;
    }
}

// The picker keeps no separate state for this: the value of "pickerMode" is the state, and any
// value other than 0 means unfolded.
bool ColorPicker::isUnfolded() const {
    IParameter* mode = param(kPickerMode);
    return mode && integerOf(mode->getValue()) != 0;
}

bool ColorPicker::hasPresetPalette() const {
    CustomColorPresets* presets = CustomColorPresets::peekInstance();
    return presets && palette && isSameObject(palette.get(), presets->getPalette());
}

void ColorPicker::resetColors() {
    CustomColorPresets& presets = CustomColorPresets::instance();
    if (!presets.isLoaded()) presets.loadDefaults(false);
    // A picker that shows a parameter's own palette must not throw away the shared colours, so the
    // reset stops here for it.
    if (!hasPresetPalette()) return;
    presets.loadDefaults(true);
}

void ColorPicker::restorePreset() {
    // Without a preset component there is no current preset to return to, so the theme's colours
    // are the whole answer.
    if (!presetComponent) {
        resetColors();
        return;
    }
    CustomColorPresets& presets = CustomColorPresets::instance();
    ColorPaletteFile* file = presets.getPaletteFile();
    IPresetServices* services = getPresetServices();
    // Becomes true once a source has loaded. A file that is absent or does not load leaves it
    // false, and the next source is tried: the current preset, then the user's palette file, then
    // the defaults.
    bool filled = false;
    Url current;
    if (file && services && services->getCurrentPreset(*presetComponent, current))
        filled = File(current).exists() && file->loadFromFile(current);
    Url user;
    if (!filled && file && CustomColorPresets::getUserPaletteUrl(user))
        filled = File(user).exists() && file->loadFromFile(user);
    if (!filled) presets.loadDefaults(true);
}

// Called on every palette change, so an unchanged size returns early. With 15 colours
// "removeColor" is disabled and with 16 enabled; with 254 "addColor" is enabled and with 255
// disabled.
void ColorPicker::updatePaletteCount() {
    const std::int32_t size = palette ? palette->countColors() : 0;
    if (size == paletteCount) return;
    paletteCount = size;
    if (IParameter* remove = param(kRemoveColor)) remove->setEnabled(size >= kMinRemovable);
    if (IParameter* add = param(kAddColor)) add->setEnabled(size < kMaxPaletteColors);
}

void ColorPicker::focusParamColor() {
    std::uint32_t color = 0;
    if (!palette || !paletteModel || !getParamColor(color)) return;
    // Negative when the palette does not hold the colour; that index is passed on to the model
    // unless the empty entry below applies.
    std::int32_t index = palette->indexOf(color);
    // No colour (transparent) is the empty entry's, where the list shows one.
    if (index < 0 && color == 0 && !isUnfolded()) index = palette->countColors();
    paletteModel->setFocusIndex(index);
}

// ---- parameters and notifications -------------------------------------------------------------------------

void ColorPicker::onPickerModeChanged(bool unfolded) {
    // The view is null before the first popup and between popups; the mode can still change then,
    // and only the list's look is skipped.
    if (paletteView) {
        const std::int64_t style = viewStyleOf(*paletteView);
        setViewStyle(*paletteView, unfolded ? (style & ~kFoldedListStyle) : (style | kFoldedListStyle));
    }
    if (!paletteModel) return;
    if (!unfolded) {
        // onPress reads this to turn closing on release back on. It waits for the next press, so
        // the release of the click that folded the editor does not close the popup as well.
        transparentShown = true;
        setFlag(kPressTest, false);
        // The list's own entry: the palette, and what a store writes of it, keep their colours.
        paletteModel->showEmptyEntry(true);
    } else {
        // A pick made in the folded list is still open at this point. The model is attached afresh
        // and the focus taken from the parameter, so the editor starts on the parameter's colour.
        if (focusPending) {
            paletteModel->attach(palette.get(), colorParam.get(), adoptRef(colorParamController()).get());
            focusParamColor();
            focusPending = false;
        }
        // While the editor is open, letting go of a slider or of the wheel must not close the
        // popup.
        setFlag(kCloseOnRelease, false);
        paletteModel->showEmptyEntry(false); // a focus on it goes with it
    }
    updateEditorViews();
}

// Answers true for each of the picker's own tags, even when a condition kept the edit from
// happening, and false for other tags.
bool ColorPicker::paramChanged(IParameter* parameter) {
    TZ_ASSERT_MAIN_THREAD();
    if (!parameter) return false;
    const std::int32_t tag = parameter->getTag();
    const std::int64_t value = integerOf(parameter->getValue());
    switch (tag) {
    case kPickerMode:
        onPickerModeChanged(value != 0);
        return true;
    case kAddColor:
        // The limits are tested here as well as in the buttons' enabled state, so a value set by
        // other means cannot pass them. The test for a nonzero value makes a button act when it
        // goes down and not when it returns to 0.
        if (value != 0 && palette && paletteModel && palette->countColors() < kMaxPaletteColors) {
            std::uint32_t color = kOpaqueBlack;
            getParamColor(color);
            paletteModel->appendColor(color);
        }
        return true;
    case kRemoveColor:
        if (value != 0 && palette && paletteModel && palette->countColors() >= kMinRemovable)
            paletteModel->removeFocusedColor();
        return true;
    case kResetColors:
    case kRestorePreset:
        if (value != 0) {
            if (tag == kResetColors)
                resetColors();
            else
                restorePreset();
            // The palette has new colours under the old focus, so the focused entry's new colour
            // goes to the parameter, and the HSL fields must follow it. With no focused colour the
            // parameter stays as it is.
            hslDirty = true;
            std::uint32_t color = 0;
            if (paletteModel && paletteModel->getFocusedColor(color)) setParamColor(color, true);
        }
        return true;
    case kHex: {
        hslDirty = true;
        String text;
        parameter->getString(text);
        Color parsed;
        // The field holds the digits without the leading sign, so it is put back for parsing. Text
        // that does not parse, such as a half-typed value, leaves the colour alone.
        if (ZorvGetGraphicsHelper().stringToColor(parsed, "#" + text.toUTF8()))
            setParamColor(parsed.toWord(), false);
        return true;
    }
    case kRed:
    case kGreen:
    case kBlue: {
        hslDirty = true;
        std::uint32_t color = 0;
        if (!getParamColor(color)) return true;
        // Needs kRed, kGreen and kBlue to be consecutive and in the order of the word's bytes from
        // the lowest. For kGreen the shift is (7 - 6) * 8 = 8, so a value of 128 turns 0xFF0000FF
        // into 0xFF0080FF and keeps the other channels.
        const std::uint32_t shift = static_cast<std::uint32_t>(tag - kRed) * 8;
        color = (color & ~(0xFFu << shift)) | (static_cast<std::uint32_t>(value & 0xFF) << shift);
        setParamColor(color, false);
        return true;
    }
    case kHue:
    case kSaturation:
    case kLuminance: {
        if (!colorParam) return true;
        // The colour is built from all three fields, whichever changed, and is opaque. hslDirty is
        // left alone here on purpose: raising it would let setColor overwrite the fields being
        // edited.
        ColorHSL hsl;
        hsl.hue = param(kHue) ? static_cast<float>(integerOf(param(kHue)->getValue())) : 0.0f;
        hsl.saturation = param(kSaturation) ? param(kSaturation)->getValue().asFloat() : 0.0f;
        hsl.lightness = param(kLuminance) ? param(kLuminance)->getValue().asFloat() : 0.0f;
        hsl.alpha = 1.0f;
        setParamColor(convertHSLToColor(hsl).toWord(), false);
        return true;
    }
    case kHslWheelMode:
        // Kept for the process as well, so the next popup of another picker opens in this mode
        // too.
        lastWheelMode = value != 0;
        updateEditorViews();
        return true;
    default:
        return false;
    }
}

// Subjects are told apart by object identity, since the parameter and the palette send the same
// change message. Messages not handled here go on to the base class.
void ColorPicker::notify(ISubject* subject, IMessage& message) {
    TZ_ASSERT_MAIN_THREAD();
    IUnknown* source = subject;
    if (isMessage(message, MessageID::kChanged)) {
        if (colorParam && isSameObject(source, colorParam.get())) {
            std::uint32_t color = 0;
            if (getParamColor(color)) {
                setColor(color);
                // In the open editor an edit also changes the palette entry that has the focus.
                // editedWhileOpen makes popupClosed write the result even when the popup is not
                // closed by accepting.
                if (isUnfolded() && paletteModel) {
                    paletteModel->setFocusedColor(color);
                    editedWhileOpen = true;
                }
            }
            return;
        }
        if (palette && isSameObject(source, palette.get())) {
            updatePaletteCount();
            return;
        }
    }
    if (isMessage(message, kFocusColorChanged) && paletteModel) {
        std::uint32_t color = 0;
        if (paletteModel->getFocusedColor(color)) setColor(color);
        // Marks a pick not yet settled; it is settled by unfolding the editor or by closing the
        // popup.
        focusPending = true;
        hslDirty = true;
        return;
    }
    Component::notify(subject, message);
}

// ---- views, objects and the script face
// --------------------------------------------------------------------

IView* ColorPicker::makeView(const char* name, const Variant& data, const Rect& bounds) {
    TZ_ASSERT_MAIN_THREAD();
    // A null name is sent on at once because strcmp needs a valid string. Where a view is made
    // here, the caller receives a reference it owns, hence the detach calls below.
    if (!name) return Component::makeView(name, data, bounds);
    // The grab handle and the browser control of the palette's presets are the preset component's, by
    // their names there.
    for (const char* own : {kPresetDragControlName, kPresetBrowserControlName})
        if (std::strcmp(name, own) == 0)
            return presetComponent ? presetComponent->makeView(own + std::strlen("Presets/"), data, bounds)
                                   : nullptr;
    // The wheel works directly on the three HSL parameters, so turning it arrives in paramChanged
    // like an edit in the fields.
    if (std::strcmp(name, "HSLColorWheel") == 0)
        return UserControl::make<HSLColorWheel>(param(kHue), param(kSaturation), param(kLuminance), bounds)
            .detach();
    struct SliderName {
        const char* name;
        std::int32_t tag, other1, other2;
    };
    // Each row names the slider's own channel first and then the other two, which the slider
    // receives as well.
    static constexpr SliderName sliders[] = {{"RGBSliderRed", kRed, kGreen, kBlue},
                                             {"RGBSliderGreen", kGreen, kRed, kBlue},
                                             {"RGBSliderBlue", kBlue, kRed, kGreen}};
    for (const SliderName& slider : sliders) {
        if (std::strcmp(name, slider.name) != 0) continue;
        ObjectRef<IView> view = UserControl::make<RGBSlider>(bounds);
        // The slider is the controller behind the view, so it is reached through the view's host
        // before its channel can be set.
        ObjectRef<IViewControllerHost> host = adoptRef(tz::queryInterface<IViewControllerHost>(view.get()));
        if (auto* control = host ? unknown_cast<RGBSlider>(host->getController()) : nullptr)
            control->setChannel(slider.tag, param(slider.tag), param(slider.other1), param(slider.other2));
        return view.detach();
    }
    return Component::makeView(name, data, bounds);
}

IUnknown* ColorPicker::getObject(const char* name, const UID& iid) {
    // The pointer is returned without an extra reference, so the picker stays its owner.
    if (name && std::strcmp(name, "paletteModel") == 0) return paletteModel.get();
    return Component::getObject(name, iid);
}

bool ColorPicker::getProperty(Variant& value, const char* name) const {
    TZ_ASSERT_MAIN_THREAD();
    if (name && std::strcmp(name, "hasPresets") == 0) {
        value = Variant(presetComponent != nullptr);
        return true;
    }
    if (name && std::strcmp(name, "hasPresetPalette") == 0) {
        value = Variant(hasPresetPalette());
        return true;
    }
    return Component::getProperty(value, name);
}

bool ColorPicker::invokeMethod(Variant& returnValue, IMessage& message) {
    if (isMessage(message, "construct")) {
        ObjectRef<IParameter> parameter;
        // An argument that is missing or is no parameter binds null, which leaves the picker
        // without a colour.
        if (message.getArgCount() > 0 && message.getArg(0).isObject())
            parameter = adoptRef(tz::queryInterface<IParameter>(message.getArg(0).asUnknown()));
        // With fewer than two arguments the preset palette applies, matching the default in the
        // method table.
        const bool apply = message.getArgCount() < 2 || message.getArg(1).asDouble() != 0.0;
        setColorParam(parameter.get(), apply);
        return true;
    }
    if (isMessage(message, "popup")) {
        ObjectRef<IVisualStyle> style;
        if (message.getArgCount() > 0 && message.getArg(0).isObject())
            style = adoptRef(tz::queryInterface<IVisualStyle>(message.getArg(0).asUnknown()));
        const bool useMousePos = message.getArgCount() > 1 && message.getArg(1).asDouble() != 0.0;
        returnValue = Variant(runPopup(style.get(), useMousePos));
        return true;
    }
    return Component::invokeMethod(returnValue, message);
}

// ---- the popup
// -----------------------------------------------------------------------------------------------

bool ColorPicker::runPopup(IUnknown* visualStyle, bool useMousePos) {
    TZ_ASSERT_MAIN_THREAD();
    ObjectRef<IPopupSelector> selector = adoptRef(createPopupSelector());
    if (!selector) return false;
    selector->setTheme(RootComponent::instance().getTheme());
    selector->setVisualStyle(visualStyle);
    const PopupPlacement placement = placementAtPointer();
    // With no view to anchor to, the popup is not run and the answer is false, the same as when no
    // selector can be made.
    if (!placement.view) return false;
    return selector->run(static_cast<IPopupSelectorClient*>(this), placement,
                         useMousePos ? kPlaceAtMouse : kPlaceDefault);
}

void ColorPicker::updateEditorViews() {
    // Safe to call from a mode change while no popup is shown. A form may also lack any of the
    // three named views; those present are still updated.
    if (!popupView) return;
    const bool unfolded = isUnfolded();
    IParameter* mode = param(kHslWheelMode);
    const bool wheel = mode && integerOf(mode->getValue()) != 0;
    if (IView* editor = findNamedView(popupView.get(), kEditorName)) {
        editor->setVisible(unfolded);
        foldLayout(*editor, !unfolded);
    }
    if (IView* holder = findNamedView(popupView.get(), kWheelHolderName)) holder->setVisible(wheel);
    if (IView* holder = findNamedView(popupView.get(), kSliderHolderName)) holder->setVisible(!wheel);
}

void ColorPicker::foldLayout(IView& editor, bool fold) {
    // A second fold in a row would move everything twice, so a repeated state returns. The editor
    // must be a direct child of the popup, because its edges are compared with those of the
    // popup's other children.
    if (fold == layoutFolded || editor.getParent() != popupView.get()) return;
    layoutFolded = fold;
    // Folded, what lies below the editor moves up into its place and the popup is shorter by its height
    // (no empty space where the editor was); unfolded, all goes back.
    const Rect place = editor.getSize();
    // For an editor from 100 to 250 the height is 150: folding moves a child at 260 up to 110 and
    // makes a popup of height 400 one of 250. Unfolding adds 150 to both again.
    const std::int32_t shift = fold ? -place.height() : place.height();
    if (fold) {
        // The moved children are remembered because their places cannot tell them apart later:
        // after folding they no longer lie below the editor's bottom edge.
        movedUp.clear();
        for (std::int32_t index = 0; index < popupView->countChildren(); ++index)
            if (IView* child = popupView->getChild(index);
                child != &editor && child->getSize().top >= place.bottom)
                movedUp.push_back(child);
    }
    for (IView* child : movedUp)
        child->setSize(child->getSize().offsetBy(0, shift), 0);
    const Rect size = popupView->getSize();
    popupView->setSize(Rect(size.left, size.top, size.right, size.bottom + shift), kSizeAnnounce);
}

IUnknown* ColorPicker::getPopupObject() {
    TZ_ASSERT_MAIN_THREAD();
    if (paletteModel) {
        // Attached at each opening, since the parameter or the palette may have been bound anew
        // since the last popup, and popupClosed can leave the model attached without a controller.
        paletteModel->attach(palette.get(), colorParam.get(), adoptRef(colorParamController()).get());
        paletteModel->showEmptyEntry(!isUnfolded());
        focusParamColor();
    }
    // The fields show the parameter's colour, whatever the list showed when the last popup closed.
    std::uint32_t shown = 0;
    if (getParamColor(shown)) {
        hslDirty = true;
        setColor(shown);
    }
    if (IParameter* mode = param(kHslWheelMode)) mode->setValue(Variant(lastWheelMode ? 1 : 0), false);
    // Each popup starts folded, so a release picks and closes. The press test is for the unfolded
    // editor and is decided anew in onPress.
    setFlags((getFlags() & ~(kCloseOnPress | kPressTest)) | kCloseOnRelease | kCloseOnSwipe);
    // Cleared after the focus was set above, so that a focus message from that does not count as
    // the user's pick.
    focusPending = false;
    editedWhileOpen = false;

    popupView = nullptr;
    // This and movedUp are plain pointers into the old view's tree, so they must go together with
    // popupView.
    paletteView = nullptr;
    layoutFolded = false; // a new view comes in the form's own layout
    movedUp.clear();
    IUnknown* controller = static_cast<IParamListener*>(this);
    ObjectRef<ITheme> theme = adoptRef(tz::queryInterface<ITheme>(getTheme()));
    if (theme && theme->hasForm(kPopupForm)) popupView = adoptRef(theme->createView(kPopupForm, controller));
    // The component's theme may lack the form or fail to make it; the default theme is then tried,
    // unless it is the same object.
    if (!popupView) {
        ITheme* fallback = ZorvGetThemeManager().getDefaultTheme();
        if (fallback && !isSameObject(fallback, theme.get()) && fallback->hasForm(kPopupForm))
            popupView = adoptRef(fallback->createView(kPopupForm, controller));
    }
    // No form could be made, so there is no popup to show.
    if (!popupView) return nullptr;

    // The palette list shows the palette model; the holders get the editor's views.
    paletteView = findNamedView(popupView.get(), kPaletteListName);
    if (paletteView && paletteModel) {
        ObjectRef<IViewControllerHost> host = adoptRef(tz::queryInterface<IViewControllerHost>(paletteView));
        ObjectRef<IItemView> list =
            adoptRef(tz::queryInterface<IItemView>(host ? host->getController() : nullptr));
        ObjectRef<IItemModel> model = adoptRef(tz::queryInterface<IItemModel>(paletteModel.get()));
        if (list) list->setModel(model.get());
    }
    for (const char* name : {"HSLColorWheel", "RGBSliderRed", "RGBSliderGreen", "RGBSliderBlue",
                             kPresetDragControlName, kPresetBrowserControlName}) {
        IView* holder = findNamedView(popupView.get(), name);
        // A holder the form does not have, or has filled itself, is left alone.
        if (!holder || holder->countChildren() > 0) continue;
        const Rect size = holder->getSize();
        // The made view fills its holder, so its rectangle starts at 0, 0 in the holder's own
        // coordinates.
        ObjectRef<IView> made = adoptRef(makeView(name, Variant(), Rect(0, 0, size.width(), size.height())));
        // The preset controls are null without a preset component; their holders then stay empty.
        if (!made) continue;
        // The holder's visual style is the made view's, set before it is attached.
        Variant style;
        if (holder->getProperty(style, kViewVisualStyle) && style.asObject())
            made->setProperty(kViewVisualStyle, style);
        // So is its title (the browser control shows it).
        Variant title;
        if (holder->getProperty(title, kViewTitle) && !title.asString().isEmpty())
            made->setProperty(kViewTitle, title);
        holder->addChild(made.get());
    }
    // Must follow the filling of the form, because it finds the views by name and folds the new
    // layout to match the mode.
    updateEditorViews();
    IView* answer = popupView.get();
    // One reference is for the caller; popupView keeps its own until the popup closes.
    answer->retain();
    return answer;
}

std::int32_t ColorPicker::onPress(const MouseEvent& event) {
    TZ_ASSERT_MAIN_THREAD();
    if (isUnfolded() && paletteView) {
        const Rect size = paletteView->getSize();
        // The list can lie deeper in the tree than the event's view, so both points are converted
        // to window coordinates before they are compared.
        const Point bottomRight = paletteView->viewToWindow(Point(size.width(), size.height()));
        const Point where = popupView ? popupView->viewToWindow(event.position) : event.position;
        // Set for a press level with the list or above it, cleared for one below, where the editor
        // lies. It has to be decided before the base class handles the press.
        setFlag(kPressTest, where.y <= bottomRight.y);
    }
    const std::int32_t answer = PopupClientBase::onPress(event);
    // The first press after folding ends the wait that onPickerModeChanged began; from here a
    // release may close the popup again.
    if (transparentShown) {
        setFlag(kCloseOnRelease, true);
        transparentShown = false;
    }
    return answer;
}

bool ColorPicker::inPalette(const IView* view) const {
    // The list's parent counts as palette too, for its edges, but not when that parent is the
    // popup itself: then every control in the popup would count.
    const IView* holder = paletteView ? paletteView->getParent() : nullptr;
    for (; view; view = view->getParent())
        if (view == paletteView || (holder && view == holder && holder != popupView.get())) return true;
    return false;
}

std::int32_t ColorPicker::onRelease(const MouseEvent& event, IUnknown* target) {
    TZ_ASSERT_MAIN_THREAD();
    // A target that is no view has no rectangle, so the border test is skipped for it.
    if (ObjectRef<IView> view = adoptRef(tz::queryInterface<IView>(target))) {
        // The target's rectangle in the popup's coordinates, where the event lies.
        const Point origin =
            popupView ? popupView->windowToView(view->viewToWindow(Point(0, 0))) : Point(0, 0);
        const Rect size = view->getSize();
        constexpr std::int32_t kBorder = 2;
        const Point at = event.position;
        // With a border of 2, a target at x 10 with width 100 takes releases from x 12 to 107;
        // outside that the popup stays open.
        if (at.x < origin.x + kBorder || at.x >= origin.x + size.width() - kBorder ||
            at.y < origin.y + kBorder || at.y >= origin.y + size.height() - kBorder)
            return kPass;
    }
    // Folded, a release picks from the palette; one on the other controls (the preset box, the buttons, the
    // Edit switch) keeps the popup open for what they do.
    if (!isUnfolded() && popupView) {
        // Empty ground of the popup itself is not held back here and goes on to the base class, as
        // does a release over the palette.
        const IView* under = popupView->findViewAt(event.position, true);
        if (under && under != popupView.get() && !inPalette(under)) return kPass;
    }
    return PopupClientBase::onRelease(event, target);
}

std::int32_t ColorPicker::onGesture(const GUIEvent& event, IUnknown* view, IUnknown* target) {
    if (event.eventClass == kGestureEvent) {
        const auto& gesture = static_cast<const GestureEvent&>(event);
        // Only the end of a tap counts, so the start of a touch does not accept a colour before
        // the finger lifts.
        if (gesture.kind() == GestureEvent::kTap && gesture.phase() == GestureEvent::kEnd && paletteModel) {
            // The list answers through its view's controller when the view itself does not.
            ObjectRef<IItemView> list = adoptRef(tz::queryInterface<IItemView>(target));
            if (!list) {
                ObjectRef<IViewControllerHost> host =
                    adoptRef(tz::queryInterface<IViewControllerHost>(target));
                if (host) list = adoptRef(tz::queryInterface<IItemView>(host->getController()));
            }
            // The model is compared, not the view, so a tap on another list inside the popup does
            // not accept the popup.
            if (list && isSameObject(list->getModel(), paletteModel.get())) return kAccept;
        }
    }
    return PopupClientBase::onGesture(event, view, target);
}

void ColorPicker::popupClosed(std::int32_t result) {
    TZ_ASSERT_MAIN_THREAD();
    // A pick was made and the editor was not unfolded after it.
    if (focusPending && paletteModel) {
        // Attached again without the controller's face; the picked colour stays focused.
        const std::int32_t focus = paletteModel->getFocusIndex();
        // The focus index is read before the reset and set again after the attach, so the write
        // below still finds the picked colour.
        paletteModel->reset();
        paletteModel->attach(palette.get(), colorParam.get(), nullptr);
        paletteModel->setFocusIndex(focus);
        focusPending = false;
    }
    // A result of 1 means accepted. Otherwise only edits made in the open editor are written, so
    // leaving the popup after merely moving the focus changes nothing here.
    if ((result == 1 || editedWhileOpen) && colorParam && palette && paletteModel) {
        // A focus that names no colour writes nothing; the empty entry writes the transparent colour.
        std::uint32_t color = 0;
        if (paletteModel->getFocusedColor(color)) {
            // The value is set without an update and then announced once, all between beginEdit
            // and endEdit, so the change counts as a single edit.
            colorParam->beginEdit();
            colorParam->setValue(Variant(static_cast<std::int32_t>(Color::fromWord(color).toArgb())), false);
            colorParam->performUpdate();
            colorParam->endEdit();
        }
    }
    // Folds the picker with an update while the view still exists, because the mode change works
    // on paletteView and popupView. The pointers are cleared only afterwards.
    if (IParameter* mode = param(kPickerMode)) mode->setValue(Variant(0), true);
    popupView = nullptr;
    paletteView = nullptr;
    movedUp.clear();
}

} // namespace tz
