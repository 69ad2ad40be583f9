// preset_component_demo: opens the colour picker's popup headless with its preset component in a temporary
// folder, names the palette and stores it through the popup's "storePreset" button, opens the preset menu
// and pictures the popup with the menu open as color-picker-presets@1x.png (in the working folder). Prints
// the folder, the stored preset's location and the menu's items.
//
//   preset_component_demo

#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "framework/application/gui/GuiServices.h"
#include "framework/application/parameters/ColorParam.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/controls/colorpicker/ColorPaletteFile.h"
#include "framework/controls/colorpicker/ColorPicker.h"
#include "framework/controls/drag/DragHandler.h"
#include "framework/controls/itemviews/ItemViews.h"
#include "framework/controls/stock/MenuLayer.h"
#include "framework/controls/stock/StockControls.h"
#include "library/presets/component/PresetComponent.h"
#include "library/presets/manager/PresetManager.h"
#include "library/presets/manager/PresetServices.h"
#include "platform/gui/commands/Menu.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/NativeView.h"
#include "platform/gui/views/PopupLayer.h"
#include "platform/system/packages/SystemFolders.h"
#include "platform/system/threads/SignalHandler.h"
#include "platform/uibase/Menus.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace tz {
namespace {

void pump() {
    for (std::int32_t i = 0; i < 10 && ZorvGetSignalHandler().pump() > 0; ++i) {
    }
}

bool drewSomething(IBitmap& bitmap) {
    BitmapPixels pixels;
    if (!ZorvGetBitmapPixels(&bitmap, pixels) || pixels.width <= 0 || pixels.height <= 0) return false;
    std::uint32_t first = 0;
    std::memcpy(&first, pixels.data, sizeof first);
    for (std::int32_t y = 0; y < pixels.height; ++y)
        for (std::int32_t x = 0; x < pixels.width; ++x) {
            std::uint32_t pixel = 0;
            std::memcpy(&pixel, pixels.data + static_cast<std::ptrdiff_t>(y) * pixels.stride + 4 * x,
                        sizeof pixel);
            if (pixel != first) return true;
        }
    return false;
}

std::string shown(const Url& url, const std::string& folder) {
    char path[4096] = {};
    (void)url.toPosixPath(path, sizeof path);
    std::string text = path;
    if (text.rfind(folder, 0) == 0) text = "<folder>" + text.substr(folder.size());
    return text;
}

int run(const std::string& folder) {
    std::printf("Folder: %s\n", folder.c_str());
    if (!ZorvSetSystemFolder(kSystemFolderContent, (folder + "/content").c_str()) ||
        !ZorvSetSystemFolder(kSystemFolderDeployment, (folder + "/installed").c_str()))
        return 1;
    auto backend = std::make_shared<HeadlessBackend>();
    IGUI& gui = ZorvGetGUI();
    gui.setBackend(backend);
    gui.startup(nullptr);
    registerStockControls();
    registerItemViews();
    registerDragHandlerClasses();
    registerColorPaletteClasses();
    registerColorPickerClasses();
    startPresetSystem();
    startPresetComponents();
    installControllerUserControls();

    auto color = makeRef<ColorParam>(MutableCString("color"));
    auto picker = makeRef<ColorPicker>(color.get());
    auto* presets = unknown_cast<PresetComponent>(
        picker->getPresetComponent() ? picker->getPresetComponent()->asUnknown() : nullptr);
    if (!presets) return 1;
    std::printf("Preset component \"%s\": options %u, type %s\n", presets->getName().toUTF8().c_str(),
                presets->getOptions(), presets->getPresetMimeType().str());

    ObjectRef<IUnknown> popup = adoptRef(picker->getPopupObject());
    IView* view = picker->getPopupView();
    if (!view) return 1;
    ObjectRef<IView> window = adoptRef(gui.createWindow(Rect::fromSize(0, 0, 240, 352), 1.0f));
    window->addChild(view);
    gui.runPass();

    // The user names the palette in the name field and presses "Store".
    presets->setPresetName(String("Warm Colours"));
    IParameter* store = presets->param(PresetComponent::kStorePreset);
    store->setValue(Variant(1), true);
    store->setValue(Variant(0), true);
    pump();
    if (presets->getPresetUrl().isEmpty()) return 1;
    std::printf("Stored \"%s\" at %s\n", presets->getPresetName().toUTF8().c_str(),
                shown(presets->getPresetUrl(), folder).c_str());

    // The preset menu, as its button opens it.
    ObjectRef<IMenu> menu = adoptRef(ZorvCreateMenu());
    auto extension =
        adoptRef(tz::queryInterface<IMenuExtension>(presets->param(PresetComponent::kPresetMenu)));
    if (!extension) return 1;
    extension->extendMenu(menu.get(), "");
    menu->updateItems();
    std::printf("Preset menu:\n");
    for (std::int32_t index = 0; index < menu->countItems(); index++) {
        IMenuItem* item = menu->getItem(index);
        std::printf("  %s%s\n", item->getKind() == IMenuItem::kSeparator ? "-" : item->getTitle(),
                    item->isEnabled() ? "" : " (disabled)");
    }
    // Shown as a menu layer below the menu button (a select box opens none for a menu without entries).
    const NativeView* native = NativeView::from(window.get());
    const WindowId id = native && native->windowState() ? native->windowState()->id : 0;
    auto* layerControl = new MenuLayer(menu.get(), MenuLayer::styleOf(""));
    ObjectRef<IView> layer = adoptRef(layerControl->getView());
    if (!layer) return 1;
    const Rect place(120, 324 - layerControl->contentHeight(), 232, 324); // above the menu button
    if (!ZorvShowPopup(window.get(), layer.get(), place, kPopupCloseOutside)) return 1;
    gui.runPass();
    ObjectRef<IBitmap> picture = adoptRef(backend->renderWindow(id));
    const bool written =
        picture && drewSomething(*picture) && ZorvWritePngFile(picture.get(), "color-picker-presets@1x.png");
    std::printf("Picture color-picker-presets@1x.png: %s\n", written ? "written" : "not written");
    gui.closeWindow(window.get());
    picker->popupClosed(0);
    pump();
    terminatePresetSingletons();
    return written ? 0 : 1;
}

} // namespace
} // namespace tz

int main() {
    std::setvbuf(stdout, nullptr, _IONBF, 0); // all of it, also when the process ends abnormally
    char pattern[] = "/tmp/preset-component-demo-XXXXXX";
    if (!::mkdtemp(pattern)) return 1;
    const std::string folder = pattern;
    const int result = tz::run(folder);
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    return result;
}
