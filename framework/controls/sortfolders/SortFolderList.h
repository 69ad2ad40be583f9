// Sort folder lists: the folders users make to arrange browser entries, kept only as paths ("Drums/Kicks"),
// with the path operations that keep a list consistent, and a set of such lists, one per category or class.
#pragma once

#include "foundation/objects/collections/ObjectArray.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/text/StringList.h"
#include "platform/system/threads/MainThread.h"

namespace tz {

class IAttributes;
class Storage;

/** A named list of folder paths, each listed once; a path's parents need not be listed. Saved and loaded
    as StringList (the paths alone); subclasses keep the name under a key of their own (loadPaths). Main
    thread only. */
class SortFolderList : public StringList {
    DECLARE_CLASS(SortFolderList, StringList)
public:
    static constexpr char kSeparator = '/';

    SortFolderList() = default;
    SortFolderList(const SortFolderList& other) : StringList(other), name(other.name) {}
    Object* clone() const override { return new SortFolderList(*this); }

    /** The path without leading separators and with each doubled separator made single; a trailing
        separator stays. */
    static String normalizePath(const String& path);
    /** The normalized path up to its last separator; empty for a top-level folder. */
    static String getParentPath(const String& path);

    /** Removes the path and every path below it (also when the path itself is not listed). */
    void removePath(const String& path);
    /** Renames a folder and every folder below it. A move onto the folder itself or to a place below it
        is refused with a warning (it would rename the moved entries again without end): false, nothing
        changed. */
    bool movePath(const String& oldPath, const String& newPath);
    /** Reads the name under nameKey ("category", "class"; empty when missing) and appends every stored
        path, normalized. Stored entries that are no text are skipped with a warning. */
    bool loadPaths(const Storage& storage, const char* nameKey);

    const String& getName() const {
        TZ_ASSERT_MAIN_THREAD();
        return name;
    }
    void setName(const String& text) TZ_REQUIRES(theMainThread) { name = text; }

private:
    String name TZ_GUARDED_BY(theMainThread);
};

/** The sort folder lists of several categories or classes, owned, made on request through the list
    class (a SortFolderList subclass; plain SortFolderList when none is set). Main thread only. */
class SortFolderListSet : public ObjectArray {
    DECLARE_CLASS(SortFolderListSet, ObjectArray)
public:
    SortFolderListSet();
    SortFolderListSet(const SortFolderListSet&) = delete;
    SortFolderListSet& operator=(const SortFolderListSet&) = delete;

    /** The first list of that name; with create, a new one made, named and added when there is none.
        Null when the list class makes no SortFolderList, or without create. Not retained. */
    SortFolderList* getList(const String& name, bool create);
    /** Adds (owned) every value of the list that is a SortFolderList. */
    void addLists(IAttributes& attributes);

    void setListClass(const ClassDescription* record) TZ_REQUIRES(theMainThread) { listClass = record; }
    const ClassDescription* getListClass() const TZ_REQUIRES(theMainThread) { return listClass; }

private:
    const ClassDescription* listClass TZ_GUARDED_BY(theMainThread) = nullptr;
};

/** Lists SortFolderList in the class list, once. */
void registerSortFolderClasses();

} // namespace tz
