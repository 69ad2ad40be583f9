/*
 * Turns a native location into a file path and hands it to the system shell, whose answer goes
 * back to the caller.
 */
#include "library/browser/files/FileBrowser.h"

#include "foundation/storage/files/File.h"
#include "platform/gui/services/Desktop.h"

#include <string>

namespace tz {

bool FileBrowser::showInShell(const Url& location, bool checkOnly) {
    std::string path;
    if (!location.isNativePath() || !toFilePath(location, path) || path.empty()) return false;
    return ZorvGetSystemShell().showInFileManager(path.c_str(), checkOnly ? ISystemShell::kCheckOnly : 0);
}

} // namespace tz
