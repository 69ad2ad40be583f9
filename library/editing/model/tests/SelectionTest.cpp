/*
 * Pins down how the selection classes behave: a plain list, a simple selection and a mixed one
 * that hands each item to a sub-selection chosen by class. The fixture owns three items, and the
 * tests put them into selections, change them and check the answers, the order of items and a
 * running change count. Hide and show calls form brackets around changes: viewers record the
 * calls, while an observer counts one signal for the changes pending at a show. Later tests cover
 * cloning, calls by script name, a property written from different value kinds, and access through
 * interfaces.
 */
#include "library/editing/model/Selection.h"

#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "library/editing/model/testing/EditTesting.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tz {
namespace {

using test::ItemA;
using test::ItemB;
using test::ItemC;
using test::RecordingViewer;
using test::SignalCounter;
using test::TypedSelection;

/** The items of an iterator, in order. */
std::vector<Object*> walk(ObjectRef<Iterator> iterator) {
    // A null iterator gives an empty vector, and next() returning null ends the walk. The result
    // holds plain pointers, so the items must be kept alive elsewhere, here by the fixture.
    std::vector<Object*> items;
    if (iterator)
        while (Object* item = iterator->next())
            items.push_back(item);
    return items;
}

/** A mixed selection with sub-selections for ItemA (which also takes ItemB) and ItemC, in that order. */
ObjectRef<MixedSelection> mixedAC() {
    auto mixed = makeRef<MixedSelection>();
    mixed->addSubSelection(makeRef<TypedSelection<ItemA>>());
    mixed->addSubSelection(makeRef<TypedSelection<ItemC>>());
    return mixed;
}

// The items are members, so they outlive the selections a test creates locally. That matters
// because a selection takes no reference to what it holds, as the clone test measures.
class SelectionTest : public ::testing::Test {
protected:
    // Runs again before each test, after the fixture's members have been constructed.
    void SetUp() override { registerSelectionClasses(); }

    // Declared ahead of the items, so it is set up before them and torn down after them.
    test::ChangedMessageScope changedMessage;
    ObjectRef<ItemA> a = makeRef<ItemA>();
    ObjectRef<ItemB> b = makeRef<ItemB>();
    ObjectRef<ItemC> c = makeRef<ItemC>();
};

TEST_F(SelectionTest, ListKeepsSelectionOrderAndDuplicates) {
    auto list = makeRef<SelectionList>();
    EXPECT_TRUE(list->isEmpty());
    EXPECT_FALSE(list->isMultiple());
    EXPECT_EQ(list->getFirstItem(), nullptr);

    EXPECT_TRUE(list->select(a.get()));
    EXPECT_FALSE(list->isMultiple()) << "one item: the first node is the last";
    EXPECT_TRUE(list->select(c.get()));
    EXPECT_TRUE(list->select(a.get())) << "select does not look for duplicates";
    EXPECT_TRUE(list->isMultiple());
    EXPECT_EQ(walk(list->newIterator(ItemC::typeInfo)), (std::vector<Object*>{a.get(), c.get(), a.get()}))
        << "the class argument is not looked at";

    // The list is a, c, a at this point. Removing the first occurrence leaves c, a, which is why a
    // still counts as selected and c has become the first item.
    EXPECT_TRUE(list->unselect(a.get()));
    EXPECT_TRUE(list->isSelected(a.get())) << "one unselect removes one occurrence";
    EXPECT_EQ(list->getFirstItem(), c.get());
    EXPECT_FALSE(list->unselect(b.get()));
    EXPECT_FALSE(list->unselect(nullptr));

    // An ItemC is in the list, yet asking for that class removes nothing; the list answers only to
    // Object here, and then drops all its items at once.
    EXPECT_FALSE(list->unselectType(ItemC::typeInfo));
    EXPECT_TRUE(list->unselectType(Object::typeInfo));
    EXPECT_FALSE(list->unselectAll()) << "nothing left to remove";
}

TEST_F(SelectionTest, ChangeOperationsAnswerAndCountOnlySuccess) {
    using Setup = std::function<ObjectRef<Selection>()>;
    // The factories give each row a fresh selection, so no row sees the items or the count left by
    // another.
    const Setup simple = [] { return ObjectRef<Selection>(makeRef<SimpleSelection>()); };
    const Setup mixed = [] { return ObjectRef<Selection>(mixedAC()); };
    const Setup empty = [] { return ObjectRef<Selection>(makeRef<MixedSelection>()); };
    struct Case {
        const char* what;
        Setup make;
        std::vector<Object*> before;
        std::function<bool(Selection&)> change;
        bool result;
        // The expected rise of the change count caused by the tested call alone, not the total.
        // With a and c selected first, unselectAll adds 1 to what those two selects had already
        // counted.
        std::int32_t counted;
        bool emptyAfter;
    };
    // Plain pointers of one type hide the fixture's references, so the rows can list items as {a,
    // c}. The this-> is required because the new name is already in scope inside its own
    // initialiser.
    Object* const a = this->a.get();
    Object* const b = this->b.get();
    Object* const c = this->c.get();
    // Its class is Object itself, which is an ancestor of the item classes and not a descendant,
    // so neither sub-selection of the mixed one takes it.
    auto plain = makeRef<Object>();
    // In each row the answer and the count agree: true goes with 1 and false with 0. A simple
    // selection refuses unselectType(ItemA) even while holding a, and a mixed one that empties two
    // sub-selections still counts a single change.
    const Case cases[] = {
        {"simple: select", simple, {}, [&](Selection& s) { return s.select(a); }, true, 1, false},
        {"simple: unselect absent",
         simple,
         {a},
         [&](Selection& s) { return s.unselect(c); },
         false,
         0,
         false},
        {"simple: unselect held", simple, {a}, [&](Selection& s) { return s.unselect(a); }, true, 1, true},
        {"simple: unselectAll empty",
         simple,
         {},
         [](Selection& s) { return s.unselectAll(); },
         false,
         0,
         true},
        {"simple: unselectAll held",
         simple,
         {a, c},
         [](Selection& s) { return s.unselectAll(); },
         true,
         1,
         true},
        {"simple: unselectType Object",
         simple,
         {a, c},
         [](Selection& s) { return s.unselectType(Object::typeInfo); },
         true,
         1,
         true},
        {"simple: unselectType other",
         simple,
         {a, c},
         [](Selection& s) { return s.unselectType(ItemA::typeInfo); },
         false,
         0,
         false},
        {"mixed: select by ancestor class",
         mixed,
         {},
         [&](Selection& s) { return s.select(b); },
         true,
         1,
         false},
        {"mixed: select unknown class",
         mixed,
         {},
         [&](Selection& s) { return s.select(plain.get()); },
         false,
         0,
         true},
        {"mixed: select null", mixed, {}, [](Selection& s) { return s.select(nullptr); }, false, 0, true},
        {"mixed: unselectAll of two filled counts once",
         mixed,
         {a, c},
         [](Selection& s) { return s.unselectAll(); },
         true,
         1,
         true},
        {"mixed: unselectAll empty", mixed, {}, [](Selection& s) { return s.unselectAll(); }, false, 0, true},
        {"mixed: unselectType reaches its sub-selection",
         mixed,
         {a, c},
         [](Selection& s) { return s.unselectType(ItemC::typeInfo); },
         true,
         1,
         false},
        {"mixed: unselectType nobody holds",
         mixed,
         {a},
         [](Selection& s) { return s.unselectType(ItemB::typeInfo); },
         false,
         0,
         false},
        {"mixed without sub-selections: select",
         empty,
         {},
         [&](Selection& s) { return s.select(a); },
         false,
         0,
         true},
        {"mixed without sub-selections: unselectAll",
         empty,
         {},
         [](Selection& s) { return s.unselectAll(); },
         false,
         0,
         true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        ObjectRef<Selection> selection = row.make();
        // A failed setup ends the whole test, since the checks below would mean nothing; a failed
        // check further down lets the remaining rows run.
        for (Object* item : row.before)
            ASSERT_TRUE(selection->select(item));
        // Read after the initial items are in, so that their selects are left out of the
        // difference.
        const std::int32_t before = selection->getChangeCount();
        EXPECT_EQ(row.change(*selection), row.result);
        EXPECT_EQ(selection->getChangeCount() - before, row.counted);
        EXPECT_EQ(selection->isEmpty(), row.emptyAfter);
    }
}

// The order of adding decides the outcome. ItemB has a sub-selection of its own, but ItemA's was
// added earlier and also accepts it, so ItemB's stays empty throughout.
TEST_F(SelectionTest, MixedFindsTheFirstSubSelectionOfTheClassOrAnAncestor) {
    auto mixed = makeRef<MixedSelection>();
    EXPECT_TRUE(mixed->isEmpty());
    // Class descriptions are compared by address. Without sub-selections the answer is Object;
    // later it is the class of the first one added.
    EXPECT_EQ(&mixed->getItemClass(), &Object::typeInfo);
    EXPECT_EQ(mixed->countTypes(), 0);
    EXPECT_EQ(mixed->newIteratorAt(0), nullptr);

    auto subA = makeRef<TypedSelection<ItemA>>();
    auto subB = makeRef<TypedSelection<ItemB>>();
    auto subC = makeRef<TypedSelection<ItemC>>();
    mixed->addSubSelection(subA);
    mixed->addSubSelection(subB);
    mixed->addSubSelection(subC);

    EXPECT_EQ(mixed->getSubSelection(b.get()), subA.get())
        << "A's sub-selection comes first and is B's ancestor";
    EXPECT_EQ(mixed->getSubSelection(nullptr), nullptr);
    EXPECT_TRUE(mixed->canSelectType(ItemB::typeInfo));
    // The search goes from the given class up to its ancestors, never down: ItemB reaches ItemA,
    // but Object has nothing above it that a sub-selection takes.
    EXPECT_FALSE(mixed->canSelectType(Object::typeInfo));
    EXPECT_EQ(&mixed->getItemClass(), &ItemA::typeInfo);

    ASSERT_TRUE(mixed->select(b.get()));
    EXPECT_TRUE(subA->isSelected(b.get()));
    EXPECT_TRUE(subB->isEmpty());
    EXPECT_FALSE(mixed->isMultiple()) << "one item";
    ASSERT_TRUE(mixed->select(c.get()));
    EXPECT_TRUE(mixed->isMultiple()) << "two sub-selections hold an item each";
    EXPECT_EQ(mixed->getFirstItem(), b.get());
    // The index counts sub-selections, not items: 0 is ItemA's, 1 the empty one for ItemB, 2
    // ItemC's. With three of them, 3 and -1 are both out of range and give null.
    EXPECT_EQ(walk(mixed->newIteratorAt(2)), (std::vector<Object*>{c.get()}));
    EXPECT_EQ(walk(mixed->newIterator(ItemB::typeInfo)), (std::vector<Object*>{b.get()}));
    EXPECT_EQ(mixed->newIteratorAt(3), nullptr);
    EXPECT_EQ(mixed->newIteratorAt(-1), nullptr);
}

TEST_F(SelectionTest, BracketsTellViewersAndSignalOncePerBracket) {
    auto selection = makeRef<SimpleSelection>();
    RecordingViewer first, second;
    selection->addViewer(&first);
    selection->addViewer(&second);
    auto counter = makeRef<SignalCounter>();
    selection->addObserver(counter.get());

    // The digit in a log entry is the call's argument, so hide(false) is recorded as "hide 0" and
    // show(true) as "show 1". The selects and the unselect between them leave no entry.
    selection->hide(false);
    selection->select(a.get());
    selection->select(b.get());
    selection->unselect(a.get());
    selection->show(true);
    EXPECT_EQ(first.log, (std::vector<std::string>{"hide 0", "show 1"}));
    EXPECT_EQ(second.log, first.log);
    EXPECT_EQ(counter->changes, 1) << "three changes, one bracket";

    selection->hide(false);
    selection->show(true);
    EXPECT_EQ(counter->changes, 1) << "a bracket without changes signals nothing";

    // A select outside a bracket sends no signal by itself; it stays pending until a show.
    // ignoreChanges settles it first, so the show that follows has nothing to report.
    selection->select(c.get());
    selection->ignoreChanges();
    selection->show(true);
    EXPECT_EQ(counter->changes, 1) << "ignored changes are never signalled";

    selection->setShowHideSuspended(true);
    // Cleared here so that the later check sees only what reached this viewer from the suspension
    // onwards.
    first.log.clear();
    selection->hide(false);
    selection->select(a.get());
    selection->show(true);
    EXPECT_TRUE(first.log.empty());
    EXPECT_EQ(counter->changes, 1) << "suspended: no viewer calls, no signal";
    selection->setShowHideSuspended(false);
    // This show has no hide before it and still delivers the change made during suspension, taking
    // the count from 1 to 2.
    selection->show(true);
    EXPECT_EQ(counter->changes, 2) << "the pending change goes with the first show after";

    // Taken off before makeVisible, so the first log keeps only the "show 1" from the lone show
    // above while the second one gains "visible 1".
    selection->removeViewer(&first);
    selection->makeVisible(true);
    EXPECT_EQ(first.log, (std::vector<std::string>{"show 1"}));
    EXPECT_EQ(second.log.back(), "visible 1");
    // The counter is declared after the selection and its reference is dropped first, so it is
    // detached before the selection's own destruction signal goes out.
    selection->removeObserver(counter.get());
}

TEST_F(SelectionTest, SuspensionScopeHidesOnceAndEndsWithShowWithoutRedraw) {
    auto selection = makeRef<SimpleSelection>();
    RecordingViewer viewer;
    selection->addViewer(&viewer);
    auto counter = makeRef<SignalCounter>();
    selection->addObserver(counter.get());
    {
        // Opening the outer scope produces the one "hide 0". The inner scope and the explicit hide
        // and show inside it reach no viewer, because the flag is already set.
        Selection::SuspendScope outer(*selection);
        selection->select(a.get());
        {
            Selection::SuspendScope inner(*selection);
            selection->select(b.get());
            selection->hide(false);
            selection->show(true);
        }
        EXPECT_TRUE(selection->isShowHideSuspended()) << "the inner scope restores the outer's flag";
        EXPECT_EQ(counter->changes, 0);
    }
    EXPECT_FALSE(selection->isShowHideSuspended());
    // Closing the outer scope calls show with false, hence "show 0". Skipping the redraw does not
    // skip the signal: both selects are reported as one change.
    EXPECT_EQ(viewer.log, (std::vector<std::string>{"hide 0", "show 0"}));
    EXPECT_EQ(counter->changes, 1);
    selection->removeObserver(counter.get());
}

// Other tests lean on this: their viewers are declared after the selection, so they go out of
// scope first while still attached.
TEST_F(SelectionTest, DestructionSignalsDestroyedWithoutCallingViewers) {
    RecordingViewer viewer;
    auto counter = makeRef<SignalCounter>();
    {
        // Holds the only reference, so the closing brace destroys the selection while the viewer
        // and counter are still there to be inspected.
        auto selection = makeRef<SimpleSelection>();
        selection->addViewer(&viewer);
        selection->addObserver(counter.get());
        selection->select(a.get());
    }
    EXPECT_EQ(counter->destroyed, 1);
    EXPECT_TRUE(viewer.log.empty());
}

TEST_F(SelectionTest, ClonesHoldTheSameItemsAndNoViewers) {
    // The count is read by taking a reference and subtracting it again: if only the fixture holds
    // a, retain gives 2 and the result is 1. The release restores the count.
    const std::int32_t countOfA = a->retain() - 1;
    a->release();

    auto simple = makeRef<SimpleSelection>();
    RecordingViewer viewer;
    simple->addViewer(&viewer);
    simple->select(a.get());
    simple->select(c.get());
    simple->setShowHideSuspended(true);
    {
        // The clone arrives with a reference that belongs to the caller, so it is adopted rather
        // than retained once more.
        auto copy = adoptRef(static_cast<SimpleSelection*>(simple->clone()));
        EXPECT_TRUE(copy->isSelected(a.get())) << "identity holds on the copy";
        EXPECT_EQ(walk(copy->newIteratorAt(0)), (std::vector<Object*>{a.get(), c.get()}));
        EXPECT_EQ(copy->getChangeCount(), simple->getChangeCount());
        EXPECT_TRUE(copy->isShowHideSuspended());
        EXPECT_TRUE(copy->getViewers().empty());
        copy->unselect(a.get());
        EXPECT_TRUE(simple->isSelected(a.get())) << "the copy has lists of its own";
    }
    // Measured while the source still has a selected, so an unchanged count shows that selecting
    // took no reference.
    const std::int32_t countAfter = a->retain() - 1;
    a->release();
    EXPECT_EQ(countAfter, countOfA) << "selections hold plain references";

    auto mixed = mixedAC();
    mixed->select(b.get());
    auto mixedCopy = adoptRef(static_cast<MixedSelection*>(mixed->clone()));
    ASSERT_EQ(mixedCopy->countTypes(), 2);
    EXPECT_TRUE(mixedCopy->isSelected(b.get()));
    EXPECT_NE(mixedCopy->getSubSelection(b.get()), mixed->getSubSelection(b.get())) << "owns its own clones";
    mixedCopy->unselectAll();
    EXPECT_TRUE(mixed->isSelected(b.get()));
    mixed = nullptr; // the copy's sub-selections outlive the source's
    EXPECT_TRUE(mixedCopy->isEmpty());
}

/** A sub-selection for ItemC with no copy of its own (it clones into a plain object); it holds nothing. */
class UncopiedSelection : public Selection {
public:
    bool isEmpty() const override { return true; }
    bool isMultiple() const override { return false; }
    bool isSelected(const Object*) const override { return false; }
    bool select(Object*) override { return false; }
    bool unselect(Object*) override { return false; }
    bool unselectAll() override { return false; }
    bool unselectType(const ClassDescription&) override { return false; }
    const ClassDescription& getItemClass() const override { return ItemC::typeInfo; }
    ObjectRef<Iterator> newIterator(const ClassDescription&) const override { return nullptr; }
    Object* getFirstItem() const override { return nullptr; }
    std::int32_t countTypes() const override { return 1; }
    // Accepts any class although select refuses every item, so a copy that kept this sub-selection
    // would not be turned down for ItemC here.
    bool canSelectType(const ClassDescription&) const override { return true; }
    ObjectRef<Iterator> newIteratorAt(std::int32_t) const override { return nullptr; }
};

TEST_F(SelectionTest, AMixedCopyLeavesOutSubSelectionsThatCloneIntoNone) {
    auto mixed = makeRef<MixedSelection>();
    // Added first, so the copy has to pass over it and still clone the ItemA sub-selection that
    // follows: two in the source, one in the copy.
    mixed->addSubSelection(makeRef<UncopiedSelection>());
    mixed->addSubSelection(makeRef<TypedSelection<ItemA>>());
    mixed->select(a.get());
    auto copy = adoptRef(static_cast<MixedSelection*>(mixed->clone()));
    ASSERT_EQ(copy->countTypes(), 1);
    EXPECT_TRUE(copy->isSelected(a.get()));
    EXPECT_FALSE(copy->canSelectType(ItemC::typeInfo)) << "nothing in the copy stands for ItemC";
}

/** Runs a script method with up to one argument. */
Variant invoke(Selection& selection, const char* method, const Variant* argument = nullptr) {
    auto message = argument ? makeRef<Message>(MutableCString(method), *argument)
                            : makeRef<Message>(MutableCString(method));
    Variant result;
    // True means the method name was recognised, not that the arguments were accepted. A refused
    // argument shows up as an empty result instead.
    EXPECT_TRUE(selection.invokeMethod(result, *message)) << method;
    return result;
}

TEST_F(SelectionTest, ScriptMethodsTakeOnlyArgumentsOfTheirKind) {
    auto selection = makeRef<SimpleSelection>();
    selection->select(a.get());
    RecordingViewer viewer;
    selection->addViewer(&viewer);

    Variant itemA;
    itemA.setObject(a.get());
    Variant itemC;
    itemC.setObject(c.get());
    const Variant number(std::int32_t(5));
    const Variant unknownClass("NoSuchEditClass");
    const Variant objectClass("Object");
    EXPECT_TRUE(invoke(*selection, "isSelected", &itemA).asBool());
    EXPECT_FALSE(invoke(*selection, "isSelected", &itemC).asBool());
    EXPECT_FALSE(invoke(*selection, "isSelected", &number).asBool());
    // A missing or wrong argument to isSelected reads as false, whereas newIterator and
    // unselectType answer such a call with an empty value. newIterator alone also works without an
    // argument.
    EXPECT_FALSE(invoke(*selection, "isSelected").asBool());
    EXPECT_FALSE(invoke(*selection, "isEmpty").asBool());
    EXPECT_FALSE(invoke(*selection, "isMultiple").asBool());

    EXPECT_TRUE(invoke(*selection, "newIterator").isObject());
    EXPECT_TRUE(invoke(*selection, "newIterator", &unknownClass).isEmpty());
    EXPECT_TRUE(invoke(*selection, "newIterator", &number).isEmpty());
    EXPECT_TRUE(invoke(*selection, "unselectType", &unknownClass).isEmpty());
    EXPECT_TRUE(invoke(*selection, "unselectType").isEmpty());
    EXPECT_TRUE(viewer.log.empty()) << "refused calls change nothing";
    // Object is the class a simple selection answers to, so this call goes through, and it wraps
    // the removal in its own hide and show.
    EXPECT_TRUE(invoke(*selection, "unselectType", &objectClass).asBool());
    EXPECT_EQ(viewer.log, (std::vector<std::string>{"hide 0", "show 1"}));
    EXPECT_FALSE(invoke(*selection, "unselectAll").asBool());

    selection->select(c.get());
    invoke(*selection, "ignoreChanges");
    // ignoreChanges works by bringing the signalled count level with the change count; the select
    // just before had put them apart.
    EXPECT_EQ(selection->getSignalledCount(), selection->getChangeCount());
}

TEST_F(SelectionTest, ShowHideSuspendedIsWrittenByTruncation) {
    struct Case {
        const char* what;
        Variant value;
        bool stored;
    };
    // Numbers lose their fraction before being tested against zero: 0.5 becomes 0 and stores
    // false, -1.5 becomes -1 and stores true. Text stores false even when it reads "1", yet the
    // write still reports success.
    const Case cases[] = {
        {"integer 2", Variant(std::int32_t(2)), true},
        {"integer 0", Variant(std::int32_t(0)), false},
        {"half", Variant(0.5), false},
        {"minus one and a half", Variant(-1.5), true},
        {"text", Variant("1"), false},
        {"nothing", Variant(), false},
    };
    auto selection = makeRef<SimpleSelection>();
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        // Starts from the opposite value, so a write that did nothing would be noticed.
        selection->setShowHideSuspended(!row.stored);
        EXPECT_TRUE(selection->setProperty("showHideSuspended", row.value));
        Variant read;
        EXPECT_TRUE(selection->getProperty(read, "showHideSuspended"));
        EXPECT_EQ(read.asBool(), row.stored);
    }
}

TEST_F(SelectionTest, FacesAnswerThroughAnyInterfaceOfTheItem) {
    auto selection = mixedAC();
    selection->select(a.get());
    void* raw = nullptr;
    ASSERT_EQ(selection->queryInterface(ISelection::iid, &raw), kResultOk);
    // The cast must name the same interface that was asked for, since the void pointer carries no
    // type. The reference handed out by queryInterface is adopted.
    auto face = adoptRef(static_cast<ISelection*>(raw));
    // The item was selected as an object but is looked up through one of its interfaces, whose
    // pointer may have a different address, so the match has to be on the object behind it.
    EXPECT_TRUE(face->isSelectedItem(static_cast<IScriptable*>(a.get())));
    EXPECT_FALSE(face->isSelectedItem(c->asUnknown()));
    EXPECT_FALSE(face->isSelectedItem(nullptr));
    EXPECT_EQ(face->getChangeCount(), 1);
    EXPECT_EQ(face->newIteratorForClass("NoSuchEditClass"), nullptr);
    // Unlike the name above, this class exists; the null comes from the mixed selection having
    // only ItemA and ItemC to offer.
    EXPECT_EQ(face->newIteratorForClass("Object"), nullptr) << "no sub-selection takes plain objects";

    auto list = makeRef<SelectionList>();
    list->select(c.get());
    // The list is reached through the container interface instead, and raw can be reused because
    // its earlier reference now belongs to face.
    ASSERT_EQ(list->queryInterface(ISelectionContainer::iid, &raw), kResultOk);
    auto container = adoptRef(static_cast<ISelectionContainer*>(raw));
    EXPECT_TRUE(container->isSelectedItem(c->asUnknown()));
}

} // namespace
} // namespace tz
