// PresetParam: a menu parameter whose entries are the presets of one kind ("No Preset" first), flat or as
// a tree of their sub folders, filled at once or while its menu is open; PresetReference, the list value
// that stands for one preset.
#pragma once

#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/String.h"
#include "framework/application/parameters/IParamFaces.h"
#include "framework/application/parameters/ListParam.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>
#include <functional>

namespace tz {

class IAttributes;
class IImage;
class IPreset;

/** The value of one preset in a PresetParam: answers the preset's faces, prints its name. */
class PresetReference : public Object {
    DECLARE_CLASS(PresetReference, Object)
public:
    explicit PresetReference(IPreset* preset = nullptr);
    PresetReference(const PresetReference& other);
    ~PresetReference() override;

    Object* clone() const override { return new PresetReference(*this); }
    /** IPreset and the collection face from the preset itself. */
    tresult queryInterface(const UID& iid, void** out) override;
    /** The names in text order, letter case kept. */
    std::int32_t compare(const Object& other) const override;
    bool toString(String& text) const override;
    /** "relativePath" after the preset's own properties. */
    bool getProperty(Variant& value, const char* name) const override;

    IPreset* getPreset() const { return preset.get(); }
    /** The sub folder (one leading "/" dropped), "/" and the name; the name alone without a folder. */
    String getRelativePath() const;
    /** The sub folder with one leading "/" dropped. */
    String getFolder() const;

private:
    ObjectRef<IPreset> preset;
};

/** How buildMenu fills a menu: entries by list index, titled sub-menus, icons. */
class IPresetMenuBuilder {
public:
    /** Adds the entry for the list index to menu; answers the entry (for its icon). */
    virtual IUnknown* addEntry(IUnknown* menu, std::int32_t index) = 0;
    /** Adds a sub-menu titled title to menu; answers the sub-menu. */
    virtual IUnknown* addSubMenu(IUnknown* menu, const String& title) = 0;
    virtual void setIcon(IUnknown* entry, IImage* icon) = 0;

protected:
    ~IPresetMenuBuilder() = default;
};

/** Main thread only. */
class PresetParam : public Implements<MenuParam, IParamObjectList> {
    DECLARE_CLASS(PresetParam, MenuParam)
public:
    static constexpr UID kClassID{0x827D9A8E, 0xE871, 0x4681, 0x80, 0x39, 0xED, 0xDF, 0x8F, 0xF5, 0x32, 0x30};
    enum Options : std::uint32_t { kNoPresetEntry = 1, kFillWhileOpen = 2, kShowFolders = 4 };
    static constexpr const char* kMenuType = "TreeMenu";

    /** Options kNoPresetEntry, no kind: the list holds "No Preset". */
    PresetParam();
    /** The list, the kind, the filter and the options; not filled again. */
    PresetParam(const PresetParam& other);
    ~PresetParam() override;

    Object* clone() const override { return new PresetParam(*this); }
    /** "setMetaInfo", "shouldShowFolders", "selectRelativePath"; then the menu parameter's. */
    bool invokeMethod(Variant& returnValue, IMessage& message) override;

    /** A new kind (retained; null clears it), completed from the plug-in class it names, then the list. */
    void setMetaInfo(IAttributes* metaInfo);
    IAttributes* getMetaInfo() const {
        TZ_ASSERT_MAIN_THREAD();
        return metaInfo.get();
    }
    /** Only presets it accepts are listed (retained; null: all), from the next fill on. */
    void setPresetFilter(std::function<bool(IPreset&)> filter) {
        TZ_ASSERT_MAIN_THREAD();
        presetFilter = std::move(filter);
    }
    /** Option kShowFolders; the list is made again only when it changes. */
    void setShowFolders(bool state);
    std::uint32_t getOptions() const {
        TZ_ASSERT_MAIN_THREAD();
        return options;
    }
    /** Options as they stand; the list is not made again. */
    void setOptions(std::uint32_t value) {
        TZ_ASSERT_MAIN_THREAD();
        options = value;
    }
    /** Selects the preset at the relative path (exact comparison); nothing when none matches. */
    void selectRelativePath(const String& path);

    /** Fills the list now: the kind's presets by name, "No Preset" first with kNoPresetEntry. */
    void fill();
    /** Emptied with kFillWhileOpen (the menu fills it), else filled. */
    void rebuild();
    /** Flat: every entry; with kShowFolders a sub-menu per sub folder, folders before presets. */
    bool buildMenu(IUnknown* menu, IPresetMenuBuilder& builder);

    // IParamObjectList: the hooks fill and empty the list while the menu is open (kFillWhileOpen).
    void menuOpening() override;
    void menuClosed() override;
    std::int32_t countObjects() const override { return countEntries(); }
    IUnknown* getObjectAt(std::int32_t index) const override;

    /** The GUI's busy flag while the menu fills: none on this platform yet; tests watch it. */
    static void (*setBusy)(bool state);

private:
    ObjectRef<IAttributes> metaInfo TZ_GUARDED_BY(theMainThread);
    std::function<bool(IPreset&)> presetFilter TZ_GUARDED_BY(theMainThread);
    std::uint32_t options TZ_GUARDED_BY(theMainThread) = kNoPresetEntry;
};

} // namespace tz
