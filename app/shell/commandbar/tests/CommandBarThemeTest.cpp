// The command bar page of the application theme: its forms bind to the command bar component.
#include "app/shell/commandbar/CommandComponent.h"
#include "app/shell/commandbar/testing/CommandBarTesting.h"

#include "framework/application/gui/GuiServices.h"
#include "framework/controls/commandbar/CommandBarModel.h"
#include "framework/controls/commandbar/CommandBarView.h"
#include "framework/controls/stock/StockControl.h"
#include "framework/controls/stock/StockControls.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/themes/ThemeManager.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/View.h"
#include "zadavu/views/PagesComponent.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tz::test {
namespace {

class CommandBarTheme : public CommandBarFixture {
protected:
    void SetUp() override {
        CommandBarFixture::SetUp();
        ZorvResetGUI();
        gui.setBackend(backend);
        gui.startup(nullptr);
        registerStockControls();
        registerCommandBarClasses();
        theme = adoptRef(ZorvGetThemeManager().loadTheme("resource:///themes/zadavu/commandbar.xml",
                                                         "zadavu-commandbar", nullptr));
        ASSERT_TRUE(theme);
        bar = makeRef<CommandComponent>();
    }
    void TearDown() override {
        if (theme) ZorvGetThemeManager().unloadTheme(theme.get());
        theme.reset();
        unregisterStockControls();
        bar.reset();
        ZorvResetGUI();
        CommandBarFixture::TearDown();
    }

    static IView* find(IView* view, const char* name) {
        for (std::int32_t n = 0; view && n < view->countChildren(); ++n) {
            IView* child = view->getChild(n);
            if (View::getName(child) == name) return child;
            if (IView* found = find(child, name)) return found;
        }
        return nullptr;
    }
    IParameter* boundTo(IView* form, const char* name) {
        IView* control = find(form, name);
        EXPECT_TRUE(control) << name;
        IParameterControl* face = control ? getParameterControl(control) : nullptr;
        return face ? face->getParameter() : nullptr;
    }

    IGUI& gui = ZorvGetGUI();
    std::shared_ptr<HeadlessBackend> backend = std::make_shared<HeadlessBackend>();
    ObjectRef<ITheme> theme;
    ObjectRef<CommandComponent> bar;
};

TEST_F(CommandBarTheme, TheBarFormBindsToTheComponent) {
    ObjectRef<IView> form = adoptRef(theme->createView("Commands", bar->asUnknown()));
    ASSERT_TRUE(form);
    EXPECT_EQ(boundTo(form.get(), "editMode"), bar->findParameter("editMode"));
    EXPECT_EQ(boundTo(form.get(), "Pages/pages"), bar->getPages()->getPagesParam());
    EXPECT_TRUE(find(form.get(), "LayoutHelper"));
}

TEST_F(CommandBarTheme, TheScrollerHoldsTheBarView) {
    ObjectRef<IView> form = adoptRef(theme->createView("CommandsScroller", bar->asUnknown()));
    ASSERT_TRUE(form);
    IView* view = find(form.get(), "commandBar");
    ASSERT_TRUE(view);
    CommandBarView* barView = CommandBarView::fromView(view);
    ASSERT_TRUE(barView);
    barView->setModel(bar->getModel());
    EXPECT_EQ(barView->getModel(), bar->getModel());
}

TEST_F(CommandBarTheme, EveryFormOfThePageIsThere) {
    for (const char* name : {"Commands", "CommandsScroller", "PageButtons", "CommandBarItem"})
        EXPECT_TRUE(theme->hasForm(name)) << name;
    ObjectRef<IView> buttons = adoptRef(theme->createView("PageButtons", bar->asUnknown()));
    EXPECT_EQ(boundTo(buttons.get(), "Pages/pages"), bar->getPages()->getPagesParam());
}

} // namespace
} // namespace tz::test
