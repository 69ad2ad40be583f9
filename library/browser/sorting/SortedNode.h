// Sorted nodes: a folder whose content is built on demand and filed into sort folders by a rule
// (NodeSorter) that gives each node a path of folder names; the sort folders, and the user's own folders
// with their menu, commands, paths and removal question.
#pragma once

#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/String.h"
#include "library/browser/nodes/BrowserNode.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tz {

class Browser;
class Container;
class NodeRemover;
class SortFolderNode;
class SortFolderRenamer;

/** The rule that gives each node its sort path (folder names joined by the separator). */
class NodeSorter : public Object {
    DECLARE_CLASS(NodeSorter, Object)
public:
    /** True when node is filed by this sorter; false, or an empty path, files it directly. */
    virtual bool getSortPath(String& path, BrowserNode& node) const = 0;
    /** "/" by default (one text shared by every call: it is asked for each node filed). */
    virtual String getPathSeparator() const;
};

/** A folder whose children are filed by its sorter; sort folders are matched ignoring case, made when a
    path names them and removed when they run empty. Main thread only. */
class SortedNode : public FolderNode {
    DECLARE_CLASS(SortedNode, FolderNode)
public:
    explicit SortedNode(const String& title = String()) : FolderNode(title) {}

    /** Populates first when not populated yet. */
    bool getSubNodes(Container& list, std::int32_t flags) const override;
    /** Populates again when populated; true. */
    bool refresh(bool keepExpansion) override;

    /** Fills the children (through addSortedNode or directly). */
    virtual void populate() = 0;
    /** The folder for one path element: a SortFolderNode titled name. */
    virtual SortFolderNode* createSortFolder(const String& name);
    virtual bool canRemoveSortFolder(SortFolderNode* /*folder*/) { return true; }

    void setNodeSorter(NodeSorter* newSorter);
    NodeSorter* getNodeSorter() const {
        TZ_ASSERT_MAIN_THREAD();
        return sorter.get();
    }
    bool isPopulated() const {
        TZ_ASSERT_MAIN_THREAD();
        return populated;
    }
    /** Files node (taking the caller's reference in every case) and shows it in browser when given; false,
        the node dropped, while not populated. */
    bool addSortedNode(BrowserNode* node, Browser* browser);
    /** Takes node out, with the sort folders it leaves empty (never this node itself). */
    void removeSortedNode(BrowserNode* node, Browser* browser);
    /** Files node (its reference goes to the folder) and answers its folder. */
    FolderNode* getSortFolderFor(BrowserNode* node);
    /** Files nodes (their references go to the folders) as getSortFolderFor would one after the other.
        Each folder's share is ordered among itself by less (given two indexes into nodes), which must
        order them as their compare does; only the folder's other children are asked to compare. */
    void fileNodes(const std::vector<BrowserNode*>& nodes,
                   const std::function<bool(std::size_t, std::size_t)>& less);
    /** The folder the path names, made where missing; names match sort folders ignoring case (other
        folders are never matched). This node for an empty path or without a sorter. */
    FolderNode* findOrCreateSortFolder(const String& path);
    /** Makes the folders of paths (even empty ones); needs a sorter. */
    void createFolders(const std::vector<String>& paths);

    MutableCString folderItemType TZ_GUARDED_BY(theMainThread);

private:
    /** The folder among parent's children named by the part of source from start, count characters long
        (matched ignoring case), made when missing; null when none could be made. */
    FolderNode* findOrCreateChildFolder(FolderNode& parent, const String& source, std::int32_t start,
                                        std::int32_t count);
    /** Empties the children and populates anew. */
    void fill();
    /** The folder of a sort path: while filling, each path text is searched for once. */
    FolderNode* sortFolderOf(const String& path) TZ_REQUIRES(theMainThread);

    mutable bool populated TZ_GUARDED_BY(theMainThread) = false;
    ObjectRef<NodeSorter> sorter TZ_GUARDED_BY(theMainThread);
    bool filling TZ_GUARDED_BY(theMainThread) = false;
    // While filling: the folder each sort path text led to. A fill only adds folders, so an entry stays
    // valid until the fill ends or a node is taken out.
    struct PathHash {
        using is_transparent = void;
        std::size_t operator()(std::u16string_view text) const {
            return std::hash<std::u16string_view>{}(text);
        }
    };
    std::unordered_map<std::u16string, FolderNode*, PathHash, std::equal_to<>>
        fillFolders TZ_GUARDED_BY(theMainThread);
};

/** One folder of a sort path. */
class SortFolderNode : public FolderNode {
    DECLARE_CLASS(SortFolderNode, FolderNode)
public:
    explicit SortFolderNode(const String& title = String()) : FolderNode(title) {}

    /** Sort folders by title; anything else as it compares with this folder, negated. */
    std::int32_t compare(const Object& other) const override;
    /** Its own icon, else the closed folder image of the file icons. */
    IImage* getIcon() const override;
    /** The folder item type of the nearest sorted node above, or "". */
    const char* getKind() const override;
    /** A folder that runs empty leaves its sorted node. */
    void removeNode(BrowserNode* child) override;
    virtual String getSortName() const { return getTitle(); }
};

/** A folder the user made: it sorts before every other node of its level and offers "New Folder",
    "Rename Folder..." and "Delete Folder...". */
class CustomSortFolderNode : public SortFolderNode {
    DECLARE_CLASS(CustomSortFolderNode, SortFolderNode)
public:
    explicit CustomSortFolderNode(const String& title = String()) : SortFolderNode(title), name(title) {}

    std::int32_t compare(const Object& other) const override;
    bool removeNodes(NodeRemover& remover) override;
    bool interpretCommand(const CommandRequest& command, Container* selection) override;
    using BrowserNode::interpretCommand;
    /** The three entries through appendDialogCommand; 1. */
    tresult appendContextMenu(IContextMenu* menu, Container* selection) override;
    String getSortName() const override { return name; }

    /** The renamer of "Rename File" (the caller's reference); none by default. */
    virtual SortFolderRenamer* createRenamer() { return nullptr; }
    virtual bool newFolder(bool /*checkOnly*/) { return false; }
    virtual bool removeFolders(NodeRemover& /*remover*/,
                               const std::vector<CustomSortFolderNode*>& /*folders*/) {
        return false;
    }
    /** The answer to the removal question (0: remove); a modal alert by default. */
    virtual std::int32_t askRemoval(const String& question);

    /** Appends the names from the top user folder down to this one, joined by "/". */
    void appendSortPath(String& path) const;
    String getSortPath() const;
    /** The paths of moving this folder into target (empty: the top level); false for a move into itself
        or below it, and for one that changes nothing. */
    bool movedFolderPath(String& oldPath, String& newPath, const String& target) const;
    /** The sort path of a new folder below node's user folder (or at the top): the name asked for joined to
        the folder's sort path when the folder is of folderClass. False when cancelled, or when the name is
        empty, ".", ".." or holds "/" (no folder is made). */
    static bool askNewFolderPath(String& path, BrowserNode* node, const ClassDescription& folderClass);
    /** The name typed into the form "NewFolder" ("Name"), true when confirmed; tests replace it. */
    static bool (*askFolderName)(String& name);
    /** The node of a new sub-folder, focused (or selected in list mode); null without a browser. */
    BrowserNode* revealSubFolder(const String& subName);

    /** The removal question: one or several folders, then at most 20 titles, then "..." past 20. */
    static String removalQuestion(const std::vector<String>& titles);
    /** Whether a typed folder name can stand in a sort path: not empty, ".", ".." or holding "/". */
    static bool isValidFolderName(const String& typed);

    String name;
};

} // namespace tz
