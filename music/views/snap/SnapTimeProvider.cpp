/*
 * Base of the snap sources: it orders them by priority and keeps each one's on/off state in the
 * settings, where load and save meet on the key built by getSettingKey.
 */
#include "music/views/snap/SnapTimeProvider.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"

namespace tz {

DEFINE_CLASS_ABSTRACT(SnapTimeProvider, Object, "SnapTimeProvider");
CLASS_INITIALIZER(SnapTimeProvider) = ClassDescription::Initializer(SnapTimeProvider::typeInfo).done();

SnapTimeProvider::SnapTimeProvider(const char* providerName, const String& providerTitle, const char* command)
    : name(providerName), title(providerTitle), commandName(command) {}

std::int32_t SnapTimeProvider::compare(const Object& other) const {
    if (!other.canCast(typeInfo)) return Object::compare(other);
    const auto& provider = static_cast<const SnapTimeProvider&>(other);
    // With -90 here and -100 in the other the answer is -10, which places this one first.
    return provider.priority - priority;
}

MutableCString SnapTimeProvider::getSettingKey() const {
    MutableCString key(name);
    key.append(".enabled");
    return key;
}

bool SnapTimeProvider::load(const Storage& storage) {
    // The default goes in first, so a missing key yields it and not the state held before loading.
    enabled = enabledByDefault;
    Variant value;
    if (storage.getAttributes().getAttribute(value, getSettingKey().str())) enabled = value.asBool();
    return true;
}

bool SnapTimeProvider::save(const Storage& storage) const {
    storage.getAttributes().setAttribute(getSettingKey().str(),
                                         Variant(static_cast<std::int64_t>(enabled ? 1 : 0)));
    return true;
}

} // namespace tz
