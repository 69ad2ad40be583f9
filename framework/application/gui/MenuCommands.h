// Command items with a handler of their own whose title asks for more (a dialog follows): "...".
#pragma once

#include "foundation/objects/core/String.h"

namespace tz {

class ICommandHandler;
class IMenu;
class IMenuItem;

/** Adds a command item for (category, name) with its own handler (may be null) titled title followed by
    "...", or "..." alone for an empty title. The new item (not retained for the caller), or null when the
    menu is full. Main thread. */
IMenuItem* addMenuCommandItem(IMenu& menu, const char* category, const char* name, const String& title,
                              ICommandHandler* handler);

} // namespace tz
