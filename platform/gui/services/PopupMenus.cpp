/*
 * Runs a popup menu and the command picked from it. A headless scripted reply is tried first and
 * the one installed presenter second; either leaves its item in chosen, from which both the record
 * and the command call are made. The presenter is shared state, replaced and used on the main
 * thread.
 */
#include "platform/gui/services/PopupMenus.h"

#include "platform/base/ObjectRef.h"
#include "platform/gui/commands/Menu.h"
#include "platform/gui/services/HeadlessUI.h"
#include "platform/system/threads/MainThread.h"

#include <cstring>
#include <string>
#include <utility>

namespace tz {
namespace {

MenuPresenter& theMenuPresenter() {
    static MenuPresenter presenter;
    return presenter;
}

// Searches depth first, so a match inside an earlier sub-menu wins over a later item of the same
// menu. The depth limit ends the recursion even if a menu contains itself.
IMenuItem* findByTitle(IMenu& menu, const char* title, std::int32_t depth) {
    for (std::int32_t index = 0; index < menu.countItems(); ++index) {
        IMenuItem* item = menu.getItem(index);
        if (!item) continue;
        if (item->getKind() == IMenuItem::kCommandItem && std::strcmp(item->getTitle(), title) == 0)
            return item;
        if (IMenu* sub = item->getSubMenu(); sub && depth < IMenu::kMaxDepth)
            if (IMenuItem* found = findByTitle(*sub, title, depth + 1)) return found;
    }
    return nullptr;
}

} // namespace

void ZorvSetMenuPresenter(MenuPresenter presenter) {
    TZ_ASSERT_MAIN_THREAD();
    theMenuPresenter() = std::move(presenter);
}

IMenuItem* ZorvFindMenuItemByTitle(IMenu& menu, const char* title) {
    return title ? findByTitle(menu, title, 0) : nullptr;
}

bool ZorvRunPopupMenu(IMenu* menu, IView* view, const Point& where, const char* type) {
    TZ_ASSERT_MAIN_THREAD();
    if (!menu || !view) return false;
    const ObjectRef<IMenu> held(menu); // a command may let go of the menu
    ShownUI shown;
    shown.what = "menu";
    shown.text = menu->getMenuTitle();
    shown.reply = 1;
    ObjectRef<IMenuItem> chosen;
    ScriptedReply scripted;
    if (ZorvIsHeadlessGUI() && ZorvGetHeadlessUI().takeReply("menu", shown.text, -1, scripted)) {
        shown.scripted = true;
        // Any other reply leaves chosen null, and the presenter is not asked because the script
        // has answered.
        if (scripted.reply == 0) chosen.assign(ZorvFindMenuItemByTitle(*menu, scripted.answer.c_str()));
    } else if (const MenuPresenter presenter = theMenuPresenter()) { // a copy: it may replace itself
        chosen = adoptRef(presenter(*menu, *view, where, type ? type : ""));
    }
    if (chosen) {
        shown.reply = 0;
        shown.answer = chosen->getTitle();
    }
    // Recorded before the command runs, so whatever the command records comes after this entry.
    if (ZorvIsHeadlessGUI()) ZorvGetHeadlessUI().record(std::move(shown));
    return chosen && menu->runItem(chosen.get());
}

} // namespace tz
