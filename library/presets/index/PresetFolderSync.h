// Bringing the preset index in line with the preset files on disk: the scan context, the store's folder
// tree of one location, and the walks that synchronise a folder with its tree or index a new one.
#pragma once

#include "foundation/objects/core/String.h"
#include "library/presets/index/PresetDescriptor.h"
#include "platform/base/ObjectRef.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tz {

class FileTypeFilter;
class IPresetFileRegistry;
class PresetDescriptorStore;
class Url;

/** Told what a scan is doing, and asked whether to stop. */
class IPresetScanListener {
public:
    virtual void setText(const String& text) = 0;
    /** fraction -1.0: the total is not known; steps: how many steps were made. */
    virtual void progress(double fraction, std::int32_t steps) = 0;
    virtual bool isCancelled() = 0;

protected:
    ~IPresetScanListener() = default;
};

/** What one scan works with. A scan runs on one thread (the one that asks the manager to re-index);
    the store guards its pending lists itself. */
class PresetScanContext {
public:
    /** Folders nested deeper than this below a location are not walked. */
    static constexpr std::int32_t kMaxDepth = 64;

    /** The preset file filter is built from every file type the registry's handlers have. */
    PresetScanContext(PresetDescriptorStore& store, IPresetFileRegistry& registry,
                      IPresetScanListener* listener = nullptr);
    PresetScanContext(const PresetScanContext&) = delete;
    PresetScanContext& operator=(const PresetScanContext&) = delete;
    ~PresetScanContext();

    PresetDescriptorStore& getStore() const { return store; }
    IPresetFileRegistry& getRegistry() const { return registry; }
    IPresetScanListener* getListener() const { return listener; }
    /** Whether a file is a preset file of a registered type. */
    bool isPresetFile(const Url& url) const;

    /** Refresh descriptors even when their file looks unchanged. */
    bool getForce() const { return force; }
    void setForce(bool value) { force = value; }

    /** Asks the listener; once it said yes the scan stays cancelled, so no later step acts on a listing
        that was cut short. */
    bool isCancelled();
    void setText(const String& text);
    void reportEntry();

    /** How entering a folder went. */
    enum class FolderEntry {
        kEntered,
        /** Walked before in this scan at the same path (locations that overlap): what is indexed there
            is that walk's. */
        kWalkedHere,
        /** Nested too deep, or walked before at another path (a link back to an ancestor or to a folder
            seen already): nothing is indexed through it. */
        kRefused,
    };
    /** While entered, folders below count one level deeper. */
    FolderEntry enterFolder(const Url& folder);
    void leaveFolder();

private:
    PresetDescriptorStore& store;
    IPresetFileRegistry& registry;
    IPresetScanListener* listener;
    ObjectRef<FileTypeFilter> presetFiles;
    bool force = false;
    bool cancelled = false;
    std::int32_t depth = 0;
    std::map<std::string, std::string> walked; // folder identity: the path it was walked at
};

/** One folder of the store's tree of a location: its name, the folders below it in ascending name order
    and the descriptors of the files in it in ascending order of their paths (equal paths in the order they
    came). Names and paths compare by the case rule given at construction. */
class PresetStoreFolder {
public:
    explicit PresetStoreFolder(bool caseSensitive, const String& name = String());
    PresetStoreFolder(const PresetStoreFolder&) = delete;
    PresetStoreFolder& operator=(const PresetStoreFolder&) = delete;
    ~PresetStoreFolder();

    const String& getName() const { return name; }
    bool isCaseSensitive() const { return caseSensitive; }
    const std::vector<std::unique_ptr<PresetStoreFolder>>& getChildren() const { return children; }
    const std::vector<ObjectRef<PresetDescriptor>>& getDescriptors() const { return descriptors; }

    /** The child of that name, made and put in order when missing. */
    PresetStoreFolder& findOrAddChild(const String& childName);
    void addDescriptor(const ObjectRef<PresetDescriptor>& descriptor);

private:
    bool caseSensitive;
    String name;
    std::vector<std::unique_ptr<PresetStoreFolder>> children;
    std::vector<ObjectRef<PresetDescriptor>> descriptors;
};

/** -1, 0 or 1: the one comparison of names and paths in listings, store trees and merges. */
std::int32_t comparePresetPaths(const String& a, const String& b, bool caseSensitive);

/** Fills root with the descriptors of the store at or below location (one folder query), by the parts of
    their paths below it. */
void buildStoreTree(PresetStoreFolder& root, PresetDescriptorStore& store, const Url& location);

/** Brings the descriptors of node in line with folder on disk: new files indexed, changed ones refreshed,
    gone ones removed, then the same for the folders below. A folder that cannot be listed is left as it is
    indexed (with a warning), not taken for empty. Commits without forcing at the end, also when cancelled. */
void synchroniseFolder(PresetScanContext& context, const Url& folder, const String& subFolder,
                       PresetStoreFolder& node);

/** Indexes every preset file in folder and the folders below it. Commits without forcing at the end. */
void scanNewFolder(PresetScanContext& context, const Url& folder, const String& subFolder);

/** Indexes one file: with a descriptor it is refreshed (unless its file time is unchanged and it has its
    data), without one a new descriptor is added. A file that does not open, or has no meta information,
    changes nothing. */
void updateFile(PresetScanContext& context, const Url& file, const String& subFolder,
                PresetDescriptor* descriptor);

/** Every descriptor of node and the folders below it goes to the store's removal list. */
void removeSubtree(PresetScanContext& context, const PresetStoreFolder& node);

/** The sub folder text of a folder below parent: its name, after parent and "/" when parent is not empty. */
String childSubFolder(const String& parent, const Url& folder);

} // namespace tz
