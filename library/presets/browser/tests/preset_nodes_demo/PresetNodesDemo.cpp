// preset_nodes_demo: presets of one class in a temporary folder, indexed into a store in memory, shown in a
// headless browser by their container node: the favourites folder, two sort folders, a bold "default" and
// the "favorite" column (preset-nodes@1x.png), then the same container while its query is still pending
// (preset-nodes-pending@1x.png), and the PresetParam of the class with its tree menu open
// (preset-param-menu@1x.png). The node images come from the part document
// "resource:///themes/default/presetbrowser.xml". Each picture is checked not blank, and the list's icon
// cell of each sort folder is checked drawn; prints the folder.
//
//   preset_nodes_demo [screenshot folder]

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/storage/url/Url.h"
#include "framework/application/components/RootComponent.h"
#include "framework/application/gui/GuiServices.h"
#include "framework/controls/itemviews/ItemViews.h"
#include "framework/controls/stock/MenuLayer.h"
#include "framework/controls/stock/StockControls.h"
#include "library/browser/core/Browser.h"
#include "library/browser/core/BrowserModels.h"
#include "library/presets/browser/PresetContainerNode.h"
#include "library/presets/browser/PresetSortFolders.h"
#include "library/presets/collections/ObjectPreset.h"
#include "library/presets/collections/PresetCollectionHandler.h"
#include "library/presets/collections/testing/PresetTestObjects.h"
#include "library/presets/index/PresetQueries.h"
#include "library/presets/manager/PresetManager.h"
#include "library/presets/model/Preset.h"
#include "library/presets/model/PresetPackageHandler.h"
#include "library/presets/params/PresetParam.h"
#include "library/presets/registry/PresetSystem.h"
#include "platform/gui/commands/Menu.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/themes/ThemeManager.h"
#include "platform/gui/views/ColumnList.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/NativeView.h"
#include "platform/gui/views/PopupLayer.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/View.h"
#include "platform/system/packages/SystemFolders.h"
#include "platform/system/threads/SignalHandler.h"
#include "platform/system/threads/ThreadPool.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

namespace tz {
namespace {

/** Keeps the manager's background queries until the demo lets them run. */
class HeldPool : public Counted<IThreadPool> {
public:
    // Takes a reference of its own and only stores the item. True tells the caller the work was
    // accepted, yet nothing here ever runs it, so a query handed to this pool stays pending until
    // it is cancelled. Null is refused with false.
    bool scheduleWork(IWorkItem* item) override {
        if (!item) return false;
        item->retain();
        held.push_back(item);
        return true;
    }
    void cancelWork(const void* owner, std::int32_t) override {
        // No increment in the loop header: erase() already returns the element after the removed
        // one, so stepping again would skip an item. Only the branch that keeps an item advances.
        for (auto it = held.begin(); it != held.end();)
            if ((*it)->getOwner() == owner) {
                (*it)->cancel();
                (*it)->release();
                it = held.erase(it);
            } else {
                ++it;
            }
    }
    void terminate() override { cancelWork(nullptr, 0); }
    std::int32_t countThreads() const override { return 0; }
    // Cancels before releasing, because the release may drop the last reference to the item.
    // Clearing the list afterwards keeps a second call, such as the one from the destructor, from
    // touching the same pointers again.
    void dropAll() {
        for (IWorkItem* item : held) {
            item->cancel();
            item->release();
        }
        held.clear();
    }

protected:
    ~HeldPool() override { dropAll(); }

private:
    // Plain pointers, each standing for one reference taken in scheduleWork(); whoever removes an
    // entry must release it.
    std::vector<IWorkItem*> held;
};

// For preset files only; the preset root in run() is built with kFolder instead.
Url fileUrl(const std::string& path) {
    Url url;
    url.fromPosixPath(path.c_str(), IUrl::kFile);
    return url;
}

/** Fills a platform menu from a preset parameter's menu build: entries by their value's text, sub-menus
    titled by their folder (the menus here show no icons). */
class MenuFiller final : public IPresetMenuBuilder {
public:
    // Holds the parameter by reference, so the parameter must outlive the filler.
    explicit MenuFiller(PresetParam& param) : param(param) {}
    // The static_cast relies on the menu being an IMenu: run() passes one to buildMenu(), and
    // addSubMenu() returns one for each folder. The command name is the entry's index as text, so
    // entry 3 becomes "3" under "PresetParam". An index without an entry leaves the label empty.
    IUnknown* addEntry(IUnknown* menu, std::int32_t index) override {
        String value;
        if (Object* entry = param.getEntry(index)) entry->toString(value);
        const std::string name = std::to_string(index);
        static_cast<IMenu*>(menu)->addCommandItem(value.toUTF8().c_str(), "PresetParam", name.c_str(),
                                                  nullptr);
        return nullptr;
    }
    IUnknown* addSubMenu(IUnknown* menu, const String& title) override {
        ObjectRef<IMenu> sub = adoptRef(ZorvCreateMenu());
        sub->setMenuTitle(title.toUTF8().c_str());
        static_cast<IMenu*>(menu)->addSubMenu(sub.get());
        return sub.get(); // the parent menu keeps it
    }
    void setIcon(IUnknown*, IImage*) override {}

private:
    PresetParam& param;
};

/** The sort folders the browser's list shows, each with whether the list model draws its icon cell:
    "Leads drawn, Pads drawn". */
std::string folderIcons(Browser& browser) {
    std::string out;
    BrowserListModel* model = browser.getViews().getListModel();
    if (!model) return "no list";
    for (Object* item : model->getItems()) {
        // Gives null for items that are not sort folders, such as presets; those are skipped, as
        // are folders the model has no row for.
        auto* folder = unknown_cast<PresetSortFolderNode>(item->asUnknown());
        ItemIndex row;
        if (!folder || !model->findRow(row, folder)) continue;
        // A fresh small bitmap for each folder, so that ink from one cell can't count for the
        // next. The test below depends on its pixels starting with alpha 0.
        ObjectRef<IBitmap> cell = adoptRef(ZorvCreateBitmap(24, 18, kBitmapARGB32, 1.0f));
        ObjectRef<IGraphicsPort> port = adoptRef(cell->createPort());
        CellDrawInfo info;
        info.port = port.get();
        info.rect = Rect(0, 0, 24, 18);
        // Column 0 is "icon", because run() adds that column first; a changed column order would
        // make this test another cell.
        model->drawCell(row, 0, info);
        port = nullptr; // drawn before the pixels are read
        bool inked = false;
        // Both loop conditions look at inked, so the scan ends at the first pixel that isn't fully
        // transparent.
        for (std::int32_t y = 0; y < 18 && !inked; y++)
            for (std::int32_t x = 0; x < 24 && !inked; x++)
                inked = cell->getPixel(x, y).alpha != 0;
        if (!out.empty()) out += ", ";
        out += folder->getTitle().toUTF8() + (inked ? " drawn" : " blank");
    }
    return out;
}

/** The window drawn into folder/name; false when it could not be written or came out blank. */
bool picture(HeadlessBackend& backend, IView* window, const std::string& folder, const char* name) {
    // A window without a native state leaves the bitmap empty, which ends below as "not written"
    // rather than in a null access.
    NativeView* native = NativeView::from(window);
    ObjectRef<IBitmap> shown = native && native->windowState()
                                   ? adoptRef(backend.renderWindow(native->windowState()->id))
                                   : ObjectRef<IBitmap>();
    // Counts distinct colours as the measure of blankness. Every second pixel in both directions
    // is enough: a picture of 640 x 360 pixels gives 320 x 180 = 57600 samples.
    std::set<std::uint32_t> colours;
    if (shown)
        for (std::int32_t y = 0; y < shown->getPixelHeight(); y += 2)
            for (std::int32_t x = 0; x < shown->getPixelWidth(); x += 2) {
                const Color c = shown->getPixel(x, y);
                // Packs the colour into one number without its alpha: red 255, green 128, blue 0
                // becomes 0xFF8000. Pixels that differ only in alpha therefore count once.
                colours.insert((std::uint32_t{c.red} << 16) | (std::uint32_t{c.green} << 8) | c.blue);
            }
    const std::string file = folder + "/" + name;
    // The file is written before the colours are judged, so a picture reported as blank is still
    // on disk to look at.
    if (!shown || !ZorvWritePngFile(shown.get(), file.c_str())) {
        std::printf("Picture %s: not written\n", name);
        return false;
    }
    // Five colours still count as blank, six pass. A plain background with a few lines on it is
    // thus not enough.
    if (colours.size() < 6) {
        std::printf("Picture %s: blank\n", name);
        return false;
    }
    std::printf("Picture %s: written\n", name);
    return true;
}

// Sets up folders, GUI, theme and presets, then takes the three pictures. A failed setup step
// returns 1 at once; a failed picture only sets the status, so the later ones are still taken. The
// folder icons, the pending state and the menu count are printed without affecting the status.
int run(const std::string& screenshots) {
    // Must be a writable array: mkdtemp() replaces the X's in place and returns the same pointer,
    // or null on failure.
    char pattern[] = "/tmp/preset-nodes-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) return 1;
    const std::string folder = made;
    std::printf("Folder: %s\n", folder.c_str());
    // Redirected before the GUI and the preset system start, so that both folders already lie
    // inside the temporary one when presets are registered and stored.
    if (!ZorvSetSystemFolder(kSystemFolderContent, (folder + "/content").c_str()) ||
        !ZorvSetSystemFolder(kSystemFolderDeployment, (folder + "/installed").c_str()))
        return 1;
    auto backend = std::make_shared<HeadlessBackend>();
    IGUI& gui = ZorvGetGUI();
    gui.setBackend(backend);
    gui.startup(nullptr);
    ZorvSetMessageFactory([](const char* id) -> IMessage* { return new Message(MutableCString(id)); });
    registerItemViews();
    registerStockControls();
    const ObjectRef<ITheme> loaded = adoptRef(ZorvGetThemeManager().loadTheme(
        "resource:///themes/default/presetbrowser.xml", "presetbrowser", nullptr));
    // A borrowed pointer, also captured by the theme source below; loaded keeps the theme alive
    // until run() returns.
    ITheme* theme = loaded.get();
    if (!theme) {
        std::printf("no theme\n");
        return 1;
    }
    RootComponent::instance().setTheme(theme);
    setApplicationThemeSource([theme] { return theme; });

    registerPresetClasses();
    registerPresetCollectionClasses();
    Url root;
    root.fromPosixPath((folder + "/content/Presets").c_str(), IUrl::kFolder);
    sharedPresetHandler().setPresetRootFolder(root);
    registerPresetPackageHandler();
    registerPresetCollectionHandler();
    auto metaInfo = makeRef<Attributes>();
    Attributes::setString(*metaInfo, MetaInfo::kClassCategory, String("Synth"));
    // The favourites are opened further down by the same prefix plus file name, so both places
    // must build identical paths.
    const std::string classFolder = folder + "/content/Presets/(Unknown Vendor)/";
    // A slash in a name makes a folder: "Pads/Soft/Choir" is stored as Pads/Soft/Choir.preset, two
    // levels down. Pads and Leads become the two sort folders of the picture, with Soft nested
    // inside Pads.
    for (const char* name : {"default", "Analog Brass", "Glass Bells", "Pads/Warm Strings", "Pads/Soft/Choir",
                             "Leads/Saw Lead", "Leads/Square Lead", "Sub Bass"}) {
        const std::string path = classFolder + name + ".preset";
        // The folders have to exist before store() writes the file. This overload throws on
        // failure, unlike the one with an error code used for the screenshots.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        ObjectRef<IPreset> preset = sharedPresetHandler().createPreset(fileUrl(path), metaInfo.get());
        auto document = makeRef<test::TextData>(std::string("data"));
        if (!preset || !preset->store(document->asUnknown())) return 1;
    }
    auto pool = makeRef<HeldPool>();
    setPresetWorkerPool(pool.get());
    auto store = makeRef<PresetDescriptorStore>(Url::makeMemoryUrl(String("demo"), String("nodes")));
    (void)presetManagerInstance();
    // The store is attached before updatePresets(), so the update has an index to fill.
    presetManagerObject()->setIndexStore(store.get());
    IPresetManager& manager = *presetManagerInstance();
    manager.updatePresets(false);
    // One favourite at the top level and one inside a sort folder. A preset that can't be opened
    // is passed over without a message.
    for (const char* favorite : {"Glass Bells.preset", "Leads/Saw Lead.preset"})
        if (ObjectRef<IPreset> preset = manager.openPreset(fileUrl(classFolder + favorite)))
            manager.setFavorite(*preset, true, String());
    (void)ZorvGetSignalHandler().pump();

    std::error_code error;
    std::filesystem::create_directories(screenshots, error);
    int status = 0;
    // The same browser is built twice from scratch: first with the query answered, then with it
    // held back.
    for (const bool pending : {false, true}) {
        auto browser = makeRef<Browser>(String("Presets"), String("Presets"));
        auto columns = adoptRef(ZorvCreateColumnList());
        columns->addColumn("icon", "", 24, 24);
        columns->addColumn("title", "Name", 220, 60);
        columns->addColumn("favorite", "", 24, 24);
        browser->getViews().setColumns(columns.get());
        auto* container =
            new PresetContainerNode(String("Synths"), metaInfo.get(), PresetContainerNode::kFavoritesEnabled);
        // Set before the node is added and expanded, so it is in place before the query can start.
        // In the second round the query goes to the HeldPool, which never runs it.
        container->getQuery().synchronous = !pending;
        // A folder image, so that the pending overlay has an icon to sit on.
        container->setIcon(theme->getImage("FolderIcon:normal"));
        browser->addToRoot(container);
        ObjectRef<IView> window = adoptRef(gui.createWindow(Rect::fromSize(0, 0, 640, 360), 1.0f));
        ObjectRef<IView> view = adoptRef(browser->makeView("Browser", Variant(), Rect(0, 0, 640, 360)));
        if (!window || !view) return 1;
        window->addChild(view.get());
        gui.runPass();
        // Parents are expanded before children: the root, then the container, then Pads. While the
        // query is pending there are no folders to find, so the last step is left out.
        browser->expandNode(browser->getTreeRoot());
        browser->expandNode(container);
        if (!pending) {
            MutableCString path;
            // Asks the browser for the container's path rather than spelling it out, then appends
            // "/Pads" to find the folder node.
            browser->makeNodePath(path, container);
            if (BrowserNode* pads =
                    browser->findNodeByPath((std::string(path.str()) + "/Pads").c_str(), true, false))
                browser->expandNode(pads);
        }
        // A pending container has no presets to list, so the focus goes to its parent, the root.
        // The cast gives both branches of the conditional one type.
        browser->setFocusNode(pending ? static_cast<BrowserNode*>(browser->getTreeRoot()) : container, true);
        window->invalidate(Rect(0, 0, 640, 360));
        gui.runPass();
        if (!picture(*backend, window.get(), screenshots,
                     pending ? "preset-nodes-pending@1x.png" : "preset-nodes@1x.png"))
            status = 1;
        if (pending)
            std::printf("Pending: %s\n", container->getQuery().isPending() ? "yes" : "no");
        else
            std::printf("Folder icons: %s\n", folderIcons(*browser).c_str());
        // View and window are let go before the browser is terminated. Dropping the held work last
        // keeps a query of this round from lingering into the next or into the shutdown.
        view = nullptr;
        window = nullptr;
        browser->terminate();
        pool->dropAll();
    }
    // The preset parameter of the class, its tree menu open with the first folders unfolded.
    {
        auto param = makeRef<PresetParam>();
        // Folders and class are set before buildMenu(), which makes the menu from the parameter as
        // it is at that moment.
        param->setShowFolders(true);
        param->setMetaInfo(metaInfo.get());
        ObjectRef<IMenu> menu = adoptRef(ZorvCreateMenu());
        MenuFiller filler(*param);
        param->buildMenu(menu.get(), filler);
        ObjectRef<IView> window = adoptRef(gui.createWindow(Rect::fromSize(0, 0, 320, 320), 1.0f));
        auto* layerControl = new MenuLayer(menu.get(), MenuLayer::styleOf(param->getMenuType()));
        ObjectRef<IView> layer = adoptRef(layerControl->getView());
        // The row count is read again on each turn, since activating a folder row can add rows.
        // The isUnfolded() test keeps a folder that is already open from being activated again.
        for (std::int32_t row = 0; row < static_cast<std::int32_t>(layerControl->getRows().size()); row++)
            if (IMenuItem* item = layerControl->getRows()[static_cast<std::size_t>(row)].item;
                item && item->getSubMenu() && !layerControl->isUnfolded(item->getSubMenu()))
                layerControl->activate(row);
        // Top 8 and bottom 312 leave a margin of 8 above and below in the window of height 320.
        if (!window || !layer ||
            !ZorvShowPopup(window.get(), layer.get(), Rect(8, 8, 8 + MenuLayer::kWidth, 312),
                           kPopupCloseOutside))
            return 1;
        gui.runPass();
        std::printf("Menu: %d entries\n", param->countEntries());
        if (!picture(*backend, window.get(), screenshots, "preset-param-menu@1x.png")) status = 1;
        gui.closeWindow(window.get());
    }
    std::printf("Screenshots: %s\n", screenshots.c_str());

    // Store and pool are detached while the manager still exists and before the singletons are
    // terminated; the local references keep both objects alive past that point.
    presetManagerObject()->setIndexStore(nullptr);
    setPresetWorkerPool(nullptr);
    terminatePresetSingletons();
    (void)ZorvGetSignalHandler().pump();
    // The theme source and the root component let go of the theme before it is unloaded, so
    // neither can hand out a theme that is gone.
    setApplicationThemeSource({});
    RootComponent::instance().setTheme(nullptr);
    ZorvGetThemeManager().unloadTheme(theme);
    unregisterItemViews();
    ZorvResetGUI();
    ZorvSetSystemFolder(kSystemFolderContent, nullptr);
    ZorvSetSystemFolder(kSystemFolderDeployment, nullptr);
    // Comes after the system folders have been reset. The error code keeps a failed removal from
    // throwing, and the status stays as the pictures left it.
    std::filesystem::remove_all(folder, error);
    return status;
}

} // namespace
} // namespace tz

// Without an argument the pictures go to "screenshots" below the current directory.
int main(int argc, char** argv) { return tz::run(argc > 1 ? argv[1] : "screenshots"); }
