/*
 * Decides what happens to a preset file that comes from outside: whether it counts as a preset,
 * whether the manager already has it, where it would be written, and how an opened one is
 * announced. Each answer first needs the manager's access and is a refusal without it. The
 * registry is consulted only for the folder, where it supplies the handler.
 */
#include "library/presets/registry/PresetFileActions.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/messages/NamedSubject.h"
#include "foundation/storage/files/FileDescriptor.h"
#include "foundation/storage/files/IPreset.h"
#include "foundation/storage/url/Url.h"
#include "platform/system/threads/MainThread.h"

namespace tz {

namespace {

// Also leaves the file's type in type, which the folder search goes on to use.
bool isPresetFile(IPresetManagerAccess* access, IFileDescriptor& file, FileType& type) {
    if (!access) return false;
    file.getFileType(type);
    return access->isPresetFileType(type);
}

} // namespace

PresetFileActions::PresetFileActions(IPresetFileRegistry& registry) : registry(retainRef(&registry)) {}

bool PresetFileActions::openFile(const Url& url) {
    TZ_ASSERT_MAIN_THREAD();
    IPresetManagerAccess* access = getPresetManagerAccess();
    if (!access) return false;
    ObjectRef<IPreset> preset = access->openPreset(url);
    if (!preset) return false;
    // The manager is told before the message goes out, so receivers of the message hear of a
    // preset it has already been told about.
    access->presetCreated(url, *preset);
    Variant argument;
    argument.setObject(Object::castFrom(preset.get())); // the message holds a reference of its own
    auto message = makeRef<Message>(MutableCString(kOpenPreset), argument);
    NamedSubject channel(kChannel);
    channel.signal(*message);
    return true;
}

std::int32_t PresetFileActions::getFileState(IFileDescriptor& file) {
    TZ_ASSERT_MAIN_THREAD();
    IPresetManagerAccess* access = getPresetManagerAccess();
    FileType type;
    if (!isPresetFile(access, file, type)) return kNotHandled;
    auto metaInfo = makeRef<Attributes>();
    file.getMetaInfo(*metaInfo);
    String name;
    file.getFileName(name);
    // Only the last dot counts: Warm.v2.preset becomes Warm.v2. A name without a dot is kept
    // whole.
    const std::int32_t dot = name.find(String("."), true, true);
    if (dot >= 0) name.truncate(dot);
    // The null type lets a preset of any file type count as existing.
    return access->presetExists(*metaInfo, name, nullptr) ? kExists : kNew;
}

bool PresetFileActions::getTargetFolder(Url& url, IFileDescriptor& file) {
    TZ_ASSERT_MAIN_THREAD();
    FileType type;
    if (!isPresetFile(getPresetManagerAccess(), file, type)) return false;
    auto metaInfo = makeRef<Attributes>();
    file.getMetaInfo(*metaInfo);
    IPresetHandler* handler = registry->getHandlerForFileType(type);
    // The default handler gets its turn both when no handler knows the type and when the one found
    // has no write location.
    if (handler && handler->getWriteLocation(url, metaInfo.get())) return true;
    IPresetHandler* fallback = registry->getDefaultHandler();
    return fallback && fallback->getWriteLocation(url, metaInfo.get());
}

} // namespace tz
