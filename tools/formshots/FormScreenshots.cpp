// Pictures every form of the compiled-in themes, each with a demo controller that answers a parameter for
// every name a control binds to, at scales 1 and 2, into a folder of PNGs ("<theme>-<form>@<scale>x.png",
// a "/" in a form's name written as "-"). A form holding a control that draws nothing fails the run, and
// so does a picture that is not opaque (a window shows no transparency) and a text that does not read: each
// text a form draws needs a contrast of at least 4.5:1 (WCAG 2) against the colour it is drawn on. A form
// without a control the demo can feed (plain views its owner fills, views of a model) is listed and
// skipped. A list view of 1,000 rows, which no form shows with a model, and a slider's tooltip are
// pictured as "gallery-ListView@<scale>x.png" and "gallery-Tooltip@<scale>x.png". Colours that come from a
// document or a host (command groups, arranger sections, channel colours) are drawn light, middle and dark:
// every form is checked with each sample colour for its colour parameters, and a command bar and a song
// overview holding one of each are pictured as "gallery-CommandBar@<scale>x.png" and
// "gallery-Overview@<scale>x.png", their texts checked the same.
//
//   form_screenshots [<folder>]      (default: screenshots/forms)
//
// With ZADAVU_GUI=sdl the pictured forms then show in real windows, each with its demo controller (faders
// to drag, texts to edit), until they are all closed.
#include "app/show/ArrangementComponent.h"
#include "app/show/DAWDataModel.h"
#include "app/show/DAWSectionList.h"
#include "app/show/DAWSetListComponent.h"
#include "app/show/TimeEntry.h"
#include "app/show/overviews/DAWTimeLineOverview.h"
#include "audio/displays/meters/MeterDisplayModel.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/settings/Settings.h"
#include "framework/application/components/Component.h"
#include "framework/application/components/RootComponent.h"
#include "framework/application/parameters/IListParameter.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/controls/commandbar/CommandBarModel.h"
#include "framework/controls/commandbar/CommandBarView.h"
#include "framework/controls/itemviews/ItemView.h"
#include "framework/controls/itemviews/ItemViews.h"
#include "framework/controls/listmodels/ListViewModel.h"
#include "framework/controls/stock/Slider.h"
#include "framework/controls/stock/StockControls.h"
#include "music/views/timeline/TimeLine.h"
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

/** Colours a document or a host chooses, light, middle (two: one where a light text falls short, one where
    a dark one does) and dark. */
const Color kSampleColors[] = {Color(0xE8, 0xE4, 0xD8), Color(0x88, 0x81, 0x6C), Color(0x8A, 0x6B, 0x32),
                               Color(0x20, 0x22, 0x26)};

/** The demo controller: a component holding a parameter for every name a control of the form binds to, of
    the kind its control shows, with a value off its minimum; a name with a path ("Pages/pages") gets the
    child components on the way, one from the root of the program's tree ("/DAWNetworkManager/...") a
    component of the root, and one that reaches out of the form ("../fulltitle") its parameter in the
    demo's host. */
class DemoComponent : public Component {
public:
    explicit DemoComponent(const String& name, Color sample = kSampleColors[1])
        : Component(name), sample(sample) {}

    /** A demo controller for the form, as the child of a host that keeps it (hold the host); its colour
        parameters hold the sample colour. */
    static DemoComponent* makeHosted(const ThemeViewData& root, ObjectRef<DemoComponent>& host,
                                     Color sample = kSampleColors[1]) {
        host = makeRef<DemoComponent>(String("host"), sample);
        auto* controller = new DemoComponent(String("demo"), sample);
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
        if (slash == 0) {
            // From the root of the program's tree: the component it names is a demo of its own there.
            const std::size_t next = path.find('/', 1);
            if (next == std::string::npos) return; // the root's own parameters: none
            const String componentName = String::fromUTF8(path.substr(1, next - 1).c_str());
            Component& root = RootComponent::instance();
            Component* found = root.findChildComponent(componentName);
            auto* component = dynamic_cast<DemoComponent*>(found);
            if (found && !component) return; // the program's own
            if (!component) {
                component = new DemoComponent(componentName, sample);
                root.addChild(component); // the tree holds it
            }
            component->bind(path.substr(next + 1), controlClass);
            return;
        }
        if (slash != std::string::npos) {
            const String childName = String::fromUTF8(path.substr(0, slash).c_str());
            auto* child = static_cast<DemoComponent*>(findChildComponent(childName));
            if (!child) {
                child = new DemoComponent(childName, sample);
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
            getParams().addColor(name, 0)->setValue(Variant(std::int64_t{sample.toArgb()}), false);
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

private:
    Color sample;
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
bool isOpaque(IBitmap& bitmap) { return HeadlessBackend::countSeeThrough(bitmap) == 0; }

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

/** The sample colour as "#RRGGBB". */
std::string sampleName(Color sample) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", sample.red, sample.green, sample.blue);
    return text;
}

/** The form drawn at scale 1 with each sample colour but the first picture's in its colour parameters;
    answers how many texts do not read. */
int unreadableWithSamples(IGUI& gui, ITheme& theme, const std::string& form, const ThemeViewData& root,
                          const std::string& file) {
    int unreadable = 0;
    for (const Color sample : kSampleColors) {
        if (sample == kSampleColors[1]) continue; // the picture's own
        ObjectRef<DemoComponent> host;
        DemoComponent* controller = DemoComponent::makeHosted(root, host, sample);
        ObjectRef<IView> view = adoptRef(theme.createView(form.c_str(), controller->asUnknown()));
        if (!view) continue;
        const Rect size = view->getSize();
        ObjectRef<IView> window = adoptRef(
            gui.createWindow(Rect::fromSize(0, 0, std::max(size.width(), 1), std::max(size.height(), 1)), 1));
        window->addChild(view.get());
        gui.runPass();
        unreadable +=
            unreadableTexts(*NativeView::from(window.get()), file + " (sample " + sampleName(sample) + ")");
        gui.closeWindow(window.get());
    }
    return unreadable;
}

/** A window of the view's size holding it, drawn, pictured (scale) and its texts checked at scale 1; false
    when it drew nothing, is not opaque, has a text that does not read, or was not written. */
bool pictureChecked(IGUI& gui, HeadlessBackend& backend, IView& view, const std::filesystem::path& file,
                    int scale) {
    const Rect size = view.getSize();
    ObjectRef<IView> window =
        adoptRef(gui.createWindow(Rect::fromSize(0, 0, std::max(size.width(), 1), std::max(size.height(), 1)),
                                  static_cast<float>(scale)));
    window->addChild(&view);
    gui.runPass();
    const NativeView* native = NativeView::from(window.get());
    const WindowId id = native && native->windowState() ? native->windowState()->id : 0;
    ObjectRef<IBitmap> shown = adoptRef(backend.renderWindow(id));
    const bool readable =
        scale != 1 || unreadableTexts(*NativeView::from(window.get()), file.filename().string()) == 0;
    const bool drawn = shown && drewSomething(*shown);
    const bool opaque = shown && isOpaque(*shown);
    if (!drawn || !opaque)
        std::fprintf(stderr, "%s: %s\n", file.filename().string().c_str(),
                     !drawn ? "drew nothing" : "not opaque (its back is not painted)");
    const bool written = drawn && opaque && readable && ZorvWritePngFile(shown.get(), file.string().c_str());
    gui.closeWindow(window.get());
    return written;
}

/** A command bar of the program's kind, one page whose buttons have the sample colours (the colours a user
    or a host gives command groups). */
bool pictureCommandBar(IGUI& gui, HeadlessBackend& backend, const std::filesystem::path& file, int scale) {
    auto model = makeRef<CommandBarModel>();
    CommandBarItem* group = model->createItem("Group", String("Transport"), nullptr, -1);
    const char* const titles[] = {"Light", "Middle", "Warm", "Dark"};
    for (std::size_t n = 0; n < std::size(kSampleColors); ++n) {
        CommandBarItem* button = model->createItem("Button", String(titles[n]), group, -1);
        button->setProperty("color", Variant(std::int64_t{kSampleColors[n].toArgb()}));
    }
    void* made = nullptr;
    if (ZorvGetPlugInManager().createInstance(CommandBarView::kClassID, IView::iid, &made) != kResultOk ||
        !made)
        return false;
    ObjectRef<IView> view = adoptRef(static_cast<IView*>(made));
    CommandBarView* bar = CommandBarView::fromView(view.get());
    if (!bar) return false;
    bar->setModel(model);
    view->setSize(Rect(0, 0, CommandBarView::pageWidth(), bar->pageHeight(2)), 0);
    return pictureChecked(gui, backend, *view, file, scale);
}

/** The song overview strip of the show page in its theme style, one arranger section in each sample colour
    (the colours the host gives sections). */
bool pictureOverview(IGUI& gui, HeadlessBackend& backend, const std::filesystem::path& file, int scale) {
    Settings settings{String("formshots")};
    const ObjectRef<ArrangementComponent> arrangement = makeRef<ArrangementComponent>(nullptr, &settings);
    arrangement->getTimeLine().setZoom(1.0);
    TimeEntryList sections;
    sections.kind = TimeListKind::kArrangerSections;
    const char* const names[] = {"Intro", "Verse", "Chorus", "Outro"};
    for (std::size_t n = 0; n < std::size(kSampleColors); ++n) {
        TimeEntry entry;
        entry.kind = TimeListKind::kArrangerSections;
        entry.start = 90.0 * static_cast<double>(n);
        entry.end = entry.start + 90.0;
        const Color c = kSampleColors[n];
        entry.color = c.red | (c.green << 8) | (c.blue << 16) | 0xFF000000u;
        entry.setName(names[n]);
        sections.add(entry);
    }
    arrangement->getDataModel().arrangerSections.replaceWith(sections);
    arrangement->getDataModel().songEnd = 90.0 * static_cast<double>(std::size(kSampleColors));
    auto* overview = new DAWTimeLineOverview(arrangement.get(), Rect(0, 0, 360, 56));
    const ObjectRef<IView> view = adoptRef(overview->getView());
    overview->updateLayout();
    if (ITheme* theme = ZorvGetThemeManager().getTheme("default"))
        if (IVisualStyle* style = theme->getStyle("Show.Overview")) {
            style->retain(); // the value's reference
            Variant value;
            value.adoptObject(reinterpret_cast<IScriptable*>(static_cast<IUnknown*>(style)));
            view->setProperty(kViewVisualStyle, value);
        }
    return pictureChecked(gui, backend, *view, file, scale);
}

/** The section pads of the show page in their theme style, one section in each sample colour and one
    without a colour of its own; one framed as playing, one as next. */
bool pictureSectionPads(IGUI& gui, HeadlessBackend& backend, const std::filesystem::path& file, int scale) {
    DAWDataModel model;
    TimeEntryList sections;
    sections.kind = TimeListKind::kSections;
    const char* const names[] = {"Intro", "Verse", "Chorus", "Bridge", "Outro"};
    for (std::size_t n = 0; n < std::size(names); ++n) {
        TimeEntry entry;
        entry.kind = TimeListKind::kSections;
        entry.start = 10.0 * static_cast<double>(n);
        entry.end = entry.start + 10.0;
        if (n < std::size(kSampleColors)) entry.color = kSampleColors[n].toWord();
        entry.setName(names[n]);
        sections.add(entry);
    }
    model.sections.replaceWith(sections);
    TimeEntry whole;
    whole.end = 10.0 * static_cast<double>(std::size(names));
    const auto item = makeRef<DAWSetListItemComponent>(whole);
    const auto list = makeRef<DAWSectionList>();
    list->rebuild(&model, item.get());
    // The second one playing, the third next.
    list->updateCurrentSection(1);
    if (DAWSection* next = list->getSection(2)) next->setState(DAWSection::kIsNextTag, true);
    const ObjectRef<IView> view = adoptRef(list->makeView("SectionPads", Variant(), Rect(0, 0, 600, 44)));
    if (!view) return false;
    if (ITheme* theme = ZorvGetThemeManager().getTheme("default"))
        if (IVisualStyle* style = theme->getStyle("Show.SectionPads")) {
            style->retain(); // the value's reference
            Variant value;
            value.adoptObject(reinterpret_cast<IScriptable*>(static_cast<IUnknown*>(style)));
            view->setProperty(kViewVisualStyle, value);
        }
    return pictureChecked(gui, backend, *view, file, scale);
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
                    scale != 1 || (unreadableTexts(*NativeView::from(window.get()), file) +
                                   unreadableWithSamples(gui, *theme, form, root, file)) == 0;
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
             {std::pair{"ListView", &pictureListView}, std::pair{"Tooltip", &pictureTooltip},
              std::pair{"CommandBar", &pictureCommandBar}, std::pair{"Overview", &pictureOverview},
              std::pair{"SectionPads", &pictureSectionPads}}) {
            const std::string file = fileNameOf("gallery", name, scale);
            if (picture(gui, *backend, folder / file, scale)) {
                ++pictures;
            } else {
                std::fprintf(stderr,
                             "%s: drew nothing, not opaque, a text that does not read, or not written\n",
                             file.c_str());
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
