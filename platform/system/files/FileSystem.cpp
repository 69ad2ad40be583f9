#include "platform/system/files/FileSystem.h"

#include "platform/base/Counted.h"
#include "platform/system/core/Identifiers.h"
#include "platform/system/core/PosixPaths.h"
#include "platform/system/core/Resources.h"
#include "platform/system/files/FileSystemRules.h"
#include "platform/system/files/Volumes.h"
#include "platform/text/TextEncoding.h"
#include "platform/text/TextString.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace tz {
namespace {

// ---- paths ---------------------------------------------------------------------------------------------

using posixpath::isFolderPath;
using posixpath::nameOf;
using posixpath::parentOf;
using posixpath::trimmed;

bool isEmptyPath(const char* path) { return !path || !*path; }

bool statPath(const std::string& path, struct stat& info) { return ::lstat(path.c_str(), &info) == 0; }

bool sameEntry(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string joined(const std::string& folder, std::string_view name) {
    if (folder.empty()) return std::string(name);
    std::string path = folder;
    if (path.back() != '/') path += '/';
    path += name;
    return path;
}

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

struct TextHolder {
    IString* text = ZorvCreateString();
    ~TextHolder() { text->release(); } // the holder's own text
    TextHolder() = default;
    TextHolder(const TextHolder&) = delete;
    TextHolder& operator=(const TextHolder&) = delete;
};

/** Whether two names are the same on a file system blind to case (full Unicode case folding). Names that
    are not UTF-8 compare byte for byte. */
bool sameNameIgnoringCase(std::string_view a, std::string_view b) {
    if (a == b) return true;
    if (isAscii(a) && isAscii(b)) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   const auto lower = [](char c) {
                       return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
                   };
                   return lower(x) == lower(y);
               });
    }
    TextHolder first, second;
    if (!first.text->appendCString(kEncodingUTF8, a.data(), static_cast<std::int32_t>(a.size())) ||
        !second.text->appendCString(kEncodingUTF8, b.data(), static_cast<std::int32_t>(b.size())))
        return false;
    return first.text->compare(second.text, IString::kIgnoreCase) == 0;
}

/** The names in a folder, in byte order; false when it cannot be read whole (names then holds what was
    read). */
bool readNames(const std::string& folder, std::vector<std::string>& names) {
    names.clear();
    DIR* directory = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!directory) return false;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(directory);
        if (!entry) break;
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        names.emplace_back(name);
    }
    const bool whole = errno == 0;
    ::closedir(directory);
    std::sort(names.begin(), names.end());
    return whole;
}

/** The names in a folder, in byte order; empty when it cannot be read. */
std::vector<std::string> listNames(const std::string& folder) {
    std::vector<std::string> names;
    if (!readNames(folder, names)) names.clear();
    return names;
}

/** The names in a folder with the type the folder reports for each (DT_UNKNOWN where it keeps it back),
    in byte order of the names; empty when it cannot be read. */
std::vector<std::pair<std::string, unsigned char>> listTypedNames(const std::string& folder) {
    std::vector<std::pair<std::string, unsigned char>> names;
    DIR* directory = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!directory) return names;
    while (const dirent* entry = ::readdir(directory)) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        names.emplace_back(std::string(name), entry->d_type);
    }
    ::closedir(directory);
    std::sort(names.begin(), names.end());
    return names;
}

/** The path as the file system holds it. Paths are taken as they are while the case rule says they are
    case-sensitive, or when the entry exists as written. Otherwise each component that does not exist as
    written is looked up without regard to case (the first in byte order wins); from the first component
    found in no way on, the rest is kept as given, so that new entries get the case they were given. */
std::string resolvePath(const char* path) {
    std::string text = trimmed(path);
    struct stat info;
    if (ZorvIsFileSystemCaseSensitive() || statPath(text, info)) return text;

    const bool absolute = text.front() == '/';
    std::string resolved = absolute ? "/" : "";
    bool missing = false;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string::npos) end = text.size();
        const std::string_view component(text.data() + start, end - start);
        start = end + 1;
        if (component.empty()) continue;
        const std::string candidate = joined(resolved, component);
        if (missing || component == "." || component == ".." || statPath(candidate, info)) {
            resolved = candidate;
            continue;
        }
        std::string found;
        for (const std::string& name : listNames(resolved)) {
            if (sameNameIgnoringCase(name, component)) {
                found = name;
                break;
            }
        }
        if (found.empty()) {
            missing = true;
            resolved = candidate;
        } else {
            resolved = joined(resolved, found);
        }
    }
    return resolved;
}

/** rename that never replaces an existing entry. */
bool renameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
    // File systems without the flag: the check and the rename are two steps there.
    struct stat info;
    if (statPath(to, info)) {
        errno = EEXIST;
        return false;
    }
    return std::rename(from.c_str(), to.c_str()) == 0;
}

/** Whether inner is folder itself or lies below it (both resolved through links). */
bool isWithin(const std::string& folder, const std::string& inner) {
    std::error_code error;
    const std::filesystem::path outer = std::filesystem::weakly_canonical(folder, error);
    if (error) return true; // cannot tell: answer the cautious way
    const std::filesystem::path candidate = std::filesystem::weakly_canonical(inner, error);
    if (error) return true;
    const std::string a = outer.string();
    const std::string b = candidate.string();
    return b == a ||
           (b.size() > a.size() && b.compare(0, a.size(), a) == 0 && (a == "/" || b[a.size()] == '/'));
}

bool isRootFolder(const std::string& path) {
    if (path == "/") return true;
    char* real = ::realpath(path.c_str(), nullptr);
    const bool root = real && std::string_view(real) == "/";
    std::free(real);
    return root;
}

FileTime localTimeOf(const struct timespec& moment) {
    FileTime time;
    struct tm parts {};
    const time_t seconds = moment.tv_sec;
    if (!::localtime_r(&seconds, &parts)) return time;
    time.year = parts.tm_year + 1900;
    time.month = parts.tm_mon + 1;
    time.day = parts.tm_mday;
    time.hour = parts.tm_hour;
    time.minute = parts.tm_min;
    time.second = parts.tm_sec;
    time.millisecond = static_cast<std::int32_t>(moment.tv_nsec / 1000000);
    return time;
}

struct timespec timeOf(const struct statx_timestamp& stamp) {
    struct timespec moment {};
    moment.tv_sec = stamp.tv_sec;
    moment.tv_nsec = stamp.tv_nsec;
    return moment;
}

bool describe(const std::string& path, FileInfo& info) {
    // One statx answers type, size and every time: listings describe each entry, so one call instead of two
    // for all but links.
    constexpr unsigned int kWanted = STATX_BASIC_STATS | STATX_BTIME;
    struct statx own {};
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, kWanted, &own) != 0) return false;
    info.path = path;
    info.name = nameOf(path);
    info.isLink = S_ISLNK(own.stx_mode);
    struct statx target = own;
    if (info.isLink && ::statx(AT_FDCWD, path.c_str(), 0, kWanted, &target) != 0)
        target = own; // a dangling link stays a link
    info.isFolder = S_ISDIR(target.stx_mode);
    info.size = S_ISREG(target.stx_mode) ? static_cast<std::int64_t>(target.stx_size) : -1;
    info.modified = localTimeOf(timeOf(target.stx_mtime));
    info.accessed = localTimeOf(timeOf(target.stx_atime));
    info.created = (target.stx_mask & STATX_BTIME) != 0 ? localTimeOf(timeOf(target.stx_btime)) : FileTime();
    return true;
}

// ---- temporary files ----------------------------------------------------------------------------------

// A temporary file beside a target is named ".<target name>.tz-save-<process id>-<hex>.tmp", so that a later
// save of the same target can tell the leftovers of a process that was killed from files still being
// written and from files of other programs.
constexpr std::string_view kTemporaryTag = ".tz-save-";
constexpr std::string_view kTemporaryEnd = ".tmp";

/** The temporary files this process is writing, by device and inode, so that no save of ours removes
    another one's file whatever path it was reached by. Counted: an entry stays until the rename that ends
    its save, by which time a later save may already have a new file with the same inode number. The lock
    is held from the creation of a file to its entry here, and while a save looks at the files of this
    process. */
struct InFlightTemporaries {
    std::mutex mutex;
    std::multiset<std::pair<dev_t, ino_t>> files;
    std::function<void(const std::string&)> beforeRename; // tests only
};

InFlightTemporaries& inFlight() {
    static InFlightTemporaries registry;
    return registry;
}

/** A temporary file of ours being written: its entry in the registry and its lock, both kept until the end
    of the scope (after the rename), so that no sweep of ours or of another process takes it for a
    leftover while the stream that wrote it is already closed. */
class InFlightEntry {
public:
    InFlightEntry() = default;
    InFlightEntry(const InFlightEntry&) = delete;
    InFlightEntry& operator=(const InFlightEntry&) = delete;
    ~InFlightEntry() {
        if (lockFd < 0) return;
        {
            std::lock_guard lock(inFlight().mutex);
            if (const auto found = inFlight().files.find(file); found != inFlight().files.end())
                inFlight().files.erase(found); // one entry: another save may share the inode number
        }
        ::close(lockFd);
    }

    /** Locks and enters the file open at fd; the registry's lock is held by the caller. False when the
        file could not be entered. */
    bool enter(int fd) {
        struct stat info;
        if (::fstat(fd, &info) != 0) return false;
        // A lock belongs to the open file, shared by every descriptor of it: this one keeps it held
        // once the stream has closed fd.
        lockFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (lockFd < 0) return false;
        ::flock(lockFd, LOCK_EX | LOCK_NB); // a new file: nobody else holds it
        file = {info.st_dev, info.st_ino};
        inFlight().files.insert(file);
        return true;
    }

private:
    std::pair<dev_t, ino_t> file{};
    int lockFd = -1;
};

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
            std::lock_guard lock(inFlight().mutex);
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
        std::lock_guard lock(inFlight().mutex);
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

// ---- streams -------------------------------------------------------------------------------------------

class FileStream final : public Counted<IStream> {
public:
    FileStream(int fd, bool readable, bool writable) : fd(fd), readable(readable), writable(writable) {}

    std::int32_t read(void* destination, std::int32_t size) override {
        if (size <= 0) return 0;
        if (fd < 0 || !readable || !destination) return -1;
        auto* bytes = static_cast<char*>(destination);
        std::int32_t total = 0;
        while (total < size) {
            const ssize_t got = ::read(fd, bytes + total, static_cast<std::size_t>(size - total));
            if (got < 0) {
                if (errno == EINTR) continue;
                return total > 0 ? total : -1;
            }
            if (got == 0) break;
            total += static_cast<std::int32_t>(got);
        }
        return total;
    }

    /** All or nothing as far as the answer goes: a write that stops short answers -1. */
    std::int32_t write(const void* source, std::int32_t size) override {
        if (size < 0 || fd < 0 || !writable || (size > 0 && !source)) return -1;
        if (!writeAll(fd, static_cast<const char*>(source), static_cast<std::size_t>(size))) {
            failed = true;
            return -1;
        }
        return size;
    }

    std::int64_t tell() override { return fd < 0 ? -1 : ::lseek(fd, 0, SEEK_CUR); }
    bool isSeekable() const override { return fd >= 0; }

    std::int64_t seek(std::int64_t offset, std::int32_t mode) override {
        if (fd < 0) return -1;
        int whence;
        switch (mode) {
        case kSeekSet:
            whence = SEEK_SET;
            break;
        case kSeekCurrent:
            whence = SEEK_CUR;
            break;
        case kSeekEnd:
            whence = SEEK_END;
            break;
        default:
            return -1;
        }
        return ::lseek(fd, static_cast<off_t>(offset), whence);
    }

    /** Whether a write has failed since the stream was opened. */
    bool hasFailed() const { return failed; }

    bool sync() { return fd >= 0 && ::fsync(fd) == 0; }

    /** Closes the file; later operations fail. False when the close reported an error. */
    bool close() {
        if (fd < 0) return false;
        const int result = ::close(std::exchange(fd, -1));
        return result == 0;
    }

private:
    ~FileStream() override {
        if (fd >= 0) ::close(fd);
    }

    int fd;
    bool readable;
    bool writable;
    bool failed = false;
};

IStream* openFile(const std::string& path, std::int32_t mode) {
    const bool create = (mode & IFileSystem::kOpenCreate) != 0;
    const bool keep = (mode & IFileSystem::kOpenKeep) != 0;
    const bool readable = (mode & IFileSystem::kOpenRead) != 0;
    const bool writable = (mode & IFileSystem::kOpenWrite) != 0 || create;
    if (!readable && !writable) return nullptr;

    int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK; // no waiting for a writer when the path is a pipe
    flags |= readable && writable ? O_RDWR : (writable ? O_WRONLY : O_RDONLY);
    if (create) flags |= O_CREAT;
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) return nullptr;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Emptied only now that the path is known to be a regular file.
    if (create && !keep && ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return nullptr;
    }
    if (writable && keep && ::lseek(fd, 0, SEEK_END) < 0) {
        ::close(fd);
        return nullptr;
    }
    return new FileStream(fd, readable, writable);
}

// ---- copies --------------------------------------------------------------------------------------------

/** A copy's progress: the bytes to copy (counted beforehand) and those done so far. */
struct CopyProgress {
    IFileProgress* progress = nullptr;
    std::uint64_t total = 0;
    std::uint64_t done = 0;

    bool cancelled() const { return progress && progress->isCancelled(); }
    void add(std::uint64_t bytes) {
        done += bytes;
        if (progress && total > 0) progress->setProgress(std::min(1.0, static_cast<double>(done) / total));
    }
};

/** The bytes of the regular files at path and below it (links not followed). */
std::uint64_t countBytes(const std::string& path, std::int32_t depth = 0) {
    struct stat info;
    if (!statPath(path, info)) return 0;
    if (S_ISREG(info.st_mode)) return static_cast<std::uint64_t>(info.st_size);
    if (!S_ISDIR(info.st_mode) || depth > 256) return 0;
    std::uint64_t total = 0;
    for (const std::string& name : listNames(path))
        total += countBytes(joined(path, name), depth + 1);
    return total;
}

/** Copies the file's bytes and permissions into a new temporary file beside destination and gives it the
    destination's name at the end; nothing appears at destination unless the copy is complete (a cancel
    between blocks removes the temporary file). */
/** Copies a file. Within a folder copy that is itself built under a temporary name (direct), the file is
    written under its own name at once: the folder appears only once it is complete. */
bool copyRegularFile(const std::string& source, const std::string& destination, CopyProgress& progress,
                     bool direct = false) {
    const int input = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (input < 0) return false;
    struct stat info;
    if (::fstat(input, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(input);
        return false;
    }
    std::string temporary;
    InFlightEntry entry;
    const int output =
        direct ? ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR)
               : createTemporaryBeside(destination, temporary, entry);
    if (output < 0) {
        ::close(input);
        return false;
    }
    bool ok = ::fchmod(output, info.st_mode & 07777) == 0;
    std::vector<char> buffer(1 << 16);
    while (ok) {
        if (progress.cancelled()) {
            ok = false;
            break;
        }
        const ssize_t got = ::read(input, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        ok = writeAll(output, buffer.data(), static_cast<std::size_t>(got));
        if (ok) progress.add(static_cast<std::uint64_t>(got));
    }
    ::close(input);
    ok = (::close(output) == 0) && ok;
    if (direct) return ok; // a failure removes the whole temporary folder
    if (ok) ok = renameNoReplace(temporary, destination);
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

/** Copies what folder holds into the existing folder target; links are copied as links, pipes, sockets
    and devices are left out. */
bool copyFolderContent(const std::string& folder, const std::string& target, CopyProgress& progress) {
    std::vector<std::string> names;
    if (!readNames(folder, names)) return false; // a copy without what could not be read is no copy
    for (const std::string& name : names) {
        if (progress.cancelled()) return false;
        const std::string from = joined(folder, name);
        const std::string to = joined(target, name);
        struct stat info;
        if (!statPath(from, info)) return false;
        if (S_ISLNK(info.st_mode)) {
            std::vector<char> link(PATH_MAX + 1);
            const ssize_t length = ::readlink(from.c_str(), link.data(), link.size() - 1);
            if (length < 0) return false;
            link[static_cast<std::size_t>(length)] = 0;
            if (::symlink(link.data(), to.c_str()) != 0) return false;
        } else if (S_ISDIR(info.st_mode)) {
            if (::mkdir(to.c_str(), (info.st_mode & 07777) | S_IRWXU) != 0) return false;
            if (!copyFolderContent(from, to, progress)) return false;
            ::chmod(to.c_str(), info.st_mode & 07777);
        } else if (S_ISREG(info.st_mode)) {
            if (!copyRegularFile(from, to, progress, true)) return false;
        }
    }
    return true;
}

/** Whether the folders at and below path (links not followed) can be read and changed by this process, so
    that everything in them can be removed. */
bool foldersTakeRemoval(const std::string& path, std::int32_t depth = 0) {
    struct stat info;
    if (!statPath(path, info) || depth > 256) return false;
    if (!S_ISDIR(info.st_mode)) return true;
    if (::faccessat(AT_FDCWD, path.c_str(), R_OK | W_OK | X_OK, AT_EACCESS) != 0) return false;
    std::vector<std::string> names;
    if (!readNames(path, names)) return false;
    for (const std::string& name : names)
        if (!foldersTakeRemoval(joined(path, name), depth + 1)) return false;
    return true;
}

/** Whether the entry at path can be removed whole: its folder and every folder in it take the change. */
bool isRemovable(const std::string& path) {
    return ::faccessat(AT_FDCWD, parentOf(path).c_str(), W_OK | X_OK, AT_EACCESS) == 0 &&
           foldersTakeRemoval(path);
}

bool removeAll(const std::string& path) {
    std::error_code error;
    std::filesystem::remove_all(path, error);
    return !error;
}

/** Builds the copy in a temporary folder beside destination and renames it at the end. */
bool copyFolder(const std::string& source, const std::string& destination, CopyProgress& progress) {
    const std::string temporary = temporaryNameBeside(destination);
    struct stat info;
    if (::stat(source.c_str(), &info) != 0) return false;
    if (::mkdir(temporary.c_str(), S_IRWXU) != 0) return false;
    bool ok = copyFolderContent(source, temporary, progress);
    if (ok) {
        ::chmod(temporary.c_str(), info.st_mode & 07777);
        ok = renameNoReplace(temporary, destination);
    }
    if (!ok) removeAll(temporary);
    return ok;
}

bool copyEntry(const std::string& source, const std::string& destination, IFileProgress* reporter) {
    struct stat info;
    if (::stat(source.c_str(), &info) != 0) return false;
    CopyProgress progress;
    progress.progress = reporter;
    if (reporter) progress.total = countBytes(source);
    bool ok;
    if (S_ISDIR(info.st_mode)) {
        if (isWithin(source, destination)) return false;
        ok = copyFolder(source, destination, progress);
    } else {
        ok = copyRegularFile(source, destination, progress);
    }
    if (ok && reporter) reporter->setProgress(1.0);
    return ok;
}

// ---- trash ---------------------------------------------------------------------------------------------

/** $XDG_DATA_HOME when absolute, else $HOME/.local/share; empty without a home. */
std::string dataHome() {
    const char* configured = std::getenv("XDG_DATA_HOME");
    if (configured && configured[0] == '/') return trimmed(configured);
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return joined(trimmed(home), ".local/share");
    return {};
}

/** The top of the mount that holds path: the last folder upwards on the same device. */
std::string mountTopOf(const std::string& path, dev_t device) {
    std::string top = parentOf(path);
    for (int guard = 0; guard < 4096 && top != "/"; ++guard) {
        const std::string above = parentOf(top);
        struct stat info;
        if (::stat(above.c_str(), &info) != 0 || info.st_dev != device) break;
        top = above;
    }
    return top;
}

/** Makes folder (mode 0700) unless it is there as a real folder; false when it cannot be. */
bool ensurePrivateFolder(const std::string& folder) {
    if (::mkdir(folder.c_str(), S_IRWXU) == 0) return true;
    struct stat info;
    return errno == EEXIST && ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string percentEncoded(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
    }
    return out;
}

std::string deletionDate() {
    const time_t now = ::time(nullptr);
    struct tm parts {};
    ::localtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%S", &parts);
    return text;
}

/** The n-th name for an entry in the trash: the name, then "name 2.ext", "name 3.ext", ... */
std::string numberedName(const std::string& name, int number) {
    if (number == 1) return name;
    const std::size_t dot = name.rfind('.');
    const bool hasExtension = dot != std::string::npos && dot > 0;
    const std::string stem = hasExtension ? name.substr(0, dot) : name;
    return stem + " " + std::to_string(number) + (hasExtension ? name.substr(dot) : std::string());
}

/** Moves the entry at path (resolved, existing) into the trash of its device; false, the entry left where
    it is, when no trash there can take it. */
bool moveToTrash(const std::string& path) {
    struct stat entry;
    if (!statPath(path, entry)) return false;
    // The entry's own name with its folder's links resolved: the place the trash info records.
    std::string folder = parentOf(path);
    if (char* real = ::realpath(folder.c_str(), nullptr)) {
        folder = real;
        std::free(real);
    }
    const std::string original = joined(folder, nameOf(path));

    std::string trash;
    std::string recorded = original; // absolute in the home trash
    const std::string home = dataHome();
    struct stat homeInfo;
    if (!home.empty() && ::stat(home.c_str(), &homeInfo) == 0 && homeInfo.st_dev == entry.st_dev) {
        trash = joined(home, "Trash");
    } else {
        const std::string top = mountTopOf(original, entry.st_dev);
        trash = joined(top, ".Trash-" + std::to_string(::getuid()));
        // Relative to the top of the mount, so the trash stays right where the volume is mounted next.
        recorded = top == "/" ? original.substr(1) : original.substr(top.size() + 1);
    }
    if (isWithin(path, trash)) return false; // the trash itself, or a folder holding it
    if (!ensurePrivateFolder(trash) || !ensurePrivateFolder(joined(trash, "files")) ||
        !ensurePrivateFolder(joined(trash, "info")))
        return false;
    struct stat trashInfo;
    if (::stat(joined(trash, "files").c_str(), &trashInfo) != 0 || trashInfo.st_dev != entry.st_dev)
        return false; // never copied across devices: a trash is a rename or nothing

    const std::string text =
        "[Trash Info]\nPath=" + percentEncoded(recorded) + "\nDeletionDate=" + deletionDate() + "\n";
    for (int number = 1; number <= 1000; ++number) {
        const std::string name = numberedName(nameOf(original), number);
        const std::string info = joined(joined(trash, "info"), name + ".trashinfo");
        const std::string target = joined(joined(trash, "files"), name);
        // The info comes first: its exclusive creation reserves the name.
        const int fd = ::open(info.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        const bool written = writeAll(fd, text.data(), text.size());
        const bool closed = ::close(fd) == 0;
        if (!written || !closed) {
            ::unlink(info.c_str());
            return false;
        }
        if (renameNoReplace(path, target)) return true;
        const int error = errno;
        ::unlink(info.c_str());
        if (error == EEXIST) continue; // an entry without info: take the next name
        return false;
    }
    return false;
}

// ---- iteration -----------------------------------------------------------------------------------------

class FolderIterator final : public Counted<IFolderIterator> {
public:
    explicit FolderIterator(std::vector<FileInfo> entries) : entries(std::move(entries)) {}

    bool next(FileInfo& entry) override {
        if (position >= entries.size()) return false;
        entry = entries[position++];
        return true;
    }

private:
    ~FolderIterator() override = default;

    std::vector<FileInfo> entries;
    std::size_t position = 0;
};

// ---- compiled-in files ---------------------------------------------------------------------------------

/** Reads the bytes of a compiled-in file, which live as long as the program. */
class ResourceStream final : public Counted<IStream> {
public:
    ResourceStream(const unsigned char* data, std::size_t size)
        : data(data), size(static_cast<std::int64_t>(size)) {}

    std::int32_t read(void* destination, std::int32_t count) override {
        if (count <= 0) return 0;
        if (!destination) return -1;
        const std::int64_t available = size - position;
        const auto taken = static_cast<std::int32_t>(std::min<std::int64_t>(count, available));
        if (taken <= 0) return 0;
        std::memcpy(destination, data + position, static_cast<std::size_t>(taken));
        position += taken;
        return taken;
    }
    std::int32_t write(const void*, std::int32_t) override { return -1; }
    std::int64_t tell() override { return position; }
    bool isSeekable() const override { return true; }
    std::int64_t seek(std::int64_t offset, std::int32_t mode) override {
        std::int64_t base;
        switch (mode) {
        case kSeekSet:
            base = 0;
            break;
        case kSeekCurrent:
            base = position;
            break;
        case kSeekEnd:
            base = size;
            break;
        default:
            return -1;
        }
        if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0) return -1;
        position = base + offset;
        return position;
    }

private:
    ~ResourceStream() override = default;

    const unsigned char* data;
    std::int64_t size;
    std::int64_t position = 0;
};

/** What a resource location holds: a file (with its bytes), a folder, or nothing (also for a location
    whose path would leave the tree). */
struct ResourceEntryInfo {
    enum Kind { kNone, kFile, kFolder } kind = kNone;
    std::string path;
    const unsigned char* data = nullptr;
    std::size_t size = 0;
};

ResourceEntryInfo findResourceEntry(const char* location) {
    ResourceEntryInfo entry;
    if (!ZorvResourcePath(location, entry.path)) return entry;
    if (ZorvFindResource(entry.path, entry.data, entry.size))
        entry.kind = ResourceEntryInfo::kFile;
    else if (ZorvIsResourceFolder(entry.path))
        entry.kind = ResourceEntryInfo::kFolder;
    return entry;
}

bool describeResource(const std::string& path, FileInfo& info) {
    const std::string location = std::string(kResourceScheme) + path;
    const ResourceEntryInfo entry = findResourceEntry(location.c_str());
    if (entry.kind == ResourceEntryInfo::kNone) return false;
    info = FileInfo();
    info.path = location;
    info.name = path.substr(path.rfind('/') + 1);
    info.isFolder = entry.kind == ResourceEntryInfo::kFolder;
    info.size = info.isFolder ? -1 : static_cast<std::int64_t>(entry.size);
    return true;
}

bool isResource(const char* path) { return path && ZorvIsResourceLocation(path); }

// ---- protocols -----------------------------------------------------------------------------------------

/** A location "<protocol>://<host>/<path>" taken apart. */
struct ProtocolLocation {
    std::string protocol; // lower case
    std::string host;
    std::string path; // without the leading "/"
};

std::string lowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

/** Whether text is a protocol name: a letter, then letters, digits, "+", "-" and ".". */
bool isProtocolName(std::string_view text) {
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text.front()))) return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    });
}

/** Splits a location of a protocol other than the compiled-in files; false for a POSIX path. */
bool splitProtocolLocation(const char* location, ProtocolLocation& out) {
    if (!location || ZorvIsResourceLocation(location)) return false;
    const std::string_view text(location);
    const std::size_t colon = text.find("://");
    if (colon == std::string_view::npos || !isProtocolName(text.substr(0, colon))) return false;
    out.protocol = lowerAscii(text.substr(0, colon));
    const std::string_view rest = text.substr(colon + 3);
    const std::size_t slash = rest.find('/');
    out.host = std::string(rest.substr(0, slash));
    out.path = slash == std::string_view::npos ? std::string() : std::string(rest.substr(slash + 1));
    return true;
}

class ProtocolRegistry final : public IProtocolRegistry {
public:
    bool registerProtocol(IProtocolHandler* handler) override {
        if (!handler) return false;
        const char* name = handler->getProtocol();
        if (!name || !isProtocolName(name)) return false;
        const std::string protocol = lowerAscii(name);
        if (protocol == "file" || protocol == "resource") return false; // served here, never taken over
        std::lock_guard guard(mutex);
        return handlers.try_emplace(protocol, handler).second;
    }

    bool unregisterProtocol(IProtocolHandler* handler) override {
        if (!handler || !handler->getProtocol()) return false;
        ObjectRef<IProtocolHandler> removed; // released after the lock is dropped
        std::lock_guard guard(mutex);
        auto found = handlers.find(lowerAscii(handler->getProtocol()));
        if (found == handlers.end() || found->second.get() != handler) return false;
        removed = std::move(found->second);
        handlers.erase(found);
        return true;
    }

    ObjectRef<IProtocolHandler> findProtocol(const char* protocol) const override {
        if (!protocol) return {};
        std::lock_guard guard(mutex);
        auto found = handlers.find(lowerAscii(protocol));
        return found == handlers.end() ? ObjectRef<IProtocolHandler>() : found->second;
    }

private:
    mutable std::mutex mutex;
    std::map<std::string, ObjectRef<IProtocolHandler>> handlers;
};

ProtocolRegistry& protocolRegistry() {
    static auto* registry = new ProtocolRegistry; // never destroyed: handlers may be asked for at exit
    return *registry;
}

/** The handler of a protocol location, or null: for a POSIX path, a compiled-in file, and a location of
    a protocol nobody registered (which then has nothing). isLocation tells a location from a POSIX path. */
ObjectRef<IProtocolHandler> handlerFor(const char* path, ProtocolLocation& location, bool& isLocation) {
    isLocation = splitProtocolLocation(path, location);
    return isLocation ? protocolRegistry().findProtocol(location.protocol.c_str())
                      : ObjectRef<IProtocolHandler>();
}

bool isProtocolLocation(const char* path) {
    ProtocolLocation location;
    return splitProtocolLocation(path, location);
}

bool hasWriteBit(const struct stat& info) { return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0; }

// ---- the file system -----------------------------------------------------------------------------------

class PosixFileSystem final : public IFileSystem {
public:
    IStream* openStream(const char* path, std::int32_t mode) override {
        if (isResource(path)) {
            // Read only: any mode that writes or makes a file is refused.
            if ((mode & (kOpenWrite | kOpenCreate)) != 0 || (mode & kOpenRead) == 0) return nullptr;
            const ResourceEntryInfo entry = findResourceEntry(path);
            if (entry.kind != ResourceEntryInfo::kFile) return nullptr;
            return new ResourceStream(entry.data, entry.size);
        }
        ProtocolLocation location;
        bool isLocation = false;
        if (ObjectRef<IProtocolHandler> handler = handlerFor(path, location, isLocation))
            return handler->openStream(location.host.c_str(), location.path.c_str(), mode);
        if (isLocation || isEmptyPath(path)) return nullptr;
        return openFile(resolvePath(path), mode);
    }

    bool fileExists(const char* path) override {
        if (isResource(path)) return findResourceEntry(path).kind != ResourceEntryInfo::kNone;
        ProtocolLocation location;
        bool isLocation = false;
        if (ObjectRef<IProtocolHandler> handler = handlerFor(path, location, isLocation))
            return handler->fileExists(location.host.c_str(), location.path.c_str());
        if (isLocation || isEmptyPath(path)) return false;
        struct stat info;
        return statPath(resolvePath(path), info);
    }

    bool getFileInfo(const char* path, FileInfo& info) override {
        if (isResource(path)) {
            std::string tree;
            return ZorvResourcePath(path, tree) && describeResource(tree, info);
        }
        ProtocolLocation location;
        bool isLocation = false;
        if (ObjectRef<IProtocolHandler> handler = handlerFor(path, location, isLocation))
            return handler->getFileInfo(location.host.c_str(), location.path.c_str(), info);
        return !isLocation && !isEmptyPath(path) && describe(resolvePath(path), info);
    }

    bool removeFile(const char* path, std::int32_t mode) override {
        if (isEmptyPath(path) || isResource(path) || isProtocolLocation(path)) return false;
        const std::string file = resolvePath(path);
        struct stat info;
        if (!statPath(file, info) || S_ISDIR(info.st_mode)) return false;
        if (mode & kRemoveToWasteBin) return moveToTrash(file);
        return ::unlink(file.c_str()) == 0;
    }

    bool removeFolder(const char* path, std::int32_t mode) override {
        if (isEmptyPath(path) || isResource(path) || isProtocolLocation(path)) return false;
        const std::string folder = resolvePath(path);
        struct stat info;
        if (!statPath(folder, info) || !S_ISDIR(info.st_mode) || isRootFolder(folder)) return false;
        if (mode & kRemoveToWasteBin) return moveToTrash(folder); // with its contents
        if (mode & kRemoveContents) return removeAll(folder);
        return ::rmdir(folder.c_str()) == 0;
    }

    bool renameFile(const char* path, const char* newName) override {
        if (isEmptyPath(path) || isEmptyPath(newName) || isResource(path) || isProtocolLocation(path))
            return false;
        const std::string_view name(newName);
        if (name == "." || name == ".." || name.find('/') != std::string_view::npos) return false;
        const std::string source = resolvePath(path);
        struct stat info;
        if (!statPath(source, info) || isRootFolder(source)) return false;
        return moveWithin(source, joined(parentOf(source), name));
    }

    IFolderIterator* newIterator(const char* folder, std::int32_t mode) override {
        if (isEmptyPath(folder) || (mode & kIterateAll) == 0) return nullptr;
        if (isResource(folder)) {
            const ResourceEntryInfo listed = findResourceEntry(folder);
            if (listed.kind != ResourceEntryInfo::kFolder) return nullptr;
            std::vector<FileInfo> entries;
            for (const std::string& name : ZorvListResourceFolder(listed.path)) {
                FileInfo entry;
                if (!describeResource(listed.path.empty() ? name : listed.path + "/" + name, entry)) continue;
                if (entry.isFolder ? (mode & kIterateFolders) : (mode & kIterateFiles))
                    entries.push_back(std::move(entry));
            }
            return new FolderIterator(std::move(entries));
        }
        ProtocolLocation location;
        bool isLocation = false;
        if (ObjectRef<IProtocolHandler> handler = handlerFor(folder, location, isLocation))
            return handler->newIterator(location.host.c_str(), location.path.c_str(), mode);
        if (isLocation) return nullptr;
        const std::string path = resolvePath(folder);
        if (!isFolderPath(path)) return nullptr;
        DIR* directory = ::opendir(path.c_str());
        if (!directory) return nullptr;
        ::closedir(directory);
        std::vector<FileInfo> entries;
        if (mode & kIterateTypesOnly) {
            for (const auto& [name, type] : listTypedNames(path)) {
                FileInfo entry;
                if (type == DT_DIR || type == DT_REG) {
                    entry.path = joined(path, name);
                    entry.name = name;
                    entry.isFolder = type == DT_DIR;
                } else if (!describe(joined(path, name), entry)) { // a link, or a type the folder keeps back
                    continue;
                }
                if (entry.isFolder ? (mode & kIterateFolders) : (mode & kIterateFiles))
                    entries.push_back(std::move(entry));
            }
            return new FolderIterator(std::move(entries));
        }
        for (const std::string& name : listNames(path)) {
            FileInfo entry;
            if (!describe(joined(path, name), entry)) continue; // removed meanwhile
            if (entry.isFolder ? (mode & kIterateFolders) : (mode & kIterateFiles))
                entries.push_back(std::move(entry));
        }
        return new FolderIterator(std::move(entries));
    }

    bool createFolder(const char* path) override {
        if (isEmptyPath(path) || isResource(path) || isProtocolLocation(path)) return false;
        const std::string folder = resolvePath(path);
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        return isFolderPath(folder);
    }

    bool moveFile(const char* sourcePath, const char* destinationPath, IFileProgress* progress) override {
        if (isEmptyPath(sourcePath) || isEmptyPath(destinationPath)) return false;
        if (isResource(sourcePath) || isResource(destinationPath)) return false;
        if (isProtocolLocation(sourcePath) || isProtocolLocation(destinationPath)) return false;
        const std::string source = resolvePath(sourcePath);
        struct stat info;
        if (!statPath(source, info) || isRootFolder(source)) return false;
        const std::string written = trimmed(destinationPath);
        if (moveWithin(source, written)) return true;
        if (errno != EXDEV) return false;
        const std::string destination = resolvePath(written.c_str());
        // The source goes only after a complete copy; what could not be removed then would leave it
        // neither as it was nor gone, so that is known before anything is written.
        if (S_ISLNK(info.st_mode) || !isRemovable(source)) return false;
        if (!copyEntry(source, destination, progress)) return false;
        if (S_ISDIR(info.st_mode)) {
            // Whatever could not be removed stays at the source; the complete copy is kept, so that
            // nothing is lost, and the move reports its failure.
            return removeAll(source);
        }
        if (::unlink(source.c_str()) == 0) return true;
        ::unlink(destination.c_str());
        return false;
    }

    bool copyFile(const char* sourcePath, const char* destinationPath, IFileProgress* progress) override {
        if (isEmptyPath(sourcePath) || isEmptyPath(destinationPath)) return false;
        if (isResource(sourcePath) || isResource(destinationPath)) return false;
        if (isProtocolLocation(sourcePath) || isProtocolLocation(destinationPath)) return false;
        const std::string source = resolvePath(sourcePath);
        const std::string destination = resolvePath(destinationPath);
        struct stat info;
        if (!statPath(source, info) || statPath(destination, info)) return false;
        return copyEntry(source, destination, progress);
    }

    bool isCaseSensitive() const override { return ZorvIsFileSystemCaseSensitive(); }

    bool isCaseSensitiveAt(const char* path) override {
        if (!ZorvIsFileSystemCaseSensitive()) return false;
        if (isEmptyPath(path) || path[0] != '/') return true;
        std::string entry = trimmed(path);
        struct statfs volume;
        while (::statfs(entry.c_str(), &volume) != 0) {
            if (entry == "/") return true;
            entry = parentOf(entry);
        }
        // Volumes that fold case whatever the system's rule: FAT, exFAT, NTFS (both drivers), HFS and HFS+.
        static constexpr unsigned long kFoldingTypes[] = {0x4d44,     0x2011BAB0, 0x5346544e,
                                                          0x7366746e, 0x4244,     0x482b};
        const auto type = static_cast<unsigned long>(volume.f_type);
        return std::find(std::begin(kFoldingTypes), std::end(kFoldingTypes), type) == std::end(kFoldingTypes);
    }

    bool getVolumeInfo(const char* path, VolumeDescription& info) override {
        if (isEmptyPath(path) || path[0] != '/') {
            info = VolumeDescription();
            return false;
        }
        return ZorvDescribeVolume(path, info);
    }

    bool isLocalLocation(const char* path) override {
        if (isEmptyPath(path) || path[0] != '/') return false; // compiled-in files and protocols too
        VolumeDescription volume;
        volume.kind = VolumeDescription::kRequestKindOnly;
        if (!ZorvDescribeVolume(path, volume)) return false;
        return volume.kind == VolumeDescription::kLocal || volume.kind == VolumeDescription::kOptical ||
               volume.kind == VolumeDescription::kRemovable;
    }

    std::string getErrorText(std::int32_t code) const override {
        if (code == kErrorWriteProtected) return "The item is write-protected.";
        char buffer[256];
        // The GNU form: the answer may point at a static text instead of the buffer.
        return ::strerror_r(code, buffer, sizeof(buffer));
    }

    bool isWriteProtected(const char* path) override {
        if (isEmptyPath(path) || isResource(path) || isProtocolLocation(path)) return true;
        std::string entry = resolvePath(path);
        struct stat info;
        // A new entry would be made in the nearest existing folder above it.
        while (::stat(entry.c_str(), &info) != 0) {
            if (entry.empty() || entry == "/" || entry == ".") return true;
            const std::string parent = parentOf(entry);
            if (parent == entry) return true;
            entry = parent;
        }
        struct statvfs volume;
        if (::statvfs(entry.c_str(), &volume) == 0 && (volume.f_flag & ST_RDONLY) != 0) return true;
        return !hasWriteBit(info) || ::access(entry.c_str(), W_OK) != 0;
    }

private:
    /** Renames source to the path written (on one device). A destination that is source itself, found
        by a case-blind lookup, takes the new case; any other existing destination makes it fail. errno
        tells why it failed (EXDEV: another device). */
    static bool moveWithin(const std::string& source, const std::string& written) {
        const std::string destination = resolvePath(written.c_str());
        struct stat origin, target;
        if (!statPath(source, origin)) return false;
        if (statPath(destination, target)) {
            if (!sameEntry(origin, target)) {
                errno = EEXIST;
                return false;
            }
            // Only the case changes: the new name keeps the case it was written with.
            const std::string renamed = joined(parentOf(destination), nameOf(written));
            return std::rename(source.c_str(), renamed.c_str()) == 0;
        }
        if (S_ISDIR(origin.st_mode) && isWithin(source, destination)) {
            errno = EINVAL;
            return false;
        }
        return renameNoReplace(source, destination);
    }
};

} // namespace

IFileSystem& ZorvGetFileSystem() {
    static PosixFileSystem fileSystem;
    return fileSystem;
}

IProtocolRegistry& ZorvGetProtocolRegistry() { return protocolRegistry(); }

bool ZorvSaveFileSafely(const char* path, const SafeSaveWriter& writer) {
    if (isEmptyPath(path) || !writer || isResource(path) || isProtocolLocation(path)) return false;
    std::string target = resolvePath(path);
    struct stat existing;
    const bool exists = statPath(target, existing);
    if (exists && S_ISLNK(existing.st_mode)) {
        if (char* real = ::realpath(target.c_str(), nullptr)) {
            target = real;
            std::free(real);
        }
        if (::stat(target.c_str(), &existing) != 0) existing.st_mode = 0;
    }
    if (exists && S_ISDIR(existing.st_mode)) return false;

    std::string temporary;
    InFlightEntry entry;
    const int fd = createTemporaryBeside(target, temporary, entry);
    if (fd < 0) return false;
    if (exists && S_ISREG(existing.st_mode)) ::fchmod(fd, existing.st_mode & 07777);

    auto* stream = new FileStream(fd, false, true);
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
            std::lock_guard lock(inFlight().mutex);
            hook = inFlight().beforeRename;
        }
        if (hook) hook(temporary);
        ok = std::rename(temporary.c_str(), target.c_str()) == 0;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    syncFolderOf(target);
    removeStaleTemporaries(target);
    return true;
}

void ZorvSetSafeSaveHookForTesting(std::function<void(const std::string& temporaryPath)> hook) {
    std::lock_guard lock(inFlight().mutex);
    inFlight().beforeRename = std::move(hook);
}

} // namespace tz
