/*
 * Shows the favourite presets of one class as a browser folder with nested sort folders. The
 * preset manager holds the favourites and their folder paths; populate turns them into nodes, with
 * a sorter that asks the manager where each preset belongs. Menu commands, drops and folder
 * removal go the other way: they change the manager's records and add no nodes themselves. Sort
 * folders hold no meta information of their own and reach it by walking up to the enclosing
 * favourites node, so their commands need them to be in the tree.
 */
#include "library/presets/browser/PresetFavoritesNodes.h"

#include "foundation/objects/attributes/Boxed.h"
#include "foundation/objects/collections/Iterator.h"
#include "foundation/objects/collections/ObjectArray.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/text/TranslatedString.h"
#include "foundation/storage/files/IPreset.h"
#include "library/browser/core/NodeRemover.h"
#include "library/presets/browser/PresetNode.h"
#include "library/presets/browser/PresetSortFolders.h"
#include "library/presets/manager/PresetManager.h"
#include "platform/system/threads/MainThread.h"

#include <cstring>

namespace tz {

DEFINE_CLASS_ABSTRACT(PresetFavoritesNode, SortedNode, "PresetFavoritesNode");
DEFINE_CLASS_ABSTRACT(PresetFavoritesSortFolderNode, CustomSortFolderNode, "PresetFavoritesSortFolderNode");

namespace {

TranslatedString favoritesTitle("Presets", "Favorites");
TranslatedString newFolderTitle("Presets", "New Folder");

/** Files favourites by the favourite folder the manager keeps for each. */
class FavoritesSorter : public NodeSorter {
public:
    // Asks the manager on every call instead of storing the path in the node, so a favourite moved
    // to another folder gets its new path the next time it is sorted. On false, path is left
    // untouched.
    bool getSortPath(String& path, BrowserNode& node) const override {
        if (!node.canCast(PresetNode::typeInfo)) return false;
        IPreset* preset = static_cast<PresetNode&>(node).getPreset();
        IPresetManager* manager = presetManagerInstance();
        if (!preset || !manager) return false;
        path = manager->getFavoriteSortPath(*preset);
        return true;
    }
};

} // namespace

// ---- PresetFavoritesNode
// ------------------------------------------------------------------------------------

PresetFavoritesNode::PresetFavoritesNode(IAttributes* metaInfo)
    : Implements(favoritesTitle.get()), metaInfo(retainRef(metaInfo)) {
    // metaInfo may be null: the node then still shows its title and icon, but populate adds
    // nothing and new folders and drops are refused.
    TZ_ASSERT_MAIN_THREAD();
    setIcon(findRootThemeImage(kFolderIcon));
    setNodeSorter(makeRef<FavoritesSorter>().get());
}

PresetFavoritesNode::~PresetFavoritesNode() = default;

bool PresetFavoritesNode::isFavoritesNode(Object& object) {
    return object.canCast(PresetFavoritesNode::typeInfo);
}

std::int32_t PresetFavoritesNode::compare(const Object& other) const {
    if (&other == this) return 0;
    // Two favourites folders (of two classes side by side) keep an order between them.
    if (other.canCast(PresetFavoritesNode::typeInfo))
        return getTitle().compare(static_cast<const PresetFavoritesNode&>(other).getTitle(), 0);
    // Sorts ahead of every other kind of node.
    return -1;
}

tresult PresetFavoritesNode::appendContextMenu(IContextMenu* menu, Container*) {
    appendDialogCommand(menu, "Browser", "New Folder", newFolderTitle.get());
    return 1;
}

bool PresetFavoritesNode::interpretCommand(const CommandRequest& command, Container*) {
    // Both strings must match those given to appendDialogCommand in appendContextMenu, including
    // case, or the menu entry does nothing.
    if (std::strcmp(command.getCategory(), "Browser") != 0 ||
        std::strcmp(command.getName(), "New Folder") != 0)
        return false;
    return newFavoritesFolder(*this, this, command.checkOnly);
}

void PresetFavoritesNode::populate() {
    TZ_ASSERT_MAIN_THREAD();
    IPresetManager* manager = presetManagerInstance();
    if (!metaInfo || !manager) return;
    // The manager may return no list at all; the folders below are still created then.
    if (ObjectRef<ObjectArray> favorites = manager->getFavorites(*metaInfo))
        for (Object* object : favorites->getItems()) {
            // queryInterface hands over a reference, which adoptRef takes without adding another;
            // objects that are not presets give null and are skipped.
            ObjectRef<IPreset> preset = adoptRef(tz::queryInterface<IPreset>(object->asUnknown()));
            if (preset) (void)getSortFolderFor(new PresetNode(preset.get(), nullptr, false));
        }
    // Filing the presets only yields folders that hold one. The manager's own folder list is added
    // afterwards so that empty folders show too.
    std::vector<String> paths;
    ObjectRef<Iterator> folders = manager->getFavoriteFolders(*metaInfo);
    while (folders && !folders->done())
        if (auto* text = unknown_cast<Boxed::String>(folders->nextObject())) paths.push_back(text->getText());
    createFolders(paths);
}

SortFolderNode* PresetFavoritesNode::createSortFolder(const String& name) {
    return new PresetFavoritesSortFolderNode(name);
}

bool PresetFavoritesNode::canRemoveSortFolder(SortFolderNode* folder) {
    IPresetManager* manager = presetManagerInstance();
    if (!folder || !folder->canCast(PresetFavoritesSortFolderNode::typeInfo) || !metaInfo || !manager)
        return true;
    return manager->hasFavorites(*metaInfo,
                                 static_cast<PresetFavoritesSortFolderNode*>(folder)->getSortPath());
}

// Only asks whether something was dropped. The kind of each object is sorted out in
// moveIntoFavoritesFolder, which passes over what it cannot use.
bool PresetFavoritesNode::canInsertData(IUnknown* data) { return metaInfo && !droppedObjects(data).empty(); }

bool PresetFavoritesNode::insertData(IUnknown* data) {
    return moveIntoFavoritesFolder(*this, droppedObjects(data), String());
}

// ---- free functions ---------------------------------------------------------------------------------------

PresetFavoritesNode* findFavoritesNode(BrowserNode* node) {
    // The walk starts at node itself, so a favourites node finds itself; a null node gives null.
    // The result carries no new reference.
    for (BrowserNode* up = node; up; up = up->getParent())
        if (up->canCast(PresetFavoritesNode::typeInfo)) return static_cast<PresetFavoritesNode*>(up);
    return nullptr;
}

void askNewFavoritesFolder(PresetFavoritesNode& favorites, String& path, BrowserNode* invoker) {
    // Cleared first, so an empty path tells the caller that no folder was made, be it for a
    // missing manager or a cancelled dialog.
    path.clear();
    IPresetManager* manager = presetManagerInstance();
    IAttributes* metaInfo = favorites.getMetaInfo();
    if (!metaInfo || !manager) return;
    String made;
    if (!CustomSortFolderNode::askNewFolderPath(made, invoker, PresetFavoritesSortFolderNode::typeInfo))
        return;
    manager->addFavoriteFolder(*metaInfo, made);
    path = made;
}

bool newFavoritesFolder(PresetFavoritesNode& favorites, BrowserNode* invoker, bool checkOnly) {
    if (!favorites.getMetaInfo()) return false;
    // A check must answer before the dialog opens: it only reports that the command is available.
    if (checkOnly) return true;
    String path;
    askNewFavoritesFolder(favorites, path, invoker);
    // True means the command was handled, even if the user cancelled and no folder was added.
    return true;
}

bool moveIntoFavoritesFolder(PresetFavoritesNode& favorites, const std::vector<IUnknown*>& objects,
                             const String& target) {
    IPresetManager* manager = presetManagerInstance();
    IAttributes* metaInfo = favorites.getMetaInfo();
    if (!metaInfo || !manager) return true;
    for (IUnknown* object : objects) {
        if (ObjectRef<IPreset> preset = adoptRef(tz::queryInterface<IPreset>(object))) {
            // Setting the flag along with the folder lets one call serve both cases: a preset that
            // was no favourite becomes one in target, and an existing favourite moves there.
            manager->setFavorite(*preset, true, target);
            continue;
        }
        auto* folder = unknown_cast<PresetFavoritesSortFolderNode>(object);
        String oldPath, newPath;
        // movedFolderPath fills both paths and can decline the move, in which case the manager is
        // not called. Objects that are neither presets nor favourites folders end up here with a
        // null folder and are skipped.
        if (folder && folder->movedFolderPath(oldPath, newPath, target))
            manager->moveFavoriteFolder(*metaInfo, oldPath, newPath);
    }
    return true;
}

// ---- PresetFavoritesSortFolderNode
// ---------------------------------------------------------------------------

PresetFavoritesSortFolderNode::PresetFavoritesSortFolderNode(const String& name) : Implements(name) {
    setIcon(findRootThemeImage(PresetFavoritesNode::kSortFolderIcon));
}

bool PresetFavoritesSortFolderNode::newFolder(bool checkOnly) {
    PresetFavoritesNode* favorites = findFavoritesNode(this);
    return favorites && newFavoritesFolder(*favorites, this, checkOnly);
}

bool PresetFavoritesSortFolderNode::removeFolders(NodeRemover& remover,
                                                  const std::vector<CustomSortFolderNode*>& folders) {
    PresetFavoritesNode* favorites = findFavoritesNode(this);
    IPresetManager* manager = presetManagerInstance();
    // Returns before any folder is marked as handled, so nothing is reported as removed when the
    // manager could not be told.
    if (!favorites || !favorites->getMetaInfo() || !manager) return false;
    for (CustomSortFolderNode* folder : folders) {
        if (!folder->canCast(PresetFavoritesSortFolderNode::typeInfo)) continue;
        manager->removeFavoriteFolder(*favorites->getMetaInfo(), folder->getSortPath());
        // Marked only after the manager was told to drop the folder. Folders of other kinds are
        // skipped above and stay unhandled for the remover.
        remover.setHandled(folder);
    }
    return true;
}

SortFolderRenamer* PresetFavoritesSortFolderNode::createRenamer() {
    PresetFavoritesNode* favorites = findFavoritesNode(this);
    // A folder outside a favourites node still gets a renamer, with null meta information.
    return new PresetSortFolderRenamer(*this, favorites ? favorites->getMetaInfo() : nullptr, true);
}

bool PresetFavoritesSortFolderNode::canInsertData(IUnknown* data) {
    return findFavoritesNode(this) && !droppedObjects(data).empty();
}

bool PresetFavoritesSortFolderNode::insertData(IUnknown* data) {
    PresetFavoritesNode* favorites = findFavoritesNode(this);
    if (!favorites) return false;
    // The folder's full sort path is the target, so a drop on a nested folder lands in that folder
    // and not at the top level.
    return moveIntoFavoritesFolder(*favorites, droppedObjects(data), getSortPath());
}

} // namespace tz
