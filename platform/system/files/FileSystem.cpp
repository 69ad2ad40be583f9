/*
 * Carries out file and folder operations on three kinds of path: compiled-in resources, protocol
 * locations and POSIX paths on disk. Opening, testing, describing and listing sort a path in that
 * order and reach the disk only when it is neither of the first two. Removing, renaming, moving,
 * copying and making folders refuse those two, then work on the resolved disk path. Listings are
 * gathered in full before an iterator hands them out. Moves try a rename first and copy only when
 * errno reports another device. The file system object has no data members, so calls share no
 * state through it.
 */
#include "platform/system/files/FileSystem.h"

#include "platform/system/core/Resources.h"
#include "platform/system/files/FileSystemParts.h"
#include "platform/system/files/FileSystemRules.h"
#include "platform/system/files/Volumes.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace tz::fileparts {

// A snapshot: the entries are complete before the iterator exists, so later changes in the folder
// do not show up in it.
class FolderIterator final : public Counted<IFolderIterator> {
public:
    explicit FolderIterator(std::vector<FileInfo> entries) : entries(std::move(entries)) {}

    bool next(FileInfo& entry) override {
        // At the end the position stays put, so further calls keep answering false and leave entry
        // as it was.
        if (position >= entries.size()) return false;
        entry = entries[position++];
        return true;
    }

private:
    // Private, so code outside the class can neither put an iterator on the stack nor delete it
    // directly.
    ~FolderIterator() override = default;

    std::vector<FileInfo> entries;
    std::size_t position = 0;
};

class PosixFileSystem final : public IFileSystem {
public:
    IStream* openStream(const char* path, std::int32_t mode) override {
        // Resources are sorted out first because handlerFor answers null for them with isLocation
        // false, which would send them on to the disk.
        if (isResource(path)) {
            // Read only: any mode that writes or makes a file is refused.
            if (isWriteMode(mode) || (mode & kOpenRead) == 0) return nullptr;
            const ResourceEntryInfo entry = findResourceEntry(path);
            if (entry.kind != ResourceEntryInfo::kFile) return nullptr;
            return new ResourceStream(entry.data, entry.size);
        }
        ProtocolLocation location;
        bool isLocation = false;
        // The reference lives as long as the if statement, so the handler stays alive through the
        // call even when another thread unregisters it meanwhile.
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
        // The entry itself is examined, not what a link leads to, so a link to a folder passes
        // this test and only the link is removed.
        if (!statPath(file, info) || S_ISDIR(info.st_mode)) return false;
        // The answer of the trash is final: when it fails, the entry is not unlinked instead.
        if (mode & kRemoveToWasteBin) return moveToTrash(file);
        return ::unlink(file.c_str()) == 0;
    }

    bool removeFolder(const char* path, std::int32_t mode) override {
        if (isEmptyPath(path) || isResource(path) || isProtocolLocation(path)) return false;
        const std::string folder = resolvePath(path);
        struct stat info;
        // The root check stands before all three ways of removing, so neither the trash nor
        // removeAll is handed the root folder. A link to a folder is no folder here and is
        // refused.
        if (!statPath(folder, info) || !S_ISDIR(info.st_mode) || isRootFolder(folder)) return false;
        // Tested before kRemoveContents, so mode 3, with both bits set, moves to the trash and
        // deletes nothing for good.
        if (mode & kRemoveToWasteBin) return moveToTrash(folder); // with its contents
        if (mode & kRemoveContents) return removeAll(folder);
        return ::rmdir(folder.c_str()) == 0;
    }

    bool renameFile(const char* path, const char* newName) override {
        if (isEmptyPath(path) || isEmptyPath(newName) || isResource(path) || isProtocolLocation(path))
            return false;
        const std::string_view name(newName);
        // A name such as "../b" or "sub/b" would turn the rename into a move to another folder.
        if (name == "." || name == ".." || name.find('/') != std::string_view::npos) return false;
        const std::string source = resolvePath(path);
        struct stat info;
        if (!statPath(source, info) || isRootFolder(source)) return false;
        return moveWithin(source, joined(parentOf(source), name));
    }

    IFolderIterator* newIterator(const char* folder, std::int32_t mode) override {
        // At least one entry type must be asked for: mode 8 alone gives null, while 9 (8 | 1)
        // lists files by type only.
        if (isEmptyPath(folder) || (mode & kIterateAll) == 0) return nullptr;
        if (isResource(folder)) {
            const ResourceEntryInfo listed = findResourceEntry(folder);
            if (listed.kind != ResourceEntryInfo::kFolder) return nullptr;
            std::vector<FileInfo> entries;
            for (const std::string& name : ZorvListResourceFolder(listed.path)) {
                FileInfo entry;
                // The top of the resource tree has an empty path, so its entries go without a
                // slash: "a.png" there, but "icons/a.png" below "icons".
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
        // Opened once just to tell an unreadable folder, answered with null, from an empty one,
        // answered with an iterator that has no entries.
        DIR* directory = ::opendir(path.c_str());
        if (!directory) return nullptr;
        ::closedir(directory);
        std::vector<FileInfo> entries;
        if (mode & kIterateTypesOnly) {
            for (const auto& [name, type] : listTypedNames(path)) {
                FileInfo entry;
                // The type from the folder listing is enough for plain files and folders, which
                // saves describing each one; size and times keep their defaults.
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
        // The folder is checked afterwards because create_directories also returns false when the
        // folder already existed. Its error code is passed only to keep it from throwing
        // filesystem_error.
        return isFolderPath(folder);
    }

    bool moveFile(const char* sourcePath, const char* destinationPath, IFileProgress* progress) override {
        if (isEmptyPath(sourcePath) || isEmptyPath(destinationPath)) return false;
        if (isResource(sourcePath) || isResource(destinationPath)) return false;
        if (isProtocolLocation(sourcePath) || isProtocolLocation(destinationPath)) return false;
        const std::string source = resolvePath(sourcePath);
        struct stat info;
        if (!statPath(source, info) || isRootFolder(source)) return false;
        // Kept as written, not resolved: a case-blind lookup could return the old spelling, and
        // moveWithin needs the new one for a change of case.
        const std::string written = trimmed(destinationPath);
        if (moveWithin(source, written)) return true;
        // Read right after moveWithin, before another call can change errno. A taken destination
        // (EEXIST) or a folder going into itself (EINVAL) stops here and never reaches the copy.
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
        // When the source cannot be unlinked, the finished copy is taken away again and the move
        // fails with the source in place.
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
        // The source must exist and the destination must not; a dangling link at the destination
        // counts as existing.
        if (!statPath(source, info) || statPath(destination, info)) return false;
        return copyEntry(source, destination, progress);
    }

    bool isCaseSensitive() const override { return ZorvIsFileSystemCaseSensitive(); }

    bool isCaseSensitiveAt(const char* path) override {
        if (!ZorvIsFileSystemCaseSensitive()) return false;
        if (isEmptyPath(path) || path[0] != '/') return true;
        std::string entry = trimmed(path);
        struct statfs volume;
        // A path that does not exist yet is judged by its nearest ancestor that statfs accepts:
        // for a missing "/mnt/usb/new/a.txt" that may be "/mnt/usb".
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
        // The kind field works both ways: it carries the request in and the answer out, which
        // skips sizes and label.
        volume.kind = VolumeDescription::kRequestKindOnly;
        if (!ZorvDescribeVolume(path, volume)) return false;
        return volume.kind == VolumeDescription::kLocal || volume.kind == VolumeDescription::kOptical ||
               volume.kind == VolumeDescription::kRemovable;
    }

    std::string getErrorText(std::int32_t code) const override {
        // Taken before strerror_r, so errno 5, EIO on Linux, gets this text as well.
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
            // Climbing ends at the root, at "." or at an empty path; if even that cannot be
            // examined, the answer is write-protected.
            if (entry.empty() || entry == "/" || entry == ".") return true;
            const std::string parent = parentOf(entry);
            if (parent == entry) return true;
            entry = parent;
        }
        struct statvfs volume;
        if (::statvfs(entry.c_str(), &volume) == 0 && (volume.f_flag & ST_RDONLY) != 0) return true;
        // Both tests are needed: access alone lets root write a file of mode 0444, whose missing
        // write bits the first test catches.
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
                // Set by hand because the lookup succeeded and left no error of its own, while
                // moveFile decides by errno whether to copy.
                errno = EEXIST;
                return false;
            }
            // Only the case changes: the new name keeps the case it was written with.
            const std::string renamed = joined(parentOf(destination), nameOf(written));
            return std::rename(source.c_str(), renamed.c_str()) == 0;
        }
        // Moving "/a" to "/a/b" would put the folder inside itself.
        if (S_ISDIR(origin.st_mode) && isWithin(source, destination)) {
            errno = EINVAL;
            return false;
        }
        return renameNoReplace(source, destination);
    }
};

} // namespace tz::fileparts

namespace tz {

IFileSystem& ZorvGetFileSystem() {
    // Built on the first call, which C++ guarantees happens once even when several threads arrive
    // together.
    static fileparts::PosixFileSystem fileSystem;
    return fileSystem;
}

} // namespace tz
