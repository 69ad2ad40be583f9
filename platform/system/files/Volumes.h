// Volumes: whether a folder is the top of a mounted file system, the mount table, and what a volume is.
#pragma once

#include "platform/system/files/FileSystem.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tz {

/** Whether the folder (a UTF-8 POSIX path) is "/" or a mount point: its device differs from its parent
    folder's, or it is its own parent. False for a missing path, a file, or a relative path. A symbolic
    link is followed. */
bool ZorvIsVolumeRoot(const char* path);

/** One line of /proc/self/mountinfo. */
struct MountEntry {
    std::string device;     // "<major>:<minor>"
    std::string mountPoint; // unescaped
    std::string fileSystem; // the type, e.g. "ext4", "nfs4", "iso9660", "fuse.sshfs"
    std::string source;     // the mount source, e.g. "/dev/sdb1"
    bool readOnly = false;  // the mount's own options hold "ro"
};

/** The entries of a mount table text in the form of /proc/self/mountinfo. Lines that are malformed, too
    long (above 4096 bytes) or past the 10000th are skipped; "\040" and the other octal escapes of names
    are undone, and a mount point that is not absolute or holds a ".." component is skipped. */
std::vector<MountEntry> ZorvParseMountTable(std::string_view text);

/** The machine's mount table now (the testing source when one is set). */
std::vector<MountEntry> ZorvReadMountTable();
/** Replaces where the file system reads the mount table and the folder of volume labels (for tests);
    null readers go back to /proc/self/mountinfo and /dev/disk/by-label. */
void ZorvSetVolumeSourcesForTesting(std::function<std::string()> mountTable, const char* labelFolder);

/** The volume kind of a mount by its entry: remote file systems (nfs, cifs, smb, sshfs, ...), optical
    (iso9660, udf), removable (a device whose /sys/block/.../removable says 1, or a mount below /media or
    /run/media), unknown (0) for the kernel's own views (proc, sysfs, cgroup, devpts, ...), else local. */
std::int32_t ZorvClassifyMount(const MountEntry& entry);

/** Fills info for the mount an absolute POSIX path lies on (the nearest existing folder above a missing
    path, links followed), as IFileSystem::getVolumeInfo. */
bool ZorvDescribeVolume(const char* path, VolumeDescription& info);

} // namespace tz
