// IPlugInSnapshots: the process-wide snapshot service as other parts of the process reach it through the
// object table: pictures that stand for plug-in classes, read from "snapshots.json" lists in folders and
// packages, and the user's own snapshots.
#pragma once

#include "platform/base/Unknown.h"

#include <cstdint>

namespace tz {

class IImage;
class String;
class Url;

/** The operations in their slot order. Class identifiers are the plug-in manager's. Main thread. */
class IPlugInSnapshots : public IUnknown {
public:
    static constexpr UID iid{0x7EF21068, 0xDFDC, 0x43BD, 0x92, 0x98, 0x24, 0xBE, 0xBE, 0xDE, 0xFF, 0x85};
    /** Name under which the service is published in the object table. */
    static constexpr const char* kName = "PlugInSnapshots";

    /** The class's snapshot, loaded on first request; null without one or when it does not load (not
        retried). Owned by the service: not retained for the caller. */
    virtual IImage* getSnapshot(const UID& cid) = 0;
    /** Whether the class's snapshot comes from the user's snapshot folder. */
    virtual bool isUserSnapshot(const UID& cid) = 0;
    /** Stores the user's snapshot of the class (with null: deletes it); false when a file or the list
        could not be written, memory then left as it was. */
    virtual bool setUserSnapshot(const UID& cid, IImage* image) = 0;
    /** Records the class's image locations in the list file (made when missing) and in memory; false when
        the list file could not be written, memory then left as it was. */
    virtual bool setSnapshotFiles(const Url& listFile, const UID& cid, const Url& defaultLocation,
                                  const Url& defaultLocation2x) = 0;
    /** The snapshot's description; false without a snapshot. */
    virtual bool getDescription(String& out, const UID& cid) = 0;
    virtual bool isHighlighted(const UID& cid) = 0;
    /** Reads the folder's "snapshots.json", or with scanPackages those of the packages in it; the number
        of lists added. */
    virtual std::int32_t addSnapshotFolder(const Url& folder, bool scanPackages) = 0;
    /** Reads one list file; false when it does not exist. */
    virtual bool addListFile(const Url& listFile) = 0;
    /** Drops every list at the location or inside it (their packages unmounted). */
    virtual void removeLocation(const Url& location) = 0;
    virtual bool hasLocation(const Url& location) = 0;

protected:
    ~IPlugInSnapshots() = default;
};

} // namespace tz
