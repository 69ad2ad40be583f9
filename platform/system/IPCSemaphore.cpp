#include "platform/system/IPCSemaphore.h"

#include "platform/base/Counted.h"
#include "platform/base/ThreadAnnotations.h"
#include "platform/system/core/DebugOutput.h"
#include "platform/system/packages/SystemFolders.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace tz {
namespace {

Mutex nameLock;
std::string lastName TZ_GUARDED_BY(nameLock);

/** A lock file held or the hand-over socket, as it was when made: removed at an end the main thread cannot
    take part in. */
struct InstanceFile {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    bool socket = false;
};

// Never held across a call that can block: the end of a program whose main thread is stuck takes it.
Mutex filesLock;
std::vector<InstanceFile> instanceFiles TZ_GUARDED_BY(filesLock);

void forgetInstanceFile(dev_t device, ino_t inode) {
    MutexLock guard(filesLock);
    std::erase_if(instanceFiles,
                  [&](const InstanceFile& file) { return file.device == device && file.inode == inode; });
}

/** Opens that find the file gone after taking its lock, before giving up: each needs a holder that ended
    in between. */
constexpr int kLockAttempts = 16;

/** Whether path names the file open at fd. */
bool isFileAt(int fd, const std::string& path) {
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

void warn(const std::string& text) { ZorvDebugPrintCString(("Single instance: " + text + "\n").c_str()); }

// A runtime folder shared with other users would let them plant or take our lock and socket.
bool isPrivateFolder(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    return info.st_uid == ::getuid() && (info.st_mode & 0077) == 0;
}

bool makePrivateFolder(const std::string& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error) return false;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) return false;
    if ((info.st_mode & 0077) != 0 && ::chmod(path.c_str(), 0700) != 0) return false;
    return true;
}

bool instanceFile(const char* name, const char* extension, std::string& out) {
    out.clear();
    std::string folder;
    if (!ZorvGetInstanceFolder(folder)) return false;
    std::string legal = ZorvMakeLegalFileName(name);
    if (legal.empty()) legal = "instance";
    out = folder + "/" + legal + extension;
    return true;
}

class IPCSemaphore final : public Counted<IIPCSemaphore> {
public:
    ~IPCSemaphore() override { close(); }

    bool open(const char* name) override {
        close();
        {
            MutexLock guard(nameLock);
            lastName = name ? name : "";
        }
        std::string path;
        if (!ZorvGetInstanceLockPath(name, path)) {
            warn("no folder for the lock file; running without the check");
            return false;
        }
        // The holder removes the file before it lets go: a lock taken on a file no longer at the path is
        // let go and the path tried again, so that two processes never hold a lock each.
        for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
            const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd < 0) {
                warn("cannot open " + path + " (" + std::strerror(errno) + "); running without the check");
                return false;
            }
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                const int error = errno;
                ::close(fd);
                if (error == EWOULDBLOCK) return true;
                warn("cannot lock " + path + " (" + std::strerror(error) + "); running without the check");
                return false;
            }
            if (isFileAt(fd, path)) {
                descriptor = fd;
                heldPath = path;
                struct stat held {};
                if (::fstat(fd, &held) == 0) {
                    MutexLock guard(filesLock);
                    instanceFiles.push_back({path, held.st_dev, held.st_ino, false});
                }
                return false;
            }
            ::close(fd);
        }
        warn("the lock file " + path + " keeps going away; running without the check");
        return false;
    }

    void close() override {
        if (descriptor < 0) return;
        if (struct stat held{}; ::fstat(descriptor, &held) == 0) forgetInstanceFile(held.st_dev, held.st_ino);
        // Removed while still locked, and only when the path still names the file this lock holds.
        if (isFileAt(descriptor, heldPath)) ::unlink(heldPath.c_str());
        ::flock(descriptor, LOCK_UN);
        ::close(descriptor);
        descriptor = -1;
        heldPath.clear();
    }

    bool isHeld() const override { return descriptor >= 0; }

private:
    int descriptor = -1;
    std::string heldPath;
};

} // namespace

ObjectRef<IIPCSemaphore> ZorvCreateIPCSemaphore() { return makeRef<IPCSemaphore>(); }

bool ZorvGetInstanceFolder(std::string& out) {
    out.clear();
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && isPrivateFolder(runtime)) {
        out = runtime;
        while (out.size() > 1 && out.back() == '/')
            out.pop_back();
        return true;
    }
    std::string config;
    if (!ZorvGetSystemFolder(kSystemFolderApplication, config) || !makePrivateFolder(config)) return false;
    out = std::move(config);
    return true;
}

bool ZorvGetInstanceLockPath(const char* name, std::string& out) { return instanceFile(name, ".lock", out); }

bool ZorvGetInstanceSocketPath(const char* name, std::string& out) {
    return instanceFile(name, ".socket", out);
}

void ZorvNoteInstanceSocket(const std::string& path) {
    struct stat made {};
    const bool exists = !path.empty() && ::lstat(path.c_str(), &made) == 0;
    MutexLock guard(filesLock);
    std::erase_if(instanceFiles, [](const InstanceFile& file) { return file.socket; });
    if (exists) instanceFiles.push_back({path, made.st_dev, made.st_ino, true});
}

void ZorvGiveBackInstanceFiles() {
    MutexLock guard(filesLock);
    // The socket first, as the regular end does: a later start that takes the lock finds none of ours.
    for (const bool socket : {true, false})
        for (const InstanceFile& file : instanceFiles) {
            struct stat named {};
            if (file.socket == socket && ::lstat(file.path.c_str(), &named) == 0 &&
                named.st_dev == file.device && named.st_ino == file.inode)
                ::unlink(file.path.c_str());
        }
}

std::string ZorvGetInstanceName() {
    MutexLock guard(nameLock);
    return lastName;
}

} // namespace tz
