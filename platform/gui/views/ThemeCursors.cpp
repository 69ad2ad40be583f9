/*
 * Looks a cursor up by name in the theme and hands the resulting record to the GUI back end; a
 * default record, without image and with system cursor 0, stands for the arrow.
 */
#include "platform/gui/views/ThemeCursors.h"

#include "platform/gui/views/GUI.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/Theme.h"
#include "platform/system/threads/MainThread.h"

namespace tz {

bool ZorvShowThemeCursor(const ITheme* theme, const char* name) {
    TZ_ASSERT_MAIN_THREAD();
    ThemeCursor cursor;
    const bool found = theme && name && theme->getCursor(name, cursor);
    // Clears whatever a failed lookup may have left in the record.
    if (!found) cursor = ThemeCursor();
    ZorvGetGUI().getBackend().setCursor(cursor);
    return found;
}

void ZorvResetCursor() {
    TZ_ASSERT_MAIN_THREAD();
    ZorvGetGUI().getBackend().setCursor(ThemeCursor());
}

} // namespace tz
