/*
 * Runs attribute lists, their entries, queues, filters and the saving of containers through small
 * scenarios and compares what they hold with literal text, values and reference counts. A list
 * keeps named values in order; a queue is itself a value of a list and hands its entries out from
 * the front, and containers load their items by draining such a queue. Much of the checking is
 * about ownership: a new object starts with one reference, and the flags given with a value decide
 * whether the list borrows, shares, clones or takes over that reference. Several cases depend on
 * step order, because asking for an entry as an object changes how it is stored and growth moves
 * the storage.
 */
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/attributes/AttributeQueue.h"
#include "foundation/objects/collections/ObjectArray.h"
#include "foundation/objects/core/SimpleInterfaceObject.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/messages/Message.h"
#include "platform/base/ObjectRef.h"

#include "foundation/objects/attributes/tests/AttributesText.h"
#include "foundation/testing/ObjectTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

namespace tz {
namespace {

using test::countOf;

/** A persistent object with one integer key, to see nested saving and loading. */
class Counter : public Object {
    DECLARE_CLASS(Counter, Object)
public:
    Counter() = default;
    // A Counter made with new starts with one reference, which belongs to whoever made it. The
    // ownership checks below count from there.
    explicit Counter(std::int32_t value) : value(value) {}
    Counter(const Counter& other) : Object(other), value(other.value) {}
    Object* clone() const override { return new Counter(*this); }
    bool equals(const Object& other) const override {
        // The class check has to come first: it is what makes the cast valid, and for an object of
        // another class the && stops before the cast is used.
        return other.canCast(typeInfo) && static_cast<const Counter&>(other).value == value;
    }
    bool save(const Storage& storage) const override {
        // A negative value makes saving fail before anything is written. Counter(-1) uses this
        // further down to show that saveObject passes the failure on and leaves no entry behind.
        if (value < 0) return false;
        return Attributes::setInt64Value(storage.getAttributes(), "value", value);
    }
    bool load(const Storage& storage) override {
        // When the key is missing, getIntValue answers false and leaves value as it was, so a
        // failed load keeps the old number.
        return Attributes::getIntValue(storage.getAttributes(), value, "value");
    }
    bool toString(String& text) const override {
        // appendIntValue adds to what is already there, so the text is cleared first; a caller may
        // pass in a String that was used before.
        text.clear();
        text.appendIntValue(value);
        return true;
    }
    std::int32_t value = 0;
};

} // namespace

DEFINE_CLASS(Counter, Object, "Test::Counter");
CLASS_INITIALIZER(Counter) = ClassDescription::Initializer(Counter::typeInfo).registerClass();

namespace {

// Gives the list as one line, "name=value;" per entry in list order, so that a single comparison
// covers names, values, duplicates and order. An object value shows as [OBJECT] instead of its own
// text.
std::string names(const Attributes& list) { return test::entriesText(list); }

TEST(Attributes, DuplicateNamesFirstWins) {
    Attributes list;
    list.appendAttribute("a", Variant(1));
    list.appendAttribute("a", Variant(2));
    list.appendAttribute("A", Variant(3));
    // Setting changes the first entry of the name and appends nothing when there is one. From a=1,
    // a=2, A=3 it makes a=10, a=2, A=3: the second "a" stays hidden behind the first, and "A" is a
    // different name because case counts.
    list.setAttribute("a", Variant(10));
    EXPECT_EQ(names(list), "a=10;a=2;A=3;");
    Variant value;
    EXPECT_TRUE(list.getAttribute(value, "a"));
    EXPECT_EQ(value.asInt(), 10);
    // Removal takes away the first match and no more, so the hidden second entry comes to light
    // and the next read gives 2.
    EXPECT_TRUE(list.removeAttribute("a"));
    EXPECT_TRUE(list.getAttribute(value, "a"));
    EXPECT_EQ(value.asInt(), 2);
    EXPECT_FALSE(list.removeAttribute("missing"));
    EXPECT_TRUE(list.contains("A"));
    EXPECT_FALSE(list.contains("b"));
}

TEST(Attributes, LargeListsKeepTheFirstEntryRules) {
    // Large lists find names through an index; the rules must stay those of a scan.
    Attributes list;
    // Forty entries make the list large enough for the name index to be used. The duplicates of
    // "a" come after them, so the same steps as for the small list now run through the index.
    for (int i = 0; i < 40; ++i)
        list.appendAttribute(("filler" + std::to_string(i)).c_str(), Variant(i));
    list.appendAttribute("a", Variant(1));
    list.appendAttribute("a", Variant(2));
    list.setAttribute("a", Variant(10));
    Variant value;
    ASSERT_TRUE(list.getAttribute(value, "a"));
    EXPECT_EQ(value.asInt(), 10);
    // After this the index has to lead to the second "a". An index that just dropped the name
    // would report it missing although an entry with the value 2 is still in the list.
    EXPECT_TRUE(list.removeAttribute("a"));
    ASSERT_TRUE(list.getAttribute(value, "a"));
    EXPECT_EQ(value.asInt(), 2);
    EXPECT_TRUE(list.removeAttribute("a"));
    EXPECT_FALSE(list.contains("a"));
    list.setAttribute("a", Variant(3));
    // Both entries of "a" are gone by now, so the set appended a new one: 40 fillers and one "a"
    // make 41.
    EXPECT_EQ(list.countAttributes(), 41);
    ASSERT_TRUE(list.getAttribute(value, "filler39"));
    EXPECT_EQ(value.asInt(), 39);
    ObjectRef<Object> copy;
    // clone hands its caller one reference. adopt takes that one over without adding another, so
    // the copy ends together with this variable.
    copy.adopt(list.clone());
    EXPECT_TRUE(list.equals(*copy));
    EXPECT_TRUE(static_cast<Attributes*>(copy.get())->getAttribute(value, "a"));
    list.removeAll();
    EXPECT_FALSE(list.contains("filler0"));
}

TEST(Attributes, IndexFollowsAppendsAfterItIsMade) {
    // The index is made by the first search of a large list and then kept up to date by every append,
    // growing past its first size; a scan would give the same answers.
    Attributes list;
    const auto key = [](int i) { return "n" + std::to_string(i); };
    for (int i = 0; i < 20; ++i)
        list.appendAttribute(key(i).c_str(), Variant(i));
    // The search is here for its side effect: with 20 entries it makes the index. The appends that
    // follow must then enter themselves in it.
    EXPECT_TRUE(list.contains("n0"));
    for (int i = 20; i < 1000; ++i) {
        list.appendAttribute(key(i).c_str(), Variant(i));
        // At i = 60 this appends n30 = -60, and at i = 61 n30 = -61, because 61 / 2 is also 30.
        // The name then has three entries, 30, -60 and -61, and a lookup must still answer 30.
        list.appendAttribute(key(i / 2).c_str(), Variant(-i)); // a later entry of a name never wins
    }
    Variant value;
    for (int i = 0; i < 1000; ++i) {
        ASSERT_TRUE(list.getAttribute(value, key(i).c_str())) << i;
        EXPECT_EQ(value.asInt(), i);
    }
    EXPECT_FALSE(list.contains("n1000"));
    EXPECT_FALSE(list.contains(""));
    list.appendAttribute(nullptr, Variant(7)); // a null name is ""
    ASSERT_TRUE(list.getAttribute(value, ""));
    EXPECT_EQ(value.asInt(), 7);
    ASSERT_TRUE(list.removeAttribute("n30"));
    ASSERT_TRUE(list.getAttribute(value, "n30"));
    EXPECT_EQ(value.asInt(), -60); // the second entry of the name is the first now
}

/** An object that records how many entries its list has when it goes. */
class ListWatcher : public Object {
public:
    ListWatcher(const Attributes& list, std::int32_t& seen) : list(list), seen(seen) {}
    // The destructor reads the list and writes to seen through references, so both must still
    // exist when the watcher goes. Here removeAll ends it while both are in scope.
    ~ListWatcher() override { seen = list.countAttributes(); }

private:
    const Attributes& list;
    std::int32_t& seen;
};

TEST(Attributes, EntriesLetGoByRemoveAllSeeAnEmptyList) {
    Attributes list;
    // No list can have -1 entries, so a watcher that was not destroyed by removeAll would be
    // noticed as well as one that saw a wrong count.
    std::int32_t seen = -1;
    list.setAttribute("a", Variant(1));
    setObjectAttribute(list, "watcher", new ListWatcher(list, seen), IAttributes::kAdopt);
    list.setAttribute("b", Variant(2));
    // The watcher is the second of three entries. A list that dropped its entries one after
    // another while still counting them would show it a number above 0; the entries must be out of
    // the list before their values are released.
    list.removeAll();
    EXPECT_EQ(seen, 0);
    EXPECT_TRUE(list.isEmpty());
    list.setAttribute("c", Variant(3)); // the list is usable again
    EXPECT_EQ(names(list), "c=3;");
}

/** An object that, when it goes, appends entries to its list: enough to move the list's storage. */
class ListGrower : public Object {
public:
    explicit ListGrower(Attributes& list) : list(list) {}
    ~ListGrower() override {
        // Forty appends from inside a destructor outgrow the storage, so a reference to an entry
        // that the list still used after releasing the old value would point into memory it has
        // given up.
        for (int i = 0; i < 40; ++i)
            list.appendAttribute(("grown" + std::to_string(i)).c_str(), Variant(i));
    }

private:
    Attributes& list;
};

TEST(Attributes, ReplacedValuesGoAfterTheEntryHoldsTheNewOne) {
    Attributes list;
    setObjectAttribute(list, "grower", new ListGrower(list), IAttributes::kAdopt);
    list.setAttribute("after", Variant(2));
    ASSERT_TRUE(list.setAttribute("grower", Variant(String("new"))));
    // The old grower is released by the set above, after "new" is in its place. Its destructor
    // appends grown0 to grown39 behind "grower" and "after", which makes 2 + 40 = 42 entries, with
    // grown39 at index 41.
    ASSERT_EQ(list.countAttributes(), 42);
    EXPECT_STREQ(list.nameAt(0), "grower");
    EXPECT_EQ(list.valueAt(0).asString(), String("new"));
    EXPECT_EQ(list.valueAt(41).asInt(), 39);

    setObjectAttribute(list, "second", new ListGrower(list), IAttributes::kAdopt);
    ASSERT_TRUE(list.removeAttribute("second")); // the list is whole again before the value goes
    // The second grower was entry 43. Removing it brings the list back to 42, and then its
    // destructor appends forty more, which makes 82. The names grown0 to grown39 are now there
    // twice, since appending does not look for an existing name.
    EXPECT_EQ(list.countAttributes(), 82);
    EXPECT_FALSE(list.contains("second"));
}

TEST(Attributes, EntriesReadInPlaceAgreeWithTheirObjects) {
    // Entries keep their names in place up to a limit and in a block of their own past it; asking for an
    // entry as an object moves name and value into it.
    const std::string lengths[] = {"",
                                   "a",
                                   "abcdefghijklm",
                                   "abcdefghijklmn",
                                   "abcdefghijklmno",
                                   "abcdefghijklmnop",
                                   std::string(40, 'z')};
    Attributes list;
    std::int32_t expected = 0;
    for (const std::string& name : lengths)
        list.appendAttribute(name.c_str(), Variant(expected++));
    for (std::int32_t i = 0; i < list.countAttributes(); ++i) {
        SCOPED_TRACE(lengths[i]);
        EXPECT_EQ(list.nameAt(i), lengths[i]);
        EXPECT_EQ(list.valueAt(i).asInt(), i);
        EXPECT_EQ(list.indexOf(lengths[i].c_str()), i);
    }
    // Reading in place outside the list does not fail: the name comes back as an empty text and
    // the value as an empty Variant. Writing outside the list answers false.
    EXPECT_STREQ(list.nameAt(-1), "");
    EXPECT_TRUE(list.valueAt(list.countAttributes()).isEmpty());
    EXPECT_EQ(list.indexOf("missing"), -1);
    EXPECT_FALSE(list.setValueAt(list.countAttributes(), Variant(1)));

    // An entry asked for as an object stays that object; changes through it show in the list.
    ObjectRef<Attribute> held(list.entryAt(5));
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(list.find(lengths[5].c_str()), held.get());
    EXPECT_EQ(held->getName(), lengths[5].c_str());
    EXPECT_EQ(held->getValue().asInt(), 5);
    held->setValue(Variant(String("through the object")));
    EXPECT_EQ(list.valueAt(5).asString(), String("through the object"));
    EXPECT_EQ(list.nameAt(5), lengths[5]);
    // The write goes the other way this time: once an entry has become an object, setting its
    // value by index must reach that object, or the list and the holder would see different
    // values.
    ASSERT_TRUE(list.setValueAt(5, Variant(55)));
    EXPECT_EQ(held->getValue().asInt(), 55);

    for (int i = 0; i < 50; ++i) // the list's storage moves; the object does not
        list.appendAttribute(("more" + std::to_string(i)).c_str(), Variant(i));
    EXPECT_EQ(list.entryAt(5), held.get());
    EXPECT_EQ(list.indexOf(lengths[6].c_str()), 6); // found through the index of a large list
    // Seven names came first, so more49 sits at 7 + 49 = 56.
    EXPECT_EQ(list.indexOf("more49"), 56);

    ObjectRef<Object> copy;
    copy.adopt(list.clone()); // copies of object entries and of compact ones alike
    EXPECT_TRUE(list.equals(*copy));

    ASSERT_TRUE(list.removeAttribute(lengths[5].c_str()));
    EXPECT_EQ(held->getName(), lengths[5].c_str()); // the caller's reference keeps the entry whole
    EXPECT_EQ(held->getValue().asInt(), 55);
    // The entries behind a removed one move up by one place, so the name that was at index 6 is
    // now at index 5.
    EXPECT_EQ(list.nameAt(5), lengths[6]);
}

TEST(Attributes, ValuesReadFromTheListItselfAreStoredWhole) {
    // Values read in place lie in the list's own storage, which moves when the list grows.
    const auto make = [] {
        auto* list = new Attributes;
        for (int i = 0; i < 4; ++i)
            list->appendAttribute(("n" + std::to_string(i)).c_str(), Variant(String("text")).share());
        // The object becomes entry 4, behind the four strings n0 to n3. The case that copies an
        // object reads it from there.
        setObjectAttribute(*list, "object", new Counter(3), IAttributes::kAdopt);
        return adoptRef(list);
    };
    struct Case {
        const char* what;
        // Lambdas without a capture convert to plain function pointers, so the list under test has
        // to be passed as an argument.
        void (*store)(Attributes& list);
        const char* stored; // the text form of the entry "new", or null when there is none
    };
    // The first three cases append a twelfth entry to a full list while their argument still
    // refers to a value inside it. If the list moved its storage before taking the value, it would
    // read from the old place. The other two add no entry and check that a value may replace
    // itself and a list may be merged into itself.
    const Case cases[] = {
        {"set_under_a_new_name", [](Attributes& l) { l.setAttribute("new", l.valueAt(0)); }, "text"},
        {"append", [](Attributes& l) { l.appendAttribute("new", l.valueAt(0)); }, "text"},
        {"set_copy_of_an_object",
         [](Attributes& l) { l.setAttribute("new", l.valueAt(4), IAttributes::kCopy); }, "3"},
        {"own_value_again", [](Attributes& l) { l.setValueAt(0, l.valueAt(0), IAttributes::kShare); },
         nullptr},
        {"merge_into_itself", [](Attributes& l) { l.mergeFrom(l, nullptr); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ObjectRef<Attributes> list = make();
        // make gives 5 entries, and f5 to f10 bring the list to 11. The next append therefore has
        // to move the storage, which is the moment these cases are about.
        while (list->countAttributes() < 11) // as many entries as the storage holds
            list->appendAttribute(("f" + std::to_string(list->countAttributes())).c_str(), Variant(1));
        c.store(*list);
        EXPECT_EQ(list->valueAt(0).asString(), String("text"));
        String stored;
        // In the cases without a stored text there is no entry "new": getString must answer false,
        // and stored keeps the empty text it was made with.
        EXPECT_EQ(list->getString("new", stored), c.stored != nullptr);
        EXPECT_EQ(stored.toUTF8(), c.stored ? c.stored : "");
    }

    // Names read in place move too.
    const ObjectRef<Attributes> list = make();
    while (list->countAttributes() < 11)
        list->appendAttribute(("f" + std::to_string(list->countAttributes())).c_str(), Variant(1));
    // Both the name and the storage it lies in belong to the list that is growing, so the name
    // must be copied before the move. "n1" exists already, but an append does not search for it
    // and the new entry goes to index 11.
    ASSERT_TRUE(list->appendAttribute(list->nameAt(1), Variant(5)));
    EXPECT_STREQ(list->nameAt(11), "n1");
}

TEST(Attribute, NamesOfEveryLengthAreKeptThroughCopiesAndRenames) {
    // Short names are kept in the entry, longer ones in a block of their own; each length on both
    // sides of that limit must survive making, cloning, reading and renaming by load.
    const auto nameOf = [](std::size_t length) {
        std::string name;
        for (std::size_t i = 0; i < length; ++i)
            name += static_cast<char>('a' + i % 26);
        return name;
    };
    // The limit follows the entry's size (7 to 23 characters): every length around those, and around
    // the 127 characters a load reads on the stack.
    const std::size_t lengths[] = {0, 1, 6, 7, 8, 9, 14, 15, 16, 17, 22, 23, 24, 25, 40, 126, 127, 128, 300};
    for (const std::size_t length : lengths) {
        SCOPED_TRACE(length);
        std::string name = nameOf(length);
        Attributes list;
        list.setAttribute(name.c_str(), Variant(1));
        const std::string expected = name;
        std::fill(name.begin(), name.end(), 'x'); // the list keeps a copy, not the caller's text
        ASSERT_EQ(list.countAttributes(), 1);
        EXPECT_EQ(list.entryAt(0)->getName(), expected.c_str());
        EXPECT_TRUE(list.contains(expected.c_str()));

        ObjectRef<Object> copy;
        copy.adopt(list.clone());
        // This pointer carries no reference of its own and is good as long as copy holds the
        // entry. It is read again after the source list has been emptied.
        const Attribute* copied = static_cast<Attributes&>(*copy).entryAt(0);
        EXPECT_EQ(copied->getName(), expected.c_str());
        EXPECT_TRUE(list.equals(*copy));
        list.removeAll(); // the copy's name is its own
        EXPECT_EQ(copied->getName(), expected.c_str());

        MutableCString read;
        EXPECT_TRUE(static_cast<Attributes&>(*copy).getAttributeName(read, 0));
        EXPECT_EQ(read, expected.c_str());

        for (const std::size_t other : lengths) {
            // A fresh entry is made for each pair, so all 19 × 19 = 361 changes from one length to
            // another start from the expected name. They include long to short, where a separate
            // block is no longer needed, and short to long, where one has to be made.
            Attribute entry(expected.c_str(), Variant(2));
            Attributes record;
            record.setAttribute("id", Variant(String(nameOf(other).c_str())).share());
            record.setAttribute("value", Variant(3));
            // The record's "id" becomes the entry's name and its "value" the value, so loading
            // replaces both the name and the 2 given at construction.
            ASSERT_TRUE(entry.load(Storage(record)));
            EXPECT_EQ(entry.getName(), nameOf(other).c_str()) << "renamed to length " << other;
            EXPECT_EQ(entry.getValue().asInt(), 3);
        }
    }
}

TEST(Attributes, NameSlotsHoldShortNamesZeroPadded) {
    // Writers take a name slot as one block: past the name it must read as zeros, in copies too, and
    // names kept elsewhere have no slot.
    for (const std::size_t length : {0u, 1u, 7u, 8u, 13u, 14u, 15u, 16u, 40u}) {
        SCOPED_TRACE(length);
        const std::string name(length, 'n');
        Attributes list;
        list.setAttribute("first", Variant(1));
        list.setAttribute(name.c_str(), Variant(2));
        // Removing the entry in front moves the one under test from index 1 to index 0. The zeros
        // behind its name have to move with it.
        list.removeAttribute("first"); // the entry moves within the list
        ObjectRef<Object> copy;
        copy.adopt(list.clone());
        for (const Attributes* each :
             {static_cast<const Attributes*>(&list), static_cast<const Attributes*>(copy.get())}) {
            const char* slot = each->nameSlotAt(0);
            // A name of up to 14 characters lies in the slot; from 15 on it is kept elsewhere.
            // There is then no slot to hand out, but nameAt still finds the name.
            if (length > 14) {
                EXPECT_EQ(slot, nullptr);
                EXPECT_EQ(std::string(each->nameAt(0)), name);
                continue;
            }
            ASSERT_NE(slot, nullptr);
            EXPECT_EQ(std::string(slot, length), name);
            // The count of zeros from the end of the name to the end of the slot must equal the
            // number of bytes there, so one leftover byte of an earlier name would make it fail.
            // For length 1 that is kNameSlot - 1 zeros.
            EXPECT_EQ(std::count(slot + length, slot + Attributes::kNameSlot, '\0'),
                      static_cast<std::ptrdiff_t>(Attributes::kNameSlot - length));
        }
        // This has to come after the slot checks: asking for the entry as an object moves its name
        // out of the slot for good.
        ASSERT_NE(list.entryAt(0), nullptr); // now an object of its own, which keeps the name
        EXPECT_EQ(list.nameSlotAt(0), nullptr);
        EXPECT_EQ(std::string(list.nameAt(0)), name);
        EXPECT_EQ(list.nameSlotAt(1), nullptr);
        EXPECT_EQ(list.nameSlotAt(-1), nullptr);
    }
}

TEST(Attributes, BadIndexes) {
    Attributes list;
    list.setAttribute("x", Variant(1));
    // With one entry in the list, -1 and 1 are the nearest indexes on either side that are not
    // valid. The two getters treat their output differently on failure: the name is emptied, while
    // the value keeps its 7.
    for (std::int32_t index : {-1, 1}) {
        MutableCString name("old");
        EXPECT_FALSE(list.getAttributeName(name, index));
        EXPECT_EQ(name, "");
        Variant value(7);
        EXPECT_FALSE(list.getAttributeValue(value, index));
        EXPECT_EQ(value.asInt(), 7);
    }
}

TEST(Attributes, ReservedRoomTakesTheEntriesWithoutMovingThem) {
    Attributes list;
    list.setAttribute("kept", Variant(String("first")));
    ASSERT_TRUE(list.reserve(9));
    ASSERT_TRUE(list.reserve(0)) << "less than the list holds changes nothing";
    // The address of the first value shows whether the storage moved. One entry is there and eight
    // follow, which fills the reserved nine exactly; a tenth would be outside what reserve
    // promised.
    const Variant* first = &list.valueAt(0);
    for (std::int64_t i = 1; i < 9; ++i)
        list.setAttribute(("entry" + std::to_string(i)).c_str(), Variant(i));
    EXPECT_EQ(&list.valueAt(0), first) << "the room was there for all nine";
    ASSERT_EQ(list.countAttributes(), 9);
    String text;
    EXPECT_EQ(Attributes::readString(list, text, "kept"), String("first"));
    EXPECT_EQ(Attributes::getNumberAsInt64(list, "entry8"), 8);
}

struct OwnershipCase {
    // One row for each way of handing an object to a list: the flags, whether the Variant itself
    // owns a reference, and what the list is expected to do with it.
    const char* name;
    std::int32_t flags;
    bool givenOwned;
    std::int32_t countWhileStored; // of the original object
    bool storesClone;
};

TEST(Attributes, ObjectOwnershipFlags) {
    const OwnershipCase cases[] = {
        {"none, borrowed", 0, false, 1, false},          {"none, owned", 0, true, 2, false},
        {"share", IAttributes::kShare, false, 2, false}, {"copy", IAttributes::kCopy, false, 1, true},
        {"adopt", IAttributes::kAdopt, false, 2, false}, // the handed-over reference
    };
    for (const OwnershipCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto* object = new Counter(5);
        // Adopting gives a reference away. The extra one taken here goes to the list, and the
        // first one stays with this function for the release at the end.
        if (c.flags == IAttributes::kAdopt) object->retain(); // the reference handed over
        {
            Attributes list;
            Variant value;
            // setObjectShared makes the Variant own a reference, while setObject just borrows the
            // pointer. With flags 0 the list follows the Variant: an owned object is held, which
            // makes 2, and a borrowed one is not, which leaves 1.
            if (c.givenOwned)
                value.setObjectShared(object);
            else
                value.setObject(object);
            list.setAttribute("o", value, c.flags);
            // The Variant's own reference has to go before counting, or the case "none, owned"
            // would show 3 instead of 2.
            value.clear();
            EXPECT_EQ(countOf(object), c.countWhileStored);
            Object* stored = Object::castFrom(getObjectAttribute(list, "o"));
            EXPECT_EQ(stored != object, c.storesClone);
            ASSERT_NE(stored, nullptr);
            EXPECT_TRUE(stored->equals(*object));
        }
        // The list has gone out of scope by now, so this is the last reference and release must
        // come to 0. A higher number would mean that the list kept one, and in the borrowed case
        // the list had to end before the object did.
        EXPECT_EQ(object->release(), 0); // the list gave back whatever it held
    }
}

TEST(Attributes, StringsAreAlwaysHeld) {
    Attributes list;
    {
        String text("transient");
        // The text ends with this block, but the list is read after it. The list must therefore
        // take its own hold on the string, although no flag asks for it.
        list.setAttribute("s", Variant(text)); // borrowed in the Variant
    }
    Variant value;
    list.getAttribute(value, "s");
    EXPECT_EQ(value.asString(), "transient");
    EXPECT_TRUE(value.isOwned());
}

TEST(Attributes, TypedGetters) {
    Attributes list;
    Attributes::setFloatValue(list, "f", 0.9);
    Attributes::setInt64Value(list, "big", (std::int64_t{1} << 32) + 5);
    Attributes::setString(list, "s", String("text"));
    Attributes::setBoolValue(list, "b", true);

    bool flag = true;
    EXPECT_TRUE(Attributes::getBoolValue(list, flag, "f"));
    // The second 0 check in this group makes the same point as this one: the return value tells
    // whether the name was found, not whether the value suited the type. The string "text" read as
    // an integer answers true with 0; a missing name answers false and leaves the 42 alone.
    EXPECT_FALSE(flag); // 0.9 truncates to 0
    std::int32_t small = 0;
    EXPECT_TRUE(Attributes::getIntValue(list, small, "big"));
    EXPECT_EQ(small, 5); // the low 32 bits
    EXPECT_TRUE(Attributes::getIntValue(list, small, "s"));
    EXPECT_EQ(small, 0);
    small = 42;
    EXPECT_FALSE(Attributes::getIntValue(list, small, "missing"));
    EXPECT_EQ(small, 42);
    EXPECT_EQ(Attributes::getNumberAsInt64(list, "big"), (std::int64_t{1} << 32) + 5);
    EXPECT_EQ(Attributes::getNumberAsInt64(list, "s"), 0);
    String text;
    EXPECT_EQ(Attributes::readString(list, text, "f"), "0.9");
    // A missing name reads as the empty text here, whereas getStringAttribute below answers false
    // and leaves "kept" in the variable.
    EXPECT_EQ(Attributes::readString(list, text, "missing"), "");
    MutableCString ctext;
    Attributes::getCString(list, ctext, "s");
    EXPECT_EQ(ctext, "text");
    String kept("kept");
    EXPECT_FALSE(getStringAttribute(list, kept, "missing"));
    EXPECT_EQ(kept, "kept");
}

TEST(Attributes, AStoredTextIsAStringOrANumberByItsText) {
    // A text of digits comes back from an XML document as a number, printed as it was written.
    auto nested = makeRef<Attributes>();
    Variant object;
    // setObject borrows, so nested has to outlive the table and the lists made from it; the
    // reference held by the variable above sees to that.
    object.setObject(nested.get());
    const struct {
        const char* what;
        Variant value;    // empty: nothing stored
        const char* text; // null: no text
    } cases[] = {
        {"a string", Variant("808"), "808"}, {"an integer", Variant(808), "808"},
        {"a decimal", Variant(1.5), "1.5"},  {"a negative", Variant(-12), "-12"},
        {"an object", object, nullptr},      {"missing", Variant(), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Attributes list;
        if (!c.value.isEmpty()) list.setAttribute("name", c.value);
        String text("kept");
        // An object gives no text through this function even though it is present, and the output
        // keeps "kept" just as for a missing name. Attributes::getString differs: it asks an
        // object for its own text form.
        EXPECT_EQ(getStringAttribute(list, text, "name"), c.text != nullptr);
        EXPECT_EQ(text.toUTF8(), c.text ? c.text : "kept");
    }
}

TEST(Attributes, EqualityAndClones) {
    Attributes a, b;
    a.setAttribute("x", Variant(1));
    a.setAttribute("y", Variant("two"));
    b.setAttribute("y", Variant("two"));
    b.setAttribute("x", Variant(1));
    EXPECT_FALSE(a.equals(b)); // order matters
    ObjectRef<Object> copy;
    copy.adopt(a.clone());
    EXPECT_TRUE(a.equals(*copy));

    auto* counter = new Counter(3);
    // The name is first given an empty value and then the object, so the second call replaces a
    // value instead of adding an entry.
    a.setAttribute("o", Variant(), 0);
    Variant holder;
    holder.setObject(counter);
    a.setAttribute("o", holder, IAttributes::kAdopt);
    copy.adopt(a.clone());
    // Counter::equals would call a Counter(3) and its clone equal, so the list compares object
    // values by identity. A list with an owned object is therefore unequal to its own clone.
    EXPECT_FALSE(a.equals(*copy)); // the clone holds a clone of the owned object
    EXPECT_NE(Object::castFrom(getObjectAttribute(*static_cast<Attributes*>(copy.get()), "o")), counter);
}

/** An attribute list of another implementation: forwards to an Attributes but is not one. */
class ForeignList : public SimpleInterfaceObject<IAttributes> {
public:
    // The entries live in here, and the face passes its calls on. Code that receives a ForeignList
    // cannot take it for an Attributes and has to go through the interface.
    Attributes inner;
    tresult createInstance(const UID& c, const UID& i, void** out) override {
        return inner.createInstance(c, i, out);
    }
    bool isEmpty() const override { return inner.isEmpty(); }
    std::int32_t countAttributes() const override { return inner.countAttributes(); }
    bool getAttributeName(MutableCString& n, std::int32_t i) const override {
        return inner.getAttributeName(n, i);
    }
    bool getAttributeValue(Variant& v, std::int32_t i) const override {
        return inner.getAttributeValue(v, i);
    }
    bool setAttribute(const char* n, const Variant& v, std::int32_t f) override {
        return inner.setAttribute(n, v, f);
    }
    bool appendAttribute(const char* n, const Variant& v, std::int32_t f) override {
        return inner.appendAttribute(n, v, f);
    }
    bool getAttribute(Variant& v, const char* n) const override { return inner.getAttribute(v, n); }
    bool queueAttribute(const char* n, const Variant& v, std::int32_t f) override {
        return inner.queueAttribute(n, v, f);
    }
    bool unqueueAttribute(const char* n, Variant& v) override { return inner.unqueueAttribute(n, v); }
    bool contains(const char* n) const override { return inner.contains(n); }
    bool removeAttribute(const char* n) override { return inner.removeAttribute(n); }
    void removeAll() override { inner.removeAll(); }
    void copyFrom(IAttributes& s) override { inner.copyFrom(s); }
    void mergeFrom(IAttributes& s, IAttributeFilter* f) override { inner.mergeFrom(s, f); }
};

TEST(Attributes, CopyFromForeignListCopiesNestedListsDeeply) {
    auto* foreign = new ForeignList;
    auto* nested = new Attributes;
    nested->setAttribute("deep", Variant(1));
    Variant holder;
    holder.setObject(nested);
    // The reference made by new passes to the foreign list, so nested stays usable through its
    // plain pointer until foreign is released at the end.
    foreign->setAttribute("nested", holder, IAttributes::kAdopt);
    foreign->setAttribute("n", Variant(2), 0);

    Attributes copy;
    copy.copyFrom(*foreign);
    Attributes* copied = Attributes::cast(getObjectAttribute(copy, "nested"));
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, nested);
    // The source is changed after the copy was made. Had the copy shared the nested list, it would
    // now read 99 instead of 1.
    nested->setAttribute("deep", Variant(99));
    Variant deep;
    copied->getAttribute(deep, "deep");
    EXPECT_EQ(deep.asInt(), 1);
    EXPECT_EQ(names(copy), "nested=[OBJECT];n=2;");
    foreign->release();
}

/** Holds a reference to an attribute list, as any value object of a list may. */
class ListHolder : public Object {
public:
    // Takes over the reference that comes with the pointer and adds none. A holder given a freshly
    // made list is then its one owner, as the second half of the next case needs.
    explicit ListHolder(IAttributes* list) : list(adoptRef(list)) {}

private:
    ObjectRef<IAttributes> list;
};

TEST(Attributes, CopyingFromAListItHoldsKeepsTheSourceAlive) {
    // Copying empties the destination first; when the destination held the source's only reference, that
    // must not end the source before it was read.
    {
        Attributes outer;
        auto* inner = new Attributes;
        inner->setAttribute("x", Variant(1));
        inner->setAttribute("y", Variant("two"));
        setObjectAttribute(outer, "inner", inner, IAttributes::kAdopt);
        // outer loads itself from a list it owns. Emptying outer drops the entry "inner" and with
        // it the only reference to the source, so the load must hold the source until it has been
        // read. Afterwards just the two inner entries are left.
        EXPECT_TRUE(outer.loadObject("inner", outer));
        EXPECT_EQ(names(outer), "x=1;y=two;");
    }
    {
        Attributes outer;
        auto* foreign = new ForeignList;
        foreign->inner.setAttribute("z", Variant(3));
        setObjectAttribute(outer, "holder", new ListHolder(foreign), IAttributes::kAdopt);
        // The same danger one step removed: outer owns the holder and the holder owns the source.
        // Looking through outer's values for the source would not find it, so the copy has to keep
        // its own reference.
        outer.copyFrom(*foreign);
        EXPECT_EQ(names(outer), "z=3;");
    }
}

TEST(Attributes, MergeWithFilter) {
    Attributes target, source;
    target.setAttribute("x", Variant(1));
    source.setAttribute("x", Variant(2));
    source.setAttribute("y", Variant(3));
    source.setAttribute("z", Variant(4));
    const char* const accepted[] = {"x", "y"};
    AttributeFilter only(accepted, 2, false);
    // The filter lets x and y through. x is there already and changes from 1 to 2, y is appended
    // with 3, and z is left out.
    target.mergeFrom(source, &only);
    EXPECT_EQ(names(target), "x=2;y=3;");
    AttributeFilter except(accepted, 2, true);
    // With the same names and the last argument true the filter is turned round: x and y are held
    // back and z passes.
    target.mergeFrom(source, &except);
    EXPECT_EQ(names(target), "x=2;y=3;z=4;");
    target.mergeFrom(target, nullptr); // merging into itself changes nothing
    EXPECT_EQ(names(target), "x=2;y=3;z=4;");

    // A list of another implementation is read through the face; the rules are the same.
    const ObjectRef<ForeignList> foreign = test::make(new ForeignList);
    foreign->inner.setAttribute("y", Variant(5));
    foreign->inner.setAttribute("w", Variant(6));
    target.mergeFrom(*foreign, &only);
    EXPECT_EQ(names(target), "x=2;y=5;z=4;");
    // Without a filter everything is merged. y is set to 5 once more, and w, which the filter kept
    // out before, is appended.
    target.mergeFrom(*foreign, nullptr);
    EXPECT_EQ(names(target), "x=2;y=5;z=4;w=6;");
}

TEST(AttributeFilter, AcceptsByNames) {
    const char* const list[] = {"x", "y"};
    AttributeFilter include(list, 2, false);
    AttributeFilter exclude(list, 2, true);
    EXPECT_TRUE(include.accepts("x"));
    EXPECT_FALSE(include.accepts("z"));
    EXPECT_FALSE(exclude.accepts("x"));
    EXPECT_TRUE(exclude.accepts("z"));
    // A filter without names accepts nothing in its plain form and lets names through in its
    // excluding form, down to a null name, because there is nothing to match.
    EXPECT_FALSE(AttributeFilter().accepts("x"));
    EXPECT_TRUE(AttributeFilter(nullptr, 0, true).accepts(nullptr));
}

TEST(Attributes, MakeValidNameKeepsLength) {
    Attributes list;
    // The text has seven bytes. The space, the two bytes of the accented letter and the hyphen
    // become underscores one for one, so seven bytes come out; replacing by character would give
    // six.
    MutableCString name("a b\xC3\xA9-9");
    list.makeValidName(name);
    EXPECT_EQ(name, "a_b___9");
    PersistentAttributes persistent;
    MutableCString kept("a b");
    // The persistent list overrides the rule and lets a name with a space stand as it is.
    persistent.makeValidName(kept);
    EXPECT_EQ(kept, "a b");
}

TEST(Attributes, CreateInstanceByClassID) {
    Attributes list;
    struct Case {
        UID classID;
        const ClassDescription* record;
    } cases[] = {{Attributes::kClassID, &Attributes::typeInfo},
                 {AttributeQueue::kClassID, &AttributeQueue::typeInfo},
                 {PersistentAttributes::kClassID, &PersistentAttributes::typeInfo}};
    for (const Case& c : cases) {
        void* out = nullptr;
        ASSERT_EQ(list.createInstance(c.classID, IUnknown::iid, &out), kResultOk);
        // castFrom adds no reference, so the pointer in out and this one stand for the same single
        // reference, which is released below.
        Object* made = Object::castFrom(static_cast<IUnknown*>(out));
        EXPECT_TRUE(made->isClass(*c.record));
        EXPECT_EQ(made->release(), 0); // out held the only reference
    }
    // out starts with a valid pointer so that the failed call can be seen to set it to null; a
    // caller must not find an old pointer there.
    void* out = &list;
    EXPECT_EQ(list.createInstance(kNullUID, IUnknown::iid, &out), kNoInterface);
    EXPECT_EQ(out, nullptr);
    IObjectFactory* factory = queryInterface<IObjectFactory>(list.asUnknown());
    ASSERT_NE(factory, nullptr);
    // queryInterface returned the face with a reference for the caller, and it has to be given
    // back.
    factory->release();
}

TEST(Attributes, NestedObjects) {
    Attributes list;
    Counter counter(7);
    // Without the third argument the object is not stored itself: it saves into a nested attribute
    // list, and loadObject reads that list back. With 1, further down, a clone of the object is
    // stored under the name instead.
    EXPECT_TRUE(list.saveObject("c", counter));
    EXPECT_TRUE(Attributes::cast(getObjectAttribute(list, "c")) != nullptr);
    Counter loaded;
    EXPECT_TRUE(list.loadObject("c", loaded));
    EXPECT_EQ(loaded.value, 7);

    EXPECT_TRUE(list.saveObject("clone", counter, 1));
    EXPECT_TRUE(unknown_cast<Counter>(getObjectAttribute(list, "clone")) != nullptr);
    Counter fromClone;
    EXPECT_TRUE(list.loadObject("clone", fromClone)); // same class: copied through a temporary list
    EXPECT_EQ(fromClone.value, 7);

    Counter refusing(-1);
    // The object refuses to save, and the list must not keep the half-made nested record under
    // "bad".
    EXPECT_FALSE(list.saveObject("bad", refusing));
    EXPECT_FALSE(list.contains("bad"));
    list.setAttribute("number", Variant(3));
    EXPECT_FALSE(list.loadObject("number", loaded));
    Attributes unrelated;
    EXPECT_FALSE(Attributes().loadObject("missing", unrelated));

    String text;
    // getString asks the stored Counter for its toString and gets "7"; a plain number is written
    // out in the same way.
    EXPECT_TRUE(list.getString("clone", text));
    EXPECT_EQ(text, "7");
    EXPECT_TRUE(list.getString("number", text));
    EXPECT_EQ(text, "3");
    EXPECT_FALSE(list.getString("missing", text));
}

TEST(Attributes, SaveAndLoadThroughStorage) {
    Attributes source;
    source.setAttribute("a", Variant(1));
    Attributes target;
    target.setAttribute("old", Variant(0));
    Attributes carrier;
    EXPECT_TRUE(source.save(Storage(carrier)));
    // Loading replaces what the target held: "old" is gone afterwards, where a merge would have
    // kept it.
    EXPECT_TRUE(target.load(Storage(carrier)));
    EXPECT_EQ(names(target), "a=1;");
}

TEST(Attributes, ScriptSide) {
    ObjectRef<Attributes> list;
    list = makeRef<Attributes>();
    EXPECT_TRUE(list->setProperty("x", Variant(5)));
    Variant value;
    EXPECT_TRUE(list->getProperty(value, "x"));
    EXPECT_EQ(value.asInt(), 5);

    Message count("countAttributes");
    EXPECT_TRUE(list->invokeMethod(value, count));
    EXPECT_EQ(value.asInt(), 1);
    // A script may pass an index as a floating-point number; 0.7 is cut to 0 and names the first
    // entry.
    Message name("getAttributeName", Variant(0.7));
    EXPECT_TRUE(list->invokeMethod(value, name));
    EXPECT_EQ(value.asString(), "x");
    Message contains("contains", Variant("x"));
    EXPECT_TRUE(list->invokeMethod(value, contains));
    EXPECT_TRUE(value.asBool());

    Counter* counter = new Counter(1);
    Variant object;
    object.setObject(counter);
    Message queue("queueAttribute", Variant("q"), object);
    EXPECT_TRUE(list->invokeMethod(value, queue));
    // The argument Variant borrows the counter, so it is cleared before the maker's reference is
    // released. From then on the queue alone keeps the object alive.
    object.clear();
    counter->release(); // the queue shares it
    Message iterate("newQueueIterator", Variant("q"));
    EXPECT_TRUE(list->invokeMethod(value, iterate));
    ASSERT_TRUE(value.isObject());
    auto* iterator = unknown_cast<Iterator>(value.asObject());
    ASSERT_NE(iterator, nullptr);
    // value owns the iterator, the iterator the list, the list the queue and the queue the
    // counter. The pointer from next is good while that chain holds, so value must not be
    // overwritten before the last check.
    list.reset(); // the iterator keeps the list alive
    Object* item = iterator->next();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(static_cast<Counter*>(item)->value, 1);
}

// ---- queues ------------------------------------------------------------------------------------------

std::string takeAll(Attributes& list, const char* name) {
    std::string result;
    Variant value;
    // Takes from the front until the queue has nothing left, so the result shows the order of
    // delivery and the queue is empty afterwards. An object without a text of its own appears as
    // [OBJECT].
    while (list.unqueueAttribute(name, value)) {
        String text;
        value.toString(text);
        result += text.toUTF8() + ",";
        // The taken value owns its reference; clearing it here lets an object go before the next
        // one is taken.
        value.clear();
    }
    return result;
}

TEST(AttributeQueue, FirstInFirstOut) {
    Attributes list;
    for (int i = 1; i <= 3; ++i)
        list.queueAttribute("q", Variant(i));
    Variant value;
    ASSERT_TRUE(list.unqueueAttribute("q", value));
    EXPECT_EQ(value.asInt(), 1);
    // One value is taken and one added in between: 1, 2, 3 becomes 2, 3 and then 2, 3, 4. New
    // values join behind the waiting ones even after the front has moved.
    list.queueAttribute("q", Variant(4));
    EXPECT_EQ(takeAll(list, "q"), "2,3,4,");
    EXPECT_FALSE(list.unqueueAttribute("q", value));
    EXPECT_TRUE(list.contains("q")); // the emptied queue stays
    list.queueAttribute("q", Variant(5));
    EXPECT_EQ(takeAll(list, "q"), "5,");
}

TEST(AttributeQueue, ReplacesANonQueueValue) {
    Attributes list;
    list.setAttribute("q", Variant(9));
    // The name holds the number 9, which is not a queue. Queueing puts a new queue in its place,
    // and the 9 does not become its first entry.
    list.queueAttribute("q", Variant("first"));
    EXPECT_NE(list.getQueue("q"), nullptr);
    EXPECT_EQ(takeAll(list, "q"), "first,");
    Variant value;
    EXPECT_FALSE(list.unqueueAttribute("missing", value));
}

TEST(AttributeQueue, TakenObjectsCarryAReference) {
    Attributes list;
    auto* shared = new Counter(1);
    auto* borrowed = new Counter(2);
    queueObjectAttribute(list, "q", shared, IAttributes::kShare);
    queueObjectAttribute(list, "q", borrowed, 0);
    EXPECT_EQ(countOf(shared), 2);
    EXPECT_EQ(countOf(borrowed), 1);
    ObjectRef<Object> first = Attributes::unqueueObject(list, "q", Counter::typeInfo);
    ObjectRef<Counter> second = Attributes::unqueueObject<Counter>(list, "q");
    EXPECT_EQ(first.get(), shared);
    EXPECT_EQ(second.get(), borrowed);
    // Both come with a reference for the caller, whether the queue held one or not.
    EXPECT_EQ(countOf(shared), 2);
    EXPECT_EQ(countOf(borrowed), 2);
    first.reset();
    second.reset();
    EXPECT_EQ(shared->release(), 0);
    EXPECT_EQ(borrowed->release(), 0);
}

// The value taken owns its reference; an entry that someone still holds keeps its own.
TEST(AttributeQueue, TakenObjectsComeOwnedAndTheEntryKeepsItsReference) {
    ObjectRef<AttributeQueue> queue = makeRef<AttributeQueue>();
    auto* counter = new Counter(1);
    Variant holder;
    holder.setObject(counter);
    ASSERT_TRUE(queue->addValue(holder, IAttributes::kAdopt));
    // This reference keeps the entry alive after the queue has let it go, so takeValue may not
    // simply move the reference out of it: the entry and the taken value must own one each, which
    // makes 2.
    const ObjectRef<Object> entry = retainRef(queue->at(0));
    Variant value;
    ASSERT_TRUE(queue->takeValue(value));
    EXPECT_TRUE(value.isOwned());
    EXPECT_TRUE(static_cast<const Attribute&>(*entry).getValue().isOwned());
    EXPECT_EQ(countOf(counter), 2);
    value.clear();
    EXPECT_EQ(countOf(counter), 1);
}

TEST(AttributeQueue, UnqueueObjectStopsAtNonObjects) {
    Attributes list;
    list.queueAttribute("q", Variant("a"));
    list.queueAttribute("q", Variant("b"));
    auto* counter = new Counter(1);
    queueObjectAttribute(list, "q", counter, IAttributes::kAdopt);
    // The first value taken is the string "a". It is not an object, so the search ends there with
    // null, and "b" and the counter stay queued.
    EXPECT_EQ(Attributes::unqueueObject(list, "q", Attribute::typeInfo), nullptr);
    EXPECT_EQ(takeAll(list, "q"), "b,[OBJECT],"); // only the first string was dropped
}

TEST(AttributeQueue, UnqueueObjectSkipsOtherClasses) {
    Attributes list;
    queueObjectAttribute(list, "q", new Attributes, IAttributes::kAdopt);
    queueObjectAttribute(list, "q", new Counter(4), IAttributes::kAdopt);
    // An object of another class does not end the search as a string does: the attribute list in
    // front is passed over and the Counter behind it is returned.
    const ObjectRef<Counter> found = Attributes::unqueueObject<Counter>(list, "q");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->value, 4);
}

TEST(AttributeQueue, CopiesDeliverFromTheirOwnStart) {
    Attributes list;
    for (int i = 1; i <= 3; ++i)
        list.queueAttribute("q", Variant(i));
    Variant value;
    list.unqueueAttribute("q", value);
    ObjectRef<Attributes> copy;
    // The clone is made after 1 was taken and must start at 2. Draining it first and the original
    // afterwards shows that the two do not share a position.
    copy.adopt(static_cast<Attributes*>(list.clone()));
    EXPECT_EQ(takeAll(*copy, "q"), "2,3,");
    EXPECT_EQ(takeAll(list, "q"), "2,3,");
}

TEST(AttributeQueue, QueueIterators) {
    Attributes list;
    queueObjectAttribute(list, "q", new Counter(1), IAttributes::kAdopt);
    list.queueAttribute("q", Variant("text"));
    queueObjectAttribute(list, "q", new Counter(2), IAttributes::kAdopt);

    ObjectRef<Iterator> values;
    values.adopt(Attributes::newQueueIterator(list, "q", Counter::typeInfo));
    ASSERT_TRUE(values);
    std::string seen;
    while (!values->done()) {
        Object* o = values->next();
        // Asked for a class of values, the iterator answers null for an entry whose value does not
        // fit, here the text. Null is therefore not the end, and the loop has to ask done.
        seen += o ? std::to_string(static_cast<Counter*>(o)->value) : std::string("-");
    }
    EXPECT_EQ(seen, "1-2");

    ObjectRef<Iterator> entries;
    // Asked for Attribute, the iterator gives the entries themselves instead of the objects they
    // hold.
    entries.adopt(Attributes::newQueueIterator(list, "q", Attribute::typeInfo));
    ASSERT_TRUE(entries);
    EXPECT_TRUE(entries->next()->canCast<Attribute>());
    list.setAttribute("n", Variant(1));
    EXPECT_EQ(Attributes::newQueueIterator(list, "n", Object::typeInfo), nullptr);
}

/** The integer values of a queue's entries, in container order (through at) and in iteration order. */
std::vector<int> valuesAt(const AttributeQueue& queue) {
    std::vector<int> values;
    for (std::int32_t i = 0; i < queue.count(); ++i)
        values.push_back(static_cast<Attribute*>(queue.at(i))->getValue().asInt());
    return values;
}
std::vector<int> valuesIterated(const AttributeQueue& queue) {
    std::vector<int> values;
    for (Object* entry : queue)
        values.push_back(static_cast<Attribute*>(entry)->getValue().asInt());
    return values;
}

// Adding and taking in bursts of different sizes, through emptying and refilling: the queue answers as a
// container exactly the values not taken yet, and takes them in order.
TEST(AttributeQueue, ContainerShowsOnlyTheValuesNotTakenYet) {
    // The values left after the steps are 3, 0, 0, 29, 10, 17, 0, 10, 8 and 0. The third step
    // takes from an empty queue, and the last asks for 20 with 8 left, so 12 of its takes must
    // answer false.
    const struct {
        int add;
        int take;
    } steps[] = {{5, 2}, {0, 3}, {0, 1}, {30, 1}, {1, 20}, {7, 0}, {0, 17}, {100, 90}, {3, 5}, {0, 20}};
    ObjectRef<AttributeQueue> queue;
    queue = makeRef<AttributeQueue>();
    std::deque<int> model;
    int next = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::Message() << "add " << step.add << ", take " << step.take);
        for (int i = 0; i < step.add; ++i) {
            ASSERT_TRUE(queue->addValue(Variant(next)));
            model.push_back(next++);
        }
        for (int i = 0; i < step.take; ++i) {
            Variant value;
            ASSERT_EQ(queue->takeValue(value), !model.empty());
            // The model is empty exactly when the take had to fail. Going on would read the front
            // of an empty deque, which is undefined.
            if (model.empty()) continue;
            EXPECT_EQ(value.asInt(), model.front());
            model.pop_front();
        }
        const std::vector<int> expected(model.begin(), model.end());
        EXPECT_EQ(queue->count(), static_cast<std::int32_t>(model.size()));
        EXPECT_EQ(queue->isEmpty(), model.empty());
        EXPECT_EQ(valuesAt(*queue), expected);
        EXPECT_EQ(valuesIterated(*queue), expected);
        EXPECT_EQ(queue->at(queue->count()), nullptr);
        if (!model.empty()) {
            Object* last = queue->at(queue->count() - 1);
            // Positions count from the first value not yet taken. An index that counted the taken
            // ones too would be too high here after the first step.
            EXPECT_EQ(queue->index(last), queue->count() - 1);
        }
    }
}

TEST(AttributeQueue, ArrayOperationsAfterTaking) {
    ObjectRef<AttributeQueue> queue;
    queue = makeRef<AttributeQueue>();
    for (int i = 1; i <= 6; ++i)
        queue->addValue(Variant(i));
    Variant value;
    for (int i = 0; i < 3; ++i)
        queue->takeValue(value); // 4, 5, 6 are left

    // Of 4, 5, 6 this is the middle one, so it has index 1 although five values were added up to
    // it.
    Object* five = queue->at(1);
    EXPECT_EQ(queue->index(five), 1);
    ASSERT_TRUE(queue->remove(five));
    ObjectRef<Object> removed;
    removed.adopt(five); // the reference comes back to us
    EXPECT_FALSE(queue->remove(five));
    // The queue now holds 4 and 6. Inserting at 0 must put 3 before the 4, not before the places
    // of the values already taken.
    EXPECT_TRUE(queue->insertAt(0, new Attribute(nullptr, Variant(3))));
    ObjectRef<Attribute> refused;
    // A refused entry stays with the caller, so it is held by a reference that releases it. With
    // three entries, index 4 lies beyond the end.
    refused = makeRef<Attribute>(nullptr, Variant(9));
    EXPECT_FALSE(queue->insertAt(4, refused));
    EXPECT_FALSE(queue->insertAt(-1, refused));
    // A negative result places the existing entry before the added one. For 5 among 3, 4, 6 the
    // differences are -2, -1 and 1, so it goes between 4 and 6.
    const auto byValue = [](const Object& existing, const Object& added) {
        return static_cast<const Attribute&>(existing).getValue().asInt() -
               static_cast<const Attribute&>(added).getValue().asInt();
    };
    EXPECT_TRUE(queue->addSortedBy(new Attribute(nullptr, Variant(5)), byValue));
    EXPECT_EQ(valuesAt(*queue), (std::vector<int>{3, 4, 5, 6}));

    Attributes saved;
    ASSERT_TRUE(queue->save(Storage(saved)));
    std::int32_t count = 0;
    EXPECT_TRUE(Attributes::getIntValue(saved, count, "count"));
    EXPECT_EQ(count, 4);
    ObjectRef<AttributeQueue> copy;
    copy.adopt(static_cast<AttributeQueue*>(queue->clone()));
    EXPECT_EQ(valuesAt(*copy), (std::vector<int>{3, 4, 5, 6}));

    ASSERT_TRUE(queue->takeValue(value));
    EXPECT_EQ(value.asInt(), 3);
    queue->sort(); // by Object::compare, which orders by address
    ASSERT_EQ(queue->count(), 3);
    for (std::int32_t i = 0; i < queue->count(); ++i)
        EXPECT_EQ(queue->search(*queue->at(i)), queue->at(i));
    EXPECT_EQ(queue->search(*removed), nullptr);

    queue->removeAll();
    EXPECT_TRUE(queue->isEmpty());
    EXPECT_FALSE(queue->takeValue(value));
    // After removeAll the queue must start afresh: a front position left over from the earlier
    // takes would hide this new value.
    queue->addValue(Variant(7));
    ASSERT_TRUE(queue->takeValue(value));
    EXPECT_EQ(value.asInt(), 7);
    EXPECT_EQ(valuesAt(*copy), (std::vector<int>{3, 4, 5, 6}));
}

// A queue can also be filled as a plain container (an archive that reads one as an object does so); its
// items then come out as they are, each with the queue's reference.
TEST(AttributeQueue, ItemsThatAreNoEntriesAreTakenThemselves) {
    Attributes record;
    auto* queue = new AttributeQueue;
    Variant holder;
    holder.setObject(queue);
    record.setAttribute("items", holder, IAttributes::kAdopt);
    auto* plain = new Counter(1);
    // This puts the Counter into the queue directly, without an Attribute around it, and passes on
    // the reference from new. The next item is queued by name and does get an entry, so the load
    // meets both kinds.
    ASSERT_TRUE(queue->add(plain));
    queueObjectAttribute(record, "items", new Counter(2), IAttributes::kAdopt);

    ObjectArray loaded;
    ASSERT_TRUE(loaded.load(Storage(record)));
    ASSERT_EQ(loaded.count(), 2);
    EXPECT_EQ(loaded.at(0), plain);
    EXPECT_EQ(static_cast<Counter*>(loaded.at(1))->value, 2);
    // The queue's reference moved to the array: had the load added one without giving up the
    // queue's, the count would be 2.
    EXPECT_EQ(countOf(plain), 1);
    EXPECT_EQ(countOf(loaded.at(1)), 1);
}

TEST(PersistentAttributes, SavesAsQueueAndCollapsesDuplicateNames) {
    PersistentAttributes source;
    source.appendAttribute("a", Variant(1));
    source.appendAttribute("b", Variant(2));
    source.appendAttribute("a", Variant(3));
    Attributes carrier;
    ASSERT_TRUE(source.save(Storage(carrier)));
    AttributeQueue* queue = carrier.getQueue("");
    ASSERT_NE(queue, nullptr);
    // Saving writes the entries as they are, duplicates included. It is loading that brings them
    // down to one per name.
    EXPECT_EQ(queue->count(), 3);

    // As an archive would deliver it: fresh entries made from the saved records.
    Attributes delivered;
    for (std::int32_t i = 0; i < 3; ++i) {
        Attributes record;
        source.entryAt(i)->save(Storage(record));
        auto* entry = new Attribute;
        entry->load(Storage(record));
        queueObjectAttribute(delivered, "", entry, IAttributes::kAdopt);
    }
    PersistentAttributes loaded;
    // The entries arrive as a=1, b=2, a=3 and are set by name: the second "a" changes the value of
    // the first and keeps its place, so a=3 stands before b=2.
    ASSERT_TRUE(loaded.load(Storage(delivered)));
    EXPECT_EQ(names(loaded), "a=3;b=2;");
}

TEST(Attribute, SaveAndLoadRecord) {
    Attribute entry("name", Variant("value"));
    Attributes record;
    ASSERT_TRUE(entry.save(Storage(record)));
    EXPECT_EQ(names(record), "id=name;value=value;");
    Attribute loaded;
    ASSERT_TRUE(loaded.load(Storage(record)));
    EXPECT_EQ(loaded.getName(), "name");
    EXPECT_EQ(loaded.getValue().asString(), "value");
    // The loaded entry owns its text and does not depend on the record staying alive.
    EXPECT_TRUE(loaded.getValue().isOwned());
}

TEST(ContainerPersistence, SavesCountAndItemsAndLoadsUntilANonObject) {
    ObjectArray source;
    source.setOwnsItems(true);
    source.add(new Counter(1));
    source.add(new Counter(2));
    Attributes record;
    ASSERT_TRUE(source.save(Storage(record)));
    std::int32_t count = 0;
    EXPECT_TRUE(Attributes::getIntValue(record, count, "count"));
    EXPECT_EQ(count, 2);

    ObjectArray loaded;
    ASSERT_TRUE(loaded.load(Storage(record)));
    // The loaded array was not told to own its items; loading turns that on, because the
    // references taken from the queue need an owner.
    EXPECT_TRUE(loaded.ownsItems());
    EXPECT_EQ(loaded.count(), 2);
    EXPECT_EQ(loaded.at(0), source.at(0)); // in memory the same objects come back, each with its reference

    Attributes mixed;
    queueObjectAttribute(mixed, "items", new Counter(1), IAttributes::kAdopt);
    mixed.queueAttribute("items", Variant("stop"));
    queueObjectAttribute(mixed, "items", new Counter(3), IAttributes::kAdopt);
    ObjectArray partial;
    // Loading ends at the text "stop" and still answers true. Counter(1) is in the array, and
    // Counter(3) behind the text does not get there.
    ASSERT_TRUE(partial.load(Storage(mixed)));
    EXPECT_EQ(partial.count(), 1);
}

// An archive delivers a container's items as one queue under "items"; loading takes them all in order.
TEST(ContainerPersistence, LoadsALargeQueueInOrder) {
    // With this many items the cost of one take matters: moving the remaining entries up after
    // each would come to about 200000 × 200000 / 2, or 20 billion moves.
    constexpr std::int32_t kCount = 200000;
    Attributes record;
    auto* queue = new AttributeQueue;
    Variant holder;
    // The record takes over the queue's reference below, so the plain pointer stays good for
    // filling it and for the checks after the load.
    holder.setObject(queue);
    record.setAttribute("items", holder, IAttributes::kAdopt);
    for (std::int32_t i = 0; i < kCount; ++i) {
        Variant item;
        item.setObject(new Counter(i));
        ASSERT_TRUE(queue->addValue(item, IAttributes::kAdopt));
    }

    ObjectArray loaded;
    ASSERT_TRUE(loaded.load(Storage(record)));
    ASSERT_EQ(loaded.count(), kCount);
    for (std::int32_t i = 0; i < kCount; ++i)
        ASSERT_EQ(static_cast<Counter*>(loaded.at(i))->value, i);
    EXPECT_EQ(countOf(loaded.at(0)), 1); // the array holds the only reference
    EXPECT_EQ(countOf(loaded.at(kCount - 1)), 1);
    EXPECT_TRUE(queue->isEmpty()); // emptied, and still under its name
    EXPECT_EQ(record.getQueue("items"), queue);
}

} // namespace
} // namespace tz
