// Pictures every form of the compiled-in themes, each with a demo controller that answers a parameter for
// every name a control binds to, at scales 1 and 2, into a folder of PNGs ("<theme>-<form>@<scale>x.png",
// a "/" in a form's name written as "-"). A form holding a control that draws nothing fails the run, and
// so does a picture that is not opaque (a window shows no transparency) and a text that does not read: each
// text a form draws needs a contrast of at least 4.5:1 (WCAG 2) against the colour it is drawn on. A form
// without a control the demo can feed (plain views its owner fills, views of a model) is listed and
// skipped. A list view of 1,000 rows, which no form shows with a model, and a slider's tooltip are
// pictured as "gallery-ListView@<scale>x.png" and "gallery-Tooltip@<scale>x.png".
//
//   form_screenshots [<folder>]      (default: screenshots/forms)
//
// With ZADAVU_GUI=sdl the pictured forms then show in real windows, each with its demo controller (faders
// to drag, texts to edit), until they are all closed.
#include "audio/displays/meters/MeterDisplayModel.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "framework/application/components/Component.h"
#include "framework/application/parameters/IListParameter.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/controls/commandbar/CommandBarModel.h"
#include "framework/controls/itemviews/ItemView.h"
#include "framework/controls/itemviews/ItemViews.h"
#include "framework/controls/listmodels/ListViewModel.h"
#include "framework/controls/stock/Slider.h"
#include "framework/controls/stock/StockControls.h"
#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/graphics/ColorContrast.h"
#include "platform/gui/themes/ThemeDocument.h"
#include "platform/gui/themes/ThemeManager.h"
#include "platform/gui/views/ColumnList.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/NativeView.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/Tooltip.h"
#include "platform/gui/views/View.h"
#include "platform/system/core/Resources.h"
#include "platform/system/core/SystemTicks.h"
#include "platform/system/files/FileSystem.h"
#include "platform/system/plugins/PlugInManager.h"
#include "tools/formshots/TextContrast.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tz {
namespace {

/** The demo controller: a component holding a parameter for every name a control of the form binds to, of
    the kind its control shows, with a value off its minimum; a name with a path ("Pages/pages") gets the
    child components on the way, and one that reaches out of the form ("../fulltitle") its parameter in the
    demo's host. */
class DemoComponent : public Component {
public:
    using Component::Component;

    /** A demo controller for the form, as the child of a host that keeps it (hold the host). */
    static DemoComponent* makeHosted(const ThemeViewData& root, ObjectRef<DemoComponent>& host) {
        host = makeRef<DemoComponent>(String("host"));
        auto* controller = new DemoComponent(String("demo"));
        host->addChild(controller); // the host holds it
        controller->bindAll(root);
        return controller;
    }

    void bind(const std::string& path, const std::string& controlClass) {
        if (path.rfind("../", 0) == 0) {
            if (auto* parent = static_cast<DemoComponent*>(lookupComponent(String(".."))))
                parent->bind(path.substr(3), controlClass);
            return;
        }
        const std::size_t slash = path.find('/');
        if (slash == 0) return; // from the root of the program's tree: nothing of the demo
        if (slash != std::string::npos) {
            const String childName = String::fromUTF8(path.substr(0, slash).c_str());
            auto* child = static_cast<DemoComponent*>(findChildComponent(childName));
            if (!child) {
                child = new DemoComponent(childName);
                addChild(child); // the tree holds it
            }
            child->bind(path.substr(slash + 1), controlClass);
            return;
        }
        const MutableCString name(path.c_str());
        if (path.empty() || getParams().findParameter(name.str())) return;
        if (controlClass == "ListButtons" || controlClass == "SelectBox" || controlClass == "ToolButton") {
            IParameter* list = getParams().addList(name, 0);
            if (auto* entries = tz::queryInterface<IListParameter>(list)) {
                for (const char* entry : {"One", "Two", "Three"})
                    entries->addString(String(entry), -1);
                entries->release();
            }
            list->setValue(Variant(1), false);
        } else if (controlClass == "TextBox" || controlClass == "TextEditor" || controlClass == "TextView" ||
                   controlClass == "Label") {
            getParams().addString(name, 0)->fromString(String("Text"), false);
        } else if (controlClass == "ColorBox") {
            getParams().addColor(name, 0)->setValue(Variant(std::int64_t{0xFF4A90D9}), false);
        } else if (controlClass == "Toggle" || controlClass == "Button") {
            getParams().addInteger(0, 1, name, 0)->setValue(Variant(1), false);
        } else {
            getParams().addFloat(0, 1, name, 0)->setValue(Variant(0.6), false);
        }
    }

    void bindAll(const ThemeViewData& view) {
        if (!view.name.empty() && view.className != "View" && view.className != "ScrollView")
            bind(view.name, view.className);
        for (const ThemeViewData& child : view.children)
            bindAll(child);
    }
};

/** Controls that show a model their owner hands them, not a parameter: with the demo controller they are
    empty, so a form of these alone is not pictured. */
bool showsOwnersModel(const std::string& className) {
    return className == "CommandBarView" || className == "ListView" || className == "TreeView";
}

/** Whether the view or one inside it is a control the demo controller feeds: a form without one (plain
    views that its owner fills, views of a model, or views shown only under a condition the demo does not
    set) draws nothing here. */
bool holdsControl(const ThemeViewData& view, const IThemeManager& manager) {
    if (!view.condition.empty()) return false;
    const std::string& name = view.className;
    const bool builtIn = name == "View" || name == "ScrollView" || name == "UserControl";
    if (!builtIn && !showsOwnersModel(name) && manager.isControlClass(name.c_str())) return true;
    for (const ThemeViewData& child : view.children)
        if (holdsControl(child, manager)) return true;
    return false;
}

struct FormEntry {
    std::string name;
    bool drawn; // holds a control, so it must draw something
    ThemeViewData root;
};

/** A theme document of the resources: a folder's "theme.xml" is the theme of the folder's name, another
    document of the folder one of its own ("<folder>-<document>"). */
struct ThemeDocumentEntry {
    std::string name;
    std::string location;
    bool folderTheme;
};

std::vector<ThemeDocumentEntry> themeDocuments() {
    std::vector<ThemeDocumentEntry> documents;
    for (const std::string& folder : ZorvListResourceFolder("themes")) {
        for (const std::string& file : ZorvListResourceFolder("themes/" + folder)) {
            if (file.size() <= 4 || file.compare(file.size() - 4, 4, ".xml") != 0) continue;
            const std::string stem = file.substr(0, file.size() - 4);
            const bool folderTheme = stem == "theme";
            documents.push_back({folderTheme ? folder : folder + "-" + stem,
                                 "resource:///themes/" + folder + "/" + file, folderTheme});
        }
    }
    return documents;
}

std::vector<FormEntry> formsOf(const std::string& location, const IThemeManager& manager,
                               std::string& error) {
    ObjectRef<IStream> stream =
        adoptRef(ZorvGetFileSystem().openStream(location.c_str(), IFileSystem::kModeRead));
    ThemeData data;
    std::vector<std::string> warnings;
    if (!stream || !readThemeDocument(*stream, data, error, warnings)) {
        if (error.empty()) error = "cannot open " + location;
        return {};
    }
    std::vector<FormEntry> forms;
    for (const auto& [name, root] : data.forms)
        forms.push_back({name, holdsControl(root, manager), root});
    return forms;
}

/** Whether any pixel differs from the first: a form that drew nothing is one colour, or transparent. */
bool drewSomething(IBitmap& bitmap) {
    BitmapPixels pixels;
    if (!ZorvGetBitmapPixels(&bitmap, pixels) || pixels.width <= 0 || pixels.height <= 0) return false;
    std::uint32_t first = 0;
    std::memcpy(&first, pixels.data, sizeof first);
    for (std::int32_t y = 0; y < pixels.height; ++y) {
        const unsigned char* row = pixels.data + static_cast<std::ptrdiff_t>(y) * pixels.stride;
        for (std::int32_t x = 0; x < pixels.width; ++x) {
            std::uint32_t pixel = 0;
            std::memcpy(&pixel, row + 4 * x, sizeof pixel);
            if (pixel != first) return true;
        }
    }
    return false;
}

/** Whether every pixel is opaque: a window shows no transparency, so a picture of it has none. */
bool isOpaque(IBitmap& bitmap) {
    for (std::int32_t y = 0; y < bitmap.getPixelHeight(); ++y)
        for (std::int32_t x = 0; x < bitmap.getPixelWidth(); ++x)
            if (bitmap.getPixel(x, y).alpha != 255) return false;
    return true;
}

/** Prints each text of the window that does not read on what it is drawn on; answers how many. */
int unreadableTexts(NativeView& window, const std::string& file) {
    int unreadable = 0;
    for (const DrawnText& text : findDrawnTexts(window)) {
        if (text.contrast >= kMinimumTextContrast) continue;
        std::fprintf(
            stderr, "%s: \"%s\" at %d,%d is #%02X%02X%02X on #%02X%02X%02X, contrast %.2f:1 (below %.1f:1)\n",
            file.c_str(), text.text.c_str(), text.box.left, text.box.top, text.color.red, text.color.green,
            text.color.blue, text.back.red, text.back.green, text.back.blue, text.contrast,
            kMinimumTextContrast);
        ++unreadable;
    }
    return unreadable;
}

std::string fileNameOf(const std::string& theme, std::string form, int scale) {
    for (char& c : form)
        if (c == '/' || c == '\\') c = '-';
    return theme + "-" + form + "@" + std::to_string(scale) + "x.png";
}

/** A list view of 1,000 rows in four columns (icon, title, check, size), a page down, one row selected and
    a disabled one in sight: the item views no form shows. False when it drew nothing or was not written. */
bool pictureListView(IGUI& gui, HeadlessBackend& backend, const std::filesystem::path& file, int scale) {
    auto model = makeRef<ListViewModel>();
    IColumnList* columns = model->getColumns(true);
    if (!columns) return false;
    columns->addColumn("icon", "", 24, 16);
    columns->addColumn("title", "Title", 150, 40);
    columns->addColumn("check", "On", 40, 20);
    columns->addColumn("size", "Size", 86, 30);
    for (int row = 0; row < 1000; ++row) {
        auto item = makeRef<ListViewItem>(String::fromUTF8(("Track " + std::to_string(row + 1)).c_str()));
        item->setChecked(row % 3 == 0);
        item->setEnabled(row != 16);
        item->setDetail("size", Variant(std::int64_t{row} * 37 % 1000));
        model->addItem(item.get());
    }
    void* out = nullptr;
    if (ZorvGetPlugInManager().createInstance(ListView::kClassID, IView::iid, &out) != kResultOk || !out)
        return false;
    ObjectRef<IView> view = adoptRef(static_cast<IView*>(out));
    view->setSize(Rect(0, 0, 300, 240), 0);
    // The theme draws the check boxes (an application gives its views its theme when it sets them up).
    if (ITheme* theme = ZorvGetThemeManager().getDefaultTheme()) {
        VariantData value;
        value.type = VariantData::kObject;
        value.object = reinterpret_cast<IScriptable*>(static_cast<IUnknown*>(theme));
        view->setProperty(kViewTheme, value);
    }
    auto host = adoptRef(tz::queryInterface<IViewControllerHost>(view.get()));
    auto* list = host ? unknown_cast<ItemView>(host->getController()) : nullptr;
    if (!list) return false;
    list->setModel(model.get());
    ObjectRef<IView> window =
        adoptRef(gui.createWindow(Rect::fromSize(0, 0, 300, 240), static_cast<float>(scale)));
    window->addChild(view.get());
    list->setScrollOffset(240); // a page down
    list->selectItem(ItemIndex::row(18), true);
    gui.runPass();
    const NativeView* native = NativeView::from(window.get());
    const WindowId id = native && native->windowState() ? native->windowState()->id : 0;
    ObjectRef<IBitmap> shown = adoptRef(backend.renderWindow(id));
    const bool written = shown && drewSomething(*shown) && isOpaque(*shown) &&
                         ZorvWritePngFile(shown.get(), file.string().c_str());
    gui.closeWindow(window.get());
    list->setModel(nullptr);
    return written;
}

/** A slider's tooltip, shown once the pointer has rested on it (on a clock of its own, moved by hand). */
bool pictureTooltip(IGUI& gui, HeadlessBackend& backend, const std::filesystem::path& file, int scale) {
    std::int64_t now = 1'000'000;
    ZorvSetTickSource([&now] { return now; });
    void* out = nullptr;
    bool written = false;
    if (ZorvGetPlugInManager().createInstance(Slider::kClassID, IView::iid, &out) == kResultOk && out) {
        ObjectRef<IView> slider = adoptRef(static_cast<IView*>(out));
        slider->setSize(Rect(30, 20, 54, 120), 0);
        VariantData on;
        on.type = VariantData::kInt;
        on.intValue = 1;
        slider->setProperty(kViewTooltipSwitch, on);
        ObjectRef<IString> text = adoptRef(ZorvCreateString());
        text->appendCharacters(u"Volume  -6.0 dB", -1);
        VariantData tip;
        tip.type = VariantData::kString;
        tip.string = text.get();
        slider->setProperty(kViewText, tip);
        ObjectRef<IView> window =
            adoptRef(gui.createWindow(Rect::fromSize(0, 0, 200, 140), static_cast<float>(scale)));
        window->addChild(slider.get());
        gui.runPass();
        const NativeView* native = NativeView::from(window.get());
        const WindowId id = native && native->windowState() ? native->windowState()->id : 0;
        BackendEvent move;
        move.kind = BackendEvent::kMouse;
        move.window = id;
        move.mouse = MouseEvent::make(MouseEvent::kMove, Point(42, 60), 0);
        backend.inject(std::move(move));
        gui.runPass();
        now += TooltipTiming::kHoverDelay;
        gui.runPass();
        ObjectRef<IBitmap> shown = adoptRef(backend.renderWindow(id));
        written = shown && drewSomething(*shown) && isOpaque(*shown) &&
                  ZorvWritePngFile(shown.get(), file.string().c_str());
        gui.closeWindow(window.get());
    }
    ZorvSetTickSource({});
    return written;
}

/** A form pictured, to be shown again in a window of its own. */
struct ShownForm {
    ObjectRef<ITheme> theme;
    std::string form;
    ThemeViewData root;
};

/** Shows the forms in real windows (the back end of the usual rule: ZADAVU_GUI=sdl makes SDL's or ends
    the program), cascaded on the screen, and runs until every window is closed. */
void showInWindows(IGUI& gui, const std::vector<ShownForm>& forms) {
    gui.setBackend(nullptr);
    std::vector<ObjectRef<DemoComponent>> controllers;
    std::vector<ObjectRef<IView>> windows;
    std::int32_t offset = 0;
    for (const ShownForm& shown : forms) {
        ObjectRef<DemoComponent> host;
        DemoComponent* controller = DemoComponent::makeHosted(shown.root, host);
        ObjectRef<IView> view =
            adoptRef(shown.theme->createView(shown.form.c_str(), controller->asUnknown()));
        if (!view) continue;
        const Rect size = view->getSize();
        ObjectRef<IView> window = adoptRef(gui.createWindow(
            Rect::fromSize(20 + offset, 20 + offset, std::max(size.width(), 1), std::max(size.height(), 1)),
            1));
        if (!window) continue;
        window->addChild(view.get());
        offset = (offset + 32) % 320;
        controllers.push_back(host); // holds the controller
        windows.push_back(window);
    }
    std::printf("%zu forms in windows (%s): close them all to end\n", windows.size(),
                gui.getBackend().getName());
    std::fflush(stdout);
    if (!windows.empty()) gui.run();
    for (const ObjectRef<IView>& window : windows)
        gui.closeWindow(window.get());
}

int run(int argc, char** argv) {
    const std::filesystem::path folder = argc > 1 ? argv[1] : "screenshots/forms";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "cannot make %s: %s\n", folder.string().c_str(), error.message().c_str());
        return 1;
    }

    auto backend = std::make_shared<HeadlessBackend>();
    IGUI& gui = ZorvGetGUI();
    gui.setBackend(backend);
    gui.startup(nullptr);
    registerStockControls();
    registerItemViews();
    registerMeterClasses();
    registerCommandBarClasses();

    IThemeManager& manager = ZorvGetThemeManager();
    int pictures = 0;
    int failures = 0;
    const char* guiVariable = std::getenv("ZADAVU_GUI");
    const bool showing = guiVariable && std::strcmp(guiVariable, "sdl") == 0;
    std::vector<ShownForm> shownForms;
    for (const ThemeDocumentEntry& document : themeDocuments()) {
        const std::string& themeName = document.name;
        std::string problem;
        const std::vector<FormEntry> forms = formsOf(document.location, manager, problem);
        if (!problem.empty()) {
            std::fprintf(stderr, "theme %s: %s\n", themeName.c_str(), problem.c_str());
            ++failures;
            continue;
        }
        ObjectRef<ITheme> loaded;
        ITheme* theme = document.folderTheme ? manager.getTheme(themeName.c_str()) : nullptr;
        if (!theme) {
            loaded = adoptRef(manager.loadTheme(document.location.c_str(), themeName.c_str(), nullptr));
            theme = loaded.get();
        }
        if (!theme) {
            std::fprintf(stderr, "theme %s: not loaded\n", themeName.c_str());
            ++failures;
            continue;
        }
        for (const auto& [form, drawn, root] : forms) {
            if (!drawn) {
                std::printf("%s/%s: nothing the demo feeds, not pictured\n", themeName.c_str(), form.c_str());
                continue;
            }
            for (int scale : {1, 2}) {
                ObjectRef<DemoComponent> host;
                DemoComponent* controller = DemoComponent::makeHosted(root, host);
                ObjectRef<IView> view = adoptRef(theme->createView(form.c_str(), controller->asUnknown()));
                if (!view) {
                    std::fprintf(stderr, "%s/%s: not made\n", themeName.c_str(), form.c_str());
                    ++failures;
                    break;
                }
                const Rect size = view->getSize();
                ObjectRef<IView> window = adoptRef(gui.createWindow(
                    Rect::fromSize(0, 0, std::max(size.width(), 1), std::max(size.height(), 1)),
                    static_cast<float>(scale)));
                window->addChild(view.get());
                gui.runPass();
                const NativeView* native = NativeView::from(window.get());
                const WindowId id = native && native->windowState() ? native->windowState()->id : 0;
                ObjectRef<IBitmap> shown = adoptRef(backend->renderWindow(id));
                const std::string file = fileNameOf(themeName, form, scale);
                if (!shown || !drewSomething(*shown)) {
                    std::fprintf(stderr, "%s: drew nothing\n", file.c_str());
                    ++failures;
                    gui.closeWindow(window.get());
                    continue;
                }
                // Both are said: a picture that is not opaque may hide texts that do not read.
                const bool opaque = isOpaque(*shown);
                if (!opaque)
                    std::fprintf(stderr, "%s: not opaque (the window's back is not painted)\n", file.c_str());
                const bool readable =
                    scale != 1 || unreadableTexts(*NativeView::from(window.get()), file) == 0;
                if (!opaque || !readable) {
                    ++failures;
                } else if (!ZorvWritePngFile(shown.get(), (folder / file).string().c_str())) {
                    std::fprintf(stderr, "%s: not written\n", file.c_str());
                    ++failures;
                } else {
                    ++pictures;
                    if (showing && scale == 1) shownForms.push_back({ObjectRef<ITheme>(theme), form, root});
                }
                gui.closeWindow(window.get());
            }
        }
    }

    for (int scale : {1, 2}) {
        for (const auto& [name, picture] :
             {std::pair{"ListView", &pictureListView}, std::pair{"Tooltip", &pictureTooltip}}) {
            const std::string file = fileNameOf("gallery", name, scale);
            if (picture(gui, *backend, folder / file, scale)) {
                ++pictures;
            } else {
                std::fprintf(stderr, "%s: drew nothing, not opaque or not written\n", file.c_str());
                ++failures;
            }
        }
    }

    if (showing) showInWindows(gui, shownForms);
    shownForms.clear();

    unregisterItemViews();
    unregisterStockControls();
    gui.terminate();
    std::printf("%d form pictures in %s\n", pictures, std::filesystem::absolute(folder).string().c_str());
    if (pictures == 0) std::fprintf(stderr, "no form was pictured\n");
    return failures == 0 && pictures > 0 ? 0 : 1;
}

} // namespace
} // namespace tz

int main(int argc, char** argv) { return tz::run(argc, argv); }
