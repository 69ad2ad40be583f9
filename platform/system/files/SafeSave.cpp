// Safe saving: a temporary file beside the target, written whole, synced and renamed over it; the leftovers
// of killed processes are swept.
#include "platform/system/files/FileSystemParts.h"

#include "platform/base/ThreadAnnotations.h"
#include "platform/system/core/Identifiers.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

namespace tz::fileparts {

// A temporary file beside a target is named ".<target name>.tz-save-<process id>-<hex>.tmp", so that a later
// save of the same target can tell the leftovers of a process that was killed from files still being
// written and from files of other programs.
constexpr std::string_view kTemporaryTag = ".tz-save-";

constexpr std::string_view kTemporaryEnd = ".tmp";

InFlightTemporaries& inFlight() {
    static InFlightTemporaries registry;
    return registry;
}

/** A new name beside path that nothing uses yet (see kTemporaryTag). */
std::string temporaryNameBeside(const std::string& path) {
    const UID random = ZorvCreateUID();
    char suffix[64];
    std::snprintf(suffix, sizeof(suffix), "%.*s%ld-%08X%04X%.*s", static_cast<int>(kTemporaryTag.size()),
                  kTemporaryTag.data(), static_cast<long>(::getpid()), static_cast<unsigned>(random.data1),
                  static_cast<unsigned>(random.data2), static_cast<int>(kTemporaryEnd.size()),
                  kTemporaryEnd.data());
    return joined(parentOf(path), "." + nameOf(path) + suffix);
}

/** The process that made name, when name is that of a temporary file for the file named target; 0 for
    any other name. */
pid_t temporaryFileOwner(std::string_view name, std::string_view target) {
    const std::size_t prefixSize = 1 + target.size() + kTemporaryTag.size();
    if (name.size() < prefixSize + kTemporaryEnd.size() || name[0] != '.' ||
        name.substr(1, target.size()) != target ||
        name.substr(1 + target.size(), kTemporaryTag.size()) != kTemporaryTag ||
        name.substr(name.size() - kTemporaryEnd.size()) != kTemporaryEnd)
        return 0;
    const std::string_view rest = name.substr(prefixSize, name.size() - prefixSize - kTemporaryEnd.size());
    const std::size_t dash = rest.find('-');
    if (dash == std::string_view::npos) return 0;
    const std::string_view digits = rest.substr(0, dash);
    const std::string_view hex = rest.substr(dash + 1);
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    const auto isHex = [&](char c) { return isDigit(c) || (c >= 'A' && c <= 'F'); };
    if (digits.empty() || digits.size() > 10 || digits[0] == '0' ||
        !std::all_of(digits.begin(), digits.end(), isDigit))
        return 0;
    if (hex.empty() || !std::all_of(hex.begin(), hex.end(), isHex)) return 0;
    long long pid = 0;
    for (const char c : digits)
        pid = pid * 10 + (c - '0');
    if (pid > std::numeric_limits<pid_t>::max()) return 0;
    return static_cast<pid_t>(pid);
}

/** Removes the regular file at path unless some process holds a lock on it: its writer, whose process id
    may mean nothing here (a process of another pid namespace sharing the folder). */
void removeUnlockedFile(const std::string& path) {
    struct stat info;
    if (!statPath(path, info) || !S_ISREG(info.st_mode)) return;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        ::close(fd);
        return;
    }
    // Without a lock to take (no access, or a file system without locks) the process id decides alone.
    ::unlink(path.c_str());
    if (fd >= 0) ::close(fd);
}

/** Removes what saves of target left behind when their process ended before they did: temporary files for
    target whose process no longer runs, and those of this process that no save of ours is writing (an
    earlier process that had the same id). Files of live processes, of other targets and of other programs
    stay. */
void removeStaleTemporaries(const std::string& target) {
    const std::string folder = parentOf(target);
    const std::string name = nameOf(target);
    const pid_t self = ::getpid();
    std::vector<std::pair<std::string, pid_t>> candidates;
    DIR* directory = ::opendir(folder.c_str());
    if (!directory) return;
    while (const dirent* entry = ::readdir(directory)) {
        if (const pid_t owner = temporaryFileOwner(entry->d_name, name))
            candidates.emplace_back(joined(folder, entry->d_name), owner);
    }
    ::closedir(directory);

    for (const auto& [path, owner] : candidates) {
        if (owner == self) {
            MutexLock lock(inFlight().mutex);
            struct stat info;
            if (!statPath(path, info) || inFlight().files.count({info.st_dev, info.st_ino}) > 0) continue;
            removeUnlockedFile(path);
            continue;
        }
        if (::kill(owner, 0) == 0 || errno != ESRCH) continue; // alive, or not ours to judge
        removeUnlockedFile(path);
    }
}

/** Creates a new temporary file beside path (permissions from the process's umask), entered in entry as
    one this process is writing and locked for as long as entry lives; -1 on failure. */
int createTemporaryBeside(const std::string& path, std::string& temporary, InFlightEntry& entry) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = temporaryNameBeside(path);
        MutexLock lock(inFlight().mutex);
        const int fd = ::open(temporary.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0) {
            if (entry.enter(fd)) return fd;
            ::close(fd);
            ::unlink(temporary.c_str());
            return -1;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

bool writeAll(int fd, const char* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t written = ::write(fd, bytes, count);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (written == 0) return false;
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

void syncFolderOf(const std::string& path) {
    const int fd = ::open(parentOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd); // only for durability: the rename itself has already succeeded
    ::close(fd);
}

} // namespace tz::fileparts

namespace tz {

bool ZorvSaveFileSafely(const char* path, const SafeSaveWriter& writer) {
    if (fileparts::isEmptyPath(path) || !writer || fileparts::isResource(path) ||
        fileparts::isProtocolLocation(path))
        return false;
    std::string target = fileparts::resolvePath(path);
    struct stat existing;
    const bool exists = fileparts::statPath(target, existing);
    if (exists && S_ISLNK(existing.st_mode)) {
        if (char* real = ::realpath(target.c_str(), nullptr)) {
            target = real;
            std::free(real);
        }
        if (::stat(target.c_str(), &existing) != 0) existing.st_mode = 0;
    }
    if (exists && S_ISDIR(existing.st_mode)) return false;

    std::string temporary;
    fileparts::InFlightEntry entry;
    const int fd = fileparts::createTemporaryBeside(target, temporary, entry);
    if (fd < 0) return false;
    if (exists && S_ISREG(existing.st_mode)) ::fchmod(fd, existing.st_mode & 07777);

    auto* stream = new fileparts::FileStream(fd, false, true);
    bool ok = false;
    try {
        ok = writer(*stream);
    } catch (...) {
        ok = false; // nothing may cross the library's edge
    }
    ok = ok && !stream->hasFailed() && stream->sync();
    ok = stream->close() && ok; // a writer that kept the stream finds it closed
    stream->release();          // the stream we opened
    if (ok) {
        std::function<void(const std::string&)> hook;
        {
            MutexLock lock(fileparts::inFlight().mutex);
            hook = fileparts::inFlight().beforeRename;
        }
        if (hook) hook(temporary);
        ok = std::rename(temporary.c_str(), target.c_str()) == 0;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    fileparts::syncFolderOf(target);
    fileparts::removeStaleTemporaries(target);
    return true;
}

void ZorvSetSafeSaveHookForTesting(std::function<void(const std::string& temporaryPath)> hook) {
    MutexLock lock(fileparts::inFlight().mutex);
    fileparts::inFlight().beforeRename = std::move(hook);
}

} // namespace tz
