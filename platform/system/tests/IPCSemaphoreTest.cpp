/*
 * Checks the named lock by which one instance of a program notices another. The answer of open is
 * about others: true means somebody else already holds the name, false means nobody was found, and
 * isHeld tells whether this object got the lock. Behind a name stands a file in the instance
 * folder, locked with flock, so a second object in the same process conflicts just as another
 * process does. The tests steer that folder through XDG_RUNTIME_DIR and XDG_CONFIG_HOME, which
 * must be set before a path is asked for or a semaphore opened.
 */
#include "platform/system/IPCSemaphore.h"
#include "platform/system/core/testing/DebugCapture.h"
#include "platform/system/core/testing/TemporaryFolder.h"
#include "platform/system/packages/testing/Environment.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace tz {
namespace {

using test::ScopedApplicationName;
using test::ScopedEnvironment;
using test::TemporaryFolder;

// A runtime folder of this user only, as the session manager makes it.
struct RuntimeFolder {
    // Declared before the variable below, whose initializer reads this path; in reverse order of
    // destruction the setting also ends before the folder does.
    TemporaryFolder folder;
    ScopedEnvironment runtime{"XDG_RUNTIME_DIR", folder.path.c_str()};
    // With access for group or others the folder would be passed over for the configuration
    // folder, and the paths expected by the tests would not match.
    RuntimeFolder() { ::chmod(folder.path.c_str(), 0700); }
};

TEST(IPCSemaphore, ASecondHolderSeesTheFirstUntilItCloses) {
    RuntimeFolder runtime;
    auto first = ZorvCreateIPCSemaphore();
    auto second = ZorvCreateIPCSemaphore();
    EXPECT_FALSE(first->open("corvane")) << "nobody held it";
    EXPECT_TRUE(first->isHeld());
    EXPECT_TRUE(second->open("corvane")) << "the first holds it";
    EXPECT_FALSE(second->isHeld());
    // An object whose open found another holder can be used again at once, here with a different
    // name.
    EXPECT_FALSE(second->open("other")) << "names are separate semaphores";
    first->close();
    EXPECT_FALSE(first->isHeld());
    auto third = ZorvCreateIPCSemaphore();
    EXPECT_FALSE(third->open("corvane")) << "free again once closed";
    first = nullptr;
    // The first object was closed earlier and the third now holds the name, so destroying the
    // first must leave that lock alone.
    EXPECT_TRUE(ZorvCreateIPCSemaphore()->open("corvane")) << "releasing a closed object frees nothing else";
    third = nullptr;
    EXPECT_FALSE(ZorvCreateIPCSemaphore()->open("corvane")) << "releasing the holder closes it";
    EXPECT_EQ(ZorvGetInstanceName(), "corvane");
}

// Another process holds the lock until it ends; the system frees it whatever way the process ends.
TEST(IPCSemaphore, AnotherProcessHoldsItUntilItEnds) {
    RuntimeFolder runtime;
    std::string path;
    ASSERT_TRUE(ZorvGetInstanceLockPath("corvane", path));
    EXPECT_EQ(path, runtime.folder.path + "/corvane.lock");
    // Two pipes order the steps: the child reports on the first that it has the lock, then stays
    // alive until the parent writes to the second.
    int ready[2];
    int finish[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(finish), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, so neither gtest nor the destructors of objects copied by
    // the fork run a second time.
    if (child == 0) {
        // Only system calls in the child of a threaded process.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0600);
        const char taken = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 1 : 0;
        (void)!::write(ready[1], &taken, 1);
        // Keeps the lock held while the parent makes its check.
        char go = 0;
        (void)!::read(finish[0], &go, 1);
        ::_exit(taken ? 9 : 1); // ends holding the lock, as a crash would
    }
    char taken = 0;
    // Blocks until the child has tried the lock; opening the semaphore earlier would race with it.
    ASSERT_EQ(::read(ready[0], &taken, 1), 1);
    ASSERT_EQ(taken, 1);
    EXPECT_TRUE(ZorvCreateIPCSemaphore()->open("corvane")) << "held by the other process";
    const char go = 1;
    ASSERT_EQ(::write(finish[1], &go, 1), 1);
    int status = 0;
    // The lock goes when the child's descriptor is closed at its end, so the parent must wait for
    // that before it expects the name to be free.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The child exits with 9 only if it had the lock, and with 1 otherwise.
    EXPECT_EQ(WEXITSTATUS(status), 9);
    EXPECT_FALSE(ZorvCreateIPCSemaphore()->open("corvane")) << "freed when that process ended";
    for (int fd : {ready[0], ready[1], finish[0], finish[1]})
        ::close(fd);
}

bool exists(const std::string& path) {
    // lstat looks at the name itself, so even a link that leads nowhere counts as existing.
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// The holder leaves no lock file behind, and removes only the file it holds.
TEST(IPCSemaphore, TheHolderRemovesItsOwnLockFileWhenItLetsGo) {
    RuntimeFolder runtime;
    std::string path;
    ASSERT_TRUE(ZorvGetInstanceLockPath("corvane", path));
    auto first = ZorvCreateIPCSemaphore();
    ASSERT_FALSE(first->open("corvane"));
    EXPECT_TRUE(exists(path));
    auto second = ZorvCreateIPCSemaphore();
    ASSERT_TRUE(second->open("corvane"));
    second->close();
    EXPECT_TRUE(exists(path)) << "one that holds nothing removes nothing";
    first->close();
    EXPECT_FALSE(exists(path)) << "closed";

    // Opens the closed object again to cover the other way of letting go, destruction without
    // close.
    ASSERT_FALSE(first->open("corvane"));
    first = nullptr;
    EXPECT_FALSE(exists(path)) << "released";

    // The file removed by hand under a holder, and a later start that locks the new one: the first holder
    // lets go of its own and keeps its hands off the other's.
    ASSERT_FALSE(second->open("corvane"));
    // Unlinking removes only the name: the second object keeps its lock on the nameless file, so
    // the third can create and lock a new one at the same path.
    ASSERT_EQ(::unlink(path.c_str()), 0);
    auto third = ZorvCreateIPCSemaphore();
    ASSERT_FALSE(third->open("corvane"));
    // The path now names a different file from the one held here, so deleting by path alone would
    // take away the third object's lock file.
    second->close();
    EXPECT_TRUE(exists(path)) << "the later holder's file";
    EXPECT_TRUE(ZorvCreateIPCSemaphore()->open("corvane")) << "still held by the later holder";
    third->close();
    EXPECT_FALSE(exists(path));
}

TEST(IPCSemaphore, LockFolderIsAPrivateRuntimeFolderElseTheConfigurationFolder) {
    TemporaryFolder home;
    ScopedApplicationName application("Tessaro Zadavu");
    ScopedEnvironment config("XDG_CONFIG_HOME", (home.path + "/config").c_str());
    TemporaryFolder shared;
    ::chmod(shared.path.c_str(), 0777);
    TemporaryFolder own;
    ::chmod(own.path.c_str(), 0700);
    struct Case {
        const char* what;
        std::string runtime; // "" unsets it
        std::string expected;
    };
    // Only an absolute, existing folder closed to others is taken from XDG_RUNTIME_DIR; each other
    // case falls back to a folder named after the application under the configuration folder.
    const Case cases[] = {
        {"a private runtime folder", own.path, own.path},
        {"no runtime folder", "", home.path + "/config/Tessaro Zadavu"},
        {"a runtime folder others may enter", shared.path, home.path + "/config/Tessaro Zadavu"},
        {"a relative runtime folder", "run", home.path + "/config/Tessaro Zadavu"},
        {"a missing runtime folder", own.path + "/missing", home.path + "/config/Tessaro Zadavu"},
    };
    for (const Case& c : cases) {
        ScopedEnvironment runtime("XDG_RUNTIME_DIR", c.runtime.empty() ? nullptr : c.runtime.c_str());
        std::string folder;
        EXPECT_TRUE(ZorvGetInstanceFolder(folder)) << c.what;
        EXPECT_EQ(folder, c.expected) << c.what;
        struct stat info {};
        // The fallback folder did not exist at the start, so finding it shows that the call
        // creates it, parent included.
        ASSERT_EQ(::stat(folder.c_str(), &info), 0) << c.what;
        // The mask 0077 covers the group and other bits: mode 0700 gives 0, while 0755 would give
        // 055.
        EXPECT_EQ(info.st_mode & 0077, 0u) << c.what << ": made for this user only";
    }
}

TEST(IPCSemaphore, NamesBecomeLegalFileNames) {
    RuntimeFolder runtime;
    struct Case {
        const char* name;
        const char* file;
    };
    // Slashes become underscores and the leading dots go, so "../../etc/passwd" ends as
    // "_.._etc_passwd", a single name that cannot leave the folder. An empty and a null name share
    // one fallback.
    const Case cases[] = {{"corvane", "corvane.lock"},
                          {"../../etc/passwd", "_.._etc_passwd.lock"},
                          {"", "instance.lock"},
                          {nullptr, "instance.lock"}};
    for (const Case& c : cases) {
        std::string path;
        ASSERT_TRUE(ZorvGetInstanceLockPath(c.name, path));
        EXPECT_EQ(path, runtime.folder.path + "/" + c.file) << (c.name ? c.name : "(null)");
    }
    std::string socket;
    ASSERT_TRUE(ZorvGetInstanceSocketPath("corvane", socket));
    EXPECT_EQ(socket, runtime.folder.path + "/corvane.socket");
}

TEST(IPCSemaphore, AnUnusableLockFolderWarnsAndLetsTheProgramRun) {
    TemporaryFolder home;
    const std::string file = home.path + "/file";
    // Creates an empty file; if open fails, close(-1) fails as well and stops the test here.
    ASSERT_EQ(::close(::open(file.c_str(), O_CREAT | O_WRONLY, 0600)), 0);
    ScopedApplicationName application("Tessaro Zadavu");
    ScopedEnvironment runtime("XDG_RUNTIME_DIR", nullptr);
    ScopedEnvironment config("XDG_CONFIG_HOME", file.c_str()); // a file where a folder must go
    // Has to exist before open is called, so that the warning is caught.
    DebugCapture output;
    auto semaphore = ZorvCreateIPCSemaphore();
    EXPECT_FALSE(semaphore->open("corvane")) << "no other instance is assumed";
    // Tells this false from the usual one: no other holder was found, yet this object holds no
    // lock either.
    EXPECT_FALSE(semaphore->isHeld());
    EXPECT_NE(output.output().find("running without the check"), std::string::npos) << output.output();
}

} // namespace
} // namespace tz
