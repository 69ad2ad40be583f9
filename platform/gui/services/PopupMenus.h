// Popup menus: a menu shown at a point of a view and the item the user chose run. The controls install
// the presenter that draws the menu as a layer of the window; headless, a scripted reply answers first.
#pragma once

#include "platform/gui/graphics/GraphicsTypes.h"

#include <functional>

namespace tz {

class IMenu;
class IMenuItem;
class IView;

/** The menu types a presenter knows: the empty text is the plain menu. */
inline constexpr const char* kTreeMenuType = "TreeMenu";

/** Shows menu modally inside view's window at where (view coordinates) and answers the item chosen
    (retained for the caller, count +1), or null when nothing was chosen or nothing was shown. */
using MenuPresenter =
    std::function<IMenuItem*(IMenu& menu, IView& view, const Point& where, const char* type)>;

/** Installs the presenter popup menus use (none: menus are only recorded, nothing is chosen). */
void ZorvSetMenuPresenter(MenuPresenter presenter);

/** Shows menu at where in view (type: "" plain, kTreeMenuType a tree) and runs the command item chosen
    (IMenu::runItem); answers whether one was chosen and its command was taken. Headless, a scripted
    "menu" reply whose text is in the menu's title answers first: reply 0 with the title of a command
    item as its answer chooses the first item of that title (sub-menus searched), anything else chooses
    nothing. Each run is recorded as "menu" with the menu's title, reply 0 (chosen) or 1, and the title
    chosen as the answer. Main thread only. */
bool ZorvRunPopupMenu(IMenu* menu, IView* view, const Point& where, const char* type);

/** The first command item titled title in menu or its sub-menus (not retained), or null. */
IMenuItem* ZorvFindMenuItemByTitle(IMenu& menu, const char* title);

} // namespace tz
