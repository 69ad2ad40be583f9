/*
 * Checks small helpers shared by components: keeping children out of synchronization, deciding
 * whether a command bar accepts a command category, choosing a handler from a table of command
 * rows, and the default answers of an item model. The fakes record what they were asked or carry a
 * known value, so the tests also see calls and writes that should not happen. Reference counts are
 * compared before and after wherever a helper hands out an object.
 */
#include "foundation/objects/kernel/ComponentSupport.h"

#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/SimpleInterfaceObject.h"
#include "foundation/objects/core/String.h"
#include "foundation/testing/ObjectTesting.h"
#include "platform/base/ObjectRef.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tz {
namespace {

/** A node with the sync flag, as server components have it. */
class SyncedNode : public Implements<ObjectNode, ISyncExcludable> {
public:
    explicit SyncedNode(const char* name) : Implements(name) {}
    bool isSyncExcluded() const override { return syncExcluded; }
    void setSyncExcluded(bool state) override { syncExcluded = state; }

    bool syncExcluded = false;
};

/** A child without the flag, with state of its own right where a server component keeps its flag. */
class PlainNode : public ObjectNode {
public:
    explicit PlainNode(const char* name) : ObjectNode(name) {}
    std::uint64_t payload = 0x1122334455667788u;
};

// The tree has three levels, with flags on all of them and one child that has none. The raw
// pointers stay usable because the mixer keeps the tree alive until the test ends.
TEST(ExcludeChildrenFromSync, MarksOnlyDirectChildrenThatCarryTheFlag) {
    ObjectRef<SyncedNode> mixer;
    mixer = makeRef<SyncedNode>("mixer");
    std::vector<SyncedNode*> children;
    std::vector<SyncedNode*> grandchildren;
    for (const char* name : {"input", "sub", "main"}) {
        SyncedNode* child = new SyncedNode(name);
        SyncedNode* grandchild = new SyncedNode("channel");
        child->addChild(grandchild);
        mixer->addChild(child);
        children.push_back(child);
        grandchildren.push_back(grandchild);
    }
    PlainNode* plain = new PlainNode("meter");
    mixer->addChild(plain);

    excludeChildrenFromSync(mixer.get());
    for (SyncedNode* child : children)
        EXPECT_TRUE(child->syncExcluded) << child->getName().toUTF8();
    for (SyncedNode* grandchild : grandchildren)
        EXPECT_FALSE(grandchild->syncExcluded);
    EXPECT_FALSE(mixer->syncExcluded);
    // The flag must be reached by asking for the interface. Treating each child as a server
    // component would write into this pattern and change it.
    EXPECT_EQ(plain->payload, 0x1122334455667788u); // left alone

    // The component's own flag is not touched, whichever way it stands.
    mixer->syncExcluded = true;
    // The second call finds the children already marked, so it also shows that repeating the call
    // does no harm.
    excludeChildrenFromSync(mixer.get());
    EXPECT_TRUE(mixer->syncExcluded);
}

TEST(ExcludeChildrenFromSync, NothingToDo) {
    // A null component is accepted and ignored, and a component without children is left as it is.
    excludeChildrenFromSync(nullptr);
    ObjectRef<SyncedNode> lonely;
    lonely = makeRef<SyncedNode>("lonely");
    excludeChildrenFromSync(lonely.get());
    EXPECT_FALSE(lonely->syncExcluded);
}

TEST(CommandBarCategory, OwnCategoriesAlwaysOthersOnlyWithChildren) {
    // The two own categories must match exactly: another case, a trailing space or a shortened
    // word makes them foreign. A foreign category, even an empty or null one, is accepted only
    // once the bar has a child.
    const struct {
        const char* category;
        bool withoutChildren;
        bool withChild;
    } cases[] = {
        {"CommandBar", true, true},  {"Navigation", true, true},   {"Edit", false, true},
        {"commandbar", false, true}, {"CommandBar ", false, true}, {"Command", false, true},
        {"", false, true},           {nullptr, false, true},
    };
    ObjectRef<ObjectNode> bar;
    bar = makeRef<ObjectNode>("commandBar");
    ObjectRef<ObjectNode> full;
    full = makeRef<ObjectNode>("commandBar");
    full->addChild(new ObjectNode("child"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.category ? c.category : "(null)");
        CommandRequest command;
        command.category = c.category;
        // The same name in each case, since the decision rests on the category and the children
        // alone.
        command.name = "Anything";
        EXPECT_EQ(checkCommandBarCategory(*bar, command), c.withoutChildren);
        EXPECT_EQ(checkCommandBarCategory(*full, command), c.withChild);
    }
}

/** A command component's handlers: they record what they were asked and answer as told. */
struct Bar {
    bool showMenu(const CommandRequest& command) { return note("menu", command, true); }
    bool refuseCopy(const CommandRequest& command) { return note("refuse", command, false); }
    bool anyEdit(const CommandRequest& command) { return note("edit", command, true); }
    // The journal uses getName(), which gives an empty text for a null name; the expected entry
    // for that case is therefore "edit:;".
    bool note(const char* handler, const CommandRequest& command, bool answer) {
        journal += std::string(handler) + ":" + command.getName() + ";";
        return answer;
    }
    std::string journal;
};

TEST(CommandRows, FirstMatchingRowDecides) {
    // Order matters here: the specific Copy row stands before the row for the rest of Edit, or it
    // would never be reached. Both an empty and a null name in a row match any command name.
    static const CommandRow<Bar> rows[] = {
        {"CommandBar", "", &Bar::showMenu},
        {"Edit", "Copy", &Bar::refuseCopy},
        {"Edit", nullptr, &Bar::anyEdit},
        {"View", "Zoom", nullptr},
    };
    const struct {
        const char* category;
        const char* name;
        bool handled;
        const char* journal;
    } cases[] = {
        {"CommandBar", "Show", true, "menu:Show;"},
        {"Edit", "Copy", false, "refuse:Copy;"}, // the later catch-all row is not tried
        {"Edit", "Cut", true, "edit:Cut;"},
        {"Edit", nullptr, true, "edit:;"},
        {"View", "Zoom", false, ""}, // a row without handler refuses
        {"View", "Pan", false, ""},
        {"edit", "Cut", false, ""},
        {nullptr, "Cut", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.category ? c.category : "(null)") + "/" + (c.name ? c.name : "(null)"));
        // A new component for each case, so the journal holds the calls of that case alone. An
        // empty journal proves that no handler ran.
        Bar bar;
        CommandRequest command;
        command.category = c.category;
        command.name = c.name;
        // The result is the handler's own answer, so false can mean a refusal as well as no
        // matching row; the journal tells them apart.
        EXPECT_EQ(interpretCommandRows(bar, rows, command), c.handled);
        EXPECT_EQ(bar.journal, c.journal);
    }
}

/** Hands out the item it was given, without a new reference. */
class Provider : public SimpleInterfaceObject<IItemProvider> {
public:
    // Keeps a plain pointer, so the item must outlive the provider.
    explicit Provider(IUnknown* item) : item(item) {}
    IUnknown* getItem(const ItemIndex&) override {
        asked++;
        return item;
    }
    IUnknown* item;
    int asked = 0;
};

/** A model that keeps the default answer for items. */
class PlainModel : public SimpleInterfaceObject<IItemModel> {
public:
    void connectView(IUnknown*) override {}
    void disconnectView(IUnknown*) override {}
};

using test::countOf;

TEST(ItemModelDefault, ItemObjectByIndexKind) {
    ObjectRef<Object> item;
    item = makeRef<Object>();
    ObjectRef<Provider> giving;
    giving = makeRef<Provider>(item->asUnknown());
    ObjectRef<Provider> empty;
    empty = makeRef<Provider>(nullptr);
    ObjectRef<PlainModel> model;
    model = makeRef<PlainModel>();

    // The index kinds are a row, an object and a provider. A row says nothing about an object, so
    // it gives null; an object answers itself; a provider is asked for its item.
    const struct {
        const char* label;
        ItemIndex index;
        IUnknown* expected;
    } cases[] = {
        {"row 0", ItemIndex::row(0), nullptr},
        {"row 3", ItemIndex::row(3), nullptr},
        {"object", ItemIndex::object(item->asUnknown()), item->asUnknown()},
        {"null object", ItemIndex::object(nullptr), nullptr},
        {"provider", ItemIndex::provider(giving.get()), item->asUnknown()},
        {"null provider", ItemIndex::provider(nullptr), nullptr},
        {"provider without item", ItemIndex::provider(empty.get()), nullptr},
        {"unknown kind", ItemIndex{7, reinterpret_cast<std::uintptr_t>(item->asUnknown())}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::int32_t itemCount = countOf(item->asUnknown());
        const std::int32_t providerCount = countOf(static_cast<IItemProvider*>(giving.get()));
        // The free function and the default method of a model must agree in result and in
        // ownership.
        for (bool throughModel : {false, true}) {
            IUnknown* answer = throughModel ? model->getItemObject(c.index) : defaultItemObject(c.index);
            EXPECT_EQ(answer, c.expected);
            if (answer) {
                // The provider gave its item without a reference, so the helper adds one. The
                // caller can then release the answer in the same way whichever kind of index it
                // came from.
                EXPECT_EQ(countOf(item->asUnknown()), itemCount + 1); // a new reference for the caller
                answer->release();
            }
        }
        // Back at the starting counts, so neither the item nor the provider was kept beyond the
        // call.
        EXPECT_EQ(countOf(item->asUnknown()), itemCount);
        EXPECT_EQ(countOf(static_cast<IItemProvider*>(giving.get())), providerCount);
    }
    // Only one case uses this provider and it runs along both paths, which makes two requests, one
    // for each call.
    EXPECT_EQ(giving->asked, 2);
}

// A model that answers nothing itself: every slot keeps its neutral answer, so a view can ask any model
// anything (the tree questions, drawing, editing) without a model having to know about it.
TEST(ItemModelDefault, NeutralAnswers) {
    ObjectRef<PlainModel> model;
    model = makeRef<PlainModel>();
    // The calls go through the interface, as a view would make them.
    IItemModel& source = *model;
    const ItemIndex row = ItemIndex::row(0);
    ItemIndex root;
    String title;
    const char* column = nullptr;
    bool descending = false;
    CommandRequest command;

    EXPECT_EQ(source.getItemCount(), 0);
    EXPECT_FALSE(source.getRootItem(root));
    EXPECT_FALSE(source.hasSubItems(row));
    EXPECT_FALSE(source.canExpandItem(row));
    EXPECT_TRUE(source.canAutoExpandItem(row)); // the one yes among the tree questions
    // Null is passed where a list, a column set or a view could stand; the default answers have to
    // get by without using it.
    EXPECT_FALSE(source.getSubItems(nullptr, row));
    EXPECT_EQ(source.getItemNode(row), nullptr);
    EXPECT_FALSE(source.getItemTitle(title, row));
    MutableCString name;
    EXPECT_FALSE(source.getItemName(name, row));
    EXPECT_EQ(source.getItemIcon(row), nullptr);
    EXPECT_EQ(source.getItemSecondImage(row), nullptr);
    // Items count as enabled unless a model says otherwise.
    EXPECT_TRUE(source.isItemEnabled(row));
    EXPECT_FALSE(source.itemFocused(row));
    EXPECT_FALSE(source.openItem(row, 0));
    EXPECT_FALSE(source.canRemoveItem(row));
    EXPECT_FALSE(source.removeItem(row));
    EXPECT_FALSE(source.itemOperation21(row));
    EXPECT_FALSE(source.itemOperation22(row));
    // The default kind is an empty text and not null, so it can be compared without a check.
    EXPECT_STREQ(source.getItemKind(row), "");
    EXPECT_FALSE(source.itemOperation28(row));
    EXPECT_FALSE(source.provideColumns(nullptr));
    EXPECT_FALSE(source.getSortColumn(column, descending));
    EXPECT_EQ(source.getItemObject(row), nullptr);
    EXPECT_FALSE(source.itemOperation32(row));
    EXPECT_FALSE(source.interpretCommand(command, row, nullptr));
    EXPECT_EQ(source.getFurtherObject34(), nullptr);
}

} // namespace
} // namespace tz
