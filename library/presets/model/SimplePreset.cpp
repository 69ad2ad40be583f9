#include "library/presets/model/SimplePreset.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/storage/files/File.h"
#include "foundation/storage/files/StorableObject.h"
#include "platform/system/FileSystem.h"

#include <string>

namespace tz {

DEFINE_CLASS(SimplePreset, Preset, "SimplePreset");

SimplePreset::SimplePreset() = default;

SimplePreset::SimplePreset(const Url& location, IAttributes* info) : location(location) {
    metaInfo.assign(info);
    if (info)
        name = MetaInfo::getTitle(*info);
    else
        location.getName(name, false);
}

SimplePreset::SimplePreset(const SimplePreset& other)
    : Preset(other), category(other.category), className(other.className), location(other.location),
      metaInfo(other.metaInfo) {}

SimplePreset::~SimplePreset() = default;

Object* SimplePreset::clone() const { return new SimplePreset(*this); }

tresult SimplePreset::queryInterface(const UID& iid, void** out) {
    if (out && iid == IUrl::iid) {
        // A location of its own for the caller, who holds the only reference.
        auto* copy = new Url(location);
        *out = static_cast<IUrl*>(copy);
        return kResultOk;
    }
    return Preset::queryInterface(iid, out);
}

bool SimplePreset::isReadOnly() {
    std::string path;
    if (location.isEmpty() || !toFilePath(location, path)) return true;
    return ZorvGetFileSystem().isWriteProtected(path.c_str());
}

IAttributes* SimplePreset::getMetaInfo() {
    if (!metaInfo) {
        auto made = makeRef<Attributes>();
        Attributes::setString(*made, MetaInfo::kClassCategory, category);
        Attributes::setString(*made, MetaInfo::kClassName, className);
        MetaInfo::setTitle(*made, name);
        metaInfo.assign(static_cast<IAttributes*>(made.get()));
    }
    return metaInfo.get();
}

bool SimplePreset::getUrl(Url& out) const {
    out = location;
    return true;
}

bool SimplePreset::store(IUnknown* object) {
    ObjectRef<IStorable> storable = adoptRef(tz::queryInterface<IStorable>(object));
    if (!storable || location.isEmpty()) return false;
    return saveFileSafely(location, [&storable](IStream& stream) { return storable->saveToStream(stream); });
}

bool SimplePreset::restore(IUnknown* object) {
    ObjectRef<IStorable> storable = adoptRef(tz::queryInterface<IStorable>(object));
    std::string path;
    if (!storable || location.isEmpty() || !toFilePath(location, path)) return false;
    ObjectRef<IStream> stream =
        adoptRef(ZorvGetFileSystem().openStream(path.c_str(), IFileSystem::kModeRead));
    return stream && storable->loadFromStream(*stream);
}

bool SimplePreset::loadDescription(IPresetDescriptorData& data) {
    name = data.getTitle();
    return true;
}

} // namespace tz
