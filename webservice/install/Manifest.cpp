/*
 * Sorts the entries of a manifest document into five owned lists by class and writes them back.
 * Loading hands each queued item to addItem, the single place that picks a list or releases what
 * fits none. It appends, so a fresh Manifest is needed to mirror just one document.
 */
#include "webservice/install/Manifest.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Storage.h"
#include "webservice/install/InstallClasses.h"
#include "webservice/install/InstallItems.h"

namespace tz {

DEFINE_CLASS_PERSISTENT(Manifest, StorableObject, "Manifest", "InstallManifest");

Manifest::Manifest() {
    for (ObjectArray* list : {&media, &packages, &files, &actions, &includes})
        list->setOwnsItems(true);
}

Manifest::Manifest(const Manifest& other)
    : StorableObject(other), version(other.version), media(other.media), packages(other.packages),
      files(other.files), actions(other.actions), includes(other.includes) {}

Object* Manifest::clone() const { return new Manifest(*this); }

// Limits what a document can create, so a new entry class must be in this filter as well as in
// addItem.
const ClassFilter* Manifest::getClassFilter() const { return &installClasses(); }

bool Manifest::addItem(Item* item) {
    // Null is answered before any cast test, with nothing to release.
    if (!item) return false;
    // Tested in this order: an executable is a file, and every list takes its subclasses.
    ObjectArray* list = item->canCast(Install::File::typeInfo)     ? &files
                        : item->canCast(Medium::typeInfo)          ? &media
                        : item->canCast(Package::typeInfo)         ? &packages
                        : item->canCast(Install::Action::typeInfo) ? &actions
                        : item->canCast(IncludeItem::typeInfo)     ? &includes
                                                                   : nullptr;
    if (!list) {
        item->release(); // handed over, and no list takes it
        return false;
    }
    list->add(item);
    return true;
}

bool Manifest::load(const Storage& storage) {
    Attributes& list = storage.getAttributes();
    installversion::read(version, list, "version");
    while (ObjectRef<Item> item = Attributes::unqueueObject<Item>(list, ""))
        addItem(item.detach());
    return true;
}

bool Manifest::save(const Storage& storage) const {
    Attributes& list = storage.getAttributes();
    if (installversion::isSet(version))
        Attributes::setString(list, "version", installversion::print(version));
    // Order is kept within a list but not between lists: file A, package P, file B is saved as P,
    // A, B.
    for (const ObjectArray* entries : {&includes, &packages, &media, &files, &actions})
        if (!entries->isEmpty()) Attributes::queueObjects(list, "", *entries, IAttributes::kShare);
    return true;
}

} // namespace tz
