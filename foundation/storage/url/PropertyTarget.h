// PropertyTarget: a dotted property path ("a.b.c", "x[1.5].y", "://host/object.a.b") resolved into the
// object that owns the last property and that property's name.
#pragma once

#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Object.h"
#include "platform/base/ObjectRef.h"

namespace tz {

struct PropertyTarget {
    /** The owner of the property, held with a reference of its own; null when the path led nowhere. */
    ObjectRef<IScriptable> object;
    MutableCString name;

    /** Walks path from start: every segment before a '.' (outside square brackets, which stay part of the
        segment) must be a property of the current object holding an object, which becomes the current
        one. The result is the last current object and the text after the last '.'.
        - start null: no object, and the whole path as name;
        - a path beginning with "://": the text before the first '.' is a location in the object table
          (see ObjectTable) and the rest is walked from the object found there;
        - a segment that is missing or holds no object, an unknown location, or a "://" path without '.':
          no object and an empty name. */
    static PropertyTarget resolve(IScriptable* start, const char* path);
};

} // namespace tz
