// PresetScanner: keeps the preset manager's index in line with the disk: the scan of every handler's
// locations, and the presets of a folder moved into a preset location.
#pragma once

namespace tz {

class IMessage;
class IProgressIndicator;
class NamedSubject;
class PresetFiles;
class PresetIndexSlot;

/** Without an index store it does nothing. Main thread. */
class PresetScanner {
public:
    /** Announced on the manager's channel when an update is done. */
    static constexpr const char* kPresetsRefreshed = "PresetsRefreshed";

    PresetScanner(PresetIndexSlot& index, NamedSubject& channel, PresetFiles& files)
        : index(index), channel(channel), files(files) {}

    /** New locations scanned, gone ones dropped, the others synchronised (in a quick update only those
        whose title changed, and those of handlers with kRescanOnQuickUpdate); then "PresetsRefreshed". */
    void updatePresets(bool quick);
    /** "FileMoved" (source and destination locations, and a third argument that is true when given): a
        folder moved into a preset location has each preset indexed below the source announced as removed
        and each preset file below the destination as created. */
    void fileMoved(IMessage& message);

private:
    PresetIndexSlot& index;
    NamedSubject& channel;
    PresetFiles& files;
};

/** Value 0 of the indicator's configuration (how long it waits before it shows itself), when it has the
    face. */
void setProgressShowDelay(IProgressIndicator& indicator, double seconds);

} // namespace tz
