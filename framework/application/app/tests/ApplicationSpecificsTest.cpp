/*
 * Follows the platform variants of one component through construction, cloning, termination and
 * destruction. A fixture installs a counting security store as the global one, so that making a
 * variant shows up as a start and releasing it as a stop. The later tests hand over plain objects
 * as interface pointers, then look at pointers and reference counts to see who still holds them
 * after terminate().
 */
#include "framework/application/app/ApplicationSpecifics.h"
#include "foundation/objects/core/Object.h"
#include "foundation/testing/ObjectTesting.h"
#include "platform/gui/services/Alerts.h"
#include "platform/gui/services/Services.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace tz {
namespace {

// Going through IScriptable fixes which base subobject the pointer names. Expectations compare
// addresses, so the value passed to a setter and the value expected back must take this same path.
IUnknown* unknownOf(Object* object) { return static_cast<IScriptable*>(object); }

/** Counts the start and stop calls of the file security store. */
class CountingSecurityStore : public IFileSecurityStore {
public:
    virtual ~CountingSecurityStore() = default;
    void start() override { starts++; }
    void stop() override { stops++; }
    int starts = 0;
    int stops = 0;
};

class ApplicationSpecificsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ZorvResetServices();
        setFileSecurityStore(&store);
    }
    void TearDown() override {
        // The global pointer refers to a member of this fixture, so it has to be cleared before
        // the fixture is destroyed.
        setFileSecurityStore(nullptr);
        ZorvResetServices();
    }
    CountingSecurityStore store;
};

TEST_F(ApplicationSpecificsTest, EveryVariantIsAComponentNamedApplicationSpecifics) {
    struct Case {
        const char* className;
        std::function<ApplicationSpecifics*()> make;
        int storeStarts; // the sandboxed variants start the security store
    };
    const Case cases[] = {
        {"ApplicationSpecifics", [] { return new ApplicationSpecifics; }, 0},
        {"Win32ApplicationSpecifics", [] { return new Win32ApplicationSpecifics; }, 0},
        {"MacOSApplicationSpecifics", [] { return new MacOSApplicationSpecifics; }, 1},
        {"IosApplicationSpecifics", [] { return new IosApplicationSpecifics; }, 1},
        {"LinuxApplicationSpecifics", [] { return new LinuxApplicationSpecifics; }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        // Assigning zeroes the counters in place. The address registered in SetUp stays valid, and
        // one variant's counts don't leak into the next case.
        store = CountingSecurityStore();
        {
            // The inner block ends the variant's life before the final stop count is read. For
            // MacOS the counts go from 1 start and 0 stops to 1 and 1; for Linux they stay at 0.
            ObjectRef<ApplicationSpecifics> specifics = test::make(c.make());
            EXPECT_EQ(specifics->getName(), String("ApplicationSpecifics"));
            EXPECT_TRUE(specifics->getTitle().isEmpty());
            EXPECT_STREQ(specifics->getTypeInfo().getClassName(), c.className);
            EXPECT_EQ(store.starts, c.storeStarts);
            EXPECT_EQ(store.stops, 0);
        }
        EXPECT_EQ(store.stops, c.storeStarts);
    }
}

TEST_F(ApplicationSpecificsTest, TerminateDropsTheObjectHandedToTheAlertService) {
    ObjectRef<ApplicationSpecifics> specifics =
        test::make<ApplicationSpecifics>(new LinuxApplicationSpecifics);
    ObjectRef<Object> kept = test::make(new Object);
    specifics->setAlertReference(unknownOf(kept.get()));
    EXPECT_EQ(ZorvGetAlertService().getReference(), unknownOf(kept.get()));

    // The clone is taken before terminate(), while there is still a reference to copy. It must
    // keep that reference after the original and the alert service have dropped theirs.
    ObjectRef<ApplicationSpecifics> copy = test::make(static_cast<ApplicationSpecifics*>(specifics->clone()));
    EXPECT_EQ(copy->getAlertReference(), specifics->getAlertReference()); // a reference of its own

    EXPECT_EQ(specifics->terminate(), kResultOk);
    EXPECT_EQ(ZorvGetAlertService().getReference(), nullptr);
    EXPECT_EQ(specifics->getAlertReference(), nullptr);
    EXPECT_EQ(copy->getAlertReference(), unknownOf(kept.get()));
}

TEST_F(ApplicationSpecificsTest, Win32TerminateRemovesItsListedObjectFirst) {
    ObjectRef<Win32ApplicationSpecifics> specifics = test::make(new Win32ApplicationSpecifics);
    ObjectRef<Object> listed = test::make(new Object);
    ObjectRef<Object> first = test::make(new Object);
    specifics->setSecondReference(unknownOf(listed.get()));
    specifics->setFirstReference(unknownOf(first.get()));
    // Read after both setters, so the count already includes the reference held by the component.
    // If it is 2 here, it must be 1 after terminate().
    const std::int32_t before = test::countOf(listed.get());

    EXPECT_EQ(specifics->terminate(), kResultOk);
    EXPECT_EQ(specifics->getSecondReference(), nullptr);
    EXPECT_EQ(test::countOf(listed.get()), before - 1);
    EXPECT_EQ(specifics->getFirstReference(), unknownOf(first.get())); // kept until destroyed
}

} // namespace
} // namespace tz
