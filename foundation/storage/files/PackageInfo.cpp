/*
 * Keeps a package's meta information as attributes and, beside it, a list of resources that tie an
 * identifier and an item path to a storable object. Loading and saving go through an archive
 * handler: the attribute list first, then the resources under their own paths. Loading fills
 * objects already in the list and creates none from the attributes read, so resources have to be
 * added beforehand.
 */
#include "foundation/storage/files/PackageInfo.h"

#include "foundation/storage/files/ArchiveHandler.h"
#include "foundation/storage/url/FileType.h"

#include <cstring>

namespace tz {

DEFINE_CLASS(PackageResource, Object, "PackageResource");
CLASS_INITIALIZER(PackageResource) = ClassDescription::Initializer(PackageResource::typeInfo).done();

DEFINE_CLASS(PackageInfo, PersistentAttributes, "PackageInfo");
CLASS_INITIALIZER(PackageInfo) =
    ClassDescription::Initializer(PackageInfo::typeInfo).classNamespace("Zorv").registerClass();

// ---- PackageResource ---------------------------------------------------------------------------------

PackageResource::PackageResource(const char* identifier, const String& path, IStorable* storable)
    : path(path), storable(storable) {
    setIdentifier(identifier);
}

PackageResource::PackageResource(const PackageResource& other)
    : Object(), path(other.path), storable(other.storable) {
    setIdentifier(other.identifier.str());
}

// ---- PackageInfo -------------------------------------------------------------------------------------

PackageInfo::PackageInfo() { resources.setOwnsItems(true); }

PackageInfo::PackageInfo(IAttributes& source) {
    resources.setOwnsItems(true);
    copyFrom(source);
}

PackageInfo::PackageInfo(const PackageInfo& other) : Implements(other), resources(other.resources) {}

PackageInfo::~PackageInfo() {
    resources.removeAll(); // the resources go before the attributes
}

IStorable* PackageInfo::getResource(const char* identifier) const {
    // Null is searched as the empty text, matching how setIdentifier stores it, and strcmp must
    // not be given null.
    const char* wanted = identifier ? identifier : "";
    for (Object* object : resources) {
        const auto* resource = static_cast<const PackageResource*>(object);
        if (std::strcmp(resource->getIdentifier().str(), wanted) == 0) return resource->getStorable();
    }
    return nullptr;
}

void PackageInfo::addResource(PackageResource* resource) {
    if (resource) resources.add(resource);
}

void PackageInfo::registerResource(const char* identifier, const String& path, IStorable* storable) {
    // Registering "Package:Icon" with "packageicon.png" sets an attribute of that name and text;
    // addResource alone leaves the attributes unchanged.
    setAttribute(identifier, Variant(path).share());
    addResource(new PackageResource(identifier, path, storable));
}

bool PackageInfo::load(ArchiveHandler& handler) {
    const bool loaded = handler.loadAttributeList(String(kMetaInfoPath), kRootName, *this);
    // Runs even when the meta information failed to load, so resources may be filled although the
    // answer is false.
    for (Object* object : resources) {
        auto* resource = static_cast<PackageResource*>(object);
        // The meta information alone decides the answer; the handler reports a resource that fails.
        if (IStorable* storable = resource->getStorable())
            (void)handler.loadObject(resource->getPath(), *storable);
    }
    return loaded;
}

bool PackageInfo::save(ArchiveHandler& handler) {
    const bool queued = handler.addAttributesTask(String(kMetaInfoPath), kRootName, *this);
    for (Object* object : resources) {
        auto* resource = static_cast<PackageResource*>(object);
        IStorable* storable = resource->getStorable();
        // Only whether getFormat succeeds matters here; the format it writes is not used, and an
        // object without one is not queued.
        FileType format;
        // As in load, the meta information alone decides the answer.
        if (storable && storable->getFormat(format))
            (void)handler.addStorableTask(resource->getPath(), *storable, nullptr);
    }
    return queued;
}

} // namespace tz
