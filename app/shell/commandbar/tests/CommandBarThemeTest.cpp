// The command bar page of the application theme "default": each form builds with the command bar component
// ("commands") as its controller, every control binds to the parameter its name gives, and the bar view
// inside the layout view shows the component's model and sends through its command handler.
#include "app/shell/commandbar/CommandComponent.h"
#include "app/shell/commandbar/testing/CommandBarTesting.h"

#include "framework/application/components/Component.h"
#include "framework/application/gui/GuiServices.h"
#include "framework/application/gui/UserControl.h"
#include "framework/controls/commandbar/CommandBarModel.h"
#include "framework/controls/commandbar/CommandBarView.h"
#include "framework/controls/itemviews/ColorPalette.h"
#include "framework/controls/stock/StockControl.h"
#include "framework/controls/stock/StockControls.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/graphics/Font.h"
#include "platform/gui/graphics/GraphicsHelper.h"
#include "platform/gui/themes/ThemeManager.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/View.h"
#include "zadavu/views/PagesComponent.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace tz::test {
namespace {

constexpr const char* kPartLocation = "resource:///themes/default/commandbar.xml";

struct FormCase {
    const char* what; // the form
    std::vector<std::string> bound;
    std::vector<std::string> made; // views the form must hold
};

void PrintTo(const FormCase& entry, std::ostream* out) { *out << entry.what; }

const FormCase kFormCases[] = {
    {"Commands", {"editMode", "Pages/pages"}, {"LayoutHelper", "scroller", "commandBar"}},
    {"CommandsScroller", {}, {"LayoutHelper", "scroller", "commandBar"}},
    {"PageButtons", {"Pages/pages"}, {}},
    {"CommandBarItem", {}, {}},
};

/** The forms that hold the bar view: placed, it shows the component's model. */
const FormCase kBarFormCases[] = {kFormCases[0], kFormCases[1]};

class CommandBarForms : public CommandBarFixture, public ::testing::WithParamInterface<FormCase> {
protected:
    void SetUp() override {
        CommandBarFixture::SetUp();
        ZorvResetGUI();
        gui.setBackend(backend);
        gui.startup(nullptr);
        registerStockControls();
        registerCommandBarClasses();
        installControllerUserControls(); // as the application does
        theme = adoptRef(ZorvGetThemeManager().loadTheme(kPartLocation, "default", nullptr));
        ASSERT_TRUE(theme);
        // The host client's context holds the bar as "commands".
        context = makeRef<Component>(String("context"));
        bar = start();
        context->addChild(bar.get());
        bar->retain(); // the context's reference
    }
    void TearDown() override {
        if (bar) bar->terminate();
        if (theme) ZorvGetThemeManager().unloadTheme(theme.get());
        theme.reset();
        ZorvGetThemeManager().setUserControlFactory({});
        unregisterStockControls();
        bar.reset();
        context.reset();
        ZorvResetGUI();
        CommandBarFixture::TearDown();
    }

    static IView* find(IView* view, const std::string& name) {
        for (std::int32_t n = 0; view && n < view->countChildren(); ++n) {
            IView* child = view->getChild(n);
            if (View::getName(child).toUTF8() == name) return child;
            if (IView* found = find(child, name)) return found;
        }
        return nullptr;
    }
    /** Every named control of the tree that shows a parameter, with its name. */
    static void namedControls(IView* view, std::vector<std::pair<std::string, IView*>>& out) {
        for (std::int32_t n = 0; view && n < view->countChildren(); ++n) {
            IView* child = view->getChild(n);
            const std::string name = View::getName(child).toUTF8();
            if (!name.empty() && getParameterControl(child)) out.emplace_back(name, child);
            namedControls(child, out);
        }
    }

    IGUI& gui = ZorvGetGUI();
    std::shared_ptr<HeadlessBackend> backend = std::make_shared<HeadlessBackend>();
    ObjectRef<ITheme> theme;
    ObjectRef<Component> context;
    ObjectRef<CommandComponent> bar;
};

TEST_P(CommandBarForms, BuildAndBindEveryControl) {
    const FormCase& entry = GetParam();
    Component* controller = context->findChildComponent(String("commands"));
    ASSERT_EQ(controller, bar.get());
    ObjectRef<IView> form = adoptRef(theme->createView(entry.what, controller->asUnknown()));
    ASSERT_TRUE(form);

    for (const std::string& name : entry.bound) {
        IView* control = find(form.get(), name);
        ASSERT_NE(control, nullptr) << name;
        IParameterControl* face = getParameterControl(control);
        ASSERT_NE(face, nullptr) << name;
        EXPECT_NE(face->getParameter(), nullptr) << name;
    }
    // No control of the form is left unbound: every name resolves below the controller.
    std::vector<std::pair<std::string, IView*>> controls;
    namedControls(form.get(), controls);
    for (const auto& [name, control] : controls) {
        IParameter* expected = findFormParameter(controller->asUnknown(), name.c_str());
        EXPECT_NE(expected, nullptr) << name;
        EXPECT_EQ(getParameterControl(control)->getParameter(), expected) << name;
    }
    for (const std::string& name : entry.made)
        EXPECT_NE(find(form.get(), name), nullptr) << name;
}

class CommandBarPlacedForms : public CommandBarForms {};

TEST_P(CommandBarPlacedForms, BarShowsTheComponentsModel) {
    const FormCase& entry = GetParam();
    ObjectRef<IView> form = adoptRef(theme->createView(entry.what, bar->asUnknown()));
    ASSERT_TRUE(form);
    CommandBarView* view = CommandBarView::fromView(find(form.get(), CommandComponent::kBarViewName));
    ASSERT_NE(view, nullptr);
    // The layout view the form holds is the component's, and the pages see the bar as their strip.
    EXPECT_EQ(find(form.get(), CommandComponent::kLayoutHelperView), bar->getLayoutView());

    ObjectRef<IView> page = UserControl::make<UserControl>(Rect(0, 0, 1000, 450));
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->addChild(form.get()));
    EXPECT_EQ(view->getModel(), bar->getModel());
    EXPECT_EQ(view->getCommandHandler(), bar->getCommandHandler());
    std::int32_t left = -1;
    EXPECT_TRUE(bar->getPages()->getPageLeft(1, left));
    EXPECT_EQ(left, CommandBarView::pageWidth());

    // Edit mode reaches the placed bar view.
    bar->findParameter("editMode")->setValue(Variant(1), true);
    EXPECT_TRUE(view->isEditMode());
    bar->findParameter("editMode")->setValue(Variant(0), true);
    EXPECT_FALSE(view->isEditMode());
    page->removeChild(form.get());
}

// The theme shortens a title too long for its button in its middle: titles alike at both ends stay apart.
TEST_F(CommandBarForms, TheThemeShortensTitlesInTheirMiddle) {
    ObjectRef<IView> form = adoptRef(theme->createView("Commands", bar->asUnknown()));
    ASSERT_TRUE(form);
    CommandBarView* view = CommandBarView::fromView(find(form.get(), CommandComponent::kBarViewName));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getShortenMode(), IGraphicsHelper::kShortenMiddle);
    const Font font = ZorvGetGraphicsHelper().getDefaultFont();
    const float width = CommandBarView::kButtonWidth - 8;
    const std::string previous = view->shortenTitle("Goto Previous Marker", font, width);
    const std::string next = view->shortenTitle("Goto Next Marker In The Song", font, width);
    for (const std::string& title : {previous, next}) {
        EXPECT_LE(ZorvGetGraphicsHelper().getTextWidth(title, font), width) << title;
        EXPECT_EQ(title.rfind("Goto", 0), 0u) << title;
    }
    EXPECT_NE(previous.find("\u2026"), std::string::npos) << previous;
    EXPECT_EQ(previous.substr(previous.size() - 3), "ker") << previous;
    EXPECT_EQ(view->shortenTitle("Play", font, width), "Play") << "a title that fits stays as it is";
}

// Placed in a page larger than its design, the form fills it and the bar fills the area under the page
// buttons: no bare strip below or beside it; the groups past the right edge are reached by scrolling.
TEST_F(CommandBarForms, TheBarFillsItsPage) {
    ObjectRef<IView> form = adoptRef(theme->createView("Commands", bar->asUnknown()));
    ASSERT_TRUE(form);
    ObjectRef<IView> page = UserControl::make<UserControl>(Rect(0, 0, 1000, 450));
    ASSERT_TRUE(page->addChild(form.get()));
    form->setProperty(kViewSizing, Variant(kAttachAll));
    page->setSize(Rect(0, 0, 1200, 552), kSizeAnnounce);
    IView* scroller = find(form.get(), "scroller");
    IView* barView = find(form.get(), CommandComponent::kBarViewName);
    ASSERT_NE(scroller, nullptr);
    ASSERT_NE(barView, nullptr);
    EXPECT_EQ(find(form.get(), "Pages/pages")->getSize().right, 1196) << "the page buttons span the page";
    EXPECT_EQ(scroller->getSize().width(), 1200);
    EXPECT_EQ(scroller->getSize().height(), 552 - 36);
    EXPECT_EQ(barView->getSize().height(), scroller->getSize().height());
    EXPECT_GT(barView->getSize().width(), scroller->getSize().width()) << "its groups scroll";
    ASSERT_GT(barView->countChildren(), 0);
    EXPECT_EQ(barView->getChild(0)->getSize().height(), barView->getSize().height()) << "and so do its pages";
    page->removeChild(form.get());
}

TEST_F(CommandBarForms, ABarViewOutlivingItsComponentPressesNothing) {
    ObjectRef<CommandComponent> lone = start();
    ObjectRef<IView> form = adoptRef(theme->createView("CommandsScroller", lone->asUnknown()));
    ASSERT_TRUE(form);
    ObjectRef<IView> page = UserControl::make<UserControl>(Rect(0, 0, 1000, 450));
    ASSERT_TRUE(page->addChild(form.get()));
    CommandBarView* view = CommandBarView::fromView(find(form.get(), CommandComponent::kBarViewName));
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->getModel(), lone->getModel());
    CommandBarItem* button = lone->getModel()->getRoot()->getChild(0)->getChild(0);
    ASSERT_EQ(button->getKind(), CommandBarItem::kButton);

    lone->terminate();
    lone.reset(); // the component goes; its bar view stays on screen
    EXPECT_FALSE(view->pressItem(button));
    page->removeChild(form.get());
}

// The command palette is the theme's 5 x 6 image part, line by line: 30 colours in the style's 5 columns.
TEST_F(CommandBarForms, TheCommandPaletteIsTheThemesImagePart) {
    IVisualStyle* style = theme->getStyle("CommandPalette");
    ASSERT_TRUE(style);
    IImage* image = style->getImage("colors");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getWidth(), 5);
    EXPECT_EQ(image->getHeight(), 6);
    auto palette = makeRef<ColorPalette>();
    ASSERT_TRUE(palette->initFromStyle(style));
    ASSERT_EQ(palette->countColors(), 30);
    // Palette words hold red in the low byte: "#6E2A2A" is 0xFF2A2A6E.
    const std::pair<std::int32_t, std::uint32_t> expected[] = {
        {0, 0xFF2A2A6E}, {4, 0xFF5A6E2A}, {5, 0xFF6E5A2A}, {29, 0xFF7340AA}};
    for (const auto& [at, word] : expected)
        EXPECT_EQ(palette->getColor(at), word) << "colour " << at;
}

INSTANTIATE_TEST_SUITE_P(Table, CommandBarForms, ::testing::ValuesIn(kFormCases), test::CaseName());
INSTANTIATE_TEST_SUITE_P(Table, CommandBarPlacedForms, ::testing::ValuesIn(kBarFormCases), test::CaseName());

} // namespace
} // namespace tz::test
