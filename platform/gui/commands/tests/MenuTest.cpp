// Menus: routing of items, check marks, nesting limits, the flat dictionary form, the classes made by
// identifier and the parameter-menu provider.
#include "platform/gui/commands/Menu.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/commands/CommandEditor.h"
#include "platform/gui/commands/IApplication.h"
#include "platform/gui/commands/ParameterMenu.h"
#include "platform/gui/commands/WorkspaceManager.h"
#include "platform/gui/commands/testing/CommandTesting.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/text/TextString.h"

#include <gtest/gtest.h>

#include <ostream>

#include <map>
#include <string>
#include <vector>

namespace tz {
namespace {

using test::RecordingCommandHandler;

// A handler that ticks the items of the commands it has on.
class TickingHandler final : public Uncounted<ICommandHandler> {
public:
    virtual ~TickingHandler() = default;
    // Takes the View category alone, so a File item that meets this handler finds no taker here.
    // The updating test counts on that to see such an item disabled.
    bool checkCommandCategory(const CommandRequest& command) override {
        return std::string(command.getCategory()) == "View";
    }
    // Requests come in two kinds. A check-only request sets the tick of the asking item and leaves
    // the ran list untouched; a real one appends the command name to it. Returning true to a check
    // also tells the menu that the command is available, which keeps the item enabled.
    bool interpretCommand(const CommandRequest& command) override {
        if (command.checkOnly) {
            // The invoker of a check is the item being updated. The query hands out a counted
            // reference, so the branch ends with a release; a request from something that is no
            // item is still answered with true.
            if (IMenuItem* item = tz::queryInterface<IMenuItem>(command.invoker)) {
                VariantData tick;
                tick.type = VariantData::kInt;
                // The presence of the name decides, not the mapped bool: an entry set to false
                // would still tick the item, so switching a command off means erasing its key.
                tick.intValue = on.count(command.getName()) ? 1 : 0;
                item->setItemProperty(IMenuItem::kItemChecked, tick);
                item->release();
            }
            return true;
        }
        ran.push_back(command.getName());
        return true;
    }
    std::map<std::string, bool> on;
    std::vector<std::string> ran;
};

// The factory returns a reference that belongs to the caller, and adoptRef takes it over without
// counting once more. The name and title are set even when empty, so a test that passes nothing
// starts from known empty texts.
ObjectRef<IMenu> newMenu(const char* name = "", const char* title = "") {
    ObjectRef<IMenu> menu = adoptRef(ZorvCreateMenu());
    menu->setMenuName(name);
    menu->setMenuTitle(title);
    return menu;
}

class MenuRouting : public test::CommandTableTest {
protected:
    // Shared by the recording handlers of a test, so the order of entries shows which handler was
    // reached first. As a fixture member it outlives the handlers that are locals of the test
    // body.
    std::vector<std::string> log;
};

TEST_F(MenuRouting, ItemsGoToTheirHandlerElseTheNearestMenuHandlerElseTheCommandTable) {
    RecordingCommandHandler own("own", log, {"File"});
    RecordingCommandHandler outer("outer", log, {"File"});
    RecordingCommandHandler root("table", log, {"File"});
    table.setRootHandler(&root);

    const ObjectRef<IMenu> top = newMenu("top");
    const ObjectRef<IMenu> sub = newMenu("sub", "Sub");
    // Items come back as plain pointers that the menu keeps alive. The test releases none of them
    // and must not use them once the menu has dropped its items.
    IMenuItem* withOwn = sub->addCommandItem("Open", "File", "Open", &own);
    IMenuItem* inherited = sub->addCommandItem("Save", "File", "Save", nullptr);
    ASSERT_TRUE(top->addSubMenu(sub));

    // Neither the item, nor sub, nor top has a handler yet, so the command falls through to the
    // root handler of the table and logs "table:File/Save".
    EXPECT_TRUE(top->runItem(inherited));
    // The handler goes on the outer menu while both items sit in sub. The item without a handler
    // must therefore find it by going up through the parent, and the item with its own handler
    // must ignore it.
    top->setHandler(&outer);
    EXPECT_TRUE(top->runItem(withOwn));
    EXPECT_TRUE(top->runItem(inherited));
    EXPECT_EQ(log, (std::vector<std::string>{"table:File/Save", "own:File/Open", "outer:File/Save"}));

    const ObjectRef<IMenu> stranger = newMenu();
    EXPECT_FALSE(stranger->runItem(inherited)) << "an item of another menu is not run";
    // The search starts at top yet returns an item of sub, so finding a command goes down into
    // sub-menus.
    EXPECT_EQ(top->findCommandItem("File", "Save"), inherited);
}

TEST_F(MenuRouting, UpdatingAsksOnlyToCheckAndLetsHandlersTickTheirItems) {
    TickingHandler handler;
    // Only Grid is entered, so after the update Grid is ticked and Rulers is not, although the
    // handler accepts both commands.
    handler.on["Grid"] = true;
    const ObjectRef<IMenu> menu = newMenu();
    menu->setHandler(&handler);
    IMenuItem* grid = menu->addCommandItem("Grid", "View", "Grid", nullptr);
    IMenuItem* rulers = menu->addCommandItem("Rulers", "View", "Rulers", nullptr);
    IMenuItem* elsewhere = menu->addCommandItem("Quit", "File", "Quit", nullptr);
    // Each item's command is offered as a check. The answer decides whether the item is enabled,
    // and the handler sets the tick through the invoker, so one pass settles both states.
    menu->updateItems();
    EXPECT_TRUE(grid->isChecked());
    EXPECT_FALSE(rulers->isChecked());
    EXPECT_TRUE(grid->isEnabled());
    EXPECT_FALSE(elsewhere->isEnabled()) << "nobody takes File commands";
    EXPECT_TRUE(handler.ran.empty());
    // A real run of the same item now reaches the recording branch. The single entry expected
    // below also shows that the update before it ran nothing.
    EXPECT_TRUE(menu->runItem(rulers));
    EXPECT_EQ(handler.ran, std::vector<std::string>{"Rulers"});
}

TEST(Menus, SubMenusRefuseCyclesSecondParentsAndTooDeepNesting) {
    const ObjectRef<IMenu> top = newMenu("top");
    const ObjectRef<IMenu> child = newMenu("child");
    // A menu inside itself is the shortest cycle. The longer one, a parent put under its own
    // child, is tried below once the child has been added.
    EXPECT_FALSE(top->addSubMenu(top));
    EXPECT_FALSE(top->addSubMenu(nullptr));
    ASSERT_TRUE(top->addSubMenu(child));
    EXPECT_FALSE(child->addSubMenu(top)) << "a parent cannot become a child";
    const ObjectRef<IMenu> other = newMenu("other");
    EXPECT_FALSE(other->addSubMenu(child)) << "a menu has one parent";

    std::vector<ObjectRef<IMenu>> chain{newMenu("0")};
    bool refused = false;
    // The chain starts with one menu, and each accepted add makes it one longer. The bound lets
    // the loop end even if no add were refused; the expectation after it would then fail instead
    // of the test running on.
    for (int depth = 1; depth <= IMenu::kMaxDepth + 1 && !refused; ++depth) {
        ObjectRef<IMenu> next = newMenu(std::to_string(depth).c_str());
        if (!chain.back()->addSubMenu(next))
            refused = true;
        else
            chain.push_back(next);
    }
    EXPECT_TRUE(refused);
    // The refused menu is not pushed, so the size counts nested menus with the outermost included.
    // A chain of kMaxDepth menus is accepted and the next one is turned away.
    EXPECT_EQ(chain.size(), static_cast<std::size_t>(IMenu::kMaxDepth));

    // Removing the items must also clear the child's link to its parent. Without that the child
    // would still count as owned, and the add to the other menu, refused earlier in this test,
    // would fail again.
    top->removeAll();
    EXPECT_TRUE(other->addSubMenu(child)) << "a removed sub-menu may be added elsewhere";
}

TEST(Menus, ItemPropertiesAreTheTitleIconAndCheckMark) {
    const ObjectRef<IMenu> menu = newMenu();
    IMenuItem* item = menu->addCommandItem("Old", "Edit", "Copy", nullptr);
    const ObjectRef<IString> title = adoptRef(ZorvCreateStringFromCString(kEncodingUTF8, "Kopieren", -1));
    VariantData value;
    value.type = VariantData::kString;
    value.string = title;
    EXPECT_TRUE(item->setItemProperty(IMenuItem::kItemTitle, value));
    EXPECT_STREQ(item->getTitle(), "Kopieren");

    VariantData number;
    number.type = VariantData::kInt;
    number.intValue = 1;
    // The same number is tried on three properties: the title refuses it for its type, 3 is
    // refused as an identifier, and the check mark takes it. That separates a wrong value from a
    // wrong property.
    EXPECT_FALSE(item->setItemProperty(IMenuItem::kItemTitle, number)) << "a title is a text";
    EXPECT_FALSE(item->setItemProperty(3, number));
    EXPECT_TRUE(item->setItemProperty(IMenuItem::kItemChecked, number));
    EXPECT_TRUE(item->isChecked());

    VariantData icon;
    icon.type = VariantData::kObject;
    // The variant's object field is typed IScriptable, which a menu is not cast to here. The
    // static_cast first picks the IUnknown base and the reinterpret_cast only carries that
    // address, so a reader has to cast back to IUnknown, as is done below, before calling
    // anything.
    icon.object = reinterpret_cast<IScriptable*>(static_cast<IUnknown*>(menu.get()));
    EXPECT_TRUE(item->setItemProperty(IMenuItem::kItemIcon, icon));
    VariantData out;
    ASSERT_TRUE(item->getItemProperty(out, IMenuItem::kItemIcon));
    EXPECT_EQ(out.kind(), VariantData::kObject);
    // Reading a property gives the caller a counted reference, so the object has to be released
    // here, and the title string likewise at the end of the test.
    reinterpret_cast<IUnknown*>(out.object)->release();
    EXPECT_TRUE(item->setItemProperty(IMenuItem::kItemIcon, VariantData())) << "empty clears the icon";

    VariantData text;
    ASSERT_TRUE(item->getItemProperty(text, IMenuItem::kItemTitle));
    ASSERT_EQ(text.kind(), VariantData::kString);
    // "Kopieren" has 8 characters, so the title set at the start is still complete after the
    // refused number and the icon changes.
    EXPECT_EQ(text.string->length(), 8);
    text.string->release();
}

TEST(Menus, TheStyleIsATextPropertyReadBack) {
    const ObjectRef<IMenu> menu = newMenu();
    const ObjectRef<IString> large = adoptRef(ZorvCreateStringFromCString(kEncodingUTF8, "large", -1));
    VariantData value;
    value.type = VariantData::kString;
    value.string = large;
    EXPECT_TRUE(menu->setMenuProperty(IMenu::kMenuStyleProperty, value));
    VariantData number;
    number.type = VariantData::kInt;
    // The refusal must also leave the stored style alone: the read below still gives "large", with
    // its 5 characters.
    EXPECT_FALSE(menu->setMenuProperty(IMenu::kMenuStyleProperty, number)) << "a style is a text";

    VariantData out;
    ASSERT_TRUE(menu->getMenuProperty(out, IMenu::kMenuStyleProperty));
    ASSERT_EQ(out.kind(), VariantData::kString);
    EXPECT_EQ(out.string->length(), 5);
    out.string->release();
    // The menu was made with an empty title, so a style stored in the title's place would show up
    // here as "large".
    EXPECT_STREQ(menu->getMenuTitle(), "") << "the title stays apart";
}

TEST(Menus, AMenuHoldsAtMostTheItemLimit) {
    const ObjectRef<IMenu> menu = newMenu();
    // Separators fill the menu up to the limit, which shows that they count as items too. The
    // assertion ends the test at the first add that fails.
    for (std::int32_t i = 0; i < IMenu::kMaxItems; ++i)
        ASSERT_TRUE(menu->addSeparator());
    // A full menu answers with a null item, so callers that chain a call onto the result, as the
    // dictionary test does, rely on having room.
    EXPECT_FALSE(menu->addCommandItem("One more", "File", "Quit", nullptr));
    EXPECT_EQ(menu->countItems(), IMenu::kMaxItems);
}

// ---- the flat dictionary form -------------------------------------------------------------------------

std::map<std::string, std::string> entriesOf(const ICStringDictionary& dictionary) {
    // Copying into a sorted map makes two dictionaries comparable whatever order their entries
    // were written in. Should a key appear twice, the later value wins.
    std::map<std::string, std::string> entries;
    for (std::int32_t i = 0; i < dictionary.countEntries(); ++i)
        entries[dictionary.getKeyAt(i)] = dictionary.getValueAt(i);
    return entries;
}

ObjectRef<ICStringDictionary> dictionaryOf(const std::map<std::string, std::string>& entries) {
    ObjectRef<ICStringDictionary> dictionary = adoptRef(ZorvCreateCStringDictionary());
    for (const auto& [key, value] : entries)
        dictionary->setEntry(key.c_str(), value.c_str());
    return dictionary;
}

// Covers a tick, a disabled item, a separator and a sub-menu, since each of them has to survive
// the flat form. The comparison is between two written dictionaries, so a difference in any entry
// shows.
TEST(MenuDictionary, AWrittenMenuReadsBackTheSame) {
    const ObjectRef<IMenu> menu = newMenu("Edit", "Edit");
    menu->addCommandItem("Copy", "Edit", "Copy", nullptr)->setChecked(true);
    menu->addSeparator();
    const ObjectRef<IMenu> sub = newMenu("Paste Special", "Paste Special");
    sub->addCommandItem("Values", "Edit", "Paste Values", nullptr)->setEnabled(false);
    menu->addSubMenu(sub);
    const ObjectRef<ICStringDictionary> written = adoptRef(ZorvCreateCStringDictionary());
    ASSERT_TRUE(menu->writeTo(*written));
    const std::map<std::string, std::string> entries = entriesOf(*written);
    // The count covers the direct items: Copy, the separator and the sub-menu make 3. The item
    // inside the sub-menu is counted under the sub-menu's own prefix, "item.2.menu.".
    EXPECT_EQ(entries.at("items"), "3");
    EXPECT_EQ(entries.at("item.0.kind"), "command");
    EXPECT_EQ(entries.at("item.0.checked"), "1");
    EXPECT_EQ(entries.at("item.1.kind"), "separator");
    EXPECT_EQ(entries.at("item.2.menu.item.0.command"), "Paste Values");

    // The copy starts without a name or title, so whatever it writes again must have come from the
    // dictionary.
    const ObjectRef<IMenu> copy = newMenu();
    ASSERT_TRUE(copy->readFrom(*written));
    const ObjectRef<ICStringDictionary> again = adoptRef(ZorvCreateCStringDictionary());
    ASSERT_TRUE(copy->writeTo(*again));
    EXPECT_EQ(entriesOf(*again), entries);
    EXPECT_FALSE(copy->findCommandItem("Edit", "Paste Values")->isEnabled());
}

struct MenuDictionaryCase {
    const char* what;
    std::map<std::string, std::string> entries;
    bool reads;
    // A refused dictionary leaves 1, the Quit item that was there before. An accepted one replaces
    // the contents, so the number is then that of the items read.
    std::int32_t items; // afterwards
};

// Failures name the case rather than dumping its bytes.
void PrintTo(const MenuDictionaryCase& c, std::ostream* out) { *out << c.what; }

class MenuDictionaries : public ::testing::TestWithParam<MenuDictionaryCase> {};

TEST_P(MenuDictionaries, RefusedOnesLeaveTheMenuAsItWas) {
    const MenuDictionaryCase& c = GetParam();
    const ObjectRef<IMenu> menu = newMenu("Before");
    menu->addCommandItem("Quit", "File", "Quit", nullptr);
    EXPECT_EQ(menu->readFrom(*dictionaryOf(c.entries)), c.reads);
    EXPECT_EQ(menu->countItems(), c.items);
    // The name is compared after a refusal alone, as a successful read may replace it. Together
    // with the item count this shows that a failed read does not stop halfway with the menu
    // already changed.
    if (!c.reads) {
        EXPECT_STREQ(menu->getMenuName(), "Before");
    }
}

// Builds one menu item per level and closes with an empty menu. A depth of 1 gives "items" = 1,
// "item.0.kind" = menu and "item.0.menu.items" = 0, so the result describes depth + 1 menus, the
// outermost included.
std::map<std::string, std::string> nestedMenus(int depth) {
    std::map<std::string, std::string> entries;
    std::string prefix;
    for (int i = 0; i < depth; ++i) {
        entries[prefix + "items"] = "1";
        entries[prefix + "item.0.kind"] = "menu";
        prefix += "item.0.menu.";
    }
    entries[prefix + "items"] = "0";
    return entries;
}

// A bad count or too much nesting refuses the whole dictionary, while a bad single item is
// skipped. Of three items the "macro" is dropped and 2 remain; a count of 2 with no item entries
// still reads and leaves 0.
INSTANTIATE_TEST_SUITE_P(
    Dictionaries, MenuDictionaries,
    ::testing::Values(MenuDictionaryCase{"no item count", {{"title", "x"}}, false, 1},
                      MenuDictionaryCase{"count not a number", {{"items", "two"}}, false, 1},
                      MenuDictionaryCase{"negative count", {{"items", "-1"}}, false, 1},
                      MenuDictionaryCase{"count past the limit", {{"items", "1000000"}}, false, 1},
                      MenuDictionaryCase{"too deep", nestedMenus(IMenu::kMaxDepth + 2), false, 1},
                      MenuDictionaryCase{"unknown kinds left out",
                                         {{"items", "3"},
                                          {"item.0.kind", "macro"},
                                          {"item.1.kind", "separator"},
                                          {"item.2.kind", "command"},
                                          {"item.2.category", "File"},
                                          {"item.2.command", "Quit"}},
                                         true,
                                         2},
                      MenuDictionaryCase{"missing items left out", {{"items", "2"}}, true, 0}),
    test::CaseName());

// ---- classes made by identifier and the parameter-menu provider ---------------------------------------

TEST(CommandClasses, MenusEditorsAndParameterMenusAreMadeByClassIdentifier) {
    const struct {
        const char* what;
        UID classID;
        UID iid;
    } classes[] = {
        {"menu", kMenuClass, IMenu::iid},
        {"command editor", kCommandEditorClass, ICommandEditor::iid},
        {"parameter menu", kParameterMenuClass, IParameterMenu::iid},
    };
    for (const auto& c : classes) {
        // Starts as null so that a failed creation leaves nothing to release, and the loop can go
        // on to the next class.
        void* out = nullptr;
        EXPECT_EQ(ZorvGetPlugInManager().createInstance(c.classID, c.iid, &out), kResultOk) << c.what;
        if (out) static_cast<IUnknown*>(out)->release();
    }
}

// A list parameter as the provider sees it: it fills the menu and takes its items.
class ListParameter final : public Counted<IParameterMenuSource, ICommandHandler> {
public:
    // Sets itself as the handler of the menu and passes none with the items, so checks and runs of
    // all three entries come back to this object by way of the menu.
    tresult buildParameterMenu(IMenu* menu) override {
        menu->setMenuTitle("Mode");
        menu->setHandler(this);
        for (const char* entry : {"Off", "Read", "Write"})
            menu->addCommandItem(entry, "Parameter", entry, nullptr);
        return kResultOk;
    }
    bool checkCommandCategory(const CommandRequest& command) override {
        return std::string(command.getCategory()) == "Parameter";
    }
    bool interpretCommand(const CommandRequest& command) override {
        if (command.checkOnly) {
            if (IMenuItem* item = tz::queryInterface<IMenuItem>(command.invoker)) {
                // Writes the tick on each check, true or false, so the mark moves when the value
                // changes. With "Read" as the value, item 1 is ticked and items 0 and 2 are
                // cleared.
                item->setChecked(value == command.getName());
                item->release();
            }
            return true;
        }
        value = command.getName();
        return true;
    }
    std::string value = "Read";
};

TEST(ParameterMenus, MakeTheParameterMenuWriteItWithTicksAndRunItsItems) {
    const ObjectRef<IParameterMenu> provider = adoptRef(ZorvCreateParameterMenu());
    const ObjectRef<ListParameter> parameter = makeRef<ListParameter>();
    // The parameter implements two interfaces, so the cast says which of them is handed over. The
    // menu is already built when the call returns, as the item count on the next line shows.
    ASSERT_TRUE(provider->setParameter(static_cast<IParameterMenuSource*>(parameter.get())));
    EXPECT_EQ(provider->getMenu()->countItems(), 3);

    const ObjectRef<ICStringDictionary> written = adoptRef(ZorvCreateCStringDictionary());
    // The test does not update the items itself, so the ticks found in the entries were asked for
    // on the way to writing. The parameter's value is still "Read", hence the "1" at item 1.
    ASSERT_TRUE(provider->writeMenu(*written));
    const std::map<std::string, std::string> entries = entriesOf(*written);
    EXPECT_EQ(entries.at("title"), "Mode");
    EXPECT_EQ(entries.at("item.1.checked"), "1");
    EXPECT_EQ(entries.at("item.0.checked"), "0");

    EXPECT_TRUE(provider->runCommand("Parameter", "Write"));
    EXPECT_EQ(parameter->value, "Write");
    // The parameter accepts any command of its category, so this refusal has to come from the
    // provider, which finds no such item in the menu. The value stays untouched.
    EXPECT_FALSE(provider->runCommand("Parameter", "Unknown"));

    // The flat form holds no handler. The items made from it carry none of their own, so "Off"
    // reaches the parameter only if the menu kept the handler set while it was built.
    ASSERT_TRUE(provider->readMenu(*written));
    EXPECT_TRUE(provider->runCommand("Parameter", "Off")) << "read items keep the menu's handler";
    EXPECT_EQ(parameter->value, "Off");
}

TEST(ParameterMenus, AParameterWithoutAMenuGivesAnEmptyOne) {
    const ObjectRef<IParameterMenu> provider = adoptRef(ZorvCreateParameterMenu());
    const ObjectRef<IMenu> unrelated = newMenu();
    EXPECT_FALSE(provider->setParameter(nullptr));
    // A plain menu is an object that offers no parameter menu. It is accepted and gives an empty
    // menu, whereas null is refused outright.
    ASSERT_TRUE(provider->setParameter(unrelated));
    EXPECT_EQ(provider->getMenu()->countItems(), 0);
    EXPECT_FALSE(provider->runCommand("Parameter", "Off"));
}

} // namespace
} // namespace tz

namespace tz {
namespace {

// The identifiers the framework asks for by their published text.
TEST(CommandIdentifiers, MatchTheirPublishedTexts) {
    const struct {
        const char* what;
        UID id;
        const char* text;
    } identifiers[] = {
        {"command handler", ICommandHandler::iid, "{CB8108A9-DC88-4152-ADE0-C3AE489D75B5}"},
        {"application", IApplication::iid, "{108DB946-A7DC-4ED4-8AA3-EB09BFB5A497}"},
        {"menu extension", IMenuExtension::iid, "{A019385A-E02C-46E1-9FE9-E08352860244}"},
        {"menu class", kMenuClass, "{B2AF5314-D86D-4BBE-9290-712288790905}"},
        {"menu", IMenu::iid, "{3549F3A9-D5D8-49EA-ADB6-D90A07EF178D}"},
        {"menu item", IMenuItem::iid, "{D9D1CB64-1C0F-4C16-B62F-80D6D6FA149C}"},
        {"context menu", IContextMenu::iid, "{EBF7A928-8DAD-4858-87BD-92314D0BCAD2}"},
        {"command editor class", kCommandEditorClass, "{211BB2F0-AD36-44A8-9FF1-42F22E06BCCB}"},
        {"command editor", ICommandEditor::iid, "{DAE093AE-BA4E-435B-A1B6-A38E926442F8}"},
        {"parameter menu class", kParameterMenuClass, "{B56D5931-2225-42BF-8C93-E7618EF17135}"},
        {"parameter menu", IParameterMenu::iid, "{8E75CC94-8A53-4FF3-87CE-79AB5F9CD3F1}"},
        {"workspace", IWorkspace::iid, "{A3461FE4-8B36-4FF0-95F3-2B840B7AB926}"},
    };
    for (const auto& entry : identifiers) {
        UID parsed;
        // The text is parsed and the identifiers are compared as values, so the spelling of the
        // text plays no part. A text that does not parse ends the test, while a mismatch is
        // reported and the rest are still compared.
        ASSERT_TRUE(parsed.fromCString(entry.text)) << entry.what;
        EXPECT_EQ(parsed, entry.id) << entry.what;
    }
}

} // namespace
} // namespace tz
