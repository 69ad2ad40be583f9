// Volume and file information: the records in which the file system describes a volume and a file, and
// the small functions that classify a location, name its volume and compare volumes.
#pragma once

#include "foundation/objects/core/String.h"
#include "platform/base/DateTime.h"

#include <cstdint>

namespace tz {

class IUrl;

/** What the file system reports of the volume a location lies on. */
struct VolumeInfo {
    /** Kinds the file system writes; 0 and any other value mean none or unknown. */
    enum Kind : std::int32_t {
        kUnknown = 0,
        kLocal = 1,
        kRemote = 2,
        kOptical = 3,
        kRemovable = 4,
        kPackage = 5
    };
    /** Put into kind before asking to have the kind filled alone. */
    static constexpr std::int32_t kRequestKindOnly = 0x10000;

    std::int32_t kind = 0;
    String volumeName; // the mount point (a package's identifier); package volume nodes sort by it
    String label;      // as the user named the volume; may be empty
    String volumeId;   // compared by isSameVolume
    std::uint64_t totalBytes = 0;
    std::uint64_t freeBytes = 0;

    /** The share in use, 0 to 1: 0 without a size, and never past 1 when freeBytes exceeds totalBytes. */
    double usedShare() const;
};

/** What the file system reports of a file; every field preset so that what it leaves alone reads empty. */
struct FileInfoRecord {
    /** Bits of flags. */
    enum Flags : std::uint32_t { kProtected = 0x02 }; // see testFileFlag

    std::uint32_t flags = 0;
    std::int64_t size = 0; // -1: unknown (a folder)
    DateTime created;      // 1900-01-01 00:00:00.000: none
    DateTime modified;
    DateTime accessed;
};

/** Asks the file system for the volume of location into info (preset, kind may hold kRequestKindOnly):
    native locations through the mount table, "package" locations with a host as package volumes. False,
    info emptied, for anything else. */
bool getVolumeInfo(const IUrl& location, VolumeInfo& info);
/** Asks the file system to describe location into info (preset by the caller); false when it cannot. */
bool getFileInfo(const IUrl& location, FileInfoRecord& info);

/** The place a location stands for, by its parts: 0 the list of all volumes ("file:///"), 1 the list of
    packages ("package:///"), 2 a volume root, 3 a mounted package, 4 a file, 5 any other folder. A native
    folder is a volume root when its path is a drive root or a mount point (ZorvIsVolumeRoot). Unrelated to
    VolumeInfo::kind. */
std::int32_t volumeKind(const IUrl& location);

/** The name a volume is shown with: its label, else the "FileInfo" text of its kind ("Local" for 1 and 5,
    "Zadavu", "CD/DVD Drive", "Removable Drive", "Unknown"); " (X:)" follows only for a native path that
    starts with a drive letter and ":", never for a POSIX path. */
String volumeDisplayName(const IUrl& location, const VolumeInfo& info);

/** Whether a and b lie on the same volume: both described by the file system, with equal kind, label,
    total size and volume identifier. Locations the file system cannot describe are never the same. */
bool isSameVolume(const IUrl& a, const IUrl& b);

/** For "package" locations only: whether the file system marks the item protected (flags bit 1); false
    when it cannot describe it. */
bool testFileFlag(const IUrl& location);

} // namespace tz
