/*
 * Finds which mounted file system holds a path and reports its kind, device number, label and
 * sizes; it also lists the mounts and tells whether a folder is the root of one. For a
 * description, the path is first resolved through links and then matched against the parsed mount
 * table; the deepest matching mount is classified, and only then are the label and sizes looked
 * up. Nothing read from the system is cached, so a later call sees new mounts. The only shared
 * state, the table reader and the label folder, sits behind one mutex and is copied out before
 * use.
 */
#include "platform/system/files/Volumes.h"

#include "platform/base/ThreadAnnotations.h"
#include "platform/system/core/PosixPaths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace tz {
namespace {

// Limits on what the mount table and the label folder may make us read.
constexpr std::size_t kMaxTableBytes = 4 << 20;
// A longer line is skipped whole rather than cut, since a cut line could still parse and give a
// wrong entry.
constexpr std::size_t kMaxLineBytes = 4096;
// Counts lines read, including those the parser rejects.
constexpr std::size_t kMaxMounts = 10000;
// Counts folder entries, "." and ".." among them, so it bounds the link lookups for one volume.
constexpr std::size_t kMaxLabels = 1000;

struct VolumeSources {
    Mutex mutex;
    std::function<std::string()> mountTable TZ_GUARDED_BY(mutex); // tests only
    std::string labelFolder TZ_GUARDED_BY(mutex) = "/dev/disk/by-label";
};

VolumeSources& sources() {
    static VolumeSources shared;
    return shared;
}

// Yields an empty string both for a file that cannot be opened and for an empty one; callers treat
// the two alike. The last read may overshoot the limit by up to a buffer, hence the final cut.
std::string readSmallFile(const char* path, std::size_t limit) {
    std::string text;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[8192];
    while (text.size() < limit) {
        const ssize_t got = ::read(fd, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    if (text.size() > limit) text.resize(limit);
    return text;
}

std::string readMountTable() {
    std::function<std::string()> reader;
    {
        // The reader is copied under the lock but called after its release, so a slow reader holds
        // up no other thread and one that itself uses the sources does not deadlock.
        MutexLock lock(sources().mutex);
        reader = sources().mountTable;
    }
    return reader ? reader() : readSmallFile("/proc/self/mountinfo", kMaxTableBytes);
}

std::string labelFolder() {
    MutexLock lock(sources().mutex);
    return sources().labelFolder;
}

/** Undoes the octal escapes ("\040") of a mountinfo field; false for a broken escape or a NUL byte. */
bool unescapeOctal(std::string_view field, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\') {
            out += field[i];
            continue;
        }
        // All three digits must lie inside the field. For "\040" the value runs 0, 4, 32, which is
        // a space; "\777" would be 511 and is refused below because it does not fit a byte.
        if (i + 3 >= field.size()) return false;
        int value = 0;
        for (std::size_t k = 1; k <= 3; ++k) {
            const char digit = field[i + k];
            if (digit < '0' || digit > '7') return false;
            value = value * 8 + (digit - '0');
        }
        if (value == 0 || value > 255) return false;
        out += static_cast<char>(value);
        // Skips the three digits; the loop's own step moves past the backslash.
        i += 3;
    }
    return true;
}

/** Undoes the "\x20" escapes udev writes into label names; false for a broken one or a "/" or NUL. */
bool unescapeHex(std::string_view name, std::string& out) {
    out.clear();
    const auto hex = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') {
            const int high = hex(name[i + 2]);
            const int low = hex(name[i + 3]);
            if (high < 0 || low < 0) return false;
            const char c = static_cast<char>(high * 16 + low);
            // A decoded "/" could turn a label into something that reads as a path, and a NUL
            // would end it early for C callers.
            if (c == 0 || c == '/') return false;
            out += c;
            i += 3;
        } else {
            out += name[i];
        }
    }
    return true;
}

// The views point into the line's text, so they must not outlive it. Runs of spaces count as one
// separator, and fields past the 64th are dropped.
std::vector<std::string_view> splitSpaces(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (start < line.size() && fields.size() < 64) {
        while (start < line.size() && line[start] == ' ')
            ++start;
        if (start >= line.size()) break;
        std::size_t end = line.find(' ', start);
        if (end == std::string_view::npos) end = line.size();
        fields.push_back(line.substr(start, end - start));
        start = end;
    }
    return fields;
}

// On false the entry may be partly filled, so the caller has to discard it.
bool parseLine(std::string_view line, MountEntry& entry) {
    const std::vector<std::string_view> fields = splitSpaces(line);
    // id, parent, major:minor, root, mount point, options, optional fields..., "-", type, source, options
    const auto dash = std::find(fields.begin(), fields.end(), std::string_view("-"));
    // The number of optional fields varies, so type and source are found from the dash, not by a
    // fixed index. In "36 35 8:1 / /mnt rw shared:1 - ext4 /dev/sda1 rw" the dash is at index 7,
    // with the type at dash[1] and the source at dash[2]. The options after the source may be
    // absent.
    if (dash == fields.end() || dash - fields.begin() < 6 || fields.end() - dash < 3) return false;
    const std::string_view device = fields[2];
    const std::size_t colon = device.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == device.size() ||
        device.find_first_not_of("0123456789:") != std::string_view::npos)
        return false;
    entry.device = std::string(device);
    if (!unescapeOctal(fields[4], entry.mountPoint) || entry.mountPoint.empty() ||
        entry.mountPoint.front() != '/' || posixpath::hasParentComponent(entry.mountPoint))
        return false;
    if (!unescapeOctal(dash[1], entry.fileSystem) || entry.fileSystem.empty()) return false;
    if (!unescapeOctal(dash[2], entry.source)) return false;
    entry.readOnly = false;
    std::string_view options = fields[5];
    while (!options.empty()) {
        const std::size_t comma = options.find(',');
        // Compares whole options, so a longer option that merely contains "ro" does not mark the
        // mount read-only.
        if (options.substr(0, comma) == "ro") entry.readOnly = true;
        if (comma == std::string_view::npos) break;
        options.remove_prefix(comma + 1);
    }
    return true;
}

// The character after the prefix must be a slash or the end, so "/media2/x" is not inside
// "/media". The root needs its own case because its slash is already part of the prefix.
bool startsWithFolder(const std::string& path, const std::string& folder) {
    if (folder == "/") return !path.empty() && path.front() == '/';
    return path.compare(0, folder.size(), folder) == 0 &&
           (path.size() == folder.size() || path[folder.size()] == '/');
}

/** The path with links resolved, from the nearest existing folder above a missing one; empty when none. */
std::string existingRealPath(const char* path) {
    if (!path || path[0] != '/') return {};
    std::string current = posixpath::trimmed(path);
    std::string rest;
    for (int guard = 0; guard < 4096; ++guard) {
        if (char* real = ::realpath(current.c_str(), nullptr)) {
            std::string resolved(real);
            std::free(real);
            if (!rest.empty()) resolved = resolved == "/" ? rest : resolved + rest;
            return resolved;
        }
        if (current == "/") return {};
        // Each failed round moves the last name from current to the front of rest. If "/data"
        // links to "/mnt/d" and "new" is missing, "/data/new/a" gives rest "/a", then "/new/a",
        // and resolves to "/mnt/d/new/a".
        rest = "/" + posixpath::nameOf(current) + rest;
        current = posixpath::parentOf(current);
    }
    return {};
}

/** The label udev lists for the device of source, or empty. */
std::string findLabel(const std::string& source) {
    // Sources such as "tmpfs" or "host:/share" name no device node and can have no label.
    if (source.empty() || source.front() != '/') return {};
    const std::string folder = labelFolder();
    DIR* directory = ::opendir(folder.c_str());
    if (!directory) return {};
    std::string device = source;
    if (char* real = ::realpath(source.c_str(), nullptr)) {
        device = real;
        std::free(real);
    }
    std::string found;
    std::size_t seen = 0;
    while (const dirent* entry = ::readdir(directory)) {
        if (++seen > kMaxLabels) break;
        const std::string_view name(entry->d_name);
        if (name == "." || name == ".." || name.size() > 255) continue;
        const std::string link = folder + "/" + std::string(name);
        std::string target;
        if (char* real = ::realpath(link.c_str(), nullptr)) {
            target = real;
            std::free(real);
        } else {
            // A link to a device that is not there (or a test's): its text, taken against the folder.
            char buffer[PATH_MAX];
            const ssize_t length = ::readlink(link.c_str(), buffer, sizeof(buffer) - 1);
            if (length <= 0) continue;
            target.assign(buffer, static_cast<std::size_t>(length));
            if (target.front() != '/') target = folder + "/" + target;
        }
        // The unresolved source is compared too, so a device that realpath cannot resolve can
        // still match.
        if (target != device && target != source) continue;
        if (unescapeHex(name, found)) break;
        // A name that fails to decode may leave partial text behind; it is dropped and the search
        // goes on, as another link may name the same device.
        found.clear();
    }
    ::closedir(directory);
    return found;
}

bool isRemovableDevice(const std::string& source) {
    if (source.compare(0, 5, "/dev/") != 0) return false;
    std::string name = posixpath::nameOf(source);
    // A partition's disk: "sdb1" -> "sdb", "mmcblk0p1" -> "mmcblk0".
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::string flag = "/sys/class/block/" + name + "/removable";
        const std::string text = readSmallFile(flag.c_str(), 16);
        if (!text.empty()) return text[0] == '1';
        const std::string partition = "/sys/class/block/" + name + "/partition";
        // Only a partition has this file, so an empty result means there is no disk above it to
        // ask.
        if (readSmallFile(partition.c_str(), 16).empty()) break;
        char* real = ::realpath(("/sys/class/block/" + name).c_str(), nullptr);
        if (!real) break;
        // The resolved path of a partition lies inside its disk's folder: ".../block/sdb/sdb1"
        // gives "sdb", whose flag the second round reads.
        name = posixpath::nameOf(posixpath::parentOf(real));
        std::free(real);
    }
    return false;
}

} // namespace

std::vector<MountEntry> ZorvReadMountTable() { return ZorvParseMountTable(readMountTable()); }

// Works from stat alone, without the mount table. Trailing slashes are removed first, and a link
// to a folder is judged by its target because stat follows links.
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

std::vector<MountEntry> ZorvParseMountTable(std::string_view text) {
    std::vector<MountEntry> entries;
    std::size_t start = 0;
    std::size_t lines = 0;
    while (start < text.size() && lines < kMaxMounts) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        // Without a final newline, end is the text's size, so start passes it and the loop stops.
        start = end + 1;
        ++lines;
        MountEntry entry;
        if (line.size() <= kMaxLineBytes && parseLine(line, entry)) entries.push_back(std::move(entry));
    }
    return entries;
}

// An empty function brings back the system's own table, and a null folder the default label
// folder.
void ZorvSetVolumeSourcesForTesting(std::function<std::string()> mountTable, const char* folder) {
    MutexLock lock(sources().mutex);
    sources().mountTable = std::move(mountTable);
    sources().labelFolder = folder ? folder : "/dev/disk/by-label";
}

std::int32_t ZorvClassifyMount(const MountEntry& entry) {
    static constexpr std::string_view kRemote[] = {
        "nfs",        "nfs4",  "cifs", "smb3",      "smbfs",  "ncpfs", "afs",         "9p",
        "fuse.sshfs", "sshfs", "ceph", "glusterfs", "lustre", "davfs", "fuse.rclone", "fuse.gvfsd-fuse"};
    static constexpr std::string_view kOptical[] = {"iso9660", "udf"};
    // The kernel's own views (processes, devices, control groups): no volume a user keeps files on.
    static constexpr std::string_view kPseudo[] = {
        "proc",        "sysfs",     "cgroup",     "cgroup2", "devpts",   "mqueue",  "securityfs",
        "debugfs",     "tracefs",   "pstore",     "bpf",     "configfs", "fusectl", "autofs",
        "binfmt_misc", "hugetlbfs", "rpc_pipefs", "nsfs",    "devtmpfs"};
    // Types are matched by their full name, and before the mount point is looked at: a disc image
    // of type "iso9660" under "/media" is optical, not removable. A type in none of the lists ends
    // as removable or local.
    const std::string_view type = entry.fileSystem;
    if (std::find(std::begin(kPseudo), std::end(kPseudo), type) != std::end(kPseudo))
        return VolumeDescription::kUnknown;
    if (std::find(std::begin(kRemote), std::end(kRemote), type) != std::end(kRemote))
        return VolumeDescription::kRemote;
    if (std::find(std::begin(kOptical), std::end(kOptical), type) != std::end(kOptical))
        return VolumeDescription::kOptical;
    if (startsWithFolder(entry.mountPoint, "/media") || startsWithFolder(entry.mountPoint, "/run/media") ||
        isRemovableDevice(entry.source))
        return VolumeDescription::kRemovable;
    return VolumeDescription::kLocal;
}

bool ZorvDescribeVolume(const char* path, VolumeDescription& info) {
    // The request arrives in the same field that carries the answer, so it must be read before the
    // reset on the next line wipes it.
    const bool kindOnly = info.kind == VolumeDescription::kRequestKindOnly;
    info = VolumeDescription();
    const std::string real = existingRealPath(path);
    if (real.empty()) return false;
    const std::vector<MountEntry> mounts = ZorvParseMountTable(readMountTable());
    // Points into mounts, which must stay unchanged while it is used. The longest match wins: for
    // "/home/a" with mounts "/" and "/home", the latter is chosen.
    const MountEntry* best = nullptr;
    for (const MountEntry& entry : mounts) {
        // The later of two mounts on one point hides the earlier: ">=" keeps the last.
        if (startsWithFolder(real, entry.mountPoint) &&
            (!best || entry.mountPoint.size() >= best->mountPoint.size()))
            best = &entry;
    }
    if (!best) return false;
    info.kind = ZorvClassifyMount(*best);
    // Spares the label search and the size query; the other fields keep their defaults.
    if (kindOnly) return true;
    info.volumeName = best->mountPoint;
    info.volumeId = best->device;
    info.label = findLabel(best->source);
    struct statvfs volume {};
    std::string measured = real; // a missing path is measured at the nearest folder above it
    while (::statvfs(measured.c_str(), &volume) != 0 && measured != "/")
        measured = posixpath::parentOf(measured);
    // The loop ends on success or at "/", so the call is repeated to tell which. If it fails, the
    // sizes keep their defaults and the description still counts as found.
    if (::statvfs(measured.c_str(), &volume) == 0) {
        // Block counts are in units of f_frsize; f_bsize stands in where that is zero. With 1000
        // blocks of 4096 bytes the total is 4096000.
        const std::uint64_t unit = volume.f_frsize ? volume.f_frsize : volume.f_bsize;
        info.totalBytes = static_cast<std::uint64_t>(volume.f_blocks) * unit;
        info.freeBytes =
            std::min<std::uint64_t>(static_cast<std::uint64_t>(volume.f_bavail) * unit, info.totalBytes);
    }
    return true;
}

} // namespace tz
