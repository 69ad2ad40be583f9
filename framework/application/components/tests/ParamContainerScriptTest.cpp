/*
 * Checks how a ParamContainer creates parameters, through its C++ helpers and through the methods
 * it offers to scripts. Script calls are built by call() as messages and passed to invokeMethod,
 * whose return value tells whether the method was accepted, while the Variant carries the outcome.
 * The two are separate: an accepted add that fails still returns true, with a null object as its
 * result. Several tests count references, so what queryInterface returns has to be released or
 * adopted before counting.
 */
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/testing/ObjectTesting.h"
#include "framework/application/components/Component.h"
#include "framework/application/components/ParamContainer.h"
#include "framework/application/components/testing/ComponentTesting.h"
#include "framework/application/components/testing/ContainerTesting.h"
#include "framework/application/parameters/IParamFaces.h"
#include "framework/application/parameters/Parameter.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/testing/TestNames.h"
#include "platform/system/plugins/PlugInManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tz {
namespace {

// A malformed identifier fails the test with its text, but the UID is still returned, so the
// caller carries on.
UID uidOf(const char* text) {
    UID uid;
    EXPECT_TRUE(uid.fromCString(text)) << text;
    return uid;
}

/** While it exists, the plug-in manager makes a Parameter for the class and counts how often. */
class PlugInClass {
public:
    explicit PlugInClass(const UID& classID) : classID(classID) {
        // The factory captures this, so the object must stay at its address while registered,
        // which is why copying is deleted. The new Parameter's first reference passes to whoever
        // asked for the object.
        EXPECT_TRUE(ZorvGetPlugInManager().registerFactory(classID, [this]() -> IUnknown* {
            made++;
            return (new Parameter)->asParameter();
        }));
    }
    // Unregistering here keeps the manager from calling a factory whose captured object is gone,
    // and leaves the class unknown again for later tests.
    ~PlugInClass() { ZorvGetPlugInManager().unregisterFactory(classID); }
    PlugInClass(const PlugInClass&) = delete;
    PlugInClass& operator=(const PlugInClass&) = delete;

    UID classID;
    int made = 0;
};

// Builds a message with up to three arguments, the largest number a method in the documented table
// takes; anything after the third is ignored. Callers write *call(...) inside the invokeMethod
// call, where the temporary reference keeps the message alive until that full expression ends.
ObjectRef<IMessage> call(const char* method, std::vector<Variant> arguments) {
    ObjectRef<Message> message;
    const MutableCString id(method);
    switch (arguments.size()) {
    case 0:
        message = test::make(new Message(id));
        break;
    case 1:
        message = test::make(new Message(id, arguments[0]));
        break;
    case 2:
        message = test::make(new Message(id, arguments[0], arguments[1]));
        break;
    default:
        message = test::make(new Message(id, arguments[0], arguments[1], arguments[2]));
        break;
    }
    // The returned reference is a new one on the message's interface. It is taken before the local
    // one is dropped on return, so the message survives.
    return ObjectRef<IMessage>(message->asMessage());
}

// ---- class identifiers ---------------------------------------------------------------------------------

struct ClassCase {
    const char* what;
    const char* classID; // the documented identifier
    // Adds a parameter named "p" with tag 1 and returns its IParameter. addImage and addAlias
    // return a different face, so their rows check that result for null and then fetch the
    // parameter from index 0.
    IParameter* (*add)(ParamContainer& container);
    bool builtIn;
};

const ClassCase kClassCases[] = {
    {"Parameter", "{B7856683-5F77-4C4C-A10D-4350E251BE66}",
     [](ParamContainer& c) { return c.addParam("p", 1); }, true},
    {"IntParam", "{3EE3EB3D-4A73-4D7D-9004-FCFBE819069F}",
     [](ParamContainer& c) { return c.addInteger(0, 1, "p", 1); }, true},
    {"FloatParam", "{F548B970-E58B-43DE-A9FE-121D4378BCC5}",
     [](ParamContainer& c) { return c.addFloat(0, 1, "p", 1); }, true},
    {"ScrollParam", "{9BA1808B-F2B8-4CB4-8502-2FD3DAB41B14}",
     [](ParamContainer& c) { return c.addScroll("p", 1); }, true},
    {"StringParam", "{AF7656DC-DD3E-47B7-A763-746E1BC2C7B3}",
     [](ParamContainer& c) { return c.addString("p", 1); }, true},
    {"ListParam", "{6E4557D2-8482-469E-B5B0-E6C902B1D353}",
     [](ParamContainer& c) { return c.addList("p", 1); }, true},
    {"MenuParam", "{5B640B62-3BD9-48F3-8DCA-AFC3CE91EA04}",
     [](ParamContainer& c) { return c.addMenu("p", 1); }, true},
    {"CommandParam", "{E046BDE8-D9CD-4A16-946A-F0E52ECDC6B3}",
     [](ParamContainer& c) { return c.addCommand("Edit", "Cut", "p", 1); }, true},
    {"ColorParam", "{8167AE15-0651-489A-8984-CB242A1EA98D}",
     [](ParamContainer& c) { return c.addColor("p", 1); }, true},
    {"ImageProvider", "{A0B92148-A412-4449-9C80-3E6E63A34694}",
     [](ParamContainer& c) { return c.addImage("p", 1) ? c.parameterAt(0) : nullptr; }, true},
    {"AliasParam", "{249D8E02-E1D6-43E0-8BE5-A6C7DB57E0CE}",
     [](ParamContainer& c) { return c.addAlias("p", 1) ? c.parameterAt(0) : nullptr; }, true},
};

class ContainerClasses : public ::testing::TestWithParam<ClassCase> {};

TEST_P(ContainerClasses, HelpersCreateByTheDocumentedClassIdentifier) {
    const ClassCase& c = GetParam();
    const UID classID = uidOf(c.classID);
    ParamContainer container;
    if (c.builtIn) {
        // createParameter gives the caller a reference and does not touch the container, so the
        // parameter added below is still found at index 0. The name is empty at this stage; it
        // comes from the add helpers.
        auto made = adoptRef(container.createParameter(classID));
        ASSERT_TRUE(made);
        EXPECT_TRUE(made->getName().isEmpty());
        ASSERT_NE(c.add(container), nullptr);
        Object* parameter = Object::castFrom(container.parameterAt(0)); // an alias is no Parameter
        ASSERT_NE(parameter, nullptr);
        // The type name of the object really created is compared with the row's label, so the
        // label of a row is part of the check and cannot be reworded freely.
        EXPECT_STREQ(parameter->getTypeInfo().getName(), c.what);
        EXPECT_STREQ(container.parameterAt(0)->getName().str(), "p");
        return;
    }
    // Not built in yet: nothing is made until the plug-in manager knows the class.
    EXPECT_EQ(c.add(container), nullptr);
    PlugInClass plugIn(classID);
    IParameter* added = c.add(container);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(plugIn.made, 1);
    EXPECT_STREQ(added->getName().str(), "p");
    EXPECT_EQ(added->getTag(), 1);
}

INSTANTIATE_TEST_SUITE_P(Classes, ContainerClasses, ::testing::ValuesIn(kClassCases), test::CaseName());

TEST(ParamContainerCreate, AddCommandBindsTheNewParameterToItsCommand) {
    ParamContainer container;
    // The first two strings are the command's category and name; "cut" is the name of the
    // parameter and 1 its tag. Swapping them would still compile, hence the check of both.
    auto command =
        adoptRef(tz::queryInterface<ICommandParameter>(container.addCommand("Edit", "Cut", "cut", 1)));
    ASSERT_TRUE(command);
    EXPECT_STREQ(command->getCommandCategory(), "Edit");
    EXPECT_STREQ(command->getCommandName(), "Cut");
}

TEST(ParamContainerCreate, AddImageAndAddAliasAnswerTheFacesTheirCallersUse) {
    ParamContainer container;
    // The results are kept as untyped addresses. An object with several interfaces has a different
    // address for each, so equality below proves that the very face queried for was returned, and
    // not merely the same object.
    const void* image = container.addImage("image", 1);
    const void* alias = container.addAlias("alias", 2);
    ASSERT_EQ(container.parameterCount(), 2);
    auto provider = adoptRef(tz::queryInterface<IImageProvider>(container.parameterAt(0)));
    auto original = adoptRef(tz::queryInterface<IAliasParameter>(container.parameterAt(1)));
    ASSERT_TRUE(provider);
    ASSERT_TRUE(original);
    EXPECT_EQ(image, provider.get());
    EXPECT_EQ(alias, original.get());
}

TEST(ParamContainerCreate, TheNullClassAsksForTheParameterFaceAsClass) {
    ParamContainer container;
    // Without a registered class the null identifier makes nothing. Once a factory exists under
    // IParameter::iid, the same call reaches it, so the null class is looked up under the
    // interface's own identifier.
    EXPECT_EQ(container.createParameter(kNullUID), nullptr);
    PlugInClass plugIn(IParameter::iid);
    auto made = adoptRef(container.createParameter(kNullUID));
    EXPECT_TRUE(made);
    EXPECT_EQ(plugIn.made, 1);
}

// ---- script methods ------------------------------------------------------------------------------------

TEST(ParamContainerScript, TheMethodTableIsTheDocumentedOne) {
    const char* const expected[][3] = {
        {"add", "param: Parameter", "Parameter"},
        {"addParam", "name: string", "Parameter"},
        {"addFloat", "min: float, max: float, name: string", "FloatParam"},
        {"addInteger", "min: int, max: int, name: string", "IntParam"},
        {"addString", "name: string", "StringParam"},
        {"addList", "name: string", "ListParam"},
        {"addMenu", "name: string", "MenuParam"},
        {"addCommand", "commandCategory: string, commandName: string, name: string", "CommandParam"},
        {"addColor", "name: string", "ColorParam"},
        {"addAlias", "name: string", "AliasParam"},
        {"addImage", "name: string", "ImageProvider"},
        {"remove", "name: string", "Parameter"},
        {"lookup", "name: string", "Parameter"},
        {"findParameter", "name: string", "Parameter"},
    };
    const MethodDefinition* methods = ParamContainer::typeInfo.getMethods();
    ASSERT_NE(methods, nullptr);
    int i = 0;
    // The table ends at an entry whose name is null. The assertion in the loop stops a table that
    // has grown before it reads past the 14 expected rows, and the check after the loop catches
    // one that has shrunk.
    for (; methods[i].name; i++) {
        ASSERT_LT(i, 14);
        EXPECT_STREQ(methods[i].name, expected[i][0]);
        EXPECT_STREQ(methods[i].arguments, expected[i][1]) << expected[i][0];
        EXPECT_STREQ(methods[i].result, expected[i][2]) << expected[i][0];
    }
    EXPECT_EQ(i, 14);
}

struct ScriptAddCase {
    const char* what;
    const char* method;
    std::vector<Variant> arguments;
    // When set, this class is registered with the plug-in manager for the length of the test.
    const char* plugInClass; // null: built in
    bool storable;
};

const ScriptAddCase kScriptAddCases[] = {
    {"addParam", "addParam", {Variant("p")}, nullptr, true},
    {"addInteger", "addInteger", {Variant(1), Variant(9), Variant("p")}, nullptr, true},
    {"addFloat", "addFloat", {Variant(0.5), Variant(2.5), Variant("p")}, nullptr, true},
    {"addString", "addString", {Variant("p")}, nullptr, true},
    {"addList", "addList", {Variant("p")}, nullptr, true},
    {"addMenu", "addMenu", {Variant("p")}, nullptr, true},
    {"addCommand", "addCommand", {Variant("Edit"), Variant("Cut"), Variant("p")}, nullptr, true},
    {"addColor", "addColor", {Variant("p")}, nullptr, true},
    {"addAlias", "addAlias", {Variant("p")}, nullptr, true},
    {"addImage is not storable", "addImage", {Variant("p")}, nullptr, false},
};

class ContainerScriptAdd : public ::testing::TestWithParam<ScriptAddCase> {};

// Script parameters get tag 101 + the number of own parameters, are exchanged with the peer and stored.
TEST_P(ContainerScriptAdd, TagsAndFlagsOfScriptParameters) {
    const ScriptAddCase& c = GetParam();
    std::unique_ptr<PlugInClass> plugIn;
    // The registration is held by a pointer declared before the container, so it is removed after
    // the container has been destroyed.
    if (c.plugInClass) plugIn = std::make_unique<PlugInClass>(uidOf(c.plugInClass));
    ParamContainer container;
    container.addParam("first", 1);
    container.addParam("second", 2);
    Variant result;
    ASSERT_TRUE(container.invokeMethod(result, *call(c.method, c.arguments)));
    auto* added = tz::queryInterface<IParameter>(result.asUnknown());
    ASSERT_NE(added, nullptr);
    // The reference from queryInterface is given back at once. The pointer stays usable because
    // the container still holds the parameter.
    added->release();
    EXPECT_EQ(added, container.parameterAt(2));
    EXPECT_STREQ(added->getName().str(), "p");
    // Two parameters were added beforehand, so the tag is 101 + 2 = 103. The tags 1 and 2 of those
    // parameters play no part; their number does.
    EXPECT_EQ(added->getTag(), 103);
    EXPECT_EQ(added->hasFlag(IParameter::kStorable), c.storable);
    EXPECT_TRUE(added->hasFlag(IParameter::kZadavu));
    // The comparison goes through std::string because comparing two const char* would compare
    // addresses instead of text.
    if (std::string(c.method) == "addInteger") {
        EXPECT_EQ(added->getMin().asInt(), 1);
        EXPECT_EQ(added->getMax().asInt(), 9);
    }
    if (std::string(c.method) == "addFloat") {
        EXPECT_DOUBLE_EQ(added->getMin().asDouble(), 0.5);
        EXPECT_DOUBLE_EQ(added->getMax().asDouble(), 2.5);
    }
}

INSTANTIATE_TEST_SUITE_P(Methods, ContainerScriptAdd, ::testing::ValuesIn(kScriptAddCases), test::CaseName());

TEST(ParamContainerScript, TheFirstScriptParameterOfAnEmptyContainerGets101) {
    ParamContainer container;
    Variant result;
    ASSERT_TRUE(container.invokeMethod(result, *call("addParam", {Variant("a")})));
    ASSERT_TRUE(container.invokeMethod(result, *call("addParam", {Variant("b")})));
    // The count is taken before the new parameter is added: 101 + 0 for the first and 101 + 1 for
    // the second.
    EXPECT_EQ(container.parameterAt(0)->getTag(), 101);
    EXPECT_EQ(container.parameterAt(1)->getTag(), 102);
}

TEST(ParamContainerScript, AddRetainsAParameterAndConnectsItWithTagZero) {
    auto listener = test::make(new test::CountingListener);
    ParamContainer container(listener.get());
    auto parameter = test::make(new Parameter(MutableCString("given")));
    Variant object;
    object.setObject(parameter.get());
    Variant result;
    ASSERT_TRUE(container.invokeMethod(result, *call("add", {object})));
    EXPECT_EQ(container.parameterAt(0), parameter->asParameter());
    // Unlike the methods that create a parameter, add does not number the one it is given: the tag
    // is 0, not 101.
    EXPECT_EQ(parameter->getTag(), 0);
    EXPECT_EQ(parameter->getController(), listener.get());
    EXPECT_TRUE(parameter->hasFlag(IParameter::kStorable | IParameter::kZadavu));
    // The result is cleared so that it cannot contribute to the count. The two references left are
    // the test's own and the container's, which also shows that setObject took none for the
    // argument, as object is still alive here.
    result.clear();
    EXPECT_EQ(test::countOf(parameter.get()), 2);

    // An object that is no parameter, or no object at all, adds nothing.
    auto plain = test::make(new Object);
    Variant notAParameter;
    notAParameter.setObject(plain.get());
    for (const Variant& argument : {notAParameter, Variant(5)}) {
        // The call still counts as handled when the argument is unsuitable. A script learns of the
        // failure from the null object in the result.
        ASSERT_TRUE(container.invokeMethod(result, *call("add", {argument})));
        EXPECT_EQ(result.asUnknown(), nullptr);
    }
    EXPECT_EQ(container.parameterCount(), 1);
}

TEST(ParamContainerScript, AFailedScriptAddGivesNullAndKeepsNoReference) {
    // While this gate is in place the container cannot take a new entry, so both adds below fail
    // after their arguments have been accepted. It is opened before the container is created.
    test::GrowthGateScope gate(0);
    ParamContainer container;
    auto parameter = test::make(new Parameter(MutableCString("given")));
    Variant object;
    object.setObject(parameter.get());
    Variant result;
    ASSERT_TRUE(container.invokeMethod(result, *call("add", {object})));
    EXPECT_EQ(result.asUnknown(), nullptr);
    ASSERT_TRUE(container.invokeMethod(result, *call("addFloat", {Variant(0), Variant(1), Variant("f")})));
    EXPECT_EQ(result.asUnknown(), nullptr);
    // The count is back to the test's own reference, so whatever the failed add retained was
    // released again. The flags of a script parameter must not remain on it either.
    EXPECT_EQ(test::countOf(parameter.get()), 1);
    EXPECT_FALSE(parameter->hasFlag(IParameter::kStorable));
    EXPECT_EQ(container.parameterCount(), 0);
}

TEST(ParamContainerScript, UnknownAddNamesAndOtherNamesAreRefused) {
    ParamContainer container;
    Variant result;
    // The result starts as a number, so the checks below show that refusing an unknown add name
    // overwrites it with a null object instead of leaving the old value.
    result.setInt(3);
    EXPECT_FALSE(container.invokeMethod(result, *call("addWidget", {Variant("w")})));
    EXPECT_TRUE(result.isObject());
    EXPECT_EQ(result.asUnknown(), nullptr);
    EXPECT_FALSE(container.invokeMethod(result, *call("explode", {})));
    EXPECT_EQ(container.parameterCount(), 0);
    // Method names are not properties: they can be neither read nor written as such.
    EXPECT_FALSE(container.getProperty(result, "add"));
    EXPECT_FALSE(container.setProperty("add", Variant(1)));
}

TEST(ParamContainerScript, LookupFindsAndRemoveReleasesTheContainersReference) {
    ParamContainer container;
    container.addParam("kept", 1);
    container.addParam("gone", 2);
    // This reference is taken before the removal and keeps the parameter alive afterwards, so that
    // its count can still be read. Together with the container's own it makes 2.
    ObjectRef<IParameter> gone(container.findParameter("gone"));
    EXPECT_EQ(test::countOf(gone.get()), 2);

    for (const char* method : {"lookup", "findParameter"}) {
        Variant result;
        ASSERT_TRUE(container.invokeMethod(result, *call(method, {Variant("gone")})));
        auto* found = tz::queryInterface<IParameter>(result.asUnknown());
        EXPECT_EQ(found, gone.get()) << method;
        // Each successful lookup adds a reference through queryInterface; left unreleased, it
        // would spoil the count checked after the removal.
        if (found) found->release();
        ASSERT_TRUE(container.invokeMethod(result, *call(method, {Variant("none")})));
        EXPECT_EQ(result.asUnknown(), nullptr) << method;
    }

    Variant removed;
    ASSERT_TRUE(container.invokeMethod(removed, *call("remove", {Variant("gone")})));
    EXPECT_TRUE(removed.asBool());
    // Only the test's reference is left although the Variant removed is still alive, so the result
    // of remove keeps nothing alive. A script that wants the parameter must already hold a
    // reference.
    EXPECT_EQ(test::countOf(gone.get()), 1);
    EXPECT_EQ(test::namesOf(container), "kept");

    Variant missing;
    ASSERT_TRUE(container.invokeMethod(missing, *call("remove", {Variant("gone")})));
    // Removing an unknown name leaves the result empty, whereas a failed lookup gives a null
    // object.
    EXPECT_TRUE(missing.isEmpty());
}

// The script may keep what it removed; it must not report to the component once the component is gone.
TEST(ParamContainerScript, ARemovedParameterAScriptKeepsIsDisconnected) {
    auto component = test::make(new Component(String("strip")));
    // The reference taken here lets the parameter outlive first its place in the container and
    // then the component itself.
    ObjectRef<IParameter> kept(component->getParams().addFloat(0, 1, "volume", 10));
    Variant removed;
    ASSERT_TRUE(component->getParams().invokeMethod(removed, *call("remove", {Variant("volume")})));
    ASSERT_TRUE(removed.asBool());
    EXPECT_EQ(kept->getController(), nullptr);
    component.reset();
    kept->setNormalized(0.5f, true); // would reach the freed component if still connected
}

} // namespace
} // namespace tz
