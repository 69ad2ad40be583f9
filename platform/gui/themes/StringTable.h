// The string-table hook: how themes, menus and dialogs translate their titles through the application's
// string table, which a higher layer fills in; until then a title translates to itself.
#pragma once

#include "platform/base/Unknown.h"

#include <string>

namespace tz {

/** Translates text (UTF-8) in scope through a string table (not retained, may be null). */
using StringTableHook = std::string (*)(IUnknown* stringTable, const char* scope, const char* text);

/** Installs the hook; null restores the default, which answers the text itself. */
void ZorvSetStringTableHook(StringTableHook hook);

/** text translated by the installed hook (the text itself by default; null counts as empty). */
std::string ZorvTranslateText(IUnknown* stringTable, const char* scope, const char* text);

} // namespace tz
