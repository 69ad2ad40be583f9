// The remote class registry: exact names, what the builders and the client make of its answers, and its
// release with the framework.
#include "zadavu/builder/ZadavuClassRegistry.h"

#include "foundation/objects/kernel/Kernel.h"
#include "framework/application/components/Component.h"
#include "platform/base/testing/TestNames.h"
#include "zadavu/builder/UniversalComponentBuilder.h"
#include "zadavu/builder/testing/BuilderTesting.h"
#include "zadavu/core/UniversalComponent.h"
#include "zadavu/core/ZadavuComponent.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace tz {
namespace {

/** Counts the objects alive, so that a test sees a refused object released. */
template <class Base>
class Counted : public Base {
public:
    Counted() { ++alive; }
    ~Counted() override { --alive; }
    // Each base gets its own counter, since every instantiation of the template has its own static
    // member. The counters are never reset, so a test that leaves an object alive would also fail
    // the zero checks of later tests.
    static inline std::int32_t alive = 0;
};

using CountedComponent = Counted<Component>;
using CountedUniversal = Counted<UniversalComponent>;
using CountedZadavu = Counted<ZadavuComponent>;

template <class T>
ObjectRef<Object> make(const char*, IUnknown*, std::int32_t) {
    return makeRef<T>();
}
// Stands for a registered class whose factory declines: the name is found, yet the creation gives
// null. An unregistered name differs, since there no factory is found either.
ObjectRef<Object> makeNothing(const char*, IUnknown*, std::int32_t) { return nullptr; }

/** The parent each creation was asked with. */
IUnknown* lastParent = nullptr;
ObjectRef<Object> recordParent(const char*, IUnknown* parent, std::int32_t) {
    // Kept as a bare pointer without a reference, so it is good for an identity comparison only
    // while the parent is alive.
    lastParent = parent;
    return makeRef<UniversalComponent>();
}

/** The test classes, registered once in the process-wide registry (entries are never removed). */
void registerTestClasses() {
    // The initialiser of a local static runs once, however many suites and tests call this
    // function. A second run would register the same names again in the registry that the whole
    // process shares.
    static const bool done = [] {
        ComponentClassRegistry& registry = ZadavuClassRegistry::instance();
        registry.registerClass("RegistryTestZadavu", &make<CountedZadavu>);
        registry.registerClass("RegistryTestUniversal", &make<CountedUniversal>);
        registry.registerClass("RegistryTestPlain", &make<CountedComponent>);
        registry.registerClass("RegistryTestNothing", &makeNothing);
        registry.registerClass("RegistryTestParent", &recordParent);
        // The order of these two lines matters: FirstEntryOfANameCreates expects the universal
        // class registered first to win over the remote one registered second.
        registry.registerClass("RegistryTestTwice", &make<CountedUniversal>);
        registry.registerClass("RegistryTestTwice", &make<CountedZadavu>);
        return true;
    }();
    (void)done;
}

// ---- names
// --------------------------------------------------------------------------------------------------

struct NameCase {
    const char* what;
    const char* name;
    bool made;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's label; without
// it a failure would show the raw bytes of the struct.
void PrintTo(const NameCase& entry, std::ostream* out) { *out << entry.what; }

// The refused names include the registered "RegistryTestZadavu" in another letter case, with a
// trailing blank and cut to a prefix, so a lookup that folds case, trims or matches prefixes would
// fail here.
const NameCase kNameCases[] = {
    {"ExactName", "RegistryTestZadavu", true},
    {"OtherLetterCase", "registrytestzadavu", false},
    {"UpperCase", "REGISTRYTESTZADAVU", false},
    {"Prefix", "RegistryTest", false},
    {"TrailingBlank", "RegistryTestZadavu ", false},
    {"Unregistered", "RegistryTestUnknown", false},
    {"Empty", "", false},
};

class RegistryNames : public ::testing::TestWithParam<NameCase> {
protected:
    static void SetUpTestSuite() { registerTestClasses(); }
};

TEST_P(RegistryNames, AreComparedExactly) {
    const NameCase& entry = GetParam();
    ObjectRef<Object> made = ZadavuClassRegistry::instance().create(entry.name, nullptr);
    EXPECT_EQ(static_cast<bool>(made), entry.made);
    // The factory lookup must agree with the creation. For the names in this table a null object
    // therefore means an unknown name, not a factory that answered null.
    EXPECT_EQ(ZadavuClassRegistry::instance().findFactory(entry.name) != nullptr, entry.made);
}

INSTANTIATE_TEST_SUITE_P(Lookups, RegistryNames, ::testing::ValuesIn(kNameCases), test::CaseName());

TEST(ClassRegistry, FirstEntryOfANameCreates) {
    registerTestClasses();
    ObjectRef<Object> made = ZadavuClassRegistry::instance().create("RegistryTestTwice", nullptr);
    ASSERT_TRUE(made);
    // The null cast is the decisive check. A ZadavuComponent also casts to UniversalComponent, as
    // the builder tests below rely on, so the second expectation alone would hold for either
    // entry.
    EXPECT_EQ(ZadavuComponent::castFrom(made->asUnknown()), nullptr);
    EXPECT_NE(UniversalComponent::castFrom(made->asUnknown()), nullptr);
}

TEST(ClassRegistry, InstanceIsOneObjectReleasedWithTheFramework) {
    ComponentClassRegistry& registry = ZadavuClassRegistry::instance();
    EXPECT_EQ(&ZadavuClassRegistry::instance(), &registry);
    bool kept = false;
    for (bool early : {true, false})
        for (const Kernel::CleanupEntry& entry : Kernel::instance().getCleanupList(early))
            kept = kept || entry.object == registry.asUnknown();
    EXPECT_TRUE(kept);
}

TEST(ClassRegistry, RegistryOfItsOwnFallsBackInOrder) {
    // A registry of its own keeps the fallbacks out of the shared one, where "second" would answer
    // the unregistered names that other tests expect to fail.
    ObjectRef<ComponentClassRegistry> registry = makeRef<ComponentClassRegistry>();
    EXPECT_FALSE(registry->registerClass("X", nullptr));
    EXPECT_TRUE(registry->registerFallback("first", &makeNothing));
    EXPECT_TRUE(registry->registerFallback("second", &make<UniversalComponent>));
    // The first fallback answers null, so the creation goes on to the second, which makes the
    // object. Stopping at the first one would give null here.
    EXPECT_TRUE(registry->create("Anything", nullptr));
    // Neither the refused null factory for "X" nor the two fallbacks count as classes.
    EXPECT_EQ(registry->countClasses(), 0);
}

// ---- what the client makes
// ----------------------------------------------------------------------------------

struct ZadavuCase {
    const char* what;
    const char* name;
    bool made;
};

void PrintTo(const ZadavuCase& entry, std::ostream* out) { *out << entry.what; }

const ZadavuCase kZadavuCases[] = {
    {"ZadavuClassIsMade", "RegistryTestZadavu", true},
    {"UniversalClassIsReleased", "RegistryTestUniversal", false},
    {"PlainComponentIsReleased", "RegistryTestPlain", false},
    {"NullAnswerGivesNothing", "RegistryTestNothing", false},
    {"UnknownNameGivesNothing", "RegistryTestUnknown", false},
};

class CreateZadavuComponent : public ::testing::TestWithParam<ZadavuCase> {
protected:
    static void SetUpTestSuite() { registerTestClasses(); }
};

TEST_P(CreateZadavuComponent, AnswersOnlyRemoteComponents) {
    const ZadavuCase& entry = GetParam();
    {
        ObjectRef<ZadavuComponent> made = ZadavuClassRegistry::createZadavuComponent(entry.name);
        EXPECT_EQ(static_cast<bool>(made), entry.made);
    }
    // Checked after the inner scope has released the result, since an accepted component would
    // still count as one inside it. The sum reaches zero only if the refused objects have been
    // released too.
    EXPECT_EQ(CountedComponent::alive + CountedUniversal::alive + CountedZadavu::alive, 0);
}

INSTANTIATE_TEST_SUITE_P(Classes, CreateZadavuComponent, ::testing::ValuesIn(kZadavuCases), test::CaseName());

// ---- what the builders make
// ---------------------------------------------------------------------------------

struct BuildCase {
    const char* what;
    const char* className;
    bool useRegistry;
    const ClassDescription* expected; // the class of the built component
};

void PrintTo(const BuildCase& entry, std::ostream* out) { *out << entry.what; }

// Counted adds no type information of its own, so a CountedUniversal reports
// UniversalComponent::typeInfo. That differs from the default class, which is how the first row
// shows that the registry's object was taken.
const BuildCase kBuildCases[] = {
    {"RegisteredUniversalClass", "RegistryTestUniversal", true, &UniversalComponent::typeInfo},
    {"RegisteredZadavuClass", "RegistryTestZadavu", true, &ZadavuComponent::typeInfo},
    {"RegistryOffGivesTheDefaultClass", "RegistryTestZadavu", false, &ZadavuComponent::typeInfo},
    {"PlainComponentIsReleasedForTheDefaultClass", "RegistryTestPlain", true, &ZadavuComponent::typeInfo},
    {"NullAnswerGivesTheDefaultClass", "RegistryTestNothing", true, &ZadavuComponent::typeInfo},
    {"OtherLetterCaseGivesTheDefaultClass", "registrytestuniversal", true, &ZadavuComponent::typeInfo},
};

class BuilderClasses : public ::testing::TestWithParam<BuildCase> {
protected:
    static void SetUpTestSuite() { registerTestClasses(); }
};

TEST_P(BuilderClasses, TakeOnlyUniversalComponents) {
    const BuildCase& entry = GetParam();
    test::ModelOnDisk files;
    ASSERT_TRUE(files.load(R"(<uc:Templates><uc:Template id="T"><uc:Component id="c" classname=")" +
                           std::string(entry.className) + R"("/></uc:Template></uc:Templates>)"));
    ObjectRef<UniversalComponentBuilder> builder = makeRef<UniversalComponentBuilder>(files.model);
    builder->setUseClassRegistry(entry.useRegistry);
    const ClassDescription* defaultClass = &ZadavuComponent::typeInfo;
    {
        ObjectRef<UniversalComponent> root = makeRef<UniversalComponent>();
        ASSERT_TRUE(builder->buildFromTemplate(*root, "T", defaultClass));
        ASSERT_EQ(root->countChildren(), 1);
        auto* child = UniversalComponent::castFrom(root->getChild(0));
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(&child->getTypeInfo(), entry.expected);
        EXPECT_EQ(child->getName().toUTF8(), "c");
        // An accepted child is still held by the root here, so the other two counters are checked
        // once the root is gone.
        EXPECT_EQ(CountedComponent::alive, 0); // a refused object is gone at once
    }
    EXPECT_EQ(CountedUniversal::alive + CountedZadavu::alive, 0);
}

INSTANTIATE_TEST_SUITE_P(Classes, BuilderClasses, ::testing::ValuesIn(kBuildCases), test::CaseName());

TEST(BuilderClassesParent, CreationIsAskedWithTheParentComponent) {
    registerTestClasses();
    test::ModelOnDisk files;
    ASSERT_TRUE(files.load(R"(<uc:Templates><uc:Template id="T"><uc:Component id="p">
        <uc:Component id="c" classname="RegistryTestParent"/></uc:Component></uc:Template></uc:Templates>)"));
    ObjectRef<UniversalComponentBuilder> builder = makeRef<UniversalComponentBuilder>(files.model);
    ObjectRef<UniversalComponent> root = makeRef<UniversalComponent>();
    // Cleared first, because the global keeps the pointer of any earlier creation through
    // recordParent.
    lastParent = nullptr;
    ASSERT_TRUE(builder->buildFromTemplate(*root, "T", &UniversalComponent::typeInfo));
    // The root's first child is "p", the component around "c". The factory for "c" must therefore
    // have seen "p" and not the root that the build was started on.
    auto* parent = UniversalComponent::castFrom(root->getChild(0));
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(lastParent, parent->asUnknown());
}

} // namespace
} // namespace tz
