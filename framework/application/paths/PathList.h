// PathList: a stored list of distinct folder locations.
#pragma once

#include "foundation/objects/collections/ObjectArray.h"
#include "foundation/objects/core/Object.h"
#include "foundation/storage/url/Url.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>

namespace tz {

/** Locations kept distinct by Url equality; observers hear "changed" after each change (and only then).
    Stored as the Url objects queued under the empty name. Main thread only. */
class PathList : public Object {
    DECLARE_CLASS(PathList, Object)
public:
    PathList();
    PathList(const PathList& other);
    PathList& operator=(const PathList&) = delete;
    Object* clone() const override { return new PathList(*this); }

    /** Appends a copy; false, nothing signalled, when an equal location is listed already. */
    bool addPath(const Url& url);
    /** False for an index outside the list. */
    bool removePathAt(std::int32_t index);
    std::int32_t count() const {
        TZ_ASSERT_MAIN_THREAD();
        return paths.count();
    }
    /** The location at index (not retained), or null. */
    const Url* at(std::int32_t index) const;
    bool contains(const Url& url) const;

    /** Appends the queued locations the list does not hold yet; entries that are no Url are skipped with
        a warning. True. */
    bool load(const Storage& storage) override;
    bool save(const Storage& storage) const override;

    /** The process-wide list the preset scanning walks: made empty on first use, and kept empty. */
    static const PathList& getShared();

private:
    ObjectArray paths TZ_GUARDED_BY(theMainThread); // Url objects; owned
};

/** Lists PathList, PathSelector and PathSelectorWithHistory in the class list, once. */
void registerPathClasses();

} // namespace tz
