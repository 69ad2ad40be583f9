// Volume roots: whether a folder is the top of a mounted file system.
#pragma once

namespace tz {

/** Whether the folder (a UTF-8 POSIX path) is "/" or a mount point: its device differs from its parent
    folder's, or it is its own parent. False for a missing path, a file, or a relative path. A symbolic
    link is followed. */
bool ZorvIsVolumeRoot(const char* path);

} // namespace tz
