/*
 * Drives a started command bar through a headless GUI and checks what edits leave behind in its
 * model, its page list and its saved file. A shared fixture builds the bar, a known palette and a
 * small host command list. The tests then send "CommandBar" commands, answer alerts and dialogs,
 * set inspector parameters, or drop and type in a bar view. A dialog's answer takes effect when
 * the signal handler is pumped, so some tests act between question and pump. Pages are children of
 * the model's root and buttons are children of a page. Both lists end with a placeholder, so child
 * counts are one above the real items.
 */
#include "app/shell/commandbar/CommandBarEditors.h"
#include "app/shell/commandbar/CommandComponent.h"
#include "app/shell/commandbar/testing/CommandBarTesting.h"

#include "foundation/objects/core/Variant.h"
#include "framework/application/parameters/IListParameter.h"
#include "framework/application/parameters/IParamFaces.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/controls/commandbar/CommandBarModel.h"
#include "framework/controls/commandbar/CommandBarView.h"
#include "framework/controls/commandbar/CommandSelector.h"
#include "framework/controls/commandbar/HostCommandList.h"
#include "framework/controls/itemviews/ColorPalette.h"
#include "framework/controls/itemviews/ItemViews.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/commands/CommandTable.h"
#include "platform/gui/commands/Menu.h"
#include "platform/gui/services/Alerts.h"
#include "platform/gui/services/HeadlessUI.h"
#include "platform/gui/views/Events.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/uibase/ColorText.h"
#include "platform/uibase/Menus.h"
#include "zadavu/views/PagesComponent.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace tz::test {
namespace {

// Opaque ARGB values. Items store "color" as a 64-bit integer, so the tests widen these unsigned
// values before wrapping them: 0xFFC03030 stays 4290785328, where a signed 32-bit integer would
// hold a negative number.
constexpr std::uint32_t kRed = 0xFFC03030;
constexpr std::uint32_t kGreen = 0xFF30C030;
constexpr std::uint32_t kBlue = 0xFF3030C0;

/** A started command bar (the built-in default, 13 pages) with a headless GUI, a palette of three
    colours and a host list of two categories. */
class EditingFixture : public CommandBarFixture {
protected:
    // The order matters: the backend is set before the GUI starts, and the item views, the clean
    // headless UI and the palette are ready before start() creates the bar.
    void SetUp() override {
        CommandBarFixture::SetUp();
        ZorvResetGUI();
        gui.setBackend(backend);
        gui.startup(nullptr);
        registerItemViews();
        ZorvGetHeadlessUI().reset();
        CommandPalette::reset();
        const std::uint32_t words[] = {colorWordFromArgb(kRed), colorWordFromArgb(kGreen),
                                       colorWordFromArgb(kBlue)};
        ASSERT_TRUE(CommandPalette::get());
        // Emptying the palette first puts red, green and blue at indexes 0, 1 and 2. The tests on
        // neighbouring colours, the first colour and the palette's focus index depend on exactly
        // these places.
        CommandPalette::get()->removeColors(0, -1);
        ASSERT_TRUE(CommandPalette::get()->insertColors(words, 3, -1));
        bar = start();
        auto host = makeRef<HostCommandList>();
        host->addCategory("Transport", "Transport");
        host->addCommand("Stop", "Stop");
        host->addCommand("Record", "Record");
        host->addCategory("Edit", "Edit");
        host->addCommand("Undo", "Undo");
        // The host list reaches the bar as attributes, not as an object. Its commands Stop, Record
        // and Undo are what the selection tests can choose from.
        auto message = makeRef<Attributes>();
        host->writeTo(*message);
        bar->adoptHostCommands(*message);
    }
    void TearDown() override {
        // Googletest runs TearDown even after a fatal failure in SetUp, so bar may still be null
        // here. Tests that terminate the bar themselves reset the pointer, which keeps this from
        // terminating it a second time.
        if (bar) bar->terminate();
        bar.reset();
        ZorvGetHeadlessUI().reset();
        CommandPalette::reset();
        unregisterItemViews();
        ZorvResetGUI();
        CommandBarFixture::TearDown();
    }

    CommandBarModel& model() { return *bar->getModel(); }
    CommandBarItem* root() { return model().getRoot(); }
    CommandBarItem* group(std::int32_t n) { return root()->getChild(n); }
    // Needs an item with at least one child, since an empty one would ask for index -1. With the
    // placeholders in place this is the "+" of a page or the root's "Add Page".
    CommandBarItem* last(CommandBarItem* item) { return item->getChild(item->countChildren() - 1); }
    std::string id(CommandBarItem* item) { return item ? item->getId().toUTF8() : "none"; }

    // The request only points into the two strings, so they must outlive the call. A temporary
    // such as "addGroup:" + id(...) does, because it lives until the end of the calling
    // expression.
    bool run(const std::string& category, const std::string& name, bool checkOnly = false) {
        CommandRequest request;
        request.category = category.c_str();
        request.name = name.c_str();
        request.checkOnly = checkOnly;
        return bar->interpretCommand(request);
    }
    /** Answers the open alert; false when none is open. */
    static bool answerAlert(std::int32_t answer) {
        IAlertService& alerts = ZorvGetAlertService();
        IAlertBox* open = alerts.findAlert(IAlertBox::kOpen);
        // In these tests answer 0 is the yes that carries out the question, while 1 and 2 leave
        // the model as it was.
        return open && alerts.closeAlert(open, answer);
    }
    static std::string openAlertText() {
        IAlertBox* open = ZorvGetAlertService().findAlert(IAlertBox::kOpen);
        return open ? open->getText() : "";
    }
    /** Whether every group ends with "+" and the root with "Add Page". */
    bool hasPlaceholders() {
        if (root()->countChildren() == 0 || last(root())->getType() != "AddGroup") return false;
        // The bound n + 1 stops before the root's last child, because that is "Add Page" itself
        // and has no "+" of its own.
        for (std::int32_t n = 0; n + 1 < root()->countChildren(); ++n)
            if (group(n)->countChildren() == 0 || last(group(n))->getType() != "AddItem") return false;
        return true;
    }
    std::vector<std::string> pageTitles() {
        std::vector<std::string> titles;
        IParameter* pages = bar->getPages()->getPagesParam();
        auto list = adoptRef(tz::queryInterface<IListParameter>(pages));
        // The parameter's maximum is the last valid index, not a count, so the loop includes it:
        // 13 pages give a maximum of 12. Without the list interface the result stays empty. "Add
        // Page" does not appear among the titles.
        for (std::int32_t n = 0; list && n <= pages->getMax().asInt(); ++n)
            titles.push_back(list->getValueAt(n).asString().toUTF8());
        return titles;
    }

    IGUI& gui = ZorvGetGUI();
    std::shared_ptr<HeadlessBackend> backend = std::make_shared<HeadlessBackend>();
    ObjectRef<CommandComponent> bar;
};

// ---- the "CommandBar" commands ----------------------------------------------------------------------------

struct EditCase {
    const char* what;
    const char* name; // "{add}" the first page's "+", "{page}" "Add Page", "{button}" the first button
    bool checkOnly;
    // What the command handler returns. True means the command was taken, even when it was a check
    // or changed nothing.
    bool answer;
    std::int32_t pages;        // pages afterwards (the default has 13)
    std::int32_t firstButtons; // buttons of the first page afterwards (15 in the default)
};

class EditCommands : public EditingFixture, public ::testing::WithParamInterface<EditCase> {};

TEST_P(EditCommands, AnswerAndEffect) {
    const EditCase& c = GetParam();
    // Item ids exist only once the bar runs, while the case table is a constant. The tokens are
    // therefore swapped for real ids here, before the command changes the model.
    std::string name = c.name;
    const auto replace = [&](const char* token, CommandBarItem* item) {
        if (auto at = name.find(token); at != std::string::npos)
            name.replace(at, std::strlen(token), id(item));
    };
    replace("{add}", last(group(0)));
    replace("{page}", last(root()));
    replace("{button}", group(0)->getChild(0));

    EXPECT_EQ(run("CommandBar", name, c.checkOnly), c.answer);
    // Both counts leave out the placeholder. After "AddButton" the first page has 17 children, 16
    // buttons and the "+", and the case expects 16.
    EXPECT_EQ(root()->countChildren() - 1, c.pages);
    EXPECT_EQ(group(0)->countChildren() - 1, c.firstButtons);
    EXPECT_TRUE(hasPlaceholders());
    // No alert for a button.
    EXPECT_EQ(ZorvGetAlertService().countOpenAlerts(), 0);
}

// The rows fix the line between taken and declined: an unknown id, a missing reference and an
// unknown name beginning with "add" are answered true without effect, whereas "renameItem" is
// declined. The check-only rows prove that asking leaves the counts alone.
const EditCase kEditCases[] = {
    {"CheckOnlyAdd", "addItem:{add}", true, true, 13, 15},
    {"AddButton", "addItem:{add}", false, true, 13, 16},
    {"AddPage", "addGroup:{page}", false, true, 14, 15},
    {"OtherAddNameDoesNothing", "addSomething:{add}", false, true, 13, 15},
    {"UnknownId", "addItem:item-none", false, true, 13, 15},
    {"NoReference", "addItem", false, true, 13, 15},
    {"CheckOnlyDelete", "deleteItem:{button}", true, true, 13, 15},
    {"DeleteButton", "deleteItem:{button}", false, true, 13, 14},
    {"DeleteUnknown", "deleteItem:item-none", false, true, 13, 15},
    {"OtherNameDeclined", "renameItem:{button}", false, false, 13, 15},
};
INSTANTIATE_TEST_SUITE_P(CommandBar, EditCommands, ::testing::ValuesIn(kEditCases), CaseName());

TEST_F(EditingFixture, ANewPageIsNumberedByTheRootsChildrenAndLandsBeforeAddPage) {
    ASSERT_EQ(root()->countChildren(), 14) << "13 pages and Add Page";
    group(12)->setProperty("color", Variant(static_cast<std::int64_t>(kRed)));
    ASSERT_TRUE(run("CommandBar", "addGroup:" + id(last(root()))));
    // "Add Page" was at index 13 and the new page is inserted in front of it, so the page takes
    // that index. The title's number is the root's child count before the insertion, 13 pages plus
    // "Add Page", hence 14.
    CommandBarItem* added = group(13);
    EXPECT_EQ(text(added, "title"), "Page 14");
    EXPECT_EQ(added->getType(), "Group");
    EXPECT_EQ(added->getInteger("color"), kGreen) << "the palette's neighbour of the page before";
    EXPECT_EQ(last(added)->getType(), "AddItem");
    EXPECT_EQ(pageTitles().back(), "Page 14");
}

TEST_F(EditingFixture, ANewPageAfterAColourOutsideThePaletteTakesTheFirstColour) {
    // Colour 0 is not in the palette, so there is no neighbour to step to and the new page falls
    // back to index 0, red.
    group(12)->setProperty("color", Variant(static_cast<std::int64_t>(0)));
    ASSERT_TRUE(run("CommandBar", "addGroup:" + id(last(root()))));
    EXPECT_EQ(group(13)->getInteger("color"), kRed);
}

TEST_F(EditingFixture, ANewButtonTakesItsPageColourElseTheOneBeforeElseTheFirst) {
    // A page of colour 0 without buttons: the first colour, and its command is chosen at once.
    ASSERT_TRUE(run("CommandBar", "addGroup:" + id(last(root()))));
    CommandBarItem* page = group(13);
    page->setProperty("color", Variant(static_cast<std::int64_t>(0)));
    ASSERT_TRUE(run("CommandBar", "addItem:" + id(last(page))));
    CommandBarItem* first = page->getChild(0);
    EXPECT_EQ(first->getType(), "Button");
    EXPECT_EQ(text(first, "title"), "");
    EXPECT_EQ(first->getInteger("color"), kRed);
    EXPECT_EQ(bar->getSelector()->getItem(), first) << "the selector opened for it";
    // This also has to happen before the next add, because the selector ignores a second begin
    // while one selection runs. Cancelling leaves the new button on the page, so the next one
    // lands at index 1.
    ZorvGetSignalHandler().pump(); // the unanswered dialog cancels

    first->setProperty("color", Variant(static_cast<std::int64_t>(kBlue)));
    ASSERT_TRUE(run("CommandBar", "addItem:" + id(last(page))));
    EXPECT_EQ(page->getChild(1)->getInteger("color"), kBlue) << "the button before";
    ZorvGetSignalHandler().pump();

    // The button before is blue at this point, so a green result shows that the page's own colour
    // wins over it.
    page->setProperty("color", Variant(static_cast<std::int64_t>(kGreen)));
    ASSERT_TRUE(run("CommandBar", "addItem:" + id(last(page))));
    EXPECT_EQ(page->getChild(2)->getInteger("color"), kGreen) << "the page's";
}

TEST_F(EditingFixture, DeleteIsOfferedToTheDesktopFirst) {
    // The name is built up front because the command removes the button, after which its id could
    // no longer be read from the page.
    const std::string name = "deleteItem:" + id(group(0)->getChild(0));
    ASSERT_TRUE(run("CommandBar", name));
    const ShownUI* shown = ZorvGetHeadlessUI().lastShown("desktop");
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->text, "CommandBar/" + name);
}

// ---- deleting pages and resetting -------------------------------------------------------------------------

TEST_F(EditingFixture, DeletingAPageAsksAndOnlyAYesRemovesIt) {
    // The yes comes last because it is the answer that changes the model. The refusals 1 and 2
    // both find "Transport" still in front, and after 0 the second page, "View", has moved up to
    // index 0.
    for (const std::int32_t answer : {1, 2, 0}) {
        SCOPED_TRACE(answer);
        const std::int32_t before = root()->countChildren();
        bar->deleteItem(group(0));
        EXPECT_EQ(openAlertText(), "Do you want to delete this page?\n" + text(group(0), "title"));
        EXPECT_EQ(root()->countChildren(), before) << "nothing before the answer";
        ASSERT_TRUE(answerAlert(answer));
        EXPECT_EQ(root()->countChildren(), answer == 0 ? before - 1 : before);
    }
    EXPECT_EQ(text(group(0), "title"), "View");
    EXPECT_EQ(pageTitles().front(), "View");
}

TEST_F(EditingFixture, ResetAsksAndAYesBringsBackTheDefaultWithoutWritingTheFile) {
    // Saving first gives the file a known content to compare with after the reset. The deleted
    // button and the added page below exist only in the model.
    ASSERT_TRUE(bar->saveCommandBar());
    const std::string saved = readFile(CommandComponent::getUserFilePath());
    bar->deleteItem(group(0)->getChild(0));
    ASSERT_TRUE(run("CommandBar", "addGroup:" + id(last(root()))));
    // The 14 original children plus the new page. The same count after a refused reset shows that
    // the edits were kept, and 14 after the accepted one that they were dropped.
    ASSERT_EQ(root()->countChildren(), 15);

    ASSERT_TRUE(run("CommandBar", "Reset"));
    EXPECT_EQ(openAlertText(), "Are you sure you want to revert all changes?");
    ASSERT_TRUE(answerAlert(1));
    EXPECT_EQ(root()->countChildren(), 15) << "refused";

    ASSERT_TRUE(run("CommandBar", "Reset"));
    ASSERT_TRUE(answerAlert(0));
    EXPECT_EQ(root()->countChildren(), 14);
    EXPECT_EQ(group(0)->countChildren(), 16) << "15 buttons and the +";
    EXPECT_TRUE(hasPlaceholders());
    EXPECT_EQ(pageTitles().size(), 13u);
    EXPECT_EQ(readFile(CommandComponent::getUserFilePath()), saved) << "written only by the next save";
    // A check-only request is answered true but must not open the question, which the alert count
    // after it confirms.
    EXPECT_TRUE(run("CommandBar", "Reset", true)) << "check-only";
    EXPECT_EQ(ZorvGetAlertService().countOpenAlerts(), 0);
}

TEST_F(EditingFixture, PlaceholdersStayInTheModelAndNeverReachTheFile) {
    ASSERT_TRUE(run("CommandBar", "addGroup:" + id(last(root()))));
    ASSERT_TRUE(run("CommandBar", "addItem:" + id(last(group(13)))));
    // Adding a button opened the command selector. Pumping lets that dialog cancel, so the save
    // below runs with no selection open.
    ZorvGetSignalHandler().pump();
    ASSERT_TRUE(bar->saveCommandBar());
    EXPECT_TRUE(hasPlaceholders());
    const std::string file = readFile(CommandComponent::getUserFilePath());
    // The absence of the placeholder type proves something only together with the next check:
    // finding "Page 14" shows that the edited model really was written.
    EXPECT_EQ(file.find("CommandBar.CustomItem"), std::string::npos);
    EXPECT_NE(file.find("Page 14"), std::string::npos);
    EXPECT_EQ(root()->getInteger("revision"), 6) << "kept";
}

struct LateCase {
    const char* what;
    bool reset; // else a page's deletion
};

class LateAnswers : public EditingFixture, public ::testing::WithParamInterface<LateCase> {};

TEST_P(LateAnswers, AfterTheComponentEndedChangeNothing) {
    // The second page starts with 16 buttons, so 15 remain after this. Had the late reset been
    // carried out, the count of 16 children checked below would be 17 again.
    bar->deleteItem(group(1)->getChild(0)); // a change a reset would undo
    if (GetParam().reset)
        ASSERT_TRUE(run("CommandBar", "Reset"));
    else
        bar->deleteItem(group(0));
    ASSERT_EQ(bar->terminate(), kResultOk); // the host went away while the question was open
    // Read after terminate, so that whatever terminate itself writes is part of the comparison and
    // a difference can come only from the late answer.
    const std::string written = readFile(CommandComponent::getUserFilePath());
    // The alert outlives the component and still accepts an answer. The yes must then find nothing
    // to act on: the first page keeps its title, and a deletion would have put "View" there.
    ASSERT_TRUE(answerAlert(0));
    ZorvGetSignalHandler().pump();
    EXPECT_EQ(text(group(0), "title"), "Transport");
    EXPECT_EQ(group(1)->countChildren(), 16) << "15 buttons and the +";
    EXPECT_EQ(readFile(CommandComponent::getUserFilePath()), written);
    bar.reset(); // terminated already
}

const LateCase kLateCases[] = {{"Reset", true}, {"DeletePage", false}};
INSTANTIATE_TEST_SUITE_P(CommandBar, LateAnswers, ::testing::ValuesIn(kLateCases), CaseName());

// ---- the context menu -------------------------------------------------------------------------------------

struct MenuCase {
    const char* what;
    const char* item;  // "button", "page", "add" (a page's +), "addPage", "root"
    const char* entry; // the title, or "" for none
};

class ItemMenus : public EditingFixture, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(ItemMenus, EntriesAndTheirAnswer) {
    const MenuCase& c = GetParam();
    const std::string which = c.item;
    CommandBarItem* item = which == "button"    ? group(0)->getChild(0)
                           : which == "page"    ? group(0)
                           : which == "add"     ? last(group(0))
                           : which == "addPage" ? last(root())
                                                : root();
    ObjectRef<IMenu> menu = adoptRef(ZorvCreateMenu());
    // The entry is added although the call answers kNotImplemented. Callers must look at the menu
    // to see whether something was contributed, not at the result.
    EXPECT_EQ(bar->extendItemMenu(menu.get(), item), kNotImplemented) << "the other contributors are asked";
    if (!*c.entry) {
        EXPECT_EQ(menu->countItems(), 0);
        return;
    }
    ASSERT_EQ(menu->countItems(), 1);
    IMenuItem* entry = menu->getItem(0);
    EXPECT_STREQ(entry->getTitle(), c.entry);
    EXPECT_STREQ(entry->getCategory(), "Edit");
    EXPECT_STREQ(entry->getName(), "Delete");
    // Counted before the entry runs, since running it deletes the item and the pointer must not be
    // used afterwards.
    const std::int32_t buttons = group(0)->countChildren();
    const std::int32_t pages = root()->countChildren();
    EXPECT_TRUE(menu->runItem(entry));
    if (which == "button") {
        EXPECT_EQ(group(0)->countChildren(), buttons - 1);
    } else {
        // A page's deletion goes through the question and needs a yes, while a button's is
        // immediate. The "+" stands for the page it belongs to.
        ASSERT_TRUE(answerAlert(0));
        EXPECT_EQ(root()->countChildren(), pages - 1) << "the page goes, also from its +";
    }
}

const MenuCase kMenuCases[] = {
    {"Button", "button", "Delete"},
    {"Page", "page", "Delete Page \"Transport\""},
    {"PagesPlus", "add", "Delete Page \"Transport\""},
    {"AddPage", "addPage", ""},
    {"Root", "root", ""},
};
INSTANTIATE_TEST_SUITE_P(CommandBar, ItemMenus, ::testing::ValuesIn(kMenuCases), CaseName());

TEST_F(EditingFixture, TheBarViewShowsTheEntryDespiteTheAnswer) {
    ObjectRef<IView> native = UserControl::make<CommandBarView>();
    CommandBarView* view = CommandBarView::fromView(native.get());
    ASSERT_TRUE(view);
    view->setModel(bar->getModel());
    view->setCommandHandler(bar->getCommandHandler());
    // The reply has to be queued before the menu is shown. It picks the entry titled "Delete", so
    // the missing button afterwards proves that the view displayed the menu and ran the choice.
    ZorvGetHeadlessUI().addReply({"menu", "", -1, 0, "Delete"});
    const std::int32_t buttons = group(0)->countChildren();
    EXPECT_TRUE(view->showItemMenu(group(0)->getChild(0), Point()));
    EXPECT_EQ(group(0)->countChildren(), buttons - 1);
    EXPECT_FALSE(view->showItemMenu(last(root()), Point())) << "no entry: no menu";
}

// ---- the inspector ----------------------------------------------------------------------------------------

class Inspector : public EditingFixture {
protected:
    // Returns null when the child is missing. The helpers below use the result unchecked, so the
    // first test asserts it before anything else.
    CommandBarInspector* inspector() {
        Component* child = bar->findChildComponent(String("inspector"));
        return child ? unknown_cast<CommandBarInspector>(child->asUnknown()) : nullptr;
    }
    IParameter* title() { return inspector()->findParameter("editTitle"); }
    IParameter* color() { return inspector()->findParameter("editColor"); }
    // Reads the colour through the parameter's colour interface. 0 means the interface was not
    // found, and it cannot be mistaken for one of the opaque test colours.
    std::uint32_t colorValue() {
        std::uint32_t value = 0;
        if (auto face = adoptRef(tz::queryInterface<IColorParameter>(color()))) face->getColor(value);
        return value;
    }
};

TEST_F(Inspector, InspectingSetsBothValuesAndThePaletteSelection) {
    ASSERT_TRUE(inspector());
    CommandBarItem* button = group(0)->getChild(0);
    // Gives the button a colour that the test palette contains, so the selection has a definite
    // place: green is index 1.
    button->setProperty("color", Variant(static_cast<std::int64_t>(kGreen)));
    EXPECT_TRUE(inspector()->setProperty("item", Variant(button->getId())));
    EXPECT_EQ(inspector()->getItem(), button);
    EXPECT_EQ(title()->getValue().asString().toUTF8(), "Return to Zero");
    EXPECT_EQ(colorValue(), kGreen);
    EXPECT_EQ(inspector()->getPaletteList()->getFocusIndex(), 1);

    // The property is recognised, hence true, but the id finds no item and the inspector stays on
    // the button. False is kept for a property name it does not know.
    EXPECT_TRUE(inspector()->setProperty("item", Variant(String("no such id"))));
    EXPECT_EQ(inspector()->getItem(), button) << "an unknown id changes nothing";
    EXPECT_FALSE(inspector()->setProperty("other", Variant(1)));
}

TEST_F(Inspector, TitleAndColourReachTheItemAndAPageRecoloursItsButtons) {
    CommandBarItem* page = group(1);
    ASSERT_TRUE(inspector()->setProperty("item", Variant(page->getId())));
    title()->setValue(Variant(String("Ansicht")), true);
    EXPECT_EQ(text(page, "title"), "Ansicht");
    EXPECT_EQ(pageTitles()[1], "Ansicht");

    color()->setValue(Variant(static_cast<std::int64_t>(kBlue)), true);
    EXPECT_EQ(page->getInteger("color"), kBlue);
    // The loop runs over all children, so the "+" must take the page's colour too and not just the
    // buttons.
    for (std::int32_t n = 0; n < page->countChildren(); ++n)
        EXPECT_EQ(page->getChild(n)->getInteger("color"), kBlue) << text(page->getChild(n), "type");
    EXPECT_EQ(inspector()->getPaletteList()->getFocusIndex(), 2);
    EXPECT_EQ(group(0)->getChild(0)->getInteger("color"), std::int64_t{0xFF88816C})
        << "other pages keep theirs";
}

TEST_F(Inspector, APaletteChoiceRecoloursTheItem) {
    CommandBarItem* button = group(0)->getChild(1);
    ASSERT_TRUE(inspector()->setProperty("item", Variant(button->getId())));
    // The opposite direction of the tests above: moving the palette's focus must change both the
    // item and the colour parameter, or the inspector would show a stale value.
    inspector()->getPaletteList()->setFocusIndex(0);
    EXPECT_EQ(button->getInteger("color"), kRed);
    EXPECT_EQ(colorValue(), kRed);
}

// ---- choosing a button's command --------------------------------------------------------------------------

class Selection : public EditingFixture {
protected:
    CommandBarSelector& selector() { return *bar->getSelector(); }
    CommandBarItem* button() {
        CommandBarItem* item = group(0)->getChild(4); // "Stop"
        // Guards the fixed index: if the default bar changes, this reports it here instead of
        // letting later checks fail on another button. It is an EXPECT because ASSERT macros need
        // a function that returns void.
        EXPECT_EQ(text(item, "commandName"), "Stop");
        return item;
    }
    /** Begins a selection on button and lets the dialog choose category/name (empty: nothing) and answer
        reply. */
    void choose(CommandBarItem* item, const char* category, const char* name, std::int32_t reply) {
        // Queued first because beginSelect opens the dialog at once. Reply 0 confirms and 1
        // cancels.
        ZorvGetHeadlessUI().addReply({"dialog", "Select Command", -1, reply, ""});
        selector().beginSelect(item);
        // A failed ASSERT leaves only this helper, not the calling test, so the checks after a
        // call to choose still run.
        ASSERT_EQ(selector().getItem(), item);
        auto* dialog = CommandSelector::castFrom(selector().getDialog());
        ASSERT_TRUE(dialog);
        if (*category) {
            EXPECT_TRUE(dialog->selectCommand(category, name));
        }
        // The dialog's answer is handled here, not in beginSelect. Until then the selector holds
        // the item, and afterwards it holds none, whatever the answer was.
        ZorvGetSignalHandler().pump();
        EXPECT_EQ(selector().getItem(), nullptr) << "ended";
    }
};

TEST_F(Selection, AChosenCommandWritesItsCategoryNameAndTitle) {
    CommandBarItem* item = button();
    choose(item, "Edit", "Undo", 0);
    EXPECT_EQ(text(item, "commandCategory"), "Edit");
    EXPECT_EQ(text(item, "commandName"), "Undo");
    EXPECT_EQ(text(item, "title"), "Undo");
}

TEST_F(Selection, TheSameCommandKeepsACustomTitle) {
    CommandBarItem* item = button();
    // A new command replaces the title with its own, as "Undo" did above. Choosing the command the
    // button already has must not, or a title the user typed would be lost.
    item->setProperty("title", Variant(String("Halt")));
    choose(item, "Transport", "Stop", 0);
    EXPECT_EQ(text(item, "title"), "Halt");
}

TEST_F(Selection, ACancelOrAFailureKeepsTheButton) {
    CommandBarItem* item = button();
    // A command is picked in the dialog but the answer is a cancel, so the pick must not reach the
    // button.
    choose(item, "Edit", "Undo", 1);
    EXPECT_EQ(text(item, "commandName"), "Stop");
    choose(item, "", "", 0); // confirmed on the command it had
    EXPECT_EQ(text(item, "commandName"), "Stop");
}

TEST_F(Selection, ASecondBeginWhileOneRunsIsIgnored) {
    CommandBarItem* item = button();
    // No reply is queued, so the selection stays open until the pump cancels it. The same dialog
    // pointer after the second begin shows that no new dialog replaced the first.
    selector().beginSelect(item);
    ICommandSelector* dialog = selector().getDialog();
    selector().beginSelect(group(0)->getChild(0));
    EXPECT_EQ(selector().getItem(), item);
    EXPECT_EQ(selector().getDialog(), dialog);
    ZorvGetSignalHandler().pump();
    EXPECT_EQ(selector().getItem(), nullptr);
}

TEST_F(Selection, AnAnswerAfterTerminateChangesNothing) {
    CommandBarItem* item = button();
    ZorvGetHeadlessUI().addReply({"dialog", "Select Command", -1, 0, ""});
    selector().beginSelect(item);
    ASSERT_TRUE(CommandSelector::castFrom(selector().getDialog())->selectCommand("Edit", "Undo"));
    // The confirmation is already scripted and the command picked, but the answer is handled only
    // by the pump below. Terminating in between must cut the selector off from the model and the
    // file.
    ASSERT_EQ(bar->terminate(), kResultOk);
    const std::string written = readFile(CommandComponent::getUserFilePath());
    ZorvGetSignalHandler().pump();
    EXPECT_EQ(text(item, "commandName"), "Stop");
    EXPECT_EQ(readFile(CommandComponent::getUserFilePath()), written);
    // Kept until the item has been read for the last time, then cleared so that TearDown does not
    // terminate the bar again.
    bar.reset();
}

// ---- the bar view: drags and titles in place --------------------------------------------------------------

class BarView : public EditingFixture {
protected:
    void SetUp() override {
        EditingFixture::SetUp();
        native = UserControl::make<CommandBarView>();
        view = CommandBarView::fromView(native.get());
        ASSERT_TRUE(view);
        view->setModel(bar->getModel());
        view->setCommandHandler(bar->getCommandHandler());
        // Drops are refused outside edit mode, so the view is switched to it for all tests of this
        // fixture.
        view->setEditMode(true);
    }
    void TearDown() override {
        // The view uses the bar's model and command handler, so it goes before the base class
        // terminates the bar and resets the GUI.
        native.reset();
        EditingFixture::TearDown();
    }
    // Owns the view. The raw pointer below refers to the same control and is valid only as long as
    // this reference is held.
    ObjectRef<IView> native;
    CommandBarView* view = nullptr;
};

struct DropCase {
    const char* what;
    std::int32_t page, index;     // the dragged item (index -1: the page itself)
    std::int32_t toPage, toIndex; // the target (toIndex -1: the page; -2: its +; toPage -1: Add Page)
    bool moved;
    std::int32_t atPage, atIndex; // where the dragged item is afterwards (atIndex -1: a page)
};

class Drops : public BarView, public ::testing::WithParamInterface<DropCase> {};

TEST_P(Drops, LandInTheModel) {
    const DropCase& c = GetParam();
    CommandBarItem* dragged = c.index < 0 ? group(c.page) : group(c.page)->getChild(c.index);
    CommandBarItem* target = c.toPage < 0      ? last(root())
                             : c.toIndex == -1 ? group(c.toPage)
                             : c.toIndex == -2 ? last(group(c.toPage))
                                               : group(c.toPage)->getChild(c.toIndex);
    // A move takes the item out of one parent and puts it into another. The extra reference keeps
    // it alive throughout, so the pointer comparisons below can tell that the same object arrived
    // and not a copy.
    const ObjectRef<CommandBarItem> kept(dragged);
    EXPECT_EQ(view->dropItem(dragged, target), c.moved);
    if (c.atIndex < 0)
        EXPECT_EQ(group(c.atPage), dragged);
    else
        EXPECT_EQ(group(c.atPage)->getChild(c.atIndex), dragged);
    EXPECT_TRUE(hasPlaceholders()) << "placeholders stay last";
}

// An item lands before its target, and taking it out first shifts what follows. Button 0 dropped
// on button 3 ends at 2, and page 0 dropped on a button of page 5 ends at 4. A drop on another
// page or its "+" goes behind that page's 16 buttons, to index 16. A page dropped on "Add Page"
// becomes the last of 13, index 12. Index 15 of the first page is its "+", which stays where it
// is.
const DropCase kDropCases[] = {
    {"ButtonForwardInItsPage", 0, 0, 0, 3, true, 0, 2},
    {"ButtonBackInItsPage", 0, 3, 0, 0, true, 0, 0},
    {"ButtonOntoAnotherPage", 0, 0, 1, -1, true, 1, 16},
    {"ButtonOntoAnotherPagesPlus", 0, 0, 1, -2, true, 1, 16},
    {"ButtonBeforeAButtonOfAnotherPage", 0, 0, 1, 2, true, 1, 2},
    {"PageBeforeAPage", 3, -1, 0, -1, true, 0, -1},
    {"PageOntoAButtonMeansItsPage", 0, -1, 5, 2, true, 4, -1},
    {"PageToTheEnd", 0, -1, -1, 0, true, 12, -1},
    {"PlaceholderIsNotDragged", 0, 15, 1, 0, false, 0, 15},
};
INSTANTIATE_TEST_SUITE_P(CommandBar, Drops, ::testing::ValuesIn(kDropCases), CaseName());

TEST_F(BarView, ADropOutsideEditModeMovesNothing) {
    view->setEditMode(false);
    CommandBarItem* first = group(0)->getChild(0);
    EXPECT_FALSE(view->dropItem(first, group(1)));
    EXPECT_EQ(group(0)->getChild(0), first);
}

TEST_F(BarView, AMovedPageReachesThePageTitles) {
    // The page list is kept apart from the model, so a move has to update it as well. "Console",
    // the third page, must lead it afterwards.
    ASSERT_TRUE(view->dropItem(group(2), group(0)));
    EXPECT_EQ(pageTitles()[0], "Console");
}

TEST_F(BarView, ATitleEditedInPlaceReachesTheModelOnReturnOnly) {
    // Sends one key to the view and returns whether it was used, which is false while no title is
    // being edited.
    const auto key = [&](std::int32_t code, char32_t character = 0) {
        KeyEvent event;
        event.keyCode = code;
        event.character = character;
        return view->editKey(event);
    };
    CommandBarItem* button = group(0)->getChild(4);
    EXPECT_FALSE(key(kKeyCharacter, 'x')) << "nothing edited";
    ASSERT_TRUE(view->beginTitleEdit(button));
    for (int n = 0; n < 2; ++n)
        key(kKeyBackspace);
    key(kKeyCharacter, U'\u00F6');
    key(kKeyCharacter, U'!');
    EXPECT_EQ(text(button, "title"), "Stop") << "not before Return";
    EXPECT_TRUE(key(kKeyReturn));
    EXPECT_EQ(text(button, "title"), "St\u00F6!");
    // Bit 0 of the flags marks a title set by the user. The other bits are masked out because they
    // are not the subject here.
    EXPECT_EQ(button->getInteger("flags") & 1, 1) << "a custom title now";

    ASSERT_TRUE(view->beginTitleEdit(group(1)));
    // The typed character must be discarded by Escape, which still counts as a used key. The model
    // keeps "View".
    key(kKeyCharacter, U'x');
    EXPECT_TRUE(key(kKeyEscape));
    EXPECT_EQ(text(group(1), "title"), "View");
    EXPECT_FALSE(view->beginTitleEdit(last(group(1)))) << "a placeholder has no title";
}

} // namespace
} // namespace tz::test
