// The object table by class: process-wide objects published under a class identifier, so that every part
// of the program finds the same instance, and the module reference of this program.
#pragma once

#include "platform/base/ObjectRef.h"

#include <string>

namespace tz {

/** Objects published under class identifiers. Any thread. The table holds one reference to each object
    until it is unregistered (the publisher does that as it shuts down) or the table is cleared. */
class IClassObjectTable {
public:
    /** Publishes object (retained) under classID with name; false, nothing kept, for a null object or
        identifier, or when classID has an object already (the first one stays). */
    virtual bool registerObject(IUnknown* object, const UID& classID, const char* name) = 0;
    /** Takes the object of classID out (released); false when there is none. */
    virtual bool unregisterObject(const UID& classID) = 0;
    /** The object published under classID, or null. */
    virtual ObjectRef<IUnknown> getObjectByClass(const UID& classID) const = 0;
    /** The name it was published with; empty when there is none. */
    virtual std::string getObjectName(const UID& classID) const = 0;
    /** Releases every object; for the end of the program and for tests. */
    virtual void removeAll() = 0;

protected:
    ~IClassObjectTable() = default;
};

/** The process's table. This program is one module, so the table the main module asks for is this one
    too. */
IClassObjectTable& ZorvGetObjectTable();

/** Tells modules apart. */
using ModuleRef = const void*;

/** The main module of the process. This program is one module: it loads none, so every caller is the
    main module and the module reference it holds is this one. */
ModuleRef ZorvGetMainModuleRef();
/** The module of the caller: always the main module here. */
ModuleRef ZorvGetCurrentModuleRef();

} // namespace tz
