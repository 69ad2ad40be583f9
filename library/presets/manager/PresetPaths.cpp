#include "library/presets/manager/PresetPaths.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/text/TranslatedString.h"
#include "foundation/storage/files/File.h"
#include "foundation/storage/url/Url.h"
#include "framework/application/gui/GuiServices.h"
#include "framework/controls/sortfolders/SortFolderList.h"
#include "library/presets/collections/PresetCollection.h"
#include "library/presets/manager/PresetNaming.h"
#include "library/presets/model/Preset.h"
#include "platform/gui/services/Alerts.h"
#include "platform/system/files/FileSystem.h"
#include "platform/system/files/FileSystemRules.h"
#include "platform/system/packages/SystemFolders.h"

#include <algorithm>
#include <vector>

namespace tz {

namespace {

/** Path with "/" appended unless it ends so. */
String folderPrefix(const String& path) {
    String prefix = path;
    if (!prefix.endsWith(String("/"))) prefix.append(String("/"));
    return prefix;
}

TranslatedString memberRefused("Presets",
                               "A preset inside a collection cannot be renamed or deleted on its own.");

} // namespace

/** The file-system path of a location: a file's POSIX path, else the location's text for the protocol
    handlers. False for an empty location. */
bool fileSystemPath(const Url& url, std::string& out) {
    if (url.isEmpty()) return false;
    if (toFilePath(url, out)) return true;
    if (url.isNativePath() || url.getProtocol().isEmpty()) return false;
    String text;
    url.getUrl(text);
    out = text.toUTF8();
    return true;
}

/** The location as warnings show it. */
std::string pathText(const Url& url) {
    std::string path;
    return fileSystemPath(url, path) ? path : std::string();
}

bool locationExists(const Url& url) {
    std::string path;
    return fileSystemPath(url, path) && ZorvGetFileSystem().fileExists(path.c_str());
}

/** "/A//B/" as "A/B": the list's normalisation, without the trailing separator it keeps. */
String normalizedSubFolder(const String& path) {
    String result = SortFolderList::normalizePath(path);
    while (result.endsWith(String("/")))
        result.truncate(result.length() - 1);
    return result;
}

/** Whether path stays below a location as a sub folder (no "..", no drive, no control character): the
    rule that preset sub folders meet when files are written. */
bool isSoundSubFolder(const String& path) {
    if (path.isEmpty()) return true;
    auto probe = makeRef<Attributes>();
    Attributes::setString(*probe, MetaInfo::kSubFolder, path);
    Url folder;
    folder.fromPosixPath("/", IUrl::kFolder);
    return appendPresetSubFolder(folder, probe.get());
}

/** The parent path, "/" when that is not empty, and the new name. */
String renamedPath(const String& path, const String& newName) {
    String result = SortFolderList::getParentPath(normalizedSubFolder(path));
    while (result.endsWith(String("/")))
        result.truncate(result.length() - 1);
    if (!result.isEmpty()) result.append(String("/"));
    result.append(newName);
    return result;
}

/** Moved to the empty path, "A/B" became "/B" in the list: every entry normalized, once, none empty. */
void tidyPaths(SortFolderList& list) {
    std::vector<String> paths;
    for (std::int32_t at = 0; at < list.count(); at++) {
        const String path = normalizedSubFolder(list.at(at));
        if (!path.isEmpty() && std::find(paths.begin(), paths.end(), path) == paths.end())
            paths.push_back(path);
    }
    list.removeAll();
    for (const String& path : paths)
        list.add(path);
}

/** The number of folder names in a normalized path. */
std::size_t countFolders(const String& path) {
    if (path.isEmpty()) return 0;
    std::size_t count = 1;
    for (std::int32_t i = 0; i < path.length(); i++)
        if (path.at(i) == u'/') count++;
    return count;
}

/** Whether subFolder is path or lies below it (exact letters, as the list compares). */
bool inOrBelow(const String& subFolder, const String& path) {
    return subFolder == path || subFolder.startsWith(folderPrefix(path));
}

/** A free name for a file or package folder called like url in folder; false when it has no file path. */
bool uniqueTarget(Url& folder, const Url& url) {
    std::string folderPath;
    if (!toFilePath(folder, folderPath)) return false;
    String name;
    url.getName(name, true);
    const std::string unique = ZorvMakeUniqueFileName(folderPath.c_str(), name.toUTF8().c_str(),
                                                      url.getType() == IUrl::kFolder, false);
    folder.descend(String::fromUTF8(unique.c_str()), url.getType());
    return true;
}

/** Whether a stored location or folder path would leave its folder. */
bool leavesFolder(const String& path) {
    std::int32_t start = 0;
    for (std::int32_t i = 0; i <= path.length(); i++)
        if (i == path.length() || path.at(i) == u'/') {
            if (path.subString(start, i - start) == String("..")) return true;
            start = i + 1;
        }
    return false;
}

/** The folder path moved from oldPath to newPath: newPath and the rest behind oldPath, normalized (moved to
    the empty path, "A/B" is "B", not "/B"). */
String movedFolderPath(const String& path, const String& oldPath, const String& newPath) {
    String moved = newPath;
    moved.append(path.subString(oldPath.length()));
    return normalizedSubFolder(moved);
}

/** A member of a collection is located as the collection's file with the parameter that names it: a file
    operation there would act on every member. Such a location is refused, and the user told. */
bool refusedAsCollectionMember(const Url& url) {
    const IStringDictionary* parameters = url.getParameterList();
    const String key(SubPreset::kIndexParameter);
    const IString* value = parameters ? parameters->lookupValue(key.getText()) : nullptr;
    if (!value || String(const_cast<IString*>(value), false).isEmpty()) return false;
    AlertBox::showWarning(memberRefused.get());
    return true;
}

} // namespace tz
