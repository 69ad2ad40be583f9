// Packages of the system library's package handler: a folder whose items are files, or a zip archive.
// Items are byte streams opened by a relative path; a package being written takes save tasks and runs
// them when the package is written.
#pragma once

#include "platform/base/Stream.h"

#include <cstdint>
#include <string>

namespace tz {

/** Produces the bytes of one item of a package being written. */
class IArchiveSaveTask : public IUnknown {
public:
    static constexpr UID iid{0x6D190A9D, 0xCA85, 0x42DC, 0xBF, 0x78, 0xD8, 0x8E, 0xE4, 0xD6, 0x29, 0x1C};

    /** Writes the item to stream; progress (may be null) is the caller's progress object. kResultOk, or
        kResultFailed. */
    [[nodiscard]] virtual tresult writeItem(IStream& stream, IUnknown* progress) = 0;

protected:
    ~IArchiveSaveTask() = default;
};

/** The deferred writer of a package: save tasks handed to it run when the package is written. */
class IPackageWriter : public IUnknown {
public:
    static constexpr UID iid{0x49562048, 0x4702, 0x4FEC, 0x9A, 0x24, 0xCF, 0x28, 0x3F, 0xC1, 0x75, 0x53};

    /** The package's POSIX path. */
    virtual const char* getLocation() const = 0;
    /** Whether the package is a folder on disk, whose items can be written at once. */
    virtual bool isFolder() const = 0;
    /** Takes over the caller's reference to task, whatever the answer. Answers non-zero when the item was
        taken: a zip package runs the task when it is written, a folder package at once. options is kept
        with the item and handed to nobody; it may be null. */
    [[nodiscard]] virtual std::int32_t addItem(const char* itemPath, IArchiveSaveTask* task,
                                               IUnknown* options) = 0;

protected:
    ~IPackageWriter() = default;
};

/** One open package. Used from one thread at a time.

    Item paths are relative, with "/" between components; they are normalised ("a/./b/../c" is "a/c")
    and refused when they could leave the package: empty, absolute, a ".." above the top, an empty
    component ("a//b", "a/"), a backslash, a drive prefix ("C:"). In a folder package an item whose path
    leads out through a symbolic link is refused too. The checks apply to the normal form, which is its
    own normal form. Zip entries with such names are left out, so every listed item can be opened.

    Items are read into memory up to a size limit (256 MiB unless set otherwise); a larger item, declared
    or actual, is refused, and reading stops at the limit. */
class IPackage : public IUnknown {
public:
    static constexpr UID iid{0xD5B5C121, 0xF18B, 0x485F, 0xAC, 0xB9, 0x73, 0x7C, 0xE9, 0x21, 0x7E, 0x30};

    enum Format : std::int32_t { kFolderFormat = 1, kZipFormat = 2 };
    static constexpr std::int64_t kDefaultItemSizeLimit = std::int64_t{256} * 1024 * 1024;

    virtual std::int32_t getFormat() const = 0;
    /** The package's POSIX path. */
    virtual const char* getLocation() const = 0;
    /** Whether the package was made for writing (ZorvCreatePackage). */
    virtual bool isWritable() const = 0;

    /** A stream on an item (the caller owns it), or null. Modes 6 and 3 read an existing item; a writing
        mode (IFileSystem::isWriteMode, 19) makes the item anew, in a package made for writing only: a
        folder package writes the file at once, a zip package keeps the bytes until it is written. */
    [[nodiscard]] virtual IStream* openItem(const char* itemPath, std::int32_t mode) = 0;
    /** Whether an item of that path can be read. */
    virtual bool itemExists(const char* itemPath) = 0;
    /** The items that can be read, in byte order of their paths: their number and the path at index
        (false outside). Folders of a folder package are not items; the files in them are. */
    virtual std::int32_t countItems() = 0;
    virtual bool getItemPath(std::int32_t index, std::string& path) = 0;

    /** Writes the package: a zip package runs its save tasks in the order they were added, takes the
        bytes of the items opened for writing, and replaces its file in one step (ZorvSaveFileSafely);
        when a task or a write fails nothing changes on disk. The tasks are released either way. A folder
        package has nothing left to do. False for a package that was opened for reading. */
    [[nodiscard]] virtual bool writePackage() = 0;

    virtual std::int64_t getItemSizeLimit() const = 0;
    /** Values below 1 restore the default. */
    virtual void setItemSizeLimit(std::int64_t bytes) = 0;

protected:
    ~IPackage() = default;
};

/** Opens an existing package for reading: a folder becomes a folder package, a file is read as a zip
    archive. Null, with a warning on the debug output, when there is nothing at path or the file is no
    readable zip archive (truncated, corrupt, encrypted directory). */
[[nodiscard]] IPackage* ZorvOpenPackage(const char* path);

/** A new package to be written at path (IPackage::Format). A folder package makes its folder at once; a
    zip package writes nothing before writePackage, so an existing file stays as it is until then. Null
    when path is empty, the format is unknown, or a folder package's folder cannot be made. */
[[nodiscard]] IPackage* ZorvCreatePackage(const char* path, std::int32_t format);

/** The normal form of an item path (see IPackage); false, out emptied, when the path is refused. */
bool ZorvNormalizePackagePath(const char* path, std::string& out);

/** Copies length bytes (-1: to the end) from source to destination in blocks; progress may be null.
    False when a read fails, a write falls short, or the source ends before length bytes. */
[[nodiscard]] bool ZorvCopyStream(IStream& source, IStream& destination, IUnknown* progress,
                                  std::int64_t length);

} // namespace tz
