// The host client's window: its page buttons show each page's form with that page's controller, and the
// dialog mirror's layer lies over the page only while a host dialog is up. Each page is also drawn by the
// headless back end into a picture.
#include "app/mixer/DAWMixer.h"
#include "app/shell/commandbar/CommandComponent.h"
#include "app/shell/host/FormSwitchView.h"
#include "app/shell/host/HostClasses.h"
#include "app/shell/host/ZadavuDialogComponent.h"
#include "app/shell/host/tests/HostClientTesting.h"
#include "app/show/screens/ShowComponent.h"
#include "foundation/objects/attributes/Attributes.h"
#include "framework/application/gui/GuiServices.h"
#include "framework/controls/commandbar/CommandBarModel.h"
#include "framework/controls/stock/StockControl.h"
#include "framework/controls/stock/StockControls.h"
#include "platform/base/Commands.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/commands/WorkspaceManager.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/themes/ThemeManager.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/NativeView.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/View.h"
#include "platform/gui/views/testing/EventBuilders.h"
#include "platform/system/core/testing/DebugCapture.h"
#include "zadavu/builder/testing/BuilderTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include <unistd.h>

#ifndef TZ_SCREENSHOT_DIR
#define TZ_SCREENSHOT_DIR "screenshots"
#endif

namespace tz {
namespace {

/** The application theme as the program puts it together: the parts of the pages' forms. */
constexpr const char* kThemeDocument = R"(<?xml version="1.0" encoding="UTF-8"?>
<Theme name="default">
	<Include url="resource:///themes/default/hostclient.xml"/>
	<Include url="resource:///themes/default/mixer.xml"/>
	<Include url="resource:///themes/default/show.xml"/>
	<Include url="resource:///themes/default/commandbar.xml"/>
</Theme>
)";

// The page buttons lie at (576, 8), 440 wide, one quarter per page; the dialog layer at (262, 180).
constexpr std::int32_t kButtonsLeft = 576;
constexpr std::int32_t kButtonWidth = 110;
constexpr std::int32_t kButtonsMiddle = 24;
const Point kInsideLayer(512, 300);

class HostWindow : public ::testing::Test {
protected:
    // The client mirrors the whole host model, by far the costliest part of a case, and the cases only
    // change its page and open and close a host dialog: one client per suite, put back as it came.
    static void SetUpTestSuite() {
        tree = new test::HostClientTree;
        firstPage = tree->client->getPageList()->getValue().asInt();
    }
    static void TearDownTestSuite() {
        delete tree;
        tree = nullptr;
    }
    /** The shared client as a new one is: no host dialog up, the page a new client shows, nothing sent. */
    static void restoreClient() {
        if (tree->client->getDialog()->isDialogShown())
            tree->server->sendMessage(*test::ScriptedServer::makeMessage("EndDialog"),
                                      tree->client->getLocalId());
        tree->client->getPageList()->setValue(Variant(firstPage), true);
        test::deliverPacketsAndSignals();
        tree->server->clear();
    }

    void SetUp() override {
        ASSERT_NE(tree, nullptr);
        restoreClient();
        ASSERT_FALSE(client().getDialog()->isDialogShown());
        ZorvResetGUI();
        gui.setBackend(backend);
        gui.startup(nullptr);
        registerStockControls();
        registerCommandBarClasses();
        installControllerUserControls(); // as the application does
        const std::filesystem::path folder =
            std::filesystem::path(::testing::TempDir()) / ("hostwindow-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        themeFile = (folder / "theme.xml").string();
        std::ofstream(themeFile) << kThemeDocument;
        theme = adoptRef(ZorvGetThemeManager().loadTheme(themeFile.c_str(), "default", nullptr));
        ASSERT_TRUE(theme);

        window = adoptRef(gui.createWindow(Rect(0, 0, 1024, 600), 1));
        ASSERT_TRUE(window);
        windowId = NativeView::from(window.get())->windowState()->id;
        showFormOf(client());
    }
    /** The window shows the host client form of panel (in place of the one it showed). */
    void showFormOf(DAWClientComponent& panel) {
        if (form) window->removeChild(form.get());
        form = adoptRef(theme->createView(DAWClientComponent::kFormName, panel.asUnknown()));
        ASSERT_TRUE(form);
        window->addChild(form.get());
        gui.runPass();
    }
    void TearDown() override {
        if (window && form) window->removeChild(form.get());
        form.reset();
        window.reset();
        if (theme) ZorvGetThemeManager().unloadTheme(theme.get());
        theme.reset();
        ZorvGetThemeManager().setUserControlFactory({});
        unregisterStockControls();
        ZorvResetGUI();
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::path(themeFile).parent_path(), ignored);
    }

    DAWClientComponent& client() { return *tree->client; }

    static IView* find(IView* view, const char* name) { return test::findNamedView(view, name); }
    static IParameter* boundTo(IView* root, const char* name) { return test::boundParameter(root, name); }
    /** What the window system would deliver, then the posted switch and a pass of the GUI. */
    void settle() {
        test::deliverPacketsAndSignals();
        gui.runPass();
    }
    void click(Point at) {
        backend->inject(test::mouseInput(windowId, MouseEvent::kDown, at, kLeftButton));
        gui.runPass();
        backend->inject(test::mouseInput(windowId, MouseEvent::kUp, at, 0));
        settle();
    }
    void pressPageButton(std::int32_t page) {
        click(Point(kButtonsLeft + kButtonWidth * page + kButtonWidth / 2, kButtonsMiddle));
    }
    FormSwitchView* pageView() {
        return FormSwitchView::fromView(find(form.get(), DAWClientComponent::kPageView));
    }
    FormSwitchView* dialogLayer() {
        return FormSwitchView::fromView(find(form.get(), DAWClientComponent::kDialogLayer));
    }
    /** The window's picture, written under the screenshots folder; the number of colours it holds. */
    std::size_t picture(const std::string& name) {
        ObjectRef<IBitmap> shown = adoptRef(backend->renderWindow(windowId));
        if (!shown) return 0;
        const std::filesystem::path folder(TZ_SCREENSHOT_DIR);
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        const std::string path = (folder / ("hostclient-" + name + ".png")).string();
        EXPECT_TRUE(ZorvWritePngFile(shown.get(), path.c_str())) << path;
        BitmapPixels pixels;
        if (!ZorvGetBitmapPixels(shown.get(), pixels)) return 0;
        std::set<std::uint32_t> colours;
        for (std::int32_t y = 0; y < pixels.height; y += 2) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(pixels.data + y * pixels.stride);
            for (std::int32_t x = 0; x < pixels.width; x += 2)
                colours.insert(row[x] & 0xFFFFFF);
        }
        return colours.size();
    }

    struct TitleCase {
        const char* what;
        std::int32_t left; // the button's left edge in the window
    };
    struct Span {
        bool found = false;
        std::int32_t first = 0;
        std::int32_t last = 0;
    };
    /** The columns of area in the window's picture that hold light pixels (text in a light colour). */
    Span lightColumns(const Rect& area) {
        Span span;
        ObjectRef<IBitmap> shown = adoptRef(backend->renderWindow(windowId));
        BitmapPixels pixels;
        if (!shown || !ZorvGetBitmapPixels(shown.get(), pixels)) return span;
        for (std::int32_t y = std::max(area.top, 0); y < std::min(area.bottom, pixels.height); ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(pixels.data + y * pixels.stride);
            for (std::int32_t x = std::max(area.left, 0); x < std::min(area.right, pixels.width); ++x) {
                const std::uint32_t p = row[x];
                if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 3 * 180) continue;
                span.first = span.found ? std::min(span.first, x) : x;
                span.last = span.found ? std::max(span.last, x) : x;
                span.found = true;
            }
        }
        return span;
    }

    IGUI& gui = ZorvGetGUI();
    std::shared_ptr<HeadlessBackend> backend = std::make_shared<HeadlessBackend>();
    std::string themeFile;
    ObjectRef<ITheme> theme;
    static test::HostClientTree* tree;
    static std::int32_t firstPage;
    ObjectRef<IView> form;
    ObjectRef<IView> window;
    WindowId windowId = 0;
};

test::HostClientTree* HostWindow::tree = nullptr;
std::int32_t HostWindow::firstPage = 0;

struct PageCase {
    const char* what;
    std::int32_t page;
    const char* form;
    const char* control;   // a control of the page's form
    const char* component; // the component, below the client, whose parameter it binds to
    const char* parameter;
};

class HostWindowPage : public HostWindow, public ::testing::WithParamInterface<PageCase> {};

TEST_P(HostWindowPage, ItsButtonShowsItsFormWithItsController) {
    const PageCase& c = GetParam();
    ASSERT_NE(pageView(), nullptr);
    // Start from another page, so that the press is what brings this one.
    const std::int32_t other = (c.page + 1) % DAWClientComponent::kPageCount;
    pressPageButton(other);
    ASSERT_EQ(client().getPageList()->getValue().asInt(), other);
    pressPageButton(c.page);
    EXPECT_EQ(client().getPageList()->getValue().asInt(), c.page);
    EXPECT_EQ(pageView()->getShownForm(), c.form);

    IView* holder = find(form.get(), DAWClientComponent::kPageView);
    ASSERT_EQ(holder->countChildren(), 1);
    IView* root = holder->getChild(0);
    EXPECT_EQ(root->getSize(), Rect(0, 0, 1024, 552)); // the page fills the space under the buttons
    Component* owner = client().lookupComponent(String(c.component));
    ASSERT_NE(owner, nullptr) << c.component;
    EXPECT_EQ(boundTo(root, c.control), owner->findParameter(c.parameter)) << c.control;
    EXPECT_GT(picture(c.what), 8u);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, HostWindowPage,
    ::testing::Values(PageCase{"mixer", DAWClientComponent::kMixerPage, "DAWClient/Mixer",
                               "options/channelViewMode", "mixer/options", "channelViewMode"},
                      PageCase{"transport", DAWClientComponent::kTransportPage, "DAWClient/Transport",
                               "transport/start", "transport", "start"},
                      PageCase{"show", DAWClientComponent::kShowPage, "Show/SongTransport",
                               "Show/performanceMode", "Show", "performanceMode"},
                      PageCase{"commands", DAWClientComponent::kCommandsPage, "Commands", "editMode",
                               "commands", "editMode"}),
    test::CaseName());

// The show page binds only what the host has: the song's transport while its document is a song, the
// show's own controls once a show comes, and the song's again when it goes. A song leaves no control
// unbound; a show without set-list items has no current or next item whose title its labels could show.
TEST_F(HostWindow, TheShowPageBindsToWhatTheHostsDocumentHas) {
    struct Step {
        const char* classId; // of the host's "show"; null: as the client starts
        const char* form;
        const char* control; // bound to the parameter of that name below the client
        bool quiet;          // no control of the page is left unbound
    };
    const Step steps[] = {
        {nullptr, "Show/SongTransport", "transport/start", true},
        {"{B90855F4-9F05-46EB-A647-49EC9A8161C7}", "Show/Transport", "show/transport/start", false},
        {"{00000000-0000-0000-0000-000000000001}", "Show/SongTransport", "transport/stop", true}};
    // The host's "SynchronizePart" of its "show": the class its document has now.
    const auto synchronizeShow = [&](const char* classId) {
        auto message = test::ScriptedServer::makeMessage("SynchronizePart");
        Attributes::setStringValue(*message, "part", "show");
        Attributes::setStringValue(*message, "classId", classId);
        tree->server->sendMessage(*message, client().getLocalId(), PacketCode::kJsonMessage);
    };
    DebugCapture capture;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.form);
        capture.clear();
        if (step.classId)
            synchronizeShow(step.classId);
        else
            pressPageButton(DAWClientComponent::kShowPage);
        settle();
        EXPECT_EQ(pageView()->getShownForm(), step.form);
        IView* holder = find(form.get(), DAWClientComponent::kPageView);
        ASSERT_EQ(holder->countChildren(), 1);
        const std::string path = step.control;
        Component* owner = client().lookupComponent(String(path.substr(0, path.rfind('/')).c_str()));
        ASSERT_NE(owner, nullptr) << path;
        EXPECT_EQ(boundTo(holder->getChild(0), step.control),
                  owner->findParameter(path.substr(path.rfind('/') + 1).c_str()));
        if (step.quiet) {
            EXPECT_EQ(capture.output().find("Controls warning"), std::string::npos) << capture.output();
        }
    }
}

// Views named by a path come from the component there: the show page's lyrics display from "ShowUI/Lyrics".
TEST_F(HostWindow, ViewsByPathComeFromTheComponentThere) {
    const struct {
        const char* name;
        bool made;
    } cases[] = {
        {"ShowUI/Lyrics/LyricsDisplay", true},
        {"ShowUI/Lyrics/Other", false},
        {"ShowUI/Missing/LyricsDisplay", false},
        {"/LyricsDisplay", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectRef<IView> view = adoptRef(client().makeView(c.name, Variant(), Rect(0, 0, 300, 100)));
        EXPECT_EQ(view != nullptr, c.made);
    }
}

TEST_F(HostWindow, ShowingTheMixerPageBuildsNoChannelTheHostDidNotSend) {
    pressPageButton(DAWClientComponent::kTransportPage);
    const std::int64_t waiting = test::countWaitingComponents(client());
    EXPECT_GT(waiting, 500); // the channels of the groups, but for those the host sent
    pressPageButton(DAWClientComponent::kMixerPage);
    ASSERT_EQ(pageView()->getShownForm(), std::string("DAWClient/Mixer"));
    gui.runPass();
    EXPECT_EQ(test::countWaitingComponents(client()), waiting);
}

TEST_F(HostWindow, TheTransportPageIsShownFirstAndThePageIsNotSentToTheHost) {
    EXPECT_EQ(pageView()->getShownForm(), "DAWClient/Transport");
    pressPageButton(DAWClientComponent::kMixerPage);
    EXPECT_EQ(pageView()->getShownForm(), "DAWClient/Mixer");
    EXPECT_TRUE(tree->server->getReceived().empty());
}

TEST_F(HostWindow, ThePagesAreTheWindowsPagesToAPicturingMode) {
    auto pages = adoptRef(tz::queryInterface<IWindowPages>(client().asUnknown()));
    ASSERT_TRUE(pages);
    ASSERT_EQ(pages->countPages(), DAWClientComponent::kPageCount);
    const char* names[] = {"Mixer", "Transport", "Show", "Commands"};
    for (std::int32_t i = 0; i < pages->countPages(); ++i)
        EXPECT_STREQ(pages->getPageName(i), names[i]);
    EXPECT_STREQ(pages->getPageName(DAWClientComponent::kPageCount), "");
    pages->showPage(DAWClientComponent::kShowPage);
    settle();
    EXPECT_EQ(pageView()->getShownForm(), DAWClientComponent::kSongTransportForm);
    pages->showPage(-1);
    settle();
    EXPECT_EQ(pageView()->getShownForm(), DAWClientComponent::kSongTransportForm)
        << "a page out of range changes nothing";
}

TEST_F(HostWindow, APageWhoseComponentTheModelLacksShowsNothing) {
    HostModelBuilder missing("resource:///no-such-model.xml");
    DebugCapture capture;
    auto lone = makeRef<DAWClientComponent>(missing.get());
    ASSERT_EQ(lone->getMixer(), nullptr);
    showFormOf(*lone);
    lone->getPageList()->setValue(Variant(static_cast<std::int32_t>(DAWClientComponent::kMixerPage)), true);
    settle();
    EXPECT_EQ(pageView()->getShownForm(), "");
    EXPECT_EQ(find(form.get(), DAWClientComponent::kPageView)->countChildren(), 0);
    pressPageButton(DAWClientComponent::kTransportPage);
    EXPECT_EQ(pageView()->getShownForm(), "DAWClient/Transport");
    window->removeChild(form.get());
    form.reset();
}

TEST_F(HostWindow, PerformanceModeCoversTheWindowUntilBack) {
    ShowComponent* show = client().getShow();
    ASSERT_NE(show, nullptr);
    IWorkspace* workspace = client().getWorkspace();
    ASSERT_NE(workspace, nullptr);
    EXPECT_STREQ(workspace->getCurrentPerspective(), "DAWClient");
    IView* layer = find(form.get(), DAWClientComponent::kPerformanceLayer);
    ASSERT_NE(layer, nullptr);
    FormSwitchView* performance = FormSwitchView::fromView(layer);
    ASSERT_NE(performance, nullptr);
    EXPECT_FALSE(layer->isVisible());

    show->getPerformanceMode()->setValue(Variant(1), true);
    settle();
    EXPECT_STREQ(workspace->getCurrentPerspective(), "DAWShowPerformance");
    EXPECT_TRUE(layer->isVisible());
    EXPECT_EQ(performance->getShownForm(), DAWClientComponent::kSongPerformanceForm)
        << "the host has no show";
    ASSERT_EQ(layer->countChildren(), 1);
    EXPECT_EQ(boundTo(layer->getChild(0), "Show/performanceMode"), show->getPerformanceMode());
    EXPECT_NE(find(layer->getChild(0), "ShowUI/Lyrics/LyricsDisplay"), nullptr);
    EXPECT_GT(picture("performance"), 8u);

    CommandRequest back{"Navigation", "Back", false, nullptr};
    EXPECT_TRUE(show->interpretCommand(back));
    settle();
    EXPECT_STREQ(workspace->getCurrentPerspective(), "DAWClient");
    EXPECT_EQ(performance->getShownForm(), "");
    EXPECT_FALSE(layer->isVisible());
    EXPECT_FALSE(show->interpretCommand(back)) << "outside performance mode others may take it";

    // The host's document becomes a show: the show's form, bound below the host's "show".
    const auto synchronizeShow = [&](const char* classId) {
        auto message = test::ScriptedServer::makeMessage("SynchronizePart");
        Attributes::setStringValue(*message, "part", "show");
        Attributes::setStringValue(*message, "classId", classId);
        tree->server->sendMessage(*message, client().getLocalId(), PacketCode::kJsonMessage);
        settle();
    };
    synchronizeShow("{B90855F4-9F05-46EB-A647-49EC9A8161C7}");
    Component* transport = client().lookupComponent(String("show/transport"));
    ASSERT_NE(transport, nullptr);
    show->getPerformanceMode()->setValue(Variant(1), true);
    settle();
    EXPECT_EQ(performance->getShownForm(), DAWClientComponent::kPerformanceForm);
    ASSERT_EQ(layer->countChildren(), 1);
    EXPECT_EQ(boundTo(layer->getChild(0), "show/transport/start"), transport->findParameter("start"));
    EXPECT_GT(picture("show-performance"), 8u);
    EXPECT_TRUE(show->interpretCommand(back));
    settle();
    // As the client was: the host's document no show.
    synchronizeShow("{00000000-0000-0000-0000-000000000001}");
    EXPECT_EQ(client().lookupComponent(String("show/transport")), nullptr);
}

TEST_F(HostWindow, TheDialogLayerLiesOverThePageOnlyWhileAHostDialogIsUp) {
    IView* layer = find(form.get(), DAWClientComponent::kDialogLayer);
    ASSERT_NE(layer, nullptr);
    ASSERT_NE(dialogLayer(), nullptr);
    IView* page = find(form.get(), DAWClientComponent::kPageView);
    const auto under = [&](Point at) {
        IView* view = window->findViewAt(at, true);
        while (view && view != layer && view != page)
            view = view->getParent();
        return view;
    };
    EXPECT_FALSE(layer->isVisible());
    EXPECT_EQ(dialogLayer()->getShownForm(), "");
    EXPECT_EQ(under(kInsideLayer), page);

    auto begin = test::ScriptedServer::makeMessage("BeginDialog");
    Attributes::setInt64Value(*begin, "type", 1);
    Attributes::setString(*begin, "title", String("Save changes?"));
    Attributes::setString(*begin, "button0", String("Yes"));
    Attributes::setString(*begin, "button1", String("No"));
    ASSERT_TRUE(tree->server->sendMessage(*begin, client().getLocalId()));
    settle();
    EXPECT_TRUE(layer->isVisible());
    EXPECT_EQ(dialogLayer()->getShownForm(), DAWClientComponent::kDialogForm);
    EXPECT_EQ(under(kInsideLayer), layer);
    ASSERT_EQ(layer->countChildren(), 1);
    EXPECT_EQ(boundTo(layer->getChild(0), "dialog/firstButtonPush"),
              client().getDialog()->findParameterByTag(ZadavuDialogComponent::kFirstButtonPushTag));
    EXPECT_GT(picture("dialog"), 8u);
    // Each title is drawn readable (light on the button's dark face) and centred in its button.
    for (const TitleCase& title : {TitleCase{"Yes", 262 + 16}, TitleCase{"No", 262 + 176}}) {
        const Span lit = lightColumns(Rect(title.left, 180 + 184, title.left + 148, 180 + 224));
        ASSERT_TRUE(lit.found) << title.what << ": no light text on the button";
        const std::int32_t middle = (lit.first + lit.last) / 2;
        EXPECT_NEAR(middle, title.left + 74, 6)
            << title.what << ": lit from " << lit.first << " to " << lit.last;
    }

    // A press on the first button's title answers the host from inside the layer; the host then ends its
    // dialog.
    const Point firstButton(262 + 16 + 74, 180 + 184 + 20);
    tree->server->clear();
    click(firstButton);
    bool confirmed = false;
    for (const test::ReceivedPacket& packet : tree->server->getReceived())
        confirmed = confirmed || (packet.message && packet.name == "ConfirmDialog");
    std::string chain;
    for (IView* v = window->findViewAt(firstButton, true); v; v = v->getParent())
        chain += "<" + View::getName(v).toUTF8() + ">";
    EXPECT_TRUE(confirmed) << "pressed " << chain;
    ASSERT_TRUE(
        tree->server->sendMessage(*test::ScriptedServer::makeMessage("EndDialog"), client().getLocalId()));
    settle();
    EXPECT_FALSE(layer->isVisible());
    EXPECT_EQ(layer->countChildren(), 0);
    EXPECT_EQ(under(kInsideLayer), page);
}

} // namespace
} // namespace tz
