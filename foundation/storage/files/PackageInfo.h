// PackageInfo: the meta information of a package ("metainfo.xml") as an attribute list, with the
// resources of the package, each an item whose object loads and saves itself.
#pragma once

#include "foundation/objects/attributes/AttributeQueue.h"
#include "foundation/objects/collections/ObjectList.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/String.h"
#include "foundation/storage/files/StorableObject.h"
#include "platform/base/ObjectRef.h"

namespace tz {

class ArchiveHandler;

/** The resources of a package's meta information. */
class IPackageInfo : public IUnknown {
public:
    static constexpr UID iid{0x17E8C86D, 0x26FF, 0x40E6, 0x90, 0x8F, 0xAC, 0x69, 0x73, 0xDA, 0x2C, 0xC6};

    /** The storable of the first resource with that identifier (byte for byte), without a new reference;
        null when none has it or it has no storable. */
    virtual IStorable* getResource(const char* identifier) const = 0;

protected:
    ~IPackageInfo() = default;
};

/** Binds an identifier ("Package:Icon") and an item path ("packageicon.png") to the object that holds the
    resource's data. A clone shares the object. */
class PackageResource : public Object {
    DECLARE_CLASS(PackageResource, Object)
public:
    PackageResource() = default;
    /** Retains storable (may be null). */
    PackageResource(const char* identifier, const String& path, IStorable* storable);
    PackageResource(const PackageResource& other);
    PackageResource& operator=(const PackageResource&) = delete;

    Object* clone() const override { return new PackageResource(*this); }

    const MutableCString& getIdentifier() const { return identifier; }
    void setIdentifier(const char* text) { identifier.assign(text ? text : ""); }
    const String& getPath() const { return path; }
    void setPath(const String& text) { path = text; }
    IStorable* getStorable() const { return storable.get(); }
    void setStorable(IStorable* object) { storable.assign(object); }

private:
    MutableCString identifier;
    String path;
    ObjectRef<IStorable> storable;
};

/** Saved and loaded as persistent attributes ("Attribute" records with "id" and "value") under the root
    "MetaInformation" in the item "metainfo.xml"; the resources are items of their own, and only the
    attributes that name them (registerResource) appear in the meta information. */
class PackageInfo : public Implements<PersistentAttributes, IPackageInfo> {
    DECLARE_CLASS(PackageInfo, PersistentAttributes)
public:
    static constexpr const char* kMetaInfoPath = "metainfo.xml";
    static constexpr const char* kRootName = "MetaInformation";

    PackageInfo();
    /** Copies of source's attributes, no resources. */
    explicit PackageInfo(IAttributes& source);
    /** Copies of the attributes and clones of the resources. */
    PackageInfo(const PackageInfo& other);
    PackageInfo& operator=(const PackageInfo&) = delete;
    ~PackageInfo() override;

    Object* clone() const override { return new PackageInfo(*this); }

    IStorable* getResource(const char* identifier) const override;

    /** Adds a resource to the list (taking over the caller's reference). */
    void addResource(PackageResource* resource);
    /** Adds a resource and names it in the meta information: the identifier as the attribute's name, the
        path as its text. */
    void registerResource(const char* identifier, const String& path, IStorable* storable);
    const ObjectList& getResources() const { return resources; }

    using PersistentAttributes::load;
    using PersistentAttributes::save;
    /** Loads the meta information (the result), then each resource that has an object; a resource that
        fails only prints the handler's message. */
    [[nodiscard]] bool load(ArchiveHandler& handler);
    /** Queues the meta information (the result), then each resource whose object tells its format. */
    [[nodiscard]] bool save(ArchiveHandler& handler);

private:
    ObjectList resources; // PackageResource items; owned
};

} // namespace tz
