// ObjectTable: process-wide objects reachable by location, so that property paths beginning with "://"
// can name them.
#pragma once

#include "foundation/storage/url/Url.h"

namespace tz {

class IObjectTable {
public:
    /** The object registered under a location equal to url (parameters included), retained; null when
        absent. */
    virtual IUnknown* lookupObject(const IUrl& url) = 0;
    /** Registers object (retained) under url, replacing an earlier one; null removes the location. */
    virtual void registerObject(const IUrl& url, IUnknown* object) = 0;
    /** Releases every object. */
    virtual void removeAll() = 0;

protected:
    ~IObjectTable() = default;
};

/** The process-wide table. Main thread only. */
IObjectTable& getObjectTable();

} // namespace tz
