#include "uninstaller/UninstallLauncher.h"

#include "platform/system/core/ShellOpen.h"

namespace tz {

std::string uninstallerPathFor(const std::string& ownPath) {
    if (ownPath.empty()) return {};
    const std::size_t slash = ownPath.rfind('/');
    std::string path = slash == std::string::npos ? ownPath : ownPath.substr(0, slash + 1);
    path += kUninstallProgramName;
    return path;
}

int runUninstallLauncher(const std::string& ownPath, std::FILE* errors) {
    const std::string path = uninstallerPathFor(ownPath);
    if (path.empty()) {
        // Without our own path any guess could name another folder's uninstaller.
        std::fputs("Uninstaller: cannot tell where this program lies; nothing started\n", errors);
        return 1;
    }
    const ShellOpenResult result = ZorvShellOpen(path.c_str());
    if (!result.started) {
        // Stands in for the shell's error dialog; the exit code stays 0, which installers may rely on.
        std::fprintf(errors, "Uninstaller: cannot start %s: %s\n", path.c_str(), result.reason.c_str());
    }
    return 0;
}

} // namespace tz
