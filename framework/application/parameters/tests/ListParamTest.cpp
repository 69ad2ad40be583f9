// List, menu and palette parameters: entries and the maximum that follows them, announcements, separators,
// nearest selection, text both ways, selection by value, the menu hook and the palette's range.
#include "framework/application/parameters/ListParam.h"

#include "foundation/objects/attributes/Boxed.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/testing/ObjectTesting.h"
#include "framework/application/parameters/testing/ParamTesting.h"
#include "framework/application/parameters/testing/ValueFakes.h"
#include "platform/base/testing/TestNames.h"
#include "platform/system/threads/SignalHandler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tz {
namespace {

using test::make;
using test::RecordingController;
using test::ScopedObserver;
using Events = std::vector<std::string>;

// Counts the entries equal to item by text, since the literal is turned into a std::string before
// comparing. It is separate from test::countOf, which the ownership tests below use to read an
// object's reference count.
std::int64_t countOf(const std::vector<std::string>& list, const char* item) {
    return std::count(list.begin(), list.end(), std::string(item));
}

// Shortens the shared helper so that values of different types can be compared with plain text
// literals.
std::string textOf(const Variant& value) { return test::valueText(value); }

class ListParamTest : public ::testing::Test {
protected:
    // Resetting both before and after means a test starts from a fresh signal handler whichever
    // test ran before it, and leaves none of its own state behind.
    void SetUp() override { ZorvResetSignalHandler(); }
    void TearDown() override { ZorvResetSignalHandler(); }

    /** A list of the texts, in order. */
    static ObjectRef<ListParam> listOfStrings(std::initializer_list<const char*> texts) {
        // make takes over the reference a new object starts with, so the returned ObjectRef is the
        // sole owner of the list. The index -1 passed below appends, which keeps the entries in
        // the order of the arguments.
        auto list = make(new ListParam("list"));
        for (const char* text : texts)
            list->addString(String(text), -1);
        return list;
    }
    /** A list of the numbers, in order. */
    static ObjectRef<ListParam> listOfNumbers(std::initializer_list<double> numbers) {
        // Entries made here are boxed numbers and not texts, which matters to the nearest
        // searches: a text entry counts as zero there, a number by its value.
        auto list = make(new ListParam("list"));
        for (double number : numbers)
            list->addValue(Variant(number), -1);
        return list;
    }
};

// ---- entries and range -----------------------------------------------------------------------------------

TEST_F(ListParamTest, ANewListIsEmptyAndGrowsWithItsEntries) {
    auto list = make(new ListParam("list"));
    EXPECT_EQ(list->getType(), IParameter::kListType);
    EXPECT_EQ(list->getMin().asInt(), 0);
    // An empty list has the maximum -1 while its minimum and value stay 0. The maximum is thus the
    // last index, and a loop from 0 up to it runs zero times. The value 0 points at no entry yet,
    // so the selected value is an empty Variant and the selected entry is null.
    EXPECT_EQ(list->getMax().asInt(), -1);
    EXPECT_EQ(list->getValue().asInt(), 0);
    EXPECT_TRUE(list->isEmpty());
    EXPECT_TRUE(list->getSelectedValue().isEmpty());
    EXPECT_EQ(list->getSelectedEntry(), nullptr);

    list->addString(String("first"), -1);
    list->addString(String("second"), -1);
    list->addString(String("third"), -1);
    EXPECT_EQ(list->getMax().asInt(), 2);
    // Nothing was selected explicitly. The value has been 0 since the list was made, so the entry
    // that arrives at index 0 becomes the selected one.
    EXPECT_EQ(textOf(list->getSelectedValue()), "first");
    EXPECT_EQ(list->getMin().asInt(), 0);
}

// Select boxes ask the menu-type face how to show the entries; a list holds the type it was given and a
// clone keeps it.
TEST_F(ListParamTest, MenuTypeIsEmptyUntilSetAndClonesKeepIt) {
    auto list = make(new ListParam("list"));
    // adoptRef takes over the reference that queryInterface hands out. Wrapping it in an ObjectRef
    // that retains again would leave one reference too many.
    auto type = adoptRef(tz::queryInterface<IMenuType>(list->asUnknown()));
    ASSERT_TRUE(type);
    EXPECT_STREQ(type->getMenuType(), "");
    type->setMenuType("TreeMenu");
    EXPECT_STREQ(type->getMenuType(), "TreeMenu");
    // clone answers a base type, hence the cast, and the caller owns the result. The copy is made
    // before the type is cleared below, so it shows the type held at the time of cloning.
    auto copy = make(static_cast<ListParam*>(list->clone()));
    EXPECT_STREQ(copy->getMenuType(), "TreeMenu");
    // Null clears the type, and the getter then answers an empty text and not null, so a caller
    // can compare it without a null check.
    type->setMenuType(nullptr);
    EXPECT_STREQ(type->getMenuType(), "");
}

// Traced through the calls: "a c" becomes "a b c" with the insertion at 1, then "a b c z" because
// 99 lies past the end, then "first a b c z" with the insertion at 0. Five entries give the
// maximum 4.
TEST_F(ListParamTest, InsertingPlacesTheEntryAndAnIndexPastTheEndAppends) {
    auto list = listOfStrings({"a", "c"});
    list->addString(String("b"), 1);
    list->addString(String("z"), 99);
    list->addString(String("first"), 0);
    std::vector<std::string> texts;
    // The maximum is the index of the last entry and not the count, so the loop has to include it.
    for (std::int32_t i = 0; i <= list->getMax().asInt(); ++i)
        texts.push_back(textOf(list->getValueAt(i)));
    EXPECT_EQ(texts, (std::vector<std::string>{"first", "a", "b", "c", "z"}));
    EXPECT_EQ(list->getMax().asInt(), 4);
}

TEST_F(ListParamTest, ValuesTitledValuesAndOtherObjectsAnswerTheirValue) {
    auto list = make(new ListParam("list"));
    list->addValue(Variant(42), -1);
    list->addTitledValue(Variant(7), String("seven"), -1);
    list->addString(String("text"), -1);
    auto other = make(new Object);
    // insertEntry takes over one reference from its caller. This extra one is for the list, so
    // that the test's own ObjectRef still holds a reference of its own when both are destroyed.
    other->retain();
    list->insertEntry(other.get(), -1);

    EXPECT_EQ(list->getValueAt(0).asInt(), 42);
    EXPECT_EQ(list->getValueAt(1).asInt(), 7);
    EXPECT_EQ(textOf(list->getValueAt(2)), "text");
    // A plain Object boxes no value, so the list answers the object itself. The comparison is by
    // identity through the IUnknown face.
    EXPECT_TRUE(isSameObject(list->getValueAt(3).asUnknown(), other->asUnknown()));
    // With four entries the valid indices are 0 to 3. One past the end and -1 both give an empty
    // Variant, so callers need not check the range before asking.
    EXPECT_TRUE(list->getValueAt(4).isEmpty());
    EXPECT_TRUE(list->getValueAt(-1).isEmpty());

    String text;
    // The Variant given to toString is an index and not an entry's value: 1 finds the second
    // entry, whose value is 7 and whose title is "seven".
    list->toString(text, Variant(1));
    EXPECT_EQ(text.toUTF8(), "seven") << "a titled value shows its title";
    // The search goes the other way, from a value to its index, and compares the titled entry by
    // its value 7 and not by its title. A value that no entry holds gives -1.
    EXPECT_EQ(list->indexOfValue(Variant(7)), 1);
    EXPECT_EQ(list->indexOfValue(Variant("text")), 2);
    EXPECT_EQ(list->indexOfValue(Variant(8)), -1);
}

TEST_F(ListParamTest, SetValueAtChangesBoxedEntriesOnly) {
    auto list = make(new ListParam("list"));
    list->addValue(Variant(1), -1);
    list->addString(String("text"), -1);
    // The new object goes straight to the list, which takes over its first reference. No retain is
    // needed here because the test keeps no reference of its own.
    list->insertEntry(new Object, -1);
    ScopedObserver observer(list->asUnknown());

    EXPECT_TRUE(list->setValueAt(0, Variant(5)));
    // The entry keeps its kind: a boxed text given the number 12 stores the text "12", which the
    // isString check below confirms.
    EXPECT_TRUE(list->setValueAt(1, Variant(12)));
    // Index 2 holds an object without a boxed value and index 3 is past the end. Both are refused
    // without an announcement, so only the two successful changes are counted as "changed".
    EXPECT_FALSE(list->setValueAt(2, Variant(3)));
    EXPECT_FALSE(list->setValueAt(3, Variant(3)));

    EXPECT_EQ(list->getValueAt(0).asInt(), 5);
    EXPECT_TRUE(list->getValueAt(1).isString());
    EXPECT_EQ(textOf(list->getValueAt(1)), "12");
    EXPECT_EQ(countOf(observer.messages(), "changed"), 2);
}

// One row of the setMax table. The initial pair is set up before anyone listens, so announcements
// counts only the "changed" messages caused by moving to newMax, and value is what the parameter
// holds afterwards.
struct SetMaxCase {
    const char* what;
    std::int32_t initialMax;
    std::int32_t initialValue;
    std::int32_t newMax;
    std::int32_t value;
    std::int32_t announcements;
};

class ListSetMax : public ListParamTest, public ::testing::WithParamInterface<SetMaxCase> {};

// Runs on a list without entries, because setMax works on the range alone. Lowering the maximum
// from 4 to 1 with the value at 3 moves the value to 1, and that change is the single
// announcement. Going from 2 to -1 with the value at 2 moves the value to 0 and then announces the
// emptying as well, which makes two.
TEST_P(ListSetMax, BoundsTheValueAndAnnouncesEmptyingAndFilling) {
    const SetMaxCase& c = GetParam();
    auto list = make(new ListParam("list"));
    list->setMax(Variant(c.initialMax));
    list->setValue(Variant(c.initialValue), false);
    auto controller = make(new RecordingController);
    // The controller and the observer are attached after the initial state is set. Attached
    // earlier, they would also record the preparation and the counts would be off.
    list->connect(controller.get(), 1);
    ScopedObserver observer(list->asUnknown());

    list->setMax(Variant(c.newMax));

    EXPECT_EQ(list->getMax().asInt(), c.newMax);
    EXPECT_EQ(list->getMin().asInt(), 0);
    EXPECT_EQ(list->getValue().asInt(), c.value);
    EXPECT_EQ(countOf(observer.messages(), "changed"), c.announcements);
    EXPECT_TRUE(controller->events.empty()) << "setMax never updates";
}

// The value column shows the bounding: it differs from the initial value only where that value
// lies above the new maximum. For the maximum -1 the value comes to rest at 0, the state of a new
// list.
const SetMaxCase kSetMaxCases[] = {
    {"the same maximum does nothing", 4, 2, 4, 2, 0},
    {"growing announces", 2, 1, 4, 1, 1},
    {"shrinking above the value announces", 4, 1, 2, 1, 1},
    {"shrinking below the value announces only through the value", 4, 3, 1, 1, 1},
    {"filling an empty list announces", -1, 0, 2, 0, 1},
    {"emptying with the value at 0 announces", 2, 0, -1, 0, 1},
    {"emptying from a later value announces the value and the emptying", 2, 2, -1, 0, 2},
};

INSTANTIATE_TEST_SUITE_P(Table, ListSetMax, ::testing::ValuesIn(kSetMaxCases), test::CaseName());

TEST_F(ListParamTest, RemovingTheSelectedLastEntryMovesTheValueAndRemovingAllEmpties) {
    auto list = listOfStrings({"a", "b", "c"});
    list->setValue(Variant(2), false);
    ScopedObserver observer(list->asUnknown());

    // Removing index 2 lowers the maximum from 2 to 1. The value 2 would then point past the end,
    // so it is bounded to 1 and "b" becomes the selected entry.
    list->removeAt(2);
    EXPECT_EQ(list->getMax().asInt(), 1);
    EXPECT_EQ(list->getValue().asInt(), 1);
    EXPECT_EQ(textOf(list->getSelectedValue()), "b");
    // Only a lower bound is checked, so the test does not depend on whether the value and the
    // range are announced together or separately.
    EXPECT_GE(countOf(observer.messages(), "changed"), 1);

    list->removeAt(7); // outside: nothing
    list->removeAt(-1);
    EXPECT_EQ(list->getMax().asInt(), 1);

    // Forgets the messages of the first removal, so that the next count can only be met by
    // removeAll itself.
    observer.messages().clear();
    list->removeAll();
    EXPECT_EQ(list->getMax().asInt(), -1);
    EXPECT_EQ(list->getValue().asInt(), 0);
    EXPECT_TRUE(list->isEmpty());
    EXPECT_GE(countOf(observer.messages(), "changed"), 1) << "emptying always announces";
}

TEST_F(ListParamTest, RemovedAndDestroyedEntriesAreReleased) {
    auto entry = make(new Boxed::String(String("kept")));
    {
        auto list = make(new ListParam("list"));
        // The list takes over this reference while the test keeps its own, which is why the count
        // is 2 once the entry is inserted and 1 again when the list is destroyed at the end of the
        // block.
        entry->retain();
        list->insertEntry(entry.get(), -1);
        EXPECT_EQ(test::countOf(entry.get()), 2);
        // Null is ignored and takes up no index, so the maximum stays 0, the index of the one real
        // entry.
        list->insertEntry(nullptr, -1);
        EXPECT_EQ(list->getMax().asInt(), 0) << "null is not an entry";
        EXPECT_TRUE(list->selectEntry(entry.get(), false));
        EXPECT_EQ(list->getSelectedEntry(), entry.get());
        // This box has the same text as the inserted one but is another object. selectEntry
        // compares identity, so it finds nothing and answers false; selectValue is the search that
        // goes by equality.
        auto stranger = make(new Boxed::String(String("kept")));
        EXPECT_FALSE(list->selectEntry(stranger.get(), false)) << "the very object, not an equal one";
    }
    EXPECT_EQ(test::countOf(entry.get()), 1);
}

TEST_F(ListParamTest, ACopyHoldsClonesOfTheEntries) {
    auto list = listOfStrings({"a", "b"});
    list->setValue(Variant(1), false);
    auto copy = make(static_cast<ListParam*>(list->clone()));
    // The cast above is unchecked, so the class is confirmed before the ListParam methods of the
    // copy are relied on.
    ASSERT_TRUE(copy->isClass(ListParam::typeInfo));
    EXPECT_EQ(copy->getMax().asInt(), 1);
    EXPECT_EQ(copy->getValue().asInt(), 1);
    EXPECT_NE(copy->getEntry(0), list->getEntry(0));
    EXPECT_EQ(textOf(copy->getValueAt(0)), "a");
    // Emptying the original after the copy is made shows that the copy owns its entries: its
    // selection at index 1 still reads "b".
    list->removeAll();
    EXPECT_EQ(textOf(copy->getSelectedValue()), "b");
}

// Lists given the same texts may share the entries: a change through one list reaches no other, and within
// one list every entry stands at its own index.
TEST_F(ListParamTest, ListsOfTheSameTextsKeepTheirOwnEntriesThroughEveryChange) {
    auto first = listOfStrings({"off", "-", "on", "-", "auto"});
    auto second = listOfStrings({"off", "-", "on", "-", "auto"});
    // Puts a bar after each text, so that the count, the order and the boundaries of the entries
    // can all be compared in one string.
    auto texts = [](const ListParam& list) {
        std::string all;
        for (std::int32_t i = 0; i < list.countEntries(); ++i)
            all += textOf(list.getValueAt(i)) + "|";
        return all;
    };

    // The entry at 3 has the same text as the one at 1. If the two separators were one shared
    // object, a search by identity would stop at index 1 and the wrong entry would be selected.
    EXPECT_TRUE(first->selectEntry(first->getEntry(3), false));
    EXPECT_EQ(first->getValue().asInt(), 3) << "the second separator is an entry of its own";
    // The first list goes from "off - on - auto" to "off - live - auto", and then to "- live -
    // auto" when index 0 is removed. The second still has its "on" and gains a "live" of its own
    // at index 1.
    EXPECT_TRUE(first->setValueAt(2, Variant(String("live"))));
    first->removeAt(0);
    second->addString(String("live"), 1);
    EXPECT_EQ(texts(*first), "-|live|-|auto|");
    EXPECT_EQ(texts(*second), "off|live|-|on|-|auto|");
    second->removeAll();
    EXPECT_EQ(texts(*first), "-|live|-|auto|");
    EXPECT_EQ(first->getMax().asInt(), 3);
}

// ---- stepping --------------------------------------------------------------------------------------------

struct StepCase {
    const char* what;
    std::vector<const char*> entries;
    std::int32_t start;
    bool up;
    std::int32_t result;
};

class ListStepping : public ListParamTest, public ::testing::WithParamInterface<StepCase> {};

// A step passes over entries whose whole text is "-". With "A", "-", "B", a step up from 0 lands
// on 2. If only separators follow, as in "A", "-", "-", the value stays where it was and does not
// come to rest on one. "-B" is an ordinary entry, because a leading dash is not enough.
TEST_P(ListStepping, SkipsSeparators) {
    const StepCase& c = GetParam();
    auto list = make(new ListParam("list"));
    for (const char* text : c.entries)
        list->addString(String(text), -1);
    list->setValue(Variant(c.start), false);
    if (c.up)
        list->increment();
    else
        list->decrement();
    EXPECT_EQ(list->getValue().asInt(), c.result);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ListStepping,
    ::testing::Values(StepCase{"up over a separator", {"A", "-", "B"}, 0, true, 2},
                      StepCase{"down over a separator", {"A", "-", "B"}, 2, false, 0},
                      StepCase{"up to the next plain entry", {"A", "B", "C"}, 0, true, 1},
                      StepCase{"up at the end stays", {"A", "B"}, 1, true, 1},
                      StepCase{"up with only separators above stays", {"A", "-", "-"}, 0, true, 0},
                      StepCase{"down with only a separator below stays", {"-", "A"}, 1, false, 1},
                      StepCase{"a dash inside a text is no separator", {"A", "-B", "C"}, 0, true, 1}),
    test::CaseName());

// ---- nearest selection -----------------------------------------------------------------------------------

struct NearestCase {
    const char* what;
    Variant value;
    std::int32_t index;
};

class ListNearest : public ListParamTest, public ::testing::WithParamInterface<NearestCase> {};

// The distance decides: 7 is 2 away from 5 and 3 away from 10, so index 1 wins. 7.5 is 2.5 away
// from both, and the lower index is kept. A value outside the list's numbers takes the end closest
// to it.
TEST_P(ListNearest, PicksTheClosestNumberAndTheLowerIndexOnTies) {
    auto list = listOfNumbers({0, 5, 10});
    EXPECT_EQ(list->indexOfNearest(GetParam().value), GetParam().index);
    // Starting at index 2 makes the selection move in the rows that expect 0 or 1. In the rows
    // that expect 2 it shows that selectNearest answers true even when that entry is already
    // selected.
    list->setValue(Variant(2), false);
    EXPECT_TRUE(list->selectNearest(GetParam().value, false));
    EXPECT_EQ(list->getValue().asInt(), GetParam().index);
}

INSTANTIATE_TEST_SUITE_P(Table, ListNearest,
                         ::testing::Values(NearestCase{"seven is nearest to five", Variant(7), 1},
                                           NearestCase{"a tie keeps the lower index", Variant(7.5), 1},
                                           NearestCase{"an exact match", Variant(10), 2},
                                           NearestCase{"below the first", Variant(-3), 0},
                                           NearestCase{"far above the last", Variant(1000.0), 2},
                                           NearestCase{"a text counts as zero", Variant("seven"), 0}),
                         test::CaseName());

TEST_F(ListParamTest, EntriesThatAreNoNumbersCountAsZeroAndAnEmptyListHasNoNearest) {
    auto list = make(new ListParam("list"));
    // With no entries there is no candidate, so the search answers -1 and selectNearest answers
    // false.
    EXPECT_EQ(list->indexOfNearest(Variant(3)), -1);
    EXPECT_FALSE(list->selectNearest(Variant(3), false));
    list->addString(String("5"), -1); // a text, not a number
    list->addValue(Variant(5), -1);
    // The text "5" counts as 0 and the boxed number as 5. From 4 the distances are 4 and 1, so
    // index 1 wins; from 1 they are 1 and 4, so index 0 does.
    EXPECT_EQ(list->indexOfNearest(Variant(4)), 1);
    EXPECT_EQ(list->indexOfNearest(Variant(1)), 0);
}

TEST_F(ListParamTest, SelectValueFindsEqualEntriesOnlyAndLeavesTheValueOtherwise) {
    auto list = listOfNumbers({1, 2, 3});
    auto controller = make(new RecordingController);
    list->connect(controller.get(), 1);
    // The value 3 stands at index 2. The parameter's own value is the index, so the controller
    // hears "update 2" and not "update 3".
    EXPECT_TRUE(list->selectValue(Variant(3), true));
    EXPECT_EQ(list->getValue().asInt(), 2);
    // selectNearest would accept 2.5, but selectValue wants an equal entry. It answers false and
    // sends no update either, which is why just one event is expected at the end.
    EXPECT_FALSE(list->selectValue(Variant(2.5), true));
    EXPECT_EQ(list->getValue().asInt(), 2);
    EXPECT_EQ(controller->events, (Events{"update 2"}));
}

// ---- text ------------------------------------------------------------------------------------------------

TEST_F(ListParamTest, FromStringWithoutFormatterMatchesTheEntryText) {
    auto list = make(new ListParam("list"));
    list->addTitledValue(Variant(1), String("one"), -1);
    // Two entries share the value 1 and differ only in their titles. Turning the matched text into
    // a value and searching for that would end at index 0, so the index of the matching text has
    // to be used directly.
    list->addTitledValue(Variant(1), String("uno"), -1);
    list->addString(String("plain"), -1);

    list->fromString(String("uno"), false);
    EXPECT_EQ(list->getValue().asInt(), 1) << "the text decides even when the numbers are equal";
    list->fromString(String("plain"), false);
    EXPECT_EQ(list->getValue().asInt(), 2);
    // Text that matches no entry is ignored, and the value keeps the last successful selection.
    list->fromString(String("none of them"), false);
    EXPECT_EQ(list->getValue().asInt(), 2);
}

TEST_F(ListParamTest, FormattedTextGoesBothWaysThroughTheEntries) {
    auto list = listOfNumbers({0, 5, 10});
    // The temporary ObjectRef is gone at the end of this statement, so the list has to hold a
    // reference of its own for the formatter to be usable afterwards.
    list->setFormatter(make(new test::PrefixFormatter("v=", false)).get());

    String text;
    list->toString(text, Variant(1));
    EXPECT_EQ(text.toUTF8(), "v=5") << "the formatter prints the entry's value";
    // Scanning gives 6, which no entry holds. It is 1 away from 5 and 4 away from 10, so index 1
    // is selected. In the same way 100 ends at the last entry.
    list->fromString(String("v=6"), false);
    EXPECT_EQ(list->getValue().asInt(), 1) << "the scanned value selects the nearest entry";
    list->fromString(String("v=100"), false);
    EXPECT_EQ(list->getValue().asInt(), 2);
    // The formatter cannot read this text, so there is no value to search with and the selection
    // stays at index 2.
    list->fromString(String("garbage"), false);
    EXPECT_EQ(list->getValue().asInt(), 2);
    list->getString(text);
    EXPECT_EQ(text.toUTF8(), "v=10");
}

/** Prints what it was handed: "num:", "text:" or "obj:" and the value's text; refuses objects when told. */
class KindFormatter : public Implements<Object, IFormatter> {
public:
    explicit KindFormatter(bool printsObjects) : printsObjects(printsObjects) {}
    bool isNormalized() const override { return false; }
    bool print(String& out, const Variant& value) const override {
        std::string text;
        if (value.isObject()) {
            // Refusing makes the list fall back to the entry's own text, the case that the last
            // row of the table below checks. The output is left untouched.
            if (!printsObjects) return false;
            // An object that does not come from Object gives null here, and the result is then the
            // bare prefix "obj:".
            Object* entry = Object::castFrom(value.asUnknown());
            String entryText;
            if (entry) entry->toString(entryText);
            text = "obj:" + entryText.toUTF8();
        } else {
            text = (value.isString() ? "text:" : "num:") + textOf(value);
        }
        out = String::fromUTF8(text);
        return true;
    }
    // Reading is refused throughout, as the tests use this formatter for printing only.
    bool scan(Variant&, const String&) const override { return false; }
    const char* getName() const override { return nullptr; }

private:
    bool printsObjects;
};

// A boxed text reaches the formatter as the entry object, whereas boxed and titled numbers arrive
// as plain values. A formatter therefore sees 7 for the titled entry and its title "Seven" is not
// used.
TEST_F(ListParamTest, TheFormatterGetsBoxedValuesAsValuesAndOtherEntriesAsObjects) {
    auto list = make(new ListParam("list"));
    list->addString(String("alpha"), -1);
    list->addValue(Variant(5), -1);
    list->addTitledValue(Variant(7), String("Seven"), -1);
    struct Case {
        const char* what;
        bool printsObjects;
        std::int32_t index;
        const char* text;
    };
    const Case cases[] = {
        {"a text entry is the entry object", true, 0, "obj:alpha"},
        {"a boxed value is its value", true, 1, "num:5"},
        {"a titled value is its value", true, 2, "num:7"},
        {"a refused entry prints its own text", false, 0, "alpha"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row replaces the formatter on the same list, so a row depends on its own formatter
        // and index and not on the row before it.
        list->setFormatter(make(new KindFormatter(c.printsObjects)).get());
        String text;
        list->toString(text, Variant(c.index));
        EXPECT_EQ(text.toUTF8(), c.text);
    }
}

TEST_F(ListParamTest, TextOfAMissingEntryLeavesTheOutputAlone) {
    auto list = listOfStrings({"a"});
    String text("untouched");
    // Index 3 is past the single entry. toString writes nothing, so a caller has to give its text
    // a meaningful start value if the index may be out of range.
    list->toString(text, Variant(3));
    EXPECT_EQ(text.toUTF8(), "untouched");

    auto empty = make(new ListParam("empty"));
    empty->toString(text, Variant(0));
    EXPECT_EQ(text.toUTF8(), "untouched") << "no entry and no formatter";
    // Without entries there is no entry value to print, so the formatter is given the index
    // itself: 0 becomes "n=0".
    empty->setFormatter(make(new test::PrefixFormatter("n=", false)).get());
    empty->toString(text, Variant(0));
    EXPECT_EQ(text.toUTF8(), "n=0") << "an empty list with a formatter formats the value";
}

// One row for assignValue: whether the kSelectByValue flag is set, what is assigned, and the index
// expected afterwards.
struct AssignCase {
    const char* what;
    bool selectByValue;
    Variant input;
    std::int32_t index;
};

class ListAssignValue : public ListParamTest, public ::testing::WithParamInterface<AssignCase> {};

// Without the flag, a number or a text such as "2" is an index, "five" matches an entry's text,
// and "six" matches nothing and leaves the value at 0. With the flag, 7 is a value: it is 2 away
// from 5 and 3 from 10, so index 1 is selected. The text "9" then counts as zero and finds the
// entry with the value 0.
TEST_P(ListAssignValue, SelectsByIndexTextOrValue) {
    auto list = make(new ListParam("list"));
    list->addTitledValue(Variant(0), String("zero"), -1);
    list->addTitledValue(Variant(5), String("five"), -1);
    list->addTitledValue(Variant(10), String("ten"), -1);
    list->setFlag(IParameter::kSelectByValue, GetParam().selectByValue);
    list->assignValue(GetParam().input, false);
    EXPECT_EQ(list->getValue().asInt(), GetParam().index);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ListAssignValue,
    ::testing::Values(AssignCase{"an index", false, Variant(2), 2},
                      AssignCase{"an index as text", false, Variant("2"), 2},
                      AssignCase{"the text of an entry", false, Variant("five"), 1},
                      AssignCase{"a value selects the nearest entry", true, Variant(7), 1},
                      AssignCase{"a value given as text counts as zero", true, Variant("9"), 0},
                      AssignCase{"an unknown text changes nothing", false, Variant("six"), 0}),
    test::CaseName());

// ---- script face -----------------------------------------------------------------------------------------

std::string quotedOrNull(const char* text) { return text ? "\"" + std::string(text) + "\"" : "null"; }

TEST(ListParamScript, MethodsArePublishedExactlyAndShared) {
    std::vector<std::string> rows;
    // The table ends with an entry whose name is null. The pointer itself is tested too, because a
    // class without methods of its own answers null.
    for (const MethodDefinition* m = ListParam::typeInfo.getMethods(); m && m->name; ++m)
        rows.push_back(std::string(m->name) + " | " + quotedOrNull(m->arguments) + " | " +
                       quotedOrNull(m->result));
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "appendString | \"str: string\" | null",
                        "appendValue | \"value: variant\" | null",
                        "removeAll | null | null",
                        "getValueAt | \"index: int\" | \"variant\"",
                        "getSelectedValue | \"\" | \"variant\"",
                        "selectValue | \"value: variant, update: bool = false\" | null",
                    }));
    // The derived classes add no methods of their own. Their scripts reach the list methods
    // through the base class, so an addition to the ListParam table applies to both of them.
    for (const ClassDescription* record : {&MenuParam::typeInfo, &PaletteParam::typeInfo}) {
        EXPECT_EQ(record->getMethods(), nullptr) << record->getName();
        EXPECT_TRUE(record->derivesFrom(ListParam::typeInfo));
    }
}

TEST_F(ListParamTest, ScriptsFillReadAndSelect) {
    // A MenuParam is used on purpose: its record has no methods, so each call that succeeds here
    // was answered by a base class.
    auto list = make(new MenuParam("menu"));
    auto controller = make(new RecordingController);
    list->connect(controller.get(), 1);
    auto call = [&](Variant& result, Message* message) {
        // Takes over the new message, so that it is released when the lambda returns, whether or
        // not the method was found.
        auto held = make(message);
        return list->invokeMethod(result, *held);
    };
    Variant result;
    EXPECT_TRUE(call(result, new Message("appendString", Variant("red"))));
    EXPECT_TRUE(call(result, new Message("appendValue", Variant(3))));
    EXPECT_TRUE(call(result, new Message("getValueAt", Variant(1))));
    EXPECT_EQ(result.asInt(), 3);
    EXPECT_TRUE(call(result, new Message("selectValue", Variant(3))));
    EXPECT_EQ(list->getValue().asInt(), 1);
    EXPECT_TRUE(controller->events.empty()) << "without the update argument";
    // The second argument is the optional update flag, for which the number 1 counts as true.
    // "red" is entry 0, so the controller hears "update 0".
    EXPECT_TRUE(call(result, new Message("selectValue", Variant("red"), Variant(1))));
    EXPECT_EQ(controller->events, (Events{"update 0"}));
    EXPECT_TRUE(call(result, new Message("getSelectedValue")));
    EXPECT_EQ(textOf(result), "red");
    // setValue is not in the ListParam table checked above, so the call has to be passed on to the
    // parameter underneath. A name that no class on the way knows gives false.
    EXPECT_TRUE(call(result, new Message("setValue", Variant(1)))) << "the parameter's methods follow";
    EXPECT_EQ(list->getValue().asInt(), 1);
    EXPECT_TRUE(call(result, new Message("removeAll")));
    EXPECT_EQ(list->getMax().asInt(), -1);
    EXPECT_FALSE(call(result, new Message("noSuchMethod")));
}

// ---- menu and palette parameters -------------------------------------------------------------------------

/** A menu that holds nothing. */
class EmptyMenu : public Implements<Object, IMenu> {
public:
    const char* getMenuName() const override { return ""; }
    void setMenuName(const char*) override {}
    const char* getMenuTitle() const override { return ""; }
    void setMenuTitle(const char*) override {}
    std::int32_t countItems() const override { return 0; }
    IMenuItem* getItem(std::int32_t) const override { return nullptr; }
    IMenuItem* addCommandItem(const char*, const char*, const char*, ICommandHandler*) override {
        return nullptr;
    }
    IMenuItem* addSeparator() override { return nullptr; }
    IMenuItem* addSubMenu(IMenu*) override { return nullptr; }
    bool removeItem(std::int32_t) override { return false; }
    void removeAll() override {}
    void setHandler(ICommandHandler*) override {}
    ICommandHandler* getHandler() const override { return nullptr; }
    IMenuItem* findCommandItem(const char*, const char*) const override { return nullptr; }
    void updateItems() override {}
    bool runItem(IMenuItem*) override { return false; }
    bool writeTo(ICStringDictionary&) const override { return false; }
    bool readFrom(const ICStringDictionary&) override { return false; }
    UID getMenuClass() const override { return UID(); }
    IMenu* createMenu() const override { return new EmptyMenu; }
    bool getMenuProperty(VariantData&, std::int32_t) const override { return false; }
    bool setMenuProperty(std::int32_t, const VariantData&) override { return false; }
    IContextMenu* getContextMenu() const override { return nullptr; }
    void setInsertPosition(std::int32_t) override {}
    void markPosition(std::int32_t) override {}
    std::int32_t getMarkedPosition() const override { return -1; }
};

/** A controller that keeps the messages its observer face receives with their first argument. */
class MenuController : public RecordingController {
public:
    void notify(ISubject* subject, IMessage& message) override {
        // The base class records the event first, which gives the "notify extendMenu" rows the
        // test compares. The fields then keep the details of the latest call only.
        RecordingController::notify(subject, message);
        sender = subject;
        // This is a plain pointer without a reference, valid only while the caller's menu lives.
        // The test keeps the menu in an ObjectRef until after the comparison.
        argument = message.getArg(0).asUnknown();
    }
    ISubject* sender = nullptr;
    IUnknown* argument = nullptr;
};

TEST_F(ListParamTest, AMenuParameterLetsItsControllerExtendTheMenuWhateverItsName) {
    auto menuParam = make(new MenuParam("menu"));
    auto menu = make(new EmptyMenu);
    auto face = adoptRef(tz::queryInterface<IMenuExtension>(menuParam->asUnknown()));
    ASSERT_TRUE(face);
    EXPECT_EQ(face->extendMenu(menu.get(), "anyName"), kResultOk) << "no controller: nothing to do";

    auto controller = make(new MenuController);
    menuParam->connect(controller.get(), 1);
    EXPECT_EQ(face->extendMenu(menu.get(), "ignored"), kResultOk);
    // The name plays no part in the decision: a null name notifies the controller just as
    // "ignored" does, which makes two equal events.
    EXPECT_EQ(face->extendMenu(menu.get(), nullptr), kResultOk);
    EXPECT_EQ(controller->events, (Events{"notify extendMenu", "notify extendMenu"}));
    EXPECT_TRUE(isSameObject(controller->argument, menu->asUnknown()));
    // An object with several interface bases has a different address for each, so the cast picks
    // the ISubject face that was handed to notify before the pointers are compared.
    EXPECT_EQ(controller->sender, static_cast<ISubject*>(menuParam.get()));

    auto plain = make(new ListParam("plain"));
    EXPECT_EQ(tz::queryInterface<IMenuExtension>(plain->asUnknown()), nullptr);
}

TEST_F(ListParamTest, APaletteParameterTakesItsRangeFromThePalette) {
    auto eight = make(new test::FakeEntryPalette(8));
    auto four = make(new test::FakeEntryPalette(4));
    auto param = make(new PaletteParam("colours", eight.get()));
    // Eight palette entries give the indices 0 to 7. The parameter also holds a reference to the
    // palette, so its count is 2 together with the test's own.
    EXPECT_EQ(param->getMax().asInt(), 7);
    EXPECT_EQ(param->getPalette(), static_cast<IPalette*>(eight.get()));
    EXPECT_EQ(test::countOf(eight.get()), 2);

    // The value 6 is valid for eight entries but not for four, so the exchange below has to move
    // it to the new maximum 3.
    param->setValue(Variant(6), false);
    param->setFlag(IParameter::kRangeSignal, true);
    ScopedObserver observer(param->asUnknown());
    auto holder = adoptRef(tz::queryInterface<IPaletteHolder>(param->asUnknown()));
    ASSERT_TRUE(holder);
    holder->setPalette(four.get());
    EXPECT_EQ(param->getMax().asInt(), 3);
    EXPECT_EQ(param->getValue().asInt(), 3);
    EXPECT_EQ(countOf(observer.messages(), "rangeChanged"), 1);
    EXPECT_EQ(test::countOf(eight.get()), 1) << "the old palette is released";

    // Without a palette the range is that of an empty list, with the maximum -1.
    holder->setPalette(nullptr);
    EXPECT_EQ(param->getMax().asInt(), -1);
    EXPECT_EQ(holder->getPalette(), nullptr);
}

TEST_F(ListParamTest, TheObjectListKeepsItsObjectsForItsOwner) {
    auto first = make(new Object);
    {
        // The list lives on the stack, so its lifetime is the block's and not a matter of
        // references. The objects in it are retained, and leaving the block gives them back.
        ParamObjectList objects;
        objects.append(first->asUnknown());
        objects.append(nullptr);
        EXPECT_EQ(objects.countObjects(), 1);
        EXPECT_TRUE(isSameObject(objects.getObjectAt(0), first->asUnknown()));
        EXPECT_EQ(objects.getObjectAt(1), nullptr);
        EXPECT_EQ(objects.getObjectAt(-1), nullptr);
        EXPECT_EQ(test::countOf(first.get()), 2);
        IUnknown* face = nullptr;
        ASSERT_EQ(objects.queryInterface(IUnknown::iid, reinterpret_cast<void**>(&face)), kResultOk);
        // The cast goes through IParamObjectList to name the one IUnknown face that the query is
        // expected to answer.
        EXPECT_EQ(face, static_cast<IUnknown*>(static_cast<IParamObjectList*>(&objects)));
        // The answer is still 1 after queryInterface has handed out a face. Nothing is counted
        // here, which is why the face is not released.
        EXPECT_EQ(objects.retain(), 1);
        objects.menuOpening();
        objects.menuClosed();
    }
    EXPECT_EQ(test::countOf(first.get()), 1);
}

// Peers find it by this identifier.
TEST(DesignIdentifiers, PaletteParamIsTheAgreedOne) {
    String text;
    // The text form is compared, so the check covers each digit of the identifier and the order in
    // which they are printed.
    PaletteParam::kClassID.toString(text);
    EXPECT_EQ(text.toUTF8(), "{77B397AC-FCF6-441F-8D53-FA4A364E3122}");
}

} // namespace
} // namespace tz
