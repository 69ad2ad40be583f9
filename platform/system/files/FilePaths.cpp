// Paths: reading folders, resolving case, renaming without replacing, and what an entry is.
#include "platform/system/files/FileSystemParts.h"

#include "platform/base/Counted.h"
#include "platform/system/core/PosixPaths.h"
#include "platform/system/files/FileSystemRules.h"
#include "platform/text/TextEncoding.h"
#include "platform/text/TextString.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace tz::fileparts {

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

} // namespace tz::fileparts
