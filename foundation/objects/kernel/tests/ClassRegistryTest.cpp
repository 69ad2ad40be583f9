/*
 * Checks the class registry, which maps class identifiers to descriptions and creator functions.
 * Classes are registered first, then created, listed, searched or given attributes; publishing
 * makes them reachable through the plug-in manager as well. The fixture makes a new registry for
 * each test and afterwards checks that no created object is left. The registry made last is also
 * the process-wide one, so the tests that make a second registry show what happens to the first.
 * Translator, attribute provider and plug-in manager entries outlive a single call, so the tests
 * withdraw what they install.
 */
#include "foundation/objects/kernel/ClassRegistry.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/ApplicationHooks.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/kernel/Kernel.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/core/Identifiers.h"
#include "platform/system/core/testing/DebugCapture.h"
#include "platform/system/plugins/PlugInManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace tz {
namespace {

// The flags are a fixed non-zero value that the index test reads back. The default category lets
// most tests name just the identifier and the class.
ClassInfo makeInfo(const UID& classID, const char* name, const char* category = "ControlPanel",
                   const char* subCategory = "", const char* description = "") {
    ClassInfo info;
    info.flags = 7;
    info.classID = classID;
    info.category = category;
    info.name = name;
    info.subCategory = subCategory;
    info.description = description;
    return info;
}

/** Counts the instances alive, so tests see that the registry hands over exactly one reference. */
struct Instance : Object {
    Instance() { alive++; }
    ~Instance() override { alive--; }
    static inline int alive = 0;
};

// The creators return a new object with the one reference it starts with; the registry has to pass
// that on or give it back.
IUnknown* makeInstance(const UID&, void*) { return (new Instance)->asUnknown(); }
IUnknown* makeNothing(const UID&, void*) { return nullptr; }
// The data pointer given at registration must be an int that outlives the registration's use.
IUnknown* makeCounted(const UID&, void* data) {
    ++*static_cast<int*>(data);
    return (new Instance)->asUnknown();
}

// Making the registry also makes it the process-wide instance, which the static lookups below
// depend on.
class ClassRegistryTest : public ::testing::Test {
protected:
    void SetUp() override { registry = makeRef<ClassRegistry>(); }
    void TearDown() override {
        // The registry goes first, so an instance it still held would be gone before the count is
        // checked.
        registry.reset();
        EXPECT_EQ(Instance::alive, 0);
    }
    ObjectRef<ClassRegistry> registry;
};

TEST_F(ClassRegistryTest, SecondClassWithTheSameIdentifierIsRefusedWithAWarning) {
    const UID id = ZorvCreateUID();
    ASSERT_TRUE(registry->registerClass(makeInfo(id, "DAW Client"), makeInstance));

    DebugCapture capture;
    // The intruder differs in name, category and creator, so the checks below can tell which of
    // the two registrations survived.
    EXPECT_FALSE(registry->registerClass(makeInfo(id, "Intruder", "Effect", "Delay"), makeNothing));
    EXPECT_EQ(capture.output(), "### Warning: UID conflict on class registration: Intruder (Effect Delay)\n");
    // The prefix belongs to the printed output; the list of warnings holds the bare message.
    EXPECT_EQ(capture.warnings(),
              std::vector<std::string>{"UID conflict on class registration: Intruder (Effect Delay)"});

    // Empty texts are printed empty; the first registration stays.
    capture.clear();
    EXPECT_FALSE(registry->registerClass(makeInfo(id, "", "", ""), makeNothing));
    // The message is built as name, space, then category and subcategory in brackets. With all
    // three empty, two spaces follow the colon and one stands between the brackets.
    EXPECT_EQ(capture.output(), "### Warning: UID conflict on class registration:  ( )\n");

    EXPECT_EQ(registry->countClasses(), 1);
    ClassInfo info;
    ASSERT_TRUE(registry->getClassInfo(0, info));
    EXPECT_EQ(info.name.toUTF8(), "DAW Client");
    void* out = nullptr;
    // Success proves that the first creator was kept: the refused ones make nothing, which would
    // answer kClassNotRegistered.
    EXPECT_EQ(registry->createInstance(id, IUnknown::iid, &out), kResultOk);
    ASSERT_NE(out, nullptr);
    static_cast<IUnknown*>(out)->release();
}

TEST_F(ClassRegistryTest, ClassInfoByIndex) {
    const UID first = ZorvCreateUID();
    const UID second = ZorvCreateUID();
    registry->registerClass(makeInfo(first, "One", "ControlPanel", "Sub", "Desc"), makeInstance);
    registry->registerClass(makeInfo(second, "Two"), makeInstance);

    ClassInfo info;
    ASSERT_TRUE(registry->getClassInfo(0, info));
    EXPECT_EQ(info.flags, 7u);
    EXPECT_EQ(info.classID, first);
    EXPECT_EQ(info.category.toUTF8(), "ControlPanel");
    EXPECT_EQ(info.name.toUTF8(), "One");
    EXPECT_EQ(info.subCategory.toUTF8(), "Sub");
    EXPECT_EQ(info.description.toUTF8(), "Desc");
    ASSERT_TRUE(registry->getClassInfo(1, info));
    EXPECT_EQ(info.classID, second);

    // With two classes the valid indexes are 0 and 1, so -1 and 2 are the nearest misses on either
    // side.
    for (std::int32_t index : {-1, 2, 1000}) {
        SCOPED_TRACE(index);
        // Filled beforehand to show that a failed call leaves the caller's record as it was.
        ClassInfo untouched = makeInfo(kNullUID, "keep");
        EXPECT_FALSE(registry->getClassInfo(index, untouched));
        EXPECT_EQ(untouched.name.toUTF8(), "keep");
        EXPECT_TRUE(untouched.classID.isNull());
    }
}

TEST_F(ClassRegistryTest, CreateInstanceAnswers) {
    const UID made = ZorvCreateUID();
    const UID withoutCreator = ZorvCreateUID();
    const UID makesNothing = ZorvCreateUID();
    registry->registerClass(makeInfo(made, "Made"), makeInstance);
    // Registering without a creator is accepted; the class is then described but cannot be
    // created.
    registry->registerClass(makeInfo(withoutCreator, "NoCreator"), nullptr);
    registry->registerClass(makeInfo(makesNothing, "Nothing"), makeNothing);

    const struct {
        const char* label;
        UID classID;
        UID iid;
        tresult result;
        bool hasOut;
    } cases[] = {
        {"never registered", ZorvCreateUID(), IUnknown::iid, kClassNotRegistered, false},
        {"no creator", withoutCreator, IUnknown::iid, kClassNotRegistered, false},
        {"creator makes nothing", makesNothing, IUnknown::iid, kClassNotRegistered, false},
        {"scripting face", made, IScriptable::iid, kResultOk, true},
        {"unknown face", made, IClassFactory::iid, kNoInterface, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // An invalid non-null start value shows that failing calls set the pointer to null and do
        // not merely leave it alone.
        void* out = reinterpret_cast<void*>(0x1);
        EXPECT_EQ(registry->createInstance(c.classID, c.iid, &out), c.result);
        EXPECT_EQ(out != nullptr, c.hasOut);
        if (out) {
            // The caller holds the only reference.
            EXPECT_EQ(Instance::alive, 1);
            EXPECT_EQ(static_cast<IUnknown*>(out)->release(), 0);
        }
        // This matters most for the unknown face: the object made before the query failed must
        // have been released by the registry, since the caller got nothing to release.
        EXPECT_EQ(Instance::alive, 0);
    }
}

TEST_F(ClassRegistryTest, CreatorReceivesItsData) {
    int calls = 0;
    const UID id = ZorvCreateUID();
    registry->registerClass(makeInfo(id, "Counted"), makeCounted, &calls);
    void* out = nullptr;
    ASSERT_EQ(registry->createInstance(id, IUnknown::iid, &out), kResultOk);
    static_cast<IUnknown*>(out)->release();
    // One request runs the creator exactly once, with the pointer stored at registration.
    EXPECT_EQ(calls, 1);
}

TEST_F(ClassRegistryTest, ManyClassesAreAllFound) {
    // More classes than buckets, so buckets hold several entries.
    std::vector<UID> ids;
    for (int i = 0; i < 700; i++) {
        ids.push_back(ZorvCreateUID());
        ASSERT_TRUE(registry->registerClass(makeInfo(ids.back(), "Many"), makeInstance));
    }
    EXPECT_EQ(registry->countClasses(), 700);
    for (const UID& id : ids) {
        void* out = nullptr;
        ASSERT_EQ(registry->createInstance(id, IUnknown::iid, &out), kResultOk);
        static_cast<IUnknown*>(out)->release();
        // The conflict check has to find an entry behind others in its bucket too, not just the
        // first one.
        EXPECT_FALSE(registry->registerClass(makeInfo(id, "Again"), makeInstance));
    }
    ClassInfo info;
    // Indexes follow the order of registration whatever bucket a class falls into, so the last of
    // 700 is at 699.
    ASSERT_TRUE(registry->getClassInfo(699, info));
    EXPECT_EQ(info.classID, ids.back());
}

TEST_F(ClassRegistryTest, FactoryFaces) {
    IClassFactory* factory = queryInterface<IClassFactory>(registry->asUnknown());
    IObjectFactory* objects = queryInterface<IObjectFactory>(registry->asUnknown());
    // Asked through the factory face, yet the answer must be the same pointer as asUnknown(),
    // because objects are compared by identity through IUnknown.
    IUnknown* identity = queryInterface<IUnknown>(factory);
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(static_cast<IObjectFactory*>(factory), objects);
    EXPECT_EQ(identity, registry->asUnknown());
    // Each of the three queries added a reference. Without these releases the registry would
    // outlive the reset in TearDown.
    for (IUnknown* face : {static_cast<IUnknown*>(factory), static_cast<IUnknown*>(objects), identity})
        face->release();

    FactoryInfo info;
    // Set beforehand, so an empty vendor below shows that the call overwrites the record.
    info.vendor = "x";
    factory->getFactoryInfo(info);
    EXPECT_TRUE(info.vendor.isEmpty()); // all empty unless set
}

/** Answers from a table; records what it was asked. */
class FakeTranslator : public ITranslator {
public:
    virtual ~FakeTranslator() = default;
    // Looks the text up without regard to the second argument. A text missing from the table
    // leaves the output untouched, and the return value tells the two cases apart.
    std::int32_t translate(String& out, const char*, const char* text) override {
        const auto found = texts.find(text);
        if (found == texts.end()) return kNoTranslation;
        out = String::fromUTF8(found->second);
        return kTranslated;
    }
    std::map<std::string, std::string> texts;
};

class FakeProvider : public IClassAttributeProvider {
public:
    virtual ~FakeProvider() = default;
    // Answers alike for any identifier, which is how the test can see that the provider is asked
    // even about unknown classes.
    bool getClassAttributes(IAttributes& attributes, const UID&) override {
        attributes.setAttribute("Provider", Variant(std::int32_t(1)));
        return true;
    }
};

// Turns a missing attribute into a visible text, so a failed comparison shows that it was absent
// rather than empty.
std::string text(const Attributes& attributes, const char* name) {
    String value;
    return attributes.getString(name, value) ? value.toUTF8() : "(none)";
}

TEST_F(ClassRegistryTest, ClassAttributes) {
    const UID id = ZorvCreateUID();
    registry->registerClass(makeInfo(id, "Mixer", "ControlPanel", "Tools", "Mixes"), makeInstance);

    {
        SCOPED_TRACE("options off");
        Attributes attributes;
        // False means that nothing was added. A registered class alone is not enough while both
        // options are off and it has no attributes or provider.
        EXPECT_FALSE(registry->getClassAttributes(attributes, id));
        EXPECT_TRUE(attributes.isEmpty());
    }
    {
        SCOPED_TRACE("folder and translations");
        FakeTranslator translator;
        // One text has a real translation and one translates to itself; the description, Mixes, is
        // not in the table at all. Of these, only the first should give an attribute.
        translator.texts = {{"Mixer", "Mischpult"}, {"Tools", "Tools"}};
        setTranslator(&translator);
        registry->setFolderAttribute(true);
        registry->setLocalizeAttributes(true);
        Attributes attributes;
        EXPECT_TRUE(registry->getClassAttributes(attributes, id));
        // The translator is a local object set for the whole process, so it must be withdrawn
        // before the block ends.
        setTranslator(nullptr);
        // The folder is taken from the subcategory and is not translated.
        EXPECT_EQ(text(attributes, "Class:Folder"), "Tools");
        EXPECT_EQ(text(attributes, "Class:LocalizedName"), "Mischpult");
        // The same text and no translation at all set nothing.
        EXPECT_FALSE(attributes.contains("Class:LocalizedSubCategory"));
        EXPECT_FALSE(attributes.contains("Class:LocalizedDescription"));
    }
    {
        SCOPED_TRACE("provider and class attributes together");
        FakeProvider provider;
        // Both options go off again, so whatever arrives below comes from the provider or from the
        // class's own attributes.
        registry->setFolderAttribute(false);
        registry->setLocalizeAttributes(false);
        registry->setAttributeProvider(&provider);
        ObjectRef<Attributes> extra;
        extra = makeRef<Attributes>();
        extra->setAttribute("Extra", Variant("yes"));
        EXPECT_TRUE(registry->setClassAttributes(id, extra.get()));
        Attributes attributes;
        EXPECT_TRUE(registry->getClassAttributes(attributes, id));
        EXPECT_TRUE(attributes.contains("Provider"));
        EXPECT_TRUE(attributes.contains("Extra"));

        // For an unknown class only the provider answers.
        Attributes other;
        // True although the class is unknown, because the provider added something. The count of 1
        // confirms that nothing else did.
        EXPECT_TRUE(registry->getClassAttributes(other, ZorvCreateUID()));
        EXPECT_EQ(other.countAttributes(), 1);
        // The registry keeps a plain pointer to the local provider, so it is cleared before the
        // provider goes out of scope.
        registry->setAttributeProvider(nullptr);
        // Attributes can be attached only to a class already registered, so registration has to
        // come first.
        EXPECT_FALSE(registry->setClassAttributes(ZorvCreateUID(), extra.get()));
    }
}

// Keeps the order of the records, since the category lookup is checked for order as well as
// content.
std::vector<std::string> namesOf(const std::vector<ClassInfo>& records) {
    std::vector<std::string> names;
    for (const ClassInfo& info : records)
        names.push_back(MutableCString(info.name, kEncodingUTF8).str());
    return names;
}

TEST_F(ClassRegistryTest, LookupsByIdentifierAndByCategory) {
    const UID panel = ZorvCreateUID();
    const UID mixer = ZorvCreateUID();
    const UID audio = ZorvCreateUID();
    const UID second = ZorvCreateUID();
    registry->registerClass(makeInfo(panel, "Panel", "ControlPanel", "Tools"), makeInstance);
    // Registered between two classes of the other category, so a category lookup must skip it and
    // still keep the order of the rest.
    registry->registerClass(makeInfo(audio, "Interface", "AudioDevice"), makeInstance);
    registry->registerClass(makeInfo(mixer, "Mixer", "ControlPanel"), makeInstance);
    registry->registerClass(makeInfo(second, "Second", "ControlPanel"), makeInstance);
    // A refused second registration of an identifier changes neither lookup.
    registry->registerClass(makeInfo(mixer, "Impostor", "AudioDevice"), makeInstance);

    struct Case {
        const char* what;
        UID id;
        bool found;
        const char* name;
    };
    for (const Case& c : {Case{"first", panel, true, "Panel"}, Case{"second", mixer, true, "Mixer"},
                          Case{"another category", audio, true, "Interface"},
                          Case{"unknown", ZorvCreateUID(), false, ""}, Case{"null", UID(), false, ""}}) {
        SCOPED_TRACE(c.what);
        ClassInfo info;
        EXPECT_EQ(registry->findClass(c.id, &info), c.found);
        // The record is optional: without it the call only tells whether the class exists.
        EXPECT_EQ(registry->findClass(c.id), c.found);
        if (c.found) {
            EXPECT_EQ(MutableCString(info.name, kEncodingUTF8).str(), std::string(c.name));
            EXPECT_EQ(info.classID, c.id);
        }
    }

    struct CategoryCase {
        const char* category;
        std::vector<std::string> names;
    };
    // Categories match whole and by exact case, so controlpanel and Control find nothing. An empty
    // category is not a wildcard either. Matches come in order of registration.
    for (const CategoryCase& c :
         {CategoryCase{"ControlPanel", {"Panel", "Mixer", "Second"}},
          CategoryCase{"AudioDevice", {"Interface"}}, CategoryCase{"controlpanel", {}},
          CategoryCase{"Control", {}}, CategoryCase{"", {}}}) {
        SCOPED_TRACE(c.category);
        EXPECT_EQ(namesOf(registry->findClasses(String(c.category))), c.names);
    }
}

TEST_F(ClassRegistryTest, OneAttributeOfAClass) {
    const UID id = ZorvCreateUID();
    const UID bare = ZorvCreateUID();
    registry->registerClass(makeInfo(id, "Panel", "ControlPanel", "Tools"), makeInstance);
    registry->registerClass(makeInfo(bare, "Bare"), makeInstance);
    // Only the first class gets attributes; the bare one stays without, to separate a known class
    // with no attributes from an unknown class.
    auto attributes = makeRef<Attributes>();
    attributes->setAttribute("Class:Revision", Variant(3));
    attributes->setAttribute("Device:FamilyTabID", Variant("Mixers"));
    registry->setClassAttributes(id, attributes.get());
    // With this option on, the folder can be asked for like a stored attribute: Class:Folder
    // answers Tools from the subcategory although it was never set.
    registry->setFolderAttribute(true);

    struct Case {
        const char* what;
        UID id;
        const char* name;
        bool found;
        Variant value;
    };
    for (const Case& c : {Case{"a number", id, "Class:Revision", true, Variant(3)},
                          Case{"a text", id, "Device:FamilyTabID", true, Variant("Mixers")},
                          Case{"a described one", id, "Class:Folder", true, Variant("Tools")},
                          Case{"not set", id, "Device:Cascadable", false, Variant()},
                          Case{"no name", id, nullptr, false, Variant()},
                          Case{"a class without attributes", bare, "Class:Revision", false, Variant()},
                          Case{"an unknown class", ZorvCreateUID(), "Class:Revision", false, Variant()}}) {
        SCOPED_TRACE(c.what);
        // A start value that no case expects shows that a failed lookup does not write to the
        // output.
        Variant value(-1);
        EXPECT_EQ(registry->getClassAttribute(c.id, c.name, value), c.found);
        EXPECT_EQ(value, c.found ? c.value : Variant(-1));
    }
    // The answer is the caller's own: the class keeps its value when the caller's copy goes.
    {
        Variant value;
        ASSERT_TRUE(registry->getClassAttribute(id, "Device:FamilyTabID", value));
    }
    // Dropping the test's own reference shows that the registry does not depend on the caller
    // keeping the attributes alive.
    attributes = nullptr;
    Variant again;
    EXPECT_TRUE(registry->getClassAttribute(id, "Device:FamilyTabID", again));
    EXPECT_EQ(again, Variant("Mixers"));
}

// The static lookups need no registry from the caller. They ask the current instance alone and do
// not search older registries that are still alive.
TEST_F(ClassRegistryTest, ProcessWideLookupsGoToTheNewestRegistry) {
    const UID id = ZorvCreateUID();
    registry->registerClass(makeInfo(id, "Panel"), makeInstance);
    auto attributes = makeRef<Attributes>();
    attributes->setAttribute("Device:Cascadable", Variant(1));
    registry->setClassAttributes(id, attributes.get());
    Variant value;
    EXPECT_TRUE(ClassRegistry::lookupClass(id));
    EXPECT_EQ(namesOf(ClassRegistry::lookupClasses(String("ControlPanel"))),
              std::vector<std::string>{"Panel"});
    EXPECT_TRUE(ClassRegistry::lookupClassAttribute(id, "Device:Cascadable", value));
    EXPECT_EQ(value, Variant(1));
    {
        ObjectRef<ClassRegistry> newer;
        newer = makeRef<ClassRegistry>();
        // The older registry still holds this class, but the newer one hides it completely.
        EXPECT_FALSE(ClassRegistry::lookupClass(id));
        EXPECT_TRUE(ClassRegistry::lookupClasses(String("ControlPanel")).empty());
    }
    // No registry at all finds nothing.
    ClassInfo info;
    EXPECT_FALSE(ClassRegistry::lookupClass(id, &info));
    EXPECT_TRUE(ClassRegistry::lookupClasses(String("ControlPanel")).empty());
    EXPECT_FALSE(ClassRegistry::lookupClassAttribute(id, "Device:Cascadable", value));
}

// Making a registry replaces the process-wide pointer, and destroying that registry clears it. The
// replaced one is not remembered, so code that relies on getInstance must expect null even while
// an older registry exists.
TEST_F(ClassRegistryTest, NewestRegistryIsTheProcessWideOne) {
    EXPECT_EQ(ClassRegistry::getInstance(), registry.get());
    {
        ObjectRef<ClassRegistry> newer;
        newer = makeRef<ClassRegistry>();
        EXPECT_EQ(ClassRegistry::getInstance(), newer.get());
    }
    // The newer one is gone and nothing else took its place.
    EXPECT_EQ(ClassRegistry::getInstance(), nullptr);
}

IPlugInManager& manager() { return ZorvGetPlugInManager(); }

// Releases the object at once and keeps just the result, so calls leave no instance behind for the
// fixture to count.
tresult createThroughManager(const UID& id) {
    void* out = nullptr;
    const tresult result = manager().createInstance(id, IUnknown::iid, &out);
    if (out) static_cast<IUnknown*>(out)->release();
    return result;
}

TEST_F(ClassRegistryTest, PublishedClassesReachThePlugInManagerUntilWithdrawn) {
    const UID early = ZorvCreateUID();
    const UID late = ZorvCreateUID();
    const UID taken = ZorvCreateUID();
    // This identifier belongs to another factory before the registry publishes, which sets up the
    // conflict checked below.
    ASSERT_TRUE(manager().registerFactory(taken, [] { return (new Object)->asUnknown(); }));
    registry->registerClass(makeInfo(early, "Early"), makeInstance);
    // The registry itself accepts the identifier, since it knows nothing of the manager's entries.
    // Its creator makes nothing, so a successful creation later can only come from the first
    // factory.
    registry->registerClass(makeInfo(taken, "Taken"), makeNothing);
    // Registering alone does not reach the manager; publishing is a separate step.
    EXPECT_EQ(createThroughManager(early), kClassNotRegistered);

    registry->publish();
    // While published, the registry passes new classes on at once, so registration may come before
    // or after publish().
    registry->registerClass(makeInfo(late, "Late"), makeInstance);
    EXPECT_EQ(createThroughManager(early), kResultOk);
    EXPECT_EQ(createThroughManager(late), kResultOk);
    EXPECT_EQ(createThroughManager(taken), kResultOk); // still the first factory

    registry->unpublish();
    EXPECT_EQ(createThroughManager(early), kClassNotRegistered);
    EXPECT_EQ(createThroughManager(late), kClassNotRegistered);
    // Withdrawal has to leave out identifiers whose publication was refused; otherwise it would
    // remove another owner's factory.
    EXPECT_EQ(createThroughManager(taken), kResultOk); // not the registry's to withdraw
    // The manager is shared by the whole process, so the test removes its own entry.
    manager().unregisterFactory(taken);

    // A registry that goes while published leaves nothing behind that points at it.
    registry->publish();
    // Destruction while published has to withdraw the entries too, or the manager would call into
    // a registry that is gone.
    registry.reset();
    EXPECT_EQ(createThroughManager(early), kClassNotRegistered);
}

TEST_F(ClassRegistryTest, TerminateHookWithdrawsTheRegistry) {
    const auto& hooks = Kernel::instance().getTerminateHooks();
    // The hook is recognized by its function pointer. It is run by hand here, because the real
    // termination of the kernel would affect the other tests.
    const auto hook = std::find_if(hooks.begin(), hooks.end(), [](const Kernel::TerminateHook& h) {
        return h.function == &ClassRegistry::withdrawInstance;
    });
    ASSERT_NE(hook, hooks.end());
    EXPECT_EQ(hook->priority, 800);

    const UID id = ZorvCreateUID();
    registry->registerClass(makeInfo(id, "Hooked"), makeInstance);
    registry->publish();
    hook->function();
    // The registry object survives the hook: it loses its published state and its entries in the
    // manager, nothing more.
    EXPECT_FALSE(registry->isPublished());
    EXPECT_EQ(createThroughManager(id), kClassNotRegistered);

    registry.reset();
    // The hook has to cope with a null instance, because the registry may be destroyed before the
    // kernel terminates.
    hook->function(); // without a registry: nothing
}

} // namespace
} // namespace tz
