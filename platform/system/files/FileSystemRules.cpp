/*
 * Builds display texts for locations, finds unused names by numbering them, and holds the
 * process-wide switch for case sensitivity. ZorvMakeUniqueFileName only supplies a check against
 * the disk; ZorvMakeUniqueName does the numbering and asks that check about one candidate after
 * another. Nothing is created or reserved on the way, so a name is free only as of the moment it
 * was checked.
 */
#include "platform/system/files/FileSystemRules.h"

#include <atomic>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace tz {
namespace {

std::atomic<bool> caseSensitivePaths{true};

std::string_view view(const char* text) { return text ? std::string_view(text) : std::string_view(); }

bool nameIsTaken(const char* folder, const std::string& name) {
    if (!folder) return false;
    std::error_code error;
    const std::filesystem::path candidate = std::filesystem::path(folder) / name;
    // symlink_status, so that a dangling link also counts as taken: creating through it would write
    // somewhere else.
    const std::filesystem::file_status status = std::filesystem::symlink_status(candidate, error);
    // With the error code nothing is thrown for a failed look-up. A missing entry and one whose
    // status cannot be read both count as free.
    return std::filesystem::exists(status);
}

/** Splits "a (3)" into "a" and 3; a stem without such an ending gives itself and 0. */
std::string_view splitCounter(std::string_view stem, std::int64_t& counter) {
    counter = 0;
    if (stem.size() < 4 || stem.back() != ')') return stem;
    const std::size_t open = stem.rfind(" (");
    // At least one character must stand between the brackets, so "a ()" stays whole.
    if (open == std::string_view::npos || open + 3 > stem.size() - 1) return stem;
    std::int64_t value = 0;
    for (std::size_t i = open + 2; i + 1 < stem.size(); ++i) {
        const char c = stem[i];
        // The limit is tested before each further digit, so value never passes 1000000009 and
        // cannot overflow; a longer number stays part of the name.
        if (c < '0' || c > '9' || value > 100000000) return stem;
        value = value * 10 + (c - '0');
    }
    counter = value;
    return stem.substr(0, open);
}

} // namespace

bool ZorvIsFileSystemCaseSensitive() { return caseSensitivePaths.load(); }

void ZorvSetFileSystemCaseSensitive(bool caseSensitive) { caseSensitivePaths.store(caseSensitive); }

std::string ZorvGetLocationDisplayText(const LocationParts& location, std::int32_t) {
    const std::string_view protocol = view(location.protocol);
    const std::string_view host = view(location.host);
    std::string_view path = view(location.path);
    std::string text;
    if (protocol == "file") {
        // Host "srv" with path "share/a.txt" gives "//srv/share/a.txt"; without a host,
        // "home/a.txt" gives "/home/a.txt" and an empty path "/". The folder flag plays no part
        // here.
        if (!host.empty()) {
            text.append("//").append(host);
            if (!path.empty() && path.front() != '/') text.push_back('/');
        } else if (path.empty() || path.front() != '/') {
            text.push_back('/');
        }
        text.append(path);
        return text;
    }
    text.append(protocol).append("://").append(host).append("/").append(path);
    // An empty path already leaves the "/" after the host at the end, which must not be doubled.
    if (location.folder && text.back() != '/') text.push_back('/');
    return text;
}

std::string ZorvMakeUniqueFileName(const char* folder, const char* name, bool isFolder, bool forceSuffix) {
    return ZorvMakeUniqueName(name, isFolder, forceSuffix, [folder](const std::string& candidate) {
        return nameIsTaken(folder, candidate);
    });
}

std::string ZorvMakeUniqueName(const char* name, bool isFolder, bool forceSuffix,
                               const std::function<bool(const std::string& name)>& isTaken) {
    const std::string original(view(name));
    // Calling an empty std::function would throw, so without a check the name goes back as it
    // came.
    if (original.empty() || !isTaken) return original;
    if (!forceSuffix && !isTaken(original)) return original;

    std::string_view stem = original;
    std::string_view extension;
    if (!isFolder) {
        const std::size_t dot = stem.rfind('.');
        if (dot != std::string_view::npos && dot > 0) { // ".profile" is a name, not an extension
            extension = stem.substr(dot);
            stem = stem.substr(0, dot);
        }
    }
    std::int64_t counter = 0;
    // For a taken "photo (3).jpg" the base is "photo" and the counter 3, so the first candidate is
    // "photo (4).jpg". The views point into original, which must stay unchanged until the end.
    const std::string_view base = splitCounter(stem, counter);

    for (int attempt = 0; attempt < 10000; ++attempt) {
        ++counter;
        std::string candidate(base);
        candidate.append(" (").append(std::to_string(counter)).append(")").append(extension);
        if (!isTaken(candidate)) return candidate;
    }
    // This name may well be taken, so getting a name back does not prove that it is free.
    return original;
}

} // namespace tz
