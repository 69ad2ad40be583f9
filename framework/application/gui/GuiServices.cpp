/*
 * Connects application code to the platform's user interface: it makes objects through the plug-in
 * manager, runs form dialogs and alert boxes, and reads and writes view properties and command
 * arguments. Dialog builders get their theme and string table from two replaceable source
 * functions held here, which are asked each time a builder is made, so a source set later does not
 * reach an existing builder. Creation hands the caller a reference, while the lookups for themes,
 * interfaces and arguments answer borrowed pointers that last only as long as their owner keeps
 * the object.
 */
#include "framework/application/gui/GuiServices.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Debug.h"
#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/Variant.h"
#include "framework/application/components/Component.h"
#include "framework/application/components/ComponentInterfaces.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/gui/themes/ThemeManager.h"
#include "platform/gui/views/ViewController.h"
#include "platform/system/core/ErrorHandler.h"
#include "platform/system/core/Logger.h"
#include "platform/system/plugins/PlugInManager.h"

#include <string>
#include <utility>

namespace tz {

namespace {

/** The answer of queryInterface without the reference it carries: for callers whose object keeps the face
    alive. */
IUnknown* borrowInterface(IUnknown* object, const UID& iid) {
    if (!object) return nullptr;
    void* out = nullptr;
    if (object->queryInterface(iid, &out) != kResultOk || !out) return nullptr;
    auto* face = static_cast<IUnknown*>(out);
    face->release(); // borrowed: the object keeps it
    return face;
}

/** A view property as the view holds it (released with the value); empty when the view has none. */
Variant readProperty(const IView* view, std::int32_t property) {
    Variant value;
    // A refused read may have left something in the value; clearing it makes a refusal and a
    // missing property look alike.
    if (view && !view->getProperty(value, property)) value.clear();
    return value;
}

// Static inside the function, so it is built on first use and can be set even while other files'
// statics are being initialised.
std::function<ITheme*()>& themeSource() {
    static std::function<ITheme*()> source;
    return source;
}

std::function<IUnknown*()>& stringTableSource() {
    static std::function<IUnknown*()> source;
    return source;
}

/** A warning on the debug output, in the warning report and in the program's log. */
void warn(const std::string& text) {
    // The text is passed as an argument and not as the format, so a percent sign in it is printed
    // as it stands.
    debugWarning("%s\n", text.c_str());
    AlertRecord record;
    record.type = AlertRecord::kWarning;
    record.level = AlertRecord::kLevelWarning;
    record.message = text;
    ZorvGetLogger().reportEvent(record);
}

/** Nothing can be shown: the text still reaches the debug output and the log. */
void reportUnshown(const char* what, const String& text) {
    warn(std::string(what) + " not shown, no alert box: " + text.toUTF8());
}

// The box shows only the text; what serves to label the logged line when no box can be made.
void showAlert(const char* what, const String& text, std::int32_t kind) {
    ObjectRef<IAlertBox> box = AlertBox::create();
    if (!box) {
        reportUnshown(what, text);
        return;
    }
    box->initialize(text.getText(), kind);
    box->runModal();
}

} // namespace

// The answer carries a reference that the caller has to take over; null means that the class could
// not be made with this interface.
IUnknown* createGuiInstance(const UID& classID, const UID& iid) {
    void* out = nullptr;
    // A default UID as class means that the interface's identifier also names the class to create.
    const UID& effective = classID == UID() ? iid : classID;
    if (ZorvGetPlugInManager().createInstance(effective, iid, &out) != kResultOk) return nullptr;
    return static_cast<IUnknown*>(out);
}

ObjectRef<IView> createView(const UID& classID) { return createGuiObject<IView>(classID); }

ObjectRef<IDialogBuilder> createDialogBuilder() {
    ObjectRef<IDialogBuilder> builder = createGuiObject<IDialogBuilder>(kDialogBuilderClass);
    if (!builder) return builder;
    // Forms and their titles come from the application's own theme and texts, not the built-in ones.
    builder->setTheme(getApplicationTheme());
    builder->setStringTable(getApplicationStringTable());
    return builder;
}

// text is both the starting value and the result. It goes into a parameter named label on a
// temporary controller, the form runs against that controller, and the parameter's value is copied
// back only after kDialogOkay. In the other cases the answer is false and text is unchanged.
bool runTextDialog(String& text, const char* label, const String& title, const char* form,
                   std::int32_t options) {
    auto controller = makeRef<Component>(String(form));
    IParameter* field = controller->getParams().addString(label, 0);
    ObjectRef<IDialogBuilder> builder = createDialogBuilder();
    if (!field || !builder) return false;
    field->setValue(Variant(text), false);
    if (builder->runForm(form, controller->asUnknown(), title.getText(), options) != kDialogOkay)
        return false;
    const Variant typed = field->getValue();
    // A value that is not a string leaves text as it was, though the dialog still counts as
    // confirmed.
    if (typed.isString()) text = typed.asString();
    return true;
}

DEFINE_CLASS_ABSTRACT(ThemeObject, Object, "ThemeObject");
DEFINE_CLASS_ABSTRACT(GuiScriptObject, Object, "GuiScriptObject");

// Answers ITheme with the theme it holds and not with itself, so calls made through that pointer
// go straight to the held theme. Without a theme, or for another interface, the base class
// decides.
tresult ThemeObject::queryInterface(const UID& iid, void** out) {
    if (iid == ITheme::iid && out && theme) {
        // The pointer handed out belongs to the inner theme, so the caller's reference must be
        // counted there and not on this object.
        theme->retain();
        *out = theme.get();
        return kResultOk;
    }
    return Object::queryInterface(iid, out);
}

// Made on the first call and held by the static until exit; callers get a plain reference and have
// nothing to release.
GuiScriptObject& GuiScriptObject::instance() {
    static ObjectRef<GuiScriptObject> theObject = makeRef<GuiScriptObject>();
    return *theObject;
}

// Handles "runDialog" with a theme, a form name and optionally a controller and options. The bool
// tells whether the method is known, not whether the dialog succeeded: returnValue is 1 after
// kDialogOkay and 0 otherwise, also when no dialog could be shown.
bool GuiScriptObject::invokeMethod(Variant& returnValue, IMessage& message) {
    if (message.getID() != "runDialog") return Object::invokeMethod(returnValue, message);
    returnValue = Variant(std::int32_t{0});
    MutableCString form;
    if (message.getArgCount() < 2 || !message.getArg(1).toCString(form) || form.isEmpty()) return true;
    ObjectRef<IDialogBuilder> builder = createDialogBuilder();
    if (!builder) return true;
    IUnknown* given = message.getArg(0).asUnknown();
    // A theme given by the script replaces the application theme that createDialogBuilder has set;
    // an argument that offers no ITheme leaves that one in place.
    if (auto theme = adoptRef(given ? tz::queryInterface<ITheme>(given) : nullptr))
        builder->setTheme(theme.get());
    IUnknown* controller = message.getArgCount() > 2 ? message.getArg(2).asUnknown() : nullptr;
    const std::int32_t options =
        message.getArgCount() > 3 ? static_cast<std::int32_t>(message.getArg(3).asInt64()) : 0;
    if (builder->runForm(form.str(), controller, nullptr, options) == kDialogOkay)
        returnValue = Variant(std::int32_t{1});
    return true;
}

// Asks the installed source first and turns to the theme manager when there is no source or it
// answers null.
ITheme* getApplicationTheme() {
    if (themeSource())
        if (ITheme* theme = themeSource()()) return theme;
    IThemeManager& themes = ZorvGetThemeManager();
    ITheme* current = themes.getCurrentTheme();
    // The default theme is answered as null, so a caller gets a theme only when it differs from
    // the built-in one.
    return current != themes.getDefaultTheme() ? current : nullptr;
}

// Replaces the earlier source; an empty function removes it, and the theme manager alone then
// decides.
void setApplicationThemeSource(std::function<ITheme*()> source) { themeSource() = std::move(source); }

IUnknown* getApplicationStringTable() { return stringTableSource() ? stringTableSource()() : nullptr; }

void setApplicationStringTableSource(std::function<IUnknown*()> source) {
    stringTableSource() = std::move(source);
}

void installControllerUserControls() {
    // From here on a user control in a form is made by the form's controller, provided it offers
    // IViewProvider; with no controller or no such interface the answer is null. Only the extent
    // of the rectangle is passed on: one of 100 by 30 at any position becomes 0, 0, 100, 30.
    ZorvGetThemeManager().setUserControlFactory(
        [](const char* name, IUnknown* controller, const Rect& size, const char*) -> IView* {
            ObjectRef<IViewProvider> provider =
                controller ? adoptRef(tz::queryInterface<IViewProvider>(controller)) : nullptr;
            return provider ? provider->makeView(name, Variant(), Rect(0, 0, size.width(), size.height()))
                            : nullptr;
        });
}

// Alert boxes

ObjectRef<IAlertBox> AlertBox::create() { return createGuiObject<IAlertBox>(kAlertBoxClass); }

void AlertBox::showInformation(const String& text) {
    showAlert("Information", text, IAlertBox::kInformation);
}

void AlertBox::showWarning(const String& text) { showAlert("Warning", text, IAlertBox::kWarning); }

void AlertBox::showErrorReport(const String& text) {
    IErrorHandler& errors = ZorvGetErrorHandler();
    // The box can show one text only, so when several errors were collected their number is logged
    // before it opens.
    const std::int32_t count = errors.countErrors();
    if (count > 1)
        warn("Error report with " + std::to_string(count) +
             " errors collected, showing the last: " + text.toUTF8());
    // Held until the function ends, so the error given to the box as detail stays alive while the
    // box runs.
    ObjectRef<IUnknown> current = adoptRef(errors.getCurrentError());
    ObjectRef<IAlertBox> box = create();
    if (!box) {
        reportUnshown("Error report", text);
        return;
    }
    box->initializeWithDetail(text.getText(), current.get(), -1);
    box->runModal();
}

// View properties

String View::getName(const IView* view) { return readProperty(view, kViewName).asString(); }

String View::getTitle(const IView* view) { return readProperty(view, kViewTitle).asString(); }

void View::setTitle(IView* view, const String& title) {
    if (view) view->setProperty(kViewTitle, Variant(title));
}

void View::setText(IView* view, const String& text) {
    if (view) view->setProperty(kViewText, Variant(text));
}

// Both words are packed into a single property value, so each call replaces the two together.
void View::setStyle(IView* view, std::uint32_t first, std::uint32_t second) {
    if (view) view->setProperty(kViewStyle, Variant(packViewStyle(first, second)));
}

ITheme* View::getTheme(const IView* view) {
    // The view keeps the theme alive; the value's own reference goes with it.
    return static_cast<ITheme*>(borrowInterface(readProperty(view, kViewTheme).asUnknown(), ITheme::iid));
}

// Integers are answered as they are and floats are cut toward zero, so 7.9 reads as 7 and -7.9 as
// -7. A null view, a missing property or another type reads as 0.
std::int32_t View::getIntProperty10(const IView* view) {
    const Variant value = readProperty(view, kViewValue);
    if (value.isInt()) return value.asInt();
    if (value.isFloat()) {
        // The lower bound lies one below the smallest 32-bit integer because -2147483648.5 still
        // cuts to a valid value. The test is written as a negation since comparisons with a
        // not-a-number are false, which sends it to 0 as well.
        const double number = value.asDouble();
        // Out of range or not a number reads as 0 rather than an undefined conversion.
        if (!(number > -2147483649.0 && number < 2147483648.0)) return 0;
        return static_cast<std::int32_t>(number);
    }
    return 0;
}

void View::setIntProperty10(IView* view, std::int32_t value) {
    // A value equal to what is read back causes neither a write nor a redraw. A view without the
    // property reads as 0, so setting 0 there also ends here.
    if (!view || value == getIntProperty10(view)) return;
    view->setProperty(kViewValue, Variant(value));
    invalidateAll(view);
}

IUnknown* View::getObjectProperty15(const IView* view) {
    // The value read from the view gives up its reference when this statement ends, so the answer
    // stays valid only while the view keeps the object.
    return borrowInterface(readProperty(view, kViewObject15).asUnknown(), kViewObject15Interface);
}

void View::invalidateAll(IView* view) {
    if (!view) return;
    // Only the extent is used: a view of 100 by 30 invalidates 0, 0, 100, 30 wherever its own
    // rectangle begins.
    const Rect size = view->getSize();
    view->invalidate(Rect(0, 0, size.width(), size.height()));
}

// Chains, classes and arguments

UID getViewClassID(IUnknown* object) {
    // A null object or one without IScriptable answers a default UID.
    auto* scriptable = static_cast<IScriptable*>(borrowInterface(object, IScriptable::iid));
    return scriptable ? scriptable->getTypeInfo().getClassID() : UID();
}

// Climbs from the view through its parents and asks each view before its controller, so the
// nearest level wins and, within a level, the view. The answer is borrowed and must not be
// released by the caller.
IUnknown* findInterfaceInChain(const UID& iid, IView* view) {
    for (; view; view = view->getParent()) {
        if (IUnknown* face = borrowInterface(view, iid)) return face;
        auto* host = static_cast<IViewControllerHost*>(borrowInterface(view, IViewControllerHost::iid));
        if (IViewController* controller = host ? host->getController() : nullptr)
            if (IUnknown* face = borrowInterface(controller, iid)) return face;
    }
    return nullptr;
}

// Borrowed from the command's invoker, so it must not be used longer than the invoker lives; null
// when there is none or it has no attributes.
IAttributes* getCommandArguments(const CommandRequest& command) {
    return static_cast<IAttributes*>(borrowInterface(command.invoker, IAttributes::iid));
}

namespace {

// Null arguments count as a missing name, and the getters below then answer false and leave the
// caller's value untouched, so it can be preset with a default.
bool readArgument(const IAttributes* arguments, const char* name, Variant& value) {
    return arguments && arguments->getAttribute(value, name);
}

} // namespace

bool getBoolArgument(const IAttributes* arguments, const char* name, bool& value) {
    Variant found;
    if (!readArgument(arguments, name, found)) return false;
    // The answer only says that the argument exists. A numeric 0.5 gives true, while 0 or a value
    // that is not numeric gives false.
    value = found.isNumeric() && found.asDouble() != 0;
    return true;
}

bool getStringArgument(const IAttributes* arguments, const char* name, String& value) {
    Variant found;
    if (!readArgument(arguments, name, found)) return false;
    value = found.asString();
    return true;
}

bool getCStringArgument(const IAttributes* arguments, const char* name, MutableCString& value) {
    Variant found;
    if (!readArgument(arguments, name, found)) return false;
    value.assign(found.asString(), kEncodingASCII);
    return true;
}

CommandMenuItem::CommandMenuItem(const char* category, const char* name, const String& title) : title(title) {
    // The parameters hide the members of the same name, hence this->. A null category or name is
    // stored as empty text.
    this->category.assign(category ? category : "");
    this->name.assign(name ? name : "");
}

} // namespace tz
