// browser_tabs_demo: a browser with three tabs over a library filed into sort folders (paths matched
// ignoring case), its tabs saved and loaded again into a second browser, drawn headless beside the rename
// dialog of a folder into <folder>/browser-tabs.png, which must not come out blank. Prints the tabs, the
// sorted tree and the picture's folder.
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/collections/ObjectArray.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/gui/UserControl.h"
#include "framework/controls/itemviews/ItemViews.h"
#include "framework/controls/stock/DialogLayer.h"
#include "framework/controls/stock/StockControls.h"
#include "library/browser/core/Browser.h"
#include "library/browser/core/BrowserModels.h"
#include "library/browser/core/BrowserState.h"
#include "library/browser/sorting/Renamer.h"
#include "library/browser/sorting/SortedNode.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/themes/ThemeManager.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/NativeView.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/View.h"
#include "platform/gui/views/testing/WindowPictures.h"
#include "platform/system/threads/MainThread.h"
#include "platform/system/threads/SignalHandler.h"
#include "platform/text/TextEncoding.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tz {
namespace {

std::string text(const String& s) { return MutableCString(s, kEncodingUTF8).str(); }

/** The sort path of a preset is its instrument family, as the demo's users typed it (case varies). */
class FamilySorter : public NodeSorter {
public:
    // "Init" has no family, so it gets false here and is filed directly below the library.
    bool getSortPath(String& path, BrowserNode& node) const override {
        const auto found = families.find(text(node.getTitle()));
        if (found == families.end()) return false;
        path = String::fromUTF8(found->second);
        return true;
    }
    // The spellings differ on purpose: "Drums/Acoustic" and "drums/acoustic" have to end in one
    // folder, as do "Keys" and "keys". Strings holds both a preset of its own and the sub folder
    // Short.
    std::map<std::string, std::string> families{{"Dry Kit", "Drums/Acoustic"}, {"Room Kit", "drums/acoustic"},
                                                {"808", "Drums/Electronic"},   {"Grand Piano", "Keys"},
                                                {"Electric Piano", "keys"},    {"Ensemble", "Strings"},
                                                {"Pizzicato", "Strings/Short"}};
};

class Library : public SortedNode {
public:
    using SortedNode::SortedNode;
    void populate() override {
        // The order matters for the folder names: Dry Kit is filed before Room Kit, so the shared
        // folder is spelled "Drums/Acoustic".
        for (const char* title :
             {"Dry Kit", "Room Kit", "808", "Grand Piano", "Electric Piano", "Ensemble", "Pizzicato", "Init"})
            getSortFolderFor(new BrowserNode(String(title)));
    }
};

std::string shape(const FolderNode& folder) {
    std::string out;
    for (Object* child : folder.getChildren()) {
        auto* node = static_cast<BrowserNode*>(child);
        out += (out.empty() ? "" : " ") + text(node->getTitle());
        if (auto* sub = FolderNode::cast(node)) out += "(" + shape(*sub) + ")";
    }
    return out;
}

ObjectRef<Browser> makeBrowser() {
    auto browser = makeRef<Browser>(String("TabsDemo"), String("Presets"));
    // Adds to the flags the browser already has instead of replacing them.
    browser->browserFlags |= Browser::kSaveStates | Browser::kRootChanges | Browser::kTabCommands;
    auto* library = new Library(String("Library"));
    // The temporary reference ends with this statement, so from here on the sorter lives only
    // through what the node keeps.
    library->setNodeSorter(makeRef<FamilySorter>().get());
    browser->addToRoot(library);
    ObjectArray list;
    library->getSubNodes(list, kSubAll); // filed now
    return browser;
}

std::string tabs(Browser& browser) {
    TZ_ASSERT_MAIN_THREAD();
    std::string out;
    for (Object* state : browser.getTabs().getStates())
        out += (out.empty() ? "" : ", ") + text(static_cast<BrowserState*>(state)->name);
    return out;
}

int run(const std::string& folder) {
    TZ_ASSERT_MAIN_THREAD();
    // Kept in a variable as well as given to the GUI, because the picture is read from this
    // backend at the end.
    auto backend = std::make_shared<HeadlessBackend>();
    IGUI& gui = ZorvGetGUI();
    gui.setBackend(backend);
    gui.startup(nullptr);
    ZorvSetMessageFactory([](const char* id) -> IMessage* { return new Message(MutableCString(id)); });
    registerStockControls();
    registerItemViews();
    int status = 0;
    {
        // Everything declared in this block is released at its end, before the controls are
        // unregistered and the GUI is reset.
        auto first = makeBrowser();
        auto empty = makeRef<Attributes>();
        // Starts the tabs from empty attributes; the two tabs below are added to whatever that
        // sets up.
        first->getTabs().loadStates(*empty);
        for (const char* path : {"root/Library/Drums", "root/Library/Keys"}) {
            auto state = makeRef<BrowserState>();
            state->setRootPath(path);
            // Names the tab after the last element of its path: in "root/Library/Drums" the last
            // slash is at 12, so the name starts at 13 and reads "Drums".
            state->name = String(path + std::string(path).rfind('/') + 1);
            first->getTabs().add(state.get());
        }
        auto saved = makeRef<Attributes>();
        first->getTabs().saveStates(*saved);
        // A second browser with its own tree takes over only the saved tabs, so equal lists in the
        // output show that saving and loading agree.
        auto browser = makeBrowser();
        browser->getTabs().loadStates(*saved);
        std::printf("tabs saved: %s; loaded: %s\n", tabs(*first).c_str(), tabs(*browser).c_str());
        auto* library = FolderNode::cast(browser->getTreeRoot()->getChildren().at(0));
        // By the sorting rules this reads "Drums(Acoustic(Dry Kit Room Kit) Electronic(808))
        // Keys(Electric Piano Grand Piano) Strings(Short(Pizzicato) Ensemble) Init".
        std::printf("sorted: %s\n", library ? shape(*library).c_str() : "(none)");

        // The browser takes the left 380 of the 760 units, and the dialog is placed from 380 on,
        // so both are visible in one picture.
        ObjectRef<IView> window = adoptRef(gui.createWindow(Rect::fromSize(0, 0, 760, 360), 1.0f));
        ObjectRef<IView> view = adoptRef(browser->makeView("Browser", Variant(), Rect(0, 0, 380, 360)));
        auto renamer = makeRef<Renamer>(String("Keys"));
        renamer->setNameText(String("Keyboards"));
        // Without a theme there is no form, and without a form no dialog, so the single check
        // below covers the whole chain.
        ITheme* theme = ZorvGetThemeManager().getDefaultTheme();
        ObjectRef<IView> form =
            theme ? adoptRef(theme->createView("RenameDialog", renamer->asUnknown())) : nullptr;
        // The form as the dialog builder shows it: in a dialog layer, under its title, above "OK" and
        // "Cancel".
        ObjectRef<IView> dialog =
            form ? UserControl::make<DialogLayer>(*form, std::string("Rename"), false) : nullptr;
        if (!window || !view || !dialog) {
            std::printf("no view\n");
            status = 1;
        } else {
            window->addChild(view.get());
            // The layer needs room for more than the form, so its size is worked out from the
            // form's and then moved to (380, 20).
            const Rect size = DialogLayer::sizeFor(form->getSize());
            dialog->setSize(Rect(380, 20, 380 + size.width(), 20 + size.height()), 0);
            window->addChild(dialog.get());
            gui.runPass();
            // Positions count from 0, so this selects the second tab. Selecting alone is followed
            // by restoreCurrent, which brings the browser to that tab's state.
            browser->getTabs().select(static_cast<BrowserState*>(browser->getTabs().getStates().at(1)));
            browser->getTabs().restoreCurrent();
            if (library) browser->setFocusNode(library, true);
            browser->expandNode(library);
            browser->getViews().getTreeView()->reload();
            // Marks the whole window, so the next pass draws all of it again after the changes to
            // tab, focus and tree.
            window->invalidate(Rect(0, 0, 760, 360));
            gui.runPass();
            NativeView* native = NativeView::from(window.get());
            // With an error code the call does not throw. The code is not read: success is judged
            // by the picture written below.
            std::error_code error;
            std::filesystem::create_directories(folder, error);
            const std::string file = folder + "/browser-tabs.png";
            // The number of colours doubles as the result: 0 covers both a missing native window
            // and a picture that was not written, 1 to 5 count as blank, and 6 or more pass.
            const std::size_t colours =
                native && native->windowState()
                    ? test::writeWindowPictureColours(*backend, native->windowState()->id, file)
                    : 0;
            if (colours == 0) {
                std::printf("could not write %s\n", file.c_str());
                status = 1;
            } else if (colours < 6) {
                std::printf("the picture is blank (%zu colours)\n", colours);
                status = 1;
            } else {
                std::printf("tabs drawn (%zu colours) into %s\n", colours, file.c_str());
                std::printf("screenshots: %s\n", folder.c_str());
            }
        }
        // The layer was built around the form, so it goes first, and the window that holds the
        // views goes last. All of them are let go before the browsers are terminated.
        dialog = nullptr;
        form = nullptr;
        view = nullptr;
        window = nullptr;
        browser->terminate();
        first->terminate();
    }
    // Undone in the reverse order of registering, with the GUI last.
    unregisterItemViews();
    unregisterStockControls();
    ZorvResetGUI();
    return status;
}

} // namespace
} // namespace tz

// The first argument names the output folder, and the status becomes the exit code, so a failed
// picture fails the process.
int main(int argc, char** argv) { return tz::run(argc > 1 ? argv[1] : "screenshots"); }
