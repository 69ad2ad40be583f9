// Memory presets: object states kept as attribute lists with their meta information, grouped by category in
// the settings document "Presets" and addressed as "preset://<category>/<name>"; and their handler.
#pragma once

#include "library/presets/model/Preset.h"
#include "platform/system/threads/MainThread.h"

namespace tz {

class Attributes;
class PackageInfo;
class PresetCategory;
class XmlSettings;

/** A memory preset. A copy shares the meta information and the stored data until one of them stores
    again: every store gives the storing preset a new list. */
class MemoryPreset : public Preset {
    DECLARE_CLASS(MemoryPreset, Preset)
public:
    static constexpr const char* kMimeType = "application/x.zorv-memorypreset";
    static constexpr const char* kProtocol = "preset";
    /** The category of meta information without "Class:Category". */
    static constexpr const char* kUnknownCategory = "(Unknown Category)";

    /** "Memory Preset", "mempreset", "application/x.zorv-memorypreset". */
    static const FileType& getMemoryPresetFileType();
    /** The folder of the category that metaInfo (may be null) names: "preset://<category>". */
    static void makeMemoryPresetFolder(Url& out, IAttributes* metaInfo);

    MemoryPreset() : MemoryPreset(nullptr) {}
    /** A PackageInfo source is shared, any other attribute list copied; the name is the title. */
    explicit MemoryPreset(IUnknown* metaSource);
    MemoryPreset(const MemoryPreset& other);
    MemoryPreset& operator=(const MemoryPreset&) = delete;
    ~MemoryPreset() override;

    Object* clone() const override;

    IAttributes* getMetaInfo() override;
    /** "preset://<category>/<name>". */
    bool getUrl(Url& out) const override;
    /** The object (a framework object) saves itself into a new list. */
    [[nodiscard]] bool store(IUnknown* object) override;
    /** The object loads itself from the stored list; false without one. */
    [[nodiscard]] bool restore(IUnknown* object) override;

    /** "metaInfo" (when the meta information saves) and "data" (a null object value without data). */
    bool save(const Storage& storage) const override;
    bool load(const Storage& storage) override;

    /** The stored list (no new reference), or null. */
    Attributes* getData() const { return data.get(); }
    PackageInfo* getPackageInfo() const { return metaInfo.get(); }

private:
    ObjectRef<PackageInfo> metaInfo;
    ObjectRef<Attributes> data;
};

/** The handler of memory presets. One exists per process, behind memoryPresetHandlerInstance; it is not in
    the preset file registry. Its categories live in the settings document "Presets", read on first use and
    written when the handler goes (at shut-down). A damaged "Presets" file is set aside with ".bad" added
    to its name rather than overwritten. Main thread. */
class MemoryPresetHandler : public PresetHandler {
public:
    static constexpr const char* kSettingsName = "Presets";

    MemoryPresetHandler();
    /** Writes the categories back to their file. */
    ~MemoryPresetHandler() override;

    std::uint32_t getFlags() override { return 0; }
    /** Any framework object. */
    bool canHandle(IUnknown* object) override;
    bool getWriteLocation(Url& out, IAttributes* metaInfo) override;
    /** Index 0: the write location; nothing else. */
    bool getLocation(Url& out, IAttributes* metaInfo, std::int32_t index) override;
    FileType getFileType() override;
    /** The memory preset at "preset://<category>/<name>": the first of that name, else the first whose
        listed name ("<name>.mempreset") the path is; never makes a category. */
    [[nodiscard]] ObjectRef<IPreset> openPreset(const Url& location, IPresetDescriptorData* data) override;
    /** Appends a new memory preset to the category of location's host (made when missing). */
    [[nodiscard]] ObjectRef<IPreset> createPreset(const Url& location, IAttributes* metaSource) override;

    /** The category of that name (owned by its settings section), made only when create is set; null
        otherwise. */
    PresetCategory* findPresetCategory(const String& categoryName, bool create);
    /** The settings document, read from its file on first use. */
    XmlSettings& getCategoryStore();

private:
    ObjectRef<XmlSettings> categoryStore TZ_GUARDED_BY(theMainThread);
};

/** The process-wide memory-preset handler (no new reference), made on first call, when the "preset"
    protocol is registered too. The kernel's cleanup list ends both at shut-down. Main thread. */
MemoryPresetHandler& memoryPresetHandlerInstance();
/** The handler when memoryPresetHandlerInstance has made it (no new reference), else null. Main thread. */
MemoryPresetHandler* findMemoryPresetHandler();

/** Unregisters the "preset" protocol and releases the handler, which writes "Presets"; the next
    memoryPresetHandlerInstance makes both anew. Nothing when there is no handler. Main thread. */
void terminateMemoryPresets();

} // namespace tz
