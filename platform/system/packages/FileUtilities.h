// File utilities of the system library beside the legal and unique names of SystemFolders.h and
// FileSystemRules.h: a unique item path within a package being written, copying a stream into memory, and
// the identity of a folder however it is reached.
#pragma once

#include "platform/base/ObjectRef.h"
#include "platform/base/Stream.h"
#include "platform/system/packages/Package.h"

#include <cstdint>
#include <string>

namespace tz {

/** A path for a new item of package that no item uses yet: neither one that can be read nor one queued
    for the next writePackage (so two parts of one commit never share an item). itemPath itself when it is
    free, else its name with " (n)" before the extension, by the rule of ZorvMakeUniqueFileName, in the same
    folder of the package. A name is also taken when items lie below it, as in a folder of that name. The
    normal form of the path; empty when the path is refused (ZorvNormalizePackagePath). */
std::string ZorvMakeUniquePackageItemPath(IPackage& package, const char* itemPath);

/** A new, empty memory stream (the first reference). */
ObjectRef<IMemoryStream> ZorvCreateMemoryStream();

/** Copies source, from its position to its end, into a new memory stream whose position is 0. Null when
    a read fails or the source holds more than limit bytes (the package layer's item limit unless given;
    at most what a memory stream can hold): no more than limit + 1 bytes are ever read into memory. */
ObjectRef<IMemoryStream> ZorvCopyToMemoryStream(IStream& source,
                                                std::int64_t limit = IPackage::kDefaultItemSizeLimit);

/** The same text for every path that leads to one folder on disk, through links or not (its device and
    node); empty when path leads to no folder, or is no POSIX path. Walks of folder trees use it to enter a
    folder only once. */
std::string ZorvGetFolderIdentity(const char* path);

} // namespace tz
