/*
 * Passes the command-line arguments of a second start to the instance already running, over a Unix
 * stream socket, and brings a one-byte answer back. The running side is a Listener hooked into the
 * main thread's wait: it names its descriptors, is told which are ready, collects each peer's
 * bytes until a message is whole, calls the receiver and answers. The sending side encodes the
 * arguments, then connects, sends and waits for the answer, all against one deadline. Both sides
 * find the socket by the same instance name and share one format, a length word followed by a
 * body. The listener and its connections belong to the main thread.
 */
#include "platform/gui/views/ArgumentHandOver.h"

#include "platform/base/ThreadAnnotations.h"
#include "platform/system/IPCSemaphore.h"
#include "platform/system/core/DebugOutput.h"
#include "platform/system/core/SystemTicks.h"
#include "platform/system/threads/MainThread.h"
#include "platform/system/threads/MainWait.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>

namespace tz {
namespace {

// The length word in front of the body. It does not count itself, and kMaxHandOverBytes limits the
// body alone, so the longest message on the wire is four bytes more than that limit.
constexpr std::size_t kHeaderBytes = 4;
/** How long a second start waits before it connects again to a socket not made or not listening yet. */
constexpr int kHandOverRetryMs = 10;

void warn(const std::string& text) { ZorvDebugPrintCString(("Argument hand-over: " + text + "\n").c_str()); }

// Lowest byte first whatever the machine's own byte order: 300, which is 0x12C, becomes 2C 01 00
// 00.
void putWord(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The caller makes sure that four bytes are there. Going from the last byte down, 2C 01 00 00
// gives 0, 0, 1 and then 1 * 256 + 0x2C = 300. The cast to unsigned char keeps a byte of 0x80 or
// more from spreading its sign over the higher bits.
std::uint32_t getWord(const char* bytes) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

bool socketAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // A path that just fills sun_path is refused as well, so that a zero byte from the memset
    // always ends it. An empty path would not name a file: Linux reads a leading zero byte as an
    // abstract address.
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

// The body: a count, then each argument as a length and its bytes; all words little-endian.
bool parseBody(const std::string& body, std::vector<std::string>& arguments) {
    if (body.size() < 4) return false;
    const std::uint32_t count = getWord(body.data());
    std::size_t at = 4;
    // Each argument takes at least its length word: a count beyond that is a lie.
    if (count > (body.size() - at) / 4) return false;
    // Reserved only after the check above, since the count comes from the peer: a body of 12 bytes
    // can announce at most (12 - 4) / 4 = 2 arguments.
    arguments.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (body.size() - at < 4) return false;
        const std::uint32_t length = getWord(body.data() + at);
        at += 4;
        // Compared with what is left instead of adding length to the position, so a huge length
        // cannot wrap around; the position never passes the end of the body.
        if (length > body.size() - at) return false;
        arguments.emplace_back(body.data() + at, length);
        at += length;
    }
    // Bytes left over make the body malformed. For the single argument "a" the body has 9 bytes
    // and the position goes 4, 8, 9. On failure the vector may hold some arguments already, and
    // the caller drops them.
    return at == body.size();
}

// Owns the descriptor of one accepted peer, hence no copies: a second owner would close it again.
class Connection {
public:
    Connection(int fd, std::int64_t deadline) : fd(fd), deadline(deadline) {}
    ~Connection() { ::close(fd); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Set to -1 by finish(), which marks the connection for removal at the end of the round and
    // keeps the destructor from closing a number the system has since given to another file.
    int fd TZ_GUARDED_BY(theMainThread);
    std::int64_t deadline; // system ticks by which its message must be whole
    // Header and body as far as they have come; a message may arrive over several rounds of the
    // wait.
    std::string received TZ_GUARDED_BY(theMainThread);
};

// Owns the listening descriptor and the socket's file; destroying it closes the one and removes
// the other, along with all pending connections.
class Listener final : public IWaitSource {
public:
    Listener(int fd, std::string path, ArgumentReceiver receiver)
        : fd(fd), path(std::move(path)), receiver(std::move(receiver)) {}
    ~Listener() override {
        ::close(fd);
        ::unlink(path.c_str());
    }

    // The order is a contract with serveWaitDescriptors(): the listening socket first, then the
    // connections in the order of the list.
    void collectWaitDescriptors(std::vector<pollfd>& descriptors) override {
        TZ_ASSERT_MAIN_THREAD();
        descriptors.push_back({fd, POLLIN, 0});
        for (const auto& connection : connections)
            descriptors.push_back({connection->fd, POLLIN, 0});
    }

    void serveWaitDescriptors(const pollfd* descriptors, std::size_t count) override {
        TZ_ASSERT_MAIN_THREAD();
        // The connections as they were collected; accepting adds new ones behind them.
        std::vector<Connection*> served;
        for (const auto& connection : connections)
            served.push_back(connection.get());
        // Descriptor i belongs to connection i - 1, because index 0 is the listening socket. Any
        // event counts, hang-ups and errors too: recv() in serve() tells them apart.
        for (std::size_t i = 1; i < count && i - 1 < served.size(); ++i)
            if (descriptors[i].revents != 0) serve(*served[i - 1]);
        // One peer is accepted per round; poll() reports the socket again while others are queued.
        // The new connection is first read in a later round.
        if (count > 0 && (descriptors[0].revents & POLLIN)) accept();
        // Finished connections go only now, since the loop above works with bare pointers to them.
        std::erase_if(connections, [](const std::unique_ptr<Connection>& c)
                                       TZ_REQUIRES(theMainThread) { return c->fd < 0; });
    }

    // The deadline is set once on accepting and not moved by arriving bytes, so a peer that sends
    // a little at a time cannot hold its place for ever. Erasing a connection closes it, and the
    // peer reads the end without an answer as not taken.
    void waitEnded() override {
        TZ_ASSERT_MAIN_THREAD();
        if (connections.empty()) return;
        const std::int64_t now = ZorvGetSystemTicks();
        std::erase_if(connections, [now](const std::unique_ptr<Connection>& c) {
            if (now < c->deadline) return false;
            warn("closed a peer whose message did not come in time");
            return true;
        });
    }

private:
    int fd;
    std::string path;
    ArgumentReceiver receiver;
    std::vector<std::unique_ptr<Connection>> connections TZ_GUARDED_BY(theMainThread);

    void accept() TZ_REQUIRES(theMainThread) {
        // The flags are not inherited from the listening socket. Without SOCK_NONBLOCK the read
        // loop in serve() would hold up the main thread once the peer's bytes ran out.
        const int connection = ::accept4(fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (connection < 0) return;
        ucred peer{};
        socklen_t size = sizeof peer;
        // The kernel supplies these credentials, not the peer. Only the very same user passes, so
        // even root is turned away when this process runs as another user.
        if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::getuid()) {
            warn("refused a peer of another user");
            ::close(connection);
            return;
        }
        // Connections finished earlier in this round still count here, because they are erased
        // after accept() returns.
        if (connections.size() >= kMaxPendingHandOvers) {
            warn("refused a peer: too many hand-overs under way");
            ::close(connection);
            return;
        }
        connections.push_back(
            std::make_unique<Connection>(connection, ZorvGetSystemTicks() + kHandOverDeadlineMs));
    }

    void finish(Connection& connection) TZ_REQUIRES(theMainThread) {
        ::close(connection.fd);
        connection.fd = -1;
    }

    // Takes all that has arrived, then acts only if the message is whole; otherwise the bytes stay
    // in received for the next call. Each way out except an incomplete message from a peer still
    // sending ends in finish().
    void serve(Connection& connection) TZ_REQUIRES(theMainThread) {
        char buffer[4096];
        bool ended = false; // the peer shut its side: what arrived is all there will be
        for (;;) {
            const ssize_t got = ::recv(connection.fd, buffer, sizeof buffer, 0);
            if (got == 0) {
                ended = true;
                break;
            }
            if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                finish(connection);
                return;
            }
            if (got < 0) {
                if (errno == EINTR) continue;
                break;
            }
            // Checked before appending, so received never grows past the header and the largest
            // body.
            if (connection.received.size() + static_cast<std::size_t>(got) >
                kHeaderBytes + kMaxHandOverBytes) {
                warn("refused a message over the limit");
                finish(connection);
                return;
            }
            connection.received.append(buffer, static_cast<std::size_t>(got));
        }
        const auto notYetWhole = [&]() TZ_REQUIRES(theMainThread) {
            // If the peer is still there, nothing happens and the connection waits for more bytes,
            // until its deadline at the latest.
            if (ended) finish(connection); // the peer went before its message was whole
        };
        if (connection.received.size() < kHeaderBytes) return notYetWhole();
        const std::uint32_t length = getWord(connection.received.data());
        // The header alone shows this, so the refusal does not wait for a body that would be too
        // long.
        if (length > kMaxHandOverBytes) {
            warn("refused a message over the limit");
            finish(connection);
            return;
        }
        if (connection.received.size() < kHeaderBytes + length) return notYetWhole();
        std::vector<std::string> arguments;
        // One connection carries exactly one message: bytes after the announced length make it
        // malformed.
        if (connection.received.size() != kHeaderBytes + length ||
            !parseBody(connection.received.substr(kHeaderBytes), arguments)) {
            warn("refused a malformed message");
            finish(connection);
            return;
        }
        const std::int32_t given = receiver ? receiver(arguments) : kHandOverNotTaken;
        // Any other value from the receiver becomes "not taken", so the sender never gets a byte
        // without a meaning, or one cut down by the cast.
        const char answer = static_cast<char>(
            given == kHandOverTaken || given == kHandOverRefused ? given : kHandOverNotTaken);
        (void)!::send(connection.fd, &answer, 1, MSG_NOSIGNAL);
        finish(connection);
    }
};

// Set only while it is registered as a wait source, which is what ZorvIsListeningForArguments()
// relies on.
std::unique_ptr<Listener> listener TZ_GUARDED_BY(theMainThread);

} // namespace

bool ZorvListenForArguments(const char* name, ArgumentReceiver receiver) {
    TZ_ASSERT_MAIN_THREAD();
    // An earlier listener goes first, so when any later step fails nothing is listening at all.
    ZorvStopListeningForArguments();
    std::string path;
    sockaddr_un address{};
    if (!ZorvGetInstanceSocketPath(name, path) || !socketAddress(path, address)) {
        warn("no usable place for the socket");
        return false;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        warn(std::string("no socket: ") + std::strerror(errno));
        return false;
    }
    ::unlink(path.c_str()); // a socket left by an earlier holder of the lock
    // Made for this user alone from the start: no moment in which another could connect.
    const mode_t mask = ::umask(0177);
    // A socket file gets mode 0777 less the umask, and 0777 without 0177 is 0600. The umask holds
    // for the whole process, so the result is kept aside and the old mask put back whether or not
    // bind() worked.
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::umask(mask);
    // listen() comes last: until then connecting is refused, so no peer gets in before the mode is
    // final.
    if (!bound || ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 8) != 0) {
        warn("cannot listen on " + path + " (" + std::strerror(errno) + ")");
        ::close(fd);
        return false;
    }
    ZorvNoteInstanceSocket(path);
    // From here on the listener owns the descriptor and the file; the failures above close the
    // descriptor themselves.
    listener = std::make_unique<Listener>(fd, path, std::move(receiver));
    ZorvAddWaitSource(listener.get());
    return true;
}

void ZorvStopListeningForArguments() {
    TZ_ASSERT_MAIN_THREAD();
    if (!listener) return;
    ZorvNoteInstanceSocket("");
    // Removed before it is destroyed, because the wait was handed a bare pointer.
    ZorvRemoveWaitSource(listener.get());
    listener.reset();
}

bool ZorvIsListeningForArguments() {
    TZ_ASSERT_MAIN_THREAD();
    return listener != nullptr;
}

// An empty result means failure and cannot be mistaken for a message: even no arguments give 8
// bytes, a length of 4 and a count of 0. A null argument is sent as an empty one, so the others
// keep their positions.
std::string ZorvEncodeArgumentHandOver(std::int32_t count, const char* const* arguments) {
    if (count < 0 || (count > 0 && !arguments)) return {};
    std::string body;
    putWord(body, static_cast<std::uint32_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        const std::size_t length = arguments[i] ? std::strlen(arguments[i]) : 0;
        // The same limit the listener applies to the body, checked before anything is added, so a
        // message that leaves here is not refused for its size.
        if (body.size() + 4 + length > kMaxHandOverBytes) {
            warn("the arguments are too long to hand over");
            return {};
        }
        putWord(body, static_cast<std::uint32_t>(length));
        body.append(arguments[i] ? arguments[i] : "", length);
    }
    std::string message;
    putWord(message, static_cast<std::uint32_t>(body.size()));
    message += body;
    return message;
}

// Blocks the calling thread, for about timeoutMs at most. "Not taken" also covers an answer that
// failed to come in time, so it does not prove that the arguments never arrived.
std::int32_t ZorvHandArgumentsOver(const char* name, std::int32_t count, const char* const* arguments,
                                   std::int32_t timeoutMs) {
    const std::string message = ZorvEncodeArgumentHandOver(count, arguments);
    if (message.empty()) return kHandOverNotTaken;

    std::string path;
    sockaddr_un address{};
    if (!ZorvGetInstanceSocketPath(name, path) || !socketAddress(path, address)) return kHandOverNotTaken;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Rounded up: none left means the time is up, not that less than a millisecond is left.
    const auto left = [&deadline] {
        const auto ms =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Never below zero, since poll() takes a negative timeout as waiting without end.
        return static_cast<int>(std::max<std::int64_t>(ms.count(), 0));
    };
    int fd = -1;
    bool toldNotListening = false;
    bool toldQueueFull = false;
    // The running instance makes its socket a moment after it took the lock, and listens on it a moment
    // after that: a start in between finds no socket, or one that refuses, and tries again. Non-blocking:
    // a blocking connect to an instance whose queue of connections is full waits until it accepts, which
    // one that does not answer never does.
    for (;;) {
        // Each attempt takes a new socket, as the one whose connect failed has been closed.
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) return kHandOverNotTaken;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) break;
        // A Unix socket connects at once or not at all: it never answers EINPROGRESS.
        const int error = errno;
        ::close(fd);
        const bool notListening = error == ENOENT || error == ECONNREFUSED || error == EINTR;
        // Its queue of connections is full: it may only be busy; its time decides.
        const bool queueFull = error == EAGAIN;
        // Other errors, such as a missing permission, do not pass with time and end the attempt at
        // once. The clock is read only after a try, so even a timeout of 0 connects once.
        if (!(notListening || queueFull) || left() == 0) return kHandOverNotTaken;
        // exchange() answers the old value, so each of the two reasons is reported once and not
        // every 10 ms.
        if (notListening && !std::exchange(toldNotListening, true))
            warn("the running instance does not listen yet; trying again");
        if (queueFull && !std::exchange(toldQueueFull, true))
            warn("the running instance takes no more connections yet; trying again");
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(kHandOverRetryMs, left())));
    }
    std::int32_t taken = kHandOverNotTaken;
    std::size_t sent = 0;
    while (sent < message.size()) {
        pollfd writable{fd, POLLOUT, 0};
        if (::poll(&writable, 1, left()) <= 0) break;
        // May take only part of the message, hence the running offset. MSG_NOSIGNAL turns a peer
        // that has closed into an error here instead of a SIGPIPE that would end the process.
        const ssize_t wrote = ::send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (wrote < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (wrote <= 0) break;
        sent += static_cast<std::size_t>(wrote);
    }
    if (sent == message.size()) {
        pollfd readable{fd, POLLIN, 0};
        char answer = kHandOverNotTaken;
        // A listener that refuses the peer or the message closes without a byte; recv() then does
        // not answer 1 and the result stays "not taken".
        if (::poll(&readable, 1, left()) > 0 && ::recv(fd, &answer, 1, 0) == 1 &&
            (answer == kHandOverTaken || answer == kHandOverRefused))
            taken = answer;
    }
    ::close(fd);
    return taken;
}

} // namespace tz
