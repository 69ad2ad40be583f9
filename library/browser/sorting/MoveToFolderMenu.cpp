/*
 * Builds a tree of menu entries, each standing for a folder a node can be moved to.
 * appendMoveToFolderMenu makes the outer menu and adds root's entry flat; appendMoveToFolderItems
 * then calls itself for accepted sub-folders, whose own children go into nested menus. The context
 * picks the sub-folders and makes the command data of enabled entries; nothing is moved here.
 */
#include "library/browser/sorting/MoveToFolderMenu.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/text/TranslatedString.h"
#include "library/browser/files/FileIcons.h"
#include "library/browser/nodes/BrowserNode.h"
#include "platform/base/Commands.h"
#include "platform/base/VariantData.h"
#include "platform/text/TextEncoding.h"
#include "platform/uibase/Image.h"
#include "platform/uibase/Menus.h"

namespace tz {

namespace {
BEGIN_TRANSLATIONS("FileOperations");
TranslatedString moveToFolderTitle("Move to Folder");
END_TRANSLATIONS;

bool setObjectProperty(IMenuItem& item, std::int32_t property, IUnknown* object) {
    VariantData value;
    value.type = VariantData::kObject; // the item keeps its own reference
    value.object = reinterpret_cast<IScriptable*>(object);
    return item.setItemProperty(property, value);
}
} // namespace

bool appendMoveToFolderMenu(MoveToFolderContext& context, IMenu& menu, FolderNode* root) {
    auto moveMenu = adoptRef(menu.createMenu());
    if (!moveMenu || !root) return false;
    moveMenu->setMenuTitle(MutableCString(moveToFolderTitle.get(), kEncodingUTF8).str());
    // With false, a root "Music" holding "Jazz" and "Rock" gives "Music", a separator, "Jazz" and
    // "Rock" in one menu; deeper folders nest.
    appendMoveToFolderItems(context, *moveMenu, root, false);
    return menu.addSubMenu(moveMenu.get()) != nullptr;
}

bool appendMoveToFolderItems(MoveToFolderContext& context, IMenu& menu, FolderNode* folder, bool asSubMenu) {
    if (!folder) return false;
    const bool moveHere = folder != context.movedNode && folder != context.currentFolder;
    // makeData is not called for a disabled entry, so it never receives the moved node or its
    // current folder.
    ObjectRef<ICommandHandler> data = moveHere ? context.makeData(folder) : ObjectRef<ICommandHandler>();
    const MutableCString title(folder->getTitle(), kEncodingUTF8);
    IMenuItem* entry = menu.addCommandItem(title.str(), "File", "Move to Folder", data.get());
    if (!entry) return false;
    entry->setEnabled(moveHere);
    // A folder cannot move below itself: nothing under the moved node is offered.
    if (folder == context.movedNode) return true;

    ObjectRef<IMenu> subMenu;
    IMenu* target = &menu;
    if (asSubMenu) {
        if (IUnknown* icon = FileIcons::instance().getFolderIcon(false))
            setObjectProperty(*entry, IMenuItem::kItemIcon, icon);
        subMenu = adoptRef(menu.createMenu());
        // The entry stands without its children, and true lets the caller go on with the next
        // sibling.
        if (!subMenu) return true;
        subMenu->setMenuTitle(title.str());
        target = subMenu.get();
    } else {
        menu.addSeparator();
    }
    // False from a child means its entry could not be added, so its remaining siblings are not
    // tried. This call still answers true, since its own entry is in the menu.
    for (Object* child : folder->getChildren())
        if (FolderNode* sub = FolderNode::cast(child))
            if (context.acceptFolder(sub) && !appendMoveToFolderItems(context, *target, sub, true)) break;

    // An entry that cannot carry the sub-menu (command items of the GUI's menus do not) gets it beside it.
    if (subMenu && subMenu->countItems() > 0 &&
        !setObjectProperty(*entry, IMenuItem::kItemSubMenu, static_cast<IUnknown*>(subMenu.get())))
        menu.addSubMenu(subMenu.get());
    return true;
}

} // namespace tz
