// The sort folders of preset containers: the sorter that files each preset node under its sub folder (or
// the title of the location that holds its file), the user's folders with their commands, renamer and
// deletion, and the moves of presets and folders into a folder.
#pragma once

#include "foundation/objects/core/String.h"
#include "foundation/storage/url/Url.h"
#include "library/browser/sorting/Renamer.h"
#include "library/browser/sorting/SortedNode.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/views/DragDrop.h"

#include <vector>

namespace tz {

class IAttributes;
class IPresetContainer;

/** The sort path of a preset node: "Preset:SubFolder", else the title of the registry location that
    holds its file, else the top level. Not sorted: anything that is no preset node. */
class PresetNodeSorter : public NodeSorter {
    DECLARE_CLASS(PresetNodeSorter, NodeSorter)
public:
    bool getSortPath(String& path, BrowserNode& node) const override;
};

/** A sort folder below a preset container; the folder list of the class is the preset manager's. */
class PresetSortFolderNode : public Implements<CustomSortFolderNode, IDataTarget> {
    DECLARE_CLASS(PresetSortFolderNode, CustomSortFolderNode)
public:
    explicit PresetSortFolderNode(const String& name = String()) : Implements(name) {}

    /** A folder of the same name, without children. */
    Object* clone() const override { return new PresetSortFolderNode(name); }

    /** Favourites first, preset nodes as they compare (negated), then folders by name ignoring case. */
    std::int32_t compare(const Object& other) const override;
    /** "Show in Explorer/Finder", then the user folder's commands. */
    bool interpretCommand(const CommandRequest& command, Container* selection) override;
    using CustomSortFolderNode::interpretCommand;
    /** The folder's items, then the one that shows its folder in the file manager. */
    tresult appendContextMenu(IContextMenu* menu, Container* selection) override;
    /** The manager adds the folder's new sub folder. */
    bool newFolder(bool checkOnly) override;
    /** Each folder's path leaves the class: its presets move up. */
    bool removeFolders(NodeRemover& remover, const std::vector<CustomSortFolderNode*>& folders) override;

    SortFolderRenamer* createRenamer() override;

    // IDataTarget: presets and folders move into this folder.
    bool canInsertData(IUnknown* data) override;
    bool insertData(IUnknown* data) override;

    /** The system shell call that shows a folder; tests replace it. */
    static bool (*showFolder)(const char* path);
};

/** Renames a sort folder through the preset manager's sub folders of a class. */
class PresetSortFolderRenamer : public SortFolderRenamer {
public:
    /** metaInfo (retained; may be null): the class of the folder's container. */
    PresetSortFolderRenamer(CustomSortFolderNode& folder, IAttributes* metaInfo, bool favorites);
    bool renameSortPath(const String& oldPath, const String& newName) override;
    bool sortPathExists(const String& path) override;

private:
    ObjectRef<IAttributes> metaInfo;
    const bool favorites;
};

/** The nearest node at or above node that offers the preset-container face (no new reference), or null.
 */
IPresetContainer* findPresetContainer(BrowserNode* node, BrowserNode** containerNode = nullptr);

/** Moves dropped presets into the sub folder target and dropped sort folders below it, then reveals the
    first moved item below containerNode; true. */
bool moveIntoSortFolder(const std::vector<IUnknown*>& objects, const String& target,
                        BrowserNode* containerNode);
/** Asks for a new folder below invoker and adds it to the class of containerNode; path receives it
    (empty when nothing was made). */
void askNewSortFolder(String& path, BrowserNode* containerNode, BrowserNode* invoker);
/** The file-system folder of the first preset file found at or below folder. */
bool findFolderLocation(const FolderNode& folder, Url& location);
/** The objects of a drop (one object, or the items of a container), each not retained. */
std::vector<IUnknown*> droppedObjects(IUnknown* data);

} // namespace tz
