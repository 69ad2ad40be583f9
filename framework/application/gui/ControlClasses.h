// Registration of drawn control classes: each made by class identifier through the plug-in manager and
// named in forms through the theme manager, from one table per library.
#pragma once

#include "framework/application/gui/UserControl.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/UID.h"

namespace tz {

/** One control class: its class identifier, the class name forms use and its maker. */
struct ControlClass {
    UID classID;
    const char* formClass;
    IUnknown* (*make)();
};

/** The maker of a control class T: its view with the caller's first reference, or null. */
template <class T>
IUnknown* makeControlView() {
    ObjectRef<IView> view = UserControl::make<T>();
    return view.detach();
}

/** The table entry of a control class T with its kClassID and kFormClass. */
template <class T>
constexpr ControlClass controlClassOf() {
    return {T::kClassID, T::kFormClass, &makeControlView<T>};
}

/** Registers every class of a table ending with a null form class; one already registered keeps its
    first registration. Main thread. */
void registerControlClasses(const ControlClass* classes);
/** Takes back what registerControlClasses registered. Main thread. */
void unregisterControlClasses(const ControlClass* classes);

} // namespace tz
