/*
 * Finds the tree node that shows a file location and uses this one search for dropped folders,
 * search results, and created and removed files. A NodeLocator carries the location, the mode and
 * the result: locateNode walks down from the current root, findByNodePath turns the location into
 * a node path, and match carries out what the mode asks. Focus changes go the other way, from a
 * node to a location for the preview. A cloned browser shares filter and preview but needs its own
 * drop target and subscription. Showing a location in the platform's file manager is static and
 * needs no browser.
 */
#include "library/browser/files/nodes/FileBrowser.h"

#include "foundation/objects/messages/Message.h"
#include "foundation/objects/text/TranslatedString.h"
#include "foundation/storage/files/File.h"
#include "framework/application/presentation/PlugInClass.h"
#include "framework/controls/itemviews/TreeObject.h"
#include "library/browser/core/BrowserModels.h"
#include "library/browser/files/VolumeInfo.h"
#include "library/browser/files/info/FilePreview.h"
#include "library/browser/files/nodes/FileDragHandlers.h"
#include "library/browser/files/nodes/FileNode.h"
#include "library/browser/files/nodes/PackageNodes.h"
#include "library/browser/sorting/Renamer.h"
#include "platform/gui/services/Desktop.h"
#include "platform/gui/views/DragDrop.h"
#include "platform/system/packages/Package.h"
#include "platform/system/packages/PackageHandler.h"
#include "platform/system/threads/MainThread.h"
#include "platform/uibase/Menus.h"

#include <cstring>
#include <string>
#include <vector>

namespace tz {
namespace {

BEGIN_TRANSLATIONS("Shell");
TranslatedString showInShellTitle("Show in File Manager");
END_TRANSLATIONS;

/** The first object of dragged data: the first of its items, or the data itself. */
IUnknown* firstDraggedObject(IUnknown* data) {
    // Dragged data can be a list of items or a single object. An empty list gives null, not the
    // list itself, so the callers find no location in it.
    if (auto items = adoptRef(tz::queryInterface<IDragItems>(data)))
        return items->countItems() > 0 ? items->getItem(0) : nullptr;
    return data;
}

/** The children of a folder node, held for a walk that may remove some of them. */
std::vector<ObjectRef<BrowserNode>> childrenOf(BrowserNode* node) {
    std::vector<ObjectRef<BrowserNode>> out;
    ObjectList list;
    // The list releases its items when it goes out of scope, so the vector takes its own
    // references before that. A node that is no folder gives an empty vector.
    list.setOwnsItems(true);
    if (node->canCast(FolderNode::typeInfo)) node->getSubNodes(list, kSubAll);
    for (Object* child : list)
        out.emplace_back(static_cast<BrowserNode*>(child));
    return out;
}

} // namespace

DEFINE_CLASS(FileBrowser, Browser, "FileBrowser");

// ---- TabsDropTarget --------------------------------------------------------------------------------------

bool FileBrowser::TabsDropTarget::acceptsDrop(Browser*, IUnknown* data) {
    auto* location = unknown_cast<Url>(firstDraggedObject(data));
    // The type is checked first, so the disk is asked only about locations that claim to be
    // folders.
    return location && location->getType() == IUrl::kFolder && File(*location).exists();
}

BrowserNode* FileBrowser::TabsDropTarget::nodeForDrop(Browser* browser, IUnknown* data) {
    auto* fileBrowser = unknown_cast<FileBrowser>(browser ? browser->asUnknown() : nullptr);
    auto* location = unknown_cast<Url>(firstDraggedObject(data));
    if (!fileBrowser || !location) return nullptr;
    // Find mode expands the tree on the way, so a folder not yet shown can be reached. The result
    // stays null when the walk finds nothing.
    NodeLocator locator(*fileBrowser, *location, NodeLocator::kFind);
    fileBrowser->locateNode(locator, fileBrowser->getNodeTree().getCurrentRoot());
    return locator.node;
}

// ---- FileBrowser -----------------------------------------------------------------------------------------

FileBrowser::NodeLocator::NodeLocator(FileBrowser& browser, const Url& location, Mode mode)
    : mode(mode), matchListItems(mode != kRemoved), expand(mode == kFind), browser(browser),
      location(location) {}

FileBrowser::FileBrowser(const String& name, const String& title) : Browser(name, title) {
    TZ_ASSERT_MAIN_THREAD();
    filter = adoptRef(static_cast<IObjectFilter*>(new SimpleFilterObject));
    formName.assign("Zorv/FileBrowser");
    preview = new FilePreviewComponent(String("Preview"));
    addChild(preview); // takes over the first reference
    fileSystemSink.subscribe();
    addChild(new TabsDropTarget(this));
    getSearchLink().createSearch();
}

// The raw preview pointer is not backed by a child here, as it is in the browser first
// constructed. sharedPreview keeps the component alive even if that browser goes first.
FileBrowser::FileBrowser(const FileBrowser& other)
    : Browser(other), filter(other.filter), preview(other.preview), sharedPreview(other.preview) {
    // Component's copy cloned the children: the preview is shared instead, and the tabs drop target must
    // point at this browser.
    for (const char* name : {"Preview", "TabsDropTarget"})
        if (Component* copied = findChildComponent(String(name))) {
            removeChild(copied);
            copied->release();
        }
    addChild(new TabsDropTarget(this));
    // The subscription refers to one browser, so a copy must subscribe for itself.
    fileSystemSink.subscribe();
}

// Unsubscribes before the members are destroyed, so that no file message reaches a browser that is
// partly gone.
FileBrowser::~FileBrowser() { fileSystemSink.unsubscribe(); }

void FileBrowser::notify(ISubject* subject, IMessage& message) {
    const char* id = message.getID().str();
    const bool created = std::strcmp(id, "FileCreated") == 0;
    if (created || std::strcmp(id, "FileRemoved") == 0) {
        auto* location =
            message.getArgCount() > 0 ? unknown_cast<Url>(message.getArg(0).asUnknown()) : nullptr;
        // A file message without a Url as its first argument ends here and is not passed on to
        // Browser.
        if (!location) return;
        const ObjectRef<Url> held(location); // a removal below may release the sender's last holder
        NodeLocator locator(*this, *held, created ? NodeLocator::kCreated : NodeLocator::kRemoved);
        locateNode(locator, getNodeTree().getCurrentRoot());
        return;
    }
    Browser::notify(subject, message);
}

IView* FileBrowser::makeView(const char* name, const Variant& data, const Rect& bounds) {
    if (name && std::strcmp(name, "FileInfoFrame") == 0)
        return preview ? preview->makeView(name, data, bounds) : nullptr;
    return Browser::makeView(name, data, bounds);
}

BrowserNode* FileBrowser::findNodeForSearchResult(IUnknown* result) {
    auto* location = unknown_cast<Url>(result);
    if (!location) return nullptr;
    // The node is returned without a reference of its own, so a caller that keeps it must retain
    // it.
    NodeLocator locator(*this, *location, NodeLocator::kFind);
    locateNode(locator, getNodeTree().getCurrentRoot());
    return locator.node;
}

void FileBrowser::onFocusNodeChanged(BrowserNode* node, bool fromList) {
    TZ_ASSERT_MAIN_THREAD();
    Url location;
    IImage* icon = nullptr;
    String title;
    if (node) {
        icon = node->getIcon();
        title = node->getTitle();
        if (auto fileNode = adoptRef(tz::queryInterface<IFileNode>(node->asUnknown()))) {
            location.assign(fileNode->getPath());
            const std::int32_t kind = volumeKind(location);
            // Clearing the location sends these two lists into the branch below, which treats them
            // like nodes without a file.
            if (kind == 0 || kind == 1) location = Url(); // the lists of volumes and packages
        }
        if (location.getProtocol().isEmpty() && location.getHostName().isEmpty() &&
            location.getPath().isEmpty()) {
            // A node without a file: the titles of it and its ancestors below the topmost node.
            String path;
            // Walks upwards and puts each title in front. With Top > Sounds > Drums and Drums
            // focused, the path grows from "Drums" to "Sounds/Drums"; Top has no parent and is
            // left out. Empty titles are skipped so that no doubled slash appears.
            for (BrowserNode* at = node; at && at->getParent(); at = at->getParent()) {
                const String part = at->getTitle();
                if (part.isEmpty()) continue;
                path = path.isEmpty() ? part : String(part).append(String("/")).append(path);
            }
            location = Url();
            location.setProtocol(String("virtual"));
            location.descend(path, IUrl::kFolder);
        }
    }
    // An unchanged location is not set again, so a new icon or title alone does not reach the
    // preview. With no node the location is empty, which clears a preview that showed something.
    if (preview && !location.isEqual(preview->getLocation())) preview->setFile(location, icon, title);
    Browser::onFocusNodeChanged(node, fromList);
}

bool FileBrowser::canInsertData(BrowserNode* node, IUnknown* data, IUnknown* drag, IUnknown* view) {
    // The browser's own rules come first; the file drag handlers see only what those refuse.
    if (Browser::canInsertData(node, data, drag, view)) return true;
    return beginFileDrag(data, drag, view, this);
}

FileRenamer* FileBrowser::createRenamer(BrowserNode*) { return nullptr; }

void FileBrowser::locateNode(NodeLocator& locator, BrowserNode* node) {
    // Only find mode sets found. In the other modes the walk continues through all volumes and
    // children, so a location shown in several places is handled in each.
    if (!node || locator.found) return;
    if (node->canCast(VolumeListNode::typeInfo)) {
        // Volume nodes are named by their labels, not their paths: the walk goes through each volume, whose
        // folder then finds the location by its own (UTF-8) path. Without expand only what shows is searched.
        ITreeItem* item = getNodeTree().getTreeItem(node, locator.expand);
        if (!item) return;
        // Expanded before the sub-items are counted, because the walk below sees only volumes that
        // have an item by then.
        if (locator.expand) item->setExpanded(true);
        // References are collected before any volume is searched, since a search in removed mode
        // may take nodes out of the tree.
        std::vector<ObjectRef<BrowserNode>> volumes;
        for (std::int32_t i = 0; i < item->countSubItems(); i++)
            if (ITreeItem* sub = item->getSubItem(i))
                if (auto* volume = unknown_cast<BrowserNode>(sub->getNode())) volumes.emplace_back(volume);
        for (const ObjectRef<BrowserNode>& volume : volumes) {
            locateNode(locator, volume.get());
            if (locator.found) return;
        }
        return;
    }
    // Checked before the general folder case: a directory looks the location up by its path
    // instead of visiting its children one by one.
    if (node->canCast(DirectoryNode::typeInfo)) {
        Url* folder = static_cast<DirectoryNode*>(node)->getFile();
        if (!folder) return;
        if (folder->contains(locator.location)) {
            Url relative(locator.location);
            // For the folder "/music/" and the location "/music/loops/", the relative path is
            // "loops/", possibly with "./" in front. Both the prefix and the trailing slash are
            // removed, because node paths are plain names joined by "/".
            relative.makeRelative(*folder);
            std::string path = relative.getPath().toUTF8();
            if (path.rfind("./", 0) == 0) path.erase(0, 2);
            // When only the location has a host name, the host becomes the first step of the path:
            // host "kit" and path "a/b.wav" give "kit/a/b.wav".
            if (!locator.location.getHostName().isEmpty() && folder->getHostName().isEmpty())
                path = locator.location.getHostName().toUTF8() + "/" + path;
            while (!path.empty() && path.back() == '/')
                path.pop_back();
            if (FileNode* found = findByNodePath(locator, node, path.c_str())) match(locator, found);
        } else if (folder->isEqual(locator.location)) {
            // The location is this directory itself. Find mode returns it, removed mode takes it
            // out, and created mode does nothing, as onFileCreatedAt turns down an equal location.
            match(locator, node);
        }
        return;
    }
    if (node->canCast(FolderNode::typeInfo))
        for (const ObjectRef<BrowserNode>& child : childrenOf(node)) {
            locateNode(locator, child.get());
            if (locator.found) return;
        }
}

FileNode* FileBrowser::findByNodePath(NodeLocator& locator, BrowserNode* node, const char* relativePath) {
    TZ_ASSERT_MAIN_THREAD();
    MutableCString path;
    if (!getNodeTree().makeNodePath(path, node)) return nullptr;
    const bool relative = relativePath && *relativePath;
    // Copied before the relative path is appended, because the fallback below starts again from
    // the node's own path.
    MutableCString parent(path);
    if (relative) {
        path.append("/");
        path.append(relativePath);
    }
    // The mode sets both flags: find expands and matches list items, created only matches list
    // items, and removed does neither. Removed mode therefore also skips the fallback below.
    BrowserNode* found = getNodeTree().findNodeByPath(path.str(), locator.expand, locator.matchListItems);
    if (!found && relative && locator.matchListItems) {
        // Files and unlisted folders have no tree item: their folder stands in. A created item is listed
        // by refreshing that folder; an item sought is found among the list's items when the list shows it.
        const std::string full(relativePath);
        const std::size_t slash = full.rfind('/');
        // "loops/drums/a.wav" is split into the folder "loops/drums" and the name "a.wav". Without
        // a slash, the starting node itself is the folder.
        if (slash != std::string::npos) {
            parent.append("/");
            parent.append(full.substr(0, slash).c_str());
        }
        BrowserNode* folder = getNodeTree().findNodeByPath(parent.str(), locator.expand, false);
        const std::string name = slash == std::string::npos ? full : full.substr(slash + 1);
        if (folder && locator.mode == NodeLocator::kCreated) {
            // The result is the folder, not the new file. match passes it to onFileCreatedAt,
            // which refreshes it.
            found = folder;
        } else if (BrowserListModel* list = getViews().getListModel();
                   folder && list && list->getCurrentFolder() == folder) {
            // Searched only when the list shows this very folder, since an equal name in another
            // folder would be a different file. If several items match, the last one counts.
            for (Object* listed : list->getItems())
                if (nodeNameMatches(name.c_str(), listed)) found = static_cast<BrowserNode*>(listed);
        }
    }
    // A path can also lead to a node that is no file node; that counts as not found.
    return found && found->canCast(FileNode::typeInfo) ? static_cast<FileNode*>(found) : nullptr;
}

void FileBrowser::match(NodeLocator& locator, BrowserNode* node) {
    switch (locator.mode) {
    case NodeLocator::kFind:
        locator.node = node;
        locator.found = true;
        break;
    case NodeLocator::kCreated:
        // found stays false here, so that the walk goes on to other places that show the same
        // folder.
        onFileCreatedAt(locator, node);
        break;
    case NodeLocator::kRemoved:
        // Only the node of exactly that location goes.
        if (auto* file = unknown_cast<FileNode>(node->asUnknown()))
            if (file->getFile() && file->getFile()->isEqual(locator.location)) getNodeTree().removeNode(node);
        break;
    }
}

bool FileBrowser::onFileCreatedAt(NodeLocator& locator, BrowserNode* node) {
    TZ_ASSERT_MAIN_THREAD();
    if (!node || !node->canCast(DirectoryNode::typeInfo)) return false;
    Url* folder = static_cast<DirectoryNode*>(node)->getFile();
    // The created location is this folder, so there is nothing new to list inside it.
    if (folder && folder->isEqual(locator.location)) return false;
    BrowserListModel* list = getViews().getListModel();
    const bool listed = list && list->getCurrentFolder() == node;
    // Passing false avoids creating a tree item just to ask about its state; a node without one
    // counts as collapsed.
    ITreeItem* item = getNodeTree().getTreeItem(node, false);
    const bool expanded = item && (item->getState() & ITreeItem::kExpanded);
    // A folder that is neither listed nor expanded shows no children, so it is left alone.
    if (!listed && !expanded) return false;
    getNodeTree().refreshNode(node, true);
    return true;
}

tresult FileBrowser::addShowInShellItem(IContextMenu& menu, ICommandHandler* handler) {
    // Only the title is translated. The category and the command name stay fixed, so the handler
    // can recognise the command in any language.
    return menu.addCommandItem(showInShellTitle.get().toUTF8().c_str(), "Browser", kShowInShellCommand,
                               handler);
}

bool FileBrowser::showInShell(const Url& location, bool checkOnly) {
    std::string path;
    if (location.getProtocol().equals(String(Url::kPackageProtocol))) {
        // A location in a mounted package is shown as the package's own file.
        const std::string host = location.getHostName().toUTF8();
        // An empty host names no package and is not looked up. An unknown package leaves the path
        // empty, which returns false below.
        ObjectRef<IPackage> package =
            host.empty() ? nullptr : ZorvGetPackageHandler().findPackage(host.c_str());
        // The location may be null, and a std::string must not be assigned a null pointer.
        if (package && package->getLocation()) path = package->getLocation();
    } else if (!location.isNativePath() || !toFilePath(location, path)) {
        return false;
    }
    if (path.empty()) return false;
    // With checkOnly the same call just reports whether it could show the path, so a menu can ask
    // first without opening anything.
    return ZorvGetSystemShell().showInFileManager(path.c_str(), checkOnly ? ISystemShell::kCheckOnly : 0);
}

} // namespace tz
