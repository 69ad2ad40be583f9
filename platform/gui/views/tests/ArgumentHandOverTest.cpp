#include "platform/gui/views/ArgumentHandOver.h"
#include "platform/gui/views/GUI.h"
#include "platform/system/IPCSemaphore.h"
#include "platform/system/core/testing/DebugCapture.h"
#include "platform/system/core/testing/FakeClock.h"
#include "platform/system/core/testing/TemporaryFolder.h"
#include "platform/system/packages/testing/Environment.h"
#include "platform/system/threads/MainWait.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace tz {
namespace {

using test::ScopedEnvironment;
using test::TemporaryFolder;

constexpr const char* kSecondStart = "TZ_HANDOVER_SECOND_START";

// The second start, in a process of its own: finds the lock held and hands its arguments over through the
// GUI. Exit code 0 when they were taken, 5 when taken with the document refused, 3 when not taken, 4 when
// the lock was free.
TEST(ArgumentHandOverSecondStart, HandsItsArgumentsOver) {
    if (!std::getenv(kSecondStart)) GTEST_SKIP() << "runs as the second process only";
    auto semaphore = ZorvCreateIPCSemaphore();
    if (!semaphore->open("corvane")) ::_exit(4);
    const char* arguments[] = {"/usr/bin/zadavu", "song.file", "\xff\xfe not UTF-8", ""};
    const std::int32_t answer = ZorvGetGUI().forwardArguments(4, arguments, 1);
    ::_exit(answer == kHandOverTaken ? 0 : answer == kHandOverRefused ? 5 : 3);
}

/** The address of the Unix socket at path. */
sockaddr_un unixAddress(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), std::min(path.size(), sizeof address.sun_path - 1));
    return address;
}

struct PrivateRuntime {
    TemporaryFolder folder;
    ScopedEnvironment runtime{"XDG_RUNTIME_DIR", folder.path.c_str()};
    PrivateRuntime() { ::chmod(folder.path.c_str(), 0700); }
};

// Serves the main thread's wait sources until the process ends; bounded.
int serveUntilExit(pid_t child) {
    for (int i = 0; i < 600; ++i) {
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        ZorvWaitOnMainThread(50);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return -2;
}

TEST(ArgumentHandOver, ASecondProcessHandsItsArgumentsToTheRunningOne) {
    PrivateRuntime runtime;
    auto lock = ZorvCreateIPCSemaphore();
    ASSERT_FALSE(lock->open("corvane"));
    struct Case {
        const char* what;
        std::int32_t answer;
        int exitCode;
    };
    const Case cases[] = {{"taken", kHandOverTaken, 0},
                          {"taken, the document refused", kHandOverRefused, 5},
                          {"not taken", kHandOverNotTaken, 3},
                          {"an answer this version does not know", 7, 3}};
    for (const Case& c : cases) {
        std::vector<std::vector<std::string>> received;
        ASSERT_TRUE(ZorvListenForArguments("corvane", [&](const std::vector<std::string>& arguments) {
            received.push_back(arguments);
            return c.answer;
        }));
        std::string socket;
        ASSERT_TRUE(ZorvGetInstanceSocketPath("corvane", socket));
        struct stat info {};
        ASSERT_EQ(::stat(socket.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u) << "the user's own socket";

        ScopedEnvironment second(kSecondStart, "1");
        char self[4096] = {};
        ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
        char filter[] = "--gtest_filter=ArgumentHandOverSecondStart.*";
        char* argv[] = {self, filter, nullptr};
        pid_t child = -1;
        ASSERT_EQ(::posix_spawn(&child, self, nullptr, nullptr, argv, environ), 0);
        EXPECT_EQ(serveUntilExit(child), c.exitCode) << c.what;
        ASSERT_EQ(received.size(), 1u) << c.what;
        EXPECT_EQ(received[0],
                  (std::vector<std::string>{"/usr/bin/zadavu", "song.file", "\xff\xfe not UTF-8", ""}))
            << c.what;
        ZorvStopListeningForArguments();
        EXPECT_NE(::access(socket.c_str(), F_OK), 0) << "the socket goes with the listener";
    }
}

// An end whose main thread is stuck gives the socket and the lock file back from another thread: only the
// files this process made, and none once it stopped listening and let go.
TEST(ArgumentHandOver, AStuckEndGivesBackTheSocketAndLockFileItMade) {
    PrivateRuntime runtime;
    std::string lock;
    std::string socket;
    ASSERT_TRUE(ZorvGetInstanceLockPath("corvane", lock));
    ASSERT_TRUE(ZorvGetInstanceSocketPath("corvane", socket));
    const auto giveBack = [] { std::thread([] { ZorvGiveBackInstanceFiles(); }).join(); };
    const auto exists = [](const std::string& path) { return ::access(path.c_str(), F_OK) == 0; };
    const auto replace = [](const std::string& path) {
        ::unlink(path.c_str());
        ::close(::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
    };
    struct Case {
        const char* what;
        bool replaced; // another start's files at the paths meanwhile
        bool letGo;    // stopped listening and closed before
        bool removed;
    };
    for (const Case& c : {Case{"its own", false, false, true}, Case{"another's", true, false, false},
                          Case{"after letting go", false, true, false}}) {
        SCOPED_TRACE(c.what);
        auto semaphore = ZorvCreateIPCSemaphore();
        ASSERT_FALSE(semaphore->open("corvane"));
        ASSERT_TRUE(ZorvListenForArguments("corvane", [](const std::vector<std::string>&) { return true; }));
        if (c.replaced) {
            replace(lock);
            replace(socket);
        }
        if (c.letGo) {
            ZorvStopListeningForArguments();
            semaphore->close();
            replace(lock);
            replace(socket);
        }
        giveBack();
        EXPECT_EQ(exists(lock), !c.removed);
        EXPECT_EQ(exists(socket), !c.removed);
        ZorvStopListeningForArguments();
        semaphore->close();
        ::unlink(lock.c_str());
        ::unlink(socket.c_str());
    }
}

TEST(ArgumentHandOver, NobodyListeningMeansNotTaken) {
    PrivateRuntime runtime;
    const char* arguments[] = {"zadavu"};
    EXPECT_FALSE(ZorvHandArgumentsOver("corvane", 1, arguments, 1000));
    std::string huge(kMaxHandOverBytes, 'x');
    const char* tooLong[] = {"zadavu", huge.c_str()};
    ASSERT_TRUE(ZorvListenForArguments("corvane", [](const std::vector<std::string>&) { return true; }));
    EXPECT_FALSE(ZorvHandArgumentsOver("corvane", 2, tooLong, 1000)) << "the sender refuses it itself";
    ZorvStopListeningForArguments();
}

/** A socket of type bound at path that does not listen: stream connections to it are refused. */
int boundSocket(const std::string& path, int type) {
    const int fd = ::socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
    sockaddr_un address = unixAddress(path);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    return fd;
}

// The instance that holds the lock makes its socket a moment after it took the lock, and listens a moment
// after that. A second start in between tries again and hands over once it listens; one whose holder never
// listens is not taken once its time is up, and leaves the holder's socket where it is. Any other error
// ends the hand-over at once: a socket of another kind at the path is no instance that may yet listen.
TEST(ArgumentHandOver, ASecondStartTriesAgainUntilTheHolderListens) {
    PrivateRuntime runtime;
    auto lock = ZorvCreateIPCSemaphore();
    ASSERT_FALSE(lock->open("corvane")) << "this process holds the lock";
    std::string path;
    ASSERT_TRUE(ZorvGetInstanceSocketPath("corvane", path));
    struct Case {
        const char* what;
        int holds;    // the type of the socket bound at the path, not listening; 0: none there
        bool listens; // the holder listens once the second start was turned away
    };
    const Case cases[] = {{"no socket yet, then listening", 0, true},
                          {"bound, then listening", SOCK_STREAM, true},
                          {"no socket ever", 0, false},
                          {"bound, never listening", SOCK_STREAM, false},
                          {"a datagram socket", SOCK_DGRAM, false}};
    constexpr std::int32_t kNeverListensMs = 300;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DebugCapture debug;
        const int holders = c.holds != 0 ? boundSocket(path, c.holds) : -1;
        const bool triesAgain = c.holds != SOCK_DGRAM;
        const std::int32_t timeoutMs = c.listens || !triesAgain ? 30000 : kNeverListensMs;
        const char* const arguments[] = {"/usr/bin/zadavu", "song.file"};
        std::atomic<bool> done{false};
        std::int32_t answer = -1;
        const auto began = std::chrono::steady_clock::now();
        std::thread second([&] {
            answer = ZorvHandArgumentsOver("corvane", 2, arguments, timeoutMs);
            done = true;
        });
        const auto turnedAway = [&] {
            return debug.output().find("does not listen yet") != std::string::npos;
        };
        for (int i = 0; i < 6000 && !turnedAway() && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(turnedAway(), triesAgain) << "whether its first try was turned away to try again";
        std::vector<std::vector<std::string>> received;
        const bool listening =
            c.listens && ZorvListenForArguments("corvane", [&](const std::vector<std::string>& given) {
                received.push_back(given);
                return kHandOverTaken;
            });
        EXPECT_EQ(listening, c.listens);
        for (int i = 0; i < 6000 && !done; ++i)
            ZorvWaitOnMainThread(5);
        second.join();
        if (c.listens) {
            EXPECT_EQ(answer, kHandOverTaken);
            EXPECT_EQ(received, (std::vector<std::vector<std::string>>{{"/usr/bin/zadavu", "song.file"}}));
        } else {
            EXPECT_EQ(answer, kHandOverNotTaken);
            const auto took = std::chrono::steady_clock::now() - began;
            if (triesAgain)
                EXPECT_GE(took, std::chrono::milliseconds(timeoutMs)) << "it tried until its time was up";
            else
                EXPECT_LT(took, std::chrono::milliseconds(timeoutMs / 2)) << "it gave up at once";
            EXPECT_EQ(::access(path.c_str(), F_OK), c.holds != 0 ? 0 : -1)
                << "the holder's socket is left alone";
        }
        ZorvStopListeningForArguments();
        if (holders >= 0) ::close(holders);
        ::unlink(path.c_str());
    }
}

/** A connection to the socket at path, not waiting for room in its queue: -1 with errno when refused. */
int connectWithoutWaiting(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un address = unixAddress(path);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
}

// An instance that does not answer (stopped, or its main thread stuck) accepts nothing, and its queue of
// connections fills with the starts that gave up on it. A later start still ends within its time, and
// leaves the instance's socket where it is.
TEST(ArgumentHandOver, ASecondStartEndsInItsTimeThoughTheInstancesQueueIsFull) {
    PrivateRuntime runtime;
    std::string path;
    ASSERT_TRUE(ZorvGetInstanceSocketPath("corvane", path));
    const int holder = boundSocket(path, SOCK_STREAM);
    ASSERT_EQ(::listen(holder, 0), 0);
    std::vector<int> queued;
    for (int i = 0; i < 64; ++i) {
        const int fd = connectWithoutWaiting(path);
        if (fd < 0) {
            ASSERT_EQ(errno, EAGAIN) << "only a full queue turns a connection away";
            break;
        }
        queued.push_back(fd);
    }
    ASSERT_LT(queued.size(), 64u) << "the queue is full";
    DebugCapture debug;
    constexpr std::int32_t kTimeoutMs = 500;
    const char* const arguments[] = {"/usr/bin/zadavu", "song.file"};
    std::atomic<bool> done{false};
    std::int32_t answer = -1;
    const auto began = std::chrono::steady_clock::now();
    std::thread second([&] {
        answer = ZorvHandArgumentsOver("corvane", 2, arguments, kTimeoutMs);
        done = true;
    });
    // Bounded: a start that waits for the instance to accept would wait for good; closing the socket
    // ends that wait.
    for (int i = 0; i < 4000 && !done; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const bool endedInTime = done;
    const auto took = std::chrono::steady_clock::now() - began;
    EXPECT_EQ(::access(path.c_str(), F_OK), 0) << "the instance's socket is left alone";
    ::close(holder);
    second.join();
    EXPECT_TRUE(endedInTime) << "it waited for the instance to accept";
    EXPECT_EQ(answer, kHandOverNotTaken);
    EXPECT_GE(took, std::chrono::milliseconds(kTimeoutMs)) << "it tried until its time was up";
    EXPECT_NE(debug.output().find("takes no more connections yet; trying again"), std::string::npos)
        << debug.output();
    for (const int fd : queued)
        ::close(fd);
    ::unlink(path.c_str());
}

std::string word(std::uint32_t value) {
    std::string out;
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return out;
}

std::string message(const std::string& body) { return word(static_cast<std::uint32_t>(body.size())) + body; }

// Raw messages from a peer of this process: the listener answers a good one and closes on a bad one.
TEST(ArgumentHandOver, MalformedOrOversizedMessagesAreRefused) {
    PrivateRuntime runtime;
    struct Case {
        const char* what;
        std::string bytes;
        int answer;        // the answer byte, or -1 for a close without one
        bool shut = false; // the peer shuts its side once it has sent the bytes
    };
    const Case cases[] = {
        {"a good message", message(word(2) + word(1) + "a" + word(0)), 1},
        {"no arguments", message(word(0)), 1},
        {"a length over the limit", word(kMaxHandOverBytes + 1) + std::string(16, 'x'), -1},
        {"a count no body can hold", message(word(0xFFFFFFFF)), -1},
        {"an argument longer than the body", message(word(1) + word(100) + "abc"), -1},
        {"bytes after the last argument", message(word(1) + word(1) + "ab"), -1},
        {"bytes after the message", message(word(0)) + "zz", -1},
        {"a body shorter than its count", message("\x01"), -1},
        {"a message over the limit in full",
         message(word(1) + word(kMaxHandOverBytes) + std::string(kMaxHandOverBytes, 'y')), -1},
        {"a good message then the end of the stream", message(word(1) + word(1) + "b"), 1, true},
        {"a cut header then the end of the stream", word(5).substr(0, 2), -1, true},
        {"a cut body then the end of the stream", message(word(1) + word(1) + "c").substr(0, 9), -1, true},
    };
    std::vector<std::vector<std::string>> received;
    ASSERT_TRUE(ZorvListenForArguments("corvane", [&](const std::vector<std::string>& arguments) {
        received.push_back(arguments);
        return true;
    }));
    std::string path;
    ASSERT_TRUE(ZorvGetInstanceSocketPath("corvane", path));
    for (const Case& c : cases) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address = unixAddress(path);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << c.what;
        std::size_t sent = 0;
        bool shut = false;
        int answer = -2;
        for (int i = 0; i < 400 && answer == -2; ++i) {
            if (sent < c.bytes.size()) {
                const ssize_t wrote = ::send(fd, c.bytes.data() + sent, c.bytes.size() - sent, MSG_NOSIGNAL);
                if (wrote > 0) sent += static_cast<std::size_t>(wrote);
                if (wrote < 0 && errno == EPIPE) answer = -1;
            }
            if (c.shut && !shut && sent == c.bytes.size()) shut = ::shutdown(fd, SHUT_WR) == 0;
            ZorvWaitOnMainThread(10);
            char byte = 0;
            const ssize_t got = ::recv(fd, &byte, 1, 0);
            if (got == 1) answer = byte;
            if (got == 0 || (got < 0 && errno == ECONNRESET)) answer = -1;
        }
        EXPECT_EQ(answer, c.answer) << c.what;
        ::close(fd);
    }
    ZorvStopListeningForArguments();
    EXPECT_EQ(received, (std::vector<std::vector<std::string>>{{"a", ""}, {}, {"b"}}))
        << "only the good ones arrive";
}

int connectTo(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address = unixAddress(path);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    return fd;
}

/** Whether the listener closed fd; the main thread waits (bounded) for a close when expected. */
bool closedByListener(int fd, bool expected) {
    for (int i = 0; i < (expected ? 400 : 20); ++i) {
        ZorvWaitOnMainThread(5);
        char byte = 0;
        const ssize_t got = ::recv(fd, &byte, 1, 0);
        if (got == 0 || (got < 0 && errno == ECONNRESET)) return true;
    }
    return false;
}

// A peer that never finishes its message is closed at its deadline, and only so many wait at once: neither
// holds the listener's resources for good.
TEST(ArgumentHandOver, SlowAndSurplusPeersAreClosed) {
    PrivateRuntime runtime;
    FakeClock clock;
    ASSERT_TRUE(ZorvListenForArguments("corvane", [](const std::vector<std::string>&) { return true; }));
    std::string path;
    ASSERT_TRUE(ZorvGetInstanceSocketPath("corvane", path));
    std::vector<int> peers;
    for (std::size_t i = 0; i < kMaxPendingHandOvers; ++i) {
        peers.push_back(connectTo(path));
        ASSERT_EQ(::send(peers.back(), "\x05\x00", 2, MSG_NOSIGNAL), 2);
        EXPECT_FALSE(closedByListener(peers.back(), false)) << "peer " << i << " is waited for";
    }
    const int surplus = connectTo(path);
    EXPECT_TRUE(closedByListener(surplus, true)) << "one more than the listener serves";
    ::close(surplus);

    clock.advance(kHandOverDeadlineMs - 1);
    EXPECT_FALSE(closedByListener(peers.front(), false)) << "before its deadline";
    clock.advance(1);
    for (int fd : peers) {
        EXPECT_TRUE(closedByListener(fd, true)) << "at its deadline";
        ::close(fd);
    }

    // Room again for a peer that finishes its message.
    const int late = connectTo(path);
    const std::string bytes = message(word(0));
    ASSERT_EQ(::send(late, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    char answer = 0;
    for (int i = 0; i < 400 && ::recv(late, &answer, 1, 0) != 1; ++i)
        ZorvWaitOnMainThread(5);
    EXPECT_EQ(answer, 1);
    ::close(late);
    ZorvStopListeningForArguments();
}

// A peer of another user never reaches the receiver, even through a socket someone opened up.
TEST(ArgumentHandOver, APeerOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    PrivateRuntime runtime;
    bool heard = false;
    ASSERT_TRUE(
        ZorvListenForArguments("corvane", [&](const std::vector<std::string>&) { return heard = true; }));
    std::string path;
    ASSERT_TRUE(ZorvGetInstanceSocketPath("corvane", path));
    ::chmod(runtime.folder.path.c_str(), 0711);
    ::chmod(path.c_str(), 0666);
    const std::string bytes = message(word(1) + word(1) + "x");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only system calls in the child of a threaded process.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(5);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address = unixAddress(path);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(6);
        (void)!::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        char answer = 0;
        ::_exit(::recv(fd, &answer, 1, 0) == 1 ? 1 : 0); // 0: closed without an answer
    }
    EXPECT_EQ(serveUntilExit(child), 0);
    EXPECT_FALSE(heard);
    ZorvStopListeningForArguments();
}

} // namespace
} // namespace tz
