// browser_core_demo: a browser over a demo tree (folders and leaves with icons of a theme of plain images),
// its "Browser" view in the built-in layout (tree and list side by side), a folder focused; the window is
// drawn headless into <folder>/browser-core.png, which must not come out blank. Prints the focused folder's
// path and the picture's folder.
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/gui/GuiServices.h"
#include "framework/controls/itemviews/ItemViews.h"
#include "library/browser/core/Browser.h"
#include "library/browser/core/BrowserModels.h"
#include "platform/base/Counted.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/NativeView.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/View.h"
#include "platform/gui/views/testing/NamedImageTheme.h"
#include "platform/gui/views/testing/WindowPictures.h"
#include "platform/system/threads/SignalHandler.h"
#include "platform/text/TextEncoding.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace tz {
namespace {

/** Images by name, each a square of its own colour with a darker frame; the divider's width. */
class PlainTheme final : public test::NamedImageTheme {
public:
    float getThemeMetric(std::int32_t metric) const override { return metric == 8 ? 6.f : 0.f; }
    Color getColor(const char*, Color fallback) const override { return fallback; }

    // The theme holds the reference and lends the pointer. Adding the same name again drops the
    // theme's reference to the former image, so pointers to that one should no longer be used.
    IImage* add(const std::string& name, Color fill) {
        ObjectRef<IBitmap> bitmap = adoptRef(ZorvCreateBitmap(16, 16, kBitmapARGB32, 1.0f));
        for (std::int32_t y = 0; y < 16; ++y)
            for (std::int32_t x = 0; x < 16; ++x) {
                // True for the outermost ring, where x or y is 0 or 15. Its colour is half the
                // fill: (230, 180, 60) gets a frame of (115, 90, 30).
                const bool frame = x < 1 || y < 1 || x > 14 || y > 14;
                bitmap->setPixel(x, y, frame ? Color(fill.red / 2, fill.green / 2, fill.blue / 2) : fill);
            }
        images[name] = ObjectRef<IImage>(bitmap.get());
        return images[name].get();
    }
};

// Sets up the backend, the GUI, the item views and the theme before any view is made, and takes
// them down in reverse order. Returns 0 when a picture with enough colours was written, otherwise
// 1; failures set the status instead of returning, so the teardown runs in either case.
int run(const std::string& folder) {
    auto backend = std::make_shared<HeadlessBackend>();
    IGUI& gui = ZorvGetGUI();
    gui.setBackend(backend);
    gui.startup(nullptr);
    ZorvSetMessageFactory([](const char* id) -> IMessage* { return new Message(MutableCString(id)); });
    registerItemViews();
    auto theme = makeRef<PlainTheme>();
    IImage* folderIcon = theme->add("FolderIcon:normal", Color(230, 180, 60));
    IImage* presetIcon = theme->add("FileIcon:preset", Color(70, 130, 200));
    // The lambda refers to the local theme, so the source has to be cleared before this function
    // returns.
    setApplicationThemeSource([&theme] { return static_cast<ITheme*>(theme.get()); });

    int status = 0;
    {
        // Lives in a block of its own, so that browser and views are gone before the theme source,
        // the item views and the GUI are taken down.
        auto browser = makeRef<Browser>(String("Demo"), String("Library"));
        struct Shelf {
            const char* name;
            std::vector<const char*> presets;
        } const shelves[] = {
            {"Drums", {"Dry Kit", "Room Kit", "Brushes"}},
            {"Keys", {"Grand Piano", "Electric Piano", "Organ"}},
            {"Strings", {"Ensemble", "Pizzicato"}},
        };
        FolderNode* focused = nullptr;
        for (const Shelf& shelf : shelves) {
            auto* node = new FolderNode(String(shelf.name));
            node->setIcon(folderIcon);
            for (const char* preset : shelf.presets) {
                auto* leaf = new BrowserNode(String(preset));
                leaf->setIcon(presetIcon);
                node->addNode(leaf);
            }
            browser->addToRoot(node);
            // The first shelf, "Drums", is the one focused later; the pointer is borrowed from the
            // tree.
            if (!focused) focused = node;
        }
        browser->getTreeRoot()->setIcon(folderIcon);

        ObjectRef<IView> window = adoptRef(gui.createWindow(Rect::fromSize(0, 0, 640, 360), 1.0f));
        ObjectRef<IView> view = adoptRef(browser->makeView("Browser", Variant(), Rect(0, 0, 640, 360)));
        if (!window || !view) {
            std::printf("no browser view\n");
            status = 1;
        } else {
            window->addChild(view.get());
            // A first pass with the view in its window, before the tree is expanded and the focus
            // moved; the second pass then draws the result of both.
            gui.runPass();
            browser->expandNode(browser->getTreeRoot());
            browser->setFocusNode(focused, true);
            // Marks the whole window, so the picture does not depend on which parts the focus
            // change touched.
            window->invalidate(Rect(0, 0, 640, 360));
            gui.runPass();
            MutableCString path;
            browser->makeNodePath(path, browser->getFocusNode());
            std::printf("focused %s, listing %d nodes\n", path.str(),
                        browser->getViews().getListModel()->countItems());

            NativeView* native = NativeView::from(window.get());
            std::error_code error;
            // The overload with an error code does not throw. The error is not looked at: success
            // is judged by the colour count below.
            std::filesystem::create_directories(folder, error);
            const std::string file = folder + "/browser-core.png";
            // 0 stands for a window without native state as well as for a picture that was not
            // written, and both end in the first failure branch.
            const std::size_t colours =
                native && native->windowState()
                    ? test::writeWindowPictureColours(*backend, native->windowState()->id, file)
                    : 0;
            if (colours == 0) {
                std::printf("could not write %s\n", file.c_str());
                // Fewer than 6 colours count as blank: 5 fails, 6 passes.
                status = 1;
            } else if (colours < 6) {
                std::printf("the picture is blank (%zu colours)\n", colours);
                status = 1;
            } else {
                std::printf("browser drawn (%zu colours) into %s\n", colours, file.c_str());
                std::printf("screenshots: %s\n", folder.c_str());
            }
        }
        // The view goes first, then its window, and only then is the browser that made the view
        // terminated.
        view = nullptr;
        window = nullptr;
        browser->terminate();
    }
    setApplicationThemeSource({});
    unregisterItemViews();
    ZorvResetGUI();
    return status;
}

} // namespace
} // namespace tz

// The first argument names the picture folder; without one it is "screenshots" under the working
// directory. The status of run becomes the exit code.
int main(int argc, char** argv) { return tz::run(argc > 1 ? argv[1] : "screenshots"); }
