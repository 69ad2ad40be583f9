#include "framework/controls/commandbar/CommandBarView.h"

#include "foundation/objects/core/Variant.h"
#include "framework/application/gui/GuiServices.h"
#include "framework/controls/commandbar/CommandBarModel.h"
#include "platform/base/Commands.h"
#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/views/View.h"
#include "platform/gui/views/testing/GUITestFixture.h"
#include "platform/system/plugins/PlugInManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tz::test {
namespace {

/** Writes down the commands it is given, with the item's title. */
class RecordingHandler : public Counted<ICommandHandler> {
public:
    bool checkCommandCategory(const CommandRequest&) override { return true; }
    bool interpretCommand(const CommandRequest& command) override {
        const CommandBarItem* item = CommandBarItem::castFrom(command.invoker);
        commands.push_back(std::string(command.getCategory()) + "/" + command.getName() + " from " +
                           (item ? item->getText("title").toUTF8() : "nothing"));
        return true;
    }
    std::vector<std::string> commands;
};

struct BarViewFixture : GUITest {
    void SetUp() override {
        GUITest::SetUp();
        registerCommandBarClasses();
        model = makeRef<CommandBarModel>();
        CommandBarItem* transport = model->createItem("Group", String("Transport"), nullptr, -1);
        for (const char* title : {"Stop", "Play", "Record"}) {
            CommandBarItem* button = model->createItem("Button", String(title), transport, -1);
            button->setProperty("commandCategory", Variant("Transport"));
            button->setProperty("commandName", Variant(title));
            button->setProperty("color", Variant(std::int64_t(0xFF88816C)));
        }
        model->createItem("CustomItem", String(), transport, -1)->setProperty("type", Variant("AddItem"));
        model->createItem("Group", String("View"), nullptr, -1);
        model->createItem("CustomItem", String(), nullptr, -1)->setProperty("type", Variant("AddGroup"));
        void* made = nullptr;
        ASSERT_EQ(ZorvGetPlugInManager().createInstance(CommandBarView::kClassID, IView::iid, &made),
                  kResultOk);
        view = adoptRef(static_cast<IView*>(made));
        bar = CommandBarView::fromView(view.get());
        ASSERT_TRUE(bar);
        bar->setModel(model);
        bar->setCommandHandler(&handler);
    }
    void TearDown() override {
        bar->setCommandHandler(nullptr);
        view.reset();
        GUITest::TearDown();
    }
    std::vector<std::string> pageTitles() const {
        std::vector<std::string> titles;
        for (std::int32_t n = 0; n < view->countChildren(); ++n)
            titles.push_back(View::getTitle(view->getChild(n)).toUTF8());
        return titles;
    }

    ObjectRef<CommandBarModel> model;
    ObjectRef<IView> view;
    CommandBarView* bar = nullptr;
    RecordingHandler handler;
};

TEST_F(BarViewFixture, ShowsTheGroupsAsPagesSideBySide) {
    EXPECT_EQ(View::getName(view.get()).toUTF8(), "commandBar");
    EXPECT_EQ(pageTitles(), (std::vector<std::string>{"Transport", "View"}));
    EXPECT_EQ(view->getChild(1)->getSize().left, CommandBarView::pageWidth());
    EXPECT_EQ(view->getChild(0)->countChildren(), 3) << "no placeholder out of edit mode";
    bar->setEditMode(true);
    EXPECT_EQ(pageTitles(), (std::vector<std::string>{"Transport", "View", "Add Page"}));
    EXPECT_EQ(view->getChild(0)->countChildren(), 4);
}

TEST_F(BarViewFixture, FollowsTheModel) {
    model->setItemProperty(model->getRoot()->getChild(1), "title", Variant(String("Zoom")));
    EXPECT_EQ(pageTitles(), (std::vector<std::string>{"Transport", "Zoom"}));
    model->removeItem(model->getRoot()->getChild(0));
    EXPECT_EQ(pageTitles(), (std::vector<std::string>{"Zoom"}));
}

TEST_F(BarViewFixture, APressRunsTheButtonsCommand) {
    IView* page = view->getChild(0);
    ASSERT_TRUE(bar->pressItem(model->getRoot()->getChild(0)->getChild(1)));
    EXPECT_FALSE(bar->pressItem(model->getRoot()->getChild(0))) << "a page is no button";
    EXPECT_EQ(handler.commands, (std::vector<std::string>{"Transport/Play from Play"}));
    EXPECT_EQ(page->countChildren(), 3);
}

TEST_F(BarViewFixture, ScalesTheButtonHeight) {
    const std::int32_t full = view->getChild(0)->getChild(0)->getSize().height();
    EXPECT_EQ(full, CommandBarView::kButtonHeight);
    bar->setScaleY(0.5f);
    EXPECT_EQ(view->getChild(0)->getChild(0)->getSize().height(), CommandBarView::kButtonHeight / 2);
    bar->setScaleY(0.0f);
    EXPECT_FLOAT_EQ(bar->getScaleY(), 0.5f) << "no scale that folds the bar";
}

} // namespace
} // namespace tz::test
