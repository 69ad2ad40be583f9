/*
 * Sets up the type records of the mount classes and supplies the copying and name comparison of
 * mount points.
 */
#include "foundation/storage/files/MountPoint.h"

namespace tz {

DEFINE_CLASS_ABSTRACT(ProtocolHandler, Object, "ProtocolHandler");
DEFINE_CLASS_ABSTRACT(MountProtocolHandler, ProtocolHandler, "MountProtocolHandler");
DEFINE_CLASS(MountPoint, Object, "MountPoint");
CLASS_INITIALIZER(MountPoint) =
    ClassDescription::Initializer(MountPoint::typeInfo).classNamespace("Zorv").registerClass();

Object* MountPoint::clone() const { return new MountPoint(*this); }

bool MountPoint::equals(const Object& other) const {
    // The cast below is unchecked, so an object of another class has to be turned away first.
    if (!other.canCast(typeInfo)) return false;
    return name.equals(static_cast<const MountPoint&>(other).name);
}

} // namespace tz
