// Splitting POSIX paths as text, shared by the file system and the packages.
#pragma once

#include <sys/stat.h>

#include <string>

namespace tz::posixpath {

/** The path without trailing "/" (the root stays "/"). */
inline std::string trimmed(const char* path) {
    std::string text(path);
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

/** The folder part: "." for a bare name, "/" for an item of the root. */
inline std::string parentOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

/** The last component. */
inline std::string nameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

/** Whether path leads, links followed, to a folder. */
inline bool isFolderPath(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

/** Whether a component of path is "..". */
inline bool hasParentComponent(const std::string& path) {
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (end - start == 2 && path.compare(start, 2, "..") == 0) return true;
        start = end + 1;
    }
    return false;
}

} // namespace tz::posixpath
