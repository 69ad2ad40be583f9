/*
 * Exercises the process's plug-in manager from registration through creation to release, with
 * factories that make counted test objects. The manager is shared by the tests and keeps what they
 * register, so the fixture unregisters the test classes after each one and then expects no object
 * left alive. Creation is checked by result code, by what out holds and by reference counts,
 * descriptions and category lists by content and order. The lock classes, which the manager
 * registers itself, are tested last.
 */
#include "platform/system/plugins/PlugInManager.h"
#include "platform/system/threads/Thread.h"
#include "platform/system/threads/tests/TestObjects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tz::test {
namespace {

// These identifiers differ in their first field only, 0x6A1D7C20 to 0x6A1D7C24. No registration of
// kUnknownClass succeeds, which is why TearDown does not name it.
constexpr UID kWidgetClass{0x6A1D7C20, 0x1B2C, 0x4D3E, 0x8F, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
constexpr UID kGadgetClass{0x6A1D7C21, 0x1B2C, 0x4D3E, 0x8F, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
constexpr UID kUnknownClass{0x6A1D7C22, 0x1B2C, 0x4D3E, 0x8F, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
constexpr UID kLoaderClass{0x6A1D7C23, 0x1B2C, 0x4D3E, 0x8F, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
constexpr UID kSaverClass{0x6A1D7C24, 0x1B2C, 0x4D3E, 0x8F, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};

class PlugInManagerTest : public ::testing::Test {
protected:
    // Unregistering a class that the test did not register just answers false, so one list serves
    // every test. A test that registers another identifier has to add it here, or its factory
    // stays for the tests that follow.
    void TearDown() override {
        plugIns.unregisterFactory(kWidgetClass);
        plugIns.unregisterFactory(kGadgetClass);
        plugIns.unregisterFactory(kLoaderClass);
        plugIns.unregisterFactory(kSaverClass);
        EXPECT_EQ(FakeMessage::live, 0);
        EXPECT_EQ(Thing::live, 0);
    }
    IPlugInManager& plugIns = ZorvGetPlugInManager();
};

// The widget class makes messages, so that a face other than IUnknown can be asked for.
TEST_F(PlugInManagerTest, CreateInstanceAnswersTheRequestedFace) {
    ASSERT_TRUE(plugIns.registerFactory(kWidgetClass, [] { return new FakeMessage("widget"); }));

    struct Case {
        const char* name;
        UID classID;
        UID iid;
        tresult result;
    };
    const Case cases[] = {
        {"registered class, its face", kWidgetClass, IMessage::iid, kResultOk},
        {"registered class, the base face", kWidgetClass, IUnknown::iid, kResultOk},
        {"registered class, a face it lacks", kWidgetClass, IObserver::iid, kNoInterface},
        {"unknown class", kUnknownClass, IMessage::iid, kClassNotRegistered},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A start value other than null shows that createInstance clears out on failure instead of
        // leaving it alone.
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(plugIns.createInstance(test.classID, test.iid, &out), test.result);
        // For the face it lacks, an object was made and released again; for the unknown class no
        // factory ran at all.
        if (test.result != kResultOk) {
            EXPECT_EQ(out, nullptr);
            EXPECT_EQ(FakeMessage::live, 0) << "the factory's reference was released";
            continue;
        }
        ASSERT_NE(out, nullptr);
        auto* object = static_cast<IUnknown*>(out);
        // The factory's reference and the one from queryInterface make 2; createInstance has given
        // the factory's back.
        EXPECT_EQ(static_cast<FakeMessage*>(object)->count(), 1) << "only the caller holds it";
        object->release();
        EXPECT_EQ(FakeMessage::live, 0);
    }
    // With no place for the answer, createInstance returns before it looks up the class or runs
    // the factory, so no object is made.
    EXPECT_EQ(plugIns.createInstance(kWidgetClass, IMessage::iid, nullptr), kResultFailed);
}

TEST_F(PlugInManagerTest, FirstRegistrationWinsUntilUnregistered) {
    EXPECT_TRUE(plugIns.registerFactory(kWidgetClass, [] { return new FakeMessage("first"); }));
    EXPECT_FALSE(plugIns.registerFactory(kWidgetClass, [] { return new FakeMessage("second"); }));
    // The nullptr becomes an empty std::function, which registerFactory refuses, so kGadgetClass
    // stays free.
    EXPECT_FALSE(plugIns.registerFactory(kGadgetClass, nullptr));

    void* out = nullptr;
    ASSERT_EQ(plugIns.createInstance(kWidgetClass, IMessage::iid, &out), kResultOk);
    EXPECT_EQ(nameOf(*static_cast<IMessage*>(out)), "first");
    static_cast<IMessage*>(out)->release();

    EXPECT_TRUE(plugIns.unregisterFactory(kWidgetClass));
    EXPECT_FALSE(plugIns.unregisterFactory(kWidgetClass));
    EXPECT_EQ(plugIns.createInstance(kWidgetClass, IMessage::iid, &out), kClassNotRegistered);
    EXPECT_TRUE(plugIns.registerFactory(kWidgetClass, [] { return new FakeMessage("third"); }));
}

TEST_F(PlugInManagerTest, FactoryThatMakesNothingFails) {
    plugIns.registerFactory(kWidgetClass, [] { return nullptr; });
    void* out = reinterpret_cast<void*>(1);
    // The class is registered, so the answer is kResultFailed and not kClassNotRegistered.
    EXPECT_EQ(plugIns.createInstance(kWidgetClass, IUnknown::iid, &out), kResultFailed);
    EXPECT_EQ(out, nullptr);
}

TEST_F(PlugInManagerTest, FactoryMayUseTheManager) {
    plugIns.registerFactory(kGadgetClass, [] { return new Thing; });
    plugIns.registerFactory(kWidgetClass, [this]() -> IUnknown* {
        void* part = nullptr;
        // Takes the manager's mutex while the outer createInstance is still running, which works
        // because that call copied the factory and dropped the lock before running it.
        plugIns.createInstance(kGadgetClass, IUnknown::iid, &part);
        auto* gadget = static_cast<IUnknown*>(part);
        // The widget takes over the gadget's only reference and gives it up through this callback,
        // so releasing the widget has to end the gadget too. TearDown checks that by expecting no
        // live Thing.
        return new Thing([gadget] { gadget->release(); });
    });

    void* out = nullptr;
    ASSERT_EQ(plugIns.createInstance(kWidgetClass, IUnknown::iid, &out), kResultOk);
    EXPECT_EQ(Thing::live, 2);
    static_cast<IUnknown*>(out)->release();
}

// Both overloads bring null and text to a common form, so that EXPECT_EQ compares contents and a
// missing attribute matches a null in the case table. One takes what findAttribute answers, the
// other what the table holds.
std::string textOf(const std::string* text) { return text ? *text : "(none)"; }
std::string textOf(const char* text) { return text ? text : "(none)"; }

// The subcategory and module vendor are the same for every class described here; the tests vary
// only the identifier, name, category and attributes.
PlugInClassDescription describe(const UID& classID, const char* name, const char* category,
                                std::vector<std::pair<std::string, std::string>> attributes = {}) {
    PlugInClassDescription description;
    description.classID = classID;
    description.name = name;
    description.category = category;
    description.subCategory = "Files";
    description.attributes = std::move(attributes);
    description.moduleVendor = "Module Vendor";
    return description;
}

TEST_F(PlugInManagerTest, DescriptionsAreAnsweredForRegisteredClassesOnly) {
    // Registered out of identifier order, so that the category list shows registration order.
    ASSERT_TRUE(plugIns.registerFactory(
        describe(kSaverClass, "Saver", "PresetFileHandler", {{"Class:AltClassName", "Old Saver"}}),
        [] { return new Thing; }));
    ASSERT_TRUE(plugIns.registerFactory(
        describe(kLoaderClass, "Loader", "PresetFileHandler", {{"Class:Vendor", "Loader Makers"}}),
        [] { return new Thing; }));
    ASSERT_TRUE(
        plugIns.registerFactory(describe(kWidgetClass, "Widget", "Widgets"), [] { return new Thing; }));
    // Uses the overload without a description, so every field but classID stays empty.
    ASSERT_TRUE(plugIns.registerFactory(kGadgetClass, [] { return new Thing; }));

    struct Case {
        const char* name;
        UID classID;
        bool known;
        const char* className;
        const char* vendor;      // the class's own "Class:Vendor", null when it has none
        const char* alternative; // its "Class:AltClassName", null when it has none
        const char* moduleVendor;
    };
    const Case cases[] = {
        {"alternative name", kSaverClass, true, "Saver", nullptr, "Old Saver", "Module Vendor"},
        {"own vendor", kLoaderClass, true, "Loader", "Loader Makers", nullptr, "Module Vendor"},
        {"registered without a description", kGadgetClass, true, "", nullptr, nullptr, ""},
        {"unknown", kUnknownClass, false, "", nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlugInClassDescription found;
        // A marker that has to survive the lookup of an unknown class, since out is written only
        // on success.
        found.name = "untouched";
        ASSERT_EQ(plugIns.getClassDescription(c.classID, found), c.known);
        if (!c.known) {
            EXPECT_EQ(found.name, "untouched");
            continue;
        }
        EXPECT_EQ(found.classID, c.classID);
        EXPECT_EQ(found.name, c.className);
        EXPECT_EQ(found.moduleVendor, c.moduleVendor);
        // Saver has no Class:Vendor, so both sides become (none); for Loader both are Loader
        // Makers.
        EXPECT_EQ(textOf(found.findAttribute("Class:Vendor")), textOf(c.vendor));
        EXPECT_EQ(textOf(found.findAttribute("Class:AltClassName")), textOf(c.alternative));
    }

    // Saver was registered first and so has the lower order number, although its identifier is the
    // larger one, 0x6A1D7C24 against 0x6A1D7C23.
    EXPECT_EQ(plugIns.getClassesOfCategory("PresetFileHandler"),
              (std::vector<UID>{kSaverClass, kLoaderClass}));
    EXPECT_EQ(plugIns.getClassesOfCategory("Widgets"), std::vector<UID>{kWidgetClass});
    EXPECT_TRUE(plugIns.getClassesOfCategory("presetfilehandler").empty());
    EXPECT_TRUE(plugIns.getClassesOfCategory("").empty()) << "classes without a description have no category";

    // A second description for a taken identifier changes nothing.
    EXPECT_FALSE(
        plugIns.registerFactory(describe(kSaverClass, "Usurper", "Widgets"), [] { return new Thing; }));
    PlugInClassDescription kept;
    ASSERT_TRUE(plugIns.getClassDescription(kSaverClass, kept));
    EXPECT_EQ(kept.name, "Saver");
    EXPECT_FALSE(
        plugIns.registerFactory(describe(kNullUID, "Nameless", "Widgets"), [] { return new Thing; }));
    EXPECT_FALSE(plugIns.registerFactory(describe(kUnknownClass, "No factory", "Widgets"), nullptr));

    // Unregistering takes the class out of its category; registering again puts it at the end.
    EXPECT_TRUE(plugIns.unregisterFactory(kSaverClass));
    EXPECT_FALSE(plugIns.getClassDescription(kSaverClass, kept));
    ASSERT_TRUE(plugIns.registerFactory(describe(kSaverClass, "Saver", "PresetFileHandler"),
                                        [] { return new Thing; }));
    // The new entry got a higher order number than Loader's, so Saver has moved from first to
    // last.
    EXPECT_EQ(plugIns.getClassesOfCategory("PresetFileHandler"),
              (std::vector<UID>{kLoaderClass, kSaverClass}));
}

TEST_F(PlugInManagerTest, InstancesOfACategoryAreMadeAndGivenBack) {
    plugIns.registerFactory(describe(kLoaderClass, "Loader", "PresetFileHandler"), [] { return new Thing; });
    // Is listed in the category like Loader, since a factory's result is not known until it runs.
    plugIns.registerFactory(describe(kSaverClass, "Empty", "PresetFileHandler"), [] { return nullptr; });
    std::vector<IUnknown*> made;
    // The list is a copy of the identifiers, so the loop runs without the manager's lock and
    // createInstance can take it.
    for (const UID& classID : plugIns.getClassesOfCategory("PresetFileHandler")) {
        void* out = nullptr;
        if (plugIns.createInstance(classID, IUnknown::iid, &out) == kResultOk)
            made.push_back(static_cast<IUnknown*>(out));
    }
    ASSERT_EQ(made.size(), 1u) << "the class that makes nothing is skipped";
    EXPECT_EQ(Thing::live, 1);
    for (IUnknown* object : made)
        plugIns.releaseInstance(object);
    EXPECT_EQ(Thing::live, 0);
    plugIns.releaseInstance(nullptr);
}

// Registers nothing before the loop: the manager did that when it was made, and TearDown leaves
// these two classes in place.
TEST_F(PlugInManagerTest, TheSystemLocksAreMadeByClass) {
    struct Case {
        const char* name;
        UID classID;
        UID iid;
    };
    const Case cases[] = {
        {"plain lock", ISyncPrimitive::cid, ISyncPrimitive::iid},
        {"reader/writer lock", IAdvancedLock::cid, IAdvancedLock::iid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        void* out = nullptr;
        ASSERT_EQ(plugIns.createInstance(c.classID, c.iid, &out), kResultOk);
        ASSERT_NE(out, nullptr);
        plugIns.releaseInstance(static_cast<IUnknown*>(out));
    }
    // Registering them again keeps the ones there.
    ZorvRegisterSystemClasses(plugIns);
    PlugInClassDescription lock;
    ASSERT_TRUE(plugIns.getClassDescription(IAdvancedLock::cid, lock));
    EXPECT_EQ(lock.name, "AdvancedLock");
}

} // namespace
} // namespace tz::test
