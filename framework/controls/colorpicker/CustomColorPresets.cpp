/*
 * Keeps one palette object for the process, on the main thread, and offers it to the preset
 * system. The first instance() call builds the palette, wraps it in a file object and registers a
 * preset handler if services were set by then. loadDefaults fills the palette from theme styles,
 * while storePreset and restorePreset pass the file object to the preset as its target. A raw
 * pointer finds the shared object, and the reference behind it belongs to the kernel's clean-up
 * list.
 */
#include "framework/controls/colorpicker/CustomColorPresets.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/kernel/Kernel.h"
#include "foundation/storage/url/FileType.h"
#include "foundation/storage/url/Url.h"
#include "framework/application/components/RootComponent.h"
#include "framework/controls/itemviews/ColorPalette.h"
#include "platform/gui/themes/ThemeManager.h"
#include "platform/gui/views/Theme.h"
#include "platform/system/packages/SystemFolders.h"
#include "platform/system/threads/MainThread.h"

#include <string>

namespace tz {

namespace {

// Holds no reference; the destructor resets it, so peekInstance() returns null once the object is
// gone.
CustomColorPresets* theInstance TZ_GUARDED_BY(theMainThread) = nullptr;
IPresetServices* presetServices TZ_GUARDED_BY(theMainThread) = nullptr;

} // namespace

// The pointer is kept without a reference. The constructor below reads it once, so services set
// after the first instance() call get no handler registered from there.
void setPresetServices(IPresetServices* services) {
    TZ_ASSERT_MAIN_THREAD();
    presetServices = services;
}

IPresetServices* getPresetServices() {
    TZ_ASSERT_MAIN_THREAD();
    return presetServices;
}

DEFINE_CLASS(CustomColorPresets, Object, "CustomColorPresets");

CustomColorPresets& CustomColorPresets::instance() {
    TZ_ASSERT_MAIN_THREAD();
    if (!theInstance) {
        ObjectRef<CustomColorPresets> made = makeRef<CustomColorPresets>();
        // Set only after the constructor has returned, so code reached from the constructor must
        // not call instance().
        theInstance = made.get();
        // The kernel keeps the reference until its clean-up at exit.
        Kernel::instance().addToCleanupList(made.detach());
    }
    return *theInstance;
}

CustomColorPresets* CustomColorPresets::peekInstance() {
    TZ_ASSERT_MAIN_THREAD();
    return theInstance;
}

CustomColorPresets::CustomColorPresets()
    : category(String(kCategory)), name(ColorPaletteFile::getPaletteFileType().getDescription()) {
    // The palette has to exist first because the file object is built on its pointer.
    palette = adoptRef(createColorPalette());
    paletteFile = makeRef<ColorPaletteFile>(palette.get());
    if (IPresetServices* services = getPresetServices())
        services->registerPresetHandler(ColorPaletteFile::getPaletteFileType(), String(kHandlerTitle),
                                        category, name);
}

CustomColorPresets::~CustomColorPresets() {
    if (theInstance == this) theInstance = nullptr;
}

void CustomColorPresets::loadDefaults(bool reset) {
    ObjectRef<ITheme> theme = adoptRef(tz::queryInterface<ITheme>(RootComponent::instance().getTheme()));
    if (!theme || !palette) return;
    // A theme without the picker's styles (an application's own, beside the default theme that has the
    // picker's form) takes them from the default theme, as the picker's form is.
    const auto styleOf = [&](const char* name) {
        IVisualStyle* style = theme->getStyle(name);
        // The default theme is asked only when it is a different object, since the same theme has
        // just answered with null.
        ITheme* fallback = ZorvGetThemeManager().getDefaultTheme();
        if (!style && fallback && fallback != theme.get()) style = fallback->getStyle(name);
        return style;
    };
    if (!reset) reset = palette->countColors() == 0;
    if (reset) {
        palette->removeColors(0, -1);
        palette->initFromStyle(styleOf(kPaletteStyle));
    } else {
        palette->initFromStyle(styleOf(kMetricsStyle));
    }
    loaded = true;
}

bool CustomColorPresets::getUserPaletteUrl(Url& url) {
    const FileType& type = ColorPaletteFile::getPaletteFileType();
    std::string folder;
    // An empty folder name counts as failure too, and url is still untouched at this point.
    if (!ZorvGetSystemFolder(kSystemFolderApplication, folder) || folder.empty()) return false;
    url.fromPosixPath(folder.c_str(), IUrl::kFolder);
    url.descend(String(kUserFileName), IUrl::kFile);
    url.setFileType(type, true);
    return true;
}

bool CustomColorPresets::getPresetMetaInfo(Attributes& attributes) {
    attributes.setAttribute("Class:Category", Variant(category));
    attributes.setAttribute("Class:Name", Variant(name));
    return true;
}

const String& CustomColorPresets::getPresetMimeType() {
    static const String none;
    return none;
}

const String& CustomColorPresets::getPresetTitle(String& out, std::int32_t) {
    out = String();
    return out;
}

// storePreset and restorePreset both use this target, so a preset is read back into the same file
// object it was written from.
IUnknown* CustomColorPresets::getPresetTarget() { return static_cast<IStorable*>(paletteFile.get()); }

bool CustomColorPresets::storePreset(IPreset& preset) { return preset.store(getPresetTarget()); }

bool CustomColorPresets::restorePreset(IPreset& preset) { return preset.restore(getPresetTarget()); }

} // namespace tz
