#include "app/shell/app/SelfTest.h"

#include "app/mixer/ChannelIconSelector.h"
#include "app/mixer/DAWMixer.h"
#include "app/shell/app/CorvaneApp.h"
#include "app/shell/app/MainModule.h"
#include "app/shell/commandbar/CommandBarEditors.h"
#include "app/shell/commandbar/CommandComponent.h"
#include "app/shell/demo/DAWDemoComponent.h"
#include "app/shell/host/DAWClientComponent.h"
#include "app/shell/hostlist/DAWNetworkManager.h"
#include "app/show/ArrangementComponent.h"
#include "app/show/ShowLyricsPage.h"
#include "app/show/screens/ShowComponent.h"
#include "framework/application/app/Application.h"
#include "framework/application/components/Component.h"
#include "framework/application/gui/GuiServices.h"
#include "framework/application/parameters/IParamFaces.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/controls/colorpicker/ColorPicker.h"
#include "framework/controls/commandbar/CommandBarModel.h"
#include "framework/controls/commandbar/CommandBarView.h"
#include "framework/controls/commandbar/CommandSelector.h"
#include "music/model/events/LyricsEvent.h"
#include "music/model/time/IMediaTimeContext.h"
#include "music/views/lyrics/LyricsDisplaySetup.h"
#include "music/views/lyrics/LyricsView.h"
#include "music/views/pitch/PitchScale.h"
#include "music/views/pitch/PitchScalePainter.h"
#include "music/views/pitch/PitchScaleView.h"
#include "music/views/timeline/TimeLine.h"
#include "music/views/timeline/TimeRuler.h"
#include "platform/base/Commands.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/commands/ScreenshotMode.h"
#include "platform/gui/commands/WindowManager.h"
#include "platform/gui/commands/WorkspaceManager.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/themes/ThemeManager.h"
#include "platform/gui/views/Events.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/NativeView.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/ViewController.h"
#include "platform/system/core/DebugOutput.h"
#include "platform/system/core/SystemTicks.h"
#include "platform/uibase/ColorText.h"
#include "zadavu/discovery/ControlPanelManager.h"
#include "zadavu/discovery/NetworkItem.h"
#include "zadavu/views/PagesComponent.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace tz {
namespace {

/** The self-test's clock: it moves only when the test moves it. */
struct SelfTestClock {
    std::shared_ptr<std::atomic<std::int64_t>> now = std::make_shared<std::atomic<std::int64_t>>(1000);
    SelfTestClock() {
        ZorvSetTickSource([now = now] { return now->load(); });
    }
    ~SelfTestClock() { ZorvSetTickSource({}); }
    /** Advances in steps of the idle interval, one pass of the run loop after each. */
    void advance(std::int64_t ms) {
        for (std::int64_t passed = 0; passed < ms; passed += IGUI::kIdleInterval) {
            now->fetch_add(IGUI::kIdleInterval);
            ZorvGetGUI().runPass();
        }
    }
};

class SelfTest {
public:
    explicit SelfTest(std::string folder) : folder(std::move(folder)) {}

    std::vector<SelfTestStep> steps;

    void run(IModule& module) {
        if (!check("start-up", module.initialize(), "the application started")) return;
        ZorvGetGUI().startup(Application::getCurrent() ? Application::getCurrent()->asUnknown() : nullptr);
        clock.advance(100);

        IWindowManager& windows = ZorvGetWindowManager();
        const bool pageOpen = windows.openWindow(CorvaneApp::kStartPageWindow);
        clock.advance(100);
        check("start page", pageOpen && picture(CorvaneApp::kStartPageWindow, "startpage.png"),
              "the start page window and its picture");
        backColour("start page back", CorvaneApp::kStartPageWindow, "StartPage.Back");

        DAWNetworkManager* hosts = DAWNetworkManager::peekInstance();
        bool opened = false;
        // The demo host announces itself inside the process; the list takes it on a later pass.
        for (int i = 0; i < 50 && hosts && !(opened = hosts->openDemo()); ++i)
            clock.advance(IGUI::kIdleInterval);
        if (!check("open the demo", opened, "the demo host's item opened")) return;

        clock.advance(DAWNetworkItem::kOpenDelay + 200);
        ControlPanelItem* item = findOpenItem(*hosts);
        const bool panel = item && item->getPanel();
        const bool synchronised = panel && item->isSynchronized();
        if (!check("synchronise", synchronised,
                   synchronised ? "the host panel reached sync state 2"
                   : panel
                       ? "the panel did not reach sync state 2"
                       : "no host panel was made: the host client (\"DAW Client\") is not in this program"))
            return;
        clock.advance(200);
        check("page transport", item->hasWindow() && picture(item->getWindowId().c_str(), "transport.png"),
              "the host's window, on its transport page, and its picture");
        backColour("host window back", item->getWindowId().c_str(), "DAWClient.Back");
        Component* client = Component::cast(item->getPanel());
        auto* app = static_cast<CorvaneApp*>(Application::getCurrent());
        auto* demo = app ? unknown_cast<DAWDemoComponent>(app->getDemoHost() ? app->getDemoHost()->asUnknown()
                                                                             : nullptr)
                         : nullptr;
        hostColours(app, client);
        names(client);
        faderRoundTrip(client, demo);
        secondClient(client, demo);
        // The meters rest while the host is stopped: that picture is the reference a lit meter differs from.
        std::int32_t restingStrips = 0;
        const ObjectRef<IBitmap> resting = mixerPicture(client, restingStrips);
        play(client, demo);
        clock.advance(500); // the meters move while the host plays
        mixerPage(client, resting.get());
        rulerPicture(client);
        pagePicture("page show", "Show/SongTransport", client, "show.png", "Arrangement/TimeLineOverview",
                    [](IBitmap& shown, const Rect& area) { return sectionColours(shown, area); });
        performancePicture(client);
        lyricsPicture(client, false, "lyrics.png");
        lyricsPicture(client, true, "lyrics-edit.png");
        keyboard(client, demo);
        pagePicture("page command bar", "Commands", child(client, "commands"), "commandbar.png");
        commandBarEditing(child(client, "commands"));
        channelIcons(client);
        lyricsOptions(client);
        pagesAtSizes(item->getWindowId().c_str(), client);
        pagesAfterScrollBelowMinimum(item->getWindowId().c_str(), client);
        pageButtons(item->getWindowId().c_str(), client);
        startPageAtSizes();
        reopenDemo(*hosts);
    }

    /** What the run printed as warnings and reports, the shut-down included: nothing in a normal run (the
        network library's report lines are shown only on request). */
    void quiet(const std::string& printed) {
        std::string warnings;
        std::istringstream lines(printed);
        for (std::string line; std::getline(lines, line);)
            warnings += "\n" + line;
        check("quiet", warnings.empty(), warnings.empty() ? "no warning line" : "printed:" + warnings);
    }

    bool writeSummary() const {
        std::ofstream file(std::filesystem::path(folder) / "summary.txt");
        for (const SelfTestStep& step : steps)
            file << (step.held ? "PASS " : "FAIL ") << step.name << ": " << step.detail << "\n";
        return static_cast<bool>(file);
    }

private:
    std::string folder;
    SelfTestClock clock;

    bool check(const std::string& name, bool held, const std::string& detail) {
        steps.push_back({name, held, detail});
        std::printf("%s %s: %s\n", held ? "PASS" : "FAIL", name.c_str(), detail.c_str());
        return held;
    }

    static Component* child(Component* root, const char* path) {
        return root ? root->lookupComponent(String(path)) : nullptr;
    }

    /** A page of the host: its form in a window of its own with its part of the host's tree as controller. */
    /** What a probe of a page's picture found (held: it found what it looks for) within a view's area. */
    struct Probe {
        bool held = false;
        std::string detail;
    };
    using Prober = std::function<Probe(IBitmap& shown, const Rect& area)>;

    /** The song overview strip shows the demo's arranger sections in their colours (0xAABBGGRR entries). */
    static Probe sectionColours(IBitmap& shown, const Rect& area) {
        static constexpr std::uint32_t kSections[] = {0xFF8A6B32, 0xFF88816C, 0xFF8A7930, 0xFF2F5213};
        std::int32_t found = 0;
        for (const std::uint32_t word : kSections) {
            bool seen = false;
            for (std::int32_t y = area.top; y < area.bottom && !seen; ++y)
                for (std::int32_t x = area.left; x < area.right && !seen; ++x) {
                    const Color c = shown.getPixel(x, y);
                    seen = c.red == (word & 0xFF) && c.green == ((word >> 8) & 0xFF) &&
                           c.blue == ((word >> 16) & 0xFF);
                }
            found += seen ? 1 : 0;
        }
        return {found > 0, std::to_string(found) + " of the demo's 4 section colours in the strip"};
    }

    /** Performance mode while the demo plays: the performance form with the main channel's meter drawn
        (probed: its scale in the meter's area; the demo drives no level of its main channel), then
        "Back". */
    void performancePicture(Component* client) {
        auto* show =
            unknown_cast<ShowComponent>(child(client, "Show") ? child(client, "Show")->asUnknown() : nullptr);
        if (!check("performance mode", show != nullptr, "the host client's \"Show\"")) return;
        show->getPerformanceMode()->setValue(Variant(1), true);
        IWorkspace* workspace = ZorvGetWorkspaceManager().findWorkspace(ShowComponent::kWorkspace);
        const std::string perspective = workspace ? workspace->getCurrentPerspective() : "";
        check("performance perspective", perspective == ShowComponent::kPerformancePerspective,
              "the workspace shows \"" + perspective + "\"");
        // The demo publishes no show: the song's performance screen.
        pagePicture("page performance", "DAWShowPerformance/Song", client, "performance.png",
                    "ShowUI/MasterChannel/Levels/meterDisplay", [](IBitmap& shown, const Rect& area) {
                        std::int32_t light = 0;
                        for (std::int32_t y = area.top; y < area.bottom; ++y)
                            for (std::int32_t x = area.left; x < area.right; ++x) {
                                const Color c = shown.getPixel(x, y);
                                light += c.red > 160 && c.green > 160 && c.blue > 160 ? 1 : 0;
                            }
                        return Probe{light > 0, std::to_string(light) + " pixels of the meter's scale"};
                    });
        CommandRequest back{"Navigation", "Back", false, nullptr};
        check("performance back",
              show->interpretCommand(back) && show->getPerformanceMode()->getValue().asInt() == 0,
              "\"Back\" leaves performance mode");
    }

    void pagePicture(const char* step, const char* form, Component* controller, const char* file,
                     const char* probedView = nullptr, const Prober& probe = {}) {
        ITheme* theme = ZorvGetThemeManager().getCurrentTheme();
        if (!theme || !theme->hasForm(form)) {
            check(step, false, std::string("the theme has no form \"") + form + "\"");
            return;
        }
        if (!controller) {
            check(step, false, std::string("the host's tree has no controller for \"") + form + "\"");
            return;
        }
        IWindowManager& windows = ZorvGetWindowManager();
        WindowDescription page;
        page.name = std::string("SelfTest.") + form;
        page.form = form;
        page.style = "Popup";
        page.size = Rect(0, 0, 1024, 600);
        windows.registerWindow(page, controller->asUnknown());
        const bool open = windows.openWindow(page.name.c_str());
        clock.advance(probe ? 500 : 100); // a probed page: the demo plays on and the views follow it
        const bool drawn = open && picture(page.name.c_str(), file);
        Probe probed{true, ""};
        if (probe) {
            IView* window = windows.getWindowView(page.name.c_str());
            IView* view = window ? namedView(window, probedView) : nullptr;
            const ObjectRef<IBitmap> shown = render(page.name.c_str());
            if (view && shown) {
                const Point origin = view->viewToWindow(Point(0, 0));
                const Rect size = view->getSize();
                const Rect area(std::max(0, origin.x), std::max(0, origin.y),
                                std::min(shown->getPixelWidth(), origin.x + size.width()),
                                std::min(shown->getPixelHeight(), origin.y + size.height()));
                probed = probe(*shown, area);
            } else {
                probed = {false, std::string("no view \"") + probedView + "\" on the page"};
            }
        }
        windows.closeWindow(page.name.c_str());
        windows.unregisterWindow(page.name.c_str());
        check(step, drawn && probed.held,
              std::string("the form \"") + form + "\" and its picture " + file +
                  (probed.detail.empty() ? "" : ": " + probed.detail));
    }

    /** The show page's lyrics display while the demo plays (the current syllable in its colour, probed),
        or in edit mode with the ruler (probed: drawn at all); the summary names the current syllable. */
    void lyricsPicture(Component* client, bool edit, const char* file) {
        const std::string step = edit ? "lyrics editor" : "lyrics";
        LyricsDisplaySetup* setup = findLyricsDisplaySetup(child(client, "ShowUI"));
        if (!check(step, setup != nullptr, "the show page's lyrics display setup")) return;
        auto set = [&](const char* name, std::int32_t value) {
            if (IParameter* p = setup->findParameter(name)) p->setValue(Variant(value), true);
        };
        if (edit) {
            set("editMode", 1);
            set("showRuler", 1);
        }
        IWindowManager& windows = ZorvGetWindowManager();
        WindowDescription page;
        page.name = std::string("SelfTest.") + file;
        page.form = "Show/SongTransport";
        page.style = "Popup";
        page.size = Rect(0, 0, 1024, 600);
        windows.registerWindow(page, client->asUnknown());
        std::string detail = "no window";
        bool held = false;
        if (windows.openWindow(page.name.c_str())) {
            clock.advance(300); // the demo plays on: the display follows it
            IView* shown = namedView(windows.getWindowView(page.name.c_str()), "ShowUI/Lyrics/LyricsDisplay");
            LyricsView* lyrics = LyricsView::fromView(shown);
            const ObjectRef<IBitmap> bitmap = render(page.name.c_str());
            if (!lyrics || !bitmap) {
                detail = "no lyrics view on the page";
            } else {
                const TimeEvent* event = lyrics->getCurrentEvent();
                const auto* syllable = event && event->canCast(LyricsEvent::typeInfo)
                                           ? static_cast<const LyricsEvent*>(event)
                                           : nullptr;
                const std::string text = syllable ? syllable->getRawText().toUTF8() : std::string();
                const Color wanted =
                    Color::fromArgb(edit ? lyrics->getModel().getStyle().edit : setup->getCurrentColor());
                const Point origin = shown->viewToWindow(Point(0, 0));
                const Rect area = shown->getSize();
                std::int32_t matching = 0, drawn = 0;
                const Color back = bitmap->getPixel(origin.x + area.width() - 2, origin.y + 2);
                for (std::int32_t y = origin.y; y < origin.y + area.height() && y < bitmap->getPixelHeight();
                     ++y)
                    for (std::int32_t x = origin.x;
                         x < origin.x + area.width() && x < bitmap->getPixelWidth(); ++x) {
                        const Color seen = bitmap->getPixel(x, y);
                        if (seen.red == wanted.red && seen.green == wanted.green && seen.blue == wanted.blue)
                            ++matching;
                        if (seen.toWord() != back.toWord()) ++drawn;
                    }
                const std::string path = (std::filesystem::path(folder) / file).string();
                const bool written = ZorvWritePngFile(bitmap.get(), path.c_str());
                char colour[16];
                std::snprintf(colour, sizeof colour, "#%02X%02X%02X", wanted.red, wanted.green, wanted.blue);
                held = written && matching > 0 && (edit || !text.empty());
                detail = std::string(file) + ": the current syllable \"" + text + "\", " +
                         std::to_string(matching) + " pixels of " +
                         (edit ? "the edit colour " : "its colour ") + colour + ", " + std::to_string(drawn) +
                         " drawn";
            }
            windows.closeWindow(page.name.c_str());
        }
        windows.unregisterWindow(page.name.c_str());
        if (edit) {
            set("editMode", 0);
            set("showRuler", 0);
        }
        check(step, held, detail);
    }

    /** The first view below view, depth first, named name; null when none is. */
    static IView* namedView(IView* view, const std::string& name) {
        for (std::int32_t i = 0; view && i < view->countChildren(); ++i) {
            IView* child = view->getChild(i);
            if (View::getName(child).toUTF8() == name) return child;
            if (IView* found = namedView(child, name)) return found;
        }
        return nullptr;
    }

    /** A form in a window of its own with controller; while it is open, prepare runs and the named views
        must be there; then its picture is written. */
    void formPicture(const std::string& step, const char* form, IUnknown* controller, const char* file,
                     const std::vector<std::string>& views, const std::function<bool(IView*)>& prepare = {}) {
        ITheme* theme = ZorvGetThemeManager().getCurrentTheme();
        if (!theme || !theme->hasForm(form) || !controller) {
            check(step, false, std::string("no theme form \"") + form + "\" or no controller for it");
            return;
        }
        IWindowManager& windows = ZorvGetWindowManager();
        WindowDescription page;
        page.name = std::string("SelfTest.") + file;
        page.form = form;
        page.style = "Popup";
        page.size = Rect(0, 0, 1024, 600);
        windows.registerWindow(page, controller);
        std::string missing;
        bool drawn = false;
        if (windows.openWindow(page.name.c_str())) {
            const bool prepared = !prepare || prepare(windows.getWindowView(page.name.c_str()));
            clock.advance(100);
            for (const std::string& name : views)
                if (!namedView(windows.getWindowView(page.name.c_str()), name)) missing += " " + name;
            drawn = prepared && missing.empty() && picture(page.name.c_str(), file);
            windows.closeWindow(page.name.c_str());
            if (!prepared) missing += " (the step's own work failed)";
        }
        windows.unregisterWindow(page.name.c_str());
        check(step, drawn,
              std::string("the form \"") + form + "\" and its picture " + file +
                  (missing.empty() ? std::string() : ", missing:" + missing));
    }

    /** Edit mode with a page and a button added; the item popup and the command selector of that button. */
    void commandBarEditing(Component* commands) {
        auto* bar = unknown_cast<CommandComponent>(commands ? commands->asUnknown() : nullptr);
        if (!check("command bar editing", bar != nullptr, bar ? "the host's command bar" : "no command bar"))
            return;
        CommandBarItem* button = nullptr;
        CommandBarItem* page = nullptr;
        ObjectRef<ICommandSelector> dialog;
        formPicture("command bar edit mode", "Commands", bar->asUnknown(), "commandbar-edit.png",
                    {"editMode", "commandBar"}, [&](IView* window) {
                        // The demo is a local host, whose panel refuses edit mode: the bar view is shown
                        // as edit mode draws it, and the editing commands run as its buttons send them.
                        bar->findParameter("editMode")->setValue(Variant(1), true);
                        CommandBarView* view = CommandBarView::fromView(namedView(window, "commandBar"));
                        if (view) view->setEditMode(true);
                        CommandBarItem* root = bar->getModel()->getRoot();
                        const auto run = [&](const std::string& name) {
                            CommandRequest request;
                            request.category = "CommandBar";
                            request.name = name.c_str();
                            return bar->interpretCommand(request);
                        };
                        run("addGroup:" + root->getChild(root->countChildren() - 1)->getId().toUTF8());
                        page = root->getChild(root->countChildren() - 2);
                        run("addItem:" + page->getChild(page->countChildren() - 1)->getId().toUTF8());
                        button = page->getChild(0);
                        dialog = ObjectRef<ICommandSelector>(bar->getSelector()->getDialog());
                        // The new page is scrolled to.
                        if (IParameter* pages = bar->getPages()->getPagesParam())
                            pages->setValue(Variant(root->countChildren() - 2), true);
                        return view && button && button->getType() == "Button" && dialog;
                    });
        Component* inspector = bar->findChildComponent(String("inspector"));
        formPicture(
            "command bar item popup", "ItemPropertiesPopup", inspector ? inspector->asUnknown() : nullptr,
            "commandbar-item.png", {"editTitle", "editColor", "ColorPalette"}, [&](IView*) {
                if (!button || !inspector->setProperty("item", Variant(button->getId()))) return false;
                // Renamed and recoloured as the user does in the popup.
                inspector->findParameter("editTitle")->setValue(Variant(String("Record")), true);
                if (auto* palette = CommandPalette::get())
                    inspector->findParameter("editColor")
                        ->setValue(
                            Variant(static_cast<std::int64_t>(argbFromColorWord(palette->getColor(7)))),
                            true);
                return button->getText("title") == "Record";
            });
        auto* selector = CommandSelector::castFrom(dialog.get());
        formPicture("command bar selector", CommandSelector::kFormName,
                    selector ? static_cast<IScriptable*>(selector) : nullptr, "commandbar-selector.png",
                    {"searchString", "commandTree"});
        bar->getSelector()->finishSelect();
        if (page) bar->getModel()->removeItem(page); // the user's bar as it was
        bar->findParameter("editMode")->setValue(Variant(0), true);
    }

    /** The icon popup of the first channel. */
    void channelIcons(Component* client) {
        Component* icons = child(client, "mixer/channel/ch1/ChannelIcon");
        formPicture("channel icons", "ChannelIconPopup", icons ? icons->asUnknown() : nullptr,
                    "mixer-icons.png", {"categoryList", "iconList"}, [&](IView*) {
                        auto* selector = unknown_cast<ChannelIconSelector>(icons->asUnknown());
                        return selector && selector->getCategoryList()->countItems() == 10 &&
                               selector->getIconList()->countItems() > 0;
                    });
    }

    /** The lyrics display's options popup over the show page's setup, with a choice made in it, and the
        past colour's picker its box opens, unfolded. */
    void lyricsOptions(Component* client) {
        LyricsDisplaySetup* setup = findLyricsDisplaySetup(child(client, "ShowUI"));
        formPicture("lyrics options", "LyricsOptionsPopup", setup ? setup->asUnknown() : nullptr,
                    "lyrics-options.png",
                    {"displayCentered", "displayFontSize", "enlargeCurrentText", "quartersAhead", "showRuler",
                     "gridlist", "textcolor.past", "textcolor.current", "textcolor.future", "resetColors"},
                    [&](IView*) {
                        setup->findParameter("quartersAhead")->setValue(Variant(1.0), true);
                        return setup->getQuartersAhead() == 1.0;
                    });
        Component* found = setup ? setup->getColorPicker(LyricsDisplaySetup::kPast) : nullptr;
        auto* picker = found ? unknown_cast<ColorPicker>(found->asUnknown()) : nullptr;
        std::string detail = "no picker for the past colour";
        bool held = false;
        if (picker) {
            ObjectRef<IUnknown> content = adoptRef(picker->getPopupObject());
            IView* view = picker->getPopupView();
            IGUI& gui = ZorvGetGUI();
            ObjectRef<IView> window =
                view ? adoptRef(gui.createWindow(
                           Rect::fromSize(0, 0, view->getSize().width(), view->getSize().height()), 1.0f))
                     : ObjectRef<IView>();
            if (window) {
                window->addChild(view);
                picker->findParameter("pickerMode")->setValue(Variant(1), true);
                clock.advance(100);
                const std::int32_t colours = picker->getPalette() ? picker->getPalette()->countColors() : 0;
                const std::string file =
                    (std::filesystem::path(folder) / "lyrics-colour-picker.png").string();
                const NativeView* native = NativeView::from(window.get());
                const WindowId id = native && native->windowState() ? native->windowState()->id : 0;
                auto* backend = dynamic_cast<HeadlessBackend*>(&gui.getBackend());
                ObjectRef<IBitmap> shown = backend && id ? adoptRef(backend->renderWindow(id)) : nullptr;
                held = colours > 0 && shown && ZorvWritePngFile(shown.get(), file.c_str());
                detail = "lyrics-colour-picker.png: the past colour's picker with " +
                         std::to_string(colours) + " palette colours and its preset box";
                gui.closeWindow(window.get());
            }
            picker->popupClosed(0);
        }
        check("lyrics colour picker", held, detail);
    }

    /** The window sizes every page is pictured at: a small screen, the design size and a large screen. */
    static constexpr Point kSizes[] = {Point(800, 480), Point(1024, 600), Point(1920, 1080)};

    /** Views of the tree whose box leaves the view they lie in (a scroll view's content excepted: it
        scrolls), each as its path of names and its box; hidden views and their children are not looked at. */
    static void boxesOutside(IView* view, const std::string& path, std::vector<std::string>& out) {
        const Rect inside = view->getSize();
        const auto scroller = adoptRef(tz::queryInterface<IScrollView>(view));
        for (std::int32_t i = 0; i < view->countChildren(); ++i) {
            IView* child = view->getChild(i);
            if (!child->isVisible()) continue;
            std::string name = View::getName(child).toUTF8();
            const std::string where = path + "/" + (name.empty() ? "#" + std::to_string(i) : name);
            const Rect box = child->getSize();
            if (!(scroller && i == 0) &&
                (box.left < 0 || box.top < 0 || box.right > inside.width() || box.bottom > inside.height()))
                out.push_back(where + " (" + std::to_string(box.left) + "," + std::to_string(box.top) + " " +
                              std::to_string(box.width()) + "x" + std::to_string(box.height()) + ")");
            boxesOutside(child, where, out);
        }
    }

    /** Resizes the open window as the window system does, lets it draw, writes its picture and checks
        that no box leaves it; the step's detail names the first boxes that do. */
    void sizedPicture(const std::string& step, const char* window, Point size, const std::string& file) {
        IView* view = ZorvGetWindowManager().getWindowView(window);
        if (!view) {
            check(step, false, std::string("no window \"") + window + "\"");
            return;
        }
        const Rect place = view->getSize();
        view->setSize(Rect::fromSize(place.left, place.top, size.x, size.y), kSizeAnnounce);
        clock.advance(100);
        const bool drawn = picture(window, file.c_str());
        std::vector<std::string> outside;
        // A page that needs more than the window has is scrolled in it: it does not fit.
        IView* holder = view->getChild(0);
        if (holder && adoptRef(tz::queryInterface<IScrollView>(holder)) && holder->getChild(0)) {
            const Rect page = holder->getChild(0)->getSize();
            const Rect shown = holder->getSize();
            if (page.width() > shown.width() || page.height() > shown.height())
                outside.push_back("the page, " + std::to_string(page.width()) + "x" +
                                  std::to_string(page.height()) + ", scrolled in the window");
        }
        boxesOutside(view, "", outside);
        std::string detail = file + (drawn ? "" : " not written");
        for (std::size_t i = 0; i < outside.size() && i < 3; ++i)
            detail += (i == 0 ? "; boxes leaving their window: " : ", ") + outside[i];
        if (outside.size() > 3) detail += " and " + std::to_string(outside.size() - 3) + " more";
        check(step, drawn && outside.empty(), detail);
    }

    /** The controls of a page that take a taller window's height, as a touch surface's do. */
    struct Growing {
        const char* page;
        const char* view;
    };
    static constexpr Growing kGrowing[] = {
        {"mixer", "volume"}, {"transport", "transport/start"}, {"show", "ShowUI/Lyrics/LyricsDisplay"}};

    /** Each page of the host's window at each size; the growing controls are taller at each larger size. */
    void pagesAtSizes(const char* window, Component* client) {
        auto pages = client ? adoptRef(tz::queryInterface<IWindowPages>(client->asUnknown())) : nullptr;
        if (!check("pages at three sizes", pages && pages->countPages() > 0, "the host window's pages"))
            return;
        for (std::int32_t page = 0; page < pages->countPages(); ++page) {
            pages->showPage(page);
            std::string name = pages->getPageName(page);
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            const auto growing = std::find_if(std::begin(kGrowing), std::end(kGrowing),
                                              [&name](const Growing& g) { return name == g.page; });
            std::string heights;
            std::vector<std::int32_t> seen;
            for (const Point size : kSizes) {
                const std::string dimensions = std::to_string(size.x) + "x" + std::to_string(size.y);
                sizedPicture("page " + name + " at " + dimensions, window, size,
                             "page-" + name + "-" + dimensions + ".png");
                if (growing == std::end(kGrowing)) continue;
                IView* control = namedView(ZorvGetWindowManager().getWindowView(window), growing->view);
                const std::int32_t height = control ? control->getSize().height() : -1;
                heights += (heights.empty() ? "" : ", ") + std::to_string(height) + " at " + dimensions;
                seen.push_back(height);
            }
            // Never smaller in a larger window, and taller on the large screen than at the design size.
            const bool grows = seen.size() == 3 && seen[0] > 0 && seen[0] <= seen[1] && seen[1] < seen[2];
            if (growing != std::end(kGrowing))
                check("page " + name + " grows", grows,
                      std::string("\"") + growing->view + "\" is " + heights + " high");
        }
    }

    /** The boxes of the views below view as "path left,top WxH" lines, hidden ones left out; the content
        of a scroll view inside the page is left out too (it moves as the song plays). */
    static void boxesOf(IView* view, const std::string& path, std::vector<std::string>& out) {
        if (!path.empty() && path.find('/', 1) != std::string::npos &&
            adoptRef(tz::queryInterface<IScrollView>(view)))
            return;
        for (std::int32_t i = 0; i < view->countChildren(); ++i) {
            IView* child = view->getChild(i);
            if (!child->isVisible()) continue;
            const std::string name = View::getName(child).toUTF8();
            const std::string where = path + "/" + (name.empty() ? "#" + std::to_string(i) : name);
            const Rect box = child->getSize();
            out.push_back(where + " " + std::to_string(box.left) + "," + std::to_string(box.top) + " " +
                          std::to_string(box.width()) + "x" + std::to_string(box.height()));
            boxesOf(child, where, out);
        }
    }

    void resizeWindow(IView* view, Point size) {
        const Rect place = view->getSize();
        view->setSize(Rect::fromSize(place.left, place.top, size.x, size.y), kSizeAnnounce);
        clock.advance(100);
    }

    /** The user sizes the window below its minimum, turns the wheel there (the window scrolls the page),
        then sizes it back: each page lays out as one opened at that size. */
    void pagesAfterScrollBelowMinimum(const char* window, Component* client) {
        auto pages = client ? adoptRef(tz::queryInterface<IWindowPages>(client->asUnknown())) : nullptr;
        IView* view = ZorvGetWindowManager().getWindowView(window);
        if (!pages || !view) return;
        for (std::int32_t page = 0; page < pages->countPages(); ++page) {
            pages->showPage(page);
            resizeWindow(view, Point(1024, 600));
            std::vector<std::string> fresh;
            boxesOf(view, "", fresh);
            resizeWindow(view, Point(640, 400));
            std::string name = pages->getPageName(page);
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            picture(window, ("page-" + name + "-640x400.png").c_str()); // with the window's bars
            WheelEvent wheel;
            wheel.direction = WheelEvent::kDown;
            wheel.delta = 3;
            const bool scrolled = view->getChild(0) && view->getChild(0)->handleDefault(wheel);
            resizeWindow(view, Point(1024, 600));
            std::vector<std::string> after;
            boxesOf(view, "", after);
            std::string detail = scrolled ? "scrolled at 640x400" : "nothing scrolled at 640x400";
            const auto differs = std::mismatch(fresh.begin(), fresh.end(), after.begin(), after.end());
            if (differs.first != fresh.end() || differs.second != after.end())
                detail += "; at 1024x600 " + (differs.second != after.end() ? *differs.second : "nothing") +
                          " where a fresh page has " +
                          (differs.first != fresh.end() ? *differs.first : "nothing");
            else
                detail += "; at 1024x600 as a fresh page";
            check(std::string("page ") + pages->getPageName(page) + " after a scroll below the minimum",
                  scrolled && fresh == after, detail);
        }
    }

    /** A page button of the command bar scrolls to its page; a scroll makes the page in sight active. */
    void pageButtons(const char* window, Component* client) {
        auto pages = client ? adoptRef(tz::queryInterface<IWindowPages>(client->asUnknown())) : nullptr;
        auto* bar = unknown_cast<CommandComponent>(
            child(client, "commands") ? child(client, "commands")->asUnknown() : nullptr);
        PagesComponent* bars = bar ? bar->getPages() : nullptr;
        IView* view = ZorvGetWindowManager().getWindowView(window);
        if (!check("command bar page buttons", pages && bars && view, "the host's command bar and its pages"))
            return;
        for (std::int32_t page = 0; page < pages->countPages(); ++page)
            if (std::string(pages->getPageName(page)) == "Commands") pages->showPage(page);
        resizeWindow(view, Point(1024, 600));
        IParameter* chosen = bars->getPagesParam();
        IParameter* scroll = bars->getScrollParam();
        const std::int32_t target = std::min(3, chosen->getMax().asInt());
        chosen->setValue(Variant(target), true); // as its button sets it
        clock.advance(3000);                     // the scroll runs its course
        std::int32_t left = -1;
        bars->getPageLeft(target, left);
        const std::int32_t expected = std::min(left, scroll->getMax().asInt());
        const std::int32_t reached = scroll->getValue().asInt();
        const bool went =
            target > 0 && expected > 0 && reached == expected && chosen->getValue().asInt() == target;
        // Back to the second page as a finger would scroll there.
        std::int32_t back = -1;
        bars->getPageLeft(1, back);
        IView* scroller = namedView(view, "scroller");
        const auto scrollView = adoptRef(tz::queryInterface<IScrollView>(scroller));
        if (scrollView) scrollView->moveTo(Point(-back, scrollView->getScrollPosition().y));
        clock.advance(100);
        const bool follows = scrollView && chosen->getValue().asInt() == 1;
        check("command bar page buttons", went && follows,
              "page " + std::to_string(target) + " at " + std::to_string(left) + " picked: the bar at " +
                  std::to_string(reached) + " of " + std::to_string(scroll->getMax().asInt()) +
                  "; scrolled to page 1: page " + std::to_string(chosen->getValue().asInt()) + " active");
    }

    void startPageAtSizes() {
        for (const Point size : kSizes) {
            const std::string dimensions = std::to_string(size.x) + "x" + std::to_string(size.y);
            sizedPicture("start page at " + dimensions, CorvaneApp::kStartPageWindow, size,
                         "startpage-" + dimensions + ".png");
        }
    }

    static constexpr std::int32_t kStripCount = 16;
    static constexpr std::int32_t kStripWidth = 96;
    static constexpr std::int32_t kStripTop = 48;  // below the page's options, where its lists are
    static constexpr std::int32_t kStripLeft = 96; // right of the main channel's strip
    /** The meter's place in a strip of the form "DAWClient/DAWChannel" whose panner shows no micro view
        (every channel of the demo host), the strip as high as the mixer's page in a window 600 high gives
        it (528: the form's 480 and the 48 the page grows by). */
    static constexpr Rect kMeterInStrip = Rect(62, 112, 90, 480);
    static constexpr const char* kMixerWindow = "SelfTest.DAWClient/Mixer";

    /** The mixer page in a window wide enough for 16 strips: its list "channel" shows the strip each
        channel in use makes. stripsShown is how many strips the list holds. */
    ObjectRef<IBitmap> mixerPicture(Component* client, std::int32_t& stripsShown) {
        stripsShown = 0;
        ITheme* theme = ZorvGetThemeManager().getCurrentTheme();
        Component* mixer = child(client, "mixer");
        if (!theme || !mixer || !theme->hasForm("DAWClient/Mixer")) return {};
        IWindowManager& windows = ZorvGetWindowManager();
        WindowDescription page;
        page.name = kMixerWindow;
        page.form = "DAWClient/Mixer";
        page.style = "Popup";
        page.size = Rect(0, 0, kStripLeft + kStripCount * kStripWidth, 600);
        windows.registerWindow(page, mixer->asUnknown());
        ObjectRef<IBitmap> shown;
        if (windows.openWindow(kMixerWindow)) {
            const auto countStrips = [&](auto& self, IView* view, std::int32_t depth) -> void {
                for (std::int32_t i = 0; view && depth < 4 && i < view->countChildren(); ++i) {
                    IView* list = view->getChild(i);
                    if (View::getName(list).toUTF8() == "channel" && list->isVisible())
                        stripsShown = list->countChildren();
                    else
                        self(self, list, depth + 1);
                }
            };
            countStrips(countStrips, windows.getWindowView(kMixerWindow), 0);
            clock.advance(100);
            shown = render(kMixerWindow);
            windows.closeWindow(kMixerWindow);
        }
        windows.unregisterWindow(kMixerWindow);
        return shown;
    }

    /** The picture's pixel as 0xAARRGGBB, 0 outside it. */
    static std::uint32_t pixelAt(IBitmap* picture, std::int32_t x, std::int32_t y) {
        BitmapPixels pixels;
        if (!picture || !ZorvGetBitmapPixels(picture, pixels) || x >= pixels.width || y >= pixels.height)
            return 0;
        return reinterpret_cast<const std::uint32_t*>(pixels.data + y * pixels.stride)[x];
    }

    /** Strips whose meter area differs from the resting picture: their meters are lit. */
    static std::int32_t litMeters(IBitmap* playing, IBitmap* resting) {
        BitmapPixels now;
        BitmapPixels before;
        if (!playing || !resting || !ZorvGetBitmapPixels(playing, now) ||
            !ZorvGetBitmapPixels(resting, before) || now.width != before.width || now.height != before.height)
            return 0;
        std::int32_t lit = 0;
        for (std::int32_t i = 0; i < kStripCount; ++i) {
            Rect meter = kMeterInStrip;
            meter.offset(kStripLeft + i * kStripWidth, kStripTop);
            bool differs = false;
            for (std::int32_t y = meter.top; !differs && y < std::min(meter.bottom, now.height); ++y) {
                const auto* a = reinterpret_cast<const std::uint32_t*>(now.data + y * now.stride);
                const auto* b = reinterpret_cast<const std::uint32_t*>(before.data + y * before.stride);
                for (std::int32_t x = meter.left; !differs && x < std::min(meter.right, now.width); ++x)
                    differs = a[x] != b[x];
            }
            if (differs) ++lit;
        }
        return lit;
    }

    void mixerPage(Component* client, IBitmap* resting) {
        std::int32_t strips = 0;
        const ObjectRef<IBitmap> playing = mixerPicture(client, strips);
        const std::string path = (std::filesystem::path(folder) / "mixer.png").string();
        const bool written =
            playing && opaque(*playing, "mixer.png") && ZorvWritePngFile(playing.get(), path.c_str());
        check("page mixer", written && strips == kStripCount,
              "the form \"DAWClient/Mixer\" with " + std::to_string(strips) +
                  " channel strips in its list and its picture mixer.png");
        const std::uint32_t band =
            pixelAt(playing.get(), kStripLeft + kStripWidth + kStripWidth / 2, kStripTop + 3);
        const auto r = (band >> 16) & 0xFF, g = (band >> 8) & 0xFF, b = band & 0xFF;
        char shown[8];
        std::snprintf(shown, sizeof shown, "%06X", static_cast<unsigned>(band & 0xFFFFFF));
        check("channel colour", r > g && g > b,
              std::string("channel 2's colour band, the demo's #8A7930, shows #") + shown);
        const std::int32_t lit = litMeters(playing.get(), resting);
        check("meters", written && lit == kStripCount,
              std::to_string(lit) + " of " + std::to_string(kStripCount) +
                  " channel strips show lit meters while the host plays");
    }

    static IParameter* parameterAt(Component* root, const char* path, const char* name) {
        Component* component = root ? root->lookupComponent(String(path)) : nullptr;
        return component ? component->findParameter(name) : nullptr;
    }

    /** The demo is a host of level 4: the application's host colours follow the panel's options, and the
        mixer edits macros with tag 9. */
    void hostColours(CorvaneApp* app, Component* client) {
        Component* options = child(client, CorvaneApp::kHostOptions);
        Component* mixerComponent = child(client, "mixer");
        DAWMixer* mixer = mixerComponent ? DAWMixer::castFrom(mixerComponent->asUnknown()) : nullptr;
        bool aliased = app && options;
        if (app)
            for (IAliasParameter* alias :
                 {app->getHostLuminanceAlias(), app->getHostSaturationAlias(), app->getHostHueAlias()})
                aliased = aliased && alias && alias->hasOriginal();
        const std::int32_t macroTag = mixer ? mixer->getMacroEditTag() : -1;
        check("host colours", aliased && macroTag == CorvaneApp::kHostMacroEditTag,
              std::string(aliased ? "the host colours follow the host's options" : "no host colours") +
                  ", the mixer's macro tag " + std::to_string(macroTag));
    }

    /** What the host named reached the mirror: the song and channel 1. */
    void names(Component* client) {
        const auto text = [client](const char* path, std::int32_t tag) {
            Component* component = child(client, path);
            IParameter* parameter = component ? component->findParameterByTag(tag) : nullptr;
            String value;
            if (parameter) parameter->getString(value);
            return value.toUTF8();
        };
        const std::string song = text("document", 1);
        const std::string channel = text("mixer/channel/ch1", 3);
        check("names", song == "Demo Mode" && channel == "Ch 1",
              "the song \"" + song + "\" and channel 1 \"" + channel + "\"");
    }

    /** The user drags channel 1's fader: the host takes the value, and its echo leaves the fader where the
        user put it. */
    /** The arrangement's own time line and ruler over the demo's song, in seconds (upper half) and musical
        format (lower half); its first bar lines must be drawn where the time line puts them. */
    void rulerPicture(Component* client) {
        auto* daw = client ? unknown_cast<DAWClientComponent>(client->asUnknown()) : nullptr;
        ArrangementComponent* arrangement = daw ? daw->getArrangement() : nullptr;
        if (!check("ruler", arrangement != nullptr, "the host client's arrangement")) return;
        TimeLine& line = arrangement->getTimeLine();
        TimeRuler* ruler = line.getRuler(0);
        IMediaTimeContext* context = line.getContext();
        if (!check("ruler", ruler && context, "the arrangement's time line with its ruler and context"))
            return;
        TimeSignature signature;
        context->getTimeSignature(signature, 0);
        const double tempo = context->getTempo(0);
        const Color back(28, 30, 36);
        auto style = adoptRef(ZorvCreateVisualStyle("Ruler"));
        style->setColor("normal", Color(230, 230, 230));
        style->setColor("thick", Color(230, 230, 230));
        constexpr std::int32_t kWidth = 800, kRow = 32;
        const ObjectRef<IBitmap> bitmap = adoptRef(ZorvCreateBitmap(kWidth, 2 * kRow, kBitmapRGB24, 1));
        const std::int32_t format = ruler->getFormat();
        {
            const ObjectRef<IGraphicsPort> port = adoptRef(bitmap ? bitmap->createPort() : nullptr);
            if (port) {
                port->fillRect(RectF(0, 0, kWidth, 2 * kRow), Brush(back));
                std::int32_t row = 0;
                for (const std::int32_t rowFormat : {kMediaTimeSeconds, kMediaTimeMusical}) {
                    ruler->setFormat(rowFormat);
                    ruler->updateTickSpacing();
                    ruler->draw(*port, *style, true, true, Rect(0, row, kWidth, row + kRow));
                    row += kRow;
                }
            }
        }
        ruler->setFormat(format);
        ruler->updateTickSpacing();
        // A line lies at the pixel the time line gives (a pen of width 1 may touch its neighbour).
        const auto drawnAt = [&](std::int32_t x, std::int32_t y) {
            for (std::int32_t dx = -1; dx <= 1; dx++)
                if (x + dx >= 0 && x + dx < kWidth && bitmap->getPixel(x + dx, y) != back) return true;
            return false;
        };
        std::string probes;
        bool drawn = bitmap != nullptr;
        for (std::int32_t bar = 1; bar <= 2 && drawn; bar++) {
            const double ppq = bar * signature.barLength();
            const std::int32_t x = line.timeToPixel(MediaTime(context, kMediaTimeMusical, ppq));
            drawn = x > 0 && x < kWidth && drawnAt(x, 2 * kRow - 3);
            probes += " bar " + std::to_string(bar + 1) + " at pixel " + std::to_string(x);
        }
        const std::string path = (std::filesystem::path(folder) / "ruler.png").string();
        const bool written = drawn && ZorvWritePngFile(bitmap.get(), path.c_str());
        check("ruler", written && tempo == 0.5 && signature.numerator == 4 && signature.denominator == 4,
              "ruler.png in seconds and musical format at " + std::to_string(60 / tempo) + " bpm, " +
                  std::to_string(signature.numerator) + "/" + std::to_string(signature.denominator) + ";" +
                  probes);
    }

    void faderRoundTrip(Component* client, DAWDemoComponent* demo) {
        IParameter* fader = parameterAt(client, "mixer/channel/ch1", "volume");
        IParameter* hosted = parameterAt(demo, "mixer/channel/ch1", "volume");
        if (!check("fader", fader && hosted, "channel 1's fader on both sides")) return;
        fader->beginEdit();
        fader->setNormalized(0.3f, true);
        fader->endEdit();
        clock.advance(200);
        check("fader reaches the host", std::abs(hosted->getNormalized() - 0.3f) < 0.01f,
              "the host's channel 1 volume: " + std::to_string(hosted->getNormalized()));
        clock.advance(1200);
        check("echo", std::abs(fader->getNormalized() - 0.3f) < 0.01f,
              "after the hold-off the fader shows " + std::to_string(fader->getNormalized()));
    }

    /** The show page's key strip: C4 (60) held is drawn pressed (keyboard.png); a tap of it reaches the demo
        host as a note-on and then a note-off for 60. */
    void keyboard(Component* client, DAWDemoComponent* demo) {
        PitchScaleView* keys = nullptr;
        ObjectRef<IMouseHandler> held;
        const auto press = [&keys](IMouseHandler*& made) {
            const PitchScale* scale = keys ? keys->getPitchScale() : nullptr;
            made = nullptr;
            if (!scale) return MouseEvent();
            const MouseEvent down =
                MouseEvent::make(MouseEvent::kDown, Point(scale->pitchToPixel(60) + 8, 60), kLeftButton);
            made = keys->createMouseHandler(down);
            if (made) made->begin(down);
            return down;
        };
        MouseEvent down;
        bool labelStrip = false;
        bool painted = false; // the keys' style was found
        bool onKeys = false;  // the keys name their Cs
        formPicture("keyboard", "Show/SongTransport", client ? client->asUnknown() : nullptr, "keyboard.png",
                    {"musicInput/KeyboardView"}, [&](IView* window) {
                        IView* strip = namedView(window, "musicInput/KeyboardView");
                        labelStrip = namedView(window, "musicInput/KeyboardDisplay") != nullptr;
                        auto host = adoptRef(tz::queryInterface<IViewControllerHost>(strip));
                        keys = host ? unknown_cast<PitchScaleView>(host->getController()) : nullptr;
                        // What the strip's style tells a keyboard painter (it reads the style when it draws).
                        if (IVisualStyle* style = keys ? keys->getVisualStyle() : nullptr) {
                            const auto painter = makeRef<KeyboardScalePainter>();
                            painter->loadStyle(*style);
                            painted = true;
                            onKeys = painter->showText;
                        }
                        IMouseHandler* made = nullptr;
                        down = press(made);
                        held = adoptRef(made);
                        return held && keys->getPitchScale()->getKeyState(60);
                    });
        if (held) {
            held->end(down, false);
            held = nullptr;
        }
        // Each C is named once: on its key, or in the strip of names below the keys.
        check("keyboard labels", painted && onKeys != labelStrip,
              std::string("the keys ") + (onKeys ? "name" : "do not name") + " their Cs; " +
                  (labelStrip ? "a strip below names them" : "no strip below names them"));
        clock.advance(200);
        const std::vector<std::string> expected{"NO 60", "NF 60"};
        const std::vector<std::string>& got = demo ? demo->getReceivedNotes() : expected;
        const bool reached =
            demo && got.size() >= 2 && std::equal(expected.begin(), expected.end(), got.end() - 2);
        std::string seen;
        for (const std::string& note : got)
            seen += " " + note;
        check("keyboard tap", reached, "the demo host's last notes:" + seen);
    }

    /** A second client of the same host, in this process: it gets the value the first client's user put
        on channel 1's fader when it synchronises, and follows the next move as the host passes it on. */
    void secondClient(Component* first, DAWDemoComponent* demo) {
        IParameter* fader = parameterAt(first, "mixer/channel/ch1", "volume");
        if (!check("second client", fader && demo && demo->getServerId() != 0,
                   "channel 1's fader and the demo host's server"))
            return;
        auto second = makeRef<DAWClientComponent>();
        second->initialize(nullptr);
        second->subscribe(demo->getServerId(), 0);
        for (int i = 0; i < 40 && second->getSyncState() != IControlPanel::kSynchronized; ++i)
            clock.advance(IGUI::kIdleInterval);
        IParameter* seen = parameterAt(second.get(), "mixer/channel/ch1", "volume");
        const auto shown = [&seen] {
            return seen ? std::to_string(seen->getNormalized()) : std::string("none");
        };
        const bool synchronised = second->getSyncState() == IControlPanel::kSynchronized && seen;
        check("second client synchronises",
              synchronised && std::abs(seen->getNormalized() - fader->getNormalized()) < 0.01f,
              "the second client's channel 1 volume after its Synchronize: " + shown());
        if (synchronised) {
            fader->beginEdit();
            fader->setNormalized(0.55f, true);
            fader->endEdit();
            clock.advance(200);
            check("second client follows", std::abs(seen->getNormalized() - 0.55f) < 0.01f,
                  "the first client moved channel 1 to 0.55, the second shows " + shown());
        }
        second->unsubscribe();
        clock.advance(IGUI::kIdleInterval);
        second->terminate();
    }

    /** The user presses play: the host plays. */
    void play(Component* client, DAWDemoComponent* demo) {
        IParameter* start = parameterAt(client, "transport", "start");
        if (!check("play", start && demo, "the transport's start on the client and the demo host")) return;
        start->beginEdit();
        start->setValue(Variant(std::int64_t(1)), true);
        start->endEdit();
        clock.advance(200);
        check("host plays", demo->isPlaying(),
              demo->isPlaying() ? "the demo host plays" : "the demo host did not start");
    }

    bool picture(const char* window, const char* file) {
        const ObjectRef<IBitmap> shown = render(window);
        const std::string path = (std::filesystem::path(folder) / file).string();
        return shown && opaque(*shown, file) && ZorvWritePngFile(shown.get(), path.c_str());
    }

    /** A window shows no transparency: its picture is opaque, or its back was not painted. */
    bool opaque(IBitmap& shown, const char* file) {
        std::int32_t seeThrough = 0;
        for (std::int32_t y = 0; y < shown.getPixelHeight(); ++y)
            for (std::int32_t x = 0; x < shown.getPixelWidth(); ++x)
                seeThrough += shown.getPixel(x, y).alpha != 255 ? 1 : 0;
        return check(std::string("opaque ") + file, seeThrough == 0,
                     std::to_string(seeThrough) + " pixels of the picture are not opaque");
    }

    /** The window's bottom-right corner, where no control lies, shows the back its form's style gives it. */
    void backColour(const char* step, const char* window, const char* colorName) {
        const ObjectRef<IBitmap> shown = render(window);
        ITheme* theme = ZorvGetThemeManager().getCurrentTheme();
        if (!shown || !theme || shown->getPixelWidth() < 2 || shown->getPixelHeight() < 2) {
            check(step, false, "no picture of the window, or no theme");
            return;
        }
        const Color expected = theme->getColor(colorName, Color());
        const Color seen = shown->getPixel(shown->getPixelWidth() - 2, shown->getPixelHeight() - 2);
        char detail[160];
        std::snprintf(detail, sizeof detail,
                      "the corner shows #%02X%02X%02X%02X, \"%s\" is #%02X%02X%02X%02X", seen.red, seen.green,
                      seen.blue, seen.alpha, colorName, expected.red, expected.green, expected.blue,
                      expected.alpha);
        check(step, expected.alpha == 255 && seen.toWord() == expected.toWord(), detail);
    }

    static ObjectRef<IBitmap> render(const char* window) {
        IView* view = ZorvGetWindowManager().getWindowView(window);
        NativeView* native = view ? NativeView::from(view) : nullptr;
        auto* backend = dynamic_cast<HeadlessBackend*>(&ZorvGetGUI().getBackend());
        if (!native || !native->windowState() || !backend) return {};
        return adoptRef(backend->renderWindow(native->windowState()->id));
    }

    /** The user closes the host's window and opens the demo again from the start page, twice. */
    void reopenDemo(DAWNetworkManager& hosts) {
        IWindowManager& windows = ZorvGetWindowManager();
        for (int round = 1; round <= 2; ++round) {
            ControlPanelItem* item = findOpenItem(hosts);
            IView* window =
                item && item->hasWindow() ? windows.getWindowView(item->getWindowId().c_str()) : nullptr;
            if (window) ZorvGetGUI().closeWindow(window); // as its close button does
            clock.advance(100);
            const bool closed = window && !windows.isWindowShown(item->getWindowId().c_str());
            hosts.openDemo();
            clock.advance(DAWNetworkItem::kOpenDelay + 200);
            item = findOpenItem(hosts);
            const bool shown =
                item && item->hasWindow() && windows.isWindowShown(item->getWindowId().c_str());
            const char* detail = !window   ? (item ? "the host's window was not open" : "no host item")
                                 : !closed ? "the host's window did not close"
                                 : !shown  ? "the host's window did not open again"
                                           : "the host's window closed and shown again";
            check("reopen the demo " + std::to_string(round), closed && shown, detail);
        }
    }

    static ControlPanelItem* findOpenItem(DAWNetworkManager& hosts) {
        for (const ObjectRef<NetworkItem>& entry : hosts.getNetworkList().getItems()) {
            ControlPanelItem* item = ControlPanelItem::castFrom(entry->asUnknown());
            if (item && (item->getPanel() || item->isOpenPending())) return item;
        }
        return nullptr;
    }
};

} // namespace

std::int32_t runSelfTest(MainModule& module, const std::vector<std::string>& arguments, std::string folder) {
    if (folder.empty()) folder = "zadavu-self-test";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "zadavu: cannot make the self-test folder %s: %s\n", folder.c_str(),
                     error.message().c_str());
        return 1;
    }
    folder = std::filesystem::absolute(folder, error).string();
    SelfTest test(folder);
    EntryServices services = getDefaultEntryServices();
    services.startGUI = [](IModule&) {
        ZorvGetGUI().setBackend(std::make_shared<HeadlessBackend>());
        return ZorvGetGUI().startup(nullptr);
    };
    services.createApplication = []() -> ObjectRef<Application> {
        auto application = makeRef<CorvaneApp>();
        application->setSingleInstance(false); // beside a running instance, and never handing over
        return application;
    };
    services.run = [&test](IModule& main) {
        test.run(main);
        return 0;
    };
    // Warnings and reports (of any thread) go on to standard error as well.
    std::mutex printing;
    std::string printed;
    ZorvSetDebugOutput([&](std::string_view text) {
        const std::lock_guard lock(printing);
        printed.append(text);
        std::fwrite(text.data(), 1, text.size(), stderr);
    });
    runProgram(module, arguments, services);
    ZorvSetDebugOutput({});
    test.quiet(printed);
    const bool written = test.writeSummary();
    bool all = written && !test.steps.empty();
    for (const SelfTestStep& step : test.steps)
        all = all && step.held;
    std::printf("Self-test pictures and summary: %s\n", folder.c_str());
    return all ? 0 : 1;
}

} // namespace tz
