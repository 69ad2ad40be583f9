// The faces between a preset component and the object whose presets it keeps: the mediator its owner
// implements, and the notification the object may offer to hear of stores and restores. Down here so that
// controls (the colour picker) and the preset library share one face.
#pragma once

#include "foundation/storage/files/IPreset.h"
#include "platform/base/Unknown.h"

#include <cstdint>

namespace tz {

class Attributes;
class String;

/** What a preset component asks the owner of its object, operation by operation in this order. */
class IPresetMediator : public IUnknown {
public:
    static constexpr UID iid{0x25E340AF, 0xD6E6, 0x49CF, 0xB2, 0x58, 0x87, 0x47, 0x6E, 0x4A, 0x27, 0x3A};

    /** The purposes of getPresetTitle. */
    enum TitlePurpose : std::int32_t { kTitleForNewPreset = 0, kTitleForExport = 1 };

    /** Fills the meta information of the object's kind ("Class:ID", "Class:Name", "Class:Category", ...);
        whether it filled anything. */
    virtual bool getPresetMetaInfo(Attributes& metaInfo) = 0;
    /** The object presets store and restore (no new reference); asked for IPresetNotification. */
    virtual IUnknown* getPresetTarget() = 0;
    /** The MIME type presets should be stored in; empty: no preference. */
    virtual const String& getPresetMimeType() = 0;
    /** A proposed title for a new preset (purpose: TitlePurpose) written to out; empty: none. Answers
        out. */
    virtual const String& getPresetTitle(String& out, std::int32_t purpose) = 0;
    /** Writes the object's state into preset. */
    [[nodiscard]] virtual bool storePreset(IPreset& preset) = 0;
    /** Reads preset into the object. */
    [[nodiscard]] virtual bool restorePreset(IPreset& preset) = 0;

protected:
    ~IPresetMediator() = default;
};

/** Offered, when it wants to know, by the object a mediator names as its preset target. */
class IPresetNotification : public IUnknown {
public:
    static constexpr UID iid{0xAFDAC924, 0x547B, 0x46A0, 0x8C, 0xCA, 0xDC, 0x6E, 0xA1, 0x85, 0x68, 0x23};

    /** The store kinds of presetStoring and presetStored. */
    enum StoreKind : std::int32_t { kStoreNew = 0, kStoreDefault = 1, kStoreExport = 2 };

    /** Before (starting true) and after (false, also when it failed) a restore. */
    virtual void presetRestoring(IPreset& preset, bool starting) = 0;
    /** After a restore that made preset the current one. */
    virtual void presetRestored(IPreset& preset) = 0;
    virtual void presetStoring(IPreset& preset, std::int32_t storeKind) = 0;
    /** After the store, also when it failed. */
    virtual void presetStored(IPreset& preset, std::int32_t storeKind) = 0;
    virtual void presetNameChanged(const String& name) = 0;

protected:
    ~IPresetNotification() = default;
};

} // namespace tz
