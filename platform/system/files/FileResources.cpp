// The compiled-in files: streams and information for resource locations.
#include "platform/system/files/FileSystemParts.h"

#include "platform/system/core/Resources.h"

#include <cstdint>
#include <cstring>

namespace tz::fileparts {

// A file match wins; the folder test runs only when no file has that path.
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
    // Drops what the caller's info held before, so times, flags and the link mark go back to their
    // defaults. A miss returns above and leaves info untouched.
    info = FileInfo();
    info.path = location;
    // "icons/a.png" has its slash at 5 and gives "a.png". Without a slash, npos + 1 wraps to 0 and
    // the whole path is the name.
    info.name = path.substr(path.rfind('/') + 1);
    info.isFolder = entry.kind == ResourceEntryInfo::kFolder;
    info.size = info.isFolder ? -1 : static_cast<std::int64_t>(entry.size);
    return true;
}

bool isResource(const char* path) { return path && ZorvIsResourceLocation(path); }

} // namespace tz::fileparts
