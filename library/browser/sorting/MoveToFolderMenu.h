// The "Move to Folder" menu: a tree of folders offered as targets for moving a node.
#pragma once

#include "platform/base/ObjectRef.h"

namespace tz {

class BrowserNode;
class FolderNode;
class ICommandHandler;
class IMenu;

/** What the caller moves and how: which folders it offers and the command data of each entry, which is
    the handler the entry's command ("File"/"Move to Folder") goes to. */
class MoveToFolderContext {
public:
    MoveToFolderContext(BrowserNode* moved, BrowserNode* currentFolder)
        : movedNode(moved), currentFolder(currentFolder) {}
    virtual ~MoveToFolderContext() = default;

    /** Whether folder is offered. */
    virtual bool acceptFolder(FolderNode* folder) = 0;
    /** The handler of folder's entry (which performs the move there). */
    virtual ObjectRef<ICommandHandler> makeData(FolderNode* folder) = 0;

    BrowserNode* movedNode;     // not retained
    BrowserNode* currentFolder; // not retained
};

/** Adds a sub-menu "Move to Folder" holding root and its folders; false when the menu takes none. */
bool appendMoveToFolderMenu(MoveToFolderContext& context, IMenu& menu, FolderNode* root);

/** Adds folder's entry and, below it, its accepted sub-folders: in a sub-menu of the entry with asSubMenu,
    else after a separator in the same menu. The entries of the moved node and of its current folder are
    disabled and carry no data; below the moved node nothing is offered, since a folder cannot move into
    itself. False when the menu is full. */
bool appendMoveToFolderItems(MoveToFolderContext& context, IMenu& menu, FolderNode* folder, bool asSubMenu);

} // namespace tz
