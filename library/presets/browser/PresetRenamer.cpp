/*
 * Decides whether a typed preset name may be used, then passes the rename to the preset manager.
 * PresetRenamer answers the dialog's questions about one preset, while renamePresetUniquely takes
 * typed text without a dialog and numbers it instead of reporting a clash. Both refuse text that
 * has nothing left once it is made legal for a file name.
 */
#include "library/presets/browser/PresetRenamer.h"

#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/text/TranslatedString.h"
#include "foundation/storage/files/File.h"
#include "foundation/storage/files/IPreset.h"
#include "foundation/storage/url/FileType.h"
#include "foundation/storage/url/Url.h"
#include "library/presets/manager/PresetManager.h"
#include "library/presets/manager/PresetNaming.h"
#include "platform/system/files/FileSystem.h"
#include "platform/system/files/FileSystemRules.h"
#include "platform/system/packages/SystemFolders.h"
#include "platform/system/threads/MainThread.h"

#include <string>

namespace tz {

DEFINE_CLASS_ABSTRACT(PresetRenamer, Renamer, "PresetRenamer");

namespace {

TranslatedString presetExistsText("Presets", "A preset with this name already exists.");

String legalNameOf(const String& name) {
    return String::fromUTF8(ZorvMakeLegalFileName(MutableCString(name, kEncodingUTF8).str()).c_str());
}

} // namespace

PresetRenamer::PresetRenamer(IPreset& preset, const String& name) : Renamer(name), preset(&preset) {
    TZ_ASSERT_MAIN_THREAD();
    oldName = name;
    errorMessage = presetExistsText.get();
}

PresetRenamer::~PresetRenamer() = default;

bool PresetRenamer::nameRefused(const String& name) { return legalNameOf(name).isEmpty(); }

// Asks the manager's index first, then the disk. A preset without a location has no file to clash
// with, so its name counts as free.
bool PresetRenamer::nameExists(const String& name) {
    if (presetManagerInstance()->presetExists(preset->getMetaInfo(), name, nullptr)) return true;
    // Without an index the manager knows no names: the file the rename would make tells.
    Url location;
    if (!preset->getUrl(location) || location.isEmpty()) return false;
    Url target(location);
    const FileType type = location.getFileType();
    // The target is a copy of the preset's location with only the name replaced, so the check
    // stays in the same folder and keeps the file type. The legal form of the name is used because
    // the raw text may hold characters a file cannot carry.
    target.setName(legalNameOf(name), IUrl::kFile);
    target.setFileType(type, false);
    target.applyType(location.getType());
    std::string from, to;
    if (!toFilePath(location, from) || !toFilePath(target, to) || !ZorvGetFileSystem().fileExists(to.c_str()))
        return false;
    // The preset's own file under another case of its name is no other preset.
    const bool same =
        ZorvIsFileSystemCaseSensitive()
            ? from == to
            : String::fromUTF8(from.c_str()).compare(String::fromUTF8(to.c_str()), IString::kIgnoreCase) == 0;
    // Renaming "lead" to "Lead" where case is ignored finds the preset's own file: same is true
    // and the name is free. Where case counts, the two paths differ, so the file found is another
    // one and the name is taken.
    return !same;
}

bool PresetRenamer::applyName(const String& name) {
    return presetManagerInstance()->renamePreset(*preset, name, nullptr);
}

bool renamePresetUniquely(IPreset& preset, const String& typed) {
    TZ_ASSERT_MAIN_THREAD();
    // The unique name of an empty text would be "Preset": refuse it before numbering.
    if (legalNameOf(typed).isEmpty()) return false;
    Url location;
    IAttributes* meta = preset.getMetaInfo();
    // The meta info is tested here because makeUniquePresetName takes it by reference below.
    if (!meta || !preset.getUrl(location) || location.isEmpty() || !File(location).exists()) return false;
    return presetManagerInstance()->renamePreset(preset, makeUniquePresetName(typed, *meta, nullptr),
                                                 nullptr);
}

} // namespace tz
