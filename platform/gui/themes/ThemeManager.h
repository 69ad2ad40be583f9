// ZorvGetThemeManager: themes loaded from theme documents (compiled in or on disk), the built-in
// "zorvgui" theme, the control classes forms may make and the hook that makes user controls by name.
#pragma once

#include "platform/base/Unknown.h"
#include "platform/gui/graphics/GraphicsTypes.h"
#include "platform/gui/themes/StringTable.h"
#include "platform/gui/views/Theme.h"

#include <cstdint>
#include <functional>
#include <string>

namespace tz {

class IView;

/** Makes the user control a form names (View class "UserControl", its name): a new view (count 1) with
    the controller of the form, or null when the framework knows no control of that name. */
using UserControlFactory =
    std::function<IView*(const char* name, IUnknown* controller, const Rect& size, const char* title)>;

/** Told of each view a form made of a registered control class, once its properties are set, with the
    form's controller (may be null): how controls bind to what the controller offers. */
using FormControlHook = std::function<void(IView& view, IUnknown* controller)>;

/** Told of each view a form made with a condition (its "if" attribute), once the view and the views inside
    it are made, with the form's controller (may be null) and the condition's text: how the view comes to
    be shown only while the condition holds. */
using FormConditionHook = std::function<void(IView& view, IUnknown* controller, const char* condition)>;

/** The theme manager. Main thread only.

    Themes are theme documents (docs/theme-format.md). The built-in theme "zorvgui" comes from the
    compiled-in resources and is the default theme: a theme asked for a form it lacks makes it from the
    built-in theme. The current theme is the application theme once loaded, else the default. */
class IThemeManager {
public:
    /** Codes of loadApplicationTheme. */
    enum LoadResult : std::int32_t {
        kLoadOk = 0,
        kLoadNotFound = 1, // no theme document at the location
        kLoadRefused = 2,  // the document is malformed, too large or too deep, or no theme
    };
    static constexpr const char* kBuiltInThemeName = "zorvgui";

    /** The theme file type (a MIME type) and the extension of theme files (without the dot). */
    virtual const char* getThemeFileType() const = 0;
    virtual const char* getThemeExtension() const = 0;
    /** Where the manager's own themes live: "resource:///themes". */
    virtual const char* getThemeLocation() const = 0;

    /** Loads the application theme from location: a theme document, or a folder holding "theme.xml"
        (a "resource:///" location or a file system path). applicationId names the theme; stringTable
        (retained, may be null) translates the titles of its forms; module is passed through. On kLoadOk
        theme is the new theme (count 1 for the caller; the manager keeps its own) and it becomes the
        current theme; on any other code theme is null and nothing changed. */
    virtual std::int32_t loadApplicationTheme(ITheme*& theme, const char* location, const char* applicationId,
                                              IUnknown* stringTable, void* module) = 0;
    /** Loads a theme of that name from location besides the application theme (count 1), or null. */
    virtual ITheme* loadTheme(const char* location, const char* name, IUnknown* stringTable) = 0;
    /** The loaded theme of that name (the built-in one by kBuiltInThemeName), not retained, or null. */
    virtual ITheme* getTheme(const char* name) const = 0;
    /** The built-in theme (not retained); null only when the resources are missing. */
    virtual ITheme* getDefaultTheme() const = 0;
    /** The application theme when loaded, else the default (not retained). */
    virtual ITheme* getCurrentTheme() const = 0;
    /** The manager forgets the theme (the caller's references stay valid); the built-in theme stays.
        False for a theme it does not hold. */
    virtual bool unloadTheme(ITheme* theme) = 0;

    /** Lets forms make a view of the class: View elements whose class is className are made by class
        identifier through the plug-in manager. The GUI's own classes ("View", "ScrollView",
        "UserControl") are always known. False when className is taken. */
    virtual bool registerControlClass(const char* className, const UID& classID) = 0;
    virtual bool unregisterControlClass(const char* className) = 0;
    virtual bool isControlClass(const char* className) const = 0;
    /** The hook that makes user controls by name (an empty one: forms make plain user-control views). */
    virtual void setUserControlFactory(UserControlFactory factory) = 0;
    /** The hook told of views of registered control classes (an empty one: none is told). */
    virtual void setFormControlHook(FormControlHook hook) = 0;
    /** The hook told of each named view of a registered control class after the form control hook: how
        item views take the item model their form names (an empty one: none is told). */
    virtual void setFormModelHook(FormControlHook hook) = 0;
    /** The hook that judges the conditions of views (an empty one: a view with a condition is shown, as
        nothing can judge it). */
    virtual void setFormConditionHook(FormConditionHook hook) = 0;

    /** Where the skin package of that name lives ("channelicons": the channel icons in SVG): the first
        existing of "<folder>/<name>" (a folder package) and "<folder>/<name>.zip", for each folder added
        with addSkinPackageFolder in that order, then for the compiled-in "resource:///packages". False,
        location emptied, when there is none or the name is not a plain file name. */
    virtual bool locateSkinPackage(const char* name, std::string& location) const = 0;
    /** Adds a folder (a path or a "resource:///" location) searched before the compiled-in packages;
        false for an empty one or one added already. */
    virtual bool addSkinPackageFolder(const char* location) = 0;

protected:
    ~IThemeManager() = default;
};

IThemeManager& ZorvGetThemeManager();

/** Brings the manager back to its start (tests): only the built-in theme, no registered control classes,
    no user control factory, no form control, model or condition hook. */
void ZorvResetThemeManager();

} // namespace tz
