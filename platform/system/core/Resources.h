// Compiled-in files: the table the "resource:///" paths of the file system read, filled by the
// resources library as the program starts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tz {

/** One compiled-in file: its path below the resource root ("themes/zorvgui/theme.xml", "/"-separated,
    no leading "/") and its bytes, which live as long as the program. */
struct ResourceEntry {
    const char* path;
    const unsigned char* data;
    std::size_t size;
};

/** The prefix of a resource location. */
inline constexpr std::string_view kResourceScheme = "resource:///";

/** Adds count compiled-in files to the process-wide table. A path that is not a clean relative path
    (empty, absolute, with "." or ".." or empty components, or a backslash) is refused, as is a path
    already there (the first one stays). Answers how many entries were taken. Safe from any thread;
    callable during static initialisation. */
std::size_t ZorvRegisterResources(const ResourceEntry* entries, std::size_t count);

/** Removes the entries under a registered path (tests that add their own tables); true when one went. */
bool ZorvUnregisterResource(std::string_view path);

/** The path inside the resource tree that location names: "resource:///a/b" gives "a/b" and
    "resource:///" the root "". False for another scheme, a host ("resource://host/a"), or a path that
    would leave the tree or is not clean ("." or ".." components, backslashes, empty components, a
    trailing "/" after a name is allowed and dropped). */
bool ZorvResourcePath(std::string_view location, std::string& path);

/** Whether the location starts with the resource scheme (before any check of its path). */
bool ZorvIsResourceLocation(std::string_view location);

/** The bytes of the compiled-in file at path (a tree path as ZorvResourcePath answers), or false. */
bool ZorvFindResource(std::string_view path, const unsigned char*& data, std::size_t& size);

/** Whether path is a folder of the tree: the root, or a prefix of some file's path ending before a "/". */
bool ZorvIsResourceFolder(std::string_view path);

/** The names of the files and folders directly in the folder at path, sorted by byte order; empty when
    it is no folder. */
std::vector<std::string> ZorvListResourceFolder(std::string_view path);

} // namespace tz
