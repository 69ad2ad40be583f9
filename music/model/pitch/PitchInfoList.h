// PitchInfoList: names and display attributes for the 128 MIDI pitches, kept as a document of its own
// ("pitchlist"); PitchNameSettings: an order and a visibility for each pitch, loaded from attributes.
#pragma once

#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/String.h"
#include "foundation/storage/files/StorableObject.h"

#include <array>
#include <cstdint>

namespace tz {

/** One pitch's entry. */
struct PitchInfo {
    enum Flags : std::uint32_t {
        kKeySwitch = 0x01,
        kActive = 0x02,
        kAssigned = 0x04,
        kOneShot = 0x08,
        kSustainable = 0x10,
        kShow = 0x20,
        kHide = 0x40,
    };
    std::int32_t pitch = 0;
    String name;
    std::uint32_t color = 0;
    std::uint32_t flags = 0;
    std::int32_t scorePitch = -1; ///< outside 0..127: none
    std::uint32_t notehead = 0;   ///< a notation symbol code of category "Head"
    std::uint32_t technique = 0;  ///< a notation symbol code

    /** 0 default, 1 shown, 2 hidden; other values change nothing. */
    void setVisibility(std::int32_t state);
    /** A name, a colour, "show" or "hide", or a score pitch in 0..127. */
    bool carriesInformation() const;
};

/** What a pitch display reads of a pitch list. */
class IPitchInfoList : public IUnknown {
public:
    static constexpr UID iid{0xF53BB7C0, 0x1B88, 0x48BE, 0x83, 0xB4, 0x29, 0x81, 0x25, 0x96, 0xEB, 0x8D};
    virtual String getTitle() = 0;
    virtual std::int32_t countPitchInfos() = 0;
    /** Null outside 0..count-1. */
    virtual const PitchInfo* getPitchInfoAt(std::int32_t index) = 0;
    /** The last entry of the pitch; null outside 0..127 or without one. */
    virtual const PitchInfo* getPitchInfo(std::int32_t pitch) = 0;
    /** The first entry of the name; null when none. */
    virtual const PitchInfo* findPitchInfo(const String& name) = 0;
    /** Puts the entries in the order of 128 pitches; false (unchanged) when that does not name each entry. */
    virtual bool setPitchOrder(const std::int32_t (&pitches)[128]) = 0;

protected:
    ~IPitchInfoList() = default;
};

class PitchInfoList : public Implements<StorableObject, IPitchInfoList> {
    DECLARE_CLASS(PitchInfoList, StorableObject)
public:
    static constexpr std::int32_t kMaxEntries = 128;

    /** One entry as an object: how a list stores its entries. */
    class PitchInfoObject : public Object {
        DECLARE_CLASS(PitchInfoObject, Object)
    public:
        PitchInfoObject() = default;
        explicit PitchInfoObject(const PitchInfo& info) : info(info) {}
        PitchInfoObject(const PitchInfoObject& other) : Object(), info(other.info) {}

        PitchInfo info;

        Object* clone() const override;
        /** Missing or wrong-typed keys read as the defaults; "pitch" held to 0..127, unknown flag words
            ignored, a colour that does not read 0, symbol codes only from the table. Always true. */
        bool load(const Storage& storage) override;
        bool save(const Storage& storage) const override;
    };

    PitchInfoList() = default;
    PitchInfoList(const PitchInfoList& other);

    void setTitle(const String& text) { title = text; }
    /** Appends an entry; false when the list is full. */
    bool addPitchInfo(const PitchInfo& info);

    /** "Pitch Names", "pitchlist", "application/x.orvessan-pitchlist+xml". */
    static const FileType& getFileType();
    bool getFormat(FileType& format) const override;

    // IPitchInfoList
    String getTitle() override { return title; }
    std::int32_t countPitchInfos() override { return count; }
    const PitchInfo* getPitchInfoAt(std::int32_t index) override;
    const PitchInfo* getPitchInfo(std::int32_t pitch) override;
    const PitchInfo* findPitchInfo(const String& name) override;
    bool setPitchOrder(const std::int32_t (&pitches)[128]) override;

    Object* clone() const override;
    /** "title", then the queued entries that are no key switches and carry information, at most 128;
        announces "changed" and posts "notationDataChanged". Always true. */
    bool load(const Storage& storage) override;
    /** "title" when set, then every entry that is no key switch and carries information. True. */
    bool save(const Storage& storage) const override;
    /** "getPitchName" (pitch): the name of the pitch's entry, "" without one. */
    bool invokeMethod(Variant& returnValue, IMessage& message) override;

protected:
    const ClassFilter* getClassFilter() const override;

private:
    String title;
    std::array<PitchInfo, kMaxEntries> entries;
    std::int32_t count = 0;
    std::array<const PitchInfo*, 128> pitchIndex{};
    bool indexValid = false;

    void clearEntries();
};

/** For each of the 128 pitches an order number and a visibility, and whether that order is used. */
class PitchNameSettings : public Object {
    DECLARE_CLASS(PitchNameSettings, Object)
public:
    struct Record {
        std::int32_t order;
        std::int32_t visibility;
    };
    enum Flags : std::uint32_t { kUseSettingsOrder = 1 };

    PitchNameSettings();
    PitchNameSettings(const PitchNameSettings& other);

    const Record& getRecord(std::int32_t pitch) const { return records[static_cast<std::size_t>(pitch)]; }
    std::uint32_t getFlags() const { return flags; }

    Object* clone() const override;
    /** Resets every record to {k, 0}; "useSettingsOrder"; the n-th queued attribute list gives record n
        ("order", "visibility", each only when present), at most 128. Always true. */
    bool load(const Storage& storage) override;

private:
    std::array<Record, 128> records;
    std::uint32_t flags = 0;

    void reset();
};

/** Completes the records of the pitch classes (namespace "Music"; the list's and entry's persistent names
    "Music.PitchNameList" and "Music.PitchName") and lists them. Start-up calls it once; main thread. */
void registerPitchClasses();

/** Records of pitch-name classes that have no operations of their own here: completed by the start-up
    above, never listed. */
namespace pitchrecords {
extern ClassDescription pitchInfoListAlias;              ///< parent Object, abstract
extern ClassDescription soundVariationMapPitchInfo;      ///< parent Object, the root factory
extern ClassDescription soundVariationProviderPitchInfo; ///< parent Object, the root factory
} // namespace pitchrecords

} // namespace tz
