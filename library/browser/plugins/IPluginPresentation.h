// IPluginPresentation: the process-wide plug-in presentation as other parts of the process reach it
// through the object table: per plug-in class its sort folder, favourite, last use, flags and attributes,
// and per category the user's sort and favourite folder trees.
#pragma once

#include "platform/base/ObjectRef.h"
#include "platform/base/Unknown.h"

#include <cstdint>

namespace tz {

class Iterator;
class String;
class Variant;

/** The operations in their slot order. Class identifiers are the plug-in manager's; a class without a
    record reads as not marked, not favourite, never used and not filtered. Folder paths are "/"-separated.
    Main thread. */
class IPluginPresentation : public IUnknown {
public:
    static constexpr UID iid{0x06DFD7C4, 0x29BD, 0x413A, 0x83, 0x4D, 0x3F, 0x0D, 0xC5, 0xCD, 0xDD, 0xD2};
    /** Name under which the service is published in the object table. */
    static constexpr const char* kName = "PluginPresentation";

    static constexpr std::uint32_t kMarked = 1;
    static constexpr std::uint32_t kFavorite = 2;
    static constexpr std::uint32_t kFiltered = 4;

    virtual bool isMarked(const UID& cid) = 0;
    virtual void setMarked(const UID& cid, bool state) = 0;
    virtual bool isFavorite(const UID& cid) = 0;
    virtual void getFavoritePath(String& out, const UID& cid) = 0;
    /** Sets or clears the favourite flag; the path is kept as given when setting, emptied when clearing. */
    virtual void setFavorite(const UID& cid, bool state, const String& path) = 0;
    virtual void addFavoriteFolder(const String& category, const String& path) = 0;
    virtual void removeFavoriteFolder(const String& category, const String& path) = 0;
    virtual void moveFavoriteFolder(const String& category, const String& oldPath, const String& newPath) = 0;
    virtual void renameFavoriteFolder(const String& category, const String& path, const String& newName) = 0;
    /** A new iterator over the category's favourite folder paths (Boxed::String items). */
    [[nodiscard]] virtual ObjectRef<Iterator> newFavoriteFolderIterator(const String& category) = 0;
    virtual bool hasFavoriteFolder(const String& category, const String& path) = 0;
    /** Seconds of the system clock; 0 = never used. */
    virtual std::int64_t getLastUsage(const UID& cid) = 0;
    /** Records a use now and announces "usageChanged" on "Zorv.PlugIns". */
    virtual void markUsed(const UID& cid) = 0;
    virtual bool isFiltered(const UID& cid) = 0;
    virtual void setFiltered(const UID& cid, bool state) = 0;
    virtual bool getAttribute(Variant& out, const UID& cid, const String& name) = 0;
    virtual void setAttribute(const UID& cid, const String& name, const Variant& value) = 0;
    virtual void removeAttribute(const UID& cid, const String& name) = 0;
    /** The class's sort path; without a record the one its "Class:Folder" and sub-category suggest. */
    virtual void getSortPath(String& out, const UID& cid) = 0;
    virtual void setSortPath(const UID& cid, const String& path) = 0;
    virtual void addSortFolder(const String& category, const String& path) = 0;
    virtual void removeSortFolder(const String& category, const String& path) = 0;
    virtual void moveSortFolder(const String& category, const String& oldPath, const String& newPath) = 0;
    virtual void renameSortFolder(const String& category, const String& path, const String& newName) = 0;
    /** A new iterator over the category's sort folder paths (Boxed::String items). */
    [[nodiscard]] virtual ObjectRef<Iterator> newSortFolderIterator(const String& category) = 0;
    virtual bool hasSortFolder(const String& category, const String& path) = 0;
    /** Forgets every record and folder. */
    virtual void reset() = 0;
    /** Forgets everything, then reads the document again. */
    virtual void reload() = 0;
    /** Writes the document now; false when it was not written (also when the stored one could not be
        read, which is then kept). */
    virtual bool store() = 0;

protected:
    ~IPluginPresentation() = default;
};

} // namespace tz
