// preset_browser_demo: the colour picker's popup, headless, with its preset component in a temporary folder
// and the preset system as the program runs it (an index store and a worker pool attached). Two palettes
// are stored through the popup's "storePreset" button, the first is restored, and the component's "..."
// control opens the preset browser as a popup. Inside that popup's own run an idle hook pictures it
// (preset-browser-popup@1x.png, checked not blank), turns the wheel towards the user and, after the palette
// was changed by hand, presses key 10: both restore the second palette into the picker. Prints the folder,
// where the picture went and the palette after each step.
//
//   preset_browser_demo [screenshot folder]

#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/storage/files/IPreset.h"
#include "foundation/storage/url/Url.h"
#include "framework/application/gui/GuiServices.h"
#include "framework/application/parameters/ColorParam.h"
#include "framework/application/parameters/IParamFaces.h"
#include "framework/controls/colorpicker/ColorPaletteFile.h"
#include "framework/controls/colorpicker/ColorPicker.h"
#include "framework/controls/core/PopupSelector.h"
#include "framework/controls/drag/DragHandler.h"
#include "framework/controls/itemviews/ItemViews.h"
#include "framework/controls/stock/StockControls.h"
#include "library/presets/browser/PresetBrowser.h"
#include "library/presets/browser/PresetNode.h"
#include "library/presets/component/PresetComponent.h"
#include "library/presets/index/PresetQueries.h"
#include "library/presets/manager/PresetManager.h"
#include "library/presets/manager/PresetServices.h"
#include "platform/base/Counted.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/NativeView.h"
#include "platform/gui/views/PopupLayer.h"
#include "platform/gui/views/testing/EventBuilders.h"
#include "platform/gui/views/testing/WindowPictures.h"
#include "platform/system/core/SystemTicks.h"
#include "platform/system/packages/SystemFolders.h"
#include "platform/system/threads/SignalHandler.h"
#include "platform/system/threads/ThreadPool.h"
#include "platform/uibase/ColorText.h"
#include "platform/uibase/IdleTasks.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tz {
namespace {

using Colours = std::vector<std::uint32_t>;

// Colour words of the palettes, written as ARGB.
const Colours kAutumn{colorWordFromArgb(0xFFB03A2E), colorWordFromArgb(0xFFD35400),
                      colorWordFromArgb(0xFFE67E22), colorWordFromArgb(0xFFF1C40F),
                      colorWordFromArgb(0xFF7E5109), colorWordFromArgb(0xFF6E2C00)};
const Colours kWinter{colorWordFromArgb(0xFF1B4F72), colorWordFromArgb(0xFF2E86C1),
                      colorWordFromArgb(0xFFAED6F1), colorWordFromArgb(0xFFEBF5FB),
                      colorWordFromArgb(0xFF5D6D7E), colorWordFromArgb(0xFF17202A)};

/** The clock of the GUI's passes: it moves only when the demo moves it, so the idle hook runs exactly in
    the passes the demo means. */
std::int64_t fakeNow = 1000;

void pump() {
    for (std::int32_t i = 0; i < 10 && ZorvGetSignalHandler().pump() > 0; ++i) {
    }
}

void setColours(IColorPalette& palette, const Colours& colours) {
    (void)palette.removeColors(0, -1);
    (void)palette.insertColors(colours.data(), static_cast<std::int32_t>(colours.size()), -1);
}

/** The palette's name by its colours: "Autumn", "Winter" or "other". */
const char* paletteName(const IColorPalette* palette) {
    if (!palette) return "none";
    Colours shown;
    for (std::int32_t i = 0; i < palette->countColors(); ++i)
        shown.push_back(palette->getColor(i));
    // The picker may keep its transparent entry at the end.
    if (!shown.empty() && shown.back() == 0) shown.pop_back();
    if (shown == kAutumn) return "Autumn";
    if (shown == kWinter) return "Winter";
    return "other";
}

/** Runs in the idle passes of the preset browser's popup run, one step a pass: the picture and the wheel,
    then the palette changed by hand and key 10, then the last look. Each step queues the input of the next
    pass, which keeps the popup's run going; without input the run ends and the popup closes. */
class PopupSteps final : public Counted<IIdleTask> {
public:
    PopupSteps(HeadlessBackend& backend, IView& window, ColorPicker& picker, std::string screenshots)
        : backend(backend), window(window), picker(picker), screenshots(std::move(screenshots)) {}

    void onIdle() override {
        if (ZorvCountPopups(&window) == 0) return; // not yet open
        NativeView* native = NativeView::from(&window);
        const WindowId id = native && native->windowState() ? native->windowState()->id : 0;
        IView* popup = ZorvGetPopup(&window, ZorvCountPopups(&window) - 1);
        const Rect place = popup ? popup->getSize() : Rect();
        const Point middle((place.left + place.right) / 2, (place.top + place.bottom) / 2);
        switch (step++) {
        case 0:
            // Drawn at the end of this pass; the wheel comes in the next one.
            std::printf("Popup: %d x %d at %d, %d\n", place.width(), place.height(), place.left, place.top);
            backend.inject(test::wheelAt(id, middle, WheelEvent::kDown));
            break;
        case 1:
            // The picture is what the last pass drew: the popup as it opened.
            {
                const std::string file = screenshots + "/preset-browser-popup@1x.png";
                const std::string outcome = test::writeWindowPicture(backend, id, file);
                std::printf("Picture preset-browser-popup@1x.png: %s to %s\n", outcome.c_str(), file.c_str());
                pictured = outcome == "written";
            }
            std::printf("After the wheel: %s\n", paletteName(picker.getPalette()));
            if (IColorPalette* palette = picker.getPalette())
                setColours(*palette, {colorWordFromArgb(0xFF000000), colorWordFromArgb(0xFFFFFFFF)});
            std::printf("Changed by hand: %s\n", paletteName(picker.getPalette()));
            backend.inject(test::keyInput(id, KeyEvent::kDown, kKeySpace));
            backend.inject(test::keyInput(id, KeyEvent::kUp, kKeySpace));
            break;
        case 2:
            std::printf("After key 10: %s\n", paletteName(picker.getPalette()));
            break;
        default:
            break;
        }
        fakeNow += 100; // the next pass is an idle pass again
    }

    bool pictured = false;
    std::int32_t step = 0;

private:
    HeadlessBackend& backend;
    IView& window;
    ColorPicker& picker;
    std::string screenshots;
};

/** The presets listed below the browser's "Presets", once its query (on the worker pool) has answered;
    waits at most ten seconds. */
std::vector<std::string> listedPresets(PresetBrowser& browser) {
    std::vector<std::string> titles;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
        pump();
        ZorvGetGUI().runPass();
        BrowserNode* found = browser.findNodeByPath(PresetBrowser::kRootPath, true, false);
        auto* root = dynamic_cast<PresetBrowserRootNode*>(found);
        if (root && !root->getQuery().isPending()) {
            ObjectArray shown;
            browser.getNodeTree().collectShownNodes(shown, *root, kSubAll);
            for (Object* item : shown.getItems())
                if (item->canCast(PresetNode::typeInfo))
                    titles.push_back(static_cast<BrowserNode*>(item)->getTitle().toUTF8());
            if (titles.size() >= 2) break;
            titles.clear();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return titles;
}

int run(const std::string& folder, const std::string& screenshots) {
    std::printf("Folder: %s\n", folder.c_str());
    if (!ZorvSetSystemFolder(kSystemFolderContent, (folder + "/content").c_str()) ||
        !ZorvSetSystemFolder(kSystemFolderDeployment, (folder + "/installed").c_str()))
        return 1;
    std::error_code error;
    std::filesystem::create_directories(screenshots, error);
    ZorvSetTickSource([] { return fakeNow; });
    auto backend = std::make_shared<HeadlessBackend>();
    IGUI& gui = ZorvGetGUI();
    gui.setBackend(backend);
    gui.startup(nullptr);
    ZorvSetMessageFactory([](const char* id) -> IMessage* { return new Message(MutableCString(id)); });
    registerStockControls();
    registerItemViews();
    registerDragHandlerClasses();
    registerColorPaletteClasses();
    registerColorPickerClasses();
    registerPopupSelector();
    startPresetSystem();
    startPresetComponents();
    startPresetBrowser();
    installControllerUserControls();

    // The preset system as the program runs it: an index of the preset folders and a worker pool.
    ThreadPoolDescription poolDescription;
    poolDescription.name = "PresetWorker";
    ObjectRef<IThreadPool> pool = adoptRef(ZorvCreateThreadPool(poolDescription));
    setPresetWorkerPool(pool.get());
    auto store = makeRef<PresetDescriptorStore>(Url::makeMemoryUrl(String("demo"), String("index")));
    presetManagerObject()->setIndexStore(store.get());
    presetManagerInstance()->updatePresets(false);

    auto color = makeRef<ColorParam>(MutableCString("color"));
    auto picker = makeRef<ColorPicker>(color.get());
    auto* presets = unknown_cast<PresetComponent>(
        picker->getPresetComponent() ? picker->getPresetComponent()->asUnknown() : nullptr);
    if (!presets || !picker->getPalette()) return 1;
    ObjectRef<IUnknown> popup = adoptRef(picker->getPopupObject());
    IView* view = picker->getPopupView();
    if (!view) return 1;
    ObjectRef<IView> window = adoptRef(gui.createWindow(Rect::fromSize(0, 0, 640, 720), 1.0f));
    window->addChild(view);
    gui.runPass();
    const NativeView* native = NativeView::from(window.get());
    const WindowId id = native && native->windowState() ? native->windowState()->id : 0;
    const auto click = [&](Point at) {
        backend->inject(test::pressAt(id, at));
        gui.runPass();
        backend->inject(test::releaseAt(id, at));
        gui.runPass();
    };

    // Two palettes, named in the name field and stored with "Store".
    std::vector<Url> stored;
    for (const auto& [name, colours] : {std::pair{"Autumn", kAutumn}, std::pair{"Winter", kWinter}}) {
        setColours(*picker->getPalette(), colours);
        presets->setPresetName(String(name));
        click(Point(92, 122));
        pump();
        stored.push_back(presets->getPresetUrl());
        std::printf("Stored \"%s\": %s\n", presets->getPresetName().toUTF8().c_str(),
                    stored.back().isEmpty() ? "no" : "yes");
        if (stored.back().isEmpty()) return 1;
    }
    // The first palette back in the picker.
    ObjectRef<IPreset> autumn = presetManagerInstance()->openPreset(stored.front());
    if (!autumn || !presets->restorePreset(autumn.get())) return 1;
    std::printf("Restored: %s\n", paletteName(picker->getPalette()));

    // The browser lists what the index knows, through a query on the worker pool.
    auto* browser = dynamic_cast<PresetBrowser*>(
        unknown_cast<Component>(presets->getObject("PresetBrowser", IUnknown::iid)));
    if (!browser) return 1;
    const std::vector<std::string> listed = listedPresets(*browser);
    std::printf("Listed:");
    for (const std::string& title : listed)
        std::printf(" %s", title.c_str());
    std::printf("\n");

    // The "..." control opens the browser's popup; its run goes on while the steps queue input.
    auto steps = makeRef<PopupSteps>(*backend, *window, *picker, screenshots);
    ZorvGetIdleTasks().add(steps.get());
    fakeNow += 100;
    backend->inject(test::pressAt(id, Point(202, 122)));
    gui.runPass();
    ZorvGetIdleTasks().remove(steps.get());
    std::printf("Popup closed: %s\n", ZorvCountPopups(window.get()) == 0 ? "yes" : "no");
    std::printf("Palette: %s\n", paletteName(picker->getPalette()));
    const bool passed =
        steps->pictured && steps->step >= 3 && std::string(paletteName(picker->getPalette())) == "Winter";

    gui.closeWindow(window.get());
    picker->popupClosed(0);
    pump();
    presetManagerObject()->setIndexStore(nullptr);
    setPresetWorkerPool(nullptr);
    pool->terminate();
    terminatePresetSingletons();
    pump();
    unregisterPopupSelector();
    ZorvSetTickSource({});
    return passed ? 0 : 1;
}

} // namespace
} // namespace tz

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0); // all of it, also when the process ends abnormally
    char pattern[] = "/tmp/preset-browser-demo-XXXXXX";
    if (!::mkdtemp(pattern)) return 1;
    const std::string folder = pattern;
    const int result = tz::run(folder, argc > 1 ? argv[1] : "screenshots");
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    return result;
}
