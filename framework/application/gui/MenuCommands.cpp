/*
 * Appends "..." to the title's UTF-8 text, hands it to the menu with the category, name and
 * handler, and returns the menu's answer unchanged.
 */
#include "framework/application/gui/MenuCommands.h"

#include "platform/system/threads/MainThread.h"
#include "platform/uibase/Menus.h"

#include <string>

namespace tz {

IMenuItem* addMenuCommandItem(IMenu& menu, const char* category, const char* name, const String& title,
                              ICommandHandler* handler) {
    TZ_ASSERT_MAIN_THREAD();
    const std::string text = title.toUTF8() + "...";
    return menu.addCommandItem(text.c_str(), category, name, handler);
}

} // namespace tz
