// preset_component_demo: opens the colour picker's popup headless with its preset component in a temporary
// folder, names the palette and stores it through the popup's "storePreset" button, opens the preset menu
// and pictures the popup with the menu open as color-picker-presets@1x.png (in the working folder). Prints
// the folder, the stored preset's location and the menu's items.
//
//   preset_component_demo [--live <seconds>]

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
#include "library/presets/component/PresetBrowserControl.h"
#include "library/presets/component/PresetComponent.h"
#include "library/presets/manager/PresetManager.h"
#include "library/presets/manager/PresetServices.h"
#include "platform/gui/commands/Menu.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/NativeView.h"
#include "platform/gui/views/PopupLayer.h"
#include "platform/gui/views/ViewController.h"
#include "platform/gui/views/testing/EventBuilders.h"
#include "platform/gui/window/SdlBackend.h"
#include "platform/system/packages/SystemFolders.h"
#include "platform/system/threads/SignalHandler.h"
#include "platform/uibase/Menus.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace tz {
namespace {

// Delivers queued signals in rounds and ends early once a round reports nothing handled. The limit
// of ten rounds keeps signals that post further signals from holding the demo here for good.
void pump() {
    for (std::int32_t i = 0; i < 10 && ZorvGetSignalHandler().pump() > 0; ++i) {
    }
}

// Tells a drawn picture from a blank one by comparing each pixel with the first. One uniform
// colour, whatever it is, counts as nothing drawn, and the first different pixel ends the search.
// The size check must come before the first read, which needs at least one pixel.
bool drewSomething(IBitmap& bitmap) {
    BitmapPixels pixels;
    if (!ZorvGetBitmapPixels(&bitmap, pixels) || pixels.width <= 0 || pixels.height <= 0) return false;
    std::uint32_t first = 0;
    std::memcpy(&first, pixels.data, sizeof first);
    for (std::int32_t y = 0; y < pixels.height; ++y)
        for (std::int32_t x = 0; x < pixels.width; ++x) {
            std::uint32_t pixel = 0;
            // Rows are found through the stride, since a row may be longer in memory than its
            // visible pixels. The step of 4 means that the pixels must be 32 bits wide. The copy
            // avoids reading an integer through a byte pointer that may not be aligned for it.
            std::memcpy(&pixel, pixels.data + static_cast<std::ptrdiff_t>(y) * pixels.stride + 4 * x,
                        sizeof pixel);
            if (pixel != first) return true;
        }
    return false;
}

// Gives a location in a form that stays the same between runs, although the temporary folder's
// name changes. With the folder /tmp/preset-component-demo-Ab12Cd, a path
// /tmp/preset-component-demo-Ab12Cd/content/x is shown as <folder>/content/x. A path that does not
// begin with the folder is returned whole.
std::string shown(const Url& url, const std::string& folder) {
    char path[4096] = {};
    (void)url.toPosixPath(path, sizeof path);
    std::string text = path;
    if (text.rfind(folder, 0) == 0) text = "<folder>" + text.substr(folder.size());
    return text;
}

// Returns 0 on success and 1 as soon as a step fails, and main passes that on as the exit code. A
// live run ends in its own branch, so everything after that branch can rely on the headless back
// end being the active one.
int run(const std::string& folder, std::int32_t liveSeconds) {
    std::printf("Folder: %s\n", folder.c_str());
    // Both system folders are redirected before the preset system starts, so that what the demo
    // stores lands in the temporary folder.
    if (!ZorvSetSystemFolder(kSystemFolderContent, (folder + "/content").c_str()) ||
        !ZorvSetSystemFolder(kSystemFolderDeployment, (folder + "/installed").c_str()))
        return 1;
    auto backend = std::make_shared<HeadlessBackend>();
    std::shared_ptr<SdlBackend> windows;
    if (liveSeconds > 0) {
        std::string error;
        windows = SdlBackend::create(error);
        if (!windows) {
            std::printf("No window back end: %s\n", error.c_str());
            return 1;
        }
    }
    // The back end is chosen before startup, and the classes and preset services are set up before
    // the picker is made.
    IGUI& gui = ZorvGetGUI();
    if (windows)
        gui.setBackend(windows);
    else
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
    // The result is null both when the picker has no preset component and when it has one of
    // another class. The demo cannot go on in either case.
    auto* presets = unknown_cast<PresetComponent>(
        picker->getPresetComponent() ? picker->getPresetComponent()->asUnknown() : nullptr);
    if (!presets) return 1;
    std::printf("Preset component \"%s\": options %u, type %s\n", presets->getName().toUTF8().c_str(),
                presets->getOptions(), presets->getPresetMimeType().str());

    ObjectRef<IUnknown> popup = adoptRef(picker->getPopupObject());
    IView* view = picker->getPopupView();
    if (!view) return 1;
    // The scripted clicks below use fixed points that fit the popup as laid out in this window. A
    // change to the popup's layout means that the points must be found again.
    ObjectRef<IView> window = adoptRef(gui.createWindow(Rect::fromSize(0, 0, 240, 352), 1.0f));
    window->addChild(view);
    gui.runPass();
    if (windows) {
        // The popup in a window of its own for a person (or a script) to use for a while.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(liveSeconds);
        // Each turn runs one interface pass, delivers signals and sleeps for 10 ms, which keeps
        // the window responsive without using a whole processor core. The steady clock keeps the
        // duration right even if the system time is changed meanwhile.
        while (std::chrono::steady_clock::now() < until) {
            gui.runPass();
            pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::printf("Stored at: %s\n", shown(presets->getPresetUrl(), folder).c_str());
        gui.closeWindow(window.get());
        picker->popupClosed(0);
        pump();
        terminatePresetSingletons();
        return 0;
    }

    const NativeView* native = NativeView::from(window.get());
    const WindowId id = native && native->windowState() ? native->windowState()->id : 0;
    // A pass follows the press as well as the release, so the press has been handled by the time
    // the release arrives.
    const auto click = [&](Point at) {
        backend->inject(test::pressAt(id, at));
        gui.runPass();
        backend->inject(test::releaseAt(id, at));
        gui.runPass();
    };

    // The user names the palette in the name field and clicks "Store".
    presets->setPresetName(String("Warm Colours"));
    // The name has to be set before this click, because the click is what stores the preset. The
    // signals are pumped before the location is read, and a location that is still empty ends the
    // run with 1.
    click(Point(92, 122));
    pump();
    if (presets->getPresetUrl().isEmpty()) return 1;
    std::printf("Stored \"%s\" at %s\n", presets->getPresetName().toUTF8().c_str(),
                shown(presets->getPresetUrl(), folder).c_str());

    // The control that opens the preset browser (which a program with the browser library has).
    IView* browserControl = window->findViewAt(Point(202, 122), true);
    auto browserHost =
        adoptRef(browserControl ? tz::queryInterface<IViewControllerHost>(browserControl) : nullptr);
    // Some other view could lie at this point, so the controller's class decides. A missing
    // browser control is no failure: the demo prints "none" and goes on.
    const bool isBrowserControl =
        browserHost && dynamic_cast<PresetBrowserControl*>(browserHost->getController()) != nullptr;
    Variant browserTitle;
    if (isBrowserControl) (void)browserControl->getProperty(browserTitle, kViewTitle);
    std::printf("Browser control: %s\n",
                isBrowserControl ? browserTitle.asString().toUTF8().c_str() : "none");

    // The preset menu, as its button opens it (upwards: the button sits at the bottom of the popup).
    click(Point(166, 122));
    // Exactly one popup must be open now, so both a click that opened nothing and an extra popup
    // end the run.
    if (ZorvCountPopups(window.get()) != 1) return 1;
    IView* layer = ZorvGetPopup(window.get(), 0);
    auto host = adoptRef(layer ? tz::queryInterface<IViewControllerHost>(layer) : nullptr);
    auto* shownMenu = host ? dynamic_cast<MenuLayer*>(host->getController()) : nullptr;
    if (!shownMenu) return 1;
    std::printf("Preset menu:\n");
    for (const MenuLayer::Row& row : shownMenu->getRows()) {
        if (!row.item) continue;
        std::printf("  %s%s\n", row.item->getKind() == IMenuItem::kSeparator ? "-" : row.item->getTitle(),
                    row.item->isEnabled() ? "" : " (disabled)");
    }
    gui.runPass();
    ObjectRef<IBitmap> picture = adoptRef(backend->renderWindow(id));
    // The checks run from left to right, so a missing or uniform picture is not written to disk.
    // Any of the three failing also makes the run return 1.
    const bool written =
        picture && drewSomething(*picture) && ZorvWritePngFile(picture.get(), "color-picker-presets@1x.png");
    std::printf("Picture color-picker-presets@1x.png: %s\n", written ? "written" : "not written");
    // The window closes first, then the picker is told that its popup is gone. Signals from both
    // are delivered before the preset singletons end.
    gui.closeWindow(window.get());
    picker->popupClosed(0);
    pump();
    terminatePresetSingletons();
    return written ? 0 : 1;
}

} // namespace
} // namespace tz

// Live mode needs both arguments and lasts at least one second: "--live 5" gives 5, "--live 0" and
// "--live abc" give 1, and "--live" alone gives 0, which means the headless run.
int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0); // all of it, also when the process ends abnormally
    // "--live <seconds>": the popup in a real window instead of the scripted headless run.
    const std::int32_t liveSeconds =
        argc > 2 && std::strcmp(argv[1], "--live") == 0 ? std::max(1, std::atoi(argv[2])) : 0;
    // This must be a writable array, because mkdtemp replaces the six X characters in place with
    // the name it has chosen.
    char pattern[] = "/tmp/preset-component-demo-XXXXXX";
    if (!::mkdtemp(pattern)) return 1;
    const std::string folder = pattern;
    const int result = tz::run(folder, liveSeconds);
    // The folder is removed after a failed run too. With the error code passed in, a removal that
    // fails throws nothing and leaves the exit code as run returned it.
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    return result;
}
