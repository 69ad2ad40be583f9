// The scriptable list model: script methods with arguments of every kind, removal of a selection,
// sorting by the views' column clicks and its signals, focus, clones and the item-source answers.
#include "framework/controls/listmodels/ListViewModel.h"

#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "framework/controls/itemviews/ItemViewFaces.h"
#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/views/ColumnList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace tz {
namespace {

/** Records the messages a subject signals, with their first argument as text. */
class Recorder : public Object {
public:
    void notify(ISubject*, IMessage& message) override {
        std::string entry = message.getID().str();
        // Further arguments are dropped. A message without arguments is noted as its bare name,
        // while one with an empty first argument gets empty brackets, as in "itemFocused()".
        if (message.getArgCount() > 0) {
            String text;
            const Variant& arg = message.getArg(0);
            // Items are noted by title, which gives entries such as "itemChecked(b)". Other values
            // go through toString, so a row number gives "itemModified(1)".
            if (auto* item = unknown_cast<ListViewItem>(arg.asUnknown()))
                text = item->getTitle();
            else
                arg.toString(text);
            entry += "(" + text.toUTF8() + ")";
        }
        heard.push_back(entry);
    }
    // Entries stand in order of arrival. The tests compare the whole vector, so an extra or
    // misplaced signal fails as surely as a missing one.
    std::vector<std::string> heard;
};

/** A view as the model sees it: says its messages. */
class ReportingView : public Object {
public:
    // Sends two arguments whatever the message needs; those left out arrive as empty variants. The
    // model hears it once connectView has been called with this view.
    void say(const char* id, const Variant& first = Variant(), const Variant& second = Variant()) {
        Message message{MutableCString(id), first, second};
        signal(message);
    }
};

/** A selection of the given references. */
class Selection : public Counted<IItemSelection> {
public:
    explicit Selection(std::vector<ItemIndex> items) : items(std::move(items)) {}
    std::int32_t countItems() const override { return static_cast<std::int32_t>(items.size()); }
    bool getItem(ItemIndex& item, std::int32_t index) const override {
        // The sign is checked before the cast below, where -1 would turn into a huge unsigned
        // index. On false the caller's item is left as it was.
        if (index < 0 || index >= countItems()) return false;
        item = items[static_cast<std::size_t>(index)];
        return true;
    }

private:
    std::vector<ItemIndex> items;
};

class ListViewModelTest : public ::testing::Test {
protected:
    // The recorder listens before a test fills the list. Adding items signals nothing, so heard is
    // still empty when the tested action starts.
    void SetUp() override { model->addObserver(recorder.get()); }
    // Members are destroyed in reverse order, the recorder before the model. Removing the observer
    // here keeps the model from being left with an observer that is gone.
    void TearDown() override { model->removeObserver(recorder.get()); }

    void fill(std::initializer_list<const char*> titles) {
        // The reference from makeRef ends with this statement, so the model must hold one of its
        // own for the item to stay.
        for (const char* title : titles)
            model->addItem(makeRef<ListViewItem>(String::fromUTF8(title)).get());
    }
    // Joins the titles with single spaces. An empty title therefore shows as two spaces in a row,
    // which the expected texts below make use of.
    std::string titles() const {
        std::string text;
        for (std::int32_t row = 0; row < model->countItems(); ++row)
            text += (row ? " " : "") + model->itemAt(row)->getTitle().toUTF8();
        return text;
    }
    // Answers whether the model knows the method, not whether the call had an effect: removing a
    // row that does not exist still gives true. Arguments left out are sent as empty variants.
    bool call(Variant& result, const char* method, const Variant& a = Variant(),
              const Variant& b = Variant()) {
        Message message{MutableCString(method), a, b};
        return model->invokeMethod(result, message);
    }
    bool call(const char* method, const Variant& a = Variant(), const Variant& b = Variant()) {
        Variant ignored;
        return call(ignored, method, a, b);
    }

    // GoogleTest builds a new fixture for each test, so items, sorters and recorded signals do not
    // carry over.
    ObjectRef<ListViewModel> model = makeRef<ListViewModel>();
    ObjectRef<Recorder> recorder = makeRef<Recorder>();
};

TEST_F(ListViewModelTest, RegisteredAsHostClass) {
    registerListModelClasses();
    registerListModelClasses(); // once is enough; again changes nothing
    EXPECT_STREQ(ListViewModel::typeInfo.getClassNamespace(), "Host");
    EXPECT_EQ(ListViewModel::typeInfo.getClassID(), ListViewModel::kClassID);
    // newObject hands over a reference, which adoptRef takes without adding another.
    auto made = adoptRef(ListViewModel::typeInfo.newObject());
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->canCast(ListViewModel::typeInfo));
}

struct GetItemCase {
    const char* what;
    // A variant rather than a number, because a script may pass a value of any kind as the row.
    Variant row;
    const char* expected; // title, or null for empty
};

// GoogleTest prints the parameter with this, so a failure names the case.
std::ostream& operator<<(std::ostream& out, const GetItemCase& c) { return out << c.what; }

class ListViewModelGetItemTest : public ListViewModelTest,
                                 public ::testing::WithParamInterface<GetItemCase> {};

TEST_P(ListViewModelGetItemTest, RowsOfEveryKind) {
    fill({"a", "b", "c"});
    Variant result;
    // A bad row is no failure of the call. It counts as handled and leaves a result without an
    // item.
    ASSERT_TRUE(call(result, "getItem", GetParam().row));
    auto* item = unknown_cast<ListViewItem>(result.asUnknown());
    if (GetParam().expected) {
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->getTitle().toUTF8(), GetParam().expected);
    } else {
        EXPECT_EQ(item, nullptr);
    }
}

// 2.9 is cut to 2 and finds "c". 1 << 40 has 32 zero low bits, so narrowing it to 32 bits before
// the range check would wrongly find row 0. 1e300 and NaN fit no integer, and converting them is
// undefined in C++, so they must be sorted out beforehand. The text "1" is not parsed, or it would
// find "b".
INSTANTIATE_TEST_SUITE_P(
    Cases, ListViewModelGetItemTest,
    ::testing::Values(GetItemCase{"integer", Variant(1), "b"},
                      GetItemCase{"floating truncated", Variant(2.9), "c"},
                      GetItemCase{"negative", Variant(-1), nullptr},
                      GetItemCase{"past the end", Variant(3), nullptr},
                      GetItemCase{"huge", Variant(std::int64_t{1} << 40), nullptr},
                      GetItemCase{"huge floating", Variant(1e300), nullptr},
                      GetItemCase{"NaN", Variant(std::numeric_limits<double>::quiet_NaN()), nullptr},
                      GetItemCase{"text", Variant("1"), nullptr}, GetItemCase{"missing", Variant(), nullptr}),
    test::CaseName());

TEST_F(ListViewModelTest, ScriptBuildsTheListWithoutSignals) {
    Variant made;
    ASSERT_TRUE(call(made, "newItem", Variant("x")));
    auto* x = unknown_cast<ListViewItem>(made.asUnknown());
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(model->countItems(), 0) << "newItem does not add";
    EXPECT_TRUE(call("addItem", made));
    EXPECT_TRUE(call("addItem", Variant("y")));
    EXPECT_TRUE(call("addItem", Variant(42))) << "a value that is no item or text adds an empty title";
    // The list has three rows at this point, so row 5 does not exist and "end" becomes the fourth.
    EXPECT_TRUE(call("insertItem", Variant(5), Variant("end"))) << "out of range appends";
    EXPECT_TRUE(call("insertItem", Variant(0), Variant("first")));
    // Had "0" been read as a number, this item would stand first instead of last.
    EXPECT_TRUE(call("insertItem", Variant("0"), Variant("text row"))) << "a text row appends";
    // Six rows: "first" was put in front of x and y, then come the empty title from the 42, seen
    // as the double space, "end" and "text row".
    EXPECT_EQ(titles(), "first x y  end text row");
    EXPECT_TRUE(call("removeItem", Variant(7))) << "no such row";
    EXPECT_TRUE(call("removeItem", Variant("y"))) << "a text is neither item nor row";
    // getItem cuts a floating row to an integer, but removeItem ignores one, so 1.0 does not
    // remove "x".
    EXPECT_TRUE(call("removeItem", Variant(1.0))) << "a floating row is not taken";
    EXPECT_EQ(model->countItems(), 6);
    // Here the item itself is the argument and is found by identity. The next call removes row 0,
    // "first", which leaves four of the six rows.
    EXPECT_TRUE(call("removeItem", made));
    EXPECT_TRUE(call("removeItem", Variant(0)));
    EXPECT_EQ(titles(), "y  end text row");
    Variant index;
    ASSERT_TRUE(call(index, "getIndex", made));
    // The item left the list with the removeItem call above, and -1 is the answer for an item not
    // in it.
    EXPECT_EQ(index.asInt(), -1);
    // A script that changes items has to call "changed" itself when it is done; until then
    // observers learn nothing of the new rows.
    EXPECT_TRUE(recorder->heard.empty()) << "item methods signal nothing";
    Variant count;
    ASSERT_TRUE(model->getProperty(count, "itemCount"));
    EXPECT_EQ(count.asInt(), 4);
    // The count can be read but not written; rows come and go through the item methods alone.
    EXPECT_FALSE(model->setProperty("itemCount", Variant(1)));
    EXPECT_TRUE(call("changed"));
    EXPECT_EQ(recorder->heard, std::vector<std::string>{"changed"});
    EXPECT_TRUE(call("removeAll"));
    EXPECT_EQ(model->countItems(), 0);
    // An unknown name is what makes invokeMethod answer false, unlike the calls above whose
    // arguments matched nothing.
    EXPECT_FALSE(call("noSuchMethod"));
}

struct RemovalCase {
    const char* what;
    // Taken in the order given and not checked, so a case can hold rows out of order or outside
    // the list.
    std::vector<std::int64_t> rows; // selected rows
    std::vector<std::int64_t> disabled;
    bool removable;
    // The titles left afterwards, joined as titles() joins them.
    const char* expected;
};

std::ostream& operator<<(std::ostream& out, const RemovalCase& c) { return out << c.what; }

class ListViewModelRemovalTest : public ListViewModelTest,
                                 public ::testing::WithParamInterface<RemovalCase> {};

TEST_P(ListViewModelRemovalTest, RemovesTheSelectedRows) {
    const auto& c = GetParam();
    fill({"a", "b", "c", "d", "e"});
    // The rows named here must exist, because the result of itemAt is used without a check.
    for (std::int64_t row : c.disabled)
        model->itemAt(row)->setEnabled(false);
    model->setItemsRemovable(c.removable);
    std::vector<ItemIndex> refs;
    for (std::int64_t row : c.rows)
        refs.push_back(ItemIndex::row(row));
    auto selection = makeRef<Selection>(refs);
    // front() on an empty vector is undefined, so row 0 takes its place. The case with nothing
    // selected keeps row 0, "a", which shows that the selection decides what is removed and not
    // this argument.
    const ItemIndex argument = refs.empty() ? ItemIndex::row(0) : refs.front();
    // The false asks for the command to be carried out; with true in its place it is merely
    // checked, as the next test does.
    const CommandRequest remove{"Edit", "Delete", false, nullptr};
    EXPECT_EQ(model->interpretCommand(remove, argument, static_cast<IItemSelection*>(selection.get())),
              c.removable);
    // The rows name positions from before the removal. Taking out 0 and then 2 one after the other
    // would hit "d", since "c" has moved up to 1 by then; the expected result "b d" rules that
    // out.
    EXPECT_EQ(titles(), c.expected);
    // The whole removal gives one "changed", however many rows go. A list that takes no removal
    // refuses the command and stays silent.
    EXPECT_EQ(recorder->heard,
              c.removable ? std::vector<std::string>{"changed"} : std::vector<std::string>{});
}

// With {1, 3} selected and 3 disabled, "b" goes and "d" stays. Of {9, -1, 4} just row 4 exists, so
// "e" goes and the other two are passed over without failing the command.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListViewModelRemovalTest,
    ::testing::Values(RemovalCase{"scattered selection", {0, 2, 4}, {}, true, "b d"},
                      RemovalCase{"run of rows", {1, 2}, {}, true, "a d e"},
                      RemovalCase{"disabled rows stay", {1, 3}, {3}, true, "a c d e"},
                      RemovalCase{"rows out of range ignored", {9, -1, 4}, {}, true, "a b c d"},
                      RemovalCase{"nothing selected still signals", {}, {}, true, "a b c d e"},
                      RemovalCase{"list takes no removal", {0}, {}, false, "a b c d e"}),
    test::CaseName());

TEST_F(ListViewModelTest, OnlyTheDeleteCommandIsTaken) {
    fill({"a"});
    // Removal is allowed here, so each refusal below comes from the command itself and not from
    // the list's setting.
    model->setItemsRemovable(true);
    auto selection = makeRef<Selection>(std::vector<ItemIndex>{ItemIndex::row(0)});
    IUnknown* face = static_cast<IItemSelection*>(selection.get());
    EXPECT_FALSE(model->interpretCommand({"Edit", "Delete", true, nullptr}, ItemIndex::row(0), face))
        << "check";
    // Category and name both have to match: "Edit" with another name is refused, and so is
    // "Delete" in another category.
    EXPECT_FALSE(model->interpretCommand({"Edit", "Copy", false, nullptr}, ItemIndex::row(0), face));
    EXPECT_FALSE(model->interpretCommand({"File", "Delete", false, nullptr}, ItemIndex::row(0), face));
    EXPECT_EQ(model->countItems(), 1);
}

/** An item that stands for another object (as a browser's node stands for its file). */
class StandInItem : public ListViewItem {
public:
    explicit StandInItem(Object& target) : ListViewItem(String::fromUTF8("stand-in")), target(&target) {}
    // Hands over a reference that the caller must release, hence the retain. Without it, the
    // adoptRef in the test below would release the reference that target holds.
    IUnknown* asObject() const override {
        target->retain();
        return target->asUnknown();
    }

private:
    ObjectRef<Object> target;
};

TEST_F(ListViewModelTest, ARowResolvesToTheObjectItsItemStandsFor) {
    auto target = makeRef<Object>();
    model->addItem(makeRef<StandInItem>(*target).get());
    model->addItem(makeRef<ListViewItem>(String::fromUTF8("plain")).get());
    auto standIn = adoptRef(model->getItemObject(ItemIndex::row(0)));
    // Compared with isSameObject because two interface pointers to one object need not be equal.
    EXPECT_TRUE(isSameObject(standIn.get(), target->asUnknown()));
    auto plain = adoptRef(model->getItemObject(ItemIndex::row(1)));
    EXPECT_TRUE(isSameObject(plain.get(), model->itemAt(1)->asUnknown())) << "a plain item is itself";
}

TEST_F(ListViewModelTest, ItemSourceAnswersRowsOnly) {
    fill({"a", "b"});
    model->itemAt(1)->setEnabled(false);
    String title;
    EXPECT_TRUE(model->getItemTitle(title, ItemIndex::row(0)));
    EXPECT_EQ(title.toUTF8(), "a");
    auto* item = model->itemAt(0);
    // The list of references includes an object reference to the item in row 0. It is refused like
    // the rows outside the list, so being in the list does not help a reference that is not a row.
    for (const ItemIndex& other :
         {ItemIndex::row(2), ItemIndex::row(-1), ItemIndex::object(item->asUnknown()), ItemIndex{7, 0}}) {
        EXPECT_FALSE(model->getItemTitle(title, other));
        EXPECT_FALSE(model->isItemEnabled(other));
        EXPECT_EQ(model->getItemObject(other), nullptr);
        EXPECT_STREQ(model->getItemKind(other), "");
        EXPECT_FALSE(model->openItem(other, 1));
        EXPECT_FALSE(model->removeItem(other));
    }
    EXPECT_TRUE(model->isItemEnabled(ItemIndex::row(0)));
    EXPECT_FALSE(model->isItemEnabled(ItemIndex::row(1)));
    auto object = adoptRef(model->getItemObject(ItemIndex::row(0)));
    EXPECT_TRUE(isSameObject(object.get(), item->asUnknown()));

    EXPECT_FALSE(model->canRemoveItem(ItemIndex::row(0))) << "not removable by default";
    model->setItemsRemovable(true);
    // Allowing removal for the list is not enough; the item must be enabled as well. The refusal
    // sends no signal, as the final list shows.
    EXPECT_FALSE(model->removeItem(ItemIndex::row(1))) << "disabled";
    // Row 1 is disabled and can still be opened, and the negative second argument does not stop it
    // either.
    EXPECT_TRUE(model->openItem(ItemIndex::row(1), -3));
    // No item stands in row 5. The call is accepted all the same and the signal goes out with an
    // empty argument.
    EXPECT_TRUE(model->itemFocused(ItemIndex::row(5)));
    EXPECT_TRUE(model->removeItem(ItemIndex::row(0)));
    EXPECT_EQ(recorder->heard, (std::vector<std::string>{"itemOpened(b)", "itemFocused()", "changed"}));
}

TEST_F(ListViewModelTest, SortsByTheColumnAViewReports) {
    fill({"b", "c", "a"});
    // The sizes are chosen so that each order can be told apart: "b c a" as filled, "c b a" by
    // title descending and "c a b" by size ascending.
    model->itemAt(0)->setDetail("size", Variant(3));
    model->itemAt(1)->setDetail("size", Variant(1));
    model->itemAt(2)->setDetail("size", Variant(2));
    // "Name" is not what identifies this sorter. The messages below reach it as "title", which is
    // also what getSortColumn answers.
    ASSERT_TRUE(call("addTitleSorter", Variant("Name")));
    ASSERT_TRUE(call("addDetailSorter", Variant("size"), Variant("size")));
    EXPECT_TRUE(recorder->heard.empty()) << "adding sorters sorts nothing";
    auto view = makeRef<ReportingView>();
    // The model follows a view's messages from here on; without this the reports below would not
    // reach it.
    model->connectView(view->asUnknown());

    // The floating 1.0 counts as a set flag and means descending, which gives c, b, a. Observers
    // hear "changed" before "sortColumnChanged".
    view->say("sortColumnChanged", Variant("title"), Variant(1.0));
    EXPECT_EQ(titles(), "c b a");
    EXPECT_EQ(recorder->heard, (std::vector<std::string>{"changed", "sortColumnChanged"}));
    const char* column = nullptr;
    bool descending = false;
    ASSERT_TRUE(model->getSortColumn(column, descending));
    EXPECT_STREQ(column, "title");
    EXPECT_TRUE(descending);

    // Cleared so that the next three checks see just what their own report causes.
    recorder->heard.clear();
    view->say("sortColumnChanged", Variant("title"), Variant(1));
    EXPECT_TRUE(recorder->heard.empty()) << "the active sorter in the same direction";
    // The flag also differs from the active direction, so a match that ignored case would sort
    // again and signal. The silence comes from the identifier alone.
    view->say("sortColumnChanged", Variant("Title"), Variant(0));
    EXPECT_TRUE(recorder->heard.empty()) << "identifiers compare exactly";
    view->say("sortColumnChanged", Variant(3), Variant(0));
    EXPECT_TRUE(recorder->heard.empty()) << "an identifier that is no text";

    // "yes" is not read as true. Ascending sizes 1, 2, 3 belong to c, a and b.
    view->say("sortColumnChanged", Variant("size"), Variant("yes"));
    EXPECT_EQ(titles(), "c a b") << "a flag that is no number is ascending";
    EXPECT_EQ(recorder->heard, (std::vector<std::string>{"changed", "sortColumnChanged"}));
    // The view's last reference ends with this scope, so it is disconnected while it still exists.
    model->disconnectView(view->asUnknown());
}

TEST_F(ListViewModelTest, EmptyListSortStillSignals) {
    // Neither the empty list nor the missing sorter cuts this short; both signals go out as after
    // a real sort.
    model->setSorter(nullptr);
    EXPECT_EQ(recorder->heard, (std::vector<std::string>{"changed", "sortColumnChanged"}));
    const char* column = nullptr;
    bool descending = false;
    // Without an active sorter the answer is false, so callers have to check it before they use
    // column and descending.
    EXPECT_FALSE(model->getSortColumn(column, descending));
}

TEST_F(ListViewModelTest, FocusDoesNotReorderViews) {
    auto a = makeRef<ReportingView>();
    auto b = makeRef<ReportingView>();
    model->connectView(a->asUnknown());
    model->connectView(b->asUnknown());
    a->say("viewAttached");
    b->say("viewAttached");
    a->say("viewFocused");
    // b was connected and attached last and stands first. The focus message from a in between does
    // not bring a to the front.
    EXPECT_TRUE(isSameObject(model->firstView(), b->asUnknown()));
    a->say("selectionChanged");
    // The two attachments and the focus cause no signal; the selection change is the one report
    // passed on to the model's observers.
    EXPECT_EQ(recorder->heard, std::vector<std::string>{"selectionChanged"});
    model->disconnectView(a->asUnknown());
    model->disconnectView(b->asUnknown());
}

/** Notes each hook as it runs. */
class HookedList : public ListViewModel {
public:
    std::vector<std::string> heard;

protected:
    // These overrides do not call the base class. The model's observers still receive
    // "selectionChanged" in the test below, so that signal does not depend on the hook's default
    // body.
    void onSelectionChanged() override { heard.push_back("selection"); }
    // One hook serves both ends of a view's stay: true for "viewAttached", false for
    // "viewRemoved".
    void onViewAttachment(bool attached) override { heard.push_back(attached ? "attached" : "removed"); }
    void onColumnRectsChanged() override { heard.push_back("columns"); }
};

TEST_F(ListViewModelTest, ViewReportsReachTheSubclassHooks) {
    auto hooked = makeRef<HookedList>();
    // The fixture looks after its own model only, so this list needs its observer added here and
    // removed again at the end of the test.
    hooked->addObserver(recorder.get());
    auto view = makeRef<ReportingView>();
    hooked->connectView(view->asUnknown());
    for (const char* id :
         {"viewAttached", "selectionChanged", "columnRectsChanged", "viewFocused", "viewRemoved"})
        view->say(id);
    // Five messages give four entries, as "viewFocused" runs none of the hooks overridden here.
    EXPECT_EQ(hooked->heard, (std::vector<std::string>{"attached", "selection", "columns", "removed"}));
    EXPECT_EQ(recorder->heard, std::vector<std::string>{"selectionChanged"});
    hooked->disconnectView(view->asUnknown());
    hooked->removeObserver(recorder.get());
}

TEST_F(ListViewModelTest, SignalItemChecked) {
    fill({"a", "b"});
    model->signalItemChecked(model->itemAt(1));
    auto stranger = makeRef<ListViewItem>(String::fromUTF8("z"));
    // This item is in no list and so has no row. "itemChecked" is sent for it, but the
    // "itemModified" that follows for a row of the list is not.
    model->signalItemChecked(stranger.get());
    // Null is accepted and signalled with an empty argument, noted as "itemChecked()".
    model->signalItemChecked(nullptr);
    EXPECT_EQ(recorder->heard, (std::vector<std::string>{"itemChecked(b)", "itemModified(1)",
                                                         "itemChecked(z)", "itemChecked()"}));
}

TEST_F(ListViewModelTest, ColumnKindsByIdentifier) {
    // With false the column list is looked up and null means there is none yet; with true, as
    // below, it is made.
    EXPECT_EQ(model->getColumns(false), nullptr);
    EXPECT_EQ(model->getColumnKind(0), ListViewModel::kTitleColumn) << "no column list: title first";
    EXPECT_EQ(model->getColumnKind(3), ListViewModel::kDetailColumn);
    EXPECT_FALSE(model->provideColumns(nullptr)) << "no column list to hand over";

    IColumnList* list = model->getColumns(true);
    ASSERT_NE(list, nullptr);
    // The position in this list is the column number used in the checks. "Title" with a capital is
    // not the title column, because identifiers are compared exactly, and so counts as a detail.
    for (const char* id : {"icon", "title", "check", "edit", "size", "Title"})
        list->addColumn(id, nullptr, 50, 10);
    const ListViewModel::ColumnKind expected[] = {ListViewModel::kIconColumn,   ListViewModel::kTitleColumn,
                                                  ListViewModel::kCheckColumn,  ListViewModel::kEditColumn,
                                                  ListViewModel::kDetailColumn, ListViewModel::kDetailColumn};
    // The bound is the number of identifiers added above and of entries in expected; all three
    // must change together.
    for (std::int32_t column = 0; column < 6; ++column)
        EXPECT_EQ(model->getColumnKind(column), expected[column]) << list->getColumnID(column);
    // Once a column list exists its range counts. Without one, column 3 was taken for a detail;
    // now a column outside the list has no kind.
    EXPECT_EQ(model->getColumnKind(6), ListViewModel::kNoColumn) << "past the last column";
    EXPECT_EQ(model->getColumnKind(-1), ListViewModel::kNoColumn);
    Variant columns;
    ASSERT_TRUE(model->getProperty(columns, "columns"));
}

struct AlignmentCase {
    const char* what;
    Variant identifier;
    Variant alignment;
    std::int32_t expected; // alignment of column "size", 0 when it has no data
};

std::ostream& operator<<(std::ostream& out, const AlignmentCase& c) { return out << c.what; }

class ListViewModelAlignmentTest : public ListViewModelTest,
                                   public ::testing::WithParamInterface<AlignmentCase> {};

TEST_P(ListViewModelAlignmentTest, SetColumnAlignment) {
    const auto& c = GetParam();
    model->getColumns(true)->addColumn("size", nullptr, 50, 10);
    // The call is handled in each case, even when the identifier matches no column, so the outcome
    // has to be read from the column data.
    EXPECT_TRUE(call("setColumnAlignment", c.identifier, c.alignment));
    // With false no data is made for the column. Null therefore shows that nothing was set, and
    // the next line turns it into 0.
    auto* info = model->getColumnInfo(0, false);
    EXPECT_EQ(info ? info->alignment : 0, c.expected);
}

// "right" is searched for within the text, with case respected: "align-right" gives 2 and "Right"
// does not. A value without it, or one that is no text, gives 1. "Size" does not name the column
// "size", so nothing is stored and 0 is read.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListViewModelAlignmentTest,
    ::testing::Values(AlignmentCase{"right inside a text", Variant("size"), Variant("align-right"), 2},
                      AlignmentCase{"capitals are not right", Variant("size"), Variant("Right"), 1},
                      AlignmentCase{"left", Variant("size"), Variant("left"), 1},
                      AlignmentCase{"alignment not a text", Variant("size"), Variant(2), 1},
                      AlignmentCase{"unknown identifier", Variant("Size"), Variant("right"), 0},
                      AlignmentCase{"identifier not a text", Variant(0), Variant("right"), 0}),
    test::CaseName());

TEST_F(ListViewModelTest, AlignmentWithoutColumnsMakesAnEmptyList) {
    // No column is there to match, but the call has already made the column list by the time it
    // finds that out.
    EXPECT_TRUE(call("setColumnAlignment", Variant("size"), Variant("right")));
    ASSERT_NE(model->getColumns(false), nullptr);
    EXPECT_EQ(model->getColumns(false)->countColumns(), 0);
}

TEST_F(ListViewModelTest, CellInfoIsTitleAndTextDetail) {
    fill({"a", "b"});
    model->itemAt(0)->setDetail("size", Variant("big"));
    model->itemAt(1)->setDetail("size", Variant(3));
    model->getColumns(true)->addColumn("title", nullptr, 50, 10);
    model->getColumns(true)->addColumn("size", nullptr, 50, 10);
    CellTextInfo info;
    // Column 1 is "size", yet the main text is still the item's title. The column's identifier
    // picks the detail for the second text.
    ASSERT_TRUE(model->fillCellInfo(info, ItemIndex::row(0), 1));
    EXPECT_EQ(info.text.toUTF8(), "a");
    EXPECT_EQ(info.secondText.toUTF8(), "big");
    EXPECT_EQ(info.kind, 5);
    // A separate info, so that "big" from the first row cannot be left in it and mistaken for this
    // row's second text.
    CellTextInfo number;
    ASSERT_TRUE(model->fillCellInfo(number, ItemIndex::row(1), 1));
    EXPECT_TRUE(number.secondText.isEmpty()) << "only a text detail is the second text";
    EXPECT_FALSE(model->fillCellInfo(info, ItemIndex::row(2), 1));
}

TEST_F(ListViewModelTest, ClonesOwnTheirItemsAndGoInEitherOrder) {
    for (const bool sourceFirst : {true, false}) {
        SCOPED_TRACE(sourceFirst ? "source destroyed first" : "clone destroyed first");
        auto source = makeRef<ListViewModel>();
        source->addItem(makeRef<ListViewItem>(String::fromUTF8("b")).get());
        source->addItem(makeRef<ListViewItem>(String::fromUTF8("a")).get());
        source->addSorter(adoptRef(ListViewSorter::createTitleSorter(String())).get());
        // Sorting turns b, a into a, b before the clone is made, so the clone is expected to begin
        // with "a".
        source->setSortColumn("title", false);
        // clone hands over a reference under a base type, hence the cast and adoptRef.
        auto copy = adoptRef(static_cast<ListViewModel*>(source->clone()));
        ASSERT_EQ(copy->countItems(), 2);
        EXPECT_NE(copy->itemAt(0), source->itemAt(0)) << "items are cloned";
        EXPECT_EQ(copy->itemAt(0)->getTitle().toUTF8(), "a");
        EXPECT_EQ(copy->getSorter(), source->getSorter()) << "the active sorter is shared";
        (sourceFirst ? source : copy) = nullptr;
        // Names the variable that was not reset on the line above.
        auto& survivor = sourceFirst ? copy : source;
        // The direction has to differ from the active one, as the same sorter in the same
        // direction is skipped. Sorting to b, a then uses the shared sorter after the other list
        // has gone.
        survivor->setSortColumn("title", true);
        EXPECT_EQ(survivor->itemAt(0)->getTitle().toUTF8(), "b");
    }
}

/** An item that describes its cells itself: "<key>!" as text, nothing for the key "none". */
class DescribedItem : public ListViewItem {
public:
    using ListViewItem::ListViewItem;
    // The key is the identifier of the column being filled. On false nothing is written to info,
    // and fillCellInfo turns to the item's title instead.
    bool fillInfo(CellTextInfo& info, const char* key) const override {
        if (std::strcmp(key, "none") == 0) return false;
        info.text = String::fromUTF8(std::string(key) + "!");
        return true;
    }
};

TEST_F(ListViewModelTest, CellTextsComeFromTheItemsOwnDescriptionElseItsTitle) {
    IColumnList* list = model->getColumns(true);
    // Column 0 becomes "title" and column 1 "none", the key for which DescribedItem has no text.
    for (const char* id : {"title", "none", ""})
        if (*id) list->addColumn(id, nullptr, 50, 10);
    model->addItem(makeRef<DescribedItem>(String::fromUTF8("described")).get());
    model->addItem(makeRef<ListViewItem>(String::fromUTF8("plain")).get());
    struct Case {
        std::int64_t row;
        std::int32_t column;
        // The expected answer of fillItemInfo: whether the item describes this cell itself.
        bool itemInfo;
        const char* cellText;
    };
    // Row 0 describes column 0 as "title!" but declines "none", so its title "described" is shown
    // there. Row 1 is a plain item without a description of its own and shows "plain".
    for (const Case& c :
         {Case{0, 0, true, "title!"}, Case{0, 1, false, "described"}, Case{1, 0, false, "plain"}}) {
        SCOPED_TRACE(std::to_string(c.row) + "/" + std::to_string(c.column));
        CellTextInfo info;
        EXPECT_EQ(model->fillItemInfo(info, ItemIndex::row(c.row), c.column), c.itemInfo);
        // A fresh info, so the text cannot come from the fillItemInfo call before it.
        CellTextInfo cell;
        ASSERT_TRUE(model->fillCellInfo(cell, ItemIndex::row(c.row), c.column));
        EXPECT_EQ(cell.text.toUTF8(), c.cellText);
        EXPECT_EQ(cell.kind, 5);
    }
    CellTextInfo info;
    EXPECT_FALSE(model->fillItemInfo(info, ItemIndex::row(2), 0)) << "no item";
    // For an existing row fillCellInfo succeeds in each case above thanks to the title, so its
    // false here means the row is missing. A false from fillItemInfo can mean either that or an
    // item that declined.
    EXPECT_FALSE(model->fillCellInfo(info, ItemIndex::row(2), 0));
}

} // namespace
} // namespace tz
