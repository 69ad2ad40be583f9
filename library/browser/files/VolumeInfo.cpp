/*
 * Answers questions about volumes and files by turning a location into the path text the file
 * system takes and copying its answer into this module's own records. Native locations go through
 * a POSIX path; for a package, the volume is answered from the host name alone and a file from the
 * location's text. volumeKind works from the parts of a location and needs no record, while
 * isSameVolume reads two records and compares them.
 */
#include "library/browser/files/VolumeInfo.h"

#include "foundation/objects/text/TranslatedString.h"
#include "foundation/storage/url/Url.h"
#include "platform/system/files/FileSystem.h"
#include "platform/system/files/Volumes.h"

#include <cctype>
#include <string>

namespace tz {
namespace {

BEGIN_TRANSLATIONS("FileInfo");
TranslatedString localText("Local");
TranslatedString remoteText("Zadavu");
TranslatedString opticalText("CD/DVD Drive");
TranslatedString removableText("Removable Drive");
TranslatedString unknownText("Unknown");
END_TRANSLATIONS;

bool posixPathOf(const IUrl& location, std::string& out) {
    char buffer[4096];
    if (!location.isNativePath() || !location.toPosixPath(buffer, sizeof(buffer))) return false;
    out = buffer;
    return true;
}

/** The text the file system takes for a location: a POSIX path, or the location's own text. */
bool fileSystemPathOf(const IUrl& location, std::string& out) {
    if (location.isNativePath()) return posixPathOf(location, out);
    String text;
    location.getUrl(text);
    out = text.toUTF8();
    return !out.empty();
}

} // namespace

double VolumeInfo::usedShare() const {
    // The comparison comes before the unsigned subtraction, which would otherwise wrap: 120 free
    // of 100 gives 0, and 25 free of 100 gives 0.75.
    if (totalBytes == 0 || freeBytes >= totalBytes) return 0.0;
    return static_cast<double>(totalBytes - freeBytes) / static_cast<double>(totalBytes);
}

bool getVolumeInfo(const IUrl& location, VolumeInfo& info) {
    // The request travels in info.kind, so it must be read before the reset wipes it.
    const bool kindOnly = info.kind == VolumeInfo::kRequestKindOnly;
    info = VolumeInfo();
    if (location.getProtocol() == Url::kPackageProtocol) {
        if (location.getHostName().isEmpty()) return false;
        info.kind = VolumeInfo::kPackage;
        if (!kindOnly) {
            info.volumeName = location.getHostName();
            // Label and sizes stay empty for a package, so this identifier is what tells two
            // packages apart in isSameVolume.
            info.volumeId = String("package:").append(location.getHostName());
        }
        return true;
    }
    std::string path;
    if (!posixPathOf(location, path)) return false;
    VolumeDescription volume;
    if (kindOnly) volume.kind = VolumeDescription::kRequestKindOnly;
    if (!ZorvGetFileSystem().getVolumeInfo(path.c_str(), volume)) return false;
    info.kind = volume.kind;
    info.volumeName = String::fromUTF8(volume.volumeName);
    info.label = String::fromUTF8(volume.label);
    info.volumeId = String::fromUTF8(volume.volumeId);
    info.totalBytes = volume.totalBytes;
    info.freeBytes = volume.freeBytes;
    return true;
}

bool getFileInfo(const IUrl& location, FileInfoRecord& info) {
    std::string path;
    FileInfo entry;
    // info is written only after both steps succeed, so the caller's presets survive a failure.
    if (!fileSystemPathOf(location, path) || !ZorvGetFileSystem().getFileInfo(path.c_str(), entry))
        return false;
    info.flags = entry.flags;
    info.size = entry.size;
    info.created = entry.created;
    info.modified = entry.modified;
    info.accessed = entry.accessed;
    return true;
}

std::int32_t volumeKind(const IUrl& location) {
    // Files leave first, so the root and package tests below never see one.
    if (location.getType() == IUrl::kFile) return 4;
    if (location.isNativePath()) {
        if (location.getPath().isEmpty()) return 0;
        std::string path;
        // The volume test runs only when the location is no root by itself; a path that cannot be
        // converted falls through to 5.
        if (location.isRootPath() || (posixPathOf(location, path) && ZorvIsVolumeRoot(path.c_str())))
            return 2;
        return 5;
    }
    if (location.getProtocol() == Url::kPackageProtocol) {
        if (!location.getPath().isEmpty()) return 5;
        return location.getHostName().isEmpty() ? 1 : 3;
    }
    return 5;
}

String volumeDisplayName(const IUrl& location, const VolumeInfo& info) {
    String name = info.label;
    if (name.isEmpty()) {
        switch (info.kind) {
        case VolumeInfo::kLocal:
        case VolumeInfo::kPackage:
            name = localText.get();
            break;
        case VolumeInfo::kRemote:
            name = remoteText.get();
            break;
        case VolumeInfo::kOptical:
            name = opticalText.get();
            break;
        case VolumeInfo::kRemovable:
            name = removableText.get();
            break;
        default:
            name = unknownText.get();
            break;
        }
    }
    // Drive letters exist on paths like "C:/"; a POSIX volume shows its mount point elsewhere.
    const String& path = location.getPath();
    // The test against 0x80 must come before isalpha, because the cast keeps only the low byte and
    // would turn U+0141 into 0x41, the letter A. With an empty label, kind 1 and the path "C:/",
    // the untranslated result is "Local (C:)".
    if (location.isNativePath() && path.length() >= 2 && path.at(1) == u':' && path.at(0) < 0x80 &&
        std::isalpha(static_cast<unsigned char>(path.at(0)))) {
        const char16_t letter = path.at(0);
        name.append(String(" (")).appendCharacters(&letter, 1).append(String(":)"));
    }
    return name;
}

bool isSameVolume(const IUrl& a, const IUrl& b) {
    VolumeInfo first;
    VolumeInfo second;
    // Two volumes nobody can describe are not known to be one: a drag between them must copy.
    if (!getVolumeInfo(a, first) || !getVolumeInfo(b, second)) return false;
    return first.kind == second.kind && first.label.equals(second.label) &&
           first.totalBytes == second.totalBytes && first.volumeId.equals(second.volumeId);
}

bool testFileFlag(const IUrl& location) {
    if (location.getProtocol() != Url::kPackageProtocol) return false;
    FileInfoRecord info;
    return getFileInfo(location, info) && (info.flags & FileInfoRecord::kProtected) != 0;
}

} // namespace tz
