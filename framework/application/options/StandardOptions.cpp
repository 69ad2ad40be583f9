/*
 * Implements option pages that follow one of two paths. The auto-save and slider pages hold
 * configuration elements, whose edits wait until the page is applied; the content folder, DPI and
 * graphics pages act as soon as their control changes, through notify or paramChanged. A chosen
 * content folder goes from the path selector to the system folder 'Cont', then to listeners and
 * last to the settings, from which restoreContentLocation brings it back on a later start. The DPI
 * and graphics pages create their platform service anew for each use and post a restart request
 * when the choice differs from the state before it.
 */
#include "framework/application/options/StandardOptions.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/messages/NamedSubject.h"
#include "foundation/objects/text/TranslatedString.h"
#include "foundation/storage/settings/XmlSettings.h"
#include "foundation/storage/url/Url.h"
#include "foundation/storage/values/Formatters.h"
#include "framework/application/parameters/IListParameter.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/application/parameters/IntParam.h"
#include "framework/application/parameters/ListParam.h"
#include "framework/application/parameters/Parameter.h"
#include "framework/application/parameters/StringParam.h"
#include "framework/application/paths/PathSelector.h"
#include "platform/gui/services/FrameworkConfiguration.h"
#include "platform/gui/views/View.h"
#include "platform/system/files/FileSystem.h"
#include "platform/system/packages/SystemFolders.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/system/threads/MainThread.h"

#include <cmath>
#include <mutex>
#include <string>

namespace tz {

DEFINE_CLASS(ContentLocationOption, UserOption, "ContentLocationOption");
DEFINE_CLASS(AutoSaveOption, UserOption, "AutoSaveOption");
DEFINE_CLASS(UserInterfaceOption, UserOption, "UserInterfaceOption");
DEFINE_CLASS(SliderModeElement, FrameworkOptionElement, "SliderModeElement");
DEFINE_CLASS(DpiAwarenessOption, UserOption, "DpiAwarenessOption");
DEFINE_CLASS(GraphicsEngineOption, UserOption, "GraphicsEngineOption");

namespace {

constexpr const char* kScope = UserOption::kTranslationScope;
TranslatedString locationsText(kScope, "Locations");
TranslatedString userDataText(kScope, "User Data");
TranslatedString standardGeneralText(kScope, "General");
TranslatedString touchText("SliderMode", "Touch");
TranslatedString jumpText("SliderMode", "Jump");
TranslatedString dpiNotice(kScope, "High DPI Mode will be changed next time you start $APPNAME.");
TranslatedString dpiOnNotice(kScope,
                             "Please note that third-party plug-ins will appear smaller if they do not "
                             "support scaling.");
TranslatedString dpiOffNotice(kScope,
                              "Please note that the user interface of $APPNAME will appear blurry on high "
                              "resolution screens.");
TranslatedString compatibilityNotice(kScope, "Use this option only for downwards compatibility with older "
                                             "third-party plug-ins.");
TranslatedString graphicsNotice(kScope, "Graphics settings will be applied next time you start $APPNAME.");
TranslatedString graphicsOffNotice(kScope,
                                   "Turning off hardware acceleration will slow down the user interface "
                                   "of $APPNAME and is not recommended for regular use.");

// Null stands for the user settings. The pointer is borrowed, so settings passed to setSettings
// must outlive their use here or be replaced by null first.
Settings* contentSettings = nullptr;

Settings& settingsForContent() { return contentSettings ? *contentSettings : XmlSettings::instance(); }

// Gives category and page on two lines, such as "Locations\nUser Data" when untranslated. The
// content folder and auto-save pages pass the same pair and so carry the same title.
String pageTitle(TranslatedString& category, TranslatedString& page) {
    String title(category.get());
    title.append(String("\n"));
    title.append(page.get());
    return title;
}

// Creates a service object whose reference passes to the returned ObjectRef. The result is empty
// when the class cannot be created or a success comes back with a null pointer, so callers test it
// before use.
template <class Face>
ObjectRef<Face> makeService(const UID& classID) {
    void* out = nullptr;
    if (ZorvGetPlugInManager().createInstance(classID, Face::iid, &out) != kResultOk || !out) return {};
    return adoptRef(static_cast<Face*>(out));
}

// Gives an empty string when the conversion fails, which the callers treat as having no folder.
std::string posixPathOf(const Url& url) {
    std::string buffer(4096, '\0');
    if (!url.toPosixPath(buffer.data(), static_cast<std::int32_t>(buffer.size()))) return {};
    // Cuts the buffer at the terminator. Without this the string would keep all 4096 characters,
    // and the empty() test in notify could never be true.
    buffer.resize(std::char_traits<char>::length(buffer.c_str()));
    return buffer;
}

/** The content folder takes only an existing local folder that can be written: a folder dropped from
    another program must not silently become the place where everything the user makes is kept. */
bool isWritableLocalFolder(const Url& folder) {
    if (!PathSelector::isExistingLocalFolder(folder)) return false;
    return !ZorvGetFileSystem().isWriteProtected(posixPathOf(folder).c_str());
}

} // namespace

// Repeated calls do nothing after the first, so more than one start-up path may call this.
void registerStandardOptionClasses() {
    TZ_ASSERT_MAIN_THREAD();
    static std::once_flag once;
    std::call_once(once, [] {
        ClassDescription::Initializer(ContentLocationOption::typeInfo).registerClass();
        ClassDescription::Initializer(AutoSaveOption::typeInfo).registerClass();
        ClassDescription::Initializer(UserInterfaceOption::typeInfo).registerClass();
        ClassDescription::Initializer(DpiAwarenessOption::typeInfo).registerClass();
        ClassDescription::Initializer(GraphicsEngineOption::typeInfo).registerClass();
    });
}

// ---- ContentLocationOption -----------------------------------------------------------------------------

ContentLocationOption::ContentLocationOption()
    : UserOption(String("ContentLocationOption"), pageTitle(locationsText, userDataText)) {
    setFormName("Zorv/ContentLocationOption");
    auto selector = makeRef<PathSelector>(String("ContentPath"));
    selector->setFolderCheck(&isWritableLocalFolder);
    std::string folder;
    Url location;
    // The page starts from the folder in force; when there is none, the selector receives an empty
    // Url.
    if (ZorvGetSystemFolder(fourCC("Cont"), folder) && !folder.empty())
        location.fromPosixPath(folder.c_str(), Url::kFolder);
    selector->setPath(location);
    // Observing starts only after setPath, so that filling in the current folder does not come
    // back through notify and get written to the settings as if the user had chosen it.
    selector->addObserver(static_cast<IObserver*>(this));
    if (addChild(selector.get())) {
        contentPath = selector.get();
        selector.detach(); // the page owns its child
    } else {
        // The page did not take the selector, so it goes away with the local reference. It must
        // not keep this page as an observer, and contentPath stays null.
        selector->removeObserver(static_cast<IObserver*>(this));
    }
}

// contentPath stays null in the copy, so its notify passes everything to UserOption and its
// destructor has no selector to leave. Copying the pointer would tie the copy to a child of
// another page.
ContentLocationOption::ContentLocationOption(const ContentLocationOption& other) : UserOption(other) {}

ContentLocationOption::~ContentLocationOption() {
    // The selector is a child that the base class still holds at this point, so the pointer is
    // valid until this body ends.
    if (contentPath) contentPath->removeObserver(static_cast<IObserver*>(this));
}

void ContentLocationOption::notify(ISubject* subject, IMessage& message) {
    if (!contentPath || !isSameObject(subject, static_cast<ISubject*>(contentPath))) {
        UserOption::notify(subject, message);
        return;
    }
    const std::string folder = posixPathOf(contentPath->getPath());
    ZorvSetSystemFolder(fourCC("Cont"), folder.empty() ? nullptr : folder.c_str());
    // Whoever keeps files below the content folder (the presets' root) follows it.
    std::string content;
    auto moved = makeRef<Url>();
    // The folder is read back instead of reusing the chosen one, because the system may have
    // refused it. Listeners are told the folder that is really in force, and nothing is sent when
    // there is none.
    if (ZorvGetSystemFolder(fourCC("Cont"), content) &&
        moved->fromPosixPath(content.c_str(), IUrl::kFolder)) {
        Variant argument;
        argument.setObject(moved.get());
        Message changed(MutableCString(kContentLocationChanged), argument);
        NamedSubject(kSystemInformationChannel).signal(changed);
    }
    Settings& settings = settingsForContent();
    // What is stored is the choice itself, not the folder read back. An empty choice is stored as
    // an empty string, which restoreContentLocation skips, so the next start keeps its preset
    // folder.
    Attributes::setString(settings.getAttributes(String(kSettingsSection)), kSettingsKey,
                          String::fromUTF8(folder));
    (void)settings.flush(); // a failed save keeps the old file; the choice stays in force for this run
}

void ContentLocationOption::setSettings(Settings* settings) { contentSettings = settings; }

// Sets the folder directly, without the signal or the save that notify performs. It has to run
// before a ContentLocationOption is built, because the constructor reads 'Cont' once to fill its
// selector.
void ContentLocationOption::restoreContentLocation() {
    String stored;
    Attributes& attributes = settingsForContent().getAttributes(String(kSettingsSection));
    if (!attributes.getString(kSettingsKey, stored) || stored.isEmpty()) return;
    const std::string folder = stored.toUTF8();
    ZorvSetSystemFolder(fourCC("Cont"), folder.c_str()); // a relative path is refused there
}

// ---- AutoSaveOption ------------------------------------------------------------------------------------

AutoSaveOption::AutoSaveOption()
    : UserOption(String("AutoSaveOption"), pageTitle(locationsText, userDataText)) {
    setFormName("Zorv/AutoSaveOption");
    addElement(new ConfigurationElement("Application.AutoSaver", "enabled", new Parameter));
    // The default is also the minimum, so an untouched page saves at the shortest interval
    // allowed, 30 seconds; the longest is one hour.
    auto* period = new IntParam;
    period->setMin(Variant(30));
    period->setMax(Variant(3600));
    period->setDefault(Variant(30));
    period->setValue(Variant(30), false);
    // The temporary reference is dropped at the end of this statement, so the parameter is relied
    // on to keep one of its own.
    period->setFormatter(ObjectRef<IFormatter>(adoptRef<IFormatter>(new DurationFormatter)).get());
    addElement(new ConfigurationElement("Application.AutoSaver", "period", period));
}

// ---- UserInterfaceOption -------------------------------------------------------------------------------

UserInterfaceOption::UserInterfaceOption()
    : UserOption(String("UserInterfaceOption"), standardGeneralText.get()) {
    setFormName("Zorv/UserInterfaceOption");
    auto* mode = new ListParam;
    // The position in the list is the stored mode: Touch is 0 and Jump is 1. Reordering the
    // entries would change the meaning of settings already saved.
    mode->addString(touchText.get(), -1);
    mode->addString(jumpText.get(), -1);
    addElement(new SliderModeElement(mode));
}

// Reads the store a second time after the base class has filled the parameter, because the
// parameter can only show what the list holds. With entries 0 and 1, a stored 2 sets unshownMode;
// a stored 1, or no stored value at all, leaves it false.
void SliderModeElement::reload() {
    FrameworkOptionElement::reload();
    IParameter* parameter = getParameter();
    Variant stored;
    unshownMode = false;
    if (parameter && getStore().getValue(stored, getSection().str(), getKey().str())) {
        const std::int64_t mode = stored.asInt64();
        unshownMode = mode < parameter->getMin().asInt() || mode > parameter->getMax().asInt();
    }
    // Taken after the base reload, so it is the entry the user sees at first. isChanged compares
    // against it while the stored mode cannot be shown.
    shownValue = parameter ? parameter->getValue().asInt() : 0;
}

// With an unshown mode, a comparison with the store would report a change before the user touched
// anything. The comparison is with the entry first shown instead: if a stored 2 appears as 1,
// picking 0 is a change, and going back to 1 is none.
bool SliderModeElement::isChanged() const {
    if (!unshownMode) return FrameworkOptionElement::isChanged();
    const IParameter* parameter = getParameter();
    return parameter && parameter->getValue().asInt() != shownValue;
}

void SliderModeElement::apply() {
    // Tests again even though UserOption::apply already did, so that a direct call cannot
    // overwrite an unshown mode either.
    if (!isChanged()) return;
    FrameworkOptionElement::apply();
    // The store now holds an entry of the list, so the base class comparison is valid again.
    unshownMode = false;
}

// ---- DpiAwarenessOption --------------------------------------------------------------------------------

DpiAwarenessOption::DpiAwarenessOption() : UserOption(String(), standardGeneralText.get()) {
    setFormName("Zorv/DpiAwarenessOption");
    IParameter* enabled = getParams().addParam("dpiAwarenessEnabled", kEnabledTag);
    getParams().addString("scaling", kScalingTag);
    ObjectRef<IDpiAwareness> service = makeService<IDpiAwareness>(kDpiAwarenessClass);
    if (enabled) enabled->setValue(Variant(service && service->isDpiAwarenessEnabled() ? 1 : 0), false);
    // No window is known yet, so the text starts at "100%" until a "dpiChanged" call brings the
    // real scale.
    setScaling(1.0f);
}

String DpiAwarenessOption::scalingText(float factor) {
    const float percent = factor * 100.0f;
    String text;
    // A factor of 1.25 gives "125%". The result of lround is unspecified for infinity and NaN, so
    // these show as "0%".
    text.appendIntValue(std::isfinite(percent) ? std::lround(percent) : 0);
    text.append(String("%"));
    return text;
}

void DpiAwarenessOption::setScaling(float factor) {
    if (IParameter* scaling = getParams().findParameterByTag(kScalingTag))
        scaling->fromString(scalingText(factor), false);
}

// The choice is stored on each change, but the notice depends on the mode this run uses. When
// running DPI-aware, switching off posts a request; switching back on is stored too, yet posts
// nothing, since it matches the running state.
bool DpiAwarenessOption::paramChanged(IParameter* parameter) {
    if (!parameter || parameter->getTag() != kEnabledTag) return false;
    ObjectRef<IDpiAwareness> service = makeService<IDpiAwareness>(kDpiAwarenessClass);
    // Without the service nothing is stored or announced, but the parameter still counts as
    // handled.
    if (!service) return true;
    const bool inForce = service->isDpiAware();
    const bool chosen = parameter->getValue().asInt() != 0;
    service->setDpiAwarenessEnabled(chosen);
    if (chosen == inForce) return true;
    String text(dpiNotice.get());
    text.append(String("\n\n"));
    if (chosen) {
        text.append(dpiOnNotice.get());
    } else {
        text.append(dpiOffNotice.get());
        text.append(String(" "));
        text.append(compatibilityNotice.get());
    }
    postRestartRequest(text);
    return true;
}

bool DpiAwarenessOption::getProperty(Variant& value, const char* name) const {
    // Reports the mode this run uses, which can differ from the check box once the user has
    // changed it.
    if (name && std::string(name) == "isDpiAware") {
        ObjectRef<IDpiAwareness> service = makeService<IDpiAwareness>(kDpiAwarenessClass);
        value = Variant(service && service->isDpiAware() ? 1 : 0);
        return true;
    }
    return UserOption::getProperty(value, name);
}

bool DpiAwarenessOption::invokeMethod(Variant& returnValue, IMessage& message) {
    if (message.getID() == "dpiChanged") {
        // The scale is reached from the argument through its view to the window; a missing step
        // leaves 1.0, so the text falls back to "100%".
        float factor = 1.0f;
        if (message.getArgCount() > 0)
            if (ObjectRef<IView> view = adoptRef(tz::queryInterface<IView>(message.getArg(0).asUnknown())))
                if (IView* window = view->getWindow()) factor = window->getContentScale();
        setScaling(factor);
        returnValue = Variant(true);
        return true;
    }
    return UserOption::invokeMethod(returnValue, message);
}

// ---- GraphicsEngineOption ------------------------------------------------------------------------------

GraphicsEngineOption::GraphicsEngineOption() : UserOption(String(), standardGeneralText.get()) {
    setFormName("Zorv/GraphicsEngineOption");
    IParameter* enabled = getParams().addParam("hwAccelerationEnabled", kEnabledTag);
    ObjectRef<IGraphicsEngine> service = makeService<IGraphicsEngine>(kGraphicsEngineClass);
    if (!enabled) return;
    const bool supported = service && service->isHardwareAccelerationSupported();
    // Three cases: without a service the box is ticked but disabled, with a service lacking
    // hardware support it is clear and disabled, and with support it shows the service's setting
    // and can be changed.
    enabled->setValue(Variant(!service || (service->isHardwareAccelerationEnabled() && supported) ? 1 : 0),
                      false);
    enabled->setEnabled(supported);
}

bool GraphicsEngineOption::paramChanged(IParameter* parameter) {
    if (!parameter || parameter->getTag() != kEnabledTag) return false;
    ObjectRef<IGraphicsEngine> service = makeService<IGraphicsEngine>(kGraphicsEngineClass);
    // Read before the new choice is stored; read afterwards, it could return the value just
    // written, and the restart request would be lost.
    const bool inForce = service ? service->isHardwareAccelerationEnabled() : true;
    const bool chosen = parameter->getValue().asInt() != 0;
    if (service) service->setHardwareAccelerationEnabled(chosen);
    if (chosen == inForce) return true;
    String text(graphicsNotice.get());
    // Only switching off brings the two warnings; switching on sends the restart sentence alone.
    if (!chosen) {
        text.append(String("\n\n"));
        text.append(graphicsOffNotice.get());
        text.append(String(" "));
        text.append(compatibilityNotice.get());
    }
    postRestartRequest(text);
    return true;
}

} // namespace tz
