// CustomColorPresets: the one custom palette that every colour picker of the process shares, filled from
// the theme, read from the user's palette file, and stored and restored as presets of its category.
#pragma once

#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/String.h"
#include "framework/application/parameters/IParamFaces.h"
#include "framework/controls/colorpicker/ColorPaletteFile.h"
#include "framework/controls/colorpicker/PresetServices.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/threads/MainThread.h"

namespace tz {

class Url;

/** Main thread only. */
class CustomColorPresets : public Implements<Object, IPresetMediator> {
    DECLARE_CLASS(CustomColorPresets, Object)
public:
    static constexpr const char* kCategory = "ColorPalette";
    static constexpr const char* kHandlerTitle = "Color Palettes";
    /** The theme styles: colours and metrics, metrics only. */
    static constexpr const char* kPaletteStyle = "Standard.ColorPickerPalette";
    static constexpr const char* kMetricsStyle = "Standard.ColorPickerMetrics";
    /** The user's palette file, in the application's folder ('Apps'), with the palette extension. */
    static constexpr const char* kUserFileName = "user";

    /** The process-wide instance, made on first use and released by the kernel's clean-up at exit. */
    static CustomColorPresets& instance();
    /** The instance when it exists, else null. */
    static CustomColorPresets* peekInstance();

    /** A palette made through the plug-in manager, its document, and the preset handler of the palette
        file type (when the preset system is there). */
    CustomColorPresets();
    CustomColorPresets(const CustomColorPresets&) = delete;
    CustomColorPresets& operator=(const CustomColorPresets&) = delete;
    /** Clears the process-wide instance when it is this one. */
    ~CustomColorPresets() override;

    /** With the root's theme and a palette: when reset (or the palette is empty) the colours and metrics of
        kPaletteStyle, otherwise the metrics of kMetricsStyle only; then the palette counts as loaded.
        Without a theme nothing changes. (The folded picker's "no colour" is its list's, not the
        palette's.) */
    void loadDefaults(bool reset) TZ_REQUIRES(theMainThread);
    /** The user's palette file; false when the application has no folder. */
    static bool getUserPaletteUrl(Url& url);

    bool isLoaded() const TZ_REQUIRES(theMainThread) { return loaded; }
    IColorPalette* getPalette() const { return palette.get(); }
    ColorPaletteFile* getPaletteFile() const { return paletteFile.get(); }
    const String& getCategory() const { return category; }
    const String& getName() const { return name; }

    // IPresetMediator
    bool getPresetMetaInfo(Attributes& attributes) override;
    IUnknown* getPresetTarget() override;
    /** No preference: the empty text. */
    const String& getPresetMimeType() override;
    /** No proposal: out becomes the empty text. */
    const String& getPresetTitle(String& out, std::int32_t purpose) override;
    bool storePreset(IPreset& preset) override;
    bool restorePreset(IPreset& preset) override;

private:
    String category;
    String name;
    ObjectRef<ColorPaletteFile> paletteFile;
    ObjectRef<IColorPalette> palette;
    bool loaded TZ_GUARDED_BY(theMainThread) = false;
};

} // namespace tz
