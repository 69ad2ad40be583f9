// The atom table: named process-wide objects.
#pragma once

#include "platform/base/Unknown.h"

namespace tz {

/** Named process-wide objects ("Zorv.Settings"). */
class IAtomTable {
public:
    /** The object registered under name, retained; null when absent. */
    virtual IUnknown* lookupAtom(const char* name) = 0;
    /** Registers object (retained) under name, replacing an earlier one; null removes the name. */
    virtual void registerAtom(const char* name, IUnknown* object) = 0;
    virtual void removeAll() = 0;

protected:
    ~IAtomTable() = default;
};

IAtomTable& ZorvGetAtomTable();

} // namespace tz
