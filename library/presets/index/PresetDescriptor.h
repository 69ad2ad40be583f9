// The records of the preset index: one per indexed folder (PresetLocation) and one per preset file
// (PresetDescriptor), with how a descriptor is filled from a preset.
#pragma once

#include "foundation/storage/data/DataStore.h"
#include "foundation/storage/files/IPreset.h"
#include "platform/base/DateTime.h"

#include <cstdint>

namespace tz {

class IStream;

/** An indexed folder: its title as the sub folder text of the presets directly in it, and the scan's
    flags, which are never stored. */
class PresetLocation : public DataItem {
    DECLARE_CLASS(PresetLocation, DataItem)
public:
    enum Flags : std::uint32_t { kNew = 1, kGone = 2, kTitleChanged = 4 };

    PresetLocation() = default;
    PresetLocation(const PresetLocation& other) = default;
    Object* clone() const override { return new PresetLocation(*this); }

    using DataItem::load;
    using DataItem::save;
    [[nodiscard]] bool save(IDataRecordWriter& writer) const override;
    [[nodiscard]] bool load(const IDataRecordReader& reader) override;
    bool getProperty(Variant& value, const char* name) const override;

    std::uint32_t getFlags() const { return flags; }
    void setFlags(std::uint32_t value) { flags = value; }
    const String& getSubFolder() const { return subFolder; }
    void setSubFolder(const String& text) { subFolder = text; }

private:
    std::uint32_t flags = 0;
    String subFolder;
};

/** One preset file: where it is, its title and class identity, who made it, its sub folder and its
    description blob, from which the preset is rebuilt without opening the file. */
class PresetDescriptor : public Implements<DataItem, IPresetDescriptorData> {
    DECLARE_CLASS(PresetDescriptor, DataItem)
public:
    PresetDescriptor();
    /** Shares the data stream. */
    PresetDescriptor(const PresetDescriptor& other);
    PresetDescriptor& operator=(const PresetDescriptor&) = delete;
    ~PresetDescriptor() override;
    Object* clone() const override { return new PresetDescriptor(*this); }

    // IPresetDescriptorData
    String getTitle() const override { return title; }
    /** Made empty on first use. */
    IStream* getDataStream() override;

    using DataItem::load;
    using DataItem::save;
    /** The data is kept as a blob. */
    [[nodiscard]] bool save(IDataRecordWriter& writer) const override;
    /** Data from a blob, or from the base64 text that earlier stores kept; any other value, text that does
        not decode and data over kMaxDataBytes leave the descriptor without data. */
    [[nodiscard]] bool load(const IDataRecordReader& reader) override;

    /** The largest description kept: the package layer's limit of one item. */
    static constexpr std::int64_t kMaxDataBytes = std::int64_t{256} * 1024 * 1024;
    /** "data" as an object value (an empty object without data), the strings beside it. */
    bool save(const Storage& storage) const override;
    /** "data" taken only when it is a stream. */
    bool load(const Storage& storage) override;
    bool getProperty(Variant& value, const char* name) const override;

    /** The data stream (no new reference), or null while there is none. */
    IStream* getData() const { return data.get(); }
    void setData(IStream* stream);

    const String& getCategory() const { return category; }
    const String& getClassID() const { return classID; }
    const String& getVendor() const { return vendor; }
    const String& getCreator() const { return creator; }
    const String& getGenerator() const { return generator; }
    const String& getSubFolder() const { return subFolder; }
    void setCategory(const String& text) { category = text; }
    void setClassID(const String& text) { classID = text; }
    void setVendor(const String& text) { vendor = text; }
    void setCreator(const String& text) { creator = text; }
    void setSubFolder(const String& text) { subFolder = text; }

private:
    String category;
    String classID;
    String vendor;
    String creator;
    String generator;
    String subFolder;
    ObjectRef<IStream> data;

    friend bool assignFromPreset(PresetDescriptor&, IPreset&, const Url&, const DateTime&);
};

/** The stored form of a file time: ((Y×12+M−13)×31+D)×86400+(h×60+m)×60+s, every month 31 days; it only
    compares a file's time with the one stored at indexing. */
std::int64_t encodeModifiedTime(const DateTime& time);

/** Fills descriptor from preset's meta information, its location and its file time, then lets the preset
    write its description into new data of the descriptor; the result is that of the description, and a
    description that fails leaves the descriptor without data. */
bool assignFromPreset(PresetDescriptor& descriptor, IPreset& preset, const Url& url, const DateTime& time);

/** The descriptor's sub folder as "Preset:SubFolder" of the preset's meta information; nothing when it
    is empty or the preset has none. */
void writeSubFolderToMetaInfo(const PresetDescriptor& descriptor, IPreset& preset);

/** Gives both records their property tables (the names the store keeps and queries by); any thread, once.
    Stores of descriptors call it before they register the records. */
void completePresetIndexRecords();

/** Lists "PresetLocation" and "PresetDescriptor" in the class list. Start-up calls this once (later calls
    do nothing). Main thread. */
void registerPresetIndexClasses();

} // namespace tz
