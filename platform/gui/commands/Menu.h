// Menus and menu items (made by class identifier) and menu bars. The faces of menus, items and the menu
// extension are in platform/uibase/Menus.h, below the GUI.
#pragma once

#include "platform/base/Commands.h"
#include "platform/base/VariantData.h"
#include "platform/text/Dictionaries.h"
#include "platform/uibase/Menus.h"

#include <cstdint>
#include <string>

namespace tz {

/** The class identifier of menus (made through the plug-in manager with IMenu::iid). */
inline constexpr UID kMenuClass{0xB2AF5314, 0xD86D, 0x4BBE, 0x92, 0x90, 0x71, 0x22, 0x88, 0x79, 0x09, 0x05};

/** A new empty menu (count 1). Also made through the plug-in manager: kMenuClass, IMenu::iid. */
IMenu* ZorvCreateMenu();

/** A menu bar: the named menus of a window, in order. */
class IMenuBar : public IUnknown {
public:
    static constexpr UID iid{0x6E1D2B47, 0x3F0A, 0x4C58, 0x9B, 0x61, 0x0C, 0x7E, 0x25, 0xD3, 0x8A, 0x14};

    virtual std::int32_t countMenus() const = 0;
    /** The menu at index (not retained for the caller), or null. */
    virtual IMenu* getMenu(std::int32_t index) const = 0;
    /** The first menu of that name (not retained), or null. */
    virtual IMenu* findMenu(const char* name) const = 0;
    /** Appends a menu (retained); false for null, one already there or a full bar. */
    virtual bool addMenu(IMenu* menu) = 0;
    virtual bool removeMenu(IMenu* menu) = 0;
    virtual void removeAll() = 0;

protected:
    ~IMenuBar() = default;
};

/** A new empty menu bar (count 1). */
IMenuBar* ZorvCreateMenuBar();

} // namespace tz
