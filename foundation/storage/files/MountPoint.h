// Mount points: the named location records that mount protocol handlers keep, and the abstract class
// records of protocol handlers, so handler classes elsewhere answer the object model's type tests.
#pragma once

#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/String.h"
#include "platform/base/ObjectRef.h"

namespace tz {

/** Serves one location protocol ("package", "resource", ...); the subsystems that own a protocol derive
    their handlers from it. No operations of its own. */
class ProtocolHandler : public Object {
    DECLARE_CLASS(ProtocolHandler, Object)
};

/** A protocol handler that resolves named mount points. */
class MountProtocolHandler : public ProtocolHandler {
    DECLARE_CLASS(MountProtocolHandler, ProtocolHandler)
};

/** A name and the object mounted under it. Two mount points are equal when their names are (exactly);
    the targets do not count. */
class MountPoint : public Object {
    DECLARE_CLASS(MountPoint, Object)
public:
    explicit MountPoint(const String& name = String()) : name(name) {}
    /** The same name and target (the copy holds its own reference). */
    MountPoint(const MountPoint& other) : Object(other), target(other.target), name(other.name) {}
    MountPoint& operator=(const MountPoint&) = delete;

    const String& getName() const { return name; }
    void setName(const String& newName) { name = newName; }
    /** The mounted object (no new reference), or null. */
    IUnknown* getTarget() const { return target.get(); }
    /** Retains target (null: none). */
    void setTarget(IUnknown* newTarget) { target.assign(newTarget); }

    Object* clone() const override;
    bool equals(const Object& other) const override;

private:
    ObjectRef<IUnknown> target;
    String name;
};

} // namespace tz
