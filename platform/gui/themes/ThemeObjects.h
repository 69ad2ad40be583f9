// The theme and style objects made from a theme document, and what they ask of the theme manager.
#pragma once

#include "platform/gui/themes/ThemeDocument.h"
#include "platform/gui/themes/ThemeManager.h"
#include "platform/gui/views/Theme.h"
#include "platform/system/threads/MainThread.h"

#include <string>
#include <vector>

namespace tz {

/** A new theme (count 1) made from data. folder is the theme's folder ("resource:///themes/zorvgui" or
    a file system path): image paths are read inside it. stringTable (retained) translates form titles.
    What cannot be made (an image that does not load, an inheritance loop) is left out with a warning. */
ITheme* ZorvCreateThemeFromData(ThemeData data, const std::string& folder, IUnknown* stringTable,
                                std::vector<std::string>& warnings);

/** What themes ask of the manager while they make forms. */
namespace themeManagerServices {
/** The class identifier forms make for a registered control class name; false when it is not one. */
bool findControlClass(const char* className, UID& classID) TZ_REQUIRES(theMainThread);
/** The hook that makes user controls by name (may be empty). */
UserControlFactory userControlFactory() TZ_REQUIRES(theMainThread);
/** The hook told of views of registered control classes (may be empty). */
FormControlHook formControlHook() TZ_REQUIRES(theMainThread);
/** The hook told of named views of registered control classes after it (may be empty). */
FormControlHook formModelHook() TZ_REQUIRES(theMainThread);
/** The hook that judges the conditions of views (may be empty). */
FormConditionHook formConditionHook() TZ_REQUIRES(theMainThread);
/** The built-in theme, or null. */
ITheme* builtInTheme() TZ_REQUIRES(theMainThread);
/** Prints a warning of the theme library. */
void warn(const std::string& text);
} // namespace themeManagerServices

} // namespace tz
