// file_nodes_demo: a browser over a temporary folder tree of file nodes; two files are dropped onto a
// sub-folder (a copy through the file drag handler), one is deleted to the trash (pointed into the temporary
// folder) and a package is extracted beside itself. The window is drawn headless into
// <folder>/file-nodes.png, which must not come out blank; the folder tree is printed afterwards.
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/actions/Action.h"
#include "framework/controls/itemviews/ItemViews.h"
#include "library/browser/core/Browser.h"
#include "library/browser/core/BrowserModels.h"
#include "library/browser/core/NodeRemover.h"
#include "library/browser/files/nodes/FileDragHandlers.h"
#include "library/browser/files/nodes/FileNode.h"
#include "library/browser/files/nodes/PackageNodes.h"
#include "platform/base/Counted.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/services/HeadlessUI.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/NativeView.h"
#include "platform/gui/views/View.h"
#include "platform/gui/views/testing/WindowPictures.h"
#include "platform/system/packages/Package.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/system/threads/SignalHandler.h"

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

/** Shows nothing: the demo has no screen for a progress window. */
class QuietIndicator : public Implements<Object, IProgressIndicator> {
public:
    void setTitle(const String&) override {}
    void setText(const String&) override {}
    void setProgress(const ProgressValue&) override {}
    void setOptions(std::uint32_t) override {}
    void beginProgress() override {}
    void endProgress() override {}
};

/** A drag that copies. */
class CopyDrag final : public Counted<IDragSession> {
public:
    std::int32_t getDeviceKind() const override { return kMouseDevice; }
    IUnknown* getItems() const override { return nullptr; }
    // The answer is fixed and setResult discards its argument, so the handler sees a copy at each
    // ask, whatever it tries to store.
    std::int32_t getResult() const override { return kDropCopy; }
    void setResult(std::int32_t) override {}
    IUnknown* getSource() const override { return nullptr; }
    IDragHandler* getDragHandler() const override { return nullptr; }
    IDragHandler* getTargetHandler() const override { return targetHandler.get(); }
    void setTargetHandler(IDragHandler* handler) override { targetHandler.assign(handler); }
    ObjectRef<IDragHandler> targetHandler;
};

// A fixed list of dragged objects, filled by hand before the drag starts. The vector holds the
// references and getItem lends out a plain pointer, so the list must outlive the use of what it
// returned.
class Items final : public Counted<IDragItems> {
public:
    std::int32_t countItems() const override { return static_cast<std::int32_t>(items.size()); }
    // The index is not checked: it must lie between 0 and countItems() - 1.
    IUnknown* getItem(std::int32_t index) const override {
        return items[static_cast<std::size_t>(index)].get();
    }
    std::vector<ObjectRef<IUnknown>> items;
};

// The caller says whether the path is a folder; the disk is not asked, so the flag must match what
// is or will be there.
Url urlOf(const fs::path& path, bool folder) {
    Url url;
    url.fromPosixPath(path.string().c_str(), folder ? IUrl::kFolder : IUrl::kFile);
    return url;
}

/** The user confirms the next task list. */
void confirmNext() {
    TZ_ASSERT_MAIN_THREAD();
    // The reply is queued ahead of time. It has to be added right before the action that opens the
    // dialog, as the drop and the deletion below do.
    ZorvGetHeadlessUI().addReply({"dialog", "Zorv/TaskListDialog", -1, 0, ""});
}

void printTree(const fs::path& root) {
    std::vector<std::string> lines;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        lines.push_back(fs::relative(entry.path(), root).string() + (entry.is_directory() ? "/" : ""));
    // Directory iteration has no defined order, so the lines are sorted to print the same tree on
    // each run.
    std::sort(lines.begin(), lines.end());
    for (const std::string& line : lines)
        std::printf("  %s\n", line.c_str());
}

int run(const std::string& screenshots) {
    // mkdtemp writes the unique name over the X characters in place, which is why this is a
    // writable array and not a pointer to a literal.
    char pattern[] = "/tmp/file-nodes-demo-XXXXXX";
    if (!::mkdtemp(pattern)) return 1;
    const fs::path root(pattern);
    const fs::path library = root / "Library";
    fs::create_directories(library / "Drums");
    fs::create_directories(library / "Keys");
    fs::create_directories(root / "data");
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1); // the trash lies in the demo's folder
    // Each stream is a temporary that closes at the end of its statement, so the contents are on
    // disk before anything reads the folder.
    std::ofstream(library / "Drums" / "kick.wav") << "kick";
    std::ofstream(library / "Drums" / "snare.wav") << "snare";
    std::ofstream(library / "Drums" / "old take.wav") << "old";
    std::ofstream(library / ".hidden") << "not listed";
    {
        ObjectRef<IPackage> package =
            adoptRef(ZorvCreatePackage((library / "Kit.zip").c_str(), IPackage::kZipFormat));
        // Both entries lie under "Kit/" inside the archive, which decides the path tested at the
        // end. Their content is just the first four bytes of their own name, "Kit/".
        for (const char* item : {"Kit/readme.txt", "Kit/sounds/tom.wav"})
            if (ObjectRef<IStream> stream = adoptRef(package->openItem(item, IFileSystem::kModeCreate)))
                (void)stream->write(item, 4);
        // The archive has to be written out here, since the package is released at the end of this
        // block and Kit.zip is opened again by URL later.
        if (!package->writePackage()) return 1;
    }

    // The backend is shared with the GUI and also kept here, because the finished picture is read
    // back from it. It must be set before startup.
    auto backend = std::make_shared<HeadlessBackend>();
    IGUI& gui = ZorvGetGUI();
    gui.setBackend(backend);
    gui.startup(nullptr);
    ZorvSetMessageFactory([](const char* id) -> IMessage* { return new Message(MutableCString(id)); });
    registerItemViews();
    // The cast goes through IProgressIndicator first to name one base for the IUnknown pointer;
    // the indicator also derives from Object.
    ZorvGetPlugInManager().registerFactory(kProgressIndicatorClass, [] {
        return static_cast<IUnknown*>(static_cast<IProgressIndicator*>(new QuietIndicator));
    });

    // Stays 0 unless a check below fails, and becomes the exit code. The objects of the next block
    // are released before the factories are unregistered and the GUI is reset.
    int status = 0;
    {
        auto browser = makeRef<Browser>(String("Files"), String("Files"));
        const Url libraryUrl = urlOf(library, true);
        // Handed to the browser as a plain pointer and used again for the last refresh, so the
        // node must stay in the tree until then.
        auto* libraryNode = new DirectoryNode(&libraryUrl);
        browser->addToRoot(libraryNode);
        ObjectRef<IView> window = adoptRef(gui.createWindow(Rect::fromSize(0, 0, 640, 360), 1.0f));
        ObjectRef<IView> view = adoptRef(browser->makeView("Browser", Variant(), Rect(0, 0, 640, 360)));
        if (!window || !view) {
            std::printf("no browser view\n");
            status = 1;
        } else {
            window->addChild(view.get());
            gui.runPass();
            // The root is opened first, then the library node beneath it.
            browser->expandNode(browser->getTreeRoot());
            browser->expandNode(libraryNode);

            // Two files dropped onto "Keys": a copy.
            auto items = makeRef<Items>();
            // The dragged items are file URLs passed as plain objects, one for each file name.
            for (const char* name : {"kick.wav", "snare.wav"})
                items->items.emplace_back(makeRef<Url>(urlOf(library / "Drums" / name, false))->asUnknown());
            const Url keysUrl = urlOf(library / "Keys", true);
            // The target is a separate node built from the URL, not the one the tree may hold for
            // the same folder.
            auto keys = makeRef<DirectoryNode>(&keysUrl);
            auto drag = makeRef<FileDraghandler>(view.get(), browser.get());
            auto session = makeRef<CopyDrag>();
            DragEvent event;
            event.session = session.get();
            // Queued before the drop, because the drop call itself has to find the answer waiting.
            confirmNext();
            // The three calls depend on each other in this order. If prepare or setTargetNode
            // refuses, drop is not called and the result counts as failed.
            const bool dropped = drag->prepare(items.get(), session.get()) &&
                                 drag->setTargetNode(keys.get()) && drag->drop(event);
            std::printf("dropped 2 files onto Keys: %s\n", dropped ? "copied" : "failed");

            // One file deleted to the trash.
            const Url oldTake = urlOf(library / "Drums" / "old take.wav", false);
            auto take = makeRef<FileNode>(&oldTake);
            auto remover = makeRef<NodeRemover>(*browser);
            remover->addNode(take.get());
            confirmNext();
            // The printed outcome comes from looking at the disk afterwards, not from this call.
            remover->perform(false);
            std::printf("deleted \"old take.wav\": %s\n",
                        fs::exists(library / "Drums" / "old take.wav") ? "still there" : "in the trash");

            // The package extracted beside itself.
            auto package = makeRef<PackageNode>();
            const Url kit = urlOf(library / "Kit.zip", false);
            package->setFile(&kit);
            package->setFlags(package->getFlags() | FileNode::kCanExtract);
            // The kCanExtract flag is added to the node's existing flags before this call, so the
            // others stay set.
            std::printf("extracted Kit.zip: %s\n", package->extract(false) ? "done" : "failed");

            // The disk has changed since the node was first expanded, so its children are read
            // again before the picture is taken.
            browser->refreshNode(libraryNode, true);
            browser->expandNode(libraryNode);
            browser->setFocusNode(libraryNode, true);
            // The whole window is marked dirty, so the next pass paints all of it and not just the
            // changed rows.
            window->invalidate(Rect(0, 0, 640, 360));
            gui.runPass();

            NativeView* native = NativeView::from(window.get());
            std::error_code error;
            // With an error code this does not throw. A folder that could not be made shows up
            // below as a picture that could not be written.
            fs::create_directories(screenshots, error);
            const std::string file = screenshots + "/file-nodes.png";
            // The colour count doubles as the result: 0 means no native window or no file written,
            // 1 or 2 mean a blank picture, and 3 or more count as drawn.
            const std::size_t colours =
                native && native->windowState()
                    ? test::writeWindowPictureColours(*backend, native->windowState()->id, file)
                    : 0;
            if (colours == 0) {
                std::printf("could not write %s\n", file.c_str());
                status = 1;
            } else if (colours < 3) {
                std::printf("the picture is blank (%zu colours)\n", colours);
                status = 1;
            } else {
                std::printf("file nodes drawn (%zu colours) into %s\n", colours, file.c_str());
            }
            std::printf("the folder %s now holds:\n", library.c_str());
            printTree(library);
            // Entries named "Kit/..." unpacked into a folder Kit beside the archive give Kit/Kit,
            // so that path proves the extraction.
            if (!dropped || !fs::exists(library / "Keys" / "kick.wav") ||
                !fs::exists(library / "Kit" / "Kit"))
                status = 1;
        }
        // The view goes before the window that showed it, and both before the browser is
        // terminated.
        view = nullptr;
        window = nullptr;
        browser->terminate();
    }
    ZorvGetPlugInManager().unregisterFactory(kProgressIndicatorClass);
    unregisterItemViews();
    ZorvResetGUI();
    std::error_code error;
    // A failed clean-up neither throws nor changes the status.
    fs::remove_all(root, error);
    return status;
}

} // namespace
} // namespace tz

// The optional first argument is the picture folder; without it, "screenshots" under the working
// directory is used.
int main(int argc, char** argv) { return tz::run(argc > 1 ? argv[1] : "screenshots"); }
