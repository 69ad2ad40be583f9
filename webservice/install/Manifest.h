// Manifest: the install manifest document ("installdata.xml", root "InstallManifest"): its version and
// its entries sorted into includes, packages, media, files and actions.
#pragma once

#include "foundation/objects/collections/ObjectArray.h"
#include "foundation/storage/files/StorableObject.h"
#include "foundation/storage/values/Formatters.h"

namespace tz {

class Item;

class Manifest : public StorableObject {
    DECLARE_CLASS(Manifest, StorableObject)
public:
    /** The default file name of a manifest. */
    static constexpr const char* kFileName = "installdata.xml";
    /** The meta-information key that names a manifest file. */
    static constexpr const char* kManifestFileKey = "Install:ManifestFile";
    /** The type of an action that runs an executable. */
    static constexpr const char* kExecuteAction = "execute";

    Manifest();
    /** Copies the version and clones every entry. */
    Manifest(const Manifest& other);

    const VersionNumber& getVersion() const { return version; }
    void setVersion(const VersionNumber& value) { version = value; }

    // The lists, owned, each in insertion order.
    ObjectArray& getMedia() { return media; }
    ObjectArray& getPackages() { return packages; }
    /** Install::File and Install::Executable objects. */
    ObjectArray& getFiles() { return files; }
    ObjectArray& getActions() { return actions; }
    ObjectArray& getIncludes() { return includes; }
    const ObjectArray& getMedia() const { return media; }
    const ObjectArray& getPackages() const { return packages; }
    const ObjectArray& getFiles() const { return files; }
    const ObjectArray& getActions() const { return actions; }
    const ObjectArray& getIncludes() const { return includes; }

    /** Puts the item in the list its class belongs to and takes over the caller's reference; an item of
        another class is released and false answered. */
    bool addItem(Item* item);

    Object* clone() const override;
    /** "version" scanned (parts not given keep theirs); queued items appended to their lists, tested as
        file, medium, package, action, include; others dropped. */
    bool load(const Storage& storage) override;
    /** "version" when set; includes, packages, media, files, actions. */
    bool save(const Storage& storage) const override;

protected:
    /** The install classes and the plain data classes. */
    const ClassFilter* getClassFilter() const override;

private:
    VersionNumber version;
    ObjectArray media;
    ObjectArray packages;
    ObjectArray files;
    ObjectArray actions;
    ObjectArray includes;
};

} // namespace tz
