#include "platform/system/Volumes.h"

#include <sys/stat.h>

#include <string>

namespace tz {

bool ZorvIsVolumeRoot(const char* path) {
    if (!path || path[0] != '/') return false;
    std::string folder(path);
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    struct stat own {};
    if (::stat(folder.c_str(), &own) != 0 || !S_ISDIR(own.st_mode)) return false;
    struct stat parent {};
    if (::stat((folder + "/..").c_str(), &parent) != 0) return false;
    // "/" is its own parent; a mount point lies on another device than the folder above it.
    return own.st_dev != parent.st_dev || own.st_ino == parent.st_ino;
}

} // namespace tz
