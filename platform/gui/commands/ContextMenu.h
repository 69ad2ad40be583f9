// Context menus: the menu the GUI builds for a click on an item, filled by the item's owners. The face is
// IContextMenu of platform/uibase/Menus.h.
#pragma once

#include "platform/uibase/Menus.h"

namespace tz {

/** A new empty context menu (count 1) over a new menu (kMenuClass), whose context property names it. */
IContextMenu* ZorvCreateContextMenu();

} // namespace tz
