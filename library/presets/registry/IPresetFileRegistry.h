// The faces of the preset file registry: the registry itself, the lock it hands out, the file actions of
// preset files, and the preset manager's operations that the registry and the file actions call.
#pragma once

#include "foundation/storage/url/FileType.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/Unknown.h"

#include <cstdint>

namespace tz {

class IAdvancedLock;
class IAttributes;
class IFileTypeList;
class IFileDescriptor;
class IPreset;
class IPresetHandler;
class IUrl;
class String;
class Url;

/** Knows every preset handler and answers which one stores an object or reads a location or file type. */
class IPresetFileRegistry : public IUnknown {
public:
    static constexpr UID iid{0x6C19F466, 0xC0C3, 0x4C91, 0x8B, 0x1E, 0x5E, 0x00, 0x29, 0xC6, 0x74, 0xA8};

    /** Takes over the caller's reference to handler; a default handler goes to the front of the list. */
    virtual void addHandler(IPresetHandler* handler, bool isDefault) = 0;
    virtual std::int32_t countHandlers() const = 0;
    /** No new reference; null for an index outside the list. */
    virtual IPresetHandler* getHandler(std::int32_t index) const = 0;
    /** The first handler (in list order) that can handle object, or null. */
    virtual IPresetHandler* findHandler(IUnknown* object) const = 0;
    virtual IPresetHandler* getHandlerForUrl(const IUrl& url) const = 0;
    /** By extension, ignoring case; MIME types are not compared. Null for the empty type. */
    virtual IPresetHandler* getHandlerForFileType(const FileType& fileType) const = 0;
    /** By MIME type, compared exactly. */
    virtual IPresetHandler* getHandlerForMimeType(const char* mimeType) const = 0;
    /** The first handler in the list, or null. */
    virtual IPresetHandler* getDefaultHandler() const = 0;
    /** Appends the types of the handlers whose flags for object have every bit of requiredFlags. */
    virtual void collectFileTypes(IFileTypeList& list, IUnknown* object,
                                  std::int32_t requiredFlags) const = 0;
    virtual void addLocation(const IUrl& url, const String& title) = 0;
    /** The title of the first location that contains url or is the same location; empty when none. */
    virtual String getLocationTitle(const IUrl& url) const = 0;

protected:
    ~IPresetFileRegistry() = default;
};

/** Hands out a reader/writer lock (mode 0 shared, mode 2 exclusive). */
class ILockProvider : public IUnknown {
public:
    static constexpr UID iid{0xD2038D6E, 0x3169, 0x4681, 0xAA, 0x3C, 0xD5, 0xA3, 0xD0, 0x9A, 0x8A, 0x86};

    /** No new reference. */
    virtual IAdvancedLock* getLock() const = 0;

protected:
    ~ILockProvider() = default;
};

/** Holds a reader/writer lock in one mode (IAdvancedLock::kShared or kExclusive) for a scope; a null lock,
    or one that refuses, holds nothing. */
class AdvancedLockHold {
public:
    AdvancedLockHold(IAdvancedLock* lock, std::int32_t mode);
    ~AdvancedLockHold();
    AdvancedLockHold(const AdvancedLockHold&) = delete;
    AdvancedLockHold& operator=(const AdvancedLockHold&) = delete;

private:
    IAdvancedLock* lock;
    std::int32_t mode;
    bool held = false;
};

/** What the program does with a file of some kind that the user opens or drops. */
class IFileActions : public IUnknown {
public:
    static constexpr UID iid{0xE4B52AD0, 0x486B, 0x494C, 0x89, 0xC7, 0xB1, 0x08, 0xB5, 0x33, 0x3C, 0x26};

    enum FileState : std::int32_t { kNotHandled = 0, kNew = 2, kExists = 3 };

    virtual bool openFile(const Url& url) = 0;
    virtual std::int32_t getFileState(IFileDescriptor& file) = 0;
    /** The folder a file of that kind is written to; false when there is none. */
    virtual bool getTargetFolder(Url& url, IFileDescriptor& file) = 0;

protected:
    ~IFileActions() = default;
};

/** The preset manager's operations that the registry and the file actions use. The manager sets itself
    with setPresetManagerAccess; until then nobody is told. */
class IPresetManagerAccess {
public:
    /** Re-scans the handlers' locations. */
    virtual void updatePresets(bool quick) = 0;
    [[nodiscard]] virtual ObjectRef<IPreset> openPreset(const Url& url) = 0;
    virtual void presetCreated(const Url& url, IPreset& preset) = 0;
    virtual bool isPresetFileType(const FileType& fileType) = 0;
    /** fileType may be null: any type. */
    virtual bool presetExists(IAttributes& metaInfo, const String& name, const FileType* fileType) = 0;

protected:
    ~IPresetManagerAccess() = default;
};

/** The manager's access (not retained; null clears it). Main thread. */
void setPresetManagerAccess(IPresetManagerAccess* access);
/** The access set last, or null. */
IPresetManagerAccess* getPresetManagerAccess();

} // namespace tz
