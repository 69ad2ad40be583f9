// The faces of presets and preset handlers, and of the descriptor data a preset describes itself into.
// Down here so that whatever stores its state in presets (controls, components) reaches them; the
// presets themselves are built above the framework.
#pragma once

#include "foundation/storage/url/FileType.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/Unknown.h"

#include <cstdint>

namespace tz {

class IAttributes;
class IStream;
class String;
class Url;

/** What a preset descriptor offers a preset that describes itself into it or from it: its title and a
    data stream. */
class IPresetDescriptorData : public IUnknown {
public:
    static constexpr UID iid{0x8EF87E9E, 0x80A4, 0x4CB3, 0xAA, 0xBE, 0x36, 0x31, 0x9B, 0x0E, 0x23, 0xD4};

    virtual String getTitle() const = 0;
    /** The descriptor's data stream (no new reference), or null when it has none. */
    virtual IStream* getDataStream() = 0;

protected:
    ~IPresetDescriptorData() = default;
};

/** A stored state of some object: a name, meta information and, for most kinds, a location. */
class IPreset : public IUnknown {
public:
    static constexpr UID iid{0x340B7644, 0x8EEE, 0x4F23, 0xB9, 0xD3, 0xFE, 0xF0, 0x8F, 0x20, 0xDA, 0xDF};

    virtual bool isReadOnly() = 0;
    virtual bool isFlag1Set() const = 0;
    virtual const String& getPresetName() const = 0;
    /** The meta information (no new reference), or null. */
    virtual IAttributes* getMetaInfo() = 0;
    /** Copies the preset's location into out; false, out untouched, when it has none. */
    virtual bool getUrl(Url& out) const = 0;
    /** The attachment (no new reference), or null. */
    virtual IUnknown* getAttachment() const = 0;
    /** Writes object's state into the preset. */
    [[nodiscard]] virtual bool store(IUnknown* object) = 0;
    /** Reads the preset into object. */
    [[nodiscard]] virtual bool restore(IUnknown* object) = 0;
    [[nodiscard]] virtual bool saveDescription(IPresetDescriptorData& data) = 0;
    [[nodiscard]] virtual bool loadDescription(IPresetDescriptorData& data) = 0;
    /** Retains the new attachment (may be null) and releases the old one; true. */
    virtual bool setAttachment(IUnknown* attachment) = 0;

protected:
    ~IPreset() = default;
};

/** Knows one kind of preset: its file types, where its presets are written and searched, how to open or
    create one. */
class IPresetHandler : public IUnknown {
public:
    static constexpr UID iid{0x4351B0E8, 0xA282, 0x45AE, 0xBF, 0x9C, 0x1A, 0x9D, 0x44, 0xA4, 0x5B, 0x58};

    /** Capability bits. kRescanOnQuickUpdate: a quick re-index still synchronises the handler's locations;
        kRereadWithoutData: an indexed file whose description is missing is read again even when its file
        time is unchanged. */
    enum Flags : std::uint32_t {
        kCanLoad = 1,
        kCanSave = 2,
        kRescanOnQuickUpdate = 4,
        kRereadWithoutData = 0x10
    };

    virtual std::uint32_t getFlags() = 0;
    virtual bool canHandle(IUnknown* object) = 0;
    virtual bool getWriteLocation(Url& out, IAttributes* metaInfo) = 0;
    /** The index-th folder searched (0 is the write location); false past the last. */
    virtual bool getLocation(Url& out, IAttributes* metaInfo, std::int32_t index) = 0;
    virtual bool getSubFolder(String& out, IAttributes* metaInfo) = 0;
    /** The handler's types by index; a type with empty extension and MIME type ends the list. */
    virtual FileType getFileTypeAt(std::int32_t index) = 0;
    virtual FileType getFileType() = 0;
    /** The preset at location, or null; data (may be null) describes it. */
    [[nodiscard]] virtual ObjectRef<IPreset> openPreset(const Url& location, IPresetDescriptorData* data) = 0;
    /** A new preset for location with meta information from metaSource (may be null), or null. */
    [[nodiscard]] virtual ObjectRef<IPreset> createPreset(const Url& location, IAttributes* metaSource) = 0;
    virtual std::uint32_t getFlagsFor(IUnknown* object) = 0;

protected:
    ~IPresetHandler() = default;
};

} // namespace tz
