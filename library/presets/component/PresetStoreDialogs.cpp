/*
 * Implements the value list that receives sub folder names, and the function that fills it. Text
 * is turned into a shared copy on its way in, so that a stored value doesn't depend on the
 * caller's text. Indices are checked before the vector is touched. Filling asks the mediator for
 * its meta information first, then the preset manager for the folders that belong to it.
 */
#include "library/presets/component/PresetStoreDialogs.h"

#include "foundation/objects/core/String.h"
#include "foundation/storage/files/IPresetMediator.h"
#include "foundation/storage/files/PackageInfo.h"
#include "library/presets/manager/PresetManager.h"
#include "platform/system/threads/MainThread.h"

#include <algorithm>
#include <new>
#include <string>

namespace tz {

namespace {

/** A value that holds its own text: a text value may only borrow its text. */
Variant ownedCopy(const Variant& value) {
    if (!value.isString()) return value;
    Variant copy;
    copy.setStringShared(value.asString());
    return copy;
}

} // namespace

tresult VariantList::queryInterface(const UID& iid, void** out) {
    if (out && iid == kSecondIID) {
        retain();
        *out = static_cast<IArrayObject*>(this);
        return kResultOk;
    }
    return Implements::queryInterface(iid, out);
}

bool VariantList::getArrayElement(Variant& out, std::int32_t index) const {
    // Cleared first, so a caller that reuses one Variant sees no earlier value after a bad index.
    out = Variant();
    if (index < 0 || index >= count()) return false;
    out = values[static_cast<std::size_t>(index)];
    return true;
}

bool VariantList::addArrayElement(const Variant& value) {
    try {
        const std::size_t room = values.capacity();
        // Room 4 grows to max(5, 6) = 6; at room 1 the half rounds to 0, and size + 1 gives 2.
        if (values.size() == room) values.reserve(std::max(values.size() + 1, room + room / 2));
        values.push_back(ownedCopy(value));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool VariantList::setArrayElement(std::int32_t index, const Variant& value) {
    if (index < 0 || index >= count()) return false;
    values[static_cast<std::size_t>(index)] = ownedCopy(value);
    return true;
}

bool VariantList::removeArrayElement(std::int32_t index) {
    if (index < 0 || index >= count()) return false;
    values.erase(values.begin() + index);
    return true;
}

void collectKnownSubFolders(VariantList& list, IPresetMediator* mediator) {
    TZ_ASSERT_MAIN_THREAD();
    auto meta = makeRef<PackageInfo>();
    // Without a mediator meta stays empty, and the manager is asked all the same.
    if (mediator) (void)mediator->getPresetMetaInfo(*meta);
    std::vector<String> folders;
    presetManagerInstance()->collectSubFolders(folders, *meta);
    for (const String& folder : folders)
        (void)list.addArrayElement(Variant(folder));
}

} // namespace tz
