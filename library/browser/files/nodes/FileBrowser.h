// FileBrowser: the browser over volumes, folders and packages. Whoever sets it up adds the file nodes as its
// roots; the browser adds a preview of the focused node, follows created and removed files, offers drops
// its own rules refuse to the file drag handlers and takes folders dropped on its tabs. Showing a location
// in the platform's file manager, which the file nodes use on their own, is here too.
#pragma once

#include "foundation/objects/messages/NamedSubject.h"
#include "foundation/storage/url/Url.h"
#include "library/browser/core/Browser.h"
#include "library/browser/core/TabsDropTarget.h"
#include "platform/base/ObjectRef.h"

#include <cstdint>

namespace tz {

class FileNode;
class FilePreviewComponent;
class FileRenamer;
class ICommandHandler;
class IContextMenu;
class IObjectFilter;

/** Main thread only. The preview and the tabs drop target are child components. */
class FileBrowser : public Browser {
    DECLARE_CLASS(FileBrowser, Browser)
public:
    /** Accepts folders that exist; a drop opens a tab rooted at the folder's node. */
    class TabsDropTarget : public tz::TabsDropTarget {
    public:
        using tz::TabsDropTarget::TabsDropTarget;
        /** The first dragged object is a location of a folder that exists. */
        bool acceptsDrop(Browser* browser, IUnknown* data) override;
        /** The node that shows that location (find mode), or null. */
        BrowserNode* nodeForDrop(Browser* browser, IUnknown* data) override;
    };

    /** One search of the node tree for a location. */
    struct NodeLocator {
        enum Mode : std::uint8_t {
            kFind,    // stores the node and ends the walk
            kCreated, // refreshes the folder that shows the new file
            kRemoved  // removes the node of the removed location
        };
        NodeLocator(FileBrowser& browser, const Url& location, Mode mode);

        Mode mode;
        bool matchListItems;
        bool expand;
        FileBrowser& browser;
        Url location;
        bool found = false;
        BrowserNode* node = nullptr; // in find mode: the node found (not retained)
    };

    explicit FileBrowser(const String& name = String(), const String& title = String());
    /** Shares the filter and the preview; subscribes on its own. */
    FileBrowser(const FileBrowser& other);
    ~FileBrowser() override;

    Object* clone() const override { return new FileBrowser(*this); }

    /** "FileCreated" and "FileRemoved" on "Zorv.FileSystem"; else Browser's. */
    void notify(ISubject* subject, IMessage& message) override;
    /** "FileInfoFrame": the preview's frame; else Browser's. */
    IView* makeView(const char* name, const Variant& data, const Rect& bounds) override;

    /** The node that shows a location (a Url object), found with the tree expanded as needed. */
    BrowserNode* findNodeForSearchResult(IUnknown* result) override;
    /** Gives the preview the node's location (a "virtual" one of titles for nodes without a file). */
    void onFocusNodeChanged(BrowserNode* node, bool fromList) override;
    /** Browser's answer, else a file drag handler, else an export drag handler that begins. */
    bool canInsertData(BrowserNode* node, IUnknown* data, IUnknown* drag, IUnknown* view) override;
    /** A renamer of the browser's own for a file node, or null (the node makes its own). */
    virtual FileRenamer* createRenamer(BrowserNode* node);

    /** Walks the tree below node for the locator's location. */
    void locateNode(NodeLocator& locator, BrowserNode* node);
    /** The file node at node's path plus relativePath (UTF-8), or null. */
    FileNode* findByNodePath(NodeLocator& locator, BrowserNode* node, const char* relativePath);
    /** Refreshes a folder that shows the created location (the list's folder or an expanded one). */
    bool onFileCreatedAt(NodeLocator& locator, BrowserNode* node);

    FilePreviewComponent* getPreview() const { return preview; }
    IObjectFilter* getFilter() const { return filter.get(); }

    /** Shows a location on disk (a folder, or the folder of a file) in the platform's file manager through
        the system shell, which runs it without a shell command line; with checkOnly only whether it can,
        nothing shown. A location in a mounted package shows the package's file. False for a location that
        is no file on disk (nor in a mounted package; "local" locations are not resolved here) and for an
        empty path. */
    static bool showInShell(const Url& location, bool checkOnly);
    /** The "Browser" command that shows a node's location in the file manager. */
    static constexpr const char* kShowInShellCommand = "Show in Explorer/Finder";
    /** Adds the item of that command to menu, titled for the platform's file manager ("Shell" table), with
        handler as its invoker. */
    static tresult addShowInShellItem(IContextMenu& menu, ICommandHandler* handler);

private:
    void match(NodeLocator& locator, BrowserNode* node);

    ObjectRef<IObjectFilter> filter;
    FilePreviewComponent* preview = nullptr;       // a child, or the shared one of the browser cloned
    ObjectRef<FilePreviewComponent> sharedPreview; // a clone's reference to the preview it shares
    NamedSubscription fileSystemSink{"Zorv.FileSystem", this};
};

} // namespace tz
