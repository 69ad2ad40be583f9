// Settings: the named sections of persistent program state, each an attribute list found by its path,
// with the observers that move their state in and out and the "Zorv.Settings" channel that asks for saving.
#pragma once

#include "foundation/objects/collections/ObjectArray.h"
#include "foundation/objects/collections/Vector.h"
#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/String.h"
#include "platform/base/ObjectRef.h"

#include <cstdint>
#include <memory>

namespace tz {

class Attributes;
class NamedSubscription;
class Settings;

/** Puts its state into settings before they are written and takes it back after they were read. */
class ISettingsObserver : public IUnknown {
public:
    static constexpr UID iid{0xF374B83A, 0x5841, 0x4512, 0xB8, 0x76, 0xC1, 0x45, 0xA4, 0x9A, 0xD5, 0x28};
    /** Called when the observer is added and after each successful restore. */
    virtual void restoreSettings(Settings& settings) = 0;
    /** Called before each flush and when the observer is removed. */
    virtual void storeSettings(Settings& settings) = 0;

protected:
    ~ISettingsObserver() = default;
};

class Settings : public Object {
    DECLARE_CLASS(Settings, Object)
public:
    enum Flags : std::uint32_t {
        kCheckName = 0x01,    ///< a stored name must equal ours; else we take it
        kCheckVersion = 0x02, ///< a stored version must equal ours; else we take it
        kAutoSave = 0x10,     ///< "AutoSaveSettings" on the channel flushes
        kBackup = 0x20        ///< "BackupSettings" on the channel hands out the file (file-backed settings)
    };

    /** The channel through which any part of the program asks every listening settings object to act. */
    static const char kChannelName[];      // "Zorv.Settings"
    static const char kAutoSaveSettings[]; // "AutoSaveSettings"
    static const char kBackupSettings[];   // "BackupSettings"

    /** One section: a path, compared as a whole, and its attribute list, made on first use. */
    class Section : public Object {
        DECLARE_CLASS(Section, Object)
    public:
        Section() = default;
        explicit Section(const String& path);
        /** A copy of the path and a deep copy of the attribute list when there is one. */
        Section(const Section& other);
        Section& operator=(const Section&) = delete;
        ~Section() override;

        const String& getPath() const { return path; }
        /** The attribute list, or null while nobody asked for one. */
        Attributes* getAttributes() const { return attributes.get(); }
        /** The attribute list, made when missing; it lives as long as the section. */
        Attributes& makeAttributes();

        Object* clone() const override;
        /** Sections by the code-unit order of their paths; anything else by address. */
        std::int32_t compare(const Object& other) const override;
        bool load(const Storage& storage) override;
        bool save(const Storage& storage) const override;

    private:
        String path;
        ObjectRef<Attributes> attributes;
    };

    /** Version 1, kCheckName and kCheckVersion, not listening. */
    explicit Settings(const String& name = String());
    /** Names, version, flags and copies of the sections; no observers, not listening. */
    Settings(const Settings& other);
    Settings& operator=(const Settings&) = delete;
    /** Stops listening and forgets the observers still listed (they were never retained). */
    ~Settings() override;

    Object* clone() const override;
    /** Fails on a name or version that the flags do not allow; then the sections stay untouched. */
    bool load(const Storage& storage) override;
    bool save(const Storage& storage) const override;
    /** Reads the settings from their store; nothing here. */
    virtual bool restore();
    /** Writes the settings to their store; nothing here. */
    [[nodiscard]] virtual bool flush();

    /** The section of path, or null; never creates. With several of one path, any of them. */
    Section* findSection(const String& path) const;
    /** The section's attribute list; the section and the list are made when missing. */
    Attributes& getAttributes(const String& path);

    /** Appends observer (not retained), then calls its restoreSettings. */
    void addObserver(ISettingsObserver* observer);
    /** Calls observer's storeSettings, then unlinks its first entry, if any. Null is ignored. */
    void removeObserver(ISettingsObserver* observer);
    using Object::addObserver;
    using Object::removeObserver;

    /** Starts or stops listening on the settings channel. */
    void setSignalsEnabled(bool enabled);
    bool isListening() const;
    /** Asks every listening settings object to save itself, before returning. */
    static void signalAutoSave();

    /** "AutoSaveSettings" flushes when kAutoSave is set; everything else is ignored. */
    void notify(ISubject* subject, IMessage& message) override;
    /** "getAttributes" (path): the section's list, held without a counted reference. */
    bool invokeMethod(Variant& returnValue, IMessage& message) override;

    const String& getName() const { return name; }
    void setName(const String& value) { name = value; }
    std::int32_t getVersion() const { return version; }
    void setVersion(std::int32_t value) { version = value; }
    std::uint32_t getFlags() const { return flags; }
    void setFlags(std::uint32_t value) { flags = value; }
    bool hasFlag(std::uint32_t flag) const { return (flags & flag) != 0; }
    /** The sub-folder names that a file-backed store places its file under. */
    const String& getFirstSubFolder() const { return firstSubFolder; }
    const String& getSecondSubFolder() const { return secondSubFolder; }
    void setSubFolders(const String& first, const String& second) {
        firstSubFolder = first;
        secondSubFolder = second;
    }

    /** The sections in path order (owned by the settings). */
    const ObjectArray& getSections() const { return sections; }
    std::int32_t countSections() const { return sections.count(); }
    std::int32_t countObservers() const { return observers.count(); }

protected:
    /** Calls restoreSettings of every observer, in order of registration. */
    void restoreObservers();
    /** Calls storeSettings of every observer, in order of registration. */
    void storeObservers();

private:
    String firstSubFolder;
    String secondSubFolder;
    String name;
    std::int32_t version = 1;
    std::uint32_t flags = kCheckName | kCheckVersion;
    ObjectArray sections;
    LinkedList<ISettingsObserver*> observers;
    std::unique_ptr<NamedSubscription> subscription;

    bool isObserver(const ISettingsObserver* observer) const;
    /** Behind the sections of equal path; takes over the caller's reference. */
    void insertSection(Section* section);
};

} // namespace tz
