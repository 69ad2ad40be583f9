// The trash: entries moved into their device's trash with the record that can restore them.
#include "platform/system/files/FileSystemParts.h"

#include "platform/system/core/PosixPaths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

namespace tz::fileparts {

/** $XDG_DATA_HOME when absolute, else $HOME/.local/share; empty without a home. */
std::string dataHome() {
    const char* configured = std::getenv("XDG_DATA_HOME");
    if (configured && configured[0] == '/') return trimmed(configured);
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return joined(trimmed(home), ".local/share");
    return {};
}

/** The top of the mount that holds path: the last folder upwards on the same device. */
std::string mountTopOf(const std::string& path, dev_t device) {
    std::string top = parentOf(path);
    for (int guard = 0; guard < 4096 && top != "/"; ++guard) {
        const std::string above = parentOf(top);
        struct stat info;
        if (::stat(above.c_str(), &info) != 0 || info.st_dev != device) break;
        top = above;
    }
    return top;
}

/** Makes folder (mode 0700) unless it is there as a real folder; false when it cannot be. */
bool ensurePrivateFolder(const std::string& folder) {
    if (::mkdir(folder.c_str(), S_IRWXU) == 0) return true;
    struct stat info;
    return errno == EEXIST && ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string percentEncoded(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
    }
    return out;
}

std::string deletionDate() {
    const time_t now = ::time(nullptr);
    struct tm parts {};
    ::localtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%S", &parts);
    return text;
}

/** The n-th name for an entry in the trash: the name, then "name 2.ext", "name 3.ext", ... */
std::string numberedName(const std::string& name, int number) {
    if (number == 1) return name;
    const std::size_t dot = name.rfind('.');
    const bool hasExtension = dot != std::string::npos && dot > 0;
    const std::string stem = hasExtension ? name.substr(0, dot) : name;
    return stem + " " + std::to_string(number) + (hasExtension ? name.substr(dot) : std::string());
}

/** Moves the entry at path (resolved, existing) into the trash of its device; false, the entry left where
    it is, when no trash there can take it. */
bool moveToTrash(const std::string& path) {
    struct stat entry;
    if (!statPath(path, entry)) return false;
    // The entry's own name with its folder's links resolved: the place the trash info records.
    std::string folder = parentOf(path);
    if (char* real = ::realpath(folder.c_str(), nullptr)) {
        folder = real;
        std::free(real);
    }
    const std::string original = joined(folder, nameOf(path));

    std::string trash;
    std::string recorded = original; // absolute in the home trash
    const std::string home = dataHome();
    struct stat homeInfo;
    if (!home.empty() && ::stat(home.c_str(), &homeInfo) == 0 && homeInfo.st_dev == entry.st_dev) {
        trash = joined(home, "Trash");
    } else {
        const std::string top = mountTopOf(original, entry.st_dev);
        trash = joined(top, ".Trash-" + std::to_string(::getuid()));
        // Relative to the top of the mount, so the trash stays right where the volume is mounted next.
        recorded = top == "/" ? original.substr(1) : original.substr(top.size() + 1);
    }
    if (isWithin(path, trash)) return false; // the trash itself, or a folder holding it
    if (!ensurePrivateFolder(trash) || !ensurePrivateFolder(joined(trash, "files")) ||
        !ensurePrivateFolder(joined(trash, "info")))
        return false;
    struct stat trashInfo;
    if (::stat(joined(trash, "files").c_str(), &trashInfo) != 0 || trashInfo.st_dev != entry.st_dev)
        return false; // never copied across devices: a trash is a rename or nothing

    const std::string text =
        "[Trash Info]\nPath=" + percentEncoded(recorded) + "\nDeletionDate=" + deletionDate() + "\n";
    for (int number = 1; number <= 1000; ++number) {
        const std::string name = numberedName(nameOf(original), number);
        const std::string info = joined(joined(trash, "info"), name + ".trashinfo");
        const std::string target = joined(joined(trash, "files"), name);
        // The info comes first: its exclusive creation reserves the name.
        const int fd = ::open(info.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        const bool written = writeAll(fd, text.data(), text.size());
        const bool closed = ::close(fd) == 0;
        if (!written || !closed) {
            ::unlink(info.c_str());
            return false;
        }
        if (renameNoReplace(path, target)) return true;
        const int error = errno;
        ::unlink(info.c_str());
        if (error == EEXIST) continue; // an entry without info: take the next name
        return false;
    }
    return false;
}

} // namespace tz::fileparts
