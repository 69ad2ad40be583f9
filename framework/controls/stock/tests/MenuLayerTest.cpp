// Popup menus drawn as modal layers: the item the user chose runs its command, anything else runs nothing;
// headless scripts answer first and every run is recorded.
#include "framework/controls/stock/MenuLayer.h"

#include "foundation/objects/core/Object.h"
#include "platform/base/Commands.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/commands/Menu.h"
#include "platform/gui/services/HeadlessUI.h"
#include "platform/gui/services/PopupMenus.h"
#include "platform/gui/services/Services.h"
#include "platform/gui/views/Events.h"
#include "platform/gui/views/PopupLayer.h"
#include "platform/gui/views/View.h"
#include "platform/gui/views/testing/EventBuilders.h"
#include "platform/gui/views/testing/GUITestFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tz {
namespace {

/** Runs the menu's commands and records them. */
class CommandRecorder : public Implements<Object, ICommandHandler> {
public:
    bool checkCommandCategory(const CommandRequest&) override { return true; }
    bool interpretCommand(const CommandRequest& command) override {
        if (!command.checkOnly) ran.push_back(command.getName());
        return true;
    }
    std::vector<std::string> ran;
};

class PopupMenuTest : public test::GUITest {
protected:
    void SetUp() override {
        GUITest::SetUp();
        ZorvResetServices();
        installMenuLayers();
        window = makeWindow(Rect(0, 0, 400, 300));
        windowId = idOf(window.get());
        // "Edit": Cut, (disabled) Copy, a separator, Paste, and "More" holding Select All.
        menu = adoptRef(ZorvCreateMenu());
        menu->setMenuTitle("Edit");
        menu->setHandler(recorder.get());
        menu->addCommandItem("Cut", "Edit", "Cut", nullptr);
        menu->addCommandItem("Copy", "Edit", "Copy", nullptr)->setEnabled(false);
        menu->addSeparator();
        menu->addCommandItem("Paste", "Edit", "Paste", nullptr);
        ObjectRef<IMenu> more = adoptRef(ZorvCreateMenu());
        more->setMenuTitle("More");
        more->addCommandItem("Select All", "Edit", "Select All", nullptr);
        menu->addSubMenu(more.get());
    }
    void TearDown() override {
        menu = nullptr;
        window = nullptr;
        uninstallMenuLayers();
        ZorvResetServices();
        GUITest::TearDown();
    }

    /** The centre of a row of the menu shown at (40, 30), in window coordinates: its third row (2) is the
        separator, a thin one. */
    static Point rowCentre(std::int32_t row) {
        constexpr std::int32_t thinner = MenuLayer::kRowHeight - MenuLayer::kSeparatorHeight;
        const std::int32_t top = 30 + row * MenuLayer::kRowHeight - (row > 2 ? thinner : 0);
        return Point(40 + MenuLayer::kWidth / 2,
                     top + (row == 2 ? MenuLayer::kSeparatorHeight : MenuLayer::kRowHeight) / 2);
    }
    void tap(Point at) {
        backend->inject(test::pressAt(windowId, at));
        backend->inject(test::releaseAt(windowId, at));
    }
    void key(std::int32_t code) { backend->inject(test::keyInput(windowId, KeyEvent::kDown, code)); }

    bool run(const char* type = "") {
        return ZorvRunPopupMenu(menu.get(), window.get(), Point(40, 30), type);
    }

    ObjectRef<IView> window;
    WindowId windowId = 0;
    ObjectRef<IMenu> menu;
    ObjectRef<CommandRecorder> recorder = makeRef<CommandRecorder>();
};

struct MenuInputCase {
    const char* what;
    const char* type;
    std::vector<std::int32_t> taps; // rows tapped, in order
    std::vector<std::int32_t> keys; // keys pressed after the taps
    std::string ran;                // the command run, or empty
};

const MenuInputCase kMenuInputs[] = {
    {"tap an item", "", {0}, {}, "Cut"},
    {"tap the item after the separator", "", {3}, {}, "Paste"},
    // Nothing chosen: the run ends (headless: once the queue is empty) and nothing runs.
    {"tap a disabled item", "", {1}, {}, ""},
    {"tap the separator", "", {2}, {}, ""},
    {"nothing queued", "", {}, {}, ""},
    {"tap outside", "", {14}, {}, ""},
    {"escape", "", {}, {kKeyEscape}, ""},
    // Keys pass over the disabled item and the separator.
    {"keys down down return", "", {}, {kKeyDown, kKeyDown, kKeyReturn}, "Paste"},
    {"plain sub-menu then its item", "", {4, 1}, {}, "Select All"},
    {"plain sub-menu and back", "", {4, 0, 0}, {}, "Cut"},
    {"tree sub-menu then its item", "TreeMenu", {4, 5}, {}, "Select All"},
    {"tree sub-menu folded again", "TreeMenu", {4, 4, 5}, {}, ""},
};

class PopupMenuInputTest : public PopupMenuTest, public ::testing::WithParamInterface<MenuInputCase> {};

TEST_P(PopupMenuInputTest, TheItemChosenRunsAndNothingElseDoes) {
    const MenuInputCase& c = GetParam();
    for (const std::int32_t row : c.taps)
        tap(rowCentre(row));
    for (const std::int32_t code : c.keys)
        key(code);
    EXPECT_EQ(run(c.type), !c.ran.empty());
    EXPECT_EQ(recorder->ran, c.ran.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.ran});
    EXPECT_EQ(ZorvCountPopups(window.get()), 0) << "the layer is gone";
    const ShownUI* shown = ZorvGetHeadlessUI().lastShown("menu");
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->text, "Edit");
    EXPECT_EQ(shown->reply, c.ran.empty() ? 1 : 0);
    EXPECT_EQ(shown->answer, c.ran);
    EXPECT_FALSE(shown->scripted);
}

INSTANTIATE_TEST_SUITE_P(Inputs, PopupMenuInputTest, ::testing::ValuesIn(kMenuInputs), test::CaseName());

// A menu of the "large" style (an icon menu) has rows for large icons: the centre of its fourth row
// (Paste) lies where a plain menu has no row.
TEST_F(PopupMenuTest, ALargeMenusRowsHoldLargeIcons) {
    const ObjectRef<IString> large = adoptRef(ZorvCreateStringFromCString(kEncodingUTF8, "large", -1));
    VariantData style;
    style.type = VariantData::kString;
    style.string = large;
    ASSERT_TRUE(menu->setMenuProperty(IMenu::kMenuStyleProperty, style));
    tap(Point(40 + MenuLayer::kWidth / 2, 30 + 2 * MenuLayer::kLargeRowHeight + MenuLayer::kSeparatorHeight +
                                              MenuLayer::kLargeRowHeight / 2));
    EXPECT_TRUE(run());
    EXPECT_EQ(recorder->ran, std::vector<std::string>{"Paste"});
}

TEST_F(PopupMenuTest, AScriptedReplyChoosesByTitleBeforeAnythingIsShown) {
    tap(rowCentre(0)); // would choose "Cut" if the layer were shown
    ZorvGetHeadlessUI().addReply({"menu", "Edit", -1, 0, "Select All"});
    ZorvGetHeadlessUI().addReply({"menu", "", -1, 0, "No Such Item"});
    ZorvGetHeadlessUI().addReply({"menu", "", -1, 1, "Cut"});
    EXPECT_TRUE(run());
    EXPECT_FALSE(run()) << "a title the menu does not have chooses nothing";
    EXPECT_FALSE(run()) << "a reply other than 0 chooses nothing";
    EXPECT_EQ(recorder->ran, (std::vector<std::string>{"Select All"}));
    const auto& shown = ZorvGetHeadlessUI().getShown();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_TRUE(shown[0].scripted);
    EXPECT_EQ(shown[0].answer, "Select All");
    EXPECT_EQ(shown[1].reply, 1);
    EXPECT_EQ(ZorvCountPopups(window.get()), 0);
}

TEST_F(PopupMenuTest, WithoutAPresenterOrAViewNothingIsChosen) {
    tap(rowCentre(0));
    EXPECT_FALSE(ZorvRunPopupMenu(nullptr, window.get(), Point(40, 30), ""));
    EXPECT_FALSE(ZorvRunPopupMenu(menu.get(), nullptr, Point(40, 30), ""));
    uninstallMenuLayers();
    EXPECT_FALSE(run());
    EXPECT_TRUE(recorder->ran.empty());
    ObjectRef<IView> loose = makeView(kUserControlViewClass, Rect(0, 0, 50, 50));
    installMenuLayers();
    EXPECT_FALSE(ZorvRunPopupMenu(menu.get(), loose.get(), Point(0, 0), "")) << "a view in no window";
    EXPECT_TRUE(recorder->ran.empty());
}

TEST_F(PopupMenuTest, AMenuNearTheWindowsEdgeIsMovedInside) {
    menu->removeAll();
    for (int i = 0; i < 5; ++i)
        menu->addCommandItem(("Item " + std::to_string(i)).c_str(), "Edit", "Item", nullptr);
    ObjectRef<IMenuItem> chosen;
    // The last row of a menu asked for at the window's bottom right lies inside the window.
    const Point last(400 - MenuLayer::kWidth / 2, 300 - MenuLayer::kRowHeight / 2);
    tap(last);
    ASSERT_TRUE(runMenuLayer(*menu, *window, Point(390, 290), "", chosen));
    EXPECT_STREQ(chosen->getTitle(), "Item 4");
    EXPECT_TRUE(recorder->ran.empty()) << "the layer only chooses; the caller runs";
}

} // namespace
} // namespace tz
