/*
 * Checks the boxes that wrap a UID, a variant, a string, a date and time or a formatter as a
 * reference-counted object. A value goes into a box and is read back through its getters, its
 * interface, its text, script calls or an archive. For archives a box saves into an attribute
 * list, and a second box, made by its persistent name, loads that list and is compared with the
 * first. Most behaviour is laid out in case tables, whose labels go into the failure trace. The
 * tests build their own boxes and share just constants and the class registry, while the reference
 * counts they check depend on each retained face or new object being released once.
 */
#include "foundation/objects/attributes/Boxed.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/testing/ObjectTesting.h"
#include "platform/base/ObjectRef.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

namespace tz {
namespace {

using test::countOf;
using test::make;

std::string textOf(const Object& object) {
    String text;
    if (!object.toString(text)) return "<none>";
    return text.toUTF8();
}

/** Saves source into a fresh list and loads a new object of the class stored under persistentName from
    it, the way an archive makes nested objects again. */
ObjectRef<Object> roundTrip(const Object& source, const char* persistentName) {
    Attributes list;
    EXPECT_TRUE(source.save(Storage(list)));
    // The copy starts from its factory value, so whatever matches the source afterwards came
    // through the list or was the factory value already.
    ObjectRef<Object> copy = make(ClassList::instance().createObject(persistentName));
    if (!copy) {
        // ADD_FAILURE records the failure and lets the function go on to return the empty
        // reference; the ASSERT macros return without a value and do not compile in a function
        // that returns one.
        ADD_FAILURE() << persistentName << " cannot be made by name";
        return copy;
    }
    EXPECT_TRUE(copy->load(Storage(list)));
    return copy;
}

/** A value holding its own reference to the text. */
Variant ownedText(const String& text) {
    // The value must keep the text alive by itself, because a case table is filled from temporary
    // strings that are gone before its loop runs.
    Variant value;
    value.setStringShared(text);
    return value;
}

// The two constants have to name the same identifier. The bytes 0x01, 0x23 form the fourth group
// of the text, "0123", and the remaining six form the last group, "456789ABCDEF".
const UID kSample{0x12345678, 0x9ABC, 0xDEF0, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
const char kSampleText[] = "{12345678-9ABC-DEF0-0123-456789ABCDEF}";

// Ties each persistent name to one class record. Archives find classes by these names, so changing
// one would leave stored objects of that name unresolved.
TEST(BoxedValues, AreMadeByTheirPersistentNames) {
    struct Case {
        const char* persistentName;
        const ClassDescription* record;
        const char* className;
    };
    const Case cases[] = {
        {"UID", &Boxed::UID::typeInfo, "Boxed::UID"},
        {"Variant", &Boxed::Variant::typeInfo, "Boxed::Variant"},
        {"String", &Boxed::String::typeInfo, "Boxed::String"},
        {"DateTime", &Boxed::DateTime::typeInfo, "Boxed::DateTime"},
        {"Formatter", &Boxed::Formatter::typeInfo, "Boxed::Formatter"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.persistentName);
        // Compares addresses: the registry must hand out the class's own static record, not an
        // equal one.
        EXPECT_EQ(ClassList::instance().findByName(c.persistentName), c.record);
        // A record carries two names: getName() gives the qualified one, such as "Boxed::UID", and
        // getClassName() the short persistent one, "UID", under which the registry finds it.
        EXPECT_STREQ(c.record->getName(), c.className);
        EXPECT_STREQ(c.record->getClassName(), c.persistentName);
        EXPECT_STREQ(c.record->getClassNamespace(), "Zorv");
        ObjectRef<Object> made = make(ClassList::instance().createObject(c.persistentName));
        ASSERT_TRUE(made);
        EXPECT_TRUE(made->isClass(*c.record));
    }
}

// Pins what a box holds before anything is set or loaded. The variant box starts as the integer 0
// rather than as an empty variant, and the date box starts at 1900-01-01 rather than with zero
// fields.
TEST(BoxedValues, FactoryValues) {
    auto uid = make(static_cast<Boxed::UID*>(Boxed::UID::typeInfo.newObject()));
    EXPECT_TRUE(uid->getValue().isNull());

    auto variant = make(static_cast<Boxed::Variant*>(Boxed::Variant::typeInfo.newObject()));
    EXPECT_TRUE(variant->getValue().isInt());
    EXPECT_EQ(variant->getValue().asInt(), 0);

    auto string = make(static_cast<Boxed::String*>(Boxed::String::typeInfo.newObject()));
    EXPECT_TRUE(string->getText().isEmpty());

    auto time = make(static_cast<Boxed::DateTime*>(Boxed::DateTime::typeInfo.newObject()));
    EXPECT_EQ(time->getValue(), DateTime(1900, 1, 1));

    auto formatter = make(static_cast<Boxed::Formatter*>(Boxed::Formatter::typeInfo.newObject()));
    EXPECT_EQ(formatter->getFormatter(), nullptr);
}

// Writes and reads each value through its interface alone, as code that does not know the box
// class would. Each face obtained is released again, which brings the count of the box on the
// stack back to where it was.
TEST(BoxedValues, ValueFaces) {
    Boxed::UID uid;
    IUIDValue* uidFace = queryInterface<IUIDValue>(uid.asUnknown());
    ASSERT_NE(uidFace, nullptr);
    EXPECT_EQ(countOf(&uid), 2); // the face is handed out retained
    uidFace->setUID(kSample);
    UID read;
    uidFace->getUID(read);
    EXPECT_EQ(read, kSample);
    uidFace->release();

    Boxed::Variant variant;
    IVariantValue* variantFace = queryInterface<IVariantValue>(variant.asUnknown());
    ASSERT_NE(variantFace, nullptr);
    variantFace->setVariant(Variant(2.5));
    Variant value;
    variantFace->getVariant(value);
    EXPECT_EQ(value.asDouble(), 2.5);
    variantFace->release();

    Boxed::DateTime time;
    IDateTimeValue* timeFace = queryInterface<IDateTimeValue>(time.asUnknown());
    ASSERT_NE(timeFace, nullptr);
    timeFace->setDateTime(DateTime(2024, 3, 5, 7, 8, 9, 10));
    DateTime when;
    timeFace->getDateTime(when);
    EXPECT_EQ(when, DateTime(2024, 3, 5, 7, 8, 9, 10));
    timeFace->release();

    // A box answers only its own value face.
    Boxed::String string;
    EXPECT_EQ(queryInterface<IUIDValue>(string.asUnknown()), nullptr);
    EXPECT_EQ(queryInterface<IVariantValue>(uid.asUnknown()), nullptr);
    EXPECT_EQ(queryInterface<IDateTimeValue>(variant.asUnknown()), nullptr);
}

// ---- UID ---------------------------------------------------------------------------------------------

TEST(BoxedUID, EqualityTextAndHash) {
    Boxed::UID a(kSample), b(kSample), other;
    EXPECT_TRUE(a.equals(b));
    EXPECT_FALSE(a.equals(other));
    // Braces are needed here: with parentheses the line would declare a function taking a String
    // parameter named kSampleText.
    Boxed::String sameText{String(kSampleText)};
    EXPECT_FALSE(a.equals(sameText)); // another class: identity
    EXPECT_EQ(textOf(a), kSampleText);
    // The size is an exclusive upper bound, so a size of 1 leaves 0 as the only valid hash.
    // INT_MAX covers the other end, where a hash that turned negative would show.
    for (std::int32_t size : {1, 7, 100, INT_MAX}) {
        EXPECT_EQ(a.getHashCode(size), b.getHashCode(size));
        EXPECT_GE(a.getHashCode(size), 0);
        EXPECT_LT(a.getHashCode(size), size);
    }
    ObjectRef<Object> copy = make(a.clone());
    EXPECT_TRUE(copy->equals(a));
}

// Fixes the stored form, a string under "uid" with braces and upper-case digits, before trying the
// round trip. A round trip alone would still pass if saving and loading both changed in the same
// way.
TEST(BoxedUID, SavesAndLoadsItsText) {
    Boxed::UID source(kSample);
    Attributes list;
    ASSERT_TRUE(source.save(Storage(list)));
    Variant stored;
    ASSERT_TRUE(list.getAttribute(stored, "uid"));
    EXPECT_TRUE(stored.isString());
    EXPECT_EQ(stored.asString(), kSampleText);

    ObjectRef<Object> copy = roundTrip(source, "UID");
    EXPECT_TRUE(copy->equals(source));
}

// Loading a UID is strict: a missing entry, a number or text without its braces makes load()
// return false. The string and date boxes below accept such input instead.
TEST(BoxedUID, LoadRejectsTextThatIsNoUID) {
    struct Case {
        const char* label;
        Variant value; // empty: no "uid" at all
        bool loads;
    };
    const Case cases[] = {
        {"valid", Variant(kSampleText), true},
        {"missing", Variant(), false},
        {"empty", Variant(""), false},
        {"words", Variant("not a uid"), false},
        {"no braces", Variant("12345678-9ABC-DEF0-0123-456789ABCDEF"), false},
        {"cut short", Variant("{12345678-9ABC-DEF0-0123-4567}"), false},
        {"a number", Variant(42), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Attributes list;
        if (!c.value.isEmpty()) list.setAttribute("uid", c.value);
        Boxed::UID box;
        EXPECT_EQ(box.load(Storage(list)), c.loads);
        // The new box holds the null UID, so a match with kSample can only come from a load that
        // parsed the text.
        EXPECT_EQ(box.getValue() == kSample, c.loads); // a failed load leaves the value alone
    }
}

// Separates "not handled" from "handled, and not equal". Text and objects are accepted as
// arguments and may answer false, even for text that does not parse; an integer or an empty
// argument makes invokeMethod() itself return false.
TEST(BoxedUID, ScriptEquals) {
    Boxed::UID box(kSample);
    Boxed::UID same(kSample);
    Boxed::String stranger{String(kSampleText)};
    struct Case {
        const char* label;
        Variant argument;
        bool handled;
        bool result;
    };
    Variant sameObject, strangerObject;
    // The stranger holds exactly the text of the box, yet it must compare unequal as an object,
    // although the same text passed as a plain string compares equal.
    sameObject.setObject(&same);
    strangerObject.setObject(&stranger);
    const Case cases[] = {
        {"own text", Variant(kSampleText), true, true},
        {"other text", Variant("{00000000-0000-0000-0000-000000000001}"), true, false},
        {"text that does not parse", Variant("nonsense"), true, false},
        {"equal box", sameObject, true, true},
        {"object of another class", strangerObject, true, false},
        {"integer", Variant(1), false, false},
        {"nothing", Variant(), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Message call("equals", c.argument);
        Variant result;
        EXPECT_EQ(box.invokeMethod(result, call), c.handled);
        // The result is looked at only after a handled call, since an unhandled one promises
        // nothing about it.
        if (c.handled) {
            EXPECT_EQ(result.asBool(), c.result);
        }
    }
    Variant result;
    Message other("toString", Variant(kSampleText));
    EXPECT_FALSE(box.invokeMethod(result, other));
}

// ---- Variant -----------------------------------------------------------------------------------------

TEST(BoxedVariant, HoldsItsOwnReference) {
    // Follows one object's count: 1 from new, still 1 after borrowed.setObject(), which takes no
    // reference, 2 with the box, 3 with its clone, and 2 again once the clone is gone.
    auto* held = new Boxed::String(String("inside"));
    {
        Variant borrowed;
        borrowed.setObject(held);
        Boxed::Variant box(borrowed);
        EXPECT_EQ(countOf(held), 2);
        {
            ObjectRef<Object> copy = make(box.clone());
            EXPECT_EQ(countOf(held), 3);
        }
        // Replacing the value must release the old object, which takes the count from 2 to 1.
        // Putting the borrowed value back then gives the box a reference to return when it is
        // destroyed at the end of the block.
        box.setVariant(Variant(1));
        EXPECT_EQ(countOf(held), 1);
        box.setVariant(borrowed);
    }
    EXPECT_EQ(held->release(), 0); // the box gave its reference back
}

// Numbers compare by value across kinds, so the integer 3 equals the double 3.0. The order is
// checked as exactly -1, 0 or 1, not merely by its sign.
TEST(BoxedVariant, EqualityAndOrder) {
    struct Case {
        const char* label;
        Variant a;
        Variant b;
        bool equal;
        std::int32_t order;
    };
    const Case cases[] = {
        {"same integers", Variant(3), Variant(3), true, 0},
        {"integer against equal double", Variant(3), Variant(3.0), true, 0},
        {"smaller", Variant(2), Variant(3), false, -1},
        {"greater", Variant(4.5), Variant(3), false, 1},
        {"texts", Variant("b"), Variant("a"), false, 1},
        {"same texts", Variant("a"), Variant("a"), true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Boxed::Variant a(c.a), b(c.b);
        EXPECT_EQ(a.equals(b), c.equal);
        EXPECT_EQ(a.compare(b), c.order);
    }
}

TEST(BoxedVariant, ObjectValuesCompareTheirObjects) {
    Boxed::UID first(kSample), second(kSample), third;
    Variant a, b, c;
    a.setObject(&first);
    b.setObject(&second);
    c.setObject(&third);
    // Each temporary box lives until the end of the statement, so both are alive while the objects
    // inside them are compared.
    EXPECT_TRUE(Boxed::Variant(a).equals(Boxed::Variant(b))); // equal objects, not the same one
    EXPECT_FALSE(Boxed::Variant(a).equals(Boxed::Variant(c)));

    // Against objects of other classes a box is equal only to itself, and ordered by address.
    Boxed::Variant box(Variant(5));
    Boxed::UID stranger;
    EXPECT_FALSE(box.equals(stranger));
    EXPECT_TRUE(box.equals(box));
    EXPECT_EQ(box.compare(box), 0);
    // Both pointers are cast to Object* first, so that addresses of the same base are compared.
    // Which box lies lower in memory is not fixed, hence the expected sign is worked out here: 1
    // if the stranger lies lower, otherwise -1.
    EXPECT_EQ(box.compare(stranger), static_cast<Object*>(&stranger) < static_cast<Object*>(&box) ? 1 : -1);
}

TEST(BoxedVariant, TextForms) {
    Boxed::UID uid(kSample);
    Attributes noText; // an object without a text form
    Variant withUid, withList;
    withUid.setObject(&uid);
    withList.setObject(&noText);
    struct Case {
        const char* label;
        Variant value;
        const char* text;
    };
    const Case cases[] = {
        {"integer", Variant(12), "12"},
        {"double", Variant(0.5), "0.5"},
        {"string", Variant("words"), "words"},
        {"object with text", withUid, kSampleText},
        {"object without text", withList, "<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(textOf(Boxed::Variant(c.value)), c.text);
    }
}

// The extra text is for display only. Equality looks at the value 7, the class record is that of
// the plain variant box, and a clone must carry the text along.
TEST(BoxedVariant, TextVariantShowsItsOwnText) {
    Boxed::TextVariant box(Variant(7), String("seven"));
    EXPECT_EQ(textOf(box), "seven");
    EXPECT_TRUE(box.isClass(Boxed::Variant::typeInfo)); // no record of its own
    EXPECT_TRUE(box.equals(Boxed::Variant(Variant(7))));
    ObjectRef<Object> copy = make(box.clone());
    EXPECT_EQ(textOf(*copy), "seven");
    // getValue() hands over just the value, so a plain box made from it shows "7" and "seven" is
    // lost.
    EXPECT_EQ(textOf(Boxed::Variant(box.getValue())), "7");
}

// Saving and loading both report success without touching the list or the value. The box keeps
// "value" because load() leaves it alone, not because it was stored.
TEST(BoxedVariant, KeepsNothingInArchives) {
    Boxed::Variant box(Variant("value"));
    Attributes list;
    EXPECT_TRUE(box.save(Storage(list)));
    EXPECT_TRUE(list.isEmpty());
    EXPECT_TRUE(box.load(Storage(list)));
    EXPECT_EQ(box.getValue().asString(), "value");
}

// ---- String ------------------------------------------------------------------------------------------

TEST(BoxedString, EqualityAndOrderAcrossBoxes) {
    Boxed::String five{String("5")};
    Boxed::UID stranger;
    struct Case {
        const char* label;
        Object* other;
        bool equal;
        std::int32_t order;
    };
    Boxed::String same{String("5")};
    Boxed::String later{String("6")};
    Boxed::String upper{String("A")};
    Boxed::Variant integer(Variant(5));
    Boxed::Variant text(Variant("4"));
    const Case cases[] = {
        {"same text", &same, true, 0},
        {"later text", &later, false, -1},
        {"digits sort before letters", &upper, false, -1},
        {"variant holding the integer 5", &integer, true, 0},
        {"variant holding the text 4", &text, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(five.equals(*c.other), c.equal);
        EXPECT_EQ(five.compare(*c.other), c.order);
    }
    EXPECT_FALSE(five.equals(stranger));
    EXPECT_EQ(five.compare(stranger), static_cast<Object*>(&stranger) < static_cast<Object*>(&five) ? 1 : -1);
}

TEST(BoxedString, HashFollowsTheText) {
    Boxed::String a{String("hash me")}, b{String("hash me")};
    for (std::int32_t size : {1, 13, INT_MAX}) {
        EXPECT_EQ(a.getHashCode(size), b.getHashCode(size));
        EXPECT_GE(a.getHashCode(size), 0);
        EXPECT_LT(a.getHashCode(size), size);
    }
}

TEST(BoxedString, SavesTextAndLoadsAnyValueAsText) {
    Boxed::String source{String("caf\u00E9")};
    // The text contains a character outside ASCII, which has to survive both saving and loading.
    ObjectRef<Object> copy = roundTrip(source, "String");
    EXPECT_TRUE(copy->equals(source));

    struct Case {
        const char* label;
        Variant value;
        const char* text;
    };
    const Case cases[] = {
        {"number", Variant(5), "5"},
        {"missing", Variant(), ""},
        {"text", Variant("t"), "t"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Attributes list;
        if (!c.value.isEmpty()) list.setAttribute("text", c.value);
        // Starting from "old" shows that a missing entry really sets the text to empty instead of
        // leaving the earlier text, and that load() still returns true.
        Boxed::String box{String("old")};
        EXPECT_TRUE(box.load(Storage(list)));
        EXPECT_EQ(textOf(box), c.text);
    }
}

// ---- DateTime ----------------------------------------------------------------------------------------

TEST(BoxedDateTime, OrdinalCountsEveryMonthAs31Days) {
    struct Case {
        const char* label;
        DateTime earlier;
        DateTime later;
        std::int64_t difference;
    };
    const Case cases[] = {
        {"end of January to February", DateTime(2024, 1, 31), DateTime(2024, 2, 1), 86400},
        {"end of February to March", DateTime(2024, 2, 28), DateTime(2024, 3, 1), 4 * 86400},
        {"one second", DateTime(2024, 3, 5, 7, 8, 9), DateTime(2024, 3, 5, 7, 8, 10), 1},
        {"milliseconds do not count", DateTime(2024, 3, 5, 7, 8, 9, 1), DateTime(2024, 3, 5, 7, 8, 9, 999),
         0},
        {"new year", DateTime(2023, 12, 31, 23, 59, 59), DateTime(2024, 1, 1), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Boxed::DateTime a(c.earlier), b(c.later);
        EXPECT_EQ(b.toOrdinal() - a.toOrdinal(), c.difference);
        // Equality and order follow the ordinal, so two times that differ only in milliseconds are
        // equal and compare as 0.
        EXPECT_EQ(a.equals(b), c.difference == 0);
        EXPECT_EQ(a.compare(b), c.difference == 0 ? 0 : -1);
        EXPECT_EQ(b.compare(a), c.difference == 0 ? 0 : 1);
    }
    // 1899 full years of 372 days plus day 1 make 706429 days, and times 86400 that is 61035465600
    // seconds.
    EXPECT_EQ(Boxed::DateTime::toOrdinal(DateTime()), 61035465600); // 1900-01-01, "no time"
    // 2023 * 372 + 2 * 31 + 5 = 752623 days, times 86400, plus 25689 seconds for 07:08:09.
    EXPECT_EQ(Boxed::DateTime::toOrdinal(DateTime(2024, 3, 5, 7, 8, 9)), 65026652889);
}

TEST(BoxedDateTime, OrdinalOfExtremeFieldsIsDefined) {
    // Fields set by scripts or values can be anything; the day count wraps instead of overflowing.
    const DateTime extremes[] = {
        DateTime(INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX),
        DateTime(INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN),
    };
    for (const DateTime& value : extremes) {
        Boxed::DateTime box(value);
        // Both boxes go through the same arithmetic, so even a wrapped count has to come out the
        // same twice.
        EXPECT_TRUE(box.equals(Boxed::DateTime(value)));
    }
}

TEST(BoxedDateTime, SavesTheFixedTextForm) {
    Boxed::DateTime box(DateTime(2024, 3, 5, 7, 8, 9, 10));
    Attributes list;
    ASSERT_TRUE(box.save(Storage(list)));
    Variant stored;
    ASSERT_TRUE(list.getAttribute(stored, "time"));
    // Fields are padded with zeros to a fixed width: month 3 becomes "03" and 10 milliseconds
    // become "010", not "10".
    EXPECT_EQ(stored.asString(), "2024/03/05 07:08:09.010");

    ObjectRef<Object> copy = roundTrip(box, "DateTime");
    DateTime loaded;
    // Reads the plain value instead of calling equals() on the boxes, because box equality ignores
    // milliseconds and would not notice their loss.
    static_cast<Boxed::DateTime*>(copy.get())->getDateTime(loaded);
    EXPECT_EQ(loaded, DateTime(2024, 3, 5, 7, 8, 9, 10)); // milliseconds too
}

// Loading a time is lenient: fields are read from the left until the text stops fitting, the rest
// become 0, and load() returns true even for garbage. "2024-03-05" yields the year 2024 and then
// stops at the first dash, leaving month and day 0.
TEST(BoxedDateTime, LoadTakesWhatTheTextSupplies) {
    struct Case {
        const char* label;
        Variant time; // empty: no "time" at all
        DateTime expected;
    };
    const Case cases[] = {
        {"full", Variant("2024/03/05 07:08:09.010"), DateTime(2024, 3, 5, 7, 8, 9, 10)},
        {"date only", Variant("1999/12/31"), DateTime(1999, 12, 31, 0, 0, 0, 0)},
        {"no milliseconds", Variant("2001/02/03 04:05:06"), DateTime(2001, 2, 3, 4, 5, 6, 0)},
        {"missing", Variant(), DateTime(0, 0, 0)},
        {"garbage", Variant("yesterday"), DateTime(0, 0, 0)},
        {"stops at a wrong separator", Variant("2024-03-05"), DateTime(2024, 0, 0)},
        {"non-ASCII", ownedText(String::fromUTF8("2024/\u00E9")), DateTime(2024, 0, 0)},
        {"a number", Variant(1999), DateTime(1999, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Attributes list;
        if (!c.time.isEmpty()) list.setAttribute("time", c.time);
        // The starting value has no zero field, so an old field that survived the load would show
        // up in the comparison.
        Boxed::DateTime box(DateTime(2020, 6, 6, 6, 6, 6, 6));
        EXPECT_TRUE(box.load(Storage(list)));
        EXPECT_EQ(box.getValue(), c.expected);
    }

    // A long text is read from its first 254 characters only.
    String longText("2024/03/05 07:08:09.010");
    // Adds 400 digits to the 23 characters of the time. They follow ".010" directly, so the
    // expected 10 also shows that they do not run into the milliseconds.
    for (int i = 0; i < 40; ++i)
        longText.append(String("0123456789"));
    Attributes list;
    Attributes::setString(list, "time", longText);
    Boxed::DateTime box;
    EXPECT_TRUE(box.load(Storage(list)));
    EXPECT_EQ(box.getValue(), DateTime(2024, 3, 5, 7, 8, 9, 10));
}

TEST(BoxedDateTime, ScriptPropertiesAndMethod) {
    Boxed::DateTime box(DateTime(2024, 3, 5, 7, 8, 9, 10));
    const char* names[] = {"year", "month", "day", "hour", "minute", "second", "ms"};
    const std::int32_t values[] = {2024, 3, 5, 7, 8, 9, 10};
    for (int i = 0; i < 7; ++i) {
        Variant value;
        EXPECT_TRUE(box.getProperty(value, names[i])) << names[i];
        EXPECT_TRUE(value.isInt());
        EXPECT_EQ(value.asInt(), values[i]) << names[i];
    }
    Variant value;
    EXPECT_FALSE(box.getProperty(value, "week"));
    // A null property name is answered with false, like an unknown one.
    EXPECT_FALSE(box.getProperty(value, nullptr));

    struct Case {
        const char* label;
        Variant written;
        std::int32_t stored;
    };
    // Doubles lose their fraction towards zero, so -3.7 becomes -3. Text is not parsed, so "13"
    // stores 0. The field takes the number without a range check, which is why an hour of -3 is
    // accepted.
    const Case cases[] = {
        {"integer", Variant(11), 11},
        {"double truncated", Variant(12.9), 12},
        {"negative double truncated", Variant(-3.7), -3},
        {"text counts as 0", Variant("13"), 0},
        {"nothing counts as 0", Variant(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_TRUE(box.setProperty("hour", c.written));
        EXPECT_EQ(box.getValue().hour, c.stored);
    }
    EXPECT_FALSE(box.setProperty("week", Variant(1)));

    box.setDateTime(DateTime(2024, 1, 1));
    Variant ordinal;
    Message call("toOrdinal");
    EXPECT_TRUE(box.invokeMethod(ordinal, call));
    EXPECT_TRUE(ordinal.isInt());
    // The ordinal has to be read as 64 bits: a date in 2024 gives about 65 billion, far beyond the
    // 32-bit limit of 2147483647.
    EXPECT_EQ(ordinal.asInt64(), box.toOrdinal());
    Message other("toString");
    EXPECT_FALSE(box.invokeMethod(ordinal, other));
}

// ---- Formatter ---------------------------------------------------------------------------------------

/** An extra face that only the wrapped formatter answers. */
class IExtraFace : public IUnknown {
public:
    static constexpr UID iid{0x0A1B2C3D, 0x4E5F, 0x6071, 0x82, 0x93, 0xA4, 0xB5, 0xC6, 0xD7, 0xE8, 0xF9};

protected:
    // Protected, so code that holds only this face cannot delete the object through it and has to
    // call release().
    ~IExtraFace() = default;
};

/** Prints values in angle brackets and scans integers. */
class AngleFormatter : public Implements<RefCounted, IFormatter, IExtraFace> {
public:
    bool isNormalized() const override { return true; }
    bool print(String& out, const Variant& value) const override {
        String text;
        value.toString(text);
        out = String("<");
        out.append(text).append(String(">"));
        return true;
    }
    // Leaves out untouched when the text is not an integer; only a successful scan writes to it.
    bool scan(Variant& out, const String& text) const override {
        std::int64_t number = 0;
        if (!text.getIntValue(number)) return false;
        out.setInt64(number);
        return true;
    }
    const char* getName() const override { return "Test.Angle"; }
};

// The box answers IFormatter itself and passes the calls on, while an interface it lacks is looked
// up on the wrapped formatter. The count of inner shows who holds it: 2 with the box, 3 while a
// clone shares it.
TEST(BoxedFormatter, ForwardsToTheWrappedFormatter) {
    auto* inner = new AngleFormatter;
    Boxed::Formatter box(inner);
    EXPECT_EQ(countOf(inner), 2);

    IFormatter* face = queryInterface<IFormatter>(box.asUnknown());
    ASSERT_EQ(face, static_cast<IFormatter*>(&box)); // the box's own face, not the wrapped one
    String printed;
    EXPECT_TRUE(face->print(printed, Variant(3)));
    EXPECT_EQ(printed, "<3>");
    Variant scanned;
    EXPECT_TRUE(face->scan(scanned, String("42")));
    EXPECT_EQ(scanned.asInt(), 42);
    EXPECT_TRUE(face->isNormalized());
    EXPECT_STREQ(face->getName(), "Test.Angle");
    face->release();

    // Identifiers the box does not know go to the wrapped formatter.
    IExtraFace* extra = queryInterface<IExtraFace>(box.asUnknown());
    EXPECT_EQ(extra, static_cast<IExtraFace*>(inner));
    // EXPECT_EQ does not leave the test when it fails, so the pointer may be null here. The
    // release goes to inner, the object that answered.
    if (extra) extra->release();

    {
        ObjectRef<Object> copy = make(box.clone());
        EXPECT_EQ(static_cast<Boxed::Formatter*>(copy.get())->getFormatter(), inner); // shared
        EXPECT_EQ(countOf(inner), 3);
        EXPECT_FALSE(copy->equals(box)); // identity
    }
    // Gives back the reference from new. The box still holds its own and lets go of inner when it
    // is destroyed at the end of the test.
    inner->release();
}

// Script calls put their outcome in the result. A scan that fails, as for "twelve", still counts
// as a handled call and leaves the result empty.
TEST(BoxedFormatter, ScriptMethods) {
    ObjectRef<AngleFormatter> inner = make(new AngleFormatter);
    Boxed::Formatter box(inner);
    struct Case {
        const char* method;
        Variant argument;
        Variant expected;
    };
    const Case cases[] = {
        {"print", Variant(7), Variant("<7>")},
        {"scan", Variant("12"), Variant(12)},
        {"scan", Variant(5), Variant(5)}, // the argument's text form is scanned
        {"scan", Variant("twelve"), Variant()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        Message call(c.method, c.argument);
        // Starts at 99 so that a call which forgot to set the result would be noticed, above all
        // in the case that expects an empty one.
        Variant result(99);
        EXPECT_TRUE(box.invokeMethod(result, call));
        // The kind is checked separately because equality of values can hold across kinds, as it
        // does for 3 and 3.0 in the boxed variants above.
        EXPECT_EQ(result.kind(), c.expected.kind());
        EXPECT_TRUE(result.equals(c.expected));
    }
    Message other("format", Variant(1));
    Variant result;
    EXPECT_FALSE(box.invokeMethod(result, other));
}

// A box made by name has no formatter, and each call must cope with that: lookups find nothing,
// printing and scanning return false, and the name is null.
TEST(BoxedFormatter, WithoutFormatter) {
    ObjectRef<Object> made = make(ClassList::instance().createObject("Formatter"));
    ASSERT_TRUE(made);
    auto& box = static_cast<Boxed::Formatter&>(*made);

    EXPECT_EQ(queryInterface<IExtraFace>(made->asUnknown()), nullptr);
    // Starts as a non-null pointer, so the check below proves that a failed lookup clears it.
    void* out = &box;
    EXPECT_EQ(made->queryInterface(IExtraFace::iid, &out), kNoInterface);
    EXPECT_EQ(out, nullptr);

    String printed("old");
    EXPECT_FALSE(box.print(printed, Variant(3)));
    // The two failures treat their output differently: print() empties the string, while scan()
    // leaves the earlier 8 in place.
    EXPECT_TRUE(printed.isEmpty());
    Variant scanned(8);
    EXPECT_FALSE(box.scan(scanned, String("1")));
    EXPECT_EQ(scanned.asInt(), 8);
    EXPECT_FALSE(box.isNormalized());
    EXPECT_EQ(box.getName(), nullptr);

    Variant result(99);
    Message print("print", Variant(3));
    // From a script the missing formatter is not an unhandled call: "print" answers with an empty
    // string and "scan" with an empty variant, both replacing what the result held before.
    EXPECT_TRUE(box.invokeMethod(result, print));
    EXPECT_TRUE(result.isString());
    EXPECT_TRUE(result.asString().isEmpty());
    Message scan("scan", Variant("1"));
    EXPECT_TRUE(box.invokeMethod(result, scan));
    EXPECT_TRUE(result.isEmpty());

    // A formatter put in later is used from then on.
    ObjectRef<AngleFormatter> inner = make(new AngleFormatter);
    box.setFormatter(inner);
    EXPECT_TRUE(box.print(printed, Variant(1)));
    EXPECT_EQ(printed, "<1>");

    Attributes list;
    // Tried with a formatter set, to show that it is not stored: saving succeeds and the list
    // stays empty.
    EXPECT_TRUE(box.save(Storage(list)));
    EXPECT_TRUE(list.isEmpty());
    EXPECT_FALSE(box.toString(printed));
}

} // namespace
} // namespace tz
