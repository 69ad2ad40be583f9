/*
 * Checks ComponentAlias, which puts a plug-in object into the component tree and passes calls on
 * to whichever component faces that object has. Each test places an object behind an alias, calls
 * the alias, and reads the object's recorded fields, the reference counts or the log to learn who
 * was reached. Plug-in object and child components write into one log string, so its text gives
 * the order of calls across them. The fallback tests use no object or a faceless one; the
 * forwarding fixture supplies a full PlugInObject, and the lifecycle fixture extends it with a
 * child and a context.
 */
#include "framework/application/components/ComponentAlias.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/kernel/ClassRegistry.h"
#include "foundation/testing/ObjectTesting.h"
#include "framework/application/components/Component.h"
#include "framework/application/components/ComponentInterfaces.h"
#include "framework/application/components/testing/ComponentTesting.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/application/parameters/IntParam.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/graphics/GraphicsTypes.h"
#include "platform/system/core/testing/DebugCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace tz {
namespace {

using test::LoggingComponent;

std::string textOf(const UID& uid) {
    // The extra byte holds the terminating zero, on which the conversion to std::string depends.
    char buffer[UID::kTextLength + 1];
    uid.format(buffer, sizeof buffer);
    return buffer;
}

/** A plug-in object with every component face and persistence. It logs its lifecycle and, during its own
    initialize and terminate, what its host alias answers for the context. */
class PlugInObject : public Implements<Component, IAttributePersistence> {
public:
    // The log is held by reference, so the string has to be declared before the object and outlive
    // it.
    PlugInObject(const char* name, std::string& log) : Implements(String(name)), log(log) {}

    tresult initialize(IUnknown* host) override {
        log += "object.initialize;";
        // The query hands out a counted reference; adopting it gives it back when this method
        // returns.
        auto alias = adoptRef(tz::queryInterface<IPlugInAlias>(host));
        hostIsAlias = alias.get() != nullptr;
        if (alias) contextSeen = alias->getContext();
        // Sampled while the alias is still inside its call, so a reference the alias took on the
        // context beforehand would show up in the count.
        if (contextProbe) contextCountSeen = test::countOf(contextProbe);
        // A configured failure returns before the base initialize, so the object does not start as
        // a component.
        if (initializeResult != kResultOk) return initializeResult;
        return Component::initialize(host);
    }
    tresult terminate() override {
        log += "object.terminate;";
        // The host is read from the base class, so this has to come before Component::terminate,
        // while the context is still set.
        auto alias = adoptRef(tz::queryInterface<IPlugInAlias>(Component::getContext()));
        // Writes null when there is no alias, so a value left over from initialize cannot pass for
        // one seen here.
        contextSeen = alias ? alias->getContext() : nullptr;
        // The base result is dropped: the object is properly ended even when the test configures a
        // failing answer.
        Component::terminate();
        return terminateResult;
    }
    bool canTerminate() override {
        // The base rule is not consulted; the answer depends on the flag alone, and the entry
        // counts how often the object was asked.
        log += "object.canTerminate;";
        return allowTerminate;
    }
    bool checkCommandCategory(const CommandRequest& command) override {
        // Differs from the base rule, which goes by having children; this object has none, so a
        // true answer for "Plug" comes from this override.
        return std::string(command.getCategory()) == "Plug";
    }
    bool interpretCommand(const CommandRequest&) override {
        log += "object.command;";
        return true;
    }
    // Hands out the configured pointer without adding a reference.
    IUnknown* resolveObject(const char*) override { return resolved; }
    tresult extendContextMenu(IContextMenu*) override { return kResultOk; }
    bool getProperty(Variant& value, const char* name) const override {
        // Declining every other name is what sends the alias on to Component's own properties.
        if (std::string(name) != "answer") return false;
        value.setInt(42);
        return true;
    }
    tresult storeAttributes(IAttributes& attributes) override {
        // Stored before the configured result is answered, so the value is written even when the
        // store reports failure.
        attributes.setAttribute("state", Variant(state));
        return persistenceResult;
    }
    tresult restoreAttributes(IAttributes& attributes) override {
        Variant value;
        // Without a "state" attribute the old value stays.
        if (attributes.getAttribute(value, "state")) state = static_cast<std::int32_t>(value.asInt());
        return persistenceResult;
    }

    std::string& log;
    tresult initializeResult = kResultOk;
    tresult terminateResult = kResultOk;
    tresult persistenceResult = kResultOk;
    bool allowTerminate = true;
    // Not owned; the test keeps the object alive while it is set.
    IUnknown* resolved = nullptr;
    std::int32_t state = 0;
    bool hostIsAlias = false;
    IUnknown* contextSeen = nullptr;
    // The object whose reference count initialize samples; null skips the sampling. Not owned.
    IUnknown* contextProbe = nullptr;
    std::int32_t contextCountSeen = 0;
};

/** An object of a class that the class registry describes. */
class DescribedObject : public Object {
    DECLARE_CLASS(DescribedObject, Object)
};
// The same identifier goes into the class description and the registry entry; that match links the
// object to its registered name.
constexpr UID kDescribedClass{0x5D0C1E2A, 0x0B6B, 0x4E51, 0x9A, 0x33, 0x61, 0x0E, 0x72, 0x2F, 0x48, 0x19};
DEFINE_CLASS(DescribedObject, Object, "DescribedObject");
CLASS_INITIALIZER(DescribedObject) =
    ClassDescription::Initializer(DescribedObject::typeInfo).classID(kDescribedClass).done();

// Both arguments are ignored, as this factory is registered for one class only.
IUnknown* makeDescribed(const UID&, void*) { return (new DescribedObject)->asUnknown(); }

/** A class registry describing DescribedObject's class as "Plug-in Widget". */
ObjectRef<ClassRegistry> describingRegistry() {
    // The description lasts only as long as this registry, so the caller has to hold the returned
    // reference while an alias adopts the object.
    auto registry = test::make(new ClassRegistry);
    ClassInfo info;
    info.classID = kDescribedClass;
    info.name = String("Plug-in Widget");
    EXPECT_TRUE(registry->registerClass(info, &makeDescribed));
    return registry;
}

ObjectRef<ComponentAlias> aliasOf(IUnknown* object) {
    // Starts out named "alias", so a test can tell whether adopting the object replaced the name.
    auto alias = test::make(new ComponentAlias(String("alias")));
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function with a
    // result does not allow.
    EXPECT_TRUE(alias->setPlugInObject(object));
    return alias;
}

// ---- faces ---------------------------------------------------------------------------------------------

TEST(ComponentAliasFaces, IdentifiersAreTheDocumentedOnes) {
    // Faces are looked up by identifier, so a changed digit would cut off code built with the old
    // one; the text form pins them.
    EXPECT_EQ(textOf(IPlugInAlias::iid), "{3C288D77-4CD1-4481-8664-7F42F69B57D4}");
    EXPECT_EQ(textOf(IAttributePersistence::iid), "{479A1FC0-9F10-4FA0-94B0-6B8D15D48740}");
}

TEST(ComponentAliasFaces, TheAliasAnswersItsOwnFaceAndTheComponentFaces) {
    auto alias = test::make(new ComponentAlias);
    for (const UID& iid : {IPlugInAlias::iid, IComponentLifecycle::iid, IParamSource::iid,
                           ICommandReceiver::iid, IObjectNode::iid, IScriptable::iid}) {
        void* out = nullptr;
        // Fatal, because the release below needs a valid pointer.
        ASSERT_EQ(alias->queryInterface(iid, &out), kResultOk) << textOf(iid);
        // A successful query adds a reference; without this the alias would outlive the test.
        static_cast<IUnknown*>(out)->release();
    }
    EXPECT_FALSE(ComponentAlias::typeInfo.getFlags() & ClassDescription::kAbstract) << "it has a factory";
}

// ---- fallbacks -----------------------------------------------------------------------------------------

TEST(ComponentAliasFallbacks, WithoutAnObjectOrItsFacesTheAliasAnswersNeutrally) {
    struct Case {
        const char* what;
        bool bareObject; // an object with none of the component faces, else no object
    };
    // Both cases run through the same expectations: an object that offers no face has to look like
    // no object, except to hasPlugInObject.
    for (const Case c : {Case{"no object", false}, Case{"object without faces", true}}) {
        SCOPED_TRACE(c.what);
        std::string log;
        auto alias = test::make(new ComponentAlias(String("alias")));
        auto bare = test::make(new Object);
        if (c.bareObject) {
            ASSERT_TRUE(alias->setPlugInObject(bare->asUnknown()));
        }
        EXPECT_EQ(alias->hasPlugInObject(), c.bareObject);
        EXPECT_STREQ(alias->getName().toUTF8().c_str(), "alias") << "no name to take";

        // The alias's own parameters are not used.
        alias->getParams().addInteger(0, 1, "own", 1);
        EXPECT_EQ(alias->parameterCount(), 0);
        EXPECT_EQ(alias->parameterAt(0), nullptr);
        EXPECT_EQ(alias->findParameter("own"), nullptr);
        // Tag 1 is the one "own" was added with, so the alias does hold a match and still answers
        // null.
        EXPECT_EQ(alias->findParameterByTag(1), nullptr);

        // Named objects, commands and the children are the alias's own.
        auto published = test::make(new Object);
        alias->addObject("helper", published->asUnknown());
        EXPECT_NE(alias->getObject("helper", kNullUID), nullptr);
        CommandRequest command;
        command.category = "Edit";
        EXPECT_FALSE(alias->checkCommandCategory(command)) << "no children yet";
        auto* child = new LoggingComponent("child", log);
        child->handles = true;
        child->acceptedCategory = "Edit";
        // This child would refuse to end, so the true answer of canTerminate further down shows
        // that it was not asked.
        child->allowTerminate = false;
        ASSERT_TRUE(alias->addChild(child));
        EXPECT_TRUE(alias->checkCommandCategory(command));
        EXPECT_TRUE(alias->interpretCommand(command));
        // The child is asked about the category before it is given the command.
        EXPECT_EQ(log, "child.check;child.command;");

        EXPECT_EQ(alias->resolveObject("Resolver"), nullptr);
        EXPECT_EQ(alias->makeView("view", Variant(), Rect()), nullptr);
        EXPECT_EQ(alias->extendContextMenu(nullptr), kNotImplemented);
        log.clear();
        EXPECT_TRUE(alias->canTerminate()) << "the children are not asked";
        EXPECT_EQ(log, "");

        auto attributes = test::make(new Attributes);
        Storage storage(*attributes);
        // Having nothing to persist counts as success, not as failure.
        EXPECT_TRUE(alias->save(storage));
        EXPECT_TRUE(attributes->isEmpty()) << "own parameters are never saved";
        EXPECT_TRUE(alias->load(storage));

        Variant value;
        EXPECT_TRUE(alias->getProperty(value, "name"));
        EXPECT_EQ(value.asString().toUTF8(), "alias");
        // The bare object is held but has no node face, so it cannot appear as a child either.
        EXPECT_EQ(alias->findChildNode(String(ComponentAlias::kObjectChildName)), nullptr);
        EXPECT_EQ(alias->getClassID(), ComponentAlias::typeInfo.getClassID());
    }
}

// ---- forwarding ----------------------------------------------------------------------------------------

class ComponentAliasForwarding : public ::testing::Test {
protected:
    // Declaration order matters: the object refers to the log and the alias is built from the
    // object. Destruction runs the other way round.
    std::string log;
    ObjectRef<PlugInObject> object = test::make(new PlugInObject("widget", log));
    ObjectRef<ComponentAlias> alias = aliasOf(object->asUnknown());
};

TEST_F(ComponentAliasForwarding, ParametersAndNamedObjectsAreTheObjects) {
    IParameter* volume = object->getParams().addInteger(0, 10, "volume", 7);
    // Name and tag differ from those of "volume", so a count of 1 and the lookups below show which
    // container answered.
    alias->getParams().addInteger(0, 10, "own", 8);
    auto published = test::make(new Object);
    object->addObject("helper", published->asUnknown());
    // The same object is published under two names, one on each side; only the name tells who was
    // asked.
    alias->addObject("ownHelper", published->asUnknown());

    EXPECT_EQ(alias->parameterCount(), 1);
    EXPECT_EQ(alias->parameterAt(0), volume);
    EXPECT_EQ(alias->findParameter("volume"), volume);
    EXPECT_EQ(alias->findParameter("own"), nullptr);
    EXPECT_EQ(alias->findParameterByTag(7), volume);
    EXPECT_NE(alias->getObject("helper", kNullUID), nullptr);
    EXPECT_EQ(alias->getObject("ownHelper", kNullUID), nullptr)
        << "the object answers, even when it finds none";
}

TEST_F(ComponentAliasForwarding, CommandsViewsAndMenusAreTheObjects) {
    auto resolved = test::make(new Object);
    object->resolved = resolved->asUnknown();
    CommandRequest command;
    command.category = "Plug";
    EXPECT_TRUE(alias->checkCommandCategory(command));
    EXPECT_TRUE(alias->interpretCommand(command));
    command.category = "Other";
    EXPECT_FALSE(alias->checkCommandCategory(command));
    // One entry for three calls, since the object's category check does not log.
    EXPECT_EQ(log, "object.command;");
    EXPECT_EQ(alias->resolveObject("Resolver"), resolved->asUnknown());
    // The alias alone would answer kNotImplemented, so this result is the object's.
    EXPECT_EQ(alias->extendContextMenu(nullptr), kResultOk);
}

TEST_F(ComponentAliasForwarding, ScriptPropertiesAskTheObjectFirst) {
    Variant value;
    EXPECT_TRUE(alias->getProperty(value, "answer"));
    EXPECT_EQ(value.asInt(), 42);
    EXPECT_TRUE(alias->getProperty(value, "numChildren")) << "the object declines: Component's rules";
    EXPECT_EQ(value.asInt(), 0);
}

TEST_F(ComponentAliasForwarding, PersistenceReachesTheObjectAndReportsItsFailure) {
    struct Case {
        const char* what;
        tresult result;
        bool answer;
    };
    for (const Case& c : {Case{"success", kResultOk, true}, Case{"failure", kResultFailed, false}}) {
        SCOPED_TRACE(c.what);
        object->persistenceResult = c.result;
        // Set again in each round, because the load of the round before left 9 here.
        object->state = 5;
        auto attributes = test::make(new Attributes);
        Storage storage(*attributes);
        EXPECT_EQ(alias->save(storage), c.answer);
        Variant stored;
        // Holds in the failure round too, as the object writes its state before it reports the
        // error.
        EXPECT_TRUE(attributes->getAttribute(stored, "state"));
        EXPECT_EQ(stored.asInt(), 5);
        // A value other than 5, so that finding 9 in the object proves the load reached it.
        attributes->setAttribute("state", Variant(9));
        EXPECT_EQ(alias->load(storage), c.answer);
        EXPECT_EQ(object->state, 9);
    }
}

TEST_F(ComponentAliasForwarding, CanTerminateAsksOnlyTheObject) {
    auto* child = new LoggingComponent("child", log);
    // The child would refuse, yet the first answer is true and the log has no entry from it.
    child->allowTerminate = false;
    ASSERT_TRUE(alias->addChild(child));
    EXPECT_TRUE(alias->canTerminate());
    object->allowTerminate = false;
    EXPECT_FALSE(alias->canTerminate());
    EXPECT_EQ(log, "object.canTerminate;object.canTerminate;");
}

// ---- adopting an object --------------------------------------------------------------------------------

TEST(ComponentAliasAdopting, TheAliasTakesTheNodeNameAndIdentifierOfTheObject) {
    std::string log;
    auto object = test::make(new PlugInObject("widget", log));
    auto alias = aliasOf(object->asUnknown());
    EXPECT_EQ(alias->getName().toUTF8(), "widget");
    EXPECT_EQ(alias->getUID(), object->getUID());
    // One reference is the test's own, the other the alias's.
    EXPECT_EQ(test::countOf(object.get()), 2) << "the alias holds one reference";
}

TEST(ComponentAliasAdopting, WithoutANodeFaceTheDescribedClassNameAndIdentifierAreTaken) {
    auto registry = describingRegistry();
    auto described = test::make(new DescribedObject);
    auto alias = aliasOf(described->asUnknown());
    EXPECT_EQ(alias->getName().toUTF8(), "Plug-in Widget");
    EXPECT_EQ(alias->getClassID(), kDescribedClass);
    alias->setName(String("fromModel")); // the builder names it after the model element afterwards
    EXPECT_EQ(alias->getName().toUTF8(), "fromModel");

    registry.reset(); // no description any more: the name stays, the class is the alias's own
    // The name is taken when the object is set, so a fresh alias is needed to see what happens
    // without a description.
    auto plain = aliasOf(described->asUnknown());
    EXPECT_EQ(plain->getName().toUTF8(), "alias");
    EXPECT_EQ(plain->getClassID(), ComponentAlias::typeInfo.getClassID());
}

TEST(ComponentAliasAdopting, TheObjectIsTheChildPlugInUnknownEvenBesideARealChildOfThatName) {
    std::string log;
    auto object = test::make(new PlugInObject("widget", log));
    auto alias = aliasOf(object->asUnknown());
    auto* real = new Component(String(ComponentAlias::kObjectChildName));
    auto* other = new Component(String("other"));
    ASSERT_TRUE(alias->addChild(real));
    ASSERT_TRUE(alias->addChild(other));
    IObjectNode* found = alias->findChildNode(String(ComponentAlias::kObjectChildName));
    // Compares identity and not addresses, since two faces of one object may have different
    // pointers.
    EXPECT_TRUE(isSameObject(found, object->asUnknown()));
    // Spells the name out, which also pins the value of kObjectChildName.
    EXPECT_TRUE(isSameObject(alias->lookupChild(String("plugInUnknown")), object->asUnknown()))
        << "paths too";
    EXPECT_EQ(alias->findChildNode(String("other")), static_cast<IObjectNode*>(other));
}

TEST(ComponentAliasAdopting, ReleasingCloningAndDestroyingKeepTheCountsRight) {
    std::string log;
    auto object = test::make(new PlugInObject("widget", log));
    {
        auto alias = aliasOf(object->asUnknown());
        auto copy = test::make(static_cast<ComponentAlias*>(alias->clone()));
        EXPECT_EQ(copy->getPlugInObject(), alias->getPlugInObject()) << "the clone shares the object";
        EXPECT_NE(copy->getUID(), alias->getUID()) << "a node of its own, as every copied node";
        // The test, the alias and the clone hold one reference each.
        EXPECT_EQ(test::countOf(object.get()), 3);
        alias->releasePlugInObject();
        EXPECT_FALSE(alias->hasPlugInObject());
        EXPECT_EQ(alias->getPlugInObject(), nullptr);
        EXPECT_EQ(test::countOf(object.get()), 2);
    }
    EXPECT_EQ(test::countOf(object.get()), 1) << "destroying the clone gave its reference back";
}

TEST(ComponentAliasAdopting, AnObjectThatWrapsTheAliasIsRefused) {
    std::string log;
    auto first = test::make(new ComponentAlias(String("first")));
    auto second = test::make(new ComponentAlias(String("second")));
    auto object = test::make(new PlugInObject("widget", log));
    // Has to exist before the refused calls, so that it catches their warnings.
    DebugCapture capture;
    EXPECT_FALSE(first->setPlugInObject(first->asUnknown())) << "itself";
    ASSERT_TRUE(first->setPlugInObject(object->asUnknown()));
    ASSERT_TRUE(second->setPlugInObject(first->asUnknown()));
    // second already leads to first; accepting this would close the circle, and a forwarded call
    // would go round without end.
    EXPECT_FALSE(first->setPlugInObject(second->asUnknown())) << "a loop through another alias";
    EXPECT_EQ(capture.warnings().size(), 2u) << "each refusal is reported";
    EXPECT_EQ(first->getPlugInObject(), object->asUnknown()) << "the old object is kept";
    // The call runs from second through first to the object, which has no parameters.
    EXPECT_EQ(second->parameterCount(), 0) << "forwarding ends";
}

// ---- lifecycle -----------------------------------------------------------------------------------------

class ComponentAliasLifecycle : public ComponentAliasForwarding {
protected:
    void SetUp() override {
        child = new LoggingComponent("child", log);
        ASSERT_TRUE(alias->addChild(child));
        // Lets the object sample the context's count during its initialize.
        object->contextProbe = context->asUnknown();
    }
    LoggingComponent* child = nullptr; // owned by alias
    ObjectRef<Object> context = test::make(new Object);
};

TEST_F(ComponentAliasLifecycle, TheObjectSeesTheContextHandedDownThroughItsAlias) {
    const std::int32_t countBefore = test::countOf(context.get());
    ASSERT_EQ(alias->initialize(context->asUnknown()), kResultOk);
    // The object starts before the alias's children; terminate below runs in the reverse order.
    EXPECT_EQ(log, "object.initialize;child.initialize;");
    EXPECT_TRUE(object->hostIsAlias) << "the object's context is its alias";
    EXPECT_EQ(object->contextSeen, context->asUnknown());
    EXPECT_EQ(object->contextCountSeen, countBefore) << "no reference during the object's call";
    EXPECT_EQ(alias->getContext(), context->asUnknown()) << "kept by the base initialize";
    EXPECT_EQ(child->getContext(), context->asUnknown());

    log.clear();
    // Cleared so that the value checked after terminate can only have been written there.
    object->contextSeen = nullptr;
    EXPECT_EQ(alias->terminate(), kResultOk);
    EXPECT_EQ(log, "child.terminate;object.terminate;");
    EXPECT_EQ(object->contextSeen, context->asUnknown()) << "the old context during the object's terminate";
    EXPECT_EQ(alias->getContext(), nullptr);
    // Alias and child have both given back what they held on the context.
    EXPECT_EQ(test::countOf(context.get()), countBefore);
}

TEST_F(ComponentAliasLifecycle, TerminateAnswersTheObjectsResult) {
    ASSERT_EQ(alias->initialize(context->asUnknown()), kResultOk);
    object->terminateResult = kResultFailed;
    EXPECT_EQ(alias->terminate(), kResultFailed);
}

TEST_F(ComponentAliasLifecycle, AFailingObjectInitializeLeavesTheAliasAndItsChildrenAlone) {
    object->initializeResult = kResultFailed;
    EXPECT_EQ(alias->initialize(context->asUnknown()), kResultFailed);
    EXPECT_EQ(log, "object.initialize;") << "the children are neither initialized nor terminated";
    EXPECT_EQ(alias->getContext(), nullptr);
    EXPECT_EQ(child->getContext(), nullptr);
}

TEST_F(ComponentAliasLifecycle, WithoutALifecycleFaceOnlyTheAliasAndItsChildrenRun) {
    auto bare = test::make(new Object);
    // Replaces the fixture's PlugInObject, which is why the log below has no entry from it.
    ASSERT_TRUE(alias->setPlugInObject(bare->asUnknown()));
    EXPECT_EQ(alias->initialize(context->asUnknown()), kResultOk);
    EXPECT_EQ(alias->getContext(), context->asUnknown());
    EXPECT_EQ(alias->terminate(), kResultOk);
    EXPECT_EQ(log, "child.initialize;child.terminate;");
}

} // namespace
} // namespace tz
