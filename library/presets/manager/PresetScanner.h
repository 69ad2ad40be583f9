// PresetScanner: keeps the preset manager's index in line with the disk: the scan of every handler's
// locations, and the presets of a folder moved into a preset location.
#pragma once

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/storage/url/Url.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/threads/MainThread.h"

#include <vector>

namespace tz {

class IAttributes;
class IMessage;
class IProgressIndicator;
class NamedSubject;
class PresetDescriptorStore;
class PresetFiles;
class PresetIndexSlot;
class PresetScanContext;

/** How an attached index is filled. */
enum class PresetIndexFilling {
    /** By updatePresets, from the locations of every handler. */
    kByUpdate,
    /** A kind from its own locations when an operation first asks about it; updatePresets brings the kinds
        asked about in line again and drops the rest. */
    kKindWhenAsked,
};

/** Without an index store it does nothing. Main thread. */
class PresetScanner {
public:
    /** Announced on the manager's channel when an update is done. */
    static constexpr const char* kPresetsRefreshed = "PresetsRefreshed";

    PresetScanner(PresetIndexSlot& index, NamedSubject& channel, PresetFiles& files)
        : index(index), channel(channel), files(files) {}

    /** Forgets the kinds asked about; the manager sets it with each store it attaches. */
    void setFilling(PresetIndexFilling value);
    /** Filling a kind when asked: the first time metaInfo's kind (its class key) is asked about, the
        locations every handler gives for it are synchronised (those below one done since the last update
        once), under the "Scanning Presets..." progress. Nothing otherwise, nor off the main thread. */
    void indexKind(IAttributes* metaInfo);

    /** New locations scanned, gone ones dropped, the others synchronised (in a quick update only those
        whose title changed, and those of handlers with kRescanOnQuickUpdate); then "PresetsRefreshed".
        Filling kinds when asked: the kinds asked about have their locations synchronised and what lies in
        none of them is dropped; nothing while no kind was asked about. */
    void updatePresets(bool quick);
    /** "FileMoved" (source and destination locations, and a third argument that is true when given): a
        folder moved into a preset location has each preset indexed below the source announced as removed
        and each preset file below the destination as created. */
    void fileMoved(IMessage& message);

private:
    /** Synchronises the kind's locations that no location done since the last update holds. */
    void coverKind(PresetScanContext& context, IAttributes& kind) TZ_REQUIRES(theMainThread);
    void updateAskedKinds(PresetDescriptorStore& store) TZ_REQUIRES(theMainThread);
    /** What every scan ends with: what waits is written, the classes that have presets listed again. */
    void finishScan(PresetDescriptorStore& store);

    PresetIndexSlot& index;
    NamedSubject& channel;
    PresetFiles& files;
    PresetIndexFilling filling TZ_GUARDED_BY(theMainThread) = PresetIndexFilling::kByUpdate;
    std::vector<ObjectRef<Attributes>> askedKinds TZ_GUARDED_BY(theMainThread);
    std::vector<Url> covered TZ_GUARDED_BY(theMainThread); // synchronised since the last update
};

/** Value 0 of the indicator's configuration (how long it waits before it shows itself), when it has the
    face. */
void setProgressShowDelay(IProgressIndicator& indicator, double seconds);

} // namespace tz
