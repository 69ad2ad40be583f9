#include "library/editing/tools/ToolBar.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/attributes/Boxed.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/storage/settings/XmlSettings.h"
#include "framework/application/gui/UserControl.h"
#include "framework/controls/stock/Buttons.h"
#include "framework/controls/stock/StockControl.h"
#include "framework/controls/stock/StockControls.h"
#include "library/editing/model/testing/EditTesting.h"
#include "library/editing/tools/testing/ToolTesting.h"
#include "platform/base/Counted.h"
#include "platform/gui/commands/ContextMenu.h"
#include "platform/gui/commands/Menu.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/graphics/GraphicsObjects.h"
#include "platform/gui/views/testing/GUITestFixture.h"
#include "platform/uibase/Menus.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace tz {
namespace {

using test::CheckItem;

/** A parent that takes "SetExtraTool" when told to, writing what it heard. */
class Host : public Component {
public:
    void notify(ISubject*, IMessage& message) override {
        // Anything but this message with its three arguments is ignored, so the argument reads
        // below stay in range.
        if (message.getID() != MutableCString("SetExtraTool") || message.getArgCount() != 3) return;
        heard.push_back(std::to_string(message.getArg(0).asInt()) + " " +
                        std::to_string(message.getArg(1).asInt()));
        // The third argument is a boxed variant that carries the answer back to the sender: 1
        // means the parent took the tool, 0 that it did not.
        if (auto* boxed = unknown_cast<Boxed::Variant>(message.getArg(2).asUnknown()))
            boxed->setVariant(Variant(std::int32_t(takes ? 1 : 0)));
    }
    bool takes = false;
    std::vector<std::string> heard;
};

using test::makeTool;

class ToolBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerToolBarClasses();
        for (const auto& made : tools)
            bar->addTool(*made);
    }

    // Sends one command straight to the bar and returns whether the bar accepted it. Without
    // checkOnly the command is carried out; an invoker matters to the tests that check marking.
    bool run(const char* category, const char* name, bool checkOnly = false, IUnknown* invoker = nullptr) {
        CommandRequest command;
        command.category = category;
        command.name = name;
        command.checkOnly = checkOnly;
        command.invoker = invoker;
        return bar->interpretCommand(command);
    }
    std::int32_t current() const { return bar->getToolParam()->getValue().asInt(); }
    // Index 1 is pencil, the one tool here with modes; the other items have no mode parameter to
    // read.
    std::int32_t penMode() const { return bar->itemAt(1)->modeParam->getValue().asInt(); }

    test::ChangedMessageScope changed;
    // The order fixes the indices the tests rely on: arrow 0, pencil 1, eraser 2. Inserting a tool
    // shifts the command numbers and expected values throughout.
    std::vector<ObjectRef<EditTool>> tools{makeTool("arrow"), makeTool("pencil", {"line", "curve", "free"}),
                                           makeTool("eraser")};
    ObjectRef<ToolBar> bar = makeRef<ToolBar>();
};

TEST_F(ToolBarTest, ToolbarCommandsChooseTheToolOrStepItsModes) {
    struct Case {
        const char* what;
        std::int32_t start;
        const char* category;
        const char* name;
        bool answer;
        std::int32_t after;
        std::int32_t modeAfter;
    };
    // "Tool 3" means index 2, and "Mode 2/3" means tool index 1 with mode index 2. Stepping wraps
    // over the three tools: 2 goes to 0 and 0 goes back to 2. 4294967297 is 2^32 + 1, which cut to
    // 32 bits would pass as "Tool 1", so the row expects a refusal and an unchanged tool. Text
    // without a number stands for the current tool, and choosing the current tool again steps its
    // mode.
    const Case cases[] = {
        {"next", 0, "Toolbar", "Next Tool", true, 1, 0},
        {"next wraps", 2, "Toolbar", "Next Tool", true, 0, 0},
        {"previous wraps", 0, "Toolbar", "Previous Tool", true, 2, 0},
        {"tool 3", 1, "Toolbar", "Tool 3", true, 2, 0},
        {"tool 0 is negative", 1, "Toolbar", "Tool 0", false, 1, 0},
        {"tool -1", 1, "Toolbar", "Tool -1", false, 1, 0},
        {"huge number", 1, "Toolbar", "Tool 99999999999999999999", false, 1, 0},
        {"beyond 32 bits", 1, "Toolbar", "Tool 4294967297", false, 1, 0},
        {"no number: the current tool steps its mode", 1, "Toolbar", "Tool x", true, 1, 1},
        {"the current tool again steps its mode", 1, "Toolbar", "Tool 2", true, 1, 1},
        {"current tool without modes", 0, "Toolbar", "Tool 1", true, 0, 0},
        {"unknown name", 0, "Toolbar", "Tool", false, 0, 0},
        {"other category", 0, "Transport", "Next Tool", false, 0, 0},
        {"mode 2/3 also chooses its tool", 0, "Toolmode", "Mode 2/3", true, 1, 2},
        {"mode 0/1", 0, "Toolmode", "Mode 0/1", false, 0, 0},
        {"mode of a tool without modes", 0, "Toolmode", "Mode 1/1", false, 0, 0},
        {"mode of no tool", 0, "Toolmode", "Mode 9/1", false, 0, 0},
        {"mode text", 0, "Toolmode", "Mode", false, 0, 0},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        // Rows change the bar, so both values are set anew each time; otherwise a row would depend
        // on the one before.
        bar->getToolParam()->setValue(Variant(row.start), false);
        bar->itemAt(1)->modeParam->setValue(Variant(std::int32_t(0)), false);
        EXPECT_EQ(run(row.category, row.name), row.answer);
        EXPECT_EQ(current(), row.after);
        EXPECT_EQ(penMode(), row.modeAfter);
    }
    // Pencil is current and on its last mode, index 2 of three, so choosing it once more has to
    // wrap.
    bar->getToolParam()->setValue(Variant(std::int32_t(1)), false);
    bar->itemAt(1)->modeParam->setValue(Variant(std::int32_t(2)), false);
    EXPECT_TRUE(run("Toolbar", "Tool 2"));
    EXPECT_EQ(penMode(), 0) << "past the last mode back to the first";

    auto empty = makeRef<ToolBar>();
    CommandRequest previous{"Toolbar", "Previous Tool", false, nullptr};
    // With no tools there is no index to wrap to, so the command is refused.
    EXPECT_FALSE(empty->interpretCommand(previous));
}

TEST_F(ToolBarTest, CheckOnlyMarksTheInvokerAndChangesNothing) {
    // A new CheckItem starts at -1, so both 1 and 0 show that the bar really wrote the mark.
    auto item = makeRef<CheckItem>();
    bar->getToolParam()->setValue(Variant(std::int32_t(1)), false);
    EXPECT_TRUE(run("Toolbar", "Tool 2", true, item.get()));
    EXPECT_EQ(item->checked, 1);
    EXPECT_TRUE(run("Toolbar", "Tool 3", true, item.get()));
    EXPECT_EQ(item->checked, 0);
    EXPECT_EQ(current(), 1);
    // Pencil is current and its mode index is 0, so "Mode 2/1" names exactly the present state.
    EXPECT_TRUE(run("Toolmode", "Mode 2/1", true, item.get()));
    EXPECT_EQ(item->checked, 1);
    EXPECT_TRUE(run("Toolbar", "Next Tool", true, nullptr)) << "no invoker to mark";
    EXPECT_EQ(current(), 1);
    // "Tool 2" would have stepped pencil's mode had it been carried out; a mere check must leave
    // it at 0.
    EXPECT_EQ(penMode(), 0);
}

TEST_F(ToolBarTest, ToolNumbersPastTheItemsGoToTheParentFirst) {
    auto host = makeRef<Host>();
    host->addChild(bar.get());
    bar->retain(); // the host's child reference
    host->takes = true;
    EXPECT_TRUE(run("Toolbar", "Tool 12"));
    // The parent hears the number as given and the zero-based position past the bar's own items:
    // 12 - 1 - 3 = 8.
    EXPECT_EQ(host->heard, (std::vector<std::string>{"12 8"}));
    EXPECT_EQ(current(), 0) << "the parent took it";
    host->takes = false;
    EXPECT_TRUE(run("Toolbar", "Tool 5"));
    // 5 - 1 - 3 = 1. The parent is asked first and declines, so the bar goes on with index 4,
    // which its tool parameter limits to the last tool, 2.
    EXPECT_EQ(host->heard.back(), "5 1");
    EXPECT_EQ(current(), 2) << "the tool parameter's own range applies";
}

TEST_F(ToolBarTest, ModeParametersAreFoundByToolNumber) {
    struct Case {
        const char* name;
        IParameter* found;
    };
    // The bracketed number is a zero-based tool index, so [1] is pencil. Arrow at [0] exists but
    // has no modes and gives null, just like an index out of range or text that is no number. A
    // mode parameter can also be found by its tool's name.
    const Case cases[] = {
        {"@toolMode[1]", bar->itemAt(1)->modeParam.get()},
        {"@toolMode[0]", nullptr},
        {"@toolMode[99]", nullptr},
        {"@toolMode[-1]", nullptr},
        {"@toolMode[x]", nullptr},
        {"tool", bar->getToolParam()},
        {"pencil", bar->itemAt(1)->modeParam.get()},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(bar->findParameter(row.name), row.found);
    }
}

TEST_F(ToolBarTest, CollectionsFollowTheToolAndTheModes) {
    auto collection = makeRef<ToolCollection>();
    // The collection gets clones, so the bar cannot recognise its tools by address and has to
    // match them by name.
    for (const auto& made : tools)
        collection->addTool(ObjectRef<EditTool>(adoptRef(static_cast<EditTool*>(made->clone()))));
    bar->attachCollection(*collection);
    auto counter = makeRef<test::SignalCounter>();
    collection->addObserver(counter.get());

    ASSERT_TRUE(run("Toolbar", "Tool 2"));
    EXPECT_STREQ(collection->getActiveTool()->getName(), "pencil");
    EXPECT_EQ(counter->changes, 1);
    ASSERT_TRUE(run("Toolmode", "Mode 2/3"));
    ASSERT_NE(collection->getActiveTool()->getActiveMode(), nullptr);
    EXPECT_STREQ(collection->getActiveTool()->getActiveMode()->getName(), "free");
    // A lower bound, because choosing a mode may signal more than once; the tool change before it
    // is held to exactly one signal.
    EXPECT_GE(counter->changes, 2);

    // The argument is the collection's clone, not the tool the bar's item was made from, and still
    // leads to index 2.
    bar->selectTool(collection->findTool("eraser"));
    EXPECT_EQ(current(), 2);
    bar->selectTool(nullptr);
    EXPECT_STREQ(collection->getActiveTool()->getName(), "arrow") << "no current item: the first tool";
    collection->removeObserver(counter.get());

    // retain() returns the new count, so subtracting 1 gives the count before the call; the
    // release() below restores it.
    const std::int32_t before = collection->retain() - 1;
    collection->release();
    // Drops the last reference to the bar. The bar must clear the collection's pointer to it on
    // the way out, or getToolBar() would return a dead object.
    bar = nullptr;
    EXPECT_EQ(collection->getToolBar(), nullptr) << "detached as the tool bar goes";
    EXPECT_EQ(collection->retain() - 1, before - 1) << "the tool bar's reference is dropped";
    // Undoes the retain() made inside the check above.
    collection->release();
}

TEST_F(ToolBarTest, ToolStateIsStoredByNameAndRestoredSafely) {
    bar->getToolParam()->setValue(Variant(std::int32_t(1)), false);
    bar->itemAt(1)->modeParam->setValue(Variant(std::int32_t(1)), false);
    auto stored = makeRef<Attributes>();
    bar->storeToolState(*stored);
    String text;
    ASSERT_TRUE(stored->getString("tool", text));
    EXPECT_EQ(text, "pencil");

    // A second bar built from the same tools shows that the stored attributes alone carry the
    // state over.
    auto restored = makeRef<ToolBar>();
    for (const auto& made : tools)
        restored->addTool(*made);
    restored->restoreToolState(*stored);
    EXPECT_EQ(restored->getToolParam()->getValue().asInt(), 1);
    EXPECT_EQ(restored->itemAt(1)->modeParam->getValue().asInt(), 1);

    struct Case {
        const char* what;
        const char* tool;
        const char* pencilMode;
        std::int32_t toolAfter;
        std::int32_t modeAfter;
    };
    // Tool and modes are restored independently. In the first row the unknown "brush" falls back
    // to index 0 while "curve" still sets pencil's mode to 1; in the second "eraser" gives 2 and
    // the unknown "spray" leaves pencil on mode 0.
    const Case cases[] = {
        {"a tool nobody has", "brush", "curve", 0, 1},
        {"a mode nobody has", "eraser", "spray", 2, 0},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        auto attributes = makeRef<Attributes>();
        attributes->setAttribute("tool", Variant(row.tool));
        auto modes = makeRef<Attributes>();
        modes->setAttribute("pencil", Variant(row.pencilMode));
        Attributes::setObjectValue(*attributes, "toolModes", modes->asUnknown(), IAttributes::kShare);
        // The tool starts at 2, so the first row's result of 0 shows a real fallback to the first
        // tool and not a value left alone.
        restored->getToolParam()->setValue(Variant(std::int32_t(2)), false);
        restored->itemAt(1)->modeParam->setValue(Variant(std::int32_t(0)), false);
        restored->restoreToolState(*attributes);
        EXPECT_EQ(restored->getToolParam()->getValue().asInt(), row.toolAfter);
        EXPECT_EQ(restored->itemAt(1)->modeParam->getValue().asInt(), row.modeAfter);
    }

    auto plain = makeRef<ToolBar>();
    plain->addTool(*tools[0]);
    auto withoutModes = makeRef<Attributes>();
    plain->storeToolState(*withoutModes);
    Variant none;
    EXPECT_FALSE(withoutModes->getAttribute(none, "toolModes")) << "no mode parameter, no toolModes";
}

TEST_F(ToolBarTest, WithASettingsNameTheStateTravelsThroughTheUserSettings) {
    const String section("EditToolsTest/Bar");
    // These settings belong to the whole process, so the section is emptied here and again at the
    // end to keep tests apart.
    Attributes& stored = XmlSettings::instance().getAttributes(section);
    stored.removeAll();
    stored.setAttribute("tool", Variant("eraser"));
    // The name has to be set before initialize(), since that is where the stored state is read
    // back.
    bar->setSettingsName(section);
    ASSERT_EQ(bar->initialize(nullptr), kResultOk);
    EXPECT_EQ(current(), 2) << "restored when it joins the settings";

    ASSERT_TRUE(run("Toolbar", "Tool 2"));
    auto own = makeRef<Attributes>();
    Storage storage(*own);
    bar->save(storage);
    Variant none;
    EXPECT_FALSE(own->getAttribute(none, "tool")) << "the component's own storage keeps no tool state";
    // The tool state is written here; the current tool must therefore still be in place when
    // terminate() runs.
    ASSERT_EQ(bar->terminate(), kResultOk);
    String tool;
    ASSERT_TRUE(stored.getString("tool", tool));
    EXPECT_EQ(tool, "pencil") << "stored as it leaves the settings";
    stored.removeAll();
}

TEST_F(ToolBarTest, PropertiesAndItemEquality) {
    Variant value;
    ASSERT_TRUE(bar->getProperty(value, "numTools"));
    EXPECT_EQ(value.asInt(), 3);
    EXPECT_TRUE(bar->setProperty("activeTool", Variant(std::int32_t(2))));
    ASSERT_TRUE(bar->getProperty(value, "activeTool"));
    EXPECT_EQ(value.asInt(), 2);
    EXPECT_STREQ(bar->getCurrentToolName(), "eraser");
    EXPECT_TRUE(bar->itemAt(0)->equals(*tools[0]));
    EXPECT_FALSE(bar->itemAt(0)->equals(*tools[2]));
    // Items compare with the tool or mode they were made from, even though the types differ.
    EXPECT_TRUE(bar->itemAt(1)->modeAt(1)->equals(*static_cast<EditToolMode*>(tools[1]->getModes().at(1))));
    EXPECT_FALSE(bar->itemAt(0)->equals(*bar->itemAt(0))) << "items equal tools and modes only";
    EXPECT_EQ(bar->itemAt(0)->countModes(), 0);
    EXPECT_EQ(bar->itemAt(1)->countModes(), 3);
}

/** The items of a menu as "title category/name", "-" for a separator, sub-menus indented. */
void listItems(const IMenu& menu, std::vector<std::string>& out, const std::string& indent = "") {
    for (std::int32_t i = 0; i < menu.countItems(); ++i) {
        IMenuItem* item = menu.getItem(i);
        if (item->getKind() == IMenuItem::kSeparator) {
            out.push_back(indent + "-");
            // A separator takes no part in the title, category and name format, so the loop moves
            // on before asking for them.
            continue;
        }
        out.push_back(indent + item->getTitle() + " " + item->getCategory() + "/" + item->getName());
        // The sub-menu's own entry comes first and its contents follow, two spaces deeper. That
        // entry shows as "pencil /" because its category and name are empty.
        if (IMenu* sub = item->getSubMenu()) listItems(*sub, out, indent + "  ");
    }
}

/** A tool that takes its button's context menu. */
class MenuTool : public EditTool {
public:
    explicit MenuTool(const char* name) : EditTool(name, String(name)) {}
    bool onContextMenu(IMenu&) override { return true; }
};

TEST_F(ToolBarTest, ContextMenusListToolsAndTheModesOfToolsWithModes) {
    struct Case {
        const char* what;
        std::vector<std::size_t> tools;
        std::vector<std::string> entries;
    };
    // Tool numbers follow the position in the partial bar, not in the fixture's list, so eraser is
    // "Tool 2" in the second row. A separator closes the tool group and another the sub-menus. A
    // single tool leaves nothing to choose and yields an empty menu.
    const Case cases[] = {
        {"one item adds nothing", {0}, {}},
        {"two items without modes", {0, 2}, {"arrow Toolbar/Tool 1", "eraser Toolbar/Tool 2", "-"}},
        {"a tool with modes gets them in a sub-menu after the tools",
         {0, 1, 2},
         {"arrow Toolbar/Tool 1", "pencil Toolbar/Tool 2", "eraser Toolbar/Tool 3", "-", "pencil /",
          "  line Toolmode/Mode 2/1", "  curve Toolmode/Mode 2/2", "  free Toolmode/Mode 2/3", "-"}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        auto partial = makeRef<ToolBar>();
        for (std::size_t i : row.tools)
            partial->addTool(*tools[i]);
        ObjectRef<IContextMenu> menu = adoptRef(ZorvCreateContextMenu());
        EXPECT_EQ(partial->extendContextMenu(menu.get()), kResultOk);
        // queryInterface() returns a reference the caller owns, so it is adopted rather than
        // retained again.
        ObjectRef<IMenu> asMenu = adoptRef(tz::queryInterface<IMenu>(menu.get()));
        std::vector<std::string> entries;
        listItems(*asMenu, entries);
        EXPECT_EQ(entries, row.entries);
    }

    auto collection = makeRef<ToolCollection>();
    collection->addTool(makeRef<MenuTool>("eraser"));
    bar->attachCollection(*collection);
    ObjectRef<IContextMenu> button = adoptRef(ZorvCreateContextMenu());
    // The context name carries the parameter's name and the zero-based tool index: 2 is eraser.
    // The bar then looks up the collection's tool of that name, here the MenuTool.
    button->setContextName("ToolButton:tool:2");
    EXPECT_EQ(bar->extendContextMenu(button.get()), kResultOk);
    ObjectRef<IMenu> asMenu = adoptRef(tz::queryInterface<IMenu>(button.get()));
    EXPECT_EQ(asMenu->countItems(), 0) << "the tool took its button's menu";
    EXPECT_EQ(current(), 2) << "and became the current tool";
}

class ToolButtonViewTest : public test::GUITest {
protected:
    void SetUp() override {
        GUITest::SetUp();
        registerStockControls();
        registerToolBarClasses();
        // The fixture holds no references to these tools after the loop, so its tests work on the
        // bar's items.
        for (const auto& made :
             {makeTool("arrow"), makeTool("pencil", {"line", "curve"}), makeTool("eraser")})
            bar->addTool(*made);
    }
    ObjectRef<ToolBar> bar = makeRef<ToolBar>();
};

TEST_F(ToolButtonViewTest, ButtonsByNumberOrNameWithTheirStyleValueAndTooltip) {
    struct Case {
        const char* name;
        bool made;
        std::uint32_t style;
        std::int32_t value;
        const char* helpId;
        const char* tooltip;
        bool hasModes;
    };
    // Buttons are asked for by zero-based index or by tool name. The first tool gets kFirst, the
    // last kLast, and pencil in between neither. The tooltip ends in the matching command, whose
    // number is the index plus one. Names that lead to no tool give no view.
    const Case cases[] = {
        {"@tool[0]", true, ToolButton::kFirst, 0, "arrow", "arrow @cmd[Toolbar|Tool 1]", false},
        {"@tool:pencil", true, 0, 1, "pencil", "pencil @cmd[Toolbar|Tool 2]", true},
        {"@tool[2]", true, ToolButton::kLast, 2, "eraser", "eraser @cmd[Toolbar|Tool 3]", false},
        {"@tool[9]", false, 0, 0, "", "", false},
        {"@tool[-1]", false, 0, 0, "", "", false},
        {"@tool:brush", false, 0, 0, "", "", false},
        {"@toolbox", false, 0, 0, "", "", false},
        {"slider", false, 0, 0, "", "", false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        ObjectRef<IView> view = adoptRef(bar->makeView(row.name, Variant(), Rect(0, 0, 24, 24)));
        ASSERT_EQ(view != nullptr, row.made);
        if (!view) continue;
        auto* button = unknown_cast<ToolButton>(getParameterControl(view.get()));
        ASSERT_NE(button, nullptr);
        // All the buttons share the bar's one tool parameter and differ by the value they stand
        // for.
        EXPECT_EQ(button->getParameter(), bar->getToolParam());
        // Masked to the two position flags, so other style bits on the button do not matter here.
        EXPECT_EQ(PackedOption::read(view.get()).first & (ToolButton::kFirst | ToolButton::kLast), row.style);
        EXPECT_EQ(button->getToolValue(), row.value);
        EXPECT_EQ(button->getHelpId(), row.helpId);
        Variant tooltip;
        ASSERT_TRUE(view->getProperty(tooltip, kViewText));
        EXPECT_EQ(tooltip.asString().toUTF8(), row.tooltip);
        EXPECT_EQ(button->getModeParam() != nullptr, row.hasModes);
    }
}

/** A theme of named images. */
class ImageTheme : public Counted<ITheme> {
public:
    IVisualStyle* getStyle(const char*) const override { return nullptr; }
    IImage* getImage(const char* name) const override {
        // A null name is looked up as an empty one, since a std::string cannot be built from null.
        auto found = images.find(name ? name : "");
        // The map keeps the reference; callers get a borrowed pointer that is valid while the
        // theme holds the image.
        return found == images.end() ? nullptr : found->second.get();
    }
    IView* createView(const char*, IUnknown*) override { return nullptr; }
    std::map<std::string, ObjectRef<IImage>> images;
};

/** A tool bar with a theme of its own. */
class ThemedToolBar : public ToolBar {
public:
    // The override supplies a theme without any view, which is where the bar's menus and icons
    // take their images from in the tests below.
    IUnknown* getTheme() const override { return theme.get(); }
    ObjectRef<ImageTheme> theme = adoptRef(new ImageTheme);
};

/** A tool that writes its label when asked to extend a mode menu and answers takes. */
class ModeMenuTool : public EditTool {
public:
    // The log is held by reference, so it has to outlive the tool.
    ModeMenuTool(const char* name, const char* label, bool takes, std::vector<std::string>& heard)
        : EditTool(name, String(name)), label(label), takes(takes), heard(heard) {}
    bool extendModeMenu(IMenu&) override {
        heard.push_back(label);
        return takes;
    }
    std::string label;
    bool takes;
    std::vector<std::string>& heard;
};

class ToolModeMenuTest : public ::testing::Test {
protected:
    // The three bitmaps are told apart by address alone. The theme knows "line" and "pencil" but
    // not "own", so that image can only come from a mode that holds it. The check is an EXPECT
    // because googletest's ASSERT macros cannot be used in a constructor.
    ToolModeMenuTest() {
        registerToolBarClasses();
        for (const char* name : {"line", "tool", "own"})
            icons[name] = adoptRef<IImage>(ZorvCreateBitmap(16, 16, kBitmapARGB32, 1));
        EXPECT_TRUE(icons["line"] && icons["tool"] && icons["own"]);
        bar->theme->images = {{"line", icons["line"]}, {"pencil", icons["tool"]}};
    }
    ObjectRef<EditToolMode> mode(const char* name, const char* iconName, IImage* icon = nullptr) {
        auto made = makeRef<EditToolMode>();
        made->setName(name);
        made->setIconName(iconName);
        made->setIcon(icon);
        return made;
    }
    // The modes cover the three ways to an icon: "line" has a name the theme knows, "curve" has
    // that name and an icon of its own, and "free" has a name the theme lacks. The tool's own icon
    // name resolves to icons["tool"].
    ObjectRef<EditTool> tool(const char* name, std::int32_t flags = 0) {
        auto made = makeRef<EditTool>(name, String(name));
        made->setFlags(flags);
        made->setIconName("pencil");
        made->addMode(mode("line", "line"));
        made->addMode(mode("curve", "line", icons["own"].get()));
        made->addMode(mode("free", "missing"));
        return made;
    }
    // Makes a menu with that many plain entries, ready for extendMenu() to decorate by position.
    static ObjectRef<IMenu> menuOf(std::int32_t count) {
        auto menu = adoptRef(ZorvCreateMenu());
        for (std::int32_t i = 0; i < count; ++i)
            menu->addCommandItem("mode", "Test", "mode", nullptr);
        return menu;
    }
    static IImage* iconOf(IMenu& menu, std::int32_t index) {
        VariantData value;
        if (!menu.getItem(index)->getItemProperty(value, IMenuItem::kItemIcon) ||
            value.kind() != VariantData::kObject)
            return nullptr;
        auto* object = reinterpret_cast<IUnknown*>(value.object);
        ObjectRef<IImage> image = adoptRef(tz::queryInterface<IImage>(object));
        // An owned variant carries a reference that must be released by hand, and only after the
        // query above has used the object.
        if (value.isOwned() && object) object->release();
        // Both references taken here are gone on return, so the pointer serves for comparison with
        // images the fixture still holds in icons.
        return image.get();
    }
    static std::string styleOf(const IMenu& menu) {
        VariantData value;
        if (!menu.getMenuProperty(value, IMenu::kMenuStyleProperty) || value.kind() != VariantData::kString)
            return "?";
        // The text is copied before the release below, because borrowing() leaves the reference
        // with the raw value.
        const std::string text = Variant::borrowing(value).asString().toUTF8();
        if (value.isOwned()) value.string->release();
        return text;
    }

    std::map<std::string, ObjectRef<IImage>> icons;
    ObjectRef<ThemedToolBar> bar = makeRef<ThemedToolBar>();
};

TEST_F(ToolModeMenuTest, EntriesShowTheirModesIconElseTheToolBarsThemeImage) {
    bar->addTool(*tool("pencil"));
    IconMenuParam& modes = *bar->itemAt(0)->modeParam;
    ASSERT_TRUE(modes.isModeMenu());
    // One entry more than the tool has modes, to see that the surplus one is left without an icon.
    ObjectRef<IMenu> menu = menuOf(4);
    EXPECT_EQ(modes.extendMenu(menu.get(), "pencil"), kResultOk);
    EXPECT_EQ(styleOf(*menu), "large");
    EXPECT_EQ(iconOf(*menu, 0), icons["line"].get()) << "the theme's image of the mode's icon name";
    EXPECT_EQ(iconOf(*menu, 1), icons["own"].get()) << "the mode's own icon first";
    EXPECT_EQ(iconOf(*menu, 2), nullptr) << "a name the theme does not know";
    EXPECT_EQ(iconOf(*menu, 3), nullptr) << "no fourth mode";

    auto current = adoptRef(tz::queryInterface<IImageProvider>(modes.asUnknown()));
    ASSERT_TRUE(current);
    // The image provider follows the parameter's value: index 1 is "curve", whose own icon wins
    // over the theme's "line".
    modes.setValue(Variant(std::int32_t(1)), false);
    EXPECT_EQ(current->getImage(), icons["own"].get());
}

TEST_F(ToolModeMenuTest, AToolThatIgnoresModeIconsShowsItsOwnIconAsCurrent) {
    bar->addTool(*tool("pencil", EditTool::kIgnoresModeIcons));
    IconMenuParam& modes = *bar->itemAt(0)->modeParam;
    auto current = adoptRef(tz::queryInterface<IImageProvider>(modes.asUnknown()));
    ASSERT_TRUE(current);
    // Mode 1 has an icon of its own and mode 2 has none to be found, yet the flag makes the tool's
    // icon the answer for all three.
    for (std::int32_t value : {0, 1, 2}) {
        modes.setValue(Variant(value), false);
        EXPECT_EQ(current->getImage(), icons["tool"].get()) << value;
    }
}

TEST_F(ToolModeMenuTest, TheFirstToolOfTheNameInEachCollectionIsAskedUntilOneExtends) {
    bar->addTool(*tool("pencil"));
    std::vector<std::string> heard;
    const struct {
        const char* name;
        const char* label;
        bool takes;
        // Index of the collection the tool goes into; the first one holds two tools named
        // "pencil".
        std::int32_t collection;
    } tools[] = {{"arrow", "1 arrow", true, 0},
                 {"pencil", "1 pencil", false, 0},
                 {"pencil", "1 second", true, 0},
                 {"pencil", "2 pencil", true, 1},
                 {"pencil", "3 pencil", true, 2}};
    ObjectRef<ToolCollection> collections[] = {makeRef<ToolCollection>(), makeRef<ToolCollection>(),
                                               makeRef<ToolCollection>()};
    for (const auto& row : tools)
        collections[row.collection]->addTool(makeRef<ModeMenuTool>(row.name, row.label, row.takes, heard));
    for (const auto& collection : collections)
        bar->attachCollection(*collection);

    bar->itemAt(0)->modeParam->extendMenu(menuOf(3).get(), "pencil");
    // "1 pencil" declines, and "1 second" is passed over although it would accept, because a
    // collection is asked through its first tool of the name. "2 pencil" accepts, so the third
    // collection is not reached.
    EXPECT_EQ(heard, (std::vector<std::string>{"1 pencil", "2 pencil"}));

    heard.clear();
    // Has the same name as pencil's mode parameter but was not made by the bar for a tool, so the
    // name alone must not turn it into a mode menu.
    auto plain = makeRef<IconMenuParam>(MutableCString("pencil"));
    plain->addString(String("one"), -1);
    plain->appendIconName("pencil");
    ObjectRef<IParamListener> controller = adoptRef(tz::queryInterface<IParamListener>(bar->asUnknown()));
    // The connection to the bar gives the parameter access to the bar's theme, from which the icon
    // name "pencil" is resolved.
    plain->connect(controller.get(), 7);
    ObjectRef<IMenu> menu = menuOf(1);
    plain->extendMenu(menu.get(), "pencil");
    EXPECT_TRUE(heard.empty()) << "a menu of other entries asks no tool";
    EXPECT_EQ(iconOf(*menu, 0), icons["tool"].get()) << "its icons come from the tool bar's theme";
    // The bar belongs to the fixture and outlives this test's locals. Left attached, it would keep
    // the collections and their tools, which refer to the local log, beyond the log's life.
    for (const auto& collection : collections)
        bar->detachCollection(*collection);
}

} // namespace
} // namespace tz
