/*
 * Checks that a script object can answer for an interface it does not implement, by way of a stub
 * class registered with the plug-in manager. The test asks once before registration and fails,
 * registers a factory, asks again and receives a stub that points back to the script. It also
 * covers the refusals for duplicate or empty registrations and the state after unregistering.
 */
#include "foundation/objects/kernel/ScriptObject.h"

#include "foundation/objects/core/SimpleInterfaceObject.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/plugins/PlugInManager.h"

#include <gtest/gtest.h>

namespace tz {
namespace {

class IGreeting : public IUnknown {
public:
    static constexpr UID iid{0x5B0C1E2A, 0x7D33, 0x4E61, 0x9A, 0x10, 0x2B, 0x44, 0x6F, 0x80, 0x13, 0x57};
    virtual IUnknown* getScript() const = 0;

protected:
    // Protected and not virtual, so nobody can delete through the interface; lifetime runs through
    // release.
    ~IGreeting() = default;
};

/** A stub that keeps its script object, as the real stubs do. */
class GreetingStub : public SimpleInterfaceObject<IGreeting> {
public:
    explicit GreetingStub(IUnknown* script) : script(script) {}
    IUnknown* getScript() const override { return script.get(); }
    // A counted reference, so the script lives at least as long as its stub.
    ObjectRef<IUnknown> script;
};

class Script : public ScriptObject {};

class StubRegistry : public ::testing::Test {
protected:
    // The registry is process-wide. This also cleans up when a failed ASSERT leaves the test
    // before its own unregister call.
    void TearDown() override { ZorvGetPlugInManager().unregisterStubClass(IGreeting::iid); }
};

TEST_F(StubRegistry, AScriptObjectAnswersAnInterfaceThroughItsRegisteredStub) {
    IPlugInManager& manager = ZorvGetPlugInManager();
    auto script = makeRef<Script>();
    void* out = nullptr;
    EXPECT_EQ(script->queryInterface(IGreeting::iid, &out), kNoInterface) << "no stub class yet";

    // Goes through IGreeting so that the returned IUnknown is the base of that interface.
    auto factory = [](IUnknown* scriptObject, IUnknown*) -> IUnknown* {
        return static_cast<IGreeting*>(new GreetingStub(scriptObject));
    };
    ASSERT_TRUE(manager.registerStubClass(IGreeting::iid, "IGreeting", factory));
    EXPECT_FALSE(manager.registerStubClass(IGreeting::iid, "Other", factory)) << "one stub per interface";
    EXPECT_FALSE(manager.registerStubClass(UID(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11), "IGreeting", factory))
        << "one interface per name";
    EXPECT_FALSE(manager.registerStubClass(UID(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12), "", factory));
    UID found;
    ASSERT_TRUE(manager.findStubInterface("IGreeting", found));
    EXPECT_EQ(found, IGreeting::iid);
    EXPECT_FALSE(manager.findStubInterface("INothing", found));

    ASSERT_EQ(script->queryInterface(IGreeting::iid, &out), kResultOk);
    // queryInterface already handed out a reference; adoptRef takes it over without adding
    // another.
    ObjectRef<IGreeting> greeting = adoptRef(static_cast<IGreeting*>(out));
    EXPECT_EQ(greeting->getScript(), script->asUnknown());
    // The script's own faces do not go to the stub.
    ObjectRef<IScriptable> scriptable = adoptRef(tz::queryInterface<IScriptable>(script->asUnknown()));
    EXPECT_TRUE(scriptable);

    EXPECT_TRUE(manager.unregisterStubClass(IGreeting::iid));
    EXPECT_EQ(manager.createStub(IGreeting::iid, script->asUnknown(), nullptr), nullptr);
}

} // namespace
} // namespace tz
