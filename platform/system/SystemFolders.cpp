/*
 * Works out the per-user settings path on Linux: a configuration home taken from the environment
 * or the account database, joined with an application folder name. That name is the one set by the
 * program, or else comes from the executable's file name. Both pass through the same clean-up, so
 * the name stays a single path component. The set name is the only shared state and is read afresh
 * on each lookup, so it should be set before the first one. No folder is created here.
 */
#include "platform/system/SystemFolders.h"

#include "platform/text/Utf.h"

#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

namespace tz {
namespace {

std::mutex nameLock;
std::string chosenFolderName; // empty: the default

bool isAbsolute(const char* path) { return path && path[0] == '/'; }

// A lone "/" survives: "/home/a//" becomes "/home/a", "///" becomes "/".
std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string accountHome() {
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // A user without an entry gives a zero result with found left null, hence both tests. The
    // strings in entry point into buffer, so the path must be copied before returning.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return {};
    return isAbsolute(found->pw_dir) ? std::string(found->pw_dir) : std::string();
}

std::string configurationHome() {
    const char* configured = std::getenv("XDG_CONFIG_HOME");
    // Relative values are to be ignored: they would depend on the current folder.
    if (isAbsolute(configured)) return withoutTrailingSlashes(configured);
    const char* home = std::getenv("HOME");
    std::string base = isAbsolute(home) ? std::string(home) : accountHome();
    if (base.empty()) return {};
    base = withoutTrailingSlashes(std::move(base));
    return base == "/" ? std::string("/.config") : base + "/.config";
}

std::string executableName() {
    const std::string path = ZorvGetExecutablePath();
    const std::size_t slash = path.rfind('/');
    return ZorvMakeLegalFileName(path.c_str() + (slash == std::string::npos ? 0 : slash + 1));
}

bool isForbidden(unsigned char c) {
    // strchr also matches the terminating zero, but c < 0x20 has caught that value already. Bytes
    // from 0x80 up pass.
    return c < 0x20 || c == 0x7F || std::strchr("/\\:*?\"<>|", c) != nullptr;
}

} // namespace

bool ZorvGetSystemFolder(std::uint32_t kind, std::string& out) {
    out.clear();
    // Both kinds give the same folder. On failure out is left empty.
    if (kind != kSystemFolderApplication && kind != kSystemFolderSettings) return false;
    const std::string home = configurationHome();
    if (home.empty()) return false;
    out = (home == "/" ? std::string() : home) + "/" + ZorvGetApplicationFolderName();
    return true;
}

std::string ZorvGetExecutablePath() {
    char path[PATH_MAX + 1];
    // readlink adds no terminating zero, so the string is built from the returned length.
    const ssize_t length = ::readlink("/proc/self/exe", path, PATH_MAX);
    if (length <= 0) return {};
    return std::string(path, static_cast<std::size_t>(length));
}

std::string ZorvGetApplicationFolderName() {
    {
        // The lock ends with this block, so the executable lookup runs without it.
        std::lock_guard<std::mutex> guard(nameLock);
        if (!chosenFolderName.empty()) return chosenFolderName;
    }
    std::string name = executableName();
    return name.empty() ? std::string("zadavu") : name;
}

void ZorvSetApplicationFolderName(const char* name) {
    // Null, or a name of only dots and spaces, becomes empty and so restores the default.
    std::string legal = ZorvMakeLegalFileName(name);
    std::lock_guard<std::mutex> guard(nameLock);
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
        const bool replaced = !valid || (length == 1 && isForbidden(static_cast<unsigned char>(text[i])));
        // The limit counts bytes and is tested before appending, so no character is split: with
        // two bytes left, a three-byte one ends the loop.
        if (result.size() + (replaced ? 1 : length) > kMaxLegalFileNameLength) break;
        if (replaced)
            result.push_back('_');
        else
            result.append(text.substr(i, length));
        i += length;
    }
    // Trimming follows the length cut, which may itself expose a space or dot at the end. " .a:b.
    // " gives "a_b", while ".." gives an empty name.
    const std::size_t first = result.find_first_not_of(" .");
    if (first == std::string::npos) return {};
    const std::size_t last = result.find_last_not_of(" .");
    return result.substr(first, last - first + 1);
}

} // namespace tz
