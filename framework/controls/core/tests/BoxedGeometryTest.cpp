// The scriptable geometry values: factory values, script writes, methods, storage and the mouse event's
// cached point.
#include "framework/controls/core/BoxedGeometry.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/storage/archive/BinaryArchive.h"
#include "foundation/storage/archive/JsonArchive.h"
#include "foundation/storage/archive/MemoryStream.h"
#include "foundation/storage/archive/XmlArchive.h"
#include "platform/base/testing/TestNames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <string>

namespace tz {
namespace {

// Takes over the reference a new object starts with, so the caller must not release it. Every
// object made with this helper goes away when its ObjectRef does.
template <class T>
ObjectRef<T> make(T* object) {
    return adoptRef(object);
}

// The numbers are the four edges, not an origin and a size: makeRect(1, 2, 3, 4) has right 3 and
// bottom 4, so it is 2 wide and 2 high.
ObjectRef<Boxed::Rect> makeRect(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
    return make(new Boxed::Rect(::tz::Rect(l, t, r, b)));
}

ObjectRef<Boxed::Point> makePoint(std::int32_t x, std::int32_t y) {
    return make(new Boxed::Point(::tz::Point(x, y)));
}

// Wraps an object as a script argument. The tests keep their own ObjectRef to the object for as
// long as the value is in use.
Variant objectValue(Object* object) {
    Variant value;
    value.setObject(object);
    return value;
}

/** Calls a script method with zero or one argument; false when the object does not handle it. */
bool call(Object& object, const char* method, Variant& result, const Variant* argument = nullptr) {
    // Without an argument the message is built with none at all, which is a different case for the
    // method than being given an empty Variant. The message stays in a reference until
    // invokeMethod has returned.
    ObjectRef<Message> message = adoptRef(argument ? new Message(method, *argument) : new Message(method));
    return object.invokeMethod(result, *message->asMessage());
}

// ---- made by name --------------------------------------------------------------------------------------

TEST(BoxedByName, RectAndPointStartAtZero) {
    ObjectRef<Object> rect = adoptRef(ClassList::instance().createObject("Rect"));
    ObjectRef<Object> point = adoptRef(ClassList::instance().createObject("Point"));
    // The casts below are unchecked, so a missing class or one of another type has to stop the
    // test here.
    ASSERT_TRUE(rect && rect->canCast<Boxed::Rect>());
    ASSERT_TRUE(point && point->canCast<Boxed::Point>());
    EXPECT_EQ(static_cast<Boxed::Rect&>(*rect).getValue(), ::tz::Rect());
    EXPECT_EQ(static_cast<Boxed::Point&>(*point).getValue(), ::tz::Point());
}

TEST(BoxedByName, MouseEventStartsAsTheEmptyRecord) {
    ObjectRef<Object> made = adoptRef(ClassList::instance().createObject("MouseEvent"));
    ASSERT_TRUE(made && made->canCast<Boxed::MouseEvent>());
    // The record is read in place inside the boxed object, so it is valid only while made holds
    // that object.
    const ::tz::MouseEvent& event = static_cast<Boxed::MouseEvent&>(*made).getEvent();
    EXPECT_EQ(event.eventClass, kMouseEvent);
    EXPECT_EQ(event.type, 0);
    EXPECT_EQ(event.time, 0.0);
    EXPECT_EQ(event.keys, 0u);
    // The empty record is not all zeros: the input source starts at 3 and finalWord at -1.
    // Clearing the whole record to zero bytes would fail these two checks.
    EXPECT_EQ(event.inputSource, 3u);
    for (std::uint8_t byte : event.inputData)
        EXPECT_EQ(byte, 0);
    EXPECT_EQ(event.position, ::tz::Point());
    EXPECT_EQ(event.finalWord, -1);
}

// Each field of the source gets a value that the empty record does not have, so a field left out
// of the copy shows up as its default. The time is the exception: 4.5 goes in and 0.0 comes out.
TEST(BoxedByName, MouseEventFromAnEventCopiesAllButTheTime) {
    ::tz::MouseEvent source = ::tz::MouseEvent::make(::tz::MouseEvent::kUp, ::tz::Point(12, -7), 0x29, 4.5);
    // Touch reads back as 1 below, which differs from the 3 of an empty record.
    source.inputSource = ::tz::MouseEvent::kTouchInput;
    source.clickCount = 2;
    // The bytes run from 1 to 16, so a byte that is lost, repeated or moved makes the comparison
    // fail.
    for (std::uint8_t i = 0; i < 16; ++i)
        source.inputData[i] = static_cast<std::uint8_t>(i + 1);
    // Both 32-bit halves are non-zero and differ, so a copy that kept only the low half would give
    // 6 and fail.
    source.finalWord = 0x0000000500000006;
    const auto boxed = make(new Boxed::MouseEvent(source));
    const ::tz::MouseEvent& copy = boxed->getEvent();
    EXPECT_EQ(copy.eventClass, kMouseEvent);
    EXPECT_EQ(copy.type, ::tz::MouseEvent::kUp);
    // Boxing drops the time stamp on purpose of the rule tested here; all other fields checked
    // below keep the source's values.
    EXPECT_EQ(copy.time, 0.0);
    EXPECT_EQ(copy.keys, 0x29u);
    EXPECT_EQ(copy.inputSource, 1u);
    EXPECT_EQ(copy.clickCount, 2);
    // inputData is an array member, so sizeof covers all its bytes and not just a pointer.
    EXPECT_EQ(std::memcmp(copy.inputData, source.inputData, sizeof(copy.inputData)), 0);
    EXPECT_EQ(copy.position, ::tz::Point(12, -7));
    EXPECT_EQ(copy.finalWord, 0x0000000500000006);
}

// ---- script property writes ----------------------------------------------------------------------------

struct WriteCase {
    const char* what;
    Variant value;
    // What each field must read as an integer after the write, the same for all six field names.
    std::int32_t stored;
};

// GoogleTest prints a failing parameter through this operator, so the label appears instead of the
// bytes of the struct. The operators for the other case types serve the same purpose.
std::ostream& operator<<(std::ostream& out, const WriteCase& c) { return out << c.what; }

class BoxedWrites : public ::testing::TestWithParam<WriteCase> {};

// Runs one value through the four rectangle edges and both point coordinates. A value that is not
// a number is still accepted: the write reports success and stores zero.
TEST_P(BoxedWrites, EveryFieldTakesNumbersAndReadsZeroForTheRest) {
    const WriteCase& c = GetParam();
    // The starting values are non-zero and match no expected result, so a write that was reported
    // as handled but left the field alone cannot pass.
    const auto rect = makeRect(11, 12, 13, 14);
    const auto point = makePoint(21, 22);
    for (const char* name : {"left", "top", "right", "bottom"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(rect->setProperty(name, c.value));
        Variant read;
        ASSERT_TRUE(rect->getProperty(read, name));
        // The field stays an integer whatever was written: after 2.9 it reads as the integer 2,
        // not as a floating value.
        EXPECT_TRUE(read.isInt());
        EXPECT_EQ(read.asInt(), c.stored);
    }
    for (const char* name : {"x", "y"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(point->setProperty(name, c.value));
        Variant read;
        ASSERT_TRUE(point->getProperty(read, name));
        EXPECT_EQ(read.asInt(), c.stored);
    }
}

// Integers and floating values overflow differently. The 64-bit 0x100000005 loses its upper half
// and becomes 5, while 1e12 is held at the largest 32-bit value. Fractions are cut toward zero, so
// -2.9 gives -2 and not -3. Text is not parsed, so even "12" stores 0.
const WriteCase kWriteCases[] = {
    {"integer", Variant(std::int32_t{7}), 7},
    {"negative integer", Variant(std::int32_t{-40}), -40},
    {"integer beyond 32 bits is narrowed", Variant(std::int64_t{0x100000005}), 5},
    {"floating truncated", Variant(2.9), 2},
    {"negative floating toward zero", Variant(-2.9), -2},
    {"huge floating held to the range", Variant(1e12), std::numeric_limits<std::int32_t>::max()},
    {"huge negative floating held to the range", Variant(-1e12), std::numeric_limits<std::int32_t>::min()},
    {"NaN reads zero", Variant(std::nan("")), 0},
    {"numeric text reads zero", Variant("12"), 0},
    {"text reads zero", Variant("abc"), 0},
    {"empty value reads zero", Variant(), 0},
};

INSTANTIATE_TEST_SUITE_P(Boxed, BoxedWrites, ::testing::ValuesIn(kWriteCases), test::CaseName());

TEST(BoxedProperties, UnknownNamesAndReadOnlyEventPropertiesAreNotHandled) {
    const auto rect = makeRect(1, 2, 3, 4);
    const auto point = makePoint(1, 2);
    const auto event = make(new Boxed::MouseEvent);
    Variant read;
    // A false answer means the name is not handled, unlike a bad value for a known name, which is
    // handled and stores zero.
    EXPECT_FALSE(rect->setProperty("x", Variant(std::int32_t{1})));
    EXPECT_FALSE(rect->getProperty(read, "width"));
    EXPECT_FALSE(point->setProperty("left", Variant(std::int32_t{1})));
    // A null name must be answered as unknown and not be read as a string.
    EXPECT_FALSE(point->getProperty(read, nullptr));
    // Both event properties can be read, but writing them is refused even with a value of the
    // matching kind.
    EXPECT_FALSE(event->setProperty("modifier", Variant(std::int32_t{8})));
    EXPECT_FALSE(event->setProperty("mouseLoc", objectValue(point.get())));
    // The refused writes must also have left the values as they were.
    EXPECT_EQ(rect->getValue(), ::tz::Rect(1, 2, 3, 4));
    EXPECT_EQ(point->getValue(), ::tz::Point(1, 2));
}

// The property keeps only bits 3 to 6 of the key state, a mask of 0x78, and drops the rest.
TEST(BoxedProperties, ModifierIsTheModifierBitsOfTheKeyState) {
    struct Case {
        std::uint32_t keys;
        std::int32_t modifier;
    };
    // 0x7F & 0x78 gives 0x78, while 0x07 and 0x80 lie wholly below and above the mask and give 0.
    // With all 32 bits set the answer is still 0x78, and 0x28 lies inside the mask and passes
    // unchanged.
    for (const Case c :
         {Case{0x7F, 0x78}, Case{0x07, 0}, Case{0x80, 0}, Case{0xFFFFFFFF, 0x78}, Case{0x28, 0x28}}) {
        ::tz::MouseEvent source;
        source.keys = c.keys;
        const auto event = make(new Boxed::MouseEvent(source));
        Variant read;
        ASSERT_TRUE(event->getProperty(read, "modifier"));
        EXPECT_EQ(read.asInt(), c.modifier) << "keys " << c.keys;
    }
}

// ---- methods -------------------------------------------------------------------------------------------

struct InsideCase {
    const char* what;
    ::tz::Rect rect;
    ::tz::Point point;
    // The answer expected from both the script method and the direct C++ call.
    bool inside;
};

std::ostream& operator<<(std::ostream& out, const InsideCase& c) { return out << c.what; }

class BoxedPointInside : public ::testing::TestWithParam<InsideCase> {};

// A point is inside when left <= x < right and top <= y < bottom. In a rectangle from 0 to 10 the
// last inside pixel is (9, 9), and x = 10 is already out.
TEST_P(BoxedPointInside, LeftAndTopInsideRightAndBottomOutside) {
    const InsideCase& c = GetParam();
    const auto rect = make(new Boxed::Rect(c.rect));
    const auto point = make(new Boxed::Point(c.point));
    const Variant argument = objectValue(point.get());
    Variant result;
    // The assertion covers only that the method was handled; whether the point is inside comes
    // back in result.
    ASSERT_TRUE(call(*rect, "pointInside", result, &argument));
    EXPECT_EQ(result.asBool(), c.inside);
    // The script method and the C++ overload must agree, so a change to one has to be made in the
    // other.
    EXPECT_EQ(rect->pointInside(c.point.x, c.point.y), c.inside);
}

// Empty and turned over rectangles hold no point. With left and right both 5 no x satisfies 5 <= x
// < 5, and with left 10 and right 0 the point (5, 5) already fails the left test, as the edges are
// not swapped into order first.
const InsideCase kInsideCases[] = {
    {"top left corner", {0, 0, 10, 10}, {0, 0}, true},
    {"last pixel", {0, 0, 10, 10}, {9, 9}, true},
    {"right edge", {0, 0, 10, 10}, {10, 5}, false},
    {"bottom edge", {0, 0, 10, 10}, {5, 10}, false},
    {"left of it", {0, 0, 10, 10}, {-1, 5}, false},
    {"above it", {0, 0, 10, 10}, {5, -1}, false},
    {"negative rectangle", {-20, -20, -10, -10}, {-15, -11}, true},
    {"no width", {5, 5, 5, 10}, {5, 6}, false},
    {"no height", {5, 5, 10, 5}, {6, 5}, false},
    {"turned over", {10, 10, 0, 0}, {5, 5}, false},
};

INSTANTIATE_TEST_SUITE_P(Boxed, BoxedPointInside, ::testing::ValuesIn(kInsideCases), test::CaseName());

// A wrong or missing argument is no error for these methods: the call counts as handled and the
// answer is false.
TEST(BoxedMethods, ArgumentsOfTheWrongKindAnswerFalse) {
    const auto rect = makeRect(0, 0, 10, 10);
    const auto point = makePoint(1, 1);
    // A separate object with the same edges, so that a true answer has to come from comparing
    // fields and not addresses.
    const auto sameRect = makeRect(0, 0, 10, 10);
    const auto event = make(new Boxed::MouseEvent);
    // Differs from rect in the bottom edge only, so a comparison that skips the last field would
    // be caught.
    const auto otherRect = makeRect(0, 0, 10, 11);
    const auto samePoint = makePoint(1, 1);
    const auto otherPoint = makePoint(1, 2);
    struct Case {
        const char* what;
        // Borrowed from the references declared above the table, which live to the end of the
        // test.
        Object* target;
        const char* method;
        Variant argument;
        // When false the message is sent without arguments and the argument column is not used.
        bool hasArgument;
        bool answer;
    };
    const Case cases[] = {
        {"rect equals equal rect", rect.get(), "equals", objectValue(sameRect.get()), true, true},
        {"rect equals itself", rect.get(), "equals", objectValue(rect.get()), true, true},
        {"rect equals other rect", rect.get(), "equals", objectValue(otherRect.get()), true, false},
        {"rect equals point", rect.get(), "equals", objectValue(point.get()), true, false},
        {"rect equals number", rect.get(), "equals", Variant(std::int32_t{0}), true, false},
        {"rect equals text", rect.get(), "equals", Variant("Rect"), true, false},
        {"rect equals nothing", rect.get(), "equals", Variant(), false, false},
        {"point inside with rect", rect.get(), "pointInside", objectValue(sameRect.get()), true, false},
        {"point inside with event", rect.get(), "pointInside", objectValue(event.get()), true, false},
        {"point inside with number", rect.get(), "pointInside", Variant(std::int32_t{1}), true, false},
        {"point inside with nothing", rect.get(), "pointInside", Variant(), false, false},
        {"point equals equal point", point.get(), "equals", objectValue(samePoint.get()), true, true},
        {"point equals other point", point.get(), "equals", objectValue(otherPoint.get()), true, false},
        {"point equals rect", point.get(), "equals", objectValue(rect.get()), true, false},
        {"point equals number", point.get(), "equals", Variant(std::int32_t{1}), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The result starts as a non-zero number, so a method that reports success without writing
        // its answer is not mistaken for one that answered false.
        Variant result(std::int32_t{99});
        // Every row must be handled, including those whose answer is false. The two outcomes are
        // checked apart.
        ASSERT_TRUE(call(*c.target, c.method, result, c.hasArgument ? &c.argument : nullptr));
        EXPECT_EQ(result.asBool(), c.answer);
    }
}

TEST(BoxedMethods, UnknownMethodsAreNotHandled) {
    const auto rect = makeRect(0, 0, 1, 1);
    const auto point = makePoint(0, 0);
    Variant result;
    EXPECT_FALSE(call(*rect, "contains", result));
    // Only the rectangle offers clone to scripts; the same name sent to a point is not handled,
    // just as pointInside is not.
    EXPECT_FALSE(call(*point, "clone", result));
    EXPECT_FALSE(call(*point, "pointInside", result));
}

TEST(BoxedMethods, CloneMethodAnswersANewEqualRectangleOwnedByTheResult) {
    const auto rect = makeRect(1, 2, 3, 4);
    Variant result;
    ASSERT_TRUE(call(*rect, "clone", result));
    // The pointer is borrowed from result, which owns the new rectangle, so it must not be used
    // after result is cleared or goes away.
    auto* copy = unknown_cast<Boxed::Rect>(result.asUnknown());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, rect.get());
    EXPECT_EQ(copy->getValue(), ::tz::Rect(1, 2, 3, 4));
    // Changing the original afterwards shows that the clone has its own edges and does not refer
    // back to it.
    rect->setValue(::tz::Rect(5, 6, 7, 8));
    EXPECT_EQ(copy->getValue(), ::tz::Rect(1, 2, 3, 4));
}

TEST(BoxedEquality, EqualByFieldsWithinTheClassIdentityOtherwise) {
    const auto rect = makeRect(1, 2, 3, 4);
    const auto point = makePoint(1, 2);
    // The temporary rectangle lives until the end of the full expression, so it is still there
    // while equals runs.
    EXPECT_TRUE(rect->equals(*makeRect(1, 2, 3, 4)));
    EXPECT_FALSE(rect->equals(*makeRect(1, 2, 3, 5)));
    // The point's 1 and 2 match the rectangle's left and top, yet objects of different classes are
    // never equal here, in either direction.
    EXPECT_FALSE(rect->equals(*point));
    EXPECT_TRUE(point->equals(*makePoint(1, 2)));
    // The same two numbers swapped must differ, which catches a comparison that mixes up x and y.
    EXPECT_FALSE(point->equals(*makePoint(2, 1)));
    EXPECT_FALSE(point->equals(*rect));
    EXPECT_TRUE(point->equals(*point));
}

TEST(BoxedPointCast, FindsOnlyPoints) {
    const auto point = makePoint(3, 4);
    const auto rect = makeRect(0, 0, 1, 1);
    EXPECT_EQ(Boxed::Point::cast(point->asUnknown()), point.get());
    // Starting from another interface of the same object must lead back to the same address, so
    // the cast has to ask the object and not just reinterpret the pointer.
    EXPECT_EQ(Boxed::Point::cast(static_cast<IScriptable*>(point.get())), point.get());
    EXPECT_EQ(Boxed::Point::cast(rect->asUnknown()), nullptr);
    // Null is a valid input and gives null, so callers may pass the content of a value without
    // testing it first.
    EXPECT_EQ(Boxed::Point::cast(nullptr), nullptr);
}

// ---- storage -------------------------------------------------------------------------------------------

TEST(BoxedStorage, SavesIntegersUnderTheirNames) {
    // All six numbers differ, so a value saved under the wrong name is noticed. The names are part
    // of the stored form, and renaming one would make older data load as zero.
    const auto rect = makeRect(1, 2, 3, 4);
    const auto point = makePoint(-5, 6);
    Attributes rectList;
    Attributes pointList;
    ASSERT_TRUE(rect->save(Storage(rectList)));
    ASSERT_TRUE(point->save(Storage(pointList)));
    struct Expected {
        Attributes* list;
        const char* name;
        std::int32_t value;
    };
    for (const Expected e :
         {Expected{&rectList, "left", 1}, Expected{&rectList, "top", 2}, Expected{&rectList, "right", 3},
          Expected{&rectList, "bottom", 4}, Expected{&pointList, "x", -5}, Expected{&pointList, "y", 6}}) {
        Variant value;
        ASSERT_TRUE(e.list->getAttribute(value, e.name)) << e.name;
        // The type matters as well as the number, since load reads a value stored as text as zero.
        EXPECT_TRUE(value.isInt()) << e.name;
        EXPECT_EQ(value.asInt(), e.value) << e.name;
    }
}

// Loading sets every field and never keeps an old one. From 7, 8.75, the text "9" and a missing
// entry the rectangle becomes (7, 8, 0, 0), although it held (11, 12, 13, 14) before.
TEST(BoxedStorage, LoadReadsMissingAndNonNumericValuesAsZero) {
    Attributes list;
    ASSERT_TRUE(Attributes::setInt64Value(list, "left", 7));
    ASSERT_TRUE(Attributes::setFloatValue(list, "top", 8.75));
    ASSERT_TRUE(Attributes::setStringValue(list, "right", "9"));
    // "bottom" is missing.
    const auto rect = makeRect(11, 12, 13, 14);
    // Missing or non-numeric entries do not make the load fail; success does not mean that all
    // fields were present.
    EXPECT_TRUE(rect->load(Storage(list)));
    EXPECT_EQ(rect->getValue(), ::tz::Rect(7, 8, 0, 0));

    Attributes pointList;
    ASSERT_TRUE(Attributes::setStringValue(pointList, "x", "abc"));
    ASSERT_TRUE(Attributes::setInt64Value(pointList, "y", -3));
    // Starts at a non-zero x, so the 0 read from "abc" is seen to replace it.
    const auto point = makePoint(5, 5);
    EXPECT_TRUE(point->load(Storage(pointList)));
    EXPECT_EQ(point->getValue(), ::tz::Point(0, -3));
}

enum class Format { kXml, kJson, kBinary };

struct FormatCase {
    const char* what;
    Format format;
};

std::ostream& operator<<(std::ostream& out, const FormatCase& c) { return out << c.what; }

// The archive works on the caller's stream, which has to outlive it. Binary is the default branch,
// so a format added to the enum without its own case would be tested as binary without any
// warning.
std::unique_ptr<Archive> makeArchive(Format format, IStream& stream) {
    switch (format) {
    case Format::kXml:
        return std::make_unique<XmlArchive>(stream);
    case Format::kJson:
        return std::make_unique<JsonArchive>(stream);
    default:
        return std::make_unique<BinaryArchive>(stream);
    }
}

class BoxedArchive : public ::testing::TestWithParam<FormatCase> {};

TEST_P(BoxedArchive, RectAndPointComeBackEqual) {
    // Negative edges and 300000, which does not fit in 16 bits, show that sign and width survive.
    // The point adds the smallest 32-bit integer.
    const auto rect = makeRect(-1, 2, 300000, -4);
    const auto point = makePoint(std::numeric_limits<std::int32_t>::min(), 77);
    // The casts give both list entries the common type Object*, without which the list's element
    // type could not be deduced.
    for (Object* original : {static_cast<Object*>(rect.get()), static_cast<Object*>(point.get())}) {
        MemoryStream stream;
        // The archive is a temporary, so it is gone before the stream is rewound and read by a
        // second one.
        ASSERT_TRUE(makeArchive(GetParam().format, *stream.asStream())->saveInstance("value", *original));
        // Writing leaves the position behind the data; without going back to the start the load
        // would find nothing.
        stream.seek(0, IStream::kSeekSet);
        // The new object comes from the type information of the original, so one loop body serves
        // both classes.
        ObjectRef<Object> loaded = adoptRef(original->getTypeInfo().newObject());
        ASSERT_TRUE(makeArchive(GetParam().format, *stream.asStream())->loadInstance("value", *loaded));
        EXPECT_TRUE(loaded->equals(*original)) << Archive::getClassName(*original);
    }
}

const FormatCase kFormatCases[] = {
    {"XML", Format::kXml},
    {"JSON", Format::kJson},
    {"binary", Format::kBinary},
};

INSTANTIATE_TEST_SUITE_P(Boxed, BoxedArchive, ::testing::ValuesIn(kFormatCases), test::CaseName());

// Here the loader is not handed an object to fill. It has to create the rectangle and the point
// itself while reading the document, which the test above does not cover.
TEST(BoxedArchiveNested, DocumentsMakeTheValuesByTheirStoredNames) {
    Attributes document;
    // The reference returned by makeRect ends with this statement, so the document must hold one
    // of its own until it is saved.
    ASSERT_TRUE(
        Attributes::setObjectValue(document, "area", makeRect(1, 2, 3, 4)->asUnknown(), IAttributes::kShare));
    ASSERT_TRUE(
        Attributes::setObjectValue(document, "spot", makePoint(5, 6)->asUnknown(), IAttributes::kShare));
    MemoryStream stream;
    ASSERT_TRUE(XmlArchive(*stream.asStream()).saveObject("doc", document));
    stream.seek(0, IStream::kSeekSet);
    Attributes loaded;
    ASSERT_TRUE(XmlArchive(*stream.asStream()).loadObject("doc", loaded));
    Variant area;
    Variant spot;
    ASSERT_TRUE(loaded.getAttribute(area, "area"));
    ASSERT_TRUE(loaded.getAttribute(spot, "spot"));
    // The casts succeed only if the loaded values are of the right classes and not plain attribute
    // lists.
    const auto* rect = unknown_cast<Boxed::Rect>(area.asUnknown());
    const auto* point = unknown_cast<Boxed::Point>(spot.asUnknown());
    ASSERT_TRUE(rect && point);
    EXPECT_EQ(rect->getValue(), ::tz::Rect(1, 2, 3, 4));
    EXPECT_EQ(point->getValue(), ::tz::Point(5, 6));
}

// ---- the mouse event's point ---------------------------------------------------------------------------

TEST(BoxedMouseLocation, EveryReadAnswersTheSamePointWithTheEventsLocation) {
    const auto event = make(new Boxed::MouseEvent(::tz::MouseEvent::make(0, ::tz::Point(30, 40), 0)));
    Variant first;
    ASSERT_TRUE(event->getProperty(first, "mouseLoc"));
    // Borrowed from first, which stays filled to the end of the test and so keeps the point alive
    // for the checks after the second read.
    Boxed::Point* point = unknown_cast<Boxed::Point>(first.asUnknown());
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->getValue(), ::tz::Point(30, 40));

    // A script moves the point it got; the next read puts the location back into the same object.
    ASSERT_TRUE(point->setProperty("x", Variant(std::int32_t{1})));
    Variant second;
    ASSERT_TRUE(event->getProperty(second, "mouseLoc"));
    // A script may hold on to the point, so its identity must not change between reads. The cost
    // is that a later read also overwrites what the script wrote: (1, 40) becomes (30, 40) again.
    EXPECT_EQ(unknown_cast<Boxed::Point>(second.asUnknown()), point);
    EXPECT_EQ(point->getValue(), ::tz::Point(30, 40));
}

TEST(BoxedMouseLocation, PointOutlivesTheEventThatMadeIt) {
    // Declared outside the inner block, so that it still holds the point after the event's
    // reference has ended.
    Variant kept;
    {
        const auto event = make(new Boxed::MouseEvent(::tz::MouseEvent::make(0, ::tz::Point(3, 4), 0)));
        ASSERT_TRUE(event->getProperty(kept, "mouseLoc"));
    }
    // The value's own reference keeps the point alive; the point must not need the event for its
    // coordinates.
    const auto* point = unknown_cast<Boxed::Point>(kept.asUnknown());
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->getValue(), ::tz::Point(3, 4));
}

struct CloneOrderCase {
    const char* what;
    // When true the location is read first, so the point already exists at the time of cloning.
    bool readBeforeClone;
    // Chooses which of the two events is released first; the other must still answer afterwards.
    bool sourceFirst;
};

std::ostream& operator<<(std::ostream& out, const CloneOrderCase& c) { return out << c.what; }

class BoxedMouseEventClone : public ::testing::TestWithParam<CloneOrderCase> {};

TEST_P(BoxedMouseEventClone, CloneSharesThePointAndEitherGoesFirst) {
    const CloneOrderCase& c = GetParam();
    // 0x08 lies within the modifier mask 0x78, so the clone must report the same 0x08 as its
    // modifiers.
    ObjectRef<Object> source = makeRef<Boxed::MouseEvent>(::tz::MouseEvent::make(1, ::tz::Point(8, 9), 0x08));
    Variant before;
    if (c.readBeforeClone) {
        ASSERT_TRUE(source->getProperty(before, "mouseLoc"));
    }
    ObjectRef<Object> cloned = adoptRef(source->clone());
    ASSERT_TRUE(cloned && cloned->canCast<Boxed::MouseEvent>());
    const auto& copy = static_cast<const Boxed::MouseEvent&>(*cloned);
    EXPECT_EQ(copy.getEvent().position, ::tz::Point(8, 9));
    EXPECT_EQ(copy.getModifiers(), 0x08u);
    if (c.readBeforeClone) {
        // The clone refers to the very same point object, not to an equal copy.
        EXPECT_EQ(&copy.getLocation(), unknown_cast<Boxed::Point>(before.asUnknown()));
    }
    // Drops the test's own reference. Otherwise it would keep the shared point alive and hide an
    // event that releases the point without having counted a reference for itself.
    before.clear();

    // These are aliases of the two variables, not further references, so setting first to null
    // really lets go of that event.
    ObjectRef<Object>& first = c.sourceFirst ? source : cloned;
    ObjectRef<Object>& second = c.sourceFirst ? cloned : source;
    first = nullptr;
    Variant after;
    // The remaining event must answer with a live point whether it shared one or has to make it
    // now.
    ASSERT_TRUE(second->getProperty(after, "mouseLoc"));
    const auto* point = unknown_cast<Boxed::Point>(after.asUnknown());
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->getValue(), ::tz::Point(8, 9));
    // Cleared before the last event goes, so that the event's release is the one that ends the
    // point.
    after.clear();
    second = nullptr;
}

// All four combinations of the two switches, as the sharing and the release order each affect how
// the point's references are counted.
const CloneOrderCase kCloneOrderCases[] = {
    {"point made before clone, source goes first", true, true},
    {"point made before clone, clone goes first", true, false},
    {"no point yet, source goes first", false, true},
    {"no point yet, clone goes first", false, false},
};

INSTANTIATE_TEST_SUITE_P(Boxed, BoxedMouseEventClone, ::testing::ValuesIn(kCloneOrderCases),
                         test::CaseName());

} // namespace
} // namespace tz
