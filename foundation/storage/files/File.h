// File: one location on disk with the file operations scripts and code call on it, and the small file
// helpers around it (paths for the file system, empty folders, file-system notifications, safe saves).
#pragma once

#include "foundation/objects/core/Object.h"
#include "foundation/storage/url/Url.h"
#include "platform/base/Stream.h"

#include <cstdint>
#include <functional>
#include <string>

namespace tz {

/** Holds one Url, its "path". Failures show only in the boolean results; nothing changes on failure. */
class File : public Object {
    DECLARE_CLASS(File, Object)
public:
    /** The bits of the remove mode that remove and the "remove" method pass on. */
    enum RemoveMode : std::int32_t { kRemoveContents = 1, kRemoveToWasteBin = 2 };

    /** An empty path. */
    File() = default;
    explicit File(const Url& path) : path(path) {}
    File(const File& other) : Object(), path(other.path) {}
    File& operator=(const File&) = delete;
    ~File() override;

    const Url& getPath() const { return path; }
    void setPath(const Url& newPath) { path = newPath; }

    bool exists() const;
    /** A file path goes to the file system's removeFile, anything else to removeFolder, with mode. */
    [[nodiscard]] bool remove(std::int32_t mode) const;
    /** Renames in place; the name is one component (no "/", "\\", "." or ".."). On success the path's
        last component becomes newName, keeping the path's type. */
    [[nodiscard]] bool rename(const String& newName);
    /** On success the path becomes destination. */
    [[nodiscard]] bool moveTo(const Url& destination);
    [[nodiscard]] bool copyTo(const Url& destination) const;
    /** A file path: creates the file (emptied when it exists); a folder path: creates the folder. */
    [[nodiscard]] bool create() const;

    Object* clone() const override;

    /** "path": a new Url object holding a copy of the path. */
    bool getProperty(Variant& value, const char* name) const override;
    /** "path": a copy of a Url value; any other value empties the path. */
    bool setProperty(const char* name, const Variant& value) override;
    /** "exists", "remove" (remove first = true, contents = true), "rename" (newName), "moveTo" and
        "copyTo" (a Url); each answers 1 or 0. */
    bool invokeMethod(Variant& returnValue, IMessage& message) override;

private:
    Url path;
};

/** The POSIX path of a location on disk. False for locations of other protocols, another host, relative
    paths, and text that cannot name a file (not UTF-8, a zero character). */
bool toFilePath(const IUrl& location, std::string& out);

/** A stream on the file at location, opened with a file-system mode (IFileSystem::kModeRead, kModeCreate,
    kModeCreateForWriting); null when it cannot be opened or the location is no file on disk. The caller
    owns it. */
[[nodiscard]] IStream* openFileStream(const Url& location, std::int32_t mode);

/** Lets object load itself from the file at location through its loadFromStream(IStream&); false when the
    file cannot be opened, otherwise what the object answers. */
template <class Storable>
[[nodiscard]] bool readObjectFromFile(const Url& location, Storable& object) {
    IStream* stream = openFileStream(location, 6); // read
    if (!stream) return false;
    const bool loaded = object.loadFromStream(*stream);
    stream->release(); // the stream we opened
    return loaded;
}

/** Whether a folder holds no file, in it or in any folder below it; a folder that cannot be listed counts
    as empty. Links to folders are not followed, so a link back up cannot make it walk in circles. */
bool isFolderEmpty(const Url& folder);

/** Tells every observer of the channel "Zorv.FileSystem", synchronously, that something happened at a
    location: a message with the identifier and the Url object as its one argument. */
void signalFileSystem(const char* messageID, IUrl& location);

/** As signalFileSystem, but the message is queued and reaches the observers at a later turn of the signal
    queue, after the change that posted it is complete. */
void postFileSystemSignal(const char* messageID, const IUrl& location);

/** The suffix setFileAside gives a file. */
inline constexpr const char* kSetAsideSuffix = ".bad";

/** Moves a file that exists but could not be taken in out of the way of the next save: renamed in its own
    folder to its name with ".bad" added (numbered when that name is taken), so a later save cannot
    overwrite what the user may still want. Answers the path it now has; false when it cannot be moved. */
[[nodiscard]] bool setFileAside(const std::string& path, std::string& newPath);

/** Replaces the file at location safely (see ZorvSaveFileSafely): writer fills a temporary file in the
    same folder, which replaces the old file only when all went well. */
[[nodiscard]] bool saveFileSafely(const Url& location, const std::function<bool(IStream& stream)>& writer);

/** Whether the file at location cannot be replaced as saveFileSafely and packages replace files, by a new
    file made in the same folder and renamed over it: true for a location that is no file on disk, a
    write-protected file, or a folder that takes no new file. */
bool isReplaceProtected(const IUrl& location);

} // namespace tz
