// What the parts of the file system share: path helpers, the temporary files of safe saves, the file
// stream, the compiled-in files and the protocol locations. For the file system's own files only.
#pragma once

#include "platform/system/files/FileSystem.h"

#include "platform/base/Counted.h"
#include "platform/base/ThreadAnnotations.h"
#include "platform/system/core/PosixPaths.h"
#include "platform/text/TextString.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tz::fileparts {

using posixpath::isFolderPath;
using posixpath::nameOf;
using posixpath::parentOf;
using posixpath::trimmed;

class FileStream;
class InFlightEntry;
class ResourceStream;
struct InFlightTemporaries;
struct ProtocolLocation;
struct ResourceEntryInfo;

// FilePaths.cpp
bool isEmptyPath(const char* path);
bool statPath(const std::string& path, struct stat& info);
bool sameEntry(const struct stat& a, const struct stat& b);
std::string joined(const std::string& folder, std::string_view name);
bool readNames(const std::string& folder, std::vector<std::string>& names);
std::vector<std::string> listNames(const std::string& folder);
std::vector<std::pair<std::string, unsigned char>> listTypedNames(const std::string& folder);
std::string resolvePath(const char* path);
bool renameNoReplace(const std::string& from, const std::string& to);
bool isWithin(const std::string& folder, const std::string& inner);
bool isRootFolder(const std::string& path);
bool describe(const std::string& path, FileInfo& info);

// SafeSave.cpp
InFlightTemporaries& inFlight();
std::string temporaryNameBeside(const std::string& path);
int createTemporaryBeside(const std::string& path, std::string& temporary, InFlightEntry& entry);
bool writeAll(int fd, const char* bytes, std::size_t count);

// FileStreams.cpp
IStream* openFile(const std::string& path, std::int32_t mode);

// FileCopies.cpp
bool isRemovable(const std::string& path);
bool removeAll(const std::string& path);
bool copyEntry(const std::string& source, const std::string& destination, IFileProgress* reporter);

// FileTrash.cpp
bool moveToTrash(const std::string& path);

// FileResources.cpp
ResourceEntryInfo findResourceEntry(const char* location);
bool describeResource(const std::string& path, FileInfo& info);
bool isResource(const char* path);

// FileProtocols.cpp
ObjectRef<IProtocolHandler> handlerFor(const char* path, ProtocolLocation& location, bool& isLocation);
bool isProtocolLocation(const char* path);
bool hasWriteBit(const struct stat& info);

/** The temporary files this process is writing, by device and inode, so that no save of ours removes
    another one's file whatever path it was reached by. Counted: an entry stays until the rename that ends
    its save, by which time a later save may already have a new file with the same inode number. The lock
    is held from the creation of a file to its entry here, and while a save looks at the files of this
    process. */
struct InFlightTemporaries {
    Mutex mutex;
    std::multiset<std::pair<dev_t, ino_t>> files TZ_GUARDED_BY(mutex);
    std::function<void(const std::string&)> beforeRename TZ_GUARDED_BY(mutex); // tests only
};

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
            MutexLock lock(inFlight().mutex);
            if (const auto found = inFlight().files.find(file); found != inFlight().files.end())
                inFlight().files.erase(found); // one entry: another save may share the inode number
        }
        ::close(lockFd);
    }

    /** Locks and enters the file open at fd; the registry's lock is held by the caller. False when the
        file could not be entered. */
    bool enter(int fd) TZ_REQUIRES(inFlight().mutex) {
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

/** A location "<protocol>://<host>/<path>" taken apart. */
struct ProtocolLocation {
    std::string protocol; // lower case
    std::string host;
    std::string path; // without the leading "/"
};

} // namespace tz::fileparts
