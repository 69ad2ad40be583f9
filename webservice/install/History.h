// History: the install history document ("installhistory.xml", root "InstallHistory"): one HistoryEntry
// per installed item with the date of the installation and the location it went to.
#pragma once

#include "foundation/objects/collections/ObjectArray.h"
#include "foundation/storage/files/StorableObject.h"
#include "foundation/storage/url/Url.h"
#include "foundation/storage/values/Formatters.h"
#include "platform/base/DateTime.h"
#include "webservice/install/InstallItems.h"

namespace tz {

/** An installed item: the item keys, a date ("date", a DateTime object) and a path ("path", a Url). */
class HistoryEntry : public Item {
    DECLARE_CLASS(HistoryEntry, Item)
public:
    HistoryEntry() = default;
    HistoryEntry(const HistoryEntry& other);

    const DateTime& getDate() const { return date; }
    void setDate(const DateTime& value) { date = value; }
    const Url& getPath() const { return path; }
    Url& getPath() { return path; }
    void setPath(const Url& location) { path.assign(location); }

    Object* clone() const override;
    /** A missing "date" gives 1900-01-01 00:00:00.000; a missing "path" keeps the path; the item keys
        last. */
    bool load(const Storage& storage) override;
    /** The item keys, then "date" and "path" always. */
    bool save(const Storage& storage) const override;

private:
    DateTime date;
    Url path;
};

class History : public StorableObject {
    DECLARE_CLASS(History, StorableObject)
public:
    /** The default file name of a history. */
    static constexpr const char* kFileName = "installhistory.xml";

    History();
    /** Copies the version and clones every entry. */
    History(const History& other);

    const VersionNumber& getVersion() const { return version; }
    void setVersion(const VersionNumber& value) { version = value; }
    /** HistoryEntry objects, owned, in insertion order. */
    ObjectArray& getEntries() { return entries; }
    const ObjectArray& getEntries() const { return entries; }
    /** Appends and takes over the caller's reference. */
    void addEntry(HistoryEntry* entry) { entries.add(entry); }

    Object* clone() const override;
    /** "version" scanned; queued entries appended, other classes dropped. */
    bool load(const Storage& storage) override;
    /** "version" when set, then the entries. */
    bool save(const Storage& storage) const override;

protected:
    const ClassFilter* getClassFilter() const override;

private:
    VersionNumber version;
    ObjectArray entries;
};

} // namespace tz
