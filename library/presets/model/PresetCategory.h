// Preset categories (named lists of memory presets) and the "preset" location protocol that shows them
// through the file system: the host names a category, listing it lists its presets.
#pragma once

#include "foundation/objects/collections/ObjectList.h"
#include "foundation/objects/core/String.h"
#include "foundation/storage/files/MountPoint.h"
#include "foundation/storage/url/Url.h"
#include "platform/system/files/FileSystem.h"

namespace tz {

class IFileIterator;
class Iterator;
class MemoryPreset;
class MemoryPresetFileSystem;

/** A file system of one category, as the "preset" protocol offers it: listing and removing, nothing
    else. */
class IPresetFileSystem : public IUnknown {
public:
    static constexpr UID iid{0x3E510860, 0x30AD, 0x4F70, 0xA9, 0x33, 0x6B, 0x0C, 0x1D, 0xC4, 0x13, 0x28};

    /** The presets of the category (the caller owns the iterator) for its top ("preset://<category>");
        null for any other location. */
    [[nodiscard]] virtual IFileIterator* newIterator(const Url& location, std::int32_t mode) = 0;
    /** Removes the preset the location's path names; false when none. */
    [[nodiscard]] virtual bool removeFile(const Url& location) = 0;
    virtual bool isCaseSensitive() const = 0;
    /** Not supported: null. */
    [[nodiscard]] virtual IStream* openStream(const Url& location, std::int32_t mode) = 0;
    /** Not supported: false. */
    virtual bool fileExists(const Url& location) = 0;
    /** Not supported: false. */
    [[nodiscard]] virtual bool createFolder(const Url& location) = 0;

protected:
    ~IPresetFileSystem() = default;
};

/** A named list of memory presets, kept in a settings section of the same path. */
class PresetCategory : public Object {
    DECLARE_CLASS(PresetCategory, Object)
public:
    explicit PresetCategory(const String& name = String());
    /** The name and copies of the presets; a file system of its own when asked. */
    PresetCategory(const PresetCategory& other);
    PresetCategory& operator=(const PresetCategory&) = delete;
    ~PresetCategory() override;

    Object* clone() const override;
    /** "name" and the presets queued under "presets". */
    bool save(const Storage& storage) const override;
    /** Objects of another class in the queue are left out. */
    bool load(const Storage& storage) override;

    const String& getName() const { return name; }
    /** The presets (owned), in the order they were added. */
    const ObjectList& getPresets() const { return presets; }
    /** Appends (the list takes over the caller's reference). */
    void addPreset(MemoryPreset* preset);

    /** The first preset of exactly that name, else the first whose listed name (the name with the
        memory-preset type applied, as listings give it) is path; null when none. */
    MemoryPreset* findMemoryPreset(const String& path) const;
    /** Removes the preset findMemoryPreset finds; false when none. */
    bool removeMemoryPreset(const String& path);
    /** The category's file system (no new reference), made on first call. */
    MemoryPresetFileSystem& getFileSystem();

    /** The location a listing gives for a preset of that name: "preset://<category>/<name>.mempreset". */
    Url makeListedUrl(const String& presetName) const;

private:
    String name;
    ObjectList presets;
    ObjectRef<MemoryPresetFileSystem> fileSystemView;
};

/** The file system of one category; it knows the category without a reference, and the category tells it
    when it goes. */
class MemoryPresetFileSystem : public Implements<Object, IPresetFileSystem> {
public:
    explicit MemoryPresetFileSystem(PresetCategory& category) : category(&category) {}

    [[nodiscard]] IFileIterator* newIterator(const Url& location, std::int32_t mode) override;
    [[nodiscard]] bool removeFile(const Url& location) override;
    bool isCaseSensitive() const override { return true; }
    [[nodiscard]] IStream* openStream(const Url&, std::int32_t) override { return nullptr; }
    bool fileExists(const Url&) override { return false; }
    [[nodiscard]] bool createFolder(const Url&) override { return false; }

    void detach() { category = nullptr; }

private:
    PresetCategory* category;
};

/** Serves "preset" locations to the file system: the host names a category. Only the main thread sees
    categories; other threads find none. */
class PresetProtocolHandler : public Implements<ProtocolHandler, IProtocolHandler> {
public:
    const char* getProtocol() const override { return "preset"; }
    /** The file system of the category of that name (no new reference), or null; never makes one. */
    IPresetFileSystem* getFileSystem(const String& host);

    [[nodiscard]] IStream* openStream(const char*, const char*, std::int32_t) override { return nullptr; }
    bool fileExists(const char*, const char*) override { return false; }
    bool getFileInfo(const char*, const char*, FileInfo&) override { return false; }
    /** The presets of the host's category, for its top only. */
    [[nodiscard]] IFolderIterator* newIterator(const char* host, const char* path,
                                               std::int32_t mode) override;
};

/** Registers a "preset" protocol handler with the file system while it lives. */
class PresetProtocolRegistrar : public Object {
public:
    PresetProtocolRegistrar();
    ~PresetProtocolRegistrar() override;
    PresetProtocolRegistrar(const PresetProtocolRegistrar&) = delete;
    PresetProtocolRegistrar& operator=(const PresetProtocolRegistrar&) = delete;

    /** The registrar alive, or null. */
    static PresetProtocolRegistrar* current();

private:
    ObjectRef<PresetProtocolHandler> handler;
};

} // namespace tz
