// The parameters' script face: the published tables, properties and methods.
#include "framework/application/parameters/Parameter.h"

#include "foundation/objects/core/String.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/testing/ObjectTesting.h"
#include "framework/application/parameters/FloatParam.h"
#include "framework/application/parameters/IntParam.h"
#include "framework/application/parameters/ScrollParam.h"
#include "framework/application/parameters/testing/ParamTesting.h"
#include "platform/base/testing/TestNames.h"
#include "platform/system/threads/SignalHandler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace tz {
namespace {

using test::make;
using test::RecordingController;
using Events = std::vector<std::string>;

// Puts quotes round a text so that an empty one and a null pointer give different rows. For
// example, getNormalized publishes "" as its arguments, while setValue publishes null as its
// result.
std::string quotedOrNullText(const char* text) { return text ? "\"" + std::string(text) + "\"" : "null"; }

// Flattens the method table into one row per entry and compares the whole list. The vectors
// compare element by element, so adding, dropping or reordering an entry fails as surely as
// changing its text.
TEST(ParamScriptTables, MethodsArePublishedExactly) {
    std::vector<std::string> rows;
    // The walk ends at an entry whose name is null, so the published table needs such an entry
    // last. A null table gives no rows.
    for (const MethodDefinition* m = Parameter::typeInfo.getMethods(); m && m->name; ++m)
        rows.push_back(std::string(m->name) + " | " + quotedOrNullText(m->arguments) + " | " +
                       quotedOrNullText(m->result));
    const std::vector<std::string> expected = {
        "setValue | \"value: variant, update: bool = false\" | null",
        "fromString | \"str: string, update: bool = false\" | null",
        "setNormalized | \"value: float, upate: bool = false\" | null",
        "getNormalized | \"\" | \"float\"",
        "setFormatter | \"formatter: Formatter\" | null",
        "setCurve | \"curve: string\" | null",
        "isType | \"type: string\" | \"bool\"",
        "setSignalAlways | \"state: bool = true\" | null",
    };
    EXPECT_EQ(rows, expected);
}

// Same walk over the property table, with the kind of a property written as its numeric code. A
// property that changes kind fails here even if it keeps its name and place.
TEST(ParamScriptTables, PropertiesArePublishedWithTheirKinds) {
    std::vector<std::string> rows;
    for (const PropertyDefinition* p = Parameter::typeInfo.getProperties(); p && p->name; ++p) {
        char word[16];
        // Hex without leading zeros, as in "0x5". A 32-bit code needs at most 11 bytes with the
        // terminator, so 16 are enough.
        std::snprintf(word, sizeof(word), "0x%X", p->typeCode);
        rows.push_back(std::string(p->name) + " " + word);
    }
    const std::vector<std::string> expected = {"type 0x10101", "value 0x5",     "min 0x5",
                                               "max 0x5",      "default 0x5",   "name 0x301",
                                               "string 0x301", "enabled 0x401", "signalAlways 0x401",
                                               "reverse 0x401"};
    EXPECT_EQ(rows, expected);
}

// The subclasses answer null for tables of their own and derive from Parameter, so the names
// checked above are the ones a script meets on them too. The tests below read and call those names
// on an IntParam.
TEST(ParamScriptTables, SubclassesAddNoTablesOfTheirOwn) {
    for (const ClassDescription* record :
         {&IntParam::typeInfo, &FloatParam::typeInfo, &ScrollParam::typeInfo}) {
        EXPECT_EQ(record->getMethods(), nullptr) << record->getName();
        EXPECT_EQ(record->getProperties(), nullptr) << record->getName();
        EXPECT_TRUE(record->derivesFrom(Parameter::typeInfo));
    }
}

// ---- properties ----------------------------------------------------------------------------------------

class ParamScript : public ::testing::Test {
protected:
    // Sets the maximum before the value, and gives the value 4, the default 2 and the maximum 10
    // different numbers so that mixed-up properties show. The value is stored without update,
    // which leaves the controller's event list empty for the tests that check it.
    void SetUp() override {
        ZorvResetSignalHandler();
        parameter = make(new IntParam("gain"));
        parameter->connect(controller.get(), 3);
        parameter->setMax(Variant(10));
        parameter->setValue(Variant(4), false);
        parameter->setDefault(Variant(2));
    }
    void TearDown() override { ZorvResetSignalHandler(); }

    // Takes over a freshly made message, so callers can pass a bare new Message and never release
    // it. The returned bool says whether the method was handled; the method's own answer goes into
    // result.
    bool call(Variant& result, Message* message) {
        auto held = make(message);
        return parameter->invokeMethod(result, *held);
    }

    // Declared before the parameter: members are destroyed in reverse order, so the controller is
    // still there when the parameter connected to it goes.
    ObjectRef<RecordingController> controller = make(new RecordingController);
    ObjectRef<IntParam> parameter;
};

// Expected values are kept as text so that numbers, strings and switches fit in one table. A
// switch reads as "1" or "0".
struct GetCase {
    const char* what;
    const char* property;
    std::string text; // the value's text form
};

// Each case runs as a test of its own with a fresh SetUp, so the cases may rely on the starting
// values 4, 0..10 and 2.
class ParamScriptGet : public ParamScript, public ::testing::WithParamInterface<GetCase> {};

TEST_P(ParamScriptGet, ReadsThePropertyByName) {
    Variant value;
    ASSERT_TRUE(parameter->getProperty(value, GetParam().property));
    EXPECT_EQ(test::valueText(value), GetParam().text);
}

// The expected texts come from SetUp: "string" gives "4" because no formatter is set, and
// signalAlways is "0" because no flag was touched.
INSTANTIATE_TEST_SUITE_P(Table, ParamScriptGet,
                         ::testing::Values(GetCase{"type", "type", "1"}, GetCase{"value", "value", "4"},
                                           GetCase{"min", "min", "0"}, GetCase{"max", "max", "10"},
                                           GetCase{"default", "default", "2"},
                                           GetCase{"name", "name", "gain"}, GetCase{"string", "string", "4"},
                                           GetCase{"enabled", "enabled", "1"},
                                           GetCase{"signalAlways", "signalAlways", "0"},
                                           GetCase{"reverse", "reverse", "0"}),
                         test::CaseName());

// An unknown name is refused by a false return, and so is a null one. The same false answers a
// write to "type", which can be read but not written.
TEST_F(ParamScript, UnknownPropertiesAreNotHandled) {
    Variant value;
    EXPECT_FALSE(parameter->getProperty(value, "volume"));
    EXPECT_FALSE(parameter->getProperty(value, nullptr));
    EXPECT_FALSE(parameter->setProperty("volume", Variant(1)));
    EXPECT_FALSE(parameter->setProperty("type", Variant(2))) << "read only";
    EXPECT_EQ(parameter->getType(), IParameter::kIntType);
}

// The property written and the one read back may differ, because some writes show their effect
// elsewhere: a new minimum is checked through the value it pushes up.
struct SetCase {
    const char* what;
    const char* property;
    Variant value;
    const char* readBack; // the property read again
    std::string text;
};

class ParamScriptSet : public ParamScript, public ::testing::WithParamInterface<SetCase> {};

// The parameter is connected, so an update would be recorded. The empty event list shows that
// writing a property stores without telling the controller.
TEST_P(ParamScriptSet, WritesThePropertyWithoutUpdate) {
    const SetCase& c = GetParam();
    ASSERT_TRUE(parameter->setProperty(c.property, c.value));
    Variant value;
    ASSERT_TRUE(parameter->getProperty(value, c.readBack));
    EXPECT_EQ(test::valueText(value), c.text);
    EXPECT_TRUE(controller->events.empty());
}

// SetUp leaves the value at 4, so a minimum of 6 lifts it to 6 and a maximum of 3 lowers it to 3.
// The default 9.5 is cut to 9, and the text "8" is converted to the number 8.
INSTANTIATE_TEST_SUITE_P(Table, ParamScriptSet,
                         ::testing::Values(SetCase{"value as number", "value", Variant(7), "value", "7"},
                                           SetCase{"value as text", "value", Variant("8"), "value", "8"},
                                           SetCase{"min bounds the value", "min", Variant(6), "value", "6"},
                                           SetCase{"max bounds the value", "max", Variant(3), "value", "3"},
                                           SetCase{"default", "default", Variant(9.5), "default", "9"},
                                           SetCase{"name", "name", Variant("trim"), "name", "trim"},
                                           SetCase{"string", "string", Variant("5"), "value", "5"},
                                           SetCase{"enabled", "enabled", Variant(false), "enabled", "0"},
                                           SetCase{"signalAlways", "signalAlways", Variant(true),
                                                   "signalAlways", "1"},
                                           SetCase{"reverse", "reverse", Variant(true), "reverse", "1"}),
                         test::CaseName());

// ---- methods -------------------------------------------------------------------------------------------

TEST_F(ParamScript, SetValueAndFromStringUpdateOnlyWhenAsked) {
    Variant result;
    // With one argument the update switch is off, so 5 is stored silently. The calls after it give
    // the switch as an integer, a double and a text.
    ASSERT_TRUE(call(result, new Message("setValue", Variant(5))));
    ASSERT_TRUE(call(result, new Message("setValue", Variant("6"), Variant(1))));
    ASSERT_TRUE(call(result, new Message("fromString", Variant("7"), Variant(0))));
    ASSERT_TRUE(call(result, new Message("fromString", Variant("8"), Variant(2.0))));
    ASSERT_TRUE(call(result, new Message("setValue", Variant(9), Variant("1"))))
        << "a text is no truth value";
    // The numbers 1 and 2.0 switch the update on; 0, a missing argument and the text "1" leave it
    // off. Hence 6 and 8 are reported, and 5, 7 and 9 are not.
    EXPECT_EQ(controller->events, (Events{"update 6", "update 8"}));
    // The last call was refused its update but not its value.
    EXPECT_EQ(parameter->getIntValue(), 9);
}

TEST_F(ParamScript, NormalizedValuesTravelAsFloats) {
    Variant result;
    ASSERT_TRUE(call(result, new Message("setNormalized", Variant(0.5))));
    EXPECT_TRUE(controller->events.empty()) << "one argument: no update";
    // 0.3 of the range 0..10 is stored as 3, which is why the controller sees "update 3" and not
    // the normalized number.
    ASSERT_TRUE(call(result, new Message("setNormalized", Variant(0.3), Variant(1))));
    EXPECT_EQ(controller->events, (Events{"update 3"}));
    ASSERT_TRUE(call(result, new Message("getNormalized")));
    EXPECT_TRUE(result.isFloat());
    // The stored 3 reads back as 3/10. The tolerance covers the rounding of 0.3 in single
    // precision.
    EXPECT_NEAR(result.asDouble(), 0.3, 1e-6);
}

TEST_F(ParamScript, SetSignalAlwaysDefaultsToOn) {
    Variant result;
    ASSERT_TRUE(call(result, new Message("setSignalAlways")));
    EXPECT_TRUE(parameter->hasFlag(IParameter::kSignalAlways));
    // Cleared here so that the explicit true in the next call has something to change.
    ASSERT_TRUE(call(result, new Message("setSignalAlways", Variant(0))));
    EXPECT_FALSE(parameter->hasFlag(IParameter::kSignalAlways));
    ASSERT_TRUE(call(result, new Message("setSignalAlways", Variant(true))));
    EXPECT_TRUE(parameter->hasFlag(IParameter::kSignalAlways));
}

TEST_F(ParamScript, SetFormatterTakesTheFormatterFaceOrNothing) {
    Variant result;
    auto formatter = make(new test::PrefixFormatter("#", false));
    Variant argument;
    argument.setObject(formatter.get());
    ASSERT_TRUE(call(result, new Message("setFormatter", argument)));
    // The cast picks the formatter's IFormatter face, the pointer that getFormatter hands back.
    EXPECT_EQ(parameter->getFormatter(), static_cast<IFormatter*>(formatter.get()));
    String text;
    parameter->getString(text);
    EXPECT_EQ(text.toUTF8(), "#4");

    // A plain Object has no IFormatter face. The call still counts as handled, and takes the old
    // formatter away.
    auto plain = make(new Object);
    Variant other;
    other.setObject(plain.get());
    ASSERT_TRUE(call(result, new Message("setFormatter", other)));
    EXPECT_EQ(parameter->getFormatter(), nullptr) << "an object without the face clears it";
    // Puts the formatter back first; otherwise the number passed next would have nothing to clear.
    ASSERT_TRUE(call(result, new Message("setFormatter", argument)));
    ASSERT_TRUE(call(result, new Message("setFormatter", Variant(3))));
    EXPECT_EQ(parameter->getFormatter(), nullptr) << "no object clears it";
    // One reference is left, the local one. The parameter has given back both of its own, and the
    // argument, which still points at the formatter, holds none.
    EXPECT_EQ(test::countOf(formatter.get()), 1);
}

struct IsTypeCase {
    const char* what;
    const char* className;
    bool answer;
};

class ParamScriptIsType : public ParamScript, public ::testing::WithParamInterface<IsTypeCase> {};

// Asks a ScrollParam instead of the fixture's IntParam, because it has two ancestors to test. The
// answer arrives as an integer, although the table publishes "bool".
TEST_P(ParamScriptIsType, AnswersForTheClassAndItsParents) {
    auto scroll = make(new ScrollParam("s"));
    Variant result;
    auto message = make(new Message("isType", Variant(GetParam().className)));
    ASSERT_TRUE(scroll->invokeMethod(result, *message));
    EXPECT_TRUE(result.isInt());
    EXPECT_EQ(result.asBool(), GetParam().answer);
}

// FloatParam shares the base with ScrollParam but is no ancestor of it, so the answer is false.
// Unknown and empty names are answered with false as well, and the call itself is still handled.
INSTANTIATE_TEST_SUITE_P(Table, ParamScriptIsType,
                         ::testing::Values(IsTypeCase{"its own class", "ScrollParam", true},
                                           IsTypeCase{"its parent", "IntParam", true},
                                           IsTypeCase{"the base", "Parameter", true},
                                           IsTypeCase{"a sibling", "FloatParam", false},
                                           IsTypeCase{"an unknown name", "NoSuchParam", false},
                                           IsTypeCase{"an empty name", "", false}),
                         test::CaseName());

// Here invokeMethod itself returns false, which differs from a handled call whose result is false,
// as isType gives for a strange class name.
TEST_F(ParamScript, UnknownMethodsAreNotHandled) {
    Variant result;
    EXPECT_FALSE(call(result, new Message("launch")));
    EXPECT_FALSE(call(result, new Message("setvalue", Variant(1)))) << "names are case-sensitive";
}

} // namespace
} // namespace tz
