// Object presets: presets held in memory that take their state from a live object, and the in-memory
// collection of them.
#pragma once

#include "foundation/objects/collections/ObjectArray.h"
#include "foundation/storage/url/Url.h"
#include "library/presets/collections/IPresetCollection.h"
#include "library/presets/model/Preset.h"

namespace tz {

class IStorable;
struct PlugInClassDescription;

/** Holds a source object; restoring copies the source's state at that moment into the target. Made from
    a class description it carries that class's identity as meta information. Read-only. */
class ObjectPreset : public Preset {
    DECLARE_CLASS(ObjectPreset, Preset)
public:
    /** The size of the steps in which the copy stream grows. */
    static constexpr std::int32_t kStreamGrowthStep = 8192;

    /** With a description, the meta information is the class's and the name its title or class name. */
    explicit ObjectPreset(const PlugInClassDescription* description = nullptr);
    /** Shares the meta information and the sources. */
    ObjectPreset(const ObjectPreset& other);
    ObjectPreset& operator=(const ObjectPreset&) = delete;
    ~ObjectPreset() override;

    Object* clone() const override;

    IAttributes* getMetaInfo() override { return metaInfo.get(); }
    bool getUrl(Url& out) const override;
    /** Keeps the source as IStorable, else as Object; false, nothing changed, for anything else. */
    [[nodiscard]] bool store(IUnknown* object) override;
    /** The source's state through a stream (IStorable) or an attribute list (Object); without a source
        the answer set at construction (true), or false for a collection member. */
    [[nodiscard]] bool restore(IUnknown* object) override;

    /** What restore answers while no source is held. */
    void setRestoreWithoutSource(bool result) { restoreWithoutSource = result; }
    void setLocation(const Url& url) { location = url; }

private:
    Url location;
    ObjectRef<IAttributes> metaInfo;
    ObjectRef<IStorable> storableSource;
    ObjectRef<Object> objectSource;
    bool restoreWithoutSource = true;
};

/** The in-memory counterpart of a collection file: member object presets and named memory streams.
    Members can be added at any time. */
class ObjectPresetCollection : public Implements<Preset, IPresetCollection> {
    DECLARE_CLASS(ObjectPresetCollection, Preset)
public:
    ObjectPresetCollection();
    /** Copies of the members and streams. */
    ObjectPresetCollection(const ObjectPresetCollection& other);
    ObjectPresetCollection& operator=(const ObjectPresetCollection&) = delete;
    ~ObjectPresetCollection() override;

    Object* clone() const override;

    /** Always null: nothing sets it. */
    IAttributes* getMetaInfo() override { return nullptr; }
    /** The target's restoreParts with this collection. */
    [[nodiscard]] bool restore(IUnknown* object) override;

    std::int32_t countPresets() override { return members.count(); }
    std::int32_t reserved() override { return 0; }
    [[nodiscard]] ObjectRef<IPreset> getPreset(std::int32_t index) override;
    [[nodiscard]] ObjectRef<IPreset> addPreset(IAttributes& metaInfo) override;
    /** The named stream, rewound; a write mode makes it when missing. A write mode that creates without
        keeping (0x10 without 0x04) empties it first, so a shorter state leaves no old tail behind. */
    [[nodiscard]] ObjectRef<IStream> openStream(const String& path, std::int32_t mode) override;

private:
    ObjectArray members;
    ObjectArray streams;
};

/** Lists "PresetPart", "PresetPartList", "ObjectPreset" and "ObjectPresetCollection" in the class list
    and completes the records of the collection classes. Start-up calls this once (later calls do
    nothing). Main thread. */
void registerPresetCollectionClasses();

} // namespace tz
