// The favourites of a preset class in a browser: the "Favorites" folder (always first among its
// siblings), its favourites folders, and the moves and folder commands that edit the preset manager's
// favourites through them.
#pragma once

#include "foundation/objects/core/String.h"
#include "library/browser/sorting/SortedNode.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/views/DragDrop.h"

#include <functional>
#include <vector>

namespace tz {

class IAttributes;
class SortFolderRenamer;

/** Main thread only. */
class PresetFavoritesNode : public Implements<SortedNode, IDataTarget> {
    DECLARE_CLASS(PresetFavoritesNode, SortedNode)
public:
    static constexpr const char* kFolderIcon = "FolderIcon:FavoritesFolder";
    static constexpr const char* kSortFolderIcon = "FolderIcon:FavoritesSortFolder";

    /** Titled "Favorites"; metaInfo is retained (may be null). */
    explicit PresetFavoritesNode(IAttributes* metaInfo);
    ~PresetFavoritesNode() override;

    /** A favourites folder of the same class, listed anew. */
    Object* clone() const override { return new PresetFavoritesNode(metaInfo.get()); }

    /** Before every sibling (another favourites folder: by title). */
    std::int32_t compare(const Object& other) const override;
    bool interpretCommand(const CommandRequest& command, Container* selection) override;
    using SortedNode::interpretCommand;
    tresult appendContextMenu(IContextMenu* menu, Container* selection) override;
    void populate() override;
    SortFolderNode* createSortFolder(const String& name) override;
    /** A favourites folder stays while the manager still knows its path. */
    bool canRemoveSortFolder(SortFolderNode* folder) override;

    // IDataTarget (canInsertDrag as canInsertData): presets and favourites folders go to the top level.
    bool canInsertData(IUnknown* data) override;
    bool insertData(IUnknown* data) override;

    IAttributes* getMetaInfo() const { return metaInfo.get(); }

    /** The object filter that finds the favourites folder among a container's children. */
    static bool isFavoritesNode(Object& object);

private:
    ObjectRef<IAttributes> metaInfo;
};

/** A folder inside the favourites. */
class PresetFavoritesSortFolderNode : public Implements<CustomSortFolderNode, IDataTarget> {
    DECLARE_CLASS(PresetFavoritesSortFolderNode, CustomSortFolderNode)
public:
    explicit PresetFavoritesSortFolderNode(const String& name = String());

    /** A folder of the same name, without children. */
    Object* clone() const override { return new PresetFavoritesSortFolderNode(name); }

    bool newFolder(bool checkOnly) override;
    /** The paths leave the favourites folders; the nodes are not listed as removed (the announcement
        rebuilds the favourites). */
    bool removeFolders(NodeRemover& remover, const std::vector<CustomSortFolderNode*>& folders) override;
    SortFolderRenamer* createRenamer() override;

    bool canInsertData(IUnknown* data) override;
    bool insertData(IUnknown* data) override;
};

/** The nearest favourites node at or above node, or null. */
PresetFavoritesNode* findFavoritesNode(BrowserNode* node);
/** "New Folder" of the favourites below invoker; false without meta information. */
bool newFavoritesFolder(PresetFavoritesNode& favorites, BrowserNode* invoker, bool checkOnly);
/** The same dialog and addition; path receives the new path (empty when none was made). */
void askNewFavoritesFolder(PresetFavoritesNode& favorites, String& path, BrowserNode* invoker);
/** Dropped presets become favourites in target; dropped favourites folders move below it; true. */
bool moveIntoFavoritesFolder(PresetFavoritesNode& favorites, const std::vector<IUnknown*>& objects,
                             const String& target);

} // namespace tz
