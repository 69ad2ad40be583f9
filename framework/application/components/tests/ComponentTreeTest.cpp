/*
 * Exercises the component tree from outside: which interfaces a component answers, how it is
 * registered, how long its parameters and titles live, and how initialize and terminate travel
 * through parent and children. Order is checked through one text log that the logging components
 * of a test append to, and ownership through reference counts, which must be back at their
 * starting value at the end. The lifecycle tests build private trees with Family, while the root
 * tests work on the process-wide RootComponent, so RootTest has to undo their changes after each
 * one. The last two tests reach the root through the start and end hooks registered with the
 * kernel.
 */
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/kernel/Kernel.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/testing/ObjectTesting.h"
#include "framework/application/components/Component.h"
#include "framework/application/components/ComponentInterfaces.h"
#include "framework/application/components/ParamContainer.h"
#include "framework/application/components/RootComponent.h"
#include "framework/application/components/testing/ComponentTesting.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/base/ObjectRef.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tz {
namespace {

using test::LoggingComponent;

/** Records the identifiers of the messages it hears. */
class MessageIdLog : public Object {
public:
    // Appends each identifier with a semicolon, so one string comparison checks which messages
    // came, how often and in what order.
    void notify(ISubject*, IMessage& message) override { heard += std::string(message.getID().str()) + ";"; }
    std::string heard;
};

/** A parent with children named a, b, c, d (LoggingComponents sharing log). */
struct Family {
    // The log is taken by reference and written to for as long as the components live, so a test
    // must declare its string before the Family. The children are checked with EXPECT_TRUE because
    // the ASSERT macros return from the function and cannot be used in a constructor.
    explicit Family(std::string& log) : parent(test::make(new LoggingComponent("parent", log))) {
        for (const char* name : {"a", "b", "c", "d"}) {
            auto* child = new LoggingComponent(name, log);
            children.push_back(child);
            EXPECT_TRUE(parent->addChild(child));
        }
    }
    ObjectRef<LoggingComponent> parent;
    // Plain pointers in the order of adding, so index 0 is a and index 3 is d. They add no
    // reference, which keeps the parent the sole owner.
    std::vector<LoggingComponent*> children; // owned by parent
};

// ---- faces and registration ----------------------------------------------------------------------------

std::string uidText(const UID& uid) {
    // One character more than the text itself, for the terminating zero.
    char buffer[UID::kTextLength + 1];
    uid.format(buffer, sizeof buffer);
    return buffer;
}

// The identifiers are compared as text, not with constants built from the same numbers, so an
// accidental edit of an iid shows up here and the failure prints both forms.
TEST(ComponentFaces, IdentifiersAreTheDocumentedOnes) {
    struct Case {
        const char* what;
        UID uid;
        const char* text;
    };
    const Case cases[] = {
        {"lifecycle", IComponentLifecycle::iid, "{11688BDB-F961-4535-ACDA-1D29758EC6C8}"},
        {"resolver", IObjectResolver::iid, "{E28156BC-674A-4663-81E3-77274637F226}"},
        {"param source", IParamSource::iid, "{46EE5C3A-6A49-4EBC-A074-4FC4C592EED9}"},
        {"param listener", IParamListener::iid, "{31971683-812B-4ECE-91EC-79FBBD1CEAF0}"},
        {"view provider", IViewProvider::iid, "{94FD1217-5A3B-4AA1-9A4A-067E57052B95}"},
        {"command receiver", ICommandReceiver::iid, "{CB8108A9-DC88-4152-ADE0-C3AE489D75B5}"},
        {"context menu source", IContextMenuSource::iid, "{BAE9709A-AF57-439B-9809-8E9808468DA2}"},
        {"application info", IApplicationInfo::iid, "{483F5B4B-EB8E-4E50-B5E1-294BC222782C}"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(uidText(c.uid), c.text) << c.what;
}

// Asks for every listed interface through the out pointer and gives back the reference that comes
// with it. The count of 1 at the end holds only if queries and releases balance.
TEST(ComponentFaces, AComponentAnswersItsSevenFacesAndTheNodeFace) {
    auto component = test::make(new Component(String("x")));
    const UID faces[] = {
        IComponentLifecycle::iid, IObjectResolver::iid,  IParamSource::iid,       IParamListener::iid,
        IViewProvider::iid,       ICommandReceiver::iid, IContextMenuSource::iid, IObjectNode::iid,
        IScriptable::iid,         IObject::iid};
    for (const UID& iid : faces) {
        void* face = nullptr;
        ASSERT_EQ(component->queryInterface(iid, &face), kResultOk) << uidText(iid);
        ASSERT_NE(face, nullptr);
        // The object face comes without a reference of its own. Releasing it here would drop the
        // one that the test itself holds.
        if (!(iid == IObject::iid)) static_cast<IUnknown*>(face)->release();
    }
    // A refused query must not leave a pointer behind that a caller could take for a valid face.
    // IApplicationInfo serves as the refused one, since a plain component does not offer it while
    // the root does.
    void* none = nullptr;
    EXPECT_EQ(component->queryInterface(IApplicationInfo::iid, &none), kNoInterface);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(test::countOf(component.get()), 1);
}

// The object and observer faces are Object's: the same pointers, the observer face with a reference and
// the object face without, in a class derived with faces of its own as well.
class IAnswering : public IUnknown {
public:
    static constexpr UID iid{0x5B0E6C21, 0x3D4F, 0x4E8A, 0x9C, 0x11, 0x7A, 0x2B, 0x64, 0xD0, 0x18, 0xE3};
    virtual std::int32_t answer() const = 0;

protected:
    // Protected and not virtual, so nobody can delete an object through this interface; its
    // lifetime is ended through release alone.
    ~IAnswering() = default;
};

// Adds one interface on top of Component. A query for IAnswering has to be answered here, while
// the faces of Component and Object must still be reachable through the same object.
class AnsweringComponent : public Implements<Component, IAnswering> {
public:
    using Implements::Implements;
    std::int32_t answer() const override { return 42; }
};

TEST(ComponentFaces, TheObjectAndObserverFacesAreObjectsOwn) {
    auto plain = test::make(new Component(String("x")));
    auto derived = test::make(new AnsweringComponent(String("y")));
    // Both entries need the same type for the braced list to be deduced, hence the cast of the
    // derived pointer.
    for (Component* component : {plain.get(), static_cast<Component*>(derived.get())}) {
        void* face = nullptr;
        ASSERT_EQ(component->queryInterface(IObserver::iid, &face), kResultOk);
        // The cast to IObserver comes before the one to void, because a base class can lie at
        // another address than the object itself. A direct cast from the component to void could
        // give a different pointer.
        EXPECT_EQ(face, static_cast<void*>(static_cast<IObserver*>(component)));
        EXPECT_EQ(test::countOf(component), 2);
        static_cast<IUnknown*>(face)->release();

        // Cleared again so that the next check cannot pass on the pointer left from the observer
        // query.
        face = nullptr;
        ASSERT_EQ(component->queryInterface(IObject::iid, &face), kResultOk);
        // The object face leads back to the very same object, both through getObject and through
        // castFrom, and the count stays at 1 because none of these steps adds a reference.
        EXPECT_EQ(static_cast<IObject*>(face)->getObject(Object::typeToken()), component);
        EXPECT_EQ(Object::castFrom(component->asUnknown()), component);
        EXPECT_EQ(test::countOf(component), 1);

        // Without a place to put the answer the query reports kNoInterface and does not write
        // through the null pointer.
        EXPECT_EQ(component->queryInterface(IObserver::iid, nullptr), kNoInterface);
        EXPECT_EQ(component->queryInterface(IObject::iid, nullptr), kNoInterface);
    }
    void* own = nullptr;
    ASSERT_EQ(derived->queryInterface(IAnswering::iid, &own), kResultOk);
    EXPECT_EQ(static_cast<IAnswering*>(own)->answer(), 42);
    static_cast<IAnswering*>(own)->release();
}

// A component with nothing overridden answers the optional calls with null, false or
// kNotImplemented. Index 0 is already out of range when there are no parameters, and -1 must be
// turned down in the same way.
TEST(ComponentFaces, DefaultsOfTheOptionalFaces) {
    auto component = test::make(new Component(String("x")));
    EXPECT_EQ(component->resolveObject("Resolver"), nullptr);
    EXPECT_EQ(component->extendContextMenu(nullptr), kNotImplemented);
    EXPECT_FALSE(component->paramChanged(nullptr));
    EXPECT_EQ(component->parameterAt(0), nullptr);
    EXPECT_EQ(component->parameterAt(-1), nullptr);
    // The theme is fetched from the process-wide root, so this null depends on no earlier test
    // leaving one set. RootTest clears it in TearDown.
    EXPECT_EQ(component->getTheme(), nullptr);
}

TEST(ComponentRegistration, ComponentAndContainerAreMadeByNameButTheRootIsNot) {
    ClassList& classes = Kernel::instance().getClassList();
    for (const char* name : {"Component", "ParamContainer"}) {
        const ClassDescription* record = classes.findByName(name);
        ASSERT_NE(record, nullptr) << name;
        EXPECT_STREQ(record->getClassNamespace(), "Zorv") << name;
        // The object made from the record arrives with one reference, which make takes over, so it
        // is released at the end of each round.
        auto made = test::make(record->newObject());
        ASSERT_TRUE(made) << name;
        EXPECT_TRUE(made->isClass(*record)) << name;
    }
    // The root has type information with Component as its parent but no entry in the class list,
    // so asking by name cannot create a second one.
    EXPECT_EQ(classes.findByName("RootComponent"), nullptr);
    EXPECT_EQ(RootComponent::typeInfo.getParent(), &Component::typeInfo);
}

TEST(ComponentRegistration, ScriptTablesAreTheDocumentedOnes) {
    const MethodDefinition* methods = Component::typeInfo.getMethods();
    ASSERT_NE(methods, nullptr);
    EXPECT_STREQ(methods[0].name, "findParameter");
    EXPECT_STREQ(methods[0].arguments, "name: string");
    EXPECT_STREQ(methods[0].result, "Parameter");
    EXPECT_STREQ(methods[1].name, "interpretCommand");
    EXPECT_STREQ(methods[1].arguments,
                 "category: string, name: string, checkOnly: bool = false, invoker: Object = null");
    EXPECT_STREQ(methods[1].result, "bool");
    // A null name ends the table. Checking it proves that there are exactly two methods, and it is
    // also what a loop over the table stops at.
    EXPECT_EQ(methods[2].name, nullptr);

    const PropertyDefinition* properties = Component::typeInfo.getProperties();
    ASSERT_NE(properties, nullptr);
    // The order counts as well as the content, since the entries are compared by position. The
    // entry after the third must be the null name that closes the table.
    const struct {
        const char* name;
        std::uint32_t type;
    } expected[] = {{"name", 0x10301}, {"title", 0x10301}, {"parent", 0x10002}};
    for (int i = 0; i < 3; i++) {
        EXPECT_STREQ(properties[i].name, expected[i].name);
        EXPECT_EQ(properties[i].typeCode, expected[i].type) << expected[i].name;
    }
    EXPECT_STREQ(properties[2].typeName, "Component");
    EXPECT_EQ(properties[3].name, nullptr);
}

// ---- lifecycle -----------------------------------------------------------------------------------------

// Components and their parameters are kept in shared slabs and taken down together; a parameter that
// someone still holds must stay whole and usable after its component and the whole tree are gone.
TEST(ComponentTreeLifetime, AParameterHeldOutlivesItsComponentAndTheTree) {
    ObjectRef<IParameter> kept;
    ObjectRef<IParameter> keptText;
    {
        auto root = test::make(new Component(String("root")));
        for (int strip = 0; strip < 40; strip++) {
            auto child = test::make(new Component(String("strip")));
            ParamContainer& params = child->getParams();
            params.addParam("mute", 1);
            params.addFloat(-10.0, 10.0, "volume", 2);
            params.addString("label", 3);
            params.addInteger(0, 7, "mode", 4);
            // Picks two parameters from the middle of the forty components, so that those they
            // keep company with go away on both sides of them.
            if (strip == 17) {
                kept.assign(params.findParameter("volume"));
                keptText.assign(params.findParameter("label"));
                // Set without an update, so no listener is told. The values only have to be
                // recognizable later: 2.5 lies within the range of -10 to 10 and is stored as it
                // is.
                kept->setValue(Variant(2.5), false);
                keptText->fromString(String("seventeen"), false);
            }
            // addChild takes over the caller's reference instead of adding one, as the plain new
            // in Family shows. The smart pointer therefore has to give its reference up
            // afterwards, or it would release one that now belongs to the root.
            ASSERT_TRUE(root->addChild(child.get()));
            child.detach(); // the root holds it
        }
        // While the tree is alive the parameter has a controller. This gives the null checked
        // after the block its meaning: the container cleared it on the way out.
        EXPECT_NE(kept->getController(), nullptr);
    }
    // Let go of by its container: reports to nobody, keeps its name, range, value and text.
    EXPECT_EQ(kept->getController(), nullptr);
    // The container's reference is gone and only the one in kept remains.
    EXPECT_EQ(test::countOf(kept.get()), 1);
    EXPECT_STREQ(kept->getName().str(), "volume");
    EXPECT_EQ(kept->getMin().asDouble(), -10.0);
    EXPECT_EQ(kept->getMax().asDouble(), 10.0);
    EXPECT_EQ(kept->getValue().asDouble(), 2.5);
    String text;
    keptText->getString(text);
    EXPECT_EQ(text, String("seventeen"));

    // And still works: changes, announces and joins another container.
    kept->setValue(Variant(99.0), false);
    EXPECT_EQ(kept->getValue().asDouble(), 10.0);
    // Declared before the container that reports to it, and so destroyed after it.
    auto listener = test::make(new test::CountingListener);
    ParamContainer other(listener.get());
    kept->retain(); // handed over to add
    ASSERT_EQ(other.add(kept.get(), 9), kept.get());
    // The one announced change: -3 lies within the range and the update flag is set. The earlier
    // change to 99 was quiet and came before the parameter joined, so the listener counts 1.
    kept->setValue(Variant(-3.0), true);
    EXPECT_EQ(listener->changes, 1);
}

// Components built alike keep one record of their title; each still has a title of its own to change, and
// the record outlives every component but the last that holds it.
TEST(ComponentTreeLifetime, TitlesSharedByComponentsChangeOneByOne) {
    const String strip("Strip");
    auto first = test::make(new Component(String("a"), strip));
    auto second = test::make(new Component(String("b"), strip));
    auto copy = test::make(static_cast<Component*>(first->clone()));
    auto other = test::make(new Component(String("c"), String("Strip"))); // equal, not shared
    for (Component* component : {first.get(), second.get(), copy.get(), other.get()})
        EXPECT_EQ(component->getTitle(), strip);
    // getTitle returns a reference into the record, so equal addresses show that the record is
    // shared and not merely equal in text.
    EXPECT_EQ(&first->getTitle(), &second->getTitle());

    // Changing one holder has to give it a record of its own. Writing into the shared one would
    // turn the title of first and copy into Bus as well.
    second->setTitle(String("Bus"));
    EXPECT_EQ(second->getTitle(), String("Bus"));
    EXPECT_EQ(first->getTitle(), strip);
    // The component that the copy was cloned from goes first; the copy must hold the record in its
    // own right.
    first.reset();
    EXPECT_EQ(copy->getTitle(), strip);
    copy->setTitle(String());
    EXPECT_TRUE(copy->getTitle().isEmpty());
    String text;
    ASSERT_TRUE(copy->toString(text));
    EXPECT_EQ(text, String("a"));       // the name stands in for an empty title
    // The argument refers to text inside the record of second, which is released right after. The
    // copy must still read Bus then, so it cannot depend on second staying alive.
    copy->setTitle(second->getTitle()); // a text taken from another's record
    second.reset();
    EXPECT_EQ(copy->getTitle(), String("Bus"));
    // Here the argument lies in the record that the call is about to replace. The text survives
    // only if it is taken before the old record is let go.
    copy->setTitle(copy->getTitle()); // its own record's text
    EXPECT_EQ(copy->getTitle(), String("Bus"));
    EXPECT_EQ(other->getTitle(), strip);
}

// Follows initialize through parent, a, b, c and d with one child made to fail, and compares the
// complete log, so calls that should not happen are caught too.
TEST(ComponentLifecycle, AFailingChildRollsBackTheChildrenBeforeItNearestFirst) {
    struct Case {
        const char* what;
        int failing; // index of the child that fails, -1 for none
        const char* log;
    };
    // With index 2, a and b succeed and c logs its call but returns an error. Then b and a are
    // terminated, c is not since it never succeeded, and d is never reached. With index 0 there is
    // nothing to roll back. The parent undoes its own part without a logged terminate.
    const Case cases[] = {
        {"third fails", 2,
         "parent.initialize;a.initialize;b.initialize;c.initialize;b.terminate;a.terminate;"},
        {"first fails", 0, "parent.initialize;a.initialize;"},
        {"last fails", 3,
         "parent.initialize;a.initialize;b.initialize;c.initialize;d.initialize;c.terminate;b.terminate;"
         "a.terminate;"},
        {"none fails", -1, "parent.initialize;a.initialize;b.initialize;c.initialize;d.initialize;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string log;
        Family family(log);
        auto context = test::make(new Object);
        if (c.failing >= 0) family.children[c.failing]->initializeResult = 0x1234;
        const tresult result = family.parent->initialize(context->asUnknown());
        EXPECT_EQ(log, c.log);
        // The failing child's result reaches the caller unchanged and is not replaced by a general
        // error.
        EXPECT_EQ(result, c.failing >= 0 ? 0x1234 : kResultOk);
        // A parent whose initialize failed must not keep the context, or it would look
        // initialized.
        EXPECT_EQ(family.parent->getContext(), c.failing >= 0 ? nullptr : context->asUnknown());
        for (int i = 0; i < 4; i++) {
            // Only the children that are initialized at the end hold the context.
            const bool holds = c.failing < 0;
            EXPECT_EQ(family.children[i]->getContext() != nullptr, holds) << i;
        }
        // Called in the failed cases too, where everything has been rolled back already. The
        // context count of 1 shows that no reference is left over and none is released twice.
        family.parent->terminate();
        EXPECT_EQ(test::countOf(context.get()), 1);
    }
}

TEST(ComponentLifecycle, TerminateGoesFromTheLastChildToTheFirstAndDropsTheContext) {
    std::string log;
    Family family(log);
    auto context = test::make(new Object);
    ASSERT_EQ(family.parent->initialize(context->asUnknown()), kResultOk);
    EXPECT_EQ(test::countOf(context.get()), 6); // the test, the parent and four children
    // Drops the entries of initialize so that the next comparison sees the way down alone.
    log.clear();
    EXPECT_EQ(family.parent->terminate(), kResultOk);
    // The reverse of the order of initialize among the children, so a child can rely on its
    // earlier siblings until its own terminate has run. The parent's entry comes first because its
    // call starts the walk.
    EXPECT_EQ(log, "parent.terminate;d.terminate;c.terminate;b.terminate;a.terminate;");
    EXPECT_EQ(family.parent->getContext(), nullptr);
    EXPECT_EQ(test::countOf(context.get()), 1);
}

/** Contents that add one logging child "x" and count their builds. */
class OneChildContents : public Component::DeferredContents {
public:
    OneChildContents(std::string& log, int& builds) : log(log), builds(builds) {}
    // Runs when the component first needs its children. The entry is logged before the child is
    // added, so the log shows whether initialize calls come before or after the build.
    void build(Component& component) override {
        ++builds;
        log += "build;";
        EXPECT_TRUE(component.addChild(new LoggingComponent("x", log)));
    }

private:
    // Both are references, and the contents belong to the component until they are built. The
    // string and the counter must therefore outlive the component.
    std::string& log;
    int& builds;
};

// A child with deferred contents misses the parent's initialize and catches up when something asks
// for its children. It then behaves like its siblings, including its place in the terminate order.
TEST(ComponentLifecycle, AChildWaitingForItsContentsIsInitializedOnceTheyAreBuilt) {
    std::string log;
    int builds = 0;
    Family family(log);
    family.children[1]->deferContents(std::make_unique<OneChildContents>(log, builds));
    auto context = test::make(new Object);
    ASSERT_EQ(family.parent->initialize(context->asUnknown()), kResultOk);
    // b is passed by: neither initialized nor built.
    EXPECT_EQ(log, "parent.initialize;a.initialize;c.initialize;d.initialize;");
    // Asking the tree for permission does not trigger the build either, as the count of 0 below
    // confirms.
    EXPECT_TRUE(family.parent->canTerminate());
    EXPECT_EQ(builds, 0);
    log.clear();
    // Counting the children is what sets off the build. The contents come first, then the
    // initialize that b missed, with the context the parent was given, and it passes on to the new
    // child x.
    ASSERT_EQ(family.children[1]->countChildren(), 1);
    EXPECT_EQ(log, "build;b.initialize;x.initialize;");
    EXPECT_EQ(family.children[1]->getContext(), context->asUnknown());
    log.clear();
    EXPECT_EQ(family.parent->terminate(), kResultOk);
    // x is terminated within the turn of b, after d and c and before a, so the late build does not
    // change the order.
    EXPECT_EQ(log, "parent.terminate;d.terminate;c.terminate;b.terminate;x.terminate;a.terminate;");
    EXPECT_EQ(builds, 1);
}

// Terminating the parent cancels the initialize that c was still waiting for. Otherwise a later
// look at its children would start it up in a tree that has been shut down.
TEST(ComponentLifecycle, AChildTerminatedBeforeItsContentsAreBuiltIsNeverInitialized) {
    std::string log;
    int builds = 0;
    Family family(log);
    family.children[2]->deferContents(std::make_unique<OneChildContents>(log, builds));
    auto context = test::make(new Object);
    ASSERT_EQ(family.parent->initialize(context->asUnknown()), kResultOk);
    log.clear();
    EXPECT_EQ(family.parent->terminate(), kResultOk);
    // c is absent because it was never initialized, and terminate must not build its contents just
    // to take them down.
    EXPECT_EQ(log, "parent.terminate;d.terminate;b.terminate;a.terminate;");
    EXPECT_EQ(builds, 0);
    log.clear();
    // The contents are still built on demand after terminate, but no initialize follows, and
    // neither c nor its new child takes hold of the context.
    ASSERT_EQ(family.children[2]->countChildren(), 1);
    EXPECT_EQ(log, "build;");
    EXPECT_EQ(family.children[2]->getContext(), nullptr);
    EXPECT_EQ(test::countOf(context.get()), 1);
}

// Without children there is nothing to pass on, so the count shows the component's own share: 2
// while initialized and 1 again after terminate.
TEST(ComponentLifecycle, ALeafKeepsItsContextUntilTerminate) {
    auto leaf = test::make(new Component(String("leaf")));
    auto context = test::make(new Object);
    EXPECT_EQ(leaf->initialize(context->asUnknown()), kResultOk);
    EXPECT_EQ(leaf->getContext(), context->asUnknown());
    EXPECT_EQ(test::countOf(context.get()), 2);
    EXPECT_EQ(leaf->terminate(), kResultOk);
    EXPECT_EQ(test::countOf(context.get()), 1);
    EXPECT_TRUE(leaf->canTerminate());
}

TEST(ComponentLifecycle, CanTerminateStopsAtTheFirstChildThatRefuses) {
    struct Case {
        const char* what;
        int refusing;
        bool answer;
        const char* log;
    };
    // With index 1, b answers no and the walk ends there, so c and d are not asked. Without a
    // refusal all four children are asked in the order of adding.
    const Case cases[] = {
        {"second refuses", 1, false, "parent.canTerminate;a.canTerminate;b.canTerminate;"},
        {"all agree", -1, true,
         "parent.canTerminate;a.canTerminate;b.canTerminate;c.canTerminate;d.canTerminate;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string log;
        Family family(log);
        if (c.refusing >= 0) family.children[c.refusing]->allowTerminate = false;
        EXPECT_EQ(family.parent->canTerminate(), c.answer);
        EXPECT_EQ(log, c.log);
    }
}

// The tree can hold plain nodes, which have no lifecycle. They are passed over without ending the
// walk, so a, added after one, still gets all three calls. The null context is accepted as well.
TEST(ComponentLifecycle, ChildrenThatAreNoComponentsAreSkipped) {
    std::string log;
    auto parent = test::make(new Component(String("parent")));
    ASSERT_TRUE(parent->addChild(new ObjectNode(String("plain"))));
    ASSERT_TRUE(parent->addChild(new LoggingComponent("a", log)));
    EXPECT_EQ(parent->initialize(nullptr), kResultOk);
    EXPECT_TRUE(parent->canTerminate());
    EXPECT_EQ(parent->terminate(), kResultOk);
    EXPECT_EQ(log, "a.initialize;a.canTerminate;a.terminate;");
}

// ---- root ----------------------------------------------------------------------------------------------

/** Leaves the root as it found it: no children, no title, no identity. */
class RootTest : public ::testing::Test {
protected:
    // The root outlives every test, so whatever is set on it would leak into the next one. It is
    // terminated before it is emptied, so that children still in the tree get their terminate.
    void TearDown() override {
        RootComponent& root = RootComponent::instance();
        root.terminate();
        root.removeAll();
        root.setTitle(String());
        root.setApplicationId("");
        root.setVersionText(String());
        root.setCompanyName(String());
        root.setTheme(nullptr);
    }
};

// Holds only while the root is untouched, and so relies on the TearDown of the tests that ran
// before.
TEST_F(RootTest, IsOneNamedRootWithAnEmptyIdentity) {
    RootComponent& root = RootComponent::instance();
    EXPECT_EQ(&RootComponent::instance(), &root);
    EXPECT_EQ(root.getName().toUTF8(), "root");
    EXPECT_TRUE(root.getTitle().isEmpty());
    EXPECT_FALSE(root.isQuitRequested());
    EXPECT_FALSE(root.isRestartRequested());
    EXPECT_TRUE(root.getPackageId().isEmpty());
}

TEST_F(RootTest, InfoAnswersTheNameAsTitleWhileNoTitleIsSet) {
    RootComponent& root = RootComponent::instance();
    // The query returns the face with a reference, which adoptRef takes over without adding
    // another.
    auto info = adoptRef(tz::queryInterface<IApplicationInfo>(root.asUnknown()));
    ASSERT_TRUE(info);
    ApplicationInfo answer;
    EXPECT_EQ(info->getApplicationInfo(answer), kResultOk);
    // The title is still empty here, so the name root stands in for it, while an empty application
    // identifier is reported as empty.
    EXPECT_EQ(answer.title.toUTF8(), "root");
    EXPECT_TRUE(answer.applicationId.isEmpty());

    root.setTitle(String("Corvane"));
    root.setApplicationId("corvane");
    root.setVersionText(String("2.0.0.110083"));
    root.setCompanyName(String("Maker"));
    // The face obtained before the changes gives the new values, so the information is read from
    // the root at each call.
    EXPECT_EQ(info->getApplicationInfo(answer), kResultOk);
    EXPECT_EQ(answer.applicationId.toUTF8(), "corvane");
    EXPECT_EQ(answer.title.toUTF8(), "Corvane");
    EXPECT_EQ(answer.version.toUTF8(), "2.0.0.110083");
    EXPECT_EQ(answer.company.toUTF8(), "Maker");
}

TEST_F(RootTest, EveryComponentAsksTheRootForTheTheme) {
    auto theme = test::make(new Object);
    // This component is never added to the tree, which shows that the theme is taken from the root
    // directly and not through the parents.
    auto component = test::make(new Component(String("x")));
    RootComponent::instance().setTheme(theme->asUnknown());
    EXPECT_EQ(component->getTheme(), theme->asUnknown());
    RootComponent::instance().setTheme(nullptr);
    EXPECT_EQ(component->getTheme(), nullptr);
    // Setting null made the root drop its reference, and asking for the theme left none behind.
    EXPECT_EQ(test::countOf(theme.get()), 1);
}

const Kernel::InitHook* findInitHook(const char* name) {
    // A hook may have no name. The null test has to come first, since a std::string must not be
    // made from a null pointer.
    for (const Kernel::InitHook& hook : Kernel::instance().getInitHooks())
        if (hook.name && std::string(hook.name) == name) return &hook;
    return nullptr;
}

TEST_F(RootTest, TheKernelStartHookInitializesTheTreeWithTheRootAsContext) {
    const Kernel::InitHook* hook = findInitHook("RootComponent");
    ASSERT_NE(hook, nullptr);
    EXPECT_EQ(hook->function, &RootComponent::initializeTree);
    EXPECT_EQ(hook->priority, 900);
    std::string log;
    RootComponent& root = RootComponent::instance();
    auto* child = new LoggingComponent("child", log);
    ASSERT_TRUE(root.addChild(child));

    // Runs the registered function directly instead of starting the kernel. The root does not log,
    // so the child's entry is the only one.
    EXPECT_TRUE(hook->function());
    EXPECT_EQ(log, "child.initialize;");
    // The root hands itself down as the context. The cast names the interface through which it is
    // compared, since a component has several that derive from IUnknown.
    EXPECT_EQ(child->getContext(), static_cast<IScriptable*>(&root));
    EXPECT_EQ(root.getContext(), static_cast<IScriptable*>(&root));

    // Brings the tree back to its state before initialize, so the second run reaches the child
    // again. Its result of 7 then makes the hook answer false.
    root.terminate();
    child->initializeResult = 7;
    EXPECT_FALSE(hook->function());
    root.removeAll(); // the child logs into this test's log
}

TEST_F(RootTest, TheKernelEndHookTerminatesAnnouncesAndEmptiesTheTree) {
    const Kernel::TerminateHook* registered = nullptr;
    // Looked up by function, since it is the registration of terminateTree itself that matters
    // here.
    for (const Kernel::TerminateHook& hook : Kernel::instance().getTerminateHooks())
        if (hook.function == &RootComponent::terminateTree) registered = &hook;
    ASSERT_NE(registered, nullptr);
    EXPECT_EQ(registered->priority, 900);

    std::string log;
    RootComponent& root = RootComponent::instance();
    auto* child = new LoggingComponent("child", log);
    // A second reference, so that the child can still be examined after the hook has emptied the
    // root.
    ObjectRef<LoggingComponent> keep(child);
    ASSERT_TRUE(root.addChild(child));
    ASSERT_TRUE(RootComponent::initializeTree());
    auto observer = test::make(new MessageIdLog);
    root.addObserver(observer.get());
    registered->function();
    // The root lives on after this test, so the observer has to be taken off before its own
    // reference ends.
    root.removeObserver(observer.get());
    EXPECT_EQ(log, "child.initialize;child.terminate;");
    EXPECT_EQ(observer->heard, "destroyed;"); // at once, without a pump
    EXPECT_EQ(root.countChildren(), 0);
    // The child outlives its removal through keep and must no longer point to a parent.
    EXPECT_EQ(child->getParent(), nullptr);
    EXPECT_EQ(root.getContext(), nullptr);
}

} // namespace
} // namespace tz
