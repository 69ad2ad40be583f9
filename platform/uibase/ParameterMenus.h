// The parameter-menu provider's faces: the menu of a parameter, written to and read from a dictionary, and
// the running of one of its items. A server asks for the provider by class identifier; the command library
// makes it.
#pragma once

#include "platform/text/Dictionaries.h"
#include "platform/uibase/Menus.h"

namespace tz {

inline constexpr UID kParameterMenuClass{0xB56D5931, 0x2225, 0x42BF, 0x8C, 0x93, 0xE7,
                                         0x61,       0x8E,   0xF1,   0x71, 0x35};

/** Answered by parameters (or their controllers) that have a menu: they fill it, and usually make
    themselves its handler so that its items reach them. */
class IParameterMenuSource : public IUnknown {
public:
    static constexpr UID iid{0x4C7B9E21, 0x58D3, 0x4A6F, 0xB0, 0x1E, 0x93, 0x2A, 0x6C, 0x4D, 0x87, 0xF5};

    virtual tresult buildParameterMenu(IMenu* menu) = 0;

protected:
    ~IParameterMenuSource() = default;
};

/** The provider. Main thread only. */
class IParameterMenu : public IUnknown {
public:
    static constexpr UID iid{0x8E75CC94, 0x8A53, 0x4FF3, 0x87, 0xCE, 0x79, 0xAB, 0x5F, 0x9C, 0xD3, 0xF1};

    /** Takes the parameter (retained) and makes its menu anew: empty when it answers no
        IParameterMenuSource. False for null. */
    virtual bool setParameter(IUnknown* parameter) = 0;
    /** The menu (not retained for the caller); never null. */
    virtual IMenu* getMenu() const = 0;
    /** Writes the menu, its items updated first, in the flat form of docs/command-format.md. */
    virtual bool writeMenu(ICStringDictionary& out) = 0;
    /** Replaces the menu by one read from a dictionary of that form (items keep the menu's handler). */
    virtual bool readMenu(const ICStringDictionary& in) = 0;
    /** Runs the item of that command (sub-menus searched too); false when the menu has none or nobody
        took the command. */
    virtual bool runCommand(const char* category, const char* name) = 0;

protected:
    ~IParameterMenu() = default;
};

} // namespace tz
