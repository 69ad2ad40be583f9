// ColorPicker: the component that edits one colour parameter in a popup — the shared custom palette (or the
// parameter's own), buttons to add and remove colours, and an editor with an HSL wheel or RGB sliders, a
// hexadecimal text and six numeric fields — and writes the colour back when the popup closes.
#pragma once

#include "framework/application/components/Component.h"
#include "framework/controls/core/PopupClientBase.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>
#include <vector>

namespace tz {

class IColorPalette;
class IPaletteListModel;
class IView;

/** Main thread only. */
class ColorPicker : public Implements<Component, PopupClientBase> {
    DECLARE_CLASS(ColorPicker, Component)
public:
    class HSLColorWheel;
    class RGBSlider;

    static constexpr UID kClassID{0x97A35F04, 0xA7AE, 0x4ACC, 0x88, 0xF9, 0xF4, 0x81, 0x4F, 0xDD, 0x78, 0x2A};
    /** The parameters, in the order the constructor makes them; the tag is the order. */
    enum Tags : std::int32_t {
        kPickerMode = 0,
        kAddColor = 1,
        kRemoveColor = 2,
        kResetColors = 3,
        kRestorePreset = 4,
        kHex = 5,
        kRed = 6,
        kGreen = 7,
        kBlue = 8,
        kHue = 9,
        kSaturation = 10,
        kLuminance = 11,
        kHslWheelMode = 12,
    };
    /** "addColor" only below this many palette colours, "removeColor" only from kMinRemovable on. */
    static constexpr std::int32_t kMaxPaletteColors = 255;
    static constexpr std::int32_t kMinRemovable = 16;
    /** The popup's form in the component's theme (else the default theme). */
    static constexpr const char* kPopupForm = "Standard.ColorPickerPopup";
    /** The form's views the picker fills: the palette list, and holders of the views makeView makes. */
    static constexpr const char* kPaletteListName = "paletteList";
    /** The holders of the preset component's grab handle and of its browser's popup control. */
    static constexpr const char* kPresetDragControlName = "Presets/DragControl";
    static constexpr const char* kPresetBrowserControlName = "Presets/PresetBrowser";
    static constexpr const char* kEditorName = "editor";
    static constexpr const char* kWheelHolderName = "wheelPanel";
    static constexpr const char* kSliderHolderName = "sliderPanel";
    /** The placement codes of the popup: at the pointer, else below the anchor. */
    static constexpr std::int32_t kPlaceAtMouse = 0x44;
    static constexpr std::int32_t kPlaceDefault = 0x33;

    /** No colour parameter yet (the script method "construct" binds one). */
    ColorPicker();
    /** Then setColorParam (param, true). */
    explicit ColorPicker(IParameter* colorParam);
    ColorPicker(const ColorPicker&) = delete;
    ColorPicker& operator=(const ColorPicker&) = delete;
    /** Stops observing the palette model, the palette and the colour parameter. */
    ~ColorPicker() override;
    /** A new picker without a colour parameter: what a picker edits is bound to it alone. */
    Object* clone() const override { return new ColorPicker; }

    /** Binds the colour parameter (retained, observed) and chooses the palette: the shared custom palette
        (also handed to the parameter's palette holder) with a preset component, or the parameter's own. The
        fields show the parameter's colour. */
    void setColorParam(IParameter* param, bool applyPresetPalette);
    IParameter* getColorParam() const TZ_REQUIRES(theMainThread) { return colorParam.get(); }
    /** The fields "hex", "red", "green", "blue" and, when due, "hue", "saturation" and "luminance" show
        the colour, without update. */
    void setColor(std::uint32_t color) TZ_REQUIRES(theMainThread);
    bool isUnfolded() const;
    /** The shared palette back to the theme's colours. */
    void resetColors() TZ_REQUIRES(theMainThread);
    /** The shared palette from the preset last stored or restored, else the user's palette file, else the
        theme's colours. */
    void restorePreset() TZ_REQUIRES(theMainThread);
    /** Whether the palette shown is the shared custom palette. */
    bool hasPresetPalette() const TZ_REQUIRES(theMainThread);
    /** Shows the popup through a popup selector, at the pointer with useMousePos; the selector's answer. */
    bool runPopup(IUnknown* visualStyle, bool useMousePos);

    IPaletteListModel* getPaletteModel() const { return paletteModel.get(); }
    IColorPalette* getPalette() const {
        TZ_ASSERT_MAIN_THREAD();
        return palette.get();
    }
    Component* getPresetComponent() const {
        TZ_ASSERT_MAIN_THREAD();
        return presetComponent;
    }
    /** The popup's view while it is shown, else null. */
    IView* getPopupView() const {
        TZ_ASSERT_MAIN_THREAD();
        return popupView.get();
    }

    /** The "hslWheelMode" the next picker of the process starts with. */
    static bool getLastWheelMode() TZ_REQUIRES(theMainThread);
    static void setLastWheelMode(bool state) TZ_REQUIRES(theMainThread);

    // Component
    bool paramChanged(IParameter* parameter) override;
    /** "HSLColorWheel", "RGBSliderRed", "RGBSliderGreen", "RGBSliderBlue"; null for other names. */
    IView* makeView(const char* name, const Variant& data, const Rect& bounds) override;
    /** "paletteModel": the palette model; other names as the component. */
    IUnknown* getObject(const char* name, const UID& iid) override;
    using Component::getObject;
    /** "hasPresets", "hasPresetPalette"; other names as the component. */
    bool getProperty(Variant& value, const char* name) const override;
    /** "construct" (colorParam, applyPresetPalette) and "popup" (popupStyle, useMousePos). */
    bool invokeMethod(Variant& returnValue, IMessage& message) override;
    void notify(ISubject* subject, IMessage& message) override;

    // PopupClientBase
    IUnknown* getPopupObject() override;
    std::int32_t onPress(const MouseEvent& event) override;
    /** A release closes only inside the target view less a border of 2, so a release that slides off
        the popup, or ends on its very edge, leaves it open. */
    std::int32_t onRelease(const MouseEvent& event, IUnknown* target) override;
    std::int32_t onGesture(const GUIEvent& event, IUnknown* view, IUnknown* target) override;
    /** Writes the focused palette colour to the colour parameter (accepted, or edited while open) in one
        edit, then folds the picker for the next popup. */
    void popupClosed(std::int32_t result) override;

private:
    void makeParameters() TZ_REQUIRES(theMainThread);
    IParameter* param(std::int32_t tag) const { return findParameterByTag(tag); }
    bool getParamColor(std::uint32_t& color) const TZ_REQUIRES(theMainThread);
    void setParamColor(std::uint32_t color, bool update) TZ_REQUIRES(theMainThread);
    void observePalette(bool state) TZ_REQUIRES(theMainThread);
    void updatePaletteCount() TZ_REQUIRES(theMainThread);
    void onPickerModeChanged(bool unfolded) TZ_REQUIRES(theMainThread);
    /** The list's focus on the colour parameter's colour. */
    void focusParamColor() TZ_REQUIRES(theMainThread);
    void updateEditorViews() TZ_REQUIRES(theMainThread);
    /** The popup's layout without the editor's space (fold) or with it. */
    void foldLayout(IView& editor, bool fold) TZ_REQUIRES(theMainThread);
    IUnknown* colorParamController() const TZ_REQUIRES(theMainThread);

    bool hslDirty TZ_GUARDED_BY(theMainThread) = false;
    ObjectRef<IParameter> colorParam TZ_GUARDED_BY(theMainThread);
    ObjectRef<IPaletteListModel> paletteModel;
    ObjectRef<IColorPalette> palette TZ_GUARDED_BY(theMainThread);
    bool transparentShown TZ_GUARDED_BY(theMainThread) = false;
    bool focusPending TZ_GUARDED_BY(theMainThread) = false;
    bool editedWhileOpen TZ_GUARDED_BY(theMainThread) = false;
    Component* presetComponent TZ_GUARDED_BY(theMainThread) = nullptr; // a child: the tree owns it
    std::int32_t paletteCount TZ_GUARDED_BY(theMainThread) = 0;
    ObjectRef<IView> popupView TZ_GUARDED_BY(theMainThread);   // from getPopupObject until the popup closes
    IView* paletteView TZ_GUARDED_BY(theMainThread) = nullptr; // a view in popupView's tree
    bool layoutFolded TZ_GUARDED_BY(theMainThread) = false; // popupView laid out without the editor's space
    // popupView's children moved into the editor's place
    std::vector<IView*> movedUp TZ_GUARDED_BY(theMainThread);

    /** Whether view is the palette list, its holder or a view inside the list. */
    bool inPalette(const IView* view) const TZ_REQUIRES(theMainThread);
};

/** Lists ColorPicker (namespace "Host") in the class list, once. Main thread only. */
void registerColorPickerClasses();

} // namespace tz
