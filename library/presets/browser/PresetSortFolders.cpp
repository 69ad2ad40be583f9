/*
 * Sorts preset nodes into folders and carries out what the user does with those folders: making,
 * renaming, deleting, showing and dropping into them. The folder nodes hold no folder list of
 * their own; each change climbs to the nearest preset container, takes the class meta info from it
 * and asks the preset manager to act on that class. Without a container, meta info or manager,
 * folder changes are refused. After a move or a new folder, the result is looked up by its path
 * below the container and selected.
 */
#include "library/presets/browser/PresetSortFolders.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/collections/Container.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/text/TranslatedString.h"
#include "foundation/storage/files/IPreset.h"
#include "library/browser/core/Browser.h"
#include "library/browser/core/NodeRemover.h"
#include "library/browser/files/nodes/FileBrowser.h"
#include "library/presets/browser/PresetContainerNode.h"
#include "library/presets/browser/PresetFavoritesNodes.h"
#include "library/presets/browser/PresetNode.h"
#include "library/presets/manager/PresetManager.h"
#include "library/presets/model/Preset.h"
#include "library/presets/model/PresetFile.h"
#include "library/presets/registry/PresetFileRegistry.h"
#include "library/presets/registry/PresetSystem.h"
#include "platform/gui/services/Desktop.h"
#include "platform/uibase/Menus.h"

#include <cstring>
#include <string>

namespace tz {

DEFINE_CLASS_ABSTRACT(PresetNodeSorter, NodeSorter, "PresetNodeSorter");
DEFINE_CLASS_ABSTRACT(PresetSortFolderNode, CustomSortFolderNode, "PresetSortFolderNode");

namespace {

TranslatedString folderExistsText("FileRenamer", "A folder with this name already exists.");

bool defaultShowFolder(const char* path) {
    // An argument vector to the file manager: a folder name is never read by a shell.
    return ZorvGetSystemShell().showInFileManager(path, 0);
}

/** The node at path below containerNode, revealed and selected in its browser; null when not found. */
BrowserNode* revealBelow(BrowserNode* containerNode, const String& path) {
    Browser* browser = containerNode ? containerNode->getBrowser() : nullptr;
    if (!browser) return nullptr;
    MutableCString nodePath;
    browser->makeNodePath(nodePath, containerNode);
    if (!path.isEmpty()) {
        // The separator is added only when path lacks one: "Bass/Deep" gets a slash in front,
        // while "/Deep", which a move to the top level produces, is appended as it is.
        if (!path.startsWith(String("/"))) nodePath.append("/");
        nodePath.appendString(path, kEncodingUTF8);
    }
    BrowserNode* node = browser->findNodeByPath(nodePath.str(), true, true);
    if (!node) return nullptr;
    if (browser->isListMode())
        browser->selectNodeInList(node);
    else
        browser->setFocusNode(node, true);
    return node;
}

} // namespace

bool (*PresetSortFolderNode::showFolder)(const char* path) = &defaultShowFolder;

// ---- sorter ----------------------------------------------------------------------------------------------

bool PresetNodeSorter::getSortPath(String& path, BrowserNode& node) const {
    // False means the node is not sorted at all. True with path left untouched, as for a node
    // without a preset, still counts as sorted.
    if (!node.canCast(PresetNode::typeInfo)) return false;
    IPreset* preset = static_cast<PresetNode&>(node).getPreset();
    if (!preset) return true;
    path = getPresetSubFolder(*preset);
    if (path.isEmpty()) {
        Url location;
        if (preset->getUrl(location)) path = presetFileRegistryInstance().getLocationTitle(location);
    }
    return true;
}

// ---- container lookup, moves and new folders
// ---------------------------------------------------------------

IPresetContainer* findPresetContainer(BrowserNode* node, BrowserNode** containerNode) {
    // The search starts at node itself, so a container finds itself. The reference from
    // queryInterface is dropped at the end of each pass; the returned pointer is valid only while
    // its node lives.
    for (BrowserNode* up = node; up; up = up->getParent()) {
        auto container = adoptRef(tz::queryInterface<IPresetContainer>(up->asUnknown()));
        if (container) {
            if (containerNode) *containerNode = up;
            return container.get(); // the node itself keeps it
        }
    }
    if (containerNode) *containerNode = nullptr;
    return nullptr;
}

std::vector<IUnknown*> droppedObjects(IUnknown* data) {
    std::vector<IUnknown*> objects;
    if (!data) return objects;
    // A container is unpacked one level, skipping null items; anything else counts as a single
    // object. The pointers are borrowed, so data has to outlive the vector.
    if (auto* list = unknown_cast<Container>(data)) {
        for (Object* item : *list)
            if (item) objects.push_back(item->asUnknown());
    } else {
        objects.push_back(data);
    }
    return objects;
}

// Objects are handled one by one: a preset moves by itself, a sort folder by its old and new path,
// anything else is passed over. A failed move does not stop the rest, and the answer is true even
// when nothing moved.
bool moveIntoSortFolder(const std::vector<IUnknown*>& objects, const String& target,
                        BrowserNode* containerNode) {
    IPresetManager* manager = presetManagerInstance();
    IPresetContainer* container = findPresetContainer(containerNode);
    IAttributes* metaInfo = container ? container->getClassMetaInfo() : nullptr;
    String reveal;
    bool folderMoved = false;
    Browser::ExpansionKeeper keeper;
    for (IUnknown* object : objects) {
        if (ObjectRef<IPreset> preset = adoptRef(tz::queryInterface<IPreset>(object))) {
            if (manager) (void)manager->movePresetToSubFolder(*preset, target);
            if (reveal.isEmpty()) {
                // Only the first preset sets the path to reveal: target "Bass" and preset "Deep"
                // give "Bass/Deep". If the move failed and no such node exists, revealBelow finds
                // nothing and the selection stays.
                reveal = target;
                reveal.append(String("/"));
                reveal.append(preset->getPresetName());
            }
            continue;
        }
        auto* folder = unknown_cast<PresetSortFolderNode>(object);
        if (!folder) continue;
        String oldPath, newPath;
        if (!folder->movedFolderPath(oldPath, newPath, target)) continue;
        BrowserNode* folderContainer = nullptr;
        // The class comes from the folder's own container, not from the one dropped on, because
        // oldPath is a path in that class's folder list.
        IPresetContainer* owner = findPresetContainer(folder, &folderContainer);
        IAttributes* folderMeta = owner ? owner->getClassMetaInfo() : nullptr;
        if (!folderMeta || !manager) continue;
        // The expansion is saved before the manager is asked to move the first folder, while the
        // node is still in its old place; it is put back on the revealed node after the loop.
        if (!folderMoved) {
            if (Browser* browser = folder->getBrowser()) keeper.save(*browser, folder);
            if (reveal.isEmpty()) reveal = newPath;
        }
        folderMoved = true;
        (void)manager->moveSubFolder(*folderMeta, oldPath, newPath);
    }
    (void)metaInfo;
    if (!reveal.isEmpty() && containerNode) {
        BrowserNode* node = revealBelow(containerNode, reveal);
        if (folderMoved && node)
            if (Browser* browser = containerNode->getBrowser()) keeper.restore(*browser, node);
    }
    return true;
}

void askNewSortFolder(String& path, BrowserNode* containerNode, BrowserNode* invoker) {
    // Cleared first, so that each early return, including a cancelled dialog, leaves the caller an
    // empty path.
    path.clear();
    IPresetContainer* container = findPresetContainer(containerNode);
    IAttributes* metaInfo = container ? container->getClassMetaInfo() : nullptr;
    IPresetManager* manager = presetManagerInstance();
    if (!metaInfo || !manager) return;
    String made;
    if (!CustomSortFolderNode::askNewFolderPath(made, invoker, PresetSortFolderNode::typeInfo)) return;
    manager->addSubFolder(*metaInfo, made);
    (void)revealBelow(containerNode, made);
    path = made;
}

// Direct children are tried before sub folders, since a file here names the folder without further
// climbing. Only the first file counts: if its location cannot ascend, the search ends with false.
bool findFolderLocation(const FolderNode& folder, Url& location) {
    for (Object* child : folder.getChildren().getItems())
        if (child->canCast(FileNode::typeInfo))
            if (const Url* file = static_cast<FileNode*>(child)->getFile()) {
                location = *file;
                // The parameters belong to the preset file and would otherwise stay on the
                // folder's location.
                location.getParameters().removeAll();
                return location.ascend();
            }
    for (Object* child : folder.getChildren().getItems())
        if (child->canCast(PresetSortFolderNode::typeInfo)) {
            Url below;
            // Each level of recursion climbs one folder. With a file in ".../Bass/Deep", the call
            // for Deep yields ".../Bass/Deep" and the call for Bass ascends to ".../Bass".
            if (findFolderLocation(*static_cast<FolderNode*>(child), below) && below.ascend()) {
                location = below;
                return true;
            }
        }
    return false;
}

// ---- PresetSortFolderNode
// ------------------------------------------------------------------------------------

std::int32_t PresetSortFolderNode::compare(const Object& other) const {
    if (&other == this) return 0;
    if (other.canCast(PresetFavoritesNode::typeInfo)) return 2147483647;
    // The preset node's own ordering decides, with the sign turned round, so both sides agree: if
    // it answers 5 (preset after folder), -5 gives -1 and the folder comes first. A 0 becomes 1,
    // so the two never compare as equal.
    if (other.canCast(PresetNode::typeInfo)) return -other.compare(*this) < 0 ? -1 : 1;
    if (!other.canCast(CustomSortFolderNode::typeInfo)) return -1;
    return getSortName().compare(static_cast<const CustomSortFolderNode&>(other).getSortName(),
                                 IString::kSortingOrder);
}

tresult PresetSortFolderNode::appendContextMenu(IContextMenu* menu, Container* selection) {
    CustomSortFolderNode::appendContextMenu(menu, selection);
    if (menu) FileBrowser::addShowInShellItem(*menu, this);
    return 1;
}

bool PresetSortFolderNode::interpretCommand(const CommandRequest& command, Container* selection) {
    // Commands of other categories end here and do not reach the base class.
    if (std::strcmp(command.getCategory(), "Browser") != 0) return false;
    const char* name = command.getName();
    if (std::strcmp(name, FileBrowser::kShowInShellCommand) == 0) {
        Url location;
        if (!findFolderLocation(*this, location)) return false;
        // A check goes through FileBrowser::showInShell without opening anything; the real call
        // below uses the replaceable showFolder and needs a native path that fits the buffer.
        if (command.checkOnly) return FileBrowser::showInShell(location, true);
        std::string path;
        char buffer[4096] = {};
        if (!location.isNativePath() || !location.toPosixPath(buffer, sizeof buffer)) return false;
        path = buffer;
        return showFolder && showFolder(path.c_str());
    }
    return CustomSortFolderNode::interpretCommand(command, selection);
}

bool PresetSortFolderNode::newFolder(bool checkOnly) {
    BrowserNode* containerNode = nullptr;
    IPresetContainer* container = findPresetContainer(this, &containerNode);
    if (!container || !container->getClassMetaInfo()) return false;
    // Answered before the dialog opens. The real call returns true even when the user cancels, as
    // the command was handled.
    if (checkOnly) return true;
    String path;
    askNewSortFolder(path, containerNode, this);
    return true;
}

bool PresetSortFolderNode::removeFolders(NodeRemover& remover,
                                         const std::vector<CustomSortFolderNode*>& folders) {
    IPresetContainer* container = findPresetContainer(this);
    IAttributes* metaInfo = container ? container->getClassMetaInfo() : nullptr;
    IPresetManager* manager = presetManagerInstance();
    if (!metaInfo || !manager) return false;
    for (CustomSortFolderNode* folder : folders) {
        // A folder whose presets did not all move out is still there.
        if (manager->removeSubFolder(*metaInfo, folder->getSortPath())) remover.addRemovedNode(folder);
        // Marked in both cases: a folder the manager kept is handled too, but not reported as
        // removed.
        remover.setHandled(folder);
    }
    return true;
}

SortFolderRenamer* PresetSortFolderNode::createRenamer() {
    IPresetContainer* container = findPresetContainer(this);
    // The meta info may be null here; the renamer then refuses to rename.
    return new PresetSortFolderRenamer(*this, container ? container->getClassMetaInfo() : nullptr, false);
}

// Only asks whether the drop holds an object; moveIntoSortFolder sorts out which kinds it can
// move.
bool PresetSortFolderNode::canInsertData(IUnknown* data) { return !droppedObjects(data).empty(); }

bool PresetSortFolderNode::insertData(IUnknown* data) {
    BrowserNode* containerNode = nullptr;
    findPresetContainer(this, &containerNode);
    return moveIntoSortFolder(droppedObjects(data), getSortPath(), containerNode);
}

// ---- renamer ---------------------------------------------------------------------------------------------

PresetSortFolderRenamer::PresetSortFolderRenamer(CustomSortFolderNode& folder, IAttributes* metaInfo,
                                                 bool favorites)
    : SortFolderRenamer(folder), metaInfo(retainRef(metaInfo)), favorites(favorites) {
    errorMessage = folderExistsText.get();
}

// The favorites flag picks which of the manager's two folder lists is changed. For favourites the
// answer is true once the manager has been asked.
bool PresetSortFolderRenamer::renameSortPath(const String& oldPath, const String& newName) {
    IPresetManager* manager = presetManagerInstance();
    if (!metaInfo || !manager) return false;
    if (!favorites) return manager->renameSubFolder(*metaInfo, oldPath, newName);
    manager->renameFavoriteFolder(*metaInfo, oldPath, newName);
    return true;
}

bool PresetSortFolderRenamer::sortPathExists(const String& path) {
    IPresetManager* manager = presetManagerInstance();
    // Without a class or manager no path counts as taken; renameSortPath refuses under the same
    // condition, so nothing is renamed.
    if (!metaInfo || !manager) return false;
    return favorites ? manager->hasFavorites(*metaInfo, path) : manager->hasSubFolder(*metaInfo, path);
}

} // namespace tz
