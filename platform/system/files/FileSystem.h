// The file system of the system library: byte streams on files, the operations on files and folders, and
// the safe way to replace a file. Every path is a UTF-8 POSIX path.
#pragma once

#include "platform/base/DateTime.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/Stream.h"

#include <cstdint>
#include <functional>
#include <string>

namespace tz {

/** A moment in local time, as the file system reports file times. */
using FileTime = DateTime;

/** What the file system knows of one entry. A time the file system does not keep (creation, on many file
    systems) stays 1900-01-01 00:00:00, DateTime's "no time". */
struct FileInfo {
    /** Entry types, the same bits as IFileSystem::IterateMode. */
    enum Type : std::int32_t { kTypeFile = 1, kTypeFolder = 2 };

    std::string path; // the full path of the entry
    std::string name; // its last component
    bool isFolder = false;
    bool isLink = false;    // a symbolic link; isFolder tells what it leads to
    std::int64_t size = -1; // bytes of a file; -1 for a folder or when unknown
    /** Attribute bits (FileFlags). Files on disk have none; a protocol handler may set them. */
    std::uint32_t flags = 0;
    FileTime created;
    FileTime modified;
    FileTime accessed;
    /** Bits of flags. */
    enum FileFlags : std::uint32_t {
        // The item may be listed but not opened as a document (a sealed package item): preset handlers
        // refuse to open a preset file there.
        kFlagProtected = 0x02
    };

    std::int32_t type() const { return isFolder ? kTypeFolder : kTypeFile; }
};

/** What the file system knows of the volume (mounted file system) a path lies on. */
struct VolumeDescription {
    /** Kinds of volume; 0 is none or unknown. */
    enum Kind : std::int32_t {
        kUnknown = 0,
        kLocal = 1,
        kRemote = 2,
        kOptical = 3,
        kRemovable = 4,
        kPackage = 5
    };
    /** Put into kind before asking to have the kind filled alone (no sizes, no label). */
    static constexpr std::int32_t kRequestKindOnly = 0x10000;

    std::int32_t kind = 0;
    std::string volumeName; // the mount point
    std::string label;      // from /dev/disk/by-label; may be empty
    std::string volumeId;   // "<major>:<minor>" of the mounted device, unique while it is mounted
    std::uint64_t totalBytes = 0;
    std::uint64_t freeBytes = 0; // what the process may use (never above totalBytes)
};

/** Handed to long copies and moves: told how far they are, and asked whether to stop. */
class IFileProgress {
public:
    /** The share done, 0 to 1. */
    virtual void setProgress(double fraction) = 0;
    /** Polled between blocks: true makes the operation stop and undo what it made. */
    virtual bool isCancelled() = 0;

protected:
    ~IFileProgress() = default;
};

/** Walks the entries of one folder in the byte order of their names ("." and ".." left out). */
class IFolderIterator : public IUnknown {
public:
    static constexpr UID iid{0x9A19369A, 0x2E96, 0x44F6, 0x91, 0xC2, 0x16, 0xDC, 0x2D, 0x72, 0xDD, 0x1E};

    /** The next entry; false when there is none left. */
    virtual bool next(FileInfo& entry) = 0;

protected:
    ~IFolderIterator() = default;
};

/** Files and folders. While the case rule of FileSystemRules.h says paths are blind to case, a path that
    does not exist as written is looked up component by component without regard to case, the way a
    case-blind file system would find it; a new entry keeps the case it was given.

    Locations "resource:///<path>" name the compiled-in files (Resources.h): they can be opened for
    reading, tested, described and listed; every other operation on them fails, copies and moves included,
    and so does a path that would leave the resource tree.

    Locations "<protocol>://<host>/<path>" of a protocol registered with the protocol registry (below) are
    opened, tested, described and listed through its handler; every other operation on them fails. A
    location of a protocol that is not registered has nothing: it opens, lists and tests as missing.

    Nothing here replaces an existing entry by accident: rename, move and copy fail when the destination
    exists, and copies appear under their name only once they are complete. */
class IFileSystem {
public:
    /** Bits of an open mode. Only kOpenCreate writes: a mode without it reads an existing file. Bit 0x01,
        which modes 3, 19 and 23 carry, changes nothing, so mode 3 reads like mode 6. */
    enum OpenFlags : std::int32_t {
        kOpenRead = 0x02,
        kOpenKeep = 0x04,  // an existing file keeps its content; writing starts at its end
        kOpenCreate = 0x10 // writes; a missing file is made; without kOpenKeep an existing one is emptied
    };
    /** The modes callers use. */
    enum OpenMode : std::int32_t {
        kModeRead = kOpenRead | kOpenKeep,                                 // 6: an existing file
        kModeCreate = kOpenCreate | kOpenRead | 0x01,                      // 19: a new, empty file
        kModeCreateForWriting = kOpenCreate | kOpenKeep | kOpenRead | 0x01 // 23: appends
    };
    /** Whether a stream opened in the mode writes. */
    static constexpr bool isWriteMode(std::int32_t mode) { return (mode & kOpenCreate) != 0; }
    /** kIterateTypesOnly: the entries carry path, name, type and the link mark only (no size, no times),
        which the folder's own listing tells for most entries without describing each one. */
    enum IterateMode : std::int32_t {
        kIterateFiles = 1,
        kIterateFolders = 2,
        kIterateAll = 3,
        kIterateTypesOnly = 8
    };
    /** Bits of a remove mode. kRemoveToWasteBin moves the entry (a folder with its contents) into the
        freedesktop.org trash instead: $XDG_DATA_HOME/Trash ($HOME/.local/share/Trash) for entries on the
        device of the data home, else "$topdir/.Trash-<uid>" at the top of the entry's mount. Its
        ".trashinfo" is written first; a clash of names is numbered (" 2", " 3", ...). When no trash can
        take the entry the removal fails and the entry stays: it is never deleted instead. */
    enum RemoveFlags : std::int32_t { kRemoveContents = 1, kRemoveToWasteBin = 2 };
    /** The error code asked for an item that is write-protected (errorText). */
    static constexpr std::int32_t kErrorWriteProtected = 5;

    /** A stream on a file (the caller owns it), or null when it cannot be opened: a missing file without
        kOpenCreate, a folder, or a mode with neither read nor create. */
    [[nodiscard]] virtual IStream* openStream(const char* path, std::int32_t mode) = 0;
    /** Whether an entry of that path exists (a dangling link counts). */
    virtual bool fileExists(const char* path) = 0;
    /** Fills info for the entry; false when there is none. */
    virtual bool getFileInfo(const char* path, FileInfo& info) = 0;
    /** Removes a file or a link (or moves it to the trash); false for a folder or a missing entry. */
    [[nodiscard]] virtual bool removeFile(const char* path, std::int32_t mode) = 0;
    /** Removes a folder: only an empty one, unless kRemoveContents is set, which removes everything in it
        (links are removed, never followed). The root folder is never removed. */
    [[nodiscard]] virtual bool removeFolder(const char* path, std::int32_t mode) = 0;
    /** Gives an entry a new name in the same folder; newName is one component (no "/", not "." or ".."). */
    [[nodiscard]] virtual bool renameFile(const char* path, const char* newName) = 0;
    /** The entries of a folder (IterateMode), or null when it cannot be read. */
    [[nodiscard]] virtual IFolderIterator* newIterator(const char* folder, std::int32_t mode) = 0;
    /** Makes the folder and the folders above it that are missing; true when it exists afterwards. */
    [[nodiscard]] virtual bool createFolder(const char* path) = 0;
    /** Moves a file or folder to a new full path, across devices by copying; a folder cannot go into
        itself. On failure or cancel everything stays where it was: a copy across devices is removed and
        the source kept whole. progress (may be null) hears only copies across devices. */
    [[nodiscard]] virtual bool moveFile(const char* source, const char* destination,
                                        IFileProgress* progress = nullptr) = 0;
    /** Copies a file, or a folder with everything in it (links copied as links), to a new full path. The
        copy is built under a temporary name: after a failure or a cancel nothing is at destination. */
    [[nodiscard]] virtual bool copyFile(const char* source, const char* destination,
                                        IFileProgress* progress = nullptr) = 0;
    /** The case rule in force (ZorvIsFileSystemCaseSensitive). */
    virtual bool isCaseSensitive() const = 0;
    /** Whether names that differ in case only name different entries on the volume of path: false where
        the rule in force is blind to case, and on FAT, exFAT, NTFS and HFS volumes; true elsewhere, and for
        a path on no volume. */
    virtual bool isCaseSensitiveAt(const char* path) = 0;
    /** Describes the volume of an absolute POSIX path (the mount it lies on, links followed). With
        kRequestKindOnly in info.kind only the kind is filled. False, info emptied, for any other path or
        one on no mount the system lists. */
    virtual bool getVolumeInfo(const char* path, VolumeDescription& info) = 0;
    /** Whether the program may change what lies at path and announce it itself: an absolute POSIX path on
        a local, optical or removable volume. False for compiled-in files, other protocols, remote file
        systems and anything unknown. */
    virtual bool isLocalLocation(const char* path) = 0;
    /** A text for an errno value; kErrorWriteProtected gives the text for a write-protected item. */
    virtual std::string getErrorText(std::int32_t code) const = 0;
    /** Whether the entry at path cannot be written: a file system mounted read-only, an entry without
        any write permission bit (so the test answers the same for the administrator), or one the process
        may not write. A missing entry answers for the folder it would be made in (the nearest existing
        one above it). Compiled-in files and locations of other protocols are write-protected. */
    virtual bool isWriteProtected(const char* path) = 0;

protected:
    ~IFileSystem() = default;
};

/** The process-wide file system; safe to use from any thread. */
IFileSystem& ZorvGetFileSystem();

/** Serves the locations of one protocol ("preset://host/path") to the file system. Called on any thread the
    file system is used from. */
class IProtocolHandler : public IUnknown {
public:
    static constexpr UID iid{0x538D3947, 0x4BC2, 0x4CA4, 0xA2, 0x96, 0x04, 0x20, 0xBB, 0x06, 0xF3, 0x05};

    /** The protocol's name, without "://". */
    virtual const char* getProtocol() const = 0;
    /** host and path are the location's parts after "<protocol>://": path has no leading "/" and may be
        empty (the host's top). Answers as IFileSystem's operations of the same names. */
    [[nodiscard]] virtual IStream* openStream(const char* host, const char* path, std::int32_t mode) = 0;
    virtual bool fileExists(const char* host, const char* path) = 0;
    virtual bool getFileInfo(const char* host, const char* path, FileInfo& info) = 0;
    [[nodiscard]] virtual IFolderIterator* newIterator(const char* host, const char* path,
                                                       std::int32_t mode) = 0;

protected:
    ~IProtocolHandler() = default;
};

/** The file system's protocol handlers, by protocol name (compared without regard to case). Any thread. */
class IProtocolRegistry {
public:
    static constexpr UID iid{0x1A4A8EE1, 0xB464, 0x468F, 0x98, 0xCD, 0xCC, 0x30, 0x48, 0x8B, 0x18, 0xBA};

    /** Registers handler (retained) for its protocol; false, nothing kept, for a null handler, a name that
        is no protocol name, a taken protocol (the first handler stays), and "file" and "resource", which
        the file system serves itself and which cannot be taken over. */
    virtual bool registerProtocol(IProtocolHandler* handler) = 0;
    /** Takes handler out (released); false when it is not the registered one. Its protocol is unknown
        again afterwards. */
    virtual bool unregisterProtocol(IProtocolHandler* handler) = 0;
    /** The handler of protocol, or null. */
    virtual ObjectRef<IProtocolHandler> findProtocol(const char* protocol) const = 0;

protected:
    ~IProtocolRegistry() = default;
};

IProtocolRegistry& ZorvGetProtocolRegistry();

/** Fills the stream that ZorvSaveFileSafely hands over; answers whether all went well. */
using SafeSaveWriter = std::function<bool(IStream& stream)>;

/** Replaces the file at path safely: writer fills a new temporary file in the same folder, which is then
    flushed to the disk and renamed over the old file in one step (a link at path is followed, so the file
    it leads to is replaced). When the writer answers false, a write fails or the rename cannot be done,
    the temporary file is removed, the old file is left as it was and the answer is false.

    The temporary file is named ".<name>.tz-save-<process id>-<hex>.tmp" and locked while it is written.
    After a successful save, the temporary files of the same name left by saves whose process has ended
    (or, for this process's id, that no save of this process is writing) are removed, unless another
    process holds their lock; folders and any other names are left alone. */
[[nodiscard]] bool ZorvSaveFileSafely(const char* path, const SafeSaveWriter& writer);

/** Has every safe save from now on call hook with the path of its temporary file once the file is written
    and closed, just before it is renamed over its target; null removes it. For tests of concurrent saves. */
void ZorvSetSafeSaveHookForTesting(std::function<void(const std::string& temporaryPath)> hook);

} // namespace tz
