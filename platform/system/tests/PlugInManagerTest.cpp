/*
 * Registers factories under class IDs and checks what the plug-in manager creates from them, what
 * it refuses and who owns the result. Each test goes through the same manager reference, so a
 * registration left behind would reach the next test. The live counters of FakeMessage and Thing
 * serve as the leak check, read once the fixture has removed its factories.
 */
#include "platform/system/PlugInManager.h"
#include "platform/system/tests/TestObjects.h"

#include <gtest/gtest.h>

namespace tz::test {
namespace {

// The three IDs differ only in the last digit of their first field, so a lookup that ignored that
// field would confuse them. kUnknownClass is never registered.
constexpr UID kWidgetClass{0x6A1D7C20, 0x1B2C, 0x4D3E, 0x8F, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
constexpr UID kGadgetClass{0x6A1D7C21, 0x1B2C, 0x4D3E, 0x8F, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
constexpr UID kUnknownClass{0x6A1D7C22, 0x1B2C, 0x4D3E, 0x8F, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};

class PlugInManagerTest : public ::testing::Test {
protected:
    // Runs while the fixture still exists, which matters because one test registers a factory that
    // captures this. Unregistering a class the test never registered is harmless; the result is
    // ignored.
    void TearDown() override {
        plugIns.unregisterFactory(kWidgetClass);
        plugIns.unregisterFactory(kGadgetClass);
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
        // Starts non-null so that the failing cases prove createInstance writes null rather than
        // leaving the variable alone.
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(plugIns.createInstance(test.classID, test.iid, &out), test.result);
        if (test.result != kResultOk) {
            EXPECT_EQ(out, nullptr);
            EXPECT_EQ(FakeMessage::live, 0) << "the factory's reference was released";
            continue;
        }
        ASSERT_NE(out, nullptr);
        auto* object = static_cast<IUnknown*>(out);
        EXPECT_EQ(static_cast<FakeMessage*>(object)->count(), 1) << "only the caller holds it";
        object->release();
        EXPECT_EQ(FakeMessage::live, 0);
    }
    // The class and interface are both valid here, so only the missing out pointer can cause the
    // failure.
    EXPECT_EQ(plugIns.createInstance(kWidgetClass, IMessage::iid, nullptr), kResultFailed);
}

TEST_F(PlugInManagerTest, FirstRegistrationWinsUntilUnregistered) {
    EXPECT_TRUE(plugIns.registerFactory(kWidgetClass, [] { return new FakeMessage("first"); }));
    EXPECT_FALSE(plugIns.registerFactory(kWidgetClass, [] { return new FakeMessage("second"); }));
    // kGadgetClass is still free at this point, so the refusal comes from the null factory and not
    // from a duplicate.
    EXPECT_FALSE(plugIns.registerFactory(kGadgetClass, nullptr));

    void* out = nullptr;
    ASSERT_EQ(plugIns.createInstance(kWidgetClass, IMessage::iid, &out), kResultOk);
    EXPECT_EQ(nameOf(*static_cast<IMessage*>(out)), "first");
    static_cast<IMessage*>(out)->release();

    EXPECT_TRUE(plugIns.unregisterFactory(kWidgetClass));
    EXPECT_FALSE(plugIns.unregisterFactory(kWidgetClass));
    EXPECT_EQ(plugIns.createInstance(kWidgetClass, IMessage::iid, &out), kClassNotRegistered);
    // Unregistering frees the ID: the same call that was refused for "second" now succeeds.
    EXPECT_TRUE(plugIns.registerFactory(kWidgetClass, [] { return new FakeMessage("third"); }));
}

TEST_F(PlugInManagerTest, FactoryThatMakesNothingFails) {
    plugIns.registerFactory(kWidgetClass, [] { return nullptr; });
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(plugIns.createInstance(kWidgetClass, IUnknown::iid, &out), kResultFailed);
    EXPECT_EQ(out, nullptr);
}

TEST_F(PlugInManagerTest, FactoryMayUseTheManager) {
    plugIns.registerFactory(kGadgetClass, [] { return new Thing; });
    // This factory runs inside createInstance and calls createInstance again. A manager that held
    // a non-recursive lock while calling a factory would deadlock here.
    plugIns.registerFactory(kWidgetClass, [this]() -> IUnknown* {
        void* part = nullptr;
        plugIns.createInstance(kGadgetClass, IUnknown::iid, &part);
        auto* gadget = static_cast<IUnknown*>(part);
        // The widget takes over the gadget's one reference and gives it up through this callback.
        // TearDown finds Thing::live at 0 only if releasing the widget ran it.
        return new Thing([gadget] { gadget->release(); });
    });

    void* out = nullptr;
    ASSERT_EQ(plugIns.createInstance(kWidgetClass, IUnknown::iid, &out), kResultOk);
    // One widget plus the gadget it holds.
    EXPECT_EQ(Thing::live, 2);
    static_cast<IUnknown*>(out)->release();
}

} // namespace
} // namespace tz::test
