// The faces of presets that keep several parts: the collection a multi-part object stores its parts into,
// and the object's side.
#pragma once

#include "platform/base/ObjectRef.h"
#include "platform/base/Stream.h"
#include "platform/base/Unknown.h"

#include <cstdint>

namespace tz {

class IAttributes;
class IPreset;
class String;

/** A list of member presets and the named items beside them. */
class IPresetCollection : public IUnknown {
public:
    static constexpr UID iid{0xF860434E, 0xE8DE, 0x4307, 0x8D, 0xBD, 0xC9, 0x1A, 0x3C, 0x5F, 0x5B, 0xC6};

    /** The open modes of openStream that ask for writing (either bit). */
    static constexpr std::int32_t kWriteBits = 0x01 | 0x10;

    virtual std::int32_t countPresets() = 0;
    /** Kept for the order of the operations; answers 0. */
    virtual std::int32_t reserved() = 0;
    /** The member at index, or null outside the list. */
    [[nodiscard]] virtual ObjectRef<IPreset> getPreset(std::int32_t index) = 0;
    /** A new member described by a copy of metaInfo, or null when members cannot be added now. */
    [[nodiscard]] virtual ObjectRef<IPreset> addPreset(IAttributes& metaInfo) = 0;
    /** A stream on the named item (mode as the file system's), or null. */
    [[nodiscard]] virtual ObjectRef<IStream> openStream(const String& path, std::int32_t mode) = 0;

protected:
    ~IPresetCollection() = default;
};

/** An object stored as a collection: it adds, stores and restores its parts itself. */
class IMultiPresetStorable : public IUnknown {
public:
    static constexpr UID iid{0x30802B95, 0x7BCE, 0x481D, 0xA1, 0x38, 0x4B, 0xD0, 0x65, 0x1C, 0x71, 0xBB};

    [[nodiscard]] virtual bool restoreParts(IPresetCollection& collection) = 0;
    [[nodiscard]] virtual bool storeParts(IPresetCollection& collection) = 0;

protected:
    ~IMultiPresetStorable() = default;
};

} // namespace tz
