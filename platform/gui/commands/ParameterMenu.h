// The parameter-menu provider (made by class identifier); its faces are in platform/uibase/ParameterMenus.h.
#pragma once

#include "platform/gui/commands/Menu.h"
#include "platform/uibase/ParameterMenus.h"

namespace tz {

/** A new provider (count 1). Also made through the plug-in manager: kParameterMenuClass,
    IParameterMenu::iid. */
IParameterMenu* ZorvCreateParameterMenu();

/** Registers the classes this library makes by class identifier (menus, the command editor, the
    parameter-menu provider) with the plug-in manager; done as the program starts. */
bool ZorvRegisterCommandClasses();

} // namespace tz
