/*
 * Registers the stock controls and their helper objects at start-up, and connects the controls of
 * a form to parameters by name. registerStockControls installs a hook in the theme manager; for a
 * view with a parameter control the hook calls bindFormControl, which reads the view's name, has
 * findFormParameter look it up from the form's controller and hands the result to the control. A
 * name that leads nowhere costs a warning and leaves the control unbound. unregisterStockControls
 * takes the registrations and hooks down again.
 */
#include "framework/controls/stock/StockControls.h"

#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/String.h"
#include "framework/application/components/Component.h"
#include "framework/application/components/ComponentInterfaces.h"
#include "framework/application/components/RootComponent.h"
#include "framework/application/gui/UserControl.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/controls/stock/AlertDescription.h"
#include "framework/controls/stock/AlertLayer.h"
#include "framework/controls/stock/Buttons.h"
#include "framework/controls/stock/DialogLayer.h"
#include "framework/controls/stock/Displays.h"
#include "framework/controls/stock/FolderSelector.h"
#include "framework/controls/stock/FormConditions.h"
#include "framework/controls/stock/ImageCollection.h"
#include "framework/controls/stock/MenuLayer.h"
#include "framework/controls/stock/ProgressIndicator.h"
#include "framework/controls/stock/ScrollBar.h"
#include "framework/controls/stock/SelectBox.h"
#include "framework/controls/stock/Slider.h"
#include "framework/controls/stock/StockControl.h"
#include "framework/controls/stock/TextControls.h"
#include "framework/controls/stock/ValueBox.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/themes/ThemeManager.h"
#include "platform/gui/views/View.h"
#include "platform/system/core/DebugOutput.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/system/threads/MainThread.h"

#include <cstring>
#include <mutex>
#include <string>

namespace tz {

namespace {

/** Names longer than this are no path a form writes. */
constexpr std::size_t kMaxPathLength = 1024;

// The table is handed out as a bare pointer without a count, so the empty entry has to stay last;
// new classes go before it.
const StockControlClass kClasses[] = {
    controlClassOf<Slider>(),      controlClassOf<ToggleButton>(), controlClassOf<MomentaryButton>(),
    controlClassOf<ListButtons>(), controlClassOf<ToolButton>(),   controlClassOf<ValueBox>(),
    controlClassOf<ColorSwatch>(), controlClassOf<ImageView>(),    controlClassOf<ScrollBar>(),
    controlClassOf<Label>(),       controlClassOf<TextEditor>(),   controlClassOf<TextBox>(),
    controlClassOf<TextView>(),    controlClassOf<SelectBox>(),    {UID(), nullptr, nullptr},
};

// A property the view does not have reads as an empty text, which bindFormControl takes as a
// control without a name.
std::string textProperty(IView& view, std::int32_t property) {
    Variant value;
    if (!view.getProperty(value, property)) return {};
    return value.asString().toUTF8();
}

} // namespace

const StockControlClass* getStockControlClasses() { return kClasses; }

void registerStockControls() {
    TZ_ASSERT_MAIN_THREAD();
    // The class identifier is set on the type once per process. unregisterStockControls does not
    // undo it, so registering a second time must not repeat it, while everything below runs again.
    static std::once_flag once;
    // The text editor tells item views by its class that it can continue the press that opened it.
    std::call_once(once, [] {
        ClassDescription::Initializer(TextEditor::typeInfo).classID(TextEditor::kInlineClassID).done();
    });
    registerControlClasses(kClasses);
    // Objects of the GUI library made by class identifier that are no views.
    ZorvGetPlugInManager().registerFactory(ProgressIndicator::kClassID, [] {
        // The cast goes by way of a named interface, which settles which IUnknown base is handed
        // out should the class have more than one.
        return static_cast<IUnknown*>(static_cast<IProgressIndicator*>(new ProgressIndicator));
    });
    ZorvGetPlugInManager().registerFactory(AlertDescription::kClassID, [] {
        return static_cast<IUnknown*>(static_cast<IAlertDescription*>(new AlertDescription));
    });
    ZorvGetPlugInManager().registerFactory(ImageCollection::kClassID, [] {
        return static_cast<IUnknown*>(static_cast<IImageCollection*>(new ImageCollection));
    });
    registerFolderSelector();
    installAlertLayers();
    installMenuLayers();
    installDialogLayers();
    // Views whose controller is no parameter control are passed over here, so they cause neither a
    // lookup nor a warning.
    ZorvGetThemeManager().setFormControlHook([](IView& view, IUnknown* controller) {
        if (getParameterControl(&view)) bindFormControl(view, controller);
    });
    installFormConditions();
}

// Undoes registerStockControls step by step in reverse order, the form conditions first and the
// control classes last. A registration added there needs its counterpart at the mirrored place
// here.
void unregisterStockControls() {
    TZ_ASSERT_MAIN_THREAD();
    uninstallFormConditions();
    ZorvGetThemeManager().setFormControlHook({});
    uninstallDialogLayers();
    uninstallMenuLayers();
    uninstallAlertLayers();
    unregisterFolderSelector();
    ZorvGetPlugInManager().unregisterFactory(ImageCollection::kClassID);
    ZorvGetPlugInManager().unregisterFactory(AlertDescription::kClassID);
    ZorvGetPlugInManager().unregisterFactory(ProgressIndicator::kClassID);
    unregisterControlClasses(kClasses);
}

IParameter* findFormParameter(IUnknown* controller, const char* path) {
    if (!path || !*path) return nullptr;
    // Reads at most 1025 characters, enough to tell that a path is too long without running
    // through all of it. A path of exactly 1024 characters is still accepted.
    const std::string text(path, strnlen(path, kMaxPathLength + 1));
    if (text.size() > kMaxPathLength) return nullptr;
    // The last slash parts the component path from the parameter's name: "mixer/eq/gain" gives the
    // name "gain" and, from the controller, the components "mixer/eq". A path ending in a slash
    // has no name and finds nothing.
    const std::size_t slash = text.rfind('/');
    const std::string name = slash == std::string::npos ? text : text.substr(slash + 1);
    if (name.empty()) return nullptr;
    // A name without a slash is asked of the controller directly, which then need not be a
    // Component; it only has to offer IParamSource. A relative path does need a Component to start
    // from.
    IUnknown* source = controller;
    if (slash != std::string::npos) {
        Component* start = text[0] == '/' ? &RootComponent::instance() : Component::cast(controller);
        if (!start) return nullptr;
        const std::string components = text.substr(text[0] == '/' ? 1 : 0, slash - (text[0] == '/' ? 1 : 0));
        Component* found =
            components.empty() ? start : start->lookupComponent(String::fromUTF8(components.c_str()));
        if (!found) return nullptr;
        source = found->asUnknown();
    }
    if (!source) return nullptr;
    ObjectRef<IParamSource> params = adoptRef(tz::queryInterface<IParamSource>(source));
    return params ? params->findParameter(name.c_str()) : nullptr;
}

void warnOfForm(const std::string& text) {
    ZorvDebugPrintCString(("Controls warning: " + text + "\n").c_str());
}

// A control without a name is left as it is and no warning is given, since not every control of a
// form has to stand for a parameter.
bool bindFormControl(IView& view, IUnknown* controller) {
    IParameterControl* control = getParameterControl(&view);
    if (!control) return false;
    const std::string name = textProperty(view, kViewName);
    if (name.empty()) return false;
    IParameter* parameter = findFormParameter(controller, name.c_str());
    if (!parameter) {
        warnOfForm("no parameter \"" + name + "\" for a control of the form: drawn disabled");
        // Unbinds explicitly, so a control that was bound earlier does not go on showing and
        // editing its old parameter under a name that now finds nothing.
        control->setParameter(nullptr);
        return false;
    }
    // No unbinding is needed on this path: a control that refuses a parameter has already let go
    // of the one before.
    if (!control->setParameter(parameter)) {
        warnOfForm("the parameter \"" + name + "\" is not one its control can show: drawn disabled");
        return false;
    }
    return true;
}

} // namespace tz
