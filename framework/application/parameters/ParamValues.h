// Helpers of the parameter classes for values that hold objects of any origin.
#pragma once

#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/Variant.h"
#include "platform/base/ObjectRef.h"

namespace tz {

/** An object value holding its own reference to object: its scripting face when it has one; otherwise
    the object travels as its IUnknown, as platform objects (images, menus) do in values. Empty for null. */
inline Variant objectValue(IUnknown* object) {
    Variant value;
    if (!object) return value;
    if (auto scriptable = adoptRef(tz::queryInterface<IScriptable>(object))) {
        value.setObjectShared(scriptable.get());
        return value;
    }
    object->retain(); // the value owns this reference and releases it when cleared
    value.adoptObject(reinterpret_cast<IScriptable*>(object));
    return value;
}

/** The face I of an object value (a new reference), or null for any other value. */
template <class I>
ObjectRef<I> objectFace(const Variant& value) {
    return adoptRef(tz::queryInterface<I>(value.asUnknown()));
}

} // namespace tz
