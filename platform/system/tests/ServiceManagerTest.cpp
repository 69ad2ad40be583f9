/*
 * Checks the order in which the service manager starts and stops its services, through fake
 * services that write each call to a shared log. The tests compare the whole log, so a missing,
 * repeated or misplaced call fails them.
 */
#include "platform/system/ServiceManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tz {
namespace {

struct ServiceLog {
    std::vector<std::string> lines;
};

class LoggedService final : public IService {
public:
    LoggedService(ServiceLog& log, std::string name, bool starts = true)
        : log(log), name(std::move(name)), starts(starts) {}
    const char* getServiceName() const override { return name.c_str(); }
    bool startService() override {
        // Logged before the result is returned, so a start that fails still leaves its line.
        log.lines.push_back("start " + name);
        return starts;
    }
    void stopService() override { log.lines.push_back("stop " + name); }

private:
    ServiceLog& log;
    std::string name;
    bool starts;
};

// The manager is the process's: each test leaves it empty and stopped.
struct ServiceManagerTest : ::testing::Test {
    IServiceManager& manager = ZorvGetServiceManager();
    // Declared before the services because they keep a reference to it, and so destroyed after
    // them.
    ServiceLog log;
    LoggedService a{log, "a"};
    LoggedService b{log, "b", false};
    LoggedService c{log, "c"};
    // The body runs before the members are destroyed, so the manager drops its pointers while the
    // services and the log still exist. Services that a test never registered or already removed
    // are passed too; the result is ignored.
    ~ServiceManagerTest() override {
        manager.stopServices();
        for (IService* service :
             {static_cast<IService*>(&a), static_cast<IService*>(&b), static_cast<IService*>(&c)})
            manager.unregisterService(service);
    }
};

TEST_F(ServiceManagerTest, StartsInOrderAndStopsTheStartedOnesInReverse) {
    ASSERT_TRUE(manager.registerService(&a));
    ASSERT_TRUE(manager.registerService(&b));
    ASSERT_TRUE(manager.registerService(&c));
    EXPECT_FALSE(manager.registerService(&a)) << "once only";
    manager.startServices();
    manager.startServices();
    EXPECT_TRUE(manager.isRunning());
    manager.stopServices();
    manager.stopServices();
    EXPECT_EQ(log.lines, (std::vector<std::string>{"start a", "start b", "start c", "stop c", "stop a"}))
        << "b did not start, so it is not stopped; twice changes nothing";
}

TEST_F(ServiceManagerTest, ServicesJoiningOrLeavingWhileRunningStartAndStop) {
    manager.registerService(&a);
    manager.startServices();
    manager.registerService(&c);
    // Leaving a running manager stops the service at once, which is why "stop a" comes before
    // "stop c" in the log.
    EXPECT_TRUE(manager.unregisterService(&a));
    EXPECT_FALSE(manager.unregisterService(&a));
    manager.stopServices();
    EXPECT_EQ(log.lines, (std::vector<std::string>{"start a", "start c", "stop a", "stop c"}));
    // Stopping does not unregister: c is still counted.
    EXPECT_EQ(manager.countServices(), 1);
}

} // namespace
} // namespace tz
