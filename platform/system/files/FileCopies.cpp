// Copies of files and folders, complete or not at all, with progress and cancel.
#include "platform/system/files/FileSystemParts.h"

#include "platform/system/core/PosixPaths.h"
#include "platform/text/TextString.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace tz::fileparts {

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

} // namespace tz::fileparts
