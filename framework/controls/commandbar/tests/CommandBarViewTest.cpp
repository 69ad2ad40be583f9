/*
 * Drives the command bar's view on a headless GUI: pages built from a model's groups, edit mode,
 * presses, button scaling, and scrolling by wheel and drag. BarViewFixture builds a small model
 * and a bar showing it, and RecordingHandler collects the commands that presses send.
 * ScrolledBarFixture puts the same bar into a scroll view and a window, so that injected pointer
 * events travel the real path to the buttons. Tests then compare the recorded commands, the page
 * titles and the bar's left edge.
 */
#include "framework/controls/commandbar/CommandBarView.h"

#include "foundation/objects/core/Variant.h"
#include "framework/application/gui/GuiServices.h"
#include "framework/controls/commandbar/CommandBarModel.h"
#include "platform/base/Commands.h"
#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/views/View.h"
#include "platform/gui/views/testing/EventBuilders.h"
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
    // The text joins category, name and the title of the invoking item, as in "Transport/Play from
    // Play". A command sent without an item ends in "nothing", so a lost invoker shows up in the
    // comparison.
    bool interpretCommand(const CommandRequest& command) override {
        const CommandBarItem* item = CommandBarItem::castFrom(command.invoker);
        commands.push_back(std::string(command.getCategory()) + "/" + command.getName() + " from " +
                           (item ? item->getText("title").toUTF8() : "nothing"));
        return true;
    }
    std::vector<std::string> commands;
};

// Builds two groups: Transport with three buttons and a placeholder, and View with no buttons. The
// bar is made through the plug-in manager as an IView, and the class behind it is then recovered
// for the calls that IView lacks.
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
            // The colour exceeds the largest signed 32-bit value, so it is passed as 64 bits to
            // stay positive.
            button->setProperty("color", Variant(std::int64_t(0xFF88816C)));
        }
        model->createItem("CustomItem", String(), transport, -1)->setProperty("type", Variant("AddItem"));
        model->createItem("Group", String("View"), nullptr, -1);
        model->createItem("CustomItem", String(), nullptr, -1)->setProperty("type", Variant("AddGroup"));
        void* made = nullptr;
        ASSERT_EQ(ZorvGetPlugInManager().createInstance(CommandBarView::kClassID, IView::iid, &made),
                  kResultOk);
        // createInstance already counted a reference for the caller; adoptRef takes it over
        // without adding another. bar is a plain pointer to the same object and lives only as long
        // as view holds it.
        view = adoptRef(static_cast<IView*>(made));
        bar = CommandBarView::fromView(view.get());
        ASSERT_TRUE(bar);
        bar->setModel(model);
        bar->setCommandHandler(&handler);
    }
    void TearDown() override {
        // The handler is a member of the fixture, so the bar has to let go of it first, and this
        // must happen while view still keeps bar alive.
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
    // The second page starts exactly one page width from the left, so the pages touch without a
    // gap.
    EXPECT_EQ(view->getChild(1)->getSize().left, CommandBarView::pageWidth());
    EXPECT_EQ(view->getChild(0)->countChildren(), 3) << "no placeholder out of edit mode";
    bar->setEditMode(true);
    // Edit mode brings out both placeholders: the one at the top level becomes a page titled "Add
    // Page", and the one in Transport a fourth child of its page.
    EXPECT_EQ(pageTitles(), (std::vector<std::string>{"Transport", "View", "Add Page"}));
    EXPECT_EQ(view->getChild(0)->countChildren(), 4);
}

TEST_F(BarViewFixture, FollowsTheModel) {
    // The change goes through the model, whose message the bar follows; the test asks for no
    // refresh before reading the titles again.
    model->setItemProperty(model->getRoot()->getChild(1), "title", Variant(String("Zoom")));
    EXPECT_EQ(pageTitles(), (std::vector<std::string>{"Transport", "Zoom"}));
    model->removeItem(model->getRoot()->getChild(0));
    EXPECT_EQ(pageTitles(), (std::vector<std::string>{"Zoom"}));
}

TEST_F(BarViewFixture, APressRunsTheButtonsCommand) {
    IView* page = view->getChild(0);
    // Group 0, child 1 is Play. Its title and command name are the same word, so the expected
    // record holds it twice.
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
    // Zero is refused and the former scale stays, so the bar keeps 0.5 and does not fall back to
    // 1.
    bar->setScaleY(0.0f);
    EXPECT_FLOAT_EQ(bar->getScaleY(), 0.5f) << "no scale that folds the bar";
}

// The bar in a 400-point scroll view, as the skin places it: a drag and any wheel move the pages, a press
// without a drag still runs its button.
struct ScrolledBarFixture : BarViewFixture {
    // The base fixture comes first because it makes the bar that is nested here: bar into scroll
    // view, scroll view into window. The window's id is kept since injected events are addressed
    // by it.
    void SetUp() override {
        BarViewFixture::SetUp();
        window = makeWindow(Rect(0, 0, 400, 300));
        windowId = idOf(window.get());
        scroller = makeView(kScrollViewClass, Rect(0, 0, 400, 300));
        scroller->addChild(view.get());
        window->addChild(scroller.get());
        gui.runPass();
    }
    void TearDown() override {
        // The window goes first, while the bar inside it still exists; the base fixture then
        // detaches the handler and drops its hold on the bar.
        window.reset();
        BarViewFixture::TearDown();
    }
    // Injecting only queues the event for the backend; the pass lets the GUI handle it, so a test
    // can check the outcome right after the call.
    void send(BackendEvent event) {
        backend->inject(std::move(event));
        gui.runPass();
    }
    // The bar's offset within the scroll view: 0 at the start, and negative once the pages have
    // moved left.
    std::int32_t left() const { return view->getSize().left; }
    IScrollView* scroll() const {
        auto face = adoptRef(tz::queryInterface<IScrollView>(scroller.get()));
        return face.get(); // the view keeps it
    }

    ObjectRef<IView> window;
    ObjectRef<IView> scroller;
    WindowId windowId = 0;
};

TEST_F(ScrolledBarFixture, AnyWheelScrollsThePagesSideways) {
    // Play lies at (124, 6) .. (236, 102); the two pages are 1428 wide, 1028 more than the view shows.
    const struct {
        const char* label;
        std::int32_t direction;
        std::uint32_t keys;
        std::int32_t moved;
    } cases[] = {
        {"a vertical wheel down", WheelEvent::kDown, 0, -40},
        {"with Shift", WheelEvent::kDown, kShiftKey, -40},
        {"a sideways wheel", WheelEvent::kRight, 0, -40},
        {"up goes back", WheelEvent::kUp, 0, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case starts again from -400, which leaves room both ways within 0 to -1028. One
        // notch moves 40 points, so down ends at -440 and up at -360.
        scroll()->moveTo(Point(-400, 0));
        send(test::wheelAt(windowId, Point(180, 50), c.direction, 1, c.keys));
        EXPECT_EQ(left(), -400 + c.moved);
    }
    // Held at both ends.
    scroll()->moveTo(Point(0, 0));
    // From 0 an upward notch would lead to 40; the offset stays at 0, so no gap opens before the
    // first page.
    send(test::wheelAt(windowId, Point(180, 50), WheelEvent::kUp));
    EXPECT_EQ(left(), 0);
    EXPECT_TRUE(handler.commands.empty());
}

TEST_F(ScrolledBarFixture, ADragScrollsAndAPressRunsTheButton) {
    // A drag from Play to the left moves the pages with the pointer and runs nothing.
    send(test::pressAt(windowId, Point(180, 50)));
    send(test::moveTo(windowId, Point(150, 52)));
    send(test::moveTo(windowId, Point(20, 55)));
    send(test::releaseAt(windowId, Point(20, 55)));
    // The pointer went from 180 to 20, and the pages followed by the same 160 points.
    EXPECT_EQ(left(), -160);
    EXPECT_TRUE(handler.commands.empty());
    // A drag past the end stops there; one from the page's free area below the buttons too.
    send(test::pressAt(windowId, Point(100, 280)));
    // Moves 200 points right from an offset of -160, which would end at 40 but stops at 0. The
    // next step relies on that, since Play lies under (180, 50) only when the pages are back at
    // the start.
    send(test::moveTo(windowId, Point(300, 280)));
    send(test::releaseAt(windowId, Point(300, 280)));
    EXPECT_EQ(left(), 0);
    // A press that barely moves is a press: Play runs on the release.
    send(test::pressAt(windowId, Point(180, 50)));
    // Two points across and one down are too little to count as a drag, and the command still
    // waits for the release.
    send(test::moveTo(windowId, Point(182, 51)));
    EXPECT_TRUE(handler.commands.empty());
    send(test::releaseAt(windowId, Point(182, 51)));
    EXPECT_EQ(left(), 0);
    EXPECT_EQ(handler.commands, (std::vector<std::string>{"Transport/Play from Play"}));
}

} // namespace
} // namespace tz::test
