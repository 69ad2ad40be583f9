/*
 * Checks how a Variant holds, converts and compares its values. The object tests follow the
 * reference count through setting, copying, sharing, adopting and taking, and so pin down who has
 * to release. In the type numbers, 4 is an object and 3 a string, and 0x10 is added when the value
 * owns its reference: 0x14 and 0x13. The later tests use tables of cases for the readers, text
 * forms, equality and order.
 */
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/String.h"
#include "foundation/testing/ObjectTesting.h"
#include "platform/base/ObjectRef.h"

#include <gtest/gtest.h>

namespace tz {
namespace {

using test::countOf;

// The fixture's own reference counts 1, so an expected count is 1 plus the references held by the
// variants and the caller.
class VariantObjects : public ::testing::Test {
protected:
    void SetUp() override { object = makeRef<Object>(); }
    IScriptable* face() { return object.get(); }
    ObjectRef<Object> object;
};

TEST_F(VariantObjects, BorrowedAndOwnedReferences) {
    Variant borrowed;
    borrowed.setObject(face());
    EXPECT_EQ(borrowed.type, 4);
    {
        // A copy of a borrowed value borrows too, so the count stays at 1.
        Variant copy(borrowed);
        EXPECT_EQ(countOf(object.get()), 1);
    }
    Variant owned;
    owned.setObjectShared(face());
    EXPECT_EQ(owned.type, 0x14);
    EXPECT_EQ(countOf(object.get()), 2);
    {
        // A copy of an owned value takes a reference of its own and gives it back at the end of
        // the block: 2, 3, 2.
        Variant copy(owned);
        EXPECT_EQ(countOf(object.get()), 3);
    }
    EXPECT_EQ(countOf(object.get()), 2);
    owned.setObjectShared(face()); // the same object again
    EXPECT_EQ(countOf(object.get()), 2);
    owned.clear();
    EXPECT_EQ(countOf(object.get()), 1);
}

TEST_F(VariantObjects, ShareRetainsBorrowedOnce) {
    Variant value;
    value.setObject(face());
    // Sharing turns a borrowed value into an owned one, type 4 into 0x14, and retains once. The
    // second call finds the value already owned and leaves the count at 2.
    value.share();
    EXPECT_EQ(value.type, 0x14);
    EXPECT_EQ(countOf(object.get()), 2);
    value.share();
    EXPECT_EQ(countOf(object.get()), 2);
    value.clear();
    EXPECT_EQ(countOf(object.get()), 1);
}

TEST_F(VariantObjects, AssignReleasesThePrevious) {
    Variant a, b;
    a.setObjectShared(face());
    b = a;
    EXPECT_EQ(countOf(object.get()), 3);
    // Overwriting b with a number must drop the reference it held: of fixture, a and b, the first
    // two remain.
    b = Variant(5);
    EXPECT_EQ(countOf(object.get()), 2);
    Variant& same = a;
    // Self-assignment through the alias must neither lose the reference nor add one.
    a = same;
    EXPECT_EQ(countOf(object.get()), 2);
}

TEST_F(VariantObjects, AdoptObjectTakesOverTheCallersReference) {
    object->retain(); // the reference handed over
    Variant value;
    // Adopting does not retain: the count was raised to 2 by the caller and stays there, and
    // clearing the value later pays that reference back.
    value.adoptObject(face());
    EXPECT_EQ(value.type, 0x14);
    EXPECT_EQ(countOf(object.get()), 2);

    object->retain();
    value.adoptObject(face()); // the same object again: the old reference goes, the new one stays
    EXPECT_EQ(countOf(object.get()), 2);
    value.clear();
    EXPECT_EQ(countOf(object.get()), 1);

    // Adopting null gives an object value without the owned mark, so there is no reference to
    // release later.
    value.adoptObject(nullptr);
    EXPECT_TRUE(value.isObject());
    EXPECT_FALSE(value.isOwned());
    EXPECT_EQ(value.asObject(), nullptr);
}

// Whether the value owned its reference or borrowed the object, the caller ends up with exactly one.
TEST_F(VariantObjects, TakeObjectHandsOneReferenceToTheCaller) {
    for (const bool owned : {true, false}) {
        SCOPED_TRACE(owned ? "owned" : "borrowed");
        Variant value;
        if (owned)
            value.setObjectShared(face());
        else
            value.setObject(face());
        IScriptable* taken = value.takeObject();
        EXPECT_EQ(taken, face());
        EXPECT_TRUE(value.isEmpty());
        // An owning value had brought the count to 2 and passes its reference on. A borrowing one
        // left it at 1, and takeObject adds the caller's reference. Both end at 2, and the caller
        // owes one release.
        EXPECT_EQ(countOf(object.get()), 2);
        value.clear(); // nothing left to release
        EXPECT_EQ(countOf(object.get()), 2);
        taken->release();
        EXPECT_EQ(countOf(object.get()), 1);
    }
}

// A value that is no object answers null and keeps its content, so a failed take loses nothing. A
// null object also answers null, but the value is emptied.
TEST(Variant, TakeObjectOfOtherValues) {
    Variant number(5);
    EXPECT_EQ(number.takeObject(), nullptr);
    EXPECT_EQ(number.asInt(), 5);
    Variant text("abc");
    EXPECT_EQ(text.takeObject(), nullptr);
    EXPECT_EQ(text.asString(), "abc");
    Variant nothing;
    nothing.setObject(nullptr);
    EXPECT_EQ(nothing.takeObject(), nullptr);
    EXPECT_TRUE(nothing.isEmpty());
}

TEST(Variant, BorrowingShowsThePayloadWithoutAReference) {
    Variant owned("abc");
    IString* text = owned.string;
    const std::int32_t before = countOf(text);
    {
        // The borrowing value points at the same string with type 3 in place of 0x13, so neither
        // its making nor its end changes the count.
        Variant borrowed = Variant::borrowing(owned);
        EXPECT_EQ(borrowed.type, 3);
        EXPECT_EQ(borrowed.string, text);
        EXPECT_EQ(borrowed.asString(), "abc");
    }
    EXPECT_EQ(countOf(text), before);
    EXPECT_EQ(Variant::borrowing(Variant(7)).asInt(), 7);
}

TEST(Variant, StringsBorrowOrOwn) {
    String text("abc");
    Variant borrowed(text);
    EXPECT_EQ(borrowed.type, 3);
    Variant owned("abc");
    EXPECT_EQ(owned.type, 0x13);
    EXPECT_TRUE(borrowed.equals(owned));
    // Once shared, the value no longer follows the String it was made from: the change to text
    // below does not reach it.
    borrowed.share();
    EXPECT_EQ(borrowed.type, 0x13);
    text = "changed";
    EXPECT_EQ(borrowed.asString(), "abc");
    // A null character pointer gives an owned empty string, not an empty variant.
    Variant empty(static_cast<const char*>(nullptr));
    EXPECT_EQ(empty.type, 0x13);
    EXPECT_TRUE(empty.asString().isEmpty());
}

TEST(Variant, Readers) {
    struct Case {
        Variant value;
        std::int32_t asInt;
        bool asBool;
        double asDouble;
    } cases[] = {
        {Variant(2.9), 2, true, 2.9},    {Variant(-2.9), -2, true, -2.9}, {Variant(0.5), 0, false, 0.5},
        {Variant(-1.7), -1, true, -1.7}, {Variant(7), 7, true, 7.0},      {Variant(0), 0, false, 0.0},
        {Variant("12"), 0, false, 0.0},  {Variant(), 0, false, 0.0},
    };
    for (const Case& c : cases) {
        String text;
        c.value.toString(text);
        SCOPED_TRACE(text.toUTF8());
        EXPECT_EQ(c.value.asInt(), c.asInt);
        EXPECT_EQ(c.value.asBool(), c.asBool);
        EXPECT_DOUBLE_EQ(c.value.asDouble(), c.asDouble);
    }
    // Unlike asInt, asInt64 parses text, with 0 for text that is no number.
    EXPECT_EQ(Variant("42").asInt64(), 42);
    EXPECT_EQ(Variant("x").asInt64(), 0);
    EXPECT_EQ(Variant(int64_t{1} << 40).asInt64(), int64_t{1} << 40);
    // A double beyond the 64-bit range is held at the limit; a plain cast of it would be undefined
    // in C++.
    EXPECT_EQ(Variant(1e300).asInt64(), INT64_MAX);
}

TEST(Variant, TextForms) {
    Object* object = new Object;
    Variant objectValue;
    // Borrowed, and so are its copies in the table: the single release at the end destroys the
    // object, and the variants that go out of scope later release nothing.
    objectValue.setObject(object);
    struct Case {
        Variant value;
        const char* text;
    } cases[] = {{Variant(-12), "-12"},
                 {Variant(0.25), "0.25"},
                 {Variant("abc"), "abc"},
                 {Variant("a longer text than a new text object holds at first"),
                  "a longer text than a new text object holds at first"},
                 {Variant(""), ""},
                 {Variant(static_cast<const char*>(nullptr)), ""},
                 {Variant("caf\xC3\xA9"), ""}, // not ASCII: the empty text
                 {objectValue, "[OBJECT]"},
                 {Variant(), ""}};
    for (const Case& c : cases) {
        // The old content shows up if a conversion appends to its target or leaves it alone where
        // the result is empty.
        String text("old");
        EXPECT_TRUE(c.value.toString(text));
        EXPECT_EQ(text.toUTF8(), c.text);
        MutableCString ctext;
        EXPECT_TRUE(c.value.toCString(ctext));
        EXPECT_EQ(ctext, c.text);
    }
    object->release();
}

// Text that reads as a number becomes one, leading zeros included: "007" gives 7. Other text is
// kept as an owned string, which it must be here because the String argument is gone after the
// statement.
TEST(Variant, FromStringParsesAndOwns) {
    Variant v;
    v.fromString(String("007"));
    EXPECT_TRUE(v.isInt());
    EXPECT_EQ(v.asInt(), 7);
    v.fromString(String("1.5"));
    EXPECT_TRUE(v.isFloat());
    v.fromString(String("abc"));
    EXPECT_EQ(v.type, 0x13);
    EXPECT_EQ(v.asString(), "abc");
}

// Marks count in the comparison, and numbers compare by exact value across types. 16777217 would
// round to 16777216 in a 32-bit float, and INT64_MAX would round up to 2^63 in a double, so
// comparing after such a conversion would wrongly call these pairs equal.
TEST(Variant, Equality) {
    Variant marked(5);
    marked.setMarks(0x0100);
    struct Case {
        const char* name;
        Variant a, b;
        bool equal;
    } cases[] = {
        {"int and equal double", Variant(1), Variant(1.0), true},
        {"int and string", Variant(1), Variant("1"), false},
        {"marks differ", Variant(5), marked, false},
        {"2^24+1 and 2^24 exactly", Variant(int64_t{16777217}), Variant(16777216.0), false},
        {"large int and its double", Variant(int64_t{1} << 53), Variant(9007199254740992.0), true},
        {"int and fraction", Variant(2), Variant(2.5), false},
        {"int64 max and 2^63", Variant(INT64_MAX), Variant(9223372036854775808.0), false},
        {"strings", Variant("abc"), Variant("abc"), true},
        {"strings differ", Variant("abc"), Variant("ABC"), false},
        {"empties", Variant(), Variant(), true},
        {"empty and zero", Variant(), Variant(0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a.equals(c.b), c.equal);
        EXPECT_EQ(c.b.equals(c.a), c.equal);
    }
}

// Against a string, a number counts as empty text, so "b" is greater than 5. Against a number, an
// empty value counts as 0, which puts it below 0.1 but above -0.1. An int and a double compare
// without cutting the fraction, otherwise 2.5 would not be greater than 2.
TEST(Variant, Order) {
    struct Case {
        const char* name;
        Variant a, b;
        bool greater;
    } cases[] = {
        {"string over int (int is empty text)", Variant("b"), Variant(5), true},
        {"int under string", Variant(5), Variant("b"), false},
        {"doubles", Variant(2.5), Variant(2.4), true},
        {"double over int", Variant(2.5), Variant(2), true},
        {"int under double", Variant(2), Variant(2.5), false},
        {"double against empty", Variant(0.1), Variant(), true},
        {"empty against double", Variant(), Variant(-0.1), true},
        {"ints", Variant(-1), Variant(-2), true},
        {"strings", Variant("b"), Variant("a"), true},
        {"equal strings", Variant("a"), Variant("a"), false},
        {"int against empty", Variant(1), Variant(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a.isGreater(c.b), c.greater);
    }
}

TEST(Variant, SharedEmpty) {
    EXPECT_TRUE(Variant::empty().isEmpty());
    // One object serves all callers, so a function such as TestMessage::getArg can return it by
    // reference.
    EXPECT_EQ(&Variant::empty(), &Variant::empty());
}

} // namespace
} // namespace tz
