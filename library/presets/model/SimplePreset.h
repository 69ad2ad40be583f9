// SimplePreset: a preset kept as one ordinary file in the object's own format, with no package around it
// and no stored meta information.
#pragma once

#include "foundation/storage/url/Url.h"
#include "library/presets/model/Preset.h"
#include "platform/base/ObjectRef.h"

namespace tz {

/** The object writes and reads the file through its storable face. The file is replaced only when the
    object's save succeeded (a failed save keeps the old file). Asked for IUrl, it answers a new Url that
    copies its location. */
class SimplePreset : public Preset {
    DECLARE_CLASS(SimplePreset, Preset)
public:
    /** An empty location and no meta information. */
    SimplePreset();
    /** Retains metaInfo (may be null); the name is its "Document:Title", else the location's file name
        without extension. */
    explicit SimplePreset(const Url& location, IAttributes* metaInfo = nullptr);
    /** The same category, class name and location; shares the meta information. */
    SimplePreset(const SimplePreset& other);
    SimplePreset& operator=(const SimplePreset&) = delete;
    ~SimplePreset() override;

    Object* clone() const override;
    tresult queryInterface(const UID& iid, void** out) override;

    void setCategory(const String& value) { category = value; }
    void setClassName(const String& value) { className = value; }
    const String& getCategory() const { return category; }
    const String& getClassName() const { return className; }
    const Url& getLocation() const { return location; }

    /** True without a location, else the file system's write protection. */
    bool isReadOnly() override;
    /** Made on first use: "Class:Category", "Class:Name" and "Document:Title" (the name then); later
        calls answer the same list. */
    IAttributes* getMetaInfo() override;
    /** The location; always true. */
    bool getUrl(Url& out) const override;
    /** The object's save into the file; false without a storable face or location, or when it fails. */
    [[nodiscard]] bool store(IUnknown* object) override;
    /** The object's load from the file; false without a storable face, a file or when it fails. */
    [[nodiscard]] bool restore(IUnknown* object) override;
    /** Takes the descriptor's title as the name. */
    [[nodiscard]] bool loadDescription(IPresetDescriptorData& data) override;

private:
    String category;
    String className;
    Url location;
    ObjectRef<IAttributes> metaInfo;
};

} // namespace tz
