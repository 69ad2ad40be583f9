// Small GUI services the application, the drawn controls and the views share: objects of the GUI made by
// class identifier, alert boxes, numbered view properties, interfaces along a view chain, command
// arguments and the menu record of a command.
#pragma once

#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/String.h"
#include "platform/base/Commands.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/Unknown.h"
#include "platform/gui/services/Alerts.h"
#include "platform/gui/services/Dialogs.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/View.h"

#include <cstdint>
#include <functional>

namespace tz {

class IAttributes;

/** A new object of the GUI by class identifier through the plug-in manager, asked for iid (a reference for
    the caller), or null when the class is unknown or does not answer iid. A null classID stands for iid. */
IUnknown* createGuiInstance(const UID& classID, const UID& iid);

/** createGuiInstance for a face. */
template <class Face>
ObjectRef<Face> createGuiObject(const UID& classID = UID()) {
    return adoptRef(static_cast<Face*>(createGuiInstance(classID, Face::iid)));
}

/** A native view of the class (null classID: the plain view), or null. */
ObjectRef<IView> createView(const UID& classID);

/** A new dialog builder that has been handed the application theme and then the application string
    table (either may be null), or null. */
ObjectRef<IDialogBuilder> createDialogBuilder();

/** The dialog builder's single-text input dialog: the form run by a new builder (runForm, with the
    options and a style above their bits) over a small controller whose one text parameter, named label,
    holds text. True when the user confirmed, text then holding what was typed; false, text untouched,
    when the user cancelled or no builder or no view of the form could be made. */
bool runTextDialog(String& text, const char* label, const String& title, const char* form,
                   std::int32_t options = 0);

/** A theme as a script value: it holds the theme (retained) and answers ITheme with it. */
class ThemeObject : public Object {
    DECLARE_CLASS(ThemeObject, Object)
public:
    explicit ThemeObject(ITheme* theme = nullptr) : theme(theme) {}
    Object* clone() const override { return new ThemeObject(theme.get()); }
    ITheme* getTheme() const { return theme.get(); }
    tresult queryInterface(const UID& iid, void** out) override;

private:
    ObjectRef<ITheme> theme;
};

/** The scripting host's global "GUI". "runDialog" (theme, form, controller, options) runs the form of the
    theme (an object answering ITheme; else the application theme) over the controller as a modal dialog
    with the options, through a dialog builder: 1 when the user confirmed, else 0. */
class GuiScriptObject : public Object {
    DECLARE_CLASS(GuiScriptObject, Object)
public:
    /** The process-wide one. */
    static GuiScriptObject& instance();

    Object* clone() const override { return new GuiScriptObject; }
    bool invokeMethod(Variant& returnValue, IMessage& message) override;
};

/** The application theme: the installed source's answer when it has one, else the theme the theme manager
    loaded for the application (null while only the built-in theme is there). Not retained. */
ITheme* getApplicationTheme();
/** Sets where the application theme is asked for first (the application installs its own); empty leaves
    it to the theme manager. */
void setApplicationThemeSource(std::function<ITheme*()> source);

/** The application string table (not retained), or null: the installed source's answer. */
IUnknown* getApplicationStringTable();
/** Sets how the application string table is found (the application installs its own); empty: none. */
void setApplicationStringTableSource(std::function<IUnknown*()> source);

/** Makes a form's "UserControl" the view its controller makes under the control's name (through the
    controller's view provider; none without one). The application installs it with its theme; empty the
    factory again with `ZorvGetThemeManager().setUserControlFactory({})`. */
void installControllerUserControls();

/** Alert boxes. When none can be made the text goes to the debug output and the log as a warning. */
struct AlertBox {
    /** A new alert box, or null. */
    static ObjectRef<IAlertBox> create();
    /** An alert of kind information, run modally. */
    static void showInformation(const String& text);
    /** An alert of kind warning, run modally. */
    static void showWarning(const String& text);
    /** The text with the error handler's current error (number -1), run modally. With more than one error
        collected the current one is shown and the count is logged, so that no report is lost. */
    static void showErrorReport(const String& text);
};

/** The numbered properties of a native view. A null view, a missing property or one of another kind reads
    as the empty text, null or 0, and setters on a null view do nothing. */
struct View {
    static String getName(const IView* view);
    static String getTitle(const IView* view);
    static void setTitle(IView* view, const String& title);
    static void setText(IView* view, const String& text);
    /** Property 3 from the two style words, both unsigned (the first in the low half). */
    static void setStyle(IView* view, std::uint32_t first, std::uint32_t second);
    /** The theme the view holds (not retained), or null. */
    static ITheme* getTheme(const IView* view);
    /** Property 10: an integer, a floating-point value truncated, anything else 0. */
    static std::int32_t getIntProperty10(const IView* view);
    /** Sets property 10 and invalidates the whole view, only when the value changes. */
    static void setIntProperty10(IView* view, std::int32_t value);
    /** Property 15's object with its interface (not retained), or null. */
    static IUnknown* getObjectProperty15(const IView* view);
    /** Invalidates (0, 0, width, height). */
    static void invalidateAll(IView* view);
};

/** The class identifier of an object's class record, or the null UID when it has no scripting face. */
UID getViewClassID(IUnknown* object);

/** The first of the view, its controller, its parent, the parent's controller and so on that answers iid;
    null when none does. Not retained: the view or controller that answered keeps it alive. */
IUnknown* findInterfaceInChain(const UID& iid, IView* view);

template <class Face>
Face* findInterfaceInChain(IView* view) {
    return static_cast<Face*>(findInterfaceInChain(Face::iid, view));
}

/** The argument list of a command (its invoker's attribute face), not retained; null without one. */
IAttributes* getCommandArguments(const CommandRequest& command);
/** Named argument readers: true when the argument was there; otherwise the output is left as it was. A
    null list has no arguments. */
bool getBoolArgument(const IAttributes* arguments, const char* name, bool& value);
bool getStringArgument(const IAttributes* arguments, const char* name, String& value);
bool getCStringArgument(const IAttributes* arguments, const char* name, MutableCString& value);

/** A command named for a menu: category, name and title. */
struct CommandMenuItem {
    /** Keeps copies of the texts. */
    CommandMenuItem(const char* category, const char* name, const String& title);

    MutableCString category;
    MutableCString name;
    String title;
};

} // namespace tz
