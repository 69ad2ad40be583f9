// The start page part of the application theme: loadable alone, its window shows the host list in its list
// view and its button holds "openDemo", which opens the demo host.
#include "app/shell/hostlist/DAWNetworkManager.h"
#include "app/shell/hostlist/testing/HostListTesting.h"
#include "foundation/objects/core/Variant.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/controls/itemviews/ItemViewFaces.h"
#include "framework/controls/itemviews/ItemViews.h"
#include "framework/controls/stock/StockControl.h"
#include "framework/controls/stock/StockControls.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/commands/WindowManager.h"
#include "platform/gui/themes/ThemeManager.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/View.h"
#include "platform/gui/views/ViewController.h"

#include <gtest/gtest.h>

#include <string>

namespace tz {
namespace {

constexpr const char* kStartPagePart = "resource:///themes/default/startpage.xml";

class StartPage : public test::HostListFixture {
protected:
    void SetUp() override {
        HostListFixture::SetUp();
        registerStockControls();
        registerItemViews();
        part = adoptRef(ZorvGetThemeManager().loadTheme(kStartPagePart, "default", nullptr));
        ASSERT_TRUE(part);
        // The start page made from the part with the host list as controller.
        ZorvGetWindowManager().setTheme(part.get());
        ZorvGetWindowManager().unregisterWindow(DAWNetworkManager::kStartPage);
        WindowDescription window;
        window.name = DAWNetworkManager::kStartPage;
        window.form = DAWNetworkManager::kStartPage;
        window.style = "Main";
        ASSERT_TRUE(ZorvGetWindowManager().registerWindow(window, host->asUnknown()));
    }
    void TearDown() override {
        ZorvGetWindowManager().reset();
        if (part) ZorvGetThemeManager().unloadTheme(part.get());
        part.reset();
        unregisterItemViews();
        unregisterStockControls();
        HostListFixture::TearDown();
    }

    static IView* find(IView* view, const char* name, std::int32_t depth = 0) {
        for (std::int32_t n = 0; view && depth < 16 && n < view->countChildren(); ++n) {
            IView* child = view->getChild(n);
            Variant text;
            if (child->getProperty(text, kViewName) && text.asString().toUTF8() == name) return child;
            if (IView* found = find(child, name, depth + 1)) return found;
        }
        return nullptr;
    }
    static IItemView* listOf(IView* view) {
        const auto host = adoptRef(tz::queryInterface<IViewControllerHost>(view));
        const auto list = adoptRef(tz::queryInterface<IItemView>(host ? host->getController() : nullptr));
        return list.get(); // the view holds it
    }
    IView* openStartPage() {
        EXPECT_TRUE(ZorvGetWindowManager().openWindow(DAWNetworkManager::kStartPage));
        return ZorvGetWindowManager().getWindowView(DAWNetworkManager::kStartPage);
    }

    ObjectRef<ITheme> part;
};

TEST_F(StartPage, ThePartHasTheFormAndItsStyles) {
    EXPECT_TRUE(part->hasForm(DAWNetworkManager::kStartPage));
    for (const char* style : {"StartPage", "StartPage.List", "StartPage.Button"})
        EXPECT_NE(part->getStyle(style), nullptr) << style;
}

TEST_F(StartPage, TheListShowsTheVisibleHostsAndTheButtonHoldsOpenDemo) {
    test::AnnouncedRoot& demo = serveDemo();
    start();
    ASSERT_NE(announce("Tessaro", "5.0 Win", "DAW", 0), nullptr);
    IView* page = openStartPage();
    ASSERT_NE(page, nullptr);

    IView* listView = find(page, DAWNetworkManager::kHostListView);
    ASSERT_NE(listView, nullptr);
    IItemView* list = listOf(listView);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->getModel(), static_cast<IItemModel*>(&host->getNetworkList()));
    EXPECT_EQ(list->countRows(), 1) << "the demo host is not among the rows";

    IView* button = find(page, DAWNetworkManager::kOpenDemo);
    ASSERT_NE(button, nullptr);
    IParameterControl* control = getParameterControl(button);
    ASSERT_NE(control, nullptr);
    IParameter* openDemo = host->findParameterByTag(DAWNetworkManager::kOpenDemoTag);
    ASSERT_EQ(control->getParameter(), openDemo);

    // The button's parameter opens the demo host.
    openDemo->setValue(Variant(1), true);
    pass(DAWNetworkItem::kOpenDelay);
    test::settleDiscovery();
    DAWNetworkItem* item = itemOf(demo);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(syncStateOf(*item), 2);
}

TEST_F(StartPage, AReopenedPageIsBoundAgain) {
    start();
    IView* first = openStartPage();
    ASSERT_NE(first, nullptr);
    ZorvGetWindowManager().closeWindow(DAWNetworkManager::kStartPage);
    IView* page = openStartPage();
    ASSERT_NE(page, nullptr);
    IItemView* list = listOf(find(page, DAWNetworkManager::kHostListView));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->getModel(), static_cast<IItemModel*>(&host->getNetworkList()));
}

} // namespace
} // namespace tz
