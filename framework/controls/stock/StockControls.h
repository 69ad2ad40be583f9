// The stock controls as a whole: their start-up registration with the plug-in manager and the theme
// manager, and the binding of a form's controls to the parameters its controller offers.
#pragma once

#include "framework/application/gui/ControlClasses.h"
#include "platform/base/Unknown.h"

#include <string>

namespace tz {

class IParameter;
class IView;

/** One stock control class: its class identifier, the class name forms use and its maker. */
using StockControlClass = ControlClass;

/** Every stock control class, ending with an entry whose form class is null. */
const StockControlClass* getStockControlClasses();

/** The start-up call: registers every stock control class with the plug-in manager under its class
    identifier and with the theme manager under its form class name, and installs the form hook that binds
    controls by their view's name and the judge of the views' conditions (FormConditions.h). A class already
    registered keeps its first registration. Main thread. */
void registerStockControls();
/** Takes the registrations and the hooks away again (tests). */
void unregisterStockControls();

/** The parameter a form control's name stands for, from the form's controller (not retained), or null:
    "p" is the controller's parameter p; "a/b/p" the parameter p of the component a/b below the controller
    (Component::lookupComponent); a leading "/" starts at the root component. */
IParameter* findFormParameter(IUnknown* controller, const char* path);

/** Binds the control behind view (when it is a parameter control) to the parameter its name stands for;
    a name that finds no parameter leaves the control unbound (drawn disabled) with a warning. True when
    bound. */
bool bindFormControl(IView& view, IUnknown* controller);

/** Writes "Controls warning: <text>" to the debug output: a form that names what is not there. */
void warnOfForm(const std::string& text);

} // namespace tz
