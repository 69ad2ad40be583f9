/*
 * Turns preset names, file types and meta information into file locations, and stores presets at
 * them. A handler's write location is extended first by the sub folder and then by the file name,
 * both made legal on the way; makeUniquePresetName walks that same path to see whether a name is
 * still free on disk. The relative-path functions go the other way, from a location back to the
 * sub folder below a handler's location. Nothing is kept between calls: the state consulted
 * belongs to the handler registry and the preset manager.
 */
#include "library/presets/manager/PresetNaming.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Debug.h"
#include "foundation/storage/files/File.h"
#include "foundation/storage/files/IPresetMediator.h"
#include "foundation/storage/url/FileType.h"
#include "foundation/storage/url/Url.h"
#include "library/presets/collections/IPresetCollection.h"
#include "library/presets/collections/PresetCollectionHandler.h"
#include "library/presets/manager/IPresetManager.h"
#include "library/presets/manager/PresetManager.h"
#include "library/presets/model/Preset.h"
#include "library/presets/model/PresetPackageHandler.h"
#include "library/presets/model/SimplePreset.h"
#include "library/presets/registry/PresetFileRegistry.h"
#include "library/presets/registry/PresetSystem.h"
#include "platform/system/files/FileSystem.h"
#include "platform/system/packages/SystemFolders.h"
#include "platform/system/threads/MainThread.h"

#include <limits>
#include <string>
#include <vector>

namespace tz {

namespace {

/** How many numbered names makeUniquePresetName tries before it gives up on numbering. */
constexpr std::int64_t kMaxNumberedNames = 100000;

String legalFileName(const String& name) {
    return String::fromUTF8(ZorvMakeLegalFileName(name.toUTF8().c_str()));
}

/** The components of a "/" path, empty ones left out. */
std::vector<String> splitPath(const String& path) {
    std::vector<String> parts;
    std::int32_t start = 0;
    // Runs one step past the last character so that the end closes the final component as a "/"
    // would: "A//B" gives "A" and "B".
    for (std::int32_t i = 0; i <= path.length(); i++)
        if (i == path.length() || path.at(i) == u'/') {
            if (i > start) parts.push_back(path.subString(start, i - start));
            start = i + 1;
        }
    return parts;
}

/** Whether a sub folder text could leave the folder it is appended to. */
bool isHostileSubFolder(const String& text) {
    // Expects "/" separators only. appendPresetSubFolder converts backslashes before it asks, so
    // this one test also catches a leading backslash.
    if (text.startsWith(String("/"))) return true;
    if (text.length() >= 2 && text.at(1) == u':' &&
        ((text.at(0) >= u'A' && text.at(0) <= u'Z') || (text.at(0) >= u'a' && text.at(0) <= u'z')))
        return true;
    for (std::int32_t i = 0; i < text.length(); i++)
        if (text.at(i) < 0x20 || text.at(i) == 0x7F) return true;
    // Only whole components count: "A/../B" is refused, while "A..B" passes.
    for (const String& part : splitPath(text))
        if (part == String(".") || part == String("..")) return true;
    return false;
}

/** The whole number that all of text spells (digits only); false otherwise. */
bool readWholeNumber(const String& text, std::int64_t& out) {
    if (text.isEmpty()) return false;
    std::int64_t value = 0;
    for (std::int32_t i = 0; i < text.length(); i++) {
        const char16_t c = text.at(i);
        if (c < u'0' || c > u'9') return false;
        value = value * 10 + (c - u'0');
        // Checked after each digit, so value stays small enough that the next multiplication
        // cannot overflow, however long the text is. 2147483647 is accepted, 2147483648 is not.
        if (value > std::numeric_limits<std::int32_t>::max()) return false;
    }
    out = value;
    return true;
}

/** stem cut at a character boundary so that its UTF-8 form and suffix together fit a legal file name:
    cut by the file name instead, the suffix of every numbered name would be lost. */
String fitBeforeSuffix(const String& stem, const String& suffix) {
    const std::size_t suffixBytes = suffix.toUTF8().size();
    // The sizes are unsigned: without this exit, the subtraction below would wrap round to a huge
    // room.
    if (suffixBytes >= kMaxLegalFileNameLength) return String();
    const std::size_t room = kMaxLegalFileNameLength - suffixBytes;
    std::size_t bytes = 0;
    std::int32_t end = 0;
    while (end < stem.length()) {
        const char16_t c = stem.at(end);
        const bool pair = c >= 0xD800 && c <= 0xDBFF && end + 1 < stem.length() &&
                          stem.at(end + 1) >= 0xDC00 && stem.at(end + 1) <= 0xDFFF;
        // UTF-8 bytes of the character: a surrogate pair takes 4 for its two units, a lone
        // surrogate is counted as 3. With room for 5 bytes, "aé€" (1 + 2 + 3) is cut to "aé", as
        // the last character would make 6.
        const std::size_t size = pair ? 4 : (c < 0x80 ? 1 : (c < 0x800 ? 2 : 3));
        if (bytes + size > room) break;
        bytes += size;
        end += pair ? 2 : 1;
    }
    return end == stem.length() ? stem : stem.subString(0, end);
}

/** The path resolved against an empty base: "." dropped, ".." removes the component before it. */
String normalizedRelativePath(const String& path) {
    std::vector<String> kept;
    for (const String& part : splitPath(path)) {
        if (part == String(".")) continue;
        if (part == String("..")) {
            // A ".." with nothing before it is dropped, so the result cannot climb above the base:
            // "../A" gives "A", "A/../B" gives "B".
            if (!kept.empty()) kept.pop_back();
            continue;
        }
        kept.push_back(part);
    }
    String joined;
    for (const String& part : kept) {
        if (!joined.isEmpty()) joined.append(String("/"));
        joined.append(part);
    }
    return joined;
}

/** Whether the file that a preset of that name would be written as exists already. */
bool presetFileExists(const String& name, IAttributes& metaInfo, const FileType* fileType) {
    // Takes the same steps as a real write, so the answer concerns the very file that would be
    // replaced. When a step fails there is no such file, and the name counts as free on disk.
    IPresetHandler* handler = handlerForFileType(fileType ? *fileType : FileType());
    Url file;
    if (!handler || !handler->getWriteLocation(file, &metaInfo) || !appendPresetSubFolder(file, &metaInfo) ||
        !appendPresetFileName(file, name, *handler))
        return false;
    std::string path;
    return toFilePath(file, path) && ZorvGetFileSystem().fileExists(path.c_str());
}

} // namespace

IPresetHandler& handlerForMediator(IPresetMediator* mediator) {
    TZ_ASSERT_MAIN_THREAD();
    if (mediator) {
        const String& mimeType = mediator->getPresetMimeType();
        // A MIME type the registry does not know is no failure: the choice falls through to the
        // interface test below.
        if (!mimeType.isEmpty())
            if (IPresetHandler* handler =
                    presetFileRegistryInstance().getHandlerForMimeType(mimeType.toUTF8().c_str()))
                return *handler;
        ObjectRef<IMultiPresetStorable> parts = adoptRef(tz::queryInterface<IMultiPresetStorable>(mediator));
        if (parts) return presetCollectionHandlerInstance();
    }
    return sharedPresetHandler();
}

IPresetHandler* handlerForFileType(const FileType& fileType) {
    PresetFileRegistry& registry = presetFileRegistryInstance();
    if (IPresetHandler* handler = registry.getHandlerForFileType(fileType)) return handler;
    return registry.getDefaultHandler();
}

bool writeLocationForFileType(Url& out, const FileType& fileType, IAttributes* metaInfo) {
    PresetFileRegistry& registry = presetFileRegistryInstance();
    // A handler that is found but has no write location for metaInfo also leads to the default
    // handler, so the location may belong to another handler than handlerForFileType returns.
    if (IPresetHandler* handler = registry.getHandlerForFileType(fileType))
        if (handler->getWriteLocation(out, metaInfo)) return true;
    IPresetHandler* fallback = registry.getDefaultHandler();
    return fallback && fallback->getWriteLocation(out, metaInfo);
}

bool appendPresetSubFolder(Url& folder, IAttributes* metaInfo) {
    if (!metaInfo) return true;
    String text;
    // No sub folder is a success that leaves folder as it is; only a refused text answers false.
    if (!getStringAttribute(*metaInfo, text, MetaInfo::kSubFolder) || text.isEmpty()) return true;
    // Must come before the check, which splits at "/" only: "..\A" would otherwise pass as one
    // harmless-looking component.
    text.replace(String("\\"), String("/"));
    if (isHostileSubFolder(text)) {
        debugWarning("Preset sub folder \"%s\" would leave the preset folder: not used\n",
                     text.toUTF8().c_str());
        return false;
    }
    for (const String& part : splitPath(text)) {
        const String legal = legalFileName(part);
        if (!legal.isEmpty()) folder.descend(legal, IUrl::kFolder);
    }
    return true;
}

bool appendPresetFileName(Url& folder, const String& name, IPresetHandler& handler) {
    const String legal = legalFileName(name);
    // Tested before descending, so a refused name leaves folder untouched.
    if (legal.isEmpty()) return false;
    folder.descend(legal, IUrl::kFile);
    // A dot part of the name stays part of the name: the extension goes after it unless it ends so.
    folder.setFileType(handler.getFileType(), false);
    return true;
}

String makeUniquePresetName(const String& base, IAttributes& metaInfo, const FileType* fileType) {
    TZ_ASSERT_MAIN_THREAD();
    String stem = base;
    std::int64_t counter = 1;
    if (base.isEmpty()) {
        stem = String("Preset");
    } else if (base.endsWith(String(")"))) {
        const std::int32_t open = base.find(String(" ("), true, true);
        std::int64_t number = 0;
        // For "Bass (3)", open is 4 and the text between the brackets starts at 6 with length 8 -
        // 4 - 3 = 1, so stem becomes "Bass" and counter 4. "Bass (x)" and "Bass ()" hold no number
        // and stay whole as the stem.
        if (open >= 1 && readWholeNumber(base.subString(open + 2, base.length() - open - 3), number)) {
            stem = base.subString(0, open);
            counter = number + 1;
        }
    }
    IPresetManager* manager = presetManagerInstance();
    // Without a manager the disk alone decides. Both are asked otherwise, since either may know a
    // preset the other does not.
    const auto taken = [&](const String& name) {
        return (manager && manager->presetExists(&metaInfo, name, fileType)) ||
               presetFileExists(name, metaInfo, fileType);
    };
    // The number is already stripped here: "Bass (3)" gives "Bass" when that is free, and goes on
    // to "Bass (4)" when it is not.
    if (!taken(stem)) return stem;
    for (std::int64_t tries = 0; tries < kMaxNumberedNames; tries++, counter++) {
        String suffix(" (");
        suffix.appendIntValue(counter).append(String(")"));
        // Cut anew for each number because the suffix grows: " (9)" needs 4 bytes, " (10)" needs
        // 5.
        String candidate = fitBeforeSuffix(stem, suffix);
        candidate.append(suffix);
        if (!taken(candidate)) return candidate;
    }
    // Every name tried is taken: no name rather than one whose preset would be replaced.
    return String();
}

bool storePresetWithMediator(const Url& location, IAttributes* metaInfo, IPresetHandler& handler,
                             IPresetMediator& mediator, std::int32_t storeKind, const Url* replacedLocation,
                             IPreset* replaced) {
    TZ_ASSERT_MAIN_THREAD();
    ObjectRef<IPreset> preset = handler.createPreset(location, metaInfo);
    if (!preset) return false;
    ObjectRef<IPresetNotification> notification =
        adoptRef(tz::queryInterface<IPresetNotification>(mediator.getPresetTarget()));
    if (notification) notification->presetStoring(*preset, storeKind);
    const bool stored = mediator.storePreset(*preset);
    // Sent after a failed store as well, so that each presetStoring is followed by its
    // presetStored.
    if (notification) notification->presetStored(*preset, storeKind);
    if (stored)
        if (IPresetManager* manager = presetManagerInstance()) {
            if (replacedLocation && replaced) manager->presetRemoved(*replacedLocation, *replaced);
            manager->presetCreated(location, *preset);
        }
    return stored;
}

bool makeRelativeToPresetLocation(Url& url, IAttributes* metaInfo) {
    PresetFileRegistry& registry = presetFileRegistryInstance();
    for (std::int32_t h = 0; h < registry.countHandlers(); h++) {
        IPresetHandler* handler = registry.getHandler(h);
        Url location;
        for (std::int32_t i = 0; handler->getLocation(location, metaInfo, i); i++) {
            // Works on a copy, so that a location which does not contain url leaves it unchanged
            // for the next attempt.
            Url relative(url);
            if (relative.makeRelative(location)) {
                url = relative;
                return true;
            }
        }
    }
    // Reached when no handler's location contains url.
    Url base;
    if (!SimplePresetHandler::getInstalledUserPresetsFolder(base)) return false;
    Url relative(url);
    if (!relative.makeRelative(base)) return false;
    url = relative;
    return true;
}

String getPresetSubFolderOf(IPresetHandler& handler, IAttributes& metaInfo, const Url& location) {
    Url relative(location);
    String folder;
    if (makeRelativeToPresetLocation(relative, &metaInfo)) {
        folder = normalizedRelativePath(relative.getPath());
        // Cuts off the file name: "Bass/Soft.x" leaves "Bass", while "Soft.x" has no separator and
        // leaves the empty text.
        const std::int32_t slash = folder.find(String("/"), true, true);
        if (slash >= 0)
            folder.truncate(slash);
        else
            folder.clear();
    }
    return stripClassFolder(handler, metaInfo, folder);
}

} // namespace tz
