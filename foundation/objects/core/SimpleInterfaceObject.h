// SimpleInterfaceObject: the base of small counted objects that implement one interface; it answers that
// interface and IUnknown, and a derived class asks its own identifiers first and passes the rest on.
#pragma once

#include "foundation/objects/core/Object.h"

namespace tz {

template <class Face>
using SimpleInterfaceObject = Implements<RefCounted, Face>;

} // namespace tz
