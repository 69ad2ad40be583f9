// The file-system rules that locations follow on this platform: case sensitivity of paths, the display
// text of a location and unique names for new files and folders. Texts are UTF-8.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tz {

/** Whether the file system tells paths apart by case; true on Linux unless switched. */
bool ZorvIsFileSystemCaseSensitive();
/** Switches the rule for the whole process, so tests can run the behaviour of case-blind file systems. */
void ZorvSetFileSystemCaseSensitive(bool caseSensitive);

/** Sets the case rule while it lives and puts the earlier one back. */
class ScopedFileSystemCaseSensitivity {
public:
    explicit ScopedFileSystemCaseSensitivity(bool caseSensitive) : saved(ZorvIsFileSystemCaseSensitive()) {
        ZorvSetFileSystemCaseSensitive(caseSensitive);
    }
    ~ScopedFileSystemCaseSensitivity() { ZorvSetFileSystemCaseSensitive(saved); }
    ScopedFileSystemCaseSensitivity(const ScopedFileSystemCaseSensitivity&) = delete;
    ScopedFileSystemCaseSensitivity& operator=(const ScopedFileSystemCaseSensitivity&) = delete;

private:
    bool saved;
};

/** A location as the file manager sees it; null texts count as empty. */
struct LocationParts {
    const char* protocol;
    const char* host;
    const char* path; // without the "/" after the host
    bool folder;
};

/** The text people see for a location. "file" locations show as POSIX paths ("/home/a.txt", or
    "//host/share/a.txt" with a host); others as protocol "://" host "/" path, folders with a final "/".
    Modes 0 (full) and 1 (for lists) give the same text here. */
std::string ZorvGetLocationDisplayText(const LocationParts& location, std::int32_t mode);

/** A name for a new item in folder that nothing there uses yet: name itself when it is free and
    forceSuffix is false, otherwise name with " (n)" before its extension (folders: at the end), the
    smallest n from 1 that is free; a " (n)" the name already carries is counted on from. folder is a POSIX
    path; null means there is no folder to look into, so every name is free. Gives the name unchanged when
    it is empty or no free name is found within 10000 tries. */
std::string ZorvMakeUniqueFileName(const char* folder, const char* name, bool isFolder, bool forceSuffix);

/** The rule of ZorvMakeUniqueFileName, with isTaken telling which names are used (a package's items, for
    example). */
std::string ZorvMakeUniqueName(const char* name, bool isFolder, bool forceSuffix,
                               const std::function<bool(const std::string& name)>& isTaken);

} // namespace tz
