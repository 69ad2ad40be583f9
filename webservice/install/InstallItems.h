// The entries of an install manifest: the Item family (media, packages, file entries and executables with
// their requirements and dependents, install actions, included manifests) and the version numbers they
// carry. The model only holds, loads, saves, clones and compares; it installs nothing.
#pragma once

#include "foundation/objects/collections/ObjectArray.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/String.h"
#include "foundation/storage/files/FileDescriptor.h"
#include "foundation/storage/values/Formatters.h"

#include <cstdint>

namespace tz {

class Attributes;

namespace installversion {

/** The maximum of a requirement that names none: 1000.1000.1000.1000000. */
inline constexpr VersionNumber kOpenMaximum{1000, 1000, 1000, 1000000};

/** 0.0.0.0 means "not set". */
bool isSet(const VersionNumber& version);
/** Part by part: the first part that differs decides; four equal parts count as at the maximum. */
bool isOpen(const VersionNumber& version);
/** "%d.%d.%d.%d". */
String print(const VersionNumber& version);
/** The value under key as text, scanned "%d.%d.%d.%d" into target: the parts the text does not give keep
    their values (an empty or missing value changes nothing). */
void read(VersionNumber& target, const Attributes& list, const char* key);
bool equal(const VersionNumber& a, const VersionNumber& b);

} // namespace installversion

/** Any entry of a manifest or a history: an id, a title and an icon. Items are equal when their ids are;
    an item of one class equals an item of another with the same id, and never a non-item. */
class Item : public Object {
    DECLARE_CLASS(Item, Object)
public:
    Item() = default;
    Item(const String& id, const String& title) : id(id), title(title) {}
    Item(const Item& other) : Object(), id(other.id), title(other.title), icon(other.icon) {}

    const String& getID() const { return id; }
    void setID(const String& text) { id = text; }
    const String& getTitle() const { return title; }
    void setTitle(const String& text) { title = text; }
    const String& getIcon() const { return icon; }
    void setIcon(const String& text) { icon = text; }

    Object* clone() const override;
    bool equals(const Object& other) const override;
    /** By the id, so that equal items hash alike. */
    std::int32_t getHashCode(std::int32_t size) const override;
    /** "id", "title", "icon": each replaces the field (missing gives empty). */
    bool load(const Storage& storage) override;
    /** Each of "id", "title", "icon" only when not empty. */
    bool save(const Storage& storage) const override;

protected:
    void loadItemKeys(const Attributes& list);
    void saveItemKeys(Attributes& list) const;

private:
    String id;
    String title;
    String icon;
};

/** An item holding child items of any class; not creatable by name. */
class ContainerItem : public Item {
    DECLARE_CLASS(ContainerItem, Item)
public:
    ContainerItem();
    ContainerItem(const ContainerItem& other);

    /** The child items, owned, in insertion order. */
    ObjectArray& getItems() { return items; }
    const ObjectArray& getItems() const { return items; }
    /** Appends and takes over the caller's reference. */
    void addItem(Item* item);

    Object* clone() const override;
    /** The item keys, then every queued item is appended (loading appends). */
    bool load(const Storage& storage) override;
    /** The item keys, then the child items queued in order. */
    bool save(const Storage& storage) const override;

protected:
    void loadChildren(Attributes& list);
    void saveChildren(Attributes& list) const;

private:
    ObjectArray items;
};

/** A medium the entries come from. */
class Medium : public Item {
    DECLARE_CLASS(Medium, Item)
public:
    Medium() = default;
    Medium(const Medium& other) : Item(other), detect(other.detect) {}

    bool isDetect() const { return detect; }
    void setDetect(bool state) { detect = state; }

    Object* clone() const override;
    bool load(const Storage& storage) override;
    /** "detect" always, as 1 or 0. */
    bool save(const Storage& storage) const override;

private:
    bool detect = false;
};

class Package : public ContainerItem {
    DECLARE_CLASS(Package, ContainerItem)
public:
    Package() = default;
    Package(const Package& other) : ContainerItem(other) {}

    Object* clone() const override;
};

/** An item another entry depends on. */
class DependentItem : public Item {
    DECLARE_CLASS(DependentItem, Item)
public:
    DependentItem() = default;
    DependentItem(const DependentItem& other) : Item(other) {}

    Object* clone() const override;
};

/** An application that must be present in a version range; the subclasses say "must be absent" and "is a
    framework". */
class RequiredApp : public Item {
    DECLARE_CLASS(RequiredApp, Item)
public:
    RequiredApp() = default;
    RequiredApp(const RequiredApp& other)
        : Item(other), minVersion(other.minVersion), maxVersion(other.maxVersion) {}

    const VersionNumber& getMinVersion() const { return minVersion; }
    void setMinVersion(const VersionNumber& version) { minVersion = version; }
    const VersionNumber& getMaxVersion() const { return maxVersion; }
    void setMaxVersion(const VersionNumber& version) { maxVersion = version; }

    Object* clone() const override;
    /** "minVersion" scanned; "maxVersion" trimmed: empty or "*" is the open maximum, else scanned. */
    bool load(const Storage& storage) override;
    /** Versions only when minVersion is set; "maxVersion" as "*" at or above the open maximum. */
    bool save(const Storage& storage) const override;

private:
    VersionNumber minVersion;
    VersionNumber maxVersion;
};

class ExcludedApp : public RequiredApp {
    DECLARE_CLASS(ExcludedApp, RequiredApp)
public:
    ExcludedApp() = default;
    ExcludedApp(const ExcludedApp& other) : RequiredApp(other) {}

    Object* clone() const override;
};

class RequiredFramework : public RequiredApp {
    DECLARE_CLASS(RequiredFramework, RequiredApp)
public:
    RequiredFramework() = default;
    RequiredFramework(const RequiredFramework& other) : RequiredApp(other) {}

    Object* clone() const override;
};

/** The location of another manifest to include. */
class IncludeItem : public Item {
    DECLARE_CLASS(IncludeItem, Item)
public:
    IncludeItem() = default;
    IncludeItem(const IncludeItem& other) : Item(other), url(other.url) {}

    const String& getUrl() const { return url; }
    void setUrl(const String& text) { url = text; }

    Object* clone() const override;
    bool load(const Storage& storage) override;
    /** "url" always. */
    bool save(const Storage& storage) const override;

private:
    String url;
};

namespace Install {

/** A file entry: where it comes from, where it goes, its size and conditions, and the applications it
    requires and the items that depend on it. It also describes itself as a file. */
class File : public Implements<Item, IFileDescriptor> {
    DECLARE_CLASS(File, Item)
public:
    File();
    File(const File& other);

    const String& getParent() const { return parent; }
    void setParent(const String& text) { parent = text; }
    const String& getFile() const { return file; }
    void setFile(const String& text) { file = text; }
    const String& getMedium() const { return medium; }
    void setMedium(const String& text) { medium = text; }
    const String& getLicense() const { return license; }
    void setLicense(const String& text) { license = text; }
    const String& getTarget() const { return target; }
    void setTarget(const String& text) { target = text; }
    const String& getSource() const { return source; }
    void setSource(const String& text) { source = text; }
    const String& getUnpack() const { return unpack; }
    void setUnpack(const String& text) { unpack = text; }
    const String& getDescription() const { return description; }
    void setDescription(const String& text) { description = text; }
    double getSize() const { return size; }
    void setSize(double bytes) { size = bytes; }
    bool isRestart() const { return restart; }
    void setRestart(bool state) { restart = state; }
    bool isRecommended() const { return recommended; }
    void setRecommended(bool state) { recommended = state; }
    bool isMinimum() const { return minimum; }
    void setMinimum(bool state) { minimum = state; }
    bool isSharedLocation() const { return sharedLocation; }
    void setSharedLocation(bool state) { sharedLocation = state; }
    const String& getFinishAction() const { return finishAction; }
    void setFinishAction(const String& text) { finishAction = text; }

    /** RequiredApp objects (and subclasses), owned, in insertion order. */
    ObjectArray& getRequirements() { return requirements; }
    const ObjectArray& getRequirements() const { return requirements; }
    /** DependentItem objects, owned, in insertion order. */
    ObjectArray& getDependents() { return dependents; }
    const ObjectArray& getDependents() const { return dependents; }

    Object* clone() const override;
    /** The file keys, the queued requirements and dependents (others dropped), the item keys last. */
    bool load(const Storage& storage) override;
    /** The item keys, the file keys that are set, then requirements and dependents queued. */
    bool save(const Storage& storage) const override;

    // IFileDescriptor
    using Item::getTitle;
    bool getTitle(String& text) const override;
    bool getFileName(String& name) const override;
    /** The type a file location named by the file text has. */
    bool getFileType(FileType& type) const override;
    /** The size truncated toward zero (held to the 64-bit range); always true. */
    bool getFileSize(std::int64_t& bytes) const override;
    /** No time: writes 1900-01-01 and answers false. */
    bool getFileTime(DateTime& time) const override;
    /** "Package:ID" (the id) and "Package:SharedLocation" (1 or 0). */
    bool getMetaInfo(IAttributes& list) const override;

    /** The size as stored: the bytes as a plain decimal number, which reads back as the same value. */
    static String printSize(double bytes);

private:
    String parent;
    String file;
    String medium;
    String license;
    String target;
    String source;
    String unpack;
    String description;
    double size = 0;
    bool restart = false;
    bool recommended = false;
    bool minimum = false;
    bool sharedLocation = false;
    String finishAction;
    ObjectArray requirements;
    ObjectArray dependents;
};

/** A file entry that is run; it differs from File only by its class. */
class Executable : public File {
    DECLARE_CLASS(Executable, File)
public:
    Executable() = default;
    Executable(const Executable& other) : File(other) {}

    Object* clone() const override;
};

/** An install action (the name is taken by the undoable actions of the application framework, hence
    the namespace): a type such as "execute" and child items. */
class Action : public ContainerItem {
    DECLARE_CLASS(Action, ContainerItem)
public:
    Action() = default;
    Action(const Action& other) : ContainerItem(other), type(other.type) {}

    const MutableCString& getType() const { return type; }
    void setType(const char* text) { type = text; }

    Object* clone() const override;
    /** The item keys, the queued children, then "type" as ASCII. */
    bool load(const Storage& storage) override;
    /** The item keys, the children, then "type" always. */
    bool save(const Storage& storage) const override;

private:
    MutableCString type;
};

} // namespace Install

} // namespace tz
