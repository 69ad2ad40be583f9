// Naming and storing presets and relating their locations to the handlers' folders: the handler of a
// mediator, the write location of a file type, preset file names, unique names, the store through a
// mediator, and the relative sub folder of a preset location.
#pragma once

#include "foundation/objects/core/String.h"

#include <cstdint>

namespace tz {

class FileType;
class IAttributes;
class IPreset;
class IPresetHandler;
class IPresetMediator;
class Url;

/** The handler for a mediator's presets: by its MIME type in the registry, else the collection handler
    for an object stored in parts, else the package handler (also without a mediator). Main thread. */
IPresetHandler& handlerForMediator(IPresetMediator* mediator);

/** The handler for a file type in the registry, else the registry's default handler; null when the
    registry has none. Main thread. */
IPresetHandler* handlerForFileType(const FileType& fileType);

/** The write location of that handler for metaInfo (may be null); false when there is none. Main thread. */
bool writeLocationForFileType(Url& out, const FileType& fileType, IAttributes* metaInfo);

/** Appends metaInfo's "Preset:SubFolder" to folder, "/" and "\" both separating folders, each folder
    name made legal. A sub folder comes from the preset's own meta information, so a text that could leave
    folder (a "." or ".." folder, a leading separator, a drive prefix, a control character) appends nothing
    and is reported as a warning. Answers whether folder stayed sound (false: refused). */
bool appendPresetSubFolder(Url& folder, IAttributes* metaInfo);

/** Appends name made a legal file name as a file, then the extension of the handler's file type (a dot
    part of the name stays before it). False, nothing appended, when nothing legal is left of name. */
bool appendPresetFileName(Url& folder, const String& name, IPresetHandler& handler);

/** base itself, else "base (n)" with the first n whose preset does not exist: neither for the manager
    (presetExists) nor as the file it would be written as (the handler of fileType, its write location,
    the sub folder and the file name). An empty base counts from "Preset"; a base ending in " (n)" (after
    its first character, n a whole number) continues at n + 1. base is cut before " (n)" where the file
    name would cut the number off. The empty text when every name tried is taken. fileType may be null.
    Main thread. */
String makeUniquePresetName(const String& base, IAttributes& metaInfo, const FileType* fileType);

/** Creates the preset at location through handler, lets the mediator store into it between the target's
    presetStoring and presetStored (storeKind: IPresetNotification::StoreKind) and announces it to the
    manager when the store succeeded. A preset the store replaces (replaced, at replacedLocation) is
    announced removed then, before the new one; a store that fails announces nothing. Main thread. */
bool storePresetWithMediator(const Url& location, IAttributes* metaInfo, IPresetHandler& handler,
                             IPresetMediator& mediator, std::int32_t storeKind,
                             const Url* replacedLocation = nullptr, IPreset* replaced = nullptr);

/** Makes url relative to the first location (registry order, then location order) that contains it,
    else to the installed "Presets/User Presets"; false, url untouched, when none does. Main thread. */
bool makeRelativeToPresetLocation(Url& url, IAttributes* metaInfo);

/** The folder of location below its preset location, without the class folder; empty when it lies in
    none or directly in the class folder. Main thread. */
String getPresetSubFolderOf(IPresetHandler& handler, IAttributes& metaInfo, const Url& location);

} // namespace tz
