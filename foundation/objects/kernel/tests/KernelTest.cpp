/*
 * Checks the kernel's hook lists, clean-up lists, argument hand-over and deferred destruction by
 * letting hooks and tracked objects write into one shared journal, whose sequence the tests then
 * compare. The fixture supplies a kernel and the hook records, and resets the process-wide
 * journal, signal handler and application pointer around each of its tests. The ProcessKernel
 * tests look at Kernel::instance() instead, which the registration macros at namespace scope fill
 * before main. The death test destroys that instance in a child process, because the other tests
 * still need its class list.
 */
#include "foundation/objects/kernel/Kernel.h"

#include "foundation/objects/messages/Message.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/threads/SignalHandler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tz {
namespace {

using Journal = std::vector<std::string>;
// A global because hooks are plain function pointers and carry no state of their own. A test that
// starts a second sequence has to clear it first, or the old entries stay in front of the new
// ones.
Journal journal;

// Each N gives a separate function with its own address and its own entry, so initHook<2> logs
// "init2". Answering true lets startup go on to the next hook.
template <int N>
bool initHook() {
    journal.push_back("init" + std::to_string(N));
    return true;
}
// Logs before it refuses, so the journal shows that the hook was reached and that its answer ended
// the startup.
bool refusingHook() {
    journal.push_back("refuse");
    return false;
}
// N is only a label for the journal; the order comes from the priority given at registration.
template <int N>
void terminateHook() {
    journal.push_back("terminate" + std::to_string(N));
}

// Indexed by position in a PriorityCase, so a case can hold at most four priorities, which is also
// the number of records in the fixture.
constexpr Kernel::InitFunction initHooks[] = {initHook<0>, initHook<1>, initHook<2>, initHook<3>};

/** Writes its name into the journal when it goes. */
class Tracked : public Object {
public:
    explicit Tracked(std::string name) : name(std::move(name)) {}
    // Runs when the last reference is dropped, so a missing entry means that something still holds
    // the object.
    ~Tracked() override { journal.push_back("release " + name); }

private:
    std::string name;
};

// Folds the argument list into a single journal entry, which lets a test check both the arguments
// and their place after the hooks. An empty list would give just "arguments".
class FakeApplication : public IApplicationHooks {
public:
    virtual ~FakeApplication() = default;
    void handleArguments(const ArgumentList& arguments) override {
        std::string entry = "arguments";
        for (const String& argument : arguments)
            entry += " " + argument.toUTF8();
        journal.push_back(entry);
    }
};

class KernelTest : public ::testing::Test {
protected:
    // The journal and the signal handler outlive a single test, and leftovers would upset exact
    // journal comparisons and checks such as hasPending.
    void SetUp() override {
        journal.clear();
        ZorvResetSignalHandler();
    }
    void TearDown() override {
        // The FakeApplication is a local of the test body and is already gone here, so the global
        // pointer must be dropped before anything uses it again.
        setApplicationHooks(nullptr);
        ZorvResetSignalHandler();
    }

    Kernel kernel;
    Kernel::InitHook initRecords[4];
    Kernel::TerminateHook terminateRecords[4];
};

struct PriorityCase {
    const char* name;
    std::vector<std::int32_t> priorities; // hook i logs "init<i>"
    Journal order;
};

// In the first case hooks 0 and 2 share priority 100 and run in the order they were added, then
// hook 1 follows with 1000. In the second the priorities 5, -5, 0 sort to -5, 0, 5, hence init1,
// init2, init0.
TEST_F(KernelTest, InitHooksRunByAscendingPriorityInRegistrationOrder) {
    const PriorityCase cases[] = {
        {"equal priorities keep registration order", {100, 1000, 100}, {"init0", "init2", "init1"}},
        {"negative first", {5, -5, 0}, {"init1", "init2", "init0"}},
        {"all equal", {7, 7, 7, 7}, {"init0", "init1", "init2", "init3"}},
        {"descending registration", {3, 2, 1}, {"init2", "init1", "init0"}},
        {"none", {}, {}},
    };
    for (const PriorityCase& c : cases) {
        SCOPED_TRACE(c.name);
        journal.clear();
        // A new kernel for each case. It ends with the loop body, so the fixture's records are
        // filled again only after the kernel that used them last is gone.
        Kernel own;
        for (std::size_t i = 0; i < c.priorities.size(); ++i)
            own.addInitHook(initRecords[i], initHooks[i], "hook", c.priorities[i]);
        EXPECT_TRUE(own.startup());
        EXPECT_EQ(journal, c.order);
        // Startup takes each hook that answered true off the list, so a complete run leaves none.
        EXPECT_TRUE(own.getInitHooks().empty());
    }
}

// The caller provides the storage for a hook and registration fills it in. A terminate hook is
// registered without a name.
TEST_F(KernelTest, RegistrationFillsTheRecord) {
    kernel.addInitHook(initRecords[0], initHook<0>, "Root", 900);
    EXPECT_EQ(initRecords[0].function, &initHook<0>);
    EXPECT_EQ(initRecords[0].priority, 900);
    EXPECT_STREQ(initRecords[0].name, "Root");
    kernel.addTerminateHook(terminateRecords[0], terminateHook<0>, 800);
    EXPECT_EQ(terminateRecords[0].function, &terminateHook<0>);
    EXPECT_EQ(terminateRecords[0].priority, 800);
}

TEST_F(KernelTest, FalseAnswerStopsStartup) {
    FakeApplication application;
    setApplicationHooks(&application);
    kernel.addInitHook(initRecords[0], initHook<0>, "first", 10);
    kernel.addInitHook(initRecords[1], refusingHook, "refusing", 20);
    kernel.addInitHook(initRecords[2], initHook<2>, "third", 30);

    EXPECT_FALSE(kernel.startup());
    EXPECT_EQ(journal, (Journal{"init0", "refuse"})); // no later hook, no arguments handed over
    // Only "first" has left the list. The hook that refused stays in it, together with those that
    // were not reached.
    std::vector<std::string> left;
    for (const Kernel::InitHook& hook : kernel.getInitHooks())
        left.push_back(hook.name);
    EXPECT_EQ(left, (std::vector<std::string>{"refusing", "third"}));

    kernel.shutdown(); // every hook registered again, in order
    std::vector<std::string> restored;
    for (const Kernel::InitHook& hook : kernel.getInitHooks())
        restored.push_back(hook.name);
    EXPECT_EQ(restored, (std::vector<std::string>{"first", "refusing", "third"}));
}

TEST_F(KernelTest, StartupHandsArgumentsToTheApplicationAfterTheHooks) {
    FakeApplication application;
    setApplicationHooks(&application);
    const char* argv[] = {"zorv", "--open", "song"};
    // The program name is passed on too: all three entries of argv appear in the journal below.
    kernel.setArguments(makeArgumentList(3, argv));
    kernel.addInitHook(initRecords[0], initHook<0>, "hook", 0);
    EXPECT_FALSE(kernel.isStarted());
    EXPECT_TRUE(kernel.startup());
    EXPECT_TRUE(kernel.isStarted());
    EXPECT_EQ(journal, (Journal{"init0", "arguments zorv --open song"}));

    // Without an application object the hand-over is skipped.
    setApplicationHooks(nullptr);
    journal.clear();
    Kernel other;
    EXPECT_TRUE(other.startup());
    EXPECT_TRUE(journal.empty());
}

// Shutdown mirrors startup. Terminate hooks run from high to low priority, and of two equal ones
// the later goes first, hence 801, 800, 100. Next come the objects registered after startup, then
// the early ones, each list from newest to oldest.
TEST_F(KernelTest, ShutdownOrder) {
    kernel.addTerminateHook(terminateRecords[0], terminateHook<100>, 100);
    kernel.addTerminateHook(terminateRecords[1], terminateHook<800>, 800);
    kernel.addTerminateHook(terminateRecords[2], terminateHook<801>, 800); // same priority, later
    kernel.addToCleanupList(new Tracked("early1"));
    kernel.addToCleanupList(new Tracked("early2"), false); // not started yet: early
    ASSERT_TRUE(kernel.startup());
    kernel.addToCleanupList(new Tracked("late1"));
    kernel.addToCleanupList(new Tracked("early3"), true);
    kernel.addToCleanupList(new Tracked("late2"));
    // The early list holds early1, early2 and early3. Passing false before startup does not make
    // early2 late, while passing true after startup does make early3 early. That leaves late1 and
    // late2 for the other list.
    EXPECT_EQ(kernel.getCleanupList(true).size(), 3u);
    EXPECT_EQ(kernel.getCleanupList(false).size(), 2u);
    EXPECT_TRUE(journal.empty());

    kernel.shutdown();
    EXPECT_EQ(journal, (Journal{"terminate801", "terminate800", "terminate100", "release late2",
                                "release late1", "release early3", "release early2", "release early1"}));
    EXPECT_TRUE(kernel.getCleanupList(true).empty());
    EXPECT_TRUE(kernel.getCleanupList(false).empty());
}

TEST_F(KernelTest, HookListsAfterShutdownAreAsBeforeStartup) {
    kernel.addInitHook(initRecords[0], initHook<0>, "a", 100);
    kernel.addInitHook(initRecords[1], initHook<1>, "b", 1000);
    kernel.addInitHook(initRecords[2], initHook<2>, "c", 100);
    kernel.addTerminateHook(terminateRecords[0], terminateHook<0>, 800);
    kernel.addTerminateHook(terminateRecords[1], terminateHook<1>, 100);
    // Taken by value, because startup empties the init list and a reference could show only the
    // current state.
    const auto initBefore = kernel.getInitHooks();
    const auto terminateBefore = kernel.getTerminateHooks();

    ASSERT_TRUE(kernel.startup());
    kernel.shutdown();

    // The names are compared as pointers, not as text, so a restored hook must carry the very
    // string it was registered with.
    const auto sameInit = [](const Kernel::InitHook& x, const Kernel::InitHook& y) {
        return x.function == y.function && x.priority == y.priority && x.name == y.name;
    };
    const auto sameTerminate = [](const Kernel::TerminateHook& x, const Kernel::TerminateHook& y) {
        return x.function == y.function && x.priority == y.priority;
    };
    const auto& initAfter = kernel.getInitHooks();
    const auto& terminateAfter = kernel.getTerminateHooks();
    EXPECT_TRUE(
        std::equal(initBefore.begin(), initBefore.end(), initAfter.begin(), initAfter.end(), sameInit));
    EXPECT_TRUE(std::equal(terminateBefore.begin(), terminateBefore.end(), terminateAfter.begin(),
                           terminateAfter.end(), sameTerminate));

    // And they run the same way again.
    journal.clear();
    // Priorities 100, 1000, 100 give init0, init2, init1 a second time, and terminate hook 0 with
    // 800 comes before hook 1 with 100.
    ASSERT_TRUE(kernel.startup());
    kernel.shutdown();
    EXPECT_EQ(journal, (Journal{"init0", "init2", "init1", "terminate0", "terminate1"}));
}

/** Puts another object into its kernel's cleanup list while it is being released. */
class Registering : public Tracked {
public:
    Registering(Kernel& kernel) : Tracked("registering"), kernel(kernel) {}
    // Runs before the base destructor logs "release registering". The new object enters the list
    // while that list is being worked through, so shutdown has to look for further entries after
    // each release.
    ~Registering() override { kernel.addToCleanupList(new Tracked("added while releasing")); }

private:
    Kernel& kernel;
};

TEST_F(KernelTest, CleanupListTakesOverTheReference) {
    ObjectRef<Object> kept;
    kept = makeRef<Tracked>("kept");
    // This second reference is the one the clean-up list takes over. The kernel drops it at
    // shutdown, while the one in kept remains.
    kept->retain();
    const Kernel::CleanupEntry* entry = kernel.addToCleanupList(kept.get());
    ASSERT_NE(entry, nullptr);
    // The entry holds the object's IUnknown identity, so a comparison has to go through asUnknown.
    EXPECT_EQ(entry->object, kept->asUnknown());
    // A null object makes no entry, and the null result tells the caller so.
    EXPECT_EQ(kernel.addToCleanupList(static_cast<Object*>(nullptr)), nullptr);
    kernel.addToCleanupList(new Registering(kernel));

    // The kernel was never started, yet shutdown releases the clean-up list. "kept" logs nothing
    // because it is still referenced here.
    kernel.shutdown();
    // The late registration is released too, so nothing is left behind.
    EXPECT_EQ(journal, (Journal{"release registering", "release added while releasing"}));
    EXPECT_TRUE(kernel.getCleanupList(true).empty());
    // release answers with the number of references left, so a retain and release pair reads the
    // count without changing it.
    kept->retain();
    EXPECT_EQ(kept->release(), 1); // only our own reference is left
}

TEST_F(KernelTest, DeferDestructionDestroysOnPump) {
    kernel.deferDestruction(new Tracked("deferred"));
    EXPECT_TRUE(journal.empty()); // still alive when the call returns
    EXPECT_TRUE(ZorvGetSignalHandler().hasPending());
    // The object goes inside this call, after deferDestruction has returned, so code still running
    // in the object at the time of the deferral can finish first.
    EXPECT_EQ(ZorvGetSignalHandler().pump(), 1);
    EXPECT_EQ(journal, (Journal{"release deferred"}));

    // Null is ignored, and nothing is queued for it.
    kernel.deferDestruction(nullptr);
    EXPECT_FALSE(ZorvGetSignalHandler().hasPending());
}

// Two references exist and the pump drops one, so the object stays alive and its destructor logs
// nothing.
TEST_F(KernelTest, DeferDestructionOnlyDropsTheCallersReference) {
    ObjectRef<Object> object;
    object = makeRef<Tracked>("shared");
    object->retain(); // the caller's reference
    kernel.deferDestruction(object.get());
    ZorvGetSignalHandler().pump();
    EXPECT_TRUE(journal.empty());
    object->retain();
    EXPECT_EQ(object->release(), 1);
}

TEST_F(KernelTest, ShutdownDestroysWhatIsStillDeferred) {
    kernel.deferDestruction(new Tracked("pending"));
    // No pump comes before this call: shutdown itself deals with the waiting destruction and
    // leaves the handler with nothing pending.
    kernel.shutdown();
    EXPECT_EQ(journal, (Journal{"release pending"}));
    EXPECT_FALSE(ZorvGetSignalHandler().hasPending());
}

// Has no effect of its own. The tests below only look for it in the process kernel's list.
bool staticallyRegistered() { return true; }
void staticallyRegisteredTerminate() {}
} // namespace

// The names and priorities used here are repeated in HooksRegisterDuringStaticInitialisation, so a
// change in one place needs the same change in the other.
KERNEL_INIT_HOOK(staticallyRegistered, "KernelTest", 4711);
KERNEL_TERMINATE_HOOK(staticallyRegisteredTerminate, 4712);
// A unity build may put two units' hooks on one line of one translation unit.
// clang-format off
KERNEL_INIT_HOOK(staticallyRegistered, "KernelTestSameLine", 4713); KERNEL_INIT_HOOK(staticallyRegistered, "KernelTestSameLine", 4714);
// clang-format on

namespace {

TEST(ProcessKernel, HooksRegisterDuringStaticInitialisation) {
    const auto& inits = Kernel::instance().getInitHooks();
    // Three registrations share this function. The search stops at the first match, which is
    // expected to be the one with 4711, ahead of 4713 and 4714.
    const auto init = std::find_if(inits.begin(), inits.end(), [](const Kernel::InitHook& hook) {
        return hook.function == staticallyRegistered;
    });
    ASSERT_NE(init, inits.end());
    EXPECT_STREQ(init->name, "KernelTest");
    EXPECT_EQ(init->priority, 4711);
    // Both registrations from the shared line must be present, so neither may have replaced the
    // other.
    EXPECT_EQ(std::count_if(inits.begin(), inits.end(),
                            [](const Kernel::InitHook& hook) {
                                return std::string_view(hook.name) == "KernelTestSameLine";
                            }),
              2);
    const auto& terminates = Kernel::instance().getTerminateHooks();
    EXPECT_TRUE(std::any_of(terminates.begin(), terminates.end(), [](const Kernel::TerminateHook& hook) {
        return hook.function == staticallyRegisteredTerminate && hook.priority == 4712;
    }));
}

TEST(ProcessKernel, OwnsTheClassList) {
    Kernel& kernel = Kernel::instance();
    EXPECT_EQ(&Kernel::instance(), &kernel);
    EXPECT_EQ(&kernel.getClassList(), &ClassList::instance());
    // Message registers its class while its unit initialises, so the lookup works without a
    // startup.
    EXPECT_EQ(kernel.getClassList().findByName("Message"), &Message::typeInfo);
    EXPECT_FALSE(Kernel::kernelDestroyed());

    Kernel own; // a kernel of its own starts with an empty list
    EXPECT_EQ(own.getClassList().count(), 0);
}

// The child reports through its exit code alone, so the checks are gathered in ok: 0 means they
// all held. The first destroy logs "release early" and the second finds no kernel. instance() then
// makes a new one with empty lists, and the third destroy adds "release late comer" as the second
// entry.
TEST(ProcessKernelDeathTest, DestroyEmptiesTheClassListAndEndsALaterKernelToo) {
    // Run in a child process: destroying the process-wide kernel empties the class list for good.
    EXPECT_EXIT(
        {
            journal.clear();
            Kernel::instance().addToCleanupList(new Tracked("early"));
            Kernel::destroy();
            bool ok = journal == Journal{"release early"} && Kernel::kernelDestroyed() &&
                      ClassList::instance().count() == 0;
            Kernel::destroy(); // nothing left to do
            Kernel& fresh = Kernel::instance();
            ok = ok && fresh.getClassList().count() == 0 && fresh.getInitHooks().empty();
            // A kernel made after the first destroy still has its clean-up list released by the next.
            fresh.addToCleanupList(new Tracked("late comer"));
            Kernel::destroy();
            ok = ok && (journal == Journal({"release early", "release late comer"}));
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace tz
