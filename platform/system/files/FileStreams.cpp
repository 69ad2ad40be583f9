// Streams over files on disk.
#include "platform/system/files/FileSystemParts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace tz::fileparts {

IStream* openFile(const std::string& path, std::int32_t mode) {
    const bool create = (mode & IFileSystem::kOpenCreate) != 0;
    const bool keep = (mode & IFileSystem::kOpenKeep) != 0;
    const bool readable = (mode & IFileSystem::kOpenRead) != 0;
    const bool writable = IFileSystem::isWriteMode(mode);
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

} // namespace tz::fileparts
