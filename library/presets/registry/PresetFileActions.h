// PresetFileActions: what happens to a preset file that the user opens from outside the program, and where
// a dropped one would be written.
#pragma once

#include "foundation/objects/core/Object.h"
#include "library/presets/registry/IPresetFileRegistry.h"
#include "platform/base/ObjectRef.h"

namespace tz {

/** Works through the preset manager's access (setPresetManagerAccess) and the registry it is made with;
    without the manager's access every file is rejected. Main thread. */
class PresetFileActions : public Implements<Object, IFileActions> {
public:
    /** The channel on which an opened preset is announced, and the message. */
    static constexpr const char* kChannel = "Zorv.PresetManager";
    static constexpr const char* kOpenPreset = "OpenPreset";

    /** registry is retained. */
    explicit PresetFileActions(IPresetFileRegistry& registry);
    PresetFileActions(const PresetFileActions&) = delete;
    PresetFileActions& operator=(const PresetFileActions&) = delete;

    /** The manager opens the preset; it is announced as created and sent with "OpenPreset". False when
        nothing opens. */
    bool openFile(const Url& url) override;
    /** kNotHandled for a file that is not a preset; kExists when the manager has a preset of its meta
        information and name (cut at the last "."), else kNew. */
    std::int32_t getFileState(IFileDescriptor& file) override;
    /** The write location of the handler for the file's type, else of the default handler. */
    bool getTargetFolder(Url& url, IFileDescriptor& file) override;

private:
    ObjectRef<IPresetFileRegistry> registry;
};

} // namespace tz
