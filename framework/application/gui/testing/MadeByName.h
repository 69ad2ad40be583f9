// Making a class by name through the class library, as skins, scripts and stored documents do, for tests
// that check which classes a program lists.
#pragma once

#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Object.h"
#include "framework/application/gui/UserControl.h"

namespace tz::test {

/** Makes the class listed under name and lets the object go again; false when the class library lists no
    such class or its record makes nothing. A control's first reference is its view's, which its maker
    takes over, so the control goes with its view. */
inline bool makesByName(const char* name) {
    const ClassDescription* record = ClassList::instance().findByName(name);
    IScriptable* made = record ? record->createInstance() : nullptr;
    if (!made) return false;
    auto* control = unknown_cast<UserControl>(made);
    if (IView* view = control ? control->getView() : nullptr)
        view->release();
    else
        made->release();
    return true;
}

} // namespace tz::test
