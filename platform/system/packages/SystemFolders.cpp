/*
 * Builds folder paths from overrides, environment variables, the account record, the executable's
 * location and user-dirs.dirs. ZorvGetSystemFolder picks the source by kind. The helpers answer an
 * empty string when they find nothing, which it turns into a fallback or false. Paths are kept
 * without a trailing slash, so parts can be joined with a single one. The overrides share one
 * lock, held just long enough to copy or assign them and released before a file is read or another
 * function that takes it is called.
 */
#include "platform/system/packages/SystemFolders.h"

#include "platform/base/ThreadAnnotations.h"
#include "platform/system/core/PosixPaths.h"

#include "platform/text/Utf.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>
#include <vector>

namespace tz {
namespace {

Mutex nameLock;
std::string chosenFolderName TZ_GUARDED_BY(nameLock);  // empty: the default
// Set and cleared together with chosenFolderName: "My/App" is kept here as given, while the folder
// name becomes "My_App".
std::string chosenApplication TZ_GUARDED_BY(nameLock); // the name as given, for the creator text
std::string chosenContent TZ_GUARDED_BY(nameLock);     // empty: the default
std::string chosenDeployment TZ_GUARDED_BY(nameLock);  // empty: the default
// empty: readlink
std::function<std::int64_t(const char*, char*, std::size_t)> linkReader TZ_GUARDED_BY(nameLock);

bool isAbsolute(const char* path) { return path && path[0] == '/'; }

// Stops at one character so that the root survives: "/a//" becomes "/a", and "//" becomes "/".
std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string accountHome() {
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when the system names no limit, hence the fixed size.
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // A user without an account record is no error to getpwuid_r: it returns 0 and leaves found
    // null, so both are tested.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return {};
    // pw_dir points into buffer, so it must be copied before the function returns.
    return isAbsolute(found->pw_dir) ? std::string(found->pw_dir) : std::string();
}

// $variable when it is absolute, else <home>/fallback.
std::string xdgHome(const char* variable, const char* fallback) {
    const char* configured = std::getenv(variable);
    // Relative values are to be ignored: they would depend on the current folder.
    if (isAbsolute(configured)) return withoutTrailingSlashes(configured);
    const char* home = std::getenv("HOME");
    std::string base = isAbsolute(home) ? std::string(home) : accountHome();
    if (base.empty()) return {};
    base = withoutTrailingSlashes(std::move(base));
    // A home of "/" is dropped before joining, giving "/.config" and not "//.config".
    return (base == "/" ? std::string() : base) + "/" + fallback;
}

std::string below(const std::string& folder, const std::string& name) {
    return (folder == "/" ? std::string() : folder) + "/" + name;
}

// For /opt/app/bin/program the folder is /opt/app/bin, the prefix /opt/app and the result
// /opt/app/share/<name>. For /bin/program nothing is left above the folder, so the prefix is "/"
// and the result /share/<name>. An executable directly in the root has no such prefix and gives an
// empty string.
std::string deploymentDefault() {
    const std::string executable = ZorvGetExecutablePath();
    const std::size_t slash = executable.rfind('/');
    if (slash == std::string::npos || slash == 0) return {};
    const std::string folder = executable.substr(0, slash);
    const std::size_t up = folder.rfind('/');
    const std::string prefix = up == std::string::npos || up == 0 ? std::string("/") : folder.substr(0, up);
    return below(below(prefix, "share"), ZorvGetApplicationFolderName());
}

/** The folder chosen for kind (the content or the deployment folder); empty: the default. */
std::string chosen(std::uint32_t kind) {
    MutexLock guard(nameLock);
    return kind == kSystemFolderContent ? chosenContent : chosenDeployment;
}

std::string executableName() {
    const std::string path = ZorvGetExecutablePath();
    const std::size_t slash = path.rfind('/');
    return ZorvMakeLegalFileName(path.c_str() + (slash == std::string::npos ? 0 : slash + 1));
}

// The parameter is unsigned so that bytes from 0x80 up don't turn negative and pass for control
// characters. The first test also catches 0, which strchr would otherwise find as the end of its
// list.
bool isForbidden(unsigned char c) {
    return c < 0x20 || c == 0x7F || std::strchr("/\\:*?\"<>|", c) != nullptr;
}

/** The home folder: $HOME when absolute, else the account's. */
std::string homeFolder() {
    const char* home = std::getenv("HOME");
    std::string base = isAbsolute(home) ? std::string(home) : accountHome();
    return base.empty() ? base : withoutTrailingSlashes(std::move(base));
}

/** The folder that user-dirs.dirs names for key, or empty. */
std::string userDirectory(const char* key) {
    const std::string configHome = xdgHome("XDG_CONFIG_HOME", ".config");
    const std::string home = homeFolder();
    if (configHome.empty() || home.empty()) return {};
    std::ifstream file(below(configHome, "user-dirs.dirs"), std::ios::binary);
    if (!file) return {};
    constexpr std::size_t kMaxFileBytes = 64 * 1024;
    constexpr std::size_t kMaxLineBytes = 4096;
    std::string line;
    std::size_t read = 0;
    std::string found;
    // The limit is tested before each line, so a line that begins below it is still read whole.
    while (read < kMaxFileBytes && std::getline(file, line)) {
        read += line.size() + 1;
        if (line.size() > kMaxLineBytes) continue;
        const std::size_t equals = line.find('=');
        // The text before "=" must be the key exactly, so commented-out lines and lines with
        // leading spaces are skipped.
        if (equals == std::string::npos || line.compare(0, equals, key) != 0 || equals != std::strlen(key))
            continue;
        std::string value = line.substr(equals + 1);
        // The length test rejects a lone quote, which is both front and back and would make size()
        // - 2 wrap around. Anything after the closing quote, even a space, also rejects the line.
        if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
        value = value.substr(1, value.size() - 2);
        std::string unescaped;
        for (std::size_t i = 0; i < value.size(); ++i) {
            // Steps over the backslash and keeps the next character as it is; a backslash at the
            // very end has nothing to escape and stays.
            if (value[i] == '\\' && i + 1 < value.size()) ++i;
            unescaped += value[i];
        }
        std::string folder;
        // $HOME must be the whole value or be followed by "/", so "$HOMEWORK/x" is not expanded;
        // being no absolute path either, it is skipped.
        if (unescaped.compare(0, 5, "$HOME") == 0 && (unescaped.size() == 5 || unescaped[5] == '/'))
            folder = (home == "/" ? std::string() : home) + unescaped.substr(5);
        else if (isAbsolute(unescaped.c_str()))
            folder = unescaped;
        else
            continue;
        // Reached when home is "/" and the value is just "$HOME": both parts are empty then.
        if (folder.empty()) folder = "/";
        // getline lets zero bytes through, and a C path would end at the first one. A line refused
        // here leaves an earlier good value in found.
        if (posixpath::hasParentComponent(folder) || folder.find('\0') != std::string::npos) continue;
        found = withoutTrailingSlashes(std::move(folder)); // the last line of a key wins, as the shell would
    }
    return found;
}

} // namespace

bool ZorvGetSystemFolder(std::uint32_t kind, std::string& out) {
    out.clear();
    std::string folder;
    switch (kind) {
    case kSystemFolderApplication:
    case kSystemFolderSettings: {
        const std::string home = xdgHome("XDG_CONFIG_HOME", ".config");
        if (!home.empty()) folder = below(home, ZorvGetApplicationFolderName());
        break;
    }
    case kSystemFolderContent: {
        // A chosen folder is used as it is; the application's folder name is added to the default
        // alone.
        folder = chosen(kSystemFolderContent);
        if (!folder.empty()) break;
        const std::string home = xdgHome("XDG_DATA_HOME", ".local/share");
        if (!home.empty()) folder = below(home, ZorvGetApplicationFolderName());
        break;
    }
    case kSystemFolderDeployment:
        folder = chosen(kSystemFolderDeployment);
        if (folder.empty()) folder = deploymentDefault();
        break;
    case kSystemFolderPlugIns:
        // Resolved as for the deployment folder, so an override of that one moves the plug-ins
        // too.
        folder = chosen(kSystemFolderDeployment);
        if (folder.empty()) folder = deploymentDefault();
        if (!folder.empty()) folder = below(folder, "plugins");
        break;
    case kSystemFolderDesktop:
    case kSystemFolderDocuments:
    case kSystemFolderMusic:
        folder = userDirectory(kind == kSystemFolderDesktop     ? "XDG_DESKTOP_DIR"
                               : kind == kSystemFolderDocuments ? "XDG_DOCUMENTS_DIR"
                                                                : "XDG_MUSIC_DIR");
        if (folder.empty()) folder = homeFolder();
        break;
    default:
        return false;
    }
    if (folder.empty()) return false;
    out = std::move(folder);
    return true;
}

bool ZorvSetSystemFolder(std::uint32_t kind, const char* path) {
    if (kind != kSystemFolderContent && kind != kSystemFolderDeployment) return false;
    const bool reset = !path || !*path;
    if (!reset && !isAbsolute(path)) return false;
    // Stored without trailing slashes, as the joins expect: "/data/" becomes "/data", and its
    // plug-in folder "/data/plugins".
    std::string folder = reset ? std::string() : withoutTrailingSlashes(path);
    MutexLock guard(nameLock);
    (kind == kSystemFolderContent ? chosenContent : chosenDeployment) = std::move(folder);
    return true;
}

std::string ZorvGetCreatorText() {
    {
        // The block ends the lock before ZorvGetApplicationFolderName takes the same one.
        MutexLock guard(nameLock);
        if (!chosenApplication.empty()) return chosenApplication;
    }
    return ZorvGetApplicationFolderName();
}

std::string ZorvReadLink(const char* path) {
    std::function<std::int64_t(const char*, char*, std::size_t)> reader;
    {
        MutexLock guard(nameLock);
        // Copied so that the reader runs unlocked and stays valid if another thread replaces it
        // meanwhile.
        reader = linkReader;
    }
    std::string target(64, '\0');
    for (;;) {
        const std::int64_t length = reader ? reader(path, target.data(), target.size())
                                           : ::readlink(path, target.data(), target.size());
        if (length <= 0) return {};
        // readlink neither ends the text with a zero nor tells that it was cut, so only a length
        // below the buffer's size proves the target whole. A target of exactly 64 bytes fills the
        // first buffer and is read again with 128.
        if (static_cast<std::size_t>(length) < target.size()) {
            target.resize(static_cast<std::size_t>(length));
            return target;
        }
        // A full buffer may have cut the target: ask again with more room.
        target.resize(target.size() * 2);
    }
}

void ZorvSetLinkReaderForTesting(std::function<std::int64_t(const char*, char*, std::size_t)> reader) {
    MutexLock guard(nameLock);
    linkReader = std::move(reader);
}

std::string ZorvGetExecutablePath() { return ZorvReadLink("/proc/self/exe"); }

std::string ZorvGetApplicationFolderName() {
    {
        MutexLock guard(nameLock);
        if (!chosenFolderName.empty()) return chosenFolderName;
    }
    // Nothing is cached: without a chosen name, each call reads the executable's link again.
    std::string name = executableName();
    return name.empty() ? std::string("zadavu") : name;
}

void ZorvSetApplicationFolderName(const char* name) {
    // Null gives an empty legal name, so the std::string(name) below is never made from null.
    std::string legal = ZorvMakeLegalFileName(name);
    MutexLock guard(nameLock);
    // A name with nothing legal in it is no name for documents either.
    chosenApplication = legal.empty() ? std::string() : std::string(name);
    chosenFolderName = std::move(legal);
}

std::string ZorvMakeLegalFileName(const char* name) {
    if (!name) return {};
    const std::string_view text(name);
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::size_t end = i;
        // A byte that starts no UTF-8 character is replaced on its own.
        const bool valid = textcodec::nextUtf8(text, end) != textcodec::kInvalidCodePoint;
        const std::size_t length = valid ? end - i : 1;
        // The forbidden characters are all single bytes, so longer characters are copied
        // unchecked.
        const bool replaced = !valid || (length == 1 && isForbidden(static_cast<unsigned char>(text[i])));
        // Tested before appending, so a character that doesn't fit is left out whole: with 199
        // bytes written, a two-byte one ends the loop.
        if (result.size() + (replaced ? 1 : length) > kMaxLegalFileNameLength) break;
        if (replaced)
            result.push_back('_');
        else
            result.append(text.substr(i, length));
        i += length;
    }
    // Trimming comes after the cut, so a space or dot that the cut left at the end goes too. "
    // ..a. " becomes "a", and a name of nothing but dots and spaces becomes empty.
    const std::size_t first = result.find_first_not_of(" .");
    if (first == std::string::npos) return {};
    const std::size_t last = result.find_last_not_of(" .");
    return result.substr(first, last - first + 1);
}

} // namespace tz
