// FileBrowser: the browser over volumes, folders and packages. What the file nodes use of it on their own,
// showing a location in the platform's file manager, is here ahead of the class.
#pragma once

#include "foundation/storage/url/Url.h"

namespace tz {

class FileBrowser {
public:
    /** Shows a location on disk (a folder, or the folder of a file) in the platform's file manager through
        the system shell, which runs it without a shell command line; with checkOnly only whether it can,
        nothing shown. False for a location that is no file on disk (a package is not shown until it is
        mounted; "local" locations are not resolved here) and for an empty path. */
    static bool showInShell(const Url& location, bool checkOnly);
};

} // namespace tz
