// PresetNode: the browser node of one preset (a file node whose file is the preset's location); a preset
// that holds parts is a folder of nodes for them. Also the node factory the file browser asks for preset
// files, and the theme lookups the preset browser's nodes share.
#pragma once

#include "foundation/storage/url/Url.h"
#include "library/browser/files/nodes/FileNode.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>

namespace tz {

class Browser;
class IAttributes;
class ObjectArray;
class ObjectList;
class IImage;
class IPreset;

/** Main thread only. */
class PresetNode : public FileNode {
    DECLARE_CLASS(PresetNode, FileNode)
public:
    static constexpr const char* kItemType = "preset";
    static constexpr const char* kDefaultTitle = "default";
    static constexpr const char* kFavoriteColumn = "favorite";
    static constexpr const char* kEditSelectionColumn = "editSelection";
    /** The capability bits a preset node does not take from FileNode (rename and delete). */
    static constexpr std::uint32_t kClearedFlags = 0x0C;

    PresetNode();
    /** Takes preset's location as its file and its name as title; parent is not retained. A null preset
        leaves the node empty. */
    PresetNode(IPreset* preset, BrowserNode* parent, bool isSubPreset);
    /** Shares the preset. */
    PresetNode(const PresetNode& other);
    ~PresetNode() override;

    Object* clone() const override { return new PresetNode(*this); }

    /** The visible order, as a total order: the favourites folder, then "default" presets, then folders,
        then the other nodes by title (ignoring case), then anything that is no node. Two "default"
        presets are ordered by their location. */
    std::int32_t compare(const Object& other) const override;
    /** Whether compare puts a before b, from their titles read once (a.getTitle(), b.getTitle()). */
    static bool precedes(const PresetNode& a, const String& aTitle, const PresetNode& b,
                         const String& bTitle);
    /** Parts: "PresetIcon:" + extension, then "FileIcon:preset"; a whole file: its file icon, then
        "FileIcon:preset". Kept only once found. */
    IImage* getIcon() const override;
    /** The title column (key "") of "default" in bold; "favorite" draws the mark of a favourite and
        answers true either way; "editSelection" draws the selection mark centred and answers false. */
    bool drawDetail(const CellDrawInfo& info, const char* key, std::int32_t alignment) const override;
    const char* getKind() const override { return kItemType; }
    /** A preset opened anew from the file (the caller's reference), else the node's own preset. */
    IUnknown* asObject() const override;

    bool isFolder() const override;
    bool hasSubNodes() const override { return isFolder(); }
    bool canActivate() const { return !isFolder(); }
    /** Nodes of the parts, only when leaf items are asked for (kSubOthers); made once and kept. */
    bool getSubNodes(Container& list, std::int32_t flags) const override;
    /** A preset with parts is opened anew, so that the children follow the file. */
    bool refresh(bool keepExpansion) override;
    /** "OpenPreset" (preset) on "Zorv.PresetManager"; false without a preset. */
    bool open(std::int32_t flags) override;
    /** Asks once for the writable presets among the pending nodes (20 titles, then "...") and removes
        them through the manager; declined, they leave pending undeleted. */
    bool removeNodes(NodeRemover& remover) override;
    /** "Presets"/"Rename" and "Browser"/"Rename File" (the preset renamer), "Browser"/"Set Favorite",
        "Browser"/"New Folder"; else FileNode's. */
    bool interpretCommand(const CommandRequest& command, Container* selection) override;
    using FileNode::interpretCommand;
    /** "Favorite", "Rename Preset", "Delete Preset", a separator, the two move entries, FileNode's. */
    tresult appendContextMenu(IContextMenu* menu, Container* selection) override;

    /** Adds (retained) the presets of the preset nodes selected in browser; whether any were added. */
    static bool collectSelectedPresets(ObjectList& list, Browser& browser);
    /** The rename dialog of a preset; tests replace it. True when the preset was renamed. */
    static bool (*runPresetRename)(IPreset& preset, String& newName);

    /** The preset (the node's reference is kept in the location's place), or null. */
    IPreset* getPreset() const;
    bool isSubPreset() const { return (getSubclassBits() & kSubPreset) != 0; }

    /** The node that shows location below container in its browser (see the source), or null. */
    static PresetNode* findNodeForLocation(BrowserNode* container, const Url& location, IAttributes* metaInfo,
                                           bool expand);
    /** Opens folder in its browser's tree, its presets listed at once rather than in the background;
        nothing without a browser or its tree. */
    static void expandListed(BrowserNode* folder);

protected:
    /** The preset's location. */
    bool findLocation(Url& out) const override;

private:
    /** Forgets the part nodes (their parent link first). */
    void forgetParts() TZ_REQUIRES(theMainThread);
    bool renamePreset(const CommandRequest& command);
    bool setFavoriteCommand(const CommandRequest& command, Container* selection);

    // The two marks are subclass bits above FileNode's. A container lists thousands of nodes and few have
    // parts, so the nodes of the parts are kept beside, keyed by their node.
    static constexpr std::uint32_t kSubPreset = (kFileNodeBits + 1);
    static constexpr std::uint32_t kHasParts = (kFileNodeBits + 1) << 1;
};

/** Makes nodes for preset files: registered with the shared file-node factory at start-up. */
class PresetNodeFactory : public FileNodeFactory {
public:
    /** Whether the preset manager knows the location's file type. */
    bool canCreateNode(const Url& url) override;
    /** A node for the preset the manager opens at url, or null. */
    BrowserNode* createNode(const Url& url) override;
};

/** The start-up hook "PresetNode" (priority 100): one factory into the shared list. */
bool registerPresetNodeFactory();

/** The image named name in the theme of node's browser, else in the current theme (no new reference), or
    null. */
IImage* findPresetThemeImage(const BrowserNode* node, const char* name);
/** The image named name in the root component's theme (no new reference), or null. */
IImage* findRootThemeImage(const char* name);

} // namespace tz
