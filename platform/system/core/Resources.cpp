#include "platform/system/core/Resources.h"

#include "platform/base/ThreadAnnotations.h"

#include <algorithm>
#include <map>
#include <set>

namespace tz {
namespace {

struct Blob {
    const unsigned char* data;
    std::size_t size;
};

/** The table, made on first use so that tables registered during static initialisation find it. */
struct ResourceTable {
    Mutex mutex;
    // std::less<> lets find take a string_view without building a string. The sort order keeps
    // files under one folder prefix next to each other, which the lower_bound searches rely on.
    std::map<std::string, Blob, std::less<>> files TZ_GUARDED_BY(mutex);
};

ResourceTable& table() {
    static ResourceTable instance;
    return instance;
}

/** A relative path of non-empty components, none "." or "..", no backslash, no control character. */
bool isCleanPath(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.back() == '/') return false;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view component = path.substr(start, end - start);
        if (component.empty() || component == "." || component == "..") return false;
        for (const char c : component) {
            // Without the cast, bytes of 0x80 and up would be negative where char is signed, and
            // UTF-8 names would be refused.
            if (c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
        }
        start = end + 1;
    }
    return true;
}

} // namespace

std::size_t ZorvRegisterResources(const ResourceEntry* entries, std::size_t count) {
    if (!entries) return 0;
    ResourceTable& resources = table();
    MutexLock lock(resources.mutex);
    std::size_t taken = 0;
    for (std::size_t index = 0; index < count; ++index) {
        const ResourceEntry& entry = entries[index];
        // Null data is accepted with size 0, as an empty file. A refused entry is skipped and the
        // rest are still tried.
        if (!entry.path || (!entry.data && entry.size > 0) || !isCleanPath(entry.path)) continue;
        // A file may not stand where another file's folder is, nor the other way round.
        const std::string path(entry.path);
        // The first key not below "a/b/" is a file inside folder "a/b" if there is one, so a
        // single look is enough.
        const auto after = resources.files.lower_bound(path + "/");
        if (after != resources.files.end() && after->first.compare(0, path.size() + 1, path + "/") == 0)
            continue;
        bool underFile = false;
        // For "a/b/c" this tests "a" and then "a/b". Entries taken earlier in the same call count
        // too.
        for (std::size_t slash = path.find('/'); slash != std::string::npos;
             slash = path.find('/', slash + 1)) {
            if (resources.files.count(path.substr(0, slash))) underFile = true;
        }
        if (underFile) continue;
        if (resources.files.emplace(path, Blob{entry.data, entry.size}).second) ++taken;
    }
    return taken;
}

bool ZorvUnregisterResource(std::string_view path) {
    ResourceTable& resources = table();
    MutexLock lock(resources.mutex);
    const auto found = resources.files.find(path);
    if (found == resources.files.end()) return false;
    resources.files.erase(found);
    return true;
}

bool ZorvIsResourceLocation(std::string_view location) {
    // Only the scheme is compared, with capitals folded in the location, so "Resource:x" is true
    // here though ZorvResourcePath refuses it.
    constexpr std::string_view scheme = "resource:";
    return location.size() >= scheme.size() &&
           std::equal(scheme.begin(), scheme.end(), location.begin(),
                      [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b); });
}

bool ZorvResourcePath(std::string_view location, std::string& path) {
    if (!ZorvIsResourceLocation(location)) return false;
    std::string_view rest = location.substr(std::string_view("resource:").size());
    if (rest.substr(0, 3) != "///") return false; // no host, no relative form
    rest.remove_prefix(3);
    if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
    if (rest.empty()) {
        path.clear();
        return true;
    }
    if (!isCleanPath(rest)) return false;
    path.assign(rest);
    return true;
}

bool ZorvFindResource(std::string_view path, const unsigned char*& data, std::size_t& size) {
    ResourceTable& resources = table();
    MutexLock lock(resources.mutex);
    const auto found = resources.files.find(path);
    if (found == resources.files.end()) return false;
    // Points at the registered bytes, not a copy, so it stays usable after the lock is released
    // and after the entry is unregistered.
    data = found->second.data;
    size = found->second.size;
    return true;
}

bool ZorvIsResourceFolder(std::string_view path) {
    if (path.empty()) return true;
    ResourceTable& resources = table();
    MutexLock lock(resources.mutex);
    std::string prefix(path);
    // The slash keeps "the" from matching "themes/x", and makes a file's own path answer false.
    prefix += '/';
    const auto after = resources.files.lower_bound(prefix);
    return after != resources.files.end() && after->first.compare(0, prefix.size(), prefix) == 0;
}

std::vector<std::string> ZorvListResourceFolder(std::string_view path) {
    std::string prefix(path);
    if (!prefix.empty()) prefix += '/';
    std::set<std::string> names;
    ResourceTable& resources = table();
    MutexLock lock(resources.mutex);
    // With "a/b/c", "a/b/d" and "a/e", listing "a" cuts the rests to "b", "b" and "e", and the set
    // leaves "b" and "e". The first key without the prefix ends the run.
    for (auto it = resources.files.lower_bound(prefix); it != resources.files.end(); ++it) {
        if (it->first.compare(0, prefix.size(), prefix) != 0) break;
        const std::string rest = it->first.substr(prefix.size());
        names.insert(rest.substr(0, rest.find('/')));
    }
    return {names.begin(), names.end()};
}

} // namespace tz
