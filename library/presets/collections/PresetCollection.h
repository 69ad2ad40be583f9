// PresetCollection: a preset file that keeps one member preset per part of an object: the part list
// ("presetparts.xml"), one data item per member under "Data/", and items the object writes itself.
#pragma once

#include "foundation/objects/attributes/AttributeQueue.h"
#include "foundation/objects/collections/ObjectArray.h"
#include "library/presets/collections/IPresetCollection.h"
#include "library/presets/model/PresetFile.h"

namespace tz {

class ArchiveHandler;
class ClassFilter;
class IProgressIndicator;

/** The meta information of one member: its title, its data item ("Preset:DataFile"), the data's MIME type
    and what the stored object described it with. */
class PresetPart : public PersistentAttributes {
    DECLARE_CLASS(PresetPart, PersistentAttributes)
public:
    PresetPart() = default;
    PresetPart(const PresetPart& other) : PersistentAttributes(other) {}
    Object* clone() const override { return new PresetPart(*this); }
};

/** The members' parts in order, saved as one unnamed queue of objects. */
class PresetPartList : public Object {
    DECLARE_CLASS(PresetPartList, Object)
public:
    /** More parts than this make a list refuse to load: lists come from outside. */
    static constexpr std::int32_t kMaxParts = 10000;

    PresetPartList();
    PresetPartList(const PresetPartList& other);
    PresetPartList& operator=(const PresetPartList&) = delete;

    Object* clone() const override { return new PresetPartList(*this); }
    /** Appends the parts of the unnamed queue; other values are skipped. False, and the list left empty,
        for more than kMaxParts parts. */
    bool load(const Storage& storage) override;
    bool save(const Storage& storage) const override;

    std::int32_t count() const { return parts.count(); }
    /** No new reference; null outside the list. */
    PresetPart* at(std::int32_t index) const;
    std::int32_t indexOf(const PresetPart* part) const { return parts.index(part); }
    /** Takes over the caller's reference; false (released) when the list cannot grow. */
    bool add(PresetPart* part);

private:
    ObjectArray parts;
};

/** A collection file at a location. Members are added, and writing streams opened, only while the
    collection is written (inside the object's storeParts); members read from the open package while it
    is read (inside restoreParts) and open the package on their own otherwise. */
class PresetCollection : public Implements<PresetFile, IPresetCollection> {
    DECLARE_CLASS(PresetCollection, PresetFile)
public:
    static constexpr const char* kMimeType = "application/x.zorv-multipreset";
    static constexpr const char* kPartsPath = "presetparts.xml";
    static constexpr const char* kPartsRoot = "PresetParts";
    /** The description archive's root. */
    static constexpr const char* kDescriptionRoot = "PresetCollection";

    /** "Preset Collection", "multipreset", "application/x.zorv-multipreset". */
    static const FileType& getCollectionFileType();
    /** Start-up gives the type its translated description before the type is registered. Main thread. */
    static void setCollectionFileTypeDescription(const String& description);
    /** The classes that part lists, meta information and descriptions of collections may hold. */
    static const ClassFilter& collectionClasses();

    PresetCollection();
    explicit PresetCollection(const Url& location, PackageInfo* info = nullptr);
    /** Shares the part list; the copy is outside any store or restore. */
    PresetCollection(const PresetCollection& other);
    PresetCollection& operator=(const PresetCollection&) = delete;
    ~PresetCollection() override;

    Object* clone() const override;

    String getMimeType() const override;
    /** The meta information and the part list, read from the package on first use. */
    IAttributes& getPackageInfo() override;
    /** The object's storeParts, then the part list queued as "presetparts.xml". */
    [[nodiscard]] bool writeData(ArchiveHandler& handler, IUnknown* object) override;
    /** The part list (read when it is empty), then the object's restoreParts. */
    [[nodiscard]] bool readData(ArchiveHandler& handler, IUnknown* object) override;
    /** The meta information and the part list as one binary archive. */
    [[nodiscard]] bool saveDescription(IPresetDescriptorData& data) override;
    /** A stream that does not read, or is larger than a package item may be, changes nothing. */
    [[nodiscard]] bool loadDescription(IPresetDescriptorData& data) override;

    // IPresetCollection
    std::int32_t countPresets() override;
    std::int32_t reserved() override { return 0; }
    [[nodiscard]] ObjectRef<IPreset> getPreset(std::int32_t index) override;
    [[nodiscard]] ObjectRef<IPreset> addPreset(IAttributes& metaInfo) override;
    [[nodiscard]] ObjectRef<IStream> openStream(const String& path, std::int32_t mode) override;

    /** The handler of the store or restore in progress (no reference), or null. */
    ArchiveHandler* getCurrentHandler() const { return currentHandler; }
    /** The part list, or null while none was needed. */
    PresetPartList* getPartList() const { return parts.get(); }

    /** Told to begin and end around each read that opens the package on its own (a member restored or an
        item read outside a restore); none by default. */
    void setProgress(IProgressIndicator* indicator);
    IProgressIndicator* getProgress() const { return progress.get(); }

private:
    ObjectRef<PresetPartList> parts;
    ArchiveHandler* currentHandler = nullptr;
    ObjectRef<IProgressIndicator> progress;

    PresetPartList& ensureParts();
    ObjectRef<IPreset> makeMember(PresetPart& part);
    friend class HandlerScope;
};

/** The record of archivers of collections: no factory, no behaviour of its own. */
class PresetArchiver : public PresetCollection {
    DECLARE_CLASS(PresetArchiver, PresetCollection)
};

/** The member preset of a collection: the part's title as its name, read-only. It holds the collection
    and its part: the collection replaces its part list when it reads its description or meta information
    again, and a member made before must not point at a freed part. Clones are plain presets. */
class SubPreset : public Preset {
public:
    static constexpr const char* kIndexParameter = "preset";

    SubPreset(PresetCollection& collection, PresetPart& part);

    /** The part itself. */
    IAttributes* getMetaInfo() override { return part.get(); }
    /** The collection's location with the parameter "preset" set to the member's index (-1 once the part
        is no longer listed). */
    bool getUrl(Url& out) const override;
    /** Only while the collection is written: the object's data into a new item of the package. */
    [[nodiscard]] bool store(IUnknown* object) override;
    /** From the open package while the collection is read, else from the package opened for this. */
    [[nodiscard]] bool restore(IUnknown* object) override;

private:
    ObjectRef<PresetCollection> collection;
    ObjectRef<PresetPart> part;
};

} // namespace tz
