// file_browser_demo: a file browser from the built-in theme's form "Zorv/FileBrowser" over a temporary tree
// (a library with folders, a package and a folder named beyond ASCII) and the machine's volumes, with its
// preview. It focuses a file (printing what the preview shows), locates the folder with the non-ASCII name,
// then focuses the volume that holds the tree; the window is drawn headless into
// <folder>/file-browser.png, which must not come out blank. The folder tree is printed afterwards.
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/storage/files/ArchiveHandler.h"
#include "foundation/storage/files/PackageInfo.h"
#include "framework/application/gui/GuiServices.h"
#include "framework/controls/itemviews/ItemViews.h"
#include "framework/controls/itemviews/TreeObject.h"
#include "framework/controls/stock/StockControls.h"
#include "library/browser/core/BrowserModels.h"
#include "library/browser/files/VolumeInfo.h"
#include "library/browser/files/info/FileInfo.h"
#include "library/browser/files/info/FilePreview.h"
#include "library/browser/files/nodes/FileBrowser.h"
#include "library/browser/files/nodes/FileNode.h"
#include "library/browser/files/nodes/PackageNodes.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/themes/ThemeManager.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/NativeView.h"
#include "platform/gui/views/View.h"
#include "platform/gui/views/testing/WindowPictures.h"
#include "platform/system/files/FileSystem.h"
#include "platform/system/files/FileTypes.h"
#include "platform/system/packages/Package.h"
#include "platform/system/threads/MainThread.h"
#include "platform/system/threads/SignalHandler.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace tz {
namespace {

namespace fs = std::filesystem;

// The caller states the kind, because the path text has no trailing slash to tell a folder by.
Url urlOf(const fs::path& path, bool folder) {
    Url url;
    url.fromPosixPath(path.string().c_str(), folder ? IUrl::kFolder : IUrl::kFile);
    return url;
}

// Sorted because a directory iterator gives no fixed order. The root itself is not printed, and a
// folder ends in "/", so "Drums/" comes directly before "Drums/kick.wav".
void printTree(const fs::path& root) {
    std::vector<std::string> lines;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        lines.push_back(fs::relative(entry.path(), root).string() + (entry.is_directory() ? "/" : ""));
    std::sort(lines.begin(), lines.end());
    for (const std::string& line : lines)
        std::printf("  %s\n", line.c_str());
}

/** What the preview's component shows, as "name: value" lines for the names given. */
void printPreview(FilePreviewComponent& preview, std::initializer_list<const char*> names) {
    TZ_ASSERT_MAIN_THREAD();
    // Without a file information component one line is printed instead; this does not make the
    // demo fail.
    auto* info = unknown_cast<FileInfoComponent>(preview.getInfoComponent());
    if (!info) {
        std::printf("  (no information)\n");
        return;
    }
    std::printf("  [%s]\n", info->getName().toUTF8().c_str());
    for (const char* name : names)
        std::printf("  %s: %s\n", name, info->getText(name).toUTF8().c_str());
}

// False when the package cannot be created, its information cannot be saved or the final write
// fails. A sound that cannot be opened is left out and the package is still written.
bool writePackage(const fs::path& path) {
    ObjectRef<IPackage> package = adoptRef(ZorvCreatePackage(path.c_str(), IPackage::kZipFormat));
    if (!package) return false;
    auto info = makeRef<PackageInfo>();
    Attributes::setString(*info, "Package:Vendor", String("Demo Sounds"));
    Attributes::setString(*info, "Package:Description", String("A small kit"));
    {
        // The inner block drops the handler, which works on the same package, before the next item
        // is opened.
        auto handler = makeRef<ArchiveHandler>(package.get());
        if (!info->save(*handler)) return false;
    }
    // The stream lives only as long as this if statement, so it is released before writePackage
    // runs.
    if (ObjectRef<IStream> stream = adoptRef(package->openItem("Kit/tom.wav", IFileSystem::kModeCreate)))
        (void)stream->write("tom", 3);
    return package->writePackage();
}

int run(const std::string& screenshots) {
    TZ_ASSERT_MAIN_THREAD();
    char pattern[] = "/tmp/file-browser-demo-XXXXXX";
    // mkdtemp replaces the six X in place, which is why pattern is a writable array and root is
    // built only afterwards.
    if (!::mkdtemp(pattern)) return 1;
    const fs::path root(pattern);
    const fs::path library = root / "Library";
    fs::create_directories(library / "Drums");
    fs::create_directories(library / "Keys");
    fs::create_directories(library / "Überlagerungen · Ωmega");
    // Each temporary stream closes at the end of its statement, so the files are complete before
    // anything reads them. The 3000 bytes give the preview a size clearly unlike those of the
    // other files.
    std::ofstream(library / "Drums" / "kick.wav") << std::string(3000, 'k');
    std::ofstream(library / "Drums" / "snare.wav") << "snare";
    std::ofstream(library / "Überlagerungen · Ωmega" / "chime.wav") << "chime";
    if (!writePackage(library / "Kit.zip")) return 1;

    // Kept in a variable as well as given to the GUI, because the picture is later taken from this
    // backend.
    auto backend = std::make_shared<HeadlessBackend>();
    IGUI& gui = ZorvGetGUI();
    gui.setBackend(backend);
    gui.startup(nullptr);
    ZorvSetMessageFactory([](const char* id) -> IMessage* { return new Message(MutableCString(id)); });
    // Controls and item views are registered before the browser makes its view from a form, and
    // are unregistered in reverse order at the end.
    registerStockControls();
    registerItemViews();
    installControllerUserControls();
    // The built-in theme holds the forms of the browser and of the file information.
    setApplicationThemeSource([] { return ZorvGetThemeManager().getDefaultTheme(); });
    ZorvGetFileTypeRegistry().registerFileType({"Audio File", "wav", "audio/wav"});

    // A failed check sets this to 1 and the run continues, so the registrations and the temporary
    // folder are still cleaned up. The block below ends the references to the browser and its
    // views before that clean-up.
    int status = 0;
    {
        auto browser = makeRef<FileBrowser>(String("Files"), String("Files"));
        const Url libraryUrl = urlOf(library, true);
        auto* libraryNode = new DirectoryNode(&libraryUrl);
        browser->addToRoot(libraryNode);
        auto* volumes = new VolumeListNode;
        browser->addToRoot(volumes);
        ObjectRef<IView> window = adoptRef(gui.createWindow(Rect::fromSize(0, 0, 640, 360), 1.0f));
        ObjectRef<IView> view = adoptRef(browser->makeView("Browser", Variant(), Rect(0, 0, 640, 360)));
        FilePreviewComponent* preview = browser->getPreview();
        // The preview is only usable once makeView has given it a frame, so all four are checked
        // before anything is focused.
        if (!window || !view || !preview || !preview->getFrame()) {
            std::printf("no browser view or preview frame\n");
            status = 1;
        } else {
            window->addChild(view.get());
            gui.runPass();
            // From the top down: the root is expanded before the library node below it.
            browser->expandNode(browser->getTreeRoot());
            browser->expandNode(libraryNode);

            // A file, focused in the list of its folder.
            const Url kick = urlOf(library / "Drums" / "kick.wav", false);
            BrowserNode* drums =
                browser->findNodeForSearchResult(makeRef<Url>(urlOf(library / "Drums", true))->asUnknown());
            browser->setFocusNode(drums, true);
            // This node is not taken from the list. It is handed to the focus handler directly, as
            // if its row had been focused, and the reference keeps it alive while the preview is
            // printed.
            auto file = makeRef<FileNode>(&kick);
            browser->onFocusNodeChanged(file.get(), true);
            std::printf("focused the file kick.wav:\n");
            printPreview(*preview, {"fileName", "fileType", "fileSize", "dateModified"});

            // The folder with the name beyond ASCII, found by its location.
            const Url unicode = urlOf(library / "Überlagerungen · Ωmega", true);
            // The search takes the location as an object, hence the Url made for this call. A miss
            // sets the status, but the drawing still takes place.
            BrowserNode* found = browser->findNodeForSearchResult(makeRef<Url>(unicode)->asUnknown());
            std::printf("located \"%s\": %s\n", (library / "Überlagerungen · Ωmega").filename().c_str(),
                        found ? found->getTitle().toUTF8().c_str() : "not found");
            if (!found) status = 1;

            // A drive, focused in the tree: the innermost one that holds the tree, else the first. The top of
            // the file system is the list of volumes, not a drive.
            browser->expandNode(volumes);
            // Stays null when the list has no fitting volume; "(none)" is then printed.
            DirectoryNode* volume = nullptr;
            bool holds = false;
            // The list was expanded just before, so that its tree item has sub items to walk
            // through.
            if (ITreeItem* item = browser->getNodeTree().getTreeItem(volumes, true))
                for (std::int32_t i = 0; i < item->countSubItems(); i++) {
                    auto* node = unknown_cast<DirectoryNode>(item->getSubItem(i)->getNode());
                    // Skips items that are no directory nodes, have no location or are of another
                    // kind.
                    if (!node || !node->getFile() || volumeKind(*node->getFile()) != 2) continue;
                    const bool holdsTree = node->getFile()->contains(libraryUrl);
                    // With /media/stick, / and /tmp in this order and the tree below /tmp, the
                    // stick is taken first as a fallback, / replaces it because it holds the tree,
                    // and /tmp replaces / because / contains it. A volume that does not hold the
                    // tree never replaces one already chosen.
                    if (!volume || (holdsTree && (!holds || volume->getFile()->contains(*node->getFile())))) {
                        volume = node;
                        holds = holdsTree;
                    }
                }
            browser->setFocusNode(volume, true);
            std::printf("focused the volume %s:\n", volume ? volume->getTitle().toUTF8().c_str() : "(none)");
            printPreview(*preview, {"volumeLabel", "fullPath", "spaceFree", "totalSize"});

            // The first pass ran before the nodes were expanded and focused, so the whole window
            // is marked again and drawn once more for the picture.
            window->invalidate(Rect(0, 0, 640, 360));
            gui.runPass();
            NativeView* native = NativeView::from(window.get());
            std::error_code error;
            // The error code form does not throw; a folder that cannot be made is left for the
            // picture writing below to notice.
            fs::create_directories(screenshots, error);
            const std::string picture = screenshots + "/file-browser.png";
            const std::size_t colours =
                native && native->windowState()
                    ? test::writeWindowPictureColours(*backend, native->windowState()->id, picture)
                    : 0;
            // No native window or window state also counts as 0, the same as a picture that was
            // not written. One or two colours count as blank, and from three on the window is
            // taken as drawn.
            if (colours == 0) {
                std::printf("could not write %s\n", picture.c_str());
                status = 1;
            } else if (colours < 3) {
                std::printf("the picture is blank (%zu colours)\n", colours);
                status = 1;
            } else {
                std::printf("file browser drawn (%zu colours) into %s\n", colours, picture.c_str());
            }
            std::printf("the folder %s holds:\n", library.c_str());
            printTree(library);
        }
        // The view is released before the window that shows it, and both before the browser is
        // terminated.
        view = nullptr;
        window = nullptr;
        browser->terminate();
    }
    // Replaces the source set above with an empty one before the GUI is reset.
    setApplicationThemeSource({});
    ZorvGetFileTypeRegistry().unregisterFileType("wav");
    unregisterItemViews();
    unregisterStockControls();
    ZorvResetGUI();
    std::error_code error;
    // A folder that cannot be removed neither throws nor changes the exit status.
    fs::remove_all(root, error);
    return status;
}

} // namespace
} // namespace tz

// The first argument names the folder for the picture; without it, "screenshots" below the working
// directory is used. Further arguments are ignored.
int main(int argc, char** argv) { return tz::run(argc > 1 ? argv[1] : "screenshots"); }
