// Theme cursors through the window back end: a cursor asked for by its theme name shows as the theme
// describes it (its image with the hot spot, else a system cursor by number).
#pragma once

namespace tz {

class ITheme;

/** Shows the theme's cursor of that name through the GUI's back end. A name the theme does not have, or
    no theme, shows the arrow (system cursor 0); answers whether the theme had the name. Main thread. */
bool ZorvShowThemeCursor(const ITheme* theme, const char* name);

/** Shows the arrow again (a view's cursor reset). Main thread. */
void ZorvResetCursor();

} // namespace tz
