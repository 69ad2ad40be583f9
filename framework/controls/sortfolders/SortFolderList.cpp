/*
 * Keeps a folder tree as a flat list of slash-separated paths, so what lies below a folder is
 * found by comparing prefixes. Loading normalizes each stored path, while removal and moves take
 * their arguments as given, so callers pass paths in the form the list holds. The set looks lists
 * up by name, can make a missing one through its list class, and owns its items.
 */
#include "framework/controls/sortfolders/SortFolderList.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/attributes/Boxed.h"
#include "foundation/objects/core/Debug.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "platform/system/threads/MainThread.h"

#include <mutex>
#include <vector>

namespace tz {

DEFINE_CLASS(SortFolderList, StringList, "SortFolderList");
DEFINE_CLASS(SortFolderListSet, ObjectArray, "SortFolderListSet");

namespace {

const String& separator() {
    static const String text("/");
    return text;
}

// The trailing separator keeps siblings apart: "a/" matches "a/b" but not "ab".
String prefixOf(const String& path) {
    String prefix(path);
    prefix.append(separator());
    return prefix;
}

} // namespace

void registerSortFolderClasses() {
    TZ_ASSERT_MAIN_THREAD();
    static std::once_flag once;
    std::call_once(once, [] { ClassDescription::Initializer(SortFolderList::typeInfo).registerClass(); });
}

String SortFolderList::normalizePath(const String& path) {
    String copy(path);
    while (copy.startsWith(separator()))
        copy.remove(0, 1);
    static const String doubled("//");
    // Each search starts again from the front, so longer runs shrink step by step: "a///b" becomes
    // "a//b", then "a/b".
    for (std::int32_t at = copy.find(doubled); at >= 0; at = copy.find(doubled))
        copy.remove(at, 1);
    return copy;
}

String SortFolderList::getParentPath(const String& path) {
    // The cut comes before the normalizing: "a///b" is cut to "a//" and gives "a/". A position of
    // 0 or below means no parent, as for "/a" and "a".
    const std::int32_t last = path.find(separator(), true, true);
    if (last <= 0) return String();
    return normalizePath(path.subString(0, last));
}

void SortFolderList::removePath(const String& path) {
    remove(path);
    const String prefix = prefixOf(path);
    // The index moves on only when an entry stays, because a removal shifts the next entry into
    // its place.
    for (std::int32_t index = 0; index < count();) {
        const String entry = at(index);
        if (entry.startsWith(prefix))
            remove(entry); // the first equal entry is this one: earlier equal ones were removed before
        else
            ++index;
    }
}

bool SortFolderList::movePath(const String& oldPath, const String& newPath) {
    const String prefix = prefixOf(oldPath);
    // Checked before the list is touched. "a" to "a/" is refused too, since "a/" starts with the
    // prefix.
    if (newPath.equals(oldPath) || newPath.startsWith(prefix)) {
        debugWarning("Sort folder \"%s\" cannot move onto itself or below itself (\"%s\"): refused.\n",
                     oldPath.toUTF8().c_str(), newPath.toUTF8().c_str());
        return false;
    }
    // An unlisted old path is no error: the new path is still added and the children still move.
    remove(oldPath);
    if (!contains(newPath)) add(newPath);
    // The entries below the old path are taken out first and renamed after: when the new path is an ancestor
    // of the old one, a renamed entry can lie below the old path again and must not move a second time.
    std::vector<String> below;
    for (std::int32_t index = 0; index < count();) {
        const String entry = at(index);
        if (entry.startsWith(prefix)) {
            below.push_back(entry);
            remove(entry); // the first equal entry is this one, as in removePath
        } else {
            ++index;
        }
    }
    for (const String& entry : below) {
        String moved(newPath);
        // The part cut out starts with the separator: moving "a" to "z/q" takes "/b" from "a/b"
        // and gives "z/q/b".
        moved.append(entry.subString(oldPath.length()));
        if (!contains(moved)) add(moved);
    }
    return true;
}

bool SortFolderList::loadPaths(const Storage& storage, const char* nameKey) {
    TZ_ASSERT_MAIN_THREAD();
    Attributes& attributes = storage.getAttributes();
    // Cleared first, so that a missing key cannot leave the name of an earlier load.
    name = String();
    attributes.getString(nameKey, name);
    std::int32_t skipped = 0;
    for (Variant value; attributes.unqueueAttribute("", value); value = Variant()) {
        // Only a boxed string counts as a path; a Variant holding plain text is skipped like a
        // number.
        auto* boxed = unknown_cast<Boxed::String>(value.asUnknown());
        if (boxed)
            add(normalizePath(boxed->getText()));
        else
            ++skipped;
    }
    if (skipped > 0)
        debugWarning("Sort folders \"%s\": %d stored entries are no folder paths: skipped.\n",
                     name.toUTF8().c_str(), skipped);
    return true;
}

SortFolderListSet::SortFolderListSet() { setOwnsItems(true); }

SortFolderList* SortFolderListSet::getList(const String& listName, bool create) {
    TZ_ASSERT_MAIN_THREAD();
    for (Object* item : getItems()) {
        auto* list = static_cast<SortFolderList*>(item);
        if (item->canCast(SortFolderList::typeInfo) && list->getName().equals(listName)) return list;
    }
    if (!create) return nullptr;
    // adoptRef takes over the reference the new object starts with, so the early returns below
    // release the object.
    ObjectRef<Object> made = adoptRef(listClass ? listClass->newObject() : new SortFolderList);
    if (!made || !made->canCast(SortFolderList::typeInfo)) return nullptr;
    auto* list = static_cast<SortFolderList*>(made.get());
    list->setName(listName);
    if (!add(made.get())) return nullptr;
    made.detach(); // the set owns it
    return list;
}

void SortFolderListSet::addLists(IAttributes& attributes) {
    setOwnsItems(true);
    const std::int32_t total = attributes.countAttributes();
    for (std::int32_t index = 0; index < total; ++index) {
        Variant value;
        if (!attributes.getAttributeValue(value, index)) continue;
        auto* list = unknown_cast<SortFolderList>(value.asUnknown());
        // The set releases its items, so it needs a reference of its own, taken only once add has
        // accepted the list.
        if (list && add(list)) list->retain();
    }
}

} // namespace tz
