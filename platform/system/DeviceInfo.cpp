/*
 * Answers questions about the device from uname, gethostname and an identifier kept in a file of
 * the settings folder. The identifier is read from that file first; only when nothing valid is
 * there is a new one made, written and read back. If the folder or the write fails, a value held
 * in memory serves instead. One lock spans this whole sequence, so threads asking at the same time
 * get one identifier rather than making several.
 */
#include "platform/system/DeviceInfo.h"

#include "platform/base/ThreadAnnotations.h"
#include "platform/base/UID.h"
#include "platform/system/core/Identifiers.h"
#include "platform/system/files/FileSystem.h"
#include "platform/system/packages/SystemFolders.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace tz {
namespace {

std::string newIdentifier() {
    std::array<char, UID::kTextLength + 1> text{};
    ZorvCreateUID().format(text.data(), text.size());
    return text.data();
}

// The length is compared as well as the parse, and the null identifier is refused, so a damaged
// file counts as having none.
bool isIdentifierText(const std::string& text) {
    UID uid;
    return text.size() == static_cast<std::size_t>(UID::kTextLength) && uid.fromCString(text.c_str()) &&
           !uid.isNull();
}

std::string readIdentifierFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    std::array<char, 64> buffer{};
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size() - 1));
    // A file shorter than the buffer puts the stream in a failed state, yet gcount still tells how
    // many bytes arrived.
    std::string text(buffer.data(), static_cast<std::size_t>(in.gcount()));
    // Takes off the newline that writeIdentifierFile adds, which would otherwise fail the length
    // check.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return isIdentifierText(text) ? text : std::string();
}

// Through the safe save: a new temporary file of its own beside the target (never a name someone may have
// put a file or link at), synced and renamed over it, so a reader never sees half a file.
bool writeIdentifierFile(const std::filesystem::path& file, const std::string& identifier) {
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    if (error) return false;
    const std::string line = identifier + "\n";
    return ZorvSaveFileSafely(file.c_str(), [&line](IStream& stream) {
        const auto size = static_cast<std::int32_t>(line.size());
        // A short write answers false, so the save does not count as done.
        return stream.write(line.data(), size) == size;
    });
}

} // namespace

std::string ZorvGetDeviceModel() {
    struct utsname names {};
    if (::uname(&names) != 0) return "Linux";
    std::string model = names.sysname;
    if (names.machine[0] != 0) model.append(" ").append(names.machine);
    return model;
}

std::string ZorvGetDeviceIdentifier() {
    static Mutex lock;
    static std::string processIdentifier TZ_GUARDED_BY(lock); // used while no settings folder can keep one
    MutexLock guard(lock);

    std::string folder;
    if (ZorvGetSystemFolder(kSystemFolderSettings, folder)) {
        const std::filesystem::path file = std::filesystem::path(folder) / kDeviceIdentifierFileName;
        std::string identifier = readIdentifierFile(file);
        if (!identifier.empty()) return identifier;
        identifier = newIdentifier();
        if (writeIdentifierFile(file, identifier)) {
            // Another process may have written its own at the same moment: the file decides.
            std::string stored = readIdentifierFile(file);
            return stored.empty() ? identifier : stored;
        }
    }
    // Made once and then repeated, but each call tries the folder first, so a file that becomes
    // available later takes over from this value.
    if (processIdentifier.empty()) processIdentifier = newIdentifier();
    return processIdentifier;
}

bool ZorvGetSystemInformation(const char* key, std::string& out) {
    // Cleared before the key is looked at, so a null or unknown key leaves no old value behind.
    out.clear();
    if (!key) return false;
    if (std::strcmp(key, kSystemDeviceModel) == 0) {
        out = ZorvGetDeviceModel();
        return true;
    }
    if (std::strcmp(key, kSystemDeviceIdentifier) == 0) {
        out = ZorvGetDeviceIdentifier();
        return true;
    }
    return false;
}

std::string ZorvGetComputerName() {
    std::array<char, 256> name{};
    // The last byte is kept out of the call and stays zero, because a name cut to fit may come
    // without a terminator.
    if (::gethostname(name.data(), name.size() - 1) != 0) return {};
    return std::string(name.data(), ::strnlen(name.data(), name.size()));
}

} // namespace tz
