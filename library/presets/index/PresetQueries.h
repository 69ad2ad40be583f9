// The preset index store and the operations the preset manager runs on it: class selection, class keys,
// sub folders, lookup by location, adding one preset and the text search.
#pragma once

#include "foundation/storage/data/Condition.h"
#include "foundation/storage/data/DataStore.h"
#include "library/presets/index/PresetDescriptor.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/ThreadAnnotations.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace tz {

class FileType;
class IAttributes;
class IPreset;

/** A data store that keeps PresetDescriptor and PresetLocation records and the list of class keys. */
class PresetDescriptorStore : public DataStore {
public:
    /** A scan commits after every folder; each transaction costs the engine's journal and disk syncs, so
        the index writes in larger batches than other stores. A crash loses at most a batch of decided
        changes, and the next scan of the folders decides them again. */
    static constexpr std::int32_t kIndexBatchSize = 1000;

    explicit PresetDescriptorStore(const Url& location = Url());

    /** Guards the list of classes that have presets: the scan's rebuild writes it while kind queries of
        other threads read and update it. */
    Mutex& classKeysLock() const TZ_RETURN_CAPABILITY(keysLock) { return keysLock; }
    /** The list of classes that have presets; rebuildClassKeys fills it. */
    const std::vector<String>& getClassKeys() const TZ_REQUIRES(keysLock) { return classKeys; }
    std::vector<String>& getClassKeys() TZ_REQUIRES(keysLock) { return classKeys; }

private:
    mutable Mutex keysLock;
    std::vector<String> classKeys TZ_GUARDED_BY(keysLock);
};

/** "Class:ID" when it is not empty, else "Class:Category". */
String presetClassKey(IAttributes& metaInfo);

/** The descriptors of the same class: by category without a class ID; by class ID, or by it or
    "Class:AltClassID" when that is given. */
ObjectRef<Condition> makeClassCondition(IAttributes& metaInfo);

/** The descriptors of metaInfo's class (makeClassCondition; all with null), in the order they were
    written. */
std::vector<ObjectRef<PresetDescriptor>> queryClass(PresetDescriptorStore& store, IAttributes* metaInfo);

/** Hands visit every stored value of each descriptor of metaInfo's class (of all with null), in the order
    they were written, until it answers false; the reader lasts for one call. False when the walk could not
    be made. */
bool walkClassRows(PresetDescriptorStore& store, IAttributes* metaInfo,
                   const std::function<bool(const IDataRecordReader&)>& visit);

/** The descriptor whose location text is exactly text among those that meet condition (all with null),
    or null. */
ObjectRef<PresetDescriptor> findDescriptorByText(PresetDescriptorStore& store, const String& text,
                                                 Condition* condition);

/** The distinct "subFolder" values of the descriptors of metaInfo's class (of all with null), in the
    order they are first met. */
void collectSubFolders(PresetDescriptorStore& store, std::vector<String>& out, IAttributes* metaInfo);

/** The class IDs present, then the current IDs the plug-in manager resolves them to (each once), then
    the categories of descriptors without class ID; read without the list's lock, which is taken only to
    put the new list in place. */
void rebuildClassKeys(PresetDescriptorStore& store);

/** Indexes one preset at once: a descriptor filled from it, added and committed. */
bool addPresetToStore(PresetDescriptorStore& store, const Url& url, IPreset& preset);

/** A preset file written at url: its descriptor refilled and committed when the file's time key differs
    from the one indexed (an equal one leaves it alone), or a new one added when there is none. */
bool indexWrittenPreset(PresetDescriptorStore& store, const Url& url, IPreset& preset);

/** The descriptor of the file at url removed and committed; true also when there is none. */
bool removePresetFromStore(PresetDescriptorStore& store, const Url& url);

/** Whether a descriptor is titled name; with metaInfo only one of its class whose "subFolder" is
    metaInfo's "Preset:SubFolder"; with fileType only one whose location has the type's extension, letter
    case aside. */
bool presetTitleExists(PresetDescriptorStore& store, IAttributes* metaInfo, const String& name,
                       const FileType* fileType);

/** The descriptor of exactly that file, or null. */
ObjectRef<PresetDescriptor> findDescriptor(PresetDescriptorStore& store, const Url& url);

/** The descriptors at or below folder: their location text starts with the folder's exactly (letter
    case as the file system compares it; "%" and "_" are plain characters). */
std::vector<ObjectRef<PresetDescriptor>> queryFolder(PresetDescriptorStore& store, const Url& folder);

/** Results of the search. */
inline constexpr std::int32_t kSearchCancelled = static_cast<std::int32_t>(0x80004004u);
inline constexpr std::int32_t kSearchNoClass = static_cast<std::int32_t>(0x80004005u);
/** The search option that makes every term required. */
inline constexpr std::int32_t kSearchAllTerms = 0x10;

/** What the search is asked. */
struct PresetSearch {
    std::vector<String> terms;        // "*" is the only wildcard; empty terms are skipped
    String wholeText;                 // the one term when there are no terms
    std::int32_t options = 0;         // kSearchAllTerms
    IAttributes* startInfo = nullptr; // "class" (a class ID) or "category" restricts the search
};

/** Finds the descriptors of the start object's class whose title, vendor or creator contain a term, or
    whose sub folder or one of its folder names starts with it (letters compared without regard to case).
    cancelled is asked before each result. 0, kSearchCancelled, or kSearchNoClass without a restriction. */
std::int32_t searchPresets(PresetDescriptorStore& store, const PresetSearch& search,
                           const std::function<void(const Url&)>& sink,
                           const std::function<bool()>& cancelled);

} // namespace tz
