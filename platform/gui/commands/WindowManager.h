// ZorvGetWindowManager: the application's windows by name, their stored states, and menu bars and menus
// loaded from menu documents.
#pragma once

#include "platform/base/Subject.h"
#include "platform/gui/commands/Menu.h"
#include "platform/gui/graphics/GraphicsTypes.h"
#include "platform/text/Dictionaries.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tz {

class ITheme;
class IView;

/** What a window is made from. Texts are UTF-8. */
struct WindowDescription {
    std::string name;          // the window's id
    std::string form;          // the theme form of its content
    std::string style;         // "Main" or "Popup"
    std::string group;         // windows of a group replace each other; may be empty
    Rect size{0, 0, 400, 300}; // screen rectangle; at 0,0 only a size (the window manager places it)
};

/** The window manager. Main thread only.

    A window is known by name from registerWindow on; open makes its content from its form through the
    current theme with its controller, in a window of the GUI, and shows it. Window states (visible and
    rectangle of each known window) are stored into and restored from a dictionary in the flat form of
    docs/command-format.md: "<name>.visible" is "1" or "0", "<name>.size" is "left,top,right,bottom".

    A window's rectangle follows the window as the user moves and sizes it, and is kept when it closes
    (however it closes: by name, or by its user or another program through the GUI) or is unregistered, so
    that it opens there again (and is stored); a window closed maximized opens maximized, from the place it
    had before. A window that has no place yet (its description's rectangle at 0,0 gives only its size, and
    none was restored) opens centred on the first screen, moved down and right while another open window is
    centred at the same place and the screen has room. Every window opens whole on the usable area of the
    screen that shows most of it: a place partly off it (left so, or kept from a larger screen) moves onto
    it by the least move; a place on no screen, or one that moved so would cover a window open already
    whole, is given as to a window without one, centred on that screen; a window larger than the screen is
    made smaller.
    The window's title is its form's title, else the variable "APPNAME" (the program's title), with the
    description's own title before it ("<own> - <title>").

    Menu documents (docs/command-format.md) are read with limits and conditional processing instructions;
    titles go through the string table and then have "$NAME" variables replaced. A refused document
    changes nothing. */
class IWindowManager {
public:
    static constexpr std::int32_t kMaxMenuDocumentDepth = 12;
    static constexpr std::int64_t kMaxMenuDocumentBytes = 1024 * 1024;

    /** The start-up call of the application's windows (mode 1); answers true. */
    virtual bool startup(std::int32_t mode) = 0;

    // ---- windows ------------------------------------------------------------------------------------
    /** The theme windows are made from (retained); null: the theme manager's current theme. */
    virtual void setTheme(ITheme* theme) = 0;
    /** Makes a window known (not open). The controller is retained. A name already known gets the new
        description and controller only while its window is closed; false then, and for an empty name. */
    virtual bool registerWindow(const WindowDescription& description, IUnknown* controller) = 0;
    virtual bool unregisterWindow(const char* name) = 0;
    virtual bool isRegistered(const char* name) const = 0;
    virtual std::int32_t countWindows() const = 0;
    virtual const char* getWindowName(std::int32_t index) const = 0;

    /** Opens a known window (making its content when it has none) and shows it; true when it is shown. The
        form's title, with the "$NAME" variables replaced, becomes the title of the content and the window. */
    virtual bool openWindow(const char* name) = 0;
    /** Shows an open window again, raised in front of the others with activate; opens it when it is not. */
    virtual bool showWindow(const char* name, bool activate) = 0;
    virtual bool hideWindow(const char* name) = 0;
    /** Closes a window: its content goes; it stays known. */
    virtual bool closeWindow(const char* name) = 0;
    /** Shows newName in place of oldName (its rectangle taken over) and hides oldName. */
    virtual bool replaceWindow(const char* oldName, const char* newName) = 0;
    virtual bool isWindowOpen(const char* name) const = 0;
    virtual bool isWindowShown(const char* name) const = 0;
    /** The window's view (not retained), or null while closed. */
    virtual IView* getWindowView(const char* name) const = 0;
    /** The controller the window was registered with (not retained), or null. */
    virtual IUnknown* getWindowController(const char* name) const = 0;
    /** The window's own title, put before its form's or the program's (a host window: the host's name);
        an open window shows it at once. False for a window not known. */
    virtual bool setWindowTitle(const char* name, const char* title) = 0;
    virtual bool getWindowSize(const char* name, Rect& size) const = 0;
    virtual bool setWindowSize(const char* name, const Rect& size) = 0;
    /** Observers get "changed" from the manager when a window opens, closes, shows or hides. */
    virtual ISubject* getSubject() = 0;

    // ---- window states ------------------------------------------------------------------------------
    virtual void storeWindowStates(ICStringDictionary& states) const = 0;
    /** Takes the rectangles of known windows (names not known yet are kept for when they are), then
        opens the windows stored visible. Unreadable entries are skipped with a warning. */
    virtual void restoreWindowStates(const ICStringDictionary& states) = 0;

    // ---- menus --------------------------------------------------------------------------------------
    /** A new empty menu bar (count 1). */
    virtual IMenuBar* createMenuBar() = 0;
    /** Loads a "MenuBar" document into bar (its menus appended), calling extension (may be null) with
        each named menu; stringTable (may be null) translates titles. */
    virtual bool loadMenuBar(IMenuBar* bar, const char* location, IMenuExtension* extension,
                             IUnknown* stringTable) = 0;
    /** Appends the items of a "Menu" document to menu. */
    virtual bool extendMenu(IMenu* menu, const char* location, IMenuExtension* extension,
                            IUnknown* stringTable) = 0;
    /** Sets what "$name" in menu and window titles becomes (an empty value removes it). */
    virtual void setTextVariable(const char* name, const char* value) = 0;

    /** Closes every window and forgets windows, states kept aside and variables (tests). */
    virtual void reset() = 0;

protected:
    ~IWindowManager() = default;
};

/** The process-wide window manager (never destroyed). */
IWindowManager& ZorvGetWindowManager();

} // namespace tz
