/*
 * Sends commands by category and name to the debug menu component and checks what they set off.
 * The fixture replaces the global framework services with functions that append short tokens to a
 * log string, and a settings object adds its own token when flushed. Comparing that one string
 * therefore checks which actions ran and in what order. Reports that the menu prints are captured
 * from the debug output and compared as text.
 */
#include "framework/application/app/DebugMenu.h"
#include "foundation/objects/core/Debug.h"
#include "foundation/storage/settings/Settings.h"
#include "foundation/testing/ObjectTesting.h"
#include "framework/application/app/FrameworkServices.h"
#include "platform/system/core/testing/DebugCapture.h"
#include "platform/system/threads/SignalHandler.h"

#include <gtest/gtest.h>

#include <string>

namespace tz {
namespace {

/** Settings that log their flushes into the test's log. */
class LoggingSettings : public Settings {
public:
    explicit LoggingSettings(std::string& log) : Settings(String("debug-test")), log(log) {
        // The flag is added to those the base class has already set, so none of them is lost.
        setFlags(getFlags() | kAutoSave);
        setSignalsEnabled(true);
    }
    // Signals go off while this part of the object still exists. Once the destructor has finished,
    // a virtual flush() call would no longer reach the override above.
    ~LoggingSettings() override { setSignalsEnabled(false); }
    bool flush() override {
        log += "flush;";
        return true;
    }
    // Refers to the fixture's string, which must outlive this object.
    std::string& log;
};

class DebugMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        ZorvResetSignalHandler();
        resetFrameworkServices();
        FrameworkServices& services = getFrameworkServices();
        services.collectGarbage = [this](std::int32_t mode) { log += "gc" + std::to_string(mode) + ";"; };
        services.dumpScriptContext = [this] { log += "dump;"; };
        // The answer is read from the fixture when the check runs, so a test can change heapIntact
        // after SetUp. The memory file functions below work the same way.
        services.checkHeap = [this] {
            log += "heap;";
            return heapIntact;
        };
        services.listMemoryFiles = [this] {
            log += "files;";
            return memoryFiles;
        };
        services.memoryFilesUsage = [this] { return memoryUsage; };
        // Only logs the exit code, so the test process goes on and can inspect what happened
        // before the exit.
        services.debugExit = [this](std::int32_t code) { log += "exit" + std::to_string(code) + ";"; };
        MemoryPoolList::instance().removeAll();
    }
    void TearDown() override {
        MemoryPoolList::instance().removeAll();
        // The installed functions capture this fixture, so they must be gone from the global
        // services before it is destroyed.
        resetFrameworkServices();
        ZorvResetSignalHandler();
    }

    // Asks about the category first, and a refusal there means interpretCommand() is not called.
    // The result is true only if both steps accept the command.
    bool send(const char* category, const char* name, bool checkOnly) {
        CommandRequest command;
        command.category = category;
        command.name = name;
        command.checkOnly = checkOnly;
        return menu->checkCommandCategory(command) && menu->interpretCommand(command);
    }

    std::string log;
    bool heapIntact = true;
    std::vector<MemoryFileEntry> memoryFiles;
    std::int64_t memoryUsage = 0;
    // Built with the fixture, before SetUp installs the service functions. The tests thus rely on
    // the menu looking up the services when a command arrives, not when it is constructed.
    ObjectRef<DebugMenuComponent> menu = test::make(new DebugMenuComponent);
};

TEST_F(DebugMenuTest, IsTheComponentDebugMenu) {
    EXPECT_EQ(menu->getName(), String("DebugMenu"));
    EXPECT_TRUE(menu->getTitle().isEmpty());
}

TEST_F(DebugMenuTest, CommandsActOnlyWhenNotCheckingAndUnknownOnesGoToTheChildren) {
    struct Case {
        const char* what;
        const char* category;
        const char* name;
        bool checkOnly;
        bool handled;
        const char* log;
    };
    // A command that is only checked still has to answer that it is handled, but must leave the
    // log empty. For "Stop Debugging" the order of the tokens matters: "exit0;flush;" would fail.
    const Case cases[] = {
        // The process ends without shutdown: the user settings are saved before it goes.
        {"stop debugging saves the settings first", "Debug", "Stop Debugging", false, true, "flush;exit0;"},
        {"stop debugging only checked", "Debug", "Stop Debugging", true, true, ""},
        {"crash does nothing", "Debug", "Crash", false, true, ""},
        {"crash checked does nothing", "Debug", "Crash", true, true, ""},
        {"memory check", "Debug", "Memory Check", false, true, "heap;"},
        {"memory check checked", "Debug", "Memory Check", true, true, ""},
        {"force gc", "Debug", "Force GC", false, true, "gc1;"},
        {"force gc checked", "Debug", "Force GC", true, true, ""},
        {"dump script context", "Debug", "Dump Script Context", false, true, "dump;"},
        {"dump memory files", "Debug", "Dump Memory Files", false, true, "files;"},
        {"dump memory files checked", "Debug", "Dump Memory Files", true, true, ""},
        {"save settings", "Debug", "Save Settings", false, true, "flush;"},
        {"save settings checked", "Debug", "Save Settings", true, true, ""},
        {"unknown debug command goes to the (no) children", "Debug", "Unknown", false, false, ""},
        {"another category is refused", "Edit", "Crash", false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        // Lives for one case, so a single settings object is there to answer. One left over from
        // an earlier case could add a second "flush;".
        LoggingSettings settings(log);
        EXPECT_EQ(send(c.category, c.name, c.checkOnly), c.handled);
        EXPECT_EQ(log, c.log);
    }
}

TEST_F(DebugMenuTest, FailedHeapCheckIsReported) {
    DebugCapture capture;
    heapIntact = false;
    // The command counts as handled even though the heap check fails; the failure shows in the
    // debug output alone.
    EXPECT_TRUE(send("Debug", "Memory Check", false));
    EXPECT_NE(capture.output().find("Heap check failed!"), std::string::npos);
}

TEST_F(DebugMenuTest, MemoryPoolStatisticsFormat) {
    MemoryPoolList::instance().registerPool({"small", 10, 20, 5});
    MemoryPoolList::instance().registerPool({"empty", 0, 8, 0});
    MemoryPoolList::instance().registerPool({"big", 2048, 512, 1024});
    DebugCapture capture;
    EXPECT_TRUE(send("Debug", "Dump Memory Pool", false));
    // The percentage is the last number over the block count: 5 of 10 gives 50.00, and the pool
    // without blocks must give 0.00 rather than divide by zero. The size is more than count times
    // block size: 10 x 20 is 200 bytes, about 0.20 KBytes, yet 0.33 is expected, and the empty
    // pool still takes 0.02.
    EXPECT_EQ(capture.output(), "### Memory Pool Statistics ###\n"
                                "# small : 10 x 20 = 0.33 KBytes [50.00 %]\n"
                                "# empty : 0 x 8 = 0.02 KBytes [0.00 %]\n"
                                "# big : 2048 x 512 = 1024.02 KBytes [50.00 %]\n"
                                "Total 1.00 MB allocated\n");
}

TEST_F(DebugMenuTest, MemoryPoolsWithoutPools) {
    DebugCapture capture;
    DebugMenuComponent::dumpMemoryPools();
    EXPECT_EQ(capture.output(), "### Memory Pool Statistics ###\nTotal 0.00 MB allocated\n");
}

TEST_F(DebugMenuTest, MemoryFileListingFormat) {
    memoryFiles = {{String("cache"), String("skins/a.png"), 2048}, {String(), String(), 0}};
    // Differs on purpose from the sum of the entry sizes. The entries add up to 2.00 KB while the
    // last line must say 3.00 KB, which shows that the total comes from the usage function. Empty
    // names keep their separating spaces.
    memoryUsage = 3072;
    DebugCapture capture;
    EXPECT_TRUE(send("Debug", "Dump Memory Files", false));
    EXPECT_EQ(capture.output(), "=== Memory File System ===\n"
                                "000: cache skins/a.png 2.00 KB\n"
                                "001:   0.00 KB\n"
                                "2 entries, 3.00 KB utilized\n");
}

TEST(DebugMenuClass, MadeByName) {
    ObjectRef<Object> made = test::make(ClassList::instance().createObject("DebugMenuComponent"));
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->canCast(DebugMenuComponent::typeInfo));
}

TEST(MemoryPoolList, ReplacesAPoolOfTheSameName) {
    MemoryPoolList& pools = MemoryPoolList::instance();
    // The list is a singleton and this test has no fixture to empty it, so it clears the list
    // itself before counting entries.
    pools.removeAll();
    pools.registerPool({"a", 1, 16, 0});
    pools.registerPool({"a", 4, 16, 2});
    ASSERT_EQ(pools.getPools().size(), 1u);
    EXPECT_EQ(pools.getPools()[0].blockCount, 4);
    // The second removal must fail, which shows that the replaced entry did not stay behind under
    // the same name.
    EXPECT_TRUE(pools.unregisterPool("a"));
    EXPECT_FALSE(pools.unregisterPool("a"));
}

} // namespace
} // namespace tz
