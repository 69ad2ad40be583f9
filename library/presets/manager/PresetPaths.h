// The path rules the preset manager's parts share: file-system paths of locations, sub-folder and
// favourite-folder paths (normalized "A/B"), and the refusal of a collection member's location.
#pragma once

#include "foundation/objects/core/String.h"

#include <cstddef>
#include <string>

namespace tz {

class SortFolderList;
class Url;

/** The file-system path of a location: a file's POSIX path, else the location's text for the protocol
    handlers. False for an empty location. */
bool fileSystemPath(const Url& url, std::string& out);
/** The location as warnings show it. */
std::string pathText(const Url& url);
bool locationExists(const Url& url);

/** "/A//B/" as "A/B": the list's normalisation, without the trailing separator it keeps. */
String normalizedSubFolder(const String& path);
/** Whether path stays below a location as a sub folder (no "..", no drive, no control character): the
    rule that preset sub folders meet when files are written. */
bool isSoundSubFolder(const String& path);
/** The parent path, "/" when that is not empty, and the new name. */
String renamedPath(const String& path, const String& newName);
/** Moved to the empty path, "A/B" became "/B" in the list: every entry normalized, once, none empty. */
void tidyPaths(SortFolderList& list);
/** The number of folder names in a normalized path. */
std::size_t countFolders(const String& path);
/** Whether subFolder is path or lies below it (exact letters, as the list compares). */
bool inOrBelow(const String& subFolder, const String& path);
/** A free name for a file or package folder called like url in folder; false when it has no file path. */
bool uniqueTarget(Url& folder, const Url& url);
/** Whether a stored location or folder path would leave its folder. */
bool leavesFolder(const String& path);
/** The folder path moved from oldPath to newPath: newPath and the rest behind oldPath, normalized (moved to
    the empty path, "A/B" is "B", not "/B"). */
String movedFolderPath(const String& path, const String& oldPath, const String& newPath);

/** A member of a collection is located as the collection's file with the parameter that names it: a file
    operation there would act on every member. Such a location is refused, and the user told. */
bool refusedAsCollectionMember(const Url& url);

} // namespace tz
